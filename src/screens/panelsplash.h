// CPanelSplash: timed full-screen slides a script asks for (layout "splash"). The slides are the rows of a
// 2DA: column 0 the background picture, column 1 its seconds, column 2 whether the player may skip it.
// Effects pause while it shows (the music plays on); on the last slide the music fades out in time, and
// after it the game returns to the menus. The GUI manager holds it while it shows.
#pragma once

#include "base/qorstring.h"
#include "gui/guipanel.h"

#include <cstdint>
#include <memory>

class C2DA;

class CPanelSplash : public CGuiPanel
{
public:
    CPanelSplash(CGuiManager* manager, const CQorString& tableName);
    ~CPanelSplash() override;

    // After drawing: the next slide once the present one has run its frames, and the music fade before the
    // last one ends.
    void Draw(float frameTime) override;
    // Shows slide n; past the last row, the last picture stays and the game returns to the menus.
    void ShowSlide(int32_t n);
    // Events 5 and 9: a press skips a skippable slide.
    void OnSkip(CGuiControl* control, intptr_t value);

    int32_t GetSlide() const { return m_nSlide; }
    uint64_t GetSlideEnd() const { return m_nSlideEnd; }
    int32_t IsSkippable() const { return m_bSkippable; }
    int32_t HasFadedMusic() const { return m_bMusicFaded; }
    const CQorString& GetImage() const { return m_sImage; }

private:
    // The application's updated frames a second at the present real frame time.
    static int64_t FramesPerSecond();

    std::unique_ptr<C2DA> m_pTable;
    int32_t m_nSlide = 0;
    uint64_t m_nSlideEnd = 0;
    int32_t m_bSkippable = 0;
    int32_t m_bMusicFaded = 0;
    int32_t m_bReturned = 0;
    CQorString m_sImage;
};

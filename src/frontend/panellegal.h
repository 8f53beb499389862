// CPanelLegal: the start-up logos and the legal text (panel 99), opened by the main menu's first opening.
//
// A small step machine: each step plays a logo movie through the loading screen or shows something for a
// time; the legal text stays five seconds (a confirm press ends it) and starts the menu music. The last
// step restarts the idle timer, lets the idle attract sequence start and closes the panel.
#pragma once

#include "gui/guilabel.h"
#include "frontend/paneltimer.h"
#include "gui/guipanel.h"

#include <memory>

class CPanelLegal : public CGuiPanel
{
public:
    static constexpr int32_t kLegalStrRef = 22274;
    static constexpr int32_t kEndStep = 10;

    explicit CPanelLegal(CGuiManager* manager);
    ~CPanelLegal() override;

    void Advance();
    void Update(float frameTime) override;
    void OnPress(CGuiControl* control, intptr_t value);

    int32_t GetStep() const { return m_nStep; }
    bool IsSkippable() const { return m_bSkippable != 0; }
    float GetStepTimer() const { return m_StepTimer.GetRemaining(); }
    // The movies the logo steps asked the loading screen for, in order.
    const std::vector<CQorString>& GetPlayedMovies() const { return m_aPlayed; }

    CGuiLabel m_lLegal;

private:
    void PlayLogoMovie(const char* movie);
    void ShowLegalText();

    int32_t m_nStep = 0;
    std::unique_ptr<CGuiScrollingLabel> m_pScrolling;
    CPanelTimer m_StepTimer;
    int32_t m_bSkippable = 0;
    std::vector<CQorString> m_aPlayed;
};

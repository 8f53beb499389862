// CPanelFloatingText: the floating text box (panel 24, layout "floatingtext"), an object's one-liner shown
// at the bottom of the screen, with the speaker's name when asked. The box keeps its bottom edge and grows
// upward to its text; beside the floating style selector it starts right of the selector.
#pragma once

#include "base/objectid.h"
#include "base/qorstring.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelFloatingText : public CGuiPanel
{
public:
    // The conversation partner's performance ends with this animation when the box closes.
    static constexpr int32_t kCloseAnimation = 342;

    explicit CPanelFloatingText(CGuiManager* manager);

    // Shows the line of object `objectId`: the text for `gender`, its tokens expanded for `speakerId`,
    // after the object's name when `showName` is set. An inactive box drops the text.
    void ShowText(uint32_t objectId, const CQorLocString& line, uint32_t speakerId, int32_t gender,
                  int32_t showName);
    // Sizes the box to its text (see the top of this file).
    void Layout();

    // The object whose line is shown.
    uint32_t GetSpeakerId() const { return m_nObjectId; }
    const CQorLocString& GetLine() const { return m_Line; }
    // The text shown, name included.
    const CQorString& GetText() const { return m_sText; }
    // The token context of the text.
    uint32_t GetListenerId() const { return m_nListenerId; }
    int32_t GetOwnVoice() const { return m_bShowName; }
    CGuiLabel& GetTextLabel() { return m_LabelFloatingText; }
    CGuiLabel& GetCloseLabel() { return m_LabelClose; }

    // 1 draws the line as a subtitle of the conversation, 0 as floating text.
    void SetMode(int32_t mode) { m_nMode = mode; }
    int32_t GetMode() const { return m_nMode; }

    void BeforeDelete() override;

private:
    CGuiLabel m_LabelFloatingText;
    CGuiLabel m_LabelClose;
    // Never bound: an empty rectangle that only offsets the close label.
    CGuiLabel m_LabelOffset;
    int32_t m_nLoadedRight = 0;
    int32_t m_nLoadedBottom = 0;
    int32_t m_nLoadedWidth = 0;
    uint32_t m_nObjectId = kInvalidObjectId;
    CQorLocString m_Line;
    CQorString m_sText;
    uint32_t m_nListenerId = kInvalidObjectId;
    int32_t m_bShowName = 0;
    int32_t m_nMode = 0;
};

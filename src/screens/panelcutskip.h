// CPanelCutSkip: the cutscene-skip prompt (panel 93, layout "cut_skip"): a button picture "lXButton" and a
// prompt text "lXText". Its callers open it, set the picture and the text, and place and fade it.
#pragma once

#include "gui/cutskipprompt.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelCutSkip : public CGuiPanel, public ICutSkipPrompt
{
public:
    explicit CPanelCutSkip(CGuiManager* manager);

    // Leaves the picture label without its picture (its border's fill image becomes the empty name).
    void ClearButtonPicture() override;
    // Shows the string of the talk table in the prompt label; the same string again changes nothing, so the
    // bars can state it every frame.
    void SetPromptStrRef(int32_t strRef) override;

    CGuiLabel& GetButtonLabel() { return m_Button; }
    CGuiLabel& GetTextLabel() { return m_Text; }

private:
    CGuiLabel m_Button;
    CGuiLabel m_Text;
};

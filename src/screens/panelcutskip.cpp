/*
 * Loads the two labels of the cutscene-skip layout and skips redundant writes to them.
 */
#include "screens/panelcutskip.h"

CPanelCutSkip::CPanelCutSkip(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("cut_skip");
    LoadControl(&m_Button, "lXButton", true);
    LoadControl(&m_Text, "lXText", true);
    EndLoadFromLayout();
}

void CPanelCutSkip::ClearButtonPicture()
{
    if (m_Button.GetBorder().GetProps().m_Fill.IsValid())
        m_Button.GetBorder().GetProps().SetFillImage("");
}

void CPanelCutSkip::SetPromptStrRef(int32_t strRef)
{
    // A negative reference is set again each time, even when it equals the stored one.
    if (m_Text.GetText().GetProps().m_nStrRef != strRef || strRef < 0)
        m_Text.GetText().SetStrRef(strRef);
}

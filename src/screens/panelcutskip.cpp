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
    m_Button.GetBorder().GetProps().SetFillImage("");
}

void CPanelCutSkip::SetPromptStrRef(int32_t strRef)
{
    m_Text.GetText().SetStrRef(strRef);
}

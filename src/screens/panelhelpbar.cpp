/*
 * Loads the help line's one label from its layout and replaces its text, either with a ready
 * string or a string reference.
 */
#include "screens/panelhelpbar.h"

CPanelHelpBar::CPanelHelpBar(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_help_bar");
    LoadControl(&m_LabelHelp, "LabelHelp", true);
    EndLoadFromLayout();
}

void CPanelHelpBar::SetText(const CQorString& text)
{
    m_LabelHelp.GetText().SetText(text);
}

void CPanelHelpBar::SetStrRef(int32_t strRef)
{
    m_LabelHelp.GetText().SetStrRef(strRef);
}

/*
 * Loads the banner's single label and fills it from a talk table reference, or from the literal
 * text when the reference is -1.
 */
#include "gui/panelareatransition.h"

CPanelAreaTransition::CPanelAreaTransition(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("areatrans");
    LoadControl(&m_LabelAreaTrans, "LabelAreaTrans", true);
    EndLoadFromLayout();
    SetFocusControl(&m_LabelAreaTrans, 0);
}

void CPanelAreaTransition::SetText(const CQorLocString& text)
{
    if (text.m_nStrRef != -1)
        m_LabelAreaTrans.GetText().SetStrRef(text.m_nStrRef);
    else
        m_LabelAreaTrans.GetText().SetText(text.m_sText);
}

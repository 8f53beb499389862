/*
 * Shows a card whose texts are left as the layout loads them; the constructor binds one close
 * handler and one scroll handler, and neither changes any style data.
 */
#include "screens/panelstyleinfo.h"

#include "gui/guipanelmanager.h"
#include "screens/stylescreenplayer.h"

CPanelStyleInfo::CPanelStyleInfo(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("styleinfo");
    LoadControl(&m_lStyleName, "lStyleName", true);
    LoadControl(&m_LBDesc, "LBDesc", true);
    LoadControl(&m_LabelPower, "LabelPower", true);
    LoadControl(&m_LabelSpeed, "LabelSpeed", true);
    LoadControl(&m_LabelDamage, "LabelDamage", true);
    LoadControl(&m_LabelMagic, "LabelMagic", true);
    LoadControl(&m_LabelButtonB, "LabelButtonB", true);
    LoadControl(&m_LabelButtonBText, "LabelButtonBText", true);
    AddEventHandler(6, this, &CPanelStyleInfo::OnClose);
    AddEventHandler(14, this, &CPanelStyleInfo::OnScroll);
    AddEventHandler(26, this, &CPanelStyleInfo::OnScroll);
    EndLoadFromLayout();
    SetFocusControl(&m_LabelButtonB, 0);
}

CPanelStyleInfo::~CPanelStyleInfo() = default;

void CPanelStyleInfo::OnClose(CGuiControl*, intptr_t)
{
    CGuiPanelManager* panels = GetManager() != nullptr ? GetManager()->GetPanelManager() : nullptr;
    if (panels == nullptr)
        return;
    stylescreens::ClosePopup(*panels);
    panels->DeletePanel(kPanelType);
}

void CPanelStyleInfo::OnScroll(CGuiControl*, intptr_t value)
{
    // Events 14 and 26 both arrive here. Values 1 and 3 become event 25 on the list, -1 and -3
    // become event 13, each sent with the value 1; 0, 2 and other values leave the list alone.
    if (value == 1 || value == 3)
        m_LBDesc.HandleInputEvent(25, 1);
    else if (value == -1 || value == -3)
        m_LBDesc.HandleInputEvent(13, 1);
}

/*
 * Shows the mode list with focus on it and a pause token held, until one of four input events
 * deletes the panel.
 */
#include "screens/panelhenchmode.h"

#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

CPanelHenchMode::CPanelHenchMode(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("henchmode");
    LoadControl(&m_Modes, "lbModes", true);
    LoadControl(&m_Ok, "lOk", true);
    LoadControl(&m_OkText, "lOkText", true);
    LoadControl(&m_Cancel, "lCancel", true);
    LoadControl(&m_CancelText, "lCancelText", true);
    LoadControl(&m_Title, "lTitle", true);
    for (int32_t event : {5, 6, 35, 37})
        AddEventHandler(event, this, &CPanelHenchMode::OnClose);
    EndLoadFromLayout();
    SetFocusControl(&m_Modes, 0);
}

// Defined here because the header only forward-declares CGuiHostToken, and unique_ptr needs the
// complete type to destroy it.
CPanelHenchMode::~CPanelHenchMode() = default;

// The value is not examined, so whichever of these events arrives closes the panel.
void CPanelHenchMode::OnClose(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelHenchMode);
    StopEvent();
}

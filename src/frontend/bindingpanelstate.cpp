/*
 * Closes a binding panel and opens its save question, both through the manager PanelsOf finds for
 * the panel. Without a manager, closing does nothing and asking returns null.
 */
#include "frontend/bindingpanelstate.h"

#include "base/qordebug.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

void LeaveBindingPanel(CGuiPanel& panel, int32_t panelType, bool withQuestion)
{
    CGuiPanelManager* panels = PanelsOf(&panel);
    if (!panels)
        return;
    // Read before DeletePanel, so the choice of what to open next does not depend on the panel
    // being deleted.
    const bool inGame = panels->m_bInGame != 0;
    panels->DeletePanel(panelType);
    if (withQuestion)
        panels->DeletePanel(kPanelConfirmation);
    // The panel is closing from here on.
    if (!inGame)
        panels->NewPanel(kBindingControlsPage);
}

CPanelConfirmation* OpenBindingSaveQuestion(CGuiPanel& panel, const char* caller)
{
    CGuiPanelManager* panels = PanelsOf(&panel);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
    {
        QOR_ASSERT(caller);
        return nullptr;
    }
    box->SetSingleButton(0);
    box->SetMessageStrRef(kBindingSaveQuestionStrRef);
    box->SetButtonStrRefs(kBindingYesStrRef, kBindingNoStrRef);
    return box;
}

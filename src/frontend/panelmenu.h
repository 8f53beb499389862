// CPanelMenu: the main menu (panel 2).
//
// So far it keeps its list mode (0 the first list, 1 the second that the start-up switches to) and
// whether it waits for a controller; its buttons, the legal screen and the music join it with the
// front-end screens.
#pragma once

#include "gui/guipanel.h"

class CPanelMenu : public CGuiPanel
{
public:
    explicit CPanelMenu(CGuiManager* manager, bool fromStart = false) : CGuiPanel(manager) { LoadLayout("maingame"); }

    void SetListMode(int mode, int flag)
    {
        m_nListMode = mode;
        m_nListModeFlag = flag;
    }
    int GetListMode() const { return m_nListMode; }

    // Set while the menu waits for the player to press a button on a controller.
    int m_bWaitingForController = 0;

private:
    int m_nListMode = 0;
    int m_nListModeFlag = 0;
};

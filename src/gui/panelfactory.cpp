#include "frontend/panelhideload.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/guimanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelfloatingtext.h"
#include "gui/panelstatic.h"
#include "screens/panelareaminimap.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"

CGuiPanel* CreatePanelOfType(int type, int openArgument)
{
    if (type < kPanelTypeFirst || type >= kPanelTypeLast)
        return nullptr;
    switch (type)
    {
    case kPanelMainMenu:
        return new CPanelMenu(openArgument);
    case kPanelConfirmation:
        return new CPanelConfirmation(openArgument);
    case kPanelFloatingText:
        return new CPanelFloatingText(openArgument);
    case kPanelMiniMap:
        return new CPanelAreaMiniMap(openArgument);
    case kPanelInGameTabs:
        return new CPanelInGameTabs(openArgument);
    case kPanelLoadingScreen:
        return new CPanelLoadingScreen(openArgument);
    case kPanelPlayerStatus:
        return new CPanelPlayerStatus(openArgument);
    case kPanelStatic:
        return new CPanelStatic(openArgument);
    case kPanelHideLoad:
        return new CPanelHideLoad(openArgument);
    default:
        // A type whose screen has no class of its own yet opens as a plain panel.
        return new CGuiPanel(type, openArgument);
    }
}

#include "frontend/frontendpanels.h"

#include "frontend/panelhideload.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/panelfactory.h"

void RegisterFrontEndPanels(CPanelFactory& factory)
{
    factory.RegisterMaker(kPanelMainMenu, MakePanelWithFlag<CPanelMenu>);
    factory.RegisterMaker(kPanelLoadingScreen, MakePanelWithFlag<CPanelLoadingScreen>);
    factory.RegisterMaker(kPanelHideLoad, MakePanel<CPanelHideLoad>);
}

#include "screens/ingamepanels.h"

#include "gui/guipanelmanager.h"
#include "gui/panelfactory.h"
#include "screens/panelamulet.h"
#include "screens/panelamuletinventory.h"
#include "screens/panelareaminimap.h"
#include "screens/panelcurselhench.h"
#include "screens/panelcutskip.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelhenchmen.h"
#include "screens/panelhenchmode.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelrewards.h"
#include "screens/panelstore.h"

void RegisterInGamePanels(CPanelFactory& factory)
{
    factory.RegisterMaker(kPanelMiniMap, MakePanel<CPanelAreaMiniMap>);
    factory.RegisterMaker(kPanelFloatingCombat, MakePanel<CPanelFloatingCombat>);
    factory.RegisterMaker(kPanelInGameTabs, MakePanel<CPanelInGameTabs>);
    factory.RegisterMaker(kPanelPlayerStatus, MakePanel<CPanelPlayerStatus>);
    factory.RegisterMaker(kPanelCutSkip, MakePanel<CPanelCutSkip>);
    factory.RegisterMaker(kPanelHenchman, MakePanel<CPanelCurSelHench>);
    factory.RegisterMaker(kPanelRewards, MakePanel<CPanelRewards>);
    factory.RegisterMaker(CPanelStore::kPanelType, MakePanel<CPanelStore>);
    factory.RegisterMaker(kPanelAmuletInventory, MakePanel<CPanelAmuletInventory>);
    factory.RegisterMaker(kPanelAmulet, MakePanel<CPanelAmulet>);
    factory.RegisterMaker(kPanelHenchmen, MakePanel<CPanelHenchmen>);
    factory.RegisterMaker(kPanelHenchMode, MakePanel<CPanelHenchMode>);
}

void OpenGameplayHud(CGuiPanelManager* gui)
{
    if (!gui)
        return;
    CGuiPanel* hud = gui->NewPanel(kPanelFloatingCombat);
    gui->NewPanel(kPanelPlayerStatus);
    if (hud)
        hud->SetActive(true);
    if (!gui->GetPanel(kPanelHenchman))
        gui->NewPanel(kPanelHenchman);
}

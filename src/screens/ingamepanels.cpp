#include "screens/ingamepanels.h"

#include "gui/guipanelmanager.h"
#include "gui/panelfactory.h"
#include "screens/panelareamap.h"
#include "screens/panelareaminimap.h"
#include "screens/panelcurselhench.h"
#include "screens/panelcutskip.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelfocusstat.h"
#include "screens/panelingametabs.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelrewards.h"
#include "screens/panelscoreboard.h"
#include "screens/panelstore.h"
#include "screens/panelstylelevelup.h"

void RegisterInGamePanels(CPanelFactory& factory)
{
    factory.RegisterMaker(kPanelMiniMap, MakePanel<CPanelAreaMiniMap>);
    factory.RegisterMaker(CPanelAreaMap::kPanelType, MakePanel<CPanelAreaMap>);
    factory.RegisterMaker(kPanelFloatingCombat, MakePanel<CPanelFloatingCombat>);
    factory.RegisterMaker(kPanelInGameTabs, MakePanel<CPanelInGameTabs>);
    factory.RegisterMaker(kPanelPlayerStatus, MakePanel<CPanelPlayerStatus>);
    factory.RegisterMaker(kPanelCutSkip, MakePanel<CPanelCutSkip>);
    factory.RegisterMaker(kPanelHenchman, MakePanel<CPanelCurSelHench>);
    factory.RegisterMaker(kPanelRewards, MakePanel<CPanelRewards>);
    factory.RegisterMaker(CPanelStore::kPanelType, MakePanel<CPanelStore>);
    factory.RegisterMaker(CPanelFocusStat::kPanelType, MakePanel<CPanelFocusStat>);
    factory.RegisterHeldMaker(CGuiPanelManager::kHolderStyleLevelUp, [](CGuiManager* manager, intptr_t style) -> CGuiPanel* {
        return new CPanelStyleLevelUp(manager, reinterpret_cast<CStyleDescriptor*>(style));
    });
    factory.RegisterHeldMaker(CGuiPanelManager::kHolderScoreBoard, [](CGuiManager* manager, intptr_t board) -> CGuiPanel* {
        return new CPanelScoreBoard(manager, int32_t(board));
    });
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

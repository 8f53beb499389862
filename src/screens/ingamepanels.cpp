#include "screens/ingamepanels.h"

#include "gui/guipanelmanager.h"
#include "gui/panelfactory.h"
#include "screens/panelareaminimap.h"
#include "screens/panelcurselhench.h"
#include "screens/panelcutskip.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelfloatstyle.h"
#include "screens/panelingametabs.h"
#include "screens/panelpcstylemap.h"
#include "screens/panelpcstyles.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelrewards.h"
#include "screens/panelstore.h"
#include "screens/panelstyleflash.h"
#include "screens/panelstyleinfo.h"
#include "screens/panelstylemap.h"
#include "screens/panelstylequick.h"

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
    factory.RegisterMaker(CPanelStyleFlash::kPanelType, MakePanel<CPanelStyleFlash>);
    factory.RegisterMaker(CPanelStyleInfo::kPanelType, MakePanel<CPanelStyleInfo>);
    factory.RegisterMaker(CPanelStyleQuick::kPanelType, MakePanel<CPanelStyleQuick>);
    factory.RegisterMaker(CPanelPcStyles::kPanelType, MakePanel<CPanelPcStyles>);
    factory.RegisterMaker(CPanelPcStyleMap::kPanelType, MakePanel<CPanelPcStyleMap>);
    factory.RegisterMaker(CPanelStyleMapPick::kPanelType, MakePanel<CPanelStyleMapPick>);
}

void OpenGameplayHud(CGuiPanelManager* gui)
{
    if (!gui)
        return;
    CGuiPanel* hud = gui->NewPanel(kPanelFloatingCombat);
    gui->NewPanel(kPanelPlayerStatus);
    if (hud)
        hud->SetActive(true);
    // One style selector for the whole run, added without the modal flag and with its sound.
    if (gui->GetHolder(CGuiPanelManager::kHolderFloatStyle) == nullptr)
    {
        auto* selector = new CPanelFloatStyle(gui);
        gui->SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
        gui->AddPanel(selector, 0, true);
    }
    if (!gui->GetPanel(kPanelHenchman))
        gui->NewPanel(kPanelHenchman);
}

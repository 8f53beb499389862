/*
 * Fills the tables of panel makers and later puts up the heads-up display. RegisterInGamePanels
 * builds no panel: it hands over function pointers and captureless lambdas, keyed by panel type,
 * by floaty kind or by holder slot, to be called when a panel is wanted. OpenGameplayHud then asks
 * a manager for three of these panels by the same type constants. The floating style selector is
 * the exception: it has no maker here, is built directly and is kept in a holder slot of the
 * manager.
 */
#include "screens/ingamepanels.h"

#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/panelfactory.h"
#include "screens/guijournal.h"
#include "screens/panelamulet.h"
#include "screens/panelamuletinventory.h"
#include "screens/panelareamap.h"
#include "screens/panelareaminimap.h"
#include "screens/panelcollplot.h"
#include "screens/panelcurselhench.h"
#include "screens/panelcutskip.h"
#include "screens/paneldisablering.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelfloatstyle.h"
#include "screens/panelfloatyhealth.h"
#include "screens/panelfloatylabel.h"
#include "screens/panelfloatytwolabel.h"
#include "screens/panelfocusmode.h"
#include "screens/panelfocusstat.h"
#include "screens/panelhelpbar.h"
#include "screens/panelhenchmen.h"
#include "screens/panelhenchmode.h"
#include "screens/panelhint.h"
#include "screens/panelimprovweapon.h"
#include "screens/panelingametabs.h"
#include "screens/panelflighthud.h"
#include "screens/panelmaplegend.h"
#include "screens/panelmgdeath.h"
#include "screens/panelmgspecials.h"
#include "screens/panelmgspecialselect.h"
#include "screens/panelpcstylemap.h"
#include "screens/panelpcstyles.h"
#include "screens/panelplayerstatus.h"
#include "screens/panelrewards.h"
#include "screens/panelscoreboard.h"
#include "screens/panelselectarea.h"
#include "screens/panelstartscene.h"
#include "screens/panelstore.h"
#include "screens/panelstyleflash.h"
#include "screens/panelstyleinfo.h"
#include "screens/panelstylelevelup.h"
#include "screens/panelstylemap.h"
#include "screens/panelstylequick.h"
#include "screens/panelstyleswitchbanner.h"
#include "screens/paneltexttwoimage.h"
#include "screens/paneltutorial.h"
#include "screens/panelworldmap.h"

namespace
{
// Returns the base pointer rather than T*, so that the three instantiations have one function type
// and fit the same table. T must derive from CPanelFloatyBase and be constructible from a manager.
// The panel comes from a plain new, so whoever calls the maker takes it over.
template <class T> CPanelFloatyBase* MakeFloatingLabelPanel(CGuiManager* manager)
{
    return new T(manager);
}
} // namespace

// A new panel type needs its line here. The key is either a shared kPanel constant or the
// kPanelType of the class itself; where the class has its own, use that, so that key and class
// cannot drift apart.
void RegisterInGamePanels(CPanelFactory& factory)
{
    // The floaty labels draw with these panels; they have no panel type of their own.
    SetFloatyPanelMaker(kFloatyPanelIconLabel, MakeFloatingLabelPanel<CPanelFloatyLabel>);
    SetFloatyPanelMaker(kFloatyPanelTwoLabel, MakeFloatingLabelPanel<CPanelFloatyTwoLabel>);
    SetFloatyPanelMaker(kFloatyPanelHealth, MakeFloatingLabelPanel<CPanelFloatyHealth>);
    factory.RegisterMaker(kPanelMiniMap, MakePanel<CPanelAreaMiniMap>);
    factory.RegisterMaker(CPanelAreaMap::kPanelType, MakePanel<CPanelAreaMap>);
    factory.RegisterMaker(kPanelFloatingCombat, MakePanel<CPanelFloatingCombat>);
    factory.RegisterMaker(kPanelInGameTabs, MakePanel<CPanelInGameTabs>);
    factory.RegisterMaker(kPanelPlayerStatus, MakePanel<CPanelPlayerStatus>);
    factory.RegisterMaker(kPanelCutSkip, MakePanel<CPanelCutSkip>);
    factory.RegisterMaker(kPanelDisableRing, MakePanel<CPanelDisableRing>);
    factory.RegisterMaker(kPanelFocusBanner, MakePanel<CPanelFocusMode>);
    // No header named after this class is included above, and the same goes for
    // CPanelRingScrolling, CPanelFocusTime and CPanelStyleMapPick. They are declared through the
    // other panel headers, so check for them before dropping an include.
    factory.RegisterMaker(kPanelFreeTargetBanner, MakePanel<CPanelFreeTargetMode>);
    factory.RegisterMaker(kPanelHelpBar, MakePanel<CPanelHelpBar>);
    factory.RegisterMaker(kPanelHint, MakePanel<CPanelHint>);
    factory.RegisterMaker(kPanelImprovWeapon, MakePanel<CPanelImprovWeapon>);
    factory.RegisterMaker(kPanelStyleSwitchBanner, MakePanel<CPanelStyleSwitchBanner>);
    factory.RegisterMaker(kPanelRingScrolling, MakePanel<CPanelRingScrolling>);
    factory.RegisterMaker(kPanelFocusTime, MakePanel<CPanelFocusTime>);
    factory.RegisterMaker(kPanelTextTwoImage, MakePanel<CPanelTextTwoImage>);
    factory.RegisterMaker(kPanelTutorial, MakePanel<CPanelTutorial>);
    factory.RegisterMaker(kPanelStartScene, MakePanel<CPanelStartScene>);
    factory.RegisterMaker(kPanelHenchman, MakePanel<CPanelCurSelHench>);
    factory.RegisterMaker(kPanelRewards, MakePanel<CPanelRewards>);
    factory.RegisterMaker(CPanelStore::kPanelType, MakePanel<CPanelStore>);
    factory.RegisterMaker(CPanelStyleFlash::kPanelType, MakePanel<CPanelStyleFlash>);
    factory.RegisterMaker(CPanelStyleInfo::kPanelType, MakePanel<CPanelStyleInfo>);
    factory.RegisterMaker(CPanelStyleQuick::kPanelType, MakePanel<CPanelStyleQuick>);
    factory.RegisterMaker(CPanelPcStyles::kPanelType, MakePanel<CPanelPcStyles>);
    factory.RegisterMaker(CPanelPcStyleMap::kPanelType, MakePanel<CPanelPcStyleMap>);
    factory.RegisterMaker(CPanelStyleMapPick::kPanelType, MakePanel<CPanelStyleMapPick>);
    factory.RegisterMaker(kPanelWorldMap, MakePanel<CPanelWorldMap>);
    factory.RegisterMaker(kPanelMapLegend, MakePanel<CPanelMapLegend>);
    factory.RegisterMaker(kPanelSelectArea, MakePanel<CPanelSelectArea>);
    factory.RegisterMaker(kPanelJournal, MakePanel<CGuiJournal>);
    factory.RegisterMaker(kPanelCollPlot, MakePanel<CPanelCollPlot>);
    // One class serves two panel types through the same maker instantiation, so a change to
    // CPanelCollPlot shows under both.
    factory.RegisterMaker(kPanelCollPlotAlt, MakePanel<CPanelCollPlot>);
    factory.RegisterMaker(kPanelAmuletInventory, MakePanel<CPanelAmuletInventory>);
    factory.RegisterMaker(kPanelAmulet, MakePanel<CPanelAmulet>);
    factory.RegisterMaker(kPanelHenchmen, MakePanel<CPanelHenchmen>);
    factory.RegisterMaker(kPanelHenchMode, MakePanel<CPanelHenchMode>);
    factory.RegisterMaker(CPanelFocusStat::kPanelType, MakePanel<CPanelFocusStat>);
    factory.RegisterMaker(kPanelMiniGameSpecials, MakePanel<CPanelMGSpecials>);
    factory.RegisterMaker(kPanelMiniGameSpecialSelect, MakePanel<CPanelMGSpecialSelect>);
    factory.RegisterMaker(kPanelMiniGameDeath, MakePanel<CPanelMGDeath>);
    // Held makers are keyed by a holder slot and get an extra integer argument, which the flight
    // HUD ignores. The return type is spelled out so that the lambdas share one signature instead
    // of each returning its own class's pointer.
    factory.RegisterHeldMaker(CGuiPanelManager::kHolderMinigame,
                              [](CGuiManager* manager, intptr_t) -> CGuiPanel* { return new CPanelFlightHud(manager); });
    // Here the integer carries a CStyleDescriptor pointer. The cast checks nothing, so the opener
    // must pass exactly such a pointer, converted to intptr_t.
    factory.RegisterHeldMaker(CGuiPanelManager::kHolderStyleLevelUp, [](CGuiManager* manager, intptr_t style) -> CGuiPanel* {
        return new CPanelStyleLevelUp(manager, reinterpret_cast<CStyleDescriptor*>(style));
    });
    // Here the argument is a plain number, not a pointer, and is cut to 32 bits.
    factory.RegisterHeldMaker(CGuiPanelManager::kHolderScoreBoard, [](CGuiManager* manager, intptr_t board) -> CGuiPanel* {
        return new CPanelScoreBoard(manager, int32_t(board));
    });
}

// A null manager makes this a no-op. On a repeated call the combat HUD and the player status are
// requested again, while the selector and the henchman panel are made only when absent.
void OpenGameplayHud(CGuiPanelManager* gui)
{
    if (!gui)
        return;
    // The pointer is kept across the next request, so activation comes after both panels have been
    // asked for. A null result skips just the activation; the rest of the display still goes up.
    CGuiPanel* hud = gui->NewPanel(kPanelFloatingCombat);
    gui->NewPanel(kPanelPlayerStatus);
    if (hud)
        hud->SetActive(true);
    // One style selector for the whole run, added without the modal flag and with its sound.
    if (gui->GetHolder(CGuiPanelManager::kHolderFloatStyle) == nullptr)
    {
        auto* selector = new CPanelFloatStyle(gui);
        // The test above reads this slot, so filling it is what keeps the next call from building
        // a second selector.
        gui->SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
        gui->AddPanel(selector, 0, true);
    }
    if (!gui->GetPanel(kPanelHenchman))
        gui->NewPanel(kPanelHenchman);
}

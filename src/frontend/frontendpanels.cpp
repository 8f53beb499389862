/*
 * Ties front-end panel types to the functions that build them. The one routine hands the factory a
 * key together with a maker template instantiated for the panel class, so the class behind a key
 * is chosen here at compile time. It keeps no state of its own: the factory passed in receives the
 * pairs, and it has to be filled before a panel is asked for by its key.
 */
#include "frontend/frontendpanels.h"

#include "frontend/panelcharprogress.h"
#include "frontend/panelcharrecord.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelconvstats.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelcustomstyle.h"
#include "frontend/panellegal.h"
#include "frontend/panellevelup.h"
#include "frontend/panelloadgame.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmaster.h"
#include "frontend/panelmenu.h"
#include "frontend/panelmgspecialselect.h"
#include "frontend/panelminigame.h"
#include "frontend/panelmodelview.h"
#include "frontend/panelplayerdeath.h"
#include "frontend/panelsavegame.h"
#include "gui/panelfactory.h"

void RegisterFrontEndPanels(CPanelFactory& factory)
{
    // The first two panels use MakePanelWithFlag and the rest use MakePanel, so a new entry has to
    // pick the maker its class fits.
    factory.RegisterMaker(kPanelMainMenu, MakePanelWithFlag<CPanelMenu>);
    factory.RegisterMaker(kPanelLoadingScreen, MakePanelWithFlag<CPanelLoadingScreen>);
    factory.RegisterMaker(kPanelHideLoad, MakePanel<CPanelHideLoad>);
    factory.RegisterMaker(kPanelLegal, MakePanel<CPanelLegal>);
    factory.RegisterMaker(kPanelLoad, MakePanel<CPanelLoadGame>);
    factory.RegisterMaker(kPanelSave, MakePanel<CPanelSaveGame>);
    factory.RegisterMaker(kPanelCustomStats, MakePanel<CPanelCustomStats>);
    factory.RegisterMaker(kPanelCustomStyle, MakePanel<CPanelCustomStyle>);
    factory.RegisterMaker(kPanelMaster, MakePanel<CPanelMaster>);
    factory.RegisterMaker(kPanelModelView, MakePanel<CPanelModelView>);
    factory.RegisterMaker(kPanelMiniGameList, MakePanel<CPanelMinigame>);
    factory.RegisterMaker(kPanelMiniGameSpecialSelect, MakePanel<CPanelMGSpecialSelect>);
    factory.RegisterMaker(kPanelCharacterSelect, MakePanel<CPanelCharSelect>);
    factory.RegisterMaker(kPanelCharacterSummary, MakePanel<CPanelCharSummary>);
    factory.RegisterMaker(kPanelCharRecord, MakePanel<CPanelCharRecord>);
    // From here on the key is the class's own kPanelType. CPanelCharProgress closes itself with
    // DeletePanel(kPanelType), so registering it under another value would leave its Back button
    // naming a different type.
    factory.RegisterMaker(CPanelPlayerDeath::kPanelType, MakePanel<CPanelPlayerDeath>);
    factory.RegisterMaker(CPanelConvStats::kPanelType, MakePanel<CPanelConvStats>);
    factory.RegisterMaker(CPanelLevelUp::kPanelType, MakePanel<CPanelLevelUp>);
    factory.RegisterMaker(CPanelCharProgress::kPanelType, MakePanel<CPanelCharProgress>);
}

#include "frontend/frontendpanels.h"

#include "frontend/panelcharrecord.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelcontconfig.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelcustomstyle.h"
#include "frontend/panelcustomvideo.h"
#include "frontend/panelkbmsconfig.h"
#include "frontend/panellegal.h"
#include "frontend/panelloadgame.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmaster.h"
#include "frontend/panelmenu.h"
#include "frontend/panelmgspecialselect.h"
#include "frontend/panelminigame.h"
#include "frontend/panelmodelview.h"
#include "frontend/paneloptaudio.h"
#include "frontend/paneloptbright.h"
#include "frontend/paneloptcont.h"
#include "frontend/paneloptdiff.h"
#include "frontend/paneloptfeed.h"
#include "frontend/paneloptions.h"
#include "frontend/panelsavegame.h"
#include "gui/panelfactory.h"

void RegisterFrontEndPanels(CPanelFactory& factory)
{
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
    factory.RegisterMaker(kPanelKeyBindings, MakePanel<CPanelKbmsConfig>);
    factory.RegisterMaker(kPanelControllerBindings, MakePanel<CPanelContConfig>);
    factory.RegisterMaker(kPanelCustomVideo, MakePanel<CPanelCustomVideo>);
    factory.RegisterMaker(kPanelOptions, MakePanel<CPanelOptions>);
    factory.RegisterMaker(CPanelOptions::kPanelAudio, MakePanel<CPanelOptAudio>);
    factory.RegisterMaker(CPanelOptions::kPanelBrightness, MakePanel<CPanelOptBright>);
    factory.RegisterMaker(CPanelOptions::kPanelDifficulty, MakePanel<CPanelOptDiff>);
    factory.RegisterMaker(CPanelOptions::kPanelFeedback, MakePanel<CPanelOptFeed>);
    factory.RegisterMaker(CPanelOptions::kPanelControls, MakePanel<CPanelOptCont>);
}

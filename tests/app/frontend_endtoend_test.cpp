// The front end in the running program on the sample data, driven by pushed SDL events: the start shows the
// legal text, a click ends it, the main menu stands in its room with its six entries, a click on New Game
// leads through the small loading bar to character selection, a typed name to the summary, and its Accept
// to the new game in the sample area.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "creatures/playercreature.h"
#include "frontend/panelcharrecord.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelcustomstyle.h"
#include "frontend/panelmaster.h"
#include "frontend/panellegal.h"
#include "frontend/panelloadgame.h"
#include "frontend/panelsavegame.h"
#include "app/savegamearchive.h"
#include "gui/guihost.h"
#include "frontend/panelmenu.h"
#include "screens/panelmgspecialselect.h"
#include "frontend/panelminigame.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/frontendhost.h"
#include "frontend/panelmodelview.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/panelkeyboard.h"
#include "gui/panelsymbols.h"
#include "screens/panelingametabs.h"
#include "models/gob.h"
#include "gui/guiscene.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "world/area.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"

#include "support/programfixture.h"
#include "support/writefaults.h"
#include <SDL.h>

#include <csignal>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

class FrontEndEndToEnd : public vesktest::ProgramEndToEndTest
{
protected:
    void SetUp() override
    {
        ProgramEndToEndTest::SetUp();
        CPanelMenu::ResetOpenedOnce();
    }
    void TearDown() override
    {
        m_loop.reset();
        ProgramEndToEndTest::TearDown();
    }

    // The program started and its main loop through its first two frames; with `pastTheLegalText` a click
    // has ended the legal text, so the main menu shows.
    void StartProgram(bool pastTheLegalText)
    {
        int clampFps = 0;
        ASSERT_EQ(StartApplication(&clampFps), 0);
        m_loop = std::make_unique<CMainLoop>(clampFps);
        ASSERT_TRUE(m_loop->Start());
        Frames(*m_loop, 2);
        if (pastTheLegalText)
        {
            Click(*m_loop, 320, 240);
            ASSERT_EQ(g_pAppBase->m_pGuiManager->GetPanel(kPanelLegal), nullptr);
        }
    }

    // From the main menu, New Game clicked and the small loading bar waited out: the character select panel.
    CPanelCharSelect* OpenCharacterSelect(CMainLoop& loop)
    {
        CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
        auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
        if (!menu)
            return nullptr;
        const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
        const CGuiRect entry = menu->m_ListBoxButtons.GetItem(0)->GetExtent();
        Click(loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
        Frames(loop, 60);
        return gui.GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    }
    std::unique_ptr<CMainLoop> m_loop;
};

TEST_F(FrontEndEndToEnd, FromTheLegalTextThroughCharacterCreationToTheNewGame)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(false));
    CMainLoop& loop = *m_loop;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;

    // The test install skips the logos: the legal text shows at once.
    auto* legal = gui.GetPanelAs<CPanelLegal>(kPanelLegal);
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(legal->GetStep(), 9);
    Click(loop, 320, 240);
    EXPECT_EQ(gui.GetPanel(kPanelLegal), nullptr) << "a click ends the legal text";

    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->m_ListBoxButtons.GetItemCount(), 6);
    CGuiScene* room = menu->m_LabelScene.GetScene();
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room->GetRoomCount(), 1) << "the menu room of \"startrooms\"";
    EXPECT_EQ(room->GetLookAtRoom(), 0) << "the camera stands at the room's \"lookat\" node";

    // An entry's rectangle is inside its list's.
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(0)->GetExtent();
    Click(loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    EXPECT_NE(gui.GetPanel(kPanelHideLoad), nullptr) << "New Game shows the small loading bar";
    Frames(loop, 60);
    auto* select = gui.GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    ASSERT_NE(select, nullptr) << "character selection follows the bar";
    EXPECT_FALSE(menu->IsActive());
    EXPECT_EQ(select->GetRows().size(), 2u);
    // Beside it the model view shows the selected character in its room once its delay has run out.
    auto* view = gui.GetPanelAs<CPanelModelView>(kPanelModelView);
    ASSERT_NE(view, nullptr) << "character selection opens the model view";
    EXPECT_EQ(view->GetTopClient(), select);
    EXPECT_EQ(view->GetExtent().width, select->GetExtent().left) << "the view fills the strip left of the panel";
    EXPECT_STREQ(view->GetRoomName().CStr(), "AEG0");
    ASSERT_NE(view->GetModel(), nullptr) << "the character's model stands in the room";
    ASSERT_NE(view->GetRecord(), nullptr);
    EXPECT_STREQ(view->GetRecord()->sModel.CStr(), "hero01");
    EXPECT_FLOAT_EQ(view->GetRecord()->fHeightOffset, 0.15f) << "the model height table's AEG0 column";
    Vector hook;
    ASSERT_TRUE(view->GetScene()->GetPlayerHookPosition(hook));
    EXPECT_FLOAT_EQ(view->GetModel()->GetPosition().y, hook.y);
    EXPECT_FLOAT_EQ(view->GetModel()->GetPosition().z, hook.z);
    // The first sample character is female: her idle from the hall's animation model plays.
    float time = 0.0f, length = 0.0f;
    EXPECT_NE(view->GetModel()->FindAnimationInstance("pausef", &time, &length), nullptr);

    // Accept asks for a name; the typed text joins the default name, Done opens the summary.
    ClickOn(loop, *select, select->m_ButtonAccept);
    auto* keyboard = static_cast<CPanelKeyboard*>(gui.GetHolder(CGuiPanelManager::kHolderKeyboard));
    ASSERT_NE(keyboard, nullptr) << "the name entry opens";
    keyboard->SetText(CQorString(""));
    TypeLetters(loop, "wren");
    EXPECT_STREQ(keyboard->GetText().CStr(), "wren");
    ClickOn(loop, *keyboard, keyboard->m_ButtonDone);
    auto* summary = gui.GetPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
    ASSERT_NE(summary, nullptr) << "the summary follows the name";
    EXPECT_STREQ(summary->m_LabelName.GetText().GetProps().m_sText.CStr(), "wren");
    EXPECT_EQ(view->GetTopClient(), summary) << "the summary places the model view now";
    // Below the headers, one label describes both styles under their titles.
    const std::string first = summary->m_lStyleHeader1.GetText().GetProps().m_sText.CStr();
    const std::string second = summary->m_lStyleHeader2.GetText().GetProps().m_sText.CStr();
    const std::string described = summary->m_DescLabel.GetText().GetProps().m_sText.CStr();
    EXPECT_FALSE(first.empty());
    ASSERT_EQ(summary->m_LBDesc.GetItemCount(), 1);
    EXPECT_EQ(summary->m_LBDesc.GetItem(0), &summary->m_DescLabel);
    EXPECT_EQ(described.rfind("First style: " + first + "\n", 0), 0u) << described;
    EXPECT_NE(described.find("\n\nSecond style: " + second + "\n"), std::string::npos) << described;

    // Accept fades out for two seconds, then the new game starts in the sample area.
    ClickOn(loop, *summary, summary->m_ButtonAccept);
    Frames(loop, 50);
    ASSERT_NE(g_pAppBase->m_pCampaign, nullptr);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "the new game entered its area";
    EXPECT_STREQ(g_pAppBase->m_pCampaign->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->GetFullName().CStr(), "wren") << "the created character became the player";
    EXPECT_EQ(gui.GetPanel(kPanelCharacterSelect), nullptr);
    EXPECT_EQ(gui.GetPanel(kPanelModelView), nullptr) << "the model view closes with character selection";
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// A fresh run with the sample settings' logos (the other tests start without them): the sample logo movie
// plays to its end through the loading screen before the legal text (the logos the sample does not have are
// left out without an error), the legal text comes with the menu music, and a click leads to the menu.
TEST_F(FrontEndEndToEnd, AFreshRunPlaysTheLogoMovieBeforeTheLegalText)
{
    SettingsSerializer::WriteInt("Render", "NoLogos", 0);
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    m_loop = std::make_unique<CMainLoop>(clampFps);
    ASSERT_TRUE(m_loop->Start());
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    EXPECT_FALSE(g_pAppBase->CheckAndMarkCutsceneSeen(CQorString("Kyvtest"))) << "nothing seen before the start";

    const uint64_t startNs = m_clock.NowNanoseconds();
    int frames = 0;
    CPanelLegal* legal = nullptr;
    for (; frames < 400; ++frames)
    {
        legal = gui.GetPanelAs<CPanelLegal>(kPanelLegal);
        if (legal && legal->GetStep() >= 9)
            break;
        Frames(*m_loop, 1);
    }
    ASSERT_NE(legal, nullptr);
    ASSERT_EQ(legal->GetStep(), 9) << "the legal text follows the logos";
    const std::vector<CQorString> asked = {"black", "publisher", "Tnlogo", "black", "Kyvmovie"};
    EXPECT_EQ(legal->GetPlayedMovies(), asked);
    // The sample logo lasts 2 s (30 frames at 15 a second); the start waited through it inside its frames.
    const uint64_t waitedMs = (m_clock.NowNanoseconds() - startNs) / 1000000u - uint64_t(frames) * m_nFrameMs;
    EXPECT_GE(waitedMs, 1900u);
    EXPECT_LT(waitedMs, 6000u) << "only the logo that exists was waited for";
    EXPECT_TRUE(g_pAppBase->CheckAndMarkCutsceneSeen(CQorString("Tnlogo"))) << "the logo was shown";
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr) << "the missing logos show no error";
    EXPECT_EQ(gui.GetPanel(kPanelLoadingScreen), nullptr);
    EXPECT_TRUE(legal->m_lLegal.IsVisible());

    Click(*m_loop, 320, 240);
    EXPECT_EQ(gui.GetPanel(kPanelLegal), nullptr);
    EXPECT_NE(gui.GetPanel(kPanelMainMenu), nullptr);
}

// A termination signal during the opening screens: the logo movie that plays inside the frame stops, and the
// main loop ends with that frame instead of playing on through the logos (the quit is not swallowed by the
// movie's own message pump).
TEST_F(FrontEndEndToEnd, ATerminationSignalDuringTheLogoMovieEndsTheProgramWithThatFrame)
{
    SettingsSerializer::WriteInt("Render", "NoLogos", 0);
    int clampFps = 0;
    ASSERT_EQ(StartApplication(&clampFps), 0);
    m_loop = std::make_unique<CMainLoop>(clampFps);
    ASSERT_TRUE(m_loop->Start());
    // The legal steps up to the one before the sample logo (step 5, "Tnlogo").
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    CPanelLegal* legal = nullptr;
    for (int frame = 0; frame < 20; ++frame)
    {
        legal = gui.GetPanelAs<CPanelLegal>(kPanelLegal);
        if (legal && legal->GetStep() >= 4)
            break;
        ASSERT_TRUE(m_loop->RunFrame());
    }
    ASSERT_NE(legal, nullptr);
    ASSERT_EQ(legal->GetStep(), 4);
    // One more frame waits out the step's delay; the next one plays the logo.
    ASSERT_TRUE(m_loop->RunFrame());
    ASSERT_EQ(legal->GetStep(), 4);
    // The signal reaches the program as the window layer's quit: SDL's handler turns it into a quit event,
    // which the next message pump (the movie's) meets.
    struct sigaction current{};
    ASSERT_EQ(sigaction(SIGTERM, nullptr, &current), 0);
    ASSERT_NE(current.sa_handler, SIG_DFL) << "no handler would turn the signal into a quit";
    raise(SIGTERM);

    const uint64_t startNs = m_clock.NowNanoseconds();
    int frames = 0;
    while (frames < 50 && m_loop->RunFrame())
        ++frames;
    EXPECT_EQ(frames, 0) << "the frame that met the quit was the last";
    EXPECT_EQ(legal->GetStep(), 5) << "the logo had started";
    const uint64_t waitedMs = (m_clock.NowNanoseconds() - startNs) / 1000000u;
    EXPECT_LT(waitedMs, 1000u) << "the 2 s logo was not played out";
}

TEST_F(FrontEndEndToEnd, LoadOnTheMainMenuListsASlotSavedByTheTestAndLoadsIt)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CMainLoop& loop = *m_loop;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;

    // A game saved into a slot, then back to the main menu.
    auto* newGame = new CAppRequestNewGame;
    newGame->m_nHealth = newGame->m_nFocus = newGame->m_nChi = 130;
    g_pAppBase->SetPendingRequest(newGame);
    Frames(loop, 2);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr);
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("Marsh walk", 0), 1);
    g_pAppBase->SetPendingRequest(new CAppRequestReturn);
    Frames(loop, 2);
    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "no game runs on the main menu";

    // Load (the second entry) opens the list with the slot.
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(1)->GetExtent();
    Click(loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    auto* load = gui.GetPanelAs<CPanelLoadGame>(kPanelLoad);
    ASSERT_NE(load, nullptr) << "Load opens the load panel";
    ASSERT_EQ(load->m_ListboxGames.GetItemCount(), 1);
    // The slot's item is as tall as its text plus its border's edge above and below (the list lays its
    // items out at that height and shares out the room left over).
    CGuiButton* slot = load->m_ListboxGames.GetItem(0)->AsButton();
    const int32_t textHeight = slot->GetText().GetTextHeight(slot->GetExtent().width);
    EXPECT_GT(textHeight, 0);
    EXPECT_EQ(load->m_ListboxGames.GetItemHeight(), textHeight + 2 * slot->GetBorder().GetProps().GetDimension());
    EXPECT_STREQ(load->m_ListboxGames.GetItem(0)->AsButton()->GetText().GetProps().m_sText.CStr(), "Marsh walk");
    EXPECT_FALSE(load->m_LabelNoGames.IsVisible());
    // After its delay the panel shows the slot's own thumbnail, copied out of the slot, not the logo.
    Frames(loop, 12);
    const CGuiBorderProps& picture = load->m_LabelPicture.GetBorder().GetProps();
    EXPECT_STRCASEEQ(picture.m_Fill.CStr(), "SaveImage");
    ASSERT_NE(load->m_LabelPicture.GetBorder().GetFillTexture(), nullptr) << "the copied thumbnail was read";
    const int32_t width = load->m_LabelPicture.GetBorder().GetFillTexture()->GetWidth();
    EXPECT_GT(width, 0);
    EXPECT_NE(width, 16) << "the sample logo's size";

    // Its Load button loads the slot behind the loading screen.
    ClickOn(loop, *load, load->m_ButtonLoad);
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr) << "no error box";
    Frames(loop, 3);
    EXPECT_EQ(gui.GetPanel(kPanelLoad), nullptr);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "the slot was loaded";
    EXPECT_STREQ(g_pAppBase->m_pCampaign->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    EXPECT_TRUE(gui.m_bInGame);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The menu's room plays its "ACTION" animation under the look-at camera. Models stand in the scene in the
// order asked for, and one taken out without being destroyed is the caller's. A layout that cannot be read
// leaves nothing behind (no rooms, no use of the layout table), and the room loads again after it.
TEST_F(FrontEndEndToEnd, TheMenuSceneKeepsItsModelsInOrderAndUndoesAFailedLayout)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CMainLoop& loop = *m_loop;
    auto* menu = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    CGuiScene* scene = menu->m_LabelScene.GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetLookAtRoom(), 0);
    auto roomModel = [scene]() -> Gob* {
        SceneRoom* room = scene->GetScene()->FindRoom("aui_mmhall");
        return room && room->GetGobCount() > 0 ? dynamic_cast<Gob*>(room->GetGob(0)) : nullptr;
    };
    ASSERT_NE(roomModel(), nullptr);
    float time = 0.0f;
    float length = 0.0f;
    EXPECT_NE(roomModel()->FindAnimationInstance("ACTION", &time, &length), nullptr) << "the room's camera move";
    EXPECT_FLOAT_EQ(length, 8.0f);
    Frames(loop, 2);

    Gob* hero = scene->AddModel("hero01", -1);
    Gob* chair = scene->AddModel("chair01", 0);
    Gob* lamp = scene->AddModel("lamp01", 7);
    ASSERT_TRUE(hero && chair && lamp);
    EXPECT_EQ(scene->GetModel(0), chair) << "inserted at its index";
    EXPECT_EQ(scene->GetModel(1), hero);
    EXPECT_EQ(scene->GetModel(2), lamp) << "an index past the end appends";
    EXPECT_EQ(scene->AddModel("no_such_model", 0), nullptr);
    EXPECT_EQ(scene->GetModelCount(), 3);
    EXPECT_FALSE(scene->RemoveModel(3, true));
    EXPECT_FALSE(scene->RemoveModel(-1, true));
    EXPECT_TRUE(scene->RemoveModel(0, false));
    EXPECT_EQ(scene->GetModel(0), hero);
    delete chair; // not destroyed by the scene: the caller's, and out of the scene
    Frames(loop, 2);
    EXPECT_TRUE(scene->RemoveModel(1, true));
    EXPECT_EQ(scene->GetModelCount(), 1);

    EXPECT_EQ(CGuiScene::GetLayoutUseCount("aui_mmhall"), 1);
    EXPECT_EQ(scene->LoadLayout("no_such_layout"), 0);
    EXPECT_EQ(scene->GetRoomCount(), 0);
    EXPECT_EQ(scene->GetLookAtRoom(), -1);
    EXPECT_TRUE(scene->GetLayoutName().IsEmpty());
    EXPECT_EQ(CGuiScene::GetLayoutUseCount("no_such_layout"), 0);
    EXPECT_EQ(CGuiScene::GetLayoutUseCount("aui_mmhall"), 0) << "the room before was given up";
    Frames(loop, 2);

    ASSERT_EQ(scene->LoadLayout("aui_mmhall"), 1);
    EXPECT_EQ(scene->GetRoomCount(), 1) << "the room's record is used again, not doubled";
    EXPECT_EQ(scene->StartFirstLookAtCamera(), 0);
    EXPECT_EQ(CGuiScene::GetLayoutUseCount("aui_mmhall"), 1);
    Frames(loop, 2);
}

// A game saved from the pause menu's save page is listed by the load panel of the main menu, in the colour
// of a loadable slot, and loads from there. A first try whose write fails tells the player, keeps the pause
// menu open and leaves nothing behind.
TEST_F(FrontEndEndToEnd, ASaveMadeOnTheSavePageLoadsFromTheLoadPanel)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CMainLoop& loop = *m_loop;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    auto* newGame = new CAppRequestNewGame;
    newGame->m_nHealth = newGame->m_nFocus = newGame->m_nChi = 130;
    newGame->m_sName = CQorString("wren");
    g_pAppBase->SetPendingRequest(newGame);
    Frames(loop, 2);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr);

    // The pause menu opens on its save page (the eighth tab).
    GetGuiHost()->SetSavedInGameTab(7);
    g_pAppBase->m_bOpenInGameTabs = 1;
    Frames(loop, 30);
    ASSERT_NE(gui.GetPanel(kPanelInGameTabs), nullptr);
    auto* save = gui.GetPanelAs<CPanelSaveGame>(kPanelSave);
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save->m_ListboxGames.GetSelection(), 0) << "the new-save item";

    {
        // The save's first write to the disk fails.
        vesktest::ScopedWriteSeam seam;
        seam.Arm(1, PlatformWriteFault::Error);
        ClickOn(loop, *save, save->m_ButtonSave);
    }
    Frames(loop, 2);
    auto* box = gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr) << "the failed save is told";
    EXPECT_EQ(box->GetMessageStrRef(), CPanelSaveGame::kSaveFailedStrRef);
    EXPECT_EQ(box->GetSingleButton(), 1);
    EXPECT_NE(gui.GetPanel(kPanelInGameTabs), nullptr) << "the pause menu stays open";
    ASSERT_EQ(gui.GetPanel(kPanelSave), save);
    EXPECT_EQ(save->m_ListboxGames.GetItemCount(), 1) << "no slot was left behind";
    ClickOn(loop, *box, box->GetOkButton());
    Frames(loop, 2);
    ASSERT_EQ(gui.GetPanel(kPanelConfirmation), nullptr);

    ClickOn(loop, *save, save->m_ButtonSave);
    Frames(loop, 2);
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr) << "no error box";
    EXPECT_EQ(gui.GetPanel(kPanelInGameTabs), nullptr) << "a good save closes the pause menu";

    g_pAppBase->SetPendingRequest(new CAppRequestReturn);
    Frames(loop, 2);
    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(1)->GetExtent();
    Click(loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    auto* load = gui.GetPanelAs<CPanelLoadGame>(kPanelLoad);
    ASSERT_NE(load, nullptr);
    ASSERT_EQ(load->m_ListboxGames.GetItemCount(), 1);
    CGuiButton* slot = load->m_ListboxGames.GetItem(0)->AsButton();
    const std::string name = slot->GetText().GetProps().m_sText.CStr();
    EXPECT_EQ(name.rfind("Save 1 ", 0), 0u) << name;
    EXPECT_NE(slot->GetText().GetProps().m_Colour.g, 0.0f) << "not the red of a slot that cannot load";

    ClickOn(loop, *load, load->m_ButtonLoad);
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr) << "the slot is not refused";
    Frames(loop, 3);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "the slot was loaded";
    EXPECT_STREQ(g_pAppBase->m_pCampaign->GetPlayerCreature()->GetFullName().CStr(), "wren");
}

// A minigame started from the front end puts the loading screen up first; the background row and hint it
// chose travel with the kind-5 request.
TEST_F(FrontEndEndToEnd, AMinigameLaunchShowsTheLoadingScreenBeforeItsRequest)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    ASSERT_EQ(gui.GetPanel(kPanelLoadingScreen), nullptr);

    const int32_t carried[3] = {-1, -1, -1};
    GetFrontEndHost().RequestMiniGameLaunch(14, carried);
    auto* loading = gui.GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(loading, nullptr) << "the loading screen stands before the launch";
    const CAppRequest* request = g_pAppBase->m_pPendingRequest;
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_nKind, 5);
    // Chosen by number: the mission travels in the group field, marked as a relaunch.
    EXPECT_EQ(request->m_nMiniGameGroup, 14);
    EXPECT_EQ(request->m_bRelaunch, 1);
    EXPECT_EQ(request->m_nLoadScreenRow, loading->m_nBackgroundRow);
    EXPECT_EQ(request->m_nMiniGameHint, loading->m_nHint);
}

// With the first three carried slots of the options taken, Select on the minigame list asks for the specials
// first: the special-weapon select lists the collected ones, a click picks one in the list, activating it moves
// it into the first slot, and Start launches the mission with it behind the loading screen and remembers it.
TEST_F(FrontEndEndToEnd, AMinigameWithEveryCarriedSlotTakenStartsWithTheSpecialChosenByAClick)
{
    SettingsSerializer::WriteInt("Debug", "MiniGamesUnlocked", 1);
    for (int i = 0; i < 3; ++i)
        SettingsSerializer::WriteInt("Minigame", ("Unlocked" + std::to_string(i)).c_str(), 3 + i);
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(2)->GetExtent();
    Click(*m_loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    auto* games = gui.GetPanelAs<CPanelMinigame>(kPanelMiniGameList);
    ASSERT_NE(games, nullptr) << "the third entry opens the minigame list";
    ClickOn(*m_loop, *games, games->m_ButtonSelect);

    auto* select = gui.GetPanelAs<CPanelMGSpecialSelect>(kPanelMiniGameSpecialSelect);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(g_pAppBase->m_pPendingRequest, nullptr) << "nothing starts before the choice";
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{3, 4, 5}));
    CGuiControl* wasp = select->m_ListAvailable.GetItem(1);
    ASSERT_NE(wasp, nullptr);
    EXPECT_STREQ(wasp->AsButton()->GetText().GetProps().m_sText.CStr(), "Wasp Swarm") << "the sample names row 4";
    const CGuiRect available = select->m_ListAvailable.GetExtent();
    const CGuiRect item = wasp->GetExtent();
    Click(*m_loop, available.left + item.left + item.width / 2, available.top + item.top + item.height / 2);
    EXPECT_EQ(select->m_ListAvailable.GetSelection(), 1);
    // Activation through its handler (the event the activate key and a double click send).
    select->OnSelect(nullptr, 1);
    EXPECT_EQ(select->GetSlotWeapon(0), 4);
    EXPECT_STREQ(select->m_aBtnSpecial[0].GetText().GetProps().m_sText.CStr(), "Wasp Swarm");
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{3, 5}));
    // Start through its handler, so the request is read before the end of a frame carries it out.
    select->OnStart(&select->m_ButtonStart, 1);

    EXPECT_EQ(gui.GetPanel(kPanelMiniGameSpecialSelect), nullptr);
    EXPECT_NE(gui.GetPanel(kPanelLoadingScreen), nullptr);
    const CAppRequest* request = g_pAppBase->m_pPendingRequest;
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->m_nKind, 5);
    EXPECT_EQ(request->m_nCarried0, 4);
    EXPECT_EQ(request->m_nCarried1, -1);
    EXPECT_EQ(request->m_nCarried2, -1);
    EXPECT_EQ(SettingsSerializer::ReadInt("Minigame", "Special0", -2), 4) << "the choice is remembered";
    EXPECT_EQ(SettingsSerializer::ReadInt("Minigame", "Special1", -2), -1);
}

// A custom character: Technique spreads the points, the style panel pre-chooses the fixed style and takes a
// second from a click on its icon, Done's question leads to the name entry, whose symbols panel spells the
// name with clicks on its keys; the new game's player has the two styles and the name.
TEST_F(FrontEndEndToEnd, ACustomCharacterChoosesItsStyleAndSpellsItsNameOnTheSymbols)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CMainLoop& loop = *m_loop;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    CPanelCharSelect* select = OpenCharacterSelect(loop);
    ASSERT_NE(select, nullptr);

    ClickOn(loop, *select, select->m_ButtonTechnique);
    auto* stats = gui.GetPanelAs<CPanelCustomStats>(kPanelCustomStats);
    ASSERT_NE(stats, nullptr) << "Technique opens the custom stats";
    ClickOn(loop, *stats, stats->m_bBody);
    for (int i = 0; i < 4; ++i)
        ClickOn(loop, *stats, stats->m_ArrowRight);
    EXPECT_EQ(stats->GetAvailablePoints(), 0);
    auto* view = gui.GetPanelAs<CPanelModelView>(kPanelModelView);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->GetModel(), nullptr);
    float time = 0.0f, length = 0.0f;
    EXPECT_NE(view->GetModel()->FindAnimationInstance("bodyup", &time, &length), nullptr)
        << "raising the body plays its reaction";
    ClickOn(loop, *stats, stats->m_ButtonAccept);

    auto* style = gui.GetPanelAs<CPanelCustomStyle>(kPanelCustomStyle);
    ASSERT_NE(style, nullptr) << "the stats' Accept opens the style panel";
    ASSERT_EQ(style->GetEntries().size(), 4u) << "the sample table offers four styles";
    CCustomCharacter* record = select->GetCustom();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->nStyleA, 0) << "the fixed style is pre-chosen";
    EXPECT_EQ(record->nStyleB, -1);
    ClickOn(loop, *style, style->GetStyleIcon(2));
    EXPECT_EQ(record->nStyleB, 2) << "a click on the third icon chose its style";
    EXPECT_STRCASEEQ(style->GetStyleIcon(2).GetBorder().GetProps().m_Fill.CStr(), "ui_st_heronc");
    ClickOn(loop, *style, style->m_ButtonDone);
    auto* box = gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    ClickOn(loop, *box, box->GetOkButton());
    EXPECT_EQ(gui.GetPanel(kPanelCustomStyle), nullptr);

    auto* keyboard = static_cast<CPanelKeyboard*>(gui.GetHolder(CGuiPanelManager::kHolderKeyboard));
    ASSERT_NE(keyboard, nullptr) << "the name entry follows";
    // The controller's symbols button (no key of the keyboard stands for it).
    keyboard->HandleInputEvent(12, 1);
    auto* symbols = gui.GetPanelAs<CPanelSymbols>(kPanelSymbols);
    ASSERT_NE(symbols, nullptr);
    ASSERT_EQ(symbols->GetKeyCount(), 72) << "the sample symbol table";
    ClickOn(loop, *symbols, symbols->m_bClear);
    for (int32_t key : {10, 26, 34})
        ClickOn(loop, *symbols, symbols->GetKey(key));
    EXPECT_STREQ(symbols->GetText().CStr(), "Kai");
    ClickOn(loop, *symbols, symbols->m_ButtonDone);
    EXPECT_EQ(gui.GetPanel(kPanelSymbols), nullptr);
    EXPECT_EQ(gui.GetHolder(CGuiPanelManager::kHolderKeyboard), nullptr);
    auto* summary = gui.GetPanelAs<CPanelCharSummary>(kPanelCharacterSummary);
    ASSERT_NE(summary, nullptr) << "the symbols' Done accepted the name";
    EXPECT_STREQ(summary->m_LabelName.GetText().GetProps().m_sText.CStr(), "Kai");

    ClickOn(loop, *summary, summary->m_ButtonAccept);
    Frames(loop, 50);
    CPlayerCreature* player = g_pAppBase->m_pCampaign ? g_pAppBase->m_pCampaign->GetPlayerCreature() : nullptr;
    ASSERT_NE(player, nullptr);
    EXPECT_STREQ(player->GetFullName().CStr(), "Kai");
    EXPECT_EQ(player->m_aStyleMap[0], 2u) << "the chosen style first, on key 1";
    EXPECT_EQ(player->m_aStyleMap[1], 0u) << "then the fixed one, on key 2";
    EXPECT_GE(player->FindKnownStyle(2), 0) << "the character knows both styles";
    EXPECT_GE(player->FindKnownStyle(0), 0);
    EXPECT_EQ(player->m_nCurrentStyleId, 2u) << "and fights in the chosen one";
}

// A manual save's player on the master panel: the save is listed, a click previews it, and Accept with its
// question loads it as a master game, which starts in the sample area.
TEST_F(FrontEndEndToEnd, TheMasterPanelListsAManualSaveAndStartsAGameWithItsPlayer)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CMainLoop& loop = *m_loop;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    auto* newGame = new CAppRequestNewGame;
    newGame->m_nHealth = newGame->m_nFocus = newGame->m_nChi = 130;
    g_pAppBase->SetPendingRequest(newGame);
    Frames(loop, 2);
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGameToNewSlot(), 1);
    gui.DeletePanel(kPanelConfirmation);
    g_pAppBase->SetPendingRequest(new CAppRequestReturn);
    Frames(loop, 2);
    CPanelMenu::ResetOpenedOnce();
    auto* menu = gui.GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    const CGuiRect list = menu->m_ListBoxButtons.GetExtent();
    const CGuiRect entry = menu->m_ListBoxButtons.GetItem(0)->GetExtent();
    Click(loop, list.left + entry.left + entry.width / 2, list.top + entry.top + entry.height / 2);
    Frames(loop, 60);
    auto* select = gui.GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect);
    ASSERT_NE(select, nullptr);

    ClickOn(loop, *select, select->m_ButtonMaster);
    auto* master = gui.GetPanelAs<CPanelMaster>(kPanelMaster);
    ASSERT_NE(master, nullptr) << "a manual save exists, so Master opens the master panel";
    ASSERT_EQ(master->m_lbGames.GetItemCount(), 1);
    const CGuiRect games = master->m_lbGames.GetExtent();
    const CGuiRect item = master->m_lbGames.GetItem(0)->GetExtent();
    Click(loop, master->GetExtent().left + games.left + item.left + item.width / 2,
          master->GetExtent().top + games.top + item.top + item.height / 2);
    EXPECT_EQ(gui.GetPanel(kPanelConfirmation), nullptr) << "the save could be read";
    EXPECT_STREQ(master->m_lAlignment.GetText().GetProps().m_sText.CStr(), "Balanced");
    EXPECT_STREQ(master->m_lHealthStat.GetText().GetProps().m_sText.CStr(), "130") << "the save's own health base";
    EXPECT_STREQ(master->m_lChiStat.GetText().GetProps().m_sText.CStr(), "130");
    EXPECT_STRNE(master->m_lBodyStat.GetText().GetProps().m_sText.CStr(), "0") << "every player has a body";
    ClickOn(loop, *master, master->m_bAccept);
    auto* box = gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelMaster::kConfirmStrRef);
    ClickOn(loop, *box, box->GetOkButton());
    Frames(loop, 3);
    ASSERT_NE(g_pAppBase->m_pCampaign->GetActiveArea(), nullptr) << "the master game started";
    EXPECT_STREQ(g_pAppBase->m_pCampaign->GetActiveArea()->GetTag().CStr(), "duskmarsh");
    EXPECT_EQ(gui.GetPanel(kPanelMaster), nullptr);
}

// In a running game the in-game tabs open on the character record: it shows the player beside the model
// view, which stands in the room of the player's alignment band with the player's model at its hook; Back
// closes the tabs, the record and the view.
TEST_F(FrontEndEndToEnd, TheCharacterRecordShowsThePlayerInTheRoomOfItsAlignment)
{
    ASSERT_NO_FATAL_FAILURE(StartProgram(true));
    CMainLoop& loop = *m_loop;
    CGuiPanelManager& gui = *g_pAppBase->m_pGuiManager;
    auto* newGame = new CAppRequestNewGame;
    newGame->m_nHealth = newGame->m_nFocus = newGame->m_nChi = 130;
    newGame->m_sName = CQorString("wren");
    g_pAppBase->SetPendingRequest(newGame);
    Frames(loop, 2);
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    player->m_nAlignment = 40;
    player->SetMoney(75, 0);

    // The GUI host remembers the last tab for the whole run (another test may have left the save page).
    GetGuiHost()->SetSavedInGameTab(0);
    g_pAppBase->m_bOpenInGameTabs = 1;
    Frames(loop, 30);
    ASSERT_NE(gui.GetPanel(kPanelInGameTabs), nullptr);
    auto* record = gui.GetPanelAs<CPanelCharRecord>(kPanelCharRecord);
    ASSERT_NE(record, nullptr) << "the first tab is the character record";
    EXPECT_STREQ(record->m_LabelName.GetText().GetProps().m_sText.CStr(), "wren");
    EXPECT_STREQ(record->m_LabelHealthDisplay.GetText().GetProps().m_sText.CStr(), "130/130");
    EXPECT_STREQ(record->m_LabelCashDisplay.GetText().GetProps().m_sText.CStr(), "75");
    EXPECT_TRUE(record->m_ButtonBack.IsVisible());

    auto* view = gui.GetPanelAs<CPanelModelView>(kPanelModelView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_bInGame, 1);
    EXPECT_EQ(view->GetTopClient(), record);
    EXPECT_STREQ(view->GetRoomName().CStr(), "AEE0") << "alignment 40 lies in the evil band";
    ASSERT_NE(view->GetModel(), nullptr) << "the player's model stands in the room";
    Vector hook;
    ASSERT_TRUE(view->GetScene()->GetPlayerHookPosition(hook));
    EXPECT_FLOAT_EQ(view->GetModel()->GetPosition().z, hook.z);
    EXPECT_TRUE(view->m_slAlignment.IsVisible());
    EXPECT_EQ(view->m_slAlignment.GetValue(), 230 - 40);

    // A click on Back reaches the record through the tabs, whose hit test hands the point to their page.
    ClickOn(loop, *record, record->m_ButtonBack);
    Frames(loop, 30);
    EXPECT_EQ(gui.GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_EQ(gui.GetPanel(kPanelCharRecord), nullptr);
    EXPECT_EQ(gui.GetPanel(kPanelModelView), nullptr);

    // Escape reaches both the tabs and the record's cancel handler, which closes the tabs too: once.
    g_pAppBase->m_bOpenInGameTabs = 1;
    Frames(loop, 30);
    ASSERT_NE(gui.GetPanel(kPanelCharRecord), nullptr);
    PushKey(SDL_SCANCODE_ESCAPE, true);
    Frames(loop, 1);
    PushKey(SDL_SCANCODE_ESCAPE, false);
    Frames(loop, 30);
    EXPECT_EQ(gui.GetPanel(kPanelInGameTabs), nullptr);
    EXPECT_EQ(gui.GetPanel(kPanelCharRecord), nullptr);
    EXPECT_EQ(gui.GetPanel(kPanelModelView), nullptr);
}

} // namespace

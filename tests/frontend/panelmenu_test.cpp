// The main menu and the start-up legal screen: the start room, the entries and their actions, the quit
// question, the new-game step, and the legal screen's steps.
#include "frontend/panellegal.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "gui/guiscene.h"
#include "scene/camera.h"
#include "scene/scene.h"

#include "frontendtest_fixture.h"

namespace
{
using namespace frontendtest;

// Runs the main menu and the legal screen on the scripted host, with a table of two start rooms.
// Entries are activated through the menu's own handler or by input events, and the outcome is read
// from the panels that are open and from the host's requests and music. The first menu opened in a
// run may put the legal screen up, so tests that need the menu alone delete that screen before
// going on.
class MainMenuTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Whether the menu has been opened is remembered outside any one panel. Without the reset,
        // the outcome of a test would depend on the tests run before it.
        CPanelMenu::ResetOpenedOnce();
        vesktest::TwoDATable rooms;
        rooms.columns = {"Label", "Room", "ListBackground"};
        rooms.Row({"Chapter1", "mm_room1", "1"}).Row({"Chapter2", "mm_room2", "0"});
        PutTable("startrooms", rooms);
    }

    CPanelMenu* OpenMenu(int32_t flag = 0) { return Gui().NewPanelAs<CPanelMenu>(kPanelMainMenu, flag); }
    CGuiButton* Entry(CPanelMenu* menu, int index)
    {
        // Gives null for a row that does not exist.
        CGuiControl* item = menu->m_ListBoxButtons.GetItem(index);
        return item ? item->AsButton() : nullptr;
    }
};

TEST_F(MainMenuTest, TheStartRoomFollowsTheShellChapterAndStopsAtTheLastRow)
{
    struct Case
    {
        const char* ini;
        const char* room;
    };
    // The chapter counts from 1: 2 is the second row, 9 stops at the last one, and 0 gives the
    // first, as does an ini without the key.
    const Case cases[] = {
        {"[Render]\nNoLogos=1\n", "mm_room1"},
        {"[Render]\nNoLogos=1\n[Game]\nShellChapter=2\n", "mm_room2"},
        {"[Render]\nNoLogos=1\n[Game]\nShellChapter=9\n", "mm_room2"},
        {"[Render]\nNoLogos=1\n[Game]\nShellChapter=0\n", "mm_room1"},
    };
    for (const Case& c : cases)
    {
        // Written before the menu is made, since the room is checked right after opening.
        PutIni(c.ini);
        CPanelMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_STREQ(menu->GetStartRoom().CStr(), c.room) << c.ini;
        Gui().DeletePanel(kPanelMainMenu);
        Gui().Draw(0.0f);
    }
}

// A start room whose layout loads but whose room shows no "lookat" node (here its model is missing) puts
// the camera at the fallback place, looking at the fallback point, and tells the scene where it stands.
TEST_F(MainMenuTest, WithoutARoomCameraTheFallbackPlaceIsGivenToTheScene)
{
    PutIni("[Render]\nNoLogos=1\n");
    // The layout names one room at the origin, and no model is written for it. The room still
    // counts, so the scene is not empty, yet no camera node can be found in it.
    vesktest::WriteFile(m_dir.Join("override/mm_room1.lyt"),
                        std::string("beginlayout\nroomcount 1\nmm_nohall 0 0 0\ntrackcount 0\nobstaclecount 0\n"
                                    "artplaceablecount 0\ndonelayout\n"));
    // The directory is taken out and added again so that the resource manager takes up the layout
    // just written into it.
    m_pResMan->RemoveDirectory("OVERRIDE:");
    m_pResMan->AddDirectory("OVERRIDE:");
    CPanelMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    CGuiScene* scene = menu->m_LabelScene.GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->IsEmpty());
    EXPECT_EQ(scene->GetRoomCount(), 1);
    // -1 stands for no room with a camera node, the condition for the fallback.
    EXPECT_EQ(scene->GetLookAtRoom(), -1);
    const Vector at = scene->GetCamera()->GetPosition();
    EXPECT_NEAR(at.x, -28.169f, 1e-4f);
    EXPECT_NEAR(at.y, -29.261f, 1e-4f);
    EXPECT_NEAR(at.z, -15.276f, 1e-4f);
    const Vector focus = scene->GetScene()->GetFocusPosition();
    // Despite its name, the focus position is where the camera stands, not the point it looks at.
    // It is compared exactly, while the coordinates above allow for rounding.
    EXPECT_EQ(focus, at) << "the scene's reference position is the camera's";
}

TEST_F(MainMenuTest, TheEntriesStandInOrderAndTheLastActivatedOneIsSelectedAgain)
{
    m_host.m_nLastMenuSelection = 3;
    CPanelMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    // The order matters to the tests below, which reach entries by index: 0 starts a new game, 3
    // opens the options and 5 asks to quit.
    const int32_t labels[] = {111, 112, 114, 116, 15709, 112745};
    ASSERT_EQ(menu->m_ListBoxButtons.GetItemCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Entry(menu, i)->GetText().GetProps().m_nStrRef, labels[i]);
    EXPECT_EQ(menu->m_ListBoxButtons.GetSelection(), 3);
    EXPECT_EQ(menu->m_LabelHelp.GetText().GetProps().m_nStrRef, 2102);
    EXPECT_EQ(menu->m_ListBoxButtons.GetExtent().height, 150);
    EXPECT_EQ(menu->GetListMode(), 1);

    // Event 29 on an entry that is not selected changes the help line without activating anything.
    Entry(menu, 1)->HandleInputEvent(29, 1);
    EXPECT_EQ(menu->m_LabelHelp.GetText().GetProps().m_nStrRef, 1567);

    // Options: the menu steps back and stays open.
    menu->OnEntryActivated(Entry(menu, 3), 1);
    EXPECT_FALSE(menu->IsActive());
    EXPECT_EQ(Gui().GetPanel(kPanelMainMenu), menu);
    EXPECT_NE(Gui().GetPanel(kPanelOptions), nullptr);
    EXPECT_EQ(m_host.m_nLastMenuSelection, 3);

    // An entry given the corner map's text opens that map.
    menu->SetActive(true);
    // The action is chosen by the entry's text and not by its place: row 0, otherwise the new
    // game, now opens the map.
    Entry(menu, 0)->GetText().SetStrRef(CPanelMenu::kCornerMapStrRef);
    menu->OnEntryActivated(Entry(menu, 0), 1);
    EXPECT_NE(Gui().GetPanel(kPanelAreaMap), nullptr);
}

TEST_F(MainMenuTest, CancelOnAnEntryAsksToQuitAndOnlyYesPostsTheQuit)
{
    CPanelMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Gui().DeletePanel(kPanelLegal);
    // The cancel event goes to an entry in the middle of the list, so the question does not depend
    // on the quit entry.
    Entry(menu, 2)->HandleInputEvent(6, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelMenu::kQuitQuestionStrRef);
    EXPECT_EQ(box->GetSingleButton(), 0);

    box->GetCancelButton().HandleInputEvent(6, 1);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    EXPECT_TRUE(m_host.m_requests.empty());
    // Refusing the question has to leave the menu active, or no entry could be used afterwards.
    EXPECT_TRUE(menu->IsActive());

    menu->OnEntryActivated(Entry(menu, 5), 1);
    // Looked up again, since the first box was closed and its pointer is stale.
    box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    box->GetOkButton().HandleInputEvent(5, 1);
    EXPECT_EQ(m_host.m_requests, std::vector<int32_t>{7});
}

TEST_F(MainMenuTest, NewGameWaitsForTheLoadingBarThenOpensCharacterSelection)
{
    CPanelMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    Gui().DeletePanel(kPanelLegal);
    menu->OnEntryActivated(Entry(menu, 0), 1);
    EXPECT_NE(Gui().GetPanel(kPanelHideLoad), nullptr);
    // The new game is only noted here. The menu opens character selection once the small bar has
    // closed.
    EXPECT_EQ(menu->m_bNewGamePending, 1);
    RunFrames(2.4f);
    EXPECT_EQ(Gui().GetPanel(kPanelCharacterSelect), nullptr) << "the bar fills for 1.5 s and stays 1 s more";
    // 2.4 + 0.3 = 2.7 s, past the 2.5 s at which the bar closes.
    RunFrames(0.3f);
    EXPECT_NE(Gui().GetPanel(kPanelCharacterSelect), nullptr);
    EXPECT_FALSE(menu->IsActive());
    EXPECT_EQ(menu->m_bNewGamePending, 0);
}

TEST_F(MainMenuTest, OnlyTheFirstOpeningOfARunOpensTheLegalScreen)
{
    OpenMenu();
    auto* legal = Gui().GetPanelAs<CPanelLegal>(kPanelLegal);
    ASSERT_NE(legal, nullptr);
    // Both panels are removed and a frame is run, so the second opening starts clean and differs
    // from the first in just what the run remembers and the flag.
    Gui().DeletePanel(kPanelLegal);
    Gui().DeletePanel(kPanelMainMenu);
    Gui().Draw(0.0f);
    m_host.m_music.clear();

    // Back from the minigame list: the run has seen the menu, so no music request either.
    OpenMenu(1);
    EXPECT_EQ(Gui().GetPanel(kPanelLegal), nullptr);
    EXPECT_TRUE(m_host.m_music.empty());
}

TEST_F(MainMenuTest, TheFirstOpeningWithMusicAskedForRequestsTheMenuTrack)
{
    // With flag 1 even the first opening skips the legal screen, and the menu asks for its track
    // itself.
    OpenMenu(1);
    EXPECT_EQ(Gui().GetPanel(kPanelLegal), nullptr);
    EXPECT_EQ(m_host.m_music, std::vector<std::string>{"request 9400"});
}

using LegalScreenTest = MainMenuTest;

TEST_F(LegalScreenTest, WithNoLogosTheLegalTextShowsAtOnceAndAcceptEndsIt)
{
    auto* legal = Gui().NewPanelAs<CPanelLegal>(kPanelLegal);
    ASSERT_NE(legal, nullptr);
    // The panel stands at the text step as soon as it is made; no frame is run before this check.
    EXPECT_EQ(legal->GetStep(), 9);
    EXPECT_TRUE(legal->IsSkippable());
    EXPECT_TRUE(legal->m_lLegal.IsVisible());
    EXPECT_EQ(legal->m_lLegal.GetText().GetProps().m_nStrRef, CPanelLegal::kLegalStrRef);
    EXPECT_EQ(m_host.m_music, std::vector<std::string>{"start"});
    EXPECT_TRUE(legal->GetPlayedMovies().empty());
    EXPECT_EQ(m_host.m_bFrontEndIdle, 0);

    legal->HandleInputEvent(5, 1);
    // The step is read after the screen has ended itself, so the object must outlive the input
    // event, although the GUI no longer finds the panel by its id on the next line.
    EXPECT_EQ(legal->GetStep(), CPanelLegal::kEndStep);
    EXPECT_EQ(Gui().GetPanel(kPanelLegal), nullptr);
    EXPECT_EQ(m_host.m_bFrontEndIdle, 1);
}

TEST_F(LegalScreenTest, TheLogosPlayInTurnUnskippableAndTheTextStaysFiveSeconds)
{
    PutIni("[Render]\nNoLogos=0\n");
    // Set before the panel is made; with this kind pending the music starts as "start minigame"
    // and not as the plain "start".
    m_host.m_nPendingKind = 5;
    auto* legal = Gui().NewPanelAs<CPanelLegal>(kPanelLegal);
    ASSERT_NE(legal, nullptr);
    // The two empty steps pass at once: the first movie played while the panel was made.
    EXPECT_EQ(legal->GetStep(), 3);
    ASSERT_EQ(legal->GetPlayedMovies().size(), 1u);
    EXPECT_STREQ(legal->GetPlayedMovies()[0].CStr(), "black");
    legal->HandleInputEvent(5, 1);
    EXPECT_EQ(legal->GetStep(), 3) << "the steps before the text cannot be skipped";
    // One second is enough here for the remaining logos, since the test plays no real footage, and
    // it brings the screen to the text step.
    RunFrames(1.0f);
    const std::vector<CQorString> movies = {"black", "publisher", "Tnlogo", "black", "Kyvmovie"};
    // The count is asserted before the loop indexes the list. "black" is expected twice, so the
    // order and the repeats both count.
    ASSERT_EQ(legal->GetPlayedMovies().size(), movies.size());
    for (size_t i = 0; i < movies.size(); ++i)
        EXPECT_STREQ(legal->GetPlayedMovies()[i].CStr(), movies[i].CStr());
    EXPECT_EQ(legal->GetStep(), 9);
    EXPECT_EQ(m_host.m_music, std::vector<std::string>{"start minigame"});
    EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);

    // The text step began somewhere within the second just run, so part of its five seconds may be
    // used up. The wait below is worked out from the time left and not from a fixed figure.
    const float left = legal->GetStepTimer();
    EXPECT_GT(left, 4.0f);
    EXPECT_LE(left, 5.0f);
    RunFrames(left - 0.1f);
    EXPECT_EQ(Gui().GetPanel(kPanelLegal), legal);
    // Goes 0.2 s past the end of the timer: 0.1 s was still left, and 0.3 s are run.
    RunFrames(0.3f);
    EXPECT_EQ(Gui().GetPanel(kPanelLegal), nullptr);
    EXPECT_EQ(m_host.m_bFrontEndIdle, 1);
}

} // namespace

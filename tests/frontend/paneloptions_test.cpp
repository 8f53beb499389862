// The options panel: its rows in the front end and in a game, the wrap-around between the rows and the
// back button, the rows' actions (pages, credits, quit) and what closing it does.
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "frontend/paneloptaudio.h"
#include "frontend/paneloptions.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "optiontest_fixture.h"

namespace
{
using namespace optiontest;

// Checks the options panel as the hub between the menus, the option pages and the way out of a
// game. Open fixes whether the panel belongs to the front end or to a running game, and that
// choice decides the sixth row, the back button's text and whether a page replaces the panel or
// opens above it. Rows are driven by list selection for descriptions and focus, and through
// OnRowActivate for their actions. Outcomes are read from the panels that exist afterwards and
// from what m_options recorded, such as requests and option saves.
class OptionsTest : public OptionPageTest
{
protected:
    CPanelOptions* Open(bool inGame)
    {
        // Set before the panel is created, because the rows and the back button's text depend on
        // it.
        Gui().m_bInGame = inGame ? 1 : 0;
        return Gui().NewPanelAs<CPanelOptions>(kPanelOptions);
    }
    static CGuiButton* Row(CPanelOptions* panel, int index)
    {
        // An index without an item gives null here, and so does an item that is not a button.
        CGuiControl* item = panel->m_OptionsListBox.GetItem(index);
        return item ? item->AsButton() : nullptr;
    }
    static int32_t RowStrRef(CPanelOptions* panel, int index)
    {
        // Uses Row's result unchecked, so the index must name an existing row. The row test
        // asserts the item count before it calls this.
        return Row(panel, index)->GetText().GetProps().m_nStrRef;
    }
    static int32_t DescStrRef(CPanelOptions* panel)
    {
        return panel->m_OptionsDescLabel.GetText().GetProps().m_nStrRef;
    }
};

TEST_F(OptionsTest, TheSixthRowIsCreditsOnlyInTheFrontEndWithoutAMinigameMission)
{
    struct Case
    {
        bool inGame;
        bool mission;
        int32_t row;
        int32_t desc;
    };
    // Credits (15709) needs both flags to be false; the other combinations give 26580. The mission
    // changes the description only in the front end, where it is 111171, while in a game 26593 is
    // shown with or without a mission.
    const Case cases[] = {
        {false, false, 15709, 33212},
        {true, false, 26580, 26593},
        {false, true, 26580, 111171},
        {true, true, 26580, 26593},
    };
    for (const Case& c : cases)
    {
        m_options.m_bMission = c.mission;
        CPanelOptions* panel = Open(c.inGame);
        ASSERT_NE(panel, nullptr);
        ASSERT_EQ(panel->m_OptionsListBox.GetItemCount(), 6);
        const int32_t first[] = {132, 133, 149, 150, 151};
        // The first five rows are the same in all four cases, so they are compared with one fixed
        // list.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(RowStrRef(panel, i), first[i]);
        EXPECT_EQ(RowStrRef(panel, 5), c.row) << c.inGame << c.mission;
        // Selecting a row is enough to change the description; it need not be activated.
        panel->m_OptionsListBox.SelectItem(5, false);
        EXPECT_EQ(DescStrRef(panel), c.desc) << c.inGame << c.mission;
        // In the front end the back button's text carries no string reference, which reads as -1.
        EXPECT_EQ(panel->m_ButtonBack.GetText().GetProps().m_nStrRef, c.inGame ? 115254 : -1);
        Gui().DeletePanel(kPanelOptions);
        Gui().Draw(0.0f);
    }
}

TEST_F(OptionsTest, UpAndDownWrapThroughTheBackButtonOnPressesOnly)
{
    CPanelOptions* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    CGuiListBox& list = panel->m_OptionsListBox;
    ASSERT_EQ(list.GetSelection(), 0);
    ASSERT_EQ(panel->GetFocusControl(), &list);

    // Held on the first row: the focus stays in the list.
    panel->HandleInputEvent(25, 3);
    EXPECT_EQ(panel->GetFocusControl(), &list);
    // Event 25 moves up and 13 moves down. A value of 1 or -1 is a fresh press, 3 or -3 a held
    // key, and only a fresh press may cross between the list and the back button.
    panel->HandleInputEvent(25, 1);
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonBack);
    EXPECT_EQ(DescStrRef(panel), 130088);
    // Held on the back button: nothing moves.
    panel->HandleInputEvent(25, 3);
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonBack);
    // Going up completes the circle: row 0, back button, row 5.
    panel->HandleInputEvent(25, 1);
    EXPECT_EQ(panel->GetFocusControl(), &list);
    EXPECT_EQ(list.GetSelection(), 5);
    EXPECT_EQ(DescStrRef(panel), 33212);

    // On another row the list moves itself.
    list.SelectItem(2, false);
    // Between the ends the panel does not step in, so the selection goes from 2 to 3 and the focus
    // stays in the list.
    panel->HandleInputEvent(13, -1);
    EXPECT_EQ(list.GetSelection(), 3);
    EXPECT_EQ(panel->GetFocusControl(), &list);

    list.SelectItem(5, false);
    panel->HandleInputEvent(13, -3);
    EXPECT_EQ(panel->GetFocusControl(), &list);
    panel->HandleInputEvent(13, -1);
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonBack);
    // The same circle downwards: row 5, back button, row 0.
    panel->HandleInputEvent(13, -1);
    EXPECT_EQ(panel->GetFocusControl(), &list);
    EXPECT_EQ(list.GetSelection(), 0);
}

TEST_F(OptionsTest, TheLastFocusedRowIsSelectedByTheNextOptionsPanel)
{
    CPanelOptions* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // Focusing row 3 is what gets remembered. The row has to outlive this panel, since the next
    // one is created anew and must still start on it.
    panel->m_OptionsListBox.SelectItem(3, false);
    EXPECT_EQ(DescStrRef(panel), 153);
    Gui().DeletePanel(kPanelOptions);
    Gui().Draw(0.0f);
    EXPECT_EQ(m_options.m_nOptionSaves, 1) << "closing the options saves them";

    panel = Open(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_OptionsListBox.GetSelection(), 3);
}

TEST_F(OptionsTest, APageTakesTheOptionsPlaceInTheFrontEndAndOpensAboveThemInAGame)
{
    CPanelOptions* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    // The second argument is the input value: 2 does nothing, and 1 opens the page.
    panel->OnRowActivate(Row(panel, 0), 2);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelAudio), nullptr) << "a release is not a press";
    panel->OnRowActivate(Row(panel, 0), 1);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), nullptr);
    EXPECT_NE(Gui().GetPanelAs<CPanelOptAudio>(CPanelOptions::kPanelAudio), nullptr);
    // The audio page is removed so that the second half can find only a page that it opened
    // itself.
    Gui().DeletePanel(CPanelOptions::kPanelAudio);
    Gui().Draw(0.0f);

    panel = Open(true);
    ASSERT_NE(panel, nullptr);
    panel->OnRowActivate(Row(panel, 0), 1);
    // In a game the same panel object must survive, because the page lies above it.
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), panel);
    EXPECT_NE(Gui().GetPanel(CPanelOptions::kPanelAudio), nullptr);
}

TEST_F(OptionsTest, WithNoMoviesTheCreditsRowOnlyShowsItsMessage)
{
    // The settings are in place before the panel opens and the row is activated.
    PutIni("[Render]\nNoLogos=1\nNoMovies=1\n");
    CPanelOptions* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    panel->OnRowActivate(Row(panel, 5), 1);
    CPanelConfirmation* box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), 130644);
    EXPECT_EQ(box->GetSingleButton(), 1);
    EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);
    // No loading frames and no loading screen: the row stops at its message before any of the work
    // of leaving the panel begins.
    EXPECT_EQ(m_options.m_nLoadingFrames, 0);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), panel);
    EXPECT_EQ(m_options.m_nEffectPauses, 1);
}

TEST_F(OptionsTest, QuittingAsksFirstAndReturnsToTheMenusOrQuitsWithAutoLoad)
{
    struct Case
    {
        const char* ini;
        bool mission;
        bool missionEnd;
        int32_t question;
        int32_t request;
        bool toList;
    };
    // Only the mission's end changes the question to 16493 and leads back to the list. AutoLoad
    // leaves the question alone but turns request 1 into 7.
    const Case cases[] = {
        {"[Render]\nNoLogos=1\n", false, false, 42620, 1, false},
        {"[Render]\nNoLogos=1\n", true, false, 42620, 1, false},
        {"[Render]\nNoLogos=1\n", true, true, 16493, 1, true},
        {"[Render]\nNoLogos=1\n[Debug]\nAutoLoad=1\n", false, false, 42620, 7, false},
    };
    for (const Case& c : cases)
    {
        PutIni(c.ini);
        // m_options outlives the loop, so what one case recorded is cleared before the next can be
        // judged by it.
        m_options.m_requests.clear();
        m_options.m_bMission = c.mission;
        m_options.m_bMissionEnd = c.missionEnd;
        m_options.m_bQuitMarked = false;
        m_options.m_bReturnToList = false;
        CPanelOptions* panel = Open(true);
        ASSERT_NE(panel, nullptr);
        panel->OnRowActivate(Row(panel, 5), 1);
        CPanelConfirmation* box = Box();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetMessageStrRef(), c.question) << c.ini << c.mission << c.missionEnd;
        // The question alone must post nothing; the request comes only from OK.
        EXPECT_TRUE(m_options.m_requests.empty());
        box->GetOkButton().HandleInputEvent(5, 1);
        EXPECT_EQ(m_options.m_requests, std::vector<int32_t>{c.request}) << c.ini;
        EXPECT_EQ(m_options.m_bReturnToList, c.toList);
        // The mark needs both a mission and the return request, so it is expected in the second
        // and third cases only.
        EXPECT_EQ(m_options.m_bQuitMarked, c.request == 1 && c.mission);
        Gui().DeletePanel(kPanelOptions);
        // The panels that an answer may leave behind are removed too, so the next Box() cannot
        // find an old question.
        Gui().DeletePanel(kPanelConfirmation);
        Gui().DeletePanel(kPanelLoadingScreen);
        Gui().Draw(0.0f);
    }
}

TEST_F(OptionsTest, BackInTheFrontEndReturnsToTheMainMenu)
{
    CPanelMenu::ResetOpenedOnce();
    auto* menu = Gui().NewPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    Gui().DeletePanel(kPanelLegal);
    // The menu is made inactive by hand, so the check at the end passes only if closing the
    // options activates it again.
    menu->SetActive(false);
    CPanelOptions* panel = Open(false);
    ASSERT_NE(panel, nullptr);
    panel->HandleInputEvent(6, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelOptions), nullptr);
    EXPECT_TRUE(menu->IsActive());
    EXPECT_EQ(m_options.m_nOptionSaves, 1);
}

} // namespace

// The load-game panel: the slot list and its order, the empty list, loading (and the slots it refuses or
// cannot read), deleting with the selection that follows, and the packed creation time the lists sort by.
#include "frontend/panelloadgame.h"
#include "frontend/savelist.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <cstdlib>
#include <ctime>

namespace
{
using namespace frontendtest;

// Drives the load-game panel against a scripted host. AddSlot puts save folders into m_host, Open
// makes the panel through the GUI manager, and the tests call the panel's handlers directly, then
// read what came of it from the host's request and music records. Slots are added before Open,
// because the tests read the list as it stands on opening. Box looks the confirmation panel up
// afresh at each call and gives null while no question or message is up.
class LoadGameTest : public FrontEndTest
{
protected:
    void AddSlot(const char* name, int64_t unixSeconds)
    {
        // Tests give plain Unix seconds; FileTime turns them into the unit the save folders carry,
        // so a larger number here is a newer slot.
        m_host.m_folders.push_back(CSaveFolder{CQorString(name), FileTime(unixSeconds)});
    }
    CPanelLoadGame* Open() { return Gui().NewPanelAs<CPanelLoadGame>(kPanelLoad); }
    CPanelConfirmation* Box() { return Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation); }
    static const char* ItemText(CPanelLoadGame* panel, int index)
    {
        // A row that does not exist gives "", so a wrong item count shows as a failed comparison
        // and not as a crash.
        CGuiControl* item = panel->m_ListboxGames.GetItem(index);
        return item ? item->AsButton()->GetText().GetProps().m_sText.CStr() : "";
    }
};

TEST_F(LoadGameTest, WithNoSavesOnlyBackCanBeChosen)
{
    CPanelLoadGame* panel = Open();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_ListboxGames.GetItemCount(), 0);
    EXPECT_TRUE(panel->m_LabelNoGames.IsVisible());
    EXPECT_FLOAT_EQ(panel->m_ButtonDelete.GetText().GetAlpha(), 0.3f);
    // The three flags are checked one by one because each closes a different way in: the click,
    // the focus taken on hover, and the pointer hit itself.
    for (CGuiButton* button : {&panel->m_ButtonLoad, &panel->m_ButtonDelete})
    {
        EXPECT_FALSE(button->GetFlags() & CGuiControl::kClickable);
        EXPECT_FALSE(button->GetFlags() & CGuiControl::kFocusOnHover);
        EXPECT_TRUE(button->GetFlags() & CGuiControl::kPointerTransparent);
    }
    // With Load and Delete switched off, Back is the one of these three that can still be
    // activated, so the focus has to start there.
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonBack);
    EXPECT_FALSE(panel->m_ButtonMaster.IsVisible());

    // A load with nothing listed does nothing.
    panel->OnLoad(&panel->m_ButtonLoad, 1);
    // The handler was called directly, past the cleared click flag, so OnLoad itself has to cope
    // with an empty list.
    EXPECT_TRUE(m_host.m_requests.empty());
}

TEST_F(LoadGameTest, SlotsAreListedNewestFirstAndReversedOnRequest)
{
    // The slots go in as 2, 3, 1, which is neither of the two orders checked below, so insertion
    // order cannot pass for a sort. The hidden folder has the newest time and would stand at row 0
    // if it were let in.
    AddSlot("Save 2", 2000);
    AddSlot("Save 3", 3000);
    AddSlot("msav 1", 1000);
    AddSlot(".hidden", 4000);
    CPanelLoadGame* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_ListboxGames.GetItemCount(), 3) << "hidden folders are not slots";
    EXPECT_STREQ(ItemText(panel, 0), "Save 3");
    EXPECT_STREQ(ItemText(panel, 2), "msav 1");
    EXPECT_FALSE(panel->m_LabelNoGames.IsVisible());
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonLoad);
    // Folds the three channels into one number: pure red (1, 0, 0) gives 100, while white would
    // give 111. The slot is spelled in lower case, so the Msav prefix has to match whatever its
    // case.
    const CGuiColour red = panel->m_ListboxGames.GetItem(2)->AsButton()->GetText().GetProps().m_Colour;
    EXPECT_EQ(red.r * 100 + red.g * 10 + red.b, 100.0f) << "an Msav slot shows in red";

    panel->ToggleSortOrder(&panel->m_RevButton, 1);
    EXPECT_STREQ(ItemText(panel, 0), "msav 1");
    EXPECT_STREQ(ItemText(panel, 2), "Save 3");
    // Row 0 is the selected one after the reversal, and it now holds the oldest slot.
    EXPECT_EQ(panel->m_ListboxGames.GetSelection(), 0);
}

TEST_F(LoadGameTest, LoadingPostsTheRequestOnlyForASlotThatCanBeRead)
{
    struct Case
    {
        const char* what;
        const char* slot;
        int32_t check;   // what the slot check answers
        int32_t message; // the box shown; 0 none
    };
    // The Msav row has a slot check of 0, so its refusal can come from the name alone. Checks 1
    // and 3 differ but must lead to the same message.
    const Case cases[] = {
        {"a readable slot", "Save 1", 0, 0},
        {"an Msav slot", "MSAV 4", 0, CPanelLoadGame::kMsavRefusedStrRef},
        {"a slot whose archive is damaged", "Save 1", 3, CPanelLoadGame::kLoadErrorStrRef},
        {"a slot without a thumbnail", "Save 1", 1, CPanelLoadGame::kLoadErrorStrRef},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The host lives through all the rounds, so the folders and requests of the round before
        // are cleared first.
        m_host.m_folders.clear();
        m_host.m_requests.clear();
        AddSlot(c.slot, 1000);
        m_host.m_nSlotCheck = c.check;
        CPanelLoadGame* panel = Open();
        ASSERT_NE(panel, nullptr);
        // Cleared after the panel is open, so that music asked for by the opening is not counted
        // as the load's.
        m_host.m_music.clear();
        panel->OnLoad(&panel->m_ButtonLoad, 1);
        // A load asks for silence (track 0, unlocked) before the loading screen; a slot that reaches the
        // check has the music brought up to date whatever the check says.
        std::vector<std::string> music;
        // The Msav case matches neither branch and keeps the list empty: it is refused before the
        // slot check, so the music is not touched.
        if (c.message == 0)
            music = {"request 0 mode 1 unlocked", "update"};
        else if (c.message == CPanelLoadGame::kLoadErrorStrRef)
            music = {"update"};
        EXPECT_EQ(m_host.m_music, music);
        if (c.message == 0)
        {
            // The size is asserted first, because the next line indexes the list.
            ASSERT_EQ(m_host.m_requests.size(), 1u);
            EXPECT_EQ(m_host.m_requests[0], 4);
            EXPECT_STREQ(m_host.m_load.m_sSlot.CStr(), c.slot);
            EXPECT_EQ(Box(), nullptr);
            EXPECT_NE(Gui().GetPanel(kPanelLoadingScreen), nullptr) << "the load runs behind the loading screen";
        }
        else
        {
            EXPECT_TRUE(m_host.m_requests.empty()) << "nothing is loaded";
            ASSERT_NE(Box(), nullptr);
            EXPECT_EQ(Box()->GetMessageStrRef(), c.message);
            EXPECT_EQ(Box()->GetSingleButton(), 1);
            EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);
            EXPECT_EQ(m_host.m_folders.size(), 1u) << "the slot stays";
        }
        // Box and loading screen are removed as well as the panel, or the next round's checks for
        // their absence would find the old ones. The frame drawn with no time passing lets the GUI
        // run once without them.
        Gui().DeletePanel(kPanelConfirmation);
        Gui().DeletePanel(kPanelLoadingScreen);
        Gui().DeletePanel(kPanelLoad);
        Gui().Draw(0.0f);
    }
}

TEST_F(LoadGameTest, InARunningGameTheLoadIsAskedFirst)
{
    AddSlot("Save 1", 1000);
    // The in-game flag and a living player are set before the panel opens. The rounds of the
    // previous test set neither, and there the load goes through without a question.
    Gui().m_bInGame = 1;
    m_host.m_bPlayerAlive = true;
    CPanelLoadGame* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->OnLoad(&panel->m_ButtonLoad, 1);
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->GetMessageStrRef(), CPanelLoadGame::kLoadQuestionStrRef);
    EXPECT_TRUE(m_host.m_requests.empty());
    // Pressing OK carries the load on within the same call: the request is expected with no frame
    // drawn in between.
    Box()->GetOkButton().HandleInputEvent(5, 1);
    ASSERT_EQ(m_host.m_requests.size(), 1u);
    EXPECT_STREQ(m_host.m_load.m_sSlot.CStr(), "Save 1");
    Gui().m_bInGame = 0;
}

TEST_F(LoadGameTest, DeletingASlotSelectsTheOneBeforeItWhenItWasTheLast)
{
    struct Case
    {
        int selected;
        int expected;
    };
    // Five rows are 0 to 4. Deleting row 4 leaves 0 to 3, so the selection steps back to 3;
    // deleting row 1 keeps index 1, which is now the former row 2; deleting row 0 keeps 0.
    for (const Case& c : {Case{4, 3}, Case{1, 1}, Case{0, 0}})
    {
        m_host.m_folders.clear();
        // The times fall from 5000 to 1000, so with the newest first "Save 0" is row 0 and each
        // slot's number is its row.
        for (int i = 0; i < 5; ++i)
            AddSlot(("Save " + std::to_string(i)).c_str(), 1000 * (5 - i));
        CPanelLoadGame* panel = Open();
        ASSERT_NE(panel, nullptr);
        panel->m_ListboxGames.SelectItem(c.selected, false);
        // Copied into a string of its own, because the row that holds the text is gone by the time
        // it is compared.
        const std::string chosen = ItemText(panel, c.selected);
        panel->AskDelete(&panel->m_ButtonDelete, 1);
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->GetMessageStrRef(), CPanelLoadGame::kDeleteQuestionStrRef);
        Box()->GetOkButton().HandleInputEvent(5, 1);
        Gui().Draw(0.0f);
        EXPECT_EQ(panel->m_ListboxGames.GetItemCount(), 4);
        EXPECT_EQ(panel->m_ListboxGames.GetSelection(), c.expected) << "deleted index " << c.selected;
        // The folder has to be gone from the host too, not just from the list shown.
        for (const CSaveFolder& folder : m_host.m_folders)
            EXPECT_STRNE(folder.m_sName.CStr(), chosen.c_str());
        Gui().DeletePanel(kPanelLoad);
        Gui().Draw(0.0f);
    }
}

TEST(SaveListTime, TheCreationTimeIsPackedFromTheSecondUpInLocalTime)
{
    const char* oldZone = std::getenv("TZ");
    // The value is copied before setenv, which may overwrite or free the text that getenv
    // returned. The old pointer is used afterwards only to tell an unset variable from an empty
    // one.
    const std::string kept = oldZone ? oldZone : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ; the fields below are local time and match the
    // UTC date only after this.
    tzset();
    // 2026-12-15 05:30:15 UTC.
    const uint32_t packed = PackLocalFileTime(FileTime(1797312615));
    // From the low end: 6 bits of seconds, 6 of minutes, 5 of hours, 5 of days, 4 of months
    // counted from 1, and 6 of years. For 2026 the year field is 2004 & 63 = 20. These are
    // EXPECTs, so a failure still reaches the lines that restore the zone.
    EXPECT_EQ(packed & 0x3F, 15u);
    EXPECT_EQ((packed >> 6) & 0x3F, 30u);
    EXPECT_EQ((packed >> 12) & 0x1F, 5u);
    EXPECT_EQ((packed >> 17) & 0x1F, 15u);
    EXPECT_EQ((packed >> 22) & 0xF, 12u);
    EXPECT_EQ(packed >> 26, uint32_t((2026 - 22) & 0x3F)) << "only the low 6 bits of the year survive";
    // With the larger units in the higher bits, a plain integer compare orders the times. That
    // holds while the year field does not wrap: it is 0 for 2006 and 63 for 2069.
    EXPECT_LT(PackLocalFileTime(FileTime(1797312614)), packed);
    if (oldZone)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace

// The save-game panel: the list behind its new-save item (autosaves left out), the next slot number, a
// quick save that keeps the loading screen up for three seconds, overwriting after the question (the old
// slot goes only once the new one is written), and the refusals in combat and on a full disk.
#include "base/qortlktable.h"
#include "frontend/panelsavegame.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <map>

namespace
{
using namespace frontendtest;

// The talk texts the panel builds names from.
class PrefixTlkTable : public CQorTlkTable
{
public:
    bool Fetch(int32_t strRef, CQorTlkResult& result, int, int) override
    {
        static const std::map<int32_t, const char*> texts = {{93204, "Msav"}, {57810, "Autosave"}, {126, "New Save"}};
        // Cleared first, so nothing from an earlier lookup stays in the caller's result.
        result = CQorTlkResult();
        const auto found = texts.find(strRef);
        result.m_sText = found != texts.end() ? found->second : "";
        // Unknown references also succeed, with an empty text, so a panel that asks for other
        // strings is not held up by a failed lookup.
        return true;
    }
};

// Sets up a running game with a known talk table, because the panel recognises and names its slots
// by those texts. The slots themselves live in m_host.m_folders, which tests fill through AddSlot
// before they open the panel.
class SaveGameTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        m_pBase->m_pTlkTable = &m_talk;
        Gui().m_bInGame = 1;
    }
    void TearDown() override
    {
        // The table is a member of this fixture, so the base object must let go of it before the
        // fixture is destroyed.
        m_pBase->m_pTlkTable = nullptr;
        FrontEndTest::TearDown();
    }
    // Position in the folder list carries no meaning; the panel sorts by the time given here.
    void AddSlot(const char* name, int64_t unixSeconds)
    {
        m_host.m_folders.push_back(CSaveFolder{CQorString(name), FileTime(unixSeconds)});
    }
    CPanelSaveGame* Open() { return Gui().NewPanelAs<CPanelSaveGame>(kPanelSave); }
    CPanelConfirmation* Box() { return Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation); }
    static std::string ItemText(CPanelSaveGame* panel, int index)
    {
        CGuiControl* item = panel->m_ListboxGames.GetItem(index);
        // Returns an empty string for a missing item, so a wrong index fails a comparison instead
        // of crashing the test.
        return item ? item->AsButton()->GetText().GetProps().m_sText.CStr() : "";
    }

    PrefixTlkTable m_talk;
};

TEST_F(SaveGameTest, TheListLeadsWithTheNewSaveItemAndLeavesAutosavesOut)
{
    AddSlot("Msav 3 old", 1000);
    AddSlot("Autosave 9", 3000);
    // The newest ordinary save is added last and the autosave lies between the two, so neither the
    // order of adding nor the autosave's later time can produce the expected list by chance.
    AddSlot("Msav 7 newer", 2000);
    CPanelSaveGame* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_ListboxGames.GetItemCount(), 3);
    EXPECT_EQ(ItemText(panel, 0), "New Save");
    EXPECT_EQ(ItemText(panel, 1), "Msav 7 newer") << "newest first";
    EXPECT_EQ(ItemText(panel, 2), "Msav 3 old");
    EXPECT_FLOAT_EQ(panel->m_ButtonDelete.GetText().GetAlpha(), 1.0f);
    // The highest number is the autosave's 9, so the next is 10. Counting only the listed slots
    // would give 8.
    EXPECT_STREQ(panel->ComposeNewSaveName().CStr(), "Msav 10 0h 5m, level 1")
        << "one above the highest number, the autosave's included";

    // Reversing keeps the chosen save chosen.
    panel->m_ListboxGames.SelectItem(2, false);
    panel->ToggleSortOrder(&panel->m_ButtonRevOrder, 1);
    // Compared by text, because reversing moves the chosen save to another index.
    EXPECT_EQ(ItemText(panel, panel->m_ListboxGames.GetSelection()), "Msav 3 old");
}

TEST_F(SaveGameTest, WithoutSavesOnlyTheNewSaveItemIsListedAndDeleteIsDimmed)
{
    CPanelSaveGame* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_ListboxGames.GetItemCount(), 1);
    EXPECT_FLOAT_EQ(panel->m_ButtonDelete.GetText().GetAlpha(), 0.3f);
    // Without slots the numbering starts at 1.
    EXPECT_STREQ(panel->ComposeNewSaveName().CStr(), "Msav 1 0h 5m, level 1");
}

TEST_F(SaveGameTest, LeftAndRightMoveTheFocusAroundItsRing)
{
    CPanelSaveGame* panel = Open();
    ASSERT_NE(panel, nullptr);
    struct Case
    {
        CGuiControl* from;
        int32_t event;
        CGuiControl* to;
    };
    // Left leads from Save to the list and on to the return button, and right leads from the list
    // to Save. From m_Llegend the focus moves just as it would from the list.
    const Case cases[] = {
        {&panel->m_ButtonSave, 18, &panel->m_ListboxGames},
        {&panel->m_ListboxGames, 18, &panel->m_ButtonRtnToGame},
        {&panel->m_ButtonDelete, 22, &panel->m_ButtonRevOrder},
        {&panel->m_ListboxGames, 22, &panel->m_ButtonSave},
        {&panel->m_Llegend, 18, &panel->m_ButtonRtnToGame},
        {&panel->m_Llegend, 22, &panel->m_ButtonSave},
    };
    for (const Case& c : cases)
    {
        // Focus is placed directly for each case, so a wrong step in one does not upset the next.
        panel->SetFocusControl(c.from, 0);
        if (c.event == 18)
            panel->OnFocusLeft(nullptr, -1);
        else
            panel->OnFocusRight(nullptr, 1);
        EXPECT_EQ(panel->GetFocusControl(), c.to) << c.event;
    }
}

TEST_F(SaveGameTest, AQuickSaveKeepsTheLoadingScreenUpForThreeSeconds)
{
    struct Case
    {
        uint32_t saveMs;
        uint32_t slept; // besides the 250 ms before and the 50 ms after
    };
    // A save of 200 ms leaves 2800 of the 3000 to wait, so the total slept is 250 + 2800 + 50 =
    // 3100. A save of 4000 ms is already past the three seconds, so only 300 remain and the
    // difference must not go below zero.
    for (const Case& c : {Case{200, 2800}, Case{4000, 0}})
    {
        m_host.m_nSleptMs = 0;
        // Moves the clock on during the save, which is how the panel comes to see a duration. The
        // callback holds c by reference, so it must not run after the loop has ended.
        m_host.m_onSave = [this, &c] { AdvanceMs(c.saveMs); };
        CPanelSaveGame* panel = Open();
        ASSERT_NE(panel, nullptr);
        panel->OnSave(&panel->m_ButtonSave, 1);
        EXPECT_EQ(Box(), nullptr) << "a new save asks nothing";
        EXPECT_EQ(m_host.m_nSleptMs, 250 + c.slept + 50) << c.saveMs << " ms";
        EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);
        Gui().DeletePanel(kPanelSave);
        Gui().Draw(0.0f);
    }
    ASSERT_EQ(m_host.m_saved.size(), 2u);
    EXPECT_EQ(m_host.m_saved[0], "Msav 1 0h 5m, level 1");
    // The second panel counts the slot written by the first, so the number goes up by itself.
    EXPECT_EQ(m_host.m_saved[1], "Msav 2 0h 5m, level 1");
}

TEST_F(SaveGameTest, OverwritingAsksAndDropsTheOldSlotOnlyOnceTheNewOneIsWritten)
{
    // 1 is the result of a successful save, 0 of a failed one.
    for (int32_t result : {1, 0})
    {
        SCOPED_TRACE(result);
        m_host.m_folders.clear();
        AddSlot("Msav 4 before the gate", 1000);
        m_host.m_nSaveResult = result;
        CPanelSaveGame* panel = Open();
        ASSERT_NE(panel, nullptr);
        // Item 0 is the new-save item, so the only slot is item 1.
        panel->m_ListboxGames.SelectItem(1, false);
        panel->OnSave(&panel->m_ButtonSave, 1);
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->GetMessageStrRef(), CPanelSaveGame::kOverwriteStrRef);
        Box()->GetOkButton().HandleInputEvent(5, 1);
        Gui().Draw(0.0f);
        // Looks through the whole list, since a successful save adds a slot of its own and the old
        // one need not be first.
        bool oldKept = false;
        for (const CSaveFolder& folder : m_host.m_folders)
            oldKept |= folder.m_sName == "Msav 4 before the gate";
        EXPECT_EQ(oldKept, result != 1) << "a failed save keeps the slot it was to replace";
        Gui().DeletePanel(kPanelSave);
        Gui().Draw(0.0f);
    }
}

// A save that fails says so in a one-button box and leaves the save page (and so the pause menu) open and
// usable, with the slots as they were, whether it went to a new slot or over an old one.
TEST_F(SaveGameTest, AFailedSaveSaysSoAndKeepsTheSavePageOpen)
{
    // Item 0 saves to a new slot without a question; item 1 overwrites and has to be confirmed
    // first.
    for (int32_t item : {0, 1})
    {
        SCOPED_TRACE(item);
        m_host.m_folders.clear();
        AddSlot("Msav 4 before the gate", 1000);
        m_host.m_nSaveResult = 0;
        CPanelSaveGame* panel = Open();
        ASSERT_NE(panel, nullptr);
        panel->m_ListboxGames.SelectItem(item, false);
        panel->OnSave(&panel->m_ButtonSave, 1);
        if (item == 1)
        {
            ASSERT_NE(Box(), nullptr);
            // This answers the overwrite question. The box looked at afterwards must be a second
            // one, with the failure message.
            Box()->GetOkButton().HandleInputEvent(5, 1);
        }
        Gui().Draw(0.0f);
        ASSERT_NE(Box(), nullptr) << "the failure is told";
        EXPECT_EQ(Box()->GetMessageStrRef(), CPanelSaveGame::kSaveFailedStrRef);
        EXPECT_EQ(Box()->GetSingleButton(), 1);
        EXPECT_EQ(Gui().GetPanel(kPanelLoadingScreen), nullptr);
        ASSERT_EQ(Gui().GetPanel(kPanelSave), panel) << "the save page stays";
        EXPECT_TRUE(panel->IsActive());
        // Asserted before the first element is read, and exactly one, so a failed save may neither
        // drop the old slot nor leave a half-made new one.
        ASSERT_EQ(m_host.m_folders.size(), 1u);
        EXPECT_EQ(m_host.m_folders[0].m_sName, "Msav 4 before the gate");
        // The new-save item and the one slot.
        EXPECT_EQ(panel->m_ListboxGames.GetItemCount(), 2);
        Box()->GetOkButton().HandleInputEvent(5, 1);
        Gui().Draw(0.0f);
        EXPECT_EQ(Box(), nullptr) << "OK closes the message";
        Gui().DeletePanel(kPanelSave);
        Gui().Draw(0.0f);
    }
}

TEST_F(SaveGameTest, SavingIsRefusedInCombatAndOnAFullDisk)
{
    struct Case
    {
        bool combat;
        uint64_t freeBytes;
        int32_t message;
    };
    // Each case gives one reason only: in combat there is 1 GiB free, and with 1000 bytes free
    // there is no combat. The message therefore shows which check refused.
    for (const Case& c : {Case{true, 1ull << 30, CPanelSaveGame::kInCombatStrRef},
                          Case{false, 1000, CPanelSaveGame::kLowSpaceStrRef}})
    {
        m_host.m_bInCombat = c.combat;
        m_host.m_nFreeBytes = c.freeBytes;
        CPanelSaveGame* panel = Open();
        ASSERT_NE(panel, nullptr);
        panel->OnSave(&panel->m_ButtonSave, 1);
        ASSERT_NE(Box(), nullptr);
        EXPECT_EQ(Box()->GetMessageStrRef(), c.message);
        // The refusal has to come before the host is asked to write anything.
        EXPECT_TRUE(m_host.m_saved.empty());
        // The box is still open here, and if it stayed, the second case could read the first one's
        // message.
        Gui().DeletePanel(kPanelConfirmation);
        Gui().DeletePanel(kPanelSave);
        Gui().Draw(0.0f);
    }
}

} // namespace

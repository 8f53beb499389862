// The special-weapon select: the remembered specials start in the slots and the others are listed, Add moves
// the focused entry into the next slot (or asks the player to make room), Remove moves the later slots down,
// stepping keeps to the filled slots and skips what is not there, and Start remembers the choice and launches
// the mission with -1 for the empty slots; opened from the game there is no way back.
#include "screens/panelmgspecialselect.h"

#include "app/gamepanels.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/igameoptions.h"

#include "gui/guitest_fixture.h"
#include "support/twodabuilder.h"

#include <vector>

namespace mgspecialselecttest
{

using namespace guitest;

// Exercises the select screen from its opening to the launch, with options and an application that
// keep everything in memory. The options supply the collected weapons and the remembered slots,
// the panel splits them between its slots and its list, and Start writes the slots back and posts
// a launch that the application records. Panels find both objects through the shared service hub,
// which SetUp fills and TearDown clears. A test must set its options before calling Open, since
// the slots and the list are already filled when it returns.
class SpecialOptions : public IGameOptions
{
public:
    int32_t GetSubtitles() const override { return 0; }
    int32_t GetCombatDifficulty() const override { return 0; }
    int32_t GetMiniGameCollected(int32_t index) const override
    {
        // Past the end the answer is -1, the same value that ends the candidates, so a test can
        // give a list of any length without a terminator.
        return index >= 0 && size_t(index) < m_collected.size() ? m_collected[size_t(index)] : -1;
    }
    int32_t GetMiniGameSpecial(int32_t index) const override { return index >= 0 && index < 3 ? m_specials[index] : -1; }
    void SetMiniGameSpecial(int32_t index, int32_t value) override
    {
        if (index >= 0 && index < 3)
            m_specials[index] = value;
    }
    void SaveOptions() override { ++m_nSaves; }
    std::vector<int32_t> m_collected;
    int32_t m_specials[3] = {-1, -1, -1};
    int m_nSaves = 0;
};

class LaunchApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    void PostMiniGameLaunch(int32_t mission, const CQorString& first, const CQorString& second, uint8_t flag,
                            int32_t value, uint8_t fromList, int32_t weapon1, int32_t weapon2, int32_t weapon3) override
    {
        // The numbers are kept in one row as mission, flag, value, fromList and the three weapons,
        // so a test can compare a whole launch at once; the two strings are stored apart and hold
        // the latest launch.
        m_launches.push_back({mission, int32_t(flag), value, int32_t(fromList), weapon1, weapon2, weapon3});
        m_sFirst = first;
        m_sSecond = second;
    }
    std::vector<std::vector<int32_t>> m_launches;
    CQorString m_sFirst;
    CQorString m_sSecond;
};

class SpecialSelectTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        PutLayout("kyv_mgspsel", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 640, 480});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "LabelSelected", 0, {40, 70, 250, 20});
            AddControl(gff, list, "LabelAvailable", 1, {350, 70, 250, 20});
            // The buttons get ids 2 to 4 and tops 96, 136 and 176; at a height of 32 that leaves 8
            // units between them.
            for (int32_t i = 0; i < 3; ++i)
                AddControl(gff, list, ("BtnSpecial" + std::to_string(i)).c_str(), 2 + i, {40, 96 + 40 * i, 250, 32});
            for (const auto& [tag, id, type] : {std::tuple{"ListAvailable", 5, 6}, std::tuple{"ListDesc", 6, 4}})
            {
                CResStruct control = AddControl(gff, list, tag, id, {340, 96, 270, 200});
                CResStruct proto;
                gff.AddStructField(&proto, &control, "PROTOITEM", 0);
                gff.WriteFieldInt(&proto, type, "CONTROLTYPE");
                WriteRect(gff, proto, {0, 0, 250, 24});
            }
            AddControl(gff, list, "TGuiLabel", 7, {0, 0, 250, 24});
            AddControl(gff, list, "LabelDescStr", 8, {0, 0, 250, 20});
            AddControl(gff, list, "ButtonBack", 9, {40, 410, 200, 30});
            AddControl(gff, list, "ButtonStart", 10, {400, 410, 200, 30});
        });
        // Weapon rows 0..9: named 900 + row, icon "ui_w<row>", described by 950 + row.
        vesktest::TwoDATable weapons;
        // Rows are written through the panel's own column constants, so the table must have more
        // columns than the highest of them; the cells vector below has to keep the same size of
        // 20.
        for (int column = 0; column < 20; ++column)
            weapons.columns.push_back("c" + std::to_string(column));
        for (int row = 0; row < 10; ++row)
        {
            std::vector<std::string> cells(20, "");
            cells[size_t(CPanelMGSpecialSelect::kNameColumn)] = std::to_string(900 + row);
            cells[size_t(CPanelMGSpecialSelect::kIconColumn)] = "ui_w" + std::to_string(row);
            cells[size_t(CPanelMGSpecialSelect::kDescriptionColumn)] = std::to_string(950 + row);
            // Names get a text but the descriptions at 950 + row do not, so the tests compare
            // string references rather than the text shown.
            m_talk.m_texts[900 + row] = "Weapon " + std::to_string(row);
            weapons.Row(cells);
        }
        vesktest::WriteFile(m_dir.Join("override/mgweapons.2da"), vesktest::Build2DAText(weapons));
        // The directory is taken out and added again after the table is written, so that the new
        // file is among its resources.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
        // The hub keeps plain pointers to members of this fixture, so they must be set before a
        // panel is opened and cleared before the fixture is destroyed.
        GameObjectServices::Hub().m_pOptions = &m_options;
        GameObjectServices::Hub().m_pApplication = &m_app;
        GameObjectServices::Hub().m_pGuiManager = &m_gui;
    }
    void TearDown() override
    {
        GameObjectServices::ClearHub();
        GuiTest::TearDown();
    }
    // The select as the minigame list opens it for mission 14.
    CPanelMGSpecialSelect* Open(uint8_t fromList = 1)
    {
        auto* select = m_gui.NewPanelAs<CPanelMGSpecialSelect>(kPanelMiniGameSpecialSelect);
        // Mission 14, flag 0 and value -1 are expected to come back unchanged in the launch row
        // when Start is pressed.
        if (select)
            select->SetMinigame(14, CQorString("ar_a"), CQorString("wp_b"), 0, -1, fromList);
        return select;
    }
    static std::vector<int32_t> Slots(const CPanelMGSpecialSelect& select)
    {
        return {select.GetSlotWeapon(0), select.GetSlotWeapon(1), select.GetSlotWeapon(2)};
    }

    SpecialOptions m_options;
    LaunchApplication m_app;
    CGuiPanelManager m_gui;
};

TEST_F(SpecialSelectTest, RememberedSpecialsFillTheSlotsAndAnotherAddAsksToMakeRoom)
{
    // The 8 stands after the -1 and is never offered. Of 3, 4, 5, 6 and 7, the remembered 3, 5 and
    // 6 go to the slots, which leaves 4 and 7 for the list.
    m_options.m_collected = {3, 4, 5, 6, 7, -1, 8};
    m_options.m_specials[0] = 5;
    m_options.m_specials[1] = 3;
    m_options.m_specials[2] = 6;
    CPanelMGSpecialSelect* select = Open();
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(Slots(*select), (std::vector<int32_t>{3, 5, 6})) << "in the order the candidates come";
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{4, 7})) << "a -1 ends the candidates";
    EXPECT_EQ(select->GetNextSlot(), -1);
    EXPECT_EQ(select->m_aBtnSpecial[1].GetText().GetProps().m_nStrRef, 905);
    EXPECT_EQ(select->GetFocusControl(), &select->m_ListAvailable);

    // The same handler adds or removes depending on the focus. Here the focus is on the list and
    // no slot is free, so the confirmation opens and nothing moves.
    select->OnSelect(nullptr, 1);
    auto* box = m_gui.GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageLabel().GetText().GetProps().m_nStrRef, CPanelMGSpecialSelect::kSlotsFullStrRef);
    EXPECT_EQ(box->GetSingleButton(), 1);
    EXPECT_EQ(Slots(*select), (std::vector<int32_t>{3, 5, 6}));
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{4, 7}));
}

TEST_F(SpecialSelectTest, RemovingSlotZeroOfThreeMovesTheOthersDownAndSteppingKeepsToFilledSlots)
{
    m_options.m_collected = {3, 4, 5, 6};
    m_options.m_specials[0] = 3;
    m_options.m_specials[1] = 5;
    m_options.m_specials[2] = 6;
    CPanelMGSpecialSelect* select = Open();
    ASSERT_NE(select, nullptr);
    // With the focus on a slot button, the next OnSelect removes that slot's weapon instead of
    // adding one.
    select->SetFocusControl(&select->m_aBtnSpecial[0], 0);
    select->OnSelect(nullptr, 1);
    // Taking 3 out of {3, 5, 6} moves 5 to slot 0 and 6 to slot 1, so slot 2 becomes the free one.
    EXPECT_EQ(Slots(*select), (std::vector<int32_t>{5, 6, -1}));
    EXPECT_FALSE(select->IsSlotUsed(2));
    EXPECT_EQ(select->GetNextSlot(), 2);
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{4, 3})) << "the removed one is appended";
    EXPECT_EQ(select->GetFocusControl(), &select->m_aBtnSpecial[0]) << "slot 0 is filled again";
    EXPECT_EQ(select->m_LabelDescStr.GetText().GetProps().m_nStrRef, 955) << "slot 0's weapon described";

    // Slot stepping: -2 to the next filled slot, wrapping past the empty third.
    select->OnSlotStep(nullptr, -2);
    EXPECT_EQ(select->GetFocusControl(), &select->m_aBtnSpecial[1]);
    select->OnSlotStep(nullptr, -2);
    EXPECT_EQ(select->GetFocusControl(), &select->m_aBtnSpecial[0]);
    // The opposite direction from slot 0 wraps to slot 2, finds it empty and goes on to slot 1;
    // with two filled slots both directions end on the other one.
    select->OnSlotStep(nullptr, 2);
    EXPECT_EQ(select->GetFocusControl(), &select->m_aBtnSpecial[1]);

    // Removing the last filled slot of two: the focus falls back to the slot before it.
    select->OnSelect(nullptr, 1);
    // The focus was on slot 1, so weapon 6 goes; no later slot is filled to move down into its
    // place.
    EXPECT_EQ(Slots(*select), (std::vector<int32_t>{5, -1, -1}));
    EXPECT_EQ(select->GetNextSlot(), 1);
    EXPECT_EQ(select->GetFocusControl(), &select->m_aBtnSpecial[0]);
}

TEST_F(SpecialSelectTest, AddTakesTheFocusedEntryAndStartStoresMinusOneForEmptySlots)
{
    m_options.m_collected = {3, 4};
    CPanelMGSpecialSelect* select = Open();
    ASSERT_NE(select, nullptr);
    ASSERT_EQ(select->GetAvailable(), (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(Slots(*select), (std::vector<int32_t>{-1, -1, -1}));
    // Index 1 is weapon 4. Once it is added the list holds one entry, so index 1 is past the end
    // and the selection drops to 0, weapon 3, whose description is 950 + 3.
    select->m_ListAvailable.SelectItem(1, false);
    select->OnSelect(nullptr, 1);
    EXPECT_EQ(Slots(*select), (std::vector<int32_t>{4, -1, -1}));
    EXPECT_EQ(select->GetNextSlot(), 1);
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{3}));
    EXPECT_EQ(select->m_ListAvailable.GetSelection(), 0) << "the last entry when the index is past the end";
    EXPECT_EQ(select->m_LabelDescStr.GetText().GetProps().m_nStrRef, 953);
    // Values other than a press (1) or a double click (3) add nothing.
    select->OnSelect(nullptr, 2);
    EXPECT_EQ(select->GetAvailable(), (std::vector<int32_t>{3}));
    // The list emptied, the focus goes to the first slot.
    select->OnSelect(nullptr, 3);
    // The double click put weapon 3 into slot 1, so the slots now hold {4, 3, -1}, the values
    // Start stores below.
    EXPECT_TRUE(select->GetAvailable().empty());
    EXPECT_EQ(select->GetFocusControl(), &select->m_aBtnSpecial[0]);

    select->OnStart(&select->m_ButtonStart, 1);
    EXPECT_EQ(m_options.m_specials[0], 4);
    EXPECT_EQ(m_options.m_specials[1], 3);
    EXPECT_EQ(m_options.m_specials[2], -1);
    EXPECT_EQ(m_options.m_nSaves, 1);
    ASSERT_EQ(m_app.m_launches.size(), 1u);
    // The first four numbers are those Open passed in, with fromList 1; the last three are the
    // slots in order.
    EXPECT_EQ(m_app.m_launches[0], (std::vector<int32_t>{14, 0, -1, 1, 4, 3, -1}));
    EXPECT_STREQ(m_app.m_sFirst.CStr(), "ar_a");
    // The closed panel is looked up after a Draw, when the manager has let go of it; select must
    // not be used from here on.
    m_gui.Draw(0.0f);
    EXPECT_EQ(m_gui.GetPanel(kPanelMiniGameSpecialSelect), nullptr);
}

TEST_F(SpecialSelectTest, OpenedFromTheGameBackIsHiddenAndNeitherItsEventNorTheStepsReachIt)
{
    CPanelMGSpecialSelect* select = Open(0);
    ASSERT_NE(select, nullptr);
    EXPECT_FALSE(select->m_ButtonBack.IsVisible());
    select->HandleInputEvent(37, 1);
    // Calling the handler directly goes round the hidden button, so this checks that OnBack itself
    // refuses to close the panel.
    select->OnBack(&select->m_ButtonBack, 1);
    m_gui.Draw(0.0f);
    EXPECT_EQ(m_gui.GetPanel(kPanelMiniGameSpecialSelect), select);
    // Area stepping from the list: slot 0 is empty and Back hidden, so Start; and back again.
    select->OnAreaStep(nullptr, 2);
    EXPECT_EQ(select->GetFocusControl(), &select->m_ButtonStart);
    select->OnAreaStep(nullptr, 2);
    EXPECT_EQ(select->GetFocusControl(), &select->m_ListAvailable);
    // With two places left to stop at, the list and Start, stepping backwards from the list wraps
    // to Start just as stepping forwards does.
    select->OnAreaStep(nullptr, -2);
    EXPECT_EQ(select->GetFocusControl(), &select->m_ButtonStart);
}

} // namespace mgspecialselecttest

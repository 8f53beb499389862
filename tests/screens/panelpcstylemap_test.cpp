// The quick-slot map over a layout built in code and a player the test sets: a binding made in either order,
// a style on two slots, the empty slot's row, Back cancelling a pending choice before it closes, and the
// sides locked against left and right.
#include "screens/panelpcstylemap.h"

#include "platform/win32/system.h"
#include "screens/panelpcstyles.h"

#include "stylescreens_fixture.h"

namespace
{
using namespace stylestest;

class PcStyleMapTest : public StyleScreensTest
{
protected:
    void SetUp() override
    {
        StyleScreensTest::SetUp();
        m_talk.m_texts[701] = "Palm";
        m_talk.m_texts[702] = "Reed";
        m_talk.m_texts[CPanelPcStyleMap::kEmptySlotStrRef] = "(empty)";
        m_player.Learn(1, 701);
        m_player.Learn(2, 702);
        PutScreen("kyv_stylemap2", {60, 40, 520, 400},
                  {"LabelTitle", "LabelAvailable", "LabelMapped", "ListStyleIcons", "ListStyleNames", "ListQuickMaps",
                   "ListQuickIcons", "ListQuickNames", "ButtonDone"});
        SetDebugOutputHook([this](const char* text) { m_debug.push_back(text); });
    }
    void TearDown() override
    {
        SetDebugOutputHook(nullptr);
        StyleScreensTest::TearDown();
    }
    // A press on row `row` of a column, as the pad's confirm on a selected row.
    static void Press(CGuiListBox& list, int32_t row)
    {
        list.SelectItem(row, false);
        list.GetItem(row)->HandleInputEvent(5, 1);
    }
    static std::string Text(CGuiListBox& list, int32_t row)
    {
        return list.GetItem(row)->AsButton()->GetText().GetProps().m_sText.CStr();
    }
    bool Logged(const std::string& line) const
    {
        return std::find(m_debug.begin(), m_debug.end(), line) != m_debug.end();
    }
    std::vector<std::string> m_debug;
};

TEST_F(PcStyleMapTest, SlotThenStyleBindsLikeStyleThenSlotAndTheLogCountsSlotsFromOne)
{
    {
        CPanelPcStyleMap panel(m_gui.get());
        Press(panel.m_ListStyleNames, 1);
        EXPECT_EQ(panel.GetChosenStyle(), 1);
        EXPECT_STREQ(panel.m_ButtonDone.GetText().GetProps().m_sText.CStr(), "") << "Cancel (no text here)";
        EXPECT_EQ(panel.m_ButtonDone.GetText().GetProps().m_nStrRef, CPanelPcStyleMap::kCancelStrRef);
        Press(panel.m_ListQuickNames, 3);
        EXPECT_EQ(panel.GetChosenStyle(), -1);
        EXPECT_EQ(panel.GetChosenSlot(), -1);
        EXPECT_EQ(panel.m_ButtonDone.GetText().GetProps().m_nStrRef, CPanelPcStyleMap::kDoneStrRef);
    }
    EXPECT_EQ(m_player.slots[3], 2);
    EXPECT_TRUE(Logged("CPanelPcStyleMap: Style \"Reed\" mapped to QuickSlot[4]\n"));

    // The other order, to another slot: the style then sits on both.
    CPanelPcStyleMap panel(m_gui.get());
    Press(panel.m_ListQuickMaps, 9);
    EXPECT_EQ(panel.GetChosenSlot(), 9);
    Press(panel.m_ListStyleIcons, 1);
    EXPECT_EQ(m_player.slots[9], 2);
    EXPECT_EQ(m_player.slots[3], 2);
    EXPECT_TRUE(Logged("CPanelPcStyleMap: Style \"Reed\" mapped to QuickSlot[10]\n"));
    EXPECT_EQ(Text(panel.m_ListQuickNames, 9), "Reed") << "the slot rows are built again";
}

TEST_F(PcStyleMapTest, TenSlotRowsWithTheEmptyTextAndTheirDigits)
{
    m_player.slots[0] = 1;
    m_player.slots[5] = 77; // a style the player does not know
    CPanelPcStyleMap panel(m_gui.get());
    ASSERT_EQ(panel.m_ListQuickNames.GetItemCount(), 10);
    EXPECT_EQ(Text(panel.m_ListQuickNames, 0), "Palm");
    EXPECT_EQ(Text(panel.m_ListQuickNames, 1), "(empty)");
    EXPECT_EQ(Text(panel.m_ListQuickNames, 5), "(empty)");
    EXPECT_EQ(Text(panel.m_ListQuickMaps, 0), "1");
    EXPECT_EQ(Text(panel.m_ListQuickMaps, 9), "0");

    // A press naming a row beyond the styles or the slots chooses nothing.
    CGuiButton stray;
    stray.SetId(5);
    panel.OnChooseStyle(&stray, 1);
    EXPECT_EQ(panel.GetChosenStyle(), -1);
    stray.SetId(10);
    panel.OnChooseSlot(&stray, 1);
    EXPECT_EQ(panel.GetChosenSlot(), -1);

    // No style to map: the slot columns stay empty and the reason goes to the debug output.
    m_player.hiddenSchools.insert(1);
    CPanelPcStyleMap none(m_gui.get());
    EXPECT_EQ(none.m_ListQuickNames.GetItemCount(), 0);
    EXPECT_TRUE(Logged("FillQuickLists(): Style list is empty, call FillStyleLists() first.\n"));
}

TEST_F(PcStyleMapTest, BackFirstCancelsAPendingChoiceThenClosesAndRefreshesTheStancesScreen)
{
    PutScreen("kyv_stance", {0, 0, 400, 400}, {"lsStanceIcons", "lsStanceNames"});
    auto* stances = m_gui->NewPanelAs<CPanelPcStyles>(CPanelPcStyles::kPanelType);
    ASSERT_NE(stances, nullptr);
    auto* panel = m_gui->NewPanelAs<CPanelPcStyleMap>(CPanelPcStyleMap::kPanelType);
    ASSERT_NE(panel, nullptr);
    Press(panel->m_ListQuickNames, 2);
    ASSERT_EQ(panel->GetChosenSlot(), 2);

    // Left and right do nothing while a side is locked.
    panel->SetFocusControl(&panel->m_ListStyleNames, 0);
    panel->HandleInputEvent(22, 1);
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ListStyleNames);

    panel->HandleInputEvent(6, 1);
    EXPECT_EQ(panel->GetChosenSlot(), -1);
    EXPECT_EQ(panel->m_ListQuickNames.GetSelection(), -1);
    EXPECT_TRUE(m_gui->IsPanelOpen(CPanelPcStyleMap::kPanelType)) << "the first Back only cancels";
    EXPECT_EQ(m_player.slots[2], -1);

    m_player.slots[0] = 2;
    panel->HandleInputEvent(6, 1);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelPcStyleMap::kPanelType));
    ASSERT_FALSE(stances->GetStyles().empty());
    EXPECT_EQ(stances->GetStyles()[0]->m_nStyleId, 2) << "the stances screen read the slots again";
}

} // namespace

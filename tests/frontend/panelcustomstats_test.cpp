// The custom stats panel: the record's stats kept within 2 to 6 with the points that are left, raising and
// lowering the focused stat, Accept with points left, Accept handing the stats on, and Back resetting the
// record.
#include "base/qortlktable.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelcustomstats.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <cstdlib>
#include <string>

namespace
{
using namespace frontendtest;

// The panel keeps the pointer it is given and writes to the record on Accept and Back, so each
// test's record has to outlive its panel.
class CustomStatsTest : public FrontEndTest
{
protected:
    CPanelCustomStats* Open(CCustomCharacter* record)
    {
        auto* panel = Gui().NewPanelAs<CPanelCustomStats>(kPanelCustomStats);
        // If the panel could not be made, the null is passed back for the test's own assertion to
        // report.
        if (panel)
            panel->SetRecord(record);
        return panel;
    }
    // The score labels hold plain text and not a string number, so their figures are read by
    // converting the text.
    static int32_t Shown(CGuiLabel& label) { return std::atoi(label.GetText().GetProps().m_sText.CStr()); }
};

TEST_F(CustomStatsTest, TheRecordOpensWithinTheRangeAndThePointsLeftOfTen)
{
    struct Case
    {
        CCustomCharacter record;
        int32_t body, mind, spirit, points;
        float acceptAlpha;
    };
    // An empty record is raised to 2, 2, 2, a sum of 6 that leaves 4 of the ten points. 3 + 3 + 4
    // uses all ten. 9, 1, 2 is brought within 2 to 6 as 6, 2, 2, which again makes ten and leaves
    // none. Accept is dimmed to half while points remain.
    const Case cases[] = {
        {CCustomCharacter{}, 2, 2, 2, 4, 0.5f},
        {CCustomCharacter{3, 3, 4, -1, -1}, 3, 3, 4, 0, 1.0f},
        {CCustomCharacter{9, 1, 2, -1, -1}, 6, 2, 2, 0, 1.0f},
    };
    for (const Case& c : cases)
    {
        // The cases are constant and the panel needs a record it can write to, so it gets a copy.
        CCustomCharacter record = c.record;
        CPanelCustomStats* panel = Open(&record);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->GetStat(0), c.body);
        EXPECT_EQ(panel->GetStat(1), c.mind);
        EXPECT_EQ(panel->GetStat(2), c.spirit);
        EXPECT_EQ(panel->GetAvailablePoints(), c.points);
        EXPECT_EQ(Shown(panel->m_lAvailPoints), c.points);
        // Body 2 gives (2 + 10) x 10 = 120 and the clamped 6 gives 160, so the score has to use
        // the stat after clamping: the raw 9 would give 190.
        EXPECT_EQ(Shown(panel->m_lHealthScore), (c.body + 10) * 10);
        EXPECT_EQ(Shown(panel->m_lChiScore), (c.spirit + 10) * 10);
        EXPECT_FLOAT_EQ(panel->m_ButtonAccept.GetText().GetAlpha(), c.acceptAlpha);
        Gui().DeletePanel(kPanelCustomStats);
        // Deleting takes effect with the next draw. It has to happen inside the loop, since the
        // record the panel points to ends with this round.
        Gui().Draw(0.0f);
    }
}

TEST_F(CustomStatsTest, OnlyTheFocusedStatMovesAndOnlyWithinItsRangeAndThePoints)
{
    CCustomCharacter record;
    CPanelCustomStats* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    panel->SetFocusControl(&panel->m_bMind, 0);
    panel->LowerFocused();
    EXPECT_EQ(panel->GetStat(1), 2) << "not below 2";
    // Four raises take Mind from 2 to 6 and use up the four points. The last two have to change
    // nothing, neither the stat nor the points.
    for (int i = 0; i < 6; ++i)
        panel->RaiseFocused();
    EXPECT_EQ(panel->GetStat(1), 6) << "not above 6";
    EXPECT_EQ(panel->GetAvailablePoints(), 0);
    EXPECT_FLOAT_EQ(panel->m_ButtonAccept.GetText().GetAlpha(), 1.0f);
    panel->SetFocusControl(&panel->m_bBody, 0);
    panel->RaiseFocused();
    EXPECT_EQ(panel->GetStat(0), 2) << "no point left";
    // With the focus on a button that stands for no stat, lowering must not fall back on the stat
    // focused before.
    panel->SetFocusControl(&panel->m_ButtonBack, 0);
    panel->LowerFocused();
    EXPECT_EQ(panel->GetStat(1), 6) << "the focus is on no stat";
    // The rule behind both moves: a point passes between a stat and the remainder, so the total
    // stays ten, here 2 + 6 + 2 + 0.
    EXPECT_EQ(panel->GetStat(0) + panel->GetStat(1) + panel->GetStat(2) + panel->GetAvailablePoints(), 10);
}

// The wheel's turn (carried by the pointer record) raises or lowers the focused stat; the second stick and
// the page keys scroll the description; Help shows the help text there.
TEST_F(CustomStatsTest, TheWheelMovesTheFocusedStatItsWayAndTheDescriptionScrolls)
{
    CCustomCharacter record;
    CPanelCustomStats* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    panel->SetFocusControl(&panel->m_bBody, 0);
    CGuiMouse& mouse = g_GuiMouse;
    // One event, 34, serves both directions, and the sign of this field decides. It is set back to
    // 0 below because the pointer record is shared by the whole program.
    mouse.wheel = 1;
    panel->HandleInputEvent(34, GuiMouseValue());
    EXPECT_EQ(panel->GetStat(0), 3) << "towards the screen raises";
    mouse.wheel = -1;
    panel->HandleInputEvent(34, GuiMouseValue());
    EXPECT_EQ(panel->GetStat(0), 2) << "towards the player lowers";
    mouse.wheel = 0;

    // A description list two lines high over a long description.
    WordyTlkTable talk;
    m_pBase->m_pTlkTable = &talk;
    // The size is set before the text, so the description is laid out in a list too small for it
    // and there is something to scroll.
    panel->m_lbStatDesc.SetExtent(CGuiRect{0, 100, 120, 32});
    panel->SetDescription(61466);
    CGuiListBox& list = panel->m_lbStatDesc;
    const int32_t top = list.GetFirstLine();
    // The sign matters and not the size: -3 moves one line down as -1 would, and the 2 that
    // follows has the wrong sign for event 14 and is ignored.
    panel->HandleInputEvent(14, -3);
    EXPECT_EQ(list.GetFirstLine(), top + 1) << "the second stick held down";
    panel->HandleInputEvent(14, 2);
    EXPECT_EQ(list.GetFirstLine(), top + 1);
    panel->HandleInputEvent(26, 1);
    EXPECT_EQ(list.GetFirstLine(), top);
    panel->HandleInputEvent(47, 1);
    EXPECT_GT(list.GetFirstLine(), top + 1) << "a page";
    // A page up from one page down ends at the first line again.
    panel->HandleInputEvent(46, 1);
    EXPECT_EQ(list.GetFirstLine(), top);

    panel->m_ButtonHelp.HandleInputEvent(5, 1);
    ASSERT_NE(list.GetItem(0), nullptr);
    EXPECT_EQ(list.GetItem(0)->AsLabel()->GetText().GetProps().m_nStrRef, 130659) << "the help text";
    // The table is a local of this test, so the base must not keep pointing to it.
    m_pBase->m_pTlkTable = nullptr;
}

TEST_F(CustomStatsTest, AcceptWithPointsLeftAsksAndAcceptWithoutHandsTheStatsOn)
{
    CCustomCharacter record;
    CPanelCustomStats* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    // Four points are still left here. The panel stays open, asks with a one-button message and
    // does not write its raised stats of 2 to the record.
    panel->OnAccept(&panel->m_ButtonAccept, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelCustomStats::kPointsLeftStrRef);
    EXPECT_EQ(box->GetSingleButton(), 1);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomStats), panel);
    EXPECT_EQ(record.nBody, 0) << "the record is untouched";
    Gui().DeletePanel(kPanelConfirmation);

    panel->SetFocusControl(&panel->m_bSpirit, 0);
    // Spirit goes from 2 to 6 and spends all four points, so the second Accept passes.
    for (int i = 0; i < 4; ++i)
        panel->RaiseFocused();
    panel->OnAccept(&panel->m_ButtonAccept, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomStats), nullptr);
    // Packs the three stats into one number: 2, 2 and 6 read as 226, which also checks their
    // order.
    EXPECT_EQ(record.nBody * 100 + record.nMind * 10 + record.nSpirit, 226);
}

TEST_F(CustomStatsTest, BackResetsTheRecord)
{
    // Every field starts away from its reset value, so a field that Back left alone would show.
    CCustomCharacter record{3, 3, 4, 7, 8};
    CPanelCustomStats* panel = Open(&record);
    ASSERT_NE(panel, nullptr);
    panel->OnBack(&panel->m_ButtonBack, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelCustomStats), nullptr);
    // The stats go back to 0, not to the panel's lowest value of 2. The styles go to -1 because 0
    // is the number of a real style row.
    EXPECT_EQ(record.nBody + record.nMind + record.nSpirit, 0);
    EXPECT_EQ(record.nStyleA, -1);
    EXPECT_EQ(record.nStyleB, -1);
}

} // namespace

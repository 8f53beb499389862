// The rewards panel: its lines take the next draw, the parts with no lines fold away, the panel grows and
// stays centred, and the talk-table formats take only the one number they are given.
#include "screens/panelrewards.h"

#include "combat/styletable.h"

#include "gui/guipanelmanager.h"
#include "gui/panelfactory.h"
#include "gui/paneltypes.h"

#include "gui/guitest_fixture.h"

namespace
{

using namespace guitest;

// The layout's numbers feed the expected sizes below: a border of 10, a reward header 20 high, a
// removed-items header 24 high and a button 30 high, in a panel 300 wide.
class RewardsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        PutLayout("rewards", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {170, 100, 300, 280});
            CResStruct frame;
            gff.AddStructField(&frame, &top, "BORDER", 0);
            gff.WriteFieldInt(&frame, 10, "DIMENSION");
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "lHeader", 0, {10, 10, 280, 20});
            AddControl(gff, list, "lRemoved", 1, {10, 150, 280, 24});
            AddControl(gff, list, "ButtonDone", 2, {100, 240, 100, 30});
            for (const char* tag : {"ListBoxText", "LBRemoved"})
            {
                // The second letter tells the two lists apart: ListBoxText gets id 3 and LBRemoved
                // id 4, following the ids 0 to 2 used above.
                CResStruct control = AddControl(gff, list, tag, tag[0] == 'L' && tag[1] == 'i' ? 3 : 4,
                                                {10, 40, 280, 100});
                CResStruct proto;
                gff.AddStructField(&proto, &control, "PROTOITEM", 0);
                gff.WriteFieldInt(&proto, 6, "CONTROLTYPE");
                WriteRect(gff, proto, {0, 0, 270, 20});
            }
        });
        // Text 46321 asks for a string although the money line passes a number, which is the
        // mismatch one of the tests needs.
        m_talk.m_texts = {{46320, "Experience: %d"}, {46321, "%s silver"}, {500, "A long line of text that wraps over "
                                                                                "three rows of the list at its width"}};
    }

    CGuiPanelManager m_gui;
};

// From the top, the border takes 10, the removed header 24 and the list 32, so the button starts
// at 66. Its 30 and the lower border of 10 make 106, and centring on a height of 480 puts the
// panel's top at 187.
TEST_F(RewardsTest, RemovedItemsAloneFoldTheRewardPartAwayAndStartAtTheBorder)
{
    CPanelRewards panel(&m_gui);
    panel.AddRemovedItemLine(-1);
    // Lines are merely collected when added; the draw fills the lists and lays out the panel, so
    // sizes can be checked from here on.
    panel.Draw(0.02f);
    EXPECT_FALSE(panel.GetRewardList().IsVisible());
    EXPECT_FALSE(panel.GetHeader().IsVisible());
    EXPECT_TRUE(panel.GetRemovedList().IsVisible());
    EXPECT_EQ(panel.GetRemovedHeader().GetExtent().top, 10) << "right below the border";
    EXPECT_EQ(panel.GetRemovedList().GetExtent(), (CGuiRect{10, 34, 280, 32})) << "one line of the least height";
    EXPECT_EQ(panel.GetDoneButton().GetExtent().top, 66);
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{170, (480 - 106) / 2, 300, 106}));
}

TEST_F(RewardsTest, ALineAddedWhileOpenGrowsThePanelAtTheNextDrawAndKeepsItCentred)
{
    CPanelRewards panel(&m_gui);
    panel.AddExperienceLine(250);
    panel.Draw(0.02f);
    ASSERT_EQ(panel.GetRewardList().GetItemCount(), 1);
    EXPECT_FALSE(panel.GetRemovedList().IsVisible());
    EXPECT_EQ(panel.GetRewardList().GetExtent(), (CGuiRect{10, 30, 280, 32}));
    // Border and header make 30, followed by the one line of 32, the button of 30 and the lower
    // border of 10, 102 in all.
    EXPECT_EQ(panel.GetExtent().height, 30 + 32 + 30 + 10);

    panel.AddTextLine(500, CQorString("ui_i_journal"));
    EXPECT_EQ(panel.GetRewardList().GetItemCount(), 1) << "not before the next draw";
    panel.Draw(0.02f);
    ASSERT_EQ(panel.GetRewardList().GetItemCount(), 2);
    // The height of the wrapped line depends on how the text is measured, so it is read back and
    // used in the sums below instead of a fixed number.
    const int32_t wrapped = panel.GetRewardList().GetItem(1)->GetHeight();
    EXPECT_GT(wrapped, 32);
    EXPECT_EQ(panel.GetExtent().height, 30 + 32 + wrapped + 30 + 10);
    EXPECT_EQ(panel.GetExtent().top, (480 - panel.GetExtent().height) / 2);
    // The width does not change, so the left edge stays where the layout put it while the top
    // moves.
    EXPECT_EQ(panel.GetExtent().left, 170);
}

// The collected lines are read directly, so this test needs no draw. The 12 is not put into the
// money text, because its %s does not accept a number.
TEST_F(RewardsTest, TheAmountsFillTheirOneNumberAndAFormatAskingForTextShowsAsItStands)
{
    CPanelRewards panel(&m_gui);
    panel.AddExperienceLine(250);
    panel.AddMoneyLine(12);
    ASSERT_EQ(panel.GetRewardLines().size(), 2u);
    EXPECT_STREQ(panel.GetRewardLines()[0].m_sText.CStr(), "Experience: 250");
    EXPECT_STREQ(panel.GetRewardLines()[0].m_sIcon.CStr(), "ui_ex_xpoints");
    EXPECT_STREQ(panel.GetRewardLines()[1].m_sText.CStr(), "%s silver");
}

TEST_F(RewardsTest, AStyleMarkedToGoUnannouncedAddsNoLine)
{
    m_talk.m_texts[130054] = "New style: ";
    m_talk.m_texts[140] = "Reed";
    m_talk.m_texts[141] = "Hidden";
    CStyleTable styles;
    CStyleTableEntry shown;
    shown.m_nNameStrRef = 140;
    shown.m_cIcon = "ui_st_reed";
    styles.SetEntry(0, std::move(shown));
    CStyleTableEntry hidden;
    hidden.m_nNameStrRef = 141;
    hidden.m_bSuppressReward = 1;
    styles.SetEntry(1, std::move(hidden));
    // The shared pointer now refers to a local table, which the panel reads while adding style
    // lines. It must be reset before that table goes out of scope.
    CStyleTable::SetShared(&styles);
    CPanelRewards panel(&m_gui);
    // The hidden style goes first, so a line wrongly added for it would take index 0 and fail the
    // text check as well as the count.
    for (int32_t style : {1, 0})
        panel.AddStyleLine(style);
    // The reset stands ahead of the ASSERT because a failed ASSERT leaves the function at once and
    // would leave the pointer to a destroyed table behind.
    CStyleTable::SetShared(nullptr);
    ASSERT_EQ(panel.GetRewardLines().size(), 1u);
    EXPECT_STREQ(panel.GetRewardLines()[0].m_sText.CStr(), "New style: Reed");
    EXPECT_STRCASEEQ(panel.GetRewardLines()[0].m_sIcon.CStr(), "ui_st_reed");
}

TEST_F(RewardsTest, OnlyAConfirmationClosesThePanel)
{
    // The factory is shared beyond this test, so the maker is registered just when no one has done
    // it yet.
    if (!GetPanelFactory().HasMaker(kPanelRewards))
        GetPanelFactory().RegisterMaker(kPanelRewards, MakePanel<CPanelRewards>);
    auto* panel = m_gui.NewPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(panel, nullptr);
    // A hundred draws of 0.1 amount to ten seconds without input.
    for (int i = 0; i < 100; ++i)
        m_gui.Draw(0.1f);
    ASSERT_EQ(m_gui.GetPanel(kPanelRewards), panel) << "no automatic close";
    // The same event with value 0 is not a press and must leave the panel open. Value 1 closes it
    // at once, and from then on the pointer is used no more.
    panel->HandleInputEvent(5, 0);
    EXPECT_EQ(m_gui.GetPanel(kPanelRewards), panel);
    panel->HandleInputEvent(5, 1);
    EXPECT_EQ(m_gui.GetPanel(kPanelRewards), nullptr);
}

} // namespace

// The player's panels that read and change the creature itself: the level-up screen (pending levels taken
// at once, spending and balancing points, Done and Cancel), the conversation-skill statistics and the
// progress list.
#include "frontend/panelcharprogress.h"
#include "frontend/panelconvstats.h"
#include "frontend/panellevelup.h"

#include "app/gamepanels.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/objectstorage.h"

#include "objects/gameobject_fixture.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace leveluptest
{

// Makes the objects these tests need, an area and a player, and gives null for other types. The
// object is newly allocated and passes to the caller.
CGameObject* MakeLevelUpObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeArea:
        return new CArea();
    case kObjectTypePlayerCreature:
        return new CPlayerCreature();
    default:
        return nullptr;
    }
}

// Writes the position and size as the EXTENT struct of a control, a list prototype or the whole
// panel.
void WriteLevelUpRect(CResGFF& gff, const CResStruct& parent, int32_t l, int32_t t, int32_t w, int32_t h)
{
    CResStruct extent;
    gff.AddStructField(&extent, &parent, "EXTENT", 0);
    gff.WriteFieldInt(&extent, l, "LEFT");
    gff.WriteFieldInt(&extent, t, "TOP");
    gff.WriteFieldInt(&extent, w, "WIDTH");
    gff.WriteFieldInt(&extent, h, "HEIGHT");
}

// A full-screen layout of controls by tag, each of `type` (4 label, 5 hilight label, 6 button, 11 list);
// a list gets a button prototype.
vesktest::Bytes BuildTagLayout(const std::vector<std::pair<const char*, int32_t>>& controls)
{
    return vesktest::BuildGff("GUI ",
                              [&](CResGFF& gff, const CResStruct& root)
                              {
                                  WriteLevelUpRect(gff, root, 0, 0, 640, 480);
                                  CResList list;
                                  gff.AddListField(&list, &root, "CONTROLS");
                                  // The ID counts up from 0 in list order and also sets the
                                  // control's place on the screen.
                                  int32_t id = 0;
                                  for (const auto& [tag, type] : controls)
                                  {
                                      CResStruct control;
                                      gff.AddListElement(&control, &list, 0);
                                      gff.WriteFieldInt(&control, type, "CONTROLTYPE");
                                      gff.WriteFieldString(&control, CQorString(tag), "TAG");
                                      gff.WriteFieldInt(&control, id, "ID");
                                      // Rows are 14 apart and 12 high, so plain controls do not
                                      // overlap: ID 0 starts at 10 and ID 3 at 52. The level-up
                                      // layout is the longest with 29 controls, and its last row
                                      // ends at 10 + 14 * 28 + 12 = 414, within the 480 of the
                                      // panel.
                                      WriteLevelUpRect(gff, control, 300, 10 + 14 * id, 200, type == 11 ? 200 : 12);
                                      // A list builds its rows from this prototype, here a button
                                      // 22 high.
                                      if (type == 11)
                                      {
                                          CResStruct proto;
                                          gff.AddStructField(&proto, &control, "PROTOITEM", 0);
                                          gff.WriteFieldInt(&proto, 6, "CONTROLTYPE");
                                          WriteLevelUpRect(gff, proto, 0, 0, 200, 22);
                                      }
                                      ++id;
                                  }
                              });
}

// Gives the panels a campaign with real objects, an experience table and small layouts. A test
// that needs a player makes one itself; one test leaves it out on purpose.
class PlayerPanelsTest : public objtest::AIWorldTest
{
protected:
    // The experience table: level n needs row n.
    std::map<int, std::string> Tables() override
    {
        vesktest::TwoDATable experience;
        experience.columns = {"XP"};
        // The row number is the level, so level 2 needs 100 experience, level 3 needs 300 and
        // level 4 needs 600. Row 0 is there only to keep the numbering in step.
        for (const char* xp : {"0", "0", "100", "300", "600", "1000"})
            experience.Row({xp});
        // This override replaces the base fixture's tables, so the item table has to be supplied
        // again beside the experience table.
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()}, {150, vesktest::Build2DAText(experience)}};
    }

    void SetUp() override
    {
        objtest::AIWorldTest::SetUp();
        std::vector<std::pair<const char*, int32_t>> levelUp;
        // The tags must match the names by which the panel looks up its controls. The L and R
        // labels are the arrows beside the three columns.
        for (const char* tag : {"LabelTitle", "LabelBodyDisplay", "LabelMindDisplay", "LabelSpiritDisplay",
                                "LabelHealth", "LabelFocus", "LabelChi", "LabelHealthDisplay", "LabelFocusDisplay",
                                "LabelChiDisplay", "LabelLevel", "LabelLevelDisplay", "LabelPoints", "lPointsNum",
                                "LabelHelp", "LabelBaseScores", "LabelBodyL", "LabelBodyR", "LabelMindL",
                                "LabelMindR", "LabelSpiritL", "LabelSpiritR", "LBorder"})
            levelUp.push_back({tag, 4});
        for (const char* tag : {"LabelBody", "LabelMind", "LabelSpirit"})
            levelUp.push_back({tag, 5});
        for (const char* tag : {"ButtonDone", "ButtonBalanced", "ButtonCancel"})
            levelUp.push_back({tag, 6});
        Put("second/kyv_levelup.gui", BuildTagLayout(levelUp));
        std::vector<std::pair<const char*, int32_t>> stats = {{"ButtonClose", 6}};
        for (const char* tag : {"lNumCharm", "lCharm1Score", "lCharm2Score", "lNumIntui", "lIntui1Score",
                                "lIntui2Score", "lNumIntim", "lIntimi1Score", "lIntimi2Score"})
            stats.push_back({tag, 4});
        Put("second/kyv_convstats.gui", BuildTagLayout(stats));
        Put("second/kyv_char_prog.gui", BuildTagLayout({{"LabelTitle", 4}, {"ListBoxMain", 11}, {"ButtonBack", 6}}));
        // Done with points left and Cancel both open the confirmation box, so its layout is needed
        // as well.
        Put("second/kyv_confirmation.gui",
            BuildTagLayout({{"LabelMessage", 4}, {"ButtonOK", 6}, {"ButtonCancel", 6}}));
        ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
        // The panel types must be registered before NewPanelAs can create them by number.
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        // The object maker must be in place before MakeActiveArea, which needs an area object.
        SetGameObjectMaker(&MakeLevelUpObject);
        MakeActiveArea();
    }

    // Valid only after SetUp has created the manager.
    CGuiPanelManager& Gui() { return *m_pServices->m_GuiManager.Get(); }

    CPlayerCreature* MakePlayer()
    {
        // This function returns a value, so a fatal ASSERT can't be used here. A failure is
        // recorded, and the caller must still check the result for null.
        EXPECT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        CPlayerCreature* player = Campaign()->GetPlayerCreature();
        if (player)
            player->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return player;
    }

    // A player of level 1 with the scores and meters given and `points` to spend.
    CPlayerCreature* MakePlayer(int32_t body, int32_t mind, int32_t spirit, int32_t points)
    {
        CPlayerCreature* player = MakePlayer();
        if (!player)
            return nullptr;
        // The level is set directly, without experience, so that only what a test does afterwards
        // can leave levels pending.
        player->m_nLevel = 1;
        player->SetAttributes(body, mind, spirit);
        player->SetHealthBase(100);
        // Health starts below its base of 100, so the refill that Done performs can be seen.
        player->SetHealth(40.0f);
        // The three bases differ (health 100, chi 80, focus 60), so a display wired to the wrong
        // one would show a wrong number.
        player->SetChiBase(80);
        player->m_FocusMeter.SetMaximum(60.0f);
        player->m_nUnassignedPts = points;
        return player;
    }

    CPanelLevelUp* OpenLevelUp() { return Gui().NewPanelAs<CPanelLevelUp>(CPanelLevelUp::kPanelType); }
    // Draws one frame. The tests call it last, after their panels have closed, to see that the
    // manager still draws without them.
    void Frame() { Gui().Draw(0.01f); }
    static std::string Text(CGuiLabel& label) { return label.GetText().GetProps().m_sText.CStr(); }

    // Player objects have no blueprint: their name and gender assert.
    vesktest::BoxCapture m_boxes;
};

TEST(LevelUpBalanceTest, TheLowestScoreIsRaisedTowardTheNextUntilThePoolIsSpent)
{
    // The lowest score takes points until it reaches the next higher one, and only then does
    // another get its turn. With 10, 12, 5 and 9 points, Spirit takes 5 to reach 10, Body takes 2
    // to reach 12, and Spirit takes the last 2. With 5, 5, 9 and 3 points, Body takes all three;
    // handing out single points in turn would give 2 and 1.
    struct Case
    {
        int32_t values[3];
        int32_t pool;
        int32_t added[3];
    } const cases[] = {
        {{10, 12, 5}, 4, {0, 0, 4}},
        {{10, 10, 10}, 3, {1, 1, 1}},
        {{10, 12, 5}, 9, {2, 0, 7}},
        // Ties go to Body, then Mind.
        {{5, 5, 9}, 3, {3, 0, 0}},
        {{7, 3, 7}, 0, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.values[0] << "," << c.values[1] << "," << c.values[2] << " + "
                                        << c.pool);
        // Starting from -1 shows that BalancePoints writes all three results itself, including the
        // zeros when the pool is empty.
        int32_t added[3] = {-1, -1, -1};
        CPanelLevelUp::BalancePoints(c.values, c.pool, added);
        EXPECT_EQ(added[0], c.added[0]);
        EXPECT_EQ(added[1], c.added[1]);
        EXPECT_EQ(added[2], c.added[2]);
    }
}

TEST_F(PlayerPanelsTest, OpeningTakesEveryPendingLevelAndOffersAllTheirPoints)
{
    CPlayerCreature* player = MakePlayer(10, 12, 5, 1);
    ASSERT_NE(player, nullptr);
    // Experience gained while polymorphed leaves its levels pending: 350 reaches levels 2 and 3.
    player->m_bPolymorphed = 1;
    // 350 is past the 300 of level 3 but short of the 600 of level 4, so two levels are pending.
    player->SetExperience(350);
    player->m_bPolymorphed = 0;
    // Ending the polymorph does not take the levels by itself. They wait until the panel is
    // opened.
    ASSERT_EQ(player->m_nLevel, 1);
    CPanelLevelUp* panel = OpenLevelUp();
    ASSERT_NE(panel, nullptr);
    // The levels are taken on the player itself when the panel opens, before Done or Cancel is
    // pressed.
    EXPECT_EQ(player->m_nLevel, 3);
    // One point was left over from before, and each of the two new levels adds three, which makes
    // 7.
    EXPECT_EQ(panel->GetRemaining(), 1 + 2 * 3) << "both levels' points at once";
    EXPECT_EQ(Text(panel->m_lPointsNum), "7");
    EXPECT_EQ(Text(panel->m_LabelLevelDisplay), "3");
    // Each level added one to every score.
    EXPECT_EQ(Text(panel->m_LabelBodyDisplay), "12");
    // Spirit goes from 5 to 7 and Body from 10 to 12, one for each of the two levels.
    EXPECT_EQ(Text(panel->m_LabelSpiritDisplay), "7");
    // Body has the focus at the start, so the first raise or lower goes to it.
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_LabelBodyDisplay);
    EXPECT_LT(panel->m_ButtonDone.GetBorder().GetProps().m_fAlpha, 1.0f) << "Done is dimmed while points remain";
}

TEST_F(PlayerPanelsTest, PointsMoveOnlyWithinTheFocusedColumnAndThePool)
{
    CPlayerCreature* player = MakePlayer(10, 12, 5, 2);
    ASSERT_NE(player, nullptr);
    CPanelLevelUp* panel = OpenLevelUp();
    ASSERT_NE(panel, nullptr);

    // Lowering a column at 0 changes nothing.
    panel->HandleInputEvent(18, -1);
    EXPECT_EQ(panel->GetAdded(CPanelLevelUp::kBody), 0);
    EXPECT_EQ(panel->GetRemaining(), 2);

    // Event 22 with 1 raises the focused column by one and takes the point from the pool.
    panel->HandleInputEvent(22, 1);
    EXPECT_EQ(panel->GetAdded(CPanelLevelUp::kBody), 1);
    EXPECT_EQ(Text(panel->m_LabelBodyDisplay), "11");
    // The display previews the new base, 100 + 10 = 110. The player's own base changes only with
    // Done.
    EXPECT_EQ(Text(panel->m_LabelHealthDisplay), "110") << "each Body point adds 10 health";
    EXPECT_TRUE(panel->m_LabelBodyL.IsVisible());
    EXPECT_FALSE(panel->m_LabelMindR.IsVisible()) << "only the focused column shows its arrows";

    // Down from Body goes to Spirit; its two raises take the last point and no more.
    panel->HandleInputEvent(13, -1);
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_LabelSpiritDisplay);
    EXPECT_EQ(panel->GetFocusedColumn(), CPanelLevelUp::kSpirit);
    panel->HandleInputEvent(22, 1);
    // One point is left after Body's raise, so the second of these two raises finds an empty pool
    // and does nothing.
    panel->HandleInputEvent(22, 1);
    EXPECT_EQ(panel->GetAdded(CPanelLevelUp::kSpirit), 1);
    EXPECT_EQ(panel->GetRemaining(), 0);
    // Done becomes fully opaque as soon as the pool reaches 0, and is dimmed again below when a
    // point comes back.
    EXPECT_FLOAT_EQ(panel->m_ButtonDone.GetBorder().GetProps().m_fAlpha, 1.0f);
    EXPECT_FALSE(panel->m_LabelSpiritR.IsVisible()) << "no raise is offered without points";
    // Moving the focus away keeps the points already given to a column.
    EXPECT_EQ(panel->GetAdded(CPanelLevelUp::kBody), 1);

    // A click on an arrow lowers its own column.
    panel->m_LabelBodyL.HandleInputEvent(41, 1);
    EXPECT_EQ(panel->GetAdded(CPanelLevelUp::kBody), 0);
    EXPECT_EQ(panel->GetRemaining(), 1);
    EXPECT_LT(panel->m_ButtonDone.GetBorder().GetProps().m_fAlpha, 1.0f);
}

TEST_F(PlayerPanelsTest, DoneAppliesThePointsOnlyWhenAllAreSpent)
{
    CPlayerCreature* player = MakePlayer(10, 12, 5, 4);
    ASSERT_NE(player, nullptr);
    CPanelLevelUp* panel = OpenLevelUp();
    ASSERT_NE(panel, nullptr);

    // All four points are unspent, so Done only opens a notice; the level-up panel stays open
    // behind it.
    panel->m_ButtonDone.HandleInputEvent(5, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr) << "points left: a notice";
    EXPECT_EQ(box->GetMessageStrRef(), CPanelLevelUp::kPointsLeftStrRef);
    EXPECT_EQ(player->GetSpirit(), 5) << "nothing applied";
    EXPECT_EQ(Gui().GetPanel(CPanelLevelUp::kPanelType), panel);
    box->GetOkButton().HandleInputEvent(5, 1);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);

    // Balance puts all four on Spirit (5 -> 9), then Done applies.
    panel->m_ButtonBalanced.HandleInputEvent(5, 1);
    EXPECT_EQ(Text(panel->m_LabelSpiritDisplay), "9");
    EXPECT_EQ(Text(panel->m_lPointsNum), "0");
    // Each Spirit point adds 10 to the chi base: 80 + 4 * 10 = 120.
    EXPECT_EQ(Text(panel->m_LabelChiDisplay), "120");
    // Done is clicked with event 41 this time. With the pool empty it applies the points and
    // closes the panel without a question.
    panel->m_ButtonDone.HandleInputEvent(41, 1);
    EXPECT_EQ(Gui().GetPanel(CPanelLevelUp::kPanelType), nullptr);
    EXPECT_EQ(player->GetBody(), 10);
    EXPECT_EQ(player->GetMind(), 12);
    EXPECT_EQ(player->GetSpirit(), 9);
    EXPECT_EQ(player->GetChiBase(), 120);
    // Body and Mind got no points, so the health base and the focus maximum keep their values.
    // Only Spirit and the chi base move.
    EXPECT_EQ(player->GetHealthBase(), 100);
    // Health was 40 before, so the refill happens even though its base did not grow.
    EXPECT_FLOAT_EQ(player->GetHealthValue(), 100.0f) << "health is refilled to its base";
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetMaximum(), 60.0f);
    EXPECT_EQ(player->m_nUnassignedPts, 0);
    Frame();
}

TEST_F(PlayerPanelsTest, CancelAsksAndLeavesThePlayerAsItWas)
{
    CPlayerCreature* player = MakePlayer(3, 3, 3, 2);
    ASSERT_NE(player, nullptr);
    CPanelLevelUp* panel = OpenLevelUp();
    ASSERT_NE(panel, nullptr);
    // The focus goes down from Body to Spirit and then to Mind, hence two moves.
    panel->HandleInputEvent(13, -1);
    panel->HandleInputEvent(13, -1);
    EXPECT_EQ(panel->GetFocusedColumn(), CPanelLevelUp::kMind);
    panel->HandleInputEvent(22, 1);
    panel->HandleInputEvent(22, 1);
    // Each Mind point adds 10 to the focus: 60 + 2 * 10 = 80.
    EXPECT_EQ(Text(panel->m_LabelFocusDisplay), "80") << "Mind points raise the focus";

    panel->m_ButtonCancel.HandleInputEvent(5, 1);
    auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetMessageStrRef(), CPanelLevelUp::kCancelQuestionStrRef);
    // OK is pressed with event 9 here instead of 5. Confirming closes the box and the level-up
    // panel together.
    box->GetOkButton().HandleInputEvent(9, 1);
    EXPECT_EQ(Gui().GetPanel(CPanelLevelUp::kPanelType), nullptr);
    EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
    EXPECT_EQ(player->GetMind(), 3);
    // The 80 shown before was only a preview kept by the panel, so the player's meter and its two
    // unspent points are as they were.
    EXPECT_FLOAT_EQ(player->m_FocusMeter.GetMaximum(), 60.0f);
    EXPECT_EQ(player->m_nUnassignedPts, 2);
    Frame();
}

TEST_F(PlayerPanelsTest, WithoutAPlayerTheScreensShowZerosAndApplyNothing)
{
    // No player is made in this test, so the panel opens with nothing to read its scores from.
    CPanelLevelUp* panel = OpenLevelUp();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(Text(panel->m_LabelBodyDisplay), "0");
    EXPECT_EQ(panel->GetRemaining(), 0);
    // The pool is 0, so Done closes the panel without the notice about points left.
    panel->m_ButtonDone.HandleInputEvent(5, 1);
    EXPECT_EQ(Gui().GetPanel(CPanelLevelUp::kPanelType), nullptr);

    auto* stats = Gui().NewPanelAs<CPanelConvStats>(CPanelConvStats::kPanelType);
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(Text(stats->m_lNumCharm), "0");
    // The skill value may be 0, but a base score is shown as at least 1, even without a player.
    EXPECT_EQ(Text(stats->m_lCharm1Score), "1");
    Frame();
}

TEST_F(PlayerPanelsTest, TheConversationSkillsShowTheirValuesAndBaseScoresAtLeastOne)
{
    // Body is 0 and Spirit is -3, both below the smallest score shown, while Mind at 7 is shown
    // unchanged.
    CPlayerCreature* player = MakePlayer(0, 7, -3, 0);
    ASSERT_NE(player, nullptr);
    auto* stats = Gui().NewPanelAs<CPanelConvStats>(CPanelConvStats::kPanelType);
    ASSERT_NE(stats, nullptr);
    // The skills are compared with the player's own getters, so this test does not depend on the
    // formula behind them.
    EXPECT_EQ(Text(stats->m_lNumCharm), std::to_string(player->GetCharm()));
    EXPECT_EQ(Text(stats->m_lNumIntui), std::to_string(player->GetIntuition()));
    EXPECT_EQ(Text(stats->m_lNumIntim), std::to_string(player->GetIntimidate()));
    struct Case
    {
        CGuiLabel* label;
        const char* shown;
    } const cases[] = {
        {&stats->m_lCharm1Score, "1"}, {&stats->m_lCharm2Score, "7"}, {&stats->m_lIntui1Score, "1"},
        {&stats->m_lIntui2Score, "7"}, {&stats->m_lIntimi1Score, "1"}, {&stats->m_lIntimi2Score, "1"},
    };
    // Charm and intuition each show one raised score and Mind's 7. Both scores of intimidation are
    // raised to 1.
    for (const Case& c : cases)
        EXPECT_EQ(Text(*c.label), c.shown);

    // A release or a move leaves it open; a press closes it.
    for (intptr_t value : {0, -1})
    {
        stats->m_ButtonClose.HandleInputEvent(5, value);
        EXPECT_EQ(Gui().GetPanel(CPanelConvStats::kPanelType), stats);
    }
    // This event goes to the panel itself and not to the button, so closing does not depend on
    // hitting the button.
    stats->HandleInputEvent(6, 1);
    EXPECT_EQ(Gui().GetPanel(CPanelConvStats::kPanelType), nullptr);
    Frame();
}

TEST_F(PlayerPanelsTest, TheProgressListShowsKillsThenNotesAndCloses)
{
    CPlayerCreature* player = MakePlayer(5, 5, 5, 0);
    ASSERT_NE(player, nullptr);
    player->m_Stats.m_nKills = 7;
    // Each script value set here becomes one note. With the row for the kills that makes 1 + 2 = 3
    // rows.
    player->m_Stats.SetScriptValue(9001, 3);
    player->m_Stats.SetScriptValue(9002, 4);
    auto* progress = Gui().NewPanelAs<CPanelCharProgress>(CPanelCharProgress::kPanelType);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->m_ListBoxMain.GetItemCount(), 3) << "kills and two notes; no styles are known";
    // Back has the focus from the start, so the list can be left with a single press.
    EXPECT_EQ(progress->GetFocusControl(), &progress->m_ButtonBack);
    progress->m_ButtonBack.HandleInputEvent(5, 1);
    EXPECT_EQ(Gui().GetPanel(CPanelCharProgress::kPanelType), nullptr);
    Frame();
}

} // namespace leveluptest

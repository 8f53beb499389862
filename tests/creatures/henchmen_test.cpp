// The player's companions: finding them by blueprint and tag, their states and the combined companion,
// selection, the trail they follow, and their setup in a fight (the combat form that stands in and goes
// again, the time they fought).
#include "../world/worldfixture.h"
#include "rulesandmodels.h"

#include "base/qorresman.h"
#include "base/resgff.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "world/store.h"
#include "support/gffbuilder.h"

#include <gtest/gtest.h>

namespace
{

using vesktest::TwoDATable;

// Two companions with blueprints, "q00h_reed" (index 0) and "q00h_wren" (index 1, the combat form of reed's
// second form), the combined companion 10 and its two halves 7 and 8; availability by state: 0 none, 1 and 2
// available; combat mode 1 of fighter type 0 switches status 60 on.
class HenchmenTest : public worldtest::WorldTest
{
protected:
    // The order matters here: the blueprints and rules tables are in place before Load, and the
    // player's companion records are reset only once the tables can be read.
    void SetUp() override
    {
        WorldTest::SetUp();
        // The trailing 0 belongs to the blueprint's name only; the henchmen table holds the bare
        // base name, and the lookup by blueprint expects the digit.
        for (const char* name : {"q00h_reed0", "q00h_wren0"})
            vesktest::WriteFile(m_dir.Join("override/") + name + ".cre",
                                vesktest::BuildGff("CRE ", [](CResGFF& gff, const CResStruct& top) {
                                    CResStruct stats;
                                    gff.AddStructField(&stats, &top, "Stats", 0);
                                    gff.WriteFieldDword(&stats, 30, "HealthBase");
                                }));
        // The row number is the state, so state 2 reads "waits" and gives 1. There are rows for 0
        // to 2 only, which makes state 3 the case without a row.
        TwoDATable availability;
        availability.columns = {"Label", "AVAILABLE"};
        availability.Row({"out", "0"});
        availability.Row({"party", "1"});
        availability.Row({"waits", "1"});
        m_rules.Put(62, availability);
        TwoDATable henchmen;
        henchmen.columns = {"Label", "Base", "Mode", "C3", "C4", "C5", "C6", "C7", "C8", "ModeType",
                            "Portrait", "Henchman", "BaseResRef", "CombatSubType0", "CombatSubType1"};
        // Thirteen rows make 0 to 12 the valid indices; the tests use 13 and -1 as the nearest
        // values outside on either side.
        for (int i = 0; i < 13; ++i)
        {
            const std::string base = i == 0 ? "q00h_reed" : i == 1 ? "q00h_wren" : "q00h_h" + std::to_string(i);
            // Only reed's second form names another companion, row 1, to fight in its place. The
            // other rows leave the cell at "****", the 2DA mark for an empty cell.
            const std::string form1 = i == 0 ? "1" : "****";
            // Mode "1" starts every companion on the "fight" row. In CombatSubType0 wren names her
            // own index 1 and the rest have -1, so no first form is replaced in a fight.
            henchmen.Row({"h" + std::to_string(i), base, "1", "", "", "", "", "", "", "0", "po_" + base, "Hm" + std::to_string(i),
                          base, i == 1 ? "1" : "-1", form1});
        }
        m_rules.Put(84, henchmen);
        TwoDATable modes;
        modes.columns = {"Label", "Template", "Targeting", "Value", "Faction", "Script", "Status", "C7", "Kind"};
        // Status -1 means no status to switch on, and kind 0 is refused by IsHenchmanModeAllowed;
        // the mode change test relies on both.
        modes.Row({"none", "", "", "", "", "", "-1", "", "0"});
        // Template 3, faction 9, script 2 and status 60 differ from one another, so a value read
        // from the wrong column shows up in the combat checks.
        modes.Row({"fight", "3", "1", "", "9", "2", "60", "", "1"});
        m_rules.Put(80, modes);
        TwoDATable types;
        types.columns = {"Label", "A", "B", "C"};
        types.Row({"fighter", "1", "", ""});
        m_rules.Put(159, types);
        m_rules.Load();
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeCreature, 1, 4));
        Player()->ResetHenchmanRecords();
        // The hub is pointed at the fixture's own timer, so game time stands still unless a test
        // adds to it. The old pointer is kept for TearDown.
        m_pPreviousTimer = std::exchange(GameObjectServices::Hub().m_pGameTimer, &m_Timer);
        // The timer counts microseconds: adding 2500000 later is expected to give 2.5 seconds of
        // combat time.
        m_Timer.m_nTime = 1000000;
    }
    // The hub must get its old timer back before the fixture goes, because m_Timer is a member and
    // the pointer to it would dangle in the next test.
    void TearDown() override
    {
        GameObjectServices::Hub().m_pGameTimer = m_pPreviousTimer;
        WorldTest::TearDown();
    }

    // The companion in play: spawned (there is no ground to settle on, so it stays where it was made) and made
    // active by hand.
    CCreature* Join(int32_t index, int32_t subtype = 0)
    {
        CPlayerCreature* player = Player();
        // The state comes first, since SelectHenchman refuses a form that is not available and no
        // creature would be made.
        player->SetHenchmanState(index, subtype, 1);
        player->SelectHenchman(index, subtype, kInvalidObjectId, kInvalidObjectId, 0);
        CCreature* companion = player->GetHenchmanObject(index);
        // The creature may be missing if the selection was refused; null is handed on so that the
        // test's own assertion reports it.
        if (companion != nullptr)
            companion->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return companion;
    }

    // Uses the same override folder as the blueprints. The base class owns m_dir, so it exists
    // before this initialiser runs and outlives the tables.
    creaturetest::ScopedRulesTables m_rules{m_dir.Join("override")};
    CWorldTimer m_Timer;
    CWorldTimer* m_pPreviousTimer = nullptr;
};

TEST_F(HenchmenTest, ACompanionIsKnownByItsBlueprintInAnyCaseAndItsExactTag)
{
    CCreature* creature = Object<CCreature>(kObjectTypeCreature, 0, true);
    ASSERT_NE(creature, nullptr);
    struct Case
    {
        const char* blueprint;
        const char* tag;
        int32_t index;
    };
    // Blueprint and tag have to agree on one companion. The failing cases each break one
    // condition: a tag in the wrong case, a blueprint without its digit, and wren's blueprint
    // under reed's tag.
    for (const Case& c : {Case{"Q00H_REED0", "q00h_reed", 0}, Case{"q00h_wren0", "q00h_wren", 1},
                          Case{"q00h_reed0", "Q00H_Reed", -1}, Case{"q00h_reed", "q00h_reed", -1},
                          Case{"q00h_wren0", "q00h_reed", -1}})
    {
        creature->SetResRef(CResRef(c.blueprint));
        creature->SetTag(CQorString(c.tag));
        EXPECT_EQ(Player()->GetHenchmanIndex(creature), c.index) << c.blueprint << " " << c.tag;
    }
    EXPECT_EQ(Player()->GetHenchmanIndex(nullptr), -1);
    // The table name is the base name without the digit, and here case does not matter, unlike for
    // a tag.
    EXPECT_EQ(CPlayerCreature::GetHenchmanIndexByTableName("Q00H_WREN"), 1);
    EXPECT_EQ(CPlayerCreature::GetHenchmanIndexByTableName("q00h_nobody"), -1);
}

TEST_F(HenchmenTest, StatesGiveTheirAvailabilityAndTheCombinedCompanionMirrorsOntoItsHalves)
{
    CPlayerCreature* player = Player();
    EXPECT_EQ(player->m_aHenchmanRecords[3].m_nAvailable, 0) << "row 0 of the availability table";

    // Subtype 1 is written to the second set of fields, m_nState2 and m_nAvailable2, and then
    // carried over to the first set of henchman 8.
    player->SetHenchmanState(10, 1, 1);
    EXPECT_EQ(player->m_aHenchmanRecords[10].m_nState2, 1);
    EXPECT_EQ(player->m_aHenchmanRecords[10].m_nAvailable2, 1);
    EXPECT_EQ(player->m_aHenchmanRecords[8].m_nState, 1) << "subtype 1 is henchman 8";
    EXPECT_EQ(player->m_aHenchmanRecords[8].m_nAvailable, 1);
    // Only the half that belongs to the subtype is touched; henchman 7 follows when subtype 0 is
    // set below.
    EXPECT_EQ(player->m_aHenchmanRecords[7].m_nState, 0);
    player->SetHenchmanState(10, 0, 2);
    EXPECT_EQ(player->m_aHenchmanRecords[7].m_nState, 2);

    // A subtype or index out of range: nothing changes.
    for (const auto& [index, subtype, state] : {std::tuple{3, 2, 1}, {13, 0, 1}, {-1, 0, 1}})
        player->SetHenchmanState(index, subtype, state);
    EXPECT_EQ(player->m_aHenchmanRecords[3].m_nState, 0);

    // The quote is "sel_" and the Henchman cell in lower case. For companion 10 the row is that of
    // the half, so subtype 1 reads "Hm8" from row 8, not "Hm10".
    EXPECT_EQ(player->GetHenchmanQuote(10, 1), CQorString("sel_hm8"));
    EXPECT_EQ(player->GetHenchmanQuote(10, 0), CQorString("sel_hm7"));
    EXPECT_EQ(player->GetHenchmanPortrait(10, 1), CQorString("po_q00h_h8"));
    // Companion 3 is still in state 0, which adds a "d" to the portrait name; henchman 8 above is
    // available and has none.
    EXPECT_EQ(player->GetHenchmanPortrait(3, 0), CQorString("po_q00h_h3d")) << "not in the party";
    // Has to stand before the two calls out of range: each raises one assertion, and the capture
    // counts them.
    vesktest::BoxCapture boxes;
    EXPECT_EQ(player->GetHenchmanQuote(13, 0), CQorString()) << "beyond the records: nothing to read";
    EXPECT_EQ(player->GetHenchmanQuote(-1, 0), CQorString());
    EXPECT_EQ(boxes.AssertCount(), 2);

    // A state the table has no row for is kept; its availability is the table's default (none here), which
    // takes an available companion out.
    player->m_aHenchmanRecords[3].m_nAvailable = 1;
    player->SetHenchmanState(3, 0, 3);
    EXPECT_EQ(player->m_aHenchmanRecords[3].m_nState, 3);
    EXPECT_EQ(player->m_aHenchmanRecords[3].m_nAvailable, 0);
}

TEST_F(HenchmenTest, OnlyAnAvailableFormIsSelectedAndTheLockKeepsTheCompanion)
{
    CPlayerCreature* player = Player();
    player->SelectHenchman(0, 0, kInvalidObjectId, kInvalidObjectId, 0);
    EXPECT_EQ(player->m_nActiveHenchman, -1) << "state 0";
    player->SetHenchmanState(0, 0, 1);
    // State 1 has just made the companion available, so clearing the field by hand shows that
    // availability is checked apart from the state.
    player->m_aHenchmanRecords[0].m_nAvailable = 0;
    player->SelectHenchman(0, 0, kInvalidObjectId, kInvalidObjectId, 0);
    EXPECT_EQ(player->m_nActiveHenchman, -1) << "availability 0";
    // A refused selection must not leave a creature behind either.
    EXPECT_EQ(player->GetHenchmanObject(0), nullptr);

    CCreature* reed = Join(0);
    ASSERT_NE(reed, nullptr) << "made from its blueprint";
    EXPECT_EQ(player->m_nActiveHenchman, 0);
    EXPECT_EQ(reed->GetTag(), CQorString("q00h_reed"));
    EXPECT_TRUE(player->IsSelectedHenchman(reed));

    // Wren is made available first, so that the lock is the only thing left to refuse her.
    player->SetHenchmanState(1, 0, 1);
    player->m_nHenchLock = 1;
    player->SelectHenchman(1, 0, kInvalidObjectId, kInvalidObjectId, 1);
    EXPECT_EQ(player->m_nActiveHenchman, 0) << "locked in";
    player->m_nHenchLock = 0;

    // Out of the party: its availability goes, and so does the selection.
    player->SetHenchmanState(0, 0, 0);
    EXPECT_EQ(player->m_nActiveHenchman, -1);
}

// A new level reaches a companion in play at once unless the companion itself fights; then it waits.
TEST_F(HenchmenTest, ANewLevelWaitsWhileTheCompanionFights)
{
    CPlayerCreature* player = Player();
    CCreature* reed = Join(0);
    ASSERT_NE(reed, nullptr);
    CHenchmanRecord& record = player->m_aHenchmanRecords[0];
    // Only the player's flag is set at first, to show that the companion's own flag decides
    // whether the level waits.
    player->m_bInCombat = 1;
    player->SetHenchmanLevel(0, 2, 1);
    EXPECT_EQ(record.m_nLevel, 2);
    EXPECT_EQ(record.m_bLevelTablePending, 0) << "the player's fight is not the companion's";
    reed->m_bInCombat = 1;
    player->SetHenchmanLevel(0, 3, 1);
    EXPECT_EQ(record.m_nLevel, 3);
    EXPECT_EQ(record.m_bLevelTablePending, 1);
    // Repeating level 3 must not clear the mark, or the level put off during the fight would be
    // lost.
    player->SetHenchmanLevel(0, 3, 1);
    EXPECT_EQ(record.m_bLevelTablePending, 1) << "the same level changes nothing";
    for (const int32_t index : {13, -1})
        player->SetHenchmanLevel(index, 4, 1);
}

TEST_F(HenchmenTest, TheTrailKeepsFivePointsAUnitApart)
{
    CPlayerCreature* player = Player();
    ASSERT_NE(Join(0), nullptr);
    // One frame's record per step: the player moves 0.5, then 1.5, then ...; the interval is waited out.
    const float steps[] = {0.0f, 0.5f, 2.0f, 2.4f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f};
    for (float x : steps)
    {
        player->GetPositional()->SetPosition({x, 0, 0});
        // Thirty counts are just enough for the next record; the check with 29 below is the
        // longest wait still refused.
        player->m_nUpdateCount += 30;
        player->RecordHenchmanTrail();
    }
    const std::vector<Vector>& trail = player->m_aHenchmanTrail;
    // Points 0.5 and 2.4 lie less than a unit from the one before and are skipped. That leaves 0,
    // 2, 4, 6, 8, 10 and 12, and with room for five the first two drop out. The assertion also
    // guards front and back against an empty trail.
    ASSERT_EQ(trail.size(), 5u);
    EXPECT_FLOAT_EQ(trail.front().x, 4.0f) << "the oldest dropped";
    EXPECT_FLOAT_EQ(trail.back().x, 12.0f);
    for (size_t i = 1; i < trail.size(); ++i)
        EXPECT_GE(trail[i].x - trail[i - 1].x, 1.0f);

    // Within the interval nothing is taken.
    player->GetPositional()->SetPosition({20, 0, 0});
    player->m_nUpdateCount += 29;
    player->RecordHenchmanTrail();
    EXPECT_FLOAT_EQ(player->m_aHenchmanTrail.back().x, 12.0f);
}

// A trail point no nearer the player than the companion is behind it: it is passed, and the companion walks
// to the next one instead of standing still while the player waits.
TEST_F(HenchmenTest, TheCompanionPassesTrailPointsBehindItAndWalksToTheNext)
{
    CPlayerCreature* player = Player();
    CCreature* reed = Join(0);
    ASSERT_NE(reed, nullptr);
    player->GetPositional()->SetPosition({0, 0, 0});
    reed->GetPositional()->SetPosition({5, 0, 0});
    // Orders left from joining would spoil the count of queued actions below.
    reed->GetAI()->ClearAllActions();
    // The companion is 5 from the player. The point at 8 is farther away and is passed; the point
    // at 3 is nearer, so it becomes the move and leaves the trail too.
    player->m_aHenchmanTrail = {Vector{8, 0, 0}, Vector{3, 0, 0}};
    player->m_nUpdateCount += 100;
    player->FollowHenchmanTrail();
    EXPECT_TRUE(player->m_aHenchmanTrail.empty()) << "the point behind passed, the next one ordered";
    EXPECT_EQ(reed->GetAI()->GetQueuedActionCount(), 1) << "a move to (3, 0)";

    // A companion already near the player is not ordered anywhere.
    reed->GetAI()->ClearAllActions();
    reed->GetPositional()->SetPosition({1, 0, 0});
    player->m_aHenchmanTrail = {Vector{8, 0, 0}};
    player->m_nUpdateCount += 100;
    player->FollowHenchmanTrail();
    // The point at 8 would count as behind the companion, so its staying shows that nearness to
    // the player is checked before the trail is touched.
    EXPECT_EQ(player->m_aHenchmanTrail.size(), 1u);
    EXPECT_EQ(reed->GetAI()->GetQueuedActionCount(), 0);
}

TEST_F(HenchmenTest, ACompanionWaitingInStateTwoStaysOutOfTheFightAndCountsNoTime)
{
    CPlayerCreature* player = Player();
    CCreature* reed = Join(0);
    ASSERT_NE(reed, nullptr);
    // Written straight into the record, so only the state changes and the companion stays selected
    // and in play.
    player->m_aHenchmanRecords[0].m_nState = 2;
    reed->m_bInCombat = 1;
    player->HenchmanEnterCombat(0);
    EXPECT_FALSE(reed->HasStatus(60));
    // Four seconds pass between enter and leave; they would show in the combat time if the refused
    // entry had started the clock.
    m_Timer.m_nTime += 4000000;
    player->HenchmanLeaveCombat(0, 0);
    EXPECT_EQ(player->m_aHenchmanRecords[0].m_fCombatTime, 0.0f) << "it never entered";

    player->m_aHenchmanRecords[0].m_nState = 1;
    player->HenchmanEnterCombat(0);
    EXPECT_TRUE(reed->HasStatus(60));
    // These values come from row 1 of the mode table: faction 9, template 3, and script 2, whose
    // combat value is set to 1.
    EXPECT_EQ(reed->GetAI()->GetFaction(), 9);
    EXPECT_EQ(reed->m_nCombatTemplate, 3);
    EXPECT_EQ(reed->GetScriptCombatValue(2), 1.0f);
    m_Timer.m_nTime += 2500000;
    player->HenchmanLeaveCombat(0, 0);
    EXPECT_NEAR(player->m_aHenchmanRecords[0].m_fCombatTime, 2.5f, 1e-3f);
    EXPECT_FALSE(reed->HasStatus(60));
    // The timer has not moved since the first leave, so a start time still standing would add the
    // same 2.5 again and give 5.
    player->HenchmanLeaveCombat(0, 0);
    EXPECT_NEAR(player->m_aHenchmanRecords[0].m_fCombatTime, 2.5f, 1e-3f) << "a second leave counts nothing";
}

TEST_F(HenchmenTest, TheCombatFormStandsInForTheFightAndTheCompanionReturnsAfterIt)
{
    CPlayerCreature* player = Player();
    // Wren has to be available herself, as she is selected like any other companion when she steps
    // in.
    player->SetHenchmanState(1, 0, 1);
    CCreature* reed = Join(0, 1);
    ASSERT_NE(reed, nullptr);
    reed->m_bInCombat = 1;
    player->HenchmanEnterCombat(0);
    // The swap fields remember whom to bring back, companion 0 in subtype 1, while the active
    // index already points to wren.
    EXPECT_EQ(player->m_nSwapHenchman, 0) << "reed's second form fights as wren";
    EXPECT_EQ(player->m_nSwapSubtype, 1);
    EXPECT_EQ(player->m_nActiveHenchman, 1);
    CCreature* wren = player->GetHenchmanObject(1);
    ASSERT_NE(wren, nullptr);
    EXPECT_EQ(player->GetHenchmanObject(0), nullptr) << "reed is dismissed meanwhile";

    // The leave is called for wren, the one in play, and not for reed, who started the fight.
    player->HenchmanLeaveCombat(1, 0);
    EXPECT_EQ(player->m_nSwapHenchman, CPlayerCreature::kNoHenchman);
    EXPECT_EQ(player->m_nActiveHenchman, 0);
    // The subtype comes back from the swap as well; without it reed would return in the first
    // form.
    EXPECT_EQ(player->m_aHenchmanRecords[0].m_nCurSubtype, 1);
    EXPECT_NE(player->GetHenchmanObject(0), nullptr);
    EXPECT_EQ(player->GetHenchmanObject(1), nullptr);

    // A companion whose form is its own index keeps it.
    player->SelectHenchman(1, 0, kInvalidObjectId, kInvalidObjectId, 1);
    CCreature* wrenAgain = player->GetHenchmanObject(1);
    ASSERT_NE(wrenAgain, nullptr);
    wrenAgain->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    wrenAgain->m_bInCombat = 1;
    // Wren's CombatSubType0 is 1, her own index, so no swap is recorded and she fights as herself.
    player->HenchmanEnterCombat(1);
    EXPECT_EQ(player->m_nSwapHenchman, CPlayerCreature::kNoHenchman);
    EXPECT_EQ(player->m_nActiveHenchman, 1);
}

TEST_F(HenchmenTest, ChangingTheModeInAFightLeavesAndEntersAgain)
{
    CPlayerCreature* player = Player();
    CCreature* reed = Join(0);
    ASSERT_NE(reed, nullptr);
    reed->m_bInCombat = 1;
    player->HenchmanEnterCombat(0);
    ASSERT_TRUE(reed->HasStatus(60));
    // Row 1 is the mode reed already has from the Mode column, so the fight goes on undisturbed.
    player->SetHenchmanRow(0, 1);
    EXPECT_TRUE(reed->HasStatus(60)) << "the same mode changes nothing";
    // Leaving under the old row takes status 60 off; entering under row 0, whose status is -1,
    // puts nothing in its place.
    player->SetHenchmanRow(0, 0);
    EXPECT_FALSE(reed->HasStatus(60)) << "the new row has no status";
    EXPECT_EQ(player->m_aHenchmanRecords[0].m_nCombatMode, 0u);
    EXPECT_TRUE(player->IsHenchmanModeAllowed(0, 1));
    EXPECT_FALSE(player->IsHenchmanModeAllowed(0, 0)) << "kind 0";
    EXPECT_FALSE(player->IsHenchmanModeAllowed(13, 1));
}

} // namespace

namespace
{
// The companions' store is a copy of the source store's goods, prices and multipliers under its own tag; no
// source store, no copy.
TEST_F(HenchmenTest, TheCompanionsStoreIsACopyOfTheSourceStore)
{
    CPlayerCreature* player = Player();
    EXPECT_EQ(player->MakeHenchmanStore(), 0) << "no source store";
    // The fixture's own set-up makes room for creatures only, so stores need their list before the
    // source can be made.
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeStore, 1, 2));
    CStore* source = Object<CStore>(kObjectTypeStore, 0, true);
    ASSERT_NE(source, nullptr);
    source->SetTag(CQorString("q00h_henchstore"));
    // Setting the tag and entering it in the campaign's tag list are separate steps here; the copy
    // is later found through that same lookup.
    Campaign().AddObjectTag(source->GetTag(), source->GetObjectId(), 1);
    source->m_fBuyMultiplier = 1.25f;
    source->m_fSellMultiplier = 0.5f;
    source->GetInventory()->AddItem(4, 2, 1);
    source->AddBuyPrice(4, 17);
    ASSERT_EQ(player->MakeHenchmanStore(), 1);

    CStore* copy = nullptr;
    // The copy's tag is the source's with an "a" added, which keeps the two apart in a search by
    // tag.
    if (CGameObject* made = Campaign().FindObjectByTag("q00h_henchstorea", -1, OBJECT_TYPE_STORE))
        copy = made->AsStore();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_FLOAT_EQ(copy->m_fBuyMultiplier, 1.25f);
    EXPECT_FLOAT_EQ(copy->m_fSellMultiplier, 0.5f);
    ASSERT_EQ(copy->GetBuyPrices().size(), 1u);
    EXPECT_EQ(copy->GetBuyPrices()[0].m_nPrice, 17);
    // FindItem fills in the position of the stack, which is then used to read the count; -1 is
    // only the start value.
    int32_t stack = -1;
    ASSERT_TRUE(copy->GetInventory()->FindItem(4, &stack)) << "the goods went over";
    EXPECT_EQ(copy->GetInventory()->GetItemAt(stack)->m_nCount, 2);
    EXPECT_TRUE(copy->GetFlagBit(0)) << "in play";
}
} // namespace

// Ground piles in the sample game: what a pile shows, who may pick it up and when, its drift toward the
// player, its expiry, its deletion after its closing animation, and the pile a defeated creature leaves.
#include "app/gameoptions.h"
#include "base/2da.h"
#include "combat/rules.h"
#include "base/objectid.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/animbase.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gem.h"
#include "gui/floaty.h"
#include "objects/groundpile.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "screens/panelrewards.h"
#include "objects/worldtimer.h"
#include "script/scriptevent.h"
#include "world/area.h"

#include "sampleapp_fixture.h"

#include "support/gameclock.h"

#include <cmath>
#include <vector>

namespace
{
using vesktest::AdvanceGameClock;

// Rows of the sample item table.
constexpr int32_t kVeskCoin = 0;
constexpr int32_t kMinorSpirit = 1;
constexpr int32_t kAshStaff = 3;
constexpr int32_t kFerrymansKey = 4;
constexpr int32_t kChiOrb = 6;      // power-up: stays until collected, players only
constexpr int32_t kBattleOrb = 7;   // power-up: open to creatures, combat only, not for the transformed
constexpr int32_t kFleetingOrb = 8; // power-up: lasts 30 s
constexpr int32_t kMossGem = 9;
// Passed to SetStatus as a bare number, as the tests set and read this status by its index.
constexpr int kStatusTransformed = 72;

// Starts a new game for each test and gives short ways to its area, player and creatures. Tests
// either run whole frames through m_loop or call a single object's update, when nothing else may
// move.
class GroundPileEndToEnd : public vesktest::SampleAppTest
{
protected:
    void SetUp() override
    {
        SampleAppTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the game is used.
        if (HasFatalFailure())
            return;
        StartNewGame();
        ASSERT_NE(Area(), nullptr);
        ASSERT_NE(Player(), nullptr);
        // The marsh's own orb lies by the path; the tests place theirs far from it.
        m_nMarshPiles = Area()->m_aGroundPiles.GetCount();
        // A fixed frame time makes movement per frame predictable; the drift test divides by the
        // same 30.
        CCreature::s_fFrameTimeOverride = 1.0f / 30.0f;
    }
    void TearDown() override
    {
        // The override is static and would carry over into later tests, so it is put back even
        // though the fixture object goes away.
        CCreature::s_fFrameTimeOverride = -1.0f;
        SampleAppTest::TearDown();
    }

    CArea* Area() const { return Campaign()->GetActiveArea(); }
    CPlayerCreature* Player() const { return Campaign()->GetPlayerCreature(); }
    // Gives null both for an unknown tag and for an object that is not a creature, so callers
    // assert on the result before using it.
    CCreature* CreatureByTag(const char* tag) const
    {
        CGameObject* object = GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    // Compares addresses without reading the pile, so it may be asked about a pile that the area
    // has already deleted.
    bool Listed(const CGroundPile* pile) const
    {
        for (const CGroundPile* p : Area()->m_aGroundPiles)
            if (p == pile)
                return true;
        return false;
    }
    // A spawned pile of one item at the point (the ground's height is the pile's own business).
    CGroundPile* SpawnAt(int32_t item, const Vector& point, uint8_t durationType = 0, int32_t duration = -1)
    {
        // Not freed here: once spawned, the pile is in the area's list and a later frame deletes
        // it after it closes. A test that wants it gone sooner must take it off the list first.
        auto* pile = new CGroundPile;
        pile->SetContents(item, 1, point, Vector(0.0f, 1.0f, 0.0f), durationType, duration);
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form.
        EXPECT_EQ(pile->Spawn(), 1);
        return pile;
    }
    // A point `distance` from the player along +x, on the marsh's open ground.
    Vector BesidePlayer(float distance) const { return Player()->GetPosition() + Vector(distance, 0.0f, 0.0f); }
    // A pile without a model counts as not playing. The time and length are required outputs that
    // nobody reads.
    static bool Playing(CGroundPile* pile, const char* animation)
    {
        float time = 0.0f;
        float length = 0.0f;
        return pile->GetModel() != nullptr && pile->GetModel()->FindAnimationInstance(animation, &time, &length);
    }
    // The clock stands still and the new game's fade-in holds the AI back: a millisecond on, the events
    // posted so far fall due and are delivered here.
    void DeliverEvents()
    {
        AdvanceGameClock(1);
        GameObjectServices::GetAIMaster()->Update();
    }
    // Raised by the orb's script. Tests compare it with an earlier reading instead of a fixed
    // number.
    int32_t OrbsTaken() const { return Campaign()->m_GlobalVariables.GetInt(1, 0); }

    // Piles already lying in the area after the new game, the baseline for the tests that count
    // piles.
    int32_t m_nMarshPiles = 0;
};

// Fills piles in both ways, by a single item and from an inventory, and expects the same icon from
// each. Two stacks give the test icon even though the staff alone has an icon of its own.
TEST_F(GroundPileEndToEnd, APileShowsItsItemsIconOrTheTestIconAndTakesAPowerUpsSettings)
{
    struct Case
    {
        std::vector<int32_t> items;
        const char* model;
    };
    const Case cases[] = {
        {{kVeskCoin}, "i_vesk"},
        {{kChiOrb}, CGroundPile::kTestIcon}, // its icon cell is empty
        {{kAshStaff}, "i_staff"},
        {{kAshStaff, kFerrymansKey}, CGroundPile::kTestIcon},
    };
    for (const Case& c : cases)
    {
        CGroundPile one;
        one.SetContents(c.items[0], 1, Vector(), Vector(0.0f, 1.0f, 0.0f), 0, -1);
        // SetContents takes one item, so its icon can be compared only in the cases with a single
        // item.
        if (c.items.size() == 1)
        {
            EXPECT_STREQ(one.m_sModelName.CStr(), c.model) << c.items[0];
        }
        CGameObject_Inventory source;
        for (int32_t item : c.items)
            source.AddItem(uint16_t(item), 2, 1);
        CGroundPile dropped;
        dropped.SetContentsFromInventory(&source, Vector(), Vector(0.0f, 1.0f, 0.0f));
        EXPECT_STREQ(dropped.m_sModelName.CStr(), c.model) << c.items.size() << " stacks from " << c.items[0];
        EXPECT_EQ(source.GetCount(), 0) << "the source is left empty";
        // The count is of stacks: the staff and the key together give 2.
        EXPECT_EQ(dropped.m_Inventory.GetCount(), int32_t(c.items.size()));
        // The chi orb is left out because a power-up's row sets the duration in place of the
        // dropped pile's default.
        if (c.items[0] != kChiOrb)
        {
            EXPECT_EQ(dropped.m_nDuration, -1) << "a dropped pile does not expire";
        }
    }
    // A power-up row replaces the pile's own settings.
    CGroundPile battle;
    // Duration type 1 and 99 are passed on purpose: the type 0 read back below can then come only
    // from the power-up's row.
    battle.SetContents(kBattleOrb, 1, Vector(), Vector(0.0f, 1.0f, 0.0f), 1, 99);
    EXPECT_EQ(battle.m_bUseableByNPC, 1);
    EXPECT_FLOAT_EQ(battle.m_fGravityRange, 6.0f);
    EXPECT_EQ(battle.m_bCanUseTransformed, 0);
    EXPECT_EQ(battle.m_bCombatOnly, 1);
    EXPECT_EQ(battle.m_nDurationType, 0);
    CGroundPile fleeting;
    // The reverse case: the pile is given no duration, and the row turns that into type 1 with 30
    // seconds.
    fleeting.SetContents(kFleetingOrb, 1, Vector(), Vector(0.0f, 1.0f, 0.0f), 0, -1);
    EXPECT_EQ(fleeting.m_nDurationType, 1);
    EXPECT_EQ(fleeting.m_nDuration, 30);
}

// The sample item table with one cell replaced, as a table the game's tables can copy.
class GroundPileItemsWithCell : public CQorTable
{
public:
    // Keeps a reference to the table and copies only the replacement text, so the table must
    // outlive this object. The test passes a temporary that lives just for one CopyFrom call.
    GroundPileItemsWithCell(const C2DA& items, int32_t row, int32_t column, const char* text)
        : m_items(items), m_nRow(row), m_nColumn(column), m_sText(text)
    {
    }
    int32_t GetColumnCount() const override { return m_items.GetColumnCount(); }
    int32_t GetRowCount() const override { return m_items.GetRowCount(); }
    bool GetCell(int32_t row, int32_t column, CQorString& out) const override
    {
        // Only the one cell differs. Counts, labels and the other cells are forwarded, so the copy
        // keeps the shape of the original.
        if (row != m_nRow || column != m_nColumn)
            return m_items.GetCell(row, column, out);
        out = m_sText;
        return true;
    }
    bool GetColumnLabel(int32_t column, CQorString& out) const override { return m_items.GetColumnLabel(column, out); }
    bool GetRowLabel(int32_t row, CQorString& out) const override { return m_items.GetRowLabel(row, out); }

private:
    const C2DA& m_items;
    int32_t m_nRow;
    int32_t m_nColumn;
    CQorString m_sText;
};

// Two kinds of bad row behave differently. A bad item row keeps the caller's duration and a range
// of 9, while a bad power-up row overwrites both with zeros.
TEST_F(GroundPileEndToEnd, ItemAndPowerUpRowsOutsideTheirTablesGiveTheTestIconAndTheTablesDefaults)
{
    // An item row past the item table: the test icon and the pile's own settings.
    for (const int32_t row : {-1, 999})
    {
        // Rows -1 and 999 cover both ends, below the first row and past the last.
        CGroundPile pile;
        pile.SetContents(row, 1, Vector(), Vector(0.0f, 1.0f, 0.0f), 1, 12);
        EXPECT_STREQ(pile.m_sModelName.CStr(), CGroundPile::kTestIcon) << row;
        EXPECT_FLOAT_EQ(pile.m_fGravityRange, 9.0f) << row;
        EXPECT_EQ(pile.m_nDurationType, 1) << row;
        EXPECT_EQ(pile.m_nDuration, 12) << row;
    }

    // A power-up whose row lies past the power-up table reads every setting as the table's default.
    C2DA* items = g_pRules->GetTable(ITEM_TABLE_INDEX);
    ASSERT_NE(items, nullptr);
    C2DA original;
    // The replacement reads from this separate copy, because the live table is the one being
    // overwritten. The copy also serves to restore it.
    ASSERT_TRUE(original.CopyFrom(*items));
    // Row 7, column 2 now says 57, which sends the battle orb to a power-up row that does not
    // exist.
    ASSERT_TRUE(items->CopyFrom(GroundPileItemsWithCell(original, kBattleOrb, 2, "57")));
    CGroundPile stray;
    stray.SetContents(kBattleOrb, 1, Vector(), Vector(0.0f, 1.0f, 0.0f), 1, 12);
    // Restored before the checks, as the rules' table is shared and other code would go on reading
    // the changed cell.
    EXPECT_TRUE(items->CopyFrom(original));
    EXPECT_EQ(stray.m_bUseableByNPC, 0);
    EXPECT_FLOAT_EQ(stray.m_fGravityRange, 0.0f);
    EXPECT_EQ(stray.m_bCanUseTransformed, 0);
    // Type 1 and 12 were passed in, so the zeros here and in the next line show that the defaults
    // replace the caller's values.
    EXPECT_EQ(stray.m_nDurationType, 0);
    EXPECT_EQ(stray.m_nDuration, 0);
    EXPECT_EQ(stray.m_bCombatOnly, 0);
}

// Follows one pile through its whole life: appear, taken in the first frame, closing animation,
// end mark, deletion. The steps must stay in this order, since each check depends on how far the
// last frame got.
TEST_F(GroundPileEndToEnd, APileUnderThePlayerIsTakenAtOnceAndDeletedOneUpdateAfterItsAnimationEnds)
{
    const int32_t before = OrbsTaken();
    CGroundPile* pile = SpawnAt(kChiOrb, Player()->GetPosition());
    ASSERT_TRUE(Listed(pile));
    EXPECT_TRUE(Playing(pile, "appear"));
    m_loop->RunFrame();
    // Taken without waiting for the drift's delay.
    EXPECT_EQ(pile->m_bActive, 0);
    EXPECT_EQ(pile->m_Inventory.GetCount(), 0);
    EXPECT_TRUE(Playing(pile, "pickedup"));
    // This frame must not delete the pile, as its closing animation is still running. The events
    // posted by then are delivered next, and among them is the orb's script.
    m_loop->RunFrame();
    DeliverEvents();
    ASSERT_TRUE(Listed(pile)) << "kept while its animation plays";
    EXPECT_EQ(OrbsTaken(), before + 1) << "the orb's script ran for the player";

    // The model's update ends the animation, and its next one sends the end.
    pile->GetModel()->UpdateAnimations(0.5f, true, true);
    pile->GetModel()->UpdateAnimations(0.0f, true, true);
    // The end of the animation only sets this mark. The deletion follows in the next frame, after
    // which the pointer may be compared but not read.
    ASSERT_EQ(pile->m_bDone, 1) << "the animation ended";
    ASSERT_TRUE(Listed(pile)) << "not deleted before the next update";
    m_loop->RunFrame();
    EXPECT_FALSE(Listed(pile));
    EXPECT_EQ(Area()->m_aGroundPiles.GetCount(), m_nMarshPiles);
}

// What the player walks over goes where its category says: the staff into the inventory with its floating
// text, the key into the inventory, the gem among the carried gems, and the three onto the rewards panel, the spirit
// and the coin nowhere.
TEST_F(GroundPileEndToEnd, ThePlayerTakesEachItemItsCategorysWay)
{
    CPlayerCreature* player = Player();
    // Emptied so that the count of 2 further down comes from this test's items alone.
    player->GetInventory()->ClearStacks();
    const size_t gems = player->m_aGems.size();
    // Counts the floating texts over the player that carry one particular string. The test looks
    // at the difference, so texts already on show do not matter.
    auto weaponTexts = [&] {
        int count = 0;
        for (const CFloatyLabelRecord& label : GetTransientFloaties())
            count += label.objectId == player->GetObjectId() && label.strRef == 41777 ? 1 : 0;
        return count;
    };
    const int texts = weaponTexts();
    std::vector<CGroundPile*> piles;
    for (int32_t item : {kAshStaff, kFerrymansKey, kMossGem, kMinorSpirit, kVeskCoin})
        piles.push_back(SpawnAt(item, Player()->GetPosition()));
    // One frame is enough for all five, since piles under the player need no drift and no delay.
    m_loop->RunFrame();
    for (CGroundPile* pile : piles)
        EXPECT_EQ(pile->m_bActive, 0) << "every pile was taken";

    int32_t index = 0;
    EXPECT_TRUE(player->GetInventory()->FindItem(uint16_t(kAshStaff), &index));
    EXPECT_TRUE(player->GetInventory()->FindItem(uint16_t(kFerrymansKey), &index));
    EXPECT_EQ(player->GetInventory()->GetCount(), 2) << "neither the gem, the spirit nor the coin";
    EXPECT_EQ(weaponTexts(), texts + 1) << "the staff is announced";
    // Fatal, because the next line reads the last gem.
    ASSERT_EQ(player->m_aGems.size(), gems + 1);
    EXPECT_EQ(player->m_aGems.back()->m_nItemId, kMossGem);
    // The staff, the key and the gem are shown on the rewards panel, the gem last.
    auto* rewards = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(rewards, nullptr);
    // Five piles were taken but only three lines appear; the spirit and the coin add none.
    ASSERT_EQ(rewards->GetRewardLines().size(), 3u);
    EXPECT_STREQ(rewards->GetRewardLines().back().m_sIcon.CStr(), "i_stone");
    // The list is empty once the panel has its lines, so the same items are not put up a second
    // time.
    EXPECT_EQ(player->m_aFeedbackItems.GetCount(), 0) << "shown once";
}

TEST_F(GroundPileEndToEnd, APileExpiresAtItsTimeAndACombatOnlyPileGoesWhenThePlayerLeavesCombat)
{
    // The piles lie 12 and 14 units away, past the chi orb's range of 9, so that distance keeps
    // the lasting one from being collected.
    CGroundPile* fleeting = SpawnAt(kFleetingOrb, BesidePlayer(-12.0f));
    CGroundPile* lasting = SpawnAt(kChiOrb, BesidePlayer(-14.0f));
    // Stops one millisecond short of the 30 seconds, so the single millisecond added below tests
    // the exact boundary.
    AdvanceGameClock(29999);
    m_loop->RunFrame();
    EXPECT_EQ(fleeting->m_bActive, 1);
    AdvanceGameClock(1);
    m_loop->RunFrame();
    EXPECT_EQ(fleeting->m_bActive, 0) << "gone 30 000 ms after it spawned";
    EXPECT_TRUE(Playing(fleeting, "disappear"));
    // A whole hour passes. The fleeting pile has closed by now and is not touched again after this
    // frame.
    AdvanceGameClock(3600000);
    m_loop->RunFrame();
    EXPECT_EQ(lasting->m_bActive, 1) << "a pile without a duration stays until collected";

    // Set before the pile's first frame, as a frame with the player out of combat closes a
    // combat-only pile.
    Player()->m_bInCombat = 1;
    CGroundPile* battle = SpawnAt(kBattleOrb, BesidePlayer(-12.0f));
    m_loop->RunFrame();
    EXPECT_EQ(battle->m_bActive, 1);
    Player()->m_bInCombat = 0;
    m_loop->RunFrame();
    EXPECT_EQ(battle->m_bActive, 0);
    EXPECT_TRUE(Playing(battle, "disappear"));
}

TEST_F(GroundPileEndToEnd, APileDriftsTowardThePlayerAfterItsDelayWithinTheRangeTheDifficultyAllows)
{
    struct Case
    {
        int32_t difficulty;
        float distance;
        uint32_t msAfterSpawn;
        bool drifts;
    };
    const Case cases[] = {
        {1, 4.4f, 5001, true},  // half of the range of 9
        {1, 4.6f, 5001, false},
        {0, 8.9f, 5001, true},  // the whole range
        {2, 1.5f, 5001, false}, // never at 2 or more
        {0, 2.0f, 5000, false}, // the delay has not passed
    };
    for (const Case& c : cases)
    {
        g_pAppBase->m_pOptions->m_nCombatDifficulty = c.difficulty;
        // Each case needs a fresh pile, because the delay counts from its own spawning.
        CGroundPile* pile = SpawnAt(kChiOrb, BesidePlayer(c.distance));
        // Measured after spawning and not taken from the table, since the pile settles its own
        // height.
        const float start = Vector::Length(Player()->GetPosition() - pile->GetPosition());
        AdvanceGameClock(c.msAfterSpawn);
        // Updates the pile alone instead of running a frame, so the player stays put and the
        // change in distance is the pile's movement.
        pile->Update();
        const float after = Vector::Length(Player()->GetPosition() - pile->GetPosition());
        if (c.drifts)
        {
            // The speed grows as the pile gets nearer. From 4.4 away it is about 5.6 a second, or
            // 0.187 in a frame of 1/30 s; from 8.9 it is about 1.1, or 0.037.
            EXPECT_NEAR(start - after, (10.0f - start) / 30.0f, 0.02f)
                << c.difficulty << " at " << c.distance << ": a frame at 10 less the distance";
        }
        else
        {
            EXPECT_FLOAT_EQ(after, start) << c.difficulty << " at " << c.distance;
        }
        // Off the list before the delete, or the area would keep a pointer to freed memory.
        Area()->m_aGroundPiles.Remove(pile);
        delete pile;
    }
}

// Calls PickUp directly, so distance and the player-only rule do not come into it and only the
// pile's own refusals are tested.
TEST_F(GroundPileEndToEnd, OnlyALivingCreatureTakesAPileAndATransformedOneOnlyWhenThePileAllows)
{
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    heron->GetInventory()->ClearStacks();
    CGroundPile* pile = SpawnAt(kBattleOrb, BesidePlayer(-12.0f));
    // A null creature must be ignored. The check after the dying creature covers this call too.
    pile->PickUp(nullptr);
    heron->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    pile->PickUp(heron);
    EXPECT_EQ(pile->m_bActive, 1) << "a dying creature";
    // Withdrawn before the next attempt, so that being transformed is the only reason left for a
    // refusal.
    heron->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
    heron->SetStatus(kStatusTransformed, 1, -1, 2.0f);
    pile->PickUp(heron);
    EXPECT_EQ(pile->m_bActive, 1) << "the battle orb refuses transformed creatures";

    // The heron is still transformed here, so the different result comes from the pile's setting.
    CGroundPile* chi = SpawnAt(kChiOrb, BesidePlayer(-14.0f));
    chi->PickUp(heron);
    EXPECT_EQ(chi->m_bActive, 0) << "the chi orb allows them";
    EXPECT_EQ(chi->m_Inventory.GetCount(), 0);
    EXPECT_EQ(heron->GetInventory()->GetCount(), 1) << "a creature keeps a power-up it cannot use";
}

TEST_F(GroundPileEndToEnd, ACreatureThatObtainsPowerUpsTakesAnOpenPileCloserThanHalfAUnit)
{
    CCreature* heron = CreatureByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    // Without this flag the test would not stand for a creature that obtains power-ups; the three
    // piles below then differ only in distance and in who may use them.
    heron->m_bObtainPowerUp = 1;
    const Vector at = heron->GetPosition();
    // Exactly half a unit away, which is already too far; the pile at 0.49 is taken.
    CGroundPile* far = SpawnAt(kBattleOrb, at + Vector(0.5f, 0.0f, 0.0f));
    CGroundPile* closed = SpawnAt(kChiOrb, at + Vector(0.0f, 0.3f, 0.0f));
    CGroundPile* near = SpawnAt(kBattleOrb, at + Vector(-0.49f, 0.0f, 0.0f));
    // Confirms the distance after spawning, because a change in height would move the pile out of
    // reach and hide the boundary being tested.
    ASSERT_NEAR(Vector::Length(far->GetPosition() - heron->GetPosition()), 0.5f, 1e-4f);
    heron->UpdateGroundPiles();
    EXPECT_EQ(near->m_bActive, 0);
    EXPECT_EQ(far->m_bActive, 1);
    EXPECT_EQ(closed->m_bActive, 1) << "the chi orb is for the player only";
    // The open pile out of reach starts the countdown; 165 updates later it is pending.
    EXPECT_EQ(heron->m_nPickUpCountdown, CCreature::kPilePickUpCountdown);
    // The call above only started the countdown, so a full count of further calls is needed to
    // reach pending.
    for (int i = 0; i < CCreature::kPilePickUpCountdown; ++i)
        heron->UpdateGroundPiles();
    EXPECT_EQ(heron->m_bPilePending, 1);
}

TEST_F(GroundPileEndToEnd, ADefeatedCreatureLeavesOnePileOfItsItemsButNotWithoutItemsOrAsThePlayer)
{
    // Hands the event straight to the creature, so its effect is there when the call returns, with
    // no clock or AI update in between.
    auto die = [](CCreature* creature)
    {
        auto* event = new CScriptEvent;
        event->m_nType = 10;
        CAIVariantData payload;
        payload.SetScriptEvent(event);
        creature->EventHandler(AI_EVENT_SCRIPT_EVENT, kInvalidObjectId, payload, 0, 0);
    };
    CCreature* heron = CreatureByTag("cr_heron");
    CCreature* warden = CreatureByTag("cr_warden");
    ASSERT_NE(heron, nullptr);
    ASSERT_NE(warden, nullptr);
    // Both start empty: the heron then carries just the three known items, and the warden has
    // nothing to leave.
    heron->GetInventory()->ClearStacks();
    warden->GetInventory()->ClearStacks();
    for (int32_t item : {kMinorSpirit, kAshStaff, kFerrymansKey})
        heron->GetInventory()->AddItem(uint16_t(item), 1, 1);
    die(heron);
    // Fatal, because the last pile in the list is taken to be the heron's.
    ASSERT_EQ(Area()->m_aGroundPiles.GetCount(), m_nMarshPiles + 1);
    CGroundPile* pile = Area()->m_aGroundPiles.GetLast();
    EXPECT_EQ(pile->m_Inventory.GetCount(), 3);
    EXPECT_EQ(heron->GetInventory()->GetCount(), 0);
    // Only x and y are compared, since the height is the pile's own.
    EXPECT_NEAR(pile->GetPosition().x, heron->GetPosition().x, 1e-4f);
    EXPECT_NEAR(pile->GetPosition().y, heron->GetPosition().y, 1e-4f);
    EXPECT_STREQ(pile->m_sModelName.CStr(), CGroundPile::kTestIcon);

    // The warden's loot row drops power-ups of its own (LootEndToEnd); here only its items count.
    warden->m_LootDrops.m_bRewardActive = 0;
    die(warden);
    // The player gets an item first, so an empty inventory cannot be the reason that no pile
    // appears.
    Player()->GetInventory()->AddItem(uint16_t(kAshStaff), 1, 1);
    die(Player());
    // Still one more than at the start: the heron's pile, with none from the warden or the player.
    EXPECT_EQ(Area()->m_aGroundPiles.GetCount(), m_nMarshPiles + 1);
}

TEST_F(GroundPileEndToEnd, APileWithoutAModelOrAnAreaIsRefusedAndJoinsNoList)
{
    // Collects the assertion boxes so that their number and text can be checked.
    vesktest::BoxCapture boxes;
    // A local object works here only because a refused pile joins no list; a spawned one would
    // leave the area pointing at a dead local.
    CGroundPile pile;
    pile.SetContents(kAshStaff, 1, BesidePlayer(-12.0f), Vector(0.0f, 1.0f, 0.0f), 0, -1);
    // Set after SetContents, which chooses a model name itself and would overwrite this one.
    pile.m_sModelName = "no_such_icon";
    EXPECT_EQ(pile.Spawn(), 0);
    ASSERT_EQ(boxes.AssertCount(), 1);
    EXPECT_NE(boxes.Boxes()[0].text.find("No model for this ground pile. Missing resource?"), std::string::npos);
    EXPECT_FALSE(Listed(&pile));
    EXPECT_EQ(pile.m_bActive, 0);

    // With no active area to lie in, a pile is refused too, so its owner frees it.
    const uint32_t areaId = Campaign()->m_nActiveAreaId;
    Campaign()->m_nActiveAreaId = kInvalidObjectId;
    ASSERT_EQ(GameObjectServices::GetActiveArea(), nullptr);
    CGroundPile homeless;
    homeless.SetContents(kChiOrb, 1, BesidePlayer(-12.0f), Vector(0.0f, 1.0f, 0.0f), 0, -1);
    EXPECT_EQ(homeless.Spawn(), 0);
    Campaign()->m_nActiveAreaId = areaId;
    EXPECT_EQ(homeless.m_bActive, 0);
    EXPECT_EQ(homeless.GetModel(), nullptr);
    // Still the one box from the first pile, so the second refusal raised none.
    EXPECT_EQ(boxes.AssertCount(), 1) << "a refused pile is no missing model";
}

TEST_F(GroundPileEndToEnd, APileWhoseModelCannotPlayItsClosingAnimationStillGoesAtTheNextUpdate)
{
    // The lamp has no animations: no end event would ever come.
    auto* pile = new CGroundPile;
    pile->SetContents(kChiOrb, 1, BesidePlayer(-12.0f), Vector(0.0f, 1.0f, 0.0f), 0, -1);
    pile->m_sModelName = "lamp01";
    ASSERT_EQ(pile->Spawn(), 1);
    // Closes the pile directly. It stays listed after this call because removal is left to the
    // frame's update.
    pile->PickUp(Player());
    EXPECT_EQ(pile->m_bActive, 0);
    ASSERT_TRUE(Listed(pile));
    m_loop->RunFrame();
    EXPECT_FALSE(Listed(pile));
}

TEST_F(GroundPileEndToEnd, HiddenPilesLeaveTheSceneAndCannotBeTakenUntilShownAgain)
{
    CGroundPile* pile = SpawnAt(kChiOrb, BesidePlayer(-12.0f));
    ASSERT_NE(pile->GetModel()->GetScene(), nullptr);
    Area()->ShowGroundPiles(0);
    EXPECT_EQ(pile->m_bActive, 0);
    EXPECT_EQ(pile->GetModel()->GetScene(), nullptr);
    // Moved under the player, where a shown pile would be taken at once, so only being hidden can
    // keep it from being collected.
    pile->SetPosition(Player()->GetPosition());
    m_loop->RunFrame();
    EXPECT_EQ(pile->m_Inventory.GetCount(), 1) << "a hidden pile is not collected";
    Area()->ShowGroundPiles(1);
    EXPECT_EQ(pile->m_bActive, 1);
    EXPECT_NE(pile->GetModel()->GetScene(), nullptr);
    // The pile has not moved since, so showing it again is what lets this frame collect it.
    m_loop->RunFrame();
    EXPECT_EQ(pile->m_Inventory.GetCount(), 0);
}

TEST_F(GroundPileEndToEnd, TheMarshsOrbDriftsToThePlayerAndRaisesTheOrbCount)
{
    // Fatal, as the next line takes the first pile in the list.
    ASSERT_EQ(m_nMarshPiles, 1) << "the start script lays the orb";
    CGroundPile* orb = Area()->m_aGroundPiles[0];
    EXPECT_STREQ(orb->m_sModelName.CStr(), CGroundPile::kTestIcon);
    EXPECT_NEAR(orb->GetPosition().x, 2.5f, 1e-4f);
    EXPECT_NEAR(orb->GetPosition().y, 4.0f, 1e-4f);
    ASSERT_NE(orb->GetModel(), nullptr);
    EXPECT_NE(orb->GetModel()->GetScene(), nullptr) << "it shows in the marsh";
    const int32_t before = OrbsTaken();
    // One millisecond past the drift's delay of 5000.
    AdvanceGameClock(5001);
    // Allows 60 frames, 2 seconds at the fixed frame time. The loop stops as soon as the orb
    // closes, before a later frame can delete it, so reading it below is still valid.
    for (int frame = 0; frame < 60 && orb->m_bActive != 0; ++frame)
        m_loop->RunFrame();
    EXPECT_EQ(orb->m_bActive, 0) << "it came to the player";
    // The pickup only posts the script's event, so the count rises after this delivery.
    DeliverEvents();
    EXPECT_EQ(OrbsTaken(), before + 1);
}

} // namespace

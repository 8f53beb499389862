// Creature targeting: relations, modes and script targets, the player's marker and health bar, provoking
// after a target switch, target acquisition and the hand-off of the player between hostiles.
#include "combat/creaturetargeting.h"

#include "base/twoda_fixture.h"
#include "creatures/playercreature.h"
#include "gui/floaty.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_fixture.h"
#include "platform/crt/crt.h"
#include "support/testenv.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace targetingtest
{
// The id that stands for no object; the tests expect it wherever a current, locked or assigned
// target has been cleared or was never set.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// Factions: 0 the player, 1 its friends, 2 hostile to both, 3 neutral to everyone. A reputation is asked
// from the side that is not the player: the row is the other side's faction, the column the asker's.
enum : int32_t
{
    kFactionPlayer = 0,
    kFactionFriend = 1,
    kFactionHostile = 2,
    kFactionNeutral = 3,
};

// The player at the origin of the active area, creatures standing far off, two placeables and one
// running combat area that the test's fighters join.
class TargetingWorld : public objtest::AIWorldTest
{
protected:
    // Slots 0 to 5. The relations test fills all six, so a test that needs another fighter has to
    // raise this number.
    static constexpr uint32_t kCreatures = 6;

    std::map<int, std::string> Tables() override
    {
        // The marker and the engaged effect: texture effects without a model, enough to be made and ended.
        vesktest::TwoDATable effects;
        effects.columns = {"Label", "Model", "Type"};
        effects.rowLabels = {"8009", "8016"};
        effects.cells = {{"Marker", "", "T"}, {"Engaged", "", "T"}};
        vesktest::TwoDATable appearances;
        appearances.columns = {"Label", "Model"};
        // This is row 0, which the health bar test selects with SetAppearanceOverride(0); it then
        // expects the label "Raider" as the text on the bar.
        appearances.Row({"Raider", "body01"});
        return {{CCreature::kAppearanceTable, vesktest::Build2DAText(appearances)},
                {7, vesktest::Build2DAText(effects)}};
    }

    std::map<std::string, std::string> NamedTables() override
    {
        vesktest::TwoDATable table;
        // There is no column for faction 0, since the player is not the asking side. When a
        // hostile asks about the player, row Player and column F2 give 0, which makes them
        // enemies; a friend asking about the player finds 100 under F1, and a value of 50 is
        // neutral.
        table.columns = {"Label", "F1", "F2", "F3"};
        table.Row({"Player", "100", "0", "50"});
        table.Row({"Friend", "100", "0", "50"});
        table.Row({"Hostile", "0", "100", "50"});
        table.Row({"Neutral", "50", "50", "100"});
        return {{"repute", vesktest::Build2DAText(table)}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        // The maker is swapped before the lists are allocated, because the static_cast to CTrigger
        // below is valid only if the trigger slot holds a real CTrigger. Other types still go to
        // the shared test maker.
        m_PreviousMaker = SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type);
        });
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, kCreatures, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 2, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 1, 0));
        Player()->SetFlags(Player()->GetFlags() | OBJECT_FLAG_ACTIVE);
        Player()->GetPositional()->SetPosition({0.0f, 0.0f, 0.0f});
        Player()->GetAI()->SetFaction(kFactionPlayer);
        Player()->m_bInCombat = 1;
        m_pTrigger = static_cast<CTrigger*>(Campaign()->GetSlotObject(kObjectTypeTrigger, 0));
        m_pFight = m_pTrigger->CreateCombatArea();
        m_pFight->SetCombatState(1);
        // Join uses both m_pTrigger and m_pFight, so it can run only after the trigger is fetched
        // and its combat area created.
        Join(*Player());
        // The creatures are parked from (50, 50) to (50, 45), at least 67 units from the player,
        // so that a slot a test does not use is not a near candidate when targets are searched
        // for. Fighter moves the ones that take part.
        for (uint32_t slot = 0; slot < kCreatures; ++slot)
            Creature(slot)->GetPositional()->SetPosition({50.0f, 50.0f - float(slot), 0.0f});
        // Target choice rolls random numbers; a fixed seed makes every test start from the same
        // sequence, whatever ran before it.
        crt::srand(1);
    }

    void TearDown() override
    {
        // The maker outlives the test, so the earlier one is put back; otherwise tests that follow
        // would go on creating objects through this fixture's function.
        SetGameObjectMaker(m_PreviousMaker);
        AIWorldTest::TearDown();
    }

    CPlayerCreature* Player() { return Campaign()->GetPlayerCreature(); }
    CCreature* Creature(uint32_t slot) { return Campaign()->GetSlotObject(kObjectTypeCreature, slot)->AsCreature(); }
    CArtPlaceable* Placeable(uint32_t slot, uint32_t flags)
    {
        CArtPlaceable* placeable = Campaign()->GetSlotObject(kObjectTypePlaceable, slot)->AsPlaceable();
        // The mask is applied last, so the placeable ends up targetable even if the slot had the
        // untargetable flag before or the caller passes it in.
        placeable->SetFlags((placeable->GetFlags() | OBJECT_FLAG_ACTIVE | flags) & ~OBJECT_FLAG_UNTARGETABLE);
        return placeable;
    }
    // Membership is recorded on both sides: the area lists the creature, and the creature lists
    // the trigger. Both entries are needed for a normal fighter; the relations test empties the
    // creature's own list to put it outside the areas.
    void Join(CCreature& creature)
    {
        m_pFight->AddParticipant(creature.GetObjectId());
        creature.m_TriggerIds.AddUnique(m_pTrigger->GetObjectId());
    }
    // An active fighter of the faction in the fight at the point.
    CCreature* Fighter(uint32_t slot, int32_t faction, const Vector& at)
    {
        // The slot's existing creature is changed in place, so calling this twice with one slot in
        // a test gives the same creature and not a second fighter.
        CCreature* creature = Creature(slot);
        creature->SetFlags(creature->GetFlags() | OBJECT_FLAG_ACTIVE);
        creature->GetPositional()->SetPosition(at);
        creature->GetAI()->SetFaction(faction);
        creature->m_bInCombat = 1;
        Join(*creature);
        return creature;
    }
    // Whether the object shows the target marker (made and not ended).
    static bool HasMarker(CGameObject& object)
    {
        const CGameObject_VisualEffects& effects = *object.GetVisualEffects();
        for (int32_t i = 0; i < effects.GetEffectCount(); ++i)
        {
            const CVisualEffect* effect = effects.GetEffectAt(i);
            // An ended effect may still be in the list for a while, so finding the id is not
            // enough. Without the second condition a marker that has moved on would still count on
            // the old target.
            if (effect->GetId() == CCreatureTargeting::kMarkerEffect && !effect->IsFinished())
                return true;
        }
        return false;
    }

    GameObjectMaker m_PreviousMaker = nullptr;
    CTrigger* m_pTrigger = nullptr;
    // Created by the trigger; the fixture keeps a plain pointer and does not delete it.
    CTriggerCombatArea* m_pFight = nullptr;
};

// The outsider, the handed-off creature and the dying one all belong to the hostile faction.
// Reputation alone would rate each of them hostile, so the expected relations show that these
// states take precedence over it.
TEST_F(TargetingWorld, RelationsFollowLifeAreasHandOffsAndReputation)
{
    CCreature* hostile = Fighter(0, kFactionHostile, {3.0f, 0.0f, 0.0f});
    CCreature* friendly = Fighter(1, kFactionFriend, {0.0f, 3.0f, 0.0f});
    CCreature* neutral = Fighter(2, kFactionNeutral, {0.0f, -3.0f, 0.0f});
    CCreature* outside = Fighter(3, kFactionHostile, {-3.0f, 0.0f, 0.0f});
    // Emptying the list undoes one half of Join: the combat area still counts this creature as a
    // participant, but it no longer shares a trigger with the player.
    outside->m_TriggerIds.SetSize(0);
    CCreature* handedOff = Fighter(4, kFactionHostile, {-3.0f, 3.0f, 0.0f});
    handedOff->m_Targeting.m_bHandedOff = 1;
    CCreature* dead = Fighter(5, kFactionHostile, {-3.0f, -3.0f, 0.0f});
    dead->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);

    const CCreatureTargeting& mine = Player()->m_Targeting;
    struct Case
    {
        const char* what;
        CCreature* candidate;
        // Zero skips the test for shared areas. The same outsider is then rated by reputation and
        // comes out hostile, which is why it appears twice in the table.
        int32_t checkAreas;
        int32_t relation;
    };
    const Case cases[] = {
        {"none", nullptr, 1, CCreatureTargeting::kRelationNeutral},
        {"itself", Player(), 1, CCreatureTargeting::kRelationNeutral},
        {"dying", dead, 1, CCreatureTargeting::kRelationNone},
        {"outside the areas", outside, 1, CCreatureTargeting::kRelationOutsideArea},
        {"outside, not asked", outside, 0, CCreatureTargeting::kRelationHostile},
        {"handed off", handedOff, 1, CCreatureTargeting::kRelationHandedOff},
        {"hostile", hostile, 1, CCreatureTargeting::kRelationHostile},
        {"friendly", friendly, 1, CCreatureTargeting::kRelationFriendly},
        {"neutral", neutral, 1, CCreatureTargeting::kRelationNeutral},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mine.ClassifyTarget(c.candidate, c.checkAreas), c.relation) << c.what;
    // Asked the other way round, from the side that is not the player.
    EXPECT_EQ(hostile->m_Targeting.ClassifyTarget(Player(), 1), CCreatureTargeting::kRelationHostile);
    // Must be checked before the status changes, since it proves that the refusal below comes from
    // the paralysis and not from the relation.
    EXPECT_TRUE(hostile->IsHostileTarget(Player()));
    // Only the asking creature's status changes; the player is the same as a moment ago.
    hostile->SetStatus(1, 1, -1, 2.0f);
    EXPECT_FALSE(hostile->IsHostileTarget(Player())) << "a paralysed creature rates nobody a target";
}

TEST_F(TargetingWorld, ModesNeedAFriendOfThePlayerAndModeZeroClearsTheTarget)
{
    CCreature* friendly = Fighter(0, kFactionFriend, {0.0f, 3.0f, 0.0f});
    CCreature* hostile = Fighter(1, kFactionHostile, {3.0f, 0.0f, 0.0f});
    CCreature* other = Fighter(2, kFactionHostile, {3.0f, 3.0f, 0.0f});
    CCreatureTargeting& targeting = friendly->m_Targeting;

    targeting.SetMode(CCreatureTargeting::kModePlayersTarget);
    EXPECT_EQ(targeting.GetMode(), CCreatureTargeting::kModePlayersTarget);
    friendly->SetTarget(hostile->GetObjectId(), 0);
    // Without a target in place here, the check for a cleared one below would pass even if the
    // mode change did nothing.
    ASSERT_EQ(friendly->GetCurrentTargetId(), hostile->GetObjectId());
    targeting.SetMode(CCreatureTargeting::kModeFree);
    EXPECT_EQ(targeting.GetMode(), CCreatureTargeting::kModeFree);
    EXPECT_EQ(friendly->GetCurrentTargetId(), kNone) << "mode 0 after mode 1 clears the target";

    // A creature that is not the player's friend stays free; a mode outside the three changes nothing.
    hostile->m_Targeting.SetMode(CCreatureTargeting::kModeNotPlayersTarget);
    // The request is dropped silently: SetMode gives no result, so a caller learns of the refusal
    // only by reading the mode back.
    EXPECT_EQ(hostile->m_Targeting.GetMode(), CCreatureTargeting::kModeFree);
    targeting.SetMode(7);
    EXPECT_EQ(targeting.GetMode(), CCreatureTargeting::kModeFree);

    // Mode 1 accepts only the player's target, mode 2 anything else.
    Player()->SetCurrentTargetId(hostile->GetObjectId());
    targeting.SetMode(CCreatureTargeting::kModePlayersTarget);
    EXPECT_TRUE(targeting.AcceptsByMode(hostile->GetObjectId()));
    EXPECT_FALSE(targeting.AcceptsByMode(other->GetObjectId()));
    targeting.SetMode(CCreatureTargeting::kModeNotPlayersTarget);
    EXPECT_FALSE(targeting.AcceptsByMode(hostile->GetObjectId()));
    EXPECT_TRUE(targeting.AcceptsByMode(other->GetObjectId()));
}

// The hostile creature is the one id accepted, and only for an owner other than the player: the
// player row uses the same hostile and is still refused. A refusal must also leave the assigned id
// at none.
TEST_F(TargetingWorld, AScriptTargetMustBeACreatureOfAFactionAtReputationZero)
{
    CCreature* friendly = Fighter(0, kFactionFriend, {0.0f, 3.0f, 0.0f});
    CCreature* ally = Fighter(1, kFactionFriend, {0.0f, 4.0f, 0.0f});
    CCreature* hostile = Fighter(2, kFactionHostile, {3.0f, 0.0f, 0.0f});
    CArtPlaceable* chest = Placeable(0, 0);

    struct Case
    {
        const char* what;
        CCreature* owner;
        uint32_t id;
        int32_t taken;
    };
    const Case cases[] = {
        {"a friend (reputation 100)", friendly, ally->GetObjectId(), 0},
        {"a placeable", friendly, chest->GetObjectId(), 0},
        {"no object", friendly, kNone, 0},
        {"the player creature as owner", Player(), hostile->GetObjectId(), 0},
        {"a hostile creature", friendly, hostile->GetObjectId(), 1},
    };
    for (const Case& c : cases)
    {
        // The friend owns four of the five cases, so an id taken in one of them would otherwise be
        // seen by the next.
        c.owner->m_Targeting.ClearSecondary();
        EXPECT_EQ(c.owner->m_Targeting.AssignTarget(c.id), c.taken) << c.what;
        EXPECT_EQ(c.owner->m_Targeting.GetAssignedTargetId(), c.taken != 0 ? c.id : kNone) << c.what;
    }
    // The last case left the friend with an assigned target. The first call therefore has
    // something to clear and says so, and the second finds nothing. A new case for this owner that
    // is refused must not be placed at the end.
    EXPECT_TRUE(friendly->m_Targeting.ClearSecondary());
    EXPECT_FALSE(friendly->m_Targeting.ClearSecondary());
}

// Walks the player through one chain of targets: raider, protected placeable, plain placeable,
// raider again. Each step relies on the state the one before it left, so the steps cannot be
// reordered. The raider's flags follow along: opponent while it is the player's target, engaged
// once the player has turned to the placeable, and opponent again at the end.
TEST_F(TargetingWorld, ThePlayersTargetCarriesTheMarkerAndAHealthBarUnlessItIsAProtectedPlaceable)
{
    CCreature* raider = Fighter(0, kFactionHostile, {3.0f, 0.0f, 0.0f});
    raider->SetAppearanceOverride(0);
    CArtPlaceable* plain = Placeable(0, 0);
    CArtPlaceable* guarded = Placeable(1, OBJECT_FLAG_PLOT);
    CPlayerCreature* player = Player();

    player->SetTarget(raider->GetObjectId(), 0);
    EXPECT_EQ(player->GetCurrentTargetId(), raider->GetObjectId());
    EXPECT_TRUE(HasMarker(*raider));
    EXPECT_EQ(raider->m_Targeting.m_bOpponent, 1);
    // The id is copied because the player's field changes with the next target; the copy is what
    // later proves that the old bar itself is gone.
    const uint32_t barId = uint32_t(player->m_nTargetHealthBarFloaty);
    const CFloatyBarParams* bar = GetManagedFloatyBar(barId);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->m_nOwnerId, raider->GetObjectId());
    EXPECT_FLOAT_EQ(bar->m_fWidth, 1.8f);
    EXPECT_FLOAT_EQ(bar->m_fHeight, 1.8f);
    EXPECT_EQ(bar->m_sLabel, "Raider");

    // Leaving the raider for a protected placeable: the marker moves, no bar, the raider fights the player.
    player->SetTarget(guarded->GetObjectId(), 0);
    EXPECT_TRUE(HasMarker(*guarded));
    EXPECT_FALSE(HasMarker(*raider));
    // The field is signed and -1 means no bar, so it has to be checked before it is cast to an
    // unsigned bar id.
    EXPECT_EQ(player->m_nTargetHealthBarFloaty, -1);
    EXPECT_EQ(GetManagedFloatyBar(barId), nullptr) << "the raider's bar went";
    EXPECT_EQ(raider->m_Targeting.m_bOpponent, 0);
    EXPECT_EQ(raider->m_Targeting.m_bEngaged, 1);
    EXPECT_EQ(raider->GetCurrentTargetId(), player->GetObjectId());

    // A plain placeable gets its bar.
    player->SetTarget(plain->GetObjectId(), 0);
    EXPECT_TRUE(HasMarker(*plain));
    EXPECT_FALSE(HasMarker(*guarded));
    const uint32_t plainBarId = uint32_t(player->m_nTargetHealthBarFloaty);
    ASSERT_NE(GetManagedFloatyBar(plainBarId), nullptr);
    EXPECT_EQ(GetManagedFloatyBar(plainBarId)->m_nOwnerId, plain->GetObjectId());

    // Choosing a creature again releases whoever was engaged with the player.
    player->SetTarget(raider->GetObjectId(), 0);
    // A creature the player targets is its opponent and not merely engaged with it, so the engaged
    // flag must drop when the opponent flag comes back.
    EXPECT_EQ(raider->m_Targeting.m_bEngaged, 0);
    EXPECT_EQ(raider->m_Targeting.m_bOpponent, 1);
    EXPECT_EQ(GetManagedFloatyBar(plainBarId), nullptr) << "one health bar at a time";
}

// Even a refused target change has an effect here: the current target stays the raider, but its
// marker and health bar are taken away.
TEST_F(TargetingWorld, InACutsceneOnlyAForcedTargetIsTakenAndTheMarkerAndBarGo)
{
    CCreature* raider = Fighter(0, kFactionHostile, {3.0f, 0.0f, 0.0f});
    CCreature* other = Fighter(1, kFactionHostile, {4.0f, 0.0f, 0.0f});
    CPlayerCreature* player = Player();
    player->SetTarget(raider->GetObjectId(), 0);
    ASSERT_TRUE(HasMarker(*raider));

    // Any call after this counts as being inside a cutscene. The raider is targeted before it,
    // since an unforced choice would no longer be taken.
    Campaign()->m_nCutsceneDepth = 1;
    player->SetTarget(other->GetObjectId(), 0);
    EXPECT_EQ(player->GetCurrentTargetId(), raider->GetObjectId()) << "unforced: kept";
    EXPECT_FALSE(HasMarker(*raider));
    EXPECT_EQ(player->m_nTargetHealthBarFloaty, -1);
    player->SetTarget(other->GetObjectId(), 1);
    EXPECT_EQ(player->GetCurrentTargetId(), other->GetObjectId()) << "forced: taken";
    // Put back to zero so that nothing run after this test finds the campaign still in a cutscene.
    Campaign()->m_nCutsceneDepth = 0;
}

TEST_F(TargetingWorld, AFreeCreatureTheTargetSwitchesToTurnsOnThePlayerWhenTheCountdownRunsOut)
{
    CCreature* raider = Fighter(0, kFactionHostile, {3.0f, 0.0f, 0.0f});
    CCreature* busy = Fighter(1, kFactionHostile, {4.0f, 0.0f, 0.0f});
    CCreature* ally = Fighter(2, kFactionFriend, {5.0f, 0.0f, 0.0f});
    // The raider starts out busy with the ally, so a later switch to the player can only come from
    // being provoked.
    raider->SetTarget(ally->GetObjectId(), 0);
    CPlayerCreature* player = Player();

    player->m_Targeting.m_nSwitchCountdown = 30;
    player->SetTarget(raider->GetObjectId(), 0);
    // Starts at 1 because the SetTarget call above is counted as the first frame. Each Update adds
    // one, so 28 updates give the expected 29.
    int frames = 1;
    // The limit of 40 ends the loop if the raider never turns, so the test fails on the checks
    // below instead of hanging.
    while (raider->GetCurrentTargetId() != player->GetObjectId() && frames < 40)
    {
        player->m_Targeting.Update();
        ++frames;
    }
    EXPECT_EQ(raider->GetCurrentTargetId(), player->GetObjectId());
    EXPECT_EQ(frames, 29) << "the switch frame and 28 more";

    // A creature with a script target of its own is not provoked.
    busy->m_Targeting.m_nAssignedTargetId = ally->GetObjectId();
    player->SetTarget(busy->GetObjectId(), 0);
    player->m_Targeting.Update();
    EXPECT_EQ(busy->GetCurrentTargetId(), kNone);
}

// The same hostile at the same distance is asked twice, and the player's own target is all that
// differs. If the player targets the raider, the player becomes its current target at once; if
// not, the raider only locks on and its current target stays empty. Both count as success, so
// callers cannot tell them apart by the result.
TEST_F(TargetingWorld, AHostileNearThePlayerAttacksItWhenThePlayerTargetsItElseLocksOn)
{
    CCreature* raider = Fighter(0, kFactionHostile, {3.9f, 0.0f, 0.0f});
    CPlayerCreature* player = Player();
    struct Case
    {
        const char* what;
        uint32_t playersTarget;
        uint32_t current;
        uint32_t locked;
    };
    const Case cases[] = {
        {"targeted by the player", raider->GetObjectId(), player->GetObjectId(), kNone},
        {"not targeted", kNone, kNone, player->GetObjectId()},
    };
    for (const Case& c : cases)
    {
        // The raider is used for both cases, so the current or locked target of the first must be
        // dropped before the second.
        raider->m_Targeting.Reset(raider);
        player->SetCurrentTargetId(c.playersTarget);
        EXPECT_EQ(raider->m_Targeting.AcquireTarget(1), 1) << c.what;
        EXPECT_EQ(raider->GetCurrentTargetId(), c.current) << c.what;
        EXPECT_EQ(raider->GetLockedTargetId(), c.locked) << c.what;
    }
}

// The raiders stand 8 and 9 units from the player, and the friend at (6, 3) is about 3.6 units
// from the first and 4.2 from the second. The order of calls matters: the second raider can find
// everybody taken only after the first has engaged the friend.
TEST_F(TargetingWorld, HostilesTakeTurnsAndFriendsAssistByMode)
{
    CCreature* first = Fighter(0, kFactionHostile, {8.0f, 0.0f, 0.0f});
    CCreature* second = Fighter(1, kFactionHostile, {9.0f, 0.0f, 0.0f});
    CCreature* friendly = Fighter(2, kFactionFriend, {6.0f, 3.0f, 0.0f});
    CPlayerCreature* player = Player();
    // This makes the first raider the player's opponent, so the player counts as taken when the
    // second raider looks for a target.
    player->SetTarget(first->GetObjectId(), 0);

    // A hostile far from the player: the friend is idle, so the first raider engages it; the second finds
    // both taken and locks on.
    first->m_Targeting.Reset(first);
    ASSERT_EQ(first->m_Targeting.AcquireTarget(1), 1);
    EXPECT_EQ(first->GetCurrentTargetId(), friendly->GetObjectId());
    ASSERT_EQ(second->m_Targeting.AcquireTarget(1), 1);
    // Which of the two it locks on to is left open; the check asks only that it has locked on to
    // something.
    EXPECT_NE(second->GetLockedTargetId(), kNone);

    // The friend in mode 1 assists the player on a 0.7 roll: it locks on to the player's target.
    friendly->m_Targeting.SetMode(CCreatureTargeting::kModePlayersTarget);
    // Seeded again so that rolls used up by the two raiders above cannot shift this one. With seed
    // 1 the assist roll succeeds; a change in how many numbers AcquireTarget draws before it could
    // alter that.
    crt::srand(1);
    ASSERT_EQ(friendly->m_Targeting.AcquireTarget(1), 1);
    EXPECT_EQ(friendly->GetLockedTargetId(), first->GetObjectId());
    // In mode 2 it never goes for the player's target.
    friendly->m_Targeting.Reset(friendly);
    friendly->m_Targeting.SetMode(CCreatureTargeting::kModeNotPlayersTarget);
    // Several seeds are tried because the choice depends on rolls. Whatever they give, including
    // no target at all, the player's target must not come out.
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        crt::srand(seed);
        // Drops the target of the previous round but not the mode, which has to stay at 2 for the
        // whole loop.
        friendly->m_Targeting.ClearTarget();
        friendly->m_Targeting.AcquireTarget(1);
        EXPECT_NE(friendly->m_Targeting.m_nTargetId, first->GetObjectId()) << seed;
    }
}

// Follows the player's opponent role through two hand-overs. First the far raider, unable to reach
// the player, gives way to the near one; then the near one dies and the far one is used again. The
// second half depends on the flags the first has set.
TEST_F(TargetingWorld, AnOpponentThatCannotFightHandsThePlayerOnAndADeadEngagedOnePassesItOn)
{
    CCreature* far = Fighter(0, kFactionHostile, {20.0f, 0.0f, 0.0f});
    CCreature* near = Fighter(1, kFactionHostile, {2.0f, 0.0f, 0.0f});
    CPlayerCreature* player = Player();
    player->SetTarget(far->GetObjectId(), 0);
    ASSERT_EQ(far->m_Targeting.m_bOpponent, 1);
    // Gives the far raider the player as its target, so that UpdateEngagement has a fight to judge
    // and hand on.
    far->m_Targeting.LockOn(player->GetObjectId());

    // 20 units off with no reach: the nearer free hostile is engaged instead.
    far->m_Targeting.UpdateEngagement();
    EXPECT_EQ(near->m_Targeting.m_bEngaged, 1);
    EXPECT_EQ(near->GetCurrentTargetId(), player->GetObjectId());
    EXPECT_EQ(far->m_Targeting.m_bHandedOff, 1);
    // The flag set by the hand-off also shows in the player's own rating: this raider is no longer
    // rated hostile, though its faction has not changed.
    EXPECT_EQ(player->m_Targeting.ClassifyTarget(far, 1), CCreatureTargeting::kRelationHandedOff);

    // The engaged one dies while the player has no target: the next alive hostile takes the player on.
    player->SetCurrentTargetId(kNone);
    // Clears the mark from the first hand-off, so that the far raider is an ordinary hostile again
    // and can be picked as the successor.
    far->m_Targeting.m_bHandedOff = 0;
    // The status comes before Update, because it is the dead creature's own update that passes the
    // player on.
    near->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    near->m_Targeting.Update();
    EXPECT_EQ(near->m_Targeting.m_bEngaged, 0);
    EXPECT_EQ(far->m_Targeting.m_bEngaged, 1);
    EXPECT_EQ(far->GetCurrentTargetId(), player->GetObjectId());
}

// The distances to the player are 3 for the scripted raider, 5 for the nearer and 9 for the
// farther one. The closest of them has a script target and is passed over, so the result shows
// that both freedom and distance count.
TEST_F(TargetingWorld, ADyingFoeOfAPlayerWithoutAutomaticTargetingPassesThePlayerToTheNearest)
{
    CCreature* dying = Fighter(0, kFactionHostile, {2.0f, 0.0f, 0.0f});
    CCreature* farther = Fighter(1, kFactionHostile, {9.0f, 0.0f, 0.0f});
    CCreature* nearer = Fighter(2, kFactionHostile, {5.0f, 0.0f, 0.0f});
    CCreature* scripted = Fighter(3, kFactionHostile, {3.0f, 0.0f, 0.0f});
    scripted->m_Targeting.m_nAssignedTargetId = farther->GetObjectId();
    Player()->SetFreeTargetMode(0);
    // The hand-over tested here depends on automatic targeting being off, so the test stops if the
    // call above did not achieve that.
    ASSERT_FALSE(Player()->IsAutoTargeting());
    dying->m_Targeting.LockOn(Player()->GetObjectId());
    dying->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);

    dying->m_Targeting.Update();
    // The dying creature also lets go of its own target, so the player is not left with two foes
    // locked on to it.
    EXPECT_EQ(dying->m_Targeting.m_nTargetId, kNone);
    EXPECT_EQ(nearer->GetLockedTargetId(), Player()->GetObjectId()) << "the nearest free hostile";
    EXPECT_EQ(scripted->GetLockedTargetId(), kNone) << "not free";
    EXPECT_EQ(farther->GetLockedTargetId(), kNone);
}

// Removes the raider's possible targets one at a time. While the victim lives, an update changes
// nothing; after its death the next update finds the player; with both dead it finds nobody and
// resets. The victim is only one unit away from the raider, while the player is eight.
TEST_F(TargetingWorld, ACreatureWhoseTargetIsGoneReacquiresOrStandsDown)
{
    CCreature* raider = Fighter(0, kFactionHostile, {8.0f, 0.0f, 0.0f});
    CCreature* victim = Fighter(1, kFactionFriend, {9.0f, 0.0f, 0.0f});
    raider->SetTarget(victim->GetObjectId(), 0);
    raider->m_Targeting.Update();
    EXPECT_EQ(raider->GetCurrentTargetId(), victim->GetObjectId()) << "a hostile target is kept";

    // The victim dies; the player, hostile, idle and in the fight, is what is left.
    victim->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    raider->m_Targeting.Update();
    EXPECT_EQ(raider->GetCurrentTargetId(), Player()->GetObjectId());

    // With the player down too, nothing is left: the targeting is reset, mode and all.
    raider->m_Targeting.m_nMode = CCreatureTargeting::kModeNotPlayersTarget;
    Player()->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    raider->m_Targeting.Update();
    EXPECT_EQ(raider->m_Targeting.m_nTargetId, kNone);
    EXPECT_EQ(raider->m_Targeting.GetMode(), CCreatureTargeting::kModeFree);
}

} // namespace targetingtest

// Statuses with their side effects, the chi and drunk meters in and out of fights the player takes no part
// in, the small queries the combat AI and scripts ask, and whether a point is free to stand on.
#include "creaturefixture.h"
#include "riganimbase.h"
#include "../world/walkmeshfixture.h"
#include "combat/combatanimqueue.h"
#include "gui/floaty.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/igameoptions.h"
#include "script/scriptevent.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <gtest/gtest.h>

namespace creaturetest
{
namespace
{

// Each case builds a bare creature without the fixture. The arguments of SetStatus are the status,
// on or off, and a parameter, here -1. HasStatusWithParam below matches entries by that parameter.
TEST(CreatureStatusSwitchTest, ANewEntryMakesTheCombatAIReplanAndHealingShowsItsText)
{
    struct Case
    {
        int status;
        bool marks;
    };
    // Of the six statuses tried, a new entry of 7 or 27 raises the replan flag, while a new entry
    // of 6, 17, 24 or 44 leaves it at 0.
    for (const Case& c : {Case{6, false}, Case{17, false}, Case{24, false}, Case{44, false}, Case{7, true},
                          Case{27, true}})
    {
        CCreature creature(0x100u);
        creature.SetStatus(c.status, 1, -1, 2.0f);
        EXPECT_EQ(creature.m_bCombatAIChanged != 0, c.marks) << c.status;
        // The flag is cleared by hand, because for 7 and 27 it still holds the value from the
        // first call. Only then does the 0 below show that the repeat and the switch off raise
        // nothing.
        creature.m_bCombatAIChanged = 0;
        creature.SetStatus(c.status, 1, -1, 2.0f);
        creature.SetStatus(c.status, 0, -1, 2.0f);
        EXPECT_EQ(creature.m_bCombatAIChanged, 0) << c.status << ": present again, or switched off";
    }
    // Healing (5) shows its text only for a creature whose status texts are on; switching off takes it down.
    CreateFloatyLists();
    CCreature healer(0x101u);
    healer.SetStatus(5, 1, -1, 2.0f);
    EXPECT_EQ(GetManagedFloatyCount(), 0);
    // The entry has to go before the texts are turned on. A repeated switch on shows nothing new,
    // so with status 5 still present the next call would not count as a start.
    healer.SetStatus(5, 0, -1, 2.0f);
    healer.m_bStatusFloaty = 1;
    healer.SetStatus(5, 1, -1, 2.0f);
    // The second call while the status lasts must not add another text: the count below is 1, not
    // 2.
    healer.SetStatus(5, 1, -1, 2.0f);
    EXPECT_EQ(GetManagedFloatyCount(), 1) << "once while it lasts";
    healer.SetStatus(5, 0, -1, 2.0f);
    EXPECT_EQ(GetManagedFloatyCount(), 0);

    // Off with a parameter takes only the first entry with it.
    CCreature creature(0x100u);
    // The same status may be held with different parameters at once. After two calls with 2 and
    // one with 3, a single switch off with 2 leaves no entry for 2, and the entry for 3 stays.
    creature.SetStatus(30, 1, 2, 2.0f);
    creature.SetStatus(30, 1, 2, 2.0f);
    creature.SetStatus(30, 1, 3, 2.0f);
    creature.SetStatus(30, 0, 2, 2.0f);
    EXPECT_FALSE(creature.HasStatusWithParam(30, 2));
    EXPECT_TRUE(creature.HasStatusWithParam(30, 3));
}

TEST(CreatureQueriesTest, ScriptValuesFactionsAggressivenessAndTheChiPowerUpEnd)
{
    CCreature creature(0x100u);
    // The six values are read back by index 0 to 5, so index 5 gives the sixth value, 6.0. An
    // index just past the end or below zero answers 0.0 instead of failing.
    creature.SetScriptCombatValues(1, 2, 3, 4, 5, 6);
    EXPECT_EQ(creature.GetScriptCombatValue(5), 6.0f);
    EXPECT_EQ(creature.GetScriptCombatValue(6), 0.0f);
    EXPECT_EQ(creature.GetScriptCombatValue(-1), 0.0f);

    // The value is capped at 9, so 12 is stored as 9, and 4 lies within the range and is stored as
    // given.
    creature.SetAggressiveness(12);
    EXPECT_EQ(creature.m_nAggressiveness, 9);
    creature.SetAggressiveness(4);
    EXPECT_EQ(creature.m_nAggressiveness, 4);

    // Faction numbers 5, 9 and -1 count as neutral, 0 and 8 do not. The faction is set through the
    // creature's AI, and the creature's own query has to follow it.
    for (const auto& [faction, neutral] : {std::pair{5, true}, std::pair{9, true}, std::pair{-1, true},
                                           std::pair{0, false}, std::pair{8, false}})
    {
        creature.GetAI()->SetFaction(faction);
        EXPECT_EQ(creature.IsNeutralFaction(), neutral) << faction;
    }

    // The end of a power-up takes status 23 when it is there, else 22.
    creature.SetStatus(22, 1, -1, 2.0f);
    // Both statuses are on together so that the order of choice shows. The first end takes 23 and
    // leaves 22, and only the second end, finding no 23, takes 22.
    creature.SetStatus(23, 1, -1, 2.0f);
    creature.m_fChiPowerUpAmount = 30.0f;
    // The argument becomes the charge stage, here 2, and the power-up amount drops from 30 to 0 in
    // the same call.
    creature.EndChiPowerUp(2);
    EXPECT_EQ(creature.m_nChargeStage, 2);
    EXPECT_EQ(creature.m_fChiPowerUpAmount, 0.0f);
    EXPECT_FALSE(creature.HasStatus(23));
    EXPECT_TRUE(creature.HasStatus(22));
    creature.EndChiPowerUp(0);
    EXPECT_FALSE(creature.HasStatus(22));
}

class CreatureMeterTest : public CreatureFixture
{
protected:
    // Script events of kind 11 posted to the creature.
    int32_t ChiOutEvents(const CCreature* pCreature)
    {
        int32_t count = 0;
        CAIMaster* pMaster = GameObjectServices::GetAIMaster();
        // The loop has no count to go by: it walks the event indexes from 0 and stops at the first
        // one for which the AI master returns no node.
        for (int32_t i = 0; const CAIEventNode* pNode = pMaster->GetEventAt(i); ++i)
        {
            // An event node need not carry a script event. The pointer is then null and must be
            // tested before the type is read.
            const CScriptEvent* pEvent = pNode->m_Payload.PeekScriptEvent();
            if (pEvent != nullptr && pEvent->m_nType == 11 && pNode->m_nObjectId == pCreature->GetObjectId())
            {
                // Every counted event is also checked for 1022 as its first integer, so a caller
                // that only compares the count still fails on an event with the wrong content.
                EXPECT_EQ(pEvent->GetInteger(0), 1022);
                ++count;
            }
        }
        return count;
    }

    // A trigger with a fight on, holding the creature; the player joins it when asked.
    CTriggerCombatArea* FightAround(CCreature* pCreature, bool playerTakesPart)
    {
        // The area gets a list for one trigger, and the trigger is then made at index 0 of it. The
        // tests here call this helper at most once each, so that index is not used twice.
        EXPECT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
        CTrigger* pTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
        CTriggerCombatArea* pCombat = pTrigger->CreateCombatArea();
        // State 1 is a running fight. Tests end the fight by setting 0 on the returned pointer,
        // which they never delete.
        pCombat->SetCombatState(1);
        pCombat->AddParticipant(pCreature->GetObjectId());
        if (playerTakesPart)
            pCombat->AddParticipant(Player()->GetObjectId());
        // Being in the fight is recorded on two sides: the combat area lists the participant, and
        // the creature lists the trigger's id. For the player only the first is done here, so a
        // test that needs the second adds the id itself.
        pCreature->m_TriggerIds.Add(pTrigger->GetObjectId());
        return pCombat;
    }
};

TEST_F(CreatureMeterTest, ABlockedHitAnswersWithTheGuardsStanceAndTheFocusVariant)
{
    // Stands in for the application so that a test can choose which creature has the focus. The
    // other overrides return fixed values or do nothing.
    struct FocusApp : IApplication
    {
        // Member initializers run before the constructor's body, so the old pointer is saved
        // before the hub is pointed at this object. Saving it after the assignment would make the
        // destructor restore a dangling pointer.
        IApplication* previous = GameObjectServices::Hub().m_pApplication;
        uint32_t focusId = kInvalidObjectId;
        FocusApp() { GameObjectServices::Hub().m_pApplication = this; }
        // The object lives on the test's stack and the hub outlives it, so the old application
        // must be put back at scope end.
        ~FocusApp() override { GameObjectServices::Hub().m_pApplication = previous; }
        int32_t GetBuildNumber() const override { return 0; }
        int32_t GetInputState() const override { return 0; }
        void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
        uint32_t GetFocusCreatureId() const override { return focusId; }
    } app;
    CCreature* pGuard = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    // The queue is given to the guard by hand because the cases below place the stance entry in
    // its ring.
    pGuard->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pGuard);
    pGuard->SetStatus(17, 1, -1, 2.0f);
    struct Case
    {
        bool secondStance;
        uint32_t focus;
        int32_t animation;
    };
    // Without a stance entry the answer is 72, with one it is 75. One is added when the focus lies
    // on a creature other than the guard, giving 73 and 76. No focus, or focus on the guard
    // itself, adds nothing.
    const Case cases[] = {{false, kInvalidObjectId, 72},        {true, kInvalidObjectId, 75},
                          {false, pOther->GetObjectId(), 73},   {true, pOther->GetObjectId(), 76},
                          {false, pGuard->GetObjectId(), 72},   {true, pGuard->GetObjectId(), 75}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.secondStance ? "stance 74, " : "") << "focus " << std::hex
                                        << c.focus);
        // A stance entry left from the case before would turn an expected 72 into 75, so each case
        // starts with an empty ring.
        pGuard->m_pAnimQueue->GetRing().Clear();
        if (c.secondStance)
        {
            CAnimQueueEntry stance;
            stance.m_nAnimation = 74;
            // The entry is given the block kind as well as animation 74, so that it stands in the
            // ring as a block stance.
            stance.m_nKind = CCombatAnimQueue::kKindBlock;
            pGuard->m_pAnimQueue->GetRing().Insert(stance);
        }
        app.focusId = c.focus;
        // Both outputs start at -1, a value no case expects, so a call that fails to write them is
        // noticed.
        int32_t kind = -1;
        int32_t animation = -1;
        pGuard->GetHitReaction(0.0f, 1, 0, kind, animation);
        EXPECT_EQ(kind, 13);
        EXPECT_EQ(animation, c.animation);
    }

    // Thrown down (5) or knocked away (7): the reaction record's flag goes.
    for (const int32_t type : {5, 7})
    {
        // The call lowers the flag, so it is raised again for each type. Otherwise the check for 7
        // would pass on what the call for 5 had left.
        pGuard->m_pCombatReaction->m_bArrived = true;
        int32_t kind = -1;
        int32_t animation = -1;
        pGuard->GetHitReaction(5.0f, type, 0, kind, animation);
        EXPECT_EQ(kind, 0);
        EXPECT_FALSE(pGuard->m_pCombatReaction->m_bArrived) << type;
    }
}

TEST_F(CreatureMeterTest, ChiStaysWithinItsBaseAndRunningOutIsToldOnce)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    // The base comes first because it is the upper limit for chi: with a base of 50, a request for
    // 80 gives 50.
    pCreature->SetChiBase(50);
    pCreature->SetChi(80.0f);
    EXPECT_EQ(pCreature->GetChi(), 50.0f);
    // The amount is written directly, below the chi of 50, so the drop to 25 can only come from
    // the following SetChi.
    pCreature->m_fChiPowerUpAmount = 40.0f;
    pCreature->SetChi(25.0f);
    EXPECT_EQ(pCreature->m_fChiPowerUpAmount, 25.0f) << "the power-up never holds more than the chi";

    // From 25 this call goes below zero and is held at 0, which posts the one event. The next call
    // starts at 0 already and posts none.
    pCreature->SetChi(-3.0f);
    pCreature->SetChi(0.0f);
    EXPECT_EQ(pCreature->GetChi(), 0.0f);
    EXPECT_EQ(ChiOutEvents(pCreature), 1) << "only the step down to 0 tells the scripts";

    pCreature->SetStatus(CCreature::kStatusChiLocked, 1, -1, 2.0f);
    // The second argument forces a change past a fight without the player, as a later test shows,
    // but it does not get past this status.
    pCreature->SetChi(30.0f, 1);
    EXPECT_EQ(pCreature->GetChi(), 0.0f) << "held chi stays, forced or not";
}

TEST_F(CreatureMeterTest, TwoCreaturesShareAFightOnlyInsideOneRunningCombatArea)
{
    CCreature* pFighter = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    CTriggerCombatArea* pCombat = FightAround(pFighter, true);
    EXPECT_FALSE(pFighter->SharesCombatAreaWith(pOther)) << "the other stands outside";
    const uint32_t triggerId = pFighter->m_TriggerIds[0];
    // The shared trigger id is enough: the other creature is never added as a participant, and the
    // answer turns true for both directions.
    pOther->m_TriggerIds.Add(triggerId);
    EXPECT_TRUE(pFighter->SharesCombatAreaWith(pOther));
    EXPECT_TRUE(pOther->SharesCombatAreaWithObject(pFighter->GetObjectId()));
    // The id belongs to a real object, the trigger, so the false answer comes from its type and
    // not from a failed lookup.
    EXPECT_FALSE(pOther->SharesCombatAreaWithObject(triggerId)) << "not a creature";
    // Both creatures keep the trigger's id in their lists, so only the state of the fight can
    // change the answer here.
    pCombat->SetCombatState(0);
    EXPECT_FALSE(pFighter->SharesCombatAreaWith(pOther)) << "a fight that ended";
}

class FloatyOptions : public IGameOptions
{
public:
    int32_t GetSubtitles() const override { return 0; }
    int32_t GetCombatDifficulty() const override { return 3; }
    int32_t GetFloatingTextOption() const override { return m_nOption; }
    int32_t m_nOption = 3;
};

// Whose feedback floaties show: by the option, the player's own, a neutral creature that asks for none,
// and a fight shared with the player.
TEST_F(CreatureMeterTest, FeedbackFloatiesShowForThePlayerAndItsFightButNotForASilencedNeutral)
{
    FloatyOptions options;
    // The hub keeps a pointer to a local object, which is why the last line of the test sets it
    // back to null before the object dies.
    GameObjectServices::Hub().m_pOptions = &options;
    CCreature* pFighter = Object<CCreature>(kObjectTypeCreature, 0, true);
    const uint32_t fighter = pFighter->GetObjectId();
    const uint32_t player = Player()->GetObjectId();
    FightAround(pFighter, true);
    // The helper made the player a participant but wrote the trigger's id only into the fighter's
    // list, so the player's list is filled here.
    Player()->m_TriggerIds.Add(pFighter->m_TriggerIds[0]);
    struct Case
    {
        int32_t option;
        int32_t faction;
        int32_t suppressed;
        uint32_t other;
        bool shown;
    };
    // Option 0 hides the text even with the player as the other object. Suppression hides it only
    // for the neutral faction, and not when the other is the player. Faction 1 ignores
    // suppression. Option 2 hides the fighter's text when no other object is given.
    for (const Case& c : {Case{0, 1, 0, player, false}, Case{3, 1, 0, kInvalidObjectId, true},
                          Case{3, CCreature::kNeutralFaction, 1, kInvalidObjectId, false},
                          Case{3, CCreature::kNeutralFaction, 1, player, true}, Case{3, 1, 1, kInvalidObjectId, true},
                          Case{2, 1, 0, kInvalidObjectId, false}})
    {
        options.m_nOption = c.option;
        pFighter->GetAI()->SetFaction(c.faction);
        pFighter->m_bFeedbackSuppressed = c.suppressed;
        EXPECT_EQ(IsFloatyShownForObject(fighter, c.other), c.shown)
            << c.option << " " << c.faction << " " << c.suppressed << " " << c.other;
    }
    // The last case left the option at 2. It hid the fighter's text there, but the player's own
    // still shows, and only option 0 hides that too.
    EXPECT_TRUE(IsFloatyShownForObject(player, kInvalidObjectId));
    options.m_nOption = 0;
    EXPECT_FALSE(IsFloatyShownForObject(player, kInvalidObjectId)) << "the option is off";
    GameObjectServices::Hub().m_pOptions = nullptr;
}

// The relation one creature has to another, and hostility on top of it: both must be active, alive and in
// combat. The game has no faction table, so two creatures sharing a fight are neutral to each other.
TEST_F(CreatureMeterTest, TheRelationToAnotherCreatureGoesByLifeActivityAndTheSharedFight)
{
    CCreature* pFighter = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    for (CCreature* pCreature : {pFighter, pOther})
    {
        // Both creatures start out active and in combat, so that each later answer comes from the
        // single condition the test changes before it.
        pCreature->SetFlags(pCreature->GetFlags() | OBJECT_FLAG_ACTIVE);
        pCreature->m_bInCombat = 1;
    }
    EXPECT_EQ(pFighter->ClassifyTarget(nullptr, 1), CCreature::kRelationNeutral) << "none";
    EXPECT_EQ(pFighter->ClassifyTarget(pFighter, 0), CCreature::kRelationNeutral) << "itself";
    // The second argument asks for the area check. With no trigger in common, 1 reports the other
    // as outside the area, and 0 skips that step and reports neutral.
    EXPECT_EQ(pFighter->ClassifyTarget(pOther, 1), CCreature::kRelationOutsideArea);
    EXPECT_EQ(pFighter->ClassifyTarget(pOther, 0), CCreature::kRelationNeutral) << "areas not asked";
    FightAround(pFighter, false);
    pOther->m_TriggerIds.Add(pFighter->m_TriggerIds[0]);
    EXPECT_EQ(pFighter->ClassifyTarget(pOther, 1), CCreature::kRelationNeutral) << "sharing the fight";
    // Being active, alive and in combat does not make a target hostile on its own: the relation is
    // neutral, so the answer is no.
    EXPECT_FALSE(pFighter->IsHostileTarget(pOther));

    pOther->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    EXPECT_EQ(pFighter->ClassifyTarget(pOther, 1), CCreature::kRelationNone) << "dying";
    // The status is taken off again, or the next check could not tell inactivity from dying, since
    // both give the same relation.
    pOther->SetStatus(CCreature::kStatusDying, 0, -1, 2.0f);
    pOther->SetFlags(pOther->GetFlags() & ~OBJECT_FLAG_ACTIVE);
    EXPECT_EQ(pFighter->ClassifyTarget(pOther, 1), CCreature::kRelationNone) << "inactive";
    // Activity is asked of both sides: the target is active here and the asker is not, and the
    // relation is still none.
    EXPECT_EQ(pOther->ClassifyTarget(pFighter, 1), CCreature::kRelationNone) << "asked by the inactive one";
}

TEST_F(CreatureMeterTest, AFightWithoutThePlayerKeepsItsFightersMetersAndLives)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    // The bases go first because they cap the meters: with a drunk base of 10 the request for 25
    // below ends at 10.
    pCreature->SetChiBase(50);
    pCreature->SetDrunkBase(10);
    pCreature->SetChi(40.0f);
    pCreature->SetDrunk(25.0f);
    EXPECT_EQ(pCreature->GetDrunk(), 10.0f) << "at most the drunk base";
    EXPECT_FALSE(pCreature->IsDeathPrevented(0));

    CTriggerCombatArea* pCombat = FightAround(pCreature, false);
    // This answers false only for a running fight the player has no part in. Below, it turns true
    // as soon as the player joins, although the creature itself is still a participant.
    EXPECT_FALSE(pCreature->IsOutOfCombatArea());
    EXPECT_TRUE(pCreature->IsDeathPrevented(0));
    // Neither of the two unforced calls gets through: chi stays at 40 and drunk at 10, even though
    // both new values lie within the bases.
    pCreature->SetChi(10.0f);
    pCreature->SetDrunk(3.0f);
    EXPECT_EQ(pCreature->GetChi(), 40.0f);
    EXPECT_EQ(pCreature->GetDrunk(), 10.0f);
    pCreature->SetChi(10.0f, 1);
    EXPECT_EQ(pCreature->GetChi(), 10.0f) << "unless forced";

    // The player joining, or the fight ending, gives the meters back.
    pCombat->AddParticipant(Player()->GetObjectId());
    EXPECT_TRUE(pCreature->IsOutOfCombatArea());
    // The player leaves before the fight is ended. With the player still inside, the meters would
    // be free anyway and the ended state would prove nothing.
    pCombat->RemoveParticipant(Player()->GetObjectId());
    pCombat->SetCombatState(0);
    pCreature->SetDrunk(3.0f);
    EXPECT_EQ(pCreature->GetDrunk(), 3.0f);
    EXPECT_FALSE(pCreature->IsDeathPrevented(0));

    // Down to its minimum health a creature with a minimum lives on; a plot creature always.
    pCreature->SetHealthBase(100);
    pCreature->SetHealth(20);
    pCreature->m_nMinimumHealth = 20;
    // Health 20 is exactly the minimum, so equality already keeps the creature alive. The minimum
    // counts only when the argument is 1, while the plot flag below works with 0 as well.
    EXPECT_TRUE(pCreature->IsDeathPrevented(1));
    EXPECT_FALSE(pCreature->IsDeathPrevented(0));
    pCreature->SetFlags(pCreature->GetFlags() | OBJECT_FLAG_PLOT);
    EXPECT_TRUE(pCreature->IsDeathPrevented(0));
}

TEST_F(CreatureMeterTest, APointIsFreeUnlessACreatureThatHoldsItsPlaceStandsThere)
{
    // Two creatures of radius 0.5 cover each other's point while the distance is below sqrt(1 - 0.2).
    worldtest::AddFlatRoom(Area(), "floor", 0.0f, 0.0f, 20.0f, 20.0f, 0.0f);
    CCreature* pAsker = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pOther = Object<CCreature>(kObjectTypeCreature, 1, true);
    // The other creature is made active and placed in room 0 so that it can hold its point. The
    // player is moved to 15, 15, far from the points tried first.
    pOther->SetFlags(pOther->GetFlags() | OBJECT_FLAG_ACTIVE);
    pOther->SetPosition(Vector{5.0f, 5.0f, 0.0f}, 0);
    pOther->SetRoomIndex(0);
    Player()->SetPosition(Vector{15.0f, 15.0f, 0.0f}, 0);
    // The limit is the root of 0.8, about 0.894. A point 0.85 away is covered, and one 0.95 away
    // is free.
    EXPECT_EQ(pAsker->IsPointFree(Vector{5.85f, 5.0f, 0.0f}, 0, OBJECT_INVALID), 0);
    EXPECT_EQ(pAsker->IsPointFree(Vector{5.95f, 5.0f, 0.0f}, 0, OBJECT_INVALID), 1);
    EXPECT_EQ(pAsker->IsPointFree(Vector{5.0f, 5.0f, 0.0f}, 0, pOther->GetObjectId()), 1) << "the one ignored";
    // The floor spans 0 to 20, so x = 30 lies off it. No creature is near, and the point is still
    // refused.
    EXPECT_EQ(pAsker->IsPointFree(Vector{30.0f, 5.0f, 0.0f}, 0, OBJECT_INVALID), 0) << "in no room";

    // On its way elsewhere a creature gives way, unless the asker checks the flag.
    const float x = 9.0f, y = 9.0f, z = 0.0f;
    // The move is only queued, never run: the other still stands at 5, 5 when the point is asked
    // for. A pending move alone is enough for it to give way.
    pOther->GetAI()->AddAction(AI_ACTION_MOVE_TO_POINT, 1, {{AI_PARAM_FLOAT, &x}, {AI_PARAM_FLOAT, &y},
                                                            {AI_PARAM_FLOAT, &z}});
    EXPECT_EQ(pAsker->IsPointFree(Vector{5.0f, 5.0f, 0.0f}, 0, OBJECT_INVALID), 1);
    EXPECT_EQ(pAsker->IsPointFree(Vector{5.0f, 5.0f, 0.0f}, 1, OBJECT_INVALID), 0);
    // The asker still passes 1, which was refused one line earlier, so the flag overrides even
    // that stricter question.
    pOther->SetFlags(pOther->GetFlags() | 0x40u);
    EXPECT_EQ(pAsker->IsPointFree(Vector{5.0f, 5.0f, 0.0f}, 1, OBJECT_INVALID), 1) << "flag 0x40 never holds";

    // The player holds its point from any room.
    Player()->SetFlags(Player()->GetFlags() | OBJECT_FLAG_ACTIVE);
    // The distance is 0.5, well under 0.894, so the player covers this point once it is active.
    EXPECT_EQ(pAsker->IsPointFree(Vector{15.0f, 15.5f, 0.0f}, 0, OBJECT_INVALID), 0);
}

TEST_F(CreatureMeterTest, TriggersAreTakenUpAtAPointOfTheActiveAreaOnly)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
    CTrigger* pTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    // The trigger is a square from 4 to 8 on both axes, so x = 5, y = 6 lies inside and x = 2, y =
    // 6 outside.
    pTrigger->GetGeometry().SetVertices({Vector{4, 4, 0}, Vector{8, 4, 0}, Vector{8, 8, 0}, Vector{4, 8, 0}});
    pTrigger->SetFlags(pTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->m_bTriggerUpdatePending = 0;
    const uint32_t area = Area()->GetObjectId();
    // The result is 1 when the creature was in a trigger before the call or is in one after it.
    // Leaving the square below therefore gives 1 with an empty list.
    EXPECT_EQ(pCreature->RefreshTriggersAt(Vector{2, 6, 0}, area), 0) << "no triggers either way";
    EXPECT_EQ(pCreature->RefreshTriggersAt(Vector{5, 6, 0}, 0x7FFFFFFu), 0) << "no such area";
    EXPECT_EQ(pCreature->m_TriggerIds.GetCount(), 0);
    EXPECT_EQ(pCreature->RefreshTriggersAt(Vector{5, 6, 0}, area), 1);
    // This has to be an assertion that ends the test, since the next line reads element 0.
    ASSERT_EQ(pCreature->m_TriggerIds.GetCount(), 1);
    EXPECT_EQ(pCreature->m_TriggerIds[0], pTrigger->GetObjectId());
    EXPECT_EQ(pCreature->RefreshTriggersAt(Vector{2, 6, 0}, area), 1) << "it was in one";
    EXPECT_EQ(pCreature->m_TriggerIds.GetCount(), 0);
}

TEST_F(CreatureMeterTest, FocusModeOpensItsPanelOnEverySwitchInTheFirstChapterOnly)
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    ASSERT_NE(pGui, nullptr);
    CPlayerCreature* pPlayer = Player();
    pPlayer->SetStatus(18, 1, -1, 2.0f);
    EXPECT_TRUE(pGui->IsPanelOpen(kPanelFocusBanner));
    // The panel is removed by hand while the status stays on. That it comes back shows that
    // opening is tied to the call and not to a new entry.
    pGui->DeletePanel(kPanelFocusBanner);
    pPlayer->SetStatus(18, 1, -1, 2.0f);
    EXPECT_TRUE(pGui->IsPanelOpen(kPanelFocusBanner)) << "switched on again while on";
    pPlayer->SetStatus(18, 0, -1, 2.0f);
    EXPECT_FALSE(pGui->IsPanelOpen(kPanelFocusBanner));

    Campaign().m_nChapter = 2;
    // The status is off at this point, so this is a fresh switch on, and the chapter alone keeps
    // the panel away. The status itself is still set.
    pPlayer->SetStatus(18, 1, -1, 2.0f);
    EXPECT_FALSE(pGui->IsPanelOpen(kPanelFocusBanner)) << "later chapters go without it";
    EXPECT_TRUE(pPlayer->HasStatus(18));
}

// Focus mode's look: the body trails its ghosts while the status lasts, and switching it on again keeps them.
TEST(CreatureFocusLookTest, TheBodyTrailsItsGhostsWhileFocusLasts)
{
    CCreature creature(0x100u);
    auto base = std::make_unique<vesktest::RigAnimBase>();
    // The raw pointer is taken before the move, which leaves the local pointer empty. The creature
    // then owns the animation base, so the body can still be checked through it.
    Gob* body = base->m_rig.Get();
    creature.SetAnimBase(std::move(base));
    ASSERT_FALSE(body->HasFocusLook());
    creature.SetStatus(18, 1, -1, 2.0f);
    EXPECT_TRUE(body->HasFocusLook());
    creature.SetStatus(18, 1, -1, 2.0f);
    EXPECT_TRUE(body->HasFocusLook()) << "on again while on";
    creature.SetStatus(18, 0, -1, 2.0f);
    EXPECT_FALSE(body->HasFocusLook());
    creature.SetStatus(18, 0, -1, 2.0f);
    EXPECT_FALSE(body->HasFocusLook()) << "off again while off";
}

} // namespace
} // namespace creaturetest

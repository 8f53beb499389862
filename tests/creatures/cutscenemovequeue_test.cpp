// The scripted-move queue in a fight of seven: which entries start together, the actors' links through
// removals, the partner's block and closing reaction, entries whose creatures cannot take part, the start of
// a pending move, and the approach step's two helpers.
#include "creatures/scriptedmovefixture.h"

#include "combat/combatai.h"
#include "combat/combatservices.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using scriptedmovetest::ScriptedMoveWorld;

constexpr int32_t kStatusInHitReaction = 6;

class CutsceneMoveQueueTest : public ScriptedMoveWorld
{
protected:
    // Each entry's started mark, in list order.
    std::vector<int32_t> Started()
    {
        std::vector<int32_t> marks;
        for (int32_t i = 0; i < Moves().GetCount(); ++i)
            marks.push_back(Moves()[i].m_bStarted);
        return marks;
    }
};

TEST_F(CutsceneMoveQueueTest, EntriesStartTogetherUntilOneSharesACreatureWithAnEarlierOne)
{
    // A=0, B=1, C=2, D=3, E=4; the last entry's creatures F=5 and G=6 are free but come after the stop.
    Queue(0, 1);
    Queue(2, 3);
    Queue(0, 4);
    Queue(5, 6);
    Moves().StartReady();
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 1, 0, 0}));
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
    EXPECT_EQ(Fighter(2).m_nScriptedMoveIndex, 1);
    EXPECT_EQ(Fighter(5).m_nScriptedMoveIndex, -1);
    // Only a played move knows its last animation.
    EXPECT_NE(Moves()[0].m_nLastAnimation, -1);
    EXPECT_NE(Moves()[1].m_nLastAnimation, -1);

    // While the head runs, removing a later entry starts nothing new.
    Moves().RemoveAt(1, 1, 1);
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 0, 0}));
    EXPECT_EQ(Fighter(2).m_nScriptedMoveIndex, -1);
    // Removing the head starts the next free batch: A->E and F->G.
    Moves().RemoveAt(0, 1, 1);
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
    EXPECT_EQ(Fighter(5).m_nScriptedMoveIndex, 1);

    // An entry without partner joins the batch and ends it.
    Moves().Clear();
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, -1) << "emptying lets the actors go";
    Queue(0, 1);
    Queue(2, -1);
    Queue(3, 4);
    Moves().StartReady();
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 1, 0}));
}

TEST_F(CutsceneMoveQueueTest, RemovingAnEntryLowersTheLinksBehindItAndDropsOnlyItsOwnActor)
{
    Queue(0, 1);
    Queue(2, 3);
    Queue(4, 5);
    Moves().StartReady();
    ASSERT_EQ(Started(), (std::vector<int32_t>{1, 1, 1}));
    Fighter(2).SetTarget(Id(3), 1);
    Moves().RemoveAt(1, 1, 0);
    EXPECT_EQ(Fighter(4).m_nScriptedMoveIndex, 1);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
    EXPECT_EQ(Fighter(2).m_nScriptedMoveIndex, -1);
    EXPECT_EQ(Fighter(2).GetCurrentTargetId(), kInvalidObjectId);

    // An actor already running a later entry keeps that link when an earlier entry of its own goes.
    Moves().Clear();
    Queue(0, 1);
    Queue(0, 2);
    Moves()[1].m_bStarted = 1;
    Fighter(0).m_nScriptedMoveIndex = 1;
    Moves().RemoveAt(0, 1, 0);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);

    // An entry a script started out of turn is not played a second time when the batch before it starts.
    Moves().Clear();
    Queue(0, 1);
    Queue(2, 3);
    Moves().Start(1);
    ASSERT_EQ(Fighter(2).m_nScriptedMoveIndex, 1);
    Moves()[1].m_nLastAnimation = -5;
    Moves().StartReady();
    EXPECT_EQ(Started(), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(Moves()[1].m_nLastAnimation, -5);
    Moves().RemoveAt(1, 1, 0);

    // The partner's reaction drops the partner's own earlier entry: the entry that ended still goes, and its
    // actor lets go of it.
    Moves().Clear();
    Queue(1, 2);
    Queue(0, 1, 5);
    Moves().StartReady();
    ASSERT_EQ(Fighter(1).m_nScriptedMoveIndex, 0);
    Moves()[1].m_bStarted = 1;
    Fighter(0).m_nScriptedMoveIndex = 1;
    Moves().RemoveAt(1, 0, 0);
    EXPECT_EQ(Moves().GetCount(), 0);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, -1);
    EXPECT_EQ(Fighter(1).m_nScriptedMoveIndex, -1);
    Queue(0, 1);

    // Outside the list nothing happens.
    Moves().RemoveAt(5, 0, 1);
    Moves().RemoveAt(-1, 0, 1);
    EXPECT_EQ(Moves().GetCount(), 1);
    EXPECT_EQ(Moves().GetAt(1), nullptr);
    EXPECT_EQ(Moves().GetAt(-1), nullptr);
}

TEST_F(CutsceneMoveQueueTest, ABlockingPartnerBlocksWhileTheMovePlaysAndLetsGoWhenItEnds)
{
    for (const int32_t noCancel : {0, 1})
    {
        SCOPED_TRACE(noCancel != 0 ? "interrupted" : "ended");
        Fighter(1).m_pAnimQueue->Flush(1, 1);
        Queue(0, 1, CCutsceneMove::kReactionBlock);
        Moves().Start(0);
        EXPECT_TRUE(HoldsEntry(Fighter(1), CCombatAnimQueue::kKindBlock, 74));
        Moves().RemoveAt(0, noCancel, 0);
        EXPECT_FALSE(HoldsEntry(Fighter(1), CCombatAnimQueue::kKindBlock, 74));
        EXPECT_EQ(Moves().GetCount(), 0);
    }
}

TEST_F(CutsceneMoveQueueTest, TheClosingReactionPlaysAtTheEndOnlyWhenTheHitHasNotPlayedIt)
{
    struct Case
    {
        const char* what;
        int32_t reaction;
        int32_t played;
        int32_t noCancel;
        bool reacts;
    };
    const Case cases[] = {
        {"the move missed", 5, 0, 0, true},
        {"the hit played it", 5, 1, 0, false},
        {"the move was cut short", 5, 0, 1, false},
        {"no reaction of its own", 0, 0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Fighter(1).m_pAnimQueue->Flush(1, 1);
        Queue(0, 1, c.reaction);
        Moves()[0].m_bReactionPlayed = c.played;
        Moves().RemoveAt(0, c.noCancel, 0);
        // The fighters have no models to play it on: the reaction shows as the partner's hit-reaction status.
        EXPECT_EQ(Fighter(1).HasStatus(kStatusInHitReaction), c.reacts);
    }
    // A dying partner plays nothing.
    Fighter(1).m_pAnimQueue->Flush(1, 1);
    Fighter(1).SetStatus(CCreature::kStatusDying, 1, -1, 0.0f);
    Queue(0, 1, 5);
    Moves().RemoveAt(0, 0, 0);
    EXPECT_FALSE(Fighter(1).HasStatus(kStatusInHitReaction));
}

TEST_F(CutsceneMoveQueueTest, AnEntryWhoseCreaturesCannotTakePartIsDroppedAndTheNextStarts)
{
    struct Case
    {
        const char* what;
        int fallen;
        int32_t status;
    };
    const Case cases[] = {
        {"dead actor", 0, CCreature::kStatusDead},
        {"dying actor", 0, CCreature::kStatusDying},
        {"dead partner", 1, CCreature::kStatusDead},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Moves().Clear();
        Fighter(c.fallen).SetStatus(c.status, 1, -1, 0.0f);
        Queue(0, 1, CCutsceneMove::kReactionBlock);
        Queue(2, 3);
        Moves().StartReady();
        ASSERT_EQ(Moves().GetCount(), 1);
        EXPECT_EQ(Moves()[0].m_nActorId, Id(2));
        EXPECT_EQ(Moves()[0].m_bStarted, 1);
        EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, -1);
        EXPECT_EQ(Fighter(2).m_nScriptedMoveIndex, 0);
        EXPECT_FALSE(HoldsEntry(Fighter(1), CCombatAnimQueue::kKindBlock, 74));
        Fighter(c.fallen).SetStatus(c.status, 0, -1, 0.0f);
    }
    // An actor that has left the world.
    Moves().Clear();
    Moves().Add(0x7FFF0001u, Id(1), 0, 0, -1, 0, 0.0f, 0, 0);
    Moves().Start(0);
    EXPECT_EQ(Moves().GetCount(), 0);
    Moves().Start(3);
    EXPECT_EQ(Moves().GetCount(), 0);
}

TEST_F(CutsceneMoveQueueTest, ABusyActorsMoveWaitsAndAStartThatWalksUpStaysPending)
{
    Hold(Fighter(0));
    Queue(0, 1);
    Moves().Start(0);
    EXPECT_EQ(Moves()[0].m_bPending, 1);
    EXPECT_EQ(Fighter(0).m_nScriptedMoveIndex, 0);
    EXPECT_EQ(Moves()[0].m_nLastAnimation, -1) << "not played yet";

    // Once the actor is free the creature update starts it (through the combat services).
    Fighter(0).m_pAnimQueue->Flush(1, 1);
    GetCombatServices().StartScriptedMove(0);
    EXPECT_EQ(Moves()[0].m_bPending, 0);
    EXPECT_NE(Moves()[0].m_nLastAnimation, -1);

    // A start that orders a walk up to a far partner keeps the entry pending for the walk.
    Moves().Clear();
    Fighter(0).m_pAnimQueue->Flush(1, 1);
    Fighter(1).GetPositional()->SetPosition({6.0f, 0.0f, 0.0f});
    Moves().Add(Id(0), Id(1), 2, 0, -1, 0, 0.0f, 1, 0);
    Hold(Fighter(0));
    Moves().Start(0);
    Fighter(0).m_pAnimQueue->Flush(1, 1);
    GetCombatServices().StartScriptedMove(0);
    EXPECT_EQ(Moves()[0].m_bPending, 1);
    EXPECT_EQ(Moves()[0].m_bApproach, 0);
    EXPECT_EQ(Fighter(0).m_nCombatFlags, 1);
}

TEST_F(CutsceneMoveQueueTest, TheApproachStepTakesTheNewestMoveOrderOrEndsTheWalk)
{
    CCreature& walker = Fighter(0);
    CCombatAI& ai = walker.GetCombatAI();
    walker.m_nCombatFlags = 1;
    CCombatAIOrder order;
    order.m_nKind = CCombatAIOrder::kMove;
    order.m_nParam = 0;
    order.m_fAmount = 3.0f;
    ai.GetOrders().Add(order);
    CCutsceneMoveQueue::FollowApproachPath(walker);
    EXPECT_EQ(ai.m_bMoving, 1);
    EXPECT_TRUE(ai.GetOrders().IsEmpty());
    EXPECT_EQ(walker.m_nCombatFlags, 1);

    ai.m_bMoving = 0;
    CCutsceneMoveQueue::FollowApproachPath(walker);
    EXPECT_EQ(walker.m_nCombatFlags, 0) << "no order: the walk is over";
    EXPECT_EQ(ai.m_bMoving, 0);
}

TEST_F(CutsceneMoveQueueTest, TheSidePointStaysBesideTheCreatureAtItsDistanceFromThePreviousPoint)
{
    CCreature& walker = Fighter(0);
    walker.GetPositional()->SetPosition({0.0f, 0.0f, 0.0f});
    walker.GetPositional()->SetOrientationVector(Vector{0.0f, 1.0f, 0.0f});
    struct Case
    {
        int32_t kind;
        Vector point;
    };
    const Case cases[] = {{3, {5.0f, 0.0f, 0.0f}}, {2, {-5.0f, 0.0f, 0.0f}}, {1, {0.0f, 0.0f, 0.0f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CCutsceneMoveQueue::UpdateSidePoint(walker, c.kind, {3.0f, 4.0f, 0.0f});
        const CCombatAI& ai = walker.GetCombatAI();
        EXPECT_NEAR(ai.m_vMoveDestination.x, c.point.x, 0.01f);
        EXPECT_NEAR(ai.m_vMoveDestination.y, c.point.y, 0.01f);
        EXPECT_EQ(ai.m_vMoveDestination.z, 0.0f);
        EXPECT_EQ(ai.m_nMovementKind, c.kind);
        EXPECT_NEAR(ai.m_vMoveFacing.y, 1.0f, 0.01f);
    }
}

} // namespace

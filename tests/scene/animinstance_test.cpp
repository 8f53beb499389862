// Animation instances on a gob: playing, reusing, ending and queueing, fades, loops and timed events,
// application to the parts, and listeners that destroy the gob while it plays.
#include "animrig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vesktest::AnimRig;
using vesktest::EventLog;
using Strings = std::vector<std::string>;

TEST(AnimInstanceTest, APlainPlayEndsTheInstancesBelowThenStarts)
{
    AnimRig rig;
    rig.AddAnimation("idle", 1.0f);
    rig.AddAnimation("wave", 1.0f);
    rig.AddAnimation("talk", 1.0f);
    EventLog log;
    log.Listen(rig.gob);
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimLayered, 0.0f, -1.0f, nullptr), 1);
    ASSERT_EQ(rig.gob->PlayAnimation("wave", 1.0f, kAnimLayered, 0.0f, -1.0f, nullptr), 1);
    // Layered instances fire nothing when they are inserted.
    EXPECT_TRUE(log.events.empty());
    ASSERT_EQ(rig.gob->PlayAnimation("talk", 1.0f, 0, 0.0f, -1.0f, nullptr), 1);
    EXPECT_EQ(rig.Instances(), (Strings{"wave", "idle", "talk"}));
    log.events.clear();

    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimAlwaysNew, 0.0f, -1.0f, nullptr), 1);
    // The layered instances stay above; "talk" below the new one ends first, then it starts.
    EXPECT_EQ(rig.Instances(), (Strings{"wave", "idle", "idle"}));
    EXPECT_EQ(log.events, (Strings{"donetalk", "startidle"}));

    int32_t status = 0;
    EXPECT_EQ(rig.gob->PlayAnimation("missing", 1.0f, 0, 0.0f, -1.0f, &status), 0);
    EXPECT_EQ(status, kPlayNoSuchAnimation);
}

TEST(AnimInstanceTest, ReplayingKeepsTheTimeAndStartTimesWrapIntoTheLength)
{
    AnimRig rig;
    rig.AddAnimation("idle", 1.0f);
    EventLog log;
    log.Listen(rig.gob);
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, 0, 2.5f, -1.0f, nullptr), 1);
    ASSERT_EQ(rig.gob->m_aInstances.count, 1);
    AnimationInstance* instance = rig.gob->m_aInstances[0];
    EXPECT_FLOAT_EQ(instance->time, 0.5f);
    rig.gob->UpdateAnimations(0.1f, true, true);
    EXPECT_FLOAT_EQ(instance->time, 0.6f);
    instance->BeginFadeOut();

    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, 0, 0.0f, -1.0f, nullptr), 1);
    ASSERT_EQ(rig.gob->m_aInstances.count, 1);
    EXPECT_EQ(rig.gob->m_aInstances[0], instance);
    EXPECT_FLOAT_EQ(instance->time, 0.6f);
    // A fading-out instance comes back at full weight.
    EXPECT_EQ(instance->state, kAnimStateFull);
    EXPECT_FLOAT_EQ(instance->weight, 1.0f);
    EXPECT_EQ(log.events, (Strings{"startidle"}));

    // End-now on a looping instance makes it play once and finish at its next advance.
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimEndNow, 0.0f, -1.0f, nullptr), 1);
    rig.gob->UpdateAnimations(0.01f, true, true);
    EXPECT_EQ(instance->state, kAnimStateFinished);
    rig.gob->UpdateAnimations(0.01f, true, true);
    EXPECT_TRUE(rig.Instances().empty());
    EXPECT_EQ(log.events, (Strings{"startidle", "doneidle"}));
}

TEST(AnimInstanceTest, FadesLoopsAndQueuedInstances)
{
    AnimRig rig;
    rig.AddAnimation("idle", 1.0f);
    rig.AddAnimation("jump", 0.5f);
    rig.AddAnimation("land", 0.5f);
    EventLog log;
    log.Listen(rig.gob);
    // A fade of 0.25 s: half way after 0.125 s.
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, kAnimLoopEvent, 0.0f, -1.0f, nullptr), 1);
    AnimationInstance* idle = rig.gob->m_aInstances[0];
    EXPECT_EQ(idle->state, kAnimStateFadingIn);
    rig.gob->UpdateAnimations(0.125f, true, true);
    EXPECT_FLOAT_EQ(idle->weight, 0.5f);
    rig.gob->UpdateAnimations(0.125f, true, true);
    EXPECT_EQ(idle->state, kAnimStateFull);
    // A step past the end loops once and fires the loop event.
    rig.gob->UpdateAnimations(0.8f, true, true);
    EXPECT_NEAR(idle->time, 0.05f, 1e-5f);
    EXPECT_EQ(log.events.back(), "loopidle");

    // A queued instance waits above a looping one...
    ASSERT_EQ(rig.gob->PlayAnimation("land", 1.0f, kAnimQueued | kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    rig.gob->UpdateAnimations(0.1f, true, true);
    EXPECT_EQ(rig.Instances(), (Strings{"land", "idle"}));
    EXPECT_NE(log.events.back(), "startland");
    // ...and starts in the frame a play-once instance below it ends.
    ASSERT_EQ(rig.gob->PlayAnimation("jump", 1.0f, kAnimOnce | kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    EXPECT_EQ(rig.Instances(), (Strings{"land", "jump"}));
    rig.gob->UpdateAnimations(0.3f, true, true);
    EXPECT_EQ(rig.gob->m_aInstances[0]->flags & kAnimQueued, kAnimQueued);
    rig.gob->UpdateAnimations(0.3f, true, true);
    EXPECT_EQ(log.events.back(), "startland");
    EXPECT_EQ(rig.gob->m_aInstances[0]->flags & kAnimQueued, 0);
}

TEST(AnimInstanceTest, TimedEventsFireOnceAsTheirTimeIsCrossed)
{
    AnimRig rig;
    rig.AddAnimation("swing", 1.0f, 1.0f, {{0.0f, "whoosh", 1}, {0.5f, "hit", 2}, {1.0f, "end", 3}});
    EventLog log;
    log.Listen(rig.gob, "*");
    ASSERT_EQ(rig.gob->PlayAnimation("swing", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    // The start sits just before 0, so the event at 0 fires on the first advance.
    rig.gob->UpdateAnimations(0.4f, true, true);
    EXPECT_EQ(log.events, (Strings{"startswing", "whoosh"}));
    rig.gob->UpdateAnimations(0.4f, true, true);
    EXPECT_EQ(log.events.back(), "hit");
    EXPECT_EQ(log.arguments.back(), 2);
    // Wrapping from 0.8 to 0.2: "end", then "whoosh".
    rig.gob->UpdateAnimations(0.4f, true, true);
    EXPECT_EQ(log.events, (Strings{"startswing", "whoosh", "hit", "end", "whoosh"}));
    // A step longer than the animation fires every event once.
    log.events.clear();
    rig.gob->UpdateAnimations(2.5f, true, true);
    EXPECT_EQ(log.events, (Strings{"whoosh", "hit", "end"}));
    // Events off: nothing is fired.
    log.events.clear();
    rig.gob->UpdateAnimations(0.4f, true, false);
    EXPECT_TRUE(log.events.empty());
}

TEST(AnimInstanceTest, InstancesMoveTheirPartsAndBlendOverWhatLiesBelow)
{
    AnimRig rig;
    rig.AddAnimation("reach", 1.0f, 2.0f);
    rig.AddAnimation("still", 1.0f, 0.0f);
    ASSERT_EQ(rig.gob->PlayAnimation("reach", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    rig.gob->UpdateAnimations(0.5f + 1e-7f, true, false);
    // Keys are offsets from the body's rest position (0, 0, 1).
    EXPECT_NEAR(rig.bodyPart->m_vPosition.x, 1.0f, 0.01f);
    EXPECT_FLOAT_EQ(rig.bodyPart->m_vPosition.z, 1.0f);
    EXPECT_TRUE(rig.gob->TestFlags(kGobAnimated));

    // A layered instance fading in half way lays its value half over the one below.
    ASSERT_EQ(rig.gob->PlayAnimation("still", 1.0f, kAnimLayered, 0.0f, 0.5f, nullptr), 1);
    rig.gob->UpdateAnimations(0.25f, true, false);
    EXPECT_NEAR(rig.bodyPart->m_vPosition.x, 0.5f * 1.5f, 0.02f);
    // A part locked against animation keeps its pose.
    rig.bodyPart->m_nAnimLock = 1;
    rig.bodyPart->m_vPosition = {9.0f, 9.0f, 9.0f};
    rig.gob->UpdateAnimations(0.1f, true, false);
    EXPECT_EQ(rig.bodyPart->m_vPosition.x, 9.0f);
}

TEST(AnimInstanceTest, NodeLinksHoldTheirPartAtTheReferenceWhileAnInstanceFadesIn)
{
    AnimRig rig;
    rig.AddAnimation("reach", 1.0f, 2.0f);
    // The arm is held one unit along the root's x axis; a link to a node the gob lacks is skipped.
    ModelNode stray;
    TransitionSnap link;
    link.m_pSnapNode = rig.armPart->m_pNode;
    link.m_pReferenceNode = rig.rootPart->m_pNode;
    link.m_vOffset = {1.0f, 0.0f, 0.0f};
    TransitionSnap strayLink = link;
    strayLink.m_pSnapNode = &stray;
    rig.model->m_aSnaps = {strayLink, link};
    rig.gob->m_vPosition = {10.0f, 0.0f, 0.0f};
    rig.gob->m_qOrientation = {0.70710678f, 0.0f, 0.0f, 0.70710678f};

    ASSERT_EQ(rig.gob->PlayAnimation("reach", 1.0f, 0, 0.0f, 0.25f, nullptr), 1);
    rig.gob->UpdateAnimations(0.1f, true, false);
    Vector arm;
    Quaternion orientation;
    rig.armPart->GetWorldTransform(&arm, &orientation);
    EXPECT_NEAR(arm.x, 10.0f, 1e-5f);
    EXPECT_NEAR(arm.y, 1.0f, 1e-5f);
    EXPECT_NEAR(arm.z, 0.0f, 1e-5f);

    // Once faded in, the arm rides on the moving body again.
    rig.gob->UpdateAnimations(0.2f, true, false);
    const Vector held = rig.armPart->m_vPosition;
    rig.gob->UpdateAnimations(0.2f, true, false);
    EXPECT_EQ(rig.armPart->m_vPosition, held);
    rig.armPart->GetWorldTransform(&arm, &orientation);
    EXPECT_GT(arm.y, 1.1f);
    rig.model->m_aSnaps.clear();
}

// Destroys the gob it hears from.
void DestroyGob(Gob* gob, const char*, void* user, int32_t)
{
    ++*static_cast<int*>(user);
    delete gob;
}

TEST(AnimInstanceTest, AListenerThatDestroysItsGobEndsTheUpdateAtOnce)
{
    AnimRig rig;
    rig.AddAnimation("swing", 1.0f, 1.0f, {{0.2f, "hit", 0}, {0.3f, "after", 0}});
    EventLog log;
    log.Listen(rig.gob);
    int calls = 0;
    rig.gob->AddAnimationEvent(&DestroyGob, "hit", &calls, 0, 0);
    ASSERT_EQ(rig.gob->PlayAnimation("swing", 1.0f, kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
    rig.gob->UpdateAnimations(0.5f, true, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(rig.Get(), nullptr);
    // The older listener (called after the destroying one) and the later event never came.
    EXPECT_EQ(log.events, (Strings{"startswing"}));

    // Destroyed by "done": the play reports the gob's end.
    AnimRig other;
    other.AddAnimation("a", 1.0f);
    other.AddAnimation("b", 1.0f);
    int doneCalls = 0;
    ASSERT_EQ(other.gob->PlayAnimation("a", 1.0f, 0, 0.0f, -1.0f, nullptr), 1);
    other.gob->AddAnimationEvent(&DestroyGob, "donea", &doneCalls, 0, 0);
    int32_t status = 0;
    EXPECT_EQ(other.gob->PlayAnimation("b", 1.0f, 0, 0.0f, -1.0f, &status), 0);
    EXPECT_EQ(status, kPlayGobDestroyed);
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(other.Get(), nullptr);
}

// Adds a listener during a delivery.
void AddAnother(Gob* gob, const char*, void* user, int32_t)
{
    static_cast<EventLog*>(user)->Listen(gob);
}

TEST(AnimInstanceTest, ListenersAddedDuringADeliveryAreNotCalledByIt)
{
    AnimRig rig;
    EventLog log;
    rig.gob->AddAnimationEvent(&AddAnother, "ping", &log, 0, 0);
    rig.gob->FireEvent("ping", 7);
    EXPECT_TRUE(log.events.empty());
    rig.gob->FireEvent("PING", 8);
    EXPECT_EQ(log.events, (Strings{"PING"}));
    EXPECT_EQ(log.arguments, (std::vector<int32_t>{8}));
}

TEST(AnimInstanceTest, StopRequestsEndNamedOrQueuedInstances)
{
    AnimRig rig;
    rig.AddAnimation("idle", 1.0f);
    rig.AddAnimation("wave", 1.0f);
    ASSERT_EQ(rig.gob->PlayAnimation("idle", 1.0f, 0, 0.0f, -1.0f, nullptr), 1);
    ASSERT_EQ(rig.gob->PlayAnimation("wave", 1.0f, kAnimQueued, 0.0f, -1.0f, nullptr), 1);
    ASSERT_EQ(rig.gob->PlayAnimation("wave", 1.0f, kAnimLayered | kAnimAlwaysNew, 0.0f, -1.0f, nullptr), 1);
    EXPECT_EQ(rig.Instances(), (Strings{"wave", "wave", "idle"}));
    // Only queued instances of the name go with 0x1000.
    ASSERT_EQ(rig.gob->PlayAnimation("wave", 1.0f, kAnimStopQueued, 0.0f, -1.0f, nullptr), 1);
    EXPECT_EQ(rig.Instances(), (Strings{"wave", "idle"}));
    ASSERT_EQ(rig.gob->PlayAnimation("WAVE", 1.0f, kAnimStopNamed, 0.0f, -1.0f, nullptr), 1);
    EXPECT_EQ(rig.Instances(), (Strings{"idle"}));
    ASSERT_EQ(rig.gob->PlayAnimation("NULL", 1.0f, 0, 0.0f, -1.0f, nullptr), 1);
    EXPECT_TRUE(rig.Instances().empty());
}

} // namespace

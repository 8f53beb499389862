// Root motion: the keys a root-motion instance crosses in a frame reach the gob's listeners as steps that add
// up to the frame time, and a listener may stop the gob's animations or destroy the gob while it hears them.
#include "animrig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

using vesktest::AnimRig;

// A walk of the rig's body: keys every quarter second from 0 to 1, moving the body one unit along x each.
Animation* AddWalk(AnimRig& rig)
{
    Animation* walk = rig.AddAnimation("walk", 1.0f);
    auto* body = AsAnimNode(walk->m_pRoot->m_apChildren[0]);
    body->m_anKeyTimes = {0, 64, 128, 192, 256};
    body->m_afKeyValues.clear();
    for (int key = 0; key < 5; ++key)
        body->m_afKeyValues.insert(body->m_afKeyValues.end(), {float(key), 0.0f, 0.0f});
    body->m_aControllers[0].m_nKeyCount = 5;
    return walk;
}

struct Heard
{
    float timeStep;
    bool hasPosition;
    float x;
    int positionController;
};

struct Listener
{
    std::vector<Heard> steps;
    // What the listener does on its first step.
    enum Act
    {
        kJustListen,
        kStopAll,
        kDestroyGob,
    } act = kJustListen;

    static void Hear(Gob* gob, int32_t key, void* user, void* argument)
    {
        auto* self = static_cast<Listener*>(user);
        const auto* step = static_cast<const RootMotionStep*>(argument);
        EXPECT_EQ(key, kGobNotifyRootMotion);
        self->steps.push_back(
            {step->timeStep, step->position != nullptr, step->position ? step->position->x : 0.0f,
             step->positionController});
        if (self->steps.size() > 1)
            return;
        if (self->act == kStopAll)
            gob->PlayAnimation(nullptr, 1.0f, 0, 0.0f, -1.0f, nullptr);
        else if (self->act == kDestroyGob)
            delete gob;
    }
};

float Sum(const std::vector<Heard>& steps)
{
    float sum = 0.0f;
    for (const Heard& step : steps)
        sum += step.timeStep;
    return sum;
}

TEST(RootMotionTest, TheKeysCrossedAreReportedThenTheRemainderOfTheFrame)
{
    AnimRig rig;
    AddWalk(rig);
    Listener listener;
    rig.gob->AddNotifyListener(&Listener::Hear, kGobNotifyRootMotion, &listener, 0.0f, 0);
    ASSERT_EQ(rig.gob->PlayAnimation("walk", 1.0f, kAnimRootMotion | kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);

    // 0 to 0.3: the keys at 0 and 0.25, then what is left of the frame, without a position.
    g_fEngineFrameTime = 0.3f;
    rig.gob->UpdateAnimations(0.3f, true, true);
    ASSERT_EQ(listener.steps.size(), 3u);
    EXPECT_NEAR(listener.steps[0].timeStep, 0.0f, 1e-6f);
    EXPECT_NEAR(listener.steps[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(listener.steps[1].timeStep, 0.25f, 1e-6f);
    EXPECT_NEAR(listener.steps[1].x, 1.0f, 1e-4f);
    EXPECT_TRUE(listener.steps[1].hasPosition);
    EXPECT_EQ(listener.steps[1].positionController, 1);
    EXPECT_FALSE(listener.steps[2].hasPosition);
    EXPECT_EQ(listener.steps[2].positionController, 1);
    EXPECT_NEAR(Sum(listener.steps), 0.3f, 1e-5f);

    // 0.3 on to 1.2, which wraps to 0.2: the keys to the end, then the first key again.
    listener.steps.clear();
    g_fEngineFrameTime = 0.9f;
    rig.gob->UpdateAnimations(0.9f, true, true);
    ASSERT_EQ(listener.steps.size(), 5u);
    const float expected[][2] = {{0.2f, 2.0f}, {0.25f, 3.0f}, {0.25f, 4.0f}, {0.0f, 0.0f}};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(listener.steps[i].timeStep, expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(listener.steps[i].x, expected[i][1], 1e-4f) << i;
    }
    EXPECT_NEAR(Sum(listener.steps), 0.9f, 1e-5f);
    g_fEngineFrameTime = 0.0f;
}

TEST(RootMotionTest, NothingIsReportedBackwardOrWithoutTheFlag)
{
    for (const auto& [speed, flags] : {std::pair{-1.0f, kAnimRootMotion | kAnimNoFadeIn}, {1.0f, kAnimNoFadeIn}})
    {
        AnimRig rig;
        AddWalk(rig);
        Listener listener;
        rig.gob->AddNotifyListener(&Listener::Hear, kGobNotifyRootMotion, &listener, 0.0f, 0);
        ASSERT_EQ(rig.gob->PlayAnimation("walk", speed, flags, 0.0f, -1.0f, nullptr), 1);
        g_fEngineFrameTime = 0.3f;
        rig.gob->UpdateAnimations(0.3f, true, true);
        EXPECT_TRUE(listener.steps.empty()) << speed;
        // The body moved all the same.
        EXPECT_NE(rig.bodyPart->m_vPosition.x, 0.0f) << speed;
    }
    g_fEngineFrameTime = 0.0f;
}

TEST(RootMotionTest, AListenerMayStopTheAnimationsOrDestroyTheGobItHears)
{
    for (Listener::Act act : {Listener::kStopAll, Listener::kDestroyGob})
    {
        AnimRig rig;
        AddWalk(rig);
        rig.AddAnimation("wave", 1.0f);
        vesktest::EventLog log;
        log.Listen(rig.gob);
        Listener listener;
        listener.act = act;
        rig.gob->AddNotifyListener(&Listener::Hear, kGobNotifyRootMotion, &listener, 0.0f, 0);
        ASSERT_EQ(rig.gob->PlayAnimation("walk", 1.0f, kAnimRootMotion | kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
        ASSERT_EQ(rig.gob->PlayAnimation("wave", 1.0f, kAnimLayered | kAnimNoFadeIn, 0.0f, -1.0f, nullptr), 1);
        g_fEngineFrameTime = 0.6f;
        rig.gob->UpdateAnimations(0.6f, true, true);
        // The walk stopped reporting with the first step: its instance (or its gob) was gone.
        EXPECT_EQ(listener.steps.size(), 1u) << act;
        if (act == Listener::kStopAll)
        {
            ASSERT_NE(rig.Get(), nullptr);
            EXPECT_TRUE(rig.Instances().empty());
            // The stop finished both (the lowest first); the update went on without them.
            EXPECT_EQ(log.events, (std::vector<std::string>{"startwalk", "donewalk", "donewave"}));
            // A later frame plays nothing and reports nothing.
            rig.gob->UpdateAnimations(0.1f, true, true);
            EXPECT_EQ(listener.steps.size(), 1u);
        }
        else
            EXPECT_EQ(rig.Get(), nullptr);
    }
    g_fEngineFrameTime = 0.0f;
}

} // namespace

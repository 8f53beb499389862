// The look-at controller: limits, turning towards a target within them, release by distance, by a lost
// target and by unknown parts, and replacement by a newer look-at.
#include "animrig.h"

#include "models/gob.h"
#include "scene/lookat.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using vesktest::AnimRig;
using vesktest::EventLog;

// Gives the rig's nodes the names "root", "body" and "arm".
void NameRig(AnimRig& rig)
{
    rig.model->m_aNames = {"root", "body", "arm"};
    int16_t index = 0;
    for (Part* part : {rig.rootPart, rig.bodyPart, rig.armPart})
    {
        part->m_pNode->m_pOwner = rig.model.get();
        part->m_pNode->m_nNameIndex = index++;
    }
}

struct LookRig
{
    LookRig()
    {
        NameRig(own);
        NameRig(target);
    }
    void Start(float yaw = 60.0f, float pitch = 30.0f, float fade = 0.25f, float distance = 100.0f)
    {
        own.Get()->StartLookAt(target.Get(), "arm", "arm", yaw, pitch, fade, distance);
    }
    AnimRig own;
    AnimRig target;
};

TEST(LookAtTest, LimitsAreAbsoluteAndCappedAndTheInstanceStartsOnTop)
{
    LookRig rig;
    rig.own.AddAnimation("idle", 1.0f);
    int32_t status = 0;
    rig.own.Get()->PlayAnimation("idle", 1.0f, 0, 0.0f, 0.0f, &status);
    rig.Start(120.0f, -30.0f, -0.5f, -10.0f);
    const LookAtController* look = rig.own.Get()->m_pLookAt;
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->GetYawLimit(), 89.0f);
    EXPECT_EQ(look->GetPitchLimit(), 30.0f);
    EXPECT_EQ(look->GetFadeTime(), 0.5f);
    EXPECT_EQ(look->GetDistanceLimit(), 10.0f);
    ASSERT_EQ(rig.own.Instances(), (std::vector<std::string>{"LookAtAnimation", "idle"}));
    const AnimationInstance* instance = rig.own.Get()->m_aInstances[0];
    EXPECT_EQ(instance->flags, kAnimLayered);
    EXPECT_EQ(instance->state, kAnimStateFull);
    EXPECT_EQ(instance->weight, 0.0f);
    EXPECT_EQ(instance->fadeTime, 0.5f);
    EXPECT_EQ(look->GetAnimation()->m_fLength, 0.5f);
}

TEST(LookAtTest, ThePartTurnsTowardsTheTargetWithinItsLimits)
{
    struct Case
    {
        Vector target;
        float heading;
        float pitch;
    };
    // The own arm stands at (0, 0, 1); the target's arm 1 above the target gob.
    const Case cases[] = {
        {{0.0f, 5.0f, 0.0f}, 0.0f, 0.0f},
        {{-5.0f, 5.0f, 0.0f}, 45.0f, 0.0f},
        {{-5.0f, 0.0f, 0.0f}, 60.0f, 0.0f},   // 90 clamped
        {{5.0f, 0.0f, 0.0f}, -60.0f, 0.0f},   // -90 clamped
        {{-0.1f, -5.0f, 0.0f}, 60.0f, 0.0f},  // behind, heading just below 180
        {{0.1f, -5.0f, 0.0f}, -60.0f, 0.0f},  // behind, heading just above -180
        {{0.0f, 5.0f, 5.0f}, 0.0f, 30.0f},    // 45 up clamped
        {{0.0f, 5.0f, -5.0f}, 0.0f, -30.0f},
    };
    for (const Case& c : cases)
    {
        LookRig rig;
        rig.target.Get()->SetPosition(c.target.x, c.target.y, c.target.z);
        rig.Start();
        // A frame as long as the key spacing closes 63/64 of the angle (the key search's tick rounding).
        rig.own.Get()->Update(0.25f);
        const Quaternion q = rig.own.armPart->m_qOrientation;
        EXPECT_NEAR(Quaternion::GetHeading(q), c.heading * 63.0f / 64.0f, 0.05f) << c.target.x << "," << c.target.y;
        EXPECT_NEAR(Quaternion::GetPitch(q), c.pitch * 63.0f / 64.0f, 0.05f) << c.target.z;
    }
}

TEST(LookAtTest, AShortFrameClosesAFractionOfTheAngle)
{
    LookRig rig;
    rig.target.Get()->SetPosition(-5.0f, 5.0f, 0.0f);
    rig.Start();
    // Half the key spacing closes 31/64 of what remains, from the part's current orientation each frame.
    const float first = 45.0f * 31.0f / 64.0f;
    rig.own.Get()->Update(0.125f);
    EXPECT_NEAR(Quaternion::GetHeading(rig.own.armPart->m_qOrientation), first, 0.1f);
    rig.own.Get()->Update(0.125f);
    EXPECT_NEAR(Quaternion::GetHeading(rig.own.armPart->m_qOrientation), first + (45.0f - first) * 31.0f / 64.0f, 0.1f);
}

TEST(LookAtTest, ATargetBeyondTheDistanceReleasesAndTheTurnFadesOutAndGoes)
{
    LookRig rig;
    EventLog log;
    log.Listen(rig.own.Get());
    rig.target.Get()->SetPosition(-5.0f, 0.0f, 0.0f);
    rig.Start(60.0f, 30.0f, 0.25f, 0.0f);
    rig.own.Get()->Update(0.1f);
    LookAtController* look = rig.own.Get()->m_pLookAt;
    ASSERT_NE(look, nullptr);
    EXPECT_TRUE(look->IsReleased());
    const AnimationInstance* instance = look->GetInstance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->flags, kAnimOnce | kAnimLayered);
    EXPECT_EQ(instance->state, kAnimStateFadingOut);
    EXPECT_EQ(look->GetAnimation()->m_fLength, 0.0f);
    for (int i = 0; i < 8 && rig.own.Get()->m_pLookAt; ++i)
        rig.own.Get()->Update(0.1f);
    EXPECT_EQ(rig.own.Get()->m_pLookAt, nullptr);
    EXPECT_TRUE(rig.own.Instances().empty());
    EXPECT_EQ(log.events, (std::vector<std::string>{"doneLookAtAnimation"}));
}

TEST(LookAtTest, ALostTargetOrUnknownPartsRelease)
{
    {
        LookRig rig;
        rig.Start();
        delete rig.target.Get();
        rig.own.Get()->Update(0.1f);
        ASSERT_NE(rig.own.Get()->m_pLookAt, nullptr);
        EXPECT_TRUE(rig.own.Get()->m_pLookAt->IsReleased());
    }
    {
        LookRig rig;
        rig.Start();
        LookAtController* look = rig.own.Get()->m_pLookAt;
        rig.own.Get()->StartLookAt(rig.target.Get(), "arm", "nosuchpart", 60.0f, 30.0f, 0.25f, 100.0f);
        EXPECT_EQ(rig.own.Get()->m_pLookAt, look) << "no new controller";
        EXPECT_TRUE(look->IsReleased());
        EXPECT_EQ(rig.own.Get()->GetInstanceCount(), 1);
    }
}

TEST(LookAtTest, ANewLookAtReplacesTheRunningOneWithItsDoneEvent)
{
    LookRig rig;
    EventLog log;
    log.Listen(rig.own.Get());
    rig.Start();
    rig.own.Get()->StartLookAt(rig.target.Get(), "body", "body", 45.0f, 20.0f, 0.5f, 50.0f);
    EXPECT_EQ(log.events, (std::vector<std::string>{"doneLookAtAnimation"}));
    ASSERT_NE(rig.own.Get()->m_pLookAt, nullptr);
    // The new controller may take the freed one's address: its limits tell them apart.
    EXPECT_FLOAT_EQ(rig.own.Get()->m_pLookAt->GetYawLimit(), 45.0f);
    EXPECT_FLOAT_EQ(rig.own.Get()->m_pLookAt->GetDistanceLimit(), 50.0f);
    EXPECT_EQ(rig.own.Instances(), (std::vector<std::string>{"LookAtAnimation"}));
    // The gob goes with its controller and instance (the sanitizer sees any leak).
}

// A part switched off lets its running look-at go and takes no new one until it is switched on again; the
// switch of one part leaves the others alone.
TEST(LookAtTest, APartsSwitchOffReleasesItsLookAtAndRefusesNewOnesUntilSwitchedOn)
{
    LookRig rig;
    Gob* own = rig.own.Get();
    rig.Start();
    LookAtController* look = own->m_pLookAt;
    ASSERT_NE(look, nullptr);
    own->SetLookAtSwitch("ARM", false);
    EXPECT_TRUE(look->IsReleased()) << "names compare without regard to case";
    EXPECT_FALSE(own->IsLookAtSwitchedOn("arm"));
    EXPECT_TRUE(own->IsLookAtSwitchedOn("body"));

    rig.own.Get()->Update(1.0f);
    rig.Start();
    EXPECT_TRUE(own->m_pLookAt == nullptr || own->m_pLookAt->IsReleased()) << "the arm takes no look-at";
    own->StartLookAt(rig.target.Get(), "arm", "body", 60.0f, 30.0f, 0.25f, 100.0f);
    ASSERT_NE(own->m_pLookAt, nullptr);
    EXPECT_FALSE(own->m_pLookAt->IsReleased()) << "another part still does";

    own->SetLookAtSwitch("arm", true);
    rig.Start();
    ASSERT_NE(own->m_pLookAt, nullptr);
    EXPECT_FALSE(own->m_pLookAt->IsReleased());
    EXPECT_TRUE(own->IsLookAtSwitchedOn("arm"));
}

} // namespace

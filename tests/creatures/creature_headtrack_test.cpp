// Head tracking: a creature near the camera turns its head bone towards a creature in front of it and within
// range through the scene's look-at; behind it, too far, with the camera far or without "HEADTRACK" the head
// lets go; a look-at of itself keeps the head still until the invalid id.
#include "creaturefixture.h"

#include "riganimbase.h"

#include "creatures/creatureappearance.h"
#include "objects/animbase.h"
#include "scene/camera.h"
#include "scene/lookat.h"

#include <gtest/gtest.h>

namespace
{

using vesktest::RigAnimBase;

class CreatureHeadTrackTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        for (uint32_t i = 0; i < 2; ++i)
        {
            m_creatures[i] = Object<CCreature>(kObjectTypeCreature, i, true);
            ASSERT_NE(m_creatures[i], nullptr);
            m_creatures[i]->SetAnimBase(std::make_unique<RigAnimBase>());
            m_creatures[i]->m_sHeadBoneName = "arm";
        }
        Watcher()->SetPosition(Vector{0.0f, 0.0f, 0.0f}, 0);
        Watcher()->SetOrientation(Vector{1.0f, 0.0f, 0.0f});
        CCreatureAppearance& appearance = Watcher()->GetAppearance();
        appearance.m_nHeadTrack = 1;
        appearance.m_fHeadArcH = 60.0f;
        appearance.m_fHeadArcV = 30.0f;
        Campaign().GetCamera()->SetPosition(Vector{-3.0f, 0.0f, 2.0f});
    }

    CCreature* Watcher() { return m_creatures[0]; }
    CCreature* Target() { return m_creatures[1]; }
    LookAtController* Look() { return Watcher()->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY)->m_pLookAt; }
    bool Tracking() { return Look() != nullptr && !Look()->IsReleased(); }

    CCreature* m_creatures[2] = {};
};

TEST_F(CreatureHeadTrackTest, AHeadTurnsOnlyToATargetInFrontWithinRangeWhileTheCameraIsNear)
{
    struct Case
    {
        const char* what;
        Vector target;
        Vector camera;
        int32_t headTrack;
        int32_t taken;
    };
    const Case cases[] = {
        {"in front, in range", {2.0f, 1.0f, 0.0f}, {-3.0f, 0.0f, 2.0f}, 1, 1},
        {"inside the arc but 5 away with range 4", {5.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 2.0f}, 1, 0},
        {"outside the arc + 5 degrees (72)", {1.0f, 3.0f, 0.0f}, {-3.0f, 0.0f, 2.0f}, 1, 0},
        {"camera more than 10 away", {2.0f, 0.0f, 0.0f}, {11.0f, 0.0f, 0.0f}, 1, 0},
        {"no head tracking in the appearance", {2.0f, 0.0f, 0.0f}, {-3.0f, 0.0f, 2.0f}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A running look-at first, so that a refusal shows as its release.
        Watcher()->GetAppearance().m_nHeadTrack = 1;
        Target()->SetPosition(Vector{2.0f, 0.0f, 0.0f}, 0);
        Campaign().GetCamera()->SetPosition(Vector{-3.0f, 0.0f, 2.0f});
        ASSERT_EQ(Watcher()->LookAtObject(Target()->GetObjectId(), 4.0f, 0), 1);
        ASSERT_TRUE(Tracking());

        Watcher()->GetAppearance().m_nHeadTrack = c.headTrack;
        Target()->SetPosition(c.target, 0);
        Campaign().GetCamera()->SetPosition(c.camera);
        EXPECT_EQ(Watcher()->LookAtObject(Target()->GetObjectId(), 4.0f, 0), c.taken);
        EXPECT_EQ(Tracking(), c.taken == 1);
        if (c.taken)
        {
            EXPECT_EQ(Watcher()->m_idLookAt, Target()->GetObjectId());
            EXPECT_EQ(Look()->GetYawLimit(), 65.0f) << "the arc + 5";
            EXPECT_EQ(Look()->GetPitchLimit(), 30.0f);
            EXPECT_EQ(Look()->GetDistanceLimit(), 4.0f);
        }
    }
}

TEST_F(CreatureHeadTrackTest, ALookAtItselfKeepsTheHeadStillUntilTheInvalidId)
{
    Target()->SetPosition(Vector{2.0f, 0.0f, 0.0f}, 0);
    ASSERT_EQ(Watcher()->LookAtObject(Target()->GetObjectId(), 4.0f, 0), 1);
    EXPECT_EQ(Watcher()->LookAtObject(Watcher()->GetObjectId(), 4.0f, 0), 0);
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Watcher()->LookAtObject(Target()->GetObjectId(), 4.0f, 0), 0);
    EXPECT_FALSE(Tracking());
    EXPECT_EQ(Watcher()->LookAtObject(kInvalidObjectId, 4.0f, 0), 0);
    EXPECT_EQ(Watcher()->m_idLookAt, kInvalidObjectId);
    EXPECT_EQ(Watcher()->LookAtObject(Target()->GetObjectId(), 4.0f, 0), 1);
    EXPECT_TRUE(Tracking());
}

// Each update the head picks the nearest creature within 4 units inside the head arc; one outside the arc
// is ignored however near, and a dead creature lets go.
TEST_F(CreatureHeadTrackTest, TheUpdateTurnsTheHeadToTheNearestCreatureInsideTheArc)
{
    struct Case
    {
        const char* what;
        Vector target;
        bool tracked;
    };
    const Case cases[] = {
        {"3.0 ahead", {3.0f, 0.0f, 0.0f}, true},
        {"3.9 away but outside the arc", {0.68f, 3.84f, 0.0f}, false},
        {"4.5 ahead, beyond reach", {4.5f, 0.0f, 0.0f}, false},
    };
    for (CCreature* creature : m_creatures)
        creature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    // The player, a candidate for every other creature, stands far off.
    if (CPlayerCreature* player = Player())
        player->SetPosition(Vector{-20.0f, 0.0f, 0.0f}, 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Watcher()->LookAtObject(kInvalidObjectId, 4.0f, 0);
        Target()->SetPosition(c.target, 0);
        Watcher()->SelectHeadTrackingTarget();
        EXPECT_EQ(Tracking(), c.tracked);
        EXPECT_EQ(Watcher()->m_idLookAt, c.tracked ? Target()->GetObjectId() : kInvalidObjectId);
    }

    Target()->SetPosition(Vector{3.0f, 0.0f, 0.0f}, 0);
    Watcher()->SelectHeadTrackingTarget();
    ASSERT_TRUE(Tracking());
    Watcher()->SetStatus(9, 1, -1, 0.0f);
    Watcher()->SelectHeadTrackingTarget();
    EXPECT_FALSE(Tracking()) << "dead";
}

} // namespace

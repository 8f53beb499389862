// Dangly bones: swinging under gravity, the step cap, the cone, collisions with the bone's volumes (sliding
// off, swinging back to rest when stuck) and the gob update's distance gate and settle.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "scene/cdvolume.h"
#include "scene/danglybone.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{

// One bone of length 1 hanging from the origin of a gob in a current scene, resting along +x, pulled down
// by a world gravity of 10.
struct BoneRig
{
    BoneRig()
    {
        scene.reset(CreateScene("dangly"));
        SetCurrentScene(scene.get());
        node = std::make_unique<DanglyBoneNode>();
        node->m_fLength = 1.0f;
        node->m_fMass = 1.0f;
        node->m_fRadius = 0.1f;
        node->m_fDampening = 2.0f;
        node->m_vGlobalGravity = {0.0f, 0.0f, -10.0f};
        gob = std::make_unique<Gob>("danglyrig");
        bone = std::make_unique<DanglyBonePart>(node.get());
        bone->m_fDampening = 2.0f;
        bone->m_pGob = gob.get();
        gob->m_apDanglyRoots.push_back(bone.get());
        g_fEngineFrameTime = 0.05f;
        UpdateDanglyChain(*bone, {}, Quaternion::Identity);
    }
    ~BoneRig()
    {
        gob->m_apDanglyRoots.clear();
        bone->m_apCollisionParts.clear();
        SetCurrentScene(nullptr);
    }
    void Solve(int frames)
    {
        for (int i = 0; i < frames; ++i)
            SolveDanglyChain(*bone, {}, Quaternion::Identity);
    }
    // A sphere volume the bone collides with.
    CdVolume* AddSphere(const Vector& centre, float radius)
    {
        auto sphere = std::make_unique<CdSphereNode>();
        sphere->m_vPointA = centre;
        sphere->m_fRadius = radius;
        sphere->m_fClothRadius = radius;
        volume.reset(CreateCdSphere(sphere.get()));
        volumeNode = std::move(sphere);
        bone->m_apCollisionParts.push_back(volume.get());
        node->m_bLocalCollisions = 1;
        return volume.get();
    }
    Vector Tip() const { return bone->m_vDirection; }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<DanglyBoneNode> node;
    std::unique_ptr<Gob> gob;
    std::unique_ptr<DanglyBonePart> bone;
    std::unique_ptr<ModelNode> volumeNode;
    std::unique_ptr<CdVolume> volume;
};

TEST(DanglyBoneTest, ABoneFallsUnderGravityAndComesToHangStraightDown)
{
    BoneRig rig;
    rig.Solve(1);
    EXPECT_LT(rig.Tip().z, 0.0f);
    EXPECT_NEAR(Vector::Length(rig.Tip()), 1.0f, 1e-4f);
    rig.Solve(400);
    EXPECT_NEAR(rig.Tip().z, -1.0f, 0.01f);
    // The part's local orientation follows: its x axis is the direction.
    Vector x;
    Quaternion::Rotate(x, rig.bone->m_qOrientation, Vector::XAxis);
    EXPECT_NEAR(x.z, rig.Tip().z, 1e-3f);
}

TEST(DanglyBoneTest, AFrameLongerThanTheCapIsSimulatedAsTheCapAndTimeScaleSlowsIt)
{
    BoneRig capped;
    g_fEngineFrameTime = 0.25f;
    capped.Solve(3);
    BoneRig plain;
    g_fEngineFrameTime = 0.05f;
    plain.Solve(3);
    EXPECT_FLOAT_EQ(capped.Tip().z, plain.Tip().z);
    BoneRig slow;
    slow.gob->SetTimeScale(0.5f, false);
    slow.Solve(3);
    EXPECT_GT(slow.Tip().z, plain.Tip().z);
}

TEST(DanglyBoneTest, ARestartedBentChainStaysStillWithoutForces)
{
    // A second bone hangs from the first one's tip, bent a quarter turn to +y; nothing pulls on either.
    BoneRig rig;
    rig.node->m_vGlobalGravity = {};
    DanglyBoneNode childNode;
    childNode.m_fLength = 1.0f;
    childNode.m_fMass = 1.0f;
    childNode.m_qOrientation = Quaternion::FromAxisAngle(Vector::ZAxis, 0.5f * kPi);
    DanglyBonePart child(&childNode);
    child.m_vPosition = {1.0f, 0.0f, 0.0f};
    child.m_pParent = rig.bone.get();
    child.m_pGob = rig.gob.get();
    rig.bone->m_apChildren.push_back(&child);

    UpdateDanglyChain(*rig.bone, {}, Quaternion::Identity);
    EXPECT_NEAR(child.m_vDirection.y, 1.0f, 1e-6f);
    // The restart leaves the child's pivot where the solve puts it, so the first step sees no motion of it.
    rig.Solve(3);
    EXPECT_NEAR(child.m_vDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(child.m_vDirection.y, 1.0f, 1e-5f);
    EXPECT_NEAR(rig.Tip().x, 1.0f, 1e-5f);
    rig.bone->m_apChildren.clear();
}

TEST(DanglyBoneTest, TheConeKeepsTheBoneNearItsLocalGravity)
{
    struct Case
    {
        float cosine;
        float minimumDot; // of the direction with the cone axis after falling
    };
    // The cone's axis (the local gravity) lies along +x, the rest direction; the world gravity pulls down.
    for (const Case c : {Case{1.0f, 0.999f}, Case{0.5f, 0.499f}, Case{-1.0f, -1.0f}})
    {
        BoneRig rig;
        rig.node->m_fConstraintCos = c.cosine;
        rig.node->m_vLocalGravity = {0.001f, 0.0f, 0.0f};
        rig.Solve(200);
        EXPECT_GE(rig.Tip().x, c.minimumDot) << c.cosine;
        if (c.cosine == -1.0f)
        {
            EXPECT_LT(rig.Tip().x, 0.1f) << "the free bone hangs down";
        }
    }
}

TEST(DanglyBoneTest, AFallingBoneRestsOnAVolumeInsteadOfPassingThroughIt)
{
    BoneRig rig;
    // A ball below the middle of the bone's swing: the tip (radius 0.1) must stay 0.4 + 0.1 from its centre.
    rig.AddSphere({0.7f, 0.0f, -0.7f}, 0.4f);
    for (int i = 0; i < 200; ++i)
    {
        rig.Solve(1);
        ASSERT_GE(Vector::Length(rig.Tip() - Vector{0.7f, 0.0f, -0.7f}), 0.5f - 1e-3f) << "frame " << i;
    }
    EXPECT_EQ(rig.bone->m_nMode, kDanglySimulating);
    EXPECT_GT(rig.Tip().x, 0.2f) << "it lies on the ball rather than hanging down";
    // Without local collisions the same bone ignores its volume and hangs straight down.
    rig.node->m_bLocalCollisions = 0;
    rig.Solve(400);
    EXPECT_NEAR(rig.Tip().z, -1.0f, 0.01f);
}

TEST(DanglyBoneTest, AStuckBoneSwingsBackToRestInThreeTenthsThenSimulatesAgain)
{
    BoneRig rig;
    // The pivot itself lies deep in the volume: no direction is free.
    rig.AddSphere({0.0f, 0.0f, 0.0f}, 3.0f);
    rig.bone->m_vDirection = {0.0f, 1.0f, 0.0f};
    rig.Solve(1);
    ASSERT_EQ(rig.bone->m_nMode, kDanglyReturning);
    rig.Solve(3);
    EXPECT_EQ(rig.bone->m_nMode, kDanglyReturning);
    EXPECT_GT(rig.Tip().x, 0.3f) << "half way back towards the rest direction";
    EXPECT_GT(rig.Tip().y, 0.3f);
    int frames = 0;
    while (rig.bone->m_nMode == kDanglyReturning && frames < 10)
    {
        rig.Solve(1);
        ++frames;
    }
    EXPECT_LE(frames, 4) << "back within 0.3 s (and a step of rounding)";
    EXPECT_EQ(rig.bone->m_nMode, kDanglySimulating);
    EXPECT_FLOAT_EQ(rig.Tip().x, 1.0f);
}

TEST(DanglyBoneTest, SwingLimitsLeaveEachVolumeKindJustFree)
{
    // A bone along +x whose tip lies in a volume above the x axis swings about -y (downwards) out of it.
    BoneRig rig;
    rig.node->m_fRadius = 0.0f;
    std::unique_ptr<ModelNode> nodes[3];
    auto sphere = std::make_unique<CdSphereNode>();
    sphere->m_vPointA = {1.0f, 0.0f, 0.2f};
    sphere->m_fClothRadius = 0.3f;
    auto capsule = std::make_unique<CdSegmentNode>();
    capsule->m_vPointA = {1.0f, -1.0f, 0.2f};
    capsule->m_vPointB = {1.0f, 1.0f, 0.2f};
    capsule->m_fClothRadius = 0.3f;
    auto lozenge = std::make_unique<CdQuadNode>();
    lozenge->m_vPointA = {0.5f, -1.0f, 0.2f};
    lozenge->m_vPointB = {1.5f, -1.0f, 0.2f};
    lozenge->m_vPointC = {0.5f, 1.0f, 0.2f};
    lozenge->m_fClothRadius = 0.3f;
    nodes[0] = std::move(sphere);
    nodes[1] = std::move(capsule);
    nodes[2] = std::move(lozenge);
    const Vector down{0.0f, 1.0f, 0.0f}; // (0,1,0) × (1,0,0) = (0,0,-1): the tip swings down
    for (auto& volumeNode : nodes)
    {
        CdVolume* made = CreateCdSphere(volumeNode.get());
        if (!made)
            made = CreateCdCapsule(volumeNode.get());
        if (!made)
            made = CreateCdLozenge(volumeNode.get());
        std::unique_ptr<CdVolume> volume(made);
        float angle = -1.0f;
        ASSERT_EQ(LimitDanglySwing(*rig.bone, *volume, {}, Vector::XAxis, down, 1.5f, &angle), 0);
        auto tipAt = [&](float t) { return Vector{std::cos(t), 0.0f, -std::sin(t)}; };
        EXPECT_FALSE(volume->IsNear(tipAt(angle), 0.0f, 0.3f)) << volumeNode->m_nKind << " at " << angle;
        EXPECT_TRUE(volume->IsNear(tipAt(angle - 0.01f), 0.0f, 0.3f)) << volumeNode->m_nKind;
        // No free angle within 0.05 radians.
        EXPECT_EQ(LimitDanglySwing(*rig.bone, *volume, {}, Vector::XAxis, down, 0.05f, &angle), 2);
    }
}

TEST(DanglyBoneTest, TheGobUpdateSolvesOnlyNearTheCameraAndSnapsToRestOnSettle)
{
    BoneRig rig;
    g_EnginePerformance.danglyBoneLodFar = 24.0f;
    rig.gob->m_fCameraDistance = 30.0f;
    rig.gob->Update(0.05f);
    EXPECT_FLOAT_EQ(rig.Tip().x, 1.0f) << "beyond the dangly-bone distance";
    rig.gob->m_fCameraDistance = 5.0f;
    rig.gob->Update(0.05f);
    EXPECT_LT(rig.Tip().z, 0.0f);
    // A settle request puts the bone back at rest before the frame's solve.
    rig.Solve(20);
    rig.gob->RequestSettle();
    rig.gob->m_fCameraDistance = 30.0f;
    rig.gob->Update(0.05f);
    EXPECT_FLOAT_EQ(rig.Tip().x, 1.0f);
    EXPECT_FALSE(rig.gob->TestFlags(kGobFlag40000));
}

} // namespace

// Collision volumes: sweeps between the three shapes, pushing points out, surface normals, sweep marks and
// the world update's motion.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "scene/cdvolume.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Checks the collision volumes through small shapes whose answers can be worked out by hand. The
// rig fills in a node, has a factory turn it into a volume and keeps both alive until the test
// ends, so tests work with bare pointers. Queries then run on those volumes directly, mostly
// without a gob; the scale and motion test attaches one and moves it between world updates. The
// closing test bypasses the rig and calls the factories itself to check which class comes out of
// each node kind.
struct Volumes
{
    // The two radii are set apart so that a test can tell which one a query uses; capsules and
    // lozenges get one value for both.
    CdVolume* Sphere(const Vector& a, float radius, float radiusB)
    {
        auto node = std::make_unique<CdSphereNode>();
        node->m_vPointA = a;
        node->m_fRadius = radius;
        node->m_fClothRadius = radiusB;
        return Keep(std::move(node));
    }
    CdVolume* Capsule(const Vector& a, const Vector& b, float radius)
    {
        auto node = std::make_unique<CdSegmentNode>();
        node->m_vPointA = a;
        node->m_vPointB = b;
        node->m_fRadius = radius;
        node->m_fClothRadius = radius;
        return Keep(std::move(node));
    }
    CdVolume* Lozenge(const Vector& a, const Vector& b, const Vector& c, float radius)
    {
        auto node = std::make_unique<CdQuadNode>();
        node->m_vPointA = a;
        node->m_vPointB = b;
        node->m_vPointC = c;
        node->m_fRadius = radius;
        node->m_fClothRadius = radius;
        return Keep(std::move(node));
    }
    // Each factory returns null for a node of another kind, so trying them in turn finds the
    // matching one. Moving the unique_ptr leaves the node at the same address, so the volume's
    // link to it stays valid.
    CdVolume* Keep(std::unique_ptr<ModelNode> node)
    {
        ModelNode* n = node.get();
        CdVolume* volume = CreateCdSphere(n);
        if (!volume)
            volume = CreateCdCapsule(n);
        if (!volume)
            volume = CreateCdLozenge(n);
        parts.emplace_back(volume);
        nodes.push_back(std::move(node));
        return parts.back().get();
    }
    // Declared before the volumes because members are destroyed in reverse order: the volumes go
    // first, while their nodes still exist.
    std::vector<std::unique_ptr<ModelNode>> nodes;
    std::vector<std::unique_ptr<CdVolume>> parts;
};

TEST(CdVolumeTest, SweepsTouchInclusivelyAndSetBothContacts)
{
    Volumes v;
    CdVolume* a = v.Sphere({0, 0, 0}, 1.0f, 1.0f);
    CdVolume* b = v.Sphere({3, 0, 0}, 2.0f, 2.0f);
    CdVolume* far = v.Sphere({3.001f, 0, 0}, 2.0f, 2.0f);
    // The centres are 3 apart and the radii passed add up to 1 + 2 = 3, so exact touching counts
    // as a hit. At 3.001 the same radii miss.
    EXPECT_EQ(a->Sweep(b, 1.0f, 2.0f), 1);
    EXPECT_FLOAT_EQ(a->GetContact().x, 1.0f);
    EXPECT_FLOAT_EQ(b->GetContact().x, 1.0f);
    EXPECT_EQ(a->Sweep(far, 1.0f, 2.0f), 0);
    EXPECT_EQ(a->Sweep(nullptr, 1.0f, 2.0f), 0);

    CdVolume* capsule = v.Capsule({0, 5, -1}, {0, 5, 1}, 0.5f);
    CdVolume* lozenge = v.Lozenge({-1, -1, 4}, {1, -1, 4}, {1, 1, 4}, 0.5f);
    CdVolume* other = v.Lozenge({-1, -1, 4.5f}, {1, -1, 4.5f}, {1, 1, 4.5f}, 0.5f);
    // The planes are only 0.5 apart and the radii total 10, yet the answer is 0: this pair of
    // lozenges reports no hit.
    EXPECT_EQ(lozenge->Sweep(other, 5.0f, 5.0f), 0);
    // Either order tests the same pair; this capsule stays 5 away.
    EXPECT_EQ(capsule->Sweep(lozenge, 0.5f, 0.0f), 0);
    CdVolume* low = v.Capsule({0, 0, 0}, {0, 0, 3.5f}, 0.5f);
    // The capsule ends at z 3.5 and the lozenge lies at z 4, so the gap of 0.5 is just covered by
    // 0 + 0.5.
    EXPECT_EQ(lozenge->Sweep(low, 0.0f, 0.5f), 1);
    EXPECT_FLOAT_EQ(low->GetContact().z, 4.0f);
    // The capsule's axis is 5 away and 1 + 4 reaches it; its own radius of 0.5 would not, so the
    // radii passed decide.
    EXPECT_EQ(a->Sweep(capsule, 1.0f, 4.0f), 1);
}

TEST(CdVolumeTest, PointsArePushedJustBeyondTheInflatedSurface)
{
    Volumes v;
    CdVolume* sphere = v.Sphere({0, 0, 0}, 0.5f, 1.0f);
    Vector out;
    // Pushing out works with the second radius, 1, and lands a thousandth beyond it, at 1 * 1.001.
    ASSERT_TRUE(sphere->PushOutPoint({0.5f, 0, 0}, &out));
    EXPECT_FLOAT_EQ(out.x, 1.001f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_FALSE(sphere->PushOutPoint({2, 0, 0}, &out));
    CdVolume* capsule = v.Capsule({0, 0, 0}, {0, 0, 2}, 1.0f);
    ASSERT_TRUE(capsule->PushOutPoint({0, 0.5f, 1}, &out));
    EXPECT_FLOAT_EQ(out.y, 1.001f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
    // This call uses the first radius, 0.5: the segment passes 0.2 from the centre and its nearest
    // point moves out to 0.5 * 1.001. At 0.6 it misses, though still inside the second radius.
    ASSERT_TRUE(sphere->IntersectSegment({-5, 0.2f, 0}, {5, 0.2f, 0}, &out, true));
    EXPECT_FLOAT_EQ(out.y, 0.5f * 1.001f);
    EXPECT_FALSE(sphere->IntersectSegment({-5, 0.6f, 0}, {5, 0.6f, 0}, &out, true));
    // 0.5 + 0.41 = 0.91 reaches a point 0.9 away, while 0.5 + 0.3 = 0.8 does not.
    EXPECT_TRUE(sphere->IsNearOwnRadius({0.9f, 0, 0}, 0.41f));
    EXPECT_FALSE(sphere->IsNearOwnRadius({0.9f, 0, 0}, 0.3f));
    EXPECT_FLOAT_EQ(capsule->DistanceToSurface({3, 0, 1}, 1.0f), 2.0f);
}

TEST(CdVolumeTest, SurfaceNormalsAndTheirFallbacks)
{
    Volumes v;
    Vector n;
    CdVolume* sphere = v.Sphere({1, 1, 1}, 1.0f, 1.0f);
    // At the exact centre there is no direction to normalise, so the answer falls back to +z.
    sphere->GetSurfaceNormal(&n, {1, 1, 1});
    EXPECT_EQ(n.z, 1.0f);
    sphere->GetSurfaceNormal(&n, {1, 3, 1});
    EXPECT_FLOAT_EQ(n.y, 1.0f);
    CdVolume* lozenge = v.Lozenge({0, 0, 0}, {2, 0, 0}, {2, 2, 0}, 0.1f);
    // The normal takes the side the point is on: below the plane it is -z, above it +z.
    lozenge->GetSurfaceNormal(&n, {1, 1, -3});
    EXPECT_FLOAT_EQ(n.z, -1.0f);
    lozenge->GetSurfaceNormal(&n, {1, 1, 0.5f});
    EXPECT_FLOAT_EQ(n.z, 1.0f);
    // A lozenge with a collapsed edge answers the direction from its centre.
    CdVolume* flat = v.Lozenge({0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0.1f);
    flat->GetSurfaceNormal(&n, {1, 0, 5});
    EXPECT_FLOAT_EQ(n.z, 1.0f);
}

TEST(CdVolumeTest, MarksScaleAndMotion)
{
    Volumes v;
    CdVolume* sphere = v.Sphere({0, 0, 0}, 0.5f, 1.0f);
    EXPECT_TRUE(sphere->SetSweepMode(1));
    EXPECT_TRUE(sphere->AddSweepMode(2));
    // Adding 2 to mark 1 gives 3, but adding 1 to mark 3 brings it back to 1.
    EXPECT_EQ(sphere->GetMark(), 3);
    EXPECT_TRUE(sphere->AddSweepMode(1));
    EXPECT_EQ(sphere->GetMark(), 1);
    // Refused values return false and leave the mark as it was.
    EXPECT_FALSE(sphere->SetSweepMode(4));
    EXPECT_FALSE(sphere->AddSweepMode(3));
    EXPECT_EQ(sphere->GetMark(), 1);

    Gob gob("volumes");
    gob.m_fScale = 2.0f;
    sphere->m_pGob = &gob;
    EXPECT_FLOAT_EQ(sphere->GetScaledRadius(), 1.0f);
    CdVolume* lozenge = v.Lozenge({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, 0.1f);
    lozenge->m_pGob = &gob;
    // Setup runs while the gob is still at the origin, so the first world update sees the whole
    // move of 5. The second sees no further move and the motion drops to 0.
    lozenge->SetupFromNode();
    gob.SetPosition(5, 0, 0);
    lozenge->UpdateWorld();
    EXPECT_FLOAT_EQ(lozenge->GetMotion().x, 5.0f);
    lozenge->UpdateWorld();
    EXPECT_EQ(lozenge->GetMotion().x, 0.0f);
    EXPECT_EQ(lozenge->GetMotion().y, 0.0f);
    EXPECT_FLOAT_EQ(lozenge->AsCdLozenge()->GetQuad().c[2].x, 7.0f);
    // The gob is declared after the rig and so destroyed before it; the volumes must not keep
    // pointing at it.
    sphere->m_pGob = nullptr;
    lozenge->m_pGob = nullptr;
}

} // namespace

// The part factory makes each node kind its own shape class, which answers the shared query and only its own
// shape query; a projectile's capsule starts with no shape at all.
TEST(CdVolumeTest, EachKindIsItsOwnClassAndAnswersOnlyItsOwnQuery)
{
    CdSphereNode sphereNode;
    CdSegmentNode segmentNode;
    segmentNode.m_vPointA = {1, 2, 3};
    segmentNode.m_vPointB = {4, 5, 6};
    CdQuadNode quadNode;
    struct Case
    {
        ModelNode* node;
        bool sphere, capsule, lozenge;
    };
    for (const Case& c : {Case{&sphereNode, true, false, false}, Case{&segmentNode, false, true, false},
                          Case{&quadNode, false, false, true}})
    {
        std::unique_ptr<Part> part(CreatePartForNode(c.node));
        ASSERT_NE(part, nullptr) << c.node->m_nKind;
        ASSERT_EQ(part->AsCdVolume(), dynamic_cast<CdVolume*>(part.get())) << c.node->m_nKind;
        ASSERT_NE(part->AsCdVolume(), nullptr);
        EXPECT_EQ(part->AsCdSphere() != nullptr, c.sphere) << c.node->m_nKind;
        EXPECT_EQ(part->AsCdCapsule() != nullptr, c.capsule) << c.node->m_nKind;
        EXPECT_EQ(part->AsCdLozenge() != nullptr, c.lozenge) << c.node->m_nKind;
        EXPECT_EQ(part->AsCollisionVolume(), part->AsCdVolume());
    }
    // Refusing a foreign node kind with null is what lets the rig try one factory after another.
    EXPECT_EQ(CreateCdSphere(&segmentNode), nullptr);
    EXPECT_EQ(CreateCdCapsule(&quadNode), nullptr);
    EXPECT_EQ(CreateCdLozenge(&sphereNode), nullptr);

    std::unique_ptr<CdCapsule> made(CreateCdCapsule(&segmentNode));
    EXPECT_FLOAT_EQ(made->GetPointB().z, 6.0f);
    // Made from the same node as the capsule above, but its points stay at zero instead of taking
    // 1, 2, 3 and 4, 5, 6.
    std::unique_ptr<CdCapsule> projectile(CdVolume::CdVolumeSegment(&segmentNode));
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->GetPoint().x, 0.0f);
    EXPECT_EQ(projectile->GetPointB().z, 0.0f);
    // For a capsule the points pointer leads to the second end, not the first.
    EXPECT_EQ(projectile->GetPoints(), &projectile->GetPointB());
    EXPECT_EQ(projectile->GetQuadNormal(), nullptr);
}

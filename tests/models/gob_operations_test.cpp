// Gob operations over the part tree: bounds from the mesh vertices, the pushed value, a caller's shape
// tested in place of the tree, dangly chains placed from their parents, pose models shared through the
// model cache, the emitters' "Detonate" event, and the first update a new gob gets.
#include "models/gob.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "models/gobbuilder.h"
#include "models/modelcache.h"
#include "models/gobfixture.h"
#include "models/partclasses.h"
#include "scene/scenequery.h"

namespace
{
using namespace vesktest;

class GobOperationsTest : public GobFixture
{
};

void ExpectNear(const Vector& a, const Vector& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(GobOperationsTest, FreshBoundsHoldTheFacesVerticesInTheGobsFrameWithItsScale)
{
    // The quad spans (0..1, 0..1) at height 2, moved by (3, 0, 0) and turned a quarter about z; a trail and
    // a cloth add nothing, and neither do the gob's own place and turn.
    MdlNode quad = QuadNode("top", 2.0f);
    quad.position = {3.0f, 0.0f, 0.0f};
    quad.orientation = {std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f)};
    MdlNode trail = QuadNode("trail", 50.0f, kMdlWeaponTrail);
    MdlNode cloth = QuadNode("cloth", -50.0f, kMdlCloth);
    Add(SimpleModel("slab", {quad, trail, cloth}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    gob->SetPosition(10.0f, 20.0f, 30.0f);
    gob->SetOrientation(std::sqrt(0.5f), 0.0f, 0.0f, -std::sqrt(0.5f));
    ASSERT_TRUE(gob->SetScale(2.0f, false));
    Vector min;
    Vector max;
    gob->GetFreshBounds(&min, &max);
    // In the gob's frame, everything twice the size: the part at x = 6, the quad turned to x 6 - 2 .. 6,
    // y 0 .. 2, at z 4.
    ExpectNear(min, {4.0f, 0.0f, 4.0f});
    ExpectNear(max, {6.0f, 2.0f, 4.0f});
    Vector published[2];
    gob->GetBounds(&published[0], &published[1]);
    ExpectNear(published[0], min);
    ExpectNear(published[1], max);

    // A tree without vertices leaves the box at its inverted start.
    Add(SimpleModel("empty", {Node(kMdlNode, "nothing")}));
    Gob* empty = Make("empty");
    empty->GetFreshBounds(&min, &max);
    EXPECT_EQ(min, (Vector{10000.0f, 10000.0f, 10000.0f}));
    EXPECT_EQ(max, (Vector{-10000.0f, -10000.0f, -10000.0f}));
}

TEST_F(GobOperationsTest, PushValueKeepsThePreviousOne)
{
    Add(SimpleModel("post"));
    Gob* gob = Make("post");
    EXPECT_EQ(gob->GetValue(), 0);
    gob->PushValue(4);
    gob->PushValue(9);
    EXPECT_EQ(gob->GetValue(), 9);
    EXPECT_EQ(gob->GetPreviousValue(), 4);
}

// A plane z = 0 of the gob's frame, facing up.
class GroundTester : public IGobSegmentTester
{
public:
    bool IntersectSegment(const Vector& p0, const Vector& p1, Vector* point, Vector* normal) override
    {
        ++calls;
        if ((p0.z > 0.0f) == (p1.z > 0.0f))
            return false;
        const float t = p0.z / (p0.z - p1.z);
        *point = p0 + (p1 - p0) * t;
        *normal = Vector::ZAxis;
        return true;
    }
    int calls = 0;
};

TEST_F(GobOperationsTest, ASegmentIsTestedAgainstTheCallersShapeInTheGobsFrame)
{
    Add(SimpleModel("pad", {QuadNode("surface")}));
    Gob* gob = Make("pad");
    gob->SetPosition(5.0f, 0.0f, 1.0f);
    // Turned half a turn about x: the gob's up is the world's down.
    gob->SetOrientation(0.0f, 1.0f, 0.0f, 0.0f);
    Vector min;
    Vector max;
    gob->GetWorldBounds(&min, &max);
    GroundTester tester;
    SceneQuery query;
    Vector out;
    ASSERT_EQ(gob->IntersectSegmentWithModel(&tester, {5.5f, 0.0f, 3.0f}, {5.5f, 0.0f, -3.0f}, &out, &query), gob);
    ExpectNear(out, {5.5f, 0.0f, 1.0f});
    ExpectNear(query.faceNormal, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(query.GetHitGob(), gob);

    struct Case
    {
        const char* what;
        Vector p0, p1;
        uint32_t flags;
        float alpha;
        uint8_t skipFlag2;
    };
    const Case misses[] = {
        {"far from the sphere", {50.0f, 0.0f, 3.0f}, {50.0f, 0.0f, -3.0f}, 0, 1.0f, 0},
        {"flag 2 skipped", {5.5f, 0.0f, 3.0f}, {5.5f, 0.0f, -3.0f}, kGobFlag2, 1.0f, 1},
        {"faded", {5.5f, 0.0f, 3.0f}, {5.5f, 0.0f, -3.0f}, 0, 0.25f, 0},
        {"the shape missed", {5.5f, 0.0f, 3.0f}, {5.5f, 0.0f, 2.0f}, 0, 1.0f, 0},
    };
    for (const Case& c : misses)
    {
        SCOPED_TRACE(c.what);
        gob->ClearFlags(kGobFlag2);
        gob->SetFlags(c.flags);
        gob->m_fColourModifierAlpha = c.alpha;
        SceneQuery q;
        q.skipFlag2Gobs = c.skipFlag2;
        EXPECT_EQ(gob->IntersectSegmentWithModel(&tester, c.p0, c.p1, nullptr, &q), nullptr);
    }
    EXPECT_EQ(tester.calls, 2) << "only the segments that reach the sphere are handed over";
}

TEST_F(GobOperationsTest, DanglyChainsArePlacedFromThePartTheyHangFrom)
{
    MdlNode bone = Node(kMdlDanglyBone, "tail", {Node(kMdlDanglyBone, "tip")});
    bone.dangly.length = 1.0f;
    MdlNode hip = Node(kMdlNode, "hip", {bone});
    hip.position = {0.0f, 0.0f, 2.0f};
    Add(SimpleModel("beast", {hip}));
    Gob* gob = Make("beast");
    ASSERT_EQ(gob->m_apDanglyRoots.size(), 1u);
    DanglyBonePart* tail = gob->m_apDanglyRoots[0];
    gob->SetPosition(0.0f, 5.0f, 0.0f);
    tail->m_vDirection = {0.0f, 0.0f, -1.0f};
    gob->UpdateDanglyBones();
    // At rest the bone points along its rest x axis again, from where the gob now stands.
    ExpectNear(tail->m_vDirection, Vector::XAxis);
    Vector position;
    Quaternion orientation;
    tail->m_pParent->GetWorldTransform(&position, &orientation);
    ExpectNear(position, {0.0f, 5.0f, 2.0f});
}

TEST_F(GobOperationsTest, PoseModelsAreSharedThroughTheCacheAndLinkPartsOfTheSameNumberAndName)
{
    Add(SimpleModel("skeleton", {Node(kMdlNode, "spine", {Node(kMdlNode, "head")})}));
    MdlModel body = SimpleModel("body", {Node(kMdlNode, "spine", {Node(kMdlNode, "neck")})});
    body.superModel = "skeleton";
    Add(body);
    MdlModel body2 = SimpleModel("body2", {Node(kMdlNode, "spine")});
    body2.superModel = "skeleton";
    Add(body2);
    MdlModel pose = SimpleModel("posed", {Node(kMdlNode, "spine", {Node(kMdlNode, "head")})});
    pose.superModel = "skeleton";
    Add(pose);
    Add(SimpleModel("rock"));

    Gob* first = Make("body");
    Gob* second = Make("body2");
    first->SetPoseModel("posed");
    second->SetPoseModel("POSED");
    ModelCacheEntry* entry = first->GetPoseEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(second->GetPoseEntry(), entry);
    EXPECT_EQ(entry->m_nRefs, 2);
    EXPECT_EQ(GetModelCache().GetCount(), 1);
    // Node numbers in pre-order: the root 0, spine 1, then neck / head 2.
    EXPECT_EQ(first->FindPart("spine")->m_pLinkedPart, entry->m_pGob->FindPart("spine"));
    EXPECT_EQ(first->FindPart("neck")->m_pLinkedPart, nullptr) << "number 2 is the head there";
    EXPECT_EQ(entry->GetPart(99), nullptr);

    // The pose follows the gob's parts at each update that animates it.
    first->SetPartLocalTransform("spine", {0.0f, 0.0f, 4.0f}, Quaternion::Identity);
    first->m_bAnimateEveryFrame = true;
    first->Update(0.0f);
    EXPECT_EQ(entry->m_pGob->FindPart("spine")->m_vPosition, (Vector{0.0f, 0.0f, 4.0f}));

    // A model without a supermodel is refused, and the names that clear the pose clear every link.
    Gob* rock = Make("rock");
    rock->SetPoseModel("posed");
    EXPECT_EQ(rock->GetPoseEntry(), nullptr);
    EXPECT_EQ(entry->m_nRefs, 2);
    first->SetPoseModel("null");
    EXPECT_EQ(first->GetPoseEntry(), nullptr);
    EXPECT_EQ(first->FindPart("spine")->m_pLinkedPart, nullptr);
    EXPECT_EQ(entry->m_nRefs, 1);
    first->SetPoseModel("missing");
    EXPECT_EQ(first->GetPoseEntry(), nullptr);
    // The last holder lets the cached gob go.
    const int32_t before = GetGobCount();
    gobs.pop_back();
    gobs.pop_back(); // second
    EXPECT_EQ(GetModelCache().GetCount(), 0);
    EXPECT_EQ(GetGobCount(), before - 3);
}

TEST_F(GobOperationsTest, ACachedTreeIsIndexedByNodeNumberWithRoomToSpare)
{
    Add(SimpleModel("sparse", {Node(kMdlNode, "near"), Node(kMdlNode, "far")}));
    ModelCacheEntry entry;
    entry.m_pGob = CreateModelGob("sparse", "", nullptr, nullptr, nullptr);
    ASSERT_NE(entry.m_pGob, nullptr);
    Part* root = entry.m_pGob->m_pRootPart;
    Part* nearPart = entry.m_pGob->FindPart("near");
    Part* farPart = entry.m_pGob->FindPart("far");
    // Numbers 0, 1 and 20: the array grows to the highest number plus 8, the gaps null.
    nearPart->m_pNode->m_nNodeNumber = 1;
    farPart->m_pNode->m_nNodeNumber = 20;
    entry.IndexParts();
    EXPECT_EQ(entry.m_apPartsByNode.size(), 28u);
    EXPECT_EQ(entry.GetPart(0), root);
    EXPECT_EQ(entry.GetPart(1), nearPart);
    EXPECT_EQ(entry.GetPart(20), farPart);
    EXPECT_EQ(entry.GetPart(2), nullptr);
    EXPECT_EQ(entry.GetPart(28), nullptr);
    EXPECT_EQ(entry.GetPart(-1), nullptr);
    farPart->m_pNode->m_nNodeNumber = 2;
}

TEST_F(GobOperationsTest, TheDetonateEventSetsTheEmittersDetonateValueAndGoesWithThePart)
{
    Add(SimpleModel("bomb", {Node(kMdlNode, "fuse", {Node(kMdlEmitter, "sparks")})}));
    Gob* gob = Make("bomb");
    EmitterPart* sparks = gob->FindPart("sparks")->AsEmitterPart();
    ASSERT_NE(sparks, nullptr);
    EXPECT_EQ(sparks->m_bDetonate, 0);
    gob->FireEvent("other", 0);
    EXPECT_EQ(sparks->m_bDetonate, 0);
    gob->FireEvent("detonate", 0);
    EXPECT_EQ(sparks->m_bDetonate, 1);
    const int32_t listeners = gob->m_aAnimationListeners.count;
    ASSERT_TRUE(gob->DetachModel("fuse"));
    EXPECT_EQ(gob->m_aAnimationListeners.count, listeners - 1);
    gob->FireEvent("Detonate", 0);
}

TEST_F(GobOperationsTest, ANewGobsLightsStandWhereTheGobPutsThem)
{
    MdlNode lamp = Node(kMdlLight, "lamp");
    lamp.position = {1.0f, 2.0f, 3.0f};
    lamp.light.radius = 4.0f;
    // Hung from an arm of its own, its place in the gob is not its place under its parent.
    MdlNode arm = Node(kMdlNode, "arm", {lamp});
    arm.position = {0.0f, 0.0f, 5.0f};
    Add(SimpleModel("post", {arm}));
    Gob* gob = Make("post");
    LightPart* light = gob->FindPart("lamp")->AsLightPart();
    ASSERT_NE(light, nullptr);
    ExpectNear(light->position, {1.0f, 2.0f, 8.0f});
}

TEST_F(GobOperationsTest, AMeshPartIsNearWithinTwoUnitsMoreThanTheDistance)
{
    MdlNode quad = QuadNode("mark");
    quad.position = {1.0f, 0.0f, 0.0f};
    Add(SimpleModel("marker", {quad}));
    MeshPart* mark = Make("marker")->FindPart("mark")->AsMeshPart();
    EXPECT_TRUE(mark->IsNear(2.9f, 0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(mark->IsNear(3.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(mark->IsNear(4.0f, 0.0f, 0.0f, 1.5f));
}

TEST_F(GobOperationsTest, TheGobNodeLightsAndSegmentOperationsOfTheInterface)
{
    MdlNode lamp = Node(kMdlLight, "lamp");
    lamp.light.radius = 2.0f;
    MdlNode holder = Node(kMdlGob, "holder", {lamp});
    holder.position = {0.0f, 0.0f, 1.0f};
    Add(SimpleModel("stand", {holder, QuadNode("floor")}));
    Gob* gob = Make("stand");
    EXPECT_EQ(gob->GetGobNodePosition(), (Vector{0.0f, 0.0f, 1.0f}));
    gob->SetGobNodePosition({1.0f, 2.0f, 3.0f});
    gob->SetGobNodeOrientation({0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(gob->FindPart("holder")->m_vPosition, (Vector{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(gob->GetGobNodeOrientation().z, 1.0f);
    gob->SetLightState(7);
    EXPECT_EQ(gob->FindPart("lamp")->AsLightPart()->GetPriority(), 7);

    Vector hit;
    EXPECT_TRUE(gob->IntersectSegmentNoQuery({0.5f, 0.5f, 1.0f}, {0.5f, 0.5f, -1.0f}, &hit));
    EXPECT_NEAR(hit.z, 0.0f, 1e-4f);
    EXPECT_FALSE(gob->IntersectSegmentNoQuery({5.0f, 5.0f, 1.0f}, {5.0f, 5.0f, -1.0f}, &hit));
    EXPECT_EQ(gob->ReturnZero(5), 0);

    Add(SimpleModel("bare"));
    Gob* bare = Make("bare");
    EXPECT_EQ(bare->GetGobNodePosition(), Vector{});
    bare->SetGobNodePosition({1.0f, 1.0f, 1.0f});
}

} // namespace

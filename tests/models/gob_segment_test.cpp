// Segment queries over a gob's part tree: faces crossed from the front only, the nearest part by name
// whatever the tree order, the gob's scale, strips and lists, the gobs a query passes by, the box mode, the
// collision volumes, model data whose counts and indices do not hold, and the scene's ray query.
#include "models/gob.h"

#include <cstring>
#include <memory>

#include "models/gobfixture.h"
#include "render/d3drender_buffers.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"
#include "scene/scenequery.h"

namespace
{
using GobSegmentTest = vesktest::GobFixture;
using vesktest::Node;
using vesktest::QuadNode;
using vesktest::SimpleModel;
using veskwriters::MdlNode;

// An absolute tolerance on each coordinate, enough for the rounding that scaling and turning a
// segment into a part's frame and back leaves behind.
constexpr float kSegmentNear = 1e-4f;

// Each axis is checked on its own, and the label goes into the message, so a failure inside a
// table of cases names both the axis and the case.
void ExpectNearPoint(const Vector& a, const Vector& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, kSegmentNear) << what;
    EXPECT_NEAR(a.y, b.y, kSegmentNear) << what;
    EXPECT_NEAR(a.z, b.z, kSegmentNear) << what;
}

// Five vertices zigzagging along x, every triangle of the strip facing up.
MdlNode StripNode(const std::string& name, std::vector<uint16_t> indices, int32_t primitive)
{
    // The same five vertices serve both primitive kinds: callers pass 4 for a strip and 3 for a
    // list, with indices to match.
    MdlNode node = Node(veskwriters::kMdlMesh, name);
    node.mesh.vertexFormat = veskwriters::kMdlPosition | veskwriters::kMdlNormal;
    // The corners alternate between y = 1 and y = 0. Seen from above, (0 1 2) runs (0,1), (0,0),
    // (1,1), which is counterclockwise and so faces up. (1 2 3) runs clockwise, which is why an
    // upward face there has to be wound 1 3 2.
    const float corners[5][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}};
    for (const auto& c : corners)
    {
        veskwriters::MdlVertex v;
        v.position = {c[0], c[1], 0.0f};
        v.normal = veskwriters::PackNormal(0.0f, 0.0f, 1.0f);
        node.mesh.vertices.push_back(v);
    }
    node.mesh.indices = std::move(indices);
    node.mesh.primitiveType = primitive;
    return node;
}

// Both trees run through the same cases and must give the same answers. A walk that stopped at its
// first hit would pass on "slab", where "high" is listed first, but would report "low" on
// "nested", where the parent is met before its child.
TEST_F(GobSegmentTest, FacesAreCrossedFromTheFrontAndTheNearestPartWinsWhateverItsPlaceInTheTree)
{
    // "high" before "low" in one model, nested under "low" in the other.
    Add(SimpleModel("slab", {QuadNode("high", 1.0f), QuadNode("low", 0.0f)}));
    // "low" has no offset of its own, so the quad hung under it still lies at height 1, as it does
    // in the flat model.
    MdlNode low = QuadNode("low", 0.0f);
    low.children.push_back(QuadNode("high", 1.0f));
    Add(SimpleModel("nested", {low}));
    for (const char* model : {"slab", "nested"})
    {
        Gob* gob = Make(model);
        ASSERT_NE(gob, nullptr);
        // With the place and the scale, a model point p lands at (10, 0, 0) + 2p, so the quad at
        // height 1 ends up at height 2 and x runs from 10 to 12.
        gob->SetPosition(10.0f, 0.0f, 0.0f);
        ASSERT_TRUE(gob->SetScale(2.0f, false));
        struct Case
        {
            const char* what;
            Vector start, end;
            bool hit;
            Vector point;
        };
        // The quads span x 0..1, y 0..1 at heights 0 and 1: 10..12, 0..2 at 0 and 2 here.
        const Case cases[] = {
            {"down through both", {11, 1, 5}, {11, 1, -5}, true, {11, 1, 2}},
            {"up through both: their backs", {11.5f, 0.5f, -5}, {11.5f, 0.5f, 5}, false, {}},
            {"ends between them", {11, 1, 1}, {11, 1, 0.5f}, false, {}},
            {"beside the slab", {13, 1, 5}, {13, 1, -5}, false, {}},
        };
        for (const Case& c : cases)
        {
            SceneQuery query;
            // The start value lies off both quads, so a hit that failed to write its point would
            // show up in the comparison below.
            Vector out{-1, -1, -1};
            EXPECT_EQ(gob->IntersectSegment(c.start, c.end, &out, &query) != nullptr, c.hit) << model << c.what;
            // A miss is judged by the null return alone; nothing is required of the output point
            // or of the query's fields.
            if (!c.hit)
                continue;
            ExpectNearPoint(out, c.point, c.what);
            ExpectNearPoint(query.hitPoint, c.point, c.what);
            // Coming down from z = 5, the quad at z = 2 is met before the one at z = 0, so its
            // part's name must be the one left in the query.
            EXPECT_STREQ(query.hitVolumeName, "high") << model;
            ExpectNearPoint(query.faceNormal, {0, 0, 1}, c.what);
        }
        // The query-less form and the scene's form agree.
        Vector end{11, 1, -5};
        // The end point is passed by address and is both input and output: it goes in at z = -5
        // and comes back moved to the hit at z = 2.
        EXPECT_TRUE(gob->TestSegment({11, 1, 5}, &end, nullptr));
        ExpectNearPoint(end, {11, 1, 2}, model);
    }
}

// Each row places a vertical segment over one spot, and the misses matter as much as the hits:
// they show that the quad really left its old place. Turned a quarter, model point (10.5, 0.5)
// goes to (-0.5, 10.5). Scaled by 2, (10.75, 0.75) goes to (21.5, 1.5), while the old spot (10.5,
// 0.5) maps back to (5.25, 0.25), well short of the quad's 10..11.
TEST_F(GobSegmentTest, TheGobsTurnAndScaleCarryTheSegmentIntoEachPartsFrameAndTheHitBack)
{
    // A quad placed 10 along x inside the model.
    MdlNode moved = QuadNode("moved", 0.0f);
    moved.position = {10.0f, 0.0f, 0.0f};
    Add(SimpleModel("offset", {moved}));
    Gob* gob = Make("offset");
    ASSERT_NE(gob, nullptr);
    struct Case
    {
        const char* what;
        float turnDegrees;
        float scale;
        Vector at;
        bool hit;
    };
    // Turned a quarter about z, x becomes y; scaled by 2, the part's position doubles with its size.
    const Case cases[] = {
        {"as modelled", 0.0f, 1.0f, {10.5f, 0.5f, 0}, true},
        {"turned: the quad lies along y", 90.0f, 1.0f, {-0.5f, 10.5f, 0}, true},
        {"turned: nothing where it was", 90.0f, 1.0f, {10.5f, 0.5f, 0}, false},
        {"scaled: the position doubles too", 0.0f, 2.0f, {21.5f, 1.5f, 0}, true},
        {"scaled: nothing at the unscaled place", 0.0f, 2.0f, {10.5f, 0.5f, 0}, false},
    };
    for (const Case& c : cases)
    {
        // The factor turns degrees into the radians that FromAxisAngle takes; 90 degrees gives w
        // and z of about 0.707.
        const Quaternion turn = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, c.turnDegrees * 0.017453292f);
        gob->SetOrientation(turn.w, turn.x, turn.y, turn.z);
        // One gob serves all rows. Orientation and scale are set outright rather than added to, so
        // no row inherits a turn or a size from the one before.
        ASSERT_TRUE(gob->SetScale(c.scale, false));
        SceneQuery query;
        Vector out;
        // The segment is 8 long and centred on the spot, running downwards so that it meets the
        // quad's front.
        const bool hit =
            gob->IntersectSegment(c.at + Vector{0, 0, 4}, c.at - Vector{0, 0, 4}, &out, &query) != nullptr;
        EXPECT_EQ(hit, c.hit) << c.what;
        // The sphere's radius is the diagonal of the local box, stored in the gob by the query.
        EXPECT_FLOAT_EQ(gob->m_fSphereRadius, Vector::Length(gob->m_vLocalMax - gob->m_vLocalMin)) << c.what;
        // The radius checks stand outside the hit branch, so they must hold for the rows that miss
        // as well.
        EXPECT_NE(gob->m_fSphereRadius, 1.0f) << c.what << ": the starting radius was replaced";
        if (hit)
        {
            ExpectNearPoint(out, c.at, c.what);
            ExpectNearPoint(query.faceNormal, {0, 0, 1}, c.what);
        }
    }
}

// A strip of n indices gives n - 2 triangles, so 5 give 3. A list gives n / 3 rounded down, so 7
// give 2, and the index left over must not start a third.
TEST_F(GobSegmentTest, AStripOfFiveIndicesGivesThreeTrianglesAndAListOfSevenTwo)
{
    Add(SimpleModel("strip", {StripNode("zigzag", {0, 1, 2, 3, 4}, 4)}));
    Add(SimpleModel("list", {StripNode("pairs", {0, 1, 2, 1, 3, 2, 2}, 3)}));
    Gob* strip = Make("strip");
    Gob* list = Make("list");
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(list, nullptr);
    // A point inside each of the three triangles (0 1 2), (1 3 2), (2 3 4), seen from above.
    const Vector inside[3] = {{0.25f, 0.5f, 0}, {0.75f, 0.5f, 0}, {1.25f, 0.75f, 0}};
    for (int i = 0; i < 3; ++i)
    {
        // Each pair runs 3 above to 3 below its point, so swapping the two ends turns a front
        // crossing into a back crossing of the same triangle.
        const Vector above = inside[i] + Vector{0, 0, 3};
        const Vector below = inside[i] - Vector{0, 0, 3};
        // Both the output point and the query may be null when only the yes or no matters.
        EXPECT_NE(strip->IntersectSegment(above, below, nullptr, nullptr), nullptr) << "strip triangle " << i;
        EXPECT_EQ(strip->IntersectSegment(below, above, nullptr, nullptr), nullptr)
            << "every strip triangle faces up: the odd one is wound the other way round";
        // The third point lies in (2 3 4), which the list never names: its seventh index stands
        // alone.
        EXPECT_EQ(list->IntersectSegment(above, below, nullptr, nullptr) != nullptr, i < 2) << "list triangle " << i;
    }
}

// One gob is tested again and again with a single condition changed at a time. Where a condition
// can be waived by the query, the hit is shown to return, which ties the miss to that condition.
TEST_F(GobSegmentTest, SplitModelsFaintGobsAndFlaggedGobsAreNeverHitWhenTheQuerySaysSo)
{
    Add(SimpleModel("slab", {QuadNode("low", 0.0f)}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    // The segment goes through the middle of the quad, on the diagonal that its two triangles
    // share; a crossing exactly on that edge counts as a hit.
    const Vector a{0.5f, 0.5f, 1}, b{0.5f, 0.5f, -1};
    SceneQuery query;
    ASSERT_NE(gob->IntersectSegment(a, b, nullptr, &query), nullptr);

    gob->m_fColourModifierAlpha = 0.25f;
    EXPECT_EQ(gob->IntersectSegment(a, b, nullptr, &query), nullptr) << "faint";
    // Skipping faint gobs is on in a default query, as the miss above shows, and has to be
    // switched off to reach them.
    query.skipFadedGobs = 0;
    EXPECT_NE(gob->IntersectSegment(a, b, nullptr, &query), nullptr);
    gob->m_fColourModifierAlpha = 1.0f;

    gob->SetFlags(kGobFlag2);
    query.skipFlag2Gobs = 1;
    EXPECT_EQ(gob->IntersectSegment(a, b, nullptr, &query), nullptr) << "flag 2";
    query.skipFlag2Gobs = 0;
    EXPECT_NE(gob->IntersectSegment(a, b, nullptr, &query), nullptr);

    // The flag is set on the model, which gobs of the same name share, not on this gob; it is
    // therefore cleared again after the check. The cast narrows the int that the bitwise operator
    // yields.
    gob->m_pModel->m_nModelFlags = uint16_t(gob->m_pModel->m_nModelFlags | kModelSplit);
    query.Init(0, 0);
    EXPECT_EQ(gob->IntersectSegment(a, b, nullptr, &query), nullptr) << "split model";
    gob->m_pModel->m_nModelFlags = uint16_t(gob->m_pModel->m_nModelFlags & ~kModelSplit);

    query.meshParts = 0;
    // The quad is the model's only geometry, so with mesh parts off there is nothing left to hit.
    EXPECT_EQ(gob->IntersectSegment(a, b, nullptr, &query), nullptr) << "mesh parts switched off";
}

TEST_F(GobSegmentTest, IndexAndVertexCountsThatDoNotHoldAreNeverReadBeyondTheirBuffers)
{
    Add(SimpleModel("slab", {QuadNode("low", 0.0f)}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    MeshNode* mesh = gob->FindPart("low")->AsMeshPart()->GetMeshNode();
    // The case relies on vertices being read from the packed stream, so the layout is asserted
    // before the counts are tampered with.
    ASSERT_EQ(mesh->m_nVertexStride, kVertexStridePacked) << "positions come from the packed stream 0 only";
    // Triangle (0 1 2) covers x > y, triangle (0 2 3) x < y.
    const Vector first[2] = {{0.75f, 0.25f, 1}, {0.75f, 0.25f, -1}};
    const Vector second[2] = {{0.25f, 0.75f, 1}, {0.25f, 0.75f, -1}};
    // Taking the array by reference fixes its length at two, so a pair is the only thing that can
    // be passed.
    auto hits = [&](const Vector (&s)[2]) { return gob->IntersectSegment(s[0], s[1], nullptr, nullptr) != nullptr; };
    ASSERT_TRUE(hits(first));
    ASSERT_TRUE(hits(second));

    // An index naming no vertex of the mesh: its triangle is passed by, the other still hit.
    auto* indices = static_cast<uint16_t*>(D3DRender::LockBuffer(mesh->m_hIndexBuffer, 0, 12, 0));
    ASSERT_NE(indices, nullptr);
    // The true index is kept so that the triangle can be mended before the count cases, which need
    // a sound buffer to start from.
    const uint16_t kept = indices[1];
    indices[1] = 900;
    // The lock is released before the next query, and the buffer is locked afresh for the repair
    // instead of reusing the old pointer.
    D3DRender::UnlockBuffer(mesh->m_hIndexBuffer);
    EXPECT_FALSE(hits(first));
    EXPECT_TRUE(hits(second));
    indices = static_cast<uint16_t*>(D3DRender::LockBuffer(mesh->m_hIndexBuffer, 0, 12, 0));
    indices[1] = kept;
    D3DRender::UnlockBuffer(mesh->m_hIndexBuffer);

    struct Case
    {
        const char* what;
        int32_t indexCount;
        int16_t vertexCount;
    };
    const Case lies[] = {
        {"more indices than the buffer holds", 6000, 4},
        {"more vertices than the stream holds", 6, 30000},
    };
    for (const Case& c : lies)
    {
        // The counts sit in the mesh node, so the true values are saved and put back in every
        // round; otherwise the second lie would be tested on top of the first.
        const int32_t indexCount = mesh->m_nIndexCount;
        const int16_t vertexCount = mesh->m_nVertexCount;
        mesh->m_nIndexCount = c.indexCount;
        mesh->m_nVertexCount = c.vertexCount;
        // The first triangle itself is sound, yet it is not hit: a count larger than its buffer
        // rules out the whole mesh, not just the part past the end.
        EXPECT_FALSE(hits(first)) << c.what;
        mesh->m_nIndexCount = indexCount;
        mesh->m_nVertexCount = vertexCount;
    }
    // With the true counts back the hit returns, so the misses came from the counts and not from
    // lasting damage to the mesh.
    EXPECT_TRUE(hits(first));
}

TEST_F(GobSegmentTest, InBoxModeTheNodesBoxIsHitAndAStartInsideCountsUnlessTheQueryIgnoresIt)
{
    Add(SimpleModel("slab", {QuadNode("low", 0.0f), QuadNode("high", 1.0f)}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    // The second argument is what turns on box mode.
    SceneQuery query(0, 1);
    Vector out;
    ASSERT_NE(gob->IntersectSegment({0.5f, 0.5f, 5}, {0.5f, 0.5f, -5}, &out, &query), nullptr);
    ExpectNearPoint(out, {0.5f, 0.5f, 1}, "the top of the high quad's box");
    ExpectNearPoint(query.faceNormal, {0, 0, 1}, "through the +z face");

    // From inside the low quad's flat box (its top is the start's height) to beside it.
    query.Reset();
    // The segment runs inside the plane z = 0, where no triangle could be crossed, so this hit
    // comes from the box and shows that Reset left box mode on. The high quad's box at z = 1 is
    // not touched.
    ASSERT_NE(gob->IntersectSegment({0.5f, 0.5f, 0}, {3, 0.5f, 0}, &out, &query), nullptr);
    ExpectNearPoint(out, {3, 0.5f, 0}, "a start inside reports the segment's end");
    query.modeValue = 1;
    EXPECT_EQ(gob->IntersectSegment({0.5f, 0.5f, 0}, {3, 0.5f, 0}, &out, &query), nullptr);
}

TEST_F(GobSegmentTest, WithTheVolumeSwitchTheFirstListedVolumeHitWinsNotTheNearest)
{
    Add(SimpleModel("slab", {QuadNode("low", 0.0f)}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    // Going down from z = 5, the segment meets the spheres at 3, 2 and -2 in that order, while the
    // list holds them as 3, -2, 2. The nodes are declared before the volumes built on them, so
    // they outlive them.
    CdSphereNode farNode;
    farNode.m_vPointA = {0.5f, 0.5f, -2};
    farNode.m_fRadius = 0.25f;
    CdSphereNode nearNode;
    nearNode.m_vPointA = {0.5f, 0.5f, 2};
    nearNode.m_fRadius = 0.25f;
    CdSphereNode unflagged;
    unflagged.m_vPointA = {0.5f, 0.5f, 3};
    unflagged.m_fRadius = 0.25f;
    // Clearing this field takes the sphere out of the query, although it is both listed first and
    // nearest to the start.
    unflagged.m_bBlockLensFlares = 0;
    CdSphere farSphere(&farNode), nearSphere(&nearNode), skipped(&unflagged);
    for (CdSphere* sphere : {&farSphere, &nearSphere, &skipped})
        sphere->SetupFromNode();
    // The gob is handed pointers to objects on this test's stack, so the list is emptied before
    // they go out of scope.
    gob->m_apVolumeParts = {&skipped, &farSphere, &nearSphere};
    SceneQuery query;
    query.volumes = 1;
    Vector out;
    ASSERT_NE(gob->IntersectSegment({0.5f, 0.5f, 5}, {0.5f, 0.5f, -5}, &out, &query), nullptr);
    // The far sphere's top is at -2 + 0.25 = -1.75, below the limit; the near one would have given
    // about 2.25.
    EXPECT_LT(out.z, -1.5f) << "the far sphere, listed first after the one that does not block";
    EXPECT_EQ(query.hitVolumeName, farSphere.GetName());
    EXPECT_EQ(gob->IntersectSegment({3, 3, 5}, {3, 3, -5}, &out, &query), nullptr);
    gob->m_apVolumeParts.clear();
}

TEST_F(GobSegmentTest, TheScenesRayQueryFindsTheGobWhereItStands)
{
    Add(SimpleModel("slab", {QuadNode("low", 0.0f)}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    gob->SetPosition(10.0f, 0.0f, 0.0f);
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    gob->SetScene(scene.get(), 0);
    Vector hit;
    EXPECT_EQ(scene->RayQuery({10.5f, 0.5f, 5}, {10.5f, 0.5f, -5}, &hit, nullptr), kSceneHitGob);
    ExpectNearPoint(hit, {10.5f, 0.5f, 0}, "on the quad");
    // The gob belongs to the fixture and outlives the scene, which is destroyed at the end of this
    // test, so it has to leave the scene first.
    gob->SetScene(nullptr, 0);
}

} // namespace

// The gob's segment test: the world box, then the faces of its meshes where the gob stands and as large
// as it is, the query's switches, the collision volumes in their place, and the scene's ray query.
#include "models/gob.h"

#include <cmath>
#include <memory>

#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "scene/cdvolume.h"
#include "scene/scene.h"
#include "scene/scenequery.h"

namespace
{
using GobSegmentTest = vesktest::ModelFixture;
using vesktest::SimpleModel;
using veskwriters::MdlNode;

TEST_F(GobSegmentTest, SegmentsHitTheNearestFaceOfTheGobsMeshesWhereTheGobStands)
{
    MdlNode high = vesktest::QuadNode("high", 1.0f);
    high.mesh.faces[0].surfaceMaterial = 7;
    high.mesh.faces[1].surfaceMaterial = 7;
    Add(SimpleModel("slab", {vesktest::QuadNode("low", 0.0f), high}));
    std::unique_ptr<Gob> owned(CreateModelGob("slab", nullptr, nullptr, nullptr, nullptr));
    Gob* slab = owned.get();
    ASSERT_NE(slab, nullptr);
    slab->SetPosition(10.0f, 0.0f, 0.0f);
    ASSERT_TRUE(slab->SetScale(2.0f, false));

    struct Case
    {
        const char* what;
        Vector start, end;
        bool hit;
        Vector point;
    };
    // The quads span x 0..1, y 0..1 at heights 0 and 1 in the model: 10..12, 0..2 at 0 and 2 here.
    const Case cases[] = {
        {"down through both", {11, 1, 5}, {11, 1, -5}, true, {11, 1, 2}},
        {"up through both", {11.5f, 0.5f, -5}, {11.5f, 0.5f, 5}, true, {11.5f, 0.5f, 0}},
        {"ends between them", {11, 1, 1}, {11, 1, 0.5f}, false, {}},
        {"beside the slab", {13, 1, 5}, {13, 1, -5}, false, {}},
    };
    for (const Case& c : cases)
    {
        SceneQuery query;
        Vector end = c.end;
        EXPECT_EQ(slab->TestSegment(c.start, &end, &query), c.hit) << c.what;
        EXPECT_EQ(end, c.hit ? c.point : c.end) << c.what;
    }

    SceneQuery query;
    Vector end{11, 1, -5};
    ASSERT_TRUE(slab->TestSegment({11, 1, 5}, &end, &query));
    EXPECT_EQ(query.hitMaterial, 7);
    EXPECT_GE(query.hitFaceIndex, 0);
    EXPECT_NEAR(std::fabs(query.faceNormal.z), 1.0f, 1e-5f);
    query.meshParts = 0;
    end = {11, 1, -5};
    EXPECT_FALSE(slab->TestSegment({11, 1, 5}, &end, &query)) << "mesh parts switched off";

    // With the volume switch the gob's collision volumes stand in for its meshes.
    CdSphereNode sphereNode;
    sphereNode.m_vPointA = {11, 1, 3};
    sphereNode.m_fRadius = 0.5f;
    CdSphere sphere(&sphereNode);
    sphere.SetupFromNode();
    slab->m_apVolumeParts.push_back(&sphere);
    query.Init(0, 0);
    query.volumes = 1;
    // The volume's point is the one on its inflated surface toward the segment's closest approach.
    end = {11.25f, 1, -5};
    ASSERT_TRUE(slab->TestSegment({11.25f, 1, 5}, &end, &query));
    EXPECT_NEAR(end.x, 11.5f, 0.01f);
    EXPECT_NEAR(end.z, 3.0f, 0.01f);
    EXPECT_EQ(query.hitVolumeName, sphere.GetName());
    end = {13, 1, -5};
    EXPECT_FALSE(slab->TestSegment({13, 1, 5}, &end, &query));
    slab->m_apVolumeParts.clear();

    // The scene's ray query finds the gob.
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    slab->SetScene(scene.get(), 0);
    Vector hit;
    EXPECT_EQ(scene->RayQuery({11, 1, 5}, {11, 1, -5}, &hit, nullptr), kSceneHitGob);
    EXPECT_EQ(hit, (Vector{11, 1, 2}));
    slab->SetScene(nullptr, 0);
}

} // namespace

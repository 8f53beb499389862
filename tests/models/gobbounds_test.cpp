// Bounds, camera depth and distance fade: part spheres merged from the children, the depth of a gob's
// box in front of the camera, the level-of-detail distance of large boxes and the character fade.
#include "models/gob.h"

#include <memory>

#include "models/gobfixture.h"
#include "scene/camera.h"
#include "scene/verdaninterface.h"

namespace
{
using vesktest::Node;
using vesktest::QuadNode;
using vesktest::SimpleModel;

class GobBoundsTest : public vesktest::GobFixture
{
protected:
    void SetUp() override
    {
        GobFixture::SetUp();
        m_savedSync = GetGobAnchorSync();
        SetGobAnchorSync(true);
    }
    void TearDown() override
    {
        SetGobAnchorSync(m_savedSync);
        ResetCharacterFade();
        GobFixture::TearDown();
    }

private:
    bool m_savedSync = true;
};

TEST_F(GobBoundsTest, ASubtreeSphereHoldsThePartsOriginAndGrowsByEachChild)
{
    veskwriters::MdlNode ball = QuadNode("ball", 0.0f);
    ball.position = {10.0f, 0.0f, 0.0f};
    Add(SimpleModel("pair", {ball}));
    Add(SimpleModel("bare", {Node(veskwriters::kMdlNode, "empty")}));
    Gob* pair = Make("pair");
    Gob* bare = Make("bare");
    ASSERT_NE(pair, nullptr);
    ASSERT_NE(bare, nullptr);

    Vector centre{9, 9, 9};
    float radius = 9.0f;
    bare->m_pRootPart->GetBoundingSphere(&centre, &radius);
    EXPECT_EQ(centre, Vector{});
    EXPECT_EQ(radius, 0.0f) << "only dummies below";

    // The ball's own sphere: radius 2 around its origin; 10 away from the root that is radius 6 around a
    // centre 6 towards it.
    MeshNode* node = pair->FindPart("ball")->AsMeshPart()->GetMeshNode();
    node->m_vCentre = {};
    node->m_fRadius = 2.0f;
    pair->FindPart("ball")->GetBoundingSphere(&centre, &radius);
    EXPECT_EQ(centre, Vector{});
    EXPECT_FLOAT_EQ(radius, 2.0f);
    pair->m_pRootPart->GetBoundingSphere(&centre, &radius);
    EXPECT_NEAR(centre.x, 6.0f, 1e-5f);
    EXPECT_FLOAT_EQ(radius, 6.0f);
    // A child sphere that already holds the origin replaces the point.
    node->m_fRadius = 12.0f;
    pair->m_pRootPart->GetBoundingSphere(&centre, &radius);
    EXPECT_EQ(centre, (Vector{10, 0, 0}));
    EXPECT_FLOAT_EQ(radius, 12.0f);
}

TEST_F(GobBoundsTest, TheDepthIsTheNearerFaceOfTheBoxInFrontOfTheCameraAndZeroAcrossItsPlane)
{
    Add(SimpleModel("slab", {QuadNode("low", 0.0f), QuadNode("high", 1.0f)}));
    Gob* gob = Make("slab");
    ASSERT_NE(gob, nullptr);
    std::unique_ptr<Camera> camera(CreateCamera("eye"));
    struct Case
    {
        const char* what;
        Vector camera;
        Vector gob;
        float depth;
    };
    // The camera looks down its -z; the slab spans z 0..1 over its position.
    const Case cases[] = {
        {"in front", {0, 0, 0}, {0, 0, -10}, 9.0f},
        {"behind", {0, 0, 0}, {0, 0, 4}, 4.0f},
        {"across the plane", {0, 0, 0}, {0, 0, -0.5f}, 0.0f},
        {"moved camera", {3, 3, 20}, {0, 0, -10}, 29.0f},
    };
    // The box grows by the packed vertices of both quads, scaled by the gob.
    ASSERT_TRUE(gob->SetScale(2.0f, false));
    Vector boxMin, boxMax;
    gob->GetFreshBounds(&boxMin, &boxMax);
    EXPECT_EQ(boxMin, Vector{});
    EXPECT_EQ(boxMax, (Vector{2, 2, 2}));
    ASSERT_TRUE(gob->SetScale(1.0f, false));
    for (const Case& c : cases)
    {
        camera->SetPosition(c.camera);
        gob->SetPosition(c.gob.x, c.gob.y, c.gob.z);
        gob->UpdateCameraDepth(camera.get());
        EXPECT_NEAR(gob->m_fCameraDepth, c.depth, 1e-4f) << c.what;
    }
}

TEST_F(GobBoundsTest, LargeBoxesShortenTheDistanceAndFadingModelsFadeBetweenTheFadeDistances)
{
    Add(SimpleModel("walker", {QuadNode("body", 0.0f)}));
    Gob* gob = Make("walker");
    ASSERT_NE(gob, nullptr);
    ASSERT_TRUE(gob->IsFadeable());
    ResetCharacterFade();
    // A box whose diagonal is 7.04 (twice 3.52), kept as the last computed bounds.
    auto setBox = [&](float diagonal)
    {
        Vector min, max;
        gob->GetWorldBounds(&min, &max);
        gob->m_vLocalMin = {};
        gob->m_vLocalMax = {diagonal, 0.0f, 0.0f};
    };

    struct Case
    {
        float depth;
        float diagonal;
        float lod;
    };
    const Case lods[] = {{20.0f, 7.04f, 10.0f}, {20.0f, 3.52f, 20.0f}, {6.0f, 1.0f, 6.0f}};
    for (const Case& c : lods)
    {
        setBox(c.diagonal);
        gob->m_fCameraDepth = c.depth;
        gob->UpdateDistanceFade();
        EXPECT_NEAR(gob->GetLodDistance(), c.lod, 1e-3f) << c.diagonal;
        EXPECT_FLOAT_EQ(gob->GetFadeAlpha(), 1.0f) << "the model does not fade";
    }

    gob->m_pModel->m_nModelFlags = uint16_t(gob->m_pModel->m_nModelFlags | kModelCharacterFade);
    setBox(1.0f);
    const float fades[][2] = {{15.9f, 1.0f}, {20.0f, 0.5f}, {24.0f, 0.0f}, {30.0f, 0.0f}};
    for (const auto& f : fades)
    {
        gob->m_fCameraDepth = f[0];
        gob->UpdateDistanceFade();
        EXPECT_FLOAT_EQ(gob->GetFadeAlpha(), f[1]) << "depth " << f[0];
    }
    gob->SetFadeable(false);
    gob->UpdateDistanceFade();
    EXPECT_FLOAT_EQ(gob->GetFadeAlpha(), 1.0f) << "not fadeable";
    gob->SetFadeable(true);

    // Cutscenes switch the distance fade off: no distance, no fade.
    SetGobAnchorSync(false);
    gob->m_fCameraDepth = 30.0f;
    gob->UpdateDistanceFade();
    EXPECT_FLOAT_EQ(gob->GetFadeAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(gob->GetLodDistance(), 0.0f);
    gob->m_pModel->m_nModelFlags = uint16_t(gob->m_pModel->m_nModelFlags & ~kModelCharacterFade);
}

} // namespace

// Cloth: the step's stages, frozen time, velocity rescaling, constraint passes, forces and collisions.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "scene/cdvolume.h"
#include "scene/cloth.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Two vertices one unit apart on x, owned by a gob in a current scene.
struct ClothRig
{
    ClothRig()
    {
        scene.reset(CreateScene("scene"));
        SetCurrentScene(scene.get());
        node = std::make_unique<ClothNode>();
        node->m_avRestPositions = {{0, 0, 0}, {1, 0, 0}};
        node->m_nVertexCount = 2;
        cloth = std::make_unique<ClothPart>(node.get());
        gob = std::make_unique<Gob>("cloth");
        cloth->m_pGob = gob.get();
        gob->m_apClothParts.push_back(cloth.get());
        g_fEngineFrameTime = 1.0f / 30.0f;
    }
    ~ClothRig()
    {
        gob->m_apClothParts.clear();
        cloth->m_pGob = nullptr;
        SetCurrentScene(nullptr);
    }
    // Gives vertex i the velocity v (previous = position - v).
    void Move(size_t i, const Vector& v) { cloth->m_avPreviousPositions[i] = cloth->m_avPositions[i] - v; }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<ClothNode> node;
    std::unique_ptr<ClothPart> cloth;
    std::unique_ptr<Gob> gob;
};

TEST(ClothTest, AFrozenGobHoldsItsClothStill)
{
    ClothRig rig;
    rig.node->m_vGravity = {0, 0, -10};
    rig.Move(1, {0, 0.1f, 0});
    rig.gob->SetTimeScale(0.04f, false);
    rig.cloth->Step(0.1f);
    EXPECT_EQ(rig.cloth->m_avPositions[1].y, 0.0f);
    EXPECT_EQ(rig.cloth->m_avPositions[1].z, 0.0f);
    // At full speed the vertex moves on and falls.
    rig.gob->SetTimeScale(1.0f, false);
    rig.cloth->Step(0.1f);
    EXPECT_GT(rig.cloth->m_avPositions[0].x + rig.cloth->m_avPositions[1].y, 0.0f);
    EXPECT_LT(rig.cloth->m_avPositions[0].z, 0.0f);
    // Without a current scene nothing happens at all.
    SetCurrentScene(nullptr);
    const Vector before = rig.cloth->m_avPositions[0];
    rig.cloth->Step(0.1f);
    EXPECT_EQ(rig.cloth->m_avPositions[0].z, before.z);
}

TEST(ClothTest, TimeScaleChangesRescaleTheImpliedVelocities)
{
    ClothRig rig;
    rig.Move(0, {0.2f, 0, 0});
    rig.gob->SetTimeScale(0.5f, false);
    const Vector& x = rig.cloth->m_avPositions[0];
    const Vector& previous = rig.cloth->m_avPreviousPositions[0];
    EXPECT_FLOAT_EQ(x.x - previous.x, 0.1f);
    // From a scale near 0 the cloth stops.
    rig.gob->SetTimeScale(0.0f, false);
    rig.gob->SetTimeScale(1.0f, false);
    EXPECT_EQ(x.x - previous.x, 0.0f);
}

TEST(ClothTest, ConstraintPassesPushApartPullTogetherAndPinFixedEnds)
{
    ClothRig rig;
    rig.node->m_nAccuracy = 1;
    rig.node->m_aMovableConstraints = {{0, 1, 2.0f}};
    std::vector<Vector> forces(2);
    rig.cloth->SatisfyConstraints();
    // Closer than the rest length: pushed apart symmetrically, w = 4 / 5 - 0.5.
    EXPECT_FLOAT_EQ(rig.cloth->m_avPositions[0].x, -0.3f);
    EXPECT_FLOAT_EQ(rig.cloth->m_avPositions[1].x, 1.3f);

    ClothRig fixedRig;
    fixedRig.node->m_nAccuracy = 1;
    fixedRig.node->m_aFixedConstraints = {{0, 1, 0.5f}};
    fixedRig.cloth->SatisfyConstraints();
    // Farther: only b moves, by twice the amount: w = 0.25 / 1.25 - 0.5 = -0.3, b -= 2w(a - b).
    EXPECT_EQ(fixedRig.cloth->m_avPositions[0].x, 0.0f);
    EXPECT_FLOAT_EQ(fixedRig.cloth->m_avPositions[1].x, 0.4f);

    // Accuracy 0 runs no pass.
    ClothRig idle;
    idle.node->m_aMovableConstraints = {{0, 1, 2.0f}};
    idle.cloth->SatisfyConstraints();
    EXPECT_EQ(idle.cloth->m_avPositions[1].x, 1.0f);
}

TEST(ClothTest, WithoutWindTheForcesAreGravityAndVolumesPushVerticesOut)
{
    ClothRig rig;
    rig.node->m_vGravity = {0, 0, -9.8f};
    rig.cloth->ApplyForces();
    const std::vector<Vector>& forces = rig.cloth->m_avForces;
    ASSERT_EQ(forces.size(), 2u);
    EXPECT_FLOAT_EQ(forces[1].z, -9.8f);
    EXPECT_EQ(forces[1].x, 0.0f);

    CdSphereNode sphereNode;
    sphereNode.m_vPointA = {1.2f, 0, 0};
    sphereNode.m_fClothRadius = 0.5f;
    CdSphere sphere(&sphereNode);
    sphere.SetupFromNode();
    rig.cloth->m_apCollisionParts.push_back(&sphere);
    rig.cloth->Collide();
    EXPECT_FLOAT_EQ(rig.cloth->m_avPositions[1].x, 1.2f - 0.5f * 1.001f);
    EXPECT_EQ(rig.cloth->m_avPositions[0].x, 0.0f);
    rig.cloth->m_apCollisionParts.clear();
}

// Another gob's volume marked "collidewithroomsonly" pushes the cloth's vertices out when the cloth's model asks
// for it, the gob carries its volumes flag and the cloth's reference vertex comes near the gob and the volume.
TEST(ClothTest, OtherGobsVolumesPushTheClothOnlyWhenEverySideAsksForIt)
{
    struct Case
    {
        const char* what;
        bool modelAsks;
        bool volumeMarked;
        bool gobHasVolumes;
        float gobX; // the other gob (radius 1); its sphere sits at 1.2 with radius B 0.5 and holds the vertex at 1
        bool pushed;
    };
    const Case cases[] = {
        {"every side asks", true, true, true, 1.2f, true},
        {"the cloth's model does not ask", false, true, true, 1.2f, false},
        {"the volume is not marked", true, false, true, 1.2f, false},
        {"the gob lacks its volumes flag", true, true, false, 1.2f, false},
        {"the gob is beyond its radius plus the cloth's", true, true, true, 2.6f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClothRig rig;
        Model model;
        model.m_bClothCollision = c.modelAsks ? 1 : 0;
        rig.gob->m_pModel = &model;
        rig.node->m_nCentreVertex = 0;
        rig.node->m_fRadius = 1.0f; // the cloth's radius: the reference vertex at 0 reaches the volume

        Gob other("rock");
        other.SetPosition(c.gobX, 0.0f, 0.0f);
        other.m_fSphereRadius = 1.0f;
        CdSphereNode sphereNode;
        sphereNode.m_vPointA = {1.2f, 0, 0};
        sphereNode.m_fClothRadius = 0.5f;
        sphereNode.m_bCollideWithRoomsOnly = c.volumeMarked ? 1 : 0;
        CdSphere sphere(&sphereNode);
    sphere.SetupFromNode();
        other.m_apVolumeParts.push_back(&sphere);
        if (c.gobHasVolumes)
            other.SetFlags(kGobHasVolumes);
        else
            other.ClearFlags(kGobHasVolumes);
        rig.scene->AddGobToList(&other, 0, 0);

        rig.cloth->Collide();
        rig.scene->RemoveGob(&other);
        other.m_apVolumeParts.clear();
        rig.gob->m_pModel = nullptr;
        EXPECT_FLOAT_EQ(rig.cloth->m_avPositions[1].x, c.pushed ? 1.2f - 0.5f * 1.001f : 1.0f);
        EXPECT_EQ(rig.cloth->m_avPositions[0].x, 0.0f) << "the vertex outside the volume stays";
    }

    // The owner's own volumes never push its cloth this way.
    ClothRig own;
    Model model;
    model.m_bClothCollision = 1;
    own.gob->m_pModel = &model;
    own.node->m_fRadius = 1.0f;
    CdSphereNode sphereNode;
    sphereNode.m_vPointA = {1.2f, 0, 0};
    sphereNode.m_fClothRadius = 0.5f;
    sphereNode.m_bCollideWithRoomsOnly = 1;
    CdSphere sphere(&sphereNode);
    sphere.SetupFromNode();
    own.gob->m_apVolumeParts.push_back(&sphere);
    own.gob->SetFlags(kGobHasVolumes);
    own.scene->AddGobToList(own.gob.get(), 0, 0);
    own.cloth->Collide();
    own.scene->RemoveGob(own.gob.get());
    own.gob->m_apVolumeParts.clear();
    own.gob->m_pModel = nullptr;
    EXPECT_EQ(own.cloth->m_avPositions[1].x, 1.0f);
}

} // namespace

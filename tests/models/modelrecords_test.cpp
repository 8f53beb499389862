/*
 * Checks the node records on their own, without loading a model: the casts that test a node's
 * kind, the values a fresh record starts with, and the way a node finds its name. Each test builds
 * its records in place, so none depends on a fixture or on another test.
 */
#include "models/modelrecords.h"

#include <gtest/gtest.h>

namespace
{

TEST(ModelRecordsTest, KindTestsFollowTheKindBitsAndNeverTheWrongRecord)
{
    auto skin = MakeNodeRecord(kNodeSkin);
    auto mesh = MakeNodeRecord(kNodeMesh);
    auto cloth = MakeNodeRecord(kNodeCloth);
    // The casts nest: a skin or cloth record also passes as a mesh, but a plain mesh does not pass
    // as a skin.
    EXPECT_EQ(AsMesh(skin.get()), skin.get());
    EXPECT_EQ(AsSkin(skin.get()), skin.get());
    EXPECT_EQ(AsSkin(mesh.get()), nullptr);
    EXPECT_EQ(AsMesh(cloth.get()), cloth.get());

    for (uint32_t kind : {kNodeCdSphere, kNodeCdSegment, kNodeCdQuad})
        EXPECT_NE(AsCdVolume(MakeNodeRecord(kind).get()), nullptr) << kind;
    // No record is exactly the volume pattern; one made with it is a plain head.
    EXPECT_EQ(AsCdVolume(MakeNodeRecord(kNodeCdVolume).get()), nullptr);
    // A quad volume's kind holds the dangly bone's bits, but it is no dangly-bone record.
    auto quad = MakeNodeRecord(kNodeCdQuad);
    EXPECT_EQ(quad->m_nKind & kNodeDanglyBone, uint32_t(kNodeDanglyBone));
    EXPECT_EQ(AsDanglyBone(quad.get()), nullptr);

    // A released node (kind 0) passes no test.
    mesh->m_nKind = 0;
    EXPECT_EQ(AsMesh(mesh.get()), nullptr);
}

TEST(ModelRecordsTest, RecordsStartWithTheirDefaults)
{
    MeshNode mesh;
    EXPECT_EQ(mesh.m_nRenderFlags, kMeshRender);
    EXPECT_EQ(mesh.m_hIndexBuffer, -1);
    EXPECT_EQ(mesh.m_aComponentOffset[kCompVertexAlpha], -1);
    EXPECT_TRUE(mesh.m_aFaces.empty());
    AabbMeshNode walk;
    // An AABB mesh starts with the render bit clear, while the plain mesh above starts with
    // exactly that flag.
    EXPECT_EQ(walk.m_nRenderFlags & kMeshRender, 0);
    LightNode light;
    EXPECT_FLOAT_EQ(light.m_fShadowRadius, -1.0f);
    EXPECT_EQ(light.m_nAffectType, 2);
    ModelNode node;
    EXPECT_FLOAT_EQ(node.m_fMaxAnimDistance, 1e10f);
    Model model;
    EXPECT_EQ(model.m_vBoxMax, (Vector{5, 5, 10}));
    EXPECT_EQ(model.m_nDisplayMode, 1);
}

TEST(ModelRecordsTest, NodesOfAnAnimationAreNamedFromItsModel)
{
    Model model;
    model.m_aNames = {"root", "arm"};
    Animation animation;
    animation.m_pModel = &model;
    ModelNode node;
    node.m_nNameIndex = 1;
    node.m_pOwner = &animation;
    EXPECT_STREQ(GetNodeName(&node), "arm");
    // Index 2 is one past the two names. That, like a missing owner, gives an empty string and not
    // null.
    node.m_nNameIndex = 2;
    EXPECT_STREQ(GetNodeName(&node), "");
    node.m_pOwner = nullptr;
    EXPECT_STREQ(GetNodeName(&node), "");
}

} // namespace

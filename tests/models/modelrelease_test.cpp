/*
 * Checks that tearing models down gives back what they took: material and texture references,
 * render buffers and their place in the model list. Models are described in memory and loaded by
 * name through the fixture, or put together by code, and the fixture's counters are read around
 * the release. Cloth parts are the special case, as they pass the model's one shared buffer
 * between them.
 */
#include "models/modelrelease.h"

#include "models/modelfixture.h"

namespace
{
using namespace vesktest;

class ModelReleaseTest : public ModelFixture
{
};

TEST_F(ModelReleaseTest, DestroyingAModelGivesBackEveryMaterialTextureAndBufferOnce)
{
    MdlNode lit = QuadNode("lit");
    lit.mesh.materialId = 4;
    MdlNode light = Node(kMdlLight, "lamp");
    light.light.flareTextures = {"flare", "flare"};
    // A mesh below a dangly bone holds a material too.
    MdlNode bone = Node(kMdlDanglyBone, "bone", {QuadNode("hanging")});
    bone.children[0].mesh.materialId = 4;
    Add(SimpleModel("lamp", {lit, light, bone}));
    Model* model = LoadModel("lamp");
    ASSERT_NE(model, nullptr);
    // Two holders of material 4: the lit quad and the one hanging below the bone. The lamp names
    // one flare texture twice and takes a reference for each.
    EXPECT_EQ(materials.MaterialRefs(true), 2);
    EXPECT_EQ(materials.TextureRefs(), 2);
    EXPECT_GT(LiveBuffers(), 0u);

    ModelBase::Destroy(model);
    EXPECT_EQ(materials.MaterialRefs(true), 0);
    EXPECT_EQ(materials.TextureRefs(), 0);
    EXPECT_EQ(LiveBuffers(), 0u);
    EXPECT_EQ(GetModelListCount(), 0);
}

TEST_F(ModelReleaseTest, ReleasingATreeTwiceReleasesNothingTwice)
{
    MdlNode lit = QuadNode("lit");
    lit.mesh.materialId = 9;
    Add(SimpleModel("twice", {lit}));
    Model* model = LoadModel("twice");
    ASSERT_NE(model, nullptr);
    // The tree is released while the model still owns it, so Destroy later meets nodes whose
    // resources are already gone and must not give them back again.
    ReleaseNodeResources(model->m_pRoot.get());
    EXPECT_EQ(materials.MaterialRefs(true), 0);
    ReleaseNodeResources(model->m_pRoot.get());
    ModelBase::Destroy(model);
    EXPECT_EQ(materials.MaterialRefs(true), 0);
    // Looked at one by one, so that a count below zero on one material cannot be offset by
    // another.
    for (const auto& material : materials.materials)
        EXPECT_EQ(material->refs, 0);
}

TEST_F(ModelReleaseTest, AModelReleasesItsSupermodelWithItsLastHolder)
{
    MdlModel child = SimpleModel("child");
    child.superModel = "parent";
    Add(child);
    Add(SimpleModel("parent"));
    Model* model = LoadModel("child");
    ASSERT_NE(model, nullptr);
    Model* parent = FindModel("parent");
    // Loading takes no reference, so this makes the only holder. The Release after it brings the
    // count to 0, which takes the child off the list and its supermodel with it.
    ModelBase::AddRef(model);
    EXPECT_EQ(ModelBase::Release(model), 0);
    EXPECT_EQ(FindModel("child"), nullptr);
    EXPECT_EQ(FindModel("parent"), nullptr) << parent;
}

TEST_F(ModelReleaseTest, NodeRecordsMadeByCodeAreDestroyedWithTheirTree)
{
    // An animation tree as the scene engine assembles it, and a plain mesh record with a material.
    auto* root = static_cast<AnimNode*>(MakeNodeRecord(kNodeAnim).release());
    // release() gives the record up from its unique_ptr; from then on the tree owns it through
    // m_apChildren, and destroying the root has to free it.
    auto* child = static_cast<AnimNode*>(MakeNodeRecord(kNodeAnim).release());
    child->m_aControllers.emplace_back();
    child->m_aControllers.emplace_back();
    child->m_afKeyValues.assign(6, 1.0f);
    root->m_apChildren.push_back(child);
    auto* mesh = static_cast<MeshNode*>(MakeNodeRecord(kNodeMesh).release());
    mesh->m_pMaterial = materials.GetMaterialById(3);
    ASSERT_EQ(D3DRender::AllocBuffer(true, 12, 0, 0, &mesh->m_hIndexBuffer) != -1, true);
    root->m_apChildren.push_back(mesh);
    EXPECT_EQ(root->m_nVisemeIndex, 6);

    DestroyNodeRecord(root);
    EXPECT_EQ(materials.MaterialRefs(true), 0);
    EXPECT_EQ(LiveBuffers(), 0u);
}

TEST_F(ModelReleaseTest, ClothPartsShareTheModelsBufferOneAtATime)
{
    Add(SimpleModel("flag", {QuadNode("cloth", 0.0f, kMdlCloth)}));
    Model* model = LoadModel("flag");
    ASSERT_NE(model, nullptr);
    auto* cloth = AsCloth(model->m_pRoot->m_apChildren[0]);
    ASSERT_NE(cloth, nullptr);

    int32_t offset = -1;
    const int32_t shared = ClothNode::TakeVertexBuffer(cloth, &offset);
    EXPECT_EQ(shared, model->m_pStreamBuffers[1]);
    EXPECT_EQ(offset, cloth->m_pStreamTable->offset[0]);
    // The shared buffer is still taken, so this caller gets a copy with the same vertex bytes,
    // starting at offset 0.
    const int32_t own = ClothNode::TakeVertexBuffer(cloth, &offset);
    EXPECT_NE(own, shared);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(std::memcmp(BufferBytes(own), BufferBytes(shared), 4 * 24), 0);
    // The copy belongs to whoever took it and has to be freed here; the shared buffer stays the
    // model's.
    D3DRender::FreeBuffer(own);
    // The first part gives the shared buffer back; the next part takes it again.
    cloth->m_bBufferTaken = 0;
    EXPECT_EQ(ClothNode::TakeVertexBuffer(cloth, &offset), shared);
}

TEST_F(ModelReleaseTest, AModelMadeByCodeIsListedAndFreesItsPlaceholder)
{
    Model* model = CreateModel("focus");
    EXPECT_EQ(FindModel("FOCUS"), model);
    // A model made by code holds a vertex buffer from the start, without any mesh loaded, so
    // Destroy has one to free.
    EXPECT_NE(model->m_hVertexBuffer, -1);
    EXPECT_FLOAT_EQ(model->m_fRadius, 7.0f);
    EXPECT_EQ(model->m_vBoxMin, (Vector{-5, -5, -1}));
    ModelBase::Destroy(model);
    EXPECT_EQ(FindModel("focus"), nullptr);
    EXPECT_EQ(LiveBuffers(), 0u);
}

} // namespace

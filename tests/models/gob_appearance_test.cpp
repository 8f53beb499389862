// A gob's appearance (alpha, colour modifier, character fade, fog, texture detail and override, materials
// by number, id and group) and what the render list asks of it; the walks over its part tree and the
// registry's index search.
#include "models/gob.h"

#include <memory>
#include <vector>

#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"
#include "models/parttreewalks.h"

namespace
{
using namespace vesktest;
using FakeTexture = FakeModelMaterials::FakeTexture;

class GobAppearanceTest : public ModelFixture
{
protected:
    void TearDown() override
    {
        m_gobs.clear();
        ResetCharacterFade();
        ModelFixture::TearDown();
    }
    Gob* Make(const char* model)
    {
        Gob* gob = CreateModelGob(model, nullptr, nullptr, nullptr, nullptr);
        if (gob)
            m_gobs.emplace_back(gob);
        return gob;
    }
    MeshPart* Mesh(Gob* gob, const char* name) { return gob->FindPart(name)->AsMeshPart(); }
    // The fake material a part draws with now (its own, else its node's).
    FakeModelMaterials::FakeMaterial* Drawn(Gob* gob, const char* name)
    {
        return FakeModelMaterials::Of(Mesh(gob, name)->GetEffectiveMaterial());
    }
    // Gives a part's node material a base texture of that name.
    FakeTexture* GiveBase(Gob* gob, const char* part, const char* texture)
    {
        materials.textures.push_back(FakeModelMaterials::NewTexture(texture, 1));
        FakeModelMaterials::Of(Mesh(gob, part)->GetMeshNode()->m_pMaterial)->base = materials.textures.back().get();
        return materials.textures.back().get();
    }
    static MdlNode WithMaterial(MdlNode node, int32_t id, int32_t group = 0)
    {
        node.mesh.materialId = id;
        node.mesh.materialGroupId = group;
        return node;
    }

    std::vector<std::unique_ptr<Gob>> m_gobs;
};

TEST_F(GobAppearanceTest, CharacterFadeKeepsTheFarDistanceAboveTheNearOneAndStoresItDoubled)
{
    float nearDistance = 0.0f, farDistance = 0.0f;
    GetDefaultCharacterFade(&nearDistance, &farDistance);
    EXPECT_EQ(nearDistance, 16.0f);
    EXPECT_EQ(farDistance, 24.0f);
    struct Case
    {
        float nearIn, farIn, nearOut, farOut;
    };
    const Case cases[] = {{20.0f, 10.0f, 20.0f, 40.0002f}, {-5.0f, 30.0f, 0.0f, 60.0f}, {16.0f, 24.0f, 16.0f, 48.0f}};
    for (const Case& c : cases)
    {
        SetCharacterFade(c.nearIn, c.farIn);
        GetCharacterFade(&nearDistance, &farDistance);
        EXPECT_EQ(nearDistance, c.nearOut) << c.nearIn;
        EXPECT_FLOAT_EQ(farDistance, c.farOut) << c.nearIn;
    }
}

TEST_F(GobAppearanceTest, TheTotalAlphaDecidesTranslucencyAndGobsOfOneModelShareTheirSortKey)
{
    Add(SimpleModel("post", {QuadNode("plank")}));
    Add(SimpleModel("stone", {QuadNode("slab")}));
    Gob* a = Make("post");
    Gob* b = Make("post");
    Gob* c = Make("stone");
    a->PrepareRender(0.0f);
    EXPECT_FALSE(a->IsTranslucent()) << "every part is opaque";
    EXPECT_TRUE(a->IsOpaqueDrawable());

    // Mod alpha 0.9989 is below the threshold even with opaque parts; so is a colour-modifier alpha.
    a->SetModAlpha(0.9989f);
    EXPECT_TRUE(a->IsTranslucent());
    a->SetModAlpha(1.0f);
    a->SetColourModifier(0.0f, 0.0f, 0.0f, 0.0f, false);
    EXPECT_EQ(a->m_nColourModifierActive, 0);
    EXPECT_EQ(a->GetTotalAlpha(), 0.0f);
    a->SetColourModifier(0.0f, 0.0f, 0.0f, 0.5f, false);
    EXPECT_EQ(a->m_nColourModifierActive, 1);
    a->SetFadeAlphaDirect(0.5f);
    EXPECT_FLOAT_EQ(a->GetTotalAlpha(), 0.25f);
    EXPECT_TRUE(a->IsTranslucent());

    EXPECT_EQ(a->GetRenderSortKey(), b->GetRenderSortKey());
    EXPECT_NE(a->GetRenderSortKey(), c->GetRenderSortKey());
    EXPECT_EQ(a->GetRenderSortKey() % 256, 0u);
    // A model drawn over everything sorts right after the others of its key and is not opaque-drawable.
    c->m_pModel->m_nModelFlags |= 0x4000;
    EXPECT_EQ(c->GetRenderSortKey() % 256, 1u);
    EXPECT_FALSE(c->IsOpaqueDrawable());
    EXPECT_FALSE(c->HasModelFlag1());
}

TEST_F(GobAppearanceTest, MaterialsByNumberIdAndGroupReachTheirParts)
{
    Add(SimpleModel("body", {WithMaterial(QuadNode("head"), 7, 1), WithMaterial(QuadNode("arm"), 8, 2),
                             WithMaterial(QuadNode("leg"), 7, 2), QuadNode("bare")}));
    Gob* gob = Make("body");
    EngineArray<int32_t> ids;
    gob->GetMaterialIds(ids);
    ASSERT_EQ(ids.count, 2);
    EXPECT_EQ(ids[0], 7);
    EXPECT_EQ(ids[1], 8);

    // A number is the material's name in plain decimal.
    EXPECT_TRUE(gob->SetPartMaterialById("ARM", 12));
    EXPECT_EQ(Drawn(gob, "arm")->id, 12);
    EXPECT_EQ(Drawn(gob, "head")->id, 7);
    EXPECT_FALSE(gob->SetPartMaterialById("tail", 12)) << "no such part";
    ASSERT_TRUE(gob->SetMaterialById(30));
    for (const char* part : {"head", "arm", "leg", "bare"})
        EXPECT_EQ(Drawn(gob, part)->id, 30) << part;
    materials.missingIds = {31};
    EXPECT_FALSE(gob->SetMaterialById(31));
    EXPECT_EQ(Drawn(gob, "head")->id, 30) << "a material that does not load changes nothing";

    // By node material id: parts whose id is not listed keep what they draw with; one load serves both 7s.
    gob->DropPartMaterials();
    EngineArray<int32_t> replaceIds;
    replaceIds.Append(7);
    replaceIds.Append(9);
    EngineArray<const char*> replaceNames;
    replaceNames.Append("40");
    gob->ReplaceMaterials(replaceIds, replaceNames);
    EXPECT_EQ(Drawn(gob, "head")->id, 40);
    EXPECT_EQ(Mesh(gob, "head")->m_pOwnMaterial, Mesh(gob, "leg")->m_pOwnMaterial);
    EXPECT_EQ(Drawn(gob, "arm")->id, 8);

    // By group: the later entry of a group counts, and a null name leaves the part on its node material.
    EngineArray<int32_t> groups;
    for (int32_t group : {2, 1, 2})
        groups.Append(group);
    EngineArray<const char*> names;
    for (const char* name : {"50", static_cast<const char*>(nullptr), "51"})
        names.Append(name);
    EXPECT_TRUE(gob->ShareMaterials(groups, names));
    EXPECT_EQ(Drawn(gob, "arm")->id, 51);
    EXPECT_EQ(Drawn(gob, "leg")->id, 51);
    EXPECT_EQ(Mesh(gob, "head")->m_pOwnMaterial, nullptr);
    materials.missingIds = {52};
    names[0] = "52";
    EXPECT_FALSE(gob->ShareMaterials(groups, names));
}

TEST_F(GobAppearanceTest, FogTextureDetailInformationAndTheOverrideReachTheGobsTextures)
{
    Add(SimpleModel("lamp", {WithMaterial(QuadNode("shade"), 3), WithMaterial(QuadNode("base"), 4), QuadNode("wick")}));
    Gob* gob = Make("lamp");
    FakeTexture* glass = GiveBase(gob, "shade", "Glass");
    FakeTexture* iron = GiveBase(gob, "base", "iron");

    gob->DisableFog();
    EXPECT_EQ(Mesh(gob, "wick")->m_bFog, 0);
    gob->EnableFog();
    EXPECT_EQ(Mesh(gob, "shade")->m_bFog, 1);

    // The current level changes nothing; another reaches both base textures (the bare part has none).
    EXPECT_EQ(gob->SetDownsampleMax(1), 0);
    EXPECT_EQ(gob->SetDownsampleMax(2), 2);
    ASSERT_EQ(glass->info.size(), 1u);
    EXPECT_EQ(glass->info[0], "downsamplemax 2");

    EXPECT_FALSE(glass->customInfo) << "the downsample level is not custom information";
    EXPECT_EQ(gob->ApplyTextureInfo("glass", "mipmap 0"), 1);
    EXPECT_EQ(glass->info.back(), "mipmap 0");
    EXPECT_TRUE(glass->customInfo);
    EXPECT_FALSE(iron->customInfo);
    EXPECT_EQ(iron->info.size(), 1u);
    EXPECT_EQ(gob->ApplyTextureInfo("brass", "mipmap 0"), 0);

    // A missing texture is refused and its reference given back; a found one marks the gob's own copies.
    materials.textures.push_back(FakeModelMaterials::NewTexture("gone", 0, true));
    FakeTexture* gone = materials.textures.back().get();
    EXPECT_FALSE(gob->SetTextureOverride("gone"));
    EXPECT_EQ(gone->refs, 0);
    EXPECT_EQ(gob->m_pTextureOverride, nullptr);
    ASSERT_TRUE(gob->SetTextureOverride("sky"));
    ASSERT_NE(gob->m_pTextureOverride, nullptr);
    EXPECT_NE(Mesh(gob, "shade")->m_pOwnMaterial, nullptr);
    EXPECT_TRUE(glass->environmentMapped);
    FakeTexture* sky = FakeModelMaterials::Of(gob->m_pTextureOverride);
    EXPECT_TRUE(gob->SetTextureOverride("NULL"));
    EXPECT_EQ(gob->m_pTextureOverride, nullptr);
    EXPECT_EQ(sky->refs, 0);
}

TEST_F(GobAppearanceTest, WalksFindCollectAndSetOverTheTreeInPreOrder)
{
    MdlNode chain = Node(kMdlDanglyBone, "tail1", {Node(kMdlDanglyBone, "tail2", {Node(kMdlDanglyBone, "tail3")})});
    Add(SimpleModel("beast", {Node(kMdlNode, "Head", {Node(kMdlNode, "eye")}), Node(kMdlNode, "eye"), chain}));
    Gob* gob = Make("beast");
    Part* root = gob->m_pRootPart;
    EXPECT_EQ(gob->FindPart("ROOT"), root) << "no part is named root";
    EXPECT_EQ(FindPartByName(root, "head"), gob->FindPart("Head"));
    EXPECT_EQ(FindPartByName(root, "eye")->m_pParent, FindPartByName(root, "head")) << "the first in pre-order";
    EXPECT_EQ(FindPartByName(root, nullptr), nullptr);

    EngineArray<DanglyBonePart*> bones;
    CollectDanglyBones(root, bones, false);
    ASSERT_EQ(bones.count, 1);
    EXPECT_EQ(static_cast<Part*>(bones[0]), gob->FindPart("tail1"));
    bones.count = 0;
    CollectDanglyBones(root, bones, true);
    ASSERT_EQ(bones.count, 3);
    EXPECT_EQ(static_cast<Part*>(bones[2]), gob->FindPart("tail3"));

    // Every part without a predicate, else the accepted ones, both in pre-order.
    EngineArray<Part*> parts;
    gob->ForEachPart(nullptr, parts);
    ASSERT_EQ(parts.count, 7);
    EXPECT_EQ(parts[0], root);
    EXPECT_EQ(parts[2], FindPartByName(root, "eye")) << "the head's eye before the second eye";
    parts.count = 0;
    gob->ForEachPart([](Part* part) { return part->AsDanglyBonePart() != nullptr; }, parts);
    ASSERT_EQ(parts.count, 3);
    EXPECT_EQ(parts[0], gob->FindPart("tail1"));

    // Without a gob-node part the accessors answer false and the reset null.
    Vector position;
    Quaternion orientation;
    EXPECT_FALSE(gob->GetGobNodePosition(&position));
    EXPECT_FALSE(gob->GetGobNodeOrientation(&orientation));
    EXPECT_EQ(gob->ResetGobNodeTransform(), nullptr);
    EXPECT_FALSE(TreeHasTranslucentPart(root));

    // An empty slot in a child array is passed over by every walk.
    root->m_apChildren.insert(root->m_apChildren.begin(), nullptr);
    EXPECT_EQ(FindPartByName(root, "tail3"), gob->FindPart("tail3"));
    bones.count = 0;
    CollectDanglyBones(root, bones, true);
    EXPECT_EQ(bones.count, 3);
    SetMeshFogFlag(root, 0);
    EXPECT_EQ(SetTextureDownsampleInTree(root, 2), 0);
    EXPECT_FALSE(TreeHasTranslucentPart(root));
    gob->SetMaterialColour(0, Vector{1.0f, 1.0f, 1.0f});
    root->m_apChildren.erase(root->m_apChildren.begin());
}

TEST_F(GobAppearanceTest, PartsWhoseNodeMaterialsShareAnIdShareOneMadeMaterial)
{
    Add(SimpleModel("pair", {WithMaterial(QuadNode("left"), 5), WithMaterial(QuadNode("right"), 5),
                             WithMaterial(QuadNode("odd"), 6)}));
    Gob* gob = Make("pair");
    gob->SetMaterialColour(1, Vector{0.25f, 0.5f, 1.0f});
    MeshPart* left = Mesh(gob, "left");
    ASSERT_NE(left->m_pOwnMaterial, nullptr);
    EXPECT_EQ(left->m_pOwnMaterial, Mesh(gob, "right")->m_pOwnMaterial);
    EXPECT_NE(left->m_pOwnMaterial, Mesh(gob, "odd")->m_pOwnMaterial);
    EXPECT_EQ(Drawn(gob, "odd")->diffuse, (Vector{0.25f, 0.5f, 1.0f}));
    EXPECT_EQ(Drawn(gob, "left")->refs, 2) << "held by its two parts only";
    gob->SetMaterialScalar(4, 0.5f);
    EXPECT_EQ(Drawn(gob, "right")->falloff, 0.5f);
    FakeModelMaterials::FakeMaterial* made = Drawn(gob, "left");
    gob->ReleaseOwnMaterials();
    EXPECT_TRUE(made->deleted);
    EXPECT_EQ(left->m_pOwnMaterial, nullptr);
}

TEST_F(GobAppearanceTest, TheRegistryIndexIsThatOfTheNameOrWhereItWouldGo)
{
    EXPECT_EQ(FindGobIndex("anything"), 0) << "an empty registry";
    Add(SimpleModel("post"));
    for (const char* name : {"bravo", "Delta", "alpha"})
        m_gobs.emplace_back(CreateModelGob("post", name, nullptr, nullptr, nullptr));
    EXPECT_EQ(FindGobIndex("ALPHA"), 0);
    EXPECT_EQ(FindGobIndex("delta"), 2);
    EXPECT_EQ(FindGobIndex("charlie"), 2);
    EXPECT_EQ(FindGobIndex("zulu"), GetGobCount());
}

} // namespace

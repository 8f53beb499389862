// Model variants on a gob: numbered parts whose contents another model replaces, and a base texture laid
// over the gob's own copies of its materials and taken back again.
#include "models/gob.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"

namespace
{
using namespace vesktest;

// Records what happens to the base textures of the materials.
class TextureRecordingMaterials : public FakeModelMaterials
{
public:
    // Keyed by material, so a second replacement on the same one overwrites the first name, and a
    // count of 0 proves a material was never touched.
    void ReplaceBaseTexture(Material* material, const char* name) override { replaced[Of(material)] = name; }
    void RestoreBaseTexture(Material* material, const Material* source) override
    {
        restored.push_back({Of(material), Of(source)});
    }
    std::map<const FakeMaterial*, std::string> replaced;
    // Pairs of the material restored and the source it was restored from, in call order.
    std::vector<std::pair<const FakeMaterial*, const FakeMaterial*>> restored;
};

// Owns the gobs its tests make, and puts the recording materials in place of the base fixture's
// own.
class GobVariantsTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // Must follow the base SetUp, which installs its own materials and would otherwise
        // displace the recorder.
        SetModelMaterials(&m_recording);
    }
    void TearDown() override
    {
        // Gobs go first: the live part count below must already be zero, and the base TearDown
        // then destroys the listed models.
        m_gobs.clear();
        EXPECT_EQ(Part::s_nLiveParts, 0);
        ModelFixture::TearDown();
    }
    Gob* Make(const char* model)
    {
        Gob* gob = CreateModelGob(model, nullptr, nullptr, nullptr, nullptr);
        if (gob)
            m_gobs.emplace_back(gob);
        return gob;
    }
    // The two lists may differ in length, so a test can pass a mismatch on purpose. Only the name
    // pointers are appended, so the strings must outlive the call.
    static int32_t Replace(Gob* gob, std::vector<int32_t> parts, std::vector<const char*> names)
    {
        EngineArray<int32_t> numbers;
        EngineArray<const char*> models;
        for (int32_t part : parts)
            numbers.Append(part);
        for (const char* name : names)
            models.Append(name);
        return gob->ReplaceParts(numbers, models);
    }

    TextureRecordingMaterials m_recording;
    std::vector<std::unique_ptr<Gob>> m_gobs;
};

TEST_F(GobVariantsTest, APartTakesTheNamedModelInPlaceOfWhatItHeldAndABadNameLosesNothing)
{
    // The digit ending the node name is the part number. Number 1 is left out, and part 0 starts
    // with content of its own to be displaced.
    Add(SimpleModel("body",
                    {Node(kMdlNode, "partslot0", {QuadNode("torso1")}), Node(kMdlNode, "partslot2")}));
    Add(SimpleModel("torso2", {QuadNode("chest2")}));
    Add(SimpleModel("cloak", {QuadNode("drape")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);

    EXPECT_EQ(Replace(gob, {0, 2}, {"torso2"}), 0) << "every number needs its name";
    // The answer is 1 although two parts change, so it is not a count of parts.
    EXPECT_EQ(Replace(gob, {0, 2}, {"torso2", "cloak"}), 1);
    EXPECT_EQ(gob->FindPartByName("torso1"), nullptr);
    EXPECT_EQ(gob->FindPartByName("chest2")->GetGob(), gob);
    EXPECT_NE(gob->FindPartByName("drape"), nullptr);
    EXPECT_EQ(FindModel("torso2")->m_nRefCount, 1);

    // Replacing again gives the earlier variant's model back.
    EXPECT_EQ(Replace(gob, {0}, {"cloak"}), 1);
    EXPECT_EQ(FindModel("torso2"), nullptr) << "its last holder let it go";
    // Part 2 has held the cloak since the first replacement and part 0 now holds it too: 1 + 1 =
    // 2.
    EXPECT_EQ(FindModel("cloak")->m_nRefCount, 2);

    EXPECT_EQ(Replace(gob, {0}, {"missing"}), 0);
    EXPECT_NE(gob->FindPartByName("partslot0")->GetChildCount(), 0) << "a model that does not load changes nothing";
    EXPECT_EQ(Replace(gob, {5}, {"cloak"}), 0) << "the model has no part 5";
    // One usable pair is enough for 1: number 5 is skipped and part 2 still takes torso2, which
    // has to load afresh after being let go above.
    EXPECT_EQ(Replace(gob, {5, 2}, {"cloak", "torso2"}), 1) << "a part the model lacks is passed over";
}

TEST_F(GobVariantsTest, ABaseTextureGoesOnOwnCopiesOfTheMaterialsAndComesBackFromTheirSources)
{
    MdlNode a = QuadNode("a");
    MdlNode b = QuadNode("b");
    MdlNode bare = QuadNode("bare");
    // The same id on both meshes makes them share one material, while the third keeps the default
    // and gets none.
    a.mesh.materialId = 7;
    b.mesh.materialId = 7;
    Add(SimpleModel("painted", {a, b, bare}));
    Add(SimpleModel("plain", {QuadNode("only")}));
    Gob* gob = Make("painted");
    auto* pa = gob->FindPart("a")->AsMeshPart();
    auto* pb = gob->FindPart("b")->AsMeshPart();
    const Material* shared = pa->GetMeshNode()->m_pMaterial;
    ASSERT_NE(shared, nullptr);

    EXPECT_EQ(gob->SetBaseTexture("glow"), 0) << "the answer is always 0";
    EXPECT_TRUE(gob->HasMeshMaterials());
    ASSERT_NE(pa->m_pOwnMaterial, nullptr);
    EXPECT_EQ(pa->m_pOwnMaterial, pb->m_pOwnMaterial) << "one copy per material id";
    EXPECT_EQ(gob->FindPart("bare")->AsMeshPart()->m_pOwnMaterial, nullptr) << "no material, nothing to copy";
    EXPECT_EQ(m_recording.replaced.at(FakeModelMaterials::Of(pa->m_pOwnMaterial)), "glow");
    EXPECT_EQ(m_recording.replaced.count(FakeModelMaterials::Of(shared)), 0u) << "the shared material stays";
    // A copy starts with one reference, so a total of 2 means one for each of the two parts and
    // none left with the code that made it.
    EXPECT_EQ(FakeModelMaterials::Of(pa->m_pOwnMaterial)->refs, 2) << "held by its two parts only";

    EXPECT_EQ(gob->RestoreBaseTextures(), 1);
    // Restoring goes by part, not by material: a and b share one copy, yet each gives an entry.
    ASSERT_EQ(m_recording.restored.size(), 2u);
    EXPECT_EQ(m_recording.restored[0].second, FakeModelMaterials::Of(shared));

    Gob* plain = Make("plain");
    EXPECT_EQ(plain->SetBaseTexture("glow"), 0);
    // The answer is 0 with or without materials, so only this flag tells the two cases apart.
    EXPECT_FALSE(plain->HasMeshMaterials()) << "a gob without materials takes no texture";
}

} // namespace

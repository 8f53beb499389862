// Model variants and stunt models: body and head variants replace the numbered parts of the creature's
// models from the variant tables, a style's transformation number, and stunt models that fit the model's
// supermodel chain lending their animations.
#include "creaturefixture.h"
#include "rulesandmodels.h"
#include "models/modelfixture.h"
#include "support/presentparams.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "render/dx9state.h"
#include "render/d3drender.h"

#include "base/d3dlog.h"
#include "creatures/creatureappearance.h"
#include "models/gob.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/partclasses.h"
#include "objects/animbase.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::ScopedRulesTables;
using creaturetest::ScopedServedModels;

constexpr int kStatusStunt = 16;
constexpr int kStatusNoTransform = 29;
constexpr int kStatusTransformApplied = 42;
constexpr int kStatusTransformed = 72;

class CreatureVariantsTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "Model", "AreaStuntModel", "CharacterScale", "ShadowModel", "ShadowScale",
                              "PERSPACE"};
        appearance.Row({"plain", "vbody", "", "1.2", "vshadow", "1.5", "0.7"});
        appearance.Row({"stunted", "vbody", "s_own", "", "", "", ""});
        m_rules->Put(3, appearance);
        vesktest::TwoDATable styles;
        styles.columns = {"Label", "Transformation"};
        styles.Row({"none", "0"});
        styles.Row({"beast", "7"});
        m_rules->Put(18, styles);
        // Variant 2 names a body, a cloak and a face; 3 names nothing; 4 a model that does not exist.
        vesktest::TwoDATable bodies;
        bodies.columns = {"Label"};
        for (const char* word : {"Body", "Cloth_Misc", "Head"})
            for (int v = 1; v <= 5; ++v)
                bodies.columns.push_back(word + std::to_string(v));
        bodies.Row({"plain", "", "vtorso2", "", "nomodel", "", "", "vcloak2", "", "", "", "", "vface2", "", "", ""});
        m_rules->Put(78, bodies);
        vesktest::TwoDATable heads;
        heads.columns = {"Label", "Head1", "Head2", "Head3", "Head4", "Head5"};
        heads.Row({"h0", "", "", "vhead3", "", ""});
        m_rules->Put(79, heads);
        // Extra animation modifiers: row 1 adds bit 0x20 and the groups 1 and 4, and takes away 2 and 4.
        vesktest::TwoDATable extraMods;
        extraMods.columns = {"Label", "MoreModFlags", "MoreGroupsBlocked", "LessGroupsBlocked"};
        extraMods.Row({"none", "0", "0", "0"});
        extraMods.Row({"limp", "32", "5", "6"});
        m_rules->Put(163, extraMods);
        // Texture replacements: row 1 gilds and glows; row 2 greys without a glow (its blue is missing).
        vesktest::TwoDATable textures;
        textures.columns = {"Label", "Texture", "R", "G", "B"};
        textures.Row({"none", "", "", "", ""});
        textures.Row({"gilded", "gold", "1", "0.5", "0"});
        textures.Row({"grey", "grey", "1", "1", ""});
        m_rules->Put(109, textures);
        m_rules->Load();

        using M = ScopedServedModels;
        m_models.Add(M::Plain("vskel"));
        m_models.Add(M::Plain("vbody",
                              {M::Node("partslot0", {M::Node("torso1")}), M::Node("partslot1", {M::Node("face1")}),
                               M::Node("partslot2")},
                              "vskel"));
        m_models.Add(M::Plain("vtorso2", {M::Node("torso2")}));
        m_models.Add(M::Plain("vcloak2", {M::Node("cloak2")}));
        m_models.Add(M::Plain("vface2", {M::Node("face2")}));
        m_models.Add(M::Plain("vhead", {M::Node("partslot0", {M::Node("hair0")}), M::Node("partslot1")}));
        m_models.Add(M::Plain("vhead3", {M::Node("hair3")}));
        m_models.Add(M::Plain("S_Combat_", {}, "vskel"));
        m_models.Add(M::Plain("S_Area_", {}, "vskel"));
        m_models.Add(M::Plain("vother"));
        m_models.Add(M::Plain("s_own", {}, "vother"));
        // A body with a mesh in each part set and one in both, and a shadow.
        m_models.Add(M::Plain("vsets", {vesktest::QuadNode("cloak_ps1"), vesktest::QuadNode("cape_PS2"),
                                        vesktest::QuadNode("skin")}));
        m_models.Add(M::Plain("vshadow", {vesktest::QuadNode("blob")}));
        // Painted models: one mesh each on material 7.
        veskwriters::MdlNode skin = vesktest::QuadNode("skin");
        skin.mesh.materialId = 7;
        m_models.Add(M::Plain("pbody", {skin}));
        skin.name = "face";
        m_models.Add(M::Plain("phead", {skin}));
    }
    void TearDown() override
    {
        // The rules go back to the application's while it still has them.
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    // Creature 0 with the body model "vbody" and, with `head`, the head model "vhead".
    CCreature* Dressed(bool head)
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        auto pBase = std::make_unique<CCreatureAnimBase>();
        EXPECT_EQ(pBase->LoadModel(CResRef("vbody"), CANIMBASE_CREATURE_BODY), 1);
        if (head)
        {
            EXPECT_EQ(pBase->LoadModel(CResRef("vhead"), CANIMBASE_CREATURE_HEAD), 1);
        }
        pCreature->SetAnimBase(std::move(pBase));
        pCreature->SetAppearanceOverride(0);
        return pCreature;
    }
    static Gob* Model(CCreature* pCreature, uint8_t slot) { return pCreature->GetAnimBase()->GetModel(slot); }
    // The name of the first part below the model's part `slot`, "" when it holds none.
    static std::string Below(Gob* pModel, const char* slot)
    {
        Part* pSlot = pModel->FindPartByName(slot);
        if (pSlot == nullptr)
            return "<no slot>";
        for (Part* child : pSlot->m_apChildren)
        {
            if (child == nullptr)
                continue;
            // An attached model hangs its root (named after the model) with the model's parts below.
            return child->GetChildCount() > 0 && child->GetChildren()[0] != nullptr ? child->GetChildren()[0]->GetName()
                                                                                     : child->GetName();
        }
        return "";
    }

    std::unique_ptr<ScopedRulesTables> m_rules;
    ScopedServedModels m_models;
};

TEST_F(CreatureVariantsTest, ABodyVariantReplacesItsNamedPartsAndOutOfRangeNumbersAreClamped)
{
    CCreature* pCreature = Dressed(false);
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    ASSERT_NE(pBody, nullptr);

    EXPECT_EQ(pCreature->SetBodyOverride(-2), 1);
    EXPECT_EQ(pCreature->m_nBodyOverride, 0);
    EXPECT_EQ(Below(pBody, "partslot0"), "torso1") << "variant 0 leaves the model alone";

    EXPECT_EQ(pCreature->SetBodyOverride(2), 1);
    EXPECT_EQ(Below(pBody, "partslot0"), "torso2");
    EXPECT_EQ(Below(pBody, "partslot1"), "face1") << "part 1 is the head's";
    EXPECT_EQ(Below(pBody, "partslot2"), "cloak2");
    EXPECT_EQ(pBody->FindPartByName("torso1"), nullptr);

    struct Case
    {
        const char* what;
        int32_t variant;
        int32_t stored;
    };
    for (const Case& c : {Case{"nothing named for variant 3", 3, 3}, Case{"a model that does not load", 4, 4},
                          Case{"9 is clamped to 5, which names nothing", 9, 5}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pCreature->SetBodyOverride(c.variant), 0);
        EXPECT_EQ(pCreature->m_nBodyOverride, c.stored);
        EXPECT_EQ(Below(pBody, "partslot0"), "torso2") << "a failed variant loses nothing";
    }
    EXPECT_EQ(FindModel("vtorso2")->m_nRefCount, 1) << "one holder: the part it hangs from";

    pCreature->SetAnimBase(nullptr);
    EXPECT_EQ(pCreature->SetBodyOverride(2), 0) << "no models, nothing to vary";
}

TEST_F(CreatureVariantsTest, AHeadVariantGoesOnTheHeadModelOrFollowsTheBodyVariant)
{
    CCreature* pHeaded = Dressed(true);
    Gob* pHead = Model(pHeaded, CANIMBASE_CREATURE_HEAD);
    ASSERT_NE(pHead, nullptr);
    pHeaded->m_nHeadTypeOverride = 0;
    EXPECT_EQ(pHeaded->SetHeadOverride(3), 1);
    EXPECT_EQ(pHeaded->m_nHeadOverride, 3);
    EXPECT_EQ(Below(pHead, "partslot0"), "hair3");
    EXPECT_EQ(Below(pHead, "partslot1"), "hair3");
    EXPECT_EQ(pHeaded->SetHeadOverride(2), 0) << "head variant 2 names no model";

    // Without a head model the body table's head of the body variant goes on body part 1.
    pHeaded->SetAnimBase(nullptr);
    CCreature* pCreature = Dressed(false);
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    pCreature->m_nHeadOverride = 0;
    EXPECT_EQ(pCreature->SetHeadOverride(3), 1) << "body variant 0: the body's own head stays";
    EXPECT_EQ(Below(pBody, "partslot1"), "face1");
    ASSERT_EQ(pCreature->SetBodyOverride(2), 1);
    EXPECT_EQ(pCreature->SetHeadOverride(3), 1);
    EXPECT_EQ(Below(pBody, "partslot1"), "face2");
    EXPECT_EQ(pCreature->m_nHeadOverride, 0) << "the head variant is not the creature's to keep";
}

TEST_F(CreatureVariantsTest, TheTransformationOfAStyleHonoursTheStatusesUnlessRaw)
{
    CCreature* pCreature = Dressed(false);
    EXPECT_EQ(pCreature->GetTransformation(1, 0), 7);
    EXPECT_EQ(pCreature->GetTransformation(0, 0), 0);

    pCreature->SetStatus(kStatusNoTransform, 1, -1, 2.0f);
    EXPECT_EQ(pCreature->GetTransformation(1, 0), 0);
    EXPECT_EQ(pCreature->GetTransformation(1, 1), 7) << "raw ignores the statuses";
    pCreature->SetStatus(kStatusNoTransform, 0, -1, 2.0f);

    // Transformed by an effect: the style without a transformation takes the effect's, once marked.
    pCreature->m_aTransformations = {{3, 0}, {4, 0}};
    pCreature->SetStatus(kStatusTransformed, 1, -1, 2.0f);
    EXPECT_EQ(pCreature->GetTransformation(0, 1), 0);
    EXPECT_FALSE(pCreature->HasStatus(kStatusTransformApplied));
    EXPECT_EQ(pCreature->GetTransformation(0, 0), 4);
    EXPECT_TRUE(pCreature->HasStatus(kStatusTransformApplied));
    EXPECT_EQ(pCreature->m_bCombatAIChanged, 1);
}

TEST_F(CreatureVariantsTest, OnlyStuntModelsOfTheSameSkeletonLendTheirAnimations)
{
    CCreature* pCreature = Dressed(true);
    pCreature->SetAppearanceOverride(1);
    pCreature->SetTag(CQorString("guard"));
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    Gob* pHead = Model(pCreature, CANIMBASE_CREATURE_HEAD);

    EXPECT_EQ(pCreature->CheckStuntModel("S_Combat_", pBody, 0), 1);
    EXPECT_EQ(pCreature->CheckStuntModel("missing", pBody, 1), 0);
    pCreature->SetStatus(kStatusStunt, 1, -1, 2.0f);
    ResetD3DLog();
    EXPECT_EQ(pCreature->CheckStuntModel("s_own", pBody, 1), 0);
    EXPECT_FALSE(pCreature->HasStatus(kStatusStunt)) << "a mismatch turns the stunt animations off";
    EXPECT_NE(Log().find("HEAD guard loading stunt model s_own. Supermodels don't match"), std::string::npos);

    // The head model has no supermodel, so only the body takes the shared stunt models; the appearance's
    // own one does not fit and is left out.
    EXPECT_EQ(pCreature->LoadCombatStuntModel(), 1);
    EXPECT_EQ(pCreature->LoadAreaStuntModels(), 1);
    std::vector<::Model*> lent;
    pBody->GetAnimationModels(lent);
    ASSERT_EQ(lent.size(), 2u);
    EXPECT_STREQ(lent[0]->m_szName, "S_Combat_");
    EXPECT_STREQ(lent[1]->m_szName, "S_Area_");
    EXPECT_EQ(pHead->GetAnimationModels(lent), 0);
}

// A creature's scale is measured against its appearance's own: twice the scale less the row's, 1.0 when the
// row gives none; body and head alike.
TEST_F(CreatureVariantsTest, TheCharacterScaleIsTakenAgainstTheAppearancesOwn)
{
    CCreature* pCreature = Dressed(true);
    struct Case
    {
        int32_t row;
        float scale;
        float model;
    };
    for (const Case& c : {Case{0, 1.0f, 0.8f}, Case{1, 1.0f, 1.0f}, Case{1, 1.5f, 2.0f}})
    {
        pCreature->SetAppearanceOverride(c.row);
        pCreature->ApplyCharacterScale(c.scale);
        EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY)->GetScale(), c.model) << "row " << c.row;
        EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_HEAD)->GetScale(), c.model) << "row " << c.row;
    }
}

// The animation speed factor compounds, and both models play at it; a model whose time runs at half speed
// is given twice the factor, so the creature still moves at the factor on screen.
TEST_F(CreatureVariantsTest, AnimationSpeedFactorsCompoundOnBothModels)
{
    CCreature* pCreature = Dressed(true);
    pCreature->MultiplyAnimationSpeed(2.0f);
    pCreature->MultiplyAnimationSpeed(0.75f);
    EXPECT_FLOAT_EQ(pCreature->GetAnimationSpeed(), 1.5f);
    EXPECT_DOUBLE_EQ(pCreature->GetAnimationSpeedCopy(), 1.5);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY)->GetSpeed(), 1.5f);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_HEAD)->GetSpeed(), 1.5f);

    Model(pCreature, CANIMBASE_CREATURE_BODY)->SetTimeScale(0.5f, true);
    pCreature->MultiplyAnimationSpeed(1.0f);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_BODY)->GetSpeed(), 3.0f);
    EXPECT_FLOAT_EQ(Model(pCreature, CANIMBASE_CREATURE_HEAD)->GetSpeed(), 3.0f) << "the body's time scale rules";
}

// The extra modifier row adds its bits and its "More" groups and takes away only those of its "Less" groups
// that the appearance blocks.
TEST_F(CreatureVariantsTest, TheExtraModifierRowAddsBitsAndMovesBlockedGroups)
{
    CCreature* pCreature = Dressed(false);
    pCreature->GetAppearance().m_nBlockedGroups = 0x2;
    pCreature->m_nPauseType = 1;
    pCreature->ApplyExtraAnimationMods();
    EXPECT_EQ(pCreature->GetAnimationModFlags() & 0x20, 0x20);
    EXPECT_EQ(pCreature->GetBlockedAnimationGroups(), 0x5) << "2 goes, 1 and 4 come";
}

// A recording device for the tests whose models carry meshes (their vertex buffers live on it). The creature's
// models go before the device does.
class ScopedMeshDevice
{
public:
    ScopedMeshDevice()
    {
        D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_pDevice);
        Dx9_State::SetDevice(m_pDevice);
        D3DRender::g_State = D3DRender::State{};
        D3DRender::g_State.engineDevice = m_pDevice;
    }
    ~ScopedMeshDevice()
    {
        if (m_pCreature != nullptr)
            m_pCreature->SetAnimBase(nullptr);
        D3DRender::DestroyBufferPool();
        D3DRender::g_State = D3DRender::State{};
        Dx9_State::SetDevice(nullptr);
        SafeRelease(m_pDevice);
    }
    ScopedMeshDevice(const ScopedMeshDevice&) = delete;
    ScopedMeshDevice& operator=(const ScopedMeshDevice&) = delete;
    CCreature* m_pCreature = nullptr;

private:
    ScopedRecordingDirect3D m_d3d;
    IDirect3DDevice9* m_pDevice = nullptr;
};

// Records the base textures laid over the models' own material copies and taken back from their sources.
class TextureRecordingMaterials : public vesktest::FakeModelMaterials
{
public:
    void ReplaceBaseTexture(Material* material, const char* name) override { replaced.push_back(name); }
    void RestoreBaseTexture(Material*, const Material*) override { ++restored; }
    std::vector<std::string> replaced;
    int restored = 0;
};

TEST_F(CreatureVariantsTest, ATextureRowPaintsBodyAndHeadAndGlowsOnlyWithAllThreeColours)
{
    TextureRecordingMaterials materials;
    struct Installed
    {
        IModelMaterials* previous = &ModelMaterials();
        explicit Installed(IModelMaterials* pNew) { SetModelMaterials(pNew); }
        ~Installed() { SetModelMaterials(previous); }
    } installed(&materials);
    ScopedMeshDevice device;
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        device.m_pCreature = pCreature;
        EXPECT_EQ(pCreature->ApplyTextureReplacement(1), 0) << "no models";
        auto pBase = std::make_unique<CCreatureAnimBase>();
        ASSERT_EQ(pBase->LoadModel(CResRef("pbody"), CANIMBASE_CREATURE_BODY), 1);
        ASSERT_EQ(pBase->LoadModel(CResRef("phead"), CANIMBASE_CREATURE_HEAD), 1);
        pCreature->SetAnimBase(std::move(pBase));

        EXPECT_EQ(pCreature->ApplyTextureReplacement(2), 1);
        EXPECT_EQ(materials.replaced, (std::vector<std::string>{"grey", "grey"})) << "body, then head";
        EXPECT_EQ(pCreature->m_fIlluminationDuration, 0.0f) << "a row without its blue gives no glow";

        materials.replaced.clear();
        EXPECT_EQ(pCreature->ApplyTextureReplacement(1), 1);
        EXPECT_EQ(materials.replaced, (std::vector<std::string>{"gold", "gold"}));
        EXPECT_EQ(pCreature->m_vIllumination, (Vector{1.0f, 0.5f, 0.0f}));
        EXPECT_EQ(pCreature->m_fIlluminationDuration, 100000.0f);
        Part* facePart = Model(pCreature, CANIMBASE_CREATURE_HEAD)->FindPartByName("face");
        MeshPart* face = facePart != nullptr ? facePart->AsMeshPart() : nullptr;
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->m_vSelfIllumColor, (Vector{1.0f, 0.5f, 0.0f})) << "the head glows too";

        EXPECT_EQ(pCreature->ApplyTextureReplacement(0), 0);
        EXPECT_EQ(materials.restored, 2) << "both models take their own textures back";
        EXPECT_EQ(pCreature->m_fIlluminationDuration, 0.0f);
        EXPECT_NE(face->m_vSelfIllumColor, (Vector{1.0f, 0.5f, 0.0f})) << "and their own colours";
    }
}

// The appearance row's personal space and shadow model go to the body model, and the appearance's part-set
// choice reaches it: the body draws the mesh parts of the selected set and those of neither.
TEST_F(CreatureVariantsTest, TheBodyTakesTheRowsShadowAndPersonalSpaceAndTheChosenPartSet)
{
    ScopedMeshDevice device;
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    device.m_pCreature = pCreature;
    auto pBase = std::make_unique<CCreatureAnimBase>();
    ASSERT_EQ(pBase->LoadModel(CResRef("vsets"), CANIMBASE_CREATURE_BODY), 1);
    pCreature->SetAnimBase(std::move(pBase));
    pCreature->SetAppearanceOverride(0);
    Gob* pBody = Model(pCreature, CANIMBASE_CREATURE_BODY);
    CCreatureAppearance& appearance = pCreature->GetAppearance();
    appearance.NoteBodyLoaded(0);
    EXPECT_EQ(pBody->GetPersonalSpace(), 0.7f);

    EXPECT_EQ(appearance.CreateShadow(0), 1);
    EXPECT_EQ(appearance.m_fShadowScale, 1.5f);
    EXPECT_STRCASEEQ(pBody->GetShadowModel(), "vshadow");
    ASSERT_NE(pBody->FindPartByName("blob"), nullptr);
    EXPECT_EQ(appearance.CreateShadow(1), 1) << "a row without a shadow model";
    EXPECT_EQ(appearance.m_fShadowScale, 1.0f);
    EXPECT_NE(pBody->FindPartByName("blob"), nullptr) << "leaves the shadow there is";

    const auto shown = [pBody](const char* name)
    {
        Part* part = pBody->FindPartByName(name);
        return part != nullptr && part->AsMeshPart() != nullptr && part->AsMeshPart()->IsVisible();
    };
    EXPECT_TRUE(shown("cloak_ps1"));
    EXPECT_FALSE(shown("cape_PS2")) << "the shadow's step tells a new body its set";
    EXPECT_EQ(appearance.SelectPartSet2(), 1);
    EXPECT_FALSE(shown("cloak_ps1"));
    EXPECT_TRUE(shown("cape_PS2"));
    EXPECT_TRUE(shown("skin")) << "in neither set";
    EXPECT_EQ(appearance.CreateShadow(0), 1);
    EXPECT_TRUE(shown("cloak_ps1")) << "the shadow's step brings set 1 back";
}

} // namespace


// Looks that game code gives a gob: a numbered material on every mesh part, an override texture held by
// reference, the colour offsets and tint the mesh parts draw with, the focus look, the mesh-part sets and the
// shadow model.
#include "models/gob.h"

#include <memory>
#include <vector>

#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"

namespace
{
using namespace vesktest;

// Checks how a gob's appearance changes through its setters and what it holds on to while a look
// is in force. Fake materials and textures that count their references stand behind the model
// code, so the tests can see when a gob takes or returns one. Each test builds a small model,
// makes a gob from it, applies a look and reads the result from the gob, its parts or the fake's
// records. The gobs must go while the fake is still installed, because their destruction gives
// materials and textures back.
class GobLooksTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        SetModelMaterials(&m_materials);
    }
    void TearDown() override
    {
        // The order mirrors the setup: gobs first, then the fake is uninstalled, then the base
        // fixture is taken down.
        m_gobs.clear();
        SetModelMaterials(nullptr);
        ModelFixture::TearDown();
    }
    // The fixture owns the gob; the returned pointer is good until m_gobs is cleared. A failed
    // creation returns null and stores nothing, so callers assert on the result.
    Gob* Make(const char* model)
    {
        Gob* gob = CreateModelGob(model, nullptr, nullptr, nullptr, nullptr);
        if (gob)
            m_gobs.emplace_back(gob);
        return gob;
    }

    // Declared before the gobs, so even plain member destruction, which runs in reverse order,
    // removes the gobs first.
    FakeModelMaterials m_materials;
    std::vector<std::unique_ptr<Gob>> m_gobs;
};

TEST_F(GobLooksTest, ANumberedMaterialGoesOnEveryMeshPartAsOneOwnCopyAndABadNameChangesNothing)
{
    MdlNode a = QuadNode("a");
    a.mesh.materialId = 7;
    Add(SimpleModel("body", {a, QuadNode("bare")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    auto* pa = gob->FindPart("a")->AsMeshPart();
    auto* pBare = gob->FindPart("bare")->AsMeshPart();

    // The id 99 is a well-formed number whose material cannot be found. The others fail as text:
    // trailing letters, a minus sign, and 99999999999, which does not fit in 32 bits.
    m_materials.missingIds = {99};
    for (const char* bad : {"", "12x", "-3", "99", "99999999999"})
        EXPECT_FALSE(gob->SetMaterial(bad)) << bad;
    EXPECT_EQ(pa->m_pOwnMaterial, nullptr) << "a failed change leaves the parts as they were";

    ASSERT_TRUE(gob->SetMaterial("12"));
    ASSERT_NE(pa->m_pOwnMaterial, nullptr);
    // Comparing the pointers shows that one copy is shared rather than one made per part, which is
    // why exactly two references are expected below.
    EXPECT_EQ(pa->m_pOwnMaterial, pBare->m_pOwnMaterial) << "also parts whose node has no material";
    const FakeModelMaterials::FakeMaterial* copy = FakeModelMaterials::Of(pa->m_pOwnMaterial);
    EXPECT_EQ(copy->id, 12);
    EXPECT_EQ(copy->refs, 2) << "held by the two parts only";
    ASSERT_NE(copy->copiedFrom, nullptr);
    // The copy is made from the shared material with the asked number, and the reference taken for
    // copying must be dropped again.
    EXPECT_EQ(copy->copiedFrom->refs, 0) << "the shared material goes back";

    m_gobs.clear();
    // The fake's record outlives the material it describes, so it can still be read after the gob
    // is gone.
    EXPECT_TRUE(copy->deleted);
}

TEST_F(GobLooksTest, AnOverrideTextureIsHeldUntilClearedOrReplacedOrTheGobGoes)
{
    Add(SimpleModel("body", {QuadNode("a")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    ASSERT_TRUE(gob->SetOverrideTexture("shine"));
    ASSERT_NE(gob->m_pTextureOverride, nullptr);
    const FakeModelMaterials::FakeTexture* shine = FakeModelMaterials::Of(gob->m_pTextureOverride);
    EXPECT_EQ(shine->refs, 1);

    for (const char* clear : {"NULL", "null", ""})
    {
        // On the first pass the gob already holds this texture. Setting it again must not leave a
        // second reference behind, or the count after the clear would be 1 instead of 0.
        ASSERT_TRUE(gob->SetOverrideTexture("shine"));
        ASSERT_TRUE(gob->SetOverrideTexture(clear)) << clear;
        EXPECT_EQ(gob->m_pTextureOverride, nullptr) << clear;
        EXPECT_EQ(shine->refs, 0) << clear;
    }

    ASSERT_TRUE(gob->SetOverrideTexture("shine"));
    ASSERT_TRUE(gob->SetOverrideTexture("dull"));
    EXPECT_EQ(shine->refs, 0) << "the replaced one goes back";
    const FakeModelMaterials::FakeTexture* dull = FakeModelMaterials::Of(gob->m_pTextureOverride);
    m_gobs.clear();
    EXPECT_EQ(dull->refs, 0) << "the gob gives its texture back";
}

TEST_F(GobLooksTest, TheScaledColourOffsetReplacesThePlainOneWhileItOrItsScaleIsSetAndTheTintDoublesAroundHalf)
{
    Add(SimpleModel("body", {QuadNode("a")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    int fired = 0;
    // The listener captures nothing; the counter reaches it through the user pointer, so it must
    // outlive the notifications.
    gob->AddNotifyListener([](Gob*, int32_t, void* user, void*) { ++*static_cast<int*>(user); },
                           kGobEventColourModifier, &fired, 0.0f, 0);

    gob->SetColourOffset(0.2f, 0.0f, 0.0f, true);
    EXPECT_EQ(gob->GetColourOffsetInForce(), (Vector{0.2f, 0.0f, 0.0f})) << "no scaled offset yet";
    gob->SetColourOffsetAndScale(0.2f, 0.4f, 0.0f, 0.5f, false);
    // The colour is multiplied by its scale: 0.2 and 0.4 at 0.5 give 0.1 and 0.2. The plain offset
    // set before is not added.
    EXPECT_EQ(gob->GetColourOffsetInForce(), (Vector{0.1f, 0.2f, 0.0f}));
    gob->SetColourOffsetAndScale(0.2f, 0.4f, 0.0f, 0.0f, true);
    EXPECT_EQ(gob->GetColourOffsetInForce(), (Vector{0.0f, 0.0f, 0.0f})) << "a zero scale hides the colour";
    gob->SetColourOffsetAndScale(0.0f, 0.0f, 0.0f, 0.0f, true);
    // With colour and scale both zero the scaled offset no longer applies, and the plain one, kept
    // all along, shows again.
    EXPECT_EQ(gob->GetColourOffsetInForce(), (Vector{0.2f, 0.0f, 0.0f}));
    // Of the four changes the first, third and fourth pass true; the one with scale 0.5 passes
    // false and is not counted.
    EXPECT_EQ(fired, 3) << "only notified changes fire";

    EXPECT_EQ(gob->GetPartColourFactor(), (Vector{1.0f, 1.0f, 1.0f})) << "untinted";
    // White in mode 1 would give a factor of 2, so a result of 1 shows that the call was ignored.
    gob->ApplyTintToParts(2, Vector{1.0f, 1.0f, 1.0f});
    EXPECT_EQ(gob->GetPartColourFactor(), (Vector{1.0f, 1.0f, 1.0f})) << "only mode 1 tints";
    gob->ApplyTintToParts(1, Vector{0.5f, 1.0f, 0.25f});
    // Each channel is doubled, so 0.5 is neutral: 0.5 gives 1, 1 gives 2 and 0.25 gives 0.5.
    EXPECT_EQ(gob->GetPartColourFactor(), (Vector{1.0f, 2.0f, 0.5f}));
}

TEST_F(GobLooksTest, AModAlphaOutsideZeroToOneIsClampedAndOnlyAChangeNotifies)
{
    Add(SimpleModel("body", {QuadNode("a")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    int events = 0;
    gob->AddNotifyListener([](Gob*, int32_t, void* user, void*) { ++*static_cast<int*>(user); }, kGobEventModAlpha,
                           &events, 0.0f, 0);
    struct Case
    {
        float alpha;
        float stored;
        int events;
    };
    // Starting from 1.0: 1.5 is 1.0 again (no change), -0.2 is 0, 0.5 is taken as it is.
    const Case cases[] = {{1.5f, 1.0f, 0}, {-0.2f, 0.0f, 1}, {-3.0f, 0.0f, 1}, {0.5f, 0.5f, 2}, {2.0f, 1.0f, 3}};
    for (const Case& c : cases)
    {
        gob->SetModAlpha(c.alpha);
        EXPECT_EQ(gob->GetModAlpha(), c.stored) << c.alpha;
        EXPECT_EQ(events, c.events) << c.alpha;
    }
}

TEST_F(GobLooksTest, ClearingTheEmitterStateRestartsTheSpawnTimeOfEveryEmitterInTheTree)
{
    MdlNode pole = QuadNode("pole");
    // One emitter hangs below a mesh part and the other directly below the root, so a walk over
    // the root's children alone would miss the first.
    pole.children.push_back(Node(kMdlEmitter, "sparks"));
    Add(SimpleModel("torch", {pole, Node(kMdlEmitter, "flame")}));
    Gob* gob = Make("torch");
    ASSERT_NE(gob, nullptr);
    EmitterPart* flame = gob->FindPart("flame")->AsEmitterPart();
    EmitterPart* sparks = gob->FindPart("sparks")->AsEmitterPart();
    ASSERT_NE(flame, nullptr);
    ASSERT_NE(sparks, nullptr);
    flame->m_fSpawnAccumulator = 0.4f;
    sparks->m_fSpawnAccumulator = 0.7f;
    gob->ClearEmitterState();
    EXPECT_EQ(flame->m_fSpawnAccumulator, 0.0f);
    EXPECT_EQ(sparks->m_fSpawnAccumulator, 0.0f) << "below a mesh part too";
}

TEST_F(GobLooksTest, TheFocusLookStaysOnWhenAskedAgainAndOffWhenAskedAgain)
{
    Add(SimpleModel("body", {QuadNode("a")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    EXPECT_FALSE(gob->HasFocusLook());
    // Asking twice for the same state must act as a set and not as a toggle; two toggles would
    // cancel out.
    gob->SetFocusLook(true);
    gob->SetFocusLook(true);
    EXPECT_TRUE(gob->HasFocusLook()) << "the snapshot toggle alone would have switched it off";
    gob->SetFocusLook(false);
    gob->SetFocusLook(false);
    EXPECT_FALSE(gob->HasFocusLook());
}

TEST_F(GobLooksTest, APartSetHidesTheMeshPartsOfTheOtherSetOnly)
{
    // The suffix decides the set, and its case does not matter. Only _ps1 and _ps2 count, so
    // "skin" and "x_ps3" are drawn whichever set is chosen.
    Add(SimpleModel("body",
                    {QuadNode("cloak_ps1"), QuadNode("cape_PS2"), QuadNode("skin"), QuadNode("x_ps3")}));
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    const auto shown = [gob](const char* name) { return gob->FindPart(name)->AsMeshPart()->IsVisible(); };
    struct Case
    {
        int32_t set;
        bool cloak;
        bool cape;
    };
    // Set 2 comes first so that the later rows have to bring the cloak back as well as hide the
    // cape.
    for (const Case& c : {Case{2, false, true}, Case{1, true, false}, Case{7, true, false}})
    {
        gob->SelectPartSet(c.set);
        EXPECT_EQ(shown("cloak_ps1"), c.cloak) << c.set;
        EXPECT_EQ(shown("cape_PS2"), c.cape) << c.set;
        EXPECT_TRUE(shown("skin")) << c.set;
        EXPECT_TRUE(shown("x_ps3")) << "no set of its own";
    }
    // The last number asked for was 7, and the gob reports the set it fell back to, not the number
    // given.
    EXPECT_EQ(gob->GetPartSet(), 1) << "another number draws set 1";
}

TEST_F(GobLooksTest, AShadowModelHangsBelowTheRootAndANewOneOrNullReplacesIt)
{
    Add(SimpleModel("body", {QuadNode("skin")}));
    Add(SimpleModel("blob1", {QuadNode("b1")}));
    // A shadow whose root bears a name the body uses too.
    MdlModel clash = SimpleModel("blob2", {QuadNode("b2")});
    // With this clash, removing the old shadow by looking up its root's name could take the body's
    // own "skin" part instead.
    clash.root.name = "skin";
    Add(clash);
    Gob* gob = Make("body");
    ASSERT_NE(gob, nullptr);
    ASSERT_TRUE(gob->SetShadowModel("blob1"));
    ASSERT_NE(gob->FindPart("b1"), nullptr);
    // The shadow's parts join the body's tree and report the body as their gob, so they are found
    // by name like its own.
    EXPECT_EQ(gob->FindPart("b1")->GetGob(), gob);
    EXPECT_STREQ(gob->GetShadowModel(), "blob1");

    EXPECT_TRUE(gob->SetShadowModel("blob2"));
    EXPECT_EQ(gob->FindPart("b1"), nullptr);
    EXPECT_NE(gob->FindPart("b2"), nullptr);
    EXPECT_EQ(FindModel("blob1"), nullptr) << "the old shadow's model was let go";

    // The old shadow goes even though the new one fails to load, so a false return does not mean
    // that nothing changed.
    EXPECT_FALSE(gob->SetShadowModel("missing"));
    EXPECT_EQ(gob->FindPart("b2"), nullptr) << "a shadow that cannot load leaves none";
    EXPECT_NE(gob->FindPart("skin"), nullptr) << "the body's part of the shadow's name stays";
    EXPECT_STREQ(gob->GetShadowModel(), "");
    ASSERT_TRUE(gob->SetShadowModel("blob1"));
    EXPECT_TRUE(gob->SetShadowModel("null"));
    EXPECT_EQ(gob->FindPart("b1"), nullptr);
    EXPECT_NE(gob->FindPart("skin"), nullptr) << "the body itself stays";
}

} // namespace

// The engine-model binding's placement and flag operations: turning and moving the model,
// the forward axis, the model flag on head and body, and the creature binding's stored values.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "creatures/creature.h"
#include "models/gob.h"
#include "models/modelmaterials.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "story/interpolator.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
using creaturetest::ScopedRulesTables;
using creaturetest::ScopedServedModels;

// Materials that only note which numbered materials were asked for.
class NotingMaterials : public IModelMaterials
{
public:
    Texture* GetTexture(const char*) override { return nullptr; }
    void ReleaseTexture(Texture*) override {}
    Material* GetMaterialById(int32_t id) override
    {
        // Each request is appended, repeats included, so the list shows how often a material was
        // asked for as well as which one.
        asked.push_back(id);
        // The pointer is only a non-null token for "material found". It addresses a plain int, so
        // nothing may read through it as a Material, and the other methods here ignore what they
        // are given.
        return reinterpret_cast<Material*>(&m_material);
    }
    void ReleaseMaterial(Material*) override {}
    Material* CreateMaterialCopy(const Material*) override { return reinterpret_cast<Material*>(&m_material); }
    void AddRefMaterial(Material*) override {}
    void DropMaterial(Material*) override {}
    bool DescribeMaterial(const Material*, MaterialFacts*) override { return false; }
    void SetMaterialColour(Material*, MaterialColour, const Vector&) override {}
    void SetMaterialScalar(Material*, MaterialScalar, float) override {}

    std::vector<int32_t> asked;

private:
    int m_material = 0;
};

// An application that only holds the running interpolators, stepped by the test.
class InterpolatorApplication : public IApplication
{
public:
    InterpolatorApplication() : m_pPrevious(GameObjectServices::Hub().m_pApplication)
    {
        GameObjectServices::Hub().m_pApplication = this;
    }
    ~InterpolatorApplication() override
    {
        // The hub is restored before the list is emptied, so nothing can reach this application's
        // list through the hub while its interpolators are being deleted. Fades still running at
        // the end of a test are freed here.
        GameObjectServices::Hub().m_pApplication = m_pPrevious;
        DeleteAllInterpolators(m_list);
    }
    int32_t GetBuildNumber() const override { return 0; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    // Handing out a list is what makes a fade run over time. The test steps that list itself, so
    // no real clock is involved and the alpha values are exact.
    CInterpolatorList* GetRunningInterpolators() override { return &m_list; }

    IApplication* m_pPrevious;
    CInterpolatorList m_list;
};

class AnimBaseTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        // The base fixture is set up before the models are added. As m_models is a member, the
        // models stay served until the test body and its local bindings are gone.
        CreatureFixture::SetUp();
        using M = ScopedServedModels;
        m_models.Add(M::Plain("bbody", {M::Node("SPINBONE3")}));
        m_models.Add(M::Plain("bhead", {M::Node("jaw")}));
    }

    ScopedServedModels m_models;
};

TEST_F(AnimBaseTest, TurningAndMovingPlaceTheModelTheForwardAxisFollowsAndTheFlagReachesHeadAndBody)
{
    CCreatureAnimBase binding;
    Vector forward;
    binding.GetForward(forward);
    EXPECT_FLOAT_EQ(forward.x, 1.0f) << "without a model";
    EXPECT_EQ(binding.TurnToDirection(Vector{0, 1, 0}), 0);
    EXPECT_FALSE(binding.SetOrientation(Quaternion()));

    ASSERT_EQ(binding.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(binding.LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    Gob* pBody = binding.GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pHead = binding.GetModel(CANIMBASE_CREATURE_HEAD);
    ASSERT_NE(pBody, nullptr);
    ASSERT_NE(pHead, nullptr);

    EXPECT_EQ(binding.TurnToDirection(Vector{0, 0, 0}), 0) << "no direction";
    struct Case
    {
        Vector direction;
        Vector forward;
    };
    // The cases run on one model without resetting it, so they also show that a turn is absolute
    // and does not add to the previous one. The direction need not have unit length: (-3, 0, 0)
    // gives (-1, 0, 0), and (1, 1, 0) gives 1 / sqrt(2) = 0.7071 on both axes.
    for (const Case& c : {Case{{0, 1, 0}, {0, 1, 0}}, Case{{-3, 0, 0}, {-1, 0, 0}}, Case{{1, 1, 0}, {0.7071f, 0.7071f, 0}}})
    {
        ASSERT_EQ(binding.TurnToDirection(c.direction), 1);
        binding.GetForward(forward);
        EXPECT_NEAR(forward.x, c.forward.x, 1e-4f);
        EXPECT_NEAR(forward.y, c.forward.y, 1e-4f);
        // The remembered direction is the normalised one, not the vector passed in: after (-3, 0,
        // 0) its x is -1.
        EXPECT_NEAR(binding.GetLastSetDirection().x, c.forward.x, 1e-4f);
    }

    binding.MoveTo(Vector{4, 5, 0});
    EXPECT_FLOAT_EQ(pBody->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(binding.GetLastSetPosition().y, 5.0f);

    binding.RaiseModelFlag();
    EXPECT_TRUE(pBody->TestFlags(kGobFlag4));
    EXPECT_TRUE(pHead->TestFlags(kGobFlag4));
    EXPECT_FALSE(pBody->TestFlags(kGobHidden)) << "the raised flag does not hide the model";
    binding.LowerModelFlag();
    EXPECT_FALSE(pBody->TestFlags(kGobFlag4));
    EXPECT_FALSE(pHead->TestFlags(kGobFlag4));
}

TEST_F(AnimBaseTest, TheCreatureBindingKeepsFourValuesAndIgnoresText)
{
    CCreatureAnimBase binding;
    // The loop runs one step past both ends of the valid range 0 to 3. Storing 10 + index makes
    // each slot recognisable: slot 3 reads back 13, while index 4 reads 0 and not the rejected 14.
    for (int32_t index = -1; index <= 4; ++index)
        EXPECT_EQ(binding.SetIndexedValue(index, 10 + index), index >= 0 && index < 4 ? 1 : 0) << index;
    EXPECT_EQ(binding.GetIndexedValue(3), 13);
    EXPECT_EQ(binding.GetIndexedValue(4), 0);
    EXPECT_EQ(binding.AcceptText("hello"), 0);
}

TEST_F(AnimBaseTest, AFadeMovesBodyAndHeadAlphaEachFrameANewFadeReplacesItAndAGoneModelEndsIt)
{
    CCreatureAnimBase binding;
    binding.FadeAlpha(0.0f, 1.0f); // no model: nothing
    ASSERT_EQ(binding.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(binding.LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    Gob* pBody = binding.GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pHead = binding.GetModel(CANIMBASE_CREATURE_HEAD);

    {
        // Without an application nothing would step the fade: the target is taken at once.
        IApplication* pPrevious = std::exchange(GameObjectServices::Hub().m_pApplication, nullptr);
        binding.FadeAlpha(0.5f, 2.0f);
        EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 0.5f);
        // Alpha goes back to 1 so that the timed fade below starts from a known value.
        binding.FadeAlpha(1.0f, 0.0f);
        GameObjectServices::Hub().m_pApplication = pPrevious;
    }

    // Declared after the binding, so it is destroyed first and the remaining fades are deleted
    // while the models they move still exist.
    InterpolatorApplication app;
    binding.FadeAlpha(0.0f, 2.0f);
    // Body and head each get their own interpolator, hence two. After 0.5 of 2 seconds both stand
    // at 1 - 0.5 / 2 = 0.75.
    ASSERT_EQ(app.m_list.GetCount(), 2);
    UpdateRunningInterpolators(app.m_list, 0.5f);
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 0.75f);
    EXPECT_FLOAT_EQ(pHead->GetModAlpha(), 0.75f);

    // The earlier fade is dropped where it stands, so alpha stays at 0.75 until the next step.
    // With a running list even a fade of zero length waits for that step, unlike the case without
    // an application above.
    binding.FadeAlpha(0.2f, 0.0f);
    EXPECT_EQ(app.m_list.GetCount(), 2) << "the new fades replace the running ones";
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 0.75f) << "a fade of no time lands at the next step";
    UpdateRunningInterpolators(app.m_list, 0.01f);
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 0.2f);
    EXPECT_FLOAT_EQ(pHead->GetModAlpha(), 0.2f);
    EXPECT_EQ(app.m_list.GetCount(), 0) << "finished fades are deleted";

    binding.FadeAlpha(1.0f, 4.0f);
    // The head goes away while its fade is still in the list, so the next step must notice that
    // the model is gone instead of writing to it. The body carries on: 0.2 + (1.0 - 0.2) * 1 / 4 =
    // 0.4.
    binding.ReleaseModel(CANIMBASE_CREATURE_HEAD);
    UpdateRunningInterpolators(app.m_list, 1.0f);
    EXPECT_FLOAT_EQ(pBody->GetModAlpha(), 0.4f);
    EXPECT_EQ(app.m_list.GetCount(), 1) << "the fade of the deleted head ended";
}

TEST_F(AnimBaseTest, ALockedColourIsOnlyRememberedAndClearingGoesBackToTheRememberedOneOrToNone)
{
    CAnimBase binding;
    EXPECT_EQ(binding.SetColourOffset(1.0f, 0.0f, 0.0f, 1), 0) << "no model";
    EXPECT_EQ(binding.ClearColourOffset(0), 0);
    ASSERT_EQ(binding.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    Gob* pBody = binding.GetModel(CANIMBASE_CREATURE_BODY);
    const Vector none;
    const Vector red{0.5f, 0.0f, 0.0f};
    const Vector blue{0.0f, 0.0f, 0.5f};

    binding.LockColour();
    // The call reports success although nothing becomes visible: the lock holds back the display,
    // not the storing. The last argument of 1 asks for the colour to be remembered.
    EXPECT_EQ(binding.SetColourOffset(red.x, red.y, red.z, 1), 1);
    EXPECT_EQ(pBody->GetColourOffsetInForce(), none) << "locked: only remembered";
    binding.UnlockColour();
    // Unlocking alone is not what is checked here; it is clearing with 0 that brings the
    // remembered red into force. Clearing with 1, further down, drops the memory as well and
    // leaves no colour.
    EXPECT_EQ(binding.ClearColourOffset(0), 1);
    EXPECT_EQ(pBody->GetColourOffsetInForce(), red) << "clearing goes back to the remembered colour";

    EXPECT_EQ(binding.SetColourOffset(blue.x, blue.y, blue.z, 0), 1);
    EXPECT_EQ(pBody->GetColourOffsetInForce(), blue);
    binding.SetColourScale(2.0f);
    // The scale applies at once to the colour already in force, with no new SetColourOffset: 0.5 *
    // 2 = 1.0 in blue.
    EXPECT_EQ(pBody->GetColourOffsetInForce(), (Vector{0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(binding.ClearColourOffset(1), 1);
    EXPECT_EQ(pBody->GetColourOffsetInForce(), none) << "forgotten: no colour";

    binding.SetTint(Vector{1.0f, 0.5f, 0.5f});
    // The scale of 2 outlives the cleared colour and multiplies the tint too: (1, 0.5, 0.5)
    // becomes (2, 1, 1).
    EXPECT_EQ(pBody->GetPartColourFactor(), (Vector{2.0f, 1.0f, 1.0f}));
}

TEST_F(AnimBaseTest, AnActivatedCreaturesMaterialOverrideDressesBodyAndHeadAndAnUnknownRowChangesNothing)
{
    ScopedRulesTables rules(m_dir.Join("override"));
    vesktest::TwoDATable materials;
    materials.columns = {"Label", "Mat"};
    materials.Row({"none", ""});
    materials.Row({"stone", "12"});
    materials.Row({"blank", ""});
    rules.Put(29, materials);
    rules.Load();
    NotingMaterials noting;
    SetModelMaterials(&noting);
    struct Uninstall
    {
        // SetModelMaterials keeps a pointer to a local object. This guard is declared after that
        // object, so it clears the pointer before the object dies, also when an ASSERT leaves the
        // test early.
        ~Uninstall() { SetModelMaterials(nullptr); }
    } uninstall;

    CCreature* pCreature = ModelledCreature(0);
    auto pBase = std::make_unique<CCreatureAnimBase>();
    ASSERT_EQ(pBase->LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(pBase->LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    pCreature->SetAnimBase(std::move(pBase));

    // Rows 0 and 2 exist but name no material, 3 is the first row past the end, 1000 is far past
    // it and -5 is negative. These run before the valid row because the list of requests is never
    // emptied between passes.
    for (int32_t row : {0, 2, 3, 1000, -5})
    {
        pCreature->m_nMaterialOverride = row;
        pCreature->ApplyActivationLooks();
        EXPECT_TRUE(noting.asked.empty()) << "row " << row;
    }
    pCreature->m_nMaterialOverride = 1;
    pCreature->ApplyActivationLooks();
    // Material 12 is asked for once per model, so a creature with both body and head gives two
    // entries.
    EXPECT_EQ(noting.asked, (std::vector<int32_t>{12, 12})) << "body and head";
}

TEST_F(AnimBaseTest, TexturesReachOnlyTheSlotsTheBindingHasAndNamedEffectsNeedTheHead)
{
    CCreatureAnimBase binding;
    EXPECT_EQ(binding.SetTexture("", "Skin", 1, CANIMBASE_CREATURE_BODY), 0) << "no model";
    EXPECT_EQ(binding.ReapplyOverrideTexture(), 0);
    ASSERT_EQ(binding.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    EXPECT_EQ(binding.SetTexture("", "Skin", 1, CANIMBASE_CREATURE_BODY), 1);
    EXPECT_STRCASEEQ(binding.GetModelName().CStr(), "skin") << "remembered";
    EXPECT_EQ(binding.SetTexture("", "face", 1, CANIMBASE_CREATURE_HEAD), 0) << "no head";
    EXPECT_EQ(binding.SetOverrideTexture(1, 1, "shine", 7), 0) << "no such slot";
    EXPECT_EQ(binding.SetOverrideTexture(1, 1, "shine", CANIMBASE_CREATURE_BODY), 1);
    // The body already has a texture at this point, yet the result is 0: without a head the whole
    // call does nothing. Once the head is loaded below, the same call returns 1.
    EXPECT_EQ(binding.ReapplyTexture(), 0) << "a creature without a head reapplies nothing";
    EXPECT_EQ(binding.StopNamedEffect(), 0);
    // Starting reports success even with the body alone, whereas stopping returned 0 just before.
    // Only after the head is loaded does stopping return 1.
    EXPECT_EQ(binding.StartNamedEffect("Glow", 1.0f), 1);

    ASSERT_EQ(binding.LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    EXPECT_EQ(binding.SetTexture("", "face", 1, CANIMBASE_CREATURE_HEAD), 1);
    EXPECT_EQ(binding.ReapplyTexture(), 1);
    EXPECT_EQ(binding.ReapplyOverrideTexture(), 1);
    EXPECT_EQ(binding.StopNamedEffect(), 1);
}

TEST_F(AnimBaseTest, TheRootTransformsOfBodyAndHeadTravelWithTheirChannelsThroughASave)
{
    auto pSavedBase = std::make_unique<CCreatureAnimBase>();
    ASSERT_EQ(pSavedBase->LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(pSavedBase->LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    pSavedBase->UseCatalogueBody({{"walk", 2.0f}});
    pSavedBase->UseCatalogueHead({{"talk", 2.0f}});
    // Something must be playing on both parts before the save, because a creature binding with no
    // channels writes no body entry and the root transform would have nothing to travel with.
    ASSERT_NE(pSavedBase->GetChannels(CANIMBASE_CREATURE_BODY)->Play("walk", 1.0f, 0, 0.5f, -1.0f), 0);
    ASSERT_NE(pSavedBase->GetChannels(CANIMBASE_CREATURE_HEAD)->Play("talk", 1.0f, 0, 0.25f, -1.0f), 0);
    Quaternion turned;
    // With w = 0 and z = 1 this is a half turn about the z axis, easy to tell from the default
    // orientation.
    turned.w = 0.0f;
    turned.z = 1.0f;
    // The body gets only a position and the head only an orientation, so the head's untouched
    // position can show how a default value survives the round trip.
    ASSERT_TRUE(pSavedBase->GetModel(CANIMBASE_CREATURE_BODY)->SetRootPosition(Vector{1, 2, 3}));
    ASSERT_TRUE(pSavedBase->GetModel(CANIMBASE_CREATURE_HEAD)->SetRootOrientation(turned));
    CCreature* pSaved = Object<CCreature>(kObjectTypeCreature, 0, true);
    pSaved->SetAnimBase(std::move(pSavedBase));
    const vesktest::Bytes image = vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        // Save takes a pointer it may write through, while the lambda receives the top struct as
        // const, so a copy is passed.
        CResStruct element = top;
        EXPECT_EQ(pSaved->Save(&gff, &element), 1);
    });

    CCreature* pLoaded = Object<CCreature>(kObjectTypeCreature, 1, true);
    ASSERT_EQ(creaturetest::LoadImage(pLoaded, image), 1);
    const CAnimStateRecord* pRecord = pLoaded->GetAnimationState();
    ASSERT_NE(pRecord, nullptr);
    EXPECT_FLOAT_EQ(pRecord->m_Body.m_vRootPosition.y, 2.0f);
    EXPECT_FLOAT_EQ(pRecord->m_Head.m_qRootOrientation.z, 1.0f);
    EXPECT_FLOAT_EQ(pRecord->m_Head.m_vRootPosition.x, 0.0f) << "left out at (0, 0, 0)";

    CCreatureAnimBase fresh;
    ASSERT_EQ(fresh.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(fresh.LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    // The head is moved away first so that the zero checked later proves a write. Had the restore
    // skipped the position because the save left it out, 9 would still be there.
    fresh.GetModel(CANIMBASE_CREATURE_HEAD)->SetRootPosition(Vector{9, 9, 9});
    fresh.RestoreAnimationState(*pRecord);
    Vector position;
    Quaternion orientation;
    ASSERT_TRUE(fresh.GetModel(CANIMBASE_CREATURE_BODY)->GetRootPosition(&position));
    EXPECT_FLOAT_EQ(position.z, 3.0f);
    ASSERT_TRUE(fresh.GetModel(CANIMBASE_CREATURE_HEAD)->GetRootOrientation(&orientation));
    EXPECT_FLOAT_EQ(orientation.z, 1.0f);
    ASSERT_TRUE(fresh.GetModel(CANIMBASE_CREATURE_HEAD)->GetRootPosition(&position));
    EXPECT_FLOAT_EQ(position.x, 0.0f) << "the saved (default) position replaces what was there";

    // A scene object without a model has no root part.
    Gob bare("bare");
    EXPECT_FALSE(bare.GetRootPosition(&position));
    EXPECT_FALSE(bare.SetRootOrientation(turned));
}

} // namespace

namespace
{
// Saves the binding's animation state into a fresh image and reads it back.
CAnimStateRecord SaveAndRead(CAnimBase& binding)
{
    // These checks are EXPECTs because an ASSERT needs a function returning void. A failed step
    // therefore does not stop the helper, and the caller still gets a record.
    const vesktest::Bytes image = vesktest::BuildGff("SAV ", [&](CResGFF& gff, const CResStruct& top) {
        CResStruct element = top;
        EXPECT_EQ(binding.SaveAnimState(&gff, &element), 1);
    });
    CResGFF gff;
    EXPECT_EQ(vesktest::LoadGffFile(gff, image, "binding.sav"), 0);
    CResStruct top;
    gff.GetTopLevelStruct(&top);
    CAnimStateRecord record;
    EXPECT_TRUE(record.Read(&gff, &top));
    return record;
}

TEST_F(AnimBaseTest, SlotsDirectionsAndEmptySavesFollowTheBindingsKind)
{
    CAnimBase plain;
    CCreatureAnimBase creature;
    ASSERT_EQ(plain.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(creature.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    // A plain binding ignores the slot number and answers with its single model, even for 7. A
    // creature binding tells its slots apart and gives null for one it does not have.
    EXPECT_EQ(plain.GetModel(7), plain.GetModel(CANIMBASE_CREATURE_BODY)) << "one model for every slot";
    EXPECT_EQ(creature.GetModel(7), nullptr);
    EXPECT_EQ(plain.GetAnimationLength(3), 0) << "an animation the model lacks";

    EXPECT_EQ(plain.SetDirection(Vector{0, 0, 0}), 0);
    for (const Vector& direction : {Vector{0, 1, 0}, Vector{-1, 0, 0}})
    {
        ASSERT_EQ(plain.SetDirection(direction), 1);
        Vector forward;
        plain.GetForward(forward);
        EXPECT_NEAR(forward.x, direction.x, 1e-5f);
        EXPECT_NEAR(forward.y, direction.y, 1e-5f);
    }

    // Nothing plays: a plain binding still writes its (empty) body list, a creature binding none.
    EXPECT_TRUE(SaveAndRead(plain).m_Body.m_bPresent);
    EXPECT_TRUE(SaveAndRead(plain).m_Body.m_aChannels.empty());
    EXPECT_FALSE(SaveAndRead(creature).m_Body.m_bPresent);
}

TEST_F(AnimBaseTest, TheWeaponModelGetsItsSavedRootTransformBackAndOutlivesTheBinding)
{
    // The weapon model belongs to this outer binding, which is declared outside the inner block so
    // that it outlives the binding that borrows the pointer.
    CAnimBase weaponOwner;
    ASSERT_EQ(weaponOwner.LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_BODY), 1);
    Gob* pWeapon = weaponOwner.GetModel(CANIMBASE_CREATURE_BODY);
    {
        CCreatureAnimBase binding;
        ASSERT_EQ(binding.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
        binding.SetWeaponModel(pWeapon);
        EXPECT_EQ(binding.GetWeaponModel(), pWeapon);
        CAnimStateRecord record;
        // Only the weapon part is marked present; the body and head parts keep their defaults. The
        // weapon has no channels in the record, so its root position is restored without any
        // animation.
        record.m_Weapon.m_bPresent = true;
        record.m_Weapon.m_vRootPosition = Vector{0, 0, 2};
        binding.RestoreAnimationState(record);
        Vector position;
        ASSERT_TRUE(pWeapon->GetRootPosition(&position));
        EXPECT_FLOAT_EQ(position.z, 2.0f);
    }
    EXPECT_EQ(weaponOwner.GetModel(CANIMBASE_CREATURE_BODY), pWeapon) << "the binding left the weapon alone";
    Vector position;
    // The pointer comparison above would hold even for a deleted model, since the owner's copy
    // would not change. Reading the position goes through the model itself and so shows that it
    // still exists.
    EXPECT_TRUE(pWeapon->GetRootPosition(&position));
}

} // namespace

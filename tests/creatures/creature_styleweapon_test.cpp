// The current style's weapons on a creature's weapon hooks: loaded and hung from the hooks in order, the
// primaries first and the secondaries after them until the hooks run out; held back out of a fight unless
// forced; a style whose weapon model is missing forgets its weapons; and taken off again.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "combat/cdtree.h"
#include "combat/styledescriptor.h"
#include "models/gob.h"
#include "objects/animbase.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using creaturetest::ScopedServedModels;

constexpr int kStatusLeftTempStyle = 87;

class CreatureStyleWeaponTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        using M = ScopedServedModels;
        // Two hooks, named out of their order and at heights 1 and 2.
        veskwriters::MdlNode high = M::Node("WeapHook2");
        high.position = {0.0f, 0.0f, 2.0f};
        veskwriters::MdlNode low = M::Node("WeapHook1");
        low.position = {0.0f, 0.0f, 1.0f};
        m_models.Add(M::Plain("tarmed", {high, low}));
        // A weapon sweeps with its collision volumes: a model needs one to be carried.
        veskwriters::MdlNode blade = M::Node("blade");
        blade.kind = veskwriters::kMdlSphere;
        blade.volume.radius = 0.1f;
        m_models.Add(M::Plain("tsword", {blade}));
    }

    // Creature 0 with the two-hook body at the origin, knowing one style with a sword and two secondary swords.
    CCreature* Armed(const char* weapon = "tsword")
    {
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        auto pBase = std::make_unique<CCreatureAnimBase>();
        EXPECT_EQ(pBase->LoadModel(CResRef("tarmed"), CANIMBASE_CREATURE_BODY), 1);
        pCreature->SetAnimBase(std::move(pBase));
        pCreature->CollectWeaponHooks();
        auto pStyle = std::make_unique<CStyleDescriptor>();
        pStyle->m_nStyleId = 3;
        pStyle->m_sWeaponRef = CQorString(weapon);
        pStyle->m_nWeaponCount = 1;
        pStyle->m_sSecWeaponRef = CQorString("tsword");
        pStyle->m_nSecWeaponCount = 2;
        pStyle->RefreshWeapon();
        pCreature->m_lstStyles.clear();
        pCreature->m_lstStyles.push_back(std::move(pStyle));
        pCreature->m_nCurrentStyleIndex = 0;
        return pCreature;
    }
    static Gob* Body(CCreature* pCreature) { return pCreature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY); }
    static Gob* Weapon(const std::unique_ptr<CAnimBase>& pWeapon) { return pWeapon->GetModel(255); }
    // The weapon models of a set (none without one).
    static size_t Count(const std::shared_ptr<CCdWeaponSet>& pSet) { return pSet != nullptr ? pSet->m_apModels.size() : 0; }
    // The gob the weapon hangs from, null when it hangs from none.
    static Gob* HungFrom(const std::unique_ptr<CAnimBase>& pWeapon)
    {
        const GobController* pController = Weapon(pWeapon)->GetController();
        return pController != nullptr ? pController->GetTargetGob() : nullptr;
    }

    ScopedServedModels m_models;
};

TEST_F(CreatureStyleWeaponTest, TheStylesWeaponsHangFromTheHooksInOrderUntilTheyRunOut)
{
    CCreature* pCreature = Armed();
    pCreature->UpdateStyleWeapon(1);
    const CStyleDescriptor& style = *pCreature->m_lstStyles[0];
    ASSERT_EQ(Count(style.GetWeapons()), 1u);
    ASSERT_EQ(Count(style.GetSecWeapons()), 2u);
    const auto& primaries = style.GetWeapons()->m_apModels;
    const auto& secondaries = style.GetSecWeapons()->m_apModels;
    // The primary takes WeapHook1, the first secondary WeapHook2; the second secondary finds no hook.
    EXPECT_EQ(HungFrom(primaries[0]), Body(pCreature));
    EXPECT_FLOAT_EQ(Weapon(primaries[0])->GetPosition().z, 1.0f);
    EXPECT_EQ(HungFrom(secondaries[0]), Body(pCreature));
    EXPECT_FLOAT_EQ(Weapon(secondaries[0])->GetPosition().z, 2.0f);
    EXPECT_EQ(HungFrom(secondaries[1]), nullptr);

    // Taken off: nothing hangs from the body and the weapons are let go of, unless the creature always packs.
    for (const int32_t packing : {1, 0})
    {
        SCOPED_TRACE(packing);
        pCreature->UpdateStyleWeapon(1);
        // Held here so that it can be looked at after it is let go of.
        const std::shared_ptr<CCdWeaponSet> pPrimaries = style.GetWeapons();
        ASSERT_EQ(Count(pPrimaries), 1u);
        pCreature->m_nAlwaysPacking = packing;
        pCreature->DetachStyleWeapons();
        EXPECT_EQ(HungFrom(pPrimaries->m_apModels[0]), nullptr);
        EXPECT_EQ(Count(style.GetWeapons()), packing != 0 ? 1u : 0u);
    }
}

// Out of a fight only a forced update loads weapons; status 87 is cleared by the next update instead; a style
// whose weapon model is missing, or whose count is beyond any body's hooks, forgets its weapons.
TEST_F(CreatureStyleWeaponTest, UpdatesThatLoadNothing)
{
    {
        CCreature* pCreature = Armed();
        pCreature->UpdateStyleWeapon(0);
        EXPECT_EQ(pCreature->m_lstStyles[0]->GetWeapons(), nullptr) << "out of a fight, not forced";
        pCreature->SetStatus(kStatusLeftTempStyle, 1, -1, 2.0f);
        pCreature->UpdateStyleWeapon(1);
        EXPECT_EQ(pCreature->m_lstStyles[0]->GetWeapons(), nullptr);
        EXPECT_FALSE(pCreature->HasStatus(kStatusLeftTempStyle));
        pCreature->m_lstStyles[0]->Disable();
        pCreature->UpdateStyleWeapon(1);
        EXPECT_EQ(pCreature->m_lstStyles[0]->GetWeapons(), nullptr) << "a disabled style";
    }
    {
        CCreature* pCreature = Armed("tmissing");
        pCreature->UpdateStyleWeapon(1);
        const CStyleDescriptor& style = *pCreature->m_lstStyles[0];
        EXPECT_EQ(style.GetWeapons(), nullptr);
        EXPECT_EQ(style.GetSecWeapons(), nullptr);
        EXPECT_EQ(style.GetLoadedWeaponCount(), 0);
        EXPECT_FALSE(style.GetLoadedWeapon().IsValid());
    }
    {
        // A count a saved game made up is not a reason to load two billion models.
        CCreature* pCreature = Armed();
        pCreature->m_lstStyles[0]->m_nSecWeaponCount = 0x7FFFFFFF;
        pCreature->m_lstStyles[0]->RefreshWeapon();
        pCreature->UpdateStyleWeapon(1);
        const CStyleDescriptor& style = *pCreature->m_lstStyles[0];
        EXPECT_EQ(style.GetWeapons(), nullptr);
        EXPECT_EQ(style.GetSecWeapons(), nullptr);
        EXPECT_EQ(style.GetLoadedWeaponCount(), 0);
    }
}

} // namespace

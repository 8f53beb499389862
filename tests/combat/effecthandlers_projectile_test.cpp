// The projectile effect (type 39): the creature fires the projectile table's row 7 at the effect's target, and
// the shot carries the effect that its row names to where it lands.
#include "effecthandlers_fixture.h"

#include "combat/gameeffect.h"
#include "world/projectile.h"

namespace handlertest
{
namespace
{

// Only the projectile type is special here; any other type still goes to objtest::MakeWorldObject,
// so the fixture's creatures are made as before.
CGameObject* MakeWorldObjectOrShot(uint32_t type)
{
    return type == kObjectTypeProjectile ? new CProjectile() : objtest::MakeWorldObject(type);
}

// Columns by number: 1 period, 5-8 meter damage, 10 the carried effect's parameter.
std::string EffectProjectileTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Period", "C2", "C3", "C4", "Health", "Chi", "Focus", "Drunk", "C9", "Carried"};
    t.Row({"none", "", "", "", "", "", "", "", "", "", ""});
    // Row 1 is the one the test's effect selects. Its last cell, 33, comes back as integer 0 of
    // the effect the shot carries.
    t.Row({"spit", "1.5", "", "", "", "", "", "", "", "", "33"});
    return vesktest::Build2DAText(t);
}

// Row 7 flies straight.
std::string ProjectileTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Model", "Sound", "Type", "TypeNoTarget", "SpawnPoint", "TargetPoint", "BeamModel",
                 "TargetEffect"};
    // Eight rows, 0 to 7, so that row 7 exists. It alone has "1" in both type columns, which sets
    // it apart from the rows before it.
    for (int row = 0; row < 8; ++row)
        t.Row({"p" + std::to_string(row), "", "", row == 7 ? "1" : "0", row == 7 ? "1" : "0", "0", "0", "", "0"});
    return vesktest::Build2DAText(t);
}

class ProjectileEffectTest : public HandlerTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        // Start from the base fixture's tables and set only 49 and 10, so the creatures keep the
        // tables they already rely on.
        std::map<int, std::string> tables = HandlerTest::Tables();
        tables[49] = EffectProjectileTable();
        tables[10] = ProjectileTable();
        return tables;
    }
    void SetUp() override
    {
        HandlerTest::SetUp();
        SetGameObjectMaker(&MakeWorldObjectOrShot);
        // A failed allocation is fatal in SetUp, so gtest skips the test body instead of running
        // it without projectile slots.
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeProjectile)->Allocate(0, kObjectTypeProjectile, 0, 4));
    }
    // Returns the first live projectile in slot order, or null when there is none. That is
    // unambiguous only while a test fires a single shot.
    CProjectile* LiveShot()
    {
        for (uint32_t slot = 0; slot < Campaign()->GetSlotCount(kObjectTypeProjectile); ++slot)
        {
            CGameObject* pObject = Campaign()->GetLiveObjectAt(kObjectTypeProjectile, slot);
            if (pObject != nullptr)
                return pObject->AsProjectile();
        }
        return nullptr;
    }
};

TEST_F(ProjectileEffectTest, TheCreatureFiresAtTheTargetAndTheShotCarriesTheRowsEffect)
{
    CCreature* pShooter = Creature(0);
    CCreature* pTarget = Creature(1);
    pShooter->GetPositional()->SetOrientationVector(Vector{1.0f, 0.0f, 0.0f});
    auto* pEffect = new CGameEffect(1);
    pEffect->m_nType = 39;
    pEffect->m_nRowIndex = 1;
    pEffect->SetObject(1, pTarget->GetObjectId());
    Give(pShooter, pEffect);

    CProjectile* pShot = LiveShot();
    ASSERT_NE(pShot, nullptr);
    EXPECT_EQ(pShot->m_bFlying, 1) << "set up and activated";
    EXPECT_EQ(pShot->m_idShooter, pShooter->GetObjectId());
    EXPECT_EQ(pShot->m_idDesiredTarget, pTarget->GetObjectId());
    // The effect names only its own row 1, so the 7 comes from the handler and not from the test's
    // data.
    EXPECT_EQ(pShot->m_nProjectileRow, 7);
    EXPECT_EQ(pShot->m_nSpellRow, -1);
    EXPECT_NE(pShot->GetFirstMotion(), nullptr);
    const CGameEffect* pCarried = pShot->GetHitEffect();
    ASSERT_NE(pCarried, nullptr);
    // The carried effect's creator is the creature shot at, while the shooter is kept on the
    // projectile itself.
    EXPECT_EQ(pCarried->m_nCreator, pTarget->GetObjectId());
    EXPECT_EQ(pCarried->GetInteger(0), 33);
}

} // namespace
} // namespace handlertest

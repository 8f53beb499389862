// Power-ups: the model of each kind, the unknown kind that places nothing, the pool of ten, the drift behind
// the scrolling camera, and the rule that only the global kill removes one.
#include "minigame/mgpowerup.h"

#include "mgobj_fixture.h"

#include "models/gob.h"

#include <gtest/gtest.h>

#include <string>

using namespace mgobjtest;

namespace
{

// Exercises power-ups both through the mission's object manager, which hands out slots from a
// fixed pool, and as a bare object made with Create. The fixture first serves a ball model under
// the names the spawns use, so a spawn that fails does so for its kind or a full pool and not for
// lack of a model. From there the tests follow a power-up from spawn through damage to its freed
// slot, and check its motion against the mission's scroll speed.
class MGPowerUpTest : public MGObjTest
{
protected:
    void SetUp() override
    {
        MGObjTest::SetUp();
        for (const char* name : {"MG_PUHealth", "MG_PUWeapon", "MG_PUBomb", "MG_PULife"})
            m_Models.Add(MGServedModels::Ball(name, 0.6f));
    }
};

} // namespace

TEST_F(MGPowerUpTest, EachKindHasItsModelAndAnUnknownKindPlacesNothing)
{
    // Kinds 0 and 5 sit just outside the valid range 1 to 4, and -1 covers a negative index.
    const std::pair<int32_t, const char*> names[] = {{1, "MG_PUHealth"}, {2, "MG_PUWeapon"}, {3, "MG_PUBomb"},
                                                     {4, "MG_PULife"},   {0, "Could not find model"},
                                                     {5, "Could not find model"}, {-1, "Could not find model"}};
    for (const auto& [kind, name] : names)
        EXPECT_STREQ(GetPowerUpModelName(kind), name) << kind;

    CMGObjManager& manager = Mission().GetObjManager();
    CMGPowerUp* pHealth = manager.SpawnPowerUp(CResRef(GetPowerUpModelName(1)), Vector{1.0f, 2.0f, 3.0f}, 1);
    ASSERT_NE(pHealth, nullptr);
    EXPECT_EQ(pHealth->GetKind(), 1);
    EXPECT_EQ(pHealth->GetHitPoints(), 4);
    EXPECT_EQ(pHealth->GetTeam(), CMGObject::kTeamHostile);
    EXPECT_TRUE(pHealth->IsLive());
    // No model for "nothing": the slot it would take stays free.
    EXPECT_EQ(manager.SpawnPowerUp(CResRef(GetPowerUpModelName(0)), Vector{}, 0), nullptr);
    // Counting the whole pool shows that the refused spawn left no live object in another slot,
    // which the null return alone would not prove.
    int32_t live = 0;
    for (CMGPowerUp& powerUp : manager.m_aPowerUps)
        live += powerUp.IsLive() ? 1 : 0;
    EXPECT_EQ(live, 1);
}

TEST_F(MGPowerUpTest, OnlyTheGlobalKillRemovesAPowerUp)
{
    CMGPowerUp powerUp;
    ASSERT_EQ(powerUp.Create(CResRef("MG_PUBomb"), Vector{}, 3), 1);
    for (int32_t blow : {1, 4, 1000, MG_KILL_DAMAGE - 1, -5})
    {
        EXPECT_FALSE(powerUp.TakeDamage(blow)) << blow;
        EXPECT_TRUE(powerUp.IsLive()) << blow;
    }
    // Refused blows must not add up either: a running total would let small hits reach the kill
    // value in time.
    EXPECT_EQ(powerUp.GetDamage(), 0);
    EXPECT_TRUE(powerUp.TakeDamage(MG_KILL_DAMAGE));
    EXPECT_FALSE(powerUp.IsLive());
}

TEST_F(MGPowerUpTest, TheEleventhPowerUpIsNotPlacedUntilASlotFrees)
{
    CMGObjManager& manager = Mission().GetObjManager();
    for (int32_t i = 0; i < CMGObjManager::kPowerUpCount; ++i)
        ASSERT_NE(manager.SpawnPowerUp(CResRef("MG_PULife"), Vector{float(i), 0.0f, 0.0f}, 4), nullptr) << i;
    // A refused spawn must leave the cursor alone as well as return null.
    const int32_t cursor = manager.m_nPowerUpCursor;
    EXPECT_EQ(manager.SpawnPowerUp(CResRef("MG_PULife"), Vector{}, 4), nullptr);
    EXPECT_EQ(manager.m_nPowerUpCursor, cursor);
    // The global kill frees them all; the next one is placed again.
    manager.DamageAll(MG_KILL_DAMAGE, 0);
    EXPECT_NE(manager.SpawnPowerUp(CResRef("MG_PULife"), Vector{}, 4), nullptr);
}

TEST_F(MGPowerUpTest, APowerUpDriftsAtHalfTheScrollSpeed)
{
    CMiniGame& mission = Mission();
    mission.m_fScrollSpeed = 8.0f;
    CMGPowerUp* pPowerUp = mission.GetObjManager().SpawnPowerUp(CResRef("MG_PUWeapon"), Vector{0.0f, 5.0f, 1.0f}, 2);
    ASSERT_NE(pPowerUp, nullptr);
    // Half of 8 is 4 units a second, so 0.5 s adds 2 to the starting y of 5.
    pPowerUp->Update(0.5f);
    EXPECT_FLOAT_EQ(pPowerUp->GetPosition().y, 7.0f);
    EXPECT_FLOAT_EQ(pPowerUp->GetPosition().x, 0.0f);
}

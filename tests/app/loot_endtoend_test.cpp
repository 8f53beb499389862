// Loot in the sample game: the marsh's loot table gives the warden its reward row when it enters play; its
// defeat pays the player and drops a power-up from its class where it fell; scripts pay a row or a combat
// area's rewards through their commands.
#include "app/gameoptions.h"
#include "base/objectid.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/groundpile.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "world/area.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include "sampleapp_fixture.h"

namespace
{

// Power-up rows of the sample item table in the "orbs" class of the power-up class table.
constexpr int32_t kLootChiOrb = 6;
constexpr int32_t kLootFleetingOrb = 8;

class LootEndToEnd : public vesktest::SampleAppTest
{
protected:
    void SetUp() override
    {
        SampleAppTest::SetUp();
        if (HasFatalFailure())
            return;
        StartNewGame();
        ASSERT_NE(Area(), nullptr);
        ASSERT_NE(Player(), nullptr);
        // At the easiest difficulty a class chance of 100 always drops (×1.15).
        g_pAppBase->m_pOptions->m_nCombatDifficulty = 0;
        m_nPiles = Area()->m_aGroundPiles.GetCount();
    }

    CArea* Area() const { return Campaign()->GetActiveArea(); }
    CPlayerCreature* Player() const { return Campaign()->GetPlayerCreature(); }
    CGameObject* ByTag(const char* tag) const
    {
        return GameObjectServices::FindObject(Campaign()->GetObjectIdByTag(tag, 0, 0));
    }
    // The death of dying type 1 (a plain fall), which releases the creature's reward.
    static void Die(CCreature* creature) { creature->ApplyDeath(0, 1, 0); }
    // Runs a script command with its arguments already pushed (last argument first).
    static int32_t Command(int32_t command, int32_t argumentCount)
    {
        return g_pAppBase->m_pCommands->RunCommand(command, argumentCount);
    }
    static CVirtualMachine* Machine() { return g_pAppBase->m_pVirtualMachine; }
    int32_t NewPiles() const { return Area()->m_aGroundPiles.GetCount() - m_nPiles; }
    static bool IsOrb(CGroundPile* pile)
    {
        const CInventoryItem* stack = pile->m_Inventory.GetCount() == 1 ? pile->m_Inventory.GetItemAt(0) : nullptr;
        return stack != nullptr && (stack->m_nItemId == kLootChiOrb || stack->m_nItemId == kLootFleetingOrb);
    }

    int32_t m_nPiles = 0;
};

TEST_F(LootEndToEnd, TheDefeatedWardenPaysItsRowAndDropsAnOrbWhereItFell)
{
    CCreature* warden = ByTag("cr_warden")->AsCreature();
    CCreature* heron = ByTag("cr_heron")->AsCreature();
    ASSERT_NE(warden, nullptr);
    ASSERT_NE(heron, nullptr);
    const CLootDrops& loot = warden->m_LootDrops;
    EXPECT_EQ(loot.m_bRewardActive, 1) << "the marsh's loot table has the warden's row";
    EXPECT_EQ(loot.m_nRewardXP, 30);
    EXPECT_EQ(loot.m_nRewardSilver, 12);
    EXPECT_EQ(loot.m_sRewardPUpClass, CQorString("orbs"));
    EXPECT_EQ(loot.m_nRewardWeight, 1);
    EXPECT_EQ(heron->m_LootDrops.m_bRewardActive, 0) << "no row: the heron gives nothing";

    const uint32_t experience = Player()->GetExperience();
    const int32_t gold = Player()->GetMoney();
    Die(warden);
    EXPECT_EQ(Player()->GetExperience(), experience + 30);
    EXPECT_EQ(Player()->GetMoney(), gold + 12);
    EXPECT_EQ(loot.m_nRewardWeight, 0);
    ASSERT_EQ(NewPiles(), 1);
    CGroundPile* pile = Area()->m_aGroundPiles.GetLast();
    EXPECT_TRUE(IsOrb(pile));
    EXPECT_NEAR(pile->GetPosition().x, warden->GetPosition().x, 1e-4f);
    EXPECT_NEAR(pile->GetPosition().y, warden->GetPosition().y, 1e-4f);

    // The heron's death pays and drops nothing.
    Die(heron);
    EXPECT_EQ(Player()->GetExperience(), experience + 30);
    EXPECT_EQ(NewPiles(), 1);
}

TEST_F(LootEndToEnd, ScriptsPayALootRowAtAnObjectOrACombatAreasRewards)
{
    CGameObject* heron = ByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    const uint32_t experience = Player()->GetExperience();

    // 982: a row that is not in the table, or an id that names nothing, drops nothing.
    struct Case
    {
        uint32_t object;
        const char* row;
        int32_t piles;
    } cases[] = {{heron->GetObjectId(), "nobody", 0}, {0x7FFF0000u, "cr_warden", 0}, {heron->GetObjectId(), "cr_warden", 1}};
    for (const Case& c : cases)
    {
        const int32_t before = NewPiles();
        Machine()->PushString(CQorString(c.row));
        Machine()->PushInteger(1);
        Machine()->PushObject(c.object);
        EXPECT_EQ(Command(982, 3), 0) << c.row;
        EXPECT_EQ(NewPiles() - before, c.piles) << c.row;
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);
    }
    CGroundPile* pile = Area()->m_aGroundPiles.GetLast();
    EXPECT_TRUE(IsOrb(pile));
    EXPECT_NEAR(pile->GetPosition().x, heron->GetPosition().x, 1e-4f);
    // A row paid once has no weight to spread its pools over: only its power-ups drop.
    EXPECT_EQ(Player()->GetExperience(), experience);

    // 981: a trigger's combat area pays its rewards by the amount; any other object is ignored.
    CGameObject* ferry = ByTag("tr_ferry");
    ASSERT_NE(ferry, nullptr);
    ASSERT_NE(ferry->AsTrigger(), nullptr);
    CTriggerCombatArea* arena = ferry->AsTrigger()->CreateCombatArea();
    ASSERT_NE(arena, nullptr);
    arena->m_Rewards.m_nRewardXP = 10;
    arena->m_Rewards.m_nRewardWeight = 4;
    arena->m_Rewards.m_nRewardPUpChance = 0;
    g_pAppBase->m_pOptions->m_nCombatDifficulty = 2; // no power-ups: only the shares count here
    for (uint32_t object : {heron->GetObjectId(), ferry->GetObjectId()})
    {
        Machine()->PushInteger(2);
        Machine()->PushObject(object);
        EXPECT_EQ(Command(981, 2), 0);
    }
    EXPECT_EQ(Player()->GetExperience(), experience + 5) << "2 of 4 units of 10";
    EXPECT_EQ(arena->m_Rewards.m_nRewardWeight, 2);
}

} // namespace

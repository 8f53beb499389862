/*
 * Pays an object's experience and silver to the player in instalments and rolls for power-ups at
 * each one. Setup finds the owner's row in its area's loot table, and LoadFromRow copies it in and
 * switches payments on or off. OnDamage then makes one payment: both shares are taken against the
 * same remaining weight, the power-up rolls follow, and the weight goes down last. A rolled item
 * ends up in a ground pile at the owner.
 */
#include "objects/lootdrops.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "objects/gameobjectservices.h"
#include "objects/groundpile.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "world/area.h"

#include <algorithm>

namespace
{
// Rules tables: the power-up classes (a column per class) and the power-up rolls per difficulty.
constexpr int32_t kPowerUpClassTable = 81;
constexpr int32_t kDifficultyPowerUpTable = 93;
// Columns of the difficulty table: threshold, chance, class; for health, then for chi.
constexpr int32_t kHealthColumns = 3;
constexpr int32_t kChiColumns = 6;

// Without the engine base each draw is 0, so percentage rolls come out as 0 and DrawFromClass
// picks row 1.
int32_t NextRandom()
{
    return g_pQorBase != nullptr ? g_pQorBase->Random() : 0;
}

CPlayerCreature* ThePlayer()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
}

const C2DA* AreasOwnLootTable(CArea* pArea)
{
    return pArea != nullptr ? pArea->GetLootTable() : nullptr;
}
} // namespace

const C2DA* (*CLootDrops::s_pfnAreaLootTable)(CArea* pArea) = &AreasOwnLootTable;

// The tag is stored before the refresh test, so it is bound even when no row is read. Column 6 of
// the row overwrites the refresh flag: a 0 there makes later calls leave the pools as they are.
void CLootDrops::Setup(CGameObject* pOwner)
{
    if (pOwner != nullptr)
        m_sTag = pOwner->GetTag();
    if (m_bRewardRefresh == 0 || pOwner == nullptr)
        return;
    CArea* pArea = pOwner->GetArea();
    const C2DA* pTable = pArea != nullptr && s_pfnAreaLootTable != nullptr ? s_pfnAreaLootTable(pArea) : nullptr;
    if (pTable != nullptr)
        LoadFromRow(pTable, m_sTag);
}

int32_t CLootDrops::LoadFromRow(const C2DA* pTable, const CQorString& label)
{
    // Column 0 alone decides whether the loot is active; the results of the other reads are not
    // checked. The weight does not come from the table.
    if (pTable == nullptr || !pTable->GetIntByRowLabel(label, 0, m_nRewardXP))
    {
        m_bRewardActive = 0;
        return 0;
    }
    pTable->GetIntByRowLabel(label, 1, m_nRewardSilver);
    pTable->GetIntByRowLabel(label, 2, m_nRewardTreasure);
    pTable->GetIntByRowLabel(label, 3, m_nRewardTreasureLimit);
    pTable->GetStringByRowLabel(label, 4, m_sRewardPUpClass);
    pTable->GetIntByRowLabel(label, 5, m_nRewardPUpChance);
    pTable->GetIntByRowLabel(label, 6, m_bRewardRefresh);
    pTable->GetIntByRowLabel(label, 7, m_nRewardVictoryAnimation);
    pTable->GetIntByRowLabel(label, 8, m_nRewardVictoryMusic);
    m_bRewardActive = 1;
    return 1;
}

void CLootDrops::OnDamage(CGameObject* pOwner, int32_t amount)
{
    if (m_bRewardActive == 0)
        return;
    // Leaving here keeps the pools and the weight, so the same units can still be paid after the
    // cutscene.
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign != nullptr && pCampaign->GetCutsceneDepth() != 0)
        return;
    GiveSilver(amount);
    GiveExperience(amount);
    DropPowerUps(pOwner);
    // Lowered last, because silver and experience must both divide by the weight as it stood
    // before this payment.
    m_nRewardWeight -= amount;
}

// Rounds the share down and leaves the remainder in the pool for later payments. With the caller
// lowering the weight each time, a pool of 10 at weight 3, paid one unit at a time, gives 3, 3 and
// 4. An amount above the weight pays out the whole pool.
int32_t CLootDrops::Share(int32_t& pool, int32_t weight, int32_t amount)
{
    if (weight <= 0)
        return 0;
    // Widened: a large pool times the units must not overflow before the division.
    const int64_t share = int64_t(std::min(weight, amount)) * int64_t(pool) / int64_t(weight);
    pool -= int32_t(share);
    return int32_t(share);
}

int32_t CLootDrops::GiveSilver(int32_t amount)
{
    const int32_t share = Share(m_nRewardSilver, m_nRewardWeight, amount);
    if (CPlayerCreature* pPlayer = ThePlayer(); pPlayer != nullptr && share != 0)
        pPlayer->AddMoney(share, 1);
    return share;
}

int32_t CLootDrops::GiveExperience(int32_t amount)
{
    const int32_t share = Share(m_nRewardXP, m_nRewardWeight, amount);
    if (CPlayerCreature* pPlayer = ThePlayer(); pPlayer != nullptr && share != 0)
        pPlayer->AddExperience(uint32_t(share), CPlayerCreature::kReportExperience);
    return share;
}

// The product is cut to a whole number, and 1.15f lies slightly below 1.15: a chance of 20 gives
// 22 at difficulty 0, not 23, and 17 otherwise. Multiplying in float would round the first up to
// 23.
int32_t CLootDrops::ClassDropChance(int32_t chance, int32_t difficulty)
{
    const float factor = difficulty == 0 ? 1.15f : 0.85f;
    return int32_t(double(chance) * double(factor));
}

int32_t CLootDrops::DrawFromClass(const C2DA* pClasses, const CQorString& className)
{
    if (pClasses == nullptr)
        return -1;
    int32_t count = 0;
    if (!pClasses->GetInt(0, className, count) || count < 1)
        return -1;
    // Items sit in rows 1 to count, hence the + 1: with a count of 5, a draw of 12 picks row 3.
    int32_t item = -1;
    if (!pClasses->GetInt(NextRandom() % count + 1, className, item))
        return -1;
    return item;
}

int32_t CLootDrops::RollPowerUp(const C2DA* pClasses, const C2DA* pDifficulty, int32_t difficulty) const
{
    const int32_t classRoll = NextRandom() % 100;
    if (difficulty >= 2)
        return -1;
    // A hit here ends the rolls even when the class yields no item; health and chi are then not
    // tried.
    if (classRoll < ClassDropChance(m_nRewardPUpChance, difficulty))
        return DrawFromClass(pClasses, m_sRewardPUpClass);

    // The health and chi rolls: at difficulty 1 only for a player below the threshold, and rolled double.
    const CPlayerCreature* pPlayer = ThePlayer();
    for (const int32_t first : {kHealthColumns, kChiColumns})
    {
        // Drawn before the table is read, so a group that is then skipped still uses up a random
        // number.
        const int32_t roll = NextRandom() % 100;
        int32_t threshold = 0;
        if (pDifficulty == nullptr || !pDifficulty->GetIntByIndex(difficulty, first, threshold))
            continue;
        if (difficulty == 1)
        {
            const int32_t have = pPlayer == nullptr                   ? 0
                                 : first == kHealthColumns ? pPlayer->GetHealth()
                                                           : int32_t(pPlayer->GetChi());
            if (have >= threshold)
                continue;
        }
        // Doubling the roll halves the odds: a chance of 30 passes for rolls 0 to 29 at difficulty
        // 0, but only for 0 to 14 at difficulty 1.
        const int32_t value = difficulty == 0 ? roll : int32_t(float(roll) * 2.0f);
        int32_t chance = 0;
        CQorString className;
        if (!pDifficulty->GetIntByIndex(difficulty, first + 1, chance) || chance <= value ||
            !pDifficulty->GetCell(difficulty, first + 2, className))
            continue;
        const int32_t item = DrawFromClass(pClasses, className);
        if (item >= 0)
            return item;
    }
    return -1;
}

void CLootDrops::DropPowerUps(CGameObject* pOwner)
{
    const IGameOptions* pOptions = GameObjectServices::GetOptions();
    // Without options the rolls run as difficulty 1, where health and chi depend on the player's
    // state.
    const int32_t difficulty = pOptions != nullptr ? pOptions->GetCombatDifficulty() : 1;
    const C2DA* pClasses = g_pRules != nullptr ? g_pRules->GetTable(kPowerUpClassTable) : nullptr;
    const C2DA* pDifficulty = g_pRules != nullptr ? g_pRules->GetTable(kDifficultyPowerUpTable) : nullptr;
    const int32_t item = RollPowerUp(pClasses, pDifficulty, difficulty);
    if (item < 0)
        return;
    Vector position;
    Vector orientation;
    if (pOwner != nullptr && pOwner->GetPositional() != nullptr)
    {
        position = pOwner->GetPosition();
        orientation = pOwner->GetOrientation();
    }
    auto* pPile = new CGroundPile;
    pPile->SetContents(item, 1, position, orientation, 0, -1);
    // A pile that cannot be shown joins no list: nobody else would free it.
    if (pPile->Spawn() == 0)
        delete pPile;
}

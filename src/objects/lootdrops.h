// CLootDrops: reward pools (experience, silver) paid to the player in shares over a weight, with power-up
// drops rolled at every payment and laid out as ground piles where the paying object stands. Creatures pay
// theirs when they die; a temporary one can be paid from a row by a script.
//
// The pools come from the row of the owner's tag in its area's loot table: columns 0 experience, 1 silver,
// 2 treasure, 3 treasure limit, 4 power-up class, 5 power-up chance, 6 refresh, 7 victory animation,
// 8 victory music.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

class C2DA;
class CArea;
class CGameObject;

class CLootDrops
{
public:
    // Weight 0, refresh and active 1, no victory sequence (-2).
    CLootDrops() = default;
    // A creature's loot: weight 1, inactive until its area's loot row is read.
    static CLootDrops ForCreature()
    {
        CLootDrops loot;
        loot.m_nRewardWeight = 1;
        loot.m_bRewardActive = 0;
        return loot;
    }

    // Binds the loot to its owner (its tag) and, while refresh is set, reads the owner's row of its area's
    // loot table. A missing table, owner or area changes nothing.
    void Setup(CGameObject* pOwner);
    // Reads the row of that label; 0 and inactive when the row has no experience cell, else 1 and active.
    int32_t LoadFromRow(const C2DA* pTable, const CQorString& label);
    // One payment of `amount` units: the silver and experience shares, the power-up rolls, the weight
    // lowered. Nothing while inactive or in a cutscene.
    void OnDamage(CGameObject* pOwner, int32_t amount);
    // The share of the pool for `amount` units (the pool is lowered by it; the last unit pays the rest),
    // handed to the player.
    int32_t GiveSilver(int32_t amount);
    int32_t GiveExperience(int32_t amount);
    // The power-up rolls of one payment with the game's tables and difficulty.
    void DropPowerUps(CGameObject* pOwner);
    // The rolls themselves: the item row that drops (-1 none). Always draws one random number first.
    int32_t RollPowerUp(const C2DA* pClasses, const C2DA* pDifficulty, int32_t difficulty) const;
    // The chance in percent of a drop from the loot's class at the difficulty (0: ×1.15, 1: ×0.85).
    static int32_t ClassDropChance(int32_t chance, int32_t difficulty);
    // A random item of the class's column (row 0 holds the count); -1 for an empty or unknown class.
    static int32_t DrawFromClass(const C2DA* pClasses, const CQorString& className);

    // The area's loot table: by default the one the area names (CArea::GetLootTable); tests may supply one.
    static const C2DA* (*s_pfnAreaLootTable)(CArea* pArea);

    CQorString m_sTag;
    int32_t m_nRewardXP = 0;
    int32_t m_nRewardSilver = 0;
    int32_t m_nRewardTreasure = 0;
    int32_t m_nRewardTreasureLimit = 0;
    CQorString m_sRewardPUpClass;
    int32_t m_nRewardPUpChance = 0;
    int32_t m_nRewardWeight = 0;
    int32_t m_bRewardRefresh = 1;
    int32_t m_nRewardVictoryAnimation = -2;
    int32_t m_nRewardVictoryMusic = -2;
    int32_t m_nRewardWOver = 0;
    int32_t m_bRewardActive = 1;

private:
    static int32_t Share(int32_t& pool, int32_t weight, int32_t amount);
};

// CRules: the process-wide holder of the game's rules data.
//
// CRules is responsible for the 2DA manager through which every numbered table is reached, the faction
// reputations, the animation container, the focus-effect table, the gem rules and the index from
// visual-effect id to row of the visual-effect table (2DA 7). It also rolls the dice of the script dice
// commands and answers the experience a level needs.
//
// The application makes one at start-up, after the talk tables and before the script machine and the
// combat manager, and publishes it as g_pRules; it goes at application teardown. Nothing here is saved with
// a game except the faction changes (see CFactions).
#pragma once

#include "combat/factions.h"
#include "combat/gemrules.h"
#include "creatures/animationcontainer.h"
#include "creatures/focuseffecttable.h"

#include <cstdint>
#include <vector>

class C2DA;
class C2DAManager;

class CRules
{
public:
    // The visual-effect table among the numbered tables.
    static constexpr int32_t kVisualEffectTable = 7;
    // The experience table: column 0 of row n is the experience level n needs.
    static constexpr int32_t kExperienceTable = 150;
    // What a level past the experience table needs: never reached.
    static constexpr int32_t kExperienceBeyondTable = 2147483647;

    CRules();
    ~CRules();
    CRules(const CRules&) = delete;
    CRules& operator=(const CRules&) = delete;

    // Reads the factions, the focus effects and the gem rules, creates the 2DA manager and loads every table
    // of "2DAs", then indexes the visual effects and reads the animation container. 1 when every numbered
    // table loaded, else 0 (what loaded stays usable).
    int32_t Initialize();
    // Unloads every table and deletes the manager, then frees the focus effects, the visual-effect index,
    // the gem recipes, the animation container and the factions.
    void Shutdown();

    C2DAManager* Get2DAManager() const { return m_p2DAManager; }
    // Table `index` of the manager, null when absent.
    C2DA* GetTable(int32_t index) const;
    // Table 3, the creature appearance data; asserts when the manager holds no more than 3 tables.
    C2DA* GetAppearanceTable() const;
    CFactions& GetFactions() { return m_Factions; }
    const CFactions& GetFactions() const { return m_Factions; }
    CAnimationContainer& GetAnimationContainer() { return m_AnimationContainer; }
    CFocusEffectTable& GetFocusEffects() { return m_FocusEffects; }
    const CFocusEffectTable& GetFocusEffects() const { return m_FocusEffects; }
    CGemRules& GetGemRules() { return m_GemRules; }

    // Row of the visual-effect table whose label is `effectId` (the first such row), -1 when none is.
    // Visual effects, crusts and the objects' visual-effect parts address the table this way.
    int32_t GetVisualEffectRow(int32_t effectId) const;
    // Rebuilds the index from table 7; Initialize calls it once the tables are loaded. A label met a second
    // time is reported and skipped, so the first row keeps the id.
    void BuildVisualEffectIndex();
    int32_t GetVisualEffectIndexCount() const { return int32_t(m_aVisualEffectIndex.size()); }

    // The sum of `dice` rolls of a die with `sides` sides, each drawn from the base generator. Only the low
    // 8 bits of the dice count count; a side count outside 1..255 gives 0 with a warning.
    int32_t RollDice(int32_t dice, int32_t sides) const;
    // Experience needed for `level` (its low 8 bits): column 0 of that row of table 150, 0 for an empty
    // cell, kExperienceBeyondTable at or past the end of the table.
    int32_t GetExperienceForLevel(int32_t level) const;

private:
    struct VisualEffectIndexEntry
    {
        int32_t m_nEffectId;
        int32_t m_nRow;
    };

    // First member: the 2DA manager.
    C2DAManager* m_p2DAManager = nullptr;
    CFactions m_Factions;
    CAnimationContainer m_AnimationContainer;
    CFocusEffectTable m_FocusEffects;
    CGemRules m_GemRules;
    // Sorted by effect id, ascending, each id once.
    std::vector<VisualEffectIndexEntry> m_aVisualEffectIndex;
};

// The rules object; replaced by the service rebuild of every application request.
extern CRules* g_pRules;

/*
 * Builds a vector of template gems indexed by gem kind, joining item rows of category "gems" with
 * the gem table's row for their kind. The constructor runs Build once, and Build can be called
 * again to start over. Readers get copies through GetEntry, so changing a gem they received does
 * not alter the catalogue.
 */
#include "objects/gemtable.h"

#include "base/2da.h"
#include "combat/rules.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"

namespace
{
constexpr int32_t kGemRulesTable = 71;
// Item table columns.
constexpr int32_t kItemCategoryColumn = 1;
constexpr int32_t kItemKindColumn = 2;
// The effect triples of a gem row begin at these columns: type (int), value (int), duration (float).
const char* const kEffectColumns[] = {"Effect0", "Effect1", "Effect2"};
} // namespace

CGemTable* GetGemCatalogue()
{
    return GameObjectServices::GetGemTable();
}

CGemTable::CGemTable()
{
    Build();
}

void CGemTable::Build()
{
    m_aEntries.clear();
    const C2DA* pItems = g_pRules != nullptr ? g_pRules->GetTable(ITEM_TABLE_INDEX) : nullptr;
    const C2DA* pGems = g_pRules != nullptr ? g_pRules->GetTable(kGemRulesTable) : nullptr;
    if (pGems == nullptr)
        return;
    // Sized before the item table is tested, so GetCount is right even without items; the entries
    // are then empty gems.
    m_aEntries.resize(size_t(pGems->GetRowCount()));
    if (pItems == nullptr)
        return;
    for (int32_t item = 0; item < pItems->GetRowCount(); item++)
    {
        CQorString category;
        if (!pItems->GetCell(item, kItemCategoryColumn, category) || category != "gems")
            continue;
        const int32_t kind = pItems->GetIntOrZero(item, kItemKindColumn);
        // The kind is an index into the vector, so an item naming a row the gem table lacks is
        // left out.
        if (kind < 0 || kind >= GetCount())
            continue;
        CGem& gem = m_aEntries[size_t(kind)];
        // If two items name the same kind, the later row replaces the item data of the earlier
        // one.
        gem.ReadItemRow(*pItems, item);
        // The catalogue shows a ground pile for a gem without an icon of its own.
        if (gem.m_sIcon.IsEmpty())
            gem.m_sIcon = "IW_groundpile";

        pGems->GetInt(kind, "Level", gem.m_nLevel);
        pGems->GetInt(kind, "UpgradeCost", gem.m_nUpgradeCost);
        pGems->GetInt(kind, "Upgrade", gem.m_nUpgrade);
        pGems->GetInt(kind, "UniqueSet", gem.m_nUniqueSet);
        pGems->GetInt(kind, "MinAlignment", gem.m_nMinAlignment);
        pGems->GetInt(kind, "MaxAlignment", gem.m_nMaxAlignment);
        pGems->GetInt(kind, "AlignmentSRTREF", gem.m_nAlignmentStrRef);
        // Emptied first, because a second item of the same kind would otherwise add the effects
        // again.
        gem.m_aEffects.SetSize(0);
        for (const char* column : kEffectColumns)
        {
            // The name finds the first column of a triple and the other two follow by position:
            // with "Effect0" at column 10, the value is in 11 and the duration in 12.
            const int32_t first = pGems->GetColumnIndex(column);
            if (first < 0)
                continue;
            CGemEffect effect;
            pGems->GetIntByIndex(kind, first, effect.m_nType);
            // An unread type keeps its initial -1, so missing cells and 0 both mean that this
            // triple holds no effect.
            if (effect.m_nType <= 0)
                continue;
            pGems->GetIntByIndex(kind, first + 1, effect.m_nValue);
            pGems->GetFloatByIndex(kind, first + 2, effect.m_fDuration);
            effect.m_nCurrentValue = effect.m_nValue;
            gem.m_aEffects.Add(effect);
        }
    }
}

bool CGemTable::GetEntry(int32_t kind, CGem* pGem) const
{
    if (pGem == nullptr || kind < 0 || kind >= GetCount())
        return false;
    *pGem = m_aEntries[size_t(kind)];
    return true;
}

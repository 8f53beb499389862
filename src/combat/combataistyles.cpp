/*
 * Answers the combat AI's read-only questions about fighting styles from the shared style table,
 * through virtual methods that an installed object can replace. CombatAIStyles hands out the
 * installed object or the built-in default. Negative style ids are turned away here, before the
 * conversion to unsigned would make them huge indexes.
 */
#include "combat/combataistyles.h"

#include "combat/styleanimstorage.h"
#include "combat/stylestorage.h"
#include "combat/styletable.h"

namespace
{
ICombatAIStyles g_DefaultCombatAIStyles;
ICombatAIStyles* g_pInstalledCombatAIStyles = nullptr;

const CStyleStorage* CombatAIStyleStorage(int32_t styleId)
{
    return styleId >= 0 ? CStyleTable::Shared().GetStorage(uint32_t(styleId)) : nullptr;
}
} // namespace

ICombatAIStyles& CombatAIStyles()
{
    return g_pInstalledCombatAIStyles != nullptr ? *g_pInstalledCombatAIStyles : g_DefaultCombatAIStyles;
}

void SetCombatAIStyles(ICombatAIStyles* styles)
{
    // The caller must install null before destroying the object, or CombatAIStyles would return a
    // dangling reference.
    g_pInstalledCombatAIStyles = styles;
}

const CStyleTableEntry* ICombatAIStyles::GetRecord(int32_t styleId) const
{
    return styleId >= 0 ? CStyleTable::Shared().GetRecord(uint32_t(styleId)) : nullptr;
}

int32_t ICombatAIStyles::GetMoveCount(int32_t styleId) const
{
    const CStyleStorage* pStorage = CombatAIStyleStorage(styleId);
    return pStorage != nullptr ? pStorage->GetMoveCount() : 0;
}

const CStyleMove* ICombatAIStyles::GetMove(int32_t styleId, int32_t index) const
{
    const CStyleStorage* pStorage = CombatAIStyleStorage(styleId);
    if (pStorage == nullptr || index < 0 || index >= pStorage->GetMoveCount())
        return nullptr;
    return &pStorage->GetMove(index);
}

const CStyleAnim* ICombatAIStyles::GetAnim(int32_t styleId, int32_t animIndex) const
{
    const CStyleStorage* pStorage = CombatAIStyleStorage(styleId);
    const CStyleAnimStorage* pAnims = pStorage != nullptr ? pStorage->GetAnimStorage() : nullptr;
    if (pAnims == nullptr || animIndex < 0 || animIndex > 65534)
        return nullptr;
    return pAnims->GetAnim(animIndex);
}

int32_t ICombatAIStyles::GetMoveEffectRow(int32_t styleId, int32_t animIndex) const
{
    const CStyleAnim* pAnim = GetAnim(styleId, animIndex);
    // Row 0 counts as no effect: a record holding 0 or a negative row yields -1, and 1 is the
    // first row returned.
    return pAnim != nullptr && pAnim->m_nEffectRow >= 1 ? pAnim->m_nEffectRow : -1;
}

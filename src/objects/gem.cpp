/*
 * Turns a gem's list of effect rows into game effects on a creature, takes them back off, and
 * moves the gem to and from a saved structure. Applying and removing both build their effects
 * through MakeEffect, which needs a campaign. Item data come from the item table through
 * ReadItemRow, and template values from the gem catalogue. A load depends on that order, because
 * the item row supplies the kind that the catalogue is searched with.
 */
#include "objects/gem.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resgff.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gemtable.h"
#include "objects/icampaign.h"

namespace
{
constexpr int32_t kGemEffectTable = 6;
constexpr int32_t kGemTable = 71;
// Item table columns.
constexpr int32_t kItemKind = 2;
constexpr int32_t kItemCost = 3;
constexpr int32_t kItemIcon = 4;
constexpr int32_t kItemResRef = 5;
constexpr int32_t kItemName = 6;
constexpr int32_t kItemDescription = 7;
constexpr int32_t kStructType = 0;

// Asks the campaign for an effect of the given row and value. The assertion covers both a missing
// campaign and a row the campaign turns down; the result is then null, and the callers skip that
// entry and go on with the next.
CGameEffect* MakeEffect(int32_t row, int32_t value)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(row, value) : nullptr;
    if (pEffect == nullptr)
        QOR_ASSERT("Bad effect tag in CGem's m_EffectList.");
    return pEffect;
}
} // namespace

CGem* CGem::CGemFromKind(int32_t kind)
{
    // Allocated before the lookup, so the result is not null even for an unknown kind. The caller
    // owns the gem and has to delete it or hand it to a holder.
    CGem* pGem = new CGem;
    const CGemTable* pCatalogue = GetGemCatalogue();
    // A negative kind names no entry (the catalogue is indexed from 0).
    if (pCatalogue != nullptr && pCatalogue->GetEntry(kind, pGem))
    {
        for (CGemEffect& effect : pGem->m_aEffects)
            effect.m_nCurrentValue = effect.m_nValue;
    }
    return pGem;
}

bool CGem::IsCombatOnly() const
{
    const C2DA* pGems = g_pRules != nullptr ? g_pRules->GetTable(kGemTable) : nullptr;
    int32_t combatOnly = 0;
    // A gem without a kind, a missing table and a missing cell all count as not combat-only, so
    // CGemHolder::ApplyGemEffects leaves such a gem alone.
    if (pGems == nullptr || m_nKind < 0 || !pGems->GetInt(m_nKind, "CombatOnly", combatOnly))
        return false;
    return combatOnly > 0;
}

void CGem::ApplyEffects(CCreature* pCreature)
{
    if (pCreature == nullptr)
        return;
    for (const CGemEffect& entry : m_aEffects)
    {
        // Uses the full value and not the current one, as RemoveEffects does, so the two stay a
        // matching pair even when the current value has changed in between.
        CGameEffect* pEffect = MakeEffect(entry.m_nType, entry.m_nValue);
        if (pEffect == nullptr)
            continue;
        // Creator and duration are filled in before the effect is handed to the creature.
        pEffect->SetCreator(pCreature->GetObjectId());
        pEffect->m_fOverrideDuration = entry.m_fDuration;
        pCreature->ApplyEffect(pEffect, 0, 0);
    }
}

void CGem::RemoveEffects(CCreature* pCreature)
{
    if (pCreature == nullptr)
        return;
    const C2DA* pEffects = g_pRules != nullptr ? g_pRules->GetTable(kGemEffectTable) : nullptr;
    for (const CGemEffect& entry : m_aEffects)
    {
        // Without the table or the cell the way to undo the entry is unknown, so it is skipped and
        // the remaining entries are still handled.
        int32_t durationType = -1;
        if (pEffects == nullptr || !pEffects->GetInt(entry.m_nType, "DurationType", durationType))
            continue;
        if (durationType == 0)
        {
            // A permanent change is undone by the same change the other way.
            CGameEffect* pEffect = MakeEffect(entry.m_nType, -entry.m_nValue);
            // Applying value 2 and later removing it gives the creature an effect of 2 and then
            // one of -2, which cancel out.
            if (pEffect == nullptr)
                continue;
            pEffect->SetCreator(pCreature->GetObjectId());
            pCreature->ApplyEffect(pEffect, 0, 0);
        }
        else if (durationType == 2)
        {
            // The search goes by row and value and takes off one listed effect per entry, so a gem
            // with two equal entries looks for two listed effects, one after the other.
            CGameObject_Effects* pPart = pCreature->GetEffects();
            if (CGameEffect* pListed = pPart->FindEffectByRow(entry.m_nType, entry.m_nValue))
                pPart->RemoveEffect(pListed);
        }
    }
}

bool CGem::HasEffectBelowValue() const
{
    for (const CGemEffect& entry : m_aEffects)
    {
        if (entry.m_nCurrentValue < entry.m_nValue)
            return true;
    }
    return false;
}

int CGem::SaveEffects(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct gem;
    // The fields and the list below go inside this struct, so it has to exist first. A write that
    // fails later returns 0 without taking back what was already written.
    if (pGFF->AddStructField(&gem, pStruct, "Gem", kStructType) == 0)
        return 0;
    if (m_nItemId != 0 && pGFF->WriteFieldWord(&gem, uint16_t(m_nItemId), "ItemID") == 0)
        return 0;
    CResList list;
    if (pGFF->AddListField(&list, &gem, "GemsEffectList") == 0)
        return 0;
    for (const CGemEffect& entry : m_aEffects)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, kStructType) == 0)
            return 0;
        if (pGFF->WriteDwordUnlessDefault(&element, uint32_t(entry.m_nType), "GemsEffectType", 0) == 0)
            return 0;
        if (pGFF->WriteDwordUnlessDefault(&element, uint32_t(entry.m_nValue), "GemsEffectValue", 0) == 0)
            return 0;
        // Written even when 0, because LoadEffects reads a missing current value as the full value
        // and a used-up effect would come back restored.
        if (pGFF->WriteFieldDword(&element, uint32_t(entry.m_nCurrentValue), "GemsEffectCurValue") == 0)
            return 0;
        if (pGFF->WriteFieldFloat(&element, entry.m_fDuration, "GemsEffectDuration") == 0)
            return 0;
    }
    return 1;
}

void CGem::ReadItemRow(const C2DA& items, int32_t item)
{
    m_nItemId = item;
    m_nKind = items.GetIntOrZero(item, kItemKind);
    m_nNameStrRef = items.GetIntOrZero(item, kItemName);
    m_nDescStrRef = items.GetIntOrZero(item, kItemDescription);
    CQorString text;
    // The same string serves both cells. It is emptied after a failed read so that the icon's text
    // cannot end up as the resource name.
    if (!items.GetCell(item, kItemIcon, text))
        text = CQorString();
    m_sIcon = text;
    if (!items.GetCell(item, kItemResRef, text))
        text = CQorString();
    m_ResRef = CResRef(text);
    m_nBaseCost = items.GetIntOrZero(item, kItemCost);
}

int CGem::LoadEffects(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct gem;
    if (pGFF->GetStructField(&gem, pStruct, "Gem") == 0)
        return 0;
    // A missing id reads as 0, the same value for which SaveEffects leaves the field out.
    m_nItemId = pGFF->ReadFieldWord(&gem, "ItemID", nullptr, 0);

    // The saved item id is a row of the item table.
    if (const C2DA* pItems = g_pRules != nullptr ? g_pRules->GetTable(ITEM_TABLE_INDEX) : nullptr)
        ReadItemRow(*pItems, m_nItemId);

    const CResListElements list(*pGFF, &gem, "GemsEffectList");
    if (!list.Found())
        return 0;
    // Entries are appended to the effects the gem already has, so the gem should be a fresh one,
    // as in CGemHolder::Load.
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            continue;
        CGemEffect entry;
        entry.m_nType = int32_t(pGFF->ReadFieldDword(&element, "GemsEffectType", nullptr, 0));
        entry.m_nValue = int32_t(pGFF->ReadFieldDword(&element, "GemsEffectValue", nullptr, 0));
        // An element with value 5 and no current value loads as 5 of 5, and HasEffectBelowValue
        // then finds nothing reduced.
        entry.m_nCurrentValue =
            int32_t(pGFF->ReadFieldDword(&element, "GemsEffectCurValue", nullptr, uint32_t(entry.m_nValue)));
        entry.m_fDuration = pGFF->ReadFieldFloat(&element, "GemsEffectDuration", nullptr, 0.0f);
        m_aEffects.Add(entry);
    }

    if (const CGemTable* pCatalogue = GetGemCatalogue())
    {
        // The catalogue entry is copied into a temporary gem and its template values are picked
        // out one by one. Copying it straight into this gem would replace the effects just loaded
        // with the catalogue's own.
        CGem entry;
        if (pCatalogue->GetEntry(m_nKind, &entry))
        {
            m_nLevel = entry.m_nLevel;
            m_nUpgradeCost = entry.m_nUpgradeCost;
            m_nUpgrade = entry.m_nUpgrade;
            m_nUniqueSet = entry.m_nUniqueSet;
            m_nMinAlignment = entry.m_nMinAlignment;
            m_nMaxAlignment = entry.m_nMaxAlignment;
            m_nAlignmentStrRef = entry.m_nAlignmentStrRef;
        }
    }
    return 1;
}

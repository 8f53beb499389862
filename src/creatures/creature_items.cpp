// Items reaching a creature (picked up, bought, given by scripts), the creature's own collection of ground
// piles, and the ground pile a defeated creature leaves.
#include "creatures/creature.h"

#include "base/2da.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "gui/floaty.h"
#include "objects/gem.h"
#include "objects/icampaign.h"
#include "objects/igameoptions.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/groundpile.h"
#include "script/scriptevent.h"
#include "sound/qorsound.h"
#include "world/area.h"

namespace
{
// Item table columns (by index).
constexpr int32_t kItemCategory = 1;
constexpr int32_t kItemKind = 2;
constexpr int32_t kItemAcquireText = 8;
constexpr int32_t kItemName = 6;
// The script event that runs a named script on the creature.
constexpr uint16_t kScriptEventRunScript = 19;
// Improvements: two (effect row, parameter) pairs per row.
constexpr int32_t kImprovementTable = 176;
// The floating texts of a weapon and of gems gained.
constexpr int32_t kFloatyRowItem = 3;
constexpr int32_t kTextItemGained = 41777;
constexpr int32_t kTextGemGained = 41775;

const C2DA* ItemRulesTable(int32_t index)
{
    return g_pRules != nullptr ? g_pRules->GetTable(index) : nullptr;
}

void PostRunScriptEvent(uint32_t creatureId, int32_t itemRow, const CQorString& text)
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return;
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = kScriptEventRunScript;
    pEvent->SetObject(0, creatureId);
    pEvent->SetInteger(0, itemRow);
    pEvent->SetString(0, text);
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, creatureId, creatureId, AI_EVENT_SCRIPT_EVENT, payload);
}
} // namespace

void CCreature::AcquireItem(int32_t itemRow, int32_t count, int32_t flag)
{
    const C2DA* pItems = ItemRulesTable(ITEM_TABLE_INDEX);
    // Rows index the item table and the stacks' 16-bit ids; anything else names no item.
    if (pItems == nullptr || itemRow < 0 || itemRow >= pItems->GetRowCount() || itemRow >= ITEM_ID_NONE)
        return;
    CQorString category;
    pItems->GetCell(itemRow, kItemCategory, category);
    CQorString text;
    if (pItems->GetCell(itemRow, kItemAcquireText, text) && count > 0)
    {
        for (int32_t i = 0; i < count; i++)
            PostRunScriptEvent(GetObjectId(), itemRow, text);
    }
    const bool shown = flag == 0 && IsPlayer();
    // First match wins; "spirits", "vesks" and unknown categories are not kept.
    if (category == "gems")
    {
        if (CPlayerCreature* pPlayer = shown ? AsPlayerCreature() : nullptr)
            pPlayer->m_aFeedbackItems.Add(uint16_t(itemRow));
        AcquireGems(itemRow, count, 1);
    }
    else if (category == "weapons")
        AddItemWithFloaty(itemRow, count, flag);
    else if (category == "plot_items")
        m_Inventory.AddItem(uint16_t(itemRow), count, 0);
    else if (category == "powerups")
        UsePowerUp(itemRow, count);
    else if (category == "mgweapons")
        AddCollectedItem(itemRow, count, flag);
    else if (category == "improve")
        AddItemWithEffects(itemRow, count, flag);
}

void CCreature::AddItemWithFloaty(int32_t itemRow, int32_t count, int32_t floaty)
{
    if (itemRow < 0 || itemRow >= ITEM_ID_NONE)
        return;
    if (IsPlayer() && floaty == 0)
        AddFloatyStrRef(GetObjectId(), kFloatyRowItem, kTextItemGained);
    m_Inventory.AddItem(uint16_t(itemRow), count, floaty);
}

void CCreature::AddCollectedItem(int32_t itemRow, int32_t count, int32_t flag)
{
    if (itemRow < 0 || itemRow >= ITEM_ID_NONE)
        return;
    if (IsPlayer())
    {
        const C2DA* pItems = ItemRulesTable(ITEM_TABLE_INDEX);
        IGameOptions* pOptions = GameObjectServices::GetOptions();
        if (pItems != nullptr && pOptions != nullptr)
            pOptions->AddCollectedItem(pItems->GetIntOrZero(itemRow, kItemKind));
    }
    m_Inventory.AddItem(uint16_t(itemRow), count, flag);
}

void CCreature::AcquireGems(int32_t itemRow, int32_t count, int32_t silent)
{
    if (itemRow < 0 || itemRow >= ITEM_ID_NONE)
        return;
    CPlayerCreature* pPlayer = AsPlayerCreature();
    if (pPlayer == nullptr)
    {
        m_Inventory.AddItem(uint16_t(itemRow), count, 0);
        return;
    }
    const C2DA* pItems = ItemRulesTable(ITEM_TABLE_INDEX);
    if (pItems == nullptr)
        return;
    const int32_t kind = pItems->GetIntOrZero(itemRow, kItemKind);
    for (int32_t i = 0; i < count; i++)
    {
        // A saved player holds at most this many (more would make the save unreadable): the rest are kept
        // as items.
        if (int32_t(pPlayer->m_aGems.size()) >= CPlayerCreature::kMaxCarriedGems)
        {
            QOR_WARNING("CCreature::AcquireGems: the player carries as many gems as a save holds");
            m_Inventory.AddItem(uint16_t(itemRow), count - i, 1);
            break;
        }
        std::unique_ptr<CGem> pGem(CGem::CGemFromKind(kind));
        // The item data, as a load takes them from the item table.
        pGem->ReadItemRow(*pItems, itemRow);
        pPlayer->m_aGems.push_back(std::move(pGem));
    }
    if (silent != 0)
        return;
    AddFloatyStrRef(GetObjectId(), kFloatyRowItem, kTextGemGained);
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        CQorLocString name;
        name.m_nStrRef = pItems->GetIntOrZero(itemRow, kItemName);
        pCampaign->AddConversationHistory(CQorLocString(), name, CResRef());
    }
}

void CCreature::AddItemWithEffects(int32_t itemRow, int32_t count, int32_t flag)
{
    if (itemRow < 0 || itemRow >= ITEM_ID_NONE)
        return;
    const C2DA* pItems = ItemRulesTable(ITEM_TABLE_INDEX);
    const C2DA* pImprovements = ItemRulesTable(kImprovementTable);
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (IsPlayer() && pItems != nullptr && pImprovements != nullptr && pCampaign != nullptr)
    {
        const int32_t row = pItems->GetIntOrZero(itemRow, kItemKind);
        // Two (effect row, parameter) pairs: columns 1 and 2, then 3 and 4.
        for (int32_t column = 1; column <= 3; column += 2)
        {
            const int32_t effectRow = pImprovements->GetIntOrZero(row, column);
            if (effectRow <= 0)
                continue;
            CGameEffect* pEffect = pCampaign->CreateGameEffect(effectRow, pImprovements->GetIntOrZero(row, column + 1));
            if (pEffect == nullptr)
                continue;
            pEffect->SetCreator(GetObjectId());
            ApplyEffect(pEffect, 0, 0);
        }
    }
    m_Inventory.AddItem(uint16_t(itemRow), count, flag);
}

void CCreature::UsePowerUp(int32_t itemRow, int32_t count)
{
    if (!IsPlayer())
    {
        if (itemRow >= 0 && itemRow < ITEM_ID_NONE)
            m_Inventory.AddItem(uint16_t(itemRow), count, 0);
        return;
    }
    const C2DA* pItems = ItemRulesTable(ITEM_TABLE_INDEX);
    const C2DA* pPowerUps = ItemRulesTable(CGroundPile::kPowerUpTable);
    if (pItems == nullptr || pPowerUps == nullptr)
        return;
    const int32_t row = pItems->GetIntOrZero(itemRow, kItemKind);
    CQorString script;
    if (!pPowerUps->GetString(row, "script", script))
        return;
    CQorString cue;
    pPowerUps->GetString(row, "SoundCue", cue);
    for (int32_t i = 0; i < count; i++)
    {
        PostRunScriptEvent(GetObjectId(), itemRow, script);
        if (!cue.IsEmpty() && g_pSound != nullptr)
            g_pSound->PlayOneShotCueByName(cue.CStr(), -1);
    }
}

void CCreature::UpdateGroundPiles()
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    const bool player = IsPlayer();
    if ((!player && m_bObtainPowerUp == 0) || pArea == nullptr || pArea->m_aGroundPiles.IsEmpty())
    {
        m_bPilePending = 0;
        return;
    }
    bool openOutOfReach = false;
    // PickUp never deletes a pile (that waits for the area's next update), so the list stays as it is.
    for (CGroundPile* pPile : pArea->m_aGroundPiles)
    {
        if (pPile->m_bActive == 0 || (pPile->m_bUseableByNPC == 0 && !player))
            continue;
        const float distance = Vector::Length(pPile->GetPosition() - GetPosition());
        if (distance < CGroundPile::kCreaturePickupRange)
        {
            pPile->PickUp(this);
            continue;
        }
        if (player || pPile->m_bUseableByNPC == 0)
            continue;
        openOutOfReach = true;
    }
    if (!openOutOfReach)
    {
        m_bPilePending = 0;
        return;
    }
    // One step a pass, however many piles lie out of reach.
    if (m_nPickUpCountdown == 0 && m_bPilePending == 0)
        m_nPickUpCountdown = kPilePickUpCountdown;
    else if (m_nPickUpCountdown > 0 && --m_nPickUpCountdown == 0)
        m_bPilePending = 1;
}

void CCreature::DropInventoryAsGroundPile()
{
    if (IsPlayer() || m_Inventory.GetCount() < 1)
        return;
    auto* pPile = new CGroundPile;
    pPile->SetContentsFromInventory(&m_Inventory, GetPosition(), GetOrientation());
    if (pPile->Spawn() == 0)
    {
        // The pile cannot be shown: the items stay with the creature rather than vanish with the pile.
        pPile->GetInventory().MoveAllInto(&m_Inventory);
        delete pPile;
    }
}

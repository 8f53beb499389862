// Items reaching a creature (picked up, bought, given by scripts), the creature's own collection of ground
// piles, and the ground pile a defeated creature leaves.
#include "creatures/creature.h"

#include "base/2da.h"
#include "combat/rules.h"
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
// The script event that runs a named script on the creature.
constexpr uint16_t kScriptEventRunScript = 19;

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

void CCreature::AcquireItem(int32_t itemRow, int32_t count, int32_t /*flag*/)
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
    const uint16_t item = uint16_t(itemRow);
    if (category == "spirits" || category == "vesks")
        return;
    if (category == "powerups")
    {
        UsePowerUp(itemRow, count);
        return;
    }
    // Gems, weapons, minigame weapons and improvements are kept in the inventory until their owners
    // (the gem collection, the styles, the minigame) take them; plot items belong there.
    if (category == "gems" || category == "weapons" || category == "plot_items" || category == "mgweapons" ||
        category == "improve")
        m_Inventory.AddItem(item, count, 0);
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

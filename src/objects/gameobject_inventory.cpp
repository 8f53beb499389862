/*
 * Keeps an object's items as stacks in one list sorted by category, with at most 255 items to a
 * stack. Category, cost and text references come from the item table on demand, and only the
 * category is cached in the stack. Gains and transfers first look for a stack with the same item
 * id and fall back to the sorted insert, while loading goes straight to that insert. Explicit
 * additions and removals can be reported to a player owner; transfers and loading are not.
 */
#include "objects/gameobject_inventory.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/resgff.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "objects/variabletable.h"

#include <algorithm>
#include <cstring>

namespace
{
// Item table columns.
constexpr int32_t kColumnLabel = 0;
constexpr int32_t kColumnCategory = 1;
constexpr int32_t kColumnCost = 3;
constexpr int32_t kColumnNameStrRef = 6;
constexpr int32_t kColumnDescStrRef = 7;

// Null while the rules object or its 2DA manager does not exist. Each caller here checks for that
// and falls back to 0, false or the not-found id.
const C2DA* ItemTable()
{
    if (g_pRules == nullptr || g_pRules->Get2DAManager() == nullptr)
        return nullptr;
    return g_pRules->Get2DAManager()->GetTable(ITEM_TABLE_INDEX);
}

// The sum is formed in 32 bits before it is clamped, so the byte cannot wrap: 250 plus 10 gives
// 255, not 4, and the excess is dropped.
uint8_t AddCapped(uint8_t count, int32_t added)
{
    return uint8_t(std::clamp(int32_t(count) + added, 0, ITEM_STACK_MAX));
}
} // namespace

// ---- CInventoryItem ----

uint8_t CInventoryItem::GetCategory()
{
    if (m_nCategory != ITEM_CATEGORY_UNKNOWN)
        return m_nCategory;
    const C2DA* pTable = ItemTable();
    CQorString text;
    // A failed lookup leaves the category at 0, so the next call tries the table again.
    if (pTable == nullptr || !pTable->GetCell(m_nItemId, kColumnCategory, text))
        return m_nCategory;
    // The order must match the ITEM_CATEGORY values, because the category is the index plus one:
    // "plot_items" at index 5 becomes 6. A new entry also needs the loop bound raised.
    static const char* const kCategories[] = {"gems",     "vesks",      "spirits",   "powerups",
                                              "weapons",  "plot_items", "mgweapons", "improve"};
    for (uint8_t i = 0; i < 8; i++)
    {
        if (text == kCategories[i])
        {
            m_nCategory = uint8_t(i + 1);
            break;
        }
    }
    return m_nCategory;
}

int32_t CInventoryItem::GetNameStrRef() const
{
    const C2DA* pTable = ItemTable();
    return pTable != nullptr ? pTable->GetIntOrZero(m_nItemId, kColumnNameStrRef) : 0;
}

int32_t CInventoryItem::GetDescriptionStrRef() const
{
    const C2DA* pTable = ItemTable();
    return pTable != nullptr ? pTable->GetIntOrZero(m_nItemId, kColumnDescStrRef) : 0;
}

bool CInventoryItem::GetBaseCost(int32_t* pCost) const
{
    const C2DA* pTable = ItemTable();
    int32_t cost = 0;
    // The output is written on failure too, as 0, so pCost must not be null. The return value
    // tells a missing cost from a real cost of 0.
    const bool found = pTable != nullptr && pTable->GetIntByIndex(m_nItemId, kColumnCost, cost);
    *pCost = found ? cost : 0;
    return found;
}

// ---- CGameObject_Inventory ----

bool CGameObject_Inventory::FindItem(uint16_t itemId, int32_t* pIndex) const
{
    for (int32_t i = 0; i < m_aItems.GetCount(); i++)
    {
        if (m_aItems[i].m_nItemId == itemId)
        {
            if (pIndex != nullptr)
                *pIndex = i;
            return true;
        }
    }
    return false;
}

CInventoryItem* CGameObject_Inventory::GetItemAt(int32_t index)
{
    if (index < 0 || index >= m_aItems.GetCount())
        return nullptr;
    return &m_aItems[index];
}

CInventoryItem* CGameObject_Inventory::GetFirstItem()
{
    m_nCursor = 0;
    return GetNextItem();
}

CInventoryItem* CGameObject_Inventory::GetNextItem()
{
    if (m_nCursor < 0 || m_nCursor >= m_aItems.GetCount())
        return nullptr;
    // The cursor is a plain index that inserting or removing stacks does not adjust, so after a
    // change to the list the iteration may skip or repeat a stack. The pointer refers into the
    // array and should not be kept across such a change.
    return &m_aItems[m_nCursor++];
}

void CGameObject_Inventory::AddItem(uint16_t itemId, int32_t count, int32_t quiet)
{
    int32_t index = 0;
    if (FindItem(itemId, &index))
    {
        m_aItems[index].m_nCount = AddCapped(m_aItems[index].m_nCount, count);
    }
    else
    {
        CInventoryItem item;
        item.m_nItemId = itemId;
        // The category has to be filled in before InsertSorted, which sorts by it.
        item.GetCategory();
        item.m_nCount = uint8_t(std::clamp(count, 0, ITEM_STACK_MAX));
        item.m_nCondVariable = -1;
        InsertSorted(item);
    }
    if (quiet == 0)
        ReportToPlayer(itemId, true);
}

void CGameObject_Inventory::RemoveItem(uint16_t itemId, int32_t count)
{
    int32_t index = 0;
    if (!FindItem(itemId, &index))
        return;
    // A count of 255 is the callers' "none": the stack stays as it is, but the loss is still reported.
    if (count != ITEM_STACK_MAX)
    {
        // From a stack of 5, taking 2 leaves 3, while taking 5 or more removes the stack instead
        // of leaving it at 0.
        if (int32_t(m_aItems[index].m_nCount) > count)
            m_aItems[index].m_nCount = uint8_t(m_aItems[index].m_nCount - count);
        else
            m_aItems.RemoveAt(index);
    }
    ReportToPlayer(itemId, false);
}

void CGameObject_Inventory::InsertSorted(const CInventoryItem& item)
{
    int32_t i = 0;
    for (; i < m_aItems.GetCount(); i++)
    {
        CInventoryItem& stack = m_aItems[i];
        if (stack.m_nCategory == item.m_nCategory && stack.m_nItemId == item.m_nItemId)
        {
            stack.m_nCount = AddCapped(stack.m_nCount, item.m_nCount);
            return;
        }
        // The first greater category marks the insertion point: with stacks of categories 1, 1 and
        // 4, a new item of category 2 goes in at index 2. Without a greater one the loop ends at
        // the count and the item is appended.
        if (stack.m_nCategory > item.m_nCategory)
            break;
    }
    m_aItems.InsertAt(item, i);
}

void CGameObject_Inventory::MergeStack(const CInventoryItem& item)
{
    int32_t index = 0;
    // Matching by id alone avoids a second stack when the two copies hold different categories,
    // for instance one still at 0. A merge takes over only the count; the existing stack keeps its
    // own condition variable.
    if (FindItem(item.m_nItemId, &index))
        m_aItems[index].m_nCount = AddCapped(m_aItems[index].m_nCount, item.m_nCount);
    else
        InsertSorted(item);
}

void CGameObject_Inventory::MoveAllInto(CGameObject_Inventory* pTarget)
{
    // Moving into itself would add each stack to itself and then clear them all, so that case is
    // refused.
    if (pTarget == nullptr || pTarget == this)
        return;
    for (int32_t i = 0; i < m_aItems.GetCount(); i++)
        pTarget->MergeStack(m_aItems[i]);
    ClearStacks();
}

void CGameObject_Inventory::MoveItemInto(CGameObject_Inventory* pTarget, uint16_t itemId, int32_t count)
{
    int32_t index = 0;
    if (pTarget == nullptr || pTarget == this || count < 1 || !FindItem(itemId, &index))
        return;
    // The target receives exactly what this inventory gives up, so no item is made or lost.
    CInventoryItem moved = m_aItems[index];
    // Asking for 10 from a stack of 4 moves 4. The copy made above stays valid when the source
    // stack is removed below.
    const int32_t taken = std::min(count, int32_t(moved.m_nCount));
    moved.m_nCount = uint8_t(taken);
    m_aItems[index].m_nCount = uint8_t(m_aItems[index].m_nCount - taken);
    if (m_aItems[index].m_nCount == 0)
        m_aItems.RemoveAt(index);
    if (taken > 0)
        pTarget->MergeStack(moved);
}

void CGameObject_Inventory::ClearStacks()
{
    // Removing from the end keeps the buffer for the next stacks (SetSize(0) would free it).
    while (m_aItems.GetCount() > 0)
        m_aItems.RemoveAt(m_aItems.GetCount() - 1);
}

bool CGameObject_Inventory::IsItemUnlocked(int32_t index) const
{
    CVarTable* pVariables = GameObjectServices::GetVariables();
    if (pVariables == nullptr || index < 0 || index >= m_aItems.GetCount())
        return false;
    const int32_t variable = m_aItems[index].m_nCondVariable;
    // A negative variable means no condition. This is reached only when a variable table exists,
    // so without one even an unconditional stack answers false.
    if (variable < 0)
        return true;
    return pVariables->GetGlobalFlag(uint32_t(variable));
}

uint16_t CGameObject_Inventory::FindItemIdByName(const char* name)
{
    const C2DA* pTable = ItemTable();
    if (pTable == nullptr || name == nullptr)
        return ITEM_ID_NONE;
    CQorString cell;
    for (int32_t row = 0; row < pTable->GetRowCount(); row++)
    {
        // The row number serves as the item id, and the lowest matching row wins.
        if (pTable->GetCell(row, kColumnLabel, cell) && std::strcmp(cell.CStr(), name) == 0)
            return uint16_t(row);
    }
    return ITEM_ID_NONE;
}

void CGameObject_Inventory::ReportToPlayer(uint16_t itemId, bool gained)
{
    if (m_pOwner == nullptr)
        return;
    CPlayerCreature* pPlayer = m_pOwner->AsPlayerCreature();
    if (pPlayer == nullptr)
        return;
    if (gained)
        pPlayer->m_aFeedbackItems.Add(itemId);
    else
        pPlayer->AddLostItem(itemId);
}

int CGameObject_Inventory::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    CResList list;
    int result = pGFF->AddListField(&list, pStruct, "ItemList");
    if (result == 0)
        return 0;
    for (int32_t i = 0; i < m_aItems.GetCount(); i++)
    {
        const CInventoryItem& item = m_aItems[i];
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0)
            return 0;
        // Zero fields and a condition variable of -1 are not written; Load supplies the same
        // defaults, so the two must change together.
        result = (item.m_nCount == 0 || pGFF->WriteFieldByte(&element, item.m_nCount, "Count") != 0) &&
                 (item.m_nItemId == 0 || pGFF->WriteFieldWord(&element, item.m_nItemId, "ItemId") != 0) &&
                 (item.m_nCategory == 0 || pGFF->WriteFieldByte(&element, item.m_nCategory, "Type") != 0) &&
                 pGFF->WriteIntUnlessDefault(&element, item.m_nCondVariable, "CondVariable", -1) != 0;
        if (result == 0)
            return 0;
    }
    return 1;
}

int CGameObject_Inventory::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    const CResListElements list(*pGFF, pStruct, "ItemList");
    if (!list.Found())
        return 1;
    // Both conditions are needed: inventories of other owners loaded during that import stage keep
    // their plot items.
    const bool importingPlayer = m_pOwner != nullptr && m_pOwner->AsPlayerCreature() != nullptr &&
                                 GameObjectServices::GetPlayerImportStage() == CObjectStorage::kImportPlayerOnly;
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            continue;
        CInventoryItem item;
        item.m_nCount = pGFF->ReadFieldByte(&element, "Count", nullptr, 0);
        item.m_nItemId = pGFF->ReadFieldWord(&element, "ItemId", nullptr, 0);
        item.m_nCategory = pGFF->ReadFieldByte(&element, "Type", nullptr, 0);
        item.m_nCondVariable = pGFF->ReadFieldInt(&element, "CondVariable", nullptr, -1);
        // An imported player keeps no plot items.
        if (importingPlayer && item.GetCategory() == ITEM_CATEGORY_PLOT_ITEMS)
            continue;
        // Elements equal in category and id merge here, also with stacks held before the load.
        // Outside a player import the saved "Type" is used for sorting as it stands.
        InsertSorted(item);
    }
    return 1;
}

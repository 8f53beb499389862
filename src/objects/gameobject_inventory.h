// CGameObject_Inventory: the optional part that holds the items an object carries.
#pragma once

#include "base/qorarraylist.h"

#include <cstdint>

class CGameObject;
class CResGFF;
struct CResStruct;

// Item categories, from the text in column 1 of the item table; 0 while unknown.
enum : uint8_t
{
    ITEM_CATEGORY_UNKNOWN = 0,
    ITEM_CATEGORY_GEMS = 1,
    ITEM_CATEGORY_VESKS = 2,
    ITEM_CATEGORY_SPIRITS = 3,
    ITEM_CATEGORY_POWERUPS = 4,
    ITEM_CATEGORY_WEAPONS = 5,
    ITEM_CATEGORY_PLOT_ITEMS = 6,
    ITEM_CATEGORY_MGWEAPONS = 7,
    ITEM_CATEGORY_IMPROVE = 8,
};

// The item table's index among the 2DA manager's tables.
constexpr int32_t ITEM_TABLE_INDEX = 12;
// FindItemIdByName's answer for a name the item table lacks.
constexpr uint16_t ITEM_ID_NONE = 255;
// Most items one stack holds.
constexpr int32_t ITEM_STACK_MAX = 255;

// CInventoryItem is responsible for one stack of one item type (a row of the item table) and for the
// values of that row: its category, name, description and cost.
struct CInventoryItem
{
    uint16_t m_nItemId = 0;
    // Cached by GetCategory; 0 while not known.
    uint8_t m_nCategory = 0;
    uint8_t m_nCount = 0;
    // -1: always offered; else the global flag that must be set (IsItemUnlocked).
    int32_t m_nCondVariable = -1;

    bool operator==(const CInventoryItem&) const = default;

    // The cached category, looked up in the item table while it is 0 (an unknown text stays 0).
    uint8_t GetCategory();
    // The name's and description's string references; 0 when the cell has no value.
    int32_t GetNameStrRef() const;
    int32_t GetDescriptionStrRef() const;
    // The base cost; false when the cell has no value.
    bool GetBaseCost(int32_t* pCost) const;
};

// CGameObject_Inventory is responsible for an object's item stacks (ordered by category, counts capped
// at 255), their iteration, moving them between inventories and their saved form ("ItemList").
class CGameObject_Inventory
{
public:
    CGameObject_Inventory() = default;
    CGameObject_Inventory(const CGameObject_Inventory&) = delete;
    CGameObject_Inventory& operator=(const CGameObject_Inventory&) = delete;

    CGameObject* GetOwner() const { return m_pOwner; }
    // CGameObject::BindParts sets it.
    void SetOwner(CGameObject* pOwner) { m_pOwner = pOwner; }

    int32_t GetCount() const { return m_aItems.GetCount(); }
    // True and the index of the first stack of that item, or false.
    bool FindItem(uint16_t itemId, int32_t* pIndex) const;
    // The stack at an index; null when out of range.
    CInventoryItem* GetItemAt(int32_t index);
    // Iteration with the part's own cursor; null at the end.
    CInventoryItem* GetFirstItem();
    CInventoryItem* GetNextItem();

    // Adds to the item's stack (capped) or inserts a new stack; unless quiet, a player owner records the
    // item as gained.
    void AddItem(uint16_t itemId, int32_t count, int32_t quiet);
    // Takes `count` from the item's first stack, removing the stack when that empties it; a count of 255
    // changes nothing. A player owner records the item as lost whenever the stack exists.
    void RemoveItem(uint16_t itemId, int32_t count);
    // Adds to a stack of the same category and item, or inserts after the last stack whose category is
    // not greater.
    void InsertSorted(const CInventoryItem& item);
    // Adds to the first stack of the same item whatever its category, else InsertSorted.
    void MergeStack(const CInventoryItem& item);
    // Every stack goes into the target; this inventory is left empty.
    void MoveAllInto(CGameObject_Inventory* pTarget);
    // Moves `count` items of the item's first stack into the target (at most the stack's count), and
    // removes them here. Nothing without such a stack or for a count below 1.
    void MoveItemInto(CGameObject_Inventory* pTarget, uint16_t itemId, int32_t count = 1);
    // Forgets every stack (the buffer stays); deactivation and ground piles use it.
    void ClearStacks();
    // Whether the stack is offered: its condition flag is set in the campaign's global flags.
    bool IsItemUnlocked(int32_t index) const;
    // The first row of the item table whose label equals the name (case-sensitive); 255 when none.
    static uint16_t FindItemIdByName(const char* name);

    // Adds "ItemList" (also when empty) with one element per stack; the result of the last write.
    int Save(CResGFF* pGFF, CResStruct* pStruct);
    // Adds the stacks of "ItemList" to those already held; 1 (also without the list), 0 when an element
    // cannot be read.
    int Load(CResGFF* pGFF, CResStruct* pStruct);

private:
    // Records the item in the player owner's list of items gained or lost.
    void ReportToPlayer(uint16_t itemId, bool gained);

    CGameObject* m_pOwner = nullptr;
    CQorArrayList<CInventoryItem> m_aItems;
    int32_t m_nCursor = 0;
};

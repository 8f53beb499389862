// CStore: the game object of a store (object type 14): an invisible merchant of an area.
//
// CStore is responsible for the goods a merchant offers (its inventory part, saved with it as "ItemList"),
// for the prices the store panel shows (the item's base cost times the buy or sell multiplier, or a fixed
// price per item type), and for opening and closing the store panel, which runs its "OnOpen" and
// "OnClose" scripts through script events posted to the store.
#pragma once

#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"

#include <vector>

class CStore : public CGameObject
{
public:
    // A fixed price for one item type, replacing the price computed from the item's base cost.
    struct CFixedPrice
    {
        int16_t m_nItemType = 0;
        int32_t m_nPrice = 0;
        bool operator==(const CFixedPrice&) const = default;
    };

    CStore();
    ~CStore() override;

    // The base's reset, an empty inventory, no fixed prices and multipliers of 1, so a reused slot never
    // offers the goods or prices of its last life.
    void Init() override;
    CStore* AsStore() override { return this; }
    // The base fields (with the inventory), then "BuyMultiplier" and "SellMultiplier" (default 1.0).
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "STO " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_Inventory* GetInventory() override { return &m_Inventory; }
    // Asserts "CStore::GetScript() Static CResObject NULL" without a blueprint.
    const CResRef* GetScript(int32_t slot) override;

    // Shows the store panel (GUI panel 48) with this store's goods and the player's inventory and posts
    // the open event. Nothing while the store panel is already open.
    void OpenStore();
    // Closes the store panel, shows the HUD again and posts the close event. Nothing while it is not open.
    void CloseStore();
    // The price of inventory entry `index`: its base cost times the multiplier, rounded to the nearest
    // integer with ties to even, or the last fixed price for its item type. Answers whether the item has
    // a base cost; an index outside the inventory gives 0 and price 0.
    int32_t GetItemBuyPrice(int32_t index, int32_t* pPrice);
    int32_t GetItemSellPrice(int32_t index, int32_t* pPrice);
    // Takes the other store's multipliers, place (on this store's ground), goods (the other is emptied)
    // and fixed prices. The player's henchman store is made this way.
    void CopyStore(CStore* pOther);
    // What the store pays for one of an item that is not its own (one of the player's), priced as the
    // store prices its own goods.
    int32_t GetSellPriceOf(const CInventoryItem& item) const;

    void AddBuyPrice(int16_t itemType, int32_t price) { AddFixedPrice(m_aBuyPrices, itemType, price); }
    void AddSellPrice(int16_t itemType, int32_t price) { AddFixedPrice(m_aSellPrices, itemType, price); }
    const std::vector<CFixedPrice>& GetBuyPrices() const { return m_aBuyPrices; }
    const std::vector<CFixedPrice>& GetSellPrices() const { return m_aSellPrices; }

    float m_fBuyMultiplier = 1.0f;
    float m_fSellMultiplier = 1.0f;

private:
    static void AddFixedPrice(std::vector<CFixedPrice>& list, int16_t itemType, int32_t price);
    static int32_t PriceOf(const CInventoryItem& item, float multiplier, const std::vector<CFixedPrice>& fixed,
                           int32_t* pPrice);
    void PostStoreEvent(uint16_t type);

    std::vector<CFixedPrice> m_aBuyPrices;
    std::vector<CFixedPrice> m_aSellPrices;
    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
};

// Stores: opening one from a script, with its price multipliers, and reading the prices of its goods.
#include "script/commands.h"

#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachinecommands.h"
#include "world/store.h"

namespace
{

enum : int32_t
{
    CMD_OPEN_STORE = 378,
    CMD_GET_STORE_BUY_PRICE = 381,
    CMD_GET_STORE_SELL_PRICE = 387,
};

CStore* StoreById(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsStore() : nullptr;
}

// 378: (object store, [int buy percent, int sell percent]). A percent given and above 0 sets that multiplier
// to a hundredth of it; then the store opens.
int32_t ExecuteCommandOpenStore(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t storeId = kInvalidObjectId;
    // Percentages not given leave the store's own multipliers.
    int32_t buyPercent = 0;
    int32_t sellPercent = 0;
    if (vm.PopObject(storeId) == 0 || (argumentCount > 1 && vm.PopInteger(buyPercent) == 0) ||
        (argumentCount > 2 && vm.PopInteger(sellPercent) == 0))
        return VM_ERROR_POP_FAILED;
    CStore* pStore = StoreById(storeId);
    if (pStore == nullptr)
        return 0;
    if (buyPercent > 0)
        pStore->m_fBuyMultiplier = float(buyPercent) * 0.01f;
    if (sellPercent > 0)
        pStore->m_fSellMultiplier = float(sellPercent) * 0.01f;
    pStore->OpenStore();
    return 0;
}

// 381 and 387: (object store, int item type) -> the price of the store's first item of the type, bought or
// sold; -1 when the store has none, 0 for an object that is no store.
int32_t ExecuteCommandGetStorePrice(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t storeId = kInvalidObjectId;
    int32_t itemType = 0;
    if (vm.PopObject(storeId) == 0 || vm.PopInteger(itemType) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t price = 0;
    if (CStore* pStore = StoreById(storeId))
    {
        int32_t index = -1;
        CGameObject_Inventory* pInventory = pStore->GetInventory();
        if (itemType < 0 || itemType > 0xFFFF || pInventory == nullptr || !pInventory->FindItem(uint16_t(itemType), &index))
            price = -1;
        else if (command == CMD_GET_STORE_BUY_PRICE)
            pStore->GetItemBuyPrice(index, &price);
        else
            pStore->GetItemSellPrice(index, &price);
    }
    return vm.PushInteger(price) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

} // namespace

void InstallStoreCommands(CScriptCommandTable& table)
{
    table.Install(CMD_OPEN_STORE, "OpenStore", ExecuteCommandOpenStore);
    table.Install(CMD_GET_STORE_BUY_PRICE, "GetStoreBuyPrice", ExecuteCommandGetStorePrice);
    table.Install(CMD_GET_STORE_SELL_PRICE, "GetStoreSellPrice", ExecuteCommandGetStorePrice);
}

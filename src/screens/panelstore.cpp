#include "screens/panelstore.h"

#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "world/store.h"

CPanelStore::CPanelStore(CGuiManager* manager) : CGuiPanel(manager) {}

CPanelStore::~CPanelStore() = default;

void CPanelStore::SetStore(CStore* store)
{
    m_nStoreId = store != nullptr ? store->GetObjectId() : 0xFFFFFFFFu;
}

CStore* CPanelStore::GetStore() const
{
    CGameObject* object = m_nStoreId != 0xFFFFFFFFu ? GameObjectServices::FindObject(m_nStoreId) : nullptr;
    return object != nullptr ? object->AsStore() : nullptr;
}

void CPanelStore::FillStoreList()
{
    m_aStoreLines.clear();
    CStore* store = GetStore();
    if (store == nullptr)
        return;
    CGameObject_Inventory* goods = store->GetInventory();
    for (int32_t i = 0; i < goods->GetCount(); ++i)
    {
        CLine line;
        line.m_nIndex = i;
        line.m_nItemId = goods->GetItemAt(i)->m_nItemId;
        line.m_nCount = goods->GetItemAt(i)->m_nCount;
        store->GetItemBuyPrice(i, &line.m_nPrice);
        m_aStoreLines.push_back(line);
    }
}

void CPanelStore::FillPlayerInventory()
{
    m_aPlayerLines.clear();
    CStore* store = GetStore();
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    CGameObject_Inventory* items = player != nullptr ? player->GetInventory() : nullptr;
    if (store == nullptr || items == nullptr)
        return;
    for (int32_t i = 0; i < items->GetCount(); ++i)
    {
        const CInventoryItem* item = items->GetItemAt(i);
        CLine line;
        line.m_nIndex = i;
        line.m_nItemId = item->m_nItemId;
        line.m_nCount = item->m_nCount;
        line.m_nPrice = store->GetSellPriceOf(*item);
        m_aPlayerLines.push_back(line);
    }
}

void CPanelStore::Leave()
{
    if (CStore* store = GetStore())
        store->CloseStore();
}

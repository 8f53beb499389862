/*
 * Prices a merchant's goods and drives the store panel. OpenStore builds and fills the panel and
 * CloseStore removes it; both then post a script event to the store itself, which EventHandler
 * turns into the matching script slot. Every price goes through PriceOf, fed with either the buy
 * or the sell multiplier and the fixed-price list of the same side, so the two sides differ only
 * in their data. CopyStore takes over another store's offer, moving its goods and copying its
 * prices.
 */
#include "world/store.h"

#include "base/resgff.h"
#include "gui/guipanelmanager.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/objectblueprints.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"
#include "screens/panelstore.h"
#include "script/scriptevent.h"

#include <cmath>

CStore::CStore()
{
    BindParts();
}

CStore::~CStore() = default;

void CStore::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_Inventory.ClearStacks();
    m_aBuyPrices.clear();
    m_aSellPrices.clear();
    m_fBuyMultiplier = 1.0f;
    m_fSellMultiplier = 1.0f;
}

int CStore::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_fBuyMultiplier = pGFF->ReadFieldFloat(pStruct, "BuyMultiplier", nullptr, 1.0f);
    m_fSellMultiplier = pGFF->ReadFieldFloat(pStruct, "SellMultiplier", nullptr, 1.0f);
    return 1;
}

int CStore::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    pGFF->WriteFloatUnlessDefault(pStruct, m_fBuyMultiplier, "BuyMultiplier", 1.0f);
    pGFF->WriteFloatUnlessDefault(pStruct, m_fSellMultiplier, "SellMultiplier", 1.0f);
    return 1;
}

void CStore::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                          uint32_t /*dueTime*/)
{
    // Unlike the objects placed in the area, a store handles its events whatever area is active.
    if (eventId == AI_EVENT_DESTROY)
    {
        // Deactivation comes before the id goes to the storage, and the rest of the handler
        // touches only the by-value payload, no member of the store.
        Deactivate(0);
        if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
            pStorage->DeleteObject(m_nObjectId);
    }
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        // Taking the event out of the payload makes this handler its owner, hence the delete
        // below; types not listed here are dropped without running a script.
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CStore::EventHandler"))
        {
            if (pEvent->m_nType == SCRIPT_EVENT_TYPE_OPEN)
                RunScriptSlot(SCRIPT_EVENT_ON_OPEN);
            else if (pEvent->m_nType == SCRIPT_EVENT_TYPE_CLOSE)
                RunScriptSlot(SCRIPT_EVENT_ON_CLOSE);
            else if (pEvent->m_nType == SCRIPT_EVENT_TYPE_CLICKED)
                RunScriptSlot(SCRIPT_EVENT_ON_CLICKED);
            delete pEvent;
        }
    }
    payload.Free();
}

int CStore::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CStoreBlueprint* pBlueprint = CBlueprint::Acquire<CStoreBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

const CResRef* CStore::GetScript(int32_t slot)
{
    const CStoreBlueprint* pBlueprint = BlueprintOf<CStoreBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CStore::GetScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}

void CStore::OpenStore()
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui != nullptr)
    {
        // An open panel ends the call before the event is posted, so the open script does not run
        // twice for one visit. Without a GUI manager the event is still posted.
        if (pGui->IsPanelOpen(CPanelStore::kPanelType))
            return;
        // Here 0 hides and 1 shows, despite the name of this call; CloseStore passes 1 with the
        // same kHudHiddenByStore to undo it.
        pGui->SetHudHidden(0, kHudHiddenByStore);
        pGui->ShowFloaties(0, kHudHiddenByStore);
        if (CPanelStore* pPanel = pGui->NewPanelAs<CPanelStore>(CPanelStore::kPanelType))
        {
            pPanel->SetStore(this);
            pPanel->FillStoreList();
            pPanel->FillPlayerInventory();
            pPanel->SetActive(true);
        }
    }
    PostStoreEvent(SCRIPT_EVENT_TYPE_OPEN);
}

void CStore::CloseStore()
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (pGui == nullptr || !pGui->IsPanelOpen(CPanelStore::kPanelType))
        return;
    pGui->DeletePanel(CPanelStore::kPanelType);
    pGui->SetHudHidden(1, kHudHiddenByStore);
    pGui->ShowFloaties(1, kHudHiddenByStore);
    PostStoreEvent(SCRIPT_EVENT_TYPE_CLOSE);
}

void CStore::PostStoreEvent(uint16_t type)
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pMaster == nullptr)
        return;
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = type;
    pEvent->SetObject(0, GetObjectId());
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pMaster->AddEvent(0, 0, GetObjectId(), GetObjectId(), AI_EVENT_SCRIPT_EVENT, payload);
}

// A base cost of 25 at multiplier 0.5 gives 12; fixed entries of 30 and then 40 for that item type
// make it 40. Without a base cost the price starts at 0 and a fixed entry still applies, but the
// answer stays 0.
int32_t CStore::PriceOf(const CInventoryItem& item, float multiplier, const std::vector<CFixedPrice>& fixed,
                       int32_t* pPrice)
{
    int32_t cost = 0;
    const bool found = item.GetBaseCost(&cost);
    // The processor's default rounding: a price of 12.5 is 12 and one of 13.5 is 14.
    if (found)
        cost = crt::FloatToInt(std::nearbyint(float(cost) * multiplier));
    for (const CFixedPrice& entry : fixed)
    {
        // Item types above 32767 are negative in the int16_t field; the cast restores them, so a
        // stored -25536 compares as 40000. The loop runs on after a match, which lets the latest
        // entry win.
        if (uint16_t(entry.m_nItemType) == item.m_nItemId)
            cost = entry.m_nPrice;
    }
    *pPrice = cost;
    return found ? 1 : 0;
}

int32_t CStore::GetItemBuyPrice(int32_t index, int32_t* pPrice)
{
    *pPrice = 0;
    const CInventoryItem* pItem = m_Inventory.GetItemAt(index);
    return pItem != nullptr ? PriceOf(*pItem, m_fBuyMultiplier, m_aBuyPrices, pPrice) : 0;
}

int32_t CStore::GetItemSellPrice(int32_t index, int32_t* pPrice)
{
    *pPrice = 0;
    const CInventoryItem* pItem = m_Inventory.GetItemAt(index);
    return pItem != nullptr ? PriceOf(*pItem, m_fSellMultiplier, m_aSellPrices, pPrice) : 0;
}

int32_t CStore::GetSellPriceOf(const CInventoryItem& item) const
{
    int32_t price = 0;
    // The answer about a base cost is ignored: an item with neither a base cost nor a fixed price
    // is simply worth 0.
    PriceOf(item, m_fSellMultiplier, m_aSellPrices, &price);
    return price;
}

void CStore::CopyStore(CStore* pOther)
{
    // Copying from itself is refused because the goods are moved, not copied, and source and
    // target would be the same inventory.
    if (pOther == nullptr || pOther == this)
        return;
    m_fBuyMultiplier = pOther->m_fBuyMultiplier;
    m_fSellMultiplier = pOther->m_fSellMultiplier;
    m_Positional.SetPositionOnGround(pOther->m_Positional.GetPosition(), GetArea());
    m_Positional.SetOrientationVector(pOther->m_Positional.GetOrientation());
    pOther->m_Inventory.MoveAllInto(&m_Inventory);
    m_aBuyPrices = pOther->m_aBuyPrices;
    m_aSellPrices = pOther->m_aSellPrices;
}

void CStore::AddFixedPrice(std::vector<CFixedPrice>& list, int16_t itemType, int32_t price)
{
    // Grown by doubling from 16 entries, as the lists always were.
    if (list.capacity() == 0)
        list.reserve(16);
    list.push_back({itemType, price});
}

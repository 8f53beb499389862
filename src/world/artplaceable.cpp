#include "world/artplaceable.h"

#include "base/resgff.h"
#include "objects/objectblueprints.h"

namespace
{
constexpr int32_t kEventDeactivate = 3;
} // namespace

CArtPlaceable::CArtPlaceable()
{
    BindParts();
    // The inventory is not handed out through GetInventory, so BindParts does not reach it.
    m_Inventory.SetOwner(this);
}

CArtPlaceable::~CArtPlaceable() = default;

void CArtPlaceable::Init()
{
    CGameObject::Init();
    m_Positional.SetPosition(Vector());
    m_Positional.SetOrientationVector(Vector());
    m_Inventory.ClearStacks();
    m_pCurrentWalkToPoint = nullptr;
    m_nDescriptorKind = 0;
    m_bInRangeHighlight = 0;
    m_bHighlighted = 0;
    m_nUniqueNumber = 0;
    m_bLocked = 0;
    m_bKeyRequired = 0;
    m_bNoOpen = 0;
    m_nKeyItem = 0;
    m_nState = 0;
}

void CArtPlaceable::Update()
{
    CGameObject::Update();
}

void CArtPlaceable::Activate()
{
    CGameObject::Activate();
    // Effects read with a saved game take hold now; left pending they would be lost by the next save.
    m_Effects.ApplyPendingEffects();
}

void CArtPlaceable::Deactivate(int32_t keepActive)
{
    CGameObject::Deactivate(keepActive);
    m_Inventory.ClearStacks();
}

void CArtPlaceable::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                                 uint32_t /*dueTime*/)
{
    if (eventId == kEventDeactivate)
        Deactivate(0);
    // Script situations and script events (0, 1) run once the script parts exist; consumed until then.
    payload.Free();
}

CQorString CArtPlaceable::GetFullName() const
{
    // Placeable templates carry no name yet.
    return CQorString();
}

int CArtPlaceable::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CPlaceableBlueprint* pBlueprint = CBlueprint::Acquire<CPlaceableBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

const CResRef* CArtPlaceable::GetScript(int32_t slot)
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArtPlaceable::GetScript(): m_pStaticCResObject == NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}

CResRef CArtPlaceable::GetConversation() const
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArtPlaceable::GetConversation(): m_pStaticCResObject == NULL");
        return CResRef();
    }
    return pBlueprint->GetConversation();
}

int32_t CArtPlaceable::GetAppearanceType() const
{
    const CPlaceableBlueprint* pBlueprint = BlueprintOf<CPlaceableBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArtPlaceable::GetAppearanceType(): m_pStaticCResObject == NULL");
        return -1;
    }
    return pBlueprint->GetAppearanceType();
}

bool CArtPlaceable::SharesCombatAreaWithObject(uint32_t /*objectId*/) const
{
    return false;
}

int CArtPlaceable::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    m_nUniqueNumber = static_cast<int32_t>(pGFF->ReadFieldDword(pStruct, "UniqueId", nullptr, 0));
    m_bLocked = pGFF->ReadFieldByte(pStruct, "Locked", nullptr, 0) != 0 ? 1 : 0;
    m_nKeyItem = pGFF->ReadFieldInt(pStruct, "KeyName", nullptr, 0);
    m_bKeyRequired = pGFF->ReadFieldByte(pStruct, "KeyRequired", nullptr, 0) != 0 ? 1 : 0;
    m_bNoOpen = pGFF->ReadFieldByte(pStruct, "NoOpen", nullptr, 0) != 0 ? 1 : 0;
    m_nState = pGFF->ReadFieldInt(pStruct, "State", nullptr, 0);
    return m_Inventory.Load(pGFF, pStruct);
}

int CArtPlaceable::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    if (pGFF->WriteFieldDword(pStruct, static_cast<uint32_t>(m_nUniqueNumber), "UniqueId") == 0 ||
        (m_bLocked != 0 && pGFF->WriteFieldByte(pStruct, 1, "Locked") == 0) ||
        pGFF->WriteFieldInt(pStruct, m_nKeyItem, "KeyName") == 0 ||
        (m_bKeyRequired != 0 && pGFF->WriteFieldByte(pStruct, 1, "KeyRequired") == 0) ||
        (m_bNoOpen != 0 && pGFF->WriteFieldByte(pStruct, 1, "NoOpen") == 0) ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nState, "State", 0) == 0)
        return 0;
    return m_Inventory.Save(pGFF, pStruct);
}

#include "world/artplaceable.h"

#include "base/resgff.h"
#include "objects/aimaster.h"
#include "objects/objectblueprints.h"
#include "script/scriptevent.h"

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
    m_bFadeAllowed = 1;
    m_bOccluderMark = 0;
    m_fBaseOpacity = 1.0f;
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
    if (eventId == AI_EVENT_RUN_SCRIPT)
        RunDeferredScriptEvent(payload);
    else if (eventId == kEventDeactivate)
        Deactivate(0);
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CArtPlaceable::EventHandler"))
        {
            HandleScriptEvent(*pEvent);
            delete pEvent;
        }
    }
    payload.Free();
}

void CArtPlaceable::HandleScriptEvent(const CScriptEvent& event)
{
    // Damage, death, use, clicks and conversations go with the placeable's state machine and reach; the
    // events below only run the script of their slot.
    static const struct
    {
        uint16_t type;
        int32_t slot;
    } kScriptOfEvent[] = {
        {SCRIPT_EVENT_TYPE_HEARTBEAT, SCRIPT_EVENT_ON_HEARTBEAT},
        {SCRIPT_EVENT_TYPE_SPAWN, SCRIPT_EVENT_ON_SPAWN},
        {SCRIPT_EVENT_TYPE_USER_DEFINED, SCRIPT_EVENT_ON_USER_DEFINED},
        {SCRIPT_EVENT_TYPE_ACTIVATE, SCRIPT_EVENT_ON_ACTIVATE},
        {SCRIPT_EVENT_TYPE_OPEN, SCRIPT_EVENT_ON_OPEN},
        {SCRIPT_EVENT_TYPE_CLOSE, SCRIPT_EVENT_ON_CLOSE},
        {SCRIPT_EVENT_TYPE_DISARM, SCRIPT_EVENT_ON_DISARM},
        {SCRIPT_EVENT_TYPE_TRAP_TRIGGERED, SCRIPT_EVENT_ON_TRAP_TRIGGERED},
        {SCRIPT_EVENT_TYPE_UNLOCKED, 11},
        {SCRIPT_EVENT_TYPE_STILL_LOCKED, 12},
        {SCRIPT_EVENT_TYPE_STATE_CHANGE, SCRIPT_EVENT_ON_STATE_CHANGE},
    };
    if (event.m_nType == SCRIPT_EVENT_TYPE_SPAWN)
        m_AI.m_bSpawned = 1;
    if (event.m_nType == SCRIPT_EVENT_TYPE_USER_DEFINED)
        m_AI.m_nUserDefinedEventNumber = event.GetInteger(0);
    for (const auto& entry : kScriptOfEvent)
    {
        if (entry.type == event.m_nType)
            RunScriptSlot(entry.slot);
    }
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

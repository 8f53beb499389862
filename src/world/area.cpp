#include "world/area.h"

#include "base/d3dlog.h"
#include "base/resgff.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "script/scriptevent.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "script/virtualmachine.h"

#include <vector>

namespace
{
// The nine object lists of the area's save file, in the order they are written.
struct CObjectListKind
{
    const char* m_sLabel;
    uint32_t m_nType;
    // Names the list in the save failure message.
    const char* m_sNoun;
};
constexpr CObjectListKind kObjectLists[] = {
    {"CameraList", kObjectTypeCameraWaypoint, "camera"},
    {"StoreList", kObjectTypeStore, "store"},
    {"ProjectileList", kObjectTypeProjectile, "projectile"},
    {"SoundList", kObjectTypeSoundObject, "sound"},
    {"WaypointList", kObjectTypeWaypoint, "waypoint"},
    {"PlaceableList", kObjectTypePlaceable, "placeable"},
    {"TriggerList", kObjectTypeTrigger, "trigger"},
    {"CreatureList", kObjectTypeCreature, "creature"},
    {"CrowdList", kObjectTypeCrowd, "crowd"},
};

// The order in which an area's objects are activated.
constexpr uint32_t kActivationOrder[] = {kObjectTypeTrigger,     kObjectTypeProjectile, kObjectTypePlaceable,
                                         kObjectTypeWaypoint,    kObjectTypeSoundObject, kObjectTypeCrowd,
                                         kObjectTypeStore,       kObjectTypeCameraWaypoint, kObjectTypeCreature};

// Whether an id read from a save names the slot it was read into (type, kind of slot and index).
bool IdNamesSlot(uint32_t id, uint32_t type, bool isStatic, uint32_t index)
{
    return CObjectId::GetType(id) == type && CObjectId::IsStatic(id) == isStatic && CObjectId::GetIndex(id) == index;
}

// Loads an element of a saved object list into the object of the slot at its position. An element whose
// id carries the deleted bit is an unused slot: only the id is taken.
bool LoadListElement(CResGFF* pGFF, CResListElement element, CGameObject* pObject, uint32_t type,
                     bool isStatic)
{
    const int32_t index = element.m_nPosition;
    if (pObject == nullptr || !element.IsValid())
        return false;
    int32_t found = 0;
    const uint32_t savedId = pGFF->ReadFieldDword(&element, "ObjectId", &found, kInvalidObjectId);
    if (found != 0 && savedId != kInvalidObjectId && CObjectId::IsDeleted(savedId))
    {
        if (!IdNamesSlot(savedId, type, isStatic, uint32_t(index)))
            return false;
        pObject->SetObjectId(savedId);
        return true;
    }
    pObject->SetObjectId(pObject->GetObjectId());
    if (pObject->Load(pGFF, &element) == 0)
        return false;
    // A saved id that names another slot would make two objects answer to one id.
    return IdNamesSlot(pObject->GetObjectId(), type, isStatic, uint32_t(index));
}

// Writes one object into its element of the list: the whole object, or only the id of an unused slot.
bool SaveListElement(CResGFF* pGFF, CResStruct& element, CGameObject* pObject)
{
    if (CObjectId::IsDeleted(pObject->GetObjectId()))
        return pGFF->WriteFieldDword(&element, pObject->GetObjectId(), "ObjectId") != 0;
    return pObject->Save(pGFF, &element) != 0;
}

// Writes the static or dynamic pool of one object type into the list. Every element is added before any
// object writes into its own: an object's lists and field arrays would otherwise follow the list's block,
// and each further element would move the whole block to the end of the section (quadratic in the objects).
bool SaveObjectList(CResGFF* pGFF, const CResList& list, CObjectStorage& storage, uint32_t type, bool isStatic)
{
    const uint32_t count = storage.GetObjectCount(type, isStatic);
    std::vector<CResStruct> elements(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (storage.GetObjectByIndex(type, i, isStatic) == nullptr || pGFF->AddListElement(&elements[i], &list, 0) == 0)
            return false;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!SaveListElement(pGFF, elements[i], storage.GetObjectByIndex(type, i, isStatic)))
            return false;
    }
    return true;
}
} // namespace

CResRef CArea::s_LayoutOverride;
bool CArea::s_bLayoutOverrideSet = false;

CArea::CArea()
{
    BindParts();
}

CArea::~CArea()
{
    CArea::Remove();
}

void CArea::Remove()
{
    CGameObject::Remove();
    m_VisualEffects.DestroyAll();
    DeleteEngineAnimations(m_aEngineAnimations);
    m_aRooms.clear();
    m_aGroundPiles.SetSize(0);
}

void CArea::Init()
{
    CGameObject::Init();
    m_VisualEffects.DestroyAll();
    DeleteEngineAnimations(m_aEngineAnimations);
    m_aRooms.clear();
    m_aGroundPiles.SetSize(0);
    m_nRoomIndex = -1;
    m_Name = CQorLocString();
    m_nCurrentMusic = 0;
    m_nOverrideMusic = -1;
    m_bOceanEnabled = 0;
    m_fOceanHeight = 0.0f;
    m_nAreaListIndex = 0;
    m_bGroundPilesShown = 1;
}

void CArea::Update()
{
    // The area's objects take their frame here; the area itself has no position to follow.
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        pStorage->UpdateAllObjects();
    // The area's base update does not run: it steps its visual effects itself.
    m_VisualEffects.Update();
}

void CArea::SetLayoutOverride(const CResRef& layout)
{
    s_LayoutOverride = layout;
    s_bLayoutOverrideSet = layout.IsValid();
}

// ---- Blueprint --------------------------------------------------------------------------------------------

int CArea::CreateBlueprint()
{
    CBlueprint::Drop(m_pStaticCResObject);
    CAreaBlueprint* pBlueprint = CBlueprint::Acquire<CAreaBlueprint>(m_ResRef);
    m_pStaticCResObject = pBlueprint;
    return pBlueprint->IsParsed() ? 1 : 0;
}

const CResRef* CArea::GetScript(int32_t slot)
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetScript(slot);
}

const CSoundEnvironment* CArea::GetSoundEnvironment(int32_t index) const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetSoundEnvironment() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetSoundEnvironment(index);
}

int32_t CArea::GetNumberEnvironments() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetNumberEnvironments() Static CResObject NULL");
        return 0;
    }
    return pBlueprint->GetNumberEnvironments();
}

int32_t CArea::GetSoundEnvironmentTriggers() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetSoundEnvironmentTriggers() Static CResObject NULL");
        return 0;
    }
    return pBlueprint->GetNumberEnvironmentTriggers();
}

const CResRef* CArea::GetOnCreateScript() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetOnCreateScript() Static CResObject NULL");
        return nullptr;
    }
    return pBlueprint->GetOnCreateScript();
}

CResRef CArea::GetMapImage() const
{
    const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
    if (pBlueprint == nullptr)
    {
        QOR_ASSERT("CArea::GetMapImage() Static CResObject NULL");
        return CResRef();
    }
    return pBlueprint->GetMapImage();
}

void CArea::RunOnCreateScript()
{
    const CResRef* pScript = GetOnCreateScript();
    if (pScript == nullptr || !pScript->IsValid())
        return;
    D3DLogPrintf("Area OnCreate\n");
    if (CVirtualMachine* pMachine = GameObjectServices::GetVirtualMachine())
        pMachine->RunScript(pScript->GetTerminated().m_sName, m_nObjectId, 1);
}

void CArea::EventHandler(int32_t eventId, uint32_t /*callerId*/, CAIVariantData payload, uint32_t /*dueDay*/,
                         uint32_t /*dueTime*/)
{
    if (eventId == AI_EVENT_RUN_SCRIPT)
        RunDeferredScriptEvent(payload);
    else if (eventId == AI_EVENT_SCRIPT_EVENT)
    {
        // Only the user-defined event reaches an area's scripts.
        if (CScriptEvent* pEvent = TakeScriptEventOrAssert(payload, "CArea::EventHandler"))
        {
            if (pEvent->m_nType == SCRIPT_EVENT_TYPE_USER_DEFINED)
            {
                m_AI.m_nUserDefinedEventNumber = pEvent->GetInteger(0);
                RunScriptSlot(SCRIPT_EVENT_ON_USER_DEFINED);
            }
            delete pEvent;
        }
    }
    payload.Free();
}

// ---- The save file -----------------------------------------------------------------------------------------

int CArea::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Load(pGFF, pStruct) == 0)
        return 0;
    CQorLocString noName;
    m_Name = pGFF->ReadFieldLocString(pStruct, "AreaName", nullptr, noName);
    m_nCurrentMusic = pGFF->ReadFieldInt(pStruct, "CurrentMusic", nullptr, 0);
    m_nOverrideMusic = pGFF->ReadFieldInt(pStruct, "OverrideMusic", nullptr, -1);
    m_bOceanEnabled = pGFF->ReadFieldByte(pStruct, "OceanEnabled", nullptr, 0) != 0 ? 1 : 0;
    m_fOceanHeight = pGFF->ReadFieldFloat(pStruct, "OceanHeight", nullptr, 0.0f);
    return 1;
}

bool CArea::LoadObjectLists(CResGFF* pGFF, CResStruct* pTopLevel, const CQorString& tag)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pGFF == nullptr || pTopLevel == nullptr || pStorage == nullptr)
    {
        D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: no save file or no registry\n", tag.CStr());
        return false;
    }

    int32_t areaIndex = -1;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
        areaIndex = pCampaign->GetAreaListIndex(tag.CStr());
    if (areaIndex < 0)
        areaIndex = int32_t(CObjectId::GetAreaIndex(m_nObjectId));
    // The id's area field holds 8 bits.
    if (areaIndex > 0xFF)
    {
        D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: area index %d\n", tag.CStr(), areaIndex);
        return false;
    }
    m_nAreaListIndex = uint32_t(areaIndex);

    CQorLocString noName;
    m_Name = pGFF->ReadFieldLocString(pTopLevel, "AreaName", nullptr, noName);
    m_nCurrentMusic = pGFF->ReadFieldInt(pTopLevel, "CurrentMusic", nullptr, 0);
    m_nOverrideMusic = pGFF->ReadFieldInt(pTopLevel, "OverrideMusic", nullptr, -1);
    m_bOceanEnabled = pGFF->ReadFieldByte(pTopLevel, "OceanEnabled", nullptr, 0) != 0 ? 1 : 0;
    m_fOceanHeight = pGFF->ReadFieldFloat(pTopLevel, "OceanHeight", nullptr, 0.0f);

    for (const CObjectListKind& kind : kObjectLists)
    {
        CResStruct listStruct;
        CResList statics;
        CResList dynamics;
        if (pGFF->GetStructField(&listStruct, pTopLevel, kind.m_sLabel) == 0 ||
            pGFF->GetListField(&statics, &listStruct, "StaticList") == 0 ||
            pGFF->GetListField(&dynamics, &listStruct, "DynamicList") == 0)
        {
            D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: missing %s\n", tag.CStr(), kind.m_sLabel);
            return false;
        }
        const int32_t staticCount = pGFF->GetListCount(&statics);
        const int32_t dynamicCount = pGFF->GetListCount(&dynamics);
        if (staticCount < 0 || dynamicCount < 0 ||
            !pStorage->AllocateList(m_nAreaListIndex, kind.m_nType, staticCount, dynamicCount))
        {
            D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: %s cannot be held\n", tag.CStr(), kind.m_sLabel);
            return false;
        }
        // Pools of fixed dynamic size cannot take a longer saved list.
        if (uint32_t(dynamicCount) > pStorage->GetObjectCount(kind.m_nType, false))
        {
            D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: %s lists %d dynamic objects\n", tag.CStr(),
                         kind.m_sLabel, dynamicCount);
            return false;
        }
        for (CResListElement element : CResListElements(*pGFF, statics))
        {
            const int32_t i = element.m_nPosition;
            CGameObject* pObject = pStorage->GetObjectByIndex(kind.m_nType, uint32_t(i), true);
            if (!LoadListElement(pGFF, element, pObject, kind.m_nType, true))
            {
                D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: %s static object %d\n", tag.CStr(),
                             kind.m_sLabel, i);
                return false;
            }
        }
        for (CResListElement element : CResListElements(*pGFF, dynamics))
        {
            const int32_t i = element.m_nPosition;
            CGameObject* pObject = pStorage->GetObjectByIndex(kind.m_nType, uint32_t(i), false);
            if (!LoadListElement(pGFF, element, pObject, kind.m_nType, false))
            {
                D3DLogPrintf("CArea::LoadObjectLists(%s) FAILED: %s dynamic object %d\n", tag.CStr(),
                             kind.m_sLabel, i);
                return false;
            }
        }
    }
    // The area's file also holds the AI events that were pending when it was saved.
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->LoadEventQueue(pGFF, pTopLevel);
    return true;
}

int CArea::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CGameObject::Save(pGFF, pStruct) == 0)
        return 0;
    const CQorLocString noName;
    if (pGFF->WriteLocStringUnlessDefault(pStruct, m_Name, "AreaName", noName) == 0 ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nCurrentMusic, "CurrentMusic", 0) == 0 ||
        pGFF->WriteIntUnlessDefault(pStruct, m_nOverrideMusic, "OverrideMusic", -1) == 0 ||
        (m_bOceanEnabled != 0 && pGFF->WriteFieldByte(pStruct, 1, "OceanEnabled") == 0) ||
        pGFF->WriteFloatUnlessDefault(pStruct, m_fOceanHeight, "OceanHeight", 0.0f) == 0)
        return 0;

    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    for (const CObjectListKind& kind : kObjectLists)
    {
        CResStruct listStruct;
        CResList statics;
        CResList dynamics;
        bool ok = pStorage != nullptr && pGFF->AddStructField(&listStruct, pStruct, kind.m_sLabel, 0) != 0 &&
                  pGFF->AddListField(&statics, &listStruct, "StaticList") != 0 &&
                  pGFF->AddListField(&dynamics, &listStruct, "DynamicList") != 0;
        ok = ok && SaveObjectList(pGFF, statics, *pStorage, kind.m_nType, true) &&
             SaveObjectList(pGFF, dynamics, *pStorage, kind.m_nType, false);
        if (!ok)
        {
            D3DLogPrintf("Failed to save %s object list.\n", kind.m_sNoun);
            return 0;
        }
    }
    if (CAIMaster* pMaster = GameObjectServices::GetAIMaster())
        pMaster->SaveEventQueue(pGFF, pStruct);
    return 1;
}

// ---- Becoming active and leaving play ------------------------------------------------------------------------

void CArea::ActivateAllObjects(IScene* /*pScene*/, int32_t /*activationMode*/)
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    for (uint32_t type : kActivationOrder)
    {
        const uint32_t slots = pStorage->GetSlotCount(type);
        uint32_t cursor = 0;
        for (CGameObject* pObject = pStorage->GetFirstObjectOfType(type, cursor); pObject != nullptr;
             pObject = pStorage->GetNextObjectOfType(type, cursor))
        {
            pObject->Activate();
            // The table grows once for the rest of the pool rather than once per tag.
            if (pCampaign != nullptr)
                pCampaign->AddObjectTag(pObject->GetTag(), pObject->GetObjectId(), slots - cursor + 1);
        }
    }
}

void CArea::FinishActivation(IScene* /*pScene*/, int32_t /*activationMode*/)
{
    D3DLogPrintf("---Done Activating Area (%s)---\n", m_sTag.CStr());
}

void CArea::UnloadArea()
{
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        if (CPlayerCreature* pPlayer = pCampaign->GetPlayerCreature())
            pPlayer->Deactivate(0);
        pCampaign->ClearTagTable();
    }
    m_aRooms.clear();
    m_aGroundPiles.SetSize(0);
    m_nRoomIndex = -1;
    DeleteEngineAnimations(m_aEngineAnimations);
}

void CArea::RefreshObjects()
{
    if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        pStorage->RefreshAllObjects();
}

// ---- Rooms ------------------------------------------------------------------------------------------------------

CRoom* CArea::GetRoom(int32_t index)
{
    if (index < 0 || index >= GetRoomCount())
        return nullptr;
    return &m_aRooms[size_t(index)];
}

CRoom* CArea::AddRoom(const CRoom& room)
{
    m_aRooms.push_back(room);
    return &m_aRooms.back();
}

int32_t CArea::GetRoomIndexAtPoint(const Vector& position) const
{
    for (size_t i = 0; i < m_aRooms.size(); ++i)
    {
        if (m_aRooms[i].HeightAt(position, position.z - kRoomRayReach, position.z + kRoomRayReach, nullptr))
            return int32_t(i);
    }
    return -1;
}

float CArea::GetHeightAtPoint(const Vector& position, int32_t /*walkMaterials*/, int32_t /*unused*/) const
{
    const int32_t room = GetRoomIndexAtPoint(position);
    float height = kNoGroundHeight;
    if (room >= 0)
        m_aRooms[size_t(room)].HeightAt(position, position.z - kRoomRayReach, position.z + kRoomRayReach, &height);
    return height;
}

// ---- The creature pool -------------------------------------------------------------------------------------------

int CArea::GetStaticCreatureCount() const
{
    if (!m_aStaticCreatures.empty() || !m_aDynamicCreatures.empty())
        return int(m_aStaticCreatures.size());
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? int(pStorage->GetObjectCount(kObjectTypeCreature, true)) : 0;
}

int CArea::GetDynamicCreatureCount() const
{
    if (!m_aStaticCreatures.empty() || !m_aDynamicCreatures.empty())
        return int(m_aDynamicCreatures.size());
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    return pStorage != nullptr ? int(pStorage->GetObjectCount(kObjectTypeCreature, false)) : 0;
}

CCreature* CArea::GetCreatureSlot(int index) const
{
    if (index < 0)
        return nullptr;
    if (!m_aStaticCreatures.empty() || !m_aDynamicCreatures.empty())
    {
        if (index < int(m_aStaticCreatures.size()))
            return m_aStaticCreatures[size_t(index)];
        index -= int(m_aStaticCreatures.size());
        return index < int(m_aDynamicCreatures.size()) ? m_aDynamicCreatures[size_t(index)] : nullptr;
    }
    const CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    CGameObject* pObject = pStorage != nullptr ? pStorage->GetSlotObject(kObjectTypeCreature, uint32_t(index)) : nullptr;
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

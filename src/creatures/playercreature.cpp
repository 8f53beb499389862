#include "creatures/playercreature.h"

#include "base/d3dlog.h"
#include "base/resgff.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "world/area.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"

namespace
{
constexpr int32_t kEventDestroy = 3;
} // namespace

CPlayerCreature::CPlayerCreature()
{
    ResetPlayerState();
}

CPlayerCreature::CPlayerCreature(uint32_t objectId) : CCreature(objectId)
{
    ResetPlayerState();
}

CPlayerCreature::~CPlayerCreature() = default;

void CPlayerCreature::Init()
{
    CCreature::Init();
    ResetPlayerState();
}

void CPlayerCreature::ResetPlayerState()
{
    m_fFocusScale = -1.0f;
    m_sPendingArea = CQorString();
    m_sPendingWaypoint = CQorString();
    m_sPendingAreaFrom = CQorString();
    m_nCurrentArea = 0;
    m_nLevel = 0;
    m_bPolymorphed = 0;
    m_nUnassignedPts = 0;
    m_nCharacter = 0;
    m_nCharacterCopy = 0;
    m_nCharacterFlag = 0;
    for (int32_t& look : m_aLooks)
        look = 0;
    for (int32_t& slot : m_aStyleSlots)
        slot = -1;
    m_nStyleSlotCount = 0;
    m_sPlayerName = CQorString();
    m_nPlayerNameStrRef = 0;
    m_aItemsGained.SetSize(0);
    m_aItemsLost.SetSize(0);
    for (uint32_t& henchman : m_aHenchmen)
        henchman = OBJECT_INVALID;
    m_nActiveHenchman = -1;
    m_nSelectedObjectId = OBJECT_INVALID;
    m_nExperience = 0;
    m_GemHolder.Clear();
}

CQorString CPlayerCreature::GetFullName() const
{
    if (m_nPlayerNameStrRef == -1 && !m_sPlayerName.IsEmpty())
        return m_sPlayerName;
    return CCreature::GetFullName();
}

void CPlayerCreature::SetPlayerName(const CQorString& name, int32_t strRef)
{
    m_sPlayerName = name;
    m_nPlayerNameStrRef = strRef;
}

void CPlayerCreature::SetCombatMode(int32_t inCombat)
{
    const int32_t was = m_bInCombat;
    m_bInCombat = inCombat != 0 ? 1 : 0;
    if (m_bInCombat != was)
        m_GemHolder.ApplyGemEffects(m_bInCombat);
}

void CPlayerCreature::EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                                   uint32_t dueTime)
{
    if (eventId == kEventDestroy)
    {
        D3DLogPrintf("CPlayerCreature::EventHandler: the player cannot be destroyed\n");
        payload.Free();
        return;
    }
    CCreature::EventHandler(eventId, callerId, payload, dueDay, dueTime);
}

void CPlayerCreature::EnterArea(const char* waypointTag)
{
    // The tag may live in the pending fields cleared below.
    const CQorString tag(waypointTag != nullptr ? waypointTag : "");
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (!GetActiveBit())
    {
        Activate();
        if (pCampaign != nullptr)
            pCampaign->AddObjectTag(m_sTag, m_nObjectId, 1);
    }
    else if (GetAnimBase() == nullptr)
    {
        // A loaded player comes back active (its saved flags say so) but without its model: the activation
        // binds the model, restores the animation state read with it and applies the effects read with it.
        Activate();
    }
    else
    {
        // Already in play: the effects read with it take hold here, as activation would have them.
        m_Effects.ApplyPendingEffects();
    }
    if (!tag.IsEmpty())
    {
        CGameObject* pWaypoint = nullptr;
        if (CObjectStorage* pStorage = GameObjectServices::GetObjectStorage())
        {
            uint32_t cursor = 0;
            for (CGameObject* pObject = pStorage->GetFirstObjectOfType(kObjectTypeWaypoint, cursor);
                 pObject != nullptr && pWaypoint == nullptr;
                 pObject = pStorage->GetNextObjectOfType(kObjectTypeWaypoint, cursor))
            {
                if (crt::stricmp(pObject->GetTag().CStr(), tag.CStr()) == 0)
                    pWaypoint = pObject;
            }
        }
        if (pWaypoint != nullptr)
        {
            // The player stands on the walk mesh under the waypoint; off the walk mesh, on the waypoint.
            Vector arrival = pWaypoint->GetPosition();
            if (CArea* pArea = GameObjectServices::GetActiveArea())
            {
                const float ground = pArea->GetHeightAtPoint(arrival, 1, 0);
                if (ground != CArea::kNoGroundHeight)
                    arrival.z = ground;
            }
            // The body model moves and turns with the player, or it would stay where activation put it.
            SetPosition(arrival, 0);
            SetOrientation(pWaypoint->GetOrientation());
            if (CAnimBase* pAnimBase = GetAnimBase())
                pAnimBase->SetDirection(m_Positional.GetOrientation());
            SetRoomIndex(ROOM_INDEX_UNKNOWN);
        }
        else
        {
            D3DLogPrintf("CPlayerCreature::EnterArea: no waypoint '%s'\n", tag.CStr());
        }
    }
    // The transition is over: a save from now on keeps the player where it stands.
    m_sPendingArea = CQorString();
    m_sPendingWaypoint = CQorString();
}

void CPlayerCreature::DeactivateHenchmen()
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    for (uint32_t& henchman : m_aHenchmen)
    {
        if (henchman == OBJECT_INVALID)
            continue;
        CGameObject* pObject = pStorage != nullptr ? pStorage->GetObjectById(henchman) : nullptr;
        henchman = OBJECT_INVALID;
        if (pObject != nullptr)
            pObject->Deactivate(0);
    }
    m_nActiveHenchman = -1;
}

void CPlayerCreature::GetActiveHenchmanId(uint32_t* pId) const
{
    if (pId == nullptr)
        return;
    *pId = m_nActiveHenchman >= 0 && m_nActiveHenchman < kHenchmanSlotCount ? m_aHenchmen[m_nActiveHenchman]
                                                                             : OBJECT_INVALID;
}

int CPlayerCreature::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CCreature::Load(pGFF, pStruct) == 0)
        return 0;
    m_sPendingArea = pGFF->ReadFieldString(pStruct, "PendingArea", nullptr, CQorString());
    m_sPendingWaypoint = pGFF->ReadFieldString(pStruct, "PendingWP", nullptr, CQorString());
    m_sPendingAreaFrom = pGFF->ReadFieldString(pStruct, "PendingAreaFrom", nullptr, CQorString());
    m_nCurrentArea = pGFF->ReadFieldInt(pStruct, "CurrentArea", nullptr, 0);
    m_nLevel = pGFF->ReadFieldByte(pStruct, "Level", nullptr, 0);
    m_nExperience = pGFF->ReadFieldDword(pStruct, "Experience", nullptr, 0);
    m_GemHolder.Clear();
    // A player saved before it had a gem holder has no "OpenGemsList"; it keeps an empty holder.
    if (pGFF->GetFieldType(pStruct, "OpenGemsList", -1) >= 0 && m_GemHolder.Load(pGFF, pStruct) == 0)
        return 0;
    // The start data read after a carried-over character keeps the carried character's points.
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr || pCampaign->GetPlayerImportStage() != CObjectStorage::kImportKeepPlayer)
    {
        CResStruct stats;
        if (pGFF->GetStructField(&stats, pStruct, "Stats") == 0)
            return 0;
        m_nUnassignedPts = int32_t(pGFF->ReadFieldDword(&stats, "UnassignedPts", nullptr, 0));
    }
    return 1;
}

int CPlayerCreature::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    if (CCreature::Save(pGFF, pStruct) == 0)
        return 0;
    // The player's points join the creature's "Stats" struct.
    CResStruct stats;
    if (pGFF->GetStructField(&stats, pStruct, "Stats") == 0 && pGFF->AddStructField(&stats, pStruct, "Stats", 0) == 0)
        return 0;
    if (pGFF->WriteDwordUnlessDefault(&stats, uint32_t(m_nUnassignedPts), "UnassignedPts", 0) == 0)
        return 0;
    // The area the player stands in is the active one; without one the loaded index is kept.
    int32_t currentArea = m_nCurrentArea;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        if (pCampaign->GetActiveAreaId() != kInvalidObjectId)
            currentArea = int32_t(CObjectId::GetAreaIndex(pCampaign->GetActiveAreaId()));
    }
    const CQorString none;
    return (pGFF->WriteStringUnlessDefault(pStruct, m_sPendingArea, "PendingArea", none) != 0 &&
            pGFF->WriteStringUnlessDefault(pStruct, m_sPendingWaypoint, "PendingWP", none) != 0 &&
            pGFF->WriteStringUnlessDefault(pStruct, m_sPendingAreaFrom, "PendingAreaFrom", none) != 0 &&
            pGFF->WriteIntUnlessDefault(pStruct, currentArea, "CurrentArea", 0) != 0 &&
            (m_nLevel == 0 || pGFF->WriteFieldByte(pStruct, m_nLevel, "Level") != 0) &&
            pGFF->WriteDwordUnlessDefault(pStruct, m_nExperience, "Experience", 0) != 0 &&
            m_GemHolder.Save(pGFF, pStruct) != 0)
               ? 1
               : 0;
}

#include "creatures/playercreature.h"

#include "base/d3dlog.h"
#include "base/qoraliaslist.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/resgff.h"
#include "objects/animbase.h"
#include "objects/blueprint.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "world/area.h"
#include "world/collisionmesh.h"
#include "world/room.h"

#include "base/2da.h"
#include "combat/rules.h"
#include "creatures/creatureappearance.h"
#include "gui/floaty.h"
#include "creatures/playercontrol.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_ai.h"
#include "objects/gem.h"
#include "screens/panelfloatingcombat.h"
#include "sound/qorsound.h"
#include "story/camerabehaviormanager.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

namespace
{
constexpr int32_t kEventDestroy = 3;
// The henchman table: column 1 base name, 2 combat mode, 9 combat-mode type.
constexpr int32_t kHenchmanTable = 84;
// The table naming each appearance's model capsule.
constexpr const char* kPlayersTable = "players";
// How far behind the arriving player its companion is put before the free-point search settles it.
constexpr float kHenchmanArrivalDistance = 1.5f;
// The walk-mesh materials a creature walks on (the move data's selector for creatures).
constexpr int32_t kWalkMaterial = 1;
// Below this share of the health base the heartbeat beats; its rumble patterns start at 27.
constexpr float kHeartbeatHealthFraction = 0.3f;
constexpr int32_t kHeartbeatRumblePattern = 27;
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

void CPlayerCreature::Remove()
{
    StopHeartbeat();
    CCreature::Remove();
    m_pPlayerControl.reset();
    m_pCameraManager.reset();
}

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
    m_nSelectedObject = OBJECT_INVALID;
    m_nExperience = 0;
    m_nGold = 0;
    m_Targeting.Reset(this);
    if (m_nTargetHealthBarFloaty != -1)
        RemoveManagedFloaty(uint32_t(m_nTargetHealthBarFloaty), OBJECT_INVALID);
    m_nTargetHealthBarFloaty = -1;
    m_nStuckFrames = 0;
    m_bStuckFar = 0;
    m_fRunUpTimer = kRunUpDelay;
    m_nCombatMoveIndex = 0;
    m_PendingMove = CPendingMove();
    m_fCombatMoveAngle = 0.0f;
    m_afCameraAngle[0] = m_afCameraAngle[1] = 0.0f;
    m_bSlowWalk = 0;
    m_GemHolder.Clear();
    m_nHenchLock = 0;
    m_nPlayerOrigApp = -1;
    m_nClass = m_nSkinColor = m_nHairColor = m_nTatoo1Color = m_nTatoo2Color = m_nGender = 0;
    m_sSoundSet = CQorString();
    for (uint32_t& slot : m_aStyleMap)
        slot = 0xFFFFFFFFu;
    m_nMapCurrent = 0;
    m_nMapAvailablePoints = 0;
    m_aRecipes.clear();
    m_aCarriedGems.clear();
    m_Journal.Clear();
    m_Stats = CPlayerStats();
    m_bHoldPosition = 0;
    m_nSelectionCycle = 0;
    m_bSelectionStep = m_bSelectionBackwards = m_bSelectionCleared = m_bPickingSelection = 0;
    m_nPromptFloaty = -1;
    m_bPromptShown = 0;
    m_bFocusActive = 0;
    m_bRoomCameraToggle = m_bRoomCameraRequest = 0;
    m_nInputScratch = 0;
    m_aFeedbackItems.SetSize(0);
    m_nFeedbackXP = 0;
    m_nFeedbackSilver = 0;
    ResetHenchmanRecords();
}

void CPlayerCreature::ResetHenchmanRecords()
{
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kHenchmanTable) : nullptr;
    for (int32_t i = 0; i < kHenchmanSlotCount; ++i)
    {
        CHenchmanRecord& record = m_aHenchmanRecords[i];
        record = CHenchmanRecord();
        if (pTable == nullptr || i >= pTable->GetRowCount())
            continue;
        if (pTable->GetColumnCount() > 1)
            pTable->GetCellString(i, 1, record.m_sBaseResref);
        record.m_nCombatMode = uint32_t(pTable->GetIntOrZero(i, 2));
        record.m_nCombatModeType = uint32_t(pTable->GetIntOrZero(i, 9));
        pTable->GetInt(i, "DescStrRef", record.m_nDescription);
    }
    m_nActiveHenchman = -1;
    m_nHenchLock = 0;
}

void CPlayerCreature::AddExperience(int64_t amount)
{
    m_nExperience = uint32_t(std::clamp<int64_t>(int64_t(m_nExperience) + amount, 0, UINT32_MAX));
}

void CPlayerCreature::AddGold(int64_t amount)
{
    m_nGold = uint32_t(std::clamp<int64_t>(int64_t(m_nGold) + amount, 0, UINT32_MAX));
}

void CPlayerCreature::AddFeedback(int32_t xp, int32_t silver)
{
    m_nFeedbackXP = int32_t(std::clamp<int64_t>(int64_t(m_nFeedbackXP) + xp, 0, INT32_MAX));
    m_nFeedbackSilver = int32_t(std::clamp<int64_t>(int64_t(m_nFeedbackSilver) + silver, 0, INT32_MAX));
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

void CPlayerCreature::SetFreeTargetMode(int32_t flag)
{
    constexpr int kStatusNoFreeTargetChange = 72;
    if (HasStatus(kStatusNoFreeTargetChange))
        return;
    m_bAutoTargeting = flag != 0 ? 1 : 0;
}

void CPlayerCreature::SetCombatMode(int32_t inCombat, int32_t withGems)
{
    const int32_t was = m_bInCombat;
    m_bInCombat = inCombat != 0 ? 1 : 0;
    if (m_bInCombat != was)
    {
        if (withGems != 0)
            m_GemHolder.ApplyGemEffects(m_bInCombat);
        // The fight is played from the combat controls while it lasts.
        if (IApplication* pApp = GameObjectServices::GetApplication())
            pApp->HoldCombatInput(m_bInCombat);
    }
    // Leaving combat mode stops the combat camera's shake and gives the camera back to the room.
    if (was != 0 && m_bInCombat == 0 && m_pCameraManager)
    {
        if (CBehaviorCombatCamera* combat = m_pCameraManager->GetCombatCamera())
            combat->StartShake(0, 0, 0);
        m_pCameraManager->RestoreDefRoomCameraBehavior();
    }
}

void CPlayerCreature::EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload,
                                   uint32_t dueDay, uint32_t dueTime)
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
    TakeActiveAreaIndex();
    RegisterModelCapsule();
    // The use prompt of the area left went with its floaties.
    m_nPromptFloaty = -1;
    m_bPromptShown = 0;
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
        // Any other object of the area with a place of its own serves as well (a placeable, a creature).
        if (pWaypoint == nullptr)
            pWaypoint = FindTaggedArrivalObject(tag);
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
            SetFacingImmediate(pWaypoint->GetOrientation());
            SetRoomIndex(ROOM_INDEX_UNKNOWN);
        }
        else
        {
            D3DLogPrintf("CPlayerCreature::EnterArea: no object tagged '%s'\n", tag.CStr());
        }
    }
    MoveToSafePointIfAsked();
    if (GetAnimBase() == nullptr)
        QOR_WARNING("CArea::ActivateArea(): No AnimBase for PLAYER! Crashy crashy!");
    EnterRoomAtArrival();
    BringHenchmanAtArrival();
    // The head of the player's appearance joins the body the activation loaded.
    if (CCreatureAnimBase* pBase = GetCreatureAnimBase();
        pBase != nullptr && pBase->HasBody() && !pBase->HasHead())
    {
        CCreatureAppearance& appearance = GetAppearance();
        appearance.NoteBodyLoaded(GetAppearanceType());
        appearance.CreateHeadAppearance(m_nHeadTypeOverride, 0);
    }
    EnterAreaSounds();
    // Player control starts with the area, bound to the campaign's camera.
    StartPlayerControl(pCampaign != nullptr ? pCampaign->GetCamera() : nullptr);
    // The player camera takes the camera in the new area, placed at once.
    if (m_pCameraManager)
    {
        m_pCameraManager->m_bNoJump = 1;
        m_pCameraManager->SetCameraBehavior(kCameraBehaviorPlayer, nullptr);
    }
    RefreshCombatHudBars();
    // The transition is over: a save from now on keeps the player where it stands.
    m_sPendingArea = CQorString();
    m_sPendingWaypoint = CQorString();
}

CGameObject* CPlayerCreature::FindTaggedArrivalObject(const CQorString& tag)
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr || tag.IsEmpty())
        return nullptr;
    const uint32_t areaId = pCampaign->GetActiveAreaId();
    // The tag table keeps tags in lower case; waypoint tags are matched without regard to case as well.
    const CQorString lowerTag = tag.LowerCase();
    for (int32_t n = 0;; ++n)
    {
        const uint32_t id = pCampaign->GetObjectIdByTag(lowerTag, n, 0);
        if (id == kInvalidObjectId)
            return nullptr;
        CGameObject* pObject = GameObjectServices::FindObject(id);
        // The player cannot arrive at itself; objects of another area (or the area itself) have no place
        // here.
        if (pObject == nullptr || pObject == this || !pObject->HasPositional() ||
            (areaId != kInvalidObjectId && CObjectId::GetAreaIndex(id) != CObjectId::GetAreaIndex(areaId)))
            continue;
        return pObject;
    }
}

void CPlayerCreature::MoveToSafePointIfAsked()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pApp == nullptr || !pApp->IsSafePlacementMode() || pArea == nullptr)
        return;
    const Vector position = GetPosition();
    Vector safe;
    if (pArea->FindSafePointNear(position.x, position.y, position.z, kSafePlacementRadius, this, 0.5f, safe,
                                 nullptr, 1, 1, 1) == 0)
        return;
    SetPosition(safe, 0);
    SetRoomIndex(ROOM_INDEX_UNKNOWN);
}

void CPlayerCreature::TakeActiveAreaIndex()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    const uint32_t areaId = pCampaign != nullptr ? pCampaign->GetActiveAreaId() : kInvalidObjectId;
    if (areaId == kInvalidObjectId)
        return;
    const uint32_t index = CObjectId::GetAreaIndex(areaId);
    uint32_t id = GetObjectId();
    if (id == kInvalidObjectId || CObjectId::GetAreaIndex(id) == index)
        return;
    CObjectId::SetAreaIndex(id, index);
    SetObjectId(id);
}

void CPlayerCreature::RefreshCombatHudBars()
{
    CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
    if (auto* pHud = pGui != nullptr ? pGui->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat) : nullptr)
    {
        pHud->UpdateBars();
        // The widths follow the maxima; without this they would keep those of the first area.
        pHud->m_bRelayoutBars = 1;
    }
}

void CPlayerCreature::ResetHeadParts()
{
    StopHeadTracking();
}

void CPlayerCreature::DeactivateProjectiles()
{
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr)
        return;
    const uint32_t areaIndex = CObjectId::GetAreaIndex(GetObjectId());
    const uint32_t slots = pStorage->GetSlotCount(kObjectTypeProjectile);
    for (uint32_t index = 0; index < slots; ++index)
    {
        CGameObject* pObject = pStorage->GetLiveObjectAt(kObjectTypeProjectile, index);
        if (pObject == nullptr || !pObject->GetActiveBit() ||
            CObjectId::GetAreaIndex(pObject->GetObjectId()) != areaIndex)
            continue;
        pObject->Deactivate(0);
    }
}

void CPlayerCreature::EnterRoomAtArrival()
{
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pArea == nullptr)
        return;
    // The room under the player, else the one the camera looks from. The area's room tracking applies it
    // on its frame, after a loaded game has put its camera back.
    int32_t index = pArea->GetRoomIndexAtPoint(GetPosition());
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (index < 0 && pCampaign != nullptr && pCampaign->GetCamera() != nullptr)
        index = pArea->GetRoomIndexAtPoint(pCampaign->GetCamera()->GetPosition());
    if (pArea->GetRoom(index) == nullptr)
        QOR_WARNING("Neither player nor camera is in a room.");
}

void CPlayerCreature::BringHenchmanAtArrival()
{
    m_aHenchmanTrail.clear();
    m_nTrailFrame = 0;
    m_nFollowFrame = 0;
    if (m_nActiveHenchman < 0 || m_nActiveHenchman >= kHenchmanSlotCount)
        return;
    const CHenchmanRecord& record = m_aHenchmanRecords[m_nActiveHenchman];
    if ((record.m_nCurSubtype == 0 ? record.m_nState : record.m_nState2) == 0)
        return;
    CGameObject* pObject = GameObjectServices::FindObject(m_aHenchmen[m_nActiveHenchman]);
    CCreature* pCompanion = pObject != nullptr ? pObject->AsCreature() : nullptr;
    if (pCompanion == nullptr)
        pCompanion = MakeCompanion(m_nActiveHenchman);
    CArea* pArea = GameObjectServices::GetActiveArea();
    if (pCompanion == nullptr || pArea == nullptr || pCompanion == this)
        return;
    Vector facing = GetOrientation();
    facing.z = 0.0f;
    if (facing.x == 0.0f && facing.y == 0.0f)
        facing = Vector{1.0f, 0.0f, 0.0f};
    Vector::Normalize(facing);
    // Behind the player, or half a unit behind when a wall or a placeable is in the way (creatures are left
    // to the free-point search, the player among them).
    Vector point = GetPosition() - facing * kHenchmanArrivalDistance;
    CWalkMeshHitTest walking;
    walking.m_nMaterialIndex = kWalkMaterial;
    if (pArea->HitTest(GetPosition(), point, pCompanion->GetPersonalRadius(), 0.5f, &walking,
                       pCompanion->GetObjectId(), 1) != 1)
        point = GetPosition() - facing * 0.5f;
    Vector settled;
    if (pArea->FindSafePointNear(point.x, point.y, point.z, 1000.0f, pCompanion, 0.5f, settled, nullptr, 1, 1,
                                 1) == 0)
        return;
    if (!pCompanion->IsActive())
    {
        if (CGameObject_AI* pAI = pCompanion->GetAI())
            pAI->ClearAllActions();
        pCompanion->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        pCompanion->Activate();
    }
    pCompanion->SetPosition(settled, 1);
    Vector toPlayer = GetPosition() - settled;
    toPlayer.z = 0.0f;
    if (toPlayer.x != 0.0f || toPlayer.y != 0.0f)
        pCompanion->SetFacingImmediate(Vector::Normalize(toPlayer));
}

CCreature* CPlayerCreature::MakeCompanion(int32_t index)
{
    const CQorString& base = m_aHenchmanRecords[index].m_sBaseResref;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    // The base name comes from a saved game as well: it must make a plain blueprint name, "0" added.
    const bool plain = std::all_of(base.CStr(), base.CStr() + base.GetLength(),
                                   [](char c) {
                                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                              (c >= '0' && c <= '9') || c == '_';
                                   });
    if (base.IsEmpty() || !plain || base.GetLength() + 1 > CResRef::kLength || pCampaign == nullptr ||
        pStorage == nullptr)
    {
        if (!base.IsEmpty())
            D3DLogPrintf("CPlayerCreature::MakeCompanion: refused base name '%s'\n", base.CStr());
        return nullptr;
    }
    // A companion dismissed earlier is still registered under its base name: it is taken again. An object
    // of the area's own (static) with that tag is not a companion to take over.
    CCreature* pCompanion = nullptr;
    const uint32_t known = pCampaign->GetObjectIdByTag(base.LowerCase(), 0, 0);
    if (known != kInvalidObjectId && CObjectId::IsStatic(known))
    {
        QOR_WARNING("CPlayerCreature::GetHenchmanObject(): a static object carries the companion's tag");
        return nullptr;
    }
    if (CGameObject* pKnown = known != kInvalidObjectId ? GameObjectServices::FindObject(known) : nullptr)
        pCompanion = pKnown->AsCreature();
    if (pCompanion == nullptr)
    {
        const CQorString blueprint = base + CQorString("0");
        CGameObject* pMade = pStorage->CreateDynamicObject(CResRef(blueprint.CStr()), kObjectTypeCreature);
        pCompanion = pMade != nullptr ? pMade->AsCreature() : nullptr;
        const CBlueprint* pBlueprint =
            pCompanion != nullptr ? BlueprintOf<CBlueprint>(pCompanion->GetStaticCResObject()) : nullptr;
        if (pBlueprint == nullptr || !pBlueprint->IsParsed())
        {
            D3DLogPrintf("CPlayerCreature::MakeCompanion: no companion from '%s'\n", blueprint.CStr());
            if (pMade != nullptr)
                pStorage->DeleteObject(pMade->GetObjectId());
            return nullptr;
        }
        pCompanion->SetTag(base);
        pCampaign->AddObjectTag(base, pCompanion->GetObjectId(), 1);
    }
    m_aHenchmen[index] = pCompanion->GetObjectId();
    return pCompanion;
}

bool CPlayerCreature::HasAppearanceRow() const
{
    return GetStaticCResObject() != nullptr || GetAppearanceOverride() >= 0;
}

void CPlayerCreature::RegisterModelCapsule()
{
    if (!HasAppearanceRow() || g_pResMan == nullptr)
        return;
    C2DA table(CResRef(kPlayersTable), 0);
    CQorString name;
    if (!table.Load2DArray() || !table.GetString(GetAppearanceType(), "Model", name) || name.IsEmpty())
        return;
    // The name comes from the data: it names one capsule of the data folder and no other place.
    if (!IsSafeArchiveRecordName(name.CStr()))
    {
        CQorString warning;
        warning.Format("CPlayerCreature::EnterArea: model capsule name '%s' refused", name.CStr());
        QOR_WARNING(warning.CStr());
        return;
    }
    g_pResMan->AddResourceImage(CQorString("HD0:Data\\") + name, 0, 1);
}

void CPlayerCreature::EnterAreaSounds()
{
    if (g_pSound != nullptr)
        g_pSound->RequestAreaMusic();
    UpdateHeartbeat();
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(CCreature::kAppearanceTable) : nullptr;
    CQorString soundSet;
    if (HasAppearanceRow() && pTable != nullptr &&
        pTable->GetString(GetAppearanceType(), "DefaultSoundSet", soundSet) && !soundSet.IsEmpty())
        m_SoundSource.SetSoundSet(soundSet);
}

void CPlayerCreature::UpdateHeartbeat()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0)
        return;
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager())
        if (CGuiPanel* pHud = pGui->GetPanel(kPanelFloatingCombat); pHud != nullptr && !pHud->IsShown())
            return;
    // The heartbeat belongs to combat mode: outside it, it only stops.
    const float base = m_bInCombat != 0 ? float(GetHealthBase()) : 0.0f;
    const float fraction = base > 0.0f ? float(GetHealth()) / base : 1.0f;
    if (fraction >= kHeartbeatHealthFraction)
    {
        StopHeartbeat();
        return;
    }
    if (g_pSound != nullptr)
    {
        if (!m_cHeartbeat.IsPlaying())
            g_pSound->PlayCue(&m_cHeartbeat, "gui_heartbeat", -1, 0, 0);
        g_pSound->SetVoiceParameter(&m_cHeartbeat, "health", fraction, 0);
    }
    m_nHeartbeatRumble = kHeartbeatRumblePattern + int32_t(10.0f * fraction);
}

void CPlayerCreature::StopHeartbeat()
{
    if (g_pSound != nullptr && (m_cHeartbeat.IsPlaying() || m_cHeartbeat.HasVoice()))
        g_pSound->ReleaseCue(&m_cHeartbeat, 1);
    else
        m_cHeartbeat.Release(1);
    m_nHeartbeatRumble = -1;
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

int32_t CPlayerCreature::ApplyHenchmanLevelTable(int32_t index, CCreature& creature, int32_t /*advance*/)
{
    CHenchmanRecord* pRecord = HenchmanRecord(index);
    if (pRecord == nullptr)
        return 0;
    creature.SetTag(pRecord->m_sBaseResref);
    m_aHenchmen[index] = creature.GetObjectId();
    // A base name comes from a saved game: only a plain resource name may name a table.
    const std::string base = pRecord->m_sBaseResref.CStr();
    const std::string name = base.size() > 5 ? base.substr(5) : std::string();
    const bool plain =
        !name.empty() && name.size() <= 16 &&
        std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!plain)
    {
        if (!base.empty())
            QOR_WARNING_F("CPlayerCreature::ApplyHenchmanLevelTable(): no level table for '%s'",
                          base.c_str());
        return 0;
    }
    C2DA table(CResRef(name.c_str()), 0);
    const int32_t row = pRecord->m_nLevel;
    if (!table.Load2DArray() || row >= table.GetRowCount())
        return 0;
    float value = 0.0f;
    if (table.GetFloat(row, "HEALTH", value))
    {
        creature.SetHealthBase(int32_t(value));
        creature.SetHealth(int32_t(value));
    }
    if (table.GetFloat(row, "CHI", value))
    {
        creature.SetChiBase(int32_t(value));
        creature.SetChi(float(int32_t(value)));
    }
    if (table.GetFloat(row, "FOCUS", value))
    {
        // The meter's maximum rises to it and the current value with it.
        creature.SetFocusBase(int32_t(value));
        creature.SetFocusMaximum(float(int32_t(value)));
    }
    table.GetFloat(row, "STATMAX", pRecord->m_fStatMax);
    table.GetInt(row, "SupportEffect", pRecord->m_nSupportEffect);
    table.GetInt(row, "SupportEffectParam", pRecord->m_nSupportEffectParam);
    return 1;
}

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
// The table naming each appearance's model capsule.
constexpr const char* kPlayersTable = "players";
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
    m_bScriptedCombat = 0;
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
    m_sPlayerName = CQorString();
    m_nPlayerNameStrRef = 0;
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
    m_aGems.clear();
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
    m_nAlignmentCrust = -1;
    m_nAlignmentAnim = CCreature::kIdleAnimation;
    m_bVictoryPosePlayed = 0;
    m_aFeedbackItems.SetSize(0);
    m_aFeedbackLostItems.SetSize(0);
    m_aFeedbackStyles.SetSize(0);
    m_nFeedbackXP = 0;
    m_nFeedbackSilver = 0;
    m_nCombatXP = 0;
    m_fFeedbackDelay = 0.0f;
    m_bLevelUpNotice = m_bLevelUpNotice2 = 0;
    ResetHenchmanRecords();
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
    // The player camera takes the camera in the new area, placed at once. A player without a holder gets
    // one with the first frame that follows it (a loaded game keeps the camera where it was saved until then).
    if (m_pCameraManager)
    {
        m_pCameraManager->m_bSwitchMarker = 1;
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
    // The selection stays: the companion comes back with the player where it arrives.
}

void CPlayerCreature::GetActiveHenchmanId(uint32_t* pId) const
{
    if (pId == nullptr)
        return;
    *pId = m_nActiveHenchman >= 0 && m_nActiveHenchman < kHenchmanSlotCount ? m_aHenchmen[m_nActiveHenchman]
                                                                            : OBJECT_INVALID;
}

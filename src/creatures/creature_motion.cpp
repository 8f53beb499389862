// The creature's trigger membership, the floor that burns a forced mover, following its model's motion,
// and the evade move with the animation events that end it.
#include "creatures/creature.h"

#include "base/qordebug.h"
#include "combat/combatservices.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "creatures/animationsystem.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "script/scriptevent.h"
#include "world/area.h"
#include "world/room.h"
#include "world/trigger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <strings.h>

namespace
{
constexpr int kStatusPushed = 24;
constexpr int kStatusEvading = 27;
constexpr int kStatusNoChecksAfterEvade = 40;
constexpr int kStatusNoEvade = 50;
constexpr int kStatusNoEvadeEither = 92;
// The walk-mesh surface that hurts a creature pushed or forced onto it, and the effect it gets.
constexpr uint32_t kBurningSurface = 22;
constexpr int32_t kBurningEffectRow = 20;
constexpr int32_t kSlamEffectRow = 112;
constexpr int32_t kSlamCrust = 182;
constexpr int32_t kLargeSlamCrust = 191;
// cos 45°: the evade direction's sector bounds.
constexpr float kSectorCos = 0.7071067811865f;
// Within this squared distance of its target a forward evade in combat is the close one.
constexpr float kCloseEvadeSq = 20.25f;
// The evade's animations out of combat, and the meta-animations the combat queue plays.
constexpr int32_t kEvadeAnimation = 269;
constexpr int32_t kFocusEvadeAnimation = 271;
constexpr int32_t kEvadeForward = 244;
constexpr int32_t kEvadeBack = 245;
[[maybe_unused]] constexpr int32_t kEvadeRight = 246;
[[maybe_unused]] constexpr int32_t kEvadeLeft = 247;
constexpr int32_t kMetaEvadeForward = 183;
constexpr int32_t kMetaEvadeForwardClose = 87;
constexpr int32_t kMetaEvadeBack = 89;
constexpr int32_t kMetaEvadeRight = 90;
constexpr int32_t kMetaEvadeLeft = 91;
constexpr uint32_t kEvadePlayFlags = 65;
// A safe point this near ends the player's evade.
constexpr float kEvadeLandingSearch = 5.0f;
// What the combat manager hears when a fighter starts an evade.
constexpr int32_t kEvadeNotification = 15;

CTrigger* TriggerOf(uint32_t id)
{
    CGameObject* pObject = GameObjectServices::FindObject(id);
    return pObject != nullptr ? pObject->AsTrigger() : nullptr;
}

// Every trigger left lets the creature leave, every one entered lets it enter.
bool TriggersAllow(uint32_t self, const CTriggerIdList& left, const CTriggerIdList& entered)
{
    for (const uint32_t id : left)
    {
        const CTrigger* pTrigger = TriggerOf(id);
        if (pTrigger != nullptr && !pTrigger->CanObjectLeave(self))
            return false;
    }
    for (const uint32_t id : entered)
    {
        const CTrigger* pTrigger = TriggerOf(id);
        if (pTrigger != nullptr && !pTrigger->CanObjectEnter(self))
            return false;
    }
    return true;
}

// The horizontal forward direction of a model turned by the orientation (heading 0 faces +y).
Vector ForwardOf(const Quaternion& orientation)
{
    Vector forward;
    Quaternion::Rotate(forward, orientation, Vector{0.0f, 1.0f, 0.0f});
    forward.z = 0.0f;
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y);
    return length > 0.0f ? forward * (1.0f / length) : Vector{0.0f, 1.0f, 0.0f};
}

// The creature of the id handed to a body model's event listener; null once it is gone.
CCreature* ListenerCreature(void* user)
{
    CGameObject* pObject = GameObjectServices::FindObject(uint32_t(reinterpret_cast<uintptr_t>(user)));
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

void OnBodyAnimationEvent(Gob* /*gob*/, const char* event, void* user, int32_t /*argument*/)
{
    if (CCreature* pCreature = ListenerCreature(user))
        pCreature->OnAnimationEvent(event);
}
} // namespace

// ---- Triggers --------------------------------------------------------------------------------------------------

bool CCreature::UpdateTriggersForMove(const Vector& point, bool forced)
{
    CArea* pArea = GetArea();
    if (pArea == nullptr || pArea != GameObjectServices::GetActiveArea())
        return true;
    CTriggerIdList left = m_TriggerIds;
    CTriggerIdList entered;
    if (!GetTriggerChangesAtPoint(point, left, entered))
        return true;
    const uint32_t self = GetObjectId();
    if (!forced && !TriggersAllow(self, left, entered))
        return false;
    m_TriggerIds.m_nOwnerId = self;
    m_TriggerIds.ProcessEnterExit(entered, left);
    return true;
}

int32_t CCreature::CanCrossTriggersTo(const Vector& point)
{
    CArea* pArea = GetArea();
    if (pArea == nullptr || pArea != GameObjectServices::GetActiveArea())
        return 1;
    CTriggerIdList left = m_TriggerIds;
    CTriggerIdList entered;
    GetTriggerChangesAtPoint(point, left, entered);
    return TriggersAllow(GetObjectId(), left, entered) ? 1 : 0;
}

bool CCreature::AppliedFloorEffect(const Vector& point)
{
    if (IsPlayer() || !(HasStatus(kStatusForcedMove) || HasStatus(kStatusPushed)) || HasStatus(kStatusNoChecks))
        return false;
    const CArea* pArea = GetArea();
    const CRoom* pRoom = pArea != nullptr ? pArea->GetRoomAtPoint(point, nullptr, nullptr) : nullptr;
    const CRoomWalkMesh* pMesh = pRoom != nullptr ? pRoom->GetWalkMesh() : nullptr;
    if (pMesh == nullptr || pMesh->GetMaterialAtPoint(point) != kBurningSurface)
        return false;
    if (ICampaign* pCampaign = GameObjectServices::GetCampaign())
    {
        if (CGameEffect* pEffect = pCampaign->CreateGameEffect(kBurningEffectRow, 2))
        {
            pEffect->SetCreator(GetObjectId());
            ApplyEffect(pEffect, 0, 0);
        }
    }
    return true;
}

// ---- Following the model ---------------------------------------------------------------------------------------

void CCreature::ApplyModelMotion()
{
    if ((GetFlags() & 0x8) != 0 || m_pAnimBase == nullptr)
        return;
    Gob* pModel = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    if (pModel == nullptr)
        return;
    CArea* pArea = GetArea();
    // Only a model that moved by itself (its animation carried it) leads; a creature placed without
    // its model takes the model along instead.
    const Vector modelPosition = pModel->GetPosition();
    if (modelPosition != m_pAnimBase->GetLastSetPosition())
    {
        const Vector old = GetPosition();
        // An animation that does not let its model lead keeps the creature where it is: the standing point
        // is only looked up, and the model goes back onto the creature below.
        Vector lookedUp;
        Vector* pOut = nullptr;
        if (CAnimationSystem* pSystem = GameObjectServices::GetAnimationSystem())
        {
            const CAnimRequest* pCurrent = pSystem->FindCurrentRequest(this);
            if (pCurrent != nullptr && !pSystem->GetAnimations().FollowsModelPosition(pCurrent->m_nAnimation, this))
                pOut = &lookedUp;
        }
        MoveToValidPoint(modelPosition, pOut);
        if (IsPlayer() && pArea != nullptr)
        {
            Vector safe;
            const Vector here = GetPosition();
            if (pArea->FindSafePointNear(here.x, here.y, here.z, 1000.0f, this, 0.5f, safe, nullptr, 1, 1, 1) != 0 &&
                safe != here)
                TryMoveTo(safe, 1);
        }
        m_pAnimBase->SetPosition(GetPosition());
        if (pArea != nullptr && pArea->GetHeightAtPoint(GetPosition(), 1, 0) == CArea::kNoGroundHeight)
        {
            m_Positional.SetPosition(old);
            m_pAnimBase->SetPosition(old);
        }
    }
    else if (modelPosition != GetPosition())
        m_pAnimBase->SetPosition(GetPosition());

    const Vector facing = ForwardOf(pModel->GetOrientation());
    const Vector current = GetOrientation();
    const Vector given = m_pAnimBase->GetLastSetDirection();
    const auto differ = [](const Vector& a, const Vector& b) {
        return std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.01f;
    };
    if (Vector::IsZero(given) || !differ(facing, given))
    {
        if (!Vector::IsZero(current) && differ(facing, current))
            m_pAnimBase->SetDirection(current);
        return;
    }
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (IsPlayer() && (m_bInCombat != 0 || (pCampaign != nullptr && pCampaign->GetCutsceneDepth() > 0)))
        return;
    if (!differ(facing, current))
        return;
    m_Positional.SetOrientationVector(facing);
    m_pAnimBase->SetDirection(facing);
    // A facing that has turned past the turn's target makes the next step land on it.
    if (!Vector::IsZero(m_vTargetFacing) &&
        Vector::Dot(facing, m_vTargetFacing) >= Vector::Dot(current, m_vTargetFacing))
        m_vNextFacing = facing;
}

// ---- Evading ---------------------------------------------------------------------------------------------------

void CCreature::StartEvadeStatus()
{
    if (!HasStatusWithParameter(kStatusEvading, 1))
    {
        SetStatus(kStatusEvading, 1, 1, 2.0f);
        // The combat AI re-plans around a creature that evades.
        m_bCombatAIChanged = 1;
    }
}

int32_t CCreature::DoEvade(float x, float y, int32_t parameter)
{
    if (HasStatus(kStatusNoEvade) || HasStatus(kStatusNoEvadeEither))
        return 0;
    if (m_bInCombat == 0)
    {
        StartEvadeStatus();
        m_AnimController.PlayAnimation(HasStatus(kStatusFocusMode) ? kFocusEvadeAnimation : kEvadeAnimation,
                                       1.0f, kEvadePlayFlags, 0.0f, nullptr);
        return 1;
    }
    if (HasStatus(kStatusEvading))
        return 0;
    // The fighter faces its target before the stick's direction is judged against its facing.
    FaceTarget(IsPlayer() ? nullptr : GetCurrentTarget(), 1, 0);
    GetCombatServices().NotifyCombatManager(*this, kEvadeNotification);
    SetStatus(kStatusTurning, 0, -1, 2.0f);

    // The stick's direction, turned into the world by the heading the player looks along.
    Vector wanted{-x, -y, 0.0f};
    if (wanted.x != 0.0f && wanted.y != 0.0f)
        Vector::Normalize(wanted);
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    CCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
    if (pPlayer != nullptr)
    {
        const Vector reversed = pPlayer->GetOrientation() * -1.0f;
        Quaternion turn;
        Quaternion::FromEulerDegrees(turn, Vector::GetHeading(reversed), 0.0f, 0.0f);
        if (turn.w != 1.0f && turn.w != -1.0f)
        {
            Vector turned;
            Quaternion::Rotate(turned, turn, wanted);
            wanted = turned;
        }
    }
    if (!Vector::IsZero(wanted))
        Vector::Normalize(wanted);

    const Gob* pModel = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    const Vector forward = pModel != nullptr ? ForwardOf(pModel->GetOrientation()) : GetOrientation();
    const float along = std::clamp(Vector::Dot(wanted, forward), -1.0f, 1.0f);
    const bool combat = m_bInCombat != 0;
    if (along >= kSectorCos)
    {
        StartEvadeStatus();
        if (combat)
            QueueEvadeMeta(IsTargetWithin(kCloseEvadeSq) ? kMetaEvadeForwardClose : kMetaEvadeForward, parameter);
        else
            m_AnimController.PlayAnimation(kEvadeForward, 1.0f, kEvadePlayFlags, 0.0f, nullptr);
        return 1;
    }
    if (along <= -kSectorCos)
    {
        StartEvadeStatus();
        if (combat)
            QueueEvadeMeta(kMetaEvadeBack, parameter);
        else
            m_AnimController.PlayAnimation(kEvadeBack, 1.0f, kEvadePlayFlags, 0.0f, nullptr);
        return 1;
    }
    if (!combat)
        return 0;
    SetStatus(kStatusEvading, 0, -1, 2.0f);
    SetStatus(kStatusEvading, 1, 0, 2.0f);
    const Vector current = GetOrientation();
    const Vector left{-current.y, current.x, 0.0f};
    const float side = Vector::Dot(wanted, left);
    if (side >= kSectorCos)
        QueueEvadeMeta(kMetaEvadeLeft, parameter);
    else if (side <= -kSectorCos)
        QueueEvadeMeta(kMetaEvadeRight, parameter);
    else
    {
        m_AnimController.PlayAnimation(kEvadeForward, 1.0f, kEvadePlayFlags, 0.0f, nullptr);
        SetStatus(kStatusEvading, 0, -1, 2.0f);
        SetStatus(kStatusEvading, 1, 1, 2.0f);
        QOR_WARNING("CCreature::DoEvade: We've likely encountered a floating point error. Playing forward evade.");
    }
    return 1;
}

void CCreature::QueueEvadeMeta(int32_t meta, int32_t parameter)
{
    m_nQueuedEvadeMeta = meta;
    m_nQueuedEvadeParameter = parameter;
    if (m_pAnimQueue != nullptr)
    {
        // An evade is a buffered command: the parameter is the command that asked for it.
        CAnimQueueEntry entry;
        entry.m_nAnimation = meta;
        entry.m_nStyle = m_lstStyles.empty() ? 0 : GetCurrentStyleId();
        entry.m_nStyleLevel = m_lstStyles.empty() ? 0 : GetCurrentStyleLevel();
        entry.m_nKind = CCombatAnimQueue::kKindEvade;
        entry.m_bChain = 1;
        entry.m_nChainValue = parameter;
        m_pAnimQueue->QueueEntry(&entry, 0);
    }
}

void CCreature::StopSlamCrust()
{
    CCrustEffect::End(CCrustEffect::Find(GetObjectId(), IsLargeCreature() ? kLargeSlamCrust : kSlamCrust));
}

void CCreature::OnAnimationEvent(const char* event)
{
    // The evade events reach the creature through its own activation listener, not through this one.
    if (event == nullptr)
        return;
    ForwardDoneEventToCombatQueue(event);
    if (strcasecmp(event, "slam") == 0)
    {
        StopSlamCrust();
        // The slam lands: a quarter second of its effect on the creature itself.
        ICampaign* pCampaign = GameObjectServices::GetCampaign();
        CGameEffect* pEffect = pCampaign != nullptr ? pCampaign->CreateGameEffect(kSlamEffectRow, 0) : nullptr;
        if (pEffect != nullptr)
        {
            pEffect->SetCreator(GetObjectId());
            pEffect->m_fDuration = 0.25f;
            pEffect->m_bShowFloaties = 0;
            pEffect->SetInteger(0, 1);
            pEffect->m_bScripted = 1;
            ApplyEffect(pEffect, 0, 0);
        }
    }
}

void CCreature::OnEvadeAnimationEvent(const char* event)
{
    if (event == nullptr)
        return;
    const size_t length = std::strlen(event);
    if (m_bInCombat == 0 && HasStatus(kStatusEvading) && length > 4 && strncasecmp(event, "done", 4) == 0)
    {
        // The evade animations end in "cddg" and one or two more letters.
        const bool evade = (length >= 6 && strncasecmp(event + length - 6, "cddg", 4) == 0) ||
                           (length >= 7 && strncasecmp(event + length - 7, "cddg", 4) == 0);
        if (evade)
        {
            SetStatus(kStatusEvading, 0, -1, 2.0f);
            if (IsPlayer())
            {
                SetStatus(kStatusNoChecksAfterEvade, 0, -1, 2.0f);
                Vector safe;
                const Vector here = GetPosition();
                if (CArea* pArea = GetArea();
                    pArea != nullptr && pArea->FindSafePointNear(here.x, here.y, here.z, kEvadeLandingSearch, this, 0.5f,
                                                                 safe, nullptr, 1, 1, 1) != 0 &&
                    safe != here)
                    TryMoveTo(safe, 1);
            }
        }
    }
    if (strncasecmp(event, "Evade", 5) == 0)
    {
        SetStatus(kStatusEvading, 0, -1, 2.0f);
        SetStatus(kStatusEvading, 1, 2, 2.0f);
        // A move that asked for it has the combat camera re-frame as the evade starts.
        if (m_pAnimQueue != nullptr && m_pAnimQueue->m_bCameraModeSet != 0)
        {
            ICampaign* pCampaign = GameObjectServices::GetCampaign();
            if (CPlayerCreature* pPlayer = pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr)
                pPlayer->SendCombatCameraEvent(0);
            m_pAnimQueue->m_bCameraModeSet = 0;
        }
    }
}

void CCreature::ListenToBodyEvents()
{
    Gob* pModel = m_pAnimBase != nullptr ? m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
    if (pModel != nullptr)
        pModel->AddAnimationEvent(&OnBodyAnimationEvent, "*", reinterpret_cast<void*>(uintptr_t(GetObjectId())), 0,
                                  0);
}

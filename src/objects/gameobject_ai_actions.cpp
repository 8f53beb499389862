// The generic action handlers of the AI part: playing animations, opening, closing, locking and using
// objects, giving and taking items, waiting, playing sounds, holding conversations and running stored
// script commands. RunActions calls them; each answers 1 (in progress), 2 (done) or 3 (failed).
//
// Actions on an object that a creature must first reach queue the walk and the preparations in front of a
// copy of themselves and finish; the copy runs again once the creature stands at the object.
#include "objects/gameobject_ai.h"

#include "base/qordebug.h"
#include "creatures/animationsystem.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "platform/crt/crt.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "sound/qorsound.h"
#include "world/artplaceable.h"

#include <cmath>

using GameObjectServices::FindObject;
using GameObjectServices::GameTimeNow;
using GameObjectServices::GetAIMaster;
using GameObjectServices::GetGameTimer;
using GameObjectServices::GetVirtualMachine;
using GameObjectServices::PostScriptEvent;

namespace
{
// Script events the handlers post to their targets.
constexpr uint16_t kScriptEventUsed = 25;
constexpr uint16_t kScriptEventOpenRefused = 26;
constexpr uint16_t kScriptEventLocked = 28;
constexpr uint16_t kScriptEventUnlocked = 29;
constexpr uint16_t kScriptEventKeyRequired = 34;

// The animation an action plays before it acts (reaching out), and the flag that keeps it going.
constexpr int32_t kReachAnimation = 0;
constexpr uint32_t kAnimationFlagAction = 0x800;
// From this duration on, identical animations queued behind the running one are dropped.
constexpr float kLongAnimationSeconds = 30.0f;
// After an open request the opener waits this long for the placeable to swing.
constexpr float kOpenWaitSeconds = 0.5f;
constexpr int32_t kOpenWaitArm = 0x7FFFFFFF;
// The item action's walk is "far" beyond this distance.
constexpr float kFarWalkDistance = 5.0f;

// Milliseconds from `since` to now on the game clock; 0 when `since` lies ahead.
uint64_t ElapsedMs(const CAIWorldTime& since)
{
    CWorldTimer* pTimer = GetGameTimer();
    if (pTimer == nullptr)
        return 0;
    const CAIWorldTime now = GameTimeNow();
    uint32_t days = 0;
    uint32_t ms = 0;
    pTimer->SubtractWorldTimes(now.m_nDay, now.m_nTime, since.m_nDay, since.m_nTime, days, ms);
    return static_cast<uint64_t>(days) * pTimer->m_nMsPerDay + ms;
}

// Whether a queued walk is ignored: the player's creature walks by its input outside cutscenes.
bool IsPlayerOutsideCutscene(CCreature* pCreature)
{
    if (pCreature->AsPlayerCreature() == nullptr)
        return false;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign == nullptr || pCampaign->GetCutsceneDepth() <= 0;
}

// The group of the running action as the group rule reads it. Kept on purpose: the ids 0xFFFE and 0xFFFF
// read as "current" and "new group", as queues saved by the game expect.
int16_t SameGroup(const CAIAction* pAction)
{
    return static_cast<int16_t>(pAction->m_nGroupId);
}

CAIActionArg Int(const int32_t& value)
{
    return {AI_PARAM_INT, &value};
}
CAIActionArg Float(const float& value)
{
    return {AI_PARAM_FLOAT, &value};
}
CAIActionArg Object(const uint32_t& value)
{
    return {AI_PARAM_OBJECT, &value};
}
CAIActionArg String(const CQorString& value)
{
    return {AI_PARAM_STRING, &value};
}
} // namespace

// ---- Shared steps -------------------------------------------------------------------------------------

namespace
{
// Queues, at the head, the reaching animation in front of a copy of the action with parameter 1 = 0.
void QueueAnimationFirst(CGameObject_AI& ai, const CAIAction* pAction, int16_t groupId)
{
    const uint32_t targetId = pAction->GetObjectIdParameter(0);
    const int32_t noAnimation = 0;
    ai.AddActionToFront(pAction->m_nActionId, groupId, {Object(targetId), Int(noAnimation)});
    const int32_t animation = kReachAnimation;
    const float speed = 1.0f;
    const float duration = 1.0f;
    const int32_t firstRun = 1;
    ai.AddActionToFront(AI_ACTION_PLAY_ANIMATION, groupId,
                        {Int(animation), Float(speed), Float(duration), Int(firstRun)});
}
} // namespace

// ---- Animations ---------------------------------------------------------------------------------------

int32_t CGameObject_AI::ActionPlayAnimation(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
        return AI_ACTION_FAILED;

    const int32_t animation = pAction->GetIntParameter(0);
    const float speed = pAction->GetFloatParameter(1);
    float duration = pAction->GetFloatParameter(2);
    // A negative duration holds the last pose instead of going back to idle.
    const bool holdPose = duration < 0.0f;
    duration = std::fabs(duration);

    const bool firstRun = pAction->GetIntParameter(3) == 1;
    if (firstRun)
    {
        m_AnimationStartTime = GameTimeNow();
        pAction->SetIntParameter(3, 0);
    }
    const uint64_t elapsedMs = ElapsedMs(m_AnimationStartTime);

    // A long animation swallows the identical ones queued behind it (scripts queue loops this way).
    if (duration >= kLongAnimationSeconds)
    {
        while (!m_Actions.IsEmpty())
        {
            CAIAction* pNext = static_cast<CAIAction*>(m_Actions.GetAtPos(m_Actions.GetHeadPosition()));
            if (pNext->m_nActionId != AI_ACTION_PLAY_ANIMATION || pNext->GetIntParameter(0) != animation ||
                pNext->GetFloatParameter(1) != speed)
                break;
            FreeAction(static_cast<CAIAction*>(m_Actions.RemoveHead()));
        }
    }

    CCreature* pCreature = m_pOwner->AsCreature();
    CAnimationSystem* pAnimations = GameObjectServices::GetAnimationSystem();
    uint64_t lengthMs = 1;
    if (duration > 0.0f && pAnimations != nullptr &&
        pAnimations->GetAnimations().GetEntryFor(animation, pCreature).m_nDurationFlags != 0)
    {
        lengthMs = static_cast<uint64_t>(static_cast<double>(duration) * 1000.0);
    }
    else
    {
        const float seconds =
            pAnimations != nullptr ? pAnimations->GetAnimationLength(m_pOwner, animation) : -1.0f;
        if (seconds >= 0.0f)
            lengthMs = static_cast<uint64_t>(static_cast<double>(seconds) * 1000.0);
    }

    if (elapsedMs < lengthMs)
    {
        if (firstRun)
        {
            if (pCreature != nullptr)
            {
                pCreature->SetMovementRates(speed, 0.0f);
                pCreature->PlayAnimation(animation, speed,
                                         static_cast<uint32_t>(pAction->GetIntParameter(5)) |
                                             kAnimationFlagAction,
                                         pAction->GetIntParameter(4), 0);
            }
            else
            {
                QOR_WARNING("Setting animation for gameobjects not implemented");
            }
        }
        return AI_ACTION_IN_PROGRESS;
    }

    if (pCreature == nullptr)
        return AI_ACTION_DONE;
    if (holdPose)
    {
        m_pOwner->SetFlagBits(OBJECT_FLAG_HOLD_POSE, 1);
    }
    else
    {
        pCreature->SetMovementRates(1.0f, 0.0f);
        pCreature->ReturnToIdle(0);
    }
    return AI_ACTION_DONE;
}

// ---- Opening, closing, locking, using -----------------------------------------------------------------

int32_t CGameObject_AI::ActionOpenObject(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
        return AI_ACTION_FAILED;
    QorLog("Open Object\n");

    const uint32_t targetId = pAction->GetObjectIdParameter(0);
    CGameObject* pTarget = FindObject(targetId);
    CArtPlaceable* pPlaceable = pTarget != nullptr ? pTarget->AsPlaceable() : nullptr;
    if (pPlaceable == nullptr)
        return AI_ACTION_FAILED;

    const int32_t animationFirst = pAction->GetIntParameter(1);
    CCreature* pCreature = m_pOwner->AsCreature();
    if (pCreature != nullptr)
    {
        Vector point;
        float radius = 0.0f;
        pCreature->GetInteractionPoint(targetId, point, radius);
        if (m_pOwner->GetArea() != pTarget->GetArea() || !pCreature->IsInReachOf(targetId, radius, 0, 0.0f))
        {
            AddActionToFront(AI_ACTION_OPEN_OBJECT, AI_GROUP_NEW, {Object(targetId), Int(animationFirst)});
            pCreature->AddPositionActionToFront(AI_GROUP_CURRENT, point, kInvalidObjectId, 0, radius, 0.0f,
                                                -1, -1);
            return AI_ACTION_DONE;
        }
        if (pPlaceable->m_bLocked != 0)
            pPlaceable->TryUnlock(m_pOwner->GetObjectId());
        FaceObject(targetId);
        if (animationFirst != 0)
        {
            QueueAnimationFirst(*this, pAction, AI_GROUP_NEW);
            return AI_ACTION_DONE;
        }
        if (pPlaceable->m_bNoOpen != 0)
        {
            PostScriptEvent(targetId, m_pOwner->GetObjectId(), kScriptEventOpenRefused);
            return AI_ACTION_FAILED;
        }
    }

    if (CAIMaster* pMaster = GetAIMaster())
        pMaster->AddEvent(0, 0, m_pOwner->GetObjectId(), targetId, AI_EVENT_OPEN_OBJECT, CAIVariantData());
    const float wait = kOpenWaitSeconds;
    const int32_t arm = kOpenWaitArm;
    AddActionToFront(AI_ACTION_WAIT, SameGroup(pAction), {Float(wait), Int(arm)});
    return AI_ACTION_DONE;
}

int32_t CGameObject_AI::ActionCloseObject(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
        return AI_ACTION_FAILED;
    QorLog("Close Object\n");
    // Only an object of the closable kind could be closed, and no class is of that kind: closing fails.
    // Kept so that scripts see the result they were written against.
    CGameObject* pTarget = FindObject(pAction->GetObjectIdParameter(0));
    if (pTarget == nullptr || pTarget->AsType8() == nullptr)
        return AI_ACTION_FAILED;
    return AI_ACTION_FAILED;
}

namespace
{
// Actions 21 (unlock) and 22 (lock).
int32_t LockOrUnlock(CGameObject_AI& ai, CGameObject* pOwner, CAIAction* pAction, bool lock)
{
    if (pOwner == nullptr || pOwner->IsDead())
        return AI_ACTION_FAILED;
    const uint32_t targetId = pAction->GetObjectIdParameter(0);
    CGameObject* pTarget = FindObject(targetId);
    if (pTarget == nullptr)
        return AI_ACTION_FAILED;

    const int32_t animationFirst = pAction->GetIntParameter(1);
    CCreature* pCreature = pOwner->AsCreature();
    bool inReach = true;
    if (pCreature != nullptr)
    {
        Vector point;
        float radius = 0.0f;
        pCreature->GetInteractionPoint(targetId, point, radius);
        inReach = pCreature->IsInReachOf(targetId, radius, 0, 0.0f);
        if (!inReach)
        {
            const int16_t group = SameGroup(pAction);
            ai.AddActionToFront(pAction->m_nActionId, group, {Object(targetId), Int(animationFirst)});
            if (CObjectId::GetType(targetId) == kObjectTypePlaceable)
            {
                const int32_t zero = 0;
                const int32_t one = 1;
                ai.AddActionToFront(AI_ACTION_SET_FACING, group, {Object(targetId), Int(zero), Int(one)});
            }
            else
            {
                const int32_t one = 1;
                ai.AddActionToFront(AI_ACTION_CHANGE_FACING_POINT, group,
                                    {Float(point.x), Float(point.y), Float(point.z), Int(one)});
            }
            pCreature->AddPositionActionToFront(group, point, targetId, 1, radius, 0.0f, -1, -1);
            return AI_ACTION_DONE;
        }
        if (animationFirst == 1)
        {
            QueueAnimationFirst(ai, pAction, SameGroup(pAction));
            return AI_ACTION_DONE;
        }
    }

    CArtPlaceable* pPlaceable = pTarget->AsPlaceable();
    if (pPlaceable != nullptr && pPlaceable->TryUnlock(pOwner->GetObjectId()) == 1)
        return AI_ACTION_DONE;
    if (!inReach || pPlaceable == nullptr)
        return AI_ACTION_DONE;
    if ((pPlaceable->m_bLocked != 0) == lock)
        return AI_ACTION_FAILED;
    if (pPlaceable->m_bKeyRequired != 0)
    {
        PostScriptEvent(targetId, pOwner->GetObjectId(), kScriptEventKeyRequired);
        return AI_ACTION_FAILED;
    }
    // Only a placeable acting on itself changes its lock; anyone else's request is left to its scripts.
    if (pTarget == pOwner)
    {
        pPlaceable->m_bLocked = lock ? 1 : 0;
        PostScriptEvent(targetId, targetId, lock ? kScriptEventLocked : kScriptEventUnlocked);
    }
    return AI_ACTION_DONE;
}

// Moves one of the named item between two objects. Objects without an inventory cannot give or receive: the
// action fails instead of reaching through a missing part. The receiver gets the item whether or not the
// giver held one: scripts hand out items this way.
int32_t TransferItem(CGameObject* pGiver, CGameObject* pReceiver, const CQorString& itemName)
{
    CGameObject_Inventory* pFrom = pGiver->GetInventory();
    CGameObject_Inventory* pTo = pReceiver->GetInventory();
    if (pFrom == nullptr || pTo == nullptr)
        return AI_ACTION_FAILED;
    const uint16_t item = CGameObject_Inventory::FindItemIdByName(itemName.CStr());
    pFrom->RemoveItem(item, 1);
    pTo->AddItem(item, 1, 0);
    return AI_ACTION_DONE;
}
} // namespace

int32_t CGameObject_AI::ActionUnlockObject(CAIAction* pAction)
{
    return LockOrUnlock(*this, m_pOwner, pAction, false);
}

int32_t CGameObject_AI::ActionLockObject(CAIAction* pAction)
{
    return LockOrUnlock(*this, m_pOwner, pAction, true);
}

int32_t CGameObject_AI::ActionUseObject(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
        return AI_ACTION_FAILED;
    const uint32_t targetId = pAction->GetObjectIdParameter(0);
    CGameObject* pTarget = FindObject(targetId);
    CArtPlaceable* pPlaceable = pTarget != nullptr ? pTarget->AsPlaceable() : nullptr;
    if (pPlaceable == nullptr || pPlaceable->IsDead())
        return AI_ACTION_FAILED;

    CCreature* pCreature = m_pOwner->AsCreature();
    if (pTarget->GetArea() != nullptr && pCreature != nullptr)
    {
        EndConversation();
        Vector point;
        float radius = 0.0f;
        pCreature->GetInteractionPoint(targetId, point, radius);
        if (!pCreature->IsInReachOf(targetId, radius, 0, 0.0f))
        {
            if (IsPlayerOutsideCutscene(pCreature))
                return AI_ACTION_DONE;
            const int16_t group = SameGroup(pAction);
            const Vector targetPosition = pTarget->GetPosition();
            const int32_t one = 1;
            AddActionToFront(AI_ACTION_USE_OBJECT, group, {Object(targetId)});
            AddActionToFront(
                AI_ACTION_CHANGE_FACING_POINT, group,
                {Float(targetPosition.x), Float(targetPosition.y), Float(targetPosition.z), Int(one)});
            AddActionToFront(AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, group,
                             {Object(targetId), Int(one), Float(radius), Float(radius), Int(one)});
            pCreature->AddPositionActionToFront(group, point, targetId, 1, radius, 0.0f, -1, -1);
            return AI_ACTION_DONE;
        }
    }

    if (pPlaceable->m_bLocked != 0)
        pPlaceable->TryUnlock(m_pOwner->GetObjectId());
    FaceObject(targetId);
    PostScriptEvent(targetId, m_pOwner->GetObjectId(), kScriptEventUsed);
    return AI_ACTION_DONE;
}

// ---- Items --------------------------------------------------------------------------------------------

int32_t CGameObject_AI::ActionGiveItem(CAIAction* pAction)
{
    if (pAction->m_nParameterCount < 2 || m_pOwner == nullptr)
    {
        QorLog("Give Item failed\n");
        return AI_ACTION_FAILED;
    }
    const CQorString itemName = pAction->GetStringParameter(0);
    const uint32_t receiverId = pAction->GetObjectIdParameter(1);
    CGameObject* pReceiver = FindObject(receiverId);
    // An unknown receiver fails here: walking toward it would requeue the walk for ever.
    if (pReceiver == nullptr)
        return AI_ACTION_FAILED;

    if (CCreature* pCreature = m_pOwner->AsCreature())
    {
        Vector point;
        float radius = 0.0f;
        pCreature->GetInteractionPoint(receiverId, point, radius);
        if (!pCreature->IsInReachOf(receiverId, radius, 0, 0.0f))
        {
            if (IsPlayerOutsideCutscene(pCreature))
                return AI_ACTION_DONE;
            const int16_t group = SameGroup(pAction);
            const int32_t far =
                Vector::LengthSquared(point - m_pOwner->GetPosition()) > kFarWalkDistance * kFarWalkDistance
                    ? 1
                    : 0;
            const int32_t one = 1;
            AddActionToFront(AI_ACTION_GIVE_ITEM, group, {String(itemName), Object(receiverId)});
            AddActionToFront(AI_ACTION_CHANGE_FACING_POINT, group,
                             {Float(point.x), Float(point.y), Float(point.z), Int(one)});
            AddActionToFront(AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS, group,
                             {Object(receiverId), Int(far), Float(radius), Float(radius), Int(one)});
            pCreature->AddPositionActionToFront(group, point, receiverId, far, radius, 0.0f, -1, -1);
            return AI_ACTION_DONE;
        }
    }

    return TransferItem(m_pOwner, pReceiver, itemName);
}

int32_t CGameObject_AI::ActionTakeItem(CAIAction* pAction)
{
    if (pAction->m_nParameterCount < 2 || m_pOwner == nullptr)
    {
        QorLog("Take Item failed\n");
        return AI_ACTION_FAILED;
    }
    const CQorString itemName = pAction->GetStringParameter(0);
    CGameObject* pSource = FindObject(pAction->GetObjectIdParameter(1));
    if (pSource == nullptr)
        return AI_ACTION_FAILED;
    return TransferItem(pSource, m_pOwner, itemName);
}

// ---- Waiting ------------------------------------------------------------------------------------------

int32_t CGameObject_AI::ActionWait(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
        return AI_ACTION_FAILED;
    // The arm value moves into the part once. Kept on purpose: a wait removed before it ends leaves the
    // part armed, and the next unarmed wait then runs its full duration, which scripted scenes rely on.
    const int32_t arm = pAction->GetIntParameter(1);
    if (arm > 0)
    {
        m_nActionWaitParameter = arm;
        pAction->SetIntParameter(1, 0);
    }
    const uint32_t elapsedMs = static_cast<uint32_t>(ElapsedMs(m_ActionStartTime));
    // Compared unsigned, so a negative duration waits until the action is removed.
    const uint32_t durationMs =
        static_cast<uint32_t>(crt::FloatToInt(pAction->GetFloatParameter(0) * 1000.0f));
    if (m_nActionWaitParameter > 0 && elapsedMs < durationMs)
        return AI_ACTION_IN_PROGRESS;
    m_nActionWaitParameter = 0;
    return AI_ACTION_DONE;
}

// ---- Sounds -------------------------------------------------------------------------------------------

int32_t CGameObject_AI::ActionPlaySound(CAIAction* pAction)
{
    if (pAction->GetParameterType(0) != AI_PARAM_STRING)
        return AI_ACTION_FAILED;
    const CQorString name = pAction->GetStringParameter(0);

    switch (pAction->m_nParameterCount)
    {
    case 1:
        if (g_pSound != nullptr)
            g_pSound->PlayOneShotCueByName(name.CStr(), -1);
        return AI_ACTION_DONE;
    case 2:
    {
        if (pAction->GetWordParameter(1) == 0)
            break;
        // An id that names no object fails the action rather than reaching through nothing.
        CGameObject* pObject = FindObject(pAction->GetObjectIdParameter(1));
        if (pObject == nullptr)
            return AI_ACTION_FAILED;
        if (pObject->HasSoundSource())
            pObject->SoundSource_PlayOneShotCue(name.CStr(), -1);
        return AI_ACTION_DONE;
    }
    case 4:
        // A coordinate of exactly 0.0 reads as missing; scripts never place sounds on the axes.
        if (pAction->GetWordParameter(1) == 0 || pAction->GetWordParameter(2) == 0 ||
            pAction->GetWordParameter(3) == 0)
            break;
        if (g_pSound != nullptr)
        {
            const Vector position{pAction->GetFloatParameter(1), pAction->GetFloatParameter(2),
                                  pAction->GetFloatParameter(3)};
            g_pSound->PlayOneShotCueAt(name.CStr(), position, -1);
        }
        return AI_ACTION_DONE;
    default:
        break;
    }
    return AI_ACTION_FAILED;
}

// ---- Conversations ------------------------------------------------------------------------------------

namespace
{
// The busy counter of the conversation the part takes part in: its own when it owns the conversation,
// else the owner's; null when the owner is gone or has no AI part.
int32_t* ConversationBusyCounter(CGameObject_AI& ai)
{
    if (ai.GetOwner() != nullptr && ai.m_nConversationOwner == ai.GetOwner()->GetObjectId())
        return &ai.m_nConversationBusy;
    CGameObject* pOwner = FindObject(ai.m_nConversationOwner);
    CGameObject_AI* pOwnerAI = pOwner != nullptr ? pOwner->GetAI() : nullptr;
    return pOwnerAI != nullptr ? &pOwnerAI->m_nConversationBusy : nullptr;
}
} // namespace

int32_t CGameObject_AI::ActionPauseConversation(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
    {
        FaceObject(kInvalidObjectId);
        return AI_ACTION_FAILED;
    }
    const int32_t value = pAction->GetIntParameter(0);
    if (int32_t* pBusy = ConversationBusyCounter(*this))
        *pBusy = value > 0 ? value : 0;
    return AI_ACTION_DONE;
}

int32_t CGameObject_AI::ActionResumeConversation(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
    {
        FaceObject(kInvalidObjectId);
        return AI_ACTION_FAILED;
    }
    const int32_t amount = pAction->GetIntParameter(0);
    int32_t* pBusy = ConversationBusyCounter(*this);
    if (pBusy != nullptr && amount > 0)
        *pBusy = *pBusy > amount ? *pBusy - amount : 0;
    return AI_ACTION_DONE;
}

// ---- Stored script commands ---------------------------------------------------------------------------

int32_t CGameObject_AI::ActionDoCommand(CAIAction* pAction)
{
    if (m_pOwner == nullptr || m_pOwner->IsDead())
        return AI_ACTION_FAILED;
    // The machine takes the deferred script over; the action must not free it again.
    CDeferredScript* pDeferredScript = pAction->TakeDeferredScriptParameter(0);
    CVirtualMachine* pMachine = GetVirtualMachine();
    if (pMachine != nullptr)
        pMachine->RunDeferredScript(pDeferredScript, m_pOwner->GetObjectId(), 1);
    else
        DeleteDeferredScript(pDeferredScript);
    return AI_ACTION_DONE;
}

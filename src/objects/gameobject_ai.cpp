/*
 * Keeps a queue of actions for one game object and works through it frame by frame. Every action
 * enters through QueueAction, which builds it from typed arguments and puts it at the head or the
 * tail. Update measures the time since the last heartbeat, posts the player's coming and going,
 * runs the heartbeat script when it is due, and ends in RunActions. RunActions takes actions off
 * the head and hands each to DispatchAction; an unfinished one goes back to the head, a finished
 * or failed one is freed. The queue owns its actions, and m_ActionStartTime and m_nLockOnTarget
 * describe the action at the head, so both are cleared when that action ends.
 */
#include "objects/gameobject_ai.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortimer.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "sound/qorsound.h"
#include "objects/worldtimer.h"
#include "script/scriptevent.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "story/conversation.h"
#include "world/pathfinder.h"

#include <cmath>
#include <cstring>

using GameObjectServices::FindObject;
using GameObjectServices::GameTimeNow;
using GameObjectServices::GetAIMaster;
using GameObjectServices::GetGameTimer;
using GameObjectServices::GetPlayerCreature;
using GameObjectServices::GetVirtualMachine;
using GameObjectServices::Microseconds;
using GameObjectServices::PostScriptEvent;

namespace
{
// Script event types the part posts to its owner.
constexpr uint16_t kScriptEventPlayerEntered = 1;
constexpr uint16_t kScriptEventPlayerLeft = 2;
constexpr uint16_t kScriptEventActivated = 8;

// Animations a creature plays when its move or its animation action is taken from the queue.
constexpr int32_t kAnimationStop = 8;
// Played when a queued animation action is cleared; kAnimationStop is the counterpart for a
// cleared move.
constexpr int32_t kAnimationIdle = 313;

// Drive states of the player creature.
constexpr int32_t kDriveOff = 0;
// Set each time DispatchAction runs a drive action.
constexpr int32_t kDriveRunning = 1;
// Set when a drive action is cleared from the queue. RunActions turns it into kDriveOff once the
// queue has run empty, so the state lasts while other actions are still waiting.
constexpr int32_t kDriveRemoved = 2;

bool IsCreatureType(uint32_t type)
{
    return type == OBJECT_TYPE_CREATURE || type == OBJECT_TYPE_PLAYER_CREATURE;
}
} // namespace

// ---- CAIAction ---------------------------------------------------------------------------------------

CAIAction::CAIAction()
{
    for (int32_t i = 0; i < kMaxParameters; i++)
    {
        // An empty type makes the typed getters fall back to their defaults, whatever the slot's
        // value holds.
        m_aParameterTypes[i] = AI_PARAM_NONE;
        m_aParameterValues[i].m_pString = nullptr;
        m_aParameterValues[i].m_nInt = 0;
    }
}

CAIAction::~CAIAction()
{
    FreeParameters();
}

// Releases what the slots own: the copied strings and the deferred scripts. The other types hold
// plain 32-bit values and need only be zeroed.
void CAIAction::FreeParameters()
{
    // The count can claim more than the twelve slots (SetActionParameter stores the count of any index).
    const int32_t count = m_nParameterCount < kMaxParameters ? m_nParameterCount : kMaxParameters;
    for (int32_t i = 0; i < count; i++)
    {
        Value& value = m_aParameterValues[i];
        if (m_aParameterTypes[i] == AI_PARAM_STRING)
            delete value.m_pString;
        else if (m_aParameterTypes[i] == AI_PARAM_DEFERRED_SCRIPT)
            DeleteDeferredScript(value.m_pDeferredScript);
        value.m_pString = nullptr;
        value.m_nInt = 0;
    }
}

int32_t CAIAction::GetParameterType(int32_t index) const
{
    // The getters and setters below go through this check, so an index that is negative, past the
    // count or past the array reads as an empty slot. The array bound is tested separately because
    // the count alone may exceed it.
    if (index < 0 || index >= m_nParameterCount || index >= kMaxParameters)
        return AI_PARAM_NONE;
    return m_aParameterTypes[index];
}

int32_t CAIAction::GetIntParameter(int32_t index) const
{
    return GetParameterType(index) == AI_PARAM_INT ? m_aParameterValues[index].m_nInt : 0;
}

float CAIAction::GetFloatParameter(int32_t index) const
{
    return GetParameterType(index) == AI_PARAM_FLOAT ? m_aParameterValues[index].m_fFloat : 0.0f;
}

// An integer slot is accepted as an object id too, with its bits unchanged: -1 reads as
// 0xFFFFFFFF. A slot of another type gives kInvalidObjectId.
uint32_t CAIAction::GetObjectIdParameter(int32_t index) const
{
    const int32_t type = GetParameterType(index);
    if (type == AI_PARAM_OBJECT)
        return m_aParameterValues[index].m_nObjectId;
    if (type == AI_PARAM_INT)
        return static_cast<uint32_t>(m_aParameterValues[index].m_nInt);
    return kInvalidObjectId;
}

CQorString CAIAction::GetStringParameter(int32_t index) const
{
    if (GetParameterType(index) != AI_PARAM_STRING || m_aParameterValues[index].m_pString == nullptr)
        return CQorString();
    return *m_aParameterValues[index].m_pString;
}

CDeferredScript* CAIAction::GetDeferredScriptParameter(int32_t index) const
{
    return GetParameterType(index) == AI_PARAM_DEFERRED_SCRIPT ? m_aParameterValues[index].m_pDeferredScript : nullptr;
}

uint32_t CAIAction::GetWordParameter(int32_t index) const
{
    const int32_t type = GetParameterType(index);
    if (type == AI_PARAM_INT || type == AI_PARAM_FLOAT || type == AI_PARAM_OBJECT)
        return m_aParameterValues[index].m_nObjectId;
    return 0;
}

// Changes a slot that already holds an integer and ignores the call otherwise, so a slot's type
// can't change here and a pointer can't be overwritten by a number.
void CAIAction::SetIntParameter(int32_t index, int32_t value)
{
    if (GetParameterType(index) == AI_PARAM_INT)
        m_aParameterValues[index].m_nInt = value;
}

void CAIAction::SetFloatParameter(int32_t index, float value)
{
    if (GetParameterType(index) == AI_PARAM_FLOAT)
        m_aParameterValues[index].m_fFloat = value;
}

// Hands ownership of the script to the caller. The slot keeps its type but loses the pointer,
// since otherwise FreeParameters would destroy a script the caller still uses. A second call for
// the same index returns null.
CDeferredScript* CAIAction::TakeDeferredScriptParameter(int32_t index)
{
    if (GetParameterType(index) != AI_PARAM_DEFERRED_SCRIPT)
        return nullptr;
    CDeferredScript* pDeferredScript = m_aParameterValues[index].m_pDeferredScript;
    m_aParameterValues[index].m_pDeferredScript = nullptr;
    return pDeferredScript;
}

// Describes the parameters in the form AddAction takes, so that an action can be queued again. The
// args array needs room for kMaxParameters entries. The entries point into this action's own
// slots, so they must be used before the action is freed or its parameters change.
int32_t CAIAction::GetArgs(CAIActionArg* args) const
{
    const int32_t count = m_nParameterCount < kMaxParameters ? m_nParameterCount : kMaxParameters;
    for (int32_t i = 0; i < count; i++)
    {
        args[i].m_nType = m_aParameterTypes[i];
        switch (m_aParameterTypes[i])
        {
        case AI_PARAM_STRING:
            args[i].m_pValue = m_aParameterValues[i].m_pString;
            break;
        case AI_PARAM_DEFERRED_SCRIPT:
            // A deferred script has one owner: a copy of the action does not get it.
            args[i].m_pValue = nullptr;
            break;
        default:
            args[i].m_pValue = &m_aParameterValues[i];
            break;
        }
    }
    return count;
}

// ---- CGameObject_AI: construction ---------------------------------------------------------------------

CGameObject_AI::CGameObject_AI()
{
    m_LastHeartbeatTime = GameTimeNow();
}

CGameObject_AI::~CGameObject_AI()
{
    // The conversation goes first, then the actions still in the queue, which have no other owner,
    // and last the voice bank.
    delete m_pConversation;
    m_pConversation = nullptr;
    while (!m_Actions.IsEmpty())
        FreeAction(static_cast<CAIAction*>(m_Actions.RemoveHead()));
    ReleaseVoiceBank();
}

// Returns the part to its starting state while the owner object lives on. It leaves the AI
// master's level list before m_nAILevel is set to -1, and the queue is emptied without
// CanClearAction, so no stop animation is played and no path request is reset.
void CGameObject_AI::Reset()
{
    if (CAIMaster* pMaster = GetAIMaster())
        pMaster->RemoveFromLevelList(m_pOwner);
    // Detached first: a participant released by the conversation's end may look back at this part.
    CConversation* pConversation = m_pConversation;
    m_pConversation = nullptr;
    delete pConversation;
    while (!m_Actions.IsEmpty())
        FreeAction(static_cast<CAIAction*>(m_Actions.RemoveHead()));

    m_nAILevel = -1;
    m_nFaction = kDefaultFaction;
    m_nPriorActivation = 0;
    m_nNextGroupId = 0;
    m_nCurrentGroupId = 0;
    m_ActionStartTime = CAIWorldTime();
    m_LastHeartbeatTime = GameTimeNow();
    m_nScaledTimeSinceHeartbeat = 0;
    m_AnimationStartTime = CAIWorldTime();
    m_nLockOnTarget = kInvalidObjectId;
    m_bDelayedConversation = 0;
    m_nConversationOwner = kInvalidObjectId;
    m_LineDeadline = CAIWorldTime();
    m_nConversationPartner = kInvalidObjectId;
    m_bConversationWaiting = 0;
    m_nHeldEntry = -1;
    m_nConversationBusy = 0;
    m_bSpeakerFlag = 1;
    m_nPendingOwnerObject = kInvalidObjectId;
    m_SpeechDeadline = CAIWorldTime();
    m_VoiceCue.Reset();
    ReleaseVoiceBank();
    m_nActionWaitParameter = 0;
    m_bAIActive = 1;
    m_bPlayerVisible = 0;
    m_fTimeScale = 1.0;
}

void CGameObject_AI::FreeAction(CAIAction* pAction)
{
    delete pAction;
}

// ---- Adding actions -----------------------------------------------------------------------------------

uint16_t CGameObject_AI::ResolveGroupId(int16_t groupId)
{
    // A new group also becomes the current one. With m_nNextGroupId at 5, AI_GROUP_NEW returns 5
    // and moves the counter to 6, and later calls with AI_GROUP_CURRENT return 5 until the next
    // new group.
    if (groupId == AI_GROUP_NEW)
    {
        const uint16_t group = m_nNextGroupId;
        // 0xFFFF would read back as "a new group" when saved and loaded, so it is never handed out.
        m_nNextGroupId = static_cast<uint16_t>(m_nNextGroupId + 1);
        // After group 0xFFFE has been handed out the counter would stand at 0xFFFF, so it starts
        // over at 0. Group numbers can therefore repeat after a wrap.
        if (m_nNextGroupId == 0xFFFF)
            m_nNextGroupId = 0;
        m_nCurrentGroupId = group;
        return group;
    }
    if (groupId == AI_GROUP_CURRENT)
        return m_nCurrentGroupId;
    // An explicit group id is used as it is and doesn't change which group is current.
    return static_cast<uint16_t>(groupId);
}

void CGameObject_AI::SetActionParameter(CAIAction* pAction, int32_t index, int32_t type, const void* pValue)
{
    if (pAction == nullptr || index < 0)
        return;
    // The count follows the last index set, not the highest, so parameters have to be set in
    // ascending order, as QueueAction does. Setting index 0 after index 3 would leave a count of 1
    // and hide the later slots from the getters and from FreeParameters.
    pAction->m_nParameterCount = static_cast<uint16_t>(index + 1);
    if (index >= CAIAction::kMaxParameters)
        return;
    pAction->m_aParameterTypes[index] = type;
    CAIAction::Value& value = pAction->m_aParameterValues[index];
    switch (type)
    {
    case AI_PARAM_INT:
        value.m_nInt = pValue != nullptr ? *static_cast<const int32_t*>(pValue) : 0;
        break;
    case AI_PARAM_FLOAT:
    case AI_PARAM_OBJECT:
        // The 32-bit word as it stands, whatever it means.
        if (pValue != nullptr)
            std::memcpy(&value.m_nObjectId, pValue, sizeof(uint32_t));
        else
            value.m_nObjectId = 0;
        break;
    case AI_PARAM_STRING:
        // The action gets its own copy, so the caller's string may go away after the call. A null
        // value becomes an empty string.
        value.m_pString = new CQorString(pValue != nullptr ? *static_cast<const CQorString*>(pValue) : CQorString());
        break;
    case AI_PARAM_DEFERRED_SCRIPT:
        // The pointer itself is stored, not a copy: from here on the action owns the script and
        // destroys it in FreeParameters unless TakeDeferredScriptParameter removes it first.
        value.m_pDeferredScript = static_cast<CDeferredScript*>(const_cast<void*>(pValue));
        break;
    default:
        break;
    }
}

// The one path by which actions enter the queue. Returns 1 when the action was queued and 0 when
// the AI is switched off, in which case no group id is used up either. Actions added to the front
// one after another run in reverse order of the calls, because each goes ahead of the one before.
int CGameObject_AI::QueueAction(int32_t actionId, int16_t groupId, const CAIActionArg* args, int32_t count,
                                bool front)
{
    if (m_bAIActive != 1)
        return 0;
    CAIAction* pAction = new CAIAction();
    pAction->m_nActionId = actionId;
    pAction->m_nGroupId = ResolveGroupId(groupId);
    // An action that hasn't run yet can be cleared. RunActions lowers the flag before each
    // dispatch, and only some kinds of action get it back.
    pAction->m_bInterruptible = 1;
    for (int32_t i = 0; i < count && i < CAIAction::kMaxParameters; i++)
    {
        // The first empty argument ends the list; arguments after it are dropped even if they have
        // a type.
        if (args[i].m_nType == AI_PARAM_NONE)
            break;
        SetActionParameter(pAction, i, args[i].m_nType, args[i].m_pValue);
    }
    if (front)
        m_Actions.AddHead(pAction);
    else
        m_Actions.AddTail(pAction);
    return 1;
}

int CGameObject_AI::AddAction(int32_t actionId, int16_t groupId, std::initializer_list<CAIActionArg> args)
{
    return QueueAction(actionId, groupId, args.begin(), static_cast<int32_t>(args.size()), false);
}

int CGameObject_AI::AddAction(int32_t actionId, int16_t groupId, const CAIActionArg* args, int32_t count)
{
    return QueueAction(actionId, groupId, args, count, false);
}

int CGameObject_AI::AddActionToFront(int32_t actionId, int16_t groupId, std::initializer_list<CAIActionArg> args)
{
    return QueueAction(actionId, groupId, args.begin(), static_cast<int32_t>(args.size()), true);
}

int CGameObject_AI::AddActionToFront(int32_t actionId, int16_t groupId, const CAIActionArg* args, int32_t count)
{
    return QueueAction(actionId, groupId, args, count, true);
}

int32_t CGameObject_AI::GetCurrentAction() const
{
    // Gives 0 for an empty queue. While an action is being dispatched it is off the list, so a
    // call from inside its handler sees the action behind it, not the running one.
    const CAIAction* pHead = static_cast<const CAIAction*>(m_Actions.GetAtPos(m_Actions.GetHeadPosition()));
    return pHead != nullptr ? pHead->m_nActionId : 0;
}

// ---- Running the queue --------------------------------------------------------------------------------

int32_t CGameObject_AI::DispatchAction(CAIAction* pAction, uint32_t ownerType)
{
    // Stays null unless the owner's type and the cast both say it is a creature; the creature
    // handlers below depend on this one check.
    CCreature* pCreature = IsCreatureType(ownerType) && m_pOwner != nullptr ? m_pOwner->AsCreature() : nullptr;
    // A creature handler runs only for a creature owner; anyone else gets the action's warning and fails.
    auto creatureOnly = [&](int32_t (CCreature::*handler)(CAIAction*), const char* warning) -> int32_t {
        if (pCreature == nullptr)
        {
            QOR_WARNING(warning);
            return AI_ACTION_FAILED;
        }
        return (pCreature->*handler)(pAction);
    };

    switch (pAction->m_nActionId)
    {
    case AI_ACTION_JUMP_TO_POINT:
        return creatureOnly(&CCreature::AIActionJumpToPoint,
                            "CGameObject_AI::RunActions: Only creatures can run ActionJumpToPoint");
    // Fails without a warning, so RunActions simply frees the action and goes on.
    case 2:
        return AI_ACTION_FAILED;
    case AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT:
        return creatureOnly(&CCreature::AIActionCheckMoveAwayFromObject,
                            "Only creatures can run ActionCheckMoveAwayFromObject");
    case AI_ACTION_MOVE_TO_POINT:
    {
        // RunActions has just lowered this flag. Raising it again lets the move be cleared while
        // it waits at the head between frames; the same goes for the other cases that set it.
        pAction->m_bInterruptible = 1;
        const int32_t result = creatureOnly(&CCreature::AIActionMoveToPoint,
                                            "CGameObject_AI::RunActions: Only creatures can run ActionMoveToPoint");
        // The flag is raised whatever the handler returned. RunActions lowers it at the start of
        // each call, so it tells whether a move was run in the latest call.
        if (pCreature != nullptr)
            pCreature->m_bMoving = 1;
        return result;
    }
    case AI_ACTION_PLAY_ANIMATION:
        pAction->m_bInterruptible = 1;
        return ActionPlayAnimation(pAction);
    case AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS:
        return creatureOnly(&CCreature::AIActionCheckMoveToObjectRadius,
                            "Only creatures can run ActionCheckMoveToObjectRadius");
    case AI_ACTION_SET_FACING:
        return creatureOnly(&CCreature::AIActionSetFacing, "Only creatures can run ActionSetFacing");
    case AI_ACTION_OPEN_OBJECT:
        return ActionOpenObject(pAction);
    case AI_ACTION_CLOSE_OBJECT:
        return ActionCloseObject(pAction);
    case AI_ACTION_PLAY_SOUND:
        return ActionPlaySound(pAction);
    case AI_ACTION_START_CONVERSATION:
        return ActionStartConversation(pAction);
    case AI_ACTION_WAIT:
        pAction->m_bInterruptible = 1;
        return ActionWait(pAction);
    case AI_ACTION_PAUSE_CONVERSATION:
        return ActionPauseConversation(pAction);
    case AI_ACTION_RESUME_CONVERSATION:
        return ActionResumeConversation(pAction);
    case AI_ACTION_SPEAK_ONE_LINER:
        return ActionSpeakOneLiner(pAction);
    case AI_ACTION_GIVE_ITEM:
        return ActionGiveItem(pAction);
    case AI_ACTION_TAKE_ITEM:
        return ActionTakeItem(pAction);
    case AI_ACTION_DO_COMMAND:
        return ActionDoCommand(pAction);
    case AI_ACTION_UNLOCK_OBJECT:
        return ActionUnlockObject(pAction);
    case AI_ACTION_LOCK_OBJECT:
        return ActionLockObject(pAction);
    case AI_ACTION_USE_OBJECT:
        return ActionUseObject(pAction);
    case AI_ACTION_CHECK_MOVE_AWAY_FROM_LOCATION:
        return creatureOnly(&CCreature::AIActionCheckMoveAwayFromLocation,
                            "Only creatures can run ActionCheckMoveAwayFromLocation");
    case AI_ACTION_RANDOM_WALK:
        pAction->m_bInterruptible = 1;
        return creatureOnly(&CCreature::AIActionRandomWalk,
                            "CGameObject_AI::RunActions: Only creatures can run ActionRandomWalk");
    case AI_ACTION_JUMP_TO_OBJECT:
        return creatureOnly(&CCreature::AIActionJumpToObject, "Only creatures can run ActionJumpToObject");
    case AI_ACTION_CHANGE_FACING_POINT:
        return creatureOnly(&CCreature::AIActionChangeFacingPoint, "Only creatures can run ActionChangeFacingPoint");
    case AI_ACTION_DRIVE:
    {
        // Driving never finishes by itself: for a player creature it reports being in progress
        // each time, so it stays at the head until it is cleared. It must therefore be
        // interruptible, or it would hold up the actions behind it.
        pAction->m_bInterruptible = 1;
        CPlayerCreature* pPlayer =
            ownerType == OBJECT_TYPE_PLAYER_CREATURE && m_pOwner != nullptr ? m_pOwner->AsPlayerCreature() : nullptr;
        if (pPlayer == nullptr)
        {
            QOR_WARNING("CGameObject_AI::RunActions: Only player creatures can run ActionDrive");
            return AI_ACTION_FAILED;
        }
        pPlayer->m_nDriveState = kDriveRunning;
        // Drops a facing lock left from earlier, as FaceObject with the invalid id only clears the
        // lock.
        if (m_nLockOnTarget != kInvalidObjectId)
            FaceObject(kInvalidObjectId);
        return AI_ACTION_IN_PROGRESS;
    }
    case AI_ACTION_CAST_SPELL_OBJECT:
        return creatureOnly(&CCreature::AIActionCastSpellObject, "Only creatures can run ActionCastSpellObject");
    case AI_ACTION_FOLLOW_CREATURE:
        return creatureOnly(&CCreature::AIActionFollowCreature,
                            "CGameObject_AI::RunActions: Only creatures can run ActionFollowCreature");
    case AI_ACTION_CHECK_FOLLOW_CREATURE:
        return creatureOnly(&CCreature::AIActionCheckFollowCreature,
                            "CGameObject_AI::RunActions: Only creatures can run ActionCheckFollowCreature");
    case AI_ACTION_COMBAT_MOVE:
    {
        pAction->m_bInterruptible = 1;
        if (pCreature == nullptr)
            return AI_ACTION_FAILED;
        const int32_t result = pCreature->AIActionCombatMove(pAction);
        pCreature->m_bMoving = 1;
        return result;
    }
    default:
        QOR_ASSERT("CGameObject_AI::RunActions: Unrecognised AI Action");
        return AI_ACTION_FAILED;
    }
}

// Runs actions from the head until one is still in progress, a move or jump has been run, the time
// budget is spent or the queue is empty. A failed action is treated like a finished one: it is
// freed and the next one gets its turn.
void CGameObject_AI::RunActions(uint32_t nowDay, uint32_t nowTime, uint64_t startUs)
{
    const uint32_t ownerType = m_pOwner != nullptr ? m_pOwner->GetObjectType() : 0x1F;
    if (IsCreatureType(ownerType) && m_pOwner->AsCreature() != nullptr)
        m_pOwner->AsCreature()->m_bMoving = 0;

    while (!m_Actions.IsEmpty())
    {
        // The action is off the list while its handler runs, so a handler that clears the queue
        // can't free the action it is working on. Actions the handler adds to the front run next
        // if this one finishes, or wait behind it if it goes back to the head.
        CAIAction* pAction = static_cast<CAIAction*>(m_Actions.RemoveHead());
        // A zero time means the head action hasn't started. An action that takes several frames
        // keeps the time of its first one, since the field is zeroed only when an action ends or
        // is cleared.
        if (m_ActionStartTime.IsZero())
            m_ActionStartTime = {nowDay, nowTime};

        m_pRunningAction = pAction;
        pAction->m_bInterruptible = 0;
        const int32_t result = DispatchAction(pAction, ownerType);
        m_pRunningAction = nullptr;
        // Copied now because the action may be freed before the id is tested below.
        const int32_t actionId = pAction->m_nActionId;
        if (CAIMaster* pMaster = GetAIMaster())
            pMaster->m_nLastActionId = actionId;

        if (result == AI_ACTION_IN_PROGRESS)
        {
            m_Actions.AddHead(pAction);
            break;
        }
        // A facing lock lasts no longer than the action during which it was held, so it is
        // released before the next action starts.
        if (m_nLockOnTarget != kInvalidObjectId)
        {
            QorLog("ORIENTATION LOCK: RunActions unlock %x (was %x)\n", m_pOwner != nullptr ? m_pOwner->GetObjectId() : 0,
                   m_nLockOnTarget);
            FaceObject(kInvalidObjectId);
        }
        FreeAction(pAction);
        m_ActionStartTime = {0, 0};

        // Moves and jumps start at most one per frame.
        if (actionId == AI_ACTION_JUMP_TO_POINT || actionId == AI_ACTION_MOVE_TO_POINT ||
            actionId == AI_ACTION_JUMP_TO_OBJECT || actionId == AI_ACTION_DRIVE)
            break;
        // The budget counts from the start of Update, so time spent in the heartbeat script is
        // included. It is tested only after an action has ended, which means at least one action
        // runs per call and a slow one can overrun the budget.
        if (Microseconds() - startUs > kRunBudgetMicroseconds)
            break;
    }

    // Completes the change begun in CanClearAction: with nothing left to run, the player creature
    // goes from kDriveRemoved to kDriveOff.
    if (m_Actions.IsEmpty() && ownerType == OBJECT_TYPE_PLAYER_CREATURE)
    {
        CPlayerCreature* pPlayer = m_pOwner->AsPlayerCreature();
        if (pPlayer != nullptr && pPlayer->m_nDriveState == kDriveRemoved)
            pPlayer->m_nDriveState = kDriveOff;
    }
    TrimQueue();
}

void CGameObject_AI::TrimQueue()
{
    // Past the first limit, actions are cleared from the head until one refuses, not just until
    // the length is back under the limit. The refusing action is put back so the order is kept.
    if (m_Actions.GetCount() > kTrimQueueLength)
    {
        while (!m_Actions.IsEmpty())
        {
            CAIAction* pAction = static_cast<CAIAction*>(m_Actions.RemoveHead());
            if (CanClearAction(pAction, 1) == 0)
            {
                m_Actions.AddHead(pAction);
                break;
            }
            FreeAction(pAction);
        }
    }
    // Reached with a long queue only when an action that can't be cleared blocked the first pass.
    // Past this limit the whole queue is freed, that action included, and without the clean-up
    // CanClearAction does.
    if (m_Actions.GetCount() > kDropQueueLength)
    {
        while (!m_Actions.IsEmpty())
            FreeAction(static_cast<CAIAction*>(m_Actions.RemoveHead()));
    }
}

// ---- Removing actions ---------------------------------------------------------------------------------

int CGameObject_AI::CanClearAction(CAIAction* pAction, int32_t isHead)
{
    // More than a test: when it returns 1 it has already undone the action's effects on the owner,
    // so the caller must go on to remove and free the action. A return of 0 means nothing was
    // touched and the action has to stay.
    if (pAction->m_bInterruptible == 0)
        return 0;

    CCreature* pCreature = m_pOwner != nullptr && IsCreatureType(m_pOwner->GetObjectType()) ? m_pOwner->AsCreature()
                                                                                              : nullptr;
    if (pCreature != nullptr)
    {
        switch (pAction->m_nActionId)
        {
        case AI_ACTION_MOVE_TO_POINT:
        {
            ICampaign* pCampaign = GameObjectServices::GetCampaign();
            if (pCampaign != nullptr && pCampaign->GetPathFinder() != nullptr)
            {
                // The path request belongs to the move being dropped, so it is reset before the
                // stop animation is played.
                pCampaign->GetPathFinder()->ClearFootprints();
                pCampaign->GetPathFinder()->ResetRequest(pCreature->m_PathRequest);
            }
            pCreature->PlayAnimation(kAnimationStop, 1.0f, 0, 0, 0);
            break;
        }
        case AI_ACTION_PLAY_ANIMATION:
            pCreature->PlayAnimation(kAnimationIdle, 1.0f, 0, 0, 0);
            break;
        case AI_ACTION_SET_FACING:
            // Makes the direction the creature faces now its target, in place of the one the
            // cleared action asked for.
            pCreature->SetOrientation(pCreature->GetOrientation(), 1, 0, 360.0f);
            break;
        case AI_ACTION_DRIVE:
            if (CPlayerCreature* pPlayer = pCreature->AsPlayerCreature())
                pPlayer->m_nDriveState = kDriveRemoved;
            break;
        default:
            break;
        }
    }
    if (m_nLockOnTarget != kInvalidObjectId)
    {
        QorLog("ORIENTATION LOCK: ClearAction unlock %x (was %x)\n", m_pOwner != nullptr ? m_pOwner->GetObjectId() : 0,
               m_nLockOnTarget);
        FaceObject(kInvalidObjectId);
    }
    // The start time belongs to the head action alone. Clearing one further back must leave it, or
    // the head action would count as newly started.
    if (isHead == 1)
        m_ActionStartTime = {0, 0};
    return 1;
}

void CGameObject_AI::ClearAllActions()
{
    // With the AI switched off the queue is frozen both ways: QueueAction adds nothing and this
    // clears nothing.
    if (m_bAIActive != 1)
        return;
    QorLog("ClearAllActions %s\n", m_pOwner != nullptr ? m_pOwner->GetTag().CStr() : "");
    QorListPosition position = m_Actions.GetHeadPosition();
    while (position != nullptr)
    {
        // Read before the removal, because the node can't be relied on once it has been taken out.
        QorListPosition next = position->next;
        CAIAction* pAction = static_cast<CAIAction*>(m_Actions.GetAtPos(position));
        // The head is looked up afresh each time. If all of A, B and C can be cleared, each is the
        // head in its turn; if A refuses, it stays the head, B and C are passed as 0 and A keeps
        // its start time.
        if (CanClearAction(pAction, position == m_Actions.GetHeadPosition() ? 1 : 0) != 0)
        {
            m_Actions.Remove(position);
            FreeAction(pAction);
        }
        position = next;
    }
}

// Clears the actions of one group wherever they stand and leaves the order of the rest. Returns
// true if at least one was removed; members of the group that refuse to be cleared stay queued.
// Unlike ClearAllActions it works with the AI switched off too.
bool CGameObject_AI::ClearActionsOfGroup(uint16_t groupId)
{
    bool removed = false;
    QorListPosition position = m_Actions.GetHeadPosition();
    while (position != nullptr)
    {
        QorListPosition next = position->next;
        CAIAction* pAction = static_cast<CAIAction*>(m_Actions.GetAtPos(position));
        if (pAction->m_nGroupId == groupId &&
            CanClearAction(pAction, position == m_Actions.GetHeadPosition() ? 1 : 0) != 0)
        {
            m_Actions.Remove(position);
            FreeAction(pAction);
            removed = true;
        }
        position = next;
    }
    return removed;
}

// ---- Facing -------------------------------------------------------------------------------------------

int32_t CGameObject_AI::FaceObject(uint32_t objectId)
{
    // Turns the owner towards an object and remembers it as the lock target. The invalid id, the
    // owner's own id, an object that can't be found or is inactive, and an owner that is no
    // creature all end the same way: the lock is cleared and -1 returned. Callers use the invalid
    // id to unlock.
    CGameObject* pObject = nullptr;
    CCreature* pCreature = m_pOwner != nullptr ? m_pOwner->AsCreature() : nullptr;
    if (objectId != kInvalidObjectId && m_pOwner != nullptr && objectId != m_pOwner->GetObjectId())
        pObject = FindObject(objectId);
    if (pObject == nullptr || !pObject->GetActiveBit() || pCreature == nullptr || pObject->GetPositional() == nullptr)
    {
        m_nLockOnTarget = kInvalidObjectId;
        return -1;
    }

    int32_t result = pCreature->LookAtObject(objectId, 1000.0f, 0);
    // When LookAtObject returns 0 the body is turned instead. Height is left out so the creature
    // doesn't tilt: an offset of (3, 4, 2) becomes (3, 4, 0) and, normalized, (0.6, 0.8, 0).
    if (result == 0)
    {
        Vector direction = pObject->GetPosition() - m_pOwner->GetPosition();
        direction.z = 0.0f;
        Vector::Normalize(direction);
        result = pCreature->SetOrientation(direction, 0, 0, 15.0f);
    }
    m_nLockOnTarget = objectId;
    return result;
}

// ---- The frame step -----------------------------------------------------------------------------------

void CGameObject_AI::PostScriptEventToOwner(uint16_t type)
{
    if (m_pOwner != nullptr)
        PostScriptEvent(m_pOwner->GetObjectId(), kInvalidObjectId, type);
}

void CGameObject_AI::Update()
{
    // The frame step. Events are posted before the heartbeat script and the actions run, and the
    // queue comes last, so actions added by a script that has run by then can start in the same
    // frame.
    if (m_pOwner == nullptr)
        return;
    const CAIWorldTime now = GameTimeNow();
    const uint64_t startUs = Microseconds();
    uint32_t elapsedDays = 0;
    uint32_t elapsedMs = 0;
    if (CWorldTimer* pTimer = GetGameTimer())
        pTimer->SubtractWorldTimes(now.m_nDay, now.m_nTime, m_LastHeartbeatTime.m_nDay, m_LastHeartbeatTime.m_nTime,
                                   elapsedDays, elapsedMs);
    // Only this stored value is scaled: 1500 ms at a scale of 2.0 gives 3000. The heartbeat below
    // is timed by the unscaled elapsedMs.
    m_nScaledTimeSinceHeartbeat =
        static_cast<int32_t>(static_cast<int64_t>(static_cast<double>(elapsedMs) * m_fTimeScale));

    CheckSpeechPanel();

    // Perception: a creature notices the player entering and leaving its area.
    CCreature* pCreature = m_pOwner->AsCreature();
    if (pCreature != nullptr && pCreature->AsPlayerCreature() == nullptr && !m_pOwner->IsDead())
    {
        // Without a player there is nobody to perceive (the check would otherwise reach through null).
        if (CPlayerCreature* pPlayer = GetPlayerCreature())
        {
            CArea* pArea = m_pOwner->GetArea();
            if (pArea != nullptr && pArea == pPlayer->GetArea())
            {
                // The flag remembers the last known state, so an event is posted on the change and
                // not in every frame the player spends in the area.
                if (pCreature->m_bPlayerInArea == 0)
                {
                    pCreature->m_bPlayerInArea = 1;
                    PostScriptEventToOwner(kScriptEventPlayerEntered);
                }
            }
            else if (pCreature->m_bPlayerInArea == 1)
            {
                pCreature->m_bPlayerInArea = 0;
                PostScriptEventToOwner(kScriptEventPlayerLeft);
            }
        }
    }

    // An owner whose id is marked deleted gets no heartbeat and runs no actions.
    if ((m_pOwner->GetObjectId() & CObjectId::kDeletedBit) != 0)
        return;

    if (elapsedMs >= kHeartbeatMs)
    {
        // A dead owner runs no script, but its heartbeat time still moves on below, so no backlog
        // builds up.
        if (!m_pOwner->IsDead())
        {
            const CResRef* pScript = m_pOwner->GetScript(0);
            CVirtualMachine* pMachine = GetVirtualMachine();
            if (pScript != nullptr && pScript->IsValid() && pMachine != nullptr)
                pMachine->RunScript(pScript->CStr(), m_pOwner->GetObjectId(), 1);
        }
        // Whole periods only, so the remainder carries into the next heartbeat.
        const uint32_t advanceMs = (elapsedMs / kHeartbeatMs) * kHeartbeatMs;
        if (CWorldTimer* pTimer = GetGameTimer())
        {
            CAIWorldTime next;
            // The sum goes into a separate variable and is taken over only when the call returns
            // 0, so a failed addition leaves the old heartbeat time in place.
            if (pTimer->AddWorldTimes(m_LastHeartbeatTime.m_nDay, m_LastHeartbeatTime.m_nTime, 0, advanceMs,
                                      next.m_nDay, next.m_nTime) == 0)
                m_LastHeartbeatTime = next;
        }
    }

    RunActions(now.m_nDay, now.m_nTime, startUs);
}

void CGameObject_AI::Activate()
{
    // Puts the owner under the AI master at the level stored here; Deactivate takes it off the
    // level list again.
    if (CAIMaster* pMaster = GetAIMaster())
        pMaster->SetAILevel(m_pOwner, m_nAILevel);
    PostScriptEventToOwner(kScriptEventActivated);
}

void CGameObject_AI::Deactivate()
{
    CloseFloatingText();
    EndConversation();
    if (CAIMaster* pMaster = GetAIMaster())
        pMaster->RemoveFromLevelList(m_pOwner);
}

void CGameObject_AI::SetFaction(int32_t faction)
{
    // Called before the field changes, so the old faction can still be passed along with the new
    // one.
    OnFactionChange(m_nFaction, faction);
    m_nFaction = faction;
}

void CGameObject_AI::OnFactionChange(int32_t oldFaction, int32_t newFaction)
{
    CCreature* pCreature = m_pOwner != nullptr ? m_pOwner->AsCreature() : nullptr;
    if (pCreature == nullptr || pCreature->m_bCombatAI == 0 || oldFaction == newFaction)
        return;
    // Ids outside 0 to 8 count as neutral along with kNeutralFaction, so 9 and -1 are both
    // neutral. A change between two factions that aren't neutral calls neither function, as the
    // creature stays in combat.
    auto isNeutral = [](int32_t faction) { return faction == kNeutralFaction || faction < 0 || faction > 8; };
    if (isNeutral(oldFaction))
        pCreature->JoinCombatFromFaction();
    else if (isNeutral(newFaction))
        pCreature->LeaveCombatFromFaction();
}

void CGameObject_AI::ReleaseVoiceBank()
{
    // The sound system may be gone already when an object is destroyed, so it is checked first.
    // The pointer is cleared in either case, which makes repeated calls from Reset and the
    // destructor start from null.
    if (g_pSound != nullptr)
        g_pSound->ReleaseSoundBank(&m_pVoiceBank);
    m_pVoiceBank = nullptr;
}

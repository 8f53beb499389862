// CGameObject_AI: the AI part of a game object, and CAIAction, one action of its queue.
//
// Creatures (the player's included), areas, placeables, triggers and projectiles carry an AI part and reach
// it through CGameObject::GetAI. The part holds the object's queue of actions and runs its head every frame
// (Update, called by the AI master for objects on its AI-level lists), keeps the object's AI level and
// faction, its orientation lock (the object it keeps facing), its heartbeat and its conversation state.
//
// The part's code is split by concern:
//   objects/gameobject_ai.cpp               the queue: adding, running, clearing, facing, the frame step
//   objects/gameobject_ai_actions.cpp       the generic action handlers (play animation, open, wait, ...)
//   objects/gameobject_ai_conversation.cpp  conversations and spoken lines
//   objects/gameobject_ai_save.cpp          saving and loading the part and its queue
#pragma once

#include "base/objectid.h"
#include "base/qorlinkedlist.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "sound/soundcue.h"

struct CSoundBankHandle;

#include <cstdint>
#include <initializer_list>

class CGameObject;
class CConversation;
class CResGFF;
class CDeferredScript;
struct CResStruct;

// Action ids. Ids without a name (2, 4, 7) are never queued by the game; 2 fails at once and 4 and 7
// are unrecognised.
enum : int32_t
{
    AI_ACTION_JUMP_TO_POINT = 1,
    AI_ACTION_CHECK_MOVE_AWAY_FROM_OBJECT = 3,
    AI_ACTION_MOVE_TO_POINT = 5,
    AI_ACTION_PLAY_ANIMATION = 6,
    AI_ACTION_CHECK_MOVE_TO_OBJECT_RADIUS = 8,
    AI_ACTION_SET_FACING = 9,
    AI_ACTION_OPEN_OBJECT = 10,
    AI_ACTION_CLOSE_OBJECT = 11,
    AI_ACTION_PLAY_SOUND = 12,
    AI_ACTION_START_CONVERSATION = 13,
    AI_ACTION_WAIT = 14,
    AI_ACTION_PAUSE_CONVERSATION = 15,
    AI_ACTION_RESUME_CONVERSATION = 16,
    AI_ACTION_SPEAK_ONE_LINER = 17,
    AI_ACTION_GIVE_ITEM = 18,
    AI_ACTION_TAKE_ITEM = 19,
    AI_ACTION_DO_COMMAND = 20,
    AI_ACTION_UNLOCK_OBJECT = 21,
    AI_ACTION_LOCK_OBJECT = 22,
    AI_ACTION_USE_OBJECT = 23,
    AI_ACTION_CHECK_MOVE_AWAY_FROM_LOCATION = 24,
    AI_ACTION_RANDOM_WALK = 25,
    AI_ACTION_JUMP_TO_OBJECT = 26,
    AI_ACTION_CHANGE_FACING_POINT = 27,
    AI_ACTION_DRIVE = 28,
    AI_ACTION_CAST_SPELL_OBJECT = 29,
    AI_ACTION_FOLLOW_CREATURE = 30,
    AI_ACTION_CHECK_FOLLOW_CREATURE = 31,
    AI_ACTION_COMBAT_MOVE = 32,
};

// What every action handler returns.
enum : int32_t
{
    // Not finished: the action goes back to the head of the queue and the run ends for this frame.
    AI_ACTION_IN_PROGRESS = 1,
    AI_ACTION_DONE = 2,
    AI_ACTION_FAILED = 3,
};

// Parameter types of an action.
enum : int32_t
{
    // Ends a parameter list.
    AI_PARAM_NONE = 0,
    AI_PARAM_INT = 1,
    AI_PARAM_FLOAT = 2,
    AI_PARAM_OBJECT = 3,
    // An owned CQorString: a copy is made when the parameter is set.
    AI_PARAM_STRING = 4,
    // An owned CDeferredScript: the pointer itself is taken over when the parameter is set.
    AI_PARAM_DEFERRED_SCRIPT = 5,
};

// Group ids passed to AddAction: -1 starts a new group, -2 joins the group handed out last.
constexpr int16_t AI_GROUP_NEW = -1;
constexpr int16_t AI_GROUP_CURRENT = -2;

// One (type, pointer to the value) pair of AddAction. The value is read through the pointer as the type
// says: int32_t, float, uint32_t object id, CQorString, or the CDeferredScript itself (type 5 passes
// the deferred script pointer as the pointer).
struct CAIActionArg
{
    int32_t m_nType = AI_PARAM_NONE;
    const void* m_pValue = nullptr;
};

// A world time {day, millisecond of the day}. {0, 0} means "none" for the action start time; the
// conversation deadlines also use {-1, -1} and {-2, -2} (stored as 0xFFFFFFFF and 0xFFFFFFFE).
struct CAIWorldTime
{
    uint32_t m_nDay = 0;
    uint32_t m_nTime = 0;

    bool IsZero() const { return m_nDay == 0 && m_nTime == 0; }
    bool operator==(const CAIWorldTime&) const = default;
};

// CAIAction is responsible for one queued action: its id, up to 12 typed parameters, its group and
// whether it may be removed by ClearAllActions and ClearActionsOfGroup. It owns its string and script
// deferred script parameters and frees them with itself.
class CAIAction
{
public:
    static constexpr int32_t kMaxParameters = 12;

    // A parameter value: one of the members, as its type says.
    union Value
    {
        int32_t m_nInt;
        float m_fFloat;
        uint32_t m_nObjectId;
        CQorString* m_pString;
        CDeferredScript* m_pDeferredScript;
    };

    // All types, values and the count 0.
    CAIAction();
    // Frees the parameters.
    ~CAIAction();
    CAIAction(const CAIAction&) = delete;
    CAIAction& operator=(const CAIAction&) = delete;

    // Frees, for each of the first count parameters, a string (type 4) and a deferred script (type 5, only
    // while the script machine exists), and clears the value.
    void FreeParameters();

    // Typed reads by index; a wrong type or an index outside 0..count-1 gives 0, 0.0, the invalid id, ""
    // or null. GetObjectIdParameter also accepts an integer parameter (some callers store ids as ints).
    int32_t GetParameterType(int32_t index) const;
    int32_t GetIntParameter(int32_t index) const;
    float GetFloatParameter(int32_t index) const;
    uint32_t GetObjectIdParameter(int32_t index) const;
    // Empty when absent.
    CQorString GetStringParameter(int32_t index) const;
    CDeferredScript* GetDeferredScriptParameter(int32_t index) const;
    // The raw 32-bit word of a parameter of type 1 to 3 (the value as stored), 0 otherwise.
    uint32_t GetWordParameter(int32_t index) const;
    // Overwrites an int or float parameter that is already set (the handlers that count down a first-run
    // flag or an arm value); nothing for another type or index.
    void SetIntParameter(int32_t index, int32_t value);
    void SetFloatParameter(int32_t index, float value);
    // Hands a deferred script parameter to the caller and clears it, so freeing the action does not free it.
    CDeferredScript* TakeDeferredScriptParameter(int32_t index);

    // The parameters as AddAction pairs (pointers into this action, valid while it lives), for queuing a
    // copy of an action; returns the number of pairs written to `args` (at most kMaxParameters).
    // Deferred scripts are not copied: their pair carries type 5 and a null pointer.
    int32_t GetArgs(CAIActionArg* args) const;

    int32_t m_nActionId = 0;
    int32_t m_aParameterTypes[kMaxParameters];
    Value m_aParameterValues[kMaxParameters];
    uint16_t m_nGroupId = 0;
    // How many of the parameters are set.
    uint16_t m_nParameterCount = 0;
    // 1: ClearAllActions and ClearActionsOfGroup may remove the action (saved as "Inturruptable").
    int32_t m_bInterruptible = 0;
};

// CGameObject_AI is responsible for an object's action queue and its per-frame AI step (heartbeat script,
// perception, running the queue), its AI level and faction, its orientation lock, and the conversation
// state that the conversation code keeps. Its owner constructs it, binds it (CGameObject::BindParts) and
// destroys it.
class CGameObject_AI
{
public:
    // Queue limits applied after each run: above the first the removable head actions are dropped, above
    // the second the whole queue.
    static constexpr int32_t kTrimQueueLength = 500;
    static constexpr int32_t kDropQueueLength = 1000;
    // A run ends once this many microseconds have passed since the part's frame step began.
    static constexpr uint64_t kRunBudgetMicroseconds = 1000;
    static constexpr uint32_t kHeartbeatMs = 6000;
    static constexpr int32_t kNeutralFaction = 5;
    static constexpr int32_t kDefaultFaction = 50;

    // Level -1, faction 50, empty queue, AI active, last heartbeat now on the game timer.
    CGameObject_AI();
    // Deletes the running conversation and frees every queued action.
    ~CGameObject_AI();
    // Back to the constructed state for an object that takes over a reused slot; the owner stays. Called
    // while the owner's id still names the object leaving: the part leaves the AI master's level list under
    // it, and the conversation it owns is deleted (its participants are let go; no end script runs).
    void Reset();
    CGameObject_AI(const CGameObject_AI&) = delete;
    CGameObject_AI& operator=(const CGameObject_AI&) = delete;

    void SetOwner(CGameObject* pOwner) { m_pOwner = pOwner; }
    CGameObject* GetOwner() const { return m_pOwner; }

    // ---- The queue (gameobject_ai.cpp)

    // Appends an action; the pairs are taken in order up to the first of type 0. The group id is -1 (a
    // new group), -2 (the current group) or the group itself. 0, queuing nothing and taking nothing over,
    // while the AI active flag is not 1; else 1. The new action may be interrupted.
    int AddAction(int32_t actionId, int16_t groupId, std::initializer_list<CAIActionArg> args = {});
    int AddAction(int32_t actionId, int16_t groupId, const CAIActionArg* args, int32_t count);
    // The same, at the head of the queue.
    int AddActionToFront(int32_t actionId, int16_t groupId, std::initializer_list<CAIActionArg> args = {});
    int AddActionToFront(int32_t actionId, int16_t groupId, const CAIActionArg* args, int32_t count);
    // Sets the action's parameter count to index + 1 and, for an index up to 11, the type and the value
    // read through pValue (type 4 copies the string, type 5 takes the deferred script pointer itself).
    static void SetActionParameter(CAIAction* pAction, int32_t index, int32_t type, const void* pValue);
    // The group id rule: -1 hands out the next group (the counter skips 0xFFFF), -2 the current group,
    // anything else itself.
    uint16_t ResolveGroupId(int16_t groupId);

    // The id of the head action; 0 for an empty queue.
    int32_t GetCurrentAction() const;
    // Runs the queue for this frame; called only from Update. `startUs` is the microsecond clock when the
    // frame step began.
    void RunActions(uint32_t nowDay, uint32_t nowTime, uint64_t startUs);
    // Removes every removable action (nothing while the AI active flag is not 1).
    void ClearAllActions();
    // Removes the removable actions of a group; true when at least one went.
    bool ClearActionsOfGroup(uint16_t groupId);
    // Prepares the removal of one action (stops the motion it started, releases the lock); 1 when it may
    // go, 0 when it must stay (not interruptible).
    int CanClearAction(CAIAction* pAction, int32_t isHead);
    // Sets (valid, active, positioned object; creature owners only) or releases the orientation lock and
    // turns a creature owner toward it. -1 when released, else the creature's turn result.
    int32_t FaceObject(uint32_t objectId);

    // The per-frame AI step: heartbeat, perception, the queue. Called by the AI master.
    void Update();
    // The object became active: joins the AI master's list of its level and posts script event 8.
    void Activate();
    // The object became inactive: closes its floating text, ends its conversation, leaves its level list.
    void Deactivate();
    // A creature in combat joins or leaves combat when its faction moves to or from a neutral one.
    void OnFactionChange(int32_t oldFaction, int32_t newFaction);
    void SetFaction(int32_t faction);
    int32_t GetFaction() const { return m_nFaction; }

    int32_t GetAILevel() const { return m_nAILevel; }
    // Only records the level: the AI master's SetAILevel moves the object between its lists.
    void SetAILevel(int32_t level) { m_nAILevel = level; }
    int32_t GetAIActive() const { return m_bAIActive; }
    // Set by a script command, and back to 1 by CGameObject::RemoveAllEffects.
    void SetAIActive(int32_t active) { m_bAIActive = active; }
    int32_t GetDelayedConversation() const { return m_bDelayedConversation; }
    void SetDelayedConversation(int32_t flag) { m_bDelayedConversation = flag; }
    uint32_t GetLockOnTarget() const { return m_nLockOnTarget; }
    CAIAction* GetRunningAction() const { return m_pRunningAction; }
    CQorLinkedList& GetActionQueue() { return m_Actions; }
    int32_t GetQueuedActionCount() const { return m_Actions.GetCount(); }

    // ---- Saving and loading (gameobject_ai_save.cpp)

    // Adds the struct "AI" with the part's state and its queue to the object's struct; 1.
    int Save(CResGFF* pGFF, CResStruct* pStruct);
    // Adds "QueuedActions", one element per queued action, head first.
    int SaveQueuedActions(CResGFF* pGFF, CResStruct* pStruct);
    // Reads "AI" (or, without it, the object's struct itself) and appends the saved actions; 1.
    int Load(CResGFF* pGFF, CResStruct* pStruct);
    int LoadQueuedActions(CResGFF* pGFF, CResStruct* pStruct);

    // ---- Generic action handlers (gameobject_ai_actions.cpp); each returns 1, 2 or 3

    int32_t ActionPlayAnimation(CAIAction* pAction);
    int32_t ActionOpenObject(CAIAction* pAction);
    int32_t ActionCloseObject(CAIAction* pAction);
    int32_t ActionPlaySound(CAIAction* pAction);
    int32_t ActionWait(CAIAction* pAction);
    int32_t ActionPauseConversation(CAIAction* pAction);
    int32_t ActionResumeConversation(CAIAction* pAction);
    int32_t ActionGiveItem(CAIAction* pAction);
    int32_t ActionTakeItem(CAIAction* pAction);
    int32_t ActionDoCommand(CAIAction* pAction);
    int32_t ActionUnlockObject(CAIAction* pAction);
    int32_t ActionLockObject(CAIAction* pAction);
    int32_t ActionUseObject(CAIAction* pAction);

    // ---- Conversations and spoken lines (gameobject_ai_conversation.cpp)

    int32_t ActionStartConversation(CAIAction* pAction);
    int32_t ActionSpeakOneLiner(CAIAction* pAction);
    // 1 when the conversation shows its first entry, else 0.
    int StartConversation(uint32_t otherId, const CResRef& dialog, int32_t greet, int32_t cutscene);
    // 1 when a conversation was ended or its owner was asked to end it, 0 when there was none.
    int EndConversation();
    // Another participant asks this owner to end.
    int OnConversationEndRequest(uint32_t requesterId);
    int HandleConversationNode(int32_t entry, int32_t flag);
    int HandleConversationResponse();
    int ContinueConversation(int32_t reply, int32_t a, int32_t b, int32_t c);
    // The per-frame conversation step; the AI master calls it after Update.
    int UpdateConversation();
    void SetConversationOwner(uint32_t objectId) { m_nConversationOwner = objectId; }
    uint32_t GetConversationOwner() const { return m_nConversationOwner; }
    CResRef GetConversationResRef();
    void SetConversationDeadline(float seconds, uint32_t partnerId);
    void SetSpeechDeadline(float seconds);
    bool IsLineRunning();
    bool IsImmediateConversationFree();
    void SpeakOneLiner(const CQorLocString& line, uint32_t listenerId, int32_t listenerGender,
                       const CQorString& voiceOver, int32_t greet, float* pDisplayTime, int32_t show,
                       int32_t ownVoice, int32_t wait, int32_t panelMode, int32_t hold);
    void OnConversationEvent(const CResRef& dialog, uint32_t listenerId, int32_t panelMode);
    void ApplyReplyEmotion(int32_t reply);
    void PlayReplyAnimation(int32_t reply);
    // Closes the floating text once the speech deadline has passed; called by Update every frame.
    void CheckSpeechPanel();
    // Closes the floating-text panel when it shows this owner's line; Deactivate calls it.
    void CloseFloatingText();
    // Whether the running conversation exists and has a player participant.
    bool IsInPlayerConversation() const;
    CConversation* GetConversation() const { return m_pConversation; }

    // ---- State (member order kept as the part is described; handlers of the other files use it)

    CGameObject* m_pOwner = nullptr;
    // -1 until the object is on one of the AI master's level lists (0 to 4).
    int32_t m_nAILevel = -1;
    int32_t m_nFaction = kDefaultFaction;
    // Saved and restored only.
    uint32_t m_nPriorActivation = 0;
    // The action RunActions is running; null outside it.
    CAIAction* m_pRunningAction = nullptr;
    // Owned CAIAction pointers; the head runs.
    CQorLinkedList m_Actions;
    uint16_t m_nNextGroupId = 0;
    // The group handed out last.
    uint16_t m_nCurrentGroupId = 0;
    // When the head action first ran; {0, 0}: none.
    CAIWorldTime m_ActionStartTime;
    CAIWorldTime m_LastHeartbeatTime;
    // Milliseconds since the last heartbeat times the time scale, written each frame.
    int32_t m_nScaledTimeSinceHeartbeat = 0;
    // Set by the play-animation action.
    CAIWorldTime m_AnimationStartTime;
    // The object the owner keeps facing; the invalid id when none.
    uint32_t m_nLockOnTarget = kInvalidObjectId;
    int32_t m_bDelayedConversation = 0;

    // Conversation state.
    // Owned; null when this object owns no conversation.
    CConversation* m_pConversation = nullptr;
    // The owner of the conversation this object takes part in (itself when it owns it).
    uint32_t m_nConversationOwner = kInvalidObjectId;
    // Until when the current line holds the conversation ({-1,-1}: while the partner's voice plays,
    // {-2,-2}: it ends at once).
    CAIWorldTime m_LineDeadline;
    // Whose voice the line deadline follows.
    uint32_t m_nConversationPartner = kInvalidObjectId;
    // 1 when an entry or reply step arrived while the previous line still ran.
    int32_t m_bConversationWaiting = 0;
    // The entry held back; -1 for a reply step.
    int32_t m_nHeldEntry = -1;
    // While not 0 every entry is held back (actions 15 and 16).
    int32_t m_nConversationBusy = 0;
    // Entries being shown inside one another: lines without a pause lead straight to the next entry. Past
    // kMaxConversationNesting the next entry waits for the next update, so a dialog whose lines lead back
    // to each other advances a few lines a frame instead of recursing without end.
    static constexpr int32_t kMaxConversationNesting = 16;
    int32_t m_nConversationNesting = 0;
    // Handed to a new conversation as its speaker flag, then 1 again.
    int32_t m_bSpeakerFlag = 1;
    // Handed to a new conversation as its owner object.
    uint32_t m_nPendingOwnerObject = kInvalidObjectId;
    // What the last conversation event brought: its dialog, the object that started it and its flag. A
    // script's BeginConversation without a dialog or partner falls back on them.
    CResRef m_EventDialog;
    uint32_t m_nEventStarterId = kInvalidObjectId;
    int32_t m_nEventFlag = 1;
    // Until when this object's floating text stays (same -1 and -2 forms).
    CAIWorldTime m_SpeechDeadline;
    // Plays this object's voice-over lines.
    CSoundCue m_VoiceCue;
    // The voice-overs of the conversation this part owns (or of the one its conversation event loaded).
    CSoundBankHandle* m_pVoiceBank = nullptr;
    // Gives the voice-over pair back to the sound manager.
    void ReleaseVoiceBank();

    // Used by the wait action.
    int32_t m_nActionWaitParameter = 0;
    // While not 1 nothing can be queued and ClearAllActions does nothing.
    int32_t m_bAIActive = 1;
    // Saved as the byte "PlayerVisible".
    int32_t m_bPlayerVisible = 0;
    double m_fTimeScale = 1.0;
    // Integer parameter 0 of the last user-defined script event (type 11), set before the owner's script for
    // it runs; not saved.
    int32_t m_nUserDefinedEventNumber = 0;
    // Set once the owner's spawn event (type 8) arrived; not saved.
    int32_t m_bSpawned = 0;

private:
    // Builds an action and links it at the tail or the head.
    int QueueAction(int32_t actionId, int16_t groupId, const CAIActionArg* args, int32_t count, bool front);
    // Dispatches one action by id; the result of its handler.
    int32_t DispatchAction(CAIAction* pAction, uint32_t ownerType);
    // The queue limits of RunActions.
    void TrimQueue();
    // Posts a script event of `type` (event id 1, no caller, no delay) to the owner.
    void PostScriptEventToOwner(uint16_t type);
    // Frees an action and its parameters.
    static void FreeAction(CAIAction* pAction);
};

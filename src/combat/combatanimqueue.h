// CCombatAnimQueue: everything a fighter's body does in a fight, one entry after the other.
//
// Attack moves, blocks, evades, hit reactions, knock-backs and knock-downs, get-ups, deaths, style switches
// and a few scripted "meta" steps become entries of a ten-slot ring (CAnimQueueRing). The queue plays the
// head entry's animation on its creature, charges the move's costs, schedules its hit checks, waits for the
// animation's "done" event, runs the end actions of the entry's kind and goes on. When the ring runs empty
// the finished animation's transition-out part ("<name>tran") plays, then the creature's ready animation.
//
// Made when the creature activates in an area; updated once per frame from the creature's update.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/vectormath.h"
#include "combat/animqueuering.h"

#include <cstdint>

class CCreature;
struct CStyleAnim;
struct CStyleMove;

// The creature's record of the fighting move that carries it along (a lunge, a knock-back): the slide reads
// its kind, move id, direction and target, and tells it when the creature arrived.
struct CCombatMoveState
{
    // Kinds whose slide goes on for a creature that is down, and the one whose crust goes with the slide.
    static constexpr int32_t kKindLunge = 5;
    static constexpr int32_t kKindKnockBack = 6;
    static constexpr int32_t kKindCrusted = 16;

    int32_t m_nKind = 0;
    // The queue's move that drives the slide; -1 for none.
    int32_t m_nMoveId = -1;
    Vector m_vDirection;
    Vector m_vTarget;
    float m_fDistance = 0.0f;
    bool m_bArrived = false;

    // The move is over: nothing drives a slide any more.
    void Stop()
    {
        m_nKind = 0;
        m_nMoveId = -1;
    }
};

class CCombatAnimQueue
{
public:
    // ---- Entry kinds (an idle queue reports kKindIdle)
    static constexpr int32_t kKindMove = 0;
    static constexpr int32_t kKindHitReaction = 1;
    static constexpr int32_t kKindBlock = 2;
    static constexpr int32_t kKindPlain = 3;
    static constexpr int32_t kKindDeath = 4;
    static constexpr int32_t kKindKnockBack = 5;
    static constexpr int32_t kKindKnockBackFar = 6;
    static constexpr int32_t kKindKnockDown = 7;
    static constexpr int32_t kKindKnockDownFar = 8;
    static constexpr int32_t kKindTransform = 9;
    static constexpr int32_t kKindGetUp = 10;
    static constexpr int32_t kKindEvade = 11;
    static constexpr int32_t kKindPause = 12;
    static constexpr int32_t kKindBlockedHit = 13;
    static constexpr int32_t kKindMeta = 14;
    static constexpr int32_t kKindIdle = 15;
    static constexpr int32_t kKindKnockBackVariant = 16;
    static constexpr int32_t kKindEvadeInterruptible = 17;
    static constexpr int32_t kKindSpecial = 18;
    // Kinds the per-kind tables know; any other kind plays as a plain entry without start or end actions.
    static constexpr int32_t kKindCount = 19;

    // ---- Meta operations (a kind-14 entry's animation field)
    static constexpr int32_t kMetaEmpty = 0;
    static constexpr int32_t kMetaFlush = 1;
    static constexpr int32_t kMetaStyleSwitch = 2;
    static constexpr int32_t kMetaTurn = 3;
    static constexpr int32_t kMetaIgnore = 4;

    // ---- Buffer policy
    static constexpr int32_t kBufferLimit = 3;

    explicit CCombatAnimQueue(CCreature* pCreature);
    ~CCombatAnimQueue();
    CCombatAnimQueue(const CCombatAnimQueue&) = delete;
    CCombatAnimQueue& operator=(const CCombatAnimQueue&) = delete;

    // ---- Queueing
    // The general entry point: 1 queued, 0 refused. The entry's play flags (its count) are adjusted in
    // place; kind 14 goes to QueueMetaAnimation.
    int32_t QueueEntry(CAnimQueueEntry* pEntry, int32_t keepCutsceneMove);
    // A kind-14 entry: 1 queued, 0 for an operation above 3.
    int32_t QueueMetaAnimation(CAnimQueueEntry* pEntry);
    // `kind` 1, 7, 8 or 13; a positive `veto` never turns the hit into a block; `keepStatus` 1 leaves the
    // creature out of its hit-reaction status afterwards.
    void QueueHitReaction(int32_t animation, int32_t kind, int32_t veto, int32_t keepStatus);
    int32_t QueueBlock(CAnimQueueEntry* pEntry);
    // Not positive: the default death animation 65.
    int32_t QueueDeath(int32_t animation);
    // Not positive: the get-up animation is chosen.
    int32_t GetUp(int32_t faceDown, int32_t animation);
    // After a knock-back or knock-down.
    void Recover();

    // ---- Playing
    // Starts the head entry; `useBlend` replaces the entry's blend-in time with `blend`.
    void PlayNextAnimationInQueue(int32_t useBlend, float blend);
    // An animation event "done<name>" of the creature's body (`wasTransition` for a "tran" part).
    void OnAnimationEvent(const char* event, int32_t wasTransition);
    // Once per frame.
    void Update();
    // `blend` -1 takes the default.
    void PlayReady(float blend);
    // The ready animation the creature's statuses call for (the ready-animation table): its name, speed factor
    // and blend, after the fallback rows while neither model has the named animation.
    void ChooseReadyAnimation(CQorString& name, float& factor, float& blend);

    // ---- Interrupting and cancelling
    // 1 when the current entry was of that kind.
    int32_t CancelKind(int32_t kind, int32_t advance);
    void CancelKindAndResume(int32_t kind);
    void Interrupt(int32_t playNext, int32_t keepCurrentMove);
    void Flush(int32_t evenWhenDead, int32_t force);
    void Reset();
    void DropTurnEntries();
    void DropOldestBuffered();
    void CancelStyleSwitchMeta();

    // ---- Questions
    // True while the ring holds entries.
    bool IsBusy() const;
    // True when the creature may start a new move (in a fight an idle queue first drops the statuses only
    // its entries hold).
    bool CanStartMove();
    // The head entry's animation, move and kind; -1, -1 and 15 while idle.
    int32_t GetCurrentAnimation() const;
    int32_t GetCurrentMove() const;
    int32_t GetCurrentKind() const;
    CAnimQueueRing& GetRing() { return m_Ring; }
    const CAnimQueueRing& GetRing() const { return m_Ring; }
    CCreature* GetCreature() const { return m_pCreature; }
    // The blend-in time of the last animation the queue played by name (-1 = the animation's default).
    float GetLastPlayBlend() const { return m_fLastPlayBlend; }

    // ---- Style switches and style resources
    // 1 when the switch started, 0 when it was refused.
    int32_t StartStyleSwitchAnimations(int32_t style, int32_t level, int32_t listPosition, int32_t object);
    void FinishStyleSwitchAnimations(int32_t style, int32_t level);
    // True when the resource images of the style being switched to allow the switch to finish.
    bool IsSwitchStyleLoaded();
    // Unloads the animation sets and style data of a style-table index from the creature.
    void UnloadStyleResources(int32_t style);

    // The combo stage a finished move leaves (status 75): 1-3 by the name's "m1"/"m2" stem for a first-button
    // move, 4 and 5 for the second button and both; 0 otherwise.
    static int32_t GetComboStage(int32_t move, int32_t animation, int32_t style);

    // ---- State (read by the style switch, the combat AI and tests)
    CCreature* m_pCreature = nullptr;
    int32_t m_nComboResetDelay = 0;
    int32_t m_bComboResetPending = 0;
    CAnimQueueRing m_Ring;
    float m_fStartDelay = 0.0f;
    // Set while the watchdog ends an entry whose record names no animation (its bare "done" is accepted).
    bool m_bEndingNameless = false;
    int32_t m_bStyleSwitching = 0;
    int32_t m_nSwitchStyle = -1;
    uint8_t m_nSwitchStyleLevel = 0;
    int32_t m_nPrevStyle = -1;
    int32_t m_bCameraModeSet = 0;
    int32_t m_bInterruptGranted = 0;
    int32_t m_nReadyAnimOverride = -1;
    int32_t m_bPlayNextPending = 0;
    CQorArrayList<int32_t> m_LoadedStyles;
    int32_t m_bKeepPrevStyle = 0;
    // Set when the creature enters a fight (its combat entry flushes the queue and sets it).
    int32_t m_bCombat = 0;
    // What the creature goes back to when its queue lets go of a fight: 8 (idle), or -1 to keep the pose it
    // holds (a companion's fight sets it; its support stance's leave gives idle back). Good for one fight.
    int32_t m_nReturnAnimation = 8;

private:
    // CanQueueKind's answer for an evade that only cleared the way (reported as queued, nothing queued).
    static constexpr int32_t kAdmitWithoutQueueing = 2;

    int32_t CanQueueKind(int32_t kind);
    // The ring emptied, the hit checks dropped and the queue reset.
    void EmptyRing();
    void ResetCombo();
    int32_t NewestBufferedCommand() const;
    void QueueFollowUps(int32_t animation, int32_t style, uint8_t level, int32_t kind, int32_t sharedFlag,
                        int32_t move);
    bool MergeMeta(const CAnimQueueEntry& entry);
    static bool IsTransformationStyle(int32_t style);
    void ChargeMoveCosts();
    // The factor the entry's speed is played at: the creature's time factor undone for animations that keep
    // their own pace (and for a frozen creature's death), times the style's SpeedMult unless the animation
    // opts out of it.
    float SpeedFactor(const CAnimQueueEntry& entry, const CStyleAnim* pRecord) const;
    void RunStartActions(const CAnimQueueEntry& entry);
    void ShowCrusts(const CAnimQueueEntry& entry, const CStyleAnim* pRecord);
    // Plays a named animation on the creature; 0 when it cannot (no model, no such animation, or it still
    // plays).
    int32_t PlayAnimation(const CQorString& name, float speed, uint32_t flags, float blend);
    void RunMetaEntry();
    void RunEndActions(const CAnimQueueEntry& current, const CAnimQueueEntry& next);
    void FinishQueue(int32_t animation, int32_t wasTransition, int32_t known);
    void PlayDeadPose();
    void UpdateComboWindow();
    void Watchdog();
    // The idle queue of a creature that left its fight lets go of the fight's hooks and resources.
    void LeaveCombat();
    void RemoveMoveCrust();

    // The kind of the entry whose end last ran, for Recover.
    int32_t m_nRecoverKind = kKindIdle;
    float m_fLastPlayBlend = -1.0f;
};

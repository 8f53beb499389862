// What a creature's per-frame update asks of the combat code: the targeting step, the combat AI's attack,
// stop and reset steps, the scripted-move queue, the style storage's records and crust rows, the two
// focus-mode words and the style-switch animations of the combat animation queue.
//
// The combat code installs its implementation; until it does, the built-in one stands for a world whose
// fighters' combat AI is each creature's own CCombatAI: a target that is gone is let go, no target is locked
// on and no scripted move waits. Style switches are the combat animation queue's: the two calls hand them to
// the creature's queue.
#pragma once

#include <cstdint>

class CCreature;
class CStyleDescriptor;
struct CAnimQueueEntry;
struct CSinkReaction;

class ICombatServices
{
public:
    virtual ~ICombatServices() = default;

    // ---- Targeting
    // The fighter's per-frame targeting step.
    virtual void UpdateTargeting(CCreature& creature);
    // The target the fighter has locked on to (kind 2); the invalid id for none.
    virtual uint32_t GetLockedTargetId(const CCreature& creature);
    // What targeting asks of the fighter's combat AI: its target changed; its orders are emptied (it was
    // engaged against the player); the gap between it and its combat target; the mean reach of its style's
    // attacks.
    virtual void OnTargetChanged(CCreature& creature);
    virtual void ClearCombatAIOrders(CCreature& creature);
    virtual float GetCombatAIGap(CCreature& creature);
    virtual float GetAttackReach(CCreature& creature);

    // ---- Combat AI
    // Sets the combat AI's attacker and target (null clears it); `attacking` 1 for an attack, 0 for a stop.
    virtual void SetCombatAITarget(CCreature& attacker, CCreature* pTarget, int32_t attacking);
    virtual void StartAttack(CCreature& attacker);
    virtual void StopAttack(CCreature& attacker);
    virtual void StopBlocking(CCreature& creature);
    // Whether an action of the combat AI is still to be carried out.
    virtual bool HasPendingAction(const CCreature& creature);
    // Whether an action is under way (with `reset` 1 that state is first reset where it is stale).
    virtual bool IsActing(CCreature& creature, int32_t reset);
    virtual void ResetCombatAI(CCreature& creature);
    // The combat AI's step while the fighter has neither a current nor a locked target.
    virtual void UpdateCombatAIWithoutTarget(CCreature& creature);
    // The combat AI's movement step of the frame; whether the fighter moved.
    virtual bool UpdateCombatAIMovement(CCreature& creature, float frameTime);
    // Tells the target's attacker list that the attacker is after it.
    virtual void AddAttacker(CCreature& target, CCreature& attacker);
    // Tells the combat manager of an event of the creature (15: it starts an evade in a fight).
    virtual void NotifyCombatManager(CCreature& creature, int32_t notification);

    // ---- Scripted moves
    // Whether the scripted-move queue holds the entry; `pending` tells whether it waits to start.
    virtual bool FindScriptedMove(int32_t index, bool* pending);
    // Starts the entry and clears its pending mark.
    virtual void StartScriptedMove(int32_t index);
    // Removes the entry (its actor lets go of it).
    virtual void RemoveScriptedMove(int32_t index);
    // The last animation of the entry's move chain, whose end releases the entry; -1 for none.
    virtual int32_t GetScriptedMoveLastAnimation(int32_t index);

    // ---- Style storage
    // Whether the style storage holds a record of the style.
    virtual bool HasStyleRecord(uint32_t styleId);
    // The style's two crust rows: one shown while the ready stance is there, one while the queue is idle
    // (0 or less for none).
    virtual void GetStyleCrustRows(uint32_t styleId, int32_t* pReadyRow, int32_t* pIdleRow);
    // The death effect a style's killing blow names: its row (below 1 for none) and parameter.
    virtual int32_t GetStyleDeathEffect(int32_t styleIndex, int32_t* pParameter);
    // What a style's move (an animation index of the style) gives a creature it lands on: the parameter of
    // the lasting move effect (16 bits; 0 for none), and that effect's delay in seconds.
    virtual int16_t GetMoveEffectParameter(int32_t styleIndex, int32_t move);
    virtual float GetMoveTiming(int32_t styleIndex, int32_t move);
    // The amount a block of the combat animation takes off a hit in a style (0: the tables give none).
    virtual int32_t GetBlockCount(int32_t animation, uint32_t styleId);
    // The player's combat input hears of an event of a hint category (nothing without a combat manager).
    virtual void NotifyPlayerInput(int32_t category, int32_t event);

    // ---- Focus mode
    // No creature is in focus mode: the combat code's two focus-mode words go back to 0.
    virtual void ClearFocusModeGlobals();

    // ---- Style switches taken by the combat animation queue (a kind-14 entry with operation 2: the style
    // field names the style, the move field its position in the creature's list of known styles)
    // Starts the switch on the creature's queue (nothing without one).
    virtual void StartStyleSwitchAnimations(CCreature& creature, const CAnimQueueEntry& entry);
    // Carries out a switch that never started (a save settles a queued one): the style is selected, then the
    // queue finishes it.
    virtual void FinishStyleSwitchAnimations(CCreature& creature, const CAnimQueueEntry& entry);

    // ---- What the combat animation queue asks of hits, knockback, the combat AI and the player's moves
    // The creature's pending hit checks (as attacker) are dropped.
    virtual void ClearHitChecks(CCreature& creature);
    // An attack entry starts: its hit checks are scheduled.
    virtual void ScheduleHitChecks(CCreature& creature, int32_t animation, int32_t move, int32_t style,
                                   int32_t level);
    // The knockback controller starts (a far knock-back is queued) and stops (the knock-back ended).
    virtual void StartKnockback(CCreature& creature);
    virtual void StopKnockback(CCreature& creature);
    // The knockback controller's get-up animation; -1 when it has none.
    virtual int32_t GetKnockbackGetUpAnimation(CCreature& creature);
    // A hit reaction ended: the combat AI's wait counter takes its recovery time.
    virtual void StartRecoveryWait(CCreature& creature);
    // A block starts: the combat AI loads the creature's block timer from its block duration.
    virtual void LoadBlockTimer(CCreature& creature);
    // A get-up ended: the combat AI's after-get-up step.
    virtual void AfterGetUp(CCreature& creature);
    // The speed of the ready animation of a creature other than the player.
    virtual float GetReadySpeed(CCreature& creature);
    // Whether the combat AI holds its no-hit-reaction flag (flag 3).
    virtual bool RefusesHitReactions(CCreature& creature);
    // The combat AI of a creature whose attacker's combo ended may react to the next combo.
    virtual void ClearComboReactionFlags(CCreature& creature);
    // The player's combo state starts over (previous move 200).
    virtual void ResetPlayerCombo();
    // The player's combat button bits (0x1, 0x100, 0x10 block, 0x1000 chi).
    virtual uint32_t GetPlayerButtonFlags();
    // The creature raises its block with that animation; the built-in one queues a block entry.
    virtual int32_t ActivateBlocking(CCreature& creature, int32_t animation);
    // A non-zero camera-settings row for the player's combat camera; 1 when the camera took it.
    virtual int32_t SetCombatCameraRow(CCreature& player, int32_t row);
    // A dying creature is dead now.
    virtual void SetDead(CCreature& creature);
    // Whether the creature's appearance lets it play hit reactions (its "PlayDamageAnimations").
    virtual bool AllowsHitReactions(CCreature& creature);
    // Whether the player's camera runs its combat-end transition (the player plays no ready stance then).
    virtual bool IsTargetModeTransitionRunning(CCreature& player);
    // The player's free-target state closes and its focus target is let go (a special entry ended).
    virtual void CloseFreeTargetState(CCreature& player);
    // The interruptibility of an animation id out of a fight: the movement factor of its row of the animation
    // table (0 holds the player until it ends); 1 for an id the table lacks.
    virtual float GetAnimationInterruptibility(CCreature& creature, int32_t animation);
    // The console's on-screen line.
    virtual void ShowConsoleText(const char* text);

    // ---- Collision
    // One frame of a sinking creature (status 41): it goes down, fades and at its depth dies.
    virtual void StepSinkReaction(CCreature& creature, CSinkReaction& record);

    // ---- Combat entry
    // A creature other than the player enters a fight: its combat AI starts against its target.
    virtual void StartCombat(CCreature& creature);

    // ---- Activation
    // A creature came into play: its combat AI records it (its id and the creature) as its owner.
    virtual void SetCombatAIOwner(CCreature& creature);

    // ---- Style changes
    // The combat AI fights on against the creature itself, so that it reads its style's data again.
    virtual void RestartCombatAI(CCreature& creature);
    // The combat AI reads the current style's data again.
    virtual void LoadStyleData(CCreature& creature);
    // A known style is applied again for the appearance row (its weapons and looks follow the form).
    virtual void ReapplyStyle(CCreature& creature, CStyleDescriptor& style, int32_t appearance);
};

// A dying creature becomes dead: status 8 gives way to 9 and an active creature carries the death effect
// (effect row 33; on the game clock after a scripted death). The status effects define it
// (combat/effecthandlers_status.cpp).
void SetCreatureDead(CCreature& creature);

// The installed services (the built-in ones when none is installed).
ICombatServices& GetCombatServices();
// Installs the combat code's services (not owned; they must outlive their installation); null restores the
// built-in ones.
void SetCombatServices(ICombatServices* services);

// The combat code's two focus-mode words; both 0 while no creature is in focus mode.
extern int32_t g_anFocusModeWords[2];

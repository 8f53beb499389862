// CCombatCD: collision detection and hit resolution for all fighters, owned by the combat manager.
//
// When a creature starts an attack, its combat animation queue schedules hit checks against everything
// within the move's reach: the player's go to the player collision queue (15 checks), everyone else's to
// the general one (40). The attacker's "HitOn" and "HitOff" animation events open and close the window of
// its checks. Each frame the manager sweeps the player's checks, then the general ones: the attacker's
// collision tree against the victim's. A touch is resolved into sounds, visual effects, crusts, the
// move's on-hit script and effect and the damage effects on the victim; the effect handlers change the
// meters. A window gives at most one hit per victim.
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <functional>

class CCombat;
class CCreature;
class CGameObject;
class CArtPlaceable;
class CCutsceneMoveQueue;
struct CCutsceneMove;
class CGameEffect;
struct CStyleAnim;

// One scheduled hit check. Free when both ids are invalid.
struct CHitCheck
{
    uint32_t m_nAttacker = 0xFFFFFFFFu;
    uint32_t m_nVictim = 0xFFFFFFFFu;
    int32_t m_nAnim = 0;
    int32_t m_nMove = -1;
    int32_t m_nStyle = 0;
    uint8_t m_nStyleLevel = 1;
    int32_t m_bArmed = 0;
    int32_t m_bDamageArmed = 0;

    void Reset() { *this = CHitCheck(); }
    bool IsFree() const { return m_nAttacker == 0xFFFFFFFFu && m_nVictim == 0xFFFFFFFFu; }
};

class CCombatCD
{
public:
    static constexpr int32_t kPlayerChecks = 15;
    static constexpr int32_t kGeneralChecks = 40;
    // Which queue a contact came from.
    static constexpr int32_t kPlayerQueue = 0;
    static constexpr int32_t kGeneralQueue = 1;
    // Reach of an evading attacker, and what every other reach adds to the animation's.
    static constexpr float kEvadeReach = 7.4f;
    static constexpr float kBaseReach = 2.4f;
    // Sweep tolerances: the player's checks, a cutscene move, everyone else.
    static constexpr float kPlayerTolerance = 0.3f;
    static constexpr float kCutsceneTolerance = 1.0f;
    // The body parts a touch prefers: the head (which also marks the victim), then the lower legs.
    static constexpr int32_t kHeadPart = 10;
    static constexpr int32_t kSecondPart = 7;
    static constexpr int32_t kThirdPart = 5;
    // The spark shown where a hit lands.
    static constexpr uint16_t kHitSpark = 8777;
    // Below this many effects of the level-of-detail manager, creatures other than the player may add
    // effects too.
    static constexpr int32_t kEffectBudget = 5;

    explicit CCombatCD(CCombat* owner);
    ~CCombatCD();
    CCombatCD(const CCombatCD&) = delete;
    CCombatCD& operator=(const CCombatCD&) = delete;

    // The collision part of the running game's combat manager; the installed one (SetActive) first.
    static CCombatCD* GetActive();
    // Installs a collision part for hosts and tests (null: the combat manager's again).
    static void SetActive(CCombatCD* pCollision);

    // ---- Scheduling
    // Checks against every creature, the player and every placeable within the move's reach (7.4 while
    // evading); nothing for a style outside the table or an animation with part mask 0.
    void ScheduleHitChecks(uint32_t attacker, int32_t anim, int32_t move, int32_t style, uint8_t level);
    // One check per victim that shares a running combat area with the attacker (never itself), in the
    // player's queue for the player, the general one otherwise. A full player queue logs and warns "Player
    // collision queue is full. Add more slots." and drops the rest; a full general queue drops silently.
    void AddHitChecks(uint32_t attacker, int32_t count, const uint32_t* victims, int32_t anim, int32_t move,
                      int32_t style, uint8_t level);
    // A general check against the player for an attacker that shares a combat area with it.
    void AddPlayerVictimCheck(uint32_t attacker, int32_t anim, int32_t move, int32_t style, uint8_t level);
    // Frees the attacker's checks (for the player its whole queue).
    void ClearAttacker(uint32_t attacker);
    // The attacker's "HitOn" (armed) and "HitOff" (disarmed) events: both flags of each of its checks.
    void SetAttackerArmed(uint32_t attacker, int32_t armed);

    // ---- Per frame
    void ProcessPlayerQueue();
    void ProcessGeneralQueue();
    // The two queues of a frame, in order.
    void UpdatePlayerQueue() { ProcessPlayerQueue(); }
    void UpdateGeneralQueue() { ProcessGeneralQueue(); }
    // A touch of the check's victim on `part`.
    void OnContact(int32_t index, int32_t part, int32_t queue);
    // The part a sweep result counts as: 10, else 7, else 5, else the highest touched; -1 for none.
    static int32_t PickHitPart(uint32_t mask);

    // ---- Resolution
    void ResolveHit(uint32_t attacker, uint32_t victim, int32_t anim, int32_t style, int32_t move,
                    int32_t damageArmed, const Vector& hitPoint, int32_t frontal, int32_t part, int32_t column40,
                    int32_t noRetaliation);
    // 1 when the hit is resolved, 0 when the victim may not be hit by the attacker.
    int32_t CanHit(CCreature* pAttacker, CCreature* pVictim, int32_t anim, int32_t style, int32_t move);
    void ApplyMoveStatusEffect(CCreature* pAttacker, CCreature* pVictim, int32_t anim, int32_t style);
    void PlayHitSound(CCreature* pVictim, CCreature* pAttacker, int32_t anim, int32_t style, int32_t unblockable);
    void PlayPlaceableHitSound(CCreature* pAttacker, CArtPlaceable* pPlaceable, int32_t anim, int32_t style);

    // The animation record of a style; null for a style outside the table or an index it lacks.
    static const CStyleAnim* FindAnim(int32_t style, int32_t anim);
    // Hosts and tests without style tables may answer FindAnim themselves (empty: the style table's).
    using AnimLookupFn = std::function<const CStyleAnim*(int32_t style, int32_t anim)>;
    static void SetAnimLookup(AnimLookupFn lookup);
    // Whether the frame's effect budget lets creatures other than the player add effects.
    static bool EffectBudgetAllows();
    // The flag the style's move carries: its hits cannot be blocked.
    static int32_t IsMoveUnblockable(int32_t style, int32_t anim);

    // Where a hit's effects go: the target creature's effect list, or, when installed (hosts and tests),
    // the sink, which takes the effect over. Arguments: target id, effect-definition row, effect.
    using EffectSinkFn = std::function<void(uint32_t, int32_t, CGameEffect*)>;
    static void SetEffectSink(EffectSinkFn sink);
    // Hands a hit's effect to its target (or the sink); the effect is taken over either way.
    static void ApplyHitEffect(uint32_t target, int32_t row, CGameEffect* pEffect);

    // The scripted moves a hit asks about: the combat manager's queue, or one installed by hosts and tests
    // (null: the manager's again).
    CCutsceneMoveQueue* GetCutsceneMoves() const;
    static void SetCutsceneMoves(CCutsceneMoveQueue* pMoves);

    // The sweep of the attacker's tree against the victim's; hosts without models (and tests) install
    // their own. Arguments: attacker, victim, attacker part mask, tolerance; the touched victim parts.
    using SweepFn = std::function<uint32_t(CCreature&, CGameObject&, uint32_t, float)>;
    void SetSweep(SweepFn sweep) { m_fnSweep = std::move(sweep); }

    const CHitCheck& GetPlayerCheck(int32_t index) const { return m_aPlayerChecks[index]; }
    const CHitCheck& GetGeneralCheck(int32_t index) const { return m_aGeneralChecks[index]; }
    // The checks of the queue (kPlayerQueue or kGeneralQueue).
    CHitCheck* GetChecks(int32_t queue) { return queue == kPlayerQueue ? m_aPlayerChecks : m_aGeneralChecks; }
    // One pass over a queue's armed checks.
    void ProcessQueue(int32_t queue);

    CCombat* GetOwner() const { return m_pOwner; }
    // How often the player's queue was found full.
    int32_t GetPlayerQueueFullReports() const { return m_nPlayerQueueFullReports; }
    // Frames stepped so far, and the step at which each queue last ran (0 before its first).
    int32_t GetStepCount() const { return m_nSteps; }
    int32_t GetPlayerQueueStamp() const { return m_nPlayerStamp; }
    int32_t GetGeneralQueueStamp() const { return m_nGeneralStamp; }

private:
    uint32_t Sweep(CCreature& attacker, CGameObject& victim, uint32_t mask, float tolerance);
    // Where on the victim a touched part lies, 0.1 towards the viewer; the victim's position without it.
    static Vector PartPoint(CGameObject& victim, int32_t part);
    void ProcessPlaceable(CHitCheck& check, CCreature& attacker, CArtPlaceable& placeable, int32_t queue);
    // Whether a victim can be swept at all: it has a tree, or a sweep is installed.
    bool HasSweepTarget(CGameObject& victim) const;
    // The touched parts of a check's victim become one contact, and the check waits for the next window.
    void ResolveTouch(int32_t index, int32_t queue, uint32_t touched);

    CCombat* m_pOwner = nullptr;
    CHitCheck m_aPlayerChecks[kPlayerChecks];
    CHitCheck m_aGeneralChecks[kGeneralChecks];
    SweepFn m_fnSweep;
    int32_t m_nPlayerQueueFullReports = 0;
    int32_t m_nSteps = 0;
    int32_t m_nPlayerStamp = 0;
    int32_t m_nGeneralStamp = 0;
};

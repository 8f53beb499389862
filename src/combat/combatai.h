// CCombatAI: the combat brain of one computer-controlled fighter.
//
// Several times a second it draws one of six options (attack, block, heal, move, switch style, idle) from
// weights loaded with the creature and adjusted by the combat manager's modifier table, turns the option
// into orders on its order list, and carries out the newest order: attacks, blocks, evades and pauses go
// to the creature's combat animation queue, heals and movements are started here. The creature owns one
// (made on first use, freed with the creature) and drives it from its per-frame update.
//
// combatai.cpp holds the record, the tables it reads, the weights and the order list;
// combatai_decisions.cpp the per-frame steps, the reactions and the planners; combatai_orders.cpp the
// order gate, the executor, attack preparation and the movement.
//
// Data read from the style tables: a move's class code is its button bits (column 6), its required
// learned bits column 4, its health / chi / focus requirements columns 8 / 9 / 10 and its skip value
// column 13. An animation record gives the AI its near range (column 3), far range (column 4), kind
// (column 32: 11, 12, 13 attacks, 17 a charge attack), power value (column 33) and range row (column 37).
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

class CCombat;
class CCreature;
struct CStyleAnim;
struct CStyleMove;

// One order: six words.
struct CCombatAIOrder
{
    // Kinds of order.
    static constexpr int32_t kMove = 0;
    static constexpr int32_t kAnimation = 1;
    static constexpr int32_t kPause = 2;
    static constexpr int32_t kHeal = 3;
    static constexpr int32_t kNothing = 4;
    static constexpr int32_t kAttack = 5;

    // The move index (attack), animation id (animation, pause, heal), evade type -1..-4 (evade) or the
    // direction (movement: 0 forward, 1 back, 2 and 3 sideways, -1 to a point).
    int32_t m_nParam = 0;
    int32_t m_nKind = kNothing;
    // Distance, length in frames, amount to heal, or repeat count.
    float m_fAmount = 0.0f;
    // The destination of a movement to a point (zero for none).
    float m_afPoint[3] = {0.0f, 0.0f, 0.0f};
};

class CCombatAI;

// The orders of one AI, used as a stack: the newest runs first; at most ten are kept.
class CCombatAIOrderList
{
public:
    static constexpr int32_t kMaxOrders = 10;

    CCombatAIOrderList() { m_aOrders.reserve(5); }

    void Add(const CCombatAIOrder& order);
    // Asserts the index; an index outside gives a default order.
    CCombatAIOrder& GetAt(int32_t index);
    void RemoveAt(int32_t index);
    // The word, or -1 outside the list.
    int32_t GetParamAt(int32_t index) const;
    int32_t GetKindAt(int32_t index) const;
    void RemoveKind(int32_t kind);
    void TrimToTen();
    void Clear() { m_aOrders.clear(); }
    int32_t GetCount() const { return int32_t(m_aOrders.size()); }
    bool IsEmpty() const { return m_aOrders.empty(); }
    // The newest order's kind, -1 when empty.
    int32_t GetNewestKind() const { return GetKindAt(GetCount() - 1); }

    // ---- Execution (combatai_orders.cpp)
    // Whether the newest order may run now; plans anew when the list is empty or a re-plan is asked for.
    bool CanExecute(CCombatAI& ai);
    void ExecuteNewest(CCombatAI& ai);
    void PrepareAttack(CCombatAI& ai);
    // 1 when a movement started.
    int32_t StartMove(CCombatAI& ai);
    bool FaceTargetForAttack(CCombatAI& ai);
    bool ShouldEvadeAfter(CCombatAI& ai, int32_t move);

    int32_t m_bAttackExecuted = 0;
    int32_t m_bBackedOff = 0;
    int32_t m_bEvadePending = 0;

private:
    std::vector<CCombatAIOrder> m_aOrders;
};

// A marked point of an area the AI may walk to (kind 1 and active are the ones it takes).
struct CCombatAIAreaPoint
{
    Vector m_vPosition;
    int32_t m_nKind = 0;
    int32_t m_bActive = 0;
};

class CCombatAI
{
public:
    static constexpr int32_t kOptionCount = 6;
    enum Option
    {
        kOptionAttack = 0,
        kOptionBlock = 1,
        kOptionHeal = 2,
        kOptionMove = 3,
        kOptionSwitchStyle = 4,
        kOptionIdle = 5
    };
    // Tables by number.
    static constexpr int32_t kCombatAITable = 24;
    static constexpr int32_t kAttackPatternTable = 63;
    static constexpr int32_t kRankTable = 96;
    static constexpr int32_t kDifficultyTable = 93;
    static constexpr int32_t kRangeTable = 13;
    // Animation ids the AI plays.
    static constexpr int32_t kBlockAnimation = 74;
    static constexpr int32_t kPauseAnimation = 111;
    static constexpr int32_t kHealAnimation = 127;
    static constexpr int32_t kTiredPauseAnimation = 116;
    static constexpr int32_t kFarAnimation = 102;
    static constexpr int32_t kNoChiCrust = 180;
    static constexpr int32_t kPatternLength = 10;

    // The clock that seeds the random generator at construction (seconds are enough); tests replace it.
    static std::function<uint32_t()> s_SeedClock;
    // The marked points of the active area; none unless the world provides them.
    static std::function<std::vector<CCombatAIAreaPoint>()> s_AreaPoints;
    // The combat manager whose modifier table the weights consult (null: no modifiers).
    // Starts focus mode on a creature (the application installs it; nothing without it).
    static std::function<void(uint32_t)> s_ActivateFocusMode;
    static void SetCombatManager(CCombat* pCombat) { s_pCombat = pCombat; }
    static CCombat* GetCombatManager() { return s_pCombat; }

    CCombatAI();
    ~CCombatAI() = default;
    CCombatAI(const CCombatAI&) = delete;
    CCombatAI& operator=(const CCombatAI&) = delete;

    // ---- Record and lifecycle (combatai.cpp)
    int32_t SetTarget(uint32_t ownerId, uint32_t targetId, int32_t engaged);
    void StartCombat(uint32_t ownerId);
    void EndCombat();
    void ResetState();
    void ClearCombatState();
    bool IsActing(int32_t reset);

    void LoadProbabilities();
    void LoadRankValues();
    void LoadStyleData();
    void BuildMoveGroups();
    int32_t SetAttackPattern(int32_t row);

    int32_t SetScriptValue(int32_t index, int32_t value);
    int32_t GetScriptValue(int32_t index) const;
    void ClearScriptValues();

    bool HasFlag(int32_t id) const;
    int32_t GetFlagValue(int32_t id) const;
    void SetFlag(int32_t id, int32_t on, int32_t value);
    void ClearFlags() { m_aFlags.clear(); }

    bool Roll(float probability);
    // A uniform draw in 0..1.
    static float Uniform();

    void ComputeOptionWeights(float* pWeights);
    void ApplyProbModifiers(float* pWeights);
    static void NormalizeProbabilities(int32_t count, float* pValues);
    static void BalanceModifiers(int32_t count, float* pValues);
    int32_t ChooseOption();

    int32_t PickClassMove(int32_t classIndex);
    int32_t GetPowerBand(int32_t power) const;
    int32_t MeetsMoveRequirements(int32_t move);
    float GetMoveFarRange(int32_t animIndex, int32_t styleId);
    float GetMoveNearRange(int32_t animIndex, int32_t styleId);

    // ---- Decisions (combatai_decisions.cpp)
    void UpdateAgainstTarget();
    void UpdateAgainstLockedTarget();
    void UpdateWithoutTarget();
    bool ReactToThreat();
    bool ReactToTargetMove();
    bool ShouldCounter();
    bool ShouldStrikeFromBlock();
    bool CanCounterThreat();
    bool CanBlockThreat();
    void PlanNext();
    int32_t PlanAttack(int32_t mode);
    void PlanBlock(int32_t flag);
    // A computed block length made usable: none (0) below 45 frames, at most 150, and 45 for nothing.
    static int32_t ClampBlockLength(int32_t computed);
    void PlanHeal();
    void PlanMove();
    void PlanStyleSwitch();
    void PlanIdle();
    void PlanPause(int32_t frames);
    void PlanEvade(int32_t type);
    void PlanApproach(float distance);
    void PlanBackOff(float distance);
    void PlanStrafe(float distance, int32_t side);
    void PlanMoveToPoint(float x, float y, float z, int32_t direction);
    void PlanSidestepCrowd();
    bool PlanSpacing();
    bool PlanMoveToAreaPoint();
    void StartEvade(int32_t type);
    void StopBlocking();
    void StopMoving();
    void OnTargetChanged();
    void TryFarAnimation();
    // 0 ahead, 1 behind, 2 and 3 the two sides.
    int32_t ClassifySide(const Vector& point, const Vector& facing, int32_t sidewaysOnly);
    CCreature* FindNearbyCreature(float distance);
    bool IsLineToTargetClear();
    bool HasReachedAttackRange();
    bool IsPausing();
    bool IsStunned() const;
    // The style move the creature's queue plays now; -1 for none.
    static int32_t CurrentQueuedMove(const CCreature& creature);
    static void FlushQueue(CCreature& creature);

    // ---- Execution and movement (combatai_orders.cpp)
    bool UpdateMovement(float dt);
    float GetMoveSpeed();
    bool IsFacingMoveDirection();
    void UpdateCircling();
    bool UpdateScriptedMoveLink();
    void MaybeSwitchFocusMode();

    // ---- Access
    CCreature* GetOwner() const;
    CCreature* GetTarget() const;
    uint32_t GetOwnerId() const { return m_nOwnerId; }
    CCombatAIOrderList& GetOrders() { return m_Orders; }
    float GetGap() const { return m_fGap; }
    float GetReadyFactor() const { return m_fReadyFactor; }
    int32_t GetRecoveryTime() const { return m_nRecoveryTime; }
    int32_t GetBlockTime() const { return m_nBlockTime; }
    int32_t GetLastOrderKind() const { return m_nLastOrderKind; }
    void SetLastOrderKind(int32_t kind);
    float GetAttackReach() const { return m_fAttackReach; }
    const std::vector<int32_t>& GetMoveGroup(int32_t group) const { return m_aMoveGroups[group & 3]; }

    // ---- State (public: the creature, the script commands and the tests read and set it)
    int32_t m_nReserved0 = -1;
    int32_t m_nReserved1 = -1;
    int32_t m_bEngaged = 0;
    float m_fGap = 0.0f;
    std::vector<int32_t> m_aHealAnimations{kHealAnimation};
    std::vector<int32_t> m_aPauseAnimations{kPauseAnimation};
    float m_afBaseWeights[kOptionCount] = {};
    float m_afFrameWeights[kOptionCount] = {};
    int32_t m_anScriptValues[kOptionCount] = {};
    int32_t m_nRecoveryTime = 0;
    int32_t m_nAggressiveness = 5;
    std::vector<int32_t> m_aMoveGroups[4];
    int32_t m_anBandLimits[2] = {0, 0};
    float m_fAttackReach = 0.0f;
    float m_fReachPlusOne = 0.0f;
    int32_t m_bHasChargeMoves = 0;
    int32_t m_nSmallestChiCost = 0;
    Vector m_vMoveDirection;
    Vector m_vMoveDestination;
    int32_t m_nMovementKind = 0;
    // The facing the movement was planned with: backing off and stepping aside keep it, so the move lasts
    // while the fighter still faces about that way.
    Vector m_vMoveFacing;
    int32_t m_nLastOrderKind = 0;
    int32_t m_anClassCodes[4] = {-1, 1, 256, 257};
    int32_t m_bRepositioning = 0;
    int32_t m_nForcedMode = 0;
    int32_t m_bReplan = 0;
    float m_fReadyFactor = 1.0f;
    int32_t m_bMoving = 0;
    int32_t m_bActing = 0;
    int32_t m_bAreaPoint = 0;
    int32_t m_nSpeedIndex = -1;
    int32_t m_bSpacing = 0;
    int32_t m_bClosedIn = 0;
    int32_t m_bApproached = 0;
    int32_t m_bCircling = 0;
    int32_t m_nPatternRow = 0;
    std::vector<int32_t> m_aPattern;
    int32_t m_nPatternCounter = 0;
    int32_t m_nPatternPosition = 0;
    std::vector<std::pair<int32_t, int32_t>> m_aFlags;
    std::vector<int32_t> m_aCandidates;
    int32_t m_nBlockTime = 0;
    int32_t m_bBlockReacted = 0;
    int32_t m_bCounterReacted = 0;
    int32_t m_bBlockedPath = 0;
    int32_t m_nStepCounter = 0;
    // Set when the creature leaves a fight while a temporary style is in use and switches back from it.
    int32_t m_bTempStyleMark = 0;
    // A script's movement order (CombatMoveTo): the facing it set, that the move is the script's, and the
    // script's tag for it.
    int32_t m_bScriptedFacing = 0;
    int32_t m_bMovedByScript = 0;
    int32_t m_nScriptMoveTag = -1;
    // Rank values [1] to [8] at indices 1..8 (index 0 unused). The combat AI does not read [4]: it marks a
    // boss, whose effects may be swapped for the rows' boss variants and last at most 5 s.
    static constexpr int32_t kRankBoss = 4;
    int32_t m_anRank[9] = {0, 0, 0, 0, 0, 3, 100, 0, 100};

private:
    friend class CCombatAIOrderList;

    // The owner's current style id (-1 without one), its move count, one of its moves and the animation
    // record a move plays; null when absent.
    int32_t CurrentStyleId() const;
    int32_t MoveCount() const;
    const CStyleMove* GetStyleMove(int32_t move) const;
    const CStyleAnim* GetMoveAnim(const CStyleMove& move) const;
    // The move's animation index counted after the shared animations when the style is chained.
    int32_t GetMoveAnimIndex(const CStyleMove& move) const;
    // Difficulty table column at the game's difficulty level (0 when absent).
    static float GetDifficultyValue(int32_t column);
    // Step speed × real frame time: shorter movements are not planned.
    float GetLeastMove();
    // Whether the move counts for the AI (step 1 of the style data).
    bool IsUsableAttack(const CStyleMove& move, int32_t* pKind) const;
    // ---- The owner's combat animation queue (combatai_queue.cpp)
    // Queues an entry of the animation and kind in the owner's current style; whether it was taken.
    bool QueueAnimationEntry(int32_t animation, int32_t kind);
    // Queues an evade animation (kind 11, no style).
    void QueueEvadeEntry(int32_t animation);
    // Queues the style move (with its combo predecessors) on the owner's queue.
    void QueueAttack(int32_t move);
    // Whether the owner's queue holds (or plays) an entry of the kind.
    bool QueueHoldsKind(int32_t kind) const;
    bool SegmentToTargetClear(bool* pHitSomething);
    // Whether another creature within 2.0 of the owner sees it as friendly or neutral.
    bool SeenAsFriendByCrowd();
    // The base services' generator (the attack candidates are drawn with it).
    uint32_t BaseRandom();
    uint32_t m_nBaseSeed = 0;

    uint32_t m_nOwnerId = 0xFFFFFFFFu;
    uint32_t m_nTargetId = 0xFFFFFFFFu;
    CCombatAIOrderList m_Orders;

    static CCombat* s_pCombat;
};

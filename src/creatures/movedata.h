// CMoveData, CMoveDataCreature and CMover: one movement step over the walk mesh.
//
// A caller fills a move-data record on its stack with a snapshot of the mover (position, velocity,
// facing, radius, speeds) and its wishes for this frame (wished velocity and facing); CMover turns it into
// one step: it turns facing and velocity toward the wished ones at the spin rate, accelerates, integrates
// the position, sweeps the path against the area's walk meshes, creatures and placeables, slides along what
// it hits, and hands the result back to the record, whose class decides what to do with it. CMoveData
// itself places an object at a point with collision; CMoveDataCreature is the record of a creature that
// walks under control and knows combat directions, turning in place and the locomotion animations.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CArea;
class CCreature;
class CGameObject;

// Flags of a move-data record.
constexpr uint32_t kMoveInstantTurn = 0x2;
constexpr uint32_t kMoveEvenWhenInvalid = 0x4;
constexpr uint32_t kMoveNoCollision = 0x8;

// The player's record of a move that slid last frame: the move it made, the move it wished, and how many
// frames in a row a move back against it was refused. Stepping refuses a move that would undo the last
// slide while the stick still pushes the same way, so a mover pressed into a corner does not jitter.
struct CPendingMove
{
    // Refusals stop after this many frames in a row.
    static constexpr int32_t kMaxFrames = 30;
    Vector m_vFrom;
    Vector m_vTo;
    int32_t m_nFrames = 0;
    int32_t m_bPending = 0;

    void Set(const Vector& from, const Vector& to, int32_t frames)
    {
        if (frames >= kMaxFrames)
        {
            m_bPending = 0;
            return;
        }
        m_vFrom = from;
        m_vTo = to;
        m_nFrames = frames;
        m_bPending = 1;
    }
    void Clear() { m_bPending = 0; }
};

class CMoveData
{
public:
    explicit CMoveData(CArea* pArea);
    virtual ~CMoveData() = default;

    virtual int32_t UsesDirectPlacement() const { return 1; }
    virtual class CMoveDataCreature* AsCreatureMoveData() { return nullptr; }
    virtual void SetWishedVelocity(const Vector& v) { m_vWishedVelocity = v; }
    virtual int32_t GetWalkMaterial() const { return m_nWalkMaterial; }
    virtual int32_t GetHeightMaterial() const { return m_nHeightMaterial; }
    virtual int32_t ApplyMove(const Vector& position, const Vector& facing, const Vector& velocity);
    virtual int32_t TurnInPlace() { return 0; }
    int32_t GetHitFlag() const { return m_nHitFlag; }
    void SetHitFlag() { m_nHitFlag = 1; }
    virtual void SetWalkMaterial(int32_t value) { m_nWalkMaterial = value; }
    void SetHeightMaterial(int32_t value) { m_nHeightMaterial = value; }
    // The pending move of the mover; only the player keeps one.
    virtual CPendingMove* GetPendingMove() { return nullptr; }
    int32_t HasPendingMove() { return GetPendingMove() != nullptr && GetPendingMove()->m_bPending != 0 ? 1 : 0; }
    void ClearPendingMove()
    {
        if (CPendingMove* pMove = GetPendingMove())
            pMove->Clear();
    }
    void SetPendingMove(const Vector& from, const Vector& to, int32_t frames)
    {
        if (CPendingMove* pMove = GetPendingMove())
            pMove->Set(from, to, frames);
    }

    int32_t m_bValid = 0;
    CArea* m_pArea = nullptr;
    // The mover handed to the area's free-point search.
    CGameObject* m_pWalkRecord = nullptr;
    uint32_t m_nFlags = 0;
    // 0 normal, 1 combat mode; any other value stops the step.
    int32_t m_nMode = 0;
    uint32_t m_nMoverId = 0xFFFFFFFFu;
    float m_fMaxSpeed = 0.0f;
    float m_fDt = 0.0f;
    float m_fAcceleration = 0.0f;
    // Degrees per second.
    float m_fSpinRate = 0.0f;
    float m_fRadius = 0.0f;
    float m_fHeight = 0.0f;
    float m_fAnimationSpeed = 1.0f;
    Vector m_vPosition;
    Vector m_vTarget;
    Vector m_vVelocity;
    Vector m_vWishedVelocity;
    Vector m_vFacing;
    Vector m_vWishedFacing;
    int32_t m_nWalkMaterial = 1;
    int32_t m_nHeightMaterial = 0;
    int32_t m_nHitFlag = 0;
    // Where ApplyMove of a plain record put the mover.
    Vector m_vResult;
};

class CMoveDataCreature : public CMoveData
{
public:
    explicit CMoveDataCreature(CCreature* pCreature);

    int32_t UsesDirectPlacement() const override { return 0; }
    CMoveDataCreature* AsCreatureMoveData() override { return this; }
    void SetWishedVelocity(const Vector& v) override;
    int32_t GetWalkMaterial() const override;
    int32_t GetHeightMaterial() const override;
    int32_t ApplyMove(const Vector& position, const Vector& facing, const Vector& velocity) override;
    int32_t TurnInPlace() override;
    void SetWalkMaterial(int32_t) override {}
    CPendingMove* GetPendingMove() override;

    // The direction of `move` seen from `facing`, snapped to eight: index 0 forward, 1 back, 2 left,
    // 3 right, 4 forward-left, 5 forward-right, 6 back-left, 7 back-right, and the snapped angle (degrees
    // clockwise). Either out pointer may be null.
    static void GetCombatMovementDirection(const Vector& facing, const Vector& move, float* pAngle, int32_t* pIndex);

    // The player's walking direction after its stick has had its say (the stick's x and y, forward
    // positive): a diagonal stick walks forward, a straight one straight.
    int32_t PlayerDirection(int32_t direction) const;
    // Stick deflections below this count as centred.
    static constexpr float kStickDeadZone = 0.1f;
    // The area whose fixed camera lets the player walk its diagonals in a fight without a target.
    static constexpr uint32_t kFixedAxisArea = 81;
    // The area that, under the application's alternate control scheme, keeps the player's aim as area 81
    // does.
    static constexpr uint32_t kAlternateControlArea = 58;

    // Where the player's upper body aims this step: the wished facing turned toward the stick, (0, 1, 0)
    // for anyone else and during a cutscene.
    Vector PlayerAimVector() const;
    // Whether the step hands the aim to the player's model: not for another creature, nor in a fight
    // without a target in area 81 (or 58 under the alternate control scheme), whose camera owns the aim.
    bool HandsAimToPlayer() const;

    CCreature* m_pCreature = nullptr;
    Vector m_vStick;
};

class CMover
{
public:
    // Turn animations.
    static constexpr int32_t kTurnLeft = 38;
    static constexpr int32_t kTurnRight = 39;
    static constexpr int32_t kTurnRunning = 312;
    static constexpr int32_t kTurnToRun = 318;
    // Slides one step may make along what it hits.
    static constexpr int32_t kMaxSlides = 5;
    // Clearance kept beyond the radius when sliding.
    static constexpr float kSlideClearance = 0.01f;

    // The step: 0 when nothing moved, else the step's code (1 clear).
    static int32_t Move(CMoveData& data);
    static int32_t Step(CMoveData& data);
    static Vector ResolveMove(CMoveData& data, Vector target, int32_t& code);
    // The end of a clear move: refused (the mover's position, code 0) when it would undo the pending slide,
    // else the target, recording the move as pending when it slid and clearing the record when it did not.
    static Vector CheckPendingMove(CMoveData& data, const Vector& wished, const Vector& target, bool slid,
                                   int32_t& code);
    // Moves shorter than this have no direction to compare.
    static constexpr float kPendingMinLength = 0.01f;
    // cos 135 degrees.
    static constexpr float kPendingBackCosine = -0.70710678f;
    // `from` turned about the up axis toward `to` by at most `degrees`.
    static Vector TurnToward(const Vector& from, const Vector& to, float degrees);
    static Vector NextFacing(const CMoveData& data);
    static Vector NextVelocity(const CMoveData& data);
    static void EulerStep(const Vector& acceleration, const Vector& velocity, const Vector& position,
                          Vector& outVelocity, Vector& outPosition, float dt);
    static bool IsWishStill(const CMoveData& data) { return Vector::IsZero(data.m_vWishedVelocity); }
};

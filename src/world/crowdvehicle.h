// CCrowdVehicle: one walker of a crowd, a steered point. Every frame it sums weighted steering forces (seek
// its goal, keep apart from its neighbours, shy away from the player and the henchman, stay off blocked
// ground, stay inside the crowd's outline), turns the force into a velocity no faster than its
// appearance's walk (or, with the player close, run) rate, moves, faces its velocity and picks the
// animation of its model.
//
// States: 1 wants a new goal (the crowd picks one), 2 walks to its goal, 3 lingers at the goal (1 s),
// 6 idles (0 to 4 s). Velocities are distances per frame.
#pragma once

#include "base/vectormath.h"

#include <cstdint>
#include <memory>

class CCreatureAnimBase;
class CCreatureAppearance;
class CCrowdBlueprint;
class CCrowdObject;

// A goal point of a crowd ("GoalList").
struct CCrowdGoal
{
    static constexpr uint8_t kTypeEntry = 2;
    static constexpr uint8_t kTypeExit = 3;
    static constexpr int32_t kActionCount = 4;

    uint8_t m_nType = 0;
    Vector m_vPosition;
    float m_fRadius = 0.0f;
    // Kept and saved; the arrival linger does not use it.
    float m_fLoiter = 0.0f;
    // Only the first one is played: 2 talk, 3 scratch, 4 browse.
    uint8_t m_aActions[kActionCount] = {1, 1, 1, 1};
};

class CCrowdVehicle
{
public:
    static constexpr float kMaxForce = 10.0f;
    static constexpr float kMaxSpeed = 0.06f;
    static constexpr float kMass = 10.0f;
    // The neighbourhood radius.
    static constexpr float kRadius = 2.0f;
    static constexpr float kMovingSpeed = 0.005f;
    static constexpr float kResnapDrift = 0.0025f;
    // Chance in kIdleDice of starting to idle on a full steering frame.
    static constexpr int32_t kIdleChance = 25;
    static constexpr int32_t kIdleDice = 10000;

    static constexpr uint8_t kStateChooseGoal = 1;
    static constexpr uint8_t kStateWalking = 2;
    static constexpr uint8_t kStateAtGoal = 3;
    static constexpr uint8_t kStateIdle = 6;
    static constexpr uint8_t kActionWalking = 5;

    // Animations the walkers play besides the blueprint's.
    static constexpr int32_t kAnimRun = 4;
    static constexpr int32_t kAnimPause = 8;
    static constexpr int32_t kAnimPauseLast = 12;

    CCrowdVehicle();
    ~CCrowdVehicle();
    CCrowdVehicle(const CCrowdVehicle&) = delete;
    CCrowdVehicle& operator=(const CCrowdVehicle&) = delete;

    // One frame; `full` on the crowd's full steering frames. Returns the steering force.
    Vector Step(const Vector& centre, float radius, const Vector& playerPosition, const CCrowdVehicle* vehicles,
                int32_t count, bool full, const CCrowdBlueprint* pBlueprint, const CCrowdObject& crowd,
                const Vector& secondPoint);

    // Forward = the normalized direction, side = forward × (0, 0, 1).
    void SetHeading(const Vector& direction);
    // The point with z from the active area's ground; the model follows.
    void PlaceAt(const Vector& point);

    // ---- Behaviours: each force has z = 0.
    Vector Seek(const Vector& playerPosition);
    Vector Separate(const CCrowdVehicle* vehicles, int32_t count) const;
    Vector AvoidPoints(const Vector& playerPosition, const Vector& secondPoint);
    Vector Idle();
    Vector StayInside(const Vector& centre, const CCrowdObject& crowd) const;
    Vector AvoidBlockedGround() const;

    // Takes the model out of its scene and deletes it (the appearance stays); with `appearance` the
    // appearance goes too.
    void DropModel(bool appearance);
    // Takes a binding and an appearance made for this vehicle (the crowd's activation).
    void SetModel(std::unique_ptr<CCreatureAnimBase> pModel, std::unique_ptr<CCreatureAppearance> pAppearance);
    CCreatureAnimBase* GetModel() const { return m_pModel.get(); }
    CCreatureAppearance* GetAppearance() const { return m_pAppearance.get(); }

    Vector m_vPosition;
    Vector m_vTarget;
    Vector m_vVelocity;
    Vector m_vSteer;
    Vector m_vSide;
    Vector m_vForward;
    uint8_t m_nAction = 0;
    uint8_t m_nState = kStateWalking;
    float m_fTimer = 0.0f;
    int32_t m_bPlayerNear = 0;
    int32_t m_nCurrentAnimation = -1;
    const CCrowdGoal* m_pGoal = nullptr;
    float m_fGroundDrift = 0.0f;

private:
    void Animate(const CCrowdBlueprint* pBlueprint, const CCrowdObject& crowd, float frameTime);

    std::unique_ptr<CCreatureAnimBase> m_pModel;
    std::unique_ptr<CCreatureAppearance> m_pAppearance;
};

// Whether a hex-grid cell of the active area lies under (x, y) and lets a walker in (its cost below 254).
// False without an active area.
bool CrowdGroundIsOpen(float x, float y);
// The game clock's share of this frame in seconds; 0 without an application.
float CrowdFrameTime();

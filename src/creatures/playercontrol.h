// CPlayerControl: turns the player's analogue movement input into the player creature's motion each frame.
//
// The input layer writes the two stick words; the application calls Update once a frame with the real
// frame time. In free play (input state 5) and combat (0) the stick is mapped into the world relative to the
// player's facing (or to the camera), becomes a wished velocity and facing in a creature move-data record,
// and one movement step runs. In any other input state (a panel, a movie) the stick is ignored and the
// player coasts to a stop under a drag model, one Runge-Kutta step a frame.
#pragma once

#include "base/vectormath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

class CPlayerCreature;
class ICamera;

// Velocity and position of the coasting player (six floats).
struct CPlayerMotionState
{
    Vector m_vVelocity;
    Vector m_vPosition;

    CPlayerMotionState operator+(const CPlayerMotionState& other) const
    {
        return {m_vVelocity + other.m_vVelocity, m_vPosition + other.m_vPosition};
    }
    CPlayerMotionState operator*(float s) const { return {m_vVelocity * s, m_vPosition * s}; }
    // A zero divisor gives the zero state.
    CPlayerMotionState operator/(float s) const
    {
        if (s == 0.0f)
            return {};
        return {m_vVelocity * (1.0f / s), m_vPosition * (1.0f / s)};
    }
};

class CPlayerControl
{
public:
    // Input states in which the stick drives the player: combat and free play.
    static constexpr int32_t kInputStateCombat = 0;
    static constexpr int32_t kInputStateFreePlay = 5;
    // Below this speed on both axes a coasting player stops at once.
    static constexpr float kCoastStopSpeed = 0.25f;
    // The area and camera behaviour whose fixed side view maps the stick to fixed axes.
    static constexpr uint32_t kFixedAxisArea = 81;
    static constexpr int32_t kFixedAxisCamera = 4208;

    CPlayerControl(uint32_t playerId, ICamera* pCamera);

    // The enabling call: the player is looked up from its id from now on.
    void Enable() { m_nPlayerWord = 1; }
    bool IsEnabled() const { return m_nPlayerWord != 0; }
    CPlayerCreature* GetPlayer() const;
    // Forward is negative.
    void SetStickY(float value) { m_fStickY = value; }
    void SetStickX(float value) { m_fStickX = value; }
    float GetStickX() const { return m_fStickX; }
    float GetStickY() const { return m_fStickY; }
    // Once a frame with the real frame time. 0 when the coasting path finds no player, camera or a live one.
    int Update(float dt);
    // The direct path: one movement step from the stick. 1.
    int DriveFromInput(float dt);
    // 6.0 without a player; else the appearance's player top speed, doubled in focus mode (status 18).
    float GetMaxSpeed() const;
    void SetMaxSpeed(float value);
    // The drag model: "DRIVEACCL" × direction − ("DRIVEACCL" ÷ top speed) × the state's velocity.
    Vector Acceleration(const CPlayerMotionState& state, const Vector& direction) const;
    // Sum of the two deflections, at most 1.0.
    static float SpeedFactor(float stickX, float stickY) { return std::min(std::fabs(stickX) + std::fabs(stickY), 1.0f); }
    // Stops the coasting motion (an evade, a conversation).
    void ZeroMotion() { m_State = m_Next = CPlayerMotionState{}; }
    void SetPlayerId(uint32_t id) { m_nPlayerId = id; }
    uint32_t GetPlayerId() const { return m_nPlayerId; }
    const CPlayerMotionState& GetState() const { return m_State; }
    // The application's input state; tests and tools may answer for it.
    static int32_t (*s_pfnInputState)();
    // The campaign camera's behaviour type; -1 until camera behaviours exist.
    static int32_t (*s_pfnCameraBehaviorType)();
    // The input option that lets the player walk backwards sideways out of combat.
    static int32_t s_bBackPedal;

    int32_t m_nPlayerWord = 0;
    ICamera* m_pCamera = nullptr;
    int32_t m_bCameraRelative = 0;
    float m_fStickY = 0.0f;
    float m_fStickX = 0.0f;
    int32_t m_nAxisLatch = 0;
    float m_fOutsideStickX = 0.0f;
    float m_fInsideStickX = 0.0f;
    CPlayerMotionState m_Next;
    CPlayerMotionState m_State;
    Vector m_vPreviousPosition;
    uint32_t m_nPlayerId;
    // Set while a cutscene holds the player: the stick is not read and the player coasts to a stop.
    int32_t m_bHold = 0;

private:
    int Coast(float dt);
    bool InFixedAxisView(const CPlayerCreature& player) const;
};

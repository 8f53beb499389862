// ChaseController: makes a camera follow a target gob with spring smoothing.
//
// The camera circles a smoothed point (the target's position plus an offset) at a distance, a heading (yaw)
// and a pitch; turn, tilt and speed are impulses that the next update consumes. Key lines ("dist 12",
// "clampdist TRUE", ...) set the fields. The camera creates it for SetChaseTarget and owns it.
#pragma once

#include "base/vectormath.h"
#include "scene/weakref.h"

class ICamera;
class ISceneGob;

class ChaseController
{
public:
    // The current point starts at the target's position.
    ChaseController(ICamera& owner, ISceneGob& target);
    ChaseController(const ChaseController&) = delete;
    ChaseController& operator=(const ChaseController&) = delete;
    ~ChaseController() = default;

    // One key line: the first word names the field (any case), the value follows; a number, three numbers
    // for "offset", or TRUE / FALSE for the switches. Unknown keys and unreadable values change nothing.
    // 1 when a field was set.
    int ParseKey(const char* line);
    // Consumes the impulses, applies the clamps, eases the current point toward the target and turns and
    // places the camera. False once the target is gone (nothing is moved then).
    bool Update(float dt);

    ISceneGob* GetTarget() const { return m_target.Get(); }
    const Vector& GetCurrent() const { return m_vCurrent; }

    Vector offset{0.0f, 0.0f, 1.0f};
    float dist = 8.0f;
    float speed = 0.0f;
    float spring = 1.0f;
    float yaw = 0.0f;
    float turn = 0.0f;
    float pitch = 45.0f;
    float tilt = 0.0f;
    float clampyaw = 0.0f;
    float minyaw = 0.0f;
    float maxyaw = 360.0f;
    float clamppitch = 0.0f;
    float minpitch = 0.0f;
    float maxpitch = 360.0f;
    float clampdist = 0.0f;
    float mindist = 0.0f;
    float maxdist = 10.0f;

private:
    ICamera& m_owner;
    WeakRef<ISceneGob> m_target;
    Vector m_vCurrent;
};

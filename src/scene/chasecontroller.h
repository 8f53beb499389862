// ChaseController: makes a camera follow a target gob with spring smoothing.
//
// The camera circles a smoothed point (the target's position plus an offset) at a distance, a heading (yaw)
// and a pitch; turn, tilt and speed are impulses that the next update consumes. Key lines ("dist 12",
// "clampdist TRUE", ...) set the fields. The camera creates it for SetChaseTarget and holds it as its
// gob's controller, owned.
#pragma once

#include "base/vectormath.h"
#include "models/gob.h"
#include "scene/weakref.h"

class ISceneGob;

class ChaseController : public GobController
{
public:
    // The current point starts at the target's position.
    ChaseController(Gob& owner, ISceneGob& target);
    ~ChaseController() override;

    // One key line: the first word names the field (any case), the value follows; a number, three numbers
    // for "offset", or TRUE / FALSE for the switches. Unknown keys and unreadable values change nothing.
    // 1 when a field was set.
    int ParseKey(const char* line) override;
    // Updates the target first, then consumes the impulses, applies the clamps, eases the current point
    // toward the target and turns and places the owner. Once the target is gone the owner's controller is
    // cleared, which deletes this controller. Always true.
    bool Update(float dt) override;
    int32_t GetType() const override { return 1005; }
    ChaseController* AsChaseController() override { return this; }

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
    WeakRef<ISceneGob> m_target;
    Vector m_vCurrent;
};

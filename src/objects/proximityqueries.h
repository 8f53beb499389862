// The world services the registry's proximity queries (CObjectStorage::GetObjectsInRadius,
// GetNthNearestObjectOfType, GetNextInteractionTarget, implemented in objects/proximityqueries.cpp) rely on
// but do not own: a placeable's walk-to points and its model's rotation, the area's line-of-sight test,
// and two values of the player's targeting.
//
// CProximityWorld is responsible for answering those questions. The default instance answers with what
// the world offers today: the placeables' own walk-to points and rotation, nothing blocks a line
// of sight (areas have no collision test yet), the selection is the player creature's, and the player's
// targeting pass is never running. The area and placeable code replace the answers as their parts arrive;
// tests install their own instance.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class CArea;
class CArtPlaceable;

class CProximityWorld
{
public:
    virtual ~CProximityWorld() = default;

    // The placeable-local walk-to point of the placeable's current state nearest to `point`, or null
    // when the state has none. The pointer stays valid until the placeable changes state.
    virtual const Vector* GetNearestWalkToPoint(CArtPlaceable& placeable, const Vector& point);
    // The world rotation of the placeable model's scene object.
    virtual Quaternion GetModelOrientation(CArtPlaceable& placeable);
    // The area's hit test from `from` to `to` ignoring object `skipId`, for a creature target or a
    // placeable target (each prepares its own hit record; step 0.1, height 2.0). 1 when the line is free.
    virtual int HitTest(CArea* area, const Vector& from, const Vector& to, uint32_t skipId, bool creatureTarget);
    // The object the player has selected for interaction; the invalid id for none.
    virtual uint32_t GetPlayerSelectedObjectId();
    // Whether the player's per-frame targeting pass is running (the player sets it around its call).
    virtual bool IsTargetingPassRunning();
};

// The services the queries use now; never null.
CProximityWorld& GetProximityWorld();
// Installs the services (not owned); null restores the default ones.
void SetProximityWorld(CProximityWorld* world);

// Capacity of the nearest list and of the interaction target records.
constexpr int kNearestListSize = 31;
constexpr int kInteractionRecordLimit = 32;

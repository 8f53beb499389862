// Dangly bones: parts that hang from their parent and swing under gravity, wind, the motion of their
// pivot and damping, inside a cone around their local gravity and outside their collision volumes.
//
// A bone's direction is its local +x axis in world space. Each frame the gob update solves every chain
// root (SolveDanglyChain) from the world transform of the part it hangs from; the children that are dangly
// bones follow from the bone's tip. A bone pushed into a volume it cannot leave swings back to its rest
// direction over 0.3 s (mode 1) and then simulates again.
#pragma once

#include <cstdint>

#include "base/vectormath.h"

class CdVolume;
class DanglyBonePart;

// Simulation modes of a bone.
enum DanglyMode : int32_t
{
    kDanglySimulating = 0,
    kDanglyReturning = 1,
};

// The longest step a bone is simulated with, and the time it takes to swing back to rest.
constexpr float kDanglyMaxStep = 0.05f;
constexpr float kDanglyReturnTime = 0.3f;

// Puts the bone and its dangly children at rest under the parent transform and restarts them (the chain
// initialiser of a settle or a new part tree).
void UpdateDanglyChain(DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation);
// Mode 0 restarts the bone, mode 1 starts its swing back to rest; its children are left alone.
void ResetDanglyBone(DanglyBonePart& bone, int32_t mode, const Vector& parentPosition,
                     const Quaternion& parentOrientation);
// One frame of the bone and, depth first, of its dangly children.
void SolveDanglyChain(DanglyBonePart& bone, const Vector& parentPosition, const Quaternion& parentOrientation);

// Puts the direction back inside the bone's cone around its local gravity.
void ApplyDanglyConeLimit(const DanglyBonePart& bone, const Quaternion& parentOrientation, Vector& direction);

// Result codes of the collision check: 0 free, 1 resolved (the direction moved out), 2 stuck, 100 the
// result is no unit direction.
struct DanglyCollision
{
    int32_t code = 0;
    Vector normal;
    float fraction = 1.0f;
};
// Tests the direction's tip against the bone's volumes and, when it touches, turns the direction out of
// them towards `wanted`.
DanglyCollision ResolveDanglyCollision(const DanglyBonePart& bone, Vector& direction, const Vector& pivot,
                                       const Vector& wanted);
// The angle (radians, at most `limit`) the tip must swing about the axis to leave the volume: code 0 with
// the angle, 2 when no free angle exists up to the limit.
int32_t LimitDanglySwing(const DanglyBonePart& bone, const CdVolume& volume, const Vector& pivot,
                         const Vector& direction, const Vector& axis, float limit, float* outAngle);

// a × b normalized, or a vector perpendicular to a when the two are (nearly) parallel.
Vector UnitCrossOrPerpendicular(const Vector& a, const Vector& b);

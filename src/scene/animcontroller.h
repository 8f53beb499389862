// Animation controllers: evaluating the keys of one Controller of an animation node.
//
// A controller animates one value of a model part (its position, orientation or another float or vector
// that the part classes expose) from consecutive keys in its node's arrays: key times are unsigned ticks of
// 1/256 second, values 32-bit words (floats, or packed quaternions kept bit for bit in the float pool).
// The value kind is the low four bits of the column code, bits 4-5 the interpolation (1 Bezier, three
// entries a key). Every evaluation first checks the controller against its node's arrays, since the data
// come from model files: a controller with no key or with keys outside the arrays evaluates to nothing,
// and times before the first key or after the last take the end keys.
#pragma once

#include <cstdint>

#include "base/vectormath.h"
#include "models/modelrecords.h"

// The value kinds of a column code.
enum ControllerValueKind : int
{
    kControllerFloat = 1,
    kControllerVector = 2,
    kControllerQuaternion = 3,
    kControllerPacked32 = 4,
    kControllerPacked64 = 5,
};

// The target code of a part's position: vector controllers of this target are scaled by the position scale.
constexpr int32_t kControllerTargetPosition = 8;
constexpr int32_t kControllerTargetOrientation = 20;

// The factor of position values, set by the animation driver from the instance it is about to apply.
extern float g_fAnimationPositionScale;

// Whether every key of the controller lies inside its node's key-time and value arrays, it has a key, and
// its column code is known.
bool IsControllerUsable(const NodeController& controller, const AnimNode& node);

// A key's time in seconds.
float GetControllerKeyTime(const NodeController& controller, const AnimNode& node, int32_t key);

// The evaluation operations are Controller's own (models/modelrecords.h): FindKey, GetQuaternionKey,
// EvaluateFloat, EvaluateVector, EvaluateQuaternion, SampleFloatWeighted and SampleVectorWeighted.

// Pose sampling of orientations: each pair k gives r_k = slerp(R, key at time byte / 255 s, weight byte / 255)
// with R the key at time 0; the pairs are averaged by weight into Q, and the result is
// `expression` x inverse(R) x Q (just `expression` without pairs).
int SampleQuaternionWeighted(const NodeController& controller, const AnimNode& node, const uint8_t* pairs,
                             int32_t pairByteCount, const Quaternion& expression, Quaternion* out);

// The value of the key the key search finds for the time, without interpolation (the last key after the
// end): the pose a library animation holds at that time. 0 when the controller is not of the kind.
int SampleFloatKey(const NodeController& controller, const AnimNode& node, float time, float* out);
int SampleVectorKey(const NodeController& controller, const AnimNode& node, float time, Vector* out);
int SampleQuaternionKey(const NodeController& controller, const AnimNode& node, float time, Quaternion* out);

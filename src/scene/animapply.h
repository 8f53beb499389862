// Laying one animation over a gob's part tree at a time and a weight, with motion nodes that carry the gob
// and root motion reported to the gob's notification listeners.
#pragma once

#include <cstdint>

class Part;
struct ModelNode;
struct AnimNode;
struct Controller;
struct Vector;

// From `part` and the animation's root node: finds where the animation starts and applies its tree. A from
// time below -95 blends the values at the to time over the parts' current values by the weight; otherwise
// the values are the blend of the animation at the from time and at the to time, replacing the current
// ones. Times are taken within 0..256 seconds.
void ApplyAnimation(Part* part, ModelNode* root, uint8_t byte, float fromTime, float toTime, float weight);
// The pair where an animation applies: pass-through nodes (one child, no controllers) are stepped over,
// then the "animroot" of the animation, when it names a node below the part, is walked down to.
bool FindAnimationStart(Part* part, ModelNode* node, Part** outPart, ModelNode** outNode);
// The floats a controller drives in the part and their count (1, 3 or 4: a quaternion w first); null when
// the part has no such value.
float* GetControllerTarget(Part* part, const Controller& controller, int* count);
// The rest value a vector controller's keys are offsets from (the part's node position); false for none.
bool GetControllerRestVector(const Controller& controller, const Part* part, Vector* out);

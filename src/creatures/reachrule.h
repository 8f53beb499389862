// How far a creature reaches: an object whose interaction point lies at horizontal squared distance d²
// from the creature, with interaction radius r, is reached when d² <= 5 (r + 0.1)² + 0.5 for a creature
// and d² <= 10 (r + 0.1)² + 0.5 for any other object. A creature is used from where it stands, with
// radius 1.5 (0.6 + 0.9). The check-move-to-object action and a click on a creature both ask it.
#pragma once

#include "base/vectormath.h"

namespace ReachRule
{
constexpr float kSlack = 0.1f;
constexpr float kCreatureRadius = 1.5f;

inline bool Reaches(float distanceSq, float radius, bool creatureTarget)
{
    const float r = radius + kSlack;
    return distanceSq <= (creatureTarget ? 5.0f : 10.0f) * r * r + 0.5f;
}

inline float HorizontalDistanceSq(const Vector& a, const Vector& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}
} // namespace ReachRule

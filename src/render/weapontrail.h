// Weapon trails on screen: the blade quad mirrored about the blade line and, behind it, a ribbon swept
// through the part's recorded world transforms. The ribbon's edges are the blade's side corners as they
// were at each earlier moment, in equal steps of sample age, tapered towards the blade's root with age.
//
// Trails draw without depth writes, so the scene draws them after every gob (BeginWeaponTrailPass at the
// start of its world stage, DrawWeaponTrailPass after the last gob bucket): a gob drawn after a trail
// would otherwise cover it.
#pragma once

#include <cstdint>
#include <vector>

#include "base/vectormath.h"

struct WeaponTrailNode;
class WeaponTrailPart;

struct WeaponTrailVertex
{
    float u = 0.0f;
    float v = 0.0f;
    Vector position; // in the part's own frame
};

// One immediate-mode quad, its four vertices in the order written (drawn as a fan).
struct WeaponTrailQuad
{
    WeaponTrailVertex corners[4];
};

// The most ribbon quads one trail draws: a model's segment interval of 0, or a tiny one, would otherwise
// never finish the sweep.
constexpr int kMaxWeaponTrailRibbonQuads = 2048;

// Every quad of the trail in drawing order: the blade quad and its mirror first, then the ribbon.
// `position` and `orientation` are the part's world transform now.
void BuildWeaponTrailQuads(const WeaponTrailNode& node, const WeaponTrailPart& part, const Vector& position,
                           const Quaternion& orientation, std::vector<WeaponTrailQuad>& out);

// From here until DrawWeaponTrailPass, rendered trails wait with their world matrix instead of drawing.
void BeginWeaponTrailPass();
// Draws the trails that waited (each once, with the matrix of its last walk) and ends the wait.
void DrawWeaponTrailPass();
// Whether trails are waiting for the pass now.
bool IsWeaponTrailPassOpen();
// Quads written by every trail draw since start (a running count).
uint64_t GetWeaponTrailQuadsDrawn();

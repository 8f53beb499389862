// The animated scene parameters: the values of the active area's scene and of the engine's settings that
// engine animations glide and that the campaign can remember and restore, by identifier.
//
//   0        focus-trail strength (engine setting)
//   1, 2     fog range start and end
//   3, 4     ocean Fresnel value and ocean height
//   5-8      ocean wave heights 1-4        9-12   ocean wave offsets 1-4
//   13-16    ocean wave frequencies 1-4    17-20  ocean wave X directions 1-4    21-24  Y directions 1-4
//   25       fourth bloom parameter (engine setting)
//   100      fog colour                    101    ocean clip values (third 0)
//   102      bloom parameters 1-3          103    wind vector               104    wind angles in degrees (third 0)
//
// Scene values read 0 while no area with a scene is active.
#pragma once

#include "base/vectormath.h"

#include <cstdint>

inline constexpr int32_t kAnimatedFloatFirst = 0;
inline constexpr int32_t kAnimatedFloatLast = 25;
inline constexpr int32_t kAnimatedVectorFirst = 100;
inline constexpr int32_t kAnimatedVectorLast = 104;

// The present value of a float parameter; 0 (with a warning) for an identifier outside 0-25.
float GetAnimatedFloatParameter(int32_t identifier);
// The present value of a vector parameter; the zero vector (with a warning) outside 100-104.
Vector GetAnimatedVectorParameter(int32_t identifier);
// Writes a float parameter (the other values of a shared setting kept); nothing (with a warning) outside 0-25.
void SetAnimatedFloatParameter(int32_t identifier, float value);
// Writes a vector parameter; 104 writes the wind direction angles from its first two values. Nothing (with
// a warning) outside 100-104.
void SetAnimatedVectorParameter(int32_t identifier, const Vector& value);

// Writer of a placeable's walk-mesh text (2053 "pwk", "PWK v1.0"): per state of its machine an optional
// mesh (vertices and faces with their surface-material row) and the points where a creature stands to
// use the placeable.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

struct PwkWalkTo
{
    std::array<float, 3> position{};
    float orientation = 0.0f;
};

struct PwkState
{
    bool withMesh = false;
    std::vector<std::array<float, 3>> vertices;
    // Three vertex indices and the surface-material row.
    std::vector<std::array<int32_t, 4>> faces;
    std::vector<PwkWalkTo> walkTo;
};

struct Pwk
{
    std::vector<PwkState> states;
};

// "PWK v1.0", "States %d", then per state "State", "WalkMesh 0|1", ("Verts", "Faces" and their lines),
// "WalkToPoints %d" and per point "WalkTo", "Position %f %f %f", "Orientation %f". Lines end in LF.
std::string BuildPwkText(const Pwk& pwk);

// A flat box of faces blocking the rectangle (x0, y0)-(x1, y1) between heights 0 and `height`: its four
// upright sides, two triangles each, with the material row given.
PwkState BlockingBoxState(float x0, float y0, float x1, float y1, float height, int32_t material);

} // namespace veskwriters

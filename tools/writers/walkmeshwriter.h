// Writer of the room walk-mesh file (2016 "wok"): the 108-byte header, the vertices, the faces with their
// normals and plane distances, the box tree, the per-face values and the material words, byte for byte
// as the game's reader (world/walkmeshdata.h) lays them out.
#pragma once

#include "writers/bytes.h"

#include <array>
#include <cstdint>
#include <vector>

namespace veskwriters
{

struct WalkMeshTriangle
{
    std::array<uint16_t, 3> vertices{};
    // The surface-material row; the material word written for the face is material << 4 | flags.
    uint32_t material = 0;
    uint32_t flags = 0;
};

struct WalkMesh
{
    uint32_t worldSpace = 0;
    std::array<float, 3> headerPoints[2]{};
    std::array<float, 3> position{};
    std::array<float, 3> pivot{};
    // w first.
    std::array<float, 4> orientation{1.0f, 0.0f, 0.0f, 0.0f};
    std::vector<std::array<float, 3>> vertices;
    // Front side by the right-hand rule (counter-clockwise seen from the front).
    std::vector<WalkMeshTriangle> faces;
    bool withFaceValues = false;
};

// Header field offsets the tests patch to make broken files.
constexpr size_t kWokVertexCount = 48;
constexpr size_t kWokFaceCount = 56;
constexpr size_t kWokFaceOffset = 72;
constexpr size_t kWokNodeCount = 76;
constexpr size_t kWokNodeOffset = 80;
constexpr size_t kWokHeaderSize = 108;
constexpr size_t kWokFaceSize = 28;
constexpr size_t kWokNodeSize = 40;

// The file; the box tree splits the faces at the median of their centres along the box's longest axis,
// and every node comes after its parent.
Bytes BuildWalkMesh(const WalkMesh& mesh);

// A flat rectangle from (x0, y0) to (x1, y1) at height z, cut into cellsX × cellsY squares of two
// upward-facing triangles each; the faces get the material and flags given.
WalkMesh FlatWalkMesh(float x0, float y0, float x1, float y1, float z, int cellsX, int cellsY, uint32_t material,
                      uint32_t flags);

} // namespace veskwriters

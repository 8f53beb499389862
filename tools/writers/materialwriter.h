// Writer of the binary material file (3011 "mab"): the size word 292, then the 292-byte record (render
// path, opacities, multipliers, flags, diffuse and ambient, six unused texture words, the blend pair, the
// starting reference count, six 32-byte texture names and the material id), byte for byte as the
// renderer's reader (render/material.h) lays it out.
#pragma once

#include "writers/bytes.h"

#include <array>
#include <cstdint>
#include <string>

namespace veskwriters
{

// The record with the renderer's defaults.
struct MabMaterial
{
    int32_t renderPathId = -1;
    int32_t opacity1 = 1;
    int32_t opacity2 = 1;
    float cubeMultiplier = 0.0f;
    float bumpCoordMultiplier = 1.0f;
    float terrainCoordMultiplier = 1.0f;
    float falloff = 0.0f;
    float waterAlpha = 1.0f;
    uint8_t bumpMapIsSpecular = 0;
    uint8_t doubleSided = 0;
    std::array<float, 3> diffuse{0.5f, 0.5f, 0.5f};
    std::array<float, 3> ambient{0.2f, 0.2f, 0.2f};
    // Blend codes: (0, 1) alpha blending, (0, 2) additive, (2, 3) opaque with an alpha test.
    int32_t blendSrc = 0;
    int32_t blendDest = 1;
    int32_t refCount = 0;
    // Texture0 to Texture3, the bump map and the environment map; at most 31 characters each.
    std::array<std::string, 6> textures{"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"};
    int32_t id = -1;
};

constexpr int32_t kMabRecordSize = 292;

// The 296 bytes of the file. Throws std::invalid_argument for a texture name longer than 31 characters.
Bytes BuildMaterial(const MabMaterial& material);

} // namespace veskwriters

// GLSL generation for the GL device: the fixed-function vertex and pixel pipelines, rebuilt as shaders from the
// state that selects them, and the wrappers that turn a named shader body into a complete stage.
//
// Every program shares one interface so that any vertex half links with any pixel half: vertex attributes at
// fixed locations by usage (below) and the varyings vColor0, vColor1, vTex0..vTex7, vFog (fog factor) and
// vFogDepth (eye depth for per-pixel fog). Positions leave the vertex stage in the device's clip space; the
// wrapper then moves them by half a pixel so pixel centres fall where the device puts them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace vesk::gl
{

// Attribute locations by vertex usage.
enum AttributeLocation : uint8_t
{
    kAttrPosition = 0,
    kAttrBlendWeight = 1,
    kAttrBlendIndices = 2,
    kAttrNormal = 3,
    kAttrPSize = 4,
    kAttrColor0 = 5,
    kAttrColor1 = 6,
    kAttrTexCoord0 = 7, // .. 14 for sets 0..7
    kAttrTangent = 15,
    kAttrCount = 16,
};

constexpr int kFFStages = 8;
constexpr int kFFLights = 8;

// Selects one generated fixed-function vertex stage. Plain bytes, compared and hashed as memory.
struct FFVertexKey
{
    uint8_t pretransformed = 0; // positions are screen x, y, z and 1/w
    uint8_t hasNormal = 0;
    uint8_t hasColor0 = 0;
    uint8_t hasColor1 = 0;
    uint8_t hasPSize = 0;
    uint8_t lighting = 0;
    uint8_t normalizeNormals = 0;
    uint8_t localViewer = 0;
    uint8_t specularEnable = 0;
    uint8_t colorVertex = 0;
    uint8_t diffuseSource = 0; // material colour sources: 0 material, 1 colour 0, 2 colour 1
    uint8_t specularSource = 0;
    uint8_t ambientSource = 0;
    uint8_t emissiveSource = 0;
    uint8_t fogVertexMode = 0; // 0 none (factor from colour 1 alpha), 1 exp, 2 exp2, 3 linear
    uint8_t rangeFog = 0;
    uint8_t pointScale = 0;
    uint8_t flatShade = 0;
    uint8_t lightType[kFFLights] = {}; // 0 off, else the light type
    uint8_t inputTexDims[kFFStages] = {}; // components of each input set, 0 when absent
    uint8_t texSource[kFFStages] = {};    // per stage: input set
    uint8_t texGen[kFFStages] = {};       // per stage: generation mode 0..4
    uint8_t texTransform[kFFStages] = {}; // per stage: transform count 0..4
    uint8_t texStages = 0;                // stages whose coordinates are computed
    uint8_t pad[3] = {};

    bool operator==(const FFVertexKey& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};

// One texture stage of the fixed-function pixel stage.
struct FFStageKey
{
    uint8_t colorOp = 1; // 1 disabled: this and every later stage do nothing
    uint8_t colorArg[3] = {}; // arg0, arg1, arg2 with modifiers
    uint8_t alphaOp = 1;
    uint8_t alphaArg[3] = {};
    uint8_t resultTemp = 0; // writes the temporary register instead of current
    uint8_t textureType = 0; // 0 none, 1 2D, 2 cube, 3 volume
    uint8_t coordSource = 0; // which interpolated set it reads
    uint8_t projected = 0;   // 0, else divide by component (projected - 1)
};

// Selects one generated fixed-function pixel stage.
struct FFPixelKey
{
    FFStageKey stage[kFFStages];
    uint8_t specularAdd = 0; // adds colour 1 after the stages
    uint8_t pointSprite = 0; // stage coordinates come from the point sprite
    uint8_t flatShade = 0;
    uint8_t pad = 0;

    bool operator==(const FFPixelKey& other) const { return memcmp(this, &other, sizeof(*this)) == 0; }
};

// The work every pixel stage ends with: alpha test and fog. Packed in one word.
struct PixelTailKey
{
    uint8_t alphaFunc = 0; // 0 off, else the compare function
    uint8_t fogMode = 0;   // 0 off, 1 exp, 2 exp2, 3 linear (per pixel from vFogDepth), 4 factor from vFog
    uint8_t flatShade = 0;
    uint8_t pad = 0;

    uint32_t Packed() const
    {
        return uint32_t(alphaFunc) | (uint32_t(fogMode) << 8) | (uint32_t(flatShade) << 16);
    }
};

// 64-bit FNV-1a of a key's bytes.
inline uint64_t HashBytes(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

struct FFVertexKeyHash
{
    size_t operator()(const FFVertexKey& key) const { return size_t(HashBytes(&key, sizeof(key))); }
};
struct FFPixelKeyHash
{
    size_t operator()(const FFPixelKey& key) const { return size_t(HashBytes(&key, sizeof(key))); }
};

// Complete vertex stage of the fixed-function pipeline.
std::string GenerateFFVertexShader(const FFVertexKey& key);
// Complete pixel stage of the fixed-function pipeline followed by the tail.
std::string GenerateFFPixelShader(const FFPixelKey& key, const PixelTailKey& tail);
// The most lights a named body's light loop reads (registers 87 down, five each).
constexpr int kNamedBodyLights = 3;
// Complete vertex stage around a named body that defines `void VertexMain()`; VESK_LIVE_LIGHTS is defined to
// `liveLights` (0..kNamedBodyLights) for the bodies that bound their light loop by it.
std::string WrapNamedVertexShader(const std::string& body, bool flatShade, int liveLights = kNamedBodyLights);
// Complete pixel stage around a named body that defines `vec4 PixelMain()`, followed by the tail.
std::string WrapNamedPixelShader(const std::string& body, const PixelTailKey& tail);

} // namespace vesk::gl

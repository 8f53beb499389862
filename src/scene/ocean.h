// The scene's endless ocean: a grid of view directions built once (a quarter cylinder from straight ahead to
// straight up, as wide as the screen), which the ocean vertex program projects onto the water plane and
// moves by four summed sine waves. Only the grid's columns that the camera can see are drawn; everything
// that changes per frame travels in vertex-shader constants (see Scene::RenderOcean).
#pragma once

#include <cstdint>

// The vertex programs of the one-pass and the two-pass ocean (the same projection; the pixel shaders differ).
constexpr const char* kOceanVertexProgram = "OceanPlaneVP";
constexpr const char* kOceanTwoPassVertexProgram = "OceanPlane2PassVP";
// The textures of the material the first grid build makes for a scene that has none.
constexpr const char* kOceanBaseTexture = "GG_OceanTex";
constexpr const char* kOceanBumpTexture = "GG_OceanBump";
constexpr const char* kOceanEnvTexture = "GG_OceanEnv";

// Vertices of the grid's strip for `segments` columns and `rings` rows: each column pair visits every row
// twice (two points) and closes with one repeated point.
constexpr int32_t OceanStripVertexCount(int32_t segments, int32_t rings)
{
    return segments * (2 * rings + 3);
}

// The grid's strip (three floats a vertex) for a screen of the given aspect ratio (width / height); empty
// when the counts give no grid. Kept apart from the scene so that the layout can be checked without a device.
void BuildOceanStrip(int32_t segments, int32_t rings, float aspect, float* out);

// The process-wide ocean clock in seconds: every ocean pass advances it by the frame time times the scene's
// secondary time scale (so the two-pass ocean advances it twice a frame) and the waves and the scrolling run
// on it.
float GetOceanClock();
void SetOceanClock(float seconds);

// The strip range one ocean pass draws: the first vertex and the count, from the grid's segment count, the
// vertices of a column pair and the elevation of the view's centre (b) and its half field of view (c), both
// in radians with b counted towards the water. The start is even, so that every drawn triangle keeps the
// winding it has in the whole strip. A count of 0 or less draws nothing.
struct OceanStripRange
{
    int32_t start = 0;
    int32_t count = 0;
};
OceanStripRange OceanVisibleStrip(int32_t segments, int32_t verticesPerPair, float b, float c);

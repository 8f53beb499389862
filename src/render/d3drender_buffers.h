// D3DRender buffers and draw paths: the wrappers over the buffer pool, the shared quad index buffer, the
// engine's primitive kinds and vertex format flags, the stream bindings, the dynamic vertex buffers, the
// immediate-mode stream selection and the draw paths of the scene, the models and the particle emitters.
//
// Every draw path except DrawLightmappedGrass uploads the transform constants right before it draws.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "render/bufferpool.h"

class ImmVertexStream;

namespace D3DRender
{

// Engine vertex format flags (one int): what pooled vertex buffers hold and which immediate stream serves.
enum VertexFormatFlag : uint32_t
{
    kVertexDiffuse = 0x0001,
    kVertexNormal = 0x0002,
    kVertexSpecular = 0x0008,
    kVertexPosition = 0x0010,
    // Texture-coordinate sets 1 to 4, cumulative: 0x3000 is two sets.
    kVertexTex1 = 0x1000,
    kVertexTex2 = 0x2000,
    kVertexTex3 = 0x4000,
    kVertexTex4 = 0x8000,
};

// Engine primitive kinds.
enum PrimitiveKind : int
{
    kPrimPoints = 0,
    kPrimLines = 1,
    kPrimLineStrip = 2,
    kPrimTriangles = 3,
    kPrimTriangleStrip = 4,
    kPrimTriangleFan = 5,
    kPrimQuads = 6,
    kPrimQuadStrip = 7,
    kPrimPolygon = 8,
    kPrimLineLoop = 9, // DrawFromVerts only
};

// The most quads one draw takes: 60000 vertices.
constexpr UINT kMaxQuadVertices = 60000;
// The quad index buffer always holds this many quads; it is also the most that 16-bit indices address.
constexpr UINT kQuadIndexBufferQuads = 16384;
// Sizes of the dynamic vertex buffers.
constexpr UINT kGeneralDynamicBytes = 196608;  // 8192 vertices of 24 bytes
constexpr UINT kGuiColourDynamicBytes = 49152; // 2048 vertices of 24 bytes
constexpr UINT kGuiPlainDynamicBytes = 40960;  // 2048 vertices of 20 bytes

// The device usage of the engine's buffer usage flags: 0x02 dynamic, 0x08 N-patches; write-only always.
DWORD ConvertBufferUsage(uint32_t engineUsage);
// The device vertex format (FVF) of engine vertex format flags.
DWORD VertexFormatToFVF(uint32_t formatFlags);
// The device primitive type of an engine primitive kind; 0 for kinds above 8.
D3DPRIMITIVETYPE PrimitiveTypeOf(int kind);
// Primitives for n vertices of a kind (0 where the kind draws nothing or n is too small).
UINT PrimitiveCountOf(int kind, UINT vertexCount);

// ---------------------------------------------------------------------------------------------------------
// Pool wrappers (all take and return pool handles; -1 is none and every operation on it does nothing)

// An index buffer (16-bit indices) when `index`, else a vertex buffer with the device format of the flags;
// the handle is stored through outHandle (when given) and returned, -1 on failure.
int32_t AllocBuffer(bool index, uint32_t size, uint32_t usage, uint32_t formatFlags, int32_t* outHandle);
// Write pointer into the pool's copy at the offset (size 0 = to the end); the range reaches the device at
// UnlockBuffer. Null for -1 or a range outside the buffer.
void* LockBuffer(int32_t handle, uint32_t offset, uint32_t size, uint32_t flags);
// Uploads every pending range of the handle, oldest first.
void UnlockBuffer(int32_t handle);
void FreeBuffer(int32_t handle);
// Recreates the buffer at the new size keeping the old contents up to the smaller size.
bool ResizeBuffer(int32_t handle, uint32_t newSize);
IDirect3DResource9* GetDeviceBuffer(int32_t handle);

// Nested around device resets: the first release (with an engine device) has the pool drop its device
// buffers; the restore that brings the nesting back to 0 rebuilds them from the copies.
void ReleaseBufferPool();
void RestoreBufferPool();
int GetBufferPoolReleaseDepth();
// Shutdown: the pool frees every buffer and is deleted; the quad index buffer and the per-path buffers
// are forgotten with it.
void DestroyBufferPool();
// Counts the pools destroyed: a handle kept from an earlier generation names nothing any more.
uint32_t GetBufferPoolGeneration();

// Makes the shared quad index buffer hold at least max(quadCount, 16384) quads (indices 4q, 4q+1, 4q+2,
// 4q, 4q+2, 4q+3) and the device's index buffer (direct). Asks beyond 16384 quads are capped there.
void EnsureQuadIndexBuffer(UINT quadCount);
int32_t GetQuadIndexBufferHandle();

// ---------------------------------------------------------------------------------------------------------
// Streams (cached through the render-state cache)

void SetStreamFromPool(UINT stream, int32_t handle, UINT offset, UINT stride);
// Upload the handle's pending ranges, then bind it at offset 0: stream 0 / stream 1 / stream current
// stage + 3.
void SetPositionStream(UINT stride, int32_t handle);
void SetSecondStream(UINT stride, int32_t handle);
void SetTexCoordStream(UINT stride, int32_t handle);

// ---------------------------------------------------------------------------------------------------------
// Dynamic vertex buffers (default pool; made at restore, released before a reset)

// Releases and remakes the general, GUI colour and GUI plain buffers (DYNAMIC | WRITEONLY, no format).
void CreateDynamicBuffers();
void ReleaseDynamicBuffers();
IDirect3DVertexBuffer9* GetGeneralDynamicBuffer();
IDirect3DVertexBuffer9* GetGuiColourBuffer();
IDirect3DVertexBuffer9* GetGuiPlainBuffer();
// The whole general buffer locked with DISCARD; null when it does not exist or the lock fails (logged).
void* LockDynamicBuffer();
// Unlocks it and makes it stream 0 with stride 24.
void UnlockDynamicBuffer();

// ---------------------------------------------------------------------------------------------------------
// Immediate-mode streams by vertex format

// 0x1010 stride 20 with FFTex1VP and colour constant white; 0x1011 stride 24 with FFDiffuseTex1VP;
// 0x3010 stride 28 (program unchanged); 0x7010 stride 36 with FFTex3VP; 0xF010 stride 44 with
// FFTex4VPass. Any other value changes nothing.
void SelectImmStream(uint32_t formatFlags);
// The stream the forwarding calls write to; null until one is selected.
ImmVertexStream* GetCurrentImmStream();
// Uploads the transform constants, then begins the kind on the current stream. False when nothing began.
bool ImmBegin(int kind);
// Ends (draws) the current stream with the count (-1: the vertices written).
void ImmEnd(int count);
// The current stream's first and second writer operations: texture coordinates (element kind, u, v) and
// element data (element kind, a, b, c, d; kind 0 finishes the vertex).
void ImmVertex(int elementKind, float u, float v);
void ImmAttribute(int elementKind, float a, float b, float c, float d);

// ---------------------------------------------------------------------------------------------------------
// Draw paths

// Switched on by the renderers that draw through DrawIndexedFromPool around their indexed draws.
void SetVertexProgramPath(bool on);
bool IsVertexProgramPathOn();

// The pool's batch mode, switched on by the scene around the passes that draw many pooled meshes in a
// row; a switch that the draws may read, nothing is deferred by it.
void SetVertexBufferBatchMode(bool on);
bool IsVertexBufferBatchMode();

// Quads from caller memory (24-byte vertices: position, colour, one texture set) with FFDiffuseTex1VP;
// at most 60000 vertices.
void DrawQuadList(const void* vertices, UINT vertexCount);
// An indexed draw from a pooled index buffer over the streams already bound, only with the vertex-program
// path on: with engine vertex programs supported, when a vertex program is bound; without them, through the
// device's fixed-function pipeline (the matrix stacks' tops as its transforms) when SetFixedFunctionLayout
// set a layout for this draw.
void DrawIndexedFromPool(int kind, UINT indexCount, UINT startIndex, int32_t indexHandle);

} // namespace D3DRender

// Positions only (stride 12) from a pooled buffer; the caller binds the program and uploads pending ranges.
void RenderObjectsV(int kind, int32_t vertexHandle, UINT vertexCount, UINT startVertex);
// Position and colour (stride 16) with FFDiffuseVP.
void RenderObjectsVC(int kind, int32_t vertexHandle, UINT vertexCount);
// Quads of position, colour and one texture set (stride 24) through the quad index buffer, at most 60000
// vertices.
void RenderObjectsVTCQuad(int32_t vertexHandle, UINT vertexCount);

// Positions (3 floats each) drawn in the current colour with FFDiffuseVP. Kind 9 is a line loop; kinds 5
// and 7 draw nothing; kind 6 draws each quad as a fan.
struct VertexArray
{
    const float* positions;
    int count;
};
void DrawFromVerts(int kind, const VertexArray& vertices);

// Lightmapped grass: positions (stride 12) on stream 0, the second buffer on stream 1, four vertices and two
// triangles a quad through the shared quad index buffer, which stays bound. Draws with the constants
// uploaded last; unbinds both streams afterwards.
void DrawLightmappedGrass(int32_t positionHandle, int32_t secondHandle, UINT secondStride, UINT quadCount);

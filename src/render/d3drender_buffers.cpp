#include "render/d3drender_buffers.h"
#include "render/d3drender_gui.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "base/d3dlog.h"
#include "models/devicecaps.h"
#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/immrender.h"
#include "render/vertexprogrammanager.h"

namespace D3DRender
{
namespace
{

// Pool wrappers' shared state.
int g_poolReleaseDepth = 0;
int32_t g_quadIndexBuffer = kNoBufferHandle;

// Quads of DrawQuadList: up to 15000 quads. The pattern never changes, so it is filled once, on first use.
constexpr UINT kQuadListQuads = kMaxQuadVertices / 4;
uint16_t g_quadIndexList[kQuadListQuads * 6];

// Dynamic vertex buffers (default pool).
IDirect3DVertexBuffer9* g_generalDynamic = nullptr;
IDirect3DVertexBuffer9* g_guiColourDynamic = nullptr;
IDirect3DVertexBuffer9* g_guiPlainDynamic = nullptr;

bool g_vertexProgramPath = false;

// The immediate-mode stream the forwarding operations write to; unset until one is selected.
ImmVertexStream* g_currentImmStream = nullptr;

// DrawFromVerts' own buffer and its capacity in vertices.
int32_t g_fromVertsBuffer = kNoBufferHandle;
UINT g_fromVertsCapacity = 0;

void FillQuadIndices(uint16_t* indices, UINT quads)
{
    for (UINT q = 0; q < quads; ++q)
    {
        const uint16_t b = uint16_t(q * 4);
        uint16_t* out = indices + q * 6;
        out[0] = b;
        out[1] = uint16_t(b + 1);
        out[2] = uint16_t(b + 2);
        out[3] = b;
        out[4] = uint16_t(b + 2);
        out[5] = uint16_t(b + 3);
    }
}

// Vertices of `stride` bytes that a pooled buffer holds (0 for -1).
UINT VerticesIn(int32_t handle, UINT stride)
{
    if (handle == kNoBufferHandle || stride == 0 || !BufferPoolExists())
        return 0;
    return GetBufferPool()->GetSize(handle) / stride;
}

void BindProgram(const char* name)
{
    if (VertexProgram* program = VertexProgramManager::Get().Find(name))
        program->Bind();
}
} // namespace

DWORD ConvertBufferUsage(uint32_t engineUsage)
{
    // The pool always asks for write-only (engine 0x40): it never reads a device buffer back.
    DWORD usage = D3DUSAGE_WRITEONLY;
    if (engineUsage & kBufferUsageDynamic)
        usage |= D3DUSAGE_DYNAMIC;
    if (engineUsage & kBufferUsageNPatches)
        usage |= D3DUSAGE_NPATCHES;
    return usage;
}

DWORD VertexFormatToFVF(uint32_t formatFlags)
{
    DWORD fvf = 0;
    if (formatFlags & kVertexPosition)
        fvf |= D3DFVF_XYZ;
    if (formatFlags & kVertexNormal)
        fvf |= D3DFVF_NORMAL;
    if (formatFlags & kVertexDiffuse)
        fvf |= D3DFVF_DIFFUSE;
    if (formatFlags & kVertexSpecular)
        fvf |= D3DFVF_SPECULAR;
    const DWORD sets = DWORD(std::popcount(formatFlags & 0xF000u));
    fvf |= sets << D3DFVF_TEXCOUNT_SHIFT;
    return fvf;
}

D3DPRIMITIVETYPE PrimitiveTypeOf(int kind)
{
    switch (kind)
    {
    case kPrimPoints:
        return D3DPT_POINTLIST;
    case kPrimLines:
        return D3DPT_LINELIST;
    case kPrimLineStrip:
        return D3DPT_LINESTRIP;
    case kPrimTriangles:
    case kPrimQuads:
        return D3DPT_TRIANGLELIST;
    case kPrimTriangleStrip:
    case kPrimQuadStrip:
        return D3DPT_TRIANGLESTRIP;
    case kPrimTriangleFan:
    case kPrimPolygon:
        return D3DPT_TRIANGLEFAN;
    default:
        return D3DPRIMITIVETYPE(0);
    }
}

UINT PrimitiveCountOf(int kind, UINT n)
{
    switch (kind)
    {
    case kPrimPoints:
        return n;
    case kPrimLines:
        return n / 2;
    case kPrimLineStrip:
        return n < 2 ? 0 : n - 1;
    case kPrimTriangles:
        return n / 3;
    case kPrimTriangleStrip:
    case kPrimTriangleFan:
        return n < 3 ? 0 : n - 2;
    case kPrimQuads:
        // Kept as the engine has always counted a quad list drawn this way: a quarter of the vertices.
        return n / 4;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Pool wrappers

int32_t AllocBuffer(bool index, uint32_t size, uint32_t usage, uint32_t formatFlags, int32_t* outHandle)
{
    BufferPool* pool = GetBufferPool();
    if (index)
        return pool->AllocIndexBuffer(size, usage, D3DFMT_INDEX16, outHandle, GetEngineDevice());
    return pool->AllocVertexBuffer(size, usage, VertexFormatToFVF(formatFlags), outHandle, GetEngineDevice());
}

void* LockBuffer(int32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    if (handle == kNoBufferHandle)
        return nullptr;
    return GetBufferPool()->Lock(handle, offset, size, flags);
}

void UnlockBuffer(int32_t handle)
{
    if (handle == kNoBufferHandle || !BufferPoolExists())
        return;
    BufferPool* pool = GetBufferPool();
    while (pool->HasPendingUpload(handle))
        pool->Unlock(handle);
}

void FreeBuffer(int32_t handle)
{
    if (handle == kNoBufferHandle || !BufferPoolExists())
        return;
    GetBufferPool()->Free(handle);
}

bool ResizeBuffer(int32_t handle, uint32_t newSize)
{
    return GetBufferPool()->Resize(handle, newSize, GetEngineDevice());
}

IDirect3DResource9* GetDeviceBuffer(int32_t handle)
{
    if (handle == kNoBufferHandle || !BufferPoolExists())
        return nullptr;
    return GetBufferPool()->GetDeviceBuffer(handle);
}

void ReleaseBufferPool()
{
    if (g_poolReleaseDepth++ == 0 && GetEngineDevice() && BufferPoolExists())
        GetBufferPool()->ReleaseDeviceBuffers();
}

void RestoreBufferPool()
{
    if (g_poolReleaseDepth > 0)
        --g_poolReleaseDepth;
    // A restore that found no device left the descriptions in the pool; the next one with a device
    // (at nesting 0) rebuilds from them. With nothing saved this does nothing.
    if (g_poolReleaseDepth == 0 && BufferPoolExists())
        GetBufferPool()->RestoreDeviceBuffers(GetEngineDevice());
}

int GetBufferPoolReleaseDepth()
{
    return g_poolReleaseDepth;
}

namespace
{
uint32_t g_bufferPoolGeneration = 0;
} // namespace

uint32_t GetBufferPoolGeneration()
{
    return g_bufferPoolGeneration;
}

void DestroyBufferPool()
{
    ++g_bufferPoolGeneration;
    DeleteBufferPool();
    ForgetDebugShapes();
    g_quadIndexBuffer = kNoBufferHandle;
    g_fromVertsBuffer = kNoBufferHandle;
    g_fromVertsCapacity = 0;
    g_poolReleaseDepth = 0;
}

void EnsureQuadIndexBuffer(UINT /*quadCount*/)
{
    // Every ask is served by one buffer of 16384 quads: fewer are never made, and more cannot be described
    // with 16-bit indices (quad 16384 would start at index 65536), so larger asks are capped there.
    BufferPool* pool = GetBufferPool();
    if (g_quadIndexBuffer == kNoBufferHandle)
    {
        if (AllocBuffer(true, kQuadIndexBufferQuads * 12, 0, 0, &g_quadIndexBuffer) == kNoBufferHandle)
            return;
        if (auto* indices = static_cast<uint16_t*>(LockBuffer(g_quadIndexBuffer, 0, 0, 0)))
        {
            FillQuadIndices(indices, kQuadIndexBufferQuads);
            UnlockBuffer(g_quadIndexBuffer);
        }
    }
    if (IDirect3DDevice9* device = GetEngineDevice())
        device->SetIndices(pool->GetIndexBuffer(g_quadIndexBuffer));
}

int32_t GetQuadIndexBufferHandle()
{
    return g_quadIndexBuffer;
}

// ---------------------------------------------------------------------------------------------------------
// Streams

void SetStreamFromPool(UINT stream, int32_t handle, UINT offset, UINT stride)
{
    if (!Dx9_State::Device())
        return;
    IDirect3DVertexBuffer9* buffer = (handle != kNoBufferHandle && BufferPoolExists())
                                         ? GetBufferPool()->GetVertexBuffer(handle)
                                         : nullptr;
    ::SetStreamSource(stream, buffer, offset, stride);
}

void SetPositionStream(UINT stride, int32_t handle)
{
    UnlockBuffer(handle);
    SetStreamFromPool(0, handle, 0, stride);
}

void SetSecondStream(UINT stride, int32_t handle)
{
    UnlockBuffer(handle);
    SetStreamFromPool(1, handle, 0, stride);
}

void SetTexCoordStream(UINT stride, int32_t handle)
{
    UnlockBuffer(handle);
    SetStreamFromPool(UINT(GetCurrentStage() + 3), handle, 0, stride);
}

// ---------------------------------------------------------------------------------------------------------
// Dynamic vertex buffers

void ReleaseDynamicBuffers()
{
    SafeRelease(g_guiColourDynamic);
    SafeRelease(g_guiPlainDynamic);
    SafeRelease(g_generalDynamic);
}

void CreateDynamicBuffers()
{
    ReleaseDynamicBuffers();
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    const DWORD usage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
    if (CheckHResult(device->CreateVertexBuffer(kGuiColourDynamicBytes, usage, 0, D3DPOOL_DEFAULT,
                                                &g_guiColourDynamic, nullptr),
                     kLogSource, 6311))
        g_guiColourDynamic = nullptr;
    if (CheckHResult(device->CreateVertexBuffer(kGuiPlainDynamicBytes, usage, 0, D3DPOOL_DEFAULT,
                                                &g_guiPlainDynamic, nullptr),
                     kLogSource, 6313))
        g_guiPlainDynamic = nullptr;
    if (CheckHResult(device->CreateVertexBuffer(kGeneralDynamicBytes, usage, 0, D3DPOOL_DEFAULT,
                                                &g_generalDynamic, nullptr),
                     kLogSource, 6315))
        g_generalDynamic = nullptr;
}

IDirect3DVertexBuffer9* GetGeneralDynamicBuffer()
{
    return g_generalDynamic;
}

IDirect3DVertexBuffer9* GetGuiColourBuffer()
{
    return g_guiColourDynamic;
}

IDirect3DVertexBuffer9* GetGuiPlainBuffer()
{
    return g_guiPlainDynamic;
}

void* LockDynamicBuffer()
{
    if (!g_generalDynamic)
        return nullptr;
    void* data = nullptr;
    if (CheckHResult(g_generalDynamic->Lock(0, 0, &data, D3DLOCK_DISCARD), kLogSource, 14849))
        return nullptr;
    return data;
}

void UnlockDynamicBuffer()
{
    if (!g_generalDynamic)
        return;
    g_generalDynamic->Unlock();
    if (Dx9_State::Device())
        ::SetStreamSource(0, g_generalDynamic, 0, 24);
}

// ---------------------------------------------------------------------------------------------------------
// Immediate-mode streams

void SelectImmStream(uint32_t formatFlags)
{
    ImmVertexStream* stream = ImmRender::StreamForFormat(formatFlags);
    if (!stream)
        return;
    switch (formatFlags)
    {
    case 0x1010:
        BindProgram("FFTex1VP");
        VertexProgramManager::SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
        break;
    case 0x1011:
        BindProgram("FFDiffuseTex1VP");
        break;
    case 0x7010:
        BindProgram("FFTex3VP");
        break;
    case 0xF010:
        BindProgram("FFTex4VPass");
        break;
    default: // 0x3010 keeps the bound program
        break;
    }
    g_currentImmStream = stream;
}

ImmVertexStream* GetCurrentImmStream()
{
    return g_currentImmStream;
}

bool ImmBegin(int kind)
{
    UploadTransformConstants();
    return g_currentImmStream && g_currentImmStream->Begin(kind);
}

void ImmEnd(int count)
{
    if (g_currentImmStream)
        g_currentImmStream->End(count);
}

void ImmVertex(int elementKind, float u, float v)
{
    if (g_currentImmStream)
        g_currentImmStream->SetVertexData2f(elementKind, u, v);
}

void ImmAttribute(int elementKind, float a, float b, float c, float d)
{
    if (g_currentImmStream)
        g_currentImmStream->SetVertexData(elementKind, a, b, c, d);
}

// ---------------------------------------------------------------------------------------------------------
// Draw paths

void SetVertexProgramPath(bool on)
{
    g_vertexProgramPath = on;
}

bool IsVertexProgramPathOn()
{
    return g_vertexProgramPath;
}

namespace
{
bool g_vertexBufferBatchMode = false;
}

void SetVertexBufferBatchMode(bool on)
{
    g_vertexBufferBatchMode = on;
}

bool IsVertexBufferBatchMode()
{
    return g_vertexBufferBatchMode;
}

void DrawQuadList(const void* vertices, UINT vertexCount)
{
    IDirect3DDevice9* device = GetEngineDevice();
    if (vertexCount == 0 || !vertices || !device)
        return;
    BindProgram("FFDiffuseTex1VP");
    // Whole quads only: a partial quad would make the index list reach past the caller's vertices.
    const UINT count = std::min(vertexCount, kMaxQuadVertices) & ~3u;
    if (count == 0)
        return;
    static const bool s_quadListFilled = (FillQuadIndices(g_quadIndexList, kQuadListQuads), true);
    (void)s_quadListFilled;
    UploadTransformConstants();
    CheckHResult(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, count, count / 2, g_quadIndexList,
                                                D3DFMT_INDEX16, vertices, 24),
                 kLogSource, __LINE__);
}

void DrawIndexedFromPool(int kind, UINT indexCount, UINT startIndex, int32_t indexHandle)
{
    // A device without engine vertex programs draws through its fixed-function pipeline, and only from a
    // layout set for this draw; otherwise a vertex program must be bound.
    const bool fixedFunction = !SupportsProgramMaskA();
    const bool layoutSet = fixedFunction && TakeFixedFunctionLayout();
    if (!g_vertexProgramPath || (fixedFunction ? !layoutSet : !IsVertexProgramActive()))
        return;
    IDirect3DDevice9* device = GetEngineDevice();
    if (indexHandle == kNoBufferHandle || !device || !BufferPoolExists())
        return;
    BufferPool* pool = GetBufferPool();
    device->SetIndices(pool->GetIndexBuffer(indexHandle));
    const UINT prims = PrimitiveCountOf(kind, indexCount);
    // Index counts come from model data: a range past the buffer's indices is not drawn.
    const uint64_t indicesHeld = pool->GetSize(indexHandle) / 2;
    if (prims == 0 || uint64_t(startIndex) + indexCount > indicesHeld)
        return;
    if (fixedFunction)
    {
        // The pipeline reads the device's transforms, which the matrix stacks do not send on every change.
        ApplyMatrixMode(kMatrixProjection);
        ApplyMatrixMode(kMatrixView);
        ApplyMatrixMode(kMatrixWorld);
    }
    else
    {
        UploadTransformConstants();
    }
    CheckHResult(device->DrawIndexedPrimitive(PrimitiveTypeOf(kind), 0, pool->GetMinIndex(indexHandle),
                                              pool->GetIndexRange(indexHandle), startIndex, prims),
                 kLogSource, __LINE__);
}

// ---------------------------------------------------------------------------------------------------------
// Device-object lifetime of the buffers and shaders

namespace
{
// Before a reset or a change of the engine device: the default-pool objects go (the pool keeps its copies),
// and so do the shaders, which are made again for the device that follows. D3DRender's release has unbound
// them from the device already.
// Set by a release, cleared by the restore that follows. A reset that fails is retried with another release,
// and a change of adapter releases twice; the buffer pool must still see one release per restore, or its
// nesting would never come back to zero and it would not rebuild its device buffers.
bool g_drawObjectsReleased = false;

void ReleaseDrawDeviceObjects()
{
    if (g_drawObjectsReleased)
        return;
    g_drawObjectsReleased = true;
    VertexProgramManager::Get().Release();
    std::vector<int> slots;
    for (int i = 1; i < GetVertexProgramTableCount(); ++i)
        slots.push_back(i);
    FreeVertexPrograms(int(slots.size()), slots.data());
    BindVertexProgram(0);
    ReleaseFixedFunctionLayouts();
    ReleasePixelShaders();
    ReleaseDynamicBuffers();
    g_currentImmStream = nullptr;
    // On every release, not only on resets: after a device change the pool's device buffers would
    // belong to the device that is gone.
    ReleaseBufferPool();
}

void RestoreDrawDeviceObjects()
{
    g_drawObjectsReleased = false;
    LoadPixelShaders();
    CreateDynamicBuffers();
    RestoreBufferPool();
    VertexProgramManager::Get().Initialize();
}

// Registered once with D3DRender's release/restore; the hook table is constant-initialised, so
// registering during static initialisation is safe.
struct DrawDeviceObjectHooks
{
    DrawDeviceObjectHooks()
    {
        RegisterDeviceObjectHooks(&ReleaseDrawDeviceObjects, &RestoreDrawDeviceObjects);
    }
} g_drawDeviceObjectHooks;
} // namespace

} // namespace D3DRender

void RenderObjectsV(int kind, int32_t vertexHandle, UINT vertexCount, UINT startVertex)
{
    using namespace D3DRender;
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    SetStreamFromPool(0, vertexHandle, 0, 12);
    const UINT held = VerticesIn(vertexHandle, 12);
    if (startVertex >= held)
        return;
    const UINT prims = PrimitiveCountOf(kind, std::min(vertexCount, held - startVertex));
    if (prims == 0)
        return;
    UploadTransformConstants();
    CheckHResult(device->DrawPrimitive(PrimitiveTypeOf(kind), startVertex, prims), kLogSource, __LINE__);
}

void RenderObjectsVC(int kind, int32_t vertexHandle, UINT vertexCount)
{
    using namespace D3DRender;
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    UnlockBuffer(vertexHandle);
    SetStreamFromPool(0, vertexHandle, 0, 16);
    BindProgram("FFDiffuseVP");
    const UINT prims = PrimitiveCountOf(kind, std::min(vertexCount, VerticesIn(vertexHandle, 16)));
    if (prims == 0)
        return;
    UploadTransformConstants();
    CheckHResult(device->DrawPrimitive(PrimitiveTypeOf(kind), 0, prims), kLogSource, __LINE__);
}

void RenderObjectsVTCQuad(int32_t vertexHandle, UINT vertexCount)
{
    using namespace D3DRender;
    IDirect3DDevice9* device = GetEngineDevice();
    if (vertexCount == 0 || !device)
        return;
    UnlockBuffer(vertexHandle);
    SetStreamFromPool(0, vertexHandle, 0, 24);
    BindProgram("FFDiffuseTex1VP");
    // At most 60000 vertices, no more than the buffer holds, and whole quads only.
    const UINT count = std::min({vertexCount, kMaxQuadVertices, VerticesIn(vertexHandle, 24)}) & ~3u;
    if (count == 0)
        return;
    EnsureQuadIndexBuffer(count / 4);
    UploadTransformConstants();
    CheckHResult(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, count, 0, count / 2), kLogSource,
                 __LINE__);
}

void DrawFromVerts(int kind, const VertexArray& vertices)
{
    using namespace D3DRender;
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device || vertices.count <= 0 || !vertices.positions)
        return;
    const UINT count = UINT(vertices.count);
    const UINT needed = kind == kPrimLineLoop ? count + 1 : count;
    if (uint64_t(needed) * 16 > 0x7FFFFFFFu)
        return;

    if (g_fromVertsBuffer == kNoBufferHandle)
    {
        if (AllocBuffer(false, needed * 16, kBufferUsageDynamic, kVertexPosition | kVertexDiffuse,
                        &g_fromVertsBuffer) == kNoBufferHandle)
            return;
        g_fromVertsCapacity = needed;
    }

    const int stage = GetCurrentStage();
    device->SetTexture(DWORD(stage), nullptr);
    if (stage >= 0 && stage < kTextureStages)
        g_State.boundTexture[stage] = 0;

    const float* c = g_State.currentColour;
    const uint32_t colour = PackColour(c[0], c[1], c[2], c[3]);

    if (g_fromVertsCapacity < needed)
    {
        if (!ResizeBuffer(g_fromVertsBuffer, needed * 16))
            return;
        g_fromVertsCapacity = needed;
    }

    auto* out = static_cast<uint8_t*>(LockBuffer(g_fromVertsBuffer, 0, 0, D3DLOCK_DISCARD));
    if (!out)
        return;
    for (UINT i = 0; i < needed; ++i)
    {
        const float* p = vertices.positions + size_t(i < count ? i : 0) * 3;
        std::memcpy(out + i * 16, p, 12);
        std::memcpy(out + i * 16 + 12, &colour, 4);
    }
    UnlockBuffer(g_fromVertsBuffer);
    SetStreamFromPool(0, g_fromVertsBuffer, 0, 16);
    BindProgram("FFDiffuseVP");
    UploadTransformConstants();
    device->SetPixelShader(nullptr);

    auto draw = [device](D3DPRIMITIVETYPE type, UINT start, UINT prims)
    {
        if (prims > 0)
            CheckHResult(device->DrawPrimitive(type, start, prims), kLogSource, __LINE__);
    };
    switch (kind)
    {
    case kPrimPoints:
    {
        const float pointSize = 4.0f;
        if (Dx9_State::Device())
            ::SetRenderState(D3DRS_POINTSIZE, std::bit_cast<DWORD>(pointSize));
        draw(D3DPT_POINTLIST, 0, count);
        break;
    }
    case kPrimLines:
        draw(D3DPT_LINELIST, 0, count / 2);
        break;
    case kPrimLineStrip:
        draw(D3DPT_LINESTRIP, 0, count < 2 ? 0 : count - 1);
        break;
    case kPrimTriangles:
        draw(D3DPT_TRIANGLELIST, 0, count / 3);
        break;
    case kPrimTriangleStrip:
        draw(D3DPT_TRIANGLESTRIP, 0, count < 3 ? 0 : count - 2);
        break;
    case kPrimQuads:
        for (UINT q = 0; q < count / 4; ++q)
            draw(D3DPT_TRIANGLEFAN, q * 4, 2);
        break;
    case kPrimPolygon:
        draw(D3DPT_TRIANGLEFAN, 0, count < 3 ? 0 : count - 2);
        break;
    case kPrimLineLoop:
        draw(D3DPT_LINESTRIP, 0, count);
        break;
    default: // 5 and 7 (and anything else) draw nothing
        break;
    }
}

void DrawLightmappedGrass(int32_t positionHandle, int32_t secondHandle, UINT secondStride, UINT quadCount)
{
    using namespace D3DRender;
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    SetStreamFromPool(0, positionHandle, 0, 12);
    SetStreamFromPool(1, secondHandle, 0, secondStride);
    // Four corners a quad from each stream, two triangles each through the shared quad index buffer; never
    // more quads than both buffers hold. 16-bit indices reach one index buffer of quads: larger counts draw
    // in runs from a base vertex.
    UINT quads = std::min(quadCount, VerticesIn(positionHandle, 12) / 4);
    if (secondStride > 0)
        quads = std::min(quads, VerticesIn(secondHandle, secondStride) / 4);
    if (quads > 0)
        EnsureQuadIndexBuffer(quads);
    for (UINT first = 0; first < quads && GetQuadIndexBufferHandle() != kNoBufferHandle;
         first += kQuadIndexBufferQuads)
    {
        const UINT run = std::min(quads - first, kQuadIndexBufferQuads);
        CheckHResult(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, INT(first * 4), 0, run * 4, 0, run * 2),
                     kLogSource, __LINE__);
    }
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetStreamSource(1, nullptr, 0, 0);
}

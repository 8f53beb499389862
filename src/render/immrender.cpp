/*
 * Writes small primitives straight into locked dynamic vertex buffers and draws them. Each stream
 * runs the same cycle: Begin locks, the setters fill the current vertex, a position steps to the
 * next one, and End unlocks, binds and draws. The write pointer ties these together: it is null
 * while the buffer is unlocked, and the setters then store nothing and End draws nothing.
 * CreateStreams makes the buffers, and it must run again after a device reset, since they are
 * released before it.
 */
#include "render/immrender.h"

#include <cstring>

#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"

namespace
{

// Where the streams' results are logged.
constexpr const char* kImmFile = ".\\Kyv\\ImmRender";
constexpr DWORD kOpaqueWhite = 0xFFFFFFFFu;
constexpr int kDefaultCapacity = 2048;

void StoreFloats(BYTE* at, float a, float b)
{
    const float values[2] = {a, b};
    std::memcpy(at, values, sizeof(values));
}

} // namespace

// Touches no device, so the process-wide streams can be constructed before one exists; Create
// makes the buffer.
ImmVertexStream::ImmVertexStream(UINT stride, const UINT (&texCoordOffsets)[4], UINT colourOffset)
    : m_nStride(stride), m_nColourOffset(colourOffset)
{
    std::memcpy(m_texCoordOffsets, texCoordOffsets, sizeof(m_texCoordOffsets));
}

ImmVertexStream::~ImmVertexStream()
{
    Release();
}

bool ImmVertexStream::Create(int capacity)
{
    Release();
    if (capacity == -1)
        capacity = kDefaultCapacity;
    m_pWrite = nullptr;
    m_pBase = nullptr;
    m_nVertexCount = 0;
    m_nCapacity = 0;

    IDirect3DDevice9* device = Dx9_State::Device();
    if (!device || capacity <= 0)
        return true;
    // The size is in bytes: 2048 vertices of 20 bytes take 40960. Dynamic buffers must be in the
    // default pool, so they cannot live through a device reset.
    const HRESULT hr = device->CreateVertexBuffer(static_cast<UINT>(capacity) * m_nStride,
                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                  &m_pBuffer, nullptr);
    const bool failed = CheckHResult(hr, kImmFile, 77);
    if (failed || !m_pBuffer)
    {
        m_pBuffer = nullptr;
        return true;
    }
    m_nCapacity = static_cast<UINT>(capacity);
    return false;
}

void ImmVertexStream::Release()
{
    if (!m_pBuffer)
        return;
    if (m_pWrite)
        m_pBuffer->Unlock();
    m_pWrite = nullptr;
    m_pBase = nullptr;
    m_pBuffer->Release();
    m_pBuffer = nullptr;
    m_nCapacity = 0;
}

bool ImmVertexStream::Begin(int primitiveKind)
{
    if (!m_pBuffer)
        return false;
    if (m_pWrite)
    {
        // A primitive that was begun and never ended is dropped.
        m_pBuffer->Unlock();
        m_pWrite = nullptr;
        m_pBase = nullptr;
    }
    void* data = nullptr;
    // Discard hands out fresh memory while the GPU may still read the previous primitive, so each
    // primitive starts at vertex 0. The old contents are lost, and an attribute left unset has no
    // defined value.
    if (CheckHResult(m_pBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD), kImmFile, 145) || !data)
        return false;
    m_pBase = static_cast<BYTE*>(data);
    m_pWrite = m_pBase;
    m_nPrimitiveKind = static_cast<UINT>(primitiveKind);
    m_nVertexCount = 0;
    m_bOverflowReported = false;
    PresetColour();
    return true;
}

BYTE* ImmVertexStream::CurrentVertex()
{
    if (!m_pWrite)
        return nullptr;
    if (m_nVertexCount >= m_nCapacity)
    {
        // The caller must keep within the layout's capacity; past it nothing more is written.
        if (!m_bOverflowReported)
        {
            m_bOverflowReported = true;
            QOR_ASSERT("ImmVertexStream: more vertices than the stream holds");
        }
        return nullptr;
    }
    return m_pWrite;
}

void ImmVertexStream::PresetColour()
{
    // Offset 0 is the position, so it can stand for no colour. After the last vertex the write
    // pointer is at the end of the buffer, and without the capacity test the preset would write
    // past it.
    if (m_nColourOffset && m_pWrite && m_nVertexCount < m_nCapacity)
        std::memcpy(m_pWrite + m_nColourOffset, &kOpaqueWhite, sizeof(kOpaqueWhite));
}

void ImmVertexStream::SetVertexData2f(int element, float u, float v)
{
    int set = -1;
    switch (element)
    {
    case kImmTexCoord0:
        set = 0;
        break;
    case kImmTexCoord1:
        set = 1;
        break;
    case kImmTexCoord2:
        set = 2;
        break;
    case kImmTexCoord3:
        set = 3;
        break;
    default:
        break;
    }
    if (set < 0 || m_texCoordOffsets[set] == 0)
    {
        D3DLogPrintf("SetVertexData2f(): Unexpected stream mode!\n");
        return;
    }
    if (BYTE* vertex = CurrentVertex())
        StoreFloats(vertex + m_texCoordOffsets[set], u, v);
}

void ImmVertexStream::SetVertexData(int element, float a, float b, float c, float d)
{
    if (element == kImmPosition)
    {
        BYTE* vertex = CurrentVertex();
        if (!vertex)
            return;
        const float position[3] = {a, b, c};
        std::memcpy(vertex, position, sizeof(position));
        // Pointer and count step together, so an attribute set after this call belongs to the next
        // vertex. That slot gets its white at once, and a colour given later replaces it.
        m_pWrite += m_nStride;
        ++m_nVertexCount;
        PresetColour();
    }
    else if (element == kImmDiffuse && m_nColourOffset)
    {
        SetVertexColour(element, D3DRender::PackColour(a, b, c, d));
    }
}

void ImmVertexStream::SetVertexColour(int element, DWORD colour)
{
    if (!m_nColourOffset)
        return;
    if (BYTE* vertex = CurrentVertex())
        std::memcpy(vertex + m_nColourOffset, &colour, sizeof(colour));
}

void ImmVertexStream::End(int vertexCount)
{
    if (!m_pWrite)
        return;
    // Cleared before the unlock, so the stream counts as unlocked even when Unlock reports a
    // failure.
    m_pWrite = nullptr;
    m_pBase = nullptr;
    CheckHResult(m_pBuffer->Unlock(), kImmFile, 167);
    SetStreamSource(0, m_pBuffer, 0, m_nStride);
    // -1 takes the vertices written since Begin; any other negative becomes 0 and draws nothing.
    UINT count = vertexCount == -1 ? m_nVertexCount : static_cast<UINT>(vertexCount < 0 ? 0 : vertexCount);
    // Never draw past the end of the buffer.
    if (count > m_nCapacity)
        count = m_nCapacity;
    Draw(count);
}

void ImmVertexStream::Draw(UINT n)
{
    IDirect3DDevice9* device = Dx9_State::Device();
    if (!device)
        return;
    // Signed, so that a strip or fan with too few vertices gives a count of 0 or less, which the
    // last test skips, instead of wrapping to a huge one.
    const int count = static_cast<int>(n);

    struct Primitive
    {
        D3DPRIMITIVETYPE type;
        int count;
        int line; // where a failure is logged
    };
    Primitive primitive = {D3DPT_POINTLIST, 0, 0};
    // Turns vertices into primitives: 7 vertices make 3 lines, 6 line-strip segments, 2 separate
    // triangles, or 5 triangles in a strip or fan. The divisions drop the leftover vertices of a
    // list.
    switch (m_nPrimitiveKind)
    {
    case kImmPoints:
        primitive = {D3DPT_POINTLIST, count, 186};
        break;
    case kImmLines:
        primitive = {D3DPT_LINELIST, count / 2, 193};
        break;
    case kImmLineStrip:
        primitive = {D3DPT_LINESTRIP, count - 1, 200};
        break;
    case kImmTriangles:
        primitive = {D3DPT_TRIANGLELIST, count / 3, 207};
        break;
    case kImmTriangleStrip:
        primitive = {D3DPT_TRIANGLESTRIP, count - 2, 214};
        break;
    case kImmTriangleFan:
        primitive = {D3DPT_TRIANGLEFAN, count - 2, 221};
        break;
    case kImmQuads:
        if (count == 4)
        {
            primitive = {D3DPT_TRIANGLEFAN, 2, 230};
            break;
        }
        // Whole quads only: a trailing partial quad would index vertices that were never written.
        if (count / 4 > 0)
        {
            // The indices must cover the quads before the indexed draw. 10 vertices give 2 quads,
            // so 4 triangles.
            D3DRender::EnsureQuadIndexBuffer(n / 4);
            CheckHResult(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, n, 0, (n / 4) * 2), kImmFile,
                         236);
        }
        return;
    case kImmQuad:
        if (count >= 4)
            primitive = {D3DPT_TRIANGLEFAN, 2, 257};
        break;
    default:
        break;
    }
    if (primitive.count > 0)
        CheckHResult(device->DrawPrimitive(primitive.type, 0, static_cast<UINT>(primitive.count)), kImmFile,
                     primitive.line);
}

namespace
{
// The position takes 12 bytes and each coordinate pair 8, so the sets start at 12, 20, 28 and 36.
// On the colour layout the 4-byte colour sits at 12 and moves set 0 to 16.
constexpr UINT kTex1Offsets[4] = {12, 0, 0, 0};
constexpr UINT kColourTex1Offsets[4] = {16, 0, 0, 0};
constexpr UINT kTex2Offsets[4] = {12, 20, 0, 0};
constexpr UINT kTex3Offsets[4] = {12, 20, 28, 0};
constexpr UINT kTex4Offsets[4] = {12, 20, 28, 36};
} // namespace

ImmStreamTex1::ImmStreamTex1() : ImmVertexStream(20, kTex1Offsets, 0)
{
}
ImmStreamColourTex1::ImmStreamColourTex1() : ImmVertexStream(24, kColourTex1Offsets, 12)
{
}
ImmStreamTex2::ImmStreamTex2() : ImmVertexStream(28, kTex2Offsets, 0)
{
}
ImmStreamTex3::ImmStreamTex3() : ImmVertexStream(36, kTex3Offsets, 0)
{
}
ImmStreamTex4::ImmStreamTex4() : ImmVertexStream(44, kTex4Offsets, 0)
{
}

namespace ImmRender
{

namespace
{
ImmStreamTex1 s_tex1;
ImmStreamColourTex1 s_colourTex1;
ImmStreamTex2 s_tex2;
ImmStreamTex3 s_tex3;
ImmStreamTex4 s_tex4;
// The order must match StreamIndex and kCapacities, since one index reaches all three.
ImmVertexStream* const s_streams[kStreamCount] = {&s_tex1, &s_colourTex1, &s_tex2, &s_tex3, &s_tex4};
constexpr int kCapacities[kStreamCount] = {-1, 65536, 4, 4, 24};
} // namespace

ImmVertexStream& GetStream(int index)
{
    // The index is not checked; it must be from 0 to kStreamCount - 1.
    return *s_streams[index];
}

ImmVertexStream* StreamForFormat(DWORD formatFlags)
{
    switch (formatFlags)
    {
    case 0x1010:
        return &s_tex1;
    case 0x1011:
        return &s_colourTex1;
    case 0x3010:
        return &s_tex2;
    case 0x7010:
        return &s_tex3;
    case 0xF010:
        return &s_tex4;
    default:
        return nullptr;
    }
}

void CreateStreams()
{
    // A stream whose creation fails is left without a buffer, and its Begin answers false.
    for (int i = 0; i < kStreamCount; ++i)
        s_streams[i]->Create(kCapacities[i]);
}

// The stream objects stay, so CreateStreams can fill them again; a stream without a buffer is
// passed over.
void ReleaseStreams()
{
    for (ImmVertexStream* stream : s_streams)
        stream->Release();
}

} // namespace ImmRender

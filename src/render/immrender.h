// Immediate-mode drawing: small, changing geometry written vertex by vertex into a dynamic vertex buffer
// and drawn at the end, the way an immediate-mode graphics interface works.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

// Element kinds of the vertex writers.
enum ImmElement : int
{
    kImmPosition = 0,
    kImmTexCoord0 = 1,
    kImmDiffuse = 2,
    kImmTexCoord1 = 4,
    kImmTexCoord2 = 5,
    kImmTexCoord3 = 6,
};

// Primitive kinds of ImmVertexStream::Begin.
enum ImmPrimitive : int
{
    kImmPoints = 0,
    kImmLines = 1,
    kImmLineStrip = 2,
    kImmTriangles = 3,
    kImmTriangleStrip = 4,
    kImmTriangleFan = 5,
    kImmQuads = 6,
    kImmQuad = 7, // one quad: a fan of the first four vertices
};

// One dynamic, write-only vertex buffer for one fixed vertex layout. Between Begin and End the buffer is
// locked with discard and vertices go straight into it: the attributes of a vertex first, its position
// last (the position commits the vertex; a vertex whose colour was not given is opaque white). The caller
// sets the vertex format and the render states before End. Subclasses fix the layout.
class ImmVertexStream
{
public:
    virtual ~ImmVertexStream();
    ImmVertexStream(const ImmVertexStream&) = delete;
    ImmVertexStream& operator=(const ImmVertexStream&) = delete;

    // Stores a texture coordinate pair (kinds 1, 4, 5, 6 as the layout has them) in the current vertex;
    // a kind the layout lacks is logged and stores nothing.
    virtual void SetVertexData2f(int element, float u, float v);
    // Kind 0 stores the position and commits the vertex; kind 2 (colour layout only) stores the colour
    // (red, green, blue, alpha in 0..1); other kinds do nothing.
    virtual void SetVertexData(int element, float a, float b, float c, float d);
    // Stores a packed ARGB colour in the current vertex on the colour layout; nothing on the others.
    virtual void SetVertexColour(int element, DWORD colour);

    // (Re)creates the buffer for `capacity` vertices (-1 means 2048) on the current device, releasing any
    // existing one. True on failure.
    bool Create(int capacity);
    // Unlocks when locked and releases the buffer. Before every device reset.
    void Release();
    // Locks the whole buffer with discard for one primitive of a kind (ImmPrimitive). False without a
    // buffer or when the lock fails: the caller skips the primitive.
    bool Begin(int primitiveKind);
    // Unlocks, binds the buffer to stream 0 and draws the primitive over `vertexCount` vertices (-1: the
    // vertices written since Begin). Nothing when the buffer is not locked.
    void End(int vertexCount = -1);

    UINT GetStride() const { return m_nStride; }
    UINT GetCapacity() const { return m_nCapacity; }
    UINT GetVertexCount() const { return m_nVertexCount; }
    IDirect3DVertexBuffer9* GetBuffer() const { return m_pBuffer; }
    bool IsLocked() const { return m_pWrite != nullptr; }

protected:
    // A layout: its stride, the offsets of texture sets 0..3 (0 for a set it lacks; the position is
    // always at 0) and the offset of the colour (0 for none).
    ImmVertexStream(UINT stride, const UINT (&texCoordOffsets)[4], UINT colourOffset);

private:
    // The current vertex's slot, or null (with one assertion per primitive) once the capacity is used up.
    BYTE* CurrentVertex();
    void PresetColour();
    void Draw(UINT vertexCount);

    IDirect3DVertexBuffer9* m_pBuffer = nullptr;
    BYTE* m_pWrite = nullptr; // next vertex inside the locked buffer; null while unlocked
    BYTE* m_pBase = nullptr;  // start of the locked buffer
    UINT m_nStride;
    UINT m_nVertexCount = 0;
    UINT m_nCapacity = 0;
    UINT m_nPrimitiveKind = 0;
    UINT m_texCoordOffsets[4];
    UINT m_nColourOffset;
    bool m_bOverflowReported = false;
};

// Position and texture set 0 (20 bytes).
class ImmStreamTex1 : public ImmVertexStream
{
public:
    ImmStreamTex1();
};

// Position, ARGB colour and texture set 0 (24 bytes).
class ImmStreamColourTex1 : public ImmVertexStream
{
public:
    ImmStreamColourTex1();
};

// Position and texture sets 0, 1 (28 bytes).
class ImmStreamTex2 : public ImmVertexStream
{
public:
    ImmStreamTex2();
};

// Position and texture sets 0..2 (36 bytes).
class ImmStreamTex3 : public ImmVertexStream
{
public:
    ImmStreamTex3();
};

// Position and texture sets 0..3 (44 bytes).
class ImmStreamTex4 : public ImmVertexStream
{
public:
    ImmStreamTex4();
};

// The five process-wide streams, one per layout.
namespace ImmRender
{

enum StreamIndex : int
{
    kStreamTex1 = 0,       // format 0x1010, 20 bytes
    kStreamColourTex1 = 1, // format 0x1011, 24 bytes
    kStreamTex2 = 2,       // format 0x3010, 28 bytes
    kStreamTex3 = 3,       // format 0x7010, 36 bytes
    kStreamTex4 = 4,       // format 0xF010, 44 bytes
    kStreamCount = 5,
};

ImmVertexStream& GetStream(int index);
// The stream of an engine vertex-format code (0x1010, 0x1011, 0x3010, 0x7010, 0xF010); null for others.
ImmVertexStream* StreamForFormat(DWORD formatFlags);
// Creates the five buffers with the capacities the renderer uses (2048, 65536, 4, 4, 24 vertices).
void CreateStreams();
// Releases the five buffers; before every device reset and when the device goes away.
void ReleaseStreams();

} // namespace ImmRender

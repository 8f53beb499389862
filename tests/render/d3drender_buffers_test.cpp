/*
 * Checks the drawing and stream functions of D3DRender by calling them on global state and then
 * reading the recorded draws, locks, bindings and device bytes. Vertices start in pooled buffers,
 * in caller arrays or in immediate calls, pass through a stream binding and end as a recorded draw
 * with its counts and ranges. The buffer pool, the current stage, the bound program and g_State
 * are shared between these functions, so several tests put back what they change. The last tests
 * take pooled and dynamic buffers through release, reset and restore, where releases and restores
 * have to pair up.
 */
#include "render/d3drender_buffers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "drawfixture.h"
#include "models/devicecaps.h"
#include "render/immrender.h"

namespace
{
using namespace D3DRender;
using drawtest::DrawFixture;

// Works through the free functions and their shared pool, where BufferPoolTest owns a pool of its
// own. Handles made here are therefore looked up with GetDeviceBuffer or GetBufferPool.
class DrawPathTest : public DrawFixture
{
protected:
    // A pooled vertex buffer of `count` vertices of `stride` bytes.
    int32_t VertexBuffer(UINT count, UINT stride, uint32_t format = kVertexPosition)
    {
        return AllocBuffer(false, count * stride, 0, format, nullptr);
    }
    // The first constant write goes to c0 (the transform) and is made before the first draw.
    bool UploadedTransformBeforeFirstDraw() const
    {
        // Two records are needed: constantWrites tells which register the first write went to, and
        // calls tells the order. The scan stops at whichever comes first, a constant upload or a
        // method whose name starts with "Draw". With no constant write at all the answer is false.
        if (m_recording->constantWrites.empty() || m_recording->constantWrites.front().startRegister != 0)
            return false;
        for (const CallRecord& call : m_recording->calls)
        {
            if (std::strcmp(call.method, "SetVertexShaderConstantF") == 0)
                return true;
            if (std::strncmp(call.method, "Draw", 4) == 0)
                return false;
        }
        return false;
    }
};

TEST_F(DrawPathTest, BuffersGetTheDeviceFormatAndUsageOfTheEngineFlags)
{
    // In these format values the top hex digit sets one bit for each texture set: 1 is one set, 3
    // is two and F is four. So 0x3012 becomes position, normal and two texture sets.
    const int32_t vb = AllocBuffer(false, 96, 0, 0x3012, nullptr);
    D3DVERTEXBUFFER_DESC vdesc{};
    static_cast<IDirect3DVertexBuffer9*>(GetDeviceBuffer(vb))->GetDesc(&vdesc);
    EXPECT_EQ(vdesc.FVF, DWORD(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2));
    EXPECT_EQ(vdesc.Usage, DWORD(D3DUSAGE_WRITEONLY));
    EXPECT_EQ(vdesc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(VertexFormatToFVF(0x1019), DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1));
    EXPECT_EQ(VertexFormatToFVF(0xF010), DWORD(D3DFVF_XYZ | D3DFVF_TEX4));

    int32_t out = 0;
    // The format argument is 0, yet the device buffer comes out as 16-bit indices. The engine's
    // usage flags are translated one by one, and write-only is added.
    const int32_t ib = AllocBuffer(true, 12, kBufferUsageDynamic | kBufferUsageNPatches, 0, &out);
    EXPECT_EQ(out, ib);
    // A clear vertex bit marks the handle as an index buffer; functions that take either kind rely
    // on it.
    EXPECT_EQ(uint32_t(ib) & kVertexHandleBit, 0u);
    D3DINDEXBUFFER_DESC idesc{};
    static_cast<IDirect3DIndexBuffer9*>(GetDeviceBuffer(ib))->GetDesc(&idesc);
    EXPECT_EQ(idesc.Format, D3DFMT_INDEX16);
    EXPECT_EQ(idesc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_NPATCHES | D3DUSAGE_WRITEONLY));

    EXPECT_EQ(GetDeviceBuffer(kNoBufferHandle), nullptr);
    EXPECT_EQ(LockBuffer(kNoBufferHandle, 0, 0, 0), nullptr);
    // Freeing the empty handle must do nothing, so callers need no check of their own.
    FreeBuffer(kNoBufferHandle);
    FreeBuffer(vb);
    EXPECT_EQ(GetDeviceBuffer(vb), nullptr);
}

TEST_F(DrawPathTest, PrimitiveKindsMapToTypesAndCounts)
{
    // One row of the table: the engine's kind and a vertex count go in, the Direct3D type and the
    // primitive count are expected back.
    struct Case
    {
        int kind;
        UINT vertices;
        D3DPRIMITIVETYPE type;
        UINT count;
    };
    // Incomplete primitives are dropped: 5 vertices make 2 separate lines, and 7 make 2 triangles.
    // Strips and fans use n - 1 or n - 2, which would wrap to a huge unsigned count for short
    // input, so those rows expect 0. Kinds 7 and 8 have a type but draw nothing, and the unknown
    // kinds 9 and -1 give 0 for both.
    const Case cases[] = {
        {0, 5, D3DPT_POINTLIST, 5},     {1, 5, D3DPT_LINELIST, 2},       {2, 5, D3DPT_LINESTRIP, 4},
        {2, 1, D3DPT_LINESTRIP, 0},     {3, 7, D3DPT_TRIANGLELIST, 2},   {4, 5, D3DPT_TRIANGLESTRIP, 3},
        {4, 2, D3DPT_TRIANGLESTRIP, 0}, {5, 5, D3DPT_TRIANGLEFAN, 3},    {5, 0, D3DPT_TRIANGLEFAN, 0},
        {6, 9, D3DPT_TRIANGLELIST, 2},  {7, 8, D3DPT_TRIANGLESTRIP, 0},  {8, 8, D3DPT_TRIANGLEFAN, 0},
        {9, 8, D3DPRIMITIVETYPE(0), 0}, {-1, 8, D3DPRIMITIVETYPE(0), 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PrimitiveTypeOf(c.kind), c.type) << "kind " << c.kind;
        EXPECT_EQ(PrimitiveCountOf(c.kind, c.vertices), c.count) << "kind " << c.kind << " n " << c.vertices;
    }
}

TEST_F(DrawPathTest, QuadIndexBufferAlwaysHolds16384QuadsAndIsMadeOnce)
{
    // The buffer is built at full size whatever is asked for. 16384 quads use 65536 vertices,
    // exactly what 16-bit indices can address, and each quad takes six 2-byte indices, 12 bytes.
    EnsureQuadIndexBuffer(100);
    const int32_t h = GetQuadIndexBufferHandle();
    ASSERT_NE(h, kNoBufferHandle);
    auto* buffer = static_cast<IDirect3DIndexBuffer9*>(GetDeviceBuffer(h));
    EXPECT_EQ(m_recording->state.indices, buffer);
    std::vector<uint8_t> bytes = DeviceBytes(buffer);
    ASSERT_EQ(bytes.size(), 16384u * 12);
    std::vector<uint16_t> indices(bytes.size() / 2);
    std::memcpy(indices.data(), bytes.data(), bytes.size());
    // A quad at base b is split into b, b+1, b+2 and b, b+2, b+3, so the second quad starts at 4.
    // The last quad has base 16383 x 4 = 65532 and ends on 65535.
    const uint16_t firstTwo[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(indices.data(), firstTwo, sizeof(firstTwo)), 0);
    const uint16_t last[6] = {65532, 65533, 65534, 65532, 65534, 65535};
    EXPECT_EQ(std::memcmp(&indices[indices.size() - 6], last, sizeof(last)), 0);

    // Big enough already: only bound again. Asks past 16-bit indices are capped.
    m_device->SetIndices(nullptr);
    m_recording->ClearRecords();
    EnsureQuadIndexBuffer(16384);
    EnsureQuadIndexBuffer(40000);
    EXPECT_EQ(GetQuadIndexBufferHandle(), h);
    EXPECT_EQ(m_recording->CountCalls("CreateIndexBuffer"), 0u);
    EXPECT_TRUE(m_recording->locks.empty());
    EXPECT_EQ(m_recording->state.indices, buffer);
}

TEST_F(DrawPathTest, QuadBatchesAreCappedAt60000VerticesOfWholeQuads)
{
    // 70000 is above the cap on purpose: 60000 vertices are 15000 quads and so 30000 triangles.
    // The rest is not drawn in a second batch.
    const int32_t vb = VertexBuffer(70000, 24, kVertexPosition | kVertexDiffuse | kVertexTex1);
    RenderObjectsVTCQuad(vb, 70000);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    const DrawCall& draw = m_recording->draws[0];
    EXPECT_EQ(draw.kind, DrawCall::IndexedPrimitive);
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.baseVertexIndex, 0);
    EXPECT_EQ(draw.minVertexIndex, 0u);
    EXPECT_EQ(draw.numVertices, 60000u);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_EQ(draw.primitiveCount, 30000u);
    EXPECT_EQ(draw.streams[0].stride, 24u);
    EXPECT_EQ(draw.streams[0].buffer, GetDeviceBuffer(vb));
    EXPECT_EQ(draw.indices, GetDeviceBuffer(GetQuadIndexBufferHandle()));
    EXPECT_EQ(CurrentProgram(), "FFDiffuseTex1VP");
    EXPECT_TRUE(UploadedTransformBeforeFirstDraw());
    EXPECT_TRUE(AllDrawsValid());

    // Nothing for 0; a partial quad is left out rather than indexed past the vertices.
    m_recording->ClearRecords();
    RenderObjectsVTCQuad(vb, 0);
    EXPECT_TRUE(m_recording->draws.empty());
    // 6 / 4 leaves one whole quad: 4 vertices and 2 triangles.
    RenderObjectsVTCQuad(vb, 6);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].numVertices, 4u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 2u);
    // Never more vertices than the buffer holds.
    m_recording->ClearRecords();
    // 400 vertices are asked for and the buffer holds 8, so two quads are drawn.
    RenderObjectsVTCQuad(VertexBuffer(8, 24), 400);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].numVertices, 8u);
    EXPECT_TRUE(AllDrawsValid());

    // The caller-array form: 24-byte vertices, the quad index list, the same cap.
    m_recording->ClearRecords();
    std::vector<uint8_t> vertices(70000 * 24, 0);
    DrawQuadList(vertices.data(), 70000);
    DrawQuadList(vertices.data(), 0);
    // Two calls but one draw: the call with 0 vertices is skipped.
    ASSERT_EQ(m_recording->draws.size(), 1u);
    const DrawCall& up = m_recording->draws[0];
    EXPECT_EQ(up.kind, DrawCall::IndexedPrimitiveUP);
    EXPECT_EQ(up.numVertices, 60000u);
    EXPECT_EQ(up.primitiveCount, 30000u);
    EXPECT_EQ(up.vertexStride, 24u);
    // 15000 quads of 6 indices are 90000. The last one is 59999, the final vertex under the cap,
    // and index 6 opens the second quad with vertex 4.
    ASSERT_EQ(up.indexData.size(), 90000u);
    EXPECT_EQ(up.indexData[89999], 59999);
    EXPECT_EQ(up.indexData[6], 4);
    EXPECT_TRUE(AllDrawsValid());
}

TEST_F(DrawPathTest, PooledDrawsUseTheirStreamLayouts)
{
    const int32_t positions = VertexBuffer(30, 12);
    // The last two arguments are the vertex count and the start vertex. Ten vertices as a strip
    // make 8 triangles.
    RenderObjectsV(kPrimTriangleStrip, positions, 10, 4);
    const int32_t coloured = VertexBuffer(9, 16, kVertexPosition | kVertexDiffuse);
    // Nine vertices make 4 lines, and the ninth is left over.
    RenderObjectsVC(kPrimLines, coloured, 9);
    // A start past the buffer draws nothing; a count past it is cut to what the buffer holds.
    RenderObjectsV(kPrimPoints, positions, 5, 30);
    // The buffer has 30 vertices, so 10 remain from vertex 20 and 10 points are drawn. The call
    // before it starts at 30, just past the end, and leaves no draw, which is why three are
    // expected and not four.
    RenderObjectsV(kPrimPoints, positions, 50, 20);
    ASSERT_EQ(m_recording->draws.size(), 3u);
    EXPECT_EQ(m_recording->draws[0].primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(m_recording->draws[0].start, 4u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 8u);
    EXPECT_EQ(m_recording->draws[0].streams[0].stride, 12u);
    EXPECT_EQ(m_recording->draws[1].primitiveType, D3DPT_LINELIST);
    EXPECT_EQ(m_recording->draws[1].primitiveCount, 4u);
    EXPECT_EQ(m_recording->draws[1].streams[0].stride, 16u);
    EXPECT_EQ(CurrentProgram(), "FFDiffuseVP");
    EXPECT_EQ(m_recording->draws[2].primitiveCount, 10u);
    EXPECT_TRUE(AllDrawsValid());

    // Grass: two streams, four corners and two triangles a quad through the quad index buffer, never more
    // quads than the shorter stream holds (5 of 24 vertices ask, 4 fit), no constant upload, streams
    // unbound afterwards.
    m_recording->ClearRecords();
    const int32_t second = VertexBuffer(16, 16);
    DrawLightmappedGrass(VertexBuffer(24, 12), second, 16, 5);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].kind, DrawCall::IndexedPrimitive);
    EXPECT_EQ(m_recording->draws[0].primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 8u);
    EXPECT_EQ(m_recording->draws[0].numVertices, 16u);
    EXPECT_EQ(m_recording->draws[0].indices, GetBufferPool()->GetIndexBuffer(GetQuadIndexBufferHandle()));
    EXPECT_FALSE(m_recording->draws[0].indicesOutsideRange);
    EXPECT_EQ(m_recording->draws[0].streams[1].stride, 16u);
    EXPECT_EQ(m_recording->draws[0].streams[1].buffer, GetDeviceBuffer(second));
    EXPECT_TRUE(m_recording->constantWrites.empty());
    // Both streams have to be cleared, since a second stream left bound would carry over into
    // later draws that use one stream.
    EXPECT_EQ(m_recording->state.streams[0].buffer, nullptr);
    EXPECT_EQ(m_recording->state.streams[1].buffer, nullptr);
    EXPECT_TRUE(AllDrawsValid());

    // More quads than 16-bit indices reach: a second run from the vertex after the first run's last.
    m_recording->ClearRecords();
    // Two quads more than one run can index. The second run starts at base vertex 4 x 16384 =
    // 65536 and reuses the index buffer from its start: 2 quads, 8 vertices, 4 triangles.
    const UINT many = kQuadIndexBufferQuads + 2;
    DrawLightmappedGrass(VertexBuffer(many * 4, 12), VertexBuffer(many * 4, 16), 16, many);
    ASSERT_EQ(m_recording->draws.size(), 2u);
    EXPECT_EQ(m_recording->draws[0].baseVertexIndex, 0);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 2 * kQuadIndexBufferQuads);
    EXPECT_EQ(m_recording->draws[1].baseVertexIndex, INT(4 * kQuadIndexBufferQuads));
    EXPECT_EQ(m_recording->draws[1].primitiveCount, 4u);
    EXPECT_EQ(m_recording->draws[1].numVertices, 8u);
    EXPECT_FALSE(m_recording->draws[1].indicesOutsideRange);
    EXPECT_TRUE(AllDrawsValid());
}

TEST_F(DrawPathTest, IndexedPoolDrawsNeedTheProgramPathAndStayInsideTheBuffer)
{
    // The caps mask is global, so it is saved here and put back at the end. The cached caps are
    // reset after each change so that they are not answered from the old mask.
    const uint32_t savedMask = g_State.capsMask;
    g_State.capsMask |= kCapsAlways | kCapsVertexShader11;
    ResetDeviceCapsCache();
    ResetVertexProgramTable();
    const int slot = AllocVertexProgramSlot();

    const int32_t ib = AllocBuffer(true, 12, 0, 0, nullptr);
    // The lowest index is 4 and the highest 9, so the draw has to announce vertices from 4 on, 9 -
    // 4 + 1 = 6 of them. The position buffer below holds 10 vertices, so index 9 is its last.
    const uint16_t indices[6] = {4, 5, 6, 6, 5, 9};
    Fill(ib, std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(indices),
                                  reinterpret_cast<const uint8_t*>(indices) + 12));

    SetPositionStream(12, VertexBuffer(10, 12));

    // Without the path switch, or without a bound program, nothing is drawn.
    BindVertexProgram(slot);
    // First refusal: a program is bound but the program path has not been switched on.
    DrawIndexedFromPool(kPrimTriangles, 6, 0, ib);
    SetVertexProgramPath(true);
    // Second refusal: the path is on, but slot 0 stands for no program.
    BindVertexProgram(0);
    DrawIndexedFromPool(kPrimTriangles, 6, 0, ib);
    EXPECT_TRUE(m_recording->draws.empty());

    BindVertexProgram(slot);
    DrawIndexedFromPool(kPrimTriangles, 6, 0, ib);
    // Starts at the fourth index and takes 6, 5 and 9, which makes a strip of one triangle.
    DrawIndexedFromPool(kPrimTriangleStrip, 3, 3, ib);
    DrawIndexedFromPool(kPrimTriangles, 6, 0, kNoBufferHandle);
    // 3 + 6 = 9 indices are wanted and 6 exist. This draw is refused outright, whereas
    // RenderObjectsV cuts its count to fit.
    DrawIndexedFromPool(kPrimTriangles, 6, 3, ib); // past the six indices held
    ASSERT_EQ(m_recording->draws.size(), 2u);
    const DrawCall& draw = m_recording->draws[0];
    EXPECT_EQ(draw.kind, DrawCall::IndexedPrimitive);
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.minVertexIndex, 4u);
    EXPECT_EQ(draw.numVertices, 6u);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.indices, GetDeviceBuffer(ib));
    EXPECT_EQ(m_recording->draws[1].start, 3u);
    EXPECT_EQ(m_recording->draws[1].primitiveCount, 1u);
    EXPECT_TRUE(AllDrawsValid());

    g_State.capsMask = savedMask;
    ResetDeviceCapsCache();
}

TEST_F(DrawPathTest, StreamBindingsUploadPendingRangesFirst)
{
    const int32_t h = VertexBuffer(4, 12);
    // Neither this lock nor the next is followed by an unlock. The binding call itself has to send
    // the pending data, or the draw would read old vertices.
    float* data = static_cast<float*>(LockBuffer(h, 0, 0, 0));
    ASSERT_NE(data, nullptr);
    data[0] = 2.5f;
    ASSERT_NE(LockBuffer(h, 24, 12, D3DLOCK_NOOVERWRITE), nullptr);
    // The texture coordinate stream depends on the current stage: with stage 1 the buffer ends up
    // on stream 4. The stage is global, so it is set back to 0 straight after.
    SetCurrentStage(1);
    SetTexCoordStream(8, h);
    SetCurrentStage(0);
    // Both pending ranges went up, oldest first, before the bind.
    ASSERT_EQ(m_recording->locks.size(), 2u);
    EXPECT_EQ(m_recording->locks[1].offset, 24u);
    EXPECT_EQ(m_recording->locks[1].flags, DWORD(D3DLOCK_NOOVERWRITE));
    float first = 0;
    // The value was written through the first lock, so finding 2.5 in the device buffer shows that
    // its contents went up and not just the lock call.
    std::memcpy(&first, DeviceBytes(static_cast<IDirect3DVertexBuffer9*>(GetDeviceBuffer(h))).data(), 4);
    EXPECT_EQ(first, 2.5f);
    EXPECT_EQ(m_recording->state.streams[4].buffer, GetDeviceBuffer(h));
    EXPECT_EQ(m_recording->state.streams[4].stride, 8u);

    SetPositionStream(12, h);
    SetSecondStream(20, h);
    EXPECT_EQ(m_recording->state.streams[0].stride, 12u);
    EXPECT_EQ(m_recording->state.streams[1].stride, 20u);
    // The third argument is the byte offset into the buffer and the fourth is the stride.
    SetStreamFromPool(2, h, 12, 12);
    EXPECT_EQ(m_recording->state.streams[2].offset, 12u);
}

TEST_F(DrawPathTest, CallerArraysDrawInTheCurrentColourByKind)
{
    // The colour is packed as alpha, red, green, blue. 0.5 x 255 = 127.5 is cut to 127, hence 7F
    // for green in 0xFFFF7F00 below.
    SetCurrentColour(1.0f, 0.5f, 0.0f, 1.0f);
    const float square[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Direct3D 9 has no line loop, so it is drawn as a strip with the first corner added again at
    // the end: 4 corners become 5 vertices and 4 lines.
    DrawFromVerts(kPrimLineLoop, VertexArray{&square[0][0], 4});
    ASSERT_EQ(m_recording->draws.size(), 1u);
    const DrawCall& loop = m_recording->draws[0];
    EXPECT_EQ(loop.primitiveType, D3DPT_LINESTRIP);
    EXPECT_EQ(loop.primitiveCount, 4u);
    // A vertex is 12 bytes of position and 4 bytes of colour, since the caller's array brings
    // positions only.
    EXPECT_EQ(loop.streams[0].stride, 16u);
    EXPECT_EQ(loop.pixelShader, "(none)");
    EXPECT_EQ(CurrentProgram(), "FFDiffuseVP");
    // Five vertices: the first repeated, each followed by the colour.
    std::vector<uint8_t> bytes = DeviceBytes(loop.streams[0].buffer);
    ASSERT_GE(bytes.size(), 5u * 16);
    // The fifth vertex starts at byte 64 and has to match the first corner; the third, at byte 32,
    // shows that the order is kept.
    EXPECT_EQ(std::memcmp(bytes.data() + 4 * 16, square[0], 12), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 2 * 16, square[2], 12), 0);
    uint32_t colour = 0;
    std::memcpy(&colour, bytes.data() + 4 * 16 + 12, 4);
    EXPECT_EQ(colour, 0xFFFF7F00u);
    // Discard gives the draw fresh memory, so the data of earlier draws that the device may still
    // be reading is left alone.
    EXPECT_EQ(m_recording->locks.front().flags, DWORD(D3DLOCK_DISCARD));
    EXPECT_TRUE(AllDrawsValid());

    // Quads as fans at 0 and 4; kind 5 draws nothing; points get size 4.
    float eight[8][3] = {};
    m_recording->ClearRecords();
    DrawFromVerts(kPrimQuads, VertexArray{&eight[0][0], 8});
    DrawFromVerts(kPrimTriangleFan, VertexArray{&eight[0][0], 8});
    DrawFromVerts(kPrimQuadStrip, VertexArray{&eight[0][0], 8});
    // Both draws belong to the quads, one fan for each four vertices. The fan and the quad strip
    // calls add none.
    ASSERT_EQ(m_recording->draws.size(), 2u);
    for (UINT q = 0; q < 2; ++q)
    {
        EXPECT_EQ(m_recording->draws[q].primitiveType, D3DPT_TRIANGLEFAN);
        EXPECT_EQ(m_recording->draws[q].start, 4 * q);
        EXPECT_EQ(m_recording->draws[q].primitiveCount, 2u);
    }
    EXPECT_TRUE(AllDrawsValid());
    m_recording->ClearRecords();
    DrawFromVerts(kPrimPoints, VertexArray{&eight[0][0], 8});
    ASSERT_EQ(m_recording->draws.size(), 1u);
    // Render states are DWORDs, so a float setting is passed as its bit pattern and compared that
    // way.
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_POINTSIZE], std::bit_cast<DWORD>(4.0f));
    EXPECT_TRUE(AllDrawsValid());
    // Too few vertices for a strip draws nothing rather than a wrapped count.
    m_recording->ClearRecords();
    // A strip of 2 vertices has 2 - 2 = 0 triangles, so no draw may be issued.
    DrawFromVerts(kPrimTriangleStrip, VertexArray{&eight[0][0], 2});
    EXPECT_TRUE(m_recording->draws.empty());
}

TEST_F(DrawPathTest, CallerArrayBufferGrowsAndUnbindsTheCurrentStage)
{
    float one[3] = {1, 2, 3};
    // A one-vertex draw comes first so that the larger arrays below start from a small buffer. 300
    // vertices need 300 x 16 = 4800 bytes.
    DrawFromVerts(kPrimPoints, VertexArray{one, 1});
    std::vector<float> many(300 * 3, 0.5f);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    // Stage 2 gets a real texture on the device and a made-up id, 9, in the engine's cache. The
    // draw has to clear both; if one were left, the cache would no longer match what the device
    // has bound.
    m_device->SetTexture(2, texture);
    SetCurrentStage(2);
    SetBoundTextureCache(2, 9);
    m_recording->ClearRecords();
    DrawFromVerts(kPrimTriangles, VertexArray{many.data(), 300});
    SetCurrentStage(0);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 100u);
    EXPECT_GE(DeviceBytes(m_recording->draws[0].streams[0].buffer).size(), 300u * 16);
    EXPECT_TRUE(AllDrawsValid());
    EXPECT_EQ(m_recording->state.textures[2], nullptr);
    EXPECT_EQ(g_State.boundTexture[2], 0);
    // The draw unbound the texture, so this drops the test's own reference.
    texture->Release();

    // A failed growth skips the draw.
    m_d3d->InjectResult("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    m_recording->ClearRecords();
    std::vector<float> more(400 * 3, 0.5f);
    // 400 vertices need 6400 bytes, so the buffer has to grow again, and this time the creation
    // fails. Skipping the draw keeps it from reading past the data it has.
    DrawFromVerts(kPrimTriangles, VertexArray{more.data(), 400});
    EXPECT_TRUE(m_recording->draws.empty());
}

TEST_F(DrawPathTest, ImmediateStreamsAreChosenByVertexFormat)
{
    // The streams have to exist before one can be selected, and they are released again at the end
    // of the test.
    ImmRender::CreateStreams();
    SelectImmStream(0x1010);
    EXPECT_EQ(GetCurrentImmStream(), ImmRender::StreamForFormat(0x1010));
    EXPECT_EQ(CurrentProgram(), "FFTex1VP");
    // Selecting this format also writes shader constant 94; its first and last components are
    // checked here.
    EXPECT_EQ(m_recording->state.vsConstantsF[94][0], 1.0f);
    EXPECT_EQ(m_recording->state.vsConstantsF[94][3], 1.0f);

    // Two texture sets keep whatever program is bound; unknown formats change nothing.
    SelectImmStream(0x3010);
    // 28 bytes are 12 for the position and 8 for each of the two texture sets. The program is
    // still the one from the call before.
    EXPECT_EQ(GetCurrentImmStream()->GetStride(), 28u);
    EXPECT_EQ(CurrentProgram(), "FFTex1VP");
    // An unknown format leaves the previous stream selected, so the stride is still 28.
    SelectImmStream(0x1234);
    EXPECT_EQ(GetCurrentImmStream()->GetStride(), 28u);
    SelectImmStream(0x7010);
    EXPECT_EQ(CurrentProgram(), "FFTex3VP");
    SelectImmStream(0xF010);
    EXPECT_EQ(CurrentProgram(), "FFTex4VPass");
    SelectImmStream(0x1011);
    EXPECT_EQ(CurrentProgram(), "FFDiffuseTex1VP");

    // The records are cleared after the last format change, so what follows belongs to the
    // triangle alone. Format 0x1011 is still selected: 12 bytes of position, 4 of colour and 8 of
    // texture coordinates make the stride of 24.
    m_recording->ClearRecords();
    ASSERT_TRUE(ImmBegin(kImmTriangles));
    for (int i = 0; i < 3; ++i)
    {
        ImmVertex(kImmTexCoord0, 0.5f, 0.5f);
        ImmAttribute(kImmPosition, float(i), 0, 0, 0);
    }
    ImmEnd(-1);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 1u);
    EXPECT_EQ(m_recording->draws[0].streams[0].stride, 24u);
    EXPECT_EQ(m_recording->constantWrites.front().startRegister, 0u);
    EXPECT_TRUE(AllDrawsValid());
    ImmRender::ReleaseStreams();
}

TEST_F(DrawPathTest, DynamicBufferLocksWithDiscardAndBindsAsStreamZero)
{
    // Before the buffers are created a lock returns null, so callers have to check the pointer.
    EXPECT_EQ(LockDynamicBuffer(), nullptr);
    CreateDynamicBuffers();
    ASSERT_NE(GetGeneralDynamicBuffer(), nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    GetGuiPlainBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, kGuiPlainDynamicBytes);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    GetGuiColourBuffer()->GetDesc(&desc);
    EXPECT_EQ(desc.Size, kGuiColourDynamicBytes);

    m_recording->ClearRecords();
    ASSERT_NE(LockDynamicBuffer(), nullptr);
    // Unlocking also leaves the buffer bound, as the checks below show: stream 0 with a stride of
    // 24, ready for a draw.
    UnlockDynamicBuffer();
    ASSERT_EQ(m_recording->locks.size(), 1u);
    EXPECT_EQ(m_recording->locks[0].flags, DWORD(D3DLOCK_DISCARD));
    EXPECT_EQ(m_recording->locks[0].size, kGeneralDynamicBytes);
    EXPECT_EQ(m_recording->state.streams[0].buffer, GetGeneralDynamicBuffer());
    EXPECT_EQ(m_recording->state.streams[0].stride, 24u);

    // A lock the device refuses has to come back as null rather than as a pointer that was never
    // filled in.
    m_d3d->InjectResult("Lock", D3DERR_INVALIDCALL);
    EXPECT_EQ(LockDynamicBuffer(), nullptr);
    ReleaseDynamicBuffers();
    EXPECT_EQ(GetGeneralDynamicBuffer(), nullptr);
}

TEST_F(DrawPathTest, PoolReleaseNestsAndRestoresOnTheLastRestore)
{
    const int32_t h = VertexBuffer(4, 12);
    Fill(h, std::vector<uint8_t>(48, 7));
    // Releases are counted. After two of them the first restore just lowers the depth to 1, and
    // the buffer returns when the second brings it to 0.
    ReleaseBufferPool();
    ReleaseBufferPool();
    EXPECT_EQ(GetDeviceBuffer(h), nullptr);
    RestoreBufferPool();
    EXPECT_EQ(GetDeviceBuffer(h), nullptr);
    RestoreBufferPool();
    ASSERT_NE(GetDeviceBuffer(h), nullptr);
    EXPECT_EQ(DeviceBytes(static_cast<IDirect3DVertexBuffer9*>(GetDeviceBuffer(h))),
              std::vector<uint8_t>(48, 7));
    RestoreBufferPool(); // an unmatched restore changes nothing
    // The depth must not go below 0. At -1 the next release would be cancelled out and the buffers
    // would stay on the device during a reset.
    EXPECT_EQ(GetBufferPoolReleaseDepth(), 0);

    // A restore that finds no engine device keeps the descriptions for the next one that does.
    ReleaseBufferPool();
    g_State.engineDevice = nullptr;
    // The depth goes back to 0 here although nothing can be recreated without a device. The later
    // restore still works at depth 0 because the descriptions are still saved, which sets it apart
    // from the unmatched restore above.
    RestoreBufferPool();
    g_State.engineDevice = m_device;
    EXPECT_EQ(GetDeviceBuffer(h), nullptr);
    RestoreBufferPool();
    EXPECT_NE(GetDeviceBuffer(h), nullptr);
}

// The whole device lifetime through D3DRender's release and restore: a reset needs every default-pool
// object gone, and afterwards the pooled buffers, the dynamic buffers and the shaders are back.
TEST_F(DrawPathTest, DeviceResetReleasesAndRestoresEveryDefaultPoolBuffer)
{
    // Clearing the field first makes SetEngineDevice treat the fixture's device as a new one and
    // create the dynamic buffers.
    g_State.engineDevice = nullptr;
    SetEngineDevice(m_device);
    ASSERT_NE(GetGeneralDynamicBuffer(), nullptr);
    const int32_t h = VertexBuffer(4, 12);
    Fill(h, std::vector<uint8_t>(48, 9));
    // The quad index buffer lives in the pool too, so it must vanish with the other buffers and
    // come back under the same handle.
    EnsureQuadIndexBuffer(1);
    // The buffer stays bound when the release begins. A binding holds a reference, so the release
    // has to clear it before the live count can reach 0.
    SetStreamFromPool(0, h, 0, 12);

    ReleaseDeviceObjects();
    EXPECT_EQ(GetGeneralDynamicBuffer(), nullptr);
    EXPECT_EQ(GetDeviceBuffer(h), nullptr);
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_DEFAULT), 0u);
    D3DPRESENT_PARAMETERS pp = m_recording->PresentParameters();
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    RestoreDeviceObjects();

    ASSERT_NE(GetDeviceBuffer(h), nullptr);
    EXPECT_EQ(DeviceBytes(static_cast<IDirect3DVertexBuffer9*>(GetDeviceBuffer(h))),
              std::vector<uint8_t>(48, 9));
    EXPECT_NE(GetDeviceBuffer(GetQuadIndexBufferHandle()), nullptr);
    EXPECT_NE(GetGeneralDynamicBuffer(), nullptr);

    // Giving the device up releases everything; the pool's copies stay for the next device.
    SetEngineDevice(nullptr);
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_DEFAULT), 0u);
    SetEngineDevice(m_device);
    EXPECT_NE(GetDeviceBuffer(h), nullptr);
    // With the engine device cleared, neither a release nor the pool's end can bring buffers back.
    // Destroying the pool drops the copies as well, and the count below covers resources in every
    // memory pool.
    g_State.engineDevice = nullptr;
    ReleaseDeviceObjects();
    DestroyBufferPool();
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
    // The fixture's teardown expects the device in its usual place, so it is put back after the
    // last check.
    g_State.engineDevice = m_device;
}

} // namespace

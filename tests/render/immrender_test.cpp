/*
 * Exercises the immediate-mode vertex streams against a recording device. A test locks a stream
 * with Begin, writes attributes into it, and calls End to unlock and draw, then checks the
 * recorded draw calls or reads the vertex buffer back. Writing kImmPosition completes a vertex, so
 * its other attributes have to be set first. The recorded draws pile up until ClearRecords, which
 * is why some tests index past the first draw or count draws from several Begin/End pairs.
 */
#include "render/immrender.h"

#include <cstring>
#include <vector>

#include "drawfixture.h"
#include "render/d3drender_buffers.h"

namespace
{

using vesktest::BoxCapture;

class ImmRenderTest : public drawtest::DrawFixture
{
protected:
    void SetUp() override
    {
        // The streams own device buffers, so the base fixture has to bring up the device before
        // they are created.
        DrawFixture::SetUp();
        ImmRender::CreateStreams();
    }

    // Writes `count` vertices at (i, 0, 0) into a begun stream.
    static void WriteVertices(ImmVertexStream& stream, int count)
    {
        // The position write is what advances the stream, so this loop adds `count` vertices
        // without touching any other attribute. The x values tell the vertices apart.
        for (int i = 0; i < count; ++i)
            stream.SetVertexData(kImmPosition, static_cast<float>(i), 0.0f, 0.0f, 1.0f);
    }

    static std::vector<BYTE> BufferBytes(ImmVertexStream& stream) { return DeviceBytes(stream.GetBuffer()); }

    template <typename T> static T At(const std::vector<BYTE>& bytes, size_t offset)
    {
        // Copied with memcpy because a byte buffer gives no alignment guarantee for T. Nothing
        // checks the range: offset + sizeof(T) must lie within `bytes`.
        T value;
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
        return value;
    }
};

TEST_F(ImmRenderTest, StreamsHaveTheirLayoutsAndCapacities)
{
    struct Expected
    {
        DWORD format;
        UINT stride;
        UINT capacity;
    };
    // The strides add up from 12 bytes of position, 4 of colour where present and 8 per texture
    // set: 12 + 4 + 8 = 24 for the colour layout, 12 + 4 * 8 = 44 for the one with four sets.
    const Expected expected[] = {
        {0x1010, 20, 2048}, {0x1011, 24, 65536}, {0x3010, 28, 4}, {0x7010, 36, 4}, {0xF010, 44, 24},
    };
    for (const Expected& e : expected)
    {
        ImmVertexStream* stream = ImmRender::StreamForFormat(e.format);
        ASSERT_NE(stream, nullptr) << e.format;
        EXPECT_EQ(stream->GetStride(), e.stride);
        EXPECT_EQ(stream->GetCapacity(), e.capacity);
        D3DVERTEXBUFFER_DESC desc{};
        ASSERT_EQ(stream->GetBuffer()->GetDesc(&desc), D3D_OK);
        // The buffer holds exactly the capacity, with no slack: 28 * 4 = 112 bytes for the third
        // row. A vertex written past the capacity would therefore leave the buffer.
        EXPECT_EQ(desc.Size, e.stride * e.capacity);
        EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
        // Default-pool buffers do not survive a device reset, which is why the streams have to be
        // released and recreated around one.
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    }
    // A format without a stream gives null, not the nearest layout.
    EXPECT_EQ(ImmRender::StreamForFormat(0x1012), nullptr);
}

TEST_F(ImmRenderTest, EndDrawsEachPrimitiveKind)
{
    struct Case
    {
        int kind;
        int vertices;
        D3DPRIMITIVETYPE type; // ignored when nothing is drawn
        UINT primitives;       // 0: no draw at all
    };
    // Vertices that do not complete a primitive are dropped: 5 line vertices make 2 lines, 7
    // triangle vertices make 2 triangles. A strip of n vertices gives n - 1 lines or n - 2
    // triangles, and a result of zero must suppress the draw. Four quad vertices go out as a fan
    // of 2 triangles, which needs no index buffer.
    const Case cases[] = {
        {kImmPoints, 5, D3DPT_POINTLIST, 5},
        {kImmLines, 5, D3DPT_LINELIST, 2},
        {kImmLineStrip, 4, D3DPT_LINESTRIP, 3},
        {kImmLineStrip, 1, D3DPT_LINESTRIP, 0},
        {kImmTriangles, 7, D3DPT_TRIANGLELIST, 2},
        {kImmTriangleStrip, 5, D3DPT_TRIANGLESTRIP, 3},
        {kImmTriangleStrip, 2, D3DPT_TRIANGLESTRIP, 0},
        {kImmTriangleFan, 6, D3DPT_TRIANGLEFAN, 4},
        {kImmQuads, 4, D3DPT_TRIANGLEFAN, 2},
        {kImmQuad, 4, D3DPT_TRIANGLEFAN, 2},
    };
    ImmVertexStream& stream = ImmRender::GetStream(ImmRender::kStreamColourTex1);
    for (const Case& c : cases)
    {
        // The same stream serves each case, so the records are cleared to make draws[0] belong to
        // the current one.
        m_recording->ClearRecords();
        ASSERT_TRUE(stream.Begin(c.kind));
        WriteVertices(stream, c.vertices);
        // -1 asks End to draw as many vertices as were written since Begin.
        stream.End(-1);
        // Checked before the zero-primitive branch, since End has to unlock the buffer even when
        // it draws nothing.
        EXPECT_FALSE(stream.IsLocked());
        if (c.primitives == 0)
        {
            EXPECT_TRUE(m_recording->draws.empty()) << "kind " << c.kind << " with " << c.vertices;
            continue;
        }
        ASSERT_EQ(m_recording->draws.size(), 1u) << "kind " << c.kind;
        const DrawCall& draw = m_recording->draws[0];
        EXPECT_EQ(draw.kind, DrawCall::Primitive);
        EXPECT_EQ(draw.primitiveType, c.type) << "kind " << c.kind;
        EXPECT_EQ(draw.primitiveCount, c.primitives) << "kind " << c.kind;
        // Each Begin starts over at vertex 0 instead of appending behind the previous case.
        EXPECT_EQ(draw.start, 0u);
        EXPECT_EQ(draw.streams[0].buffer, stream.GetBuffer());
        EXPECT_EQ(draw.streams[0].stride, 24u);
        EXPECT_TRUE(AllDrawsValid()) << "kind " << c.kind;
    }
}

TEST_F(ImmRenderTest, SeveralQuadsDrawThroughTheSharedQuadIndexBuffer)
{
    ImmVertexStream& stream = ImmRender::GetStream(ImmRender::kStreamTex1);
    ASSERT_TRUE(stream.Begin(kImmQuads));
    // Two quads become 2 * 2 = 4 triangles over 8 shared vertices. A single fan cannot hold two
    // separate quads, hence the indexed triangle list.
    WriteVertices(stream, 8);
    stream.End(-1);

    ASSERT_EQ(m_recording->draws.size(), 1u);
    const DrawCall& draw = m_recording->draws[0];
    EXPECT_EQ(draw.kind, DrawCall::IndexedPrimitive);
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.primitiveCount, 4u);
    EXPECT_EQ(draw.numVertices, 8u);
    EXPECT_EQ(draw.baseVertexIndex, 0);
    EXPECT_EQ(draw.minVertexIndex, 0u);
    EXPECT_EQ(draw.start, 0u);
    EXPECT_NE(draw.indices, nullptr);

    // A trailing partial quad is not drawn: its triangle would reach a vertex that was never written.
    ASSERT_TRUE(stream.Begin(kImmQuads));
    // Six vertices hold one whole quad and two left over, so 2 triangles are expected. The records
    // were not cleared, which makes this draws[1].
    WriteVertices(stream, 6);
    stream.End(-1);
    ASSERT_EQ(m_recording->draws.size(), 2u);
    EXPECT_EQ(m_recording->draws[1].primitiveCount, 2u);
    EXPECT_TRUE(AllDrawsValid());
}

TEST_F(ImmRenderTest, VerticesAreWhiteUnlessColouredAndAttributesLandAtTheirOffsets)
{
    ImmVertexStream& colour = ImmRender::GetStream(ImmRender::kStreamColourTex1);
    ASSERT_TRUE(colour.Begin(kImmTriangles));
    colour.SetVertexData2f(kImmTexCoord0, 0.25f, 0.75f);
    colour.SetVertexData(kImmPosition, 1.0f, 2.0f, 3.0f, 1.0f);
    // Set after the first position, so this colour belongs to the second vertex.
    colour.SetVertexData(kImmDiffuse, 1.0f, 0.5f, 0.0f, 1.0f);
    colour.SetVertexData(kImmPosition, 4.0f, 5.0f, 6.0f, 1.0f);
    colour.SetVertexColour(kImmDiffuse, 0x12345678u);
    colour.SetVertexData(kImmPosition, 7.0f, 8.0f, 9.0f, 1.0f);
    EXPECT_EQ(colour.GetVertexCount(), 3u);
    colour.End(-1);

    // Vertices are 24 bytes apart with the colour at 12 and the texture set at 16, so the second
    // colour sits at 36 and the third at 60.
    const std::vector<BYTE> bytes = BufferBytes(colour);
    EXPECT_EQ(At<float>(bytes, 0), 1.0f);
    EXPECT_EQ(At<float>(bytes, 8), 3.0f);
    EXPECT_EQ(At<DWORD>(bytes, 12), 0xFFFFFFFFu);
    EXPECT_EQ(At<float>(bytes, 16), 0.25f);
    EXPECT_EQ(At<float>(bytes, 20), 0.75f);
    EXPECT_EQ(At<float>(bytes, 24 + 4), 5.0f);
    // Floats are packed as ARGB and truncated: green 0.5 * 255 = 127.5 becomes 0x7F. The packed
    // colour of the third vertex is stored unchanged.
    EXPECT_EQ(At<DWORD>(bytes, 24 + 12), 0xFFFF7F00u);
    EXPECT_EQ(At<DWORD>(bytes, 48 + 12), 0x12345678u);

    // Four texture sets at 12, 20, 28, 36.
    ImmVertexStream& tex4 = ImmRender::GetStream(ImmRender::kStreamTex4);
    ASSERT_TRUE(tex4.Begin(kImmPoints));
    tex4.SetVertexData2f(kImmTexCoord0, 1.0f, 2.0f);
    tex4.SetVertexData2f(kImmTexCoord1, 3.0f, 4.0f);
    tex4.SetVertexData2f(kImmTexCoord2, 5.0f, 6.0f);
    tex4.SetVertexData2f(kImmTexCoord3, 7.0f, 8.0f);
    // Were this not ignored, it could overwrite the first texture coordinate, which sits at offset
    // 12 where the colour layout keeps its colour.
    tex4.SetVertexColour(kImmDiffuse, 0x11111111u); // no colour in this layout
    tex4.SetVertexData(kImmPosition, 0.0f, 0.0f, 0.0f, 1.0f);
    tex4.End(-1);
    const std::vector<BYTE> tex4Bytes = BufferBytes(tex4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(At<float>(tex4Bytes, 12 + 4 * i), static_cast<float>(i + 1));
}

TEST_F(ImmRenderTest, ATextureSetTheLayoutLacksIsLoggedAndIgnored)
{
    ImmVertexStream& stream = ImmRender::GetStream(ImmRender::kStreamTex1);
    ASSERT_TRUE(stream.Begin(kImmPoints));
    stream.SetVertexData2f(kImmTexCoord0, 9.0f, 9.0f);
    // This layout is 20 bytes long and ends with set 0, so a second set would land at offset 20,
    // on the x of the following vertex.
    stream.SetVertexData2f(kImmTexCoord1, 1.0f, 1.0f);
    stream.SetVertexData(kImmPosition, 0.0f, 0.0f, 0.0f, 1.0f);
    stream.End(-1);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_TRUE(AllDrawsValid());

    EXPECT_NE(m_debugOutput.find("SetVertexData2f(): Unexpected stream mode!\n"), std::string::npos);
    const std::vector<BYTE> bytes = BufferBytes(stream);
    EXPECT_EQ(At<float>(bytes, 12), 9.0f);
    EXPECT_EQ(At<float>(bytes, 20), 0.0f); // the next vertex is untouched
}

TEST_F(ImmRenderTest, WritingPastTheCapacityStopsThereWithOneAssertion)
{
    BoxCapture boxes;
    ImmVertexStream& stream = ImmRender::GetStream(ImmRender::kStreamTex2); // 4 vertices
    ASSERT_TRUE(stream.Begin(kImmPoints));
    // Vertices 4 to 6 do not fit. They are dropped, and the three overruns together raise a single
    // assertion.
    for (int i = 0; i < 7; ++i)
    {
        stream.SetVertexData2f(kImmTexCoord0, 1.0f, 1.0f);
        stream.SetVertexData2f(kImmTexCoord1, 1.0f, 1.0f);
        stream.SetVertexData(kImmPosition, static_cast<float>(i), 0.0f, 0.0f, 1.0f);
    }
    EXPECT_EQ(stream.GetVertexCount(), 4u);
    EXPECT_EQ(boxes.AssertCount(), 1);
    stream.End(-1);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 4u);

    // A count given to End never draws past the buffer either.
    ASSERT_TRUE(stream.Begin(kImmPoints));
    // Nothing was written after this Begin, yet 4 points are drawn: an explicit count is limited
    // by the capacity, not by the vertices written.
    stream.End(100);
    EXPECT_EQ(m_recording->draws.back().primitiveCount, 4u);

    // The colour stream's preset of the next colour stops at the capacity as well.
    ImmVertexStream& quad = ImmRender::GetStream(ImmRender::kStreamTex4); // 24 vertices
    ASSERT_TRUE(quad.Begin(kImmPoints));
    WriteVertices(quad, 30);
    EXPECT_EQ(quad.GetVertexCount(), 24u);
    // The count runs on from the first stream, so the six vertices too many here added one
    // assertion.
    EXPECT_EQ(boxes.AssertCount(), 2);
    quad.End(-1);
    ASSERT_EQ(m_recording->draws.size(), 3u);
    EXPECT_EQ(m_recording->draws.back().primitiveCount, 24u);
    EXPECT_TRUE(AllDrawsValid());
}

TEST_F(ImmRenderTest, BeginFailsWithoutABufferOrWhenTheLockFails)
{
    ImmVertexStream& stream = ImmRender::GetStream(ImmRender::kStreamTex3);
    // Makes the Lock inside Begin report failure while the buffer itself still exists.
    m_d3d->InjectResult("Lock", D3DERR_INVALIDCALL);
    EXPECT_FALSE(stream.Begin(kImmPoints));
    // Writes and End after a failed Begin do nothing.
    WriteVertices(stream, 2);
    stream.End(-1);
    EXPECT_TRUE(m_recording->draws.empty());

    stream.Release();
    EXPECT_EQ(stream.GetBuffer(), nullptr);
    // This time Begin fails for want of a buffer, not because of a lock.
    EXPECT_FALSE(stream.Begin(kImmPoints));

    // Capacity -1 means 2048; a failed creation leaves no buffer and reports failure.
    EXPECT_FALSE(stream.Create(-1));
    EXPECT_EQ(stream.GetCapacity(), 2048u);
    m_d3d->InjectResult("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    // Create returns true on failure, so the EXPECT_FALSE on Create(-1) above means that the
    // buffer was made.
    EXPECT_TRUE(stream.Create(4));
    EXPECT_EQ(stream.GetBuffer(), nullptr);
}

TEST_F(ImmRenderTest, StreamsAreReleasedBeforeAResetAndRecreatedAfterIt)
{
    ImmVertexStream& stream = ImmRender::GetStream(ImmRender::kStreamColourTex1);
    ASSERT_TRUE(stream.Begin(kImmPoints));
    WriteVertices(stream, 1);
    stream.End(-1);                        // bound to stream 0 now
    ASSERT_TRUE(stream.Begin(kImmPoints)); // still locked when the device goes away

    // The stream is both bound to the device and locked here; the release has to cope with both.
    D3DRender::ReleaseDeviceObjects();
    EXPECT_EQ(m_recording->state.streams[0].buffer, nullptr);
    // Direct3D 9 refuses Reset while default-pool resources are alive, so one leftover buffer
    // would make the next step fail.
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_DEFAULT), 0u);
    D3DPRESENT_PARAMETERS pp = m_recording->PresentParameters();
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    D3DRender::RestoreDeviceObjects();
    ASSERT_EQ(m_device->BeginScene(), D3D_OK); // a reset ends the scene

    for (int i = 0; i < ImmRender::kStreamCount; ++i)
    {
        D3DVERTEXBUFFER_DESC desc{};
        ASSERT_NE(ImmRender::GetStream(i).GetBuffer(), nullptr);
        ImmRender::GetStream(i).GetBuffer()->GetDesc(&desc);
        EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    }
    // Recreation keeps the stream's own capacity and does not fall back to the 2048 default.
    EXPECT_EQ(stream.GetCapacity(), 65536u);
    ASSERT_TRUE(stream.Begin(kImmPoints));
    WriteVertices(stream, 1);
    stream.End(-1);
    // One draw from before the reset and one from after it. The Begin that the release interrupted
    // contributed none.
    EXPECT_EQ(m_recording->draws.size(), 2u);
    EXPECT_TRUE(AllDrawsValid());
}

} // namespace

/*
 * Checks DumpStencilBuffer() through the calls it makes on a recording device and the pictures it
 * writes. SetUp() opens a scene, gives every state the dump touches a distinct value and notes the
 * back buffer and the live resource count. ExpectDeviceAsBefore() later compares the device with
 * that snapshot, after successful dumps and after failed ones. The picture number carries over
 * from dump to dump within a test, so the order of the calls decides which file name is expected.
 */
#include "render/stencildump.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "d3drender_fixture.h"
#include "rendersystem_fixture.h"
#include "support/testenv.h"

namespace
{

using vesktest::FileExists;

// The order matters: SetUp() and ExpectDeviceAsBefore() hand out values by position, and the
// drawing test relies on D3DRS_STENCILREF being at index 10.
constexpr D3DRENDERSTATETYPE kDumpStates[] = {
    D3DRS_STENCILENABLE, D3DRS_ZENABLE,          D3DRS_ALPHATESTENABLE, D3DRS_ALPHABLENDENABLE,
    D3DRS_ZWRITEENABLE,  D3DRS_COLORWRITEENABLE, D3DRS_CULLMODE,        D3DRS_STENCILMASK,
    D3DRS_STENCILPASS,   D3DRS_STENCILFUNC,      D3DRS_STENCILREF,
};

// The render system on a recording device inside an open scene, with the states the dump changes set to
// values it does not use.
class StencilDumpTest : public vesktest::RenderSystemFixture
{
protected:
    void SetUp() override
    {
        RenderSystemFixture::SetUp();
        ASSERT_EQ(Init(), 0);
        m_rec = Device();
        ASSERT_NE(m_rec, nullptr);
        ASSERT_EQ(m_rec->BeginScene(), D3D_OK);
        // Values run from 0x11 upwards, one per state, so a state restored with another one's
        // value is noticed.
        DWORD value = 0x11;
        for (D3DRENDERSTATETYPE state : kDumpStates)
            m_rec->SetRenderState(state, value++);
        m_backBuffer = m_rec->state.renderTargets[0];
        m_liveDefault = m_rec->LiveResourceCount(D3DPOOL_DEFAULT);
        // The records are dropped only after the states are set; otherwise these writes would show
        // up in the WritesOf() lists the tests compare.
        m_rec->ClearRecords();
        ResetStencilDumpCounter();
    }

    // Counts through the same values in the same order as SetUp(). A reference still held on the
    // dump's own target would raise the number of live default-pool resources.
    void ExpectDeviceAsBefore() const
    {
        DWORD value = 0x11;
        for (D3DRENDERSTATETYPE state : kDumpStates)
            EXPECT_EQ(m_rec->state.renderStates[state], value++) << "state " << state;
        EXPECT_EQ(m_rec->state.renderTargets[0], m_backBuffer);
        EXPECT_EQ(m_rec->LiveResourceCount(D3DPOOL_DEFAULT), m_liveDefault) << "a reference was kept";
    }

    RecordingDevice* m_rec = nullptr;
    IDirect3DSurface9* m_backBuffer = nullptr;
    size_t m_liveDefault = 0;
};

TEST_F(StencilDumpTest, EachDumpDrawsEightBandsRestoresTheDeviceAndWritesTheNextPicture)
{
    DumpStencilBuffer();
    DumpStencilBuffer();

    EXPECT_TRUE(FileExists(m_dir.Join("Stencil_0000.jpg")));
    EXPECT_TRUE(FileExists(m_dir.Join("Stencil_0001.jpg")));
    EXPECT_FALSE(FileExists(m_dir.Join("Stencil_0002.jpg")));
    ExpectDeviceAsBefore();
    EXPECT_FALSE(Logged("RenderSystem("));

    // Per dump: the mode-sized target cleared red (its stencil kept), then one band per reference.
    ASSERT_EQ(m_rec->clears.size(), 2u);
    EXPECT_EQ(m_rec->clears[0].flags, DWORD(D3DCLEAR_TARGET));
    EXPECT_EQ(m_rec->clears[0].color, 0xFFFF0000u);
    ASSERT_EQ(m_rec->draws.size(), 16u);
    EXPECT_TRUE(vesktest::AllDrawsValid(*m_rec));
    std::vector<DWORD> references;
    // The references are 0, 32, 64 and so on up to 224, eight per dump, which makes the 16 draws
    // above.
    for (DWORD reference = 0; reference < 256; reference += 32)
        references.push_back(reference);
    references.push_back(0x11 + 10); // restored
    // All writes are compared as one sequence: eight references and the restored value, nine per
    // dump and 18 for both.
    std::vector<DWORD> twice = references;
    twice.insert(twice.end(), references.begin(), references.end());
    EXPECT_EQ(m_rec->WritesOf(D3DRS_STENCILREF), twice);
    // The test passes where the reference is at most the stored stencil value, so later bands
    // overdraw only pixels that reach them: a value of 130 is last painted by reference 128.
    EXPECT_EQ(m_rec->WritesOf(D3DRS_STENCILFUNC).front(), DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(m_rec->WritesOf(D3DRS_CULLMODE).front(), DWORD(D3DCULL_NONE));

    // The fourth band has reference 3 * 32 = 96, or 0x60, which reappears in each colour channel
    // as 0xFF606060.
    const DrawCall& band = m_rec->draws[3];
    EXPECT_EQ(band.kind, DrawCall::PrimitiveUP);
    EXPECT_EQ(band.primitiveType, D3DPT_TRIANGLESTRIP);
    EXPECT_EQ(band.primitiveCount, 2u);
    EXPECT_EQ(band.fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));
    ASSERT_EQ(band.vertexStride, 20u);
    ASSERT_EQ(band.vertexData.size(), 80u);
    float last[4];
    DWORD colour = 0;
    // A vertex takes 20 bytes, so the last of the four starts at 60; the colour follows four
    // floats, at 16 in the first. The last corner must reach the full 640x480 mode.
    std::memcpy(last, band.vertexData.data() + 60, sizeof(last));
    std::memcpy(&colour, band.vertexData.data() + 16, sizeof(colour));
    EXPECT_EQ(last[0], 640.0f);
    EXPECT_EQ(last[1], 480.0f);
    EXPECT_EQ(last[3], 1.0f);
    EXPECT_EQ(colour, 0xFF606060u);
}

TEST_F(StencilDumpTest, FailuresAreLoggedWithTheirLinesAndLeaveTheDeviceAsItWas)
{
    // No texture: nothing else happens.
    m_d3d->InjectResult("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    // This failure uses up no picture number: the next dump still writes Stencil_0000.jpg.
    DumpStencilBuffer();
    EXPECT_TRUE(Logged(".\\Kyv\\RenderSystem(697): D3DERR_OUTOFVIDEOMEMORY"));
    EXPECT_TRUE(m_rec->draws.empty());
    EXPECT_FALSE(FileExists(m_dir.Join("Stencil_0000.jpg")));

    // The target cannot be switched: nothing is drawn, the untouched picture is still saved.
    m_d3d->InjectResult("SetRenderTarget", D3DERR_INVALIDCALL);
    DumpStencilBuffer();
    EXPECT_TRUE(Logged(".\\Kyv\\RenderSystem(712): D3DERR_INVALIDCALL"));
    EXPECT_TRUE(m_rec->draws.empty());
    EXPECT_TRUE(FileExists(m_dir.Join("Stencil_0000.jpg")));
    ExpectDeviceAsBefore();

    // The picture cannot be written (a folder holds its name).
    ASSERT_EQ(mkdir(m_dir.Join("Stencil_0001.jpg").c_str(), 0755), 0);
    // The dump before this one took number 0000, so this one aims at 0001, the name the folder
    // occupies.
    DumpStencilBuffer();
    EXPECT_TRUE(Logged(".\\Kyv\\RenderSystem(778): E_FAIL"));
    EXPECT_TRUE(Logged("SaveSurfaceToFile() fails, probably doesn't work for default pool textures!\n"));
    ExpectDeviceAsBefore();
}

} // namespace

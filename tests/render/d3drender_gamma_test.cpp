/*
 * Tests two separate paths: brightness, which is written to the device gamma ramp, and colour
 * ramps, which a full-screen pass applies through three lookup tables. SetGammaRamp gives the
 * target and the fade time, each pass moves the fade on by FrameTime and refills the tables, and
 * the tests read those back. Tests that run a pass create the immediate streams first. Ramps,
 * brightness and FrameTime are global, so the fixture starts from the identity and puts FrameTime
 * back.
 */
#include "render/d3drender_gamma.h"

#include <cstring>

#include "d3drender_fixture.h"
#include "render/engineservices.h"
#include "render/immrender.h"
#include "render/rendersystem.h"

namespace
{

using namespace D3DRender;

class D3DRenderGammaTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        m_savedFrameTime = FrameTime;
        ResetColourRamps(true);
        SetBrightness(1.0f);
    }

    void TearDown() override
    {
        // A failed assertion in the reset test can return while this is still 1, so it is cleared
        // here before anything else.
        DeviceResetting = 0;
        ResetColourRamps(true);
        // The tables and the screen copy belong to the device, so they go before the base
        // tear-down releases it.
        ReleaseColourRampTargets();
        SafeRelease(m_screen);
        FrameTime = m_savedFrameTime;
        D3DRenderFixture::TearDown();
    }

    // The value a lookup table holds for entry i, shifted down to its byte.
    int TableEntry(int channel, int i)
    {
        IDirect3DTexture9* table = GetColourRampTable(channel);
        EXPECT_NE(table, nullptr);
        if (!table)
            return -1;
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(table->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        D3DSURFACE_DESC desc{};
        table->GetLevelDesc(0, &desc);
        // A table one texel wide holds entry i on row i; otherwise the entries lie along the first
        // row at four bytes each. Entry 10 is at byte 160 with a pitch of 16 in the first layout,
        // and at byte 40 in the second.
        const size_t offset = desc.Width == 1 ? size_t(i) * size_t(locked.Pitch) : size_t(i) * 4;
        DWORD value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(locked.pBits) + offset, sizeof(value));
        table->UnlockRect(0);
        const int shift[3] = {16, 8, 0};
        // No mask is applied, so stray bits above the channel's own byte make the comparison fail.
        // Red 0x000A0000 shifted by 16 gives 10.
        return int(value >> shift[channel]);
    }

    void RunPass()
    {
        if (!m_screen)
        {
            // Created once per test and kept until TearDown. It is a default-pool resource and
            // would make a device Reset fail, so a test that resets must not hold one.
            ASSERT_EQ(m_device->CreateTexture(640, 480, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                                              D3DPOOL_DEFAULT, &m_screen, nullptr),
                      D3D_OK);
        }
        RunColourRampPass(m_screen);
    }

    static void SetAllRamps(uint8_t (&ramp)[kRampSize], float seconds)
    {
        // One ramp serves all three channels; the array reference makes the compiler reject a
        // buffer of any other size.
        SetGammaRamp(ramp, ramp, ramp, seconds);
    }

    IDirect3DTexture9* m_screen = nullptr;
    float m_savedFrameTime = 0.0f;
};

TEST_F(D3DRenderGammaTest, TheDeviceRampFollowsTheBrightnessCurve)
{
    SetBrightness(1.0f);
    for (int i = 0; i < kRampSize; ++i)
    {
        // Multiplying by 257 repeats the byte in both halves of the 16-bit entry, so 255 becomes
        // 65535.
        ASSERT_EQ(m_recording->state.gammaRamp.red[i], i * 257) << i;
        ASSERT_EQ(m_recording->state.gammaRamp.blue[i], i * 257) << i;
    }

    // Below 1 black takes the first step's value.
    SetBrightness(0.5f);
    const D3DGAMMARAMP& ramp = m_recording->state.gammaRamp;
    EXPECT_EQ(ramp.green[0], ramp.green[1]);
    EXPECT_EQ(ramp.green[1], 15 * 257); // trunc(sqrt(1/255) x 255)
    // sqrt(64/255) x 255 is about 127.7, which is cut to 127.
    EXPECT_EQ(ramp.green[64], 127 * 257);
    EXPECT_EQ(ramp.green[255], 255 * 257);

    // Negative exponents become 0: every entry is white.
    SetBrightness(-1.0f);
    EXPECT_EQ(GetBrightness(), 0.0f);
    // Anything to the power 0 is 1, and black takes the first step's value, so even entry 0 is
    // white.
    EXPECT_EQ(m_recording->state.gammaRamp.red[0], 0xFFFF);
    EXPECT_EQ(m_recording->state.gammaRamp.red[100], 0xFFFF);

    // A game effect's ramps never reach the device gamma ramp.
    SetBrightness(1.0f);
    uint8_t dark[kRampSize] = {};
    SetAllRamps(dark, 0.0f);
    // The ramps just set are all black, yet entry 200 still has its identity value.
    EXPECT_EQ(m_recording->state.gammaRamp.red[200], 200 * 257);
}

TEST_F(D3DRenderGammaTest, TheColourRampPassFadesFromThePreviousRampsToTheNewOnes)
{
    ImmRender::CreateStreams();
    RunPass(); // the reset's refill: identity
    EXPECT_EQ(TableEntry(kRampRed, 10), 10);
    EXPECT_FALSE(IsColourRampFading());

    uint8_t inverted[kRampSize];
    for (int i = 0; i < kRampSize; ++i)
        inverted[i] = uint8_t(255 - i);
    SetAllRamps(inverted, 2.0f);
    // One second of a two-second fade, so the next pass lands exactly halfway.
    FrameTime = 1.0f;

    // The recording device accepts draws only inside a scene, and this pass has its draw checked.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_recording->ClearRecords();
    RunPass(); // halfway: (255 - i) / 2 + i / 2
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    // Entry 0 goes from 0 to 255 and entry 255 from 255 to 0; both stand at 127.5 here, cut to
    // 127.
    EXPECT_EQ(TableEntry(kRampRed, 0), 127);
    EXPECT_EQ(TableEntry(kRampGreen, 0), 127);
    EXPECT_EQ(TableEntry(kRampBlue, 255), 127);
    EXPECT_TRUE(IsColourRampFading());

    // One full-screen fan through the screen copy and the three tables, inside the scene.
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_TRUE(vesktest::AllDrawsValid(*m_recording));
    // The draw record keeps the textures bound when it was issued, while the device state read
    // further down shows what the pass left behind.
    const DrawCall& draw = m_recording->draws[0];
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.textures[0], m_screen);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(draw.textures[channel + 1], GetColourRampTable(channel));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SRCBLEND], DWORD(D3DBLEND_ONE));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_DESTBLEND], DWORD(D3DBLEND_ZERO));
    for (DWORD stage = 0; stage < 4; ++stage)
    {
        EXPECT_EQ(m_recording->state.samplerStates[stage][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(m_recording->state.samplerStates[stage][D3DSAMP_MIPFILTER], DWORD(D3DTEXF_NONE));
        EXPECT_EQ(m_recording->state.textures[stage], nullptr) << "stage " << stage << " left bound";
    }
    EXPECT_EQ(m_recording->state.pixelShader, nullptr);

    // Another second of FrameTime completes the two seconds, so the tables hold the inverted ramp
    // itself.
    RunPass(); // the fade is over
    EXPECT_EQ(TableEntry(kRampRed, 0), 255);
    EXPECT_EQ(TableEntry(kRampBlue, 255), 0);
    EXPECT_FALSE(IsColourRampFading());

    // A negative time starts no fade: the next pass shows the new ramps at once.
    uint8_t flat[kRampSize];
    std::memset(flat, 40, sizeof(flat));
    SetAllRamps(flat, -3.0f);
    // Kept tiny so that a fade would show: entry 0 would still be near 255 after 0.01 seconds, not
    // at 40.
    FrameTime = 0.01f;
    RunPass();
    EXPECT_EQ(TableEntry(kRampGreen, 0), 40);
    EXPECT_EQ(TableEntry(kRampGreen, 255), 40);
    EXPECT_FALSE(IsColourRampFading());
}

TEST_F(D3DRenderGammaTest, ANewFadeStartsFromWhatShowsMidwayNotFromTheOldTarget)
{
    uint8_t white[kRampSize], black[kRampSize] = {};
    std::memset(white, 200, sizeof(white));
    SetAllRamps(white, 0.0f);
    // No pass runs between the two calls, so the zero-second ramp of 200 must count as shown at
    // once for this fade to start from it.
    SetAllRamps(black, 2.0f);
    FrameTime = 1.0f;
    ImmRender::CreateStreams();
    RunPass(); // halfway from 200 to 0
    uint8_t red[kRampSize], green[kRampSize], blue[kRampSize];
    GetShownColourRamps(red, green, blue);
    EXPECT_EQ(red[9], 100);

    SetAllRamps(white, 4.0f);
    GetShownColourRamps(red, green, blue);
    // 100 is neither the old target 0 nor the new target 200, so it can only be the midway value.
    EXPECT_EQ(blue[9], 100) << "the new fade begins where the picture is";
    // The new fade gets its full four seconds, not the one second the old fade had left.
    EXPECT_FLOAT_EQ(GetColourRampFadeTime(), 4.0f);
}

TEST_F(D3DRenderGammaTest, EveryFrameEndsWithTheColourRampPassOnlyWhileTheRampsChangeThePicture)
{
    ASSERT_TRUE(CreateMatrixStacks());
    ImmRender::CreateStreams();
    RunPass(); // the reset's refill
    ASSERT_FALSE(ColourRampsShowAnything());
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // The scene was opened straight on the device rather than through BeginFrame, so the flag
    // EndFrame goes by is set by hand.
    g_State.sceneOpen = true;
    m_recording->ClearRecords();
    EndFrame();
    EXPECT_TRUE(m_recording->draws.empty()) << "the identity costs nothing";

    uint8_t inverted[kRampSize];
    for (int i = 0; i < kRampSize; ++i)
        inverted[i] = uint8_t(255 - i);
    SetAllRamps(inverted, 0.0f);
    ASSERT_TRUE(ColourRampsShowAnything());
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // Depth testing is switched on before EndFrame so that the check below can tell whether the
    // pass put it back.
    g_State.sceneOpen = true;
    ::SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_recording->ClearRecords();
    EndFrame();
    ASSERT_EQ(m_recording->draws.size(), 1u) << "one full-screen pass before the scene closes";
    EXPECT_TRUE(vesktest::AllDrawsValid(*m_recording));
    EXPECT_EQ(m_recording->draws[0].primitiveType, D3DPT_TRIANGLEFAN);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_ZENABLE], DWORD(D3DZB_TRUE)) << "states are put back";
    EXPECT_FALSE(g_State.sceneOpen);
    EXPECT_EQ(TableEntry(kRampRed, 0), 255);
}

TEST_F(D3DRenderGammaTest, AResetKeepsTheRampsAndAChangeOfDeviceMakesThemTheIdentity)
{
    uint8_t flat[kRampSize];
    std::memset(flat, 90, sizeof(flat));
    SetAllRamps(flat, 5.0f);
    // An exponent below 1 makes the restored ramp recognisable: entries 0 and 1 are both 3 x 257,
    // where an identity ramp would hold 0 and 257.
    SetBrightness(0.8f);

    // Marks the release and restore below as a reset, which keeps the ramps. SetEngineDevice
    // further down runs with it back at 0 and returns them to the identity.
    DeviceResetting = 1;
    ReleaseDeviceObjects();
    EXPECT_EQ(GetColourRampTable(kRampRed), nullptr);
    D3DPRESENT_PARAMETERS pp = m_recording->PresentParameters();
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    RestoreDeviceObjects();
    DeviceResetting = 0;
    // No pass has run on the five-second fade, so 90 is the target ramp and not what shows.
    EXPECT_EQ(GetColourRamp(kRampGreen)[3], 90);
    ASSERT_NE(GetColourRampTable(kRampRed), nullptr);
    // The three colour-ramp tables and the frame-buffer effects' three bloom tables.
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_MANAGED), 6u);
    // The reset device has its gamma back.
    EXPECT_EQ(m_recording->state.gammaRamp.red[0], m_recording->state.gammaRamp.red[1]);

    SetEngineDevice(m_device); // a change of device: release for the old one, restore for the new one
    EXPECT_EQ(GetColourRamp(kRampGreen)[3], 3);
    EXPECT_EQ(GetColourRamp(kRampBlue)[200], 200);
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_MANAGED), 6u);

    // With no new device there is only the release, so no table and no managed resource may
    // remain.
    SetEngineDevice(nullptr);
    EXPECT_EQ(GetColourRampTable(kRampBlue), nullptr);
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_MANAGED), 0u);
}

} // namespace

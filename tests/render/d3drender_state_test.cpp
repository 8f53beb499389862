/*
 * Checks the state functions by what they write to a recording device and to the Dx9_State shadow
 * arrays. Several functions act on a remembered current stage or skip a write that matches a
 * remembered value, so the tests often clear the records first and then count the new writes. The
 * remembered values must be forgotten whenever the device is reset or exchanged, since the device
 * then no longer agrees with them. Codes outside a table are expected to write nothing.
 */
#include <cstdint>

#include "d3drender_fixture.h"

namespace
{

using D3DRenderStateTest = vesktest::D3DRenderFixture;
using namespace D3DRender;

TEST_F(D3DRenderStateTest, SetBlendFuncWritesOnlyWhenThePairChanges)
{
    // Three writes: blending is switched on first, then come the source and destination factors.
    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    ASSERT_EQ(m_recording->renderStateWrites.size(), 3u);
    EXPECT_EQ(m_recording->renderStateWrites[0].state, D3DRS_ALPHABLENDENABLE);
    EXPECT_EQ(m_recording->renderStateWrites[0].value, 1u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SRCBLEND], static_cast<DWORD>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
    // Blend states also go through the shadow, unlike the states set by code in the fog test.
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_DESTBLEND], static_cast<DWORD>(D3DBLEND_INVSRCALPHA));

    // The pair equals the remembered one, so the count stays at 3.
    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    EXPECT_EQ(m_recording->renderStateWrites.size(), 3u);

    // Every code maps to its factor; a change of either code writes all three states again.
    const DWORD factors[kBlendCodeCount] = {D3DBLEND_SRCALPHA,     D3DBLEND_INVSRCALPHA, D3DBLEND_ONE,
                                            D3DBLEND_ZERO,         D3DBLEND_SRCCOLOR,    D3DBLEND_DESTCOLOR,
                                            D3DBLEND_INVDESTALPHA, D3DBLEND_DESTALPHA};
    for (int code = 0; code < kBlendCodeCount; ++code)
    {
        m_recording->ClearRecords();
        // The offset of 3 puts each code in both roles and never pairs a code with itself; code 6,
        // for instance, goes with (6 + 3) % 8 = 1.
        SetBlendFunc(code, (code + 3) % kBlendCodeCount);
        EXPECT_EQ(m_recording->renderStateWrites.size(), 3u);
        EXPECT_EQ(m_recording->state.renderStates[D3DRS_SRCBLEND], factors[code]);
        EXPECT_EQ(m_recording->state.renderStates[D3DRS_DESTBLEND], factors[(code + 3) % kBlendCodeCount]);
    }

    // Codes outside the table write nothing and are not remembered.
    m_recording->ClearRecords();
    // One bad code spoils the pair: 8 is just past the table, and the 1 beside it is valid.
    SetBlendFunc(8, 1);
    SetBlendFunc(-1, 0);
    EXPECT_TRUE(m_recording->renderStateWrites.empty());
}

TEST_F(D3DRenderStateTest, AResetOrReleaseForgetsTheBlendPairAndTheBoundTextures)
{
    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    SetBoundTextureCache(2, 7);

    // The device goes back to its defaults (blending off); the same pair must reach it again.
    ReleaseDeviceObjects();
    D3DPRESENT_PARAMETERS pp = m_recording->PresentParameters();
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    // Confirms the premise: blending really is off, so a pair still remembered at this point would
    // be wrong and would suppress the writes below.
    ASSERT_EQ(m_recording->state.renderStates[D3DRS_ALPHABLENDENABLE], 0u);
    RestoreDeviceObjects();
    m_recording->ClearRecords();

    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    EXPECT_EQ(m_recording->renderStateWrites.size(), 3u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_ALPHABLENDENABLE], 1u);
    SetCurrentStage(2);
    // The 7 stored for stage 2 is gone; 0 means that no texture is remembered.
    EXPECT_EQ(GetBoundTexture(), 0);

    // A hand-over to another device (or none) forgets them as well.
    SetBoundTextureCache(1, 3);
    SetEngineDevice(nullptr);
    // No valid code is -1, so the next valid pair always differs from it and is written.
    EXPECT_EQ(g_State.lastSrcBlend, -1);
    EXPECT_EQ(g_State.lastDestBlend, -1);
    EXPECT_EQ(g_State.boundTexture[1], 0);
}

// The hooks are plain functions without a context argument, so their counts have to live outside
// the test.
int s_releaseHookCalls = 0;
int s_restoreHookCalls = 0;
void CountRelease()
{
    ++s_releaseHookCalls;
}
void CountRestore()
{
    ++s_restoreHookCalls;
}

TEST_F(D3DRenderStateTest, RegisteredHooksRunWithEveryReleaseAndRestore)
{
    // Zeroed here because the counters keep their values if the test is run more than once in a
    // process.
    s_releaseHookCalls = s_restoreHookCalls = 0;
    RegisterDeviceObjectHooks(CountRelease, CountRestore);
    RegisterDeviceObjectHooks(CountRelease, CountRestore); // once only

    ReleaseDeviceObjects();
    RestoreDeviceObjects();
    SetEngineDevice(m_device); // release for the old device, restore for the new one
    // One call from the explicit release and one from the device change. Had the second
    // registration counted, this would be 4.
    EXPECT_EQ(s_releaseHookCalls, 2);
    EXPECT_EQ(s_restoreHookCalls, 2);

    UnregisterDeviceObjectHooks(CountRelease, CountRestore);
    ReleaseDeviceObjects();
    // Still 2: the release just above ran after the hooks were removed.
    EXPECT_EQ(s_releaseHookCalls, 2);
}

TEST_F(D3DRenderStateTest, FeatureBits)
{
    SetCurrentStage(2);
    EnableFeature(kFeatureTexture);
    // The texture feature has a bit for each stage, chosen by the current stage; stage 2 owns bit
    // 5.
    EXPECT_EQ(g_State.featureWord, 1u << 5);
    SetCurrentStage(4);
    EnableFeature(kFeatureTexture);
    // Stage 4 has no texture bit, so the word does not change.
    EXPECT_EQ(g_State.featureWord, 1u << 5);
    SetCurrentStage(0);

    EnableFeature(kFeature3);
    EnableFeature(kFeature1);
    EnableFeature(4);
    // The three calls add only bits 0 and 1 and keep bit 5. Disabling kFeature3 below shows that
    // bit 0 is its own.
    EXPECT_EQ(g_State.featureWord, (1u << 5) | (1u << 0) | (1u << 1));
    DisableFeature(kFeature3);
    EXPECT_EQ(g_State.featureWord, (1u << 5) | (1u << 1));

    // Feature 2 also switches vertex colour and the emissive source, straight on the device.
    EnableFeature(kFeatureColourVertex);
    EXPECT_TRUE(g_State.featureWord & (1u << 2));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_COLORVERTEX], 1u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_EMISSIVEMATERIALSOURCE],
              static_cast<DWORD>(D3DMCS_COLOR1));
    DisableFeature(kFeatureColourVertex);
    EXPECT_FALSE(g_State.featureWord & (1u << 2));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_COLORVERTEX], 0u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_EMISSIVEMATERIALSOURCE], 0u);
}

TEST_F(D3DRenderStateTest, SamplerParamKindsOnTheCurrentStage)
{
    SetCurrentStage(1);
    SetSamplerParam(kParamMinFilter, 6);
    EXPECT_EQ(m_recording->state.samplerStates[1][D3DSAMP_MIPFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(m_recording->state.samplerStates[1][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));
    // Both writes go to the current stage; no other stage is touched.
    for (const StageStateWrite& w : m_recording->samplerStateWrites)
        EXPECT_EQ(w.stage, 1u);

    struct Case
    {
        int kind;
        DWORD value;
        int mipFilter; // -1: left alone
    };
    // The value depends on the kind alone, not on the parameter it is set for, so address W can
    // stand in for the rest. Kinds 6 to 8 also set the mip filter, and the unknown kinds 0 and 42
    // write 0.
    const Case cases[] = {
        {1, D3DTADDRESS_CLAMP, -1},
        {2, D3DTADDRESS_CLAMP, -1},
        {3, 1, -1},
        {4, 1, -1},
        {5, D3DTEXF_LINEAR, -1},
        {6, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {7, D3DTEXF_POINT, D3DTEXF_POINT},
        {8, 0, D3DTEXF_NONE},
        {0, 0, -1},
        {42, 0, -1},
    };
    for (const Case& c : cases)
    {
        m_recording->ClearRecords();
        SetSamplerParam(kParamAddressW, c.kind);
        // The mip filter, where the kind has one, is written first, and the parameter asked for
        // comes last.
        const size_t expectedWrites = c.mipFilter < 0 ? 1u : 2u;
        ASSERT_EQ(m_recording->samplerStateWrites.size(), expectedWrites) << "kind " << c.kind;
        if (c.mipFilter >= 0)
        {
            EXPECT_EQ(m_recording->samplerStateWrites[0].type, static_cast<DWORD>(D3DSAMP_MIPFILTER));
            EXPECT_EQ(m_recording->samplerStateWrites[0].value, static_cast<DWORD>(c.mipFilter));
        }
        EXPECT_EQ(m_recording->samplerStateWrites.back().type, static_cast<DWORD>(D3DSAMP_ADDRESSW));
        EXPECT_EQ(m_recording->samplerStateWrites.back().value, c.value) << "kind " << c.kind;
        EXPECT_EQ(Dx9_State::s_samplerStates[1][D3DSAMP_ADDRESSW], c.value);
    }

    m_recording->ClearRecords();
    // Parameters outside the table are dropped, even with the valid kind 1.
    SetSamplerParam(5, 1);
    SetSamplerParam(-1, 1);
    EXPECT_TRUE(m_recording->samplerStateWrites.empty());

    // Takes its stage as an argument, so stage 3 is set while stage 1 is current. Direct3D expects
    // the raw bits of a float here, and the value passes through unchanged.
    SetMipLodBias(3, 0xBF000000u);
    EXPECT_EQ(Dx9_State::s_samplerStates[3][D3DSAMP_MIPMAPLODBIAS], 0xBF000000u);
}

TEST_F(D3DRenderStateTest, FogSetUpByCode)
{
    SetFogLinear();
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FOGTABLEMODE], static_cast<DWORD>(D3DFOG_LINEAR));

    const float colour[3] = {1.0f, 0.5f, 0.0f};
    SetColourStateByCode(kCodeFogColor, colour);
    // Channels are scaled by 255 and cut, not rounded: 0.5 gives 127.5, which becomes 7F. The
    // alpha byte stays 0.
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FOGCOLOR], 0x00FF7F00u);
    const float wraps[3] = {2.0f, -1.0f, 0.999f};
    SetColourStateByCode(kCodeFogColor, wraps);
    // There is no clamping: 2.0 gives 510 = 0x1FE and keeps FE, -1.0 gives -255 and keeps 01, and
    // 0.999 gives 254.7 and keeps FE.
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FOGCOLOR],
              0x00FE01FEu); // each channel keeps its low 8 bits

    // The fog start is a float handed over as its raw bits, so it must not be converted on the
    // way.
    SetRenderStateByCode(kCodeFogStart, 0x40A00000u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FOGSTART], 0x40A00000u);
    SetRenderStateByCode(kCodeLighting, 0);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_LIGHTING], 0u);

    // Direct route: the shadow is not touched. Codes without a state write nothing.
    EXPECT_NE(Dx9_State::s_renderStates[D3DRS_FOGSTART], 0x40A00000u);
    m_recording->ClearRecords();
    SetRenderStateByCode(3, 1);
    SetRenderStateByCode(21, 1);
    SetRenderStateByCode(-1, 1);
    EXPECT_TRUE(m_recording->renderStateWrites.empty());
}

TEST_F(D3DRenderStateTest, CapabilityMaskFromTheDeviceCaps)
{
    // Bits that are set whatever the caps say; the last three cases show them with hardly any
    // capability present.
    const uint32_t always = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 6) | (1u << 14) | (1u << 15);
    struct Case
    {
        DWORD vertexShader;
        DWORD pixelShader;
        DWORD textureCaps;
        DWORD filterCaps;
        uint32_t mask;
    };
    // The versions sit around the limits. Bit 7 comes with vertex shader 1.1 but not with 1.0, and
    // bit 3 with pixel shader 0.9 but not with 0.0. Bits 4 and 10 show up in the two rows that
    // have both cube maps and pixel shader 1.4 or better.
    const Case cases[] = {
        {D3DVS_VERSION(2, 0), D3DPS_VERSION(2, 0), D3DPTEXTURECAPS_CUBEMAP, D3DPTFILTERCAPS_MINFANISOTROPIC,
         always | (1u << 3) | (1u << 4) | (1u << 7) | (1u << 8) | (1u << 10)},
        {D3DVS_VERSION(1, 1), D3DPS_VERSION(0, 0), 0, 0, always | (1u << 7)},
        {D3DVS_VERSION(1, 0), D3DPS_VERSION(0, 9), 0, 0, always | (1u << 3)},
        {D3DVS_VERSION(0, 0), D3DPS_VERSION(1, 4), D3DPTEXTURECAPS_CUBEMAP, 0,
         always | (1u << 3) | (1u << 4) | (1u << 10)},
    };
    for (const Case& c : cases)
    {
        // The previous device goes first, then the caps are edited, then a new device is created
        // with them. The last device is left for the fixture's own TearDown.
        TearDown();
        D3DCAPS9& caps = m_d3d->Adapter(0).caps;
        caps.VertexShaderVersion = c.vertexShader;
        caps.PixelShaderVersion = c.pixelShader;
        caps.TextureCaps = c.textureCaps;
        caps.TextureFilterCaps = c.filterCaps;
        CreateDevice();
        EXPECT_EQ(QueryDeviceCaps(), c.mask) << std::hex << c.vertexShader << " " << c.pixelShader;
    }
    // The mask is only ever OR-ed.
    g_State.capsMask = 1u << 12;
    // The planted bit 12 belongs to none of the cases and survives the query; the rest matches the
    // last case, whose device is still in place.
    EXPECT_EQ(QueryDeviceCaps(), cases[3].mask | (1u << 12));
}

TEST_F(D3DRenderStateTest, CurrentColourAndBoundTextureCache)
{
    SetCurrentColour(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(g_State.currentColour[2], 0.3f);
    const float rgba[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    SetCurrentColourV(rgba);
    EXPECT_EQ(g_State.currentColour[2], 0.5f);

    SetBoundTextureCache(3, 12);
    SetBoundTextureCache(4, 13); // no stage 4: ignored
    // GetBoundTexture takes no stage and reads the current one, so the stage is switched before
    // each look.
    SetCurrentStage(3);
    EXPECT_EQ(GetBoundTexture(), 12);
    SetCurrentStage(0);
    // Stage 0 was never set, and the ignored write to stage 4 has not spilled into it.
    EXPECT_EQ(GetBoundTexture(), 0);
}

} // namespace

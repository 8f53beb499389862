/*
 * Checks that Dx9_State writes render, stage and sampler states to the device and keeps its shadow
 * arrays in step. The recording device gives two views: a log of the writes and the state they
 * leave behind. The first test compares both with the name and default tables, and the second
 * covers repeated and failing writes.
 */
#include "render/dx9state.h"

#include <set>

#include "d3drender_fixture.h"

namespace
{

using Dx9StateTest = vesktest::D3DRenderFixture;

TEST_F(Dx9StateTest, ApplyDefaultsOnAFourStageDeviceWritesStagesZeroToThreeAndNoUnnamedState)
{
    // SetUp has already made a device, so it is taken down and replaced by one with four texture
    // stages.
    TearDown();
    CreateDevice(4);
    // Shadows of stages the device lacks must come from the tables, not from an earlier value.
    Dx9_State::s_stageStates[6][D3DTSS_COLOROP] = 0xDEAD;

    Dx9_State::ApplyDefaults();

    // Render states: exactly the 102 named ones, each once, with its default.
    std::set<DWORD> written;
    // The set drops repeats, so 102 writes together with 102 distinct states prove that none was
    // written twice.
    for (const RenderStateWrite& w : m_recording->renderStateWrites)
    {
        ASSERT_NE(Dx9_State::kRenderStateNames[w.state], nullptr) << "unnamed render state " << w.state;
        EXPECT_EQ(w.value, Dx9_State::kRenderStateDefaults[w.state]) << w.state;
        written.insert(w.state);
    }
    EXPECT_EQ(m_recording->renderStateWrites.size(), 102u);
    EXPECT_EQ(written.size(), 102u);
    // Direct3D 9 render states start at 7 with D3DRS_ZENABLE, so these numbers must never be
    // written.
    for (DWORD state = 0; state <= 6; ++state)
        EXPECT_EQ(written.count(state), 0u);
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_ALPHAREF], 2u);
    // Float states travel as their bit pattern in a DWORD; 0x3F800000 is 1.0f.
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_FOGEND], 0x3F800000u);

    // Stage and sampler states: only stages 0..3 reach the device, only named types.
    for (const StageStateWrite& w : m_recording->textureStageStateWrites)
    {
        EXPECT_LT(w.stage, 4u);
        EXPECT_NE(Dx9_State::kStageStateNames[w.type], nullptr) << w.type;
    }
    for (const StageStateWrite& w : m_recording->samplerStateWrites)
    {
        EXPECT_LT(w.stage, 4u);
        EXPECT_NE(Dx9_State::kSamplerStateNames[w.type], nullptr) << w.type;
    }
    EXPECT_EQ(m_recording->state.textureStageStates[0][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(m_recording->state.textureStageStates[0][D3DTSS_ALPHAOP],
              static_cast<DWORD>(D3DTOP_SELECTARG1));
    for (DWORD stage = 0; stage < 4; ++stage)
    {
        // Each stage the device has reads the coordinate set of its own number, so stage 2 uses
        // set 2.
        EXPECT_EQ(m_recording->state.textureStageStates[stage][D3DTSS_TEXCOORDINDEX], stage);
        EXPECT_EQ(Dx9_State::s_stageStates[stage][D3DTSS_TEXCOORDINDEX], stage);
        EXPECT_EQ(Dx9_State::s_samplerStates[stage][D3DSAMP_ADDRESSU], static_cast<DWORD>(D3DTADDRESS_WRAP));
    }
    // Fixed-function blending stops at the first disabled stage, so by default only stage 0
    // contributes.
    EXPECT_EQ(m_recording->state.textureStageStates[1][D3DTSS_COLOROP], static_cast<DWORD>(D3DTOP_DISABLE));

    // The shadows match the device where the device has the stage, the tables where it does not.
    for (int state = 0; state < Dx9_State::kRenderStates; ++state)
    {
        // Unnamed states are never written, so there is nothing to compare for them.
        if (Dx9_State::kRenderStateNames[state])
        {
            EXPECT_EQ(Dx9_State::s_renderStates[state], m_recording->state.renderStates[state]) << state;
        }
    }
    // These stages get no device writes, yet their shadows are still refilled, which replaces the
    // 0xDEAD planted in stage 6.
    for (int stage = 4; stage < Dx9_State::kStages; ++stage)
    {
        for (int type = 0; type < Dx9_State::kStageStates; ++type)
        {
            if (Dx9_State::kStageStateNames[type])
            {
                EXPECT_EQ(Dx9_State::s_stageStates[stage][type], Dx9_State::kStageStateDefaults[type]);
            }
        }
        // The per-stage numbering stops with the device's stages: stage 6 keeps the table's 0
        // rather than 6.
        EXPECT_EQ(Dx9_State::s_stageStates[stage][D3DTSS_TEXCOORDINDEX], 0u);
    }
}

TEST_F(Dx9StateTest, SettersWriteThroughEveryTimeAndKeepTheValueWhenTheDeviceFails)
{
    // The setters return false on success and true on failure. The same value twice gives two
    // device writes, so the shadow is not used to skip repeats.
    EXPECT_FALSE(SetRenderState(D3DRS_ZENABLE, 1));
    EXPECT_FALSE(SetRenderState(D3DRS_ZENABLE, 1));
    EXPECT_EQ(m_recording->WritesOf(D3DRS_ZENABLE).size(), 2u);

    m_d3d->InjectResult("SetRenderState", D3DERR_INVALIDCALL);
    EXPECT_TRUE(SetRenderState(D3DRS_ZENABLE, 0));
    // The shadow takes the new value even though the device refused it, so after a failure it
    // holds what was asked for, not what the device has.
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZENABLE], 0u);
    EXPECT_NE(m_debugOutput.find("Dx9_State(111)"), std::string::npos) << m_debugOutput;

    m_d3d->InjectResult("SetSamplerState", D3DERR_INVALIDCALL);
    EXPECT_TRUE(::SetSamplerState(2, D3DSAMP_MINFILTER, D3DTEXF_LINEAR));
    EXPECT_EQ(Dx9_State::s_samplerStates[2][D3DSAMP_MINFILTER], static_cast<DWORD>(D3DTEXF_LINEAR));

    // An explicit call overrides the numbering from ApplyDefaults: stage 3 now reads coordinate
    // set 1, in the shadow and on the device.
    EXPECT_FALSE(SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 1));
    EXPECT_EQ(Dx9_State::s_stageStates[3][D3DTSS_TEXCOORDINDEX], 1u);
    EXPECT_EQ(m_recording->state.textureStageStates[3][D3DTSS_TEXCOORDINDEX], 1u);
}

} // namespace

/*
 * Sends numeric codes to SetupDrawState on a recording device and reads back the textures, shader,
 * sampler states and render states left there. The fixture loads a pixel shader per id, fetches
 * four 4x4 textures and applies code 0 before clearing the records, so a test sees only its own
 * calls. Tear-down is checked as closely as set-up, because codes differ in what they leave
 * behind. The last test follows the bind and blend caches across a device reset.
 */
#include "render/d3drender_drawstate.h"

#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "render/d3drender_shaders.h"
#include "render/texture.h"
#include "support/testenv.h"
#include "texturefixture.h"

#include <gtest/gtest.h>

namespace
{

using namespace D3DRender;

class DrawStateTest : public vesktest::TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        // Points into the temporary directory, so the shaderpc folder made below sits beside the
        // module name. Has to precede LoadPixelShaders.
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(m_dir.Join("shaderpc"));
        for (int id = 0; id < kPixelShaderCount; ++id)
            vesktest::WriteFile(m_dir.Join(std::string("shaderpc/") + PixelShaderFileName(id, false) + ".pso"), "ps");
        LoadPixelShaders();
        ASSERT_TRUE(CreateMatrixStacks());
        for (const char* name : {"base", "light", "mask", "rim"})
            AddRaster(name, 4, 4);
        for (ITexture*& t : m_t)
            t = nullptr;
        const char* names[4] = {"base", "light", "mask", "rim"};
        for (int i = 0; i < 4; ++i)
            m_t[i] = GetTexture(names[i]);
        ProcessPendingTextures();
        // Leaves a known state behind before the records are cleared; UnusedCodesChangeNothing
        // needs the call list to start empty.
        SetupDrawState(0, true, nullptr, nullptr, nullptr, nullptr);
        m_recording->ClearRecords();
    }
    void TearDown() override
    {
        ReleasePixelShaders();
        SetModuleFileNameOverride("");
        TextureFixture::TearDown();
    }

    IDirect3DBaseTexture9* OnStage(int stage) const { return m_recording->state.textures[stage]; }
    // Goes through the texture's current handle, so a match with OnStage(i) shows that texture
    // argument i landed on stage i.
    IDirect3DBaseTexture9* DeviceOf(int i) const { return GetDeviceTexture(m_t[i]->GetCurrentHandle()); }

    ITexture* m_t[4];
};

} // namespace

TEST_F(DrawStateTest, UnusedCodesChangeNothing)
{
    // A caller may have left another stage current: an unused code leaves even that as it was.
    for (int code : {28, 39, 120, -1})
        for (bool enable : {true, false})
        {
            // Set again before each of the eight calls, so a change made by one code cannot hide
            // behind the next.
            SetCurrentStage(2);
            SetupDrawState(code, enable, m_t[0], m_t[1], m_t[2], m_t[3]);
            EXPECT_EQ(GetCurrentStage(), 2) << "code " << code << (enable ? " set-up" : " tear-down");
        }
    EXPECT_TRUE(m_recording->calls.empty());
    SetCurrentStage(0);
}

TEST_F(DrawStateTest, CodesBindTheirStagesAndSelectTheirShader)
{
    SetupDrawState(13, true, m_t[0], m_t[1], nullptr, nullptr);
    EXPECT_EQ(OnStage(0), DeviceOf(0));
    EXPECT_EQ(OnStage(1), DeviceOf(1));
    EXPECT_EQ(m_recording->state.pixelShader, GetPixelShader(kPSLightMap));
    EXPECT_EQ(GetCurrentStage(), 0);
    SetupDrawState(13, false, m_t[0], m_t[1], nullptr, nullptr);
    EXPECT_EQ(OnStage(1), nullptr);
    EXPECT_EQ(OnStage(0), DeviceOf(0)) << "stage 0 stays";

    // A given-only stage left out binds nothing there and still binds the rest.
    SetupDrawState(29, true, m_t[0], nullptr, m_t[2], m_t[3]);
    EXPECT_EQ(OnStage(1), nullptr);
    EXPECT_EQ(OnStage(2), DeviceOf(2));
    EXPECT_EQ(OnStage(3), DeviceOf(3));
    EXPECT_EQ(m_recording->state.samplerStates[3][D3DSAMP_ADDRESSW], DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SPECULARENABLE], DWORD(TRUE));
    SetupDrawState(29, false, m_t[0], nullptr, m_t[2], m_t[3]);
    EXPECT_EQ(OnStage(3), nullptr);
    EXPECT_EQ(m_recording->state.samplerStates[3][D3DSAMP_ADDRESSW], DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SPECULARENABLE], DWORD(FALSE));

    // 36's tear-down leaves specular on and stage 3 bound.
    SetupDrawState(36, true, m_t[0], nullptr, nullptr, m_t[3]);
    SetupDrawState(36, false, m_t[0], nullptr, nullptr, m_t[3]);
    // Code 29's tear-down had just turned specular off and emptied stage 3, so both values can
    // only come from code 36.
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_SPECULARENABLE], DWORD(TRUE));
    EXPECT_EQ(OnStage(3), DeviceOf(3));
}

TEST_F(DrawStateTest, FixedFunctionAndDefaultTextureCodes)
{
    // Code 13 leaves textures and a shader bound, which gives code 33 something to clear.
    SetupDrawState(13, true, m_t[0], m_t[1], nullptr, nullptr);
    SetupDrawState(33, true, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(OnStage(0), nullptr);
    EXPECT_EQ(GetBoundTexture(), 0);
    EXPECT_EQ(m_recording->state.pixelShader, nullptr);
    SetupDrawState(33, false, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(OnStage(1), nullptr);

    SetupDrawState(23, true, nullptr, m_t[1], m_t[2], m_t[3]);
    EXPECT_EQ(OnStage(0), nullptr) << "the default texture unbinds stage 0";
    EXPECT_EQ(OnStage(1), DeviceOf(1));

    SetupDrawState(19, true, m_t[0], nullptr, nullptr, m_t[3]);
    EXPECT_EQ(GetMatrixMode(), kMatrixWorld);
    const D3DXMATRIX* texture = GetTopMatrixOf(kMatrixTexture);
    ASSERT_NE(texture, nullptr);
    // The texture matrix must be the identity: _11 is the x scale and _41 the x translation.
    EXPECT_FLOAT_EQ(texture->_11, 1.0f);
    EXPECT_FLOAT_EQ(texture->_41, 0.0f);
}

TEST_F(DrawStateTest, ABindAfterAResetReachesTheDevice)
{
    // The same bind and blend pair are repeated after the reset; a stale cache would take them for
    // redundant and skip them.
    m_t[0]->Bind();
    ASSERT_EQ(OnStage(0), DeviceOf(0));
    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    // A reset unbinds every stage and sets the blend states back: the caches must not skip what follows.
    ReleaseDeviceObjects();
    D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
    // Direct3D 9 refuses a Reset while default-pool resources are alive, hence the release before
    // it and the restore after.
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);
    RestoreDeviceObjects();
    ASSERT_EQ(OnStage(0), nullptr);
    m_t[0]->Bind();
    EXPECT_EQ(OnStage(0), DeviceOf(0));
    // Cleared here so that blend writes made while restoring do not count for SetBlendFunc.
    m_recording->ClearRecords();
    SetBlendFunc(kBlendSrcAlpha, kBlendInvSrcAlpha);
    EXPECT_FALSE(m_recording->WritesOf(D3DRS_SRCBLEND).empty());
}

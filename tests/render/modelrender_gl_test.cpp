// The sample chair drawn on the OpenGL device through its mesh render path, lit by a light of the sample
// lamp's colour and reach: the chair covers the middle of the picture where the camera and the gob's
// transform put it, and a light in front of it lights it more than the same light behind it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/modelmaterials.h"
#include "models/partclasses.h"
#include "platform/d3d9/backends.h"
#include "platform/win32/files.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/material.h"
#include "render/rendermodelmaterials.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "support/presentparams.h"
#include "support/testenv.h"

namespace
{
using namespace vesktest;

constexpr UINT kSize = 64;

class ModelRenderGLTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        for (const char* ext : {".mdl", ".mdx"})
        {
            std::ifstream in(std::string(VESK_GAME_DATA) + "/override/chair01" + ext, std::ios::binary);
            if (in)
                files[std::string("chair01") + ext].assign(std::istreambuf_iterator<char>(in), {});
        }
        m_gl = CreateGLDirect3D();
        if (!m_gl)
            GTEST_SKIP() << "the OpenGL backend is not available";
        D3DPRESENT_PARAMETERS pp = WindowedPresentParameters(kSize, kSize);
        const HRESULT hr =
            m_gl->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_glDevice);
        if (hr == D3DERR_NOTAVAILABLE)
            GTEST_SKIP() << "no OpenGL 3.3 core context can be made here";
        ASSERT_EQ(hr, D3D_OK);
        D3DRender::g_State.engineDevice = m_glDevice;
        Dx9_State::SetDevice(m_glDevice);
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();

        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        MakeDirs(m_dir.Join("shaderpc"));
        WriteFile(m_dir.Join("shaderpc/VertexColorVP.vso"), "vs");
        WriteFile(m_dir.Join("shaderpc/ColorOnly.pso"), "ps");
        D3DRender::LoadPixelShaders();
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        InstallRendererModelMaterials();

        scene.reset(CreateScene("chairview"));
        SetCurrentScene(scene.get());
        camera.reset(CreateCamera("camera"));
        // From 3 units in front (-y), looking along +y at the chair's middle.
        camera->SetPosition({0.0f, -3.0f, 0.5f});
        Quaternion look;
        ComputeLookAtOrientation(look, Vector{0.0f, 1.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f});
        camera->SetOrientation(look);
        SetCurrentCamera(camera.get());
        D3DRender::SetViewport(0, 0, kSize, kSize);
        D3DRender::SetPerspective(45.0, 1.0, 0.1, 100.0);
        D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
        D3DRender::SetMatrixMode(2);
        D3DRender::LoadIdentity();
    }

    void TearDown() override
    {
        chair.reset();
        SetCurrentCamera(nullptr);
        camera.reset();
        SetCurrentScene(nullptr);
        scene.reset();
        UninstallRendererModelMaterials();
        if (m_glDevice)
        {
            VertexProgramManager::Get().Release();
            D3DRender::ReleasePixelShaders();
            D3DRender::SetVertexProgramPath(false);
            D3DRender::ClearVertexProgramTable();
        }
        SetModuleFileNameOverride("");
        ResetDeviceCapsCache();
        ModelFixture::TearDown();
        if (m_glDevice)
        {
            EXPECT_EQ(m_glDevice->Release(), 0u);
        }
        SafeRelease(m_gl);
    }

    // The chair as a gob, its mesh drawn by the vertex-colour light-mapped path without a texture.
    void MakeChair()
    {
        ASSERT_FALSE(files["chair01.mdl"].empty()) << "the install folder has no sample models";
        chair.reset(CreateModelGob("chair01", nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(chair, nullptr);
        MeshPart* part = chair->FindPart("chair_mesh")->AsMeshPart();
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = 8;
        part->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
    }

    std::vector<uint32_t> Draw(const Vector& lightPosition)
    {
        // The sample lamp's light: warm white, reach 8.
        SceneLight light;
        light.position = lightPosition;
        light.colour = {1.0f, 0.9f, 0.7f};
        light.radius = 8.0f;
        SceneLight* lights[] = {&light};
        scene->GetLightManager().SetSelection(lights, nullptr, 1);
        m_glDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_glDevice->BeginScene();
        VertexProgramManager::Get().ClearCurrent();
        chair->Render();
        m_glDevice->EndScene();
        std::vector<uint32_t> pixels = ReadBack();
        scene->GetLightManager().RemoveLight(&light);
        return pixels;
    }

    std::vector<uint32_t> ReadBack()
    {
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* copy = nullptr;
        std::vector<uint32_t> pixels(kSize * kSize);
        EXPECT_EQ(m_glDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer), D3D_OK);
        EXPECT_EQ(m_glDevice->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                          nullptr),
                  D3D_OK);
        if (backBuffer && copy && m_glDevice->GetRenderTargetData(backBuffer, copy) == D3D_OK)
        {
            D3DLOCKED_RECT locked{};
            EXPECT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
            for (UINT y = 0; y < kSize; ++y)
                std::memcpy(&pixels[y * kSize], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, kSize * 4);
            copy->UnlockRect();
        }
        SafeRelease(copy);
        SafeRelease(backBuffer);
        return pixels;
    }

    static int Brightness(uint32_t pixel) { return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF); }

    // Columns holding any lit pixel, as [first, last]; {-1, -1} for an empty picture.
    static std::pair<int, int> CoveredColumns(const std::vector<uint32_t>& pixels)
    {
        int first = -1;
        int last = -1;
        for (UINT x = 0; x < kSize; ++x)
        {
            for (UINT y = 0; y < kSize; ++y)
            {
                if (Brightness(pixels[y * kSize + x]) > 0)
                {
                    first = first < 0 ? int(x) : first;
                    last = int(x);
                    break;
                }
            }
        }
        return {first, last};
    }

    IDirect3D9* m_gl = nullptr;
    IDirect3DDevice9* m_glDevice = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    std::unique_ptr<Gob> chair;
};

TEST_F(ModelRenderGLTest, TheSampleChairIsLitByTheLampWhereItsTransformPutsIt)
{
    MakeChair();
    const std::vector<uint32_t> front = Draw(Vector{0.0f, -2.0f, 1.5f});
    // The seat's front edge is in the middle of the picture, the corners are background.
    const uint32_t middle = front[(kSize / 2) * kSize + kSize / 2];
    EXPECT_GT(Brightness(middle), 60) << std::hex << middle;
    EXPECT_EQ(front[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(front[kSize * kSize - 1] & 0xFFFFFF, 0u);
    // Brown: more red than green, more green than blue (the vertex colour A0703C under a warm light).
    EXPECT_GT((middle >> 16) & 0xFF, (middle >> 8) & 0xFF);
    EXPECT_GT((middle >> 8) & 0xFF, middle & 0xFF);

    // The same light behind the chair leaves the faces the camera sees darker.
    const std::vector<uint32_t> back = Draw(Vector{0.0f, 2.0f, 1.5f});
    EXPECT_LT(Brightness(back[(kSize / 2) * kSize + kSize / 2]), Brightness(middle));

    // The chair is 0.6 wide around its origin; moved 0.5 to the right (+x) its pixels move right.
    const std::pair<int, int> here = CoveredColumns(front);
    ASSERT_GE(here.first, 0);
    EXPECT_NEAR((here.first + here.second) / 2.0, kSize / 2.0, 2.0);
    chair->SetPosition(0.5f, 0.0f, 0.0f);
    const std::pair<int, int> moved = CoveredColumns(Draw(Vector{0.5f, -2.0f, 1.5f}));
    EXPECT_GT(moved.first, here.first + 4);
    EXPECT_GT(moved.second, here.second + 4);
}

} // namespace

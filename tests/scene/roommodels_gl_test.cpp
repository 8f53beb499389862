// The sample marsh's rooms drawn on the OpenGL device from inside the shore: what the shore sees is on the
// picture, lit by the shore's lamp, and the pool, which the shore's visibility list leaves out, is not until
// room culling is off.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "models/devicecaps.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/roommodels.h"
#include "render/bufferpool.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/gldevicefixture.h"
#include "render/material.h"
#include "render/rendermodelmaterials.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "support/samplemarsh.h"
#include "support/testenv.h"
#include "support/testpaths.h"

namespace
{
using namespace vesktest;

class MarshOnGLTest : public GLDeviceFixture
{
protected:
    void SetUp() override
    {
        GLDeviceFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ReadSampleRoomModels(vesktest::GameDataDir(), m_files);
        InstallFilesAsHost(m_files);
        InstallRoomModelHooks();
        m_savedMask = SetUpFixedFunctionPrograms(m_dir, {"FFDiffuseTex1VP", "FFTex1VP", "VertexColorVP"});
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        SetUpPixelShaders(m_dir, {"ColorOnly"});
        InstallRendererModelMaterials();
        m_ready = true;
    }

    void TearDown() override
    {
        if (m_ready)
        {
            m_camera.reset();
            m_scene.reset();
            while (GetModelListCount() > 0)
                ModelBase::Destroy(GetListedModel(0));
            UninstallRendererModelMaterials();
            GetMaterialManager().Clear();
            D3DRender::ReleasePixelShaders();
            D3DRender::DestroyBufferPool();
            VertexProgramManager::Get().Release();
            D3DRender::SetVertexProgramPath(false);
            D3DRender::ReleaseMatrixStacks();
            SetModuleFileNameOverride("");
            D3DRender::g_State.capsMask = m_savedMask;
            ResetDeviceCapsCache();
            SetRoomModelHooks(RoomModelHooks{});
            InstallHostCallbacks(HostCallbacks{});
        }
        GLDeviceFixture::TearDown();
    }

    void LayOutTheMarsh()
    {
        m_scene.reset(CreateScene("marsh"));
        m_camera.reset(LayOutSampleMarsh(*m_scene, int(kSize), int(kSize)));
    }

    std::vector<uint32_t> DrawFrame()
    {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0),
                  D3D_OK);
        EXPECT_EQ(m_device->BeginScene(), D3D_OK);
        m_scene->Update(0.1f, 1);
        m_camera->Render();
        EXPECT_EQ(m_device->EndScene(), D3D_OK);
        return ReadBack();
    }

    // The picture's colour where the world point shows.
    uint32_t At(const std::vector<uint32_t>& pixels, const Vector& point) const
    {
        const Vector screen = m_camera->WorldToScreen(point, true);
        const int x = int(screen.x * float(kSize));
        const int y = int(screen.y * float(kSize));
        EXPECT_TRUE(x >= 0 && x < int(kSize) && y >= 0 && y < int(kSize)) << x << "," << y;
        return x >= 0 && x < int(kSize) && y >= 0 && y < int(kSize)
                   ? pixels[size_t(y) * kSize + size_t(x)] & 0xFFFFFF
                   : 0;
    }

    ResourceFiles m_files;
    ScopedTempDir m_dir;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<Camera> m_camera;
    uint32_t m_savedMask = 0;
    bool m_ready = false;
};

// The picture shows which rooms were drawn: ground where a shown room lies, the clear colour (black) where
// a room that is not shown would be.
TEST_F(MarshOnGLTest, TheShoreShowsItsGroundAndThePoolOnlyWithoutRoomCulling)
{
    ASSERT_FALSE(m_files["dm_shore.mdl"].empty()) << "the install folder has no sample room models";
    LayOutTheMarsh();
    const Vector shoreGround{0.0f, 4.0f, 1.5f};
    const Vector reedsGround{12.0f, 2.0f, 1.25f};
    const Vector poolGround{28.0f, 4.0f, 1.0f};
    const Vector sky{60.0f, 4.0f, 12.0f};

    std::vector<uint32_t> picture = DrawFrame();
    EXPECT_NE(At(picture, shoreGround), 0u);
    EXPECT_NE(At(picture, reedsGround), 0u);
    EXPECT_EQ(At(picture, poolGround), 0u) << "the pool is not seen from the shore";
    EXPECT_EQ(At(picture, sky), 0u);

    m_scene->DisableRoomCulling();
    SetRenderListDirty();
    picture = DrawFrame();
    EXPECT_NE(At(picture, shoreGround), 0u);
    EXPECT_NE(At(picture, poolGround), 0u);
    EXPECT_EQ(At(picture, sky), 0u);
}

int Brightness(uint32_t pixel)
{
    return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
}

// The shore is lit by its lamp (5 units up over (-2, 4), reach 14): the ground near the lamp is brighter
// than the same ground near the shore's far edge, and brighter once the lamp has faded in; it keeps its
// green vertex colour. (Room meshes are lit per vertex: the sample ground is laid in tiles of 4 units.)
TEST_F(MarshOnGLTest, TheShoreIsLitByItsLamp)
{
    ASSERT_FALSE(m_files["dm_shore.mdl"].empty()) << "the install folder has no sample room models";
    LayOutTheMarsh();
    const Vector belowLamp{0.0f, 4.0f, 1.5f};
    const Vector farEdge{7.0f, 1.0f, 1.5f};

    const uint32_t firstFrame = At(DrawFrame(), belowLamp);
    std::vector<uint32_t> picture;
    for (int frame = 0; frame < 4; ++frame) // the lamp fades in at 3 per second
        picture = DrawFrame();
    const uint32_t lit = At(picture, belowLamp);
    const uint32_t far = At(picture, farEdge);
    EXPECT_GT(Brightness(lit), Brightness(firstFrame) + 30) << std::hex << lit << " " << firstFrame;
    EXPECT_GT(Brightness(lit), Brightness(far) + 30) << std::hex << lit << " " << far;
    EXPECT_GT((lit >> 8) & 0xFF, lit & 0xFF) << "green ground, not grey: " << std::hex << lit;
}

} // namespace

// The sample marsh's rooms drawn on the OpenGL device from inside the shore: what the shore sees is on the
// picture, and the pool, which the shore's visibility list leaves out, is not until room culling is off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/roommodels.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/bufferpool.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/gldevicefixture.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "support/testenv.h"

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
        for (const char* name : {"dm_shore", "dm_reeds", "dm_pool"})
            for (const char* ext : {".mdl", ".mdx"})
            {
                std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name + ext, std::ios::binary);
                if (in)
                    m_files[std::string(name) + ext].assign(std::istreambuf_iterator<char>(in), {});
            }
        HostCallbacks host;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type)
        {
            auto found = m_files.find(std::string(name) + "." + ext);
            if (found == m_files.end() || found->second.empty())
                return static_cast<const uint8_t*>(nullptr);
            if (size)
                *size = int32_t(found->second.size());
            if (type)
                *type = 2002;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        InstallHostCallbacks(host);
        InstallRoomModelHooks();
        m_savedMask = D3DRender::g_State.capsMask;
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        MakeDirs(m_dir.Join("shaderpc"));
        for (const char* program : {"FFDiffuseTex1VP", "FFTex1VP"})
            WriteFile(m_dir.Join(std::string("shaderpc/") + program + ".vso"), std::string("vs"));
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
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
        for (const char* name : {"dm_shore", "dm_reeds", "dm_pool"})
            m_scene->AddRoom(name, Vector{}, Quaternion::Identity);
        SceneRoom* shore = m_scene->FindRoom("dm_shore");
        SceneRoom* reeds = m_scene->FindRoom("dm_reeds");
        SceneRoom* pool = m_scene->FindRoom("dm_pool");
        shore->visibleRooms.Append(shore);
        shore->visibleRooms.Append(reeds);
        for (SceneRoom* seen : {shore, reeds, pool})
            reeds->visibleRooms.Append(seen);
        pool->visibleRooms.Append(reeds);
        pool->visibleRooms.Append(pool);
        m_camera.reset(CreateCamera("eye"));
        m_camera->SetViewport(0, 0, int(kSize), int(kSize));
        m_camera->SetPosition({-6.0f, 4.0f, 4.0f});
        Quaternion look;
        m_camera->SetOrientation(ComputeLookAtOrientation(look, Vector{1.0f, 0.0f, -0.15f}, Vector{0.0f, 0.0f, 1.0f}));
        m_camera->SetScene(m_scene.get(), 3);
        m_scene->SetCurrentRoom(shore);
        m_scene->SetFocusPosition(-6.0f, 4.0f, 1.5f);
    }

    std::vector<uint32_t> DrawFrame()
    {
        EXPECT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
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
        return x >= 0 && x < int(kSize) && y >= 0 && y < int(kSize) ? pixels[size_t(y) * kSize + size_t(x)] & 0xFFFFFF
                                                                     : 0;
    }

    std::map<std::string, std::vector<uint8_t>> m_files;
    ScopedTempDir m_dir;
    std::unique_ptr<Scene> m_scene;
    std::unique_ptr<Camera> m_camera;
    uint32_t m_savedMask = 0;
    bool m_ready = false;
};

// The picture shows which rooms were drawn: ground where a shown room lies, the clear colour (black) where
// a room that is not shown would be. (Their colours and light are the mesh programs' part.)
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

} // namespace

// The GL device, renderer and scene that the model benchmarks draw with: the sample data's model files served
// from memory, an immediate windowed device at a small viewport, stub shader files for the programs asked, the
// matrix stacks, the model materials, a scene with one warm light and a camera looking a little down the +y
// axis. Made once per run and never destroyed: the process ends with the device and its context current.
#pragma once

#include "models/devicecaps.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "base/settingsserializer.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/rendermodelmaterials.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"

#include "support/presentparams.h"
#include "support/testenv.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vesk_bench
{

struct GlModelRig
{
    // The files models load by name ("name.ext"); more may be added after Open, before a model asks for them.
    std::map<std::string, std::vector<uint8_t>> files;
    vesktest::ScopedTempDir folder;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    SceneLight light;
    UINT width = 0;
    UINT height = 0;

    // False when there is no GL device or the renderer cannot start.
    bool Open(std::initializer_list<const char*> dataFiles, std::initializer_list<const char*> vertexPrograms,
              const char* sceneName, const Vector& cameraPosition, const Vector& lightPosition, UINT viewWidth,
              UINT viewHeight, bool dynamicBuffers)
    {
        width = viewWidth;
        height = viewHeight;
        for (const char* name : dataFiles)
        {
            std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name, std::ios::binary);
            if (in)
                files[name].assign(std::istreambuf_iterator<char>(in), {});
        }
        HostCallbacks host;
        host.openResource = [this](const char* name, const char* ext, int32_t* size, uint16_t* type)
        {
            auto found = files.find(std::string(name) + "." + ext);
            if (found == files.end() || found->second.empty())
                return static_cast<const uint8_t*>(nullptr);
            if (size)
                *size = int32_t(found->second.size());
            if (type)
                *type = 0;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        InstallHostCallbacks(host);

        d3d = CreateGLDirect3D();
        if (!d3d || !vesktest::CreateImmediateWindowedDevice(d3d, width, height, &device))
            return false;
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();
        SetModuleFileNameOverride(folder.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(folder.Join("shaderpc"));
        for (const char* program : vertexPrograms)
            vesktest::WriteFile(folder.Join(std::string("shaderpc/") + program + ".vso"), std::string("vs"));
        vesktest::WriteFile(folder.Join("shaderpc/ColorOnly.pso"), std::string("ps"));
        D3DRender::LoadPixelShaders();
        VertexProgramManager::Get().Initialize();
        if (!D3DRender::CreateMatrixStacks())
            return false;
        if (dynamicBuffers)
            D3DRender::CreateDynamicBuffers();
        InstallRendererModelMaterials();

        scene.reset(CreateScene(sceneName));
        SetCurrentScene(scene.get());
        camera.reset(CreateCamera("eye"));
        camera->SetPosition(cameraPosition);
        Quaternion look;
        camera->SetOrientation(ComputeLookAtOrientation(look, Vector{0.0f, 1.0f, -0.15f}, Vector{0.0f, 0.0f, 1.0f}));
        SetCurrentCamera(camera.get());
        light.position = lightPosition;
        light.colour = {1.0f, 0.9f, 0.7f};
        light.radius = 40.0f;
        SceneLight* lights[] = {&light};
        scene->GetLightManager().SetSelection(lights, nullptr, 1);
        return true;
    }

    // Clears the frame and sets the viewport, the projection and the camera's view, with no program current.
    void BeginFrame()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device->BeginScene();
        D3DRender::SetViewport(0, 0, width, height);
        D3DRender::SetPerspective(45.0, double(width) / double(height), 0.1, 100.0);
        D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
        D3DRender::SetMatrixMode(2);
        D3DRender::LoadIdentity();
        VertexProgramManager::Get().ForgetCurrentProgram();
    }
};

} // namespace vesk_bench

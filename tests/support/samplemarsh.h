// The sample marsh's rooms as the scene tests and the rooms benchmark set them up: the room models the data
// builder wrote into the install folder, the fixed-function vertex programs the room meshes draw with, and
// the three rooms with the sample visibility lists seen by a camera standing on the shore.
//
// Header-only: it drives the engine, which the support library itself does not link.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "platform/win32/files.h"
#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"
#include "support/testenv.h"

namespace vesktest
{

// Resource bytes by "<name>.<ext>", all lower case.
using ResourceFiles = std::map<std::string, std::vector<uint8_t>>;

inline constexpr const char* kSampleMarshRooms[] = {"dm_shore", "dm_reeds", "dm_pool"};

// The material the sample rooms' meshes are drawn with (lit, in their vertex colour), by number.
inline constexpr const char* kSampleMarshMaterial = "2";

// Adds the ".mdl" and ".mdx" files of the sample rooms and their material's ".mab" found in the install
// folder `gameData`.
inline void ReadSampleRoomModels(const std::string& gameData, ResourceFiles& files)
{
    auto read = [&](const std::string& file)
    {
        std::ifstream in(gameData + "/override/" + file, std::ios::binary);
        if (in)
            files[file].assign(std::istreambuf_iterator<char>(in), {});
    };
    for (const char* name : kSampleMarshRooms)
        for (const char* ext : {".mdl", ".mdx"})
            read(std::string(name) + ext);
    read(std::string(kSampleMarshMaterial) + ".mab");
}

// The engine's resource requests answered from `files`, which must outlive the callbacks.
inline void InstallFilesAsHost(const ResourceFiles& files)
{
    HostCallbacks host;
    host.openResource = [&files](const char* name, const char* ext, int32_t* size, uint16_t* type)
    {
        auto found = files.find(std::string(name) + "." + ext);
        if (found == files.end() || found->second.empty())
            return static_cast<const uint8_t*>(nullptr);
        if (size)
            *size = int32_t(found->second.size());
        if (type)
            *type = 2002;
        return found->second.data();
    };
    host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
    InstallHostCallbacks(host);
}

// Lets meshes draw through the fixed-function replacement programs: the device answers for vertex shaders,
// the programs' compiled files exist under `folder` (the module's folder from now on) and the program
// manager has loaded them. Returns the caps mask it replaced, for the caller to put back.
inline uint32_t SetUpFixedFunctionPrograms(const ScopedTempDir& folder, std::initializer_list<const char*> programs)
{
    const uint32_t savedMask = D3DRender::g_State.capsMask;
    D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
    ResetDeviceCapsCache();
    SetModuleFileNameOverride(folder.Join("veskrealm").c_str());
    SettingsSerializer::Init("VeskRealm");
    MakeDirs(folder.Join("shaderpc"));
    for (const char* program : programs)
        WriteFile(folder.Join(std::string("shaderpc/") + program + ".vso"), std::string("vs"));
    VertexProgramManager::Get().Release();
    VertexProgramManager::Get().Initialize();
    return savedMask;
}

// Lets the render paths use the pixel shaders named (their compiled files are written under `folder`, which
// SetUpFixedFunctionPrograms made the module's folder). D3DRender::ReleasePixelShaders undoes it.
inline void SetUpPixelShaders(const ScopedTempDir& folder, std::initializer_list<const char*> shaders)
{
    for (const char* shader : shaders)
        WriteFile(folder.Join(std::string("shaderpc/") + shader + ".pso"), std::string("ps"));
    D3DRender::LoadPixelShaders();
}

// Adds the three rooms with the sample ".vis" lists (the shore and the reeds see each other, the pool is seen
// from the reeds only), makes the shore the current room and returns a camera of `scene` standing on the
// shore, looking east along the marsh towards the reeds and the pool, with a viewport of width x height.
inline Camera* LayOutSampleMarsh(Scene& scene, int width, int height)
{
    for (const char* name : kSampleMarshRooms)
        scene.AddRoom(name, Vector{}, Quaternion::Identity);
    SceneRoom* shore = scene.FindRoom("dm_shore");
    SceneRoom* reeds = scene.FindRoom("dm_reeds");
    SceneRoom* pool = scene.FindRoom("dm_pool");
    shore->visibleRooms.Append(shore);
    shore->visibleRooms.Append(reeds);
    for (SceneRoom* seen : {shore, reeds, pool})
        reeds->visibleRooms.Append(seen);
    pool->visibleRooms.Append(reeds);
    pool->visibleRooms.Append(pool);
    Camera* camera = CreateCamera("eye");
    camera->SetViewport(0, 0, width, height);
    camera->SetPosition({-6.0f, 4.0f, 4.0f});
    Quaternion look;
    camera->SetOrientation(ComputeLookAtOrientation(look, Vector{1.0f, 0.0f, -0.15f}, Vector{0.0f, 0.0f, 1.0f}));
    camera->SetScene(&scene, 3);
    scene.SetCurrentRoom(shore);
    scene.SetFocusPosition(-6.0f, 4.0f, 1.5f);
    return camera;
}

} // namespace vesktest

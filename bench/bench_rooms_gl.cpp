// Frame time of the sample marsh's rooms on the GL device at 640x480: the scene's update, room culling and
// drawing through a camera standing in the shore (the shore and the reeds shown, the pool culled by the
// visibility lists), ended with glFinish so the time is the whole frame's. Headless runs use Mesa's
// software rasteriser (llvmpipe); as in bench_render, main fixes the heap thresholds and runs the benchmark
// once per llvmpipe thread count (8, then 2) in a child process that sets LP_NUM_THREADS before GL starts.
#include "models/devicecaps.h"
#include "models/modellist.h"
#include "models/roommodels.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "base/settingsserializer.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

#include "support/presentparams.h"
#include "support/testenv.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr UINT kWidth = 640;
constexpr UINT kHeight = 480;

// The marsh, its camera and the device, made once for the run.
struct MarshFrame
{
    std::map<std::string, std::vector<uint8_t>> files;
    vesktest::ScopedTempDir folder;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    bool ready = false;

    MarshFrame()
    {
        for (const char* name : {"dm_shore", "dm_reeds", "dm_pool"})
            for (const char* ext : {".mdl", ".mdx"})
            {
                std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name + ext, std::ios::binary);
                if (in)
                    files[std::string(name) + ext].assign(std::istreambuf_iterator<char>(in), {});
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
                *type = 2002;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        InstallHostCallbacks(host);
        InstallRoomModelHooks();

        d3d = CreateGLDirect3D();
        if (!d3d)
            return;
        D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(kWidth, kHeight);
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
            return;
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();
        // The fixed-function replacements the room meshes draw with exist once their files do.
        SetModuleFileNameOverride(folder.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(folder.Join("shaderpc"));
        for (const char* program : {"FFDiffuseTex1VP", "FFTex1VP"})
            vesktest::WriteFile(folder.Join(std::string("shaderpc/") + program + ".vso"), std::string("vs"));
        VertexProgramManager::Get().Initialize();
        if (!D3DRender::CreateMatrixStacks())
            return;

        scene.reset(CreateScene("marsh"));
        for (const char* name : {"dm_shore", "dm_reeds", "dm_pool"})
            scene->AddRoom(name, Vector{}, Quaternion::Identity);
        SceneRoom* shore = scene->FindRoom("dm_shore");
        SceneRoom* reeds = scene->FindRoom("dm_reeds");
        SceneRoom* pool = scene->FindRoom("dm_pool");
        shore->visibleRooms.Append(shore);
        shore->visibleRooms.Append(reeds);
        for (SceneRoom* seen : {shore, reeds, pool})
            reeds->visibleRooms.Append(seen);
        pool->visibleRooms.Append(reeds);
        pool->visibleRooms.Append(pool);
        camera.reset(CreateCamera("eye"));
        camera->SetViewport(0, 0, int(kWidth), int(kHeight));
        camera->SetPosition({-6.0f, 4.0f, 4.0f});
        Quaternion look;
        camera->SetOrientation(ComputeLookAtOrientation(look, Vector{1.0f, 0.0f, -0.15f}, Vector{0.0f, 0.0f, 1.0f}));
        camera->SetScene(scene.get(), 3);
        scene->SetCurrentRoom(shore);
        scene->SetFocusPosition(-6.0f, 4.0f, 1.5f);
        ready = files.count("dm_shore.mdl") > 0;
    }
};

// Never destroyed: the process ends with the device and its context still current.
MarshFrame& Marsh()
{
    static MarshFrame* frame = new MarshFrame;
    return *frame;
}

double DrawFrame(MarshFrame& marsh)
{
    const auto start = std::chrono::steady_clock::now();
    marsh.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
    marsh.device->BeginScene();
    marsh.scene->Update(1.0f / 60.0f, 1);
    marsh.camera->Render();
    marsh.device->EndScene();
    glFinish();
    return vesk_bench::SecondsSince(start);
}

int LlvmpipeThreads()
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    return threads ? std::atoi(threads) : 0;
}

void BM_MarshRoomsFrame(benchmark::State& state)
{
    MarshFrame& marsh = Marsh();
    if (!marsh.ready)
    {
        state.SkipWithError("no GL device or no sample room models");
        return;
    }
    // One untimed frame: the rooms load and programs are linked at the first draw.
    DrawFrame(marsh);
    for (auto _ : state)
        state.SetIterationTime(DrawFrame(marsh));
    state.counters["lp_threads"] = LlvmpipeThreads();
    state.counters["rooms_loaded"] = marsh.scene->FindRoom("dm_pool")->state == kRoomNotLoaded ? 2 : 3;
}

int RunWithThreads(int threads, int argc, char** argv)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child == 0)
    {
        setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
        std::exit(vesk_bench::RunBenchmarks(argc, argv));
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 1;
    return WEXITSTATUS(status);
}

} // namespace

BENCHMARK(BM_MarshRoomsFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    if (LlvmpipeThreads() > 0)
        return vesk_bench::RunBenchmarks(argc, argv);
    int result = 0;
    for (int threads : {8, 2})
        result |= RunWithThreads(threads, argc, argv);
    return result;
}

// Frame time of the sample marsh's rooms on the GL device at 640x480: the scene's update, room culling and
// drawing through a camera standing in the shore (the shore and the reeds shown, the pool culled by the
// visibility lists), ended with glFinish so the time is the whole frame's. Headless runs use Mesa's
// software rasteriser (llvmpipe); main runs the benchmark once per llvmpipe thread count, 8 then 2 (benchmain.h).
#include "models/roommodels.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/rendermodelmaterials.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sceneroom.h"

#include "support/presentparams.h"
#include "support/samplemarsh.h"
#include "support/testenv.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>

namespace
{
constexpr UINT kWidth = 640;
constexpr UINT kHeight = 480;

// The marsh, its camera and the device, made once for the run.
struct MarshFrame
{
    vesktest::ResourceFiles files;
    vesktest::ScopedTempDir folder;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    bool ready = false;

    MarshFrame()
    {
        vesktest::ReadSampleRoomModels(VESK_GAME_DATA, files);
        vesktest::InstallFilesAsHost(files);
        InstallRoomModelHooks();

        d3d = CreateGLDirect3D();
        if (!d3d)
            return;
        if (!vesktest::CreateImmediateWindowedDevice(d3d, kWidth, kHeight, &device))
            return;
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        vesktest::SetUpFixedFunctionPrograms(folder, {"FFDiffuseTex1VP", "FFTex1VP", "VertexColorVP"});
        if (!D3DRender::CreateMatrixStacks())
            return;
        // The rooms draw lit through their material, as in the game.
        InstallRendererModelMaterials();

        scene.reset(CreateScene("marsh"));
        camera.reset(vesktest::LayOutSampleMarsh(*scene, int(kWidth), int(kHeight)));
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
    state.counters["lp_threads"] = vesk_bench::LlvmpipeThreads();
    state.counters["rooms_loaded"] = marsh.scene->FindRoom("dm_pool")->state == kRoomNotLoaded ? 2 : 3;
}

} // namespace

BENCHMARK(BM_MarshRoomsFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    return vesk_bench::RunPerLlvmpipeThreadCount(argc, argv);
}

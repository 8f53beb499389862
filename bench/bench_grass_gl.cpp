// Frame time of a lawn of grass blades on the GL device at 640x480: one grass object of 32,000 blades
// on the ground in front of the camera, drawn the way the scene's grass pass draws it (the grass program and
// draw state, then the object's two streams through DrawLightmappedGrass), ended with glFinish. The blades
// stand still (no wind), so the figure is the draw alone: vertex work, index and stream set-up, and the
// software rasteriser's share for the small quads.
#include "render/d3drender_buffers.h"
#include "scene/grass.h"

#include "benchmain.h"
#include "glmodelrig.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
#include <memory>

namespace
{
constexpr UINT kWidth = 640;
constexpr UINT kHeight = 480;

struct Lawn
{
    vesk_bench::GlModelRig rig;
    std::unique_ptr<GrassObject> grass;
    bool ready = false;

    Lawn()
    {
        if (!rig.Open({}, {"LightmapGrassVP"}, "lawn", {0.0f, -14.0f, 3.0f}, {0.0f, -10.0f, 6.0f}, kWidth, kHeight,
                      false))
            return;
        vesktest::WriteFile(rig.folder.Join("shaderpc/LightMap.pso"), std::string("ps"));
        D3DRender::LoadPixelShaders();
        GrassRecord kind;
        std::strcpy(kind.textureName, "lawn");
        kind.density = 40.0f;
        kind.size = 0.5f;
        SetupGrass(0, kind);
        grass = std::make_unique<GrassObject>(nullptr, true);
        // 20 x 10 squares of 2 units (two faces each) from 2 to 22 units in front of the camera.
        for (int gx = 0; gx < 20; ++gx)
        {
            for (int gy = 0; gy < 10; ++gy)
            {
                const float x = float(gx) * 2.0f - 20.0f, y = float(gy) * 2.0f - 12.0f;
                GrassFaceRef face;
                grass->AddFace(face, {x, y, 0.0f}, {x + 2.0f, y, 0.0f}, {x + 2.0f, y + 2.0f, 0.0f});
                grass->AddFace(face, {x, y, 0.0f}, {x + 2.0f, y + 2.0f, 0.0f}, {x, y + 2.0f, 0.0f});
            }
        }
        grass->Finalise();
        grass->Prepare();
        ready = (grass->GetFlags() & kGrassBuffersBuilt) != 0;
    }

    double Frame()
    {
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        D3DRender::SetVertexProgramPath(true);
        BeginGrassRender();
        ::DrawLightmappedGrass(grass->GetPositionBuffer(), grass->GetAttributeBuffer(),
                               UINT(grass->GetVertexStride() - 12), UINT(grass->GetBladeTotal()));
        EndGrassRender();
        D3DRender::SetVertexProgramPath(false);
        rig.device->EndScene();
        glFinish();
        return vesk_bench::SecondsSince(start);
    }
};

// Never destroyed: the process ends with the device and its context still current.
Lawn& TheLawn()
{
    static Lawn* lawn = new Lawn;
    return *lawn;
}

void BM_GrassFrame(benchmark::State& state)
{
    Lawn& lawn = TheLawn();
    if (!lawn.ready)
    {
        state.SkipWithError("no GL device or no grass");
        return;
    }
    lawn.Frame(); // programs are linked at their first draw
    double seconds = 0.0;
    for (auto _ : state)
    {
        const double frame = lawn.Frame();
        seconds += frame;
        state.SetIterationTime(frame);
    }
    state.counters["frame_ms"] = 1000.0 * seconds / double(state.iterations());
    state.counters["blades"] = double(lawn.grass->GetBladeTotal());
}

} // namespace

BENCHMARK(BM_GrassFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    return vesk_bench::RunPerLlvmpipeThreadCount(argc, argv);
}

// Frame time of a lawn of grass blades on the GL device at 640x480: one grass object of 32,000 blades
// on the ground in front of the camera, drawn the way the scene's grass pass draws it (the grass program and
// draw state, then the object's two streams through DrawLightmappedGrass), ended with glFinish. The blades
// stand still (no wind), so the figure is the draw alone: vertex work, index and stream set-up, and the
// software rasteriser's share for the small quads.
#include "render/d3drender_buffers.h"
#include "scene/grass.h"
#include "scene/scenegob.h"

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

// The ground the lawn grows on: a light-mapped mesh, so the blades carry both texture sets as on the
// marsh's walk meshes.
struct LawnGround : ISceneMesh
{
    void GetBounds(Vector& outMin, Vector& outMax) const override
    {
        outMin = {-20.0f, -12.0f, 0.0f};
        outMax = {20.0f, 8.0f, 0.0f};
    }
    bool IsBackgroundGeometry() const override { return true; }
    int GetTextureIndex() const override { return 0; }
    void Draw() override {}
    bool IsLightmapped() const override { return true; }
};

struct Lawn
{
    LawnGround ground;
    vesk_bench::GlModelRig rig;
    std::unique_ptr<GrassObject> grass;
    IDirect3DTexture9* white = nullptr;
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
        grass = std::make_unique<GrassObject>(&ground, true);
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
        // The blade image and the light map: one white texel each, as opaque as the sample's.
        if (rig.device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white, nullptr) != D3D_OK)
            return;
        D3DLOCKED_RECT locked{};
        if (white->LockRect(0, &locked, nullptr, 0) == D3D_OK)
        {
            *static_cast<uint32_t*>(locked.pBits) = 0xFFFFFFFFu;
            white->UnlockRect(0);
        }
        ready = (grass->GetFlags() & kGrassBuffersBuilt) != 0;
    }

    double Frame()
    {
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        D3DRender::SetVertexProgramPath(true);
        BeginGrassRender();
        rig.device->SetTexture(0, white);
        rig.device->SetTexture(1, white);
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

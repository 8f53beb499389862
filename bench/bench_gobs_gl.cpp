// Frame time of 200 gobs of the sample character on the GL device at 320x240: through the mesh render
// paths (each gob's walk, its skin's pose cache, bone palette upload and skinned program, as the game draws
// them) next to the same triangles through the device layer's plain path (one program bound once, the
// streams bound once, then per gob its world transform and one indexed draw). Both end with glFinish and
// run alternately (A-B-B-A), so `ratio` is the render paths' cost over the bare draws. The small viewport
// keeps the software rasteriser's share low: the difference is the CPU side of the paths.
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/partclasses.h"
#include "models/modelrecords.h"

#include "benchmain.h"
#include "glmodelrig.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr UINT kWidth = 320;
constexpr UINT kHeight = 240;
constexpr int kGobs = 200;

// The device, a scene with one light, a camera and 200 characters in a 20 x 10 grid, made once for the run.
struct Crowd
{
    vesk_bench::GlModelRig rig;
    std::vector<Gob*> gobs;
    bool ready = false;

    Crowd()
    {
        if (!rig.Open({"hero01.mdl", "hero01.mdx", "4.mab"}, {"SkinTexVP", "FFVP"}, "crowd", {0.0f, -14.0f, 3.0f},
                      {0.0f, -10.0f, 6.0f}, kWidth, kHeight, false))
            return;
        for (int i = 0; i < kGobs; ++i)
        {
            Gob* gob = CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr);
            if (!gob)
                return;
            gob->SetPosition(float(i % 20) - 9.5f, float(i / 20) * 1.5f, 0.0f);
            gobs.push_back(gob);
        }
        ready = true;
    }

    double EndFrame(std::chrono::steady_clock::time_point start)
    {
        rig.device->EndScene();
        glFinish();
        return vesk_bench::SecondsSince(start);
    }

    // The game's way: every gob's walk through its skin's render path.
    double RenderPaths()
    {
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        for (Gob* gob : gobs)
            gob->Render();
        return EndFrame(start);
    }

    // The same triangles without the paths: one program and the skin's streams bound once, then per gob
    // its transform and one draw.
    double PlainDraws()
    {
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        SkinPart* skin = gobs.front()->FindPart("hero_skin")->AsMeshPart()->AsSkinPart();
        const MeshNode* mesh = skin->GetMeshNode();
        D3DRender::SetVertexProgramPath(true);
        VertexProgramManager::Get().Find("FFVP")->Bind();
        VertexProgramManager::SetConstantColour(0.3f, 0.42f, 0.75f, 1.0f);
        skin->BindVertexStreams();
        for (Gob* gob : gobs)
        {
            D3DRender::PushMatrix();
            D3DRender::MultTransformLocal(gob->m_qOrientation, gob->m_vPosition);
            D3DRender::DrawIndexedFromPool(mesh->m_nPrimitiveType, UINT(mesh->m_nIndexCount), 0, mesh->m_hIndexBuffer);
            D3DRender::PopMatrix();
        }
        D3DRender::SetVertexProgramPath(false);
        return EndFrame(start);
    }
};

// Never destroyed: the process ends with the device and its context still current.
Crowd& TheCrowd()
{
    static Crowd* crowd = new Crowd;
    return *crowd;
}

void BM_CharacterCrowdFrame(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    if (!crowd.ready)
    {
        state.SkipWithError("no GL device or no sample character");
        return;
    }
    // One untimed frame of each: programs are linked at their first draw.
    crowd.RenderPaths();
    crowd.PlainDraws();
    vesk_bench::TimeAlternately(
        state, "paths_ms", [&] { return crowd.RenderPaths(); }, "plain_ms", [&] { return crowd.PlainDraws(); });
    state.counters["gobs"] = kGobs;
}

} // namespace

BENCHMARK(BM_CharacterCrowdFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    return vesk_bench::RunBenchmarks(argc, argv);
}

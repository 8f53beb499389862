// Frame time of 200 gobs of the sample character on the GL device at 320x240: through the mesh render
// paths (each gob's walk, its skin's pose cache, bone palette upload and skinned program, as the game draws
// them) next to the same triangles through the device layer's plain path: every mesh the walk draws (the
// skin and the rigid meshes; the cloth is the scene's to draw), one program and each mesh's streams bound
// once, then per gob its world transform and one indexed draw per mesh. `ratio` is the render paths' cost
// over those bare draws. The bare draws do not skin or light: on a software rasteriser the skinned, lit
// vertex program alone costs several times the plain one, so a second baseline (`plain_skinned_ms`,
// `skinned_ratio`) draws the skin with the paths' skinned program instead, its lights uploaded once and one
// palette upload per gob (what any renderer of posed characters sends), the rigid meshes as before. All
// three end with glFinish and run in the order A-B-C-C-B-A each iteration. The small viewport keeps the
// rasteriser's share low: what the paths take beyond the skinned baseline is their CPU side.
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/partclasses.h"
#include "models/modelrecords.h"
#include "render/skinrender.h"

#include "benchmain.h"
#include "glmodelrig.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstring>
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
        std::vector<Part*> chain;
        CollectMeshes(gobs.front()->m_pRootPart, chain);
        ready = !meshes.empty();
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

    // A mesh the gob's walk draws, with its transform in the gob's frame (its ancestors' local transforms
    // applied from the root down, as the walk applies them).
    struct PlainMesh
    {
        MeshPart* part = nullptr;
        std::vector<Part*> chain;
        bool skin = false;
    };
    std::vector<PlainMesh> meshes;

    void CollectMeshes(Part* part, std::vector<Part*>& chain)
    {
        if (!part)
            return;
        chain.push_back(part);
        MeshPart* mesh = part->AsMeshPart();
        if (mesh && !mesh->AsClothPart() && !mesh->AsWeaponTrailPart() && mesh->IsVisible() &&
            mesh->GetMeshNode()->m_hIndexBuffer != -1)
            meshes.push_back({mesh, chain, mesh->AsSkinPart() != nullptr});
        for (Part* child : part->m_apChildren)
            CollectMeshes(child, chain);
        chain.pop_back();
    }

    // The same triangles without the paths: per mesh one program and the mesh's streams bound once, then per
    // gob its transform and one draw. With `skinned`, the skin draws with the paths' skinned program and a
    // palette upload per gob.
    double PlainDraws(bool skinned)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        D3DRender::SetVertexProgramPath(true);
        IDirect3DDevice9* device = rig.device;
        for (const PlainMesh& m : meshes)
        {
            const bool skin = skinned && m.skin;
            if (skin)
            {
                VertexProgramManager::Get().Find("SkinTexVP")->Bind();
                const float regs[2][4] = {{0.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.5f}};
                device->SetVertexShaderConstantF(16, regs[0], 2);
            }
            else
            {
                VertexProgramManager::Get().Find("FFVP")->Bind();
                VertexProgramManager::SetConstantColour(0.3f, 0.42f, 0.75f, 1.0f);
            }
            m.part->BindVertexStreams();
            const MeshNode* mesh = m.part->GetMeshNode();
            for (Gob* gob : gobs)
            {
                if (skin)
                {
                    device->SetVertexShaderConstantF(18, palette[0], 51);
                    device->SetVertexShaderConstantF(96, palette[51], 93);
                }
                D3DRender::PushMatrix();
                D3DRender::MultTransformLocal(gob->m_qOrientation, gob->m_vPosition);
                for (Part* p : m.chain)
                    D3DRender::MultTransformLocal(p->m_qOrientation, p->m_vPosition);
                D3DRender::DrawIndexedFromPool(mesh->m_nPrimitiveType, UINT(mesh->m_nIndexCount), 0,
                                               mesh->m_hIndexBuffer);
                D3DRender::PopMatrix();
            }
        }
        D3DRender::SetVertexProgramPath(false);
        return EndFrame(start);
    }

    // The palette the paths drew the first gob's skin with (every gob stands in the same pose).
    float palette[kSkinPaletteRows][4] = {};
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
    std::memcpy(crowd.palette, GetSkinPalette(), sizeof(crowd.palette));
    crowd.PlainDraws(false);
    crowd.PlainDraws(true);
    double pathsSeconds = 0.0, plainSeconds = 0.0, skinnedSeconds = 0.0;
    for (auto _ : state)
    {
        const double a1 = crowd.RenderPaths(), b1 = crowd.PlainDraws(false), c1 = crowd.PlainDraws(true);
        const double c2 = crowd.PlainDraws(true), b2 = crowd.PlainDraws(false), a2 = crowd.RenderPaths();
        pathsSeconds += a1 + a2;
        plainSeconds += b1 + b2;
        skinnedSeconds += c1 + c2;
        state.SetIterationTime(a1 + b1 + c1 + c2 + b2 + a2);
    }
    const double runs = 2.0 * double(state.iterations());
    state.counters["paths_ms"] = 1000.0 * pathsSeconds / runs;
    state.counters["plain_ms"] = 1000.0 * plainSeconds / runs;
    state.counters["plain_skinned_ms"] = 1000.0 * skinnedSeconds / runs;
    state.counters["ratio"] = plainSeconds > 0.0 ? pathsSeconds / plainSeconds : 0.0;
    state.counters["skinned_ratio"] = skinnedSeconds > 0.0 ? pathsSeconds / skinnedSeconds : 0.0;
    state.counters["gobs"] = kGobs;
    state.counters["meshes"] = double(crowd.meshes.size());
}

} // namespace

BENCHMARK(BM_CharacterCrowdFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    return vesk_bench::RunBenchmarks(argc, argv);
}

// Segment queries per second against the sample marsh's three rooms with 200 sample characters standing in
// them: the scene's whole query (rooms, then every gob's box and faces) next to the rooms' walk meshes alone
// (the render list's room test), over the same 64 segments, run alternately (A-B-B-A) so `ratio` is the
// whole query's cost over the rooms'. The rooms and characters are loaded through the GL device (their
// buffers live there); the queries themselves run on the CPU only.
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/roommodels.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/rendermodelmaterials.h"
#include "scene/camera.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "scene/sceneroom.h"

#include "support/presentparams.h"
#include "support/samplemarsh.h"
#include "support/testenv.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
constexpr int kGobs = 200;
constexpr int kSegments = 64;

struct Segment
{
    Vector start, end;
};

// The marsh with its rooms loaded, the characters placed on its ground and the segments, made once.
struct QueryMarsh
{
    vesktest::ResourceFiles files;
    vesktest::ScopedTempDir folder;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    std::vector<Segment> segments;
    int gobs = 0;
    bool ready = false;

    QueryMarsh()
    {
        vesktest::ReadSampleRoomModels(VESK_GAME_DATA, files);
        for (const char* name : {"hero01.mdl", "hero01.mdx", "4.mab"})
        {
            std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name, std::ios::binary);
            if (in)
                files[name].assign(std::istreambuf_iterator<char>(in), {});
        }
        vesktest::InstallFilesAsHost(files);
        InstallRoomModelHooks();
        d3d = CreateGLDirect3D();
        if (!d3d || !vesktest::CreateImmediateWindowedDevice(d3d, 64, 64, &device))
            return;
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        InstallRendererModelMaterials();

        scene.reset(CreateScene("marsh"));
        camera.reset(vesktest::LayOutSampleMarsh(*scene, 64, 64));
        Vector lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (int i = 0; i < scene->GetRoomCount(); ++i)
        {
            SceneRoom* room = scene->LoadRoom(scene->GetRoom(i));
            if (!room)
                return;
            lo = {std::min(lo.x, room->boundsMin.x), std::min(lo.y, room->boundsMin.y), std::min(lo.z, room->boundsMin.z)};
            hi = {std::max(hi.x, room->boundsMax.x), std::max(hi.y, room->boundsMax.y), std::max(hi.z, room->boundsMax.z)};
        }
        // A fixed sequence, so every run asks the same segments.
        uint32_t seed = 12345u;
        auto next = [&seed](float a, float b)
        {
            seed = seed * 1103515245u + 12345u;
            return a + (b - a) * float((seed >> 8) & 0xFFFF) / 65535.0f;
        };
        RenderList& list = scene->GetRenderList();
        for (int i = 0; i < kGobs; ++i)
        {
            Gob* gob = CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr);
            if (!gob)
                return;
            const float x = next(lo.x, hi.x), y = next(lo.y, hi.y);
            Vector ground{x, y, 0.0f};
            SceneRoom* room = nullptr;
            list.RayQueryRooms({x, y, hi.z + 5.0f}, {x, y, lo.z - 5.0f}, &room, &ground, nullptr);
            gob->SetPosition(x, y, ground.z);
            scene->AddGob(gob);
            ++gobs;
        }
        // Half straight down onto the ground, half level at chest height across the marsh.
        for (int i = 0; i < kSegments; ++i)
        {
            if (i % 2 == 0)
            {
                const float x = next(lo.x, hi.x), y = next(lo.y, hi.y);
                segments.push_back({{x, y, hi.z + 5.0f}, {x, y, lo.z - 5.0f}});
            }
            else
            {
                const float z = next(lo.z + 0.5f, lo.z + 2.0f);
                segments.push_back({{lo.x, next(lo.y, hi.y), z}, {hi.x, next(lo.y, hi.y), z}});
            }
        }
        ready = files.count("dm_shore.mdl") > 0 && files.count("hero01.mdl") > 0;
    }
};

QueryMarsh& Marsh()
{
    static QueryMarsh* marsh = new QueryMarsh;
    return *marsh;
}

void BM_RayQueryWithGobsVsRooms(benchmark::State& state)
{
    QueryMarsh& marsh = Marsh();
    if (!marsh.ready)
    {
        state.SkipWithError("no GL device or no sample models");
        return;
    }
    SceneQuery query;
    int hits = 0;
    auto whole = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        for (const Segment& s : marsh.segments)
        {
            query.Reset();
            hits += marsh.scene->RayQuery(s.start, s.end, nullptr, &query) == kSceneHitGob;
        }
        return vesk_bench::SecondsSince(start);
    };
    auto rooms = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        RenderList& list = marsh.scene->GetRenderList();
        for (const Segment& s : marsh.segments)
        {
            SceneRoom* room = nullptr;
            Vector point;
            query.Reset();
            benchmark::DoNotOptimize(list.RayQueryRooms(s.start, s.end, &room, &point, &query));
        }
        return vesk_bench::SecondsSince(start);
    };
    vesk_bench::TimeAlternately(state, "rayquery_ms", whole, "rooms_ms", rooms);
    const double perPass = double(kSegments) * 1000.0;
    state.counters["rayquery_per_s"] = perPass / state.counters["rayquery_ms"].value;
    state.counters["rooms_per_s"] = perPass / state.counters["rooms_ms"].value;
    state.counters["gobs"] = marsh.gobs;
    state.counters["gob_hits_per_pass"] = double(hits) / double(2 * state.iterations());
}

} // namespace

BENCHMARK(BM_RayQueryWithGobsVsRooms)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    return vesk_bench::RunBenchmarks(argc, argv);
}

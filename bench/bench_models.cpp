// Binary model loading, and the bounds of the sample character.
//
// Binary model loading: parsing the image into records, relocating it and packing the vertex streams into
// the buffer pool, next to a memcpy of the same bytes in the same run (the ratio is the reader's cost over
// merely touching the data). The model is a 100 x 100 grid mesh with normals and one texture set, and a
// recording device stands in for the graphics card, so the figure is the CPU side of a load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "benchmain.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/part.h"
#include "models/modelrecords.h"
#include "models/modelrelease.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "render/bufferpool.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"
#include "scene/hostcallbacks.h"
#include "support/presentparams.h"
#include "writers/modelwriter.h"

namespace
{
using namespace veskwriters;

// Builds a flat side x side grid at z = 0: side 100 gives 10,000 vertices, 99 x 99 cells and
// 19,602 triangles. Vertex numbers pass through int16_t below, so side can be at most 181 (32,761
// vertices) before they overflow.
MdlModel GridModel(int side)
{
    MdlModel model;
    model.name = "grid";
    model.root = MdlNode{};
    model.root.name = "grid";
    MdlNode mesh;
    mesh.kind = kMdlMesh;
    mesh.name = "grid_mesh";
    mesh.mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0;
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            MdlVertex v;
            v.position = {float(x), float(y), 0.0f};
            v.normal = PackNormal(0.0f, 0.0f, 1.0f);
            // Dividing by side rather than side - 1 keeps the coordinates below 1: the last column
            // of a 100-wide grid gets 0.99.
            v.uv[0] = {float(x) / float(side), float(y) / float(side)};
            mesh.mesh.vertices.push_back(v);
        }
    }
    for (int y = 0; y + 1 < side; ++y)
    {
        for (int x = 0; x + 1 < side; ++x)
        {
            // Vertices are stored row by row, so the one above a is a + side. For side 100, x = 0,
            // y = 1 the corners are a = 100, b = 101, c = 200, d = 201, and the triangles (100,
            // 101, 200) and (101, 201, 200) both wind counterclockwise seen from +z, the side the
            // normals face.
            const int16_t a = int16_t(y * side + x);
            const int16_t b = int16_t(a + 1);
            const int16_t c = int16_t(a + side);
            const int16_t d = int16_t(c + 1);
            mesh.mesh.faces.push_back({{a, b, c}, 0});
            mesh.mesh.faces.push_back({{b, d, c}, 0});
            // The flat index list repeats the corners of the two faces in the same order, six
            // entries a cell.
            for (int16_t i : {a, b, c, b, d, c})
                mesh.mesh.indices.push_back(uint16_t(i));
        }
    }
    model.root.children.push_back(mesh);
    return model;
}

// Takes the first entry until the list is empty, so no index has to follow the shrinking list. The
// loop ends because Destroy takes the model off the list.
void DestroyAllModels()
{
    while (GetModelListCount() > 0)
        ModelBase::Destroy(GetListedModel(0));
}

void BM_ModelLoadVsMemcpy(benchmark::State& state)
{
    const BuiltModel built = BuildModel(GridModel(100));
    HostCallbacks host;
    // The callback holds built by reference and hands out pointers into its vectors, so built has
    // to stay alive and unchanged until the callbacks are replaced at the end of the function.
    host.openResource = [&built](const char* name, const char* ext, int32_t* size, uint16_t* type)
    {
        const Bytes* bytes = std::string(ext) == "mdl" ? &built.mdl : std::string(ext) == "mdx" ? &built.mdx : nullptr;
        if (!bytes || std::string(name) != "grid")
            return static_cast<const uint8_t*>(nullptr);
        if (size)
            *size = int32_t(bytes->size());
        if (type)
            *type = 2002;
        return static_cast<const uint8_t*>(bytes->data());
    };
    // Nothing to free: the bytes belong to built.
    host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
    InstallHostCallbacks(host);

    // The backend is chosen before Direct3DCreate9 so that the device created below is the
    // recording one.
    SetDirect3DBackend(D3DBackend::Recording);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    Dx9_State::SetDevice(device);
    D3DRender::g_State.engineDevice = device;

    const size_t total = built.mdl.size() + built.mdx.size();
    // Allocated outside the timed part, so the memcpy figure holds no allocation cost.
    std::vector<uint8_t> target(total);
    using Clock = std::chrono::steady_clock;
    vesk_bench::TimeAlternately(
        state, "load_ms",
        [&]
        {
            // The timed span includes destroying the model, so load_ms covers load and teardown
            // together, and each pass starts with an empty model list.
            const auto start = Clock::now();
            Model* model = LoadModel("grid");
            benchmark::DoNotOptimize(model);
            DestroyAllModels();
            return std::chrono::duration<double>(Clock::now() - start).count();
        },
        "memcpy_ms",
        [&]
        {
            const auto start = Clock::now();
            std::memcpy(target.data(), built.mdl.data(), built.mdl.size());
            std::memcpy(target.data() + built.mdl.size(), built.mdx.data(), built.mdx.size());
            // The target is never read, so the clobber makes the copied bytes count as used and
            // keeps the copy from being dropped.
            benchmark::ClobberMemory();
            return std::chrono::duration<double>(Clock::now() - start).count();
        });
    const double loadMs = state.counters["load_ms"];
    // Bytes over milliseconds times 1000 gives megabytes of 10^6 bytes per second: 1,000,000 bytes
    // in 2 ms is 500. A zero time reports 0 instead of dividing by it.
    state.counters["load_MB_per_s"] = loadMs > 0.0 ? double(total) / (loadMs * 1000.0) : 0.0;

    // Teardown runs from user to owner: models, then the buffer pool their vertices were packed
    // into, then the two global device pointers, and last the device itself. Installing empty
    // callbacks drops the lambda that refers to the local built.
    DestroyAllModels();
    D3DRender::DestroyBufferPool();
    D3DRender::g_State.engineDevice = nullptr;
    Dx9_State::SetDevice(nullptr);
    device->Release();
    d3d->Release();
    InstallHostCallbacks(HostCallbacks{});
}
BENCHMARK(BM_ModelLoadVsMemcpy)->Apply(vesk_bench::FiveRepetitionsWithSpread);

// The parts of a tree, counted by a recursive walk that touches each part's transform: the floor under any
// walk over the tree.
int32_t PlainWalk(const Part* part, float* sum)
{
    // A null root counts as 0 parts, a leaf as 1, and a root with two leaves as 3. The sum is
    // added to and never reset here, which gives the reads of each part a visible result.
    if (!part)
        return 0;
    *sum += part->m_vPosition.x + part->m_fScale;
    int32_t count = 1;
    for (const Part* child : part->m_apChildren)
        count += PlainWalk(child, sum);
    return count;
}

// RecomputeBounds of the sample character (its tree's mesh vertices through their faces, read from the
// packed buffers) next to a plain walk of the same part tree; `ratio` is the bounds' cost over the walk.
void BM_RecomputeBoundsVsPlainWalk(benchmark::State& state)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* name : {"hero01.mdl", "hero01.mdx"})
    {
        std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name, std::ios::binary);
        // A file that cannot be opened leaves no entry in the map, and the callback below then
        // answers null for it.
        if (in)
            files[name].assign(std::istreambuf_iterator<char>(in), {});
    }
    HostCallbacks host;
    // The map is not changed after this point, so the pointers handed out stay valid until the
    // callbacks are replaced. Keys are compared exactly, case included.
    host.openResource = [&files](const char* name, const char* ext, int32_t* size, uint16_t* type)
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
    SetDirect3DBackend(D3DBackend::Recording);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
    IDirect3DDevice9* device = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device);
    Dx9_State::SetDevice(device);
    D3DRender::g_State.engineDevice = device;

    Gob* hero = CreateModelGob("hero01", nullptr, nullptr, nullptr, nullptr);
    // The failure takes a branch instead of returning, so the device and callbacks are still torn
    // down below.
    if (!hero)
        state.SkipWithError("the sample character hero01 is not in the install folder");
    else
    {
        float sum = 0.0f;
        // This walk is outside the timing; it supplies the part count that puts both times in
        // proportion.
        state.counters["parts"] = double(PlainWalk(hero->m_pRootPart, &sum));
        using Clock = std::chrono::steady_clock;
        vesk_bench::TimeAlternately(
            state, "bounds_ms",
            [&]
            {
                const auto start = Clock::now();
                hero->RecomputeBounds();
                // Marks the result as used, so the recomputation cannot be discarded.
                benchmark::DoNotOptimize(hero->m_vBoundsMax);
                return std::chrono::duration<double>(Clock::now() - start).count();
            },
            "walk_ms",
            [&]
            {
                const auto start = Clock::now();
                benchmark::DoNotOptimize(PlainWalk(hero->m_pRootPart, &sum));
                return std::chrono::duration<double>(Clock::now() - start).count();
            });
        benchmark::DoNotOptimize(sum);
        // The gob goes before DestroyAllModels removes the model it was created from.
        delete hero;
    }
    DestroyAllModels();
    D3DRender::DestroyBufferPool();
    D3DRender::g_State.engineDevice = nullptr;
    Dx9_State::SetDevice(nullptr);
    device->Release();
    d3d->Release();
    InstallHostCallbacks(HostCallbacks{});
}
BENCHMARK(BM_RecomputeBoundsVsPlainWalk)->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace

// The heap thresholds are set before anything is run, so they hold for all the benchmarks. The
// BENCHMARK macros register during static initialization, which is why the runs need no list here.
int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

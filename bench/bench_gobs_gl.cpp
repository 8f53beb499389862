// Frame time of 200 gobs of the sample character on the GL device at 320x240: through the mesh render
// paths (each gob's walk, its skin's pose cache, bone palette upload and skinned program, as the game draws
// them) next to the same triangles through the device layer's plain path: every mesh the walk draws (the
// skin and the rigid meshes; the cloth is the scene's to draw), one program and each mesh's streams bound
// once, then per gob its world transform and one indexed draw per mesh. Three such baselines:
// - `plain_ms` (`ratio`): one unlit, unskinned program in the material's colour for every mesh: the bare
//   cost of the draws, but not the paths' picture (the skin stands in its bind pose, nothing is lit).
// - `plain_lit_ms` (`lit_ratio`): what a plain GL renderer of posed, lit characters runs: short programs of
//   its own that blend the skin's three bones from the same palette (one upload per gob) and light every
//   mesh by the scene's one light, placed in view space on the processor once per frame. This is the peer
//   that draws the paths' picture.
// - `plain_skinned_ms` (`skinned_ratio`): the skin with the paths' own skinned program, its lights uploaded
//   once; the rigid meshes as in `plain_ms`.
// `lit_pixels_off` and `plain_pixels_off` count the pixels where a baseline's frame differs from the paths'
// by more than 8 in a channel. All four end with glFinish and run in the order A-B-C-D-D-C-B-A each
// iteration. The small viewport keeps the rasteriser's share low.
//
// For comparing builds and profiling: VESK_GOBS_FRAME_FILE=<path> writes the paths' frame there (320 x 240
// 0x00RRGGBB values, rows top down); VESK_GOBS_PROFILE=paths|unlit runs only that frame kind for the given
// number of seconds (VESK_GOBS_PROFILE_SECONDS, 10 by default) instead of the benchmark.
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/partclasses.h"
#include "models/modelrecords.h"
#include "render/skinrender.h"
#include "platform/d3d9/gl/glshaderregistry.h"

#include "benchmain.h"
#include "glmodelrig.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr UINT kWidth = 320;
constexpr UINT kHeight = 240;
constexpr int kGobs = 200;

// The lit baseline's skin program (named bodies read the constant registers as vc[]): three bones blended
// from the palette registers the blend indices name, the world-view transform of c8..c10, one point light
// in view space (c70) with its fall-off (c69, for 1 / (a0 + a1 d + a2 d^2)), the ambient and alpha (c71),
// the light's colour (c72) and the material's tint (c94).
const char* const kPlainLitSkinBody = R"(
void VertexMain()
{
    ivec3 r = ivec3(aBlendIndices.xyz + 0.5);
    vec3 w = aBlendWeight.xyz;
    vec4 m0 = w.x * vc[r.x] + w.y * vc[r.y] + w.z * vc[r.z];
    vec4 m1 = w.x * vc[r.x + 1] + w.y * vc[r.y + 1] + w.z * vc[r.z + 1];
    vec4 m2 = w.x * vc[r.x + 2] + w.y * vc[r.y + 2] + w.z * vc[r.z + 2];
    vec4 p = vec4(aPosition.xyz, 1.0);
    vec4 s = vec4(dot(p, m0), dot(p, m1), dot(p, m2), 1.0);
    vec3 n = vec3(dot(aNormal.xyz, m0.xyz), dot(aNormal.xyz, m1.xyz), dot(aNormal.xyz, m2.xyz));
    gl_Position = vec4(dot(s, vc[0]), dot(s, vc[1]), dot(s, vc[2]), dot(s, vc[3]));
    vec3 pos = vec3(dot(s, vc[8]), dot(s, vc[9]), dot(s, vc[10]));
    n = normalize(vec3(dot(n, vc[8].xyz), dot(n, vc[9].xyz), dot(n, vc[10].xyz)));
    vec3 d = vc[70].xyz - pos;
    float dist = length(d);
    float lambert = max(dot(n, d / dist), 0.0);
    float att = 1.0 / (vc[69].x + vc[69].y * dist + vc[69].z * dist * dist);
    vColor0 = vec4(clamp((vc[71].rgb + vc[72].rgb * (lambert * att)) * vc[94].rgb, 0.0, 1.0), vc[71].a);
}
)";

// The same for a rigid mesh.
const char* const kPlainLitRigidBody = R"(
void VertexMain()
{
    vec4 p = vec4(aPosition.xyz, 1.0);
    gl_Position = vec4(dot(p, vc[0]), dot(p, vc[1]), dot(p, vc[2]), dot(p, vc[3]));
    vec3 pos = vec3(dot(p, vc[8]), dot(p, vc[9]), dot(p, vc[10]));
    vec3 n = aNormal.xyz;
    n = normalize(vec3(dot(n, vc[8].xyz), dot(n, vc[9].xyz), dot(n, vc[10].xyz)));
    vec3 d = vc[70].xyz - pos;
    float dist = length(d);
    float lambert = max(dot(n, d / dist), 0.0);
    float att = 1.0 / (vc[69].x + vc[69].y * dist + vc[69].z * dist * dist);
    vColor0 = vec4(clamp((vc[71].rgb + vc[72].rgb * (lambert * att)) * vc[94].rgb, 0.0, 1.0), vc[71].a);
}
)";

enum class Baseline
{
    Unlit,
    Lit,
    GameSkinned,
};

// The device, a scene with one light, a camera and 200 characters in a 20 x 10 grid, made once for the run.
struct Crowd
{
    vesk_bench::GlModelRig rig;
    std::vector<Gob*> gobs;
    bool ready = false;

    Crowd()
    {
        // Every program the walk binds has its file, as in the game (a program without one draws nothing).
        if (!rig.Open({"hero01.mdl", "hero01.mdx", "4.mab"}, {"SkinTexVP", "LightMappedVP", "FFVP", "FFLitVP"},
                      "crowd", {0.0f, -14.0f, 3.0f},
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
        vesk::gl::RegisterShaderSource(vesk::gl::ShaderStage::Vertex, "BenchPlainLitSkinVP", kPlainLitSkinBody);
        vesk::gl::RegisterShaderSource(vesk::gl::ShaderStage::Vertex, "BenchPlainLitVP", kPlainLitRigidBody);
        ready = !meshes.empty() &&
                rig.device->CreateVertexShaderByName("BenchPlainLitSkinVP", "vs", 2, &litSkinShader) == D3D_OK &&
                rig.device->CreateVertexShaderByName("BenchPlainLitVP", "vs", 2, &litRigidShader) == D3D_OK;
    }

    // After a frame of the paths, whose last draw is a skin: its palette, tint, ambient and the scene light
    // as the lit baseline's registers, the light moved into view space as the paths' programs move it.
    void CaptureFromPaths()
    {
        std::memcpy(palette, GetSkinPalette(), sizeof(palette));
        float r[256][4] = {};
        rig.device->GetVertexShaderConstantF(0, r[0], 256);
        std::memcpy(litRegisters[0], r[83], sizeof(r[83])); // 69: the fall-off
        float d[3];
        for (int k = 0; k < 3; ++k)
            d[k] = r[87][k] - r[88][k];
        for (int k = 0; k < 3; ++k)
            litRegisters[1][k] = d[0] * r[92][k] + d[1] * r[91][k] + d[2] * r[90][k]; // 70: the light's place
        litRegisters[1][3] = 1.0f;
        std::memcpy(litRegisters[2], r[93], sizeof(r[93])); // 71: ambient and alpha
        for (int k = 0; k < 3; ++k)
            litRegisters[3][k] = r[84][k] + r[85][k]; // 72: the light's colour (one of the two is zero)
        litRegisters[3][3] = 1.0f;
        std::memcpy(tint, r[94], sizeof(tint));
    }

    // The frame as 0x00RRGGBB values.
    std::vector<uint32_t> ReadFrame()
    {
        std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
        IDirect3DSurface9* backBuffer = nullptr;
        IDirect3DSurface9* copy = nullptr;
        rig.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
        rig.device->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr);
        D3DLOCKED_RECT locked{};
        if (backBuffer && copy && rig.device->GetRenderTargetData(backBuffer, copy) == D3D_OK &&
            copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK)
        {
            for (UINT y = 0; y < kHeight; ++y)
                std::memcpy(&pixels[size_t(y) * kWidth], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                            kWidth * 4);
            copy->UnlockRect();
        }
        if (copy)
            copy->Release();
        if (backBuffer)
            backBuffer->Release();
        for (uint32_t& p : pixels)
            p &= 0xFFFFFFu;
        return pixels;
    }

    static double PixelsOff(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        size_t off = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        {
            for (int shift : {16, 8, 0})
            {
                if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > 8)
                {
                    ++off;
                    break;
                }
            }
        }
        return double(off);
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
    // gob its transform and one draw. The skinned baselines upload the palette once per gob.
    double PlainDraws(Baseline baseline)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.BeginFrame();
        D3DRender::SetVertexProgramPath(true);
        IDirect3DDevice9* device = rig.device;
        for (const PlainMesh& m : meshes)
        {
            const bool skin = baseline != Baseline::Unlit && m.skin;
            if (skin)
            {
                VertexProgramManager::Get().Find("SkinTexVP")->Bind();
                const float regs[2][4] = {{0.0f, 2.0f, 3.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.5f}};
                device->SetVertexShaderConstantF(16, regs[0], 2);
            }
            else if (baseline == Baseline::Lit)
            {
                // Bound for its layout of positions and normals; the program is replaced below.
                VertexProgramManager::Get().Find("FFLitVP")->Bind();
            }
            else
            {
                VertexProgramManager::Get().Find("FFVP")->Bind();
                VertexProgramManager::SetConstantColour(0.3f, 0.42f, 0.75f, 1.0f);
            }
            m.part->BindVertexStreams();
            if (baseline == Baseline::Lit)
            {
                // The layout the engine's program of the same inputs made for this mesh stays; only the
                // program is the lit baseline's.
                device->SetVertexShader(m.skin ? litSkinShader : litRigidShader);
                device->SetVertexShaderConstantF(69, litRegisters[0], 4);
                device->SetVertexShaderConstantF(94, tint, 1);
            }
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

    // The palette the paths drew the last gob's skin with (every gob stands in the same pose).
    float palette[kSkinPaletteRows][4] = {};
    IDirect3DVertexShader9* litSkinShader = nullptr;
    IDirect3DVertexShader9* litRigidShader = nullptr;
    float litRegisters[4][4] = {};
    float tint[4] = {};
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
    // One untimed frame of each: programs are linked at their first draw. The frames are compared once.
    crowd.RenderPaths();
    crowd.CaptureFromPaths();
    const std::vector<uint32_t> pathsFrame = crowd.ReadFrame();
    if (const char* file = std::getenv("VESK_GOBS_FRAME_FILE"))
    {
        if (FILE* out = std::fopen(file, "wb"))
        {
            std::fwrite(pathsFrame.data(), sizeof(uint32_t), pathsFrame.size(), out);
            std::fclose(out);
        }
    }
    crowd.PlainDraws(Baseline::Unlit);
    const double plainOff = Crowd::PixelsOff(pathsFrame, crowd.ReadFrame());
    crowd.PlainDraws(Baseline::Lit);
    const double litOff = Crowd::PixelsOff(pathsFrame, crowd.ReadFrame());
    crowd.PlainDraws(Baseline::GameSkinned);
    double pathsSeconds = 0.0, plainSeconds = 0.0, litSeconds = 0.0, skinnedSeconds = 0.0;
    for (auto _ : state)
    {
        const double a1 = crowd.RenderPaths(), b1 = crowd.PlainDraws(Baseline::Unlit),
                     c1 = crowd.PlainDraws(Baseline::Lit), d1 = crowd.PlainDraws(Baseline::GameSkinned);
        const double d2 = crowd.PlainDraws(Baseline::GameSkinned), c2 = crowd.PlainDraws(Baseline::Lit),
                     b2 = crowd.PlainDraws(Baseline::Unlit), a2 = crowd.RenderPaths();
        pathsSeconds += a1 + a2;
        plainSeconds += b1 + b2;
        litSeconds += c1 + c2;
        skinnedSeconds += d1 + d2;
        state.SetIterationTime(a1 + b1 + c1 + d1 + d2 + c2 + b2 + a2);
    }
    const double runs = 2.0 * double(state.iterations());
    state.counters["paths_ms"] = 1000.0 * pathsSeconds / runs;
    state.counters["plain_ms"] = 1000.0 * plainSeconds / runs;
    state.counters["plain_lit_ms"] = 1000.0 * litSeconds / runs;
    state.counters["plain_skinned_ms"] = 1000.0 * skinnedSeconds / runs;
    state.counters["ratio"] = plainSeconds > 0.0 ? pathsSeconds / plainSeconds : 0.0;
    state.counters["lit_ratio"] = litSeconds > 0.0 ? pathsSeconds / litSeconds : 0.0;
    state.counters["skinned_ratio"] = skinnedSeconds > 0.0 ? pathsSeconds / skinnedSeconds : 0.0;
    state.counters["plain_pixels_off"] = plainOff;
    state.counters["lit_pixels_off"] = litOff;
    state.counters["gobs"] = kGobs;
    state.counters["meshes"] = double(crowd.meshes.size());
}

} // namespace

BENCHMARK(BM_CharacterCrowdFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

namespace
{

// The profiling loop of VESK_GOBS_PROFILE: frames of one kind only, for the given time.
int ProfileOneKind(const char* kind)
{
    Crowd& crowd = TheCrowd();
    if (!crowd.ready)
        return 1;
    const char* seconds = std::getenv("VESK_GOBS_PROFILE_SECONDS");
    const double limit = seconds ? std::atof(seconds) : 10.0;
    const bool paths = std::strcmp(kind, "paths") == 0;
    crowd.RenderPaths();
    crowd.PlainDraws(Baseline::Unlit);
    double spent = 0.0;
    int frames = 0;
    timespec cpuStart{}, cpuEnd{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
    while (spent < limit)
    {
        spent += paths ? crowd.RenderPaths() : crowd.PlainDraws(Baseline::Unlit);
        ++frames;
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
    const double cpu = double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9;
    std::printf("%s: %d frames, %.3f ms a frame, main thread %.3f ms a frame\n", kind, frames,
                1000.0 * spent / frames, 1000.0 * cpu / frames);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    if (const char* kind = std::getenv("VESK_GOBS_PROFILE"))
        return ProfileOneKind(kind);
    return vesk_bench::RunBenchmarks(argc, argv);
}

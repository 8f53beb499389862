// Frame time of 200 gobs of the sample character on the GL device at 320x240: through the mesh render
// paths (each gob's walk, its skin's pose cache, bone palette upload and skinned program, as the game draws
// them) next to the same triangles through the device layer's plain path (one program bound once, the
// streams bound once, then per gob its world transform and one indexed draw). Both end with glFinish and
// run alternately (A-B-B-A), so `ratio` is the render paths' cost over the bare draws. The small viewport
// keeps the software rasteriser's share low: the difference is the CPU side of the paths.
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modellist.h"
#include "models/partclasses.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "base/settingsserializer.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "models/modelrecords.h"
#include "render/dx9state.h"
#include "render/rendermodelmaterials.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/hostcallbacks.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"

#include "support/presentparams.h"
#include "support/testenv.h"

#include "benchmain.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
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
    std::map<std::string, std::vector<uint8_t>> files;
    vesktest::ScopedTempDir folder;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    std::vector<Gob*> gobs;
    SceneLight light;
    bool ready = false;

    Crowd()
    {
        for (const char* name : {"hero01.mdl", "hero01.mdx", "4.mab"})
        {
            std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name, std::ios::binary);
            if (in)
                files[name].assign(std::istreambuf_iterator<char>(in), {});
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
                *type = 0;
            return static_cast<const uint8_t*>(found->second.data());
        };
        host.closeResource = [](const uint8_t*, int32_t, uint16_t) {};
        InstallHostCallbacks(host);

        d3d = CreateGLDirect3D();
        if (!d3d)
            return;
        if (!vesktest::CreateImmediateWindowedDevice(d3d, kWidth, kHeight, &device))
            return;
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();
        SetModuleFileNameOverride(folder.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(folder.Join("shaderpc"));
        for (const char* program : {"SkinTexVP", "FFVP"})
            vesktest::WriteFile(folder.Join(std::string("shaderpc/") + program + ".vso"), std::string("vs"));
        vesktest::WriteFile(folder.Join("shaderpc/ColorOnly.pso"), std::string("ps"));
        D3DRender::LoadPixelShaders();
        VertexProgramManager::Get().Initialize();
        if (!D3DRender::CreateMatrixStacks())
            return;
        InstallRendererModelMaterials();

        scene.reset(CreateScene("crowd"));
        SetCurrentScene(scene.get());
        camera.reset(CreateCamera("eye"));
        camera->SetPosition({0.0f, -14.0f, 3.0f});
        Quaternion look;
        camera->SetOrientation(ComputeLookAtOrientation(look, Vector{0.0f, 1.0f, -0.15f}, Vector{0.0f, 0.0f, 1.0f}));
        SetCurrentCamera(camera.get());
        light.position = {0.0f, -10.0f, 6.0f};
        light.colour = {1.0f, 0.9f, 0.7f};
        light.radius = 40.0f;
        SceneLight* lights[] = {&light};
        scene->GetLightManager().SetSelection(lights, nullptr, 1);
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

    void BeginFrame()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device->BeginScene();
        D3DRender::SetViewport(0, 0, kWidth, kHeight);
        D3DRender::SetPerspective(45.0, double(kWidth) / double(kHeight), 0.1, 100.0);
        D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
        D3DRender::SetMatrixMode(2);
        D3DRender::LoadIdentity();
        VertexProgramManager::Get().ForgetCurrentProgram();
    }

    double EndFrame(std::chrono::steady_clock::time_point start)
    {
        device->EndScene();
        glFinish();
        return vesk_bench::SecondsSince(start);
    }

    // The game's way: every gob's walk through its skin's render path.
    double RenderPaths()
    {
        const auto start = std::chrono::steady_clock::now();
        BeginFrame();
        for (Gob* gob : gobs)
            gob->Render();
        return EndFrame(start);
    }

    // The same triangles without the paths: one program and the skin's streams bound once, then per gob
    // its transform and one draw.
    double PlainDraws()
    {
        const auto start = std::chrono::steady_clock::now();
        BeginFrame();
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

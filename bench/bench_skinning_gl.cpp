// Skinning 50 characters a frame on the GL device at 320x240, both ways in the same run: the skinned vertex
// programs (each skin's 18-bone palette uploaded to the bone registers, the card blending the vertices)
// next to "SkinSW" (the same palette built, the processor blending every vertex into the dynamic buffer,
// which a rigid program draws). The sample's 18-bone reedling is loaded twice, once packed for each way
// (software skinning packs its streams differently at load), under two names of the same length. The
// frames run alternately (A-B-B-A) and end with glFinish, so `ratio` is the card's way over the processor's
// on this device (on llvmpipe both "card" and processor are the CPU).
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "platform/d3d9/backends.h"
#include "platform/d3d9/d3d9.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "base/settingsserializer.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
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

#include <algorithm>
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
constexpr int kCharacters = 50;
// The second name has the first's length, so renaming the copy moves no offset of the model image.
constexpr char kModel[] = "c_reedling";
constexpr char kSoftwareModel[] = "c_reedlsw2";

std::vector<uint8_t> Renamed(std::vector<uint8_t> bytes)
{
    const std::string from = kModel;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), from.begin(), from.end())) != bytes.end();)
        at = std::copy(kSoftwareModel, kSoftwareModel + from.size(), at);
    return bytes;
}

struct SkinnedCrowds
{
    std::map<std::string, std::vector<uint8_t>> files;
    vesktest::ScopedTempDir folder;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<Scene> scene;
    std::unique_ptr<Camera> camera;
    std::vector<Gob*> card;
    std::vector<Gob*> processor;
    SceneLight light;
    bool ready = false;

    SkinnedCrowds()
    {
        for (const char* name : {"c_reedling.mdl", "c_reedling.mdx", "6.mab"})
        {
            std::ifstream in(std::string(VESK_GAME_DATA) + "/override/" + name, std::ios::binary);
            if (in)
                files[name].assign(std::istreambuf_iterator<char>(in), {});
        }
        files[std::string(kSoftwareModel) + ".mdl"] = Renamed(files["c_reedling.mdl"]);
        files[std::string(kSoftwareModel) + ".mdx"] = files["c_reedling.mdx"];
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
        if (!d3d || !vesktest::CreateImmediateWindowedDevice(d3d, kWidth, kHeight, &device))
            return;
        D3DRender::g_State.engineDevice = device;
        Dx9_State::SetDevice(device);
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();
        SetModuleFileNameOverride(folder.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(folder.Join("shaderpc"));
        for (const char* program : {"SkinTexVP", "SkinFlatDecalVP", "LightMappedVP", "NonRimLitVP", "FFVP"})
            vesktest::WriteFile(folder.Join(std::string("shaderpc/") + program + ".vso"), std::string("vs"));
        vesktest::WriteFile(folder.Join("shaderpc/ColorOnly.pso"), std::string("ps"));
        D3DRender::LoadPixelShaders();
        VertexProgramManager::Get().Initialize();
        if (!D3DRender::CreateMatrixStacks())
            return;
        D3DRender::CreateDynamicBuffers();
        InstallRendererModelMaterials();

        scene.reset(CreateScene("skinned"));
        SetCurrentScene(scene.get());
        camera.reset(CreateCamera("eye"));
        camera->SetPosition({0.0f, -9.0f, 2.5f});
        Quaternion look;
        camera->SetOrientation(ComputeLookAtOrientation(look, Vector{0.0f, 1.0f, -0.15f}, Vector{0.0f, 0.0f, 1.0f}));
        SetCurrentCamera(camera.get());
        light.position = {0.0f, -6.0f, 5.0f};
        light.colour = {1.0f, 0.9f, 0.7f};
        light.radius = 40.0f;
        SceneLight* lights[] = {&light};
        scene->GetLightManager().SetSelection(lights, nullptr, 1);
        // Each crowd is packed the way it is drawn: the setting decides the packing when the model loads.
        ready = Populate(kModel, 0, card) && Populate(kSoftwareModel, 1, processor) &&
                SkinPool(card.front()) == 0 && SkinPool(processor.front()) == 2;
    }

    // The pool the skin's weights and indices were packed into: 2 for software skinning, 0 for the card.
    static int32_t SkinPool(Gob* gob)
    {
        Part* part = gob->FindPart("reedling_skin");
        const SkinNode* skin = part ? AsSkin(part->m_pNode) : nullptr;
        return skin && skin->m_pStreamTable ? skin->m_pStreamTable->pool[1] : -1;
    }

    bool Populate(const char* model, int software, std::vector<Gob*>& out)
    {
        g_bSoftwareSkinning = software;
        for (int i = 0; i < kCharacters; ++i)
        {
            Gob* gob = CreateModelGob(model, nullptr, nullptr, nullptr, nullptr);
            if (!gob)
                return false;
            gob->SetPosition(float(i % 10) - 4.5f, float(i / 10) * 1.2f, 0.0f);
            // Every character in its own pose: the idle animation's arm, started at its own time.
            int32_t status = 0;
            gob->PlayAnimation("pause", 1.0f, 0, float(i) * 0.04f, 0.0f, &status);
            out.push_back(gob);
        }
        return true;
    }

    // One frame of a crowd in its own way: the animation step (identical for both), then every gob's walk.
    double Frame(std::vector<Gob*>& crowd, int software)
    {
        g_bSoftwareSkinning = software;
        const auto start = std::chrono::steady_clock::now();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF203040, 1.0f, 0);
        device->BeginScene();
        D3DRender::SetViewport(0, 0, kWidth, kHeight);
        D3DRender::SetPerspective(45.0, double(kWidth) / double(kHeight), 0.1, 100.0);
        D3DRender::SetCameraView(camera->GetPosition(), camera->GetOrientation());
        D3DRender::SetMatrixMode(2);
        D3DRender::LoadIdentity();
        VertexProgramManager::Get().ForgetCurrentProgram();
        for (Gob* gob : crowd)
        {
            gob->UpdateAnimations(0.02f, true, false);
            gob->Render();
        }
        device->EndScene();
        glFinish();
        return vesk_bench::SecondsSince(start);
    }
};

// Never destroyed: the process ends with the device and its context still current.
SkinnedCrowds& TheCrowds()
{
    static SkinnedCrowds* crowds = new SkinnedCrowds;
    return *crowds;
}

void BM_SkinningFiftyCharacters(benchmark::State& state)
{
    SkinnedCrowds& crowds = TheCrowds();
    if (!crowds.ready)
    {
        state.SkipWithError("no GL device or no sample skinned character");
        return;
    }
    // One untimed frame of each: programs are linked at their first draw.
    crowds.Frame(crowds.card, 0);
    crowds.Frame(crowds.processor, 1);
    vesk_bench::TimeAlternately(
        state, "card_ms", [&] { return crowds.Frame(crowds.card, 0); }, "skinsw_ms",
        [&] { return crowds.Frame(crowds.processor, 1); });
    state.counters["characters"] = kCharacters;
}

} // namespace

BENCHMARK(BM_SkinningFiftyCharacters)->Apply(vesk_bench::FiveRepetitionsWithSpread)->MinTime(1.0);

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    return vesk_bench::RunBenchmarks(argc, argv);
}

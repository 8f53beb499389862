// Particle cost per frame: 5,000 live particles (five fountains of 1,000, since an emitter of more than
// 2,000 is not drawn) stepped by one 30-Hz frame, and drawn as camera-facing quads into the shared vertex
// array and the quad list; next to the emitter pass of the same five emitters with no particle.
// The device is the recording one; its records are emptied every iteration so that they do not grow.
#include "models/emitterpart.h"
#include "models/modelrecords.h"
#include "models/particles.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "support/presentparams.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Measures stepping and drawing of emitters without a real GPU. Each benchmark function builds its
// own ParticleRig before the timed loop, so setup and teardown are not timed. Start must succeed
// before the loop steps the emitters or calls DrawPass. The rig writes to program-wide state (the
// device in Dx9_State, D3DRender::g_State, the particle pools), and its destructor clears it
// again, so two rigs must not be alive together.
constexpr int kEmitters = 5;
constexpr int kParticlesEach = 1000;

struct ParticleRig
{
    ScopedRecordingDirect3D d3d;
    IDirect3DDevice9* device = nullptr;
    RecordingDevice* recording = nullptr;
    std::vector<std::unique_ptr<EmitterNode>> nodes;
    std::vector<std::unique_ptr<EmitterPart>> emitters;

    // On false the rig may be half built, and the destructor still cleans it up. Call it once per
    // rig, since emitters are appended.
    bool Start(int particlesEach)
    {
        D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
            return false;
        recording = AsRecordingDevice(device);
        // CreateMatrixStacks takes no device argument, so the device is put into the shared state
        // first.
        Dx9_State::SetDevice(device);
        D3DRender::g_State.engineDevice = device;
        if (!D3DRender::CreateMatrixStacks())
            return false;
        for (int e = 0; e < kEmitters; ++e)
        {
            auto node = std::make_unique<EmitterNode>();
            float* p = node->m_afParams;
            p[kEmitLifeExp] = -1.0f; // immortal: the count stays
            p[kEmitVelocity] = 2.0f;
            p[kEmitRandVel] = 0.5f;
            p[kEmitSpread] = 0.6f;
            p[kEmitMass] = 0.2f;
            p[kEmitSizeStart] = 0.2f;
            p[kEmitAlphaStart] = 1.0f;
            p[kEmitParticleRot] = 1.0f;
            p[kEmitPercentStart] = p[kEmitPercentMid] = p[kEmitPercentEnd] = 255.0f;
            // Emitters stand 3 units apart along x, at 0, 3, 6, 9 and 12.
            node->m_vPosition = Vector{float(e) * 3.0f, 10.0f, 0.0f};
            auto emitter = std::make_unique<FountainEmitterPart>(node.get());
            // The node's parameters must be filled in before this copy.
            emitter->CopyFromNode();
            emitter->Init();
            emitter->Step(0.0f);
            for (int i = 0; i < particlesEach; ++i)
            {
                Particle* particle = TakePooledParticle();
                particle->Init(emitter.get(), 0.0f, 1.0f);
                emitter->m_aParticles.Append(particle);
            }
            // Moving the unique_ptr leaves the node at the same address, so the raw pointer given
            // to the emitter stays valid.
            nodes.push_back(std::move(node));
            emitters.push_back(std::move(emitter));
        }
        return true;
    }

    ~ParticleRig()
    {
        // Order matters: emitters go before the nodes they were given pointers to, and before the
        // pools their particles came from. The device is released last, after the shared state has
        // let go of it.
        emitters.clear();
        nodes.clear();
        FreeParticlePools();
        D3DRender::ReleaseMatrixStacks();
        D3DRender::g_State = D3DRender::State{};
        Dx9_State::SetDevice(nullptr);
        if (device)
            device->Release();
    }

    // Needs a successful Start, because recording is null until then.
    void DrawPass()
    {
        BeginParticleRender();
        for (auto& emitter : emitters)
            emitter->Render(false);
        EndParticleRender();
        recording->ClearRecords();
    }
};

void BM_ParticleUpdate5000(benchmark::State& state)
{
    ParticleRig rig;
    if (!rig.Start(kParticlesEach))
    {
        state.SkipWithError("no recording device");
        return;
    }
    for (auto _ : state)
        for (auto& emitter : rig.emitters)
            emitter->Step(1.0f / 30.0f);
    // One iteration counts 5 * 1000 = 5000 particle steps, and kIsRate divides the total by the
    // elapsed time.
    state.counters["particles/s"] = benchmark::Counter(double(state.iterations()) * kEmitters * kParticlesEach,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ParticleUpdate5000)->Unit(benchmark::kMicrosecond);

void BM_ParticleDraw5000(benchmark::State& state)
{
    ParticleRig rig;
    if (!rig.Start(kParticlesEach))
    {
        state.SkipWithError("no recording device");
        return;
    }
    for (auto _ : state)
        rig.DrawPass();
    // Reads the first emitter's count and multiplies by five, as the emitters differ only in
    // position: 1000 quads there would give 5000.
    state.counters["quads"] = double(rig.emitters[0]->m_nDrawnQuads) * kEmitters;
}
BENCHMARK(BM_ParticleDraw5000)->Unit(benchmark::kMicrosecond);

void BM_EmptyEmitterPass(benchmark::State& state)
{
    ParticleRig rig;
    if (!rig.Start(0))
    {
        state.SkipWithError("no recording device");
        return;
    }
    // Step and draw are timed together here, so this is the fixed cost contained in the other two
    // benchmarks combined.
    for (auto _ : state)
    {
        for (auto& emitter : rig.emitters)
            emitter->Step(1.0f / 30.0f);
        rig.DrawPass();
    }
}
BENCHMARK(BM_EmptyEmitterPass)->Unit(benchmark::kMicrosecond);

} // namespace

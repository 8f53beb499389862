// Scene motion per frame: animation evaluation for 200 skinned-size gobs (24 bones each, every bone with a
// keyed position and orientation, blending two instances), in bones per second; and the grass of the sample
// area's density (1.5 blades per unit) over a 24 x 24 patch near the camera, bent in the wind each frame.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "scene/animcontroller.h"
#include "scene/animinstance.h"
#include "scene/grass.h"
#include "scene/scene.h"
#include "support/presentparams.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// Two benchmarks time scene updates without drawing anything. The animation one builds a rig of
// gobs that share one model and start with two animations running, then advances them by a fixed
// 1/30 s step per iteration. The grass one needs a graphics device, so it publishes a recording
// device through global render state, registers a grass type, fills a patch and times only the
// per-frame bending. Set-up stays outside the timed loops, and the grass benchmark clears its
// device pointers before it releases the device.
constexpr int kGobs = 200;
constexpr int kBones = 24;

// A model whose bones hang in a chain under the root, and an animation keying every bone.
struct Rig
{
    // Builds the model first, then its animations, then the gobs, because the later steps point
    // into the earlier ones.
    Rig()
    {
        model = std::make_unique<Model>();
        // One count for the rig's own hold and one per gob, 201 in all, since the gobs below are
        // handed the raw pointer without adding a count themselves.
        model->m_nRefCount = 1 + kGobs;
        model->m_pRoot = std::make_unique<ModelNode>();
        ModelNode* parent = model->m_pRoot.get();
        for (int b = 1; b <= kBones; ++b)
        {
            auto* node = new ModelNode();
            node->m_nNodeNumber = int16_t(b);
            node->m_pParent = parent;
            parent->m_apChildren.push_back(node);
            parent = node;
        }
        for (const char* name : {"idle", "wave"})
        {
            auto animation = std::make_unique<Animation>();
            std::snprintf(animation->m_szName, sizeof(animation->m_szName), "%s", name);
            animation->m_fLength = 2.0f;
            animation->m_pModel = model.get();
            animation->m_pRoot = std::make_unique<AnimNode>();
            ModelNode* up = animation->m_pRoot.get();
            for (int b = 1; b <= kBones; ++b)
            {
                auto* node = new AnimNode();
                // Same numbers, 1 to 24, as the model's chain, so the animation tree mirrors the
                // bones.
                node->m_nNodeNumber = int16_t(b);
                NodeController move;
                move.m_nTargetOffset = kControllerTargetPosition;
                move.m_nType = kColumnsVector;
                move.m_nKeyCount = 9;
                NodeController turn;
                turn.m_nTargetOffset = kControllerTargetOrientation;
                turn.m_nType = kColumnsQuaternion;
                turn.m_nKeyCount = 9;
                // Both controllers share the node's key arrays. Position takes times 0 to 8 and
                // values 0 to 26 (9 keys of 3 floats), so orientation starts at time 9 and value
                // 27; changing the key count means changing both offsets.
                turn.m_nFirstKey = 9;
                turn.m_nFirstValue = 27;
                for (int k = 0; k < 9; ++k)
                    node->m_anKeyTimes.push_back(int16_t(k * 64));
                for (int k = 0; k < 9; ++k)
                    node->m_anKeyTimes.push_back(int16_t(k * 64));
                for (int k = 0; k < 9; ++k)
                    node->m_afKeyValues.insert(node->m_afKeyValues.end(), {0.01f * float(k), 0.0f, 0.1f});
                for (int k = 0; k < 9; ++k)
                {
                    const float a = 0.05f * float(k);
                    // Sine and cosine of the same angle keep the quaternion at unit length; the
                    // last key has a = 0.4, a turn of 0.8 radians about x.
                    node->m_afKeyValues.insert(node->m_afKeyValues.end(), {std::sin(a), 0.0f, 0.0f, std::cos(a)});
                }
                node->m_aControllers = {move, turn};
                up->m_apChildren.push_back(node);
                up = node;
            }
            model->m_aAnimations.push_back(std::move(animation));
        }
        for (int g = 0; g < kGobs; ++g)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "bench%d", g);
            auto gob = std::make_unique<Gob>(name);
            gob->m_pModel = model.get();
            Part* parent = new Part(model->m_pRoot.get());
            parent->m_pGob = gob.get();
            gob->m_pRootPart = parent;
            // Walks the single-child chain without a loop condition; front() relies on the root
            // having at least one bone.
            for (ModelNode* node = model->m_pRoot->m_apChildren.front();;)
            {
                Part* part = new Part(node);
                part->m_pGob = gob.get();
                parent->AppendChild(part);
                parent = part;
                // Tested after the part is appended, so the last bone gets its part too.
                if (node->m_apChildren.empty())
                    break;
                node = node->m_apChildren.front();
            }
            // The offset grows by 0.01 per gob, from 0 to 1.99, so the gobs differ yet stay below
            // the animation length of 2.
            gob->PlayAnimation("idle", 1.0f, kAnimNoFadeIn, float(g) * 0.01f, -1.0f, nullptr);
            gob->PlayAnimation("wave", 1.0f, kAnimLayered, 0.0f, 1e9f, nullptr);
            gobs.push_back(std::move(gob));
        }
    }
    std::unique_ptr<Model> model;
    // Declared after the model so that the gobs are destroyed first, while their model pointers
    // are still valid.
    std::vector<std::unique_ptr<Gob>> gobs;
};

void BM_AnimateSkinnedGobs(benchmark::State& state)
{
    Rig rig;
    for (auto _ : state)
        for (auto& gob : rig.gobs)
            gob->UpdateAnimations(1.0f / 30.0f, true, false);
    // Counts 200 x 24 = 4,800 bones per iteration; the root part is left out, and a bone counts
    // once although two animations drive it.
    state.SetItemsProcessed(int64_t(state.iterations()) * kGobs * kBones);
    state.counters["bones/s"] = benchmark::Counter(double(state.iterations()) * kGobs * kBones,
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AnimateSkinnedGobs)->Unit(benchmark::kMillisecond);

void BM_GrassBladesPerFrame(benchmark::State& state)
{
    ScopedRecordingDirect3D d3d;
    D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(640, 480);
    IDirect3DDevice9* device = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device) != D3D_OK)
    {
        state.SkipWithError("no recording device");
        return;
    }
    Dx9_State::SetDevice(device);
    D3DRender::g_State.engineDevice = device;
    {
        // The inner block makes the scene and the grass go away before the device globals are
        // reset and the device is released.
        GrassRecord record;
        std::strcpy(record.textureName, "gr_marsh");
        record.density = 1.5f;
        record.size = 0.6f;
        SetupGrass(0, record);
        std::unique_ptr<Scene> scene(CreateScene("scene"));
        scene->GetWindField().SetVector({1.0f, 0.3f, 0.0f});
        GrassObject grass(nullptr, false);
        GrassFaceRef face;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
            {
                const Vector a{float(x), float(y), 0.0f};
                // Two triangles split each unit square along its diagonal, both wound the same
                // way; the patch comes to 1,152 faces over 576 square units.
                grass.AddFace(face, a, a + Vector{1, 0, 0}, a + Vector{1, 1, 0});
                grass.AddFace(face, a, a + Vector{1, 1, 0}, a + Vector{0, 1, 0});
            }
        grass.Finalise();
        grass.Prepare();
        // Animate is passed no time step, so the frame time is fixed here through the global.
        g_fEngineFrameTime = 1.0f / 30.0f;
        for (auto _ : state)
            grass.Animate(scene.get());
        // Takes the blade count from the grass itself instead of deriving it from density and
        // area.
        state.counters["blades"] = double(grass.GetBladeTotal());
        state.counters["blades/s"] = benchmark::Counter(double(state.iterations()) * grass.GetBladeTotal(),
                                                        benchmark::Counter::kIsRate);
        ClearGrassTypes();
    }
    // Drops the global references to the device before the release below, so none is left
    // dangling.
    D3DRender::g_State = D3DRender::State{};
    Dx9_State::SetDevice(nullptr);
    device->Release();
}
BENCHMARK(BM_GrassBladesPerFrame)->Unit(benchmark::kMillisecond);

} // namespace

// The scene's frame on the recording device: what each stage draws, in which order and with which device
// state, the two-pass ocean, the bucket sort and the effect steps.
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_fixture.h"
#include "render/engineservices.h"
#include "render/proceduraltexture.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/performancesettings.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenegob.h"
#include "scene/scenepasses.h"
#include "scene/sceneroom.h"
#include "scenefakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

std::vector<std::string>* g_pLog = nullptr;

// A "+" marks what was drawn with the vertex-buffer pool's batch mode on.
void Log(const std::string& line)
{
    if (g_pLog)
        g_pLog->push_back(line + (D3DRender::IsVertexBufferBatchMode() ? "+" : ""));
}

std::string ZWrites()
{
    return Dx9_State::s_renderStates[D3DRS_ZWRITEENABLE] ? " zwrite" : " no-zwrite";
}

class LoggingScene : public Scene
{
public:
    LoggingScene() : Scene("frame") {}

protected:
    void RenderOcean() override { Log("ocean" + ZWrites()); }
    void RenderShadows() override { Log("shadows"); }
    void RenderLensFlares() override { Log("flares"); }
};

class LoggingGob : public vesktest::FakeGob
{
public:
    LoggingGob(const char* name, float alpha, float depth) : FakeGob(name), depth(depth) { this->alpha = alpha; }
    void PrepareRender(float) override { ++prepared; }
    void FinishRender() override { ++finished; }
    float GetSortDepth() const override { return depth; }
    uint32_t GetRenderSortKey() const override { return key; }
    void Draw() override { Log(name); }
    float depth;
    uint32_t key = 0;
    int prepared = 0;
    int finished = 0;
};

class LoggingEmitter : public FountainEmitterPart
{
public:
    explicit LoggingEmitter(ModelNode* node) : FountainEmitterPart(node) {}
    void Render(bool) override { Log("emitter"); }
};

class LoggingCloth : public ClothPart
{
public:
    explicit LoggingCloth(ModelNode* node) : ClothPart(node) {}
    void DrawSimulated() override { Log("cloth"); }
};

void LogEffect(uint32_t bit)
{
    char text[16];
    std::snprintf(text, sizeof(text), "fx%x", unsigned(bit));
    Log(text);
}

class SceneFrameTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        g_pLog = &log;
        D3DRender::SetFrameBufferEffectRunner(LogEffect);
    }
    void TearDown() override
    {
        D3DRender::SetFrameBufferEffectRunner(nullptr);
        g_pLog = nullptr;
        g_EnginePerformance.twoPassOcean = 0;
        g_bRenderVerbose = 0;
        D3DRenderFixture::TearDown();
    }

    // One frame: the three stages, with the frame's emitter and cloth handed in after the rooms' culling
    // (which empties the visible lists).
    void RunFrame(Scene& scene, bool screenNoise, bool frameCopy)
    {
        scene.RenderStage(0);
        scene.SetScreenNoise(screenNoise);
        g_bFrameCopyRequested = frameCopy;
        log.push_back("|1");
        scene.RenderStage(1);
        stage1Zfunc = Dx9_State::s_renderStates[D3DRS_ZFUNC];
        stage1Cull = Dx9_State::s_renderStates[D3DRS_CULLMODE];
        stage1Fog = Dx9_State::s_renderStates[D3DRS_FOGENABLE];
        g_aVisibleEmitters.Append(&emitter);
        g_aVisibleCloth.Append(&cloth);
        log.push_back("|2");
        scene.RenderStage(2);
    }

    std::vector<std::string> log;
    DWORD stage1Zfunc = 0, stage1Cull = 0, stage1Fog = 0;
    EmitterNode emitterNode;
    LoggingEmitter emitter{&emitterNode};
    ClothNode clothNode;
    LoggingCloth cloth{&clothNode};
};

TEST_F(SceneFrameTest, StagesRunThePassesInOrderAndTheTwoPassOceanDrawsTwice)
{
    LoggingScene scene;
    scene.SetFogEnabled(true);
    // List 0 draws in bucket 0; in list 1 opaque gobs go to bucket 2 and see-through ones to 3 or 4.
    LoggingGob ground("ground", 1.0f, 9.0f);
    LoggingGob nearRock("near rock", 1.0f, 2.0f), farRock("far rock", 1.0f, 5.0f);
    LoggingGob nearGlass("near glass", 0.8f, 3.0f), farGlass("far glass", 0.8f, 8.0f);
    LoggingGob ghost("ghost", 0.5f, 1.0f);
    scene.AddGobToList(&ground, 0, 0);
    for (LoggingGob* gob : {&farRock, &nearRock, &nearGlass, &farGlass, &ghost})
        scene.AddGobToList(gob, 1, 0);

    // Buckets, cloth and the ocean's first pass draw in batch mode; shadows, emitters, effects, the
    // ocean's second pass and the flares do not.
    const std::vector<std::string> onePass = {
        "|1", "|2", "ground+", "shadows", "near rock+", "far rock+", "cloth+", "ocean zwrite+", "far glass+",
        "near glass+", "emitter", "fx100", "ghost+", "fx10", "fx2", "flares", "fx8", "fx80"};
    const std::vector<std::string> twoPass = {
        "|1", "ocean no-zwrite+", "|2", "ground+", "shadows", "near rock+", "far rock+", "cloth+", "far glass+",
        "near glass+", "emitter", "fx100", "ghost+", "ocean zwrite", "fx10", "fx2", "flares", "fx1", "fx20",
        "fx8", "fx80"};
    struct Case
    {
        int use2PassOcean;
        bool screenNoiseAndCopy;
        const std::vector<std::string>& expected;
    };
    for (const Case& c : {Case{0, false, onePass}, Case{1, true, twoPass}})
    {
        SCOPED_TRACE(c.use2PassOcean);
        g_EnginePerformance.twoPassOcean = c.use2PassOcean;
        log.clear();
        RunFrame(scene, c.screenNoiseAndCopy, c.screenNoiseAndCopy);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(g_bFrameCopyRequested, 0);
        // The first stages leave the frame's state; the end of the frame takes it down again.
        EXPECT_EQ(stage1Zfunc, DWORD(D3DCMP_LESSEQUAL));
        EXPECT_EQ(stage1Cull, DWORD(D3DCULL_CW));
        EXPECT_EQ(stage1Fog, DWORD(TRUE));
        EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_FOGENABLE], DWORD(FALSE));
        EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_LIGHTING], DWORD(FALSE));
        EXPECT_EQ(g_aVisibleEmitters.count, 0);
    }
    EXPECT_EQ(ghost.prepared, 2);
    EXPECT_EQ(emitter.m_nUpdateCount, 2) << "emitters advance with the buckets' preparation";
}

TEST_F(SceneFrameTest, OpaqueGobsDrawGroupedByTheirSortKeyAndTranslucentOnesBackToFront)
{
    LoggingScene scene;
    LoggingGob a("a", 1.0f, 1.0f), b("b", 1.0f, 5.0f), c("c", 1.0f, 0.5f), d("d", 1.0f, 3.0f);
    LoggingGob nearGlass("near glass", 0.8f, 2.0f), farGlass("far glass", 0.8f, 6.0f);
    a.key = c.key = 512;
    b.key = d.key = 256;
    nearGlass.key = 256;
    farGlass.key = 512;
    for (LoggingGob* gob : {&a, &b, &c, &d, &nearGlass, &farGlass})
        scene.AddGobToList(gob, 1, 0);
    log.clear();
    RunFrame(scene, false, false);
    const std::set<std::string> gobs = {"a+", "b+", "c+", "d+", "near glass+", "far glass+"};
    std::vector<std::string> drawn;
    for (const std::string& entry : log)
        if (gobs.count(entry))
            drawn.push_back(entry);
    const std::vector<std::string> expected = {"d+", "b+", "c+", "a+", "far glass+", "near glass+"};
    EXPECT_EQ(drawn, expected);
}

TEST_F(SceneFrameTest, TheFocusGobMovesToTheFocusPositionAndIsFiledWhereverItIs)
{
    LoggingScene scene;
    // A camera at the origin looking along +x; the focus and a gob stand far behind it.
    std::unique_ptr<Camera> camera(CreateCamera("eye"));
    camera->SetViewport(0, 0, 64, 64);
    camera->SetPosition({0.0f, 0.0f, 0.0f});
    Quaternion look;
    camera->SetOrientation(ComputeLookAtOrientation(look, Vector{1.0f, 0.0f, 0.0f}, Vector{0.0f, 0.0f, 1.0f}));
    camera->SetScene(&scene, 3);
    LoggingGob behind("behind", 1.0f, 1.0f);
    behind.position = {-500.0f, 0.0f, 0.0f};
    scene.AddGobToList(&behind, 1, 0);
    scene.SetFocusPosition(-500.0f, 0.0f, 0.0f);
    SetRenderListDirty();
    camera->Render();
    Gob* focus = scene.GetFocusGob();
    EXPECT_EQ(focus->GetPosition(), (Vector{-500.0f, 0.0f, 0.0f}));
    ASSERT_EQ(g_aRenderBuckets[2].Find(&behind), -1) << "the spot is out of view";
    EXPECT_GE(g_aRenderBuckets[2].Find(focus), 0) << "the focus gob is filed without a frustum test";
    EXPECT_FALSE(focus->GetFlags() & kGobFlagTestedThisFrame);
    scene.RemoveGob(&behind);
    camera.reset();
}

TEST_F(SceneFrameTest, SwitchesAndLogs)
{
    LoggingScene scene;
    LoggingGob rock("rock", 1.0f, 2.0f);
    scene.AddGobToList(&rock, 1, 0);
    // Without shadows, emitters or effects those steps draw nothing; the verbose switch logs the buckets.
    g_bEnableShadows = 0;
    g_bEnableEmitters = 0;
    g_bFrameBufferEffectsOn = 0;
    g_bRenderVerbose = 1;
    RunFrame(scene, false, false);
    g_bEnableShadows = 1;
    g_bEnableEmitters = 1;
    g_bFrameBufferEffectsOn = 1;
    EXPECT_EQ(log, (std::vector<std::string>{"|1", "|2", "rock+", "cloth+", "ocean zwrite+", "flares"}));
    EXPECT_NE(m_debugOutput.find("Bucket[2] has 2 elements.\n"), std::string::npos) << "the rock and the focus gob";
    EXPECT_NE(m_debugOutput.find("Bucket[4] has 0 elements.\n"), std::string::npos);

    g_bRenderVerbose = 0;
    m_debugOutput.clear();
    RunFrame(scene, false, false);
    EXPECT_EQ(m_debugOutput.find("Bucket["), std::string::npos);
}

TEST_F(SceneFrameTest, AnimatedTexturesRunAtTheSecondaryTimeScaleWhileTheSceneDrawsAndBucketsFinish)
{
    LoggingScene scene;
    LoggingGob rock("rock", 1.0f, 2.0f);
    LoggingGob glass("glass", 0.5f, 3.0f);
    scene.AddGobToList(&rock, 1, 0);
    scene.AddGobToList(&glass, 1, 0);
    scene.SetTimeScale(0.25f, 0x2, 0);
    scene.RenderStage(0);
    scene.RenderStage(1);
    EXPECT_EQ(GetProceduralClock().timeScale, 0.25f);
    scene.RenderStage(2);
    EXPECT_EQ(GetProceduralClock().timeScale, 1.0f);
    // No stage finishes the buckets; the call reaches each drawn item once.
    EXPECT_EQ(rock.finished + glass.finished, 0);
    scene.FinishBuckets();
    EXPECT_EQ(rock.finished, 1);
    EXPECT_EQ(glass.finished, 1);
}

// A room mesh that notes, as the first stage draws it, which vertex program the manager holds as current.
class WitnessMesh : public vesktest::FakeMesh
{
public:
    WitnessMesh() : FakeMesh({0, 0, 0}, {1, 1, 1}, 3) {}
    void Draw() override
    {
        ++draws;
        current = VertexProgramManager::Get().GetCurrent();
        const float* colour = D3DRender::g_State.currentColour;
        colourWhileDrawn.assign(colour, colour + 4);
    }
    VertexProgram* current = nullptr;
    std::vector<float> colourWhileDrawn;
};

// The frame starts the vertex programs and the renderer's current colour afresh and hands the scene's shader
// vector to the renderer as that colour; the buckets' preparation resets the draw counters, which the room
// meshes, the bucket items and grass count.
TEST_F(SceneFrameTest, TheFrameRestartsTheVertexProgramsHandsOverTheShaderVectorAndCountsItsDraws)
{
    LoggingScene scene;
    SceneRoom* room = scene.AddRoom("hall", {}, Quaternion::Identity);
    WitnessMesh mesh;
    room->content.meshes.Append(&mesh);
    LoggingGob rock("rock", 1.0f, 2.0f);
    scene.AddGobToList(&rock, 1, 0);
    scene.SetShaderVector({1.0f, 2.0f, 3.0f});
    VertexProgramManager& programs = VertexProgramManager::Get();
    VertexProgram* stale = programs.Find("FFTex1VP");
    programs.SetCurrent(stale);
    g_FrameDrawCounters = {7, 7, 7};
    D3DRender::SetCurrentColour(0.5f, 0.5f, 0.5f, 0.5f);

    scene.RenderStage(0);
    scene.RenderStage(1);
    EXPECT_EQ(mesh.draws, 1);
    EXPECT_EQ(mesh.current, nullptr) << "what was bound before the frame is forgotten";
    EXPECT_EQ(mesh.colourWhileDrawn, (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f})) << "the frame starts it afresh";
    const float* vector = D3DRender::g_State.currentColour;
    EXPECT_EQ((std::vector<float>(vector, vector + 4)), (std::vector<float>{1.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(g_FrameDrawCounters.roomMeshes, 8) << "counted on until the buckets are prepared";

    scene.RenderStage(2);
    int filed = 0;
    for (const EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        filed += bucket.count;
    EXPECT_EQ(g_FrameDrawCounters.bucketItems, filed);
    EXPECT_EQ(g_FrameDrawCounters.roomMeshes, 0);
    EXPECT_EQ(g_FrameDrawCounters.primitives, 0);
    for (int b = 0; b < kRenderBucketCount; ++b)
    {
        const EngineArray<int32_t>& order = scene.GetBucketOrder(b);
        EXPECT_EQ(order.count, g_aRenderBuckets[b].count) << b;
        EXPECT_EQ(std::count(order.begin(), order.end(), -1), order.count) << b;
    }
    room->content.meshes.Clear();
    scene.RemoveGob(&rock);
}

// The additive pass draws the gobs it is given, with colour vertices on and Z writes off, and forgets a gob
// that leaves the scene.
TEST_F(SceneFrameTest, TheAdditivePassDrawsItsGobsUntilTheyLeave)
{
    LoggingScene scene;
    LoggingGob glow("glow", 1.0f, 1.0f);
    scene.AddGobToList(&glow, 1, 0);
    scene.GetAdditiveGobs().Append(&glow);
    RunFrame(scene, false, false);
    EXPECT_EQ(std::count(log.begin(), log.end(), "glow"), 1) << "once by the additive pass (and once from its bucket, in batch mode)";
    scene.RemoveGob(&glow);
    EXPECT_EQ(scene.GetAdditiveGobs().count, 0);
}

// An extruded trigger box that notes the device state each time it draws its walls.
class HighlightTrigger : public ISceneTriggerMesh
{
public:
    HighlightTrigger(int layer, bool extruded, bool pulse) : layer(layer), extruded(extruded), pulse(pulse) {}
    void GetBounds(Vector& outMin, Vector& outMax) const override { outMin = outMax = Vector{}; }
    bool IntersectSegment(const Vector&, const Vector&, SceneQuery*, float, Vector*) override { return false; }
    void DrawWalls() override
    {
        const DWORD* states = Dx9_State::s_renderStates;
        walls.push_back({states[D3DRS_CULLMODE], states[D3DRS_STENCILZFAIL], states[D3DRS_STENCILENABLE],
                         states[D3DRS_ZWRITEENABLE], states[D3DRS_COLORWRITEENABLE]});
    }
    bool IsExtruded() const override { return extruded; }
    int GetHighlightLayer() const override { return layer; }
    Vector GetHighlightColour() const override { return {1.0f, 0.5f, 0.0f}; }
    float GetHighlightAlpha() const override { return 0.8f; }
    bool IsPulsing() const override { return pulse; }
    float GetPulseRate() const override { return 3.0f; }
    int layer;
    bool extruded;
    bool pulse;
    std::vector<std::vector<DWORD>> walls;
};

TEST_F(SceneFrameTest, TriggerHighlightsCountWallsInTheStencilAndTintTheirLayerFromTheNearPlane)
{
    LoggingScene scene;
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    camera->SetPosition({1.0f, 2.0f, 3.0f});
    SetCurrentCamera(camera.get());
    HighlightTrigger steady(1, true, false), pulsing(1, true, true), otherLayer(2, true, false), flat(1, false, false);
    for (HighlightTrigger* mesh : {&steady, &otherLayer, &flat, &pulsing})
        g_aVisibleTriggerMeshes.Append(mesh);
    scene.Update(0.25f, 0);
    m_recording->ClearRecords();
    scene.RenderTriggerHighlights(1);

    // Front faces count up where hidden, back faces down, with neither colour nor depth written.
    const std::vector<std::vector<DWORD>> walls = {
        {DWORD(D3DCULL_CCW), DWORD(D3DSTENCILOP_INCRSAT), TRUE, FALSE, 0},
        {DWORD(D3DCULL_CW), DWORD(D3DSTENCILOP_DECRSAT), TRUE, FALSE, 0}};
    EXPECT_EQ(steady.walls, walls);
    EXPECT_EQ(pulsing.walls, walls);
    EXPECT_TRUE(otherLayer.walls.empty());
    EXPECT_TRUE(flat.walls.empty());
    ASSERT_EQ(m_recording->clears.size(), 2u);
    EXPECT_EQ(m_recording->clears[0].flags, DWORD(D3DCLEAR_STENCIL));

    // One quad a mesh where the stencil reached the top bit: the steady one in its alpha, the pulsing one
    // at the trough of its pulse, sin(3 x pi/2) = -1, clear.
    std::vector<DrawCall> quads;
    for (const DrawCall& draw : m_recording->draws)
        if (draw.kind == DrawCall::IndexedPrimitiveUP)
            quads.push_back(draw);
    ASSERT_EQ(quads.size(), 2u);
    struct Vertex
    {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const uint32_t expected[2] = {(204u << 24) | 0xFF7F00u, 0xFF7F00u};
    for (int q = 0; q < 2; ++q)
    {
        ASSERT_EQ(quads[size_t(q)].vertexData.size(), 4 * sizeof(Vertex));
        const auto* v = reinterpret_cast<const Vertex*>(quads[size_t(q)].vertexData.data());
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(v[i].colour, expected[q]) << q;
            // Relative to the camera, just past its near distance along its view.
            EXPECT_NEAR(v[i].z, -camera->GetNearDistance() * 1.001f, 1e-4f);
        }
    }
    EXPECT_NEAR(scene.GetHighlightPhase(), 1.5707964f, 1e-6f);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILFUNC], DWORD(D3DCMP_LESSEQUAL));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILREF], 128u);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILENABLE], DWORD(FALSE));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ZWRITEENABLE], DWORD(TRUE));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_LIGHTING], DWORD(TRUE));

    // Without stencil bits the pass does nothing at all.
    m_d3d->InjectResult("GetDepthStencilSurface", D3DERR_NOTFOUND, RecordingDirect3D::kForever);
    steady.walls.clear();
    m_recording->ClearRecords();
    scene.RenderTriggerHighlights(1);
    EXPECT_TRUE(steady.walls.empty());
    EXPECT_TRUE(m_recording->clears.empty());
    EXPECT_NEAR(scene.GetHighlightPhase(), 1.5707964f, 1e-6f);
    m_d3d->ClearInjectedResults();
    g_aVisibleTriggerMeshes.count = 0;
    SetCurrentCamera(nullptr);
}

} // namespace

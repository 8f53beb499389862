// The scene's frame on the recording device: what each stage draws, in which order and with which device
// state, the two-pass ocean, the bucket sort and the effect steps.
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "render/d3drender_fixture.h"
#include "render/engineservices.h"
#include "render/proceduraltexture.h"
#include "scene/performancesettings.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scenefakes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

std::vector<std::string>* g_pLog = nullptr;

void Log(const std::string& line)
{
    if (g_pLog)
        g_pLog->push_back(line);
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
    void Draw() override { Log(name); }
    float depth;
    int prepared = 0;
    int finished = 0;
};

class LoggingEmitter : public EmitterPart
{
public:
    explicit LoggingEmitter(ModelNode* node) : EmitterPart(node) {}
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

    const std::vector<std::string> onePass = {
        "|1", "|2", "ground", "shadows", "near rock", "far rock", "cloth", "ocean zwrite", "far glass",
        "near glass", "emitter", "fx100", "ghost", "fx10", "fx2", "flares", "fx8", "fx80"};
    const std::vector<std::string> twoPass = {
        "|1", "ocean no-zwrite", "|2", "ground", "shadows", "near rock", "far rock", "cloth", "far glass",
        "near glass", "emitter", "fx100", "ghost", "ocean zwrite", "fx10", "fx2", "flares", "fx1", "fx20",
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
    EXPECT_EQ(log, (std::vector<std::string>{"|1", "|2", "rock", "cloth", "ocean zwrite", "flares"}));
    EXPECT_NE(m_debugOutput.find("Bucket[2] has 1 elements.\n"), std::string::npos);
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

} // namespace

/*
 * Checks how gobs and their mesh parts decide visibility and lighting, and what reaches the device
 * when they draw. The fixture writes a vertex program file, starts the vertex program manager and
 * opens a scene; most tests then build a one-quad gob, change fields on it or its model, and query
 * it or call Render. The recording device keeps draws, shader constants and render states, so a
 * test clears the records before the render it wants to inspect. The caps mask, module name and
 * procedural clock are global and have to be put back.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <cstring>
#include <memory>
#include <vector>

#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelfixture.h"
#include "models/partclasses.h"
#include "render/d3drender.h"
#include "render/proceduraltexture.h"
#include "render/vertexprogrammanager.h"
#include "render/d3drender_shaders.h"
#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "support/testenv.h"
#include "models/devicecaps.h"
#include "base/geometry.h"

namespace
{
using namespace vesktest;

// Adds to the model fixture what a real draw needs: vertex shader caps, a loaded program, matrix
// stacks and an open scene. The base fixture is set up first and torn down last, because the rest
// relies on its directory and device.
class ModelRenderTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        m_savedMask = D3DRender::g_State.capsMask;
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        // Capability answers are cached, so the cache is dropped each time the mask changes, here
        // and again in TearDown once the old mask is back.
        ResetDeviceCapsCache();
        // The fixed-function replacement the test meshes draw with exists once its file does.
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(m_dir.Join("shaderpc"));
        vesktest::WriteFile(m_dir.Join("shaderpc/FFDiffuseTex1VP.vso"), "vs");
        // The manager outlives a single test, so whatever it holds is released first. Initialize
        // has to follow the writing of the shader file, or the replacement program would not
        // exist.
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    }
    void TearDown() override
    {
        // The gob goes first, while the manager, the matrix stacks and the base fixture are still
        // up.
        gob.reset();
        VertexProgramManager::Get().Release();
        D3DRender::SetVertexProgramPath(false);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::ClearVertexProgramTable();
        SetModuleFileNameOverride("");
        D3DRender::g_State.capsMask = m_savedMask;
        ResetDeviceCapsCache();
        ModelFixture::TearDown();
    }

    // A gob of one coloured quad without a material.
    Gob* MakeQuadGob(float alpha = 1.0f)
    {
        MdlNode quad = QuadNode("glass");
        quad.mesh.vertexFormat = kMdlPosition | kMdlColour | kMdlTex0; // drawn by FFDiffuseTex1VP
        quad.mesh.alpha = alpha;
        // The model's name is fixed, so a test that calls this in a loop first resets gob and then
        // destroys all models. That order matters because the gob points at its model.
        Add(SimpleModel("pane", {quad}));
        gob.reset(CreateModelGob("pane", nullptr, nullptr, nullptr, nullptr));
        // The fixture keeps ownership; the returned pointer is valid only until gob is next reset.
        return gob.get();
    }

    std::unique_ptr<Gob> gob;
    uint32_t m_savedMask = 0;
};

TEST_F(ModelRenderTest, AMeshIsVisibleAboveAThousandthOfAlpha)
{
    struct Case
    {
        float alpha;
        bool visible;
    };
    // The limit itself counts as hidden: 0.001 fails and 0.0011 passes.
    const Case cases[] = {{0.001f, false}, {0.0011f, true}, {1.0f, true}};
    for (const Case& c : cases)
    {
        MeshPart* part = MakeQuadGob(c.alpha)->FindPart("glass")->AsMeshPart();
        EXPECT_EQ(part->IsVisible(), c.visible) << c.alpha;
        gob.reset();
        DestroyAllModels();
    }
    MeshPart* part = MakeQuadGob()->FindPart("glass")->AsMeshPart();
    // The mesh is opaque here, so only the cleared render flag can hide it.
    part->GetMeshNode()->m_nRenderFlags = 0;
    EXPECT_FALSE(part->IsVisible());
    part->GetMeshNode()->m_nRenderFlags = kMeshRender;
}

TEST_F(ModelRenderTest, PartsTakeTheSceneAmbientByTheirGobsSplitHalfAndTheLightingSortBit)
{
    // With the split bit set, a letter other than a or b falls back to the sort bit: "panec" is
    // lit with the split bit alone and unlit once the sort bit joins it. The case of the letter
    // does not matter, as "paneA" shows.
    struct Case
    {
        uint16_t modelFlags;
        const char* gobName;
        bool lit;
    };
    // The split bit makes the letter after the model's name count: "a" is always lit, "b" never; without
    // the split bit the name does not matter and only the lighting-sort bit decides.
    const Case cases[] = {
        {0, "pane", true},
        {kModelLightingSort, "pane", false},
        {kModelSplit, "panea", true},
        {kModelSplit | kModelLightingSort, "paneA", true},
        {kModelSplit, "paneb", false},
        {kModelSplit | kModelLightingSort, "paneb", false},
        {kModelSplit, "panec", true},
        {kModelSplit | kModelLightingSort, "panec", false},
        {kModelLightingSort, "panea", false},
    };
    for (const Case& c : cases)
    {
        MeshPart* part = MakeQuadGob()->FindPart("glass")->AsMeshPart();
        // Flags and name are set after the gob is built, so the part has to work out its lighting
        // from their current values.
        gob->m_pModel->m_nModelFlags = c.modelFlags;
        std::snprintf(gob->m_szName, sizeof(gob->m_szName), "%s", c.gobName);
        EXPECT_EQ(part->IsLitBySceneAmbient(), c.lit) << c.modelFlags << " " << c.gobName;
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(ModelRenderTest, AMovedGobDrawsFourGhostsFadingTowardsItsPosition)
{
    Gob* pane = MakeQuadGob();
    pane->m_fModAlpha = 0.5f;
    // The snapshot has to be taken before the move, since the trail runs from the recorded
    // position to the new one.
    CaptureMotionSnapshot(pane, true);
    pane->SetPosition(0.3f, 0.0f, 0.0f); // previous position stays at the origin
    m_recording->ClearRecords();
    pane->Render();
    // Four ghosts plus the gob itself.
    ASSERT_EQ(m_recording->draws.size(), 5u);
    std::vector<float> alphas;
    for (const ConstantWrite& write : m_recording->constantWrites)
    {
        // The fourth component of c93 carries the alpha of the draw, so these writes give one
        // alpha per draw in drawing order.
        if (!write.pixelShader && write.startRegister == 93)
            alphas.push_back(write.values[3]);
    }
    // The ghosts rise in even steps of 0.065, from 0.07 to 0.265, and the gob comes last with its
    // own 0.5.
    const std::vector<float> expected = {0.07f, 0.135f, 0.2f, 0.265f, 0.5f};
    ASSERT_EQ(alphas.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(alphas[i], expected[i], 1e-6f) << i;
    // Drawing the ghosts must not leave their alpha on the gob, and the previous position catches
    // up once the trail is drawn.
    EXPECT_FLOAT_EQ(pane->m_fModAlpha, 0.5f);
    EXPECT_EQ(pane->GetPreviousPosition(), (Vector{0.3f, 0.0f, 0.0f}));
    // Depth writes are off for the ghosts and back on afterwards, so the faint copies do not hide
    // what is drawn behind them.
    EXPECT_EQ(m_recording->WritesOf(D3DRS_ZWRITEENABLE), (std::vector<DWORD>{FALSE, TRUE}));

    // A step shorter than a quarter draws no ghosts.
    pane->SetPosition(0.5f, 0.0f, 0.0f);
    // The step is 0.5 - 0.3 = 0.2, just under the quarter; the first move of 0.3 was over it.
    m_recording->ClearRecords();
    pane->Render();
    EXPECT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(pane->m_nSnapshotState, 0);

    // Hidden by a total alpha of 0 it draws nothing, yet its previous position follows it, so it leaves no
    // trail when it shows again.
    pane->SetModAlpha(0.0f);
    pane->SetPosition(2.0f, 0.0f, 0.0f);
    m_recording->ClearRecords();
    pane->Render();
    EXPECT_TRUE(m_recording->draws.empty());
    EXPECT_EQ(pane->GetPreviousPosition(), (Vector{2.0f, 0.0f, 0.0f}));
    pane->SetModAlpha(0.5f);
    pane->Render();
    EXPECT_EQ(m_recording->draws.size(), 1u);
}

// The game's colour offset brightens the lit parts' colour (c93) and the part tint scales the vertex colours
// (c94), 0.5 a channel leaving them as they are.
TEST_F(ModelRenderTest, TheColourOffsetReachesLitPartsAndTheTintScalesTheVertexColours)
{
    Gob* pane = MakeQuadGob();
    // Returns the first four floats of the last vertex constant write that starts exactly at the
    // register, or an empty list if there was none. Callers check the size before indexing.
    auto lastWrite = [this](UINT reg) {
        std::vector<float> values;
        for (const ConstantWrite& write : m_recording->constantWrites)
        {
            if (!write.pixelShader && write.startRegister == reg)
                values.assign(write.values.begin(), write.values.begin() + 4);
        }
        return values;
    };
    auto draw = [&] {
        m_recording->ClearRecords();
        pane->Render();
    };
    draw();
    const std::vector<float> plain = lastWrite(93);
    ASSERT_EQ(plain.size(), 4u);
    // The default tint of 0.5 is doubled on its way to c94, which gives 1 in each channel.
    EXPECT_EQ(lastWrite(94), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f}));

    pane->SetColourOffset(0.25f, 0.0f, 0.5f, false);
    pane->ApplyTintToParts(1, Vector{1.0f, 0.5f, 0.25f});
    draw();
    const std::vector<float> lit = lastWrite(93);
    ASSERT_EQ(lit.size(), 4u);
    // The offset is added to the plain colour channel by channel; green has an offset of 0 and
    // stays equal.
    EXPECT_FLOAT_EQ(lit[0], plain[0] + 0.25f);
    EXPECT_FLOAT_EQ(lit[1], plain[1]);
    EXPECT_FLOAT_EQ(lit[2], plain[2] + 0.5f);
    // Twice the tint: 1.0, 0.5 and 0.25 become 2, 1 and 0.5, while alpha stays 1.
    EXPECT_EQ(lastWrite(94), (std::vector<float>{2.0f, 1.0f, 0.5f, 1.0f}));

    // A part the scene does not light keeps its colour.
    pane->m_pModel->m_nModelFlags = kModelLightingSort;
    // Drawn once with the offset still set and once with it zeroed; equal colours show that the
    // offset never reached the unlit part.
    draw();
    const std::vector<float> unlitWithOffset = lastWrite(93);
    pane->SetColourOffset(0.0f, 0.0f, 0.0f, false);
    draw();
    EXPECT_EQ(lastWrite(93), unlitWithOffset);
}

TEST_F(ModelRenderTest, PartsDrawInTheirFramesFromTheModelsStreams)
{
    MdlNode quad = QuadNode("glass");
    quad.mesh.vertexFormat = kMdlPosition | kMdlColour | kMdlTex0; // drawn by FFDiffuseTex1VP
    quad.position = {0.0f, 0.0f, 2.0f};
    Add(SimpleModel("pane", {quad}));
    gob.reset(CreateModelGob("pane", nullptr, nullptr, nullptr, nullptr));
    gob->SetPosition(1.0f, 0.0f, 0.0f);
    m_recording->ClearRecords();
    gob->Render();
    ASSERT_EQ(m_recording->draws.size(), 1u);
    const DrawCall& draw = m_recording->draws[0];
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.primitiveCount, 2u);
    EXPECT_EQ(draw.vertexShader, "FFDiffuseTex1VP");
    // The clip transform (c0..c3, transposed) at the draw holds the gob's and the part's translations.
    const ConstantWrite* clip = nullptr;
    // Later writes replace earlier ones, so clip ends at the last full matrix written from c0.
    for (const ConstantWrite& write : m_recording->constantWrites)
    {
        if (!write.pixelShader && write.startRegister == 0 && write.values.size() >= 16)
            clip = &write;
    }
    ASSERT_NE(clip, nullptr);
    // Transposed, each register ends in a translation component: index 3 is c0.w, the gob's x of
    // 1, and index 11 is c2.w, the part's z of 2.
    EXPECT_FLOAT_EQ(clip->values[3], 1.0f);
    EXPECT_FLOAT_EQ(clip->values[11], 2.0f);
    EXPECT_TRUE(vesktest::AllDrawsValid(*m_recording));
}

// A part that counts its draws and keeps the animation speed it saw.
class ProbePart : public Part
{
public:
    explicit ProbePart(ModelNode* node) : Part(node) { m_bHasGeometryBelow = 1; }
    bool IsVisible() override { return true; }
    void Render(bool) override
    {
        ++renders;
        speed = GetProceduralClock().timeScale;
    }
    int renders = 0;
    float speed = 0.0f;
};

TEST_F(ModelRenderTest, TheWalkReachesEveryLevelAtTheGobsAnimationSpeed)
{
    Gob* pane = MakeQuadGob();
    Part* root = pane->m_pRootPart;
    // A chain of parts deeper than any model.
    std::vector<ProbePart*> chain;
    Part* parent = root;
    // The probes are linked by hand, so each needs its parent, its gob and a place in the parent's
    // child list.
    for (int i = 0; i < 300; ++i)
    {
        auto* probe = new ProbePart(root->m_pNode);
        probe->m_pParent = parent;
        probe->m_pGob = pane;
        parent->m_apChildren.push_back(probe);
        chain.push_back(probe);
        parent = probe;
    }
    pane->SetSpeed(0.5f);
    ProceduralClock& clock = GetProceduralClock();
    const float clockWas = clock.timeScale;
    // A value unlike the gob's 0.5, so the probes reveal whose speed they ran at. They must see
    // 0.5 itself, not the product 0.375, and the clock must return to 0.75 after the render.
    clock.timeScale = 0.75f;
    pane->Render();
    for (size_t i = 0; i < chain.size(); ++i)
    {
        ASSERT_EQ(chain[i]->renders, 1) << i;
        ASSERT_FLOAT_EQ(chain[i]->speed, 0.5f) << i;
    }
    EXPECT_FLOAT_EQ(clock.timeScale, 0.75f);
    clock.timeScale = clockWas;
    // The first probe was the last child added to root, so pop_back unlinks exactly that one.
    // Without this, root would keep a pointer to a deleted part.
    root->m_apChildren.pop_back();
    delete chain[0];
}

TEST_F(ModelRenderTest, AGobIsVisibleWhereItsMovedBoxStaysInsideThePlanes)
{
    Gob* pane = MakeQuadGob();
    // Everything beyond x = 5 is outside.
    const Plane planes[] = {{Vector{1.0f, 0.0f, 0.0f}, -5.0f}};
    EXPECT_TRUE(pane->IsVisibleAt(Vector{0.0f, 0.0f, 0.0f}, planes, 1));
    EXPECT_FALSE(pane->IsVisibleAt(Vector{10.0f, 0.0f, 0.0f}, planes, 1));
    // The box moves by the difference to the gob's own position.
    pane->SetPosition(20.0f, 0.0f, 0.0f);
    // The gob's box now lies around x = 20; asking about x = 0 moves it by -20, back inside the
    // plane.
    EXPECT_TRUE(pane->IsVisibleAt(Vector{0.0f, 0.0f, 0.0f}, planes, 1));
    EXPECT_FALSE(pane->IsVisibleAt(Vector{20.0f, 0.0f, 0.0f}, planes, 1));
}

} // namespace

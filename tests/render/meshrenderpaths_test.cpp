// The mesh render paths and the part walk's material side on the recording device: the program, draw
// state, pixel shader and constants a path id selects, culling around double-sided parts, two-pass
// translucency and the shadow-volume walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/modelcache.h"
#include "models/modelfixture.h"
#include "models/modelmaterials.h"
#include "models/partclasses.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/engineservices.h"
#include "render/dx9state.h"
#include "render/material.h"
#include "render/meshrenderpaths.h"
#include "render/rendermodelmaterials.h"
#include "render/skinrender.h"
#include "render/vertexprogrammanager.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "support/testenv.h"

namespace
{
using namespace vesktest;

class MeshRenderPathsTest : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        m_savedMask = D3DRender::g_State.capsMask;
        D3DRender::g_State.capsMask |= D3DRender::kCapsAlways | D3DRender::kCapsVertexShader11;
        ResetDeviceCapsCache();
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        MakeDirs(m_dir.Join("shaderpc"));
        for (const char* name : {"RimLitVP", "NonRimLitVP", "ShadowGPUVariantVP", "FFDiffuseTex1VP", "FFLitVP",
                                 "BumpedDecalVP", "BumpedIrradianceVP"})
            WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
        for (const char* name : {"DecalRimLight", "TintedDecal"})
            WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".pso"), "ps");
        D3DRender::LoadPixelShaders();
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        // Real materials from here on: the paths read their fields.
        InstallRendererModelMaterials();
        scene.reset(CreateScene("paths"));
        SetCurrentScene(scene.get());
    }
    void TearDown() override
    {
        gob.reset();
        ReleaseSkinFallbackBuffers();
        SetCurrentScene(nullptr);
        scene.reset();
        UninstallRendererModelMaterials();
        VertexProgramManager::Get().Release();
        D3DRender::ReleasePixelShaders();
        D3DRender::SetVertexProgramPath(false);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::ClearVertexProgramTable();
        SetModuleFileNameOverride("");
        D3DRender::g_State.capsMask = m_savedMask;
        ResetDeviceCapsCache();
        ModelFixture::TearDown();
    }

    // A gob of one lit, textured quad ("panel") with its own material of that path id.
    MeshPart* MakePanel(int32_t pathId, int16_t shadow = 0)
    {
        MdlNode quad = QuadNode("panel");
        quad.mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0;
        quad.mesh.shadow = shadow;
        Add(SimpleModel("board", {quad}));
        gob.reset(CreateModelGob("board", nullptr, nullptr, nullptr, nullptr));
        MeshPart* part = gob->FindPart("panel")->AsMeshPart();
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = pathId;
        material->Diffuse[0] = 0.75f;
        material->Diffuse[1] = 0.5f;
        material->Diffuse[2] = 0.25f;
        material->Opacity1 = 1;
        part->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
        return part;
    }

    // A rig of two bones, the root (slot 0) and "arm" at (0, 0, 1) (slot 17, the palette's upper block), with
    // a skin quad ("panel") on them drawn by the path id.
    SkinPart* MakeSkin(int32_t pathId, const std::array<float, 4>& weights = {},
                       const std::array<int16_t, 4>& bones = {})
    {
        MdlNode arm = Node(kMdlNode, "arm");
        arm.position = {0.0f, 0.0f, 1.0f};
        MdlNode skin = QuadNode("panel", 0.0f, kMdlSkin);
        for (MdlVertex& v : skin.mesh.vertices)
        {
            v.weights = weights;
            v.bones = bones;
        }
        skin.skin.boneSlots = {0, 17, -1};
        skin.skin.invBindRotations.assign(3, Quat{1.0f, 0.0f, 0.0f, 0.0f});
        skin.skin.invBindTranslations = {Vec3{}, Vec3{0.0f, 0.0f, -1.0f}, Vec3{}};
        skin.skin.boneNodeNumbers[17] = 1;
        Add(SimpleModel("rigged", {arm, skin}));
        gob.reset(CreateModelGob("rigged", nullptr, nullptr, nullptr, nullptr));
        SkinPart* part = gob->FindPart("panel")->AsMeshPart()->AsSkinPart();
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = pathId;
        part->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
        for (const char* name : {"SkinFlatDecalVP", "SkinRimLitVP", "ShadowSkinVariantVP", "FFTex1VP"})
            WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        return part;
    }

    // A point moved by the three palette registers of a bone starting at `reg`.
    Vector ThroughBone(UINT reg, const Vector& v) const
    {
        float out[3];
        for (UINT r = 0; r < 3; ++r)
        {
            const std::vector<float> row = LastConstant(false, reg + r);
            out[r] = row.size() == 4 ? row[0] * v.x + row[1] * v.y + row[2] * v.z + row[3] : NAN;
        }
        return {out[0], out[1], out[2]};
    }

    // The last write of a constant register before the end of the records.
    std::vector<float> LastConstant(bool pixel, UINT reg) const
    {
        std::vector<float> out;
        for (const ConstantWrite& write : m_recording->constantWrites)
        {
            if (write.pixelShader == pixel && write.startRegister <= reg &&
                reg < write.startRegister + write.values.size() / 4)
            {
                const size_t at = (reg - write.startRegister) * 4;
                out.assign(write.values.begin() + long(at), write.values.begin() + long(at) + 4);
            }
        }
        return out;
    }

    std::unique_ptr<Scene> scene;
    std::unique_ptr<Gob> gob;
    uint32_t m_savedMask = 0;
};

TEST_F(MeshRenderPathsTest, TheRimLitPathBindsItsProgramStateAndConstants)
{
    MakePanel(17);
    m_recording->ClearRecords();
    gob->Render();
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].vertexShader, "RimLitVP");
    EXPECT_EQ(m_recording->draws[0].pixelShader, "DecalRimLight");
    // PS 0 := ((Diffuse - 0.5) x 2, Opacity1).
    EXPECT_EQ(LastConstant(true, 0), (std::vector<float>{0.5f, 0.0f, -0.5f, 1.0f}));
    EXPECT_EQ(LastConstant(false, 16), (std::vector<float>{0.0f, 2.0f, 3.0f, 1.0f}));
    EXPECT_EQ(GetMeshRenderWords().pathWord, 17);
    EXPECT_EQ(GetMeshRenderWords().programKind, 1);
}

TEST_F(MeshRenderPathsTest, PathIdsOutsideTheDrawnOnesDrawNothingAndDoubleSidedLeavesClockwiseCulling)
{
    struct Case
    {
        int32_t id;
        bool doubleSided;
        size_t draws;
    };
    const Case cases[] = {{1, false, 1}, {1, true, 1}, {3, true, 0}, {0, false, 0}, {20, true, 0}};
    for (const Case& c : cases)
    {
        MeshPart* part = MakePanel(c.id);
        static_cast<Material*>(part->m_pOwnMaterial)->DoubleSided = c.doubleSided ? 1 : 0;
        SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        m_recording->ClearRecords();
        gob->Render();
        EXPECT_EQ(m_recording->draws.size(), c.draws) << c.id;
        const std::vector<DWORD> expected =
            c.doubleSided ? std::vector<DWORD>{D3DCULL_NONE, D3DCULL_CW} : std::vector<DWORD>{};
        EXPECT_EQ(m_recording->WritesOf(D3DRS_CULLMODE), expected) << c.id;
        if (c.draws)
        {
            EXPECT_EQ(m_recording->draws[0].vertexShader, "NonRimLitVP");
        }
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(MeshRenderPathsTest, TranslucentPartsSelectTheirGobsLightsAndDrawBackFacesFirstExceptFabricOnceUnculled)
{
    struct Case
    {
        int32_t id;
        std::vector<DWORD> culls;
        size_t draws;
    };
    // Fabric without its three textures falls back to the plain draw, which draws only on the
    // vertex-program path: none here.
    const Case cases[] = {{14, {D3DCULL_NONE, D3DCULL_CW}, 0}, {17, {D3DCULL_CCW, D3DCULL_CW}, 2}};
    SceneLight gobLight;
    SceneLight otherLight;
    for (const Case& c : cases)
    {
        MeshPart* part = MakePanel(c.id);
        gob->SetFlags(kGobShown);
        // Another gob's lights are selected when the translucent part draws on its own: it selects its gob's.
        gob->GetLightSet()->lights[0].Assign(&gobLight);
        gob->GetLightSet()->weights[0] = 1.0f;
        gob->GetLightSet()->count = 1;
        SceneLight* other[] = {&otherLight};
        scene->GetLightManager().SetSelection(other, nullptr, 1);
        m_recording->ClearRecords();
        part->RenderTwoPass(false);
        EXPECT_EQ(m_recording->WritesOf(D3DRS_CULLMODE), c.culls) << c.id;
        EXPECT_EQ(m_recording->draws.size(), c.draws) << c.id;
        EXPECT_FLOAT_EQ(GetMeshRenderWords().normalSign, 1.0f);
        const EngineArray<SceneLight*>& selected = scene->GetLightManager().GetSelection();
        ASSERT_EQ(selected.count, 1) << c.id;
        EXPECT_EQ(selected.data[0], &gobLight) << c.id;
        scene->GetLightManager().SetSelection(nullptr, nullptr, 0);
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(MeshRenderPathsTest, ShadowVolumesCastByShadowModeAndDisplayMode)
{
    struct Case
    {
        int16_t shadow;
        int16_t displayMode;
        size_t draws; // two per volume: front faces counting up, back faces down
    };
    const Case cases[] = {{1, 1, 2}, {1, 0, 0}, {1, 2, 0}, {3, 0, 2}, {3, 2, 2}, {0, 1, 0}};
    for (const Case& c : cases)
    {
        MakePanel(1, c.shadow);
        gob->m_nDisplayMode = c.displayMode;
        m_recording->ClearRecords();
        ShadowVolumeRecord record;
        // The scene's shadow pass draws on the vertex-program path.
        D3DRender::SetVertexProgramPath(true);
        gob->RenderShadowVolumes(gob->m_pRootPart, Vector{0.0f, 0.0f, -1.0f}, 1.0f, &record);
        ASSERT_EQ(m_recording->draws.size(), c.draws) << c.shadow << " " << c.displayMode;
        for (const DrawCall& draw : m_recording->draws)
            EXPECT_EQ(draw.vertexShader, "ShadowGPUVariantVP");
        if (c.draws)
        {
            // Counted where the faces lie behind what was drawn: back faces up, front faces down.
            EXPECT_EQ(m_recording->WritesOf(D3DRS_STENCILZFAIL),
                      (std::vector<DWORD>{D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT}));
            EXPECT_EQ(m_recording->WritesOf(D3DRS_STENCILPASS), (std::vector<DWORD>{D3DSTENCILOP_KEEP}));
            EXPECT_EQ(m_recording->WritesOf(D3DRS_CULLMODE), (std::vector<DWORD>{D3DCULL_CCW, D3DCULL_CW}));
        }
        // No light vector, no volume.
        m_recording->ClearRecords();
        gob->RenderShadowVolumes(gob->m_pRootPart, Vector{}, 1.0f, &record);
        EXPECT_TRUE(m_recording->draws.empty());
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(MeshRenderPathsTest, BumpedIrradianceBelowSevenTenthsOfAlphaDrawsTheBumpedDecalOnly)
{
    struct Case
    {
        float alpha;
        size_t draws;
    };
    // Two passes from 0.7 up; a part drawn without a camera uploads no lights but still draws.
    const Case cases[] = {{0.69f, 1}, {0.7f, 2}};
    for (const Case& c : cases)
    {
        MeshPart* part = MakePanel(19);
        part->m_fAlpha = c.alpha;
        m_recording->ClearRecords();
        gob->Render();
        EXPECT_EQ(m_recording->draws.size(), c.draws) << c.alpha;
        EXPECT_EQ(GetMeshRenderWords().pathWord, 19);
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(MeshRenderPathsTest, SkinsTakeTheirProgramsByWhoDeformsThem)
{
    MdlNode skin = QuadNode("panel", 0.0f, kMdlSkin);
    skin.mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0;
    struct Case
    {
        int softwareSkinning;
        const char* program;
        int32_t kind;
    };
    // With software skinning the skin arrives deformed and draws as a rigid mesh, switching the path on
    // itself; otherwise the skinned twin draws on the path the skin renderer switched on.
    const Case cases[] = {{1, "NonRimLitVP", 1}, {0, "SkinFlatDecalVP", 2}};
    for (const Case& c : cases)
    {
        g_bSoftwareSkinning = c.softwareSkinning;
        Add(SimpleModel("skinned", {skin}));
        gob.reset(CreateModelGob("skinned", nullptr, nullptr, nullptr, nullptr));
        MeshPart* part = gob->FindPart("panel")->AsMeshPart();
        ASSERT_NE(part->AsSkinPart(), nullptr);
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = 1;
        part->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
        WriteFile(m_dir.Join("shaderpc/SkinFlatDecalVP.vso"), "vs");
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        D3DRender::SetVertexProgramPath(!c.softwareSkinning);
        m_recording->ClearRecords();
        part->Render(false);
        ASSERT_EQ(m_recording->draws.size(), 1u) << c.softwareSkinning;
        EXPECT_EQ(m_recording->draws[0].vertexShader, c.program);
        EXPECT_EQ(GetMeshRenderWords().programKind, c.kind);
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(MeshRenderPathsTest, TheLightMappedGlazeSetsItsBumpConstantsOnlyOnItsFirstRun)
{
    MeshPart* part = MakePanel(13);
    GetMeshRenderWords().pathWord = 0;
    size_t first = 0;
    for (int run = 0; run < 2; ++run)
    {
        m_recording->ClearRecords();
        RenderLightMapGlazeEnv(part);
        size_t writes = 0;
        for (const ConstantWrite& write : m_recording->constantWrites)
            writes += (!write.pixelShader && write.startRegister == 16) ? 1 : 0;
        if (run == 0)
        {
            first = writes;
        }
        else
        {
            EXPECT_EQ(writes, 0u);
        }
    }
    EXPECT_EQ(first, 1u);
}

TEST_F(MeshRenderPathsTest, AnOverlayWithoutItsDetailTextureKeepsFiniteCoordinateScales)
{
    MakePanel(9);
    m_recording->ClearRecords();
    gob->Render();
    const std::vector<float> scale = LastConstant(false, 16);
    ASSERT_EQ(scale.size(), 4u);
    for (float value : scale)
        EXPECT_TRUE(std::isfinite(value)) << value;
    EXPECT_EQ(GetMeshRenderWords().pathWord, 9);
}

TEST_F(MeshRenderPathsTest, RendererMaterialsCopyShareAndDescribe)
{
    IModelMaterials& materials = ModelMaterials();
    Material* source = materials.CreateMaterialCopy(nullptr);
    source->RenderPathID = 17;
    source->m_nBlendSrc = 2;
    Material* copy = materials.CreateMaterialCopy(source);
    materials.SetMaterialColour(copy, MaterialColour::Ambient, Vector{0.1f, 0.2f, 0.3f});
    materials.SetMaterialScalar(copy, MaterialScalar::CubeMultiplier, 0.25f);
    MaterialFacts facts;
    ASSERT_TRUE(materials.DescribeMaterial(copy, &facts));
    EXPECT_EQ(facts.m_nRenderPathId, 17);
    EXPECT_EQ(facts.m_nBlendSrc, 2);
    EXPECT_FLOAT_EQ(copy->Ambient[1], 0.2f);
    EXPECT_FLOAT_EQ(copy->CubeMultiplier, 0.25f);
    EXPECT_FLOAT_EQ(copy->Ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(source->Ambient[2], 0.2f); // the source keeps its own
    materials.AddRefMaterial(copy);
    materials.DropMaterial(copy);
    EXPECT_EQ(copy->m_nRefCount, 1);
    materials.DropMaterial(copy);
    materials.DropMaterial(source);
    EXPECT_FALSE(materials.DescribeMaterial(nullptr, &facts));
}

TEST_F(MeshRenderPathsTest, SkinBonesReachTheirPaletteRegistersInTheirCurrentPose)
{
    g_bSoftwareSkinning = 0;
    MakeSkin(1);
    m_recording->ClearRecords();
    gob->Render();
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].vertexShader, "SkinFlatDecalVP");
    // Bind pose: both bones leave their vertices where they are. Slot 0 is registers 18-20, slot 17 96-98.
    const Vector p{0.25f, 0.5f, 1.0f};
    EXPECT_EQ(ThroughBone(18, p), p);
    EXPECT_EQ(ThroughBone(96, p), p);
    EXPECT_EQ(LastConstant(false, 16), (std::vector<float>{0.0f, 2.0f, 3.0f, 1.0f}));

    // The arm raised by 0.5 and turned a quarter about z carries its vertices from its bind place; the root
    // stays. The pose is taken again in the next frame.
    Part* arm = gob->FindPart("arm");
    arm->m_vPosition.z = 1.5f;
    arm->m_qOrientation = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
    m_recording->ClearRecords();
    gob->Render();
    const Vector moved = ThroughBone(96, Vector{1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(moved.x, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 1.5f, 1e-5f);
    EXPECT_EQ(ThroughBone(18, p), p);
    EXPECT_FALSE(gob->TestFlags(kGobPoseDrawn));
}

TEST_F(MeshRenderPathsTest, EverySkinOfAGobFindsItsOwnBonesPosedInOneFrame)
{
    // The rig's arm raised and turned as above, under two skins: "lower" reads only the root (slot 0) and
    // draws first, "upper" only the arm (slot 17).
    g_bSoftwareSkinning = 0;
    MdlNode arm = Node(kMdlNode, "arm");
    arm.position = {0.0f, 0.0f, 1.0f};
    std::vector<MdlNode> nodes{arm};
    for (const bool upper : {false, true})
    {
        MdlNode skin = QuadNode(upper ? "upper" : "lower", 0.0f, kMdlSkin);
        // Walk indices: the root, the arm, then the two skins.
        skin.skin.boneSlots = upper ? std::vector<int16_t>{-1, 17, -1, -1} : std::vector<int16_t>{0, -1, -1, -1};
        skin.skin.invBindRotations.assign(4, Quat{1.0f, 0.0f, 0.0f, 0.0f});
        skin.skin.invBindTranslations = {Vec3{}, Vec3{0.0f, 0.0f, -1.0f}, Vec3{}, Vec3{}};
        if (upper)
            skin.skin.boneNodeNumbers[17] = 1;
        nodes.push_back(skin);
    }
    Add(SimpleModel("twoskins", nodes));
    gob.reset(CreateModelGob("twoskins", nullptr, nullptr, nullptr, nullptr));
    for (const char* name : {"lower", "upper"})
    {
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = 1;
        gob->FindPart(name)->AsMeshPart()->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
    }
    WriteFile(m_dir.Join("shaderpc/SkinFlatDecalVP.vso"), "vs");
    VertexProgramManager::Get().Release();
    VertexProgramManager::Get().Initialize();
    Part* armPart = gob->FindPart("arm");
    armPart->m_vPosition.z = 1.5f;
    armPart->m_qOrientation = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
    m_recording->ClearRecords();
    gob->Render();
    ASSERT_EQ(m_recording->draws.size(), 2u);
    const Vector moved = ThroughBone(96, Vector{1.0f, 0.0f, 1.0f});
    EXPECT_NEAR(moved.x, 0.0f, 1e-5f);
    EXPECT_NEAR(moved.y, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.z, 1.5f, 1e-5f);
    const Vector p{0.25f, 0.5f, 1.0f};
    EXPECT_EQ(ThroughBone(18, p), p);
}

TEST_F(MeshRenderPathsTest, SkinsDispatchOnTheirOwnTableAndKeepTheSetupOnlyPass)
{
    struct Case
    {
        int32_t id;
        bool setupOnly;
        const char* program; // null: nothing drawn
    };
    // Ids without a skinned path of their own (7 among them) draw as a flat decal.
    const Case cases[] = {{7, false, "SkinFlatDecalVP"}, {17, false, "SkinRimLitVP"}, {1, true, nullptr}};
    g_bSoftwareSkinning = 0;
    for (const Case& c : cases)
    {
        SkinPart* part = MakeSkin(c.id);
        m_recording->ClearRecords();
        gob->m_nFlags |= kGobPoseDrawn;
        part->Render(c.setupOnly);
        ASSERT_EQ(m_recording->draws.size(), c.program ? 1u : 0u) << c.id;
        if (c.program)
        {
            EXPECT_EQ(m_recording->draws[0].vertexShader, c.program);
            EXPECT_EQ(GetMeshRenderWords().programKind, 2);
        }
        gob.reset();
        DestroyAllModels();
    }
}

TEST_F(MeshRenderPathsTest, WithoutASceneSkinsOfEitherPackingAreDeformedByEveryWeightedBone)
{
    // Half of each vertex on the root (register 18), half on the arm (register 96) through the fourth
    // weight; the arm raised by 0.5. Without a scene the fallback counts every weighted bone, so the quad
    // rises by 0.25, whether the skin was packed for the card or for software skinning.
    for (int software : {0, 1})
    {
        g_bSoftwareSkinning = software;
        SkinPart* part = MakeSkin(1, {0.5f, 0.0f, 0.0f, 0.5f}, {18, 96, 96, 96});
        gob->FindPart("arm")->m_vPosition.z = 1.5f;
        SetCurrentScene(nullptr);
        m_recording->ClearRecords();
        part->Render(false);
        SetCurrentScene(scene.get());
        ASSERT_EQ(m_recording->draws.size(), 1u) << software;
        const DrawCall& draw = m_recording->draws[0];
        // Normals and a texture set: the unlit textured replacement (the lit one takes no texture sets).
        EXPECT_EQ(draw.vertexShader, "FFTex1VP");
        ASSERT_NE(draw.streams[0].buffer, nullptr);
        EXPECT_EQ(draw.streams[0].stride, 12u);
        EXPECT_EQ(draw.streams[1].stride, 12u);
        void* data = nullptr;
        ASSERT_EQ(draw.streams[0].buffer->Lock(0, 48, &data, D3DLOCK_READONLY), D3D_OK);
        float positions[12];
        std::memcpy(positions, data, sizeof(positions));
        draw.streams[0].buffer->Unlock();
        const float expected[12] = {0, 0, 0.25f, 1, 0, 0.25f, 1, 1, 0.25f, 0, 1, 0.25f};
        for (int i = 0; i < 12; ++i)
            EXPECT_NEAR(positions[i], expected[i], 1e-5f) << software << " " << i;
        if (software)
        {
            // With a scene, "SkinSW" deforms by its own rule, which never counts the fourth weight: the
            // vertices keep half of the root's pose only.
            D3DRender::CreateDynamicBuffers();
            gob->m_nFlags |= kGobPoseDrawn;
            m_recording->ClearRecords();
            part->Render(false);
            ASSERT_EQ(m_recording->draws.size(), 1u);
            const DrawCall& swDraw = m_recording->draws[0];
            ASSERT_NE(swDraw.streams[0].buffer, nullptr);
            EXPECT_EQ(swDraw.streams[0].stride, 24u);
            ASSERT_EQ(swDraw.streams[0].buffer->Lock(0, 96, &data, D3DLOCK_READONLY), D3D_OK);
            float vertex[3];
            std::memcpy(vertex, static_cast<const uint8_t*>(data) + 2 * 24, sizeof(vertex));
            swDraw.streams[0].buffer->Unlock();
            D3DRender::ReleaseDynamicBuffers();
            EXPECT_NEAR(vertex[0], 0.5f, 1e-5f);
            EXPECT_NEAR(vertex[1], 0.5f, 1e-5f);
            EXPECT_NEAR(vertex[2], 0.0f, 1e-5f);
        }
        gob.reset();
        DestroyAllModels();
    }
    g_bSoftwareSkinning = 0;
}

TEST_F(MeshRenderPathsTest, SoftwareSkinningPassesOverAZeroSecondWeightToTheThirdBone)
{
    // Half on the root, none on the second bone, half on the raised arm through the third weight, and a
    // fourth weight that never counts: the quad rises by a quarter.
    g_bSoftwareSkinning = 1;
    SkinPart* part = MakeSkin(1, {0.5f, 0.0f, 0.5f, 0.5f}, {18, 96, 96, 96});
    gob->FindPart("arm")->m_vPosition.z = 1.5f;
    D3DRender::CreateDynamicBuffers();
    gob->m_nFlags |= kGobPoseDrawn;
    m_recording->ClearRecords();
    part->Render(false);
    ASSERT_EQ(m_recording->draws.size(), 1u);
    const DrawCall& draw = m_recording->draws[0];
    ASSERT_NE(draw.streams[0].buffer, nullptr);
    void* data = nullptr;
    ASSERT_EQ(draw.streams[0].buffer->Lock(0, 96, &data, D3DLOCK_READONLY), D3D_OK);
    float vertex[3];
    std::memcpy(vertex, static_cast<const uint8_t*>(data) + 2 * 24, sizeof(vertex));
    draw.streams[0].buffer->Unlock();
    D3DRender::ReleaseDynamicBuffers();
    EXPECT_NEAR(vertex[0], 1.0f, 1e-5f);
    EXPECT_NEAR(vertex[1], 1.0f, 1e-5f);
    EXPECT_NEAR(vertex[2], 0.25f, 1e-5f);
    g_bSoftwareSkinning = 0;
}

TEST_F(MeshRenderPathsTest, SkinShadowVolumesUseTheSkinnedExtruderAndNoneWithSoftwareSkinning)
{
    for (int software : {0, 1})
    {
        g_bSoftwareSkinning = software;
        SkinPart* part = MakeSkin(1);
        D3DRender::SetVertexProgramPath(true);
        gob->m_nFlags |= kGobPoseDrawn;
        m_recording->ClearRecords();
        // The reach comes from the shadow pass's value, not from the walk's argument.
        g_fShadowPassValue = 0.25f;
        part->RenderShadowVolume(Vector{0.0f, 0.0f, -1.0f}, 7.0f, nullptr, 0);
        g_fShadowPassValue = 0.0f;
        ASSERT_EQ(m_recording->draws.size(), software ? 0u : 2u);
        if (!software)
        {
            EXPECT_EQ(m_recording->draws[0].vertexShader, "ShadowSkinVariantVP");
            EXPECT_EQ(LastConstant(false, 13), (std::vector<float>{1.0f, 0.0f, 0.004f, 0.25f}));
            EXPECT_EQ(ThroughBone(96, Vector{1.0f, 2.0f, 3.0f}), (Vector{1.0f, 2.0f, 3.0f}));
        }
        gob.reset();
        DestroyAllModels();
    }
    g_bSoftwareSkinning = 0;
}

} // namespace

namespace
{
// Every vertex program of the manager's table, so that each path finds the file of the one it binds.
const char* const kAllPrograms[] = {
    "SkinTexVP", "SkinFabricVP", "SkinFabricVertexAlphaVP", "SkinGlazeVP", "SkinGlazeEnvVP",
    "SkinLightMapGlazeVP", "SkinLightMapGlazeEnvVP", "SkinBumpedDecalVP", "SkinBumpedIrradianceVP",
    "SkinRimLitVP", "SkinIrradianceSphereVP", "SkinIrradianceVertexAlphaVP", "SkinIrradianceVertexAlphaVP1_1",
    "SkinLightMapIrradianceSphereVP", "SkinFlatNonTexturedVP", "SkinFlatDecalVP", "LightMappedVP",
    "VertexColorVP", "LightMapFabricVP", "VertexColorFabricVP", "LightMapFresnelVP", "VertexColorFresnelVP",
    "LightMapGlazeEnvVP", "VertexColorGlazeEnvVP", "LightMapGlazeVP", "VertexColorGlazeVP",
    "LightMapIrradianceSphereVP", "VertexColorIrradianceSphereVP", "LightMapOverlayVP", "VertexColorOverlayVP",
    "FabricVP", "FabricVertexALphaVP", "ClothFabricVP", "ClothFabricVertexAlphaVP", "GlazeVP", "GlazeEnvVP",
    "BumpedDecalVP", "BumpedIrradianceVP", "RimLitVP", "IrradianceSphereVP", "IrradianceVertexAlphaVP",
    "ShadowGPUVariantVP", "ShadowSkinVariantVP", "FFVP", "FFTex1VP", "FFTex2VP", "FFDiffuseVP",
    "FFDiffuseTex1VP", "FFLitVP", "NonRimLitVP", "IrradianceNoTexVP"};
} // namespace

// Each of the seventeen render paths binds the program its mesh calls for, and that program exists: a
// draw is made with it.
TEST_F(MeshRenderPathsTest, EveryRenderPathDrawsWithTheProgramItsMeshCallsFor)
{
    for (const char* name : kAllPrograms)
        WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
    struct Case
    {
        int32_t path;
        const char* program;
        bool skinned;
        uint32_t extraFormat;
        int forceShader1;
    };
    const Case cases[] = {
        {1, "NonRimLitVP", false, 0, 0},                                // flat decal
        {7, "FFTex1VP", false, 0, 0},                                   // environment mapped: binds none
        {8, "LightMappedVP", false, kMdlTex1, 0},                       // light mapped
        {9, "LightMapOverlayVP", false, kMdlTex1, 0},                   // overlay
        {10, "IrradianceSphereVP", false, 0, 0},                        // irradiance sphere
        {11, "LightMapIrradianceSphereVP", false, kMdlTex1, 0},         // light-mapped irradiance sphere
        {12, "GlazeEnvVP", false, 0, 0},                                // glaze env...
        {12, "GlazeVP", false, 0, 0},                                   // ...then glaze
        {13, "LightMapGlazeEnvVP", false, kMdlTex1, 0},                 // light-mapped glaze env...
        {13, "LightMapGlazeVP", false, kMdlTex1, 0},                    // ...then glaze
        {14, "FabricVP", false, 0, 0},                                  // fabric
        {15, "LightMapFabricVP", false, kMdlTex1, 0},                   // fabric lit
        {16, "LightMapFresnelVP", false, kMdlTex1, 0},                  // fresnel
        {17, "RimLitVP", false, 0, 0},                                  // flat rim light
        {18, "RimLitVP", false, 0, 0},                                  // flat rim light tint mask
        {19, "BumpedIrradianceVP", false, 0, 0},                        // bumped irradiance...
        {19, "BumpedDecalVP", false, 0, 0},                             // ...then its decal
        {10, "SkinIrradianceVertexAlphaVP", true, kMdlVertexAlpha, 0},  // skinned, vertex alpha
        {10, "SkinIrradianceVertexAlphaVP1_1", true, kMdlVertexAlpha, 1},
        {1, "SkinFlatDecalVP", true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.path) + " " + c.program);
        SettingsSerializer::WriteInt("Render", "ForceShader1", c.forceShader1);
        g_bSoftwareSkinning = 0;
        MdlNode quad = QuadNode("panel", 0.0f, c.skinned ? kMdlSkin : kMdlMesh);
        quad.mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0 | c.extraFormat;
        for (MdlVertex& v : quad.mesh.vertices)
            v.uv[1] = v.uv[0];
        Add(SimpleModel("board", {quad}));
        gob.reset(CreateModelGob("board", nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(gob, nullptr);
        MeshPart* part = gob->FindPart("panel")->AsMeshPart();
        Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
        material->RenderPathID = c.path;
        material->Opacity1 = 1;
        // Fabric draws its three layers only when all three are there.
        for (int slot = 0; slot < 3; ++slot)
            material->SetTexture(slot, ("layer" + std::to_string(slot)).c_str());
        part->SetMaterial(material);
        ModelMaterials().DropMaterial(material);
        VertexProgramManager::Get().Release();
        VertexProgramManager::Get().Initialize();
        // The skin renderer, and the scene for the environment-mapped draw, switch the path on first.
        D3DRender::SetVertexProgramPath(c.skinned || c.path == 7);
        if (c.path == 7)
            VertexProgramManager::Get().Find(c.program)->Bind();
        m_recording->ClearRecords();
        part->Render(false);
        std::vector<std::string> programs;
        for (const DrawCall& draw : m_recording->draws)
            programs.push_back(draw.vertexShader);
        EXPECT_NE(std::find(programs.begin(), programs.end(), c.program), programs.end())
            << testing::PrintToString(programs);
        gob.reset();
        DestroyAllModels();
    }
    SettingsSerializer::WriteInt("Render", "ForceShader1", 0);
}

TEST_F(MeshRenderPathsTest, ALitProgramHandsItsLightFlagToTheLightUpload)
{
    for (const char* name : {"RimLitVP", "LightMappedVP"})
        WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
    VertexProgramManager::Get().Release();
    VertexProgramManager::Get().Initialize();
    LightManager& lights = scene->GetLightManager();
    VertexProgramManager::Get().Find("RimLitVP")->Bind();
    EXPECT_TRUE(lights.GetProgramLightFlag());
    VertexProgramManager::Get().Find("LightMappedVP")->Bind();
    EXPECT_FALSE(lights.GetProgramLightFlag());
}

TEST_F(MeshRenderPathsTest, NormalsAreDrawnAsOneLinePerVertexFromThePackedStream)
{
    MeshPart* part = MakePanel(1);
    for (const char* name : {"FFDiffuseVP"})
        WriteFile(m_dir.Join(std::string("shaderpc/") + name + ".vso"), "vs");
    VertexProgramManager::Get().Release();
    VertexProgramManager::Get().Initialize();
    m_recording->ClearRecords();
    part->DrawNormals();
    ASSERT_EQ(m_recording->draws.size(), 1u);
    EXPECT_EQ(m_recording->draws[0].primitiveType, D3DPT_LINELIST);
    EXPECT_EQ(m_recording->draws[0].primitiveCount, 4u);
    EXPECT_EQ(m_recording->draws[0].vertexShader, "FFDiffuseVP");
    // A skin's normals are not drawn.
    SkinPart* skin = MakeSkin(1);
    m_recording->ClearRecords();
    skin->DrawNormals();
    EXPECT_TRUE(m_recording->draws.empty());
}

TEST_F(MeshRenderPathsTest, WithAPoseModelThePoseModelsPartsCastTheShadows)
{
    Add(SimpleModel("frame"));
    MdlNode own = QuadNode("panel");
    own.mesh.shadow = 0;
    MdlModel body = SimpleModel("body", {own});
    body.superModel = "frame";
    Add(body);
    MdlNode casting = QuadNode("panel");
    casting.mesh.shadow = 3;
    MdlModel pose = SimpleModel("posed", {casting});
    pose.superModel = "frame";
    Add(pose);
    gob.reset(CreateModelGob("body", nullptr, nullptr, nullptr, nullptr));
    D3DRender::SetVertexProgramPath(true);
    ShadowVolumeRecord record;
    m_recording->ClearRecords();
    gob->RenderShadowVolumes(gob->m_pRootPart, Vector{0.0f, 0.0f, -1.0f}, 1.0f, &record);
    EXPECT_TRUE(m_recording->draws.empty()) << "the body's own mesh casts no shadow";
    gob->SetPoseModel("posed");
    ASSERT_NE(gob->GetPoseEntry(), nullptr);
    m_recording->ClearRecords();
    gob->RenderShadowVolumes(gob->m_pRootPart, Vector{0.0f, 0.0f, -1.0f}, 1.0f, &record);
    EXPECT_EQ(m_recording->draws.size(), 2u) << "the pose model's panel casts (two stencil passes)";
    gob.reset();
    GetModelCache().Clear();
}

// A skin asked for its shadow directly casts it from the pose model's skin of its node number: that skin's
// palette and mesh, and nothing when the pose model has a plain mesh there.
TEST_F(MeshRenderPathsTest, ASkinWithAPoseModelCastsThePoseModelsSkin)
{
    WriteFile(m_dir.Join("shaderpc/ShadowSkinVariantVP.vso"), "vs");
    const auto skin = [](float bindZ)
    {
        MdlNode panel = QuadNode("panel", 0.0f, kMdlSkin);
        for (MdlVertex& v : panel.mesh.vertices)
            v.weights = {1.0f, 0.0f, 0.0f, 0.0f};
        panel.skin.boneSlots = {0, 17, -1};
        panel.skin.invBindRotations.assign(3, Quat{1.0f, 0.0f, 0.0f, 0.0f});
        panel.skin.invBindTranslations = {Vec3{}, Vec3{0.0f, 0.0f, bindZ}, Vec3{}};
        panel.skin.boneNodeNumbers[17] = 1;
        return panel;
    };
    MdlNode arm = Node(kMdlNode, "arm");
    arm.position = {0.0f, 0.0f, 1.0f};
    Add(SimpleModel("frame"));
    for (const auto& [name, panel] : {std::pair{"body", skin(-1.0f)}, std::pair{"posed", skin(-3.0f)},
                                      std::pair{"plain", QuadNode("panel")}})
    {
        MdlModel model = SimpleModel(name, {arm, panel});
        model.superModel = "frame";
        Add(model);
    }
    VertexProgramManager::Get().Release();
    VertexProgramManager::Get().Initialize();
    D3DRender::SetVertexProgramPath(true);
    struct Case
    {
        const char* pose;
        size_t draws;
        float shiftZ;
    };
    const Case cases[] = {{"", 2, 0.0f}, {"posed", 2, -2.0f}, {"plain", 0, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pose);
        gob.reset(CreateModelGob("body", nullptr, nullptr, nullptr, nullptr));
        gob->SetPoseModel(c.pose);
        SkinPart* part = gob->FindPart("panel")->AsSkinPart();
        ASSERT_NE(part, nullptr);
        gob->m_nFlags |= kGobPoseDrawn;
        m_recording->ClearRecords();
        part->RenderShadowVolume(Vector{0.0f, 0.0f, -1.0f}, 0.5f, nullptr, 0);
        ASSERT_EQ(m_recording->draws.size(), c.draws);
        if (c.draws)
        {
            EXPECT_EQ(ThroughBone(96, Vector{1.0f, 2.0f, 3.0f}), (Vector{1.0f, 2.0f, 3.0f + c.shiftZ}));
        }
        gob.reset();
        GetModelCache().Clear();
    }
}

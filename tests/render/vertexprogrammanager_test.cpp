/*
 * Checks how the vertex program manager creates, chooses and binds programs on a recording device.
 * Device caps, settings and the optimisation flag are set first, then Initialize builds the
 * programs, Find gives one by name and Bind sends its state, which the tests read from the
 * recorded writes. The manager is shared by all tests, so each starts and ends with it released.
 * Two tests also release it between cases so that the next Initialize sees the new conditions.
 */
#include "render/vertexprogrammanager.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <string>

#include "base/settingsserializer.h"
#include "drawfixture.h"
#include "models/modelrecords.h"
#include "models/vertexpacking.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/d3drender_shaders.h"
#include "render/engineservices.h"
#include "scene/camera.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "support/testenv.h"

namespace
{
using drawtest::DrawFixture;

// Program files live in "shaderpc" under the scratch folder, which is also the settings folder.
class VertexProgramManagerTest : public DrawFixture
{
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // The override must be in place before Init for the settings to land in the scratch
        // folder.
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(m_dir.Join("shaderpc"));
        // The flag is a global that the declaration test changes, so its value is kept here and
        // put back in TearDown.
        m_savedVertexOpt = g_bVertexOptimisation;
        VertexProgramManager::Get().Release();
    }
    void TearDown() override
    {
        // The programs hold device resources, so they are let go before the base fixture tears
        // down.
        VertexProgramManager::Get().Release();
        g_bVertexOptimisation = m_savedVertexOpt;
        SetModuleFileNameOverride("");
        DrawFixture::TearDown();
    }
    // Two bytes are enough for IsCreated to become true on the recording device: the tests check
    // which files are found, not shader code.
    void Write(const std::string& name) { vesktest::WriteFile(m_dir.Join("shaderpc/" + name + ".vso"), "vs"); }

    int m_savedVertexOpt = 1;
};

TEST_F(VertexProgramManagerTest, ProgramsWithFilesAreCreatedAndVersionOneDevicesGetTheirVariant)
{
    Write("RimLitVP");
    Write("SkinIrradianceVertexAlphaVP1_1");
    Write("SkinIrradianceVertexAlphaVP");
    struct Case
    {
        DWORD vsVersion;
        int force;
        const char* twelfth;
    };
    // Either reason alone selects the 1_1 variant: the setting forced on a 2.0 device, or a 1.1
    // device without it. Both skin files exist in every case, so a missing file cannot be what
    // decides.
    const Case cases[] = {{D3DVS_VERSION(2, 0), 1, "SkinIrradianceVertexAlphaVP1_1"},
                          {D3DVS_VERSION(1, 1), 0, "SkinIrradianceVertexAlphaVP1_1"},
                          {D3DVS_VERSION(2, 0), 0, "SkinIrradianceVertexAlphaVP"}};
    for (const Case& c : cases)
    {
        m_d3d->Adapter(0).caps.VertexShaderVersion = c.vsVersion;
        CreateDevice();
        SettingsSerializer::WriteInt("Render", "ForceShader1", c.force);
        // Earlier cases log the same message, so the text is cleared to make sure the one found
        // below comes from this Initialize.
        m_debugOutput.clear();
        VertexProgramManager& manager = VertexProgramManager::Get();
        manager.Initialize();
        EXPECT_TRUE(manager.Find(c.twelfth)->IsCreated()) << c.twelfth;
        EXPECT_TRUE(manager.Find("RimLitVP")->IsCreated());
        // Find still returns an entry for a program without a file; the entry is merely not
        // created, so it can be dereferenced.
        EXPECT_FALSE(manager.Find("GlazeVP")->IsCreated());
        EXPECT_NE(m_debugOutput.find("Can't open shader file: shaderpc\\GlazeVP.vso\n"), std::string::npos);
        // Binding a program without a file binds none.
        manager.Find("GlazeVP")->Bind();
        EXPECT_FALSE(D3DRender::IsVertexProgramActive());
        manager.Find("RimLitVP")->Bind();
        EXPECT_TRUE(D3DRender::IsVertexProgramActive());
        manager.Release();
        // Release must give back every device resource, here checked before the next case makes a
        // new device.
        EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
    }
}

TEST_F(VertexProgramManagerTest, DeclarationsTakeTheDevicesPackedForms)
{
    m_d3d->Adapter(0).caps.DeclTypes = D3DDTCAPS_UBYTE4 | D3DDTCAPS_SHORT4N;
    CreateDevice();
    struct Case
    {
        int vertexOpt;
        BYTE weights;
        BYTE indices;
        WORD indexOffset;
    };
    // The index offset follows from the weight format: four 16-bit weights take 8 bytes, four
    // floats take 16. With the flag off the wide forms are used even though the device offers the
    // packed ones.
    const Case cases[] = {{1, D3DDECLTYPE_SHORT4N, D3DDECLTYPE_UBYTE4, 8}, {0, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_SHORT4, 16}};
    for (const Case& c : cases)
    {
        // The flag has to change before Initialize, which builds the declarations; Release at the
        // end of the case lets the next one rebuild them.
        g_bVertexOptimisation = c.vertexOpt;
        VertexProgramManager& manager = VertexProgramManager::Get();
        manager.Initialize();
        const auto& elements = manager.Find("ShadowSkinVariantVP")->Elements();
        // Elements 2 and 3 are the blend weights and indices, kept in stream 1 with offsets
        // counted from 0 again. The three-float position in stream 0 puts the normal at 12.
        ASSERT_EQ(elements.size(), 5u);
        EXPECT_EQ(elements[2].Stream, 1);
        EXPECT_EQ(elements[2].Type, c.weights);
        EXPECT_EQ(elements[2].Offset, 0);
        EXPECT_EQ(elements[3].Type, c.indices);
        EXPECT_EQ(elements[3].Offset, c.indexOffset);
        EXPECT_EQ(elements[1].Offset, 12) << "the normal follows the position in stream 0";
        manager.Release();
    }
}

TEST_F(VertexProgramManagerTest, FixedFunctionReplacementsFollowTheVertexFormat)
{
    struct Case
    {
        uint32_t format;
        const char* program;
    };
    // A replacement needs a position. Colour or texture sets pick a matching program, a normal is
    // accepted only without textures, and a tangent rules out any.
    const Case cases[] = {
        {kVfPosition | kVfColour | kVfTex0, "FFDiffuseTex1VP"},
        {kVfPosition | kVfNormal | kVfTex0 | kVfTex1, nullptr}, // normals with textures: no replacement
        {kVfPosition | kVfNormal, "FFLitVP"},
        {kVfPosition, "FFVP"},
        {kVfPosition | kVfTex0 | kVfTex1 | kVfTex2, "FFTex3VP"},
        {kVfPosition | kVfColour, "FFDiffuseVP"},
        {kVfPosition | kVfTangent | kVfTex0, nullptr},
        {kVfTex0, nullptr},
    };
    for (const Case& c : cases)
    {
        MeshNode mesh;
        mesh.m_nVertexFormat = c.format;
        // Selection works without Initialize: SetUp left the manager released, and a program is
        // still returned by name.
        VertexProgram* program = VertexProgramManager::Get().SelectForMesh(&mesh);
        // EXPECT_STREQ treats two null pointers as equal and null as different from any string, so
        // the cases without a replacement need no branch.
        EXPECT_STREQ(program ? program->Name() : nullptr, c.program) << std::hex << c.format;
    }
    EXPECT_EQ(VertexProgramManager::Get().SelectFixedFunction(0x10 | 0x2, false), nullptr);
    EXPECT_EQ(MaxSkinBones(), 48);
    // Each bone takes three constant rows and the slot is clamped to 0 to 47: 5 gives 15, 47 gives
    // 141, 60 also gives 141 and -5 gives 0.
    for (const auto& [slot, row] : {std::pair{47, 141}, {48, 141}, {60, 141}, {-5, 0}, {5, 15}})
        EXPECT_EQ(BoneConstantIndex(slot), row) << slot;
}

} // namespace

namespace
{

TEST_F(VertexProgramManagerTest, ALitProgramBoundAgainWithReuseSendsItsLightsOnlyWhenTheyChanged)
{
    Write("RimLitVP");
    VertexProgramManager& manager = VertexProgramManager::Get();
    manager.Initialize();
    std::unique_ptr<Scene> scene(CreateScene("lit"));
    SetCurrentScene(scene.get());
    std::unique_ptr<Camera> camera(CreateCamera("camera"));
    SetCurrentCamera(camera.get());
    SceneLight light;
    light.radius = 4.0f;
    SceneLight* lights[] = {&light};
    scene->GetLightManager().SetSelection(lights, nullptr, 1);
    manager.SetProgramReuse(true);
    // Counts vertex shader writes that start exactly at the register; a longer write that begins
    // lower and runs across it is not counted.
    auto writesOf = [this](UINT reg)
    {
        size_t count = 0;
        for (const ConstantWrite& write : m_recording->constantWrites)
            count += (!write.pixelShader && write.startRegister == reg) ? 1 : 0;
        return count;
    };
    struct Step
    {
        bool changeLights;
        size_t lightWrites;
    };
    // The first bind makes it current and sends the lights; a second one only when the selection changed.
    const Step steps[] = {{false, 1}, {false, 0}, {true, 1}};
    for (const Step& step : steps)
    {
        // SetSelection marks a change even when given the same light, while TakeSelectionChanged
        // clears the mark left by an earlier selection.
        if (step.changeLights)
            scene->GetLightManager().SetSelection(lights, nullptr, 1);
        else
            scene->GetLightManager().TakeSelectionChanged();
        m_recording->ClearRecords();
        manager.Find("RimLitVP")->Bind();
        // Register 13 is written on every bind, so reuse saves the light constants at 87 but not
        // the whole upload.
        EXPECT_EQ(writesOf(13), 1u);
        EXPECT_EQ(writesOf(87), step.lightWrites);
    }
    // Reuse would otherwise carry over to later tests through the shared manager. The light,
    // camera and scene are locals, so the pointers to them are withdrawn before they are
    // destroyed.
    manager.SetProgramReuse(false);
    scene->GetLightManager().RemoveLight(&light);
    SetCurrentCamera(nullptr);
    SetCurrentScene(nullptr);
}

} // namespace

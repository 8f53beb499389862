/*
 * Checks how pixel shaders are loaded from files into a table indexed by id, and how vertex
 * programs take and give back slots in a growing table. The pixel shader tests write small files
 * into a scratch folder, load them, and tell the results apart by the name the recording device
 * keeps for each shader. Failures are provoked by deleting files or by injecting device errors.
 * Live-resource counts then show whether reloads, replacements and releases drop the objects they
 * should.
 */
#include "render/d3drender_shaders.h"
#include "render/oceanshaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/settingsserializer.h"
#include "drawfixture.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "support/testenv.h"

namespace
{
using namespace D3DRender;
using drawtest::DrawFixture;

// Base names of the shaders that have a second file; WriteAll adds the "1_1" suffix.
const char* const kFallbackShaders[] = {"BumpedDecal",
                                        "IrradianceSphereMap",
                                        "IrradianceVertexAlpha",
                                        "IrradianceSphereMapLight",
                                        "IrradianceSphereMapColor",
                                        "Saturation"};

// Shader files live in "shaderpc" under the scratch folder, which is also the settings folder.
class PixelShaderTest : public DrawFixture
{
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        // The override is in place before the settings are initialised and before a test loads a
        // shader, so both work in the scratch folder.
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        vesktest::MakeDirs(m_dir.Join("shaderpc"));
    }
    void TearDown() override
    {
        // The override outlives the test object, so it is cleared to keep later tests from looking
        // in this test's folder.
        SetModuleFileNameOverride("");
        DrawFixture::TearDown();
    }

    void WriteShader(const std::string& name)
    {
        // The files share the same content, so a test can tell shaders apart only by name.
        vesktest::WriteFile(m_dir.Join("shaderpc/" + name + ".pso"), "ps");
    }
    // Every primary file and the two-pass ocean's, and the "1_1" files when asked.
    void WriteAll(bool fallbacks)
    {
        for (int id = 0; id < kPixelShaderCount; ++id)
            WriteShader(PixelShaderFileName(id, false));
        WriteShader(kOceanTwoPassPixelShader);
        if (fallbacks)
            for (const char* name : kFallbackShaders)
                WriteShader(std::string(name) + "1_1");
    }
    int Loaded() const
    {
        int count = 0;
        // The comparison counts as 1 or 0, so this adds one for each filled slot. The two-pass
        // ocean shader has no id and is not counted.
        for (int id = 0; id < kPixelShaderCount; ++id)
            count += GetPixelShader(id) != nullptr;
        return count;
    }
    static std::string NameOf(int id) { return RecordingDevice::ShaderName(GetPixelShader(id)); }
};

TEST_F(PixelShaderTest, TableNamesFiftySixShadersWithSixFallbacks)
{
    EXPECT_STREQ(PixelShaderFileName(kPSPassv0, false), "Passv0");
    EXPECT_STREQ(PixelShaderFileName(kPSBlur, false), "Blur");
    EXPECT_STREQ(PixelShaderFileName(kPSDepthOfFieldShader256, false), "DepthOfFieldShader256");
    int differing = 0;
    // The left side is a std::string so that the text is compared and not the two pointers.
    for (int id = 0; id < kPixelShaderCount; ++id)
        differing += std::string(PixelShaderFileName(id, true)) != PixelShaderFileName(id, false);
    EXPECT_EQ(differing, 6);
    EXPECT_STREQ(PixelShaderFileName(kPSBumpedDecal, true), "BumpedDecal1_1");
    EXPECT_STREQ(PixelShaderFileName(kPSSaturation, true), "Saturation1_1");
    // One past the last id gives an empty string, which is neither null nor a read beyond the
    // table.
    EXPECT_STREQ(PixelShaderFileName(kPixelShaderCount, false), "");
}

TEST_F(PixelShaderTest, AMissingFileIsReportedAndLeavesItsSlotNull)
{
    WriteAll(false);
    std::remove(m_dir.Join("shaderpc/Blur.pso").c_str());
    EXPECT_EQ(LoadPixelShaders(), 1);
    EXPECT_EQ(m_debugOutput, "LoadPixelShaders(): CAN'T OPEN A FILE: shaderpc\\Blur.pso\n");
    EXPECT_EQ(GetPixelShader(kPSBlur), nullptr);
    // One file of the 56 is missing; the loads after it still go ahead.
    EXPECT_EQ(Loaded(), 55);
    EXPECT_EQ(NameOf(kPSPassv0), "Passv0");
    EXPECT_EQ(NameOf(kPSBumpedDecal), "BumpedDecal");

    // Selecting a slot sets its shader, or none for a null slot.
    SetPixelShaderById(kPSFog);
    EXPECT_EQ(RecordingDevice::ShaderName(m_recording->state.pixelShader), "Fog");
    SetPixelShaderById(kPSBlur);
    // The null slot must clear the Fog shader selected just before, or draws would go on using it.
    EXPECT_EQ(m_recording->state.pixelShader, nullptr);
    // The ocean's two shaders: the table's one-pass shader and the two-pass one loaded beside the table.
    SetOceanPixelShader(true);
    // The two-pass shader is present although Blur failed, so one missing file does not stop its
    // load either.
    EXPECT_EQ(RecordingDevice::ShaderName(m_recording->state.pixelShader), kOceanTwoPassPixelShader);
    SetOceanPixelShader(false);
    EXPECT_EQ(RecordingDevice::ShaderName(m_recording->state.pixelShader), "BumpyShinyOcean");

    // A release clears every slot; a file gone by the next load stays null.
    ReleasePixelShaders();
    EXPECT_EQ(Loaded(), 0);
    std::remove(m_dir.Join("shaderpc/Fog.pso").c_str());
    LoadPixelShaders();
    EXPECT_EQ(GetPixelShader(kPSFog), nullptr);
    // Blur is still missing from the first part and Fog is now gone as well: 56 - 2 = 54.
    EXPECT_EQ(Loaded(), 54);
}

TEST_F(PixelShaderTest, FallbackFilesLoadWithoutPixelShader2OrWhenForced)
{
    WriteAll(true);
    struct Case
    {
        DWORD psVersion;
        int force;
        bool fallback;
    };
    // The fallback is chosen by a pixel shader version below 2.0 or by the setting: 2.0 unforced
    // keeps the primary files, 1.4 unforced drops to the fallbacks, and 3.0 does so only because
    // it is forced.
    const Case cases[] = {
        {D3DPS_VERSION(2, 0), 0, false}, {D3DPS_VERSION(1, 4), 0, true}, {D3DPS_VERSION(3, 0), 1, true}};
    for (const Case& c : cases)
    {
        // The caps are changed before the device is created, so that the new device reports them.
        m_d3d->Adapter(0).caps.PixelShaderVersion = c.psVersion;
        CreateDevice();
        SettingsSerializer::WriteInt("Render", "ForceShader1", c.force);
        LoadPixelShaders();
        // The table is full in both modes, because a shader without a "1_1" file, such as Passv0,
        // loads its primary file.
        EXPECT_EQ(Loaded(), kPixelShaderCount) << c.psVersion;
        EXPECT_EQ(NameOf(kPSBumpedDecal), c.fallback ? "BumpedDecal1_1" : "BumpedDecal") << c.psVersion;
        EXPECT_EQ(NameOf(kPSIrradianceSphereMapColor),
                  c.fallback ? "IrradianceSphereMapColor1_1" : "IrradianceSphereMapColor");
        EXPECT_EQ(NameOf(kPSPassv0), "Passv0");
        // Released before the next turn creates another device, so that no shader outlives the
        // device it came from.
        ReleasePixelShaders();
    }
    EXPECT_EQ(m_debugOutput, "");
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
}

TEST_F(PixelShaderTest, ADeviceRefusalIsReportedAndReloadingDoesNotLeak)
{
    WriteAll(false);
    // The injected refusal hits a single creation and is then used up. Passt1 alone is lost, and
    // the later load succeeds.
    m_d3d->InjectResult("CreatePixelShaderByName", D3DERR_INVALIDCALL, 1, 3);
    LoadPixelShaders();
    EXPECT_EQ(m_debugOutput, "CreatePixelShader() fails: shaderpc\\Passt1.pso\n");
    EXPECT_EQ(GetPixelShader(kPSPasst1), nullptr);
    EXPECT_EQ(Loaded(), 55);
    // Loaded again with no release in between, so the load itself has to drop the old objects. Had
    // it kept them, the count below would be 56 + 57 = 113.
    LoadPixelShaders();
    EXPECT_EQ(Loaded(), 56);
    EXPECT_EQ(m_recording->LiveResourceCount(), 57u) << "the table's 56 and the two-pass ocean's";
}

class VertexProgramTableTest : public DrawFixture
{
protected:
    // A single three-float position at offset 0, closed by the end marker that Direct3D needs to
    // find the end of the array.
    static constexpr D3DVERTEXELEMENT9 kPositionOnly[2] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
};

TEST_F(VertexProgramTableTest, SlotsAreTakenFromOneUpAndBoundWithTheirObjects)
{
    ResetVertexProgramTable();
    // The count is the table's size and not the number of slots in use: it is 16 before anything
    // is taken.
    EXPECT_EQ(GetVertexProgramTableCount(), 16);
    // Index 0 stands for no program, so it is never handed out and the first slot taken is 1.
    EXPECT_FALSE(IsVertexProgramSlot(0));
    const int first = AllocVertexProgramSlot();
    const int second = AllocVertexProgramSlot();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    ASSERT_TRUE(CreateVertexProgramObjects(first, "FFTex1VP", nullptr, 0, kPositionOnly));

    // Cleared so that the empty call list checked further down reflects the bind of index 0 alone.
    m_recording->ClearRecords();
    BindVertexProgram(first);
    EXPECT_TRUE(IsVertexProgramActive());
    EXPECT_EQ(RecordingDevice::ShaderName(m_recording->state.vertexShader), "FFTex1VP");
    EXPECT_NE(m_recording->state.vertexDeclaration, nullptr);

    // Index 0 sends nothing to the device and clears the active flag.
    m_recording->ClearRecords();
    BindVertexProgram(0);
    EXPECT_FALSE(IsVertexProgramActive());
    EXPECT_TRUE(m_recording->calls.empty());

    // Freed slots and indices at or past the count are not slots; a freed slot is taken again first.
    const int freed[] = {first, 99, -4};
    // The entries 99 and -4 lie outside the table and must be passed over without harm to slot 2.
    FreeVertexPrograms(3, freed);
    EXPECT_FALSE(IsVertexProgramSlot(first));
    EXPECT_FALSE(IsVertexProgramSlot(GetVertexProgramTableCount()));
    EXPECT_TRUE(IsVertexProgramSlot(second));
    EXPECT_EQ(AllocVertexProgramSlot(), first);
    // Slots 1 and 2 are taken, so 13 more fill 3 to 15. The next request finds no free slot and
    // grows the table by one, giving index 16 and a count of 17.
    for (int i = 3; i < 16; ++i)
        AllocVertexProgramSlot();
    EXPECT_EQ(AllocVertexProgramSlot(), 16);
    EXPECT_EQ(GetVertexProgramTableCount(), 17);
    ClearVertexProgramTable();
    // The objects of the first slot went with FreeVertexPrograms, and the slots taken afterwards
    // never had any.
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
}

TEST_F(VertexProgramTableTest, FailedCreationReportsFalse)
{
    ResetVertexProgramTable();
    const int slot = AllocVertexProgramSlot();
    // An injected result is used up by one call, so the declaration fails here, the shader fails
    // in the next attempt, and the same slot succeeds later.
    m_d3d->InjectResult("CreateVertexDeclaration", D3DERR_INVALIDCALL);
    EXPECT_FALSE(CreateVertexProgramObjects(slot, "FFVP", nullptr, 0, kPositionOnly));
    m_d3d->InjectResult("CreateVertexShaderByName", D3DERR_INVALIDCALL);
    EXPECT_FALSE(CreateVertexProgramObjects(slot, "FFVP", nullptr, 0, kPositionOnly));
    // Index 0 and an index past the table are refused with no error injected.
    EXPECT_FALSE(CreateVertexProgramObjects(0, "FFVP", nullptr, 0, kPositionOnly));
    EXPECT_FALSE(CreateVertexProgramObjects(40, "FFVP", nullptr, 0, kPositionOnly));
    EXPECT_TRUE(CreateVertexProgramObjects(slot, "FFVP", nullptr, 0, kPositionOnly));
    // Creating again replaces the slot's objects without leaking them.
    EXPECT_TRUE(CreateVertexProgramObjects(slot, "FFVP", nullptr, 0, kPositionOnly));
    // One declaration and one shader. The failed attempts and the replaced pair have left nothing
    // alive.
    EXPECT_EQ(m_recording->LiveResourceCount(), 2u);
}

} // namespace

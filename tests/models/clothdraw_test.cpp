// A cloth part draws its simulated shape: the cloth pass writes the simulated positions and normals into the
// cloth's vertex buffer, from which the mesh's indices are drawn.
#include "models/modelfixture.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/devicecaps.h"
#include "platform/win32/files.h"
#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/rendermodelmaterials.h"
#include "render/vertexprogrammanager.h"
#include "support/samplemarsh.h"

#include <gtest/gtest.h>

#include <cstring>
#include "render/material.h"

namespace
{
using namespace vesktest;

// Meshes draw through the fixed-function replacement programs.
class ClothDrawTest : public ModelFixture
{
protected:
    // SetUpFixedFunctionPrograms hands back the capability mask to restore, so its result has to
    // be kept until TearDown.
    void SetUp() override
    {
        ModelFixture::SetUp();
        m_savedMask = SetUpFixedFunctionPrograms(m_dir, {"FFVP", "FFTex1VP", "FFLitVP", "FFDiffuseTex1VP"});
        ASSERT_TRUE(D3DRender::CreateMatrixStacks());
        InstallRendererModelMaterials();
    }
    // Undoes the process-wide renderer state that SetUp installed, so later tests don't inherit
    // it. The capability mask goes back before ResetDeviceCapsCache, so an answer worked out
    // afterwards comes from the restored mask.
    void TearDown() override
    {
        UninstallRendererModelMaterials();
        VertexProgramManager::Get().Release();
        D3DRender::SetVertexProgramPath(false);
        D3DRender::ReleaseMatrixStacks();
        D3DRender::ClearVertexProgramTable();
        SetModuleFileNameOverride("");
        D3DRender::g_State.capsMask = m_savedMask;
        ResetDeviceCapsCache();
        ModelFixture::TearDown();
    }
    uint32_t m_savedMask = 0;
};

TEST_F(ClothDrawTest, TheSimulatedShapeIsWrittenIntoTheClothsBufferBeforeItsDraw)
{
    Add(SimpleModel("flag", {QuadNode("cloth", 0.0f, kMdlCloth)}));
    Model* model = LoadModel("flag");
    ASSERT_NE(model, nullptr);
    ClothNode* node = AsCloth(model->m_pRoot->m_apChildren[0]);
    ASSERT_NE(node, nullptr);
    ClothPart cloth(node);
    // A fabric material, which draws cloth through its own program.
    Material* material = ModelMaterials().CreateMaterialCopy(nullptr);
    ASSERT_NE(material, nullptr);
    material->RenderPathID = 14;
    cloth.SetMaterial(material);
    // The test gives up its own hold on the material only after the cloth has been handed it,
    // because DrawSimulated below still draws with it.
    ModelMaterials().DropMaterial(material);
    // The loops below index four corners, so a cloth of another size has to stop the test here.
    ASSERT_EQ(cloth.m_avPositions.size(), 4u);
    ASSERT_NE(cloth.m_hVertexBuffer, -1);
    // The wind has blown the cloth up and sideways.
    for (size_t i = 0; i < 4; ++i)
    {
        // The corners rise by 2, 3, 4 and 5, so a vertex written to the wrong slot fails the
        // comparison below.
        cloth.m_avPositions[i] += Vector{0.5f, 0.0f, 2.0f + float(i)};
        cloth.m_avNormals[i] = Vector::XAxis;
    }
    // Clears what was recorded up to here, so that AllDrawsValid judges this draw alone.
    m_recording->ClearRecords();
    m_device->BeginScene();
    cloth.DrawSimulated();
    m_device->EndScene();

    const MeshNode* mesh = cloth.GetMeshNode();
    const int32_t stride = mesh->m_pStreamTable->stride[0];
    // The cloth's vertices begin m_nVertexOffset bytes into the buffer. Vertex i then starts at i
    // times the stride, and each component sits at its own offset within the vertex: the position
    // of vertex 2 is at 2 * stride + the position offset.
    const uint8_t* bytes = BufferBytes(cloth.m_hVertexBuffer) + cloth.m_nVertexOffset;
    for (size_t i = 0; i < 4; ++i)
    {
        float position[3];
        float normal[3];
        std::memcpy(position, bytes + i * size_t(stride) + mesh->m_aComponentOffset[kCompPosition], 12);
        std::memcpy(normal, bytes + i * size_t(stride) + mesh->m_aComponentOffset[kCompNormal], 12);
        EXPECT_EQ((Vector{position[0], position[1], position[2]}), cloth.m_avPositions[i]) << i;
        EXPECT_EQ(normal[0], 1.0f) << i;
    }
    // The bytes pointer must not be read past this unlock.
    D3DRender::UnlockBuffer(cloth.m_hVertexBuffer);
    EXPECT_TRUE(AllDrawsValid(*m_recording));
}

} // namespace

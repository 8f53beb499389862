/*
 * Checks how the 2D overlay takes over the device state and gives it back. One test sets a device
 * viewport and expects it as the base entry of the clip stack, with y turned to count from the
 * bottom and the current vertex program dropped. The other sets up a perspective and a moved view,
 * enters the Lite2D bracket, and compares the recorded states and matrices inside it and after it.
 * The bracket calls have to come in pairs, since the end call restores the projection that the
 * begin call replaced.
 */
#include "render/guioverlay.h"

#include <cstring>

#include "d3drender_fixture.h"
#include "render/vertexprogrammanager.h"

namespace
{

using GuiOverlayTest = vesktest::D3DRenderFixture;
using namespace D3DRender;

// Compares bit for bit, so 0 and -0 would differ; it suits matrices that are copied or built by
// the same function.
bool SameMatrix(const D3DMATRIX& a, const D3DMATRIX& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

D3DMATRIX IdentityMatrix()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

TEST_F(GuiOverlayTest, SetupGuiViewportMakesTheDeviceViewportTheBaseAndForgetsTheVertexProgram)
{
    SetViewport(10, 20, 300, 200);
    // Binding a program first gives the setup call something to forget.
    VertexProgramManager::Get().Find("FFTex1VP")->Bind();
    ASSERT_NE(VertexProgramManager::Get().GetCurrent(), nullptr);
    m_recording->ClearRecords();

    SetupGuiViewport();
    ASSERT_EQ(GetGuiClipTop(), 0);
    const GuiClipEntry* base = GetGuiClipEntry(0);
    // y is measured from the bottom of the 480-pixel target.
    EXPECT_EQ(base->x, 10);
    EXPECT_EQ(base->y, 480 - 20 - 200);
    EXPECT_EQ(base->width, 300);
    EXPECT_EQ(base->height, 200);
    EXPECT_EQ(base->depth, 0);
    EXPECT_FLOAT_EQ(GetGuiOpacity(), 1.0f);
    EXPECT_EQ(VertexProgramManager::Get().GetCurrent(), nullptr);
    EXPECT_EQ(m_recording->CountCalls("SetVertexShader"), 1u);
    EXPECT_EQ(m_recording->state.vertexShader, nullptr);
    // Valid indices end at kGuiClipStackSize - 1; the first one past the end gives null.
    EXPECT_EQ(GetGuiClipEntry(kGuiClipStackSize), nullptr);
}

TEST_F(GuiOverlayTest, TheLite2DBracketSwitchesToAFlatStateAndBack)
{
    ASSERT_TRUE(CreateMatrixStacks());
    SetPerspective(60.0, 4.0 / 3.0, 1.0, 100.0);
    const D3DMATRIX perspective = m_recording->state.Transform(D3DTS_PROJECTION);
    SetMatrixMode(kMatrixView);
    TranslateLocal(0.0f, 0.0f, -5.0f);
    ApplyMatrixMode(kMatrixView);

    BeginLite2D();
    // The pointer looks into the live recording, so the reads after EndLite2D see the restored
    // values.
    const DWORD* states = m_recording->state.renderStates;
    EXPECT_EQ(states[D3DRS_LIGHTING], 0u);
    EXPECT_EQ(states[D3DRS_ZENABLE], DWORD(D3DZB_FALSE));
    EXPECT_EQ(states[D3DRS_ALPHABLENDENABLE], 1u);
    EXPECT_EQ(states[D3DRS_SRCBLEND], DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(states[D3DRS_DESTBLEND], DWORD(D3DBLEND_INVSRCALPHA));
    D3DXMATRIX ortho;
    D3DXMatrixOrthoOffCenterRH(&ortho, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    EXPECT_TRUE(SameMatrix(m_recording->state.Transform(D3DTS_PROJECTION), ortho));
    EXPECT_TRUE(SameMatrix(m_recording->state.Transform(D3DTS_VIEW), IdentityMatrix()));
    EXPECT_TRUE(SameMatrix(m_recording->state.Transform(D3DTS_WORLD), IdentityMatrix()));
    EXPECT_EQ(GetMatrixMode(), kMatrixWorld);

    // A 2D quad drawn in the bracket, inside the frame's scene, covers the unit square.
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    m_device->SetFVF(D3DFVF_XYZ);
    const float quad[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);

    EndLite2D();
    EXPECT_TRUE(SameMatrix(m_recording->state.Transform(D3DTS_PROJECTION), perspective));
    // The view does not return to the translation set before the bracket; it stays identity.
    EXPECT_TRUE(SameMatrix(m_recording->state.Transform(D3DTS_VIEW), IdentityMatrix()));
    EXPECT_EQ(states[D3DRS_LIGHTING], 1u);
    EXPECT_EQ(states[D3DRS_ZENABLE], DWORD(D3DZB_TRUE));
    EXPECT_EQ(GetMatrixMode(), kMatrixWorld);
}

} // namespace

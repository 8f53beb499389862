/*
 * Checks the matrix stacks and the viewport against a device that records what it is sent. The
 * tests select a stack by mode, change its top with the local operations, and then compare either
 * the top itself, the vertex-shader registers after an upload, or the fixed-function transforms.
 * Expected matrices come from D3DX, which multiplies row vectors from the left, so world stands
 * before view and view before projection. The mode is shared state that outlives each call, so the
 * order of SetMatrixMode calls matters within a test.
 */
#include <cmath>

#include "base/vectormath.h"
#include "d3drender_fixture.h"

namespace
{

using namespace D3DRender;

// Adds the matrix stacks to the device fixture, with helpers that read matrices back from the
// recorded registers.
class D3DRenderMatricesTest : public vesktest::D3DRenderFixture
{
protected:
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on missing
        // stacks. The tests also rely on the tops starting as the identity.
        ASSERT_TRUE(CreateMatrixStacks());
    }

    // The four vertex-shader registers from `first` as a matrix (one register a row).
    D3DXMATRIX Registers(UINT first) const
    {
        D3DXMATRIX m;
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                m.m[row][column] = m_recording->state.vsConstantsF[first + row][column];
        return m;
    }

    // Uploads hold the transpose of the stack matrices, so a register holds one matrix column.
    static D3DXMATRIX Transposed(const D3DXMATRIX& m)
    {
        D3DXMATRIX t;
        D3DXMatrixTranspose(&t, &m);
        return t;
    }

    // v * M for a point.
    static D3DXVECTOR3 Apply(const D3DXMATRIX& m, float x, float y, float z)
    {
        const D3DXVECTOR3 v(x, y, z);
        D3DXVECTOR3 out;
        // The point gets w = 1, so translations count, and the result is divided by its w.
        D3DXVec3TransformCoord(&out, &v, &m);
        return out;
    }

    // The tolerance is absolute and covers the rounding of sines, cosines and products; a failure
    // prints the row and column of the element.
    static void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b)
    {
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(a.m[row][column], b.m[row][column], 1e-5f) << row << "," << column;
    }

    static void ExpectNear(const D3DXVECTOR3& v, float x, float y, float z)
    {
        EXPECT_NEAR(v.x, x, 1e-5f);
        EXPECT_NEAR(v.y, y, 1e-5f);
        EXPECT_NEAR(v.z, z, 1e-5f);
    }
};

TEST_F(D3DRenderMatricesTest, IdentityWorldAndViewPutTheTransposedProjectionInC0ToC3)
{
    SetPerspective(60.0, 4.0 / 3.0, 0.1, 100.0);
    D3DXMATRIX projection;
    // SetPerspective takes degrees and D3DX takes radians, hence the conversion.
    D3DXMatrixPerspectiveFovRH(&projection, static_cast<float>(60.0 * 3.141592653589793 / 180.0), 4.0f / 3.0f,
                               0.1f, 100.0f);
    ExpectNear(D3DXMATRIX(m_recording->state.Transform(D3DTS_PROJECTION)), projection);
    ExpectNear(*GetTopMatrixOf(kMatrixProjection), projection);

    UploadTransformConstants();
    ExpectNear(Registers(kRegClipTransform), Transposed(projection));
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // No transpose is needed here, as the identity is its own.
    ExpectNear(Registers(kRegEyeTransform), identity);
}

TEST_F(D3DRenderMatricesTest, UploadsMultiplyWorldThenViewThenProjection)
{
    SetOrtho(0.0, 640.0, 0.0, 480.0, -1.0, 1.0);
    SetMatrixMode(kMatrixView);
    TranslateLocal(0.0f, 0.0f, -5.0f);
    SetMatrixMode(kMatrixWorld);
    ScaleLocal(2.0f, 2.0f, 2.0f);
    RotateAxisLocal(0.5f, 0.0f, 0.0f, 1.0f);

    UploadTransformConstants();
    UploadNormalTransform(kRegNormalTransform);

    const D3DXMATRIX world = *GetTopMatrixOf(kMatrixWorld);
    const D3DXMATRIX view = *GetTopMatrixOf(kMatrixView);
    const D3DXMATRIX projection = *GetTopMatrixOf(kMatrixProjection);
    // The order shows in the translation: world * view keeps z at -5, while view * world would
    // scale it to -10.
    const D3DXMATRIX worldView = world * view;
    ExpectNear(Registers(kRegEyeTransform), Transposed(worldView));
    ExpectNear(Registers(kRegClipTransform), Transposed(worldView * projection));
    D3DXMATRIX inverse;
    ASSERT_NE(D3DXMatrixInverse(&inverse, nullptr, &worldView), nullptr);
    ExpectNear(Registers(kRegNormalTransform), Transposed(inverse));

    // A singular world-view gives the identity instead of garbage.
    ScaleLocal(0.0f, 1.0f, 1.0f);
    // The world stack is still selected, so the zero x scale lands there and brings the world-view
    // determinant to 0, which leaves nothing to invert.
    UploadNormalTransform(20);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExpectNear(Registers(20), identity);
}

TEST_F(D3DRenderMatricesTest, LocalOperationsApplyLastFirstToAVertex)
{
    SetMatrixMode(kMatrixWorld);
    LoadIdentity();
    TranslateLocal(10.0f, 0.0f, 0.0f);
    RotateAxisLocal(static_cast<float>(3.141592653589793 / 2.0), 0.0f, 0.0f, 1.0f);
    // Rotate (1, 0, 0) to (0, 1, 0) first, then translate.
    ExpectNear(Apply(*GetTopMatrix(), 1.0f, 0.0f, 0.0f), 10.0f, 1.0f, 0.0f);

    // The rigid transform of a rotation and a position: rotate, then move.
    LoadIdentity();
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), and adding (1, 2, 3) gives (1, 3, 3).
    MultTransformLocal(Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, kPi / 2.0f), Vector{1.0f, 2.0f, 3.0f});
    ExpectNear(Apply(*GetTopMatrix(), 1.0f, 0.0f, 0.0f), 1.0f, 3.0f, 3.0f);

    // MultMatrixLocal takes a copy, so the top may be passed.
    MultMatrixLocal(GetTopMatrix());
    // The top is now applied twice. The origin moves to (1, 2, 3), turns to (-2, 1, 3), and moves
    // again to (-1, 3, 6).
    ExpectNear(Apply(*GetTopMatrix(), 0.0f, 0.0f, 0.0f), -1.0f, 3.0f, 6.0f);
}

TEST_F(D3DRenderMatricesTest, ScaleLocalOfOneIsSkippedAndProjectionModeRefusesRotations)
{
    SetMatrixMode(kMatrixWorld);
    // One factor other than 1 is enough for the scale to be applied.
    ScaleLocal(1.0f, 1.0f, 2.0f);
    ExpectNear(Apply(*GetTopMatrix(), 1.0f, 1.0f, 1.0f), 1.0f, 1.0f, 2.0f);
    const D3DXMATRIX before = *GetTopMatrix();
    ScaleLocal(1.0f, 1.0f, 1.0f);
    // Compared exactly and not within a tolerance, since a skipped scale leaves the elements
    // untouched.
    EXPECT_EQ(*GetTopMatrix(), before);

    SetMatrixMode(kMatrixProjection);
    LoadIdentity();
    const D3DXMATRIX identity = *GetTopMatrix();
    RotateAxisLocal(1.0f, 0.0f, 0.0f, 1.0f);
    MultTransformLocal(Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, 1.0f), Vector{1.0f, 2.0f, 3.0f});
    EXPECT_EQ(*GetTopMatrix(), identity);
    // Translation is still accepted in projection mode; only the rotation and the rigid transform
    // above were refused.
    TranslateLocal(1.0f, 0.0f, 0.0f);
    EXPECT_NE(*GetTopMatrix(), identity);

    // Outside 0..3 the stack operations do nothing, and LoadMatrix loads the world stack.
    SetMatrixMode(7);
    EXPECT_EQ(GetTopMatrix(), nullptr);
    PushMatrix();
    TranslateLocal(1.0f, 1.0f, 1.0f);
    LoadMatrix(&identity);
    // The world top held the (1, 1, 2) scale until now, so finding the identity proves that the
    // load went there.
    EXPECT_EQ(*GetTopMatrixOf(kMatrixWorld), identity);
}

TEST_F(D3DRenderMatricesTest, PopInProjectionModeResendsTheProjection)
{
    SetPerspective(45.0, 1.0, 1.0, 10.0);
    const D3DXMATRIX perspective = *GetTopMatrixOf(kMatrixProjection);
    SetMatrixMode(kMatrixProjection);
    PushMatrix();
    // Replaces the pushed copy; the perspective stays in the entry below it.
    SetOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
    // Dropped here so that the single write counted below can only come from the pop.
    m_recording->ClearRecords();

    PopMatrix();
    EXPECT_EQ(GetMatrixMode(), kMatrixProjection);
    ASSERT_EQ(m_recording->transformWrites.size(), 1u);
    EXPECT_EQ(m_recording->transformWrites[0].state, D3DTS_PROJECTION);
    // Without the resend the device would keep the orthographic matrix while the stack top is the
    // perspective again.
    EXPECT_EQ(D3DXMATRIX(m_recording->state.Transform(D3DTS_PROJECTION)), perspective);

    // Pops of other modes send nothing.
    SetMatrixMode(kMatrixWorld);
    PushMatrix();
    PopMatrix();
    // The records were not cleared, so the one write is still that of the projection pop.
    EXPECT_EQ(m_recording->transformWrites.size(), 1u);
}

TEST_F(D3DRenderMatricesTest, ViewScaleAndCameraView)
{
    SetViewScale(0.5f, 1.0f);
    SetMatrixMode(kMatrixView);
    LoadIdentity();
    // LoadIdentity in view mode starts from the view scale and not from a plain identity.
    EXPECT_FLOAT_EQ(GetTopMatrix()->m[0][0], 0.5f);
    EXPECT_FLOAT_EQ(GetTopMatrix()->m[1][1], 1.0f);
    // Put back to 1 so that the camera checks below see an unscaled view.
    SetViewScale(1.0f, 1.0f);

    // The camera position maps to the origin and its rotated axes to the view axes.
    SetMatrixMode(kMatrixWorld);
    const Vector position{3.0f, -2.0f, 5.0f};
    const Quaternion orientation = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, kPi / 2.0f);
    SetCameraView(position, orientation);
    EXPECT_EQ(GetMatrixMode(), kMatrixView);
    const D3DXMATRIX view = *GetTopMatrix();
    ExpectNear(Apply(view, 3.0f, -2.0f, 5.0f), 0.0f, 0.0f, 0.0f);
    Vector forward;
    Quaternion::Rotate(forward, orientation, Vector{0.0f, 1.0f, 0.0f});
    // The quarter turn takes the camera's +y axis to (-1, 0, 0), so the point tested is (2, -2,
    // 5), one unit ahead of the camera, and it must land on the view's +y axis.
    ExpectNear(Apply(view, 3.0f + forward.x, -2.0f + forward.y, 5.0f + forward.z), 0.0f, 1.0f, 0.0f);
}

TEST_F(D3DRenderMatricesTest, ApplyMatrixModeSendsTheTopAsAFixedFunctionTransform)
{
    SetMatrixMode(kMatrixWorld);
    TranslateLocal(1.0f, 2.0f, 3.0f);
    SetMatrixMode(kMatrixTexture);
    ScaleLocal(2.0f, 2.0f, 1.0f);
    // A mode that is applied nowhere below, so the check on GetMatrixMode() shows that
    // ApplyMatrixMode leaves the selection alone.
    SetMatrixMode(kMatrixView);

    ApplyMatrixMode(kMatrixWorld);
    EXPECT_EQ(D3DXMATRIX(m_recording->state.Transform(D3DTS_WORLD)), *GetTopMatrixOf(kMatrixWorld));
    EXPECT_EQ(GetMatrixMode(), kMatrixView);

    // Texture transforms only for stages holding a texture.
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    m_device->SetTexture(2, texture);
    m_recording->ClearRecords();
    ApplyMatrixMode(kMatrixTexture);
    ASSERT_EQ(m_recording->transformWrites.size(), 1u);
    EXPECT_EQ(m_recording->transformWrites[0].state, D3DTS_TEXTURE2);
    EXPECT_EQ(D3DXMATRIX(m_recording->transformWrites[0].matrix), *GetTopMatrixOf(kMatrixTexture));
    // The stage is cleared before the test gives up its own reference, so no binding to the
    // texture stays behind.
    m_device->SetTexture(2, nullptr);
    texture->Release();
}

TEST_F(D3DRenderMatricesTest, ViewportIsSetRememberedAndReadBackFromTheBottom)
{
    SetViewport(0, 0, 200, 100);
    EXPECT_EQ(m_recording->state.viewport.Width, 200u);
    EXPECT_EQ(m_recording->state.viewport.MaxZ, 1.0f);
    // SetViewport also puts a set of fixed states in place. The stage state is read from the
    // Dx9_State shadow, the others from the device.
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_CULLMODE], static_cast<DWORD>(D3DCULL_CW));
    EXPECT_EQ(Dx9_State::s_stageStates[0][D3DTSS_ALPHAOP], static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_DIFFUSEMATERIALSOURCE],
              static_cast<DWORD>(D3DMCS_MATERIAL));
    EXPECT_EQ(m_recording->state.renderStates[D3DRS_AMBIENTMATERIALSOURCE],
              static_cast<DWORD>(D3DMCS_MATERIAL));

    int32_t rect[4] = {};
    GetViewport(rect); // the back buffer is 480 high
    EXPECT_EQ(rect[0], 0);
    // The y comes back measured from the bottom edge: 480 - 0 - 100 = 380.
    EXPECT_EQ(rect[1], 380);
    EXPECT_EQ(rect[2], 200);
    EXPECT_EQ(rect[3], 100);

    PushViewportRecord(D3DVIEWPORT9{1, 2, 3, 4, 0.0f, 1.0f});
    // With a record on the stack, SetViewport overwrites the top one instead of adding another:
    // the count stays 1 and X goes from 1 to 10.
    SetViewport(10, 20, 30, 40);
    ASSERT_EQ(GetViewportStackCount(), 1);
    EXPECT_EQ(GetViewportStackEntry(0)->X, 10u);
    EXPECT_EQ(g_State.viewport.Height, 40u);

    // Without an engine device nothing happens.
    g_State.engineDevice = nullptr;
    SetViewport(1, 1, 1, 1);
    SetPerspective(60.0, 1.0, 1.0, 2.0);
    EXPECT_EQ(m_recording->state.viewport.X, 10u);
    EXPECT_EQ(GetViewportStackEntry(0)->X, 10u);
}

} // namespace

/*
 * Checks D3DX helpers against values worked out by hand: first matrices, quaternions and the
 * matrix stack, then surface and texture filtering, conversion and saving. The maths tests need no
 * device, while the texture tests share a fixture that builds a 64 by 32 recording device for each
 * test. Texels usually enter as 32-bit values through Fill or MakeSurface, pass through the D3DX
 * call under test, and come back through Read, a direct lock or the bytes of a saved file. ASSERT
 * guards results that later lines depend on, and EXPECT lets the remaining checks run. Textures
 * and surfaces are released in the test body, before TearDown drops the device.
 */
#include "platform/d3d9/formats.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/d3dx/d3dx9.h"
#include "support/jpegread.h"
#include "support/presentparams.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{

::testing::AssertionResult MatricesNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f)
{
    // Stops at the first element outside the absolute tolerance. The message counts rows and
    // columns from one, so "element 43" is the field _43, stored as m[3][2].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::fabs(actual.m[r][c] - expected.m[r][c]) > tolerance)
                return ::testing::AssertionFailure()
                       << "element " << r + 1 << c + 1 << ": " << actual.m[r][c] << " vs " << expected.m[r][c];
    return ::testing::AssertionSuccess();
}

TEST(D3DXMatrix, RightHandedProjectionsMapDepthToZeroOne)
{
    D3DXMATRIX m;
    // With a 90 degree field of view the y scale is cot(45) = 1, and the aspect of 2 halves it for
    // x. Depth uses 3 / (1 - 3) = -1.5 for both the scale and the offset.
    D3DXMatrixPerspectiveFovRH(&m, D3DX_PI / 2, 2.0f, 1.0f, 3.0f);
    EXPECT_TRUE(MatricesNear(m, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1, 0, 0, -1.5f, 0)));
    // Right-handed view space looks down negative z, so the near and far planes lie at -1 and -3.
    // At the far plane z becomes 4.5 - 1.5 = 3 and w is 3, giving depth 1; x is divided by the
    // same w.
    D3DXVECTOR3 nearPoint(0, 0, -1), farPoint(0.5f, 0, -3), out;
    D3DXVec3TransformCoord(&out, &nearPoint, &m);
    EXPECT_NEAR(out.z, 0.0f, 1e-6f);
    D3DXVec3TransformCoord(&out, &farPoint, &m);
    EXPECT_NEAR(out.z, 1.0f, 1e-6f);
    EXPECT_NEAR(out.x, 0.5f * 0.5f / 3.0f, 1e-6f);

    // A screen-shaped orthographic projection: top-left (0, 0) to (-1, 1), bottom-right to (1, -1).
    D3DXMatrixOrthoOffCenterRH(&m, 0, 640, 480, 0, 0, 1);
    EXPECT_TRUE(MatricesNear(m, D3DXMATRIX(2.0f / 640, 0, 0, 0, 0, -2.0f / 480, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1)));
    D3DXVECTOR3 corner(640, 480, -1);
    D3DXVec3TransformCoord(&out, &corner, &m);
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, -1.0f, 1e-6f);
    EXPECT_NEAR(out.z, 1.0f, 1e-6f);
}

TEST(D3DXMatrix, RowVectorProductsInverseAndTranspose)
{
    // Row vectors: T * R translates first, then rotates.
    D3DXMATRIX t, r, tr;
    D3DXMatrixTranslation(&t, 1, 0, 0);
    D3DXMatrixRotationZ(&r, D3DX_PI / 2);
    D3DXMatrixMultiply(&tr, &t, &r);
    // The point moves to (2, 0, 0) and the quarter turn then carries it to (0, 2, 0). Rotating
    // first would give (1, 1, 0), so the result tells the two orders apart.
    D3DXVECTOR3 p(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &p, &tr);
    EXPECT_NEAR(out.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.y, 2.0f, 1e-6f);

    D3DXMATRIX s, st, inverse;
    // Scales of 2, 4 and 8 give the determinant 64. The inverse must undo the translation before
    // the scale, so its last row is -1/2, -2/4 and -3/8 rather than -1, -2 and -3.
    D3DXMatrixScaling(&s, 2, 4, 8);
    D3DXMatrixTranslation(&t, 1, 2, 3);
    D3DXMatrixMultiply(&st, &s, &t);
    float determinant = 0;
    ASSERT_NE(D3DXMatrixInverse(&inverse, &determinant, &st), nullptr);
    EXPECT_FLOAT_EQ(determinant, 64.0f);
    EXPECT_TRUE(MatricesNear(inverse, D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f,
                                                 -0.375f, 1)));
    D3DXMATRIX product = st * inverse, identity;
    EXPECT_TRUE(MatricesNear(product, *D3DXMatrixIdentity(&identity)));

    // A zero y scale makes the matrix impossible to invert. The call must return null and leave
    // the output as it was, and it must accept a null determinant pointer.
    D3DXMATRIX singular;
    D3DXMatrixScaling(&singular, 1, 0, 1);
    D3DXMATRIX untouched = st;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    EXPECT_EQ(untouched, st);

    D3DXMATRIX transposed;
    D3DXMatrixTranspose(&transposed, &st);
    EXPECT_EQ(transposed._14, 1.0f);
    EXPECT_EQ(transposed._34, 3.0f);
    // Output and input are the same matrix here, so writing elements straight over ones not yet
    // read would lose values and the comparison with st would fail.
    D3DXMatrixTranspose(&transposed, &transposed); // in place
    EXPECT_EQ(transposed, st);
}

TEST(D3DXMatrix, QuaternionsAgreeWithAxisRotations)
{
    // The last axis has length 3, so the two functions agree only if they treat an axis that is
    // not of unit length in the same way.
    const D3DXVECTOR3 axes[] = {{0, 0, 1}, {1, 0, 0}, {1, 2, -2}};
    for (const D3DXVECTOR3& axis : axes)
    {
        D3DXQUATERNION q;
        D3DXMATRIX fromQuaternion, fromAxis;
        D3DXQuaternionRotationAxis(&q, &axis, 0.7f);
        D3DXMatrixRotationQuaternion(&fromQuaternion, &q);
        D3DXMatrixRotationAxis(&fromAxis, &axis, 0.7f);
        EXPECT_TRUE(MatricesNear(fromQuaternion, fromAxis));
    }
    // Multiply(q1, q2) rotates by q1 first: its matrix is M(q1) * M(q2).
    D3DXQUATERNION q1, q2, q12, inverse;
    const D3DXVECTOR3 z(0, 0, 1), x(1, 0, 0);
    D3DXQuaternionRotationAxis(&q1, &z, D3DX_PI / 2);
    D3DXQuaternionRotationAxis(&q2, &x, D3DX_PI / 2);
    D3DXQuaternionMultiply(&q12, &q1, &q2);
    D3DXMATRIX m1, m2, m12;
    D3DXMatrixRotationQuaternion(&m1, &q1);
    D3DXMatrixRotationQuaternion(&m2, &q2);
    D3DXMatrixRotationQuaternion(&m12, &q12);
    EXPECT_TRUE(MatricesNear(m12, m1 * m2));
    D3DXQuaternionInverse(&inverse, &q1);
    // Reuses q12 for a rotation followed by its own inverse, which must be the identity
    // quaternion, with w equal to 1.
    D3DXQuaternionMultiply(&q12, &q1, &inverse);
    EXPECT_NEAR(q12.w, 1.0f, 1e-6f);

    // A zero vector has no direction, and dividing by its length would give NaN. The expected
    // result is the zero vector.
    D3DXVECTOR3 zero(0, 0, 0), normal;
    D3DXVec3Normalize(&normal, &zero);
    EXPECT_EQ(normal, zero);
}

TEST(D3DXMatrixStack, LocalOperationsApplyFirstAndPopStopsAtTheBottom)
{
    ID3DXMatrixStack* stack = nullptr;
    ASSERT_EQ(D3DXCreateMatrixStack(0, &stack), D3D_OK);
    EXPECT_TRUE(D3DXMatrixIsIdentity(stack->GetTop()));
    // The last matrix cannot be popped, so the stack has a usable top even after a failed Pop.
    EXPECT_EQ(stack->Pop(), D3DERR_INVALIDCALL);

    stack->TranslateLocal(1, 0, 0);
    const D3DXVECTOR3 axis(0, 0, 1);
    stack->RotateAxisLocal(&axis, D3DX_PI / 2); // applies before the translation
    // The rotation takes (1, 0, 0) to (0, 1, 0) and the earlier translation then moves it to (1,
    // 1, 0). Applied in call order, the result would be (0, 2, 0).
    D3DXVECTOR3 p(1, 0, 0), out;
    D3DXVec3TransformCoord(&out, &p, stack->GetTop());
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);
    EXPECT_NEAR(out.y, 1.0f, 1e-6f);

    // Push duplicates the top, so the scale builds on the existing transform and doubles (1, 1) to
    // (2, 2). Pop discards only that copy and the point maps to x = 1 again.
    ASSERT_EQ(stack->Push(), D3D_OK);
    stack->Scale(2, 2, 2); // applies after everything before
    D3DXVec3TransformCoord(&out, &p, stack->GetTop());
    EXPECT_NEAR(out.x, 2.0f, 1e-6f);
    EXPECT_NEAR(out.y, 2.0f, 1e-6f);
    ASSERT_EQ(stack->Pop(), D3D_OK);
    D3DXVec3TransformCoord(&out, &p, stack->GetTop());
    EXPECT_NEAR(out.x, 1.0f, 1e-6f);

    D3DXMATRIX loaded;
    D3DXMatrixScaling(&loaded, 3, 3, 3);
    stack->LoadMatrix(&loaded);
    EXPECT_EQ(*stack->GetTop(), loaded);
    stack->LoadIdentity();
    EXPECT_TRUE(D3DXMatrixIsIdentity(stack->GetTop()));
    // A count of zero shows that the test held the only reference, and that Push and Pop left none
    // behind.
    EXPECT_EQ(stack->Release(), 0u);
}

// A recording device for the texture helpers.
class D3DXTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(64, 32);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
    }
    void TearDown() override
    {
        // The device goes first because it was created from d3d, whose own reference is given up
        // last.
        device->Release();
        d3d->Release();
    }

    // Copies one row at a time because the pitch may exceed the row's width in bytes. The surface
    // must use a format of four bytes per texel, and texels must hold at least Width * Height
    // entries, packed without padding.
    static void Fill(IDirect3DSurface9* surface, const std::vector<uint32_t>& texels)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch, texels.data() + y * desc.Width,
                        desc.Width * 4);
        surface->UnlockRect();
    }

    // The reverse of Fill for one mip level: strips the pitch padding and returns tightly packed
    // texels, again for four-byte formats only. It uses EXPECT because ASSERT can only be used in
    // functions that return void.
    static std::vector<uint32_t> Read(IDirect3DTexture9* texture, UINT level)
    {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::vector<uint32_t> texels(desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            std::memcpy(texels.data() + y * desc.Width, static_cast<BYTE*>(locked.pBits) + y * locked.Pitch,
                        desc.Width * 4);
        texture->UnlockRect(level);
        return texels;
    }

    // Makes a lockable system-memory surface filled with the given texels. The caller owns the
    // returned reference and must release it.
    IDirect3DSurface9* MakeSurface(UINT width, UINT height, D3DFORMAT format, const std::vector<uint32_t>& argb)
    {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->CreateOffscreenPlainSurface(width, height, format, D3DPOOL_SYSTEMMEM, &surface, nullptr),
                  D3D_OK);
        Fill(surface, argb);
        return surface;
    }

    // Googletest constructs a new fixture object for every test, so this object already exists
    // when SetUp runs and no device state passes from one test to the next.
    RecordingDirect3D* d3d = new RecordingDirect3D();
    IDirect3DDevice9* device = nullptr;
};

TEST_F(D3DXTextureTest, FilterTextureBoxAveragesEachLevelFromTheOneAbove)
{
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full chain, here 4x4, 2x2 and 1x1.
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(texture->GetLevelCount(), 3u);
    // Quadrants: 2x2 blocks whose averages are easy to state; the top-left block mixes 0 and 0x40.
    const std::vector<uint32_t> top = {
        0xFF000000, 0xFF404040, 0x80FF0000, 0x80FF0000, //
        0xFF404040, 0xFF000000, 0x80FF0000, 0x80FF0000, //
        0x0000FF00, 0x0000FF00, 0xFF0000FF, 0xFF0000FF, //
        0x0000FF00, 0x0000FF00, 0xFF0000FF, 0xFF0000FF, //
    };
    IDirect3DSurface9* level0 = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(0, &level0), D3D_OK);
    Fill(level0, top);
    level0->Release();

    // The top-left block averages (0 + 0x40 + 0x40 + 0) / 4 = 0x20. Colour is not weighted by
    // alpha: the green block has alpha 0 and still adds its full 0xFF to the last level.
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_BOX), D3D_OK);
    EXPECT_EQ(Read(texture, 1), (std::vector<uint32_t>{0xFF202020, 0x80FF0000, 0x0000FF00, 0xFF0000FF}));
    // Each colour channel (0x20 + 0xFF + 0 + 0) / 4 rounds to 0x48; alpha (0xFF + 0x80 + 0 + 0xFF) / 4 = 0xA0.
    EXPECT_EQ(Read(texture, 2), (std::vector<uint32_t>{0xA0484848}));

    // Filtering again overwrites the lower levels from the unchanged level 0. Point sampling keeps
    // one texel of each block instead of a mean, so the mixed block now gives 0xFF000000 rather
    // than 0xFF202020.
    ASSERT_EQ(D3DXFilterTexture(texture, nullptr, 0, D3DX_FILTER_POINT), D3D_OK);
    EXPECT_EQ(Read(texture, 1), (std::vector<uint32_t>{0xFF000000, 0x80FF0000, 0x0000FF00, 0xFF0000FF}));
    // The levels are numbered 0 to 2, so 3 is not a valid source level.
    EXPECT_EQ(D3DXFilterTexture(texture, nullptr, 3, D3DX_FILTER_BOX), D3DERR_INVALIDCALL);
    texture->Release();
}

TEST_F(D3DXTextureTest, FilterTextureFillsCompressedCubeFaces)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3DXCreateCubeTexture(device, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &cube), D3D_OK);
    ASSERT_EQ(cube->GetLevelCount(), 4u);
    // Every channel is 0 or 255, values that survive DXT1's 5:6:5 endpoints exactly, so the faces
    // can be compared without a tolerance. A different colour for each face exposes any mix-up
    // between faces.
    const uint32_t colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFFFF00FF};
    for (UINT face = 0; face < 6; ++face)
    {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_EQ(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface), D3D_OK);
        const std::vector<uint32_t> texels(64, colours[face]);
        const RECT all = {0, 0, 8, 8};
        // The source is 8 texels of four bytes per row, hence the pitch of 32. The call compresses
        // them to DXT1 on the way in.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                            &all, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        surface->Release();
    }
    ASSERT_EQ(D3DXFilterTexture(cube, nullptr, D3DX_DEFAULT, D3DX_DEFAULT), D3D_OK);
    for (UINT face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked;
        // Level 3 is the 1x1 end of the chain. DXT1 still stores it as a whole 4x4 block, so it is
        // decoded rather than read as a texel.
        ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACES(face), 3, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        uint32_t texel;
        ASSERT_TRUE(DecodeToARGB(D3DFMT_DXT1, locked.pBits, locked.Pitch, 1, 1, &texel));
        EXPECT_EQ(texel, colours[face]) << "face " << face;
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 3);
    }
    cube->Release();
}

TEST_F(D3DXTextureTest, LoadSurfaceConvertsScalesAndKeysColours)
{
    // Halving both dimensions makes each destination texel the mean of a 2x2 block: the left one
    // all red, the right one half green and half keyed magenta.
    IDirect3DSurface9* source = MakeSurface(4, 2, D3DFMT_A8R8G8B8,
                                            {0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFFFF00FF, //
                                             0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFFFF00FF});
    IDirect3DSurface9* dest = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(2, 1, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &dest, nullptr), D3D_OK);
    // The magenta key makes (0, 255, 0) + (0, 0, 0) average to half green.
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr, D3DX_DEFAULT, 0xFFFF00FF),
              D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(dest->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const WORD* texels = static_cast<const WORD*>(locked.pBits);
    EXPECT_EQ(texels[0], 0xF800);
    // Green averages (255 + 255 + 0 + 0) / 4, rounded to 128. In six bits that is 128 * 63 / 255,
    // about 32, and 32 << 5 is 0x0400.
    EXPECT_EQ(texels[1], 0x0400) << "green 128 of 255 in six bits";
    dest->UnlockRect();

    // Three texels wide on a destination of two: the rectangle must be refused, not clipped.
    const RECT outside = {0, 0, 3, 1};
    EXPECT_EQ(D3DXLoadSurfaceFromSurface(dest, nullptr, &outside, source, nullptr, nullptr, D3DX_DEFAULT, 0),
              D3DERR_INVALIDCALL);
    source->Release();
    dest->Release();
}

TEST_F(D3DXTextureTest, RenderTargetsThatCannotBeLockedAreCopiedThroughSystemMemory)
{
    // The back buffer of this device is not lockable; D3DX still reads and writes it.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT locked;
    // Confirms the premise. If this lock succeeded, the calls below would no longer exercise the
    // copy through system memory.
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3DERR_INVALIDCALL);
    IDirect3DSurface9* blue = MakeSurface(2, 2, D3DFMT_A8R8G8B8, std::vector<uint32_t>(4, 0xFF0000FF));
    // The last 2x2 texels of the 64x32 back buffer, the same size as the blue surface, so no
    // scaling is needed.
    const RECT corner = {62, 30, 64, 32};
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, &corner, blue, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);

    IDirect3DSurface9* small = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(32, 16, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(small, nullptr, nullptr, back, nullptr, nullptr, D3DX_FILTER_POINT, 0), D3D_OK);
    ASSERT_EQ(small->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const DWORD* texels = static_cast<const DWORD*>(locked.pBits);
    // Halving 64x32 maps the blue corner to the single texel (31, 15). Pitch is in bytes, so it is
    // divided by 4 to index DWORDs, and the mask drops the unused X byte.
    EXPECT_EQ(texels[15 * locked.Pitch / 4 + 31] & 0xFFFFFFu, 0x0000FFu) << "the blue corner, halved";
    EXPECT_EQ(texels[0] & 0xFFFFFFu, 0u);
    small->UnlockRect();
    small->Release();
    blue->Release();
    back->Release();
}

// Converts to unsigned bytes so that values from 0x80 up compare and shift without sign extension.
std::vector<BYTE> ReadBytes(const std::string& path)
{
    const std::string text = vesktest::ReadFile(path);
    return std::vector<BYTE>(text.begin(), text.end());
}

// Reads a little-endian value byte by byte, which works at unaligned offsets such as 2. It does no
// bounds check, so callers assert the file size first.
uint32_t U32At(const std::vector<BYTE>& b, size_t offset)
{
    return uint32_t(b[offset]) | (uint32_t(b[offset + 1]) << 8) | (uint32_t(b[offset + 2]) << 16) |
           (uint32_t(b[offset + 3]) << 24);
}

TEST_F(D3DXTextureTest, SavesBmpTgaAndJpegFiles)
{
    // Files are saved under relative names but read back through dir.Join, so the test relies on
    // this object making its folder the current directory.
    vesktest::ScopedTempDir dir;
    IDirect3DSurface9* surface =
        MakeSurface(3, 2, D3DFMT_X8R8G8B8, {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00102030, 0x00405060, 0x00708090});

    ASSERT_EQ(D3DXSaveSurfaceToFileA("shot.bmp", D3DXIFF_BMP, surface, nullptr, nullptr), D3D_OK);
    std::vector<BYTE> bmp = ReadBytes(dir.Join("shot.bmp"));
    // Three texels of 3 bytes make 9, padded to 12. The second stored row therefore starts at 54 +
    // 12 = 66.
    ASSERT_EQ(bmp.size(), 14u + 40u + 2u * 12u) << "24-bit rows padded to 12 bytes";
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(U32At(bmp, 2), bmp.size());
    EXPECT_EQ(U32At(bmp, 10), 54u);
    EXPECT_EQ(U32At(bmp, 18), 3u);
    EXPECT_EQ(U32At(bmp, 22), 2u);
    EXPECT_EQ(bmp[28], 24);
    // Bottom-up: the first stored row is the image's second row, texels as B, G, R.
    EXPECT_EQ((std::vector<BYTE>(bmp.begin() + 54, bmp.begin() + 57)), (std::vector<BYTE>{0x30, 0x20, 0x10}));
    EXPECT_EQ((std::vector<BYTE>(bmp.begin() + 66, bmp.begin() + 69)), (std::vector<BYTE>{0x00, 0x00, 0xFF}));

    ASSERT_EQ(D3DXSaveSurfaceToFileA("snap.tga", D3DXIFF_TGA, surface, nullptr, nullptr), D3D_OK);
    std::vector<BYTE> tga = ReadBytes(dir.Join("snap.tga"));
    ASSERT_EQ(tga.size(), 18u + 6u * 4u);
    EXPECT_EQ(tga[2], 2);
    EXPECT_EQ(tga[12] | (tga[13] << 8), 3);
    EXPECT_EQ(tga[16], 32);
    // The source texel is 0x00102030, yet the file holds alpha 0xFF: the undefined X byte is
    // written as opaque.
    EXPECT_EQ(U32At(tga, 18), 0xFF102030u) << "bottom row first, BGRA";

    // A 16x8 orange frame decodes back to the same size and nearly the same colour.
    IDirect3DSurface9* frame = MakeSurface(16, 8, D3DFMT_X8R8G8B8, std::vector<uint32_t>(128, 0xFFF08020));
    EXPECT_EQ(D3DXSaveSurfaceToFileA("missing\\Screen0001.jpg", D3DXIFF_JPG, frame, nullptr, nullptr), E_FAIL)
        << "the folder does not exist";
    ASSERT_EQ(D3DXSaveSurfaceToFileA("Screen0001.jpg", D3DXIFF_JPG, frame, nullptr, nullptr), D3D_OK);
    vesktest::JpegPicture picture;
    ASSERT_TRUE(vesktest::ReadJpeg(dir.Join("Screen0001.jpg"), picture));
    EXPECT_EQ(picture.width, 16u);
    EXPECT_EQ(picture.height, 8u);
    // JPEG is lossy, so each channel may be off by up to 4.
    EXPECT_NEAR(picture.At(0, 0)[0], 0xF0, 4);
    EXPECT_NEAR(picture.At(0, 0)[1], 0x80, 4);
    EXPECT_NEAR(picture.At(0, 0)[2], 0x20, 4);

    // An unsupported format is reported as an invalid call, distinct from the E_FAIL given for a
    // path that cannot be written.
    EXPECT_EQ(D3DXSaveSurfaceToFileA("shot.png", D3DXIFF_PNG, surface, nullptr, nullptr), D3DERR_INVALIDCALL);
    surface->Release();
    frame->Release();
}

TEST_F(D3DXTextureTest, SavesTexturesAsDdsWithEveryLevel)
{
    vesktest::ScopedTempDir dir;
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // One marker byte is enough to show later that level 0 begins right after the header, at
    // offset 128.
    static_cast<BYTE*>(locked.pBits)[0] = 0xAB;
    texture->UnlockRect(0);

    ASSERT_EQ(D3DXSaveTextureToFileA("tex.dds", D3DXIFF_DDS, texture, nullptr), D3D_OK);
    std::vector<BYTE> dds = ReadBytes(dir.Join("tex.dds"));
    // The 128 is the four-byte magic plus the 124-byte header. DXT1 uses 8 bytes per 4x4 block, so
    // 8x8 takes 32 bytes, while 4x4, 2x2 and 1x1 take one block each.
    ASSERT_EQ(dds.size(), 128u + 32u + 8u + 8u + 8u);
    EXPECT_EQ(U32At(dds, 0), MakeFourCC('D', 'D', 'S', ' '));
    EXPECT_EQ(U32At(dds, 4), 124u);
    EXPECT_EQ(U32At(dds, 8), 0x1u | 0x2u | 0x4u | 0x1000u | 0x20000u | 0x80000u);
    EXPECT_EQ(U32At(dds, 12), 8u);
    EXPECT_EQ(U32At(dds, 20), 32u) << "linear size of level 0";
    EXPECT_EQ(U32At(dds, 28), 4u) << "mip count";
    EXPECT_EQ(U32At(dds, 76), 32u);
    EXPECT_EQ(U32At(dds, 80), 0x4u) << "four-character code";
    EXPECT_EQ(U32At(dds, 84), DWORD(D3DFMT_DXT1));
    EXPECT_EQ(U32At(dds, 108), 0x1000u | 0x8u | 0x400000u);
    EXPECT_EQ(dds[128], 0xAB);

    // A plain surface keeps its own format and pitch fields.
    IDirect3DSurface9* surface = MakeSurface(2, 2, D3DFMT_A8R8G8B8, {0x80112233, 1, 2, 3});
    ASSERT_EQ(D3DXSaveSurfaceToFileA("surf.dds", D3DXIFF_DDS, surface, nullptr, nullptr), D3D_OK);
    dds = ReadBytes(dir.Join("surf.dds"));
    ASSERT_EQ(dds.size(), 128u + 16u);
    // Uncompressed data records the bytes in one row, 2 * 4 = 8, where the compressed texture
    // recorded the size of the whole level.
    EXPECT_EQ(U32At(dds, 20), 8u) << "pitch";
    EXPECT_EQ(U32At(dds, 80), 0x40u | 0x1u);
    EXPECT_EQ(U32At(dds, 88), 32u);
    EXPECT_EQ(U32At(dds, 104), 0xFF000000u);
    EXPECT_EQ(U32At(dds, 128), 0x80112233u);
    surface->Release();
    texture->Release();
}

} // namespace

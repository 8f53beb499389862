/*
 * Checks on a recording Direct3D 9 device how texture handles, sampler records and device textures
 * are created, filled, bound and released. A typical test describes an image in a FakeTexture,
 * makes a handle current, calls a create function, and then compares the device texture's bytes,
 * the sampler record or the recorded state writes. The create functions take no handle: they work
 * on the one last passed to BindTexture, so that call has to come first. The handle table, g_State
 * and the capability cache outlive a single test, so the fixture resets them on both sides of each
 * one. The two layout tests at the end do without the fixture and check offsets, level counts and
 * the format table.
 */
#include "render/d3drender_textures.h"

#include "d3drender_fixture.h"
#include "models/devicecaps.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "render/faketexture.h"
#include "render/itexture.h"
#include "render/rendersystem.h"
#include "render/texelconvert.h"
#include "scene/scenepasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace D3DRender;
using vesktest::FakeTexture;

// The bytes of one level (or cube face level) of a device texture, row by row without the pitch.
std::vector<uint8_t> ReadLevel(IDirect3DBaseTexture9* base, UINT level, size_t rowBytes, UINT rows,
                               int face = -1)
{
    // For block-compressed formats a row is a row of blocks: the top level of a 256 x 64 DXT1
    // texture is read as 16 rows of 64 * 8 = 512 bytes. The casts below are unchecked, so the
    // caller must pass a face for a cube texture and leave it at -1 for a 2D one.
    D3DLOCKED_RECT locked{};
    HRESULT hr;
    if (face >= 0)
        hr = static_cast<IDirect3DCubeTexture9*>(base)->LockRect(D3DCUBEMAP_FACES(face), level, &locked,
                                                                 nullptr, D3DLOCK_READONLY);
    else
        hr = static_cast<IDirect3DTexture9*>(base)->LockRect(level, &locked, nullptr, D3DLOCK_READONLY);
    // A fatal assertion cannot be used in a function that returns a value, so a failed lock is
    // reported here and the function then leaves with a zero-filled buffer before touching pBits.
    EXPECT_EQ(hr, D3D_OK);
    std::vector<uint8_t> out(rowBytes * rows);
    if (hr < 0)
        return out;
    // The pitch may be larger than the row, so rows are copied one at a time and the padding is
    // dropped.
    for (UINT y = 0; y < rows; ++y)
        std::memcpy(&out[y * rowBytes], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, rowBytes);
    if (face >= 0)
        static_cast<IDirect3DCubeTexture9*>(base)->UnlockRect(D3DCUBEMAP_FACES(face), level);
    else
        static_cast<IDirect3DTexture9*>(base)->UnlockRect(level);
    return out;
}

// Works for 2D textures only, as the cast is unchecked. If the call fails, the zeroed description
// is returned and its Format reads as D3DFMT_UNKNOWN.
D3DSURFACE_DESC LevelDesc(IDirect3DBaseTexture9* base, UINT level)
{
    D3DSURFACE_DESC desc{};
    EXPECT_EQ(static_cast<IDirect3DTexture9*>(base)->GetLevelDesc(level, &desc), D3D_OK);
    return desc;
}

// Swizzles linear 4-byte texels into the order processed textures store them in.
std::vector<uint8_t> Swizzle32(const std::vector<uint8_t>& linear, uint32_t width, uint32_t height)
{
    // Positions come from SwizzledIndex, the render code's own function, so a test built on this
    // shows that decoding undoes that order, not that the order itself is right. The input must
    // hold width * height * 4 bytes.
    std::vector<uint8_t> out(linear.size());
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            std::memcpy(&out[SwizzledIndex(x, y, width, height) * 4], &linear[(y * width + x) * 4], 4);
    return out;
}

// Counts up from start and wraps after 255, so neighbouring bytes differ and a shifted or swapped
// copy shows. Sequence(64, 100) runs from 100 to 163.
std::vector<uint8_t> Sequence(size_t count, uint8_t start = 0)
{
    std::vector<uint8_t> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = uint8_t(start + i);
    return v;
}

// The D3DRender fixture's recording device on a capable card (pixel and vertex shaders, cube textures, so
// bump textures are allowed), with an empty texture table.
class DeviceTextureTest : public vesktest::D3DRenderFixture
{
protected:
    // The mask has to be set before the capability cache is reset, or answers worked out from the
    // former mask could stay in use. The records are cleared last, so a test sees no device calls
    // made during set-up.
    void SetUp() override
    {
        D3DRenderFixture::SetUp();
        g_State.capsMask = kCapsAlways | kCapsPixelShaderAny | kCapsCubeTextures | kCapsVertexShader11;
        ResetDeviceCapsCache();
        ResetTextureTable();
        m_recording->ClearRecords();
    }
    void TearDown() override
    {
        // Resetting the table releases whatever textures the test left on its handles, so the live
        // count below must be zero even when a test frees nothing itself. A count above zero means
        // a texture was dropped without being released.
        ResetTextureTable();
        g_State.capsMask = 0;
        ResetDeviceCapsCache();
        EXPECT_EQ(m_recording->LiveResourceCount(), 0u) << "device textures leaked";
        D3DRenderFixture::TearDown();
    }

    // Allocates a handle and binds it, as the texture module does before every creation.
    int32_t NewCurrentHandle()
    {
        // The new handle has no texture yet, so this bind writes nothing to the device and just
        // makes the handle current, which is what the create functions need.
        const int32_t handle = AllocateTextureHandle();
        BindTexture(handle);
        return handle;
    }

    // Gives the value now in force on the device, where samplerStateWrites holds the sequence of
    // writes that led to it.
    DWORD Sampler(DWORD stage, D3DSAMPLERSTATETYPE type) const
    {
        return m_recording->state.samplerStates[stage][type];
    }
};

} // namespace

TEST_F(DeviceTextureTest, TableStartsWithFifteenFreeHandlesAndReusesFreedOnes)
{
    EXPECT_EQ(GetTextureTableCount(), kInitialTextureHandles);
    const int32_t first = AllocateTextureHandle();
    const int32_t second = AllocateTextureHandle();
    // Handles start at 1 because 0 stands for no texture, as BindTexture(0) shows.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    const SamplerRecord* record = GetSamplerRecord(first);
    ASSERT_NE(record, nullptr);
    const int32_t defaults[] = {record->kind,      record->created,  record->cube,     record->volume,
                                record->addressU,  record->addressV, record->addressW, record->mipFilter,
                                record->magFilter, record->minFilter};
    // A fresh record already holds usable settings: 3 is the address code that binding turns into
    // wrap, and 5 the filter code it turns into linear.
    const int32_t expected[] = {0, 0, 0, 0, 3, 3, 3, 5, 5, 5};
    EXPECT_TRUE(std::equal(std::begin(defaults), std::end(defaults), std::begin(expected)));
    FreeTextureHandle(first);
    EXPECT_EQ(GetSamplerRecord(first), nullptr);
    // The lowest freed slot is handed out again, so a handle kept after FreeTextureHandle may
    // later name someone else's texture.
    EXPECT_EQ(AllocateTextureHandle(), first);
    // Handles 1 and 2 are taken, so the loop uses up 3 to kInitialTextureHandles - 1. The count
    // includes slot 0, which is why the next handle equals the old count and the table grows by
    // one.
    for (int i = 3; i < kInitialTextureHandles; ++i)
        AllocateTextureHandle();
    EXPECT_EQ(AllocateTextureHandle(), kInitialTextureHandles); // the table grows
    EXPECT_EQ(GetTextureTableCount(), kInitialTextureHandles + 1);
    // Handles outside the table are nothing.
    EXPECT_EQ(GetDeviceTexture(0), nullptr);
    EXPECT_EQ(GetSamplerRecord(9999), nullptr);
    // Freeing a handle outside the table has to return without touching anything; the test passes
    // by getting past this call.
    FreeTextureHandle(-3);
}

TEST_F(DeviceTextureTest, BindingZeroUnbindsAndAHandleWithoutTextureLeavesTheStage)
{
    g_State.currentStage = 2;
    // A made-up handle marks the stage as occupied, so the entry dropping to 0 can be seen.
    g_State.boundTexture[2] = 7;
    BindTexture(0);
    ASSERT_EQ(m_recording->textureWrites.size(), 1u);
    EXPECT_EQ(m_recording->textureWrites[0].stage, 2u);
    EXPECT_EQ(m_recording->textureWrites[0].texture, nullptr);
    EXPECT_EQ(g_State.boundTexture[2], 0);

    m_recording->ClearRecords();
    g_State.boundTexture[2] = 5;
    const int32_t handle = AllocateTextureHandle();
    BindTexture(handle);
    // The current handle and the bound texture are separate. A handle without a texture becomes
    // current, but the device gets no writes and the stage keeps its former entry, here the
    // made-up 5.
    EXPECT_TRUE(m_recording->textureWrites.empty());
    EXPECT_TRUE(m_recording->samplerStateWrites.empty());
    EXPECT_EQ(g_State.boundTexture[2], 5);
    EXPECT_EQ(GetCurrentTextureHandle(), handle);
    BindTexture(12345); // outside the table: ignored
    EXPECT_EQ(GetCurrentTextureHandle(), handle);
}

TEST_F(DeviceTextureTest, UnbindingAllClearsTheFourStagesAndTheirEntriesAndKeepsTheStage)
{
    FakeTexture texture;
    texture.texels.assign(64, 0x22);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    for (int stage = 0; stage < 4; ++stage)
    {
        g_State.currentStage = stage;
        BindTexture(handle);
    }
    // Stage 2 is neither the first nor the last of the four, so a loop that walked through the
    // stages and failed to put the current one back would be noticed.
    g_State.currentStage = 2;
    ::UnbindAllTextures();
    for (int stage = 0; stage < 4; ++stage)
    {
        EXPECT_EQ(m_recording->state.textures[stage], nullptr) << stage;
        EXPECT_EQ(g_State.boundTexture[stage], 0) << stage;
    }
    EXPECT_EQ(g_State.currentStage, 2);
    FreeTextureHandle(handle);
}

TEST_F(DeviceTextureTest, BindingAppliesTheRecordThenSetsTheTextureAndCubesClamp)
{
    FakeTexture texture;
    texture.texels.assign(64, 0x11);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    SamplerRecord* record = GetSamplerRecord(handle);
    // The values are chosen so that each step of binding leaves its own trace: address codes 3, 1
    // and 2 give wrap, clamp and clamp, filter codes 5 and 4 give linear and point, and 7 for
    // minification also writes the mip filter. The record is edited in place, so the next bind
    // picks the values up.
    record->addressU = 3;
    record->addressV = 1;
    record->addressW = 2;
    record->minFilter = 7;
    record->magFilter = 5;
    record->mipFilter = 4;
    record->cube = 1;

    g_State.currentStage = 1;
    // Creating the texture also applies sampler states, so the records are cleared to leave just
    // those of the bind that follows.
    m_recording->ClearRecords();
    BindTexture(handle);
    std::vector<std::pair<DWORD, DWORD>> writes;
    for (const StageStateWrite& w : m_recording->samplerStateWrites)
    {
        EXPECT_EQ(w.stage, 1u);
        writes.emplace_back(w.type, w.value);
    }
    // Order and repeats both count. The mip filter is written twice, so the record's own mipFilter
    // has the last word over the one implied by minFilter. The cube clamps come at the end for the
    // same reason: U is first set to wrap and must finish as clamp.
    const std::vector<std::pair<DWORD, DWORD>> expected = {
        {D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP},
        {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
        {D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP},
        {D3DSAMP_MIPFILTER, D3DTEXF_POINT}, // kind 7 sets the mip filter
        {D3DSAMP_MINFILTER, D3DTEXF_POINT},
        {D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
        {D3DSAMP_MIPFILTER, D3DTEXF_POINT},
        {D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
        {D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP},
        {D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP},
    };
    EXPECT_EQ(writes, expected);
    ASSERT_EQ(m_recording->textureWrites.size(), 1u);
    EXPECT_EQ(m_recording->textureWrites[0].texture, GetDeviceTexture(handle));
    EXPECT_EQ(g_State.boundTexture[1], handle);
}

TEST_F(DeviceTextureTest, FreeingAHandleUnbindsItsTextureWhereverTheDeviceHasIt)
{
    FakeTexture texture;
    texture.texels.assign(64, 0x22);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    // Two stages that are not neighbours hold the texture, and stage 3 is current when the handle
    // is freed, so clearing the current stage alone would leave stage 0 pointing at it.
    for (int stage : {0, 3})
    {
        g_State.currentStage = stage;
        BindTexture(handle);
    }
    FreeTextureHandle(handle);
    EXPECT_EQ(m_recording->state.textures[0], nullptr);
    EXPECT_EQ(m_recording->state.textures[3], nullptr);
    EXPECT_EQ(g_State.boundTexture[0], 0);
    EXPECT_EQ(g_State.boundTexture[3], 0);
    // Direct3D 9 keeps a reference to a texture set on a stage, so the object can go away only
    // once both stages have let go of it.
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
}

TEST_F(DeviceTextureTest, NonPowerOfTwoPlainTextureIsOneClampedLevel)
{
    FakeTexture texture;
    texture.width = 100;
    texture.height = 64;
    // A mip chain is asked for, but the width of 100 is not a power of two, so a single level is
    // expected and the request is dropped without failing the call.
    texture.mipmap = true;
    texture.texels = Sequence(100 * 64 * 4);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetLevelCount(), 1u);
    EXPECT_EQ(LevelDesc(created, 0).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(ReadLevel(created, 0, 400, 64), texture.texels);
    const SamplerRecord* record = GetSamplerRecord(handle);
    // Address code 2 replaces the default 3, since textures of such sizes cannot be relied on to
    // wrap. The sampler checks below pass with no further BindTexture, so creation itself applies
    // the record to the current stage.
    EXPECT_EQ(record->addressU, 2);
    EXPECT_EQ(record->addressV, 2);
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Sampler(0, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(DeviceTextureTest, PlainTexelsOfEachFormatReachTheDeviceTexture)
{
    struct Case
    {
        int32_t format;
        int32_t bytesPerPixel;
        std::vector<uint8_t> texel; // one source texel, repeated over a 4x4 image
        D3DFORMAT deviceFormat;
        std::vector<uint8_t> expected; // the device texel
    };
    // The four texel bytes differ so that each conversion can be told apart: 24-bit texels gain a
    // fourth byte of 255, while the kTexelAbgr32 ones have bytes 0 and 2 swapped to suit
    // D3DFMT_A8B8G8R8.
    const Case cases[] = {
        {kTexelArgb32, 4, {1, 2, 3, 4}, D3DFMT_A8R8G8B8, {1, 2, 3, 4}},
        {kTexelRgb24, 3, {1, 2, 3}, D3DFMT_X8R8G8B8, {1, 2, 3, 255}},
        {kTexelAbgr32, 4, {1, 2, 3, 4}, D3DFMT_A8B8G8R8, {3, 2, 1, 4}},
        // 8-bit texels are made 32-bit: each byte fills the whole texel.
        {kTexel8Bit, 1, {0x5A}, D3DFMT_A8R8G8B8, {0x5A, 0x5A, 0x5A, 0x5A}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        FakeTexture texture;
        texture.format = c.format;
        texture.bytesPerPixel = c.bytesPerPixel;
        for (int i = 0; i < 16; ++i)
            texture.texels.insert(texture.texels.end(), c.texel.begin(), c.texel.end());
        const int32_t handle = NewCurrentHandle();
        ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
        IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
        EXPECT_EQ(LevelDesc(created, 0).Format, c.deviceFormat);
        const size_t texelBytes = c.expected.size();
        const std::vector<uint8_t> level = ReadLevel(created, 0, 4 * texelBytes, 4);
        for (size_t i = 0; i < level.size(); i += texelBytes)
            ASSERT_TRUE(std::equal(c.expected.begin(), c.expected.end(), level.begin() + long(i)))
                << "texel " << i;
        FreeTextureHandle(handle);
    }
}

TEST_F(DeviceTextureTest, CopyTexelRowsKeepsInsideItsSourceAndWritesNothingForOtherCodes)
{
    // The target is a 4 x 4 image with a pitch of 16 bytes, filled with a marker so that any write
    // shows. Unsupported codes must leave all 64 bytes alone.
    std::vector<uint8_t> target(4 * 4 * 4, 0xCC);
    const D3DLOCKED_RECT locked{16, target.data()};
    const std::vector<uint8_t> source = Sequence(4 * 4 * 4);
    CopyTexelRows(source.data(), source.size(), locked, 4, 4, kTexelLum8);
    CopyTexelRows(source.data(), source.size(), locked, 4, 4, kTexelDxt1);
    EXPECT_EQ(target, std::vector<uint8_t>(64, 0xCC));
    // Two rows of source for a four-row copy: the rest stays as it was.
    CopyTexelRows(source.data(), 32, locked, 4, 4, kTexelArgb32);
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 32, target.begin()));
    // 32 bytes of source fill two rows of 16, so byte 32 is the first of the third row and must
    // still hold the marker.
    EXPECT_EQ(target[32], 0xCC);
}

TEST_F(DeviceTextureTest, MipmappedPlainTextureGetsItsChainFromTheBoxFilter)
{
    FakeTexture texture;
    texture.width = 8;
    texture.height = 8;
    texture.mipmap = true;
    // With mipmap set, 0 levels still leads to the whole chain: 8, 4, 2 and 1 make the four levels
    // expected below.
    texture.mipmapLevels = 0;
    for (int i = 0; i < 64; ++i)
        texture.texels.insert(texture.texels.end(), {10, 20, 30, 255});
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_EQ(created->GetLevelCount(), 4u);
    // Averaging equal texels must give the same texel, so after three reductions the last level
    // shows any rounding loss or mixed-up channel.
    EXPECT_EQ(ReadLevel(created, 3, 4, 1), (std::vector<uint8_t>{10, 20, 30, 255}));
    const SamplerRecord* record = GetSamplerRecord(handle);
    EXPECT_EQ(record->addressU, 3);
    EXPECT_EQ(record->mipFilter, 5);
    EXPECT_EQ(record->minFilter, 6);
    EXPECT_EQ(Sampler(0, D3DSAMP_MIPFILTER), DWORD(D3DTEXF_LINEAR));
}

TEST_F(DeviceTextureTest, OneCellIsCutOutOfAnImageOfSeveral)
{
    // A 2 x 2 grid of 2 x 2 cells; cell c is filled with the byte c.
    FakeTexture texture;
    texture.width = 2;
    texture.height = 2;
    texture.numX = 2;
    texture.numY = 2;
    texture.format = kTexel8Bit;
    texture.bytesPerPixel = 1;
    // Width and height are those of one cell, so the whole image is 4 x 4 and its rows run across
    // cells: 0 0 1 1 twice, then 2 2 3 3 twice. Cell 3 sits at column 1, row 1, and its four bytes
    // expand to 16 bytes of 3.
    texture.texels = {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3};
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 3, false, false));
    EXPECT_EQ(ReadLevel(GetDeviceTexture(handle), 0, 8, 2), std::vector<uint8_t>(16, 3));
    // A cell outside the grid or a grid larger than the texels gives no texels.
    EXPECT_FALSE(CreateTexture(&texture, 4, false, false));
    // The whole grid is checked, not just the cell asked for: cell 1 uses bytes 2, 3, 6 and 7,
    // which are all still there, but the grid needs 16 bytes and has 15.
    texture.texels.resize(15);
    EXPECT_FALSE(CreateTexture(&texture, 1, false, false));
}

TEST_F(DeviceTextureTest, ReuseFillsTheExistingDeviceTexture)
{
    FakeTexture texture;
    texture.texels.assign(64, 1);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    IDirect3DBaseTexture9* first = GetDeviceTexture(handle);
    texture.texels.assign(64, 2);
    // With the third argument true, the texture object must stay the same and only its texels
    // change, so pointers to it remain valid. The first fill used 1 and this one 2, so old
    // contents would show.
    ASSERT_TRUE(CreateTexture(&texture, 0, true, false));
    EXPECT_EQ(GetDeviceTexture(handle), first);
    EXPECT_EQ(ReadLevel(first, 0, 16, 4), std::vector<uint8_t>(64, 2));
}

TEST_F(DeviceTextureTest, HeightMapBecomesANormalMapWithItsOwnMipChain)
{
    FakeTexture texture;
    texture.heightMap = true;
    texture.format = kTexel8Bit;
    texture.bytesPerPixel = 1;
    texture.width = 4;
    texture.height = 4;
    texture.mipmap = true;
    // Equal heights have no slope, so each normal points straight out. In the blue, green, red,
    // alpha byte order that is 255 for the full component and 128 for the two that are zero.
    texture.texels.assign(16, 90); // flat
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_EQ(created->GetLevelCount(), 3u);
    const std::vector<uint8_t> top = ReadLevel(created, 0, 16, 4);
    for (size_t i = 0; i < top.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(top.begin() + long(i), top.begin() + long(i) + 4),
                  (std::vector<uint8_t>{255, 128, 128, 255}));
    // The 2x2 and 1x1 levels come from the normal-map reduction: flat, alpha from the summed length.
    EXPECT_EQ(ReadLevel(created, 1, 8, 2)[3], 255);
    EXPECT_EQ(ReadLevel(created, 2, 4, 1), (std::vector<uint8_t>{255, 128, 128, 255}));
}

TEST_F(DeviceTextureTest, BumpTexturesNeedTheDeviceCapability)
{
    g_State.capsMask = kCapsAlways; // no pixel shaders, no cube textures
    // The mask was changed after SetUp, so the cached capabilities have to be dropped again or the
    // fixture's capable card would still be seen.
    ResetDeviceCapsCache();
    FakeTexture texture;
    texture.normalMap = true;
    texture.texels.assign(64, 0x80);
    const int32_t handle = NewCurrentHandle();
    EXPECT_FALSE(CreateTexture(&texture, 0, false, false));
    EXPECT_EQ(CreateProcessedTexture(&texture, 0, false), 0);
    EXPECT_EQ(GetDeviceTexture(handle), nullptr);
    // The same texels succeed once the flag is off, which shows that the refusal came from the
    // missing capability and not from the image.
    texture.normalMap = false;
    EXPECT_TRUE(CreateTexture(&texture, 0, false, false));
}

TEST_F(DeviceTextureTest, ProcessedTexelsAreDeswizzledAndRecordTheirKind)
{
    FakeTexture texture;
    texture.width = 4;
    texture.height = 4;
    const std::vector<uint8_t> linear = Sequence(64);
    texture.texels = Swizzle32(linear, 4, 4);
    const int32_t handle = NewCurrentHandle();
    ASSERT_NE(CreateProcessedTexture(&texture, 0, false), 0);
    // The texels went in swizzled and must come out as plain rows, so this fails if the decoding
    // step is left out or uses another order.
    EXPECT_EQ(ReadLevel(GetDeviceTexture(handle), 0, 16, 4), linear);
    const SamplerRecord* record = GetSamplerRecord(handle);
    EXPECT_EQ(record->kind, 4);
    EXPECT_EQ(record->created, 1);
    EXPECT_EQ(GetCurrentSamplerRecord(), record);
}

TEST_F(DeviceTextureTest, ProcessedCellStartsAtItsRoundedOffset)
{
    // Two 4x4 cells with their whole chains (64 + 16 + 4 bytes, rounded to 128).
    FakeTexture texture;
    texture.numX = 2;
    texture.texels.assign(256, 0);
    // Cell 1 begins at byte 128. Reading from 64 or 84, the unrounded sizes, would bring in zeros
    // from cell 0's part of the buffer.
    std::fill(texture.texels.begin() + 128, texture.texels.begin() + 128 + 64, 0x77);
    const int32_t handle = NewCurrentHandle();
    ASSERT_NE(CreateProcessedTexture(&texture, 1, false), 0);
    EXPECT_EQ(ReadLevel(GetDeviceTexture(handle), 0, 16, 4), std::vector<uint8_t>(64, 0x77));
}

TEST_F(DeviceTextureTest, ProcessedNonPowerOfTwoIsLinearAndSaysSo)
{
    std::vector<std::string> debug;
    SetDebugOutputHook([&](const char* text) { debug.push_back(text); });
    FakeTexture texture;
    texture.width = 12;
    texture.height = 8;
    texture.mipmap = true;
    // Three levels are offered, but a width of 12 is not a power of two, so one clamped level is
    // made, as for plain textures. The texels are all 9, so the debug message is what shows that
    // the linear path was taken.
    texture.mipmapLevels = 3;
    texture.texels.assign(12 * 8 * 4, 9);
    const int32_t handle = NewCurrentHandle();
    ASSERT_NE(CreateProcessedTexture(&texture, 0, false), 0);
    EXPECT_EQ(GetDeviceTexture(handle)->GetLevelCount(), 1u);
    EXPECT_EQ(GetSamplerRecord(handle)->addressU, 2);
    EXPECT_EQ(debug, (std::vector<std::string>{
                         "D3DRender::CreateProcessedTexture(): Linear texture format is used!\n"}));
}

TEST_F(DeviceTextureTest, ProcessedDxt1UploadsLevelsDownToEightTexelsAndGeneratesTheRest)
{
    // 256 x 64 with 9 stored levels: min(9, 6 - 2) = 4 levels come from the texels.
    FakeTexture texture;
    texture.width = 256;
    texture.height = 64;
    texture.bytesPerPixel = 3;
    texture.mipmap = true;
    texture.mipmapLevels = 9;
    texture.compressedFormat = kTexelDxt1;
    std::vector<std::vector<uint8_t>> stored;
    for (int level = 0; level < 9; ++level)
    {
        // A DXT1 block packs 16 texels into 8 bytes, half a byte per texel, which is what 3 / 6
        // gives: 8192 bytes for the top level. Down the chain this falls below one block, 2 bytes
        // for the 4 x 1 level, so the fill loop stops at whole blocks.
        const int w = std::max(256 >> level, 1), h = std::max(64 >> level, 1);
        // Solid blocks of one colour per level (colour0 = colour1, indices 0); level 4 and below are markers.
        std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 3 / 6);
        for (size_t b = 0; b + 8 <= bytes.size(); b += 8)
        {
            // The low byte changes with the level, 0xF800 for level 0 and 0xF810 for level 1, so a
            // level uploaded into the wrong place is caught.
            const uint8_t colour[8] = {uint8_t(level * 16), 0xF8, uint8_t(level * 16), 0xF8, 0, 0, 0, 0};
            std::memcpy(&bytes[b], colour, 8);
        }
        if (level >= 4)
            std::fill(bytes.begin(), bytes.end(), 0xEE);
        stored.push_back(bytes);
        texture.texels.insert(texture.texels.end(), bytes.begin(), bytes.end());
    }
    texture.compressedSize = int32_t(texture.texels.size());
    const int32_t handle = NewCurrentHandle();
    ASSERT_NE(CreateProcessedTexture(&texture, 0, false), 0);
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_EQ(created->GetLevelCount(), 9u);
    EXPECT_EQ(LevelDesc(created, 0).Format, D3DFMT_DXT1);
    for (UINT level = 0; level < 4; ++level)
    {
        // Sides are raised to 4 before dividing, because a level takes at least one block each
        // way. Level 3 is 32 x 8, so it has 8 blocks across and 2 rows.
        const UINT blocksAcross = std::max(256u >> level, 4u) / 4, blockRows = std::max(64u >> level, 4u) / 4;
        EXPECT_EQ(ReadLevel(created, level, blocksAcross * 8, blockRows), stored[level]) << "level " << level;
    }
    // Level 4 (16 x 4) is generated from level 3, not taken from the stored marker bytes.
    const std::vector<uint8_t> generated = ReadLevel(created, 4, 4 * 8, 1);
    EXPECT_NE(generated, std::vector<uint8_t>(32, 0xEE));
}

TEST_F(DeviceTextureTest, ProcessedEightBitTexelsTakeEveryStoredLevelExpandedToFourBytes)
{
    // 8 x 8 with 4 stored levels (8, 4, 2, 1): an 8-bit texture takes all four.
    FakeTexture texture;
    texture.width = 8;
    texture.height = 8;
    texture.format = kTexel8Bit;
    texture.bytesPerPixel = 1;
    texture.mipmap = true;
    texture.mipmapLevels = 4;
    // The levels take 64, 16, 4 and 1 bytes and each has its own value. If the last were averaged
    // from the ones above it could not be 4, so the final check proves that it came from the
    // stored byte.
    texture.texels.assign(64, 1);
    texture.texels.insert(texture.texels.end(), 16, 2);
    texture.texels.insert(texture.texels.end(), 4, 3);
    texture.texels.push_back(4);
    const int32_t handle = NewCurrentHandle();
    ASSERT_NE(CreateProcessedTexture(&texture, 0, false), 0);
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    EXPECT_EQ(LevelDesc(created, 0).Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(ReadLevel(created, 0, 32, 8), std::vector<uint8_t>(256, 1));
    EXPECT_EQ(ReadLevel(created, 3, 4, 1), std::vector<uint8_t>(4, 4));
}

TEST_F(DeviceTextureTest, ProcessedTexelsShorterThanTheirLevelsReadNothingBeyond)
{
    FakeTexture texture;
    texture.width = 64;
    texture.height = 64;
    texture.mipmap = true;
    texture.mipmapLevels = 7;
    texture.numX = 4; // cells far beyond the buffer
    // 100 bytes cover a small part of the 64 * 64 * 4 = 16384 needed for the top level, and cell 3
    // starts far past the end. Both calls must still succeed: short data limits what is read, not
    // whether a texture is made.
    texture.texels.assign(100, 5);
    const int32_t handle = NewCurrentHandle();
    EXPECT_NE(CreateProcessedTexture(&texture, 3, false), 0);
    EXPECT_NE(CreateProcessedTexture(&texture, 0, false), 0);
    EXPECT_NE(GetDeviceTexture(handle), nullptr);
}

TEST_F(DeviceTextureTest, CubeFromTexelsPadsEachFaceTo128Bytes)
{
    FakeTexture texture;
    texture.cube = true;
    texture.width = 4;
    // The six 4 x 4 faces are stacked, so the image height is 6 * 4 = 24. A face has 64 bytes of
    // texels but starts 128 bytes after the one before; with a step of 64, face 1 would read the
    // 0xEE padding.
    texture.height = 24;
    texture.filter = 0;
    for (uint8_t face = 0; face < 6; ++face)
    {
        texture.texels.insert(texture.texels.end(), 64, uint8_t(face + 1));
        texture.texels.insert(texture.texels.end(), 64, 0xEE); // padding
    }
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateCubeTextureFromTexels(&texture));
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetType(), D3DRTYPE_CUBETEXTURE);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(ReadLevel(created, 0, 16, 4, face), std::vector<uint8_t>(64, uint8_t(face + 1))) << face;
    const SamplerRecord* record = GetSamplerRecord(handle);
    EXPECT_EQ(record->cube, 1);
    EXPECT_EQ(record->created, 1);
    EXPECT_EQ(record->addressU, 1);
    EXPECT_EQ(record->addressV, 1);
    // The image's filter of 0 asks for point sampling, stored as filter code 4 in all three
    // fields.
    EXPECT_EQ(record->mipFilter, 4);
    EXPECT_EQ(record->magFilter, 4);
    EXPECT_EQ(record->minFilter, 4);
}

TEST_F(DeviceTextureTest, NormalisationCubeMapHoldsBiasedDirections)
{
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateNormalizationCubeMap(64));
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_NE(created, nullptr);
    const std::vector<uint8_t> positiveZ = ReadLevel(created, 0, 64 * 4, 64, D3DCUBEMAP_FACE_POSITIVE_Z);
    // Texel (31, 31) lies just off the middle of the face, so its direction is almost straight
    // along +Z: blue is near the top of its range, and red and green are close to 128, the bias
    // that stands for zero.
    const uint8_t* texel = &positiveZ[(31 * 64 + 31) * 4];
    EXPECT_EQ(texel[2], 125); // red
    EXPECT_EQ(texel[1], 129); // green
    EXPECT_EQ(texel[0], 254); // blue
    EXPECT_EQ(texel[3], 0x7F);
    // The corner (0, 0) of +X points to (1, 1, 1) normalised.
    const std::vector<uint8_t> positiveX = ReadLevel(created, 0, 64 * 4, 64, D3DCUBEMAP_FACE_POSITIVE_X);
    // Each component of the normalised direction is 1 / sqrt(3) = 0.577, and 0.577 * 127 + 128 =
    // 201.3, kept as 201.
    EXPECT_EQ(positiveX[2], 201);
    EXPECT_EQ(positiveX[1], 201);
    EXPECT_EQ(positiveX[0], 201);
    const SamplerRecord* record = GetSamplerRecord(handle);
    EXPECT_EQ(record->cube, 1);
    EXPECT_EQ(record->addressU, 2);
    EXPECT_EQ(record->minFilter, 5);

    // The texels are kept between maps: a map of another edge in between, and the next map of 64 holds
    // the same directions.
    ASSERT_TRUE(CreateNormalizationCubeMap(2));
    const std::vector<uint8_t> small =
        ReadLevel(GetDeviceTexture(handle), 0, 2 * 4, 2, D3DCUBEMAP_FACE_POSITIVE_X);
    // The corner direction does not depend on the edge length, so the small map must give the same
    // 201 as the large one.
    EXPECT_EQ(small[2], 201);
    ASSERT_TRUE(CreateNormalizationCubeMap(64));
    EXPECT_EQ(ReadLevel(GetDeviceTexture(handle), 0, 64 * 4, 64, D3DCUBEMAP_FACE_POSITIVE_Z), positiveZ);
}

TEST_F(DeviceTextureTest, PlainVolumeCopiesSlicesAndFallsBackToTwoDWithoutThem)
{
    FakeTexture texture;
    texture.width = 2;
    texture.height = 2;
    texture.format = kTexelRgb24;
    texture.bytesPerPixel = 3;
    texture.fileRange = 2;
    // A slice takes 2 * 2 * 3 = 12 bytes and the sequence starts at 1, so slice 1 begins with 13.
    // Unlike in the 2D case, the fourth byte added to each 24-bit texel is expected to be 0 here.
    texture.texels = Sequence(2 * 2 * 3 * 2, 1);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateVolumeTexture(&texture, 0, false, false));
    IDirect3DBaseTexture9* created = GetDeviceTexture(handle);
    ASSERT_NE(created, nullptr);
    ASSERT_EQ(created->GetType(), D3DRTYPE_VOLUMETEXTURE);
    auto* volume = static_cast<IDirect3DVolumeTexture9*>(created);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    // The next slice is reached through SlicePitch, since the device may lay slices out with gaps.
    // Just the first row of two texels, 8 bytes, is compared, so RowPitch is not needed.
    const uint8_t* slice1 = static_cast<uint8_t*>(box.pBits) + box.SlicePitch;
    EXPECT_EQ(std::vector<uint8_t>(slice1, slice1 + 8), (std::vector<uint8_t>{13, 14, 15, 0, 16, 17, 18, 0}));
    volume->UnlockBox(0);
    const SamplerRecord* record = GetSamplerRecord(handle);
    EXPECT_EQ(record->volume, 1);
    EXPECT_EQ(record->created, 0);
    EXPECT_EQ(record->addressW, 2);

    // With no slices the same call makes a 2D texture on the same handle and still reports
    // success, so callers must look at GetType before treating the result as a volume.
    texture.fileRange = 0;
    ASSERT_TRUE(CreateVolumeTexture(&texture, 0, false, false));
    EXPECT_EQ(GetDeviceTexture(handle)->GetType(), D3DRTYPE_TEXTURE);
}

TEST_F(DeviceTextureTest, RefusedProcessedVolumeIsLoggedAndMadeTwoD)
{
    std::vector<std::string> debug;
    SetDebugOutputHook([&](const char* text) { debug.push_back(text); });
    // Makes the device refuse the volume, so the fallback path runs. The caller still gets true
    // and a 2D texture, and the debug message, with the name and the 4 slices, is the sign that
    // the volume was lost.
    m_d3d->InjectResult("CreateVolumeTexture", D3DERR_OUTOFVIDEOMEMORY);
    FakeTexture texture;
    texture.name = "fog3d";
    texture.fileRange = 4;
    texture.texels.assign(4 * 64, 8);
    const int32_t handle = NewCurrentHandle();
    EXPECT_TRUE(CreateProcessedVolumeTexture(&texture, 0));
    ASSERT_NE(GetDeviceTexture(handle), nullptr);
    EXPECT_EQ(GetDeviceTexture(handle)->GetType(), D3DRTYPE_TEXTURE);
    EXPECT_NE(std::find(debug.begin(), debug.end(), "3D Texture Can't Be Created: fog3d [4 levels]\n"),
              debug.end());
}

TEST_F(DeviceTextureTest, ProcessedVolumeDecodesEachSlice)
{
    FakeTexture texture;
    texture.fileRange = 2;
    texture.mipmapLevels = 1;
    const std::vector<uint8_t> slice0 = Sequence(64), slice1 = Sequence(64, 100);
    // Each 64-byte slice is padded to 128 like the cells of a processed texture.
    texture.texels = Swizzle32(slice0, 4, 4);
    texture.texels.resize(128, 0xEE);
    const std::vector<uint8_t> swizzled1 = Swizzle32(slice1, 4, 4);
    texture.texels.insert(texture.texels.end(), swizzled1.begin(), swizzled1.end());
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateProcessedVolumeTexture(&texture, 0));
    auto* volume = static_cast<IDirect3DVolumeTexture9*>(GetDeviceTexture(handle));
    ASSERT_EQ(volume->GetType(), D3DRTYPE_VOLUMETEXTURE);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Slice 1 counts from 100 to 163 while slice 0 counts from 0, so reading at the wrong slice
    // offset gives other values or the 0xEE padding.
    const uint8_t* second = static_cast<uint8_t*>(box.pBits) + box.SlicePitch;
    std::vector<uint8_t> rows;
    for (int y = 0; y < 4; ++y)
        rows.insert(rows.end(), second + y * box.RowPitch, second + y * box.RowPitch + 16);
    volume->UnlockBox(0);
    EXPECT_EQ(rows, slice1);
    EXPECT_EQ(GetSamplerRecord(handle)->created, 1);
}

TEST_F(DeviceTextureTest, ResetKeepsTheTableButForgetsWhatWasBound)
{
    FakeTexture texture;
    texture.texels.assign(64, 3);
    const int32_t handle = NewCurrentHandle();
    ASSERT_TRUE(CreateTexture(&texture, 0, false, false));
    BindTexture(handle);
    ASSERT_EQ(GetBoundTexture(), handle);

    // The flag decides what ReleaseDeviceObjects does: while it is set, textures and records stay
    // in the table for use after the reset; once it is cleared, the same call at the end of this
    // test empties the table.
    DeviceResetting = 1;
    ReleaseDeviceObjects();
    RestoreDeviceObjects();
    DeviceResetting = 0;
    // The device was put back to its defaults: nothing is believed bound, so the next bind really binds.
    EXPECT_EQ(GetBoundTexture(), 0);
    EXPECT_NE(GetDeviceTexture(handle), nullptr);
    m_recording->ClearRecords();
    BindTexture(handle);
    EXPECT_EQ(m_recording->textureWrites.size(), 1u);
    EXPECT_EQ(GetBoundTexture(), handle);

    // Giving up the device empties the table.
    ReleaseDeviceObjects();
    EXPECT_EQ(GetBoundTexture(), 0);
    EXPECT_EQ(GetDeviceTexture(handle), nullptr);
    EXPECT_EQ(GetSamplerRecord(handle), nullptr);
    EXPECT_EQ(GetTextureTableCount(), kInitialTextureHandles);
}

TEST(DeviceTextureLayout, CellDataOffsets)
{
    struct Case
    {
        int32_t cell, width, height, bytes, levels;
        bool compressed;
        int64_t expected;
    };
    // The offset is the cell number times the size of one cell's chain, rounded up to 128 bytes. 0
    // levels means the whole chain down to 1 x 1. A size that is already a multiple, such as 1024,
    // gains no padding: 3 * 1024 = 3072. Compressed levels count whole blocks, so the DXT1 chain
    // for 8 x 8 is 32 + 8 + 8 + 8 = 56 bytes.
    const Case cases[] = {
        {2, 4, 4, 4, 0, false, 256},                                // 64 + 16 + 4 = 84, rounded to 128
        {1, 8, 2, 1, 0, false, 128},                                // 16 + 4 + 2 + 1 (a side never below 1)
        {3, 16, 16, 4, 1, false, 3072},                             // one level of 1024 bytes
        {0, 16, 16, 4, 0, false, 0},    {1, 8, 8, 3, 0, true, 128}, // DXT1 chain 56 bytes, padded
        {2, 8, 8, 4, 1, true, 256},                                 // DXT5, one level of 64 bytes, padded
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellDataOffset(c.cell, c.width, c.height, c.bytes, c.levels, c.compressed), c.expected)
            << c.cell << " " << c.width << "x" << c.height;
    // The smaller side decides: 64 can be halved 6 times before reaching 1, whether the other side
    // is 256 or 100, and a side of 1 leaves no levels below the top.
    EXPECT_EQ(MipLevelsBelowTop(256, 64), 6);
    EXPECT_EQ(MipLevelsBelowTop(100, 64), 6);
    EXPECT_EQ(MipLevelsBelowTop(64, 1), 0);
}

TEST(DeviceTextureLayout, FormatTableAndThePlainCubeEntry)
{
    EXPECT_EQ(DeviceFormatOf(kTexelArgb32), D3DFMT_A8R8G8B8);
    // The table entry differs from what the create functions make of 8-bit texels, which the tests
    // above find as D3DFMT_A8R8G8B8, so it does not predict the format of such a texture.
    EXPECT_EQ(DeviceFormatOf(kTexel8Bit), D3DFMT_A8B8G8R8);
    EXPECT_EQ(DeviceFormatOf(kTexelLum8), D3DFMT_L8);
    EXPECT_EQ(DeviceFormatOf(kTexelDxt5), D3DFMT_DXT5);
    EXPECT_EQ(DeviceFormatOf(kTexelArgb16), D3DFMT_A4R4G4B4);
    // Codes the table does not cover, including negative ones, must give D3DFMT_UNKNOWN instead of
    // indexing outside it.
    EXPECT_EQ(DeviceFormatOf(10), D3DFMT_UNKNOWN);
    EXPECT_EQ(DeviceFormatOf(-1), D3DFMT_UNKNOWN);
    std::string seen;
    SetDebugOutputHook([&](const char* text) { seen += text; });
    CreateCubeTexture();
    // The hook holds a reference to the local string, so it has to be removed before the test
    // returns.
    SetDebugOutputHook(nullptr);
    EXPECT_EQ(seen, "CreateCubeTexture() Used!\n");
}

/*
 * Drives a Direct3D 9 device that records calls, and checks the results twice: through the return
 * codes a caller would see, and through the state mirror and call logs behind the recording
 * interface. The fixture creates a device from a scoped Direct3D object before each test and
 * checks afterwards that no objects remain alive, so a test must drop its references and unbind
 * what the device would otherwise hold. Tests outside the fixture set up adapters directly or
 * exercise the process-wide backend choice. The last test compares stretched copies texel by texel
 * in two destination formats.
 */
#include "platform/d3d9/backends.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "support/presentparams.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

namespace
{

// The lockable flag is needed because Direct3D 9 refuses LockRect on a back buffer created without
// it, and the clear test reads its pixels that way. Flags is assigned, so it replaces whatever the
// support helper put there.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width = 640, UINT height = 480)
{
    D3DPRESENT_PARAMETERS pp = vesktest::WindowedPresentParameters(width, height);
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return pp;
}

// The Direct3D object is a member, so it is built before SetUp and destroyed after TearDown. That
// keeps it available for the live object count once the device has been released.
class RecordingDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        D3DPRESENT_PARAMETERS pp = WindowedParameters();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        // This is a second view of the same device and carries no reference of its own: TearDown
        // releases only device and expects the count to reach zero.
        rec = AsRecordingDevice(device);
        ASSERT_NE(rec, nullptr);
    }
    void TearDown() override
    {
        // The pointer is null when creation failed in SetUp, since TearDown still runs then, or
        // when a test released the device itself and cleared it.
        if (device)
        {
            EXPECT_EQ(device->Release(), 0u);
        }
        EXPECT_EQ(d3d->LiveObjectCount(), 0u) << "objects leaked by the test";
    }

    // The caller owns the returned reference. EXPECT is used because the fatal ASSERT macros can
    // only appear in functions returning void.
    IDirect3DVertexBuffer9* MakeVertexBuffer(UINT bytes, D3DPOOL pool = D3DPOOL_MANAGED, DWORD usage = 0)
    {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, usage, 0, pool, &vb, nullptr), D3D_OK);
        return vb;
    }

    ScopedRecordingDirect3D d3d;
    IDirect3DDevice9* device = nullptr;
    RecordingDevice* rec = nullptr;
};

TEST_F(RecordingDeviceTest, StartsInTheDocumentedDefaultState)
{
    // Float-valued states travel through the DWORD interface as raw bits, so a fog end of 1.0f is
    // compared as 0x3F800000 and not as the integer 1.
    const struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE}, // automatic depth buffer present
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_FOGEND, std::bit_cast<DWORD>(1.0f)},
        {D3DRS_POINTSIZE_MAX, std::bit_cast<DWORD>(64.0f)},
        {D3DRS_STENCILMASK, 0xFFFFFFFFu},
        {D3DRS_COLORWRITEENABLE, 0x0Fu},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    };
    for (const auto& expected : renderStates)
    {
        // The starting value matches no entry in the table, so a getter that reports success
        // without writing its output fails the comparison.
        DWORD value = 0xDEAD;
        ASSERT_EQ(device->GetRenderState(expected.state, &value), D3D_OK);
        EXPECT_EQ(value, expected.value) << "render state " << expected.state;
    }
    // Only stage 0 starts enabled; later stages start with D3DTOP_DISABLE. The texture coordinate
    // index defaults to the stage's own number, hence 3 for stage 3.
    EXPECT_EQ(rec->state.textureStageStates[0][D3DTSS_COLOROP], DWORD(D3DTOP_MODULATE));
    EXPECT_EQ(rec->state.textureStageStates[0][D3DTSS_ALPHAOP], DWORD(D3DTOP_SELECTARG1));
    EXPECT_EQ(rec->state.textureStageStates[3][D3DTSS_COLOROP], DWORD(D3DTOP_DISABLE));
    EXPECT_EQ(rec->state.textureStageStates[3][D3DTSS_TEXCOORDINDEX], 3u);
    EXPECT_EQ(rec->state.samplerStates[5][D3DSAMP_ADDRESSU], DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(rec->state.samplerStates[5][D3DSAMP_MAXANISOTROPY], 1u);

    D3DVIEWPORT9 vp;
    ASSERT_EQ(device->GetViewport(&vp), D3D_OK);
    EXPECT_EQ(vp.Width, 640u);
    EXPECT_EQ(vp.Height, 480u);
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->GetRenderTarget(0, &target), D3D_OK);
    // The back buffer starts out as render target 0. Both getters hand out a reference even though
    // they return the same surface, so it is released twice.
    EXPECT_EQ(back, target);
    back->Release();
    target->Release();
}

TEST_F(RecordingDeviceTest, RecordsStateWritesConstantsAndDrawsWithTheirBindings)
{
    // Room for exactly three vertices of 24 bytes, which is what the single triangle drawn below
    // reads.
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(24 * 3);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(device->CreateVertexShaderByName("FFTex1VP", "x", 1, &vs), D3D_OK);
    ASSERT_EQ(device->CreatePixelShaderByName("Passv0", nullptr, 0, &ps), D3D_OK);
    EXPECT_STREQ(ps->GetName(), "Passv0");

    // Creation is finished at this point, so the exact counts checked later cover only the calls
    // that follow.
    rec->ClearRecords();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Setting the same value again is deliberate: both writes must appear in the log, which shows
    // that the recorder does not filter redundant state changes.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers of four floats each fill 93 and 94, so the last float, 8, ends up in component
    // 3 of register 94. The upload is logged as one write starting at 93, not as one per register.
    device->SetVertexShaderConstantF(93, constants, 2);
    device->SetTexture(1, texture);
    device->SetVertexShader(vs);
    device->SetPixelShader(ps);
    device->SetStreamSource(0, vb, 0, 24);
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), D3D_OK);
    ASSERT_EQ(device->EndScene(), D3D_OK);

    EXPECT_EQ(rec->WritesOf(D3DRS_CULLMODE), (std::vector<DWORD>{D3DCULL_CW, D3DCULL_CW}));
    ASSERT_EQ(rec->textureStageStateWrites.size(), 1u);
    EXPECT_EQ(rec->textureStageStateWrites[0].stage, 2u);
    EXPECT_EQ(rec->samplerStateWrites.size(), 1u);
    EXPECT_EQ(rec->state.vsConstantsF[94][3], 8.0f);
    ASSERT_EQ(rec->constantWrites.size(), 1u);
    EXPECT_EQ(rec->constantWrites[0].startRegister, 93u);
    ASSERT_EQ(rec->draws.size(), 1u);
    // A recorded draw carries the shader names, streams and textures bound when it was issued, so
    // a test can examine a draw without replaying the state calls before it.
    const DrawCall& draw = rec->draws[0];
    EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLELIST);
    EXPECT_EQ(draw.vertexShader, "FFTex1VP");
    EXPECT_EQ(draw.pixelShader, "Passv0");
    EXPECT_EQ(draw.streams[0].buffer, vb);
    EXPECT_EQ(draw.streams[0].stride, 24u);
    EXPECT_EQ(draw.textures[1], texture);
    EXPECT_EQ(rec->beginSceneCount, 1);
    EXPECT_EQ(rec->CountCalls("SetRenderState"), 2u);

    // Unbind before releasing so nothing is kept alive by the device.
    device->SetTexture(1, nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    vb->Release();
    texture->Release();
    vs->Release();
    ps->Release();
}

TEST_F(RecordingDeviceTest, DrawsAreCheckedAgainstSceneAndBufferBounds)
{
    // Four vertices of 16 bytes. A strip of two triangles reads 2 + 2 = 4 vertices, so starting at
    // vertex 0 uses 0 to 3 and just fits, while starting at 1 would need vertex 4.
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(16 * 4);
    device->SetStreamSource(0, vb, 0, 16);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL) << "outside a scene";
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // Scenes do not nest. The refused call leaves the first scene open, which the successful draw
    // after it relies on.
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 1, 2), D3DERR_INVALIDCALL) << "reads vertex 4 of 4";
    EXPECT_EQ(device->SetStreamSource(0, vb, 2, 16), D3DERR_INVALIDCALL) << "unaligned offset";

    // Indexed: the index buffer range is checked; indices outside the declared vertex span are flagged.
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(6 * 2, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    WORD* indices = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, reinterpret_cast<void**>(&indices), 0), D3D_OK);
    const WORD values[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices, values, sizeof values);
    ib->Unlock();
    device->SetIndices(ib);
    // The arguments after the primitive type are base vertex, lowest index, vertex count, first
    // index and primitive count. With four vertices declared, the span 0 to 3 covers the highest
    // index, 3.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    EXPECT_FALSE(rec->draws.back().indicesOutsideRange);
    // Declaring three vertices makes the span 0 to 2, so index 3 falls outside. The draw still
    // succeeds and is recorded; only the flag on the record tells the difference.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 2), D3D_OK);
    EXPECT_TRUE(rec->draws.back().indicesOutsideRange);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL)
        << "indices 3..8 of 6";

    // Caller-memory draws keep a copy and leave stream 0 and the indices unset.
    const float quad[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}};
    // Four vertices with a 16-byte stride give the 64 bytes of copied vertex data checked next,
    // and two triangles give six copied indices.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, values, D3DFMT_INDEX16, quad, 16), D3D_OK);
    EXPECT_EQ(rec->draws.back().vertexData.size(), 64u);
    EXPECT_EQ(rec->draws.back().indexData, std::vector<WORD>(values, values + 6));
    EXPECT_EQ(rec->state.streams[0].buffer, nullptr);
    EXPECT_EQ(rec->state.indices, nullptr);
    EXPECT_EQ(device->EndScene(), D3D_OK);
    // The caller-memory draw has already cleared stream 0 and the index binding, so neither buffer
    // needs unbinding before its release.
    vb->Release();
    ib->Release();
}

TEST_F(RecordingDeviceTest, ResetNeedsDefaultPoolObjectsReleasedAndRestoresDefaults)
{
    IDirect3DVertexBuffer9* dynamic = MakeVertexBuffer(64, D3DPOOL_DEFAULT, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // A marker in the first texel, read back after the reset to show that managed memory is kept.
    static_cast<DWORD*>(locked.pBits)[0] = 0x12345678;
    managed->UnlockRect(0);
    // The binding and the changed cull mode give the reset something to undo; without them the
    // default checks below would pass even if nothing were restored.
    device->SetTexture(0, managed);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    D3DPRESENT_PARAMETERS pp = WindowedParameters(800, 600);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL) << "a default-pool buffer is still held";
    // A refused reset leaves no entry in the log, so the single entry counted later belongs to the
    // successful one.
    EXPECT_TRUE(rec->resets.empty());
    dynamic->Release();
    EXPECT_EQ(rec->LiveResourceCount(D3DPOOL_DEFAULT), 0u);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);

    ASSERT_EQ(rec->resets.size(), 1u);
    // A successful reset returns render states to their defaults, drops the texture binding and
    // sizes the viewport to the new back buffer. The managed texture itself survives because the
    // test still holds it.
    EXPECT_EQ(rec->state.renderStates[D3DRS_CULLMODE], DWORD(D3DCULL_CCW));
    EXPECT_EQ(rec->state.textures[0], nullptr);
    EXPECT_EQ(rec->state.viewport.Width, 800u);
    ASSERT_EQ(managed->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_EQ(static_cast<DWORD*>(locked.pBits)[0], 0x12345678u) << "managed contents survive";
    managed->UnlockRect(0);
    managed->Release();

    // The back buffer counts as a default-pool object while the code holds it.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
    back->Release();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);
}

TEST_F(RecordingDeviceTest, BoundObjectsStayAliveUntilUnboundAndLeaksAreCounted)
{
    IDirect3DTexture9* texture = nullptr;
    // Zero levels asks for the full mip chain: 8, 4, 2 and 1 texels wide, which makes four.
    ASSERT_EQ(device->CreateTexture(8, 8, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 4u);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(texture->GetSurfaceLevel(1, &level), D3D_OK);
    device->SetTexture(0, texture);
    // Release returns the count of references held by callers, which reaches zero here although
    // the device binding and the level surface still keep the object alive. The pointer remains
    // usable for the comparison below only because of them.
    EXPECT_EQ(texture->Release(), 0u);
    EXPECT_EQ(rec->LiveResourceCount(), 1u) << "only the level surface is still held by the code";
    IDirect3DBaseTexture9* container = level->GetContainerTexture();
    EXPECT_EQ(container, texture) << "the level and the binding keep the texture alive";
    // GetContainerTexture gave the caller a fresh reference, which has to be returned before the
    // texture can go away.
    container->Release();
    level->Release();
    // With the level surface released, the binding is the last thing holding the texture, so
    // clearing it ends the texture's life.
    device->SetTexture(0, nullptr);
    EXPECT_EQ(rec->LiveResourceCount(), 0u);

    IDirect3DIndexBuffer9* leaked = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(8, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &leaked, nullptr), D3D_OK);
    EXPECT_EQ(d3d->LiveObjectCount(), 2u) << "the device and the buffer";
    EXPECT_EQ(device->Release(), 0u);
    // Cleared so that TearDown does not release the device a second time. The recording pointer is
    // still used on the next line, to ask whether the last reference has gone.
    device = nullptr;
    EXPECT_TRUE(rec->Released());
    EXPECT_EQ(d3d->LiveObjectCount(), 1u) << "the buffer outlives its device";
    // Brings the live count back to zero, which TearDown checks.
    leaked->Release();
}

TEST_F(RecordingDeviceTest, LocksCheckRangesPoolsAndCompressedPitch)
{
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(32);
    void* data = nullptr;
    // Offset 16 plus size 32 ends at byte 48 of a 32-byte buffer. The refused call leaves the
    // output pointer null.
    EXPECT_EQ(vb->Lock(16, 32, &data, 0), D3DERR_INVALIDCALL) << "past the end";
    EXPECT_EQ(data, nullptr);
    // With size 0 the lock runs from offset 16 to byte 32, and the log stores the resolved size of
    // 16, not the zero that was passed.
    ASSERT_EQ(vb->Lock(16, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    EXPECT_EQ(rec->locks.back().size, 16u) << "size 0 locks to the end";
    EXPECT_EQ(rec->locks.back().flags, D3DLOCK_DISCARD);
    vb->Unlock();
    // Locks and unlocks must pair up: one lock allows one unlock, and an extra one is an error.
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    vb->Release();

    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 8, 2, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3D_OK);
    EXPECT_EQ(locked.Pitch, 32) << "four DXT1 blocks of 8 bytes per block row";
    EXPECT_EQ(dxt->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "already locked";
    dxt->UnlockRect(0);
    // DXT1 stores texels in 4 × 4 blocks, and the left and right edges at 2 and 6 cut through
    // them. The level was unlocked just before, so the refusal comes from the rectangle and not
    // from an outstanding lock.
    const RECT unaligned = {2, 0, 6, 4};
    EXPECT_EQ(dxt->LockRect(0, &locked, &unaligned, 0), D3DERR_INVALIDCALL);
    dxt->Release();

    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target, nullptr),
              D3D_OK);
    EXPECT_EQ(target->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "default-pool texture";
    target->Release();
}

TEST_F(RecordingDeviceTest, InjectedResultsApplyByCallCount)
{
    // The third argument is how many calls get the result, one when omitted. Results queued for
    // the same name are used up in order: two lost, one not reset, then normal behaviour again.
    d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICELOST, 2);
    d3d->InjectResult("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);

    // The second lock fails; the failed call does nothing.
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(16);
    // The fourth argument lets that many calls through first. Here one Lock succeeds, the next
    // fails, and later ones would work again.
    d3d->InjectResult("Lock", D3DERR_INVALIDCALL, 1, 1);
    void* data = nullptr;
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    vb->Unlock();
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);
    // The pointer still held the address from the first lock, so null here shows that a failing
    // Lock clears its output.
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL) << "nothing was locked";
    vb->Release();

    // This result does not run out, so every Reset fails until the injected results are cleared.
    d3d->InjectResult("Reset", D3DERR_DEVICELOST, RecordingDirect3D::kForever);
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Reset(&pp), D3DERR_DEVICELOST);
    d3d->ClearInjectedResults();
    EXPECT_EQ(device->Reset(&pp), D3D_OK);

    // The injection is registered under CreatePixelShader and also applies to creation by name,
    // which is the call made here.
    d3d->InjectResult("CreatePixelShader", E_OUTOFMEMORY);
    IDirect3DPixelShader9* ps = nullptr;
    EXPECT_EQ(device->CreatePixelShaderByName("Blur", nullptr, 0, &ps), E_OUTOFMEMORY);
    EXPECT_EQ(ps, nullptr);
}

TEST_F(RecordingDeviceTest, ClearWritesTargetAndDepthMemoryWithinTheViewport)
{
    // Covers x from 10 to 13 and y from 20 to 21. The texels read below are its first and last
    // corners, then one just past the right edge and one just below the bottom.
    const D3DVIEWPORT9 vp = {10, 20, 4, 2, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF102030, 1.0f, 7),
              D3D_OK);
    ASSERT_EQ(rec->clears.size(), 1u);
    EXPECT_EQ(rec->clears[0].stencil, 7u);

    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(back->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Pitch is in bytes while the pointer steps in DWORDs, hence the division by 4. The lambda
    // reads through the locked pointer, so it may only be called before UnlockRect.
    auto texel = [&](int x, int y) { return static_cast<const DWORD*>(locked.pBits)[y * locked.Pitch / 4 + x]; };
    EXPECT_EQ(texel(10, 20), 0xFF102030u);
    EXPECT_EQ(texel(13, 21), 0xFF102030u);
    // Zero is what the back buffer held before the clear, so these two texels were left untouched.
    EXPECT_EQ(texel(14, 21), 0u) << "outside the viewport";
    EXPECT_EQ(texel(10, 22), 0u);
    back->UnlockRect();
    back->Release();

    // Stencil clears need a stencil format; depth clears need a depth buffer.
    IDirect3DSurface9* depth16 = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(640, 480, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, FALSE, &depth16, nullptr),
              D3D_OK);
    // D16 has no stencil bits, so a stencil clear fails even though a depth surface is bound.
    // Setting null afterwards leaves no depth surface at all; the automatic one does not come back
    // by itself.
    device->SetDepthStencilSurface(depth16);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    device->SetDepthStencilSurface(nullptr);
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    depth16->Release();
}

TEST_F(RecordingDeviceTest, DeclarationsNeedTheDeclTypesTheCapsOffer)
{
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_SHORT2N, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        D3DDECL_END(),
    };
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    UINT count = 0;
    // Passing null asks only for the element count, which includes the end marker: two elements
    // plus one.
    declaration->GetDeclaration(nullptr, &count);
    EXPECT_EQ(count, 3u);
    // The FVF is set first so that binding the declaration has something to clear. The later
    // SetFVF then drops the declaration, so the device no longer holds it when the test releases
    // it.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    device->SetVertexDeclaration(declaration);
    EXPECT_EQ(rec->state.fvf, 0u) << "a declaration replaces the FVF";
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(rec->state.vertexDeclaration, nullptr);
    declaration->Release();

    // A device without SHORT2N refuses the same declaration (caps are read when the device is created).
    d3d->Adapter(0).caps.DeclTypes = D3DDTCAPS_UBYTE4;
    // The fixture's device stays alive next to this second one, which must be released too for the
    // live count to reach zero in TearDown.
    D3DPRESENT_PARAMETERS pp = WindowedParameters();
    IDirect3DDevice9* older = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &older), D3D_OK);
    EXPECT_EQ(older->CreateVertexDeclaration(elements, &declaration), D3DERR_INVALIDCALL);
    // The variable still held the pointer released above, so null shows that the refused call
    // overwrote its output.
    EXPECT_EQ(declaration, nullptr);
    older->Release();
}

TEST(RecordingDirect3D, AdaptersModesAndFormatsAreConfigurable)
{
    // Created directly with one reference owned by the test, so the Release at the end gives it
    // up. The adapter lists are filled in before any device is created from them.
    RecordingDirect3D* d3d = new RecordingDirect3D();
    d3d->SetAdapterCount(2);
    d3d->Adapter(1).modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {800, 600, 60, D3DFMT_R5G6B5},
                             {1024, 768, 85, D3DFMT_X8R8G8B8}};
    d3d->Adapter(1).multisampleTypes = {D3DMULTISAMPLE_2_SAMPLES, D3DMULTISAMPLE_4_SAMPLES};
    d3d->Adapter(1).depthFormats = {D3DFMT_D16, D3DFMT_D24X8};
    d3d->Adapter(1).caps.MaxVertexShaderConst = 188;

    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    // Modes are counted and indexed within the requested format. Of the three listed, two are
    // X8R8G8B8, so index 1 is 1024x768 at 85 Hz, the third entry, and index 2 is out of range.
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 2u);
    D3DDISPLAYMODE mode;
    ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &mode), D3D_OK);
    EXPECT_EQ(mode.RefreshRate, 85u);
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 2, &mode), D3DERR_INVALIDCALL);
    D3DCAPS9 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.MaxVertexShaderConst, 188u);
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    // Two adapters give valid ordinals 0 and 1.
    EXPECT_EQ(d3d->GetDeviceCaps(2, D3DDEVTYPE_HAL, &caps), D3DERR_INVALIDCALL);

    DWORD qualities = 0;
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_4_SAMPLES,
                                              &qualities),
              D3D_OK);
    EXPECT_EQ(qualities, 1u);
    EXPECT_EQ(d3d->CheckDeviceMultiSampleType(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_8_SAMPLES,
                                              nullptr),
              D3DERR_NOTAVAILABLE);
    // D24S8 is missing from the adapter's depth format list, while D24X8 is in it and passes the
    // match check below.
    EXPECT_EQ(d3d->CheckDeviceFormat(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D24S8),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDepthStencilMatch(1, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_D24X8), D3D_OK);

    // Full screen needs an existing mode; the created device sees its adapter's caps.
    D3DPRESENT_PARAMETERS pp = WindowedParameters(800, 600);
    pp.Windowed = FALSE;
    // With the automatic depth buffer off, the depth format from the helper plays no part, and the
    // refusal below depends on the display mode alone.
    pp.EnableAutoDepthStencil = FALSE;
    pp.FullScreen_RefreshRateInHz = 60;
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
              D3DERR_INVALIDCALL)
        << "800x600 exists only in R5G6B5";
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    ASSERT_EQ(d3d->CreateDevice(1, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device), D3D_OK);
    ASSERT_EQ(device->GetDeviceCaps(&caps), D3D_OK);
    EXPECT_EQ(caps.MaxVertexShaderConst, 188u);
    // With 188 constants the valid registers are 0 to 187, so even a single register written at
    // 188 is out of range.
    const float c[4] = {};
    EXPECT_EQ(device->SetVertexShaderConstantF(188, c, 1), D3DERR_INVALIDCALL) << "register 188 of 188";
    EXPECT_EQ(AsRecordingDevice(device)->Adapter(), 1u);
    device->Release();
    d3d->Release();
}

TEST(Direct3DBackends, SelectionAndOverride)
{
    EXPECT_EQ(Direct3DCreate9(31), nullptr) << "other SDK versions are refused";

    SetDirect3DBackend(D3DBackend::Recording);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_NE(dynamic_cast<RecordingDirect3D*>(d3d), nullptr);
    EXPECT_EQ(d3d->Release(), 0u);

    // With no backend available, a non-null object inside the scope below can only come from the
    // override.
    SetDirect3DBackend(D3DBackend::Unavailable);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    {
        ScopedRecordingDirect3D scoped;
        IDirect3D9* same = Direct3DCreate9(D3D_SDK_VERSION);
        EXPECT_EQ(same, scoped.get()) << "the override wins over the backend";
        EXPECT_EQ(scoped->RefCount(), 3u) << "the scope, the override and the caller";
        // Returns the caller's reference; the other two belong to the scope and the override.
        same->Release();
    }
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr) << "the override ended with its scope";
    // The backend choice is process-wide, so GL is selected here for whatever runs next.
    SetDirect3DBackend(D3DBackend::GL);
}

} // namespace

// StretchRect picks the nearest source texel for every destination texel, through the formats: a 32-bit
// RGB source moves its texels as they are (an X source reads as opaque), other formats are converted. With
// copying turned off the call is still checked and recorded, and the destination keeps its texels.
TEST_F(RecordingDeviceTest, StretchRectCopiesTheNearestTexelsAcrossFormats)
{
    // The TRUE argument makes the render target lockable, which filling the source and reading
    // back the destinations both need.
    const auto makeTarget = [&](UINT width, UINT height, D3DFORMAT format) {
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr),
                  D3D_OK);
        return surface;
    };
    // Returns the texels row by row without padding. Rows are stepped by the pitch, which can be
    // larger than width times bytes.
    const auto texels = [](IDirect3DSurface9* surface, UINT width, UINT height, UINT bytes) {
        std::vector<uint32_t> out;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < height; ++y)
            for (UINT x = 0; x < width; ++x)
            {
                // Starting from zero matters for two-byte formats: only the low half is filled,
                // and the expected values are built in the same way.
                uint32_t value = 0;
                std::memcpy(&value, static_cast<const BYTE*>(locked.pBits) + y * UINT(locked.Pitch) + x * bytes, bytes);
                out.push_back(value);
            }
        surface->UnlockRect();
        return out;
    };
    // A 4 × 2 source whose X bytes hold noise.
    IDirect3DSurface9* source = makeTarget(4, 2, D3DFMT_X8R8G8B8);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(source->LockRect(&locked, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 2; ++y)
        for (UINT x = 0; x < 4; ++x)
        {
            // Texel i, counted from 0 to 7 along the rows, holds i * 15 in each colour channel.
            // The largest is 0x69, so no channel carries into the next, and a step of 15 is wide
            // enough to stay distinct in the 5-bit channels of R5G6B5.
            const uint32_t value = 0x12000000u | (y * 4 + x) * 0x000F0F0Fu;
            std::memcpy(static_cast<BYTE*>(locked.pBits) + y * UINT(locked.Pitch) + x * 4, &value, 4);
        }
    source->UnlockRect();

    const struct
    {
        D3DFORMAT format;
        UINT bytes;
    } cases[] = {{D3DFMT_A8R8G8B8, 4}, {D3DFMT_R5G6B5, 2}};
    for (const auto& c : cases)
    {
        // Source texel i as the destination format stores it, opaque.
        const auto expect = [&](uint32_t i) {
            uint32_t value = 0;
            // Alpha is 0xFF and not the noise byte 0x12, because the X source must read as opaque.
            EXPECT_TRUE(WriteTexelARGB(c.format, 0xFF000000u | i * 0x000F0F0Fu, reinterpret_cast<BYTE*>(&value)));
            return value;
        };
        // Whole to whole (8 × 4: every texel doubled), then the source's right half into a 1 × 1 corner.
        IDirect3DSurface9* dest = makeTarget(8, 4, c.format);
        ASSERT_EQ(device->StretchRect(source, nullptr, dest, nullptr, D3DTEXF_NONE), D3D_OK);
        std::vector<uint32_t> got = texels(dest, 8, 4, c.bytes);
        // Each source texel covers a 2 × 2 block. Destination (5, 3) maps to source (2, 1), which
        // is texel 1 * 4 + 2 = 6.
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 8; ++x)
                EXPECT_EQ(got[y * 8 + x], expect((y / 2) * 4 + x / 2)) << c.format << " at " << x << "," << y;
        // The half is two texels wide and two high. Shrunk to one texel, its centre falls on
        // source (3, 1), which is texel 7.
        const RECT half = {2, 0, 4, 2}, corner = {7, 3, 8, 4};
        ASSERT_EQ(device->StretchRect(source, &half, dest, &corner, D3DTEXF_NONE), D3D_OK);
        got = texels(dest, 8, 4, c.bytes);
        EXPECT_EQ(got[3 * 8 + 7], expect(7)) << c.format;
        EXPECT_EQ(got[3 * 8 + 6], expect(7)) << c.format << " outside the rectangle";
        EXPECT_EQ(got[0], expect(0)) << c.format;

        d3d->copiesStretchedTexels = false;
        // Nine texels wide against a destination of eight, so the bounds check must refuse it even
        // with copying off.
        const RECT outside = {0, 0, 9, 1};
        EXPECT_EQ(device->StretchRect(source, nullptr, dest, &outside, D3DTEXF_NONE), D3DERR_INVALIDCALL);
        // Had this copied, the source's right half would fill the destination and texel 0 would
        // become source texel 2, so equality with the earlier contents shows that memory was left
        // alone.
        ASSERT_EQ(device->StretchRect(source, &half, dest, nullptr, D3DTEXF_NONE), D3D_OK);
        EXPECT_EQ(texels(dest, 8, 4, c.bytes), got) << "nothing copied";
        // Turned back on because the next format in the loop begins with a real copy.
        d3d->copiesStretchedTexels = true;
        dest->Release();
    }
    source->Release();
}

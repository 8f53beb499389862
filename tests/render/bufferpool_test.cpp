/*
 * Drives a BufferPool against a recording Direct3D 9 device and checks what reaches that device.
 * The pool keeps a copy of each buffer in system memory and, unless the buffer is system-only, a
 * device buffer beside it: Lock hands out the copy and Unlock sends the locked range up. Results
 * are read from the pool's getters, from the device's records and from the bytes in the device
 * buffer. Around a device reset the order is ReleaseDeviceBuffers, Reset, RestoreDeviceBuffers,
 * and the copies carry the contents across.
 */
#include "render/bufferpool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "drawfixture.h"

namespace
{
using drawtest::DrawFixture;

// Vertex and index buffers number their slots separately, so both kinds can hold slot 49. The
// extra bit in a vertex handle is what tells the two apart.
constexpr int32_t Vertex(uint32_t slot)
{
    return int32_t(slot | kVertexHandleBit);
}

class BufferPoolTest : public DrawFixture
{
protected:
    // The pool lets go of its device buffers before the base fixture is torn down. A test may
    // already have called Destroy itself, so a second call has to be harmless.
    void TearDown() override
    {
        m_pool.Destroy();
        DrawFixture::TearDown();
    }

    // Gives consecutive values so that a misplaced byte shows up: Bytes(8, 100) is 100 to 107, and
    // Bytes(32) ends in 32. Values past 255 wrap to 0.
    std::vector<uint8_t> Bytes(uint32_t size, uint8_t first = 1)
    {
        std::vector<uint8_t> bytes(size);
        std::iota(bytes.begin(), bytes.end(), first);
        return bytes;
    }
    // Writes through the pool as a caller would: the data goes into the pointer from Lock, and
    // Unlock triggers the upload. The ASSERT leaves this helper alone when it fails; the calling
    // test runs on.
    void Write(int32_t handle, uint32_t offset, const std::vector<uint8_t>& bytes, DWORD flags = 0)
    {
        void* data = m_pool.Lock(handle, offset, uint32_t(bytes.size()), flags);
        ASSERT_NE(data, nullptr);
        std::memcpy(data, bytes.data(), bytes.size());
        m_pool.Unlock(handle);
    }

    BufferPool m_pool;
};

TEST_F(BufferPoolTest, HandsOutSlotsFromTheTopAndGrowsByDoubling)
{
    int32_t out = 7;
    // A size of 0 is refused, and the out handle is still written: the 7 must not survive, or a
    // caller could take it for a real handle.
    EXPECT_EQ(m_pool.AllocVertexBuffer(0, 0, D3DFVF_XYZ, &out, m_device), kNoBufferHandle);
    EXPECT_EQ(out, kNoBufferHandle);

    EXPECT_EQ(m_pool.AllocVertexBuffer(64, 0, D3DFVF_XYZ, &out, m_device), Vertex(49));
    EXPECT_EQ(out, Vertex(49));
    EXPECT_EQ(m_pool.AllocIndexBuffer(64, 0, D3DFMT_INDEX16, &out, m_device), 49);
    // Slot 49 is taken, so this uses up 48 down to 0 and fills the first 50 of each kind. The
    // counter is unsigned: after 0 it wraps to uint32_t(-1), which ends the loop.
    for (uint32_t slot = 48; slot != uint32_t(-1); --slot)
    {
        EXPECT_EQ(m_pool.AllocVertexBuffer(16, 0, 0, nullptr, m_device), Vertex(slot));
        EXPECT_EQ(m_pool.AllocIndexBuffer(16, 0, D3DFMT_INDEX16, nullptr, m_device), int32_t(slot));
    }
    // The 51st of each kind takes slot 50 and doubles the capacity; the next come from the top.
    EXPECT_EQ(m_pool.AllocVertexBuffer(16, 0, 0, nullptr, m_device), Vertex(50));
    EXPECT_EQ(m_pool.AllocIndexBuffer(16, 0, D3DFMT_INDEX16, nullptr, m_device), 50);
    EXPECT_EQ(m_pool.VertexCapacity(), 100u);
    EXPECT_EQ(m_pool.IndexCapacity(), 100u);
    // Doubling from 50 to 100 adds slots 50 to 99. Slot 50 went to the allocation that caused the
    // growth, so the next one is 99.
    EXPECT_EQ(m_pool.AllocVertexBuffer(16, 0, 0, nullptr, m_device), Vertex(99));

    // A freed slot is reused first; freeing it twice does not list it twice.
    m_pool.Free(Vertex(7));
    m_pool.Free(Vertex(7));
    EXPECT_EQ(m_pool.GetSize(Vertex(7)), 0u);
    EXPECT_EQ(m_pool.AllocVertexBuffer(16, 0, 0, nullptr, m_device), Vertex(7));
    // If the double Free had listed slot 7 twice, this would return 7 again, and two owners would
    // share one buffer. Instead the order goes on below 99.
    EXPECT_EQ(m_pool.AllocVertexBuffer(16, 0, 0, nullptr, m_device), Vertex(98));
}

TEST_F(BufferPoolTest, FailedCreationTakesNoSlotAndCountsNothing)
{
    // The injected failure hits the next CreateVertexBuffer call and is then used up, so the
    // second allocation below succeeds.
    m_d3d->InjectResult("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    int32_t out = 0;
    EXPECT_EQ(m_pool.AllocVertexBuffer(100, 0, D3DFVF_XYZ, &out, m_device), kNoBufferHandle);
    EXPECT_EQ(out, kNoBufferHandle);
    EXPECT_EQ(m_pool.VertexBytes(), 0u);
    // Slot 49 is the first one a fresh pool gives out, so the failed attempt did not use it up.
    EXPECT_EQ(m_pool.AllocVertexBuffer(100, 0, D3DFVF_XYZ, &out, m_device), Vertex(49));

    // Statistics follow allocation, resizing and freeing.
    EXPECT_EQ(m_pool.VertexBytes(), 100u);
    // The page total rounds a buffer up to 4096-byte pages: 100 bytes count as one page, and 5000
    // bytes after the resize as two, 8192.
    EXPECT_EQ(m_pool.VertexPageBytes(), 4096u);
    ASSERT_TRUE(m_pool.Resize(out, 5000, m_device));
    EXPECT_EQ(m_pool.VertexBytes(), 5000u);
    EXPECT_EQ(m_pool.VertexPageBytes(), 8192u);
    int32_t index = m_pool.AllocIndexBuffer(6, 0, D3DFMT_INDEX16, nullptr, m_device);
    EXPECT_EQ(m_pool.IndexRoundedBytes(), 8u);
    // Free has to subtract the current size, 5000, and not the 100 first asked for; otherwise the
    // totals would not return to 0.
    m_pool.Free(out);
    m_pool.Free(index);
    EXPECT_EQ(m_pool.VertexBytes(), 0u);
    EXPECT_EQ(m_pool.VertexPageBytes(), 0u);
    EXPECT_EQ(m_pool.IndexBytes(), 0u);
    EXPECT_EQ(m_pool.IndexRoundedBytes(), 0u);
}

TEST_F(BufferPoolTest, UnlockUploadsExactlyTheLockedRangeWithTheCallersFlags)
{
    const int32_t h = m_pool.AllocVertexBuffer(64, kBufferUsageDynamic, D3DFVF_XYZ, nullptr, m_device);
    IDirect3DVertexBuffer9* buffer = m_pool.GetVertexBuffer(h);
    ASSERT_NE(buffer, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    buffer->GetDesc(&desc);
    // D3DUSAGE_WRITEONLY was not asked for; the pool adds it to the caller's usage. Reads are
    // served from the copy in system memory.
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ));

    m_recording->locks.clear();
    Write(h, 16, Bytes(8, 100), D3DLOCK_NOOVERWRITE);
    ASSERT_EQ(m_recording->locks.size(), 1u);
    EXPECT_EQ(m_recording->locks[0].resource, static_cast<IUnknown*>(buffer));
    EXPECT_EQ(m_recording->locks[0].offset, 16u);
    EXPECT_EQ(m_recording->locks[0].size, 8u);
    EXPECT_EQ(m_recording->locks[0].flags, DWORD(D3DLOCK_NOOVERWRITE));
    // The written bytes are 16 to 23. Their neighbours 15 and 24 still hold 0, which shows that
    // the upload neither starts early nor runs on.
    std::vector<uint8_t> device = DeviceBytes(buffer);
    EXPECT_EQ(device[15], 0);
    EXPECT_EQ(device[16], 100);
    EXPECT_EQ(device[23], 107);
    EXPECT_EQ(device[24], 0);

    // Nothing pending: no upload. A read-only lock uploads nothing either.
    m_recording->locks.clear();
    m_pool.Unlock(h);
    m_pool.Unlock(kNoBufferHandle);
    // A read-only lock still returns a pointer to the copy but leaves no pending range, so the
    // matching Unlock has nothing to send.
    ASSERT_NE(m_pool.Lock(h, 0, 0, D3DLOCK_READONLY), nullptr);
    m_pool.Unlock(h);
    EXPECT_TRUE(m_recording->locks.empty());
    EXPECT_FALSE(m_pool.HasPendingUpload(h));
}

TEST_F(BufferPoolTest, LocksOutsideTheBufferOrOfUnknownHandlesAreRefused)
{
    // The checks below use a 32-byte buffer, so valid offsets are 0 to 31 and a range may end at
    // 32 at most.
    const int32_t h = m_pool.AllocVertexBuffer(32, 0, 0, nullptr, m_device);
    EXPECT_EQ(m_pool.Lock(kNoBufferHandle, 0, 0, 0), nullptr);
    EXPECT_EQ(m_pool.Lock(Vertex(3), 0, 0, 0), nullptr);    // a free slot
    EXPECT_EQ(m_pool.Lock(Vertex(4000), 0, 0, 0), nullptr); // past the capacity
    EXPECT_EQ(m_pool.Lock(h, 32, 0, 0), nullptr);
    // 16 + 17 = 33, one byte past the end. The range is refused as a whole, not shortened.
    EXPECT_EQ(m_pool.Lock(h, 16, 17, 0), nullptr);
    // In 32 bits 0xFFFFFFF0 + 0x20 gives 0x10, which is below 32. A check on the plain sum would
    // let this range through.
    EXPECT_EQ(m_pool.Lock(h, 0xFFFFFFF0u, 0x20, 0), nullptr); // wraps past 32 bits
    // A refused lock must not leave a pending range behind, or a later Unlock would upload
    // something that was never handed out.
    EXPECT_FALSE(m_pool.HasPendingUpload(h));
    // 16 + 16 = 32 ends exactly at the buffer's end and is allowed.
    EXPECT_NE(m_pool.Lock(h, 16, 16, 0), nullptr);
    EXPECT_EQ(m_pool.GetSize(kNoBufferHandle), 0u);
    EXPECT_EQ(m_pool.GetDeviceBuffer(kNoBufferHandle), nullptr);
    // Resizing the empty handle reports success, as there is nothing to do. Resizing a real buffer
    // to 0 bytes, by contrast, fails in the resize test further down.
    EXPECT_TRUE(m_pool.Resize(kNoBufferHandle, 10, m_device));
}

TEST_F(BufferPoolTest, SystemOnlyBufferNeverReachesTheDevice)
{
    m_recording->ClearRecords();
    const int32_t h = m_pool.AllocVertexBuffer(32, kBufferUsageSystemOnly, D3DFVF_XYZ, nullptr, m_device);
    ASSERT_NE(h, kNoBufferHandle);
    EXPECT_EQ(m_pool.GetDeviceBuffer(h), nullptr);
    Write(h, 0, Bytes(32));
    // The data is read back through a new lock: byte 31 of Bytes(32) is 32. With no device buffer,
    // the copy is the sole place it can come from.
    EXPECT_EQ(static_cast<uint8_t*>(m_pool.Lock(h, 31, 1, 0))[0], 32);
    m_pool.Unlock(h);
    EXPECT_EQ(m_recording->CountCalls("CreateVertexBuffer"), 0u);
    EXPECT_TRUE(m_recording->locks.empty());
    // Resizing must keep the buffer system-only; the create count after it shows that no device
    // buffer appeared.
    EXPECT_TRUE(m_pool.Resize(h, 8, m_device));
    EXPECT_EQ(m_recording->CountCalls("CreateVertexBuffer"), 0u);
}

TEST_F(BufferPoolTest, IndexBufferKnowsItsLowestIndexAndSpan)
{
    const int32_t h = m_pool.AllocIndexBuffer(6, 0, D3DFMT_INDEX16, nullptr, m_device);
    const uint16_t indices[3] = {7, 3, 12};
    Write(h, 0,
          std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(indices),
                               reinterpret_cast<const uint8_t*>(indices) + 6));
    // The lowest of 7, 3 and 12 is 3, and the span counts both ends: 12 - 3 + 1 = 10.
    EXPECT_EQ(m_pool.GetMinIndex(h), 3u);
    EXPECT_EQ(m_pool.GetIndexRange(h), 10u);
    D3DINDEXBUFFER_DESC desc{};
    m_pool.GetIndexBuffer(h)->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_INDEX16);
}

TEST_F(BufferPoolTest, ResizeKeepsTheFirstBytesAndClipsPendingRanges)
{
    const int32_t h =
        m_pool.AllocVertexBuffer(64, kBufferUsageDynamic, D3DFVF_XYZ | D3DFVF_DIFFUSE, nullptr, m_device);
    Write(h, 0, Bytes(64));
    IDirect3DVertexBuffer9* old = m_pool.GetVertexBuffer(h);
    // The extra reference keeps the old buffer alive over the resize. Without it the new buffer
    // could land at the same address, and the comparison of the two pointers would prove nothing.
    old->AddRef();

    // A range locked before the buffer shrinks must not upload bytes past the new end.
    ASSERT_NE(m_pool.Lock(h, 8, 40, 0), nullptr);
    // Two ranges are now pending, bytes 8 to 47 and 48 to 55. Cut to 16 bytes, the first becomes 8
    // to 15 and the second vanishes.
    ASSERT_NE(m_pool.Lock(h, 48, 8, 0), nullptr);
    ASSERT_TRUE(m_pool.Resize(h, 16, m_device));
    EXPECT_EQ(m_pool.GetSize(h), 16u);
    IDirect3DVertexBuffer9* resized = m_pool.GetVertexBuffer(h);
    ASSERT_NE(resized, old);
    old->Release();
    D3DVERTEXBUFFER_DESC desc{};
    resized->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 16u);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE));
    // The resize itself fills the new device buffer from the copy; no Unlock has happened yet.
    EXPECT_EQ(DeviceBytes(resized), Bytes(16));

    m_recording->locks.clear();
    // Two locks were taken, so two unlocks follow. One range is left, so a single upload of 8
    // bytes at offset 8 is recorded.
    m_pool.Unlock(h);
    m_pool.Unlock(h);
    ASSERT_EQ(m_recording->locks.size(), 1u);
    EXPECT_EQ(m_recording->locks[0].offset, 8u);
    EXPECT_EQ(m_recording->locks[0].size, 8u);

    // Growing keeps the old bytes; a failed device creation keeps the old buffer.
    ASSERT_TRUE(m_pool.Resize(h, 32, m_device));
    EXPECT_EQ(std::memcmp(m_pool.Lock(h, 0, 16, D3DLOCK_READONLY), Bytes(16).data(), 16), 0);
    m_pool.Unlock(h);
    m_d3d->InjectResult("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DVertexBuffer9* before = m_pool.GetVertexBuffer(h);
    // The new device buffer has to exist before the old one is given up. On failure the old
    // pointer and the size of 32 both stay valid.
    EXPECT_FALSE(m_pool.Resize(h, 128, m_device));
    EXPECT_EQ(m_pool.GetVertexBuffer(h), before);
    EXPECT_EQ(m_pool.GetSize(h), 32u);
    EXPECT_FALSE(m_pool.Resize(h, 0, m_device));
}

TEST_F(BufferPoolTest, FreeUnbindsTheDeviceAndDropsPendingUploads)
{
    const int32_t vb = m_pool.AllocVertexBuffer(48, 0, D3DFVF_XYZ, nullptr, m_device);
    const int32_t ib = m_pool.AllocIndexBuffer(12, 0, D3DFMT_INDEX16, nullptr, m_device);
    // Binding the buffer to three streams makes Free look further than stream 0. A bound stream
    // holds a reference, so a missed one would keep the buffer alive and spoil the live count
    // below.
    for (UINT stream = 0; stream < 3; ++stream)
        m_device->SetStreamSource(stream, m_pool.GetVertexBuffer(vb), 0, 12);
    m_device->SetIndices(m_pool.GetIndexBuffer(ib));
    ASSERT_NE(m_pool.Lock(vb, 0, 48, 0), nullptr);

    m_pool.Free(vb);
    m_pool.Free(ib);
    for (UINT stream = 0; stream < 3; ++stream)
        EXPECT_EQ(m_recording->state.streams[stream].buffer, nullptr);
    EXPECT_EQ(m_recording->state.indices, nullptr);
    EXPECT_FALSE(m_pool.HasPendingUpload(vb));
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);

    // The reused slot is not reached by the dropped upload.
    const int32_t again = m_pool.AllocVertexBuffer(8, 0, D3DFVF_XYZ, nullptr, m_device);
    // The same handle now names an 8-byte buffer. A leftover 48-byte range from the old owner
    // would write past its end.
    ASSERT_EQ(again, vb);
    m_recording->locks.clear();
    m_pool.Unlock(again);
    EXPECT_TRUE(m_recording->locks.empty());
}

TEST_F(BufferPoolTest, DeviceBuffersComeBackAfterAResetWithEveryWrite)
{
    const int32_t vb = m_pool.AllocVertexBuffer(32, kBufferUsageDynamic, D3DFVF_XYZ, nullptr, m_device);
    const int32_t ib = m_pool.AllocIndexBuffer(8, 0, D3DFMT_INDEX16, nullptr, m_device);
    const int32_t gone = m_pool.AllocVertexBuffer(16, 0, D3DFVF_XYZ, nullptr, m_device);
    Write(vb, 0, Bytes(32));
    const uint16_t first[4] = {5, 6, 7, 8};
    Write(ib, 0,
          std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(first),
                               reinterpret_cast<const uint8_t*>(first) + 8));

    // Direct3D 9 refuses Reset while default-pool resources exist, so the live count has to be 0
    // before the call below.
    m_pool.ReleaseDeviceBuffers();
    EXPECT_EQ(m_pool.GetDeviceBuffer(vb), nullptr);
    EXPECT_EQ(m_pool.GetDeviceBuffer(ib), nullptr);
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_DEFAULT), 0u);
    D3DPRESENT_PARAMETERS pp = m_recording->PresentParameters();
    ASSERT_EQ(m_device->Reset(&pp), D3D_OK);

    // Writes while the device is away reach the copies only; a freed slot stays free.
    Write(vb, 8, Bytes(4, 200));
    const uint16_t later[4] = {40, 20, 30, 50};
    Write(ib, 0,
          std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(later),
                               reinterpret_cast<const uint8_t*>(later) + 8));
    m_pool.Free(gone);

    m_pool.RestoreDeviceBuffers(m_device);
    // A restore uses up the saved descriptions, so a second one would have nothing to recreate.
    EXPECT_FALSE(m_pool.HasSavedDescriptions());
    IDirect3DVertexBuffer9* restored = m_pool.GetVertexBuffer(vb);
    ASSERT_NE(restored, nullptr);
    // The first 32 bytes went up before the reset, and bytes 8 to 11 were overwritten with 200 to
    // 203 while no device buffer existed. The restored buffer has to show both.
    std::vector<uint8_t> expected = Bytes(32);
    for (int i = 0; i < 4; ++i)
        expected[size_t(8 + i)] = uint8_t(200 + i);
    EXPECT_EQ(DeviceBytes(restored), expected);
    D3DVERTEXBUFFER_DESC desc{};
    restored->GetDesc(&desc);
    EXPECT_EQ(desc.Usage, DWORD(D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.FVF, DWORD(D3DFVF_XYZ));
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    std::vector<uint8_t> indexBytes = DeviceBytes(m_pool.GetIndexBuffer(ib));
    EXPECT_EQ(std::memcmp(indexBytes.data(), later, 8), 0);
    // The index figures follow the write made while the device was away: the lowest is 20 and the
    // span is 50 - 20 + 1 = 31.
    EXPECT_EQ(m_pool.GetMinIndex(ib), 20u);
    EXPECT_EQ(m_pool.GetIndexRange(ib), 31u);
    EXPECT_EQ(m_pool.GetDeviceBuffer(gone), nullptr);
    // Two buffers come back, vb and ib. The one freed in between is not recreated.
    EXPECT_EQ(m_recording->LiveResourceCount(D3DPOOL_DEFAULT), 2u);
}

TEST_F(BufferPoolTest, ASlotFreedWhileTheDeviceIsAwayForgetsItsDescription)
{
    const int32_t vb = m_pool.AllocVertexBuffer(16, 0, D3DFVF_XYZ, nullptr, m_device);
    const int32_t ib = m_pool.AllocIndexBuffer(8, 0, D3DFMT_INDEX16, nullptr, m_device);
    m_pool.ReleaseDeviceBuffers();
    // Releasing saved a description for each slot. Free has to drop it, or the restore would give
    // a device buffer to whichever buffer takes the slot next.
    m_pool.Free(vb);
    m_pool.Free(ib);
    // The freed slots come back at once, now for buffers kept in system memory only.
    ASSERT_EQ(m_pool.AllocVertexBuffer(32, kBufferUsageSystemOnly, 0, nullptr, m_device), vb);
    ASSERT_EQ(m_pool.AllocIndexBuffer(8, kBufferUsageSystemOnly, D3DFMT_INDEX16, nullptr, m_device), ib);
    m_recording->ClearRecords();
    m_pool.RestoreDeviceBuffers(m_device);
    EXPECT_EQ(m_pool.GetDeviceBuffer(vb), nullptr);
    EXPECT_EQ(m_pool.GetDeviceBuffer(ib), nullptr);
    EXPECT_EQ(m_recording->CountCalls("CreateVertexBuffer"), 0u);
    EXPECT_EQ(m_recording->CountCalls("CreateIndexBuffer"), 0u);

    // The same when every slot is freed at once.
    ASSERT_EQ(m_pool.AllocVertexBuffer(16, 0, D3DFVF_XYZ, nullptr, m_device), Vertex(48));
    m_pool.ReleaseDeviceBuffers();
    m_pool.ReleaseAll();
    // ReleaseAll puts the slots back in their first order, so 49 is handed out again, then 48,
    // whose saved description must be gone.
    ASSERT_EQ(m_pool.AllocVertexBuffer(16, kBufferUsageSystemOnly, 0, nullptr, m_device), Vertex(49));
    ASSERT_EQ(m_pool.AllocVertexBuffer(16, kBufferUsageSystemOnly, 0, nullptr, m_device), Vertex(48));
    m_pool.RestoreDeviceBuffers(m_device);
    // The one call comes from allocating slot 48 before the release; the restore adds none.
    EXPECT_EQ(m_recording->CountCalls("CreateVertexBuffer"), 1u);
}

TEST_F(BufferPoolTest, ARestoreTheDeviceRefusesLeavesTheCopy)
{
    const int32_t vb = m_pool.AllocVertexBuffer(16, 0, D3DFVF_XYZ, nullptr, m_device);
    Write(vb, 0, Bytes(16));
    m_pool.ReleaseDeviceBuffers();
    m_d3d->InjectResult("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    m_pool.RestoreDeviceBuffers(m_device);
    // The slot stays allocated without a device buffer. Its size and contents are still served
    // from the copy, here byte 15 with the value 16.
    EXPECT_EQ(m_pool.GetDeviceBuffer(vb), nullptr);
    EXPECT_EQ(m_pool.GetSize(vb), 16u);
    EXPECT_EQ(static_cast<uint8_t*>(m_pool.Lock(vb, 15, 1, 0))[0], 16);
    m_pool.Unlock(vb);
}

TEST_F(BufferPoolTest, ReleaseAllFreesEveryBufferAndCopy)
{
    // Sixty buffers exceed the first 50 slots, so the pool has grown to 100 by the time everything
    // is released.
    for (int i = 0; i < 60; ++i)
        m_pool.AllocVertexBuffer(16, 0, D3DFVF_XYZ, nullptr, m_device);
    m_pool.AllocIndexBuffer(16, 0, D3DFMT_INDEX16, nullptr, m_device);
    m_pool.ReleaseAll();
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
    EXPECT_EQ(m_pool.GetSize(Vertex(49)), 0u);
    // The grown capacity outlives ReleaseAll, so the top slot is now 99 and not 49.
    EXPECT_EQ(m_pool.AllocVertexBuffer(16, 0, D3DFVF_XYZ, nullptr, m_device), Vertex(99));
    // The buffer just allocated is still live here, so Destroy has something to release.
    m_pool.Destroy();
    EXPECT_EQ(m_recording->LiveResourceCount(), 0u);
}

} // namespace

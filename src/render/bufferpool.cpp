/*
 * Owns vertex and index buffers behind integer handles, pairing a system-memory copy with an
 * optional device buffer. Callers write into the copy through Lock, which queues a record of the
 * range; the matching Unlock takes that record and uploads the range. Because the copies hold the
 * full contents, ReleaseDeviceBuffers can drop the device buffers and RestoreDeviceBuffers can
 * rebuild them later from saved descriptions. Vertex and index slots live in separate tables, each
 * with its own free list and byte counts. One shared pool is created on first use and lasts until
 * DeleteBufferPool.
 */
#include "render/bufferpool.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/d3dlog.h"
#include "render/d3drender_buffers.h"

namespace
{
// Slots per table at construction, and also the smallest size TakeSlot grows an empty table to.
constexpr uint32_t kInitialCapacity = 50;
constexpr const char* kPoolLogSource = "bufferpool";

BufferPool* g_pBufferPool = nullptr;

// Rounds up to the next multiple: 5000 with 4096 gives 8192, and 8192 stays 8192. The sum is
// formed in 64 bits so that adding multiple - 1 cannot wrap.
uint32_t RoundUp(uint32_t value, uint32_t multiple)
{
    return uint32_t((uint64_t(value) + multiple - 1) / multiple * multiple);
}

// Copies `size` bytes of a system copy, from `offset`, into the same range of its device buffer (vertex or
// index) through one lock with `flags`. A failed lock is logged and leaves the device buffer as it was.
template <class Buffer>
void UploadRange(Buffer* buffer, const uint8_t* copy, uint32_t offset, uint32_t size, DWORD flags, int line)
{
    void* data = nullptr;
    // CheckHResult answers true for a failed result. A lock that succeeds but hands back no
    // pointer is skipped as well.
    if (CheckHResult(buffer->Lock(offset, size, &data, flags), kPoolLogSource, line) || !data)
        return;
    std::memcpy(data, copy + offset, size);
    buffer->Unlock();
}
} // namespace

// Creates the pool on the first call, and again on the first call after DeleteBufferPool. Callers
// that must not create one as a side effect ask BufferPoolExists first.
BufferPool* GetBufferPool()
{
    if (!g_pBufferPool)
        g_pBufferPool = new BufferPool();
    return g_pBufferPool;
}

bool BufferPoolExists()
{
    return g_pBufferPool != nullptr;
}

// Destroy and the destructor run ReleaseAll again. That is harmless, since a released slot holds
// only null pointers and an emptied table has no slots to visit.
void DeleteBufferPool()
{
    if (!g_pBufferPool)
        return;
    g_pBufferPool->ReleaseAll();
    g_pBufferPool->Destroy();
    delete g_pBufferPool;
    g_pBufferPool = nullptr;
}

BufferPool::BufferPool()
{
    m_vertexSlots.resize(kInitialCapacity);
    m_indexSlots.resize(kInitialCapacity);
    // Free lists are used from the back, so the first buffer of each kind gets slot 49, the next
    // 48, and so on down.
    for (uint32_t i = 0; i < kInitialCapacity; ++i)
    {
        m_vertexFree.push_back(i);
        m_indexFree.push_back(i);
    }
    m_pending.reserve(4);
}

BufferPool::~BufferPool()
{
    ReleaseAll();
}

// Answers null when memory runs out instead of throwing, and each caller turns that into its own
// failure result. The block is zeroed, so bytes a caller never writes are uploaded and scanned as
// zeros.
uint8_t* BufferPool::AllocCopy(bool vertex, uint32_t size)
{
    // Vertex copies are 16-byte aligned so callers may write them with vector stores.
    void* block = vertex ? ::operator new(size, std::align_val_t(16), std::nothrow)
                         : ::operator new(size, std::nothrow);
    if (block)
        std::memset(block, 0, size);
    return static_cast<uint8_t*>(block);
}

// `vertex` must be the value the copy was allocated with: a block from the aligned operator new
// has to go back through the aligned operator delete.
void BufferPool::FreeCopy(bool vertex, uint8_t* copy)
{
    if (!copy)
        return;
    if (vertex)
        ::operator delete(copy, std::align_val_t(16));
    else
        ::operator delete(copy);
}

// Resolves a handle to its slot. The vertex bit picks the table and the remaining bits are the
// slot number, so vertex slot 3 and index slot 3 are different buffers. Null comes back for the
// no-buffer handle, a number past the table and a slot not in use. A handle kept after Free
// resolves again once its slot is reused, so callers must drop it.
const BufferPool::Slot* BufferPool::FindSlot(int32_t handle) const
{
    if (handle == kNoBufferHandle)
        return nullptr;
    const std::vector<Slot>& slots = IsVertexHandle(handle) ? m_vertexSlots : m_indexSlots;
    uint32_t index = uint32_t(handle) & ~kVertexHandleBit;
    if (index >= slots.size() || !slots[index].inUse)
        return nullptr;
    return &slots[index];
}

// Shares the const lookup. Casting const away is valid here because this overload runs on a
// non-const pool.
BufferPool::Slot* BufferPool::FindSlot(int32_t handle)
{
    return const_cast<Slot*>(static_cast<const BufferPool*>(this)->FindSlot(handle));
}

// Answers a free slot number, or -1 when the table cannot grow. Growing resizes the vector and may
// move every slot, so a Slot pointer or reference obtained earlier must not be used after this
// call.
int32_t BufferPool::TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeList)
{
    if (!freeList.empty())
    {
        uint32_t slot = freeList.back();
        freeList.pop_back();
        return int32_t(slot);
    }
    // Grow by doubling: the new slot is the old capacity, the ones after it join the free list in
    // ascending order (so they are handed out from the top down).
    uint32_t capacity = uint32_t(slots.size());
    // A full table of 50 grows to 100: slot 50 is returned, 51 to 99 become free, and the next
    // call gets 99. A table emptied by Destroy goes from 0 to 50 and returns slot 0.
    uint32_t grown = std::max<uint32_t>(capacity * 2, kInitialCapacity);
    // Slot numbers must stay non-negative as int32_t, because callers read a negative answer as
    // failure.
    if (grown > 0x7FFFFFFFu)
        return -1;
    slots.resize(grown);
    for (uint32_t i = capacity + 1; i < grown; ++i)
        freeList.push_back(i);
    return int32_t(capacity);
}

// Creates the device buffer first (unless the usage is system-only), then the copy, then takes the
// slot, so a failure at any stage leaves the table and the byte counts untouched. The handle is
// both returned and stored in outHandle.
int32_t BufferPool::AllocVertexBuffer(uint32_t size, uint32_t usage, DWORD fvf, int32_t* outHandle,
                                      IDirect3DDevice9* device)
{
    // Set before any check, so every failing path leaves the caller with the no-buffer handle
    // rather than an old value.
    if (outHandle)
        *outHandle = kNoBufferHandle;
    if (size == 0)
        return kNoBufferHandle;

    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!(usage & kBufferUsageSystemOnly))
    {
        // A missing device is turned into a failed result and takes the same logged path as a
        // creation that failed.
        HRESULT hr = device ? device->CreateVertexBuffer(size, D3DRender::ConvertBufferUsage(usage), fvf,
                                                         D3DPOOL_DEFAULT, &buffer, nullptr)
                            : D3DERR_INVALIDCALL;
        if (CheckHResult(hr, kPoolLogSource, __LINE__) || !buffer)
            return kNoBufferHandle;
    }
    uint8_t* copy = AllocCopy(true, size);
    int32_t slot = copy ? TakeSlot(m_vertexSlots, m_vertexFree) : -1;
    if (slot < 0)
    {
        // Reached when the copy could not be allocated or no slot was left, so the copy may be
        // null here, which FreeCopy accepts. The device buffer has no owner yet and must be
        // released too.
        FreeCopy(true, copy);
        SafeRelease(buffer);
        return kNoBufferHandle;
    }
    Slot& entry = m_vertexSlots[size_t(slot)];
    entry = Slot{};
    entry.vertexBuffer = buffer;
    entry.size = size;
    entry.copy = copy;
    entry.inUse = true;

    // Counted only once the buffer exists, so a failed creation does not inflate the figures.
    m_vertexBytes += size;
    // Kept beside the exact count as whole 4096-byte pages: a 5000-byte buffer adds 5000 to one
    // and 8192 to the other. Free and Resize must round the same way or the totals drift.
    m_vertexPageBytes += RoundUp(size, 4096);

    int32_t handle = int32_t(uint32_t(slot) | kVertexHandleBit);
    if (outHandle)
        *outHandle = handle;
    return handle;
}

// Follows the same steps as AllocVertexBuffer, with an index format in place of the FVF code and
// sizes rounded to 4 bytes instead of pages.
int32_t BufferPool::AllocIndexBuffer(uint32_t size, uint32_t usage, D3DFORMAT format, int32_t* outHandle,
                                     IDirect3DDevice9* device)
{
    if (outHandle)
        *outHandle = kNoBufferHandle;
    if (size == 0)
        return kNoBufferHandle;

    IDirect3DIndexBuffer9* buffer = nullptr;
    if (!(usage & kBufferUsageSystemOnly))
    {
        HRESULT hr = device ? device->CreateIndexBuffer(size, D3DRender::ConvertBufferUsage(usage), format,
                                                        D3DPOOL_DEFAULT, &buffer, nullptr)
                            : D3DERR_INVALIDCALL;
        if (CheckHResult(hr, kPoolLogSource, __LINE__) || !buffer)
            return kNoBufferHandle;
    }
    uint8_t* copy = AllocCopy(false, size);
    int32_t slot = copy ? TakeSlot(m_indexSlots, m_indexFree) : -1;
    if (slot < 0)
    {
        FreeCopy(false, copy);
        SafeRelease(buffer);
        return kNoBufferHandle;
    }
    Slot& entry = m_indexSlots[size_t(slot)];
    entry = Slot{};
    entry.indexBuffer = buffer;
    entry.size = size;
    entry.copy = copy;
    entry.inUse = true;

    m_indexBytes += size;
    m_indexRoundedBytes += RoundUp(size, 4);

    // Index handles are the plain slot number; the absent vertex bit is what marks them as index
    // handles.
    if (outHandle)
        *outHandle = slot;
    return slot;
}

// Returns a pointer into the system copy, never into device memory. The pointer is valid until the
// buffer is resized or freed, as both release that copy. The flags are only stored here and reach
// the device lock in Unlock.
void* BufferPool::Lock(int32_t handle, uint32_t offset, uint32_t size, uint32_t flags)
{
    Slot* slot = FindSlot(handle);
    if (!slot || offset >= slot->size)
        return nullptr;
    // A size of 0 means the rest of the buffer: with 100 bytes and offset 40 it becomes 60, while
    // an explicit 61 is refused. Comparing with size - offset cannot wrap, because offset is
    // already known to be below the size.
    uint32_t length = size ? size : slot->size - offset;
    if (length > slot->size - offset)
        return nullptr;
    // Without a device buffer there is nothing to upload, so no record is queued. This covers
    // system-only buffers and those whose device buffer is currently released.
    if (slot->vertexBuffer || slot->indexBuffer)
        m_pending.push_back(PendingUpload{handle, flags, offset, length});
    return slot->copy + offset;
}

bool BufferPool::HasPendingUpload(int32_t handle) const
{
    if (handle == kNoBufferHandle)
        return false;
    return std::any_of(m_pending.begin(), m_pending.end(),
                       [handle](const PendingUpload& p) { return p.handle == handle; });
}

void BufferPool::Unlock(int32_t handle)
{
    if (handle == kNoBufferHandle)
        return;
    // Takes the oldest record of this handle, so several locks of one buffer are completed in the
    // order they were made, one per Unlock.
    auto it = std::find_if(m_pending.begin(), m_pending.end(),
                           [handle](const PendingUpload& p) { return p.handle == handle; });
    if (it == m_pending.end())
        return;
    PendingUpload upload = *it;
    // Removed before the checks below, so a read-only lock is also finished here although it
    // uploads nothing.
    m_pending.erase(it);

    Slot* slot = FindSlot(handle);
    if (!slot || (upload.flags & D3DLOCK_READONLY))
        return;
    // Ranges are clipped when a buffer shrinks, so the record always lies inside the copy.
    if (slot->vertexBuffer)
        UploadRange(slot->vertexBuffer, slot->copy, upload.offset, upload.size, upload.flags, __LINE__);
    else if (slot->indexBuffer)
        UploadRange(slot->indexBuffer, slot->copy, upload.offset, upload.size, upload.flags, __LINE__);
    if (!IsVertexHandle(handle))
        RecomputeIndexSpan(*slot);
}

// Scans the copy as 16-bit indices for the lowest value and the width of the span: indices 7, 3, 9
// give minimum 3 and range 7. The whole copy counts, not just the range last written, so zeros
// left in an unwritten tail pull the minimum down to 0.
void BufferPool::RecomputeIndexSpan(Slot& slot)
{
    uint32_t count = slot.size / 2;
    if (count == 0)
    {
        slot.minIndex = 0;
        slot.indexRange = 0;
        return;
    }
    uint16_t lowest = 0xFFFF;
    uint16_t highest = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t index;
        std::memcpy(&index, slot.copy + i * 2, 2);
        lowest = std::min(lowest, index);
        highest = std::max(highest, index);
    }
    slot.minIndex = lowest;
    slot.indexRange = uint32_t(highest) - lowest + 1;
}

void BufferPool::DropPending(int32_t handle)
{
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [handle](const PendingUpload& p) { return p.handle == handle; }),
                    m_pending.end());
}

// Resets the slot to its default state, which also clears inUse and the size. Byte counts and free
// lists are left to the caller, so anything needed from the slot must be read first.
void BufferPool::ReleaseSlot(bool vertex, Slot& slot)
{
    SafeRelease(slot.vertexBuffer);
    SafeRelease(slot.indexBuffer);
    FreeCopy(vertex, slot.copy);
    slot = Slot{};
}

// Unbinds, uncounts and releases the buffer, then returns its slot to the free list. An unknown or
// already freed handle is ignored, so a second Free cannot list the slot twice.
void BufferPool::Free(int32_t handle)
{
    Slot* slot = FindSlot(handle);
    if (!slot)
        return;
    // Every pending record of the handle goes: a slot reused later must not receive stale uploads.
    DropPending(handle);
    bool vertex = IsVertexHandle(handle);
    IDirect3DResource9* resource = vertex ? static_cast<IDirect3DResource9*>(slot->vertexBuffer)
                                          : static_cast<IDirect3DResource9*>(slot->indexBuffer);
    IDirect3DDevice9* device = nullptr;
    if (resource && resource->GetDevice(&device) >= 0 && device)
    {
        if (vertex)
        {
            // Clears streams 0 to 2 without checking what they hold, so other vertex buffers bound
            // there have to be set again before drawing.
            for (UINT stream = 0; stream < 3; ++stream)
                device->SetStreamSource(stream, nullptr, 0, 0);
        }
        else
        {
            device->SetIndices(nullptr);
        }
        // GetDevice added a reference to the device, which has to be given back.
        device->Release();
    }
    if (vertex)
    {
        // Must come before ReleaseSlot, which zeroes the size being subtracted.
        m_vertexBytes -= slot->size;
        m_vertexPageBytes -= RoundUp(slot->size, 4096);
    }
    else
    {
        m_indexBytes -= slot->size;
        m_indexRoundedBytes -= RoundUp(slot->size, 4);
    }
    ReleaseSlot(vertex, *slot);
    uint32_t index = uint32_t(handle) & ~kVertexHandleBit;
    // Freed while the device is away: the restore must not build the old buffer into whatever takes the slot.
    std::vector<SavedDesc>& saved = vertex ? m_vertexSaved : m_indexSaved;
    if (index < saved.size())
        saved[index] = SavedDesc{};
    (vertex ? m_vertexFree : m_indexFree).push_back(index);
}

// Replaces the copy, and the device buffer if there is one, while the handle stays the same. The
// common leading bytes are kept and a grown tail is zero. Until the new device buffer exists the
// slot is untouched, so a failure leaves the old buffer usable. Pointers from earlier Lock calls
// die with the old copy.
bool BufferPool::Resize(int32_t handle, uint32_t newSize, IDirect3DDevice9* device)
{
    // Having no buffer counts as success, unlike a stale handle or a new size of 0, which fail.
    if (handle == kNoBufferHandle)
        return true;
    Slot* slot = FindSlot(handle);
    if (!slot || newSize == 0)
        return false;
    bool vertex = IsVertexHandle(handle);
    uint32_t keep = std::min(slot->size, newSize);

    uint8_t* copy = AllocCopy(vertex, newSize);
    if (!copy)
        return false;
    std::memcpy(copy, slot->copy, keep);

    IDirect3DVertexBuffer9* newVertex = nullptr;
    IDirect3DIndexBuffer9* newIndex = nullptr;
    if (slot->vertexBuffer || slot->indexBuffer)
    {
        IDirect3DDevice9* target = device;
        if (!target)
        {
            FreeCopy(vertex, copy);
            return false;
        }
        HRESULT hr;
        if (vertex)
        {
            D3DVERTEXBUFFER_DESC desc{};
            // Usage, FVF and pool come from the old buffer, so the replacement differs only in
            // size.
            slot->vertexBuffer->GetDesc(&desc);
            hr = target->CreateVertexBuffer(newSize, desc.Usage, desc.FVF, desc.Pool, &newVertex, nullptr);
            if (CheckHResult(hr, kPoolLogSource, __LINE__) || !newVertex)
            {
                FreeCopy(vertex, copy);
                return false;
            }
            // Uploads everything, since the new device buffer holds none of the old contents.
            UploadRange(newVertex, copy, 0, newSize, 0, __LINE__);
        }
        else
        {
            D3DINDEXBUFFER_DESC desc{};
            slot->indexBuffer->GetDesc(&desc);
            hr = target->CreateIndexBuffer(newSize, desc.Usage, desc.Format, desc.Pool, &newIndex, nullptr);
            if (CheckHResult(hr, kPoolLogSource, __LINE__) || !newIndex)
            {
                FreeCopy(vertex, copy);
                return false;
            }
            UploadRange(newIndex, copy, 0, newSize, 0, __LINE__);
        }
        SafeRelease(slot->vertexBuffer);
        SafeRelease(slot->indexBuffer);
        slot->vertexBuffer = newVertex;
        slot->indexBuffer = newIndex;
    }

    FreeCopy(vertex, slot->copy);
    slot->copy = copy;
    // The figures follow the new size so that a later Free subtracts what was counted.
    if (vertex)
    {
        m_vertexBytes = m_vertexBytes - slot->size + newSize;
        m_vertexPageBytes = m_vertexPageBytes - RoundUp(slot->size, 4096) + RoundUp(newSize, 4096);
    }
    else
    {
        m_indexBytes = m_indexBytes - slot->size + newSize;
        m_indexRoundedBytes = m_indexRoundedBytes - RoundUp(slot->size, 4) + RoundUp(newSize, 4);
    }
    slot->size = newSize;

    // Pending ranges past the new end would upload bytes the copy no longer has.
    for (auto it = m_pending.begin(); it != m_pending.end();)
    {
        // With a new size of 100, a record at offset 80 for 50 bytes is cut to 20, and one
        // starting at 100 is dropped.
        if (it->handle == handle && it->offset >= newSize)
        {
            it = m_pending.erase(it);
            continue;
        }
        if (it->handle == handle)
            it->size = std::min(it->size, newSize - it->offset);
        ++it;
    }
    // Shrinking may cut off the extreme indices and growing adds zeros, so the old span no longer
    // holds.
    if (!vertex)
        RecomputeIndexSpan(*slot);
    return true;
}

// Null for an index handle, an unknown handle, a system-only buffer, and any buffer whose device
// buffer is released at the moment.
IDirect3DVertexBuffer9* BufferPool::GetVertexBuffer(int32_t handle) const
{
    const Slot* slot = IsVertexHandle(handle) ? FindSlot(handle) : nullptr;
    return slot ? slot->vertexBuffer : nullptr;
}

IDirect3DIndexBuffer9* BufferPool::GetIndexBuffer(int32_t handle) const
{
    // The kind is checked first because FindSlot would accept a vertex handle and answer a slot of
    // the other table.
    const Slot* slot = IsVertexHandle(handle) ? nullptr : FindSlot(handle);
    return slot ? slot->indexBuffer : nullptr;
}

IDirect3DResource9* BufferPool::GetDeviceBuffer(int32_t handle) const
{
    if (IsVertexHandle(handle))
        return GetVertexBuffer(handle);
    return GetIndexBuffer(handle);
}

uint32_t BufferPool::GetSize(int32_t handle) const
{
    const Slot* slot = FindSlot(handle);
    return slot ? slot->size : 0;
}

uint32_t BufferPool::GetMinIndex(int32_t handle) const
{
    const Slot* slot = IsVertexHandle(handle) ? nullptr : FindSlot(handle);
    return slot ? slot->minIndex : 0;
}

uint32_t BufferPool::GetIndexRange(int32_t handle) const
{
    const Slot* slot = IsVertexHandle(handle) ? nullptr : FindSlot(handle);
    return slot ? slot->indexRange : 0;
}

// Records how each device buffer was made and releases it, keeping copies, sizes and handles
// valid. Callers can go on locking, resizing and freeing in the meantime.
void BufferPool::ReleaseDeviceBuffers()
{
    // Resizing keeps entries already saved, so a second call before the restore does not lose the
    // descriptions of buffers released by the first.
    m_vertexSaved.resize(m_vertexSlots.size());
    m_indexSaved.resize(m_indexSlots.size());
    for (size_t i = 0; i < m_vertexSlots.size(); ++i)
    {
        Slot& slot = m_vertexSlots[i];
        if (!slot.vertexBuffer)
            continue;
        D3DVERTEXBUFFER_DESC desc{};
        slot.vertexBuffer->GetDesc(&desc);
        m_vertexSaved[i] = SavedDesc{true, desc.Usage, desc.Pool, desc.FVF, desc.Format};
        SafeRelease(slot.vertexBuffer);
    }
    for (size_t i = 0; i < m_indexSlots.size(); ++i)
    {
        Slot& slot = m_indexSlots[i];
        if (!slot.indexBuffer)
            continue;
        D3DINDEXBUFFER_DESC desc{};
        slot.indexBuffer->GetDesc(&desc);
        m_indexSaved[i] = SavedDesc{true, desc.Usage, desc.Pool, 0, desc.Format};
        SafeRelease(slot.indexBuffer);
    }
    m_bSaved = true;
}

// Rebuilds one table's device buffers at the slot's current size, so a Resize made in between is
// honoured. A buffer that cannot be created is skipped and the rest are still restored.
void BufferPool::RestoreSlots(bool vertex, IDirect3DDevice9* device)
{
    std::vector<Slot>& slots = vertex ? m_vertexSlots : m_indexSlots;
    const std::vector<SavedDesc>& saved = vertex ? m_vertexSaved : m_indexSaved;
    // The table may have grown since the descriptions were saved; slots beyond them have nothing
    // to restore.
    size_t count = std::min(slots.size(), saved.size());
    for (size_t i = 0; i < count; ++i)
    {
        Slot& slot = slots[i];
        // A slot freed while the device was away has no description left, and one that already has a
        // device buffer again (made while away) must keep it.
        if (!saved[i].present || !slot.inUse || slot.vertexBuffer || slot.indexBuffer)
            continue;
        if (vertex)
        {
            HRESULT hr = device->CreateVertexBuffer(slot.size, saved[i].usage, saved[i].fvf, saved[i].pool,
                                                    &slot.vertexBuffer, nullptr);
            if (CheckHResult(hr, kPoolLogSource, __LINE__) || !slot.vertexBuffer)
            {
                slot.vertexBuffer = nullptr;
                continue;
            }
            UploadRange(slot.vertexBuffer, slot.copy, 0, slot.size, 0, __LINE__);
        }
        else
        {
            HRESULT hr = device->CreateIndexBuffer(slot.size, saved[i].usage, saved[i].format, saved[i].pool,
                                                   &slot.indexBuffer, nullptr);
            if (CheckHResult(hr, kPoolLogSource, __LINE__) || !slot.indexBuffer)
            {
                slot.indexBuffer = nullptr;
                continue;
            }
            UploadRange(slot.indexBuffer, slot.copy, 0, slot.size, 0, __LINE__);
            // Writes made while the device was away queued no upload, so the span is recomputed here.
            RecomputeIndexSpan(slot);
        }
    }
}

// Rebuilds both tables once and then discards the descriptions, so a second call does nothing
// until ReleaseDeviceBuffers runs again.
void BufferPool::RestoreDeviceBuffers(IDirect3DDevice9* device)
{
    // Without a device the descriptions wait for the restore that brings one.
    if (!m_bSaved || !device)
        return;
    RestoreSlots(true, device);
    RestoreSlots(false, device);
    m_vertexSaved.clear();
    m_vertexSaved.shrink_to_fit();
    m_indexSaved.clear();
    m_indexSaved.shrink_to_fit();
    m_bSaved = false;
}

// Frees every buffer at once but keeps the tables at their grown size, so the pool can be used
// again straight away. All handles given out before become invalid.
void BufferPool::ReleaseAll()
{
    for (size_t i = 0; i < m_vertexSlots.size(); ++i)
        ReleaseSlot(true, m_vertexSlots[i]);
    for (size_t i = 0; i < m_indexSlots.size(); ++i)
        ReleaseSlot(false, m_indexSlots[i]);
    m_pending.clear();
    // Freed slots forget their descriptions, as in Free.
    m_vertexSaved.clear();
    m_indexSaved.clear();
    // Every slot is free again, handed out from the top down as after construction.
    m_vertexFree.clear();
    m_indexFree.clear();
    for (uint32_t i = 0; i < m_vertexSlots.size(); ++i)
        m_vertexFree.push_back(i);
    for (uint32_t i = 0; i < m_indexSlots.size(); ++i)
        m_indexFree.push_back(i);
    m_vertexBytes = m_vertexPageBytes = m_indexBytes = m_indexRoundedBytes = 0;
}

// Goes further than ReleaseAll by emptying the tables themselves, so FindSlot rejects every
// handle. A later allocation would still work, as TakeSlot grows from zero.
void BufferPool::Destroy()
{
    ReleaseAll();
    m_pending = {};
    m_vertexFree = {};
    m_indexFree = {};
    m_vertexSlots = {};
    m_indexSlots = {};
    m_vertexSaved = {};
    m_indexSaved = {};
    m_bSaved = false;
}

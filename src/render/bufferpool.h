// BufferPool: every vertex and index buffer of the engine's render core, behind 32-bit handles.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

// Pool handles: -1 is none; a vertex buffer's handle is its slot with the top bit set, an index buffer's
// handle is its slot.
constexpr int32_t kNoBufferHandle = -1;
constexpr uint32_t kVertexHandleBit = 0x80000000u;

// The engine's buffer usage flags, as callers pass them to the pool.
enum : uint32_t
{
    kBufferUsageDynamic = 0x02,
    kBufferUsageNPatches = 0x08,
    kBufferUsageWriteOnly = 0x40,
    kBufferUsageSystemOnly = 0x80, // a system-memory copy only, never a device buffer
};

// Owns every vertex and index buffer the render core makes (mesh buffers, the shared quad index buffer,
// particle and skin buffers) and hands out handles instead of device objects. Each buffer has a
// system-memory copy that writers fill; the device buffer (default pool) is written only when a lock
// ends, over exactly the locked range. Because the copies hold every byte, the pool can drop all device
// buffers when the device is lost and build them again, contents included, after the reset. Only the
// render core's buffer wrappers (render/d3drender_buffers.h) use it.
class BufferPool
{
public:
    BufferPool();
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A vertex buffer of `size` bytes; the handle (also stored through outHandle when given), or -1 when
    // the size is 0 or the device buffer cannot be made. Without kBufferUsageSystemOnly the device buffer
    // is made on `device` with the converted usage, write-only always.
    int32_t AllocVertexBuffer(uint32_t size, uint32_t usage, DWORD fvf, int32_t* outHandle,
                              IDirect3DDevice9* device);
    // The same for an index buffer; the render core always asks for D3DFMT_INDEX16.
    int32_t AllocIndexBuffer(uint32_t size, uint32_t usage, D3DFORMAT format, int32_t* outHandle,
                             IDirect3DDevice9* device);

    // Pointer into the system copy at `offset`; size 0 means to the end. A buffer with a device buffer
    // remembers the range and flags for the next Unlock. Null for -1, an unknown handle or a range
    // outside the buffer.
    void* Lock(int32_t handle, uint32_t offset, uint32_t size, uint32_t flags);
    // Uploads the range of the handle's oldest pending lock (unless it was read-only) and forgets it;
    // an index buffer then recomputes its lowest index and span. Nothing when nothing is pending.
    void Unlock(int32_t handle);
    bool HasPendingUpload(int32_t handle) const;

    // Unbinds the buffer from the device (streams 0 to 2, or the indices), releases it and makes the
    // slot reusable. Nothing for -1 or a handle that is not in use.
    void Free(int32_t handle);

    // Recreates the buffer at `newSize`, keeping min(old, new) bytes; the rest of a grown buffer is zero.
    // False, with the old buffer kept, when the new device buffer cannot be made or the size is 0.
    bool Resize(int32_t handle, uint32_t newSize, IDirect3DDevice9* device);

    IDirect3DVertexBuffer9* GetVertexBuffer(int32_t handle) const;
    IDirect3DIndexBuffer9* GetIndexBuffer(int32_t handle) const;
    // Either of the above, whichever kind the handle names.
    IDirect3DResource9* GetDeviceBuffer(int32_t handle) const;
    uint32_t GetSize(int32_t handle) const;
    // Lowest index held by an index buffer and the number of vertices its indices span (max - min + 1).
    uint32_t GetMinIndex(int32_t handle) const;
    uint32_t GetIndexRange(int32_t handle) const;

    // Before a device reset: remember every device buffer's description and release it. The copies stay.
    void ReleaseDeviceBuffers();
    // After the reset: build every remembered buffer again on `device` at its current size and fill it
    // from its copy. A buffer the device refuses stays without a device buffer (logged). Nothing without
    // a device: the descriptions are kept for a later call.
    void RestoreDeviceBuffers(IDirect3DDevice9* device);
    bool HasSavedDescriptions() const { return m_bSaved; }

    // Shutdown: releases every device buffer and copy (all slots become free again).
    void ReleaseAll();
    // Shutdown: frees the pending list, the free lists and the slot arrays.
    void Destroy();

    // Statistics: bytes of live buffers, and the same rounded per buffer (4096 for vertex, 4 for index).
    uint32_t VertexBytes() const { return m_vertexBytes; }
    uint32_t VertexPageBytes() const { return m_vertexPageBytes; }
    uint32_t IndexBytes() const { return m_indexBytes; }
    uint32_t IndexRoundedBytes() const { return m_indexRoundedBytes; }

    uint32_t VertexCapacity() const { return uint32_t(m_vertexSlots.size()); }
    uint32_t IndexCapacity() const { return uint32_t(m_indexSlots.size()); }

private:
    struct Slot
    {
        IDirect3DVertexBuffer9* vertexBuffer = nullptr;
        IDirect3DIndexBuffer9* indexBuffer = nullptr;
        uint8_t* copy = nullptr;
        uint32_t size = 0;
        uint32_t minIndex = 0;
        uint32_t indexRange = 0;
        bool inUse = false;
    };
    struct SavedDesc
    {
        bool present = false;
        DWORD usage = 0;
        D3DPOOL pool = D3DPOOL_DEFAULT;
        DWORD fvf = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
    };
    struct PendingUpload
    {
        int32_t handle;
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };

    static bool IsVertexHandle(int32_t handle) { return (uint32_t(handle) & kVertexHandleBit) != 0; }
    const Slot* FindSlot(int32_t handle) const;
    Slot* FindSlot(int32_t handle);
    int32_t TakeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeList);
    static uint8_t* AllocCopy(bool vertex, uint32_t size);
    static void FreeCopy(bool vertex, uint8_t* copy);
    static void RecomputeIndexSpan(Slot& slot);
    void DropPending(int32_t handle);
    void ReleaseSlot(bool vertex, Slot& slot);
    void RestoreSlots(bool vertex, IDirect3DDevice9* device);

    std::vector<Slot> m_vertexSlots;
    std::vector<uint32_t> m_vertexFree;
    std::vector<Slot> m_indexSlots;
    std::vector<uint32_t> m_indexFree;
    std::vector<SavedDesc> m_vertexSaved;
    std::vector<SavedDesc> m_indexSaved;
    bool m_bSaved = false;
    std::vector<PendingUpload> m_pending;

    uint32_t m_vertexBytes = 0;
    uint32_t m_vertexPageBytes = 0;
    uint32_t m_indexBytes = 0;
    uint32_t m_indexRoundedBytes = 0;
};

// The process-wide pool, made on the first call.
BufferPool* GetBufferPool();
// True when the pool exists (shutdown and tests ask without making one).
bool BufferPoolExists();
// Releases everything the pool holds and deletes it; the next GetBufferPool makes a fresh one.
void DeleteBufferPool();

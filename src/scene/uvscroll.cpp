/*
 * Walks a part tree and shifts the texture coordinates of marked meshes by a fixed step, writing
 * them straight into the model's vertex buffer. Each mesh keeps its own running copy of the
 * coordinates, so the buffer is read back only while that copy does not fit the vertex count. The
 * current scene carries the list of meshes already moved, stamped with its frame counter, and the
 * walk consults it before touching a mesh.
 */
#include "scene/uvscroll.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "models/modelrecords.h"
#include "models/part.h"
#include "render/d3drender_buffers.h"
#include "scene/scene.h"

namespace
{
void ScrollMesh(MeshNode* mesh)
{
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    const Model* model = AsModel(mesh->m_pOwner);
    // Two floats, 8 bytes, are copied per vertex, so a smaller stride would run into the next
    // vertex.
    if (!table || !model || table->pool[2] < 0 || table->offset[2] < 0 || table->stride[2] < 8)
        return;
    // The buffer handles lie in groups of kVertexPools, and stream 2 uses the third group: pool 1
    // is slot 2 * kVertexPools + 1.
    const size_t slot = size_t(2 * kVertexPools + table->pool[2]);
    if (slot >= model->m_pStreamBuffers.size())
        return;
    const int32_t handle = model->m_pStreamBuffers[slot];
    const uint32_t stride = uint32_t(table->stride[2]);
    // A negative count becomes 0 here; cast directly it would turn into a huge unsigned number.
    const uint32_t count = uint32_t(std::max<int16_t>(mesh->m_nVertexCount, 0));
    const uint32_t offset = uint32_t(table->offset[2]);
    std::vector<float>& uv = mesh->m_afScrolledUV;
    if (uv.size() != size_t(count) * 2)
    {
        // The first scroll takes the coordinates from the stream; a range outside the buffer gives null.
        const auto* bytes =
            static_cast<const uint8_t*>(D3DRender::LockBuffer(handle, offset, count * stride, D3DLOCK_READONLY));
        if (!bytes)
            return;
        // Sized only after the lock succeeded, so a failed read leaves the sizes unequal and the
        // next call tries again.
        uv.resize(size_t(count) * 2);
        for (uint32_t i = 0; i < count; ++i)
            std::memcpy(&uv[size_t(i) * 2], bytes + size_t(i) * stride, 2 * sizeof(float));
        D3DRender::UnlockBuffer(handle);
    }
    // Written over the mesh's range without discarding: the buffer holds other meshes' streams too, and a
    // discarding lock may hand back memory without the previous contents.
    auto* bytes = static_cast<uint8_t*>(D3DRender::LockBuffer(handle, offset, count * stride, 0));
    if (!bytes)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        uv[size_t(i) * 2] += mesh->m_afUVDirection[0];
        uv[size_t(i) * 2 + 1] += mesh->m_afUVDirection[1];
        // Only the 8 bytes of the coordinate pair are written, which leaves the rest of each
        // interleaved vertex as it was.
        std::memcpy(bytes + size_t(i) * stride, &uv[size_t(i) * 2], 2 * sizeof(float));
    }
    D3DRender::UnlockBuffer(handle);
}

void ScrollBelow(Part* part, Scene* scene)
{
    if (!part)
        return;
    MeshNode* mesh = part->m_pNode ? AsMesh(part->m_pNode) : nullptr;
    if (mesh && (mesh->m_nRenderFlags & kMeshAnimateUV))
    {
        if (!scene)
            ScrollMesh(mesh);
        else if (scene->GetScrolledUVMeshes().meshes.CountOf(mesh) == 0)
        {
            // The mesh is listed even when ScrollMesh gave up early, so a failed lock is not
            // retried before the next frame.
            ScrollMesh(mesh);
            scene->GetScrolledUVMeshes().meshes.Append(mesh);
        }
    }
    // Children are visited whether or not this part's own mesh is marked.
    for (Part* child : part->m_apChildren)
        ScrollBelow(child, scene);
}
} // namespace

void ScrollAnimatedUVs(Part* part)
{
    Scene* scene = GetCurrentScene();
    if (scene)
    {
        // A new update of the scene starts its list afresh.
        Scene::ScrolledUVMeshes& scrolled = scene->GetScrolledUVMeshes();
        // Later calls in the same frame find the counters equal and keep the list, which is what
        // stops a second shift.
        if (scrolled.frame != scene->GetFrameCounter())
        {
            scrolled.frame = scene->GetFrameCounter();
            scrolled.meshes.count = 0;
        }
    }
    ScrollBelow(part, scene);
}

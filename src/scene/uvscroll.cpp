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
// The meshes already scrolled in the current scene's current update, and which update that is.
struct ScrolledList
{
    const Scene* scene = nullptr;
    uint32_t frame = 0;
    EnginePtrArray<const MeshNode> meshes;
};

ScrolledList& Scrolled()
{
    static ScrolledList list;
    return list;
}

void ScrollMesh(MeshNode* mesh)
{
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    const Model* model = AsModel(mesh->m_pOwner);
    if (!table || !model || table->pool[2] < 0 || table->offset[2] < 0 || table->stride[2] < 8)
        return;
    const size_t slot = size_t(2 * kVertexPools + table->pool[2]);
    if (slot >= model->m_pStreamBuffers.size())
        return;
    const int32_t handle = model->m_pStreamBuffers[slot];
    const uint32_t stride = uint32_t(table->stride[2]);
    const uint32_t count = uint32_t(std::max<int16_t>(mesh->m_nVertexCount, 0));
    // The lock keeps the previous coordinates: the step adds to them. A range outside the buffer gives null.
    auto* bytes = static_cast<uint8_t*>(D3DRender::LockBuffer(handle, uint32_t(table->offset[2]), count * stride, 8192));
    if (!bytes)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        float uv[2];
        std::memcpy(uv, bytes + i * stride, sizeof(uv));
        uv[0] += mesh->m_afUVDirection[0];
        uv[1] += mesh->m_afUVDirection[1];
        std::memcpy(bytes + i * stride, uv, sizeof(uv));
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
        ScrolledList& scrolled = Scrolled();
        if (!scene || scrolled.meshes.CountOf(mesh) == 0)
        {
            ScrollMesh(mesh);
            if (scene)
                scrolled.meshes.Append(mesh);
        }
    }
    for (Part* child : part->m_apChildren)
        ScrollBelow(child, scene);
}
} // namespace

void ScrollAnimatedUVs(Part* part)
{
    Scene* scene = GetCurrentScene();
    ScrolledList& scrolled = Scrolled();
    if (scene && (scrolled.scene != scene || scrolled.frame != scene->GetFrameCounter()))
    {
        scrolled.scene = scene;
        scrolled.frame = scene->GetFrameCounter();
        scrolled.meshes.count = 0;
    }
    ScrollBelow(part, scene);
}

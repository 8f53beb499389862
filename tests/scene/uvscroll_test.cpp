// Scrolling texture coordinates: a marked mesh's coordinates move by its step at each update, once per
// scene update however many gobs share the mesh, and nothing outside the mesh's range is touched.
#include "scene/uvscroll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "models/modelrecords.h"
#include "models/part.h"
#include "render/d3drender_buffers.h"
#include "render/drawfixture.h"
#include "scene/scene.h"

namespace
{
class UvScrollTest : public drawtest::DrawFixture
{
protected:
    void SetUp() override
    {
        DrawFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Five vertices' coordinates in the buffer; the mesh owns vertices 1 to 3.
        model = std::make_unique<Model>();
        model->m_pStreamBuffers.assign(kStreamBufferSlots, -1);
        handle = D3DRender::AllocBuffer(false, 5 * 8, 0, 0x1, nullptr);
        ASSERT_NE(handle, -1);
        model->m_pStreamBuffers[2 * kVertexPools + 1] = handle;
        auto* bytes = static_cast<float*>(D3DRender::LockBuffer(handle, 0, 5 * 8, 0));
        for (int i = 0; i < 10; ++i)
            bytes[i] = float(i);
        D3DRender::UnlockBuffer(handle);
        mesh = new MeshNode();
        mesh->m_pOwner = model.get();
        mesh->m_nRenderFlags = kMeshRender | kMeshAnimateUV;
        mesh->m_nVertexCount = 3;
        mesh->m_afUVDirection[0] = 0.25f;
        mesh->m_afUVDirection[1] = -0.5f;
        mesh->m_pStreamTable = std::make_unique<VertexStreamTable>();
        mesh->m_pStreamTable->offset[2] = 8;
        mesh->m_pStreamTable->stride[2] = 8;
        mesh->m_pStreamTable->pool[2] = 1;
        model->m_pRoot.reset(mesh);
        part = std::make_unique<Part>(mesh);
    }
    void TearDown() override
    {
        SetCurrentScene(nullptr);
        part.reset();
        model.reset();
        DrawFixture::TearDown();
    }
    // Coordinate k (u, v of vertex 0, then of vertex 1, ...) as the buffer holds it now.
    float At(int k)
    {
        const auto* bytes = static_cast<const float*>(D3DRender::LockBuffer(handle, 0, 5 * 8, 0));
        const float value = bytes[k];
        D3DRender::UnlockBuffer(handle);
        return value;
    }

    std::unique_ptr<Model> model;
    MeshNode* mesh = nullptr;
    std::unique_ptr<Part> part;
    int32_t handle = -1;
};

TEST_F(UvScrollTest, OutsideASceneUpdateEveryCallScrollsTheMeshOnly)
{
    ScrollAnimatedUVs(part.get());
    ScrollAnimatedUVs(part.get());
    EXPECT_FLOAT_EQ(At(2), 2.5f);
    EXPECT_FLOAT_EQ(At(3), 2.0f);
    EXPECT_FLOAT_EQ(At(6), 6.5f);
    EXPECT_FLOAT_EQ(At(7), 6.0f);
    // The vertices before and after the mesh keep theirs.
    EXPECT_EQ(At(0), 0.0f);
    EXPECT_EQ(At(1), 1.0f);
    EXPECT_EQ(At(8), 8.0f);
    EXPECT_EQ(At(9), 9.0f);
    // Without the mark nothing moves.
    mesh->m_nRenderFlags = kMeshRender;
    ScrollAnimatedUVs(part.get());
    EXPECT_FLOAT_EQ(At(2), 2.5f);
}

TEST_F(UvScrollTest, ASharedMeshScrollsOncePerSceneUpdate)
{
    std::unique_ptr<Scene> scene(CreateScene("uvscroll"));
    SetCurrentScene(scene.get());
    Part other(mesh);
    ScrollAnimatedUVs(part.get());
    ScrollAnimatedUVs(&other);
    EXPECT_FLOAT_EQ(At(2), 2.25f);
    scene->IncrementFrameCounter();
    ScrollAnimatedUVs(&other);
    EXPECT_FLOAT_EQ(At(2), 2.5f);
}

// The buffer holds other meshes' streams: a discarding lock could leave them undefined on the device, and
// may hand back memory without the coordinates the scroll would add to.
TEST_F(UvScrollTest, TheScrollAddsToItsOwnCopyAndNeverDiscardsTheBuffer)
{
    ScrollAnimatedUVs(part.get());
    auto* bytes = static_cast<float*>(D3DRender::LockBuffer(handle, 0, 5 * 8, 0));
    for (int i = 0; i < 10; ++i)
        bytes[i] = -100.0f;
    D3DRender::UnlockBuffer(handle);
    m_recording->locks.clear();
    ScrollAnimatedUVs(part.get());
    std::vector<DWORD> flags;
    for (const LockCall& lock : m_recording->locks)
        if (lock.resource == static_cast<IUnknown*>(D3DRender::GetDeviceBuffer(handle)))
            flags.push_back(lock.flags);
    ASSERT_FALSE(flags.empty()) << "the scrolled range reaches the device";
    for (DWORD each : flags)
        EXPECT_EQ(each & D3DLOCK_DISCARD, 0u);
    EXPECT_FLOAT_EQ(At(2), 2.5f);
    EXPECT_FLOAT_EQ(At(3), 2.0f);
    EXPECT_FLOAT_EQ(At(6), 6.5f);
    EXPECT_FLOAT_EQ(At(7), 6.0f);
    EXPECT_EQ(At(1), -100.0f);
    EXPECT_EQ(At(8), -100.0f);
}

TEST_F(UvScrollTest, AStreamBeyondItsBufferIsLeftAlone)
{
    mesh->m_nVertexCount = 9;
    ScrollAnimatedUVs(part.get());
    EXPECT_EQ(At(2), 2.0f);
}

} // namespace

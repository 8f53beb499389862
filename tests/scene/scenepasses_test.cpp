// Pieces of the scene's frame: emitters sorted in groups by depth, far cloth held at rest, and the
// render-state helpers' engine codes.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "render/d3drender_fixture.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Checks three separate pieces of frame rendering: the order SortEmitters leaves a list in, the
// vertex positions RenderCloth leaves behind, and the Direct3D 9 states recorded by the
// render-state helpers. Emitters builds the input of the sorting test: it owns nodes and parts and
// lends raw part pointers to the list that is sorted in place. The sorting and cloth tests also
// steer the code through globals, such as the emitter order switch, the current scene and the
// current camera, and reset these before they end.
struct Emitters
{
    EmitterPart* Add(const Vector& position, const char* blend, int16_t renderOrder = 0)
    {
        auto node = std::make_unique<EmitterNode>();
        std::snprintf(node->m_szBlend, sizeof(node->m_szBlend), "%s", blend);
        node->m_nRenderOrder = renderOrder;
        std::unique_ptr<EmitterPart> part = std::make_unique<FountainEmitterPart>(node.get());
        part->m_vPosition = position;
        // The list takes the raw pointer before ownership moves into the vector; moving a
        // unique_ptr leaves the object where it is, so the pointer stays valid.
        list.Append(part.get());
        nodes.push_back(std::move(node));
        parts.push_back(std::move(part));
        return parts.back().get();
    }
    // Declared before parts: members are destroyed in reverse order, so each part goes before the
    // node it was built from.
    std::vector<std::unique_ptr<EmitterNode>> nodes;
    std::vector<std::unique_ptr<EmitterPart>> parts;
    EngineArray<EmitterPart*> list;
};

TEST(ScenePassesTest, FreeEmittersCloserThanATenthSortAsOneGroup)
{
    // Depths from the viewpoint are 10.04 for glow, 10.0 for smoke and 10.2 for far. Glow and
    // smoke are about 0.064 apart, under the tenth; far is 0.2 from smoke and about 0.17 from
    // glow, so it stays alone.
    Emitters e;
    EmitterPart* glow = e.Add({0.05f, 0.04f, 0.0f}, "Lighten");
    EmitterPart* smoke = e.Add({0.0f, 0.0f, 0.0f}, "Normal");
    EmitterPart* far = e.Add({0.0f, 0.2f, 0.0f}, "Normal");
    EXPECT_EQ(EmitterBlendClass(*glow), 2);
    EXPECT_EQ(EmitterBlendClass(*smoke), 0);
    // Looking along +y from 10 units back: the lone emitter 0.2 away is farther and drawn first; the other
    // two sort as one group, the additive one last although it stands a little farther.
    SortEmitters(e.list, {0.0f, -10.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, Quaternion::Identity);
    ASSERT_EQ(e.list.count, 3);
    EXPECT_EQ(e.list[0], far);
    EXPECT_EQ(e.list[1], smoke);
    EXPECT_EQ(e.list[2], glow);

    // The minigame order sorts each emitter by itself.
    g_bMinigameEmitterOrder = 1;
    SortEmitters(e.list, {0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 1.0f}, Quaternion::Identity);
    g_bMinigameEmitterOrder = 0;
    // Seen along +z all three are 10 deep, so only the count is checked, not an order.
    EXPECT_EQ(e.list.count, 3);
}

TEST(ScenePassesTest, ClothAtTheClothDistanceOrFartherIsHeldAtRest)
{
    std::unique_ptr<Scene> scene(CreateScene("scene"));
    SetCurrentScene(scene.get());
    ClothNode node;
    node.m_avRestPositions = {{0, 0, 0}, {1, 0, 0}};
    node.m_nVertexCount = 2;
    ClothPart cloth(&node);
    Gob gob("clothed");
    cloth.m_pGob = &gob;
    g_fEngineFrameTime = 1.0f / 30.0f;
    EngineArray<ClothPart*> list;
    list.Append(&cloth);
    // The distances below, 23.9 and 24.0, straddle this limit and mean nothing if it changes.
    ASSERT_FLOAT_EQ(g_EnginePerformance.clothLodFar, 24.0f);

    // The rest height of this vertex is 0, so a y of 2 shows whether the rest shape was restored.
    cloth.m_avPositions[1] = {1.0f, 2.0f, 0.0f};
    cloth.m_avPreviousPositions[1] = {1.0f, 2.0f, 0.0f};
    gob.m_fCameraDistance = 23.9f;
    RenderCloth(list, scene.get(), 0.1f);
    EXPECT_FLOAT_EQ(cloth.m_avPositions[1].y, 2.0f) << "simulated where it was";
    gob.m_fCameraDistance = 24.0f;
    RenderCloth(list, scene.get(), 0.1f);
    EXPECT_EQ(cloth.m_avPositions[1].y, 0.0f) << "back at its rest shape";
    EXPECT_EQ(cloth.m_avPreviousPositions[1].y, 0.0f);

    // A room's cloth has no gob: the camera's distance from the cloth decides, and without a camera it rests.
    cloth.m_pGob = nullptr;
    cloth.m_vPosition = {100.0f, 0.0f, 0.0f};
    std::unique_ptr<Camera> camera(CreateCamera("eye"));
    struct Case
    {
        bool withCamera;
        float cameraX;
        float y;
    };
    // The cloth is at x 100: a camera at 80 is 20 away and simulates, one at 76 is exactly 24 away
    // and rests. The last case would be at distance 0, so its rest comes from the missing camera
    // alone.
    for (const Case& c : {Case{true, 80.0f, 2.0f}, Case{true, 76.0f, 0.0f}, Case{false, 100.0f, 0.0f}})
    {
        cloth.m_avPositions[1] = {1.0f, 2.0f, 0.0f};
        cloth.m_avPreviousPositions[1] = {1.0f, 2.0f, 0.0f};
        camera->SetPosition({c.cameraX, 0.0f, 0.0f});
        SetCurrentCamera(c.withCamera ? camera.get() : nullptr);
        RenderCloth(list, scene.get(), 0.1f);
        EXPECT_FLOAT_EQ(cloth.m_avPositions[1].y, c.y) << c.cameraX << (c.withCamera ? "" : " without a camera");
    }
    // Both globals point at objects owned by this test and must be cleared before those are
    // destroyed.
    SetCurrentCamera(nullptr);
    SetCurrentScene(nullptr);
}

class RenderStateTest : public vesktest::D3DRenderFixture
{
};

TEST_F(RenderStateTest, EngineCodesMapToDeviceStates)
{
    SetAlphaTest(4, 0.4f);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ALPHAFUNC], DWORD(D3DCMP_GREATER));
    // The reference is scaled to a byte: 0.4 * 255 = 102.
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_ALPHAREF], 102u);
    // Two different codes are used so that swapping the z-fail and pass operations would show.
    SetStencilOps(0, 3, 4);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILZFAIL], DWORD(D3DSTENCILOP_INCRSAT));
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILPASS], DWORD(D3DSTENCILOP_DECRSAT));
    SetStencilFunc(3, 128, 255);
    EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_STENCILFUNC], DWORD(D3DCMP_LESSEQUAL));
    // The engine codes run opposite to Direct3D's own values, where NONE is 1, CW is 2 and CCW is
    // 3, so a code passed on unmapped would fail.
    for (const auto& [code, mode] : {std::pair{0, D3DCULL_CCW}, {1, D3DCULL_CW}, {2, D3DCULL_NONE}})
    {
        SetCullMode(code);
        EXPECT_EQ(Dx9_State::s_renderStates[D3DRS_CULLMODE], DWORD(mode));
    }
}

} // namespace

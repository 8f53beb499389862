// The scene's per-frame culling: the render list's room update, room-mesh culling into the texture
// buckets and gob culling into the render buckets, for 2,000 gobs in 50 rooms seen through one frustum.
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "scene/scenegob.h"
#include "scene/sceneroom.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <memory>
#include <vector>

namespace
{

// Times UpdateRooms followed by Cull on a synthetic scene, with no drawing involved. The gob and
// mesh classes are stubs that answer the culler with fixed bounds, flags and texture numbers, and
// their Draw does nothing. BenchWorld owns them, hands the scene raw pointers and supplies the
// planes. Each benchmark builds its world before the timed loop, so setup is not measured.
class BenchGob : public ISceneGob
{
public:
    explicit BenchGob(const Vector& position) : m_vPosition(position) {}
    const char* GetName() const override { return "gob"; }
    bool HasModel() const override { return true; }
    uint16_t GetModelFlags() const override { return 0; }
    float GetModelAlpha() const override { return 1.0f; }
    bool IsCamera() const override { return false; }
    uint32_t GetFlags() const override { return m_nFlags; }
    // Adds bits to those already set; earlier ones stay until ClearFlags names them.
    void SetFlags(uint32_t bits) override { m_nFlags |= bits; }
    void ClearFlags(uint32_t bits) override { m_nFlags &= ~bits; }
    float GetAlphaProduct() const override { return 1.0f; }
    const Vector& GetPosition() const override { return m_vPosition; }
    const Quaternion& GetOrientation() const override { return Quaternion::Identity; }
    void GetLocalBounds(Vector& outMin, Vector& outMax) const override
    {
        outMin = {-0.5f, -0.5f, 0.0f};
        outMax = {0.5f, 0.5f, 2.0f};
    }
    // Moving the local box is enough because the orientation is the identity: a gob at (1, 1, 0)
    // spans (0.5, 0.5, 0) to (1.5, 1.5, 2).
    void GetWorldBounds(Vector& outMin, Vector& outMax) override
    {
        GetLocalBounds(outMin, outMax);
        outMin += m_vPosition;
        outMax += m_vPosition;
    }
    void SetTimeScale(float, bool) override {}
    float GetTimeScale() const override { return 1.0f; }
    void Update(float) override {}
    void Draw() override {}

private:
    Vector m_vPosition;
    uint32_t m_nFlags = 0;
};

class BenchMesh : public ISceneMesh
{
public:
    BenchMesh(const Vector& boundsMin, const Vector& boundsMax, int texture)
        : m_vMin(boundsMin), m_vMax(boundsMax), m_nTexture(texture)
    {
    }
    void GetBounds(Vector& outMin, Vector& outMax) const override
    {
        outMin = m_vMin;
        outMax = m_vMax;
    }
    bool IsBackgroundGeometry() const override { return false; }
    int GetTextureIndex() const override { return m_nTexture; }
    void Draw() override {}

private:
    Vector m_vMin, m_vMax;
    int m_nTexture;
};

// 50 rooms of 20 x 20 in a 10 x 5 grid, each seeing its eight neighbours, with 10 meshes and 40 gobs each.
struct BenchWorld
{
    BenchWorld()
    {
        RoomModelHooks hooks;
        // Reports success without loading anything, so rooms need no model; their bounds and
        // meshes are filled in by hand below.
        hooks.load = [](Scene&, SceneRoom&) { return true; };
        SetRoomModelHooks(hooks);
        scene.reset(CreateScene("bench"));
        constexpr int kColumns = 10, kRows = 5;
        for (int row = 0; row < kRows; ++row)
        {
            for (int column = 0; column < kColumns; ++column)
            {
                char name[16];
                std::snprintf(name, sizeof(name), "r%02d", row * kColumns + column);
                SceneRoom* room = scene->AddRoom(name, {}, Quaternion::Identity);
                const Vector origin{column * 20.0f, row * 20.0f, 0.0f};
                room->boundsMin = origin;
                room->boundsMax = origin + Vector{20.0f, 20.0f, 10.0f};
                for (int i = 0; i < 10; ++i)
                {
                    // Ten 4 x 10 tiles cover the floor in five columns and two rows: i = 7 starts
                    // at (8, 10) and ends at (12, 20), with texture 1 + 49 = 50.
                    const Vector corner = origin + Vector{float(i % 5) * 4.0f, float(i / 5) * 10.0f, 0.0f};
                    meshes.push_back(
                        std::make_unique<BenchMesh>(corner, corner + Vector{4, 10, 5}, 1 + i * 7));
                    // The room gets a raw pointer, which stays valid as the vector grows because
                    // only the unique_ptr moves.
                    room->content.meshes.Append(meshes.back().get());
                }
                for (int i = 0; i < 40; ++i)
                {
                    // Eight gobs to a row, five rows: the last, i = 39, stands at (17.1, 15.8), so
                    // its half-unit margin stays within the 20 x 20 room.
                    gobs.push_back(std::make_unique<BenchGob>(
                        origin + Vector{1.0f + float(i % 8) * 2.3f, 1.0f + float(i / 8) * 3.7f, 0.0f}));
                    scene->AddGob(gobs.back().get());
                }
            }
        }
        // A second pass, since a room's neighbours must exist before they can be linked. The room
        // itself is included (dr = dc = 0): an inner room lists nine, a corner room four.
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                for (int dr = -1; dr <= 1; ++dr)
                    for (int dc = -1; dc <= 1; ++dc)
                        if (row + dr >= 0 && row + dr < kRows && column + dc >= 0 && column + dc < kColumns)
                            scene->GetRoom(row * kColumns + column)
                                ->visibleRooms.Append(scene->GetRoom((row + dr) * kColumns + column + dc));
        // A wide frustum over the middle of the grid: x 40..160, y 0..100, z -10..20.
        planes[0] = {{-1, 0, 0}, 40};
        planes[1] = {{1, 0, 0}, -160};
        planes[2] = {{0, -1, 0}, 0};
        planes[3] = {{0, 1, 0}, -100};
        planes[4] = {{0, 0, -1}, -10};
        planes[5] = {{0, 0, 1}, -20};
    }
    ~BenchWorld()
    {
        // The scene goes first, while the hooks are still installed and the meshes and gobs it was
        // given still exist.
        scene.reset();
        SetRoomModelHooks(RoomModelHooks{});
    }

    std::vector<std::unique_ptr<BenchMesh>> meshes;
    std::vector<std::unique_ptr<BenchGob>> gobs;
    std::unique_ptr<Scene> scene;
    Plane planes[6];
};

// The steady frame: the current room does not change, so only culling and filing run.
void BM_CullFrame(benchmark::State& state)
{
    BenchWorld world;
    RenderList& list = world.scene->GetRenderList();
    SceneRoom* current = world.scene->GetRoom(state.range(0));
    for (auto _ : state)
    {
        list.UpdateRooms(current);
        list.Cull(world.planes, 6);
        benchmark::DoNotOptimize(g_aRenderBuckets[2].count);
    }
    // Counts all 2,000 gobs per frame, however many pass the culling.
    state.SetItemsProcessed(state.iterations() * int64_t(world.gobs.size()));
}
// Room 24 (row 2, column 4) covers x 80..100, well inside the frustum; room 0 and its neighbours
// end at x 40, the frustum's near edge in x.
BENCHMARK(BM_CullFrame)->Arg(24)->Arg(0);

// Without room culling (every room shown), and with the visible set recomputed each frame.
void BM_CullFrameRecompute(benchmark::State& state)
{
    BenchWorld world;
    RenderList& list = world.scene->GetRenderList();
    if (state.range(0) == 0)
        world.scene->DisableRoomCulling();
    SceneRoom* current = world.scene->GetRoom(24);
    for (auto _ : state)
    {
        // Needed on every pass: the current room stays the same, so without it UpdateRooms would
        // have no reason to recompute.
        SetRenderListDirty();
        list.UpdateRooms(current);
        list.Cull(world.planes, 6);
        benchmark::DoNotOptimize(g_aRenderBuckets[2].count);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(world.gobs.size()));
}
// 1 keeps room culling on, 0 turns it off.
BENCHMARK(BM_CullFrameRecompute)->Arg(1)->Arg(0);

} // namespace

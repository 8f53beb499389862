// The player camera's frame in the sample area next to a bare update of the world scene, in the same run.
//
// The sample's new game is played until the player camera follows the player on the shore. One iteration of
// the camera is one update of the player camera with the camera put back half a unit off its resting place
// first, so that every frame springs toward the place behind the player and tests the segments from the
// anchor against the placeables and the walk meshes (a camera at rest skips the segment tests). One iteration
// of the scene is one update of every gob of the world scene (animations, look-ats, cloth, dangly bones),
// the scene's frame counter advanced as a drawn frame would.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"
#include "story/playercamera.h"

#include "benchgame.h"

#include <benchmark/benchmark.h>

namespace
{

benchgame::SampleGame& Game()
{
    static benchgame::SampleGame game;
    static const bool played = []
    {
        if (game.Started())
            game.Play(30);
        return true;
    }();
    (void)played;
    return game;
}

CBehaviorPlayerCamera* RunningPlayerCamera()
{
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    if (player == nullptr || !player->m_pCameraManager ||
        player->m_pCameraManager->GetRunningType() != kCameraBehaviorPlayer)
        return nullptr;
    return player->m_pCameraManager->GetPlayerCamera();
}

void BM_PlayerCameraUpdateWithCollision(benchmark::State& state)
{
    benchgame::SampleGame& game = Game();
    CBehaviorPlayerCamera* behavior = game.Started() ? RunningPlayerCamera() : nullptr;
    ICamera* camera = game.Started() ? g_pAppBase->m_pCampaign->GetCamera() : nullptr;
    if (behavior == nullptr || camera == nullptr)
    {
        state.SkipWithError("the player camera does not follow the player in the sample game");
        return;
    }
    game.ForgetDeviceRecords();
    const Vector rest = camera->GetPosition();
    const Vector off = rest + Vector{0.5f, 0.0f, 0.0f};
    int64_t collided = 0;
    for (auto _ : state)
    {
        camera->SetPosition(off);
        behavior->Update(1.0f / 30.0f);
        collided += behavior->HasCollided() ? 1 : 0;
    }
    camera->SetPosition(rest);
    state.counters["collided_share"] = double(collided) / double(state.iterations());
}
BENCHMARK(BM_PlayerCameraUpdateWithCollision)->Repetitions(5);

void BM_WorldSceneUpdate(benchmark::State& state)
{
    benchgame::SampleGame& game = Game();
    auto* scene = game.Started() ? dynamic_cast<Scene*>(g_pScene) : nullptr;
    if (scene == nullptr)
    {
        state.SkipWithError("the sample game has no world scene");
        return;
    }
    for (auto _ : state)
    {
        scene->IncrementFrameCounter();
        scene->Update(1.0f / 30.0f, 0);
    }
}
BENCHMARK(BM_WorldSceneUpdate)->Repetitions(5);

} // namespace

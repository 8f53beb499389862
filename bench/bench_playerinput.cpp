// Input-to-movement latency: frames from a pushed key press to the player's first move, in the sample game.
//
// The real program on the sample data starts a new game and plays until the player stands under control in
// the sample area. One iteration pushes W as an SDL key event and plays 33 ms frames until the player has
// moved (at most 30); the counter "frames_to_first_move" is the mean of those frames (1 is the next frame,
// the target). The release, the frames that stop the walk and the step back to the starting point are not
// timed. The time column is the processor time of the counted frames.
#include "app/appbase.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "objects/iapplication.h"

#include "benchgame.h"

#include "support/windowevents.h"

#include <benchmark/benchmark.h>

#include <SDL.h>

namespace
{

constexpr int kMaxFrames = 30;

class ControlledGame
{
public:
    ControlledGame()
    {
        if (!m_game.Started())
            return;
        for (int frame = 0; frame < 600 && !m_bReady; ++frame)
        {
            m_game.Play(1);
            CPlayerCreature* player = Player();
            m_bReady = g_pAppBase->m_nInputState == kInputStateExploration && player != nullptr &&
                       player->GetPlayerControl() != nullptr && player->GetAnimBase() != nullptr;
        }
        if (m_bReady)
            m_vStart = Player()->GetPosition();
    }

    bool Ready() const { return m_bReady; }
    CPlayerCreature* Player() { return g_pAppBase->m_pCampaign->GetPlayerCreature(); }

    // Frames from the key press to the first move.
    int PressAndWaitForMove()
    {
        const Vector before = Player()->GetPosition();
        PushKey(SDL_SCANCODE_W, true);
        int frames = 0;
        while (frames < kMaxFrames)
        {
            m_game.Play(1);
            ++frames;
            if (Vector::LengthSquared(Player()->GetPosition() - before) > 0.0f)
                break;
        }
        return frames;
    }

    // The key released, the walk stopped and the player back where it started.
    void ReleaseAndReturn()
    {
        PushKey(SDL_SCANCODE_W, false);
        m_game.Play(3);
        Player()->SetPosition(m_vStart, 1);
        m_game.Play(1);
        m_game.ForgetDeviceRecords();
    }

private:
    static void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        vesktest::PushWindowEvent(event);
    }

    benchgame::SampleGame m_game;
    Vector m_vStart;
    bool m_bReady = false;
};

ControlledGame& Game()
{
    static ControlledGame game;
    return game;
}

void BM_FramesFromKeyPressToFirstMove(benchmark::State& state)
{
    ControlledGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game never put the player under control");
        return;
    }
    int64_t frames = 0;
    for (auto _ : state)
    {
        frames += game.PressAndWaitForMove();
        state.PauseTiming();
        game.ReleaseAndReturn();
        state.ResumeTiming();
    }
    state.counters["frames_to_first_move"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_FramesFromKeyPressToFirstMove)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5);

} // namespace

// Trigger checks of one frame: 200 walkers, each asking the active area which of its 40 triggers hold its new
// position and keeping its trigger list (the enter and exit events it posts included), next to the bare
// polygon inside tests of the same 200 points against the same 40 outlines.
//
// The sample's new campaign with its area's trigger pool replaced by 40 square triggers (6 × 4 units, laid
// 8 by 5 over the marsh, in play). The walkers stand at fixed points that drift half a unit each frame, so
// walkers enter and leave triggers as they would walking. The events posted are dropped after each frame,
// outside the timing.
#include "app/appbase.h"
#include "app/campaign.h"
#include "objects/aimaster.h"
#include "objects/gameobjectservices.h"
#include "world/area.h"
#include "world/polygon.h"
#include "world/trigger.h"
#include "world/triggeridlist.h"

#include "benchgame.h"
#include "benchmain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace
{

constexpr int32_t kWalkers = 200;
constexpr int32_t kTriggers = 40;

struct Walker
{
    Vector home;
    CTriggerIdList triggers;
};

class TriggerGame
{
public:
    TriggerGame()
    {
        if (!m_game.Started())
            return;
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        if (!campaign->AllocateList(0, kObjectTypeTrigger, kTriggers, 0))
            return;
        for (int32_t i = 0; i < kTriggers; ++i)
        {
            auto* trigger = dynamic_cast<CTrigger*>(campaign->GetObjectByIndex(kObjectTypeTrigger, uint32_t(i), true));
            if (trigger == nullptr)
                return;
            const float x = -12.0f + 4.0f * float(i % 8);
            const float y = -8.0f + 5.0f * float(i / 8);
            trigger->GetGeometry().SetVertices(
                {Vector{x, y, 0}, Vector{x + 6.0f, y, 0}, Vector{x + 6.0f, y + 4.0f, 0}, Vector{x, y + 4.0f, 0}});
            trigger->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
            m_aOutlines.push_back(trigger->GetGeometry());
        }
        std::mt19937 engine(11);
        std::uniform_real_distribution<float> x(-13.0f, 21.0f);
        std::uniform_real_distribution<float> y(-9.0f, 17.0f);
        for (int32_t i = 0; i < kWalkers; ++i)
        {
            Walker walker;
            walker.home = Vector{x(engine), y(engine), 0.0f};
            walker.triggers.m_nOwnerId = kInvalidObjectId;
            m_aWalkers.push_back(walker);
        }
        m_bReady = true;
    }

    bool Ready() const { return m_bReady; }

    // Every walker's position of this frame: half a unit around its home, turning with the frame.
    Vector PositionOf(const Walker& walker) const
    {
        const float step = float(m_nFrame % 8) * 0.785398f;
        return walker.home + Vector{0.5f * std::cos(step), 0.5f * std::sin(step), 0.0f};
    }

    // The walkers' trigger checks; seconds taken.
    double Checks()
    {
        const auto start = std::chrono::steady_clock::now();
        int32_t changes = 0;
        for (Walker& walker : m_aWalkers)
        {
            CTriggerIdList left = walker.triggers;
            CTriggerIdList entered;
            if (GetTriggerChangesAtPoint(PositionOf(walker), left, entered))
                changes += walker.triggers.ProcessEnterExit(entered, left);
        }
        benchmark::DoNotOptimize(changes);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        m_nChanges += changes;
        return seconds;
    }

    // The same points against the same outlines, nothing else; seconds taken.
    double BareTests()
    {
        const auto start = std::chrono::steady_clock::now();
        int32_t inside = 0;
        for (const Walker& walker : m_aWalkers)
        {
            const Vector point = PositionOf(walker);
            for (const CPolygon& outline : m_aOutlines)
                inside += outline.ContainsPoint(point) ? 1 : 0;
        }
        benchmark::DoNotOptimize(inside);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void NextFrame()
    {
        ++m_nFrame;
        if (CAIMaster* master = GameObjectServices::GetAIMaster())
            master->Clear();
    }
    int64_t Changes() const { return m_nChanges; }

private:
    benchgame::SampleGame m_game;
    std::vector<Walker> m_aWalkers;
    std::vector<CPolygon> m_aOutlines;
    uint32_t m_nFrame = 0;
    int64_t m_nChanges = 0;
    bool m_bReady = false;
};

TriggerGame& Game()
{
    static TriggerGame game;
    return game;
}

// a: the walkers' trigger checks; b: the bare polygon tests; ratio a over b.
void BM_TwoHundredWalkersFortyTriggersOneFrame(benchmark::State& state)
{
    TriggerGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 40 triggers did not start");
        return;
    }
    const int64_t before = game.Changes();
    vesk_bench::TimeAlternately(
        state, "trigger_checks_ms",
        [&] {
            const double seconds = game.Checks();
            game.NextFrame();
            return seconds;
        },
        "bare_polygons_ms", [&] { return game.BareTests(); });
    state.counters["walkers"] = kWalkers;
    state.counters["triggers"] = kTriggers;
    state.counters["changes_per_frame"] =
        double(game.Changes() - before) / double(std::max<int64_t>(1, 2 * int64_t(state.iterations())));
}
BENCHMARK(BM_TwoHundredWalkersFortyTriggersOneFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace


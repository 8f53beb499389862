// Crowd updates of one frame: 4 crowds of 60 walkers each stepping (steering, moving, the state machine; a
// full steering pass every 5th frame as in the game), next to the same walkers' hex-grid lookups alone (the
// two cells every step asks about: the one ahead and the one the step lands in).
//
// The sample's new campaign in the marsh: the crowds stand side by side on the shore, outlines of 6 × 6 units
// with three goals each, and the player far away. The walkers carry an appearance with walk and run rates
// but no model, so drawing stays out of the figures. One frame is 1/30 s of game time.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "base/resgff.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "platform/crt/crt.h"
#include "world/crowdobject.h"

#include "benchgame.h"
#include "benchmain.h"
#include "support/gffbuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{

constexpr int32_t kCrowds = 4;
constexpr int32_t kWalkers = 60;
constexpr float kFrame = 1.0f / 30.0f;

vesktest::Bytes CrowdDefinition(float x0, float y0)
{
    return vesktest::BuildGff("GFF ", [&](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldByte(&top, uint8_t(kWalkers), "NumVehicles");
        CResList outline;
        gff.AddListField(&outline, &top, "AreaPolygon");
        for (const Vector& corner : {Vector{x0, y0, 0}, Vector{x0 + 6, y0, 0}, Vector{x0 + 6, y0 + 6, 0},
                                     Vector{x0, y0 + 6, 0}})
        {
            CResStruct element;
            gff.AddListElement(&element, &outline, 0);
            gff.WriteFieldVector(&element, corner, "Position");
        }
        CResList goals;
        gff.AddListField(&goals, &top, "GoalList");
        for (const Vector& at : {Vector{x0 + 1, y0 + 1, 0}, Vector{x0 + 5, y0 + 2, 0}, Vector{x0 + 3, y0 + 5, 0}})
        {
            CResStruct goal;
            gff.AddListElement(&goal, &goals, 0);
            gff.WriteFieldVector(&goal, at, "Position");
            gff.WriteFieldFloat(&goal, 1.0f, "Radius");
        }
    });
}

class CrowdGame
{
public:
    CrowdGame()
    {
        if (!m_game.Started())
            return;
        crt::srand(5);
        g_pAppBase->m_fGameFrameTime = kFrame;
        // The player stands off the shore, beyond every crowd's reach.
        g_pAppBase->m_pCampaign->GetPlayerCreature()->SetPosition(Vector{18.0f, 14.0f, 1.25f}, 0);
        for (int32_t i = 0; i < kCrowds; ++i)
        {
            auto crowd = std::make_unique<CCrowdObject>();
            const vesktest::Bytes image = CrowdDefinition(-11.0f + 6.5f * float(i % 3), -7.0f + 7.0f * float(i / 3));
            vesktest::ServicedGff gff(image, "GFF ");
            CResStruct top;
            gff.GetTopLevelStruct(&top);
            crowd->Init();
            if (crowd->Load(&gff, &top) != 1)
                return;
            for (int32_t v = 0; v < kWalkers; ++v)
            {
                auto appearance = std::make_unique<CCreatureAppearance>(nullptr);
                appearance->m_fWalkSpeed = 2.0f;
                appearance->m_fRunSpeed = 4.0f;
                crowd->GetVehicle(v).SetModel(nullptr, std::move(appearance));
                crowd->SetRandomSpawnPoint(crowd->GetVehicle(v));
            }
            m_aCrowds.push_back(std::move(crowd));
        }
        m_bReady = true;
    }

    bool Ready() const { return m_bReady; }

    // One frame of the crowds' walker updates, as the crowd's update runs it; seconds taken.
    double Updates()
    {
        ++g_nFrameCount;
        const bool full = g_nFrameCount % 5 == 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto& crowd : m_aCrowds)
        {
            crowd->UpdateExits();
            crowd->UpdateVehicles(full);
        }
        return vesk_bench::SecondsSince(start);
    }

    // The same walkers' two grid lookups each, nothing else; seconds taken.
    double Lookups()
    {
        const auto start = std::chrono::steady_clock::now();
        int32_t open = 0;
        for (auto& crowd : m_aCrowds)
        {
            for (int32_t v = 0; v < crowd->GetVehicleCount(); ++v)
            {
                const CCrowdVehicle& walker = crowd->GetVehicle(v);
                const Vector ahead = walker.m_vPosition + walker.m_vForward * CCrowdVehicle::kRadius;
                const Vector next = walker.m_vPosition + walker.m_vVelocity;
                open += CrowdGroundIsOpen(ahead.x, ahead.y) ? 1 : 0;
                open += CrowdGroundIsOpen(next.x, next.y) ? 1 : 0;
            }
        }
        benchmark::DoNotOptimize(open);
        return vesk_bench::SecondsSince(start);
    }

    // Walkers not standing still this frame (steering figures mean little if all of them idle).
    int32_t Moving() const
    {
        int32_t moving = 0;
        for (const auto& crowd : m_aCrowds)
        {
            for (int32_t v = 0; v < crowd->GetVehicleCount(); ++v)
                moving += Vector::Length(crowd->GetVehicle(v).m_vVelocity) > CCrowdVehicle::kMovingSpeed ? 1 : 0;
        }
        return moving;
    }

private:
    benchgame::SampleGame m_game;
    std::vector<std::unique_ptr<CCrowdObject>> m_aCrowds;
    bool m_bReady = false;
};

CrowdGame& Game()
{
    static CrowdGame game;
    return game;
}

// a: the crowds' walker updates; b: the grid lookups alone; ratio a over b.
void BM_FourCrowdsOfSixtyOneFrame(benchmark::State& state)
{
    CrowdGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 4 crowds did not start");
        return;
    }
    vesk_bench::TimeAlternately(
        state, "crowd_updates_ms", [&] { return game.Updates(); }, "grid_lookups_ms", [&] { return game.Lookups(); });
    state.counters["walkers"] = kCrowds * kWalkers;
    state.counters["moving"] = game.Moving();
}
BENCHMARK(BM_FourCrowdsOfSixtyOneFrame)->Apply(vesk_bench::FiveRepetitionsWithSpread);

} // namespace

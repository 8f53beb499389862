// Saving and loading a game whose area holds 1,000 objects, in this process on a copy of the sample data.
//
// The game is the sample's new campaign with its area's pools grown to 600 placeables, 300 waypoints and
// 100 creatures (static slots); that area is written once into the in-progress folder and entered again, so
// every figure works on a real saved area. "Save" is a slot save with its archive and thumbnail; "Load" is
// the whole load request: teardown, service rebuild, unpacking the slot, reading the campaign and area files,
// building the pools and activating the area. The platform clock stands still, so the loading screen's
// pauses and the request's message-handling wait cost nothing. Each benchmark reports the process's peak
// resident memory after its runs.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "objects/gameobject.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"

#include "support/sampleinstall.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

namespace
{

constexpr const char* kSlot = "bench";

class StandingClock : public IPlatformClock
{
public:
    uint64_t NowNanoseconds() override { return 1000000000ull; }
    void SleepMilliseconds(DWORD) override {}
};

double PeakResidentMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The running program with the big area saved in slot kSlot, for the whole run.
class BigGame
{
public:
    BigGame()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        SetScreenGlobals(640, 480);
        SetPlatformClock(&m_clock);
        int clampFps = 0;
        if (StartApplication(&clampFps) != 0)
            return;
        m_loop.Start();
        CarryOut(new CAppRequestNewGame);
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        if (!campaign || !campaign->GetActiveArea())
            return;

        // Grow three pools of the area and give every object a name and a place.
        const struct
        {
            uint32_t type;
            int32_t count;
            const char* blueprint;
        } pools[] = {{kObjectTypePlaceable, 600, "pl_chest"},
                     {kObjectTypeWaypoint, 300, "wp_marsh"},
                     {kObjectTypeCreature, 100, "cr_heron"}};
        for (const auto& pool : pools)
        {
            campaign->AllocateList(0, pool.type, pool.count, 0);
            for (int32_t i = 0; i < pool.count; ++i)
            {
                CGameObject* object = campaign->GetObjectByIndex(pool.type, uint32_t(i), true);
                CQorString tag;
                tag.Format("%s_%d", pool.blueprint, i);
                object->SetResRef(CResRef(pool.blueprint));
                object->SetTag(tag);
                if (CGameObject_Positional* positional = object->GetPositional())
                    positional->SetPosition(Vector(float(i % 40), float(i / 40), 0.0f));
            }
        }
        // Enter the grown area from its saved files, then keep it in the benchmark's slot.
        if (!campaign->SaveGame("INPROGRESS", 4))
            return;
        CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
        m_bReady = g_pAppBase->m_pCampaign && g_pAppBase->m_pCampaign->GetActiveArea() &&
                   g_pAppBase->m_pCampaign->SaveGame(kSlot, 0, true);
    }

    ~BigGame()
    {
        ShutdownApplication();
        SetPlatformClock(nullptr);
    }

    void CarryOut(CAppRequest* request)
    {
        g_pAppBase->SetPendingRequest(request);
        m_loop.RunFrame();
    }

    bool Ready() const { return m_bReady; }

private:
    StandingClock m_clock;
    vesktest::SampleInstall m_install{VESK_GAME_DATA};
    ScopedRecordingDirect3D m_device;
    CMainLoop m_loop{0};
    bool m_bReady = false;
};

BigGame& Game()
{
    static BigGame game;
    return game;
}

void BM_SaveGameToSlot(benchmark::State& state)
{
    BigGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 1,000 objects could not be set up");
        return;
    }
    for (auto _ : state)
    {
        if (!g_pAppBase->m_pCampaign->SaveGame(kSlot, 0, true))
        {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_SaveGameToSlot)->Unit(benchmark::kMillisecond);

void BM_LoadGameFromSlot(benchmark::State& state)
{
    BigGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 1,000 objects could not be set up");
        return;
    }
    for (auto _ : state)
    {
        game.CarryOut(new CAppRequestLoad(CQorString(kSlot), g_nGameMode, 0));
        if (!g_pAppBase->m_pCampaign || !g_pAppBase->m_pCampaign->GetActiveArea())
        {
            state.SkipWithError("the load failed");
            break;
        }
    }
    state.counters["peak_rss_MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_LoadGameFromSlot)->Unit(benchmark::kMillisecond);

} // namespace

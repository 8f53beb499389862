// The per-frame update of 200 creatures walking paths in the sample area.
//
// The sample's new campaign with its area's creature pool grown to 200 wardens (static slots), written once
// into the in-progress folder and entered again, so every creature is activated with its model as in a
// loaded game. Each creature walks to a cell on the far side of the marsh's wall of blocked cells and back,
// again and again, so the path finder's searches, the path steps, the gait animations and the models'
// moves all stay in the figure. One iteration is one frame of 1/30 s for all 200: each creature's action
// queue runs, then its update; the benchmark's CPU column is the processor time of that frame.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "creatures/creature.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "platform/d3d9/recording/recordingdevice.h"
#include "platform/win32/system.h"
#include "render/rendersystem.h"
#include "world/area.h"
#include "world/hexgrid.h"

#include "benchgame.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace
{

constexpr int32_t kCreatures = 200;

// The running program with the 200 wardens in the active area, for the whole run.
class WalkingGame
{
public:
    WalkingGame()
    {
        if (!m_game.Started())
            return;
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        campaign->AllocateList(0, kObjectTypeCreature, kCreatures, 0);
        for (int32_t i = 0; i < kCreatures; ++i)
        {
            CGameObject* object = campaign->GetObjectByIndex(kObjectTypeCreature, uint32_t(i), true);
            CQorString tag;
            tag.Format("cr_walker_%d", i);
            object->SetResRef(CResRef("cr_warden"));
            object->SetTag(tag);
            // Only objects in play are activated when the saved game comes back.
            object->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        }
        if (!campaign->SaveGame("INPROGRESS", 4))
            return;
        m_game.CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
        campaign = g_pAppBase->m_pCampaign;
        CArea* area = campaign != nullptr ? campaign->GetActiveArea() : nullptr;
        if (area == nullptr)
            return;

        // West and east of the wall (column 12, rows 1 to 13): columns 8 and 16, rows 2 to 11.
        const CGrid& grid = area->GetGrid();
        for (int32_t i = 0; i < kCreatures; ++i)
        {
            auto* creature = dynamic_cast<CCreature*>(campaign->GetObjectByIndex(kObjectTypeCreature, uint32_t(i), true));
            if (creature == nullptr || creature->GetAnimBase() == nullptr)
                return;
            const uint32_t row = 2 + uint32_t(i % 10);
            Walker walker{creature, grid.GetCellCenter(row * 19 + 8), grid.GetCellCenter(row * 19 + 16), false};
            creature->GetAI()->ClearAllActions();
            creature->SetPosition(walker.west, 1);
            m_walkers.push_back(walker);
        }
        m_bReady = true;
    }

    ~WalkingGame() { CCreature::s_fFrameTimeOverride = -1.0f; }

    bool Ready() const { return m_bReady; }

    // One frame of every walker: a walker with nothing to do sets out for the other side.
    void Frame()
    {
        CCreature::s_fFrameTimeOverride = 1.0f / 30.0f;
        for (Walker& walker : m_walkers)
        {
            CGameObject_AI* ai = walker.creature->GetAI();
            if (ai->GetQueuedActionCount() == 0)
            {
                walker.east = !walker.east;
                const Vector& to = walker.east ? walker.eastPoint : walker.west;
                ai->AddAction(AI_ACTION_MOVE_TO_POINT, AI_GROUP_NEW,
                              {{AI_PARAM_FLOAT, &to.x}, {AI_PARAM_FLOAT, &to.y}, {AI_PARAM_FLOAT, &to.z}});
                ++m_nTrips;
            }
            ai->RunActions(0, 0, 0);
            walker.creature->Update();
        }
    }
    int64_t Trips() const { return m_nTrips; }

    void ForgetDeviceRecords() { m_game.ForgetDeviceRecords(); }

private:
    struct Walker
    {
        CCreature* creature;
        Vector west;
        Vector eastPoint;
        bool east;
    };

    benchgame::SampleGame m_game;
    std::vector<Walker> m_walkers;
    int64_t m_nTrips = 0;
    bool m_bReady = false;
};

WalkingGame& Game()
{
    static WalkingGame game;
    return game;
}

void BM_TwoHundredCreaturesWalkingOneFrame(benchmark::State& state)
{
    WalkingGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 200 walkers did not start");
        return;
    }
    game.ForgetDeviceRecords();
    const int64_t tripsBefore = game.Trips();
    for (auto _ : state)
        game.Frame();
    state.counters["creatures"] = kCreatures;
    state.counters["trips_set_out"] = double(game.Trips() - tripsBefore);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCreatures);
}
BENCHMARK(BM_TwoHundredCreaturesWalkingOneFrame)->Unit(benchmark::kMillisecond)->Repetitions(5);

} // namespace

// The object commands of scripts in the running sample game: the nearest-object lookup over 200 placeables
// called from byte code next to the same area query called directly (the difference is the dispatch cost of
// the command: popping, resolving the origin, pushing), and the rate at which ActionMoveToObject queues moves
// on a creature.
#include "benchgame.h"

#include "app/campaign.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_ai.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "world/area.h"
#include "writers/scriptassembler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int32_t kPlaceables = 200;
constexpr int32_t kCallsPerRun = 1000;

// 1,000 times the nearest placeable to the caller (command 227 with the caller as origin), each result dropped.
const std::string kNearestSource = R"(
    PushConstant int 1000
loop:
    LoadFromStack -4 4
    JumpIfZero done
    PushConstant int 0
    PushConstant int 9
    PushConstant object 0
    CallCommand 227 3
    MoveStackPointer -4
    DecrementStackInt int -4
    Jump loop
done:
    MoveStackPointer -4
    Return
)";

// 1,000 times ActionMoveToObject(the player, flags 0, distance 2.0), which queues a move and its check.
constexpr const char* kMoveSource = R"(
    PushConstant int 1000
loop:
    LoadFromStack -4 4
    JumpIfZero done
    PushConstant float 2.0
    PushConstant int 0
    CallCommand 548 0
    CallCommand 22 3
    DecrementStackInt int -4
    Jump loop
done:
    MoveStackPointer -4
    Return
)";

class ObjectsGame
{
public:
    ObjectsGame()
    {
        if (!m_game.Started())
            return;
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        if (!campaign->AllocateList(0, kObjectTypePlaceable, kPlaceables, 0))
            return;
        for (int32_t i = 0; i < kPlaceables; ++i)
        {
            CGameObject* placeable = campaign->GetObjectByIndex(kObjectTypePlaceable, uint32_t(i), true);
            if (placeable == nullptr)
                return;
            placeable->SetPosition(Vector{-20.0f + 2.0f * float(i % 20), -10.0f + 2.0f * float(i / 20), 0.0f}, 0);
            placeable->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        }
        m_bReady = true;
    }
    bool Ready() const { return m_bReady; }

    // Runs the byte code as a stored script of the caller; true when it ran to its end.
    static bool Run(const veskwriters::Bytes& code, uint32_t caller)
    {
        auto* pScript = new CDeferredScript;
        pScript->m_aCode.assign(code.begin(), code.end());
        pScript->m_bCodeCarried = 1;
        return g_pAppBase->m_pVirtualMachine->RunDeferredScript(pScript, caller, 1) == 1;
    }

private:
    benchgame::SampleGame m_game{benchgame::SampleGameOptions{.fillsClearedMemory = true}};
    bool m_bReady = false;
};

ObjectsGame& Game()
{
    static ObjectsGame game;
    return game;
}

void BM_NearestObjectFromByteCode(benchmark::State& state)
{
    if (!Game().Ready())
    {
        state.SkipWithError("the sample game could not be started");
        return;
    }
    const uint32_t player = g_pAppBase->m_pCampaign->GetPlayerCreature()->GetObjectId();
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(kNearestSource);
    for (auto _ : state)
        if (!ObjectsGame::Run(code, player))
        {
            state.SkipWithError("the script failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_NearestObjectFromByteCode)->Unit(benchmark::kMicrosecond);

void BM_NearestObjectDirect(benchmark::State& state)
{
    if (!Game().Ready())
    {
        state.SkipWithError("the sample game could not be started");
        return;
    }
    CPlayerCreature* player = g_pAppBase->m_pCampaign->GetPlayerCreature();
    const CArea* area = player->GetArea();
    for (auto _ : state)
        for (int32_t i = 0; i < kCallsPerRun; ++i)
            benchmark::DoNotOptimize(
                area->GetNearestObject(nullptr, player->GetPosition(), kObjectTypePlaceable, 1.0e10f, 0));
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_NearestObjectDirect)->Unit(benchmark::kMicrosecond);

void BM_MoveToObjectQueuing(benchmark::State& state)
{
    if (!Game().Ready())
    {
        state.SkipWithError("the sample game could not be started");
        return;
    }
    CCampaign* campaign = g_pAppBase->m_pCampaign;
    CCreature* mover = nullptr;
    for (uint32_t i = 0; mover == nullptr && i < 64; ++i)
    {
        CGameObject* object = campaign->GetObjectByIndex(kObjectTypeCreature, i, true);
        if (object != nullptr && object->AsCreature() != nullptr && object->AI_GetAIActive() != 0)
            mover = object->AsCreature();
    }
    if (mover == nullptr)
    {
        state.SkipWithError("the sample area has no creature to move");
        return;
    }
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(kMoveSource);
    for (auto _ : state)
    {
        if (!ObjectsGame::Run(code, mover->GetObjectId()))
        {
            state.SkipWithError("the script failed");
            break;
        }
        state.PauseTiming();
        mover->GetAI()->ClearAllActions();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_MoveToObjectQueuing)->Unit(benchmark::kMicrosecond);

} // namespace

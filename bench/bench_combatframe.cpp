// One combat frame of 20 fighters in the sample area, next to the same frame with combat off.
//
// The sample's new campaign with its area's creature pool replaced by 20 raiders, written once into the
// in-progress folder and entered again, so every raider is activated with its model as in a loaded game. The
// raiders stand in a 5 x 4 block inside the raiders' combat area with the player among them, so the fight
// starts as it does in play. One iteration is one frame of 1/30 s: with combat on, the combat manager's
// step (the player's input and the two collision queues' sweeps), then each raider's action queue and update
// (targeting, combat AI, the combat animation queue) and the player's update; with combat off the same
// creatures take the same updates outside combat mode and the manager does not run.
#include "app/appbase.h"
#include "app/campaign.h"
#include "combat/combat.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "world/area.h"

#include "benchgame.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr int32_t kFighters = 20;

// The running program with the 20 raiders in the fight, for the whole run.
class FightingGame
{
public:
    FightingGame()
    {
        if (!m_game.Started())
            return;
        CCampaign* campaign = g_pAppBase->m_pCampaign;
        campaign->AllocateList(0, kObjectTypeCreature, kFighters, 0);
        for (int32_t i = 0; i < kFighters; ++i)
        {
            CGameObject* object = campaign->GetObjectByIndex(kObjectTypeCreature, uint32_t(i), true);
            CQorString tag;
            tag.Format("cr_fighter_%d", i);
            object->SetResRef(CResRef("cr_raider"));
            object->SetTag(tag);
            object->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        }
        if (!campaign->SaveGame("INPROGRESS", 4))
            return;
        m_game.CarryOut(new CAppRequestLoad(CQorString("INPROGRESS"), g_nGameMode, 0));
        campaign = g_pAppBase->m_pCampaign;
        m_pPlayer = campaign != nullptr ? campaign->GetPlayerCreature() : nullptr;
        if (m_pPlayer == nullptr || campaign->GetActiveArea() == nullptr)
            return;

        // The combat area spans x 2..8, y -8..-4.5: five columns of four, the player in the middle.
        for (int32_t i = 0; i < kFighters; ++i)
        {
            auto* creature =
                dynamic_cast<CCreature*>(campaign->GetObjectByIndex(kObjectTypeCreature, uint32_t(i), true));
            if (creature == nullptr || creature->GetAnimBase() == nullptr)
                return;
            creature->GetAI()->ClearAllActions();
            creature->GetAI()->SetFaction(2);
            creature->SetPosition(Vector{2.6f + 1.2f * float(i % 5), -7.6f + 0.9f * float(i / 5), 0.0f}, 1);
            m_fighters.push_back(creature);
        }
        m_pPlayer->SetPosition(Vector{5.0f, -5.8f, 0.0f}, 1);
        // A few frames of play take everyone into the fight.
        m_game.Play(5);
        for (CCreature* creature : m_fighters)
            creature->EnterCombat();
        m_pPlayer->EnterCombat();
        m_bReady = m_pPlayer->m_bInCombat != 0;
    }

    ~FightingGame() { CCreature::s_fFrameTimeOverride = -1.0f; }

    bool Ready() const { return m_bReady; }

    // Combat mode on or off for every fighter and the player, as the frames to come need it.
    void SetCombat(bool on)
    {
        for (CCreature* creature : m_fighters)
            creature->m_bInCombat = on ? 1 : 0;
        m_pPlayer->SetCombatMode(on ? 1 : 0);
    }

    void Frame(bool combat)
    {
        CCreature::s_fFrameTimeOverride = 1.0f / 30.0f;
        if (combat && g_pAppBase->m_pCombat != nullptr && g_pAppBase->m_pCombat->IsAnyCombatActive() != 0)
            g_pAppBase->m_pCombat->Update();
        for (CCreature* creature : m_fighters)
        {
            creature->GetAI()->RunActions(0, 0, 0);
            creature->Update();
        }
        m_pPlayer->Update();
    }

    // Fighters that hold a current or a locked target.
    int32_t Targeting() const
    {
        int32_t count = 0;
        for (const CCreature* creature : m_fighters)
            count += creature->m_Targeting.m_nTargetId != kInvalidObjectId ? 1 : 0;
        return count;
    }

    // Fighters standing in a loaded room (a creature elsewhere skips most of its update).
    int32_t InRooms() const
    {
        int32_t count = 0;
        for (CCreature* creature : m_fighters)
            count += creature->GetRoomIndex() >= 0 && creature->IsActive() ? 1 : 0;
        return count;
    }

    void ForgetDeviceRecords() { m_game.ForgetDeviceRecords(); }

private:
    benchgame::SampleGame m_game;
    std::vector<CCreature*> m_fighters;
    CPlayerCreature* m_pPlayer = nullptr;
    bool m_bReady = false;
};

FightingGame& Game()
{
    static FightingGame game;
    return game;
}

void RunFrames(benchmark::State& state, bool combat)
{
    FightingGame& game = Game();
    if (!game.Ready())
    {
        state.SkipWithError("the sample game with 20 fighters did not start");
        return;
    }
    game.ForgetDeviceRecords();
    game.SetCombat(combat);
    for (auto _ : state)
        game.Frame(combat);
    state.counters["fighters"] = kFighters;
    state.counters["with_target"] = game.Targeting();
    state.counters["in_rooms"] = game.InRooms();
    state.SetItemsProcessed(int64_t(state.iterations()) * kFighters);
}

void BM_TwentyFightersOneCombatFrame(benchmark::State& state)
{
    RunFrames(state, true);
}
BENCHMARK(BM_TwentyFightersOneCombatFrame)->Unit(benchmark::kMillisecond)->Repetitions(3);

void BM_TwentyFightersOneFrameCombatOff(benchmark::State& state)
{
    RunFrames(state, false);
}
BENCHMARK(BM_TwentyFightersOneFrameCombatOff)->Unit(benchmark::kMillisecond)->Repetitions(3);

} // namespace

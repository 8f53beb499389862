// The campaign's per-frame duties (CCampaign::UpdateAreaAndRequests: the active area's update with its
// objects and ground piles, then the pending area names) in the sample area, with no ground piles and with 50
// drifting toward the player, in the same run.
//
// The 50 piles are chi orbs on a ring 3 to 8 units around the player at the easiest difficulty (drift range 9),
// past their pick-up delay: every frame each one moves toward the player. Before any comes close enough to be
// picked up, the ring is laid out again outside the timed part. One iteration is one frame of 1/30 s.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "app/gameoptions.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/groundpile.h"
#include "world/area.h"

#include "benchgame.h"
#include "support/gameclock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{

constexpr int32_t kPiles = 50;
// The sample item table's chi orb: never expires, not combat-only.
constexpr int32_t kChiOrbItem = 6;
// Laid out again once a pile is this close (the player's reach is well inside it).
constexpr float kRelayDistance = 1.5f;

class PileGame
{
public:
    PileGame()
    {
        if (!m_game.Started())
            return;
        g_pAppBase->m_pOptions->m_nCombatDifficulty = 0;
        CCreature::s_fFrameTimeOverride = 1.0f / 30.0f;
        m_bReady = Area() != nullptr && Player() != nullptr;
    }
    ~PileGame()
    {
        CCreature::s_fFrameTimeOverride = -1.0f;
        if (m_bReady)
            CGroundPile::DeleteAll(Area()->m_aGroundPiles);
    }
    PileGame(const PileGame&) = delete;
    PileGame& operator=(const PileGame&) = delete;

    bool Ready() const { return m_bReady; }

    // No pile in the area (the marsh's own orb goes too), or `count` piles on the ring, open for drifting.
    bool Lay(int32_t count)
    {
        CGroundPile::DeleteAll(Area()->m_aGroundPiles);
        m_ring.clear();
        const Vector centre = Player()->GetPosition();
        for (int32_t i = 0; i < count; ++i)
        {
            const float angle = 6.2831853f * float(i) / float(count);
            const float radius = 3.0f + 5.0f * float(i % 5) / 4.0f;
            const Vector point = centre + Vector(std::cos(angle) * radius, std::sin(angle) * radius, 0.0f);
            auto* pile = new CGroundPile;
            pile->SetContents(kChiOrbItem, 1, point, Vector(0.0f, 1.0f, 0.0f), 0, -1);
            if (pile->Spawn() == 0)
            {
                delete pile;
                return false;
            }
            m_ring.push_back(point);
        }
        // Past the pick-up delay of every pile.
        vesktest::AdvanceGameClock(CGroundPile::kPickupDelayMs + 1);
        return Area()->m_aGroundPiles.GetCount() == count;
    }
    // Back on the ring when one came close.
    bool RelayIfClose()
    {
        CQorArrayList<CGroundPile*>& piles = Area()->m_aGroundPiles;
        bool close = false;
        for (CGroundPile* pile : piles)
            close = close || Vector::Length(pile->GetPosition() - Player()->GetPosition()) < kRelayDistance;
        if (!close)
            return false;
        for (int32_t i = 0; i < piles.GetCount(); ++i)
            piles[i]->SetPosition(m_ring[size_t(i)]);
        return true;
    }
    int32_t Active() const
    {
        int32_t active = 0;
        for (CGroundPile* pile : Area()->m_aGroundPiles)
            active += pile->m_bActive;
        return active;
    }

    static void Frame() { g_pAppBase->m_pCampaign->UpdateAreaAndRequests(); }
    void ForgetDeviceRecords() { m_game.ForgetDeviceRecords(); }

private:
    static CArea* Area() { return g_pAppBase->m_pCampaign->GetActiveArea(); }
    static CPlayerCreature* Player() { return g_pAppBase->m_pCampaign->GetPlayerCreature(); }

    benchgame::SampleGame m_game;
    std::vector<Vector> m_ring;
    bool m_bReady = false;
};

PileGame& Game()
{
    static PileGame game;
    return game;
}

void BM_CampaignFrameWithGroundPiles(benchmark::State& state)
{
    PileGame& game = Game();
    const auto count = int32_t(state.range(0));
    if (!game.Ready() || !game.Lay(count))
    {
        state.SkipWithError("the sample game with its piles did not start");
        return;
    }
    game.ForgetDeviceRecords();
    // A frame before timing, so the first timed one is not the one that starts the drift.
    PileGame::Frame();
    game.RelayIfClose();
    int64_t relays = 0;
    for (auto _ : state)
    {
        PileGame::Frame();
        state.PauseTiming();
        relays += game.RelayIfClose() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["piles"] = count;
    state.counters["active_piles"] = game.Active();
    // Frames after which the ring was laid out again: the piles did come in.
    state.counters["relays"] = double(relays);
}
BENCHMARK(BM_CampaignFrameWithGroundPiles)->Arg(0)->Arg(kPiles)->Unit(benchmark::kMicrosecond)->Repetitions(5);

} // namespace

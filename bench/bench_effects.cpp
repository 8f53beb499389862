// Effects applied to and removed from the player creature of the sample game through its effect list and
// the handler tables (a permanent debug-pulse effect: kept at apply, gone at removal, no presentation),
// beside copying the same effect records, for scale. Items are effects; items per second is the rate.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/campaign.h"
#include "combat/gameeffect.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_effects.h"

#include "benchgame.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{

constexpr uint16_t kDebugPulseType = 54;

benchgame::SampleGame& Game()
{
    static benchgame::SampleGame game;
    return game;
}

CPlayerCreature* Player()
{
    return g_pAppBase->m_pCampaign->GetPlayerCreature();
}

// The record every applied effect and every copy starts from: permanent, made by the player itself (so no
// resistance is asked), with some parameters to copy.
const CGameEffect& Template()
{
    static CGameEffect effect(1);
    static bool filled = false;
    if (!filled)
    {
        effect.m_nType = kDebugPulseType;
        effect.SetDurationType(2);
        effect.m_fDuration = -1.0f;
        for (int32_t i = 0; i < CGameEffect::kIntegerCount; ++i)
            effect.SetInteger(i, i + 1);
        effect.SetString(0, CQorString("bench"));
        filled = true;
    }
    return effect;
}

void BM_EffectApplyRemove(benchmark::State& state)
{
    if (!Game().Started())
    {
        state.SkipWithError("the sample game did not start");
        return;
    }
    CPlayerCreature* player = Player();
    CGameObject_Effects* effects = player->GetEffects();
    const auto count = int32_t(state.range(0));
    std::vector<uint64_t> ids(size_t(count), 0);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            auto* effect = new CGameEffect(1);
            effect->CopyValues(&Template(), 0);
            effect->m_nType = kDebugPulseType;
            effect->SetCreator(player->GetObjectId());
            ids[size_t(i)] = effect->m_nId;
            player->ApplyEffect(effect, 0, 0);
        }
        for (int32_t i = count - 1; i >= 0; --i)
            effects->RemoveEffectById(ids[size_t(i)], 0);
    }
    if (effects->GetEffectCount() != 0)
        state.SkipWithError("effects stayed listed");
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_EffectApplyRemove)->Arg(1)->Arg(16);

void BM_EffectCopy(benchmark::State& state)
{
    const auto count = int32_t(state.range(0));
    std::vector<CGameEffect*> copies(size_t(count), nullptr);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            copies[size_t(i)] = new CGameEffect(1);
            copies[size_t(i)]->CopyValues(&Template(), 0);
        }
        benchmark::DoNotOptimize(copies.data());
        for (CGameEffect* copy : copies)
            delete copy;
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_EffectCopy)->Arg(1)->Arg(16);

} // namespace

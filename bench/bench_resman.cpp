// Resource manager: demand served from the cache and from the released list, demand of an absent name,
// and demands that read from a folder and from a BIF archive.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "support/archivebuilder.h"
#include "support/testenv.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr uint16_t kTxt = 10;
constexpr int kResources = 512;
constexpr size_t kResourceBytes = 4096;

std::string Name(char prefix, int i)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%c%04d", prefix, i);
    return name;
}

// One install folder for the whole run: a folder of loose files ("f0000"...) and a key file with one BIF
// ("b0000"...), both registered with a resource manager.
class ResManEnv
{
public:
    ResManEnv()
    {
        m_pBase = new CQorBase(nullptr);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        const std::string payload(kResourceBytes, 'r');
        std::vector<vesktest::NamedResource> bif;
        for (int i = 0; i < kResources; i++)
        {
            vesktest::WriteFile(m_dir.Join("override/" + Name('f', i) + ".txt"), payload);
            bif.push_back({Name('b', i), kTxt, payload});
        }
        vesktest::WriteKeyAndBifs(m_dir.Path(), "chitin", {{"data\\base.bif", bif}});
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
        m_pResMan->AddKeyFile("HD0:chitin");
        m_pResMan->AddDirectory("OVERRIDE:");
    }
    ~ResManEnv()
    {
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
    }

    // A holder's CRes for a name (detached when the name is absent).
    std::unique_ptr<CRes> Attach(const std::string& name)
    {
        auto res = std::make_unique<CRes>();
        m_pResMan->SetResObject(CResRef(name.c_str()), kTxt, res.get());
        return res;
    }

    CQorResMan* m_pResMan = nullptr;

private:
    vesktest::ScopedTempDir m_dir;
    CQorBase* m_pBase = nullptr;
};

ResManEnv& Env()
{
    static ResManEnv env;
    return env;
}

// Demanded and held: every further demand is a cache hit.
void BM_DemandHitCached(benchmark::State& state)
{
    auto res = Env().Attach(Name('f', 0));
    res->Demand();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(res->Demand());
        res->Release();
    }
    res->Release();
    res->FreeIfUnused();
}
BENCHMARK(BM_DemandHitCached);

// Released and on the released list: a demand takes the data back without reading.
void BM_DemandHitReleased(benchmark::State& state)
{
    std::vector<std::unique_ptr<CRes>> pool;
    for (int i = 0; i < kResources; i++)
    {
        pool.push_back(Env().Attach(Name('f', i)));
        pool.back()->Demand();
        pool.back()->Release();
    }
    size_t next = 0;
    for (auto _ : state)
    {
        if (next == pool.size())
        {
            // Back to "released": FreeChunk takes the demanded ones off the list, the release re-lists them.
            state.PauseTiming();
            Env().m_pResMan->FreeChunk();
            for (auto& res : pool)
                res->Release();
            next = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(pool[next++]->Demand());
    }
    for (size_t i = 0; i < next; i++)
        pool[i]->Release();
    for (auto& res : pool)
        res->FreeIfUnused();
}
BENCHMARK(BM_DemandHitReleased);

// A name no table holds: the lookup visits every table and the demand gives null.
void BM_DemandMissAbsent(benchmark::State& state)
{
    for (auto _ : state)
    {
        CRes res;
        Env().m_pResMan->SetResObject(CResRef("nosuchname"), kTxt, &res);
        benchmark::DoNotOptimize(res.Demand());
    }
}
BENCHMARK(BM_DemandMissAbsent);

// Each demand reads the resource anew from its source.
void DemandWithRead(benchmark::State& state, char prefix)
{
    std::vector<std::unique_ptr<CRes>> pool;
    for (int i = 0; i < kResources; i++)
        pool.push_back(Env().Attach(Name(prefix, i)));
    size_t next = 0;
    for (auto _ : state)
    {
        CRes* res = pool[next].get();
        next = (next + 1) % pool.size();
        benchmark::DoNotOptimize(res->Demand());
        res->Release();
        res->FreeIfUnused();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kResourceBytes));
}

void BM_DemandReadFromFolder(benchmark::State& state)
{
    DemandWithRead(state, 'f');
}
BENCHMARK(BM_DemandReadFromFolder);

void BM_DemandReadFromBif(benchmark::State& state)
{
    DemandWithRead(state, 'b');
}
BENCHMARK(BM_DemandReadFromBif);

} // namespace

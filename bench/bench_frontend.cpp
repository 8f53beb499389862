// The front-end screens' list work: the load panel filling its games list from 100 save slots (an item made
// from the list's prototype for each folder, the Msav test, the sort by packed time and the list's layout).
#include "frontend/frontendhost.h"
#include "frontend/panelloadgame.h"
#include "gui/guipanelmanager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// 100 slot folders, their creation times spread over a year, every fifth one an "Msav" slot.
class HundredSlotsHost : public CFrontEndHost
{
public:
    HundredSlotsHost()
    {
        for (int i = 0; i < 100; ++i)
        {
            const std::string name = (i % 5 == 0 ? "Msav " : "Save ") + std::to_string(i) + " 3h 12m, level 4";
            const uint64_t unixSeconds = 1700000000ull + uint64_t((i * 7919) % 100) * 315360ull;
            m_folders.push_back(CSaveFolder{CQorString(name.c_str()), unixSeconds * 10000000ull + 116444736000000000ull});
        }
    }
    void ListSaveFolders(std::vector<CSaveFolder>& out) override { out = m_folders; }

    std::vector<CSaveFolder> m_folders;
};

void BM_LoadPanelListFillOf100Slots(benchmark::State& state)
{
    HundredSlotsHost host;
    SetFrontEndHost(&host);
    {
        CGuiPanelManager manager;
        CPanelLoadGame panel(&manager);
        for (auto _ : state)
        {
            panel.BuildList();
            benchmark::DoNotOptimize(panel.m_ListboxGames.GetItemCount());
        }
        state.counters["items"] = double(panel.m_ListboxGames.GetItemCount());
    }
    SetFrontEndHost(nullptr);
}
BENCHMARK(BM_LoadPanelListFillOf100Slots)->Unit(benchmark::kMicrosecond);

} // namespace

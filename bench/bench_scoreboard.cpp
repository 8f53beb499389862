// Score boards of 1,000 entries: a board read from its scratch file and sorted, then written back (what every
// score a script adds costs), next to the GFF writer alone building and writing the same list of entries.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "screens/scoreboard.h"

#include "support/testenv.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{

constexpr int32_t kEntries = 1000;

// A base whose "SCRATCH" alias is a folder of its own; a board of 1,000 entries in descending pseudo-random
// order is written there once.
class BoardFolder
{
public:
    BoardFolder()
    {
        m_pBase = std::make_unique<CQorBase>(&m_talk);
        g_pQorBase = m_pBase.get();
        m_pBase->GetAliasList()->AddAlias("SCRATCH", m_dir.Path().c_str());
        CScoreBoard board;
        for (int32_t i = 0; i < kEntries; ++i)
        {
            CQorLocString name;
            name.m_sText = ("player " + std::to_string(i)).c_str();
            board.Add(name, (i * 7919) % 100000);
        }
        m_bReady = board.Save(CQorString("bench")) == 1;
    }
    ~BoardFolder() { g_pQorBase = nullptr; }
    bool IsReady() const { return m_bReady; }
    const std::string& Path() const { return m_dir.Path(); }

private:
    vesktest::ScopedTempDir m_dir;
    CQorTlkTable m_talk;
    std::unique_ptr<CQorBase> m_pBase;
    bool m_bReady = false;
};

void BM_ScoreBoardLoadSortSave1000(benchmark::State& state)
{
    BoardFolder folder;
    if (!folder.IsReady())
    {
        state.SkipWithError("the board was not written");
        return;
    }
    for (auto _ : state)
    {
        CScoreBoard board;
        if (board.Load(CQorString("bench"), 1) != 1 || board.Save(CQorString("bench")) != 1)
            state.SkipWithError("load or save failed");
        benchmark::DoNotOptimize(board.GetEntries().data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_ScoreBoardLoadSortSave1000)->Unit(benchmark::kMicrosecond);

void BM_GffWriterAlone1000(benchmark::State& state)
{
    BoardFolder folder;
    for (auto _ : state)
    {
        CResGFF gff;
        CResStruct top;
        gff.CreateNew(&top, CQorString("GFF "));
        CResList list;
        gff.AddListField(&list, &top, "ScoreBoard");
        for (int32_t i = 0; i < kEntries; ++i)
        {
            CQorLocString name;
            name.m_sText = ("player " + std::to_string(i)).c_str();
            CResStruct element;
            gff.AddListElement(&element, &list, 0);
            gff.WriteFieldLocString(&element, name, "Name");
            gff.WriteFieldInt(&element, (i * 7919) % 100000, "Score");
        }
        if (gff.WriteToFile(CQorString("SCRATCH:\\writer"), 2037) != 1)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kEntries);
}
BENCHMARK(BM_GffWriterAlone1000)->Unit(benchmark::kMicrosecond);

} // namespace

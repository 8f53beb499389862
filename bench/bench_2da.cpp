// 2DA tables: cell lookup by row number and column number or name, lookup by row label (hitting and
// missing the label cache), and parsing a 2,000-row table in the text and the packed form.
#include "base/2da.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "support/testenv.h"
#include "support/twodabuilder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRows = 2000;
constexpr int32_t kColumns = 12;

vesktest::TwoDATable BigTable()
{
    vesktest::TwoDATable table;
    table.defaultValue = "0";
    for (int32_t c = 0; c < kColumns; c++)
        table.columns.push_back("Column" + std::to_string(c));
    for (int32_t r = 0; r < kRows; r++)
    {
        std::vector<std::string> cells;
        for (int32_t c = 0; c < kColumns; c++)
            cells.push_back(c == 3 ? "" : std::to_string((r * 7 + c) % 500));
        table.Row(cells);
        table.rowLabels.back() = "row" + std::to_string(r);
    }
    return table;
}

// One install folder for the whole run holding the big table in both forms.
class TwoDAEnv
{
public:
    TwoDAEnv()
    {
        m_pBase = new CQorBase(nullptr);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        const vesktest::TwoDATable table = BigTable();
        vesktest::MakeDirs(m_dir.Join("override"));
        vesktest::WriteFile(m_dir.Join("override/bigtext.2da"), vesktest::Build2DAText(table));
        vesktest::WriteFile(m_dir.Join("override/bigpacked.2da"), vesktest::Build2DAPacked(table));
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
        m_pResMan->AddDirectory("OVERRIDE:");
        m_pText = std::make_unique<C2DA>(CResRef("bigtext"), 0);
        m_pPacked = std::make_unique<C2DA>(CResRef("bigpacked"), 0);
        if (!m_pText->Load2DArray() || !m_pPacked->Load2DArray())
        {
            std::fprintf(stderr, "bench_2da: the tables did not load\n");
            std::abort();
        }
    }
    ~TwoDAEnv()
    {
        m_pText.reset();
        m_pPacked.reset();
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
    }

    std::unique_ptr<C2DA> m_pText;
    std::unique_ptr<C2DA> m_pPacked;

private:
    vesktest::ScopedTempDir m_dir;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
};

TwoDAEnv& Env()
{
    static TwoDAEnv env;
    return env;
}

C2DA& Table(const benchmark::State& state)
{
    return state.range(0) ? *Env().m_pPacked : *Env().m_pText;
}

// Argument 0: text form, 1: packed form.
void BM_CellByIndex(benchmark::State& state)
{
    C2DA& table = Table(state);
    int32_t row = 0;
    int32_t value = 0;
    for (auto _ : state)
    {
        table.GetIntByIndex(row, 5, value);
        benchmark::DoNotOptimize(value);
        row = row + 1 == kRows ? 0 : row + 1;
    }
}
BENCHMARK(BM_CellByIndex)->Arg(0)->Arg(1);

// The usual rules query: one column by name over many rows (the column cache hits).
void BM_CellByColumnName(benchmark::State& state)
{
    C2DA& table = Table(state);
    int32_t row = 0;
    int32_t value = 0;
    for (auto _ : state)
    {
        table.GetInt(row, "column5", value);
        benchmark::DoNotOptimize(value);
        row = row + 1 == kRows ? 0 : row + 1;
    }
}
BENCHMARK(BM_CellByColumnName)->Arg(0)->Arg(1);

// Alternating column names: every lookup misses the cache and searches the labels.
void BM_CellByColumnNameAlternating(benchmark::State& state)
{
    C2DA& table = Table(state);
    const char* names[] = {"column2", "column10"};
    int32_t i = 0;
    int32_t value = 0;
    for (auto _ : state)
    {
        table.GetInt(7, names[i], value);
        benchmark::DoNotOptimize(value);
        i ^= 1;
    }
}
BENCHMARK(BM_CellByColumnNameAlternating)->Arg(0)->Arg(1);

// Row labels spread over the table: every lookup misses the cache and searches the rows.
void BM_CellByRowLabel(benchmark::State& state)
{
    C2DA& table = Table(state);
    std::vector<std::string> labels;
    for (int32_t r = 0; r < kRows; r += 97)
        labels.push_back("ROW" + std::to_string(r));
    size_t i = 0;
    int32_t value = 0;
    for (auto _ : state)
    {
        table.GetIntByLabels(labels[i].c_str(), "column5", value);
        benchmark::DoNotOptimize(value);
        i = i + 1 == labels.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_CellByRowLabel)->Arg(0)->Arg(1);

// The same row label again: the row cache answers.
void BM_CellByRowLabelCached(benchmark::State& state)
{
    C2DA& table = Table(state);
    int32_t value = 0;
    for (auto _ : state)
    {
        table.GetIntByLabels("row1500", "column5", value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CellByRowLabelCached)->Arg(0)->Arg(1);

// Load2DArray of the 2,000-row table from the bytes the resource manager keeps cached: the parse alone.
void LoadTable(benchmark::State& state, const char* name)
{
    Env();
    C2DA table(CResRef(name), 0);
    for (auto _ : state)
    {
        if (!table.Load2DArray())
            state.SkipWithError("the table did not load");
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRows);
}

void BM_LoadText(benchmark::State& state)
{
    LoadTable(state, "bigtext");
}
BENCHMARK(BM_LoadText);

void BM_LoadPacked(benchmark::State& state)
{
    LoadTable(state, "bigpacked");
}
BENCHMARK(BM_LoadPacked);

} // namespace

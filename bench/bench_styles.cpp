// The fighting-style table: loading every sample style (content/tables/styles.2da with its move and
// animation sets) from the 2DA text of its sources, next to the same styles from their compiled blocks
// ("MAI_<row>", "AAI_<row>"), in one run.
#include "base/2da.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "combat/styletable.h"
#include "support/testenv.h"
#include "support/testpaths.h"
#include "support/twodabuilder.h"
#include "writers/stylewriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

std::string ReadContent(const std::string& relative)
{
    std::ifstream in(vesktest::ContentDir() + "/" + relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in)
    {
        std::fprintf(stderr, "bench_styles: cannot read content/%s\n", relative.c_str());
        std::exit(1);
    }
    return text.str();
}

// A loaded table's cells again, as the writers take them.
vesktest::TwoDATable CellsOf(const C2DA& table)
{
    vesktest::TwoDATable out;
    CQorString text;
    for (int32_t c = 0; c < table.GetColumnCount(); ++c)
    {
        table.GetColumnLabel(c, text);
        out.columns.push_back(text.CStr());
    }
    for (int32_t r = 0; r < table.GetRowCount(); ++r)
    {
        std::vector<std::string> cells;
        for (int32_t c = 0; c < table.GetColumnCount(); ++c)
            cells.push_back(table.GetCell(r, c, text) ? text.CStr() : "");
        out.Row(cells);
    }
    return out;
}

// One install folder for the run: the sample styles, their sources as 2DA text, and the same sources as
// compiled blocks, with one style-source table naming the texts and one naming nothing (so every row falls
// to its blocks).
class StyleEnv
{
public:
    StyleEnv()
    {
        m_pBase = new CQorBase(nullptr);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");
        vesktest::MakeDirs(m_dir.Join("override"));
        // Source row -> its move and animation texts in content/ ("" for none); row 33 holds the shared set.
        struct Source
        {
            int32_t row;
            const char* moves;
            const char* anims;
        };
        const Source sources[] = {{0, "tables/stm_palm.2da", "tables/sta_palm.2da"},
                                  {1, "styles/MAI_1.moves.2da", "styles/AAI_1.anims.2da"},
                                  {33, "", "tables/sta_shared.2da"}};
        Put("styles.2da", ReadContent("tables/styles.2da"));
        for (const Source& s : sources)
        {
            if (s.moves[0] != '\0')
                Put("m" + std::to_string(s.row) + ".2da", ReadContent(s.moves));
            Put("a" + std::to_string(s.row) + ".2da", ReadContent(s.anims));
        }
        vesktest::TwoDATable textSources;
        vesktest::TwoDATable blockSources;
        for (auto* table : {&textSources, &blockSources})
            table->columns = {"Label", "UseExcel", "Workbook", "MoveWorksheet", "AnimSoundWorksheet", "Move2DA",
                              "AnimSound2DA"};
        for (int32_t row = 0; row <= 33; ++row)
        {
            const bool moves = row == 0 || row == 1;
            const bool anims = moves || row == 33;
            const std::string n = std::to_string(row);
            textSources.Row({"r", "0", "", "", "", moves ? "m" + n : "", anims ? "a" + n : ""});
            blockSources.Row({"r", "0", "", "", "", "", ""});
        }
        Put("src_text.2da", vesktest::Build2DAText(textSources));
        Put("src_block.2da", vesktest::Build2DAText(blockSources));

        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
        m_pResMan->AddDirectory("OVERRIDE:");
        // The blocks are compiled from the same texts, then the folder is listed again with them.
        for (const Source& s : sources)
        {
            const std::string n = std::to_string(s.row);
            if (s.moves[0] != '\0')
                PutBlock("MAI_" + n, veskwriters::BuildStyleMoveBlock(veskwriters::StyleMovesFromTable(Cells("m" + n))));
            PutBlock("AAI_" + n, veskwriters::BuildStyleAnimBlock(veskwriters::StyleAnimsFromTable(Cells("a" + n))));
        }
        delete m_pResMan;
        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
        m_pResMan->AddDirectory("OVERRIDE:");

        m_pStyles = Loaded("styles");
        m_pTextSources = Loaded("src_text");
        m_pBlockSources = Loaded("src_block");
    }
    ~StyleEnv()
    {
        m_pStyles.reset();
        m_pTextSources.reset();
        m_pBlockSources.reset();
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
    }

    const C2DA* Styles() const { return m_pStyles.get(); }
    const C2DA* TextSources() const { return m_pTextSources.get(); }
    const C2DA* BlockSources() const { return m_pBlockSources.get(); }

private:
    void Put(const std::string& name, const std::string& bytes) { vesktest::WriteFile(m_dir.Join("override/" + name), bytes); }
    void PutBlock(const std::string& name, const veskwriters::Bytes& bytes)
    {
        Put(name + ".pvd", std::string(bytes.begin(), bytes.end()));
    }
    std::unique_ptr<C2DA> Loaded(const std::string& name)
    {
        auto table = std::make_unique<C2DA>(CResRef(name.c_str()), 0);
        if (!table->Load2DArray())
        {
            std::fprintf(stderr, "bench_styles: cannot load %s\n", name.c_str());
            std::exit(1);
        }
        return table;
    }
    vesktest::TwoDATable Cells(const std::string& name) { return CellsOf(*Loaded(name)); }

    vesktest::ScopedTempDir m_dir;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
    std::unique_ptr<C2DA> m_pStyles;
    std::unique_ptr<C2DA> m_pTextSources;
    std::unique_ptr<C2DA> m_pBlockSources;
};

StyleEnv& Env()
{
    static StyleEnv env;
    return env;
}

void CheckLoaded(benchmark::State& state, const CStyleTable& table)
{
    const CStyleStorage* storage = table.GetStorage(2);
    if (table.GetEntryCount() != 5 || storage == nullptr || storage->GetMoveCount() != 4 ||
        table.GetSharedAnimStorage()->GetCount() != 3)
        state.SkipWithError("the sample styles did not load");
}

// Every style from its 2DA text, each table parsed afresh (the kept parses are forgotten between loads, as
// on the first load of a run).
void BM_LoadSampleStylesFromText(benchmark::State& state)
{
    StyleEnv& env = Env();
    CStyleTable table;
    for (auto _ : state)
    {
        state.PauseTiming();
        C2DA::ForgetKeptParses();
        state.ResumeTiming();
        table.Load(env.Styles(), env.TextSources(), false);
        benchmark::DoNotOptimize(table.GetEntryCount());
    }
    CheckLoaded(state, table);
}
BENCHMARK(BM_LoadSampleStylesFromText);

// Every style from its compiled blocks.
void BM_LoadSampleStylesFromBlocks(benchmark::State& state)
{
    StyleEnv& env = Env();
    CStyleTable table;
    for (auto _ : state)
    {
        table.Load(env.Styles(), env.BlockSources(), false);
        benchmark::DoNotOptimize(table.GetEntryCount());
    }
    CheckLoaded(state, table);
}
BENCHMARK(BM_LoadSampleStylesFromBlocks);

} // namespace

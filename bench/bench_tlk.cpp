// Talk table: fetching a text with token expansion from the last-fetch cache and from the file, a raw
// fetch without tokens, and the expansion of one text on its own.
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qorresman.h"
#include "base/qortlktable.h"
#include "support/testenv.h"
#include "support/tlkbuilder.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr int32_t kEntries = 4096;

// Answers named tokens the way the game's table does for a plain text token: a short fixed text.
class BenchTlkTable : public CQorTlkTable
{
public:
    void HandleToken(const CQorStringToken& token, CQorString& value) override { value = token.m_sName; }
};

// One install folder for the whole run: "English/dialog.tlk" with kEntries texts that each hold a custom
// token, two named tokens and an escaped bracket, and the "StringTokens" table in "override".
class TlkEnv
{
public:
    TlkEnv()
    {
        m_pBase = new CQorBase(&m_table);
        g_pQorBase = m_pBase;
        m_pBase->GetAliasList()->AddAlias("LOCALIZEDROOT", "English");
        m_pBase->GetAliasList()->AddAlias("OVERRIDE4", "override");

        std::string tokens = "2DA V2.0\n\n Name Action ValueB A0 A1 A2 A3\n";
        for (int i = 0; i < 64; i++)
            tokens += std::to_string(i) + " Token" + std::to_string(i) + " 0 0 0 0 0 0\n";
        vesktest::WriteFile(m_dir.Join("override/stringtokens.2da"), tokens);

        std::vector<vesktest::TlkEntry> entries;
        for (int32_t i = 0; i < kEntries; i++)
            entries.push_back({uint32_t(i), "Entry " + std::to_string(i) + ": hello <CUSTOM1>, the <Token" +
                                                std::to_string(i % 64) + "> meets <Token7> << here."});
        vesktest::WriteTlk(m_dir.Join("English/dialog.tlk"), entries);

        m_pResMan = new CQorResMan;
        g_pResMan = m_pResMan;
        m_pResMan->AddDirectory("OVERRIDE:");
        m_table.Load("LOCALIZEDROOT:dialog");
        m_table.SetCustomToken(1, "traveller");
    }
    ~TlkEnv()
    {
        m_table.Close();
        delete m_pResMan;
        g_pResMan = nullptr;
        g_pQorBase = nullptr;
        delete m_pBase;
    }

    BenchTlkTable m_table;

private:
    vesktest::ScopedTempDir m_dir;
    CQorBase* m_pBase = nullptr;
    CQorResMan* m_pResMan = nullptr;
};

TlkEnv& Env()
{
    static TlkEnv env;
    return env;
}

void BM_TlkFetchCachedWithTokens(benchmark::State& state)
{
    CQorTlkTable& table = Env().m_table;
    CQorTlkResult result;
    for (auto _ : state)
    {
        table.SetGender(0);
        table.Fetch(17, result, 1, 1);
        benchmark::DoNotOptimize(result.m_sText.CStr());
    }
}
BENCHMARK(BM_TlkFetchCachedWithTokens);

void BM_TlkFetchUncachedWithTokens(benchmark::State& state)
{
    CQorTlkTable& table = Env().m_table;
    CQorTlkResult result;
    int32_t ref = 0;
    for (auto _ : state)
    {
        table.SetGender(0);
        table.Fetch(ref, result, 1, 1);
        benchmark::DoNotOptimize(result.m_sText.CStr());
        ref = (ref + 1) % kEntries;
    }
}
BENCHMARK(BM_TlkFetchUncachedWithTokens);

void BM_TlkFetchUncachedRaw(benchmark::State& state)
{
    CQorTlkTable& table = Env().m_table;
    CQorTlkResult result;
    int32_t ref = 0;
    for (auto _ : state)
    {
        table.SetGender(0);
        table.Fetch(ref, result, 0, 1);
        benchmark::DoNotOptimize(result.m_sText.CStr());
        ref = (ref + 1) % kEntries;
    }
}
BENCHMARK(BM_TlkFetchUncachedRaw);

void BM_TlkParseTokens(benchmark::State& state)
{
    CQorTlkTable& table = Env().m_table;
    const CQorString source("Hello <CUSTOM1>, the <Token12> meets <Token7> and <Unknown> << here.");
    CQorString text;
    for (auto _ : state)
    {
        text = source;
        table.ParseTokens(text);
        benchmark::DoNotOptimize(text.CStr());
    }
}
BENCHMARK(BM_TlkParseTokens);

} // namespace

// Throughput of the text hash used by the tag table and the talk table's tokens.
#include "base/qorbase.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

void BM_CrcTextShortNames(benchmark::State& state)
{
    // Tags and resource names are at most 16 characters.
    std::vector<std::string> names;
    for (int i = 0; i < 64; i++)
        names.push_back("creature_tag_" + std::to_string(100 + i));
    for (std::string& name : names)
        name.resize(16, 'x');
    size_t next = 0;
    for (auto _ : state)
    {
        const std::string& name = names[next++ & 63];
        benchmark::DoNotOptimize(CrcText(name.c_str(), 16));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16);
}
BENCHMARK(BM_CrcTextShortNames);

void BM_CrcTextLongText(benchmark::State& state)
{
    std::string text(64 * 1024, '\0');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = char('a' + i % 26);
    for (auto _ : state)
        benchmark::DoNotOptimize(CrcText(text.c_str(), uint32_t(text.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_CrcTextLongText);

} // namespace

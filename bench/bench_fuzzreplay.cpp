// Executions per second of every fuzz target over its own corpus, as the replay program runs them: the
// figure that says how much a libFuzzer minute of that target covers, and which readers are slow on
// small inputs. One benchmark per target ("BM_FuzzReplay/<target>"); items_per_second is executions per
// second. Each iteration runs the whole corpus once, each input from a heap block of exactly its size.
#include "benchmain.h"
#include "replaytargets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

std::vector<std::vector<uint8_t>> ReadCorpus(const char* target)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(VESK_FUZZ_CORPUS) / target, ec))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint8_t>> inputs;
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

void BM_FuzzReplay(benchmark::State& state, FuzzTargetFunction function,
                   const std::vector<std::vector<uint8_t>>* inputs)
{
    for (auto _ : state)
    {
        for (const std::vector<uint8_t>& bytes : *inputs)
        {
            std::unique_ptr<uint8_t[]> copy(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
            if (!bytes.empty())
                std::memcpy(copy.get(), bytes.data(), bytes.size());
            benchmark::DoNotOptimize(function(copy.get(), bytes.size()));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(inputs->size()));
}

} // namespace

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    // Read every corpus before the first target runs: the fuzz support moves the process into its scratch folder.
    static std::vector<std::vector<std::vector<uint8_t>>> corpora(g_nFuzzTargetCount);
    for (size_t i = 0; i < g_nFuzzTargetCount; ++i)
    {
        corpora[i] = ReadCorpus(g_aFuzzTargets[i].name);
        if (corpora[i].empty())
            continue;
        benchmark::RegisterBenchmark((std::string("BM_FuzzReplay/") + g_aFuzzTargets[i].name).c_str(), BM_FuzzReplay,
                                     g_aFuzzTargets[i].function, &corpora[i])
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The targets hold what they made once for the whole process; the fuzz support's exit handler removes
    // the scratch folder and ends the process before static destructors would half destroy it.
    std::exit(0);
}

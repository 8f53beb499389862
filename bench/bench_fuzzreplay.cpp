// Executions per second of every fuzz target over its own corpus, as the replay program runs them: the
// figure that says how much a libFuzzer minute of that target covers, and which readers are slow on
// small inputs. One benchmark per target ("BM_FuzzReplay/<target>"); items_per_second is executions per
// second. Each iteration runs the whole corpus once, each input from a heap block of exactly its size; each
// target runs in a child process of its own.
#include "benchmain.h"
#include "replaytargets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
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

// Whether --benchmark_filter (a regular expression, as the library takes it) selects the benchmark.
bool Selected(int argc, char** argv, const std::string& name)
{
    static constexpr std::string_view kFilter = "--benchmark_filter=";
    for (int i = 1; i < argc; ++i)
    {
        const std::string_view arg(argv[i]);
        if (arg.substr(0, kFilter.size()) == kFilter)
            return std::regex_search(name, std::regex(std::string(arg.substr(kFilter.size()))));
    }
    return true;
}

int main(int argc, char** argv)
{
    vesk_bench::FixHeapThresholds();
    // Read every corpus before the first target runs: the fuzz support moves the process into its scratch folder.
    std::vector<std::vector<std::vector<uint8_t>>> corpora(g_nFuzzTargetCount);
    for (size_t i = 0; i < g_nFuzzTargetCount; ++i)
        corpora[i] = ReadCorpus(g_aFuzzTargets[i].name);
    // Each target in a process of its own, as CTest replays them: the targets of the game's readers share the
    // running program, and one leaves it as another does not expect (the area target empties the area).
    int failures = 0;
    for (size_t i = 0; i < g_nFuzzTargetCount; ++i)
    {
        const std::string name = std::string("BM_FuzzReplay/") + g_aFuzzTargets[i].name;
        if (corpora[i].empty() || !Selected(argc, argv, name))
            continue;
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0)
        {
            benchmark::RegisterBenchmark(name.c_str(), BM_FuzzReplay, g_aFuzzTargets[i].function, &corpora[i])
                ->Unit(benchmark::kMillisecond);
            benchmark::Initialize(&argc, argv);
            if (benchmark::ReportUnrecognizedArguments(argc, argv))
                std::exit(1);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            // The targets hold what they made once for the whole process; the fuzz support's exit handler
            // removes the scratch folder and ends the process before static destructors would half destroy it.
            std::exit(0);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "%s did not finish\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

// The replay driver: runs fuzz targets over saved inputs without libFuzzer, so the project's own compiler
// and sanitizer build can check every corpus in CI.
//
//   vesk_fuzz_replay <target> <file or folder>...        every file once (folders in name order)
//   vesk_fuzz_replay --seconds=S <target> <paths>...     the inputs again and again for S seconds, then the
//                                                        executions per second
//   vesk_fuzz_replay --list                              the targets this program holds
//
// Each input is copied into a heap block of exactly its size, so a read one byte past it is reported by
// AddressSanitizer as it would be under libFuzzer. A target that crashes or trips a sanitizer fails the run.
#include "replaytargets.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_FUZZ_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_FUZZ_LEAK_CHECK 1
#endif
#endif
#ifdef VESK_FUZZ_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace fs = std::filesystem;

namespace
{

struct Input
{
    std::string path;
    std::vector<uint8_t> bytes;
};

bool Collect(const fs::path& path, std::vector<Input>& inputs)
{
    std::error_code ec;
    if (fs::is_directory(path, ec))
    {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(path, ec))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files)
            if (!Collect(file, inputs))
                return false;
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "cannot read %s\n", path.string().c_str());
        return false;
    }
    inputs.push_back({path.string(), std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})});
    return true;
}

void RunOne(FuzzTargetFunction function, const std::vector<uint8_t>& bytes)
{
    // An exact-size block (none for an empty input, as libFuzzer passes it).
    std::unique_ptr<uint8_t[]> copy(bytes.empty() ? nullptr : new uint8_t[bytes.size()]);
    if (!bytes.empty())
        std::memcpy(copy.get(), bytes.data(), bytes.size());
    function(copy.get(), bytes.size());
}

// Ends the run: the targets keep what they made once (the running program of the game's readers, the
// recording device) for the whole process and never tear it down, so leaks are looked for while it is all
// still held (the fuzz support ends the process without its static destructors).
[[noreturn]] void Finish(int code)
{
#ifdef VESK_FUZZ_LEAK_CHECK
    __lsan_do_leak_check();
#endif
    std::exit(code);
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 0;
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--list") == 0)
    {
        for (size_t i = 0; i < g_nFuzzTargetCount; ++i)
            std::printf("%s\n", g_aFuzzTargets[i].name);
        return 0;
    }
    if (arg < argc && std::strncmp(argv[arg], "--seconds=", 10) == 0)
        seconds = std::atof(argv[arg++] + 10);
    if (argc - arg < 2)
    {
        std::fprintf(stderr, "usage: %s [--seconds=S] <target> <file or folder>...\n", argv[0]);
        return 2;
    }
    const char* name = argv[arg++];
    FuzzTargetFunction function = nullptr;
    for (size_t i = 0; i < g_nFuzzTargetCount; ++i)
        if (std::strcmp(g_aFuzzTargets[i].name, name) == 0)
            function = g_aFuzzTargets[i].function;
    if (!function)
    {
        std::fprintf(stderr, "no fuzz target named %s\n", name);
        return 2;
    }
    std::vector<Input> inputs;
    for (; arg < argc; ++arg)
        if (!Collect(argv[arg], inputs))
            return 2;
    if (inputs.empty())
    {
        std::fprintf(stderr, "%s: no inputs\n", name);
        return 2;
    }

    for (const Input& input : inputs)
    {
        std::fprintf(stderr, "%s: %s\n", name, input.path.c_str());
        RunOne(function, input.bytes);
    }
    if (seconds <= 0)
    {
        std::printf("%s: %zu inputs replayed\n", name, inputs.size());
        Finish(0);
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    uint64_t runs = 0;
    double elapsed = 0;
    while (elapsed < seconds)
    {
        for (const Input& input : inputs)
            RunOne(function, input.bytes);
        runs += inputs.size();
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::printf("%s: %zu inputs, %llu executions in %.1f s, %.0f executions per second\n", name, inputs.size(),
                static_cast<unsigned long long>(runs), elapsed, double(runs) / elapsed);
    Finish(0);
}

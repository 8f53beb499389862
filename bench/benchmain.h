// What every benchmark program of ours that has its own main shares: a heap whose behaviour does not change
// between runs, and the spread of repeated runs.
//
// glibc gives memory back to the system when the top of the heap is free (trim) and serves large blocks with
// fresh mappings (mmap); both thresholds also move on their own as blocks come and go. A benchmark whose
// iterations allocate and free large blocks (a software rasteriser's per-frame bins, a file image) then pays
// page faults in some runs and not in others, and its figures swing by factors. The benchmark programs fix both
// thresholds before anything else runs, so every iteration sees the same warm heap; the game never does this.
#pragma once

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace vesk_bench
{

// Keeps freed memory in the heap and serves blocks up to 32 MB (the largest threshold glibc takes) from it;
// call first thing in main, before any library starts threads.
inline void FixHeapThresholds()
{
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
}

// How every ratio benchmark runs: five repetitions of manually timed iterations in milliseconds, reported
// with their median and spread (the fastest and the slowest repetition beside the usual aggregates).
inline void FiveRepetitionsWithSpread(benchmark::internal::Benchmark* b)
{
    b->Repetitions(5)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

// Times `a` and `b` alternately (A-B-B-A each iteration, so a change in the machine's load falls on both
// alike) and reports the iteration's time as manual time; the counters are each side's mean time in
// milliseconds (named by `aName` and `bName`) and `ratio`, a's time over b's. Each callable returns the seconds
// it took, so it can leave set-up work such as a context switch out of the timing.
template <typename A, typename B>
void TimeAlternately(benchmark::State& state, const char* aName, A&& a, const char* bName, B&& b)
{
    double aSeconds = 0.0, bSeconds = 0.0;
    for (auto _ : state)
    {
        const double a1 = a(), b1 = b(), b2 = b(), a2 = a();
        aSeconds += a1 + a2;
        bSeconds += b1 + b2;
        state.SetIterationTime(a1 + b1 + b2 + a2);
    }
    const double runs = 2.0 * double(state.iterations());
    state.counters[aName] = 1000.0 * aSeconds / runs;
    state.counters[bName] = 1000.0 * bSeconds / runs;
    state.counters["ratio"] = bSeconds > 0.0 ? aSeconds / bSeconds : 0.0;
}

// The calling thread's processor time in seconds: what an operation costs this thread, whatever else the
// machine is doing (on a shared machine the wall-clock figures also hold the time spent waiting for a core).
inline double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds since `start` on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Initialises the library with the command line and runs the registered benchmarks; 1 on a bad argument.
inline int RunBenchmarks(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The llvmpipe thread count this process draws with (LP_NUM_THREADS), 0 when it is not set.
inline int LlvmpipeThreads()
{
    const char* threads = std::getenv("LP_NUM_THREADS");
    return threads ? std::atoi(threads) : 0;
}

// The main of a GL benchmark program: fixes the heap, then runs the registered benchmarks once per llvmpipe
// thread count (8, then 2), each in a child process that sets LP_NUM_THREADS before GL starts (Mesa reads it
// once). With LP_NUM_THREADS already set only that count runs.
inline int RunPerLlvmpipeThreadCount(int argc, char** argv)
{
    FixHeapThresholds();
    if (LlvmpipeThreads() > 0)
        return RunBenchmarks(argc, argv);
    int result = 0;
    for (int threads : {8, 2})
    {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0)
            return 1;
        if (child == 0)
        {
            setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
            std::exit(RunBenchmarks(argc, argv));
        }
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
            return 1;
        result |= WEXITSTATUS(status);
    }
    return result;
}

} // namespace vesk_bench

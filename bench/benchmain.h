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

#include <algorithm>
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

// Adds the fastest and the slowest repetition to a benchmark's aggregates, so its spread shows beside the
// median.
inline benchmark::internal::Benchmark* WithSpread(benchmark::internal::Benchmark* b)
{
    return b
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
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

} // namespace vesk_bench

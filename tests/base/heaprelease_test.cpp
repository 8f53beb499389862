// Freed heap memory among blocks that stay goes back to the system when a load ends.
#include "base/heaprelease.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// The anonymous part of this process's resident memory in bytes, counted from its page tables
// (/proc/self/smaps_rollup: the summary counters of /proc/self/status catch up with a release late).
uint64_t HeapReleaseResidentAnon()
{
    FILE* status = std::fopen("/proc/self/smaps_rollup", "r");
    if (status == nullptr)
        return 0;
    uint64_t bytes = 0;
    char line[256];
    while (std::fgets(line, sizeof(line), status) != nullptr)
    {
        unsigned long long kb = 0;
        if (std::sscanf(line, "Anonymous: %llu", &kb) == 1)
            bytes = uint64_t(kb) * 1024u;
    }
    std::fclose(status);
    return bytes;
}

} // namespace

// An area's worth of small blocks freed among a few that stay (as a load leaves the heap): the free runs
// lie between kept blocks, so the allocator keeps them resident until they are handed back.
TEST(HeapReleaseTest, FreedBlocksAmongKeptOnesLeaveResidentMemory)
{
    if (!CanReleaseFreedHeapMemory())
        GTEST_SKIP() << "this allocator keeps freed memory on purpose";
    constexpr size_t kBlockBytes = 8 * 1024;
    constexpr int kBlocks = 6144; // 48 MB
    constexpr int kKeepEvery = 64;
    std::vector<char*> blocks;
    blocks.reserve(kBlocks);
    for (int i = 0; i < kBlocks; ++i)
    {
        char* block = static_cast<char*>(std::malloc(kBlockBytes));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, kBlockBytes);
        blocks.push_back(block);
    }
    std::vector<char*> kept;
    for (int i = 0; i < kBlocks; ++i)
    {
        if (i % kKeepEvery == kKeepEvery - 1)
            kept.push_back(blocks[size_t(i)]);
        else
            std::free(blocks[size_t(i)]);
    }
    const uint64_t before = HeapReleaseResidentAnon();
    ReleaseFreedHeapMemory();
    const uint64_t after = HeapReleaseResidentAnon();
    ASSERT_GT(before, 0u) << "no anonymous memory in /proc/self/smaps_rollup";
    // About 47 MB were freed; at least half of it must leave resident memory.
    EXPECT_GT(before > after ? before - after : 0, uint64_t(24) * 1024 * 1024)
        << "resident before " << before / 1024 << " kB, after " << after / 1024 << " kB";
    // The kept blocks are untouched.
    for (char* block : kept)
    {
        EXPECT_EQ(block[0], 0x5A);
        EXPECT_EQ(block[kBlockBytes - 1], 0x5A);
        std::free(block);
    }
}

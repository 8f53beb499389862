/*
 * Reads figures about the running process from /proc, the C library's allocator and the thread
 * clock, reduces frame times to two order statistics, and prints everything as CSV. The readers
 * keep nothing between calls, so each result is a fresh snapshot. A SoakSample gathers the values
 * for WriteSoakRow, whose field order has to match the columns of WriteSoakHeader. The header goes
 * out once, before the first row.
 */
#include "soakfigures.h"

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ while Clang answers through __has_feature. That test is nested
// because a compiler without __has_feature could not parse the call.
#define VESK_SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_SOAK_ASAN 1
#endif
#endif

#ifdef VESK_SOAK_ASAN
// AddressSanitizer's count of the bytes its allocator has handed out and not taken back (declared in the
// sanitizer's allocator_interface.h, which GCC's packages do not install).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace vesksoak
{

uint64_t ResidentBytes()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr)
        return 0;
    unsigned long long size = 0;
    unsigned long long resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (read != 2)
        return 0;
    // statm counts in pages, total size first and resident second: 2560 resident pages of 4096
    // bytes give 10485760.
    return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
}

uint64_t HeapInUseBytes()
{
#ifdef VESK_SOAK_ASAN
    return uint64_t(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    // uordblks leaves out the separately mapped blocks, so hblkhd is added without counting
    // anything twice. mallinfo2 has size_t fields, where the int fields of mallinfo would wrap on
    // a large heap.
    return uint64_t(info.uordblks) + uint64_t(info.hblkhd);
#endif
}

uint64_t HeapFreeBytes()
{
#ifdef VESK_SOAK_ASAN
    return 0;
#else
    return uint64_t(mallinfo2().fordblks);
#endif
}

void ResidentParts(uint64_t& anonymous, uint64_t& fileBacked)
{
    // Cleared first, so an unreadable file or an absent line leaves 0 in the output.
    anonymous = 0;
    fileBacked = 0;
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return;
    char line[256];
    while (std::fgets(line, sizeof(line), status) != nullptr)
    {
        unsigned long long kb = 0;
        // The blank in the format matches any run of tabs and spaces. The kernel reports kB, so a
        // value of 2048 becomes 2097152 bytes.
        if (std::sscanf(line, "RssAnon: %llu", &kb) == 1)
            anonymous = uint64_t(kb) * 1024u;
        else if (std::sscanf(line, "RssFile: %llu", &kb) == 1)
            fileBacked = uint64_t(kb) * 1024u;
    }
    std::fclose(status);
}

uint64_t MappedHeapBytes()
{
#ifdef VESK_SOAK_ASAN
    return 0;
#else
    return uint64_t(mallinfo2().hblkhd);
#endif
}

uint64_t CompiledCodeBytes()
{
    FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr)
        return 0;
    uint64_t total = 0;
    char line[512];
    while (std::fgets(line, sizeof(line), maps) != nullptr)
    {
        unsigned long long begin = 0;
        unsigned long long end = 0;
        char permissions[8] = {};
        unsigned long long offset = 0;
        char device[16] = {};
        unsigned long long inode = 1;
        // Inode 0 means no file backs the mapping, and the third permission letter is the execute
        // flag. A line "7f0000000000-7f0000003000 r-xp 00000000 00:00 0" adds 0x3000, or 12288
        // bytes.
        if (std::sscanf(line, "%llx-%llx %7s %llx %15s %llu", &begin, &end, permissions, &offset, device, &inode) == 6 &&
            permissions[2] == 'x' && inode == 0)
            total += uint64_t(end - begin);
    }
    std::fclose(maps);
    return total;
}

int32_t OpenFileCount()
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return -1;
    int32_t count = 0;
    // Skips "." and ".."; the other names are descriptor numbers.
    while (const dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.')
            ++count;
    closedir(folder);
    // The listing's own descriptor was open while it was read.
    return count - 1;
}

double ThreadCpuMilliseconds()
{
    timespec now{};
    // This clock stands still while the thread sleeps or waits for a processor, so the difference
    // of two readings is the work done between them.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

double Median(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    // An even count takes the upper of the two middle values, not their mean: {4, 1, 3, 2} gives
    // index 2, the value 3. nth_element puts just that position in order, which is cheaper than a
    // full sort.
    const size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(middle), values.end());
    return values[middle];
}

double Percentile99(std::vector<double>& values)
{
    if (values.empty())
        return 0.0;
    // Ranks count from 1 and indexes from 0: 250 values give ceil(247.5) = 248, so index 247. With
    // fewer than 100 values the result is the largest one.
    const size_t rank = size_t(std::ceil(0.99 * double(values.size())));
    const size_t index = std::min(values.size() - 1, rank == 0 ? 0 : rank - 1);
    std::nth_element(values.begin(), values.begin() + ptrdiff_t(index), values.end());
    return values[index];
}

void WriteSoakHeader(FILE* file)
{
    std::fprintf(file, "elapsed_s,frames,rss_kb,heap_kb,heap_mapped_kb,heap_free_kb,rss_anon_kb,rss_file_kb,jit_kb,open_files,"
                       "gl_textures,gl_buffers,gl_programs,gl_shaders,gl_framebuffers,gl_renderbuffers,"
                       "gl_vertex_arrays,gl_samplers,sound_buffers,sound_sources,sound_sources_in_use,al_buffers,"
                       "game_objects,recycled_blocks,ai_events,sound_banks,one_shot_sources,sdl_events,res_released,"
                       "res_memory_kb,frame_median_ms,frame_p99_ms,frame_cpu_median_ms,frame_cpu_p99_ms,area,walks,fights,style_switches,screens,travels,"
                       "talks,flights,saves,loads,recoveries\n");
    std::fflush(file);
}

void WriteSoakRow(FILE* file, const SoakSample& s)
{
    // Arguments follow the header's columns one for one, so a new column needs its name, format
    // and argument at the same position. Byte counts are cut to whole kB (1535 becomes 1), and an
    // empty area prints "-" to keep its column filled.
    std::fprintf(file,
                 "%.1f,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%d,%lld,%lld,%lld,%lld,%lld,%lld,%lld,%lld,"
                 "%d,%d,%d,%d,%u,%llu,%d,%d,%d,%d,%d,%u,%.3f,%.3f,%.3f,%.3f,%s,"
                 "%u,%u,%u,%u,%u,%u,%u,%u,%u,%u\n",
                 s.elapsedSeconds, (unsigned long long)s.frames, (unsigned long long)(s.residentBytes / 1024),
                 (unsigned long long)(s.heapBytes / 1024), (unsigned long long)(s.mappedHeapBytes / 1024),
                 (unsigned long long)(s.freeHeapBytes / 1024),
                 (unsigned long long)(s.residentAnonBytes / 1024), (unsigned long long)(s.residentFileBytes / 1024),
                 (unsigned long long)(s.compiledCodeBytes / 1024),
                 s.openFiles, (long long)s.glTextures,
                 (long long)s.glBuffers, (long long)s.glPrograms, (long long)s.glShaders,
                 (long long)s.glFramebuffers, (long long)s.glRenderbuffers, (long long)s.glVertexArrays,
                 (long long)s.glSamplers, s.soundBuffers, s.soundSources, s.soundSourcesInUse, s.alBuffers,
                 s.gameObjects, (unsigned long long)s.recycledBlocks, s.aiEvents, s.soundBanks, s.oneShotSources,
                 s.sdlEvents, s.resReleased, s.resMemoryKb, s.frameMedianMs, s.frameP99Ms, s.frameCpuMedianMs, s.frameCpuP99Ms,
                 s.area.empty() ? "-" : s.area.c_str(), s.walks, s.fights, s.styleSwitches, s.screens, s.travels,
                 s.talks, s.flights, s.saves, s.loads, s.recoveries);
    // Flushing after each row keeps the rows written so far if the process later crashes.
    std::fflush(file);
}

} // namespace vesksoak

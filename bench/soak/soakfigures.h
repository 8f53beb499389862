// What the soak records about the process and the game once a sample interval: memory, open files, the GL
// device's and the sound layer's live objects, the game's live objects, and the frame times of the interval.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vesksoak
{

// Resident memory of this process in bytes (/proc/self/statm), 0 when it cannot be read.
uint64_t ResidentBytes();
// Heap in use in bytes: the allocator's count of bytes handed out and not freed, both those carved from its
// heap and those it mapped as blocks of their own (AddressSanitizer's own count in a sanitizer build, whose
// allocator replaces malloc). Both parts count: the allocator moves a large block from a mapping of its own
// into its heap once a block of that size has been freed, which moves bytes from one part to the other
// without the program holding more.
uint64_t HeapInUseBytes();
// Bytes freed by the program that the allocator keeps in its heap for later (0 in a sanitizer build): what
// grows here while the heap in use stays flat is fragmentation, not objects the program keeps.
uint64_t HeapFreeBytes();
// The anonymous and the file-backed parts of resident memory in bytes (/proc/self/status RssAnon and RssFile):
// libraries paged in as new code runs count as file-backed, what the process allocates as anonymous.
void ResidentParts(uint64_t& anonymous, uint64_t& fileBacked);
// Bytes the allocator holds in blocks of their own (mmap) besides its heap: 0 in a sanitizer build.
uint64_t MappedHeapBytes();
// Bytes of anonymous executable mappings (/proc/self/maps): code compiled at run time, such as the software GL
// driver's draw functions, which it compiles once per new draw state and keeps.
uint64_t CompiledCodeBytes();
// Entries of /proc/self/fd (open files, sockets, pipes and the like), -1 when it cannot be read.
int32_t OpenFileCount();

// The median and the 99th percentile (nearest rank) of a set of frame times; 0 for an empty set. The
// vector is reordered.
double Median(std::vector<double>& values);
double Percentile99(std::vector<double>& values);

// The CPU time of the calling thread in milliseconds.
double ThreadCpuMilliseconds();

// One CSV row.
struct SoakSample
{
    double elapsedSeconds = 0.0;
    uint64_t frames = 0;
    uint64_t residentBytes = 0;
    uint64_t heapBytes = 0;
    uint64_t mappedHeapBytes = 0;
    uint64_t freeHeapBytes = 0;
    uint64_t residentAnonBytes = 0;
    uint64_t residentFileBytes = 0;
    uint64_t compiledCodeBytes = 0;
    int32_t openFiles = 0;
    int64_t glTextures = 0;
    int64_t glBuffers = 0;
    int64_t glPrograms = 0;
    int64_t glShaders = 0;
    int64_t glFramebuffers = 0;
    int64_t glRenderbuffers = 0;
    int64_t glVertexArrays = 0;
    int64_t glSamplers = 0;
    int32_t soundBuffers = 0;
    int32_t soundSources = 0;
    int32_t soundSourcesInUse = 0;
    int32_t alBuffers = 0;
    uint32_t gameObjects = 0;
    uint64_t recycledBlocks = 0;
    // The AI master's queued events, the sound system's banks and one-shot sources, SDL's queued events.
    int32_t aiEvents = 0;
    int32_t soundBanks = 0;
    int32_t oneShotSources = 0;
    int32_t sdlEvents = 0;
    // The resource manager's released (cached, freeable) resources and the memory it counts as held.
    int32_t resReleased = 0;
    uint32_t resMemoryKb = 0;
    double frameMedianMs = 0.0;
    double frameP99Ms = 0.0;
    // The same of the main thread's CPU time per frame: what the frame cost this process, without the time
    // other processes of a busy machine took from it (the software GL draws on the main thread).
    double frameCpuMedianMs = 0.0;
    double frameCpuP99Ms = 0.0;
    std::string area;
    // What the driver has done so far.
    uint32_t walks = 0;
    uint32_t fights = 0;
    uint32_t styleSwitches = 0;
    uint32_t screens = 0;
    uint32_t travels = 0;
    uint32_t talks = 0;
    uint32_t flights = 0;
    uint32_t saves = 0;
    uint32_t loads = 0;
    uint32_t recoveries = 0;
};

// The header line and the rows of the soak's CSV file.
void WriteSoakHeader(FILE* file);
void WriteSoakRow(FILE* file, const SoakSample& sample);

} // namespace vesksoak

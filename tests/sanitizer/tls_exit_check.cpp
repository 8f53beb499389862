// The leak check at exit must survive a run-time loaded library whose thread-local block starts 16 bytes into
// a page: without the build's sanitizer defaults the checker reads the allocator's chunk header as the
// block's bounds and crashes. Run with the quarantine off, so that freed chunks are handed out again at once.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
void* g_kept[20000]; // reachable, so the check at exit has nothing to report
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto touch = reinterpret_cast<char* (*)()>(dlsym(library, "vesk_tls_probe_touch"));
    if (!touch)
        return 2;
    // Leave only chunks at page offset 16 free in the block's size class.
    for (void*& kept : g_kept)
        kept = std::malloc(24);
    for (void*& kept : g_kept)
    {
        if (reinterpret_cast<std::uintptr_t>(kept) % 4096 == 16)
        {
            std::free(kept);
            kept = nullptr;
        }
    }
    const auto offset = reinterpret_cast<std::uintptr_t>(touch()) % 4096;
    if (offset != 16)
    {
        std::fprintf(stderr,
                     "the thread-local block landed at page offset %zu, not 16: the check shows nothing\n",
                     static_cast<std::size_t>(offset));
        return 3;
    }
    return 0;
}

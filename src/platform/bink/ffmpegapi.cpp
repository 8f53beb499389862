/*
 * Loads the FFmpeg shared libraries once and fills a table of function pointers from them. Get
 * runs LoadOnce through call_once; LoadOnce leaves either a complete table with g_loaded set or a
 * reason in g_error, and Get hands out one or the other. A failed attempt is final for the
 * process: later calls find the once flag spent and repeat the stored reason.
 */
#include "platform/bink/ffmpegapi.h"

#include <dlfcn.h>

#include <iterator>
#include <mutex>

namespace ffmpegapi
{

namespace
{

#define VESK_SONAME_OF(base, major) "lib" base ".so." VESK_SONAME_TEXT(major)
#define VESK_SONAME_TEXT(major) VESK_SONAME_TEXT2(major)
// The extra level lets the version macro expand before # quotes it: a major of 58 gives
// "libavutil.so.58", where quoting directly would give the macro's name.
#define VESK_SONAME_TEXT2(major) #major

// Dependencies first, so that each library finds the ones it needs already in place.
constexpr const char* kLibraries[] = {
    VESK_SONAME_OF("avutil", LIBAVUTIL_VERSION_MAJOR),
    VESK_SONAME_OF("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    VESK_SONAME_OF("swscale", LIBSWSCALE_VERSION_MAJOR),
    VESK_SONAME_OF("avcodec", LIBAVCODEC_VERSION_MAJOR),
    VESK_SONAME_OF("avformat", LIBAVFORMAT_VERSION_MAJOR),
};
#undef VESK_SONAME_OF
#undef VESK_SONAME_TEXT
#undef VESK_SONAME_TEXT2

std::once_flag g_once;
Api g_api;
bool g_loaded = false;
std::string g_error;

void LoadOnce()
{
    void* handles[std::size(kLibraries)] = {};
    for (size_t i = 0; i < std::size(kLibraries); ++i)
    {
        handles[i] = dlopen(kLibraries[i], RTLD_NOW | RTLD_LOCAL);
        if (!handles[i])
        {
            const char* reason = dlerror();
            g_error = std::string("cannot load ") + kLibraries[i] + (reason ? std::string(": ") + reason : "");
            return;
        }
    }
    // Filled locally and copied to g_api only when complete, so callers never receive a table with
    // null entries.
    Api api;
    // Each name is looked up in every library: which library holds a function is FFmpeg's business.
    auto find = [&](const char* name) -> void*
    {
        for (void* handle : handles)
            if (void* symbol = dlsym(handle, name))
                return symbol;
        g_error = std::string("FFmpeg has no ") + name;
        return nullptr;
    };
    // The lookups go on after a miss, so g_error ends up naming the last missing function in the
    // list.
    bool complete = true;
#define VESK_FFMPEG_RESOLVE(name)                                                                              \
    api.name = reinterpret_cast<decltype(api.name)>(find(#name));                                              \
    complete = complete && api.name != nullptr;
    VESK_FFMPEG_FUNCTIONS(VESK_FFMPEG_RESOLVE)
#undef VESK_FFMPEG_RESOLVE
    if (!complete)
        return;
    g_api = api;
    g_loaded = true;
}

} // namespace

const Api* Get(std::string* error)
{
    std::call_once(g_once, LoadOnce);
    if (!g_loaded && error)
        *error = g_error;
    return g_loaded ? &g_api : nullptr;
}

bool IsLoaded()
{
    return g_loaded;
}

} // namespace ffmpegapi

// The child process of bench_app's process benchmarks: the game's start-up code linked the way the game is
// (against the game's libraries only, without the test support and its encoders), so exec, dynamic linking
// and the driver's start-up are the game's own. Writes the monotonic times of its milestones to stdout, one
// "<name> <nanoseconds>" line each, and ends without shutting down.
//
//   startupchild first-frame: "main" (main entered), "started" (the start-up returned, the main menu made),
//                             "present" (the first main-loop frame presented).
//   startupchild gl-context:  "main", "present" (a GL context made and current).
#include "app/appglobals.h"
#include "app/mainloop.h"
#include "app/startup.h"
#include "base/settingsserializer.h"
#include "platform/d3d9/gl/glcontext.h"
#include "platform/win32/files.h"
#include "render/rendersystem.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

long long MonotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void Mark(const char* name, long long at)
{
    std::printf("%s %lld\n", name, at);
}

} // namespace

int main(int argc, char** argv)
{
    const long long entered = MonotonicNanoseconds();
    if (argc != 2)
        return 2;
    Mark("main", entered);
    if (std::strcmp(argv[1], "first-frame") == 0)
    {
        // The install folder: the working folder the benchmark started us in.
        char folder[4096] = {};
        if (!getcwd(folder, sizeof(folder) - 1))
            return 2;
        SetModuleFileNameOverride((std::string(folder) + "/veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        SetScreenGlobals(640, 480);
        int clampFps = 0;
        if (StartApplication(&clampFps) != 0)
            return 3;
        Mark("started", MonotonicNanoseconds());
        CMainLoop loop(0);
        loop.Start();
        if (!loop.RunFrame())
            return 4;
    }
    else if (std::strcmp(argv[1], "gl-context") == 0)
    {
        std::unique_ptr<vesk::gl::GLContext> context(vesk::gl::GLContext::Create(nullptr, nullptr));
        if (!context)
            return 3;
        context->MakeCurrent();
    }
    else
    {
        return 2;
    }
    Mark("present", MonotonicNanoseconds());
    std::fflush(stdout);
    // Whatever the shutdown costs is not part of the start-up.
    _exit(0);
}

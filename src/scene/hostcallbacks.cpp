/*
 * Holds one process-wide callback table, created empty on first use and replaced whole on
 * installation.
 */
#include "scene/hostcallbacks.h"

namespace
{
HostCallbacks& Installed()
{
    static HostCallbacks callbacks;
    return callbacks;
}
} // namespace

void InstallHostCallbacks(const HostCallbacks& callbacks)
{
    Installed() = callbacks;
}

const HostCallbacks& GetHostCallbacks()
{
    return Installed();
}

#include "frontend/frontendhost.h"

namespace
{
CFrontEndHost g_DefaultHost;
CFrontEndHost* g_pHost = nullptr;
} // namespace

CFrontEndHost& GetFrontEndHost()
{
    return g_pHost ? *g_pHost : g_DefaultHost;
}

void SetFrontEndHost(CFrontEndHost* host)
{
    g_pHost = host;
}

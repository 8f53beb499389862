/*
 * Keeps the installed host as a plain pointer that Set replaces without deleting; the caller keeps
 * ownership.
 */
#include "minigame/minigamehost.h"

namespace
{
IMiniGameHost g_NeutralMiniGameHost;
IMiniGameHost* g_pMiniGameHost = nullptr;
} // namespace

namespace MiniGameHost
{
IMiniGameHost& Get()
{
    return g_pMiniGameHost ? *g_pMiniGameHost : g_NeutralMiniGameHost;
}

void Set(IMiniGameHost* host)
{
    g_pMiniGameHost = host;
}
} // namespace MiniGameHost

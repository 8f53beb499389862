/*
 * Keeps the one installed host and passes token requests on to it, or hands out plain tokens
 * without effect when there is none.
 */
#include "gui/guihost.h"

namespace
{
// Borrowed, not owned: whoever installs a host must remove it before destroying it.
IGuiHost* s_pHost = nullptr;
}

IGuiHost* GetGuiHost()
{
    return s_pHost;
}

void SetGuiHost(IGuiHost* host)
{
    s_pHost = host;
}

std::unique_ptr<CGuiHostToken> RequestGuiInputToken()
{
    return s_pHost ? s_pHost->RequestGuiInputState() : std::make_unique<CGuiHostToken>();
}

std::unique_ptr<CGuiHostToken> HoldPauseToken()
{
    return s_pHost ? s_pHost->HoldPause() : std::make_unique<CGuiHostToken>();
}

std::unique_ptr<CGuiMenuResourcesToken> AcquireMenuResourcesToken(int32_t mode)
{
    return s_pHost ? s_pHost->AcquireMenuResources(mode) : std::make_unique<CGuiMenuResourcesToken>();
}

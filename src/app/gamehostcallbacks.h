// The game's side of the engine's resource callbacks: the engine opens game data by name and extension
// through the resource manager.
#pragma once

#include "scene/hostcallbacks.h"

// The callbacks the application installs at start-up. Opening demands the resource through g_pResMan
// and hands out its data; closing gives the demand back. The texture loaders are not offered yet (the
// engine then finds no game textures).
HostCallbacks MakeGameHostCallbacks();

// Resources opened through the callbacks and not yet closed.
int GetOpenHostResourceCount();

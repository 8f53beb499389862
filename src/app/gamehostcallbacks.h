// The game's side of the engine's resource callbacks: the engine opens game data by name and extension
// through the resource manager.
#pragma once

#include "scene/hostcallbacks.h"

// The callbacks the application installs at start-up. Opening demands the resource through g_pResMan
// and hands out its data (the engine's kinds only: models, textures, materials, layouts, visibility and
// binary data); closing gives the demand back. The texture loaders prefer a binary texture over a TGA of
// the same name unless the TGA comes from a higher source. Room resource images are "HD0:Data\<name>",
// and a name that could leave that folder is refused.
HostCallbacks MakeGameHostCallbacks();

// Resources opened through the callbacks and not yet closed.
int GetOpenHostResourceCount();

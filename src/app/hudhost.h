// What the heads-up display asks of the running game (the game frame time, the active area's time scale,
// the game-mode value and the player's body), installed once at start-up.
#pragma once

void InstallGameHudHooks();

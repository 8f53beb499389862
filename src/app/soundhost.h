// What the sound manager asks of the running game (window state, world time, the player's conversation
// and combat, the minigame, the player's sound source, the options' volumes), installed once at start-up.
#pragma once

void InstallGameSoundHooks();

// What the movie player asks of the running game (the drawing device and its state cache, the screen,
// the frame-buffer effects, the seen-movie list, the player's appearance and gender, the options' movie
// volume, the movie input record, the idle clock and the input token), installed once at start-up.
#pragma once

void InstallGameMovieHooks();

class IEngineMoviePlayer;

// The open loading screen's movie player as the render system pauses and resumes it around a device reset;
// null while the loading screen (panel 65) is not open.
IEngineMoviePlayer* LoadingScreenEngineMovie();

// CQorMoviePlayer: plays one full-screen movie at a time over the game.
//
// So far it answers as a player that cannot open movies: Play refuses with -1 when "Render"/"NoMovies"
// is set and with 0 otherwise (no movie can be opened yet), IsPlaying is false, and the frame step shows
// nothing. It already owns the input token that its owner may hand it and gives it back on Stop,
// ReleaseInputState and destruction, and it restamps the application's idle clock on Stop.
#pragma once

#include <cstdint>

// What the movie player needs of the game above it, installed by the application at start-up (the sound
// layer includes no game header). Unset hooks do nothing.
struct MoviePlayerHostHooks
{
    // Restamps the application's idle clock (a movie counts as activity).
    void (*resetIdleTimer)() = nullptr;
    // Deletes an input-state token the player was given.
    void (*deleteInputToken)(void* token) = nullptr;
    // True once the program is quitting (a movie then ends at once).
    bool (*isQuitRequested)() = nullptr;
};
void InstallMoviePlayerHostHooks(const MoviePlayerHostHooks& hooks);

class CQorMoviePlayer
{
public:
    CQorMoviePlayer();
    ~CQorMoviePlayer();
    CQorMoviePlayer(const CQorMoviePlayer&) = delete;
    CQorMoviePlayer& operator=(const CQorMoviePlayer&) = delete;

    // -1 without playing when "Render"/"NoMovies" is set; otherwise the open result (-1 playing, 0 could
    // not open, 72260 not a movie file).
    int Play(const char* movieName);
    bool IsPlaying() const { return m_bOpen; }
    // The per-frame step: shows the next frame in the rectangle (x, y below 0 become 0, a width or height
    // below 1 the screen's); the main loop passes (0, -1, -1, -1, -1). Non-zero while the movie shows.
    int UpdateInRect(int loop, int x, int y, int width, int height);
    // 0 when the movie is to end (quitting, or a skip control pressed where skipping is allowed), else
    // non-zero; restamps the idle clock.
    int IsSkipRequested();
    // Closes the movie, deletes the input token and restamps the idle clock.
    void Stop();
    // Deletes the input token the player holds.
    void ReleaseInputState();

    // The input-state token the owner hands over while the movie plays; the player deletes it.
    void SetInputToken(void* token);
    void* GetInputToken() const { return m_pInputToken; }

    // Set by the frame step when it presented a frame; the main loop and the loading frame clear it.
    int m_bFramePresented = 0;

private:
    bool m_bOpen = false;
    void* m_pInputToken = nullptr;
};

// CQorMoviePlayer: plays one movie into a rectangle of the screen, one frame per call of its frame step.
//
// The movie comes from the platform's movie library (platform/bink): it paces the frames, decodes them
// into a texture shared by every player, and plays the movie's sound on the sound device. While a movie is
// open all game sound is paused, music included, and the master volume is 1.0; closing restores 0.9 and
// resumes the sound. Subtitles come from the 2DA "movie" (the movie's row: "SubtitleNum", then per
// subtitle "Subtitle%iStrRef", "Subtitle%iFrameStart", "Subtitle%iFrameDuration"; incomplete entries are
// dropped). A movie seen for the first time cannot be skipped.
//
// The application owns one for full-screen movies; the loading screen owns its own. The drawing device,
// the render-state cache, the input layer and the other game services live above the sound library, so
// the application installs them as hooks at start-up (MoviePlayerHostHooks); without them the player
// behaves as a program without those services (no device: nothing opens).
#pragma once

#include "base/qorstring.h"
#include "platform/d3d9/d3d9.h"

#include <cstdint>
#include <vector>

struct BINK;

// What the movie player needs of the game above it. Unset hooks do nothing (or answer "none").
struct MoviePlayerHostHooks
{
    // Restamps the application's idle clock (a movie counts as activity).
    void (*resetIdleTimer)() = nullptr;
    // Deletes an input-state token the player was given.
    void (*deleteInputToken)(void* token) = nullptr;
    // A new input-state token holding the movie input state; the player takes one while a movie is open.
    void* (*createInputToken)() = nullptr;
    // True once the quit key combination was pressed (a movie then ends at once).
    bool (*isQuitRequested)() = nullptr;

    // The render system's current device; null when there is none (no movie opens).
    IDirect3DDevice9* (*renderDevice)() = nullptr;
    // The screen's size in pixels (640 x 480 when unset).
    void (*screenSize)(int* width, int* height) = nullptr;
    // The render-state cache: the last value written, and a write-through set. Unset: the device itself.
    DWORD (*getRenderState)(D3DRENDERSTATETYPE state) = nullptr;
    void (*setRenderState)(D3DRENDERSTATETYPE state, DWORD value) = nullptr;
    void (*setTextureStageState)(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = nullptr;
    void (*setSamplerState)(DWORD stage, D3DSAMPLERSTATETYPE type, DWORD value) = nullptr;
    // Switches the frame-buffer effects off while a movie is open and on again after.
    void (*enableFrameBufferEffects)(bool on) = nullptr;

    // Records the movie as seen; true when it already was (the movie may then be skipped).
    bool (*checkAndMarkSeen)(const char* movieName) = nullptr;
    // The player creature's appearance type and gender; -1 and 0 without a player.
    int (*playerAppearance)() = nullptr;
    int (*playerGender)() = nullptr;
    // The options' movie volume in percent; 80 when unset.
    int (*movieVolumePercent)() = nullptr;
    // The movie's rumble track, started with the movie's name once it plays, stopped when it closes.
    void (*startRumble)(const char* movieName) = nullptr;
    void (*stopRumble)() = nullptr;

    // Fills the input layer's movie-state record: the states of its two controls and the value the input
    // layer gives for a pointer click.
    void (*readMovieControls)(int32_t* first, int32_t* second, int32_t* pointerClick) = nullptr;
    // Polls the input devices; true when input arrived or the application has input pending.
    bool (*pollInput)() = nullptr;
    // The application's skip-any-movie flag (the attract movie: any input ends it).
    bool (*skipAnyMovie)() = nullptr;

    // The movie player of the open loading screen (GUI panel 65), or null; and that panel's subtitle line.
    class CQorMoviePlayer* (*loadingScreenPlayer)() = nullptr;
    void (*showLoadingSubtitle)(const char* text) = nullptr;
};
void InstallMoviePlayerHostHooks(const MoviePlayerHostHooks& hooks);

// One subtitle of the open movie: its text and the frames it shows on.
struct CMovieSubtitle
{
    CQorString m_sText;
    int32_t m_nFirstFrame = 0;
    int32_t m_nFrameCount = 0;
};

class CQorMoviePlayer
{
public:
    // The volume the movie library plays a movie at for the options' movie volume v (the percentage times
    // the single-precision 0.01): 32768 up to 0.8, 1.2 x 32768 x v above, scaled by v once more; 0 under no
    // sound.
    static int32_t MovieVolumeFor(int percent, bool noSound);
    // The string reference of the prompt text shown while a movie plays.
    static constexpr int32_t kPromptStrRef = 34145;
    // What OpenMovie returns for a file that is not a movie.
    static constexpr int kNotAMovie = 72260;

    CQorMoviePlayer();
    ~CQorMoviePlayer();
    CQorMoviePlayer(const CQorMoviePlayer&) = delete;
    CQorMoviePlayer& operator=(const CQorMoviePlayer&) = delete;

    // -1 without playing when "Render"/"NoMovies" is set; otherwise the result of OpenMovie.
    int Play(const char* movieName);
    // -1 when the movie plays; 0 without a render device, while another movie is open, or when the file is
    // missing or unreadable; 72260 when the file is not a movie.
    int OpenMovie(const char* movieName);
    bool IsPlaying() const { return m_bOpen && m_pBink; }
    // True when the next frame step will show a frame (it is time for it).
    bool IsFrameDue() const;
    // The per-frame step: x, y below 0 become 0, a width or height below 1 the screen's; the main loop
    // passes (0, -1, -1, -1, -1), the full screen. 0 when no movie is open, else 1.
    int UpdateInRect(int loop, int x, int y, int width, int height);
    // Shows the next frame when it is due; without `loop` the movie closes after its last frame. 1.
    int Update(int loop, int x, int y, int width, int height);
    // 0 when the movie is to end because of input (quitting, or a skip control where skipping is allowed),
    // 2 when no input arrived this frame, 1 otherwise.
    int IsSkipRequested();
    // Closes the movie, deletes the input token and restamps the idle clock.
    void Stop();
    // 1 when a movie was closed (master volume back to 0.9, sound resumed); 0 without one. Either way the
    // frame-buffer effects are on again.
    int Close();
    // Around a lost device: releases the shared texture and vertex buffer and pauses the movie, then makes
    // them again for the movie's size and resumes.
    void Pause();
    void Resume();
    // Deletes the input token the player holds.
    void ReleaseInputState();
    // Puts back the cull mode and depth test the frame step changed; deletes the input token.
    void RestoreRenderState();

    // The input-state token the owner hands over while the movie plays; the player deletes it.
    void SetInputToken(void* token);
    void* GetInputToken() const { return m_pInputToken; }
    // The owner sets it so that its second skip control does not end a seen movie.
    void SetSecondControlSkipOff(int off) { m_bSecondControlSkipOff = off; }
    int IsSecondControlSkipOff() const { return m_bSecondControlSkipOff; }

    // The subtitle text for a frame of the movie being drawn, moving the cursor past subtitles that have
    // ended; empty when none shows.
    CQorString SubtitleForFrame(int32_t frame);
    const std::vector<CMovieSubtitle>& GetSubtitles() const { return m_aSubtitles; }
    const CQorString& GetPromptText() const { return m_sPromptText; }
    int IsSeenBefore() const { return m_bSeenBefore; }
    // The open movie's current frame (from 1) and frame count; 0 without a movie.
    int32_t GetFrameNumber() const;
    int32_t GetFrameCount() const;
    BINK* GetBink() const { return m_pBink; }

    // Set by the frame step when it presented a frame; the main loop and the loading frame clear it.
    int m_bFramePresented = 0;

    // The error code for the movie library's last error text: 1 "Error opening file.", 72260 "Not a Bink
    // file.", -1 an empty text, 0 any other.
    static int GetBinkError();
    // The shared movie texture and its format (tests read them).
    static IDirect3DTexture9* GetSharedTexture();
    static D3DFORMAT GetTextureFormat();
    // Forgets the shared surfaces' format choice (a new device; tests).
    static void ResetSharedSurfaces();

private:
    void LoadSubtitles(const CQorString& movieName, CQorString& fileName);
    bool CreateSurfaces();
    void DrawFrame(int x, int y, int width, int height);
    void ShowLoadingSubtitle();

    int m_bSeenBefore = 0;
    int m_bSecondControlSkipOff = 0;
    std::vector<CMovieSubtitle> m_aSubtitles;
    int32_t m_nSubtitleCursor = 0;
    CQorString m_sPromptText;
    void* m_pInputToken = nullptr;
    bool m_bOpen = false;
    BINK* m_pBink = nullptr;
};

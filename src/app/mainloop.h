// The main loop: one iteration a frame from the end of start-up until the program quits.
#pragma once

#include <cstdint>

// Milliseconds since the first call, from the performance counter (the tick count when the platform has
// no counter); truncated to 32 bits. The frame pacing reads it.
uint32_t GetTimeMs();
// Makes the next GetTimeMs call take a new origin; for a process that replaces the platform clock.
void ResetTimeMs();

// CMainLoop is responsible for the order of everything in a frame: pacing and frame times, a running
// movie in place of the game, pause requests, the combat pause while the window is inactive or the
// device is lost, the application's update, drawing and presenting, sound, the save requests and area
// transitions of the campaign, and last the pending application request. It holds the loop's own state;
// the application object (g_pAppBase) and the process-wide values hold everything else.
class CMainLoop
{
public:
    // Frames are paced to 33 ms targets when `clampFps` is set ("Game"/"ClampFPS").
    explicit CMainLoop(int clampFps) : m_bClampFps(clampFps) {}

    // Runs the message pump once before the first frame; false when the program is to quit at once.
    bool Start();
    // One frame. False when the loop ends: the quit flag was set at its start, or the message pump
    // reported quit at its end.
    bool RunFrame();
    // Start, then frames until the loop ends.
    void Run();

    int32_t m_bClampFps;
    // GetTimeMs target of the next frame's start.
    uint32_t m_nNextFrameMs = 0;
    // The loop itself set the combat pause (window inactive or device lost), so only that pause is lifted
    // when the window is active again.
    bool m_bPausedByFocusLoss = false;

private:
    void PaceFrame();
    void UpdateMemoryMeter();
    void UpdateFrameTimes();
    // Steps of a frame while a movie plays outside the loading screen; true when one played.
    bool PlayMovieFrame();
    void ApplyPauseRequest();
    // Begins the frame, handles a lost device or an inactive window and clears the targets; answers
    // whether the device is usable.
    bool BeginFrame(bool& sceneVisible);
    void DrawAndPresent(bool deviceUsable);
    void ServePlotSave();
    void ServeSaveRequest();
    void ServeAreaTransition();
    void ServeInGameTabsRequest();
};

// Runs the main loop until the program quits (the tail of start-up).
void RunMainLoop(int clampFps);

// The frame-rate and mouse lines of the debug overlay ("Debug"/"ShowFPS"), queued for this frame's screen
// text at the 640x480 positions (20, 30) and (20, 32) scaled to the screen.
void QueueDebugOverlay();

// Free space below which the quick save and the campaign's save request are dropped (50 MB).
constexpr uint64_t kMinFreeBytesForSave = 0x3200000u;
// Whether a save may go ahead: the free space for the caller on the executable's drive root can be read
// and is at least kMinFreeBytesForSave.
bool HasRoomForSave();

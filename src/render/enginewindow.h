// The game's one window and its message pump.
//
// CreateEngineWindow registers the window class, creates the window at the screen size and starts the
// display (which initialises the render system). EngineWindowProc turns the few window messages the game
// cares about into actions: quitting, focus changes (cursor clip, full-screen gamma), Alt+Enter (the
// full-screen toggle), mouse capture and the cursor image. PumpMessages runs once per frame as the main
// loop's condition and measures the frame rate; FlushFontLoads and FlushGlyphCacheLoads complete the
// font layer's glyph reads once per frame.
#pragma once

#include "base/qorcriticalsection.h"
#include "platform/win32/window.h"

class DisplaySettings;

// The window's process-wide state. One instance, g_EngineWindow.
struct EngineWindowState
{
    HWND window = nullptr;
    char title[256] = {};
    HINSTANCE instance = nullptr;
    bool classRegistered = false;
    // The window's device context, taken after creation and retaken after the full-screen toggle.
    HDC dc = nullptr;
    // The engine's display interface, null until the window has been created.
    DisplaySettings* display = nullptr;
    // Set during the full-screen toggle so that a WM_DESTROY arriving then does not end the game.
    bool ignoreNextDestroy = false;
    // 0 while the window is inactive; the main loop pauses combat then.
    int windowActive = 1;
    int leftButtonHeld = 0;
    int rightButtonHeld = 0;

    // The frame-rate counter: frames of the current measuring window and since the last window switch,
    // with their start times (milliseconds of the frame clock), and the result.
    bool frameCounterStarted = false;
    int framesInWindow = 0;
    int framesSinceSwitch = 0;
    uint32_t windowStartMs = 0;
    uint32_t lastSwitchMs = 0;
    float framesPerSecond = 30.0f;
};

extern EngineWindowState g_EngineWindow;

// Creates the game window (class "VeskDirect3D"; the second argument is not used) with the given window
// procedure, normally EngineWindowProc, and starts the display on it. Null after a message box when the
// class or the window cannot be made; the caller then ends the program. The class is registered once.
HWND CreateEngineWindow(const char* title, int unused, WNDPROC windowProc);

LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dispatches the game window's waiting messages (thread messages stay queued). Answers 0 when the quit
// request arrived, else 1; the main loop runs while it answers 1. Also counts the frame for the frame rate.
int PumpMessages();

// Once per pump: counts a frame and updates the frames per second, measured over roughly the last two to
// four seconds.
void UpdateFrameRate();
// The frame rate the debug overlay shows (30 before the first measurement; -1 when no time has passed).
float GetFramesPerSecond();
// 1 while the game window is active.
int IsGameWindowActive();

// Once per frame each: under the font-list lock, make sure every font has its glyph cache and wait until
// no glyph read is pending, so text drawn this frame finds its glyphs. The second call of a frame finds
// nothing left to do.
void FlushFontLoads();
void FlushGlyphCacheLoads();

// Milliseconds of the frame clock (the platform's performance counter); only differences matter.
uint32_t GetFrameClockMs();

// Forgets the window, the frame-rate counter and the frame clock's origin (tests; the window itself is not
// destroyed).
void ResetEngineWindowState();

// The engine's display interface: starts the renderer on the game window and stops it again, and follows
// the window's focus with the display's gamma (and, where the platform switches modes, the display mode).
//
// The game window is its only user: window creation starts the display, Alt+Enter shuts it down and
// starts it again with the other full-screen choice, and activation changes go to OnActivate and
// OnDeactivate. The engine interface hands out one instance (GetDisplaySettings); tests install their own.
#pragma once

#include "platform/win32/types.h"

class DisplaySettings
{
public:
    virtual ~DisplaySettings() = default;

    // Starts the render system on the window (device window = the same window) at the given size; the
    // colour depth, refresh rate and the two sizes after the full-screen wish are not used. The first
    // start takes the full-screen choice from the render settings; every later one (the full-screen
    // toggle) applies the wish. Answers 1, or 0 after shutting the render system down again when it could
    // not start.
    virtual int Init(HWND window, HWND deviceWindow, int width, int height, int bits, int refreshRate,
                     int fullScreen, int reserved1, int reserved2);
    // Whether the display runs full screen.
    virtual int IsFullScreen();
    // The window lost focus (full screen only): the desktop's gamma back.
    virtual void OnDeactivate();
    // The window has focus again (full screen only): the game's gamma again.
    virtual void OnActivate();
    // Releases the textures and the renderer's device objects and shuts the render system down; with
    // restoreGamma set the gamma goes back to 1.0 first.
    virtual void Shutdown(int restoreGamma);
};

// The engine's display interface (made on first request), or the one a test installed.
DisplaySettings* GetDisplaySettings();
// Installs a display interface (null restores the engine's own). The caller keeps ownership.
void SetDisplaySettings(DisplaySettings* display);

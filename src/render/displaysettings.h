// The engine's display interface: starts the renderer on the game window and stops it again, and follows
// the window's focus with the display's gamma (and, where the platform switches modes, the display mode).
//
// The game window is its only user: window creation starts the display, Alt+Enter shuts it down and
// starts it again with the other full-screen choice, and activation changes go to OnActivate and
// OnDeactivate. The engine interface hands out one instance (GetDisplaySettings); tests install their own.
#pragma once

#include "platform/win32/types.h"

#include <cstdint>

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

    // The display mode of adapter 0 that best fits the wish: the largest of those no larger than the wish
    // in width, height, colour depth and refresh rate (ties go to the later mode of the list). False when
    // none fits or the system refuses it; with allowNearest the fitting mode is written back, without it
    // the answer is true only for an exact match.
    virtual bool FindDisplayMode(int32_t& width, int32_t& height, uint8_t& bits, int32_t& refreshRate,
                                 bool allowNearest);
    // Keeps the size as the screen size the GUI and the 2D layer scale by; a size of 1 in either direction
    // leaves the viewport alone (a minimised window), any other sets it to the new size.
    virtual void SetScreenSize(int32_t width, int32_t height);
    // The desktop's own gamma (the kept gamma stays) and, in full-screen mode, its own display mode.
    virtual void RestoreDesktop();
    // The kept gamma again and, in full-screen mode, the kept display mode; a display-change code
    // (0 success).
    virtual int32_t ApplyDisplayMode();
    // Before a device reset (set): the renderer's device objects go and the gamma returns to 1.0; after
    // it (clear): the device objects come back.
    virtual void SuspendDevice(int32_t suspend);
    // Sets the gamma ramp of the game's window for `gamma` (kept unless `keep`); false when the window
    // system refused the ramp or there is no window.
    virtual bool SetGamma(float gamma, int32_t keep);
    // Presents the back buffer of the render system's device.
    virtual void Present();

    // One channel of the gamma ramp for `gamma`: entry i keeps i in its low byte and takes
    // 255 * (i / 255)^gamma, cut toward zero, as its high byte.
    static void BuildGammaRamp(double gamma, WORD ramp[256]);

    int32_t GetScreenWidth() const { return m_nScreenWidth; }
    int32_t GetScreenHeight() const { return m_nScreenHeight; }
    float GetGamma() const { return m_fGamma; }
    // Full-screen mode switches the desktop's display mode (never set here: full screen is a
    // desktop-sized window, see OnActivate).
    void SetFullScreenMode(int32_t on) { m_bFullScreenMode = on; }
    int32_t GetFullScreenMode() const { return m_bFullScreenMode; }
    // The ramp last given to the window (all three channels are alike).
    const WORD* GetLastGammaRamp() const { return m_aLastRamp; }

private:
    int32_t m_nScreenWidth = 0;
    int32_t m_nScreenHeight = 0;
    int32_t m_bFullScreenMode = 0;
    float m_fGamma = 1.0f;
    // The mode full-screen mode switches to.
    int32_t m_nModeWidth = 0;
    int32_t m_nModeHeight = 0;
    int32_t m_nModeRefreshRate = 0;
    WORD m_aLastRamp[256] = {};
};

// The display interface under the name the window code gives it.
using CDisplaySettings = DisplaySettings;

// The display interface, counting each acquisition (the window code acquires it once at creation).
DisplaySettings* AcquireDisplaySettings();
int32_t GetDisplaySettingsUseCount();
// The engine frame flag the scene engine reads: 1 inside a frame, 0 outside, -1 (all bits) after a start.
void SetEngineFrameFlag();
void ClearEngineFrameFlag();
int16_t GetEngineFrameFlag();
// The colour depth in bits the display was started with.
int16_t GetDisplayColourDepth();

// The engine's display interface (made on first request), or the one a test installed.
DisplaySettings* GetDisplaySettings();
// Installs a display interface (null restores the engine's own). The caller keeps ownership.
void SetDisplaySettings(DisplaySettings* display);

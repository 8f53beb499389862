// The player's display settings: adapter, screen mode, anti-aliasing and the renderer's feature switches.
//
// One record is current inside the render system; the video options screen edits a copy and hands it
// back. The record is read from and written to the "Render" section of the settings file (the frame
// rate display lives in "Debug").
#pragma once

#include <cstdint>

struct RenderSettings
{
    // The defaults a fresh install runs with: 640x480, 32 bits, 60 Hz, full screen.
    RenderSettings();

    // Reads every key (missing keys are written back with their defaults, "Debug" keys never), then sets
    // the text scale from the screen size.
    void Load();
    // Writes every key that differs from the file, sets the text scale, and re-clips and refreshes the
    // cursor for the new screen size. Called by the video options screen after it applied the record.
    void Save();

    // Bits per pixel of the display format: 16 for format 0, 32 for format 1.
    int BitsPerPixel() const { return (m_nDisplayFormat + 1) * 16; }

    int32_t m_nAdapter;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nDisplayFormat; // 0 = 16 bits per pixel, 1 = 32
    int32_t m_nRefreshRate;   // Hz
    uint8_t m_bWindowed;
    uint8_t m_bShowFrameRate;
    uint8_t m_bSoftwareSkinning;
    uint8_t m_bSoftShadows;
    uint8_t m_bWidescreen;   // only stored
    int32_t m_nAntiAliasing; // index into the current mode's multisample list, 0 = none
    uint8_t m_bBloomLighting;
    uint8_t m_bFrameBufferFx;
    uint8_t m_bFocusTrails;
    uint8_t m_bAllowAtiFsaa; // only read by the video options screen
};

// Scale of all 2D text for a screen size: 0.89 up to height 480, 0.85 up to 600, 0.75 up to 800 (0.7
// at width 1152), else 0.7. The one rule for the whole program: the entry routine uses it too.
float TextScaleForScreen(int width, int height);

// The end of a frame: a screenshot when the player asked for one, then the present.
//
// The input layer raises ScreenShotRequested when the screenshot action fires; the main loop calls
// ScreenShot once per frame after D3DRender::EndFrame, in place of presenting the frame itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d9/d3d9.h"

// Set to 1 by the input layer's per-frame poll when the screenshot action reads 1; ScreenShot clears it.
extern uint8_t ScreenShotRequested;

// Unbinds stream 0; when a screenshot is requested, saves the back buffer to the next free
// "Screen%04i.jpg" (or ".bmp" when "Game"/"ScreenShotJpg" is 0) in the current folder and clears the
// request; then presents the frame. Answers the present's result, which nothing checks. The argument is
// not used (callers pass 0).
HRESULT ScreenShot(int unused = 0);

// The first free screenshot name with that extension: "Screen0001" upward, skipping every name a file in
// the current folder already has (compared without regard to case, as the file layer opens them).
void NextScreenShotName(const char* extension, char* out, size_t outSize);

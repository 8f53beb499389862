// A debugging aid of the renderer: the stencil buffer of the current frame saved as a grey picture.
//
// The scene engine's debugging path calls it inside a frame, with the stencil values it wants to see still
// in the device's depth-stencil surface. Each call writes the next "Stencil_%04i.jpg" of the run into the
// current folder.
#pragma once

#include "platform/d3d9/d3d9.h"

// Draws the stencil buffer of the render system's current device into a picture of its current mode's
// size: each pixel gets the grey of the largest multiple of 32 not above its stencil value. Nothing when
// there is no device or mode.
void DumpStencilBuffer();
// The same on a given device and size (the mode's size must not exceed the depth-stencil surface's).
void DumpStencilBuffer(IDirect3DDevice9* device, UINT width, UINT height);
// The next dump is numbered 0000 again (tests).
void ResetStencilDumpCounter();

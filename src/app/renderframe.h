// The application's frame bracket over the renderer: begin a frame, clear its targets, end and present it.
//
// The main loop and the loading frame draw through these so that both begin, clear and present a frame
// the same way.
#pragma once

#include <cstdint>

namespace AppFrame
{
// The stencil value every frame's targets are cleared to; the colour is the renderer's clear colour
// (scene/sceneenvironment.h), opaque black until a room with fog sets its own.
constexpr uint32_t kClearStencil = 0;

// Begins the frame; true when the device is usable (a lost device opens no frame).
bool Begin();
// True while a frame begun by Begin is open.
bool IsDeviceUsable();
// Clears target, depth (to 1.0) and stencil; a failed clear is logged and the frame goes on.
void ClearTargets();
// Ends the open frame and presents it through the screenshot routine, which first writes a screenshot
// when the player asked for one; nothing when no frame is open.
void EndAndPresent();
// The same without the screenshot routine: the frame is presented and a requested shot waits.
void EndAndPresentWithoutShot();
} // namespace AppFrame

// Input pushed into SDL's queue as the engine window's own events, for end-to-end tests of the running
// program. Header-only: the support library does not link the engine.
#pragma once

#include "platform/win32/window.h"
#include "render/enginewindow.h"

#include <SDL.h>

namespace vesktest
{

// Queues the event as one of the engine window's.
inline void PushWindowEvent(SDL_Event event)
{
    SDL_Window* window = GetSDLWindow(g_EngineWindow.window);
    event.motion.windowID = window ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&event);
}

// A left click at (x, y) in window pixels: a move, a press and a release, each followed by
// `afterEach()` (the test runs a frame there so the program sees them one at a time).
template <class AfterEach>
void PushLeftClick(int x, int y, AfterEach&& afterEach)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    PushWindowEvent(event);
    afterEach();
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = SDL_PRESSED;
    event.button.x = x;
    event.button.y = y;
    PushWindowEvent(event);
    afterEach();
    event.type = SDL_MOUSEBUTTONUP;
    event.button.state = SDL_RELEASED;
    PushWindowEvent(event);
    afterEach();
}

} // namespace vesktest

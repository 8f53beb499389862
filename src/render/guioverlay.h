// The 2D overlay's frame set-up: the stack of nested GUI clip rectangles with their opacities, the GUI
// viewport that becomes its base each frame, and the bracket that switches the device into a flat 2D
// state and back.
//
// The GUI and the debug overlays draw on top of the 3D picture between BeginLite2D and EndLite2D. Inside
// the bracket positions are fractions 0..1 of the current clip rectangle: the orthographic projection maps
// them onto the device viewport. Main thread only; the stack is process-wide.
#pragma once

#include <cstdint>

// One clip rectangle in screen pixels; `depth` set means the rectangle cleared depth and draws with depth
// testing on.
struct GuiClipEntry
{
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
    int16_t depth;
};

// The base entry and at most nine pushed rectangles.
constexpr int kGuiClipStackSize = 10;

// Before the GUI draws each frame: the device viewport (y measured from the bottom) becomes the base
// entry, the top entry's opacity 1.0, and no vertex program stays selected, so the GUI's first bind
// applies its program again.
void SetupGuiViewport();
// Lighting and depth test off; the projection pushed and replaced by an orthographic 0..1 projection;
// view and world the identity (not pushed); alpha blending with source alpha over inverse source alpha.
// The matrix mode ends as world.
void BeginLite2D();
// Pops the projection (the device gets it back), lighting and depth test on. View and world stay the
// identity; the matrix mode ends as world.
void EndLite2D();

// Index of the current (top) clip entry; 0 is the base.
int GetGuiClipTop();
// An entry of the clip stack (null outside 0..kGuiClipStackSize-1).
const GuiClipEntry* GetGuiClipEntry(int index);
// The product of the opacities of the entries from the base up to the top.
float GetGuiOpacity();

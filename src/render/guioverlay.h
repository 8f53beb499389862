// The 2D overlay's frame set-up: the stack of nested GUI clip rectangles with their opacities, the GUI
// viewport that becomes its base each frame, and the bracket that switches the device into a flat 2D
// state and back.
//
// The GUI and the debug overlays draw on top of the 3D picture between BeginLite2D and EndLite2D. Inside
// the bracket positions are fractions 0..1 of the current clip rectangle: the orthographic projection maps
// them onto the device viewport. Main thread only; the stack is process-wide.
#pragma once

#include <cstdint>

class IDirect3DBaseTexture9;
class Material;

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

// Pushes a clip rectangle given in virtual-screen units inside the current one, with its opacity. A tint
// other than (-1, -1, -1) fills it; clearDepth clears depth and stencil inside it and turns depth testing
// on. 0 (nothing pushed, so no pop) for an empty size or a full stack, else 1.
int PushGuiClipRect(int x, int y, int width, int height, const float* tint, bool clearDepth, float alpha);
// Drops the top entry; depth testing follows the new top's depth flag.
void PopGuiClipRect();
// Makes the top entry the device viewport (saving the old one) when it touches the screen; false otherwise.
bool ApplyGuiClipViewport();
// Puts back the viewport ApplyGuiClipViewport saved.
void RestoreGuiViewport();
// Sets the device viewport (depth 0..1) to the rectangle cut to the screen, then the identity view matrix.
void SetGuiViewportRect(int x, int y, int width, int height);
// Lighting and depth test off, alpha blending on; no matrix changes. For screens that draw their own 2D.
void Begin2DBlend();

// A textured, tinted, possibly rotated or mirrored rectangle in screen pixels relative to the current clip
// rectangle.
struct GuiRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint8_t orientation = 0; // bits 2-3: mirroring (0 none, 1 horizontal, 2 vertical, 3 both)
    float angle = 0.0f;      // degrees, counter-clockwise
    uint8_t centred = 0;     // rotate about the clip rectangle's centre instead of the rectangle's own
    float tint[3] = {-1.0f, -1.0f, -1.0f}; // (-1, -1, -1): untinted
    float alpha = 1.0f;
    float texScaleU = 1.0f; // texture coordinates run from 0 to these
    float texScaleV = 1.0f;
    uint8_t batch = 0;    // 1: added to the quad batch instead of drawn at once
    uint8_t mirrored = 0; // drawn as two halves, the right one showing the texture mirrored

    // Virtual-screen units (640x480) scaled to pixels, each truncated toward zero.
    void SetRect(int x, int y, int width, int height);
    void SetTexScale(float u, float v);
    void SetOrientation(uint8_t flags, float angleDegrees, bool centredPivot);
    // Null leaves the rectangle untinted.
    void SetColour(const float* rgb, float alpha);
    bool IsTinted() const { return !(tint[0] == -1.0f && tint[1] == -1.0f && tint[2] == -1.0f); }
};

// What a GUI image draws with: its material (whose base texture is the image) or a device texture of its
// own, and the texture's size for the half-texel offset. `owner` identifies it to the quad batch.
struct GuiImage
{
    Material* material = nullptr;
    IDirect3DBaseTexture9* deviceTexture = nullptr;
    int32_t width = 1;
    int32_t height = 1;
    const void* owner = nullptr;
};

// The quad batch holds at most this many 32-bit words of vertices.
constexpr int kGuiBatchWords = 2048;

// Draws the rectangle at once.
void DrawGuiRect(const GuiImage& image, const GuiRect& rect);
// Adds the rectangle to the quad batch, flushing first when the texture, the tint state or the alpha
// changes or the batch would be full.
void AddGuiRectToBatch(const GuiImage& image, const GuiRect& rect);
// Draws and empties the batch.
void FlushGuiQuads(float alpha);
// A handle that goes away while it owns the batch: the batch is flushed and forgets it.
void ForgetGuiBatchOwner(const void* owner);
// The batch: words in use, whether its vertices are tinted, its alpha.
int GetGuiBatchWords();
bool IsGuiBatchTinted();
float GetGuiBatchAlpha();

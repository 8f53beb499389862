// GUI texture handles: how the GUI shows images without touching textures or the device.
//
// CreateGuiTexture makes a handle that shows a named texture (through a material whose base texture it is)
// as GuiRect quads of the 2D overlay, drawn at once or added to the quad batch. CreateGuiPixelTexture makes
// an image the game writes pixel by pixel (a 16-bit A1R5G5B5 texture of its own: texel 0xFFFF opaque
// white, 0 clear), reached through GuiPixelAccess. Texture references a handle gives up go to the
// frame-texture list, because a batched quad may still show them this frame.
#pragma once

#include <cstdint>

struct GuiRect;

class GuiTextureHandle
{
public:
    virtual ~GuiTextureHandle() = default;

    // Shows another texture; the sizes are asked again.
    virtual void SetTexture(const char* name) = 0;
    // Size of the image (one cell) in texels; cached once the texture is loaded.
    virtual int32_t GetHeight() = 0;
    virtual int32_t GetWidth() = 0;
    virtual int32_t GetCellsAcross() = 0;
    virtual int32_t GetCellsDown() = 0;
    // The device texture handle; -1 until the first batched draw fetches it.
    virtual int32_t GetTextureHandle() = 0;
    // Draws the rectangle at once or, when its batch byte is set, adds it to the quad batch.
    virtual void Draw(const GuiRect& rect) = 0;
    // The whole image at its own size (virtual-screen units) from the clip rectangle's corner.
    virtual void DrawFull(float alpha) = 0;
    virtual void DrawGuiRect(const GuiRect& rect) = 0;
    virtual void AddGuiRectToBatch(const GuiRect& rect) = 0;
};

class GuiPixelAccess : public GuiTextureHandle
{
public:
    virtual int32_t GetPixelWidth() = 0;
    virtual int32_t GetPixelHeight() = 0;
    // mask[j + i * width] := 1 where texel (j, i) is not 0, else 0.
    virtual void ReadMask(int32_t* mask) = 0;
    // Bit j % 32 of word j / 32 of rows[i] := set where texel (j, i) is 0.
    virtual void ReadBits(uint32_t* const* rows) = 0;
    // A new empty texture of the size; a size below 1 leaves none (size unchanged).
    virtual void Create(int32_t width, int32_t height) = 0;
    virtual void WriteMask(const int32_t* mask) = 0;
    // Texel := 0 where the bit is set, 0xFFFF where clear, over [x0, x1) x [y0, y1) cut to the texture.
    virtual void WriteBits(const uint32_t* const* rows, int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
    virtual void WriteAllBits(const uint32_t* const* rows) = 0;
};

// A handle showing the named texture; null gives an empty handle.
GuiTextureHandle* CreateGuiTexture(const char* name);
// A pixel image of size 0 x 0 without a texture (Create gives it one).
GuiPixelAccess* CreateGuiPixelTexture();

// Plain uncompressed TGA files and the whole-image helpers the texture, snapshot and GUI code share.
//
// Pixel buffers are tightly packed rows of w pixels of b bytes, h rows, top row first, in R, G, B (, A)
// order. The loaders hand out malloc'd buffers that the caller frees with free(); they are also the
// engine's raster callbacks until the game installs its resource-based ones. Only the 18-byte header and
// the pixels right after it are read: run-length images, colour maps, ID fields and the descriptor's origin
// bits are not interpreted. Files come from anyone: the pixel data must be all there or nothing is returned.
#pragma once

#include <cstddef>
#include <cstdint>

// The pixels of the file `name` (or "name.tga" when the name itself does not open), R and B exchanged so
// they come back R, G, B (, A), rows in file order; null for a null or empty name, a file that opens under
// neither name, a header without size or depth, or fewer pixel bytes than the header promises.
uint8_t* LoadTgaFile(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
// The engine's default TGA raster callback: the same as LoadTgaFile.
uint8_t* LoadTgaRaster(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
// 1 with the header's width, height and bytes per pixel; 0 (outputs 0) when the file opens under neither
// name or has no full header.
int GetTgaFileInfo(const char* name, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
// Writes a type 2 file: the caller's buffer (top row first, R, G, B (, A)) is copied, flipped and swapped
// on the copy. False when the file cannot be written (nothing half-written is left behind on a failed
// create; a failed write removes the file).
bool WriteTgaFile(const char* path, int32_t width, int32_t height, int32_t bytesPerPixel, const uint8_t* pixels);

// Reverses the order of the rows in place.
void FlipImageRows(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
// Exchanges bytes 0 and 2 of every pixel; nothing for fewer than 3 bytes a pixel.
void SwapRedBlue(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
// Every byte v becomes trunc((v / 255)^(1 / gamma) x 255); gamma 1 (or not positive) leaves the buffer.
void ApplyImageGamma(int32_t width, int32_t height, int32_t bytesPerPixel, uint8_t* pixels, float gamma);
// The mean of byte 3 of every pixel over 255; 1.0 for fewer than 4 bytes a pixel.
float MeanAlpha(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel);
// The mean of every byte of h rows of w x b bytes, rows `rowStride` bytes apart, over 255.
float MeanIntensity(const uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                    int32_t rowStride);
// A new (malloc'd) buffer of width x height pixels copied from an image of `sourceWidth` x `sourceHeight`
// starting at column x0, row y0; null when the rectangle does not lie inside the source.
uint8_t* CropImage(const uint8_t* pixels, int32_t sourceWidth, int32_t sourceHeight, int32_t bytesPerPixel,
                   int32_t x0, int32_t y0, int32_t width, int32_t height);
// For 4 bytes a pixel only: blends every pixel over the colour (three floats 0..1) by its alpha, alpha 255.
void CompositeOverColour(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerPixel,
                         const float* colour);

// The renderer's drawer of text scene node lines (the node's default line drawer).
#pragma once

#include "base/vectormath.h"

#include <cstdint>

class TextGob;

// Draws a line's first n characters in the node's font at a point of the node's plane (node units, the
// world matrix being the node's transform), in an RGBA colour. Nothing without a device, an open scene, the
// matrix stacks or a font.
void DrawTextGobLine(const TextGob& node, const char* text, int32_t n, const Vector& at, const float* colour);

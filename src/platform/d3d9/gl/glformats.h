// How each device format is stored in OpenGL: internal format, upload format and type, and the swizzle that
// makes a GL texture read like the device format (luminance, alpha-only, alpha forced to one).
#pragma once

#include "platform/d3d9/d3d9types.h"

#include <cstdint>

namespace vesk::gl
{

enum class FormatKind : uint8_t
{
    Unsupported,
    Color,      // uncompressed colour, lockable byte for byte
    Compressed, // 4x4 blocks (S3TC)
    Depth,      // depth or depth-stencil
};

// The GL side of one device format. GL enums are kept as plain unsigned values so this header needs no GL header.
struct GLFormatInfo
{
    FormatKind kind = FormatKind::Unsupported;
    unsigned internalFormat = 0;
    unsigned format = 0; // pixel transfer format (GL_BGRA, GL_RED ...)
    unsigned type = 0;   // pixel transfer type
    int swizzle[4] = {-1, -1, -1, -1}; // GL_RED.. / GL_ZERO / GL_ONE per output channel; -1 keeps the channel
    uint8_t bytesPerTexel = 0;     // uncompressed formats
    uint8_t bytesPerBlock = 0;     // compressed formats (8 or 16)
    bool hasStencil = false;
    bool renderable = false; // may be a colour render target
};

// The GL description of a device format; kind Unsupported when the device does not offer it.
const GLFormatInfo& LookupGLFormat(D3DFORMAT format);

} // namespace vesk::gl

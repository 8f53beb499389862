/*
 * Translates a device format into the record that tells the rest of the backend how to store,
 * upload and sample it in GL. Three small builders fill the records, one for each supported kind,
 * and leave fields that do not apply at their defaults. The lookup holds the records as function
 * statics, built on its first call, and a switch picks one. Nothing here calls GL, so no context
 * has to be current.
 */
#include "platform/d3d9/gl/glformats.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace vesk::gl
{

namespace
{

// Swizzle entries of kKeep leave the channel as GL stores it.
constexpr int kKeep = -1;

// The byte count is the size of a texel in the uploaded data, not in GL's storage: R5G6B5 passes 2
// although it is stored as GL_RGB8. The swizzle arguments are in output order, red to alpha.
GLFormatInfo Color(unsigned internalFormat, unsigned format, unsigned type, uint8_t bytes, bool renderable,
                   int r = kKeep, int g = kKeep, int b = kKeep, int a = kKeep)
{
    GLFormatInfo info;
    info.kind = FormatKind::Color;
    info.internalFormat = internalFormat;
    info.format = format;
    info.type = type;
    info.bytesPerTexel = bytes;
    info.renderable = renderable;
    info.swizzle[0] = r;
    info.swizzle[1] = g;
    info.swizzle[2] = b;
    info.swizzle[3] = a;
    return info;
}

// Format and type stay 0, since GL's compressed uploads take the internal format and a byte size
// instead. bytesPerTexel stays 0 too, so sizes must be worked out in blocks: a 10 x 10 DXT1 image
// is 3 x 3 blocks of 8 bytes, 72 in all.
GLFormatInfo Compressed(unsigned internalFormat, uint8_t blockBytes)
{
    GLFormatInfo info;
    info.kind = FormatKind::Compressed;
    info.internalFormat = internalFormat;
    info.bytesPerBlock = blockBytes;
    return info;
}

// renderable stays false even though these can be depth attachments, because that flag covers
// colour targets only.
GLFormatInfo Depth(unsigned internalFormat, unsigned format, unsigned type, uint8_t bytes, bool stencil)
{
    GLFormatInfo info;
    info.kind = FormatKind::Depth;
    info.internalFormat = internalFormat;
    info.format = format;
    info.type = type;
    info.bytesPerTexel = bytes;
    info.hasStencil = stencil;
    return info;
}

} // namespace

// The returned reference stays valid until the program exits, so callers may keep it. Some formats
// share a record, so its address does not identify the format.
const GLFormatInfo& LookupGLFormat(D3DFORMAT format)
{
    // Device colours are little-endian words (0xAARRGGBB is stored B, G, R, A), which is GL's BGRA order.
    static const GLFormatInfo unsupported;
    static const GLFormatInfo a8r8g8b8 = Color(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true);
    // Formats without alpha are stored without it where GL can render to that, so writes need no alpha mask
    // and destination alpha reads 1.
    static const GLFormatInfo x8r8g8b8 = Color(GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, true);
    static const GLFormatInfo a8b8g8r8 = Color(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, true);
    static const GLFormatInfo x8b8g8r8 = Color(GL_RGB8, GL_RGBA, GL_UNSIGNED_BYTE, 4, true);
    // Rows need not be a multiple of four bytes: 5 texels take 15, where GL's default unpack
    // alignment would step 16.
    static const GLFormatInfo r8g8b8 = Color(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false);
    static const GLFormatInfo r5g6b5 = Color(GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true);
    // The REV types put the first listed component in the lowest bits, so BGRA gives blue bits 0
    // to 4 and alpha bit 15: 0xFC00 is opaque red.
    static const GLFormatInfo a1r5g5b5 = Color(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true);
    // The unused bit is stored as alpha, so the swizzle forces 1 when sampling. Swizzles do not
    // affect blending, which reads the stored alpha.
    static const GLFormatInfo x1r5g5b5 =
        Color(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true, kKeep, kKeep, kKeep, GL_ONE);
    static const GLFormatInfo a4r4g4b4 = Color(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true);
    static const GLFormatInfo x4r4g4b4 =
        Color(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, true, kKeep, kKeep, kKeep, GL_ONE);
    // Red is in the low ten bits here and blue in the next format, hence RGBA against BGRA:
    // 0x3FF00000 is full blue in this one and full red in that one.
    static const GLFormatInfo a2b10g10r10 = Color(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, true);
    static const GLFormatInfo a2r10g10b10 = Color(GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, true);
    // GL would read the absent blue channel as 0, while the device reads it as 1, so it is forced
    // to one.
    static const GLFormatInfo g16r16 = Color(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, true, kKeep, kKeep, GL_ONE, GL_ONE);
    static const GLFormatInfo a16b16g16r16 = Color(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, true);
    // The single byte lives in red and is moved to alpha on sampling: 0x80 reads as (0, 0, 0,
    // 0.5). Rendering ignores swizzles and would write the shader's red, not its alpha.
    static const GLFormatInfo a8 = Color(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, GL_ZERO, GL_ZERO, GL_ZERO, GL_RED);
    static const GLFormatInfo l8 = Color(GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, GL_RED, GL_RED, GL_RED, GL_ONE);
    // A8L8 is a word with luminance in the low byte: GL's RG order puts it in red and alpha in green.
    static const GLFormatInfo a8l8 = Color(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, GL_RED, GL_RED, GL_RED, GL_GREEN);
    // Signed storage keeps negative values for bump data: the byte 127 reads as 1.0 and -127 as
    // -1.0.
    static const GLFormatInfo v8u8 = Color(GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false, kKeep, kKeep, GL_ONE, GL_ONE);
    static const GLFormatInfo q8w8v8u8 = Color(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, false);
    static const GLFormatInfo v16u16 = Color(GL_RG16_SNORM, GL_RG, GL_SHORT, 4, false, kKeep, kKeep, GL_ONE, GL_ONE);
    static const GLFormatInfo r16f = Color(GL_R16F, GL_RED, GL_HALF_FLOAT, 2, true, kKeep, GL_ONE, GL_ONE, GL_ONE);
    static const GLFormatInfo g16r16f = Color(GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, true, kKeep, kKeep, GL_ONE, GL_ONE);
    static const GLFormatInfo a16b16g16r16f = Color(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, true);
    static const GLFormatInfo r32f = Color(GL_R32F, GL_RED, GL_FLOAT, 4, true, kKeep, GL_ONE, GL_ONE, GL_ONE);
    static const GLFormatInfo g32r32f = Color(GL_RG32F, GL_RG, GL_FLOAT, 8, true, kKeep, kKeep, GL_ONE, GL_ONE);
    static const GLFormatInfo a32b32g32r32f = Color(GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, true);
    // DXT1 keeps its one-bit alpha (colour-key blocks read as transparent black), as the device does.
    static const GLFormatInfo dxt1 = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8);
    static const GLFormatInfo dxt3 = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16);
    static const GLFormatInfo dxt5 = Compressed(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16);
    static const GLFormatInfo d16 = Depth(GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false);
    // Depth fills the top 24 bits of the word, so reading it as a full 32-bit integer gives the
    // right value and the unused low byte barely counts.
    static const GLFormatInfo d24 = Depth(GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false);
    // Depth is the high 24 bits and stencil the low byte: 0xFFFFFF01 is depth 1.0 with stencil 1.
    static const GLFormatInfo d24s8 = Depth(GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, true);
    static const GLFormatInfo d32 = Depth(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false);
    // A transfer texel is two words, the float depth and then one with stencil in its low byte,
    // hence 8 bytes.
    static const GLFormatInfo d32fs8 = Depth(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL,
                                             GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 8, true);

    switch (format)
    {
    case D3DFMT_A8R8G8B8: return a8r8g8b8;
    case D3DFMT_X8R8G8B8: return x8r8g8b8;
    case D3DFMT_A8B8G8R8: return a8b8g8r8;
    case D3DFMT_X8B8G8R8: return x8b8g8r8;
    case D3DFMT_R8G8B8: return r8g8b8;
    case D3DFMT_R5G6B5: return r5g6b5;
    case D3DFMT_A1R5G5B5: return a1r5g5b5;
    case D3DFMT_X1R5G5B5: return x1r5g5b5;
    case D3DFMT_A4R4G4B4: return a4r4g4b4;
    case D3DFMT_X4R4G4B4: return x4r4g4b4;
    case D3DFMT_A2B10G10R10: return a2b10g10r10;
    case D3DFMT_A2R10G10B10: return a2r10g10b10;
    case D3DFMT_G16R16: return g16r16;
    case D3DFMT_A16B16G16R16: return a16b16g16r16;
    case D3DFMT_A8: return a8;
    case D3DFMT_L8: return l8;
    case D3DFMT_A8L8: return a8l8;
    case D3DFMT_V8U8: return v8u8;
    case D3DFMT_Q8W8V8U8: return q8w8v8u8;
    case D3DFMT_V16U16: return v16u16;
    case D3DFMT_R16F: return r16f;
    case D3DFMT_G16R16F: return g16r16f;
    case D3DFMT_A16B16G16R16F: return a16b16g16r16f;
    case D3DFMT_R32F: return r32f;
    case D3DFMT_G32R32F: return g32r32f;
    case D3DFMT_A32B32G32R32F: return a32b32g32r32f;
    case D3DFMT_DXT1: return dxt1;
    // DXT2 and DXT4 differ from DXT3 and DXT5 only in having premultiplied alpha; the blocks
    // decode alike, so the difference matters to blending, not to storage.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3: return dxt3;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return dxt5;
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return d16;
    case D3DFMT_D24X8: return d24;
    case D3DFMT_D24S8:
    // These two get more stencil bits than they name, 8 instead of 4 or 1, so values wrap and
    // saturate at 255 rather than 15 or 1.
    case D3DFMT_D24X4S4:
    case D3DFMT_D15S1: return d24s8;
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE: return d32;
    case D3DFMT_D24FS8: return d32fs8;
    // An unlisted format yields a valid reference to an all-default record, so test its kind
    // before using the sizes or enums, which are 0.
    default: return unsupported;
    }
}

} // namespace vesk::gl

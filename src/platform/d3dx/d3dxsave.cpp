// Image files from surfaces and textures: JPEG (libjpeg), BMP, TGA and DDS writers. Every header field is
// written little-endian byte by byte.
#include "platform/d3d9/formats.h"
#include "platform/d3dx/d3dximage.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include <csetjmp>

using d3dx_detail::Image;

namespace
{
// A growing buffer that splits values by shifts, so the byte order does not depend on the machine:
// U16(0x1234) appends 0x34, then 0x12.
class ByteWriter
{
public:
    void U8(uint32_t v) { bytes.push_back(BYTE(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v);
        U16(v >> 16);
    }
    void Raw(const void* data, size_t size)
    {
        const BYTE* p = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<BYTE> bytes;
};

// Image files are written whole through the file layer's replacing write: a failure never leaves a
// half-written picture under the name, nor costs the file that was there.
HRESULT WriteBytesToFile(const char* path, const BYTE* bytes, size_t size)
{
    if (!path || !*path)
        return E_FAIL;
    return WriteFileReplacing(path, bytes, size) ? D3D_OK : E_FAIL;
}

HRESULT WriteBytesToFile(const char* path, const std::vector<BYTE>& bytes)
{
    return WriteBytesToFile(path, bytes.data(), bytes.size());
}

std::vector<BYTE> EncodeBmp(const Image& image, bool alpha)
{
    const UINT bytesPerPixel = alpha ? 4 : 3;
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes take 15, and (15 + 3) & ~3
    // gives 16. Rows of 4-byte pixels need no padding.
    const UINT rowBytes = (image.width * bytesPerPixel + 3) & ~3u;
    const UINT imageSize = rowBytes * image.height;
    ByteWriter w;
    // File header.
    w.U8('B'), w.U8('M');
    w.U32(14 + 40 + imageSize);
    w.U16(0), w.U16(0);
    w.U32(14 + 40);
    // Info header: bottom-up rows, no compression.
    w.U32(40);
    w.U32(image.width);
    w.U32(image.height);
    w.U16(1);
    w.U16(bytesPerPixel * 8);
    w.U32(0);
    w.U32(imageSize);
    w.U32(2835), w.U32(2835); // 72 dots per inch
    w.U32(0), w.U32(0);
    for (UINT row = 0; row < image.height; ++row)
    {
        // Starts with the last image row, because a positive height in the header means that the
        // bottom row comes first.
        const uint32_t* texels = image.texels.data() + size_t(image.height - 1 - row) * image.width;
        const size_t start = w.bytes.size();
        for (UINT x = 0; x < image.width; ++x)
        {
            // A texel is 0xAARRGGBB, so going up from the low byte gives blue, green, red and then
            // alpha.
            w.U8(texels[x]), w.U8(texels[x] >> 8), w.U8(texels[x] >> 16);
            if (alpha)
                w.U8(texels[x] >> 24);
        }
        // Fills the row with zeros up to rowBytes, counted from where this row began.
        w.bytes.resize(start + rowBytes, 0);
    }
    return w.bytes;
}

// Stores 32 bits per pixel whatever the surface format was, with no padding between rows.
std::vector<BYTE> EncodeTga(const Image& image)
{
    ByteWriter w;
    w.U8(0);  // no image id
    w.U8(0);  // no colour map
    w.U8(2);  // uncompressed true colour
    w.U16(0), w.U16(0), w.U8(0);
    w.U16(0), w.U16(0);
    w.U16(image.width), w.U16(image.height);
    w.U8(32);
    w.U8(8); // 8 alpha bits, bottom-up
    for (UINT row = 0; row < image.height; ++row)
    {
        const uint32_t* texels = image.texels.data() + size_t(image.height - 1 - row) * image.width;
        for (UINT x = 0; x < image.width; ++x)
            w.U32(texels[x]); // B, G, R, A
    }
    return w.bytes;
}

// manager must stay the first member: libjpeg hands back only a pointer to it, and OnJpegError
// casts that pointer to the whole struct to reach jump.
struct JpegError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default error exit, which ends the process. libjpeg expects this function not
// to return, so it jumps back to the setjmp in WriteJpeg.
void OnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

HRESULT WriteJpeg(const char* path, const Image& image)
{
    // 65500 is the largest side libjpeg accepts; checking it first also avoids building a huge RGB
    // copy in vain.
    if (image.width > 65500 || image.height > 65500)
        return D3DERR_INVALIDCALL;
    // The cast widens the product before it can overflow: 65500 * 65500 * 3 does not fit in 32
    // bits.
    std::vector<BYTE> rgb(size_t(image.width) * image.height * 3);
    for (size_t i = 0; i < image.texels.size(); ++i)
    {
        rgb[i * 3] = BYTE(image.texels[i] >> 16);
        rgb[i * 3 + 1] = BYTE(image.texels[i] >> 8);
        rgb[i * 3 + 2] = BYTE(image.texels[i]);
    }
    // Compressed into memory (libjpeg's own buffer, freed with free) and then written whole.
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    jpeg_compress_struct info;
    JpegError error;
    // The error manager must be in place before jpeg_create_compress, which can already report an
    // error through it.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    // setjmp returns 0 when called directly and 1 when OnJpegError jumps back, so this branch runs
    // after an error in the libjpeg calls below.
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&info);
        std::free(encoded);
        return E_FAIL;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &encoded, &encodedSize);
    info.image_width = image.width;
    info.image_height = image.height;
    // The input layout has to be set before jpeg_set_defaults, which picks the file's colour space
    // from in_color_space. The quality comes after that call, because the defaults would overwrite
    // it.
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = rgb.data() + size_t(info.next_scanline) * image.width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    // encoded and encodedSize are final only after this call, which flushes the last bytes.
    // Destroying the compressor does not free that buffer, so it can still be written to the file.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const HRESULT result = WriteBytesToFile(path, encoded, size_t(encodedSize));
    std::free(encoded);
    return result;
}

// ---- DDS -------------------------------------------------------------------------------------------------

constexpr DWORD DDSD_CAPS = 0x1, DDSD_HEIGHT = 0x2, DDSD_WIDTH = 0x4, DDSD_PITCH = 0x8, DDSD_PIXELFORMAT = 0x1000,
                DDSD_MIPMAPCOUNT = 0x20000, DDSD_LINEARSIZE = 0x80000, DDSD_DEPTH = 0x800000;
constexpr DWORD DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                DDPF_LUMINANCE = 0x20000, DDPF_BUMPDUDV = 0x80000;
constexpr DWORD DDSCAPS_COMPLEX = 0x8, DDSCAPS_TEXTURE = 0x1000, DDSCAPS_MIPMAP = 0x400000;
// The cube map bit 0x200 and one bit for each of the six faces, 0x400 to 0x8000, which add up to
// 0xFC00.
constexpr DWORD DDSCAPS2_CUBEMAP_ALLFACES = 0x200 | 0xFC00, DDSCAPS2_VOLUME = 0x200000;

// The initialisers in DdsPixelFormatOf rely on this field order. r, g, b and a are bit masks
// within one texel.
struct DdsPixelFormat
{
    DWORD flags, fourCC, bits, r, g, b, a;
};

// Describes a format by masks where it has a case here, otherwise by its code. On false pf is not
// filled in and the callers refuse to save.
bool DdsPixelFormatOf(D3DFORMAT format, DdsPixelFormat& pf)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
        return true;
    case D3DFMT_X8R8G8B8:
        pf = {DDPF_RGB, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
        return true;
    case D3DFMT_A8B8G8R8:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        return true;
    case D3DFMT_X8B8G8R8:
        pf = {DDPF_RGB, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0};
        return true;
    case D3DFMT_R8G8B8:
        pf = {DDPF_RGB, 0, 24, 0xFF0000, 0xFF00, 0xFF, 0};
        return true;
    case D3DFMT_R5G6B5:
        // The masks follow the bit layout: five red bits from bit 11 give 0xF800, six green bits
        // from bit 5 give 0x7E0, and five blue bits give 0x1F.
        pf = {DDPF_RGB, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
        return true;
    case D3DFMT_X1R5G5B5:
        pf = {DDPF_RGB, 0, 16, 0x7C00, 0x3E0, 0x1F, 0};
        return true;
    case D3DFMT_A1R5G5B5:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
        return true;
    case D3DFMT_A4R4G4B4:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
        return true;
    case D3DFMT_X4R4G4B4:
        pf = {DDPF_RGB, 0, 16, 0xF00, 0xF0, 0xF, 0};
        return true;
    case D3DFMT_R3G3B2:
        pf = {DDPF_RGB, 0, 8, 0xE0, 0x1C, 0x3, 0};
        return true;
    case D3DFMT_A8R3G3B2:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 16, 0xE0, 0x1C, 0x3, 0xFF00};
        return true;
    case D3DFMT_A2R10G10B10:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000};
        return true;
    case D3DFMT_A2B10G10R10:
        pf = {DDPF_RGB | DDPF_ALPHAPIXELS, 0, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000};
        return true;
    case D3DFMT_G16R16:
        pf = {DDPF_RGB, 0, 32, 0xFFFF, 0xFFFF0000, 0, 0};
        return true;
    case D3DFMT_A8:
        pf = {DDPF_ALPHA, 0, 8, 0, 0, 0, 0xFF};
        return true;
    case D3DFMT_L8:
        // Luminance formats put their single channel in the red mask.
        pf = {DDPF_LUMINANCE, 0, 8, 0xFF, 0, 0, 0};
        return true;
    case D3DFMT_L16:
        pf = {DDPF_LUMINANCE, 0, 16, 0xFFFF, 0, 0, 0};
        return true;
    case D3DFMT_A8L8:
        pf = {DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0, 16, 0xFF, 0, 0, 0xFF00};
        return true;
    case D3DFMT_A4L4:
        pf = {DDPF_LUMINANCE | DDPF_ALPHAPIXELS, 0, 8, 0xF, 0, 0, 0xF0};
        return true;
    case D3DFMT_V8U8:
        // The U and V channels use the red and green masks, with U in the low byte.
        pf = {DDPF_BUMPDUDV, 0, 16, 0xFF, 0xFF00, 0, 0};
        return true;
    case D3DFMT_Q8W8V8U8:
        pf = {DDPF_BUMPDUDV, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        return true;
    default:
        // Compressed and other formats are named by their four-character code (or the format number).
        if (!IsKnownTexelFormat(format) || IsDepthStencilFormat(format) || format == D3DFMT_INDEX16 ||
            format == D3DFMT_INDEX32)
            return false;
        // For DXT formats the enum value is itself the four-character code. Bit count and masks
        // stay zero, since such data is not described by masks.
        pf = {DDPF_FOURCC, DWORD(format), 0, 0, 0, 0, 0};
        return true;
    }
}

// The DDS header; the data of every level follows without padding.
void WriteDdsHeader(ByteWriter& w, D3DFORMAT format, UINT width, UINT height, UINT depth, UINT levels, bool cube,
                    const DdsPixelFormat& pf)
{
    const bool compressed = IsCompressedFormat(format);
    DWORD flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    flags |= compressed ? DDSD_LINEARSIZE : DDSD_PITCH;
    if (levels > 1)
        flags |= DDSD_MIPMAPCOUNT;
    if (depth > 1)
        flags |= DDSD_DEPTH;
    // This mark and the 124 bytes after it make 128. Seven fields, eleven reserved ones, eight for
    // the pixel format and five at the end are 31 values of four bytes, which is the 124 written
    // next.
    w.U32(MakeFourCC('D', 'D', 'S', ' '));
    w.U32(124);
    w.U32(flags);
    w.U32(height);
    w.U32(width);
    // One field with two meanings, told apart by the flag chosen above: the size of the whole
    // first level for compressed formats, the bytes of one row for others. A 64 x 64 DXT1 level
    // has 16 * 16 blocks of 8 bytes, 2048 in all.
    w.U32(compressed ? UINT(FormatLevelSize(format, width, height)) : FormatPitch(format, width));
    w.U32(depth > 1 ? depth : 0);
    w.U32(levels > 1 ? levels : 0);
    for (int i = 0; i < 11; ++i)
        w.U32(0);
    w.U32(32);
    w.U32(pf.flags);
    w.U32(pf.fourCC);
    w.U32(pf.bits);
    w.U32(pf.r), w.U32(pf.g), w.U32(pf.b), w.U32(pf.a);
    DWORD caps = DDSCAPS_TEXTURE;
    if (levels > 1)
        caps |= DDSCAPS_COMPLEX | DDSCAPS_MIPMAP;
    if (cube || depth > 1)
        caps |= DDSCAPS_COMPLEX;
    w.U32(caps);
    // A cube is passed with depth 1, so the cube and volume bits never compete; a volume of depth
    // 1 is marked as a plain texture.
    w.U32(cube ? DDSCAPS2_CUBEMAP_ALLFACES : (depth > 1 ? DDSCAPS2_VOLUME : 0));
    w.U32(0), w.U32(0), w.U32(0);
}

// Appends `rows` rows of `rowBytes` from locked memory with the given pitch.
void AppendRows(ByteWriter& w, const void* bits, INT pitch, UINT rowBytes, UINT rows)
{
    // Steps by the pitch but copies only rowBytes, so padding in locked memory stays out of the
    // file. The signed product also allows for a negative pitch.
    for (UINT row = 0; row < rows; ++row)
        w.Raw(static_cast<const BYTE*>(bits) + ptrdiff_t(row) * pitch, rowBytes);
}

HRESULT AppendSurface(ByteWriter& w, IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc;
    HRESULT result = surface->GetDesc(&desc);
    if (result != D3D_OK)
        return result;
    D3DLOCKED_RECT locked;
    result = surface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (result != D3D_OK)
        return result;
    // A row of a block-compressed format covers four texel lines, so both the length and the
    // number of rows come from the format.
    AppendRows(w, locked.pBits, locked.Pitch, FormatPitch(desc.Format, desc.Width),
               FormatRowCount(desc.Format, desc.Height));
    surface->UnlockRect();
    return D3D_OK;
}

HRESULT SaveSurfaceDds(const char* path, IDirect3DSurface9* surface, const RECT* rect)
{
    D3DSURFACE_DESC desc;
    HRESULT result = surface->GetDesc(&desc);
    if (result != D3D_OK)
        return result;
    DdsPixelFormat pf;
    if (!DdsPixelFormatOf(desc.Format, pf))
        return D3DERR_INVALIDCALL;
    const RECT r = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    const bool compressed = IsCompressedFormat(desc.Format);
    // Refuses empty, inverted or outlying rectangles; left and top are tested for negatives first,
    // so the casts to UINT cannot wrap. Compressed data can start only at the corner of a 4 x 4
    // block: left = 4 passes, left = 6 fails because 6 & 3 is 2.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || UINT(r.right) > desc.Width ||
        UINT(r.bottom) > desc.Height || (compressed && ((r.left & 3) || (r.top & 3))))
        return D3DERR_INVALIDCALL;
    const UINT width = UINT(r.right - r.left), height = UINT(r.bottom - r.top);
    ByteWriter w;
    WriteDdsHeader(w, desc.Format, width, height, 1, 1, false, pf);
    D3DLOCKED_RECT locked;
    result = surface->LockRect(&locked, &r, D3DLOCK_READONLY);
    if (result != D3D_OK)
        return result;
    AppendRows(w, locked.pBits, locked.Pitch, FormatPitch(desc.Format, width), FormatRowCount(desc.Format, height));
    surface->UnlockRect();
    return WriteBytesToFile(path, w.bytes);
}

// Gathers the header and all levels in memory and writes the file only at the end, so a level that
// fails returns its error with the file untouched.
HRESULT SaveTextureDds(const char* path, IDirect3DBaseTexture9* texture)
{
    const UINT levels = texture->GetLevelCount();
    ByteWriter w;
    switch (texture->GetType())
    {
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_CUBETEXTURE: {
        const bool cube = texture->GetType() == D3DRTYPE_CUBETEXTURE;
        auto* plain = dynamic_cast<IDirect3DTexture9*>(texture);
        auto* cubeTexture = dynamic_cast<IDirect3DCubeTexture9*>(texture);
        if (cube ? !cubeTexture : !plain)
            return D3DERR_INVALIDCALL;
        D3DSURFACE_DESC desc;
        const HRESULT descResult = cube ? cubeTexture->GetLevelDesc(0, &desc) : plain->GetLevelDesc(0, &desc);
        if (descResult != D3D_OK)
            return descResult;
        DdsPixelFormat pf;
        if (!DdsPixelFormatOf(desc.Format, pf))
            return D3DERR_INVALIDCALL;
        WriteDdsHeader(w, desc.Format, desc.Width, desc.Height, 1, levels, cube, pf);
        // The DDS order for cubes: all levels of one face, largest first, before the next face,
        // with the faces in the order of D3DCUBEMAP_FACES.
        for (UINT face = 0; face < (cube ? 6u : 1u); ++face)
            for (UINT level = 0; level < levels; ++level)
            {
                IDirect3DSurface9* surface = nullptr;
                HRESULT result = cube ? cubeTexture->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, &surface)
                                      : plain->GetSurfaceLevel(level, &surface);
                if (result == D3D_OK)
                {
                    result = AppendSurface(w, surface);
                    // Fetching the surface added a reference, which is given back whether or not
                    // the copy succeeded.
                    surface->Release();
                }
                if (result != D3D_OK)
                    return result;
            }
        break;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
        auto* volume = dynamic_cast<IDirect3DVolumeTexture9*>(texture);
        if (!volume)
            return D3DERR_INVALIDCALL;
        D3DVOLUME_DESC desc;
        HRESULT result = volume->GetLevelDesc(0, &desc);
        if (result != D3D_OK)
            return result;
        DdsPixelFormat pf;
        if (!DdsPixelFormatOf(desc.Format, pf))
            return D3DERR_INVALIDCALL;
        WriteDdsHeader(w, desc.Format, desc.Width, desc.Height, std::max(1u, desc.Depth), levels, false, pf);
        for (UINT level = 0; level < levels; ++level)
        {
            // Depth shrinks from level to level, for example 8, 4, 2, 1, so each level asks for
            // its own size.
            D3DVOLUME_DESC levelDesc;
            volume->GetLevelDesc(level, &levelDesc);
            D3DLOCKED_BOX locked;
            result = volume->LockBox(level, &locked, nullptr, D3DLOCK_READONLY);
            if (result != D3D_OK)
                return result;
            for (UINT z = 0; z < levelDesc.Depth; ++z)
                AppendRows(w, static_cast<const BYTE*>(locked.pBits) + ptrdiff_t(z) * locked.SlicePitch,
                           locked.RowPitch, FormatPitch(levelDesc.Format, levelDesc.Width),
                           FormatRowCount(levelDesc.Format, levelDesc.Height));
            volume->UnlockBox(level);
        }
        break;
    }
    default:
        return D3DERR_INVALIDCALL;
    }
    return WriteBytesToFile(path, w.bytes);
}
} // namespace

HRESULT D3DXSaveSurfaceToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT destFormat, IDirect3DSurface9* srcSurface,
                               const PALETTEENTRY*, const RECT* srcRect)
{
    if (!destFile || !srcSurface)
        return D3DERR_INVALIDCALL;
    // DDS keeps the surface's own format, so it branches off before ReadSurface converts the
    // texels to A8R8G8B8.
    if (destFormat == D3DXIFF_DDS)
        return SaveSurfaceDds(destFile, srcSurface, srcRect);
    if (destFormat != D3DXIFF_JPG && destFormat != D3DXIFF_BMP && destFormat != D3DXIFF_TGA)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT result = srcSurface->GetDesc(&desc);
    if (result != D3D_OK)
        return result;
    Image image;
    result = d3dx_detail::ReadSurface(srcSurface, srcRect, image);
    if (result != D3D_OK)
        return result;
    switch (destFormat)
    {
    case D3DXIFF_JPG:
        return WriteJpeg(destFile, image);
    case D3DXIFF_BMP:
        // An Image has an alpha byte in every texel, so the surface format decides whether the BMP
        // stores it.
        return WriteBytesToFile(destFile, EncodeBmp(image, d3dx_detail::FormatHasAlpha(desc.Format)));
    default:
        return WriteBytesToFile(destFile, EncodeTga(image));
    }
}

HRESULT D3DXSaveTextureToFileA(const char* destFile, D3DXIMAGE_FILEFORMAT destFormat,
                               IDirect3DBaseTexture9* srcTexture, const PALETTEENTRY* palette)
{
    if (!destFile || !srcTexture)
        return D3DERR_INVALIDCALL;
    if (destFormat == D3DXIFF_DDS)
        return SaveTextureDds(destFile, srcTexture);
    IDirect3DSurface9* surface = nullptr;
    // Remains the result for a texture that is neither plain nor cube, such as a volume. Of a cube
    // only the +X face is saved, and in either case only level 0.
    HRESULT result = D3DERR_INVALIDCALL;
    if (auto* plain = dynamic_cast<IDirect3DTexture9*>(srcTexture))
        result = plain->GetSurfaceLevel(0, &surface);
    else if (auto* cube = dynamic_cast<IDirect3DCubeTexture9*>(srcTexture))
        result = cube->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &surface);
    if (result != D3D_OK)
        return result;
    result = D3DXSaveSurfaceToFileA(destFile, destFormat, surface, palette, nullptr);
    surface->Release();
    return result;
}

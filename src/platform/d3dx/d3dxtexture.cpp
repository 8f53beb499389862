// Texture helpers: mip generation, texture creation and surface loading.
#include "platform/d3d9/formats.h"
#include "platform/d3dx/d3dximage.h"

#include <algorithm>
#include <cstring>

namespace d3dx_detail
{

namespace
{
// Right and bottom are exclusive, so on a 256-wide surface right may be 256 but not 257. An empty
// or inverted rectangle fails. The sign and order tests come first because they prove right and
// bottom positive before the casts to UINT.
bool ValidRect(const RECT& rect, UINT width, UINT height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           UINT(rect.right) <= width && UINT(rect.bottom) <= height;
}

// Unlocks a surface when it goes out of scope.
struct SurfaceLock
{
    // Borrowed without AddRef, so the caller's reference has to outlive the lock.
    IDirect3DSurface9* surface;
    D3DLOCKED_RECT locked{};
    // Must be tested before locked is used, since a failed LockRect leaves no texel pointer to
    // read.
    HRESULT result;
    SurfaceLock(IDirect3DSurface9* s, DWORD flags) : surface(s) { result = s->LockRect(&locked, nullptr, flags); }
    ~SurfaceLock()
    {
        if (result == D3D_OK)
            surface->UnlockRect();
    }
};

// The same scheme for one level of a volume texture: the constructor locks the whole level, and
// the destructor unlocks it only if that lock succeeded.
struct BoxLock
{
    IDirect3DVolumeTexture9* texture;
    UINT level;
    D3DLOCKED_BOX locked{};
    HRESULT result;
    BoxLock(IDirect3DVolumeTexture9* t, UINT l, DWORD flags) : texture(t), level(l)
    {
        result = t->LockBox(l, &locked, nullptr, flags);
    }
    ~BoxLock()
    {
        if (result == D3D_OK)
            texture->UnlockBox(level);
    }
};
} // namespace

// Answers from a fixed list, so a format that is not named here counts as having no alpha.
bool FormatHasAlpha(D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A8L8:
    case D3DFMT_A4L4:
    // DXT1 is listed because its blocks can mark texels as fully transparent, even though it
    // stores no separate alpha values.
    case D3DFMT_DXT1:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return true;
    default:
        return false;
    }
}

namespace
{
// A lockable copy of a render target that cannot be locked itself (the back buffer, default-pool targets):
// resolved through a plain render target when multisampled, then read back into system memory.
HRESULT CopyRenderTargetToSystemMemory(IDirect3DSurface9* target, const D3DSURFACE_DESC& desc,
                                       IDirect3DSurface9** copy)
{
    *copy = nullptr;
    // GetDevice adds a reference, which the Release at the end of the function gives back on both
    // success and failure.
    IDirect3DDevice9* device = nullptr;
    HRESULT result = target->GetDevice(&device);
    if (result != D3D_OK)
        return result;
    IDirect3DSurface9* source = target;
    IDirect3DSurface9* resolved = nullptr;
    // GetRenderTargetData does not accept a multisampled source, so the samples are first resolved
    // by a StretchRect into a single-sampled target of the same size and format.
    if (desc.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        result = device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                            &resolved, nullptr);
        if (result == D3D_OK)
            result = device->StretchRect(target, nullptr, resolved, nullptr, D3DTEXF_NONE);
        // If creating the target failed, this is null, but result then holds the error and every
        // later use of source is skipped.
        source = resolved;
    }
    // GetRenderTargetData needs a system-memory destination with the size and format of the
    // source, hence the values from desc.
    if (result == D3D_OK)
        result = device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, copy,
                                                     nullptr);
    if (result == D3D_OK)
        result = device->GetRenderTargetData(source, *copy);
    // A copy that was created but not filled is released here, so the caller owns a surface only
    // when the result is D3D_OK.
    if (result != D3D_OK && *copy)
    {
        (*copy)->Release();
        *copy = nullptr;
    }
    if (resolved)
        resolved->Release();
    device->Release();
    return result;
}

// Expects r to have passed ValidRect against desc. The lock ends when the function returns, so the
// image is an independent copy of the texels.
HRESULT ReadLockable(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, const RECT& r, Image& image)
{
    SurfaceLock lock(surface, D3DLOCK_READONLY);
    if (lock.result != D3D_OK)
        return lock.result;
    // The whole surface is decoded even for a small rectangle, which lets compressed formats take
    // the same path as plain ones. The cost therefore follows the surface size, not the rectangle
    // size.
    std::vector<uint32_t> all(size_t(desc.Width) * desc.Height);
    if (!DecodeToARGB(desc.Format, lock.locked.pBits, lock.locked.Pitch, desc.Width, desc.Height, all.data()))
        return D3DERR_INVALIDCALL;
    image.width = UINT(r.right - r.left);
    image.height = UINT(r.bottom - r.top);
    image.depth = 1;
    image.texels.resize(size_t(image.width) * image.height);
    // Copies the rectangle row by row out of the full decode. On a surface 8 texels wide with left
    // 2 and top 1, the first row starts at index 1 * 8 + 2 = 10 and lands at index 0 of the image.
    for (UINT y = 0; y < image.height; ++y)
        std::copy_n(all.begin() + ptrdiff_t(size_t(r.top + y) * desc.Width + size_t(r.left)), image.width,
                    image.texels.begin() + ptrdiff_t(size_t(y) * image.width));
    return D3D_OK;
}
} // namespace

// Tries a direct lock first and goes through a system-memory copy only when that fails on a
// default-pool render target. A null rect means the whole surface.
HRESULT ReadSurface(IDirect3DSurface9* surface, const RECT* rect, Image& image)
{
    D3DSURFACE_DESC desc;
    HRESULT result = surface->GetDesc(&desc);
    if (result != D3D_OK)
        return result;
    const RECT r = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    if (!ValidRect(r, desc.Width, desc.Height))
        return D3DERR_INVALIDCALL;
    result = ReadLockable(surface, desc, r, image);
    // Other surfaces have no fallback, so their error is returned as it is. The failed attempt has
    // already dropped its lock by this point, which leaves the surface free for the device copy.
    if (result == D3D_OK || !(desc.Usage & D3DUSAGE_RENDERTARGET) || desc.Pool != D3DPOOL_DEFAULT)
        return result;
    IDirect3DSurface9* copy = nullptr;
    result = CopyRenderTargetToSystemMemory(surface, desc, &copy);
    if (result != D3D_OK)
        return result;
    // The copy has the same size and format as the surface, so desc and r still apply to it.
    result = ReadLockable(copy, desc, r, image);
    copy->Release();
    return result;
}

namespace
{
// Relies on WriteSurface having checked that the image is exactly as large as r.
HRESULT WriteLockable(IDirect3DSurface9* surface, const D3DSURFACE_DESC& desc, const RECT& r, const Image& image)
{
    // When the whole surface is replaced, its old contents do not matter and the decode can be
    // skipped. Such a write needs only an encoder for the format, while a partial one needs a
    // decoder as well.
    const bool whole = r.left == 0 && r.top == 0 && UINT(r.right) == desc.Width && UINT(r.bottom) == desc.Height;
    // No read-only or discard flag is passed, because a partial write first reads the old texels
    // through this lock and then writes back over them.
    SurfaceLock lock(surface, 0);
    if (lock.result != D3D_OK)
        return lock.result;
    if (whole)
        return EncodeFromARGB(desc.Format, image.texels.data(), desc.Width, desc.Height, lock.locked.pBits,
                              lock.locked.Pitch)
                   ? D3D_OK
                   : D3DERR_INVALIDCALL;
    // Part of a surface: decode it all, paste, encode it all (compressed blocks span several texels).
    std::vector<uint32_t> all(size_t(desc.Width) * desc.Height);
    if (!DecodeToARGB(desc.Format, lock.locked.pBits, lock.locked.Pitch, desc.Width, desc.Height, all.data()))
        return D3DERR_INVALIDCALL;
    for (UINT y = 0; y < image.height; ++y)
        std::copy_n(image.texels.begin() + ptrdiff_t(size_t(y) * image.width), image.width,
                    all.begin() + ptrdiff_t(size_t(r.top + y) * desc.Width + size_t(r.left)));
    return EncodeFromARGB(desc.Format, all.data(), desc.Width, desc.Height, lock.locked.pBits, lock.locked.Pitch)
               ? D3D_OK
               : D3DERR_INVALIDCALL;
}
} // namespace

// The image has to match the rectangle exactly, as no scaling happens here; callers resample
// beforehand. As in ReadSurface, a direct lock is tried first, and only default-pool render
// targets get the second route.
HRESULT WriteSurface(IDirect3DSurface9* surface, const RECT* rect, const Image& image)
{
    D3DSURFACE_DESC desc;
    HRESULT result = surface->GetDesc(&desc);
    if (result != D3D_OK)
        return result;
    const RECT r = rect ? *rect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    // The texel count is checked along with the dimensions because the row copies and the encoder
    // index the array by width and height alone.
    if (!ValidRect(r, desc.Width, desc.Height) || image.width != UINT(r.right - r.left) ||
        image.height != UINT(r.bottom - r.top) || image.texels.size() != size_t(image.width) * image.height)
        return D3DERR_INVALIDCALL;
    result = WriteLockable(surface, desc, r, image);
    if (result == D3D_OK || !(desc.Usage & D3DUSAGE_RENDERTARGET) || desc.Pool != D3DPOOL_DEFAULT)
        return result;
    // A render target that cannot be locked: fill a lockable render target and copy the rectangle over.
    IDirect3DDevice9* device = nullptr;
    result = surface->GetDevice(&device);
    if (result != D3D_OK)
        return result;
    IDirect3DSurface9* staging = nullptr;
    // The TRUE argument makes this target lockable, which is the reason for the detour.
    result = device->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, TRUE, &staging,
                                        nullptr);
    // For a partial rectangle the staging target's texels outside r are undefined, but they do no
    // harm: the StretchRect below copies r and nothing else.
    if (result == D3D_OK)
        result = WriteLockable(staging, desc, r, image);
    if (result == D3D_OK)
        result = device->StretchRect(staging, &r, surface, &r, D3DTEXF_NONE);
    if (staging)
        staging->Release();
    device->Release();
    return result;
}

// Reads a complete level into one tightly packed array, slice after slice. Volumes have no
// rectangle and no render-target fallback, so a failed lock is final.
HRESULT ReadVolumeLevel(IDirect3DVolumeTexture9* texture, UINT level, Image& image)
{
    D3DVOLUME_DESC desc;
    HRESULT result = texture->GetLevelDesc(level, &desc);
    if (result != D3D_OK)
        return result;
    BoxLock lock(texture, level, D3DLOCK_READONLY);
    if (lock.result != D3D_OK)
        return lock.result;
    image.width = desc.Width, image.height = desc.Height, image.depth = desc.Depth;
    image.texels.resize(size_t(desc.Width) * desc.Height * desc.Depth);
    const size_t slice = size_t(desc.Width) * desc.Height;
    // The locked slices lie SlicePitch bytes apart, padding included, while those in the image are
    // exactly width * height texels apart. The two offsets are therefore computed separately.
    for (UINT z = 0; z < desc.Depth; ++z)
        if (!DecodeToARGB(desc.Format, static_cast<const BYTE*>(lock.locked.pBits) + size_t(z) * lock.locked.SlicePitch,
                          lock.locked.RowPitch, desc.Width, desc.Height, image.texels.data() + z * slice))
            return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// The image must have the dimensions of the level and hold width * height * depth texels, as the
// output of Resample does. If a slice fails to encode, the slices before it stay written.
HRESULT WriteVolumeLevel(IDirect3DVolumeTexture9* texture, UINT level, const Image& image)
{
    D3DVOLUME_DESC desc;
    HRESULT result = texture->GetLevelDesc(level, &desc);
    if (result != D3D_OK)
        return result;
    if (image.width != desc.Width || image.height != desc.Height || image.depth != desc.Depth)
        return D3DERR_INVALIDCALL;
    BoxLock lock(texture, level, 0);
    if (lock.result != D3D_OK)
        return lock.result;
    const size_t slice = size_t(desc.Width) * desc.Height;
    for (UINT z = 0; z < desc.Depth; ++z)
        if (!EncodeFromARGB(desc.Format, image.texels.data() + z * slice, desc.Width, desc.Height,
                            static_cast<BYTE*>(lock.locked.pBits) + size_t(z) * lock.locked.SlicePitch,
                            lock.locked.RowPitch))
            return D3DERR_INVALIDCALL;
    return D3D_OK;
}

// Scales by mapping each destination texel to a block of source texels, then takes either the
// first texel of the block or the average of all of them. The source must not be empty in any
// dimension.
Image Resample(const Image& source, UINT width, UINT height, UINT depth, bool point)
{
    Image out;
    out.width = width, out.height = height, out.depth = depth;
    out.texels.resize(size_t(width) * height * depth);
    // Source span [begin, end) covered by destination index i of n over a source of size s.
    auto span = [](UINT i, UINT n, UINT s, UINT& begin, UINT& end) {
        // The product is formed in 64 bits so that large sizes cannot overflow. Shrinking 5 texels
        // to 2 gives the spans [0, 2) and [2, 5), so no source texel is lost or counted twice.
        begin = UINT(uint64_t(i) * s / n);
        // When enlarging, the computed end can equal begin; forcing at least one texel keeps count
        // above zero in the division below. Going from 2 texels to 4, the spans start at 0, 0, 1
        // and 1, which repeats each texel twice.
        end = std::max(begin + 1, UINT(uint64_t(i + 1) * s / n));
        end = std::min(end, s);
    };
    for (UINT z = 0; z < depth; ++z)
    {
        UINT z0, z1;
        span(z, depth, source.depth, z0, z1);
        for (UINT y = 0; y < height; ++y)
        {
            UINT y0, y1;
            span(y, height, source.height, y0, y1);
            for (UINT x = 0; x < width; ++x)
            {
                UINT x0, x1;
                span(x, width, source.width, x0, x1);
                uint32_t& target = out.texels[(size_t(z) * height + y) * width + x];
                // Point sampling takes the lowest corner of the block, so shrinking 4 texels to 2
                // keeps texels 0 and 2.
                if (point)
                {
                    target = source.texels[(size_t(z0) * source.height + y0) * source.width + x0];
                    continue;
                }
                // The four 8-bit channels are summed separately, alpha like the others and without
                // weighting the colours by it.
                uint64_t sum[4] = {};
                uint64_t count = 0;
                for (UINT sz = z0; sz < z1; ++sz)
                    for (UINT sy = y0; sy < y1; ++sy)
                        for (UINT sx = x0; sx < x1; ++sx)
                        {
                            const uint32_t t = source.texels[(size_t(sz) * source.height + sy) * source.width + sx];
                            for (int c = 0; c < 4; ++c)
                                sum[c] += (t >> (8 * c)) & 255;
                            ++count;
                        }
                // Adding half of count before dividing rounds to nearest: a sum of 5 over 2 texels
                // gives (5 + 1) / 2 = 3. An average cannot exceed 255, so no channel spills into
                // the next one.
                target = 0;
                for (int c = 0; c < 4; ++c)
                    target |= uint32_t((sum[c] + count / 2) / count) << (8 * c);
            }
        }
    }
    return out;
}

} // namespace d3dx_detail

using d3dx_detail::Image;

namespace
{
// Generates the levels below srcLevel of one face (2D texture or cube face) from the level above each.
template <typename GetSurface> HRESULT FilterChain(UINT levels, UINT srcLevel, bool point, GetSurface getSurface)
{
    // Holds the level above as plain ARGB. It is handed on from memory and not read back from the
    // texture, so the loss from encoding one level does not build up in the next.
    Image previous;
    IDirect3DSurface9* surface = nullptr;
    HRESULT result = getSurface(srcLevel, &surface);
    if (result != D3D_OK)
        return result;
    result = d3dx_detail::ReadSurface(surface, nullptr, previous);
    // getSurface hands over a reference, which is released before the result is tested so that the
    // error path does not leak it. The loop below does the same.
    surface->Release();
    if (result != D3D_OK)
        return result;
    // If srcLevel is the last level the loop does not run and the call succeeds. On an error, the
    // levels already written keep their new contents.
    for (UINT level = srcLevel + 1; level < levels; ++level)
    {
        result = getSurface(level, &surface);
        if (result != D3D_OK)
            return result;
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        Image next = d3dx_detail::Resample(previous, desc.Width, desc.Height, 1, point);
        result = d3dx_detail::WriteSurface(surface, nullptr, next);
        surface->Release();
        if (result != D3D_OK)
            return result;
        previous = std::move(next);
    }
    return D3D_OK;
}
} // namespace

HRESULT D3DXFilterTexture(IDirect3DBaseTexture9* texture, const PALETTEENTRY*, UINT srcLevel, DWORD filter)
{
    if (!texture)
        return D3DERR_INVALIDCALL;
    if (srcLevel == D3DX_DEFAULT)
        srcLevel = 0;
    // The default has to be replaced before the mask below, which would otherwise turn it into
    // 0xFF and have it rejected as an unknown kind.
    if (filter == D3DX_DEFAULT)
        filter = D3DX_FILTER_BOX;
    // The low byte selects the kind of filter. The higher bits carry option flags, which have no
    // effect here.
    const DWORD kind = filter & 0xFF;
    // Returns success before srcLevel is compared with the level count, so with this filter an
    // out-of-range level is not reported.
    if (kind == D3DX_FILTER_NONE)
        return D3D_OK;
    if (kind < D3DX_FILTER_POINT || kind > D3DX_FILTER_BOX)
        return D3DERR_INVALIDCALL;
    // Only point filtering is treated apart; linear, triangle and box all use the same block
    // average.
    const bool point = kind == D3DX_FILTER_POINT;
    const UINT levels = texture->GetLevelCount();
    if (srcLevel >= levels)
        return D3DERR_INVALIDCALL;

    switch (texture->GetType())
    {
    case D3DRTYPE_TEXTURE: {
        auto* t = dynamic_cast<IDirect3DTexture9*>(texture);
        if (!t)
            return D3DERR_INVALIDCALL;
        return FilterChain(levels, srcLevel, point,
                           [t](UINT level, IDirect3DSurface9** s) { return t->GetSurfaceLevel(level, s); });
    }
    case D3DRTYPE_CUBETEXTURE: {
        auto* t = dynamic_cast<IDirect3DCubeTexture9*>(texture);
        if (!t)
            return D3DERR_INVALIDCALL;
        // Each face gets its own chain and is filtered without texels from its neighbours. If one
        // face fails, the faces before it stay filtered.
        for (UINT face = 0; face < 6; ++face)
        {
            const HRESULT result = FilterChain(levels, srcLevel, point, [t, face](UINT level, IDirect3DSurface9** s) {
                return t->GetCubeMapSurface(D3DCUBEMAP_FACES(face), level, s);
            });
            if (result != D3D_OK)
                return result;
        }
        return D3D_OK;
    }
    case D3DRTYPE_VOLUMETEXTURE: {
        auto* t = dynamic_cast<IDirect3DVolumeTexture9*>(texture);
        if (!t)
            return D3DERR_INVALIDCALL;
        Image previous;
        HRESULT result = d3dx_detail::ReadVolumeLevel(t, srcLevel, previous);
        // Volumes cannot go through FilterChain, which works on surfaces, so the same chain is
        // repeated here with depth included. The result is part of the loop condition, so a failed
        // read or write ends the loop and is returned.
        for (UINT level = srcLevel + 1; result == D3D_OK && level < levels; ++level)
        {
            D3DVOLUME_DESC desc;
            t->GetLevelDesc(level, &desc);
            Image next = d3dx_detail::Resample(previous, desc.Width, desc.Height, desc.Depth, point);
            result = d3dx_detail::WriteVolumeLevel(t, level, next);
            previous = std::move(next);
        }
        return result;
    }
    default:
        return D3DERR_INVALIDCALL;
    }
}

// Fills in defaults and leaves all other checking to the device. Width and height default
// independently, so a width of 512 with a default height gives 512 x 256.
HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture)
{
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    if (width == D3DX_DEFAULT || width == 0)
        width = 256;
    if (height == D3DX_DEFAULT || height == 0)
        height = 256;
    // Zero asks Direct3D 9 for the full mip chain down to 1 x 1.
    if (mipLevels == D3DX_DEFAULT)
        mipLevels = 0;
    if (format == D3DFMT_UNKNOWN)
        format = D3DFMT_A8R8G8B8;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

// Applies the same defaults as D3DXCreateTexture, with a single edge length because cube faces are
// square.
HRESULT D3DXCreateCubeTexture(IDirect3DDevice9* device, UINT size, UINT mipLevels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DCubeTexture9** cubeTexture)
{
    if (!device || !cubeTexture)
        return D3DERR_INVALIDCALL;
    if (size == D3DX_DEFAULT || size == 0)
        size = 256;
    if (mipLevels == D3DX_DEFAULT)
        mipLevels = 0;
    if (format == D3DFMT_UNKNOWN)
        format = D3DFMT_A8R8G8B8;
    return device->CreateCubeTexture(size, mipLevels, usage, format, pool, cubeTexture, nullptr);
}

namespace
{
// Takes the image by value because the colour key is applied in place. Both D3DXLoadSurface
// functions end here, so keying, scaling and writing behave alike for them.
HRESULT LoadImageInto(IDirect3DSurface9* dest, const RECT* destRect, Image source, DWORD filter, D3DCOLOR colorKey)
{
    D3DSURFACE_DESC desc;
    HRESULT result = dest->GetDesc(&desc);
    if (result != D3D_OK)
        return result;
    const RECT r = destRect ? *destRect : RECT{0, 0, LONG(desc.Width), LONG(desc.Height)};
    // Checked before the width and height are computed, since an inverted rectangle would wrap to
    // a huge unsigned size and reach Resample as such.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || UINT(r.right) > desc.Width ||
        UINT(r.bottom) > desc.Height)
        return D3DERR_INVALIDCALL;
    // A key of 0 turns keying off. The match covers all 32 bits, so 0xFF000000 clears opaque black
    // but not black with another alpha. It runs before scaling, because averaging would blend key
    // texels with their neighbours and they would no longer match.
    if (colorKey != 0)
        for (uint32_t& t : source.texels)
            if (t == colorKey)
                t = 0;
    const DWORD kind = filter == D3DX_DEFAULT ? D3DX_FILTER_BOX : (filter & 0xFF);
    // With D3DX_FILTER_NONE, a source of another size is still fitted to the rectangle, by point
    // sampling.
    const bool point = kind == D3DX_FILTER_NONE || kind == D3DX_FILTER_POINT;
    const UINT w = UINT(r.right - r.left), h = UINT(r.bottom - r.top);
    const Image scaled = (w == source.width && h == source.height) ? source
                                                                    : d3dx_detail::Resample(source, w, h, 1, point);
    return d3dx_detail::WriteSurface(dest, &r, scaled);
}
} // namespace

// The source is fully copied and unlocked before the destination is touched, so both may be the
// same surface. The palettes are ignored.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                   IDirect3DSurface9* srcSurface, const PALETTEENTRY*, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey)
{
    if (!destSurface || !srcSurface)
        return D3DERR_INVALIDCALL;
    Image source;
    const HRESULT result = d3dx_detail::ReadSurface(srcSurface, srcRect, source);
    if (result != D3D_OK)
        return result;
    return LoadImageInto(destSurface, destRect, std::move(source), filter, colorKey);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destSurface, const PALETTEENTRY*, const RECT* destRect,
                                  const void* srcMemory, D3DFORMAT srcFormat, UINT srcPitch, const PALETTEENTRY*,
                                  const RECT* srcRect, DWORD filter, D3DCOLOR colorKey)
{
    // The source rectangle is required because it is the only statement of the image size. Its
    // right and bottom cannot be checked against anything, so the caller must make sure the memory
    // covers them.
    if (!destSurface || !srcMemory || !srcRect || srcRect->left < 0 || srcRect->top < 0 ||
        srcRect->left >= srcRect->right || srcRect->top >= srcRect->bottom)
        return D3DERR_INVALIDCALL;
    Image source;
    source.width = UINT(srcRect->right - srcRect->left);
    source.height = UINT(srcRect->bottom - srcRect->top);
    source.texels.resize(size_t(source.width) * source.height);
    const BYTE* bytes = static_cast<const BYTE*>(srcMemory);
    if (IsCompressedFormat(srcFormat))
    {
        // Compressed formats store blocks of 4 x 4 texels, so the decoder can only start where
        // left and top are multiples of 4.
        if ((srcRect->left & 3) || (srcRect->top & 3))
            return D3DERR_INVALIDCALL;
        // For compressed data the pitch spans one row of blocks. With DXT1 at 8 bytes a block,
        // left 8, top 4 and pitch 64, the offset is 1 * 64 + 2 * 8 = 80 bytes.
        bytes += size_t(srcRect->top / 4) * srcPitch + size_t(srcRect->left / 4) * FormatBlockBytes(srcFormat);
    }
    else
        bytes += size_t(srcRect->top) * srcPitch + size_t(srcRect->left) * FormatBytesPerTexel(srcFormat);
    // bytes now points at the corner of the rectangle, so the decoder gets the rectangle's own
    // size but keeps the pitch of the full image to step between rows.
    if (!DecodeToARGB(srcFormat, bytes, INT(srcPitch), source.width, source.height, source.texels.data()))
        return D3DERR_INVALIDCALL;
    return LoadImageInto(destSurface, destRect, std::move(source), filter, colorKey);
}

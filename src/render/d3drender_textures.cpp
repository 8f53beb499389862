/*
 * Owns the engine's device textures in a table indexed by handle, each paired with a record of its
 * sampling settings, and turns engine texels into 2D, cube and volume textures on the device. The
 * usual order is to allocate a handle, bind it, and then call a creation method, because the
 * creators work on the handle that BindTexture made current. They replace or reuse the handle's
 * texture, copy or unswizzle texels into locked memory, generate smaller levels and fill in the
 * sampling record. Later binds send that record to the device together with the texture.
 */
#include "render/d3drender_textures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/bytecursor.h"
#include "base/d3dlog.h"
#include "base/enginearray.h"
#include "models/devicecaps.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/win32/system.h"
#include "render/dx9state.h"
#include "render/itexture.h"
#include "render/rendersystem.h"
#include "render/texelconvert.h"
#include "render/textureregistry.h"

namespace D3DRender
{
namespace
{

constexpr const char* kSourceFile = "vrddxcore";

// The texture table: parallel arrays indexed by handle.
EngineArray<IDirect3DBaseTexture9*> g_deviceTextures;
// Each record is owned here and has the same index as its texture, so both arrays must grow and
// shrink together. A record without a texture marks a handle that is taken but not yet created.
EngineArray<SamplerRecord*> g_samplerRecords;

// Scratch state of the last bind or creation.
int32_t g_currentHandle = 0;
// Borrowed from the table without a reference of its own, like the record pointer below; whatever
// frees the entry must clear them too.
IDirect3DBaseTexture9* g_currentTexture = nullptr;
SamplerRecord* g_currentRecord = nullptr;

// Keeps the release hook from being registered again each time the table is rebuilt.
bool g_hooksRegistered = false;

inline bool Failed(HRESULT hr)
{
    return hr < 0;
}
inline bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

// Indexed by format code, so the order must follow the codes. Callers go through DeviceFormatOf,
// which checks the range first.
const D3DFORMAT kDeviceFormats[kTexelFormatCount] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A8L8, D3DFMT_A8B8G8R8, D3DFMT_A8B8G8R8,
    D3DFMT_L8,       D3DFMT_A8L8,     D3DFMT_DXT1, D3DFMT_DXT5,     D3DFMT_A4R4G4B4,
};

void OnReleaseDeviceObjects();

// Makes handles 1..15 exist and hooks the table to the device-object lifetime, on first use.
void EnsureTable()
{
    if (!g_hooksRegistered)
    {
        g_hooksRegistered = true;
        RegisterDeviceObjectHooks(&OnReleaseDeviceObjects, nullptr);
    }
    // Appends to both arrays in step, so it also refills the table after ResetTextureTable has
    // emptied it.
    while (g_deviceTextures.count < kInitialTextureHandles)
    {
        g_deviceTextures.Append(nullptr);
        g_samplerRecords.Append(nullptr);
    }
}

// Handle 0 exists in the arrays but means no texture, so it is rejected here along with negative
// handles.
bool ValidHandle(int32_t handle)
{
    return handle > 0 && handle < g_deviceTextures.count;
}

void ForgetCurrent()
{
    g_currentHandle = 0;
    g_currentTexture = nullptr;
    g_currentRecord = nullptr;
}

// The device texture is unbound from every stage the engine device has it on.
void UnbindFromStages(IDirect3DBaseTexture9* texture)
{
    // Asks the device itself what is bound rather than relying on g_State.boundTexture, so a
    // texture set by some other path is found as well.
    if (IDirect3DDevice9* device = g_State.engineDevice)
    {
        for (int stage = 0; stage < kTextureStages; ++stage)
        {
            IDirect3DBaseTexture9* bound = nullptr;
            if (Failed(device->GetTexture(DWORD(stage), &bound)))
                continue;
            if (bound == texture)
            {
                device->SetTexture(DWORD(stage), nullptr);
                g_State.boundTexture[stage] = 0;
            }
            // GetTexture adds a reference to what it returns; without this release each stage
            // checked would keep the texture alive.
            if (bound)
                bound->Release();
        }
    }
}

// The device texture is unbound from every stage the engine device has it on, then released.
void ReleaseHandleTexture(int32_t handle)
{
    IDirect3DBaseTexture9* texture = g_deviceTextures[handle];
    if (!texture)
        return;
    // The entry is emptied before the texture is unbound and released, so the table never points
    // at a texture that is going away.
    g_deviceTextures[handle] = nullptr;
    UnbindFromStages(texture);
    if (g_currentTexture == texture)
        g_currentTexture = nullptr;
    texture->Release();
}

// The handle's old device texture goes and its record starts again from the defaults, so nothing of the
// old texture (cube, volume, filters) carries over to the new one.
SamplerRecord* ReplaceHandleTexture(int32_t handle)
{
    // The texture goes but the record object keeps its address, since only its contents are reset;
    // a caller holding the record pointer can go on using it.
    ReleaseHandleTexture(handle);
    SamplerRecord*& record = g_samplerRecords[handle];
    if (record)
        *record = SamplerRecord{};
    else
        record = new SamplerRecord;
    return record;
}

void StoreHandleTexture(int32_t handle, IDirect3DBaseTexture9* texture)
{
    g_deviceTextures[handle] = texture;
    // Creation usually works on the bound handle, so the current pointers are refreshed here;
    // otherwise they would stay empty until the next bind.
    if (handle == g_currentHandle)
    {
        g_currentTexture = texture;
        g_currentRecord = g_samplerRecords[handle];
    }
}

// Used when a texture is reused: an existing record keeps its contents, unlike in
// ReplaceHandleTexture.
SamplerRecord* EnsureRecord(int32_t handle)
{
    SamplerRecord*& record = g_samplerRecords[handle];
    if (!record)
        record = new SamplerRecord;
    return record;
}

void OnReleaseDeviceObjects()
{
    ForgetCurrent();
    // Managed textures survive a reset of the same device; a device change takes the table with it.
    if (!DeviceResetting)
        ResetTextureTable();
}

// A power of two shares no bits with the number below it: 8 & 7 is 0, while 6 & 5 is 4. Zero and
// negative values are refused first.
bool IsPowerOfTwo(int32_t v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Counts halvings until 1 is reached, so 5 goes to 2 and then 1 and gives 2. Values of 1 or less
// give 0.
int32_t FloorLog2(int32_t v)
{
    int32_t n = 0;
    while (v > 1)
    {
        v >>= 1;
        ++n;
    }
    return n;
}

// Checks the resource type before the cast, so cube and volume textures give null and are never
// locked as 2D ones.
IDirect3DTexture9* As2D(IDirect3DBaseTexture9* texture)
{
    return texture && texture->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(texture)
                                                             : nullptr;
}

// The texels of a texture with their size; an empty span when it holds none.
struct Texels
{
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// Data and size are settled together: a null pointer or a size of 0 or less gives an empty span,
// so later code can test data alone.
Texels TexelsOf(ITexture* texture)
{
    Texels t;
    t.data = texture->GetTexels();
    const int64_t size = texture->GetTexelSize();
    t.size = t.data && size > 0 ? size_t(size) : 0;
    if (!t.size)
        t.data = nullptr;
    return t;
}

// An offset at or past the end gives an empty span, not a pointer just past the texels, which is
// how level and slice loops notice that the data has run out.
Texels Advance(Texels t, int64_t offset)
{
    if (offset < 0 || size_t(offset) >= t.size)
        return {};
    return {t.data + offset, t.size - size_t(offset)};
}

bool IsCompressedCode(int32_t code)
{
    return code == kTexelDxt1 || code == kTexelDxt5;
}

D3DFORMAT DeviceFormatFor(ITexture* texture, int32_t code)
{
    // 8-bit texels are always expanded to four bytes, whatever the code says.
    return texture->IsFormat8Bit() || code == kTexel8Bit ? D3DFMT_A8R8G8B8 : DeviceFormatOf(code);
}

// Processed one-byte texels of either one-byte code are expanded to four bytes, so their device texture
// must have four.
D3DFORMAT ProcessedDeviceFormatFor(ITexture* texture, int32_t code)
{
    return code == kTexelLum8 ? D3DFMT_A8R8G8B8 : DeviceFormatFor(texture, code);
}

// The format code of processed texels, by their kind and bytes per texel.
int32_t ProcessedCode(ITexture* texture, bool bump, bool compressed)
{
    // Bump textures come first because their processed texels are handled as 32-bit, whatever the
    // texture's own byte count says.
    if (bump)
        return kTexelArgb32;
    if (compressed)
        return texture->GetCompressedFormat();
    switch (texture->GetBytesPerPixel())
    {
    case 4:
        return kTexelArgb32;
    case 3:
        return kTexelRgb24;
    case 2:
        return kTexelAlphaLum16;
    default:
        return kTexel8Bit;
    }
}

// Bytes of one stored level of processed texels.
int64_t ProcessedLevelSize(int32_t width, int32_t height, int32_t level, int32_t bytesPerTexel, int32_t code)
{
    // Each side stops at 1, so level 3 of a 16 by 4 texture measures 2 by 1.
    const int64_t w = std::max(width >> level, 1);
    const int64_t h = std::max(height >> level, 1);
    // The divisors match 3 bytes per texel for DXT1 and 4 for DXT5. An 8 by 8 level has four
    // blocks: 8 * 8 * 3 / 6 is 32 bytes at 8 per block, and 8 * 8 * 4 / 4 is 64 bytes at 16 per
    // block.
    int64_t size = w * h * bytesPerTexel;
    if (code == kTexelDxt1)
        size /= 6;
    else if (code == kTexelDxt5)
        size /= 4;
    return size;
}

// Writes one level of processed texels into a locked rectangle through the decoder of its code.
void DecodeProcessedLevel(Texels source, int64_t levelSize, int32_t width, int32_t height, int32_t code,
                          const D3DLOCKED_RECT& locked)
{
    if (!source.data || !locked.pBits)
        return;
    // Limits reading to this level, even when the span runs on into the next ones, and to what is
    // really there when the texels are short.
    const size_t available = std::min(source.size, size_t(std::max<int64_t>(levelSize, 0)));
    switch (code)
    {
    case kTexelArgb32:
    case kTexelAbgr32:
    {
        // Copied as they are (no exchange of the first and third bytes for either code).
        const std::vector<uint8_t> rows = Deswizzle32(width, height, source.data, available);
        // The code passed is kTexelArgb32 even for kTexelAbgr32, since CopyTexelRows would
        // exchange two bytes for the latter.
        CopyTexelRows(rows.data(), rows.size(), locked, width, height, kTexelArgb32);
        break;
    }
    case kTexelAlphaLum16:
    case kTexelAlphaLum16b:
    case kTexelArgb16:
    {
        const std::vector<uint8_t> rows = Deswizzle16(width, height, source.data, available);
        // The three 16-bit codes share one layout as far as copying goes, and kTexelAlphaLum16 is
        // the one CopyTexelRows accepts.
        CopyTexelRows(rows.data(), rows.size(), locked, width, height, kTexelAlphaLum16);
        break;
    }
    case kTexel8Bit:
    case kTexelLum8:
    {
        // Every byte goes to all four bytes of a 32-bit texel.
        const std::vector<uint8_t> bytes = Deswizzle8(width, height, source.data, available);
        CopyTexelRows(bytes.data(), bytes.size(), locked, width, height, kTexel8Bit);
        break;
    }
    case kTexelRgb24:
    {
        // Three-byte texels are swizzled like the others and widened to the device's four bytes.
        const std::vector<uint8_t> rows = DeswizzleElements(width, height, source.data, available, 3);
        CopyTexelRows(rows.data(), rows.size(), locked, width, height, kTexelRgb24);
        break;
    }
    default:
    {
        // Compressed blocks are copied as they are, one row of blocks at a time.
        const int32_t blockBytes = code == kTexelDxt1 ? 8 : 16;
        // Sides are rounded up to whole blocks of four texels: a width of 10 takes 3 blocks, which
        // is 24 bytes for DXT1 and 48 for the other code.
        const size_t rowBytes = size_t(std::max(1, (width + 3) / 4)) * size_t(blockBytes);
        const int32_t blockRows = std::max(1, (height + 3) / 4);
        auto* dst = static_cast<uint8_t*>(locked.pBits);
        // Never more than the pitch per row, so a copied row cannot spill into the next one.
        const size_t pitchBytes = std::min(rowBytes, size_t(std::max(locked.Pitch, 0)));
        for (int32_t row = 0; row < blockRows; ++row)
        {
            const size_t from = size_t(row) * rowBytes;
            if (from >= available)
                break;
            // The last row may be cut short by the end of the source; the rest of that row is left
            // as it was.
            std::memcpy(dst + size_t(row) * size_t(locked.Pitch), source.data + from,
                        std::min(pitchBytes, available - from));
        }
        break;
    }
    }
}

// Levels of processed texels to upload: the stored ones, at most n (the levels below the top), or n - 2
// for a compressed chain, whose smallest levels are generated; never fewer than one. 8-bit texels take
// every stored level.
int32_t UploadLevels(ITexture* texture, int32_t levels, bool compressed, int32_t width, int32_t height)
{
    if (texture->IsFormat8Bit())
        return std::max(levels, 1);
    // A 256 by 64 texture gives 6, so at most six levels are uploaded, from 256 by 64 down to 8 by
    // 2. A compressed 64 by 64 texture gives 6 - 2 = 4, which ends at 8 by 8.
    int32_t n = MipLevelsBelowTop(width, height);
    if (compressed)
        n = std::max(n - 2, 1);
    // The upper bound is raised to 1 because n is 0 when a side is a single texel, and std::clamp
    // needs its lower bound not to exceed its upper one.
    return std::clamp(std::min(levels, n), 1, std::max(n, 1));
}

// Record filters of cube and volume textures, from the texture's filter value.
void SetFiltersFromFilterValue(SamplerRecord* record, int32_t filter, bool singleLevel)
{
    // BindTexture reads 4 as point, 5 as linear and anything else as no mip filter. So filter 0
    // gives point, 1 gives linear, and other values such as 2 turn mip filtering off.
    record->mipFilter = filter == 1 ? 5 : (filter == 0 ? 4 : 8);
    record->magFilter = filter != 0 ? 5 : 4;
    if (singleLevel)
        record->minFilter = filter != 0 ? 5 : 4;
    else
        record->minFilter = filter != 0 ? 6 : 7;
}

// Copies plain volume slices into a locked box.
void CopyPlainSlices(Texels source, const D3DLOCKED_BOX& box, int32_t width, int32_t height, int32_t slices,
                     int32_t bytesPerTexel, int32_t code, bool eightBit)
{
    // Slices follow one another without padding here, unlike the processed volumes, whose slices
    // start on 128-byte boundaries.
    const size_t sliceBytes = size_t(width) * size_t(height) * size_t(std::max(bytesPerTexel, 1));
    for (int32_t s = 0; s < slices; ++s)
    {
        const Texels slice = Advance(source, int64_t(s) * int64_t(sliceBytes));
        if (!slice.data)
            break;
        // Presents one slice of the box as a flat rectangle, so the 2D copy routines can be used
        // on it.
        D3DLOCKED_RECT rect{box.RowPitch,
                            static_cast<uint8_t*>(box.pBits) + size_t(s) * size_t(box.SlicePitch)};
        const size_t available = std::min(slice.size, sliceBytes);
        if (eightBit)
        {
            CopyTexelRows(slice.data, available, rect, width, height, kTexel8Bit);
        }
        else if (code == kTexelRgb24)
        {
            // Widened with a zero fourth byte (the device format ignores it).
            auto* dst = static_cast<uint8_t*>(rect.pBits);
            for (int32_t y = 0; y < height; ++y)
            {
                const size_t rowStart = size_t(y) * size_t(width) * 3;
                // A row that is not wholly present ends the slice, so no partial row is written.
                if (rowStart + size_t(width) * 3 > available)
                    break;
                uint8_t* out = dst + size_t(y) * size_t(rect.Pitch);
                for (int32_t x = 0; x < width; ++x)
                {
                    const uint8_t* in = slice.data + rowStart + size_t(x) * 3;
                    out[4 * x] = in[0];
                    out[4 * x + 1] = in[1];
                    out[4 * x + 2] = in[2];
                    out[4 * x + 3] = 0;
                }
            }
        }
        else if (IsCompressedCode(code))
        {
            DecodeProcessedLevel(slice, int64_t(available), width, height, code, rect);
        }
        else
        {
            const size_t rowBytes = size_t(width) * size_t(bytesPerTexel);
            auto* dst = static_cast<uint8_t*>(rect.pBits);
            for (int32_t y = 0; y < height; ++y)
            {
                const size_t rowStart = size_t(y) * rowBytes;
                if (rowStart + rowBytes > available)
                    break;
                // Rows are copied one at a time because the device's row pitch may be wider than
                // the texels.
                std::memcpy(dst + size_t(y) * size_t(rect.Pitch), slice.data + rowStart,
                            std::min(rowBytes, size_t(std::max(rect.Pitch, 0))));
            }
        }
    }
}

// The processed 2D creation from explicit texels (the texture's own, or those a failed volume creation
// hands on).
int32_t CreateProcessedFrom(ITexture* texture, int32_t cell, bool linear, Texels texels);

} // namespace

D3DFORMAT DeviceFormatOf(int32_t code)
{
    // Codes outside the table give D3DFMT_UNKNOWN instead of reading past the array.
    return code >= 0 && code < kTexelFormatCount ? kDeviceFormats[code] : D3DFMT_UNKNOWN;
}

// ---------------------------------------------------------------------------------------------------------
// The texture table

void ResetTextureTable()
{
    // Textures set aside lose their device textures with the table.
    DropTexturesSetAside(false);
    // Textures are released before the arrays are emptied, since ReleaseHandleTexture looks them
    // up by handle. Every handle given out earlier stops being meaningful after this.
    for (int32_t handle = 0; handle < g_deviceTextures.count; ++handle)
    {
        if (g_deviceTextures[handle])
            ReleaseHandleTexture(handle);
        delete g_samplerRecords[handle];
        g_samplerRecords[handle] = nullptr;
    }
    g_deviceTextures.SetCapacity(0);
    g_samplerRecords.SetCapacity(0);
    ForgetCurrent();
    EnsureTable();
}

// Takes the lowest free handle from 1 up and grows the table only when none is left. A return of 0
// means the table could not grow.
int32_t AllocateTextureHandle()
{
    EnsureTable();
    for (int32_t handle = 1; handle < g_deviceTextures.count; ++handle)
    {
        // Both entries must be empty: a handle that was allocated but has no device texture yet
        // has only its record, and must not be given out twice.
        if (!g_deviceTextures[handle] && !g_samplerRecords[handle])
        {
            g_samplerRecords[handle] = new SamplerRecord;
            return handle;
        }
    }
    if (!g_deviceTextures.Append(nullptr))
        return 0;
    if (!g_samplerRecords.Append(new SamplerRecord))
    {
        // Takes back the entry just added to the other array, so the two stay the same length.
        --g_deviceTextures.count;
        return 0;
    }
    return g_deviceTextures.count - 1;
}

void FreeTextureHandle(int32_t handle)
{
    if (!ValidHandle(handle))
        return;
    ReleaseHandleTexture(handle);
    // The comparison has to come before the delete, or the current record would be left pointing
    // at freed memory.
    if (g_currentRecord == g_samplerRecords[handle])
        g_currentRecord = nullptr;
    delete g_samplerRecords[handle];
    g_samplerRecords[handle] = nullptr;
    if (g_currentHandle == handle)
        ForgetCurrent();
}

// Only detaches the texture from the device's stages and from the current state. Since the slot
// stays filled, AllocateTextureHandle will not give the handle to another texture.
void SetTextureHandleAside(int32_t handle)
{
    if (!ValidHandle(handle))
        return;
    // The same unbinding and forgetting as FreeTextureHandle; the texture and its record stay in the slot.
    if (IDirect3DBaseTexture9* texture = g_deviceTextures[handle])
    {
        UnbindFromStages(texture);
        if (g_currentTexture == texture)
            g_currentTexture = nullptr;
    }
    if (g_currentRecord == g_samplerRecords[handle])
        g_currentRecord = nullptr;
    if (g_currentHandle == handle)
        ForgetCurrent();
}

int32_t GetTextureTableCount()
{
    return g_deviceTextures.count;
}

// The pointer is borrowed: no reference is added, so it lasts only as long as the table keeps the
// texture.
IDirect3DBaseTexture9* GetDeviceTexture(int32_t handle)
{
    return ValidHandle(handle) ? g_deviceTextures[handle] : nullptr;
}

SamplerRecord* GetSamplerRecord(int32_t handle)
{
    return ValidHandle(handle) ? g_samplerRecords[handle] : nullptr;
}

int32_t GetCurrentTextureHandle()
{
    return g_currentHandle;
}

IDirect3DBaseTexture9* GetCurrentDeviceTexture()
{
    return g_currentTexture;
}

SamplerRecord* GetCurrentSamplerRecord()
{
    return g_currentRecord;
}

// ---------------------------------------------------------------------------------------------------------
// Binding and sampling

void BindTexture(int32_t handle)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    const int stage = g_State.currentStage;
    // Unbinding leaves the current handle, texture and record as they were, so a creation call
    // after it still works on the last handle bound.
    if (handle == 0)
    {
        if (device)
            device->SetTexture(DWORD(stage), nullptr);
        if (stage >= 0 && stage < kTextureStages)
            g_State.boundTexture[stage] = 0;
        return;
    }
    EnsureTable();
    if (!ValidHandle(handle))
        return;
    // The handle becomes current even when it has no device texture. That is what lets a newly
    // allocated handle be bound first and then filled by a creation method.
    g_currentHandle = handle;
    g_currentTexture = g_deviceTextures[handle];
    g_currentRecord = g_samplerRecords[handle];
    if (!g_currentTexture || !device)
        return;
    // Sampler states go through the state cache, which writes to the render system's current device.
    const bool cached = Dx9_State::Device() != nullptr;
    if (const SamplerRecord* record = cached ? g_currentRecord : nullptr)
    {
        SetSamplerParam(kParamAddressU, record->addressU);
        SetSamplerParam(kParamAddressV, record->addressV);
        SetSamplerParam(kParamAddressW, record->addressW);
        SetSamplerParam(kParamMinFilter, record->minFilter);
        SetSamplerParam(kParamMagFilter, record->magFilter);
        // Translates the record's codes for Direct3D; the creation methods store 8 for textures
        // that are to use no mip filter.
        const DWORD mip =
            record->mipFilter == 4 ? D3DTEXF_POINT : (record->mipFilter == 5 ? D3DTEXF_LINEAR : D3DTEXF_NONE);
        D3DRender::SetSamplerState(DWORD(stage), D3DSAMP_MIPFILTER, mip);
    }
    device->SetTexture(DWORD(stage), g_currentTexture);
    if (stage >= 0 && stage < kTextureStages)
        g_State.boundTexture[stage] = handle;
    // This must follow the record's own address modes, which it overrides: cube maps are clamped
    // in all three directions, whatever their record says.
    if (cached && g_currentRecord && g_currentRecord->cube)
    {
        D3DRender::SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        D3DRender::SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        D3DRender::SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    }
}

// Writes the texture's filter and clamp settings into the record, then sends them to the device.
// Mip filter and W address are not sent here; the next BindTexture sends them.
void ApplyTextureSampling(SamplerRecord* record, ITexture* texture, bool linear)
{
    if (!record || !texture)
        return;
    // A linear texture gets the same address code as one that asks for clamping, since texture
    // sizes that are not powers of two may not support wrapping on every device.
    const int32_t address = (texture->GetClamp() != 0 || linear) ? 2 : 3;
    record->addressU = address;
    record->addressV = address;
    const int32_t filter = texture->GetFilter();
    const bool mipmapped = texture->GetMipmap();
    if (filter != 0)
    {
        // With filter 1 and mipmaps the record becomes mip 5, mag 5, min 6; without mipmaps min is
        // 5. Any other nonzero filter differs only in its mip code, 8.
        record->mipFilter = filter == 1 ? 5 : 8;
        record->magFilter = 5;
        record->minFilter = mipmapped ? 6 : 5;
    }
    else
    {
        record->mipFilter = 4;
        record->magFilter = 4;
        record->minFilter = mipmapped ? 7 : 4;
    }
    // The record is already complete at this point, so without a device nothing is lost: a later
    // bind reads the same values.
    if (!Dx9_State::Device())
        return;
    SetSamplerParam(kParamAddressU, record->addressU);
    SetSamplerParam(kParamAddressV, record->addressV);
    SetSamplerParam(kParamMagFilter, record->magFilter);
    SetSamplerParam(kParamMinFilter, record->minFilter);
}

// ---------------------------------------------------------------------------------------------------------
// Texel copies and layout

void CopyTexelRows(const uint8_t* texels, size_t sourceBytes, const D3DLOCKED_RECT& locked, int32_t width,
                   int32_t height, int32_t code)
{
    // Missing texels are accepted and leave the locked memory as it is, which CreateTexture relies
    // on when a texture has none.
    if (!texels || !locked.pBits || width <= 0 || height <= 0)
        return;
    int32_t sourceTexel;
    switch (code)
    {
    case kTexelArgb32:
    case kTexelAbgr32:
        sourceTexel = 4;
        break;
    case kTexelRgb24:
        sourceTexel = 3;
        break;
    case kTexelAlphaLum16:
        sourceTexel = 2;
        break;
    case kTexel8Bit:
        sourceTexel = 1;
        break;
    default:
        // Codes without a case write nothing; callers map related codes to a listed one first, as
        // DecodeProcessedLevel does.
        return;
    }
    // This is the packed source row, which can be narrower than the one written: 64 three-byte
    // texels take 192 bytes here and fill 256 on the device.
    const size_t sourceRow = size_t(width) * size_t(sourceTexel);
    auto* dstBase = static_cast<uint8_t*>(locked.pBits);
    for (int32_t y = 0; y < height; ++y)
    {
        const size_t rowStart = size_t(y) * sourceRow;
        // Stops at the first incomplete row, so a short source fills the upper rows and leaves the
        // rest unwritten.
        if (rowStart + sourceRow > sourceBytes)
            return;
        const uint8_t* src = texels + rowStart;
        uint8_t* dst = dstBase + size_t(y) * size_t(locked.Pitch);
        switch (code)
        {
        case kTexelArgb32:
        case kTexelAlphaLum16:
            std::memcpy(dst, src, sourceRow);
            break;
        case kTexelRgb24:
            for (int32_t x = 0; x < width; ++x, src += 3, dst += 4)
            {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
            }
            break;
        case kTexel8Bit:
            // The device texture is 32-bit: each byte fills a whole texel.
            for (int32_t x = 0; x < width; ++x, dst += 4)
                std::memset(dst, src[x], 4);
            break;
        case kTexelAbgr32:
            // Exchanges the first and third bytes and keeps the second and fourth: 10 20 30 40
            // becomes 30 20 10 40.
            for (int32_t x = 0; x < width; ++x, src += 4, dst += 4)
            {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
                dst[3] = src[3];
            }
            break;
        default:
            break;
        }
    }
}

// Finds where a cell starts when every cell is stored as a whole mip chain padded to 128 bytes.
// For 8 by 8 texels of 4 bytes and levels 0, the chain is 256 + 64 + 16 + 4 = 340 bytes, padded to
// 384, so cell 2 starts at 768. Cell 0, a negative cell or an empty size gives 0.
int64_t CellDataOffset(int32_t cell, int32_t width, int32_t height, int32_t bytesPerTexel, int32_t levels,
                       bool compressed)
{
    if (cell <= 0 || width <= 0 || height <= 0)
        return 0;
    int64_t cellSize;
    if (compressed)
    {
        // Four bytes per texel stands for the 16-byte block format, and any other count for the
        // 8-byte one.
        cellSize = CompressedChainSize(width, height, bytesPerTexel == 4 ? 16 : 8, levels, true);
    }
    else
    {
        if (levels <= 0)
        {
            // The whole chain: halvings until both sides reach 0.
            levels = 0;
            for (int64_t w = width, h = height; w > 0 || h > 0; w /= 2, h /= 2)
                ++levels;
        }
        // Kept in 64 bits so the products of large sides do not overflow.
        int64_t w = width;
        int64_t h = height;
        cellSize = 0;
        for (int32_t level = 0; level < levels; ++level)
        {
            cellSize += w * h * bytesPerTexel;
            w = std::max<int64_t>(w / 2, 1);
            h = std::max<int64_t>(h / 2, 1);
        }
        cellSize = (cellSize + 127) / 128 * 128;
    }
    return int64_t(cell) * cellSize;
}

// The shorter side decides: 256 by 64 gives min(8, 6) = 6. The top level is not counted, so a 1 by
// 1 texture gives 0.
int32_t MipLevelsBelowTop(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return std::min(FloorLog2(width), FloorLog2(height));
}

// ---------------------------------------------------------------------------------------------------------
// Creation

bool CreateTexture(ITexture* texture, int32_t cell, bool reuse, bool linear)
{
    // Works on the current handle, so BindTexture must come first. The result tells whether texels
    // were found: a texture without any still gets its device texture and sampling record, but the
    // call returns false.
    IDirect3DDevice9* device = g_State.engineDevice;
    const int32_t handle = g_currentHandle;
    if (!texture || !device || !ValidHandle(handle))
        return false;
    const Texels all = TexelsOf(texture);
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    const int32_t bytesPerTexel = texture->GetBytesPerPixel();
    const int32_t across = std::max(texture->GetNumX(), 1);
    const int32_t down = std::max(texture->GetNumY(), 1);
    const bool heightMap = texture->IsHeightMap();
    const bool bump = heightMap || texture->IsNormalMap();
    const bool compressed = texture->GetCompressedSize() > 0;
    if (width <= 0 || height <= 0)
        return false;
    // All checks stand before ReplaceHandleTexture, so a refused request leaves the handle's
    // existing texture in place.
    if (bump && !SupportsBumpTextures())
        return false;

    int32_t levels = texture->GetMipmap() ? texture->GetMipmapLevels() : 1;
    // A level count of 0 keeps meaning "the whole chain"; a 1-texel side never turns a single level into it.
    levels = std::min(levels, std::max(MipLevelsBelowTop(width, height), 1));
    int32_t code;
    if (bump)
    {
        code = kTexelArgb32;
    }
    else if (compressed)
    {
        code = texture->GetCompressedFormat();
    }
    else
    {
        code = texture->GetFormat();
        // Sides that are not powers of two force the linear path, which means a single level and
        // clamped addressing.
        if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
            linear = true;
    }
    if (linear)
        levels = 1;

    // Reuse needs an existing 2D texture and does not compare size or format, so the caller must
    // know that they still match. Otherwise a new texture is made.
    IDirect3DTexture9* target = reuse ? As2D(g_deviceTextures[handle]) : nullptr;
    SamplerRecord* record = nullptr;
    if (!target)
    {
        record = ReplaceHandleTexture(handle);
        const HRESULT hr =
            device->CreateTexture(UINT(width), UINT(height), levels == 1 ? 1 : 0, 0,
                                  DeviceFormatFor(texture, code), D3DPOOL_MANAGED, &target, nullptr);
        if (Failed(hr) || !target)
        {
            CheckHResult(hr, kSourceFile, __LINE__);
            return false;
        }
        StoreHandleTexture(handle, target);
    }
    else
    {
        record = EnsureRecord(handle);
    }

    // One cell of a texture of several cells is cut out of the whole image.
    Texels source = all;
    std::vector<uint8_t> cellTexels;
    // Compressed images skip this step, since blocks cannot be cut by rows of texels.
    if (across * down > 1 && !compressed && source.data)
    {
        const int64_t cellCount = int64_t(across) * down;
        const int64_t cellBytes = int64_t(width) * height * bytesPerTexel;
        const int64_t imageBytes = cellBytes * across * down;
        // A cell number outside the grid, or a texel size of 0, yields no texels rather than a
        // neighbouring cell's.
        if (cell < 0 || cell >= cellCount || bytesPerTexel <= 0)
        {
            source = {};
        }
        else if (imageBytes > int64_t(source.size))
        {
            // An image of exactly one cell (a procedural texture computes at the size of a cell) fills every
            // cell; any other short image gives no texels.
            source = cellBytes == int64_t(source.size) ? source : Texels{};
        }
        else
        {
            // For an image 4 cells across and 2 down, with cells of 64 by 64 and 4 bytes, a row is
            // 256 bytes and an image row 1024. Cell 5 has column 1 and row 1, so it starts 256
            // bytes into image row 64.
            const size_t rowBytes = size_t(width) * size_t(bytesPerTexel);
            const size_t imageRow = rowBytes * size_t(across);
            const size_t x = size_t(cell % across) * rowBytes;
            const size_t y = size_t(cell / across) * size_t(height);
            cellTexels.resize(rowBytes * size_t(height));
            for (int32_t row = 0; row < height; ++row)
                std::memcpy(&cellTexels[size_t(row) * rowBytes],
                            source.data + (y + size_t(row)) * imageRow + x, rowBytes);
            source = {cellTexels.data(), cellTexels.size()};
        }
    }
    if (heightMap && source.data)
    {
        // The source may point into cellTexels itself; the new map is built completely before the
        // assignment replaces that memory, and source is then pointed at the result.
        cellTexels = HeightToNormalMap(source.data, source.size, width, height, width, height,
                                       texture->GetBumpMapScaling());
        source = {cellTexels.empty() ? nullptr : cellTexels.data(), cellTexels.size()};
    }

    const DWORD levelCount = target->GetLevelCount();
    D3DLOCKED_RECT locked{};
    if (Succeeded(target->LockRect(0, &locked, nullptr, 0)))
    {
        if (compressed && !bump)
        {
            const int32_t blockRows = std::max(1, (height + 3) / 4);
            // For compressed formats the pitch spans one row of blocks, so it is multiplied by
            // block rows and not by texel rows.
            const int64_t levelBytes = int64_t(locked.Pitch) * blockRows;
            if (source.data)
                std::memcpy(locked.pBits, source.data,
                            size_t(std::min<int64_t>(levelBytes, int64_t(source.size))));
        }
        else
        {
            CopyTexelRows(source.data, source.size, locked, width, height, code);
        }
        target->UnlockRect(0);
    }

    if (levelCount > 1)
    {
        if (bump)
        {
            // Normal maps keep their own downsampler: a box filter would shorten the normals.
            std::vector<uint8_t> previous;
            if (source.data)
                previous.assign(source.data, source.data + source.size);
            int32_t w = width;
            int32_t h = height;
            // Each level is reduced from the one before it, and the loop ends at 1 by 1 or when a
            // reduction returns nothing.
            for (DWORD level = 1; level < levelCount && (w > 1 || h > 1) && !previous.empty(); ++level)
            {
                const int32_t nw = std::max(w / 2, 1);
                const int32_t nh = std::max(h / 2, 1);
                previous = ReduceNormalMap(previous.data(), previous.size(), w, h, nw, nh);
                w = nw;
                h = nh;
                // Even if a level cannot be locked, the reduction has already moved on, so the
                // following levels still get their proper contents.
                if (Succeeded(target->LockRect(level, &locked, nullptr, 0)))
                {
                    CopyTexelRows(previous.data(), previous.size(), locked, w, h, kTexelArgb32);
                    target->UnlockRect(level);
                }
            }
        }
        else
        {
            CheckHResult(D3DXFilterTexture(target, nullptr, 0, D3DX_FILTER_BOX), kSourceFile, __LINE__);
        }
    }

    // Set again because a reused texture does not pass through StoreHandleTexture, and its record
    // may have been created only now.
    g_currentRecord = record;
    ApplyTextureSampling(record, texture, linear);
    return source.data != nullptr;
}

// Gives an existing 2D texture fresh sampling settings without touching its texels or device
// object. False means the handle holds no 2D texture and nothing was changed.
bool ReuseTexture(ITexture* texture, int32_t handle, bool linear)
{
    if (!texture || !ValidHandle(handle) || !As2D(g_deviceTextures[handle]))
        return false;
    // The scratch state BindTexture leaves on a handle without a device texture, then CreateTexture's: the
    // handle current with its texture, its record back to the defaults with the texture's sampling.
    g_currentHandle = handle;
    g_currentTexture = g_deviceTextures[handle];
    SamplerRecord*& record = g_samplerRecords[handle];
    if (record)
        *record = SamplerRecord{};
    else
        record = new SamplerRecord;
    const bool bump = texture->IsHeightMap() || texture->IsNormalMap();
    const bool compressed = texture->GetCompressedSize() > 0;
    if (!bump && !compressed)
    {
        // As CreateTexture, which settles a derived format code on the texture here.
        texture->GetFormat();
        // Must reach the same linear setting as CreateTexture, or the reused texture would be
        // sampled with other address modes than when it was made.
        if (!IsPowerOfTwo(texture->GetWidth()) || !IsPowerOfTwo(texture->GetHeight()))
            linear = true;
    }
    g_currentRecord = record;
    ApplyTextureSampling(record, texture, linear);
    return true;
}

int32_t CreateProcessedTexture(ITexture* texture, int32_t cell, bool linear)
{
    if (!texture)
        return 0;
    return CreateProcessedFrom(texture, cell, linear, TexelsOf(texture));
}

namespace
{

// Builds the current handle's 2D texture from processed texels: skip to the cell, upload the
// stored levels, then generate the rest. Returns 1 on success and 0 on failure. The texels come in
// separately so that CreateProcessedVolumeTexture can hand over those it already holds.
int32_t CreateProcessedFrom(ITexture* texture, int32_t cell, bool linear, Texels texels)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    const int32_t handle = g_currentHandle;
    if (!device || !ValidHandle(handle))
        return 0;
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    const int32_t bytesPerTexel = texture->GetBytesPerPixel();
    const bool bump = texture->IsHeightMap() || texture->IsNormalMap();
    const bool compressed = texture->GetCompressedSize() > 0;
    const int32_t storedLevels = texture->GetMipmapLevels();
    if (width <= 0 || height <= 0)
        return 0;
    int32_t levels = texture->GetMipmap() ? storedLevels : 1;
    if (bump && !SupportsBumpTextures())
        return 0;
    // From here on the old texture is gone, so a failed creation below leaves the handle with a
    // default record and no device texture.
    SamplerRecord* record = ReplaceHandleTexture(handle);

    const int32_t code = ProcessedCode(texture, bump, compressed);
    if (!bump && !compressed && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
    {
        linear = true;
        OutputDebugStringA("D3DRender::CreateProcessedTexture(): Linear texture format is used!\n");
    }
    if (linear)
        levels = 1;

    // The offset uses the stored level count rather than the reduced one: a linear texture uploads
    // one level, yet its cells are still spaced by the whole chain in memory.
    const int32_t cells = std::max(texture->GetNumX(), 1) * std::max(texture->GetNumY(), 1);
    if (cells > 1)
        texels =
            Advance(texels, CellDataOffset(cell, width, height, bytesPerTexel, storedLevels, compressed));

    IDirect3DTexture9* target = nullptr;
    HRESULT hr =
        device->CreateTexture(UINT(width), UINT(height), levels == 1 ? 1 : 0, 0,
                              ProcessedDeviceFormatFor(texture, code), D3DPOOL_MANAGED, &target, nullptr);
    if (Failed(hr) || !target)
    {
        CheckHResult(hr, kSourceFile, 5242);
        return 0;
    }
    StoreHandleTexture(handle, target);

    const DWORD levelCount = target->GetLevelCount();
    // The stored levels are limited once more by what the device really created, so no level is
    // requested beyond its chain.
    const int32_t upload = std::min<int32_t>(
        levels == 1 ? 1 : UploadLevels(texture, levels, compressed, width, height), int32_t(levelCount));
    Texels source = texels;
    for (int32_t level = 0; level < upload; ++level)
    {
        const int64_t levelSize = ProcessedLevelSize(width, height, level, bytesPerTexel, code);
        IDirect3DSurface9* surface = nullptr;
        hr = target->GetSurfaceLevel(UINT(level), &surface);
        if (Failed(hr) || !surface)
        {
            CheckHResult(hr, kSourceFile, 5262);
            break;
        }
        D3DLOCKED_RECT locked{};
        hr = surface->LockRect(&locked, nullptr, 0);
        if (Succeeded(hr))
        {
            DecodeProcessedLevel(source, levelSize, std::max(width >> level, 1), std::max(height >> level, 1),
                                 code, locked);
            surface->UnlockRect();
        }
        else
        {
            CheckHResult(hr, kSourceFile, 5267);
        }
        surface->Release();
        // Moves on even when the lock failed, so each later level still reads its own texels. Once
        // the data runs out the span is empty and the decoder writes nothing.
        source = Advance(source, levelSize);
    }
    if (upload < int32_t(levelCount))
    {
        // One-byte texels are not averaged: point filtering picks existing values for the
        // generated levels.
        const DWORD filter = (code == kTexel8Bit || code == kTexelLum8) ? D3DX_FILTER_POINT : D3DX_FILTER_BOX;
        // The last uploaded level is the source for the generated ones: with four uploads, levels
        // 4 and up are made from level 3.
        CheckHResult(D3DXFilterTexture(target, nullptr, UINT(std::max(upload - 1, 0)), filter), kSourceFile,
                     __LINE__);
    }

    record->kind = 4;
    record->created = 1;
    g_currentRecord = record;
    ApplyTextureSampling(record, texture, linear);
    return 1;
}

} // namespace

// Uses the width as the edge for all six faces and reads the faces one after another, each with
// its own mip chain. Smaller levels that were not uploaded are filtered from the last uploaded
// one.
bool CreateCubeTextureFromTexels(ITexture* texture)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    const int32_t handle = g_currentHandle;
    if (!texture || !device || !ValidHandle(handle))
        return false;
    const int32_t edge = texture->GetWidth();
    const int32_t bytesPerTexel = texture->GetBytesPerPixel();
    const bool bump = texture->IsHeightMap() || texture->IsNormalMap();
    const bool compressed = texture->GetCompressedSize() > 0;
    if (edge <= 0)
        return false;
    const int32_t levels = texture->GetMipmap() ? texture->GetMipmapLevels() : 1;
    const int32_t code = ProcessedCode(texture, bump, compressed);

    // The cube is held in a local pointer until it is filled, so if its creation fails the handle
    // keeps its previous texture and record.
    IDirect3DCubeTexture9* cube = nullptr;
    const HRESULT hr = D3DXCreateCubeTexture(device, UINT(edge), levels == 1 ? 1 : 0, 0,
                                             ProcessedDeviceFormatFor(texture, code), D3DPOOL_MANAGED, &cube);
    if (Failed(hr) || !cube)
    {
        CheckHResult(hr, kSourceFile, 4393);
        return false;
    }
    const DWORD levelCount = cube->GetLevelCount();
    const int32_t upload = std::min<int32_t>(
        levels == 1 ? 1 : UploadLevels(texture, levels, compressed, edge, edge), int32_t(levelCount));
    const Texels all = TexelsOf(texture);
    int64_t faceStart = 0;
    for (int32_t face = 0; face < 6; ++face)
    {
        int64_t offset = faceStart;
        for (int32_t level = 0; level < upload; ++level)
        {
            // For a 64-texel DXT1 edge with 3 bytes per texel and four uploaded levels, a face
            // takes 2048 + 512 + 128 + 32 = 2720 bytes, which rounds up to 2816 for the next
            // face's start.
            const int64_t levelSize = ProcessedLevelSize(edge, edge, level, bytesPerTexel, code);
            IDirect3DSurface9* surface = nullptr;
            HRESULT result = cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), UINT(level), &surface);
            if (Failed(result) || !surface)
            {
                CheckHResult(result, kSourceFile, 4418);
                break;
            }
            D3DLOCKED_RECT locked{};
            result = surface->LockRect(&locked, nullptr, 0);
            if (Succeeded(result))
            {
                const int32_t side = std::max(edge >> level, 1);
                DecodeProcessedLevel(Advance(all, offset), levelSize, side, side, code, locked);
                surface->UnlockRect();
            }
            else
            {
                CheckHResult(result, kSourceFile, 4421);
            }
            surface->Release();
            offset += levelSize;
        }
        // Each face starts on a 128-byte boundary counted from the previous face's start.
        faceStart += (offset - faceStart + 127) / 128 * 128;
    }
    if (upload < int32_t(levelCount))
        CheckHResult(D3DXFilterTexture(cube, nullptr, UINT(upload - 1), D3DX_FILTER_BOX), kSourceFile,
                     __LINE__);

    // Only now does the old texture go. The record has to be filled after this call, which resets
    // it to the defaults.
    SamplerRecord* record = ReplaceHandleTexture(handle);
    StoreHandleTexture(handle, cube);
    record->cube = 1;
    record->created = 1;
    record->addressU = 1;
    record->addressV = 1;
    // The choice of minification filter rests on the levels the device created, not on the count
    // the texture asked for.
    SetFiltersFromFilterValue(record, texture->GetFilter(), levelCount == 1);
    g_currentRecord = record;
    return true;
}

bool CreateVolumeTexture(ITexture* texture, int32_t cell, bool reuse, bool linear)
{
    if (!texture)
        return false;
    // The file range is used as the volume's depth, one slice per file. Zero or less means there
    // is no depth, so the texture is made as a plain 2D one.
    const int32_t slices = texture->GetFileRange();
    if (slices <= 0)
        return CreateTexture(texture, cell, reuse, linear);
    IDirect3DDevice9* device = g_State.engineDevice;
    const int32_t handle = g_currentHandle;
    if (!device || !ValidHandle(handle))
        return false;
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    if (width <= 0 || height <= 0)
        return false;
    const int32_t code = texture->GetFormat();

    SamplerRecord* record = ReplaceHandleTexture(handle);
    IDirect3DVolumeTexture9* volume = nullptr;
    const HRESULT hr =
        device->CreateVolumeTexture(UINT(width), UINT(height), UINT(slices), 1, 0,
                                    DeviceFormatFor(texture, code), D3DPOOL_MANAGED, &volume, nullptr);
    // The record is marked as a volume before the result is checked, so after a failure it already
    // describes a volume while the handle has no device texture.
    record->volume = 1;
    record->created = 0;
    record->addressW = 2;
    SetFiltersFromFilterValue(record, texture->GetFilter(), true);
    g_currentRecord = record;
    if (Failed(hr) || !volume)
    {
        CheckHResult(hr, kSourceFile, __LINE__);
        return false;
    }
    StoreHandleTexture(handle, volume);
    D3DLOCKED_BOX box{};
    if (Succeeded(volume->LockBox(0, &box, nullptr, 0)))
    {
        // One level is created and filled; minification uses the single-level codes, as no smaller
        // volume levels exist.
        CopyPlainSlices(TexelsOf(texture), box, width, height, slices, texture->GetBytesPerPixel(), code,
                        texture->IsFormat8Bit());
        volume->UnlockBox(0);
    }
    return true;
}

// Falls back to a processed 2D texture both when there are no slices and when the device refuses
// the volume. The cell number matters only to that fallback.
bool CreateProcessedVolumeTexture(ITexture* texture, int32_t cell)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    const int32_t handle = g_currentHandle;
    if (!texture || !device || !ValidHandle(handle))
        return false;
    // Fetched once and passed on to the 2D fallback, so the texture is not asked for its texels a
    // second time.
    const Texels texels = TexelsOf(texture);
    const int32_t slices = texture->GetFileRange();
    if (slices <= 0)
        return CreateProcessedFrom(texture, cell, false, texels) != 0;
    const int32_t width = texture->GetWidth();
    const int32_t height = texture->GetHeight();
    const int32_t bytesPerTexel = texture->GetBytesPerPixel();
    const bool bump = texture->IsHeightMap() || texture->IsNormalMap();
    const bool compressed = texture->GetCompressedSize() > 0;
    if (width <= 0 || height <= 0)
        return false;
    const int32_t code = ProcessedCode(texture, bump, compressed);

    SamplerRecord* record = ReplaceHandleTexture(handle);
    IDirect3DVolumeTexture9* volume = nullptr;
    const HRESULT hr = device->CreateVolumeTexture(UINT(width), UINT(height), UINT(slices), 1, 0,
                                                   ProcessedDeviceFormatFor(texture, code), D3DPOOL_MANAGED,
                                                   &volume, nullptr);
    if (Failed(hr) || !volume)
    {
        D3DLogPrintf("3D Texture Can't Be Created: %s [%i levels]\n", texture->GetName(), slices);
        // The 2D path replaces the handle's record again, so nothing set up for the volume
        // remains.
        return CreateProcessedFrom(texture, cell, false, texels) != 0;
    }
    StoreHandleTexture(handle, volume);
    record->volume = 1;
    record->created = 1;
    record->addressW = 2;
    SetFiltersFromFilterValue(record, texture->GetFilter(), true);
    g_currentRecord = record;

    // Slices are laid out like the cells of a processed texture.
    const int64_t sliceStride =
        CellDataOffset(1, width, height, bytesPerTexel, texture->GetMipmapLevels(), compressed);
    // The stride includes padding and any stored smaller levels, while this size covers the top
    // level alone, the only one the volume has.
    const int64_t sliceSize = ProcessedLevelSize(width, height, 0, bytesPerTexel, code);
    D3DLOCKED_BOX box{};
    if (Succeeded(volume->LockBox(0, &box, nullptr, 0)))
    {
        for (int32_t s = 0; s < slices; ++s)
        {
            // Stops at the first slice that starts past the end of the texels; the remaining
            // slices keep whatever the locked memory held.
            const Texels slice = Advance(texels, int64_t(s) * sliceStride);
            if (!slice.data)
                break;
            const D3DLOCKED_RECT rect{box.RowPitch,
                                      static_cast<uint8_t*>(box.pBits) + size_t(s) * size_t(box.SlicePitch)};
            DecodeProcessedLevel(slice, sliceSize, width, height, code, rect);
        }
        volume->UnlockBox(0);
    }
    return true;
}

// The texels of a normalization cube map of `edge` texels a side, face after face, row after row (X8R8G8B8).
// Every device rebuilds the map (each load of a game makes the textures again), so the texels of the last
// edge asked for are computed once and kept.
static const std::vector<uint8_t>& NormalizationTexels(int32_t edge)
{
    // One buffer is shared by all calls, so a returned reference shows the new contents once
    // another edge is requested. The edge must be positive, which CreateNormalizationCubeMap
    // checks.
    static std::vector<uint8_t> texels;
    static int32_t computedEdge = 0;
    if (computedEdge == edge)
        return texels;
    texels.assign(size_t(6) * size_t(edge) * size_t(edge) * 4, 0);
    // An edge of 1 has no spread of directions: its one texel points straight through each face.
    const float scale = edge > 1 ? 2.0f / float(edge - 1) : 0.0f;
    for (int face = 0; face < 6; ++face)
    {
        for (int32_t j = 0; j < edge; ++j)
        {
            uint8_t* row = texels.data() + (size_t(face) * size_t(edge) + size_t(j)) * size_t(edge) * 4;
            for (int32_t i = 0; i < edge; ++i)
            {
                // Spreads the texels from -1 to 1 with both ends included: an edge of 3 has a
                // scale of 1, so positions 0, 1 and 2 give -1, 0 and 1.
                const float s = edge > 1 ? float(i) * scale - 1.0f : 0.0f;
                const float t = edge > 1 ? float(j) * scale - 1.0f : 0.0f;
                float v[3];
                // Turns the position on a face into a direction following Direct3D's cube face
                // orientation. One component is always 1 or -1, so the length below is at least 1
                // and the division is never by zero.
                switch (face)
                {
                case D3DCUBEMAP_FACE_POSITIVE_X:
                    v[0] = 1.0f, v[1] = -t, v[2] = -s;
                    break;
                case D3DCUBEMAP_FACE_NEGATIVE_X:
                    v[0] = -1.0f, v[1] = -t, v[2] = s;
                    break;
                case D3DCUBEMAP_FACE_POSITIVE_Y:
                    v[0] = s, v[1] = 1.0f, v[2] = t;
                    break;
                case D3DCUBEMAP_FACE_NEGATIVE_Y:
                    v[0] = s, v[1] = -1.0f, v[2] = -t;
                    break;
                case D3DCUBEMAP_FACE_POSITIVE_Z:
                    v[0] = s, v[1] = -t, v[2] = 1.0f;
                    break;
                default:
                    v[0] = -s, v[1] = -t, v[2] = -1.0f;
                    break;
                }
                const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                // Maps -1 to 1 onto 0 to 255 and drops the fraction, so 0 becomes 127. The centre
                // of the positive X face, direction (1, 0, 0), is stored as 0x7FFF7F7F.
                const uint32_t r = uint32_t((v[0] / length + 1.0f) * 127.5f);
                const uint32_t g = uint32_t((v[1] / length + 1.0f) * 127.5f);
                const uint32_t b = uint32_t((v[2] / length + 1.0f) * 127.5f);
                const uint32_t texel =
                    (0x7Fu << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
                bytecursor::StoreU32(row + size_t(i) * 4, texel);
            }
        }
    }
    // Recorded only after the buffer is full, so the early return above hands out finished texels.
    computedEdge = edge;
    return texels;
}

// Fills the current handle with a single-level cube map whose colours encode unit directions. The
// old texture is dropped before creation, so a failure leaves the handle with its new record and
// no device texture.
bool CreateNormalizationCubeMap(int32_t edge)
{
    IDirect3DDevice9* device = g_State.engineDevice;
    const int32_t handle = g_currentHandle;
    if (!device || !ValidHandle(handle) || edge <= 0)
        return false;
    SamplerRecord* record = ReplaceHandleTexture(handle);
    record->addressU = 2;
    record->addressV = 2;
    record->mipFilter = 5;
    record->magFilter = 5;
    record->minFilter = 5;
    record->cube = 1;
    g_currentRecord = record;

    IDirect3DCubeTexture9* cube = nullptr;
    const HRESULT hr =
        device->CreateCubeTexture(UINT(edge), 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr);
    if (Failed(hr) || !cube)
    {
        CheckHResult(hr, kSourceFile, __LINE__);
        return false;
    }
    StoreHandleTexture(handle, cube);
    const std::vector<uint8_t>& texels = NormalizationTexels(edge);
    const size_t rowBytes = size_t(edge) * 4;
    for (int face = 0; face < 6; ++face)
    {
        D3DLOCKED_RECT locked{};
        // A face that cannot be locked is skipped and the others are still filled; the call
        // reports success all the same.
        if (Failed(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, 0)))
            continue;
        // Faces lie one after another: with an edge of 4 each takes 4 * 16 = 64 bytes, so face 2
        // starts at byte 128.
        const uint8_t* source = texels.data() + size_t(face) * size_t(edge) * rowBytes;
        for (int32_t j = 0; j < edge; ++j)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + size_t(j) * size_t(locked.Pitch),
                        source + size_t(j) * rowBytes, rowBytes);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
    }
    return true;
}

} // namespace D3DRender

// Stands outside the D3DRender namespace and creates nothing; it only writes a line to the
// debugger output.
void CreateCubeTexture()
{
    OutputDebugStringA("CreateCubeTexture() Used!\n");
}

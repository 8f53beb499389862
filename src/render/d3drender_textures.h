// D3DRender's device textures: the texture table (one device texture and one sampler record per texture
// handle), binding a handle on a texture stage, the device formats with their per-format texel copies, and
// the creation of 2D, cube and volume device textures from plain and from processed (binary) texels,
// including mip generation and the normalisation cube map.
//
// Engine textures (ITexture) own their texels; D3DRender owns the device textures made from them. The
// texture module allocates and frees handles and decides which creation to call: it binds the handle first
// (BindTexture), and every creation then works on the current handle. Device textures live in the managed
// pool and survive a device reset; the table is emptied when the engine gives up its device.
//
// Texels come from data files: every creation checks sizes, cell offsets and level sizes against the texel
// buffer (ITexture::GetTexelSize) and never reads outside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/d3drender.h"

class ITexture;

namespace D3DRender
{

// Texel format codes of engine textures: the index into the table of device formats.
enum TexelFormat : int32_t
{
    kTexelArgb32 = 0,      // A8R8G8B8, 4 bytes a texel
    kTexelRgb24 = 1,       // X8R8G8B8, stored 3 bytes a texel
    kTexelAlphaLum16 = 2,  // A8L8, 2 bytes a texel
    kTexel8Bit = 3,        // one byte a texel, made 32-bit on upload
    kTexelAbgr32 = 4,      // A8B8G8R8, 4 bytes with the first and third exchanged on upload
    kTexelLum8 = 5,        // L8, 1 byte a texel
    kTexelAlphaLum16b = 6, // A8L8, 2 bytes a texel
    kTexelDxt1 = 7,        // 8 bytes per 4x4 block
    kTexelDxt5 = 8,        // 16 bytes per 4x4 block
    kTexelArgb16 = 9,      // A4R4G4B4, 2 bytes a texel
};
constexpr int32_t kTexelFormatCount = 10;

// The device format of a texel format code; D3DFMT_UNKNOWN outside the table.
D3DFORMAT DeviceFormatOf(int32_t code);

// Per-handle sampling: what BindTexture applies to the stage. Kinds are sampler kinds (SetSamplerParam):
// 1 or 2 clamp, 3 wrap; mip kind 4 point, 5 linear, anything else none.
struct SamplerRecord
{
    int32_t kind = 0;    // 4 after a processed creation
    int32_t created = 0; // 1 once a device texture was made for the handle
    int32_t cube = 0;    // binding forces clamp on U, V and W
    int32_t volume = 0;
    int32_t addressU = 3;
    int32_t addressV = 3;
    int32_t addressW = 3;
    int32_t mipFilter = 5;
    int32_t magFilter = 5;
    int32_t minFilter = 5;
};

// Handles 1..15 exist (free) from the start; handle 0 is never a texture.
constexpr int32_t kInitialTextureHandles = 16;

// ---------------------------------------------------------------------------------------------------------
// The texture table

// Empties the table, releasing every device texture and record, and makes handles 1..15 free again. Runs
// at initialisation and when the engine gives up its device (not on a reset of the same device).
void ResetTextureTable();
// A free handle (searched from 1) with a new default sampler record; the table grows when none is free.
int32_t AllocateTextureHandle();
// Gives a handle back: its device texture is unbound from every stage the engine device has it on (and
// those stages' bound-texture entries cleared), then released; the record is freed and the slot reusable.
void FreeTextureHandle(int32_t handle);
// What FreeTextureHandle does to the binding state (unbound from every stage, no longer current), while the
// handle keeps its device texture and record: a texture set aside to be taken over again by ReuseTexture.
// FreeTextureHandle still gives it back.
void SetTextureHandleAside(int32_t handle);
// Slots in the table (handle 0 included).
int32_t GetTextureTableCount();
// The device texture / sampler record of a handle; null for none or a handle outside the table.
IDirect3DBaseTexture9* GetDeviceTexture(int32_t handle);
SamplerRecord* GetSamplerRecord(int32_t handle);

// Scratch state of the last bind or creation.
int32_t GetCurrentTextureHandle();
IDirect3DBaseTexture9* GetCurrentDeviceTexture();
SamplerRecord* GetCurrentSamplerRecord();

// ---------------------------------------------------------------------------------------------------------
// Binding and sampling

// Binds a handle on the current stage. Handle 0 unbinds the stage (and clears its bound-texture entry).
// Otherwise the handle becomes current; when it has a device texture, its record's address and filter kinds
// are applied, the texture set and the stage's bound-texture entry written; a cube record then forces clamp
// on U, V and W. A handle without a device texture leaves the stage as it was.
void BindTexture(int32_t handle);

// Derives a record's address and filter kinds from the texture (clamped when the texture clamps or linear is
// set, else wrapped; filters from its filter value and mipmap flag) and applies U, V, mag and min to the
// current stage.
void ApplyTextureSampling(SamplerRecord* record, ITexture* texture, bool linear);

// ---------------------------------------------------------------------------------------------------------
// Texel copies and layout

// Writes `height` rows of `width` texels of a format code into a locked rectangle, row by row at its pitch:
// 0 copies 4 bytes a texel; 1 expands 3-byte texels to 4 with alpha 255; 2 copies 2 bytes; 3 writes each
// byte to all four bytes of a 32-bit texel (8-bit textures are made 32-bit); 4 copies 4-byte texels with the
// first and third byte exchanged; any other code writes nothing. Rows the source does not fully hold
// (`sourceBytes`) are not written.
void CopyTexelRows(const uint8_t* texels, size_t sourceBytes, const D3DLOCKED_RECT& locked, int32_t width,
                   int32_t height, int32_t code);

// Byte offset of a cell's data in processed texels: for compressed texels cell x the size of the compressed
// mip chain (16-byte blocks for 4 bytes a texel, else 8); otherwise cell x the bytes of its levels (0: down
// to 1 x 1) rounded up to 128.
int64_t CellDataOffset(int32_t cell, int32_t width, int32_t height, int32_t bytesPerTexel, int32_t levels,
                       bool compressed);

// Mip levels below the top of a width x height texture: min(floor(log2 width), floor(log2 height)).
int32_t MipLevelsBelowTop(int32_t width, int32_t height);

// ---------------------------------------------------------------------------------------------------------
// Creation (all on the current handle)

// The plain creation: from the texture's cell `cell` of plain texels. With reuse the current handle's
// device texture is filled instead of replaced (procedural textures refresh every frame this way). Height
// maps become normal maps with the texture's bump scaling and get their own mip chain; other textures get
// theirs from a box filter. A bump texture on a device without bump textures is not created. False when
// no device texture holds the texels afterwards.
bool CreateTexture(ITexture* texture, int32_t cell, bool reuse, bool linear);
// The processed creation from swizzled binary texels, with their stored mip levels (the rest generated).
// Nonzero on success.
int32_t CreateProcessedTexture(ITexture* texture, int32_t cell, bool linear);
// Takes over a handle whose 2D device texture CreateTexture made from the same texels and information, in
// place of making it again: the handle becomes current and its record is set as CreateTexture sets it.
// False when the handle has no 2D device texture.
bool ReuseTexture(ITexture* texture, int32_t handle, bool linear);
// A cube texture from processed texels: six faces of edge = the texture's width, each face padded to 128
// bytes.
bool CreateCubeTextureFromTexels(ITexture* texture);
// A volume texture of GetFileRange() slices from plain texels; a texture without slices goes to
// CreateTexture.
bool CreateVolumeTexture(ITexture* texture, int32_t cell, bool reuse, bool linear);
// A volume texture from processed texels; when the device refuses it the log says so and a 2D texture is
// made from the same texels instead.
bool CreateProcessedVolumeTexture(ITexture* texture, int32_t cell);
// The normalisation cube map of edge n for the current handle: each texel holds the unit direction towards
// it, biased to 0..255, alpha 0x7F.
bool CreateNormalizationCubeMap(int32_t edge);

} // namespace D3DRender

// Cube maps are only made from processed texels; this entry of plain texels reports its use on the
// debugger output and does nothing else.
void CreateCubeTexture();

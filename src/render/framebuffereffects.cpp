/*
 * Runs full-screen effects over the finished frame: focus trails, a colour ramp, bloom, a plain
 * copy, depth of field and a tint. Setters store parameters in one shared state, and
 * RunFrameBufferEffects reads it with a bit mask to choose the passes. A pass samples a copy of
 * the back buffer taken just before it, so later effects build on the output of earlier ones. The
 * targets must be created first, since without the screen texture nothing runs, and those in the
 * default pool must be released before a device reset. Bloom tables are rebuilt lazily, when a
 * stale flag is found set.
 */
#include "render/framebuffereffects.h"

#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_gamma.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/immrender.h"
#include "render/itexture.h"
#include "render/rendersystem.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "base/settingsserializer.h"

#include <algorithm>
#include <cmath>

namespace D3DRender
{
namespace
{
// Focus trails and depth of field both render into this small target, so it holds the picture of
// whichever wrote last.
constexpr UINT kAccumulationWidth = 200;
constexpr UINT kAccumulationHeight = 150;
// The first three sizes halve step by step. The last equals the third, so the blur reads and
// writes at the same resolution without drawing into the texture it samples.
constexpr UINT kBloomTargetWidth[4] = {320, 160, 80, 80};
constexpr UINT kBloomTargetHeight[4] = {240, 120, 60, 60};
// Red and blue tables are columns, the green one a row, as the bright pass looks them up.
constexpr UINT kBloomTableWidth[3] = {1, 256, 1};
constexpr UINT kBloomTableHeight[3] = {256, 1, 256};

// The switches and parameters survive a release of the targets; the device objects below them are
// owned here and released by ReleaseFrameBufferTargets. The effect textures are borrowed pointers.
struct EffectState
{
    bool trailsAllowed = true;
    bool trailsOn = false;
    // Set when trails are switched on, because the accumulation target then holds no picture of
    // this run of trails yet. Cleared once one has been stored.
    bool trailsFirstFrame = true;
    float trailStrength = 0.75f;
    // Set when the screen targets are made and cleared by EndEffectFrame. While set, the contents
    // of the accumulation target are undefined and must not be blended into the frame.
    bool targetsFresh = true;
    bool tintOn = false;
    Vector tintA{1.0f, 1.0f, 1.0f};
    Vector tintB{1.0f, 1.0f, 1.0f};
    float amountA = 0.0f;
    float amountB = 0.0f;
    bool depthOfFieldOn = false;
    // Thresholds for red, green and blue as fractions of full brightness, then the gain.
    float bloom[4] = {0.92f, 0.85f, 0.85f, 2.0f};
    bool bloomStale = true;
    ITexture* effectTextures[3] = {nullptr, nullptr, nullptr};

    IDirect3DTexture9* screen = nullptr;
    IDirect3DTexture9* accumulation = nullptr;
    IDirect3DSurface9* depth = nullptr;
    IDirect3DTexture9* bloomTables[3] = {nullptr, nullptr, nullptr};
    IDirect3DTexture9* bloomTargets[4] = {nullptr, nullptr, nullptr, nullptr};
    UINT screenWidth = 0;
    UINT screenHeight = 0;
};

EffectState s_fx;
FrameBufferEffectStats s_stats;

template <class T> void ReleaseObject(T*& object)
{
    if (object)
    {
        object->Release();
        object = nullptr;
    }
}

// An unknown name binds nothing and leaves the previous program in place.
void FxBindProgram(const char* name)
{
    if (VertexProgram* program = VertexProgramManager::Get().Find(name))
        program->Bind();
}

void BindStage(DWORD stage, IDirect3DBaseTexture9* texture)
{
    if (IDirect3DDevice9* device = GetEngineDevice())
        device->SetTexture(stage, texture);
    // What D3DRender believes bound is no longer so.
    SetBoundTextureCache(int(stage), 0);
}

// Bind is called with the wanted stage made current, and the caller's stage is put back
// afterwards. A null texture empties the stage, so nothing from an earlier pass is sampled by
// mistake.
void BindEffectTexture(DWORD stage, ITexture* texture)
{
    if (!texture)
    {
        BindStage(stage, nullptr);
        return;
    }
    const int previous = GetCurrentStage();
    SetCurrentStage(int(stage));
    texture->Bind();
    SetCurrentStage(previous);
}

void UnbindStages()
{
    for (DWORD stage = 0; stage < 4; ++stage)
        BindStage(stage, nullptr);
}

void LinearStage(DWORD stage)
{
    D3DRender::SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    D3DRender::SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
}

void ClampStage(DWORD stage)
{
    D3DRender::SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DRender::SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
}

void SetPixelConstant(UINT reg, float x, float y, float z, float w)
{
    const float values[4] = {x, y, z, w};
    if (IDirect3DDevice9* device = GetEngineDevice())
        device->SetPixelShaderConstantF(reg, values, 1);
}

// The caller owns the returned reference and must release it. Null stands for a missing texture as
// well as for a failed query.
IDirect3DSurface9* SurfaceOf(IDirect3DTexture9* texture)
{
    IDirect3DSurface9* surface = nullptr;
    if (texture && texture->GetSurfaceLevel(0, &surface) != D3D_OK)
        surface = nullptr;
    return surface;
}

// The back buffer into the screen texture, unfiltered.
void CopyToScreen()
{
    IDirect3DDevice9* device = GetEngineDevice();
    IDirect3DSurface9* back = nullptr;
    if (!device || device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK || !back)
        return;
    if (IDirect3DSurface9* target = SurfaceOf(s_fx.screen))
    {
        // No filter is needed, because CreateScreenTargets sizes the screen texture after the back
        // buffer and the texels map one to one.
        device->StretchRect(back, nullptr, target, nullptr, D3DTEXF_NONE);
        target->Release();
        ++s_stats.copies;
    }
    back->Release();
}

// The full-screen quad as a fan, through the immediate stream of `format`: `sets` texture-coordinate sets,
// set j shifted by offsets[j] (texture units), with a vertex colour when the stream has one.
void DrawFullScreenQuad(uint32_t format, int sets, const float (*offsets)[2], uint32_t colour = 0xFFFFFFFFu)
{
    // Each corner is x, y, u, v. Clip-space y points up while texture v points down, so the top
    // corners have y = 1 and v = 0.
    static const float kCorners[4][4] = {
        {-1.0f, 1.0f, 0.0f, 0.0f}, {-1.0f, -1.0f, 0.0f, 1.0f}, {1.0f, -1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f}};
    static const int kSetKinds[4] = {kImmTexCoord0, kImmTexCoord1, kImmTexCoord2, kImmTexCoord3};
    SelectImmStream(format);
    if (!ImmBegin(kPrimTriangleFan))
        return;
    for (const auto& corner : kCorners)
    {
        for (int set = 0; set < sets; ++set)
            ImmVertex(kSetKinds[set], corner[2] + offsets[set][0], corner[3] + offsets[set][1]);
        // The colour is packed as ARGB but passed on as red, green, blue, alpha in the range 0 to
        // 1: 0x80FFFFFF becomes 1, 1, 1 and about 0.502.
        if (format & kVertexDiffuse)
            ImmAttribute(kImmDiffuse, float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                         float(colour & 0xFF) / 255.0f, float(colour >> 24) / 255.0f);
        ImmAttribute(kImmPosition, corner[0], corner[1], 0.0f, 1.0f);
    }
    ImmEnd(-1);
}

// Half a texel of the screen texture, which offsets Direct3D 9's half-pixel difference between
// pixel and texel centres. A 1024x768 screen gives about 0.00049 and 0.00065. Before the targets
// have a size the result is zero instead of a division by zero.
void ScreenHalfTexel(float out[2])
{
    out[0] = s_fx.screenWidth ? 0.5f / float(s_fx.screenWidth) : 0.0f;
    out[1] = s_fx.screenHeight ? 0.5f / float(s_fx.screenHeight) : 0.0f;
}

// Draws the stored trail picture and the current screen copy through the mask texture onto the
// current render target. It needs a fresh CopyToScreen before it and a picture left in the
// accumulation target by an earlier frame.
void AccumulationPass()
{
    SetBlendFunc(2, 3);
    FxBindProgram("FFTex3VP");
    BindStage(0, s_fx.accumulation);
    LinearStage(0);
    BindStage(1, s_fx.screen);
    LinearStage(1);
    ClampStage(1);
    BindEffectTexture(2, s_fx.effectTextures[2]);
    LinearStage(2);
    BindStage(3, nullptr);
    SetPixelShaderById(kPSAccumulation);
    const float strength = s_fx.trailStrength;
    SetPixelConstant(0, strength, strength, strength, 1.0f);
    float half[2];
    ScreenHalfTexel(half);
    const float offsets[3][2] = {{half[0], half[1]}, {half[0], half[1]}, {half[0], half[1]}};
    DrawFullScreenQuad(kVertexPosition | kVertexTex1 | kVertexTex2 | kVertexTex3, 3, offsets);
    SetPixelShaderById(-1);
    UnbindStages();
    ++s_stats.trailBlends;
}

// Shrinks the screen copy into the accumulation target for the next frame to blend with. If a
// surface or the device is missing, the old picture stays as it was.
void TrailStore()
{
    IDirect3DDevice9* device = GetEngineDevice();
    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* target = SurfaceOf(s_fx.accumulation);
    if (!device || !target || device->GetRenderTarget(0, &back) != D3D_OK)
    {
        ReleaseObject(target);
        return;
    }
    // Setting render target 0 also resets the viewport to the whole new surface, so the quad fills
    // the 200x150 target, and the call that restores the back buffer resets it again.
    device->SetRenderTarget(0, target);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    BindStage(0, s_fx.screen);
    ClampStage(0);
    float half[2];
    ScreenHalfTexel(half);
    const float offsets[1][2] = {{half[0], half[1]}};
    DrawFullScreenQuad(kVertexPosition | kVertexTex1, 1, offsets);
    device->SetRenderTarget(0, back);
    back->Release();
    target->Release();
    // The screen texture must not stay bound, since the next CopyToScreen writes into it.
    BindStage(0, nullptr);
    ++s_stats.trailStores;
}

void RebuildBloomTables()
{
    uint32_t values[3][256];
    BuildBloomTables(values[0], values[1], values[2]);
    for (int c = 0; c < 3; ++c)
    {
        IDirect3DTexture9* table = s_fx.bloomTables[c];
        D3DLOCKED_RECT locked{};
        // A table that is missing or cannot be locked is passed over, and the others are still
        // filled.
        if (!table || table->LockRect(0, &locked, nullptr, 0) != D3D_OK || !locked.pBits)
            continue;
        auto* bytes = static_cast<uint8_t*>(locked.pBits);
        for (int i = 0; i < 256; ++i)
        {
            // A column table keeps one texel per row.
            uint8_t* texel = c == 1 ? bytes + 4 * i : bytes + size_t(i) * size_t(locked.Pitch);
            // Alpha is forced to full. The bytes are then written lowest first, as A8R8G8B8 lies
            // in memory: a green entry of 200 is 0x0000C800 and is stored as 00, C8, 00, FF.
            const uint32_t value = values[c][i] | 0xFF000000u;
            texel[0] = uint8_t(value);
            texel[1] = uint8_t(value >> 8);
            texel[2] = uint8_t(value >> 16);
            texel[3] = uint8_t(value >> 24);
        }
        table->UnlockRect(0);
    }
}

// Draws with whatever vertex program and pixel shader the caller has bound, and leaves the target
// set as render target, so the caller has to restore its own. The local reference can go at once
// because the device holds one while the surface is bound.
void DrawInto(IDirect3DTexture9* target, IDirect3DTexture9* source)
{
    IDirect3DDevice9* device = GetEngineDevice();
    IDirect3DSurface9* surface = SurfaceOf(target);
    if (!device || !surface)
        return;
    device->SetRenderTarget(0, surface);
    surface->Release();
    BindStage(0, source);
    const float offsets[1][2] = {{0.0f, 0.0f}};
    DrawFullScreenQuad(kVertexPosition | kVertexTex1, 1, offsets);
}

// Expects the current frame in the screen texture. The bright parts are cut out at 320x240, shrunk
// to 160x120 and 80x60, blurred, and added over the original render target.
void BloomPass()
{
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device || !s_fx.bloomTargets[0] || !s_fx.bloomTargets[3])
        return;
    if (s_fx.bloomStale)
    {
        RebuildBloomTables();
        s_fx.bloomStale = false;
    }
    FxBindProgram("FFTex1VP");
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    // Both getters add a reference, which is released once the surfaces have been set again below.
    // The viewport is kept as well, since changing the render target overwrites it.
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    D3DVIEWPORT9 savedViewport{};
    device->GetViewport(&savedViewport);

    // Bright pass: the screen through the threshold tables.
    device->SetDepthStencilSurface(nullptr);
    for (int c = 0; c < 3; ++c)
    {
        BindStage(DWORD(c + 1), s_fx.bloomTables[c]);
        ClampStage(DWORD(c + 1));
    }
    SetPixelShaderById(kPSPerPixelFlare);
    DrawInto(s_fx.bloomTargets[0], s_fx.screen);
    SetPixelShaderById(-1);
    // The tables are needed by the bright pass alone; the downsampling steps sample stage 0 and
    // nothing else.
    for (DWORD stage = 1; stage < 4; ++stage)
        BindStage(stage, nullptr);
    // Downsample twice.
    DrawInto(s_fx.bloomTargets[1], s_fx.bloomTargets[0]);
    DrawInto(s_fx.bloomTargets[2], s_fx.bloomTargets[1]);

    // A 5 x 5 blur into the last target, four taps a pass: the first pass replaces, the others add.
    static const float kKernel[25] = {0.12f, 0.25f, 0.29f, 0.25f, 0.12f, 0.25f, 0.49f, 0.58f, 0.49f,
                                      0.25f, 0.29f, 0.58f, 0.67f, 0.58f, 0.29f, 0.25f, 0.49f, 0.58f,
                                      0.49f, 0.25f, 0.12f, 0.25f, 0.29f, 0.25f, 0.12f};
    if (IDirect3DSurface9* blurred = SurfaceOf(s_fx.bloomTargets[3]))
    {
        device->SetRenderTarget(0, blurred);
        blurred->Release();
        FxBindProgram("FFTex4VP");
        for (DWORD stage = 0; stage < 4; ++stage)
        {
            BindStage(stage, s_fx.bloomTargets[2]);
            ClampStage(stage);
        }
        SetPixelShaderById(kPSDecalAlpha4);
        // Seven passes of four taps make 28 slots for 25 kernel entries, so the last three get
        // weight zero. Changing the kernel size means changing this count, the modulus and the
        // centre offset together.
        for (int pass = 0; pass < 7; ++pass)
        {
            // Blending is still off in pass 0, so it overwrites the old contents and the target
            // needs no clear. From pass 1 on, each pass adds to the sum.
            if (pass == 1)
            {
                ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
                SetBlendFunc(2, 2);
            }
            float offsets[4][2];
            for (int j = 0; j < 4; ++j)
            {
                const int tap = pass * 4 + j;
                const float weight = tap < 25 ? kKernel[tap] : 0.0f;
                SetPixelConstant(UINT(j), weight, weight, weight, weight);
                // The tap index is turned into a column and row around the centre. Tap 12, the
                // first of pass 3, gives 0 and 0 with weight 0.67. The added half texel makes its
                // offset 0.5 / 80 = 0.00625 across and 0.5 / 60, about 0.0083, down.
                const int column = tap % 5 - 2;
                const int row = tap / 5 - 2;
                offsets[j][0] = (float(column) + 0.5f) / 80.0f;
                offsets[j][1] = (float(row) + 0.5f) / 60.0f;
            }
            DrawFullScreenQuad(kVertexPosition | kVertexTex1 | kVertexTex2 | kVertexTex3 | kVertexTex4, 4, offsets);
        }
    }

    // The blur over the frame, added.
    device->SetRenderTarget(0, savedTarget);
    device->SetDepthStencilSurface(savedDepth);
    // Has to follow the render target, because setting that resets the viewport to the full
    // surface and would lose a smaller one.
    device->SetViewport(&savedViewport);
    ReleaseObject(savedTarget);
    ReleaseObject(savedDepth);
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetBlendFunc(2, 2);
    FxBindProgram("FFTex1VP");
    SetPixelShaderById(-1);
    BindStage(0, s_fx.bloomTargets[3]);
    for (DWORD stage = 1; stage < 4; ++stage)
        BindStage(stage, nullptr);
    const float offsets[1][2] = {{0.0f, 0.0f}};
    DrawFullScreenQuad(kVertexPosition | kVertexTex1, 1, offsets);
    UnbindStages();
    SetBlendFunc(0, 1);
    ++s_stats.blooms;
}

// Approximates blur by shrinking the screen copy to 200x150 and drawing it back enlarged with
// linear filtering, half transparent over the sharp frame. It applies evenly to the whole picture;
// no depth is read.
void DepthOfFieldPass()
{
    // The setting is asked for on each run and works in addition to the switch set by
    // SetDepthOfFieldOn: either one can keep the pass from drawing.
    if (SettingsSerializer::ReadInt("Render", "DepthOfField", 1) == 0)
        return;
    IDirect3DDevice9* device = GetEngineDevice();
    IDirect3DSurface9* downsample = SurfaceOf(s_fx.accumulation);
    if (!device || !downsample)
        return;
    IDirect3DSurface9* savedTarget = nullptr;
    IDirect3DSurface9* savedDepth = nullptr;
    device->GetRenderTarget(0, &savedTarget);
    device->GetDepthStencilSurface(&savedDepth);
    D3DVIEWPORT9 savedViewport{};
    device->GetViewport(&savedViewport);
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    BindStage(0, s_fx.screen);
    device->SetRenderTarget(0, downsample);
    // The device keeps the surface alive while it is the render target, so the local reference is
    // no longer needed.
    downsample->Release();
    device->SetDepthStencilSurface(nullptr);
    SetPixelShaderById(-1);
    FxBindProgram("FFTex1VP");
    D3DRender::SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    D3DRender::SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    const float plain[1][2] = {{0.0f, 0.0f}};
    DrawFullScreenQuad(kVertexPosition | kVertexTex1, 1, plain);

    device->SetRenderTarget(0, savedTarget);
    device->SetDepthStencilSurface(savedDepth);
    device->SetViewport(&savedViewport);
    ReleaseObject(savedTarget);
    ReleaseObject(savedDepth);
    SetPixelShaderById(kPSDecal);
    ::SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetBlendFunc(0, 1);
    ClampStage(0);
    BindStage(0, s_fx.accumulation);
    // The upsampled blur at half opacity, shifted a little.
    const float shifted[1][2] = {{0.0025f, 0.0025f}};
    // The shift of 0.0025 is half a texel across the 200 wide accumulation picture and 0.375 of a
    // texel down its 150 rows.
    DrawFullScreenQuad(kVertexPosition | kVertexDiffuse | kVertexTex1, 1, shifted, 0x80FFFFFFu);
    BindStage(0, nullptr);
    BindStage(1, nullptr);
    SetPixelShaderById(-1);
    ++s_stats.depthOfFields;
}

void TintPass()
{
    SetBlendFunc(2, 3);
    FxBindProgram("FFTex2VP");
    BindStage(0, s_fx.screen);
    ClampStage(0);
    // Two equal halves need no mask to choose between them, so a simpler shader is used and stage
    // 1 stays empty. SetScreenTint always leads here, as it stores the same colour and amount
    // twice.
    const bool single = Vector::Equals(s_fx.tintA, s_fx.tintB) && s_fx.amountA == s_fx.amountB;
    // The three weights add up to 1, so a grey pixel keeps its brightness when they are applied to
    // it.
    SetPixelConstant(0, 0.3086f, 0.6094f, 0.082f, 0.0f);
    SetPixelConstant(1, s_fx.tintA.x, s_fx.tintA.y, s_fx.tintA.z, s_fx.amountA);
    if (single)
    {
        BindStage(1, nullptr);
        SetPixelShaderById(kPSSingleSaturation);
    }
    else
    {
        BindEffectTexture(1, s_fx.effectTextures[2]);
        LinearStage(1);
        SetPixelShaderById(kPSSaturation);
        SetPixelConstant(2, s_fx.tintB.x, s_fx.tintB.y, s_fx.tintB.z, s_fx.amountB);
    }
    // The complements of the amounts are handed over ready-made: an amount of 0.25 arrives as
    // 0.75.
    SetPixelConstant(3, 0.0f, 0.0f, 1.0f - s_fx.amountA, 1.0f - s_fx.amountB);
    float half[2];
    ScreenHalfTexel(half);
    // Only the screen copy gets the half-texel shift; the second coordinate set, used for the
    // mask, is left unshifted.
    const float offsets[2][2] = {{half[0], half[1]}, {0.0f, 0.0f}};
    DrawFullScreenQuad(kVertexPosition | kVertexTex1 | kVertexTex2, 2, offsets);
    SetPixelShaderById(-1);
    BindStage(1, nullptr);
    s_stats.singleTint = single;
    ++s_stats.tints;
}
} // namespace

// Describes the latest RunFrameBufferEffects call only. The counters are cleared before its early
// return, so a run that did nothing reads as zero.
const FrameBufferEffectStats& GetFrameBufferEffectStats()
{
    return s_stats;
}

void BuildBloomTables(uint32_t red[256], uint32_t green[256], uint32_t blue[256])
{
    uint32_t* tables[3] = {red, green, blue};
    const int shifts[3] = {16, 8, 0};
    const double gain = s_fx.bloom[3];
    for (int c = 0; c < 3; ++c)
    {
        // The threshold is rounded to a whole brightness step, and entries up to and including it
        // stay zero. The default red of 0.92 gives 235; with gain 2, brightness 255 becomes (255 -
        // 235) * 1 = 20, stored as 20 << 16. A gain of 1 makes the whole table zero.
        const double threshold = std::rint(double(s_fx.bloom[c]) * 255.0);
        for (int i = 0; i < 256; ++i)
        {
            uint32_t value = 0;
            if (double(i) > threshold)
                value = uint32_t(std::clamp(std::rint((double(i) - threshold) * (gain - 1.0)), 0.0, 255.0));
            tables[c][i] = value << shifts[c];
        }
    }
}

void SetBloomParams(float red, float green, float blue, float gain)
{
    s_fx.bloom[0] = red;
    s_fx.bloom[1] = green;
    s_fx.bloom[2] = blue;
    // A gain below 1 would make the factor gain - 1 negative, so 1, which yields no bloom, is the
    // lower bound.
    s_fx.bloom[3] = gain < 1.0f ? 1.0f : gain;
    s_fx.bloomStale = true;
}

void GetBloomParams(float* red, float* green, float* blue, float* gain)
{
    // Null pointers are allowed for values the caller does not want.
    float* outs[4] = {red, green, blue, gain};
    for (int i = 0; i < 4; ++i)
        if (outs[i])
            *outs[i] = s_fx.bloom[i];
}

void StartFocusTrails()
{
    // Only the change from off to on starts afresh. Calling this again while trails run keeps the
    // stored picture, so the trail is not interrupted.
    if (!s_fx.trailsOn)
        s_fx.trailsFirstFrame = true;
    s_fx.trailsOn = true;
}

void StopFocusTrails()
{
    s_fx.trailsOn = false;
}

void SetFocusTrailStrength(float strength)
{
    s_fx.trailStrength = strength;
}

void SetTrailsAllowed(bool allowed)
{
    s_fx.trailsAllowed = allowed;
}

void SetScreenTint(const Vector& colour, float amount)
{
    SetScreenTintPair(colour, amount, colour, amount);
}

void SetScreenTintPair(const Vector& colourA, float amountA, const Vector& colourB, float amountB)
{
    s_fx.tintA = colourA;
    s_fx.amountA = amountA;
    s_fx.tintB = colourB;
    s_fx.amountB = amountB;
}

void GetScreenTint(Vector* colour, float* amount)
{
    // Reports the first half of a tint pair; a different second half is not visible to the caller.
    // Either pointer may be null.
    if (colour)
        *colour = s_fx.tintA;
    if (amount)
        *amount = s_fx.amountA;
}

void SetScreenTintOn(bool on)
{
    s_fx.tintOn = on;
}

void SetDepthOfFieldOn(bool on)
{
    s_fx.depthOfFieldOn = on;
}

void SetEffectTexture(int which, ITexture* texture)
{
    // Not counted: the scene owns its effect textures and hands them over before every driver run, while
    // the registry's shutdown frees every texture whatever its count.
    if (which >= 0 && which < 3)
        s_fx.effectTextures[which] = texture;
}

ITexture* GetEffectTexture(int which)
{
    return which >= 0 && which < 3 ? s_fx.effectTextures[which] : nullptr;
}

void MarkBloomTablesStale()
{
    s_fx.bloomStale = true;
}

bool HasFrameBufferTargets()
{
    // The screen texture stands for the whole set. Other targets can still be null after a failed
    // creation, which is why the passes test their own.
    return s_fx.screen != nullptr;
}

void EndEffectFrame()
{
    // While the effects are switched off no trail was stored, so the targets must go on counting
    // as fresh.
    if (g_bFrameBufferEffectsOn)
        s_fx.targetsFresh = false;
}

// Always replaces the three screen-dependent objects and leaves the bloom objects alone. Each
// creation may fail on its own, leaving that pointer null.
void CreateScreenTargets()
{
    s_fx.targetsFresh = true;
    ReleaseObject(s_fx.screen);
    ReleaseObject(s_fx.accumulation);
    ReleaseObject(s_fx.depth);
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    // Used when the back buffer cannot be described. The lower bound of 1 prevents a zero-sized
    // texture.
    UINT width = UINT(std::max(ScreenWidth, 1));
    UINT height = UINT(std::max(ScreenHeight, 1));
    // The screen copy of a back buffer without alpha takes the back buffer's format: the copy is then texel
    // for texel (no conversion pass), and it samples with alpha 1 as a converted copy would.
    D3DFORMAT screenFormat = D3DFMT_A8R8G8B8;
    IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) == D3D_OK && back)
    {
        D3DSURFACE_DESC desc{};
        if (back->GetDesc(&desc) == D3D_OK && desc.Width > 0 && desc.Height > 0)
        {
            width = desc.Width;
            height = desc.Height;
            if (desc.Format == D3DFMT_X8R8G8B8)
                screenFormat = D3DFMT_X8R8G8B8;
        }
        back->Release();
    }
    s_fx.screenWidth = width;
    s_fx.screenHeight = height;
    if (device->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, screenFormat, D3DPOOL_DEFAULT, &s_fx.screen,
                              nullptr) != D3D_OK)
        s_fx.screen = nullptr;
    if (device->CreateTexture(kAccumulationWidth, kAccumulationHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8,
                              D3DPOOL_DEFAULT, &s_fx.accumulation, nullptr) != D3D_OK)
        s_fx.accumulation = nullptr;
    if (device->CreateDepthStencilSurface(width, height, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, TRUE, &s_fx.depth,
                                          nullptr) != D3D_OK)
        s_fx.depth = nullptr;
}

void CreateFrameBufferTargets()
{
    CreateScreenTargets();
    IDirect3DDevice9* device = GetEngineDevice();
    if (!device)
        return;
    // Existing bloom objects are kept, as their sizes do not depend on the screen. The tables use
    // the managed pool, so they can be locked and survive a device reset; the targets are in the
    // default pool and do not.
    for (int c = 0; c < 3; ++c)
        if (!s_fx.bloomTables[c] &&
            device->CreateTexture(kBloomTableWidth[c], kBloomTableHeight[c], 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                  &s_fx.bloomTables[c], nullptr) != D3D_OK)
            s_fx.bloomTables[c] = nullptr;
    for (int t = 0; t < 4; ++t)
        if (!s_fx.bloomTargets[t] &&
            device->CreateTexture(kBloomTargetWidth[t], kBloomTargetHeight[t], 1, D3DUSAGE_RENDERTARGET,
                                  D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s_fx.bloomTargets[t], nullptr) != D3D_OK)
            s_fx.bloomTargets[t] = nullptr;
    s_fx.bloomStale = true;
}

void ReleaseFrameBufferTargets()
{
    ReleaseObject(s_fx.screen);
    ReleaseObject(s_fx.accumulation);
    ReleaseObject(s_fx.depth);
    for (IDirect3DTexture9*& table : s_fx.bloomTables)
        ReleaseObject(table);
    for (IDirect3DTexture9*& target : s_fx.bloomTargets)
        ReleaseObject(target);
    // These pointers are only forgotten, not released, because no reference was taken when they
    // were set.
    for (int which = 0; which < 3; ++which)
        SetEffectTexture(which, nullptr);
}

void RunFrameBufferEffects(uint32_t mask)
{
    s_stats = FrameBufferEffectStats{};
    IDirect3DDevice9* device = GetEngineDevice();
    if (!g_bFrameBufferEffectsOn || !s_fx.screen || !device)
        return;
    // With an orthographic projection from -1 to 1 and identity view and world matrices, the
    // quad's corners cover exactly the viewport. Each push here is matched by a pop at the end, so
    // no return may be added in between.
    for (int mode : {kMatrixProjection, kMatrixView, kMatrixWorld})
    {
        SetMatrixMode(mode);
        PushMatrix();
        if (mode == kMatrixProjection)
            SetOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
        else
            LoadIdentity();
    }
    UploadTransformConstants();
    VertexProgramManager::SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
    ::SetRenderState(D3DRS_FOGENABLE, FALSE);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ::SetRenderState(D3DRS_ZENABLE, FALSE);
    ::SetRenderState(D3DRS_LIGHTING, FALSE);
    ::SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ClampStage(0);
    D3DRender::SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    D3DRender::SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    D3DRender::SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);

    if ((mask & kEffectFocusTrails) && s_fx.trailsAllowed && s_fx.trailsOn)
    {
        // Blending waits until the accumulation target holds a picture from an earlier frame.
        // Right after creation or switching on, the frame is only stored.
        if (!s_fx.targetsFresh && !s_fx.trailsFirstFrame)
        {
            CopyToScreen();
            AccumulationPass();
        }
        // This second copy picks up the frame with the trail already drawn on it. Storing that
        // result is what lets a trail fade over many frames; without it, only the previous frame
        // would show through.
        CopyToScreen();
        ClampStage(0);
        TrailStore();
        s_fx.trailsFirstFrame = false;
    }
    if (mask & kEffectColourRamp)
    {
        // The copy is repeated for each effect rather than shared, because earlier passes have
        // changed the back buffer since the last one.
        CopyToScreen();
        RunColourRampPass(s_fx.screen);
        ++s_stats.colourRamps;
    }
    if ((mask & kEffectBloom) && RenderSystem::Get().GetSettings().m_bBloomLighting)
    {
        CopyToScreen();
        BloomPass();
    }
    if (mask & kEffectCopyOnly)
        CopyToScreen();
    if ((mask & kEffectDepthOfField) && s_fx.depthOfFieldOn)
    {
        CopyToScreen();
        DepthOfFieldPass();
    }
    if ((mask & kEffectTint) && s_fx.tintOn)
    {
        CopyToScreen();
        TintPass();
    }

    // The states end at fixed values, not at those found on entry, so a caller with other needs
    // must set them again. Fog stays off.
    SetBlendFunc(0, 1);
    ::SetRenderState(D3DRS_COLORVERTEX, FALSE);
    ::SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, 0);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ::SetRenderState(D3DRS_ZENABLE, TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    ::SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    for (int mode : {kMatrixProjection, kMatrixView, kMatrixWorld})
    {
        SetMatrixMode(mode);
        PopMatrix();
    }
    // The matrix mode ends as world whatever it was.
    SetMatrixMode(kMatrixWorld);
}
} // namespace D3DRender

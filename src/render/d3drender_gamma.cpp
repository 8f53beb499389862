#include "render/d3drender_gamma.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "base/d3dlog.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/immrender.h"
#include "render/rendersystem.h"

namespace D3DRender
{

namespace
{

struct Ramps
{
    uint8_t channel[3][kRampSize];
};

Ramps MakeIdentity()
{
    Ramps ramps;
    for (int c = 0; c < 3; ++c)
    {
        for (int i = 0; i < kRampSize; ++i)
            ramps.channel[c][i] = uint8_t(i);
    }
    return ramps;
}

Ramps s_current = MakeIdentity();
// The ramps a fade starts from; meaningful only while s_hasPrevious is set.
Ramps s_previous;
bool s_hasPrevious = false;
float s_remaining = 0.0f;
float s_duration = 0.0f;
float s_brightness = 1.0f;

// Lookup tables of the pass: red 1 x 256, green 256 x 1, blue 1 x 256, so that each channel's value picks
// its own texel along the axis the pixel shader reads.
IDirect3DTexture9* s_tables[3] = {nullptr, nullptr, nullptr};
constexpr UINT kTableWidth[3] = {1, kRampSize, 1};
constexpr UINT kTableHeight[3] = {kRampSize, 1, kRampSize};
constexpr int kTableShift[3] = {16, 8, 0};

void SendDeviceGammaRamp()
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device)
        return;
    D3DGAMMARAMP ramp;
    BuildDeviceGammaRamp(s_brightness, &ramp);
    device->SetGammaRamp(0, 0, &ramp);
}

void CreateTables()
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device)
        return;
    for (int c = 0; c < 3; ++c)
    {
        if (s_tables[c])
            continue;
        if (CheckHResult(device->CreateTexture(kTableWidth[c], kTableHeight[c], 1, 0, D3DFMT_A8R8G8B8,
                                               D3DPOOL_MANAGED, &s_tables[c], nullptr),
                         "vrddxcore", __LINE__))
            s_tables[c] = nullptr;
    }
}

// Writes the current and previous ramps blended by f (0: current only, 1: previous only) into the lookup
// tables.
void FillTables(float f)
{
    for (int c = 0; c < 3; ++c)
    {
        IDirect3DTexture9* table = s_tables[c];
        if (!table)
            continue;
        D3DLOCKED_RECT locked{};
        if (table->LockRect(0, &locked, nullptr, 0) != D3D_OK || !locked.pBits)
            continue;
        auto* bytes = static_cast<uint8_t*>(locked.pBits);
        for (int i = 0; i < kRampSize; ++i)
        {
            const float blended =
                float(s_current.channel[c][i]) * (1.0f - f) + float(s_previous.channel[c][i]) * f;
            const DWORD value = DWORD(int(blended)) << kTableShift[c];
            // A 1 x 256 table holds one texel a row, a 256 x 1 table all of them in its first row.
            const size_t offset = kTableWidth[c] == 1 ? size_t(i) * size_t(locked.Pitch) : size_t(i) * 4;
            std::memcpy(bytes + offset, &value, sizeof(value));
        }
        table->UnlockRect(0);
    }
}

// The share of the previous ramps in what shows now: 1 when a fade has just started, 0 once it is over.
float FadeShare()
{
    if (!s_hasPrevious)
        return 0.0f;
    return s_duration > 0.0f ? std::clamp(s_remaining / s_duration, 0.0f, 1.0f) : 0.0f;
}

// The ramps the screen shows: the current ones, blended with the previous ones while a fade runs.
Ramps ShownRamps()
{
    const float f = FadeShare();
    if (f <= 0.0f)
        return s_current;
    Ramps shown;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kRampSize; ++i)
            shown.channel[c][i] = uint8_t(int(float(s_current.channel[c][i]) * (1.0f - f) +
                                              float(s_previous.channel[c][i]) * f));
    return shown;
}

bool IsIdentity(const Ramps& ramps)
{
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < kRampSize; ++i)
            if (ramps.channel[c][i] != i)
                return false;
    return true;
}

// The copy of the back buffer the frame's colour-ramp pass reads; made at the back buffer's size when
// first needed and again when that size changes.
IDirect3DTexture9* s_screenCopy = nullptr;
UINT s_screenCopyWidth = 0;
UINT s_screenCopyHeight = 0;

void ReleaseScreenCopy()
{
    if (s_screenCopy)
    {
        s_screenCopy->Release();
        s_screenCopy = nullptr;
    }
    s_screenCopyWidth = 0;
    s_screenCopyHeight = 0;
}

// Copies the device's back buffer into the screen copy; false when there is nothing to copy or no room.
bool CopyBackBuffer(IDirect3DDevice9* device, D3DSURFACE_DESC* backDesc)
{
    IDirect3DSurface9* back = nullptr;
    if (device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK || !back)
        return false;
    bool copied = false;
    if (back->GetDesc(backDesc) == D3D_OK && backDesc->Width > 0 && backDesc->Height > 0)
    {
        if (s_screenCopy && (s_screenCopyWidth != backDesc->Width || s_screenCopyHeight != backDesc->Height))
            ReleaseScreenCopy();
        if (!s_screenCopy)
        {
            if (CheckHResult(device->CreateTexture(backDesc->Width, backDesc->Height, 1, D3DUSAGE_RENDERTARGET,
                                                   D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &s_screenCopy, nullptr),
                             "vrddxcore", __LINE__))
                s_screenCopy = nullptr;
            else
            {
                s_screenCopyWidth = backDesc->Width;
                s_screenCopyHeight = backDesc->Height;
            }
        }
        IDirect3DSurface9* copy = nullptr;
        if (s_screenCopy && s_screenCopy->GetSurfaceLevel(0, &copy) == D3D_OK && copy)
        {
            copied = device->StretchRect(back, nullptr, copy, nullptr, D3DTEXF_NONE) == D3D_OK;
            copy->Release();
        }
    }
    back->Release();
    return copied;
}

void BindClamped(DWORD stage, IDirect3DBaseTexture9* texture)
{
    D3DRender::SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    D3DRender::SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    D3DRender::SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    g_State.engineDevice->SetTexture(stage, texture);
}

} // namespace

void BuildDeviceGammaRamp(float exponent, D3DGAMMARAMP* ramp)
{
    const float k = 1.0f / 255.0f;
    for (int i = 0; i < kRampSize; ++i)
    {
        const float x = float(i) * k;
        const int v = int(std::pow(double(x), double(exponent)) * 255.0);
        const WORD entry = WORD((v & 0xFF) * 257);
        ramp->red[i] = entry;
        ramp->green[i] = entry;
        ramp->blue[i] = entry;
    }
    // A brightened curve (exponent below 1) lifts black to the level of the first step as well.
    if (exponent < 1.0f)
    {
        ramp->red[0] = ramp->red[1];
        ramp->green[0] = ramp->green[1];
        ramp->blue[0] = ramp->blue[1];
    }
}

void SetGammaRamp(const uint8_t* red, const uint8_t* green, const uint8_t* blue, float seconds)
{
    // The fade starts from what the screen shows now: mid-fade that is the blend, not the old target,
    // which would make the picture jump back first.
    s_previous = ShownRamps();
    s_hasPrevious = true;
    // The callers may hand back the current ramps themselves (SetBrightness, ResetColourRamps).
    std::memmove(s_current.channel[kRampRed], red, kRampSize);
    std::memmove(s_current.channel[kRampGreen], green, kRampSize);
    std::memmove(s_current.channel[kRampBlue], blue, kRampSize);
    s_remaining = seconds >= 0.0f ? seconds : 0.0f;
    s_duration = s_remaining;
    SendDeviceGammaRamp();
}

void SetBrightness(float exponent)
{
    s_brightness = std::max(exponent, 0.0f);
    SetGammaRamp(s_current.channel[kRampRed], s_current.channel[kRampGreen], s_current.channel[kRampBlue],
                 1.0f);
    s_remaining = 0.0f;
}

float GetBrightness()
{
    return s_brightness;
}

void ResetColourRamps(bool identity)
{
    s_remaining = 0.0f;
    if (identity)
        s_current = MakeIdentity();
    CreateTables();
    SetGammaRamp(s_current.channel[kRampRed], s_current.channel[kRampGreen], s_current.channel[kRampBlue],
                 0.0f);
}

void RunColourRampPass(IDirect3DTexture9* screen)
{
    if (s_hasPrevious)
    {
        s_remaining -= FrameTime;
        const float f = FadeShare();
        FillTables(f);
        if (f <= 0.0f)
        {
            s_hasPrevious = false;
            s_remaining = 0.0f;
        }
    }

    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device)
        return;
    SetBlendFunc(kBlendOne, kBlendZero);
    BindClamped(0, screen);
    for (DWORD stage = 1; stage <= 3; ++stage)
        BindClamped(stage, s_tables[stage - 1]);
    // The 20-byte immediate stream binds FFTex1VP with a white colour constant.
    SelectImmStream(kVertexPosition | kVertexTex1);
    SetPixelShaderById(kPSOverbrighten);

    const float du = ScreenWidth > 0 ? 0.5f / float(ScreenWidth) : 0.0f;
    const float dv = ScreenHeight > 0 ? 0.5f / float(ScreenHeight) : 0.0f;
    static const float kCorners[4][4] = {{-1.0f, 1.0f, 0.0f, 0.0f},
                                         {-1.0f, -1.0f, 0.0f, 1.0f},
                                         {1.0f, -1.0f, 1.0f, 1.0f},
                                         {1.0f, 1.0f, 1.0f, 0.0f}};
    if (ImmBegin(kPrimTriangleFan))
    {
        for (const auto& corner : kCorners)
        {
            ImmVertex(kImmTexCoord0, corner[2] + du, corner[3] + dv);
            ImmAttribute(kImmPosition, corner[0], corner[1], 0.0f, 1.0f);
        }
        ImmEnd(-1);
    }

    device->SetPixelShader(nullptr);
    for (DWORD stage = 0; stage <= 3; ++stage)
    {
        device->SetTexture(stage, nullptr);
        g_State.boundTexture[stage] = 0;
    }
}

bool ColourRampsShowAnything()
{
    return FadeShare() > 0.0f || !IsIdentity(s_current);
}

void RunFrameColourRampPass()
{
    IDirect3DDevice9* device = g_State.engineDevice;
    if (!device || !g_State.sceneOpen || !ColourRampsShowAnything())
        return;
    CreateTables();
    D3DSURFACE_DESC backDesc{};
    if (!s_tables[kRampRed] || !CopyBackBuffer(device, &backDesc))
        return;

    // The whole back buffer, straight through: clip-space corners under identity matrices, no tests.
    D3DVIEWPORT9 savedViewport{};
    const bool hadViewport = device->GetViewport(&savedViewport) == D3D_OK;
    const D3DVIEWPORT9 whole = {0, 0, backDesc.Width, backDesc.Height, 0.0f, 1.0f};
    device->SetViewport(&whole);
    const int savedMode = GetMatrixMode();
    static const float kIdentityValues[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f,
                                              0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const D3DXMATRIX kIdentity(kIdentityValues);
    for (int mode : {kMatrixProjection, kMatrixView, kMatrixWorld})
    {
        SetMatrixMode(mode);
        PushMatrix();
        LoadMatrix(&kIdentity);
    }
    static const D3DRENDERSTATETYPE kPassStates[] = {D3DRS_ZENABLE,         D3DRS_ZWRITEENABLE,
                                                     D3DRS_CULLMODE,        D3DRS_ALPHATESTENABLE,
                                                     D3DRS_FOGENABLE,       D3DRS_STENCILENABLE,
                                                     D3DRS_SCISSORTESTENABLE, D3DRS_COLORWRITEENABLE,
                                                     D3DRS_FILLMODE,        D3DRS_ALPHABLENDENABLE,
                                                     D3DRS_SRCBLEND,        D3DRS_DESTBLEND};
    // The blend pair is the pass's own (one, zero); it is listed to be put back afterwards.
    static const DWORD kPassValues[] = {D3DZB_FALSE, FALSE, D3DCULL_NONE, FALSE, FALSE,         FALSE,
                                        FALSE,       0xF,   D3DFILL_SOLID, FALSE, D3DBLEND_ONE, D3DBLEND_ZERO};
    DWORD saved[std::size(kPassStates)];
    for (size_t i = 0; i < std::size(kPassStates); ++i)
    {
        saved[i] = Dx9_State::s_renderStates[kPassStates[i]];
        ::SetRenderState(kPassStates[i], kPassValues[i]);
    }
    const int savedBlendSource = g_State.lastSrcBlend;
    const int savedBlendDest = g_State.lastDestBlend;

    RunColourRampPass(s_screenCopy);

    for (size_t i = 0; i < std::size(kPassStates); ++i)
        ::SetRenderState(kPassStates[i], saved[i]);
    g_State.lastSrcBlend = savedBlendSource;
    g_State.lastDestBlend = savedBlendDest;
    for (int mode : {kMatrixWorld, kMatrixView, kMatrixProjection})
    {
        SetMatrixMode(mode);
        PopMatrix();
    }
    SetMatrixMode(savedMode);
    if (hadViewport)
        device->SetViewport(&savedViewport);
}

void CreateColourRampTargets()
{
    // A reset of the same device keeps the player's tint where it was; a new device starts plain.
    ResetColourRamps(!DeviceResetting);
}

void ReleaseColourRampTargets()
{
    ReleaseScreenCopy();
    for (IDirect3DTexture9*& table : s_tables)
    {
        if (table)
        {
            table->Release();
            table = nullptr;
        }
    }
    if (!DeviceResetting)
    {
        s_hasPrevious = false;
        s_remaining = 0.0f;
    }
}

const uint8_t* GetColourRamp(int channel)
{
    return channel >= 0 && channel < 3 ? s_current.channel[channel] : nullptr;
}

IDirect3DTexture9* GetColourRampTable(int channel)
{
    return channel >= 0 && channel < 3 ? s_tables[channel] : nullptr;
}

bool IsColourRampFading()
{
    return s_hasPrevious;
}

float GetColourRampFadeTime()
{
    return s_duration;
}

void GetShownColourRamps(uint8_t red[kRampSize], uint8_t green[kRampSize], uint8_t blue[kRampSize])
{
    const Ramps shown = ShownRamps();
    std::memcpy(red, shown.channel[kRampRed], kRampSize);
    std::memcpy(green, shown.channel[kRampGreen], kRampSize);
    std::memcpy(blue, shown.channel[kRampBlue], kRampSize);
}

} // namespace D3DRender

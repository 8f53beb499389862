/*
 * Turns a numeric draw code into device state through two parallel switches, one run before a draw
 * and one after it. The entry point filters the code and hands it to the set-up or tear-down
 * switch, which are built from small helpers for binding, addressing, specular and texture
 * transforms. The helpers share g_State: the device is read from it at every use, and its record
 * of bound textures is cleared along with the device's stages. Nothing remembers which code is
 * active, so the tear-down relies on being given the code that was set up, and a change to one
 * switch usually needs its counterpart in the other.
 */
#include "render/d3drender_drawstate.h"

#include "render/d3drender.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/itexture.h"
#include "render/textureregistry.h"

namespace D3DRender
{

namespace
{

// The one code below the last that sets nothing up and tears nothing down.
constexpr int kCodeWithoutState = 28;

// May return null while no engine device exists, so each direct use of the result tests it first.
IDirect3DDevice9* Device()
{
    return g_State.engineDevice;
}

// Binds a texture through its own Bind on a stage; the stage goes back to 0 at the end of the set-up.
void BindOn(int stage, ITexture* texture)
{
    // The stage is selected even for a null texture, because Bind takes no stage and works on the
    // current one. A null therefore still moves the current stage but keeps whatever texture was
    // there.
    SetCurrentStage(stage);
    if (texture)
        texture->Bind();
}

void Unbind(int stage)
{
    if (IDirect3DDevice9* device = Device())
        device->SetTexture(DWORD(stage), nullptr);
    // The record is cleared even without a device. If it kept the old value, it would no longer
    // match the emptied stage.
    g_State.boundTexture[stage] = 0;
}

// Writes to the device directly and covers U and V; W is added only on request. A caller that
// clamps W must also ask for W when it wraps again, as codes 29 and 30 do.
void Address(int stage, DWORD mode, bool w)
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return;
    device->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSU, mode);
    device->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSV, mode);
    if (w)
        device->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSW, mode);
}

void Clamp(int stage, bool w = false)
{
    Address(stage, D3DTADDRESS_CLAMP, w);
}

void Wrap(int stage, bool w = false)
{
    Address(stage, D3DTADDRESS_WRAP, w);
}

// Unlike Address, this goes through D3DRender::SetSamplerState and always covers all three axes.
// Code 19 uses it for both its clamp and its wrap, so the pair stays on one path.
void CachedAddress(int stage, DWORD mode)
{
    for (D3DSAMPLERSTATETYPE type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
        D3DRender::SetSamplerState(DWORD(stage), type, mode);
}

void Specular(bool on)
{
    if (IDirect3DDevice9* device = Device())
        device->SetRenderState(D3DRS_SPECULARENABLE, on ? TRUE : FALSE);
}

// With withIndex false the coordinate index stays as it is and coordIndex is ignored; the 0 passed
// for codes 31 and 32 thus has no effect.
void DisableTransform(int stage, DWORD coordIndex, bool withIndex)
{
    if (IDirect3DDevice9* device = Device())
    {
        device->SetTextureStageState(DWORD(stage), D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        if (withIndex)
            device->SetTextureStageState(DWORD(stage), D3DTSS_TEXCOORDINDEX, coordIndex);
    }
}

void UnbindStages(std::initializer_list<int> stages)
{
    for (int stage : stages)
        Unbind(stage);
}

// Restores a known baseline whatever code ran before, stage 0's texture included, which the
// tear-downs leave bound. Addressing returns to wrap on U and V only, W is not touched, and no
// pixel shader is selected here.
void Reset()
{
    IDirect3DDevice9* device = Device();
    DisableTransform(1, 1, true);
    for (int stage = 0; stage < kTextureStages; ++stage)
    {
        if (device)
        {
            device->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            device->SetSamplerState(DWORD(stage), D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        }
        Unbind(stage);
    }
    Specular(false);
    SetCurrentStage(0);
    SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    SetRenderState(D3DRS_LIGHTING, TRUE);
    SetRenderState(D3DRS_STENCILENABLE, FALSE);
    DisableFeature(kFeatureColourVertex);
    EnableFeature(kFeature1);
    EnableFeature(kFeature3);
    if (device)
    {
        device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
        device->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    }
}

// c0 := the fog colour the scene set on the device, alpha 0.
void LoadFogColourConstant()
{
    IDirect3DDevice9* device = Device();
    if (!device)
        return;
    // Starting from 0 means that a read which writes nothing gives black rather than an undefined
    // colour.
    DWORD colour = 0;
    device->GetRenderState(D3DRS_FOGCOLOR, &colour);
    // Unpacks red, green and blue from the 0xAARRGGBB layout into 0..1. For example, 0x00FF8000
    // gives 1.0, 128/255 = about 0.502, and 0.0.
    const float c[4] = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                        float(colour & 0xFF) / 255.0f, 0.0f};
    device->SetPixelShaderConstantF(0, c, 1);
}

// Texture tN goes to stage N, except for code 33, which binds on the current stage. A code uses
// only the textures named in its case and ignores the others: code 4 reads t3 alone, so passing t0
// there changes nothing.
void SetUp(int code, ITexture* t0, ITexture* t1, ITexture* t2, ITexture* t3)
{
    switch (code)
    {
    case 0: Reset(); break;
    case 1: BindOn(0, t0); SetPixelShaderById(kPSTintedDecal); break;
    case 2: SetPixelShaderById(kPSPassv0); break;
    case 3: SetPixelShaderById(kPSFog); LoadFogColourConstant(); break;
    case 4: BindOn(3, t3); Clamp(3); Specular(true); SetPixelShaderById(kPSRimLight); break;
    case 5:
        BindOn(2, t2); SetPixelShaderById(kPSFabric); BindOn(1, t1); BindOn(3, t3); Specular(true); Clamp(3);
        BindOn(0, t0);
        break;
    case 6:
        BindOn(1, t1); BindOn(2, t2); BindOn(3, t3); BindOn(0, t0); Wrap(3); Specular(true);
        SetPixelShaderById(kPSFabricLight);
        break;
    case 7: BindOn(1, t1); BindOn(2, t2); BindOn(0, t0); Specular(true); SetPixelShaderById(kPSFabricColor); break;
    case 8:
    // Stage 0 is emptied on purpose and t0 is ignored, so only t1 feeds the draw. Codes 8 and 9
    // are set up alike and differ only in the tear-down.
    case 9: BindOn(1, t1); SetCurrentStage(0); Unbind(0); SetPixelShaderById(kPSEnv); break;
    case 10: SetPixelShaderById(kPSBumpyShiny); break;
    case 11: SetPixelShaderById(kPSBumpShinyUnlit); break;
    case 12: SetPixelShaderById(kPSBumpyShinyOcean); break;
    case 13: BindOn(1, t1); BindOn(0, t0); SetPixelShaderById(kPSLightMap); break;
    case 14: SetPixelShaderById(kPSLightMap); break;
    case 15: BindOn(1, t1); SetCurrentStage(0); Unbind(0); SetPixelShaderById(kPSLightMapOnly); break;
    case 16:
        SetRenderState(D3DRS_SPECULARENABLE, TRUE);
        Unbind(0);
        SetPixelShaderById(kPSColorOnly);
        break;
    case 17: Specular(true); BindOn(0, t0); SetPixelShaderById(kPSDecalColor); break;
    case 18: Specular(true); BindOn(3, t3); BindOn(0, t0); SetPixelShaderById(kPSDecalRimLight); break;
    case 19:
        // The texture matrix is set to identity, then the mode returns to world so that later
        // matrix calls do not land on the texture matrix. No pixel shader is chosen, so the one
        // already set stays.
        SetMatrixMode(kMatrixTexture);
        LoadIdentity();
        SetMatrixMode(kMatrixWorld);
        BindOn(3, t3);
        CachedAddress(3, D3DTADDRESS_CLAMP);
        BindOn(0, t0);
        break;
    case 20: BindOn(0, t0); SetPixelShaderById(kPSBlur); break;
    case 21:
        BindOn(1, t1); BindOn(2, t2); Wrap(3); BindOn(3, t3); BindOn(0, t0); SetPixelShaderById(kPSOverlayLM);
        break;
    case 22:
        Specular(true); BindOn(2, t2); Wrap(3); BindOn(3, t3); BindOn(0, t0); SetPixelShaderById(kPSOverlayColor);
        break;
    case 23:
    case 24:
        Specular(true); BindOn(1, t1); BindOn(2, t2); BindOn(3, t3);
        // A null t0 is handled differently by the two codes: 23 substitutes the default texture,
        // while 24 passes null on and stage 0 keeps its earlier texture.
        BindOn(0, t0 ? t0 : (code == 23 ? GetDefaultTexture() : nullptr));
        SetPixelShaderById(code == 23 ? kPSIrradianceSphereMap : kPSIrradianceVertexAlpha);
        break;
    case 25:
        BindOn(3, t3); Wrap(2); BindOn(2, t2); BindOn(1, t1); BindOn(0, t0); Specular(true);
        SetPixelShaderById(kPSIrradianceSphereMapLight);
        break;
    case 26:
        Specular(true); Clamp(3); BindOn(3, t3); Wrap(2); BindOn(2, t2); BindOn(0, t0);
        SetPixelShaderById(kPSIrradianceSphereMapColor);
        break;
    case 27: Specular(true); BindOn(3, t3); Clamp(1); BindOn(0, t0); SetPixelShaderById(kPSGlazeDecalRimLight); break;
    case 29:
        Specular(true); BindOn(3, t3); Clamp(3, true); BindOn(2, t2); BindOn(1, t1); BindOn(0, t0);
        SetPixelShaderById(kPSGlazeLightmapDecal);
        break;
    case 30:
        Specular(true); BindOn(3, t3); Clamp(3, true); BindOn(2, t2); BindOn(0, t0);
        SetPixelShaderById(kPSGlazeColorDecal);
        break;
    case 31:
        Wrap(3); BindOn(3, t3); Wrap(2, true); BindOn(2, t2); BindOn(1, t1); BindOn(0, t0); Specular(true);
        SetPixelShaderById(kPSFresnelLight);
        break;
    case 32:
        Wrap(2, true); BindOn(2, t2); BindOn(1, t1); BindOn(0, t0); Specular(true);
        SetPixelShaderById(kPSFresnelColor);
        break;
    case 33:
        // Fixed function: every given texture on the current stage, the last one given staying bound.
        if (!t0)
            Unbind(0);
        for (ITexture* texture : {t0, t1, t2, t3})
            if (texture)
                texture->Bind();
        if (IDirect3DDevice9* device = Device())
            device->SetPixelShader(nullptr);
        break;
    case 34: Specular(true); BindOn(3, t3); BindOn(0, t0); SetPixelShaderById(kPSDecalRimLightTintMask); break;
    case 35: BindOn(3, t3); BindOn(1, t1); BindOn(0, t0); SetPixelShaderById(kPSBumpedDecal); break;
    case 36: Specular(true); BindOn(3, t3); BindOn(0, t0); SetPixelShaderById(kPSBumpedIrradiance); break;
    case 37: Specular(true); BindOn(3, t3); BindOn(1, t1); BindOn(0, t0); SetPixelShaderById(kPSBumpedDecalOnly); break;
    case 38:
        for (int stage = 0; stage < kTextureStages; ++stage)
            Clamp(stage);
        SetPixelShaderById(kPSFullScreenShadow);
        break;
    default: break;
    }
    // BindOn leaves its own stage current; code 4, for instance, ends on stage 3. Without this
    // line, a later Bind by the caller would replace the texture there instead of on stage 0.
    SetCurrentStage(0);
}

// Leaves the stage 0 texture, the pixel shader and the current stage alone, so these carry over
// until something else sets them. For code 4 it switches specular off, returns stage 3 to wrap and
// empties it, mirroring the three changes made by the set-up.
void TearDown(int code)
{
    switch (code)
    {
    case 4: Specular(false); Wrap(3); Unbind(3); break;
    case 5: UnbindStages({1, 2, 3}); Specular(false); Wrap(3); break;
    case 6: UnbindStages({1, 2, 3}); Wrap(3); Specular(false); break;
    case 7: UnbindStages({1, 2}); Specular(false); break;
    // Code 8 also switches off the texture transform on stage 1 and points the stage back at
    // coordinate set 1; code 9 leaves both as they are.
    case 8: Unbind(1); DisableTransform(1, 1, true); break;
    case 9: Unbind(1); break;
    case 13:
    case 15: Unbind(1); break;
    case 16: SetRenderState(D3DRS_SPECULARENABLE, FALSE); break;
    case 17: Specular(false); break;
    case 18: Specular(false); Unbind(3); break;
    case 19:
        Unbind(3);
        // Stage 3 goes back to untransformed coordinates from set 3, so that a later draw using
        // this stage does not inherit a transform or another coordinate set.
        SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 3);
        CachedAddress(3, D3DTADDRESS_WRAP);
        break;
    case 21: UnbindStages({1, 2, 3}); break;
    case 22: Specular(false); UnbindStages({2, 3}); break;
    case 23:
    case 24: Specular(false); UnbindStages({1, 2, 3}); break;
    case 25: UnbindStages({1, 3, 2}); Specular(false); break;
    case 26: Specular(false); Wrap(3); UnbindStages({3, 2}); break;
    case 27: Specular(false); Unbind(3); Wrap(1); break;
    // W is included because the set-up clamped it too; a plain Wrap(3) would leave W clamped for
    // the next volume or cube texture on this stage.
    case 29: Specular(false); Wrap(3, true); UnbindStages({3, 2, 1}); break;
    case 30: Specular(false); Wrap(3, true); UnbindStages({3, 2}); break;
    case 31: UnbindStages({3, 2, 1}); DisableTransform(2, 0, false); Specular(false); break;
    case 32: UnbindStages({2, 1}); DisableTransform(2, 0, false); Specular(false); break;
    case 33: UnbindStages({1, 2, 3}); break;
    case 34: Specular(false); Unbind(3); break;
    case 35:
    case 37: Specular(false); UnbindStages({3, 1}); break;
    default: break;
    }
}

} // namespace

void SetupDrawState(int code, bool enable, ITexture* t0, ITexture* t1, ITexture* t2, ITexture* t3)
{
    // Code 28 names no state at all: it leaves even the current stage where the caller had it.
    if (code < 0 || code >= kDrawStateCodeCount || code == kCodeWithoutState)
        return;
    // The textures matter only when enabling. The tear-down picks its stages from the code alone,
    // so passing a different code than at set-up would leave some stages bound or specular on.
    if (enable)
        SetUp(code, t0, t1, t2, t3);
    else
        TearDown(code);
}

} // namespace D3DRender

/*
 * Draws a mesh part along one of the engine's shader paths. A typical path takes the part's
 * effective material and total alpha, binds a rigid or skinned vertex program, fills the shader
 * constants, switches a numbered draw state on with its textures, pushes the primitives and undoes
 * the state. Constants and render states outlive a draw, so each path writes the registers it
 * depends on and tears down what it switched on. The shared render words record the program kind
 * and path, and one glaze path reads them back to see what ran before it. The glaze passes leave
 * the vertex-program path to their caller, and RenderGlazeDecalPasses can be that caller.
 */
#include "render/meshrenderpaths.h"

#include <cstring>

#include "base/vectormath.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/vertexpacking.h"
#include "platform/crt/crt.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/material.h"
#include "render/texture.h"
#include "render/textureregistry.h"
#include "render/vertexprogrammanager.h"
#include "scene/camera.h"
#include "scene/scenepasses.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"

namespace
{

void MeshPathVS(UINT reg, float x, float y, float z, float w)
{
    SetShaderConstant4f(reg, x, y, z, w);
}

void PS(UINT reg, float x, float y, float z, float w)
{
    SetPixelShaderConstant4f(reg, x, y, z, w);
}

// The name must be one the manager can find, because the result is used without a test.
void BindProgram(const char* name)
{
    VertexProgramManager::Get().Find(name)->Bind();
}

// A skin the graphics card deforms takes the skinned programs; with software skinning it arrives deformed.
bool IsSkinned(const MeshPart* part)
{
    return const_cast<MeshPart*>(part)->AsSkinPart() && !g_bSoftwareSkinning;
}

// The two alphas multiply: a part at 0.5 on a gob at 0.5 draws at 0.25. Without a gob the part's
// own alpha stands.
float TotalAlpha(const MeshPart* part)
{
    return part->m_fAlpha * (part->m_pGob ? part->m_pGob->GetTotalAlpha() : 1.0f);
}

bool HasVertexColour(const MeshPart* part)
{
    return (part->GetMeshNode()->m_nVertexFormat & kVfColour) != 0;
}

bool HasVertexAlpha(const MeshPart* part)
{
    return (part->GetMeshNode()->m_nVertexFormat & kVfVertexAlpha) != 0;
}

ITexture* Slot(const Material* m, int slot)
{
    return m ? m->Texture[slot] : nullptr;
}

// Null counts as default, so a slot that was never filled and one without a real texture take the
// same branch.
bool IsDefault(const ITexture* texture)
{
    return !texture || texture->IsDefaultTexture();
}

// The part's light-map texture, or the default texture.
ITexture* LightMap(const MeshPart* part)
{
    return part->m_pTexture ? static_cast<ITexture*>(part->m_pTexture) : GetDefaultTexture();
}

ITexture* RimLight()
{
    return FindTexture("GG_RimLightMap");
}

// ((Diffuse - 0.5) x 2) per component.
void D2(const Material* m, float out[3])
{
    // Maps 0..1 to -1..1: the default Diffuse of 0.5 becomes 0, 1 becomes 1 and 0 becomes -1.
    for (int i = 0; i < 3; ++i)
        out[i] = (m->Diffuse[i] - 0.5f) * 2.0f;
}

// The words stay set after the draw; RenderLightMapGlazeEnv compares pathWord with its own number
// to recognise a repeated run.
void SetWords(int32_t kind, int32_t path)
{
    GetMeshRenderWords().programKind = kind;
    GetMeshRenderWords().pathWord = path;
}

// The start every shaded path shares: the rigid program, or the skinned twin for a skin the graphics card
// deforms, then the words naming the program kind and the path. The rigid branch switches the
// vertex-program path on itself (the skin renderer already has for the skinned one) unless the caller's
// dispatch does. Answers whether the skinned twin was bound.
bool BindPathProgram(MeshPart* part, const char* rigid, const char* skinned, int32_t path, bool switchPathOn = true)
{
    const bool isSkinned = IsSkinned(part);
    if (!isSkinned && switchPathOn)
        D3DRender::SetVertexProgramPath(true);
    BindProgram(isSkinned ? skinned : rigid);
    SetWords(isSkinned ? 2 : 1, path);
    return isSkinned;
}

// Constants persist between draws, so without this a part that has no gob would use whatever the
// previous part left in registers 6 and 7.
void ZeroOffsetsWithoutGob(const MeshPart* part)
{
    if (!part->m_pGob)
    {
        MeshPathVS(6, 0.0f, 0.0f, 0.0f, 0.0f);
        MeshPathVS(7, 0.0f, 0.0f, 0.0f, 0.0f);
    }
}

// VS 7 := the gob's dynamic light in camera space.
void DynamicLightToCamera(const MeshPart* part)
{
    if (!part->m_pGob || !GetMeshRenderWords().dynamicLights)
        return;
    Vector d = part->m_pGob->m_avShaderLight[1];
    Quaternion inverse = Quaternion::Identity;
    if (ICamera* camera = GetCurrentCamera())
    {
        // Relative to the camera first, then turned by the inverse of its orientation. A light at
        // (10, 0, 0) seen by an unrotated camera at (4, 0, 0) becomes (6, 0, 0). Without a camera
        // the position goes up unchanged.
        d = d - camera->GetPosition();
        Quaternion::Inverse(inverse, camera->GetOrientation());
    }
    Vector rotated = d;
    // A unit quaternion with w of 1 or -1 is no rotation at all, so the turn can be skipped.
    if (inverse.w != 1.0f && inverse.w != -1.0f)
        Quaternion::Rotate(rotated, inverse, d);
    MeshPathVS(7, rotated.x, rotated.y, rotated.z, 1.0f);
}

// Undoes DynamicLightToCamera by putting the untransformed position back in register 7. It tests
// the same conditions, so a path that calls the first must reach this one before it returns.
void DynamicLightBack(const MeshPart* part)
{
    if (!part->m_pGob || !GetMeshRenderWords().dynamicLights)
        return;
    const Vector& p = part->m_pGob->m_avShaderLight[1];
    MeshPathVS(7, p.x, p.y, p.z, 1.0f);
}

void UploadThreeLights()
{
    if (Scene* scene = GetCurrentScene())
        scene->GetLightManager().UploadLightConstants(3, true);
}

void StateOn(int code, ITexture* t0, ITexture* t1, ITexture* t2, ITexture* t3)
{
    D3DRender::SetupDrawState(code, true, t0, t1, t2, t3);
}

// The code must be the one given to StateOn; no textures are needed to switch a state off.
void StateOff(int code)
{
    D3DRender::SetupDrawState(code, false, nullptr, nullptr, nullptr, nullptr);
}

// x and y are the scene's fog range and z is 1 when fog is on. Without a scene the result is a
// range of 5 to 40 with fog off.
Vector Fog()
{
    Vector out{5.0f, 40.0f, 0.0f};
    if (Scene* scene = GetCurrentScene())
    {
        scene->GetFogRange(&out.x, &out.y);
        out.z = scene->IsFogEnabled() ? 1.0f : 0.0f;
    }
    return out;
}

void FogConstant(UINT reg)
{
    const Vector f = Fog();
    MeshPathVS(reg, f.x, f.y, f.z, 0.5f);
}

// The rim-lit pair (17 and 18): their programs and words, the state and pixel constants differ.
void RenderRimLit(MeshPart* part, int path, int state, bool tintMask)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    // A true result means the skinned twin was bound, so this first branch is the rigid one.
    // Register 17 holds the fog values for the rigid program but a plain (0, 0, 0, 1) for the
    // skinned one.
    if (!BindPathProgram(part, "RimLitVP", "SkinRimLitVP", path))
    {
        FogConstant(17);
        MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    }
    else
    {
        MeshPathVS(17, 0.0f, 0.0f, 0.0f, 1.0f);
    }
    StateOn(state, Slot(m, 0), nullptr, nullptr, RimLight());
    // The two states expect different constants. With the tint mask, PS 0 holds the raw Diffuse
    // and the alpha; without it, PS 0 holds the remapped Diffuse with Opacity1, and the alpha
    // moves to PS 1.
    if (tintMask)
    {
        PS(0, m->Diffuse[0], m->Diffuse[1], m->Diffuse[2], a);
        PS(1, 0.5f, 0.5f, 0.5f, 0.5f);
    }
    else
    {
        float d2[3];
        D2(m, d2);
        PS(0, d2[0], d2[1], d2[2], float(m->Opacity1));
        PS(1, 0.0f, 0.0f, 0.0f, a);
    }
    ZeroOffsetsWithoutGob(part);
    DrawMeshPart(part);
    StateOff(state);
    D3DRender::SetVertexProgramPath(false);
}

// The depth-bias pair of the glaze decals' second pass; nothing changes it.
constexpr float kDecalDepthBias[2] = {0.0f, 0.0f};

DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

} // namespace

MeshRenderWords& GetMeshRenderWords()
{
    // One instance for the whole process, so what one path writes is what the next one reads.
    static MeshRenderWords s_words;
    return s_words;
}

void DrawMeshPart(MeshPart* part)
{
    part->PushPrimitives();
}

void SetPixelColourConstant(float r, float g, float b, float a)
{
    PS(0, r, g, b, a);
}

void PushEnvironmentMatrix(ITexture* texture, int stage)
{
    // PopEnvironmentMatrix repeats this test. Both calls need the same texture and stage,
    // otherwise the matrix stack loses its balance.
    if (!SupportsProgramMaskB() || !texture || !texture->IsCube())
        return;
    D3DRender::SetCurrentStage(stage);
    D3DRender::SetMatrixMode(3);
    D3DRender::PushMatrix();
    Quaternion orientation = Quaternion::Identity;
    if (ICamera* camera = GetCurrentCamera())
        orientation = camera->GetOrientation();
    Matrix rotation;
    // The position is zero because a cube map is looked up by direction, so only the camera's
    // rotation matters.
    Matrix::FromQuaternionAndPosition(rotation, Vector{}, orientation);
    D3DXMATRIX m;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
            m.m[r][c] = rotation.m[r][c];
    }
    D3DRender::MultMatrixLocal(&m);
    D3DRender::ApplyMatrixMode(3);
    // Matrix mode 2 and stage 0 are what callers find afterwards, whatever was selected before the
    // call.
    D3DRender::SetMatrixMode(2);
    D3DRender::SetCurrentStage(0);
}

void PopEnvironmentMatrix(ITexture* texture, int stage)
{
    if (!SupportsProgramMaskB() || !texture || !texture->IsCube())
        return;
    D3DRender::SetCurrentStage(stage);
    D3DRender::SetMatrixMode(3);
    D3DRender::PopMatrix();
    D3DRender::ApplyMatrixMode(3);
    D3DRender::SetMatrixMode(2);
    D3DRender::SetCurrentStage(0);
}

void RenderLightMapped(MeshPart* part)
{
    // Without a scene the part is drawn with the state already on the device, and no program or
    // draw state is set.
    if (!GetCurrentScene())
    {
        DrawMeshPart(part);
        return;
    }
    Material* m = part->GetEffectiveMaterial();
    const float a = TotalAlpha(part);
    const bool skinned = IsSkinned(part);
    const bool colour = HasVertexColour(part);
    ITexture* t0 = m && m->Texture[0] ? m->Texture[0] : GetDefaultTexture();
    if (!skinned && !colour && t0 && t0->GetName() && crt::stricmp(t0->GetName(), "L12_misc01") == 0 && m &&
        m->Diffuse[0] == 0.5f)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // Just the skinned program gets the alpha through register 17 here.
    if (BindPathProgram(part, colour ? "VertexColorVP" : "LightMappedVP", "SkinTexVP", 8))
        MeshPathVS(17, 0.0f, 0.0f, 0.0f, a);
    MeshPathVS(14, part->m_fTextureWCoord, 0.0f, 0.0f, 0.0f);
    int state;
    if (colour)
    {
        // Vertex colours replace the light map, and a missing base texture picks the variant
        // without one: 16 and 17 are the colour forms without and with a texture, 15 and 13 the
        // light-mapped ones.
        state = IsDefault(t0) ? 16 : 17;
        StateOn(state, t0, nullptr, nullptr, nullptr);
    }
    else
    {
        state = IsDefault(t0) ? 15 : 13;
        StateOn(state, t0, LightMap(part), nullptr, nullptr);
    }
    if (m)
        PS(0, m->Diffuse[0], m->Diffuse[1], m->Diffuse[2], float(m->Opacity1));
    else
        PS(0, 0.5f, 0.5f, 0.5f, 0.0f);
    // The colour-only stage multiplies the lit colour's alpha, which carries the part's alpha already, by
    // this one: given the alpha again, a fading part would show at alpha squared.
    PS(1, 0.0f, 0.0f, 0.0f, state == 16 ? 1.0f : a);
    DrawMeshPart(part);
    StateOff(state);
    D3DRender::SetVertexProgramPath(false);
}

void RenderFabric(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    // The draw state samples all three textures, so if one is absent or the default the part falls
    // back to a plain draw.
    if (!GetCurrentScene() || !m || IsDefault(m->Texture[0]) || IsDefault(m->Texture[1]) ||
        IsDefault(m->Texture[2]))
    {
        DrawMeshPart(part);
        return;
    }
    const float a = TotalAlpha(part);
    const bool skinned = IsSkinned(part);
    const bool vertexAlpha = HasVertexAlpha(part);
    if (!skinned)
    {
        // BindPathProgram is not used because the rigid side chooses among several programs; the
        // path therefore has to be switched on here and off again on each way out.
        D3DRender::SetVertexProgramPath(true);
        const char* name = nullptr;
        if (part->AsClothPart())
            name = vertexAlpha ? "ClothFabricVertexAlphaVP" : "ClothFabricVP";
        else if (vertexAlpha)
            name = "FabricVertexALphaVP";
        else if (const VertexStreamTable* table = part->GetMeshNode()->m_pStreamTable.get();
                 table && table->stride[2] == 8)
            name = "FabricVP";
        // Reached by a part that is neither cloth nor vertex-alpha and whose stream 2 does not
        // have a stride of 8 bytes. No program fits it, so nothing is drawn and the path is
        // switched off again.
        if (!name)
        {
            D3DRender::SetVertexProgramPath(false);
            return;
        }
        BindProgram(name);
    }
    else
    {
        BindProgram(vertexAlpha ? "SkinFabricVertexAlphaVP" : "SkinFabricVP");
    }
    SetWords(skinned ? 2 : 1, 14);
    MeshPathVS(17, 0.0f, 2.0f, 0.5f, 1.0f);
    StateOn(5, m->Texture[0], m->Texture[1], m->Texture[2], RimLight());
    float d2[3];
    D2(m, d2);
    PS(1, d2[0], d2[1], d2[2], a);
    ZeroOffsetsWithoutGob(part);
    DrawMeshPart(part);
    StateOff(5);
    D3DRender::SetVertexProgramPath(false);
}

void RenderFresnel(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    const bool colour = HasVertexColour(part);
    D3DRender::SetVertexProgramPath(true);
    // There is no skinned choice on this path: it binds one of two rigid programs and sets program
    // kind 1 for every part.
    BindProgram(colour ? "VertexColorFresnelVP" : "LightMapFresnelVP");
    SetWords(1, 16);
    MeshPathVS(14, part->m_fTextureWCoord, 0.0f, 0.0f, 0.0f);
    MeshPathVS(17, 0.0f, 2.0f, 0.0f, 1.0f);
    const int state = colour ? 32 : 31;
    StateOn(state, m->Texture[0], m->Texture[1], m->EnvMap, colour ? nullptr : LightMap(part));
    // The last component is the complement of the cube multiplier: 0.25 arrives as 0.75.
    PS(0, m->Falloff, m->Falloff, m->Falloff, 1.0f - m->CubeMultiplier);
    float d2[3];
    D2(m, d2);
    PS(1, d2[0], d2[1], d2[2], a);
    DrawMeshPart(part);
    StateOff(state);
    D3DRender::SetVertexProgramPath(false);
}

void RenderGlazeEnv(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    // The bias of stage 0 is cleared for this draw and set again from the render words at the end,
    // so a new early return must not slip in between.
    D3DRender::SetMipLodBias(0, 0);
    {
        // The object lives until the closing brace, so it covers binding the program and setting
        // its constants but not the draw itself.
        DynamicLightsOff off;
        if (!BindPathProgram(part, "GlazeEnvVP", "SkinGlazeEnvVP", 12, false))
            MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
        MeshPathVS(14, m->BumpCoordMultiplier, 1.0f, 1.0f, m->Falloff);
    }
    // Two states are stacked: 19 brings the textures and 10 goes on top without any. They come off
    // in the reverse order.
    StateOn(19, m->BumpMap, nullptr, nullptr, m->EnvMap);
    StateOn(10, nullptr, nullptr, nullptr, nullptr);
    PS(0, 1.0f, 1.0f, 1.0f, a);
    DrawMeshPart(part);
    ::UnbindAllTextures();
    StateOff(10);
    StateOff(19);
    D3DRender::SetMipLodBias(0, GetMeshRenderWords().mipLodBiasBits);
}

void RenderGlaze(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    // Neither the vertex-program path nor the render words are set here. The pass relies on a
    // caller that has the path on, and leaves the words as the pass before it wrote them.
    BindProgram(IsSkinned(part) ? "SkinGlazeVP" : "GlazeVP");
    D3DRender::SetBlendFunc(0, 1);
    // States 28 and 27 are stacked with the same textures and come off in reverse, 27 first.
    StateOn(28, m->Texture[0], nullptr, nullptr, RimLight());
    StateOn(27, m->Texture[0], nullptr, nullptr, RimLight());
    PS(0, 1.0f, 1.0f, 1.0f, a);
    float d2[3];
    D2(m, d2);
    PS(1, d2[0], d2[1], d2[2], 1.0f - m->CubeMultiplier);
    ZeroOffsetsWithoutGob(part);
    DrawMeshPart(part);
    StateOff(27);
    StateOff(28);
}

void RenderLightMapGlazeEnv(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    // A second run in a row finds its constant 16 in place.
    const bool firstRun = GetMeshRenderWords().pathWord != 13;
    // This call stores 13 in pathWord, which is why firstRun has to be worked out before it; read
    // afterwards, the word would always look like a repeated run and register 16 would not be set.
    if (!BindPathProgram(part, HasVertexColour(part) ? "VertexColorGlazeEnvVP" : "LightMapGlazeEnvVP",
                         "SkinLightMapGlazeEnvVP", 13, false))
    {
        FogConstant(17);
        if (firstRun)
            MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    }
    D3DRender::SetBlendFunc(2, 3);
    StateOn(19, m->BumpMap, nullptr, nullptr, m->EnvMap);
    StateOn(11, nullptr, nullptr, nullptr, nullptr);
    // The layout of register 14 belongs to the bound program: here the bump multiplier is in x,
    // while RenderLightMapGlaze passes it in w with the texture W coordinate in z.
    MeshPathVS(14, m->BumpCoordMultiplier, 0.0f, 0.0f, 0.0f);
    PS(0, 1.0f, 1.0f, 1.0f, a);
    DrawMeshPart(part);
    StateOff(11);
    StateOff(19);
}

void RenderLightMapGlaze(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    const bool colour = HasVertexColour(part);
    BindProgram(IsSkinned(part) ? "SkinLightMapGlazeVP" : colour ? "VertexColorGlazeVP" : "LightMapGlazeVP");
    D3DRender::SetBlendFunc(0, 1);
    // State and second texture go together: state 29 takes the light map, while 30 has vertex
    // colours and gets none.
    const int state = colour ? 30 : 29;
    StateOn(state, m->Texture[0], colour ? nullptr : LightMap(part), m->BumpMap, GetNormalizationCubeMap());
    MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    MeshPathVS(13, 0.0f, 0.0f, 0.0f, GetMeshRenderWords().normalSign);
    MeshPathVS(14, 0.0f, 0.0f, part->m_fTextureWCoord, m->BumpCoordMultiplier);
    float d2[3];
    D2(m, d2);
    PS(0, d2[0], d2[1], d2[2], a);
    PS(1, m->Falloff, m->Falloff, m->Falloff, 1.0f - m->CubeMultiplier);
    D3DRender::UploadNormalTransform(4);
    DrawMeshPart(part);
    ::UnbindAllTextures();
    StateOff(state);
}

void RenderBumpedDecal(MeshPart* part)
{
    Scene* scene = GetCurrentScene();
    if (!scene)
        return;
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    // Comes after the early returns, so register 7 is not left in camera space by a part that is
    // not drawn. DynamicLightBack at the end restores it.
    DynamicLightToCamera(part);
    const bool skinned = BindPathProgram(part, "BumpedDecalVP", "SkinBumpedDecalVP", 19);
    UploadThreeLights();
    MeshPathVS(14, m->BumpCoordMultiplier, 1.0f, 1.0f, m->Falloff);
    if (!skinned)
        MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    MeshPathVS(17, 0.5f, 0.5f, 0.5f, 0.5f);
    StateOn(37, m->Texture[0], m->BumpMap, nullptr, RimLight());
    D3DRender::SetBlendFunc(0, 1);
    ZeroOffsetsWithoutGob(part);
    DrawMeshPart(part);
    StateOff(37);
    DynamicLightBack(part);
    D3DRender::SetVertexProgramPath(false);
}

void RenderBumpedIrradiance(MeshPart* part)
{
    const float a = TotalAlpha(part);
    // A part at 0.69 takes the single decal pass, one at 0.7 or above goes through both passes
    // below.
    if (a < 0.7f)
    {
        RenderBumpedDecal(part);
        return;
    }
    Scene* scene = GetCurrentScene();
    Material* m = part->GetEffectiveMaterial();
    if (!scene || !m)
        return;
    LightManager& lights = scene->GetLightManager();
    DynamicLightToCamera(part);
    Vector l;
    if (part->m_pGob && GetMeshRenderWords().dynamicLights)
        l = part->m_pGob->m_avShaderLight[0];
    const bool skinned = BindPathProgram(part, "BumpedIrradianceVP", "SkinBumpedIrradianceVP", 19);
    MeshPathVS(14, m->BumpCoordMultiplier, 1.0f, 1.0f, m->Falloff);
    if (!skinned)
        MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    MeshPathVS(17, 0.5f, 0.5f, 0.5f, 0.5f);

    // The first pass, with the environment map, blends with (2, 3); the second draws the same
    // geometry with the decal program and blends with (2, 1).
    D3DRender::SetBlendFunc(2, 3);
    StateOn(36, m->BumpMap, nullptr, nullptr, m->EnvMap);
    PS(0, 0.0f, 0.0f, 1.0f, m->CubeMultiplier);
    ZeroOffsetsWithoutGob(part);
    DrawMeshPart(part);

    BindProgram(skinned ? "SkinBumpedDecalVP" : "BumpedDecalVP");
    lights.UploadLightConstants(3, true);
    StateOn(35, m->Texture[0], m->BumpMap, nullptr, RimLight());
    Vector colours[3];
    lights.GetLightColours(3, colours);
    // Overwrites PS 0, which held the cube multiplier for the first pass, so the light colours can
    // go up only after that draw.
    for (UINT i = 0; i < 3; ++i)
        PS(i, colours[i].x, colours[i].y, colours[i].z, 1.0f);
    Vector at;
    // Row 3 of a Direct3D matrix holds the translation, so this is where the origin of the top
    // matrix lies; the ambient light is sampled there.
    if (const D3DXMATRIX* top = D3DRender::GetTopMatrixOf(2))
        at = {top->m[3][0], top->m[3][1], top->m[3][2]};
    const Vector point = lights.GetAmbientAt(at, 3);
    const Vector ambient = scene->GetAmbientColour();
    const Vector& self = part->m_vSelfIllumColor;
    // Light at the point and scene ambient are added, scaled by the material's Ambient, and the
    // part's own glow is added unscaled. With 0.1, 0.3, 0.2 and 0.05 a channel gets (0.1 + 0.3) *
    // 0.2 + 0.05 = 0.13.
    PS(3, (point.x + ambient.x) * m->Ambient[0] + self.x, (point.y + ambient.y) * m->Ambient[1] + self.y,
       (point.z + ambient.z) * m->Ambient[2] + self.z, 1.0f);
    PS(4, l.x, l.y, l.z, 1.0f);
    D3DRender::SetBlendFunc(2, 1);
    // With the test on, texels of low alpha would be dropped from the second pass. It is switched
    // on again right after the draw.
    SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    DrawMeshPart(part);
    SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    D3DRender::SetBlendFunc(0, 1);
    StateOff(35);
    DynamicLightBack(part);
    D3DRender::SetVertexProgramPath(false);
}

void RenderFlatRimLight(MeshPart* part)
{
    RenderRimLit(part, 17, 18, false);
}

void RenderFlatRimLightTintMask(MeshPart* part)
{
    // Path words and draw states are separate numberings: 18 is the path here, while
    // RenderFlatRimLight uses 18 as its state.
    RenderRimLit(part, 18, 34, true);
}

void RenderIrradianceSphere(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    const bool vertexAlpha = HasVertexAlpha(part);
    const VertexStreamTable* table = part->GetMeshNode()->m_pStreamTable.get();
    // Either a missing stream table or a pool of -1 means no stream 2. For a rigid part this
    // outranks vertex alpha in the program choice; the skinned choice looks at vertex alpha alone.
    const bool noStream2 = !table || table->pool[2] == -1;
    const bool skinned = BindPathProgram(part,
                                         noStream2     ? "IrradianceNoTexVP"
                                         : vertexAlpha ? "IrradianceVertexAlphaVP"
                                                       : "IrradianceSphereVP",
                                         vertexAlpha ? VertexProgramManager::Get().GetSkinIrradianceVertexAlpha()->Name()
                                                     : "SkinIrradianceSphereVP",
                                         10);
    if (!skinned)
    {
        MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
        MeshPathVS(17, 0.0f, 0.0f, 0.0f, 0.5f);
    }
    StateOn(vertexAlpha ? 24 : 23, m->Texture[0], m->EnvMap, m->Texture[2], RimLight());
    PS(0, 1.0f, 1.0f, 1.0f, a);
    PS(1, (m->Diffuse[0] - 0.5f) * 2.0f, (m->Diffuse[1] - 0.5f) * 2.0f, (m->Diffuse[2] - 0.5f) * 2.0f,
       m->CubeMultiplier);
    ITexture* t0 = m->Texture[0];
    // A skinned vertex-alpha part with this base texture gets registers 6 and 7 zeroed even though
    // it has a gob, which ZeroOffsetsWithoutGob would not do.
    const bool hui = skinned && vertexAlpha && t0 && t0->GetName() && crt::stricmp(t0->GetName(), "N_Hui01") == 0;
    if (!part->m_pGob || hui)
    {
        MeshPathVS(6, 0.0f, 0.0f, 0.0f, 0.0f);
        MeshPathVS(7, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    // The stage follows from the texture order given to StateOn: the environment map is second
    // here, hence stage 1. If the order changes, this number and the one in the pop must change
    // with it.
    PushEnvironmentMatrix(m->EnvMap, 1);
    DrawMeshPart(part);
    // Both forms share one tear-down.
    StateOff(23);
    PopEnvironmentMatrix(m->EnvMap, 1);
    D3DRender::SetVertexProgramPath(false);
}

void RenderLightMapIrradianceSphere(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    const float a = TotalAlpha(part);
    const bool colour = HasVertexColour(part);
    if (!BindPathProgram(part, colour ? "VertexColorIrradianceSphereVP" : "LightMapIrradianceSphereVP",
                         "SkinLightMapIrradianceSphereVP", 11))
    {
        MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
        MeshPathVS(17, 0.0f, 0.0f, 0.0f, 0.5f);
    }
    const int state = colour ? 26 : 25;
    StateOn(state, m->Texture[0], colour ? nullptr : LightMap(part), m->Texture[2], m->EnvMap);
    MeshPathVS(14, 0.0f, 2.0f, part->m_fTextureWCoord, 1.0f);
    PS(0, 1.0f, 1.0f, 1.0f, a);
    float d2[3];
    D2(m, d2);
    PS(1, d2[0], d2[1], d2[2], m->CubeMultiplier);
    // The environment map is the fourth texture in this state, so its matrix goes to stage 3.
    PushEnvironmentMatrix(m->EnvMap, 3);
    DrawMeshPart(part);
    StateOff(state);
    PopEnvironmentMatrix(m->EnvMap, 3);
    D3DRender::SetVertexProgramPath(false);
}

void RenderEnvironmentMapped(MeshPart* part, bool flag)
{
    Material* m = part->GetEffectiveMaterial();
    if (!m)
        return;
    // Zero in both words marks a draw outside the numbered program paths.
    SetWords(0, 0);
    ZeroOffsetsWithoutGob(part);
    const float a = TotalAlpha(part);
    // A texture override on the gob wins over the material's environment map, and the same pointer
    // must serve the push, the bind and the pop.
    ITexture* env = part->m_pGob && part->m_pGob->m_pTextureOverride
                        ? static_cast<ITexture*>(part->m_pGob->m_pTextureOverride)
                        : m->EnvMap;
    if (SupportsEnvironmentMapping())
    {
        // This branch combines base and environment texture in one draw; without the support, the
        // code below draws the part twice.
        SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        const int state = flag ? 9 : 8;
        StateOn(state, m->Texture[0], env, nullptr, nullptr);
        PushEnvironmentMatrix(env, 1);
        SetPixelColourConstant(1.0f, 1.0f, 1.0f, a);
        DrawMeshPart(part);
        StateOff(state);
        PopEnvironmentMatrix(env, 1);
        SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        return;
    }
    SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    D3DRender::SetBlendFunc(0, 1);
    // The fallback binds one texture at a time on the current stage, so the matrix goes to stage
    // 0. It is popped before the base texture is drawn, whose coordinates must not be turned with
    // the camera.
    PushEnvironmentMatrix(env, 0);
    if (env)
        env->Bind();
    DrawMeshPart(part);
    PopEnvironmentMatrix(env, 0);
    m->BindBaseTexture();
    DrawMeshPart(part);
    if (SupportsProgramMaskB())
        D3DRender::BindTexture(0);
    SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
}

void RenderFlatNonTextured(MeshPart* part)
{
    SetWords(0, 0);
    const float a = TotalAlpha(part);
    if (IsSkinned(part))
    {
        BindProgram("SkinFlatNonTexturedVP");
        MeshPathVS(17, 0.0f, 0.0f, 0.0f, a);
    }
    else
    {
        VertexProgram* program = VertexProgramManager::Get().SelectForMesh(part->GetMeshNode());
        // Returns before the vertex-program path is switched on, so nothing has to be undone.
        if (!program)
            return;
        D3DRender::SetVertexProgramPath(true);
        program->Bind();
        // The part tint scales the vertex colours here as on the lit path.
        const Vector tint = part->m_pGob ? part->m_pGob->GetPartColourFactor() : Vector{1.0f, 1.0f, 1.0f};
        VertexProgramManager::SetConstantColour(tint.x, tint.y, tint.z, a);
    }
    // No texture may stay bound from the previous draw, since this path shows colour alone.
    D3DRender::BindTexture(0);
    StateOn(33, nullptr, nullptr, nullptr, nullptr);
    DrawMeshPart(part);
    StateOff(33);
    D3DRender::SetVertexProgramPath(false);
}

void RenderOverlay(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!GetCurrentScene() || !m)
    {
        DrawMeshPart(part);
        return;
    }
    const float a = TotalAlpha(part);
    const bool colour = HasVertexColour(part);
    D3DRender::SetVertexProgramPath(true);
    if (colour)
        BindProgram((part->GetMeshNode()->m_nVertexFormat & kVfTex2) ? "VertexColorOverlayVP"
                                                                      : "VertexColorOverlayTex1VP");
    else
        BindProgram("LightMapOverlayVP");
    SetWords(1, 9);
    // Stage 3 holds the detail texture, Texture[3]. Its bias comes from the render words and goes
    // back to 0 after the draw.
    D3DRender::SetMipLodBias(3, GetMeshRenderWords().mipLodBiasBits);
    const int state = colour ? 22 : 21;
    StateOn(state, m->Texture[0], colour ? nullptr : LightMap(part), m->Texture[2], m->Texture[3]);
    MeshPathVS(14, 0.0f, 0.0f, part->m_fTextureWCoord, 0.0f);
    auto size = [](const ITexture* t, bool height) {
        return t ? float(height ? t->GetHeight() : t->GetWidth()) : 0.0f;
    };
    // The sizes set how often the detail texture repeats over the base one. With a
    // TerrainCoordMultiplier of 2, a base 512 texels wide and a detail texture 128 wide, x becomes
    // 2 * 512 / 128 = 8.
    const float w3 = size(m->Texture[3], false);
    const float h3 = size(m->Texture[3], true);
    // A missing detail texture keeps the coordinates unscaled instead of dividing by zero.
    MeshPathVS(16, w3 > 0.0f ? m->TerrainCoordMultiplier * size(m->Texture[0], false) / w3 : 0.0f,
       h3 > 0.0f ? m->TerrainCoordMultiplier * size(m->Texture[0], true) / h3 : 0.0f, 0.0f, 0.0f);
    MeshPathVS(15, 1.0f, 1.0f, 1.0f, 0.0f);
    PS(0, 1.0f, 1.0f, float(m->Opacity1), float(m->Opacity2));
    float d2[3];
    D2(m, d2);
    PS(1, d2[0], d2[1], d2[2], a);
    // The complements of the opacities in PS 0: an Opacity1 of 1 gives 1 in z there and 0 in z
    // here.
    PS(2, 0.0f, 0.0f, 1.0f - float(m->Opacity1), 1.0f - float(m->Opacity2));
    DrawMeshPart(part);
    StateOff(state);
    D3DRender::SetMipLodBias(3, 0);
    D3DRender::SetVertexProgramPath(false);
}

void RenderFlatDecal(MeshPart* part)
{
    Material* m = part->GetEffectiveMaterial();
    if (!GetCurrentScene() || !m)
    {
        DrawMeshPart(part);
        return;
    }
    const float a = TotalAlpha(part);
    if (BindPathProgram(part, "NonRimLitVP", "SkinFlatDecalVP", 1))
        MeshPathVS(17, 0.0f, 0.0f, 0.0f, a);
    MeshPathVS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    MeshPathVS(14, part->m_fTextureWCoord, 0.0f, 0.0f, 0.0f);
    // Lighting is switched off for this one draw and on again straight after it.
    SetRenderState(D3DRS_LIGHTING, FALSE);
    StateOn(1, m->Texture[0], nullptr, nullptr, nullptr);
    PS(0, m->Diffuse[0], m->Diffuse[1], m->Diffuse[2], float(m->Opacity1));
    PS(1, 0.0f, 0.0f, 0.0f, a);
    DrawMeshPart(part);
    SetRenderState(D3DRS_LIGHTING, TRUE);
    ::UnbindAllTextures();
    StateOff(1);
    D3DRender::SetVertexProgramPath(false);
}

void RenderFabricLit(MeshPart* part)
{
    Scene* scene = GetCurrentScene();
    Material* m = part->GetEffectiveMaterial();
    if (!scene || !m)
    {
        DrawMeshPart(part);
        return;
    }
    const bool colour = HasVertexColour(part);
    D3DRender::SetVertexProgramPath(true);
    BindProgram(colour ? "VertexColorFabricVP" : "LightMapFabricVP");
    GetMeshRenderWords().programKind = 1;
    MeshPathVS(14, part->m_fTextureWCoord, 0.0f, 0.0f, 0.0f);
    MeshPathVS(17, 0.0f, 2.0f, 0.5f, 1.0f);
    GetMeshRenderWords().pathWord = 15;
    const EngineArray<SceneLight*>& list = scene->GetLightManager().GetActiveLights();
    const SceneLight* chosen = nullptr;
    // The first light that affects rooms wins, in list order and not by distance. Failing that,
    // the first entry of the list is used.
    for (SceneLight* light : list)
    {
        if (light && (light->affectBits & kLightAffectsRooms))
        {
            chosen = light;
            break;
        }
    }
    if (chosen)
    {
        MeshPathVS(18, chosen->position.x, chosen->position.y, chosen->position.z, 0.0f);
        // Register 19 tells the program which case applies: (1, 0) a room light, (1, 1) the
        // fallback light, (0, 0) none. In the last case register 18 keeps an old position.
        MeshPathVS(19, 1.0f, 0.0f, 0.0f, 0.0f);
    }
    else if (list.count > 0 && list[0])
    {
        MeshPathVS(18, list[0]->position.x, list[0]->position.y, list[0]->position.z, 0.0f);
        MeshPathVS(19, 1.0f, 1.0f, 0.0f, 0.0f);
    }
    else
    {
        MeshPathVS(19, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    const int state = colour ? 7 : 6;
    if (colour)
    {
        StateOn(7, m->Texture[0], m->Texture[1], m->Texture[2], nullptr);
    }
    else
    {
        // EnableFeature acts on the selected stage, so stage 3, which holds the light map, has to
        // be selected first. The tear-down selects it again, disables the feature for both forms
        // and returns to stage 0.
        D3DRender::SetCurrentStage(3);
        D3DRender::EnableFeature(0);
        StateOn(6, m->Texture[0], m->Texture[1], m->Texture[2], LightMap(part));
    }
    float d2[3];
    D2(m, d2);
    PS(1, d2[0], d2[1], d2[2], TotalAlpha(part));
    DrawMeshPart(part);
    StateOff(state);
    D3DRender::SetCurrentStage(3);
    D3DRender::DisableFeature(0);
    D3DRender::SetCurrentStage(0);
    D3DRender::SetVertexProgramPath(false);
}

// The callbacks must leave the vertex-program path on. The four glaze passes here do not touch it,
// but paths such as RenderFlatDecal switch it off when they finish, which would leave the second
// pass without it.
void RenderGlazeDecalPasses(MeshPart* part, void (*first)(MeshPart*), void (*second)(MeshPart*))
{
    D3DRender::SetVertexProgramPath(true);
    SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    first(part);
    // The second pass covers the same surface, so it must not alter the depth and stencil values
    // that the first one left.
    SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SetRenderState(D3DRS_STENCILWRITEMASK, 0);
    SetRenderState(D3DRS_DEPTHBIAS, FloatBits(kDecalDepthBias[0]));
    SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, FloatBits(kDecalDepthBias[1]));
    second(part);
    // The states go back to fixed values and not to saved ones, so a caller with other settings
    // has to set them again. Zero bits are also the float 0.0, so no FloatBits is needed.
    SetRenderState(D3DRS_DEPTHBIAS, 0);
    SetRenderState(D3DRS_SLOPESCALEDEPTHBIAS, 0);
    SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    SetRenderState(D3DRS_STENCILWRITEMASK, 255);
    SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    D3DRender::SetVertexProgramPath(false);
}

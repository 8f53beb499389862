// The scene's light-driven shadow passes: the stencil shadow that the focus gob's shadow light
// casts from the gobs near it, the caster collection, the shading of the stencil, the two shadow operations
// that no pass calls (a band per caster, a blob under the focus), and the rim light every gob takes from the
// light behind it.
//
// The stencil shadow: the stencil is cleared to (1 << (bits - 1)) - 1 (127 with 8 bits); every caster's
// volume (its meshes, their vertices facing away from the light pushed away from it by the light's reach in
// the shadow-volume vertex program) counts up where its back faces lie behind what was drawn and down where
// its front faces do, so that the pixels inside a volume reach 128; those are tinted in the light's shadow
// colour at the focus gob's shadow strength.
#include "base/geometry.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_drawstate.h"
#include "render/d3drender_textures.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/rendersystem.h"
#include "render/vertexprogrammanager.h"
#include "scene/animinstance.h"
#include "scene/camera.h"
#include "scene/lightmanager.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"
#include "scene/scenepasses.h"
#include "scene/sceneshadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace shadowpass
{
// The engine codes of the render-state helpers (scene/scenepasses.h).
constexpr int kCompareLess = 1;
constexpr int kCompareLessEqual = 3;
constexpr int kCompareAlways = 7;
constexpr int kStencilKeep = 0;
constexpr int kStencilZero = 1;
constexpr int kCullClockwise = 1;
constexpr int kCullNone = 2;
constexpr int kShadowVolumePath = 2;
// D3DLOCK_DISCARD: every lock below rewrites the whole buffer.
constexpr uint32_t kShadowLockDiscard = 8192;

// A position-and-colour vertex (16 bytes) of the pooled buffers drawn with FFDiffuseVP.
struct ColourVertex
{
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(ColourVertex) == 16, "the pooled colour draws read 16-byte vertices");

// A pooled vertex buffer made on first use and again after the pool was destroyed (a new renderer life).
struct PooledBuffer
{
    int32_t handle = -1;
    uint32_t generation = 0;

    // The handle, allocating `bytes` of position-and-colour vertices when there is none yet.
    int32_t Get(uint32_t bytes)
    {
        if (handle != -1 && generation == D3DRender::GetBufferPoolGeneration())
            return handle;
        generation = D3DRender::GetBufferPoolGeneration();
        handle = -1;
        D3DRender::AllocBuffer(false, bytes, kBufferUsageDynamic, D3DRender::kVertexPosition | D3DRender::kVertexDiffuse,
                               &handle);
        return handle;
    }
};

// The shade quad (4 vertices, 64 bytes), the blob fan (11 vertices, 176 bytes) and the caster band
// (16 vertices, 256 bytes).
PooledBuffer g_shadeQuad;
PooledBuffer g_blobFan;
PooledBuffer g_casterBand;

uint32_t ColourByte(float value)
{
    return uint32_t(int32_t(value * 255.0f)) & 0xFFu;
}

// ARGB from a colour and an alpha in 0..1, each channel × 255 truncated.
uint32_t PackShadowColour(const Vector& colour, float alpha)
{
    return (ColourByte(alpha) << 24) | (ColourByte(colour.x) << 16) | (ColourByte(colour.y) << 8) |
           ColourByte(colour.z);
}

void SetZTest(bool on)
{
    ::SetRenderState(D3DRS_ZENABLE, on ? D3DZB_TRUE : D3DZB_FALSE);
}

void SetZWrite(bool on)
{
    ::SetRenderState(D3DRS_ZWRITEENABLE, on ? TRUE : FALSE);
}

void ClearStencil(uint32_t value)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, value);
}

// The width and height of the render target the scene draws into (the screen's when it cannot be asked).
void RenderTargetSize(float* width, float* height)
{
    *width = float(ScreenWidth);
    *height = float(ScreenHeight);
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    IDirect3DSurface9* target = nullptr;
    if (!device || device->GetRenderTarget(0, &target) != D3D_OK || !target)
        return;
    D3DSURFACE_DESC desc{};
    if (target->GetDesc(&desc) == D3D_OK && desc.Width > 0 && desc.Height > 0)
    {
        *width = float(desc.Width);
        *height = float(desc.Height);
    }
    target->Release();
}

// Register 14: the light's position relative to the camera, in the camera's frame (view space).
void UploadLightInView(const SceneLight& light)
{
    Vector relative = light.position;
    if (ICamera* camera = GetCurrentCamera())
    {
        Quaternion inverse;
        Quaternion::Inverse(inverse, camera->GetOrientation());
        Quaternion::Rotate(relative, inverse, light.position - camera->GetPosition());
    }
    SetShaderConstant4f(14, relative.x, relative.y, relative.z, 1.0f);
}

// Whether the box lies outside one of the planes (normals outward).
bool BoxOutsidePlanes(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (PlaneBoxCornerDistance(boxMin, boxMax, planes[i]) > 0.0f)
            return true;
    return false;
}

// The world box stretched away from the light: each horizontal side the light lies inside of is pushed out
// from the light by (bottom - light z) / min(top - light z, -1), so that the box covers where its top's
// shadow falls at the height of its bottom.
void StretchAwayFromLight(Vector& boxMin, Vector& boxMax, const Vector& light)
{
    const float w = std::min(boxMax.z - light.z, -1.0f);
    const float factor = (boxMin.z - light.z) / w;
    float* low[2] = {&boxMin.x, &boxMin.y};
    float* high[2] = {&boxMax.x, &boxMax.y};
    const float from[2] = {light.x, light.y};
    for (int axis = 0; axis < 2; ++axis)
    {
        if (from[axis] > *low[axis])
            *low[axis] = from[axis] + (*low[axis] - from[axis]) * factor;
        if (from[axis] < *high[axis])
            *high[axis] = from[axis] + (*high[axis] - from[axis]) * factor;
    }
}

// Draws `count` position-and-colour vertices from a pooled buffer as `kind`, with the programs' colour
// register left white so the vertex colour is what is drawn.
void DrawColourVertices(PooledBuffer& buffer, uint32_t bytes, int kind, const ColourVertex* vertices, int count)
{
    const int32_t handle = buffer.Get(bytes);
    if (handle == -1)
        return;
    void* target = D3DRender::LockBuffer(handle, 0, 0, kShadowLockDiscard);
    if (!target)
        return;
    std::memcpy(target, vertices, size_t(count) * sizeof(ColourVertex));
    D3DRender::UnlockBuffer(handle);
    VertexProgramManager::SetConstantColour(1.0f, 1.0f, 1.0f, 1.0f);
    RenderObjectsVC(kind, handle, UINT(count));
}
} // namespace shadowpass

float ShadowReachOf(const SceneLight& light)
{
    return light.shadowRadius > 0.0f ? light.shadowRadius : light.radius;
}

void DrawCasterShadowVolume(Gob* caster, const SceneLight& light)
{
    if (!caster)
        return;
    // The pose of a gob hanging from another is computed with that gob's.
    Gob* marked = caster;
    if (GobController* controller = caster->GetController(); controller && controller->AsAttachController())
        if (Gob* parent = controller->GetTargetGob())
            marked = parent;
    marked->SetFlags(kGobPoseDrawn);
    ShadowVolumeRecord record;
    caster->RenderShadowVolumes(caster->m_pRootPart, light.position, ShadowReachOf(light), &record);
}

void Scene::RenderShadows()
{
    using namespace shadowpass;
    int bits = 0;
    D3DRender::GetStencilBits(&bits);
    if (bits > 0)
    {
        D3DRender::BindTexture(0);
        ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        ::SetRenderState(D3DRS_LIGHTING, FALSE);
        SetZWrite(false);
        ::SetRenderState(D3DRS_STENCILENABLE, TRUE);
        D3DRender::DisableFeature(D3DRender::kFeature1);
        D3DRender::DisableFeature(D3DRender::kFeatureTexture);
        D3DRender::SetBlendFunc(0, 1);
        g_nStencilMaskValue = (1u << (bits - 1)) - 1u;

        const GobLightSet* set = m_pFocusGob->GetLightSet();
        SceneLight* light = set ? set->shadowLight.Get() : nullptr;
        if (light && m_vFocusPosition.z + 1.75f < light->position.z)
        {
            CollectShadowCasters(*light, m_aShadowCasters, m_aShadowOthers);
            if (m_aShadowCasters.count > 0)
            {
                SetZTest(true);
                ::SetRenderState(D3DRS_COLORWRITEENABLE, 0);
                int32_t viewport[4] = {0, 0, 0, 0};
                D3DRender::GetViewport(viewport);
                D3DRender::SetupDrawState(kShadowVolumePath, true, nullptr, nullptr, nullptr, nullptr);
                SetStencilWriteMask(0xFFFFFFFFu);
                ClearStencil(g_nStencilMaskValue);
                const float reach = ShadowReachOf(*light);
                SetShaderConstant4f(13, 1.0f, 0.0f, 0.0f, reach);
                g_fShadowPassValue = reach;
                UploadLightInView(*light);
                D3DRender::SetVertexProgramPath(true);
                for (Gob* caster : m_aShadowCasters)
                    DrawCasterShadowVolume(caster, *light);
                D3DRender::SetupDrawState(kShadowVolumePath, false, nullptr, nullptr, nullptr, nullptr);
                ::SetRenderState(D3DRS_STENCILENABLE, TRUE);
                SetCullMode(kCullClockwise);
                D3DRender::SetVertexProgramPath(false);
                D3DRender::SetBlendFunc(0, 1);
                ::SetRenderState(D3DRS_DEPTHBIAS, 0);
                ::SetRenderState(D3DRS_COLORWRITEENABLE, 15);
                SetStencilWriteMask(0);

                float width = 0.0f, height = 0.0f;
                RenderTargetSize(&width, &height);
                const float halfW = width * 0.5f, halfH = height * 0.5f;
                ShadeStencilShadows(*light, float(viewport[0]) / halfW - 1.0f, float(viewport[1]) / halfH - 1.0f,
                                    float(viewport[2]) / halfW - 1.0f, float(viewport[3]) / halfH - 1.0f, bits);
            }
        }
    }

    // Whatever was drawn, the device goes back to the frame's state.
    D3DRender::EnableFeature(D3DRender::kFeature1);
    D3DRender::EnableFeature(D3DRender::kFeatureTexture);
    SetZWrite(true);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    ::SetRenderState(D3DRS_LIGHTING, TRUE);
    ::SetRenderState(D3DRS_STENCILENABLE, FALSE);
    SetZTest(true);
    g_nStencilMaskValue = 0;
    if (bits > 0)
        ClearStencil(0);
    SetStencilWriteMask(255);
    SetStencilFunc(kCompareAlways, 0, 15);
    SetStencilOps(kStencilZero, kStencilZero, kStencilZero);
}

void Scene::CollectShadowCasters(const SceneLight& light, EngineArray<Gob*>& casters, EngineArray<Gob*>& others)
{
    using namespace shadowpass;
    casters.count = 0;
    others.count = 0;
    const float reach = ShadowReachOf(light);
    ICamera* camera = GetCurrentCamera();
    Plane planes[6];
    int planeCount = 0;
    if (camera && camera->HasFrustum())
        for (; planeCount < 6; ++planeCount)
            camera->GetFrustumPlane(&planes[planeCount], planeCount);
    for (EngineArray<ISceneGob*>& list : m_aGobs)
    {
        for (int32_t i = list.count - 1; i >= 0; --i)
        {
            Gob* gob = dynamic_cast<Gob*>(list[i]);
            if (!gob || gob->GetShadowMode() == 0)
                continue;
            // Gob flag 0x8000000 (the gob has something drawn) and model flag 4 (a character).
            if (!gob->TestFlags(kGobHasDrawable) || !(gob->GetModelFlags() & kModelCharacterFade))
                continue;
            if (!(gob->GetTotalAlpha() > 0.000001f))
                continue;
            if (!gob->TestFlags(kGobHidden | kGobHidden2) &&
                (gob->m_fCameraDistance > g_EnginePerformance.shadowLodFar || !(gob->GetFadeAlpha() > 0.000001f)))
                continue;
            const Vector& position = gob->GetPosition();
            if (!(Vector::LengthSquared(position - light.position) < reach * reach))
                continue;
            if (camera && !(Vector::LengthSquared(position - camera->GetPosition()) < m_fFogEnd * m_fFogEnd))
                continue;
            Vector boxMin, boxMax;
            gob->GetWorldBounds(&boxMin, &boxMax);
            StretchAwayFromLight(boxMin, boxMax, light.position);
            if (BoxOutsidePlanes(boxMin, boxMax, planes, planeCount))
                continue;
            (gob->GetShadowMode() == 1 ? casters : others).Append(gob);
        }
    }
}

void Scene::ShadeStencilShadows(const SceneLight& light, float x0, float y0, float x1, float y1, int stencilBits)
{
    using namespace shadowpass;
    ::SetRenderState(D3DRS_STENCILENABLE, TRUE);
    SetStencilFunc(kCompareLessEqual, 1u << (stencilBits - 1), 0xFFFFFFFFu);
    SetStencilOps(kStencilKeep, kStencilKeep, kStencilKeep);
    D3DRender::SetBlendFunc(0, 1);
    SetStencilWriteMask(0);
    SetZTest(false);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);

    D3DRender::SetMatrixMode(D3DRender::kMatrixProjection);
    D3DRender::PushMatrix();
    D3DRender::SetOrtho(0.0, double(x1), 0.0, double(y1), -1.0, 1.0);
    for (int mode : {D3DRender::kMatrixView, D3DRender::kMatrixWorld})
    {
        D3DRender::SetMatrixMode(mode);
        D3DRender::PushMatrix();
        D3DRender::LoadIdentity();
    }
    const GobLightSet* set = m_pFocusGob->GetLightSet();
    const uint32_t colour = PackShadowColour(light.shadowColour, set ? set->shadowStrength : 0.0f);
    // Counter-clockwise on screen, which the clockwise cull keeps.
    const ColourVertex quad[4] = {{x0, y0, 0.0f, colour}, {x1, y0, 0.0f, colour}, {x1, y1, 0.0f, colour},
                                  {x0, y1, 0.0f, colour}};
    DrawColourVertices(g_shadeQuad, sizeof(quad), D3DRender::kPrimTriangleFan, quad, 4);
    for (int mode : {D3DRender::kMatrixWorld, D3DRender::kMatrixView, D3DRender::kMatrixProjection})
    {
        D3DRender::SetMatrixMode(mode);
        D3DRender::PopMatrix();
    }
    D3DRender::SetMatrixMode(D3DRender::kMatrixWorld);
    SetZTest(true);
    ::SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    ::SetRenderState(D3DRS_STENCILENABLE, TRUE);
}

namespace shadowpass
{
// The centre and extent of a shadow spread on the ground below the focus: within 45 of the light, the
// circle where the light's reach meets the focus height; farther, the focus and 45 (or, for the caster
// band, the reach itself).
void GroundCircle(const SceneLight& light, const Vector& focus, bool keepReach, Vector* centre, float* extent)
{
    const float r = ShadowReachOf(light);
    if (r <= 45.0f)
    {
        *centre = {light.position.x, light.position.y, focus.z};
        const float dz = light.position.z - focus.z;
        *extent = std::sqrt(std::max(0.0f, r * r - dz * dz));
    }
    else
    {
        *centre = focus;
        *extent = keepReach ? r : 45.0f;
    }
}
} // namespace shadowpass

void Scene::RenderBlobShadow(const SceneLight& light, float scale, int stencilBits)
{
    using namespace shadowpass;
    if (ShadowReachOf(light) == 0.0f)
        return;
    Vector centre;
    float extent = 0.0f;
    GroundCircle(light, m_vFocusPosition, false, &centre, &extent);
    SetStencilFunc(kCompareLessEqual, 1u << (stencilBits - 1), 0xFFFFFFFFu);
    SetStencilOps(kStencilKeep, kStencilKeep, kStencilKeep);
    SetZTest(false);
    D3DRender::SetBlendFunc(0, 1);
    const uint32_t rgb = PackShadowColour(light.shadowColour, 0.0f);
    const uint32_t middle = rgb | (ColourByte(scale * 0.65f) << 24);
    ColourVertex fan[11];
    fan[0] = {centre.x, centre.y, m_vFocusPosition.z, middle};
    for (int i = 0; i < 10; ++i)
    {
        // Ten rim vertices 40 degrees apart; the tenth (360) closes on the first.
        const float angle = float(i) * 40.0f * kDegreesToRadians;
        fan[i + 1] = {centre.x + extent * std::cos(angle), centre.y + extent * std::sin(angle), m_vFocusPosition.z,
                      rgb};
    }
    DrawColourVertices(g_blobFan, sizeof(fan), D3DRender::kPrimTriangleFan, fan, 11);
    SetZTest(true);
}

void Scene::RenderCasterShadow(const SceneLight& light, float scale, int stencilBits, const EngineArray<Gob*>& casters)
{
    using namespace shadowpass;
    const float r = ShadowReachOf(light);
    Vector centre;
    float extent = 0.0f;
    GroundCircle(light, m_vFocusPosition, true, &centre, &extent);
    const float fade = r <= 45.0f && extent > 0.0f ? 0.65f * scale / extent : 0.0f;
    if (g_casterBand.Get(16 * sizeof(ColourVertex)) == -1)
        return;
    for (Gob* caster : casters)
    {
        ClearStencil(g_nStencilMaskValue);
        SetZTest(true);
        ::SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        SetStencilFunc(kCompareAlways, 15, 15);
        SetStencilWriteMask(255);
        D3DRender::SetupDrawState(kShadowVolumePath, true, nullptr, nullptr, nullptr, nullptr);
        SetShaderConstant4f(13, 1.0f, 0.0f, 0.5f, r);
        UploadLightInView(light);
        D3DRender::SetVertexProgramPath(true);
        SetShaderConstant4f(17, 0.0f, 0.0f, 1.0f / 255.0f, 0.0f);
        SetShaderConstant4f(16, 0.0f, 0.0f, 1.0f, 0.0f);
        SetCullMode(kCullNone);
        DrawCasterShadowVolume(caster, light);
        D3DRender::SetVertexProgramPath(false);
        D3DRender::SetupDrawState(kShadowVolumePath, false, nullptr, nullptr, nullptr, nullptr);

        SetZTest(false);
        ::SetRenderState(D3DRS_COLORWRITEENABLE, 15);
        SetStencilFunc(kCompareLess, (1u << (stencilBits - 1)) - 1u, 0xFFFFFFFFu);
        SetStencilWriteMask(0);
        // The band: eight pairs of vertices across the caster's box, laid along the horizontal direction
        // from the light to the caster, from the box's near edge to the far end of its shadow; its alpha
        // falls off with the distance from the light.
        Vector boxMin, boxMax;
        caster->GetWorldBounds(&boxMin, &boxMax);
        const Vector middle = (boxMin + boxMax) * 0.5f;
        Vector along{middle.x - light.position.x, middle.y - light.position.y, 0.0f};
        const float length = Vector::Length(along);
        along = length > 0.0f ? along * (1.0f / length) : Vector{1.0f, 0.0f, 0.0f};
        const Vector across{-along.y, along.x, 0.0f};
        const float halfWidth = 0.5f * std::max(boxMax.x - boxMin.x, boxMax.y - boxMin.y);
        const float start = length - halfWidth;
        const float end = length + std::max(halfWidth, boxMax.z - boxMin.z);
        const Vector base{light.position.x, light.position.y, boxMin.z};
        ColourVertex band[16];
        for (int i = 0; i < 8; ++i)
        {
            const float distance = start + (end - start) * float(i) / 7.0f;
            const float alpha = std::clamp(0.65f * scale - fade * std::max(distance, 0.0f), 0.0f, 1.0f);
            const uint32_t colour = PackShadowColour(light.shadowColour, alpha);
            const Vector at = base + along * distance;
            const Vector left = at + across * halfWidth;
            const Vector right = at - across * halfWidth;
            band[2 * i] = {left.x, left.y, left.z, colour};
            band[2 * i + 1] = {right.x, right.y, right.z, colour};
        }
        DrawColourVertices(g_casterBand, sizeof(band), D3DRender::kPrimTriangleStrip, band, 16);
        SetCullMode(kCullClockwise);
    }
}

// ---- Gob::UpdateRimLight ----------------------------------------------------------------------------------

void Gob::UpdateRimLight(const LightManager& lights)
{
    if (!g_bRimLights)
    {
        m_avShaderLight[0] = Vector{};
        m_avShaderLight[1] = Vector{};
        return;
    }
    Vector boxMin, boxMax;
    GetWorldBounds(&boxMin, &boxMax);
    const Vector probe{m_vPosition.x, m_vPosition.y, m_vPosition.z + 0.9f * (boxMax.z - boxMin.z)};
    Vector targetColour;
    Vector targetPosition = m_avShaderLight[1];
    bool atOnce = !GetSceneRenderFlag();
    if (SceneLight* light = lights.PickRimLight(probe))
    {
        const float radiusSq = light->radius * light->radius;
        const float d =
            radiusSq > 0.0f ? std::min(Vector::LengthSquared(probe - light->position) / radiusSq, 1.0f) : 1.0f;
        targetColour = light->rimColour * (1.0f - d);
        targetPosition = light->position;
        if (!TestFlags(kGobRimLightSet))
        {
            SetFlags(kGobRimLightSet);
            atOnce = true;
        }
    }
    if (atOnce)
    {
        m_avShaderLight[0] = targetColour;
        m_avShaderLight[1] = targetPosition;
        return;
    }
    const float k = std::min(g_fEngineFrameTime, 1.0f);
    m_avShaderLight[0] = m_avShaderLight[0] * (1.0f - k) + targetColour * k;
    m_avShaderLight[1] = m_avShaderLight[1] * (1.0f - k) + targetPosition * k;
}

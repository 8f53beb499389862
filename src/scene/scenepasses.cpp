/*
 * Turns engine codes into Direct3D 9 state and constant writes, puts emitters into drawing order,
 * and runs the cloth and grass draws. The state setters clamp their codes and go through the
 * render-state layer, while the texture and constant helpers call the device directly and skip
 * those calls when there is none. SortEmitters reads blend class, render order and position, then
 * rewrites the caller's array, either group by group or, in minigame mode, through one comparator.
 * RenderCloth and RenderGrass build on the same helpers, and grass puts the global alpha reference
 * back when it is done.
 */
#include "scene/scenepasses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "base/polygonqueries.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "platform/crt/crt.h"
#include "render/d3drender.h"
#include "render/dx9state.h"
#include "scene/camera.h"
#include "scene/cloth.h"
#include "scene/grass.h"
#include "scene/performancesettings.h"
#include "scene/scene.h"

int g_bMinigameEmitterOrder = 0;
int g_bRenderVerbose = 0;
uint32_t g_nStencilMaskValue = 0;
int g_bFrameCopyRequested = 0;
float g_fGlobalAlphaReference = 2.0f / 255.0f;

FrameDrawCounters g_FrameDrawCounters;

namespace
{
// At 0, Gob::UpdateRimLight jumps straight to its target light instead of easing towards it.
int g_bSceneRenderFlag = 1;

DWORD CompareOf(int code)
{
    // Direct3D numbers its compare functions from 1, so code 4 becomes 5, D3DCMP_GREATER. A code
    // out of range takes the nearest end: 9 becomes ALWAYS.
    return DWORD(std::clamp(code, 0, 7) + 1);
}

DWORD StencilOpOf(int code)
{
    static const DWORD kOps[] = {D3DSTENCILOP_KEEP,    D3DSTENCILOP_ZERO,    D3DSTENCILOP_REPLACE,
                                 D3DSTENCILOP_INCRSAT, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_INVERT};
    return kOps[std::clamp(code, 0, 5)];
}

void SetIfChanged(D3DRENDERSTATETYPE state, DWORD value)
{
    // The skip is right only while s_renderStates matches the device; a state written past that
    // cache could stay wrong here.
    if (Dx9_State::s_renderStates[state] != value)
        ::SetRenderState(state, value);
}
} // namespace

// The reference is a fraction of full alpha, scaled by 255 and truncated, so 0.4 becomes 102.
// Alpha testing itself is not switched on here.
void SetAlphaTest(int compareCode, float reference)
{
    ::SetRenderState(D3DRS_ALPHAFUNC, CompareOf(compareCode));
    ::SetRenderState(D3DRS_ALPHAREF, DWORD(int32_t(reference * 255.0f)));
}

void UnbindAllTextures()
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        for (DWORD stage = 0; stage < 4; ++stage)
            device->SetTexture(stage, nullptr);
    // The device calls above go round the renderer's cache, so it is cleared as well, over its own
    // stage count and even without a device; otherwise it would still name textures that are no
    // longer bound.
    for (int stage = 0; stage < D3DRender::kTextureStages; ++stage)
        D3DRender::SetBoundTextureCache(stage, 0);
}

void SetStencilOps(int fail, int zfail, int pass)
{
    SetIfChanged(D3DRS_STENCILFAIL, StencilOpOf(fail));
    SetIfChanged(D3DRS_STENCILZFAIL, StencilOpOf(zfail));
    SetIfChanged(D3DRS_STENCILPASS, StencilOpOf(pass));
}

void SetStencilFunc(int compareCode, uint32_t reference, uint32_t mask)
{
    ::SetRenderState(D3DRS_STENCILFUNC, CompareOf(compareCode));
    ::SetRenderState(D3DRS_STENCILREF, reference);
    ::SetRenderState(D3DRS_STENCILMASK, mask);
}

void SetCullMode(int code)
{
    // Direct3D's own values run NONE, CW, CCW, so the codes need a table rather than an offset.
    // Each mode names the winding that is thrown away.
    static const DWORD kModes[] = {D3DCULL_CCW, D3DCULL_CW, D3DCULL_NONE};
    ::SetRenderState(D3DRS_CULLMODE, kModes[std::clamp(code, 0, 2)]);
}

void SetStencilWriteMask(uint32_t mask)
{
    ::SetRenderState(D3DRS_STENCILWRITEMASK, mask);
}

void SetShaderConstant4f(uint32_t reg, float x, float y, float z, float w)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        const float value[4] = {x, y, z, w};
        // The last argument counts registers of four floats, not single floats.
        device->SetVertexShaderConstantF(reg, value, 1);
    }
}

// The values must hold four floats for each of the count registers.
void SetPixelShaderConstant(uint32_t reg, const float* values, uint32_t count)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
        device->SetPixelShaderConstantF(reg, values, count);
}

void SetPixelShaderConstant4f(uint32_t reg, float x, float y, float z, float w)
{
    const float value[4] = {x, y, z, w};
    SetPixelShaderConstant(reg, value, 1);
}

void ResetFrameDrawCounters()
{
    g_FrameDrawCounters = FrameDrawCounters{};
}

void SetSceneRenderFlag(bool on)
{
    g_bSceneRenderFlag = on ? 1 : 0;
}

bool GetSceneRenderFlag()
{
    return g_bSceneRenderFlag != 0;
}

// ---- Emitters

int EmitterBlendClass(const EmitterPart& emitter)
{
    // A part whose node is not an emitter falls into class 2 and so sorts with the additive
    // blends.
    const EmitterNode* node = AsEmitter(emitter.m_pNode);
    if (!node)
        return 2;
    if (crt::stricmp(node->m_szBlend, "Normal") == 0)
        return 0;
    if (crt::stricmp(node->m_szBlend, "PunchThrough") == 0 || crt::stricmp(node->m_szBlend, "Punch-Through") == 0)
        return 1;
    return 2;
}

namespace
{
int16_t RenderOrderOf(const EmitterPart* emitter)
{
    const EmitterNode* node = AsEmitter(emitter->m_pNode);
    // Without an emitter node the order is 0, the same as an explicit 0.
    return node ? node->m_nRenderOrder : 0;
}

Vector WorldPositionOf(const EmitterPart* emitter)
{
    Vector position;
    Quaternion orientation;
    emitter->GetWorldTransform(&position, &orientation);
    return position;
}

// Inside a group: additive blends last, then by address.
bool InsideGroupBefore(const EmitterPart* a, const EmitterPart* b)
{
    const bool aLast = EmitterBlendClass(*a) == 2;
    const bool bLast = EmitterBlendClass(*b) == 2;
    if (aLast != bLast)
        return bLast;
    // std::less gives a total order even for pointers to unrelated objects, which the built-in
    // operator does not promise.
    return std::less<const EmitterPart*>()(a, b);
}

// Emitters drawn as one unit: the depth of the reference point places the whole group, and the
// members are already in drawing order when the groups are sorted.
struct EmitterGroup
{
    Vector reference;
    float depth = 0.0f;
    std::vector<EmitterPart*> members;
    const EmitterPart* Largest() const
    {
        // The members must not be empty, since the result is dereferenced unchecked. The highest
        // address does not depend on the order of the members.
        return *std::max_element(members.begin(), members.end(), std::less<const EmitterPart*>());
    }
};

void SortMinigameOrder(EngineArray<EmitterPart*>& emitters, const Vector& cameraPosition,
                       const Quaternion& cameraOrientation)
{
    Vector forward;
    Quaternion::GetXAxis(cameraOrientation, forward);
    forward = -forward;
    auto depthOf = [&](const EmitterPart* e)
    {
        const Gob* owner = e->GetGob();
        const Vector position = owner ? owner->GetPosition() : WorldPositionOf(e);
        // The absolute value makes the sign of the axis irrelevant: something 5 behind the camera
        // ranks like something 5 in front.
        return std::fabs(Vector::Dot(forward, position - cameraPosition));
    };
    std::stable_sort(emitters.begin(), emitters.end(),
                     [&](const EmitterPart* a, const EmitterPart* b)
                     {
                         const Gob* ga = a->GetGob();
                         const Gob* gb = b->GetGob();
                         if (ga == gb && ga)
                         {
                             // Emitters of one gob ignore depth altogether: lower render order
                             // first, then additive blends last, then the higher address first.
                             if (RenderOrderOf(a) != RenderOrderOf(b))
                                 return RenderOrderOf(a) < RenderOrderOf(b);
                             const bool aLast = EmitterBlendClass(*a) == 2;
                             const bool bLast = EmitterBlendClass(*b) == 2;
                             if (aLast != bLast)
                                 return bLast;
                             return std::greater<const EmitterPart*>()(a, b);
                         }
                         const float da = depthOf(a);
                         const float db = depthOf(b);
                         // Depth is first compared in steps of 2 units, farther step first: 8.1
                         // falls in step 4 and 7.9 in step 3, while 8.1 and 9.9 share step 4 and
                         // go on to the tests below.
                         const int64_t ia = int64_t(da * 0.5f);
                         const int64_t ib = int64_t(db * 0.5f);
                         if (ia != ib)
                             return ia > ib;
                         // Within a step, emitters without a gob are drawn before those that have
                         // one.
                         if (!ga != !gb)
                             return !ga;
                         if (ga && gb)
                         {
                             if (da != db)
                                 return da > db;
                             return std::greater<const Gob*>()(ga, gb);
                         }
                         const bool aLast = EmitterBlendClass(*a) == 2;
                         const bool bLast = EmitterBlendClass(*b) == 2;
                         if (aLast != bLast)
                             return bLast;
                         // Two free emitters less than 0.01 apart in depth count as level, which
                         // leaves the choice to the address.
                         if (std::fabs(da - db) >= 0.01f)
                             return da > db;
                         return std::greater<const EmitterPart*>()(a, b);
                     });
}
} // namespace

void SortEmitters(EngineArray<EmitterPart*>& emitters, const Vector& cameraPosition, const Vector& cameraForward,
                  const Quaternion& cameraOrientation)
{
    if (emitters.count < 2)
        return;
    if (g_bMinigameEmitterOrder)
    {
        SortMinigameOrder(emitters, cameraPosition, cameraOrientation);
        return;
    }
    // Free emitters weld into groups by position; emitters of a gob group by their gob.
    EngineArray<Vector> positions;
    // The same index in free and positions means the same emitter, and the weld map is read by
    // that index, so the two must grow together.
    std::vector<EmitterPart*> free;
    std::vector<EmitterGroup> ownerGroups;
    std::vector<const Gob*> owners;
    for (EmitterPart* emitter : emitters)
    {
        Gob* owner = emitter->GetGob();
        if (!owner)
        {
            positions.Append(WorldPositionOf(emitter));
            free.push_back(emitter);
            continue;
        }
        const auto found = std::find(owners.begin(), owners.end(), owner);
        if (found == owners.end())
        {
            // The box is fetched once, for the owner's first emitter, and its centre stands for
            // the whole group. Entries of owners and ownerGroups share an index.
            Vector low;
            Vector high;
            owner->GetWorldBounds(&low, &high);
            owners.push_back(owner);
            ownerGroups.push_back({(low + high) * 0.5f, 0.0f, {emitter}});
        }
        else
            ownerGroups[size_t(found - owners.begin())].members.push_back(emitter);
    }
    std::vector<EmitterGroup> groups;
    if (!free.empty())
    {
        EngineArray<Vector> merged;
        EngineArray<uint32_t> map;
        WeldPositions(positions, 0.1f, merged, map);
        groups.resize(size_t(merged.count));
        for (int32_t i = 0; i < merged.count; ++i)
            groups[size_t(i)].reference = merged[i];
        // The map gives the merged position each free emitter fell into: with a map of 0, 0, 1 the
        // first two emitters share group 0 and the third stands alone.
        for (size_t i = 0; i < free.size() && int32_t(i) < map.count; ++i)
            groups[map[int32_t(i)]].members.push_back(free[i]);
        for (EmitterGroup& group : groups)
            std::sort(group.members.begin(), group.members.end(), InsideGroupBefore);
    }
    for (EmitterGroup& group : ownerGroups)
    {
        // Render order outranks blend here, so an additive emitter of order 1 is drawn before a
        // normal one of order 2. Free groups above do not look at render order.
        std::stable_sort(group.members.begin(), group.members.end(),
                         [](const EmitterPart* a, const EmitterPart* b)
                         {
                             if (RenderOrderOf(a) != RenderOrderOf(b))
                                 return RenderOrderOf(a) < RenderOrderOf(b);
                             return InsideGroupBefore(a, b);
                         });
        groups.push_back(std::move(group));
    }
    // The depth is signed, so groups behind the camera get negative values and end up after those
    // in front.
    for (EmitterGroup& group : groups)
        group.depth = Vector::Dot(group.reference - cameraPosition, cameraForward);
    std::stable_sort(groups.begin(), groups.end(),
                     [](const EmitterGroup& a, const EmitterGroup& b)
                     {
                         if (a.depth != b.depth)
                             return a.depth > b.depth;
                         // Equal depths fall back on the highest member address, so the result
                         // does not hang on the order in which the groups were built.
                         return std::greater<const EmitterPart*>()(a.Largest(), b.Largest());
                     });
    // The groups hold their own copies of the pointers, so the caller's array can be overwritten
    // in place.
    int32_t out = 0;
    for (const EmitterGroup& group : groups)
        for (EmitterPart* emitter : group.members)
            emitters[out++] = emitter;
}

// ---- Cloth and grass

namespace
{
// How far the camera is from a cloth: its gob's camera distance, or for a room's cloth (which has no gob)
// the distance from the current camera to the cloth's place. Without either it is out of reach.
float ClothCameraDistance(const ClothPart& cloth)
{
    if (const Gob* owner = cloth.GetGob())
        return owner->m_fCameraDistance;
    const ICamera* camera = GetCurrentCamera();
    if (!camera)
        return std::numeric_limits<float>::max();
    Vector position;
    Quaternion orientation;
    cloth.Part::GetWorldTransform(&position, &orientation);
    return Vector::Length(position - camera->GetPosition());
}
} // namespace

void RenderCloth(const EngineArray<ClothPart*>& cloth, Scene* scene, float frameTime)
{
    for (ClothPart* part : cloth)
    {
        // When this fails, for instance because the scene was already rendered, the cloth is drawn
        // with the vertices it has, so drawing again does not advance the simulation twice.
        if (scene && scene->IsEnabled() && !scene->IsRendered())
        {
            if (ClothCameraDistance(*part) < g_EnginePerformance.clothLodFar)
                part->Step(frameTime);
            else
            {
                // Far cloth rests at its part's transform.
                Vector position;
                Quaternion orientation;
                // The qualified call uses Part's own transform, whatever a derived class
                // overrides.
                part->Part::GetWorldTransform(&position, &orientation);
                part->PlaceVertices(position, orientation);
            }
        }
        if (Gob* owner = part->GetGob())
        {
            // Registers 6 and 7 take the rim light's colour and position as Gob::UpdateRimLight
            // left them; they must be set before the draw below.
            SetShaderConstant4f(6, owner->m_avShaderLight[0].x, owner->m_avShaderLight[0].y,
                                owner->m_avShaderLight[0].z, 1.0f);
            SetShaderConstant4f(7, owner->m_avShaderLight[1].x, owner->m_avShaderLight[1].y,
                                owner->m_avShaderLight[1].z, 1.0f);
        }
        part->DrawSimulated();
    }
}

void RenderGrass(const EngineArray<GrassObject*>& grass, Scene* scene)
{
    D3DRender::SetBlendFunc(2, 3);
    // Code 4 is GREATER, so grass pixels with an alpha of 102 or less out of 255 are dropped.
    SetAlphaTest(4, 0.4f);
    BeginGrassRender();
    for (GrassObject* object : grass)
        if (HasGrass(object->GetType()))
            object->Draw(scene);
    EndGrassRender();
    // The compare function stays GREATER; only the reference changes, from 102 to the global
    // value.
    SetAlphaTest(4, g_fGlobalAlphaReference);
}

// Drawing of gobs and their part trees: the gob's walk with its focus-trail ghosts, the mesh part's
// visibility, colours and fog, and the mesh draw through the render path of the part's material.
//
// The walk multiplies every part's local transform onto the world matrix stack, so each part draws in its
// own frame. The shaded render paths need the material's textures and draw states; a part without a
// material draws through the fixed-function replacement program of its vertex format.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/bytecursor.h"
#include "base/d3dlog.h"
#include "base/qordebug.h"
#include "base/vectormath.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/modelcache.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "models/vertexpacking.h"
#include "scene/lightmanager.h"
#include "scene/renderlist.h"
#include "scene/scene.h"
#include "models/partclasses.h"
#include "render/d3drender.h"
#include "render/bufferpool.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/material.h"
#include "render/meshrenderpaths.h"
#include "render/proceduraltexture.h"
#include "render/dx9state.h"
#include "render/rendersystem.h"
#include "render/skinrender.h"
#include "render/vertexprogrammanager.h"

namespace
{

void SetVertexConstant(UINT reg, float x, float y, float z, float w)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        const float value[4] = {x, y, z, w};
        device->SetVertexShaderConstantF(reg, value, 1);
    }
}

// "Render"/"FocusTrails", on by default (also before the render system exists).
bool FocusTrailsOn()
{
    return !g_pRenderSystem || g_pRenderSystem->GetSettings().m_bFocusTrails;
}

// The world matrix stack, selected for one push/pop pair.
void PushWorld()
{
    D3DRender::SetMatrixMode(2);
    D3DRender::PushMatrix();
}

void ApplyGobTransform(const Vector& position, const Quaternion& orientation, float scale)
{
    D3DRender::MultTransformLocal(orientation, position);
    if (scale != 1.0f)
        D3DRender::ScaleLocal(scale, scale, scale);
}

// Blend pair (0, 2), colour writes on, lighting off, white at 0.2 alpha, no stencil writes: a beaming
// mesh's volume draws as a faint additive glow.
void BeginBeamingState()
{
    D3DRender::SetBlendFunc(0, 2);
    SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    SetRenderState(D3DRS_LIGHTING, FALSE);
    D3DRender::SetCurrentColour(1.0f, 1.0f, 1.0f, 0.2f);
    SetRenderState(D3DRS_STENCILWRITEMASK, 0);
}

// The draw of one material render path id; ids outside 1-19 draw nothing.
void DispatchRenderPath(MeshPart* part, Material* material)
{
    const int id = material ? material->RenderPathID : 1;
    switch (id)
    {
    case 1:
        if (material)
            RenderFlatDecal(part);
        else if (!part->m_pTexture)
            RenderFlatNonTextured(part);
        else
        {
            GetMeshRenderWords().pathWord = 0;
            GetMeshRenderWords().programKind = 0;
        }
        break;
    case 7:
        RenderEnvironmentMapped(part, false);
        break;
    case 8:
    {
        DynamicLightsOff off;
        RenderLightMapped(part);
        break;
    }
    case 9:
    {
        DynamicLightsOff off;
        RenderOverlay(part);
        break;
    }
    case 10:
        RenderIrradianceSphere(part);
        break;
    case 11:
    {
        DynamicLightsOff off;
        RenderLightMapIrradianceSphere(part);
        break;
    }
    case 12:
        RenderGlazeDecalPasses(part, RenderGlazeEnv, RenderGlaze);
        break;
    case 13:
    {
        DynamicLightsOff off;
        RenderGlazeDecalPasses(part, RenderLightMapGlazeEnv, RenderLightMapGlaze);
        break;
    }
    case 14:
        RenderFabric(part);
        break;
    case 15:
    {
        DynamicLightsOff off;
        RenderFabricLit(part);
        break;
    }
    case 16:
    {
        DynamicLightsOff off;
        RenderFresnel(part);
        break;
    }
    case 17:
        RenderFlatRimLight(part);
        break;
    case 18:
        RenderFlatRimLightTintMask(part);
        break;
    case 19:
        RenderBumpedIrradiance(part);
        break;
    default:
        break;
    }
}

// Where a mesh's packed streams keep the input a program's element reads: stream, byte offset and (for
// the components packing may shrink) type; false when the mesh has no such component. Packing spreads the components over four streams in an order of
// its own (position and normal in 0, bone data in 1, texture set 0 in 2, the rest in 3), so a program's
// own declaration matches a mesh only when the mesh has exactly the components the program reads.
bool MeshComponentPlace(const MeshNode* mesh, const D3DVERTEXELEMENT9& element, WORD* stream, WORD* offset,
                        BYTE* type)
{
    const uint32_t format = mesh->m_nVertexFormat;
    // A skin drawn by the fallback has its deformed positions and normals in streams 0 and 1 of their own,
    // and no bone data left to read.
    if (const SkinFallbackStreams* deformed = GetSkinFallbackStreams(mesh))
    {
        switch (element.Usage)
        {
        case D3DDECLUSAGE_POSITION:
            *stream = 0;
            *offset = 0;
            return true;
        case D3DDECLUSAGE_NORMAL:
            *stream = 1;
            *offset = 0;
            return deformed->hasNormals;
        case D3DDECLUSAGE_BLENDWEIGHT:
        case D3DDECLUSAGE_BLENDINDICES:
            return false;
        default:
            break;
        }
    }
    const SkinNode* skin = AsSkin(const_cast<MeshNode*>(mesh));
    auto place = [&](uint32_t bit, WORD s, int component) {
        if (!(format & bit))
            return false;
        *stream = s;
        *offset = WORD(mesh->m_aComponentOffset[component]);
        return true;
    };
    switch (element.Usage)
    {
    case D3DDECLUSAGE_POSITION:
        return place(kVfPosition, 0, kCompPosition);
    case D3DDECLUSAGE_NORMAL:
        return place(kVfNormal, 0, kCompNormal);
    case D3DDECLUSAGE_BLENDWEIGHT:
    case D3DDECLUSAGE_BLENDINDICES:
    {
        const VertexStreamTable* table = mesh->m_pStreamTable.get();
        if (!skin || !table || skin->m_nWeightOffset < 0 || skin->m_nBoneIndexOffset < 0)
            return false;
        // The packed widths decide the types: weights 8 bytes as shorts, indices 4 bytes as bytes.
        const bool weights = element.Usage == D3DDECLUSAGE_BLENDWEIGHT;
        *stream = 1;
        *offset = WORD(weights ? skin->m_nWeightOffset : skin->m_nBoneIndexOffset);
        if (weights)
            *type = skin->m_nBoneIndexOffset - skin->m_nWeightOffset == 8 ? D3DDECLTYPE_SHORT4N : D3DDECLTYPE_FLOAT4;
        else
            *type = (format & kVfSoftwareSkin) || table->stride[1] - skin->m_nBoneIndexOffset != 4
                        ? D3DDECLTYPE_SHORT4
                        : D3DDECLTYPE_UBYTE4;
        return true;
    }
    case D3DDECLUSAGE_TEXCOORD:
        switch (element.UsageIndex)
        {
        case 0:
            return place(kVfTex0, 2, kCompTex0);
        case 1:
            // A one-float set 1 is the vertex alpha.
            return element.Type == D3DDECLTYPE_FLOAT1 ? place(kVfVertexAlpha, 3, kCompVertexAlpha)
                                                      : place(kVfTex1, 3, kCompTex1);
        case 2:
            return place(kVfTex2, 3, kCompTex2);
        case 3:
            return place(kVfTex3, 3, kCompTex3);
        default:
            return false;
        }
    case D3DDECLUSAGE_COLOR:
        return element.UsageIndex == 0 && place(kVfColour, 3, kCompColour);
    case D3DDECLUSAGE_TANGENT:
    {
        const VertexStreamTable* table = mesh->m_pStreamTable.get();
        if (element.UsageIndex > 2 || !table || !place(kVfTangent, 3, kCompTangent))
            return false;
        // The frame ends stream 3: three vectors of four shorts (24 bytes) or of three floats (36).
        const bool shorts = table->stride[3] - *offset == 24;
        *type = shorts ? D3DDECLTYPE_SHORT4N : D3DDECLTYPE_FLOAT3;
        *offset = WORD(*offset + (shorts ? 8 : 12) * element.UsageIndex);
        return true;
    }
    default:
        return false;
    }
}

// Points the bound program's inputs at the places where this mesh's streams keep them; inputs the mesh
// lacks are left out and read their defaults.
void AdaptProgramToMesh(const MeshNode* mesh)
{
    const VertexProgram* program = VertexProgramManager::Get().GetCurrent();
    if (!program || !program->IsCreated() || !D3DRender::IsVertexProgramActive() ||
        mesh->m_nVertexStride != kVertexStridePacked)
        return;
    D3DVERTEXELEMENT9 adapted[24];
    size_t count = 0;
    for (const D3DVERTEXELEMENT9& element : program->Elements())
    {
        if (element.Stream == 0xFF || count + 1 >= std::size(adapted))
            break;
        D3DVERTEXELEMENT9 moved = element;
        if (MeshComponentPlace(mesh, element, &moved.Stream, &moved.Offset, &moved.Type))
            adapted[count++] = moved;
    }
    adapted[count] = D3DDECL_END();
    D3DRender::SetVertexProgramLayout(program->ShaderId(), adapted);
}

// Child levels the part walk may still descend: one budget for every walk, restored on the way out; this
// value never limits a real model.
int32_t g_nPartTreeDepthBudget = 999999;

// Without engine vertex programs a skin deformed by the fallback draws through the fixed-function
// pipeline: a declaration of the inputs that pipeline reads, each where the mesh's streams keep it.
void SetFixedFunctionLayoutForMesh(const MeshNode* mesh)
{
    static const D3DVERTEXELEMENT9 kInputs[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
        {0, 0, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 2},
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 3},
    };
    D3DVERTEXELEMENT9 layout[std::size(kInputs) + 1];
    size_t count = 0;
    for (const D3DVERTEXELEMENT9& input : kInputs)
    {
        D3DVERTEXELEMENT9 placed = input;
        if (MeshComponentPlace(mesh, input, &placed.Stream, &placed.Offset, &placed.Type))
            layout[count++] = placed;
    }
    layout[count] = D3DDECL_END();
    D3DRender::SetFixedFunctionLayout(layout);
}

} // namespace

// ---- Gob -------------------------------------------------------------------------------------------------

float Gob::GetTotalAlpha() const
{
    return m_fColourModifierAlpha * m_fModAlpha * m_fFadeAlpha;
}

void Gob::Draw()
{
    const bool overEverything = m_pModel && (m_pModel->m_nModelFlags & 0x4000);
    if (overEverything)
        SetRenderState(D3DRS_ZENABLE, FALSE);
    Render();
    if (overEverything)
        SetRenderState(D3DRS_ZENABLE, TRUE);
}

void Gob::SetModAlpha(float alpha)
{
    if (alpha < 0.0f || alpha > 1.0f)
    {
        QOR_WARNING_F("Gameside is setting modalpha to invalid value %f.", double(alpha));
        alpha = std::clamp(alpha, 0.0f, 1.0f);
    }
    if (alpha == m_fModAlpha)
        return;
    m_fModAlpha = alpha;
    Notify(kGobEventModAlpha, nullptr);
}

void Gob::Render()
{
    if (m_nSnapshotState >= 0 && FocusTrailsOn())
    {
        Vector d = m_vPreviousPosition - m_vPosition;
        if (Vector::LengthSquared(d) > 0.0625f)
        {
            Vector::FastNormalize(d);
            for (int i = 0; i < 4; ++i)
            {
                m_avHistoryPositions[i] = m_vPosition + d * (0.25f * float(i));
                m_aqHistoryOrientations[i] = m_qOrientation;
            }
            m_nSnapshotState = 3;
        }
        else
        {
            m_nSnapshotState = 0;
        }
    }
    if (!m_pRootPart || !(m_nFlags & kGobHasDrawable) || GetTotalAlpha() == 0.0f)
    {
        m_vPreviousPosition = m_vPosition;
        m_qPreviousOrientation = m_qOrientation;
        return;
    }
    // The skin pose cache reads and clears it.
    m_nFlags |= kGobPoseDrawn;
    SetVertexConstant(6, m_avShaderLight[0].x, m_avShaderLight[0].y, m_avShaderLight[0].z, 1.0f);
    SetVertexConstant(7, m_avShaderLight[1].x, m_avShaderLight[1].y, m_avShaderLight[1].z, 1.0f);
    // The gob's textures animate at the gob's own speed while it draws.
    ProceduralClock& clock = GetProceduralClock();
    const float animationSpeed = clock.timeScale;
    clock.timeScale = m_fSpeed;

    if (m_nSnapshotState > 0)
    {
        const float modAlpha = m_fModAlpha;
        SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        for (int k = 1; k <= 4; ++k)
        {
            SetModAlpha((0.13f * float(k) + 0.01f) * modAlpha);
            PushWorld();
            ApplyGobTransform(m_avHistoryPositions[4 - k], m_aqHistoryOrientations[4 - k], m_fScale);
            RenderPartTree(m_pRootPart, false);
            D3DRender::PopMatrix();
        }
        SetModAlpha(modAlpha);
        SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    }
    PushWorld();
    ApplyGobTransform(m_vPosition, m_qOrientation, m_fScale);
    RenderPartTree(m_pRootPart, false);
    clock.timeScale = animationSpeed;
    m_vPreviousPosition = m_vPosition;
    m_qPreviousOrientation = m_qOrientation;
    D3DRender::PopMatrix();
}

void Gob::RenderPartTree(Part* part, bool setupOnly)
{
    if (!part || !part->m_bHasGeometryBelow || IsCdVolume(part->m_pNode))
        return;
    PushWorld();
    part->ApplyTransform();
    if (part->IsVisible())
    {
        part->BeginRender();
        part->Render(setupOnly);
        part->EndRender();
    }
    if (g_nPartTreeDepthBudget > 0)
    {
        --g_nPartTreeDepthBudget;
        for (Part* child : part->m_apChildren)
            RenderPartTree(child, setupOnly);
        ++g_nPartTreeDepthBudget;
    }
    D3DRender::SetMatrixMode(2);
    D3DRender::PopMatrix();
}

void Gob::RenderPartTreeOnly()
{
    if (!m_pRootPart)
        return;
    PushWorld();
    ApplyGobTransform(m_vPosition, m_qOrientation, m_fScale);
    RenderPartTree(m_pRootPart, true);
    m_vPreviousPosition = m_vPosition;
    m_qPreviousOrientation = m_qOrientation;
    D3DRender::SetMatrixMode(2);
    D3DRender::PopMatrix();
}

void Gob::RenderShadowVolumes(Part* part, const Vector& light, float value, ShadowVolumeRecord* out)
{
    if (!part)
        return;
    // Without a pose model a part casts its own shadow; with one, the pose model's part of the same node
    // number casts it (none when the pose model has no such part, though the children are still visited).
    Part* caster = part;
    if (m_pPoseEntry)
        caster = part->m_pNode ? m_pPoseEntry->GetPart(part->m_pNode->m_nNodeNumber) : nullptr;
    const MeshNode* casterMesh =
        caster && IsMesh(caster->m_pNode) ? static_cast<const MeshNode*>(caster->m_pNode) : nullptr;
    if (caster && (!caster->m_bHasGeometryBelow || (casterMesh && casterMesh->m_nShadow == 1 && m_nDisplayMode == 2)))
        return;
    const MeshNode* ownMesh = IsMesh(part->m_pNode) ? static_cast<const MeshNode*>(part->m_pNode) : nullptr;
    PushWorld();
    if (part == m_pRootPart)
    {
        D3DRender::MultTransformLocal(m_qOrientation, m_vPosition);
        const float scale = m_fScale * m_fExtraFloat;
        if (scale != 1.0f)
            D3DRender::ScaleLocal(scale, scale, scale);
    }
    if (!part->AsGobNodePart())
        D3DRender::MultTransformLocal(part->m_qOrientation, part->m_vPosition);
    if (part->m_fScale != 1.0f)
        D3DRender::ScaleLocal(part->m_fScale, part->m_fScale, part->m_fScale);
    ShadowVolumeRecord record;
    if (out)
        record = *out;
    if (light.x != 0.0f || light.y != 0.0f || light.z != 0.0f)
    {
        if (part->AsMeshPart() && ownMesh && (ownMesh->m_nRenderFlags & kMeshBeaming))
            BeginBeamingState();
        if (casterMesh && casterMesh->m_nShadow != 0 &&
            (casterMesh->m_nShadow == 3 || casterMesh->m_nShadow == m_nDisplayMode))
            caster->RenderShadowVolume(light, value, &record, 0);
    }
    for (Part* child : part->m_apChildren)
        RenderShadowVolumes(child, light, value, &record);
    SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DRender::SetMatrixMode(2);
    D3DRender::PopMatrix();
}

bool Gob::IsVisibleAt(const Vector& position, const Plane* planes, int count)
{
    Vector boxMin, boxMax;
    GetWorldBounds(&boxMin, &boxMax);
    const Vector shift = position - m_vPosition;
    return !BoxOutsideFrustum(boxMin + shift, boxMax + shift, planes, count);
}

// ---- Debug drawing of a mesh ------------------------------------------------------------------------------

bool MeshPart::IsNear(float x, float y, float z, float distance) const
{
    const Vector d = Vector{x, y, z} - m_vPosition;
    return Vector::Length(d) < distance + 2.0f;
}

void MeshPart::DrawNormals()
{
    // Binary meshes keep their vertices packed: positions and normals are read from stream 0, where the
    // layout puts both as three floats.
    MeshNode* mesh = GetMeshNode();
    const Model* model = mesh ? AsModel(mesh->m_pOwner) : nullptr;
    const VertexStreamTable* table = mesh ? mesh->m_pStreamTable.get() : nullptr;
    const int32_t count = mesh ? mesh->m_nVertexCount : 0;
    if (!model || !table || count <= 0 || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots))
        return;
    const int32_t pool = table->pool[0];
    const int32_t stride = table->stride[0];
    const int32_t at = mesh->m_aComponentOffset[kCompPosition];
    const int32_t normalAt = mesh->m_aComponentOffset[kCompNormal];
    if (pool < 0 || pool >= kVertexPools || at < 0 || normalAt < 0 || stride < at + 12 || stride < normalAt + 12)
        return;
    const int32_t source = model->m_pStreamBuffers[size_t(pool)];
    const auto* bytes = static_cast<const uint8_t*>(D3DRender::LockBuffer(
        source, uint32_t(table->offset[0]), uint32_t(count) * uint32_t(stride), D3DLOCK_READONLY));
    if (!bytes)
        return;
    int32_t lines = -1;
    constexpr uint32_t kLineVertexBytes = 16;
    if (D3DRender::AllocBuffer(false, uint32_t(count) * 2 * kLineVertexBytes, kBufferUsageDynamic,
                               D3DRender::kVertexPosition | D3DRender::kVertexDiffuse, &lines) == -1)
    {
        D3DRender::UnlockBuffer(source);
        return;
    }
    auto* out = static_cast<uint8_t*>(D3DRender::LockBuffer(lines, 0, 0, 0));
    if (out)
    {
        const auto put = [&out](const Vector& p, uint32_t colour)
        {
            bytecursor::StoreF32(out, p.x);
            bytecursor::StoreF32(out + 4, p.y);
            bytecursor::StoreF32(out + 8, p.z);
            bytecursor::StoreU32(out + 12, colour);
            out += kLineVertexBytes;
        };
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t* v = bytes + size_t(i) * size_t(stride);
            const Vector p{bytecursor::LoadF32(v + at), bytecursor::LoadF32(v + at + 4),
                           bytecursor::LoadF32(v + at + 8)};
            const Vector n{bytecursor::LoadF32(v + normalAt), bytecursor::LoadF32(v + normalAt + 4),
                           bytecursor::LoadF32(v + normalAt + 8)};
            put(p, 0xFFFF0000u);
            put(p + n, 0xFFFFFFFFu);
        }
        D3DRender::UnlockBuffer(lines);
        RenderObjectsVC(D3DRender::kPrimLines, lines, UINT(count) * 2);
    }
    D3DRender::UnlockBuffer(source);
    D3DRender::FreeBuffer(lines);
}

// ---- Parts -----------------------------------------------------------------------------------------------

void LightPart::BeginRender()
{
    D3DRender::SetCurrentColour(m_vColor.x, m_vColor.y, m_vColor.z, 1.0f);
}

bool MeshPart::IsVisible()
{
    const MeshNode* mesh = GetMeshNode();
    return !m_bOutOfPartSet && m_fAlpha > 0.001f && (mesh->m_nRenderFlags & kMeshRender) && mesh->m_nVertexCount != 0;
}

bool MeshPart::IsLitBySceneAmbient() const
{
    if (!m_pGob)
        return false;
    const Model* model = m_pGob->m_pModel;
    return m_pGob->IsSplitHalfA() ||
           (!(model && (model->m_nModelFlags & kModelLightingSort)) && !m_pGob->IsSplitHalfB());
}

void MeshPart::BeginRender()
{
    const float partAlpha = m_fAlpha * (m_pGob ? m_pGob->GetTotalAlpha() : 1.0f);
    Vector ambient{1.0f, 1.0f, 1.0f};
    Vector emissive = m_vSelfIllumColor;
    const bool lit = IsLitBySceneAmbient();
    Material* material = GetEffectiveMaterial();
    if (!m_bFog)
        SetRenderState(D3DRS_FOGENABLE, FALSE);
    float alpha = partAlpha;
    if (!material)
    {
        D3DRender::SetBlendFunc(0, 1);
    }
    else
    {
        material->ApplyBlend();
        ambient = {material->Ambient[0], material->Ambient[1], material->Ambient[2]};
        if (m_pGob && m_pGob->m_nRimLightActive)
            emissive += m_pGob->m_vRimLight;
        if (m_pGob && m_pGob->m_nColourModifierActive)
        {
            emissive += m_pGob->m_vColourModifier;
            alpha *= m_pGob->m_fColourModifierAlpha;
        }
    }
    if (!SupportsProgramMaskA())
        return;
    Vector c = emissive;
    Scene* scene = GetCurrentScene();
    if (lit && scene)
    {
        const Vector& sceneAmbient = scene->GetAmbientColour();
        c += Vector{sceneAmbient.x * ambient.x, sceneAmbient.y * ambient.y, sceneAmbient.z * ambient.z};
    }
    // The game's colour offset brightens only parts the scene lights.
    if (lit && m_pGob)
        c += m_pGob->GetColourOffsetInForce();
    const Vector tint = m_pGob ? m_pGob->GetPartColourFactor() : Vector{1.0f, 1.0f, 1.0f};
    SetVertexConstant(93, c.x, c.y, c.z, alpha);
    SetVertexConstant(94, tint.x, tint.y, tint.z, alpha);
    SetVertexConstant(95, ambient.x, ambient.y, ambient.z, alpha);
}

void MeshPart::EndRender()
{
    Scene* scene = GetCurrentScene();
    if (scene && scene->IsFogEnabled())
        SetRenderState(D3DRS_FOGENABLE, TRUE);
    if (Material* material = GetEffectiveMaterial())
        material->RestoreBlend();
}

void MeshPart::Render(bool setupOnly)
{
    if (!m_pGob)
    {
        if (!IsVisible())
            return;
        PushWorld();
        ApplyTransform();
    }
    Material* material = GetEffectiveMaterial();
    PushTextureRotation();
    const bool doubleSided = material && material->DoubleSided;
    if (doubleSided)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (!setupOnly)
        DispatchRenderPath(this, material);
    // Double-sided parts leave clockwise culling behind whatever was set before: the engine's default.
    if (doubleSided)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    PopTextureRotation();
    if (!m_pGob)
    {
        D3DRender::SetMatrixMode(2);
        D3DRender::PopMatrix();
    }
}

void MeshPart::PushTextureRotation()
{
    if (m_fTextureRotation == 0.0f)
        return;
    const int mode = D3DRender::GetMatrixMode();
    D3DRender::SetMatrixMode(3);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    D3DRender::RotateAxisLocal(m_fTextureRotation, 0.0f, 0.0f, 1.0f);
    D3DRender::SetMatrixMode(mode);
}

void MeshPart::PopTextureRotation()
{
    if (m_fTextureRotation == 0.0f)
        return;
    const int mode = D3DRender::GetMatrixMode();
    D3DRender::SetMatrixMode(3);
    D3DRender::PopMatrix();
    D3DRender::SetMatrixMode(mode);
}

void MeshPart::RenderTwoPass(bool setupOnly)
{
    if (!m_pGob || !m_pGob->TestFlags(kGobShown))
        return;
    // Drawn apart from its gob's walk: the lights chosen for the gob are selected again.
    Scene* scene = GetCurrentScene();
    if (scene)
        scene->GetLightManager().LoadSelection(*m_pGob->GetLightSet());
    SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    Material* material = GetEffectiveMaterial();
    if (!material || material->RenderPathID == 14)
    {
        BeginRender();
        SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        Render(setupOnly);
        EndRender();
        SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        return;
    }
    // The engine's front faces are clockwise: culling counter-clockwise draws the back faces first.
    GetMeshRenderWords().normalSign = -1.0f;
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    BeginRender();
    Render(setupOnly);
    GetMeshRenderWords().normalSign = 1.0f;
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Render(setupOnly);
    EndRender();
}

void MeshPart::RenderShadowVolume(const Vector&, float, ShadowVolumeRecord*, int)
{
    const MeshNode* mesh = GetMeshNode();
    if (AsWeaponTrailPart() || (mesh->m_nShadow == 0 && !(mesh->m_nRenderFlags & kMeshBeaming)))
        return;
    VertexProgramManager::Get().Find("ShadowGPUVariantVP")->Bind();
    D3DRender::UploadTransformConstants();
    D3DRender::UploadNormalTransform(4);
    // The volume counts where its faces lie behind what was drawn: its back faces up, then its front faces
    // down, so that a pixel inside the volume ends one above the value the pass cleared to (with a camera
    // inside the volume too). Counting the faces in front instead would leave it one below.
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_STENCILREF, 127);
    SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawMeshPart(this);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECRSAT);
    DrawMeshPart(this);
}

void MeshPart::BindVertexStreams()
{
    const MeshNode* mesh = GetMeshNode();
    const Model* model = AsModel(mesh->m_pOwner);
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots))
        return;
    const SkinFallbackStreams* deformed = GetSkinFallbackStreams(mesh);
    for (int i = 0; i < kVertexStreams; ++i)
    {
        if (deformed && i < 2)
        {
            D3DRender::SetStreamFromPool(UINT(i), i == 0 ? deformed->positions : deformed->normals, 0, 12);
            continue;
        }
        const int pool = table->pool[i];
        // Pool 2 is the software-skinning pool: its deformed copy is bound by the skin renderer.
        if (pool != 0 && pool != 1)
            continue;
        const int32_t handle = model->m_pStreamBuffers[size_t(i * kVertexPools + pool)];
        D3DRender::SetStreamFromPool(UINT(i), handle, UINT(table->offset[i]), UINT(table->stride[i]));
    }
    if (deformed && !SupportsProgramMaskA())
        SetFixedFunctionLayoutForMesh(mesh);
    else
        AdaptProgramToMesh(mesh);
}

void ClothPart::DrawSimulated()
{
    if (!IsVisible())
        return;
    // The simulated vertices are in world space already.
    D3DRender::SetMatrixMode(2);
    D3DRender::PushMatrix();
    D3DRender::LoadIdentity();
    BeginRender();
    Material* material = GetEffectiveMaterial();
    const bool doubleSided = material && material->DoubleSided;
    if (doubleSided)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DispatchRenderPath(this, material);
    if (doubleSided)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    EndRender();
    D3DRender::SetMatrixMode(2);
    D3DRender::PopMatrix();
}

void ClothPart::BindVertexStreams()
{
    const MeshNode* mesh = GetMeshNode();
    const Model* model = AsModel(mesh->m_pOwner);
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots))
        return;
    D3DRender::SetStreamFromPool(0, m_hVertexBuffer, UINT(m_nVertexOffset), UINT(table->stride[0]));
    for (int i = 1; i < kVertexStreams; ++i)
    {
        const int pool = table->pool[i];
        if (pool < 0 || pool >= kVertexPools)
            continue;
        const int32_t handle = model->m_pStreamBuffers[size_t(i * kVertexPools + pool)];
        D3DRender::SetStreamFromPool(UINT(i), handle, UINT(table->offset[i]), UINT(table->stride[i]));
    }
    AdaptProgramToMesh(mesh);
}

void ClothPart::PushPrimitives()
{
    const MeshNode* mesh = GetMeshNode();
    const VertexStreamTable* table = mesh->m_pStreamTable.get();
    const int32_t stride = table ? table->stride[0] : 0;
    const int32_t positionOffset = mesh->m_aComponentOffset[kCompPosition];
    const int32_t normalOffset = (mesh->m_nVertexFormat & kVfNormal) ? mesh->m_aComponentOffset[kCompNormal] : -1;
    const size_t count = std::min(size_t(std::max<int16_t>(mesh->m_nVertexCount, 0)), m_avPositions.size());
    // Offsets come from the model's packing: each write must lie inside its vertex.
    const bool fits = stride > 0 && positionOffset >= 0 && positionOffset + 12 <= stride &&
                      (normalOffset < 0 || normalOffset + 12 <= stride);
    if (m_hVertexBuffer != -1 && count > 0 && fits)
    {
        auto* bytes = static_cast<uint8_t*>(D3DRender::LockBuffer(m_hVertexBuffer, uint32_t(m_nVertexOffset),
                                                                  uint32_t(count) * uint32_t(stride), 0x1000));
        if (bytes)
        {
            for (size_t i = 0; i < count; ++i)
            {
                uint8_t* vertex = bytes + i * size_t(stride);
                const float position[3] = {m_avPositions[i].x, m_avPositions[i].y, m_avPositions[i].z};
                std::memcpy(vertex + positionOffset, position, sizeof(position));
                if (normalOffset >= 0 && i < m_avNormals.size())
                {
                    const float normal[3] = {m_avNormals[i].x, m_avNormals[i].y, m_avNormals[i].z};
                    std::memcpy(vertex + normalOffset, normal, sizeof(normal));
                }
            }
            D3DRender::UnlockBuffer(m_hVertexBuffer);
        }
    }
    BindVertexStreams();
    if (mesh->m_hIndexBuffer == -1)
    {
        D3DLogPrintf("INVALID -1 INDEX TOKEN IN PushPrimitives!\n");
        return;
    }
    D3DRender::DrawIndexedFromPool(mesh->m_nPrimitiveType, UINT(mesh->m_nIndexCount), 0, mesh->m_hIndexBuffer);
}

void MeshPart::PushPrimitives()
{
    BindVertexStreams();
    const MeshNode* mesh = GetMeshNode();
    if (mesh->m_hIndexBuffer == -1)
    {
        D3DLogPrintf("INVALID -1 INDEX TOKEN IN PushPrimitives!\n");
        return;
    }
    D3DRender::DrawIndexedFromPool(mesh->m_nPrimitiveType, UINT(mesh->m_nIndexCount), 0, mesh->m_hIndexBuffer);
}

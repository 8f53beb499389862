#include "render/skinrender.h"

#include <algorithm>
#include <cstring>

#include "base/bytecursor.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/vertexpacking.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/material.h"
#include "render/meshrenderpaths.h"
#include "render/vertexprogrammanager.h"
#include "scene/scene.h"

namespace
{

struct PoseCache
{
    EngineArray<Vector> positions;
    EngineArray<Quaternion> orientations;
};

PoseCache& Cache()
{
    static PoseCache s_cache;
    return s_cache;
}

float g_palette[kSkinPaletteRows][4] = {};

Quaternion Conjugate(const Quaternion& q)
{
    return {q.w, -q.x, -q.y, -q.z};
}

// (q, t) applied after (innerQ, innerT): v -> q (innerQ v + innerT) + t.
void Compose(Quaternion& q, Vector& t, const Quaternion& innerQ, const Vector& innerT)
{
    Vector moved;
    Quaternion::Rotate(moved, q, innerT);
    t = moved + t;
    q = q * innerQ;
}

// The three palette rows of a rotation and translation.
void WriteRows(float rows[3][4], const Quaternion& q, const Vector& t)
{
    Matrix3 m;
    Quaternion::ToRotationMatrix(q, m);
    // Matrix3 rows are the images of the axes (row vectors); the palette acts on column vectors.
    const float tr[3] = {t.x, t.y, t.z};
    for (int r = 0; r < 3; ++r)
    {
        rows[r][0] = m.m[0][r];
        rows[r][1] = m.m[1][r];
        rows[r][2] = m.m[2][r];
        rows[r][3] = tr[r];
    }
}

Part* Topmost(Part* part)
{
    while (part->m_pParent)
        part = part->m_pParent;
    return part;
}

// Fills the palette from per-node transforms (entry i: node with walk index i) mapped into the skin's
// frame by (sq, st).
void FillPalette(const SkinNode* skin, const EngineArray<Vector>& positions,
                 const EngineArray<Quaternion>& orientations, const Quaternion& sq, const Vector& st)
{
    const size_t count = std::min({skin->m_anBoneSlots.size(), skin->m_aqInvBindRotations.size(),
                                   skin->m_avInvBindTranslations.size(), size_t(positions.count),
                                   size_t(orientations.count)});
    for (size_t i = 0; i < count; ++i)
    {
        const int slot = skin->m_anBoneSlots[i];
        if (slot == -1)
            continue;
        const Quaternion& r = orientations.data[i];
        const Vector& ib = skin->m_avInvBindTranslations[i];
        Vector rotated;
        Quaternion::Rotate(rotated, r, ib);
        Quaternion q = sq;
        Vector t = st;
        Compose(q, t, r * skin->m_aqInvBindRotations[i], rotated + positions.data[i]);
        WriteRows(&g_palette[GetBoneRegister(slot)], q, t);
    }
}

void UploadPalette()
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        device->SetVertexShaderConstantF(18, g_palette[0], 51);
        device->SetVertexShaderConstantF(96, g_palette[51], 93);
    }
}

void VS(UINT reg, float x, float y, float z, float w)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        const float value[4] = {x, y, z, w};
        device->SetVertexShaderConstantF(reg, value, 1);
    }
}

// The processor deformation of a skin packed for software skinning: 24-byte (position, normal) vertices
// of stream 0 and 32-byte weight/index records of stream 1 from the model's software-skinning pool,
// written to the dynamic buffer, which becomes stream 0.
bool DeformOnProcessor(SkinPart* part)
{
    const SkinNode* skin = AsSkin(part->m_pNode);
    const Model* model = AsModel(skin->m_pOwner);
    const VertexStreamTable* table = skin->m_pStreamTable.get();
    const int32_t count = skin->m_nVertexCount;
    if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots) || table->pool[0] != 2 ||
        table->pool[1] != 2 || table->stride[0] != 24 || table->stride[1] != 32 || count <= 0 ||
        uint64_t(count) * 24 > D3DRender::kGeneralDynamicBytes)
        return false;
    const int32_t h0 = model->m_pStreamBuffers[0 * kVertexPools + 2];
    const int32_t h1 = model->m_pStreamBuffers[1 * kVertexPools + 2];
    const auto* s0 = static_cast<const uint8_t*>(
        D3DRender::LockBuffer(h0, uint32_t(table->offset[0]), uint32_t(count) * 24, D3DLOCK_READONLY));
    const auto* s1 = static_cast<const uint8_t*>(
        D3DRender::LockBuffer(h1, uint32_t(table->offset[1]), uint32_t(count) * 32, D3DLOCK_READONLY));
    auto* out = static_cast<uint8_t*>(s0 && s1 ? D3DRender::LockDynamicBuffer() : nullptr);
    if (out)
    {
        for (int32_t v = 0; v < count; ++v)
        {
            const uint8_t* p = s0 + size_t(v) * 24;
            const uint8_t* b = s1 + size_t(v) * 32;
            float blend[3][4] = {};
            for (int k = 0; k < 3; ++k)
            {
                const float w = bytecursor::LoadF32(b + 4 * k);
                // The first bone always counts; the second and third only with a weight.
                if (k > 0 && w == 0.0f)
                    continue;
                int row = int16_t(bytecursor::LoadU16(b + 16 + 2 * k));
                // Rows come from model data: a bone outside the palette takes its last slot.
                row = row < 0 ? 0 : row > kSkinPaletteRows - 3 ? kSkinPaletteRows - 3 : row;
                for (int r = 0; r < 3; ++r)
                {
                    for (int c = 0; c < 4; ++c)
                        blend[r][c] += w * g_palette[row + r][c];
                }
            }
            float pos[3], nrm[3];
            for (int i = 0; i < 3; ++i)
            {
                pos[i] = bytecursor::LoadF32(p + 4 * i);
                nrm[i] = bytecursor::LoadF32(p + 12 + 4 * i);
            }
            uint8_t* o = out + size_t(v) * 24;
            for (int r = 0; r < 3; ++r)
            {
                bytecursor::StoreF32(o + 4 * r, blend[r][0] * pos[0] + blend[r][1] * pos[1] +
                                                     blend[r][2] * pos[2] + blend[r][3]);
                bytecursor::StoreF32(o + 12 + 4 * r,
                                     blend[r][0] * nrm[0] + blend[r][1] * nrm[1] + blend[r][2] * nrm[2]);
            }
        }
    }
    D3DRender::UnlockBuffer(h0);
    D3DRender::UnlockBuffer(h1);
    if (!out)
        return false;
    D3DRender::UnlockDynamicBuffer();
    return true;
}

// The skinned dispatch by render path id (1 without a material); ids without a path of their own draw flat.
void DispatchSkinPath(SkinPart* part, Material* material)
{
    const int id = material ? material->RenderPathID : 1;
    switch (id)
    {
    case 8:
        RenderLightMapped(part);
        break;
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
        RenderFabricLit(part);
        break;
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
        if (material)
            RenderFlatDecal(part);
        else
            RenderFlatNonTextured(part);
        break;
    }
}

} // namespace

void BuildPoseTransforms(Part* part, EngineArray<Vector>& positions, EngineArray<Quaternion>& orientations,
                         const Vector& parentPosition, const Quaternion& parentOrientation)
{
    if (!part)
        return;
    Vector offset;
    Quaternion::Rotate(offset, parentOrientation, part->m_vPosition);
    const Vector position = offset + parentPosition;
    const Quaternion orientation = parentOrientation * part->m_qOrientation;
    positions.Append(position);
    orientations.Append(orientation);
    for (Part* child : part->m_apChildren)
        BuildPoseTransforms(child, positions, orientations, position, orientation);
}

const EngineArray<Vector>& GetPosePositions()
{
    return Cache().positions;
}

const EngineArray<Quaternion>& GetPoseOrientations()
{
    return Cache().orientations;
}

void RefreshPoseCache(Gob* gob, Part* part)
{
    if (!gob || !part || !(gob->m_nFlags & kGobPoseDrawn))
        return;
    PoseCache& cache = Cache();
    cache.positions.count = 0;
    cache.orientations.count = 0;
    BuildPoseTransforms(Topmost(part), cache.positions, cache.orientations, Vector{}, Quaternion::Identity);
    gob->m_nFlags &= ~uint32_t(kGobPoseDrawn);
}

void InverseModelTransform(const Part* part, Quaternion* rotation, Vector* translation)
{
    Quaternion q = Quaternion::Identity;
    Vector t;
    for (const Part* p = part; p; p = p->m_pParent)
    {
        const Quaternion back = Conjugate(p->m_qOrientation);
        Vector moved;
        Quaternion::Rotate(moved, back, -p->m_vPosition);
        Compose(q, t, back, moved);
    }
    *rotation = q;
    *translation = t;
}

void BuildSkinPalette(SkinPart* part)
{
    Quaternion sq;
    Vector st;
    InverseModelTransform(part, &sq, &st);
    FillPalette(AsSkin(part->m_pNode), Cache().positions, Cache().orientations, sq, st);
}

const float (*GetSkinPalette())[4]
{
    return g_palette;
}

void SkinRenderDispatch(SkinPart* part)
{
    D3DRender::SetVertexProgramPath(true);
    RefreshPoseCache(part->m_pGob, part);
    BuildSkinPalette(part);
    if (!g_bSoftwareSkinning)
        UploadPalette();
    else
        DeformOnProcessor(part);
    VS(16, 0.0f, 2.0f, 3.0f, 1.0f);
    VS(17, 0.0f, 0.0f, 0.0f, 0.5f);
    Material* material = part->GetEffectiveMaterial();
    const bool doubleSided = material && material->DoubleSided;
    if (doubleSided)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    DispatchSkinPath(part, material);
    if (doubleSided)
        SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
}

void SkinRenderSoftware(SkinPart* part)
{
    // Every part's transform in the skin's frame, computed afresh (the pose cache is not used).
    Quaternion sq;
    Vector st;
    InverseModelTransform(part, &sq, &st);
    EngineArray<Vector> positions;
    EngineArray<Quaternion> orientations;
    BuildPoseTransforms(Topmost(part), positions, orientations, st, sq);
    FillPalette(AsSkin(part->m_pNode), positions, orientations, Quaternion::Identity, Vector{});
    // Only a skin packed for software skinning keeps the full-width vertices the processor reads.
    if (!DeformOnProcessor(part))
        return;
    Material* material = part->GetEffectiveMaterial();
    if ((part->m_pGob && part->m_pGob->m_pTextureOverride) || (material && material->HasEnvMap()))
        RenderEnvironmentMapped(part, false);
    else
        DrawMeshPart(part);
}

// ---- SkinPart render operations --------------------------------------------------------------------------

void SkinPart::Render(bool setupOnly)
{
    // A skin is drawn only as part of a gob, whose walk put the skin part's transform on the stack.
    if (!m_pGob)
        return;
    if (!SupportsProgramMaskA() || !GetCurrentScene())
        SkinRenderSoftware(this);
    else if (!setupOnly)
        SkinRenderDispatch(this);
}

// The shadow pass hands its stencil value down the walk; the volume's register 13 carries it.
void SkinPart::RenderShadowVolume(const Vector&, float value, ShadowVolumeRecord*, int)
{
    if (g_bSoftwareSkinning)
        return;
    // Without a pose model the skin casts its own shadow.
    RefreshPoseCache(m_pGob, this);
    BuildSkinPalette(this);
    UploadPalette();
    VertexProgramManager::Get().Find("ShadowSkinVariantVP")->Bind();
    D3DRender::UploadTransformConstants();
    D3DRender::UploadNormalTransform(4);
    VS(13, 1.0f, 0.0f, 0.002f, value);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_STENCILREF, 127);
    SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT);
    DrawMeshPart(this);
    VS(13, 1.0f, 0.0f, 0.004f, value);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_DECRSAT);
    DrawMeshPart(this);
}

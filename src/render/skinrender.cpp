#include "render/skinrender.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "base/bytecursor.h"
#include "models/devicecaps.h"
#include "models/gob.h"
#include "models/modelcache.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/vertexpacking.h"
#include "render/d3drender.h"
#include "render/d3drender_buffers.h"
#include "render/d3drender_shaders.h"
#include "render/dx9state.h"
#include "render/engineservices.h"
#include "render/material.h"
#include "render/meshrenderpaths.h"
#include "render/vertexprogrammanager.h"
#include "scene/scene.h"

namespace
{

// Entries are posed when a skin first reads them: a skin reads its bones and the parts above them, not the
// collision shapes, hooks and meshes that make up much of a character's tree. The walk order, each entry's
// parent and the parts' local transforms are taken when the cache is refreshed (no part is kept: a later
// read of a cache that another gob refreshed must not reach parts deleted since).
struct PoseCache
{
    EngineArray<Vector> positions;
    EngineArray<Quaternion> orientations;
    std::vector<Vector> localPositions;
    std::vector<Quaternion> localOrientations;
    std::vector<int32_t> parents;
    std::vector<uint8_t> posed;
};

PoseCache& Cache()
{
    static PoseCache s_cache;
    return s_cache;
}

float g_palette[kSkinPaletteRows][4] = {};
// The rows the last palette build wrote: [first, end). The vertex programs read only the rows of the skin's
// own bone slots, so only those go to the device.
int g_nPaletteFirstRow = 0;
int g_nPaletteEndRow = 0;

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

// The transform of a part with that local transform below (parentPosition, parentOrientation): the pose
// walk's one step.
void PoseStep(const Vector& localPosition, const Quaternion& localOrientation, const Vector& parentPosition,
              const Quaternion& parentOrientation, Vector* position, Quaternion* orientation)
{
    Vector offset;
    Quaternion::Rotate(offset, parentOrientation, localPosition);
    *position = offset + parentPosition;
    *orientation = parentOrientation * localOrientation;
}

void CollectPoseWalk(const Part* part, int32_t parent, PoseCache& cache)
{
    if (!part)
        return;
    const int32_t index = int32_t(cache.parents.size());
    cache.localPositions.push_back(part->m_vPosition);
    cache.localOrientations.push_back(part->m_qOrientation);
    cache.parents.push_back(parent);
    for (Part* child : part->m_apChildren)
        CollectPoseWalk(child, index, cache);
}

// Poses entry `index` of the cache and the unposed entries above it, top down.
void PoseEntry(PoseCache& cache, int32_t index)
{
    int32_t chain[64];
    int32_t depth = 0;
    int32_t at = index;
    while (at >= 0 && !cache.posed[size_t(at)])
    {
        // A chain deeper than the buffer has the rest above posed by a call of its own first.
        if (depth == int32_t(std::size(chain)))
        {
            PoseEntry(cache, at);
            break;
        }
        chain[depth++] = at;
        at = cache.parents[size_t(at)];
    }
    while (depth > 0)
    {
        const int32_t i = chain[--depth];
        const int32_t parent = cache.parents[size_t(i)];
        const Vector parentPosition = parent >= 0 ? cache.positions.data[parent] : Vector{};
        const Quaternion parentOrientation = parent >= 0 ? cache.orientations.data[parent] : Quaternion::Identity;
        PoseStep(cache.localPositions[size_t(i)], cache.localOrientations[size_t(i)], parentPosition,
                 parentOrientation, &cache.positions.data[i], &cache.orientations.data[i]);
        cache.posed[size_t(i)] = 1;
    }
}

// Fills the palette from per-node transforms (entry i of `entries`: the node with walk index i, taken through
// `entry(i, &position, &orientation)`) mapped into the skin's frame by (sq, st).
template <typename EntryFn>
void FillPalette(const SkinNode* skin, int32_t entries, EntryFn entry, const Quaternion& sq, const Vector& st)
{
    const size_t count = std::min({skin->m_anBoneSlots.size(), skin->m_aqInvBindRotations.size(),
                                   skin->m_avInvBindTranslations.size(), size_t(std::max(entries, 0))});
    g_nPaletteFirstRow = kSkinPaletteRows;
    g_nPaletteEndRow = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const int slot = skin->m_anBoneSlots[i];
        if (slot == -1)
            continue;
        g_nPaletteFirstRow = std::min(g_nPaletteFirstRow, BoneConstantIndex(slot));
        g_nPaletteEndRow = std::max(g_nPaletteEndRow, BoneConstantIndex(slot) + 3);
        const Vector* position = nullptr;
        const Quaternion* orientation = nullptr;
        entry(i, &position, &orientation);
        const Quaternion& r = *orientation;
        const Vector& ib = skin->m_avInvBindTranslations[i];
        Vector rotated;
        Quaternion::Rotate(rotated, r, ib);
        Quaternion q = sq;
        Vector t = st;
        Compose(q, t, r * skin->m_aqInvBindRotations[i], rotated + *position);
        WriteRows(&g_palette[BoneConstantIndex(slot)], q, t);
    }
}

// Rows 0-50 live in registers 18-68, rows 51-143 in 96-188.
void UploadPalette()
{
    IDirect3DDevice9* device = D3DRender::GetEngineDevice();
    if (!device)
        return;
    constexpr int kLowRows = 51;
    const int first = g_nPaletteFirstRow, end = g_nPaletteEndRow;
    if (first < std::min(end, kLowRows))
        device->SetVertexShaderConstantF(UINT(18 + first), g_palette[first], UINT(std::min(end, kLowRows) - first));
    const int high = std::max(first, kLowRows);
    if (high < end)
        device->SetVertexShaderConstantF(UINT(96 + high - kLowRows), g_palette[high], UINT(end - high));
}

void SkinConstant(UINT reg, float x, float y, float z, float w)
{
    if (IDirect3DDevice9* device = D3DRender::GetEngineDevice())
    {
        const float value[4] = {x, y, z, w};
        device->SetVertexShaderConstantF(reg, value, 1);
    }
}

// A skin's packed vertices as the model's stream buffers hold them, in either packing: for the graphics
// card (pool 0: weights as floats or normalised shorts, indices as palette registers in shorts or bytes)
// or for software skinning (pool 2: float weights and int16 palette rows).
class PackedSkinVertices
{
public:
    explicit PackedSkinVertices(SkinPart* part)
    {
        const SkinNode* skin = AsSkin(part->m_pNode);
        const Model* model = AsModel(skin->m_pOwner);
        const VertexStreamTable* table = skin->m_pStreamTable.get();
        m_count = skin->m_nVertexCount;
        if (!model || !table || model->m_pStreamBuffers.size() < size_t(kStreamBufferSlots) || m_count <= 0 ||
            skin->m_nWeightOffset < 0 || skin->m_nBoneIndexOffset < 0)
            return;
        const uint32_t format = skin->m_nVertexFormat;
        // Software-skinning packing puts streams 0 and 1 in pool 2 and stores palette rows.
        m_rows = table->pool[1] == 2;
        m_shortWeights = skin->m_nBoneIndexOffset - skin->m_nWeightOffset == 8;
        m_byteIndices = !m_rows && table->stride[1] - skin->m_nBoneIndexOffset == 4;
        m_weightOffset = skin->m_nWeightOffset;
        m_indexOffset = skin->m_nBoneIndexOffset;
        m_normalOffset = (format & kVfNormal) ? skin->m_aComponentOffset[kCompNormal] : -1;
        m_positionOffset = skin->m_aComponentOffset[kCompPosition];
        m_pool0 = table->pool[0];
        m_pool1 = table->pool[1];
        m_stride0 = table->stride[0];
        m_stride1 = table->stride[1];
        // Everything read per vertex must lie inside its stride: the offsets come from packing, the
        // strides and counts from the stream table.
        const int32_t weightBytes = m_shortWeights ? 8 : 16;
        const int32_t indexBytes = m_byteIndices ? 4 : 8;
        if (m_pool0 < 0 || m_pool1 < 0 || m_pool0 >= kVertexPools || m_pool1 >= kVertexPools ||
            m_positionOffset < 0 || m_positionOffset + 12 > m_stride0 ||
            (m_normalOffset >= 0 && m_normalOffset + 12 > m_stride0) || m_weightOffset + weightBytes > m_stride1 ||
            m_indexOffset + indexBytes > m_stride1)
            return;
        m_h0 = model->m_pStreamBuffers[size_t(0 * kVertexPools + m_pool0)];
        m_h1 = model->m_pStreamBuffers[size_t(1 * kVertexPools + m_pool1)];
        m_s0 = static_cast<const uint8_t*>(D3DRender::LockBuffer(
            m_h0, uint32_t(table->offset[0]), uint32_t(m_count) * uint32_t(m_stride0), D3DLOCK_READONLY));
        m_s1 = static_cast<const uint8_t*>(D3DRender::LockBuffer(
            m_h1, uint32_t(table->offset[1]), uint32_t(m_count) * uint32_t(m_stride1), D3DLOCK_READONLY));
    }
    ~PackedSkinVertices()
    {
        D3DRender::UnlockBuffer(m_h0);
        D3DRender::UnlockBuffer(m_h1);
    }
    PackedSkinVertices(const PackedSkinVertices&) = delete;
    PackedSkinVertices& operator=(const PackedSkinVertices&) = delete;

    bool Valid() const { return m_s0 && m_s1; }
    bool PackedForSoftware() const { return m_rows && m_pool0 == 2 && m_pool1 == 2; }
    int32_t Count() const { return m_count; }
    bool HasNormals() const { return m_normalOffset >= 0; }

    Vector Position(int32_t v) const { return Load3(m_s0 + size_t(v) * size_t(m_stride0) + size_t(m_positionOffset)); }
    Vector Normal(int32_t v) const
    {
        return HasNormals() ? Load3(m_s0 + size_t(v) * size_t(m_stride0) + size_t(m_normalOffset)) : Vector{};
    }
    float Weight(int32_t v, int k) const
    {
        const uint8_t* at = m_s1 + size_t(v) * size_t(m_stride1) + size_t(m_weightOffset);
        return m_shortWeights ? float(int16_t(bytecursor::LoadU16(at + 2 * k))) / 32767.0f
                              : bytecursor::LoadF32(at + 4 * k);
    }
    // The first of the bone's three palette rows, kept inside the palette.
    int Row(int32_t v, int k) const
    {
        const uint8_t* at = m_s1 + size_t(v) * size_t(m_stride1) + size_t(m_indexOffset);
        int n = m_byteIndices ? int(at[k]) : int(int16_t(bytecursor::LoadU16(at + 2 * k)));
        // Card packing stores palette registers: 18-68 hold rows 0-50, 96-188 rows 51-143.
        if (!m_rows)
            n = n >= 96 ? n - 45 : n - 18;
        return n < 0 ? 0 : n > kSkinPaletteRows - 3 ? kSkinPaletteRows - 3 : n;
    }

private:
    static Vector Load3(const uint8_t* p)
    {
        return {bytecursor::LoadF32(p), bytecursor::LoadF32(p + 4), bytecursor::LoadF32(p + 8)};
    }

    int32_t m_count = 0;
    bool m_rows = false;
    bool m_shortWeights = false;
    bool m_byteIndices = false;
    int32_t m_weightOffset = 0;
    int32_t m_indexOffset = 0;
    int32_t m_normalOffset = -1;
    int32_t m_positionOffset = 0;
    int m_pool0 = -1;
    int m_pool1 = -1;
    int32_t m_stride0 = 0;
    int32_t m_stride1 = 0;
    int32_t m_h0 = -1;
    int32_t m_h1 = -1;
    const uint8_t* m_s0 = nullptr;
    const uint8_t* m_s1 = nullptr;
};

// Moves one vertex by the palette blend of its bones. `allFour`: the fallback's rule (every bone with a
// weight, up to four); otherwise the software-skinning rule (the first bone always, the second and third
// only with a weight, the fourth never).
void BlendVertex(const PackedSkinVertices& in, int32_t v, bool allFour, Vector* position, Vector* normal)
{
    float blend[3][4] = {};
    for (int k = 0; k < (allFour ? 4 : 3); ++k)
    {
        const float w = in.Weight(v, k);
        if (w == 0.0f && (allFour || k > 0))
            continue;
        const int row = in.Row(v, k);
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 4; ++c)
                blend[r][c] += w * g_palette[row + r][c];
        }
    }
    const Vector p = in.Position(v);
    const Vector n = in.Normal(v);
    float pos[3], nrm[3];
    for (int r = 0; r < 3; ++r)
    {
        pos[r] = blend[r][0] * p.x + blend[r][1] * p.y + blend[r][2] * p.z + blend[r][3];
        nrm[r] = blend[r][0] * n.x + blend[r][1] * n.y + blend[r][2] * n.z;
    }
    *position = {pos[0], pos[1], pos[2]};
    *normal = {nrm[0], nrm[1], nrm[2]};
}

void Store3(uint8_t* to, const Vector& v)
{
    bytecursor::StoreF32(to, v.x);
    bytecursor::StoreF32(to + 4, v.y);
    bytecursor::StoreF32(to + 8, v.z);
}

// The processor deformation of a skin packed for software skinning: 24-byte (position, normal) vertices
// of stream 0 and 32-byte weight/index records of stream 1 from the model's software-skinning pool,
// written to the dynamic buffer, which becomes stream 0.
bool DeformOnProcessor(SkinPart* part)
{
    PackedSkinVertices in(part);
    if (!in.Valid() || !in.PackedForSoftware() || uint64_t(in.Count()) * 24 > D3DRender::kGeneralDynamicBytes)
        return false;
    auto* out = static_cast<uint8_t*>(D3DRender::LockDynamicBuffer());
    if (!out)
        return false;
    for (int32_t v = 0; v < in.Count(); ++v)
    {
        Vector position, normal;
        BlendVertex(in, v, false, &position, &normal);
        Store3(out + size_t(v) * 24, position);
        Store3(out + size_t(v) * 24 + 12, normal);
    }
    D3DRender::UnlockDynamicBuffer();
    return true;
}

// The fallback's two vertex buffers (positions and normals, 12 bytes a vertex). They live as long as the
// buffer pool that made them: a pool made afresh hands out its handles again.
struct FallbackBuffers
{
    int32_t positions = -1;
    int32_t normals = -1;
    uint32_t vertices = 0;
    uint32_t poolGeneration = 0;
};

FallbackBuffers& Fallback()
{
    static FallbackBuffers s_buffers;
    return s_buffers;
}

bool EnsureFallbackBuffers(uint32_t vertices)
{
    FallbackBuffers& f = Fallback();
    if (f.poolGeneration != D3DRender::GetBufferPoolGeneration())
        f = FallbackBuffers{-1, -1, 0, D3DRender::GetBufferPoolGeneration()};
    if (f.positions != -1 && vertices <= f.vertices)
        return true;
    const uint32_t bytes = vertices * 12;
    for (int32_t* handle : {&f.positions, &f.normals})
    {
        if (*handle == -1)
            D3DRender::AllocBuffer(false, bytes, 0x02, 0, handle);
        else if (!D3DRender::ResizeBuffer(*handle, bytes))
            return false;
        if (*handle == -1)
            return false;
    }
    f.vertices = vertices;
    return true;
}

SkinFallbackStreams g_fallbackStreams;

// The fixed-function replacement for the mesh; a mesh the lit replacement cannot take (vertex colour or
// extra components beside its normals) draws unlit with its colour and texture sets.
VertexProgram* FallbackProgram(const MeshNode* mesh)
{
    VertexProgramManager& manager = VertexProgramManager::Get();
    if (VertexProgram* program = manager.SelectForMesh(mesh))
        return program;
    const uint32_t format = mesh->m_nVertexFormat;
    uint32_t flags = VertexProgramManager::kSelPosition;
    if (format & kVfColour)
        flags |= VertexProgramManager::kSelColour;
    int sets = 0;
    for (uint32_t bit : {kVfTex0, kVfTex1, kVfTex2, kVfTex3})
        sets += (format & bit) ? 1 : 0;
    flags |= sets ? (VertexProgramManager::kSelTex1 << (sets - 1)) : VertexProgramManager::kSelNoTexture;
    return manager.SelectFixedFunction(flags, false);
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
    Vector position;
    Quaternion orientation;
    PoseStep(part->m_vPosition, part->m_qOrientation, parentPosition, parentOrientation, &position, &orientation);
    positions.Append(position);
    orientations.Append16(orientation);
    for (Part* child : part->m_apChildren)
        BuildPoseTransforms(child, positions, orientations, position, orientation);
}

namespace
{
void PoseEveryEntry()
{
    PoseCache& cache = Cache();
    for (int32_t i = 0; i < cache.positions.count; ++i)
        PoseEntry(cache, i);
}
} // namespace

const EngineArray<Vector>& GetPosePositions()
{
    PoseEveryEntry();
    return Cache().positions;
}

const EngineArray<Quaternion>& GetPoseOrientations()
{
    PoseEveryEntry();
    return Cache().orientations;
}

void RefreshPoseCache(Gob* gob, Part* part)
{
    if (!gob || !part || !(gob->m_nFlags & kGobPoseDrawn))
        return;
    PoseCache& cache = Cache();
    cache.localPositions.clear();
    cache.localOrientations.clear();
    cache.parents.clear();
    CollectPoseWalk(Topmost(part), -1, cache);
    const int32_t entries = int32_t(cache.parents.size());
    cache.positions.count = 0;
    cache.orientations.count = 0;
    if (!cache.positions.Resize(entries) || !cache.orientations.Resize(entries))
    {
        cache.positions.count = cache.orientations.count = 0;
        cache.parents.clear();
    }
    cache.posed.assign(cache.parents.size(), 0);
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
    PoseCache& cache = Cache();
    FillPalette(
        AsSkin(part->m_pNode), cache.positions.count,
        [&cache](size_t i, const Vector** position, const Quaternion** orientation)
        {
            PoseEntry(cache, int32_t(i));
            *position = &cache.positions.data[i];
            *orientation = &cache.orientations.data[i];
        },
        sq, st);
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
    SkinConstant(16, 0.0f, 2.0f, 3.0f, 1.0f);
    SkinConstant(17, 0.0f, 0.0f, 0.0f, 0.5f);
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
    // Every part's transform in the skin's frame, computed afresh (the pose cache is not used); the bone
    // rows then carry a vertex from the bind pose into the skin's frame as it stands now.
    Quaternion sq;
    Vector st;
    InverseModelTransform(part, &sq, &st);
    EngineArray<Vector> positions;
    EngineArray<Quaternion> orientations;
    BuildPoseTransforms(Topmost(part), positions, orientations, st, sq);
    FillPalette(
        AsSkin(part->m_pNode), std::min(positions.count, orientations.count),
        [&positions, &orientations](size_t i, const Vector** position, const Quaternion** orientation)
        {
            *position = &positions.data[i];
            *orientation = &orientations.data[i];
        },
        Quaternion::Identity, Vector{});

    // Deform on the processor whichever way the skin was packed, into the fallback's position and normal
    // buffers.
    {
        PackedSkinVertices in(part);
        if (!in.Valid() || !EnsureFallbackBuffers(uint32_t(in.Count())))
            return;
        const FallbackBuffers& f = Fallback();
        const uint32_t bytes = uint32_t(in.Count()) * 12;
        auto* outPositions = static_cast<uint8_t*>(D3DRender::LockBuffer(f.positions, 0, bytes, 0));
        auto* outNormals = static_cast<uint8_t*>(D3DRender::LockBuffer(f.normals, 0, bytes, 0));
        if (!outPositions || !outNormals)
        {
            D3DRender::UnlockBuffer(f.positions);
            D3DRender::UnlockBuffer(f.normals);
            return;
        }
        for (int32_t v = 0; v < in.Count(); ++v)
        {
            Vector position, normal;
            BlendVertex(in, v, true, &position, &normal);
            Store3(outPositions + size_t(v) * 12, position);
            Store3(outNormals + size_t(v) * 12, normal);
        }
        g_fallbackStreams = {part->GetMeshNode(), f.positions, f.normals, in.HasNormals()};
    }

    // The deformed positions are stream 0 and the normals stream 1 (stride 12 both); the texture sets stay
    // in the model's own streams where packing put them. The mesh draws through its fixed-function
    // replacement program, whose inputs are pointed at those places.
    const MeshNode* mesh = part->GetMeshNode();
    const bool textured = (mesh->m_nVertexFormat & (kVfTex0 | kVfTex1 | kVfTex2 | kVfTex3)) != 0;
    D3DRender::SetCurrentStage(0);
    if (textured)
        D3DRender::EnableFeature(D3DRender::kFeatureTexture);
    else
        D3DRender::DisableFeature(D3DRender::kFeatureTexture);
    D3DRender::SetPositionStream(12, g_fallbackStreams.positions);
    D3DRender::SetSecondStream(12, g_fallbackStreams.normals);
    const bool pathWas = D3DRender::IsVertexProgramPathOn();
    const bool programs = SupportsProgramMaskA() != 0;
    const DWORD lightingWas = Dx9_State::s_renderStates[D3DRS_LIGHTING];
    if (!programs)
    {
        // No program can be bound: the stream binding sets a fixed-function layout and the pooled draw
        // goes through that pipeline, unlit like the replacement programs.
        VertexProgramManager::Get().ForgetCurrentProgram();
        D3DRender::BindVertexProgram(0);
        D3DRender::SetVertexProgramPath(true);
        SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    else if (VertexProgram* program = FallbackProgram(mesh))
    {
        D3DRender::SetVertexProgramPath(true);
        program->Bind();
    }
    Material* material = part->GetEffectiveMaterial();
    if ((part->m_pGob && part->m_pGob->m_pTextureOverride) || (material && material->HasEnvMap()))
        RenderEnvironmentMapped(part, false);
    else
        DrawMeshPart(part);
    if (!programs)
        SetRenderState(D3DRS_LIGHTING, lightingWas);
    D3DRender::SetVertexProgramPath(pathWas);
    g_fallbackStreams = SkinFallbackStreams{};
    D3DRender::EnableFeature(D3DRender::kFeatureTexture);
}

void ReleaseSkinFallbackBuffers()
{
    FallbackBuffers& f = Fallback();
    if (f.poolGeneration == D3DRender::GetBufferPoolGeneration())
    {
        D3DRender::FreeBuffer(f.positions);
        D3DRender::FreeBuffer(f.normals);
    }
    f = FallbackBuffers{-1, -1, 0, D3DRender::GetBufferPoolGeneration()};
}

const SkinFallbackStreams* GetSkinFallbackStreams(const MeshNode* mesh)
{
    return mesh && g_fallbackStreams.mesh == mesh ? &g_fallbackStreams : nullptr;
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

// The volume's register 13 carries the reach the scene's shadow pass set (g_fShadowPassValue); the
// arguments are not read.
void SkinPart::RenderShadowVolume(const Vector&, float, ShadowVolumeRecord*, int)
{
    if (g_bSoftwareSkinning)
        return;
    // Without a pose model the skin casts its own shadow; with one, the pose model's skin of the same node
    // number casts it, and nothing does when that part is missing or no skin.
    SkinPart* caster = this;
    if (const ModelCacheEntry* pose = m_pGob ? m_pGob->GetPoseEntry() : nullptr)
    {
        Part* counterpart = m_pNode ? pose->GetPart(m_pNode->m_nNodeNumber) : nullptr;
        caster = counterpart ? counterpart->AsSkinPart() : nullptr;
        if (!caster)
            return;
    }
    RefreshPoseCache(m_pGob, caster);
    BuildSkinPalette(caster);
    UploadPalette();
    VertexProgramManager::Get().Find("ShadowSkinVariantVP")->Bind();
    D3DRender::UploadTransformConstants();
    D3DRender::UploadNormalTransform(4);
    SkinConstant(13, 1.0f, 0.0f, 0.002f, g_fShadowPassValue);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    SetRenderState(D3DRS_STENCILREF, 127);
    SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_INCRSAT);
    SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    DrawMeshPart(caster);
    SkinConstant(13, 1.0f, 0.0f, 0.004f, g_fShadowPassValue);
    SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_DECRSAT);
    DrawMeshPart(caster);
}

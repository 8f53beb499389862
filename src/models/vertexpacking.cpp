/*
 * Turns a mesh's interleaved source vertices into up to four vertex streams, each placed in one of
 * several buffer pools. The vertex format bits, with skin bits added by node type, and the chosen
 * packing forms together fix every size, stride and offset. LayoutMeshStreams goes first for each
 * mesh, reserving ranges by advancing the running sizes in the shared tables and leaving a stream
 * table on the mesh. PackMeshVertices then needs that table, the same forms and lock pointers for
 * the pools in use; it converts the vertices and finally overwrites the mesh's source stride.
 */
#include "models/vertexpacking.h"

#include <cstring>

#include "base/bytecursor.h"
#include "platform/crt/crt.h"
#include "platform/d3d9/d3d9.h"
#include "render/engineservices.h"

namespace
{
// Component bits in the order of a source vertex and in the order inside each stream.
constexpr int kSourceOrder[] = {0, 5, 6, 11, 1, 2, 3, 4, 7, 12, 13, 14};
// Within a stream the bits keep this relative order, so stream 1 holds weights (12), then indices
// (13), then the software-skinning record (14).
constexpr int kStreamOrder[] = {0, 5, 12, 13, 1, 2, 3, 4, 6, 11, 7, 14};

constexpr int kBitCount = 15;
// Source bytes per component bit (bits 8-10 are never read).
constexpr int32_t kSourceSize[kBitCount] = {12, 8, 8, 8, 8, 4, 4, 12, 0, 0, 0, 4, 16, 8, 0};
// Stream 0 takes position and normal, 1 the skinning data, 2 the first texture coordinates and 3
// the rest. Keeping the first coordinates apart lets StreamPool move them alone when they are
// animated.
constexpr int kStreamOf[kBitCount] = {0, 2, 3, 3, 3, 0, 3, 3, 3, 3, 3, 3, 1, 1, 1};

// The component slot of m_aComponentOffset for bits 0-11, -1 for bits without one.
constexpr int kComponentSlot[12] = {kCompPosition, kCompTex0,    kCompTex1,     kCompTex2,
                                    kCompTex3,     kCompNormal,  kCompColour,   kCompTangent,
                                    kCompUnused8,  kCompUnused9, kCompUnused10, kCompVertexAlpha};

// Normals and tangents grow when unpacked: a 4-byte packed normal becomes three floats, and 12
// bytes of tangents become 24 as shorts or 36 as floats. Software skinning overrides the compact
// weight and index forms. Bit 14 has no source bytes but takes 8 here: four index bytes and four
// weight bytes.
int32_t PackedSize(int bit, bool skinSoftware, const VertexPackingForms& forms)
{
    switch (bit)
    {
    case 5:
        return 12;
    case 7:
        return forms.m_bShortTangents ? 24 : 36;
    case 12:
        return forms.m_bShortWeights && !skinSoftware ? 8 : 16;
    case 13:
        return forms.m_bByteIndices && !skinSoftware ? 4 : 8;
    case 14:
        return 8;
    default:
        return kSourceSize[bit];
    }
}

bool SkinnedInSoftware(const MeshNode* mesh, const VertexPackingForms& forms)
{
    return forms.m_bSoftwareSkinning && AsSkin(const_cast<MeshNode*>(mesh));
}

// Maps 1.0 to 32767 and -1.0 to -32767; there is no clamp, so the caller's values must lie in that
// range.
int16_t ToShortUnit(float value)
{
    return int16_t(crt::FloatToInt(value * 32767.0f));
}

// Where each present component of a mesh is read and written.
struct ComponentPlace
{
    // Bit number, which selects the conversion in PackMeshVertices; both offsets are in bytes from
    // the start of the vertex, in the source or in its stream.
    int bit;
    int32_t sourceOffset;
    int stream;
    int32_t packedOffset;
};
} // namespace

// Either listed declaration type is enough to turn on a compact form, and tangents follow the
// weights. Software skinning is read regardless of the optimisation switch.
VertexPackingForms CurrentVertexPackingForms()
{
    VertexPackingForms forms;
    const DWORD types = GetVertexPackingDeclTypes();
    if (g_bVertexOptimisation)
    {
        forms.m_bByteIndices = (types & (D3DDTCAPS_UBYTE4 | D3DDTCAPS_SHORT2N)) != 0;
        forms.m_bShortWeights = (types & (D3DDTCAPS_UBYTE4N | D3DDTCAPS_SHORT4N)) != 0;
        forms.m_bShortTangents = forms.m_bShortWeights;
    }
    forms.m_bSoftwareSkinning = g_bSoftwareSkinning != 0;
    return forms;
}

// The fields are x in bits 0-10, y in bits 11-21 and z in bits 22-31, all signed. An 11-bit field
// of 1023 gives 1.0 and one of 0x7FF is -1, giving -1/1023; z has 10 bits, hence the divisor 511.
Vector UnpackNormal(uint32_t packed)
{
    // Sign-extend each field from its top bit.
    const int32_t x = int32_t(packed << 21) >> 21;
    const int32_t y = int32_t(packed << 10) >> 21;
    const int32_t z = int32_t(packed) >> 22;
    return {float(x) / 1023.0f, float(y) / 1023.0f, float(z) / 511.0f};
}

// The skin bits come from the node's type, so a skin always gets weights and indices together,
// which the joint write in PackMeshVertices relies on.
uint32_t PackedVertexFormat(const MeshNode* mesh, const VertexPackingForms& forms)
{
    uint32_t format = mesh->m_nVertexFormat & kVfFileBits;
    if (AsSkin(const_cast<MeshNode*>(mesh)))
    {
        format |= kVfBoneWeights | kVfBoneIndices;
        if (forms.m_bSoftwareSkinning)
            format |= kVfSoftwareSkin;
    }
    return format;
}

// Default forms do for this, since the software-skinning bit they could add has a source size of
// 0. Position, normal and one texture coordinate pair give 12 + 4 + 8 = 24.
int32_t SourceStride(const MeshNode* mesh)
{
    const uint32_t format = PackedVertexFormat(mesh, VertexPackingForms{});
    int32_t stride = 0;
    for (int bit = 0; bit < kBitCount; ++bit)
    {
        if (format & (1u << bit))
            stride += kSourceSize[bit];
    }
    return stride;
}

// Returns 0 when the mesh has nothing in the stream, which LayoutMeshStreams takes as "no stream".
// A skin's stream 1 is 8 + 4 = 12 bytes with both compact forms, and 16 + 8 + 8 = 32 when skinned
// in software.
int32_t StreamStride(const MeshNode* mesh, int stream, const VertexPackingForms& forms)
{
    const uint32_t format = PackedVertexFormat(mesh, forms);
    const bool software = SkinnedInSoftware(mesh, forms);
    int32_t stride = 0;
    for (int bit = 0; bit < kBitCount; ++bit)
    {
        if ((format & (1u << bit)) && kStreamOf[bit] == stream && !(bit >= 8 && bit <= 10))
            stride += PackedSize(bit, software, forms);
    }
    return stride;
}

int32_t StreamStride(const MeshNode* mesh, int stream)
{
    return StreamStride(mesh, stream, CurrentVertexPackingForms());
}

// Software skinning is tested first and claims streams 0 and 1 for pool 2; cloth positions and
// animated texture coordinates go to pool 1, all else to pool 0.
int StreamPool(const MeshNode* mesh, int stream, const VertexPackingForms& forms)
{
    if (SkinnedInSoftware(mesh, forms) && (stream == 0 || stream == 1))
        return 2;
    if (stream == 0 && AsCloth(const_cast<MeshNode*>(mesh)))
        return 1;
    if (stream == 2 && (mesh->m_nRenderFlags & kMeshAnimateUV))
        return 1;
    return 0;
}

int StreamPool(const MeshNode* mesh, int stream)
{
    return StreamPool(mesh, stream, CurrentVertexPackingForms());
}

void LayoutMeshStreams(MeshNode* mesh, VertexLayoutTables& tables)
{
    auto table = std::make_unique<VertexStreamTable>();
    const int64_t count = mesh->m_nVertexCount;
    for (int s = 0; s < kVertexStreams; ++s)
    {
        const int p = StreamPool(mesh, s, tables.m_forms);
        const int32_t d = StreamStride(mesh, s, tables.m_forms);
        // Must come before the rounding below, which divides by the stride. The pool of -1 tells
        // PackMeshVertices to take no pointer for this stream.
        if (d == 0)
        {
            table->pool[s] = -1;
            continue;
        }
        // One running size per stream and pool pair, shared by all meshes laid out with these
        // tables. With 100 bytes used and a stride of 24, the mesh starts at 120, which is base
        // vertex 5.
        int64_t& running = tables.m_anRunningSize[s * kVertexPools + p];
        // Each mesh starts on a whole vertex of its stream, so a draw can address it by a base vertex.
        running = (running + d - 1) / d * d;
        table->offset[s] = int32_t(running);
        table->stride[s] = d;
        table->size[s] = int32_t(d * count);
        table->pool[s] = p;
        running += d * count;
        // Animated texture coordinates of an odd count keep one spare vertex after them.
        if (s == 2 && p == 1 && (count & 1))
            running += d;
    }
    mesh->m_pStreamTable = std::move(table);
}

void PackMeshVertices(const uint8_t* source, MeshNode* mesh, const VertexLayoutTables& tables)
{
    const VertexStreamTable& table = *mesh->m_pStreamTable;
    const VertexPackingForms& forms = tables.m_forms;
    const uint32_t format = PackedVertexFormat(mesh, forms);
    const bool software = SkinnedInSoftware(mesh, forms);
    // Still the stride of the source data here; the last line of this function replaces it, so a
    // mesh can be packed from its source just once.
    const int32_t sourceStride = mesh->m_nVertexStride;

    uint8_t* streamBase[kVertexStreams] = {};
    for (int s = 0; s < kVertexStreams; ++s)
    {
        if (table.pool[s] >= 0)
            streamBase[s] = tables.m_apLockPointers[s * kVertexPools + table.pool[s]] + table.offset[s];
    }
    mesh->m_nVertexDataOffset = table.offset[0];

    // Source offsets in source order, packed offsets in stream order.
    int32_t sourceOffset[kBitCount] = {};
    int32_t packedOffset[kBitCount] = {};
    int32_t running = 0;
    // Absent components take no room, so each offset is the sum of the present ones before it.
    for (int bit : kSourceOrder)
    {
        sourceOffset[bit] = running;
        if (format & (1u << bit))
            running += kSourceSize[bit];
    }
    int32_t streamRunning[kVertexStreams] = {};
    for (int bit : kStreamOrder)
    {
        if (!(format & (1u << bit)))
            continue;
        packedOffset[bit] = streamRunning[kStreamOf[bit]];
        streamRunning[kStreamOf[bit]] += PackedSize(bit, software, forms);
    }
    ComponentPlace places[kBitCount];
    int placeCount = 0;
    // Weights (12) and the software record (14) get no place of their own because the case for bit
    // 13 writes them.
    for (int bit : kSourceOrder)
    {
        if ((format & (1u << bit)) && bit != 14 && bit != 12 && !(bit >= 8 && bit <= 10))
            places[placeCount++] = {bit, sourceOffset[bit], kStreamOf[bit], packedOffset[bit]};
    }

    const bool shortWeights = forms.m_bShortWeights && !software;
    const bool byteIndices = forms.m_bByteIndices && !software;
    for (int32_t v = 0; v < mesh->m_nVertexCount; ++v)
    {
        const uint8_t* vertex = source + int64_t(v) * sourceStride;
        for (int i = 0; i < placeCount; ++i)
        {
            const ComponentPlace& place = places[i];
            const uint8_t* from = vertex + place.sourceOffset;
            uint8_t* to =
                streamBase[place.stream] + int64_t(v) * table.stride[place.stream] + place.packedOffset;
            switch (place.bit)
            {
            case 5:
            {
                const Vector n = UnpackNormal(bytecursor::LoadU32(from));
                bytecursor::StoreF32(to, n.x);
                bytecursor::StoreF32(to + 4, n.y);
                bytecursor::StoreF32(to + 8, n.z);
                break;
            }
            case 7:
                // Three packed vectors per vertex. The short form pads each to 8 bytes with a zero
                // fourth value; the float form uses 12 bytes without padding.
                for (int k = 0; k < 3; ++k)
                {
                    const Vector n = UnpackNormal(bytecursor::LoadU32(from + 4 * k));
                    if (forms.m_bShortTangents)
                    {
                        uint8_t* out = to + 8 * k;
                        bytecursor::StoreU16(out, uint16_t(ToShortUnit(n.x)));
                        bytecursor::StoreU16(out + 2, uint16_t(ToShortUnit(n.y)));
                        bytecursor::StoreU16(out + 4, uint16_t(ToShortUnit(n.z)));
                        bytecursor::StoreU16(out + 6, 0);
                    }
                    else
                    {
                        bytecursor::StoreF32(to + 12 * k, n.x);
                        bytecursor::StoreF32(to + 12 * k + 4, n.y);
                        bytecursor::StoreF32(to + 12 * k + 8, n.z);
                    }
                }
                break;
            case 13:
            {
                // Weights and indices are written together, with the software-skinning record after them.
                const uint8_t* weights = vertex + sourceOffset[12];
                uint8_t* weightsOut = streamBase[1] + int64_t(v) * table.stride[1] + packedOffset[12];
                uint8_t* swOut =
                    software ? streamBase[1] + int64_t(v) * table.stride[1] + packedOffset[14] : nullptr;
                for (int k = 0; k < 4; ++k)
                {
                    const float w = bytecursor::LoadF32(weights + 4 * k);
                    if (shortWeights)
                        bytecursor::StoreU16(weightsOut + 2 * k, uint16_t(ToShortUnit(w)));
                    else
                        bytecursor::StoreF32(weightsOut + 4 * k, w);
                    // The cast restores the sign of the 16-bit value. For example -2 becomes
                    // register 188, or palette row 143 when skinning in software, the same row as
                    // a stored 188.
                    const int32_t n = int16_t(bytecursor::LoadU16(from + 2 * k));
                    // Indices are palette register numbers; negative ones count from the palette's end.
                    int32_t index = n >= 0 ? n : n + 190;
                    // The processor reads palette rows: registers 18-68 hold rows 0-50, 96-188 rows 51-143.
                    // Subtracting 18 alone would send the upper bones past the palette's end.
                    if (software)
                        index = n >= 96 ? n - 45 : n >= 0 ? n - 18 : n + 145;
                    // Software skinning has byteIndices off, so it writes 16-bit indices here and
                    // the byte copies below.
                    if (byteIndices)
                        to[k] = uint8_t(index);
                    else
                        bytecursor::StoreU16(to + 2 * k, uint16_t(index));
                    // The record is four row indices followed by four weights scaled so that 1.0
                    // becomes 255.
                    if (swOut)
                    {
                        swOut[k] = uint8_t(index);
                        swOut[4 + k] = uint8_t(crt::FloatToInt(w * 255.0f));
                    }
                }
                break;
            }
            default:
                std::memcpy(to, from, size_t(kSourceSize[place.bit]));
                break;
            }
        }
    }

    // Offsets are relative to the component's own stream. An absent component also gets 0, so the
    // format bits, not the offset, tell whether it is there.
    for (int bit = 0; bit < 12; ++bit)
        mesh->m_aComponentOffset[kComponentSlot[bit]] = (format & (1u << bit)) ? packedOffset[bit] : 0;
    if (SkinNode* skin = AsSkin(mesh))
    {
        skin->m_nWeightOffset = packedOffset[12];
        skin->m_nBoneIndexOffset = packedOffset[13];
    }
    // A marker takes the place of the source stride; the real strides are now per stream, in the
    // stream table.
    mesh->m_nVertexStride = kVertexStridePacked;
}

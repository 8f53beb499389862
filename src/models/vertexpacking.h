// Vertex packing of binary meshes: from the compact source vertices of the .mdx file to the packed vertex
// streams that the mesh render paths draw from.
//
// A source vertex interleaves its components (normals as 32-bit packed vectors, skin weights and bone
// indices at full width). Packing spreads them over up to four streams, each in one of three pools, so that
// all meshes of a model share at most twelve vertex buffers (stream * 3 + pool). It runs in two passes over
// the meshes in one order: the layout pass sizes every (stream, pool) buffer and records each mesh's place
// in its VertexStreamTable; once the buffers exist, the writing pass unpacks and writes the vertices there.
//
// The packed sizes follow "Render"/"VertexOpt" and the device's declaration types: with the option on, a
// device that reads UBYTE4 (or SHORT2N) gets bone indices as bytes, and one that reads UBYTE4N (or SHORT4N)
// gets bone weights and tangent frames as normalised shorts. A skin packed with software skinning
// ("Render"/"SkinSW") keeps full-width weights and indices, which the processor reads.
#pragma once

#include <cstdint>

#include "base/vectormath.h"
#include "models/modelrecords.h"

// Bits of a mesh's vertex format word. Bits 0-11 come from the file; packing adds 12 and 13 for skins and
// 14 for skins packed for software skinning.
enum VertexFormatBit : uint32_t
{
    kVfPosition = 0x1,
    kVfTex0 = 0x2,
    kVfTex1 = 0x4,
    kVfTex2 = 0x8,
    kVfTex3 = 0x10,
    kVfNormal = 0x20,
    kVfColour = 0x40,
    kVfTangent = 0x80,
    kVfVertexAlpha = 0x800,
    kVfBoneWeights = 0x1000,
    kVfBoneIndices = 0x2000,
    kVfSoftwareSkin = 0x4000,
    kVfFileBits = 0xFFF,
};

// The packed forms in force.
struct VertexPackingForms
{
    // Bone weights as four normalised int16 (8 bytes) instead of four floats.
    bool m_bShortWeights = false;
    // Bone indices as four bytes instead of four int16.
    bool m_bByteIndices = false;
    // Tangent frames as three times four int16 (24 bytes) instead of nine floats.
    bool m_bShortTangents = false;
    // Skins are packed for software skinning.
    bool m_bSoftwareSkinning = false;
};

// The forms from "VertexOpt", the device's declaration types and "SkinSW" as the renderer last set them.
VertexPackingForms CurrentVertexPackingForms();

// A source PackedNormal: x in bits 0-10 and y in bits 11-21 as signed 11-bit numbers over 1023, z in bits
// 22-31 as a signed 10-bit number over 511.
Vector UnpackNormal(uint32_t packed);

// The mesh's format word as packing sees it (file bits, plus 12 and 13 for a skin, 14 for a skin with
// software skinning).
uint32_t PackedVertexFormat(const MeshNode* mesh, const VertexPackingForms& forms);
// Bytes of a source vertex (bit 14 has no source bytes).
int32_t SourceStride(const MeshNode* mesh);
// Packed bytes per vertex of stream 0..3; 0 when the mesh has no component in it.
int32_t StreamStride(const MeshNode* mesh, int stream, const VertexPackingForms& forms);
int32_t StreamStride(const MeshNode* mesh, int stream);
// 2 for streams 0 and 1 of a skin with software skinning; else 1 for stream 0 of cloth and stream 2 of an
// animated-UV mesh; else 0.
int StreamPool(const MeshNode* mesh, int stream, const VertexPackingForms& forms);
int StreamPool(const MeshNode* mesh, int stream);

// The running state of one model's packing, indexed by stream * 3 + pool.
struct VertexLayoutTables
{
    VertexPackingForms m_forms;
    int64_t m_anRunningSize[kStreamBufferSlots] = {};
    uint8_t* m_apLockPointers[kStreamBufferSlots] = {};
};

// The layout pass for one mesh with vertices (count > 0, stride > 0): gives it a stream table and grows
// the running sizes. Meshes are laid out in the order in which they are later packed.
void LayoutMeshStreams(MeshNode* mesh, VertexLayoutTables& tables);

// The writing pass for one laid-out mesh: unpacks its source vertices (`source` holds vertex count times
// its stride bytes) into the locked buffers at the places of its stream table, stores the packed component
// offsets, sets m_nVertexDataOffset to its stream-0 offset and marks the mesh packed.
void PackMeshVertices(const uint8_t* source, MeshNode* mesh, const VertexLayoutTables& tables);

/*
 * Serialises an in-memory model into two byte blocks: an .mdl with a 20-byte head and an image of
 * linked records, and an .mdx with vertex data followed by index streams. Build drives one
 * ModelWriter: it numbers nodes and gathers names, writes the model record, the name table, the
 * animations and the node tree, and then resolves what needs finished offsets. Records are
 * reserved zeroed at the end of the image and patched in place, and they refer to each other by
 * offset from the image's start. WriteNode recurses through a tree and hands each node's own part
 * to WriteKindData, which passes meshes and animation nodes on. Input that cannot be represented
 * is in several places refused with an exception, which abandons the whole build.
 */
#include "writers/modelwriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>
#include <stdexcept>

namespace veskwriters
{
namespace
{
// Sizes of the fixed records only; names, arrays and child lists are reserved separately and
// reached through offsets.
constexpr uint32_t kModelBytes = 220;
constexpr uint32_t kAnimationBytes = 144;

// Size of a node's fixed record. The first 60 bytes are the header WriteNode fills, which is also
// all a kind without its own case gets. Skin, walk mesh, trail and cloth begin with the 288 bytes
// of a mesh and append their fields. A new kind carrying the mesh bits needs a case of at least
// 288 here, because WriteMesh fills fields up to that offset.
uint32_t NodeBytes(uint32_t kind)
{
    switch (kind)
    {
    case kMdlLight:
        return 216;
    case kMdlEmitter:
        return 488;
    case kMdlReference:
        return 172;
    case kMdlMesh:
        return 288;
    case kMdlSkin:
        return 448;
    case kMdlAabb:
        return 328;
    case kMdlWeaponTrail:
        return 320;
    case kMdlGob:
        return 88;
    case kMdlCloth:
        return 424;
    case kMdlSphere:
        return 84;
    case kMdlSegment:
        return 96;
    case kMdlQuad:
        return 108;
    case kMdlDanglyBone:
        return 132;
    case kMdlAnim:
        return 96;
    default:
        return 60;
    }
}

// A kind is a set of bits, and a node counts as a mesh when it has all the bits of kMdlMesh, so
// the kinds built on a mesh pass too.
bool IsMeshKind(uint32_t kind)
{
    return (kind & kMdlMesh) == kMdlMesh;
}

Vec3 Sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The image being written: records are reserved zeroed and their fields patched in place.
class Image
{
public:
    Bytes bytes;

    // Returns the offset of `n` new zero bytes. Callers keep offsets and not pointers, because a
    // later reservation may move the buffer. Reserving nothing returns the current end, which is
    // where the next record will start.
    uint32_t Reserve(size_t n)
    {
        const auto at = uint32_t(bytes.size());
        m_writer.WriteZeros(n);
        return at;
    }
    void U8(uint32_t at, uint8_t v) { m_writer.PatchU8(at, v); }
    void U16(uint32_t at, uint16_t v) { m_writer.PatchU16(at, v); }
    void I16(uint32_t at, int16_t v) { m_writer.PatchU16(at, uint16_t(v)); }
    void U32(uint32_t at, uint32_t v) { m_writer.PatchU32(at, v); }
    void I32(uint32_t at, int32_t v) { m_writer.PatchU32(at, uint32_t(v)); }
    void F32(uint32_t at, float v) { m_writer.PatchF32(at, v); }
    void V3(uint32_t at, const Vec3& v)
    {
        for (int i = 0; i < 3; ++i)
            F32(at + 4 * uint32_t(i), v[size_t(i)]);
    }
    void Q4(uint32_t at, const Quat& q)
    {
        for (int i = 0; i < 4; ++i)
            F32(at + 4 * uint32_t(i), q[size_t(i)]);
    }
    void Name(uint32_t at, const std::string& text, size_t width)
    {
        // The text must be shorter than the field, so at least one byte is left after it: a
        // 32-byte field takes up to 31 characters.
        if (text.size() >= width)
            throw std::invalid_argument("the name \"" + text + "\" does not fit a field of " +
                                        std::to_string(width) + " bytes");
        m_writer.PatchPaddedString(at, text, width);
    }
    // An array field {data, count, capacity} (or a pair without the capacity) over `count` entries at `data`.
    void Array(uint32_t field, uint32_t data, size_t count, bool withCapacity = true)
    {
        // An empty array stores offset 0 instead of the position that an empty reservation
        // returned. No array can really lie at 0, since Build places the model record there.
        U32(field, count ? data : 0);
        I32(field + 4, int32_t(count));
        if (withCapacity)
            I32(field + 8, int32_t(count));
    }
    uint32_t String(const std::string& text)
    {
        // The extra byte beyond the text is the terminating zero.
        const uint32_t at = Reserve(text.size() + 1);
        m_writer.PatchPaddedString(at, text, text.size() + 1);
        return at;
    }
    // Entries of `bytesEach` bytes written by `write(offset, entry)`; the array field is filled.
    template <class T, class F>
    uint32_t Entries(uint32_t field, const std::vector<T>& entries, uint32_t bytesEach, F write,
                     bool withCapacity = true)
    {
        // The whole block is reserved before the first `write`, so the entries stay contiguous
        // whatever else is added to the image later. For an empty list the returned offset is the
        // image's end, while the field itself holds 0.
        const uint32_t data = Reserve(entries.size() * bytesEach);
        for (size_t i = 0; i < entries.size(); ++i)
            write(data + uint32_t(i) * bytesEach, entries[i]);
        Array(field, data, entries.size(), withCapacity);
        return data;
    }
    void Floats(uint32_t field, const std::vector<float>& values)
    {
        Entries(field, values, 4, [this](uint32_t at, float v) { F32(at, v); });
    }
    void Vectors(uint32_t field, const std::vector<Vec3>& values)
    {
        Entries(field, values, 12, [this](uint32_t at, const Vec3& v) { V3(at, v); });
    }
    void Names32(uint32_t field, const std::vector<std::string>& names)
    {
        Entries(field, names, 32, [this](uint32_t at, const std::string& name) { Name(at, name, 32); });
    }

private:
    // Bound to `bytes`, so it must stay declared after it.
    CByteWriter m_writer{bytes};
};

// A box of faces for the walk-mesh tree.
struct FaceBox
{
    Vec3 min;
    Vec3 max;
    // Midpoint of the box, not the mean of the corners; splitting and sorting use it.
    Vec3 centre;
    // Index into the mesh's faces; the tree's leaves store it.
    int32_t face;
};

// Holds the state of one build. The written result is moved out at the end, so an instance serves
// for a single Build call.
class ModelWriter
{
public:
    explicit ModelWriter(const MdlModel& model) : m_model(model) {}

    BuiltModel Build();

private:
    void CollectNames(const MdlNode& node);
    int16_t NameIndex(const std::string& name);
    uint32_t WriteNode(const MdlNode& node, uint32_t owner, uint32_t parent, const std::string& prefix);
    void WriteKindData(const MdlNode& node, uint32_t at);
    void WriteMesh(const MdlNode& node, uint32_t at);
    void WriteSkin(const MdlSkin& skin, uint32_t at);
    void WriteAabb(const MdlMesh& mesh, uint32_t at);
    void WriteCloth(const MdlNode& node, uint32_t at);
    void WriteAnimNode(const MdlNode& node, uint32_t at);
    uint32_t WriteBoxTree(std::vector<FaceBox> boxes);
    uint32_t WriteAnimation(const MdlAnimation& animation, uint32_t modelOffset);
    uint32_t FindNode(const std::string& name, const char* what) const;

    // Referenced, not copied: the model must outlive the writer and stay unchanged, because node
    // addresses serve as keys in m_nodeNumbers.
    const MdlModel& m_model;
    Image m_image;
    // Distinct names in order of first appearance; m_nameIndex maps each back to its position
    // here.
    std::vector<std::string> m_names;
    std::map<std::string, int16_t> m_nameIndex;
    // Keyed by address, so two model nodes with the same name still get different numbers.
    std::map<const MdlNode*, int16_t> m_nodeNumbers;
    // The model's node numbers by name: an animation's nodes take the number of the model node they animate.
    std::map<std::string, int16_t> m_numbersByName;
    int16_t m_nodeCount = 0;
    // Vertices of the meshes one after another; each mesh record stores the size this had before
    // its own were added.
    Bytes m_vertexData;
    Bytes m_streamData;
    // Image fields that hold an offset into the stream data, patched once the vertex data's size is known.
    std::vector<std::pair<uint32_t, uint32_t>> m_streamFields;
    BuiltModel m_built;
};

// Numbers the model's nodes depth first, a parent before its children. Numbers and name indices
// part ways when names repeat: a root "a" with two children "b" gets numbers 0, 1, 2 but name
// indices 0, 1, 1. For the lookup by name, emplace keeps the first of such nodes, so "b" stands
// for number 1.
void ModelWriter::CollectNames(const MdlNode& node)
{
    m_numbersByName.emplace(node.name, m_nodeCount);
    m_nodeNumbers[&node] = m_nodeCount++;
    NameIndex(node.name);
    for (const MdlNode& child : node.children)
        CollectNames(child);
}

// Returns the index of a name and adds it on first sight. WriteNode calls this too, when the name
// table is already in the image, so Build has to have collected the names of model and animation
// nodes before that; a name first added later would have an index but no entry.
int16_t ModelWriter::NameIndex(const std::string& name)
{
    auto found = m_nameIndex.find(name);
    if (found != m_nameIndex.end())
        return found->second;
    const auto index = int16_t(m_names.size());
    m_names.push_back(name);
    m_nameIndex[name] = index;
    return index;
}

// Looks up a node's image offset by its plain name. It works only once the model's tree is
// written, because WriteNode is what fills nodeOffsets. `what` merely names the field in the error
// text.
uint32_t ModelWriter::FindNode(const std::string& name, const char* what) const
{
    auto found = m_built.nodeOffsets.find(name);
    if (found == m_built.nodeOffsets.end())
        throw std::invalid_argument(std::string(what) + " \"" + name + "\" is not a node of the model");
    return found->second;
}

// Writes a node and its subtree and returns the node's offset. `owner` is the offset of the model
// or animation record, `parent` is 0 for a root, and `prefix` keeps an animation's nodes apart
// from the model's in nodeOffsets. In the image the record comes first, then the list of child
// offsets, then the children, and last the data of the node's own kind.
uint32_t ModelWriter::WriteNode(const MdlNode& node, uint32_t owner, uint32_t parent,
                                const std::string& prefix)
{
    const uint32_t at = m_image.Reserve(NodeBytes(node.kind));
    // With repeated names under one prefix, the node written last takes the entry.
    m_built.nodeOffsets[prefix + node.name] = at;
    m_image.U32(at, node.kind);
    // A model node is found by its address. An animation node is not in that map, so it takes the
    // number of the model node with its name; if there is none, or its kind is not kMdlAnim, the
    // number is 0.
    auto number = m_nodeNumbers.find(&node);
    auto named = m_numbersByName.find(node.name);
    m_image.I16(at + 4, number != m_nodeNumbers.end() ? number->second
                        : node.kind == kMdlAnim && named != m_numbersByName.end() ? named->second
                                                                                  : 0);
    m_image.I16(at + 6, NameIndex(node.name));
    m_image.U32(at + 8, owner);
    m_image.U32(at + 12, parent);
    m_image.V3(at + 16, node.position);
    m_image.Q4(at + 28, node.orientation);
    m_image.F32(at + 52, node.scale);
    m_image.F32(at + 56, node.maxAnimDistance);
    // The list is reserved before the recursion so that it stays in one piece; each slot is filled
    // when its child's offset is known.
    const uint32_t children = m_image.Reserve(node.children.size() * 4);
    m_image.Array(at + 44, children, node.children.size(), false);
    for (size_t i = 0; i < node.children.size(); ++i)
        m_image.U32(children + 4 * uint32_t(i), WriteNode(node.children[i], owner, at, prefix));
    // Runs after the children, so the vertices of a child mesh precede those of its parent in the
    // vertex data.
    WriteKindData(node, at);
    return at;
}

// Fills the part of the record that starts at offset 60, behind the common header. The switch
// compares the exact kind; mesh kinds reach WriteMesh through the default case, and a node of any
// other kind gets nothing beyond the header.
void ModelWriter::WriteKindData(const MdlNode& node, uint32_t at)
{
    Image& im = m_image;
    switch (node.kind)
    {
    case kMdlLight:
    {
        const MdlLight& l = node.light;
        im.F32(at + 60, l.flareRadius);
        // Reserves one zeroed 4-byte slot per flare texture and leaves it zero; the names are
        // reached through the separate string list at offset 112.
        im.Array(at + 64, im.Reserve(l.flareTextures.size() * 4), l.flareTextures.size());
        im.Floats(at + 76, l.flareSizes);
        im.Floats(at + 88, l.flarePositions);
        im.Vectors(at + 100, l.flareColorShifts);
        // The strings go into the image first, since the list that follows stores their offsets.
        std::vector<uint32_t> strings;
        for (const std::string& name : l.flareTextures)
            strings.push_back(im.String(name));
        im.Entries(at + 112, strings, 4, [&im](uint32_t e, uint32_t s) { im.U32(e, s); });
        im.I32(at + 124, l.priority);
        im.I32(at + 128, l.ambientOnly);
        im.I32(at + 132, l.affectType);
        im.I32(at + 136, l.shadow);
        im.I32(at + 140, l.flareHitCheck);
        im.I32(at + 144, l.fadingLight);
        im.I32(at + 148, l.sceneAmbientOnly);
        im.V3(at + 152, l.color);
        im.V3(at + 164, l.shadowColor);
        im.V3(at + 176, l.rimLightColor);
        im.F32(at + 188, l.radius);
        im.F32(at + 192, l.shadowRadius);
        im.F32(at + 196, l.verticalDisplacement);
        im.F32(at + 200, l.multiplier);
        im.F32(at + 204, l.shadowFadeStart);
        im.F32(at + 208, l.shadowFadeEnd);
        im.F32(at + 212, l.shadowAlpha);
        break;
    }
    case kMdlEmitter:
    {
        const MdlEmitter& e = node.emitter;
        im.F32(at + 60, e.deadSpace);
        im.F32(at + 64, e.blastRadius);
        im.F32(at + 68, e.blastLength);
        im.I32(at + 72, e.numBranches);
        im.I32(at + 76, e.controlPtSmoothing);
        im.I32(at + 80, e.xGrid);
        im.I32(at + 84, e.yGrid);
        im.I32(at + 88, e.spawnType);
        im.Name(at + 92, e.update, 32);
        im.Name(at + 124, e.render, 32);
        im.Name(at + 156, e.blend, 32);
        im.Name(at + 188, e.texture, 32);
        im.Name(at + 220, e.chunkName, 16);
        im.I32(at + 236, e.twoSidedTex);
        im.I32(at + 240, e.loop);
        im.I16(at + 244, e.renderOrder);
        im.U8(at + 246, e.frameBlending);
        im.I32(at + 248, e.detonateCode);
        im.F32(at + 252, e.initialRandomRotation);
        // Offsets 256 to 467 have room for 53 floats; more parameters would run into the byte at
        // 468.
        for (size_t i = 0; i < e.params.size(); ++i)
            im.F32(at + 256 + 4 * uint32_t(i), e.params[i]);
        im.U8(at + 468, e.detonate);
        im.Vectors(at + 472, e.batchPositions);
        im.U32(at + 484, e.flags);
        break;
    }
    case kMdlReference:
    {
        const MdlReference& r = node.reference;
        im.Name(at + 60, r.refModel, 32);
        im.I32(at + 92, r.reattachable);
        im.Name(at + 96, r.startAnimation, 32);
        im.F32(at + 128, r.randomSpeed);
        im.F32(at + 132, r.randomStartTime);
        im.F32(at + 136, r.scale);
        im.Name(at + 140, r.lightmapPrefix, 32);
        break;
    }
    case kMdlGob:
    {
        const MdlGobNode& g = node.gob;
        im.U8(at + 60, g.moveGob);
        im.U8(at + 61, g.billBoardGob);
        im.V3(at + 64, g.billBoardAxis);
        im.F32(at + 76, g.frictionMultiplier);
        im.F32(at + 80, g.accuracyMultiplier);
        im.F32(at + 84, g.gravityMultiplier);
        break;
    }
    case kMdlSphere:
    case kMdlSegment:
    case kMdlQuad:
    {
        // The three shapes share the fields up to offset 84, and their sizes of 84, 96 and 108
        // bytes follow from the extra points. Writing pointB for a sphere would spill into
        // whatever record comes next.
        const MdlVolume& v = node.volume;
        im.V3(at + 60, v.pointA);
        im.F32(at + 72, v.radius);
        im.F32(at + 76, v.clothRadius);
        im.U8(at + 80, v.collideWithRoomsOnly);
        im.U8(at + 81, v.blockLensFlares);
        if (node.kind != kMdlSphere)
            im.V3(at + 84, v.pointB);
        if (node.kind == kMdlQuad)
            im.V3(at + 96, v.pointC);
        break;
    }
    case kMdlDanglyBone:
    {
        const MdlDanglyBone& d = node.dangly;
        // The factor turns degrees into radians. The record keeps the cosine of the angle and the
        // sine scaled by the length instead of the angle itself: 60 degrees with length 2 gives
        // 0.5 and about 1.732.
        const float radians = d.constraintAngleDegrees * 0.017453292f;
        im.F32(at + 60, d.length);
        im.F32(at + 64, d.mass);
        im.F32(at + 68, d.radius);
        im.F32(at + 72, d.dampening);
        im.F32(at + 76, std::cos(radians));
        im.F32(at + 80, std::sin(radians) * d.length);
        im.F32(at + 84, d.dampeningVariance);
        // Stores the inverse mass; a mass of zero gives 0 instead of infinity.
        im.F32(at + 88, d.mass != 0.0f ? 1.0f / d.mass : 0.0f);
        im.U8(at + 92, d.localCollisions);
        im.V3(at + 96, d.localGravity);
        im.V3(at + 108, d.globalGravity);
        im.Names32(at + 120, d.collisionVolumes);
        break;
    }
    case kMdlAnim:
        WriteAnimNode(node, at);
        break;
    default:
        if (IsMeshKind(node.kind))
            WriteMesh(node, at);
        break;
    }
}

// Writes the 288-byte mesh part for all mesh kinds, then whatever the specific kind appends. Faces
// and bounds go into the image, vertices into m_vertexData, and indices into the image or
// m_streamData depending on the storage chosen.
void ModelWriter::WriteMesh(const MdlNode& node, uint32_t at)
{
    Image& im = m_image;
    const MdlMesh& mesh = node.mesh;
    // Face corners and the vertex count are stored as signed 16-bit values, hence the limit.
    if (mesh.vertices.size() > 32767)
        throw std::invalid_argument("the mesh \"" + node.name + "\" has more than 32767 vertices");
    const bool skin = node.kind == kMdlSkin;

    // Faces with their planes.
    auto position = [&mesh](int16_t v)
    { return v >= 0 && size_t(v) < mesh.vertices.size() ? mesh.vertices[size_t(v)].position : Vec3{}; };
    // The plane is the normalised cross product of two edges plus a distance d, with n·p + d = 0
    // on the face. Corners (0,0,1), (1,0,1), (0,1,1) give the normal (0,0,1) and d = -1. A corner
    // index outside the vertex list counts as the origin in this calculation but is written
    // unchanged.
    im.Entries(at + 60, mesh.faces, 28,
               [&](uint32_t e, const MdlFace& face)
               {
                   const Vec3 p0 = position(face.vertices[0]);
                   const Vec3 a = Sub(position(face.vertices[1]), p0);
                   const Vec3 b = Sub(position(face.vertices[2]), p0);
                   Vec3 n{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
                   const float length = std::sqrt(Dot(n, n));
                   // A face without area keeps a zero normal; dividing would yield NaN.
                   if (length > 0.0f)
                       n = {n[0] / length, n[1] / length, n[2] / length};
                   im.V3(e, n);
                   im.F32(e + 12, -Dot(n, p0));
                   im.I32(e + 16, face.surfaceMaterial);
                   for (int k = 0; k < 3; ++k)
                       im.I16(e + 20 + 2 * uint32_t(k), face.vertices[size_t(k)]);
               });

    // Bounds of the positions.
    Vec3 lo{}, hi{}, centre{};
    // Without vertices the box, centre and radius all stay zero.
    float radius = 0.0f;
    if (!mesh.vertices.empty())
    {
        lo = hi = mesh.vertices[0].position;
        for (const MdlVertex& v : mesh.vertices)
        {
            for (int i = 0; i < 3; ++i)
            {
                lo[size_t(i)] = std::min(lo[size_t(i)], v.position[size_t(i)]);
                hi[size_t(i)] = std::max(hi[size_t(i)], v.position[size_t(i)]);
                // The centre is the average of the vertices, not the middle of the box, so dense
                // areas pull it towards them.
                centre[size_t(i)] += v.position[size_t(i)] / float(mesh.vertices.size());
            }
        }
        // The radius needs the finished centre and therefore a second pass.
        for (const MdlVertex& v : mesh.vertices)
        {
            const Vec3 d = Sub(v.position, centre);
            radius = std::max(radius, std::sqrt(Dot(d, d)));
        }
    }
    im.V3(at + 72, lo);
    im.V3(at + 84, hi);
    im.F32(at + 96, radius);
    im.V3(at + 100, centre);
    im.I32(at + 112, mesh.transparencyHint);
    im.U16(at + 116, mesh.renderFlags);
    im.I16(at + 118, mesh.shadow);
    im.Name(at + 120, mesh.texture1, 32);

    // Indices.
    const int32_t indexCount =
        mesh.declaredIndexCount >= 0 ? mesh.declaredIndexCount : int32_t(mesh.indices.size());
    // A declared count of zero or more replaces the real one in this field only; the indices
    // actually written still follow the list.
    im.I32(at + 152, indexCount);
    // Stays -1 unless indices are stored in the image, in which case it becomes 0.
    im.I32(at + 160, -1);
    if (mesh.indexStorage == MdlIndexStorage::Image && !mesh.indices.empty())
    {
        const uint32_t data = im.Reserve(mesh.indices.size() * 2);
        for (size_t i = 0; i < mesh.indices.size(); ++i)
            im.U16(data + 2 * uint32_t(i), mesh.indices[i]);
        im.I32(at + 156, int32_t(data));
        im.I32(at + 160, 0);
    }
    else if (mesh.indexStorage == MdlIndexStorage::PushStream)
    {
        // Word 0 holds the end marker, word 1 is not read; then blocks of up to 2047 data words, each
        // after a header giving their count in bits 18-28.
        constexpr uint32_t kEndMarker = 0x17FC;
        // Position within the stream data only; Build adds the vertex data's size later. A stream
        // for five indices has 7 words, 28 bytes: two leading words, one header, three data words
        // and the end marker.
        const auto start = uint32_t(m_streamData.size());
        CByteWriter stream(m_streamData);
        stream.WriteU32(kEndMarker).WriteU32(0);
        // Two indices share a word, so an odd count is rounded up.
        const size_t words = (mesh.indices.size() + 1) / 2;
        for (size_t w = 0; w < words;)
        {
            // The header's count field has 11 bits, which makes 2047 the largest block: 5000
            // indices are 2500 words, split into blocks of 2047 and 453. The count sits above the
            // bits of the marker, so three words give 0xC17FC.
            const size_t n = std::min<size_t>(2047, words - w);
            stream.WriteU32(uint32_t(n) << 18 | kEndMarker);
            for (size_t k = 0; k < n; ++k, ++w)
            {
                // The earlier index goes into the low half. After an odd number of indices the
                // last high half is 0.
                const uint16_t low = mesh.indices[2 * w];
                const uint16_t high = 2 * w + 1 < mesh.indices.size() ? mesh.indices[2 * w + 1] : 0;
                stream.WriteU32(uint32_t(high) << 16 | low);
            }
        }
        stream.WriteU32(kEndMarker);
        // The record's offset field cannot be filled yet, because meshes still to come enlarge the
        // vertex data that precedes the streams.
        m_streamFields.emplace_back(at + 280, start);
        im.I32(at + 284, int32_t(m_streamData.size() - start));
    }
    im.I32(at + 164, mesh.primitiveType);
    im.F32(at + 172, mesh.uvDirection[0]);
    im.F32(at + 176, mesh.uvDirection[1]);

    // Source vertices: components in the order position, normal, colour, alpha, texture sets 0-3,
    // tangent frame, then a skin's weights and bone indices.
    const uint32_t format = mesh.vertexFormat & 0xFFF;
    // Three tables work together on the format's bit numbers: kOrder lists the bits in the order
    // their data is laid out, kBytes gives each bit's size, and kSlot its place in the offset
    // table at 188. A format with bits 0, 1 and 5 puts the position at 0, the normal at 12 and the
    // first texture set at 16 with a stride of 24; slots 0, 1 and 3 receive those offsets, and the
    // others stay -1.
    static const uint32_t kOrder[] = {0, 5, 6, 11, 1, 2, 3, 4, 7};
    static const int32_t kBytes[] = {12, 8, 8, 8, 8, 4, 4, 12, 0, 0, 0, 4};
    static const int kSlot[] = {0, 3, 4, 5, 6, 1, 2, 7, 8, 9, 10, 11};
    std::array<int32_t, 12> componentOffset;
    componentOffset.fill(-1);
    int32_t stride = 0;
    for (uint32_t bit : kOrder)
    {
        if (format & (1u << bit))
        {
            componentOffset[size_t(kSlot[bit])] = stride;
            stride += kBytes[bit];
        }
    }
    // Must equal the bytes of weights and bone indices that the vertex loop below appends for a
    // skin. They have no slot in the offset table.
    if (skin)
        stride += 24;
    // A mesh without vertices, or one whose format selects no data, is marked by a stride of -1
    // and adds nothing to the vertex data.
    const bool hasVertices = !mesh.vertices.empty() && stride > 0;
    im.I32(at + 180, hasVertices ? stride : -1);
    im.U32(at + 184, format);
    for (size_t i = 0; i < componentOffset.size(); ++i)
        im.I32(at + 188 + 4 * uint32_t(i), componentOffset[i]);
    im.I16(at + 236, int16_t(mesh.vertices.size()));
    // Bits 1 to 4 are the texture sets, so this is their number: format 0x23 has one.
    im.I16(at + 238, int16_t(std::popcount(format & 0x1E)));
    // Has to be taken before this mesh's vertices are appended, as it is where they will start.
    im.I32(at + 240, int32_t(m_vertexData.size()));
    if (hasVertices)
    {
        CByteWriter out(m_vertexData);
        for (const MdlVertex& v : mesh.vertices)
        {
            // Walks the same order and bits as the stride calculation. A component added to one
            // loop must be added to the other, or the stored offsets no longer match the data.
            for (uint32_t bit : kOrder)
            {
                if (!(format & (1u << bit)))
                    continue;
                switch (bit)
                {
                case 0:
                    for (float c : v.position)
                        out.WriteF32(c);
                    break;
                case 5:
                    out.WriteU32(v.normal);
                    break;
                case 6:
                    out.WriteU32(v.colour);
                    break;
                case 11:
                    out.WriteF32(v.alpha);
                    break;
                case 7:
                    for (uint32_t word : v.tangent)
                        out.WriteU32(word);
                    break;
                // What remains are bits 1 to 4, for texture sets 0 to 3.
                default:
                    out.WriteF32(v.uv[bit - 1][0]).WriteF32(v.uv[bit - 1][1]);
                    break;
                }
            }
            if (skin)
            {
                for (float w : v.weights)
                    out.WriteF32(w);
                for (int16_t b : v.bones)
                    out.WriteI16(b);
            }
        }
    }
    im.I32(at + 248, mesh.materialId);
    im.I32(at + 252, mesh.materialGroupId);
    im.V3(at + 256, mesh.selfIllumColor);
    im.F32(at + 268, mesh.alpha);
    im.F32(at + 272, mesh.textureWCoord);

    // The appended fields start no earlier than offset 288, so they do not touch the mesh part
    // written above.
    if (skin)
        WriteSkin(node.skin, at);
    else if (node.kind == kMdlAabb)
        WriteAabb(mesh, at);
    else if (node.kind == kMdlCloth)
        WriteCloth(node, at);
    else if (node.kind == kMdlWeaponTrail)
    {
        const MdlWeaponTrail& t = node.trail;
        // Corners, texture coordinates and normals of the four points lie outside the node's
        // record, which stores only their offsets; 48 bytes are four vectors, 32 bytes four pairs.
        const uint32_t corners = im.Reserve(48);
        const uint32_t uvs = im.Reserve(32);
        const uint32_t normals = im.Reserve(48);
        for (uint32_t k = 0; k < 4; ++k)
        {
            im.V3(corners + 12 * k, t.corners[k]);
            im.F32(uvs + 8 * k, t.cornerUVs[k][0]);
            im.F32(uvs + 8 * k + 4, t.cornerUVs[k][1]);
            im.V3(normals + 12 * k, t.cornerNormals[k]);
        }
        im.U32(at + 288, corners);
        im.U32(at + 292, uvs);
        im.U32(at + 296, normals);
        im.U32(at + 300, t.flags);
        im.F32(at + 304, t.taper);
        im.F32(at + 308, t.segmentInterval);
        im.F32(at + 312, t.segmentLife);
        im.F32(at + 316, t.minDeltaT);
    }
}

// Appends the bone tables to a mesh record already filled by WriteMesh; `at` is the start of the
// node, not of the skin part.
void ModelWriter::WriteSkin(const MdlSkin& skin, uint32_t at)
{
    Image& im = m_image;
    im.I32(at + 300, -1);
    im.I32(at + 304, -1);
    // This field is a pair without capacity, 8 bytes long, because the next array field already
    // starts at 316.
    im.Entries(
        at + 308, skin.boneSlots, 2, [&im](uint32_t e, int16_t slot) { im.I16(e, slot); }, false);
    im.Entries(at + 316, skin.invBindRotations, 16, [&im](uint32_t e, const Quat& q) { im.Q4(e, q); });
    im.Vectors(at + 328, skin.invBindTranslations);
    im.Entries(at + 340, skin.boneConstantIndices, 4, [&im](uint32_t e, int32_t v) { im.I32(e, v); });
    // The 48 numbers take 96 bytes and end exactly at the record's 448.
    for (uint32_t i = 0; i < 48; ++i)
        im.I16(at + 352 + 2 * i, skin.boneNodeNumbers[i]);
}

// Writes a binary tree over the boxes and returns the offset of its root record of 40 bytes:
// bounds, two child offsets, face and split direction. The list is taken by value because each
// level sorts and divides it. It must not be empty, which WriteAabb ensures for the first call and
// the split for the deeper ones.
uint32_t ModelWriter::WriteBoxTree(std::vector<FaceBox> boxes)
{
    Image& im = m_image;
    const uint32_t at = im.Reserve(40);
    FaceBox whole = boxes.front();
    for (const FaceBox& box : boxes)
    {
        for (size_t i = 0; i < 3; ++i)
        {
            whole.min[i] = std::min(whole.min[i], box.min[i]);
            whole.max[i] = std::max(whole.max[i], box.max[i]);
        }
    }
    im.V3(at, whole.min);
    im.V3(at + 12, whole.max);
    // A leaf carries its face index; its child offsets and direction stay zero.
    if (boxes.size() == 1)
    {
        im.I32(at + 32, boxes.front().face);
        return at;
    }
    // Split at the median along the axis where the face centres spread most.
    size_t axis = 0;
    // Starts below any real spread, so an axis is chosen even when all centres coincide. On a tie
    // the lower axis stays.
    float spread = -1.0f;
    for (size_t i = 0; i < 3; ++i)
    {
        const auto [lo, hi] = std::minmax_element(boxes.begin(), boxes.end(),
                                                  [i](const FaceBox& a, const FaceBox& b)
                                                  { return a.centre[i] < b.centre[i]; });
        if (hi->centre[i] - lo->centre[i] > spread)
        {
            spread = hi->centre[i] - lo->centre[i];
            axis = i;
        }
    }
    std::sort(boxes.begin(), boxes.end(),
              [axis](const FaceBox& a, const FaceBox& b) { return a.centre[axis] < b.centre[axis]; });
    // Splitting by count leaves neither half empty from two boxes on, so the recursion ends even
    // for identical boxes; five faces become two and three.
    const auto middle = boxes.begin() + std::ptrdiff_t(boxes.size() / 2);
    std::vector<FaceBox> first(boxes.begin(), middle);
    std::vector<FaceBox> second(middle, boxes.end());
    auto centreOf = [](const std::vector<FaceBox>& list)
    {
        Vec3 c{};
        for (const FaceBox& box : list)
            for (size_t i = 0; i < 3; ++i)
                c[i] += box.centre[i] / float(list.size());
        return c;
    };
    // The stored direction comes from the line between the average centres of the halves, so its
    // axis need not be the one used for sorting. It is computed here because both lists are moved
    // away below.
    const Vec3 d = Sub(centreOf(second), centreOf(first));
    size_t most = 0;
    for (size_t i = 1; i < 3; ++i)
    {
        if (std::fabs(d[i]) > std::fabs(d[most]))
            most = i;
    }
    im.U32(at + 24, WriteBoxTree(std::move(first)));
    im.U32(at + 28, WriteBoxTree(std::move(second)));
    // Marks an inner record, in the field where a leaf has its face.
    im.I32(at + 32, -1);
    // One bit tells axis and sign: 1, 2, 4 for a second half lying towards positive x, y, z, and
    // 8, 16, 32 otherwise. A difference of (0.5, -3, 1) is largest on y and negative, giving 16.
    im.I32(at + 36, int32_t((d[most] > 0.0f ? 1u : 8u) << most));
    return at;
}

// Appends the collision tree and separate copies of positions and first texture coordinates to a
// mesh. These copies live in the image, besides the vertices WriteMesh has put into the vertex
// data.
void ModelWriter::WriteAabb(const MdlMesh& mesh, uint32_t at)
{
    Image& im = m_image;
    std::vector<Vec3> positions;
    std::vector<std::array<float, 2>> uvs;
    for (const MdlVertex& v : mesh.vertices)
    {
        positions.push_back(v.position);
        // Without the first texture set in the format the list stays empty and its field holds a
        // zero offset and count.
        if (mesh.vertexFormat & kMdlTex0)
            uvs.push_back(v.uv[0]);
    }
    std::vector<FaceBox> boxes;
    for (size_t f = 0; f < mesh.faces.size(); ++f)
    {
        // The box starts at the first corner and grows over all three. Unlike the plane
        // calculation in WriteMesh, a corner outside the vertex list, negative ones included,
        // makes at() throw std::out_of_range.
        FaceBox box{positions.at(size_t(mesh.faces[f].vertices[0])), {}, {}, int32_t(f)};
        box.max = box.min;
        for (int16_t v : mesh.faces[f].vertices)
        {
            const Vec3& p = positions.at(size_t(v));
            for (size_t i = 0; i < 3; ++i)
            {
                box.min[i] = std::min(box.min[i], p[i]);
                box.max[i] = std::max(box.max[i], p[i]);
            }
        }
        for (size_t i = 0; i < 3; ++i)
            box.centre[i] = (box.min[i] + box.max[i]) / 2.0f;
        boxes.push_back(box);
    }
    // Must come before the tree is built, which reads the first box unconditionally.
    if (boxes.empty())
        throw std::invalid_argument("a walk mesh needs at least one face");
    im.U32(at + 288, WriteBoxTree(std::move(boxes)));
    im.Vectors(at + 292, positions);
    im.Entries(at + 304, uvs, 8,
               [&im](uint32_t e, const std::array<float, 2>& uv)
               {
                   im.F32(e, uv[0]);
                   im.F32(e + 4, uv[1]);
               });
    // One zero per face; the array field ends at the record's 328 bytes.
    im.Floats(at + 316, std::vector<float>(mesh.faces.size(), 0.0f));
}

// Appends the simulation data to a mesh record: constraints, attachments and collision volumes as
// given, and several per-vertex tables derived here from the mesh's faces and positions.
void ModelWriter::WriteCloth(const MdlNode& node, uint32_t at)
{
    Image& im = m_image;
    const MdlCloth& c = node.cloth;
    const MdlMesh& mesh = node.mesh;
    auto constraint = [&im](uint32_t e, const MdlClothConstraint& k)
    {
        im.I32(e, k.a);
        im.I32(e + 4, k.b);
        im.F32(e + 8, k.restDistance);
    };
    im.F32(at + 288, c.friction);
    im.V3(at + 292, c.gravity);
    im.Entries(at + 304, c.movableConstraints, 12, constraint);
    // An entry has 48 bytes: the vertex, three floats and a name field of 32.
    im.Entries(at + 316, c.attachments, 48,
               [&im](uint32_t e, const MdlClothAttachment& a)
               {
                   im.I32(e, a.vertex);
                   im.V3(e + 4, a.values);
                   im.Name(e + 16, a.name, 32);
               });
    im.Entries(at + 328, c.fixedConstraints, 12, constraint);
    im.Names32(at + 340, c.collisionVolumes);

    // Per vertex: the faces that use it, and one face's corners starting at it.
    const size_t count = mesh.vertices.size();
    std::vector<std::vector<int32_t>> vertexFaces(count);
    std::vector<std::array<int32_t, 3>> corners(count);
    // A vertex that no face uses keeps itself as all three corners.
    for (size_t v = 0; v < count; ++v)
        corners[v] = {int32_t(v), int32_t(v), int32_t(v)};
    for (size_t f = 0; f < mesh.faces.size(); ++f)
    {
        const auto& fv = mesh.faces[f].vertices;
        for (size_t k = 0; k < 3; ++k)
        {
            // The first face that uses a vertex decides its corners, rotated so that the vertex
            // leads and the winding is kept: face (4, 7, 9) gives vertex 7 the corners (7, 9, 4).
            // The at() call also guards the unchecked accesses after it, throwing for an index
            // outside the mesh.
            const size_t v = size_t(fv[k]);
            if (vertexFaces.at(v).empty())
                corners[v] = {fv[k], fv[(k + 1) % 3], fv[(k + 2) % 3]};
            vertexFaces[v].push_back(int32_t(f));
        }
    }
    // One 12-byte array field per vertex, reserved together so the fields are contiguous; the face
    // lists they point to follow behind.
    const uint32_t lists = im.Reserve(count * 12);
    im.Array(at + 352, lists, count);
    for (size_t v = 0; v < count; ++v)
        im.Entries(lists + 12 * uint32_t(v), vertexFaces[v], 4,
                   [&im](uint32_t e, int32_t f) { im.I32(e, f); });
    im.I32(at + 364, c.accuracy);
    im.F32(at + 368, c.windMultiplier);
    im.I32(at + 372, c.centreVertex);
    im.Entries(at + 376, corners, 12,
               [&im](uint32_t e, const std::array<int32_t, 3>& k)
               {
                   for (uint32_t i = 0; i < 3; ++i)
                       im.I32(e + 4 * i, k[i]);
               });
    // One zero vector for each vertex.
    im.Vectors(at + 388, std::vector<Vec3>(count, Vec3{}));
    std::vector<Vec3> rest;
    std::vector<int32_t> distinct;
    for (size_t v = 0; v < count; ++v)
    {
        rest.push_back(mesh.vertices[v].position);
        bool near = false;
        // Keeps a vertex only if no vertex kept before lies closer than 0.1; the limit of 0.01
        // applies to the squared distance. With x at 0, 0.06 and 0.12 the second is dropped and
        // the third kept, since dropped vertices are not compared against. The first vertex is
        // always kept.
        for (int32_t d : distinct)
        {
            const Vec3 delta = Sub(mesh.vertices[size_t(d)].position, mesh.vertices[v].position);
            near = near || Dot(delta, delta) < 0.01f;
        }
        if (!near)
            distinct.push_back(int32_t(v));
    }
    const uint32_t restData = im.Reserve(count * 12);
    for (size_t v = 0; v < count; ++v)
        im.V3(restData + 12 * uint32_t(v), rest[v]);
    // A bare offset without a count, as the next field begins four bytes later; the length is the
    // vertex count.
    im.U32(at + 400, count ? restData : 0);
    im.Entries(at + 404, distinct, 4, [&im](uint32_t e, int32_t v) { im.I32(e, v); });
}

// Writes the controllers of an animation node. All of them share one list of key times and one of
// values, and each 16-byte controller entry stores where its part of either list begins.
void ModelWriter::WriteAnimNode(const MdlNode& node, uint32_t at)
{
    Image& im = m_image;
    im.U32(at + 60, node.animatedKind);
    im.I32(at + 92, node.visemeIndex);
    std::vector<int16_t> times;
    std::vector<float> values;
    const uint32_t controllers = im.Reserve(node.controllers.size() * 16);
    im.Array(at + 64, controllers, node.controllers.size());
    for (size_t i = 0; i < node.controllers.size(); ++i)
    {
        const MdlController& c = node.controllers[i];
        static const int kPerKey[] = {0, 1, 3, 4, 1, 2};
        // The low four bits choose the number of values per key, and 0x10 in the next two bits
        // triples it: 0x12 means code 2, three values, times three, so nine. Codes 0 and above 5
        // yield 0 and are refused below, even for a controller without keys.
        const int code = c.columns & 0x0F;
        const int perKey = (code < 6 ? kPerKey[code] : 0) * ((c.columns & 0x30) == 0x10 ? 3 : 1);
        if (perKey == 0 || c.values.size() != c.times.size() * size_t(perKey))
            throw std::invalid_argument("a controller of \"" + node.name +
                                        "\" has values that do not match its keys");
        const uint32_t e = controllers + 16 * uint32_t(i);
        im.I32(e, c.type);
        int16_t target = c.targetField;
        // A target of -2 asks for it to be derived from the type: 8 and 20 lead to 16 and 28, the
        // offsets at which WriteNode stores position and orientation. Other types get -1.
        if (target == -2)
            target = c.type == 8 ? 16 : c.type == 20 ? 28 : -1;
        im.I16(e + 4, target);
        im.I16(e + 6, int16_t(c.times.size()));
        // Both start indices must be taken before this controller's keys are appended. They count
        // entries, not bytes, and have to fit in 16 bits.
        im.I16(e + 8, int16_t(times.size()));
        im.I16(e + 10, int16_t(values.size()));
        im.U8(e + 12, c.columns);
        for (float t : c.times)
            times.push_back(int16_t(t * 256.0f));
        values.insert(values.end(), c.values.begin(), c.values.end());
    }
    // Both lists use pairs without capacity, since their fields are only 8 bytes apart and the
    // viseme index follows at 92.
    im.Entries(
        at + 76, times, 2, [&im](uint32_t e, int16_t t) { im.I16(e, t); }, false);
    im.Entries(
        at + 84, values, 4, [&im](uint32_t e, float v) { im.F32(e, v); }, false);
}

// Writes an animation's record, its events and its node tree. Name, root offset and node count lie
// at the same offsets, 8, 40 and 44, as in the model record.
uint32_t ModelWriter::WriteAnimation(const MdlAnimation& animation, uint32_t modelOffset)
{
    Image& im = m_image;
    const uint32_t at = im.Reserve(kAnimationBytes);
    m_built.animationOffsets[animation.name] = at;
    im.Name(at + 8, animation.name, 32);
    im.U8(at + 76, 5);
    im.F32(at + 80, animation.length);
    im.F32(at + 84, animation.transitionTime);
    im.U8(at + 88, animation.gobAnimation);
    im.U8(at + 89, animation.sensitive);
    im.Name(at + 90, animation.animRoot, 32);
    im.Entries(at + 124, animation.events, 40,
               [&im](uint32_t e, const MdlEvent& event)
               {
                   im.F32(e, event.time);
                   im.Name(e + 4, event.name, 32);
                   im.I32(e + 36, event.value);
               });
    im.U32(at + 136, modelOffset);
    // Counts this animation's own nodes, which may be fewer than the model has.
    int32_t nodes = 0;
    std::vector<const MdlNode*> stack{&animation.root};
    while (!stack.empty())
    {
        const MdlNode* node = stack.back();
        stack.pop_back();
        ++nodes;
        for (const MdlNode& child : node->children)
            stack.push_back(&child);
    }
    im.I32(at + 44, nodes);
    // The animation is the owner of its nodes. The prefix files them as "walk/arm" for an
    // animation "walk", so they do not replace the model's "arm" that FindNode looks for.
    im.U32(at + 40, WriteNode(animation.root, at, 0, animation.name + "/"));
    return at;
}

// Runs the steps in an order they depend on: numbers and names before any node, animations and
// model tree next, then the references by node name, and finally the stream offsets once all
// vertices are known.
BuiltModel ModelWriter::Build()
{
    Image& im = m_image;
    // Reserved first, so the model record is at offset 0 of the image.
    const uint32_t model = im.Reserve(kModelBytes);
    if (m_model.hasRoot)
        CollectNames(m_model.root);
    // Animation nodes add their names to the table but get no numbers of their own. This has to
    // happen before the table is written below.
    for (const MdlAnimation& animation : m_model.animations)
    {
        std::vector<const MdlNode*> stack{&animation.root};
        while (!stack.empty())
        {
            const MdlNode* node = stack.back();
            stack.pop_back();
            NameIndex(node->name);
            for (const MdlNode& child : node->children)
                stack.push_back(&child);
        }
    }

    im.Name(model + 8, m_model.name, 32);
    // Counts the model's nodes only, not those of the animations.
    im.I32(model + 44, m_nodeCount);
    im.U8(model + 76, 2);
    im.U16(model + 80, m_model.flags);
    im.U8(model + 82, m_model.fog);
    im.U8(model + 83, m_model.clothCollision);
    im.V3(model + 104, m_model.boxMin);
    im.V3(model + 116, m_model.boxMax);
    im.F32(model + 128, m_model.radius);
    im.I32(model + 132, m_model.displayMode);
    im.F32(model + 136, m_model.modelFactor);
    im.Name(model + 140, m_model.superModel, 32);
    im.I32(model + 184, m_model.reserved);

    std::vector<uint32_t> strings;
    for (const std::string& name : m_names)
        strings.push_back(im.String(name));
    im.Entries(model + 192, strings, 4, [&im](uint32_t e, uint32_t s) { im.U32(e, s); });

    std::vector<uint32_t> animations;
    for (const MdlAnimation& animation : m_model.animations)
        animations.push_back(WriteAnimation(animation, model));
    im.Entries(model + 88, animations, 4, [&im](uint32_t e, uint32_t a) { im.U32(e, a); });

    bool animatedUV = false;
    if (m_model.hasRoot)
    {
        im.U32(model + 40, WriteNode(m_model.root, model, 0, ""));
        std::vector<const MdlNode*> stack{&m_model.root};
        while (!stack.empty())
        {
            const MdlNode* node = stack.back();
            stack.pop_back();
            // The flag is set when at least one mesh has both render flag bit 0 and a texture set
            // in its format.
            animatedUV = animatedUV || (IsMeshKind(node->kind) && (node->mesh.renderFlags & 0x1) &&
                                        (node->mesh.vertexFormat & 0x1E));
            for (const MdlNode& child : node->children)
                stack.push_back(&child);
        }
    }
    im.U8(model + 204, animatedUV ? 1 : 0);
    // Has to follow the writing of the tree, since FindNode knows a node only after that; a model
    // without a root makes any snap throw. An entry is two offsets, a vector and a quaternion, 36
    // bytes.
    im.Entries(model + 208, m_model.snaps, 36,
               [&](uint32_t e, const MdlSnap& snap)
               {
                   im.U32(e, FindNode(snap.snapNode, "the snap node"));
                   im.U32(e + 4, FindNode(snap.referenceNode, "the snap reference node"));
                   im.V3(e + 8, snap.offset);
                   im.Q4(e + 20, snap.rotation);
               });
    // An empty name means no marked node and leaves the field 0; an unknown name throws.
    if (!m_model.markedNode.empty())
        im.U32(model + 172, FindNode(m_model.markedNode, "the marked node"));
    // The model's vertex data starts the .mdx; the index streams follow it.
    im.U32(model + 176, 0);
    // Turns positions within the streams into positions within the .mdx.
    for (const auto& [field, offset] : m_streamFields)
        im.U32(field, uint32_t(m_vertexData.size()) + offset);

    // Four single bytes and four words precede the image, so image offset 0 is byte 20 of the
    // file. The third byte has the version in its low seven bits and the platform flag on top:
    // version 3 with the flag set gives 0x83.
    CByteWriter head(m_built.mdl);
    head.WriteU8(0)
        .WriteU8(0)
        .WriteU8(uint8_t((m_model.version & 0x7F) | (m_model.platform ? 0x80 : 0)))
        .WriteU8(0);
    head.WriteU32(uint32_t(im.bytes.size()))
        .WriteU32(uint32_t(m_vertexData.size()))
        .WriteU32(uint32_t(m_streamData.size()))
        .WriteU32(0);
    head.WriteBytes(im.bytes.data(), im.bytes.size());
    m_built.mdx = m_vertexData;
    m_built.mdx.insert(m_built.mdx.end(), m_streamData.begin(), m_streamData.end());
    // A member is not moved implicitly on return; without std::move both byte blocks would be
    // copied.
    return std::move(m_built);
}
} // namespace

// Packs a vector into 32 bits: x in bits 0-10, y in 11-21, z in 22-31, each a signed fraction.
// Components are clamped to -1..1 but the vector is not normalised. (0, 0, 1) gives 511 << 22,
// that is 0x7FC00000.
uint32_t PackNormal(float x, float y, float z)
{
    auto field = [](float value, float scale, int bits)
    {
        const long v = std::lround(std::clamp(value, -1.0f, 1.0f) * scale);
        // The mask keeps the low bits of the two's complement, so a negative value cannot spill
        // into its neighbour: x = -1 is -1023 and becomes 0x401.
        return uint32_t(v) & ((1u << bits) - 1);
    };
    return field(x, 1023.0f, 11) | field(y, 1023.0f, 11) << 11 | field(z, 511.0f, 10) << 22;
}

// Every parameter not set here is zero. The index decides the place in the emitter record, 256 + 4
// * index, so entry 9 lands at offset 292.
std::array<float, kMdlEmitterParams> MdlEmitter::DefaultParams()
{
    std::array<float, kMdlEmitterParams> params{};
    params[9] = params[10] = params[11] = 255.0f; // percentStart, percentMid, percentEnd
    params[40] = 1.0f;                            // blurlength
    params[48] = 1.0f;                            // numcontrolpts
    return params;
}

// Slots are three registers apart, with a jump after slot 16: slot 0 gives 18, slot 16 gives 66
// and slot 17 gives 96. The slot's range is not checked.
int16_t MdlBoneRegister(int slot)
{
    return int16_t(slot <= 16 ? 18 + 3 * slot : 45 + 3 * slot);
}

// Uses a fresh writer for each call, so builds share no state. Exceptions from the checks above
// reach the caller, and no partial result is returned.
BuiltModel BuildModel(const MdlModel& model)
{
    return ModelWriter(model).Build();
}

} // namespace veskwriters

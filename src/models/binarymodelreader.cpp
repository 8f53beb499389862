/*
 * Turns a compiled model, an .mdl image with its .mdx vertex data, into native Model, Animation
 * and node records with device buffers. LoadBinaryModel and LoadBinaryModelFromFiles open the
 * files and hand them to CoreLoad, which runs two passes in a fixed order. ImageParser first
 * copies the image into records, following the offsets stored in it, and leaves lists of lights,
 * meshes and indices. BuildModelResources then uses those lists to load the supermodel, fetch
 * textures and materials, and fill index and vertex buffers. FinishLoad closes or detaches the
 * files last, once the blocks read from them are freed.
 */
#include "models/binarymodelreader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "models/enginefile.h"
#include "models/modellist.h"
#include "models/modelmaterials.h"
#include "models/modelrecords.h"
#include "models/modelrelease.h"
#include "models/vertexpacking.h"
#include "platform/crt/crt.h"
#include "platform/win32/system.h"
#include "render/bufferpool.h"
#include "render/d3drender_buffers.h"

using bytecursor::LoadF32;
using bytecursor::LoadU16;
using bytecursor::LoadU32;

namespace
{
// Another version brings only a warning in LoadBinaryModel, where ModelVersionName prints 7 as
// VR0031.
constexpr int kExpectedVersion = 7;
// The head is read in two pieces: 4 bytes by the public load functions, then 16 bytes of sizes by
// CoreLoad.
[[maybe_unused]] constexpr uint32_t kFileHeadBytes = 20;
// CoreLoad refuses a smaller image, and Parse checks this span once before it reads fields at
// fixed offsets. The last of them, the snap list's offset and count at 208, ends at 216.
constexpr uint32_t kModelRecordBytes = 220;
constexpr uint32_t kAnimationRecordBytes = 144;
// The kind is the first word of this head, so ParseNode must check the head before it can know how
// long the whole record is.
constexpr uint32_t kNodeHeadBytes = 60;
// Offset, count and four further bytes that LoadArray does not read. A cloth's vertex faces are an
// array of such fields, so this is also the step from one to the next.
constexpr uint32_t kArrayBytes = 12;
// Deeper node trees are refused rather than walked on the stack.
constexpr int kMaxNodeDepth = 512;
// Nested supermodel loads; a longer chain is taken for a loop.
constexpr size_t kMaxSuperModelDepth = 16;
// A model's vertex buffers together never need more.
constexpr int64_t kMaxStreamBytes = int64_t(1) << 28;
// Buffer usage of the three pools: write-only, dynamic write-only, system memory only.
constexpr uint32_t kPoolUsage[kVertexPools] = {
    kBufferUsageWriteOnly, kBufferUsageWriteOnly | kBufferUsageDynamic, kBufferUsageSystemOnly};

// Bytes of the record of an exact node kind; 0 for a kind the reader leaves as it is (head only, no
// children visited).
uint32_t NodeRecordBytes(uint32_t kind)
{
    // ParseNode checks this many bytes before the kind's fields are read, so a new field at the
    // end of a record needs a larger size here. For example, the last vector of a quad volume
    // starts at 96 and takes 12 bytes, which gives 108; a skin's 48 two-byte bone numbers start at
    // 352 and end at 448.
    switch (kind)
    {
    case kNodeBase:
    case kNodeCamera:
    case kNodeTrigger:
    case kNodeCdVolume:
        return 60;
    case kNodeLight:
        return 216;
    case kNodeEmitter:
        return 488;
    case kNodeReference:
        return 172;
    case kNodeMesh:
        return 288;
    case kNodeSkin:
        return 448;
    case kNodeAabb:
        return 328;
    case kNodeWeaponTrail:
        return 320;
    case kNodeGob:
        return 88;
    case kNodeCdSphere:
        return 84;
    case kNodeCdSegment:
        return 96;
    case kNodeCdQuad:
        return 108;
    case kNodeCloth:
        return 424;
    case kNodeDanglyBone:
        return 132;
    case kNodeAnim:
        return 96;
    default:
        return 0;
    }
}

// Reads 12 bytes with no bounds check, like the other loaders here: the caller must already have
// had the span checked by Record or LoadArray.
Vector LoadVector(const uint8_t* p)
{
    return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)};
}

// Reads 16 bytes and fills the members in file order, so the member order of Quaternion is part of
// the file format.
Quaternion LoadQuaternion(const uint8_t* p)
{
    return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)};
}

// Keeps the bit pattern, so 0xFFFFFFFF in the file becomes -1, the value several fields use for
// "none".
int32_t LoadI32(const uint8_t* p)
{
    return int32_t(LoadU32(p));
}

// The same for two bytes: 0xFFFF becomes -1, which ParseSkin accepts as a bone slot.
int16_t LoadI16(const uint8_t* p)
{
    return int16_t(LoadU16(p));
}

// A fixed character field, always terminated in memory.
template <size_t N> void LoadName(char (&out)[N], const uint8_t* p)
{
    // The size of the destination array decides how many bytes are taken from the image, so
    // resizing a name member of a record also changes what is read. The last byte is overwritten:
    // a 32-byte field keeps at most 31 characters.
    std::memcpy(out, p, N);
    out[N - 1] = '\0';
}

// An array or pair field of a record: the offset of its data and its count.
struct ArrayRef
{
    // Counted from the start of the image. It is unchecked when the count is 0, so go through
    // ArrayData instead of adding it to the image pointer.
    uint32_t offset = 0;
    int32_t count = 0;
};

// The indices a mesh gets, kept from the checking pass to the buffer pass.
struct MeshIndices
{
    // Not owned: it points at a node in the tree of the model being parsed, so the model must
    // still be alive when the buffer pass uses it.
    MeshNode* mesh;
    std::vector<uint16_t> indices;
};

// The checking pass: reads the image into native records and checks everything against the image and the
// .mdx data. It creates no device object and takes no texture or material, so a refused file leaves
// nothing behind.
class ImageParser
{
public:
    // Both blocks are kept as pointers and not copied, so they must outlive the parser. The .mdx
    // pointer may be null with size 0, and then a mesh that has vertices or an index stream is
    // refused.
    ImageParser(const uint8_t* image, uint32_t imageSize, const uint8_t* mdx, uint32_t mdxSize)
        : m_image(image), m_imageSize(imageSize), m_mdx(mdx), m_mdxSize(mdxSize)
    {
    }

    // Meant for one call per parser, since the node map and the result lists are not cleared at
    // the start. A null result comes with the reason in Error().
    std::unique_ptr<Model> Parse();
    const std::string& Error() const { return m_error; }

    // The nodes whose loading goes on past their records (lights and meshes), children before parents.
    std::vector<ModelNode*> m_postOrder;
    // Filled in the same order as m_postOrder, though only by meshes that have indices.
    // BuildModelResources relies on this to walk both lists with one iterator.
    std::vector<MeshIndices> m_meshIndices;
    // The model's vertex data in the .mdx data.
    uint32_t m_vertexDataOffset = 0;

private:
    // Keeps the first message, which is the closest to the cause, and drops later ones from
    // callers further up. It returns false so that a check can fail and leave in one statement.
    bool Fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
        return false;
    }
    // The record of `size` bytes at `offset`, or null (with the failure noted).
    const uint8_t* Record(uint32_t offset, uint32_t size, const char* what);
    // The array or pair field at `p`; false when its data does not lie in the image.
    bool LoadArray(const uint8_t* p, uint32_t elementBytes, ArrayRef& out, const char* what);
    // Null for an empty array, whose offset may be anything. The loops over arrays do not run for
    // a count of 0, so they never do arithmetic on that null.
    const uint8_t* ArrayData(const ArrayRef& ref) const
    {
        return ref.count > 0 ? m_image + ref.offset : nullptr;
    }
    bool LoadString(uint32_t offset, std::string& out, const char* what);
    template <class T, class F>
    bool LoadElements(const uint8_t* field, uint32_t elementBytes, std::vector<T>& out, const char* what,
                      F load);
    bool LoadNames(const uint8_t* field, uint32_t elementBytes, std::vector<std::string>& out,
                   const char* what);

    bool ParseAnimation(uint32_t offset, Model* model, std::unique_ptr<Animation>& out);
    bool ParseNode(uint32_t offset, ModelBase* owner, ModelNode* parent, int depth, ModelNode*& out);
    bool ParseKindData(ModelNode* node, const uint8_t* p);
    bool ParseLight(LightNode* light, const uint8_t* p);
    bool ParseEmitter(EmitterNode* emitter, const uint8_t* p);
    bool ParseMesh(MeshNode* mesh, const uint8_t* p);
    bool ParseSkin(SkinNode* skin, const uint8_t* p);
    bool ParseAabb(AabbMeshNode* aabb, const uint8_t* p);
    bool ParseWeaponTrail(WeaponTrailNode* trail, const uint8_t* p);
    bool ParseCloth(ClothNode* cloth, const uint8_t* p);
    bool ParseAnimNode(AnimNode* anim, const uint8_t* p);
    bool CheckMeshData(MeshNode* mesh);
    bool DecodeIndexStream(MeshNode* mesh, std::vector<uint16_t>& indices);
    ModelNode* ResolveNode(uint32_t offset, bool& ok, const char* what);

    // The offsets in the image count from this pointer; only the .mdx offsets use the other block.
    const uint8_t* m_image;
    uint32_t m_imageSize;
    const uint8_t* m_mdx;
    uint32_t m_mdxSize;
    // Empty until the first failure, which is how Fail tells the first message from later ones.
    std::string m_error;
    // One map for the model's tree and the trees of its animations together, so a record shared
    // between an animation and the model is refused as well. An entry holds null from the first
    // visit until the node has been made.
    std::unordered_map<uint32_t, ModelNode*> m_nodesByOffset;
};

const uint8_t* ImageParser::Record(uint32_t offset, uint32_t size, const char* what)
{
    // The offset is tested first so that the subtraction cannot wrap. In an image of 1000 bytes,
    // 20 bytes at 990 are refused because 20 is more than the 10 left. Testing offset + size
    // instead could wrap past 32 bits for an offset near the top and let it through.
    if (offset > m_imageSize || size > m_imageSize - offset)
    {
        Fail(std::string(what) + " lies outside the image");
        return nullptr;
    }
    return m_image + offset;
}

bool ImageParser::LoadArray(const uint8_t* p, uint32_t elementBytes, ArrayRef& out, const char* what)
{
    out.offset = LoadU32(p);
    out.count = LoadI32(p + 4);
    // A negative count would turn into a huge size once cast to size_t in the callers' resize
    // calls.
    if (out.count < 0)
        return Fail(std::string("the count of ") + what + " is negative");
    // An empty array passes whatever its offset says, because its data is not read.
    if (out.count == 0)
        return true;
    // Multiplied in 64 bits: a count of 0x20000000 with 12-byte elements would wrap in 32 bits and
    // could look small enough to fit.
    const uint64_t bytes = uint64_t(out.count) * elementBytes;
    if (out.offset > m_imageSize || bytes > m_imageSize - out.offset)
        return Fail(std::string(what) + " lies outside the image");
    return true;
}

bool ImageParser::LoadString(uint32_t offset, std::string& out, const char* what)
{
    // An offset equal to the image size is refused too, since even an empty string needs one byte
    // for its terminator.
    if (offset >= m_imageSize)
        return Fail(std::string(what) + " lies outside the image");
    // The search stops at the end of the image, so a string without a terminator is refused and
    // not read past the block.
    const void* end = std::memchr(m_image + offset, 0, m_imageSize - offset);
    if (!end)
        return Fail(std::string(what) + " is not terminated inside the image");
    out.assign(reinterpret_cast<const char*>(m_image + offset),
               size_t(static_cast<const uint8_t*>(end) - (m_image + offset)));
    return true;
}

// Reads an array field and converts its elements one by one with `load`, which gets a pointer to
// the start of each element and must read no more than elementBytes from it. An empty array gives
// an empty vector and success.
template <class T, class F>
bool ImageParser::LoadElements(const uint8_t* field, uint32_t elementBytes, std::vector<T>& out,
                               const char* what, F load)
{
    ArrayRef ref;
    if (!LoadArray(field, elementBytes, ref, what))
        return false;
    // LoadArray has already tied the count to the image size, which also limits this allocation:
    // 1000 bytes of image can hold at most 250 elements of four bytes.
    out.resize(size_t(ref.count));
    for (int32_t i = 0; i < ref.count; ++i)
        out[size_t(i)] = load(ArrayData(ref) + size_t(i) * elementBytes);
    return true;
}

// Name lists whose entries are 32-byte name fields.
bool ImageParser::LoadNames(const uint8_t* field, uint32_t elementBytes, std::vector<std::string>& out,
                            const char* what)
{
    // Looks at no more than the first 31 bytes of a 32-byte entry, so a name that fills its field
    // without a terminator does not run into the next entry.
    return LoadElements(field, elementBytes, out, what,
                        [elementBytes](const uint8_t* e)
                        {
                            return std::string(reinterpret_cast<const char*>(e),
                                               strnlen(reinterpret_cast<const char*>(e), elementBytes - 1));
                        });
}

ModelNode* ImageParser::ResolveNode(uint32_t offset, bool& ok, const char* what)
{
    // Offset 0 stands for "no node" and is a valid answer, so `ok` is left as it was.
    if (offset == 0)
        return nullptr;
    auto found = m_nodesByOffset.find(offset);
    if (found == m_nodesByOffset.end())
    {
        // `ok` is only ever cleared here and never set, so one flag can gather the result of
        // several calls and be tested once at the end.
        ok = Fail(std::string(what) + " does not point at a node of the model");
        return nullptr;
    }
    return found->second;
}

// Reads the model record, then the names, the animations and the node tree, and last the fields
// that refer to nodes. On failure the partly filled model goes away with its unique_ptr.
std::unique_ptr<Model> ImageParser::Parse()
{
    const uint8_t* p = Record(0, kModelRecordBytes, "the model record");
    if (!p)
        return nullptr;
    // The low seven bits give the kind of head. The top bit is a separate flag, so it is masked
    // off before the comparison.
    if ((p[76] & 0x7F) != kHeadModel)
    {
        Fail("the image does not begin with a model record");
        return nullptr;
    }
    auto model = std::make_unique<Model>();
    LoadName(model->m_szName, p + 8);
    model->m_nNodeCount = LoadI32(p + 44);
    model->m_nKindByte = uint8_t(kHeadModel | kHeadFromBinary);
    model->m_nModelFlags = LoadU16(p + 80);
    model->m_nFogFlag = p[82];
    model->m_bClothCollision = p[83];
    model->m_vBoxMin = LoadVector(p + 104);
    model->m_vBoxMax = LoadVector(p + 116);
    model->m_fRadius = LoadF32(p + 128);
    model->m_nDisplayMode = LoadI32(p + 132);
    model->m_fModelFactor = LoadF32(p + 136);
    LoadName(model->m_szSuperModel, p + 140);
    // The base for the vertex data of each mesh. It has to be set before the tree is parsed,
    // because CheckMeshData adds it to a mesh's own offset.
    m_vertexDataOffset = LoadU32(p + 176);
    model->m_nReserved = LoadI32(p + 184);
    model->m_bHasAnimatedUV = p[204];

    // The table holds offsets and not characters: each four-byte entry leads to a terminated
    // string elsewhere in the image, and that string gets a check of its own.
    ArrayRef names;
    if (!LoadArray(p + 192, 4, names, "the name table"))
        return nullptr;
    model->m_aNames.resize(size_t(names.count));
    for (int32_t i = 0; i < names.count; ++i)
    {
        if (!LoadString(LoadU32(ArrayData(names) + 4 * i), model->m_aNames[size_t(i)], "a node name"))
            return nullptr;
    }

    ArrayRef animations;
    if (!LoadArray(p + 88, 4, animations, "the animation list"))
        return nullptr;
    // Each entry is again an offset, here to an animation record. The animations' nodes enter
    // m_nodesByOffset before those of the model's own tree.
    for (int32_t i = 0; i < animations.count; ++i)
    {
        std::unique_ptr<Animation> animation;
        if (!ParseAnimation(LoadU32(ArrayData(animations) + 4 * i), model.get(), animation))
            return nullptr;
        model->m_aAnimations.push_back(std::move(animation));
    }

    // Offset 0 is the model record itself, so a root there means the model has no tree.
    if (const uint32_t root = LoadU32(p + 40))
    {
        ModelNode* node = nullptr;
        if (!ParseNode(root, model.get(), nullptr, 0, node))
            return nullptr;
        model->m_pRoot.reset(node);
    }

    // From here on fields refer to nodes by offset, so this part must follow the parsing of the
    // trees: ResolveNode only finds nodes that are already in the map.
    bool ok = true;
    ArrayRef snaps;
    if (!LoadArray(p + 208, 36, snaps, "the snap list"))
        return nullptr;
    model->m_aSnaps.resize(size_t(snaps.count));
    for (int32_t i = 0; i < snaps.count && ok; ++i)
    {
        // A snap takes 36 bytes: two node offsets, a vector at 8 and a quaternion at 20.
        const uint8_t* s = ArrayData(snaps) + 36 * i;
        TransitionSnap& snap = model->m_aSnaps[size_t(i)];
        snap.m_pSnapNode = ResolveNode(LoadU32(s), ok, "a snap node");
        snap.m_pReferenceNode = ResolveNode(LoadU32(s + 4), ok, "a snap reference node");
        snap.m_vOffset = LoadVector(s + 8);
        snap.m_qRotation = LoadQuaternion(s + 20);
    }
    // This also runs after a failed snap, which does no harm: `ok` stays false and the model is
    // dropped below.
    model->m_pMarkedNode = ResolveNode(LoadU32(p + 172), ok, "the marked node");
    if (!ok)
        return nullptr;
    return model;
}

bool ImageParser::ParseAnimation(uint32_t offset, Model* model, std::unique_ptr<Animation>& out)
{
    const uint8_t* p = Record(offset, kAnimationRecordBytes, "an animation record");
    if (!p)
        return false;
    // The list entry is just an offset, so the record's own kind byte has to confirm that it leads
    // to an animation.
    if ((p[76] & 0x7F) != kHeadAnimation)
        return Fail("an animation entry does not point at an animation record");
    out = std::make_unique<Animation>();
    Animation& animation = *out;
    LoadName(animation.m_szName, p + 8);
    animation.m_nNodeCount = LoadI32(p + 44);
    // Takes over the binary flag as the file has it, whereas Parse sets that flag on the model
    // itself.
    animation.m_nKindByte = uint8_t(kHeadAnimation | (p[76] & kHeadFromBinary));
    animation.m_fLength = LoadF32(p + 80);
    animation.m_fTransitionTime = LoadF32(p + 84);
    animation.m_bGobAnimation = p[88];
    animation.m_bSensitive = p[89];
    LoadName(animation.m_szAnimRoot, p + 90);
    // A plain back pointer to the model that will hold this animation in its list.
    animation.m_pModel = model;
    animation.m_nReserved = LoadI32(p + 140);
    // An event takes 40 bytes: the time, the name from byte 4 and the value at byte 36. The order
    // of the file is kept and no sorting is done here.
    if (!LoadElements(p + 124, 40, animation.m_aEvents, "the event list",
                      [](const uint8_t* e)
                      {
                          TimedAnimationEvent event;
                          event.m_fTime = LoadF32(e);
                          LoadName(event.m_szName, e + 4);
                          event.m_nValue = LoadI32(e + 36);
                          return event;
                      }))
        return false;
    // As with the model, a root offset of 0 means that there is no tree.
    if (const uint32_t root = LoadU32(p + 40))
    {
        ModelNode* node = nullptr;
        if (!ParseNode(root, &animation, nullptr, 0, node))
            return false;
        animation.m_pRoot.reset(node);
    }
    return true;
}

// Parses one node with its whole subtree, children first. `out` is set only on success and the
// caller then takes the node over; on failure it stays null.
bool ImageParser::ParseNode(uint32_t offset, ModelBase* owner, ModelNode* parent, int depth, ModelNode*& out)
{
    out = nullptr;
    if (offset == 0)
        return Fail("a child pointer is empty");
    // The root has depth 0, so a node at depth 512 is still accepted and one at 513 is refused.
    if (depth > kMaxNodeDepth)
        return Fail("the node tree is too deep");
    // Each record is reached once: a second visit means a child points back up its own chain or two
    // parents share a node, and the tree would be walked for ever or owned twice.
    if (!m_nodesByOffset.emplace(offset, nullptr).second)
        return Fail("the node tree loops back on itself or shares a node");
    // Checked in two steps: first the 60 bytes that a node of whatever kind has, then the full
    // length, which is known only once the kind has been read. For an unknown kind the length is
    // 0, and the maximum with 60 keeps the second check at the head.
    const uint8_t* head = Record(offset, kNodeHeadBytes, "a node record");
    if (!head)
        return false;
    const uint32_t kind = LoadU32(head);
    const uint32_t bytes = NodeRecordBytes(kind);
    const uint8_t* p = Record(offset, std::max(bytes, kNodeHeadBytes), "a node record");
    if (!p)
        return false;

    // The kind picks the native type of the record, and the As... tests in ParseKindData later go
    // by that same node.
    std::unique_ptr<ModelNode> node = MakeNodeRecord(kind);
    node->m_nNodeNumber = LoadI16(p + 4);
    node->m_nNameIndex = LoadI16(p + 6);
    node->m_pOwner = owner;
    node->m_pParent = parent;
    node->m_vPosition = LoadVector(p + 16);
    node->m_qOrientation = LoadQuaternion(p + 28);
    node->m_fScale = LoadF32(p + 52);
    node->m_fMaxAnimDistance = LoadF32(p + 56);
    // Replaces the null placed at the first visit. It is done before the children are parsed, and
    // the node's address stays valid because the record is on the heap.
    m_nodesByOffset[offset] = node.get();

    // A node of a kind this reader does not know is kept with its head only; its children are not visited.
    if (bytes != 0)
    {
        ArrayRef children;
        if (!LoadArray(p + 44, 4, children, "a child list"))
            return false;
        // The count has been checked against the image, so the reservation is bounded by it.
        node->m_apChildren.reserve(size_t(children.count));
        for (int32_t i = 0; i < children.count; ++i)
        {
            ModelNode* child = nullptr;
            const bool parsed =
                ParseNode(LoadU32(ArrayData(children) + 4 * i), owner, node.get(), depth + 1, child);
            // The child is non-null exactly when it was parsed, so a failed child is not added
            // before the function returns.
            if (child)
                node->m_apChildren.push_back(child);
            if (!parsed)
                return false;
        }
        // Comes after the children, so that ParseKindData appends a node to m_postOrder behind its
        // whole subtree.
        if (!ParseKindData(node.get(), p))
            return false;
    }
    // Gives up ownership: the parent keeps the node in its child list, or the caller puts it into
    // m_pRoot.
    out = node.release();
    return true;
}

// Reads what follows the head, choosing by the type of the node. The offsets count from the start
// of the node record, so the first field of a kind is at 60. A node that matches none of the tests
// keeps just its head fields.
bool ImageParser::ParseKindData(ModelNode* node, const uint8_t* p)
{
    if (LightNode* light = AsLight(node))
        return ParseLight(light, p);
    if (EmitterNode* emitter = AsEmitter(node))
        return ParseEmitter(emitter, p);
    if (ReferenceNode* reference = AsReference(node))
    {
        LoadName(reference->m_szRefModel, p + 60);
        reference->m_nReattachable = LoadI32(p + 92);
        LoadName(reference->m_szStartAnimation, p + 96);
        reference->m_fRandomSpeed = LoadF32(p + 128);
        reference->m_fRandomStartTime = LoadF32(p + 132);
        reference->m_fScale = LoadF32(p + 136);
        LoadName(reference->m_szLightmapPrefix, p + 140);
        return true;
    }
    // AsMesh also answers for skins, walk meshes, weapon trails and cloths. The common mesh part
    // is therefore read first, and then the part of the special type, which starts at 288.
    if (MeshNode* mesh = AsMesh(node))
    {
        if (!ParseMesh(mesh, p))
            return false;
        bool ok = true;
        if (SkinNode* skin = AsSkin(node))
            ok = ParseSkin(skin, p);
        else if (AabbMeshNode* aabb = AsAabbMesh(node))
            ok = ParseAabb(aabb, p);
        else if (WeaponTrailNode* trail = AsWeaponTrail(node))
            ok = ParseWeaponTrail(trail, p);
        else if (ClothNode* cloth = AsCloth(node))
            ok = ParseCloth(cloth, p);
        // Runs after the special part because it needs data from there: the faces of a walk mesh
        // are checked against its walk vertices, which ParseAabb loads.
        if (!ok || !CheckMeshData(mesh))
            return false;
        // Added only after CheckMeshData has queued the mesh's indices, and with no other node in
        // between, so both lists keep the same order.
        m_postOrder.push_back(node);
        return true;
    }
    if (GobNode* gob = AsGobNode(node))
    {
        gob->m_bMoveGob = p[60];
        gob->m_bBillBoardGob = p[61];
        gob->m_vBillBoardAxis = LoadVector(p + 64);
        gob->m_fFrictionMultiplier = LoadF32(p + 76);
        gob->m_fAccuracyMultiplier = LoadF32(p + 80);
        gob->m_fGravityMultiplier = LoadF32(p + 84);
        return true;
    }
    // The segment and quad types pass this test as well, so the shared fields are read once and
    // the extra points after them. Both types have m_vPointB at 84; the quad adds m_vPointC at 96.
    if (CdVolumeNode* volume = AsCdVolume(node))
    {
        volume->m_vPointA = LoadVector(p + 60);
        volume->m_fRadius = LoadF32(p + 72);
        volume->m_fClothRadius = LoadF32(p + 76);
        volume->m_bCollideWithRoomsOnly = p[80];
        volume->m_bBlockLensFlares = p[81];
        if (CdSegmentNode* segment = AsCdSegment(node))
            segment->m_vPointB = LoadVector(p + 84);
        if (CdQuadNode* quad = AsCdQuad(node))
        {
            quad->m_vPointB = LoadVector(p + 84);
            quad->m_vPointC = LoadVector(p + 96);
        }
        return true;
    }
    if (DanglyBoneNode* bone = AsDanglyBone(node))
    {
        bone->m_fLength = LoadF32(p + 60);
        bone->m_fMass = LoadF32(p + 64);
        bone->m_fRadius = LoadF32(p + 68);
        bone->m_fDampening = LoadF32(p + 72);
        bone->m_fConstraintCos = LoadF32(p + 76);
        bone->m_fConstraintSinLength = LoadF32(p + 80);
        bone->m_fDampeningVariance = LoadF32(p + 84);
        bone->m_fInverseMass = LoadF32(p + 88);
        bone->m_bLocalCollisions = p[92];
        bone->m_vLocalGravity = LoadVector(p + 96);
        bone->m_vGlobalGravity = LoadVector(p + 108);
        return LoadNames(p + 120, 32, bone->m_aCollisionVolumes, "a dangly bone's volume list");
    }
    if (AnimNode* anim = AsAnimNode(node))
        return ParseAnimNode(anim, p);
    return true;
}

bool ImageParser::ParseLight(LightNode* light, const uint8_t* p)
{
    light->m_fFlareRadius = LoadF32(p + 60);
    // Only the count of this array matters. The slots in the file are not read, and
    // BuildModelResources fills the native ones with textures looked up by name.
    ArrayRef textures;
    if (!LoadArray(p + 64, 4, textures, "a light's flare textures"))
        return false;
    auto loadFloat = [](const uint8_t* e) { return LoadF32(e); };
    if (!LoadElements(p + 76, 4, light->m_afFlareSizes, "a light's flare sizes", loadFloat) ||
        !LoadElements(p + 88, 4, light->m_afFlarePositions, "a light's flare positions", loadFloat) ||
        !LoadElements(p + 100, 12, light->m_avFlareColorShifts, "a light's flare colour shifts", LoadVector))
        return false;
    // As with the model's names, the entries are offsets to strings.
    ArrayRef names;
    if (!LoadArray(p + 112, 4, names, "a light's flare texture names"))
        return false;
    // Each name gets a texture slot of its own.
    if (textures.count < names.count)
        return Fail("a light has fewer flare texture slots than flare texture names");
    light->m_aFlareTextureNames.resize(size_t(names.count));
    for (int32_t i = 0; i < names.count; ++i)
    {
        if (!LoadString(LoadU32(ArrayData(names) + 4 * i), light->m_aFlareTextureNames[size_t(i)],
                        "a flare texture name"))
            return false;
    }
    // Slots start out null. Those beyond the number of names stay null: with 4 slots and 3 names,
    // the last one is never filled.
    light->m_apFlareTextures.assign(size_t(textures.count), nullptr);
    light->m_nLightPriority = LoadI32(p + 124);
    light->m_nAmbientOnly = LoadI32(p + 128);
    light->m_nAffectType = LoadI32(p + 132);
    light->m_nShadow = LoadI32(p + 136);
    light->m_nFlareHitCheck = LoadI32(p + 140);
    light->m_nFadingLight = LoadI32(p + 144);
    light->m_nSceneAmbientOnly = LoadI32(p + 148);
    light->m_vColor = LoadVector(p + 152);
    light->m_vShadowColor = LoadVector(p + 164);
    light->m_vRimLightColor = LoadVector(p + 176);
    light->m_fRadius = LoadF32(p + 188);
    light->m_fShadowRadius = LoadF32(p + 192);
    light->m_fVerticalDisplacement = LoadF32(p + 196);
    light->m_fMultiplier = LoadF32(p + 200);
    light->m_fShadowFadeStart = LoadF32(p + 204);
    light->m_fShadowFadeEnd = LoadF32(p + 208);
    light->m_fShadowAlpha = LoadF32(p + 212);
    // Puts the light on the list from which the buffer pass fetches its flare textures and fills
    // the model's light list.
    m_postOrder.push_back(light);
    return true;
}

bool ImageParser::ParseEmitter(EmitterNode* emitter, const uint8_t* p)
{
    emitter->m_fDeadSpace = LoadF32(p + 60);
    emitter->m_fBlastRadius = LoadF32(p + 64);
    emitter->m_fBlastLength = LoadF32(p + 68);
    emitter->m_nNumBranches = LoadI32(p + 72);
    emitter->m_nControlPtSmoothing = LoadI32(p + 76);
    emitter->m_nXGrid = LoadI32(p + 80);
    emitter->m_nYGrid = LoadI32(p + 84);
    emitter->m_nSpawnType = LoadI32(p + 88);
    LoadName(emitter->m_szUpdate, p + 92);
    LoadName(emitter->m_szRender, p + 124);
    LoadName(emitter->m_szBlend, p + 156);
    LoadName(emitter->m_szTexture, p + 188);
    LoadName(emitter->m_szChunkName, p + 220);
    emitter->m_nTwoSidedTex = LoadI32(p + 236);
    emitter->m_nLoop = LoadI32(p + 240);
    emitter->m_nRenderOrder = LoadI16(p + 244);
    emitter->m_bFrameBlending = p[246];
    emitter->m_nDetonateCode = LoadI32(p + 248);
    emitter->m_fInitialRandomRotation = LoadF32(p + 252);
    // The next field read starts at 468, so the file has room for (468 - 256) / 4 = 53 floats
    // here. A larger kEmitterParamCount would read into the fields behind them.
    for (int i = 0; i < kEmitterParamCount; ++i)
        emitter->m_afParams[i] = LoadF32(p + 256 + 4 * i);
    emitter->m_bDetonate = p[468];
    emitter->m_nFlags = LoadU32(p + 484);
    return LoadElements(p + 472, 12, emitter->m_avBatchPositions, "an emitter's batch positions", LoadVector);
}

// Copies the fields that all mesh types share. Counts and offsets are taken as they are;
// CheckMeshData tests them against the two blocks afterwards.
bool ImageParser::ParseMesh(MeshNode* mesh, const uint8_t* p)
{
    if (!LoadElements(p + 60, 28, mesh->m_aFaces, "a face list",
                      [](const uint8_t* e)
                      {
                          MeshFace face;
                          face.m_vNormal = LoadVector(e);
                          face.m_fPlaneOffset = LoadF32(e + 12);
                          face.m_nSurfaceMaterial = LoadI32(e + 16);
                          // The three vertex numbers are signed 16-bit values at 20, 22 and 24.
                          // The face takes 28 bytes in the file, so the last two are not read.
                          for (int k = 0; k < 3; ++k)
                              face.m_anVertex[k] = LoadI16(e + 20 + 2 * k);
                          return face;
                      }))
        return false;
    mesh->m_vBoxMin = LoadVector(p + 72);
    mesh->m_vBoxMax = LoadVector(p + 84);
    mesh->m_fRadius = LoadF32(p + 96);
    mesh->m_vCentre = LoadVector(p + 100);
    mesh->m_nTransparencyHint = LoadI32(p + 112);
    mesh->m_nRenderFlags = LoadU16(p + 116);
    mesh->m_nShadow = LoadI16(p + 118);
    LoadName(mesh->m_szTexture1, p + 120);
    mesh->m_nIndexCount = LoadI32(p + 152);
    mesh->m_nIndexDataOffset = LoadI32(p + 156);
    // For now this is the value from the file. CheckMeshData uses it to tell where the indices are
    // kept and then resets it to -1, so it never serves as a device handle.
    mesh->m_hIndexBuffer = LoadI32(p + 160);
    mesh->m_nPrimitiveType = LoadI32(p + 164);
    mesh->m_afUVDirection[0] = LoadF32(p + 172);
    mesh->m_afUVDirection[1] = LoadF32(p + 176);
    mesh->m_nVertexStride = LoadI32(p + 180);
    mesh->m_nVertexFormat = LoadU32(p + 184);
    // The next field starts at 236, which leaves room for (236 - 188) / 4 = 12 offsets.
    for (int i = 0; i < kMeshComponentCount; ++i)
        mesh->m_aComponentOffset[i] = LoadI32(p + 188 + 4 * i);
    mesh->m_nVertexCount = LoadI16(p + 236);
    mesh->m_nTexCoordSets = LoadI16(p + 238);
    mesh->m_nVertexDataOffset = LoadI32(p + 240);
    mesh->m_nMaterialId = LoadI32(p + 248);
    mesh->m_nMaterialGroupId = LoadI32(p + 252);
    mesh->m_vSelfIllumColor = LoadVector(p + 256);
    mesh->m_fAlpha = LoadF32(p + 268);
    mesh->m_fTextureWCoord = LoadF32(p + 272);
    mesh->m_nPushBufferOffset = LoadI32(p + 280);
    mesh->m_nPushBufferSize = LoadI32(p + 284);
    return true;
}

// Reads the bone tables of a skin. The weight and bone index offsets are stored here without a
// check of their own.
bool ImageParser::ParseSkin(SkinNode* skin, const uint8_t* p)
{
    skin->m_nWeightOffset = LoadI32(p + 300);
    skin->m_nBoneIndexOffset = LoadI32(p + 304);
    if (!LoadElements(p + 308, 2, skin->m_anBoneSlots, "a skin's bone slots", LoadI16) ||
        !LoadElements(p + 316, 16, skin->m_aqInvBindRotations, "a skin's bind rotations", LoadQuaternion) ||
        !LoadElements(p + 328, 12, skin->m_avInvBindTranslations, "a skin's bind translations", LoadVector) ||
        !LoadElements(p + 340, 4, skin->m_anBoneConstantIndices, "a skin's bone constants", LoadI32))
        return false;
    for (int i = 0; i < 48; ++i)
        skin->m_anBoneNodeNumbers[i] = LoadI16(p + 352 + 2 * i);
    // A slot indexes the 48 bones of the palette.
    for (int16_t slot : skin->m_anBoneSlots)
    {
        // -1 is allowed along with 0 to 47. Anything else would index past m_anBoneNodeNumbers,
        // which is filled with 48 entries just above.
        if (slot < -1 || slot >= 48)
            return Fail("a skin names a bone slot outside the palette");
    }
    return true;
}

// Reads the walk mesh's own geometry and rebuilds its box tree in one vector. ParseMesh must have
// run before, since the leaves are checked against its face list.
bool ImageParser::ParseAabb(AabbMeshNode* aabb, const uint8_t* p)
{
    if (!LoadElements(p + 292, 12, aabb->m_avWalkVertices, "a walk mesh's vertices", LoadVector) ||
        !LoadElements(p + 304, 8, aabb->m_aWalkUVs, "a walk mesh's texture coordinates",
                      [](const uint8_t* e) {
                          return std::array<float, 2>{LoadF32(e), LoadF32(e + 4)};
                      }) ||
        !LoadElements(p + 316, 4, aabb->m_afPuddleFaces, "a walk mesh's puddle faces",
                      [](const uint8_t* e) { return LoadF32(e); }))
        return false;

    // The box tree: every node once, breadth first, the root first.
    std::vector<uint32_t> offsets{LoadU32(p + 288)};
    // Maps a file offset to the position the node will get in m_aAabbNodes. With a root at 1000
    // and children at 1040 and 1080, the positions are 0, 1 and 2.
    std::unordered_map<uint32_t, size_t> index{{offsets[0], 0}};
    // The list grows while it is being walked, so the loop goes by index and reads the size anew
    // each time; iterators would become invalid when the vector reallocates.
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        const uint8_t* n = Record(offsets[i], 40, "a box tree node");
        // Child offsets of 0 are skipped below, so the test for 0 can only catch the root: a walk
        // mesh without a box tree is refused.
        if (!n || offsets[i] == 0)
            return Fail("a walk mesh's box tree lies outside the image");
        for (uint32_t child : {LoadU32(n + 24), LoadU32(n + 28)})
        {
            if (child == 0)
                continue;
            // The position is taken before the push, so it equals the index the child is about to
            // get. An offset that is already present means a loop or a shared node; refusing it
            // also guarantees that the walk ends.
            if (!index.emplace(child, offsets.size()).second)
                return Fail("a walk mesh's box tree loops back on itself or shares a node");
            offsets.push_back(child);
        }
    }
    // Sized in full before pointers to elements are taken. The vector must not be resized or
    // copied later, or the child pointers would still refer to the old storage.
    aabb->m_aAabbNodes.resize(offsets.size());
    const int32_t faceCount = int32_t(aabb->m_aFaces.size());
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        // No second Record call is needed: the walk above has checked 40 bytes at each of these
        // offsets.
        const uint8_t* n = m_image + offsets[i];
        AabbNode& box = aabb->m_aAabbNodes[i];
        box.m_vBoxMin = LoadVector(n);
        box.m_vBoxMax = LoadVector(n + 12);
        const uint32_t first = LoadU32(n + 24);
        const uint32_t second = LoadU32(n + 28);
        // The offset is always found, because the walk above entered every child that is not 0.
        box.m_pFirstChild = first ? &aabb->m_aAabbNodes[index[first]] : nullptr;
        box.m_pSecondChild = second ? &aabb->m_aAabbNodes[index[second]] : nullptr;
        box.m_nFace = LoadI32(n + 32);
        box.m_nNearMask = LoadI32(n + 36);
        // -1 is let through as "no face"; other values must be an index into m_aFaces.
        if (box.m_nFace < -1 || box.m_nFace >= faceCount)
            return Fail("a box tree leaf names a face the walk mesh does not have");
    }
    return true;
}

bool ImageParser::ParseWeaponTrail(WeaponTrailNode* trail, const uint8_t* p)
{
    // These three fields are bare offsets without a count, since a trail always has four corners:
    // 4 * 12 = 48 bytes of positions, 4 * 8 = 32 of coordinates and 48 of normals.
    const uint8_t* corners = Record(LoadU32(p + 288), 48, "a weapon trail's corners");
    const uint8_t* uvs = Record(LoadU32(p + 292), 32, "a weapon trail's corner coordinates");
    const uint8_t* normals = Record(LoadU32(p + 296), 48, "a weapon trail's corner normals");
    if (!corners || !uvs || !normals)
        return false;
    for (int k = 0; k < 4; ++k)
    {
        trail->m_avCorners[k] = LoadVector(corners + 12 * k);
        trail->m_afCornerUVs[k][0] = LoadF32(uvs + 8 * k);
        trail->m_afCornerUVs[k][1] = LoadF32(uvs + 8 * k + 4);
        trail->m_avCornerNormals[k] = LoadVector(normals + 12 * k);
    }
    trail->m_nTrailFlags = LoadU32(p + 300);
    trail->m_fTaper = LoadF32(p + 304);
    trail->m_fSegmentInterval = LoadF32(p + 308);
    trail->m_fSegmentLife = LoadF32(p + 312);
    trail->m_fMinDeltaT = LoadF32(p + 316);
    return true;
}

// Loads the cloth's lists first and checks the vertex and face numbers in them together at the
// end, when all counts are known. ParseMesh must have run before, as it supplies the vertex count
// and the faces.
bool ImageParser::ParseCloth(ClothNode* cloth, const uint8_t* p)
{
    auto loadConstraint = [](const uint8_t* e) {
        return ClothConstraint{LoadI32(e), LoadI32(e + 4), LoadF32(e + 8)};
    };
    cloth->m_fFriction = LoadF32(p + 288);
    cloth->m_vGravity = LoadVector(p + 292);
    if (!LoadElements(p + 304, 12, cloth->m_aMovableConstraints, "a cloth's movable constraints",
                      loadConstraint) ||
        !LoadElements(p + 316, 48, cloth->m_aAttachments, "a cloth's attachments",
                      [](const uint8_t* e)
                      {
                          ClothAttachment attachment;
                          attachment.m_nVertex = LoadI32(e);
                          for (int k = 0; k < 3; ++k)
                              attachment.m_afValues[k] = LoadF32(e + 4 + 4 * k);
                          LoadName(attachment.m_szName, e + 16);
                          return attachment;
                      }) ||
        !LoadElements(p + 328, 12, cloth->m_aFixedConstraints, "a cloth's fixed constraints",
                      loadConstraint) ||
        !LoadNames(p + 340, 32, cloth->m_aCollisionVolumes, "a cloth's volume list") ||
        !LoadElements(p + 376, 12, cloth->m_aCornerLists, "a cloth's corner lists",
                      [](const uint8_t* e) {
                          return std::array<int32_t, 3>{LoadI32(e), LoadI32(e + 4), LoadI32(e + 8)};
                      }) ||
        !LoadElements(p + 388, 12, cloth->m_avVertexVectors, "a cloth's vertex vectors", LoadVector) ||
        !LoadElements(p + 404, 4, cloth->m_anDistinctVertices, "a cloth's distinct vertices", LoadI32))
        return false;
    cloth->m_nAccuracy = LoadI32(p + 364);
    cloth->m_fWindMultiplier = LoadF32(p + 368);
    cloth->m_nCentreVertex = LoadI32(p + 372);
    cloth->m_nReserved = LoadI32(p + 420);
    // The runtime flag always starts clear.
    cloth->m_bBufferTaken = 0;

    // A negative count from the file is treated as no vertices. The count comes from 16 bits, so
    // it is at most 32767, and the byte size below, at most 393204, fits well into 32 bits.
    const int32_t vertexCount = std::max<int32_t>(cloth->m_nVertexCount, 0);
    if (vertexCount > 0)
    {
        // A bare offset with no count: there is one position per mesh vertex.
        const uint8_t* rest =
            Record(LoadU32(p + 400), uint32_t(vertexCount) * 12, "a cloth's rest positions");
        if (!rest)
            return false;
        cloth->m_avRestPositions.resize(size_t(vertexCount));
        for (int32_t v = 0; v < vertexCount; ++v)
            cloth->m_avRestPositions[size_t(v)] = LoadVector(rest + 12 * v);
    }
    // An array of arrays: each 12-byte element is itself an array field with the face list of one
    // vertex. The outer check covers the fields, and LoadElements then checks each inner list.
    ArrayRef vertexFaces;
    if (!LoadArray(p + 352, kArrayBytes, vertexFaces, "a cloth's vertex faces"))
        return false;
    cloth->m_aVertexFaces.resize(size_t(vertexFaces.count));
    for (int32_t v = 0; v < vertexFaces.count; ++v)
    {
        if (!LoadElements(ArrayData(vertexFaces) + kArrayBytes * v, 4, cloth->m_aVertexFaces[size_t(v)],
                          "a cloth vertex's face list", LoadI32))
            return false;
    }

    // Every vertex a cloth names is one of its own: the simulation reads them by these numbers.
    auto inVertices = [vertexCount](int32_t v) { return v >= 0 && v < vertexCount; };
    // A cloth without vertices has no centre to check. The lists below get no such exception, so
    // with no vertices a single entry in one of them is enough to refuse the cloth.
    bool ok = vertexCount == 0 || inVertices(cloth->m_nCentreVertex);
    for (const auto* list : {&cloth->m_aMovableConstraints, &cloth->m_aFixedConstraints})
    {
        for (const ClothConstraint& c : *list)
            ok = ok && inVertices(c.m_nVertexA) && inVertices(c.m_nVertexB);
    }
    for (const ClothAttachment& a : cloth->m_aAttachments)
        ok = ok && inVertices(a.m_nVertex);
    for (int32_t v : cloth->m_anDistinctVertices)
        ok = ok && inVertices(v);
    for (const auto& corners : cloth->m_aCornerLists)
        ok = ok && inVertices(corners[0]) && inVertices(corners[1]) && inVertices(corners[2]);
    const int32_t faceCount = int32_t(cloth->m_aFaces.size());
    for (const auto& faces : cloth->m_aVertexFaces)
    {
        for (int32_t f : faces)
            ok = ok && f >= 0 && f < faceCount;
    }
    // Fail returns false, so this gives true for a good cloth and otherwise notes the message and
    // gives false.
    return ok || Fail("a cloth names a vertex or face it does not have");
}

bool ImageParser::ParseAnimNode(AnimNode* anim, const uint8_t* p)
{
    anim->m_nAnimatedKind = LoadU32(p + 60);
    anim->m_nVisemeIndex = LoadI32(p + 92);
    // A controller takes 16 bytes, of which the first 13 are read. Its first key and first value
    // are indices into the two lists that follow, which all controllers of the node share.
    if (!LoadElements(p + 64, 16, anim->m_aControllers, "a controller list",
                      [](const uint8_t* e)
                      {
                          NodeController controller;
                          controller.m_nTargetOffset = LoadI32(e);
                          controller.m_nBaseOffset = LoadI16(e + 4);
                          controller.m_nKeyCount = LoadU16(e + 6);
                          controller.m_nFirstKey = LoadU16(e + 8);
                          controller.m_nFirstValue = LoadU16(e + 10);
                          controller.m_nType = e[12];
                          return controller;
                      }) ||
        !LoadElements(p + 76, 2, anim->m_anKeyTimes, "a key time list", LoadI16) ||
        !LoadElements(p + 84, 4, anim->m_afKeyValues, "a key value list",
                      [](const uint8_t* e) { return LoadF32(e); }))
        return false;
    // Every key of every controller reads inside the node's key arrays.
    for (const NodeController& c : anim->m_aControllers)
    {
        // The number of floats a single key takes for this controller. A result of 0 marks a
        // column code that cannot be read, and it would also make the range check below
        // meaningless.
        const int perKey = ControllerValuesPerKey(c);
        if (perKey == 0)
            return Fail("a controller has an unknown column code");
        // Summed in 64 bits so that large counts cannot wrap. With first key 4, 3 keys, first
        // value 10 and 4 values per key, the node needs at least 7 key times and 10 + 3 * 4 = 22
        // key values.
        if (int64_t(c.m_nFirstKey) + c.m_nKeyCount > int64_t(anim->m_anKeyTimes.size()) ||
            int64_t(c.m_nFirstValue) + int64_t(c.m_nKeyCount) * perKey >
                int64_t(anim->m_afKeyValues.size()))
            return Fail("a controller's keys lie outside its node's key arrays");
    }
    return true;
}

// Checks a mesh against both data blocks and collects its indices in m_meshIndices. The buffer
// pass reads vertices without further tests, so whatever it depends on has to be refused here.
bool ImageParser::CheckMeshData(MeshNode* mesh)
{
    const int32_t vertexCount = mesh->m_nVertexCount;
    const bool hasVertices = vertexCount > 0 && mesh->m_nVertexStride > 0;
    if (hasVertices)
    {
        // A smaller stride would make the packing of the last vertex read beyond the range that is
        // checked below.
        if (mesh->m_nVertexStride < SourceStride(mesh))
            return Fail("a mesh's vertex stride is smaller than its vertex format");
        if (!m_mdx)
            return Fail("a mesh has vertices but the model has no .mdx data");
        // The mesh offset is taken as unsigned and added in 64 bits: a stored -1 becomes
        // 4294967295 and fails the range test instead of pointing in front of the data.
        const int64_t start = int64_t(m_vertexDataOffset) + uint32_t(mesh->m_nVertexDataOffset);
        if (start + int64_t(vertexCount) * mesh->m_nVertexStride > int64_t(m_mdxSize))
            return Fail("a mesh's vertices lie outside the .mdx data");
    }

    // Faces and indices name vertices of their own mesh (a walk mesh's faces name its walk vertices).
    AabbMeshNode* aabb = AsAabbMesh(mesh);
    const int32_t faceVertices = aabb ? int32_t(aabb->m_avWalkVertices.size()) : std::max(vertexCount, 0);
    for (const MeshFace& face : mesh->m_aFaces)
    {
        for (int16_t v : face.m_anVertex)
        {
            if (v < 0 || v >= faceVertices)
                return Fail("a face names a vertex its mesh does not have");
        }
    }

    const int32_t fileHandle = mesh->m_hIndexBuffer;
    // Cleared on every path that goes on, so a mesh for which no index buffer is made keeps -1.
    mesh->m_hIndexBuffer = -1;
    if (mesh->m_nIndexCount <= 0)
        return true;
    std::vector<uint16_t> indices;
    // A value other than -1 means a plain list of 16-bit indices in the image. With -1 the indices
    // come from a stream in the .mdx data.
    if (fileHandle != -1)
    {
        // A size of 0 checks the offset alone. That makes the subtraction in the next test valid,
        // and the bytes are then compared in 64 bits, since twice the count may not fit into 32.
        const uint8_t* data = Record(uint32_t(mesh->m_nIndexDataOffset), 0, "a mesh's indices");
        if (!data || uint64_t(mesh->m_nIndexCount) * 2 > m_imageSize - uint32_t(mesh->m_nIndexDataOffset))
            return Fail("a mesh's indices lie outside the image");
        indices.resize(size_t(mesh->m_nIndexCount));
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = LoadU16(data + 2 * i);
    }
    else if (mesh->m_nPushBufferSize > 0)
    {
        if (!DecodeIndexStream(mesh, indices))
            return false;
    }
    else
    {
        OutputDebugStringA("!!!!! Invalid index token and NO push buffer either !!!!!\n");
        // The mesh is kept without indices: it gets no entry in m_meshIndices, and the buffer pass
        // makes no index buffer for it.
        return true;
    }
    // Without vertex data there is no count to compare with, and the indices are taken over
    // unchecked.
    if (hasVertices)
    {
        for (uint16_t index : indices)
        {
            if (index >= vertexCount)
                return Fail("an index names a vertex its mesh does not have");
        }
    }
    m_meshIndices.push_back({mesh, std::move(indices)});
    return true;
}

// Unpacks indices from a stream of 32-bit words. The first word is the value that will mark the
// end, the second is passed over, and then come blocks of one header word followed by its data
// words. The caller has made sure that the index count and the stream size are above 0.
bool ImageParser::DecodeIndexStream(MeshNode* mesh, std::vector<uint16_t>& indices)
{
    const int64_t start = uint32_t(mesh->m_nPushBufferOffset);
    const int64_t size = mesh->m_nPushBufferSize;
    if (!m_mdx || start + size > int64_t(m_mdxSize))
        return Fail("a mesh's index stream lies outside the .mdx data");
    CByteReader stream(m_mdx + start, size_t(size));
    const int64_t words = size / 4;
    // Each data word holds two indices, so a stream cannot hold more than that.
    if (words < 3 || int64_t(mesh->m_nIndexCount) > 2 * words)
        return Fail("a mesh's index stream is too short for its index count");
    const uint32_t endMarker = stream.ReadU32();
    // Positions the reader behind the first two words, at the first block header.
    stream.Seek(8);
    // Filled with zeros, so places that the blocks do not reach hold index 0.
    indices.assign(size_t(mesh->m_nIndexCount), 0);
    size_t copied = 0;
    for (;;)
    {
        // Each round takes at least this word from the stream, so the loop ends at the marker or
        // when the data runs out.
        const uint32_t header = stream.ReadU32();
        if (stream.Failed())
            return Fail("a mesh's index stream ends without its end marker");
        if (header == endMarker)
            return true;
        // Eleven bits starting at bit 18 give the number of data words. A header of 0x000C0000
        // gives 3, that is 12 bytes or 6 indices.
        const uint32_t n = (header >> 18) & 0x7FF;
        const uint8_t* data = stream.ReadSpan(size_t(n) * 4);
        if (!data)
            return Fail("a mesh's index stream ends inside a block of indices");
        // A stream announcing more indices than the mesh has gives exactly the mesh's count.
        const size_t take = std::min(size_t(2) * n, indices.size() - copied);
        for (size_t i = 0; i < take; ++i)
            indices[copied + i] = LoadU16(data + 2 * i);
        copied += take;
    }
}

// ---- The buffer pass -----------------------------------------------------------------------------------

// Frees the stream buffers made so far when a later one cannot be made.
void FreeStreamBuffers(std::vector<int32_t>& handles)
{
    // Taken by reference so that the caller's list is reset too and no freed handle stays in it.
    for (int32_t& handle : handles)
    {
        D3DRender::FreeBuffer(handle);
        handle = -1;
    }
}

// Creates the model's device objects and takes its materials, textures and supermodel. False when a buffer
// cannot be made; the caller then destroys the model, which gives back what was taken.
bool BuildModelResources(Model* model, ImageParser& parser, const uint8_t* mdx)
{
    // This may lead to a nested load of another binary model, which LoadsUnderWay keeps from
    // running in circles. A supermodel that cannot be loaded is no failure: the pointer is simply
    // not set.
    Model* super = LoadModel(model->m_szSuperModel);
    if (super)
    {
        model->m_pSuperModel = super;
        // The model counts as a user of its supermodel from here on.
        ModelBase::AddRef(super);
    }

    // Collects the space that all meshes need in each stream buffer. The buffers can be made only
    // after the loop over the nodes, when the sizes are final.
    VertexLayoutTables tables;
    tables.m_forms = CurrentVertexPackingForms();
    std::vector<MeshNode*> packed;
    auto indices = parser.m_meshIndices.begin();
    for (ModelNode* node : parser.m_postOrder)
    {
        if (LightNode* light = AsLight(node))
        {
            // Runs from the last name to the first. ParseLight has made sure that there is a slot
            // for every name.
            for (size_t k = light->m_aFlareTextureNames.size(); k-- > 0;)
                light->m_apFlareTextures[k] =
                    ModelMaterials().GetTexture(light->m_aFlareTextureNames[k].c_str());
            model->m_aLights.push_back(light);
            continue;
        }
        MeshNode* mesh = AsMesh(node);
        // Meshes without indices have no entry, so the iterator moves on only when its mesh comes
        // up. Were the two lists in different order, it would stop there and the remaining meshes
        // would get no index buffer.
        if (indices != parser.m_meshIndices.end() && indices->mesh == mesh)
        {
            const uint32_t bytes = uint32_t(indices->indices.size() * 2);
            int32_t handle = -1;
            if (D3DRender::AllocBuffer(true, bytes, kBufferUsageWriteOnly, 0, &handle) == -1)
                return false;
            // Recorded at once, so that a failure further down finds the buffer in the model when
            // the caller destroys it.
            model->m_aBuffers.push_back(handle);
            if (void* target = D3DRender::LockBuffer(handle, 0, 0, 0))
                std::memcpy(target, indices->indices.data(), bytes);
            D3DRender::UnlockBuffer(handle);
            mesh->m_hIndexBuffer = handle;
            ++indices;
        }
        // -1 means that the mesh names no material.
        if (mesh->m_nMaterialId != -1)
            mesh->m_pMaterial = ModelMaterials().GetMaterialById(mesh->m_nMaterialId);
        mesh->m_pStreamTable.reset();
        if (mesh->m_nVertexCount > 0 && mesh->m_nVertexStride > 0)
        {
            // Only meshes with vertex data take part. The same meshes are packed later, in the
            // same order, from the `packed` list.
            LayoutMeshStreams(mesh, tables);
            packed.push_back(mesh);
        }
    }

    std::vector<int32_t> handles(kStreamBufferSlots, -1);
    int64_t total = 0;
    for (int64_t size : tables.m_anRunningSize)
        total += size;
    // Tested before the first stream buffer is made. The limit of 268435456 bytes also guarantees
    // that each single size fits the 32-bit argument below.
    if (total > kMaxStreamBytes)
        return false;
    for (int slot = 0; slot < kStreamBufferSlots; ++slot)
    {
        if (tables.m_anRunningSize[slot] == 0)
            continue;
        if (D3DRender::AllocBuffer(false, uint32_t(tables.m_anRunningSize[slot]),
                                   kPoolUsage[slot % kVertexPools], 0, &handles[size_t(slot)]) == -1)
        {
            // The stream buffers are not yet listed in m_aBuffers, so destroying the model would
            // not reach them; they are given back here.
            FreeStreamBuffers(handles);
            return false;
        }
        // The buffers stay locked until every mesh is packed, because the vertices of one mesh may
        // go to several of them.
        tables.m_apLockPointers[slot] =
            static_cast<uint8_t*>(D3DRender::LockBuffer(handles[size_t(slot)], 0, 0, 0));
    }
    model->m_pStreamBuffers = handles;
    // Finds the highest of the first kVertexPools slots that has data. With sizes 4096, 0 and 512
    // the model's vertex buffer is that of slot 2; when all of them are empty, slot 0 is used and
    // the handle is -1.
    int lastPool = 0;
    for (int p = 0; p < kVertexPools; ++p)
    {
        if (tables.m_anRunningSize[p] != 0)
            lastPool = p;
    }
    model->m_hVertexBuffer = handles[size_t(lastPool)];
    // The source address is made of the same two offsets that CheckMeshData tested. With no mesh
    // to pack, the .mdx pointer is not used and may be null.
    for (MeshNode* mesh : packed)
        PackMeshVertices(mdx + parser.m_vertexDataOffset + uint32_t(mesh->m_nVertexDataOffset), mesh, tables);
    for (int32_t handle : handles)
    {
        if (handle == -1)
            continue;
        D3DRender::UnlockBuffer(handle);
        // Only now does the model list the stream buffers for release, next to its index buffers.
        model->m_aBuffers.push_back(handle);
    }
    return true;
}

// Model names whose load is under way: a supermodel chain that comes back to one of them is a loop.
std::vector<std::string>& LoadsUnderWay()
{
    // Shared by nested loads, which add their names at the end and take them off again, so it
    // works as a stack.
    static std::vector<std::string> names;
    return names;
}

// Reads a block of the file into `out` (a view of the resource's data, or an owned copy for a stream).
struct FileBlock
{
    // Kept because the block has to be freed through the file it was read from.
    EngineFile* file = nullptr;
    const uint8_t* data = nullptr;
    FileBlock() = default;
    // Not copyable: two copies would free the same block twice.
    FileBlock(const FileBlock&) = delete;
    FileBlock& operator=(const FileBlock&) = delete;
    ~FileBlock() { EngineFileFreeBlock(file, data); }
    // For one use per object, since a second read would overwrite the pointer to the first block
    // without freeing it. False means that the file could not supply the bytes.
    bool Read(EngineFile* from, int32_t size)
    {
        file = from;
        data = EngineFileReadBlock(size, from);
        return data != nullptr;
    }
};

void WarnBadModel(const char* name, const std::string& why)
{
    QOR_WARNING_F("Bad binary model %s: %s.", name ? name : "(from open files)", why.c_str());
}

// The core load after the first four bytes: sizes, image, .mdx data, records, resources. On success the
// .mdx is kept in the model; the caller closes the rest (FinishLoad).
Model* CoreLoad(EngineFile* mdl, EngineFile* mdx, const char* name)
{
    FileBlock sizes;
    if (!sizes.Read(mdl, 16))
    {
        WarnBadModel(name, "the file ends inside its head");
        return nullptr;
    }
    const int32_t imageSize = int32_t(LoadU32(sizes.data));
    const int32_t mdxSize1 = int32_t(LoadU32(sizes.data + 4));
    const int32_t mdxSize2 = int32_t(LoadU32(sizes.data + 8));
    const int32_t mdxSize3 = int32_t(LoadU32(sizes.data + 12));
    // Added in 64 bits, since three sizes close to the 32-bit limit would overflow. The sum must
    // still fit into 32 bits because the read takes an int32_t.
    const int64_t mdxTotal = int64_t(mdxSize1) + mdxSize2 + mdxSize3;
    if (imageSize < int32_t(kModelRecordBytes) || mdxSize1 < 0 || mdxSize2 < 0 || mdxSize3 < 0 ||
        mdxTotal > INT32_MAX)
    {
        WarnBadModel(name, "its head gives impossible sizes");
        return nullptr;
    }
    FileBlock image;
    if (!image.Read(mdl, imageSize))
    {
        WarnBadModel(name, "the file is shorter than its image size");
        return nullptr;
    }
    FileBlock mdxData;
    // The third size alone does not call for the .mdx. Without a read the parser gets a null
    // pointer and size 0.
    if (int64_t(mdxSize1) + mdxSize2 != 0)
    {
        if (!mdx)
        {
            if (name)
                QOR_WARNING_F(
                    "Missing resource %s.mdx.  (Note, the .mdl is present; it's the .mdx that's missing.)",
                    name);
            else
                QOR_WARNING(
                    "Missing a .mdx, but we don't have the filename.  Talk to a graphics programmer.");
            return nullptr;
        }
        if (!mdxData.Read(mdx, int32_t(mdxTotal)))
        {
            WarnBadModel(name, "the .mdx is shorter than the sizes of the .mdl say");
            return nullptr;
        }
    }

    // Works directly on the two blocks, which stay alive until this function returns.
    ImageParser parser(image.data, uint32_t(imageSize), mdxData.data, uint32_t(mdxData.data ? mdxTotal : 0));
    std::unique_ptr<Model> parsed = parser.Parse();
    if (!parsed)
    {
        WarnBadModel(name, parser.Error());
        return nullptr;
    }
    Model* model = parsed.release();
    // From here on the model is a raw pointer. The destroy routines of the model and its
    // animations are set before the buffer pass, because a failure there already destroys the
    // model.
    model->m_pfnDestroy = DestroyModelRoutine;
    for (auto& animation : model->m_aAnimations)
        animation->m_pfnDestroy = DestroyPlainHeadRoutine;
    if (!BuildModelResources(model, parser, mdxData.data))
    {
        WarnBadModel(name, "its vertex or index buffers cannot be made");
        ModelBase::Destroy(model);
        return nullptr;
    }
    // Set only on success. After a failure the .mdx is still the caller's, and FinishLoad closes
    // it.
    model->m_pMdxFile = mdx;
    // The last step, so the list never receives a model whose buffers could not be made.
    AddModelToList(model);
    return model;
}

// Ends a load: the .mdl is closed; the .mdx stays open in a loaded model and leaves the stack of open
// files, else it is closed too. Every block read from the files must be freed before.
Model* FinishLoad(Model* model, EngineFile* mdl, EngineFile* mdx)
{
    EngineFileClose(mdl, 0);
    if (!model)
        EngineFileClose(mdx, 0);
    else if (mdx)
        EngineFileDetach(mdx);
    return model;
}
} // namespace

const char* ModelVersionName(int version)
{
    static const char* const kNames[] = {"VR0027", "VR0028", "VR0029", "VR0030", "VR0031"};
    // The names start at version 3: 3 gives VR0027 and 7 gives VR0031. Other numbers must not
    // reach the table.
    return version >= 3 && version <= 7 ? kNames[version - 3] : "INVALID";
}

Model* LoadBinaryModel(const char* name)
{
    if (!name || !*name)
        return nullptr;
    std::vector<std::string>& underWay = LoadsUnderWay();
    // Names are compared without regard to case, so a chain that spells the same model differently
    // is still recognised as a loop.
    for (const std::string& other : underWay)
    {
        if (crt::stricmp(other.c_str(), name) == 0)
        {
            QOR_WARNING_F("Bad binary model %s: its supermodel chain leads back to it.", name);
            return nullptr;
        }
    }
    // With 16 loads already under way, a further nested one is refused.
    if (underWay.size() >= kMaxSuperModelDepth)
    {
        QOR_WARNING_F("Bad binary model %s: its supermodel chain is too long.", name);
        return nullptr;
    }

    EngineFile* mdl = EngineFileOpen(name, "mdl", nullptr);
    if (!mdl)
        return nullptr;
    EngineFile* mdx = EngineFileOpen(name, "mdx", nullptr);
    Model* model = nullptr;
    // A binary model starts with a zero byte; a file that does not is left alone and gives null
    // without a message. The block lives only inside this statement, so it is freed before
    // FinishLoad closes the file.
    if (FileBlock first; first.Read(mdl, 4) && first.data[0] == 0)
    {
        // One byte carries both values: 0x87 means version 7 in the low seven bits and platform 1
        // in the top bit.
        const int version = first.data[2] & 0x7F;
        const int platform = first.data[2] >> 7;
        // A version or platform mismatch is reported and loaded all the same.
        if (version != kExpectedVersion)
            QOR_WARNING_F(
                "Bad verdan version in binary model.  Engine expects version %s models, but %s.mdl is "
                "version %s.",
                ModelVersionName(kExpectedVersion), name, ModelVersionName(version));
        if (platform != 1)
            QOR_WARNING_F(
                "Bad platform version in binary model.  Engine expects %s models, but %s.mdl is for %s.",
                "xbox", name, "pc");
        // The name is listed only while CoreLoad runs, since that is where a supermodel is loaded.
        // Nested loads remove their own names first, so the entry taken off afterwards is this
        // one.
        underWay.emplace_back(name);
        model = CoreLoad(mdl, mdx, name);
        underWay.pop_back();
    }
    return FinishLoad(model, mdl, mdx);
}

// Loads from files that are already open. There is no name, so warnings say "(from open files)",
// the load is not entered in LoadsUnderWay, and version and platform are not compared. A text
// model gives null.
Model* LoadBinaryModelFromFiles(FILE* mdlFile, FILE* mdxFile, FILE* materialFile)
{
    EngineFile* mdl = EngineFileOpenStream(mdlFile);
    EngineFile* mdx = EngineFileOpenStream(mdxFile);
    EngineFile* material = EngineFileOpenStream(materialFile);
    Model* model = nullptr;
    if (FileBlock first; first.Read(mdl, 4))
    {
        if (first.data[0] == 0)
        {
            model = CoreLoad(mdl, mdx, nullptr);
        }
        else
        {
            // A text model: its material and model files are read to their end and left.
            while (material && EngineFileReadLineOf(material))
            {
            }
            while (EngineFileReadLineOf(mdl))
            {
            }
        }
    }
    EngineFileClose(material, 0);
    // The first block went out of scope with the statement above, so it is already freed when the
    // .mdl is closed here.
    return FinishLoad(model, mdl, mdx);
}

/*
 * Builds an MdlModel from its JSON description, rejecting unknown keys and values of the wrong
 * shape with a ContentError. ParseModelJson runs a new ModelParser over the spec. ParseNode
 * recurses through the node tree, hands the data of a kind to that kind's parser and notes skin
 * boxes in m_pending. Index then numbers the finished tree into m_bones, and BindSkins ties the
 * noted boxes to bone slots. Animations come last, because their node trees are copied from the
 * model's. The steps find nodes by name, which is why a name may occur only once in a model.
 */
#include "databuilder/modeljson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <iterator>
#include <set>
#include <type_traits>

#include "base/vectormath.h"
#include "databuilder/twodatext.h"

namespace veskdata
{
namespace
{

using json = nlohmann::json;
using namespace veskwriters;

[[noreturn]] void FailModel(const std::string& source, const std::string& message)
{
    throw ContentError(source + ": " + message);
}

// Refuses misspelt keys, which would otherwise be ignored and leave a default in place. It does
// not ask for any key to be present; Member does that for the required ones.
void CheckModelKeys(const json& object, const std::set<std::string>& known, const std::string& source)
{
    if (!object.is_object())
        FailModel(source, "a model entry must be an object");
    for (const auto& item : object.items())
    {
        if (!known.count(item.key()))
            FailModel(source, "unknown key \"" + item.key() + "\"");
    }
}

float FloatOf(const json& value, const std::string& what, const std::string& source)
{
    if (!value.is_number())
        FailModel(source, what + " must be a number");
    return value.get<float>();
}

int32_t IntOf(const json& value, const std::string& what, const std::string& source)
{
    if (!value.is_number_integer())
        FailModel(source, what + " must be a whole number");
    return value.get<int32_t>();
}

std::string NameOf(const json& value, const std::string& what, const std::string& source)
{
    // The limit counts bytes, not characters, so a name with accented letters in UTF-8 reaches it
    // sooner. An empty text passes; ParseNode refuses it for node names itself.
    if (!value.is_string() || value.get<std::string>().size() > 31)
        FailModel(source, what + " must be a text of at most 31 characters");
    return value.get<std::string>();
}

// N is part of the return type, so a list of the wrong length fails here and callers can index the
// result without a check of their own.
template <size_t N>
std::array<float, N> FloatsOf(const json& value, const std::string& what, const std::string& source)
{
    if (!value.is_array() || value.size() != N)
        FailModel(source, what + " must be a list of " + std::to_string(N) + " numbers");
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i)
        out[i] = FloatOf(value[i], what, source);
    return out;
}

// A skin box waiting for its bone's slot: vertices [first, first + 24) of the node's mesh.
struct PendingBone
{
    // The skin is remembered by name, not by pointer: ParseNode returns nodes by value and they
    // move into their parents' child lists, so an address taken during parsing would not last.
    std::string skin;
    size_t first;
    std::string bone;
    // ParseMesh passes the real number: 24 for a box from AddBox, six faces of four corners, and 8
    // for one from AddShell, whose corners are shared.
    size_t count = 24;
};

// Appends a box: for each axis and side, four corners counter-clockwise seen from outside.
void AddBox(MdlMesh& mesh, const Vec3& lo, const Vec3& hi)
{
    // The corners of a side are not shared with its neighbours, since each side needs its own flat
    // normal and its own texture coordinates. That makes 24 vertices and 12 triangles a box.
    for (int axis = 0; axis < 3; ++axis)
    {
        // Taking the two other axes in cyclic order makes u cross v point along +axis: for axis 1
        // (y), u is z and v is x. The winding below relies on this.
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side)
        {
            const int16_t base = int16_t(mesh.vertices.size());
            const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            for (int i = 0; i < 4; ++i)
            {
                // The far side keeps the order, the near side reverses it, so both face outwards.
                const auto& c = corners[side ? i : 3 - i];
                MdlVertex vertex;
                // The side fixes the coordinate along the axis, and the corner's two flags choose
                // between lo and hi along u and v. The same flags serve as texture coordinates, so
                // the texture spans each side once.
                vertex.position[size_t(axis)] = side ? hi[size_t(axis)] : lo[size_t(axis)];
                vertex.position[size_t(u)] = c[0] ? hi[size_t(u)] : lo[size_t(u)];
                vertex.position[size_t(v)] = c[1] ? hi[size_t(v)] : lo[size_t(v)];
                float n[3] = {};
                n[axis] = side ? 1.0f : -1.0f;
                vertex.normal = PackNormal(n[0], n[1], n[2]);
                vertex.uv[0] = {c[0], c[1]};
                mesh.vertices.push_back(vertex);
            }
            // Splits the quad along the diagonal from its first to its third corner; both
            // triangles keep the order of the corners and so face the same way.
            mesh.faces.push_back({{base, int16_t(base + 1), int16_t(base + 2)}, 0});
            mesh.faces.push_back({{base, int16_t(base + 2), int16_t(base + 3)}, 0});
        }
    }
}

// A box as one closed shell: its eight corners shared by the twelve triangles (wound as AddBox winds them),
// each corner's normal pointing out along the diagonal. Flat faces hold no edges between them; a shadow
// volume made by moving the vertices that face away from the light needs them, so a caster's shadow mesh is
// made of shells.
void AddShell(MdlMesh& mesh, const Vec3& lo, const Vec3& hi)
{
    const int16_t base = int16_t(mesh.vertices.size());
    // The number of a corner is a bit mask with one bit an axis, set for the high side: corner 5
    // (binary 101) is high in x, low in y and high in z. The face loop below computes its indices
    // from this numbering, so the two must change together.
    for (int corner = 0; corner < 8; ++corner)
    {
        MdlVertex vertex;
        float n[3] = {};
        for (size_t axis = 0; axis < 3; ++axis)
        {
            const bool high = (corner >> axis) & 1;
            vertex.position[axis] = high ? hi[axis] : lo[axis];
            // The factor is 1 / sqrt(3), which gives the diagonal (±1, ±1, ±1) unit length.
            n[axis] = (high ? 1.0f : -1.0f) * 0.57735026f;
        }
        vertex.normal = PackNormal(n[0], n[1], n[2]);
        mesh.vertices.push_back(vertex);
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int side = 0; side < 2; ++side)
        {
            const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
            int16_t index[4];
            for (int i = 0; i < 4; ++i)
            {
                const auto& c = corners[side ? i : 3 - i];
                // Puts the corner's mask together from the side and the two flags. For axis 1 and
                // side 1, u is 2 and v is 0, so the corners get the masks 2, 6, 7 and 3, the four
                // with the y bit set, and the triangles are 2-6-7 and 2-7-3.
                index[i] = int16_t(base + (side << axis) + (c[0] << u) + (c[1] << v));
            }
            mesh.faces.push_back({{index[0], index[1], index[2]}, 0});
            mesh.faces.push_back({{index[0], index[2], index[3]}, 0});
        }
    }
}

// Holds the state of one parse: the names, noted skin boxes and bones pile up in the members and
// are not cleared, so a parser serves for one model. Calls must keep the order ParseNode, Index,
// BindSkins, as each reads what the one before it left.
class ModelParser
{
public:
    explicit ModelParser(const std::string& source) : m_source(source) {}

    MdlModel Parse(const json& spec)
    {
        CheckModelKeys(spec,
                       {"name", "supermodel", "displayMode", "fog", "flags", "boxMin", "boxMax", "radius",
                        "root", "animations"},
                       m_source);
        MdlModel model;
        model.name = NameOf(Member(spec, "name"), "\"name\"", m_source);
        if (spec.contains("supermodel"))
            model.superModel = NameOf(spec["supermodel"], "\"supermodel\"", m_source);
        if (spec.contains("displayMode"))
            model.displayMode = IntOf(spec["displayMode"], "\"displayMode\"", m_source);
        // Any whole number is accepted and stored as 0 or 1, so 5 becomes 1.
        if (spec.contains("fog"))
            model.fog = uint8_t(IntOf(spec["fog"], "\"fog\"", m_source) != 0);
        if (spec.contains("flags"))
            model.flags = uint16_t(IntOf(spec["flags"], "\"flags\"", m_source));
        if (spec.contains("boxMin"))
            model.boxMin = FloatsOf<3>(spec["boxMin"], "\"boxMin\"", m_source);
        if (spec.contains("boxMax"))
            model.boxMax = FloatsOf<3>(spec["boxMax"], "\"boxMax\"", m_source);
        if (spec.contains("radius"))
            model.radius = FloatOf(spec["radius"], "\"radius\"", m_source);
        // The recursion reads the whole tree before anything refers to a node by name, so a skin
        // may name a bone that stands later in the JSON than the skin itself.
        model.root = ParseNode(Member(spec, "root"));
        // The skins' boxes are bound once the tree is complete and its node numbers are known.
        Index(model.root, Vector{}, Quaternion::Identity);
        BindSkins(model.root);
        // Animations: a name and a length; their node tree is one animation node at the model's root.
        if (spec.contains("animations"))
        {
            const json& list = spec["animations"];
            if (!list.is_array())
                FailModel(m_source, "\"animations\" is not a list");
            for (const json& entry : list)
            {
                CheckModelKeys(entry, {"name", "length", "transitionTime", "nodes", "events"}, m_source);
                MdlAnimation animation;
                animation.name = NameOf(Member(entry, "name"), "an animation's \"name\"", m_source);
                animation.length = FloatOf(Member(entry, "length"), "an animation's \"length\"", m_source);
                // Written as a negation so that a NaN would fail as well. The length must be known
                // before the nodes are read, because ParseAnimNode checks key times against it.
                if (!(animation.length > 0.0f))
                    FailModel(m_source, "animation \"" + animation.name + "\" needs a positive \"length\"");
                if (entry.contains("transitionTime"))
                    animation.transitionTime = FloatOf(entry["transitionTime"], "\"transitionTime\"", m_source);
                // The animation's node tree mirrors the model's; listed nodes carry keyed controllers.
                animation.root = AnimTreeOf(model.root);
                // Without "nodes" the animation keeps the full mirrored tree with no controllers
                // in it.
                if (entry.contains("nodes"))
                    for (const json& keyed : entry["nodes"])
                        ParseAnimNode(keyed, animation);
                if (entry.contains("events"))
                    for (const json& event : entry["events"])
                    {
                        CheckModelKeys(event, {"time", "name", "value"}, m_source);
                        MdlEvent parsed;
                        parsed.time = FloatOf(Member(event, "time"), "an event's \"time\"", m_source);
                        parsed.name = NameOf(Member(event, "name"), "an event's \"name\"", m_source);
                        if (event.contains("value"))
                            parsed.value = IntOf(event["value"], "an event's \"value\"", m_source);
                        animation.events.push_back(parsed);
                    }
                model.animations.push_back(animation);
            }
        }
        return model;
    }

private:
    // Copies names and shape only, and keeps the kind of the original in animatedKind. The
    // children stay in the model's order, so a pre-order walk meets the same nodes in both trees.
    // Positions, meshes and the like are not copied.
    static MdlNode AnimTreeOf(const MdlNode& node)
    {
        MdlNode anim;
        anim.kind = kMdlAnim;
        anim.name = node.name;
        anim.animatedKind = node.kind;
        for (const MdlNode& child : node.children)
            anim.children.push_back(AnimTreeOf(child));
        return anim;
    }

    // {"name": node, "position": {"times": [...], "values": [[x, y, z], ...]} (offsets from the rest
    // position), "orientation": {"axis": [x, y, z], "times": [...], "degrees": [...]}, "visemeIndex": n}
    // (the face pose a node of a talk library takes its weight from).
    void ParseAnimNode(const json& spec, MdlAnimation& animation)
    {
        CheckModelKeys(spec, {"name", "position", "orientation", "visemeIndex"}, m_source);
        const std::string name = NameOf(Member(spec, "name"), "an animated node's \"name\"", m_source);
        // Searches the animation's own copy of the tree, so the keys land in this animation and
        // leave the model's nodes as they are. The tree holds all the model's names, so a null
        // result means the model has no such node.
        MdlNode* node = FindNode(animation.root, name);
        if (!node)
            FailModel(m_source, "animation \"" + animation.name + "\" keys no node \"" + name + "\"");
        if (spec.contains("visemeIndex"))
            node->visemeIndex = IntOf(spec["visemeIndex"], "\"visemeIndex\"", m_source);
        // Shared by both controllers: reads the times of a key list and checks them against the
        // animation. In an animation of length 1, the times 0, 0.5, 0.5, 1 pass, as equal
        // neighbours are allowed, while 0.5, 0.4 and a time of 1.2 fail.
        auto times = [&](const json& keys)
        {
            std::vector<float> out;
            for (const json& t : Member(keys, "times"))
            {
                const float time = FloatOf(t, "a key time", m_source);
                if (!(time >= 0.0f && time <= animation.length) || (!out.empty() && time < out.back()))
                    FailModel(m_source,
                              "key times of \"" + name + "\" must rise within the animation's length");
                out.push_back(time);
            }
            if (out.empty())
                FailModel(m_source, "a controller of \"" + name + "\" has no key");
            return out;
        };
        if (spec.contains("position"))
        {
            const json& keys = spec["position"];
            CheckModelKeys(keys, {"times", "values"}, m_source);
            MdlController controller;
            // Position keys are stored under type 8 and orientation keys, below, under type 20. In
            // both, columns is one less than the number of values a key holds: 2 for x, y, z and 3
            // for x, y, z, w.
            controller.type = 8;
            controller.columns = 2;
            controller.times = times(keys);
            for (const json& value : Member(keys, "values"))
            {
                const auto v = FloatsOf<3>(value, "a position key", m_source);
                controller.values.insert(controller.values.end(), v.begin(), v.end());
            }
            // The values lie in one flat list, so the key count shows only in its length: four
            // times need twelve floats. A mismatch would pair the later keys with the wrong
            // values.
            if (controller.values.size() != 3 * controller.times.size())
                FailModel(m_source, "position keys of \"" + name + "\" do not match their times");
            node->controllers.push_back(controller);
        }
        if (spec.contains("orientation"))
        {
            const json& keys = spec["orientation"];
            CheckModelKeys(keys, {"axis", "times", "degrees"}, m_source);
            const auto axis = FloatsOf<3>(Member(keys, "axis"), "\"axis\"", m_source);
            MdlController controller;
            controller.type = 20;
            controller.columns = 3;
            controller.times = times(keys);
            for (const json& degrees : Member(keys, "degrees"))
            {
                // The factor is pi / 180, since the JSON gives degrees and the angle is wanted in
                // radians: 90 becomes about 1.5708. The axis is the same for all keys of the
                // controller.
                const Quaternion q = Quaternion::FromAxisAngle(axis[0], axis[1], axis[2],
                                                               FloatOf(degrees, "an angle", m_source) *
                                                                   0.017453292f);
                // Controllers store w last, while a node's rest orientation has it first, as Index
                // shows. Copying one into the other without reordering would give a different
                // rotation.
                controller.values.insert(controller.values.end(), {q.x, q.y, q.z, q.w});
            }
            if (controller.values.size() != 4 * controller.times.size())
                FailModel(m_source, "orientation keys of \"" + name + "\" do not match their times");
            node->controllers.push_back(controller);
        }
    }

    // A node's place in the finished tree: its pre-order number and its transform in the model's
    // frame rather than in its parent's. Index makes one for every node, since any node can serve
    // as a bone.
    struct Bone
    {
        int16_t number;
        Vector position;
        Quaternion orientation;
    };

    const json& Member(const json& object, const std::string& key)
    {
        // The test is needed because reading an absent key of a const json object is undefined. A
        // value that is not an object contains nothing, so it too ends in this error. The
        // reference returned points into the spec and lives as long as it does.
        if (!object.contains(key))
            FailModel(m_source, "\"" + key + "\" is missing");
        return object[key];
    }

    MdlNode ParseNode(const json& spec)
    {
        // The list joins the keys of all kinds, so a key meant for another kind is accepted and
        // simply not read. Mind the two spellings: "colour" is the hexadecimal vertex colour of
        // meshes and cloth, "color" the three floats of a light.
        CheckModelKeys(spec, {"name",       "kind",       "position", "orientation", "scale",
                              "children",   "materialId", "texture1", "alpha",       "selfIllum",
                              "shadow",     "render",     "colour",   "boxes",       "color",
                              "radius",     "multiplier", "priority", "ambientOnly", "sceneAmbientOnly",
                              "shadowRadius", "shadowColor", "shadowAlpha", "rimLightColor", "flareRadius",
                              "flareHitCheck", "flares", "shell",
                              "affectType", "refModel",   "refScale", "normals",     "lightmapped",
                              "dangly",     "cloth",      "volume",   "uvScroll",    "trail",
                              "emitter"},
                       m_source);
        MdlNode node;
        node.name = NameOf(Member(spec, "name"), "a node's \"name\"", m_source);
        // m_bones and FindNode both go by name. A second node of the same name would overwrite the
        // first one's entry in m_bones and upset the numbering, which counts those entries.
        if (node.name.empty() || !m_names.insert(node.name).second)
            FailModel(m_source, "node name \"" + node.name + "\" is empty or used twice");
        // A node without "kind" is a plain node, which holds a transform and children only.
        const std::string kind = spec.contains("kind") ? spec["kind"].get<std::string>() : "node";
        static const std::map<std::string, uint32_t> kinds = {{"node", kMdlNode},   {"mesh", kMdlMesh},
                                                              {"skin", kMdlSkin},   {"light", kMdlLight},
                                                              {"camera", kMdlCamera}, {"reference", kMdlReference},
                                                              {"aabb", kMdlAabb},   {"danglybone", kMdlDanglyBone}, {"cloth", kMdlCloth},
                                                              {"sphere", kMdlSphere}, {"capsule", kMdlSegment},
                                                              {"weapontrail", kMdlWeaponTrail},
                                                              {"emitter", kMdlEmitter}};
        const auto found = kinds.find(kind);
        if (found == kinds.end())
            FailModel(m_source, "unknown node kind \"" + kind + "\"");
        node.kind = found->second;
        // The transform is read before the parsers of the kinds run, because ParseCloth adds the
        // node's position to its attachment points.
        if (spec.contains("position"))
            node.position = FloatsOf<3>(spec["position"], "\"position\"", m_source);
        if (spec.contains("orientation"))
            node.orientation = FloatsOf<4>(spec["orientation"], "\"orientation\"", m_source);
        if (spec.contains("scale"))
            node.scale = FloatOf(spec["scale"], "\"scale\"", m_source);
        // These three kinds share the mesh parser, which tells a skin apart by node.kind; the kind
        // must therefore be set before this call.
        if (node.kind == kMdlMesh || node.kind == kMdlSkin || node.kind == kMdlAabb)
            ParseMesh(spec, node);
        if (node.kind == kMdlLight)
            ParseLight(spec, node.light);
        if (node.kind == kMdlDanglyBone)
            ParseDangly(spec, node.dangly);
        if (node.kind == kMdlWeaponTrail)
            ParseTrail(spec, node);
        if (node.kind == kMdlCloth)
            ParseCloth(spec, node);
        if (node.kind == kMdlSphere || node.kind == kMdlSegment)
            ParseVolume(spec, node);
        // The "emitter" object may be left out, which keeps the defaults, whereas a trail, a cloth
        // and a volume require theirs.
        if (node.kind == kMdlEmitter && spec.contains("emitter"))
            ParseEmitter(spec["emitter"], node.emitter);
        if (node.kind == kMdlReference)
        {
            node.reference.refModel = NameOf(Member(spec, "refModel"), "\"refModel\"", m_source);
            if (spec.contains("refScale"))
                node.reference.scale = FloatOf(spec["refScale"], "\"refScale\"", m_source);
        }
        if (spec.contains("children"))
        {
            if (!spec["children"].is_array())
                FailModel(m_source, "\"children\" must be a list");
            // The children follow in file order, and that order fixes the numbers Index gives out.
            for (const json& child : spec["children"])
                node.children.push_back(ParseNode(child));
        }
        return node;
    }

    void ParseMesh(const json& spec, MdlNode& node)
    {
        MdlMesh& mesh = node.mesh;
        // The format bits say which vertex data the mesh carries. Position, normal and one set of
        // texture coordinates are the start; "normals": false takes a bit away and "colour" adds
        // one.
        mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0;
        // A mesh without normals is drawn unlit, in its vertex colour.
        if (spec.contains("normals") && !spec["normals"].get<bool>())
            mesh.vertexFormat &= ~uint32_t(kMdlNormal);
        if (spec.contains("materialId"))
            mesh.materialId = IntOf(spec["materialId"], "\"materialId\"", m_source);
        if (spec.contains("texture1"))
            mesh.texture1 = NameOf(spec["texture1"], "\"texture1\"", m_source);
        if (spec.contains("alpha"))
            mesh.alpha = FloatOf(spec["alpha"], "\"alpha\"", m_source);
        if (spec.contains("selfIllum"))
            mesh.selfIllumColor = FloatsOf<3>(spec["selfIllum"], "\"selfIllum\"", m_source);
        if (spec.contains("shadow"))
            mesh.shadow = int16_t(IntOf(spec["shadow"], "\"shadow\"", m_source));
        // Clears this one bit and leaves the rest of the flags as they are; the keys below set
        // their own bits the same way, so they combine freely.
        if (spec.contains("render") && !spec["render"].get<bool>())
            mesh.renderFlags = uint16_t(mesh.renderFlags & ~0x10);
        // A lightmapped mesh takes its light from "texture1" (a walk mesh hands it to the grass on it).
        if (spec.contains("lightmapped") && spec["lightmapped"].get<bool>())
            mesh.renderFlags = uint16_t(mesh.renderFlags | 0x2);
        // "uvScroll": [u, v]: the mesh's texture coordinates move by this much at every update of its gob.
        if (spec.contains("uvScroll"))
        {
            const std::array<float, 2> step = FloatsOf<2>(spec["uvScroll"], "\"uvScroll\"", m_source);
            mesh.uvDirection = step;
            mesh.renderFlags = uint16_t(mesh.renderFlags | 0x1);
        }
        uint32_t colour = 0;
        const bool coloured = spec.contains("colour");
        if (coloured)
        {
            const std::string text = spec["colour"].get<std::string>();
            // Eight digits exactly fill 32 bits, and with other characters ruled out stoul can
            // neither stop early nor throw.
            if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                FailModel(m_source, "\"colour\" must be eight hexadecimal digits RRGGBBAA");
            const uint32_t rgba = uint32_t(std::stoul(text, nullptr, 16));
            // Moves the alpha byte from the bottom to the top: 11223344 becomes 00112233 |
            // 44000000 = 44112233.
            colour = (rgba >> 8) | (rgba << 24); // stored as ARGB
            mesh.vertexFormat |= kMdlColour;
        }
        // "shell": the boxes are closed shells (see AddShell), as a shadow-casting mesh needs.
        const bool shells = spec.contains("shell") && spec["shell"].get<bool>();
        for (const json& box : Member(spec, "boxes"))
        {
            CheckModelKeys(box, {"min", "max", "bone"}, m_source);
            // Taken before the box is added, so that it marks the box's first vertex and the size
            // afterwards gives the number of vertices added.
            const size_t first = mesh.vertices.size();
            const Vec3 lo = FloatsOf<3>(Member(box, "min"), "\"min\"", m_source);
            const Vec3 hi = FloatsOf<3>(Member(box, "max"), "\"max\"", m_source);
            if (shells)
                AddShell(mesh, lo, hi);
            else
                AddBox(mesh, lo, hi);
            // Only a skin's boxes need a bone, and for them it is required. The bone may not have
            // been parsed yet, so it is noted by name and looked up in BindSkins.
            if (node.kind == kMdlSkin)
                m_pending.push_back({node.name, first, NameOf(Member(box, "bone"), "\"bone\"", m_source),
                                     mesh.vertices.size() - first});
        }
        // Faces hold their indices as int16_t, whose maximum is 32767. The boxes are added first
        // and counted after, so a mesh past the limit is refused before its faces are used.
        if (mesh.vertices.size() > 32767)
            FailModel(m_source, "a mesh holds more than 32767 vertices");
        // Without "colour" the vertices keep the colour they were created with.
        for (MdlVertex& vertex : mesh.vertices)
            vertex.colour = coloured ? colour : vertex.colour;
        // The index list repeats the faces' corners as one flat run, three a face, so it has to be
        // filled after the last box: one box gives 12 faces and 36 indices.
        for (const MdlFace& face : mesh.faces)
            mesh.indices.insert(mesh.indices.end(), face.vertices.begin(), face.vertices.end());
    }

    // "cloth": {"columns", "rows", "width", "height", "attachTo", "gravity": [x, y, z], "friction", "accuracy",
    // "windMultiplier"}: a sheet hanging from its top row in the node's x-z plane (x across, down -z), facing
    // -y. Neighbours along the rows, the columns and the diagonals keep their rest distances; the top row is
    // held to the part "attachTo" (which must hold the cloth node, so the sheet's rest is known in its frame).
    void ParseCloth(const json& spec, MdlNode& node)
    {
        const json& c = Member(spec, "cloth");
        CheckModelKeys(c,
                       {"columns", "rows", "width", "height", "attachTo", "gravity", "friction", "accuracy",
                        "windMultiplier"},
                       m_source);
        const int columns = IntOf(Member(c, "columns"), "the cloth's \"columns\"", m_source);
        const int rows = IntOf(Member(c, "rows"), "the cloth's \"rows\"", m_source);
        const float width = FloatOf(Member(c, "width"), "the cloth's \"width\"", m_source);
        const float height = FloatOf(Member(c, "height"), "the cloth's \"height\"", m_source);
        // Two vertices each way are the least that works, since u and v below divide by columns -
        // 1 and rows - 1. The sizes are tested as negations so that a NaN would fail too.
        if (columns < 2 || rows < 2 || columns * rows > 1024 || !(width > 0.0f) || !(height > 0.0f))
            FailModel(m_source,
                      "a cloth needs 2 to 1024 vertices a side, at least 2 by 2, and a positive size");
        MdlMesh& mesh = node.mesh;
        mesh.vertexFormat = kMdlPosition | kMdlNormal | kMdlTex0;
        if (spec.contains("materialId"))
            mesh.materialId = IntOf(spec["materialId"], "\"materialId\"", m_source);
        // The vertices are opaque white unless "colour" is given, and only then does the format
        // announce a vertex colour.
        uint32_t colour = 0xFFFFFFFFu;
        if (spec.contains("colour"))
        {
            const std::string text = spec["colour"].get<std::string>();
            if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                FailModel(m_source, "\"colour\" must be eight hexadecimal digits RRGGBBAA");
            const uint32_t rgba = uint32_t(std::stoul(text, nullptr, 16));
            colour = (rgba >> 8) | (rgba << 24); // stored as ARGB
            mesh.vertexFormat |= kMdlColour;
        }
        // Vertices lie row by row from the top: with 4 columns, column 1 of row 2 is vertex 9. The
        // loop below must add them in this same order.
        auto index = [columns](int i, int j) { return int16_t(j * columns + i); };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
            {
                MdlVertex vertex;
                const float u = float(i) / float(columns - 1);
                const float v = float(j) / float(rows - 1);
                // Centres the sheet on the node in x and hangs it down from z = 0: with 3 columns
                // and a width of 2, x runs -1, 0, 1. v grows downwards, so the top row has v = 0.
                vertex.position = {(u - 0.5f) * width, 0.0f, -v * height};
                vertex.normal = PackNormal(0.0f, -1.0f, 0.0f);
                vertex.colour = colour;
                vertex.uv[0] = {u, v};
                mesh.vertices.push_back(vertex);
            }
        MdlCloth& cloth = node.cloth;
        // Records the present distance of two vertices as the length to keep. The y coordinates
        // can be left out because the sheet is flat at y = 0. It reads the positions, so the
        // vertices must all exist first.
        auto keep = [&](int16_t a, int16_t b)
        {
            const Vec3& p = mesh.vertices[size_t(a)].position;
            const Vec3& q = mesh.vertices[size_t(b)].position;
            const float d = std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[2] - q[2]) * (p[2] - q[2]));
            cloth.movableConstraints.push_back({a, b, d});
        };
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i)
            {
                // Looking only to the right and downwards meets each pair of neighbours once. A
                // sheet of 3 by 2 vertices gets 4 links along the rows, 3 down the columns and 4
                // diagonals, 11 in all, and 4 triangles.
                if (i + 1 < columns)
                    keep(index(i, j), index(i + 1, j));
                if (j + 1 < rows)
                    keep(index(i, j), index(i, j + 1));
                if (i + 1 < columns && j + 1 < rows)
                {
                    keep(index(i, j), index(i + 1, j + 1));
                    keep(index(i + 1, j), index(i, j + 1));
                    // Both windings' corners in the order whose normal faces -y.
                    const int16_t a = index(i, j), b = index(i + 1, j), cc = index(i + 1, j + 1), d = index(i, j + 1);
                    // With b to the right of a and d below it, (cc - a) x (b - a) points along -y,
                    // and so does (cc - a) taken after (d - a). This agrees with the normals set
                    // above; swapping two corners would turn the triangle round.
                    mesh.faces.push_back({{a, cc, b}, 0});
                    mesh.faces.push_back({{a, d, cc}, 0});
                }
            }
        for (const MdlFace& face : mesh.faces)
            mesh.indices.insert(mesh.indices.end(), face.vertices.begin(), face.vertices.end());
        const std::string attachTo = NameOf(Member(c, "attachTo"), "the cloth's \"attachTo\"", m_source);
        // Row 0 is the top edge, so these attachments hold the sheet up, one a column, all to the
        // same part.
        for (int i = 0; i < columns; ++i)
        {
            const Vec3& p = mesh.vertices[size_t(index(i, 0))].position;
            // The cloth node is not turned: its rest in the holder's frame is its offset plus the vertex.
            cloth.attachments.push_back(
                {index(i, 0), {node.position[0] + p[0], node.position[1] + p[1], node.position[2] + p[2]}, attachTo});
        }
        if (c.contains("gravity"))
            cloth.gravity = FloatsOf<3>(c["gravity"], "the cloth's \"gravity\"", m_source);
        if (c.contains("friction"))
            cloth.friction = FloatOf(c["friction"], "the cloth's \"friction\"", m_source);
        // An accuracy of 4 applies when the key is left out.
        cloth.accuracy = c.contains("accuracy") ? IntOf(c["accuracy"], "the cloth's \"accuracy\"", m_source) : 4;
        if (c.contains("windMultiplier"))
            cloth.windMultiplier = FloatOf(c["windMultiplier"], "the cloth's \"windMultiplier\"", m_source);
        // Integer division picks the vertex nearest the middle, or the one just right of and below
        // it when a side is even: 5 by 5 gives vertex 12, 4 by 4 gives vertex 10.
        cloth.centreVertex = index(columns / 2, rows / 2);
    }

    // "dangly": {"length", "mass", "radius", "dampening", "dampeningVariance", "constraintDegrees",
    // "localGravity": [x, y, z], "globalGravity": [x, y, z], "localCollisions", "volumes": [names]}; the bone
    // hangs along its local +x axis.
    // "volume": {"a": [x, y, z], "b": [x, y, z] (capsules), "radius"}: a collision volume in the node's
    // frame; combat finds a fighter's by their names ("HeadBone_Collision", ...).
    void ParseVolume(const json& spec, MdlNode& node)
    {
        const json& v = Member(spec, "volume");
        CheckModelKeys(v, {"a", "b", "radius"}, m_source);
        MdlVolume& volume = node.volume;
        volume.pointA = FloatsOf<3>(Member(v, "a"), "a volume's \"a\"", m_source);
        // A capsule runs between two points, so "b" is required; a sphere has one point, and a "b"
        // there is refused rather than ignored, since it suggests that the wrong kind was chosen.
        if (node.kind == kMdlSegment)
            volume.pointB = FloatsOf<3>(Member(v, "b"), "a capsule's \"b\"", m_source);
        else if (v.contains("b"))
            FailModel(m_source, "a sphere has no \"b\"");
        volume.radius = FloatOf(Member(v, "radius"), "a volume's \"radius\"", m_source);
        if (!(volume.radius > 0.0f))
            FailModel(m_source, "a volume needs a positive \"radius\"");
        // The JSON has one radius, which also serves as the radius used for cloth.
        volume.clothRadius = volume.radius;
    }

    void ParseDangly(const json& spec, MdlDanglyBone& bone)
    {
        // The settings are optional as a whole: without them the bone keeps the defaults of
        // MdlDanglyBone.
        if (!spec.contains("dangly"))
            return;
        const json& d = spec["dangly"];
        CheckModelKeys(d,
                       {"length", "mass", "radius", "dampening", "dampeningVariance", "constraintDegrees",
                        "localGravity", "globalGravity", "localCollisions", "volumes"},
                       m_source);
        if (d.contains("length"))
            bone.length = FloatOf(d["length"], "a dangly bone's \"length\"", m_source);
        if (d.contains("mass"))
            bone.mass = FloatOf(d["mass"], "a dangly bone's \"mass\"", m_source);
        // Tested after both overrides and whether or not they were given, so it holds for the
        // values that are really stored. A zero or negative value is refused.
        if (!(bone.length > 0.0f) || !(bone.mass > 0.0f))
            FailModel(m_source, "a dangly bone needs a positive \"length\" and \"mass\"");
        if (d.contains("radius"))
            bone.radius = FloatOf(d["radius"], "a dangly bone's \"radius\"", m_source);
        if (d.contains("dampening"))
            bone.dampening = FloatOf(d["dampening"], "\"dampening\"", m_source);
        if (d.contains("dampeningVariance"))
            bone.dampeningVariance = FloatOf(d["dampeningVariance"], "\"dampeningVariance\"", m_source);
        if (d.contains("constraintDegrees"))
            bone.constraintAngleDegrees = FloatOf(d["constraintDegrees"], "\"constraintDegrees\"", m_source);
        if (d.contains("localGravity"))
            bone.localGravity = FloatsOf<3>(d["localGravity"], "\"localGravity\"", m_source);
        if (d.contains("globalGravity"))
            bone.globalGravity = FloatsOf<3>(d["globalGravity"], "\"globalGravity\"", m_source);
        if (d.contains("localCollisions"))
            bone.localCollisions = d["localCollisions"].get<bool>() ? 1 : 0;
        // The volumes are kept as names, in the order given, and are not looked up in the tree
        // here.
        if (d.contains("volumes"))
            for (const json& name : d["volumes"])
                bone.collisionVolumes.push_back(NameOf(name, "a dangly bone's volume", m_source));
    }

    // "trail": {"corners": four [x, y, z] (two on the blade line, then the two beside them), "uvs": four
    // [u, v], "additive", "splines", "taper", "segmentInterval", "segmentLife", "minDeltaT"}, with the
    // node's "materialId": a weapon trail; it has no vertices of its own.
    void ParseTrail(const json& spec, MdlNode& node)
    {
        if (spec.contains("materialId"))
            node.mesh.materialId = IntOf(spec["materialId"], "\"materialId\"", m_source);
        const json& t = Member(spec, "trail");
        CheckModelKeys(t, {"corners", "uvs", "additive", "splines", "taper", "segmentInterval", "segmentLife",
                           "minDeltaT"},
                       m_source);
        MdlWeaponTrail& trail = node.trail;
        const json& corners = Member(t, "corners");
        // The four corners are told apart by their position in the list alone, so their number is
        // checked before they are read and their order is kept as written.
        if (!corners.is_array() || corners.size() != 4)
            FailModel(m_source, "a trail needs four \"corners\"");
        for (size_t k = 0; k < 4; ++k)
            trail.corners[k] = FloatsOf<3>(corners[k], "a trail corner", m_source);
        if (t.contains("uvs"))
        {
            const json& uvs = t["uvs"];
            if (!uvs.is_array() || uvs.size() != 4)
                FailModel(m_source, "a trail needs four \"uvs\"");
            for (size_t k = 0; k < 4; ++k)
                trail.cornerUVs[k] = FloatsOf<2>(uvs[k], "a trail corner's uv", m_source);
        }
        // Starts from zero so that the flags depend on the JSON alone. "additive" is off unless
        // asked for and "splines" on unless refused: an empty trail gives 2, "additive": true
        // gives 3 and "splines": false gives 0.
        trail.flags = 0;
        if (t.contains("additive") && t["additive"].get<bool>())
            trail.flags |= 1u;
        if (!t.contains("splines") || t["splines"].get<bool>())
            trail.flags |= 2u;
        if (t.contains("taper"))
            trail.taper = FloatOf(t["taper"], "a trail's \"taper\"", m_source);
        if (t.contains("segmentInterval"))
            trail.segmentInterval = FloatOf(t["segmentInterval"], "\"segmentInterval\"", m_source);
        if (t.contains("segmentLife"))
            trail.segmentLife = FloatOf(t["segmentLife"], "\"segmentLife\"", m_source);
        if (t.contains("minDeltaT"))
            trail.minDeltaT = FloatOf(t["minDeltaT"], "\"minDeltaT\"", m_source);
        // Runs after the overrides, so values left at their defaults are checked along with those
        // from the JSON.
        if (!(trail.segmentInterval > 0.0f) || !(trail.segmentLife > 0.0f) || !(trail.minDeltaT > 0.0f))
            FailModel(m_source, "a trail needs a positive \"segmentInterval\", \"segmentLife\" and \"minDeltaT\"");
    }

    // "emitter": {"update", "render", "blend", "texture", "chunkName" (strings), "xGrid", "yGrid",
    // "spawnType", "detonateCode", "numBranches", "loop", "frameBlending", "twoSidedTex" (numbers), "deadSpace",
    // "blastRadius", "blastLength", "initialRandomRotation", "flags" (names of the flag bits),
    // "batchPositions" ([[x, y, z], ...]), "params" (the animatable values by name; colours as [r, g, b])}.
    void ParseEmitter(const json& spec, MdlEmitter& emitter)
    {
        CheckModelKeys(spec, {"update", "render", "blend", "texture", "chunkName", "xGrid", "yGrid", "spawnType",
                              "detonateCode", "numBranches", "loop", "frameBlending", "twoSidedTex", "deadSpace",
                              "blastRadius", "blastLength", "initialRandomRotation", "flags", "batchPositions",
                              "params", "controlPtSmoothing"},
                       m_source);
        // The limit counts a terminating zero, so the longest text is one shorter: 15 characters
        // for "chunkName". NameOf already stops at 31, which is what the limit of 32 allows, so
        // the length test matters for the shorter field.
        auto text = [&](const char* key, std::string& out, size_t limit)
        {
            if (!spec.contains(key))
                return;
            out = NameOf(spec[key], key, m_source);
            if (out.size() >= limit)
                FailModel(m_source, std::string("emitter \"") + key + "\" is longer than " + std::to_string(limit - 1));
        };
        text("update", emitter.update, 32);
        text("render", emitter.render, 32);
        text("blend", emitter.blend, 32);
        text("texture", emitter.texture, 32);
        text("chunkName", emitter.chunkName, 16);
        // The target fields may differ in their integer type, so the lambda takes each by
        // reference and casts to whatever type it has. An absent key leaves the default.
        auto integer = [&](const char* key, auto& out)
        {
            if (spec.contains(key))
                out = static_cast<std::remove_reference_t<decltype(out)>>(IntOf(spec[key], key, m_source));
        };
        integer("xGrid", emitter.xGrid);
        integer("yGrid", emitter.yGrid);
        integer("spawnType", emitter.spawnType);
        integer("detonateCode", emitter.detonateCode);
        integer("numBranches", emitter.numBranches);
        integer("loop", emitter.loop);
        integer("frameBlending", emitter.frameBlending);
        integer("twoSidedTex", emitter.twoSidedTex);
        integer("controlPtSmoothing", emitter.controlPtSmoothing);
        auto real = [&](const char* key, float& out)
        {
            if (spec.contains(key))
                out = FloatOf(spec[key], key, m_source);
        };
        real("deadSpace", emitter.deadSpace);
        real("blastRadius", emitter.blastRadius);
        real("blastLength", emitter.blastLength);
        real("initialRandomRotation", emitter.initialRandomRotation);
        if (spec.contains("flags"))
        {
            static const std::map<std::string, uint32_t> kFlags = {
                {"p2p", 0x1},           {"p2p_sel", 0x2},      {"affectedByWind", 0x4}, {"tinted", 0x8},
                {"bounce", 0x10},       {"random", 0x20},      {"inherit", 0x40},       {"inheritvel", 0x80},
                {"inherit_local", 0x100}, {"splat", 0x200},    {"inherit_part", 0x400}, {"random2", 0x1000},
                {"distortion", 0x2000}, {"alwaysAnimates", 0x4000}, {"sortGob", 0x8000}, {"sortParticle", 0x10000}};
            for (const json& flag : spec["flags"])
            {
                const auto bit = kFlags.find(NameOf(flag, "an emitter flag", m_source));
                if (bit == kFlags.end())
                    FailModel(m_source, "unknown emitter flag " + flag.dump());
                // The names combine by OR, so their order and repeats make no difference: "p2p"
                // with "tinted" adds 0x1 | 0x8 = 0x9.
                emitter.flags |= bit->second;
            }
        }
        if (spec.contains("batchPositions"))
            for (const json& position : spec["batchPositions"])
                emitter.batchPositions.push_back(FloatsOf<3>(position, "a batch position", m_source));
        if (spec.contains("params"))
        {
            // Stored order of the animatable block; colours take three values.
            static const char* const kParams[] = {
                "alphaStart", "alphaMid", "alphaEnd", "sizeStart", "sizeMid", "sizeEnd", "sizeStart_y",
                "sizeMid_y", "sizeEnd_y", "percentStart", "percentMid", "percentEnd", "colorStart", nullptr,
                nullptr, "colorEnd", nullptr, nullptr, "colorMid", nullptr, nullptr, "frameStart", "frameEnd",
                "birthrate", "bounce_co", "combinetime", "drag", "fps", "mass", "grav", "lifeExp",
                "p2p_bezier2", "p2p_bezier3", "particleRot", "randvel", "spread", "threshold", "velocity",
                "xsize", "ysize", "blurlength", "lightningDelay", "lightningRadius", "lightningScale",
                "lightningSubDiv", "lightningZigzag", "randomBirthRate", "targetsize", "numcontrolpts",
                "controlptradius", "controlptdelay", "tangentspread", "tangentlength"};
            // An entry's place in the table is its index in emitter.params, so entries must not be
            // sorted or dropped. The null entries hold the second and third value of the colour
            // before them: colorStart takes 12 to 14, colorEnd 15 to 17 and colorMid 18 to 20. The
            // assertion catches a table of the wrong length, not one in the wrong order.
            static_assert(std::size(kParams) == kMdlEmitterParams);
            for (const auto& [key, value] : spec["params"].items())
            {
                size_t index = 0;
                // The null test comes before the comparison because a std::string must not be
                // compared with a null pointer. It also means the inner values of a colour cannot
                // be addressed by any key.
                while (index < std::size(kParams) && !(kParams[index] && key == kParams[index]))
                    ++index;
                if (index == std::size(kParams))
                    FailModel(m_source, "unknown emitter parameter \"" + key + "\"");
                // Only the three colours begin with "color" in the table, so the prefix is enough
                // to tell that three values are due. Names such as "controlptdelay" share just the
                // first two letters.
                if (key.rfind("color", 0) == 0)
                {
                    const auto rgb = FloatsOf<3>(value, key, m_source);
                    std::copy(rgb.begin(), rgb.end(), emitter.params.begin() + std::ptrdiff_t(index));
                }
                else
                    emitter.params[index] = FloatOf(value, key, m_source);
            }
        }
    }

    // Overrides only what the JSON names and leaves the other values of the light as they were.
    // "radius" and "shadow" are read from the node itself, not from an object of their own.
    void ParseLight(const json& spec, MdlLight& light)
    {
        if (spec.contains("color"))
            light.color = FloatsOf<3>(spec["color"], "\"color\"", m_source);
        if (spec.contains("radius"))
            light.radius = FloatOf(spec["radius"], "\"radius\"", m_source);
        if (spec.contains("multiplier"))
            light.multiplier = FloatOf(spec["multiplier"], "\"multiplier\"", m_source);
        if (spec.contains("shadow"))
            light.shadow = IntOf(spec["shadow"], "\"shadow\"", m_source);
        if (spec.contains("priority"))
            light.priority = IntOf(spec["priority"], "\"priority\"", m_source);
        if (spec.contains("ambientOnly"))
            light.ambientOnly = IntOf(spec["ambientOnly"], "\"ambientOnly\"", m_source);
        if (spec.contains("sceneAmbientOnly"))
            light.sceneAmbientOnly = IntOf(spec["sceneAmbientOnly"], "\"sceneAmbientOnly\"", m_source);
        if (spec.contains("affectType"))
            light.affectType = IntOf(spec["affectType"], "\"affectType\"", m_source);
        // The stencil shadow and the rim light the light casts.
        if (spec.contains("shadowRadius"))
            light.shadowRadius = FloatOf(spec["shadowRadius"], "\"shadowRadius\"", m_source);
        if (spec.contains("shadowColor"))
            light.shadowColor = FloatsOf<3>(spec["shadowColor"], "\"shadowColor\"", m_source);
        if (spec.contains("shadowAlpha"))
            light.shadowAlpha = FloatOf(spec["shadowAlpha"], "\"shadowAlpha\"", m_source);
        if (spec.contains("rimLightColor"))
            light.rimLightColor = FloatsOf<3>(spec["rimLightColor"], "\"rimLightColor\"", m_source);
        // Lens flares: the radius within which they show, the occlusion test, and the elements, each
        // {"texture", "size", "position", "colorShift"} (position along the line through the view's middle).
        if (spec.contains("flareRadius"))
            light.flareRadius = FloatOf(spec["flareRadius"], "\"flareRadius\"", m_source);
        if (spec.contains("flareHitCheck"))
            light.flareHitCheck = IntOf(spec["flareHitCheck"], "\"flareHitCheck\"", m_source);
        if (spec.contains("flares"))
        {
            if (!spec["flares"].is_array())
                FailModel(m_source, "\"flares\" must be a list");
            // The flares are kept as four parallel lists, so each flare must add one entry to
            // every list, defaults included. Skipping an entry would shift the values of the
            // flares after it.
            for (const json& flare : spec["flares"])
            {
                CheckModelKeys(flare, {"texture", "size", "position", "colorShift"}, m_source);
                light.flareTextures.push_back(NameOf(Member(flare, "texture"), "a flare's \"texture\"", m_source));
                light.flareSizes.push_back(FloatOf(Member(flare, "size"), "a flare's \"size\"", m_source));
                light.flarePositions.push_back(
                    flare.contains("position") ? FloatOf(flare["position"], "a flare's \"position\"", m_source)
                                               : 0.0f);
                light.flareColorShifts.push_back(
                    flare.contains("colorShift")
                        ? FloatsOf<3>(flare["colorShift"], "a flare's \"colorShift\"", m_source)
                        : Vec3{});
            }
        }
    }

    // Numbers the nodes in pre-order (as the writer does) with their transforms in the model's frame.
    void Index(const MdlNode& node, const Vector& parentPosition, const Quaternion& parentOrientation)
    {
        // Node orientations are stored with w first, which is the order Quaternion takes them in.
        const Quaternion local{node.orientation[0], node.orientation[1], node.orientation[2], node.orientation[3]};
        Vector offset;
        // The node's position is given in its parent's frame, so it is turned by the parent's
        // orientation before the parent's position is added. Below a parent at (1, 0, 0) turned a
        // quarter counter-clockwise about z, a child at (1, 0, 0) ends up at (1, 1, 0).
        Quaternion::Rotate(offset, parentOrientation,
                           Vector{node.position[0], node.position[1], node.position[2]});
        // The number is the count of nodes entered so far, so the root gets 0 and a node comes
        // before its children. It must be read before the entry is added, and it stays free of
        // gaps because names are unique.
        Bone bone{int16_t(m_bones.size()), parentPosition + offset, parentOrientation * local};
        m_bones[node.name] = bone;
        for (const MdlNode& child : node.children)
            Index(child, bone.position, bone.orientation);
    }

    void BindSkins(MdlNode& root)
    {
        // Works through the boxes in the order they were parsed. That order also decides the
        // slots, as a bone gets its slot from the first box that names it.
        for (const PendingBone& pending : m_pending)
        {
            // Cannot be null here: the names in m_pending come from nodes that ParseNode placed in
            // this same tree.
            MdlNode* skin = FindNode(root, pending.skin);
            const auto bone = m_bones.find(pending.bone);
            if (bone == m_bones.end())
                FailModel(m_source, "skin \"" + skin->name + "\" names no node \"" + pending.bone + "\"");
            MdlSkin& data = skin->skin;
            // Runs once a skin, at its first box. The tables have one entry a node and are indexed
            // by node number; a slot of -1 marks a node that this skin does not use.
            if (data.boneSlots.empty())
            {
                data.boneSlots.assign(m_bones.size(), -1);
                for (const auto& [name, each] : m_bones)
                {
                    // The conjugate undoes a rotation of unit length.
                    Quaternion inverse{each.orientation.w, -each.orientation.x, -each.orientation.y,
                                       -each.orientation.z};
                    Vector back;
                    // Together, inverse and back take a point from the model's frame into the
                    // bone's rest frame: R'(p - t) = R'p + R'(-t). For an unturned bone at (0, 0,
                    // 2), back is (0, 0, -2).
                    Quaternion::Rotate(back, inverse, -each.position);
                    data.invBindRotations.resize(m_bones.size());
                    data.invBindTranslations.resize(m_bones.size());
                    // The map runs in the order of the names, so the place in the tables must come
                    // from the bone's own number.
                    data.invBindRotations[size_t(each.number)] = {inverse.w, inverse.x, inverse.y, inverse.z};
                    data.invBindTranslations[size_t(each.number)] = {back.x, back.y, back.z};
                }
            }
            // A reference, so the assignment below fills the table itself, and later boxes on the
            // same bone find the slot taken and reuse it.
            int16_t& slot = data.boneSlots[size_t(bone->second.number)];
            if (slot < 0)
            {
                // This bone's slot is still -1 and is not counted, so the count is the next free
                // number and the slots run 0, 1, 2 without gaps. The 48th bone gets slot 47, and a
                // 49th is refused.
                const auto used = std::count_if(data.boneSlots.begin(), data.boneSlots.end(),
                                                [](int16_t s) { return s >= 0; });
                if (used >= 48)
                    FailModel(m_source, "skin \"" + skin->name + "\" uses more than 48 bones");
                slot = int16_t(used);
                // The reverse table, from slot to node number; it must be filled together with
                // boneSlots so that the two agree.
                data.boneNodeNumbers[size_t(slot)] = bone->second.number;
            }
            const int16_t reg = MdlBoneRegister(slot);
            for (size_t i = pending.first; i < pending.first + pending.count; ++i)
            {
                // The box follows its one bone rigidly: the first influence has the full weight.
                // The other three weigh nothing but name the same register, so they refer to a
                // bone this skin uses.
                skin->mesh.vertices[i].weights = {1.0f, 0.0f, 0.0f, 0.0f};
                skin->mesh.vertices[i].bones = {reg, reg, reg, reg};
            }
        }
    }

    // Searches depth first, the node itself before its children, and returns null when the name is
    // not found. The pointer leads into the tree and is good only while the child lists above that
    // node do not change.
    static MdlNode* FindNode(MdlNode& node, const std::string& name)
    {
        if (node.name == name)
            return &node;
        for (MdlNode& child : node.children)
        {
            if (MdlNode* found = FindNode(child, name))
                return found;
        }
        return nullptr;
    }

    std::string m_source;
    // Filled by ParseNode as the tree is read, only to refuse a name that comes up twice.
    std::set<std::string> m_names;
    std::vector<PendingBone> m_pending;
    // Filled by Index once the tree is complete. Its size counts the nodes, which BindSkins uses
    // as the length of its tables.
    std::map<std::string, Bone> m_bones;
};

} // namespace

// The parser is a temporary, so its state ends with the call and the returned model does not
// depend on it or on the JSON.
MdlModel ParseModelJson(const json& spec, const std::string& source)
{
    return ModelParser(source).Parse(spec);
}

} // namespace veskdata

// Writer of binary models: the ".mdl" model image and its ".mdx" vertex data, byte for byte in the layout
// the engine's binary model reader takes.
//
// The .mdl is a 20-byte head (byte 0 zero, the version in bits 0-6 of byte 2 and the platform in bit 7,
// the image size and three .mdx sizes) and the image: the records of a 32-bit program with offsets from
// the image's first byte in place of pointers, the 220-byte Model record first. This writer lays the image
// out as: the Model record, the name strings and table, the animations, the node records in pre-order
// (each followed by its arrays), the snaps. The .mdx holds every mesh's source vertices (the model's vertex
// data starts at .mdx offset 0), then the packed index streams. Everything derived from the geometry (face
// planes, mesh bounds, strides, texture-set counts, node numbers, name indices, box trees) is computed
// here; the description gives the rest. Unset fields take the record defaults.
#pragma once

#include "writers/bytes.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace veskwriters
{

// Node kinds (exact values of the kind word).
enum MdlKind : uint32_t
{
    kMdlNode = 0x1,
    kMdlLight = 0x3,
    kMdlEmitter = 0x5,
    kMdlCamera = 0x9,
    kMdlReference = 0x11,
    kMdlMesh = 0x21,
    kMdlSkin = 0x61,
    kMdlAabb = 0x221,
    kMdlWeaponTrail = 0x821,
    kMdlGob = 0x1001,
    kMdlCloth = 0x4021,
    kMdlSphere = 0x6001,
    kMdlSegment = 0xA001,
    kMdlDanglyBone = 0x20001,
    kMdlQuad = 0x22001,
    kMdlAnim = 0x40001,
};

// Vertex format bits of a mesh (the file keeps bits 0-11; skins always carry weights and bone indices).
enum MdlVertexBit : uint32_t
{
    kMdlPosition = 0x1,
    kMdlTex0 = 0x2,
    kMdlTex1 = 0x4,
    kMdlTex2 = 0x8,
    kMdlTex3 = 0x10,
    kMdlNormal = 0x20,
    kMdlColour = 0x40,
    kMdlTangent = 0x80,
    kMdlVertexAlpha = 0x800,
};

using Vec3 = std::array<float, 3>;
using Quat = std::array<float, 4>; // w, x, y, z

// A unit vector packed as the source vertices keep normals: x and y as signed 11-bit numbers over 1023 in
// bits 0-10 and 11-21, z as a signed 10-bit number over 511 in bits 22-31.
uint32_t PackNormal(float x, float y, float z);

// One source vertex; only the components of the mesh's format are written.
struct MdlVertex
{
    Vec3 position{};
    uint32_t normal = 0;
    uint32_t colour = 0xFFFFFFFF;
    float alpha = 1.0f;
    std::array<std::array<float, 2>, 4> uv{};
    std::array<uint32_t, 3> tangent{};
    // Skins: four weights and four bone indices (palette register numbers).
    std::array<float, 4> weights{};
    std::array<int16_t, 4> bones{};
};

struct MdlFace
{
    std::array<int16_t, 3> vertices{};
    int32_t surfaceMaterial = 0;
};

enum class MdlIndexStorage
{
    Image,      // 16-bit indices in the image
    PushStream, // a packed index stream in the .mdx
    None,       // a count without indices anywhere
};

struct MdlMesh
{
    uint32_t vertexFormat = kMdlPosition | kMdlNormal;
    std::vector<MdlVertex> vertices;
    std::vector<MdlFace> faces;
    std::vector<uint16_t> indices;
    MdlIndexStorage indexStorage = MdlIndexStorage::Image;
    // The index count the record declares; -1 for the number of indices.
    int32_t declaredIndexCount = -1;
    int32_t primitiveType = 3;
    int32_t transparencyHint = 0;
    uint16_t renderFlags = 0x10;
    int16_t shadow = 0;
    std::string texture1;
    std::array<float, 2> uvDirection{};
    int32_t materialId = -1;
    int32_t materialGroupId = 0;
    Vec3 selfIllumColor{};
    float alpha = 1.0f;
    float textureWCoord = 0.0f;
};

struct MdlLight
{
    float flareRadius = 0.0f;
    std::vector<std::string> flareTextures;
    std::vector<float> flareSizes;
    std::vector<float> flarePositions;
    std::vector<Vec3> flareColorShifts;
    int32_t priority = 5;
    int32_t ambientOnly = 0;
    int32_t affectType = 2;
    int32_t shadow = 1;
    int32_t flareHitCheck = 1;
    int32_t fadingLight = 1;
    int32_t sceneAmbientOnly = 0;
    Vec3 color{};
    Vec3 shadowColor{};
    Vec3 rimLightColor{};
    float radius = 0.0f;
    float shadowRadius = -1.0f;
    float verticalDisplacement = 0.0f;
    float multiplier = 1.0f;
    float shadowFadeStart = 0.3f;
    float shadowFadeEnd = 1.0f;
    float shadowAlpha = 0.65f;
};

// The 53 floats of an emitter's animatable block, in stored order (alphaStart first).
constexpr int kMdlEmitterParams = 53;

struct MdlEmitter
{
    float deadSpace = 0.0f;
    float blastRadius = 0.0f;
    float blastLength = 0.0f;
    int32_t numBranches = 0;
    int32_t controlPtSmoothing = 0;
    int32_t xGrid = 0;
    int32_t yGrid = 0;
    int32_t spawnType = 0;
    std::string update;
    std::string render;
    std::string blend;
    std::string texture;
    std::string chunkName;
    int32_t twoSidedTex = 0;
    int32_t loop = 0;
    int16_t renderOrder = 0;
    uint8_t frameBlending = 0;
    int32_t detonateCode = -1;
    float initialRandomRotation = 0.0f;
    std::array<float, kMdlEmitterParams> params = DefaultParams();
    uint8_t detonate = 0;
    std::vector<Vec3> batchPositions;
    uint32_t flags = 0;

    // percentStart, percentMid, percentEnd 255; blurlength and numcontrolpts 1; the rest 0.
    static std::array<float, kMdlEmitterParams> DefaultParams();
};

struct MdlReference
{
    std::string refModel;
    int32_t reattachable = 0;
    std::string startAnimation = "default";
    float randomSpeed = 0.0f;
    float randomStartTime = 0.0f;
    float scale = 1.0f;
    std::string lightmapPrefix;
};

struct MdlSkin
{
    // Bone slot of every node number (-1 none); inverse bind rotation and translation per node number.
    std::vector<int16_t> boneSlots;
    std::vector<Quat> invBindRotations;
    std::vector<Vec3> invBindTranslations;
    std::vector<int32_t> boneConstantIndices;
    std::array<int16_t, 48> boneNodeNumbers{};
};

struct MdlWeaponTrail
{
    std::array<Vec3, 4> corners{};
    std::array<std::array<float, 2>, 4> cornerUVs{};
    std::array<Vec3, 4> cornerNormals{};
    uint32_t flags = 2;
    float taper = 0.4f;
    float segmentInterval = 0.007f;
    float segmentLife = 0.2f;
    float minDeltaT = 0.01f;
};

struct MdlClothConstraint
{
    int32_t a = 0;
    int32_t b = 0;
    float restDistance = 0.001f;
};

struct MdlClothAttachment
{
    int32_t vertex = 0;
    Vec3 values{};
    std::string name;
};

struct MdlCloth
{
    float friction = 0.0f;
    Vec3 gravity{};
    std::vector<MdlClothConstraint> movableConstraints;
    std::vector<MdlClothAttachment> attachments;
    std::vector<MdlClothConstraint> fixedConstraints;
    std::vector<std::string> collisionVolumes;
    int32_t accuracy = 0;
    float windMultiplier = 1.0f;
    int32_t centreVertex = 0;
    // Rest positions are the mesh's vertex positions; per-vertex face lists are derived from the faces.
};

struct MdlGobNode
{
    uint8_t moveGob = 0;
    uint8_t billBoardGob = 0;
    Vec3 billBoardAxis{};
    float frictionMultiplier = 1.0f;
    float accuracyMultiplier = 1.0f;
    float gravityMultiplier = 1.0f;
};

struct MdlVolume
{
    Vec3 pointA{};
    float radius = 0.0f;
    float clothRadius = 0.0f;
    uint8_t collideWithRoomsOnly = 0;
    uint8_t blockLensFlares = 1;
    Vec3 pointB{};
    Vec3 pointC{};
};

struct MdlDanglyBone
{
    float length = 1.0f;
    float mass = 1.0f;
    float radius = 1.0f;
    float dampening = 0.0f;
    float constraintAngleDegrees = 180.0f;
    float dampeningVariance = 0.0f;
    uint8_t localCollisions = 0;
    Vec3 localGravity{};
    Vec3 globalGravity{};
    std::vector<std::string> collisionVolumes;
};

struct MdlController
{
    int32_t type = 8;
    // 16 for position, 28 for orientation, -1 otherwise; -2 picks it from the type.
    int16_t targetField = -2;
    uint8_t columns = 2;
    // Key times in seconds and every key's values (values per key by the column code).
    std::vector<float> times;
    std::vector<float> values;
};

struct MdlNode
{
    uint32_t kind = kMdlNode;
    std::string name;
    Vec3 position{};
    Quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    float maxAnimDistance = 1e10f;
    std::vector<MdlNode> children;

    // Only the block of the node's kind is written.
    MdlMesh mesh;
    MdlLight light;
    MdlEmitter emitter;
    MdlReference reference;
    MdlSkin skin;
    MdlWeaponTrail trail;
    MdlCloth cloth;
    MdlGobNode gob;
    MdlVolume volume;
    MdlDanglyBone dangly;
    // Animation nodes.
    uint32_t animatedKind = kMdlNode;
    std::vector<MdlController> controllers;
    int32_t visemeIndex = 6;
};

struct MdlEvent
{
    float time = 0.0f;
    std::string name;
    int32_t value = 0;
};

struct MdlAnimation
{
    std::string name;
    float length = 1.0f;
    float transitionTime = 0.25f;
    uint8_t gobAnimation = 0;
    uint8_t sensitive = 0;
    std::string animRoot;
    std::vector<MdlEvent> events;
    // A tree of kAnimNode nodes named after the model's nodes.
    MdlNode root;
};

struct MdlSnap
{
    std::string snapNode;
    std::string referenceNode;
    Vec3 offset{};
    Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct MdlModel
{
    std::string name;
    std::string superModel;
    uint8_t version = 7;
    uint8_t platform = 1;
    uint16_t flags = 0;
    uint8_t fog = 1;
    // Its cloth collides with other gobs' volumes.
    uint8_t clothCollision = 0;
    Vec3 boxMin{-5.0f, -5.0f, -1.0f};
    Vec3 boxMax{5.0f, 5.0f, 10.0f};
    float radius = 7.0f;
    int32_t displayMode = 1;
    float modelFactor = 1.0f;
    std::string markedNode;
    int32_t reserved = 0;
    bool hasRoot = true;
    MdlNode root;
    std::vector<MdlAnimation> animations;
    std::vector<MdlSnap> snaps;
};

struct BuiltModel
{
    Bytes mdl;
    Bytes mdx;
    // Image offsets of the node records by name ("anim/node" for the nodes of an animation), of the
    // animation records by name, and of the node name table.
    std::map<std::string, uint32_t> nodeOffsets;
    std::map<std::string, uint32_t> animationOffsets;
};

// Bytes of the .mdl head in front of the image: image offset + kMdlHeadBytes is the file offset.
constexpr uint32_t kMdlHeadBytes = 20;

// Writes the model. Throws std::invalid_argument for a description the format cannot hold (a name of 32
// characters or more, more than 32767 vertices, a snap or marked node that is not in the tree, a
// controller whose values do not match its keys).
BuiltModel BuildModel(const MdlModel& model);

// Palette register of a skin's bone slot: 18 + 3 * slot for slots 0 to 16, 45 + 3 * slot above.
int16_t MdlBoneRegister(int slot);

} // namespace veskwriters

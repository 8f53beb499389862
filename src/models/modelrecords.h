// Model records: the in-memory form of every model the engine draws.
//
// A model is one tree of node records under a Model head, with a name table, animations (each a
// Animation with a tree of AnimNode records of its own) and a few lists. The first word of every node
// record, its NodeKind, says which record it is. The records are shared, read-only data of every instance
// of a model: gobs (models/gob.h) own trees of parts that point at them.
//
// The binary model file (models/binarymodelreader.h) is a memory image of these records with 32-bit
// offsets in place of pointers. This is a 64-bit program, so the reader does not use the image in place: it
// reads every field at its byte offset and builds these native records, which hold real pointers and
// standard containers. Field names and defaults follow the file's records; their byte offsets are the
// reader's business.
//
// Ownership: a head owns its root node; a node owns its children (destroyed with it, last first); a Model
// owns its animations. Everything else (owner, parent, snap and marked-node pointers) only refers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/vectormath.h"

class Texture;
class Material;
struct EngineFile;
struct Model;
struct Animation;
class Part;

// ---- Node kinds ------------------------------------------------------------------------------------------

// The kind word is a set of bits with bit 0 in every kind. A record is of kind K when (kind & K) == K; the
// readers and the part factory switch on the exact values below.
enum NodeKind : uint32_t
{
    kNodeBase = 0x1,
    kNodeLight = 0x3,
    kNodeEmitter = 0x5,
    kNodeCamera = 0x9,
    kNodeReference = 0x11,
    kNodeMesh = 0x21,
    kNodeSkin = 0x61,
    kNodeAabb = 0x221,
    kNodeTrigger = 0x401,
    kNodeWeaponTrail = 0x821,
    kNodeGob = 0x1001,
    kNodeCdVolume = 0x2001, // only a pattern: the three collision volumes below carry it
    kNodeCloth = 0x4021,
    kNodeCdSphere = 0x6001,
    kNodeCdSegment = 0xA001,
    kNodeDanglyBone = 0x20001,
    kNodeCdQuad = 0x22001,
    kNodeAnim = 0x40001,
};

// "maxanimdistance" of a node that neither it nor a supermodel's node of its name sets.
constexpr float kMaxAnimDistanceInherit = 1e10f;

// ---- Model heads -----------------------------------------------------------------------------------------

struct ModelNode;
struct LightNode;

// Low 7 bits of a head's kind byte; bit 7 marks a head loaded from a binary file.
enum ModelHeadKind : uint8_t
{
    kHeadPlain = 1,
    kHeadModel = 2,
    kHeadAnimation = 5,
    kHeadFromBinary = 0x80,
};

// The head shared by models and animations.
struct ModelBase
{
    ModelBase() = default;
    ModelBase(const ModelBase&) = delete;
    ModelBase& operator=(const ModelBase&) = delete;
    // Frees the memory of the head and its node tree only: resources are given back by Destroy.
    virtual ~ModelBase();

    // Frees the record's contents (models/modelrelease.cpp): the model or the animation routine.
    void (*m_pfnDestroy)(ModelBase* head) = nullptr;
    char m_szName[32] = {};
    std::unique_ptr<ModelNode> m_pRoot;
    // Nodes created so far; a new node's m_nNodeNumber is this value.
    int32_t m_nNodeCount = 0;
    // The light nodes of the model (their flare textures are released with it).
    std::vector<LightNode*> m_aLights;
    // Vertex and index buffer handles that belong to the model and are released with it.
    std::vector<int32_t> m_aBuffers;
    uint8_t m_nKindByte = kHeadPlain;

    uint8_t GetKind() const { return uint8_t(m_nKindByte & 0x7F); }
    bool IsFromBinary() const { return (m_nKindByte & kHeadFromBinary) != 0; }

    // The head's kind byte without the binary bit.
    static uint8_t GetKind(const ModelBase* head) { return head ? head->GetKind() : 0; }
    // One more holder of a model; the new count.
    static int32_t AddRef(ModelBase* head);
    // One holder fewer; the last one destroys the head. The new count.
    static int32_t Release(ModelBase* head);
    // Gives back everything the head holds and deletes it (models/modelrelease.cpp). Nothing for null.
    static void Destroy(ModelBase* head);
    // The member teardown of a model made by code: its animations, name table, snaps and lists.
    static void FreeMembers(Model* model);
};

// An animation event: a name fired at a time.
struct TimedAnimationEvent
{
    float m_fTime = 0.0f;
    char m_szName[32] = {};
    int32_t m_nValue = 0;
};

// A node paired with a reference node, and its offset and rotation relative to that node; the animation
// transitions of the scene engine read them.
struct TransitionSnap
{
    ModelNode* m_pSnapNode = nullptr;
    ModelNode* m_pReferenceNode = nullptr;
    Vector m_vOffset;
    Quaternion m_qRotation;
};

// Model flag bits.
enum ModelFlag : uint16_t
{
    kModelEmitterRadiusBounds = 0x1,
    kModelCharacterFade = 0x4,
    kModelCharacterFade2 = 0x20,
    kModelSplit = 0x100,
    kModelLightingSort = 0x800,
};

// Streams and pools of a model's packed vertex buffers (models/vertexpacking.h).
constexpr int kVertexStreams = 4;
constexpr int kVertexPools = 3;
constexpr int kStreamBufferSlots = kVertexStreams * kVertexPools;

struct Model : ModelBase
{
    Model();
    ~Model() override;

    // The model's own animation of the name (any case); else, with `follow`, its supermodels'; else the
    // model's own "default". A supermodel's "default" is thus found before the asking model's own. Defined
    // with the scene's animation lookup (scene/animlookup.cpp).
    Animation* FindAnimation(const char* name, bool follow) const;

    uint16_t m_nModelFlags = 0;
    // 1: fogged; 0: the model's emitters draw without fog.
    uint8_t m_nFogFlag = 1;
    // Non-zero: the model's cloth is pushed out of other gobs' volumes (the byte after the fog flag).
    uint8_t m_bClothCollision = 0;
    // Holders: gobs, attaching and animation-model gobs, models using it as supermodel, the scene.
    int32_t m_nRefCount = 0;
    std::vector<std::unique_ptr<Animation>> m_aAnimations;
    Model* m_pSuperModel = nullptr;
    Vector m_vBoxMin{-5.0f, -5.0f, -1.0f};
    Vector m_vBoxMax{5.0f, 5.0f, 10.0f};
    float m_fRadius = 7.0f;
    int32_t m_nDisplayMode = 1;
    float m_fModelFactor = 1.0f;
    char m_szSuperModel[32] = {};
    // A node of the tree that the scene's animation code compares parts against; may be null.
    ModelNode* m_pMarkedNode = nullptr;
    // The vertex buffer of stream 0 (for a binary model: of the last pool that holds stream 0), -1 none.
    int32_t m_hVertexBuffer = -1;
    // The stream-buffer table, stream * 3 + pool, -1 for an unused pair; empty for a model made by code.
    std::vector<int32_t> m_pStreamBuffers;
    // Carried through loading unchanged.
    int32_t m_nReserved = 0;
    // The .mdx file of a binary load; it stays open until the model is destroyed.
    EngineFile* m_pMdxFile = nullptr;
    std::vector<std::string> m_aNames;
    uint8_t m_bHasAnimatedUV = 0;
    std::vector<TransitionSnap> m_aSnaps;
    // Numbered at construction from 1: the render sort key groups the gobs of one model by it (an address
    // would not fit the key on this build, and would make the draw order differ from run to run).
    uint32_t m_nSortSerial = 0;

    // Appends a buffer handle that is released with the model.
    static void AddBufferHandle(Model* model, int32_t handle);
    // Empties the light list and the buffer list without releasing what they name.
    static void ForgetArrays(Model* model);
    // Releases the flare textures of the light list and every buffer of the buffer list, and empties both;
    // the first step of destroying a model loaded from a binary file.
    static void ReleaseDeviceResources(Model* model);
};

struct Animation : ModelBase
{
    Animation();

    // One line of a text animation block (models/animationparse.cpp): "animlength"/"length" and
    // "transtime" seconds, "animroot" name, "isGobAnimation" and "sensitive" switches, and
    // "event <time> <name> [<value>]" (kept sorted by time). 1 when the line was taken; 0 for other
    // keywords, and with a warning for a value that does not read (the field keeps its value) or a "node"
    // line, which needs the text node reader.
    int ParseLine(const char* line);

    float m_fLength = 1.0f;
    float m_fTransitionTime = 0.25f;
    uint8_t m_bGobAnimation = 0;
    uint8_t m_bSensitive = 0;
    // Name of the node at which the animation applies.
    char m_szAnimRoot[32] = {};
    // Sorted by time.
    std::vector<TimedAnimationEvent> m_aEvents;
    Model* m_pModel = nullptr;
    int32_t m_nReserved = 0;
};

// The record when the head's kind byte says so, else null.
Model* AsModel(ModelBase* head);
const Model* AsModel(const ModelBase* head);
Animation* AsAnimation(ModelBase* head);

// ---- Node records ----------------------------------------------------------------------------------------

// The head of every node record. `m_nRecordKind` is the exact kind the record was made as (which of the
// structures below it is); `m_nKind` is the kind word, which doubles as the released marker (0 once the
// node's resources were given back).
struct ModelNode
{
    explicit ModelNode(uint32_t kind = kNodeBase) : m_nKind(kind), m_nRecordKind(kind) {}
    ModelNode(const ModelNode&) = delete;
    ModelNode& operator=(const ModelNode&) = delete;
    // Frees the memory of the subtree, children last first. Resources are given back elsewhere.
    virtual ~ModelNode();

    uint32_t m_nKind;
    const uint32_t m_nRecordKind;
    int16_t m_nNodeNumber = 0;
    int16_t m_nNameIndex = 0;
    ModelBase* m_pOwner = nullptr;
    ModelNode* m_pParent = nullptr;
    Vector m_vPosition;
    Quaternion m_qOrientation;
    // Owned, in file order.
    std::vector<ModelNode*> m_apChildren;
    float m_fScale = 1.0f;
    float m_fMaxAnimDistance = kMaxAnimDistanceInherit;

    int32_t ChildCount() const { return int32_t(m_apChildren.size()); }

    // Laying this node of an animation over its matched part (scene/animapply.cpp); times and weight as for
    // the free ApplyAnimation. Only animation nodes do anything. A part that carries its gob (a gob node
    // part inside a gob) takes the motion node's step; every other part gets the controllers.
    void ApplyAnimation(Part* part, uint8_t byte, float fromTime, float toTime, float weight) const;
    // Each controller in order, then, while a root-motion instance is applied, its root-motion report.
    void ApplyControllers(Part* part, float fromTime, float toTime, float weight) const;
    // The controllers, then the part's turn and move (when its moves-the-gob byte is set) handed on to the
    // gob's orientation and position; the part keeps its new local transform. The byte is not used.
    void ApplyMotionNode(Part* part, uint8_t byte, float fromTime, float toTime, float weight) const;
};

// A fresh node head: kind 1, number and name index 0, no parent or children, identity transform, scale 1
// and the inherited animation distance. The owner is kept.
void InitNodeHead(ModelNode* node);

struct LightNode : ModelNode
{
    LightNode() : ModelNode(kNodeLight) {}

    float m_fFlareRadius = 0.0f;
    // One texture reference per flare texture name, resolved at load.
    std::vector<Texture*> m_apFlareTextures;
    std::vector<float> m_afFlareSizes;
    std::vector<float> m_afFlarePositions;
    std::vector<Vector> m_avFlareColorShifts;
    std::vector<std::string> m_aFlareTextureNames;
    int32_t m_nLightPriority = 5;
    int32_t m_nAmbientOnly = 0;
    int32_t m_nAffectType = 2;
    int32_t m_nShadow = 1;
    int32_t m_nFlareHitCheck = 1;
    int32_t m_nFadingLight = 1;
    int32_t m_nSceneAmbientOnly = 0;
    Vector m_vColor;
    Vector m_vShadowColor;
    Vector m_vRimLightColor;
    float m_fRadius = 0.0f;
    float m_fShadowRadius = -1.0f;
    float m_fVerticalDisplacement = 0.0f;
    float m_fMultiplier = 1.0f;
    float m_fShadowFadeStart = 0.3f;
    float m_fShadowFadeEnd = 1.0f;
    float m_fShadowAlpha = 0.65f;
};

// The emitter's animatable parameters, in their stored order (the controller codes of
// models/controllercodes.h address them in this order).
enum EmitterParam : int
{
    kEmitAlphaStart,
    kEmitAlphaMid,
    kEmitAlphaEnd,
    kEmitSizeStart,
    kEmitSizeMid,
    kEmitSizeEnd,
    kEmitSizeStartY,
    kEmitSizeMidY,
    kEmitSizeEndY,
    kEmitPercentStart,
    kEmitPercentMid,
    kEmitPercentEnd,
    kEmitColorStart, // three floats each
    kEmitColorEnd = kEmitColorStart + 3,
    kEmitColorMid = kEmitColorEnd + 3,
    kEmitFrameStart = kEmitColorMid + 3,
    kEmitFrameEnd,
    kEmitBirthrate,
    kEmitBounceCo,
    kEmitCombineTime,
    kEmitDrag,
    kEmitFps,
    kEmitMass,
    kEmitGrav,
    kEmitLifeExp,
    kEmitP2PBezier2,
    kEmitP2PBezier3,
    kEmitParticleRot,
    kEmitRandVel,
    kEmitSpread,
    kEmitThreshold,
    kEmitVelocity,
    kEmitXSize,
    kEmitYSize,
    kEmitBlurLength,
    kEmitLightningDelay,
    kEmitLightningRadius,
    kEmitLightningScale,
    kEmitLightningSubDiv,
    kEmitLightningZigzag,
    kEmitRandomBirthRate,
    kEmitTargetSize,
    kEmitNumControlPts,
    kEmitControlPtRadius,
    kEmitControlPtDelay,
    kEmitTangentSpread,
    kEmitTangentLength,
    kEmitterParamCount,
};

// Emitter flag bits.
enum EmitterFlag : uint32_t
{
    kEmitterP2P = 0x1,
    kEmitterP2PSel = 0x2,
    kEmitterAffectedByWind = 0x4,
    kEmitterTinted = 0x8,
    kEmitterBounce = 0x10,
    kEmitterRandom = 0x20,
    kEmitterInherit = 0x40,
    kEmitterInheritVel = 0x80,
    kEmitterInheritLocal = 0x100,
    kEmitterSplat = 0x200,
    kEmitterInheritPart = 0x400,
    kEmitterRandom2 = 0x1000,
    kEmitterDistortion = 0x2000,
    kEmitterAlwaysAnimates = 0x4000,
    kEmitterSortGob = 0x8000,
    kEmitterSortParticle = 0x10000,
};

struct EmitterNode : ModelNode
{
    EmitterNode();

    float m_fDeadSpace = 0.0f;
    float m_fBlastRadius = 0.0f;
    float m_fBlastLength = 0.0f;
    int32_t m_nNumBranches = 0;
    int32_t m_nControlPtSmoothing = 0;
    int32_t m_nXGrid = 0;
    int32_t m_nYGrid = 0;
    int32_t m_nSpawnType = 0;
    char m_szUpdate[32] = {};
    char m_szRender[32] = {};
    char m_szBlend[32] = {};
    char m_szTexture[32] = {};
    char m_szChunkName[16] = {};
    int32_t m_nTwoSidedTex = 0;
    int32_t m_nLoop = 0;
    int16_t m_nRenderOrder = 0;
    uint8_t m_bFrameBlending = 0;
    int32_t m_nDetonateCode = -1;
    float m_fInitialRandomRotation = 0.0f;
    float m_afParams[kEmitterParamCount] = {};
    uint8_t m_bDetonate = 0;
    std::vector<Vector> m_avBatchPositions;
    uint32_t m_nFlags = 0;
};

// The emitter flag queries the scene's render list asks.
bool IsAlwaysAnimated(const EmitterNode* node);
bool IsGobSorted(const EmitterNode* node);
bool IsParticleSorted(const EmitterNode* node);

struct ReferenceNode : ModelNode
{
    ReferenceNode() : ModelNode(kNodeReference) {}

    char m_szRefModel[32] = {};
    int32_t m_nReattachable = 0;
    char m_szStartAnimation[32] = "default";
    float m_fRandomSpeed = 0.0f;
    float m_fRandomStartTime = 0.0f;
    float m_fScale = 1.0f;
    char m_szLightmapPrefix[32] = {};
};

struct MeshFace
{
    Vector m_vNormal;
    // -normal . first vertex, so that normal . p + offset = 0 on the face's plane.
    float m_fPlaneOffset = 0.0f;
    int32_t m_nSurfaceMaterial = 0;
    int16_t m_anVertex[3] = {};
};

// Where one mesh's packed vertices lie in the model's stream buffers.
struct VertexStreamTable
{
    int32_t offset[kVertexStreams] = {};
    int32_t stride[kVertexStreams] = {};
    int32_t size[kVertexStreams] = {};
    // 0, 1 or 2; -1 when the mesh has no such stream.
    int32_t pool[kVertexStreams] = {};
};

// Mesh render flags.
enum MeshRenderFlag : uint16_t
{
    kMeshAnimateUV = 0x1,
    kMeshLightmapped = 0x2,
    kMeshBackground = 0x4,
    kMeshBeaming = 0x8,
    kMeshRender = 0x10,
};

// The stride a packed mesh keeps: its vertices were packed and are not packed again.
constexpr int32_t kVertexStridePacked = -22222;

// Components of a mesh's m_aComponentOffset.
enum MeshComponent : int
{
    kCompPosition,
    kCompNormal,
    kCompColour,
    kCompTex0,
    kCompTex1,
    kCompTex2,
    kCompTex3,
    kCompTangent,
    kCompUnused8,
    kCompUnused9,
    kCompUnused10,
    kCompVertexAlpha,
    kMeshComponentCount,
};

// The common part of every mesh kind.
struct MeshNode : ModelNode
{
    MeshNode() : MeshNode(kNodeMesh) {}
    explicit MeshNode(uint32_t kind);
    ~MeshNode() override;

    std::vector<MeshFace> m_aFaces;
    Vector m_vBoxMin;
    Vector m_vBoxMax;
    float m_fRadius = 0.0f;
    Vector m_vCentre;
    int32_t m_nTransparencyHint = 0;
    uint16_t m_nRenderFlags = kMeshRender;
    int16_t m_nShadow = 0;
    // Light-map texture name.
    char m_szTexture1[32] = {};
    int32_t m_nIndexCount = 0;
    int32_t m_nIndexDataOffset = 0;
    int32_t m_hIndexBuffer = -1;
    // 3 triangle list, 4 triangle strip.
    int32_t m_nPrimitiveType = 3;
    float m_afUVDirection[2] = {};
    // The scrolled coordinates (u, v per vertex) of an "animateuv" mesh, taken from its stream at the first
    // scroll: the scroll adds to these, not to what the buffer hands back.
    std::vector<float> m_afScrolledUV;
    // Bytes per source vertex, -1 none; kVertexStridePacked once packed.
    int32_t m_nVertexStride = -1;
    uint32_t m_nVertexFormat = 0;
    int32_t m_aComponentOffset[kMeshComponentCount];
    int16_t m_nVertexCount = 0;
    int16_t m_nTexCoordSets = 0;
    // In the file: offset of the source vertices in the model's vertex data; after packing: the byte
    // offset of the mesh's stream 0 in its buffer.
    int32_t m_nVertexDataOffset = 0;
    // Shared material (counted reference), null for none.
    Material* m_pMaterial = nullptr;
    int32_t m_nMaterialId = -1;
    int32_t m_nMaterialGroupId = 0;
    Vector m_vSelfIllumColor;
    float m_fAlpha = 1.0f;
    float m_fTextureWCoord = 0.0f;
    std::unique_ptr<VertexStreamTable> m_pStreamTable;
    int32_t m_nPushBufferOffset = 0;
    int32_t m_nPushBufferSize = 0;
};

struct SkinNode : MeshNode
{
    SkinNode() : MeshNode(kNodeSkin) {}

    // Byte offsets of the bone weights and indices inside a stream-1 vertex, -1 none.
    int32_t m_nWeightOffset = -1;
    int32_t m_nBoneIndexOffset = -1;
    // Bone slot of every node number of the model, -1 none.
    std::vector<int16_t> m_anBoneSlots;
    // Per node number: inverse bind rotation and translation.
    std::vector<Quaternion> m_aqInvBindRotations;
    std::vector<Vector> m_avInvBindTranslations;
    std::vector<int32_t> m_anBoneConstantIndices;
    // Node number of each bone slot.
    int16_t m_anBoneNodeNumbers[48] = {};
};

// A node of a walk mesh's box tree.
struct AabbNode
{
    Vector m_vBoxMin;
    Vector m_vBoxMax;
    AabbNode* m_pFirstChild = nullptr;
    AabbNode* m_pSecondChild = nullptr;
    // -1 for an inner node.
    int32_t m_nFace = -1;
    int32_t m_nNearMask = 0;
};

struct AabbMeshNode : MeshNode
{
    AabbMeshNode() : MeshNode(kNodeAabb) { m_nRenderFlags = uint16_t(m_nRenderFlags & ~kMeshRender); }

    // Every node of the box tree, the root first; the children point into this block.
    std::vector<AabbNode> m_aAabbNodes;
    std::vector<Vector> m_avWalkVertices;
    std::vector<std::array<float, 2>> m_aWalkUVs;
    std::vector<float> m_afPuddleFaces;

    AabbNode* GetAabbRoot() { return m_aAabbNodes.empty() ? nullptr : &m_aAabbNodes.front(); }
};

// Weapon trail flag bits.
enum WeaponTrailFlag : uint32_t
{
    kTrailAdditiveBlend = 0x1,
    kTrailSplines = 0x2,
};

struct WeaponTrailNode : MeshNode
{
    WeaponTrailNode() : MeshNode(kNodeWeaponTrail) {}

    Vector m_avCorners[4];
    float m_afCornerUVs[4][2] = {};
    Vector m_avCornerNormals[4];
    uint32_t m_nTrailFlags = kTrailSplines;
    float m_fTaper = 0.4f;
    float m_fSegmentInterval = 0.007f;
    float m_fSegmentLife = 0.2f;
    float m_fMinDeltaT = 0.01f;
};

struct ClothConstraint
{
    int32_t m_nVertexA = 0;
    int32_t m_nVertexB = 0;
    float m_fRestDistance = 0.001f;
};

struct ClothAttachment
{
    int32_t m_nVertex = 0;
    float m_afValues[3] = {};
    char m_szName[32] = {};
};

struct ClothNode : MeshNode
{
    ClothNode() : MeshNode(kNodeCloth) {}

    float m_fFriction = 0.0f;
    Vector m_vGravity;
    std::vector<ClothConstraint> m_aMovableConstraints;
    std::vector<ClothAttachment> m_aAttachments;
    std::vector<ClothConstraint> m_aFixedConstraints;
    // Names of the collision volumes the cloth collides with.
    std::vector<std::string> m_aCollisionVolumes;
    // Per vertex: the faces that use it.
    std::vector<std::vector<int32_t>> m_aVertexFaces;
    int32_t m_nAccuracy = 0;
    float m_fWindMultiplier = 1.0f;
    int32_t m_nCentreVertex = 0;
    std::vector<std::array<int32_t, 3>> m_aCornerLists;
    std::vector<Vector> m_avVertexVectors;
    // Rest position of every vertex.
    std::vector<Vector> m_avRestPositions;
    std::vector<int32_t> m_anDistinctVertices;
    // Set while a cloth part draws from the model's shared vertex buffer.
    uint8_t m_bBufferTaken = 0;
    int32_t m_nReserved = 0;

    // The vertex buffer a new cloth part of this node draws from, and the offset of its stream 0 there:
    // the first part draws from the model's buffer in place, every other part gets a copy of its own
    // (offset 0). -1 when the node has no packed vertices or the copy cannot be made.
    static int32_t TakeVertexBuffer(ClothNode* node, int32_t* outOffset);
};

struct GobNode : ModelNode
{
    GobNode() : ModelNode(kNodeGob) {}

    uint8_t m_bMoveGob = 0;
    uint8_t m_bBillBoardGob = 0;
    Vector m_vBillBoardAxis;
    float m_fFrictionMultiplier = 1.0f;
    float m_fAccuracyMultiplier = 1.0f;
    float m_fGravityMultiplier = 1.0f;
};

// The common part of the three collision volumes.
struct CdVolumeNode : ModelNode
{
    explicit CdVolumeNode(uint32_t kind) : ModelNode(kind) {}

    Vector m_vPointA;
    float m_fRadius = 0.0f;
    float m_fClothRadius = 0.0f;
    uint8_t m_bCollideWithRoomsOnly = 0;
    uint8_t m_bBlockLensFlares = 1;
};

struct CdSphereNode : CdVolumeNode
{
    CdSphereNode() : CdVolumeNode(kNodeCdSphere) {}
};

struct CdSegmentNode : CdVolumeNode
{
    CdSegmentNode() : CdVolumeNode(kNodeCdSegment) {}
    Vector m_vPointB;
};

struct CdQuadNode : CdVolumeNode
{
    CdQuadNode() : CdVolumeNode(kNodeCdQuad) {}
    Vector m_vPointB;
    Vector m_vPointC;
};

struct DanglyBoneNode : ModelNode
{
    DanglyBoneNode() : ModelNode(kNodeDanglyBone) {}

    float m_fLength = 1.0f;
    float m_fMass = 1.0f;
    float m_fRadius = 1.0f;
    float m_fDampening = 0.0f;
    // Cosine of the constraint angle, and its sine times the length.
    float m_fConstraintCos = -1.0f;
    float m_fConstraintSinLength = 0.0f;
    float m_fDampeningVariance = 0.0f;
    float m_fInverseMass = 1.0f;
    uint8_t m_bLocalCollisions = 0;
    Vector m_vLocalGravity;
    Vector m_vGlobalGravity;
    std::vector<std::string> m_aCollisionVolumes;
};

// Column codes of a controller (low 4 bits).
enum ControllerColumns : uint8_t
{
    kColumnsFloat = 1,
    kColumnsVector = 2,
    kColumnsQuaternion = 3,
    kColumnsPacked32 = 4,
    kColumnsPacked64 = 5,
    kColumnsBezierMark = 0x10,
};

struct AnimNode;
class Part;

// One controller of an animation node, as it lies in the node's controller array: it animates one value of
// the target part from consecutive keys in the node's key-time and value arrays. The evaluation operations
// are the scene's (scene/animcontroller.cpp).
struct Controller
{
    // Offset of the animated value inside the target part (8 position, 20 orientation, 36 scale, ...).
    int32_t m_nTargetOffset = 0;
    // Offset of the driven ModelNode field in the file's record (16 position, 28 orientation), -1 none.
    int16_t m_nBaseOffset = -1;
    // Key count and the indices of the first key tick and the first value word; unsigned, as the file has
    // them, so a node may hold up to 65535 keys and values.
    uint16_t m_nKeyCount = 0;
    uint16_t m_nFirstKey = 0;
    uint16_t m_nFirstValue = 0;
    // Low 4 bits the value kind, bits 4-5 the interpolation.
    uint8_t m_nType = 0;

    bool IsBezier() const { return (m_nType & 0x30) == kColumnsBezierMark; }

    // The key search: index of the first key whose tick is at least the time's tick (0 before the first key,
    // the key count after the last) and the fraction from the previous key, in steps of one tick. Times are
    // taken within 0..256 seconds.
    void FindKey(float time, const AnimNode& node, int32_t* outIndex, float* outFraction) const;
    // Key `key` (clamped to the keys) of a quaternion controller (kinds 3, 4, 5); false for other kinds.
    bool GetQuaternionKey(int32_t key, const AnimNode& node, Quaternion* out) const;
    // 1 and the value for a controller of the kind, else 0 and nothing written.
    int EvaluateFloat(float time, const AnimNode& node, float* out) const;
    int EvaluateVector(float time, const AnimNode& node, Vector* out) const;
    // Slerp between keys, or the quaternion Bezier; interpolation codes 2 and 3 are not evaluated.
    int EvaluateQuaternion(float time, const AnimNode& node, Quaternion* out) const;
    // Pose sampling for facial tracks: `pairs` holds pairByteCount / 2 pairs of (time byte, weight byte), the
    // frames are at 24 a second and `blend` mixes frame B into A. The float form answers base x (1 - sum of
    // weights) + weighted keys; the vector form an offset from the key at time 0.
    int SampleFloatWeighted(const uint8_t* pairs, const AnimNode& node, int32_t pairByteCount, int32_t frameA,
                            int32_t frameB, float* out, float blend) const;
    int SampleVectorWeighted(const uint8_t* pairs, const AnimNode& node, int32_t pairByteCount, int32_t frameA,
                             int32_t frameB, Vector* out, float blend) const;

    // Application to a part (scene/animapply.cpp). Blends the value at the to time (or, for a from time at
    // or above -95, the blend of the values at both times) into the part's target field by the weight.
    void Apply(Part* part, const AnimNode& node, float fromTime, float toTime, float weight) const;
    // While a root-motion instance is applied: the keys of a position or orientation controller crossed
    // between the two times, each sent to the part's gob as a root-motion step, then the remainder.
    void ReportRootMotion(Part* part, const AnimNode& node, float fromTime, float toTime) const;
    void ReportRootMotionKey(Part* part, const AnimNode& node, int32_t key, float timeStep) const;
};
// The model loader's name for the record.
using NodeController = Controller;

// Floats one key of the controller takes in the key-value array (0 for an unknown column code).
int ControllerValuesPerKey(const NodeController& controller);

struct AnimNode : ModelNode
{
    AnimNode() : ModelNode(kNodeAnim) {}

    // Kind of the model node this node animates (chooses the controller codes).
    uint32_t m_nAnimatedKind = kNodeBase;
    std::vector<NodeController> m_aControllers;
    // Key times of all controllers, seconds x 256 truncated.
    std::vector<int16_t> m_anKeyTimes;
    std::vector<float> m_afKeyValues;
    int32_t m_nVisemeIndex = 6;
};

// ---- Kind tests ------------------------------------------------------------------------------------------

// Each returns the record when (m_nKind & mask) == mask and the record is of that structure, else null.
// The second condition matters for the quad volume, whose kind bits include the dangly bone's: it is no
// dangly-bone record, and a test must never hand out a record as a structure it is not.
MeshNode* AsMesh(ModelNode* node);
SkinNode* AsSkin(ModelNode* node);
AabbMeshNode* AsAabbMesh(ModelNode* node);
WeaponTrailNode* AsWeaponTrail(ModelNode* node);
ClothNode* AsCloth(ModelNode* node);
LightNode* AsLight(ModelNode* node);
EmitterNode* AsEmitter(ModelNode* node);
ModelNode* AsCamera(ModelNode* node);
ReferenceNode* AsReference(ModelNode* node);
GobNode* AsGobNode(ModelNode* node);
CdVolumeNode* AsCdVolume(ModelNode* node);
CdSphereNode* AsCdSphere(ModelNode* node);
CdSegmentNode* AsCdSegment(ModelNode* node);
CdQuadNode* AsCdQuad(ModelNode* node);
DanglyBoneNode* AsDanglyBone(ModelNode* node);
AnimNode* AsAnimNode(ModelNode* node);
inline const MeshNode* AsMesh(const ModelNode* node)
{
    return AsMesh(const_cast<ModelNode*>(node));
}
inline bool IsMesh(const ModelNode* node)
{
    return AsMesh(node) != nullptr;
}
inline bool IsGobNode(const ModelNode* node)
{
    return AsGobNode(const_cast<ModelNode*>(node)) != nullptr;
}
inline bool IsCdVolume(const ModelNode* node)
{
    return AsCdVolume(const_cast<ModelNode*>(node)) != nullptr;
}

// A new, default record of the structure for an exact kind; a plain ModelNode carrying the kind for a
// kind that has no structure of its own.
std::unique_ptr<ModelNode> MakeNodeRecord(uint32_t exactKind);

// The node's name: entry m_nNameIndex of its model's name table (for a node of an animation, of the
// animation's model); "" when there is none.
const char* GetNodeName(const ModelNode* node);

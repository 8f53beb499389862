// The part classes by node kind: per-instance copies of a node's parameters (what animation controllers
// change), per-instance resources (own material, light-map texture, simulated cloth vertices, an
// instanced reference gob) and the type query each answers.
//
// The factory (models/part.h) chooses the class by the node's exact kind. The skin part's deformation
// (render/skinrender.cpp) and the emitter parts' particles are not here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/enginearray.h"
#include "models/emitterpart.h"
#include "models/part.h"
#include "scene/lightmanager.h"
#include "scene/scenegob.h"

class IScene;
class Particle;
class Texture;
struct AnimationEventListener;
struct EmitterNode;
struct LightNode;
struct MeshNode;
struct ReferenceNode;

// A light part is one of the scene's lights: the light manager and the render list hold it as a
// SceneLight, whose values SyncSceneLight refreshes from the part's (animated) ones.
class LightPart : public Part, public SceneLight
{
public:
    explicit LightPart(ModelNode* node) : Part(node) {}
    // Leaves the render list and the light manager of its gob's scene; weak references read null after.
    ~LightPart() override;

    LightPart* AsLightPart() override { return this; }
    // Tells the gob that it carries a light.
    void OnAttachToGob() override;
    // The current colour becomes the light's colour.
    void BeginRender() override;
    void CopyFromNode() override;

    LightNode* GetLightNode() const;
    // Copies colour, radius, flags and priority into the scene-light values, and the world position
    // (with `worldPosition`) or, without a gob, the local one.
    void SyncSceneLight(const Vector* worldPosition);

    Vector m_vColor;
    float m_fRadius = 0.0f;
    int32_t m_nShadow = 0;
    float m_fShadowRadius = -1.0f;
    Vector m_vShadowColor;
    float m_fShadowAlpha = 1.0f;
    float m_fVerticalDisplacement = 0.0f;
    int32_t m_nAmbientOnly = 0;
    int32_t m_nAffectType = 0;
    // When not 0 the dynamic-light sorting uses it in place of the node's priority.
    int32_t m_nPriorityOverride = 0;
    float m_fMultiplier = 1.0f;
    int32_t m_nSceneAmbientOnly = 0;
    Vector m_vRimLightColor;
    float m_fShadowFadeStart = 0.0f;
    float m_fShadowFadeEnd = 0.0f;
};

// The emitter parts live in models/emitterpart.h.

class CameraPart : public Part
{
public:
    explicit CameraPart(ModelNode* node) : Part(node) {}
    CameraPart* AsCameraPart() override { return this; }
};

class ReferencePart : public Part
{
public:
    explicit ReferencePart(ModelNode* node) : Part(node) {}
    // Destroys the instanced gob.
    ~ReferencePart() override;

    ReferencePart* AsReferencePart() override { return this; }

    // The gob instanced from the referenced model (owned), null until instanced or when it did not load.
    Gob* m_pInstancedGob = nullptr;
};

// A mesh part is also a mesh of the scene: the pieces a room model is cut into reach the render list as
// mesh parts without a gob, drawn in world space.
class MeshPart : public Part, public ISceneMesh
{
public:
    explicit MeshPart(ModelNode* node);
    // Drops the own material and the light-map texture.
    ~MeshPart() override;

    MeshPart* AsMeshPart() override { return this; }
    MeshNode* GetMeshNode() const;

    // The part's own material: the one already made for a node material of the same id, or a new copy of
    // the node's material. False when the node has no material.
    bool MakeOwnMaterial(OwnMaterialLists& lists) override;
    // Replaces the own material (null allowed); true.
    bool SetMaterial(Material* material) override;
    void SetDiffuse(OwnMaterialLists& lists, const Vector& colour) override;
    void SetAmbient(OwnMaterialLists& lists, const Vector& colour) override;
    // Stored only when value² <= 1.
    void SetFalloff(OwnMaterialLists& lists, float value) override;
    // Stored only for 0 <= value <= 1.
    void SetCubeMultiplier(OwnMaterialLists& lists, float value) override;
    // Stored only for value >= 0.
    void SetBumpCoordMultiplier(OwnMaterialLists& lists, float value) override;

    // The node's triangles (index list or strip) from the packed stream 0, each scaled, crossed front to
    // back; with the query's box mode the node's box instead (models/gob_segment.cpp).
    int HitTestGeometry(const Vector& p0, Vector* p1, Vector* out, SceneQuery* query, float scale) override;
    // Box of the node's vertices; nothing when the box is empty or the part is all but transparent.
    int GetBoundsShape(Vector* a, Vector* b, float* radius, int flag) override;
    bool GetBoundingSphere(Vector* centre, float* radius) override;
    void CopyFromNode() override;

    // Render operations (render/modelrender.cpp).
    // Alpha above 0.001, the node's "render" flag and vertices, and not left out by the gob's part set.
    bool IsVisible() override;
    // Fog, blend and the part colours (vertex-shader registers 93 to 95).
    void BeginRender() override;
    // Whether BeginRender adds the scene ambient: the part has a gob that is the first half of a split
    // model, or whose model does not sort by lighting and that is not the second half.
    bool IsLitBySceneAmbient() const;
    void EndRender() override;
    // Draws through the render path of the material's path id.
    void Render(bool setupOnly) override;
    // Binds the node's packed streams of pools 0 and 1 from the model's stream buffers.
    virtual void BindVertexStreams();
    // One translucent part on its own: back faces first, then front faces (once, culling off, for
    // fabric and parts without a material).
    void RenderTwoPass(bool setupOnly);
    // Draws the mesh twice into the stencil buffer with the extruding program.
    void RenderShadowVolume(const Vector& light, float value, ShadowVolumeRecord* out, int flag) override;
    // Binds the streams and draws the node's indices.
    virtual void PushPrimitives();
    // A debug line list of the vertex normals: a red end at each vertex, a white one a normal's length
    // along it (positions and normals read from the packed stream 0).
    virtual void DrawNormals();
    // Whether (x, y, z) lies nearer the part's local position than distance + 2.
    virtual bool IsNear(float x, float y, float z, float distance) const;

    virtual void SetTextureRotation(float angle) { m_fTextureRotation = angle; }
    virtual float GetTextureRotation() const { return m_fTextureRotation; }
    // The texture matrix turned by the rotation angle around the draw; nothing at angle 0.
    virtual void PushTextureRotation();
    virtual void PopTextureRotation();

    // Whether the part must be drawn in the translucent pass; the reason goes to `text` when given.
    bool IsTranslucent(char* text, size_t size) const;
    // Re-points the light-map texture to the node's "texture1" with its start overwritten by the prefix
    // (cut at 31 characters).
    void ReplaceTexturePrefix(const char* prefix);

    // The own material when there is one, else the node's.
    Material* GetEffectiveMaterial() const;

    // ---- The scene's mesh (models/roommodels.cpp sets the bounds) ----
    void GetBounds(Vector& outMin, Vector& outMax) const override;
    bool IsBackgroundGeometry() const override;
    // The device handle of the material's base texture (0 without one): room meshes are drawn grouped by it.
    int GetTextureIndex() const override;
    void Draw() override;
    bool IsLightmapped() const override;
    // The effective material's textures and the light-map texture.
    void CreateDeferredTextures() override;

    // The world box of a cloth's simulated vertices (unused by other mesh kinds).
    Vector m_vSimMin;
    Vector m_vSimMax;
    // The part's box in its parent's frame (world space for a room's pieces), from ComputePartBounds.
    Vector m_vPartBoundsMin;
    Vector m_vPartBoundsMax;
    Vector m_vSelfIllumColor;
    // 0: drawn with fog off. Taken from the model at construction.
    uint8_t m_bFog = 1;
    float m_fAlpha = 1.0f;
    // Set while the gob draws the other mesh-part set than the one this part belongs to (Gob::SelectPartSet).
    bool m_bOutOfPartSet = false;
    // Counted reference to a per-instance material, or null to use the node's.
    Material* m_pOwnMaterial = nullptr;
    float m_fTextureWCoord = 0.0f;
    // Counted reference to the light-map texture, or null.
    Texture* m_pTexture = nullptr;
    float m_fTextureRotation = 0.0f;
};

class AabbPart : public MeshPart
{
public:
    explicit AabbPart(ModelNode* node) : MeshPart(node) {}
    AabbPart* AsAabbPart() override { return this; }
    // Box trees are walked by segment queries, never drawn.
    bool IsVisible() override { return false; }
    void Render(bool) override {}
    // A room's walk mesh is its ground: its faces carry the surface materials grass grows on.
    int GetGroundFaceCount() const override;
    bool GetGroundFace(int index, GrassFaceRef& face, Vector (&world)[3]) const override;
    // Grass on the ground takes its light from the walk mesh's light map: the part's texture while the
    // mesh is lightmapped, at the walk vertices' texture coordinates.
    ITexture* GetLightmapTexture() const override;
    bool GetGroundLightmapUV(int vertex, float& u, float& v) const override;

    // The box tree (models/aabbsegment.cpp): the nearest face crossed, the count of faces hit on the way.
    int HitTestGeometry(const Vector& p0, Vector* p1, Vector* out, SceneQuery* query, float scale) override;
    // Appends the faces a sphere of the radius moving from p0 to p1 may touch (exact tests are the caller's).
    int CollectFaces(const Vector& p0, const Vector& p1, float radius, EngineArray<int32_t>& faces);
    // The walk vertex of that index; null outside the array.
    const Vector* GetVertex(int32_t index);
    // The scene's ground test of a room: the box tree through the part's own frame.
    bool IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float weight,
                          Vector* outPoint) const override;
};

class WeaponTrailPart : public MeshPart
{
public:
    static constexpr int kSamples = 25;

    explicit WeaponTrailPart(ModelNode* node) : MeshPart(node) {}
    // Also leaves the pass of trails waiting to draw.
    ~WeaponTrailPart() override;

    WeaponTrailPart* AsWeaponTrailPart() override { return this; }
    // A trail has no vertices of its own: it shows while its alpha and the node's "render" flag allow.
    bool IsVisible() override;
    // Inside a scene's world stage the trail waits for the pass after the gobs (the current world matrix
    // is kept for it); elsewhere it draws at once. The setup-only flag is ignored (render/weapontrail.cpp).
    void Render(bool setupOnly) override;
    // The blade quad, its mirror and the ribbon through the samples, under the current world matrix.
    void DrawTrail();
    // Ages the samples and records the part's world transform when a corner has moved far enough
    // (scene/trailsamples.cpp).
    void AdvanceTrail(float dt) override;
    // Forgets every sample.
    virtual void ClearTrail() { m_nWriteIndex = m_nStartIndex = m_nLiveCount = 0; }
    // Slot after / before a ring index.
    static int16_t NextSlot(int16_t index) { return int16_t(index >= kSamples - 1 ? 0 : index + 1); }
    static int16_t PreviousSlot(int16_t index) { return int16_t(index <= 0 ? kSamples - 1 : index - 1); }

    float m_afAges[kSamples] = {};
    Vector m_avPositions[kSamples];
    Quaternion m_aqOrientations[kSamples];
    int16_t m_nWriteIndex = 0;
    int16_t m_nStartIndex = 0;
    int16_t m_nLiveCount = 0;
    Vector m_vLastPosition;
    Quaternion m_qLastOrientation;
};

class SkinPart : public MeshPart
{
public:
    explicit SkinPart(ModelNode* node) : MeshPart(node) {}
    SkinPart* AsSkinPart() override { return this; }
    // A skin's deformed pose lives on the graphics card: segments pass through it.
    int HitTestGeometry(const Vector&, Vector*, Vector*, SceneQuery*, float) override { return 0; }
    // A sphere around the node's box, 1.15 times half its diagonal.
    int GetBoundsShape(Vector* a, Vector* b, float* radius, int flag) override;

    // Render operations (render/skinrender.cpp). Drawn only inside its gob's walk: with vertex programs
    // and a scene through the skinned render paths (nothing when setup-only), else deformed on the
    // processor whatever the flag.
    void Render(bool setupOnly) override;
    // The stencil volume of the posed skin; none with software skinning.
    void RenderShadowVolume(const Vector& light, float value, ShadowVolumeRecord* out, int flag) override;
    // A skin's vertices are posed by its bones: its rest normals would point nowhere useful.
    void DrawNormals() override {}
};

// An attachment of a cloth vertex to a part of the gob.
struct ClothAttachmentEntry
{
    int32_t m_nVertex = 0;
    float m_afValues[3] = {};
    Part* m_pPart = nullptr;
};

class ClothPart : public MeshPart
{
public:
    explicit ClothPart(ModelNode* node);
    // Gives the node's shared buffer back, or frees its own copy.
    ~ClothPart() override;

    ClothPart* AsClothPart() override { return this; }
    // The simulated position of the vertex nearest the cloth's centre, identity orientation.
    void GetWorldTransform(Vector* position, Quaternion* orientation) const override;
    // Places the vertices at the part's world transform.
    void Prepare(Part* root) override;
    int GetBoundsShape(Vector* a, Vector* b, float* radius, int flag) override;
    bool HasWorldSpaceBounds() const override { return true; }
    // The gob's part walk skips cloth: the scene's cloth pass draws it with DrawSimulated.
    void Render(bool) override {}
    // Draws the simulated shape (world space) through the material's render path.
    virtual void DrawSimulated();
    // Writes the simulated positions and normals into the cloth's vertex buffer, then draws it.
    void PushPrimitives() override;
    // Stream 0 from the cloth's own (or taken) buffer; the other streams from the model's buffers.
    void BindVertexStreams() override;
    // The render list's view changes: the cloth came into view at (p, q), or left it there. Nothing yet;
    // the simulation hooks in here.
    virtual void EnterView(const Vector& p, const Quaternion& q);
    virtual void LeaveView(const Vector& p, const Quaternion& q);

    // Every vertex at rotate(q, rest position) + p, at rest, normals up.
    void PlaceVertices(const Vector& p, const Quaternion& q);
    void TranslateVertices(const Vector& offset);
    // Into the frame (c, q) from world space, and back.
    void RotateVerticesIntoFrame(const Vector& c, const Quaternion& q);
    void RotateVerticesOutOfFrame(const Vector& c, const Quaternion& q);

    // ---- The simulation (scene/cloth.cpp) ----
    // One step; nothing unless a scene is current (the wind is the current scene's). The frame time is not
    // used: the integration has its own fixed step.
    void Step(float frameTime);
    // The stages of a step, in their order.
    void ApplyForces();
    void Integrate();
    void SatisfyConstraints();
    void Collide();
    void UpdateNormals();
    void UpdateBounds();
    // When the gob's time scale changes from `oldScale` to `newScale`: the implied velocities follow the new
    // scale; from a scale near 0 the cloth stops.
    void RescaleVelocity(float newScale, float oldScale);
    // (p1 - p0) x (p2 - p0), not normalised: a face normal. A member, since the base library's free function
    // of that name normalises another cross product.
    static Vector& TriangleNormal(Vector& out, const Vector& p1, const Vector& p2, const Vector& p0);

    std::vector<Vector> m_avPositions;
    std::vector<Vector> m_avNormals;
    std::vector<Vector> m_avPreviousPositions;
    std::vector<ClothAttachmentEntry> m_aAttachments;
    std::vector<CdVolume*> m_apCollisionParts;
    // One force a vertex: filled by ApplyForces and used by Integrate within one step. Kept here, not in the
    // node, since parts never write into their shared node.
    std::vector<Vector> m_avForces;
    // While set the vertices are in world space and follow the gob's moves.
    uint8_t m_bWorldSpace = 1;
    // Whether the render list last found the cloth in view.
    bool m_bInView = false;
    // The vertex buffer drawn from and the offset of its stream 0 there.
    int32_t m_hVertexBuffer = -1;
    int32_t m_nVertexOffset = 0;
};

class GobNodePart : public Part
{
public:
    explicit GobNodePart(ModelNode* node) : Part(node) {}
    GobNodePart* AsGobNodePart() override { return this; }
    void CopyFromNode() override;

    float m_fAccuracyMultiplier = 1.0f;
    float m_fGravityMultiplier = 1.0f;
    float m_fFrictionMultiplier = 1.0f;
    uint8_t m_bFlag = 1;
};

class DanglyBonePart : public Part
{
public:
    explicit DanglyBonePart(ModelNode* node);
    DanglyBonePart* AsDanglyBonePart() override { return this; }

    // Collision volumes named by the node, null for names the tree lacks.
    std::vector<CdVolume*> m_apCollisionParts;
    // The node's dampening with its random variance, drawn once.
    float m_fDampening = 0.0f;
    // The node orientation applied to the x axis.
    Vector m_vRestDirection;
    // The swing state of scene/danglybone.cpp. Mode 0 simulates, 1 swings back to rest (the angular speed
    // then holds the return duration, the pivot two steps back the start direction and the previous step
    // the elapsed time); any other mode is not solved.
    Vector m_vDirection{1.0f, 0.0f, 0.0f};
    Vector m_vAngularAxis{1.0f, 0.0f, 0.0f};
    float m_fAngularSpeed = 0.0f;
    Vector m_vPivotBack2;
    Vector m_vPreviousPivot;
    float m_fPreviousStep = 0.05f;
    Quaternion m_qReference;
    int32_t m_nMode = 0;
};

// The vertex positions of a mesh in its own frame, as far as they are kept in memory (stream 0 of its
// model's buffers, or an aabb's walk vertices); empty otherwise.
std::vector<Vector> ReadMeshPositions(MeshPart& part);

// Makes a gob of the reference node's model, plays its start animation at a random speed and start
// time, scales it and applies the light-map prefix to all its parts. Null when the model does not load.
Gob* InstanceReference(ReferenceNode* node);
// Instances the reference of every reference part at or below `part` (depth first) and attaches each
// gob made to `gob` at the part of the reference part's name.
void InstanceReferences(Gob* gob, Part* part);

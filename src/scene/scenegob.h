// ISceneGob: what the scene, its render list and its lights read and drive of a scene object ("gob").
//
// The scene keeps gobs in two lists, updates them, culls them against the camera and files the visible
// ones into render buckets; all of that goes through this interface, which the gob class of the models
// library implements. Room meshes reach the render list the same way through ISceneMesh.
#pragma once

#include "base/vectormath.h"
#include "scene/weakref.h"

#include <cstdint>

class ICamera;
class SceneQuery;
class ITexture;
struct GobLightSet;
struct GrassFaceRef;

// Gob flag bits the scene code reads and writes.
enum SceneGobFlag : uint32_t
{
    kGobFlagAlwaysDrawn = 0x8,
    kGobFlagMarked = 0x20,
    kGobFlagDrawnThisFrame = 0x80000,
    kGobFlagTestedThisFrame = 0x100000,
    kGobFlagTranslucent = 0x80000000u,
};

// Bits of the 16-bit flag word of a gob's model.
enum SceneModelFlag : uint16_t
{
    kModelFlagEmitterNeverCulled = 0x1,
    kModelFlagDepthOfFieldBucket = 0x4,
    kModelFlagMarked = 0x10,
    kModelFlagNeverCulled = 0x40,
    kModelFlagRoomModel = 0x100,
    kModelFlagPivotRoomTest = 0x400,
    kModelFlagPivotRoomTest2 = 0x800,
    kModelFlagBucket0 = 0x2000,
    kModelFlagBucket1 = 0x4000,
    kModelFlagTranslucentBucket4 = 0x8000,
};

// How an emitter is drawn: by the emitter pass (the default), filed as a gob, or particle chunk by chunk.
enum EmitterSortType : int
{
    kEmitterDrawnAsEmitter = 0,
    kEmitterDrawnAsGob = 1,
    kEmitterDrawnByParticle = 2,
};

class LightManager;

// What an item hands the scene before its draw: where it is with the radius it reaches, the point its
// lights are measured from, the bucket (pass) it is drawn in, which lights may light it (1 those of rooms,
// 2 those of gobs) and the set that keeps its lights across frames. The scene fills `lights` (its light
// manager) and `frameTime` before asking; ChooseLights then makes the item's lights current, once, unless
// the scene chose them itself (`chooseLights` false).
struct SceneRenderContext
{
    Vector position;
    float radius = 0.0f;
    Vector lightPosition;
    int pass = 0;
    int kind = 3;
    int32_t lightMask = 2;
    GobLightSet* lightSet = nullptr;
    LightManager* lights = nullptr;
    float frameTime = 0.0f;
    bool chooseLights = true;
    bool chosen = false;

    void ChooseLights();
};

class ISceneGob
{
public:
    virtual ~ISceneGob() = default;

    // The references to this gob; cleared when the gob is destroyed.
    WeakRefList& GetWeakRefList() { return m_weakRefs; }

    virtual const char* GetName() const = 0;
    // Whether the gob draws a model (gobs without one are neither filed nor culled).
    virtual bool HasModel() const = 0;
    // The model's 16-bit flag word and its alpha; 0 and 1 without a model.
    virtual uint16_t GetModelFlags() const = 0;
    virtual float GetModelAlpha() const = 0;
    // Whether the gob is a camera (cameras go to the scene's camera list and are updated first).
    virtual bool IsCamera() const = 0;

    virtual uint32_t GetFlags() const = 0;
    virtual void SetFlags(uint32_t bits) = 0;
    virtual void ClearFlags(uint32_t bits) = 0;
    // The product of the gob's three alpha factors.
    virtual float GetAlphaProduct() const = 0;

    virtual const Vector& GetPosition() const = 0;
    virtual const Quaternion& GetOrientation() const = 0;
    // The model-space bounding box, and the world-space axis-aligned box around it (which a gob may
    // recompute when it moved or turned since it was last asked).
    virtual void GetLocalBounds(Vector& outMin, Vector& outMax) const = 0;
    virtual void GetWorldBounds(Vector& outMin, Vector& outMax) = 0;

    virtual void SetTimeScale(float scale, bool applyToChildren) = 0;
    virtual float GetTimeScale() const = 0;

    // The per-frame step (animation, movement), with the scene current.
    virtual void Update(float dt) = 0;
    // The per-frame camera measures (screen size, distance) before culling; nothing by default.
    virtual void UpdateCameraMeasures(ICamera* /*camera*/) {}
    // Told after the render list filed the gob into a bucket; nothing by default.
    virtual void OnFiled() {}
    // The gob's segment test from start to *end (the query's filters applied): on a hit, *end moves to the
    // hit point and the query's face values are written. No gob geometry is tested by default.
    virtual bool TestSegment(const Vector& /*start*/, Vector* /*end*/, SceneQuery* /*query*/) { return false; }
    // The scale of the gob's model: `value` times its base scale; false (nothing changed) without a model.
    virtual bool SetScale(float /*value*/, bool /*setBase*/) { return false; }
    virtual float GetScale() const { return 1.0f; }
    // The lights chosen for the gob, kept across frames; null for a gob that is not lit.
    virtual GobLightSet* GetLightSet() { return nullptr; }
    // Draws the gob with the lights the scene loaded for it.
    virtual void Draw() = 0;
    // The render bucket's steps around the draw: prepared once a frame before the buckets are sorted (with
    // the frame time), finished after the frame. Nothing by default.
    virtual void PrepareRender(float /*dt*/) {}
    virtual void FinishRender() {}
    // The hand-over before each draw of the item in bucket `pass`. By default: its position (radius 0),
    // the room lights for models flagged to take them, else the gobs' lights, and its light set.
    virtual void PrepareRenderContext(SceneRenderContext& context, int pass)
    {
        context.position = GetPosition();
        context.radius = 0.0f;
        context.lightPosition = GetPosition();
        context.pass = pass;
        context.kind = 3;
        context.lightMask = (GetModelFlags() & kModelFlagPivotRoomTest2) ? 1 : 2;
        context.lightSet = GetLightSet();
        context.ChooseLights();
    }
    // The depth a bucket sorts by: opaque items nearest first, translucent ones farthest first.
    virtual float GetSortDepth() const { return 0.0f; }
    // Opaque items of one key are drawn together (keys in increasing order, each nearest first), so that
    // the gobs of one model share their state changes; 0 for items without a model.
    virtual uint32_t GetRenderSortKey() const { return 0; }

private:
    WeakRefList m_weakRefs;
};

// What the render list reads of a room mesh.
class ISceneMesh
{
public:
    virtual ~ISceneMesh() = default;
    virtual void GetBounds(Vector& outMin, Vector& outMax) const = 0;
    // Background geometry is drawn in a bucket of its own.
    virtual bool IsBackgroundGeometry() const = 0;
    // Registry index of the texture in the first slot of the mesh's material; 0 without one.
    virtual int GetTextureIndex() const = 0;
    // Asked when the frustum rejects the mesh: a mesh that is drawn even then answers true.
    virtual bool IsDrawnWhenOutside() const { return false; }
    virtual void Draw() = 0;

    // A room's grass-carrying (ground) mesh answers its faces for planting grass; other meshes have none.
    virtual int GetGroundFaceCount() const { return 0; }
    // Face `index`'s surface material and vertex indices, and its three vertices in world space; false when
    // the mesh has no such face or the face names a vertex the mesh does not have.
    virtual bool GetGroundFace(int index, GrassFaceRef& face, Vector (&world)[3]) const { return false; }
    // Whether the mesh carries a lightmap (grass drawn on it is lit by it).
    virtual bool IsLightmapped() const { return false; }
    // The segment test of the mesh against its ground faces (weight as the caller's, unused here): the
    // nearest face crossed whose material the query accepts; its point goes to outPoint and the face's
    // point, material, index and normal into the query. False when no face is crossed.
    virtual bool IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float weight,
                                  Vector* outPoint) const;
    // The lightmap texture grass on the mesh is drawn with, and a ground vertex's lightmap coordinate;
    // none by default.
    virtual ITexture* GetLightmapTexture() const { return nullptr; }
    virtual bool GetGroundLightmapUV(int /*vertex*/, float& /*u*/, float& /*v*/) const { return false; }
    // Makes now every texture the mesh draws with that still waits for the frame's batch (a loaded room
    // shows none of them late).
    virtual void CreateDeferredTextures() {}
};

// What the render list reads of a trigger mesh (scene/triggermesh.h): its world box and its segment test.
// CreateTriggerMesh files it into the rooms under its box (RenderList::AddToRooms); its owner takes it out
// again (SceneRemoveTriggerMesh) before it goes.
class ISceneTriggerMesh
{
public:
    virtual ~ISceneTriggerMesh() = default;
    virtual void GetBounds(Vector& outMin, Vector& outMax) const = 0;
    // The trigger passes: the flat mesh (outline and fill), and the walls and caps of an extruded one.
    virtual void Draw() {}
    virtual void DrawWalls() {}
    // An extruded mesh is highlighted through the stencil in its layer, in its colour and alpha, pulsing
    // at `pulseRate` when `pulse` is set.
    virtual bool IsExtruded() const { return false; }
    virtual int GetHighlightLayer() const { return 0; }
    virtual Vector GetHighlightColour() const { return {1.0f, 1.0f, 1.0f}; }
    virtual float GetHighlightAlpha() const { return 1.0f; }
    virtual bool IsPulsing() const { return false; }
    virtual float GetPulseRate() const { return 0.0f; }
    // As ISceneMesh::IntersectSegment; a hit also writes the query's hit trigger.
    virtual bool IntersectSegment(const Vector& start, const Vector& end, SceneQuery* query, float weight,
                                  Vector* outPoint) = 0;
};

// RenderList: what of a scene can be seen this frame.
//
// Every scene owns one. Each frame the scene tells it the current room (UpdateRooms: which rooms are shown,
// loaded, unloaded and streamed in, from the rooms' visibility lists), then culls the shown rooms' meshes
// and lights and the scene's gobs against the current camera's frustum planes and files what survives into
// the process-wide render buckets, from which the render passes draw. The buckets are emptied by setting
// their counts to 0, so nothing is allocated per frame once they have grown; they hold the content of the
// scene culled last (one scene culls at a time).
#pragma once

#include "base/enginearray.h"
#include "base/geometry.h"

#include <cstdint>

class Scene;
class SceneRoom;
class ISceneGob;
class ISceneMesh;
class ISceneTriggerMesh;
class ClothPart;
class EmitterPart;
class GrassObject;
class LightPart;
class Part;
class SceneQuery;
struct SceneLight;

constexpr int kTextureBucketCount = 5000;
constexpr int kRenderBucketCount = 5;

// Room meshes by the registry index of their first texture (0 also for meshes without one).
extern EngineArray<ISceneMesh*> g_aTextureBuckets[kTextureBucketCount];
extern EngineArray<ISceneMesh*> g_aBackgroundMeshes;
// The lights to light this frame with.
extern EngineArray<SceneLight*> g_aVisibleLights;
// The emitters the emitter pass draws this frame, and the cloth parts in view (each once).
extern EngineArray<Part*> g_aVisibleEmitters;
extern EngineArray<Part*> g_aVisibleCloth;
// The trigger meshes of the shown rooms in view, each once.
extern EngineArray<ISceneTriggerMesh*> g_aVisibleTriggerMeshes;
// The grass objects of the shown rooms within grass range and in view, each with its distance set.
extern EngineArray<GrassObject*> g_aVisibleGrass;
// Gobs by draw order: 0 list-0 gobs, 1 and 0 by model flags, 2 opaque, 3 translucent, 4 faint and blurred.
extern EngineArray<ISceneGob*> g_aRenderBuckets[kRenderBucketCount];
// Set to make the next UpdateRooms recompute its room sets even for an unchanged room.
extern bool g_bRenderListDirty;
void SetRenderListDirty();
// Empties every bucket (counts only); the texture buckets up to the highest registry index in use.
void ClearRenderBuckets(Scene* scene);

// Frustum tests; planes as the camera gives them (unit normal and d, the positive side outside).
bool BoxOutsideFrustum(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count);
bool SphereOutsideFrustum(const Vector& centre, float radius, const Plane* planes, int count);
// The sphere tests of what the rooms and gobs hold: an emitter by its world position and emitter radius, a
// cloth part by its world position and its mesh's bounding radius, a grass object by its centre and radius.
bool EmitterOutsideFrustum(const EmitterPart& emitter, const Plane* planes, int count);
bool PartOutsideFrustum(const ClothPart& cloth, const Plane* planes, int count);
bool GrassOutsideFrustum(const GrassObject& grass, const Plane* planes, int count);
// A gob's state this frame: 0 culled, 1 tested but not drawn, 2 visible. A gob already tested this frame
// answers from its flags; otherwise its world box is tried against every plane.
int GobFrustumState(ISceneGob& gob, const Plane* planes, int count);
// The box test of room meshes, starting at the plane that rejected the previous mesh.
bool MeshOutsideFrustum(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count);
// The same for trigger meshes, with a start plane of their own.
bool TriggerMeshOutsideFrustum(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count);

// Whether a gob draws see-through: its alpha below 0.999 or its translucent flag set.
bool IsTranslucent(const ISceneGob& gob);
// The bucket a culled gob goes to, from the gob list it is in (0 or 1).
int ChooseGobBucket(int listIndex, const ISceneGob& gob, bool depthOfField);

// What the scene holds of its render list (RenderList is the one implementation), in the order of its
// operations.
class IRenderList
{
public:
    virtual ~IRenderList() = default;
    virtual void Init(Scene* scene) = 0;
    virtual void Reset() = 0;
    virtual void AddGob(ISceneGob* gob) = 0;
    virtual void RemoveGob(ISceneGob* gob) = 0;
    virtual void AddToRooms(ISceneTriggerMesh* mesh) = 0;
    virtual void RemoveFromRooms(ISceneTriggerMesh* mesh) = 0;
    virtual void UpdateRooms(SceneRoom* room) = 0;
    virtual void Cull(const Plane* planes, int count) = 0;
    virtual void CullRooms(const Plane* planes, int count) = 0;
    virtual void CullGobs(const Plane* planes, int count) = 0;
    virtual void CollectEmitters(EnginePtrArray<Part>& out) const = 0;
    virtual void GetGobEmitters(EnginePtrArray<Part>& out) const = 0;
    virtual void CollectLights(EnginePtrArray<SceneLight>& out) const = 0;
    virtual void GetGobLights(EnginePtrArray<SceneLight>& out) const = 0;
    virtual void CollectCloth(EnginePtrArray<Part>& out) const = 0;
    virtual void GetGobCloth(EnginePtrArray<Part>& out) const = 0;
    virtual int RayQueryRooms(const Vector& start, const Vector& end, SceneRoom** outRoom, Vector* outPoint,
                              SceneQuery* query) const = 0;
    virtual bool IsRoomCullingOn() const = 0;
    virtual void SetRoomCulling(bool on) = 0;
};

class RenderList : public IRenderList
{
public:
    RenderList() = default;
    ~RenderList() override;
    RenderList(const RenderList&) = delete;
    RenderList& operator=(const RenderList&) = delete;

    // Adopts the scene: both room sets empty, no current room.
    void Init(Scene* scene) override;
    // Empties the buckets, frees the own lists, unloads every room of the scene and forgets it.
    void Reset() override;

    // A gob with a part tree entering or leaving the scene: its emitter, light and cloth parts are filed
    // (AddPartTree) or taken out (RemovePartTree); anything else is ignored.
    void AddGob(ISceneGob* gob) override;
    void RemoveGob(ISceneGob* gob) override;

    // Lights of the scene's gobs (their light parts); a removed light also leaves the light manager.
    void AddGobLight(LightPart* light);
    void RemoveGobLight(SceneLight* light);
    // Files the emitter, light and cloth parts of a gob's part tree (the part first, then its children; an
    // emitter is filed as an emitter only), and takes them out again.
    void AddPartTree(Part* part);
    void RemovePartTree(Part* part);
    // Takes one part out of the gob lists and of this frame's visible lists.
    void RemovePart(Part* part);

    // Files a trigger mesh into every room of the scene whose bounds (x and y, ends included) hold the centre
    // of its box, and takes it out of every room again (null is ignored).
    void AddToRooms(ISceneTriggerMesh* mesh) override;
    void RemoveFromRooms(ISceneTriggerMesh* mesh) override;

    // The rooms to show, load, unload and stream in, from the current room (null: every room).
    void UpdateRooms(SceneRoom* room) override;
    void Cull(const Plane* planes, int count) override;
    void CullRooms(const Plane* planes, int count) override;
    void CullGobs(const Plane* planes, int count) override;

    // Emitters (lights, cloth parts) of every room of the scene, rooms in order, then those of the gobs.
    void CollectEmitters(EnginePtrArray<Part>& out) const override;
    void CollectLights(EnginePtrArray<SceneLight>& out) const override;
    void CollectCloth(EnginePtrArray<Part>& out) const override;
    // Copies of the gob lists alone.
    void GetGobEmitters(EnginePtrArray<Part>& out) const override;
    void GetGobLights(EnginePtrArray<SceneLight>& out) const override;
    void GetGobCloth(EnginePtrArray<Part>& out) const override;

    // The segment against the rooms' static geometry, every room in order (shown or not): the first room
    // whose walk mesh reports a hit wins, not the nearest. 1 on a hit, with the room, the point and the
    // query's hit point written; 0 otherwise.
    int RayQueryRooms(const Vector& start, const Vector& end, SceneRoom** outRoom, Vector* outPoint,
                      SceneQuery* query) const override;

    bool IsRoomCullingOn() const override { return m_bRoomCulling; }
    void SetRoomCulling(bool on) override { m_bRoomCulling = on; }

    SceneRoom* GetCurrentRoom() const { return m_pCurrentRoom; }
    const EngineArray<SceneRoom*>& GetVisibleRooms() const { return m_aVisibleRooms; }
    const EngineArray<SceneRoom*>& GetPrefetchRooms() const { return m_aPrefetchRooms; }
    int32_t GetStreamCountdown() const { return m_iStreamCountdown; }

    // Room tests; all pass while there is no current room.
    bool IsPointInVisibleRoom(float x, float y) const;
    bool IsGobInVisibleRoom(const ISceneGob& gob) const;

private:
    bool IsListedInVisibleRoom(const ISceneGob& gob) const;
    // Room tests of a part: by its world position, or by its owner gob; false without an owner.
    bool IsPartInVisibleRoom(const Part& part) const;
    bool IsOwnerInVisibleRoom(const Part& part) const;
    static int RayQueryRoom(const SceneRoom& room, const Vector& start, const Vector& end, Vector* outPoint,
                            SceneQuery* query);
    void CullEmitter(Part* part, const Plane* planes, int count);
    void CullCloth(Part* part, const Plane* planes, int count);
    void CullTriggerMesh(ISceneTriggerMesh* mesh, const Plane* planes, int count);
    void CullMesh(ISceneMesh* mesh, const Plane* planes, int count);
    void CullGrass(const EngineArray<GrassObject*>& grass, const Plane* planes, int count, const Vector& eye,
                   float range);
    void CullGob(ISceneGob* gob, int listIndex, const Plane* planes, int count);
    void StreamRooms();

    Scene* m_pScene = nullptr;
    SceneRoom* m_pCurrentRoom = nullptr;
    EnginePtrArray<SceneRoom> m_aVisibleRooms;
    EnginePtrArray<SceneRoom> m_aPrefetchRooms;
    EnginePtrArray<SceneLight> m_aGobLights;
    EnginePtrArray<Part> m_aGobEmitters;
    EnginePtrArray<Part> m_aGobCloth;
    bool m_bRoomCulling = true;
    // UpdateRooms calls left before the next streaming step.
    int32_t m_iStreamCountdown = -1;
};

// A new render list, without a scene until RenderList::Init; null when memory runs out.
RenderList* CreateRenderList();

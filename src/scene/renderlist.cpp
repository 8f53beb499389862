/*
 * Decides what a frame draws: it picks the rooms to show, keeps them and their neighbours loaded,
 * and sorts what the view frustum leaves into process-wide lists. Gobs register their emitters,
 * lights and cloth part by part, while rooms carry their own in their content. UpdateRooms sets
 * the shown rooms first, then Cull empties the lists and fills them from those rooms and the
 * scene's two gob lists. The drawn and tested flags on a gob carry results between the steps, so
 * gobs are culled before the cloth they wear. The lists hold plain pointers, which the removal
 * methods take out when an object goes.
 */
#include "scene/renderlist.h"

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "models/particles.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "scene/grass.h"
#include "scene/hostcallbacks.h"
#include "scene/lightmanager.h"
#include "scene/scene.h"
#include "scene/scenequery.h"
#include "scene/scenegob.h"
#include "scene/sceneroom.h"
#include "scene/verdaninterface.h"

#include <algorithm>
#include <cstdio>
#include <new>

// These lists belong to the process and not to one RenderList, so resetting any list empties them
// for all. Cull refills them each time it runs.
EngineArray<ISceneMesh*> g_aTextureBuckets[kTextureBucketCount];
EngineArray<ISceneMesh*> g_aBackgroundMeshes;
EngineArray<SceneLight*> g_aVisibleLights;
EngineArray<Part*> g_aVisibleEmitters;
EngineArray<Part*> g_aVisibleCloth;
EngineArray<ISceneTriggerMesh*> g_aVisibleTriggerMeshes;
// ChooseGobBucket gives numbers from 0 to 4 and CullEmitter files into 3, so kRenderBucketCount
// must be at least 5.
EngineArray<ISceneGob*> g_aRenderBuckets[kRenderBucketCount];
bool g_bRenderListDirty = false;

namespace
{
// The plane that rejected the last room mesh; the next mesh is tried against it first.
int g_nMeshPlaneCache = 0;
// The same for trigger meshes.
int g_nTriggerPlaneCache = 0;
// The highest texture bucket filled since the buckets were last emptied.
int g_nHighestTextureBucket = kTextureBucketCount - 1;

// Rooms whose empty bounds mean "everything is visible from here".
bool ShowsEveryRoom(const SceneRoom& room)
{
    // Both conditions must hold: a room with one of these names but real bounds is treated like
    // any other. The names compare without regard to case.
    return room.HasEmptyBounds() &&
           (crt::stricmp(room.GetName(), "a300_08") == 0 || crt::stricmp(room.GetName(), "a412_27") == 0);
}


template <class T> void CopyArray(EngineArray<T>& out, const EngineArray<T>& from)
{
    // The target is emptied before the copy, so out and from must be different arrays; copying an
    // array onto itself would leave it empty.
    out.count = 0;
    for (const T& value : from)
        out.Append(value);
}

// Deeper than any model; trees built by code are cut off here as the draw walk cuts them.
constexpr int kMaxPartDepth = 64;
} // namespace

EngineArray<GrassObject*> g_aVisibleGrass;

// Makes the next UpdateRooms work out the room sets again even though the current room is the
// same. Needed after a change to what the sets are made from, since an unchanged room otherwise
// takes the short path.
void SetRenderListDirty()
{
    g_bRenderListDirty = true;
}

void ClearRenderBuckets(Scene* scene)
{
    // With a scene, just the buckets up to the highest one filled are emptied, which spares a walk
    // over all of them every frame. This holds as long as whoever fills a bucket raises
    // g_nHighestTextureBucket, as CullMesh does. Its starting value is the last bucket, so the
    // first call empties them all.
    const int last = scene ? g_nHighestTextureBucket : kTextureBucketCount - 1;
    for (int i = 0; i <= last; ++i)
        g_aTextureBuckets[i].count = 0;
    g_nHighestTextureBucket = 0;
    g_aBackgroundMeshes.count = 0;
    g_aVisibleLights.count = 0;
    g_aVisibleEmitters.count = 0;
    g_aVisibleCloth.count = 0;
    g_aVisibleTriggerMeshes.count = 0;
    g_aVisibleGrass.count = 0;
    for (EngineArray<ISceneGob*>& bucket : g_aRenderBuckets)
        bucket.count = 0;
}

// A positive distance means the box lies wholly on the outer side of that plane. One such plane is
// enough to reject it. A box near a frustum corner can be outside without any single plane
// rejecting it, and then counts as inside, so the test may keep too much. With a count of 0
// nothing is outside.
bool BoxOutsideFrustum(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (PlaneBoxCornerDistance(boxMin, boxMax, planes[i]) > 0.0f)
            return true;
    return false;
}

bool SphereOutsideFrustum(const Vector& centre, float radius, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
        if (PlaneSphereDistance(centre, radius, planes[i]) > 0.0f)
            return true;
    return false;
}

bool EmitterOutsideFrustum(const EmitterPart& emitter, const Plane* planes, int count)
{
    Vector position;
    Quaternion orientation;
    emitter.GetWorldTransform(&position, &orientation);
    return SphereOutsideFrustum(position, emitter.GetEmitterRadius(), planes, count);
}

bool PartOutsideFrustum(const ClothPart& cloth, const Plane* planes, int count)
{
    Vector position;
    Quaternion orientation;
    cloth.GetWorldTransform(&position, &orientation);
    const MeshNode* node = cloth.GetMeshNode();
    // Cloth without a mesh node has radius 0 and is tested as a single point.
    return SphereOutsideFrustum(position, node ? node->m_fRadius : 0.0f, planes, count);
}

bool GrassOutsideFrustum(const GrassObject& grass, const Plane* planes, int count)
{
    return SphereOutsideFrustum(grass.GetCentre(), grass.GetRadius(), planes, count);
}

// Returns 0 for outside, 1 for already tested this frame but not drawn, and 2 for in view. A
// result stored in the flags is reused without asking for the bounds again, so the flags must be
// cleared at the start of each frame, which CullGobs does.
int GobFrustumState(ISceneGob& gob, const Plane* planes, int count)
{
    const uint32_t flags = gob.GetFlags();
    if (flags & kGobFlagTestedThisFrame)
        return (flags & kGobFlagDrawnThisFrame) ? 2 : 1;
    Vector boundsMin, boundsMax;
    gob.GetWorldBounds(boundsMin, boundsMax);
    return BoxOutsideFrustum(boundsMin, boundsMax, planes, count) ? 0 : 2;
}

bool MeshOutsideFrustum(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count)
{
    // The plane count may differ from that of the previous call. A remembered plane that no longer
    // exists falls back to plane 0.
    if (g_nMeshPlaneCache >= count)
        g_nMeshPlaneCache = 0;
    for (int step = 0; step < count; ++step)
    {
        // Starts at the remembered plane and wraps, so every plane is still tried once. With 6
        // planes and plane 4 remembered the order is 4, 5, 0, 1, 2, 3. Neighbouring meshes are
        // often rejected by the same plane, which then takes one test.
        const int i = (g_nMeshPlaneCache + step) % count;
        if (PlaneBoxCornerDistance(boxMin, boxMax, planes[i]) > 0.0f)
        {
            g_nMeshPlaneCache = i;
            return true;
        }
    }
    return false;
}

bool TriggerMeshOutsideFrustum(const Vector& boxMin, const Vector& boxMax, const Plane* planes, int count)
{
    for (int step = 0; step < count; ++step)
    {
        // The remainder alone keeps the index in range when the count shrinks: with plane 5
        // remembered and 4 planes, the walk starts at plane 1.
        const int i = (g_nTriggerPlaneCache + step) % count;
        if (PlaneBoxCornerDistance(boxMin, boxMax, planes[i]) > 0.0f)
        {
            g_nTriggerPlaneCache = i;
            return true;
        }
    }
    return false;
}

bool IsTranslucent(const ISceneGob& gob)
{
    // An alpha product of 0.9995 still counts as opaque, so small rounding losses in the product
    // do not move a gob to the translucent buckets.
    return gob.GetAlphaProduct() < 0.999f || (gob.GetFlags() & kGobFlagTranslucent);
}

// Gobs of list 0 start in bucket 0. In list 1 the opaque ones go to 2 and the translucent ones to
// 3 or 4. The model flags then override that choice for either list, and the last matching flag
// wins.
int ChooseGobBucket(int listIndex, const ISceneGob& gob, bool depthOfField)
{
    int bucket = 0;
    if (listIndex == 1)
    {
        if (!IsTranslucent(gob))
            bucket = 2;
        else if (gob.GetModelAlpha() < 0.7f || (gob.GetModelFlags() & kModelFlagTranslucentBucket4) ||
                 crt::strnicmp(gob.GetName(), "CrustEffect", 11) == 0)
            bucket = 4;
        else
            bucket = 3;
    }
    // The order of these tests is the precedence. A list 1 gob with alpha 0.8 starts in bucket 3;
    // with both the bucket 1 and bucket 0 flags it ends in 0, and with the depth-of-field flag as
    // well it ends in 4 while depth of field is on.
    const uint16_t modelFlags = gob.GetModelFlags();
    if (modelFlags & kModelFlagBucket1)
        bucket = 1;
    if (modelFlags & kModelFlagBucket0)
        bucket = 0;
    if ((modelFlags & kModelFlagDepthOfFieldBucket) && depthOfField)
        bucket = 4;
    return bucket;
}

// ---- RenderList

RenderList* CreateRenderList()
{
    // Gives null when memory runs out instead of throwing, so the caller has to check the result.
    return new (std::nothrow) RenderList();
}

// Reset calls into the scene to unload its rooms, so a scene given to Init must still exist here
// unless Reset has already run.
RenderList::~RenderList()
{
    Reset();
}

void RenderList::AddGob(ISceneGob* gob)
{
    // A scene gob that is not a Gob has no part tree to walk and is passed over.
    if (Gob* owner = dynamic_cast<Gob*>(gob))
    {
        AddPartTree(owner->m_pRootPart);
        for (Part* root : owner->m_apFurtherRoots)
            AddPartTree(root);
    }
}

void RenderList::RemoveGob(ISceneGob* gob)
{
    if (Gob* owner = dynamic_cast<Gob*>(gob))
    {
        RemovePartTree(owner->m_pRootPart);
        for (Part* root : owner->m_apFurtherRoots)
            RemovePartTree(root);
    }
}

void RenderList::Init(Scene* scene)
{
    // Reset has to come before the new scene is stored, because it unloads the rooms of the scene
    // held until now.
    Reset();
    m_pScene = scene;
    m_aVisibleRooms.count = 0;
    m_aPrefetchRooms.count = 0;
    m_pCurrentRoom = nullptr;
}

void RenderList::Reset()
{
    ClearRenderBuckets(m_pScene);
    m_aVisibleRooms.Clear();
    m_aPrefetchRooms.Clear();
    m_aGobLights.Clear();
    m_aGobEmitters.Clear();
    m_aGobCloth.Clear();
    g_aVisibleEmitters.Clear();
    g_aVisibleCloth.Clear();
    g_aVisibleTriggerMeshes.Clear();
    // The rooms are unloaded while m_pScene is still set. With no scene held, as on a second
    // Reset, this step is skipped.
    if (m_pScene)
        for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
            m_pScene->UnloadRoom(m_pScene->GetRoom(i));
    m_pScene = nullptr;
    m_pCurrentRoom = nullptr;
}

void RenderList::AddGobLight(LightPart* light)
{
    if (light)
        m_aGobLights.AppendUnique(light);
}

// Takes the light out of the scene's light manager, the gob lights and this frame's visible
// lights, so that none of them keeps a pointer to a light about to go. The last two are cleaned
// even without a scene.
void RenderList::RemoveGobLight(SceneLight* light)
{
    if (m_pScene)
        m_pScene->GetLightManager().RemoveLight(light);
    m_aGobLights.Remove(light);
    g_aVisibleLights.Remove(light);
}

void RenderList::AddPartTree(Part* part)
{
    // The lambda is handed to itself as a parameter because it cannot name itself. Parts of any
    // class have their children visited, so an emitter below a plain part is found. The root is
    // depth 0 and depth 64 is still filed; deeper parts are not.
    auto file = [this](Part* each, int depth, auto& self) -> void
    {
        if (!each || depth > kMaxPartDepth)
            return;
        if (each->AsEmitterPart())
            m_aGobEmitters.AppendUnique(each);
        else if (LightPart* light = each->AsLightPart())
            AddGobLight(light);
        else if (each->AsClothPart())
            m_aGobCloth.AppendUnique(each);
        for (Part* child : each->m_apChildren)
            self(child, depth + 1, self);
    };
    file(part, 0, file);
}

// Walks with the same depth limit as AddPartTree, so it reaches what that filed. It follows the
// tree as it stands now: a part detached since then is not found here and needs its own RemovePart
// call.
void RenderList::RemovePartTree(Part* part)
{
    auto unfile = [this](Part* each, int depth, auto& self) -> void
    {
        if (!each || depth > kMaxPartDepth)
            return;
        RemovePart(each);
        for (Part* child : each->m_apChildren)
            self(child, depth + 1, self);
    };
    unfile(part, 0, unfile);
}

// Unfiles one part without its children. It is also taken from this frame's visible list, so that
// a part removed between culling and drawing is not drawn through a stale pointer.
void RenderList::RemovePart(Part* part)
{
    if (!part)
        return;
    if (part->AsEmitterPart())
    {
        m_aGobEmitters.Remove(part);
        g_aVisibleEmitters.Remove(part);
    }
    else if (LightPart* light = part->AsLightPart())
    {
        RemoveGobLight(light);
    }
    else if (part->AsClothPart())
    {
        m_aGobCloth.Remove(part);
        g_aVisibleCloth.Remove(part);
    }
}

// Gathers from every room of the scene, shown or not, and then adds the gobs' emitters. What out
// held before is dropped. CollectLights and CollectCloth work the same way.
void RenderList::CollectEmitters(EngineArray<Part*>& out) const
{
    out.count = 0;
    if (m_pScene)
        for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
            for (Part* emitter : m_pScene->GetRoom(i)->content.emitters)
                out.Append(emitter);
    for (Part* emitter : m_aGobEmitters)
        out.Append(emitter);
}

void RenderList::CollectLights(EngineArray<SceneLight*>& out) const
{
    out.count = 0;
    if (m_pScene)
        for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
            for (SceneLight* light : m_pScene->GetRoom(i)->content.lights)
                out.Append(light);
    for (SceneLight* light : m_aGobLights)
        out.Append(light);
}

void RenderList::CollectCloth(EngineArray<Part*>& out) const
{
    out.count = 0;
    if (m_pScene)
        for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
            for (Part* cloth : m_pScene->GetRoom(i)->content.cloth)
                out.Append(cloth);
    for (Part* cloth : m_aGobCloth)
        out.Append(cloth);
}

void RenderList::GetGobEmitters(EngineArray<Part*>& out) const
{
    CopyArray(out, m_aGobEmitters);
}

void RenderList::GetGobLights(EngineArray<SceneLight*>& out) const
{
    CopyArray(out, m_aGobLights);
}

void RenderList::GetGobCloth(EngineArray<Part*>& out) const
{
    CopyArray(out, m_aGobCloth);
}

// ---- Segment queries against the rooms

int RenderList::RayQueryRoom(const SceneRoom& room, const Vector& start, const Vector& end, Vector* outPoint,
                             SceneQuery* query)
{
    // The grass mesh is tried before the trigger meshes, and the first hit ends the search. The
    // point is therefore not always the one nearest to start. A query may be null, and then the
    // trigger meshes are included.
    ISceneMesh* ground = room.content.grassMesh;
    if (ground && ground->IntersectSegment(start, end, query, 1.0f, outPoint))
        return 1;
    if (query && query->skipTriggerMeshes)
        return 0;
    for (ISceneTriggerMesh* mesh : room.content.triggerMeshes)
    {
        Vector boxMin, boxMax;
        mesh->GetBounds(boxMin, boxMax);
        // The box test is a cheap filter that spares the mesh test for meshes the segment cannot
        // reach.
        if (SegmentHitsBox(start, end, boxMin, boxMax) != 0 &&
            mesh->IntersectSegment(start, end, query, 1.0f, outPoint))
            return 1;
    }
    return 0;
}

void RenderList::AddToRooms(ISceneTriggerMesh* mesh)
{
    if (!mesh || !m_pScene)
        return;
    Vector boxMin, boxMax;
    mesh->GetBounds(boxMin, boxMax);
    // The room is decided by the box centre in x and y alone; height plays no part. The edges
    // count as inside, so a centre on a border shared by two rooms puts the mesh in both, and one
    // outside all rooms puts it in none.
    const Vector centre = (boxMin + boxMax) * 0.5f;
    for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
    {
        SceneRoom* room = m_pScene->GetRoom(i);
        if (centre.x >= room->boundsMin.x && centre.x <= room->boundsMax.x && centre.y >= room->boundsMin.y &&
            centre.y <= room->boundsMax.y)
            room->content.triggerMeshes.Append(mesh);
    }
}

void RenderList::RemoveFromRooms(ISceneTriggerMesh* mesh)
{
    if (!mesh)
        return;
    if (m_pScene)
        for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
            m_pScene->GetRoom(i)->content.triggerMeshes.Remove(mesh);
    // A mesh that goes between culling and drawing is not drawn from the list.
    g_aVisibleTriggerMeshes.Remove(mesh);
}

// Tries all rooms in scene order, shown or not, and stops at the first room with a hit, which need
// not be the nearest along the segment. On a miss it returns 0 and leaves outRoom and outPoint as
// they were.
int RenderList::RayQueryRooms(const Vector& start, const Vector& end, SceneRoom** outRoom, Vector* outPoint,
                              SceneQuery* query) const
{
    if (!m_pScene)
        return 0;
    for (int i = 0; i < m_pScene->GetRoomCount(); ++i)
    {
        SceneRoom* room = m_pScene->GetRoom(i);
        if (SegmentHitsBox(start, end, room->boundsMin, room->boundsMax) == 0)
            continue;
        Vector point;
        if (!RayQueryRoom(*room, start, end, &point, query))
            continue;
        if (query)
        {
            query->hitKind = kSceneHitStatic;
            query->hitPoint = point;
        }
        if (outPoint)
            *outPoint = point;
        if (outRoom)
            *outRoom = room;
        return 1;
    }
    return 0;
}

// ---- Room tests

bool RenderList::IsPointInVisibleRoom(float x, float y) const
{
    // Without a current room there is nothing to limit the view to, so everything passes. The
    // other room tests start with the same rule.
    if (!m_pCurrentRoom)
        return true;
    for (const SceneRoom* room : m_aVisibleRooms)
        if (room->ContainsPoint(x, y))
            return true;
    return false;
}

bool RenderList::IsPartInVisibleRoom(const Part& part) const
{
    if (!m_pCurrentRoom)
        return true;
    // A room's own parts have no gob here: they were moved into world space when the room loaded, so
    // their position decides as a gob's part's does.
    Vector position;
    Quaternion orientation;
    part.GetWorldTransform(&position, &orientation);
    return IsPointInVisibleRoom(position.x, position.y);
}

// Goes by where the owner stands and not by the part, so a lamp held out over a room's edge
// follows its bearer. Once there is a current room, a part without a gob fails. Room models are
// looked up in the rooms' section lists instead of by position.
bool RenderList::IsOwnerInVisibleRoom(const Part& part) const
{
    if (!m_pCurrentRoom)
        return true;
    const Gob* owner = part.GetGob();
    if (!owner)
        return false;
    if (owner->GetModelFlags() & kModelFlagRoomModel)
        return IsListedInVisibleRoom(*owner);
    return IsPointInVisibleRoom(owner->GetPosition().x, owner->GetPosition().y);
}

bool RenderList::IsListedInVisibleRoom(const ISceneGob& gob) const
{
    for (const SceneRoom* room : m_aVisibleRooms)
        if (room->HasSectionGob(&gob))
            return true;
    return false;
}

bool RenderList::IsGobInVisibleRoom(const ISceneGob& gob) const
{
    if (!m_pCurrentRoom)
        return true;
    const uint16_t modelFlags = gob.GetModelFlags();
    if (modelFlags & kModelFlagRoomModel)
        return IsListedInVisibleRoom(gob);
    Vector point = gob.GetPosition();
    // Models with any of these flags are placed by their pivot. The others use the centre of their
    // local box, turned and moved into the world, because the pivot may lie away from the visible
    // shape. An unturned gob at (10, 0, 0) with a local box from (0, 0, 0) to (4, 2, 2) is looked
    // up at x 12, y 1.
    if (!(modelFlags & (kModelFlagDepthOfFieldBucket | kModelFlagPivotRoomTest | kModelFlagPivotRoomTest2)))
    {
        Vector boundsMin, boundsMax, centre;
        gob.GetLocalBounds(boundsMin, boundsMax);
        Quaternion::Rotate(centre, gob.GetOrientation(), (boundsMin + boundsMax) * 0.5f);
        point = centre + gob.GetPosition();
    }
    return IsPointInVisibleRoom(point.x, point.y);
}

// ---- Visible rooms and streaming

void RenderList::UpdateRooms(SceneRoom* room)
{
    if (!m_pScene)
        return;
    // The short path: the same room with culling on and nothing marked dirty leaves the sets alone
    // and just moves the streaming along. A null room does not take it, so the sets are rebuilt on
    // each such call.
    if (room && room == m_pCurrentRoom && m_bRoomCulling && !g_bRenderListDirty)
    {
        StreamRooms();
        return;
    }
    Scene& scene = *m_pScene;
    const int roomCount = scene.GetRoomCount();
    for (int i = 0; i < roomCount; ++i)
        scene.GetRoom(i)->seen = false;
    EngineArray<SceneRoom*> shown;
    EngineArray<SceneRoom*> prefetch;
    // Cleared before any room is loaded, so a SetRenderListDirty call made during the loads below
    // still counts at the next update.
    g_bRenderListDirty = false;

    if (!room || ShowsEveryRoom(*room) || !m_bRoomCulling)
    {
        for (int i = 0; i < roomCount; ++i)
            shown.Append(scene.GetRoom(i));
    }
    else
    {
        m_iStreamCountdown = 10;
        for (SceneRoom* seen : room->visibleRooms)
            shown.AppendUnique(seen);
        // The room itself is added in case its own visible list does not name it.
        shown.AppendUnique(room);
        for (SceneRoom* adjacent : room->adjacentRooms)
            scene.LoadRoom(adjacent);
        // Rooms seen from a neighbour may be needed as soon as the camera crosses over. Those not
        // already shown are put in the prefetch set, which StreamRooms works through bit by bit.
        if (scene.TestLayerBit(3))
            for (SceneRoom* adjacent : room->adjacentRooms)
                for (SceneRoom* seen : adjacent->visibleRooms)
                    if (shown.Find(seen) < 0)
                        prefetch.AppendUnique(seen);
    }

    // Compares the old sets with the new ones, so the unloading must happen before the moves
    // below, which hand shown and prefetch over to the members. Rooms shown before are unloaded
    // just when the scene's visibility flag is set; rooms prefetched before are unloaded
    // regardless.
    auto dropped = [&](SceneRoom* old) { return shown.Find(old) < 0 && prefetch.Find(old) < 0; };
    if (scene.GetVisibilityFlag())
        for (SceneRoom* old : m_aVisibleRooms)
            if (dropped(old) && old->state != kRoomNotLoaded)
                scene.UnloadRoom(old);
    for (SceneRoom* old : m_aPrefetchRooms)
        if (dropped(old) && old->state != kRoomNotLoaded)
            scene.UnloadRoom(old);
    for (SceneRoom* seen : shown)
    {
        if (seen->state != kRoomLoaded)
            scene.LoadRoom(seen);
        // The mark tells the grass loop below which rooms keep their blades.
        seen->seen = true;
    }
    // The StreamRooms call at the end counts this 1 down to 0, so prefetching starts in this same
    // update and does not wait out the countdown of 10.
    if (prefetch.count > 0)
        m_iStreamCountdown = 1;
    m_aVisibleRooms = std::move(shown);
    m_aPrefetchRooms = std::move(prefetch);
    m_pCurrentRoom = room;
    // Rooms that stay loaded without being shown (adjacent, prefetched, or kept while the loading switch is
    // off) give their grass blades back; they are built again when the room is shown.
    for (int i = 0; i < roomCount; ++i)
        if (SceneRoom* unseen = scene.GetRoom(i); !unseen->seen)
            for (GrassObject* grass : unseen->content.grass)
                grass->ReleaseBuffers();
    StreamRooms();
}

// Does a step of prefetching when the countdown reaches 0 and returns at once otherwise. It uses
// m_pScene unchecked and relies on UpdateRooms having tested it.
void RenderList::StreamRooms()
{
    // The countdown wraps rather than overflowing: without a recomputation it starts at -1.
    m_iStreamCountdown = int32_t(uint32_t(m_iStreamCountdown) - 1u);
    if (m_iStreamCountdown != 0)
        return;
    // While work remains the next step comes 5 calls later. The value is raised to 10 at the end,
    // once the whole list has been passed without a wait or a new preload.
    m_iStreamCountdown = 5;
    const HostCallbacks& host = GetHostCallbacks();
    for (SceneRoom* room : m_aPrefetchRooms)
    {
        if (room->state == kRoomPending)
        {
            // The 3 extra characters hold the suffix "-a" and the terminating zero.
            char image[kMaxRoomNameLength + 3];
            std::snprintf(image, sizeof(image), "%s-a", room->GetName());
            // A room whose image is not ready stops the walk, so the rooms after it wait as well.
            // The same happens when the host supplies no callback. A state of 2 lets the room
            // load, and the walk goes on.
            if (!host.getResourceImageState || host.getResourceImageState(image) != 2)
                return;
            m_pScene->LoadRoom(room);
        }
        // Asks for one preload per step and then stops, which spreads the reading over many
        // frames. The state is read afresh, so a room still not loaded after the load above is
        // preloaded again.
        if (room->state == kRoomNotLoaded)
        {
            m_pScene->PreloadRoom(room);
            return;
        }
    }
    m_iStreamCountdown = 10;
}

// ---- Culling

void RenderList::Cull(const Plane* planes, int count)
{
    // Rooms must come first, because CullRooms empties all the lists; gobs filed before it would
    // be lost.
    CullRooms(planes, count);
    CullGobs(planes, count);
}

void RenderList::CullMesh(ISceneMesh* mesh, const Plane* planes, int count)
{
    Vector boundsMin, boundsMax;
    mesh->GetBounds(boundsMin, boundsMax);
    // Some meshes ask to be drawn even when the planes reject them, so a rejection alone does not
    // drop a mesh.
    if (MeshOutsideFrustum(boundsMin, boundsMax, planes, count) && !mesh->IsDrawnWhenOutside())
        return;
    if (mesh->IsBackgroundGeometry())
    {
        g_aBackgroundMeshes.Append(mesh);
        return;
    }
    // A texture index outside the bucket range falls back to bucket 0, so the mesh is still drawn.
    int index = mesh->GetTextureIndex();
    if (index < 0 || index >= kTextureBucketCount)
        index = 0;
    g_aTextureBuckets[index].Append(mesh);
    // ClearRenderBuckets empties buckets up to this mark. Without the update, meshes in higher
    // buckets would stay listed in later frames.
    g_nHighestTextureBucket = std::max(g_nHighestTextureBucket, index);
}

void RenderList::CullGrass(const EngineArray<GrassObject*>& grass, const Plane* planes, int count,
                           const Vector& eye, float range)
{
    for (GrassObject* object : grass)
    {
        const float distanceSq = Vector::LengthSquared(object->GetCentre() - eye);
        // With a range of 10 and a radius of 2 the reach is 12. The factor 2.25 below is 1.5
        // squared, so blades are given back beyond 18, while between 12 and 18 the object is
        // skipped but keeps them.
        const float reach = range + object->GetRadius();
        if (distanceSq > reach * reach)
        {
            // Far grass gives its blades back, so that grass memory follows the camera; the margin keeps
            // an object at the edge of the range from being rebuilt every other frame.
            if (distanceSq > 2.25f * reach * reach)
                object->ReleaseBuffers();
            continue;
        }
        if (GrassOutsideFrustum(*object, planes, count))
            continue;
        // The stored distance runs to the edge of the object's sphere and not to its centre: at
        // distance 7 with radius 2 the gap is 5 and 25 is stored. A camera inside the sphere gives
        // 0.
        const float gap = std::max(0.0f, float(FastSqrt(distanceSq)) - object->GetRadius());
        object->SetDistanceSq(gap * gap);
        // Blades are built the first time the object is seen.
        object->Prepare();
        g_aVisibleGrass.Append(object);
    }
}

void RenderList::CullRooms(const Plane* planes, int count)
{
    ClearRenderBuckets(m_pScene);
    const ICamera* camera = GetCurrentCamera();
    const float grassRange = float(FastSqrt(g_fGrassRangeSq));
    for (SceneRoom* room : m_aVisibleRooms)
    {
        for (ISceneMesh* mesh : room->content.meshes)
            CullMesh(mesh, planes, count);
        for (Part* emitter : room->content.emitters)
            CullEmitter(emitter, planes, count);
        // A room's lights light it even from outside the view.
        for (SceneLight* light : room->content.lights)
            g_aVisibleLights.Append(light);
        for (Part* cloth : room->content.cloth)
            CullCloth(cloth, planes, count);
        for (ISceneTriggerMesh* mesh : room->content.triggerMeshes)
            CullTriggerMesh(mesh, planes, count);
        if (camera)
            CullGrass(room->content.grass, planes, count, camera->GetPosition(), grassRange);
    }
    // Gob lights take their world position now; one lights the frame while its owner stands in a shown room.
    for (SceneLight* light : m_aGobLights)
    {
        // Only light parts are filed as gob lights (AddGobLight).
        auto* part = static_cast<LightPart*>(light);
        // The position is brought up to date for every gob light, including those whose owner is
        // in no shown room. There is no frustum test, as a light out of view can still light what
        // is in view.
        Vector position;
        Quaternion orientation;
        part->GetWorldTransform(&position, &orientation);
        part->SyncSceneLight(&position);
        if (IsOwnerInVisibleRoom(*part))
            g_aVisibleLights.Append(light);
    }
}

void RenderList::CullGobs(const Plane* planes, int count)
{
    if (!m_pScene)
        return;
    Scene& scene = *m_pScene;
    // Both lists are cleared before any gob is tested, because GobFrustumState trusts these flags
    // and would otherwise return last frame's result.
    for (int list = 0; list < 2; ++list)
        for (int i = 0; i < scene.GetGobListCount(list); ++i)
            scene.GetGobInList(list, i)->ClearFlags(kGobFlagTestedThisFrame | kGobFlagDrawnThisFrame);
    ICamera* camera = GetCurrentCamera();
    for (int list = 0; list < 2; ++list)
    {
        for (int i = 0; i < scene.GetGobListCount(list); ++i)
        {
            ISceneGob* gob = scene.GetGobInList(list, i);
            // Runs for every gob, also for those without a model or outside the shown rooms, which
            // are skipped afterwards.
            gob->UpdateCameraMeasures(camera);
            if (!gob->HasModel())
                continue;
            // Gobs that are always drawn or never culled bypass the room test as well; CullGob
            // then files them whatever the frustum says.
            if (!m_pCurrentRoom || (gob->GetFlags() & kGobFlagAlwaysDrawn) ||
                (gob->GetModelFlags() & kModelFlagNeverCulled) || IsGobInVisibleRoom(*gob))
                CullGob(gob, list, planes, count);
        }
    }
    // The camera is drawn through, so it counts as drawn (what follows it reads that).
    if (ISceneGob* cameraGob = dynamic_cast<ISceneGob*>(camera))
        cameraGob->SetFlags(kGobFlagDrawnThisFrame);
    for (Part* emitter : m_aGobEmitters)
    {
        const Gob* owner = emitter->GetGob();
        if (!m_pCurrentRoom || IsOwnerInVisibleRoom(*emitter) || (owner && (owner->GetFlags() & kGobFlagAlwaysDrawn)))
            CullEmitter(emitter, planes, count);
    }
    // Cloth comes after the gobs because CullCloth reads the drawn flag that CullGob sets on the
    // owner.
    for (Part* cloth : m_aGobCloth)
        CullCloth(cloth, planes, count);
}

void RenderList::CullEmitter(Part* part, const Plane* planes, int count)
{
    EmitterPart* emitter = part ? part->AsEmitterPart() : nullptr;
    if (!emitter)
        return;
    const Gob* owner = part->GetGob();
    // The emitter of a fully transparent gob is neither advanced nor drawn. The test is for
    // exactly 0, so a nearly invisible owner keeps its emitter running.
    if (owner && owner->GetAlphaProduct() == 0.0f)
        return;
    const float dt = m_pScene ? m_pScene->GetFrameTime() : 0.0f;
    const uint16_t modelFlags = emitter->GetModelFlags();
    if (!(modelFlags & kModelFlagEmitterNeverCulled) && !(owner && (owner->GetFlags() & kGobFlagAlwaysDrawn)) &&
        EmitterOutsideFrustum(*emitter, planes, count))
    {
        // Out of view an emitter stands still here, unless it always animates or its model is
        // flagged for bucket 1; those advance without being filed.
        if (emitter->AlwaysAnimates() || (modelFlags & kModelFlagBucket1))
            emitter->Update(m_pScene, dt);
        return;
    }
    switch (emitter->GetSortType())
    {
    case kEmitterDrawnByParticle:
        // The emitter advances and draws here; its chunks (particles that carry a gob of their own) are
        // drawn as gobs, each filed on its own when its sphere is in view.
        emitter->Update(m_pScene, dt);
        emitter->Render(false);
        // Its quads sort with the translucent gobs, each by its own depth.
        for (int32_t i = 0; i < emitter->GetParticleQuadCount(); ++i)
            g_aRenderBuckets[3].Append(emitter->GetParticleQuad(i));
        for (Particle* particle : emitter->m_aParticles)
        {
            ChunkyParticle* chunk = particle ? particle->IsChunky() : nullptr;
            Gob* gob = chunk ? chunk->m_pGob : nullptr;
            if (!gob)
                continue;
            gob->ClearFlags(kGobFlagTestedThisFrame | kGobFlagDrawnThisFrame);
            gob->Update(dt);
            Vector boundsMin, boundsMax;
            gob->GetWorldBounds(boundsMin, boundsMax);
            // The sphere runs through the box's corners. A box from (0, 0, 0) to (2, 4, 4) has its
            // centre at (1, 2, 2) and a radius of 3.
            const Vector centre = (boundsMin + boundsMax) * 0.5f;
            if (!SphereOutsideFrustum(centre, Vector::Length(boundsMax - centre), planes, count))
                g_aRenderBuckets[3].Append(gob);
        }
        break;
    case kEmitterDrawnAsGob:
        g_aRenderBuckets[3].Append(emitter->GetRenderItem());
        break;
    default:
        g_aVisibleEmitters.Append(part);
        break;
    }
}

void RenderList::CullTriggerMesh(ISceneTriggerMesh* mesh, const Plane* planes, int count)
{
    Vector boxMin, boxMax;
    mesh->GetBounds(boxMin, boxMax);
    // A mesh whose centre lies on a border can be listed in two rooms, so duplicates are refused
    // here and it is drawn once.
    if (!TriggerMeshOutsideFrustum(boxMin, boxMax, planes, count))
        g_aVisibleTriggerMeshes.AppendUnique(mesh);
}

void RenderList::CullCloth(Part* part, const Plane* planes, int count)
{
    ClothPart* cloth = part ? part->AsClothPart() : nullptr;
    if (!cloth)
        return;
    Vector position;
    Quaternion orientation;
    part->GetWorldTransform(&position, &orientation);
    const Gob* owner = part->GetGob();
    // Cloth is in view by its own sphere in a shown room, or because its owner is drawn. The
    // second case keeps a cape whose sphere is outside the frustum together with its wearer.
    const bool inView =
        ((!m_pCurrentRoom || IsPartInVisibleRoom(*part)) && !PartOutsideFrustum(*cloth, planes, count)) ||
        (owner && (owner->GetFlags() & kGobFlagDrawnThisFrame));
    if (inView)
    {
        // EnterView and LeaveView are called just on the change between the two states, with
        // m_bInView remembering the last one. Cloth that stays in view is listed again each frame
        // without another EnterView.
        if (!cloth->m_bInView)
        {
            cloth->EnterView(position, orientation);
            cloth->m_bInView = true;
        }
        g_aVisibleCloth.AppendUnique(part);
    }
    else if (cloth->m_bInView)
    {
        cloth->LeaveView(position, orientation);
        cloth->m_bInView = false;
    }
}

void RenderList::CullGob(ISceneGob* gob, int listIndex, const Plane* planes, int count)
{
    // The focus gob is filed without a frustum test: it marks where lights are chosen, seen or not.
    if (m_pScene && gob == m_pScene->GetFocusGob())
    {
        // This path sets neither the tested nor the drawn flag, so the focus gob's cloth is judged
        // by its own sphere.
        g_aRenderBuckets[ChooseGobBucket(listIndex, *gob, GetDepthOfField())].Append(gob);
        gob->OnFiled();
        return;
    }
    const bool forced =
        (gob->GetModelFlags() & kModelFlagNeverCulled) || (gob->GetFlags() & kGobFlagAlwaysDrawn);
    const int state = GobFrustumState(*gob, planes, count);
    // A gob outside the view gets no flag at all, so asking again in the same frame tests its
    // bounds anew.
    if (state >= 1)
        gob->SetFlags(kGobFlagTestedThisFrame);
    if (state == 2)
        gob->SetFlags(kGobFlagDrawnThisFrame);
    // Forced gobs are filed even when outside, but do not gain the drawn flag by it: that flag
    // records the frustum result, not the filing.
    if (state != 2 && !forced)
        return;
    g_aRenderBuckets[ChooseGobBucket(listIndex, *gob, GetDepthOfField())].Append(gob);
    gob->OnFiled();
}

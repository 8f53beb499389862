/*
 * Holds the walk mesh, camera, weather and look of an area's rooms and applies them to the scene
 * when a room is entered. Geometry is read by LoadModelGeometry and bound by SetWalkMeshModel;
 * after that, line tests, sweeps and height queries go from CRoom to CRoomWalkMesh, which works in
 * the mesh's local space and answers in world space. Create adds the room to a scene and hooks
 * OnModelState, which starts the animation loops and the henchmen's arrival once the model loads.
 * Update takes the previous room and either sets ocean, camera, bloom, fog, colour ramp, wind and
 * rain at once or fades some of them through CRoomInterpolator.
 */
#include "world/room.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/res.h"
#include "combat/ampeffect.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "render/material.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/sceneenvironment.h"
#include "scene/sceneroom.h"
#include "scene/sceneroomanimation.h"
#include "scene/verdaninterface.h"
#include "scene/windfield.h"
#include "story/beziertrack.h"
#include "story/camerabehaviormanager.h"
#include "story/engineanimation.h"
#include "world/area.h"
#include "world/artplaceable.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <strings.h>

namespace
{
// Resource type under which LoadModelGeometry asks for a room's walk-mesh file.
constexpr uint16_t kResTypeWok = 2016;
// Vertical probes run this far above and below a point.
constexpr float kProbeReach = 1000.0f;
// The nudge of a second line test when the first ran exactly along an edge: 0.001 along the diagonal.
constexpr float kDiagonalNudge = 0.0007071068f;
// Running fades of a room's environment; a newer fade of the same value replaces the running one.
constexpr int32_t kFadeBloomThree = -1001;
// A separate identifier from the first three values, so that both bloom fades can run side by side
// instead of replacing each other.
constexpr int32_t kFadeBloomFourth = -1002;
constexpr int32_t kFadeFogNear = -1003;
constexpr int32_t kFadeFogFar = -1004;
constexpr int32_t kFadeFogColour = -1005;
constexpr int32_t kFadeCameraFieldOfView = -1006;
// The camera's field of view moves to a room's over this time.
constexpr float kFieldOfViewFadeTime = 1.0f;
// The room list: rooms by area tag and room name, henchmen from this column on.
constexpr int32_t kRoomListTable = 161;
constexpr int32_t kRoomListFirstHenchmanColumn = 2;
// The only arrival mode in which henchmen come.
constexpr int32_t kHenchmanArrivalMode = 2;
// Rain models stand in this scene layer.
constexpr int32_t kRainLayer = 3;

// The renderer's clear colour for a fog colour (components 0..1): opaque, each component times 255.
uint32_t ClearColourOf(const Vector& colour)
{
    // The clamp comes before the conversion because turning a negative or too large float into an
    // unsigned integer is undefined. The fraction is cut off, not rounded: 0.5 gives 127.5 and so
    // 127.
    auto channel = [](float value) { return uint32_t(std::clamp(value * 255.0f, 0.0f, 255.0f)); };
    // Alpha sits in the top byte, then x, y and z. A colour of (1, 0.5, 0) becomes 0xFFFF7F00.
    return 0xFF000000u | channel(colour.x) << 16 | channel(colour.y) << 8 | channel(colour.z);
}

// A texture name of the ocean material: "NULL" (none) for an empty name or one that says "NULL".
const char* OceanTextureName(const CResRef& name, char (&buffer)[17])
{
    // The returned pointer is either a literal or the caller's buffer, so the buffer must live as
    // long as the name is used, and a second call with the same buffer overwrites the first name.
    const auto terminated = name.GetTerminated();
    static_assert(sizeof(buffer) == sizeof(terminated.m_sName));
    std::memcpy(buffer, terminated.m_sName, sizeof(buffer));
    // The search is case-sensitive and finds "NULL" anywhere in the name, not just as the whole of
    // it.
    return buffer[0] == 0 || std::strstr(buffer, "NULL") != nullptr ? "NULL" : buffer;
}

// The room's ocean onto the scene's: switched off, or switched on with the room's values and a new material.
void ApplyRoomOcean(Scene& scene, const CRoom& room)
{
    scene.SetOceanEnabled(room.m_bOceanEnabled != 0);
    // A room without an ocean only switches it off; the scene keeps its other ocean values
    // untouched until a room with an ocean sets them.
    if (room.m_bOceanEnabled == 0)
        return;
    scene.SetOceanFresnel(room.m_fOceanFresnel);
    scene.SetOceanHeight(room.m_fOceanHeight);
    scene.SetOceanClip(room.m_afOceanClip[0], room.m_afOceanClip[1]);
    scene.SetOceanTiling(room.m_fOceanTiling);
    // Filled in step by step below and handed to the scene only when textures and colours are
    // complete.
    auto* material = new Material;
    char name[17];
    material->SetBumpTexture(OceanTextureName(room.m_OceanBumpMap, name));
    material->SetEnvTexture(OceanTextureName(room.m_OceanCubeMap, name));
    const Vector& diffuse = room.m_vOceanDiffuse;
    const Vector& ambient = room.m_vOceanAmbient;
    material->Diffuse[0] = diffuse.x;
    material->Diffuse[1] = diffuse.y;
    material->Diffuse[2] = diffuse.z;
    material->Ambient[0] = ambient.x;
    material->Ambient[1] = ambient.y;
    material->Ambient[2] = ambient.z;
    // Spreads a row of four values over the four parameters of a scene setter, which is passed as
    // a pointer to member so that the five wave rows share one call form.
    auto row = [](const float(&v)[4], void (Scene::*set)(float, float, float, float), Scene& target)
    { (target.*set)(v[0], v[1], v[2], v[3]); };
    row(room.m_afWaveX, &Scene::SetOceanWaveDirX, scene);
    row(room.m_afWaveY, &Scene::SetOceanWaveDirY, scene);
    row(room.m_afWaveHeights, &Scene::SetOceanWaveHeight, scene);
    row(room.m_afWaveFrequencies, &Scene::SetOceanWaveFreq, scene);
    row(room.m_afWaveOffsets, &Scene::SetOceanWaveOffset, scene);
    scene.SetOceanMaterial(material);
    // The direction is kept y then x.
    scene.SetOceanScroll(room.m_afOceanScroll[1], room.m_afOceanScroll[0], room.m_fOceanScrollSpeed);
    scene.SetOceanBounds(room.m_vOceanMinimum, room.m_vOceanMaximum);
}

// The henchman state of a henchman in play.
constexpr int32_t kHenchmanInPlay = 2;

// The creature of the player's henchman record whose base name is `tag` (without regard to case: the room
// list's column labels are read in lower case), or null when no record has it or its creature is gone.
CCreature* FindPlayerHenchman(CPlayerCreature& player, const CQorString& tag)
{
    for (int32_t i = 0; i < CPlayerCreature::kHenchmanSlotCount; ++i)
    {
        // Records and creature ids are parallel arrays: the record at index i describes the
        // creature whose id is at index i. The first matching record decides, even when its
        // creature is gone; later records are not tried.
        if (strcasecmp(player.m_aHenchmanRecords[i].m_sBaseResref.CStr(), tag.CStr()) != 0)
            continue;
        const uint32_t id = player.m_aHenchmen[i];
        CGameObject* object = id != OBJECT_INVALID ? GameObjectServices::FindObject(id) : nullptr;
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    return nullptr;
}

// Moves one to three values from their start to their end over a time, handing each frame's values to a
// setter; a zero duration ends at the end values in the first step.
class CRoomInterpolator : public CEngineAnimation
{
public:
    using Setter = std::function<void(const float* values)>;

    // Start and end are copied, so callers may pass addresses of locals that are gone by the first
    // step. An inverse duration of 0 stands for "finish at once" and keeps a zero or negative
    // duration from being divided by.
    CRoomInterpolator(int32_t identifier, int count, const float* start, const float* end, float duration,
                      Setter setter)
        : CEngineAnimation(identifier, duration, 0), m_nCount(count),
          m_fInverseDuration(duration > 0.0f ? 1.0f / duration : 0.0f), m_Setter(std::move(setter))
    {
        // The count must be 1 to 3: the arrays here and in Step hold three values.
        for (int i = 0; i < count; ++i)
        {
            m_afStart[i] = start[i];
            m_afEnd[i] = end[i];
        }
    }

    // Returns the fraction done, 1 at the end. Moving from 10 to 20 over 2 seconds, after 0.5
    // seconds the fraction is 0.25 and the setter gets 12.5.
    float Step(float dt) override
    {
        m_fElapsed += dt;
        // The clamp keeps a long last frame from overshooting the end value.
        const float fraction =
            m_fInverseDuration > 0.0f ? std::clamp(m_fElapsed * m_fInverseDuration, 0.0f, 1.0f) : 1.0f;
        // Entries past the count stay 0; a setter should read only as many values as it was given.
        float values[3] = {};
        for (int i = 0; i < m_nCount; ++i)
            values[i] = m_afStart[i] + (m_afEnd[i] - m_afStart[i]) * fraction;
        m_Setter(values);
        return fraction;
    }

private:
    int m_nCount;
    float m_afStart[3] = {};
    float m_afEnd[3] = {};
    float m_fElapsed = 0.0f;
    float m_fInverseDuration;
    Setter m_Setter;
};

// A room's camera settings on the campaign camera through the player's camera behaviours. `fades`: an active
// area runs the field-of-view fade of a re-attached player camera; without one the value is set at once.
void ApplyRoomCamera(CPlayerCreature& player, ICamera& camera, const CAreaCameraTrack& settings, bool fades)
{
    // Picks the behaviour in order of priority: a track wins over everything, then an idle, track
    // or transition state is replaced by the player camera, then a cutscene is left alone. Only
    // what remains gets past the returns to the field of view below.
    CCameraBehaviorManager* holder = GetPlayerCameraManager(player, true);
    if (settings.m_pTrack != nullptr)
    {
        holder->SetCameraBehavior(kCameraBehaviorTrack, &settings);
        return;
    }
    const int32_t running = holder->GetRunningType();
    if (running == 0 || running == kCameraBehaviorTrack || running == kCameraBehaviorTransition)
    {
        holder->SetCameraBehavior(kCameraBehaviorPlayer, &settings);
        return;
    }
    if (running == kCameraBehaviorCutscene || running == kCameraBehaviorCutsceneAlt)
        return;
    // Re-attached only when the player camera is the running behaviour itself; another behaviour
    // keeps running and just has its field of view changed below.
    if (CBehaviorPlayerCamera* playerCamera = holder->GetPlayerCamera(); holder->GetRunning() == playerCamera)
        playerCamera->Attach(&settings, nullptr, nullptr, false);
    // Zero or less means that the room asks for no field of view of its own.
    if (settings.m_fFieldOfView <= 0.0f)
        return;
    if (!fades)
    {
        camera.SetFieldOfView(settings.m_fFieldOfView);
        return;
    }
    // The fade starts from the value in use now, so one that replaces a fade halfway goes on
    // without a jump. The interpolator copies it, so the local's address may be passed.
    const float from = camera.GetFieldOfView();
    // The campaign's camera is looked up each step: it may be replaced while the fade runs.
    AddEngineAnimation(new CRoomInterpolator(
        kFadeCameraFieldOfView, 1, &from, &settings.m_fFieldOfView, kFieldOfViewFadeTime,
        [](const float* v)
        {
            const ICampaign* now = GameObjectServices::GetCampaign();
            if (ICamera* target = now != nullptr ? now->GetCamera() : nullptr)
                target->SetFieldOfView(v[0]);
        }));
}
} // namespace

// Copies a whole resource into `out`. False leaves `out` empty: no resource manager, an invalid
// name or data that can't be had. An existing but empty resource still counts as read.
bool ReadResourceBytes(const CResRef& name, uint16_t type, std::vector<uint8_t>& out)
{
    out.clear();
    if (g_pResMan == nullptr || !name.IsValid())
        return false;
    // An object already registered under this name and type is shared; otherwise a new one is
    // registered first, so that the manager knows it before its data is demanded.
    CRes* res = g_pResMan->GetResObject(name, type);
    if (res == nullptr)
    {
        res = new CRes;
        g_pResMan->SetResObject(name, type, res);
    }
    bool read = false;
    if (const void* data = res->Demand())
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copied before Release, because the pointer from Demand is only good while the data is
        // held.
        out.assign(bytes, bytes + res->GetSize());
        res->Release();
        read = true;
    }
    // Reached whether or not the data could be read, so that the object taken above is given back
    // on both ways. An answer of 0 leaves the deletion to this function.
    if (g_pResMan->ReleaseResObject(res) == 0)
        delete res;
    return read;
}

// ---- CRoomWalkMesh
// ----------------------------------------------------------------------------------------------

CRoomWalkMesh::CRoomWalkMesh() : CCollisionMesh(kRoomWalkMeshType, kRoomModelType)
{
    // Four single bits, 1, 2, 4 and 8, which LineTest combines; the fifth mask, 15, is all four
    // together.
    m_nWalkMask = 1;
    m_nDrivableMask = 2;
    m_nLineOfSightMask = 4;
    m_nWalkCheckMask = 8;
    m_nFifthMask = 15;
}

// The mesh keeps a plain pointer and does not own the model. Whoever binds it must keep the model
// alive until the next Bind; CRoom does so with its shared pointer. Null unbinds the mesh, and
// LineTest then finds nothing.
void CRoomWalkMesh::Bind(const CRoomModelGeometry* model)
{
    m_pModel = model;
    SetEngineMesh(model != nullptr ? &model->m_Data : nullptr);
    if (model == nullptr)
    {
        Detach();
        m_aMaterialWords.clear();
        return;
    }
    // The placement must be in force before queries run, since they convert between world and
    // local space with it.
    SetEnginePlacement(model->m_vPosition, model->m_Data.m_qOrientation);
    AttachToResource(&model->m_Data);
}

// `hit` is read as well as written: its mask chooses the faces that count. On a miss the record is
// left as it came, so callers must go by the result and not by old fields.
bool CRoomWalkMesh::LineTest(const Vector& from, const Vector& to, CCollisionMeshHit& hit) const
{
    if (m_pModel == nullptr)
        return false;
    // Only the walk, drivable and line-of-sight bits are taken over one by one; the 8 passes only
    // as part of exactly 15. With the constructor's masks, a request of 9 searches with 1, and 15
    // first gives 7 and is then raised to 15.
    uint32_t mask = 0;
    if ((hit.m_nMask & m_nWalkMask) != 0)
        mask |= m_nWalkMask;
    if ((hit.m_nMask & m_nDrivableMask) != 0)
        mask |= m_nDrivableMask;
    if ((hit.m_nMask & m_nLineOfSightMask) != 0)
        mask |= m_nLineOfSightMask;
    if (hit.m_nMask == 15)
        mask = 15;
    const Vector p0 = WorldToLocal(from);
    // Goes in as the end of the segment and is read back as the point hit, which is why the second
    // try builds it anew from `to`.
    Vector p1 = WorldToLocal(to);
    int32_t face = m_pModel->m_Data.HitSegment(p0, p1, mask);
    if (face < 0)
    {
        // Both ends move by the same amount in local space, so the line keeps its direction. The
        // hit point is not moved back and may lie 0.001 to the side.
        const Vector nudge{kDiagonalNudge, kDiagonalNudge, 0.0f};
        p1 = WorldToLocal(to) + nudge;
        face = m_pModel->m_Data.HitSegment(p0 + nudge, p1, mask);
    }
    if (face < 0)
        return false;
    hit.m_bHit = 1;
    hit.m_vHitPoint = LocalToWorld(p1);
    hit.m_nFace = face;
    // The hit value of a line test is the world height of the point hit.
    hit.m_fHitValue = hit.m_vHitPoint.z;
    return true;
}

// Drops a vertical line from 1000 above to 1000 below the point and takes the material from the
// face's word without its low four bits: 0x35 gives 3. The answer 0 also stands for no face at
// all.
uint32_t CRoomWalkMesh::GetMaterialAtPoint(const Vector& point) const
{
    CCollisionMeshHit hit(15, 1);
    const Vector top{point.x, point.y, point.z + kProbeReach};
    const Vector bottom{point.x, point.y, point.z - kProbeReach};
    return LineTest(top, bottom, hit) ? GetFaceMaterial(hit.m_nFace) >> 4 : 0u;
}

// Looks for a face of the room's mesh below or above the point, then lets placeables with a walk
// mesh override it. The index returned belongs to `*ppPlaceableMesh` when that is set, otherwise
// to this mesh; reading it against the wrong mesh gives a wrong face. Negative means no face.
int32_t CRoomWalkMesh::GetFaceAtPoint(const Vector& point, int32_t walk, int32_t drive, const Vector& nudge,
                                      const CCollisionMesh** ppPlaceableMesh) const
{
    CCollisionMeshHit hit((walk != 0 ? m_nWalkMask : 0u) | (drive != 0 ? m_nDrivableMask : 0u), 1);
    Vector top{point.x, point.y, point.z + kProbeReach};
    Vector bottom{point.x, point.y, point.z - kProbeReach};
    int32_t face = -1;
    if (LineTest(top, bottom, hit))
        face = hit.m_nFace;
    else
    {
        // A miss is tried again 0.001 along `nudge`, whatever its length: {1, 1, 0} becomes about
        // (0.0007, 0.0007, 0). LineTest has a nudge of its own, so up to four lines are tested.
        // After a miss the placeable sweeps below use the shifted line too.
        Vector shift = nudge;
        Vector::Normalize(shift);
        shift *= 0.001f;
        top += shift;
        bottom += shift;
        if (LineTest(top, bottom, hit))
            face = hit.m_nFace;
    }
    // A caller that passes no pointer could not tell whose face it got, so placeables are not
    // searched for it.
    if (ppPlaceableMesh == nullptr)
        return face;
    *ppPlaceableMesh = nullptr;
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (pStorage == nullptr || GameObjectServices::GetActiveArea() == nullptr)
        return face;
    // One record for every placeable; the sweep takes its index as the slot: walkable faces when walking,
    // drivable ones when driving only, any flagged face otherwise.
    CWalkMeshHitTest probe;
    probe.m_nMaterialIndex = walk != 0 ? 0 : (drive != 0 ? 3 : 5);
    uint32_t cursor = 0;
    for (CGameObject* pObject = pStorage->GetFirstObjectOfType(kObjectTypePlaceable, cursor);
         pObject != nullptr; pObject = pStorage->GetNextObjectOfType(kObjectTypePlaceable, cursor))
    {
        CArtPlaceable* pPlaceable = pObject->AsPlaceable();
        CCollisionMesh* pMesh = pPlaceable != nullptr ? pPlaceable->m_pWalkMesh : nullptr;
        if (pMesh == nullptr || !pPlaceable->IsActive())
            continue;
        // The mesh has a position of its own, which must follow the placeable before the box and
        // the sweep are worked out from it.
        pMesh->m_vPosition = pPlaceable->GetPosition();
        Vector boxMin;
        Vector boxMax;
        if (pMesh->GetWorldBoundingBox(boxMin, boxMax) == 0)
            continue;
        // Rotation can swap the corners of the box, so they are sorted before the comparison.
        Vector lo;
        Vector hi;
        Vector::Min(lo, boxMin, boxMax);
        Vector::Max(hi, boxMin, boxMax);
        // A cheap rejection before the sweep. The point must lie inside the box in x and y but may
        // be up to 1.0 above or below it: a box from z 2 to 3 takes points from z 1 to 4.
        if (point.x < lo.x || point.x > hi.x || point.y < lo.y || point.y > hi.y || point.z < lo.z - 1.0f ||
            point.z > hi.z + 1.0f)
            continue;
        // The record is shared, so what the last placeable left in it must go first.
        probe.Reset();
        // A non-zero result means that the sweep met nothing.
        if (pMesh->SweepSphereInBox(top, bottom, bottom.z, top.z, 0.5f, &probe) != 0)
            continue;
        // Without a room face a placeable's face is taken as it is. With one, it must lie higher
        // than the room's hit and be walkable, so a floor on top of the ground wins and one below
        // it does not. The first placeable that qualifies ends the search.
        if (face < 0 ||
            (probe.m_vHitPoint.z > hit.m_vHitPoint.z && pMesh->IsFaceWalkable(probe.m_nFace) != 0))
        {
            *ppPlaceableMesh = pMesh;
            return probe.m_nFace;
        }
    }
    return face;
}

// World height of the ground at (x, y), or CRoom::kNoGround without a usable face. z decides which
// placeables come into question and where the vertical probe is centred.
float CRoomWalkMesh::GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const
{
    const CCollisionMesh* pPlaceableMesh = nullptr;
    const int32_t face = GetFaceAtPoint({x, y, z}, walk, drive, {1.0f, 1.0f, 0.0f}, &pPlaceableMesh);
    if (face < 0)
        return CRoom::kNoGround;
    // The face's plane at (x, y), in its mesh's space and back.
    const CCollisionMesh& mesh = pPlaceableMesh != nullptr ? *pPlaceableMesh : *this;
    // A placeable's face index, normal and plane distance only make sense in that placeable's own
    // space, so the mesh that owns the face does both conversions.
    const Vector local = mesh.WorldToLocal({x, y, z});
    const Vector normal = mesh.GetFaceNormal(face);
    // An upright face has no single height at (x, y), and the division below would be by zero.
    if (normal.z == 0.0f)
        return CRoom::kNoGround;
    // The plane equation n·p + d = 0 solved for z. With normal (0.6, 0, 0.8), distance -4 and
    // local x = 2 the height is -(1.2 - 4) / 0.8 = 3.5.
    const float localZ =
        -(normal.x * local.x + normal.y * local.y + mesh.GetFacePlaneDistance(face)) / normal.z;
    return mesh.LocalToWorld({local.x, local.y, localZ}).z;
}

// Converts one stored corner only. Under a rotated placement it need not be the smaller corner in
// world space; ComputeBounds sorts the two for that reason.
Vector CRoomWalkMesh::GetModelBoxMin() const
{
    return m_pModel != nullptr ? LocalToWorld(m_pModel->m_Data.m_vBoxMin) : Vector();
}

Vector CRoomWalkMesh::GetModelBoxMax() const
{
    return m_pModel != nullptr ? LocalToWorld(m_pModel->m_Data.m_vBoxMax) : Vector();
}

// ---- Camera settings
// ---------------------------------------------------------------------------------------------

CAreaCameraTrack::CAreaCameraTrack() = default;
// Defined here, where CBezierTrack is a complete type, as deleting the track through its unique
// pointer requires.
CAreaCameraTrack::~CAreaCameraTrack() = default;

// ---- CRoom
// ---------------------------------------------------------------------------------------------------------

CRoom::CRoom() : m_pWalkMesh(std::make_unique<CRoomWalkMesh>())
{
}

// Goes through the default constructor so that the walk mesh exists before anything uses it.
CRoom::CRoom(const CQorString& name) : CRoom()
{
    m_Name = CResRef(name);
}

// The colour ramp put on by Update is registered by name and not owned by the room, so it has to
// be taken off explicitly.
CRoom::~CRoom()
{
    CAmpEffect::Remove(m_ColorRamp);
}

// Geometry is shared with the other room, while walk mesh and camera settings become this room's
// own objects. A running rain model is not copied, only its name, because it has a single owner. A
// new setting of CRoom must be added here by hand or copies lose it.
void CRoom::CopyFrom(const CRoom& other)
{
    // Copying onto itself would delete the camera settings below before they are read.
    if (&other == this)
        return;
    m_Name = other.m_Name;
    m_pOwnModel = other.m_pOwnModel;
    m_pScene = other.m_pScene;
    m_pSceneRoom = other.m_pSceneRoom;
    m_bHasModel = other.m_bHasModel;
    m_nModelState = other.m_nModelState;
    if (!m_pWalkMesh)
        m_pWalkMesh = std::make_unique<CRoomWalkMesh>();
    m_pWalkMesh->SetResRef(m_Name);
    // Binds this room's own mesh to the shared geometry; the other room's mesh object is not
    // touched.
    SetWalkMeshModel(other.m_pWalkMeshModel);
    m_vBoundsMin = other.m_vBoundsMin;
    m_vBoundsMax = other.m_vBoundsMax;

    m_vPosition = other.m_vPosition;
    m_qOrientation = other.m_qOrientation;
    m_fFogNear = other.m_fFogNear;
    m_fFogFar = other.m_fFogFar;
    m_vFogColor = other.m_vFogColor;
    m_bFogEnabled = other.m_bFogEnabled;
    m_vWindDirection = other.m_vWindDirection;
    std::copy(std::begin(other.m_afBloom), std::end(other.m_afBloom), m_afBloom);
    m_bOceanEnabled = other.m_bOceanEnabled;
    m_fOceanHeight = other.m_fOceanHeight;
    std::copy(std::begin(other.m_afOceanClip), std::end(other.m_afOceanClip), m_afOceanClip);
    m_OceanCubeMap = other.m_OceanCubeMap;
    m_OceanBumpMap = other.m_OceanBumpMap;
    m_vOceanAmbient = other.m_vOceanAmbient;
    m_vOceanDiffuse = other.m_vOceanDiffuse;
    m_fOceanTiling = other.m_fOceanTiling;
    m_fOceanFresnel = other.m_fOceanFresnel;
    std::copy(std::begin(other.m_afWaveX), std::end(other.m_afWaveX), m_afWaveX);
    std::copy(std::begin(other.m_afWaveY), std::end(other.m_afWaveY), m_afWaveY);
    std::copy(std::begin(other.m_afWaveFrequencies), std::end(other.m_afWaveFrequencies),
              m_afWaveFrequencies);
    std::copy(std::begin(other.m_afWaveHeights), std::end(other.m_afWaveHeights), m_afWaveHeights);
    std::copy(std::begin(other.m_afWaveOffsets), std::end(other.m_afWaveOffsets), m_afWaveOffsets);
    std::copy(std::begin(other.m_afOceanScroll), std::end(other.m_afOceanScroll), m_afOceanScroll);
    m_fOceanScrollSpeed = other.m_fOceanScrollSpeed;
    m_vOceanMinimum = other.m_vOceanMinimum;
    m_vOceanMaximum = other.m_vOceanMaximum;
    std::copy(std::begin(other.m_afWindVariation), std::end(other.m_afWindVariation), m_afWindVariation);
    m_fWindGustPeriod = other.m_fWindGustPeriod;
    m_fWindGustFactor = other.m_fWindGustFactor;
    m_fFadeTime = other.m_fFadeTime;
    m_ColorRamp = other.m_ColorRamp;
    m_FootstepDust = other.m_FootstepDust;
    m_FootstepSplash = other.m_FootstepSplash;
    m_RainModelName = other.m_RainModelName;
    m_afViewValues[0] = other.m_afViewValues[0];
    m_afViewValues[1] = other.m_afViewValues[1];
    m_fDefaultLighting = other.m_fDefaultLighting;
    m_vDefaultColor = other.m_vDefaultColor;

    // Dropped first, so that a source without camera settings leaves this room without them as
    // well.
    m_pCameraSettings.reset();
    if (const CAreaCameraTrack* camera = other.m_pCameraSettings.get())
    {
        m_pCameraSettings = std::make_unique<CAreaCameraTrack>();
        if (camera->m_pTrack)
            m_pCameraSettings->m_pTrack = std::make_unique<CBezierTrack>(*camera->m_pTrack);
        m_pCameraSettings->m_fFieldOfView = camera->m_fFieldOfView;
        m_pCameraSettings->m_fDistance = camera->m_fDistance;
        m_pCameraSettings->m_fHeight = camera->m_fHeight;
        m_pCameraSettings->m_fTargetOffset = camera->m_fTargetOffset;
        m_pCameraSettings->m_fTransitionTime = camera->m_fTransitionTime;
        m_pCameraSettings->m_fHeightMax = camera->m_fHeightMax;
        std::copy(std::begin(camera->m_anTransitions), std::end(camera->m_anTransitions),
                  m_pCameraSettings->m_anTransitions);
        m_pCameraSettings->m_bGroundFollow = camera->m_bGroundFollow;
        m_pCameraSettings->m_bAllowFirstPerson = camera->m_bAllowFirstPerson;
    }
}

// Lets go of bound geometry, camera, rain and colour ramp name. The room's name, its own loaded
// geometry and its scene model stay.
void CRoom::ClearResources()
{
    m_pWalkMeshModel.reset();
    if (m_pWalkMesh)
        m_pWalkMesh->Bind(nullptr);
    m_pCameraSettings.reset();
    m_pRainModel.reset();
    m_ColorRamp = CResRef();
}

// Starts the room over under a new name and place. Position and orientation are handed to the
// scene here, so the orientation must be set before the call. Without a scene the room still gets
// its name and position but has no scene model.
void CRoom::Create(const CResRef& name, const Vector& position, IScene* scene)
{
    m_pWalkMeshModel.reset();
    m_pWalkMesh->Bind(nullptr);
    m_pCameraSettings.reset();
    m_Name = name;
    m_vPosition = position;
    m_pScene = scene;
    m_pSceneRoom = nullptr;
    if (scene == nullptr)
        return;
    // The terminated name is a temporary that lasts until the end of this statement, long enough
    // for the call.
    m_pSceneRoom = scene->AddRoom(name.GetTerminated().m_sName, position, m_qOrientation);
    if (m_pSceneRoom == nullptr)
        QOR_ASSERT("");
    else
        m_pSceneRoom->loadCallback = &CRoom::OnModelState;
}

// Starts the same loops that OnModelState starts on loading, for a room whose model is already
// there; before that the call does nothing.
void CRoom::StartAnimLoops()
{
    if (!ModelStateIs1() || m_pSceneRoom == nullptr)
        return;
    for (const char* loop : {"animloop1", "animloop2", "animloop3"})
        PlaySceneRoomAnimation(*m_pSceneRoom, loop, 1.0f, 8, 0.0f, -1.0f);
}

// Playing "null" is how the loops are ended, here as well as when OnModelState finds the model not
// loaded.
void CRoom::StopAnimLoops()
{
    if (m_pSceneRoom != nullptr)
        PlaySceneRoomAnimation(*m_pSceneRoom, "null", 1.0f, 0, 0.0f, -1.0f);
}

// Called by the scene room when its state changes, without a CRoom at hand, so everything is found
// through the scene room's name. A model that is not loaded returns early and brings no henchmen.
void CRoom::OnModelState(SceneRoom* model)
{
    if (model == nullptr)
        return;
    if (model->state == kRoomNotLoaded)
    {
        PlaySceneRoomAnimation(*model, "null", 1.0f, 0, 0.0f, -1.0f);
        return;
    }
    if (model->state == kRoomLoaded)
    {
        for (const char* loop : {"animloop1", "animloop2", "animloop3"})
            PlaySceneRoomAnimation(*model, loop, 1.0f, 8, 0.0f, -1.0f);
    }
    // Rooms missing from the room list give -1 and bring nobody.
    const int32_t row = FindRoomListRow(model->GetName());
    if (row >= 0)
        ActivateRoomHenchmen(row, kHenchmanArrivalMode, model);
}

// First row whose area tag and room name both match, without regard to case. The result is -1 when
// none does or when the campaign, active area, table or name is missing. Rows with an unreadable
// cell are passed over.
int32_t FindRoomListRow(const char* roomName)
{
    const CArea* area = GameObjectServices::GetActiveArea();
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kRoomListTable) : nullptr;
    if (GameObjectServices::GetCampaign() == nullptr || area == nullptr || table == nullptr ||
        roomName == nullptr)
        return -1;
    CQorString areaTag, room;
    for (int32_t row = 0; row < table->GetRowCount(); ++row)
    {
        if (table->GetString(row, "Area", areaTag) && table->GetString(row, "Room", room) &&
            strcasecmp(areaTag.CStr(), area->GetTag().CStr()) == 0 && strcasecmp(room.CStr(), roomName) == 0)
            return row;
    }
    return -1;
}

// Works in two ways. With a model the arrival is handed to the application and 1 is returned at
// once; without one a henchman is activated right here. `model` only chooses between the two and
// is not otherwise used.
int32_t ActivateRoomHenchmen(int32_t row, int32_t mode, SceneRoom* model)
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kRoomListTable) : nullptr;
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    // A running cutscene holds back arrivals, but a missing campaign does not.
    if (player == nullptr || table == nullptr || (campaign != nullptr && campaign->GetCutsceneDepth() > 0))
        return 0;
    if (model != nullptr)
    {
        if (IApplication* app = GameObjectServices::GetApplication())
            app->BeginRoomHenchmanArrival(row, mode);
        return 1;
    }
    if (row < 0 || row >= table->GetRowCount())
        return 0;
    // Columns are read from left to right, so the table's order decides who comes first when
    // several henchmen are listed.
    for (int32_t column = kRoomListFirstHenchmanColumn; column < table->GetColumnCount(); ++column)
    {
        int32_t cell = 0;
        CQorString name;
        // A cell that is 0 or holds no number means that this henchman does not come to this room.
        if (!table->GetIntByIndex(row, column, cell) || cell == 0 || !table->GetColumnLabel(column, name))
            continue;
        // The column label is the record name without its prefix: a column labelled "abc" looks
        // for "q00h_abc".
        CCreature* henchman = FindPlayerHenchman(*player, CQorString("q00h_") + name);
        // A henchman already in play (henchman state 2) has arrived; one per call.
        if (henchman != nullptr && mode == kHenchmanArrivalMode &&
            henchman->m_nHenchmanState != kHenchmanInPlay)
        {
            henchman->Activate();
            return 1;
        }
    }
    return 0;
}

// The scene room's live state counts; the stored value serves only while there is no scene room.
int32_t CRoom::GetModelState() const
{
    return m_pSceneRoom != nullptr ? int32_t(m_pSceneRoom->state) : m_nModelState;
}

// Told by the name alone: "hall_" is a walk-mesh room, "hall" is not, and an empty name is not
// either.
bool CRoom::IsWalkMeshRoom() const
{
    const auto terminated = m_Name.GetTerminated();
    const size_t length = std::strlen(terminated.m_sName);
    return length > 0 && terminated.m_sName[length - 1] == '_';
}

// Reads and parses the walk-mesh file into the room's own geometry but does not bind it;
// SetWalkMeshModel does that. On failure the geometry held before stays in place.
bool CRoom::LoadModelGeometry()
{
    std::vector<uint8_t> bytes;
    if (!ReadResourceBytes(m_Name, kResTypeWok, bytes))
    {
        QOR_WARNING_F("CRoom: no walk-mesh file for room model %s.", m_Name.GetTerminated().m_sName);
        return false;
    }
    auto model = std::make_shared<CRoomModelGeometry>();
    CQorString error;
    if (!model->m_Data.Parse(bytes.data(), bytes.size(), &error))
    {
        QOR_WARNING_F("CRoom: walk-mesh file %s refused: %s.", m_Name.GetTerminated().m_sName, error.CStr());
        return false;
    }
    model->m_Name = m_Name;
    // The file's position is relative to the room, so the room's position must be set before
    // loading. A room at (100, 50, 0) with a file position of (2, 3, 1) ends up at (102, 53, 1).
    model->m_vPosition = m_vPosition + model->m_Data.m_vPosition;
    // Replaced only now, after the file has been parsed in full, so a refused file never leaves
    // half-read geometry behind.
    m_pOwnModel = std::move(model);
    return true;
}

// The shared pointer is stored before Bind, since the mesh keeps only a plain pointer to the same
// geometry. Null unbinds the mesh.
void CRoom::SetWalkMeshModel(std::shared_ptr<const CRoomModelGeometry> model)
{
    m_pWalkMeshModel = std::move(model);
    m_pWalkMesh->Bind(m_pWalkMeshModel.get());
}

int CRoom::SetWalkMeshName()
{
    m_pWalkMesh->SetResRef(m_Name);
    return 1;
}

// True only for geometry that the room did not load itself: a room bound to its own model answers
// false, one bound to another model true. LineTest, LineTestWithMaterials and ComputeBounds depend
// on this; HitTest and GetHeightAtPoint do not.
bool CRoom::IsLineTestable() const
{
    return m_pWalkMeshModel != nullptr && m_pWalkMeshModel != m_pOwnModel;
}

void CRoom::ComputeBounds()
{
    // Without testable geometry or vertices the bounds keep their former values and are not
    // cleared.
    if (!IsLineTestable() || m_pWalkMesh->GetVertexCount() == 0)
        return;
    const CWalkMeshData& data = m_pWalkMeshModel->m_Data;
    const Vector a = m_pWalkMesh->LocalToWorld(data.m_vBoxMin);
    const Vector b = m_pWalkMesh->LocalToWorld(data.m_vBoxMax);
    // A rotated mesh can swap the corners.
    Vector::Min(m_vBoundsMin, a, b);
    Vector::Max(m_vBoundsMax, a, b);
}

// The edges belong to the room, so a point on a shared border lies in both neighbours. Height is
// ignored.
bool CRoom::BoundsContainXY(float x, float y) const
{
    return x >= m_vBoundsMin.x && x <= m_vBoundsMax.x && y >= m_vBoundsMin.y && y <= m_vBoundsMax.y;
}

bool CRoom::LineTest(const Vector& from, const Vector& to, CCollisionMeshHit& hit) const
{
    return IsLineTestable() && m_pWalkMesh->LineTest(from, to, hit);
}

bool CRoom::LineTestWithMaterials(const Vector& from, const Vector& to, CCollisionMeshHit& hit, int32_t walk,
                                  int32_t drive) const
{
    if (!IsLineTestable())
        return false;
    // Overwrites whatever mask the caller had put into the record; with both flags 0 the mask is
    // empty.
    hit.m_nMask =
        (walk != 0 ? m_pWalkMesh->GetWalkMask() : 0u) | (drive != 0 ? m_pWalkMesh->GetDrivableMask() : 0u);
    hit.m_nFlag = 1;
    return m_pWalkMesh->LineTest(from, to, hit);
}

// Returns 1 when nothing is in the way, which is also the answer for a room without a mesh, so
// such a room never blocks movement.
int CRoom::HitTest(const Vector& from, const Vector& to, float bottom, float top, float radius,
                   CWalkMeshHitTest* pHit) const
{
    if (m_pWalkMesh->GetEngineMesh() == nullptr)
        return 1;
    return m_pWalkMesh->SweepSphereInBox(from, to, bottom, top, radius, pHit);
}

// Returns 0 when the segment is blocked and 1 when it is free, the opposite sense of LineTest.
// `outPoint` is written only when blocked.
int CRoom::IntersectSegment(const Vector& from, const Vector& to, Vector& outPoint) const
{
    if (!ModelStateIs1())
        return 1;
    CCollisionMeshHit hit(15, 1);
    // Replaces the full mask of the constructor call, so that only faces that block sight count.
    hit.m_nMask = m_pWalkMesh->GetLineOfSightMask();
    if (!m_pWalkMesh->LineTest(from, to, hit))
        return 1;
    outPoint = hit.m_vHitPoint;
    return 0;
}

float CRoom::GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const
{
    if (m_pWalkMesh->GetEngineMesh() == nullptr)
        return kNoGround;
    return m_pWalkMesh->GetHeightAtPoint(x, y, z, walk, drive);
}

// Makes this the room that is shown. `previous` is the room left behind, or null on first entry,
// in which case nothing fades. The scene may be missing: bloom, colour ramp and the wind calls
// still go through, while ocean, fog and the scene's own wind are skipped.
void CRoom::Update(CSceneProvider* provider, CRoom* previous, int32_t cameraFlag, int32_t rainFlag)
{
    if (provider == nullptr)
        return;
    IScene* scene = provider->GetProviderScene();
    CArea* activeArea = GameObjectServices::GetActiveArea();
    // Fades run in the active area's list of running animations; without one the values are set at once.
    const bool fading =
        provider->HasCurrentRoom() && m_fFadeTime > 0.0f && previous != nullptr && activeArea != nullptr;

    // Ocean: an area that overrides it keeps its own. Only the engine's scenes have an ocean.
    Scene* oceanScene = dynamic_cast<Scene*>(scene);
    if (oceanScene != nullptr && (activeArea == nullptr || activeArea->m_bOceanOverride == 0))
        ApplyRoomOcean(*oceanScene, *this);

    // The camera. The campaign camera belongs to the player's camera behaviours: a room with a track asks
    // for the track camera; otherwise the player camera takes the room's settings (asked for afresh when
    // nothing, the track camera or a transition runs; re-attached when it runs, its field of view fading
    // over a second), and a running cutscene camera is left alone. Any other camera takes the field of
    // view at once.
    ICamera* camera = provider->GetProviderCamera();
    CPlayerCreature* player = provider->GetProviderPlayer();
    // Entering the same room again leaves the camera as it is.
    if (cameraFlag != 0 && m_pCameraSettings != nullptr && camera != nullptr && player != nullptr &&
        previous != this)
    {
        const ICampaign* campaign = GameObjectServices::GetCampaign();
        if (campaign != nullptr && campaign->GetCamera() == camera)
            ApplyRoomCamera(*player, *camera, *m_pCameraSettings, activeArea != nullptr);
        else if (m_pCameraSettings->m_fFieldOfView > 0.0f)
            camera->SetFieldOfView(m_pCameraSettings->m_fFieldOfView);
    }

    // Bloom: the first three values and the fourth, kept fourth first.
    if (fading)
    {
        // Read in the order of the call, so the fourth value ends up in now[3], while the room
        // keeps it in m_afBloom[0]. A room holding {9, 1, 2, 3} calls for SetBloomParams(1, 2, 3,
        // 9).
        float now[4];
        GetBloomParams(&now[0], &now[1], &now[2], &now[3]);
        const float three[3] = {m_afBloom[1], m_afBloom[2], m_afBloom[3]};
        AddEngineAnimation(new CRoomInterpolator(kFadeBloomThree, 3, now, three, m_fFadeTime,
                                                 [](const float* v)
                                                 {
                                                     // The current values are read back each step and
                                                     // only the fade's own part is changed; otherwise the
                                                     // two bloom fades would undo each other.
                                                     float a, b, c, d;
                                                     GetBloomParams(&a, &b, &c, &d);
                                                     SetBloomParams(v[0], v[1], v[2], d);
                                                 }));
        AddEngineAnimation(new CRoomInterpolator(kFadeBloomFourth, 1, &now[3], &m_afBloom[0], m_fFadeTime,
                                                 [](const float* v)
                                                 {
                                                     float a, b, c, d;
                                                     GetBloomParams(&a, &b, &c, &d);
                                                     SetBloomParams(a, b, c, v[0]);
                                                 }));
    }
    else
        SetBloomParams(m_afBloom[1], m_afBloom[2], m_afBloom[3], m_afBloom[0]);

    // Fog: on only for exactly 1; the frame is cleared to the fog colour.
    if (scene != nullptr)
    {
        if (m_bFogEnabled != 1)
            scene->SetFogEnabled(false);
        else
        {
            scene->SetFogEnabled(true);
            if (fading)
            {
                // The fades start from what the scene shows now and not from the previous room's
                // settings, so entering a third room in the middle of a fade causes no jump.
                float range[2];
                scene->GetFogRange(&range[0], &range[1]);
                const Vector colour = scene->GetFogColour();
                const float from[3] = {colour.x, colour.y, colour.z};
                const float to[3] = {m_vFogColor.x, m_vFogColor.y, m_vFogColor.z};
                // The fog fades hold the scene's plain pointer, so the scene must outlive them.
                // Near and far run as separate fades, each reading back the other end before it
                // sets its own.
                AddEngineAnimation(new CRoomInterpolator(kFadeFogNear, 1, &range[0], &m_fFogNear, m_fFadeTime,
                                                         [scene](const float* v)
                                                         {
                                                             float nearEnd, farEnd;
                                                             scene->GetFogRange(&nearEnd, &farEnd);
                                                             scene->SetFogRange(v[0], farEnd);
                                                         }));
                AddEngineAnimation(new CRoomInterpolator(kFadeFogFar, 1, &range[1], &m_fFogFar, m_fFadeTime,
                                                         [scene](const float* v)
                                                         {
                                                             float nearEnd, farEnd;
                                                             scene->GetFogRange(&nearEnd, &farEnd);
                                                             scene->SetFogRange(nearEnd, v[0]);
                                                         }));
                AddEngineAnimation(
                    new CRoomInterpolator(kFadeFogColour, 3, from, to, m_fFadeTime,
                                          [scene](const float* v)
                                          {
                                              // Fog and clear colour change in the same step, so
                                              // that the empty background keeps matching distant
                                              // fogged geometry.
                                              scene->SetFogColour({v[0], v[1], v[2]});
                                              SetRendererClearColour(ClearColourOf({v[0], v[1], v[2]}));
                                          }));
            }
            else
            {
                scene->SetFogColour(m_vFogColor);
                scene->SetFogRange(m_fFogNear, m_fFogFar);
                SetRendererClearColour(ClearColourOf(m_vFogColor));
            }
        }
    }

    // Colour ramp: this room's goes on, the previous room's comes off.
    if (m_ColorRamp.IsValid())
        CAmpEffect::Create(m_ColorRamp, 0.0f);
    if (previous != nullptr)
        CAmpEffect::Remove(previous->m_ColorRamp);

    // The environment record gets the wind values as well as the wind field and wind calls below,
    // so a change to the wind must be made in both places.
    if (SceneEnvironment* environment = GetSceneEnvironment(scene))
    {
        SceneWind& wind = environment->wind;
        wind.direction = m_vWindDirection;
        std::copy_n(m_afWindVariation, 2, wind.variation);
        wind.gustFactor = m_fWindGustFactor;
        wind.gustPeriod = m_fWindGustPeriod;
    }
    // The scene's wind field blows as the room says: the vector straight into the scene being prepared, the
    // angles and gusts through the game's wind calls.
    if (auto* engineScene = dynamic_cast<Scene*>(scene))
        engineScene->GetWindField().SetVector(m_vWindDirection);
    SetWindAngles(m_afWindVariation[0], m_afWindVariation[1]);
    SetWindGustFactor(m_fWindGustFactor);
    SetWindGustPeriod(m_fWindGustPeriod);

    ApplyRain(scene, previous, rainFlag);
}

// Starts, takes over or ends the rain. Each room owns its rain model, so releasing the pointer
// deletes the model and passing it on keeps it running.
void CRoom::ApplyRain(IScene* scene, CRoom* previous, int32_t rainFlag)
{
    // A room entered again from itself keeps what it shows.
    CRoom* other = previous != this ? previous : nullptr;
    // Without a rain model of its own, or when the flag holds rain back, the room only ends the
    // rain of the room left behind.
    if (!m_RainModelName.IsValid() || rainFlag != 0)
    {
        if (other != nullptr)
            other->m_pRainModel.reset();
        return;
    }
    // Kept in a local because `name` points into it and is used until the end of the function.
    const CResRef::Terminated terminated = m_RainModelName.GetTerminated();
    const char* name = terminated.m_sName;
    // Names must match and the other room's rain must really exist; otherwise the room's own model
    // is used again if it has the right name, or a new one is made.
    if (other != nullptr && other->m_pRainModel != nullptr && other->m_RainModelName == m_RainModelName)
    {
        // The same rain goes on without restarting.
        m_pRainModel = std::move(other->m_pRainModel);
    }
    else if (m_pRainModel == nullptr || strcasecmp(m_pRainModel->GetName(), name) != 0)
        m_pRainModel = std::make_unique<SceneRainModel>(name);
    // Done on each of the three ways above, so a model that was taken over is also put into the
    // scene given here.
    m_pRainModel->AddToScene(scene, kRainLayer);
    // Comes after the new rain is in the scene. When the model was taken over, the other pointer
    // is already null and this does nothing.
    if (other != nullptr)
        other->m_pRainModel.reset();
}

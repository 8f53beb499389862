// CRoom: one piece of an area's layout: a named room model placed at a position, its walk mesh, and the
// environment that holds while the listener is inside it (ocean, fog, bloom, wind, colour ramp, camera,
// footstep effects, rain), filled from the area's ".art" file.
//
// Walk meshes. A room whose name ends with "_" is a walk-mesh room: its model carries walkable geometry
// (read from its "wok" file, see world/walkmeshdata.h) and it is never itself found by a line test. Every
// other room is bound by the area's layout step to the model of the first walk-mesh room whose name
// contains its name; a room bound to none has no usable walk mesh. Line tests, ground faces and heights go
// through the room's CRoomWalkMesh.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "world/collisionmesh.h"
#include "world/walkmeshdata.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArea;
class CBezierTrack;
class ICamera;
class IScene;
class CPlayerCreature;
class SceneRainModel;
class SceneRoom;

// Copies the bytes of a resource of the resource manager (name and type); false when it cannot be had.
bool ReadResourceBytes(const CResRef& name, uint16_t type, std::vector<uint8_t>& out);

// The walkable geometry a room model carries, placed where the model stands.
struct CRoomModelGeometry
{
    CResRef m_Name;
    // The model's layout position plus the walk-mesh node's own position.
    Vector m_vPosition;
    CWalkMeshData m_Data;
};

// The room's share of the collision mesh: walk, drivable, line-of-sight and walk-check masks 1, 2, 4, 8.
class CRoomWalkMesh : public CCollisionMesh
{
public:
    CRoomWalkMesh();

    // Binds the mesh to a model's geometry (null: no geometry; nothing is ever hit).
    void Bind(const CRoomModelGeometry* model);
    const CRoomModelGeometry* GetBoundModel() const { return m_pModel; }

    // The first face the segment crosses among faces whose word shares a bit with the record's mask (no
    // filter for mask 0); retried once nudged 0.001 along the x-y diagonal. Fills the record on a hit.
    bool LineTest(const Vector& from, const Vector& to, CCollisionMeshHit& hit) const;
    // The same with the record given directly.
    bool LineTestWithHit(const Vector& from, const Vector& to, CCollisionMeshHit* pHit) const
    {
        return pHit != nullptr && LineTest(from, to, *pHit);
    }
    // The surface-material row under the point; 0 when none.
    uint32_t GetMaterialAtPoint(const Vector& point) const;
    // The face under the point (walk and drive flags choose the mask; none: any face), retried shifted
    // 0.001 along the nudge direction; -1 when none. With `ppPlaceableMesh`, the active area's placeables
    // are asked too: a placeable face wins where the room has none, or where it lies above the room's and
    // is walkable (a bridge); then its mesh goes to *ppPlaceableMesh and the index is the placeable's.
    int32_t GetFaceAtPoint(const Vector& point, int32_t walk, int32_t drive, const Vector& nudge,
                           const CCollisionMesh** ppPlaceableMesh = nullptr) const;
    // The plane height of the face under the point (a placeable's above the room's, as above) at its x
    // and y; -9.0 when there is no face under it.
    float GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const;

    // ---- The collision mesh's hooks: the room's answers
    int32_t TakeHookValue(int32_t value) override
    {
        CCollisionMesh::TakeHookValue(value);
        return 0;
    }
    int32_t AttachToResource(const CWalkMeshData* file) override
    {
        return CCollisionMesh::AttachToResource(file) != 0 ? 1 : 0;
    }
    // The words stay marked shared: they belong to the model's walk-mesh data for as long as it lives.
    int32_t Detach() override { return 1; }
    // The bound model's box corners in world space ((0, 0, 0) without one).
    Vector GetModelBoxMin() const;
    Vector GetModelBoxMax() const;

private:
    const CRoomModelGeometry* m_pModel = nullptr;
};

// A room's camera settings from the ".art" file.
struct CAreaCameraTrack
{
    CAreaCameraTrack();
    ~CAreaCameraTrack();
    CAreaCameraTrack(const CAreaCameraTrack&) = delete;
    CAreaCameraTrack& operator=(const CAreaCameraTrack&) = delete;

    // Owned; null when the room names no camera points.
    std::unique_ptr<CBezierTrack> m_pTrack;
    float m_fFieldOfView = 60.0f;
    float m_fDistance = 4.0f;
    float m_fHeight = 2.0f;
    float m_fTargetOffset = 0.0f;
    float m_fTransitionTime = 0.0f;
    float m_fHeightMax = 3.0f;
    int32_t m_anTransitions[2] = {0, 0};
    int32_t m_bGroundFollow = 1;
    int32_t m_bAllowFirstPerson = 1;
};

// The row of the room list (table 161) whose "Area" is the active area's tag and whose "Room" is the room
// name, both without regard to case; -1 without a campaign, an active area, the table or such a row.
int32_t FindRoomListRow(const char* roomName);
// Henchman arrival for a room-list row. With a room model (the start) the application remembers the row and
// mode and shows its loading bar, answering 1; without one (a retry, every half second while the bar runs)
// the first henchman the row names ("q00h_" + column name, columns 2 on with a nonzero cell) that the
// player holds and that is not active yet is activated, in mode 2 only, answering 1. 0 without a player or
// the table, while a cutscene runs, or when no henchman qualifies.
int32_t ActivateRoomHenchmen(int32_t row, int32_t mode, SceneRoom* model);

// What a room applies its environment to: the owner's scene, camera and player.
class CSceneProvider
{
public:
    virtual ~CSceneProvider() = default;
    virtual IScene* GetProviderScene() = 0;
    virtual ICamera* GetProviderCamera() = 0;
    virtual CPlayerCreature* GetProviderPlayer() = 0;
    virtual bool HasCurrentRoom() = 0;
};

class CRoom
{
public:
    // Load states of a room's scene model; 1 and 3 count as present.
    static constexpr int32_t kModelNone = 0;
    static constexpr int32_t kModelLoaded = 1;
    static constexpr int32_t kModelLoading = 2;
    static constexpr int32_t kModelResident = 3;
    // Height answered where no walk mesh lies under a point.
    static constexpr float kNoGround = -9.0f;

    CRoom();
    explicit CRoom(const CQorString& name);
    virtual ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Takes another room's name, placement, walk-mesh models, scene model and environment; the camera
    // settings are copied, the rain model is not (the copy makes its own when applied). A GUI model view
    // keeps such a copy of the player's room.
    void CopyFrom(const CRoom& other);
    // Lets go of the walk mesh, the camera settings and the rain model and empties the colour-ramp name,
    // so that deleting the room leaves the colour ramp its original shows alone.
    void ClearResources();

    const CResRef& GetResRef() const { return m_Name; }
    CQorString GetName() const { return CQorString(m_Name.GetTerminated().m_sName); }

    // Takes the layout's name and position, forgets the walk-mesh binding and camera settings, and adds
    // the room's model to the scene (which owns it). A scene that refuses the room leaves it without a
    // model: every model-dependent operation then does nothing.
    void Create(const CResRef& name, const Vector& position, IScene* scene);
    // The scene's room of this room's model; null without a scene.
    SceneRoom* GetSceneRoom() const { return m_pSceneRoom; }
    // Walk-mesh rooms: reads the model's walk-mesh file (2016 "wok" of the room's name) and keeps it as
    // the model's geometry. False (with a warning) when the file is missing or not sound.
    bool LoadModelGeometry();
    // Whether the room's name ends with "_".
    bool IsWalkMeshRoom() const;
    // The room's own model geometry (walk-mesh rooms), or null.
    const std::shared_ptr<const CRoomModelGeometry>& GetModelGeometry() const { return m_pOwnModel; }
    // Binds the room's walk mesh to a model's geometry: its own model's for walk-mesh rooms.
    void SetWalkMeshModel(std::shared_ptr<const CRoomModelGeometry> model);
    const CRoomModelGeometry* GetWalkMeshModel() const { return m_pWalkMeshModel.get(); }
    // Adopts geometry made elsewhere as the room's own model geometry (hosts and tests).
    void SetModelGeometry(std::shared_ptr<const CRoomModelGeometry> model) { m_pOwnModel = std::move(model); }
    CRoomWalkMesh* GetWalkMesh() const { return m_pWalkMesh.get(); }
    int SetWalkMeshName();
    // The room's position goes to the walk mesh (which takes its placement from the model instead).
    void PlaceWalkMesh() { m_pWalkMesh->TakeRoomPosition(m_vPosition); }
    // The box of the bound model's vertices in world space, when the model is not the room's own.
    void ComputeBounds();
    bool BoundsContainXY(float x, float y) const;
    Vector m_vBoundsMin{1000000.0f, 1000000.0f, 1000000.0f};
    Vector m_vBoundsMax{-1000000.0f, -1000000.0f, -1000000.0f};

    // ---- Walk-mesh tests (walk-mesh rooms themselves are never line-tested)
    bool LineTest(const Vector& from, const Vector& to, CCollisionMeshHit& hit) const;
    bool LineTestWithMaterials(const Vector& from, const Vector& to, CCollisionMeshHit& hit, int32_t walk,
                               int32_t drive) const;
    // The cylinder sweep from `from` to `to` between heights bottom and top: 0 on a hit, 1 when clear.
    int HitTest(const Vector& from, const Vector& to, float bottom, float top, float radius,
                CWalkMeshHitTest* pHit) const;
    // 0 when the segment meets the mesh (point written), 1 otherwise; only while the model is loaded.
    int IntersectSegment(const Vector& from, const Vector& to, Vector& outPoint) const;
    float GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const;
    // The walk-mesh rooms of the active area (in room order, at most 64) whose walk-mesh box the segment
    // enters or starts in; none without an active area.
    static constexpr size_t kMaxRoomsOnSegment = 64;
    static std::vector<CRoom*> FindRoomsOnSegment(const Vector& from, const Vector& to);
    // Whether the walk-mesh model is set and is not the room's own model.
    bool IsLineTestable() const;

    // ---- The scene model
    // The model's load state: the scene room's when the room has one, else the state a host set.
    int32_t GetModelState() const;
    bool ModelStateIs1() const { return HasModel() && GetModelState() == kModelLoaded; }
    bool ModelStateIs3() const { return HasModel() && GetModelState() == kModelResident; }
    bool HasModel() const { return m_pSceneRoom != nullptr || m_bHasModel; }
    // Hosts without a scene (GUI views, tests) say what stands for the model.
    void SetModelState(bool hasModel, int32_t state)
    {
        m_bHasModel = hasModel;
        m_nModelState = state;
    }

    // Applies the room to the provider's scene: ocean (unless the active area overrides it), camera (with
    // `cameraFlag`), bloom, fog and clear colour, colour ramp, wind, and rain (none with `rainFlag`).
    // Bloom and fog fade from what is shown when the provider has a current room, there is a previous room
    // and the room has a fade time.
    void Update(CSceneProvider* provider, CRoom* previous, int32_t cameraFlag, int32_t rainFlag);
    // The rain model the room shows (made on entering it), or null.
    SceneRainModel* GetRainModel() const { return m_pRainModel.get(); }

    // ---- Animation loops and henchmen of a room model
    // Plays the three loops of the model when it is loaded; "null" stops them.
    void StartAnimLoops();
    void StopAnimLoops();
    // The scene calls it whenever a room model's load state changes: a loaded model plays its loops, one
    // taken out stops them, and a room that the room list (table 161) names for the active area starts
    // its henchmen's arrival.
    static void OnModelState(SceneRoom* model);

    // ---- Environment (".art" keys in comments)
    Vector m_vPosition;
    Quaternion m_qOrientation;
    float m_fFogNear = 100.0f;            // FogNear
    float m_fFogFar = 500.0f;             // fogfar
    Vector m_vFogColor{255.0f, 255.0f, 255.0f}; // fogcolor
    int32_t m_bFogEnabled = 0;            // fogenabled
    Vector m_vWindDirection{1.0f, 0.0f, 0.0f}; // winddirection
    // The fourth "pixelflarethreshold" value first, then the first three.
    float m_afBloom[4] = {2.0f, 0.92f, 0.85f, 0.85f};
    int32_t m_bOceanEnabled = 0;          // oceanEnabled
    float m_fOceanHeight = 0.0f;          // oceanHeight
    float m_afOceanClip[2] = {0.0f, 0.0f}; // oceanFalloff
    CResRef m_OceanCubeMap;               // oceanCubemap
    CResRef m_OceanBumpMap;               // oceanBumpMap
    Vector m_vOceanAmbient;               // oceanAmbient
    Vector m_vOceanDiffuse;               // oceanDiffuse
    float m_fOceanTiling = 1.0f;          // OceanTiling
    float m_fOceanFresnel = 0.0f;         // oceanFresnel
    float m_afWaveX[4] = {};              // oceanwavedirx
    float m_afWaveY[4] = {};              // oceanwavediry
    float m_afWaveFrequencies[4] = {};    // oceanwavefreqs
    float m_afWaveHeights[4] = {};        // oceanwaveheights
    float m_afWaveOffsets[4] = {};        // oceanwaveoffsets
    // y then x.
    float m_afOceanScroll[2] = {0.0f, 0.0f}; // oceanuvdir
    float m_fOceanScrollSpeed = 0.0f;     // oceanuvspeed
    Vector m_vOceanMinimum{-1000000.0f, -1000000.0f, -1000000.0f}; // oceanminimum
    Vector m_vOceanMaximum{1000000.0f, 1000000.0f, 1000000.0f};    // oceanmaximum
    float m_afWindVariation[2] = {0.0f, 0.0f}; // windvariation
    float m_fWindGustPeriod = 2.0f;       // WindUpdate
    float m_fWindGustFactor = 2.0f;       // windgustmultiplier
    float m_fFadeTime = 0.0f;             // FadeTime (1.0 when a section lacks it)
    CResRef m_ColorRamp;                  // AmpFile
    CResRef m_FootstepDust;               // FootstepDust
    CResRef m_FootstepSplash;             // FootstepSplash
    std::unique_ptr<CAreaCameraTrack> m_pCameraSettings;
    CResRef m_RainModelName;              // Raining

    // What the area's view answered when a GUI model view took its copy of the room: field of view and far
    // distance (0 in a room that is no such copy).
    float m_afViewValues[2] = {0.0f, 0.0f};

    // The room's default lighting value and colour, which a pixel flare can restore.
    float m_fDefaultLighting = 1.0f;
    Vector m_vDefaultColor{1.0f, 1.0f, 1.0f};

private:
    // Rain for this room: takes the previous room's model over when it shows the same rain, else makes or
    // renames its own; the previous room's model is gone afterwards.
    void ApplyRain(IScene* scene, CRoom* previous, int32_t rainFlag);

    CResRef m_Name;
    std::unique_ptr<CRoomWalkMesh> m_pWalkMesh;
    std::unique_ptr<SceneRainModel> m_pRainModel;
    std::shared_ptr<const CRoomModelGeometry> m_pOwnModel;
    std::shared_ptr<const CRoomModelGeometry> m_pWalkMeshModel;
    IScene* m_pScene = nullptr;
    // Owned by the scene, which outlives the area's rooms.
    SceneRoom* m_pSceneRoom = nullptr;
    bool m_bHasModel = false;
    int32_t m_nModelState = kModelNone;
};

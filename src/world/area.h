// CArea: the game object of an area (object type 7): the place the player is in, with its rooms, its
// objects and its own saved state.
//
// CArea is responsible for reading and writing the area's save file (the GFF "<area resource name>.sav"
// that the registry loads and saves), for building the registry's per-type pools of the area's objects
// from it, for activating and updating those objects while the area is the active area, and for the
// area's rooms, which answer which room a point lies in and how high the ground is there; it also keeps the
// fog of war of its map, plays its ambient sound environments and records the current room's visible rooms
// while scripts preload others. The registry owns the area object (slot 0 of the area pool) like every other
// object.
//
// Area save file, top-level struct (the game data's first state of an area uses the same form):
//   (the common object fields, CGameObject::Save)
//   nine struct fields, one per object type, read in this order: "CrowdList" (13), "CreatureList" (2),
//   "TriggerList" (4), "PlaceableList" (9), "WaypointList" (11), "SoundList" (12), "ProjectileList" (8),
//   "StoreList" (14), "CameraList" (15); each holds the lists "StaticList" and "DynamicList" whose element
//   counts size the pool (creatures, projectiles and stores get their fixed dynamic slot counts whatever
//   the list holds). Element i of "StaticList" is static slot i, element i of "DynamicList" dynamic slot
//   i; each element is the object's own struct. A dynamic slot is loaded with the deleted bit set in its
//   id, which the element's own "ObjectId" clears for an object that was live when saved.
//   "AreaName"      locstring  the area's display name (read only)    (absent: empty, reference -1)
//   "OceanOverride" int        nonzero: the ocean values below replace the rooms' (absent: 0); a save
//                              writes the ocean its scene shows
//   "OceanHeight", "OceanFresnel", "OceanUVDirX", "OceanUVDirY", "OceanClipMin", "OceanClipMax",
//   "OceanTiling", "OceanUVSpeed" float; "OceanEnabled" int; "OceanMin", "OceanMax" vector;
//   "OceanWaveX", "OceanWaveY", "OceanWaveFreq", "OceanWaveHeight", "OceanWaveOffset" 16 bytes (4 floats)
//   "FogOfWarW", "FogOfWarH" int, "FogOfWar" raw rows (see SaveFogOfWar)  (absent: no explored cells)
//   "EventQueue"    list       the area's pending AI events
//   "CurrentMusic"  word       music playing when saved               (absent: none restored)
//   "OverrideMusic" word       the area's override track              (absent: 0xFFFF, none)
// A list that fails to load is reported ("Failed to load crowd object list." and so on; the camera list
// silently) and loading goes on with the next.
#pragma once

#include "base/qorarraylist.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "objects/areablueprint.h"
#include "objects/gameobject.h"
#include "objects/gameobject_visualeffects.h"
#include "scene/grass.h"
#include "story/engineanimation.h"
#include "world/areaartfile.h"
#include "world/areaambients.h"
#include "world/hexgrid.h"
#include "world/room.h"
#include "world/triggeridlist.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class C2DA;
class CGroundPile;
class IScene;
class Scene;
struct CSoundBankHandle;
struct CSoundSetHandle;


// ---- Triggers of the active area (live, active ones)
// Whether any trigger holds the point; with `add` their ids are appended to *pOut.
bool GetTriggersAtPoint(const Vector& point, CTriggerIdList* pOut, bool add);
// Whether the segment crosses any trigger's outline; with `add` their ids are appended to *pOut.
bool GetTriggersOnSegment(const Vector& from, const Vector& to, CTriggerIdList* pOut, bool add);
// `entered` gains the triggers at the point that `current` lacks; `current` keeps only the triggers the
// point has left. True when either list is not empty.
bool GetTriggerChangesAtPoint(const Vector& point, CTriggerIdList& current, CTriggerIdList& entered);
// Of the triggers the segment crosses: `listB` gains those not holding the start, `listA` those and then
// those not holding the end (each id once). True when either list is not empty.
bool GetTriggerChangesAlongSegment(const Vector& from, const Vector& to, CTriggerIdList& listA,
                                   CTriggerIdList& listB);

// The ocean values an area's save file can carry.
struct CAreaOcean
{
    float m_fHeight = 0.0f;
    float m_fFresnel = 0.0f;
    int32_t m_bEnabled = 0;
    float m_afScroll[2] = {0.0f, 0.0f};
    Vector m_vMin;
    Vector m_vMax;
    float m_afClip[2] = {0.0f, 0.0f};
    float m_fTiling = 0.0f;
    float m_fScrollSpeed = 0.0f;
    // X, Y, frequencies, heights, offsets.
    float m_aafWaves[5][4] = {};
};

class CArea : public CGameObject, public CSceneProvider
{
public:
    // Height answered where no room's walk mesh lies under a point.
    static constexpr float kNoGroundHeight = -9.0f;
    // How far above and below a point the vertical probes reach.
    static constexpr float kRoomRayReach = 1000.0f;
    // Squared distance the listener must move before the room is tracked again (0.05 units).
    static constexpr float kRoomTrackingDistanceSquared = 0.0025f;

    CArea();
    ~CArea() override;

    // ---- CGameObject
    void Remove() override;
    void Init() override;
    // The area's objects and its running animations for one frame, then room tracking of the listener;
    // the campaign calls it while no minigame runs.
    void Update() override;
    CArea* AsArea() override { return this; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    CGameObject_VisualEffects* GetVisualEffects() override { return &m_VisualEffects; }
    // The common fields only; the area's own fields are read by LoadObjectLists.
    int Load(CResGFF* pGFF, CResStruct* pStruct) override { return CGameObject::Load(pGFF, pStruct); }
    // Writes the area's save file into the struct (the form above). 0 only when the common fields fail;
    // a list that fails is reported ("Failed to save creature object list.") and saving goes on.
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "ARE " blueprint of the area's blueprint name. 1 when it was parsed.
    int CreateBlueprint() override;
    // Event 1 carrying a user-defined script event (type 11) records its number and runs the
    // "OnUserDefined" script; every payload is consumed.
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    const CResRef* GetScript(int32_t slot) override;
    float GetPersonalRadius() override { return 0.1f; }

    // ---- CSceneProvider
    IScene* GetProviderScene() override { return m_pScene; }
    ICamera* GetProviderCamera() override;
    CPlayerCreature* GetProviderPlayer() override;
    bool HasCurrentRoom() override { return m_pCurrentRoom != nullptr; }

    // ---- The save file
    // The area's ocean values onto the scene's ocean (a saved area that overrides the rooms' ocean), and
    // back from it (what a save records).
    void ApplyOceanToScene(Scene& scene) const;
    void TakeOceanFromScene(const Scene& scene);
    // Reads the area's saved state from the file's top-level struct (the form above), building each
    // object pool (area index: the position of `tag` in the campaign's area list, else this area's own)
    // and loading every listed object into its slot. False only when the common fields fail or the area
    // index does not fit an object id.
    bool LoadObjectLists(CResGFF* pGFF, CResStruct* pTopLevel, const CQorString& tag);
    // One object list: false when the list is missing or an element does not load.
    bool LoadObjectList(CResGFF* pGFF, CResStruct* pTopLevel, const char* label, uint32_t type);
    bool SaveObjectList(CResGFF* pGFF, CResStruct* pStruct, const char* label, uint32_t type);

    // ---- Becoming active and leaving play
    // The first activation step (none while a minigame mission runs): the area becomes active in the
    // scene, builds its rooms from the layout (the automatic load's layout in that mode) and its ".art"
    // file, reads its hex grid and points the campaign's path finder at it, loads its sound sets, then
    // logs "---Done Activating Area (<tag>)---".
    void ActivateArea(IScene* pScene, int32_t activationMode);
    // The second step: ActivateObjectsOfType for the types 4, 8, 9, 11, 12, 13, 14, 15, then 2 (in the
    // start-up automatic load every object leaves play instead); the player arrives at the entry
    // waypoint; the player's and the area's tags join the campaign's table; then the fog of war, ambient
    // sounds, the gameplay panels, the master volume, the area's data path and the sound banks, with
    // loading-screen steps between.
    void ActivateAllObjects(IScene* pScene, int32_t activationMode, const char* entryWaypoint = nullptr);
    // One type's live objects, static slots then dynamic: each enters its tag, a placed creature takes its
    // sound set (its template's, else its appearance's default), and the objects whose active bit is set
    // are activated (a saved game keeps out of play what was out of play).
    void ActivateObjectsOfType(uint32_t type);
    // One loading-screen step (the application's), when the loading panel is open.
    static void StepLoadingScreen();
    // The resource manager's area data path becomes "HD0:\Data\<resource name>\" (a name that is no
    // plain folder name is refused with a warning).
    void SetAreaDataPath();
    // Builds the rooms of a layout (3000 "lyt") and reads the ".art" text of the same name.
    bool LoadLayout(const CResRef& layout);
    // Reads the hex-grid text (3015 "hex") of the area's resource name into the grid; a missing or bad
    // file leaves the grid as it was.
    bool LoadHexGrid();
    // Sets the engine's performance settings from the section of "OVERRIDE4:gg_performance" named after
    // the tag; every key the section lacks (or a missing file) gives the setting its default.
    static void ApplyPerformanceSettings(const CQorString& tag);
    // Loads the voice banks the file "voperarea" lists for henchmen and for the area's tag; the area holds
    // them until it leaves play. A missing file or list loads none.
    void LoadVoiceBanks();
    // The sound sets every area and some areas by tag load as they become active (held until unload).
    void LoadSoundSets();
    // The footstep, body-fall and creature wave and sound banks, and those of some areas by tag.
    void ActivateSoundBanks();
    // Runs the blueprint's on-create script with the area as caller, when it names one.
    void RunOnCreateScript();
    // The area leaves play: closes the area map, deactivates the player, frees the rooms, deactivates
    // the objects (keeping their active bits), empties the campaign's tag table and deactivates itself.
    // The campaign removes the objects through the registry afterwards.
    void UnloadArea();
    // Deactivate(flag) on every live static, then dynamic object of the type.
    int32_t DeactivateObjectsOfType(uint32_t type, int32_t flag);
    // Gives every room's model back to the scene (the walk-mesh models stay: the scene keeps them).
    void UnloadRoomModels();
    // Every active object finds its room again; every other object gets room -1.
    void RefreshObjects();
    // Adds every room's model to the area's scene; rooms have no scene models of their own yet.
    void AddRoomModelsToScene() {}
    // 1 puts every ground pile into the scene, 0 takes them out.
    void ShowGroundPiles(int32_t show);
    int32_t GetGroundPilesShown() const { return m_bGroundPilesShown; }
    // Whether room tracking may run in a cutscene: false while the player is in one of the cutscenes
    // that keep the current room (the list is kept on purpose: those scenes are staged across rooms).
    int32_t CheckCutsceneRoomTracking() const;
    // Start or stop the animation loops of every room (the player's combat mode switch calls them).
    void StartRoomAnimLoops();
    void StopRoomAnimLoops();
    // The grass kinds of the art text, read again (they replace the area's).
    void ParseArtFileGrass(const CAreaArtFile& art);
    // A grass kind of the art text as the engine's grass set-up takes it, every key included.
    static GrassRecord ToEngineGrassRecord(const CGrassRecord& kind);
    // Reads the area's art text (3023, named after its layout) again for its grass; false, keeping the
    // grass, when it cannot be read.
    bool ReloadArtFileGrass();
    // Applies a room as the player's area entry does (with the art file loaded).
    using CGameObject::UpdateRoom;
    void UpdateRoom(CRoom* previous, CRoom* room, int32_t rainFlag);

    // ---- Rooms
    // The room of that index; null out of range.
    CRoom* GetRoom(int32_t index) const;
    int32_t GetRoomCount() const { return int32_t(m_aRooms.size()); }
    int32_t GetRoomIndex(const CRoom* room) const;
    // Appends a room (hosts and tests); the room's index is its position.
    CRoom* AddRoom(std::unique_ptr<CRoom> room);
    CRoom* GetCurrentRoom() const { return m_pCurrentRoom; }
    void SetCurrentRoom(CRoom* room) { m_pCurrentRoom = room; }
    int32_t IsArtFileLoaded() const { return m_bArtFileLoaded; }
    // The room index of the area (the room under the listener, -1 for none).
    int32_t m_nRoomIndex = -1;

    // ---- Spatial queries (world/area_queries.cpp)
    // The first room (in room order, skipping `skip`) whose bounds hold the point's x and y and whose
    // walk mesh the vertical probe meets; the hit goes to *pHit when given.
    CRoom* GetRoomAtPoint(const Vector& point, CCollisionMeshHit* pHit, const CRoom* skip) const;
    // The index of the first room whose walk mesh the vertical probe meets (no bounds filter); -1 none.
    int32_t GetRoomIndexAtPoint(const Vector& point) const;
    // The ground height under the point: -9.0 when no walk mesh lies there, raised to a placeable's top.
    float GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const;
    float GetHeightAtPoint(const Vector& p, int32_t walk, int32_t drive) const
    {
        return GetHeightAtPoint(p.x, p.y, p.z, walk, drive);
    }
    // 0 with the intersection nearest to `from` of the segment with any room's walk mesh; 1 when none.
    int GetNearestWalkmeshIntersection(const Vector& from, const Vector& to, Vector* pOut) const;
    // Segment tests: 0 when something was hit (the record filled when given), 1 when the way is clear.
    int HitTestCreatures(const Vector& from, const Vector& to, uint32_t moverId, uint32_t* pHitId,
                         CWalkMeshHitTest* pHit) const;
    // With `flag` set every placeable hit that may fade gets its occluder mark (the combat camera's sight
    // test).
    int HitTestPlaceables(const Vector& from, const Vector& to, float radius, CWalkMeshHitTest* pHit, int32_t flag,
                          uint32_t moverId) const;
    // The combined test: 1 when clear, else -1 walk mesh, -3 creature, -4 placeable, -5 trigger fence
    // (the nearest wins; fences only when the template asks for them and there is a mover).
    int HitTest(const Vector& from, const Vector& to, float radius, float height, const CWalkMeshHitTest* pTemplate,
                uint32_t moverId, int32_t flag, CWalkMeshHitTest* pOut = nullptr) const;
    // Whether an object of the mover's radius and height can stand at the point (1) or not (0).
    int CanStandAt(const Vector& point, CGameObject* mover, float height, CRoom* room,
                   const CWalkMeshHitTest* pTemplate, int32_t testCreatures, int32_t testPlaceables,
                   int32_t testGrid) const;
    // The point itself or the first free point on squares of growing size around it; 1 with the point.
    int FindSafePointNear(float x, float y, float z, float searchRadius, CGameObject* mover, float height,
                          Vector& out, const CWalkMeshHitTest* pTemplate, int32_t testCreatures,
                          int32_t testPlaceables, int32_t testGrid) const;

    // The point plus the offset, else points on rows across the offset's direction stepping away from it,
    // else FindSafePointNear around the point itself; 1 with the point.
    int FindSafePointAtOffset(const Vector& point, const Vector& offset, float searchRadius, CGameObject* mover,
                              float height, Vector& out, const CWalkMeshHitTest* pTemplate, int32_t testCreatures,
                              int32_t testPlaceables, int32_t testGrid) const;
    // A point `distance` away from `from`, turned away from `other` (the straight step back first, then
    // sixteen directions), that the grid and the combined test allow; the start when none does.
    Vector FindMoveAwayPoint(const Vector& from, const Vector& other, float distance, float radius,
                             uint32_t moverId) const;

    // The trigger fences the mover may not cross (a trigger that refuses it entry, crossed from outside,
    // or exit, crossed from inside): 0 with the last such fence in registry order in the record, else 1.
    int HitTestTriggers(const Vector& from, const Vector& to, uint32_t moverId, CWalkMeshHitTest* pHit) const;
    // Idle creatures near the path from `from` to `to` step aside (a move to a free point put at the head
    // of their queues). 0 in cutscene mode, else 1.
    int ClearPathOfCreatures(CGameObject* mover, const Vector& from, const Vector& to, float margin) const;

    // ---- Sound environments (world/area_sound.cpp)
    // The listener entered environment `index` of the blueprint (the sound manager calls it when the
    // environment under the listener changes): its reverb preset is selected, its music becomes the area
    // music (the override track when the area has one; not right after a saved game restored the music)
    // and the ambient sounds switch to it. An index outside the environments does nothing.
    void GetListenerSoundEnvironment(int32_t index);
    // The environment of the first environment trigger (in list order, with a nonzero environment)
    // holding the point, else 0; -1 while the area knows no room under the listener.
    int32_t FindListenerSoundEnvironment(const Vector& point) const;
    CAreaAmbients* GetAmbients() const { return m_pAmbients.get(); }
    // Made as the area becomes active (its environment 0 sounds start), deleted when it leaves play.
    void CreateAmbients();
    void DeleteAmbients() { m_pAmbients.reset(); }

    // ---- The visibility record (world/area_visibility.cpp)
    // Scripts preload rooms by adding them to the current room model's list of visible rooms; they first
    // record the current room's two lists so that they can put them back. The area keeps one record.
    // A record of the current room's lists; 0 when one is already held or the room has no model.
    int32_t SaveVisibilityGraph();
    // The recorded room becomes current again and gets its lists back; the record is dropped either way.
    // 1 when the lists were put back.
    int32_t RestoreVisibilityGraph();
    // Adds the model of the first room of that name to the current room model's visible rooms (once);
    // 1 when it is there afterwards. Warns when no record was made first.
    int32_t PreloadRoom(const CResRef& name);
    bool HasVisibilityRecord() const { return m_pVisibilityRecord != nullptr; }
    void DeleteVisibilityRecord() { m_pVisibilityRecord.reset(); }

    // ---- Fog of war (world/area_fogofwar.cpp)
    // A bit per map cell (one world unit square, row 0 at the top) that the player has explored, with the
    // rectangle of cells changed since the map panel last drew. The map's extent comes from the world-map
    // table (rules table 20) row of the area's tag; an area without one has no fog of war.
    struct CFogOfWarRect
    {
        // Cells, inclusive; empty when right < left or bottom < top.
        int32_t m_nLeft = 1, m_nTop = 1, m_nRight = 0, m_nBottom = 0;
        bool IsEmpty() const { return m_nRight < m_nLeft || m_nBottom < m_nTop; }
    };
    // The largest grid a saved area may carry, per side (cells are world units).
    static constexpr int32_t kMaxFogOfWarCells = 8192;
    // Reads the map's extent for the active area's tag; builds an unexplored grid unless one was loaded.
    void SetupFogOfWar();
    // A fresh grid of W x H cells, all unexplored (none when either is 0).
    void AllocateFogOfWar();
    void FreeFogOfWar();
    bool HasFogOfWar() const { return !m_aFogOfWar.empty(); }
    // Explore or hide the cells within 8 units of the point.
    void RevealFogOfWar(const Vector& point) { MarkFogOfWar(point, true); }
    void ConcealFogOfWar(const Vector& point) { MarkFogOfWar(point, false); }
    void RevealAllFogOfWar();
    // Nonzero when the cell under the point, or the cell itself, is explored.
    int32_t GetFOWCellAtPoint(const Vector& point) const;
    int32_t GetFOWCellByCellIndex(int32_t column, int32_t row) const;
    // The cell holding a world point (may lie outside the grid).
    void GetFogOfWarCell(float x, float y, int32_t& column, int32_t& row) const;
    void GetFogOfWarBounds(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const;
    void ClearFogOfWarBounds() { m_FogOfWarChanged = CFogOfWarRect(); }
    int32_t GetFogOfWarWidth() const { return m_nFogOfWarWidth; }
    int32_t GetFogOfWarHeight() const { return m_nFogOfWarHeight; }
    // The explored bits, row by row (ceil(W / 32) words a row); empty without fog of war.
    const std::vector<uint32_t>& GetFogOfWarWords() const { return m_aFogOfWar; }
    // "FogOfWarW", "FogOfWarH" and the packed rows "FogOfWar" (32-bit little-endian words), while a grid
    // exists.
    void SaveFogOfWar(CResGFF* pGFF, CResStruct* pStruct) const;
    // Restores the grid; sizes beyond kMaxFogOfWarCells or rows of the wrong length are refused with a
    // warning and leave no grid (activation then starts an unexplored one).
    bool LoadFogOfWar(CResGFF* pGFF, CResStruct* pStruct);
    // The map's placement: 512 / world width and 256 / world height, the extent and its lower-left corner.
    float m_fMapScaleX = 0.0f, m_fMapScaleY = 0.0f;
    float m_fWorldWidth = 0.0f, m_fWorldHeight = 0.0f;
    float m_fMapLeft = 0.0f, m_fMapBottom = 0.0f;

    // Every live creature of the registry that has an appearance draws its mesh-part set 2 (a script's
    // refresh after changing what creatures wear).
    void RefreshAllCreatureAppearances() const;

    // ---- Object queries over the area's objects (forwarded to the registry with the area's index)
    CGameObject* GetFirstObjectOfType(uint32_t type, uint32_t& cursor) const;
    CGameObject* GetNextObjectOfType(uint32_t type, uint32_t& cursor) const;
    // The id of the n-th nearest (from 0) active object of the type within maxDistance of the point, also
    // stored in *pId when given; the invalid id when there is none. Filter 1 skips dead creatures.
    uint32_t GetNearestObject(uint32_t* pId, const Vector& point, uint32_t type, float maxDistance, uint8_t n,
                              int32_t filter = 0) const;
    // The ids of the objects of the type within the radius (*ppIds, valid until the next such query of
    // the type); their number.
    uint32_t GetObjectsInRadius(const Vector& point, float radius, uint32_t type, uint32_t** ppIds,
                                int32_t activeOnly = 1, int32_t ignoreHeight = 0) const;
    // The creature or placeable near the point the player most likely means, stepped through by the
    // caller's cycle offset (see CObjectStorage::GetNextInteractionTarget).
    uint32_t FindObjectsNearPoint(uint32_t* pId, const Vector& point, float radius, int32_t* pCycleOffset,
                                  float eyeHeight, uint32_t skipId, int32_t backwards) const;

    // ---- The hex grid
    CGrid& GetGrid() { return m_Grid; }

    // ---- Blueprint values (assert "CArea::<accessor>() Static CResObject NULL" without a blueprint)
    // The layout name, or the process-wide layout override when a script has set one.
    CResRef GetLayout() const
    {
        if (s_bLayoutOverrideSet)
            return s_LayoutOverride;
        const CAreaBlueprint* pBlueprint = BlueprintOf<CAreaBlueprint>(m_pStaticCResObject);
        if (pBlueprint == nullptr)
        {
            QOR_ASSERT("CArea::GetLayout() Static CResObject NULL");
            return CResRef();
        }
        return pBlueprint->GetLayout();
    }
    const CSoundEnvironment* GetSoundEnvironment(int32_t index) const;
    int32_t GetNumberEnvironments() const;
    int32_t GetSoundEnvironmentTriggers() const;
    const CResRef* GetOnCreateScript() const;
    CResRef GetMapImage() const;
    // The area map's size; 512 by 256 without a blueprint.
    static constexpr int32_t kDefaultMapImageWidth = 512;
    static constexpr int32_t kDefaultMapImageHeight = 256;
    int32_t GetMapImageWidth() const;
    int32_t GetMapImageHeight() const;
    // The area's loot table (its blueprint's "LootTable"), read on first use and kept until the area's
    // rooms are released; null when the area names none or it cannot be read.
    const C2DA* GetLootTable();
    // The area's override music becomes the track; unless it is -1 it is also the sound manager's area
    // track, requested at once when the music may change.
    void SetCurrentMusic(int16_t track);
    // Sets (or, with an empty name, clears) the layout every area answers instead of its own.
    static void SetLayoutOverride(const CResRef& layout);

    // ---- The creature pool the application walks (static then dynamic slots)
    // A host without a registry fills these two; otherwise the slots are the registry's creature pool.
    int GetStaticCreatureCount() const;
    int GetDynamicCreatureCount() const;
    // Slot `index` of static slots then dynamic slots; null for an empty slot or an index outside the pool.
    CCreature* GetCreatureSlot(int index) const;
    std::vector<CCreature*> m_aStaticCreatures;
    std::vector<CCreature*> m_aDynamicCreatures;

    // ---- Saved state
    // The area's position in the campaign's area list (the area index of its objects' ids).
    uint32_t GetAreaListIndex() const { return m_nAreaListIndex; }
    CQorLocString m_Name;
    // The track that played when the area was saved; -1 when the file named none.
    int32_t m_nCurrentMusic = -1;
    int32_t m_bMusicRestored = 0;
    // The area's override track; -1 for none (0xFFFF in the file).
    int16_t m_nOverrideMusic = -1;
    int32_t m_bOceanOverride = 0;
    // Three values a script keeps with the area (not saved).
    Vector m_vScriptVector;
    CAreaOcean m_Ocean;
    // The last user-defined event number the area received.
    // The grass kinds of the ".art" file, with their grass ids, for the scene's grass.
    std::vector<std::pair<int32_t, CGrassRecord>> m_aGrassKinds;

    // The running value animations (owned): pixel flares and animated parameters add them.
    CEngineAnimationList m_aEngineAnimations;

    // The area's ground piles (owned).
    CQorArrayList<CGroundPile*> m_aGroundPiles;
    // The loot table once read (GetLootTable); tried once per activation.
    std::unique_ptr<C2DA> m_pLootTable;
    int32_t m_bLootTableRead = 0;

private:
    // Frees the rooms, ground piles, visual effects and running animations (Remove and Init).
    void ReleaseRooms();
    // Points the campaign's path finder away from this area's grid when it points at it.
    void DetachGridFromPathFinder();
    // Gives back the sound sets and voice banks the area holds.
    void ReleaseSoundHandles();
    // Room tracking of one frame (the update's last step).
    void TrackListenerRoom();
    void MarkFogOfWar(const Vector& point, bool explored);
    void AddFogOfWarChange(const CFogOfWarRect& rect);
    int32_t FogOfWarWordsPerRow() const { return (m_nFogOfWarWidth + 31) / 32; }

    // Copies of a room model's two visible-room lists and the room index they belong to.
    struct CVisibilityRecord
    {
        std::vector<SceneRoom*> m_aFirst;
        std::vector<SceneRoom*> m_aSecond;
        int32_t m_nRoomIndex = -1;
    };
    std::unique_ptr<CVisibilityRecord> m_pVisibilityRecord;
    std::unique_ptr<CAreaAmbients> m_pAmbients;
    // Row-major words, FogOfWarWordsPerRow() per row; empty when the area has no fog of war.
    std::vector<uint32_t> m_aFogOfWar;
    int32_t m_nFogOfWarWidth = 0;
    int32_t m_nFogOfWarHeight = 0;
    CFogOfWarRect m_FogOfWarChanged;

    CGameObject_AI m_AI;
    CGameObject_VisualEffects m_VisualEffects;
    std::vector<std::unique_ptr<CRoom>> m_aRooms;
    CRoom* m_pCurrentRoom = nullptr;
    IScene* m_pScene = nullptr;
    int32_t m_bArtFileLoaded = 0;
    CGrid m_Grid;
    Vector m_vLastListenerPoint;
    uint32_t m_nAreaListIndex = 0;
    int32_t m_bGroundPilesShown = 1;

    std::vector<CSoundSetHandle*> m_aSoundSets;
    std::vector<CSoundBankHandle*> m_aVoiceBanks;

    static CResRef s_LayoutOverride;
    static bool s_bLayoutOverrideSet;
};

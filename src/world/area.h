// CArea: the game object of an area (object type 7): the place the player is in, with its rooms, its
// objects and its own saved state.
//
// CArea is responsible for reading and writing the area's save file (the GFF "<area resource name>.sav"
// that the registry loads and saves), for building the registry's per-type pools of the area's objects
// from it, for activating and updating those objects while the area is the active area, and for the
// area's rooms, which answer which room a point lies in and how high the ground is there. The registry
// owns the area object (slot 0 of the area pool) like every other object.
//
// Area save file, top-level struct (the game data's first state of an area uses the same form):
//   "AreaName"      locstring  the area's display name          (absent: empty, reference -1)
//   "CurrentMusic"  int        music playing                     (absent: 0)
//   "OverrideMusic" int        music forced by a script          (absent: -1, none)
//   "OceanEnabled"  byte       whether the area shows its ocean   (absent: 0)
//   "OceanHeight"   float      the ocean's surface height         (absent: 0.0)
//   nine struct fields, one per object type: "CameraList" (15), "StoreList" (14), "ProjectileList" (8),
//   "SoundList" (12), "WaypointList" (11), "PlaceableList" (9), "TriggerList" (4), "CreatureList" (2),
//   "CrowdList" (13); each holds the lists "StaticList" and "DynamicList" whose element counts size the
//   pool (creatures, projectiles and stores get their fixed dynamic slot counts whatever the list holds).
//   Element i of "StaticList" is static slot i, element i of "DynamicList" dynamic slot i; each element is
//   the object's own struct (CGameObject::Save and the class's fields). An element whose "ObjectId"
//   carries the deleted bit is an unused slot: only its id is read. Every list is required.
#pragma once

#include "base/qorarraylist.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "objects/areablueprint.h"
#include "objects/gameobject.h"
#include "objects/gameobject_visualeffects.h"
#include "story/engineanimation.h"
#include "world/room.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CGroundPile;
class IScene;

class CArea : public CGameObject
{
public:
    // Height answered where no room's walk mesh lies under a point.
    static constexpr float kNoGroundHeight = -9.0f;
    // How far above and below a point the room search's vertical ray reaches.
    static constexpr float kRoomRayReach = 1000.0f;

    CArea();
    ~CArea() override;

    // ---- CGameObject
    void Remove() override;
    void Init() override;
    // The area's objects and its running animations for one frame; the campaign calls it while no
    // minigame runs.
    void Update() override;
    CArea* AsArea() override { return this; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    CGameObject_VisualEffects* GetVisualEffects() override { return &m_VisualEffects; }
    // The common fields and the area's music, ocean and name values; the object lists are read only by
    // LoadObjectLists, which builds the pools.
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    // Writes the area's save file into the struct (the form above): the common fields, the area's values
    // and the nine object lists. 0, with a log line naming the list ("Failed to save creature object
    // list."), when a list fails. The registry's area save calls it.
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "ARE " blueprint of the area's blueprint name. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    const CResRef* GetScript(int32_t slot) override;

    // ---- The save file
    // Reads the area's saved state from the file's top-level struct: its name, music and ocean values,
    // and the nine object lists, building each pool (area index: the position of `tag` in the campaign's
    // area list, else this area's own) and loading every listed object into its slot. False on a
    // missing list, a list longer than its pool, a failed object load or an object whose saved id does
    // not name its slot; the objects loaded before stay.
    bool LoadObjectLists(CResGFF* pGFF, CResStruct* pTopLevel, const CQorString& tag);

    // ---- Becoming active and leaving play
    // Activates the area's live objects type by type (4, 8, 9, 11, 12, 13, 14, 15, then 2) and enters
    // their tags into the campaign's tag table.
    void ActivateAllObjects(IScene* pScene, int32_t activationMode);
    // The last step of activation: logs "---Done Activating Area (<tag>)---".
    void FinishActivation(IScene* pScene, int32_t activationMode);
    // Runs the blueprint's on-create script with the area as caller, when it names one.
    void RunOnCreateScript();
    // The area leaves play: deactivates the player, frees the rooms, ground piles and lists and empties
    // the campaign's tag table. The campaign removes the objects through the registry afterwards.
    void UnloadArea();
    // Every active object finds its room again; every other object gets room -1.
    void RefreshObjects();
    // Adds every room's model to the area's scene; rooms have no scene models of their own yet.
    void AddRoomModelsToScene() {}
    // 1 puts every ground pile into the scene, 0 takes them out.
    void ShowGroundPiles(int32_t show) { m_bGroundPilesShown = show != 0 ? 1 : 0; }
    int32_t GetGroundPilesShown() const { return m_bGroundPilesShown; }
    // Whether the application may choose the scene's room from the area's own room index during a
    // cutscene; no cutscene of the data needs otherwise yet.
    int32_t CheckCutsceneRoom() const { return 1; }

    // ---- Rooms
    // The room of that index; null out of range.
    CRoom* GetRoom(int32_t index);
    int32_t GetRoomCount() const { return int32_t(m_aRooms.size()); }
    // Appends a room; the room-model loader calls it. The room's index is its position.
    CRoom* AddRoom(const CRoom& room);
    // The first room whose walk mesh a vertical ray through the point (z + 1000 down to z - 1000)
    // meets; -1 when none.
    int32_t GetRoomIndexAtPoint(const Vector& position) const;
    // The ground height under the point from the walk mesh of the room the ray finds; exactly
    // kNoGroundHeight when no room's walk mesh lies under it. Walk materials are not told apart yet.
    float GetHeightAtPoint(const Vector& position, int32_t walkMaterials, int32_t unused) const;
    // The room the scene shows; the application's update stores it.
    int32_t m_nRoomIndex = -1;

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
    int32_t m_nCurrentMusic = 0;
    int32_t m_nOverrideMusic = -1;
    int32_t m_bOceanEnabled = 0;
    float m_fOceanHeight = 0.0f;

    // The running value animations (owned): pixel flares and animated parameters add them.
    CEngineAnimationList m_aEngineAnimations;

    // The area's ground piles (not owned here yet: piles join with their subsystem).
    CQorArrayList<CGroundPile*> m_aGroundPiles;

private:
    CGameObject_AI m_AI;
    CGameObject_VisualEffects m_VisualEffects;
    std::vector<CRoom> m_aRooms;
    uint32_t m_nAreaListIndex = 0;
    int32_t m_bGroundPilesShown = 1;

    static CResRef s_LayoutOverride;
    static bool s_bLayoutOverrideSet;
};

// CArtPlaceable: the game object of a placeable (object type 9): doors, chests, levers and other props
// the player can use, open, unlock or destroy.
//
// Its state machine (world/fsm.h) decides what it does: input 0 "open", 1 "closed", 2 "destroyed"; state
// 2 is destroyed; the input "auto" continues a state once its animation has played ("done" + the state's
// name from the model); a state named with "2CLOSED" shuts a door; "open%c" opens towards a walk-to point.
// Each state selects the model's animation, the walk mesh that blocks (world/placeablewalkmesh.h), the
// hex-grid patch and the entry of the sound cue.
//
// The placeable holds an inventory part that it reads and writes itself ("ItemList" in its struct) and
// does not hand out through GetInventory. Saved fields besides the common ones and the inventory:
// "Appearance", "Reference", "Name", "LastDamager", "LastHostile", "LastDisarmer", "Killer", "IsTrapped",
// "DeleteOnKill", "LastTriggered", "Gold", "UniqueId", "FSM", "Locked", "KeyName", "FlashOnSelected",
// "State", "PreviousState", "HitPoints", "Transparent", "SoundCue", "TransitionText", and the older
// "KeyRequired" and "NoOpen" (bytes, absent 0).
#pragma once

#include "base/qorstring.h"
#include "combat/cdtree.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobject_soundsource.h"
#include "objects/gameobject_visualeffects.h"
#include "sound/soundcue.h"
#include "world/hexgrid.h"
#include "world/placeablewalkmesh.h"
#include "world/triggeridlist.h"

#include <memory>
#include <vector>

class CCollisionMesh;
class CFSM;
class CResFSM;
class CCreature;
class CCrustEffect;
class Gob;

class CArtPlaceable : public CGameObject
{
public:
    // Descriptor kinds: 1 is measured with radius 2.0 and highlighted when in range.
    static constexpr int32_t kDescriptorInRange = 1;
    static constexpr int32_t kInputOpen = 0;
    static constexpr int32_t kInputClosed = 1;
    static constexpr int32_t kInputDestroyed = 2;
    static constexpr int32_t kStateDestroyed = 2;
    // Attempts at starting a conversation while a voice-over is not ready, 1 ms apart.
    static constexpr int32_t kMaxConversationRetries = 300;

    CArtPlaceable();
    ~CArtPlaceable() override;

    // Also gives back the machine's resource.
    void Remove() override;
    // The base's reset plus the placeable's own fields and inventory, so a reused slot starts clean.
    void Init() override;
    void Update() override;
    CArtPlaceable* AsPlaceable() override { return this; }
    CQorString GetFullName() const override;
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Finds and demands the "PLA " blueprint. 1 when it was parsed.
    int CreateBlueprint() override;
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    CGameObject_Effects* GetEffects() override { return &m_Effects; }
    CGameObject_VisualEffects* GetVisualEffects() override { return &m_VisualEffects; }
    CGameObject_SoundSource* GetSoundSource() override { return &m_SoundSource; }
    CAnimBase* GetAnimBase() override { return &m_AnimBase; }
    float GetPersonalRadius() override { return 0.1f; }
    bool HasFighterShapes() override { return m_pCollisionTree != nullptr; }
    CCdTree* GetCollisionTree() override { return m_pCollisionTree.get(); }
    // Loads the machine, the model and its walk meshes, poses the model in the saved state and puts it
    // into the scene.
    void Activate() override;
    // Also empties the placeable's own inventory, as the base does for objects that hand theirs out.
    void Deactivate(int32_t keepActive) override;
    // Pointed at by the player: the selection marker shows (marker mode 50). Once while highlighted.
    void HighlightOn() override;
    void HighlightOff() override;
    // Nonzero shows the "ui_select_ad" marker, 0 the "ui_select_a" one; the same mode again changes nothing.
    void SetMarkerMode(int32_t mode);
    int32_t GetMarkerFloatyId() const { return m_nMarkerFloatyId; }
    // Told each frame by the placeable's floaties whether the player can reach it: from its next update a
    // highlighted placeable's marker shows the in-reach image only while in reach; its floaties no longer
    // stack.
    void ShowInReachFloaty(int32_t inReach);
    int32_t IsPlayerInReach() const { return m_bPlayerInReach; }
    // Where the placeable's floaties sit: its floaty point ("FloatyPoint" of the instance, in its own frame)
    // turned and placed with it and then drawn 0.5 towards its position horizontally; its position when it
    // has no such point.
    Vector GetFloatyAnchor();
    void SetFloatyPoint(const Vector& local)
    {
        m_vFloatyPoint = local;
        m_bHasFloatyPoint = 1;
    }
    int32_t HasFloatyPoint() const { return m_bHasFloatyPoint; }
    // The health its floating bar counts from: the blueprint's hit points (the current ones without one).
    int32_t GetMaxHitPoints() const;
    // Assert "CArtPlaceable::GetScript(): m_pStaticCResObject == NULL" (and the like) without a blueprint.
    const CResRef* GetScript(int32_t slot) override;
    CResRef GetConversation() const;
    // The template's appearance (-1 for none); -1 without a blueprint.
    int32_t GetAppearanceType() const;

    // The inventory the placeable keeps for itself.
    CGameObject_Inventory& GetOwnInventory() { return m_Inventory; }

    // Whether the object stands in one of this placeable's triggers: any for a placeable, one whose combat
    // area is on for a creature.
    bool SharesCombatAreaWithObject(uint32_t objectId) const;
    // Brings the trigger list up to date for the point: 1 when every trigger left lets it leave and every
    // one entered lets it enter (the events are then posted), else 0 and nothing changes.
    int32_t UpdateTriggersAt(const Vector& point);

    // Opening a locked placeable: 0 when it is not locked or the opener has no inventory part; otherwise 1,
    // after either unlocking it with the opener's key item (one is taken; script event 29 to the
    // placeable) or refusing (script event 34 to the placeable, "pl_locked" played on a creature opener).
    // In world/artplaceable_lock.cpp.
    int32_t TryUnlock(uint32_t openerId);

    // ---- The state machine (world/artplaceable_use.cpp) ----
    // Gets the shared machine named by "FSM" (creating its resource when none is cached).
    void LoadFSM();
    CFSM* GetFSM() const;
    // 1 when the state changed; 0 without a machine, for an unknown input or while a closing door would
    // shut on the player; -1 when the state has no transition for the input; -2 without a model.
    int32_t Use(const char* inputName, uint32_t userId, int32_t notify);
    // The default reaction to being used: steering, opening, closing or breaking.
    void Interact();
    // Directional control: a placeable whose machine takes a steering input ("left", "right", "up", "down")
    // from its state is taken over by the player's controls, which then use it with those inputs and "open"
    // and "closed". One placeable at a time; ending the control gives the controls back.
    static CArtPlaceable* GetDirectionalPlaceable();
    static void EndDirectionalControl();
    // Whether the machine takes the input from the placeable's state.
    int32_t CanTakeInput(int32_t input);
    int32_t CanTakeInputNamed(const char* name);
    const char* GetStateName() const;
    const char* GetPreviousStateName() const;
    // The next input with a transition out of the state ("DUMBASS" when none).
    const char* GetNextInputName(int32_t restart);
    // The animation a creature plays to use it, by the machine's class (kind 0 open, 1 close, 2 break).
    void PlayUserAnimation(CCreature* pCreature, int32_t kind);
    // The state reached by following the auto inputs from the state (at most state-count steps).
    int32_t FollowAutoChain(int32_t state, bool* pEndless) const;

    // ---- Walk meshes and walk-to points ----
    // A mesh per machine state from the walk-mesh file of that name.
    int LoadWalkMeshes(const CResRef& name);
    CArtPlaceableMeshSet* GetWalkMeshSet() { return m_pMeshSet.get(); }
    // The walk-to point of the current state's mesh nearest to the point, in world space (valid until the
    // next call), or null; remembers its index.
    const Vector* GetNearestWalkToPoint(const Vector& point);
    // The same in the placeable's own space.
    const Vector* GetNearestLocalWalkToPoint(const Vector& point);
    // The rotation that turns the placeable's own space into the world's (about the vertical axis).
    Quaternion GetModelRotation();
    int32_t GetWalkToPointIndex() const { return m_nWalkToIndex; }
    // Takes the placeable out of the grid (restore 0) or puts its state's patch back (restore 1).
    int32_t SetHexGridPatch(int32_t restore);
    // Places the placeable on the ground of the active area and moves its model and meshes there.
    void SetPlacedPosition(const Vector& point);

    // The trap's shot: the projectile of the spell table's row flies from `position` at the target with the
    // row's "Speed" and "Range", and applies the effect row (and parameter) to a creature it reaches (-1:
    // none). 0 when the row names no projectile or no projectile is free, else 1. In
    // world/artplaceable_trap.cpp.
    int32_t LaunchProjectile(int32_t row, const Vector& position, uint32_t targetId, int32_t effectRow,
                             int32_t effectParameter);

    // The triggers the placeable stands in.
    CTriggerIdList m_TriggerIds;

    // Fields the interaction code reads and writes.
    // The walk-to point the player is heading for, in the placeable's own space; null when none (not owned).
    const Vector* m_pCurrentWalkToPoint = nullptr;
    int32_t m_nDescriptorKind = 0;
    // Set within 15 units by the nearest query while the player's targeting pass runs.
    int32_t m_bInRangeHighlight = 0;
    int32_t m_bHighlighted = 0;
    // Number used by the hex-grid patches and key lookups ("UniqueId" of the placeable's saved state).
    int32_t m_nUniqueNumber = 0;
    int32_t m_bLocked = 0;
    int32_t m_bKeyRequired = 0;
    int32_t m_bNoOpen = 0;
    // The item type that unlocks the placeable ("KeyName" of the placeable's saved state).
    int32_t m_nKeyItem = 0;
    // The placeable's current state (a state of its machine).
    int32_t m_nState = 0;
    int32_t m_nPreviousState = 0;
    // One hex-grid patch per state, from the area's hex-grid file.
    std::vector<CHexGridPatch> m_aHexGridPatches;
    // The walk mesh of the current state (owned by the mesh set), placed at the placeable; null when it has none.
    CCollisionMesh* m_pWalkMesh = nullptr;
    // The combat camera fades placeables that block its view: whether this one may fade, the mark a sight
    // test gives it while it stands in the way, and the opacity it fades back to.
    int32_t m_bFadeAllowed = 1;
    int32_t m_bOccluderMark = 0;
    // At 1 or more the player's melee hits post the placeable a script event (kind 4).
    int32_t m_nHitEventValue = 0;
    float m_fBaseOpacity = 1.0f;

    // Saved fields.
    CResRef m_Appearance;
    CResRef m_Reference;
    CQorLocString m_Name;
    uint32_t m_nLastDamager = kInvalidObjectId;
    uint32_t m_nLastHostile = kInvalidObjectId;
    uint32_t m_nLastDisarmer = kInvalidObjectId;
    uint32_t m_nKiller = kInvalidObjectId;
    uint32_t m_nLastUser = kInvalidObjectId;
    int32_t m_bTrapped = 0;
    int32_t m_bDeleteOnKill = 0;
    uint32_t m_nGold = 0;
    CResRef m_FSMName;
    int32_t m_nHitPoints = 1;
    int32_t m_bTransparent = 1;
    int32_t m_bFlashOnSelected = 1;
    CQorString m_sSoundCue;
    CQorLocString m_TransitionText;

    // Runtime.
    int32_t m_bNotifyPending = 0;
    int32_t m_bClosePending = 0;
    float m_fCloseTimer = 0.0f;
    float m_fLootTimer = -1.0f;
    // Set by the model's "donedestroyed" event; the next update deletes the placeable.
    int32_t m_bMarkedForDeletion = 0;
    // Seconds over which the model of a destroyed placeable fades out (0 when not fading).
    float m_fFadeDuration = 0.0f;
    int32_t m_bFading = 0;
    // The placeable goes once the fade ends (a placeable loaded destroyed, or a model that never reports
    // its destroyed animation done).
    int32_t m_bDeleteWhenFaded = 0;
    // The sound cue's looping entry for the current state, released when the placeable is destroyed.
    CSoundCue m_LoopCue;
    int32_t m_bFlashing = 0;
    float m_fFlashLevel = 0.0f;
    int32_t m_nFlashDirection = 1;
    int32_t m_nConversationRetries = 0;
    // The cue last rattled on a creature that tried the lock without its key.
    CQorString m_sLockSoundCue;

private:
    // Runs the script of a script event's slot (event 1 of the AI event queue).
    void HandleScriptEvent(const CScriptEvent& event, uint32_t callerId);
    bool HandleConversationEvent(const CScriptEvent& event, uint32_t callerId, bool handOver);
    void OnDamaged(uint32_t callerId);
    // The model's "done<state>" event: the state's auto input continues it.
    static void OnModelEvent(Gob* gob, const char* event, void* user, int32_t argument);
    // The player's controls take this placeable over (Interact).
    void TakeDirectionalControl();
    // The model's "donedestroyed" event: a placeable deleted on kill is marked for deletion.
    static void OnDestroyedEvent(Gob* gob, const char* event, void* user, int32_t argument);
    // Plays the state's animation (a one-shot for an auto state, else held) and its sound entry.
    void PlayStateAnimation(int32_t state);
    // Shows the model in the saved state's final pose.
    void PoseModel();
    // The walk-mesh set, the placed mesh and the grid patch follow the state.
    void FollowState();
    bool ClosingWouldTrapPlayer();
    Gob* GetModel();
    void UpdateFlashing();
    void UpdateLoot(float seconds);
    void UpdateFade(float seconds);
    // A detected trap glows while the player holds the gem that reveals traps.
    void UpdateTrapGlow();
    void EndTrapGlow();

    CGameObject_Positional m_Positional;
    CGameObject_Inventory m_Inventory;
    CGameObject_AI m_AI;
    CGameObject_Effects m_Effects;
    CGameObject_VisualEffects m_VisualEffects;
    CGameObject_SoundSource m_SoundSource;
    CAnimBase m_AnimBase;
    CRes* m_pFSMResource = nullptr;
    std::unique_ptr<CArtPlaceableMeshSet> m_pMeshSet;
    std::unique_ptr<CHexGridPatch> m_pBackupPatch;
    int32_t m_nWalkToIndex = 0;
    Vector m_vWalkToWorld;
    Vector m_vLocalWalkTo;
    void* m_pEventListener = nullptr;
    void* m_pDestroyedListener = nullptr;
    std::unique_ptr<CCdTree> m_pCollisionTree;
    int32_t m_nNextInputCursor = 0;
    // The glow's crust (checked with CCrustEffect::IsLive before use), and whether this showing of the
    // trap already tried to make one (a glow that cannot be made is not asked for every frame).
    CCrustEffect* m_pTrapGlow = nullptr;
    int32_t m_nMarkerMode = 0;
    // The managed floaty of the marker shown; -1 for none.
    int32_t m_nMarkerFloatyId = -1;
    int32_t m_bPlayerInReach = 0;
    // Whether the floaties told the reach since the highlight began.
    int32_t m_bReachKnown = 0;
    int32_t m_bHasFloatyPoint = 0;
    Vector m_vFloatyPoint;
    int32_t m_bTrapGlowTried = 0;
};

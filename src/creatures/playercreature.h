// CPlayerCreature: the game object of the player's creature (object type 5), one per campaign in the
// player pool's only slot.
//
// Besides the creature, it keeps the destination of an area transition under way, the player's level and
// experience, the lists of items gained and lost that the inventory reports to, the selected object and
// the henchman slots, and places itself into an area as it becomes active (EnterArea). It is saved inside
// the campaign file's "PlayerCreature" struct (creatures/playercreature_save.cpp). Saved fields besides the
// creature's, each written only when it differs from its load default unless marked "always":
//   "PendingArea", "PendingWP", "PendingAreaFrom"  strings  the transition under way; "PendingArea" is
//       written only when set, since its presence makes the load enter that area.
//   "CurrentArea"  dword  index in the campaign's area list of the area the player stands in (older saves:
//       an int)
//   "PlayerOrigApp" int (always; absent: the current appearance), "FirstName", "SoundSet" strings,
//   "CurrentXP" dword ("Experience" in older saves), "Level", "Class", "SkinColor", "HairColor",
//   "Tatoo1Color", "Tatoo2Color" bytes, "Polymorphed", "HenchLock" ints
//   "Map" struct (always): "Map1".."Map10" dwords (always; -1 empty; older saves: "MapUp", "MapDown",
//       "MapLeft", "MapRight" for 1..4), "MapCurrent", "MapAvailablePoints"
//   "Stats" struct (shared with the creature): "UnassignedPts", "Gold" dwords
//   "Looks" struct (always): "Gender" byte
//   "Gems" list of carried gems (each a CGem "Gem" struct), "Recipes" list of "Recipe" ints
//   "Henchmen" struct (always): "HenchList" of 13 records and "Selected" byte (255 none)
//   "FeedbackItemList" ("FBPlotItemID" word, "FBPlotItemCount" int 1), "FeedbackXP", "FeedbackSilver" ints
//   the gem holder's fields ("Active", "Type", "Changed", "OpenGemsList"; CGemHolder)
// A file anyone can edit: lists never fill more slots than there are, and an index out of range is none.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "creatures/creature.h"
#include "creatures/movedata.h"
#include "creatures/playerstats.h"
#include "objects/gemholder.h"
#include "sound/soundcue.h"
#include "story/journal.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CCameraBehaviorManager;
struct CAreaCameraTrack;
class CGem;
class CTriggerCombatArea;
class CPlayerControl;
class ICamera;

// One of the player's henchman records: what the player knows of a companion while its creature comes and
// goes. Saved as an element of the "Henchmen" struct's "HenchList".
struct CHenchmanRecord
{
    CQorString m_sBaseResref;
    uint8_t m_nState = 0;
    uint8_t m_nState2 = 0;
    int32_t m_nAvailable = 0;
    int32_t m_nAvailable2 = 0;
    uint8_t m_nLevel = 0;
    CQorString m_sCombatScript;
    float m_fCombatTime = 0.0f;
    uint32_t m_nCombatMode = 0;
    uint32_t m_nCombatModeType = 0;
    int32_t m_nHmPortType = 0;
    uint8_t m_nCurSubtype = 0;
    int32_t m_nFollowPlayer = 0;
    int32_t m_nCurrAppearance = -1;
    // Set when the companion fell in a fight; cleared when it is raised again.
    int32_t m_bDefeated = 0;
    // The companion's description and the line it speaks while the choice is locked (-1 none).
    int32_t m_nDescription = 0;
    int32_t m_nLockedLine = -1;
    // From the level table: the effect row given to the player in support mode, its parameter, and the
    // stat maximum.
    int32_t m_nSupportEffect = 0;
    int32_t m_nSupportEffectParam = 0;
    float m_fStatMax = 0.0f;
    // The portrait resource, the selection cue ("sel_" + the table's name in lower case) and the lines
    // spoken when the companion leaves the party, is kidnapped or is defeated.
    CQorString m_sPortrait;
    CQorString m_sQuote;
    int32_t m_nLeftPartyLine = 0;
    int32_t m_nKidnappedLine = 0;
    int32_t m_nDefeatedLine = 0;
    // Set when the level changed in combat mode, so its table waits.
    int32_t m_bLevelTablePending = 0;
};

// What SpawnHenchman is asked: which companion and form, where (the point and orientation are used when no
// anchor gives a place, and hold the place taken afterwards), and how.
struct CHenchmanSpawnRequest
{
    int32_t m_nIndex = -1;
    int32_t m_nSubtype = 0;
    Vector m_vPoint = {0.0f, 0.0f, 0.0f};
    Vector m_vOrientation = {1.0f, 0.0f, 0.0f};
    int32_t m_bPlaceBehind = 0;
    uint32_t m_nAnchorId = 0xFFFFFFFFu;
    int32_t m_bSkipEffect = 0;
    int32_t m_bForce = 0;
};

class CPlayerCreature : public CCreature
{
public:
    // Henchman slots the player keeps.
    static constexpr int32_t kHenchmanSlotCount = 13;
    // The saved "Selected" of no henchman.
    static constexpr uint8_t kNoHenchman = 255;
    // Quick slots of the style map ("Map1".."Map10"); an empty slot holds 0xFFFFFFFF.
    static constexpr int32_t kStyleMapSlots = 10;
    static constexpr uint32_t kEmptyStyleSlot = 0xFFFFFFFFu;
    // Carried gems a saved player may hold; further elements of a saved list are refused.
    static constexpr int32_t kMaxCarriedGems = 64;

    CPlayerCreature();
    // A player outside the registry (hosts that drive frames without a loaded game).
    explicit CPlayerCreature(uint32_t objectId);
    ~CPlayerCreature() override;

    bool IsPlayer() const override { return true; }
    // The creature's removal; the player control goes with it.
    void Remove() override;
    CPlayerCreature* AsPlayerCreature() override { return this; }
    void Init() override;
    // The creature's load and the player's own fields. When the campaign keeps an imported player, the
    // inventory read before stays (the base skips the inventory then).
    int Load(CResGFF* pGFF, CResStruct* pStruct) override;
    int Save(CResGFF* pGFF, CResStruct* pStruct) override;
    // Refuses event 3 (the player is never destroyed by an event) with a debug line; otherwise as a
    // creature.
    void EventHandler(int32_t eventId, uint32_t callerId, CAIVariantData payload, uint32_t dueDay,
                      uint32_t dueTime) override;

    // Places the player into the area being activated: activates the player and, for a non-empty tag, moves
    // it onto the waypoint of that tag in the active area (position and facing), else onto another object
    // of that tag with a place. In the application's safe-placement mode the player then moves to the
    // nearest safe point. Finishes a transition: the pending area and waypoint are cleared, so a later save
    // does not enter the area again.
    void EnterArea(const char* waypointTag);
    // The first object of the active area other than the player that carries the tag and has a place;
    // null when there is none.
    CGameObject* FindTaggedArrivalObject(const CQorString& tag);
    // In the application's safe-placement mode: onto the active area's safe point nearest the player.
    void MoveToSafePointIfAsked();
    static constexpr float kSafePlacementRadius = 1000.0f;
    // The player's id carries the active area's index in its area bits (the creature's area index follows).
    void TakeActiveAreaIndex();
    // The floating combat HUD, when open, takes the bar maxima from the player and lays its bars out anew.
    void RefreshCombatHudBars();
    // A cutscene starts: the head and body models let go of what the head was tracking.
    void ResetHeadParts();
    // A cutscene starts: the move the input side left for the next frames is dropped.
    void ClearPendingList() { m_PendingMove.Clear(); }
    // Every active projectile of the player's area is deactivated.
    void DeactivateProjectiles();
    // Warns when neither the arriving player nor the camera stands in a room of the active area.
    void EnterRoomAtArrival();
    // The model capsule of the player's appearance ("players" table, column "Model") joins the resources;
    // a name that would reach outside the data folder is refused with a warning.
    void RegisterModelCapsule();
    // Whether the player has an appearance row to read (a template or an appearance override).
    bool HasAppearanceRow() const;
    // The arriving player's company: the henchman trail and follow stamps start afresh, and the selected
    // companion, when its current form is in play, is spawned behind the player.
    void BringHenchmanAtArrival();
    // The arriving player's sounds: the active area's music is asked for (the menu's music gives way to it),
    // the heartbeat is updated and the player's sound source takes its appearance row's "DefaultSoundSet".
    void EnterAreaSounds();
    // The low-health heartbeat of combat mode: below 30 % of the health base "gui_heartbeat" loops with the
    // fraction as its "health" parameter and rumble pattern 27 + trunc(10 x fraction) is kept; otherwise,
    // and always outside combat mode, it stops. Nothing changes during a cutscene or while the combat HUD is
    // open but hidden.
    void UpdateHeartbeat();
    // Releases the heartbeat cue and forgets its rumble pattern.
    void StopHeartbeat();
    CSoundCue m_cHeartbeat;
    int32_t m_nHeartbeatRumble = -1;
    // The player's recent positions the companion walks after (at most five, oldest first).
    std::vector<Vector> m_aHenchmanTrail;

    // ---- The player's frame (creatures/playercreature_update.cpp)
    // The creature's update and then the player's own steps: the focus meter and focus flag, the selection
    // cycle reset on moving, the map explored around the player, the interaction selection (every second
    // frame), the rewards statuses and the return to the player's own appearance.
    void Update() override;
    // The interaction selection step: the nearest area transition within reach is highlighted, and the
    // object the player most likely means (stepped through by the selection cycle) becomes the selection.
    void UpdateInteractionSelection();
    // Sends the selected object a "clicked" script event from the player (nothing with status 68).
    void UseSelection();
    // Commands 14 and 15: moves the selection cycle one forwards or backwards (once a frame).
    void StepSelection(int32_t backwards);
    // The creature's transformation and, when it took place, the player's side of it: the campaign camera
    // draws the area's scene, player control starts again on it, the combat HUD takes the new bar maxima
    // and the camera holder (when made) rebinds to the new body, asks again for the camera it ran and
    // frames the player with its current target.
    void Transform(int32_t appearance, int32_t headType) override;
    // Back to the player's own appearance after a transformation once out of combat, when alive.
    void ReturnToOwnAppearance();
    // Freezes (1) or thaws (0) time in the active area: every creature of its index and the player take a
    // time factor of 1e-6 (thawing multiplies by 1e6), status 73 follows, and so does the area's scene. A
    // freeze while frozen and a thaw while not frozen change nothing.
    void ScaleCurrentAreaTime(int32_t freeze);
    bool IsAreaTimeFrozen() const { return m_bAreaTimeFrozen != 0; }
    // The animation speed blend toward running: 0 with status 72, and eased down near the current target.
    float GetRunFactor() const override;
    // The drive action's side of the stick: moved with the drive state 0 it queues the drive action (the
    // queue cleared first) and moves; 1 moves; 2 (the drive was taken off the queue) moves nothing. A still
    // stick ends a running drive (the queue cleared, state 0). True when the stick moves the player.
    bool StepDriveState(bool stickMoved);

    // Index into the ranked nearby selectable objects; back to 0 when the player moves.
    int32_t m_nSelectionCycle = 0;
    // A selection step was asked this frame, and whether it goes backwards.
    int32_t m_bSelectionStep = 0;
    int32_t m_bSelectionBackwards = 0;
    int32_t m_bSelectionCleared = 0;
    // 1 while the selection query runs.
    int32_t m_bPickingSelection = 0;
    // The managed floaty of the use prompt (-1 none) and whether the prompt shows.
    int32_t m_nPromptFloaty = -1;
    int32_t m_bPromptShown = 0;
    // Focus mode (status 18) as last applied to the depth of field and the current target.
    int32_t m_bFocusActive = 0;
    // Toggled by command 34.
    int32_t m_nInputScratch = 0;
    // Where the player stood last frame (the selection cycle restarts when it moves).
    Vector m_vSelectionPosition = {0.0f, 0.0f, 0.0f};
    // Counts the updates: the interaction selection runs every second one.
    uint32_t m_nUpdateCount = 0;

    // Drops the player's selected object: its highlight goes off and, with `show`, the HUD's current-target
    // name shows none; without a selection the prompt floaty goes.
    void ClearSelectedObject(int32_t show);
    uint32_t GetSelectedObjectId() const { return m_nSelectedObject; }
    // Detaches and deactivates every henchman the player holds.
    void DeactivateHenchmen();
    // The object id of the selected henchman; the invalid id when none.
    void GetActiveHenchmanId(uint32_t* pId) const;
    // The selected companion, when present, active and neither dead nor dying, plays the sound-set entry.
    void ActiveHenchmanSpeak(int32_t entry);
    // The player's share of its own death: every combat area it stands in is held.
    void OnPlayerDeath();
    // The selected companion fell: its record is marked defeated.
    void OnActiveHenchmanFell();
    // Called when a conversation starts: the companion is put at the placement point of the henchman-data
    // trigger the player stands in (the nearest such within 100 units), facing the player.
    void BringActiveHenchmanNear(uint32_t ownerId = 0xFFFFFFFFu);
    // Enters (nonzero) or leaves combat mode; the combat-only gems' effects come and go with it, unless
    // `withGems` is 0: leaving a fight takes them off itself, before it strips the effects, and a
    // permanent gem change undone twice would cost the player the stat.
    void SetCombatMode(int32_t inCombat, int32_t withGems = 1);
    CGemHolder& GetGemHolder() { return m_GemHolder; }
    uint32_t GetExperience() const { return m_nExperience; }

    // The player's own name (a created character's), shown in place of the blueprint's while its string
    // reference is -1; an empty name leaves the blueprint's.
    CQorString GetFullName() const override;
    void SetPlayerName(const CQorString& name, int32_t strRef);

    // The player's time factor while the player is the focus creature; -1.0 when not focusing.
    float m_fFocusScale = -1.0f;
    // The destination of an area transition under way: area tag, entry waypoint tag, and the area left.
    CQorString m_sPendingArea;
    CQorString m_sPendingWaypoint;
    CQorString m_sPendingAreaFrom;
    // The area list index read from "CurrentArea"; saving writes the active area's instead.
    int32_t m_nCurrentArea = 0;
    uint8_t m_nLevel = 0;
    // Set while the player is polymorphed into a henchman.
    int32_t m_bPolymorphed = 0;
    // The created character: its template value (two copies: the second is kept by a new game only), its
    // flag and its three look values.
    int32_t m_nCharacter = 0;
    int32_t m_nCharacterCopy = 0;
    uint8_t m_nCharacterFlag = 0;
    int32_t m_aLooks[3] = {};
    // Attribute points the player has yet to assign on the character record.
    int32_t m_nUnassignedPts = 0;
    // The drive state: 0, 1 while the drive action runs, 2 once it was removed from the queue.
    int32_t m_nDriveState = 0;
    // The henchmen the player holds (invalid id for an empty slot) and the selected one (-1 none).
    uint32_t m_aHenchmen[kHenchmanSlotCount];
    int32_t m_nActiveHenchman = -1;
    CHenchmanRecord m_aHenchmanRecords[kHenchmanSlotCount];
    int32_t m_nHenchLock = 0;
    // Set by scripts and not saved: the encounter flag and a marker value scripts keep on the player.
    int32_t m_nEncounterFlag = 0;
    int32_t m_nMarker = 0;
    // The last frame's slide, which the next step may refuse to undo.
    CPendingMove m_PendingMove;

    // ---- Styles (creatures/playercreature_styles.cpp)
    // The creature's selection; a temporary style taken up opens the improvised-weapon panel with its icon,
    // name and uses.
    void SelectStyleIndex(int32_t index, int32_t row, int32_t flag) override;

    // ---- Queries (creatures/playercreature_queries.cpp)
    // Henchman records by index; an index outside 0..12 reads its fallback (0, or -1 for the level, the
    // combat mode and its type) and writes nothing.
    int32_t GetHenchmanFlag(int32_t index, int32_t which) const;
    int32_t GetHenchmanAvailable(int32_t index, int32_t which) const;
    int32_t GetHenchmanLevel(int32_t index) const;
    // Gives the henchman's creature what its level table holds for the record's level: the base name as
    // its tag; health, chi and focus; the record's stat maximum and support effect. The table is the 2DA
    // named after the base name without its first five characters. 1 when a row was applied.
    int32_t ApplyHenchmanLevelTable(int32_t index, CCreature& creature, int32_t advance);
    int32_t GetHenchmanRow(int32_t index) const;
    int32_t GetHenchmanCombatModeType(int32_t index) const;
    int32_t GetHenchmanDescription(int32_t index) const;
    int32_t GetHenchmanFollowMode(int32_t index) const;
    void SetHenchmanFollowMode(int32_t index, int32_t value);
    void SetHenchmanPortraitType(int32_t index, int32_t value);
    void SetHenchmanLockedLine(int32_t index, int32_t strRef);
    // The henchman lock; 0 while no henchman is selected.
    int32_t GetHenchLock() const;
    // Types 4, 5 and 6 are Body, Mind and Spirit (at least 1); the rest are the creature's meters.
    int32_t GetStatBase(int32_t meter) const override;
    // A point of Body, Mind or Spirit brings 10 of the health, focus or chi base with it.
    void ModifyStatBase(int32_t type, int32_t amount, int32_t flag) override;
    // Half the sum of two stats rounded up, plus the creature's own value: Charm of Body and Mind,
    // Intimidate of Body and Spirit, Intuition of Spirit and Mind.
    int32_t GetCharm() const override;
    int32_t GetIntimidate() const override;
    int32_t GetIntuition() const override;
    // The help the active henchman gives the player's damage: the assist value (-1 none) and its factor.
    int32_t m_nAssistValue = -1;
    float m_fAssistFactor = -1.0f;
    // The move the input side leaves for the move data: from and to points and its age in frames. An age of
    // 30 frames or more clears it instead.
    bool HasPendingMove() const { return m_PendingMove.m_bPending != 0; }
    Vector GetPendingMoveFrom() const { return m_PendingMove.m_vFrom; }
    Vector GetPendingMoveTo() const { return m_PendingMove.m_vTo; }
    int32_t GetPendingMoveFrames() const { return m_PendingMove.m_nFrames; }
    void ClearPendingMove() { m_PendingMove.Clear(); }
    void SetPendingMove(const Vector& from, const Vector& to, int32_t frames)
    {
        m_PendingMove.Set(from, to, frames);
    }

    // ---- Control (creatures/playercreature_control.cpp)
    // The player control; made when player control first starts in an area, owned here.
    CPlayerControl* GetPlayerControl() const { return m_pPlayerControl.get(); }
    // Makes (once) and enables the player control, bound to the camera.
    CPlayerControl* StartPlayerControl(ICamera* pCamera);
    // A frame's stick input in free play: the forward and side axes (-1..1, forward and right positive) go to
    // the player control; the look axis turns the player behind the following camera; the mouse's movement
    // of the frame (device units) goes to the running camera with the look axes and orbits the player camera;
    // `rise` lowers (-1) or raises (1) the free camera.
    void HandleStickInput(float forward, float side, float lookX, float lookY, float mouseX = 0.0f,
                          float mouseY = 0.0f, int rise = 0);
    // Degrees of turn the camera asks for per unit of the look axis.
    static constexpr float kLookTurnDegrees = 40.0f;
    // Only the current target's id, without markers or health bar (focus mode points the player at itself).
    void SetCurrentTargetId(uint32_t id) { m_Targeting.SetTargetId(id); }
    // The managed floaty of the current target's health bar (-1 none); the targeting keeps it.
    int32_t m_nTargetHealthBarFloaty = -1;
    // The automatic-targeting flag (set from creation): while it is set the combat manager keeps a target
    // for the player, and while it is clear it drops the one held. The player's target commands set it;
    // both target commands together toggle it. Ignored while the player holds status 72.
    void SetFreeTargetMode(int32_t flag);
    bool IsAutoTargeting() const { return m_bCanEngage != 0; }
    // Told after each controlled step whether it was stuck (the step moved nothing): after 30 stuck frames
    // the player is searched a standing point near it, with a growing radius.
    void UnstickFromGeometry(int32_t stuck);
    // The radius the unstick search of this frame uses; 0 when the frame only counts.
    float UnstickRadius() const;
    // The run-up delay a combat move restarts: no running before it runs out.
    static constexpr float kRunUpDelay = 0.2f;
    float m_fRunUpTimer = kRunUpDelay;
    // The way of the last move in a fight (the combat direction index and its snapped angle): the move data
    // tells it, and it runs the run-up down (forward and its diagonals) or restarts it.
    void NoteCombatMove(int32_t index, float angle);
    int32_t m_nCombatMoveIndex = 0;
    float m_fCombatMoveAngle = 0.0f;
    // The turn the camera asks of the player (degrees; the player turns by a quarter of their sum).
    float m_afCameraAngle[2] = {};
    int32_t m_bSlowWalk = 0;
    int32_t m_nStuckFrames = 0;
    int32_t m_bStuckFar = 0;
    // The look axes of the stick input (previous and current).
    float m_afLook[2] = {};
    // Set by a freeze of the area's time, cleared by the thaw.
    int32_t m_bAreaTimeFrozen = 0;

    // ---- Saved with the player (creatures/playercreature_save.cpp)
    // The appearance the player returns to after a transformation.
    int32_t m_nPlayerOrigApp = -1;
    uint8_t m_nClass = 0;
    uint8_t m_nSkinColor = 0;
    uint8_t m_nHairColor = 0;
    uint8_t m_nTatoo1Color = 0;
    uint8_t m_nTatoo2Color = 0;
    uint8_t m_nGender = 0;
    CQorString m_sSoundSet;
    // The style ids of the quick slots, the current slot and the points left to place.
    uint32_t m_aStyleMap[kStyleMapSlots];
    uint32_t m_nMapCurrent = 0;
    uint32_t m_nMapAvailablePoints = 0;
    std::vector<int32_t> m_aRecipes;
    // Gems carried (not set into the amulet), owned, in the order shown to the player.
    std::vector<std::unique_ptr<CGem>> m_aGems;

    // The records back to the henchman table's defaults (2DA 84; empty without it), none selected.
    void ResetHenchmanRecords();
    // Whether a henchman's combat mode suits its combat-mode type: the mode's row of table 80 names in its
    // column 8 a positive kind that is one of columns 1-3 of the type's row of table 159.
    static bool IsCombatModeAllowed(uint32_t mode, uint32_t modeType);

    // The player's quests ("Journal", one quest struct each).
    CJournal m_Journal;
    // Quests a saved journal may hold; a longer one fails the load.
    static constexpr int32_t kMaxJournalQuests = CJournal::kMaxQuests;
    // What the player has done ("Progress").
    CPlayerStats m_Stats;
    // Set by the script command that records the player's position for a save: the save stands the player
    // one unit behind the recorded point, facing the recorded way, and puts it back afterwards.
    int32_t m_bHoldPosition = 0;
    Vector m_vHoldPoint = {0.0f, 0.0f, 0.0f};
    Vector m_vHoldDirection = {1.0f, 0.0f, 0.0f};

    // ---- Companions (creatures/henchmen.cpp)
    // The companion's creature while its record holds a dynamic creature; a static creature with the
    // companion's tag is refused with a warning. Null outside 0..12.
    CCreature* GetHenchmanObject(int32_t index) const;
    // The index whose base name + "0" is the creature's blueprint name (any case) and whose base name is
    // the creature's tag (exactly); -1 for none.
    int32_t GetHenchmanIndex(const CCreature* pCreature) const;
    // The first row of the henchman table whose "BaseResref" is the text (any case); -1 for none.
    static int32_t GetHenchmanIndexByTableName(const char* name);
    bool IsSelectedHenchman(const CCreature* pCreature) const;
    // The selection cue; index 10 takes henchman 8's (subtype 1) or 7's. "" outside 0..12.
    CQorString GetHenchmanQuote(int32_t index, int32_t subtype) const;
    // The portrait resource with its state letter; "" outside 0..12.
    CQorString GetHenchmanPortrait(int32_t index, int32_t subtype) const;
    // The state of a companion's form and the availability the state gives (table 62); index 10 mirrors
    // onto 7 (subtype 0) or 8 (subtype 1). A state the table has no row for gives the table's default availability.
    void SetHenchmanState(int32_t index, int32_t subtype, int32_t state);
    // Makes (or takes again) the companion's creature and places it; 1 when it is in play.
    int32_t SpawnHenchman(CHenchmanSpawnRequest& request);
    // Selects a companion form (index above 12: none) at a waypoint or beside the player.
    void SelectHenchman(int32_t index, int32_t subtype, uint32_t waypointId, uint32_t anchorId, int32_t dismiss);
    // The companion leaves combat and goes out of play; 1 for an index 0..12.
    int32_t DismissHenchman(int32_t index);
    void DismissAllHenchmen();
    // The companion `oldIndex` makes way for `newIndex` where it stands; 1 when the swap ran.
    int32_t SwapHenchman(int32_t oldIndex, int32_t newIndex);
    void SetHenchmanLevel(int32_t index, int32_t level, int32_t advance);
    void HealHenchman(int32_t index);
    // Raises or heals the selected companion; 1 when it did.
    int32_t HandleHenchmanResurrection(CCreature* pCreature);
    // The frame's trail point and follow order (the player's update).
    void RecordHenchmanTrail();
    void FollowHenchmanTrail();
    void ClearHenchmanTrail();
    // The copy of the henchmen's store the player keeps ("q00h_henchstorea"); 0 without the source store.
    int32_t MakeHenchmanStore();
    // A companion taking another's place fades in with the swap effect.
    static void FadeInHenchman(CCreature& companion);
    // The current-henchman panel is told whom to show (255: nobody); it is opened for a companion.
    void ShowHenchmanPanel(int32_t index, int32_t subtype);
    int32_t m_nPanelHenchman = kNoHenchman;
    int32_t m_nPanelSubtype = 0;
    // ---- Companions in combat (creatures/henchmen_combat.cpp)
    void HenchmanEnterCombat(int32_t index);
    void HenchmanLeaveCombat(int32_t index, int32_t keepSwap);
    void SetHenchmanRow(int32_t index, uint16_t mode);
    bool IsHenchmanModeAllowed(int32_t index, uint32_t mode) const;
    void PlayHenchmanSupportAnimation(int32_t enter, CCreature& companion);
    // The companion a form swap replaced, and its subtype (255: no swap pending); the game time the
    // companion entered combat and whether it is in its combat setup (only then does leaving count time).
    uint8_t m_nSwapHenchman = kNoHenchman;
    int32_t m_nSwapSubtype = 0;
    uint64_t m_nHenchmanCombatStart = 0;
    int32_t m_bHenchmanCombatSetup = 0;
    // The player's update counts its frames: the trail and the follow orders go by them.
    uint64_t m_nTrailStamp = 0;
    uint64_t m_nFollowStamp = 0;
    bool m_bTrailStamped = false;
    bool m_bFollowStamped = false;

    // The camera behaviours and the choice of the running one (story/camerabehaviormanager.h); made when the
    // camera first follows the player in an area.
    std::unique_ptr<CCameraBehaviorManager> m_pCameraManager;
    // The player's first-person view: the toggle the look control flips and the request it leaves for the
    // camera input; whether combat mode may take the combat camera; a fight a script runs.
    // The player camera's two switches: the anchor kept at most 2.0 above the model (with a 5.0 camera
    // distance), and the orbit turned by the look input.
    int32_t m_bCameraAnchorCap = 0;
    int32_t m_bCameraOrbitInput = 0;
    int32_t m_bRoomCameraToggle = 0;
    int32_t m_bRoomCameraRequest = 0;
    // Engaging and free targeting allowed (SetFreeTargetMode); a fight a script runs.
    int32_t m_bCanEngage = 1;
    int32_t m_bScriptedCombat = 0;
    // Set: a combat area counts only plainly hostile pairs to stay engaged, not a pair held by a dying one.
    int32_t m_bPlainHostileRule = 0;
    // The camera holder's requests (story/cameraholder.cpp): a behaviour type with a room's camera settings
    // (null: the room's under the player), and a combat camera event (1 when the combat camera took it).
    void SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings);
    int32_t SendCombatCameraEvent(int32_t row);
    // ---- Camera (creatures/playercreature_camera.cpp)
    // Back to the room's own camera: its track, the first-person view the player toggled on, else the
    // player camera.
    void RestoreDefRoomCameraBehavior();
    // The type the holder switched to last (0 none or no holder).
    int32_t GetCameraBehaviorType() const;
    // The player's frame step of the camera: the holder's update and the player camera's idle flag.
    void UpdateCamera();

    // ---- Combat mode (creatures/playercreature_combatmode.cpp)
    // In combat mode, allowed to engage, with a current or locked target, and not held out (status 45).
    bool IsEngaged() const override;
    // Whether the player pays the style's chi, focus and health conditions (no chi asked with status 72;
    // nothing affordable with status 49); with `show` a refusal shows the cost row's crust and a floaty.
    int32_t HasChiForStyle(int32_t styleId, int32_t show = 0) const override;
    // The appearance's own style ("StyleSuper" of the appearance table; 0 without one).
    int32_t GetDefaultStyleId() const;
    // Each frame in combat mode while alive: the automatic targeting and, while the camera waits at the end
    // of a fight, the end pose once and the count of the wait.
    void UpdateCombatEndWait();
    // The pose that ends a fight, by the strongest of Body (188), Mind (189, winning ties with Body) and
    // Spirit (190); queued once with its speed fitted to the last opponents' falls.
    static int32_t ChooseCombatEndPose(int32_t body, int32_t mind, int32_t spirit);
    void PlayCombatEndPose();
    float CombatEndPoseSpeed(int32_t pose) const;
    // Exploring and standing idle for 15 s of real time shows the alignment band's crust and idle
    // animation; anything else played resets the wait. Nothing in combat mode or a cutscene.
    void UpdateAlignmentGlow(int32_t animation);
    // The icon of the alignment's band (table 164); "" without the table or a band.
    static CQorString GetAlignmentIcon(int32_t alignment);
    // Leaving combat mode: the selected companion leaves its fight too.
    void CompanionLeavesCombat();
    // The combat areas switched on in the player's trigger list, and questions over them.
    void GetActiveCombatAreas(CQorArrayList<CTriggerCombatArea*>& out) const;
    int32_t CountHostileParticipants() const;
    bool IsAnyCombatAreaHeld() const;
    // In an active combat area, with no hostile participant left and none held.
    bool IsCombatOver() const;
    // Status 63 on or off for every participant of the player's active combat areas.
    void MarkCombatParticipants(int32_t on);
    // The longest time a dying participant's body still animates; -1 when none.
    float GetParticipantAnimationLength() const;
    // Back to the style the player fought in before its last switch (the newest style-change record), when
    // that style is still known: a transformation ends through its effect, else the style is switched to.
    void RestorePreCombatStyle();
    // The largest victory animation of the player's combat areas that have no hostile participant left;
    // -1 when none names one.
    int32_t GetCombatAreaEndAnimation() const;
    // The music of a fight in a combat area: its own combat track, else the area's first sound environment's.
    static int32_t GetCombatAreaMusic(const CTriggerCombatArea& area, const CArea* pArea);
    int32_t m_nAlignmentCrust = -1;
    int32_t m_nAlignmentAnim = 8;
    int32_t m_bVictoryPosePlayed = 0;
    // The last end pose chosen (0 none).
    int32_t m_nCombatEndPose = 0;
    static float s_fAlignmentIdleTimer;

    // ---- Experience, money and rewards feedback (creatures/playercreature_rewards.cpp)
    // Item ids gained (the inventory reports them unless quiet) and lost, and style ids gained, waiting for
    // the rewards panel; the experience and money gained meanwhile.
    CQorArrayList<uint16_t> m_aFeedbackItems;
    CQorArrayList<uint16_t> m_aFeedbackLostItems;
    CQorArrayList<int32_t> m_aFeedbackStyles;
    int32_t m_nFeedbackXP = 0;
    int32_t m_nFeedbackSilver = 0;
    // Experience gained since the last combat floaty.
    int32_t m_nCombatXP = 0;
    // Seconds left (negative) before pending items open the rewards panel.
    float m_fFeedbackDelay = 0.0f;
    // Set on a level-up until the notice has been shown (the first by the floaty, the second by the
    // character screens).
    int32_t m_bLevelUpNotice = 0;
    int32_t m_bLevelUpNotice2 = 0;
    int32_t GetMoney() const { return m_nGold; }
    // Sets the money; a change plays the money cue, joins the feedback money (unless the store is open) and,
    // with `show`, is shown (the status notice in combat mode, the rewards statuses otherwise). The new amount.
    int32_t SetMoney(int32_t amount, int32_t show);
    // Money + amount and money - amount (not shown); neither wraps.
    int32_t AddMoney(int32_t amount, int32_t show);
    int32_t TakeMoney(int32_t amount);
    // Adds experience (it stops at 0xFFFFFFFF), counts a gain towards the feedback and the combat floaty,
    // reports it as `reportKind` and levels up as far as it reaches.
    void AddExperience(uint32_t amount, int32_t reportKind = kReportExperience);
    // Sets the experience, then levels up as far as it reaches.
    void SetExperience(uint32_t amount);
    // Experience enough for the next level, which the table holds (and the level is not 255).
    bool CanLevelUp() const;
    // One level more with all it brings; 0 when the experience does not reach it.
    int32_t LevelUp();
    // While not polymorphed: every level the experience reaches, with its notices.
    void CheckLevelUp();
    void AddLostItem(uint16_t itemId) { m_aFeedbackLostItems.Add(itemId); }
    void AddFeedbackStyle(int32_t styleId) { m_aFeedbackStyles.Add(styleId); }
    // A style learnt in play (the player active, a style already current) waits for the rewards panel; the
    // first style a new character is given does not.
    void OnStyleGained(int32_t styleId) override;
    // The frame's share: the level-up notice (before the creature's update), then the combat experience
    // floaty, and the rewards feedback once anything is pending.
    void UpdateLevelUpNotice();
    void UpdateCombatXPFloaty();
    bool HasPendingRewards() const;
    void UpdateRewardsFeedback();
    // The report kind of experience from scripts and fights.
    static constexpr int32_t kReportExperience = 14;
    static constexpr int32_t kReportMoney = 15;

    // ---- Gems carried and worn (creatures/playercreature_gems.cpp)
    int32_t CountGemsOfKind(int32_t kind) const;
    // The kind of the first carried gem of that item; -1.
    int32_t GetGemKindByItem(int32_t itemId) const;
    // Takes the gem at that index out of the list, the caller owning it; null for an index outside the list.
    std::unique_ptr<CGem> RemoveGemAt(int32_t index);
    CGem* GetGemOfKind(int32_t kind) const;
    int32_t FindGemIndexOfKind(int32_t kind) const;
    // The gem is carried and the player's alignment lies within its bounds.
    bool IsGemAllowed(int32_t kind) const;
    int32_t GetGemRequirement(int32_t kind) const;
    bool IsGemInventorySorted() const;
    // By kind, then by the names' texts (byte order, an empty text first).
    void SortGemInventory();
    // The worn gem of the socket back into the list (a used-up gem is deleted), its effects taken off when
    // they were on. 1, also for an empty socket.
    int32_t UnequipGem(int32_t socket);
    // The carried gem at `index` into the socket (what was there goes back to the list), its effects put
    // on unless it acts in combat only and the player is not in combat mode. 0 for an index outside the list.
    int32_t EquipGem(int32_t index, int32_t socket);

private:
    const CHenchmanRecord* HenchmanRecord(int32_t index) const;
    CHenchmanRecord* HenchmanRecord(int32_t index);

    void ResetPlayerState();
    int LoadHenchmen(CResGFF* pGFF, CResStruct* pStruct);
    // The henchmen's store of a load: every store of its tag goes and a new one reads the struct.
    int LoadHenchmanStore(CResGFF* pGFF, CResStruct* pStruct);
    // A character read to carry into a new game takes the first start style it knows as its current one.
    void ForceStartStyle();
    int SaveHenchmen(CResGFF* pGFF, CResStruct* pStruct);

    // The player's gem holder (the amulet), saved in the player's struct.
    CGemHolder m_GemHolder{this};

    uint32_t m_nSelectedObject = OBJECT_INVALID;
    std::unique_ptr<CPlayerControl> m_pPlayerControl;
    uint32_t m_nExperience = 0;
    int32_t m_nGold = 0;
    CQorString m_sPlayerName;
    int32_t m_nPlayerNameStrRef = 0;
};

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

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CCameraBehaviorManager;
struct CAreaCameraTrack;
class CGem;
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
    // companion, when it is in play with the player, is brought to a free point behind the player.
    void BringHenchmanAtArrival();
    // The creature of companion `index`: the one registered under its base name, else a new dynamic creature
    // from the blueprint base name + "0", tagged with the base name. Null when neither can be had.
    CCreature* MakeCompanion(int32_t index);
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
    // The player's recent positions the companion walks after (at most five, oldest first), and the main
    // loop frames of the last trail point and of the companion's last order.
    std::vector<Vector> m_aHenchmanTrail;
    uint32_t m_nTrailFrame = 0;
    uint32_t m_nFollowFrame = 0;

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
    // Called when a conversation with `ownerId` starts, so the active henchman stands by; the walk itself
    // comes with creature movement, until then this does nothing.
    void BringActiveHenchmanNear(uint32_t /*ownerId*/) {}
    // Enters (nonzero) or leaves combat mode; the combat-only gems' effects come and go with it, unless
    // `withGems` is 0: leaving a fight takes them off itself, before it strips the effects, and a
    // permanent gem change undone twice would cost the player the stat.
    void SetCombatMode(int32_t inCombat, int32_t withGems = 1);
    CGemHolder& GetGemHolder() { return m_GemHolder; }
    // Sets the experience; level-ups join with the character screens.
    void SetExperience(uint32_t value) { m_nExperience = value; }
    uint32_t GetExperience() const { return m_nExperience; }
    // Adds to the experience and the gold, stopping at 0 and at the largest value instead of wrapping.
    void AddExperience(int64_t amount);
    uint32_t GetGold() const { return m_nGold; }
    void SetGold(uint32_t value) { m_nGold = value; }
    void AddGold(int64_t amount);
    // Rewards still to show: experience and silver totals (saturating) and plot items.
    void AddFeedback(int32_t xp, int32_t silver);

    // The player's own name (a created character's), shown in place of the blueprint's while its string
    // reference is -1; an empty name leaves the blueprint's.
    CQorString GetFullName() const override;
    void SetPlayerName(const CQorString& name, int32_t strRef);

    // Style slots the character screens fill: the created character's two starting styles sit in 0 and 1.
    static constexpr int32_t kStyleSlotCount = 11;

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
    // The style rows in the player's style slots (-1 empty) and how many slots count.
    int32_t m_aStyleSlots[kStyleSlotCount];
    int32_t m_nStyleSlotCount = 0;
    // Attribute points the player has yet to assign on the character record.
    int32_t m_nUnassignedPts = 0;
    // The drive state: 0, 1 while the drive action runs, 2 once it was removed from the queue.
    int32_t m_nDriveState = 0;
    // Item ids the inventory reports: gained on AddItem (unless quiet), lost on RemoveItem.
    CQorArrayList<uint16_t> m_aItemsGained;
    CQorArrayList<uint16_t> m_aItemsLost;
    // The henchmen the player holds (invalid id for an empty slot) and the selected one (-1 none).
    uint32_t m_aHenchmen[kHenchmanSlotCount];
    int32_t m_nActiveHenchman = -1;
    CHenchmanRecord m_aHenchmanRecords[kHenchmanSlotCount];
    int32_t m_nHenchLock = 0;
    // Set by scripts and not saved: the encounter flag and a marker value scripts keep on the player.
    int32_t m_nEncounterFlag = 0;
    int32_t m_nMarker = 0;
    // Script-set player statistics: (key, value), one entry per key.
    std::vector<std::pair<int32_t, int32_t>> m_aStatValues;
    // The last frame's slide, which the next step may refuse to undo.
    CPendingMove m_PendingMove;

    // ---- Queries (creatures/playercreature_queries.cpp)
    uint32_t GetMoney() const { return m_nGold; }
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
    // of the frame (device units) goes to the running camera with the look axes and orbits the player camera.
    void HandleStickInput(float forward, float side, float lookX, float lookY, float mouseX = 0.0f,
                          float mouseY = 0.0f);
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
    bool IsAutoTargeting() const { return m_bAutoTargeting != 0; }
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
    // Gems carried (not set into the amulet).
    std::vector<std::unique_ptr<CGem>> m_aCarriedGems;
    CQorArrayList<uint16_t> m_aFeedbackItems;
    int32_t m_nFeedbackXP = 0;
    int32_t m_nFeedbackSilver = 0;

    // The records back to the henchman table's defaults (2DA 84; empty without it), none selected.
    void ResetHenchmanRecords();
    // Whether a henchman's combat mode suits its combat-mode type: the mode's row of table 80 names in its
    // column 8 a positive kind that is one of columns 1-3 of the type's row of table 159.
    static bool IsCombatModeAllowed(uint32_t mode, uint32_t modeType);

    // The quests of the journal by resource name ("Journal", one "Quest" struct each).
    std::vector<CQorString> m_aJournalQuests;
    // Quests a saved journal may hold; a longer one fails the load.
    static constexpr int32_t kMaxJournalQuests = 1024;
    // What the player has done ("Progress").
    CPlayerStats m_Stats;
    // Set by the script command that records the player's position for a save: the save stands the player
    // one unit behind the recorded point, facing the recorded way, and puts it back afterwards.
    int32_t m_bHoldPosition = 0;
    Vector m_vHoldPoint = {0.0f, 0.0f, 0.0f};
    Vector m_vHoldDirection = {1.0f, 0.0f, 0.0f};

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
    int32_t m_bCanEngage = 1;
    int32_t m_bScriptedCombat = 0;
    // The camera holder's requests (story/cameraholder.cpp): a behaviour type with a room's camera settings
    // (null: the room's under the player), and a combat camera event (1 when the combat camera took it).
    void SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings);
    int32_t SendCombatCameraEvent(int32_t row);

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
    int32_t m_bAutoTargeting = 1;
    std::unique_ptr<CPlayerControl> m_pPlayerControl;
    uint32_t m_nExperience = 0;
    uint32_t m_nGold = 0;
    CQorString m_sPlayerName;
    int32_t m_nPlayerNameStrRef = 0;
};

// CCampaign: the state of the running game.
//
// CCampaign is responsible for what belongs to the game as a whole rather than to one object: the object
// registry (its base, the one owner of every game object), which area is loaded, the list of areas the
// player has known, the campaign-wide variables, the objects' tags, time played, difficulty, hints, the
// conversation history, the minigame list, cutscene and camera state, the most recently used save, and
// the requests the main loop carries out at the end of a frame (plot save, save, area transition).
//
// One campaign exists at a time, held by the application object. The teardown before every application
// request destroys it and carrying the request out creates a new one, into which a saved game is loaded
// or a new game started; the registry, area list, tag table, camera, path finder, stunt models and
// conversation history live exactly as long as that campaign.
//
// Implemented in campaign.cpp (state and lookups), campaign_save.cpp (saving), campaign_load.cpp (loading
// and area activation) and campaign_cameraanim.cpp (the cutscene camera animation).
#pragma once

#include "base/objectid.h"
#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/variabletable.h"

#include <cstdint>
#include <memory>

class CArea;
class CBehaviorCutsceneCamera;
class CCreature;
class CGameEffect;
class CGameObject;
class CInputStateRequest;
class CMiniGame;
class CPathFinder;
class CPlayerCreature;
class CCutsceneStuntModelManager;
class Gob;
class ICamera;
class Part;

// One area the campaign knows, in the order the campaign saves them.
struct CAreaListEntry
{
    // The area's resource ("ResRef").
    CResRef m_ResRef;
    // The key of every area-list lookup ("Tag").
    CQorString m_sTag;
    // Display name ("AreaName").
    CQorLocString m_Name;
    // "AreaState": 0 when made here; a saved entry without the field reads 3.
    uint16_t m_nState = 0;
    // "AreaVisits" and "HintsUsed" (loading hints already shown for the area).
    uint32_t m_nVisits = 0;
    uint32_t m_nHintsUsed = 0;
};

// One spoken line of the conversation history.
struct CConvHistEntry
{
    CQorLocString m_Speaker;
    CQorLocString m_Text;
    CResRef m_SoundBank;
};

class CCampaign : public CObjectStorage, public ICampaign
{
public:
    // Lines the conversation history keeps; the oldest is overwritten beyond that.
    static constexpr int32_t kConvHistoryLimit = 100;
    // Speaker string reference of narration lines, which the history keeps once per text.
    static constexpr int32_t kNarratorSpeakerStrRef = 72269;
    // Load error of a saved game of another format version.
    static constexpr int32_t kVersionMismatchStrRef = 17481;
    // Animated scene parameters whose last values the campaign caches.
    static constexpr int32_t kAnimatedFloatCount = 26;
    static constexpr int32_t kAnimatedVectorCount = 5;
    // Minimum combat difficulty before any is known: above every difficulty, so the first one lowers it.
    static constexpr uint32_t kNoCombatDifficulty = 0xFFFFFFFFu;

    // The registry and the global variables, no area, the camera "camera" with a far clip of 1000000 and
    // the path finder; every field at its start value.
    CCampaign();
    // Removes every object and resets every pool, then frees the history, the minigame list, the camera,
    // the path finder, the stunt models, the in-memory save and any input token still held.
    ~CCampaign() override;
    CCampaign(const CCampaign&) = delete;
    CCampaign& operator=(const CCampaign&) = delete;

    // ---- The world
    // -----------------------------------------------------------------------------------------

    // The loaded area (the registry's object of the active area id), or null. Asked by nearly every
    // subsystem every frame.
    CArea* GetActiveArea() const override;
    // Static slot 0 of the player pool, or null.
    CPlayerCreature* GetPlayerCreature() const override;
    // The creature in a slot (static then dynamic) of the creature pool; null without an active area.
    CCreature* GetCreatureAt(int32_t slot) const;
    // Static slot `index` of the area pool; null without an active area.
    CArea* GetAreaAt(int32_t index) const;
    // The cutscene-camera behaviour (type 4208) of the player's camera controller; null without a player.
    CBehaviorCutsceneCamera* GetPlayerCutsceneCamera() const override;
    uint32_t GetCameraFlags() const override { return m_nCameraFlags; }
    uint32_t GetCutsceneSubjectId() const override;
    // The display setting "Render"/"Widescreen".
    int32_t IsWidescreen() const override;
    // Objects the registry does not own standing in for the active area and the player (a host that
    // drives frames without a loaded game); null returns to the registry's.
    void SetActiveAreaObject(CArea* area) { m_pActiveAreaStandIn = area; }
    void SetPlayerCreature(CPlayerCreature* player) { m_pPlayerStandIn = player; }

    // The campaign camera; exists for the campaign's whole life.
    ICamera* GetCamera() const override { return m_pCamera; }
    // The type of the camera's active behaviour (4206 player, 4207 and 4211 combat, 4208 cutscene),
    // -1 when it has none.
    int32_t GetCameraBehaviorType() const;
    // The cutscene camera's shot: 0-7 for the first set bit among bits 6 to 13 of the camera flags, 0
    // when none is set.
    int32_t GetCameraFlagIndex() const override;
    // The hex-grid path searcher shared by every mover; exists for the campaign's whole life.
    CPathFinder* GetPathFinder() const override { return m_pPathFinder; }
    // The running minigame mission, or null.
    CMiniGame* GetMiniGame() const { return m_pMiniGame; }
    bool IsMiniGameRunning() const override { return m_pMiniGame != nullptr; }
    // This campaign's registry, its active area id, import stage and variables, as the game's subsystems
    // reach them (ICampaign).
    CObjectStorage* GetObjectStorage() override { return this; }
    uint32_t GetActiveAreaId() const override { return m_nActiveAreaId; }
    int32_t GetPlayerImportStage() const override { return m_nPlayerImportStage; }
    CVarTable* GetGlobalVariables() override { return &m_GlobalVariables; }

    // ---- Time played and difficulty
    // --------------------------------------------------------------------------------

    // The base clock's microseconds (0 before the base services exist).
    static uint64_t GetClockUs();
    // Play starts now: when a game is loaded or a new one started.
    void StartPlayClock() { m_nPlayStartUs = GetClockUs(); }
    // Microseconds played: the clock now - play start + time played before.
    uint64_t GetTimePlayedUs() const override;
    // The time played in whole hours, minutes (0-59) and seconds (0-59); any pointer may be null.
    void GetTimePlayed(int32_t* hours, int32_t* minutes, int32_t* seconds) const;
    // Lowers the minimum combat difficulty to `difficulty` when that is smaller.
    void SetMinCombatDifficulty(uint32_t difficulty);

    // ---- Tags
    // ---------------------------------------------------------------------------------------------

    // The id of the n-th (0-based, in the order added) object whose tag is exactly `tag`, of that object
    // type when typeFilter is not 0; the invalid id when there is none. Stored tags are lower case and
    // the tag is compared as given, so callers lower-case it first.
    uint32_t GetObjectIdByTag(const CQorString& tag, int32_t n, int32_t typeFilter) const override;
    // Enters an object's tag, lower-cased; nothing for an empty tag, the invalid id or growth 0. A full
    // table grows by `growth` entries: callers pass 1, or the number of objects still to come when they
    // enter many at once.
    void AddObjectTag(const CQorString& tag, uint32_t objectId, uint32_t growth) override;
    // Frees every entry and the table; when the active area is unloaded.
    void ClearTagTable() override;
    uint32_t GetTagCount() const { return m_nTagCount; }
    uint32_t GetTagCapacity() const { return m_nTagCapacity; }

    // ---- The area list
    // -------------------------------------------------------------------------------------
    // Lookups compare the tag case-sensitively and take the first match; setters update every match.
    // An empty tag names no area.

    // The list index, -1 when absent or for an empty tag.
    int32_t GetAreaListIndex(const char* areaTag) const override;
    // The entry's value; 0 when absent, 0xFFFF for an empty tag.
    uint16_t GetAreaState(const char* areaTag) const override;
    uint32_t GetAreaVisits(const char* areaTag) const;
    uint32_t GetAreaHintsUsed(const char* areaTag) const;
    void SetAreaState(const char* areaTag, uint16_t state) override;
    void SetAreaVisits(const char* areaTag, uint32_t visits);
    void SetAreaHintsUsed(const char* areaTag, uint32_t hintsUsed);
    int32_t GetAreaListCount() const { return m_aAreaList.GetCount(); }

    // ---- Cutscene mode
    // -------------------------------------------------------------------------------------

    // Enters (or nests) cutscene mode for the subject. Every start hands the player's camera to the cutscene
    // camera (first framing it at `heading` when the camera lies outside the `arc` around it; -1 for either
    // leaves it in place); the outermost start also takes the player's commands (the input too, unless a
    // conversation runs or `keepInput`), opens the letterbox bars, hides the HUD and the floating labels
    // and stills the area's ground piles. `counted` counts cutscenes started by scripts and `conversation`
    // nests the conversation depth.
    void StartCutscene(uint32_t subjectId, int32_t conversation, int32_t counted, float heading, float arc,
                       int32_t keepInput) override;
    // Leaves one level of cutscene mode; nothing outside it. The outermost end gives the player, the input,
    // the HUD and the room's camera back (the camera stays where it is with `keepCamera`).
    void EndCutscene(int32_t conversation, int32_t counted, int32_t keepCamera) override;
    // The player died: a death cutscene starts with a fade to black and the death panel opens 63 frames
    // later, however long the frames take.
    void StartPlayerDeathSequence() override;
    // 1 gives every suspended trigger its active bit back; any other mode suspends the active area's
    // active triggers (they add to those already suspended).
    void SuspendAreaTriggers(int32_t mode) override;
    // On: a wait of the cutscene subject until its voice starts (SetCutsceneWait(0)), at most until the
    // first frame 2 s later; the subject's conversation waits one more when it owns its conversation. Off:
    // only while a wait runs and the subject exists, its conversation waits one less (not below 0).
    void SetCutsceneWait(int32_t on) override;
    // One more conversation wait of the subject when it is its own conversation owner (0 is returned);
    // when another object owns the subject's conversation, that owner's id and nothing changes. 0 without
    // a subject.
    uint32_t AddCutsceneObjectWait() override;
    int32_t GetCutsceneDepth() const override { return m_nCutsceneDepth; }
    uint32_t GetChapter() const override { return m_nChapter; }
    // The player skips a cutscene: runs the skip script (as the player) and flashes the skip notice.
    void SkipCutscene();
    // Remembers a transition destination; the next frame's update carries it out when the area is known.
    // Ignored without a player or while the player is dying or dead.
    void SetPendingAreaNames(const char* area, const char* waypoint) override;
    bool IsCameraAnimWaiting() const override { return m_bCameraAnimWait != 0; }
    uint32_t GetConversationPartnerId() const override { return m_nConversationPartnerId; }
    void SetConversationPartnerId(uint32_t objectId) override { m_nConversationPartnerId = objectId; }
    // Ends the recorded conversation partner's speech: its voice stops, a creature that is neither dead
    // nor dying plays `animation`, and no partner is recorded any more.
    void StopConversationPartner(int32_t animation) override;
    // Forgets the object's cutscene stunt models and takes its stunt-model flag (bit 3) off again.
    void ClearCutsceneStuntModels(CGameObject* pObject) override;
    // The stunt model operations go to the manager unchanged (the cutscene subject joins the first); 0
    // before the first cutscene made the manager.
    int32_t AddCutsceneStuntModel(uint32_t objectId, const CQorString& modelName, const CQorString& animation,
                                  int32_t loop, int32_t resetPlacement, int32_t wait, float scale) override;
    int32_t AddCutsceneStuntProp(const CQorString& modelName, const CQorString& propName) override;
    int32_t RemoveCutsceneStuntModel(const CQorString& name) override;
    int32_t AttachCutsceneStuntProp(const CQorString& propName, const CQorString& targetName,
                                    const CQorString& attachPoint) override;
    int32_t StopCutsceneStuntAnimation(const CQorString& name) override;
    int32_t SetCutsceneStuntValues(const CQorString& name, float x, float y, float z) override;
    int32_t SetCutsceneStuntOrientation(const CQorString& name, const Quaternion& orientation) override;
    int32_t PlayCutsceneStuntAnimation(const CQorString& name, const CQorString& animation,
                                       int32_t loop) override;
    bool HasCutsceneSkipScript() const override { return m_CutsceneSkipScript.IsValid(); }
    int32_t GetScriptCutsceneCount() const override { return m_nSecondaryCutsceneCount; }
    int32_t IsRunningSkipScript() const override { return int32_t(m_bSkipScriptRunning); }
    int32_t GetStartedInPendingArea() const override { return int32_t(m_bEnteredByTransition); }

    // ---- Cutscene camera animation and animated scene parameters (campaign_cameraanim.cpp)
    // --------------------------------------------------------------------------------------------------
    // A cutscene script can hand the camera to an animated camera model: the camera rides the model's
    // "camerahook" part and takes its field of view from the z of the "fov" part's position, and the
    // model's events named "script_<name>" run that script. Scripts can also remember the scene's animated
    // parameters and later glide every one changed since back to the remembered value.

    // Only in a cutscene. A non-empty model name (re)creates the camera model, an empty one restarts the
    // animation on the model in place (nothing without one). A known animation holds the camera for its
    // length (for good with `loop`, until the cutscene ends); an unknown one for one frame. With `holdWait`
    // the cutscene subject's conversation waits for the animation. A field of view above 0 is set at once.
    void CutsceneCameraAnimation(const CQorString& modelName, const CQorString& animationName,
                                 float fieldOfView, int32_t loop, int32_t holdWait) override;
    // Releases the held wait, hands the camera back to the cutscene camera and deletes the model; nothing
    // without a model. Every end of a cutscene level calls it.
    void EndCameraAnimation();
    // The camera model's animation events: in a cutscene an event name containing "script_" runs the
    // script named after its first "_" on the active area.
    void OnCameraModelEvent(const char* eventName);
    static void CameraModelEventCallback(Gob* gob, const char* eventName, void* context, int32_t argument);
    bool HasCutsceneCameraModel() const override { return m_pCameraAnimModel != nullptr; }
    Gob* GetCameraAnimModel() const { return m_pCameraAnimModel; }
    // Vector parameter 100-104 of the active area's scene (see story/animatedparameters.h).
    Vector GetAnimatedVectorParameter(int32_t identifier) const;
    // Remembers float parameters 0-25 and vector parameters 100-104.
    void RefreshAnimatedParameters() override;
    // Starts an engine animation back to the remembered value for every parameter that differs from it.
    void AnimateParametersFromCache(float duration, int32_t blendType) override;
    // Lets the camera go of the camera model and deletes it, with no hand-over; the destructor's part.
    void DeleteCameraAnimModel();
    // The camera animation's share of the per-frame update (cutscene only): the field of view follows the
    // "fov" part, and an animation whose time ran out ends.
    void UpdateCameraAnimation();
    // The camera model (owned) and its "fov" part (null when the model has none).
    Gob* m_pCameraAnimModel = nullptr;
    Part* m_pCameraAnimTrack = nullptr;

    // ---- Conversation history
    // ------------------------------------------------------------------------------

    // Appends a spoken line. Ignored: a line without text (no reference, empty text), and a narration
    // line (speaker kNarratorSpeakerStrRef) whose text reference a narration line of the history already
    // has. Beyond kConvHistoryLimit lines the oldest is overwritten.
    void AddConversationHistory(const CQorLocString& speaker, const CQorLocString& text,
                                const CResRef& soundBank) override;
    int32_t GetConversationHistoryCount() const { return m_aConvHistory.GetCount(); }
    // Line `line` counted from the oldest; null outside the history.
    const CConvHistEntry* GetConversationHistoryLine(int32_t line) const;
    // The entry that holds the oldest line once the history is full.
    uint32_t GetConversationHistoryStart() const { return m_nConvHistoryStart; }
    int32_t GetMessageLogCount() const override { return GetConversationHistoryCount(); }
    int32_t GetMessageLogStart() const override { return int32_t(m_nConvHistoryStart); }
    bool GetMessageLogRecord(int32_t slot, CQorLocString& speaker, CQorLocString& line,
                             CResRef& soundBank) const override;

    // ---- Effects
    // -------------------------------------------------------------------------------------------

    // A new effect (the caller owns it) from row `row` of the effect-definition table, with `value` as
    // its parameter; null for a row of 0 or less. Cells missing from the table read 0.
    CGameEffect* CreateGameEffect(int32_t row, int32_t value) const override;
    // The effect of a fighting-style move's animation record in a style, or null when it has no effect row.
    CGameEffect* CreateStyleMoveEffect(int32_t animation, int32_t style) const;

    // ---- The minigame list and the in-memory save
    // --------------------------------------------------------------

    uint32_t GetMiniGameListCount() const { return m_nMiniGameListCount; }
    // A different count replaces the list by one of that many empty names; the same count keeps it.
    void SetMiniGameListCount(uint32_t count);
    // Name `index`; an index outside the list asserts and gives a scratch name.
    CResRef& GetMiniGameListEntry(uint32_t index);
    const CResRef& GetMiniGameListEntry(uint32_t index) const;

    CInMemorySave* GetInMemorySave() const override { return m_pInMemorySave; }
    // Frees the record (with its images) and makes a new, zeroed one.
    CInMemorySave* ResetInMemorySave();
    // Frees the record; there is none afterwards.
    void FreeInMemorySave();

    // ---- Game start, load and save
    // -------------------------------------------------------------------------

    // 1 when a new campaign was set up (player and areas made), else 0.
    int StartNewCampaign();
    // 0 on success, else an error code; the saved-game slot's name.
    int Load(const CQorString& slotName);
    int LoadPlayerOnly(const CQorString& slotName);
    // Makes the area of that list index the active one, entering at the waypoint (empty: the saved
    // position) with a loading hint string reference (-1 random).
    void SetActiveArea(int32_t areaIndex, const char* entryPoint, int32_t loadHintStrRef);
    // Unloads the active area and removes its objects; the teardown before a request.
    void ReleaseAreas();
    // Reads a campaign file (a save's "save.sav" or the new-game data) into this campaign, then the player
    // and the current area. Takes the GFF over and frees it; 1 on success, 0 on failure.
    int LoadCampaignData(CResGFF* gff, const CQorString& slotName);
    // Takes the active area out of play: its objects, pools, scene and resource images go. Nothing while a
    // minigame runs or no area is loaded.
    void UnloadActiveArea();
    // Every object of the type in the active area (static slots, then dynamic) that names a blueprint
    // gets it.
    void CreateBlueprintsOfType(uint32_t type);
    // ---- Saving (campaign_save.cpp)
    // Save kinds: 0 named slot, 1 plot point ("PP_" + name), 2 automatic (numbered), 3 the in-memory
    // record only, 4 the in-progress folder only.

    // Writes the running game into the in-progress folder ("save.sav" and the active area's file); kind 3
    // into the in-memory record instead. 1 on success, 0 on failure (files already written stay).
    int SaveInProgress(int32_t kind);
    // SaveInProgress, then for kinds 0-2 packs the folder into a slot. Kinds 1 and 2, and kind 0 with
    // `replaceExisting` (the quick save), replace a slot of the same name only once the new one is
    // complete; kind 0 without it fails on an existing slot. 1 on success (also for kinds 3 and 4).
    int SaveGame(const CQorString& name, int32_t kind, bool replaceExisting = false) override;
    // Saves into a new numbered slot ("Msav <n> ...") and confirms it with a one-button panel; 1 on success.
    int SaveGameToNewSlot() override;
    // The talk table's slot text (71143) with the hours and minutes played and the player's level.
    CQorString GetSlotDetailText() const;
    // Deletes the saved-game slot of that name. 1 when no slot of that name remains, 0 when it stays (or the
    // name is not a slot name).
    static int DeleteSaveGame(const char16_t* slotName);
    // 1 when the slot's archive can be opened for reading.
    static int SaveGameExists(const char16_t* slotName);
    // The number for the next new slot. With 100 or more automatic saves the oldest is deleted at once, or,
    // when `pDeferredOldest` is given, named there for the caller to delete once its new slot is written.
    // Returns 1.
    static int GetNextSaveNumber(int32_t* pNumber, CQorString* pDeferredOldest = nullptr);
    // With a name: it becomes the most recently used save. Without (null): a remembered save that no longer
    // exists is forgotten, and with none remembered the newest slot is taken. The campaign's MRU name and
    // folder follow the result.
    void UpdateMRUSaveGame(const char* slotName);
    // Plays the load movie chosen for the next load; its row, -1 for none.
    int32_t PlayPendingLoadMovie();

    // ---- Minigame missions
    // ---------------------------------------------------------------------------------

    // Creates and starts the mission (group or mission, loading-screen row, hint, flag A, mission value,
    // flag B, three carried values, relaunch flag).
    void LaunchMiniGame(int32_t group, int32_t loadScreenRow, int32_t hint, uint8_t flagA, int32_t mission,
                        uint8_t flagB, const int32_t* carried, uint8_t relaunch);
    // Destroys the running mission (which has already posted how it ends); nothing without one.
    void EndMiniGame();
    // Marks the running mission as ending for a relaunch (its finish posts no request of its own).
    void MarkMiniGameRelaunching();

    // ---- Minigame launch and polymorph (campaign_minigame.cpp, campaign_polymorph.cpp)
    // ------------------------------------------------------------------------------------------------------
    // Deletes the minigame input token and the mission with its world scene; nothing of them is left.
    void DestroyMiniGame();
    // Plays the recorded load movie (its "loadmovie" row) behind the loading screen and forgets the row.
    // Always -1: a launch that calls it has nothing left for its request to play.
    int32_t PlayLoadMovie();
    // Turns the player into henchman `henchman` (a "polymorph" row) and, with -1, back into the player.
    // The real player waits in "polyplayer" of the in-progress folder; -1 while not polymorphed does
    // nothing. A failed step asserts and leaves the polymorphed flag as it was.
    void PolymorphIntoHenchman(int32_t henchman) override;
    // Writes the player creature into the in-progress folder as `name` (".sav"). 1 on success.
    int ExportPlayer(const char* name);
    // Loads the player creature from `name` in the in-progress folder (else the game data's resource of
    // that name), keeping its position, orientation, id, experience and level; with a henchman index the
    // body then takes that "polymorph" row. 1 on success; 0 leaves the player untouched when the file or
    // the row is missing.
    int ImportPlayer(const char* name, int32_t henchman);

    // ---- Campaign state that scripts set
    // -------------------------------------------------------------------------------------
    void SetHintOverride(int32_t hint) override { m_nHintOverride = hint; }
    // Negative choices are kept as -1.
    void SetHintChoice(int32_t hint) override { m_nHintChoice = hint < 0 ? -1 : hint; }
    void SetLoadMovie(int32_t movie) override { m_nLoadMovieRow = movie; }
    void RequestNamedSave(int32_t nameStrRef, const CResRef& resRef) override;
    void RequestAutoSave() override { m_bSaveRequested = 1; }
    void SetCameraFlags(uint32_t flags) override { m_nCameraFlags = flags; }
    void SetPendingScript(const CResRef& script) override { m_PendingScript = script; }
    void SetCampaignValue(int32_t value) override { m_nCampaignValue = value; }
    int32_t GetCampaignValue() const override { return m_nCampaignValue; }

    // ---- Per frame
    // -----------------------------------------------------------------------------------------

    // Once per unpaused frame: the running minigame, the cutscene's camera animation and stunt models, then
    // the player's camera.
    void Update();
    // Steps the player's running camera behaviour (made on first use: the player camera, behind and above the
    // player) on the campaign camera, and makes the player's feet the camera scene's focus. Nothing during a
    // cutscene or a minigame, without a player, or while there is no active area.
    void FollowPlayerWithCamera();
    // While an area is loaded, its objects find their rooms again.
    void RefreshActiveAreaObjects();
    // The active area's update and the campaign's pending requests (the area transition among them).
    void UpdateAreaAndRequests();

    // ---- Campaign-wide state, read and written by the subsystems that own each value
    // ----------------------

    // Campaign-wide script variables, saved inside the "Campaign" struct.
    CVarTable m_GlobalVariables;
    // Id of the loaded area; invalid when none is loaded.
    uint32_t m_nActiveAreaId = kInvalidObjectId;
    // The campaign's resource name ("ResRef"), carried unchanged.
    CResRef m_CampaignResRef;
    // Loading-screen hint state ("HintNum") and a fixed hint for the loading panel, -1 for none.
    uint32_t m_nHintNum = 0;
    int32_t m_nHintOverride = -1;
    // The hint a script chose beside the override (-1 none; not saved).
    int32_t m_nHintChoice = -1;
    // A script to run on the next update with the player as caller (none when empty), and a value scripts
    // set that nothing reads.
    CResRef m_PendingScript;
    int32_t m_nCampaignValue = 0;
    // Text of the player-death panel, -1 for its default.
    int32_t m_nDeathMessageStrRef = -1;
    // Clock value when play of this campaign began or was last loaded, and the time played before it.
    uint64_t m_nPlayStartUs = 0;
    uint64_t m_nTimePlayedBeforeUs = 0;
    // Lowest combat difficulty used in this game ("MinCombatDiff"); every load sets it. Until then it is
    // kNoCombatDifficulty, so a difficulty change before any load is recorded as the lowest.
    uint32_t m_nMinCombatDifficulty = kNoCombatDifficulty;
    // Set by the creatures and read by a GUI panel.
    uint32_t m_nSharedFlag = 0;

    // Requests for the main loop, served and cleared at the end of the frame: a plot-point save (with
    // its name and a resource name given with it), a save, and an area transition.
    uint32_t m_bPlotSaveRequested = 0;
    uint32_t m_bSaveRequested = 0;
    uint32_t m_bAreaTransitionRequested = 0;
    CQorLocString m_sPlotSaveName;
    CResRef m_PlotSaveResRef;

    // The current chapter ("Chapter").
    uint32_t m_nChapter = 1;
    // The destination of a pending area transition: its area-list index (-1 none, also before the
    // per-frame check first sets it), area and waypoint tag.
    int32_t m_nPendingAreaIndex = -1;
    CQorString m_sPendingAreaTag;
    CQorString m_sPendingWaypointTag;
    // Set when the active area was entered through a transition.
    uint32_t m_bEnteredByTransition = 0;

    // Camera and cutscene values the area, camera and script code keep here.
    uint32_t m_nSharedValue = 0;
    int32_t m_aSharedInts[2] = {-1, -1};
    uint32_t m_aSharedWords[3] = {};
    float m_fSharedFloat = 1.0f;

    // Message of a failed load, -1 for none.
    int32_t m_nLoadErrorStrRef = -1;

    // Cutscene state: the object whose conversation or cutscene runs (not owned), the field of view
    // before the first cutscene, the nesting depths, and the triggers switched off for the cutscene.
    CGameObject* m_pCutsceneSubject = nullptr;
    uint32_t m_nCutsceneSubjectId = 0xFFFFFFFFu;
    float m_fSavedFieldOfView = 0.0f;
    int32_t m_nCutsceneDepth = 0;
    int32_t m_nConvCutsceneDepth = 0;
    int32_t m_nSecondaryCutsceneCount = 0;
    CQorArrayList<uint32_t> m_aSuspendedTriggers;
    // The cutscene camera animation: remaining seconds, and whether it holds a conversation wait.
    float m_fCameraAnimTime = 0.0f;
    uint32_t m_bCameraAnimWait = 0;

    // Every area the campaign knows, in saved order.
    CQorArrayList<CAreaListEntry> m_aAreaList;

    // The player-death sequence: pending, and the frame at which the death panel opens.
    uint32_t m_bDeathSequencePending = 0;
    uint64_t m_nDeathFrame = 0;
    // Input tokens held while a minigame runs and while a cutscene blocks input (owned).
    CInputStateRequest* m_pMiniGameInputToken = nullptr;
    CInputStateRequest* m_pCutsceneInputToken = nullptr;
    // Last values of the animated scene parameters; zero until they are first refreshed.
    float m_aAnimatedFloatCache[kAnimatedFloatCount] = {};
    Vector m_aAnimatedVectorCache[kAnimatedVectorCount];

    // Rows of the loading-screen background table and of the "loadmovie" table (-1 none).
    int32_t m_nLoadScreenRow = -1;
    int32_t m_nLoadMovieRow = -1;
    // Script run when the player skips a cutscene, and whether it is running.
    CResRef m_CutsceneSkipScript;
    uint32_t m_bSkipScriptRunning = 0;
    // The cutscene stunt models (owned); created on the first cutscene.
    CCutsceneStuntModelManager* m_pStuntModels = nullptr;
    // Set by a script command and read by the floating style selector.
    uint32_t m_nSharedWord = 0;
    // Arms the focus hint counter of the player input ("CountYPound").
    uint32_t m_bCountYPound = 0;
    // The in-game tabs' current tab ("LastRing").
    int32_t m_nLastRing = 0;
    // The creature speaking to the player, invalid for none.
    uint32_t m_nConversationPartnerId = kInvalidObjectId;
    // The most recently used save: its name followed by "\", and its name.
    CQorString m_sMRUSaveFolder;
    CQorString m_sMRUSaveName;
    // Bits 6 to 13 select the cutscene camera's shot.
    uint32_t m_nCameraFlags = 0;
    // A short wait of the cutscene subject, and the clock value at which it ends.
    uint32_t m_bCutsceneWaitActive = 0;
    uint64_t m_nCutsceneWaitEndUs = 0;
    // kImportNone a normal load; kImportPlayerOnly the player only from a save; kImportKeepPlayer a new
    // campaign keeping that player.
    int32_t m_nPlayerImportStage = kImportNone;
    // 1 once the campaign data has loaded, 0 while it loads.
    int32_t m_bCampaignLoaded = 0;

    // The cue mask a cutscene gives the area's creatures' sound sources.
    static constexpr int32_t kCutsceneCueMask = 31;

private:
    // Moves the camera onto `heading` around the player at its present distance when it lies outside the
    // arc, facing the player.
    void FrameCutsceneCamera(float heading, float arc);

    // One tag of the tag table: the key (CRC of the tag, raised past colliding keys), the object and the
    // lower-cased tag's place in the table's text buffer.
    struct CTagEntry
    {
        uint32_t m_nKey = 0;
        uint32_t m_nObjectId = kInvalidObjectId;
        uint32_t m_nTextOffset = 0;
        uint32_t m_nTextLength = 0;
    };
    // The entry holding that key, or m_nTagCount when none does.
    uint32_t FindTagKey(uint32_t key) const;
    // Enters entry `index` into the key index (which has a free slot for it).
    void IndexTagEntry(uint32_t index);

    CMiniGame* m_pMiniGame = nullptr;
    ICamera* m_pCamera = nullptr;
    CPathFinder* m_pPathFinder = nullptr;

    // Owning array of m_nMiniGameListCount names ("MiniGameList").
    std::unique_ptr<CResRef[]> m_pMiniGameList;
    uint32_t m_nMiniGameListCount = 0;

    // Entries in the order added (m_nTagCapacity of them allocated); keys are unique. Entries whose tags
    // share a CRC hold a run of consecutive keys starting at that CRC, in the order they were added.
    CTagEntry* m_pTagTable = nullptr;
    // Open-addressed index key -> entry number + 1 (0: free), a power of two at least twice the capacity.
    uint32_t* m_pTagKeyIndex = nullptr;
    uint32_t m_nTagKeyIndexSize = 0;
    // The lower-cased tags, each followed by a NUL.
    char* m_pTagText = nullptr;
    uint32_t m_nTagTextUsed = 0;
    uint32_t m_nTagTextCapacity = 0;
    uint32_t m_nTagCount = 0;
    uint32_t m_nTagCapacity = 0;

    // A ring of at most kConvHistoryLimit lines; line l is entry (start + l) mod the limit.
    CQorArrayList<CConvHistEntry*> m_aConvHistory;
    uint32_t m_nConvHistoryStart = 0;

    CInMemorySave* m_pInMemorySave = nullptr;

    CArea* m_pActiveAreaStandIn = nullptr;
    CPlayerCreature* m_pPlayerStandIn = nullptr;

    // The resource images the active area added (its own or the fallback name, "" for none), so that
    // unloading gives back exactly those.
    CQorString m_asAreaImageNames[2];
};

// ICampaign: interface for the campaign (implemented in app/, CCampaign).
//
// What the game's subsystems ask of the running campaign: its registry, the active area and the player,
// tags and the area list, the conversation history, effects made from the effect table, the in-memory
// save record and the cutscene state. The campaign's own fields and the rest of its operations stay with
// the application shell, which owns it; everything below the shell reaches it through the services hub
// (objects/gameobjectservices.h) as this interface.
#pragma once

#include <cstdint>

class CArea;
class CGameEffect;
class CGameObject;
class CObjectStorage;
class CPathFinder;
class CPlayerCreature;
class CQorLocString;
class CQorString;
class CResRef;
class CVarTable;
class ICamera;
struct Quaternion;

// The images of a save kept in memory instead of on disk (save kind 3). Owns both images (delete[]).
struct CInMemorySave
{
    CInMemorySave() = default;
    ~CInMemorySave()
    {
        delete[] m_pCampaignImage;
        delete[] m_pAreaImage;
    }
    CInMemorySave(const CInMemorySave&) = delete;
    CInMemorySave& operator=(const CInMemorySave&) = delete;

    uint8_t* m_pCampaignImage = nullptr;
    uint8_t* m_pAreaImage = nullptr;
    uint32_t m_nCampaignImageSize = 0;
    uint32_t m_nAreaImageSize = 0;
};

class CBehaviorCutsceneCamera;

class ICampaign
{
public:
    virtual ~ICampaign() = default;

    // ---- The world
    // The campaign's object registry (the one owner of every game object).
    virtual CObjectStorage* GetObjectStorage() = 0;
    // The loaded area, or null.
    virtual CArea* GetActiveArea() const = 0;
    // Id of the loaded area; the invalid id when none is loaded.
    virtual uint32_t GetActiveAreaId() const = 0;
    // Static slot 0 of the player pool, or null.
    virtual CPlayerCreature* GetPlayerCreature() const = 0;
    // The campaign camera and the hex-grid path searcher; both exist for the campaign's whole life.
    virtual ICamera* GetCamera() const = 0;
    virtual CPathFinder* GetPathFinder() const = 0;
    // Whether a minigame mission runs (areas are then not activated).
    virtual bool IsMiniGameRunning() const { return false; }
    // The player import stage of the load under way (CObjectStorage::kImport*).
    virtual int32_t GetPlayerImportStage() const = 0;
    // Campaign-wide script variables (the global flags among them).
    virtual CVarTable* GetGlobalVariables() = 0;
    // Microseconds played in this game, earlier sessions of a loaded game included; 0 without a campaign.
    virtual uint64_t GetTimePlayedUs() const { return 0; }
    // The image of the save kept in memory, or null when there is none.
    virtual CInMemorySave* GetInMemorySave() const = 0;

    // ---- Tags and the area list
    // The id of the n-th object whose tag is exactly `tag` (of that type unless typeFilter is 0); the
    // invalid id when there is none.
    virtual uint32_t GetObjectIdByTag(const CQorString& tag, int32_t n, int32_t typeFilter) const = 0;
    // Enters an object's tag; a full table grows by `growth` entries.
    virtual void AddObjectTag(const CQorString& tag, uint32_t objectId, uint32_t growth) = 0;
    // Frees every tag entry; when the active area is unloaded.
    virtual void ClearTagTable() = 0;
    // The area list index of an area tag, -1 when absent.
    virtual int32_t GetAreaListIndex(const char* areaTag) const = 0;
    // Asks for a transition to the area (by tag), arriving at the waypoint of that tag.
    virtual void SetPendingAreaNames(const char* /*area*/, const char* /*waypoint*/) {}

    // ---- Conversations, effects and cutscenes
    // Appends a spoken line to the conversation history.
    virtual void AddConversationHistory(const CQorLocString& speaker, const CQorLocString& text,
                                        const CResRef& soundBank) = 0;
    // The conversation history as the message log reads it: its line count, the slot of its oldest line and
    // the line in a slot (false for an empty slot or one outside the history).
    virtual int32_t GetMessageLogCount() const { return 0; }
    virtual int32_t GetMessageLogStart() const { return 0; }
    virtual bool GetMessageLogRecord(int32_t /*slot*/, CQorLocString& /*speaker*/, CQorLocString& /*line*/,
                                     CResRef& /*soundBank*/) const
    {
        return false;
    }
    // A new effect (the caller owns it) from row `row` of the effect-definition table; null for row <= 0.
    virtual CGameEffect* CreateGameEffect(int32_t row, int32_t value) const = 0;
    // Enters (or nests) cutscene mode for the subject; `conversation` also nests the conversation depth
    // and `counted` the count of cutscenes started by scripts.
    virtual void StartCutscene(uint32_t subjectId, int32_t conversation, int32_t counted, float heading,
                               float arc, int32_t keepInput) = 0;
    // Leaves one level of cutscene mode; nothing outside it.
    virtual void EndCutscene(int32_t conversation, int32_t counted, int32_t keepCamera) = 0;
    // The player died: the death cutscene, then the death panel.
    virtual void StartPlayerDeathSequence() {}
    // A short wait of the cutscene subject on (nonzero) or off.
    virtual void SetCutsceneWait(int32_t /*on*/) {}
    // One more conversation wait of the cutscene subject; the id of another conversation owner, else 0.
    virtual uint32_t AddCutsceneObjectWait() { return 0; }
    // The campaign's widescreen setting; transient floaties then live for their table's widescreen time.
    virtual int32_t IsWidescreen() const { return 0; }
    // Nested cutscenes; 0 outside cutscene mode.
    virtual int32_t GetCutsceneDepth() const = 0;
    // The story's chapter ("Chapter"); 1 at the start.
    virtual uint32_t GetChapter() const { return 1; }
    // A cutscene camera animation holds a conversation wait.
    virtual bool IsCameraAnimWaiting() const = 0;
    // The camera flag word (bits 0 to 2 steer the automatic dialog shots, bits 6 to 13 the least shot size),
    // and the index of its first set shot-size bit (0 when none).
    virtual uint32_t GetCameraFlags() const { return 0; }
    virtual int32_t GetCameraFlagIndex() const { return 0; }
    // The cutscene camera of the player's camera behaviours; null without a player.
    virtual CBehaviorCutsceneCamera* GetPlayerCutsceneCamera() const { return nullptr; }
    // The object whose conversation or cutscene runs; the invalid id when none.
    virtual uint32_t GetCutsceneSubjectId() const { return 0xFFFFFFFFu; }
    // An animated camera model plays for a cutscene; conversation lines get no pause while it exists.
    virtual bool HasCutsceneCameraModel() const { return false; }
    // During a cutscene, the camera rides the named camera model's "camerahook" while its animation plays
    // (an empty model name restarts the animation on the model in place); nothing outside a cutscene.
    virtual void CutsceneCameraAnimation(const CQorString& /*modelName*/, const CQorString& /*animationName*/,
                                         float /*fieldOfView*/, int32_t /*loop*/, int32_t /*holdWait*/)
    {
    }
    // Cutscenes started by scripts and not yet ended; 0 outside them.
    virtual int32_t GetScriptCutsceneCount() const { return 0; }
    // 1 while the running cutscene's skip script runs.
    virtual int32_t IsRunningSkipScript() const { return 0; }
    // 1 once the game began by moving the player into the area it had pending (0 in a new campaign).
    virtual int32_t GetStartedInPendingArea() const { return 0; }
    // The creature speaking to the player; the invalid id for none.
    virtual uint32_t GetConversationPartnerId() const = 0;
    virtual void SetConversationPartnerId(uint32_t objectId) = 0;
    // Ends the recorded conversation partner's speech: its voice stops, a creature plays `animation`, and
    // no partner is recorded any more.
    virtual void StopConversationPartner(int32_t animation) = 0;
    // A script runs when the player skips the running cutscene.
    virtual bool HasCutsceneSkipScript() const { return false; }
    // 1 gives every suspended trigger its active bit back; any other mode suspends the active area's active
    // triggers.
    virtual void SuspendAreaTriggers(int32_t /*mode*/) {}
    // Removes every cutscene stunt model of the object, giving it back its own appearance and state;
    // when it leaves its area. Nothing without stunt models.
    virtual void ClearCutsceneStuntModels(CGameObject* /*pObject*/) {}
    // The cutscene stunt model operations of scripts, forwarded to the stunt model manager with the
    // cutscene subject; each answers 0 and does nothing outside cutscene mode.
    virtual int32_t AddCutsceneStuntModel(uint32_t /*objectId*/, const CQorString& /*modelName*/,
                                          const CQorString& /*animation*/, int32_t /*loop*/,
                                          int32_t /*resetPlacement*/, int32_t /*wait*/, float /*scale*/)
    {
        return 0;
    }
    virtual int32_t AddCutsceneStuntProp(const CQorString& /*modelName*/, const CQorString& /*propName*/)
    {
        return 0;
    }
    virtual int32_t RemoveCutsceneStuntModel(const CQorString& /*name*/) { return 0; }
    virtual int32_t AttachCutsceneStuntProp(const CQorString& /*propName*/, const CQorString& /*targetName*/,
                                            const CQorString& /*attachPoint*/)
    {
        return 0;
    }
    // Takes a prop off what it hangs on.
    virtual int32_t StopCutsceneStuntAnimation(const CQorString& /*name*/) { return 0; }
    // Moves a prop.
    virtual int32_t SetCutsceneStuntValues(const CQorString& /*name*/, float /*x*/, float /*y*/, float /*z*/)
    {
        return 0;
    }
    virtual int32_t SetCutsceneStuntOrientation(const CQorString& /*name*/, const Quaternion& /*orientation*/)
    {
        return 0;
    }
    virtual int32_t PlayCutsceneStuntAnimation(const CQorString& /*name*/, const CQorString& /*animation*/,
                                               int32_t /*loop*/)
    {
        return 0;
    }

    // ---- Saving
    // Saves the running game under `name` as save kind `kind` (0 named slot, 1 plot point, 2 automatic, 3 the
    // in-memory record only, 4 the in-progress folder only); 1 on success. Nothing and 0 where no game saves.
    virtual int SaveGame(const CQorString& /*name*/, int32_t /*kind*/, bool /*replaceExisting*/ = false) { return 0; }
    // ---- Campaign state that scripts set and read
    // The area list's state of the area of that tag: 0 for a tag it lacks, 0xFFFF for an empty tag. Setting it
    // changes every entry of the tag.
    virtual uint16_t GetAreaState(const char* /*areaTag*/) const { return 0; }
    virtual void SetAreaState(const char* /*areaTag*/, uint16_t /*state*/) {}
    // The fixed loading-screen hint ("HintOverride", saved) and the hint chosen beside it (-1 none, not saved).
    virtual void SetHintOverride(int32_t /*hint*/) {}
    virtual void SetHintChoice(int32_t /*hint*/) {}
    // The load movie the next area load plays.
    virtual void SetLoadMovie(int32_t /*movie*/) {}
    // A save the main loop makes at the end of the frame, unless the player is then fighting: a named one
    // (its name the talk-table string, its resource name given), or an automatic one.
    virtual void RequestNamedSave(int32_t /*nameStrRef*/, const CResRef& /*resRef*/) {}
    virtual void RequestAutoSave() {}
    // Saves into a new numbered slot at once; 1 on success.
    virtual int SaveGameToNewSlot() { return 0; }
    // The camera flag word.
    virtual void SetCameraFlags(uint32_t /*flags*/) {}
    // A script the campaign runs on its next update, with the player as caller.
    virtual void SetPendingScript(const CResRef& /*script*/) {}
    // The animated scene parameters: remember their values, or glide every one changed since back to it.
    virtual void RefreshAnimatedParameters() {}
    virtual void AnimateParametersFromCache(float /*duration*/, int32_t /*blendType*/) {}
    // A campaign value that scripts set; while it is non-zero the style selector plays no switch sound.
    virtual void SetCampaignValue(int32_t /*value*/) {}
    virtual int32_t GetCampaignValue() const { return 0; }

    // ---- Polymorph
    // The player takes the body of henchman `henchman` ("polymorph" row); -1 turns it back. A script command.
    virtual void PolymorphIntoHenchman(int32_t /*henchman*/) {}
};

// CAppBase: the application object.
#pragma once

#include "app/gameservices.h"
#include "app/input/xbinput.h"
#include "minigame/minigameresult.h"
#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/vectormath.h"
#include "combat/dyingtypetable.h"

#include <cstdint>

class CAIMaster;
class CAnimationSystem;
class CAppRequest;
class CCampaign;
class CCombat;
class CGameOptions;
class CGemTable;
class CGuiPanelManager;
class CPanelAreaMiniMap;
class CInputControlTable;
class CInputStateRequest;
class CInterpolator;
class CQorMoviePlayer;
class CQorTlkTable;
class CRumbleManager;
class CTrigger;
class CVirtualMachine;
class CVirtualMachineCommands;
class CWorldTimer;
class Gob;

// CAppBase is responsible for the game as a whole: one instance for the whole run, made by start-up
// and reached everywhere through g_pAppBase. It owns the game services (campaign, script machine, AI
// event queue, combat manager, GUI manager, options, timers, movie player, rumble, the input layer and
// the rest), carries the game-wide modes (pause, input state, focus mode, tint, attract) and holds the
// one pending application request.
//
// Construction only sets defaults; Initialize builds the process-wide base services and the game
// services, which the owning set m_Services holds. The object has no virtual operations and the program
// never destroys it: the process ends with it (ShutdownApplication, app/startup.h, frees it where a process
// starts the game more than once).
//
// The operations are implemented in several files by concern: appbase.cpp (construction, Initialize,
// the start-up services), appbase_update.cpp (per-frame update, pause, input modes), apprequest.cpp
// (requests, teardown and rebuild) and appservices.cpp (small services for other subsystems).
class CAppBase
{
public:
    // The id that means "no object".
    static constexpr uint32_t kInvalidObjectId = 0xFFFFFFFFu;

    // Sets the defaults, keeps every rules table on its 2DA resource (g_bNoExcel) and constructs the
    // embedded input layer.
    CAppBase();
    CAppBase(const CAppBase&) = delete;
    CAppBase& operator=(const CAppBase&) = delete;

    // ---- Start-up (appbase.cpp) ----

    // Builds everything, in this order: the CRC table; the talk table (with the executable folder's
    // "debug.ini"); the base services and aliases; the resource manager and the engine's host callbacks;
    // the resource sources; the talk table's strings; the rules object; the script machine; then the GUI
    // manager, AI event queue, timers, options, campaign, combat manager and the rest. Called once, right
    // after construction.
    void Initialize();
    // A named resource group preload. It loads nothing: `count` is left as it is and the result is 0.
    int PreloadResourceGroup(const char* name, int32_t* count);
    // The start-of-run scan of the "SAVE:" folder: notes whether manual saves exist and, with
    // "Debug"/"AutoLoad" n > 0, posts a load request for the slot numbered n.
    void CheckSaveFolders();
    // Shows the loading screen for a request posted before the main loop (start-up only).
    void PrepareLoadingScreenForRequest();
    // Adds the key file "HD0:CHITIN" and the resource image "HD0:Data\global-a".
    void RegisterGlobalArchives();

    // ---- Per-frame update, pause and input modes (appbase_update.cpp) ----

    // One unpaused frame of the game; `sceneVisible` is 0 while a GUI panel shows a scene of its own.
    void Update(int sceneVisible);
    // One paused frame.
    void PausedFrame();
    // Pauses or resumes the game; `showMenu` opens or closes the pause banner.
    void SetPaused(int pause, int showMenu);
    // Sets the combat pause and requests the matching pause, which the main loop applies.
    void SetCombatPause(int pause, int showMenu);
    // Switches the input state (EInputState; normally driven by the input-state token stack).
    void SetInputState(uint32_t state);
    // Polls the devices and raises the input-panic notice when the controller is missing.
    void PollInput();
    // Hands this frame's input to the consumer of the current input state.
    void DispatchInput();
    // While the player is in combat mode, holds a combat token of kind 6 (`noInput` set) or kind 1.
    void SetCombatAreaInput(int noInput);
    // Nonzero: holds a kind-1 combat token when none is held and the player is in combat mode; zero:
    // drops it.
    void HoldCombatInput(int hold);
    // Slows the game down around one creature.
    void ActivateFocusMode(uint32_t creatureId);
    // Leaves focus mode; the second argument is ignored.
    void DeactivateFocusMode(int playSound, int unused = 0);
    // Applies the full-screen tint that the current modes call for.
    void UpdateScreenTint();
    // The cutscene tint; a negative alpha becomes 0. Applied at once.
    void SetFadeColour(const Vector& colour, float alpha);
    void GetFadeColour(Vector& colour, float& alpha) const;
    // Whether the idle main menu may start the attract movie now.
    bool CanStartAttractMode();
    void StartAttractMode();
    // The attract object's part of StartAttractMode: plays the attract movie behind the loading screen;
    // false when it could not.
    bool PlayAttractMovie();
    void EndAttractMode();
    // Player activity: restamps the idle clock with the base clock's present microseconds.
    void ResetIdleTimer();
    // The player creature's combat-mode flag; false without campaign or player.
    bool IsPlayerInCombatMode();
    // The combat manager's any-combat test; false without a combat manager.
    bool IsCombatActive();
    // Static plus dynamic creature slots of the active area's pool.
    int CountAreaCreatures();
    // value >= 0 opens the small loading bar (when absent) and stores the value and close flag; value < 0
    // only switches the bar off. The two rows name the areas whose henchman data registers meanwhile.
    void SetLoadBar(float value, int close, int rowA = -1, int rowB = -1);
    // Remembers a room's henchman arrival (room-list row and mode) and shows the small loading bar for 3
    // seconds; while the bar runs, the arrival is retried every half second (StepRoomHenchmanRetries).
    void BeginRoomHenchmanArrival(int32_t row, int32_t mode);
    // Adds the frame time to the retry clock; each half second, retries the remembered arrival, and a
    // henchman that arrives keeps the bar up 3 seconds more.
    void StepRoomHenchmanRetries();
    // The scene's current room, once the player's control has started: in a cutscene (unless it keeps
    // its room) the area's room, else the player's, else the room under the camera (stored into the area);
    // otherwise the player's room, else the room under the player (stored into the player). No room
    // clears the current room.
    void ChooseSceneRoom();
    // Puts the main animation channel of every slowed placeable of the active area back to speed 1.0.
    void RestorePlaceableAnimationSpeeds();
    // Writes the control maps of every input-state table (at start).
    void SetupInputControlTables();
    // The focus-scaled timer's scale this frame: the focus creature's time factor, 1.0 when focus mode is
    // off or the creature cannot be found.
    float GetFocusTimeScale();
    // The player's side of an area transition the main loop has just posted: pending area, henchmen,
    // queued events and actions cleared, and the game saved into the in-progress folder.
    void PrepareAreaTransition();
    // The directional control of a used placeable, from the placeable-control table.
    void DirectionalPlaceableInput(CInputControlTable* table);

    // ---- Requests (apprequest.cpp) ----

    // Stores the request as pending (taking it over); a request that was pending is freed first.
    void SetPendingRequest(CAppRequest* request);
    // End of every frame (and during start-up): tears the game down and carries the request out.
    void CarryOutPendingRequest();
    // Tears the running game down.
    void ShutdownGame();
    // Builds the game services anew after a teardown.
    void RecreateGameServices();
    // The services every request rebuilds (rules, script machine, AI master, timers, campaign, combat, ...);
    // start-up creates them the same way.
    void CreateGameServices();
    // The services that live for the whole run: the GUI manager, the options and the animation system.
    void CreateRunServices();
    // Carries the pending request out; true when no request is left pending.
    bool PerformPendingRequest();
    // New game and demo: the created character of the request goes to the player creature.
    void HandCreatedCharacterToPlayer(const CAppRequest& request);
    // The common tail of a new game, load or demo: the game runs, the player enters its area.
    void EnterLoadedGame(const CAppRequest& request);

    // ---- Services for other subsystems (appservices.cpp) ----

    // The minigame-encounter prompt of an area-transition trigger. The prompt keeps the trigger's object id,
    // which stays safe to look up whatever happens to the trigger before the player answers.
    void DoMGEncounter(const CQorString& area, const CQorString& tag, int row, uint32_t triggerId);
    // True when the movie is in the seen list (case-insensitive); otherwise appends it and answers false.
    bool CheckAndMarkCutsceneSeen(const CQorString& movie);
    void SetWorldMapDestination(const CQorString& name);
    const char* GetWorldMapDestination() const { return m_szWorldMapDestination; }
    // Gives the player creature its control object on the scene object and holds the exploration token.
    void StartPlayerControl(Gob* sceneObject);
    // Ends the player's combat areas without asking.
    void EndPlayerCombatAreas();
    void HideHud();
    void ShowHud();
    // The end of the player's combat mode: a combat pause does not outlive the fight.
    void OnCombatModeEnded();
    // The open minimap, or a new one in the options' minimap mode (a save writes the panel's mode, so a
    // minimap opened in mode 0 would cost the player the option); null without a GUI manager.
    CPanelAreaMiniMap* OpenMiniMap();
    // Plays a movie behind the loading screen and runs the script when it completes.
    void PlayMovieWithLoadingScreen(const CQorString& movie, const CQorString& script);

    // ---- Fields (their order follows the object's description; keep it) ----

    // Read by the talk table's token expander and a script command.
    int32_t m_nBuildNumber = 173741;
    // Save-format version; 0 and never changed (the campaign writes "Version" only when it is not 0).
    int32_t m_nSaveVersion = 0;
    // Build identification; nothing reads them.
    CQorString m_sBuildName;
    CQorString m_sBuildDate;
    // Frame times of this frame in seconds: real (clamped), game and focus-scaled (0 while paused).
    float m_fFrameTime = 0.0f;
    float m_fGameFrameTime = 0.0f;
    float m_fFocusFrameTime = 0.0f;
    // Set by the campaign load; served by the update (a pause with the menu once the fade has ended).
    int32_t m_bPauseAfterLoad = 0;
    // The attract movie runs.
    int32_t m_bAttract = 0;
    // The main menu has been opened at least once.
    int32_t m_bMainMenuShown = 0;
    // Current input state (EInputState); GUI at construction.
    int32_t m_nInputState = kInputStateGui;
    int32_t m_bPaused = 0;
    // Global mode flag: while set, the player arriving in an area is moved onto the area's nearest safe
    // point. 0 at construction; nothing in the game sets it.
    int32_t m_bSafePlacementMode = 0;
    // Global mode flag of the trade-show build: a loaded player starts in the demo's area and some free-play
    // toggles are off. 0 at construction; no setting names it.
    int32_t m_bKioskMode = 0;
    // Global mode flag of the alternate control scheme: while set, the movement step leaves the player's
    // aim alone in area 58 during a fight without a target, as it always does in area 81. 0 at
    // construction; nothing sets it yet.
    int32_t m_bAlternateControl = 0;
    // Set by an automatic load whose settings name a start position; the position when it parsed.
    int32_t m_bStartPositionOverride = 0;
    Vector m_vStartPositionOverride;
    // Requested pause value and its banner flag, applied by the main loop.
    int32_t m_bRequestedPause = 0;
    int32_t m_bRequestedPauseMenu = 0;
    int32_t m_bCombatPause = 0;
    // 1 after an unpaused frame's update started, 0 in paused frames.
    int32_t m_bGameRunning = 1;
    // Base-clock microseconds of the last player activity; drives the attract movie.
    uint64_t m_nIdleClock = 0;
    // Seconds left on the small loading bar; -1.0 when off.
    float m_fLoadBarTime = -1.0f;
    int32_t m_bLoadBarClose = 0;
    int32_t m_nLoadBarRowA = -1;
    int32_t m_nLoadBarRowB = -1;
    CVirtualMachineCommands* m_pCommands = nullptr;
    CVirtualMachine* m_pVirtualMachine = nullptr;
    CCampaign* m_pCampaign = nullptr;
    CAIMaster* m_pAIMaster = nullptr;
    CCombat* m_pCombat = nullptr;
    CQorMoviePlayer* m_pMoviePlayer = nullptr;
    CGuiPanelManager* m_pGuiManager = nullptr;
    CGameOptions* m_pOptions = nullptr;
    // The game's talk table (string tokens expanded by the game).
    CQorTlkTable* m_pTalkTable = nullptr;
    // The attract object: the attract movie's name, "attract".
    CQorString* m_pAttract = nullptr;
    CRumbleManager* m_pRumble = nullptr;
    // Stateless sink of debug report lines; non-null once initialised.
    void* m_pDebugReporter = nullptr;
    CWorldTimer* m_pFocusTimer = nullptr;
    CWorldTimer* m_pGameTimer = nullptr;
    CWorldTimer* m_pRealTimer = nullptr;
    CGemTable* m_pGemTable = nullptr;
    // The input layer with its four ports and per-state tables.
    CXbInput m_Input;
    // The invalid id when focus mode is off.
    uint32_t m_nFocusCreature = kInvalidObjectId;
    CDyingTypeTable m_DyingTypes;
    CAppRequest* m_pPendingRequest = nullptr;
    // Input-state tokens the application holds for exploration and combat.
    CInputStateRequest* m_pExplorationToken = nullptr;
    CInputStateRequest* m_pCombatToken = nullptr;
    // The object the depth-of-field effect keeps in focus (the combat target); the invalid id for none.
    uint32_t m_nDepthOfFieldFocus = 0xFFFFFFFFu;
    // How far it keeps that object in focus, as a script set it.
    float m_fDepthOfFieldFocusValue = 0.0f;
    // The minigame's statistics, which scripts read back.
    static constexpr int32_t kMiniGameStatCount = 4;
    int32_t m_aMiniGameStats[kMiniGameStatCount] = {};
    CAnimationSystem* m_pAnimationSystem = nullptr;
    // The area scene's secondary time scale, saved while paused.
    float m_fSavedSecondaryTimeScale = 1.0f;
    // The loading screen waits for the player (set and cleared by the loading screen); loading frames are
    // skipped meanwhile.
    int32_t m_bLoadingScreenWaiting = 0;
    // Interpolators owned by the application.
    CQorArrayList<CInterpolator*> m_Interpolators;
    // Result of the last minigame mission, and whether its return script has run.
    CMiniGameResult m_MiniGameResult;
    int32_t m_bMiniGameScriptRun = 0;
    // Open the in-game tabs at the end of the frame; set by player input.
    int32_t m_bOpenInGameTabs = 0;
    // The stance word free play's commands read (status 40 needs 1 or 2; evades 0 or 2).
    int32_t m_nStanceWord = 0;
    // The two request words free play's commands 16 and 40 raise for the main loop.
    int32_t m_bCommandRequest = 0;
    int32_t m_bGlobalCommandRequest = 0;
    // The command lock a script sets for the creature movement code.
    int32_t m_bCommandLock = 0;
    // Fixed sepia tint (a script command sets it).
    int32_t m_bSepiaTint = 0;
    // Destination chosen on the world map; always NUL-terminated.
    char m_szWorldMapDestination[256] = {};
    // Cutscene tint colour and alpha; alpha 1.0 = no tint.
    Vector m_vFadeColour = {1.0f, 1.0f, 1.0f};
    float m_fFadeAlpha = 1.0f;
    // A value the main menu stores and reads back.
    int32_t m_nMainMenuValue = -1;
    // The attract movie plays (any input skips it).
    int32_t m_bAttractMoviePlaying = 0;
    // Some save folder name begins with "Msav" (or a game was saved into a new slot).
    int32_t m_bManualSavesExist = 0;
    // The game is held at combat difficulty 3.
    int32_t m_bDifficulty3 = 0;

    // Which wording the talk table uses for texts that name controls (0, 1 or 2), handed to it at start.
    // 0 until the input layer tells the kinds of device apart.
    int32_t m_nTextVariant = 0;

    // The room-list row (-1 none) and mode of the henchman arrival the load bar retries, and the time
    // since its last retry.
    int32_t m_nRoomHenchmanRow = -1;
    int32_t m_nRoomHenchmanMode = 0;
    float m_fRoomHenchmanRetryTime = 0.0f;

    // The owning set of the services above: the raw fields point into it, and it names each service in the
    // services hub for the rest of the game. Declared last, so the services go before any field they use.
    CGameServices m_Services;
};

// The placeable input that the placeable-control table asks for this frame ("left", "right", "down",
// "up", "closed", "open"), or null when none of its sticks moved.
const char* GetDirectionalPlaceableInput(const CInputControlTable& table);

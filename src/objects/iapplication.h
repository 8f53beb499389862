// IApplication: interface for the application object's services that game code calls (implemented in
// app/), and the application's input states.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "combat/combatplayerinput.h"

#include <cstdint>
#include <memory>

// The application's input states: each selects which table of logical controls the input layer reads
// and who consumes it. The numbers are stored and compared as they are.
enum EInputState : int32_t
{
    kInputStateCombat = 0,
    kInputStateGui = 1,
    kInputStateMiniGame = 2,
    kInputStateMovie = 3,
    // Recorded only: nothing reads input.
    kInputStateNone = 4,
    // The player exploring.
    kInputStateExploration = 5,
    // Directional control of a placeable.
    kInputStatePlaceable = 6,
};

class CCombat;
class CQorMoviePlayer;
struct CDyingTypeTable;
class CQorString;
class CInterpolator;
template <class T> class CQorArrayList;

// A token that holds its effect on the application for its lifetime.
class CApplicationToken
{
public:
    virtual ~CApplicationToken() = default;
};

class IApplication
{
public:
    virtual ~IApplication() = default;

    // The build number the talk table's tokens show.
    virtual int32_t GetBuildNumber() const = 0;
    // The current input state (EInputState).
    virtual int32_t GetInputState() const = 0;
    // The "dyingType" rows (fade delays and lengths of defeated creatures); null before they are read.
    virtual const CDyingTypeTable* GetDyingTypes() const { return nullptr; }
    // A room that names henchmen has loaded: the application remembers the room-list row and mode and
    // shows its small loading bar for 3 seconds, retrying the arrival while the bar runs.
    virtual void BeginRoomHenchmanArrival(int32_t row, int32_t mode) = 0;
    // Whether the game is paused, and the length of the frame being run in seconds.
    virtual bool IsPaused() const { return false; }
    // The global game mode (nonzero: the special mode whose deaths play their own animation).
    virtual int32_t GetGameMode() const { return 0; }
    // The pause that combat commands hold (the game runs no combat step while it is on).
    virtual bool IsCombatPaused() const { return false; }
    virtual float GetFrameTime() const { return 0.0f; }
    // The game clock's share of the frame (0 while paused) and the count of frames the main loop has run.
    virtual float GetGameFrameTime() const { return GetFrameTime(); }
    virtual uint64_t GetFrameCounter() const { return 0; }
    // No key or button of the first input port is down, no hat pressed, its four analog axes within +-5.
    virtual bool IsFirstInputPortIdle() const { return true; }
    // The application reads no input while the token lives (a camera blend that must not be steered). Without
    // an application behind it the token is a plain object, so holding one stays observable.
    virtual std::unique_ptr<CApplicationToken> RequestNoInputState()
    {
        return std::make_unique<CApplicationToken>();
    }
    // The controls steer a placeable (the placeable-control input state) while the token lives; a plain token
    // without an application.
    virtual std::unique_ptr<CApplicationToken> RequestPlaceableInputState()
    {
        return std::make_unique<CApplicationToken>();
    }
    // Recomputes the screen tint from focus mode and the player's state.
    virtual void UpdateScreenTint() {}
    // The application's running interpolators, stepped once a frame; null without an application.
    virtual CQorArrayList<CInterpolator*>* GetRunningInterpolators() { return nullptr; }
    // The creature in focus mode; 0xFFFFFFFF (the invalid object id) while none is.
    virtual uint32_t GetFocusCreatureId() const { return 0xFFFFFFFFu; }
    // Ends focus mode (with the leaving sound when `playSound` is set); nothing while none runs.
    virtual void DeactivateFocusMode(int32_t /*playSound*/) {}
    // The application's safe-placement mode: an arriving player is moved onto the nearest safe point.
    virtual bool IsSafePlacementMode() const { return false; }
    // Seconds since the player last gave any input; 0 without an application.
    virtual float GetSecondsSinceInput() const { return 0.0f; }
    // The application's trade-show mode; false without an application.
    virtual bool IsKioskMode() const { return false; }
    // The application's alternate control scheme; false without an application.
    virtual bool IsAlternateControl() const { return false; }
    // One step of the loading screen while its panel is open: the progress bar advances by one and a
    // loading frame is drawn. Nothing without an application or panel.
    virtual void StepLoadingScreen() {}
    // The start-up automatic load (an area named in the settings file, loaded at once): whether this run
    // started that way, and the layout it names.
    virtual bool IsAutoLoadMode() const { return false; }
    virtual CResRef GetAutoLoadLayout() const { return CResRef(); }
    // A key of the automatic-load settings; false (the text unchanged) when it holds nothing.
    virtual bool ReadAutoLoadSetting(const char* /*key*/, CQorString& /*text*/) const { return false; }
    // Where the player's arrival starts in the automatic load: the override flag, and the position when
    // the setting held three numbers.
    virtual void SetStartPositionOverride(bool /*hasPosition*/, float /*x*/, float /*y*/, float /*z*/) {}
    // The player fights (its combat-mode flag), and ending the player's combat areas without asking.
    virtual bool IsPlayerInCombatMode() { return false; }
    virtual void EndPlayerCombatAreas() {}
    // A combat area holds the player's input while its introduction or ending runs (nonzero), or gives it back.
    virtual void SetCombatAreaInput(int32_t /*noInput*/) {}
    // An area transition became a minigame mission: row `row` of "mggroupdata", then the area and waypoint.
    virtual void DoMGEncounter(const CQorString& /*area*/, const CQorString& /*waypoint*/, int32_t /*row*/,
                               uint32_t /*triggerId*/)
    {
    }
    // The player's combat input that the combat manager owns, made by the input layer with the manager as
    // its owner; null without an application (the manager then steps no player input).
    virtual std::unique_ptr<ICombatPlayerInput> CreatePlayerInput(CCombat& /*owner*/) { return nullptr; }
    // Holds (nonzero) or lets go of the combat input state while the player is in combat mode.
    virtual void HoldCombatInput(int32_t /*hold*/) {}
    // Combat mode hides the heads-up display and leaving it shows it again.
    virtual void HideHud() {}
    virtual void ShowHud() {}
    // The player's combat mode ended: what the application keeps only for a fight ends with it.
    virtual void OnCombatModeEnded() {}
    // The cutscene screen tint: its colour and alpha.
    virtual void SetFadeColour(const Vector& /*colour*/, float /*alpha*/) {}
    virtual void GetFadeColour(Vector& colour, float& alpha) const
    {
        colour = Vector{1.0f, 1.0f, 1.0f};
        alpha = 1.0f;
    }
    // The combat manager's player input forgets its buffered buttons (a transformation has ended).
    virtual void ResetCombatPlayerInput() {}
    // Whether the game's window has the input focus; automatic targeting waits while it has not.
    virtual bool IsGameWindowActive() const { return true; }
    // The object the depth-of-field effect keeps in focus.
    virtual void SetDepthOfFieldFocus(uint32_t /*objectId*/) {}
    virtual uint32_t GetDepthOfFieldFocus() const { return 0xFFFFFFFFu; }
    // How far the depth of field keeps its object in focus, set with the object by scripts.
    virtual void SetDepthOfFieldFocusValue(float /*value*/) {}
    virtual float GetDepthOfFieldFocusValue() const { return 0.0f; }
    // Minigame statistic 0..3 that the application keeps for the minigame; 0 for any other.
    virtual int32_t GetMiniGameStat(int32_t /*index*/) const { return 0; }
    // The names of controls the talk table's control tokens show, from the first port's bindings.
    // The talk-table text of the control bound to input action `action` in binding slot `slot`; false (and
    // `out` untouched) when there is none.
    virtual bool GetBindingText(int32_t /*action*/, int32_t /*slot*/, CQorString& /*out*/) const
    {
        return false;
    }
    // The display name of the controller control bound to controller function 0..19; "-" when unbound.
    virtual const char* GetDeviceControlName(int32_t /*function*/) const { return "-"; }
    // ---- What scripts steer of the application
    // Whether the movie was already seen; a movie seen the first time is recorded (and false answered).
    virtual bool CheckAndMarkCutsceneSeen(const CQorString& /*movie*/) { return false; }
    // Plays the movie (then the second, when not empty) behind the loading screen.
    virtual void PlayMovieWithLoadingScreen(const CQorString& /*movie*/, const CQorString& /*second*/) {}
    // The command lock the creature movement code reads.
    virtual void SetCommandLock(int32_t /*locked*/) {}
    // The screen filter the screen tint honours.
    virtual void SetScreenFilter(int32_t /*on*/) {}
    // The pause the main loop applies at the end of the frame, with or without the pause menu.
    virtual void RequestPause(int32_t /*pause*/, int32_t /*showMenu*/) {}
    // Launches minigame mission `mission` between the two named places with the three weapons (-1 none).
    virtual void LaunchMiniGameMission(int32_t /*mission*/, const CQorString& /*first*/, const CQorString& /*second*/,
                                       int32_t /*weapon1*/, int32_t /*weapon2*/, int32_t /*weapon3*/)
    {
    }
    // Posts a minigame launch as the special-weapon select hands it over: the mission, the two places play
    // returns to, the flag and value passed through, whether the minigame list chose it, the three weapons.
    virtual void PostMiniGameLaunch(int32_t /*mission*/, const CQorString& /*first*/, const CQorString& /*second*/,
                                    uint8_t /*flag*/, int32_t /*value*/, uint8_t /*fromList*/, int32_t /*weapon1*/,
                                    int32_t /*weapon2*/, int32_t /*weapon3*/)
    {
    }
    // The game ends: the movie plays behind the loading screen and the program returns to the menus.
    virtual void EndGameWithMovie(const CQorString& /*movie*/) {}
    // Ends the running game at the end of the frame and returns to the menus (a pending request of kind 1).
    virtual void ReturnToMenus() {}
    // A debug report line with the active area's name and the memory in use.
    virtual void SendMemoryReport() {}
    // The movie player of the running movie, or null.
    virtual CQorMoviePlayer* GetMoviePlayer() const { return nullptr; }
    // The destination the world map chose; empty without an application.
    virtual CQorString GetWorldMapDestination() const { return CQorString(); }
    // The world map's travel stores its destination here (at most 255 characters kept); nothing without an
    // application.
    virtual void SetWorldMapDestination(const CQorString& /*name*/) {}
    // The talk-table string reference of a control or key name; -1 without an application.
    virtual int32_t KeyNameToStrRef(const char* /*name*/) const { return -1; }
};

// IMiniGameHost: what the minigame asks of the application shell (options, pause, requests, input and the
// loading screen). The shell installs its implementation while it runs; without one every answer is the
// neutral one below, which is what tests of single minigame classes get.
#pragma once

#include <cstdint>

class CPanelMGSpecials;
struct CMiniGameResult;

class IMiniGameHost
{
public:
    virtual ~IMiniGameHost() = default;

    // ---- Options
    // The stored high score of mission 0..19, -1 when none.
    virtual int32_t GetHighScore(int32_t /*mission*/) { return -1; }
    // Keeps the score when it beats the stored one, and saves the options.
    virtual void RecordHighScore(int32_t /*mission*/, int32_t /*score*/) {}
    virtual int32_t GetMinigameDifficulty() { return 0; }
    // The factor a ship's damage is multiplied by at the current minigame difficulty.
    virtual float GetDamageFactor() { return 1.0f; }

    // ---- Pause and requests
    virtual bool IsPaused() { return false; }
    // The requested pause with its show-menu flag.
    virtual void SetRequestedPause(bool /*pause*/, bool /*showMenu*/) {}
    virtual bool HasPendingRequest() { return false; }
    // Back to the front end's minigame list (kind 1) with the loading screen's background and hint.
    virtual void PostFrontEndRequest(int32_t /*background*/, int32_t /*hint*/) {}
    // Quit to the main menu (kind 1) carrying the result.
    virtual void PostQuitRequest(const CMiniGameResult& /*result*/, int32_t /*background*/, int32_t /*hint*/) {}
    // Reload the game that launched the mission (kind 4) with the result as its return location.
    virtual void PostReturnRequest(const CMiniGameResult& /*result*/, const char* /*path*/, int32_t /*background*/,
                                   int32_t /*hint*/)
    {
    }
    // Relaunch a mission through the campaign.
    virtual void RequestRelaunch(int32_t /*mission*/, uint8_t /*fromList*/, const int32_t* /*carried*/) {}

    // ---- Input
    virtual int32_t GetActivePort() { return 0; }
    // The second player's controller port, -1 none.
    virtual int32_t GetSecondPort() { return 1; }
    // A two-player mission starts: a fresh second-player input record, and a second pad for it when one is
    // attached. Ended when the mission goes.
    virtual void BeginTwoPlayers() {}
    virtual void EndTwoPlayers() {}
    virtual void ResetActivePort(int32_t /*port*/) {}
    virtual int Rumble(int /*motor*/, float /*strength*/, uint32_t /*durationMs*/, int /*port*/) { return 0; }

    // ---- Screen
    // One loading step: the loading screen advances by one and one loading frame is drawn.
    virtual void StepLoadingScreen() {}
    virtual void ShowCursor(bool /*show*/) {}
    // The application's screen-tint update (it reads the mission's tint).
    virtual void UpdateScreenTint() {}

    // ---- The mission's HUD panels
    // Creates the flight HUD and keeps it as the GUI manager's.
    virtual void CreateFlightHud() {}
    // Opens the specials HUD with the carried specials and, for a mission from the list, its high score
    // (-1: not from the list). Null when it cannot be opened.
    virtual CPanelMGSpecials* OpenSpecialsHud(const int32_t* /*specials*/, int32_t /*highScore*/) { return nullptr; }
    virtual void SetSpecialsScore(CPanelMGSpecials* /*hud*/, int32_t /*score*/) {}
    virtual void CycleSpecialsHud(CPanelMGSpecials* /*hud*/, int32_t /*step*/) {}
};

namespace MiniGameHost
{
// The installed host, or a neutral one when none is installed; never null.
IMiniGameHost& Get();
// Installs a host (null: back to the neutral one).
void Set(IMiniGameHost* host);
} // namespace MiniGameHost

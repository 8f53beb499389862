// IGuiHost: interface for what the GUI framework asks of the application shell (implemented in app/).
//
// The GUI lies below the shell and cannot name its classes: the tokens that put the input layer into the
// GUI state or pause the game, the idle timer, the campaign's cutscene skip and the tutorial pop-ups are
// reached through this interface. Without a host (tests of the framework alone) every token is a plain
// object and every call does nothing.
#pragma once

#include <cstdint>
#include <memory>

// A token that holds its effect for its lifetime.
class CGuiHostToken
{
public:
    virtual ~CGuiHostToken() = default;
};

// The in-game menu's resources, held by a menu panel for its lifetime.
class CGuiMenuResourcesToken : public CGuiHostToken
{
public:
    // Finishes adding the menu's archive when it was added in the background.
    virtual void UnloadArchive() {}
};

class IGuiHost
{
public:
    virtual ~IGuiHost() = default;
    // A request of kind 0: the application stays in the GUI input state while the token lives.
    virtual std::unique_ptr<CGuiHostToken> RequestGuiInputState() = 0;
    // The game stays paused while the token lives.
    virtual std::unique_ptr<CGuiHostToken> HoldPause() = 0;
    // Sets the application's idle time stamp to now.
    virtual void ResetIdleTimer() = 0;
    // Above 0 while a cutscene runs.
    virtual int32_t GetCutsceneCount() = 0;
    virtual void SkipCutscene() = 0;
    // The game options' panel-tutorial flag.
    virtual int32_t GetPanelTutorialFlag() = 0;
    virtual void ShowTutorialPopup(uint32_t optionBits, uint32_t tutorialId) = 0;
    // Runs a compiled script with no caller.
    virtual void RunScript(const char* name) = 0;
    // The player's state that the GUI reads: in combat mode, polymorphed, unspent attribute points.
    virtual bool IsPlayerInCombatMode() = 0;
    virtual bool IsPlayerPolymorphed() = 0;
    virtual bool PlayerHasUnspentPoints() = 0;
    // The last open in-game tab, kept with the campaign's saved data.
    virtual int32_t GetSavedInGameTab() = 0;
    virtual void SetSavedInGameTab(int32_t tab) = 0;
    // The player's low-health heartbeat: re-evaluated when a fade in starts, stopped by a fade out.
    virtual void UpdateHeartbeat() = 0;
    virtual void StopHeartbeat() = 0;
    // The confirmation box's encounter answers: fight the minigame encounter of that row (launching it, or
    // opening the weapon choice first), take the trigger's transition again without an encounter, or record
    // a pending transition.
    virtual void StartMiniGameEncounter(int32_t row, const char* area, const char* waypoint) = 0;
    virtual void RetryAreaTransition(uint32_t triggerId) = 0;
    virtual void SetPendingAreaNames(const char* area, const char* waypoint) = 0;
    // The in-game menu's resources until the token goes: the first holder switches the frame-buffer effects
    // off, the last one back on; mode 1 adds the menu's archive in the background. Hosts without a game
    // hand out a plain token.
    virtual std::unique_ptr<CGuiMenuResourcesToken> AcquireMenuResources(int32_t mode)
    {
        return std::make_unique<CGuiMenuResourcesToken>();
    }
    // The player creature's amulet value (the type of its gem holder); 0 without a player.
    virtual int32_t GetPlayerAmuletValue() { return 0; }
    // The application's pause state, and setting it without the pause banner.
    virtual int32_t GetPaused() { return 0; }
    virtual void SetPaused(int32_t paused) {}
    // Hands the input back to the first controller port (after the input device was lost).
    virtual void ResetActivePort() {}
};

IGuiHost* GetGuiHost();
// Installed by the application when it creates the GUI manager; null removes it.
void SetGuiHost(IGuiHost* host);

// A host token, or a plain object without a host (so "holds a token" stays observable).
std::unique_ptr<CGuiHostToken> RequestGuiInputToken();
std::unique_ptr<CGuiHostToken> HoldPauseToken();
std::unique_ptr<CGuiMenuResourcesToken> AcquireMenuResourcesToken(int32_t mode);

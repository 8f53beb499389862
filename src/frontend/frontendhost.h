// CFrontEndHost: what the front-end screens ask of the application shell (implemented in app/).
//
// The screens lie below the shell and cannot name its classes: the campaign's hint state, the options'
// counters, the application's front-end flags, the loading frame, music and the requests that start a
// game, load one or quit are reached through this object. Every operation has a harmless default (no
// campaign, nothing drawn, nothing posted), so the screens also run without a shell (tests override only
// what they watch).
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class CInputBindings;

// The character a new game starts with, as the character screens hand it to the application.
struct CNewGameChoice
{
    // The appearance row and the female flag of the chosen character.
    int32_t m_nCharacter = 0;
    uint8_t m_nCharacterFlag = 0;
    int32_t m_nInputPort = 0;
    int32_t m_nLoadScreenRow = -1;
    int32_t m_nLoadHintStrRef = -1;
    int32_t m_nLook0 = 0;
    int32_t m_nLook1 = 0;
    int32_t m_nLook2 = 0;
    int32_t m_nHealth = 0;
    int32_t m_nFocus = 0;
    int32_t m_nChi = 0;
    int32_t m_nStyle0 = 0;
    int32_t m_nStyle1 = 0;
    CQorString m_sName;
};

// A folder below "SAVE:" as the listing gives it.
struct CSaveFolder
{
    CQorString m_sName;
    // 100 ns units since 1601.
    uint64_t m_nCreationTime = 0;
};

// A load chosen on the load panel, as it goes into the load request.
struct CLoadChoice
{
    CQorString m_sSlot;
    int32_t m_nInputPort = 0;
    int32_t m_nLoadScreenRow = -1;
    int32_t m_nLoadMovieRow = -1;
    int32_t m_nLoadHintStrRef = -1;
    // Only the player is taken from the slot, into a new game (a master game).
    int32_t m_bMaster = 0;
};

// The player values of a saved game as the master panel shows them; absent fields read 0 (alignment 127).
struct CMasterSaveValues
{
    uint32_t nBody = 0;
    uint32_t nHealthBase = 0;
    uint32_t nSpirit = 0;
    uint32_t nChiBase = 0;
    uint32_t nMind = 0;
    int32_t nFocus = 0;
    int32_t nAlignment = 127;
    uint32_t nGold = 0;
    int32_t nOrigAppearance = 0;
};

// The player's settings that the option pages edit, as the application's options hold them.
struct COptionSettings
{
    // Volumes 0..100.
    int32_t nEffectsVolume = 80;
    int32_t nMusicVolume = 80;
    int32_t nMovieVolume = 80;
    int32_t nVoiceVolume = 80;
    // The display gamma exponent the options keep (0.1..3.0).
    float fBrightness = 1.0f;
    int32_t nCombatDifficulty = 1;
    int32_t nMinigameDifficulty = 1;
    // 0..3.
    int32_t nSubtitles = 2;
    int32_t bRumble = 1;
    int32_t bGore = 0;
};

// The player as the character record shows it.
struct CPlayerRecordValues
{
    CQorString sName;
    int32_t nBody = 1;
    int32_t nMind = 1;
    int32_t nSpirit = 1;
    float fHealth = 0.0f;
    int32_t nHealthBase = 0;
    float fFocus = 0.0f;
    float fFocusMax = 0.0f;
    float fChi = 0.0f;
    int32_t nChiBase = 0;
    int32_t nLevel = 0;
    uint32_t nExperience = 0;
    uint32_t nMoney = 0;
    int32_t nAlignment = 127;
    int32_t nUnassignedPoints = 0;
    bool bInCombat = false;
    bool bPolymorphed = false;
    bool bCanLevelUp = false;
    // The model the record's view shows.
    CQorString sModel;
};

class CFrontEndHost
{
public:
    virtual ~CFrontEndHost() = default;

    // ---- The campaign's loading hints; HasCampaign false means the values below are the defaults
    virtual bool HasCampaign() { return false; }
    virtual int32_t GetHintNum() { return 0; }
    virtual void SetHintNum(int32_t value) {}
    virtual int32_t GetHintOverride() { return -1; }
    virtual void SetHintOverride(int32_t strRef) {}
    virtual int32_t GetChapter() { return 1; }
    virtual void SetAreaHintsUsed(const char* area, int32_t used) {}

    // ---- The options
    virtual int32_t GetTechHintCounter() { return 0; }
    virtual void SetTechHintCounter(int32_t value) {}
    virtual void SaveOptions() {}
    virtual int32_t GetSubtitleSetting() { return 0; }

    // ---- The input bindings of controller port 0: the record the input layer reads every frame (its
    // device snapshots are that frame's). Null without an input layer.
    virtual CInputBindings* GetLiveBindings() { return nullptr; }

    // ---- The option pages. By default the values live in m_Options (and the input options in
    // m_aInputOptions), so the pages also run without a shell.
    virtual COptionSettings GetOptionSettings() { return m_Options; }
    virtual void SetOptionVolumes(int32_t effects, int32_t music, int32_t movie, int32_t voice);
    virtual void SetOptionBrightness(float brightness) { m_Options.fBrightness = brightness; }
    virtual void SetOptionFeedback(int32_t rumble, int32_t gore, int32_t subtitles);
    // Through the options' own rules (a combat setting of 3 keeps the previous one in force).
    virtual void SetCombatDifficulty(int32_t value) { m_Options.nCombatDifficulty = value; }
    virtual void SetMinigameDifficulty(int32_t value) { m_Options.nMinigameDifficulty = value; }
    // The campaign keeps the lowest combat difficulty used.
    virtual void SetMinCombatDifficulty(int32_t value) {}
    // The running game was started (or loaded) at the fourth combat difficulty.
    virtual bool IsVeskMasterGame() { return false; }
    // The seven input options of the port-0 bindings.
    virtual void GetInputOptions(int32_t out[7]);
    // Copies the seven values into the port-0 bindings and saves the bindings.
    virtual void ApplyInputOptions(const int32_t values[7]);
    // The current behaviour of the player's camera takes the camera option; nothing without a player.
    virtual void SetPlayerCameraOption(int32_t value) {}
    // Reads the GUI input of every port twice, dropping what was pressed meanwhile.
    virtual void FlushGuiInput() {}

    // ---- The loading frame and the loading movie
    // While set, a loading frame without its force argument draws nothing.
    virtual void SetLoadingMovieFlag(int32_t on) {}
    virtual void RenderLoadingFrame(int32_t force, int32_t world) {}
    virtual void AdvanceRumble(float seconds) {}
    // Handles the window's waiting messages; false when a quit was among them (it stays posted, so the main
    // loop still ends).
    virtual bool PumpMessages() { return true; }
    virtual void SleepMs(uint32_t ms) {}
    // Clears the render target to the clear colour and begins a new frame.
    virtual void ClearAndBeginFrame() {}
    // Runs a compiled script on the active area; false when it could not run.
    virtual bool RunAreaScript(const char* name) { return false; }

    // ---- The application's front-end state
    virtual int32_t GetLastMenuSelection() { return m_nLastMenuSelection; }
    virtual void SetLastMenuSelection(int32_t index) { m_nLastMenuSelection = index; }
    virtual void SetFrontEndIdle(int32_t on) { m_bFrontEndIdle = on; }
    virtual void SetFrontEndMovie(int32_t on) { m_bFrontEndMovie = on; }
    virtual void ResetIdleTimer() {}
    // The kind of the pending application request; 0 when none.
    virtual int32_t GetPendingRequestKind() { return 0; }

    // ---- Fighting styles: the style table's (table 18) name and description texts; 0 for an id outside it
    virtual int32_t GetStyleNameStrRef(int32_t style);
    virtual int32_t GetStyleDescStrRef(int32_t style);
    // Some save folder is a manual save.
    virtual bool ManualSavesExist() { return false; }
    // The controller port that last confirmed in the GUI.
    virtual int32_t GetConfirmPort() { return 0; }

    // ---- Save slots
    // Every folder below "SAVE:" whose name does not begin with ".", in listing order.
    virtual void ListSaveFolders(std::vector<CSaveFolder>& out) {}
    // Deletes a slot; false for a name that is not a slot's.
    virtual bool DeleteSaveSlot(const CQorString& slot) { return false; }
    // Copies the slot's thumbnail to where the picture "SaveImage" is read from; false when it cannot.
    virtual bool ExtractSaveThumbnail(const CQorString& slot) { return false; }
    // Reads the slot's thumbnail and test-unpacks its archive: 0 when both succeed, else the failing
    // result (1 cannot open, 2 read failure, 3 and 4 a damaged archive).
    virtual int32_t CheckSaveSlot(const CQorString& slot) { return 1; }
    // Unpacks the slot into the in-progress folder; false when its archive cannot be read.
    virtual bool UnpackSaveSlot(const CQorString& slot) { return false; }
    // Unpacks the slot and reads its player's values from the campaign file; false when the archive, the
    // file or its player and stat structs cannot be read.
    virtual bool ReadMasterSaveValues(const CQorString& slot, CMasterSaveValues& out) { return false; }
    // A player creature exists and is neither dying nor dead.
    virtual bool IsPlayerAlive() { return false; }
    // Writes the running game into a new slot of that name; 1 on success (a failure leaves every slot
    // as it was).
    virtual int32_t SaveGameToSlot(const CQorString& name) { return 0; }
    // The hours and minutes played and the player's level in the talk table's slot text (71143).
    virtual CQorString GetSlotDetailText() { return CQorString(); }
    // Free bytes on the drive of the program's folder.
    virtual uint64_t GetFreeDiskBytes() { return 0; }
    virtual bool IsPlayerInCombat() { return false; }
    // Every sound, the music included, paused; and back on.
    virtual void PauseAllSounds() {}
    virtual void ResumeAllSounds() {}
    // The campaign's load movie for the next load; -1 none.
    virtual int32_t PlayLoadMovie() { return -1; }
    // Lets the campaign check its most recently used save (finding another when it is gone) and gives its
    // name; empty when there is no save.
    virtual CQorString UpdateMRUSaveGame() { return CQorString(); }
    // The string shown on the player-death panel; -1 when the campaign holds none.
    virtual int32_t GetDeathMessageStrRef() { return -1; }

    // ---- The minigame
    virtual bool IsMiniGameUnlocked(int32_t group) { return false; }
    // The best score of a mission; -1 when none was recorded.
    virtual int32_t GetMiniGameHighScore(int32_t mission) { return -1; }
    // The options' "Minigame"/"Unlocked%i" entry; -1 an empty slot.
    virtual int32_t GetMiniGameUnlockedSlot(int32_t index) { return -1; }
    // The item values of the player's minigame weapons (at most 10) into `out`; their count.
    virtual int32_t GetPlayerMiniGameWeapons(int32_t* out) { return 0; }
    // Ends a minigame the campaign still holds.
    virtual void DestroyMiniGame() {}
    // The controller port back to the first.
    virtual void ResetActivePort() {}
    // Shows the loading screen and queues the launch of the mission with the three carried values.
    virtual void RequestMiniGameLaunch(int32_t mission, const int32_t carried[3]) {}

    // ---- The player of a running game
    // The player's alignment (0 evil to 255 good); false without a player.
    virtual bool GetPlayerAlignment(int32_t& out) { return false; }
    // The player's values for the character record; false without a player.
    virtual bool ReadPlayerRecord(CPlayerRecordValues& out) { return false; }
    // The experience a level needs; false when the rules give none.
    virtual bool GetExperienceForLevel(int32_t level, uint32_t& out) { return false; }

    // ---- Sound
    virtual void StartMusic(bool miniGame) {}
    virtual void RequestMusic(int32_t track) {}
    // Asks for a track with a mode and lifts the music lock, as the application does before it carries out
    // a request.
    virtual void RequestMusicUnlocked(int32_t track, int32_t mode) {}
    // The sound manager applies the track last asked for.
    virtual void UpdateMusic() {}
    // Pauses the sound effects, not the music.
    virtual void PauseEffects() {}
    // The sound layer's volumes, 0..1, by channel.
    enum ESoundChannel : int32_t
    {
        kSoundEffects = 0,
        kSoundMusic = 1,
        kSoundSlider = 2,
        kSoundDialog = 3,
    };
    virtual void SetSoundVolume(int32_t channel, float volume) {}
    // The sound layer's environment-effects switch.
    virtual bool IsEnviroFX() { return m_bEnviroFX != 0; }
    virtual void SetEnviroFX(bool on) { m_bEnviroFX = on ? 1 : 0; }

    // ---- Requests to the application, carried out at the end of the frame
    virtual void PostQuitRequest() {}
    virtual void PostNewGameRequest(const CNewGameChoice& choice) {}
    virtual void PostLoadRequest(const CLoadChoice& choice) {}
    // Back to the menus with the loading screen's background row and hint; to the minigame list instead of
    // the main menu when asked.
    virtual void PostReturnRequest(int32_t loadScreenRow, int32_t hintStrRef, bool toMiniGameList) {}

    // ---- The minigame mission the campaign runs
    virtual bool HasMiniGameMission() { return false; }
    // Set when the mission came from the minigame list: quitting returns there.
    virtual bool IsMiniGameEndFlagSet() { return false; }
    // The player quits during the mission; its finish reads the mark.
    virtual void MarkMiniGameQuitting() {}

    int32_t m_nLastMenuSelection = -1;
    int32_t m_bFrontEndIdle = 0;
    int32_t m_bFrontEndMovie = 0;
    COptionSettings m_Options;
    int32_t m_aInputOptions[7] = {0, 5, 5, 0, 2, 0, 0};
    int32_t m_bEnviroFX = 1;
};

// The installed host, or a default one (never null).
CFrontEndHost& GetFrontEndHost();
// Installed by the application when it creates its services; null puts the default back.
void SetFrontEndHost(CFrontEndHost* host);

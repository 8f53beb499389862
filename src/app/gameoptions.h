// CGameOptions: the player's settings that the running game uses.
//
// Holds the volumes, the brightness, the difficulties with their damage multipliers, the feedback
// choices, the control scheme and the two controller button maps, and the minigame records (unlock bits,
// high scores), stored as integer keys of the settings file. CScopedPause, the token that open panels
// hold to keep the game paused, lives here too.
#pragma once

#include "base/resref.h"
#include "objects/igameoptions.h"

#include <cstdint>

// The application creates one instance at start and keeps it for the whole run; the option pages change
// it and the game reads it everywhere.
class CGameOptions : public IGameOptions
{
public:
    static constexpr int kFunctionCount = 10;
    // Buttons a function can be bound to, per map.
    static constexpr int kMap0Buttons = 10;
    static constexpr int kMap1Buttons = 8;

    static constexpr int kDifficultyCount = 5;
    static constexpr int kButtonCount = 10;
    static constexpr int kSpecialCount = 3;
    static constexpr int kUnlockedCount = 10;
    static constexpr int kHighScoreCount = 20;

    // Sets the icons and the control scheme 1, loads the settings and the damage multipliers; a
    // brightness outside 0.1..3.0 becomes 1.0.
    CGameOptions();
    // Saves once more.
    ~CGameOptions() override;
    CGameOptions(const CGameOptions&) = delete;
    CGameOptions& operator=(const CGameOptions&) = delete;

    // Every field to its default; the minigame "Special", "Unlocked" and "HighScore" values come from
    // the settings (default -1).
    void LoadDefaults();
    // The defaults, then the stored keys ("Sound", "Difficulty", "Feedback", "Game", "Minigame"), read
    // without writing back; with "Sound"/"NoSound" set the subtitles are off.
    void Load();
    // Writes the stored keys, each only when the file holds another value. High scores are written when
    // recorded, the brightness by its page. False (and logged) when the settings file could not be
    // replaced: it then holds the options as they were before.
    bool Save();
    // The "diffmodify" columns "DamageToPC", "DamageFromPC" and "Minigame" for difficulties 0..4; the
    // multipliers keep their values (1.0 from the start) when the table cannot be loaded.
    void LoadDifficultyModifiers();

    // Gore shows only with a talk table of language 0; otherwise its option stays 0 and is never stored.
    static bool IsGoreAvailable();

    // Difficulty 3 is a level the campaign can force; it is never written to the settings file. Setting
    // the combat difficulty to 3 keeps the previous setting in force; any other value sets both.
    void SetCombatDifficulty(int32_t value);
    // Not 3: setting and value in force. 3 while the combat setting is 3: the setting only. 3 otherwise:
    // the previous setting goes in force and the setting becomes 2.
    void SetMinigameDifficulty(int32_t value);
    // The settings take the values in force again.
    void RestoreDifficultySettings();

    // 0, 1 and 2 are kept; any other scheme is stored as 3.
    void SetControlScheme(int32_t scheme);
    int32_t GetControlScheme() const { return m_nControlScheme; }

    // Function 0..9 of map 0 or 1 to a button (map 0: buttons 0..9, map 1: 0..7). A button outside the
    // map's range unbinds the function (-1) and leaves the reverse table alone.
    void SetButtonMapping(int32_t map, int32_t function, int32_t button);
    // The function's button; -1 for another map or a function outside 0..9.
    int32_t GetButtonMapping(int32_t map, int32_t function) const;
    // The device control of the function bound to a button; -1 when none is or the button is out of range.
    int32_t GetButtonControl(int32_t map, int32_t button) const;
    // The device control of a function: 0 -> 4, 1 -> 5, 2 -> 6, 3 -> 7, 4 -> 8, 5 -> 9, 6 -> 12, 7 -> 13,
    // 8 -> 15, 9 -> 14; -1 otherwise.
    static int32_t GetVirtualButtonControl(int32_t function);

    // The picture of button 0..9 ("ui_button_a" ...); the empty text for buttons 8, 9 and out of range.
    static const char* GetButtonIconName(int32_t button);
    const CResRef& GetControlSchemeIcon() const { return m_sControlSchemeIcon; }
    int32_t GetFeedbackPageFlag() const { return m_bFeedbackFlag3; }
    int32_t GetSubtitles() const override { return m_nSubtitles; }
    int32_t GetCombatDifficulty() const override { return m_nCombatDifficulty; }
    int32_t GetGore() const override { return m_bGore; }
    int32_t GetMinigameDifficulty() const override { return m_nMinigameDifficulty; }
    int32_t GetCombatDifficultyInForce() const override { return m_nCombatDifficultyInForce; }
    int32_t GetFloatingTextOption() const override { return m_nFloatingTextOption; }

    // Damage multipliers of the combat difficulty setting.
    float GetDamageToPlayer() const { return m_afDamageToPlayer[DifficultyIndex()]; }
    float GetDamageFromPlayer() const { return m_afDamageFromPlayer[DifficultyIndex()]; }
    float GetDamageDealtFactor() const override { return GetDamageFromPlayer(); }
    float GetMinigameModifier() const { return m_afMinigameModifier[DifficultyIndex()]; }

    // Best score of mission 0..19; -1 out of range.
    int32_t GetHighScore(int32_t mission) const;
    // True when the score beats the stored one (which it then replaces, written at once). The options
    // are saved in every case.
    bool RecordHighScore(int32_t mission, int32_t score);
    // "Debug"/"MiniGamesUnlocked" unlocks every mission; else the mission's bit (0..31).
    bool IsMiniGameUnlocked(int32_t mission) const;
    // Sets the mission's bit and saves: 1; 0 for a mission outside 0..31.
    int32_t UnlockMiniGame(int32_t mission) override;
    // Keeps `value` in the first free "Unlocked" entry unless an earlier entry already holds it; nothing
    // when all ten are taken. The entry's index, -1 when full.
    int32_t RecordUnlock(int32_t value);
    // The list of collected items is the "Unlocked" list.
    int32_t AddCollectedItem(int32_t number) override { return RecordUnlock(number); }
    int32_t GetMiniMapMode() const override { return m_nMiniMapMode; }
    void SetMiniMapMode(int32_t mode) override { m_nMiniMapMode = mode; }
    int32_t GetUnlocked(int32_t index) const { return index >= 0 && index < kUnlockedCount ? m_aUnlocked[index] : -1; }
    int32_t GetSpecial(int32_t index) const { return index >= 0 && index < kSpecialCount ? m_aSpecial[index] : -1; }
    void SetSpecial(int32_t index, int32_t value)
    {
        if (index >= 0 && index < kSpecialCount)
            m_aSpecial[index] = value;
    }
    int32_t GetMiniGameCollected(int32_t index) const override { return GetUnlocked(index); }
    int32_t GetMiniGameSpecial(int32_t index) const override { return GetSpecial(index); }
    void SetMiniGameSpecial(int32_t index, int32_t value) override { SetSpecial(index, value); }
    void SaveOptions() override { Save(); }

    // Volumes 0..100 ("Sound"/"SoundFXVolume", "MusicVolume", "MovieVolume", "VoiceVolume").
    uint32_t m_nEffectsVolume = 80;
    uint32_t m_nMusicVolume = 80;
    uint32_t m_nMovieVolume = 80;
    uint32_t m_nVoiceVolume = 80;
    // "Difficulty"/"Combat" and "Minigame" (0..4), and the values the game plays with.
    int32_t m_nCombatDifficulty = 1;
    int32_t m_nCombatDifficultyInForce = 1;
    int32_t m_nMinigameDifficulty = 1;
    int32_t m_nMinigameDifficultyInForce = 1;
    // Display gamma exponent; the brightness page keeps it.
    float m_fBrightness = 1.0f;
    // "Feedback"/"Subtitles", "Rumble", "MiniMapMode".
    int32_t m_nSubtitles = 2;
    int32_t m_bRumble = 1;
    int32_t m_nMiniMapMode = 1;
    // "Game"/"ShellChapter" and "SaveGameSortAscending".
    int32_t m_nShellChapter = 1;
    int32_t m_bSaveSortAscending = 0;
    // Handed to the sound manager at start; two check boxes of the audio page.
    int32_t m_nSoundStartValue = 0;
    int32_t m_bAudioFlag1 = 0;
    int32_t m_bAudioFlag2 = 0;
    // A third difficulty value set by the difficulty page and reported to scripts.
    int32_t m_nDifficultyKind1 = 1;
    // Feedback page: floating-text visibility, a check box, and the inverse of another ("Feedback"/"Gore"
    // is the gore option).
    int32_t m_nFloatingTextOption = 1;
    int32_t m_bFeedbackFlag2 = 1;
    int32_t m_bFeedbackFlag3 = 0;
    int32_t m_bGore = 0;
    // Read by the GUI manager when it creates a panel.
    int32_t m_bPanelFlag = 0;
    // "Minigame"/"MGStatus": one unlock bit per mission.
    uint32_t m_nMinigameStatus = 0;
    // Next row of the technical loading hints.
    int32_t m_nHintCounter = 0;

private:
    int32_t DifficultyIndex() const
    {
        return m_nCombatDifficulty >= 0 && m_nCombatDifficulty < kDifficultyCount ? m_nCombatDifficulty : 1;
    }

    CResRef m_sControlSchemeIcon;
    int32_t m_nControlScheme = 1;
    // Function -> button per map, and button -> function per map (-1 = none).
    int32_t m_aFunctionButton[2][kFunctionCount] = {};
    int32_t m_aButtonFunction[2][kMap0Buttons] = {};
    // Per difficulty 0..4; 1.0 until a table says otherwise.
    float m_afDamageToPlayer[kDifficultyCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_afDamageFromPlayer[kDifficultyCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float m_afMinigameModifier[kDifficultyCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_aSpecial[kSpecialCount] = {-1, -1, -1};
    int32_t m_aUnlocked[kUnlockedCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_aHighScores[kHighScoreCount] = {};
};

// A pause token: the first live token pauses the game (without the pause panel), the last one to end
// resumes it. Panels hold one while they are open.
class CScopedPause
{
public:
    CScopedPause();
    virtual ~CScopedPause();
    CScopedPause(const CScopedPause&) = delete;
    CScopedPause& operator=(const CScopedPause&) = delete;

    static int32_t GetCount() { return s_nCount; }

private:
    static int32_t s_nCount;
};

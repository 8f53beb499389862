// CGameOptions: the player's settings that the running game uses.
//
// Holds so far the volumes, the brightness, the difficulties, the feedback choices (subtitles, rumble,
// mini-map mode), the control scheme and the two controller button maps, read from and written to the
// settings file. The minigame records, the damage multipliers and the pause token join it with the rest
// of the options.
#pragma once

#include <cstdint>

// The application creates one instance at start and keeps it for the whole run; the option pages change
// it and the game reads it everywhere.
class CGameOptions
{
public:
    static constexpr int kFunctionCount = 10;
    // Buttons a function can be bound to, per map.
    static constexpr int kMap0Buttons = 10;
    static constexpr int kMap1Buttons = 8;

    // Sets the control scheme 1 and loads the settings; a brightness outside 0.1..3.0 becomes 1.0.
    CGameOptions();
    // Saves once more.
    ~CGameOptions();
    CGameOptions(const CGameOptions&) = delete;
    CGameOptions& operator=(const CGameOptions&) = delete;

    // Every field to its default.
    void LoadDefaults();
    // The defaults, then the stored keys ("Sound", "Feedback", "Game"), read without writing back; with
    // "Sound"/"NoSound" set the subtitles are off.
    void Load();
    // Writes the stored keys, each only when the file holds another value.
    void Save();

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

private:
    int32_t m_nControlScheme = 1;
    // Function -> button per map, and button -> function per map (-1 = none).
    int32_t m_aFunctionButton[2][kFunctionCount] = {};
    int32_t m_aButtonFunction[2][kMap0Buttons] = {};
};

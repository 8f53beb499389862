/*
 * Keeps the player's options in memory and moves them between built-in defaults, the settings
 * store and the setters. Construction fills in the defaults, lays the stored keys over them and
 * then reads the difficulty table; destruction saves. Each difficulty is a pair, the current value
 * and the one in force, so that difficulty 3 can be entered and left again without losing the
 * earlier choice. Button bindings sit in two tables per map, one from function to button and one
 * from button to function. A separate counted guard pauses the application while at least one
 * guard object is alive.
 */
#include "app/gameoptions.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace
{
// Default bindings, function -> button; the reverse tables are built from them.
constexpr int32_t kDefaultFunctionButton[2][CGameOptions::kFunctionCount] = {
    {0, 2, 9, 7, -1, 1, 5, 6, -1, 3},
    {0, 2, 1, 5, 4, 3, 7, 6, -1, -1},
};

int32_t ButtonCount(int32_t map)
{
    // Any map other than 0 gets the count of map 1, so callers check the map number first.
    return map == 0 ? CGameOptions::kMap0Buttons : CGameOptions::kMap1Buttons;
}

// Reads an integer key, the current value as default, without writing it back.
template <class T> void ReadKey(const char* section, const char* key, T& value)
{
    value = T(SettingsSerializer::ReadInt(section, key, int(value), true));
}

// "<prefix><index>", the keys of the minigame arrays.
struct IndexedKey
{
    // Prefix "Special" with index 3 gives "Special3". The text lives only as long as the object,
    // so a temporary's text must be used within the same statement.
    char text[32];
    IndexedKey(const char* prefix, int index) { std::snprintf(text, sizeof(text), "%s%d", prefix, index); }
};

// Indexed by button number. The last two buttons have no icon, and the lookup turns their null
// into an empty string.
constexpr const char* kButtonIcons[CGameOptions::kButtonCount] = {
    "ui_button_a", "ui_button_b", "ui_button_x", "ui_button_y", "ui_button_black",
    "ui_button_white", "ui_LButton", "ui_RButton", nullptr, nullptr,
};
} // namespace

int32_t CScopedPause::s_nCount = 0;

CScopedPause::CScopedPause()
{
    // The test comes before the increment, so only the outermost guard pauses. With two nested
    // guards the count goes 0, 1, 2, 1, 0 and the application sees one pause and one resume.
    if (s_nCount == 0 && g_pAppBase)
        g_pAppBase->SetPaused(1, 0);
    ++s_nCount;
}

CScopedPause::~CScopedPause()
{
    // Counted down before the test, so the guard that brings the count to 0 resumes.
    --s_nCount;
    if (s_nCount == 0 && g_pAppBase)
        g_pAppBase->SetPaused(0, 0);
}

CGameOptions::CGameOptions()
{
    SetControlScheme(1);
    Load();
    LoadDifficultyModifiers();
    if (m_fBrightness > 3.0f || m_fBrightness < 0.1f)
        m_fBrightness = 1.0f;
}

CGameOptions::~CGameOptions()
{
    Save();
}

void CGameOptions::LoadDefaults()
{
    m_nEffectsVolume = 80;
    m_nMusicVolume = 80;
    m_nMovieVolume = 80;
    m_nVoiceVolume = 80;
    m_fBrightness = 1.0f;
    m_nCombatDifficulty = m_nCombatDifficultyInForce = 1;
    m_nMinigameDifficulty = m_nMinigameDifficultyInForce = 1;
    m_nSubtitles = 2;
    m_bRumble = 1;
    m_nMiniMapMode = 1;
    m_nShellChapter = 1;
    m_bSaveSortAscending = 0;
    m_nSoundStartValue = 0;
    m_bAudioFlag1 = m_bAudioFlag2 = 0;
    m_nDifficultyKind1 = 1;
    m_nFloatingTextOption = 1;
    m_bFeedbackFlag2 = 1;
    m_bFeedbackFlag3 = 0;
    m_bGore = IsGoreAvailable() ? 1 : 0;
    m_bPanelFlag = 0;
    m_nMinigameStatus = 0;
    m_nHintCounter = 0;
    // These three arrays come from the store even here, with -1 for a missing entry. RecordUnlock
    // takes -1 as a free slot, and any score from 0 up beats it. Calling this again drops array
    // changes that were not yet written.
    for (int32_t i = 0; i < kSpecialCount; ++i)
        m_aSpecial[i] = SettingsSerializer::ReadInt("Minigame", IndexedKey("Special", i).text, -1, true);
    for (int32_t i = 0; i < kUnlockedCount; ++i)
        m_aUnlocked[i] = SettingsSerializer::ReadInt("Minigame", IndexedKey("Unlocked", i).text, -1, true);
    for (int32_t i = 0; i < kHighScoreCount; ++i)
        m_aHighScores[i] = SettingsSerializer::ReadInt("Minigame", IndexedKey("HighScore", i).text, -1, true);
    for (int32_t map = 0; map < 2; ++map)
    {
        // Cleared first, because the loop below fills in only buttons that have a function. On map
        // 0, function 2 gets button 9, so button 9 points back to 2, while buttons 4 and 8 stay at
        // -1.
        std::fill(std::begin(m_aButtonFunction[map]), std::end(m_aButtonFunction[map]), -1);
        for (int32_t function = 0; function < kFunctionCount; ++function)
        {
            const int32_t button = kDefaultFunctionButton[map][function];
            m_aFunctionButton[map][function] = button;
            if (button >= 0)
                m_aButtonFunction[map][button] = function;
        }
    }
}

void CGameOptions::Load()
{
    // Has to run first: each read below falls back on the value the member holds at that moment.
    LoadDefaults();
    ReadKey("Sound", "SoundFXVolume", m_nEffectsVolume);
    ReadKey("Sound", "MusicVolume", m_nMusicVolume);
    ReadKey("Sound", "MovieVolume", m_nMovieVolume);
    ReadKey("Sound", "VoiceVolume", m_nVoiceVolume);
    ReadKey("Difficulty", "Combat", m_nCombatDifficulty);
    ReadKey("Difficulty", "Minigame", m_nMinigameDifficulty);
    // The read changes only the current value, so the one in force is brought level by hand, as is
    // done for combat at the end.
    m_nMinigameDifficultyInForce = m_nMinigameDifficulty;
    ReadKey("Feedback", "Subtitles", m_nSubtitles);
    ReadKey("Feedback", "Rumble", m_bRumble);
    ReadKey("Feedback", "MiniMapMode", m_nMiniMapMode);
    if (IsGoreAvailable())
        ReadKey("Feedback", "Gore", m_bGore);
    ReadKey("Game", "ShellChapter", m_nShellChapter);
    ReadKey("Game", "SaveGameSortAscending", m_bSaveSortAscending);
    ReadKey("Minigame", "MGStatus", m_nMinigameStatus);
    // Placed after the subtitle key is read, because a nonzero NoSound overrides that key.
    if (SettingsSerializer::ReadInt("Sound", "NoSound", 0, true))
        m_nSubtitles = 0;
    m_nCombatDifficultyInForce = m_nCombatDifficulty;
}

bool CGameOptions::Save()
{
    // Difficulty 3 is never stored: the file keeps the values in force, and the game returns to 3 after.
    const bool forced = m_nCombatDifficulty == 3;
    if (forced)
        RestoreDifficultySettings();
    // One read of the settings file for all of them: a save writes these back every time.
    SettingsSerializer::WriteBatch batch;
    batch.AddInt("Sound", "SoundFXVolume", int(m_nEffectsVolume));
    batch.AddInt("Sound", "MusicVolume", int(m_nMusicVolume));
    batch.AddInt("Sound", "MovieVolume", int(m_nMovieVolume));
    batch.AddInt("Sound", "VoiceVolume", int(m_nVoiceVolume));
    batch.AddInt("Difficulty", "Combat", m_nCombatDifficulty);
    batch.AddInt("Difficulty", "Minigame", m_nMinigameDifficulty);
    batch.AddInt("Feedback", "Subtitles", m_nSubtitles);
    batch.AddInt("Feedback", "Rumble", m_bRumble);
    batch.AddInt("Feedback", "MiniMapMode", m_nMiniMapMode);
    // When gore is unavailable the key is left alone, so a choice stored earlier survives.
    if (IsGoreAvailable())
        batch.AddInt("Feedback", "Gore", m_bGore);
    batch.AddInt("Minigame", "MGStatus", int(m_nMinigameStatus));
    for (int32_t i = 0; i < kSpecialCount; ++i)
        batch.AddInt("Minigame", IndexedKey("Special", i).text, m_aSpecial[i]);
    for (int32_t i = 0; i < kUnlockedCount; ++i)
        batch.AddInt("Minigame", IndexedKey("Unlocked", i).text, m_aUnlocked[i]);
    const bool written = batch.Commit();
    if (forced)
    {
        // The order decides the result. With combat back at 1, the minigame call still sees a
        // combat value other than 3, so it keeps the current minigame value as the one in force
        // and selects 2; only then does combat go to 3. In reverse order the minigame value would
        // become 3.
        SetMinigameDifficulty(3);
        SetCombatDifficulty(3);
    }
    return written;
}

void CGameOptions::SetCombatDifficulty(int32_t value)
{
    if (value == 3)
    {
        // A repeated call with 3 must not overwrite the value to return to: going 1, 3, 3 leaves 1
        // in force.
        if (m_nCombatDifficulty != 3)
            m_nCombatDifficultyInForce = m_nCombatDifficulty;
        m_nCombatDifficulty = 3;
        return;
    }
    m_nCombatDifficulty = m_nCombatDifficultyInForce = value;
}

void CGameOptions::SetMinigameDifficulty(int32_t value)
{
    if (value != 3)
    {
        m_nMinigameDifficulty = m_nMinigameDifficultyInForce = value;
        return;
    }
    // With combat already at 3 the minigame value follows it, and the value in force is left as it
    // was.
    if (m_nCombatDifficulty == 3)
    {
        m_nMinigameDifficulty = 3;
        return;
    }
    m_nMinigameDifficultyInForce = m_nMinigameDifficulty;
    m_nMinigameDifficulty = 2;
}

void CGameOptions::RestoreDifficultySettings()
{
    // After combat went from 1 to 3 this brings back 1. When combat is not at 3 its two values are
    // equal and nothing changes for it.
    m_nCombatDifficulty = m_nCombatDifficultyInForce;
    m_nMinigameDifficulty = m_nMinigameDifficultyInForce;
}

void CGameOptions::LoadDifficultyModifiers()
{
    C2DA table(CResRef("diffmodify"), 0);
    // Without the table the modifier arrays keep what they held. The row number is the difficulty
    // value that indexes them.
    if (!table.Load2DArray())
        return;
    for (int32_t row = 0; row < kDifficultyCount; ++row)
    {
        table.GetFloat(row, "DamageToPC", m_afDamageToPlayer[row]);
        table.GetFloat(row, "DamageFromPC", m_afDamageFromPlayer[row]);
        table.GetFloat(row, "Minigame", m_afMinigameModifier[row]);
    }
}

bool CGameOptions::IsGoreAvailable()
{
    // Without the base object or its talk table the answer is false, so options loaded before
    // those exist start with gore off and skip its stored key.
    CQorTlkTable* tlk = g_pQorBase ? g_pQorBase->GetTlkTable() : nullptr;
    return tlk && tlk->GetLanguageNumber() == 0;
}

void CGameOptions::SetControlScheme(int32_t scheme)
{
    // Anything outside 0 to 2 becomes 3, so 7 is stored as 3. Only scheme 0 has an icon of its
    // own.
    m_nControlScheme = (scheme >= 0 && scheme <= 2) ? scheme : 3;
    m_sControlSchemeIcon = CResRef(m_nControlScheme == 0 ? "ctrl_stand" : "ctrl_stype");
}

const char* CGameOptions::GetButtonIconName(int32_t button)
{
    if (button < 0 || button >= kButtonCount || !kButtonIcons[button])
        return "";
    return kButtonIcons[button];
}

int32_t CGameOptions::GetHighScore(int32_t mission) const
{
    return mission >= 0 && mission < kHighScoreCount ? m_aHighScores[mission] : -1;
}

bool CGameOptions::RecordHighScore(int32_t mission, int32_t score)
{
    bool better = false;
    if (mission >= 0 && mission < kHighScoreCount && score > m_aHighScores[mission])
    {
        m_aHighScores[mission] = score;
        // Written directly, because the batch in Save does not include the high scores.
        SettingsSerializer::WriteInt("Minigame", IndexedKey("HighScore", mission).text, score);
        better = true;
    }
    Save();
    return better;
}

bool CGameOptions::IsMiniGameUnlocked(int32_t mission) const
{
    // This switch is read on every call and wins over the range check too.
    if (SettingsSerializer::ReadInt("Debug", "MiniGamesUnlocked", 0, true))
        return true;
    // Each mission owns one bit: mission 5 tests the value 32. The limit of 32 keeps the shift
    // within the width of the type.
    return mission >= 0 && mission < 32 && (m_nMinigameStatus & (1u << mission)) != 0;
}

int32_t CGameOptions::UnlockMiniGame(int32_t mission)
{
    if (mission < 0 || mission >= 32)
        return 0;
    m_nMinigameStatus |= 1u << mission;
    Save();
    return 1;
}

int32_t CGameOptions::RecordUnlock(int32_t value)
{
    // Slots fill from the front, so a known value is met before the first free slot. With 7 in
    // slot 0, recording 9 gives slot 1, and recording 9 again gives 1 once more. A full list gives
    // -1. Nothing is written here; the next Save stores the array.
    for (int32_t i = 0; i < kUnlockedCount; ++i)
    {
        if (m_aUnlocked[i] == value)
            return i;
        if (m_aUnlocked[i] == -1)
        {
            m_aUnlocked[i] = value;
            return i;
        }
    }
    return -1;
}

void CGameOptions::SetButtonMapping(int32_t map, int32_t function, int32_t button)
{
    if (map < 0 || map > 1 || function < 0 || function >= kFunctionCount)
        return;
    if (button < 0 || button >= ButtonCount(map))
    {
        m_aFunctionButton[map][function] = -1;
        return;
    }
    m_aFunctionButton[map][function] = button;
    m_aButtonFunction[map][button] = function;
}

int32_t CGameOptions::GetButtonMapping(int32_t map, int32_t function) const
{
    if (map < 0 || map > 1 || function < 0 || function >= kFunctionCount)
        return -1;
    return m_aFunctionButton[map][function];
}

int32_t CGameOptions::GetButtonControl(int32_t map, int32_t button) const
{
    if (map < 0 || map > 1 || button < 0 || button >= ButtonCount(map))
        return -1;
    // Goes from button to function to control: by default button 2 on map 0 has function 1, whose
    // control is 5. A button without a function passes -1 on, which comes back as -1.
    return GetVirtualButtonControl(m_aButtonFunction[map][button]);
}

int32_t CGameOptions::GetVirtualButtonControl(int32_t function)
{
    // Indexed by function. The values are not a fixed offset: function 8 gives 15 and function 9
    // gives 14.
    static constexpr int32_t kControls[kFunctionCount] = {4, 5, 6, 7, 8, 9, 12, 13, 15, 14};
    if (function < 0 || function >= kFunctionCount)
        return -1;
    return kControls[function];
}

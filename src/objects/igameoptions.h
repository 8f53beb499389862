// IGameOptions: interface for the player's settings as the game reads them (implemented in app/,
// CGameOptions).
#pragma once

#include <cstdint>

class IGameOptions
{
public:
    virtual ~IGameOptions() = default;

    // The subtitle setting: nonzero shows spoken lines as text.
    virtual int32_t GetSubtitles() const = 0;
    // The combat difficulty setting (0 easiest); ground piles drift toward the player only below 2.
    virtual int32_t GetCombatDifficulty() const = 0;
    // What the player's damage taken is multiplied by at the chosen difficulty (1 with no table for it).
    virtual float GetDamageTakenFactor() const { return 1.0f; }
    // What the damage the player deals is multiplied by at the chosen difficulty (1 with no table for it).
    virtual float GetDamageDealtFactor() const { return 1.0f; }
    // How weakly the player camera swings behind the player (0 the strongest pull).
    virtual int32_t GetCameraFollow() const { return 0; }
    // Whether gore shows; effects take their low-gore models while it is 0.
    virtual int32_t GetGore() const { return 1; }
    // Which feedback floating texts show: 0 none, 1 the player's, 2 also the active henchman's, 3 also
    // those of creatures fighting beside the player.
    virtual int32_t GetFloatingTextOption() const { return 1; }
    // Whether the style flash plays when the player picks a style (at least 1: it plays).
    virtual int32_t GetStyleFlashOption() const { return 1; }
    // The minigame difficulty setting, and the combat difficulty the difficulty screen put in force (not
    // saved).
    virtual int32_t GetMinigameDifficulty() const { return 1; }
    virtual int32_t GetCombatDifficultyInForce() const { return GetCombatDifficulty(); }
    // Sets unlock bit 0..31 of the minigame missions and saves the settings; 0 for another bit.
    virtual int32_t UnlockMiniGame(int32_t /*mission*/) { return 0; }
    // Records a number once in the list of collected items; its slot, -1 when the list is full.
    virtual int32_t AddCollectedItem(int32_t /*number*/) { return -1; }
    // The minimap's size (0 hidden, 1 small, 2 large), kept across areas and written with the settings.
    virtual int32_t GetMiniMapMode() const { return 1; }
    virtual void SetMiniMapMode(int32_t /*mode*/) {}
    // The minigame specials: the collected ones (index 0..9, -1 past the last) and the three last chosen
    // for a mission (-1 empty), which the special-weapon select starts with and stores.
    virtual int32_t GetMiniGameCollected(int32_t /*index*/) const { return -1; }
    virtual int32_t GetMiniGameSpecial(int32_t /*index*/) const { return -1; }
    virtual void SetMiniGameSpecial(int32_t /*index*/, int32_t /*value*/) {}
    // Writes the settings file.
    virtual void SaveOptions() {}
};

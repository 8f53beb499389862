// Writers of the minigame's three parameter tables: "mgweapons" (one weapon or projectile kind a row),
// "mgenemies" (one enemy kind a row) and "mgmodels" (a model name and its scale).
//
// The game reads each row of the first two as a chain of cells and stops at the first empty cell, so a
// row whose text cell is empty in the middle would lose every field after it. These writers therefore put
// "*" in an empty text cell of the chain (the sound cells read it back as empty; the impact model treats
// it as none) and "****" only where the game does not read. Rows are given as typed records; the result is
// a table for the 2DA writer (writers/twodawriter.h), which a test may still change cell by cell to build
// a broken row.
#pragma once

#include "writers/twodawriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

// One "mgweapons" row; the comment gives each field's column.
struct MGWeaponRow
{
    std::string label;             // 0, not read by the game
    std::string kind = "AIR_TO_AIR"; // 1: "AIR_TO_AIR", "SPREAD", "MINE", ... (anything else reads as none)
    std::string model;             // 2
    float fireInterval = 0.0f;     // 3 (a DOT row: its companion weapon row)
    int32_t repeat = 0;            // 4
    float valueA = 0.0f;           // 5
    float valueB = 0.0f;           // 6
    float speed = 0.0f;            // 7
    int32_t hitPoints = 1;         // 8
    int32_t contactDamage = 0;     // 9
    std::string fireSound;         // 10, "" written "*"
    std::string deathSound;        // 11, "" written "*"
    std::string impactModel;       // 12, "" written "*" (no impact effect)
    int32_t points = 0;            // 13
    std::string text;              // 14, "" written "*"
    int32_t nameStrRef = -1;       // 16
    int32_t chiCost = 0;           // 17
    std::string icon;              // 18, "" written "*"
    int32_t descStrRef = -1;       // 19
};

// One "mgenemies" row.
struct MGEnemyRow
{
    std::string label;             // 0, not read by the game
    std::string model;             // 1
    int32_t behaviour = 0;         // 2
    int32_t hitPoints = 1;         // 3
    int32_t contactDamage = 0;     // 4
    int32_t primaryWeapon = -1;    // 5: "mgweapons" row, -1 none
    int32_t secondaryWeapon = -1;  // 6
    std::string deathSound;        // 7, "" written "*"
    int32_t points = 0;            // 8
    int32_t tallyScore = 0;        // 9: negative makes the enemy a friendly
    std::string deathEffect;       // 10, "" written "*"
    std::string loopSound;         // 11, "" written "*"
    std::string tag = "NONE";      // 12: "BODY", "MIND", "SPIRIT", anything else 0
};

struct MGModelRow
{
    std::string model;             // 0
    float scale = 1.0f;            // 1
};

// The column labels the sample tables use (column 0 first).
const std::vector<std::string>& MGWeaponColumns();
const std::vector<std::string>& MGEnemyColumns();

TwoDATable BuildMGWeaponsTable(const std::vector<MGWeaponRow>& rows);
TwoDATable BuildMGEnemiesTable(const std::vector<MGEnemyRow>& rows);
TwoDATable BuildMGModelsTable(const std::vector<MGModelRow>& rows);

// A float as the tables write it: the shortest text that reads back as the same value ("0.3", "60").
std::string MGFloatText(float value);

} // namespace veskwriters

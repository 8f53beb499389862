/*
 * Turns typed row records into 2DA tables for weapons, enemies and models. Each builder sets the
 * column labels, then adds one row of text cells per record in input order. Empty text that would
 * break the game's read chain passes through ChainText, and numbers go through std::to_string or
 * MGFloatText. No value is checked: an unknown kind or a weapon number without a row is written as
 * given.
 */
#include "writers/mgtablewriter.h"

#include <cstdio>
#include <cstdlib>

namespace veskwriters
{

namespace
{

// An empty text cell inside a read chain: "*" keeps the chain going.
std::string ChainText(const std::string& text)
{
    return text.empty() ? std::string("*") : text;
}

} // namespace

std::string MGFloatText(float value)
{
    // Nine significant digits are enough to restore a finite float, so the loop finds an exact
    // text by then: 1.23 fails as "1" and "1.2" and stops at "1.23". A NaN never compares equal
    // and leaves with the nine-digit attempt. With %g a round number can come out in exponent
    // form, as 60 does with "6e+01".
    char text[32];
    for (int precision = 1; precision <= 9; ++precision)
    {
        std::snprintf(text, sizeof(text), "%.*g", precision, double(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    return text;
}

const std::vector<std::string>& MGWeaponColumns()
{
    static const std::vector<std::string> columns = {
        "Label",    "Kind",       "Model",     "FireInterval", "Repeat",      "ValueA", "ValueB",
        "Speed",    "HitPoints",  "ContactDamage", "FireSound", "DeathSound", "ImpactModel",
        "Points",   "Text",       "Spare",     "NameStrRef",   "ChiCost",     "Icon",   "DescStrRef"};
    return columns;
}

const std::vector<std::string>& MGEnemyColumns()
{
    static const std::vector<std::string> columns = {
        "Label",  "Model",  "Behaviour", "HitPoints",   "ContactDamage", "PrimaryWeapon", "SecondaryWeapon",
        "DeathSound", "Points", "TallyScore", "DeathEffect", "LoopSound", "Tag"};
    return columns;
}

TwoDATable BuildMGWeaponsTable(const std::vector<MGWeaponRow>& rows)
{
    TwoDATable table;
    table.columns = MGWeaponColumns();
    // Cells meet their columns by position alone, so a field added or moved here needs the same
    // change in MGWeaponColumns. Column 15, "Spare", has no field in the record and gets the empty
    // literal.
    for (const MGWeaponRow& row : rows)
        table.Row({row.label.empty() ? std::string("*") : row.label,
                   ChainText(row.kind),
                   row.model,
                   MGFloatText(row.fireInterval),
                   std::to_string(row.repeat),
                   MGFloatText(row.valueA),
                   MGFloatText(row.valueB),
                   MGFloatText(row.speed),
                   std::to_string(row.hitPoints),
                   std::to_string(row.contactDamage),
                   ChainText(row.fireSound),
                   ChainText(row.deathSound),
                   ChainText(row.impactModel),
                   std::to_string(row.points),
                   ChainText(row.text),
                   "",
                   std::to_string(row.nameStrRef),
                   std::to_string(row.chiCost),
                   ChainText(row.icon),
                   std::to_string(row.descStrRef)});
    return table;
}

TwoDATable BuildMGEnemiesTable(const std::vector<MGEnemyRow>& rows)
{
    TwoDATable table;
    table.columns = MGEnemyColumns();
    // The two weapon cells are row numbers of the weapons table, so reordering the weapon records
    // changes what they point at.
    for (const MGEnemyRow& row : rows)
        table.Row({row.label.empty() ? std::string("*") : row.label,
                   ChainText(row.model),
                   std::to_string(row.behaviour),
                   std::to_string(row.hitPoints),
                   std::to_string(row.contactDamage),
                   std::to_string(row.primaryWeapon),
                   std::to_string(row.secondaryWeapon),
                   ChainText(row.deathSound),
                   std::to_string(row.points),
                   std::to_string(row.tallyScore),
                   ChainText(row.deathEffect),
                   ChainText(row.loopSound),
                   ChainText(row.tag)});
    return table;
}

TwoDATable BuildMGModelsTable(const std::vector<MGModelRow>& rows)
{
    TwoDATable table;
    table.columns = {"Model", "Scale"};
    // An empty model name stays an empty cell here, without the "*" placeholder.
    for (const MGModelRow& row : rows)
        table.Row({row.model, MGFloatText(row.scale)});
    return table;
}

} // namespace veskwriters

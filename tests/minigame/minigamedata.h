// The minigame data file ("MIN " GFF, "FlyerMinigame") built in code for the minigame tests: one or more
// levels and ships with the fields a test sets; a field left unset is not written.
#pragma once

#include "base/resgff.h"
#include "base/vectormath.h"

#include "support/gffbuilder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mgtest
{

// Strings are unset when empty and the other fields when their optional is empty, so a number of 0
// or a vector at the origin can still be written on purpose. The layout is the exception: it has
// no unset state.
struct LevelSpec
{
    std::string layout = "mgtest";
    // The default is 0, not nullopt, so a plain level does carry a ship index; a test that wants
    // the field absent assigns std::nullopt.
    std::optional<int32_t> shipIndex = 0;
    std::string resumeScript;
    std::string timeLine;
    std::string reticle;
    std::string bombReticle;
    std::optional<float> cameraAngle;
    std::optional<Vector> cameraPosition;
    std::optional<float> farClip;
    std::optional<float> nearClip;
    std::optional<Vector> playerStart;
    std::optional<float> scrollSpeed;
    std::optional<int32_t> enemiesToEnd;
    std::optional<int32_t> friendliesToEnd;
    // (percent, StrRef) pairs of "DamageBarks".
    std::vector<std::pair<int32_t, uint32_t>> damageBarks;
};

// The four integers are written whatever their value; the two names are left out when empty.
struct ShipSpec
{
    int32_t speed = 5;
    int32_t baseArmor = 100;
    int32_t maxArmor = 100;
    int32_t inflictDamage = 10;
    std::string weaponStyle;
    std::string model;
};

struct DataSpec
{
    float speedBase = 10.0f;
    float speedIncrement = 2.0f;
    // Both lists start with one default element: assigning a list replaces it, while push_back on
    // a fresh spec gives two.
    std::vector<LevelSpec> levels{LevelSpec{}};
    std::vector<ShipSpec> ships{ShipSpec{}};
};

// Works top down through handles: a struct or list is first added to its parent, and the handle
// passed to that call is then used for the fields and elements below it.
inline vesktest::Bytes BuildMiniGameData(const DataSpec& spec)
{
    return vesktest::BuildGff("MIN ", [&](CResGFF& gff, const CResStruct& top) {
        CResStruct globals;
        gff.AddStructField(&globals, &top, "Globals", 0);
        gff.WriteFieldFloat(&globals, spec.speedBase, "SpeedBase");
        gff.WriteFieldFloat(&globals, spec.speedIncrement, "SpeedIncrement");

        CResList levels;
        // Added before the loop, so a spec without levels still gives an empty "Levels" list
        // instead of no list. The same holds for "Ships" below.
        gff.AddListField(&levels, &top, "Levels");
        for (const LevelSpec& level : spec.levels)
        {
            CResStruct s;
            gff.AddListElement(&s, &levels, 0);
            if (!level.resumeScript.empty())
                gff.WriteFieldResRef(&s, CResRef(level.resumeScript.c_str()), "ResumeScript");
            // Written without a test: an empty layout becomes an empty resource name, not a
            // missing field.
            gff.WriteFieldResRef(&s, CResRef(level.layout.c_str()), "Layout");
            // Asks whether the optional holds a value, not what the value is, so index 0 is
            // written.
            if (level.shipIndex)
                gff.WriteFieldInt(&s, *level.shipIndex, "ShipIndex");
            if (!level.bombReticle.empty())
                gff.WriteFieldResRef(&s, CResRef(level.bombReticle.c_str()), "ReticleModelBomb");
            if (!level.reticle.empty())
                gff.WriteFieldResRef(&s, CResRef(level.reticle.c_str()), "ReticleModel");
            if (level.cameraAngle)
                gff.WriteFieldFloat(&s, *level.cameraAngle, "CameraAngle");
            if (level.cameraPosition)
                gff.WriteFieldVector(&s, *level.cameraPosition, "CameraPosition");
            if (level.farClip)
                gff.WriteFieldFloat(&s, *level.farClip, "FarClip");
            if (level.nearClip)
                gff.WriteFieldFloat(&s, *level.nearClip, "NearClip");
            if (level.playerStart)
                gff.WriteFieldVector(&s, *level.playerStart, "PlayerStartPos");
            if (level.scrollSpeed)
                gff.WriteFieldFloat(&s, *level.scrollSpeed, "ScrollSpeed");
            if (level.enemiesToEnd)
                gff.WriteFieldInt(&s, *level.enemiesToEnd, "EnemiesToEnd");
            if (level.friendliesToEnd)
                gff.WriteFieldInt(&s, *level.friendliesToEnd, "FriendliesToEnd");
            if (!level.timeLine.empty())
                gff.WriteFieldResRef(&s, CResRef(level.timeLine.c_str()), "TimeLine");
            // Unlike the two outer lists, this one is left out altogether when it has no entries.
            if (!level.damageBarks.empty())
            {
                CResList barks;
                gff.AddListField(&barks, &s, "DamageBarks");
                for (const auto& [percent, text] : level.damageBarks)
                {
                    CResStruct bark;
                    gff.AddListElement(&bark, &barks, 0);
                    // The percentage is a signed integer and the text reference an unsigned one,
                    // hence two write calls: the pair {50, 1234} gives one element with
                    // DamagePercent 50 and DamageText 1234.
                    gff.WriteFieldInt(&bark, percent, "DamagePercent");
                    gff.WriteFieldDword(&bark, text, "DamageText");
                }
            }
        }

        CResList ships;
        gff.AddListField(&ships, &top, "Ships");
        for (const ShipSpec& ship : spec.ships)
        {
            CResStruct s;
            gff.AddListElement(&s, &ships, 0);
            gff.WriteFieldInt(&s, ship.speed, "Speed");
            gff.WriteFieldInt(&s, ship.baseArmor, "BaseArmor");
            gff.WriteFieldInt(&s, ship.maxArmor, "MaxArmor");
            gff.WriteFieldInt(&s, ship.inflictDamage, "InflictDamage");
            if (!ship.weaponStyle.empty())
                gff.WriteFieldResRef(&s, CResRef(ship.weaponStyle.c_str()), "WeaponStyle");
            if (!ship.model.empty())
                gff.WriteFieldResRef(&s, CResRef(ship.model.c_str()), "Model");
        }
    });
}

// A layout text with the rooms at the origin.
inline std::string BuildLayoutText(const std::vector<std::string>& rooms)
{
    // The count comes from the same vector as the lines below it, so the two agree: {"a", "b"}
    // gives "roomcount 2", then "a 0 0 0" and "b 0 0 0".
    std::string text = "beginlayout\nroomcount " + std::to_string(rooms.size()) + "\n";
    for (const std::string& room : rooms)
        text += room + " 0 0 0\n";
    text += "trackcount 0\nobstaclecount 0\nartplaceablecount 0\ndonelayout\n";
    return text;
}

} // namespace mgtest

// CAreaArtFile: an area's ".art" text (3023 "art"): per room section how the world looks while the
// listener is in that room (ocean, fog, bloom, wind, colour ramp, camera, footstep effects, rain), and in
// the section "scene" the grass of the whole scene.
//
// The text is ini-style: "[section]" lines, "key=value" lines, ';' comment lines; section names and keys
// are compared without regard to case, and each is matched whole (a room "hall" does not read the
// section "hall_"). A value that does not parse into its full number of fields leaves the member as it
// was; a missing key leaves the room's default.
#pragma once

#include "base/qorstring.h"
#include "base/vectormath.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CRoom;

// One grass kind as the scene engine takes it.
struct CGrassRecord
{
    char m_szTexture[33] = {};
    float m_fDensity = 0.0f;
    float m_fSize = 0.0f;
    Vector m_vDiffuse;
    Vector m_vAmbient;
    float m_afProbabilities[4] = {0.25f, 0.25f, 0.25f, 0.25f};
    // Near and far fall-off distances, squared.
    float m_afFalloff[2] = {0.0f, 0.0f};
    float m_fSizeVariation = 0.2f;
    float m_fLevel = 0.5f;
    int32_t m_nClumpSize = 4;
    float m_fClumpRadius = 1.0f;
};

class CAreaArtFile
{
public:
    // Reads the text; false for an empty text.
    bool Load(const char* text, size_t size);
    bool HasSection(const char* section) const { return FindSection(section) != nullptr; }
    // The value of a key in a section, or null.
    const char* Find(const char* section, const char* key) const;

    // The room's section into the room (CArea::ParseArtFile); nothing when there is no section.
    void ParseRoom(CRoom& room) const;
    // The grass kinds of the "scene" section, each with its grass id. The record starts with the given
    // fall-off pair (the engine's current one, already squared).
    std::vector<std::pair<int32_t, CGrassRecord>> ParseGrass(const float falloff[2]) const;

private:
    struct Section
    {
        std::string m_sName;
        std::vector<std::pair<std::string, std::string>> m_aKeys;
    };
    const Section* FindSection(const char* section) const;
    // The first value of the key in the section, or null.
    static const char* FindKey(const Section& section, const char* key);

    std::vector<Section> m_aSections;
};

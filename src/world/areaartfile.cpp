/*
 * Reads an area's settings from sectioned key=value text and applies them to rooms and grass
 * kinds. Load must come first: it splits the text into sections with lower-case names and keys,
 * and the lookups then ignore case. ParseRoom takes the section named after the room, and
 * ParseGrass takes the scene section plus the numbered grass sections. A missing key gives a null
 * value, which the small Read helpers take as "leave the target alone", so defaults are whatever
 * the target held before.
 */
#include "world/areaartfile.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "story/beziertrack.h"
#include "world/room.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace
{
std::string Lower(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // plain char above 127 may become.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Carriage returns are stripped along with blanks, so lines ending in CR LF parse like the others.
// Text of nothing but these characters gives an empty view.
std::string_view Trim(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return std::string_view();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Lower(std::string_view text)
{
    return Lower(std::string(text));
}

// A name in lower case, made once per lookup (names are short: no allocation below 64 characters) and
// compared whole against the stored lower-case names.
class LoweredName
{
public:
    explicit LoweredName(const char* text)
    {
        m_nSize = std::strlen(text);
        // Names of up to 63 characters go into the buffer and longer ones into the string. No
        // terminator is written, so Is compares by length.
        char* out = m_nSize < sizeof(m_aBuffer) ? m_aBuffer : (m_sLong.resize(m_nSize), m_sLong.data());
        for (size_t i = 0; i < m_nSize; ++i)
            out[i] = char(std::tolower(static_cast<unsigned char>(text[i])));
        m_pText = out;
    }
    // Copying is barred because m_pText may point into the object's own buffer.
    LoweredName(const LoweredName&) = delete;
    LoweredName& operator=(const LoweredName&) = delete;
    bool Is(const std::string& lower) const
    {
        return lower.size() == m_nSize && std::memcmp(lower.data(), m_pText, m_nSize) == 0;
    }

private:
    char m_aBuffer[64];
    std::string m_sLong;
    const char* m_pText = nullptr;
    size_t m_nSize = 0;
};

// Reads exactly `count` floats or changes nothing: they go to a local array first and reach `out`
// only if all were read. Only counts 1 to 4 and 9 have a format. Text after the last float is
// ignored, so "1 2 3 4" read with a count of 3 gives 1, 2, 3.
bool ReadFloats(const char* value, int count, float* out)
{
    if (value == nullptr)
        return false;
    float v[9] = {};
    static const char* const kFormats[] = {"", "%f", "%f %f", "%f %f %f", "%f %f %f %f",
                                           "", "",   "",      "",         "%f %f %f %f %f %f %f %f %f"};
    const int read =
        std::sscanf(value, kFormats[count], &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]);
    if (read != count)
        return false;
    std::copy(v, v + count, out);
    return true;
}

bool ReadVector(const char* value, Vector& out)
{
    float v[3];
    if (!ReadFloats(value, 3, v))
        return false;
    out = {v[0], v[1], v[2]};
    return true;
}

// Unlike ReadFloats, a key that is present but holds no number sets 0, since atof returns 0 for
// it.
void ReadFloat(const char* value, float& out)
{
    if (value != nullptr)
        out = float(std::atof(value));
}

void ReadInt(const char* value, int32_t& out)
{
    if (value != nullptr)
        out = std::atoi(value);
}

// Any non-zero integer becomes 1, so "2" and "-1" both switch the flag on, while a word such as
// "true" reads as 0.
void ReadFlag(const char* value, int32_t& out)
{
    if (value != nullptr)
        out = std::atoi(value) != 0 ? 1 : 0;
}

void ReadName(const char* value, CResRef& out)
{
    if (value != nullptr)
        out = CResRef(CQorString(value));
}

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

// The "Footstep" column of a surface-material row.
CResRef SurfaceFootstep(int32_t row)
{
    C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(0) : nullptr;
    CQorString name;
    if (table == nullptr || !table->GetString(row, "Footstep", name))
        return CResRef();
    return CResRef(name);
}
} // namespace

// Earlier sections are dropped even when the new text is rejected, and with them go the pointers
// Find returned. Any non-empty text counts as loaded, even if it holds no section.
bool CAreaArtFile::Load(const char* text, size_t size)
{
    m_aSections.clear();
    if (text == nullptr || size == 0)
        return false;
    Section* current = nullptr;
    size_t pos = 0;
    while (pos < size)
    {
        size_t end = pos;
        while (end < size && text[end] != '\n' && text[end] != '\0')
            ++end;
        const std::string_view line = Trim(std::string_view(text + pos, end - pos));
        pos = end + 1;
        // A semicolon starts a comment only at the beginning of a line; further on it is part of
        // the value.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[')
        {
            // "[Room ]x" gives "room": the bracket is at 6, so five characters are taken and then
            // trimmed. Without a closing bracket the rest of the line is the name.
            const size_t close = line.find(']');
            m_aSections.push_back(
                {Lower(Trim(
                     line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1))),
                 {}});
            // Taken anew after each push_back, because growth of the vector may move the sections.
            current = &m_aSections.back();
            continue;
        }
        // The line splits at its first equals sign, so a value may contain more of them. Lines
        // without one, or ahead of the first section, are dropped.
        const size_t equals = line.find('=');
        if (current != nullptr && equals != std::string_view::npos)
            current->m_aKeys.emplace_back(Lower(Trim(line.substr(0, equals))),
                                          std::string(Trim(line.substr(equals + 1))));
    }
    return true;
}

// If two sections share a name, the first one is found.
const CAreaArtFile::Section* CAreaArtFile::FindSection(const char* section) const
{
    const LoweredName name(section != nullptr ? section : "");
    for (const Section& s : m_aSections)
    {
        if (name.Is(s.m_sName))
            return &s;
    }
    return nullptr;
}

// The result points into the stored value and is good only while the sections are unchanged. The
// first of duplicate keys wins, and null means absent, which differs from a key with an empty
// value.
const char* CAreaArtFile::FindKey(const Section& section, const char* key)
{
    const LoweredName wanted(key);
    for (const auto& entry : section.m_aKeys)
    {
        if (wanted.Is(entry.first))
            return entry.second.c_str();
    }
    return nullptr;
}

const char* CAreaArtFile::Find(const char* section, const char* key) const
{
    const Section* s = FindSection(section);
    return s != nullptr ? FindKey(*s, key) : nullptr;
}

// A room without a section is left entirely as it was, camera and footsteps included. With a
// section, most missing keys keep the room's value, but the fade time, camera settings and
// footstep names are set anew.
void CAreaArtFile::ParseRoom(CRoom& room) const
{
    const CQorString name = room.GetName();
    const Section* section = FindSection(name.CStr());
    if (section == nullptr)
        return;
    auto value = [&](const char* key) { return FindKey(*section, key); };

    ReadFloats(value("windvariation"), 2, room.m_afWindVariation);
    ReadVector(value("winddirection"), room.m_vWindDirection);
    ReadFloat(value("windgustmultiplier"), room.m_fWindGustFactor);
    ReadFloat(value("FogNear"), room.m_fFogNear);
    ReadFloat(value("fogfar"), room.m_fFogFar);
    ReadVector(value("fogcolor"), room.m_vFogColor);
    ReadFlag(value("fogenabled"), room.m_bFogEnabled);
    ReadFloat(value("WindUpdate"), room.m_fWindGustPeriod);
    float flare[4];
    // The fourth number goes to the front: "1 2 3 4" is stored as 4, 1, 2, 3.
    if (ReadFloats(value("pixelflarethreshold"), 4, flare))
    {
        room.m_afBloom[0] = flare[3];
        std::copy(flare, flare + 3, room.m_afBloom + 1);
    }
    ReadName(value("AmpFile"), room.m_ColorRamp);
    room.m_fFadeTime = 1.0f;
    ReadFloat(value("FadeTime"), room.m_fFadeTime);
    ReadFlag(value("oceanEnabled"), room.m_bOceanEnabled);
    ReadFloat(value("OceanTiling"), room.m_fOceanTiling);
    ReadFloat(value("oceanHeight"), room.m_fOceanHeight);
    ReadName(value("oceanCubemap"), room.m_OceanCubeMap);
    ReadName(value("oceanBumpMap"), room.m_OceanBumpMap);
    ReadVector(value("oceanAmbient"), room.m_vOceanAmbient);
    ReadVector(value("oceanDiffuse"), room.m_vOceanDiffuse);
    ReadFloat(value("oceanFresnel"), room.m_fOceanFresnel);
    ReadFloats(value("oceanFalloff"), 2, room.m_afOceanClip);
    ReadFloats(value("oceanwavedirx"), 4, room.m_afWaveX);
    ReadFloats(value("oceanwavediry"), 4, room.m_afWaveY);
    ReadFloats(value("oceanwavefreqs"), 4, room.m_afWaveFrequencies);
    ReadFloats(value("oceanwaveheights"), 4, room.m_afWaveHeights);
    ReadFloats(value("oceanwaveoffsets"), 4, room.m_afWaveOffsets);
    float scroll[2];
    // The two numbers are stored in swapped order: "0.1 0.2" gives 0.2, 0.1.
    if (ReadFloats(value("oceanuvdir"), 2, scroll))
    {
        room.m_afOceanScroll[0] = scroll[1];
        room.m_afOceanScroll[1] = scroll[0];
    }
    // Reading through ReadFloats keeps the old speed when the text is not a number, where
    // ReadFloat would set 0.
    ReadFloats(value("oceanuvspeed"), 1, &room.m_fOceanScrollSpeed);
    ReadVector(value("oceanminimum"), room.m_vOceanMinimum);
    ReadVector(value("oceanmaximum"), room.m_vOceanMaximum);

    // Camera settings replace the room's previous ones.
    auto camera = std::make_unique<CAreaCameraTrack>();
    // The track exists only if this key does; without it, points and the track settings below are
    // not read.
    if (const char* count = value("CamPointCount"))
    {
        camera->m_pTrack = std::make_unique<CBezierTrack>();
        // Only the points the section holds are read: a count beyond the last point given, or one of 0 or
        // below, reads up to the last point there is, so a wild count costs nothing.
        int32_t present = 0;
        for (const auto& entry : section->m_aKeys)
        {
            const std::string& key = entry.first;
            // One to nine digits may follow "campoint", which keeps atoi and the added 1 within
            // int32_t. The digit test below also rejects "campointcount" itself.
            if (key.size() <= 8 || key.compare(0, 8, "campoint") != 0 || key.size() > 8 + 9)
                continue;
            if (key.find_first_not_of("0123456789", 8) != std::string::npos)
                continue;
            present = std::max(present, std::atoi(key.c_str() + 8) + 1);
        }
        const int32_t asked = std::atoi(count);
        // If the last point given is CamPoint3, present is 4: a count of 2 reads two points, while
        // 10 or 0 reads four.
        const int32_t points = asked > 0 && asked < present ? asked : present;
        bool havePrevious = false;
        float previous[9] = {};
        for (int32_t i = 0; i < points; ++i)
        {
            char key[32];
            std::snprintf(key, sizeof(key), "CamPoint%d", i);
            const char* line = value(key);
            // A gap in the numbering is passed over, as is a malformed point, so the next curve
            // joins the good points on either side.
            if (line == nullptr)
                continue;
            float point[9];
            if (!ReadFloats(line, 9, point))
            {
                QOR_WARNING_F(".art file for room %s has badly formed CamPoint%d (need 9 floats)",
                              name.CStr(), i);
                continue;
            }
            // Each point holds a position and two offsets from it. A curve leaves the previous
            // point by its third triple and arrives by the second triple of this one. With x
            // values 0 and 10, offsets 1 and -2, the control points are 0, 1, 8, 10. N good points
            // thus make N - 1 curves.
            if (havePrevious)
            {
                const Vector p0{previous[0], previous[1], previous[2]};
                const Vector b0{previous[6], previous[7], previous[8]};
                const Vector p1{point[0], point[1], point[2]};
                const Vector a1{point[3], point[4], point[5]};
                camera->m_pTrack->AddCurve(p0, p0 + b0, p1 + a1, p1);
            }
            std::copy(point, point + 9, previous);
            havePrevious = true;
        }
        CBezierTrack& track = *camera->m_pTrack;
        ReadInt(value("CamStationary"), track.m_bStationary);
        ReadInt(value("CamTargetType"), track.m_nTargetType);
        ReadFloat(value("CamTargetDistance"), track.m_fTargetDistance);
        ReadFloat(value("CamTargetDistanceMin"), track.m_fTargetDistanceMin);
        ReadFloat(value("CamStartPosition"), track.m_fProgress);
        ReadVector(value("CamPathOffset"), track.m_vPathOffset);
    }
    ReadInt(value("CamAllowFirstPerson"), camera->m_bAllowFirstPerson);
    ReadFloat(value("CamTransTime"), camera->m_fTransitionTime);
    if (const char* transitions = value("CamTransitions"))
    {
        int a = 0;
        int b = 0;
        // Both numbers must parse, or both defaults stay.
        if (std::sscanf(transitions, "%d %d", &a, &b) == 2)
        {
            camera->m_anTransitions[0] = a;
            camera->m_anTransitions[1] = b;
        }
    }
    auto clamped = [&](const char* key, float& member, float low, float high)
    {
        if (const char* v = value(key))
        {
            // A value that is not a number keeps the default; anything else is brought into range.
            const float read = float(std::atof(v));
            // Clamp would let a NaN through, as both its comparisons are false for it. Text
            // without a number reads as 0 and ends up at the nearest bound, so for CamFOV it gives
            // 10.
            if (!std::isnan(read))
                member = Clamp(read, low, high);
        }
    };
    clamped("CamTargetOffset", camera->m_fTargetOffset, 0.0f, 10.0f);
    clamped("CamDistance", camera->m_fDistance, 1.0f, 10.0f);
    clamped("CamHeight", camera->m_fHeight, 1.0f, 100.0f);
    clamped("CamHeightMax", camera->m_fHeightMax, 1.0f, 100.0f);
    ReadInt(value("CamGroundFollow"), camera->m_bGroundFollow);
    clamped("CamFOV", camera->m_fFieldOfView, 10.0f, 160.0f);
    // The whole object is replaced, so a camera key missing here falls back to the
    // CAreaCameraTrack default, not to the room's earlier value.
    room.m_pCameraSettings = std::move(camera);

    // The surface table is consulted only when the key is missing; the splash below follows the
    // same rule with another row.
    if (const char* dust = value("FootstepDust"))
        ReadName(dust, room.m_FootstepDust);
    else
        room.m_FootstepDust = SurfaceFootstep(1);
    if (const char* splash = value("FootstepSplash"))
        ReadName(splash, room.m_FootstepSplash);
    else
        room.m_FootstepSplash = SurfaceFootstep(11);
    ReadName(value("Raining"), room.m_RainModelName);
}

std::vector<std::pair<int32_t, CGrassRecord>> CAreaArtFile::ParseGrass(const float falloff[2]) const
{
    std::vector<std::pair<int32_t, CGrassRecord>> kinds;
    CGrassRecord record;
    // The caller's values are stored as they come, whereas distances from a grass section are
    // squared first: "5 10" becomes 25 and 100.
    record.m_afFalloff[0] = falloff[0];
    record.m_afFalloff[1] = falloff[1];
    // The texture is shared by all kinds; a name too long for the array is cut and still
    // terminated.
    if (const char* texture = Find("scene", "grasstexture"))
        std::snprintf(record.m_szTexture, sizeof(record.m_szTexture), "%s", texture);
    int32_t count = 0;
    ReadInt(Find("scene", "grasscount"), count);
    int32_t id = 0;
    // One record and one id serve every kind in turn: a kind lacking a key inherits the previous kind's.
    for (int32_t i = 0; i < count && i < 100; ++i)
    {
        char section[16];
        // The number is padded to two digits, as in Grass07, and the limit of 100 keeps it there.
        // A missing section still uses up its number: with a count of 3 and no Grass01, Grass00
        // and Grass02 are read.
        std::snprintf(section, sizeof(section), "Grass%.2d", i);
        const Section* found = FindSection(section);
        if (found == nullptr)
            continue;
        auto value = [&](const char* key) { return FindKey(*found, key); };
        ReadInt(value("grassid"), id);
        ReadVector(value("grassdiffuse"), record.m_vDiffuse);
        ReadVector(value("grassambient"), record.m_vAmbient);
        ReadFloat(value("grasssize"), record.m_fSize);
        ReadFloat(value("grasssize_rand"), record.m_fSizeVariation);
        ReadFloat(value("grassdensity"), record.m_fDensity);
        ReadFloats(value("grassprobability"), 4, record.m_afProbabilities);
        float distances[2];
        if (ReadFloats(value("grassfalloff"), 2, distances))
        {
            record.m_afFalloff[0] = distances[0] * distances[0];
            record.m_afFalloff[1] = distances[1] * distances[1];
        }
        ReadFloat(value("GrasssParselevel"), record.m_fLevel);
        ReadInt(value("GrasssParseclumpsize"), record.m_nClumpSize);
        ReadFloat(value("GrasssParseclumpradius"), record.m_fClumpRadius);
        // The list gets a copy, so later changes to the shared record do not reach kinds already
        // added. Kinds without their own grassid repeat the previous id, or 0 at the start.
        kinds.emplace_back(id, record);
    }
    return kinds;
}

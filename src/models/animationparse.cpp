// The header lines of a text animation block.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/qordebug.h"
#include "models/modelrecords.h"
#include "platform/crt/crt.h"

namespace
{
// The keyword is skipped with %*s. The target is written last, so a failed read leaves the old
// value; sscanf accepts "inf" and "nan", hence the finite test.
bool ReadSeconds(const char* line, float* out)
{
    float value = 0.0f;
    if (std::sscanf(line, "%*s %f", &value) != 1 || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// Whatever is not zero becomes 1: "sensitive 5" stores 1.
bool ReadSwitch(const char* line, uint8_t* out)
{
    int value = 0;
    if (std::sscanf(line, "%*s %d", &value) != 1)
        return false;
    *out = uint8_t(value != 0);
    return true;
}
} // namespace

// Gives 1 only when the line was taken.
int Animation::ParseLine(const char* line)
{
    char keyword[32] = {};
    if (!line || std::sscanf(line, "%31s", keyword) != 1)
        return 0;
    bool read = false;
    if (crt::stricmp(keyword, "animlength") == 0 || crt::stricmp(keyword, "length") == 0)
        read = ReadSeconds(line, &m_fLength);
    else if (crt::stricmp(keyword, "transtime") == 0)
        read = ReadSeconds(line, &m_fTransitionTime);
    else if (crt::stricmp(keyword, "animroot") == 0)
    {
        // Reading into a zeroed buffer first keeps the old root on failure and clears its tail on
        // success. The field must hold at least 32 bytes for %31s.
        char name[sizeof(m_szAnimRoot)] = {};
        read = std::sscanf(line, "%*s %31s", name) == 1;
        if (read)
            std::memcpy(m_szAnimRoot, name, sizeof(m_szAnimRoot));
    }
    else if (crt::stricmp(keyword, "isGobAnimation") == 0)
        read = ReadSwitch(line, &m_bGobAnimation);
    else if (crt::stricmp(keyword, "sensitive") == 0)
        read = ReadSwitch(line, &m_bSensitive);
    else if (crt::stricmp(keyword, "event") == 0)
    {
        TimedAnimationEvent event;
        // sscanf does not count %n, so two conversions mean success and this holds the offset just
        // past the name.
        int used = 0;
        read = std::sscanf(line, "%*s %f %31s%n", &event.m_fTime, event.m_szName, &used) == 2 &&
               std::isfinite(event.m_fTime);
        if (read)
        {
            // The value is optional.
            if (std::sscanf(line + used, "%d", &event.m_nValue) != 1)
                event.m_nValue = 0;
            // Keeps events sorted by time, equal times in line order: 0.5 put into 0.2, 0.5, 0.9
            // lands at index 2.
            const auto at = std::upper_bound(m_aEvents.begin(), m_aEvents.end(), event.m_fTime,
                                             [](float time, const TimedAnimationEvent& e) { return time < e.m_fTime; });
            m_aEvents.insert(at, event);
        }
    }
    else if (crt::stricmp(keyword, "node") == 0)
    {
        QOR_WARNING_F("Animation %s: node lines need the text node reader; \"%s\" is skipped.", m_szName, line);
        return 0;
    }
    else
        return 0;
    if (!read)
        QOR_WARNING_F("Animation %s: \"%s\" does not read; the value is kept.", m_szName, line);
    return read ? 1 : 0;
}

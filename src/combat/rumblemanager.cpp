#include "combat/rumblemanager.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/resref.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{

// The motor runs until the next request; every frame asks again.
constexpr uint32_t kMotorDurationMs = 600000;

// A player at peace (a campaign, no cutscene, a player creature not in combat) is not shaken by game
// patterns unless they insist.
bool PlayerAtPeace()
{
    ICampaign* campaign = GameObjectServices::GetCampaign();
    if (campaign == nullptr || campaign->GetCutsceneDepth() > 0)
        return false;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    return player != nullptr && player->m_bInCombat == 0;
}

// The columns of one side's curve, looked up once per table rather than once per cell: the labels are
// the same for every row.
class CurveColumns
{
public:
    CurveColumns(const C2DA& table, char side) : m_Table(table), m_cSide(side)
    {
        char column[32];
        std::snprintf(column, sizeof column, "%cSamples", side);
        m_nSamples = table.GetColumnIndex(column);
    }

    int32_t Samples() const { return m_nSamples; }
    char Side() const { return m_cSide; }
    int32_t Magnitude(int32_t k) { return Sample(k).magnitude; }
    int32_t Time(int32_t k) { return Sample(k).time; }

private:
    struct Columns
    {
        int32_t magnitude;
        int32_t time;
    };

    const Columns& Sample(int32_t k)
    {
        char column[32];
        while (int32_t(m_aSamples.size()) <= k)
        {
            const int32_t number = int32_t(m_aSamples.size()) + 1;
            Columns found{};
            std::snprintf(column, sizeof column, "%cMagnitude%d", m_cSide, number);
            found.magnitude = m_Table.GetColumnIndex(column);
            std::snprintf(column, sizeof column, "%cTime%d", m_cSide, number);
            found.time = m_Table.GetColumnIndex(column);
            m_aSamples.push_back(found);
        }
        return m_aSamples[size_t(k)];
    }

    const C2DA& m_Table;
    char m_cSide;
    int32_t m_nSamples = -1;
    std::vector<Columns> m_aSamples;
};

// Reads one side's curve of a row. The sample count comes from the row and names columns that must exist:
// a count beyond the sample columns the table has is cut to those (with a warning), so a bad row can
// neither read cells that are not there nor size the curve from a huge number.
void ReadCurve(const C2DA& table, int32_t row, CurveColumns& columns, CRumbleCurve& curve)
{
    int32_t count = 0;
    table.GetIntByIndex(row, columns.Samples(), count);
    if (count < 2)
        return;
    int32_t present = 0;
    while (present < count && present < table.GetColumnCount() && columns.Magnitude(present) >= 0 &&
           columns.Time(present) >= 0)
        ++present;
    if (present < count)
    {
        QOR_WARNING_F("CRumbleManager: row %d asks for %d %cSamples but the table has columns for %d", row, count,
                      columns.Side(), present);
        count = present;
        if (count < 2)
            return;
    }
    curve.count = count;
    curve.magnitudes.assign(size_t(count), 0.0f);
    curve.times.assign(size_t(count), 0.0f);
    for (int32_t k = 0; k < count; ++k)
    {
        table.GetFloatByIndex(row, columns.Magnitude(k), curve.magnitudes[size_t(k)]);
        table.GetFloatByIndex(row, columns.Time(k), curve.times[size_t(k)]);
    }
}

} // namespace

float CRumbleCurve::Sample(float time, bool looping)
{
    if (count < 2)
        return 0.0f;
    const float last = LastTime();
    if (time > last)
    {
        // A curve that ends at 0 s (or before) has no length to repeat.
        if (!looping || !(last > 0.0f))
            return 0.0f;
        // Subtracting the length until the time is at most it, in one step: a long-running loop of a
        // short curve would otherwise take very many steps (or never end once the length is lost below
        // the time's precision).
        time = std::fmod(time, last);
        if (time <= 0.0f)
            time = last;
    }
    const int32_t segments = count - 1;
    cursor = std::clamp(cursor, 0, segments - 1);
    for (int32_t step = 0; step < segments; ++step)
    {
        const int32_t k = (cursor + step) % segments;
        if (times[size_t(k)] <= time && time < times[size_t(k) + 1])
        {
            cursor = k;
            const float span = times[size_t(k) + 1] - times[size_t(k)];
            return magnitudes[size_t(k)] +
                   (time - times[size_t(k)]) / span * (magnitudes[size_t(k) + 1] - magnitudes[size_t(k)]);
        }
    }
    return 0.0f;
}

CRumbleManager::CRumbleManager()
{
    LoadTable("rumble");
    m_nFirstMoviePattern = int32_t(m_Patterns.size());
    LoadTable("movierumble");
}

void CRumbleManager::LoadTable(const char* name)
{
    C2DA table(CResRef(name), 0);
    if (!table.Load2DArray())
        return;
    const int32_t movieColumn = table.GetColumnIndex("Movie");
    const int32_t loopingColumn = table.GetColumnIndex("Looping");
    CurveColumns left(table, 'L');
    CurveColumns right(table, 'R');
    m_Patterns.reserve(m_Patterns.size() + size_t(table.GetRowCount()));
    for (int32_t row = 0; row < table.GetRowCount(); ++row)
    {
        CRumblePattern pattern;
        CQorString movie;
        if (table.GetCell(row, movieColumn, movie))
            pattern.movie = movie.UpperCase();
        table.GetIntByIndex(row, loopingColumn, pattern.looping);
        ReadCurve(table, row, left, pattern.left);
        ReadCurve(table, row, right, pattern.right);
        m_Patterns.push_back(std::move(pattern));
    }
}

bool CRumbleManager::IsRunning(CRumblePattern& pattern, float time) const
{
    return pattern.looping != 0 || time < pattern.left.LastTime() || time < pattern.right.LastTime();
}

int32_t CRumbleManager::PlayPattern(int32_t pattern, int32_t scaled, int32_t special)
{
    if (!m_bMovieMode && special == 0 && PlayerAtPeace())
        return 0;
    if (!m_bEnabled || pattern < 0 || pattern >= GetPatternCount())
        return 0;
    if (m_Patterns[size_t(pattern)].looping != 0)
        for (const CRumbleEntry& entry : m_Playing)
            if (entry.pattern == pattern)
                return 0;
    CRumbleEntry entry;
    entry.pattern = pattern;
    entry.scaled = scaled;
    m_Playing.push_back(entry);
    return 1;
}

int32_t CRumbleManager::StopPattern(int32_t pattern)
{
    for (auto it = m_Playing.begin(); it != m_Playing.end(); ++it)
        if (it->pattern == pattern)
        {
            m_Playing.erase(it);
            return 1;
        }
    return 0;
}

void CRumbleManager::Update(float gameFrameTime, float focusFrameTime)
{
    ++m_nUpdates;
    if (!m_bEnabled)
        return;
    float left = 0.0f;
    float right = 0.0f;
    if (gameFrameTime > 0.0f)
    {
        for (size_t i = m_Playing.size(); i-- > 0;)
        {
            CRumbleEntry& entry = m_Playing[i];
            const bool moviePattern = entry.pattern >= m_nFirstMoviePattern;
            if (moviePattern != (m_bMovieMode != 0) || entry.pattern >= GetPatternCount())
            {
                m_Playing.erase(m_Playing.begin() + std::ptrdiff_t(i));
                continue;
            }
            if (entry.skipFirstFrame)
                entry.skipFirstFrame = 0;
            else
                entry.time += entry.scaled ? focusFrameTime : gameFrameTime;
            CRumblePattern& pattern = m_Patterns[size_t(entry.pattern)];
            const float l = pattern.left.Sample(entry.time, pattern.looping != 0);
            const float r = pattern.right.Sample(entry.time, pattern.looping != 0);
            if (IsRunning(pattern, entry.time))
            {
                left = std::max(left, l);
                right = std::max(right, r);
            }
            else
                m_Playing.erase(m_Playing.begin() + std::ptrdiff_t(i));
        }
    }
    if (m_pMotor)
        m_pMotor(1, std::max(left, right), kMotorDurationMs, -1);
}

void CRumbleManager::PlayMovieRumble(const char* movieName)
{
    if (!m_bEnabled || movieName == nullptr || movieName[0] == 0)
        return;
    m_bMovieMode = 1;
    const CQorString name = CQorString(movieName).UpperCase();
    for (int32_t index = GetPatternCount() - 1; index >= m_nFirstMoviePattern; --index)
        if (m_Patterns[size_t(index)].movie == name)
            PlayPattern(index, 0, 0);
}

void CRumbleManager::EndMovieRumble()
{
    if (!m_bEnabled || !m_bMovieMode)
        return;
    m_Playing.erase(std::remove_if(m_Playing.begin(), m_Playing.end(),
                                   [this](const CRumbleEntry& entry) { return entry.pattern >= m_nFirstMoviePattern; }),
                    m_Playing.end());
    m_bMovieMode = 0;
}

void CRumbleManager::StopAll(int keepMotors)
{
    m_Playing.clear();
    if (!keepMotors && m_pMotor)
    {
        m_pMotor(1, 0.0f, kMotorDurationMs, -1);
        m_pMotor(2, 0.0f, kMotorDurationMs, -1);
    }
    m_bEnabled = 0;
}

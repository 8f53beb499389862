/*
 * Turns the text of a layout resource into parallel lists of names and positions, one pair per
 * section. LoadLayout gives back an earlier demand, demands the resource and passes its body to
 * ParseLayout, which moves a single cursor through the text line by line. A successful load keeps
 * the demand and records it in m_bDemanded, which Release checks so that the demand is given back
 * once.
 */
#include "base/layout.h"

#include "base/qordebug.h"
#include "base/texttokens.h"

#include <cstring>

namespace
{

bool IsLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// " <keyword> %d": leading white space allowed, the keyword exactly (case-sensitive), then a number.
bool MatchCountLine(const char* line, const char* keyword, int32_t* count)
{
    const char* end = line + std::strlen(line);
    const char* p = line;
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f'))
        ++p;
    const size_t length = std::strlen(keyword);
    // The length test comes first, so memcmp never reads past the terminator. Only a prefix is
    // compared; whatever follows the keyword is left to ScanInt.
    if (size_t(end - p) < length || std::memcmp(p, keyword, length) != 0)
        return false;
    p += length;
    return ScanInt(p, end, *count);
}

// "%s%f%f%f": a name and three numbers.
bool ParseItemLine(const char* line, CQorString* name, Vector* position)
{
    const char* end = line + std::strlen(line);
    const char* p = line;
    const char* word = nullptr;
    size_t length = 0;
    if (!ScanWord(p, end, &word, &length))
        return false;
    // A line that fails at y may already have changed x; the name is set only after all three
    // numbers are read.
    if (!ScanFloat(p, end, position->x) || !ScanFloat(p, end, position->y) || !ScanFloat(p, end, position->z))
        return false;
    *name = CQorString(word, static_cast<int32_t>(length));
    return true;
}

} // namespace

bool ReadLayoutLine(int32_t limit, const char** cursor, const char* end, char* buffer)
{
    const char* p = *cursor;
    int32_t copied = 0;
    // One place is kept for the terminator: a limit of 512 copies at most 511 characters.
    while (copied < limit - 1 && p < end && *p != '\0' && !IsLineBreak(*p))
        buffer[copied++] = *p++;
    if (limit > 0)
        buffer[copied] = '\0';
    if (copied == 0)
        return false;
    // CR LF pairs and blank lines go in one step: after "a\r\n\r\nb" the cursor stands on b.
    while (p < end && IsLineBreak(*p))
        ++p;
    *cursor = p;
    return true;
}

CLayout::~CLayout()
{
    Release();
    FreeData();
}

void CLayout::FreeData()
{
    // The accessors do no range check, so the counts must fall to zero together with the lists.
    m_nRoomCount = m_nTrackCount = m_nObstacleCount = m_nArtPlaceableCount = 0;
    m_pRoomNames.clear();
    m_pRoomPositions.clear();
    m_pTrackNames.clear();
    m_pTrackPositions.clear();
    m_pObstacleNames.clear();
    m_pObstaclePositions.clear();
    m_pArtPlaceableNames.clear();
    m_pArtPlaceablePositions.clear();
    m_pArtPlaceableOrientations.clear();
}

void CLayout::Release()
{
    if (!m_bDemanded)
        return;
    m_bDemanded = 0;
    if (m_pRes)
        m_pRes->Release();
}

bool CLayout::LoadLayout(const CQorString& name)
{
    // A kept demand of an earlier load is given back first, so renaming never drops a demanded resource.
    Release();
    SetResRef(CResRef(name), 0);
    CResLYT* res = GetResource();
    if (!res || !res->Demand())
        return false;
    FreeData();

    const char* text = static_cast<const char*>(res->GetBody());
    if (!text || !ParseLayout(text, text + res->GetBodySize()))
    {
        // The parse may have filled some sections before it failed. The demand is returned through
        // res because m_bDemanded is still 0 here and the member Release would do nothing.
        FreeData();
        res->Release();
        QOR_WARNING_F("Error reading layout file %s.", name.CStr());
        m_bDemanded = 0;
        return false;
    }
    m_bDemanded = 1;
    return true;
}

bool CLayout::ParseLayout(const char* text, const char* end)
{
    char line[kMaxLineLength + 1];
    const char* cursor = text;
    do
    {
        // The match is exact, so "beginlayout" with a trailing space is passed over like any other
        // line.
        if (!ReadLayoutLine(sizeof(line), &cursor, end, line))
            return false;
    } while (std::strcmp(line, "beginlayout") != 0);

    // One count line and its item lines.
    auto readSection = [&](const char* keyword, int32_t* count, std::vector<CQorString>* names,
                           std::vector<Vector>* positions)
    {
        // The cursor and line buffer are shared by all calls, so the sections must be read in the
        // order of the text.
        if (!ReadLayoutLine(sizeof(line), &cursor, end, line) || !MatchCountLine(line, keyword, count))
            return false;
        if (*count < 0)
            *count = 0;
        // Every item needs a line of its own: a count the rest of the text cannot hold is an error.
        if (*count > end - cursor)
            return false;
        // The check above precedes this allocation: with 40 bytes left, a count of 1000000 is
        // refused. Equal sizes let one index address an item in both lists.
        names->assign(size_t(*count), CQorString());
        positions->assign(size_t(*count), Vector());
        for (size_t i = 0; i < size_t(*count); ++i)
        {
            if (!ReadLayoutLine(sizeof(line), &cursor, end, line) ||
                !ParseItemLine(line, &(*names)[i], &(*positions)[i]))
                return false;
        }
        return true;
    };
    // Room, track and obstacle names are cut to 16 characters, with the name's own warning.
    auto toResRefs = [](const std::vector<CQorString>& names, std::vector<CResRef>* out)
    { out->assign(names.begin(), names.end()); };

    std::vector<CQorString> names;
    if (!readSection("roomcount", &m_nRoomCount, &names, &m_pRoomPositions))
        return false;
    toResRefs(names, &m_pRoomNames);
    if (!readSection("trackcount", &m_nTrackCount, &names, &m_pTrackPositions))
        return false;
    toResRefs(names, &m_pTrackNames);
    if (!readSection("obstaclecount", &m_nObstacleCount, &names, &m_pObstaclePositions))
        return false;
    toResRefs(names, &m_pObstacleNames);
    if (!readSection("artplaceablecount", &m_nArtPlaceableCount, &m_pArtPlaceableNames,
                     &m_pArtPlaceablePositions))
        return false;
    // readSection has raised a negative count to 0, so the conversion to size_t cannot wrap.
    m_pArtPlaceableOrientations.assign(size_t(m_nArtPlaceableCount), Quaternion());
    return true;
}

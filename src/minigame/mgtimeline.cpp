#include "minigame/mgtimeline.h"

#include "base/qordebug.h"
#include "platform/crt/crt.h"

#include <cstring>

namespace
{

struct MGKeywordCode
{
    const char* keyword;
    int32_t code;
};

constexpr MGKeywordCode kMGAnchorCodes[] = {
    {"TL", CMGTimeLine::kAnchorTL},   {"TR", CMGTimeLine::kAnchorTR},   {"LT", CMGTimeLine::kAnchorLT},
    {"LB", CMGTimeLine::kAnchorLB},   {"BL", CMGTimeLine::kAnchorBL},   {"BR", CMGTimeLine::kAnchorBR},
    {"RT", CMGTimeLine::kAnchorRT},   {"RB", CMGTimeLine::kAnchorRB},   {"TC", CMGTimeLine::kAnchorTC},
    {"RC", CMGTimeLine::kAnchorRC},   {"LC", CMGTimeLine::kAnchorLC},   {"BC", CMGTimeLine::kAnchorBC},
    {"IC", CMGTimeLine::kAnchorIC},   {"ITL", CMGTimeLine::kAnchorITL}, {"ITC", CMGTimeLine::kAnchorITC},
    {"ITR", CMGTimeLine::kAnchorITR}, {"IBL", CMGTimeLine::kAnchorIBL}, {"IBC", CMGTimeLine::kAnchorIBC},
    {"IBR", CMGTimeLine::kAnchorIBR}, {"IRC", CMGTimeLine::kAnchorIRC}, {"ILC", CMGTimeLine::kAnchorILC},
};

constexpr MGKeywordCode kMGPowerUpKinds[] = {
    {"NOPOWERUP", 0}, {"HEALTH", 1}, {"WEAPON", 2}, {"LIFE", 4}, {"BOMB", 3},
};

// Copies at most `length` characters of `text` and terminates the copy (`out` holds length + 1).
void CopyBounded(char* out, const char* text, size_t length)
{
    size_t n = 0;
    while (n < length && text[n] != '\0')
    {
        out[n] = text[n];
        n++;
    }
    out[n] = '\0';
}

bool IsSameWord(const char* a, const char* b)
{
    return crt::stricmp(a, b) == 0;
}

float TokenFloat(const char* token)
{
    return float(crt::atof(token));
}

} // namespace

// ---- CMGTimeLineEvent ---------------------------------------------------------------------------------

void CMGTimeLineEvent::Clear()
{
    m_bFired = 1;
    m_fTime = 0.0f;
    m_nPowerUp = 0;
    std::memset(m_szKeyword, 0, sizeof(m_szKeyword));
    std::memset(m_szName, 0, sizeof(m_szName));
    for (int32_t& anchor : m_aAnchors)
        anchor = -1;
    for (float& value : m_afValues)
        value = 0.0f;
}

// ---- CMGTimeLine ---------------------------------------------------------------------------------------

CMGTimeLine::CMGTimeLine()
{
    Init();
}

void CMGTimeLine::Init()
{
    m_fTime = 0.0f;
    m_nCursor = 0;
    m_nCount = 0;
    for (CMGTimeLineEvent& event : m_aEvents)
        event.Clear();
}

int32_t CMGTimeLine::ParseAnchor(const char* keyword)
{
    if (keyword == nullptr)
        return -1;
    for (const MGKeywordCode& entry : kMGAnchorCodes)
        if (IsSameWord(keyword, entry.keyword))
            return entry.code;
    return -1;
}

int32_t CMGTimeLine::ParsePowerUp(const char* keyword)
{
    if (keyword == nullptr)
        return 0;
    for (const MGKeywordCode& entry : kMGPowerUpKinds)
        if (IsSameWord(keyword, entry.keyword))
            return entry.code;
    return 0;
}

int32_t CMGTimeLine::ReadEvents(const char* text, size_t size)
{
    // One line with its terminator, cut into tokens in place.
    char line[kMaxLineLength + 1];
    char* tokens[kMaxTokens];
    static const char kEmpty[] = "";

    int32_t count = m_nCount;
    int32_t lineNumber = 0;
    size_t pos = 0;
    while (pos < size)
    {
        // A line ends at a line feed or a carriage return; one more of either right after it belongs to
        // the same end. The last line needs no end.
        const size_t start = pos;
        while (pos < size && text[pos] != '\n' && text[pos] != '\r')
            pos++;
        const size_t length = pos - start;
        if (pos < size)
        {
            pos++;
            if (pos < size && (text[pos] == '\n' || text[pos] == '\r'))
                pos++;
        }
        lineNumber++;

        if (count >= kMaxEvents)
        {
            QOR_WARNING("Too many time line events to fit in event table");
            break;
        }
        if (length > size_t(kMaxLineLength))
        {
            QOR_WARNING_F("CMiniGame::ReadTimeLine - Line %d is longer than %d characters and was skipped",
                          lineNumber, kMaxLineLength);
            continue;
        }
        std::memcpy(line, text + start, length);
        line[length] = '\0';

        int32_t tokenCount = 0;
        char* cursor = line;
        while (tokenCount < kMaxTokens)
        {
            while (*cursor == ' ' || *cursor == '\t')
                cursor++;
            if (*cursor == '\0')
                break;
            tokens[tokenCount++] = cursor;
            while (*cursor != '\0' && *cursor != ' ' && *cursor != '\t')
                cursor++;
            if (*cursor != '\0')
                *cursor++ = '\0';
        }
        if (tokenCount < 2 || tokens[0][0] == '#')
            continue;
        // Later fields read missing tokens as empty texts (numbers 0, no anchor, no power-up).
        for (int32_t t = tokenCount; t < kMaxTokens; t++)
            tokens[t] = const_cast<char*>(kEmpty);

        CMGTimeLineEvent& event = m_aEvents[count];
        event.Clear();
        event.m_fTime = TokenFloat(tokens[0]);
        CopyBounded(event.m_szKeyword, tokens[1], size_t(CMGTimeLineEvent::kKeywordSize - 1));
        event.m_bFired = 0;
        if (!ParseLine(event, tokens, tokenCount))
        {
            event.Clear();
            QOR_WARNING_F("CMiniGame::ReadTimeLine - Error reading line %d", lineNumber);
            break;
        }
        count++;
    }
    m_nCount = count;
    return count;
}

bool CMGTimeLine::ParseLine(CMGTimeLineEvent& event, char* const* tokens, int32_t count)
{
    const char* keyword = event.m_szKeyword;
    float* values = event.m_afValues;
    if (IsSameWord(keyword, "sss") || IsSameWord(keyword, "sch") || IsSameWord(keyword, "sfph") ||
        IsSameWord(keyword, "ebm"))
    {
        values[0] = TokenFloat(tokens[2]);
        return true;
    }
    if (IsSameWord(keyword, "eol"))
        return true;
    if (IsSameWord(keyword, "popup"))
    {
        values[0] = TokenFloat(tokens[2]);
        values[1] = TokenFloat(tokens[3]);
        values[2] = TokenFloat(tokens[4]);
        CopyBounded(event.m_szName, tokens[5], size_t(CMGTimeLineEvent::kNameSize - 1));
        return true;
    }
    if (IsSameWord(keyword, "spu"))
    {
        values[1] = TokenFloat(tokens[2]);
        event.m_nPowerUp = ParsePowerUp(tokens[3]);
        return true;
    }
    if (!IsSameWord(keyword, "se"))
        return false;

    CopyBounded(event.m_szName, tokens[2], size_t(CMGTimeLineEvent::kNameSize - 1));
    values[0] = TokenFloat(tokens[3]);
    const char* name = event.m_szName;
    if (IsSameWord(name, "KAMIKAZE") || IsSameWord(name, "ENDBOSS") || IsSameWord(name, "SPIRITBOSS"))
    {
        // The kamikaze's anchor, turn and speed; a boss's start anchor, station anchor and speed.
        const bool kamikaze = IsSameWord(name, "KAMIKAZE");
        values[1] = float(ParseAnchor(tokens[4]));
        values[2] = kamikaze ? TokenFloat(tokens[5]) : float(ParseAnchor(tokens[5]));
        values[3] = TokenFloat(tokens[6]);
        if (count > 7)
            event.m_nPowerUp = ParsePowerUp(tokens[7]);
    }
    else if (IsSameWord(name, "WAYPOINT"))
    {
        values[2] = IsSameWord(tokens[4], "C") ? 0.0f : 1.0f;
        // The line names its anchor count; the speed and power-up follow that many anchors. Only the
        // anchors the line really holds are kept, and at most ten of them.
        int32_t declared = crt::atoi(tokens[5]);
        if (declared < 0)
            declared = 0;
        if (declared > count)
            declared = count;
        int32_t anchors = declared;
        if (anchors > count - 6)
            anchors = count - 6 > 0 ? count - 6 : 0;
        if (anchors > CMGTimeLineEvent::kMaxAnchors)
            anchors = CMGTimeLineEvent::kMaxAnchors;
        for (int32_t i = 0; i < anchors; i++)
            event.m_aAnchors[i] = ParseAnchor(tokens[6 + i]);
        values[1] = float(anchors);
        values[5] = 6 + declared < kMaxTokens ? TokenFloat(tokens[6 + declared]) : 0.0f;
        if (count > 7 + declared)
            event.m_nPowerUp = ParsePowerUp(tokens[7 + declared]);
    }
    else if (IsSameWord(name, "TURRET"))
    {
        values[1] = TokenFloat(tokens[4]);
        values[2] = TokenFloat(tokens[5]);
        values[3] = TokenFloat(tokens[6]);
        values[4] = TokenFloat(tokens[7]);
    }
    else if (IsSameWord(name, "MINE"))
    {
        values[1] = TokenFloat(tokens[4]);
        if (count > 5)
            event.m_nPowerUp = ParsePowerUp(tokens[5]);
    }
    // Any other enemy name is an event that fires and does nothing.
    return true;
}

void CMGTimeLine::Run(float dt)
{
    m_fTime += dt;
    if (m_nCursor >= m_nCount || m_nCursor < 0)
        return;
    CMGTimeLineEvent& event = m_aEvents[m_nCursor];
    if (m_fTime < event.m_fTime || event.m_bFired != 0)
        return;
    event.m_bFired = 1;
    // The cursor moves first and the action gets a copy: an action may empty the timeline (a boss stage
    // that ends with the boss).
    m_nCursor++;
    CMGTimeLineEvent fired = event;
    FireEvent(fired);
}

void CMGTimeLine::FireEvent(CMGTimeLineEvent& /*event*/) {}

void CMGTimeLine::GetAnchorPoint(Vector* out, int32_t /*anchor*/, float /*margin*/) const
{
    if (out)
        *out = Vector();
}

void CMGTimeLine::GetTopEdgePoint(Vector* out, float /*fraction*/, float /*margin*/) const
{
    if (out)
        *out = Vector();
}

/*
 * Makes random names by walking letter tables in which the two latest letters choose the row for
 * the next one. CResLTR copies the raw resource into nine arrays, and CNameGenerator keeps the
 * table set of the last category and gender loaded. MakeName loads tables when the request
 * changes, then Generate calls BuildName until the name filter lets a result through. Start draws,
 * steps back and filter tries all have limits, so tables that lead nowhere cannot keep it looping.
 */
#include "frontend/namegenerator.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "platform/crt/crt.h"

#include <cstring>
#include <string>

namespace
{
constexpr int32_t kApostrophe = 26;
constexpr int32_t kHyphen = 27;
// How often a name the filter rejects is made again before giving up; the tables may make nothing else.
constexpr int32_t kMaxFilteredTries = 100;
// Start draws before the tables count as unable to begin a name (rows that never reach the draw).
constexpr int32_t kMaxStartDraws = 10000;
// Letters taken back while growing one name before it ends as it stands: tables whose only way on from a
// pair leads back to it would otherwise add and take back the same letter for ever.
constexpr int32_t kMaxStepsBack = 1000;

char LetterOf(int32_t index)
{
    if (index == kApostrophe)
        return '\'';
    if (index == kHyphen)
        return '-';
    return char('a' + index);
}

int32_t IndexOf(char letter)
{
    if (letter == '\'')
        return kApostrophe;
    if (letter == '-')
        return kHyphen;
    return int32_t(letter) - 'a';
}
} // namespace

int CResLTR::OnResourceFreed()
{
    // A zero count makes IsParsed false, so the next servicing copies the tables again; the arrays
    // have to be emptied too, because that copy appends.
    m_nLetters = 0;
    for (int p = 0; p < 3; ++p)
    {
        m_aSingle[p].clear();
        m_aPair[p].clear();
        m_aTriple[p].clear();
    }
    return 1;
}

int CResLTR::OnResourceServiced()
{
    if (IsParsed())
        return 1;
    const auto* data = static_cast<const uint8_t*>(m_pResource);
    if (!data || m_nSize < 9 || std::memcmp(data, "LTR ", 4) != 0 || std::memcmp(data + 4, "V1.0", 4) != 0)
    {
        QOR_WARNING("CResLTR: not a letter table");
        return 0;
    }
    const uint64_t n = data[8];
    // Three positions of four-byte floats give the factor 12; 28 letters need 9 + 336 + 9408 +
    // 263424 = 273177 bytes. The count is one byte, so the 64-bit sum cannot overflow.
    const uint64_t needed = 9 + 12 * n + 12 * n * n + 12 * n * n * n;
    if (n == 0 || m_nSize < needed)
    {
        QOR_WARNING("CResLTR: letter table too short");
        return 0;
    }
    const uint8_t* at = data + 9;
    auto copy = [&at](std::vector<float>& out, uint64_t count)
    {
        const size_t old = out.size();
        out.resize(old + size_t(count));
        for (uint64_t i = 0; i < count; ++i, at += 4)
            out[old + size_t(i)] = bytecursor::LoadF32(at);
    };
    for (int p = 0; p < 3; ++p)
        copy(m_aSingle[p], n);
    // The resource interleaves the positions: for one first letter come its start, middle and end
    // rows, then those of the next letter. Appending sorts them into one block per position, which
    // is the layout PairRow and TripleRow index.
    for (uint64_t i = 0; i < n; ++i)
        for (int p = 0; p < 3; ++p)
            copy(m_aPair[p], n);
    for (uint64_t i = 0; i < n * n; ++i)
        for (int p = 0; p < 3; ++p)
            copy(m_aTriple[p], n);
    m_nLetters = int32_t(n);
    return 1;
}

const float* CResLTR::SingleRow(Position position) const
{
    return IsParsed() ? m_aSingle[position].data() : nullptr;
}

const float* CResLTR::PairRow(Position position, int32_t first) const
{
    if (!IsParsed() || first < 0 || first >= m_nLetters)
        return nullptr;
    return m_aPair[position].data() + size_t(first) * size_t(m_nLetters);
}

const float* CResLTR::TripleRow(Position position, int32_t first, int32_t second) const
{
    if (!IsParsed() || first < 0 || first >= m_nLetters || second < 0 || second >= m_nLetters)
        return nullptr;
    const size_t n = size_t(m_nLetters);
    // With 28 letters, the row of the pair (2, 3) starts at (2 * 28 + 3) * 28 = 1652.
    return m_aTriple[position].data() + (size_t(first) * n + size_t(second)) * n;
}

CNameGenerator::CNameGenerator()
{
    m_fnRandom = [] { return g_pQorBase ? g_pQorBase->Random() : 0; };
}

CNameGenerator::~CNameGenerator()
{
    if (m_bDemanded && m_pRes)
        m_pRes->Release();
}

CQorString CNameGenerator::TableName(int32_t category, int32_t gender)
{
    const char* word = nullptr;
    switch (category)
    {
    case 0:
        word = "china";
        break;
    case 1:
        word = "japan";
        break;
    // These two return before the gender check, so any gender will do for them; category 0 with
    // gender 1 gives "chinaf".
    case -2:
        return CQorString("familiar");
    case -1:
        return CQorString("animal");
    default:
        return CQorString();
    }
    static constexpr const char* kSuffix[3] = {"m", "f", "l"};
    if (gender < 0 || gender > 2)
        return CQorString();
    return CQorString(word) + kSuffix[gender];
}

// The rows hold running totals, so an entry equal to the one before it can never be picked: with
// {0.2, 0.2, 0.7}, a draw of 0.1 gives 0, 0.2 gives 2 and 0.8 gives -1.
int32_t CNameGenerator::Pick(const float* row, int32_t count, float r)
{
    if (!row)
        return -1;
    for (int32_t k = 0; k < count; ++k)
        if (r < row[k])
            return k;
    return -1;
}

CQorString CNameGenerator::MakeName(int32_t category, int32_t gender)
{
    if (m_bLoaded && m_nCategory == category && m_nGender == gender)
        return Generate();
    // Cleared before the load, so that a failed attempt cannot leave the old category and gender
    // matching tables that are gone.
    m_bLoaded = 0;
    const CQorString name = TableName(category, gender);
    if (name.IsEmpty() || !LoadTables(name.CStr()))
        return CQorString();
    m_nCategory = int16_t(category);
    m_nGender = int8_t(gender);
    m_bLoaded = 1;
    return Generate();
}

bool CNameGenerator::LoadTables(const char* name)
{
    // The old demand is given back while m_pRes still points at that resource; after SetResRef the
    // pointer may be another one.
    if (m_bDemanded && m_pRes)
        m_pRes->Release();
    m_bDemanded = 0;
    SetResRef(CResRef(name));
    if (!m_pRes)
        return false;
    if (!m_pRes->Demand())
        return false;
    // Set before the parse check: a resource that was demanded but did not parse still has to be
    // released by the next load or the destructor.
    m_bDemanded = 1;
    return GetResource()->IsParsed();
}

float CNameGenerator::Draw()
{
    return float(m_fnRandom()) * (1.0f / 32767.0f);
}

CQorString CNameGenerator::BuildName()
{
    const CResLTR* tables = GetResource();
    if (!tables || !tables->IsParsed())
        return CQorString();
    const int32_t n = tables->GetLetterCount();
    std::string name;
    int32_t g = -1;
    int32_t f = -1;
    int32_t e = -1;
    // Counted across restarts as well, which bounds the outer loop.
    int32_t startDraws = 0;
    for (;;)
    {
        // The start: three letters from the start tables, drawn again until all three were found.
        for (;;)
        {
            if (++startDraws > kMaxStartDraws)
            {
                QOR_WARNING("CNameGenerator: the letter tables begin no name");
                return CQorString();
            }
            g = Pick(tables->SingleRow(CResLTR::kStart), n, Draw());
            const float r2 = Draw();
            f = g >= 0 ? Pick(tables->PairRow(CResLTR::kStart, g), n, r2) : -1;
            e = f >= 0 ? Pick(tables->TripleRow(CResLTR::kStart, g, f), n, Draw()) : -1;
            if (g >= 0 && f >= 0 && e >= 0)
                break;
        }
        name = {LetterOf(g), LetterOf(f), LetterOf(e)};
        bool added = true;
        bool restart = false;
        int32_t stepsBack = 0;
        for (;;)
        {
            // After an added letter the pair moves on by one; after a step back it was already
            // read from the name, and e is stale.
            if (added)
            {
                g = f;
                f = e;
            }
            const float r = Draw();
            // k runs from 0 to 11, and an ending is tried once the name has k letters: with three
            // letters that is about one turn in three, from eleven on every turn. The same r then
            // serves the middle table when no ending is found.
            const int32_t k = m_fnRandom() % 12;
            int32_t letter = -1;
            // A name at the buffer's length ends here, whatever the tables say.
            if (int32_t(name.size()) >= kMaxNameLength)
                break;
            if (int32_t(name.size()) >= k)
            {
                letter = Pick(tables->TripleRow(CResLTR::kEnd, g, f), n, r);
                if (letter >= 0)
                {
                    name += LetterOf(letter);
                    break;
                }
            }
            letter = Pick(tables->TripleRow(CResLTR::kMiddle, g, f), n, r);
            if (letter >= 0)
            {
                name += LetterOf(letter);
                e = letter;
                added = true;
                continue;
            }
            if (name.size() <= 3)
            {
                restart = true;
                break;
            }
            // A dead end: for "mark" the k goes and the pair becomes a, r, to be tried with a
            // fresh draw. At least four letters were there, so three remain.
            name.pop_back();
            if (++stepsBack > kMaxStepsBack)
            {
                QOR_WARNING("CNameGenerator: the letter tables only lead back; the name ends as it stands");
                break;
            }
            g = IndexOf(name[name.size() - 2]);
            f = IndexOf(name[name.size() - 1]);
            added = false;
        }
        if (!restart)
            break;
    }
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = char(name[0] - 'a' + 'A');
    return CQorString(name.c_str());
}

bool CNameGenerator::IsFiltered(const CQorString& name) const
{
    // The table is loaded again for each name tested; if that fails, no name is filtered. The
    // comparison below ignores case, which matters because BuildName has already raised the first
    // letter.
    C2DA filter(CResRef("NameFilter"), 0);
    if (!filter.Load2DArray())
        return false;
    const int32_t column = filter.GetColumnIndex("Name");
    CQorString cell;
    for (int32_t row = 0; row < filter.GetRowCount(); ++row)
        if (filter.GetCell(row, column, cell) && !cell.IsEmpty() && crt::stricmp(cell.CStr(), name.CStr()) == 0)
            return true;
    return false;
}

CQorString CNameGenerator::Generate()
{
    for (int32_t attempt = 0; attempt < kMaxFilteredTries; ++attempt)
    {
        CQorString name = BuildName();
        // An empty name means the tables failed, so it is returned at once instead of using up the
        // tries.
        if (name.IsEmpty() || !IsFiltered(name))
            return name;
    }
    QOR_WARNING("CNameGenerator: every name made was filtered");
    return CQorString();
}

/*
 * Looks up numbered texts in talk-table files and expands the tokens written in them. Load opens
 * and checks a file per gender, then builds the hash-sorted token records. Fetch picks the file by
 * the current gender, reads the entry and then its text, remembers the unexpanded result, and runs
 * the caller's copy through ParseTokens on request. ParseTokens resolves custom tokens itself and
 * named ones by way of HandleToken. The gender, the last fetch and the suppress flag are shared
 * state that a nested fetch or expansion can change.
 */
#include "base/qortlktable.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorfile.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

constexpr uint32_t kHeaderLanguageOffset = 8;
constexpr uint32_t kHeaderEntryTableOffset = 16;
constexpr const char kCustomPrefix[] = "CUSTOM";
constexpr uint32_t kCustomPrefixLength = 6;

// The number of "CUSTOMn" when everything after the prefix is a decimal digit; -1 otherwise, also for a
// number too large for the 32-bit custom token numbers (it can never have been set).
int64_t ParseCustomNumber(const char* digits, uint32_t length)
{
    int64_t number = 0;
    for (uint32_t i = 0; i < length; i++)
    {
        if (digits[i] < '0' || digits[i] > '9')
            return -1;
        number = number * 10 + (digits[i] - '0');
        // Checked after each digit, so the number is at most 2147483647 before the next step and
        // the 64-bit product cannot overflow, however many digits follow. "007" gives 7.
        if (number > INT32_MAX)
            return -1;
    }
    return number;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// CQorTlkFile

CQorTlkFile::CQorTlkFile(const CQorString& name)
{
    m_pFile = new CQorFile(name, QOR_RESTYPE_TLK, GENERIC_READ, 0, 0);
}

CQorTlkFile::~CQorTlkFile()
{
    delete m_pFile;
}

bool CQorTlkFile::IsOpen() const
{
    return m_pFile != nullptr && m_pFile->IsOpen();
}

bool CQorTlkFile::ReadHeader()
{
    // Header and size start from zero, so a file that is not open or is too short keeps no values
    // of an earlier call, and HasEntry then refuses every index.
    std::memset(m_aHeader, 0, sizeof(m_aHeader));
    m_nFileSize = 0;
    if (!IsOpen())
        return false;
    const int32_t size = m_pFile->GetSize();
    // The comparison is signed so that a negative size also fails here instead of becoming a huge
    // unsigned size below.
    if (size < int32_t(kHeaderSize))
        return false;
    m_nFileSize = uint32_t(size);
    if (!m_pFile->Rewind() || m_pFile->Read(m_aHeader, 1, kHeaderSize) != kHeaderSize)
        return false;
    if (std::memcmp(m_aHeader, "TLK ", 4) != 0)
        return false;
    // An entry table that starts past the end can hold no entry: the file is corrupt.
    return GetEntryTableOffset() <= m_nFileSize;
}

bool CQorTlkFile::HasSupportedVersion() const
{
    return std::memcmp(m_aHeader + 4, "V4.0", 4) == 0;
}

int32_t CQorTlkFile::GetLanguageNumber() const
{
    return int32_t(bytecursor::LoadU32(m_aHeader + kHeaderLanguageOffset));
}

uint32_t CQorTlkFile::GetEntryTableOffset() const
{
    return bytecursor::LoadU32(m_aHeader + kHeaderEntryTableOffset);
}

bool CQorTlkFile::HasEntry(uint32_t index) const
{
    // The index + 1 takes in the whole entry: with the table at offset 32, entry 4 ends at 32 + 10
    // * 5 = 82, so a file of 82 bytes holds it and one of 81 does not. In 64 bits neither the
    // product nor the sum can wrap.
    const uint64_t end = uint64_t(GetEntryTableOffset()) + uint64_t(kEntrySize) * (uint64_t(index) + 1);
    return end <= m_nFileSize;
}

bool CQorTlkFile::ReadEntry(uint32_t index, uint32_t& value, uint32_t& textOffset, uint16_t& textLength)
{
    if (!IsOpen() || !HasEntry(index))
        return false;
    uint8_t entry[kEntrySize];
    const int64_t position = int64_t(GetEntryTableOffset()) + int64_t(kEntrySize) * int64_t(index);
    if (!m_pFile->Seek(position, FILE_BEGIN) || m_pFile->Read(entry, 1, kEntrySize) != kEntrySize)
        return false;
    CByteReader fields(entry, sizeof(entry));
    value = fields.ReadU32();
    textOffset = fields.ReadU32();
    textLength = fields.ReadU16();
    return true;
}

bool CQorTlkFile::ReadText(uint32_t offset, uint16_t length, CQorString& out)
{
    // Added in 64 bits, since an offset near the 32-bit limit plus the length would otherwise wrap
    // to a small number and pass.
    if (!IsOpen() || uint64_t(offset) + length > m_nFileSize)
        return false;
    if (length == 0)
    {
        out = "";
        return true;
    }
    m_aScratch.resize(length);
    if (!m_pFile->Seek(offset, FILE_BEGIN) || m_pFile->Read(m_aScratch.data(), 1, length) != length)
        return false;
    // The scratch buffer has no terminator, so the length must be passed along.
    out = CQorString(m_aScratch.data(), int32_t(length));
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// CQorTlkTable

CQorTlkTable::CQorTlkTable() = default;

CQorTlkTable::~CQorTlkTable()
{
    Close();
}

// Leaves the value as it arrived, so without an override a known named token still reads as
// unrecognized.
void CQorTlkTable::HandleToken(const CQorStringToken& /*token*/, CQorString& /*value*/) {}

int32_t CQorTlkTable::GetBuildNumber()
{
    return 0;
}

int32_t CQorTlkTable::IsCombatInput()
{
    return 0;
}

const char* CQorTlkTable::GetAreaTag()
{
    return nullptr;
}

int32_t CQorTlkTable::GetAreaIndex()
{
    return 0;
}

int32_t CQorTlkTable::GetInputState()
{
    return 0;
}

void CQorTlkTable::Close()
{
    // Load may put one file in both slots; comparing before either delete frees it once.
    if (m_pFiles[1] != m_pFiles[0])
        delete m_pFiles[1];
    delete m_pFiles[0];
    m_pFiles[0] = nullptr;
    m_pFiles[1] = nullptr;
    // m_pLastFile would otherwise keep the address of a deleted file, and a new file allocated at
    // that address could match it and be answered with an old text.
    ForgetLastFetch();
}

void CQorTlkTable::ForgetLastFetch()
{
    // Fetch answers -1 before it looks at the remembered reference, so -1 here can match no
    // request.
    m_nLastRef = -1;
    m_nLastEntryValue = -1;
    m_sLastText = "";
    m_pLastFile = nullptr;
}

CQorTlkFile* CQorTlkTable::OpenFile(const CQorString& name, bool& bad)
{
    bad = false;
    CQorTlkFile* file = new CQorTlkFile(name);
    if (!file->IsOpen())
    {
        delete file;
        return nullptr;
    }
    if (!file->ReadHeader())
    {
        QOR_ASSERT("CQorTlkTable::Load: talk table header is bad");
        bad = true;
        delete file;
        return nullptr;
    }
    return file;
}

bool CQorTlkTable::Load(const CQorString& name)
{
    // Closing first means a failed load leaves no files rather than the old ones. Custom tokens
    // are kept across loads.
    Close();

    bool bad = false;
    CQorTlkFile* male = OpenFile(name, bad);
    if (male == nullptr)
        return false;

    CQorTlkFile* female = OpenFile(name + CQorString("F"), bad);
    if (female == nullptr)
    {
        // A missing female file is accepted, but a damaged one fails the whole load. OpenFile
        // resets the flag on each call, so it speaks for the second file alone. The male file is
        // not in m_pFiles yet, so Close would not free it.
        if (bad)
        {
            delete male;
            return false;
        }
        female = male;
    }
    m_pFiles[0] = male;
    m_pFiles[1] = female;

    // A missing 2DA does not fail the load: texts can still be fetched, and their named tokens
    // stay unrecognized.
    LoadTokens();
    return true;
}

void CQorTlkTable::LoadTokens()
{
    m_aTokens.clear();

    C2DA table(CResRef("StringTokens"), 0);
    if (!table.Load2DArray())
    {
        QOR_ASSERT("CQorApp::Initialize: Can't load StringTokens 2DA file");
        return;
    }

    const int32_t rows = table.GetRowCount();
    m_aTokens.reserve(size_t(std::max(rows, 0)));
    for (int32_t row = 0; row < rows; row++)
    {
        CQorStringToken token;
        table.GetCell(row, 0, token.m_sName);
        table.GetIntByIndex(row, 1, token.m_nActionCode);
        table.GetIntByIndex(row, 2, token.m_nValueB);
        for (int32_t i = 0; i < 4; i++)
            table.GetIntByIndex(row, 3 + i, token.m_nValueA[i]);
        token.m_nHash = CrcText(token.m_sName.CStr(), 0xFFFFFFFFu);

        // Insertion into hash order; an equal hash stays behind the first one, which lookups then find.
        m_aTokens.push_back(std::move(token));
        // FindToken's binary search needs ascending hashes. With 5 and 9 stored, a new 7 is
        // swapped once past 9 and stops behind 5.
        size_t at = m_aTokens.size() - 1;
        while (at > 0 && m_aTokens[at - 1].m_nHash >= m_aTokens[at].m_nHash)
        {
            if (m_aTokens[at - 1].m_nHash == m_aTokens[at].m_nHash)
            {
                QOR_ASSERT("Token hash value matches another token hash value, lookup will not work");
                break;
            }
            std::swap(m_aTokens[at - 1], m_aTokens[at]);
            at--;
        }
    }
    table.Unload();
}

bool CQorTlkTable::Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int /*cache*/)
{
    result.m_sText = "";
    result.m_nEntryValue = -1;

    if (strRef == -1)
        return true;
    if (strRef < -1)
    {
        QOR_WARNING_F("Invalid strref passed to talk table fetch: %d", strRef);
        return false;
    }
    // SetGender stores any value, so this bounds the index into the two-element m_pFiles below.
    if (m_nGender > 1)
    {
        QOR_WARNING_F("CQorTlkTable::Fetch: bad gender %d", int(m_nGender));
        return true;
    }

    const uint32_t index = uint32_t(strRef);
    // Runs at most twice: a miss in the female file sets gender 0 and repeats with the male file,
    // where a miss ends the fetch.
    for (;;)
    {
        CQorTlkFile* file = m_pFiles[m_nGender];
        if (file == nullptr)
        {
            QOR_WARNING("No talk table loaded for that gender");
            return false;
        }
        if (!file->HasSupportedVersion())
        {
            QOR_WARNING("CQorTlkTable::Fetch: talk table version is not V4.0");
            return false;
        }

        uint32_t value = 0;
        uint32_t textOffset = 0;
        uint16_t textLength = 0;
        // The file is compared as well because the same reference can have another text in the
        // other gender's file. Where one file serves both genders, the remembered text is good for
        // both.
        const bool cached = strRef == m_nLastRef && file == m_pLastFile;
        if (!cached && !file->ReadEntry(index, value, textOffset, textLength))
        {
            // A reference the female file lacks is read from the male file.
            if (m_nGender == 1)
            {
                // The change outlasts the loop, so ParseTokens below also runs with gender 0.
                m_nGender = 0;
                continue;
            }
            QOR_WARNING_F("Invalid strref passed to talk table fetch: %d", strRef);
            return false;
        }

        if (cached)
        {
            result.m_sText = m_sLastText;
            result.m_nEntryValue = m_nLastEntryValue;
        }
        else
        {
            CQorString text;
            if (textLength != 0 && !file->ReadText(textOffset, textLength, text))
            {
                QOR_WARNING_F("Invalid STRREF %d passed to Fetch", strRef);
                return false;
            }

            // None of the three variant references equals kTextVariantRef, so the nested fetch
            // does not come back in here. Variant 1 replaces the text of 95746 with that of
            // 130677, while the entry value stays that of 95746.
            if (strRef == kTextVariantRef && m_nTextVariant >= 0 && m_nTextVariant < 3)
            {
                // The wording for the input device comes from the start-up table's male file; the
                // listener's gender is kept for the tokens of this text.
                CQorTlkTable* startup = g_pQorBase ? g_pQorBase->GetTlkTable() : nullptr;
                if (startup == nullptr)
                    startup = this;
                const uint8_t gender = m_nGender;
                startup->FetchString(text, kTextVariantRefs[m_nTextVariant], 1, 0);
                m_nGender = gender;
            }

            // Stored after the nested fetch, which records its own reference and file here when it
            // runs on this same table. The text is kept unexpanded, so repeating the fetch expands
            // its tokens again with their current values.
            m_nLastRef = strRef;
            m_nLastEntryValue = int32_t(value);
            m_sLastText = text;
            m_pLastFile = file;
            result.m_sText = text;
            result.m_nEntryValue = int32_t(value);
        }

        if (parseTokens && !result.m_sText.IsEmpty())
            ParseTokens(result.m_sText);
        return true;
    }
}

CQorString& CQorTlkTable::FetchString(CQorString& out, int32_t strRef, int cache, uint8_t gender)
{
    SetGender(gender);
    CQorTlkResult result;
    // The result is emptied before anything can fail, so the return value is not needed to give an
    // empty text.
    Fetch(strRef, result, 0, cache);
    out = result.m_sText;
    return out;
}

const CQorStringToken* CQorTlkTable::FindToken(const char* name, uint32_t length) const
{
    const uint32_t hash = CrcText(name, length);
    // Relies on the order LoadTokens built. The name points into a longer text and ends at '>',
    // not at a terminator, hence the explicit length in the hash and the comparison.
    auto it = std::lower_bound(m_aTokens.begin(), m_aTokens.end(), hash,
                               [](const CQorStringToken& token, uint32_t h) { return token.m_nHash < h; });
    if (it == m_aTokens.end() || it->m_nHash != hash)
        return nullptr;
    // Only the record with that hash is compared: a clash was reported when the table loaded.
    if (uint32_t(it->m_sName.GetLength()) != length || std::memcmp(it->m_sName.CStr(), name, length) != 0)
        return nullptr;
    return &*it;
}

const CQorString* CQorTlkTable::GetCustomToken(int32_t number) const
{
    if (number < 0)
        return nullptr;
    auto it = std::lower_bound(m_aCustomTokens.begin(), m_aCustomTokens.end(), uint32_t(number),
                               [](const CQorKeyedString& token, uint32_t key) { return token.m_nKey < key; });
    if (it == m_aCustomTokens.end() || it->m_nKey != uint32_t(number))
        return nullptr;
    return &it->m_sValue;
}

void CQorTlkTable::SetCustomToken(int32_t number, const CQorString& value)
{
    if (number < 0)
        return;
    const uint32_t key = uint32_t(number);
    // One search gives both the match and the insertion point: with keys 3 and 9, setting 7 lands
    // before 9, which keeps the order GetCustomToken searches by.
    auto it = std::lower_bound(m_aCustomTokens.begin(), m_aCustomTokens.end(), key,
                               [](const CQorKeyedString& token, uint32_t k) { return token.m_nKey < k; });
    if (it != m_aCustomTokens.end() && it->m_nKey == key)
    {
        it->m_sValue = value;
        return;
    }
    CQorKeyedString token;
    token.m_nKey = key;
    token.m_sValue = value;
    // Inserting can move the stored records, so a pointer obtained earlier from GetCustomToken
    // must not be used after this.
    m_aCustomTokens.insert(it, std::move(token));
}

void CQorTlkTable::ParseTokens(CQorString& text)
{
    // Cleared for each text, so suppression left on by the last token of one text does not hide
    // the next. A nested expansion on this table clears it too.
    m_bSuppressText = 0;
    if (std::strchr(text.CStr(), '<') == nullptr)
        return;

    // The handler may fetch (and so parse) other texts; work on a copy so `text` can be any string.
    const std::string source(text.CStr());
    std::string out;
    out.reserve(source.size() + 32);

    CQorString value;
    const char* p = source.c_str();
    for (;;)
    {
        const char* open = std::strchr(p, '<');
        if (open == nullptr)
        {
            if (!m_bSuppressText)
                out.append(p);
            break;
        }
        if (!m_bSuppressText)
            out.append(p, size_t(open - p));

        // The escape is tested before a name is looked for: "a<<b" gives "a<b", and scanning
        // resumes at the b.
        if (open[1] == '<')
        {
            if (!m_bSuppressText)
                out.push_back('<');
            p = open + 2;
            continue;
        }

        const char* name = open + 1;
        const char* close = std::strchr(name, '>');
        if (close == nullptr)
        {
            // An unclosed token ends the expansion: "Hi <Name" gives "Hi <UNRECOGNIZED TOKEN>" and
            // the rest of the text is dropped.
            out.append(kUnrecognizedToken);
            break;
        }
        const uint32_t length = uint32_t(close - name);

        // Set again for each token because the string is reused; it is what remains for "<>", an
        // unset custom number or an unknown name.
        value = kUnrecognizedToken;
        // At least one character must follow the prefix, so "<CUSTOM>" is looked up as a named
        // token. "<CUSTOM7x>" stays in this branch, parses to -1 and reads as unrecognized.
        if (length > kCustomPrefixLength && std::strncmp(name, kCustomPrefix, kCustomPrefixLength) == 0)
        {
            const int64_t number = ParseCustomNumber(name + kCustomPrefixLength, length - kCustomPrefixLength);
            if (const CQorString* custom = number >= 0 ? GetCustomToken(int32_t(number)) : nullptr)
                value = *custom;
        }
        else if (length > 0)
        {
            if (const CQorStringToken* token = FindToken(name, length))
                HandleToken(*token, value);
        }
        // The token's own text shows even while the literal text around it is suppressed.
        out.append(value.CStr());
        // Scanning goes on in the source after the '>', so a token written inside an inserted
        // value is not expanded and a value naming itself cannot loop.
        p = close + 1;
    }
    text = out.c_str();
}

void CQorTlkTable::SetTextVariant(int32_t variant)
{
    // Of the remembered texts only that of kTextVariantRef depends on the variant; another one
    // stays valid.
    if (variant != m_nTextVariant && m_nLastRef == kTextVariantRef)
        ForgetLastFetch();
    m_nTextVariant = variant;
}

int32_t CQorTlkTable::GetLanguageNumber() const
{
    return m_pFiles[0] ? m_pFiles[0]->GetLanguageNumber() : -1;
}

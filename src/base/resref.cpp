/*
 * Holds the table that pairs resource type numbers with extensions, the lookups over it, and the
 * CResRef name type. A lookup goes to the base services object when there is one and otherwise
 * scans the table, using strings built once on first use. File names are split at the first '.',
 * the left part becoming a CResRef and the characters after it a type number. Whatever text sets a
 * CResRef ends in Normalise, which gives each name a single byte pattern; the memcmp comparisons
 * and the ordering depend on that.
 */
#include "base/resref.h"

#include "base/qorbase.h"
#include "base/qordebug.h"

#include <algorithm>
#include <array>
#include <cstring>

// ---- Resource type table ------------------------------------------------------------------------------

const CResTypeRow g_aResTypeRows[CQorBase::kResTypeCount] = {
    {0, "res"},    {1, "bmp"},    {2, "mve"},    {3, "tga"},    {4, "wav"},    {5, "wfx"},    {7, "ini"},
    {8, "mp3"},    {9, "mpg"},    {10, "txt"},   {11, "pvd"},   {9999, "key"}, {9998, "bif"}, {9997, "erf"},
    {9996, "ids"}, {2000, "plh"}, {2001, "tex"}, {2002, "mdl"}, {2003, "thg"}, {2005, "fnt"}, {2007, "lua"},
    {2008, "slt"}, {2009, "nss"}, {2010, "ncs"}, {2011, "mod"}, {2012, "are"}, {2013, "set"}, {2014, "ifo"},
    {2016, "wok"}, {2017, "2da"}, {2018, "tlk"}, {2022, "txi"}, {2023, "git"}, {2024, "itm"}, {2026, "cre"},
    {2029, "dlg"}, {2030, "pal"}, {2031, "trg"}, {2033, "dds"}, {2034, "snd"}, {2036, "ltr"}, {2037, "gff"},
    {2038, "fac"}, {2039, "enc"}, {2040, "con"}, {2041, "dor"}, {2043, "pla"}, {2045, "dft"}, {2046, "gic"},
    {2047, "gui"}, {2048, "css"}, {2049, "ccs"}, {2050, "mer"}, {2052, "dwk"}, {2053, "pwk"}, {2054, "gen"},
    {2056, "jrl"}, {2057, "sav"}, {2058, "way"}, {2059, "4pc"}, {2060, "ssf"}, {2061, "hak"}, {2062, "qxm"},
    {2063, "bik"}, {2064, "min"}, {2065, "ndb"}, {2066, "xwb"}, {2067, "xsb"}, {2068, "bin"}, {3000, "lyt"},
    {3001, "vis"}, {3002, "rim"}, {3004, "lip"}, {3005, "xmv"}, {3006, "wma"}, {3007, "cwd"}, {3008, "pro"},
    {3009, "aoe"}, {3010, "mat"}, {3011, "mab"}, {3012, "qst"}, {3013, "sto"}, {3014, "apl"}, {3015, "hex"},
    {3016, "mdx"}, {3017, "txb"}, {3018, "tpc"}, {3019, "cam"}, {3020, "spt"}, {3021, "sty"}, {3022, "fsm"},
    {3023, "art"}, {3024, "amp"}, {3025, "cwa"}, {3026, "xls"}, {3027, "spf"}, {3028, "bip"}, {3029, "abc"},
    {3030, "sbm"}, {3031, "ttc"}, {-1, ""},
};

namespace
{
// The lookups return references to CQorString while the table holds plain C strings, so one string
// per row is built on the first call and kept for the rest of the run. Entry i here belongs to row
// i of the table, which both lookups rely on.
const CQorString* StaticExtensions()
{
    static const std::array<CQorString, CQorBase::kResTypeCount> s_extensions = []
    {
        std::array<CQorString, CQorBase::kResTypeCount> extensions;
        for (int32_t i = 0; i < CQorBase::kResTypeCount; i++)
            extensions[i] = g_aResTypeRows[i].m_sExtension;
        return extensions;
    }();
    return s_extensions.data();
}
} // namespace

const CQorString& ResTypeExtension(uint16_t resType)
{
    if (g_pQorBase != nullptr)
        return g_pQorBase->GetResTypeExtension(resType);
    const CQorString* extensions = StaticExtensions();
    for (int32_t i = 0; i < CQorBase::kResTypeCount; i++)
    {
        // The cast turns the end row's -1 into 0xFFFF, so asking for kResTypeInvalid finds the end
        // row instead of running off the table.
        if (static_cast<uint16_t>(g_aResTypeRows[i].m_nType) == resType)
            return extensions[i];
    }
    // An unknown type shares the end row's string, so the reference is valid for any number passed
    // in.
    return extensions[CQorBase::kResTypeCount - 1];
}

uint16_t ResTypeFromExtension(const CQorString& extension)
{
    if (g_pQorBase != nullptr)
        return g_pQorBase->GetResTypeFromExtension(extension);
    const CQorString* extensions = StaticExtensions();
    for (int32_t i = 0; i < CQorBase::kResTypeCount; i++)
    {
        // The end row's -1 becomes 0xFFFF, so a match there and no match at all give the caller
        // the same kResTypeInvalid.
        if (extensions[i].CompareNoCase(extension))
            return static_cast<uint16_t>(g_aResTypeRows[i].m_nType);
    }
    return kResTypeInvalid;
}

CResRef ResRefFromFileName(const CQorString& fileName)
{
    CResRef name;
    int32_t dot = fileName.FindChar('.');
    if (dot <= 0)
        return name;
    // The clamp comes before the narrowing to uint8_t: a dot at 300 would otherwise wrap to 44. It
    // also keeps the length within what AssignChars accepts, so a long file name is cut without
    // the warning.
    name.AssignChars(fileName.CStr(), static_cast<uint8_t>(std::min(dot, 16)));
    return name;
}

uint16_t ResTypeFromFileName(const CQorString& fileName)
{
    int32_t dot = fileName.FindChar('.');
    if (dot < 0)
        return kResTypeInvalid;
    // For "save.sav" the dot is at 4, so the three characters from 5 on, "sav", are looked up and
    // give 2057. A dot at 0 is accepted here, unlike in ResRefFromFileName, so ".ini" has a type
    // but no name.
    return ResTypeFromExtension(fileName.SubString(dot + 1, 3));
}

// ---- CResRef ------------------------------------------------------------------------------------------

namespace
{
// Works on a-z alone whatever the locale, unlike toupper, so stored names come out the same on
// each machine.
char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Raises a-z up to the first zero byte and clears every byte from there on.
void Normalise(char* name)
{
    int i = 0;
    for (; i < CResRef::kLength && name[i] != 0; i++)
        name[i] = UpperAscii(name[i]);
    // Bytes left over after the first zero would make two equal names differ under memcmp, so the
    // tail is wiped as well.
    for (; i < CResRef::kLength; i++)
        name[i] = 0;
}
} // namespace

CResRef::CResRef()
{
    std::memset(m_pResRef, 0, sizeof(m_pResRef));
}

CResRef::CResRef(const CQorString& text)
{
    SetFromText(text.CStr(), static_cast<uint32_t>(text.GetLength()));
}

CResRef::CResRef(const char* text)
{
    // Only whether the text is longer than a name matters, so never measure more than that.
    SetFromText(text ? text : "", text ? static_cast<uint32_t>(strnlen(text, kLength + 1)) : 0);
}

CResRef& CResRef::operator=(const CQorString& text)
{
    SetFromText(text.CStr(), static_cast<uint32_t>(text.GetLength()));
    return *this;
}

CResRef& CResRef::operator=(const char* text)
{
    SetFromText(text ? text : "", text ? static_cast<uint32_t>(strnlen(text, kLength + 1)) : 0);
    return *this;
}

// Shared end of the text constructors and assignments. The text must be non-null with `length`
// readable bytes, and must not point into this name, which is cleared before the copy; the const
// char* callers turn null into an empty text of length 0.
void CResRef::SetFromText(const char* text, uint32_t length)
{
    // Clearing first puts a zero right after a short text, which is where Normalise stops. Without
    // it, "ABC" set over "DOORS" would read "ABCRS".
    std::memset(m_pResRef, 0, sizeof(m_pResRef));
    if (length > kLength)
        QOR_WARNING_F("String (%s) passed into CResRef is being truncated", text);
    std::memcpy(m_pResRef, text, std::min<uint32_t>(length, kLength));
    Normalise(m_pResRef);
}

void CResRef::AssignFixed(const char* chars16)
{
    if (chars16 == nullptr)
    {
        std::memset(m_pResRef, 0, sizeof(m_pResRef));
        return;
    }
    // All 16 bytes are read even when the name is shorter, so the source must be a full field and
    // not just a short C string. No clearing is needed first, as every byte is overwritten.
    std::memcpy(m_pResRef, chars16, kLength);
    Normalise(m_pResRef);
}

void CResRef::AssignChars(const char* text, uint8_t length)
{
    std::memset(m_pResRef, 0, sizeof(m_pResRef));
    if (text == nullptr)
        return;
    if (length > kLength)
        QOR_WARNING("String passed into CResRef is being truncated");
    // Bytes after a zero byte are cleared anyway, so stop there rather than read past a short text.
    size_t count = strnlen(text, std::min<size_t>(length, kLength));
    std::memcpy(m_pResRef, text, count);
    Normalise(m_pResRef);
}

CResRef& CResRef::operator+=(const CQorString& text)
{
    // The join is built in a separate string, so the old name is read before its bytes are
    // cleared. A 10-character name plus 8 more gives 18, of which the first 16 are kept.
    CQorString combined = CQorString(GetTerminated().m_sName) + text;
    int32_t length = combined.GetLength();
    if (length > kLength)
        QOR_WARNING("String passed into CResRef is being truncated");
    std::memset(m_pResRef, 0, sizeof(m_pResRef));
    std::memcpy(m_pResRef, combined.CStr(), static_cast<size_t>(std::min<int32_t>(length, kLength)));
    Normalise(m_pResRef);
    return *this;
}

bool CResRef::operator==(const CResRef& other) const
{
    return std::memcmp(m_pResRef, other.m_pResRef, kLength) == 0;
}

bool CResRef::operator==(const char* text) const
{
    if (text == nullptr)
        text = "";
    for (int i = 0; i < kLength; i++)
    {
        char a = UpperAscii(m_pResRef[i]);
        char b = UpperAscii(text[i]);
        if (a != b)
            return false;
        // The two characters are equal here, so both texts end together. Stopping also keeps the
        // loop from reading past the end of a short text.
        if (a == 0)
            return true;
    }
    return true;
}

bool CResRef::operator==(const CQorString& text) const
{
    // The extra byte takes in the text's terminator, so a longer name does not match its own
    // beginning: "ABC" compares 4 bytes, and the name "ABCD" differs at the fourth.
    size_t count = std::min<size_t>(static_cast<size_t>(text.GetLength()) + 1, kLength);
    return std::memcmp(m_pResRef, text.CStr(), count) == 0;
}

bool CResRef::operator<(const CResRef& other) const
{
    // memcmp compares unsigned bytes, so the zero padding sorts "AB" before "ABC" and bytes above
    // 127 come after the letters.
    return std::memcmp(m_pResRef, other.m_pResRef, kLength) < 0;
}

int32_t CResRef::GetLength() const
{
    // The limit matters for a 16-character name, which has no zero byte to stop at.
    return static_cast<int32_t>(strnlen(m_pResRef, kLength));
}

CResRef::Terminated CResRef::GetTerminated() const
{
    Terminated result;
    std::memcpy(result.m_sName, m_pResRef, kLength);
    result.m_sName[kLength] = 0;
    return result;
}

void CResRef::CopyToString(CQorString& out) const
{
    out = GetTerminated().m_sName;
}

// Two calls in one expression return the same pointer and so show the same name twice;
// GetTerminated gives each caller a copy of its own.
const char* CResRef::CStr() const
{
    static char s_buffer[kLength + 1];
    std::memcpy(s_buffer, m_pResRef, kLength);
    s_buffer[kLength] = 0;
    return s_buffer;
}

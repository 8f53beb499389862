/*
 * Implements the text hash and the core of the base services object. The hash runs on a table that
 * is static data and needs no object. The object creates and owns its services and copies the
 * static resource type rows into two parallel arrays, which both lookups scan from the front,
 * falling back to the last row. Constructing it does not set the global pointer; the caller must
 * do that.
 */
#include "base/qorbase.h"

#include "base/qoraliaslist.h"
#include "base/resref.h"
#include "platform/win32/system.h"

#include <array>

CQorBase* g_pQorBase = nullptr;

// ---- CRC ----------------------------------------------------------------------------------------------

namespace
{
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; i++)
    {
        uint32_t value = i;
        // Each step handles one bit, lowest first: 128 shifts down to 1 in seven steps, and the
        // eighth makes entry 128 equal 0xEDB88320.
        for (int bit = 0; bit < 8; bit++)
            value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

// Filled at compile time, so hashing works even before start-up has called BuildCrcTable.
std::array<uint32_t, 256> s_crcTable = MakeCrcTable();
} // namespace

void BuildCrcTable()
{
    s_crcTable = MakeCrcTable();
}

const uint32_t* GetCrcTable()
{
    return s_crcTable.data();
}

uint32_t CrcText(const char* text, uint32_t length)
{
    if (text == nullptr)
        return 0;
    uint32_t crc = 0;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    // The length is tested first, so no byte past it is read.
    for (uint32_t i = 0; i < length && bytes[i] != 0; i++)
        crc = s_crcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}

// ---- CQorBase -----------------------------------------------------------------------------------------

CQorBase::CQorBase(CQorTlkTable* tlkTable)
{
    m_nRandomSeed = GetTickCount();
    m_pDebug = new CQorDebug;
    m_pTimer = new CQorTimer;
    m_pAliasList = new CQorAliasList();
    m_pTlkTable = tlkTable;

    m_nResTypeCount = kResTypeCount;
    m_pResTypes = new int16_t[kResTypeCount];
    m_pResTypeExtensions = new CQorString[kResTypeCount];
    for (int32_t i = 0; i < kResTypeCount; i++)
    {
        m_pResTypes[i] = g_aResTypeRows[i].m_nType;
        m_pResTypeExtensions[i] = g_aResTypeRows[i].m_sExtension;
    }
}

CQorBase::~CQorBase()
{
    // Cleared before the members are freed, and only if this object is the published one.
    if (g_pQorBase == this)
        g_pQorBase = nullptr;
    delete[] m_pResTypeExtensions;
    delete[] m_pResTypes;
    delete m_pAliasList;
    delete m_pTimer;
    delete m_pDebug;
}

const CQorString& CQorBase::GetResTypeExtension(uint16_t resType) const
{
    for (int32_t i = 0; i < m_nResTypeCount; i++)
    {
        // Rows are stored signed, so 0xFFFF is held as -1; without the cast it would never equal
        // 65535.
        if (static_cast<uint16_t>(m_pResTypes[i]) == resType)
            return m_pResTypeExtensions[i];
    }
    return m_pResTypeExtensions[m_nResTypeCount - 1];
}

uint16_t CQorBase::GetResTypeFromExtension(const CQorString& extension) const
{
    for (int32_t i = 0; i < m_nResTypeCount; i++)
    {
        if (m_pResTypeExtensions[i].CompareNoCase(extension))
            return static_cast<uint16_t>(m_pResTypes[i]);
    }
    return static_cast<uint16_t>(m_pResTypes[m_nResTypeCount - 1]);
}

int32_t CQorBase::Random()
{
    // Unsigned arithmetic wraps modulo 2^32. Seed 1 becomes 22695478, whose upper half gives 346.
    m_nRandomSeed = m_nRandomSeed * 22695477u + 1u;
    return static_cast<int32_t>((m_nRandomSeed >> 16) & 0x7FFFu);
}

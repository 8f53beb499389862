// CQorBase: the process-wide base services object, and the CRC-32 text hash.
//
// CQorBase holds the clock, the debug sink, the alias list, the talk table, the resource type table and
// the game's random generator. Start-up creates it once, after the talk table and before the resource
// manager, publishes it through g_pQorBase and keeps it until the process ends.
#pragma once

#include "base/qorarraylist.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/qortimer.h"

#include <cstdint>

class CQorAliasList;
class CQorTlkTable;

class CQorBase
{
public:
    // Number of rows of the resource type table, the end row {0xFFFF, ""} included.
    static constexpr int32_t kResTypeCount = 101;

    // Seeds the random generator with the tick count, creates the debug sink, the clock and the empty
    // alias list, and fills the resource type table. The talk table stays the caller's.
    explicit CQorBase(CQorTlkTable* tlkTable);
    ~CQorBase();

    CQorBase(const CQorBase&) = delete;
    CQorBase& operator=(const CQorBase&) = delete;

    CQorTimer* GetTimer() const { return m_pTimer; }
    CQorDebug* GetDebug() const { return m_pDebug; }
    CQorAliasList* GetAliasList() const { return m_pAliasList; }
    CQorTlkTable* GetTlkTable() const { return m_pTlkTable; }

    // The extension of a resource type ("2da" for 2017); "" for a type without a row.
    const CQorString& GetResTypeExtension(uint16_t resType) const;
    // The type of an extension, compared without case; 0xFFFF when none matches.
    uint16_t GetResTypeFromExtension(const CQorString& extension) const;

    // Creates the fixed aliases and their folders; called once right after g_pQorBase is published.
    void SetupAliases();
    // Whether `folder` exists below the working folder; creates it when allowed. A missing folder shows
    // an error box; when creating was not allowed the program then ends.
    int CheckAliasFolder(const char* folder, int create);
    // Appends the lower-cased names of the files (or, with `folders`, the sub-folders) of an alias folder
    // to `out`, in sorted position when `sorted` is set. The array is not cleared first.
    void GetDirectoryContents(CQorStringArray* out, const CQorString& folder, uint16_t resType, int folders,
                              int sorted);

    // The next random value, 0 to 32767. A die of n sides is Random() % n + 1.
    int32_t Random();

    // Member order is part of the object's description; keep it.
    CQorTimer* m_pTimer = nullptr;
    CQorDebug* m_pDebug = nullptr;
    CQorAliasList* m_pAliasList = nullptr;
    CQorTlkTable* m_pTlkTable = nullptr;
    int32_t m_nResTypeCount = 0;
    int16_t* m_pResTypes = nullptr;
    CQorString* m_pResTypeExtensions = nullptr;
    // Read and written directly by the campaign, which keeps it in saved games.
    uint32_t m_nRandomSeed = 0;
};

// The base services object; null until start-up has created it.
extern CQorBase* g_pQorBase;

// Fills the CRC table. The table is also ready before this is called, so calling it is optional.
void BuildCrcTable();
// The 256 entries of the reflected CRC-32 table (polynomial 0xEDB88320).
const uint32_t* GetCrcTable();
// Hash of the first `length` bytes of `text` or up to its first NUL, whichever comes first. Starts at 0
// with no final inversion, so it differs from the standard CRC-32 ("abc" gives 0xCA6598D0); the tag table
// and the talk table's tokens depend on exactly this value. A null text gives 0.
uint32_t CrcText(const char* text, uint32_t length);

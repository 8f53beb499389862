// CQorTlkTable: the talk table, the game's numbered and localized texts.
//
// Minimal for now: it holds the reader's gender and answers no entry. The full reader of talk-table files
// replaces Fetch; tests subclass it to supply texts.
#pragma once

#include "base/qorstring.h"

#include <cstdint>

// One fetched entry: its text and the number kept with it (-1: none).
struct CQorTlkResult
{
    CQorString m_sText;
    int32_t m_nEntryValue = -1;
};

class CQorTlkTable
{
public:
    virtual ~CQorTlkTable() = default;

    // 0 male, 1 female; callers set it before each fetch.
    void SetGender(uint8_t gender) { m_nGender = gender; }
    uint8_t GetGender() const { return m_nGender; }

    // Fills `result` with the entry of `strRef` for the current gender, expanding <tokens> when
    // `parseTokens` is set; false (and an empty result) when there is no such entry.
    virtual bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int cache);

    uint8_t m_nGender = 0;
};

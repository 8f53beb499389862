// CNameGenerator: pronounceable random names from letter-trigram tables, one table set per name category
// (two cultural categories split by gender, familiars, animals). CResLTR is the letter-table resource
// ("LTR " "V1.0", type 2036): cumulative letter probabilities for a name's first letters and for each next
// letter given the two before it. Names listed in the 2DA "NameFilter" are thrown away and made again.
#pragma once

#include "base/qorresholder.h"
#include "base/qorstring.h"
#include "base/res.h"

#include <cstdint>
#include <functional>
#include <vector>

constexpr uint16_t RESTYPE_LTR = 2036;

class CResLTR : public CRes
{
public:
    // The tables of one position: single letters [n], pairs [n][n], triples [n][n][n], rows of n floats.
    enum Position
    {
        kStart = 0,
        kMiddle = 1,
        kEnd = 2
    };

    int OnResourceFreed() override;
    // Checks type, version and size (9 + 12n + 12n^2 + 12n^3 bytes at least) and copies the nine tables.
    int OnResourceServiced() override;

    bool IsParsed() const { return m_nLetters > 0; }
    int32_t GetLetterCount() const { return m_nLetters; }
    // A row of n floats; null for an index outside the tables.
    const float* SingleRow(Position position) const;
    const float* PairRow(Position position, int32_t first) const;
    const float* TripleRow(Position position, int32_t first, int32_t second) const;

private:
    int32_t m_nLetters = 0;
    std::vector<float> m_aSingle[3];
    std::vector<float> m_aPair[3];
    std::vector<float> m_aTriple[3];
};

class CNameGenerator : public CQorResHolder<CResLTR, RESTYPE_LTR>
{
public:
    // Names are built in 64 characters with the terminator.
    static constexpr int32_t kMaxNameLength = 63;

    CNameGenerator();
    ~CNameGenerator() override;

    // A name of the category (0 and 1 cultural by gender 0, 1, 2; -2 familiars; -1 animals); empty for an
    // unknown category or gender, or tables that cannot be loaded.
    CQorString MakeName(int32_t category, int32_t gender);
    // Points the holder at the named tables and demands them; true when they parse.
    bool LoadTables(const char* name);
    // One name from the loaded tables that "NameFilter" does not list.
    CQorString Generate();

    // The table's resource name for a category and gender; empty when there is none.
    static CQorString TableName(int32_t category, int32_t gender);
    // The first index k with r < row[k]; -1 when none.
    static int32_t Pick(const float* row, int32_t count, float r);

    // The random source, 0 to 32767 per call (the base services' generator unless replaced).
    std::function<int32_t()> m_fnRandom;

private:
    float Draw();
    CQorString BuildName();
    bool IsFiltered(const CQorString& name) const;

    int32_t m_bDemanded = 0;
    int32_t m_bLoaded = 0;
    int16_t m_nCategory = -1;
    int8_t m_nGender = -1;
};

// CGemTable: the catalogue of every gem kind, one CGem per row of the gem table (2DA 71), filled from the
// item table's "gems" rows. The application builds it with the game services (at start-up and before
// every request) and frees it when it tears a game down; the gem screens and CGem::CGemFromKind read it.
#pragma once

#include "objects/gem.h"

#include <cstdint>
#include <vector>

class CGemTable
{
public:
    // Built from the rules object's tables at once (empty without them).
    CGemTable();
    ~CGemTable() = default;
    CGemTable(const CGemTable&) = delete;
    CGemTable& operator=(const CGemTable&) = delete;

    // Sizes the catalogue to the gem table's rows and fills the entry of every kind that an item of
    // category "gems" names; entries no item names stay empty gems.
    void Build();
    // Copies the entry of `kind` into *pGem; false for a kind outside the catalogue or a null gem.
    bool GetEntry(int32_t kind, CGem* pGem) const;
    // Number of gem kinds known.
    int32_t GetCount() const { return int32_t(m_aEntries.size()); }

private:
    std::vector<CGem> m_aEntries;
};

// The application's catalogue, or null.
CGemTable* GetGemCatalogue();

// CGem: one gem (an item of category "gems") as the player sets it into a socket of the gem holder: its
// item data, its template values from the gem table (2DA 71) and up to three effects.
//
// CGem is responsible for applying its effects to a creature and taking them off again, and for its
// saved form inside a socket element of the holder:
//   "Gem" struct: "ItemID" (word, written when not 0) and "GemsEffectList" (always), one element per
//   effect: "GemsEffectType", "GemsEffectValue" (dwords, written when not 0), "GemsEffectCurValue"
//   (dword, always; absent: the value just read) and "GemsEffectDuration" (float, always).
// The item data and the template values are not saved: a load takes them from the item table and the
// gem catalogue again.
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/resref.h"

#include <cstdint>

class C2DA;
class CCreature;
class CResGFF;
struct CResStruct;

// One effect of a gem: a row of the effect table (2DA 6) with its value, its current value and its
// duration.
struct CGemEffect
{
    int32_t m_nType = -1;
    int32_t m_nValue = 0;
    int32_t m_nCurrentValue = 0;
    float m_fDuration = 0.0f;
};

class CGem
{
public:
    // An empty gem: kind -1, no names, no effects.
    CGem() = default;
    CGem(const CGem&) = default;
    CGem& operator=(const CGem&) = default;

    // A new gem copied from the catalogue entry of `kind`, each effect's current value set to its value;
    // an empty gem when there is no catalogue or no such entry.
    static CGem* CGemFromKind(int32_t kind);

    // Whether the gem table's "CombatOnly" at the gem's kind is above 0.
    bool IsCombatOnly() const;
    // Applies each effect to the creature (created by the creature, lasting the effect's duration).
    void ApplyEffects(CCreature* pCreature);
    // Takes the effects off again, by the effect row's "DurationType": 0 applies the same effect with the
    // value negated; 2 removes the creature's listed effect of that row and value; others do nothing.
    void RemoveEffects(CCreature* pCreature);
    // Whether an effect's current value is below its value.
    bool HasEffectBelowValue() const;

    // Writes the "Gem" struct into `pStruct`; 0 as soon as a write fails.
    int SaveEffects(CResGFF* pGFF, CResStruct* pStruct);
    // Reads the "Gem" struct (required, as its "GemsEffectList"); the item data from the item table at
    // the saved item id and the template values from the catalogue. 0 when a required field is missing.
    int LoadEffects(CResGFF* pGFF, CResStruct* pStruct);
    // Takes item id, kind, names, icon, template and base cost from row `item` of the item table; a row
    // the table lacks reads 0 and empty texts.
    void ReadItemRow(const C2DA& items, int32_t item);

    // Item table row (saved as a word).
    int32_t m_nItemId = 0;
    // Row of the gem table; -1 for none.
    int32_t m_nKind = -1;
    int32_t m_nNameStrRef = 0;
    int32_t m_nDescStrRef = 0;
    CResRef m_ResRef;
    CQorString m_sIcon;
    int32_t m_nBaseCost = 0;
    int32_t m_nLevel = 0;
    int32_t m_nUpgradeCost = 0;
    int32_t m_nUpgrade = 0;
    int32_t m_nUniqueSet = 0;
    CQorArrayList<CGemEffect> m_aEffects;
    int32_t m_nMinAlignment = 0;
    int32_t m_nMaxAlignment = 0;
    int32_t m_nAlignmentStrRef = 0;
};

// CStyleTable: every fighting style of the game, one entry per row of the fighting-style table (2DA
// table 18), by style id (the row number).
//
// An entry keeps the row's fixed values (names, icon, weapons, healing, crust rows, ...) and owns the
// style's CStyleStorage: its moves and its animation table, read from the style-source table (2DA table
// 77). A row whose column 15 holds 3 is not loaded: its entry keeps zero values and has no storage. The
// table also builds the shared animation table (style-source row 33) that chained styles continue.
//
// Built once when the combat manager starts and freed when it shuts down; afterwards only the use counters
// change. The combat manager owns the game's table; Shared() reaches it from code that has no manager at
// hand (creature movement and healing, descriptors read from blueprints).
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "combat/styleanimstorage.h"
#include "combat/stylesources.h"
#include "combat/stylestorage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class C2DA;
class C2DAManager;

// One row of the fighting-style table. Columns 0, 4, 11, 18, 19 and 28 to 36 are not kept here: column 4
// (the style-source row) and column 19 (the style's name) go to the storage.
struct CStyleTableEntry
{
    // Column 15 value of a row that is not loaded.
    static constexpr int32_t kRowKindNotLoaded = 3;

    // The style's moves and animations; null when the row was not loaded.
    std::unique_ptr<CStyleStorage> m_pStorage;
    int32_t m_nNameStrRef = 0;        // column 1: talk-table id of the name
    int32_t m_nDescStrRef = 0;        // column 2: talk-table id of the description
    CResRef m_cIcon;                  // column 3
    int32_t m_nWeaponCount = 0;       // column 5
    CResRef m_cWeaponModel;           // column 6
    int32_t m_nSecWeaponCount = 0;    // column 37
    CResRef m_cSecWeaponModel;        // column 38
    int32_t m_nDuration = 0;          // column 7
    float m_fHealSpeed = 0.0f;        // column 23
    float m_fChiHealCost = 0.0f;      // column 24
    CResRef m_cFirstResImage;         // column 8: the resource image of the style's animation set
    int32_t m_bChained = 0;           // column 9: animation indexes continue the shared table
    int32_t m_nCombatAIRow = 0;       // column 10: combat-AI row while fighting in the style; 0 = none
    int32_t m_nChiUnit = 0;           // column 12
    int32_t m_nColumn13 = 0;          // column 13
    float m_fColumn14 = 0.0f;         // column 14 (0 or below becomes 2.0): the style's walking reference speed
    int32_t m_nRowKind = kRowKindNotLoaded; // column 15: the style's school; 3 = not loaded
    int32_t m_nCrustRow3 = 0;         // column 27
    int32_t m_nCrustRow1 = 0;         // column 16: shown while the body has its "ready" animation
    int32_t m_nCrustRow2 = 0;         // column 17: shown while the combat animation queue is idle
    int32_t m_nEvadeFlag = 0;         // column 20: the player may evade with block and stick
    float m_fColumn21 = 0.0f;         // column 21
    int32_t m_nColumn22 = 0;          // column 22
    int32_t m_nColumn25 = 0;          // column 25
    int32_t m_nColumn26 = 0;          // column 26
    int32_t m_nUseCount = 0;          // counted up by the animation code each time the style is used
    CResRef m_cSecondResImage;        // column 40
    CResRef m_cThirdResImage;         // column 39
    // Column "SuppressReward": a gained style of this row shows no line on the rewards panel.
    int32_t m_bSuppressReward = 0;

    // What creature movement and the style screens call these values.
    float GetReferenceSpeed() const { return m_fColumn14; }
    int32_t GetSchool() const { return m_nRowKind; }
    // The death effect a killing blow in the style gives (row below 1: the plain one) and its parameter.
    int32_t GetDeathEffectRow() const { return m_nColumn25; }
    int32_t GetDeathEffectParameter() const { return m_nColumn26; }
};

class CStyleTable
{
public:
    static constexpr int32_t kStyleTableIndex = 18;
    static constexpr int32_t kSourceTableIndex = 77;
    // The style-source row of the shared animation table.
    static constexpr int32_t kSharedSourceRow = 33;
    // The largest style id a saved creature may name.
    static constexpr uint32_t kMaxStyles = 1024;

    // An empty table.
    CStyleTable();
    // Loads the table from the manager's tables at once.
    explicit CStyleTable(const C2DAManager& tables);
    ~CStyleTable();
    CStyleTable(const CStyleTable&) = delete;
    CStyleTable& operator=(const CStyleTable&) = delete;

    // Builds every entry from tables 18 and 77 of the manager (and its Excel switch), replacing what was
    // loaded. Missing tables give an empty table (no styles) with warnings for the shared animations.
    void Load(const C2DAManager& tables);
    void Load(const C2DA* styles, const C2DA* sources, bool useExcel);
    // Destroys every entry with its storage and empties the shared animation table.
    void Unload();
    void Clear() { Unload(); }

    // Stores one row's values into entry `index` and builds its storage from style-source row `sourceRow`
    // (chained by the entry's column 9) named `name`. An index past the entries asserts and does nothing.
    void AddStyle(uint32_t index, CStyleTableEntry values, int32_t sourceRow, const CQorString& name);
    // Puts a ready-made entry at `index`, growing the table with not-loaded entries up to kMaxStyles.
    void SetEntry(uint32_t index, CStyleTableEntry entry);

    uint32_t GetEntryCount() const { return uint32_t(m_aEntries.size()); }
    int32_t GetCount() const { return int32_t(m_aEntries.size()); }
    // The entry of a style id; null when the id is not below the count (compared unsigned, so the "no
    // style" id 0x80000000 has none).
    const CStyleTableEntry* GetRecord(uint32_t index) const;
    CStyleTableEntry* GetRecord(uint32_t index);
    // The style's moves and animations; null for an id outside the table or a row not loaded.
    const CStyleStorage* GetStorage(uint32_t index) const;
    const CStyleAnimStorage* GetSharedAnimStorage() const { return m_pSharedAnims.get(); }
    // Where the storages found their sources (the scripted moves load their tables the same way).
    const CStyleSourceContext& GetSourceContext() const { return m_Context; }

    // Accessors by style id: 0 (or the empty name) for an id outside the table; a row not loaded gives its
    // zero values.
    int32_t GetStyleNameStrRef(uint32_t index) const;
    int32_t GetStyleDescStrRef(uint32_t index) const;
    CResRef GetStyleResRef(uint32_t index) const;
    int32_t GetStyleDuration(uint32_t index) const;
    // Whether a gain of the style goes unannounced (false outside the table).
    bool IsRewardSuppressed(uint32_t index) const;
    // The style's school (column 15); 0 outside the table.
    int32_t GetSchool(uint32_t index) const;

    // The game's table: the one the combat manager installed with SetShared, else a process-wide table
    // that the manager's start-up loads.
    static CStyleTable& Shared();
    // Installs `table` as the game's table (null: back to the process-wide one). The caller keeps it alive
    // until it installs another.
    static void SetShared(CStyleTable* table);

private:
    std::vector<CStyleTableEntry> m_aEntries;
    // Made with the table and never replaced, so chained animation storages may keep pointing at it.
    std::unique_ptr<CStyleAnimStorage> m_pSharedAnims;
    CStyleSourceContext m_Context;
};

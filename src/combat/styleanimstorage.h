// CStyleAnimStorage: one fighting style's table of animation records (CStyleAnim), one per row of its
// animation table: the animation a move plays and the numbers the combat code needs while it runs and when
// it hits. Moves point into it by animation index.
//
// A storage is read from the first source its row of the style-source table (2DA table 77) offers: an
// Excel worksheet, the named 2DA, or the compiled block "AAI_<row>" (resource type 11); without any, it
// holds one default record. A chained storage continues the numbering of the shared animation table that
// the fighting-style table builds: indexes below the shared count read the shared records.
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "combat/stylesources.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class C2DA;

// One animation record. Fields are listed in the order of the compiled image; the column each is read
// from is given beside it. A default-constructed record is the "no animation" record: its ids read -1.
struct CStyleAnim
{
    CQorString m_sAnimName;              // column 1: the animation the queue plays
    float m_fColumn2 = 1.0f;             // column 2 (an empty cell keeps 1.0)
    float m_fColumn3 = 0.0f;             // column 3
    float m_fColumn4 = 0.0f;             // column 4
    int32_t m_nBaseHealthDamage = 0;     // column 5
    int32_t m_nBaseChiDamage = 0;        // column 6
    int32_t m_nBaseFocusDamage = 0;      // column 7
    int32_t m_nBaseDrunkDamage = 0;      // column 8
    int32_t m_nMoveEffectStrength = 0;   // column 9
    CQorString m_sSecondName;            // column 10
    int32_t m_nHitSoundRow = -1;         // column 11: row of the hit-sound tables
    int32_t m_nAttackerPartMask = 0;     // column 12
    int32_t m_nColumn13 = -1;            // column 13
    int32_t m_nFollowUpAnim = -1;        // column 14 (an empty cell keeps -1)
    int32_t m_nColumn15 = 0;             // column 15
    int32_t m_nColumn16 = 0;             // column 16
    int32_t m_nColumn17 = -1;            // column 17
    CResRef m_cHitScript;                // column 18: script run on the victim of a hit
    CQorString m_sHitScript;             // column 18 as text
    int32_t m_nEffectRow = -1;           // column 19: effect-definition row, below 1 = none
    float m_fEffectDuration = 0.0f;      // column 20
    int32_t m_nEffectParameter = 0;      // column 21
    int32_t m_nImpactVisualEffect = -1;  // column 23
    int32_t m_nImpactCrust = -1;         // column 22
    int32_t m_nMoveCrust = -1;           // column 24: -1 = the style's visual effect
    int32_t m_bEffectFlag = 0;           // column 25 (0 or 1)
    int32_t m_bWeaponsOpen = 0;          // column 26 (0 or 1)
    float m_fColumn27 = -1.0f;           // column 27
    int32_t m_nColumn28 = 0;             // column 28
    int32_t m_nColumn29 = 0;             // column 29
    int32_t m_bUninterruptible = 0;      // column 30 (0 or 1)
    int32_t m_bNoSpeedMultiplier = 0;    // column 31 (0 or 1)
    int32_t m_nColumn32 = 0;             // column 32
    int32_t m_nColumn33 = 0;             // column 33
    int32_t m_nColumn34 = 0;             // column 34
    int32_t m_nColumn35 = 0;             // column 35
    float m_fColumn36 = 0.0f;            // column 36
    int32_t m_nColumn37 = 0;             // column 37
    int32_t m_nTimeScaleFlag = 0;        // column 38
    int32_t m_nCameraSettingsRow = 0;    // column 39
    int32_t m_nColumn40 = 0;             // column 40
    int32_t m_nColumn41 = 0;             // column 41

    // Fills the record from one row of an animation table by column position (column 0 is not read).
    void ReadRow(const C2DA& table, int32_t row);
};

class CStyleAnimStorage
{
public:
    // The compiled animation block: a little-endian int32 count, then per record its image and three
    // strings (int32 length, then the bytes; a length of 0 or less is empty).
    static constexpr size_t kAnimImageSize = 204;
    static constexpr int32_t kMaxStringLength = 2047;
    // The smallest a record can take in a block: its image and three string lengths.
    static constexpr size_t kMinRecordBytes = kAnimImageSize + 3 * 4;

    CStyleAnimStorage() = default;
    ~CStyleAnimStorage() = default;
    CStyleAnimStorage(const CStyleAnimStorage&) = delete;
    CStyleAnimStorage& operator=(const CStyleAnimStorage&) = delete;

    // Builds the records of style-source row `row` from its first source (see the class comment);
    // without any, warns and holds one default record. `chained` storages read indexes below the shared
    // table's count from `context.m_pShared`.
    void Load(int32_t row, int32_t chained, const CStyleSourceContext& context);
    // Copies the records of a compiled block. 1 on success; a block whose count or strings do not fit its
    // bytes (or whose strings pass 2047 bytes) warns, leaves one default record and gives 0.
    int32_t SetAnims(const void* data, size_t size);
    // Destroys the records.
    void Unload();

    // The record for an index: not chained, record i; chained, the shared table's record i below its
    // count and this storage's record i - count above it. Any other index gives the shared empty record.
    // Never null.
    const CStyleAnim* GetAnim(int32_t index) const;
    // This storage's own record i, or the empty record; never follows a chain.
    const CStyleAnim* GetOwnAnim(int32_t index) const;

    int32_t GetCount() const { return int32_t(m_aAnims.size()); }
    int32_t GetSourceRow() const { return m_nSourceRow; }
    int32_t IsChained() const { return m_bChained; }
    // The chained storages' base, for tests and the table; null when not set.
    const CStyleAnimStorage* GetShared() const { return m_pShared; }
    void SetShared(const CStyleAnimStorage* shared) { m_pShared = shared; }

    // The record that out-of-range lookups give; it lives for the whole run.
    static const CStyleAnim& GetEmptyAnim();

private:
    void LoadFromTable(const C2DA& table);
    void SetDefault();

    std::vector<CStyleAnim> m_aAnims;
    int32_t m_nSourceRow = 0;
    int32_t m_bChained = 0;
    const CStyleAnimStorage* m_pShared = nullptr;
};

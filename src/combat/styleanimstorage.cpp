/*
 * Turns one style's animation table into CStyleAnim records, either cell by cell from a 2DA or
 * from the bytes of a compiled block. Load tries the sources in order and ends in LoadFromTable,
 * SetAnims or SetDefault, each of which replaces m_aAnims. Lookups go through GetAnim, which joins
 * the shared table's numbering to this storage's own and answers bad indexes with one static empty
 * record. Returned pointers point into the owning storage's m_aAnims, so they must not be used
 * after that storage is loaded again or unloaded.
 */
#include "combat/styleanimstorage.h"

#include "base/2da.h"
#include "base/bytecursor.h"
#include "base/qordebug.h"
#include "combat/stylesources.h"
#include "models/binarydataresource.h"

#include <cstdio>
#include <memory>
#include <utility>

namespace
{

// Cell readers by column position: the field keeps its value when the cell is empty or missing.
void StyleAnimReadInt(const C2DA& table, int32_t row, int32_t column, int32_t& field)
{
    int32_t value = 0;
    if (table.GetIntByIndex(row, column, value))
        field = value;
}

// Any nonzero cell becomes 1, so a cell of 5 is stored as 1; SetAnims brings the flags of a
// compiled image to 0 or 1 in the same way.
void StyleAnimReadFlag(const C2DA& table, int32_t row, int32_t column, int32_t& field)
{
    int32_t value = 0;
    if (table.GetIntByIndex(row, column, value))
        field = value != 0 ? 1 : 0;
}

void StyleAnimReadFloat(const C2DA& table, int32_t row, int32_t column, float& field)
{
    float value = 0.0f;
    if (table.GetFloatByIndex(row, column, value))
        field = value;
}

void StyleAnimReadText(const C2DA& table, int32_t row, int32_t column, CQorString& field)
{
    CQorString value;
    if (table.GetCell(row, column, value))
        field = value;
}

// No bound is tested here: the offset must lie in an image that ReadSpan has already granted in
// full. The last field read, at offset 200, takes bytes 200 to 203 of the 204.
int32_t StyleAnimImageInt(const uint8_t* image, size_t offset)
{
    return int32_t(bytecursor::LoadU32(image + offset));
}

float StyleAnimImageFloat(const uint8_t* image, size_t offset)
{
    return bytecursor::LoadF32(image + offset);
}

// One string of a compiled record: false when its length passes the limit or the bytes left.
bool StyleAnimReadBlockString(CByteReader& reader, CQorString& out)
{
    // A length of 2047 still passes and 2048 is refused, before any of the string's bytes are
    // touched.
    const int32_t length = reader.ReadI32();
    if (reader.Failed() || length > CStyleAnimStorage::kMaxStringLength)
        return false;
    // A length of 0 or less, such as -1, takes no bytes beyond the length itself, so the next item
    // starts right after it.
    if (length <= 0)
    {
        out = CQorString();
        return true;
    }
    const uint8_t* bytes = reader.ReadSpan(size_t(length));
    if (bytes == nullptr)
        return false;
    out = CQorString(reinterpret_cast<const char*>(bytes), length);
    return true;
}

} // namespace

// Expects a freshly constructed record, as LoadFromTable gives it: the cell readers leave a field
// alone when its cell is empty, so a reused record would keep values of the earlier row.
void CStyleAnim::ReadRow(const C2DA& table, int32_t row)
{
    // Fields whose empty cell gives a value other than the constructed one.
    m_nHitSoundRow = 0;
    m_nColumn13 = 0;
    m_nColumn17 = 0;

    StyleAnimReadText(table, row, 1, m_sAnimName);
    StyleAnimReadFloat(table, row, 2, m_fColumn2);
    StyleAnimReadFloat(table, row, 3, m_fColumn3);
    StyleAnimReadFloat(table, row, 4, m_fColumn4);
    StyleAnimReadInt(table, row, 5, m_nBaseHealthDamage);
    StyleAnimReadInt(table, row, 6, m_nBaseChiDamage);
    StyleAnimReadInt(table, row, 7, m_nBaseFocusDamage);
    StyleAnimReadInt(table, row, 8, m_nBaseDrunkDamage);
    StyleAnimReadInt(table, row, 9, m_nMoveEffectStrength);
    StyleAnimReadText(table, row, 10, m_sSecondName);
    StyleAnimReadInt(table, row, 11, m_nHitSoundRow);
    StyleAnimReadInt(table, row, 12, m_nAttackerPartMask);
    StyleAnimReadInt(table, row, 13, m_nColumn13);
    StyleAnimReadInt(table, row, 14, m_nFollowUpAnim);
    StyleAnimReadInt(table, row, 15, m_nColumn15);
    StyleAnimReadInt(table, row, 16, m_nColumn16);
    StyleAnimReadInt(table, row, 17, m_nColumn17);
    StyleAnimReadText(table, row, 18, m_sHitScript);
    // Set from the text after the cell is read, so that both forms of column 18 agree even when
    // the cell is empty.
    m_cHitScript = m_sHitScript;
    StyleAnimReadInt(table, row, 19, m_nEffectRow);
    StyleAnimReadFloat(table, row, 20, m_fEffectDuration);
    StyleAnimReadInt(table, row, 21, m_nEffectParameter);
    // The compiled image holds these two the other way round, column 23 at offset 124 and column
    // 22 at 128, so this list and the one in SetAnims cannot be matched by position alone.
    StyleAnimReadInt(table, row, 22, m_nImpactCrust);
    StyleAnimReadInt(table, row, 23, m_nImpactVisualEffect);
    StyleAnimReadInt(table, row, 24, m_nMoveCrust);
    StyleAnimReadFlag(table, row, 25, m_bEffectFlag);
    StyleAnimReadFlag(table, row, 26, m_bWeaponsOpen);
    StyleAnimReadFloat(table, row, 27, m_fColumn27);
    StyleAnimReadInt(table, row, 28, m_nColumn28);
    StyleAnimReadInt(table, row, 29, m_nColumn29);
    StyleAnimReadFlag(table, row, 30, m_bUninterruptible);
    StyleAnimReadFlag(table, row, 31, m_bNoSpeedMultiplier);
    StyleAnimReadInt(table, row, 32, m_nColumn32);
    StyleAnimReadInt(table, row, 33, m_nColumn33);
    StyleAnimReadInt(table, row, 34, m_nColumn34);
    StyleAnimReadInt(table, row, 35, m_nColumn35);
    StyleAnimReadFloat(table, row, 36, m_fColumn36);
    StyleAnimReadInt(table, row, 37, m_nColumn37);
    StyleAnimReadInt(table, row, 38, m_nTimeScaleFlag);
    StyleAnimReadInt(table, row, 39, m_nCameraSettingsRow);
    StyleAnimReadInt(table, row, 40, m_nColumn40);
    StyleAnimReadInt(table, row, 41, m_nColumn41);
}

const CStyleAnim& CStyleAnimStorage::GetEmptyAnim()
{
    static const CStyleAnim empty;
    return empty;
}

void CStyleAnimStorage::Load(int32_t row, int32_t chained, const CStyleSourceContext& context)
{
    // The row, chain flag and shared pointer are set before a source is tried, so they hold
    // whichever source is used; SetAnims also names m_nSourceRow in its warnings.
    m_nSourceRow = row;
    m_bChained = chained;
    m_pShared = context.m_pShared;
    m_aAnims.clear();

    if (std::unique_ptr<C2DA> table = LoadStyleSourceTable(context, row, "AnimSoundWorksheet", "AnimSound2DA"))
    {
        LoadFromTable(*table);
        return;
    }
    // A negative row has no compiled block and goes straight to the default record. Row 12 asks
    // for "AAI_12"; the longest name, with ten digits, takes 15 bytes with its terminator and fits
    // the buffer.
    if (row >= 0)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "AAI_%d", row);
        BinaryDataResource block{CResRef(name)};
        if (block.Demand() && block.GetData() != nullptr && block.GetSize() != 0)
        {
            // Must run before Release, as it reads the block's bytes. Its result changes nothing
            // here: a refused block has already warned and left one default record, so Load ends
            // either way.
            SetAnims(block.GetData(), block.GetSize());
            block.Release();
            return;
        }
    }
    QOR_WARNING_F("Could not find 2da for CStyleAnimStorage %d.", row);
    SetDefault();
}

void CStyleAnimStorage::LoadFromTable(const C2DA& table)
{
    const int32_t rows = table.GetRowCount();
    // One new record per row keeps record i equal to table row i. A table without rows leaves the
    // list empty, not with the default record, and lookups of own records then give the empty
    // record.
    m_aAnims.assign(size_t(rows > 0 ? rows : 0), CStyleAnim());
    for (int32_t i = 0; i < rows; ++i)
        m_aAnims[size_t(i)].ReadRow(table, i);
}

void CStyleAnimStorage::SetDefault()
{
    // One record rather than none, so GetCount gives 1. A chained storage based on this one then
    // starts its own records at index 1.
    m_aAnims.assign(1, CStyleAnim());
}

int32_t CStyleAnimStorage::SetAnims(const void* data, size_t size)
{
    CByteReader reader(data, size);
    // In a block of 1000 bytes, 996 are left after the count, and 996 / 216 gives 4, so a count of
    // 5 is refused below. A count of 0 passes and gives an empty list with result 1.
    const int32_t count = reader.ReadI32();
    // Every record takes at least its image and three lengths: a count the bytes cannot hold is refused
    // before anything is allocated for it.
    if (reader.Failed() || count < 0 || size_t(count) > reader.Remaining() / kMinRecordBytes)
    {
        QOR_WARNING_F("CStyleAnimStorage %d: the compiled animation block holds %d records in %zu bytes.",
                      m_nSourceRow, count, size);
        SetDefault();
        return 0;
    }

    // Records are built in a local list and moved in at the end, so m_aAnims never holds a
    // half-read block.
    std::vector<CStyleAnim> anims(static_cast<size_t>(count));
    bool damaged = false;
    for (CStyleAnim& anim : anims)
    {
        // The image keeps the record's layout; the string slots in it (0-11, 44-55, 84-111) are not read.
        const uint8_t* image = reader.ReadSpan(kAnimImageSize);
        if (image == nullptr)
        {
            damaged = true;
            break;
        }
        // Offsets are bytes from the start of the image and step over the string slots: 40 is
        // followed by 56, and 80 by 112.
        anim.m_fColumn2 = StyleAnimImageFloat(image, 12);
        anim.m_fColumn3 = StyleAnimImageFloat(image, 16);
        anim.m_fColumn4 = StyleAnimImageFloat(image, 20);
        anim.m_nBaseHealthDamage = StyleAnimImageInt(image, 24);
        anim.m_nBaseChiDamage = StyleAnimImageInt(image, 28);
        anim.m_nBaseFocusDamage = StyleAnimImageInt(image, 32);
        anim.m_nBaseDrunkDamage = StyleAnimImageInt(image, 36);
        anim.m_nMoveEffectStrength = StyleAnimImageInt(image, 40);
        anim.m_nHitSoundRow = StyleAnimImageInt(image, 56);
        anim.m_nAttackerPartMask = StyleAnimImageInt(image, 60);
        anim.m_nColumn13 = StyleAnimImageInt(image, 64);
        anim.m_nFollowUpAnim = StyleAnimImageInt(image, 68);
        anim.m_nColumn15 = StyleAnimImageInt(image, 72);
        anim.m_nColumn16 = StyleAnimImageInt(image, 76);
        anim.m_nColumn17 = StyleAnimImageInt(image, 80);
        anim.m_nEffectRow = StyleAnimImageInt(image, 112);
        anim.m_fEffectDuration = StyleAnimImageFloat(image, 116);
        anim.m_nEffectParameter = StyleAnimImageInt(image, 120);
        anim.m_nImpactVisualEffect = StyleAnimImageInt(image, 124);
        anim.m_nImpactCrust = StyleAnimImageInt(image, 128);
        anim.m_nMoveCrust = StyleAnimImageInt(image, 132);
        anim.m_bEffectFlag = StyleAnimImageInt(image, 136) != 0 ? 1 : 0;
        anim.m_bWeaponsOpen = StyleAnimImageInt(image, 140) != 0 ? 1 : 0;
        anim.m_fColumn27 = StyleAnimImageFloat(image, 144);
        anim.m_nColumn28 = StyleAnimImageInt(image, 148);
        anim.m_nColumn29 = StyleAnimImageInt(image, 152);
        anim.m_bUninterruptible = StyleAnimImageInt(image, 156) != 0 ? 1 : 0;
        anim.m_bNoSpeedMultiplier = StyleAnimImageInt(image, 160) != 0 ? 1 : 0;
        anim.m_nColumn32 = StyleAnimImageInt(image, 164);
        anim.m_nColumn33 = StyleAnimImageInt(image, 168);
        anim.m_nColumn34 = StyleAnimImageInt(image, 172);
        anim.m_nColumn35 = StyleAnimImageInt(image, 176);
        anim.m_fColumn36 = StyleAnimImageFloat(image, 180);
        anim.m_nColumn37 = StyleAnimImageInt(image, 184);
        anim.m_nTimeScaleFlag = StyleAnimImageInt(image, 188);
        anim.m_nCameraSettingsRow = StyleAnimImageInt(image, 192);
        anim.m_nColumn40 = StyleAnimImageInt(image, 196);
        anim.m_nColumn41 = StyleAnimImageInt(image, 200);

        // The three strings follow the image in this order, each starting where the last one
        // ended. The first failure stops the chain, since the position of whatever follows is then
        // unknown.
        if (!StyleAnimReadBlockString(reader, anim.m_sAnimName) ||
            !StyleAnimReadBlockString(reader, anim.m_sSecondName) ||
            !StyleAnimReadBlockString(reader, anim.m_sHitScript))
        {
            damaged = true;
            break;
        }
        anim.m_cHitScript = anim.m_sHitScript;
    }
    if (damaged)
    {
        QOR_WARNING_F("CStyleAnimStorage %d: the compiled animation block is damaged (a string is longer than "
                      "%d bytes or runs past the end).",
                      m_nSourceRow, kMaxStringLength);
        SetDefault();
        return 0;
    }
    m_aAnims = std::move(anims);
    return 1;
}

void CStyleAnimStorage::Unload()
{
    m_aAnims.clear();
    // clear() alone keeps the capacity; this asks for the memory back. The chain settings stay, so
    // a chained storage still answers for the shared indexes.
    m_aAnims.shrink_to_fit();
}

const CStyleAnim* CStyleAnimStorage::GetOwnAnim(int32_t index) const
{
    if (index >= 0 && index < GetCount())
        return &m_aAnims[size_t(index)];
    return &GetEmptyAnim();
}

const CStyleAnim* CStyleAnimStorage::GetAnim(int32_t index) const
{
    if (!m_bChained)
        return GetOwnAnim(index);
    // The shared table is read directly, never through its own chain, so no chain of storages can loop.
    const CStyleAnimStorage* shared = m_pShared != this ? m_pShared : nullptr;
    // With no shared table, or with this storage set as its own base, the count is 0 and own
    // records start at index 0.
    const int32_t sharedCount = shared != nullptr ? shared->GetCount() : 0;
    // With 300 shared records, index 305 is own record 5 and index 299 is shared record 299.
    if (index >= sharedCount)
        return GetOwnAnim(index - sharedCount);
    // The index is below sharedCount here, so an index of 0 or more means the count is above 0 and
    // `shared` is not null.
    if (index >= 0)
        return shared->GetOwnAnim(index);
    return &GetEmptyAnim();
}

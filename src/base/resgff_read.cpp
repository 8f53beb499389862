// CResGFF: finding structs, lists and fields, and the typed readers.
//
// The sections were checked against their file when it was loaded; what is checked here are the
// indices, offsets and lengths stored inside them, one lookup at a time, so a bad value gives the
// default instead of a read outside a section.
#include "base/resgff.h"

#include "base/qordebug.h"

#include <algorithm>
#include <cstring>

using namespace bytecursor;

namespace
{
// Callers that don't care whether the field was there pass null for pFound.
void SetFound(int32_t* pFound, int32_t value)
{
    if (pFound)
        *pFound = value;
}

// A label's 16 bytes as two little-endian words, the form a CResLabel holds.
struct LabelWords
{
    uint64_t words[2];
    bool operator==(const LabelWords&) const = default;
};

// The words of the label record at `record`.
LabelWords LabelKeyAt(const uint8_t* record)
{
    // The record needs 16 readable bytes; callers check the label index against the label count
    // first.
    return LabelWords{{LoadU64(record), LoadU64(record + 8)}};
}

// The low bits of a product depend only on the low bits of its factors, which here are a label's
// first characters. Callers mask the hash down to its low bits, so the shift by 29 mixes higher
// bits in; without it, labels that start alike would crowd into the same slots.
size_t HashLabelKey(const LabelWords& key)
{
    const uint64_t mixed = (key.words[0] * 0x9E3779B97F4A7C15ull) ^ (key.words[1] * 0xC2B2AE3D27D4EB4Full);
    return size_t(mixed ^ (mixed >> 29));
}
} // namespace

// ---- structs and fields ----

bool CResGFF::StructExists(int32_t structIndex) const
{
    // ReadStruct and FieldIndexAt index the struct section without a check of their own, so an
    // index that comes from a caller or from the file has to pass here first.
    return m_bHasHeader && structIndex >= 0 && uint32_t(structIndex) < m_Header.m_nStructCount;
}

// Needs an index that StructExists accepts. What `data` means depends on `count`: with one field
// it is that field's index, with more it is a byte offset into the field indices. FieldIndexAt and
// ScanForLabel both follow this rule.
void CResGFF::ReadStruct(uint32_t structIndex, uint32_t& data, uint32_t& count) const
{
    const uint8_t* record = m_pStructs + size_t(structIndex) * GFF_STRUCT_SIZE;
    data = LoadU32(record + 4);
    count = LoadU32(record + 8);
}

// Turns a position inside a struct into an index into the field section. The result is 64 bits
// wide so that -1 can't be mistaken for a stored 32-bit index.
int64_t CResGFF::FieldIndexAt(uint32_t structIndex, uint32_t position) const
{
    uint32_t data, count;
    ReadStruct(structIndex, data, count);
    if (position >= count)
        return -1;
    uint32_t fieldIndex = data;
    if (count > 1)
    {
        // With data 40 and position 3 the index word lies at bytes 52 to 55, so the section must
        // hold at least 56 bytes. The sum is made in 64 bits because a stored offset near 2^32
        // would wrap round and pass the check.
        const uint64_t offset = uint64_t(data) + 4ull * position;
        if (offset + 4 > m_Header.m_nFieldIndicesSize)
            return -1;
        fieldIndex = LoadU32(m_pFieldIndices + offset);
    }
    if (fieldIndex >= m_Header.m_nFieldCount)
        return -1;
    return fieldIndex;
}

// A field record is three words: the type, the label index and the data word. The index must
// already be below the field count, as one from FieldIndexAt or FindField is.
CResGFF::FieldRecord CResGFF::ReadField(uint32_t fieldIndex) const
{
    const uint8_t* record = m_pFields + size_t(fieldIndex) * GFF_FIELD_SIZE;
    return {LoadU32(record), LoadU32(record + 4), LoadU32(record + 8)};
}

// Gives the field's position in its struct, or -1, and puts its index in the field section into
// pFieldIndex. The two are different numbers: lists and ReachStruct keep the position, ReadField
// wants the index. On failure pFieldIndex is left unwritten, so callers must test the result
// first.
int64_t CResGFF::FindField(const CResStruct* pStruct, CResLabel label, uint32_t* pFieldIndex) const
{
    if (!pStruct || label.IsNull() || !StructExists(pStruct->m_nIndex))
        return -1;
    const LabelWords key{{label.Low(), label.High()}};

    const uint32_t structIndex = uint32_t(pStruct->m_nIndex);
    uint32_t data, count;
    ReadStruct(structIndex, data, count);

    // A file being edited changes under the label table and the struct index, so only a loaded (read-only)
    // file uses them. With every label text held by one record, a field has the label asked for exactly when
    // it names that record: a text no record holds is in no struct (loaders ask for many such fields, left
    // out at their default), and a struct is searched by comparing label numbers.
    if (m_bBorrowed && (m_nReadLabelState == 1 || ReadLabelsUsable()))
    {
        // The table covers the whole file, so a text missing here ends the lookup without touching
        // the struct's fields.
        const int64_t known = FindReadLabel(key.words[0], key.words[1]);
        if (known < 0)
            return -1;
        const uint32_t labelIndex = uint32_t(known);
        if (count >= kIndexedStructMinFields)
        {
            // Loaders read one struct's fields in a row: the way used last is tried first.
            const StructIndexWay& last = m_StructWays[m_nLastWay];
            const StructIndexWay& way =
                last.structIndex == structIndex ? last : IndexStruct(structIndex, count);
            // A slot holds the stamp of the build that wrote it in its high half and the field's
            // position in its low half. A different stamp means an entry left from a struct this
            // way held earlier, or no entry at all, so the label is not in this struct.
            const uint64_t slot = way.slots[labelIndex];
            if (uint32_t(slot >> 32) != way.stamp)
                return -1;
            const uint32_t position = uint32_t(slot);
            // The cast is sound because IndexStruct records a position only after FieldIndexAt
            // succeeded for it, and a read-only file gives the same answer again.
            if (pFieldIndex)
                *pFieldIndex = uint32_t(FieldIndexAt(structIndex, position));
            return position;
        }
        return ScanForLabel(data, count, labelIndex, pFieldIndex);
    }

    // This search compares label texts, not label numbers, because here two label records may hold
    // the same text and a field may name either one.
    for (uint32_t position = 0; position < count; ++position)
    {
        // A field whose record or label cannot be reached ends the search.
        const int64_t fieldIndex = FieldIndexAt(structIndex, position);
        if (fieldIndex < 0)
            return -1;
        const uint32_t labelIndex = LoadU32(m_pFields + size_t(fieldIndex) * GFF_FIELD_SIZE + 4);
        if (labelIndex >= m_Header.m_nLabelCount)
            return -1;
        if (LabelKeyAt(m_pLabels + size_t(labelIndex) * GFF_LABEL_SIZE) == key)
        {
            if (pFieldIndex)
                *pFieldIndex = uint32_t(fieldIndex);
            return position;
        }
    }
    return -1;
}

// Gives the same answer as the text search in FindField, but compares label numbers. That holds
// only while ReadLabelsUsable is true, and labelIndex must come from FindReadLabel, so that it is
// below the label count.
int64_t CResGFF::ScanForLabel(uint32_t data, uint32_t count, uint32_t labelIndex, uint32_t* pFieldIndex) const
{
    const uint32_t fields = m_Header.m_nFieldCount;
    const uint32_t labels = m_Header.m_nLabelCount;
    const auto match = [&](uint32_t fieldIndex, uint32_t position) -> int64_t
    {
        // A field whose record or label cannot be reached ends the search (-1); -2 goes on.
        if (fieldIndex >= fields)
            return -1;
        const uint32_t held = LoadU32(m_pFields + size_t(fieldIndex) * GFF_FIELD_SIZE + 4);
        if (held == labelIndex)
        {
            if (pFieldIndex)
                *pFieldIndex = fieldIndex;
            return position;
        }
        return held < labels ? -2 : -1;
    };
    if (count == 0)
        return -1;
    // One field is named by the struct itself, more through the field indices.
    if (count == 1)
    {
        const int64_t result = match(data, 0);
        return result >= 0 ? result : -1;
    }
    // Only the positions whose index word lies inside the section can be reached; the first one past them
    // ends the search.
    const uint32_t size = m_Header.m_nFieldIndicesSize;
    // Tested before the subtraction below, which would otherwise wrap to a huge count of reachable
    // words.
    if (data > size)
        return -1;
    // With a section of 40 bytes, data 28 and count 5, three words fit (at 28, 32 and 36), so
    // positions 0 to 2 are searched. Position 3 would need bytes 40 to 43, the same limit
    // FieldIndexAt applies.
    const uint32_t reachable = std::min<uint32_t>(count, (size - data) / 4);
    const uint8_t* words = m_pFieldIndices + data;
    for (uint32_t position = 0; position < reachable; ++position)
    {
        const int64_t result = match(LoadU32(words + 4ull * position), position);
        // Either a hit or a field that can't be reached; both end the search here.
        if (result != -2)
            return result;
    }
    return -1;
}

// Builds the table from label text to label index at the first call and keeps the outcome in
// m_nReadLabelState: 0 is not built yet, 1 is usable, 2 means that two records hold the same text.
// In state 2 FindField goes back to comparing texts.
bool CResGFF::ReadLabelsUsable() const
{
    if (m_nReadLabelState == 0)
    {
        // Set before the loop, whose condition tests it; a repeated text changes it to 2 and so
        // stops the loop.
        m_nReadLabelState = 1;
        const uint32_t labels = m_Header.m_nLabelCount;
        // The size is a power of two, so that `& (size - 1)` wraps a slot number, and at least
        // twice the label count, so that probing meets an empty slot. 100 labels give 256 slots,
        // since 128 is still below 200.
        size_t size = 16;
        while (size < size_t(labels) * 2)
            size *= 2;
        m_ReadLabelSlots.assign(size, ReadLabelSlot{});
        for (uint32_t i = 0; i < labels && m_nReadLabelState == 1; ++i)
        {
            const LabelWords key = LabelKeyAt(m_pLabels + size_t(i) * GFF_LABEL_SIZE);
            for (size_t slot = HashLabelKey(key) & (size - 1);; slot = (slot + 1) & (size - 1))
            {
                ReadLabelSlot& held = m_ReadLabelSlots[slot];
                if (held.index == 0)
                {
                    held.low = key.words[0];
                    held.high = key.words[1];
                    // Stored one higher, because index 0 marks an empty slot; FindReadLabel takes
                    // the one off again.
                    held.index = i + 1;
                    break;
                }
                // If records 3 and 9 held the same text, a lookup would yield 3 and a field naming
                // 9 would be missed by number. One such pair therefore rules out the table for the
                // whole file.
                if (held.low == key.words[0] && held.high == key.words[1])
                {
                    m_nReadLabelState = 2;
                    m_ReadLabelSlots.clear();
                    break;
                }
            }
        }
    }
    return m_nReadLabelState == 1;
}

// Call only after ReadLabelsUsable returned true: on an empty table the mask would be all ones and
// the first probe would lie outside it. The loop ends at an empty slot, which a table at most half
// full has.
int64_t CResGFF::FindReadLabel(uint64_t low, uint64_t high) const
{
    const size_t mask = m_ReadLabelSlots.size() - 1;
    for (size_t slot = HashLabelKey(LabelWords{{low, high}}) & mask;; slot = (slot + 1) & mask)
    {
        const ReadLabelSlot& held = m_ReadLabelSlots[slot];
        if (held.index == 0)
            return -1;
        if (held.low == low && held.high == high)
            return int64_t(held.index) - 1;
    }
}

// Keeps a few structs indexed by label at a time. A struct that already has a way gets it back as
// it is; otherwise the way used longest ago is rebuilt for it. Either way m_nLastWay points at the
// result, for the shortcut in FindField.
CResGFF::StructIndexWay& CResGFF::IndexStruct(uint32_t structIndex, uint32_t count) const
{
    StructIndexWay* chosen = &m_StructWays[0];
    for (StructIndexWay& way : m_StructWays)
    {
        if (way.structIndex == structIndex)
        {
            way.lastUse = ++m_nWayClock;
            m_nLastWay = uint32_t(&way - m_StructWays);
            return way;
        }
        if (way.lastUse < chosen->lastUse)
            chosen = &way;
    }
    StructIndexWay& way = *chosen;
    m_nLastWay = uint32_t(chosen - m_StructWays);
    way.structIndex = structIndex;
    way.lastUse = ++m_nWayClock;
    const uint32_t labels = m_Header.m_nLabelCount;
    // Raising the stamp makes the old entries stale without clearing them: after a step from 5 to
    // 6, slots stamped 5 no longer count. The slots are cleared when the label count differs, or
    // when the stamp wraps to 0, since entries from long ago could then match again.
    if (way.slots.size() != labels || ++way.stamp == 0)
    {
        way.slots.assign(labels, 0);
        way.stamp = 1;
    }
    const uint64_t stamp = uint64_t(way.stamp) << 32;
    for (uint32_t position = 0; position < count; ++position)
    {
        const int64_t fieldIndex = FieldIndexAt(structIndex, position);
        // Stops where the searches in FindField and ScanForLabel would stop, so fields behind an
        // unreachable one stay unfound whichever way is used.
        if (fieldIndex < 0)
            break;
        const uint32_t labelIndex = LoadU32(m_pFields + size_t(fieldIndex) * GFF_FIELD_SIZE + 4);
        if (labelIndex >= labels)
            break;
        uint64_t& slot = way.slots[labelIndex];
        // The first field with a label wins, as in a search from the front: with the same label at
        // positions 2 and 7, the slot keeps 2. Under stamp 6 it reads 0x0000000600000002.
        if ((slot >> 32) != way.stamp)
            slot = stamp | position;
    }
    return way;
}

// The stored type must match exactly; a BYTE field is not widened for a reader that asks for a
// DWORD. A field of another type gives a warning, a missing one does not. `data` is written only
// on success.
bool CResGFF::FindTyped(const CResStruct* pStruct, CResLabel label, uint32_t type, uint32_t& data) const
{
    uint32_t fieldIndex;
    if (FindField(pStruct, label, &fieldIndex) < 0)
        return false;
    const FieldRecord field = ReadField(fieldIndex);
    if (field.m_nType != type)
    {
        QOR_WARNING(nullptr);
        return false;
    }
    data = field.m_nData;
    return true;
}

// The reader runs from the offset to the end of the section, not to the end of the field, so each
// typed reader bounds its own value. An offset past the end gets length 0 instead of a wrapped
// subtraction.
CByteReader CResGFF::FieldDataFrom(uint32_t offset) const
{
    const uint32_t size = m_Header.m_nFieldDataSize;
    return CByteReader(m_pFieldData, size).SubAt(offset, offset <= size ? size - offset : 0);
}

// For types whose value sits in the field's data word itself. Larger types keep an offset there
// and go through FindFieldData.
bool CResGFF::FindDataWord(const CResStruct* pStruct, CResLabel label, uint32_t type, int32_t* pFound,
                           uint32_t& data) const
{
    const bool found = FindTyped(pStruct, label, type, data);
    SetFound(pFound, found);
    return found;
}

// A missing or wrongly typed field gives a default reader. The typed readers read first and ask
// Failed() once afterwards, which covers a missing field and a cut-off value alike.
CByteReader CResGFF::FindFieldData(const CResStruct* pStruct, CResLabel label, uint32_t type) const
{
    uint32_t offset;
    return FindTyped(pStruct, label, type, offset) ? FieldDataFrom(offset) : CByteReader();
}

// ---- navigation ----

int CResGFF::GetTopLevelStruct(CResStruct* pOut) const
{
    if (!pOut)
        return 0;
    // The top level is struct 0. Its existence isn't tested here; a lookup in it goes through
    // StructExists and finds nothing if the file has no structs.
    pOut->m_nIndex = 0;
    return 1;
}

// -1 means there is no such struct, 0 a struct without fields.
int32_t CResGFF::GetFieldCount(const CResStruct* pStruct) const
{
    if (!pStruct || !StructExists(pStruct->m_nIndex))
        return -1;
    uint32_t data, count;
    ReadStruct(uint32_t(pStruct->m_nIndex), data, count);
    return int32_t(count);
}

// A label that isn't null decides alone, and fieldIndex is ignored even when the label isn't
// found. Despite its name, fieldIndex is a position within the struct, not an index into the field
// section.
int32_t CResGFF::GetFieldType(const CResStruct* pStruct, CResLabel label, int32_t fieldIndex) const
{
    if (!pStruct || !StructExists(pStruct->m_nIndex))
        return -1;
    int64_t index = -1;
    if (!label.IsNull())
    {
        uint32_t found;
        if (FindField(pStruct, label, &found) >= 0)
            index = found;
    }
    else if (fieldIndex >= 0)
    {
        index = FieldIndexAt(uint32_t(pStruct->m_nIndex), uint32_t(fieldIndex));
    }
    if (index < 0)
        return -1;
    return int32_t(ReadField(uint32_t(index)).m_nType);
}

int CResGFF::GetStructField(CResStruct* pOut, const CResStruct* pStruct, CResLabel label) const
{
    if (!pOut)
        return 0;
    // Cleared before pStruct is read, so pOut and pStruct must be different objects: one object
    // passed for both would give 0. After a failure pOut names no struct, and lookups through it
    // find nothing.
    pOut->m_nIndex = -1;
    uint32_t fieldIndex;
    const int64_t position = FindField(pStruct, label, &fieldIndex);
    if (position < 0)
        return 0;
    const FieldRecord field = ReadField(fieldIndex);
    // The range test comes before the cast to a signed index. ReachStruct comes last, because it
    // records the way taken and uses the child as an index, which must exist by then.
    if (field.m_nType != GFF_TYPE_STRUCT || field.m_nData > 0x7FFFFFFFu ||
        !StructExists(int32_t(field.m_nData)) ||
        !ReachStruct(field.m_nData, uint32_t(pStruct->m_nIndex), uint32_t(position), kStructFieldElement))
        return 0;
    pOut->m_nIndex = int32_t(field.m_nData);
    return 1;
}

// The list handle is the struct's index and the field's position, not an offset. ResolveList looks
// the field up again at each use.
int CResGFF::GetListField(CResList* pOut, const CResStruct* pStruct, CResLabel label) const
{
    if (!pOut)
        return 0;
    pOut->m_nStruct = -1;
    pOut->m_nField = -1;
    uint32_t fieldIndex;
    const int64_t position = FindField(pStruct, label, &fieldIndex);
    if (position < 0 || position > 0x7FFFFFFF)
        return 0;
    const FieldRecord field = ReadField(fieldIndex);
    // Only the word that holds the count has to fit here. Whether the elements fit is tested in
    // ResolveList, so a handle may be given out for a list that then counts 0.
    if (field.m_nType != GFF_TYPE_LIST || uint64_t(field.m_nData) + 4 > m_Header.m_nListIndicesSize)
        return 0;
    pOut->m_nStruct = pStruct->m_nIndex;
    pOut->m_nField = int32_t(position);
    return 1;
}

// Checks the handle again from the start and writes the three outputs only when the whole list
// lies inside its section.
bool CResGFF::ResolveList(const CResList* pList, uint32_t& fieldIndex, uint32_t& offset,
                          uint32_t& count) const
{
    if (!pList || !StructExists(pList->m_nStruct) || pList->m_nField < 0)
        return false;
    const int64_t index = FieldIndexAt(uint32_t(pList->m_nStruct), uint32_t(pList->m_nField));
    if (index < 0)
        return false;
    const FieldRecord field = ReadField(uint32_t(index));
    if (field.m_nType != GFF_TYPE_LIST)
        return false;
    const uint64_t size = m_Header.m_nListIndicesSize;
    if (uint64_t(field.m_nData) + 4 > size)
        return false;
    const uint32_t stored = LoadU32(m_pListIndices + field.m_nData);
    // A list is a count followed by one word for each element: at offset 20 with 3 elements it
    // needs the section to reach byte 36. In 32 bits a stored count of 0x40000000 would multiply
    // to 0 and pass.
    if (uint64_t(field.m_nData) + 4 + 4ull * stored > size)
        return false;
    fieldIndex = uint32_t(index);
    offset = field.m_nData;
    count = stored;
    return true;
}

// An empty list and one that can't be resolved both give 0, so a loop over the elements needs no
// test of its own.
int32_t CResGFF::GetListCount(const CResList* pList) const
{
    // A count that resolves fits its section, so it is far below 2^31.
    uint32_t fieldIndex, offset, count;
    return ResolveList(pList, fieldIndex, offset, count) ? int32_t(count) : 0;
}

int CResGFF::GetListElement(CResStruct* pOut, const CResList* pList, int32_t index) const
{
    if (!pOut)
        return 0;
    pOut->m_nIndex = -1;
    uint32_t fieldIndex, offset, count;
    if (!ResolveList(pList, fieldIndex, offset, count) || index < 0 || uint32_t(index) >= count)
        return 0;
    // The 4 skips the count word: for a list at offset 20, element 2 is the word at 32.
    const uint32_t element = LoadU32(m_pListIndices + offset + 4 + 4ull * uint32_t(index));
    if (element > 0x7FFFFFFFu || !StructExists(int32_t(element)) ||
        !ReachStruct(element, uint32_t(pList->m_nStruct), uint32_t(pList->m_nField), uint32_t(index)))
        return 0;
    pOut->m_nIndex = int32_t(element);
    return 1;
}

// Lets each struct be entered by one way only, the first one asked for, so code that walks down
// through structs and lists can't go round in a loop. If element 0 of the list at position 3 of
// struct 2 names struct 7, {3, 3, 0} is kept for 7. Asking the same again succeeds; a field of
// struct 5 that names 7 is refused.
bool CResGFF::ReachStruct(uint32_t child, uint32_t parent, uint32_t position, uint32_t element) const
{
    if (child >= m_StructParents.size())
    {
        // The first step into a struct, or structs were added since.
        const bool first = m_StructParents.empty();
        // Growing keeps the ways already recorded. The parent is stored one higher than its index,
        // so that 0 can stand for a struct not reached yet.
        m_StructParents.resize(m_Header.m_nStructCount);
        if (first && !m_StructParents.empty())
            m_StructParents[0].parent = kTopParent;
    }
    const StructParent way{parent + 1, position, element};
    StructParent& held = m_StructParents[child];
    if (held.parent == 0)
        held = way;
    if (held == way)
        return true;
    QOR_WARNING_F("CResGFF: struct %u is named a second time (by field %u of struct %u) and is not read again "
                  "there: the file is not a tree",
                  child, position, parent);
    return false;
}

// ---- typed readers ----

uint8_t CResGFF::ReadFieldByte(const CResStruct* pStruct, CResLabel label, int32_t* pFound, uint8_t def) const
{
    uint32_t data;
    // The value is the low byte of the data word; higher bits are dropped, so 0x105 reads as 5.
    // `data` is unset when the field isn't found, and is not looked at then.
    return FindDataWord(pStruct, label, GFF_TYPE_BYTE, pFound, data) ? uint8_t(data) : def;
}

int8_t CResGFF::ReadFieldChar(const CResStruct* pStruct, CResLabel label, int32_t* pFound, int8_t def) const
{
    uint32_t data;
    // Narrowed first, then taken as signed: a low byte of 0xFF gives -1 whatever the upper bytes
    // hold.
    return FindDataWord(pStruct, label, GFF_TYPE_CHAR, pFound, data) ? int8_t(uint8_t(data)) : def;
}

uint16_t CResGFF::ReadFieldWord(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                uint16_t def) const
{
    uint32_t data;
    return FindDataWord(pStruct, label, GFF_TYPE_WORD, pFound, data) ? uint16_t(data) : def;
}

uint32_t CResGFF::ReadFieldDword(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                 uint32_t def) const
{
    uint32_t data;
    return FindDataWord(pStruct, label, GFF_TYPE_DWORD, pFound, data) ? data : def;
}

int32_t CResGFF::ReadFieldInt(const CResStruct* pStruct, CResLabel label, int32_t* pFound, int32_t def) const
{
    uint32_t data;
    return FindDataWord(pStruct, label, GFF_TYPE_INT, pFound, data) ? int32_t(data) : def;
}

float CResGFF::ReadFieldFloat(const CResStruct* pStruct, CResLabel label, int32_t* pFound, float def) const
{
    uint32_t data;
    if (!FindDataWord(pStruct, label, GFF_TYPE_FLOAT, pFound, data))
        return def;
    float value;
    // Copies the bits instead of converting the number: the word 0x3F800000 becomes 1.0f, not
    // 1065353216.
    std::memcpy(&value, &data, sizeof(value));
    return value;
}

uint64_t CResGFF::ReadFieldDword64(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                   uint64_t def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_DWORD64);
    // Read before the failure test on purpose: the value is used only if Failed() is false
    // afterwards.
    const uint64_t value = data.ReadU64();
    SetFound(pFound, !data.Failed());
    return data.Failed() ? def : value;
}

CQorString CResGFF::ReadFieldString(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                    const CQorString& def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_STRING);
    const uint32_t length = data.ReadU32();
    const uint8_t* text = data.ReadSpan(length);
    // The string's constructor takes a signed length, so one above 0x7FFFFFFF counts as not found.
    const bool found = !data.Failed() && length <= 0x7FFFFFFFu;
    SetFound(pFound, found);
    return found ? CQorString(reinterpret_cast<const char*>(text), int32_t(length)) : def;
}

CResRef CResGFF::ReadFieldResRef(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                 const CResRef& def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_RESREF);
    // The length prefix is one byte here, where strings and binary data have four.
    const uint8_t length = data.ReadU8();
    const uint8_t* name = data.ReadSpan(length);
    SetFound(pFound, !data.Failed());
    if (data.Failed())
        return def;
    CResRef value;
    value.AssignChars(reinterpret_cast<const char*>(name), length);
    return value;
}

Quaternion CResGFF::ReadFieldOrientation(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                         const Quaternion& def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_ORIENTATION);
    Quaternion value;
    // Stored with w first; reading in another order would turn the rotation into a different one
    // without any failure.
    value.w = data.ReadF32();
    value.x = data.ReadF32();
    value.y = data.ReadF32();
    value.z = data.ReadF32();
    SetFound(pFound, !data.Failed());
    return data.Failed() ? def : value;
}

Vector CResGFF::ReadFieldVector(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                const Vector& def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_VECTOR);
    Vector value;
    value.x = data.ReadF32();
    value.y = data.ReadF32();
    value.z = data.ReadF32();
    SetFound(pFound, !data.Failed());
    return data.Failed() ? def : value;
}

// Accepts two layouts: a string reference alone, or the reference -1 followed by a length and a
// text. Anything else, such as a reference with further data behind it, gives the default.
CQorLocString CResGFF::ReadFieldLocString(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                          const CQorLocString& def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_LOCSTRING);
    const uint32_t size = data.ReadU32();
    // The body is limited to the stored size, so a wrong text length can't run on into the next
    // field's data.
    CByteReader body = data.Sub(size);
    const int32_t strRef = body.ReadI32();
    if (!data.Failed() && !body.Failed())
    {
        CQorLocString value;
        value.m_bCache = 1;
        // Size 4 is the reference and nothing more. With -1 and size 4 there is no length to read,
        // so the text branch below fails and the default is returned.
        if (strRef != -1 && size == 4)
        {
            value.m_nStrRef = strRef;
            SetFound(pFound, 1);
            return value;
        }
        // The text's length must fill the stored size exactly.
        const uint32_t length = body.ReadU32();
        const uint8_t* text = body.ReadSpan(length);
        // A text of 5 bytes needs a stored size of 13: 4 for the reference, 4 for the length and 5
        // for the text. A size of 14 leaves a byte over and is refused.
        if (strRef == -1 && !body.Failed() && body.Remaining() == 0)
        {
            value.m_sText = CQorString(reinterpret_cast<const char*>(text), int32_t(length));
            SetFound(pFound, 1);
            return value;
        }
    }
    SetFound(pFound, 0);
    return def;
}

uint32_t CResGFF::GetFieldBinaryLength(const CResStruct* pStruct, CResLabel label, int32_t* pFound) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_BINARY);
    const uint32_t length = data.ReadU32();
    // The span itself isn't used; reading it makes the reader fail if the stored length runs past
    // the section, so the length returned is one ReadFieldBinary can deliver.
    data.ReadSpan(length);
    SetFound(pFound, !data.Failed());
    // Empty data gives 0 as well; pFound tells the two apart.
    return data.Failed() ? 0 : length;
}

// Copies at most `capacity` bytes and returns dest. If the field can't be read, dest stays
// untouched and def is returned. A shortened copy still counts as found, so compare with
// GetFieldBinaryLength to notice one.
void* CResGFF::ReadFieldBinary(const CResStruct* pStruct, void* dest, uint32_t capacity, CResLabel label,
                               int32_t* pFound, void* def) const
{
    CByteReader data = FindFieldData(pStruct, label, GFF_TYPE_BINARY);
    const uint32_t length = data.ReadU32();
    const uint8_t* bytes = data.ReadSpan(length);
    SetFound(pFound, !data.Failed());
    if (data.Failed())
        return def;
    const uint32_t copy = length < capacity ? length : capacity;
    if (dest && copy)
        std::memcpy(dest, bytes, copy);
    return dest;
}

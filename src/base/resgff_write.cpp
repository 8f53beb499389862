// CResGFF: starting, adding fields, structs and lists, compacting and saving.
//
// The owned arrays hold the sections in file layout, so saving writes them as they stand. The field-
// and list-index sections leave abandoned blocks behind when an array moves instead of shifting data
// on every insertion; Compact squeezes them out once before saving.
#include "base/resgff.h"

#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorfile.h"
#include "platform/win32/files.h"

#include <cstdlib>
#include <memory>
#include <new>

using namespace bytecursor;

namespace
{
// Four raw characters with no terminating zero, so copy them by count and never pass them on as a
// C string.
const char kWrittenGffVersion[4] = {'V', '3', '.', '2'};

// Growth steps double on every use; they stop doubling at 1 GiB so a step never wraps around.
uint32_t Doubled(uint32_t step)
{
    // A step of 0x20000000 doubles to 0x40000000 and then stays there.
    return step >= 0x40000000u ? step : step * 2;
}

// Resizes a block that came from malloc or realloc, or null for a first allocation, and refuses
// more than 0xFFFFFFFF bytes. On failure the block pointer is untouched and its content is still
// valid, so callers can simply give up without losing data.
bool Reallocate(uint8_t*& block, uint64_t bytes)
{
    if (bytes > 0xFFFFFFFFull)
        return false;
    // A request for zero bytes asks for one, because realloc with size zero may free the block and
    // return null, which would look like a failure here.
    void* grown = std::realloc(block, bytes ? size_t(bytes) : 1);
    if (!grown)
        return false;
    block = static_cast<uint8_t*>(grown);
    return true;
}
} // namespace

// ---- growth ----

bool CResGFF::GrowRecords(uint8_t*& records, uint32_t& capacity, uint32_t& step, uint32_t count,
                          uint32_t recordSize)
{
    // The count is also the index of the record about to be written, so there is room as long as
    // it is below the capacity. This function only makes room; raising the count is left to the
    // caller.
    if (count < capacity)
        return true;
    // With 16 records, a capacity of 16 and a step of 16, the capacity becomes 32 and the next
    // step 32. The sum and the byte size are worked out in 64 bits, so the limits are tested on
    // the true values.
    const uint64_t newCapacity = uint64_t(count) + step;
    if (newCapacity > 0xFFFFFFFFull || !Reallocate(records, newCapacity * recordSize))
        return false;
    capacity = uint32_t(newCapacity);
    step = Doubled(step);
    return true;
}

// Appends room for size bytes to the field data and returns its offset, or -1. The 64-bit result
// lets every 32-bit offset be told apart from the error. The section may move, so pointers into it
// taken earlier are no longer valid after this call.
int64_t CResGFF::ReserveFieldData(uint32_t size)
{
    const uint64_t offset = m_Header.m_nFieldDataSize;
    const uint64_t newEnd = offset + size;
    if (newEnd > 0xFFFFFFFFull)
        return -1;
    if (newEnd >= m_nFieldDataCapacity)
    {
        const uint64_t newCapacity = newEnd + m_nFieldDataStep;
        if (!Reallocate(m_pFieldData, newCapacity))
            return -1;
        m_nFieldDataCapacity = uint32_t(newCapacity > 0xFFFFFFFFull ? 0xFFFFFFFFull : newCapacity);
        m_nFieldDataStep = Doubled(m_nFieldDataStep);
    }
    // The size is raised only after the memory is there, so a failed reservation leaves the
    // section as it was.
    m_Header.m_nFieldDataSize = uint32_t(newEnd);
    return int64_t(offset);
}

// Returns the offset of a block of newSize bytes at the end of an index section, or -1 with
// nothing changed. A block that already ends the section is extended where it is; another is
// copied to the end and its old bytes are counted as abandoned. With a section of 40 bytes,
// growing the 8-byte block at 8 to 12 bytes gives offset 40, size 52 and 8 abandoned; growing it
// again to 16 stays at 40 and abandons nothing. An oldOffset of -1 asks for a new block.
int64_t CResGFF::ReserveIndices(uint8_t*& section, uint32_t& sectionSize, uint32_t& capacity, uint32_t& step,
                                uint32_t& abandoned, int64_t oldOffset, uint32_t oldSize, uint32_t newSize)
{
    // The caller has checked that the old block lies inside the section.
    const bool inPlace = oldOffset >= 0 && oldSize > 0 && uint64_t(oldOffset) + oldSize == sectionSize;
    const uint64_t start = inPlace ? uint64_t(oldOffset) : sectionSize;
    const uint64_t newEnd = start + newSize;
    if (newEnd > 0xFFFFFFFFull)
        return -1;
    if (newEnd >= capacity)
    {
        const uint64_t newCapacity = newEnd + step;
        if (!Reallocate(section, newCapacity))
            return -1;
        capacity = uint32_t(newCapacity > 0xFFFFFFFFull ? 0xFFFFFFFFull : newCapacity);
        step = Doubled(step);
    }
    // The copy comes after the reallocation and uses the current section pointer. Source and
    // target cannot overlap, since the target starts where the section used to end. Bytes beyond
    // oldSize are left unset for the caller to fill.
    if (!inPlace && oldSize > 0)
    {
        std::memcpy(section + start, section + oldOffset, oldSize);
        abandoned += oldSize;
    }
    sectionSize = uint32_t(newEnd);
    return int64_t(start);
}

// ---- structs, labels, fields ----

int64_t CResGFF::AddStruct(int32_t typeId)
{
    const uint32_t index = m_Header.m_nStructCount;
    // Handles carry a struct index as int32_t, with -1 for none, so indices stop below 0x7FFFFFFF.
    if (index >= 0x7FFFFFFFu ||
        !GrowRecords(m_pStructs, m_nStructCapacity, m_nStructStep, index, GFF_STRUCT_SIZE))
        return -1;
    uint8_t* record = m_pStructs + size_t(index) * GFF_STRUCT_SIZE;
    StoreU32(record, uint32_t(typeId));
    // An empty struct has a count of 0 and no valid data word. AddField replaces the word with a
    // field index for one field and with a byte offset into the field indices from two fields on.
    StoreU32(record + 4, 0xFFFFFFFFu);
    StoreU32(record + 8, 0);
    m_Header.m_nStructCount = index + 1;
    return index;
}

// Drops everything derived from the label table, which has to happen whenever that table is
// replaced; otherwise lookups would return indices belonging to the old labels.
void CResGFF::ForgetLabelIndex()
{
    m_LabelIndex.clear();
    m_nLabelsIndexed = 0;
    m_bLabelHeldTwice = false;
    m_nLabelGuess = 0;
    m_nReadLabelState = 0;
    m_ReadLabelSlots.clear();
    for (StructIndexWay& way : m_StructWays)
        way.structIndex = UINT32_MAX;
}

// Returns the index of a label, appending it if it is not there, or -1 if the table cannot grow.
// The block must be GFF_LABEL_SIZE bytes padded with zeros, because whole blocks are compared, and
// it must not point into m_pLabels, which may move before the block is copied.
int64_t CResGFF::FindOrAddLabel(const uint8_t* block)
{
    // The last occurrence of the label, as a search from the end finds it (a file read from disk may hold
    // a label twice).
    const uint32_t count = m_Header.m_nLabelCount;
    // More labels indexed than the table holds means the table has been replaced by a shorter one,
    // so the index starts again from nothing.
    if (m_nLabelsIndexed > count)
        ForgetLabelIndex();
    // Only labels not yet indexed are read. The first call on a loaded table goes through all of
    // it; later calls normally find nothing to catch up on.
    for (; m_nLabelsIndexed < count; ++m_nLabelsIndexed)
    {
        LabelKey known;
        std::memcpy(known.words, m_pLabels + size_t(m_nLabelsIndexed) * GFF_LABEL_SIZE, GFF_LABEL_SIZE);
        // Assigning over an existing key is what makes the last occurrence win. The second member
        // is false when the key was already there, which reveals a label held twice.
        const auto placed = m_LabelIndex.insert_or_assign(known, m_nLabelsIndexed);
        if (!placed.second)
            m_bLabelHeldTwice = true;
    }
    // Objects of one kind write their fields in one order, so the label after the last one asked for is
    // usually the next: one comparison instead of a hash lookup. Only where no label is held twice, since the
    // guess could then be an earlier copy.
    const uint32_t guess = m_nLabelGuess;
    if (!m_bLabelHeldTwice && guess < count &&
        std::memcmp(m_pLabels + size_t(guess) * GFF_LABEL_SIZE, block, GFF_LABEL_SIZE) == 0)
    {
        m_nLabelGuess = guess + 1;
        return guess;
    }
    LabelKey key;
    std::memcpy(key.words, block, GFF_LABEL_SIZE);
    const auto found = m_LabelIndex.find(key);
    if (found != m_LabelIndex.end())
    {
        // Moves the guess on from the label just found. After finding label 7 the next call tries
        // label 8 first.
        m_nLabelGuess = found->second + 1;
        return found->second;
    }
    const uint32_t index = count;
    if (!GrowRecords(m_pLabels, m_nLabelCapacity, m_nLabelStep, index, GFF_LABEL_SIZE))
        return -1;
    std::memcpy(m_pLabels + size_t(index) * GFF_LABEL_SIZE, block, GFF_LABEL_SIZE);
    m_Header.m_nLabelCount = index + 1;
    // Entering the new label at once keeps the index level with the table, so the catch-up loop
    // has nothing to do on the next call and does not mistake this label for a duplicate.
    m_LabelIndex[key] = index;
    m_nLabelsIndexed = index + 1;
    m_nLabelGuess = index + 1;
    return index;
}

// Overwrites the third word of a field record, after the type and the label index. The index is
// not checked, so it must come from AddField or lie below the field count.
void CResGFF::SetFieldData(uint32_t fieldIndex, uint32_t data)
{
    StoreU32(m_pFields + size_t(fieldIndex) * GFF_FIELD_SIZE + 8, data);
}

// Appends a field to a struct and returns its index in the field array, or -1. The value is left
// for the caller to set with SetFieldData. No search is made for a field with the same label, so
// each successful call adds another one.
int64_t CResGFF::AddField(const CResStruct* pStruct, const char* label, uint32_t type)
{
    if (!pStruct || !label || !MakeWritable() || !StructExists(pStruct->m_nIndex))
        return -1;

    const uint32_t structIndex = uint32_t(pStruct->m_nIndex);
    uint32_t data, count;
    // The meaning of data depends on count: nothing at 0, the index of the field itself at 1, and
    // a byte offset into the field indices from 2 on. A count of 0xFFFFFFFF is refused below
    // because adding one would wrap to 0.
    ReadStruct(structIndex, data, count);
    // A struct read from a file whose index array does not lie inside the section cannot be extended.
    if (count == 0xFFFFFFFFu || (count >= 2 && uint64_t(data) + 4ull * count > m_Header.m_nFieldIndicesSize))
    {
        QOR_WARNING("CResGFF::AddField() Struct's field array lies outside the field indices");
        return -1;
    }

    const uint32_t fieldIndex = m_Header.m_nFieldCount;
    // This only secures room for the record. The field count is raised at the very end, so a later
    // failure leaves no half-written field in the table.
    if (fieldIndex == 0xFFFFFFFFu ||
        !GrowRecords(m_pFields, m_nFieldCapacity, m_nFieldStep, fieldIndex, GFF_FIELD_SIZE))
        return -1;
    // The zero fill gives equal labels equal blocks. A longer label is cut at GFF_LABEL_SIZE, and
    // one of exactly that length has no terminating zero.
    uint8_t block[GFF_LABEL_SIZE] = {};
    for (uint32_t i = 0; i < GFF_LABEL_SIZE && label[i]; ++i)
        block[i] = uint8_t(label[i]);
    const int64_t labelIndex = FindOrAddLabel(block);
    if (labelIndex < 0)
        return -1;

    // Link the struct to the new field.
    uint32_t newData = fieldIndex;
    // The second field is where the struct changes from holding a field index directly to pointing
    // at an array. If it held field 5 and field 9 is added, the new 8-byte block holds 5 and 9,
    // and data becomes the block's offset.
    if (count == 1)
    {
        const int64_t offset =
            ReserveIndices(m_pFieldIndices, m_Header.m_nFieldIndicesSize, m_nFieldIndicesCapacity,
                           m_nFieldIndicesStep, m_nFieldIndicesAbandoned, -1, 0, 8);
        if (offset < 0)
            return -1;
        StoreU32(m_pFieldIndices + offset, data);
        StoreU32(m_pFieldIndices + offset + 4, fieldIndex);
        newData = uint32_t(offset);
    }
    else if (count >= 2)
    {
        // With two fields already there, the array grows from 8 to 12 bytes and the new index is
        // stored at byte 8 of it.
        const uint64_t newSize = 4ull * (uint64_t(count) + 1);
        if (newSize > 0xFFFFFFFFull)
            return -1;
        const int64_t offset =
            ReserveIndices(m_pFieldIndices, m_Header.m_nFieldIndicesSize, m_nFieldIndicesCapacity,
                           m_nFieldIndicesStep, m_nFieldIndicesAbandoned, data, 4 * count, uint32_t(newSize));
        if (offset < 0)
            return -1;
        // ReserveIndices has kept or copied the earlier indices, so only the last word needs
        // writing.
        StoreU32(m_pFieldIndices + offset + 4ull * count, fieldIndex);
        newData = uint32_t(offset);
    }
    // All steps that can fail lie above this point, so the struct is relinked only when the field
    // is certain to be completed.
    uint8_t* structRecord = m_pStructs + size_t(structIndex) * GFF_STRUCT_SIZE;
    StoreU32(structRecord + 4, newData);
    StoreU32(structRecord + 8, count + 1);

    uint8_t* field = m_pFields + size_t(fieldIndex) * GFF_FIELD_SIZE;
    StoreU32(field, type);
    StoreU32(field + 4, uint32_t(labelIndex));
    // A placeholder until the caller stores the value or the offset.
    StoreU32(field + 8, 0xFFFFFFFFu);
    m_Header.m_nFieldCount = fieldIndex + 1;
    return fieldIndex;
}

// ---- starting ----

int CResGFF::CreateNew(CResStruct* pOut, const CQorString& fileType)
{
    // Clearing the handle first means that a caller who ignores the result of a failed call does
    // not hold an index that looks valid. The functions adding structs and lists do the same.
    if (pOut)
        pOut->m_nIndex = -1;
    // Exactly four characters are copied into the header below, so a shorter type cannot be used;
    // anything after the fourth is ignored.
    if (fileType.GetLength() < 4)
        return 0;

    ReleaseDemand();
    if (m_bBorrowed)
        ForgetBorrowedSections();
    // Starting again over owned content begins a fresh file; the top-level struct is always index 0.
    FreeOwnedSections();

    // The current growth steps serve as the first capacities and are not doubled here, so the
    // first growth adds one more step of the same size.
    m_pStructs = static_cast<uint8_t*>(std::malloc(size_t(m_nStructStep) * GFF_STRUCT_SIZE));
    m_pFields = static_cast<uint8_t*>(std::malloc(size_t(m_nFieldStep) * GFF_FIELD_SIZE));
    m_pLabels = static_cast<uint8_t*>(std::malloc(size_t(m_nLabelStep) * GFF_LABEL_SIZE));
    m_pFieldData = static_cast<uint8_t*>(std::malloc(m_nFieldDataStep));
    m_pFieldIndices = static_cast<uint8_t*>(std::malloc(m_nFieldIndicesStep));
    m_pListIndices = static_cast<uint8_t*>(std::malloc(m_nListIndicesStep));
    // Either all six sections exist or none is kept. The capacities are set only after this test.
    if (!m_pStructs || !m_pFields || !m_pLabels || !m_pFieldData || !m_pFieldIndices || !m_pListIndices)
    {
        FreeOwnedSections();
        return 0;
    }
    m_nStructCapacity = m_nStructStep;
    m_nFieldCapacity = m_nFieldStep;
    m_nLabelCapacity = m_nLabelStep;
    m_nFieldDataCapacity = m_nFieldDataStep;
    m_nFieldIndicesCapacity = m_nFieldIndicesStep;
    m_nListIndicesCapacity = m_nListIndicesStep;

    m_Header = CResGFFHeader();
    std::memcpy(m_Header.m_sFileType, fileType.CStr(), 4);
    std::memcpy(m_Header.m_sVersion, kWrittenGffVersion, 4);
    // TotalSize reports 0 and the save functions refuse to run until this is set.
    m_bHasHeader = 1;

    const int64_t top = AddStruct(-1);
    if (top < 0)
        return 0;
    if (pOut)
        pOut->m_nIndex = int32_t(top);
    return 1;
}

// ---- writers ----

int CResGFF::WriteDataWord(const CResStruct* pStruct, uint32_t type, uint32_t value, const char* label)
{
    // For values that fit in the field record itself, so nothing goes into the field data section.
    const int64_t field = AddField(pStruct, label, type);
    if (field < 0)
        return 0;
    SetFieldData(uint32_t(field), value);
    return 1;
}

// Adds a field whose value lies in the field data and returns the place to write it, or null. The
// caller must fill all size bytes, and do so before anything else is reserved, since the section
// may then move. The size is 64-bit so that a prefix plus a 32-bit length cannot wrap before it is
// tested.
uint8_t* CResGFF::AddFieldData(const CResStruct* pStruct, const char* label, uint32_t type, uint64_t size)
{
    const int64_t field = AddField(pStruct, label, type);
    if (field < 0 || size > 0xFFFFFFFFull)
        return nullptr;
    const int64_t offset = ReserveFieldData(uint32_t(size));
    if (offset < 0)
        return nullptr;
    SetFieldData(uint32_t(field), uint32_t(offset));
    return m_pFieldData + offset;
}

int CResGFF::WriteFieldByte(const CResStruct* pStruct, uint8_t value, const char* label)
{
    return WriteDataWord(pStruct, GFF_TYPE_BYTE, value, label);
}

int CResGFF::WriteFieldChar(const CResStruct* pStruct, int8_t value, const char* label)
{
    // Widening through int32_t keeps the sign, so -1 is stored as 0xFFFFFFFF, whereas a byte of
    // 255 is stored as 0x000000FF.
    return WriteDataWord(pStruct, GFF_TYPE_CHAR, uint32_t(int32_t(value)), label);
}

int CResGFF::WriteFieldWord(const CResStruct* pStruct, uint16_t value, const char* label)
{
    return WriteDataWord(pStruct, GFF_TYPE_WORD, value, label);
}

int CResGFF::WriteFieldDword(const CResStruct* pStruct, uint32_t value, const char* label)
{
    return WriteDataWord(pStruct, GFF_TYPE_DWORD, value, label);
}

int CResGFF::WriteFieldInt(const CResStruct* pStruct, int32_t value, const char* label)
{
    return WriteDataWord(pStruct, GFF_TYPE_INT, uint32_t(value), label);
}

int CResGFF::WriteFieldFloat(const CResStruct* pStruct, float value, const char* label)
{
    uint32_t bits;
    // Copies the bit pattern instead of converting the number: 1.0 is stored as 0x3F800000, not as
    // 1.
    std::memcpy(&bits, &value, sizeof(bits));
    return WriteDataWord(pStruct, GFF_TYPE_FLOAT, bits, label);
}

int CResGFF::WriteFieldDword64(const CResStruct* pStruct, uint32_t low, uint32_t high, const char* label)
{
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_DWORD64, 8);
    if (!p)
        return 0;
    StoreU32(p, low);
    StoreU32(p + 4, high);
    return 1;
}

int CResGFF::WriteFieldString(const CResStruct* pStruct, const CQorString& value, const char* label)
{
    const uint32_t length = uint32_t(value.GetLength());
    // A 4-byte length followed by the characters without a terminator, so "abc" takes 7 bytes.
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_STRING, 4ull + length);
    if (!p)
        return 0;
    StoreU32(p, length);
    if (length)
        std::memcpy(p + 4, value.CStr(), length);
    return 1;
}

int CResGFF::WriteFieldResRef(const CResStruct* pStruct, const CResRef& value, const char* label)
{
    const uint32_t length = uint32_t(value.GetLength());
    // Here the length takes a single byte, so a name of 5 characters occupies 6 bytes.
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_RESREF, 1ull + length);
    if (!p)
        return 0;
    p[0] = uint8_t(length);
    const char* name = value.GetData();
    for (uint32_t i = 0; i < length; ++i)
    {
        const char c = name[i];
        // Lowers only the letters A to Z by hand, so the result does not depend on the locale.
        p[1 + i] = uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return 1;
}

int CResGFF::WriteFieldLocString(const CResStruct* pStruct, const CQorLocString& value, const char* label)
{
    // A string reference other than -1 takes precedence, and the text is then not written at all.
    const bool byRef = value.m_nStrRef != -1;
    const uint32_t length = byRef ? 0 : uint32_t(value.m_sText.GetLength());
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_LOCSTRING, byRef ? 8 : 12ull + length);
    if (!p)
        return 0;
    if (byRef)
    {
        // The first word counts the bytes that follow it, here just the 4-byte reference.
        StoreU32(p, 4);
        StoreU32(p + 4, uint32_t(value.m_nStrRef));
        return 1;
    }
    // For the text "Hi", 14 bytes are reserved: the word 10 for what follows, 0xFFFFFFFF for no
    // reference, the length 2 and the two characters.
    StoreU32(p, 8 + length);
    StoreU32(p + 4, 0xFFFFFFFFu);
    StoreU32(p + 8, length);
    if (length)
        std::memcpy(p + 12, value.m_sText.CStr(), length);
    return 1;
}

int CResGFF::WriteFieldOrientation(const CResStruct* pStruct, const Quaternion& value, const char* label)
{
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_ORIENTATION, 16);
    if (!p)
        return 0;
    // The w component goes first, ahead of x, y and z.
    StoreF32(p, value.w);
    StoreF32(p + 4, value.x);
    StoreF32(p + 8, value.y);
    StoreF32(p + 12, value.z);
    return 1;
}

int CResGFF::WriteFieldVector(const CResStruct* pStruct, const Vector& value, const char* label)
{
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_VECTOR, 12);
    if (!p)
        return 0;
    StoreF32(p, value.x);
    StoreF32(p + 4, value.y);
    StoreF32(p + 8, value.z);
    return 1;
}

int CResGFF::WriteFieldBinary(const CResStruct* pStruct, const void* data, uint32_t length, const char* label)
{
    // A null pointer is accepted only for an empty block. The upper limit leaves room for the
    // 4-byte length in front of the data.
    if ((!data && length) || length > 0xFFFFFFFFu - 4)
        return 0;
    uint8_t* p = AddFieldData(pStruct, label, GFF_TYPE_BINARY, 4ull + length);
    if (!p)
        return 0;
    StoreU32(p, length);
    if (length)
        std::memcpy(p + 4, data, length);
    return 1;
}

// ---- structs and lists ----

int CResGFF::AddStructField(CResStruct* pOut, const CResStruct* pStruct, const char* label, int32_t typeId)
{
    if (pOut)
        pOut->m_nIndex = -1;
    // The field comes first, so an invalid parent is refused before a struct is created that
    // nothing would refer to.
    const int64_t field = AddField(pStruct, label, GFF_TYPE_STRUCT);
    if (field < 0)
        return 0;
    const int64_t child = AddStruct(typeId);
    if (child < 0)
        return 0;
    // The two are linked by index and not by pointer, so it does not matter that AddStruct may
    // move the struct array.
    SetFieldData(uint32_t(field), uint32_t(child));
    if (pOut)
        pOut->m_nIndex = int32_t(child);
    return 1;
}

int CResGFF::AddListField(CResList* pOut, const CResStruct* pStruct, const char* label)
{
    if (pOut)
    {
        pOut->m_nStruct = -1;
        pOut->m_nField = -1;
    }
    const int64_t field = AddField(pStruct, label, GFF_TYPE_LIST);
    if (field < 0)
        return 0;
    // A new list starts as a 4-byte block holding only its element count of 0; AddListElement
    // enlarges it later.
    const int64_t offset = ReserveIndices(m_pListIndices, m_Header.m_nListIndicesSize, m_nListIndicesCapacity,
                                          m_nListIndicesStep, m_nListIndicesAbandoned, -1, 0, 4);
    if (offset < 0)
        return 0;
    StoreU32(m_pListIndices + offset, 0);
    SetFieldData(uint32_t(field), uint32_t(offset));
    if (pOut)
    {
        // The struct is read again because AddField has raised its count. The new field is the
        // last one, and the handle holds its position within the struct, not its index in the
        // field array: for a third field m_nField is 2.
        uint32_t data, count;
        ReadStruct(uint32_t(pStruct->m_nIndex), data, count);
        pOut->m_nStruct = pStruct->m_nIndex;
        pOut->m_nField = int32_t(count - 1);
    }
    return 1;
}

int CResGFF::AddListElement(CResStruct* pOut, const CResList* pList, int32_t typeId)
{
    if (pOut)
        pOut->m_nIndex = -1;
    if (!pList || !MakeWritable())
        return 0;
    uint32_t fieldIndex, offset, count;
    if (!ResolveList(pList, fieldIndex, offset, count))
        return 0;
    // The block holds a count and one struct index per element. Going from 3 to 4 elements takes
    // it from 16 to 20 bytes. The test below also guarantees that the 32-bit old size passed on
    // cannot wrap.
    const uint64_t newSize = 8ull + 4ull * count;
    if (newSize > 0xFFFFFFFFull)
        return 0;
    const int64_t newOffset =
        ReserveIndices(m_pListIndices, m_Header.m_nListIndicesSize, m_nListIndicesCapacity,
                       m_nListIndicesStep, m_nListIndicesAbandoned, offset, 4 + 4 * count, uint32_t(newSize));
    if (newOffset < 0)
        return 0;
    // The block may have moved, so the field is redirected at once. It still holds the old count,
    // and the list reads as before if adding the struct fails.
    SetFieldData(fieldIndex, uint32_t(newOffset));
    const int64_t element = AddStruct(typeId);
    if (element < 0)
        return 0;
    // The count is raised only now that the element's struct exists.
    StoreU32(m_pListIndices + newOffset, count + 1);
    StoreU32(m_pListIndices + newOffset + 4 + 4ull * count, uint32_t(element));
    if (pOut)
        pOut->m_nIndex = int32_t(element);
    return 1;
}

// ---- write unless default ----

int CResGFF::WriteDwordUnlessDefault(const CResStruct* pStruct, uint32_t value, const char* label,
                                     uint32_t def)
{
    // Leaving out a default counts as success, though no field is added. Whoever reads the struct
    // must assume the same default for the missing label.
    return value == def ? 1 : WriteFieldDword(pStruct, value, label);
}

int CResGFF::WriteIntUnlessDefault(const CResStruct* pStruct, int32_t value, const char* label, int32_t def)
{
    return value == def ? 1 : WriteFieldInt(pStruct, value, label);
}

int CResGFF::WriteFloatUnlessDefault(const CResStruct* pStruct, float value, const char* label, float def)
{
    // An exact comparison: -0.0 equals a default of 0.0 and is left out, while a NaN equals
    // nothing and is always written.
    return value == def ? 1 : WriteFieldFloat(pStruct, value, label);
}

int CResGFF::WriteResRefUnlessDefault(const CResStruct* pStruct, const CResRef& value, const char* label,
                                      const CResRef& def)
{
    return value == def ? 1 : WriteFieldResRef(pStruct, value, label);
}

int CResGFF::WriteStringUnlessDefault(const CResStruct* pStruct, const CQorString& value, const char* label,
                                      const CQorString& def)
{
    return value == def ? 1 : WriteFieldString(pStruct, value, label);
}

int CResGFF::WriteLocStringUnlessDefault(const CResStruct* pStruct, const CQorLocString& value,
                                         const char* label, const CQorLocString& def)
{
    return value == def ? 1 : WriteFieldLocString(pStruct, value, label);
}

int CResGFF::WriteOrientationUnlessDefault(const CResStruct* pStruct, const Quaternion& value,
                                           const char* label, const Quaternion& def)
{
    return value == def ? 1 : WriteFieldOrientation(pStruct, value, label);
}

int CResGFF::WriteVectorUnlessDefault(const CResStruct* pStruct, const Vector& value, const char* label,
                                      const Vector& def)
{
    return value == def ? 1 : WriteFieldVector(pStruct, value, label);
}

// ---- compaction ----

void CResGFF::Compact(uint8_t percentThreshold, uint32_t byteThreshold)
{
    // Both limits must be exceeded before anything is packed: more abandoned bytes than
    // byteThreshold and a greater share of the total than percentThreshold. Borrowed sections are
    // left alone.
    const uint64_t abandoned = uint64_t(m_nFieldIndicesAbandoned) + m_nListIndicesAbandoned;
    if (abandoned == 0 || abandoned <= byteThreshold || m_bBorrowed)
        return;
    const uint64_t total = TotalSize();
    // The percentage is rounded down. With 300 of 2000 bytes abandoned it is 15, which a threshold
    // of 14 lets through and one of 15 does not.
    if (total == 0 || abandoned * 100 / total <= percentThreshold)
        return;
    CompactFieldIndices();
    CompactListIndices();
}

// Copies the index array of each struct with two or more fields into a new section, in struct
// order, and rewrites the offsets. Structs with fewer fields have no array there and are passed
// over.
void CResGFF::CompactFieldIndices()
{
    const uint64_t size = m_Header.m_nFieldIndicesSize;
    const uint64_t expected = size - m_nFieldIndicesAbandoned;
    const uint32_t structCount = m_Header.m_nStructCount;

    // Measure first: a file read from disk may have arrays that overlap, so the copies are counted
    // rather than assumed to fit in the unabandoned size.
    uint64_t needed = 0;
    // This range test must stay the same as the one in the copying loop, since the buffer is sized
    // from it.
    for (uint32_t i = 0; i < structCount; ++i)
    {
        uint32_t data, count;
        ReadStruct(i, data, count);
        if (count >= 2 && uint64_t(data) + 4ull * count <= size)
            needed += 4ull * count;
    }
    // Nothing has been changed yet, so running out of memory just leaves the section unpacked and
    // usable. If nothing needs copying, the pointer stays null.
    uint8_t* packed = nullptr;
    if (needed && !(packed = static_cast<uint8_t*>(std::malloc(size_t(needed)))))
        return;

    uint64_t position = 0;
    for (uint32_t i = 0; i < structCount; ++i)
    {
        uint32_t data, count;
        ReadStruct(i, data, count);
        if (count < 2)
            continue;
        uint8_t* record = m_pStructs + size_t(i) * GFF_STRUCT_SIZE;
        // An array reaching outside the section cannot be copied, and its offset would mean
        // nothing after packing, so the struct becomes an empty one.
        if (uint64_t(data) + 4ull * count > size)
        {
            StoreU32(record + 4, 0xFFFFFFFFu);
            StoreU32(record + 8, 0);
            continue;
        }
        std::memcpy(packed + position, m_pFieldIndices + data, size_t(4ull * count));
        StoreU32(record + 4, uint32_t(position));
        position += 4ull * count;
    }
    // Arrays that overlap are each copied in full and make the result larger than expected; bytes
    // no struct refers to make it smaller. The packed section is used in either case.
    if (position != expected)
        QOR_WARNING("CResGFF::Compact() Field indices copied differ from the size less the abandoned bytes");

    // The old section has to stay until the last copy is made. The capacity becomes exactly the
    // packed size, so the next reservation reallocates, which also works from a null pointer.
    std::free(m_pFieldIndices);
    m_pFieldIndices = packed;
    m_Header.m_nFieldIndicesSize = uint32_t(position);
    m_nFieldIndicesCapacity = uint32_t(position);
    m_nFieldIndicesAbandoned = 0;
}

// Works like CompactFieldIndices, but goes through the fields, since each list block is referred
// to by the data word of a list field. The struct indices inside the blocks are copied unchanged
// because packing does not renumber structs.
void CResGFF::CompactListIndices()
{
    const uint64_t size = m_Header.m_nListIndicesSize;
    const uint64_t expected = size - m_nListIndicesAbandoned;
    const uint32_t fieldCount = m_Header.m_nFieldCount;

    // Confirms that the count word can be read before using it to work out the block's size. The
    // size is in 64 bits, so a huge count from a damaged file fails the test instead of wrapping.
    // The bytes value means nothing unless the result is true.
    auto blockInside = [&](uint32_t offset, uint64_t& bytes)
    {
        if (uint64_t(offset) + 4 > size)
            return false;
        bytes = 4ull + 4ull * LoadU32(m_pListIndices + offset);
        return uint64_t(offset) + bytes <= size;
    };

    uint64_t needed = 0;
    for (uint32_t i = 0; i < fieldCount; ++i)
    {
        const FieldRecord field = ReadField(i);
        uint64_t bytes;
        if (field.m_nType == GFF_TYPE_LIST && blockInside(field.m_nData, bytes))
            needed += bytes;
    }
    uint8_t* packed = nullptr;
    if (needed && !(packed = static_cast<uint8_t*>(std::malloc(size_t(needed)))))
        return;

    uint64_t position = 0;
    for (uint32_t i = 0; i < fieldCount; ++i)
    {
        const FieldRecord field = ReadField(i);
        if (field.m_nType != GFF_TYPE_LIST)
            continue;
        uint64_t bytes;
        if (!blockInside(field.m_nData, bytes))
        {
            // This offset can never lie inside a section, so a later compaction will reject the
            // field again.
            SetFieldData(i, 0xFFFFFFFFu);
            continue;
        }
        std::memcpy(packed + position, m_pListIndices + field.m_nData, size_t(bytes));
        SetFieldData(i, uint32_t(position));
        position += bytes;
    }
    if (position != expected)
        QOR_WARNING("CResGFF::Compact() List indices copied differ from the size less the abandoned bytes");

    std::free(m_pListIndices);
    m_pListIndices = packed;
    m_Header.m_nListIndicesSize = uint32_t(position);
    m_nListIndicesCapacity = uint32_t(position);
    m_nListIndicesAbandoned = 0;
}

// ---- saving ----

uint64_t CResGFF::TotalSize() const
{
    if (!m_bHasHeader)
        return 0;
    const CResGFFHeader& h = m_Header;
    // Summed in 64 bits so that callers can notice a total too large for the 32-bit offsets of the
    // format.
    return GFF_HEADER_SIZE + uint64_t(h.m_nStructCount) * GFF_STRUCT_SIZE +
           uint64_t(h.m_nFieldCount) * GFF_FIELD_SIZE + uint64_t(h.m_nLabelCount) * GFF_LABEL_SIZE +
           h.m_nFieldDataSize + h.m_nFieldIndicesSize + h.m_nListIndicesSize;
}

uint32_t CResGFF::GetTotalSize() const
{
    const uint64_t total = TotalSize();
    // A total that does not fit is reported as 0xFFFFFFFF instead of being cut to a small,
    // plausible number.
    return total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total);
}

// Derives the section offsets from the current counts and sizes. The total must already be known
// to fit in 32 bits, since the casts would cut larger offsets, and the order must match the
// section table in WriteToBuffer.
void CResGFF::LayOutHeader()
{
    CResGFFHeader& h = m_Header;
    uint64_t offset = GFF_HEADER_SIZE;
    h.m_nStructOffset = uint32_t(offset);
    offset += uint64_t(h.m_nStructCount) * GFF_STRUCT_SIZE;
    h.m_nFieldOffset = uint32_t(offset);
    offset += uint64_t(h.m_nFieldCount) * GFF_FIELD_SIZE;
    h.m_nLabelOffset = uint32_t(offset);
    offset += uint64_t(h.m_nLabelCount) * GFF_LABEL_SIZE;
    h.m_nFieldDataOffset = uint32_t(offset);
    offset += h.m_nFieldDataSize;
    h.m_nFieldIndicesOffset = uint32_t(offset);
    offset += h.m_nFieldIndicesSize;
    h.m_nListIndicesOffset = uint32_t(offset);
}

int CResGFF::WriteToFile(const CQorString& aliasPath, uint16_t resType)
{
    if (!m_bHasHeader)
        return 0;
    // The image is put together in memory and replaces the file only when complete, so a failed write (a
    // full disk, say) leaves the previous file as it was.
    uint8_t* image = nullptr;
    uint32_t size = 0;
    if (!WriteToBuffer(&image, &size))
        return 0;
    // The buffer comes from new[], and this frees it whether or not the file is written.
    const std::unique_ptr<uint8_t[]> owned(image);
    return CQorFile::WriteReplacing(aliasPath, resType, image, size) ? 1 : 0;
}

// On success the caller owns the buffer and must release it with delete[]. Given valid output
// pointers, a failure leaves them at null and 0.
int CResGFF::WriteToBuffer(uint8_t** ppBuffer, uint32_t* pSize)
{
    if (!ppBuffer || !pSize)
        return 0;
    *ppBuffer = nullptr;
    *pSize = 0;
    if (!m_bHasHeader)
        return 0;
    // Must come before the size is taken and the header laid out, because it changes section
    // sizes. Zero thresholds still leave abandoned bytes below one percent of the total, such as 8
    // of 1000; they are saved along with the rest, and the stored offsets remain right.
    Compact(0, 0);
    const uint64_t total = TotalSize();
    if (total > 0xFFFFFFFFull)
        return 0;
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(total)];
    if (!buffer)
        return 0;
    // The offsets have to be current before the header is serialized.
    LayOutHeader();

    m_Header.Serialize(buffer);
    uint64_t position = GFF_HEADER_SIZE;
    const CResGFFHeader& h = m_Header;
    // The table order decides where each section lands in the buffer, so it must follow the order
    // used in LayOutHeader.
    const struct
    {
        const uint8_t* data;
        uint64_t bytes;
    } sections[6] = {
        {m_pStructs, uint64_t(h.m_nStructCount) * GFF_STRUCT_SIZE},
        {m_pFields, uint64_t(h.m_nFieldCount) * GFF_FIELD_SIZE},
        {m_pLabels, uint64_t(h.m_nLabelCount) * GFF_LABEL_SIZE},
        {m_pFieldData, h.m_nFieldDataSize},
        {m_pFieldIndices, h.m_nFieldIndicesSize},
        {m_pListIndices, h.m_nListIndicesSize},
    };
    for (const auto& section : sections)
    {
        // An empty section may have a null pointer after compaction and is skipped. The second
        // test keeps the copy within the buffer.
        if (section.bytes && position + section.bytes <= total)
        {
            std::memcpy(buffer + position, section.data, size_t(section.bytes));
            position += section.bytes;
        }
    }
    QOR_ASSERT_IF(position != total, "CResGFF::WriteToBuffer() Bytes copied differ from the total size");
    *ppBuffer = buffer;
    *pSize = uint32_t(total);
    return 1;
}

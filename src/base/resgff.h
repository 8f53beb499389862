// CResGFF: the generic structured-data container (GFF), its reader, builder, editor and writer.
//
// A GFF is a tree of structs whose fields are typed values found by a label of at most 16 characters.
// Areas, blueprints, dialogs, layouts, saved games and many smaller records are stored this way, each
// under a four-character file type ("ARE ", "SAV ", ...) and the version "V3.2".
//
// A CResGFF is one of three things:
//   - empty: no header;
//   - loaded: demanded from the resource manager, its sections read in place in the resource's data
//     (borrowed, read-only);
//   - read from a file (GetFileData): its sections read in place in the file image, which the GFF owns
//     (borrowed, like a loaded GFF, until the first edit);
//   - owned: editable arrays, after CreateNew or the first edit of a loaded or read GFF (which copies the
//     data and gives up the demand or the file image).
//
// File layout (all integers little-endian, read and written field by field):
//   header (56 bytes): file type, version, then offset/count-or-size pairs of the struct array (12-byte
//   records), field array (12-byte records), label array (16-byte labels), field data, field indices and
//   list indices. Everything read from a file is checked against the file: a header whose sections do
//   not lie inside the file is refused at load, and each lookup checks the indices, offsets and lengths
//   it follows, giving the default (found 0) instead of reading outside a section.
#pragma once

#include "base/bytecursor.h"
#include "base/qorstring.h"
#include "base/res.h"
#include "base/resref.h"
#include "base/vectormath.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

// Field type codes. Codes 3, 7, 9 and 12 have no reader or writer; a field carrying one is kept and
// written back unchanged, because older files hold them.
enum : uint32_t
{
    GFF_TYPE_BYTE = 0,
    GFF_TYPE_CHAR = 1,
    GFF_TYPE_WORD = 2,
    GFF_TYPE_DWORD = 4,
    GFF_TYPE_INT = 5,
    GFF_TYPE_DWORD64 = 6,
    GFF_TYPE_FLOAT = 8,
    GFF_TYPE_STRING = 10,
    GFF_TYPE_RESREF = 11,
    GFF_TYPE_BINARY = 13,
    GFF_TYPE_STRUCT = 14,
    GFF_TYPE_LIST = 15,
    GFF_TYPE_ORIENTATION = 16,
    GFF_TYPE_VECTOR = 17,
    GFF_TYPE_LOCSTRING = 18,
};

// Results of CResGFF::GetFileData.
enum : int32_t
{
    GFF_FILEDATA_OK = 0,
    // The file could not be opened, or its size could not be taken.
    GFF_FILEDATA_OPEN_FAILED = 1,
    // The whole file could not be read.
    GFF_FILEDATA_READ_FAILED = 2,
    // The GFF already held data, or the file's version is not "V3.2".
    GFF_FILEDATA_BAD_HEADER = 4,
    // The file is too short for a header, or a section of the header lies outside the file.
    GFF_FILEDATA_MALFORMED = 5,
};

// Byte sizes of the file's fixed records.
// The resource type of a plain ".gff" file.
constexpr uint16_t RESTYPE_GFF = 2037;
constexpr uint32_t GFF_HEADER_SIZE = 56;
constexpr uint32_t GFF_STRUCT_SIZE = 12;
constexpr uint32_t GFF_FIELD_SIZE = 12;
constexpr uint32_t GFF_LABEL_SIZE = 16;

// Handle of a struct: its index in the struct array (-1 none; the top-level struct is 0).
struct CResStruct
{
    int32_t m_nIndex = -1;
};

// Handle of a list: the struct holding the list field and that field's position within the struct.
struct CResList
{
    int32_t m_nStruct = -1;
    int32_t m_nField = -1;
};

// The 56-byte file header in native form. The counts and sizes of the sections live here also while
// the GFF is being built; the offsets are those of the file it was read from, or of the last save.
struct CResGFFHeader
{
    char m_sFileType[4] = {0, 0, 0, 0};
    char m_sVersion[4] = {0, 0, 0, 0};
    uint32_t m_nStructOffset = 0;
    uint32_t m_nStructCount = 0;
    uint32_t m_nFieldOffset = 0;
    uint32_t m_nFieldCount = 0;
    uint32_t m_nLabelOffset = 0;
    uint32_t m_nLabelCount = 0;
    uint32_t m_nFieldDataOffset = 0;
    uint32_t m_nFieldDataSize = 0;
    uint32_t m_nFieldIndicesOffset = 0;
    uint32_t m_nFieldIndicesSize = 0;
    uint32_t m_nListIndicesOffset = 0;
    uint32_t m_nListIndicesSize = 0;

    // Reads the header from the first 56 bytes of `data`; false when `size` is shorter.
    bool Parse(const uint8_t* data, uint64_t size);
    // Writes the 56 bytes.
    void Serialize(uint8_t* out) const;
    // True when every section with a non-zero count or size lies inside a file of `fileSize` bytes.
    bool SectionsInside(uint64_t fileSize) const;
};

// A field label as a file stores it: 16 bytes, zero-padded (a longer label keeps its first 16 characters),
// held as the two little-endian words a label record loads as. The readers take one made from the text at
// the call. The constructor is inline and its loop unrolled, so for a literal label the compiler works the
// words out and a lookup does not read the text at all; otherwise the words are built in registers (bytes
// stored one at a time and read back as words would stall the lookup on the store buffer).
class CResLabel
{
public:
    // A null text is no label: nothing is found by it.
    CResLabel(const char* label)
    {
        if (label == nullptr)
        {
            m_nHigh = 1;
            return;
        }
        uint64_t words[2] = {0, 0};
// The unrolled reads past a short array's end are never reached (its terminator stops the loop first), but
// the bounds warning looks at them before it knows that.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC unroll 16
        for (uint32_t i = 0; i < 16; ++i)
        {
            const uint8_t c = uint8_t(label[i]);
            if (c == 0)
                break;
            words[i / 8] |= uint64_t(c) << (8 * (i % 8));
        }
#pragma GCC diagnostic pop
        m_nLow = words[0];
        m_nHigh = words[1];
    }

    // A text whose low word is 0 ends at its first byte, so its high word is 0 too: (0, 1) marks null.
    bool IsNull() const
    {
        return m_nLow == 0 && m_nHigh == 1;
    }
    uint64_t Low() const
    {
        return m_nLow;
    }
    uint64_t High() const
    {
        return m_nHigh;
    }

private:
    uint64_t m_nLow = 0;
    uint64_t m_nHigh = 0;
};

class CResGFF : public CRes
{
public:
    // An empty GFF: no header, no file type.
    CResGFF();
    // The demanding constructor (CResGFFDemand): sets the file type, attaches to the resource manager's
    // entry for the name and type and demands it. The demand is kept when data arrived (IsLoaded());
    // otherwise the GFF detaches again at once and stays empty.
    CResGFF(uint16_t resType, const CQorString& fileType, const CResRef& resRef);
    // Releases borrowed data and its demand, or frees the owned arrays.
    ~CResGFF() override;

    // The work of the demanding constructor, for classes derived from CResGFF: call it once their own
    // construction is complete so that their OnResourceServiced runs.
    void DemandGFF(uint16_t resType, const CQorString& fileType, const CResRef& resRef);

    // Parses (and checks) the demanded data; 0 rejects it (wrong file type or version, malformed file).
    int OnResourceServiced() override;
    // Forgets the pointers into the resource's data.
    int OnResourceFreed() override;

    // The file type the data must carry; set before the GFF is demanded (at most four characters kept).
    void SetFileType(const CQorString& fileType);
    // The file type as set (four characters, zero-padded), terminated.
    CQorString GetFileType() const;

    // Reads a whole GFF file from a plain file-system path (no alias): one read into an image the GFF keeps
    // and reads in place; the first edit makes owned copies. One of the GFF_FILEDATA_* results; failures are
    // logged to the diagnostic log.
    int32_t GetFileData(const CQorString& path);

    // ---- Reading ----

    // Sets the top-level struct (0); 0 only for a null out pointer.
    int GetTopLevelStruct(CResStruct* pOut) const;
    // The struct's field count; -1 for an invalid handle.
    int32_t GetFieldCount(const CResStruct* pStruct) const;
    // The type code of the field found by label, or (with a null label) at `fieldIndex`; -1 when absent.
    // Used where a label may have been stored with either of two codes, to pick the reader.
    int32_t GetFieldType(const CResStruct* pStruct, CResLabel label, int32_t fieldIndex) const;
    // The child struct of a struct field; 0 with the out handle -1 when there is none, or when that struct
    // was reached another way before (a GFF is a tree; see m_StructParents).
    int GetStructField(CResStruct* pOut, const CResStruct* pStruct, CResLabel label) const;
    // The handle of a list field whose count can be read; 0 with both words -1 when there is none.
    int GetListField(CResList* pOut, const CResStruct* pStruct, CResLabel label) const;
    // The list's element count; 0 for an invalid handle, a field that is not a list, or a list whose
    // elements do not lie inside the file.
    int32_t GetListCount(const CResList* pList) const;
    // The index-th element's struct; 0 with -1 when there is none, or when that struct was reached another
    // way before.
    int GetListElement(CResStruct* pOut, const CResList* pList, int32_t index) const;

    // Typed readers: the value of the field with that label and type code, with *pFound 1; otherwise the
    // default with *pFound 0 (a field of another type also gives a warning). pFound may be null.
    uint8_t ReadFieldByte(const CResStruct* pStruct, CResLabel label, int32_t* pFound, uint8_t def) const;
    int8_t ReadFieldChar(const CResStruct* pStruct, CResLabel label, int32_t* pFound, int8_t def) const;
    uint16_t ReadFieldWord(const CResStruct* pStruct, CResLabel label, int32_t* pFound, uint16_t def) const;
    uint32_t ReadFieldDword(const CResStruct* pStruct, CResLabel label, int32_t* pFound, uint32_t def) const;
    int32_t ReadFieldInt(const CResStruct* pStruct, CResLabel label, int32_t* pFound, int32_t def) const;
    uint64_t ReadFieldDword64(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                              uint64_t def) const;
    float ReadFieldFloat(const CResStruct* pStruct, CResLabel label, int32_t* pFound, float def) const;
    CQorString ReadFieldString(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                               const CQorString& def) const;
    // Stored lower case, read back upper case (the resource-name rules; a longer name is cut with a warning).
    CResRef ReadFieldResRef(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                            const CResRef& def) const;
    Quaternion ReadFieldOrientation(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                    const Quaternion& def) const;
    Vector ReadFieldVector(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                           const Vector& def) const;
    // Accepted only with a stored size of exactly 4 (a reference) or 8 + text length (reference -1); the
    // result has the cache flag 1.
    CQorLocString ReadFieldLocString(const CResStruct* pStruct, CResLabel label, int32_t* pFound,
                                     const CQorLocString& def) const;
    // Copies min(stored length, capacity) bytes into `dest` and returns `dest`; otherwise returns `def`.
    // The stored length is not reported.
    void* ReadFieldBinary(const CResStruct* pStruct, void* dest, uint32_t capacity, CResLabel label,
                          int32_t* pFound, void* def) const;
    // The stored length of a raw-data field, so a reader can refuse data of the wrong size; 0 (and *pFound
    // 0) when the field is missing or damaged.
    uint32_t GetFieldBinaryLength(const CResStruct* pStruct, CResLabel label, int32_t* pFound) const;

    // ---- Building and editing (each makes a loaded GFF editable first) ----

    // Starts a new file: header with the first four characters of `fileType` and "V3.2", and the
    // top-level struct (type id -1). 0 when the type is shorter than four characters. Any earlier content
    // (borrowed data and its demand, or owned arrays) is dropped first.
    int CreateNew(CResStruct* pOut, const CQorString& fileType);

    // Writers add a field to a struct and answer 1, or 0 for a null handle or label or a missing struct.
    // A second field with a label the struct already has is added too; lookups find the first.
    int WriteFieldByte(const CResStruct* pStruct, uint8_t value, const char* label);
    int WriteFieldChar(const CResStruct* pStruct, int8_t value, const char* label);
    int WriteFieldWord(const CResStruct* pStruct, uint16_t value, const char* label);
    int WriteFieldDword(const CResStruct* pStruct, uint32_t value, const char* label);
    int WriteFieldInt(const CResStruct* pStruct, int32_t value, const char* label);
    int WriteFieldFloat(const CResStruct* pStruct, float value, const char* label);
    int WriteFieldDword64(const CResStruct* pStruct, uint32_t low, uint32_t high, const char* label);
    int WriteFieldString(const CResStruct* pStruct, const CQorString& value, const char* label);
    // Stored with A-Z lowered, the name's length up to its first zero byte.
    int WriteFieldResRef(const CResStruct* pStruct, const CResRef& value, const char* label);
    // Only the reference is stored when it is not -1 (size 4), only the text when it is (size 8 + n).
    int WriteFieldLocString(const CResStruct* pStruct, const CQorLocString& value, const char* label);
    int WriteFieldOrientation(const CResStruct* pStruct, const Quaternion& value, const char* label);
    int WriteFieldVector(const CResStruct* pStruct, const Vector& value, const char* label);
    // `data` may be null only when `length` is 0.
    int WriteFieldBinary(const CResStruct* pStruct, const void* data, uint32_t length, const char* label);

    // A struct field holding a new empty struct of type `typeId`; its handle goes to *pOut.
    int AddStructField(CResStruct* pOut, const CResStruct* pStruct, const char* label, int32_t typeId);
    // A list field holding an empty list; its handle goes to *pOut.
    int AddListField(CResList* pOut, const CResStruct* pStruct, const char* label);
    // Appends a new empty struct of type `typeId` to the list; its handle goes to *pOut.
    int AddListElement(CResStruct* pOut, const CResList* pList, int32_t typeId);

    // Write-unless-default: answer 1 without writing when the value equals the default (so an absent
    // field and the default read back the same), else the writer's result. Savers rely on this.
    int WriteDwordUnlessDefault(const CResStruct* pStruct, uint32_t value, const char* label, uint32_t def);
    int WriteIntUnlessDefault(const CResStruct* pStruct, int32_t value, const char* label, int32_t def);
    // Exact equality (a NaN is always written).
    int WriteFloatUnlessDefault(const CResStruct* pStruct, float value, const char* label, float def);
    // All 16 bytes equal.
    int WriteResRefUnlessDefault(const CResStruct* pStruct, const CResRef& value, const char* label,
                                 const CResRef& def);
    // Case-sensitive; an empty and a missing text are equal.
    int WriteStringUnlessDefault(const CResStruct* pStruct, const CQorString& value, const char* label,
                                 const CQorString& def);
    // Equal references are equal; with both -1 the texts decide.
    int WriteLocStringUnlessDefault(const CResStruct* pStruct, const CQorLocString& value, const char* label,
                                    const CQorLocString& def);
    int WriteOrientationUnlessDefault(const CResStruct* pStruct, const Quaternion& value, const char* label,
                                      const Quaternion& def);
    int WriteVectorUnlessDefault(const CResStruct* pStruct, const Vector& value, const char* label,
                                 const Vector& def);

    // ---- Saving ----

    // Squeezes abandoned field-index and list-index bytes out when they exceed both `byteThreshold` and
    // `percentThreshold` percent of the file. With (0, 0) that is whenever they are at least 1 %.
    void Compact(uint8_t percentThreshold, uint32_t byteThreshold);
    // Writes the file (created or truncated) at an alias path with the type's extension, after compacting
    // with (0, 0). 1 when every write was complete; 0 without a header, when the file cannot be opened
    // or a write comes up short.
    int WriteToFile(const CQorString& aliasPath, uint16_t resType);
    // The file image in one new block the caller owns and frees with delete[], after compacting with
    // (0, 0). 0 without a header or memory.
    int WriteToBuffer(uint8_t** ppBuffer, uint32_t* pSize);
    // Bytes of the file image; 0 without a header.
    uint32_t GetTotalSize() const;

    // ---- State ----

    bool HasHeader() const { return m_bHasHeader != 0; }
    // Data arrived from the resource manager (cleared when the resource is freed).
    bool IsLoaded() const { return m_bLoaded != 0; }
    // The sections are read in place (in the resource's data or the file image), not yet owned copies.
    bool IsBorrowed() const { return m_bBorrowed != 0; }
    bool HoldsDemand() const { return m_bDemanded != 0; }
    const CResGFFHeader& GetHeader() const { return m_Header; }
    uint32_t GetFieldIndicesAbandoned() const { return m_nFieldIndicesAbandoned; }
    uint32_t GetListIndicesAbandoned() const { return m_nListIndicesAbandoned; }
    // Capacities of the owned arrays, in records (structs, fields, labels) or bytes.
    uint32_t GetStructCapacity() const { return m_nStructCapacity; }
    uint32_t GetFieldCapacity() const { return m_nFieldCapacity; }
    uint32_t GetFieldDataCapacity() const { return m_nFieldDataCapacity; }

private:
    struct FieldRecord
    {
        uint32_t m_nType;
        uint32_t m_nLabel;
        uint32_t m_nData;
    };

    // ---- sections ----
    void FreeOwnedSections();
    // Forgets the section pointers (without freeing them), their capacities and the header.
    void DropSections();
    // Drops borrowed section pointers and the header that came with them (and frees a file image).
    void ForgetBorrowedSections();
    // Points the sections into a checked file image (borrowed).
    void BorrowSections(uint8_t* data);
    // Makes a loaded or read GFF editable: owned copies of the sections, then the demand or the file image
    // is given up.
    bool MakeWritable();
    // Gives up a held demand on the resource.
    void ReleaseDemand();

    // ---- lookup ----
    bool StructExists(int32_t structIndex) const;
    void ReadStruct(uint32_t structIndex, uint32_t& data, uint32_t& count) const;
    // Global field index of the struct's field at `position`, or -1 when it cannot be reached.
    int64_t FieldIndexAt(uint32_t structIndex, uint32_t position) const;
    FieldRecord ReadField(uint32_t fieldIndex) const;
    // Position of the first field with that label in the struct (and its global index), or -1.
    int64_t FindField(const CResStruct* pStruct, CResLabel label, uint32_t* pFieldIndex) const;
    // FindField in a struct of a loaded file whose label texts are all different, by the label's record
    // number: position of the first field naming it (and its global index), or -1.
    int64_t ScanForLabel(uint32_t data, uint32_t count, uint32_t labelIndex, uint32_t* pFieldIndex) const;
    // The data word of a field of `type`; false when absent (or of another type, with a warning).
    bool FindTyped(const CResStruct* pStruct, CResLabel label, uint32_t type, uint32_t& data) const;
    // FindTyped for a typed reader of a value held in the data word: also sets *pFound (which may be null).
    bool FindDataWord(const CResStruct* pStruct, CResLabel label, uint32_t type, int32_t* pFound,
                      uint32_t& data) const;
    // The field data of a field of `type`, from its offset to the end of the section; empty when the field
    // is absent (or of another type), failed when its offset lies outside the section.
    CByteReader FindFieldData(const CResStruct* pStruct, CResLabel label, uint32_t type) const;
    // The field data from `offset` to the end of the section; failed when the offset lies outside it.
    CByteReader FieldDataFrom(uint32_t offset) const;
    // The list block (offset of its count) of a list handle, with its count checked against the section.
    bool ResolveList(const CResList* pList, uint32_t& fieldIndex, uint32_t& offset, uint32_t& count) const;
    // Whether `child` may be reached from field `position` of struct `parent` (list element `element`, or
    // kStructFieldElement for a struct field): true the first time and along the same way again; a second
    // way is refused with a warning.
    bool ReachStruct(uint32_t child, uint32_t parent, uint32_t position, uint32_t element) const;

    // ---- building ----
    // Adds a field of `type` to the struct; its global index, or -1.
    int64_t AddField(const CResStruct* pStruct, const char* label, uint32_t type);
    int64_t AddStruct(int32_t typeId);
    int64_t FindOrAddLabel(const uint8_t* block);
    // Forgets the label index (the labels were replaced or dropped).
    void ForgetLabelIndex();
    void SetFieldData(uint32_t fieldIndex, uint32_t data);
    int WriteDataWord(const CResStruct* pStruct, uint32_t type, uint32_t value, const char* label);
    // Adds a field of `type` whose data word is the offset of `size` new bytes of field data; those bytes
    // for the caller to fill, or null (a field may have been added) when there is no room.
    uint8_t* AddFieldData(const CResStruct* pStruct, const char* label, uint32_t type, uint64_t size);
    // Appends `size` bytes of field data; their offset, or -1.
    int64_t ReserveFieldData(uint32_t size);
    // Moves or grows a block of the field or list indices; its new offset, or -1.
    int64_t ReserveIndices(uint8_t*& section, uint32_t& sectionSize, uint32_t& capacity, uint32_t& step,
                           uint32_t& abandoned, int64_t oldOffset, uint32_t oldSize, uint32_t newSize);
    bool GrowRecords(uint8_t*& records, uint32_t& capacity, uint32_t& step, uint32_t count,
                     uint32_t recordSize);
    void CompactFieldIndices();
    void CompactListIndices();
    // Fixes the section offsets in the header for a file laid out in order behind it.
    void LayOutHeader();
    // Bytes of the file image in 64 bits (a file image must fit in 32).
    uint64_t TotalSize() const;

    // Growth steps; each doubles every time it is used.
    uint32_t m_nStructStep = 110;
    uint32_t m_nFieldStep = 646;
    uint32_t m_nLabelStep = 98;
    uint32_t m_nFieldDataStep = 1836;
    uint32_t m_nFieldIndicesStep = 4052;
    uint32_t m_nListIndicesStep = 4052;

    CResGFFHeader m_Header;
    int32_t m_bHasHeader = 0;

    // Sections in file layout; borrowed (pointing into the resource's data or the file image) or owned
    // (malloc'd).
    uint8_t* m_pStructs = nullptr;
    uint32_t m_nStructCapacity = 0;
    uint8_t* m_pFields = nullptr;
    uint32_t m_nFieldCapacity = 0;
    uint8_t* m_pLabels = nullptr;
    uint32_t m_nLabelCapacity = 0;
    // Label text -> index of its last occurrence, for the first m_nLabelsIndexed labels: a file being built
    // looks a label up for every field it adds.
    struct LabelKey
    {
        uint64_t words[2];
        bool operator==(const LabelKey&) const = default;
    };
    struct LabelKeyHash
    {
        size_t operator()(const LabelKey& key) const
        {
            return size_t((key.words[0] * 0x9E3779B97F4A7C15ull) ^ (key.words[1] + 0x632BE59BD9B4E019ull));
        }
    };
    std::unordered_map<LabelKey, uint32_t, LabelKeyHash> m_LabelIndex;
    uint32_t m_nLabelsIndexed = 0;
    // Whether two of the indexed labels are the same, and the label tried first at the next lookup.
    bool m_bLabelHeldTwice = false;
    uint32_t m_nLabelGuess = 0;
    // Reading a loaded file: loaders ask a struct for each of its fields, many of them absent (left out at
    // their default), so lookups go through indices. Label text -> label index for the whole table, built at
    // the first search, and used only when no two label records hold the same text (0 not built yet, 1
    // usable, 2 not). Then the first field of a label in a struct is the first with that label index, and a
    // few recently searched large structs keep, per label index, the position of that field (stamp in the
    // high half, so starting a struct again needs no clearing). Only the fields before the first unreachable
    // one are indexed, as a search from the start stops there.
    struct StructIndexWay
    {
        uint32_t structIndex = UINT32_MAX;
        uint32_t stamp = 0;
        uint64_t lastUse = 0;
        std::vector<uint64_t> slots;
    };
    static constexpr uint32_t kIndexedStructMinFields = 8;
    bool ReadLabelsUsable() const;
    StructIndexWay& IndexStruct(uint32_t structIndex, uint32_t count) const;
    mutable uint8_t m_nReadLabelState = 0;
    // Open addressing, linear probing over a power-of-two table: the label's text (as little-endian words)
    // and its index + 1, 0 for an empty slot. The text is kept in the slot so a probe reads one place.
    struct ReadLabelSlot
    {
        uint64_t low = 0;
        uint64_t high = 0;
        uint32_t index = 0;
    };
    mutable std::vector<ReadLabelSlot> m_ReadLabelSlots;
    // The index of the label record holding that text, or -1.
    int64_t FindReadLabel(uint64_t low, uint64_t high) const;
    mutable StructIndexWay m_StructWays[4];
    // The way searched last (tried first).
    mutable uint32_t m_nLastWay = 0;
    mutable uint64_t m_nWayClock = 0;
    // A GFF is a tree. A file naming one struct from two places (two list elements, two lists sharing a
    // block or a field record, a list naming its own struct or the top) would let a loader walk a subtree
    // many times over or go round a loop, so each struct is read only along the first way it was reached:
    // the parent struct + 1 (0 not reached yet, kTopParent for the top-level struct), the parent's field
    // position and the list position. Made at the first step into a struct (one record per struct, so no
    // larger than the file's struct array), kept through edits (positions and indices do not move).
    struct StructParent
    {
        uint32_t parent = 0;
        uint32_t position = 0;
        uint32_t element = 0;
        bool operator==(const StructParent&) const = default;
    };
    static constexpr uint32_t kTopParent = UINT32_MAX;
    static constexpr uint32_t kStructFieldElement = UINT32_MAX;
    mutable std::vector<StructParent> m_StructParents;
    uint8_t* m_pFieldData = nullptr;
    uint32_t m_nFieldDataCapacity = 0;
    uint8_t* m_pFieldIndices = nullptr;
    uint32_t m_nFieldIndicesCapacity = 0;
    uint32_t m_nFieldIndicesAbandoned = 0;
    uint8_t* m_pListIndices = nullptr;
    uint32_t m_nListIndicesCapacity = 0;
    uint32_t m_nListIndicesAbandoned = 0;

    // The file image read by GetFileData, which the borrowed sections point into; owned.
    uint8_t* m_pFileImage = nullptr;

    char m_sFileType[4] = {0, 0, 0, 0};
    int32_t m_bLoaded = 0;
    int32_t m_bBorrowed = 0;
    int32_t m_bDemanded = 0;
};

// One element of a list during a walk: its struct handle (m_nIndex -1 when the file's list names a struct
// that does not exist) and its position in the list.
struct CResListElement : CResStruct
{
    int32_t m_nPosition = 0;

    bool IsValid() const { return m_nIndex >= 0; }
};

// The elements of a GFF list in order, for a range-based for loop; the one way lists are walked:
//     const CResListElements items(gff, pStruct, "ItemList");
//     if (!items.Found())
//         return 1;
//     for (CResListElement element : items)
//     {
//         if (!element.IsValid())
//             continue; // or stop, as the format's reader decides
//         ... gff.ReadFieldInt(&element, "Count", nullptr, 0) ...
//     }
// The count is taken once (and is 0 when the list does not lie inside the file); each element is looked
// up as the walk reaches it. The GFF must outlive the walk and not be edited during it.
class CResListElements
{
public:
    // The list field `label` of the struct (none for a null or invalid handle).
    CResListElements(const CResGFF& gff, const CResStruct* pParent, const char* label) : m_GFF(gff)
    {
        m_bFound = gff.GetListField(&m_List, pParent, label) != 0;
        m_nCount = m_bFound ? gff.GetListCount(&m_List) : 0;
    }
    // A list handle found before.
    CResListElements(const CResGFF& gff, const CResList& list)
        : m_GFF(gff), m_List(list), m_bFound(true), m_nCount(gff.GetListCount(&list))
    {
    }

    // Whether the parent holds a list field of that label.
    bool Found() const { return m_bFound; }
    int32_t Count() const { return m_nCount; }

    class Iterator
    {
    public:
        Iterator(const CResListElements& walk, int32_t position) : m_pWalk(&walk), m_nPosition(position) {}
        CResListElement operator*() const
        {
            CResListElement element;
            m_pWalk->m_GFF.GetListElement(&element, &m_pWalk->m_List, m_nPosition);
            element.m_nPosition = m_nPosition;
            return element;
        }
        Iterator& operator++()
        {
            ++m_nPosition;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_nPosition != other.m_nPosition; }

    private:
        const CResListElements* m_pWalk;
        int32_t m_nPosition;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, m_nCount); }

private:
    const CResGFF& m_GFF;
    CResList m_List;
    bool m_bFound = false;
    int32_t m_nCount = 0;
};

// GFF files as the loaders meet them: a loose resource demanded through the resource manager under the
// file type its first four bytes name, every field reachable from the top struct read with its own type's
// reader, then that readable part written again with the writer, and the written file read back: it must
// read the same (its own copy is byte for byte the first copy).
#include "support/fuzzenv.h"

#include "base/bytecursor.h"
#include "base/qorstring.h"
#include "base/resgff.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{

constexpr uint16_t kResTypeGff = 2037;
// A file may hold many labels and nest or share structs without end; the walk looks at a bounded part.
constexpr size_t kMaxLabels = 64;
// The top struct is depth 0, so a struct at depth 12 is still copied and one at depth 13 is
// refused.
constexpr int32_t kMaxDepth = 12;
// This is a budget for one whole walk, not for each struct or level: 400 structs are copied and
// the 401st is refused.
constexpr int32_t kMaxStructs = 400;
constexpr int32_t kMaxListElements = 64;

// The distinct label texts of the label section, as the loaders would name them.
std::vector<std::string> LabelsOf(const CResGFFHeader& header, const uint8_t* data, size_t size)
{
    // Labels are returned in the order they first appear in the section; the set only filters
    // duplicates. CopyStruct visits fields in this order, so it also decides the order in which
    // fields are written.
    std::vector<std::string> labels;
    std::set<std::string> seen;
    CByteReader reader(data, size);
    reader.Seek(header.m_nLabelOffset);
    for (uint32_t i = 0; i < header.m_nLabelCount && labels.size() < kMaxLabels; ++i)
    {
        const std::string raw = reader.ReadString(GFF_LABEL_SIZE);
        // A label count larger than the data can supply ends here, and the labels read so far are
        // kept.
        if (reader.Failed())
            break;
        // Going through c_str() cuts the fixed-size slot at its first zero byte, so a slot holding
        // "Tag" and zero padding becomes just "Tag". Without the cut, the padding would become
        // part of the set's key.
        const std::string text(raw.c_str());
        if (!text.empty() && seen.insert(text).second)
            labels.push_back(text);
    }
    return labels;
}

// Walks a struct tree in one GFF and rebuilds it in another, with CopyStruct and CopyField calling
// each other for nested structs and lists. Both GFFs and the label vector are held by reference
// and must outlive the copier. The struct count is never reset, so each copy needs its own
// instance.
class Copier
{
public:
    Copier(const CResGFF& from, CResGFF& to, const std::vector<std::string>& labels, size_t binaryLimit)
        : m_From(from), m_To(to), m_Labels(labels), m_nBinaryLimit(binaryLimit)
    {
    }

    // The target must already exist in the destination, because this method only fills it. When a
    // limit refuses the struct, the target stays behind as an empty struct.
    void CopyStruct(const CResStruct& source, const CResStruct& target, int32_t depth)
    {
        // The depth is tested first, so a struct refused for its depth does not use up the struct
        // budget.
        if (depth > kMaxDepth || ++m_nStructs > kMaxStructs)
            return;
        // The fields by position too: the type lookup by index must stay inside the struct.
        const int32_t count = m_From.GetFieldCount(&source);
        for (int32_t i = 0; i < count && i < 256; ++i)
            m_From.GetFieldType(&source, nullptr, i);
        // The labels come from the whole file, so many of them will not belong to this particular
        // struct; CopyField has to cope with a label that finds nothing.
        for (const std::string& text : m_Labels)
            CopyField(source, target, text.c_str(), depth);
    }

private:
    void CopyField(const CResStruct& s, const CResStruct& t, const char* label, int32_t depth)
    {
        // Each reader reports through this flag whether it got a value. The writes depend on it,
        // so a default handed to a reader is not written as if it were the field's content.
        int32_t found = 0;
        switch (m_From.GetFieldType(&s, label, 0))
        {
        case GFF_TYPE_BYTE:
        {
            const uint8_t v = m_From.ReadFieldByte(&s, label, &found, 0);
            if (found)
                m_To.WriteFieldByte(&t, v, label);
            break;
        }
        case GFF_TYPE_CHAR:
        {
            const int8_t v = m_From.ReadFieldChar(&s, label, &found, 0);
            if (found)
                m_To.WriteFieldChar(&t, v, label);
            break;
        }
        case GFF_TYPE_WORD:
        {
            const uint16_t v = m_From.ReadFieldWord(&s, label, &found, 0);
            if (found)
                m_To.WriteFieldWord(&t, v, label);
            break;
        }
        case GFF_TYPE_DWORD:
        {
            const uint32_t v = m_From.ReadFieldDword(&s, label, &found, 0);
            if (found)
                m_To.WriteFieldDword(&t, v, label);
            break;
        }
        case GFF_TYPE_INT:
        {
            const int32_t v = m_From.ReadFieldInt(&s, label, &found, 0);
            if (found)
                m_To.WriteFieldInt(&t, v, label);
            break;
        }
        case GFF_TYPE_DWORD64:
        {
            const uint64_t v = m_From.ReadFieldDword64(&s, label, &found, 0);
            // The writer takes the low half first and then the high half: 0x0000000100000002 is
            // passed as 2 and 1.
            if (found)
                m_To.WriteFieldDword64(&t, uint32_t(v), uint32_t(v >> 32), label);
            break;
        }
        case GFF_TYPE_FLOAT:
        {
            const float v = m_From.ReadFieldFloat(&s, label, &found, 0);
            if (found)
                m_To.WriteFieldFloat(&t, v, label);
            break;
        }
        case GFF_TYPE_STRING:
        {
            const CQorString v = m_From.ReadFieldString(&s, label, &found, CQorString());
            if (found)
                m_To.WriteFieldString(&t, v, label);
            break;
        }
        case GFF_TYPE_RESREF:
        {
            const CResRef v = m_From.ReadFieldResRef(&s, label, &found, CResRef());
            if (found)
                m_To.WriteFieldResRef(&t, v, label);
            break;
        }
        case GFF_TYPE_LOCSTRING:
        {
            const CQorLocString v = m_From.ReadFieldLocString(&s, label, &found, CQorLocString());
            if (found)
                m_To.WriteFieldLocString(&t, v, label);
            break;
        }
        case GFF_TYPE_ORIENTATION:
        {
            const Quaternion v = m_From.ReadFieldOrientation(&s, label, &found, Quaternion());
            if (found)
                m_To.WriteFieldOrientation(&t, v, label);
            break;
        }
        case GFF_TYPE_VECTOR:
        {
            const Vector v = m_From.ReadFieldVector(&s, label, &found, Vector());
            if (found)
                m_To.WriteFieldVector(&t, v, label);
            break;
        }
        case GFF_TYPE_BINARY:
        {
            const uint32_t length = m_From.GetFieldBinaryLength(&s, label, &found);
            // The length comes from the file, so it is checked before the vector is allocated. The
            // limit is the size of the whole input, and a field claiming more is left out of the
            // copy.
            if (!found || length > m_nBinaryLimit)
                break;
            std::vector<uint8_t> bytes(length);
            // The bytes are written only if the reader returns the very buffer it was given and
            // also sets the flag.
            if (m_From.ReadFieldBinary(&s, bytes.data(), length, label, &found, nullptr) == bytes.data() && found)
                m_To.WriteFieldBinary(&t, bytes.data(), length, label);
            break;
        }
        case GFF_TYPE_STRUCT:
        {
            CResStruct child;
            if (m_From.GetStructField(&child, &s, label))
            {
                CResStruct copy;
                // The child is added before CopyStruct applies its limits, so a child beyond them
                // still appears in the copy, without fields.
                if (m_To.AddStructField(&copy, &t, label, 0))
                    CopyStruct(child, copy, depth + 1);
            }
            break;
        }
        case GFF_TYPE_LIST:
        {
            const CResListElements elements(m_From, &s, label);
            if (!elements.Found())
                break;
            CResList list;
            // The list is created before its elements are looked at, so a list with no usable
            // elements is still written as an empty list.
            if (!m_To.AddListField(&list, &t, label))
                break;
            for (CResListElement element : elements)
            {
                // Positions 0 to 63 are taken. The struct test ends the loop once the budget is
                // exceeded: the 401st struct is added empty, the count becomes 401, and the next
                // element stops here.
                if (element.m_nPosition >= kMaxListElements || m_nStructs > kMaxStructs)
                    break;
                CResStruct copy;
                // An invalid element is skipped without a placeholder, so the valid ones after it
                // move up in the copy.
                if (element.IsValid() && m_To.AddListElement(&copy, &list, 0))
                    CopyStruct(element, copy, depth + 1);
            }
            break;
        }
        default: break;
        }
    }

    const CResGFF& m_From;
    CResGFF& m_To;
    const std::vector<std::string>& m_Labels;
    size_t m_nBinaryLimit;
    int32_t m_nStructs = 0;
};

// The readable part of `gff` as a new file image (empty when the copy cannot be written).
std::vector<uint8_t> CopyOf(const CResGFF& gff, const CQorString& fileType, const std::vector<std::string>& labels,
                            size_t binaryLimit)
{
    CResGFF copy;
    CResStruct top;
    CResStruct target;
    // CreateNew supplies the top struct that the copier fills, so it has to succeed before the
    // walk starts.
    if (!gff.GetTopLevelStruct(&top) || !copy.CreateNew(&target, fileType))
        return {};
    Copier(gff, copy, labels, binaryLimit).CopyStruct(top, target, 0);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (!copy.WriteToBuffer(&buffer, &size))
        return {};
    // The writer's buffer belongs to the caller and was allocated as an array; its bytes are moved
    // into the vector before it is released with delete[].
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The default type serves inputs shorter than four bytes or with a zero among the first four,
    // since a zero would cut the type short when it passes through c_str().
    std::string type = "GFF ";
    if (size >= 4 && std::memchr(data, 0, 4) == nullptr)
        type.assign(reinterpret_cast<const char*>(data), 4);
    const CQorString fileType(type.c_str());

    veskfuzz::PutOverrideResource("fuzz", "gff", data, size);
    std::vector<uint8_t> first;
    std::vector<std::string> labels;
    {
        CResGFF gff(kResTypeGff, fileType, CResRef("fuzz"));
        if (!gff.IsLoaded())
            return 0;
        labels = LabelsOf(gff.GetHeader(), data, size);
        first = CopyOf(gff, fileType, labels, size);
    }
    // CopyOf returns an empty vector only when it could not start or write the copy, so for a file
    // that loaded this is a failure and not a valid result.
    if (first.empty())
        veskfuzz::Fail("gff", "the readable part of a loaded file could not be written");

    // The written file, read back as a file of the game's own folders, copies to the same bytes.
    veskfuzz::WriteScratchFile("Scratch/fuzzcopy.gff", first.data(), first.size());
    CResGFF again;
    if (again.GetFileData(CQorString((veskfuzz::ScratchFolder() + "/Scratch/fuzzcopy.gff").c_str())) !=
        GFF_FILEDATA_OK)
        veskfuzz::Fail("gff", "a written file does not read back");
    // The second copy uses the first file's labels and the same limits, so fields are visited in
    // the same order. Structs left empty by a limit are counted again in the same places, which
    // lets the two images be compared byte by byte.
    if (CopyOf(again, fileType, labels, size) != first)
        veskfuzz::Fail("gff", "a written file reads back differently");
    return 0;
}

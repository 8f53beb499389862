/*
 * Turns a JSON description into the bytes of a GFF file, checking the structure as it goes.
 * MakeGff hands the spec to a GffMaker, which starts the file in its CResGFF, fills the top-level
 * struct and serialises the result. WriteFields checks a list of fields and passes them on to
 * WriteField, which picks the writer by type name and comes back through WriteStruct for structs
 * and lists, so the nesting follows the JSON. A failed check throws a ContentError that begins
 * with the source name, and no partial image is returned.
 */
#include "databuilder/gffjson.h"

#include "base/resgff.h"
#include "databuilder/twodatext.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <set>

namespace veskdata
{

using nlohmann::json;

namespace
{

// Builds a single file: m_gff collects all that Make writes, and MakeGff uses a new maker for each
// call, so nothing carries over between files.
class GffMaker
{
public:
    explicit GffMaker(const std::string& source) : m_source(source) {}

    std::string Make(const json& spec, const std::string& defaultFileType)
    {
        RequireObject(spec, {"fileType", "fields"}, "the file");
        std::string fileType = defaultFileType;
        if (spec.contains("fileType"))
        {
            if (!spec["fileType"].is_string())
                Fail("\"fileType\" must be a text");
            fileType = spec["fileType"].get<std::string>();
        }
        // The type is not padded here, so a short one must bring its own spaces: "GUI " passes and
        // "GUI" fails.
        if (fileType.size() != 4)
            Fail("the file type \"" + fileType + "\" must be four characters");
        CResStruct top;
        if (!m_gff.CreateNew(&top, fileType.c_str()))
            Fail("the GFF could not be started");
        // Without "fields" the struct stays empty. The contains test has to come first, because
        // reading an absent key of a const json object is undefined.
        WriteFields(top, spec.contains("fields") ? spec["fields"] : json::array(), "the top-level struct");
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        if (!m_gff.WriteToBuffer(&buffer, &size) || !buffer)
            Fail("the GFF could not be written");
        // The length is given explicitly, so zero bytes inside the image survive the copy. The
        // buffer belongs to the caller and is an array, hence delete[] once it is copied.
        std::string image(reinterpret_cast<const char*>(buffer), size);
        delete[] buffer;
        return image;
    }

private:
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw ContentError(m_source + ": " + message);
    }

    // The keys are those allowed, not those required: a missing key passes, and the caller decides
    // whether that is an error or means a default.
    void RequireObject(const json& value, const std::set<std::string>& keys, const std::string& what) const
    {
        if (!value.is_object())
            Fail(what + " must be a JSON object");
        for (auto it = value.begin(); it != value.end(); ++it)
        {
            if (!keys.count(it.key()))
                Fail(what + ": unknown key \"" + it.key() + "\"");
        }
    }

    int64_t Whole(const json& value, int64_t low, int64_t high, const std::string& what) const
    {
        // The last test catches unsigned values above the int64 range, which would wrap in
        // get<int64_t>: 18446744073709551615 reads as -1 and would otherwise pass where -1 is
        // allowed, as for a struct id.
        if (!value.is_number_integer() || value.get<int64_t>() < low || value.get<int64_t>() > high ||
            (value.is_number_unsigned() &&
             value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
            Fail(what + " must be a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high));
        return value.get<int64_t>();
    }

    float Number(const json& value, const std::string& what) const
    {
        if (!value.is_number())
            Fail(what + " must be a number");
        const double number = value.get<double>();
        // The range is tested on the double, before it is narrowed: 1e39 is a fine double but does
        // not fit a float.
        if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max())
            Fail(what + " must be a number within the range of a float");
        return float(number);
    }

    std::vector<float> Numbers(const json& value, size_t count, const std::string& what) const
    {
        if (!value.is_array() || value.size() != count)
            Fail(what + " must be a list of " + std::to_string(count) + " numbers");
        std::vector<float> out;
        for (const json& item : value)
            out.push_back(Number(item, what));
        return out;
    }

    std::string Text(const json& value, const std::string& what) const
    {
        if (!value.is_string())
            Fail(what + " must be a text");
        return value.get<std::string>();
    }

    void WriteFields(const CResStruct& target, const json& fields, const std::string& where)
    {
        if (!fields.is_array())
            Fail("the fields of " + where + " must be a list");
        // Labels need to be unique within one struct only. A nested struct comes through its own
        // call with a new set, so it may use its parent's labels again.
        std::set<std::string> labels;
        for (const json& field : fields)
        {
            RequireObject(field, {"label", "type", "value"}, "a field of " + where);
            if (!field.contains("label") || !field.contains("type") || !field.contains("value"))
                Fail("a field of " + where + " needs \"label\", \"type\" and \"value\"");
            const std::string label = Text(field["label"], "a label");
            if (label.empty() || label.size() > 16)
                Fail("the label \"" + label + "\" must be 1 to 16 characters");
            if (!labels.insert(label).second)
                Fail("the label \"" + label + "\" is used twice in " + where);
            WriteField(target, label, Text(field["type"], "the type of " + label), field["value"]);
        }
    }

    void WriteStruct(const CResStruct& target, const json& spec, const std::string& where)
    {
        RequireObject(spec, {"id", "fields"}, where);
        WriteFields(target, spec.contains("fields") ? spec["fields"] : json::array(), where);
    }

    int32_t StructId(const json& spec, const std::string& where) const
    {
        // Checked here as well as in WriteStruct, because the id is needed to create the struct,
        // which happens before WriteStruct sees the spec.
        if (!spec.is_object())
            Fail(where + " must be a JSON object");
        return spec.contains("id") ? int32_t(Whole(spec["id"], -1, INT32_MAX, "the id of " + where)) : 0;
    }

    void WriteField(const CResStruct& target, const std::string& label, const std::string& type,
                    const json& value)
    {
        const char* name = label.c_str();
        const std::string what = "the value of " + label;
        // Takes the result of whichever writer runs, so that a refusal of any type is reported
        // once, at the end of the chain.
        int ok = 1;
        if (type == "byte")
            ok = m_gff.WriteFieldByte(&target, uint8_t(Whole(value, 0, 255, what)), name);
        else if (type == "char")
            ok = m_gff.WriteFieldChar(&target, int8_t(Whole(value, -128, 127, what)), name);
        else if (type == "word")
            ok = m_gff.WriteFieldWord(&target, uint16_t(Whole(value, 0, 65535, what)), name);
        else if (type == "dword")
            ok = m_gff.WriteFieldDword(&target, uint32_t(Whole(value, 0, UINT32_MAX, what)), name);
        else if (type == "int")
            ok = m_gff.WriteFieldInt(&target, int32_t(Whole(value, INT32_MIN, INT32_MAX, what)), name);
        else if (type == "dword64")
        {
            // Whole stops at the int64 maximum, so the full unsigned range needs its own path. The
            // JSON parser keeps whole numbers of 0 or more as unsigned, which makes this test
            // reject -1 and 1.5 alike.
            if (!value.is_number_unsigned())
                Fail(what + " must be a whole number of 0 or more");
            const uint64_t number = value.get<uint64_t>();
            // The low half goes first: 4294967298, which is 2^32 + 2, is passed as 2 and 1.
            ok = m_gff.WriteFieldDword64(&target, uint32_t(number), uint32_t(number >> 32), name);
        }
        else if (type == "float")
            ok = m_gff.WriteFieldFloat(&target, Number(value, what), name);
        else if (type == "string")
            ok = m_gff.WriteFieldString(&target, CQorString(Text(value, what).c_str()), name);
        else if (type == "resref")
        {
            const std::string text = Text(value, what);
            if (text.size() > 16)
                Fail(what + " is longer than 16 characters");
            ok = m_gff.WriteFieldResRef(&target, CResRef(text.c_str()), name);
        }
        else if (type == "locstring")
        {
            RequireObject(value, {"strref", "text"}, what);
            // Both keys are optional; the one left out keeps the value a new CQorLocString starts
            // with.
            CQorLocString text;
            if (value.contains("strref"))
                text.m_nStrRef = int32_t(Whole(value["strref"], -1, INT32_MAX, "the strref of " + label));
            if (value.contains("text"))
                text.m_sText = Text(value["text"], "the text of " + label).c_str();
            ok = m_gff.WriteFieldLocString(&target, text, name);
        }
        else if (type == "vector")
        {
            const std::vector<float> v = Numbers(value, 3, what);
            ok = m_gff.WriteFieldVector(&target, Vector{v[0], v[1], v[2]}, name);
        }
        else if (type == "orientation")
        {
            const std::vector<float> q = Numbers(value, 4, what);
            ok = m_gff.WriteFieldOrientation(&target, Quaternion{q[0], q[1], q[2], q[3]}, name);
        }
        else if (type == "binary")
        {
            const std::string hex = Text(value, what);
            // The digits are checked before the loop, since stoul would quietly stop at a bad
            // second digit. "0aFF" gives the bytes 10 and 255, and an empty text gives none.
            if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                Fail(what + " must be hexadecimal digits, two a byte");
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < hex.size(); i += 2)
                bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
            ok = m_gff.WriteFieldBinary(&target, bytes.data(), uint32_t(bytes.size()), name);
        }
        else if (type == "struct")
        {
            CResStruct child;
            // The child has to be attached to its parent before its fields are written, because
            // WriteStruct writes through the handle that this call fills in.
            ok = m_gff.AddStructField(&child, &target, name, StructId(value, what));
            if (ok)
                WriteStruct(child, value, "the struct " + label);
        }
        else if (type == "list")
        {
            if (!value.is_array())
                Fail(what + " must be a list of structs");
            CResList list;
            ok = m_gff.AddListField(&list, &target, name);
            // An empty list still leaves its field in the file. The loop stops at the first
            // element the writer refuses, and the shared check below reports it under the list's
            // label.
            for (size_t i = 0; ok && i < value.size(); i++)
            {
                const std::string where = "element " + std::to_string(i) + " of " + label;
                CResStruct element;
                ok = m_gff.AddListElement(&element, &list, StructId(value[i], where));
                if (ok)
                    WriteStruct(element, value[i], where);
            }
        }
        else
            Fail("the field " + label + " has the unknown type \"" + type + "\"");
        if (!ok)
            Fail("the field " + label + " could not be written");
    }

    std::string m_source;
    CResGFF m_gff;
};

} // namespace

std::string MakeGff(const json& spec, const std::string& defaultFileType, const std::string& source)
{
    return GffMaker(source).Make(spec, defaultFileType);
}

} // namespace veskdata

// GFF structures written in JSON, made into GFF files through the game's own writer (CResGFF).
//
//   { "fileType": "GUI ",                        optional: else the resource type's extension, upper case
//     "fields": [ FIELD, ... ] }                  the top-level struct, fields in file order
//   FIELD  = { "label": "Tag", "type": TYPE, "value": VALUE }       labels of 1 to 16 characters
//   TYPE   = "byte" | "char" | "word" | "dword" | "int" | "dword64"     whole numbers in the type's range
//          | "float" | "string" | "resref" (at most 16 characters)
//          | "locstring"    { "strref": n } and/or { "text": "..." }
//          | "vector"       [x, y, z]
//          | "orientation"  [w, x, y, z]
//          | "binary"       hexadecimal text, two digits a byte
//          | "struct"       { "id": n, "fields": [ FIELD, ... ] }
//          | "list"         [ { "id": n, "fields": [ FIELD, ... ] }, ... ]
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>

namespace veskdata
{

// The GFF file image of a JSON structure. `defaultFileType` is used when the JSON names none. Throws
// ContentError (naming `source`) for anything the structure gets wrong.
std::string MakeGff(const nlohmann::json& spec, const std::string& defaultFileType,
                    const std::string& source);

} // namespace veskdata

// Writer of a compiled script's debugger information (the text resource of type 2065) and of script sources
// (type 2009), so that tests and tools can give a debugger what it shows.
//
// The information is text, one record per line: "QDB V1.0"; the counts of files, structs, functions,
// variables and lines; then the records in that order. Each record begins with tag characters the reader
// skips (three for a file, one for a struct, function, variable or line, two for a struct field or a
// parameter) and its fields are separated by blanks. Code addresses are written in hexadecimal as offsets
// into the compiled file: the writer takes code addresses (as the assembler's labels give them) and adds the
// 13 header bytes; a scope end of -1 is written "ffffffff". Type codes: "i", "f", "s", "o", "v", "e<kind>",
// "t<struct index>".
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace veskwriters
{

struct ScriptDebugInfo
{
    struct Field
    {
        std::string type;
        std::string name;
    };
    struct Struct
    {
        std::string name;
        std::vector<Field> fields;
    };
    struct Function
    {
        std::string name;
        std::string returnType;
        int64_t codeStart = 0;
        int64_t codeEnd = 0;
        std::vector<std::string> parameterTypes;
    };
    struct Variable
    {
        std::string name;
        std::string type;
        int64_t scopeStart = 0;
        // -1: the whole function.
        int64_t scopeEnd = -1;
        int64_t stackOffset = 0;
    };
    struct Line
    {
        int file = 0;
        int line = 0;
        int64_t codeStart = 0;
        int64_t codeEnd = 0;
    };

    std::string header = "QDB V1.0";
    std::vector<std::string> files;
    std::vector<Struct> structs;
    std::vector<Function> functions;
    std::vector<Variable> variables;
    std::vector<Line> lines;
    // What ends each line ("\n", "\r\n", or a run of both, which the reader takes as one line end).
    std::string lineEnd = "\n";
};

// The text of the debugger information.
Bytes BuildScriptDebugInfo(const ScriptDebugInfo& info);

// A script source: the lines joined with "\r\n".
Bytes BuildScriptSource(const std::vector<std::string>& lines);

} // namespace veskwriters

/*
 * Records are appended to one string, in the order in which the second line counts them, and
 * turned into bytes at the end. Counts come from the vectors themselves, also for a struct's
 * fields and a function's parameters, so they agree with the lines that follow. Code addresses
 * pass through one helper that makes them file offsets.
 */
#include "writers/scriptdebugwriter.h"

#include <cstdio>

namespace veskwriters
{

namespace
{
// The compiled file's header in front of the code.
constexpr int64_t kCompiledHeaderBytes = 13;

std::string Hex(int64_t codeAddress)
{
    char text[16];
    // Address 0 gives 0000000d and 20 gives 00000021. The sign is tested before the header is
    // added, since -1 would otherwise come out as 12.
    std::snprintf(text, sizeof(text), "%08x",
                  codeAddress < 0 ? 0xFFFFFFFFu : uint32_t(codeAddress + kCompiledHeaderBytes));
    return text;
}
} // namespace

Bytes BuildScriptDebugInfo(const ScriptDebugInfo& info)
{
    std::string text = info.header + info.lineEnd;
    text += std::to_string(info.files.size()) + " " + std::to_string(info.structs.size()) + " " +
            std::to_string(info.functions.size()) + " " + std::to_string(info.variables.size()) + " " +
            std::to_string(info.lines.size()) + info.lineEnd;
    for (size_t i = 0; i < info.files.size(); ++i)
    {
        char tag[8];
        // The modulo keeps the tag at three characters: file 100 is tagged N00 again.
        std::snprintf(tag, sizeof(tag), "N%02u", unsigned(i % 100));
        text += std::string(tag) + " " + info.files[i] + info.lineEnd;
    }
    for (const ScriptDebugInfo::Struct& record : info.structs)
    {
        text += "S " + std::to_string(record.fields.size()) + " " + record.name + info.lineEnd;
        for (const ScriptDebugInfo::Field& field : record.fields)
            text += "SF " + field.type + " " + field.name + info.lineEnd;
    }
    for (const ScriptDebugInfo::Function& record : info.functions)
    {
        text += "F " + Hex(record.codeStart) + " " + Hex(record.codeEnd) + " " +
                std::to_string(record.parameterTypes.size()) + " " + record.returnType + " " + record.name +
                info.lineEnd;
        for (const std::string& type : record.parameterTypes)
            text += "FP " + type + info.lineEnd;
    }
    for (const ScriptDebugInfo::Variable& record : info.variables)
    {
        char offset[16];
        // Not a code address, so no header is added. A negative offset appears in two's
        // complement: -8 gives fffffff8.
        std::snprintf(offset, sizeof(offset), "%08x", uint32_t(record.stackOffset));
        text += "V " + Hex(record.scopeStart) + " " + Hex(record.scopeEnd) + " " + offset + " " +
                record.type + " " + record.name + info.lineEnd;
    }
    for (const ScriptDebugInfo::Line& record : info.lines)
    {
        char tag[8];
        std::snprintf(tag, sizeof(tag), "L%02d", record.file);
        text += std::string(tag) + " " + std::to_string(record.line) + " " + Hex(record.codeStart) + " " +
                Hex(record.codeEnd) + info.lineEnd;
    }
    return Bytes(text.begin(), text.end());
}

Bytes BuildScriptSource(const std::vector<std::string>& lines)
{
    std::string text;
    // The last line gets its line end too, and an empty list gives an empty source.
    for (const std::string& line : lines)
        text += line + "\r\n";
    return Bytes(text.begin(), text.end());
}

} // namespace veskwriters

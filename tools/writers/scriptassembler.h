// Assembler of compiled scripts: turns a readable assembly text into "QCS V1.0" byte code, so that tests and
// the sample data carry script sources a person can read.
//
// The text has one instruction per line, named as the interpreter names it, with its type and operands:
//
//     ; a comment runs to the end of the line
//     start:                          ; a label: the address of the next instruction
//         PushConstant int 7
//         PushConstant string "ferry"  ; strings take \" \\ \n \t and \xHH escapes
//         PushConstant object 0        ; the script's caller
//         Divide int int              ; two-operand types name the left operand first
//         Add vector vector
//         Equal sized 12              ; structures compared by size in bytes
//         StoreToStack -8 4           ; byte offset from the top, size in bytes
//         CallCommand 55 3            ; command number, argument count
//         JumpIfZero done             ; jumps and calls take a label (or a relative byte count)
//         MarkResumePoint resume      ; the resume address is a label at most 255 bytes further on
//         Add #99                     ; '#n' writes any type byte, for code the interpreter must refuse
//         .bytes 05 00                ; raw bytes in hexadecimal
//     done:
//         Return
//
// Types: int, float, string, object, vector (in two-operand types), effect, event, location and struct0 to
// struct9 (engine structures), and "sized <bytes>" for Equal and NotEqual. The layout written is the one
// the interpreter reads: opcode, type byte, then big-endian operands.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace veskwriters
{

// A mistake in an assembly text; the message starts with "line <n>: ".
class ScriptAssemblyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The byte code of an assembly text, without the file header. Throws ScriptAssemblyError.
Bytes AssembleScriptCode(const std::string& source);
// The same, with the code address of every label (for debugger information that names code ranges).
Bytes AssembleScriptCode(const std::string& source, std::map<std::string, int64_t>& labels);

// A compiled script file: the header "QCS V1.0", 'B' and four unread zero bytes, then the code.
Bytes BuildCompiledScript(const Bytes& code);

// Both at once. Throws ScriptAssemblyError.
Bytes AssembleScript(const std::string& source);

} // namespace veskwriters

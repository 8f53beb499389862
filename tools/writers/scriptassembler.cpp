/*
 * Assembly text becomes byte code in two passes over the same tokenized lines. The source is split
 * into lines and tokens once, on construction; the run then emits the code twice, first to learn
 * where each label falls and then to write the real distances. This works because an instruction's
 * length does not depend on a label's value, so addresses agree in both passes. Emitting a line
 * moves one cursor through its tokens, and the helpers that read types, numbers and labels advance
 * it. A mistake throws with its line number, and no partial code is returned.
 */
#include "writers/scriptassembler.h"

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

namespace veskwriters
{

namespace
{

// How an instruction's operands are written after its opcode and type byte.
enum class Layout
{
    Plain,       // nothing; the type byte is 0 unless '#n' is given
    Typed,       // a type (one, or two for two-operand instructions); nothing more
    Equality,    // a pair of types, or "sized <bytes>" with an s16 operand
    Constant,    // a type and its value
    CellCopy,    // s32 byte offset, s16 size
    CellOffset,  // s32 byte offset (type byte 0)
    CellStep,    // a type, s32 byte offset
    Command,     // s16 command number, u8 argument count
    Branch,      // s32 relative address (label or number)
    Keep,        // three s16 byte counts
    Resume,      // type byte = distance to a label
    ResumeSized, // type byte = distance to a label, s32 base bytes, s32 stack bytes
};

struct Instruction
{
    // The two-operand flag is read for Typed instructions only; the Equality case asks for a pair
    // by itself.
    uint8_t opcode;
    Layout layout;
    bool twoOperands;
};

const std::map<std::string, Instruction>& Instructions()
{
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Names match exactly, case included.
    static const std::map<std::string, Instruction> table = {
        {"StoreToStack", {1, Layout::CellCopy, false}},
        {"PushDefault", {2, Layout::Typed, false}},
        {"LoadFromStack", {3, Layout::CellCopy, false}},
        {"PushConstant", {4, Layout::Constant, false}},
        {"CallCommand", {5, Layout::Command, false}},
        {"LogicalAnd", {6, Layout::Typed, true}},
        {"LogicalOr", {7, Layout::Typed, true}},
        {"BitwiseOr", {8, Layout::Typed, true}},
        {"BitwiseXor", {9, Layout::Typed, true}},
        {"BitwiseAnd", {10, Layout::Typed, true}},
        {"Equal", {11, Layout::Equality, true}},
        {"NotEqual", {12, Layout::Equality, true}},
        {"GreaterOrEqual", {13, Layout::Typed, true}},
        {"Greater", {14, Layout::Typed, true}},
        {"Less", {15, Layout::Typed, true}},
        {"LessOrEqual", {16, Layout::Typed, true}},
        {"ShiftLeft", {17, Layout::Typed, true}},
        {"ShiftRightMagnitude", {18, Layout::Typed, true}},
        {"ShiftRightArithmetic", {19, Layout::Typed, true}},
        {"Add", {20, Layout::Typed, true}},
        {"Subtract", {21, Layout::Typed, true}},
        {"Multiply", {22, Layout::Typed, true}},
        {"Divide", {23, Layout::Typed, true}},
        {"Modulo", {24, Layout::Typed, true}},
        {"Negate", {25, Layout::Typed, false}},
        {"Complement", {26, Layout::Typed, false}},
        {"MoveStackPointer", {27, Layout::CellOffset, false}},
        {"MarkResumePoint", {28, Layout::Resume, false}},
        {"Jump", {29, Layout::Branch, false}},
        {"CallSubroutine", {30, Layout::Branch, false}},
        {"JumpIfZero", {31, Layout::Branch, false}},
        {"Return", {32, Layout::Plain, false}},
        {"KeepStackRange", {33, Layout::Keep, false}},
        {"LogicalNot", {34, Layout::Typed, false}},
        {"DecrementStackInt", {35, Layout::CellStep, false}},
        {"IncrementStackInt", {36, Layout::CellStep, false}},
        {"JumpIfNotZero", {37, Layout::Branch, false}},
        {"StoreToBase", {38, Layout::CellCopy, false}},
        {"LoadFromBase", {39, Layout::CellCopy, false}},
        {"DecrementBaseInt", {40, Layout::CellStep, false}},
        {"IncrementBaseInt", {41, Layout::CellStep, false}},
        {"PushBasePointer", {42, Layout::Plain, false}},
        {"PopBasePointer", {43, Layout::Plain, false}},
        {"MarkResumePointSized", {44, Layout::ResumeSized, false}},
        {"NoOperation", {45, Layout::Plain, false}},
    };
    return table;
}

// Cell type codes of the single type names; 0 for a name that is not one.
uint8_t SingleType(const std::string& name)
{
    // "vector" is absent because it exists only in pairs: PushConstant vector fails as an unknown
    // type.
    static const std::map<std::string, uint8_t> types = {
        {"int", 3}, {"float", 4}, {"string", 5}, {"object", 6}, {"effect", 16}, {"event", 17}, {"location", 18},
    };
    if (auto it = types.find(name); it != types.end())
        return it->second;
    // struct0 to struct9 give 16 to 25, so struct0, struct1 and struct2 share the codes of effect,
    // event and location. The length test keeps out struct10.
    if (name.size() == 7 && name.compare(0, 6, "struct") == 0 && std::isdigit(static_cast<unsigned char>(name[6])))
        return uint8_t(16 + (name[6] - '0'));
    return 0;
}

// The type code of a pair of operand types; 0 for a pair the byte code has no code for.
uint8_t PairType(const std::string& left, const std::string& right)
{
    static const std::map<std::pair<std::string, std::string>, uint8_t> pairs = {
        {{"int", "int"}, 32},        {{"float", "float"}, 33},    {{"object", "object"}, 34},
        {{"string", "string"}, 35},  {{"int", "float"}, 37},      {{"float", "int"}, 38},
        {{"vector", "vector"}, 58},  {{"vector", "float"}, 59},   {{"float", "vector"}, 60},
    };
    if (auto it = pairs.find({left, right}); it != pairs.end())
        return it->second;
    // Engine structures pair only when both names are spelled the same: struct2 with struct2 gives
    // 18 - 16 + 48 = 50. The highest, struct9, gives 57, just below the vector pairs.
    const uint8_t single = SingleType(left);
    if (single >= 16 && left == right)
        return uint8_t(single - 16 + 48);
    return 0;
}

// One source line cut into tokens: words and numbers split at blanks and commas, and string literals with
// their escapes resolved (kept with a leading '"' to tell them from words).
struct Line
{
    int number = 0;
    std::string label;
    // Without the label, so the first token is the instruction's name.
    std::vector<std::string> tokens;
};

// Being marked as not returning, it can close a branch that would otherwise have to produce a
// value, as in Target.
[[noreturn]] void Fail(int line, const std::string& message)
{
    throw ScriptAssemblyError("line " + std::to_string(line) + ": " + message);
}

// Scans left to right and stops at the first ';' outside a string. A carriage return counts as a
// blank, so text with CR LF line ends reads the same.
Line Tokenize(const std::string& text, int number)
{
    Line line;
    line.number = number;
    size_t i = 0;
    while (i < text.size())
    {
        const char c = text[i];
        if (c == ';')
            break;
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',')
        {
            ++i;
            continue;
        }
        if (c == '"')
        {
            // The quote is kept even for an empty string, which gives a token of one character,
            // and it stops a quoted "12" from being read as a number.
            std::string literal = "\"";
            ++i;
            for (;;)
            {
                if (i >= text.size())
                    Fail(number, "a string has no closing quote");
                char ch = text[i++];
                // The closing quote is looked for before escapes are resolved, so an escaped quote
                // enters the text without ending it.
                if (ch == '"')
                    break;
                if (ch == '\\')
                {
                    if (i >= text.size())
                        Fail(number, "a string ends in a backslash");
                    const char escape = text[i++];
                    if (escape == 'n')
                        ch = '\n';
                    else if (escape == 't')
                        ch = '\t';
                    else if (escape == 'x' && i + 2 <= text.size() && std::isxdigit(static_cast<unsigned char>(text[i])) &&
                             std::isxdigit(static_cast<unsigned char>(text[i + 1])))
                    {
                        // Exactly two digits are taken: \x4142 gives 'A' followed by the plain
                        // text 42.
                        ch = char(std::stoi(text.substr(i, 2), nullptr, 16));
                        i += 2;
                    }
                    else if (escape == '"' || escape == '\\')
                        ch = escape;
                    else
                        Fail(number, std::string("unknown escape \\") + escape);
                }
                literal += ch;
            }
            line.tokens.push_back(literal);
            continue;
        }
        const size_t start = i;
        // A word also ends at a quote or ';', so a string or comment may follow it without a
        // blank.
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != ',' &&
               text[i] != ';' && text[i] != '"')
            ++i;
        line.tokens.push_back(text.substr(start, i - start));
    }
    // The label is taken off so that the instruction comes first; a line may hold a label alone. A
    // lone ':' names nothing and stays an ordinary token.
    if (!line.tokens.empty() && line.tokens[0].size() > 1 && line.tokens[0].back() == ':')
    {
        line.label = line.tokens[0].substr(0, line.tokens[0].size() - 1);
        line.tokens.erase(line.tokens.begin());
    }
    return line;
}

std::optional<int64_t> ParseInteger(const std::string& token)
{
    if (token.empty())
        return std::nullopt;
    try
    {
        size_t used = 0;
        // Base 0 goes by the prefix: 0x1F is 31 and 010 is octal, so 8.
        const int64_t value = std::stoll(token, &used, 0);
        // stoll stops at the first character it cannot use, so 12abc is turned down here. Text
        // without digits, or a value too large for the type, throws instead and also ends as no
        // value.
        if (used == token.size())
            return value;
    }
    catch (const std::exception&)
    {
    }
    return std::nullopt;
}

// Big-endian operands, as the interpreter reads them.
void Put16(Bytes& out, int64_t value)
{
    // Keeps the low 16 bits, so -8 becomes FF F8. Callers check the range beforehand, as nothing
    // is reported here.
    CByteWriter writer(out);
    writer.WriteU8(uint8_t(value >> 8)).WriteU8(uint8_t(value));
}

void Put32(Bytes& out, int64_t value)
{
    // Signed and unsigned values may both be passed: -1 and 4294967295 give the same FF FF FF FF.
    CByteWriter writer(out);
    writer.WriteU8(uint8_t(value >> 24)).WriteU8(uint8_t(value >> 16)).WriteU8(uint8_t(value >> 8)).WriteU8(uint8_t(value));
}

// Holds the tokenized source, the label table and the cursor of the line being emitted. One object
// serves one Run: labels stay in the table, so a second Run would report them as defined twice.
class Assembler
{
public:
    explicit Assembler(const std::string& source)
    {
        size_t start = 0;
        int number = 1;
        // With <=, an empty source or a final line feed yields one last empty line, which emits
        // nothing. The start then passes the size and the loop ends.
        while (start <= source.size())
        {
            size_t end = source.find('\n', start);
            if (end == std::string::npos)
                end = source.size();
            m_lines.push_back(Tokenize(source.substr(start, end - start), number++));
            start = end + 1;
        }
    }

    // Empty until Run has made its first pass.
    const std::map<std::string, int64_t>& Labels() const { return m_labels; }

    Bytes Run()
    {
        // The first pass finds each label's address, the second writes the code with them.
        Bytes code;
        for (int pass = 0; pass < 2; ++pass)
        {
            // Addresses are read from the size of the code, so the second pass must start from
            // empty as the first did.
            code.clear();
            m_pass = pass;
            for (const Line& line : m_lines)
            {
                // A label is recorded before its line is emitted, so it names the address of
                // whatever comes next, even across empty lines. The pass is tested before the
                // insertion; otherwise the second pass would find its labels already defined.
                if (!line.label.empty() && pass == 0 && !m_labels.emplace(line.label, int64_t(code.size())).second)
                    Fail(line.number, "the label \"" + line.label + "\" is defined twice");
                if (!line.tokens.empty())
                    Emit(line, code);
            }
        }
        return code;
    }

private:
    void Emit(const Line& line, Bytes& code)
    {
        m_line = line.number;
        // Points into m_lines, which no longer changes once the constructor is done.
        m_tokens = &line.tokens;
        m_next = 1;
        const std::string& name = line.tokens[0];
        // Taken before anything is written, because distances count from the instruction's own
        // opcode byte. With PushConstant int 7 at 0, JumpIfZero done at 6 and Return at 12, the
        // label done is at 14 and the operand is 14 - 6 = 8.
        const int64_t address = int64_t(code.size());
        if (name == ".bytes")
        {
            // Bytes go straight into the code, with no opcode or type byte. They are hexadecimal
            // without a prefix, unlike numbers elsewhere in the text.
            while (m_next < m_tokens->size())
            {
                const std::string& token = Next("a byte");
                if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
                    !std::isxdigit(static_cast<unsigned char>(token[1])))
                    Fail(m_line, "\"" + token + "\" is not a byte in two hexadecimal digits");
                CByteWriter(code).WriteU8(uint8_t(std::stoi(token, nullptr, 16)));
            }
            return;
        }
        const auto it = Instructions().find(name);
        if (it == Instructions().end())
            Fail(m_line, "unknown instruction \"" + name + "\"");
        const Instruction& instruction = it->second;
        // Built apart from the code so that index 1 is this instruction's type byte. It is put in
        // as 0 to hold its place before the operands, and the cases below set it.
        Bytes out;
        CByteWriter(out).WriteU8(instruction.opcode).WriteU8(0);
        switch (instruction.layout)
        {
        case Layout::Plain:
            out[1] = RawTypeOr(0);
            break;
        case Layout::Typed:
            out[1] = ParseType(instruction.twoOperands);
            break;
        case Layout::Equality:
            // Equal sized 12 gives 0B 24 00 0C: opcode 11, type byte 36, then the size.
            if (Peek() == "sized")
            {
                ++m_next;
                out[1] = 36;
                Put16(out, Number("a size in bytes", -32768, 32767));
            }
            else
                out[1] = ParseType(true);
            break;
        case Layout::Constant:
            EmitConstant(out);
            break;
        case Layout::CellCopy:
            // StoreToStack -8 4 gives 01 00 FF FF FF F8 00 04.
            out[1] = RawTypeOr(0);
            Put32(out, Number("a byte offset", INT32_MIN, INT32_MAX));
            Put16(out, Number("a size in bytes", -32768, 32767));
            break;
        case Layout::CellOffset:
            out[1] = RawTypeOr(0);
            Put32(out, Number("a byte offset", INT32_MIN, INT32_MAX));
            break;
        case Layout::CellStep:
            out[1] = ParseType(false);
            Put32(out, Number("a byte offset", INT32_MIN, INT32_MAX));
            break;
        case Layout::Command:
            // This layout takes no '#n', so the type byte stays 0.
            Put16(out, Number("a command number", -32768, 32767));
            CByteWriter(out).WriteU8(uint8_t(Number("an argument count", 0, 255)));
            break;
        case Layout::Branch:
            out[1] = RawTypeOr(0);
            Put32(out, Target(address, INT32_MIN, INT32_MAX));
            break;
        case Layout::Keep:
            out[1] = RawTypeOr(0);
            for (int i = 0; i < 3; ++i)
                Put16(out, Number("a byte count", -32768, 32767));
            break;
        case Layout::Resume:
            // The distance is itself the type byte, hence the range 0 to 255 and no label further
            // back. A label right after this two-byte instruction gives 2.
            out[1] = uint8_t(Target(address, 0, 255));
            break;
        case Layout::ResumeSized:
            out[1] = uint8_t(Target(address, 0, 255));
            Put32(out, Number("base bytes", INT32_MIN, INT32_MAX));
            Put32(out, Number("stack bytes", INT32_MIN, INT32_MAX));
            break;
        }
        // A case consumes just the tokens it needs, so a leftover one is a mistake: Return 5 is
        // refused.
        if (m_next != m_tokens->size())
            Fail(m_line, "\"" + (*m_tokens)[m_next] + "\" is one operand too many");
        CByteWriter(code).WriteBytes(out.data(), out.size());
    }

    void EmitConstant(Bytes& out)
    {
        out[1] = ParseType(false);
        // Chosen by type byte and not by name, so '#3' needs an integer after it just as "int"
        // does.
        switch (out[1])
        {
        case 3:
        case 6:
            // The range reaches up to UINT32_MAX so that a value can also be given unsigned, such
            // as 0xFFFFFFFF for -1.
            Put32(out, Number("a value", INT32_MIN, UINT32_MAX));
            break;
        case 4:
        {
            const std::string& token = Next("a float");
            float value = 0.0f;
            try
            {
                size_t used = 0;
                value = std::stof(token, &used);
                // Caught by the handler just below, so trailing text as in 1.5x gets the same
                // message as text that stof refuses.
                if (used != token.size())
                    throw std::invalid_argument(token);
            }
            catch (const std::exception&)
            {
                Fail(m_line, "\"" + token + "\" is not a float");
            }
            uint32_t bits = 0;
            // Copies the bit pattern, not the rounded value: 1.5 is written as 3F C0 00 00.
            std::memcpy(&bits, &value, sizeof(bits));
            Put32(out, bits);
            break;
        }
        case 5:
        {
            const std::string& token = Next("a string");
            if (token.empty() || token[0] != '"')
                Fail(m_line, "a string constant is written in double quotes");
            const std::string text = token.substr(1);
            // The length is written in 16 bits, and 32767 is the largest that stays positive when
            // read as signed.
            if (text.size() > 32767)
                Fail(m_line, "a string constant holds at most 32767 bytes");
            // The length goes first, without a terminator: "ferry" gives 04 05 00 05 and then its
            // five bytes.
            Put16(out, int64_t(text.size()));
            CByteWriter(out).WriteString(text);
            break;
        }
        default:
            // Any other type byte ('#n') is written without a value.
            break;
        }
    }

    // Looks at the next token without consuming it. Past the end it gives a static empty string,
    // so the reference stays valid and callers test the size before looking at a character.
    const std::string& Peek() const
    {
        static const std::string none;
        return m_next < m_tokens->size() ? (*m_tokens)[m_next] : none;
    }

    const std::string& Next(const char* what)
    {
        if (m_next >= m_tokens->size())
            Fail(m_line, std::string("missing ") + what);
        return (*m_tokens)[m_next++];
    }

    // Both bounds are included. Callers narrow the result to a byte or 16 bits relying on this
    // check.
    int64_t Number(const char* what, int64_t low, int64_t high)
    {
        const std::string& token = Next(what);
        const std::optional<int64_t> value = ParseInteger(token);
        if (!value || *value < low || *value > high)
            Fail(m_line, "\"" + token + "\" is not " + what + " (" + std::to_string(low) + " to " +
                             std::to_string(high) + ")");
        return *value;
    }

    // A label's distance from `address`, or a number given as it is.
    int64_t Target(int64_t address, int64_t low, int64_t high)
    {
        const std::string& token = Next("a label");
        int64_t value = 0;
        // A number is tried first, so a token that reads as an integer is a distance even if a
        // label has that name.
        if (const std::optional<int64_t> number = ParseInteger(token))
            value = *number;
        else if (auto it = m_labels.find(token); it != m_labels.end())
            value = it->second - address;
        else if (m_pass == 0)
            return low; // a label further on: known in the second pass
        else
            Fail(m_line, "unknown label \"" + token + "\"");
        // Plain numbers and labels already passed are checked in both passes, labels further on
        // only in the second. A label at 4 used at 10 gives -6, which a jump accepts and a resume
        // point refuses.
        if (value < low || value > high)
            Fail(m_line, "\"" + token + "\" lies " + std::to_string(value) + " bytes away, outside " +
                             std::to_string(low) + " to " + std::to_string(high));
        return value;
    }

    // '#n' as a raw type byte, else `fallback`.
    uint8_t RawTypeOr(uint8_t fallback)
    {
        // A lone '#' is too short to count and is left for the next reader of the line.
        if (Peek().size() < 2 || Peek()[0] != '#')
            return fallback;
        // The digits follow the usual number rules, so '#0x24' is the same as '#36'.
        const std::string token = Next("a type byte").substr(1);
        const std::optional<int64_t> value = ParseInteger(token);
        if (!value || *value < 0 || *value > 255)
            Fail(m_line, "\"#" + token + "\" is not a type byte (#0 to #255)");
        return uint8_t(*value);
    }

    uint8_t ParseType(bool twoOperands)
    {
        // One '#n' stands for the whole type, even that of a pair: Add #99 gives 14 63. The
        // fallback passed here is not used, since the token has just been checked.
        if (Peek().size() >= 2 && Peek()[0] == '#')
            return RawTypeOr(0);
        const std::string first = Next("a type");
        if (twoOperands)
        {
            const std::string second = Next("the right operand's type");
            const uint8_t pair = PairType(first, second);
            if (pair == 0)
                Fail(m_line, "\"" + first + " " + second + "\" is not a pair of operand types");
            return pair;
        }
        const uint8_t single = SingleType(first);
        if (single == 0)
            Fail(m_line, "\"" + first + "\" is not a type");
        return single;
    }

    std::vector<Line> m_lines;
    // Addresses within the code alone, not counting the file header.
    std::map<std::string, int64_t> m_labels;
    int m_pass = 0;
    int m_line = 0;
    const std::vector<std::string>* m_tokens = nullptr;
    size_t m_next = 0;
};

} // namespace

Bytes AssembleScriptCode(const std::string& source)
{
    return Assembler(source).Run();
}

Bytes AssembleScriptCode(const std::string& source, std::map<std::string, int64_t>& labels)
{
    Assembler assembler(source);
    Bytes code = assembler.Run();
    // Reached only when the run succeeds, so after an exception the caller's map is unchanged.
    // Otherwise its earlier contents are replaced.
    labels = assembler.Labels();
    return code;
}

Bytes BuildCompiledScript(const Bytes& code)
{
    Bytes file;
    CByteWriter writer(file);
    // The 8 + 1 + 4 bytes make up the 13 that the debugger information adds to code addresses; the
    // two must change together.
    writer.WriteString("QCS V1.0").WriteU8('B').WriteU32(0);
    writer.WriteBytes(code.data(), code.size());
    return file;
}

Bytes AssembleScript(const std::string& source)
{
    return BuildCompiledScript(AssembleScriptCode(source));
}

} // namespace veskwriters

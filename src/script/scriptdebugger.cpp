/*
 * Shows a halted script to a connected debugger client and lets it step, using the compiler's
 * debugger information to translate code addresses and stack cells into lines, functions and
 * variables. Break connects, parses the information, sends the first position and then loops in
 * Run, where client messages select a frame, open a watch row or step. Each of these leads back to
 * sending views: source, call stack and watch list, built one message at a time in a shared send
 * buffer. The information must be parsed before a view is sent, since frames are located by
 * summing the sizes of the variables alive in them. A handler that answers false ends the break.
 */
#include "script/scriptdebugger.h"

#include "base/qorresholder.h"
#include "base/resbody.h"
#include "script/virtualmachine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// A named namespace: the unity build joins this file with the other files of the folder.
namespace scriptdebugtext
{
constexpr uint16_t kResTypeDebugInfo = 2065;
constexpr uint16_t kResTypeScriptSource = 2009;
// Code addresses in the information count from the start of the compiled file.
constexpr int32_t kCompiledHeaderSize = 13;
// The frame of the script's globals holds one more cell.
constexpr int64_t kGlobalsExtraBytes = 4;
// Struct members are listed this deep at most (structs cannot contain themselves, so this only bounds the
// window's size).
constexpr int32_t kMaxWatchDepth = 8;
// A struct's size is summed over its fields; a nesting this deep is no struct a compiler wrote.
constexpr int32_t kMaxTypeDepth = 64;
// Stops the sum for a struct at 16777216 bytes, so that the total still fits the int32_t it is
// returned in.
constexpr int64_t kMaxTypeBytes = int64_t(1) << 24;

// Adds nothing to the raw resource body; it gives the resource holder a class of its own to pair
// with the resource type number. CResScriptSource does the same for source text.
class CResDebugInfo : public CResBody
{
};
class CResScriptSource : public CResBody
{
};

// The lines of a text; with `collapse`, any run of CR and LF ends a line (no empty lines), else each line
// break ends one (CR LF counting once).
std::vector<std::string> SplitLines(const uint8_t* pData, size_t size, bool collapse)
{
    std::vector<std::string> lines;
    std::string current;
    bool pending = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = char(pData[i]);
        if (c == '\r' || c == '\n')
        {
            // With collapse, "a", CR LF, CR LF, "b" gives "a" and "b", since the line is empty at
            // the later breaks. Without it the result is "a", an empty line and "b", which keeps
            // source line numbers right.
            if (!collapse || !current.empty())
                lines.push_back(current);
            current.clear();
            pending = false;
            // Skips the LF of a CR LF pair, which would otherwise add an empty line after each
            // real one.
            if (!collapse && c == '\r' && i + 1 < size && pData[i + 1] == '\n')
                ++i;
            continue;
        }
        current += c;
        pending = true;
    }
    // Keeps a last line that has no break after it. A text that ends with a break gets no extra
    // empty line.
    if (pending)
        lines.push_back(current);
    return lines;
}

// The blank-separated fields of a record after its `tagLength` tag characters.
std::vector<std::string> Fields(const std::string& line, size_t tagLength)
{
    std::vector<std::string> fields;
    // With a tag length of 1, "x2 Pair" gives "2" and "Pair". Only spaces separate fields, and
    // several in a row count as one separator; a line no longer than its tag gives no fields.
    if (line.size() <= tagLength)
        return fields;
    size_t position = tagLength;
    while (position < line.size())
    {
        while (position < line.size() && line[position] == ' ')
            ++position;
        const size_t start = position;
        while (position < line.size() && line[position] != ' ')
            ++position;
        if (position > start)
            fields.push_back(line.substr(start, position - start));
    }
    return fields;
}

bool ParseNumber(const std::string& text, int base, int64_t& value)
{
    // strtoll answers 0 for empty text, so that case is refused by hand. Text left over after the
    // digits is refused too, and `value` is untouched on failure. A number too large for the type
    // comes back as the largest one, which the callers' range checks then catch.
    if (text.empty())
        return false;
    char* end = nullptr;
    const long long parsed = std::strtoll(text.c_str(), &end, base);
    if (end == nullptr || *end != '\0')
        return false;
    value = parsed;
    return true;
}

// A count, decimal, 0 to `limit`.
bool ParseCount(const std::string& text, int64_t limit, int32_t& count)
{
    int64_t value = 0;
    if (!ParseNumber(text, 10, value) || value < 0 || value > limit)
        return false;
    count = int32_t(value);
    return true;
}

// A code address in hex made relative to the code; "ffffffff" (none) stays -1.
bool ParseAddress(const std::string& text, int32_t& address)
{
    int64_t value = 0;
    if (!ParseNumber(text, 16, value) || value < 0 || value > 0xFFFFFFFFll)
        return false;
    // The 13 header bytes are taken off: "0000001d" is 29 and becomes 16. An address inside the
    // header, such as 5, becomes -1 like the "none" mark.
    address = value == 0xFFFFFFFFll ? -1 : int32_t(std::max<int64_t>(value - kCompiledHeaderSize, -1));
    if (value != 0xFFFFFFFFll && value < kCompiledHeaderSize)
        address = -1;
    return true;
}

// Tells functions such as "#globals" from the ones a script names itself. Stepping ends on
// reaching one, and the call stack lists it by its bare name.
bool StartsWithHash(const CQorString& name)
{
    return name.GetChar(0) == '#';
}
} // namespace scriptdebugtext

// ---- Debugger information ---------------------------------------------------------------------------------

bool CScriptDebugInfo::IsHeader(const uint8_t* pData, size_t size)
{
    // The size test comes first because bytes up to index 7 are read below.
    if (size < 8 || std::memcmp(pData, "QDB V", 5) != 0 || pData[6] != '.')
        return false;
    const auto digit = [](uint8_t c) { return c >= '1' && c <= '9' ? int32_t(c - '0') : 0; };
    // "QDB V1.0" gives 10 * 1 + 0 = 10 and passes; V1.1 gives 11 and V2.0 gives 20, so both are
    // refused.
    return 10 * digit(pData[5]) + digit(pData[7]) == 10;
}

// Reads the sections in a fixed order: files, structs, functions, variables, lines. Their counts
// stand in the second line, and no section has an end mark, so one wrong count shifts everything
// after it. The object is emptied first and again on failure, so a caller sees either the whole
// information or none.
bool CScriptDebugInfo::Parse(const uint8_t* pData, size_t size)
{
    *this = CScriptDebugInfo();
    if (pData == nullptr || !IsHeader(pData, size))
        return false;
    const std::vector<std::string> lines = scriptdebugtext::SplitLines(pData, size, true);
    size_t next = 1;
    const auto take = [&](std::string& line)
    {
        if (next >= lines.size())
            return false;
        line = lines[next++];
        return true;
    };
    const auto fail = [this]()
    {
        *this = CScriptDebugInfo();
        return false;
    };

    std::string line;
    if (!take(line))
        return fail();
    const std::vector<std::string> counts = scriptdebugtext::Fields(line, 0);
    // No count can exceed the lines left: a larger one is a damaged file, refused before anything is sized.
    const int64_t limit = int64_t(lines.size());
    int32_t files = 0, structs = 0, functions = 0, variables = 0, lineCount = 0;
    if (counts.size() < 5 || !scriptdebugtext::ParseCount(counts[0], limit, files) ||
        !scriptdebugtext::ParseCount(counts[1], limit, structs) ||
        !scriptdebugtext::ParseCount(counts[2], limit, functions) ||
        !scriptdebugtext::ParseCount(counts[3], limit, variables) ||
        !scriptdebugtext::ParseCount(counts[4], limit, lineCount))
        return fail();

    for (int32_t i = 0; i < files; ++i)
    {
        // The first four characters are dropped and the rest is the name, blanks included. A
        // shorter line would leave no name to store.
        if (!take(line) || line.size() < 5)
            return fail();
        m_aFiles.push_back(CQorString(line.substr(4).c_str()));
    }
    for (int32_t i = 0; i < structs; ++i)
    {
        std::vector<std::string> fields;
        int32_t fieldCount = 0;
        // A struct record gives its field count and name; that many member lines follow, each with
        // two tag characters, a type and a name.
        if (!take(line) || (fields = scriptdebugtext::Fields(line, 1)).size() < 2 ||
            !scriptdebugtext::ParseCount(fields[0], limit, fieldCount))
            return fail();
        Struct record;
        record.m_sName = fields[1].c_str();
        for (int32_t f = 0; f < fieldCount; ++f)
        {
            std::vector<std::string> member;
            if (!take(line) || (member = scriptdebugtext::Fields(line, 2)).size() < 2)
                return fail();
            record.m_aFieldTypes.push_back(member[0].c_str());
            record.m_aFieldNames.push_back(member[1].c_str());
        }
        m_aStructs.push_back(record);
    }
    for (int32_t i = 0; i < functions; ++i)
    {
        std::vector<std::string> fields;
        Function record;
        int32_t parameters = 0;
        // The five fields are the start, the end, the parameter count, the return type and the
        // name. One line per parameter follows and gives a type only; parameter names come from
        // the variable records, through ParameterVariable.
        if (!take(line) || (fields = scriptdebugtext::Fields(line, 1)).size() < 5 ||
            !scriptdebugtext::ParseAddress(fields[0], record.m_nCodeStart) ||
            !scriptdebugtext::ParseAddress(fields[1], record.m_nCodeEnd) ||
            !scriptdebugtext::ParseCount(fields[2], limit, parameters))
            return fail();
        record.m_sReturnType = fields[3].c_str();
        record.m_sName = fields[4].c_str();
        for (int32_t p = 0; p < parameters; ++p)
        {
            std::vector<std::string> parameter;
            if (!take(line) || (parameter = scriptdebugtext::Fields(line, 2)).empty())
                return fail();
            record.m_aParameterTypes.push_back(parameter[0].c_str());
        }
        m_aFunctions.push_back(record);
    }
    for (int32_t i = 0; i < variables; ++i)
    {
        std::vector<std::string> fields;
        Variable record;
        int64_t offset = 0;
        // The offset is hexadecimal and counts bytes from the bottom of the function's frame:
        // "0000000c" is 12, the fourth cell.
        if (!take(line) || (fields = scriptdebugtext::Fields(line, 1)).size() < 5 ||
            !scriptdebugtext::ParseAddress(fields[0], record.m_nScopeStart) ||
            !scriptdebugtext::ParseAddress(fields[1], record.m_nScopeEnd) ||
            !scriptdebugtext::ParseNumber(fields[2], 16, offset) || offset < 0 || offset > 0x7FFFFFFF)
            return fail();
        record.m_nStackOffset = int32_t(offset);
        record.m_sType = fields[3].c_str();
        record.m_sName = fields[4].c_str();
        m_aVariables.push_back(record);
    }
    for (int32_t i = 0; i < lineCount; ++i)
    {
        // A tag character, then the file index in two digits.
        if (!take(line) || line.size() < 3)
            return fail();
        const std::vector<std::string> fields = scriptdebugtext::Fields(line, 3);
        Line record;
        int64_t file = 0;
        int64_t number = 0;
        if (fields.size() < 3 || !scriptdebugtext::ParseNumber(line.substr(1, 2), 10, file) ||
            !scriptdebugtext::ParseNumber(fields[0], 10, number) || number < 0 || number > 0x7FFFFFFF ||
            !scriptdebugtext::ParseAddress(fields[1], record.m_nCodeStart) ||
            !scriptdebugtext::ParseAddress(fields[2], record.m_nCodeEnd))
            return fail();
        record.m_nFile = int32_t(file);
        record.m_nLine = int32_t(number);
        // The line search halves the records: they must be in code order.
        if (!m_aLines.empty() && record.m_nCodeStart < m_aLines.back().m_nCodeStart)
            return fail();
        m_aLines.push_back(record);
    }
    // A struct that contains itself, directly or through others, has no size.
    for (const Struct& record : m_aStructs)
    {
        // This has to wait until all structs are read, because a field may name a struct that is
        // listed later.
        for (const CQorString& type : record.m_aFieldTypes)
        {
            if (TypeSizeAt(type, 0) < 0)
                return fail();
        }
    }
    return true;
}

// A struct type is written as 't' and a decimal index into m_aStructs, so "t0002" means the third
// struct. Any other type, or an index outside the list, answers null. The pointer leads into
// m_aStructs and ends with the next Parse.
const CScriptDebugInfo::Struct* CScriptDebugInfo::StructOf(const CQorString& type) const
{
    if (type.GetChar(0) != 't')
        return nullptr;
    int64_t index = 0;
    if (!scriptdebugtext::ParseNumber(std::string(type.CStr()).substr(1), 10, index) || index < 0 ||
        index >= int64_t(m_aStructs.size()))
        return nullptr;
    return &m_aStructs[size_t(index)];
}

int32_t CScriptDebugInfo::TypeSize(const CQorString& type) const
{
    // The -1 for a nesting too deep becomes 0 here, so that callers adding up sizes never
    // subtract.
    return std::max(TypeSizeAt(type, 0), 0);
}

// -1 for a struct nested past any depth a compiler writes (one that contains itself).
int32_t CScriptDebugInfo::TypeSizeAt(const CQorString& type, int32_t depth) const
{
    // Sizes are in bytes and each simple value takes one cell of 4. A struct of an int and another
    // struct of three floats gives 4 + 12 = 16. A struct index that is not in the list counts as
    // one cell.
    switch (type.GetChar(0))
    {
    case 'v':
        return 0;
    case 't':
    {
        const Struct* pStruct = StructOf(type);
        if (pStruct == nullptr)
            return 4;
        // The depth grows by one per struct entered, so a struct that contains itself reaches the
        // limit and the -1 travels back up instead of the calls going on without end.
        if (depth >= scriptdebugtext::kMaxTypeDepth)
            return -1;
        int64_t total = 0;
        for (const CQorString& field : pStruct->m_aFieldTypes)
        {
            const int32_t size = TypeSizeAt(field, depth + 1);
            if (size < 0)
                return -1;
            total = std::min(total + size, scriptdebugtext::kMaxTypeBytes);
        }
        return int32_t(total);
    }
    default:
        return 4;
    }
}

// Answers an index into m_aLines. With starts 0, 10 and 20, address 15 gives index 1, or -1 when
// `exact` is asked for; address 10 gives 1 both ways. Where several records share a start, the
// last of them is taken.
int32_t CScriptDebugInfo::FindLine(int32_t address, bool exact) const
{
    if (m_aLines.empty())
        return -1;
    // The last line whose start is at or below the address.
    const auto it = std::upper_bound(m_aLines.begin(), m_aLines.end(), address,
                                     [](int32_t a, const Line& line) { return a < line.m_nCodeStart; });
    if (exact)
        return it != m_aLines.begin() && (it - 1)->m_nCodeStart == address
                   ? int32_t(it - m_aLines.begin() - 1)
                   : -1;
    // An address before the first record is shown at the first line.
    return it == m_aLines.begin() ? 0 : int32_t(it - m_aLines.begin() - 1);
}

int32_t CScriptDebugInfo::FindFunction(int32_t address) const
{
    for (size_t i = 0; i < m_aFunctions.size(); ++i)
    {
        // The end is not part of the function, so an address where one function ends and the next
        // begins belongs to the next.
        if (m_aFunctions[i].m_nCodeStart <= address && address < m_aFunctions[i].m_nCodeEnd)
            return int32_t(i);
    }
    return -1;
}

// ---- The break --------------------------------------------------------------------------------------------

CScriptDebugger::CScriptDebugger(CVirtualMachine& vm, int32_t& address, const uint8_t* pCode,
                                 int32_t codeSize)
    : m_vm(vm), m_Commands(*vm.GetCommandImplementer()), m_nAddress(address), m_pCode(pCode),
      m_nCodeSize(codeSize)
{
}

// The debugger object lives for this one call. The implementer is tested first because the
// constructor dereferences it. When no client connects, or there is no information for the script,
// the call returns without entering the message loop.
void CScriptDebugger::Break(CVirtualMachine& vm, int32_t& address, const uint8_t* pCode, int32_t codeSize)
{
    if (vm.GetCommandImplementer() == nullptr)
        return;
    CScriptDebugger debugger(vm, address, pCode, codeSize);
    debugger.m_aReceive.assign(kBufferSize, 0);
    debugger.m_aSend.assign(kBufferSize, 0);
    if (debugger.m_Commands.DebuggerConnect() != 1)
        return;
    // ShowPosition already sends messages, so it needs the connection made above. Once connected,
    // the disconnect below is reached whatever happens here.
    if (debugger.LoadInfo() && debugger.ShowPosition(0, false))
        debugger.Run();
    debugger.m_Commands.DebuggerDisconnect();
}

bool CScriptDebugger::LoadInfo()
{
    const CQorString& name = m_vm.GetRunningScriptName();
    if (name.IsEmpty())
        return false;
    CQorResHolder<scriptdebugtext::CResDebugInfo, scriptdebugtext::kResTypeDebugInfo> holder;
    holder.SetResRef(CResRef(name));
    scriptdebugtext::CResDebugInfo* pRes = holder.GetResource();
    const uint8_t* pData = pRes != nullptr ? static_cast<const uint8_t*>(pRes->Demand()) : nullptr;
    if (pData == nullptr)
        return false;
    const bool parsed = m_Info.Parse(pData, pRes->GetSize());
    // Parse has copied what it keeps into its own strings, so the resource can be released before
    // m_Info is used.
    pRes->Release();
    return parsed;
}

void CScriptDebugger::Run()
{
    for (;;)
    {
        // The length goes in as the room in the buffer and comes back as the size of the message,
        // so it is set again on each pass.
        int32_t length = kBufferSize;
        const int32_t received = m_Commands.DebuggerReceive(m_aReceive.data(), length);
        // A client that has gone away cannot end the break itself.
        if (received < 0)
            return;
        if (received == 0)
            continue;
        // A length outside the buffer ends the break without reading the message.
        const bool goOn = length >= 0 && length <= kBufferSize && HandleMessage(m_aReceive.data(), length);
        // Called whether or not the message was understood, and after HandleMessage, which reads
        // its fields straight from the receive buffer.
        m_Commands.DebuggerReceiveDone();
        if (!goOn)
            return;
    }
}

// One message may hold several commands. Each is 'D', a panel character and a kind character, and
// most then carry fields closed by 'e'. Every read checks the bytes left first. Answering false
// ends the break, which is also how the client's own requests to stop are passed on to Run.
bool CScriptDebugger::HandleMessage(const uint8_t* pMessage, int32_t length)
{
    int32_t position = 0;
    const auto readInt = [&](int32_t& value)
    {
        if (length - position < 5 || pMessage[position] != 'i')
            return false;
        const uint8_t* p = pMessage + position + 1;
        // The highest byte comes first: 0, 0, 1, 2 is 258. The shifts are done unsigned, since
        // shifting a byte of 128 or more into the sign bit of an int is not portable.
        value = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
        position += 5;
        return true;
    };
    // The length is checked against what was received, which never exceeds the receive buffer.
    const auto readString = [&](CQorString& value)
    {
        int32_t count = 0;
        if (length - position < 5 || pMessage[position] != 's')
            return false;
        const uint8_t* p = pMessage + position + 1;
        count = int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
        position += 5;
        // The count is compared with the bytes left; adding it to the position instead could
        // overflow for a huge count.
        if (count < 0 || count > length - position)
            return false;
        value = CQorString(reinterpret_cast<const char*>(pMessage + position), count);
        position += count;
        return true;
    };
    const auto readEnd = [&]()
    {
        if (position >= length || pMessage[position] != 'e')
            return false;
        ++position;
        return true;
    };

    while (position < length)
    {
        if (length - position < 3 || pMessage[position] != 'D')
            return false;
        const char panel = char(pMessage[position + 1]);
        const char kind = char(pMessage[position + 2]);
        position += 3;
        if (panel == '0' && kind == 'X')
            return false;
        if (panel == '4' && kind == '1')
            return false;
        if (panel == '2' && kind == 'F')
        {
            int32_t frame = 0;
            if (!readInt(frame) || !readEnd())
                return false;
            // The client counts frames from 1, as SendCallStack numbers them, so 1 is the
            // innermost frame. The result can be ignored: ShowPosition answers false only after a
            // step.
            ShowPosition(frame - 1, false);
            continue;
        }
        if (panel == '3' && kind == 'F')
        {
            CQorString id;
            if (!readString(id) || !readEnd())
                return false;
            // The id is the one given at the last refresh. The flag is flipped in the remembered
            // entry, and the refresh below then sends the row with its members shown or hidden.
            for (WatchEntry& entry : m_aWatch)
            {
                if (!entry.m_bFree && entry.m_sId == id)
                    entry.m_bExpanded = entry.m_bExpanded ? 0 : 1;
            }
            RefreshWatch(m_nSelectedFrame);
            // Sent after the refresh, so the row it names is already in the new list.
            Begin("3S");
            AddString(id);
            End();
            continue;
        }
        if (panel == '4' && (kind == '2' || kind == '3'))
        {
            // '2' steps into calls and '3' steps over them. When the script ends during the step,
            // Step answers false and the loop in Run stops.
            if (!readEnd() || !Step(kind == '2'))
                return false;
            continue;
        }
        // A command this debugger does not know, or a broken one: the client and the debugger no longer
        // agree, so the break ends.
        return false;
    }
    return true;
}

// Lets the machine run on from the halted address under stepping rules, then shows where it
// stopped. Exactly one of the two step flags is set. The information is lent by pointer from this
// object, which outlives the call.
bool CScriptDebugger::Step(bool into)
{
    if (m_pCode == nullptr)
        return false;
    CScriptStepping stepping;
    stepping.m_bStepInto = into ? 1 : 0;
    stepping.m_bStepOver = into ? 0 : 1;
    stepping.m_pInfo = &m_Info;
    if (m_vm.RunByteCode(m_nAddress, m_pCode, m_nCodeSize, &stepping) < 0)
        return false;
    return ShowPosition(0, true);
}

// ---- Frames -----------------------------------------------------------------------------------------------

int32_t CScriptDebugger::RunReturnDepth() const
{
    // The entries above this run's -1; nested scripts below it are not this script's frames.
    int32_t depth = 0;
    // With return addresses -1, 40, -1, 100, 200 the count is 2: the walk starts at the top and
    // stops at the nearest -1, where this run began.
    for (int32_t i = m_vm.m_nReturnDepth - 1; i >= 0 && m_vm.m_aReturnAddress[i] != -1; --i)
        ++depth;
    return depth;
}

// Frame 0 is the halted address itself and frame 1 the newest return address. With -1, 100, 200 on
// the return stack, frame 1 is 200, frame 2 is 100 and frame 3 is -1, meaning no such frame.
int32_t CScriptDebugger::FrameAddress(int32_t frame) const
{
    if (frame == 0)
        return m_nAddress;
    if (frame < 1 || frame > RunReturnDepth())
        return -1;
    return m_vm.m_aReturnAddress[m_vm.m_nReturnDepth - frame];
}

// Adds up, in bytes, the variables alive at the address, because the stack itself does not mark
// where a frame begins. Callers divide by 4 to get cells.
int64_t CScriptDebugger::FrameSize(int32_t function, int32_t address) const
{
    const CScriptDebugInfo::Function& record = m_Info.m_aFunctions[size_t(function)];
    int64_t size = 0;
    for (const CScriptDebugInfo::Variable& variable : m_Info.m_aVariables)
    {
        // A variable without a scope end counts for the whole function its scope starts in, even
        // when the address lies before that start.
        const bool whole = variable.m_nScopeEnd == -1 && variable.m_nScopeStart >= record.m_nCodeStart &&
                           variable.m_nScopeStart < record.m_nCodeEnd;
        // The scope end is included here, unlike the end of a function in FindFunction.
        const bool holds = variable.m_nScopeEnd != -1 && variable.m_nScopeStart <= address &&
                           address <= variable.m_nScopeEnd;
        if (whole || holds)
            size += m_Info.TypeSize(variable.m_sType);
    }
    if (record.m_sName.CompareNoCase(CQorString("#globals")))
        size += scriptdebugtext::kGlobalsExtraBytes;
    return size;
}

// Walks from the innermost frame outwards, taking each frame's size off the stack pointer. With
// the pointer at 50 and frame 0 holding 24 bytes, the top of frame 1 is 50 - 6 = 44. It needs
// every frame on the way to lie in a known function; otherwise it answers false and the outputs
// must not be used.
bool CScriptDebugger::FrameTop(int32_t frame, int64_t& top, int32_t& function, int32_t& address) const
{
    top = m_vm.m_Stack.m_nStackPointer;
    for (int32_t k = 0;; ++k)
    {
        address = FrameAddress(k);
        function = address == -1 ? -1 : m_Info.FindFunction(address);
        if (function < 0)
            return false;
        if (k == frame)
            return true;
        top -= FrameSize(function, address) / 4;
    }
}

int32_t CScriptDebugger::ParameterVariable(int32_t function, int32_t index) const
{
    const CScriptDebugInfo::Function& record = m_Info.m_aFunctions[size_t(function)];
    const int32_t count = int32_t(record.m_aParameterTypes.size());
    // Variables whose scope starts with the function are listed in reverse order of the
    // parameters, after one more record when the function returns a value. With two parameters and
    // an int result, parameter 0 is the third such record and parameter 1 the second; in a void
    // function they are the second and the first.
    const int32_t wanted = count - index + (record.m_sReturnType.GetChar(0) != 'v' ? 1 : 0);
    int32_t seen = 0;
    for (size_t i = 0; i < m_Info.m_aVariables.size(); ++i)
    {
        if (m_Info.m_aVariables[i].m_nScopeStart == record.m_nCodeStart && ++seen == wanted)
            return int32_t(i);
    }
    // Reached when there are fewer such records than parameters; callers must expect -1.
    return -1;
}

// Shows a value only when the type of the cell agrees with the declared type. A mismatch, a cell
// outside the used stack, and any struct or game structure give "{}".
CQorString CScriptDebugger::ValueText(const CQorString& type, int64_t cell) const
{
    const CVirtualMachineStack& stack = m_vm.m_Stack;
    // Cells at or above the stack pointer may hold leftovers of earlier calls, so they count as
    // having no type.
    const uint8_t cellType = cell >= 0 && cell < stack.m_nStackPointer ? stack.GetCellType(int32_t(cell)) : 0;
    const CVirtualMachineCell* pCell = cellType != 0 ? &stack.m_pValues[cell] : nullptr;
    CQorString text;
    switch (type.GetChar(0))
    {
    case 'i':
        if (cellType == VM_CELL_INT)
        {
            text.Format("%d", pCell->m_nInt);
            return text;
        }
        break;
    case 'f':
        if (cellType == VM_CELL_FLOAT)
        {
            text.Format("%f", double(pCell->m_fFloat));
            return text;
        }
        break;
    case 'o':
        if (cellType == VM_CELL_OBJECT)
        {
            // An object is shown by its id in eight hex digits, so 255 reads 000000ff.
            text.Format("%08x", pCell->m_nObject);
            return text;
        }
        break;
    case 's':
        if (cellType == VM_CELL_STRING)
            return CQorString("\"") + (pCell->m_pString != nullptr ? *pCell->m_pString : CQorString()) +
                   CQorString("\"");
        break;
    default:
        break;
    }
    return CQorString("{}");
}

CQorString CScriptDebugger::TypeName(const CQorString& type) const
{
    switch (type.GetChar(0))
    {
    case 'i':
        return CQorString("int");
    case 'f':
        return CQorString("float");
    case 's':
        return CQorString("string");
    case 'o':
        return CQorString("object");
    case 'v':
        return CQorString("void");
    case 'e':
    {
        const char kind = type.GetChar(1);
        // The digit after 'e' picks the game structure: "e2" asks the implementer for the name of
        // structure 2.
        return kind >= '0' && kind <= '9' ? m_Commands.GetGameDefinedStructureName(kind - '0') : CQorString();
    }
    case 't':
    {
        const CScriptDebugInfo::Struct* pStruct = m_Info.StructOf(type);
        return pStruct != nullptr ? CQorString("struct ") + pStruct->m_sName : CQorString();
    }
    default:
        return CQorString();
    }
}

// ---- Views ------------------------------------------------------------------------------------------------

bool CScriptDebugger::ShowPosition(int32_t frame, bool afterStep)
{
    // Sends all views for one frame. After a step, false means that there is nothing left to show
    // and the break should end; otherwise the answer is true even for a frame that does not exist,
    // which sends nothing.
    const int32_t address = FrameAddress(frame);
    if (afterStep)
    {
        if (m_nAddress == -1 || address == -1)
            return false;
        const int32_t function = m_Info.FindFunction(m_nAddress);
        // Stepping has left the functions the script names itself, for example into "#globals", so
        // the break ends here.
        if (function < 0 || scriptdebugtext::StartsWithHash(m_Info.m_aFunctions[size_t(function)].m_sName))
            return false;
    }
    if (address == -1)
        return true;
    const int32_t lineIndex = m_Info.FindLine(address, false);
    int32_t file = 0;
    int32_t line = 0;
    if (lineIndex >= 0)
    {
        file = m_Info.m_aLines[size_t(lineIndex)].m_nFile;
        line = m_Info.m_aLines[size_t(lineIndex)].m_nLine;
    }
    // A file number outside the list falls back to the first file, which also keeps a negative
    // number from reaching SendSource.
    if (file < 0 || file >= int32_t(m_Info.m_aFiles.size()))
        file = 0;
    SendSource(file, line);
    SendCallStack();
    if (!afterStep)
    {
        // For a first position or another frame the old rows are forgotten, so no value is marked
        // as changed against an unrelated one. After a step they are kept, because that comparison
        // is the point. This must come before the refresh.
        for (WatchEntry& entry : m_aWatch)
            entry.m_bFree = 1;
    }
    RefreshWatch(frame);
    return true;
}

void CScriptDebugger::SendSource(int32_t file, int32_t line)
{
    // The names and captions go out once per debugger object, ahead of the first source.
    if (!m_bCaptionsSent)
    {
        m_bCaptionsSent = true;
        for (int32_t kind = 0; kind < 10; ++kind)
        {
            const CQorString name = m_Commands.GetGameDefinedStructureName(kind);
            if (name.IsEmpty())
                continue;
            Begin("1K");
            AddString(name);
            End();
        }
        static const char* const kCaptions[] = {"2T", "3T", "3O", "3V", "4E", "4O", "4I", "4G"};
        for (int32_t i = 0; i < 8; ++i)
        {
            Begin(kCaptions[i]);
            // The labels are fetched by position, so the order of the kinds above has to match the
            // implementer's label numbers.
            AddString(m_Commands.GetDebuggerLabel(i));
            End();
        }
    }
    const CQorString fileName =
        file < int32_t(m_Info.m_aFiles.size()) ? m_Info.m_aFiles[size_t(file)] : CQorString();
    // The whole source is sent when the file changes. Within the same file only the line message
    // at the end goes out.
    if (!(fileName == m_sShownFile) || m_sShownFile.IsEmpty())
    {
        m_sShownFile = fileName;
        Begin("1C");
        End();
        Begin("1N");
        End();
        // The source is found by its bare name: a folder or an extension in the information never takes the
        // lookup out of the resource folders.
        std::string name = fileName.CStr();
        // "lib/util.src" becomes "util.src" and then "util". The name is cut at its first dot, so
        // "a.b.src" becomes "a".
        const size_t slash = name.find_last_of("/\\:");
        if (slash != std::string::npos)
            name = name.substr(slash + 1);
        const size_t dot = name.find('.');
        if (dot != std::string::npos)
            name = name.substr(0, dot);
        if (!name.empty())
        {
            CQorResHolder<scriptdebugtext::CResScriptSource, scriptdebugtext::kResTypeScriptSource> holder;
            holder.SetResRef(CResRef(name.c_str()));
            scriptdebugtext::CResScriptSource* pRes = holder.GetResource();
            const uint8_t* pData = pRes != nullptr ? static_cast<const uint8_t*>(pRes->Demand()) : nullptr;
            if (pData != nullptr)
            {
                const std::vector<std::string> lines =
                    scriptdebugtext::SplitLines(pData, pRes->GetSize(), false);
                for (size_t i = 0; i < lines.size(); ++i)
                {
                    Begin("1L");
                    // Lines are numbered from 1, as in the debugger information. Empty lines were
                    // kept by the split so that the numbers agree.
                    AddInt(int32_t(i + 1));
                    // Long text is cut because End drops a message that outgrows the buffer, and
                    // the whole line would then be missing.
                    AddString(lines[i].c_str(), int32_t(std::min<size_t>(lines[i].size(), kMaxSourceLine)));
                    End();
                }
                pRes->Release();
            }
        }
        Begin("1U");
        End();
    }
    // Sent even when the source could not be found or was already shown.
    Begin("1D");
    AddInt(line);
    End();
}

void CScriptDebugger::SendCallStack()
{
    // Sent before the depth test, so the client hears of a new list even when no rows follow.
    Begin("2C");
    End();
    const int32_t depth = RunReturnDepth();
    if (depth < 1)
        return;
    int64_t top = 0;
    int32_t function = -1;
    int32_t address = -1;
    // Frames 0 .. depth - 1; the last one (the outermost, whose return address is the first above -1) is
    // the loader's and is not listed.
    for (int32_t frame = 0; frame < depth; ++frame)
    {
        // A frame that cannot be placed ends the list, since every frame further out depends on
        // its size. The rows already sent stay.
        if (!FrameTop(frame, top, function, address))
            return;
        const CScriptDebugInfo::Function& record = m_Info.m_aFunctions[size_t(function)];
        CQorString text;
        if (scriptdebugtext::StartsWithHash(record.m_sName))
            text = record.m_sName;
        else
        {
            // Variable offsets count from the bottom of the frame. With the bottom at cell 44, a
            // parameter at byte offset 8 is in cell 46.
            const int64_t frameBottom = top - FrameSize(function, address) / 4;
            CQorString parameters;
            for (int32_t p = 0; p < int32_t(record.m_aParameterTypes.size()); ++p)
            {
                const int32_t variable = ParameterVariable(function, p);
                CQorString one;
                // A parameter without a variable record leaves its place empty between the commas,
                // so the others keep their positions.
                if (variable >= 0)
                {
                    const CScriptDebugInfo::Variable& v = m_Info.m_aVariables[size_t(variable)];
                    one.Format("%s %s = %s", TypeName(v.m_sType).CStr(), v.m_sName.CStr(),
                               ValueText(v.m_sType, frameBottom + v.m_nStackOffset / 4).CStr());
                }
                if (p > 0)
                    parameters += CQorString(", ");
                parameters += one;
            }
            // Not exact, because a return address may lie in the middle of a line's code.
            const int32_t lineIndex = m_Info.FindLine(address, false);
            const int32_t line = lineIndex >= 0 ? m_Info.m_aLines[size_t(lineIndex)].m_nLine : 0;
            text.Format("%s %s(%s) at line %d", TypeName(record.m_sReturnType).CStr(), record.m_sName.CStr(),
                        parameters.CStr(), line);
        }
        Begin("2L");
        // Counted from 1; the client sends this number back to select the frame.
        AddInt(frame + 1);
        AddString(text);
        End();
    }
}

// Rebuilds the watch list in three steps: mark every remembered row as not seen, send the rows of
// this frame (which marks them again), then free the rows that did not come back. The frame is
// remembered so that opening or closing a row can rebuild the same list.
void CScriptDebugger::RefreshWatch(int32_t frame)
{
    m_nSelectedFrame = frame;
    for (WatchEntry& entry : m_aWatch)
        entry.m_bSeen = 0;
    // Row 1 is OBJECT_SELF, and the number is raised before use below, so variables start at 2.
    m_nNextWatchId = 1;
    Begin("3C");
    End();

    CQorString self;
    self.Format("%08x", m_Commands.m_bCallerValid != 0 ? m_Commands.oidObjectRunScript : 0xFFFFFFFFu);
    // OBJECT_SELF has no stack cell. The cell number -2 marks it, and SendWatch looks for that
    // number when the row is opened.
    SendWatch(CQorString("1"), CQorString("OBJECT_SELF"), CQorString("o"), -2, self, 0);

    int64_t top = 0;
    int32_t function = -1;
    int32_t address = -1;
    // If the frame cannot be placed, OBJECT_SELF is the one row without a parent that is sent.
    if (FrameTop(frame, top, function, address))
    {
        const CScriptDebugInfo::Function& record = m_Info.m_aFunctions[size_t(function)];
        const int64_t bottom = top - FrameSize(function, address) / 4;
        std::vector<int32_t> listed;
        // Offset 0 holds the return value when there is one, so starting at 0 hides it; with no
        // return value, -1 lets offset 0 through as a local. The loop below raises the limit to
        // the highest parameter. An int function with parameters at offsets 4 and 8 lists its
        // locals from 12 upwards.
        int32_t lowest = m_Info.TypeSize(record.m_sReturnType) == 0 ? -1 : 0;
        for (int32_t p = 0; p < int32_t(record.m_aParameterTypes.size()); ++p)
        {
            const int32_t variable = ParameterVariable(function, p);
            if (variable < 0)
                continue;
            listed.push_back(variable);
            lowest = std::max(lowest, m_Info.m_aVariables[size_t(variable)].m_nStackOffset);
        }
        std::vector<int32_t> locals;
        for (size_t i = 0; i < m_Info.m_aVariables.size(); ++i)
        {
            const CScriptDebugInfo::Variable& v = m_Info.m_aVariables[i];
            // The same two scope tests as in FrameSize. They have to agree, or rows would be
            // listed for cells the frame size does not count.
            const bool whole = v.m_nScopeEnd == -1 && v.m_nScopeStart >= record.m_nCodeStart &&
                               v.m_nScopeStart < record.m_nCodeEnd;
            const bool holds = v.m_nScopeEnd != -1 && v.m_nScopeStart <= address && address <= v.m_nScopeEnd;
            if ((whole || holds) && v.m_nStackOffset > lowest &&
                std::find(listed.begin(), listed.end(), int32_t(i)) == listed.end())
                locals.push_back(int32_t(i));
        }
        // Locals appear in stack order after the parameters; those with the same offset keep the
        // order of the information.
        std::stable_sort(locals.begin(), locals.end(),
                         [this](int32_t a, int32_t b) {
                             return m_Info.m_aVariables[size_t(a)].m_nStackOffset <
                                    m_Info.m_aVariables[size_t(b)].m_nStackOffset;
                         });
        listed.insert(listed.end(), locals.begin(), locals.end());
        for (int32_t variable : listed)
        {
            const CScriptDebugInfo::Variable& v = m_Info.m_aVariables[size_t(variable)];
            CQorString id;
            id.Format("%d", ++m_nNextWatchId);
            const int64_t cell = bottom + v.m_nStackOffset / 4;
            SendWatch(id, v.m_sName, v.m_sType, cell, ValueText(v.m_sType, cell), 0);
        }
    }
    // A row that is gone gives up its slot, and with it its opened state.
    for (WatchEntry& entry : m_aWatch)
    {
        if (!entry.m_bSeen)
            entry.m_bFree = 1;
    }
}

// Sends one row and, if it is open, its members by calling itself with ids such as "3.1" and
// "3.1.2". The row's own message is finished before any member starts, because all messages share
// one buffer. The remembered entry supplies the opened state and the earlier value.
void CScriptDebugger::SendWatch(const CQorString& id, const CQorString& name, const CQorString& type,
                                int64_t cell, const CQorString& value, int32_t depth)
{
    // The entry as last shown: its expansion, and whether its value changed since.
    WatchEntry* pEntry = nullptr;
    for (WatchEntry& entry : m_aWatch)
    {
        // Entries without a cell of their own (the caller, the pairs an object or a structure shows) are
        // told apart by their id as well.
        if (!entry.m_bFree && !entry.m_bSeen && entry.m_nCell == cell && entry.m_sName == name &&
            entry.m_sType == type && (cell >= 0 || entry.m_sId == id))
        {
            pEntry = &entry;
            break;
        }
    }
    // Stays 0 for a row not shown before, which has no earlier value to differ from.
    int32_t changed = 0;
    if (pEntry == nullptr)
    {
        // A freed slot is used again before the list grows, and is reset so that nothing of its
        // old row shows through.
        const auto free =
            std::find_if(m_aWatch.begin(), m_aWatch.end(), [](const WatchEntry& e) { return e.m_bFree; });
        if (free == m_aWatch.end())
        {
            m_aWatch.reserve(m_aWatch.size() + 32);
            m_aWatch.emplace_back();
            pEntry = &m_aWatch.back();
        }
        else
            pEntry = &*free;
        *pEntry = WatchEntry();
        pEntry->m_bFree = 0;
        pEntry->m_nCell = cell;
        pEntry->m_sName = name;
        pEntry->m_sType = type;
    }
    else
        changed = pEntry->m_sValue == value ? 0 : 1;
    pEntry->m_bSeen = 1;
    pEntry->m_sId = id;
    pEntry->m_sValue = value;
    // Copied out now: the calls for members may grow m_aWatch and move its entries, after which
    // pEntry must not be used.
    const bool expanded = pEntry->m_bExpanded != 0;

    const char kind = type.GetChar(0);
    const CScriptDebugInfo::Struct* pStruct = m_Info.StructOf(type);
    const bool expandable = pStruct != nullptr || kind == 'o' || kind == 'e';
    Begin("3L");
    AddString(id);
    // 0 is a row that cannot be opened, 1 a closed one and 2 an open one.
    AddInt(!expandable ? 0 : expanded ? 2 : 1);
    AddString(name);
    AddInt(changed);
    // The value is cut so that the message fits the buffer.
    const int32_t room = kBufferSize - m_nSendLength - 6;
    AddString(value.CStr(), std::max(0, std::min(value.GetLength(), room)));
    End();
    if (!expanded || !expandable || depth >= scriptdebugtext::kMaxWatchDepth)
        return;

    std::vector<CScriptDebugPair> pairs;
    if (pStruct != nullptr)
    {
        // Members lie one after another in the stack. For a struct at cell 20 with an int, a
        // struct of three floats and another int, they are at cells 20, 21 and 24.
        int64_t memberCell = cell;
        for (size_t f = 0; f < pStruct->m_aFieldTypes.size(); ++f)
        {
            CQorString memberId;
            memberId.Format("%s.%d", id.CStr(), int32_t(f + 1));
            const CQorString& fieldType = pStruct->m_aFieldTypes[f];
            SendWatch(memberId, pStruct->m_aFieldNames[f], fieldType, memberCell,
                      ValueText(fieldType, memberCell), depth + 1);
            memberCell += m_Info.TypeSize(fieldType) / 4;
        }
        return;
    }
    const CVirtualMachineStack& stack = m_vm.m_Stack;
    if (kind == 'o')
    {
        // For a real cell the id is read only if the cell holds an object; otherwise 0xFFFFFFFF is
        // passed on. The 64-bit cell number is clamped before it is narrowed, so a large one
        // cannot wrap round to some other cell.
        const uint32_t objectId =
            cell == -2 ? (m_Commands.m_bCallerValid != 0 ? m_Commands.oidObjectRunScript : 0xFFFFFFFFu)
            : stack.GetCellType(int32_t(std::clamp<int64_t>(cell, -1, INT32_MAX))) == VM_CELL_OBJECT
                ? stack.m_pValues[cell].m_nObject
                : 0xFFFFFFFFu;
        m_Commands.DebugObject(objectId, pairs);
    }
    else
    {
        const int32_t structureKind = type.GetChar(1) - '0';
        const int32_t cellIndex = int32_t(std::clamp<int64_t>(cell, -1, INT32_MAX));
        // The cell has to hold the very structure kind its type names before its pointer is passed
        // on. If not, there are no pairs and no rows follow.
        if (structureKind >= 0 && structureKind <= 9 &&
            stack.GetCellType(cellIndex) == VM_CELL_STRUCTURE + structureKind)
            m_Commands.DebugGameDefinedStructure(structureKind, stack.m_pValues[cellIndex].m_pStructure,
                                                 pairs);
    }
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        CQorString memberId;
        memberId.Format("%s.%d", id.CStr(), int32_t(i + 1));
        // Pairs have no stack cell, so they get -3, -4 and so on, clear of the -2 of OBJECT_SELF.
        // Type "s" cannot be opened, so the nesting ends here.
        SendWatch(memberId, pairs[i].m_sName, CQorString("s"), -3 - int64_t(i),
                  CQorString("\"") + pairs[i].m_sValue + CQorString("\""), depth + 1);
    }
}

// ---- Messages ---------------------------------------------------------------------------------------------

void CScriptDebugger::Begin(const char* kind)
{
    // Starting a message throws away whatever the buffer held, so each one must be closed with End
    // before the next begins.
    m_nSendLength = 0;
    m_bSendOverflow = false;
    m_aSend[size_t(m_nSendLength++)] = 'G';
    m_aSend[size_t(m_nSendLength++)] = uint8_t(kind[0]);
    m_aSend[size_t(m_nSendLength++)] = uint8_t(kind[1]);
}

void CScriptDebugger::AddInt(int32_t value)
{
    // 5 bytes for the field and 1 kept back for the closing 'e'.
    if (kBufferSize - m_nSendLength < 5 + 1)
    {
        // The flag stays set until the next Begin. Otherwise a later, shorter field could still
        // fit and the message would go out with one missing in the middle.
        m_bSendOverflow = true;
        return;
    }
    uint8_t* p = m_aSend.data() + m_nSendLength;
    p[0] = 'i';
    // Highest byte first, as HandleMessage reads it: 258 is sent as 'i', 0, 0, 1, 2.
    p[1] = uint8_t(uint32_t(value) >> 24);
    p[2] = uint8_t(uint32_t(value) >> 16);
    p[3] = uint8_t(uint32_t(value) >> 8);
    p[4] = uint8_t(value);
    m_nSendLength += 5;
}

void CScriptDebugger::AddString(const char* text, int32_t length)
{
    if (length < 0 || kBufferSize - m_nSendLength < 5 + length + 1)
    {
        m_bSendOverflow = true;
        return;
    }
    uint8_t* p = m_aSend.data() + m_nSendLength;
    p[0] = 's';
    p[1] = uint8_t(uint32_t(length) >> 24);
    p[2] = uint8_t(uint32_t(length) >> 16);
    p[3] = uint8_t(uint32_t(length) >> 8);
    p[4] = uint8_t(length);
    // An empty string is sent as its tag and a length of 0; the text pointer is not touched.
    if (length > 0)
        std::memcpy(p + 5, text, size_t(length));
    m_nSendLength += 5 + length;
}

void CScriptDebugger::End()
{
    // A message that would not fit the buffer is not sent at all rather than cut mid-field.
    if (m_bSendOverflow || m_nSendLength >= kBufferSize)
        return;
    // Uses the byte the Add methods kept back. A message without fields is just its three opening
    // characters and this mark, for example "G1Ce".
    m_aSend[size_t(m_nSendLength++)] = 'e';
    m_Commands.DebuggerSend(m_aSend.data(), m_nSendLength);
}

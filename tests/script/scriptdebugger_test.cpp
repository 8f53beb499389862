// The script debugger: its reading of debugger information, and a break served to a test client behind the
// implementer's five debugger operations, with the information and the source written by the writer.
#include "base/resref.h"
#include "script/scriptdebugger.h"
#include "script_fixture.h"
#include "writers/scriptdebugwriter.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace scriptdebuggertest
{

using veskwriters::Bytes;
using veskwriters::ScriptDebugInfo;

// One message the debugger sent, decoded: its kind ("G1L") and its fields.
struct Message
{
    std::string kind;
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
};

// Client commands in the wire form.
std::string Int32(int32_t value)
{
    // The tag is followed by four bytes, highest first: Int32(2) gives 'i' 00 00 00 02. Shifting
    // the unsigned value keeps the bit pattern of negative numbers.
    std::string bytes = "i";
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char(uint8_t(uint32_t(value) >> shift));
    return bytes;
}
// substr(1) drops the 'i' of the length and keeps its four bytes: Text("1") gives 's' 00 00 00 01
// '1'. A given length is written whatever the text holds, for messages whose length is wrong; -1
// is taken as the default, so a negative length is tested with -2.
std::string Text(const std::string& text, int32_t length = -1)
{
    std::string bytes = "s" + Int32(length == -1 ? int32_t(text.size()) : length).substr(1);
    return bytes + text;
}

// The next number after the inherited fake commands 0 to 4. kScript calls it by its literal
// number, so the two must change together.
constexpr int32_t kBreakCommand = 5;

// Plays the debugging client from inside the implementer: the overrides hand out the client's
// commands from m_Inbox in order and keep what was sent, decoded, in m_Sent. Nothing waits for
// input, so a test lists the client's commands before the script starts and checks the messages
// once it has ended.
class DebugClientCommands : public scripttest::FakeCommands
{
public:
    int32_t DebuggerConnect() override
    {
        ++m_nConnects;
        return m_bAccept ? 1 : 0;
    }
    void DebuggerDisconnect() override { ++m_nDisconnects; }
    void DebuggerSend(const uint8_t* pMessage, int32_t length) override
    {
        m_Sent.push_back(Decode(std::string(reinterpret_cast<const char*>(pMessage), size_t(length))));
    }
    // Returns 1 with a message, 0 when nothing arrived and -1 when the client has gone. length
    // comes in as the room in pBuffer and goes out as the message's size, or as m_nClaimedLength
    // when a test wants a wrong one.
    int32_t DebuggerReceive(uint8_t* pBuffer, int32_t& length) override
    {
        // A client with nothing more to say has gone.
        if (m_Inbox.empty())
            return -1;
        const std::string message = m_Inbox.front();
        m_Inbox.pop_front();
        if (message == "<nothing>")
            return 0;
        std::copy(message.begin(), message.begin() + std::min<size_t>(message.size(), size_t(length)),
                  pBuffer);
        length = m_nClaimedLength >= 0 ? m_nClaimedLength : int32_t(message.size());
        return 1;
    }
    void DebuggerReceiveDone() override { ++m_nReceiveDone; }
    void DebugObject(uint32_t objectId, std::vector<CScriptDebugPair>& pairs) override
    {
        pairs = {{"Tag", "ferryman"}, {"Id", std::to_string(objectId).c_str()}};
    }

    // The decoded messages; a field that overruns the message is a test failure.
    static Message Decode(const std::string& bytes)
    {
        Message message;
        EXPECT_GE(bytes.size(), 4u);
        EXPECT_EQ(bytes.back(), 'e');
        message.kind = bytes.substr(0, 3);
        size_t position = 3;
        // The last byte is the end mark, so reading stops when one byte is left. "G1L", an int, a
        // two-byte string and 'e' make 16 bytes: position goes 3, 8, 13, 15 and stops.
        while (position + 1 < bytes.size())
        {
            const char tag = bytes[position];
            uint32_t value = 0;
            for (int i = 1; i <= 4; ++i)
                value = value << 8 | uint8_t(bytes[position + size_t(i)]);
            position += 5;
            if (tag == 'i')
                message.ints.push_back(int32_t(value));
            else
            {
                EXPECT_EQ(tag, 's');
                EXPECT_LE(position + value, bytes.size() - 1);
                message.strings.push_back(bytes.substr(position, value));
                position += value;
            }
        }
        return message;
    }

    // The pointers lead into m_Sent, so they hold until the next message is added or RunWith
    // clears the list.
    std::vector<const Message*> OfKind(const std::string& kind) const
    {
        std::vector<const Message*> found;
        for (const Message& message : m_Sent)
        {
            if (message.kind == kind)
                found.push_back(&message);
        }
        return found;
    }

    bool m_bAccept = true;
    // A negative value reports a message's true size; zero or more is reported in its place.
    int32_t m_nClaimedLength = -1;
    std::deque<std::string> m_Inbox;
    std::vector<Message> m_Sent;
    // The three counts add up over a whole test; RunWith does not reset them.
    int32_t m_nConnects = 0;
    int32_t m_nDisconnects = 0;
    int32_t m_nReceiveDone = 0;

protected:
    void InstallCommands(CScriptCommandTable& table) override
    {
        FakeCommands::InstallCommands(table);
        table.Install(kBreakCommand, "Break",
                      [](CVirtualMachineCommands& commands, int32_t, int32_t)
                      {
                          commands.GetVirtualMachine()->m_bDebuggerRequest = 1;
                          return 0;
                      });
    }
};

// main keeps n in cell 0, breaks, calls twice(2), adds 1 to n and records it; twice records its argument.
const char* const kScript = R"(
        CallSubroutine main
        Return
    main:
        PushConstant int 5
        CallCommand 5 0
    call:
        PushConstant int 2
        CallSubroutine twice
        MoveStackPointer -4
    incr:
        IncrementStackInt int -4
    record:
        LoadFromStack -4 4
        CallCommand 1 1
    finish:
        MoveStackPointer -4
        Return
    twice:
        LoadFromStack -4 4
        CallCommand 1 1
    back:
        Return
    end:
)";

const std::vector<std::string> kSource = {
    "// reeds",     "void main()", "{ int n = 5;",      "  Break();", "  twice(2);",  "  n++;",
    "  Record(n);", "}",           "void twice(int x)", "{",          "  Record(x);", "}",
};

class ScriptDebuggerTest : public scripttest::ScriptTest
{
protected:
    void SetUp() override
    {
        // Calls ResManTest::SetUp and not ScriptTest::SetUp, which would attach m_commands; the
        // machine has to run with m_client to reach the debugger operations above.
        restest::ResManTest::SetUp();
        m_vm.AttachCommands(&m_client);
        std::map<std::string, int64_t> labels;
        // Assembling fills in the labels' code addresses, from which the ranges below are built. A
        // misspelt label would not fail: operator[] would add it with address 0.
        const Bytes code = veskwriters::AssembleScriptCode(kScript, labels);
        m_labels = labels;
        PutCompiled("t_debug", veskwriters::BuildCompiledScript(code));
        m_info.files = {"scripts\\t_debug.qss"};
        // A function's range ends where the next one starts. The loader has a range but no line
        // records, which matters when a step leaves main.
        m_info.functions = {{"#loader", "v", 0, labels["main"], {}},
                            {"main", "v", labels["main"], labels["twice"], {}},
                            {"twice", "v", labels["twice"], labels["end"], {"i"}}};
        // Both offsets are 0 although x lies above n on the stack: an offset counts from the start
        // of the function's own part of it.
        m_info.variables = {{"n", "i", labels["main"], -1, 0}, {"x", "i", labels["twice"], -1, 0}};
        m_info.lines = {
            {0, 3, labels["main"], labels["main"] + 6}, {0, 4, labels["main"] + 6, labels["call"]},
            {0, 5, labels["call"], labels["incr"]},     {0, 6, labels["incr"], labels["record"]},
            {0, 7, labels["record"], labels["finish"]}, {0, 8, labels["finish"], labels["twice"]},
            {0, 11, labels["twice"], labels["back"]},   {0, 12, labels["back"], labels["end"]}};
    }
    // m_client belongs to this class and is destroyed before the base class's m_vm, while
    // m_commands is declared ahead of m_vm and goes after it.
    void TearDown() override
    {
        // The machine's cells go through an implementer that outlives it.
        m_vm.AttachCommands(&m_commands);
        restest::ResManTest::TearDown();
    }

    void PutInfo(const Bytes& bytes)
    {
        Put("override/t_debug." + std::string(ResTypeExtension(2065).CStr()), bytes);
        Put("override/t_debug." + std::string(ResTypeExtension(2009).CStr()),
            veskwriters::BuildScriptSource(kSource));
        // The folder was already added with the compiled script; taking it out and adding it again
        // lets the manager find the files just written.
        m_pResMan->RemoveDirectory("OVERRIDE:");
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    }

    // Runs the script with the client's messages; 1 when it ran to its end.
    int32_t RunWith(std::vector<std::string> inbox, bool writeInfo = true)
    {
        // Passing false keeps information a test has written itself, such as one with a wrong
        // header.
        if (writeInfo)
            PutInfo(veskwriters::BuildScriptDebugInfo(m_info));
        m_client.m_Inbox.assign(inbox.begin(), inbox.end());
        m_client.m_Sent.clear();
        m_client.m_Recorded.clear();
        return m_vm.RunScript("t_debug", 0x42, 1);
    }

    // One entry per display, in order. Selecting a frame sends a display too, so the list can hold
    // more than the places where the script stopped.
    std::vector<int32_t> Shown() const
    {
        std::vector<int32_t> lines;
        for (const Message* message : m_client.OfKind("G1D"))
            lines.push_back(message->ints.at(0));
        return lines;
    }
    // The watch lines since the last "G3C": name -> value.
    std::map<std::string, std::string> Watch() const
    {
        std::map<std::string, std::string> watch;
        for (const Message& message : m_client.m_Sent)
        {
            // Clearing at "G3C" leaves the state of the last display. The strings are the entry's
            // key, name and value; of two entries with one name the later value is kept.
            if (message.kind == "G3C")
                watch.clear();
            else if (message.kind == "G3L")
                watch[message.strings.at(1)] = message.strings.at(2);
        }
        return watch;
    }
    // Works like Watch: "G2C" starts a new list, so the result is the last stack sent, innermost
    // function first.
    std::vector<std::string> CallStack() const
    {
        std::vector<std::string> entries;
        for (const Message& message : m_client.m_Sent)
        {
            if (message.kind == "G2C")
                entries.clear();
            else if (message.kind == "G2L")
                entries.push_back(message.strings.at(0));
        }
        return entries;
    }

    DebugClientCommands m_client;
    ScriptDebugInfo m_info;
    std::map<std::string, int64_t> m_labels;
};

TEST_F(ScriptDebuggerTest, ABreakShowsTheSourceCallStackAndWatchAndTheScriptGoesOn)
{
    EXPECT_EQ(RunWith({"D0Xe"}), 1);
    // The values of an undisturbed run: twice records 2, then main records 5 + 1.
    EXPECT_EQ(m_client.m_Recorded, (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(m_client.m_nConnects, 1);
    EXPECT_EQ(m_client.m_nDisconnects, 1);
    EXPECT_EQ(m_client.m_nReceiveDone, 1);

    // Captions first: the structure kinds with names, then the eight labels.
    std::vector<std::string> kinds;
    for (const Message& message : m_client.m_Sent)
        kinds.push_back(message.kind);
    ASSERT_GE(kinds.size(), 15u);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 3),
              (std::vector<std::string>{"G1K", "G1K", "G1K"}));
    EXPECT_EQ(m_client.m_Sent[0].strings, std::vector<std::string>{"effect"});
    EXPECT_EQ(std::vector<std::string>(kinds.begin() + 3, kinds.begin() + 11),
              (std::vector<std::string>{"G2T", "G3T", "G3O", "G3V", "G4E", "G4O", "G4I", "G4G"}));
    EXPECT_EQ(m_client.m_Sent[3].strings, std::vector<std::string>{"Call Stack"});
    EXPECT_EQ(kinds[11], "G1C");
    EXPECT_EQ(kinds[12], "G1N");
    const auto lines = m_client.OfKind("G1L");
    ASSERT_EQ(lines.size(), kSource.size());
    EXPECT_EQ(lines[0]->ints, std::vector<int32_t>{1});
    EXPECT_EQ(lines[3]->strings, std::vector<std::string>{"  Break();"});
    EXPECT_EQ(kinds[13 + kSource.size()], "G1U");
    // The break comes after the command: the next line is shown.
    EXPECT_EQ(Shown(), std::vector<int32_t>{5});
    EXPECT_EQ(CallStack(), std::vector<std::string>{"void main() at line 5"});
    const auto watch = Watch();
    EXPECT_EQ(watch.at("OBJECT_SELF"), "00000042");
    EXPECT_EQ(watch.at("n"), "5");
}

TEST_F(ScriptDebuggerTest, StepIntoStopsInTheCalledFunctionAndStepOverSkipsItsLines)
{
    EXPECT_EQ(RunWith({"D42e", "D42e", "D0Xe"}), 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{5, 11, 12}));
    EXPECT_EQ(CallStack(),
              (std::vector<std::string>{"void twice(int x = 2) at line 12", "void main() at line 5"}));
    EXPECT_EQ(Watch().at("x"), "2");
    EXPECT_EQ(m_client.m_Recorded, (std::vector<int32_t>{2, 6}));

    // D43 runs twice to its end without stopping there, so 2 is still recorded while the stops
    // stay in main.
    EXPECT_EQ(RunWith({"D43e", "D43e", "D0Xe"}), 1);
    EXPECT_EQ(Shown(), (std::vector<int32_t>{5, 6, 7}));
    // n changed by the step over line 6: the watch line says so.
    const Message* last = nullptr;
    for (const Message& message : m_client.m_Sent)
    {
        if (message.kind == "G3L" && message.strings.at(1) == "n")
            last = &message;
    }
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->strings.at(2), "6");
    EXPECT_EQ(last->ints.at(1), 1) << "changed";
    EXPECT_EQ(m_client.m_Recorded, (std::vector<int32_t>{2, 6}));
}

TEST_F(ScriptDebuggerTest, FramesAreSelectedAndEntriesExpand)
{
    // Into twice, then frame 2 (main), then expand the caller object.
    EXPECT_EQ(RunWith({"D42e", "D2F" + Int32(2) + "e", "D3F" + Text("1") + "e", "D0Xe"}), 1);
    // The second 5 is no new stop: choosing frame 2 shows main's line again while the script still
    // stands in twice.
    EXPECT_EQ(Shown(), (std::vector<int32_t>{5, 11, 5}));
    const auto watch = Watch();
    EXPECT_EQ(watch.at("n"), "5");
    EXPECT_EQ(watch.count("x"), 0u);
    EXPECT_EQ(watch.at("Tag"), "\"ferryman\"");
    const auto toggled = m_client.OfKind("G3S");
    ASSERT_EQ(toggled.size(), 1u);
    EXPECT_EQ(toggled[0]->strings, std::vector<std::string>{"1"});
    // Child entries carry the parent's key and their own position, so the first pair from
    // DebugObject is "1.1" under entry "1".
    for (const Message* message : m_client.OfKind("G3L"))
    {
        if (message->strings.at(0) == "1.1")
        {
            EXPECT_EQ(message->strings.at(1), "Tag");
        }
    }
    // A frame that does not exist shows nothing.
    EXPECT_EQ(RunWith({"D2F" + Int32(9) + "e", "D0Xe"}), 1);
    EXPECT_EQ(Shown(), std::vector<int32_t>{5});
}

TEST_F(ScriptDebuggerTest, BadCommandsAndMissingPartsEndTheBreakQuietly)
{
    // A bad message comes first, with a valid step behind it in most rows. Were the bad one passed
    // over, that D42e would step into twice and Shown would give 5, 11 instead of 5.
    const struct Case
    {
        const char* what;
        std::vector<std::string> inbox;
    } cases[] = {
        {"a string longer than the message", {"D3F" + Text("1", 5000) + "e", "D42e"}},
        {"a string longer than the buffer", {"D3F" + Text("1", 0x7FFFFFFF) + "e", "D42e"}},
        {"a negative length", {"D3F" + Text("1", -2) + "e", "D42e"}},
        {"no end mark", {"D42", "D42e"}},
        {"an unknown command", {"D9Ze", "D42e"}},
        {"not a command", {"xyz", "D42e"}},
        {"a cut int", {"D2Fi\x01", "D42e"}},
        {"the client went away", {}},
        {"nothing arrived, then an end", {"<nothing>", "D41e"}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(RunWith(c.inbox), 1) << c.what;
        EXPECT_EQ(m_client.m_Recorded, (std::vector<int32_t>{2, 6})) << c.what;
        EXPECT_EQ(Shown(), std::vector<int32_t>{5}) << c.what << ": the step after it was not taken";
    }

    // A length the client claims beyond the buffer.
    m_client.m_nClaimedLength = 5000;
    // Four bytes are delivered but 5000 claimed, so the message must be refused for its length,
    // although its text is a valid step.
    EXPECT_EQ(RunWith({"D42e"}), 1);
    EXPECT_EQ(Shown(), std::vector<int32_t>{5});
    m_client.m_nClaimedLength = -1;

    // No client, or no information: nothing is shown and the script runs on.
    m_client.m_bAccept = false;
    EXPECT_EQ(RunWith({"D42e"}), 1);
    EXPECT_TRUE(m_client.m_Sent.empty());
    m_client.m_bAccept = true;
    ScriptDebugInfo broken = m_info;
    broken.header = "QDB V2.0";
    PutInfo(veskwriters::BuildScriptDebugInfo(broken));
    // Without the false, RunWith would write the good m_info over the broken file.
    EXPECT_EQ(RunWith({"D42e"}, false), 1);
    EXPECT_TRUE(m_client.m_Sent.empty());
    EXPECT_EQ(m_client.m_Recorded, (std::vector<int32_t>{2, 6}));
}

TEST_F(ScriptDebuggerTest, SteppingPastTheEndOfMainEndsTheBreak)
{
    EXPECT_EQ(RunWith({"D43e", "D43e", "D43e", "D43e", "D43e"}), 1);
    // Lines 6, 7 and 8, then the step leaves main for the loader and the break ends.
    EXPECT_EQ(Shown(), (std::vector<int32_t>{5, 6, 7, 8}));
    EXPECT_EQ(m_client.m_Recorded, (std::vector<int32_t>{2, 6}));
    EXPECT_EQ(m_client.m_nDisconnects, 1);
}

// ---- Reading the information

TEST(ScriptDebugInfoTest, TheInformationIsReadWithItsAddressesMadeCodeAddresses)
{
    ScriptDebugInfo info;
    info.files = {"a.qss", "b.qss"};
    info.structs = {{"pair", {{"i", "left"}, {"f", "right"}}}, {"outer", {{"t0", "inner"}, {"s", "name"}}}};
    info.functions = {{"main", "v", 0, 40, {}}, {"add", "i", 40, 60, {"i", "t1"}}};
    info.variables = {{"n", "i", 0, -1, 0}, {"o", "t1", 20, 30, 4}};
    info.lines = {{0, 1, 0, 10}, {1, 7, 10, 40}, {1, 9, 40, 60}};
    info.lineEnd = "\r\n\r\n";
    const Bytes bytes = veskwriters::BuildScriptDebugInfo(info);
    CScriptDebugInfo parsed;
    ASSERT_TRUE(parsed.Parse(bytes.data(), bytes.size()));
    ASSERT_EQ(parsed.m_aFiles.size(), 2u);
    EXPECT_STREQ(parsed.m_aFiles[1].CStr(), "b.qss");
    EXPECT_EQ(parsed.m_aFunctions[1].m_nCodeStart, 40);
    EXPECT_EQ(parsed.m_aFunctions[1].m_aParameterTypes.size(), 2u);
    EXPECT_EQ(parsed.m_aVariables[0].m_nScopeEnd, -1);
    EXPECT_EQ(parsed.m_aVariables[1].m_nStackOffset, 4);
    // t1 is outer: its t0 is a pair of two 4-byte values, 8, and the string adds 4, giving 12. t9
    // names no struct here and still counts as 4.
    EXPECT_EQ(parsed.TypeSize("t1"), 12);
    EXPECT_EQ(parsed.TypeSize("v"), 0);
    EXPECT_EQ(parsed.TypeSize("e2"), 4);
    EXPECT_EQ(parsed.TypeSize("t9"), 4);
    // With false, an address before the first line gives the first and one past the last gives the
    // last. With true, the address must be a line's start, so 15, inside 10 to 40, finds nothing.
    EXPECT_EQ(parsed.FindLine(-5, false), 0);
    EXPECT_EQ(parsed.FindLine(15, false), 1);
    EXPECT_EQ(parsed.FindLine(500, false), 2);
    EXPECT_EQ(parsed.FindLine(15, true), -1);
    EXPECT_EQ(parsed.FindLine(40, true), 2);
    // Ends are exclusive: 40 belongs to add and not to main, and 60 to no function.
    EXPECT_EQ(parsed.FindFunction(40), 1);
    EXPECT_EQ(parsed.FindFunction(60), -1);
}

TEST(ScriptDebugInfoTest, MalformedInformationIsRefused)
{
    // Small valid information that the struct, order and header rows change in one point each, so
    // a refusal is due to that point. It is parsed unchanged at the end to prove that it is valid.
    const auto good = []
    {
        ScriptDebugInfo info;
        info.files = {"a.qss"};
        info.structs = {{"pair", {{"i", "left"}}}};
        info.functions = {{"main", "v", 0, 40, {"i"}}};
        info.variables = {{"n", "i", 0, -1, 0}};
        info.lines = {{0, 1, 0, 10}, {0, 2, 10, 40}};
        return info;
    };
    const auto text = [](const ScriptDebugInfo& info)
    {
        const Bytes bytes = veskwriters::BuildScriptDebugInfo(info);
        return std::string(bytes.begin(), bytes.end());
    };
    const std::string base = text(good());
    ScriptDebugInfo selfStruct = good();
    // t0 is the struct being defined, so its size could never be worked out; cycle does the same
    // by way of a second struct.
    selfStruct.structs = {{"loop", {{"t0", "again"}}}};
    ScriptDebugInfo cycle = good();
    cycle.structs = {{"a", {{"t1", "b"}}}, {"b", {{"t0", "a"}}}};
    ScriptDebugInfo disorder = good();
    std::swap(disorder.lines[0], disorder.lines[1]);
    ScriptDebugInfo version = good();
    version.header = "QDB V1.1";
    const struct Case
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"another header", text(version)},
        {"header only", "QDB V1.0\n"},
        {"too few counts", "QDB V1.0\n1 0 0 0\n"},
        {"a count past the lines", "QDB V1.0\n0 0 0 0 9\nL00 1 0000000d 00000010\n"},
        {"a huge count", "QDB V1.0\n2147483647 0 0 0 0\n"},
        {"a count that is no number", "QDB V1.0\n0 x 0 0 0\n"},
        {"a cut last record", base.substr(0, base.size() - 12)},
        {"a function without its name", "QDB V1.0\n0 0 1 0 0\nF 0000000d 00000020 0 v\n"},
        {"a parameter missing", "QDB V1.0\n0 0 1 0 0\nF 0000000d 00000020 2 v main\nFP i\n"},
        {"an address that is no number", "QDB V1.0\n0 0 1 0 0\nF zz 00000020 0 v main\n"},
        {"a struct containing itself", text(selfStruct)},
        {"two structs containing each other", text(cycle)},
        {"lines out of order", text(disorder)},
    };
    for (const Case& c : cases)
    {
        CScriptDebugInfo parsed;
        EXPECT_FALSE(parsed.Parse(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()))
            << c.what;
        // A refusal must leave no half-read files or functions behind, even when the bad record
        // comes late.
        EXPECT_TRUE(parsed.m_aFunctions.empty() && parsed.m_aFiles.empty()) << c.what;
    }
    CScriptDebugInfo parsed;
    EXPECT_TRUE(parsed.Parse(reinterpret_cast<const uint8_t*>(base.data()), base.size()));
    // The last line may end without its line break.
    const std::string unterminated = base.substr(0, base.size() - 1);
    // Reuses the object filled just above: two lines and not four show that Parse replaces what it
    // held.
    EXPECT_TRUE(parsed.Parse(reinterpret_cast<const uint8_t*>(unterminated.data()), unterminated.size()));
    EXPECT_EQ(parsed.m_aLines.size(), 2u);
}

} // namespace scriptdebuggertest

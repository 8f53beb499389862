// CScriptDebugger: a break into a running script, served to a debugger client.
//
// CScriptDebugger is responsible for one debugger break: it reads the script's debugger information (text
// resource type 2065, named like the script) and shows the client, through the command implementer's five
// debugger operations, the source at the current line (type 2009 resources named in the information), the
// call stack and a watch window of the variables; the client steps into or over lines, selects frames and
// expands variables until it ends the break. Nothing survives the break: the information is read anew each
// time. This game attaches no client, so a break never starts in play; tests attach one.
//
// Debugger information is data like the byte code: every count, index, address and length read from it, and
// every field a client sends, is checked before it is used, and anything malformed ends the break quietly.
#pragma once

#include "base/qorstring.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CVirtualMachine;
class CVirtualMachineCommandsBase;

// The parsed debugger information of one compiled script.
//
// The text has one record per line (any run of CR and LF ends a line): the header "QDB V1.0"; the counts of
// files, structs, functions, variables and lines; then those records in that order. Each record starts with
// tag characters the reader skips, and its fields are separated by blanks; code addresses are hexadecimal
// offsets into the compiled file, which the reader makes code addresses by taking off the 13 header bytes.
class CScriptDebugInfo
{
public:
    struct Struct
    {
        CQorString m_sName;
        std::vector<CQorString> m_aFieldTypes;
        std::vector<CQorString> m_aFieldNames;
    };
    struct Function
    {
        CQorString m_sName;
        CQorString m_sReturnType;
        int32_t m_nCodeStart = 0;
        int32_t m_nCodeEnd = 0;
        std::vector<CQorString> m_aParameterTypes;
    };
    struct Variable
    {
        CQorString m_sName;
        CQorString m_sType;
        int32_t m_nScopeStart = 0;
        // -1: the variable lives for its whole function.
        int32_t m_nScopeEnd = -1;
        // Bytes from the bottom of the frame.
        int32_t m_nStackOffset = 0;
    };
    struct Line
    {
        int32_t m_nFile = 0;
        int32_t m_nLine = 0;
        int32_t m_nCodeStart = 0;
        int32_t m_nCodeEnd = 0;
    };

    // Reads the text; false at the first record that lacks a field, for a bad header, counts beyond the
    // text, a struct that contains itself, or lines out of code order. A failed parse leaves the tables
    // empty.
    bool Parse(const uint8_t* pData, size_t size);

    // The header rule of compiled scripts with "QDB ": bytes 0-4 "QDB V", '.' at 6, version 10.
    static bool IsHeader(const uint8_t* pData, size_t size);

    // The line holding the address: the one whose range from its start to the next line's start holds it
    // (below the first line: the first; past the last: the last). With `exact`, only a line starting at the
    // address. -1 when there is none.
    int32_t FindLine(int32_t address, bool exact) const;
    // The first function whose code range holds the address; -1 when none does.
    int32_t FindFunction(int32_t address) const;

    // Bytes a value of the type code takes: 4 for "i", "f", "s", "o" and "e<kind>", 0 for "v", the sum of the
    // fields for "t<struct>", 4 for anything else.
    int32_t TypeSize(const CQorString& type) const;
    // The struct a "t<index>" code names, or null.
    const Struct* StructOf(const CQorString& type) const;

    std::vector<CQorString> m_aFiles;
    std::vector<Struct> m_aStructs;
    std::vector<Function> m_aFunctions;
    std::vector<Variable> m_aVariables;
    std::vector<Line> m_aLines;

private:
    int32_t TypeSizeAt(const CQorString& type, int32_t depth) const;
};

// The stepping record a debugger passes to CVirtualMachine::RunByteCode: the run stops before the first
// instruction that starts another line (for step over, only at the same or an outer call depth).
struct CScriptStepping
{
    int32_t m_bStepInto = 0;
    int32_t m_bStepOver = 0;
    const CScriptDebugInfo* m_pInfo = nullptr;
};

class CScriptDebugger
{
public:
    // Both buffers' size: every message to the client and every read from it fits in it.
    static constexpr int32_t kBufferSize = 4096;
    // The longest source line sent.
    static constexpr int32_t kMaxSourceLine = 4080;

    // Runs one break of the machine's current script at `address` in `pCode`; stepping moves the address.
    // Returns when the client ends the break or anything fails.
    static void Break(CVirtualMachine& vm, int32_t& address, const uint8_t* pCode, int32_t codeSize);

private:
    CScriptDebugger(CVirtualMachine& vm, int32_t& address, const uint8_t* pCode, int32_t codeSize);

    // One watch entry as the window last showed it.
    struct WatchEntry
    {
        int32_t m_bFree = 1;
        int32_t m_bSeen = 0;
        int32_t m_bExpanded = 0;
        int64_t m_nCell = -1;
        CQorString m_sId;
        CQorString m_sName;
        CQorString m_sType;
        CQorString m_sValue;
    };

    bool LoadInfo();
    void Run();
    // Handles the commands of one received message; false when one ends the break.
    bool HandleMessage(const uint8_t* pMessage, int32_t length);
    // Shows frame `frame`; false when the break is to end (after a step that left the script's code).
    bool ShowPosition(int32_t frame, bool afterStep);
    bool Step(bool into);

    // ---- Frames
    // The return stack entries of this run (above its -1), the top one last.
    int32_t RunReturnDepth() const;
    // The address of frame f: 0 the current one, 1.. the return addresses from the top; -1 for none.
    int32_t FrameAddress(int32_t frame) const;
    // The size in bytes of the frame of function `function` at `address`.
    int64_t FrameSize(int32_t function, int32_t address) const;
    // The cell just above frame f (frame 0: SP); false when a frame below it lies in no function.
    bool FrameTop(int32_t frame, int64_t& top, int32_t& function, int32_t& address) const;
    // The variable index of parameter `index` of the function; -1 when there is none.
    int32_t ParameterVariable(int32_t function, int32_t index) const;
    // The text of a value of the type read from the cell.
    CQorString ValueText(const CQorString& type, int64_t cell) const;
    CQorString TypeName(const CQorString& type) const;

    // ---- Views
    void SendSource(int32_t file, int32_t line);
    void SendCallStack();
    void RefreshWatch(int32_t frame);
    // One watch line and, when it is expanded, its members.
    void SendWatch(const CQorString& id, const CQorString& name, const CQorString& type, int64_t cell,
                   const CQorString& value, int32_t depth);

    // ---- Messages
    void Begin(const char* kind);
    void AddInt(int32_t value);
    void AddString(const char* text, int32_t length);
    void AddString(const CQorString& text) { AddString(text.CStr(), text.GetLength()); }
    void End();

    CVirtualMachine& m_vm;
    CVirtualMachineCommandsBase& m_Commands;
    int32_t& m_nAddress;
    const uint8_t* m_pCode;
    int32_t m_nCodeSize;
    CScriptDebugInfo m_Info;
    std::vector<uint8_t> m_aReceive;
    std::vector<uint8_t> m_aSend;
    int32_t m_nSendLength = 0;
    bool m_bSendOverflow = false;
    CQorString m_sShownFile;
    bool m_bCaptionsSent = false;
    int32_t m_nSelectedFrame = 0;
    std::vector<WatchEntry> m_aWatch;
    int32_t m_nNextWatchId = 0;
};

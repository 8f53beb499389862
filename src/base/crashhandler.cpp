/*
 * Writes a report of an exception to the log and keeps a count of debug switches that are on.
 * ExceptionFilter drives the report: it describes the record, copies the faulting context into
 * shared static state, then has DumpStack walk the stack from that copy. RaiseSoftwareException
 * feeds the same path with a message pointer carried in the exception's arguments. The two switch
 * setters are separate from the report and meet in one shared counter.
 */
#include "base/crashhandler.h"

#include "base/d3dlog.h"
#include "platform/win32/system.h"

namespace
{
HANDLE s_hProcess = nullptr;
HANDLE s_hThread = nullptr;
DWORD s_nThreadId = 0;
CONTEXT s_SavedContext = {};

int s_nSwitchA = 0;
bool s_bSwitchB = false;
int s_nSwitchesOn = 0;

const char* const kRule = "============================================================================\n";

// Counts changes between off and on, so setting a switch to the state it already has leaves the
// total alone: going from 1 to 2 on switch A is still one switch on.
void CountSwitch(bool wasOn, bool isOn)
{
    if (isOn && !wasOn)
        s_nSwitchesOn++;
    else if (!isOn && wasOn && s_nSwitchesOn > 0)
        s_nSwitchesOn--;
}
} // namespace

void InitStackDump()
{
    // A failed symbol set-up is logged and start-up goes on.
    s_hProcess = GetCurrentProcess();
    s_hThread = GetCurrentThread();
    s_nThreadId = GetCurrentThreadId();
    if (!SymInitializeProcess())
        D3DLogPrintf("SymInitialize() fails!\n");
}

void DescribeException(const EXCEPTION_RECORD* record)
{
    D3DLogPrintf("\n\n");
    D3DLogPrintf("%s", kRule);
    D3DLogPrintf("Exception Handler Invoked!\n");
    D3DLogPrintf("%s", kRule);
    D3DLogPrintf("Description:\n");
    switch (record->ExceptionCode)
    {
    case kSoftwareExceptionCode:
    {
        // RaiseSoftwareException puts the message pointer in the first argument. A record without
        // arguments, or with a null pointer, prints an empty text.
        const char* text = record->NumberParameters > 0
                               ? reinterpret_cast<const char*>(record->ExceptionInformation[0])
                               : nullptr;
        D3DLogPrintf("  KYV Software Exception: %s\n", text ? text : "");
        break;
    }
    case EXCEPTION_ACCESS_VIOLATION:
        D3DLogPrintf("  Access Violation: ");
        // For an access violation Windows stores the kind of access in element 0, where 0 is a
        // read, and the address in element 1.
        if (record->ExceptionInformation[0] != 0)
            D3DLogPrintf("Attempt to write address: 0x%08X\n", unsigned(record->ExceptionInformation[1]));
        else
            D3DLogPrintf("Attempt to read address: 0x%08X\n", unsigned(record->ExceptionInformation[1]));
        break;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
        D3DLogPrintf("  Floating Point Divide-By-Zero\n");
        break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        D3DLogPrintf("  Integer Divide-By-Zero\n");
        break;
    default:
        D3DLogPrintf("  Unknown Exception: code=0x%08X\n", unsigned(record->ExceptionCode));
        break;
    }
    D3DLogPrintf("%s", kRule);
}

// Needs s_SavedContext filled beforehand, which ExceptionFilter does. At most 64 frames are
// printed.
void DumpStack()
{
    StackFrameInfo frames[64];
    int count = WalkStack(&s_SavedContext, frames, 64);
    for (int i = 0; i < count; i++)
    {
        const StackFrameInfo& frame = frames[i];
        if (frame.module[0])
            D3DLogPrintf("  [%s]: ", frame.module);
        else
            D3DLogPrintf("  [Unknown Module]: ");
        // Falls back by how much is known of the frame: source file and line, then function plus
        // offset, then the bare address.
        if (frame.line > 0)
            D3DLogPrintf("%s(%i)\n", frame.sourceFile, frame.line);
        else if (frame.function[0])
            D3DLogPrintf("0x%016llx %s+0x%llx\n", (unsigned long long)frame.address, frame.function,
                         (unsigned long long)frame.offset);
        else
            D3DLogPrintf("0x%016llx\n", (unsigned long long)frame.address);
    }
    if (count == 0)
        D3DLogPrintf("  Unable to obtain call stack info.\n");
    D3DLogPrintf("%s", kRule);
}

int ExceptionFilter(EXCEPTION_POINTERS* pointers)
{
    DescribeException(pointers->ExceptionRecord);
    // Must come before DumpStack, which reads this copy. Without a context record the copy is
    // zeroed, so the context of an earlier exception is not dumped again.
    s_SavedContext = pointers->ContextRecord ? *pointers->ContextRecord : CONTEXT{};
    D3DLogPrintf("Stack Dump:\n");
    DumpStack();
    return pointers->ExceptionRecord->ExceptionCode == kSoftwareExceptionCode ? EXCEPTION_CONTINUE_EXECUTION
                                                                              : EXCEPTION_CONTINUE_SEARCH;
}

void RaiseSoftwareException(const char* message)
{
    // Flags of 0 make the exception continuable, which lets the filter resume execution after this
    // call.
    uintptr_t argument = reinterpret_cast<uintptr_t>(message);
    RaiseException(kSoftwareExceptionCode, 0, 1, &argument);
}

int SetExceptionSwitchA(int on)
{
    int previous = s_nSwitchA;
    s_nSwitchA = on;
    CountSwitch(previous != 0, on != 0);
    return previous;
}

bool SetExceptionSwitchB(bool on)
{
    bool previous = s_bSwitchB;
    s_bSwitchB = on;
    CountSwitch(previous, on);
    return previous;
}

int GetExceptionSwitchCount()
{
    return s_nSwitchesOn;
}

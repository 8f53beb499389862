// Structured-exception stand-in and stack walking of the platform layer.
//
// The first guarded call installs handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL), on an
// alternate stack so that a stack overflow is reported too. A fatal signal is turned into an exception
// record with the Windows code it stands for and handed to the innermost guard's filter; then, whatever
// the filter answers (a fault cannot be resumed), the default action of the signal is restored and the
// signal delivered again, so the process ends as it would have without the guard. Outside any guard the
// signal goes to whatever handled it before (the default action, or a sanitizer's report). The program's
// own software exception does not use a signal: RaiseException calls the active filter directly and
// returns when it answers "continue execution".
#pragma once

#include "platform/win32/types.h"

#include <cstddef>
#include <cstdint>

enum : DWORD
{
    EXCEPTION_ACCESS_VIOLATION = 0xC0000005u,
    EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du,
    EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008Eu,
    EXCEPTION_FLT_INEXACT_RESULT = 0xC000008Fu,
    EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u,
    EXCEPTION_FLT_OVERFLOW = 0xC0000091u,
    EXCEPTION_FLT_UNDERFLOW = 0xC0000093u,
    EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u,
    EXCEPTION_INT_OVERFLOW = 0xC0000095u,
    EXCEPTION_IN_PAGE_ERROR = 0xC0000006u,
    EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002u,
};

enum : int
{
    EXCEPTION_CONTINUE_EXECUTION = -1,
    EXCEPTION_CONTINUE_SEARCH = 0,
    EXCEPTION_EXECUTE_HANDLER = 1,
};

constexpr int EXCEPTION_MAXIMUM_PARAMETERS = 15;

struct EXCEPTION_RECORD
{
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    uintptr_t ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};

// The processor context of the faulting thread: the signal's machine context, or null when the
// exception was raised by software (the walk then starts at the caller).
struct CONTEXT
{
    void* pSignalContext; // ucontext_t* of the signal handler
};

struct EXCEPTION_POINTERS
{
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

using ExceptionFilterFn = int (*)(EXCEPTION_POINTERS* pointers);

// Runs `body(arg)` with `filter` as the filter of fatal exceptions. Guards nest; the innermost filter is
// asked. Returns the body's result.
int RunGuarded(int (*body)(void* arg), void* arg, ExceptionFilterFn filter);

// Raises a software exception with the given code and parameters through the active filter. Returns when
// the filter answers "continue execution"; otherwise the process is ended with SIGABRT.
void RaiseException(DWORD code, DWORD flags, DWORD numberOfArguments, const uintptr_t* arguments);

// ---- Stack walking -----------------------------------------------------------------------------------

struct StackFrameInfo
{
    uintptr_t address;   // the frame's program counter
    char module[256];    // file name of the module holding it, "" when unknown
    char function[256];  // demangled function name, "" when unknown
    uintptr_t offset;    // address minus the function's start, when the function is known
    char sourceFile[256];// source file, "" when unknown
    int line;            // source line, 0 when unknown
};

// Prepares symbol lookup (deferred; nothing is loaded until a frame is described). Returns false when the
// symbol engine cannot be used; walking then still yields addresses.
bool SymInitializeProcess();

// Walks the stack from the context (the signal's context, or the caller when it is null) and describes
// up to `maxFrames` frames. Returns the number of frames written. Safe to call from a signal handler as far
// as the unwinder allows.
int WalkStack(const CONTEXT* context, StackFrameInfo* frames, int maxFrames);

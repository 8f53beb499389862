// The crash report: when a fatal exception reaches the entry routine's guard, the exception is described
// in the log and the faulting thread's stack is dumped one frame a line.
#pragma once

#include "platform/dbghelp/dbghelp.h"

// The program's own software exception: reported, then execution continues after the raise.
constexpr DWORD kSoftwareExceptionCode = 0xA00;

// Records the process and thread and prepares symbol lookup; called once at start-up when
// "Game"/"LogExceptions" is on.
void InitStackDump();

// The guard's filter: writes the report and answers EXCEPTION_CONTINUE_EXECUTION for the software
// exception, EXCEPTION_CONTINUE_SEARCH for everything else (the process then ends as it would have).
int ExceptionFilter(EXCEPTION_POINTERS* pointers);

// The description block of the report.
void DescribeException(const EXCEPTION_RECORD* record);

// The stack block of the report, from the context saved by the filter.
void DumpStack();

// Raises the software exception with a message; returns once the report is written.
void RaiseSoftwareException(const char* message);

// Debug switches: set one and answer its previous state; a shared count tracks how many are on.
int SetExceptionSwitchA(int on);
bool SetExceptionSwitchB(bool on);
int GetExceptionSwitchCount();

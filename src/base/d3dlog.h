// The program's one diagnostic log, "logs\d3d.log", and the check of device and COM results.
//
// Every subsystem writes here (the file layer, resources, the crash report, the renderer, sound), so the
// log lives at the bottom of the library stack even though the renderer owns its format.
#pragma once

#include "platform/win32/types.h"

// Appends one printf-style line (the caller supplies the line break) to "logs\d3d.log", flushing it at
// once so the log is complete even after an abrupt end. The first line of a
// run starts the file anew with a banner. The text also goes to the debugger output.
void D3DLogPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Judges a device/COM result: logs "%s(%i): %s - %s\n" for every non-zero result and answers true
// only for a failure (negative result).
bool CheckHResult(HRESULT result, const char* sourceFile, int line);

// The enumerant name of a pixel format for log lines, "???" for formats without a name here.
const char* FormatName(DWORD format);

// Starts the next D3DLogPrintf as the first line of a run again (tests, and a fresh log per run).
void ResetD3DLog();

// CScriptSituation: a stored script command, saved with its code so that it can run later.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <vector>

class CResGFF;
struct CResStruct;

// CScriptSituation is responsible for the continuation of a script that deferred a command (a delayed
// command, an assigned action): the script's code, the address to resume at and the stack it had.
// Whoever holds one (an AI event of id 0, an action parameter of type 5) owns it and hands it to
// CVirtualMachine::RunScriptSituation, or frees it with DeleteScriptSituation when it is dropped.
//
// Until the interpreter exists a situation keeps its code, addresses and name but only the pointers of
// its stack, not the stack's cells.
class CScriptSituation
{
public:
    CScriptSituation() = default;
    ~CScriptSituation() = default;
    CScriptSituation(const CScriptSituation&) = delete;
    CScriptSituation& operator=(const CScriptSituation&) = delete;

    // The machine's stack pointer when the command was stored; saved and restored only.
    int32_t m_nStackSize = 0;
    // The address to resume at.
    int32_t m_nInstructionPointer = 0;
    // Saved and restored only.
    int32_t m_nSecondaryPointer = 0;
    // The script's code; empty when it is to be loaded again by name.
    std::vector<uint8_t> m_aCode;
    // The script's resource name.
    CQorString m_sName;
    // 1 when the code travels with the situation (situations read from a saved game).
    int32_t m_bCodeCarried = 0;
    // The stack's base and stack pointers and its size in cells, as saved.
    int32_t m_nStackBasePointer = 0;
    int32_t m_nStackPointer = 0;
    int32_t m_nStackTotalSize = 0;
};

// Destroys a situation; null is ignored.
void DeleteScriptSituation(CScriptSituation* pSituation);

// CDeferredScript: a script's continuation kept to run later (a delayed or assigned command), and the
// record of one nesting level of the running machine.
#pragma once

#include "base/qorstring.h"

#include <cstdint>
#include <memory>
#include <vector>

class CVirtualMachineStack;

// CDeferredScript is responsible for what a deferred action needs to run later: the script's code (or its
// name, to load it again), the address to resume at and the slice of the stack it had. Whoever holds one
// (an AI event of id 0, an action parameter of type 5) owns it and hands it to
// CVirtualMachine::RunDeferredScript, or frees it with DeleteDeferredScript when it is dropped. The machine
// also keeps one record per nesting level, holding that level's code and name.
class CDeferredScript
{
public:
    CDeferredScript();
    // Frees the stack slice, the code and the name.
    ~CDeferredScript();
    CDeferredScript(const CDeferredScript&) = delete;
    CDeferredScript& operator=(const CDeferredScript&) = delete;

    int32_t GetCodeSize() const { return int32_t(m_aCode.size()); }
    // Empties the record: no stack, no code, no name, every number 0.
    void Reset();

    // The owned stack slice; null when none.
    std::unique_ptr<CVirtualMachineStack> m_pStack;
    // The machine's stack pointer when the action was deferred; saved and restored, not used to run.
    int32_t m_nStackSize = 0;
    // The address to resume at.
    int32_t m_nInstructionPointer = 0;
    // Always 0 when stored; saved and restored only.
    int32_t m_nSecondaryPointer = 0;
    // The script's code; empty when it is to be loaded again by name.
    std::vector<uint8_t> m_aCode;
    // The script's resource name.
    CQorString m_sName;
    // 1 when the record carries its own code (deferred scripts read from a saved game).
    int32_t m_bCodeCarried = 0;
};

// Destroys a deferred script; null is ignored.
void DeleteDeferredScript(CDeferredScript* pScript);

// Shared fixture of the script machine tests: compiled scripts assembled from readable text into the scratch
// folder's "override" (found by name as resources of type 2010), and a machine whose implementer answers a
// few fake commands instead of the game's, so that the interpreter is tested on its own.
#pragma once

#include "base/qorres_fixture.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "writers/scriptassembler.h"

#include <memory>
#include <string>
#include <vector>

namespace scripttest
{

// The fake commands by number.
enum : int32_t
{
    // (string name) -> int: runs the named script on the running script's caller, pushes RunScript's result.
    FAKE_RUN_SCRIPT = 0,
    // (int value): appends the value to the recorded list.
    FAKE_RECORD = 1,
    // (action): captures the action as a deferred script and keeps it.
    FAKE_DEFER = 2,
    // () -> int: the machine's nesting level.
    FAKE_LEVEL = 3,
    // () -> int: runs the first kept deferred script, pushes RunDeferredScript's result.
    FAKE_RUN_DEFERRED = 4,
};

class FakeCommands : public CVirtualMachineCommands
{
public:
    void ReportScriptError(const CQorString& name, int32_t error) override
    {
        m_Errors.push_back({name.CStr(), error});
    }

    struct Error
    {
        std::string script;
        int32_t code = 0;
    };
    std::vector<Error> m_Errors;
    std::vector<int32_t> m_Recorded;
    std::vector<std::unique_ptr<CDeferredScript>> m_Deferred;

protected:
    void InstallCommands(CScriptCommandTable& table) override
    {
        table.Install(FAKE_RUN_SCRIPT, "RunScript", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            CVirtualMachine& vm = *commands.GetVirtualMachine();
            CQorString name;
            if (vm.PopString(name) == 0)
                return int32_t(VM_ERROR_POP_FAILED);
            const int32_t result = vm.RunScript(name.CStr(), commands.oidObjectRunScript, commands.m_bCallerValid);
            return vm.PushInteger(result) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
        });
        table.Install(FAKE_RECORD, "Record", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            int32_t value = 0;
            if (commands.GetVirtualMachine()->PopInteger(value) == 0)
                return int32_t(VM_ERROR_POP_FAILED);
            static_cast<FakeCommands&>(commands).m_Recorded.push_back(value);
            return 0;
        });
        table.Install(FAKE_DEFER, "Defer", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            CDeferredScript* pScript = nullptr;
            if (commands.GetVirtualMachine()->CaptureDeferredScript(&pScript) == 0)
                return int32_t(VM_ERROR_POP_FAILED);
            static_cast<FakeCommands&>(commands).m_Deferred.emplace_back(pScript);
            return 0;
        });
        table.Install(FAKE_LEVEL, "Level", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            CVirtualMachine& vm = *commands.GetVirtualMachine();
            return vm.PushInteger(vm.GetLevel()) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
        });
        table.Install(FAKE_RUN_DEFERRED, "RunDeferred", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            auto& kept = static_cast<FakeCommands&>(commands).m_Deferred;
            CVirtualMachine& vm = *commands.GetVirtualMachine();
            const int32_t result = kept.empty() ? 0 : vm.RunDeferredScript(kept.front().release(), 0xFFFFFFFFu, 0);
            if (!kept.empty())
                kept.erase(kept.begin());
            return vm.PushInteger(result) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
        });
    }
};

class ScriptTest : public restest::ResManTest
{
protected:
    void SetUp() override
    {
        restest::ResManTest::SetUp();
        m_vm.AttachCommands(&m_commands);
    }

    // Writes the compiled script "<name>" assembled from `source`, and lets the resource manager find it.
    void PutScript(const std::string& name, const std::string& source)
    {
        PutCompiled(name, veskwriters::AssembleScript(source));
    }
    // Writes the bytes as the compiled script "<name>", whatever they hold.
    void PutCompiled(const std::string& name, const veskwriters::Bytes& bytes)
    {
        Put("override/" + name + ".ncs", bytes);
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    }

    // Runs a script from the code of an assembly text with no caller; the interpreter's result.
    int32_t RunCode(const std::string& source)
    {
        PutScript("t_code", source);
        m_commands.m_Errors.clear();
        const int32_t ran = m_vm.RunScript("t_code", kNoObject, 0);
        return ran != 0 ? 0 : LastError();
    }
    // The error the last failed script reported, 0 when none did.
    int32_t LastError() const { return m_commands.m_Errors.empty() ? 0 : -m_commands.m_Errors.back().code; }

    // The int a script ran with one int left, or a marker when it left none.
    int32_t Result()
    {
        int32_t type = 0;
        int32_t value = 0;
        return m_vm.GetLastScriptResult(type, value) ? value : kNoResult;
    }

    static constexpr uint32_t kNoObject = 0xFFFFFFFFu;
    static constexpr int32_t kNoResult = 0x7EADBEEF;

    // The implementer outlives the machine: the machine's cells are destroyed through it.
    FakeCommands m_commands;
    CVirtualMachine m_vm;
};

} // namespace scripttest

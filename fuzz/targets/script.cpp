// Compiled scripts (2010 "ncs", "QCS V1.0") as the script machine loads and runs them: the byte code
// demanded through the resource manager and run on the machine's typed stack under its instruction budget,
// with a few commands of its own in place of the game's: running a script by name (itself, to any depth the
// machine allows), capturing an action as a deferred script and running it later, and recording a value.
#include "support/fuzzenv.h"

#include "base/resgff.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

class FuzzCommands : public CVirtualMachineCommands
{
public:
    std::vector<std::unique_ptr<CDeferredScript>> m_Deferred;

protected:
    void InstallCommands(CScriptCommandTable& table) override
    {
        table.Install(0, "RunScript", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            CVirtualMachine& vm = *commands.GetVirtualMachine();
            CQorString name;
            if (vm.PopString(name) == 0)
                return int32_t(VM_ERROR_POP_FAILED);
            const int32_t result = vm.RunScript(name.CStr(), commands.oidObjectRunScript, commands.m_bCallerValid);
            return vm.PushInteger(result) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
        });
        table.Install(1, "Record", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            int32_t value = 0;
            return commands.GetVirtualMachine()->PopInteger(value) ? 0 : int32_t(VM_ERROR_POP_FAILED);
        });
        table.Install(2, "Defer", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            CDeferredScript* script = nullptr;
            if (commands.GetVirtualMachine()->CaptureDeferredScript(&script) == 0)
                return int32_t(VM_ERROR_POP_FAILED);
            auto& kept = static_cast<FuzzCommands&>(commands).m_Deferred;
            if (kept.size() < 16)
                kept.emplace_back(script);
            else
                delete script;
            return 0;
        });
        table.Install(3, "Level", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            CVirtualMachine& vm = *commands.GetVirtualMachine();
            return vm.PushInteger(vm.GetLevel()) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
        });
        table.Install(4, "RunDeferred", [](CVirtualMachineCommands& commands, int32_t, int32_t) {
            auto& kept = static_cast<FuzzCommands&>(commands).m_Deferred;
            CVirtualMachine& vm = *commands.GetVirtualMachine();
            int32_t result = 0;
            if (!kept.empty())
            {
                CDeferredScript* script = kept.front().release();
                kept.erase(kept.begin());
                result = vm.RunDeferredScript(script, 0xFFFFFFFFu, 0);
            }
            return vm.PushInteger(result) ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
        });
    }
};

std::string SavedPath()
{
    return veskfuzz::ScratchFolder() + "/Scratch/deferred.gff";
}

// The deferred script saved into a GFF of its own, as a saved game's event holds it; the file is left at
// SavedPath() and its bytes returned.
std::vector<uint8_t> Saved(CVirtualMachine& vm, const CDeferredScript& script)
{
    CResGFF gff;
    CResStruct top;
    gff.CreateNew(&top, CQorString("GFF "));
    vm.SaveDeferredScript(&script, &gff, &top);
    uint8_t* buffer = nullptr;
    uint32_t size = 0;
    if (!gff.WriteToBuffer(&buffer, &size))
        veskfuzz::Fail("script", "a deferred script cannot be saved");
    std::vector<uint8_t> bytes(buffer, buffer + size);
    delete[] buffer;
    veskfuzz::WriteScratchFile("Scratch/deferred.gff", bytes.data(), bytes.size());
    return bytes;
}

struct Machine
{
    // The implementer outlives the machine: the machine's cells are destroyed through it.
    FuzzCommands commands;
    CVirtualMachine vm;
    Machine() { vm.AttachCommands(&commands); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzz", "ncs", data, size);
    static Machine* s_machine = new Machine;
    s_machine->vm.RunScript("fuzz", 0xFFFFFFFFu, 0);
    int32_t type = 0;
    int32_t value = 0;
    s_machine->vm.GetLastScriptResult(type, value);
    // Deferred actions are saved with the game and run later, each from a fresh start, as the game's
    // delayed commands do (a few: each may defer another).
    for (int runs = 0; runs < 8 && !s_machine->commands.m_Deferred.empty(); ++runs)
    {
        std::unique_ptr<CDeferredScript> script = std::move(s_machine->commands.m_Deferred.front());
        s_machine->commands.m_Deferred.erase(s_machine->commands.m_Deferred.begin());
        const std::vector<uint8_t> saved = Saved(s_machine->vm, *script);
        CResGFF gff;
        if (gff.GetFileData(CQorString(SavedPath().c_str())) != GFF_FILEDATA_OK)
            veskfuzz::Fail("script", "a saved deferred script does not read back");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        CDeferredScript* loaded = nullptr;
        s_machine->vm.LoadDeferredScript(&loaded, &gff, &top);
        std::unique_ptr<CDeferredScript> reloaded(loaded);
        if (Saved(s_machine->vm, *reloaded) != saved)
            veskfuzz::Fail("script", "a deferred script saves differently once loaded back");
        s_machine->vm.RunDeferredScript(reloaded.release(), 0xFFFFFFFFu, 0);
    }
    s_machine->commands.m_Deferred.clear();
    return 0;
}

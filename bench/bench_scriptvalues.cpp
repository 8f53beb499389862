// String and math commands from byte code next to the same operations in plain C++, in one run.
//
// Each script calls one command 1,000 times in a loop (about 9 instructions a call, well inside one run's
// budget) and drops its result; the machine runs it as a stored deferred script with the game's own command
// table. The plain loops make the same calls on the same values: the difference per call is what the
// interpreter, the typed stack and the command dispatch cost. Items are calls.
#include "base/qorbase.h"
#include "base/qorstring.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "writers/scriptassembler.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

constexpr int32_t kCallsPerRun = 1000;

// The loop around one command call whose arguments are pushed by `push` and whose one-cell result is dropped.
std::string Loop(const std::string& push, int32_t command, int32_t arguments)
{
    return "    PushConstant int " + std::to_string(kCallsPerRun) + "\n" +
           "loop:\n"
           "    LoadFromStack -4 4\n"
           "    JumpIfZero done\n" +
           push + "    CallCommand " + std::to_string(command) + " " + std::to_string(arguments) + "\n" +
           "    MoveStackPointer -4\n"
           "    DecrementStackInt int -4\n"
           "    Jump loop\n"
           "done:\n"
           "    MoveStackPointer -4\n"
           "    Return\n";
}

const char* const kText = "reed marsh ferry crossing";

// The base services the random command draws from; made once for the program.
void EnsureBase()
{
    static CQorBase* s_pBase = nullptr;
    if (s_pBase == nullptr)
    {
        s_pBase = new CQorBase(nullptr);
        g_pQorBase = s_pBase;
    }
}

void RunScript(benchmark::State& state, const std::string& source)
{
    EnsureBase();
    CVirtualMachineCommands commands;
    CVirtualMachine vm;
    vm.AttachCommands(&commands);
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
    for (auto _ : state)
    {
        CDeferredScript* pScript = new CDeferredScript;
        pScript->m_aCode.assign(code.begin(), code.end());
        pScript->m_bCodeCarried = 1;
        pScript->m_sName = "bench";
        if (vm.RunDeferredScript(pScript, 0xFFFFFFFFu, 0) != 1)
        {
            state.SkipWithError("the script did not run to its end");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_ScriptGetSubString(benchmark::State& state)
{
    RunScript(state, Loop("    PushConstant int 5\n    PushConstant int 5\n    PushConstant string \"" +
                              std::string(kText) + "\"\n",
                          65, 3));
}
BENCHMARK(BM_ScriptGetSubString)->Unit(benchmark::kMicrosecond);

void BM_PlainGetSubString(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCallsPerRun; ++i)
        {
            const CQorString text(kText);
            CQorString part = text.SubString(5, 5);
            benchmark::DoNotOptimize(part);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_PlainGetSubString)->Unit(benchmark::kMicrosecond);

void BM_ScriptFloatToString(benchmark::State& state)
{
    RunScript(state,
              Loop("    PushConstant int 3\n    PushConstant int 8\n    PushConstant float 3.14159\n", 3, 3));
}
BENCHMARK(BM_ScriptFloatToString)->Unit(benchmark::kMicrosecond);

void BM_PlainFloatToString(benchmark::State& state)
{
    float value = 3.14159f;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCallsPerRun; ++i)
        {
            benchmark::DoNotOptimize(value);
            CQorString text;
            text.Format("%8.03f", double(value));
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_PlainFloatToString)->Unit(benchmark::kMicrosecond);

void BM_ScriptRandom(benchmark::State& state)
{
    RunScript(state, Loop("    PushConstant int 100\n", 0, 1));
}
BENCHMARK(BM_ScriptRandom)->Unit(benchmark::kMicrosecond);

void BM_PlainRandom(benchmark::State& state)
{
    EnsureBase();
    int32_t n = 100;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kCallsPerRun; ++i)
        {
            benchmark::DoNotOptimize(n);
            int32_t value = g_pQorBase->Random() % n;
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}
BENCHMARK(BM_PlainRandom)->Unit(benchmark::kMicrosecond);

} // namespace

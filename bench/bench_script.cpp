// The script machine against Lua 5.4 on the same two programs, and the posting rate of deferred commands.
//
// Each program is sized to fit one run's instruction budget (131,071 instructions): an integer loop that sums
// 0..9,999 (about 110,000 instructions) and the naive recursive Fibonacci of 18 (8,361 calls, about 84,000
// instructions). The machine runs the assembled byte code as a stored deferred script, which resets the
// budget and needs no resource; Lua runs the same program as a chunk compiled once. The ratio of the two
// times is the figure. DelayCommand is measured in the running sample game: one script posts 1,000 delayed
// actions on the player, and the queue is emptied after each run.
#include "benchgame.h"

#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "writers/scriptassembler.h"

#include <benchmark/benchmark.h>
#include <lua5.4/lua.hpp>

namespace
{

constexpr const char* kLoopSource = R"(
    PushConstant int 0          ; sum
    PushConstant int 0          ; i
loop:
    LoadFromStack -4 4
    PushConstant int 10000
    Less int int
    JumpIfZero done
    LoadFromStack -8 4          ; sum
    LoadFromStack -8 4          ; i
    Add int int
    StoreToStack -12 4          ; sum := sum + i
    MoveStackPointer -4
    IncrementStackInt int -4    ; i := i + 1
    Jump loop
done:
    MoveStackPointer -4
    CallCommand 0 1             ; report the sum
    Return
)";
constexpr int32_t kLoopResult = 49995000;

constexpr const char* kFibonacciSource = R"(
    PushConstant int 18
    CallSubroutine fib
    CallCommand 0 1             ; report fib(18)
    Return
fib:                            ; n on top; replaced by fib(n)
    LoadFromStack -4 4
    PushConstant int 2
    Less int int
    JumpIfZero recurse
    Return
recurse:
    LoadFromStack -4 4
    PushConstant int 1
    Subtract int int
    CallSubroutine fib          ; n fib(n-1)
    LoadFromStack -8 4
    PushConstant int 2
    Subtract int int
    CallSubroutine fib          ; n fib(n-1) fib(n-2)
    Add int int
    KeepStackRange 8 4 4        ; the sum over n
    Return
)";
constexpr int32_t kFibonacciResult = 2584;

constexpr const char* kLuaLoop = "local s, i = 0, 0 while i < 10000 do s = s + i i = i + 1 end return s";
constexpr const char* kLuaFibonacci =
    "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end return fib(18)";

// The only command: (int value) records the program's answer.
class ReportingCommands : public CVirtualMachineCommands
{
public:
    int32_t m_nReported = 0;

protected:
    void InstallCommands(CScriptCommandTable& table) override
    {
        table.Install(0, "Report",
                      [](CVirtualMachineCommands& commands, int32_t, int32_t)
                      {
                          return commands.GetVirtualMachine()->PopInteger(
                                     static_cast<ReportingCommands&>(commands).m_nReported)
                                     ? 0
                                     : int32_t(VM_ERROR_POP_FAILED);
                      });
    }
};

// Runs the byte code once from its start, as a deferred script that carries it.
int32_t RunOnce(CVirtualMachine& vm, const veskwriters::Bytes& code)
{
    CDeferredScript* pScript = new CDeferredScript;
    pScript->m_aCode.assign(code.begin(), code.end());
    pScript->m_bCodeCarried = 1;
    pScript->m_sName = "bench";
    return vm.RunDeferredScript(pScript, 0xFFFFFFFFu, 0);
}

void RunMachine(benchmark::State& state, const char* source, int32_t expected)
{
    ReportingCommands commands;
    CVirtualMachine vm;
    vm.AttachCommands(&commands);
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
    for (auto _ : state)
    {
        if (RunOnce(vm, code) != 1 || commands.m_nReported != expected)
        {
            state.SkipWithError("the script did not give its answer");
            break;
        }
    }
}

void RunLua(benchmark::State& state, const char* source, int32_t expected)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, source) != LUA_OK)
    {
        state.SkipWithError("the Lua chunk did not compile");
        lua_close(L);
        return;
    }
    for (auto _ : state)
    {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_tointeger(L, -1) != expected)
        {
            state.SkipWithError("the Lua chunk did not give its answer");
            break;
        }
        lua_pop(L, 1);
    }
    lua_close(L);
}

void BM_ScriptIntegerLoop(benchmark::State& state)
{
    RunMachine(state, kLoopSource, kLoopResult);
}
BENCHMARK(BM_ScriptIntegerLoop)->Unit(benchmark::kMicrosecond);

void BM_LuaIntegerLoop(benchmark::State& state)
{
    RunLua(state, kLuaLoop, kLoopResult);
}
BENCHMARK(BM_LuaIntegerLoop)->Unit(benchmark::kMicrosecond);

void BM_ScriptFibonacci18(benchmark::State& state)
{
    RunMachine(state, kFibonacciSource, kFibonacciResult);
}
BENCHMARK(BM_ScriptFibonacci18)->Unit(benchmark::kMicrosecond);

void BM_LuaFibonacci18(benchmark::State& state)
{
    RunLua(state, kLuaFibonacci, kFibonacciResult);
}
BENCHMARK(BM_LuaFibonacci18)->Unit(benchmark::kMicrosecond);

// ---- DelayCommand in the running sample game
// ----------------------------------------------------------------------

// 1,000 times DelayCommand(1.5) of an action that does nothing, from a script on the player.
constexpr int32_t kPostsPerRun = 1000;
constexpr const char* kDelaySource = R"(
    PushConstant int 1000
loop:
    LoadFromStack -4 4
    JumpIfZero done
    MarkResumePoint action
    PushConstant float 1.5
    CallCommand 7 2
    DecrementStackInt int -4
    Jump loop
done:
    MoveStackPointer -4
    Return
action:
    Return
)";

void BM_DelayCommandPosting(benchmark::State& state)
{
    // The timed part draws no frame: the device may keep filling cleared memory as it does by default.
    static benchgame::SampleGame game(benchgame::SampleGameOptions{.fillsClearedMemory = true});
    if (!game.Started())
    {
        state.SkipWithError("the sample game could not be started");
        return;
    }
    CVirtualMachine& vm = *g_pAppBase->m_pVirtualMachine;
    CAIMaster& master = *g_pAppBase->m_pAIMaster;
    const uint32_t player = g_pAppBase->m_pCampaign->GetPlayerCreature()->GetObjectId();
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(kDelaySource);
    master.Clear();
    for (auto _ : state)
    {
        CDeferredScript* pScript = new CDeferredScript;
        pScript->m_aCode.assign(code.begin(), code.end());
        pScript->m_bCodeCarried = 1;
        if (vm.RunDeferredScript(pScript, player, 1) != 1 || master.GetEventCount() != kPostsPerRun)
        {
            state.SkipWithError("the script did not post its delayed actions");
            break;
        }
        state.PauseTiming();
        master.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPostsPerRun);
}
BENCHMARK(BM_DelayCommandPosting)->Unit(benchmark::kMicrosecond);

} // namespace

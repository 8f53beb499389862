// Guards, fatal-signal translation and stack walking.
//
// The signal handler runs on an alternate stack (a stack overflow still gets its report) and reads only
// thread-local plain data, so it needs no lock and allocates nothing before the filter runs.
#include "platform/dbghelp/dbghelp.h"

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <mutex>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace
{

constexpr int kMaxGuards = 64;
constexpr size_t kAltStackSize = 256 * 1024;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The filters of the guards this thread is inside, innermost last. While a filter runs, `t_visible`
// stops below it, so an exception raised by the filter itself goes to the guard around it.
__attribute__((tls_model("initial-exec"))) thread_local ExceptionFilterFn t_filters[kMaxGuards];
__attribute__((tls_model("initial-exec"))) thread_local int t_depth = 0;
__attribute__((tls_model("initial-exec"))) thread_local int t_visible = 0;

struct sigaction g_previous[4];
std::once_flag g_installOnce;

int SignalSlot(int sig)
{
    for (int i = 0; i < 4; i++)
        if (kFatalSignals[i] == sig)
            return i;
    return -1;
}

// The alternate signal stack of a thread that entered a guard; given back when the thread ends.
struct AltStack
{
    void* memory = nullptr;
    ~AltStack()
    {
        if (!memory)
            return;
        stack_t current;
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == memory)
        {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(memory, kAltStackSize);
    }
};
thread_local AltStack t_altStack;

void EnsureAltStack()
{
    if (t_altStack.memory)
        return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackSize)
        return; // someone (a sanitizer) set a large enough one already
    void* memory = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0)
    {
        munmap(memory, kAltStackSize);
        return;
    }
    t_altStack.memory = memory;
}

DWORD CodeForSignal(int sig, const siginfo_t* info)
{
    switch (sig)
    {
    case SIGSEGV:
    case SIGBUS:
        return EXCEPTION_ACCESS_VIOLATION;
    case SIGILL:
        return EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
        switch (info->si_code)
        {
        case FPE_FLTDIV:
            return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTOVF:
            return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
            return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTINV:
        case FPE_FLTSUB:
            return EXCEPTION_FLT_INVALID_OPERATION;
        default:
            return EXCEPTION_INT_DIVIDE_BY_ZERO; // FPE_INTDIV, and a SIGFPE sent by a process
        }
    default:
        return 0;
    }
}

// Ends the handling of a fatal signal: the given disposition is put back and the signal delivered again.
// A fault raised by the processor is simply repeated when the handler returns; a signal sent by a
// process is raised anew (it stays pending until the handler returns).
void Redeliver(int sig, const siginfo_t* info, const struct sigaction* disposition)
{
    sigaction(sig, disposition, nullptr);
    if (info->si_code <= 0)
        raise(sig);
}

void FatalSignalHandler(int sig, siginfo_t* info, void* signalContext)
{
    const int savedErrno = errno;
    const int slot = SignalSlot(sig);
    const int visible = t_visible;
    ExceptionFilterFn filter = visible > 0 ? t_filters[std::min(visible, kMaxGuards) - 1] : nullptr;
    if (!filter)
    {
        // Outside any guard: whatever handled the signal before (the default action, or a sanitizer's
        // report) handles it now.
        Redeliver(sig, info, &g_previous[slot]);
        errno = savedErrno;
        return;
    }

    EXCEPTION_RECORD record{};
    record.ExceptionCode = CodeForSignal(sig, info);
    auto* uc = static_cast<ucontext_t*>(signalContext);
#if defined(__x86_64__)
    record.ExceptionAddress = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_RIP]);
#endif
    if (sig == SIGSEGV || sig == SIGBUS)
    {
        record.NumberParameters = 2;
        if (info->si_code > 0)
        {
#if defined(__x86_64__)
            // Bit 1 of the page-fault error code is set for a write.
            record.ExceptionInformation[0] = (uc->uc_mcontext.gregs[REG_ERR] & 2) ? 1 : 0;
#endif
            record.ExceptionInformation[1] = reinterpret_cast<uintptr_t>(info->si_addr);
        }
    }
    CONTEXT context{signalContext};
    EXCEPTION_POINTERS pointers{&record, &context};

    t_visible = visible - 1;
    filter(&pointers);
    // A fault cannot be resumed: whatever the filter answered, the process ends as without the guard.
    struct sigaction defaultAction
    {
    };
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    Redeliver(sig, info, &defaultAction);
    errno = savedErrno;
}

void InstallHandlers()
{
    struct sigaction action
    {
    };
    action.sa_sigaction = FatalSignalHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 4; i++)
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
}

// Pushes a filter for the life of a guarded call.
class CGuardScope
{
public:
    explicit CGuardScope(ExceptionFilterFn filter)
    {
        if (t_depth < kMaxGuards)
            t_filters[t_depth] = filter;
        t_depth++;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t_visible = t_depth;
    }
    ~CGuardScope()
    {
        t_depth--;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t_visible = t_depth;
    }
    CGuardScope(const CGuardScope&) = delete;
    CGuardScope& operator=(const CGuardScope&) = delete;
};

// Lowers the visible guards while a filter runs, and restores them even when the filter throws.
class CFilterScope
{
public:
    explicit CFilterScope(int visible) : m_nVisible(visible) { t_visible = visible - 1; }
    ~CFilterScope() { t_visible = m_nVisible; }
    CFilterScope(const CFilterScope&) = delete;
    CFilterScope& operator=(const CFilterScope&) = delete;

private:
    int m_nVisible;
};

// Demangling output buffer, made once by SymInitializeProcess so that a crash report needs no
// allocation unless a name is longer than it.
char* g_demangleBuffer = nullptr;
size_t g_demangleSize = 0;
std::mutex g_symbolMutex;
char g_exeName[256] = "";

const char* BaseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

void CopyText(char* out, size_t size, const char* text)
{
    size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void DescribeFrame(StackFrameInfo& frame, unw_cursor_t& cursor, bool exactAddress)
{
    // A return address points after the call; look it up one byte earlier so it lands inside the caller.
    uintptr_t lookup = exactAddress || frame.address == 0 ? frame.address : frame.address - 1;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(lookup), &info))
    {
        // The main program may be listed without a file name.
        const char* file = info.dli_fname && *info.dli_fname ? BaseName(info.dli_fname) : g_exeName;
        CopyText(frame.module, sizeof(frame.module), file);
    }

    char mangled[256];
    unw_word_t offset = 0;
    int result = unw_get_proc_name(&cursor, mangled, sizeof(mangled), &offset);
    if (result != 0 && result != -UNW_ENOMEM) // ENOMEM: the name was cut to the buffer
        return;
    mangled[sizeof(mangled) - 1] = '\0';
    frame.offset = uintptr_t(offset);
    const char* name = mangled;
    if (g_demangleBuffer)
    {
        int status = -1;
        size_t length = g_demangleSize;
        char* demangled = abi::__cxa_demangle(mangled, g_demangleBuffer, &length, &status);
        if (status == 0 && demangled)
        {
            g_demangleBuffer = demangled; // grown by realloc when the name was longer
            g_demangleSize = std::max(g_demangleSize, length);
            name = demangled;
        }
    }
    CopyText(frame.function, sizeof(frame.function), name);
}

} // namespace

int RunGuarded(int (*body)(void* arg), void* arg, ExceptionFilterFn filter)
{
    std::call_once(g_installOnce, InstallHandlers);
    EnsureAltStack();
    CGuardScope scope(filter);
    return body(arg);
}

void RaiseException(DWORD code, DWORD flags, DWORD numberOfArguments, const uintptr_t* arguments)
{
    EXCEPTION_RECORD record{};
    record.ExceptionCode = code;
    record.ExceptionFlags = flags;
    record.ExceptionAddress = __builtin_return_address(0);
    record.NumberParameters = std::min<DWORD>(numberOfArguments, EXCEPTION_MAXIMUM_PARAMETERS);
    if (arguments)
        std::copy(arguments, arguments + record.NumberParameters, record.ExceptionInformation);
    CONTEXT context{nullptr};
    EXCEPTION_POINTERS pointers{&record, &context};

    const int visible = t_visible;
    ExceptionFilterFn filter = visible > 0 ? t_filters[std::min(visible, kMaxGuards) - 1] : nullptr;
    if (filter)
    {
        CFilterScope scope(visible);
        if (filter(&pointers) == EXCEPTION_CONTINUE_EXECUTION)
            return;
    }
    std::abort();
}

bool SymInitializeProcess()
{
    std::lock_guard<std::mutex> lock(g_symbolMutex);
    if (!g_demangleBuffer)
    {
        g_demangleSize = 1024;
        g_demangleBuffer = static_cast<char*>(std::malloc(g_demangleSize));
        if (!g_demangleBuffer)
            g_demangleSize = 0;
        char path[1024];
        ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
        if (n > 0)
        {
            path[n] = '\0';
            CopyText(g_exeName, sizeof(g_exeName), BaseName(path));
        }
    }
    return true;
}

int WalkStack(const CONTEXT* context, StackFrameInfo* frames, int maxFrames)
{
    if (!frames || maxFrames <= 0)
        return 0;
    unw_context_t uc;
    unw_cursor_t cursor;
    const bool fromSignal = context && context->pSignalContext;
    if (fromSignal)
    {
        // On x86-64 the unwinder's context is the signal's ucontext itself.
        std::memcpy(&uc, context->pSignalContext, sizeof(uc));
        if (unw_init_local2(&cursor, &uc, UNW_INIT_SIGNAL_FRAME) != 0)
            return 0;
    }
    else
    {
        if (unw_getcontext(&uc) != 0 || unw_init_local(&cursor, &uc) != 0)
            return 0;
        if (unw_step(&cursor) <= 0) // start at the caller, not here
            return 0;
    }

    int count = 0;
    do
    {
        unw_word_t ip = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
            break;
        StackFrameInfo& frame = frames[count];
        std::memset(&frame, 0, sizeof(frame));
        frame.address = uintptr_t(ip);
        DescribeFrame(frame, cursor, fromSignal && count == 0);
        count++;
    } while (count < maxFrames && unw_step(&cursor) > 0);
    return count;
}

// Helpers for tests that fail a write at every step: the faults to try, their names, and a guard that
// leaves the file layer's write seam as it found it.
#pragma once

#include "platform/win32/writeseam.h"

#include <cstdint>
#include <string>

namespace vesktest
{

inline constexpr PlatformWriteFault kWriteFaults[] = {PlatformWriteFault::Error, PlatformWriteFault::ShortWrite,
                                                      PlatformWriteFault::Stop};

inline const char* WriteFaultName(PlatformWriteFault fault)
{
    switch (fault)
    {
    case PlatformWriteFault::None:
        return "none";
    case PlatformWriteFault::Error:
        return "error";
    case PlatformWriteFault::ShortWrite:
        return "short write";
    case PlatformWriteFault::Stop:
        return "stop";
    }
    return "?";
}

// Resets the seam when made and when it goes, so a failing test leaves no fault armed behind it.
class ScopedWriteSeam
{
public:
    ScopedWriteSeam() { ResetPlatformWriteSeam(); }
    ~ScopedWriteSeam() { ResetPlatformWriteSeam(); }
    ScopedWriteSeam(const ScopedWriteSeam&) = delete;
    ScopedWriteSeam& operator=(const ScopedWriteSeam&) = delete;

    // Counts the steps from here.
    void Reset() { ResetPlatformWriteSeam(); }
    // Counts from here and fails step `step` with `fault`.
    void Arm(uint64_t step, PlatformWriteFault fault)
    {
        ResetPlatformWriteSeam();
        ArmPlatformWriteFault(step, fault);
    }
    uint64_t Steps() const { return GetPlatformWriteStepCount(); }
    bool Stopped() const { return IsPlatformWriteStopped(); }
    // "<fault> at step <n> (<what the step was>)", for messages.
    static std::string Describe(PlatformWriteFault fault, uint64_t step)
    {
        return std::string(WriteFaultName(fault)) + " at step " + std::to_string(step) + " (" +
               GetPlatformWriteFaultDescription() + ")";
    }
};

} // namespace vesktest

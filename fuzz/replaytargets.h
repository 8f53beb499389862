// The fuzz targets the replay driver holds. Each target's source defines LLVMFuzzerTestOneInput, as
// libFuzzer wants it; for the replay program the build renames that function per target (VeskFuzz_<name>)
// and generates this table, so one program links every target.
#pragma once

#include <cstddef>
#include <cstdint>

using FuzzTargetFunction = int (*)(const uint8_t* data, size_t size);

struct FuzzTargetEntry
{
    const char* name;
    FuzzTargetFunction function;
};

extern const FuzzTargetEntry g_aFuzzTargets[];
extern const size_t g_nFuzzTargetCount;

// Letter tables ("LTR " "V1.0", 2036 "ltr": cumulative probabilities of a name's letters by position and by
// the two letters before) as the character screens load a category's tables to make random names: the
// header and size checked and the nine tables copied, then a few names drawn through them.
#include "support/fuzzenv.h"

#include "frontend/namegenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzz", "ltr", data, size);
    CNameGenerator names;
    // A fixed sequence, so an input always draws the same names.
    uint32_t state = 12345;
    names.m_fnRandom = [&state] {
        state = state * 214013u + 2531011u;
        return int32_t((state >> 16) & 0x7fff);
    };
    if (!names.LoadTables("fuzz"))
        return 0;
    for (int i = 0; i < 8; ++i)
        names.Generate();
    return 0;
}

// Compiled fighting-style blocks as the style loaders meet them: the input served as the data resources
// "MAI_0" (moves) and "AAI_0" (animation records) of a style-source row without tables, loaded by a style
// storage, then every move and record asked for.
#include "support/fuzzenv.h"

#include "combat/stylestorage.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::EnsureResourceManager();
    veskfuzz::PutOverrideResource("MAI_0", "pvd", data, size);
    veskfuzz::PutOverrideResource("AAI_0", "pvd", data, size);
    {
        CStyleStorage storage;
        storage.Load(0, 1, CQorString("fuzz"), CStyleSourceContext{});
        int64_t sum = 0;
        for (int32_t i = 0; i < storage.GetMoveCount(); ++i)
            sum += storage.GetMove(i).m_nAnimIndex;
        const CStyleAnimStorage* anims = storage.GetAnimStorage();
        for (int32_t i = -1; i <= anims->GetCount(); ++i)
            sum += anims->GetAnim(i)->m_sAnimName.GetLength() + anims->GetAnim(i)->m_sHitScript.GetLength();
        if (sum == -1)
            return 1;
    }
    veskfuzz::RemoveOverrideResource("MAI_0", "pvd");
    veskfuzz::RemoveOverrideResource("AAI_0", "pvd");
    return 0;
}

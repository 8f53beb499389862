// Sound-set pairs: counted sound and wave banks of the creatures' sound sets, loaded from "soundsets\".
// A set nobody holds stays loaded until another set needs its slot.
#include "platform/win32/system.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/wavebank.h"

namespace
{
// A released set may be replaced once it has been unused this long.
constexpr uint64_t kReuseMicroseconds = 10000;

uint64_t NowMicroseconds()
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return frequency.QuadPart > 0 ? uint64_t(counter.QuadPart) * 1000000u / uint64_t(frequency.QuadPart) : 0;
}
} // namespace

void CQorSound::LoadSoundSet(const CQorString& name, CSoundSetHandle** handle)
{
    if (!handle || name.IsEmpty())
        return;
    const CQorString lower = name.LowerCase();
    const uint64_t now = NowMicroseconds();
    int32_t reusable = -1;
    for (int32_t i = 0; i < m_aSoundSets.GetCount(); ++i)
    {
        CSoundSetHandle* pair = m_aSoundSets[i];
        if (pair && pair->pBank && pair->pBank->m_sName == lower)
        {
            pair->nRefs++;
            *handle = pair;
            return;
        }
        if (!pair || (pair->nRefs == 0 && now - pair->nReleaseTime >= kReuseMicroseconds))
            reusable = i;
    }
    auto* pair = new CSoundSetHandle;
    if (!pair->Load(lower))
    {
        delete pair;
        *handle = nullptr;
        return;
    }
    pair->nRefs = 1;
    if (reusable >= 0)
    {
        delete m_aSoundSets[reusable];
        m_aSoundSets[reusable] = pair;
    }
    else
    {
        m_aSoundSets.Add(pair);
    }
    *handle = pair;
}

void CQorSound::ReleaseSoundSet(CSoundSetHandle** handle)
{
    if (!handle || !*handle)
        return;
    if ((*handle)->nRefs != 0)
    {
        (*handle)->nRefs--;
        (*handle)->nReleaseTime = NowMicroseconds();
    }
    *handle = nullptr;
}

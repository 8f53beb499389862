// What the sound targets share: the sound manager over the scratch folder's "Sound" folder, made from a cue
// sheet the target writes first, with the voice layer on the null sound device.
#pragma once

#include "support/fuzzenv.h"

#include "sound/qorsound.h"

namespace veskfuzz
{

// Makes the sound manager again from the cue sheet now in "Sound/cuesheet.txt"; true when it is on
// (g_pSound then points at it; it is deleted by the next call).
inline bool RestartSound()
{
    EnsureResourceManager();
    delete g_pSound;
    g_pSound = nullptr;
    CQorSound* sound = new CQorSound;
    if (!sound->IsOn())
    {
        delete sound;
        return false;
    }
    g_pSound = sound;
    return true;
}

} // namespace veskfuzz

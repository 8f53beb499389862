// Lip-sync tables of spoken lines as the game loads a line's face track: the same bytes as lip-sync text
// (3004 "lip") and as its binary form (3028 "bip"), each demanded through the resource manager by its
// holder and built into key bytes and angles, then made into the facial track a talking creature plays
// (its keys spread over the line's timing, every key's bytes and angles copied).
#include "support/fuzzenv.h"

#include "base/lipfile.h"
#include "creatures/creaturefaces.h"
#include "scene/facialtrack.h"

namespace
{

// A talking creature's track carries six face-pose bytes a key (three pose and weight pairs).
constexpr int32_t kWeightsPerKey = 6;

template <class Holder> void Play(const char* name)
{
    Holder holder;
    if (!holder.Load(CResRef(name)))
        return;
    const int32_t frames = holder.GetFrameCount();
    if (frames <= 0 || !holder.GetKeys() || !holder.GetAngles())
        return;
    const CFaceWeightTiming timing = FaceWeightTrackTiming(frames);
    FacialTrackInstance track(nullptr, timing.m_aTimes.data(), holder.GetKeys(), holder.GetAngles(), frames,
                              timing.m_fSeconds, kWeightsPerKey, 0, 0);
    if (track.count != frames)
        veskfuzz::Fail("lips", "a loaded table does not make a track of its frames");
    holder.Unload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    veskfuzz::PutOverrideResource("fuzz", "lip", data, size);
    veskfuzz::PutOverrideResource("fuzz", "bip", data, size);
    Play<CLipFile>("fuzz");
    Play<CBipFile>("fuzz");
    return 0;
}

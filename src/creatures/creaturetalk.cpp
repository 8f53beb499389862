// A talking creature: a spoken line's lip-sync table becomes a facial track on its models.
#include "base/lipfile.h"
#include "creatures/creature.h"
#include "creatures/creaturefaces.h"
#include "objects/animbase.h"

namespace
{
// Ends the running talk and, with keys, starts the table's; 1 when a track started.
template <class TTrack> int32_t PlayWeightTrack(CCreature& creature, const TTrack& track)
{
    CAnimBase* pBase = creature.GetAnimBase();
    if (pBase == nullptr)
        return 0;
    const int32_t cutscene = (creature.GetFlags() & OBJECT_FLAG_STUNT_MODEL) != 0 ? 1 : 0;
    pBase->PlayTalk(nullptr, nullptr, nullptr, 0, 0.0f, cutscene);
    const int32_t frames = track.GetFrameCount();
    if (!track.IsLoaded() || frames <= 0 || track.GetKeys() == nullptr || track.GetAngles() == nullptr)
        return 0;
    const CFaceWeightTiming timing = FaceWeightTrackTiming(frames);
    pBase->PlayTalk(timing.m_aTimes.data(), track.GetKeys(), track.GetAngles(), frames, timing.m_fSeconds,
                    cutscene);
    return 1;
}
} // namespace

int32_t CCreature::PlayFaceWeightTrack(const CLipFile* pLip, const CBipFile* pBip)
{
    if (pLip != nullptr)
        return PlayWeightTrack(*this, *pLip);
    if (pBip != nullptr)
        return PlayWeightTrack(*this, *pBip);
    return 0;
}

void CCreature::StopFaceWeightTrack()
{
    if (CAnimBase* pBase = GetAnimBase())
        pBase->PlayTalk(nullptr, nullptr, nullptr, 0, 0.0f, (GetFlags() & OBJECT_FLAG_STUNT_MODEL) != 0 ? 1 : 0);
}

/*
 * Picks face animations by emotion number and plays them on the head's channels, and separately
 * works out the frame times that a talk track is played with.
 */
#include "creatures/creaturefaces.h"

#include "creatures/creature.h"
#include "objects/animbase.h"

namespace
{
// Indexed by emotion number, so the order must not change.
const char* const kFaceAnimations[kFaceAnimationCount] = {"facenrm",   "faceangry",  "facehappy",
                                                          "facesad",   "facescared", "faceslutty"};
// Play flags of a face: looping on the head's own channel.
constexpr uint32_t kFacePlayFlags = 0x48;
constexpr uint32_t kAllFacesPlayFlags = 0x80;
constexpr float kWeightTrackFramesPerSecond = 30.0f;
} // namespace

const char* FaceAnimationName(int32_t emotion)
{
    if (emotion < 1 || emotion > 5)
        return kFaceAnimations[0];
    return kFaceAnimations[emotion];
}

int32_t PlayCreatureEmotion(CCreature& creature, int32_t emotion)
{
    CAnimBase* pBase = creature.GetAnimBase();
    CAnimChannels* pHead = pBase != nullptr ? pBase->GetChannels(CANIMBASE_CREATURE_HEAD) : nullptr;
    if (pHead == nullptr)
        return 0;
    if (emotion == kEmotionAllFaces)
    {
        int32_t played = 0;
        // The results are combined with OR, so one face that fails neither stops the others nor
        // hides their success.
        for (const char* face : kFaceAnimations)
            played |= pHead->Play(face, 1.0f, kAllFacesPlayFlags, 0.0f, 0.0f);
        return played;
    }
    return pHead->Play(FaceAnimationName(emotion), 1.0f, kFacePlayFlags, 0.0f, 0.0f);
}

// Four frames give 0, 0.25, 0.5 and 1.0 over 4 / 30, about 0.13 seconds.
CFaceWeightTiming FaceWeightTrackTiming(int32_t frames)
{
    CFaceWeightTiming timing;
    // Returns an empty table; back() below needs at least one entry.
    if (frames <= 0)
        return timing;
    timing.m_aTimes.resize(size_t(frames));
    for (int32_t i = 0; i < frames; ++i)
        timing.m_aTimes[size_t(i)] = float(i) / float(frames);
    timing.m_aTimes.back() = 1.0f;
    timing.m_fSeconds = float(frames) / kWeightTrackFramesPerSecond;
    return timing;
}

// Creature faces: the face animation of each emotion, played on the head model, and the timing of the
// per-frame weight (lip) tracks that run at 30 frames a second.
#pragma once

#include <cstdint>
#include <vector>

class CCreature;

// Emotions: 0 normal (also any value outside 1..5), 1 angry, 2 happy, 3 sad, 4 scared, 5 sultry; 6 plays
// every face at once.
constexpr int32_t kEmotionAllFaces = 6;
constexpr int32_t kFaceAnimationCount = 6;

// The face animation of the emotion.
const char* FaceAnimationName(int32_t emotion);
// Plays the emotion's face on the creature's head model (emotion 6: every face in turn). The face
// animations are the head's only ones, so a new face replaces the one shown. 1 when a face played.
int32_t PlayCreatureEmotion(CCreature& creature, int32_t emotion);

// The time table of a weight track of `frames` frames (entry i is i / frames, the last 1.0) and its length
// in seconds (frames / 30).
struct CFaceWeightTiming
{
    std::vector<float> m_aTimes;
    float m_fSeconds = 0.0f;
};
CFaceWeightTiming FaceWeightTrackTiming(int32_t frames);

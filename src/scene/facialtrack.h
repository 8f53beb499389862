// Facial tracks: a talking face driven by keys spread over a duration.
//
// A facial track plays on an animation that serves as a pose library. Each key holds b face-pose bytes and
// three trailing weight bytes, and seven head and eye angles (halved degrees: head roll, pitch, heading,
// left-eye pitch, heading, right-eye pitch, heading). Each frame the two keys around the track's time are
// blended into the face parts, the head part "head_bob" and the eye parts "FBeyeL" and "FBeyeR"; at the end
// the whole of it fades out over the library's fade time.
//
// Face bytes of one key for a library node of viseme index N: when N <= b + 3 the first b bytes are b / 2
// pairs (pose time byte / 255 s, weight byte / 255); a node with N of 21, 22 or 23 takes its weight from
// the trailing byte b + N - 21 and its pose from library frame N (24 frames a second). Other indices above
// b + 3 have no byte of their own and are left alone. The gob's expression frame (and, while the track's
// time is below 1 s, the blend from its previous one) is the pose the weights lay their poses over.
#pragma once

#include <cstdint>

#include "base/enginearray.h"
#include "scene/animinstance.h"

class Part;
struct ModelNode;

class FacialTrackInstance : public PoseCurveInstance
{
public:
    // Copies count x (weightsPerKey + 3) key bytes and count x 7 angles; null tables give no keys.
    FacialTrackInstance(Animation* animation, const float* positions, const uint8_t* keyBytes,
                        const float* angles, int32_t count, float duration, int32_t weightsPerKey,
                        int32_t expressionFrame, int32_t previousExpressionFrame);
    FacialTrackInstance* AsFacialTrack() override { return this; }

    static constexpr int32_t kAnglesPerKey = 7;
    static constexpr int32_t kTrailingBytes = 3;
    // The largest number of face-pose bytes a key may carry.
    static constexpr int32_t kMaxWeightsPerKey = 64;

    int32_t BytesPerKey() const { return weightsPerKey + kTrailingBytes; }
    const uint8_t* KeyBytes(int32_t key) const { return keyBytes.data + size_t(key) * size_t(BytesPerKey()); }
    const float* KeyAngles(int32_t key) const { return angles.data + size_t(key) * kAnglesPerKey; }

    EngineArray<uint8_t> keyBytes;
    EngineArray<float> angles;
    int32_t weightsPerKey = 0;
    int32_t expressionFrame = 0;
    int32_t previousExpressionFrame = 0;
};

// Lays the face poses of a library over the part tree from `part`: with from bytes, the blend of the from
// key's poses towards the to key's by `fraction`; a fraction below -95 (fading out) lays the to key's poses
// over the current values with the weight fraction + 100. `time` is the track's time (the expression blend
// runs while it is below 1 s).
void ApplyFacePoses(Part* part, ModelNode* root, const uint8_t* fromBytes, const uint8_t* toBytes, float fraction,
                    int32_t weightsPerKey, int32_t expressionFrame, int32_t previousExpressionFrame, float time);

// One frame of a facial track on its gob: face poses, head and eyes. Nothing is applied while the gob lacks
// one of the head and eye parts.
void ApplyFacialTrack(Gob& gob, FacialTrackInstance& track);

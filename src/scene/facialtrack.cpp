/*
 * Turns the two keys around a facial track's time into values on a gob's parts. ApplyFacialTrack
 * finds the keys, ApplyFacePoses walks the part tree and the pose library side by side, and each
 * usable controller is sampled and written straight into its part. The blend fraction also carries
 * the fade: while the track fades out it holds the weight minus 100 and the from key is dropped.
 * Head and eyes come after the walk, because the eyes turn on top of the orientation it leaves.
 * The Gob operations at the end start a track and finish pose curves.
 */
#include "scene/facialtrack.h"

#include <algorithm>
#include <cstring>

#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/part.h"
#include "scene/animapply.h"
#include "scene/animcontroller.h"

namespace
{
// Library frames become key times through this: frame 12 is sampled at 0.5 s.
constexpr float kFrameSeconds = 1.0f / 24.0f;
constexpr float kByteUnit = 1.0f / 255.0f;
// A fraction below this marks laying over the current value (the weight is fraction + 100).
constexpr float kFadingMark = -95.0f;
constexpr int32_t kFirstTrailingViseme = 21;

const char* const kFacePartNames[3] = {"head_bob", "FBeyeL", "FBeyeR"};

// The arguments shared by the whole walk. The fraction has two readings: from 0 to 1 it blends the
// from key towards the to key, and below -95 it is a fade weight minus 100, so -99.75 means a
// weight of 0.25 over the current value.
struct FacePoseArgs
{
    const uint8_t* from;
    const uint8_t* to;
    float fraction;
    int32_t weightsPerKey;
    int32_t expressionFrame;
    int32_t previousExpressionFrame;
    float time;

    bool Fading() const { return fraction < kFadingMark; }
    float FadeWeight() const { return fraction + 100.0f; }
    bool HasFrom() const { return from && fraction >= 0.0f; }
};

float Lerp(float a, float b, float t)
{
    return a + t * (b - a);
}

Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t)
{
    Quaternion out;
    return Quaternion::Slerp(out, a, b, t);
}

// The byte of a node whose weight comes from a trailing byte; -1 when its viseme index has none.
int32_t TrailingByte(const AnimNode& node, int32_t weightsPerKey)
{
    // With 10 weights a key has bytes 0 to 12. Viseme index 22 gives 10 + 22 - 21 = 11, the second
    // trailing byte; index 24 gives 13 and is refused.
    const int32_t n = node.m_nVisemeIndex;
    const int32_t index = weightsPerKey + n - kFirstTrailingViseme;
    return index >= weightsPerKey && index < weightsPerKey + FacialTrackInstance::kTrailingBytes ? index : -1;
}

// Bytes 51 and 204 (0.2 and 0.8) at fraction 0.25 give 0.75 * 0.2 + 0.25 * 0.8 = 0.35.
float TrailingWeight(const FacePoseArgs& args, int32_t byte)
{
    const float to = float(args.to[byte]) * kByteUnit;
    if (!args.HasFrom())
        return to;
    return (1.0f - args.fraction) * float(args.from[byte]) * kByteUnit + args.fraction * to;
}

// The value already in the target counts only while fading, when the result is mixed over it. If
// the expression cannot be sampled, or a high viseme index has no byte, the target is left
// untouched.
void ApplyFloat(const NodeController& c, const AnimNode& node, const FacePoseArgs& args, float* target)
{
    float expression = 0.0f;
    float previous = 0.0f;
    if (!SampleFloatKey(c, node, float(args.expressionFrame) * kFrameSeconds, &expression))
        return;
    SampleFloatKey(c, node, float(args.previousExpressionFrame) * kFrameSeconds, &previous);
    // During the first second the base moves from the previous expression to the current one: at
    // 0.25 s it is a quarter of the way.
    if (args.time < 1.0f)
        expression = Lerp(previous, expression, args.time);
    const float cur = *target;
    float result = 0.0f;
    if (node.m_nVisemeIndex > args.weightsPerKey + 3)
    {
        const int32_t byte = TrailingByte(node, args.weightsPerKey);
        if (byte < 0)
            return;
        float pose = 0.0f;
        SampleFloatKey(c, node, float(node.m_nVisemeIndex) * kFrameSeconds, &pose);
        const float wt = TrailingWeight(args, byte);
        result = wt * pose + (1.0f - wt) * expression;
        *target = args.Fading() ? Lerp(cur, result, args.FadeWeight()) : result;
        return;
    }
    auto sample = [&](const uint8_t* bytes)
    {
        float value = 0.0f;
        // The sampler takes both expression frames and the time, so the expression blended above
        // serves only the trailing-byte branch.
        c.SampleFloatWeighted(bytes, node, args.weightsPerKey, args.expressionFrame, args.previousExpressionFrame,
                              &value, args.time);
        return value;
    };
    const float to = sample(args.to);
    if (args.Fading())
        *target = Lerp(cur, to, args.FadeWeight());
    else
        *target = Lerp(args.from ? sample(args.from) : to, to, args.fraction);
}

// Sampled vectors are offsets from the part's rest vector, while the target holds the final
// vector. The rest must therefore be added before any mix with the current value; without a rest
// vector the offsets are used as they are.
void ApplyVector(const NodeController& c, const AnimNode& node, Part* part, const FacePoseArgs& args, float* target)
{
    Vector expression;
    Vector previous;
    if (!SampleVectorKey(c, node, float(args.expressionFrame) * kFrameSeconds, &expression))
        return;
    SampleVectorKey(c, node, float(args.previousExpressionFrame) * kFrameSeconds, &previous);
    if (args.time < 1.0f)
        expression = previous + (expression - previous) * args.time;
    Vector rest;
    if (!GetControllerRestVector(c, part, &rest))
        rest = Vector{};
    const Vector cur{target[0], target[1], target[2]};
    Vector result;
    if (node.m_nVisemeIndex > args.weightsPerKey + 3)
    {
        const int32_t byte = TrailingByte(node, args.weightsPerKey);
        if (byte < 0)
            return;
        Vector pose;
        SampleVectorKey(c, node, float(node.m_nVisemeIndex) * kFrameSeconds, &pose);
        const float wt = TrailingWeight(args, byte);
        result = (pose + rest) * wt + (expression + rest) * (1.0f - wt);
        if (args.Fading())
            result = cur + (result - cur) * args.FadeWeight();
    }
    else
    {
        auto sample = [&](const uint8_t* bytes)
        {
            Vector value;
            c.SampleVectorWeighted(bytes, node, args.weightsPerKey, args.expressionFrame,
                                   args.previousExpressionFrame, &value, args.time);
            return value + rest;
        };
        const Vector to = sample(args.to);
        if (args.Fading())
            result = cur + (to - cur) * args.FadeWeight();
        else
        {
            const Vector from = args.from ? sample(args.from) : to;
            result = from + (to - from) * args.fraction;
        }
    }
    target[0] = result.x;
    target[1] = result.y;
    target[2] = result.z;
}

// Rotations take the same two branches with slerps, and no rest is added to them.
void ApplyQuaternion(const NodeController& c, const AnimNode& node, const FacePoseArgs& args, float* target)
{
    Quaternion expression;
    Quaternion previous;
    if (!SampleQuaternionKey(c, node, float(args.expressionFrame) * kFrameSeconds, &expression))
        return;
    SampleQuaternionKey(c, node, float(args.previousExpressionFrame) * kFrameSeconds, &previous);
    if (args.time < 1.0f)
        expression = Slerp(previous, expression, args.time);
    const Quaternion cur{target[0], target[1], target[2], target[3]};
    Quaternion result;
    if (node.m_nVisemeIndex > args.weightsPerKey + 3)
    {
        const int32_t byte = TrailingByte(node, args.weightsPerKey);
        if (byte < 0)
            return;
        Quaternion pose;
        SampleQuaternionKey(c, node, float(node.m_nVisemeIndex) * kFrameSeconds, &pose);
        result = Slerp(expression, pose, TrailingWeight(args, byte));
        if (args.Fading())
            result = Slerp(cur, result, args.FadeWeight());
    }
    else
    {
        auto sample = [&](const uint8_t* bytes)
        {
            Quaternion value;
            // Unlike the float and vector samplers, this one takes the expression already blended,
            // so the blend by time above must come first.
            SampleQuaternionWeighted(c, node, bytes, args.weightsPerKey, expression, &value);
            return value;
        };
        const Quaternion to = sample(args.to);
        result = args.Fading() ? Slerp(cur, to, args.FadeWeight())
                               : Slerp(args.from ? sample(args.from) : to, to, args.fraction);
    }
    // The target keeps w first, the same order in which cur is read from it.
    target[0] = result.w;
    target[1] = result.x;
    target[2] = result.y;
    target[3] = result.z;
}

// One controller of a library node laid over its part.
void ApplyFacePose(const NodeController& c, Part* part, const AnimNode& node, const FacePoseArgs& args)
{
    int count = 0;
    float* target = GetControllerTarget(part, c, &count);
    if (!target || !IsControllerUsable(c, node))
        return;
    // Only the low four bits select the kind of value. Packed rotations share the quaternion path
    // because their target is four floats too, and the count checks keep a routine from writing to
    // a target of another size.
    switch (c.m_nType & 0x0F)
    {
    case kControllerFloat:
        if (count == 1)
            ApplyFloat(c, node, args, target);
        break;
    case kControllerVector:
        if (count == 3)
            ApplyVector(c, node, part, args, target);
        break;
    case kControllerQuaternion:
    case kControllerPacked32:
    case kControllerPacked64:
        if (count == 4)
            ApplyQuaternion(c, node, args, target);
        break;
    default:
        break;
    }
}

// Distance and animation lock hold back only the part's own controllers; its children are still
// visited and judged for themselves. A part without a model node ends its branch, and the depth
// limit bounds the recursion.
void WalkFacePoses(Part* part, ModelNode* node, const FacePoseArgs& args, int depth)
{
    if (!part || !node || !part->m_pNode || depth > 64)
        return;
    const Gob* gob = part->GetGob();
    const bool near = !gob || gob->m_fCameraDistance <= part->m_pNode->m_fMaxAnimDistance;
    if (const AnimNode* anim = AsAnimNode(node); anim && near && part->m_nAnimLock == 0)
        for (const NodeController& c : anim->m_aControllers)
            ApplyFacePose(c, part, *anim, args);
    // Each child part meets the library child of its node number, searched from the child's own index.
    const int32_t count = node->ChildCount();
    for (int32_t i = 0; i < part->GetChildCount() && count > 0; ++i)
    {
        Part* child = part->m_apChildren[size_t(i)];
        if (!child || !child->m_pNode)
            continue;
        for (int32_t k = 0; k < count; ++k)
        {
            // With 3 library children, part child 1 tries 1, 2, then 0. Trees in the same order
            // match at the first try, and the first match wins.
            ModelNode* candidate = node->m_apChildren[size_t((i + k) % count)];
            if (candidate->m_nNodeNumber == child->m_pNode->m_nNodeNumber)
            {
                WalkFacePoses(child, candidate, args, depth + 1);
                break;
            }
        }
    }
}

// The head and eye parts, looked up while the gob's cache lacks them.
bool FindFaceParts(Gob& gob, Part* parts[3])
{
    for (int k = 0; k < 3; ++k)
    {
        if (!gob.m_apFaceParts[k])
            gob.m_apFaceParts[k] = gob.FindPartByName(kFacePartNames[k]);
        parts[k] = gob.m_apFaceParts[k];
        if (!parts[k])
            return false;
    }
    return true;
}

Quaternion EulerDegrees(float heading, float pitch, float roll)
{
    Quaternion q;
    return Quaternion::FromEulerDegrees(q, heading, pitch, roll);
}
} // namespace

// The clamped weight count sets the key stride: 4 keys of 10 weights read 4 * 13 = 52 bytes and 28
// angles, and the caller's tables must be at least that long.
FacialTrackInstance::FacialTrackInstance(Animation* animation, const float* positionList,
                                         const uint8_t* keyTable, const float* angleTable, int32_t keyCount,
                                         float trackDuration, int32_t weights, int32_t expression,
                                         int32_t previousExpression)
    : PoseCurveInstance(animation, positionList, nullptr, keyTable && angleTable ? keyCount : 0,
                        trackDuration),
      weightsPerKey(std::clamp<int32_t>(weights, 0, kMaxWeightsPerKey)), expressionFrame(expression),
      previousExpressionFrame(previousExpression)
{
    // A failed resize drops the key count to 0, which makes ApplyFacialTrack return before it
    // reads a half-filled array.
    if (count > 0 && keyBytes.Resize(count * BytesPerKey()) && angles.Resize(count * kAnglesPerKey))
    {
        std::memcpy(keyBytes.data, keyTable, size_t(keyBytes.count));
        std::memcpy(angles.data, angleTable, sizeof(float) * size_t(angles.count));
    }
    else
        count = 0;
}

void ApplyFacePoses(Part* part, ModelNode* root, const uint8_t* fromBytes, const uint8_t* toBytes, float fraction,
                    int32_t weightsPerKey, int32_t expressionFrame, int32_t previousExpressionFrame, float time)
{
    Part* startPart = nullptr;
    ModelNode* startNode = nullptr;
    if (!part || !root || !toBytes || !FindAnimationStart(part, root, &startPart, &startNode))
        return;
    const FacePoseArgs args{fromBytes, toBytes, fraction, weightsPerKey, expressionFrame, previousExpressionFrame,
                            time};
    WalkFacePoses(startPart, startNode, args, 0);
}

void ApplyFacialTrack(Gob& gob, FacialTrackInstance& track)
{
    // KeyBytes and KeyAngles check no range, so a track without keys has to leave here.
    if (track.count < 1 || !track.animation || !track.animation->m_pRoot)
        return;
    int32_t a = 0, b = 0;
    float f = 0.0f;
    track.FindKeys(a, b, f);

    const float* ra = track.KeyAngles(a);
    const float* rb = track.KeyAngles(b);
    // Angles are stored halved, hence the factor 2, and the head's heading and pitch change sign:
    // stored roll 3, pitch 5, heading 10 give heading -20, pitch -10, roll 6.
    const Quaternion head = Slerp(EulerDegrees(-2.0f * ra[2], -2.0f * ra[1], 2.0f * ra[0]),
                                  EulerDegrees(-2.0f * rb[2], -2.0f * rb[1], 2.0f * rb[0]), f);
    const Quaternion eyes[2] = {
        Slerp(EulerDegrees(-2.0f * ra[4], 2.0f * ra[3], 0.0f), EulerDegrees(-2.0f * rb[4], 2.0f * rb[3], 0.0f), f),
        Slerp(EulerDegrees(-2.0f * ra[6], 2.0f * ra[5], 0.0f), EulerDegrees(-2.0f * rb[6], 2.0f * rb[5], 0.0f), f),
    };

    // This lookup stays ahead of the first write to a part; returning later would leave the face
    // posed but the head and eyes unturned.
    Part* parts[3] = {};
    if (!FindFaceParts(gob, parts))
        return;
    ModelNode* library = track.animation->m_pRoot.get();
    const bool fading = track.state == kAnimStateFadingOut;
    const float w = track.weight;
    // A weight of 0.25 is passed as -99.75. Only the later key's face poses fade, while head and
    // eyes still use the blend between both keys.
    if (fading)
        ApplyFacePoses(gob.m_pRootPart, library, nullptr, track.KeyBytes(b), w - 100.0f, track.weightsPerKey,
                       track.expressionFrame, track.previousExpressionFrame, track.time);
    else
        ApplyFacePoses(gob.m_pRootPart, library, track.KeyBytes(a), track.KeyBytes(b), f, track.weightsPerKey,
                       track.expressionFrame, track.previousExpressionFrame, track.time);

    Part* headPart = parts[0];
    // The head rotation replaces the part's orientation. In the fade it goes back to the model
    // node's orientation, so at weight 0.25 a quarter of the way to the key's rotation is left.
    headPart->m_qOrientation = fading && headPart->m_pNode ? Slerp(headPart->m_pNode->m_qOrientation, head, w) : head;
    for (int k = 0; k < 2; ++k)
    {
        Part* eye = parts[1 + k];
        // The eyes add their turn to the orientation they have after the face poses, and fade back
        // to that one, not to the model node's.
        const Quaternion turned = eyes[k] * eye->m_qOrientation;
        eye->m_qOrientation = fading ? Slerp(eye->m_qOrientation, turned, w) : turned;
    }
}

// ---- Gob operations

void Gob::PlayFacialTrack(const char* name, const float* positions, const uint8_t* keyBytes, const float* angles,
                          int32_t count, float duration, int32_t weightsPerKey)
{
    Animation* animation = FindAnimation(name, nullptr);
    if (!animation)
        return;
    auto* instance = new FacialTrackInstance(animation, positions, keyBytes, angles, count, duration, weightsPerKey,
                                             m_nExpressionFrame, m_nPreviousExpressionFrame);
    // ApplyFacialTrack reads the weight only while fading out, so starting at 0 does not weaken
    // the first poses.
    instance->time = 0.0f;
    instance->weight = 0.0f;
    instance->fadeTime = animation->m_fTransitionTime;
    instance->flags = kAnimOnce | kAnimLayered | kAnimPoseCurve;
    instance->state = kAnimStateFadingIn;
    // On success the gob's list holds the instance, at its front; after a failed insert it belongs
    // to nobody and must be deleted here.
    if (!m_aInstances.InsertAt(instance, 0))
        DeleteAnimationInstance(instance);
}

// Starts the named animation once if the gob has at least one pose curve, however many there are;
// without one nothing happens. Returning at once also avoids walking on over a list the call may
// have changed.
void Gob::FinishPoseTracks(const char* name)
{
    for (AnimationInstance* instance : m_aInstances)
    {
        if (instance->flags & kAnimPoseCurve)
        {
            PlayAnimation(name, 1.0f, kAnimEndNow, 0.0f, -1.0f, nullptr);
            return;
        }
    }
}

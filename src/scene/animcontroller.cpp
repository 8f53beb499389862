/*
 * Evaluates the keyed values of animation nodes in two ways: interpolated at a time for playback,
 * and as single held keys for mixing weighted poses. Both go through Controller::FindKey, which
 * turns a time into a key index and a fraction; the evaluators then read words from the node's
 * value pool. The small readers do no bounds checks, so the evaluators first test the value kind
 * and IsControllerUsable, and return 0 with the output untouched when either fails. The one piece
 * of shared state is g_fAnimationPositionScale, which EvaluateVector reads.
 */
#include "scene/animcontroller.h"

#include <bit>
#include <cmath>

#include "base/curves.h"
#include "models/modellist.h"

// UpdateAnimations sets it just before an instance is applied and puts 1 back afterwards.
float g_fAnimationPositionScale = 1.0f;

namespace
{
int ValueKind(const NodeController& c)
{
    return c.m_nType & 0x0F;
}

int Interpolation(const NodeController& c)
{
    return (c.m_nType >> 4) & 0x3;
}

// Words one key takes in the value pool.
int WordsPerKey(const NodeController& c)
{
    return ControllerValuesPerKey(c);
}

uint16_t KeyTick(const NodeController& c, const AnimNode& node, int32_t key)
{
    // Ticks are read as unsigned, so tick 51200 stands for 200 s.
    return uint16_t(node.m_anKeyTimes[size_t(c.m_nFirstKey) + size_t(key)]);
}

// The first word of key `key`; entry `entry` (0 value, 1 and 2 the Bezier tangents or controls) of it.
const float* KeyWords(const NodeController& c, const AnimNode& node, int32_t key, int entry = 0)
{
    // A Bezier key keeps its three entries side by side: a vector key of nine words has entry 1 at
    // word 3 and entry 2 at word 6. Entries above 0 exist for Bezier controllers alone.
    const int perKey = WordsPerKey(c);
    const int entryWords = Interpolation(c) == 1 ? perKey / 3 : perKey;
    return node.m_afKeyValues.data() + c.m_nFirstValue + size_t(perKey) * size_t(key) +
           size_t(entryWords) * size_t(entry);
}

float FloatKey(const NodeController& c, const AnimNode& node, int32_t key, int entry = 0)
{
    return *KeyWords(c, node, key, entry);
}

Vector VectorKey(const NodeController& c, const AnimNode& node, int32_t key, int entry = 0)
{
    const float* w = KeyWords(c, node, key, entry);
    return {w[0], w[1], w[2]};
}

Quaternion QuaternionKey(const NodeController& c, const AnimNode& node, int32_t key, int entry = 0)
{
    const float* w = KeyWords(c, node, key, entry);
    Quaternion q;
    switch (ValueKind(c))
    {
    case kControllerQuaternion:
        // Pools keep x, y, z, w.
        q = {w[3], w[0], w[1], w[2]};
        break;
    case kControllerPacked32:
        DecodeQuaternion32(q, std::bit_cast<uint32_t>(w[0]));
        break;
    case kControllerPacked64:
        DecodeQuaternion64(q, std::bit_cast<uint32_t>(w[0]), std::bit_cast<uint32_t>(w[1]));
        break;
    default:
        break;
    }
    return q;
}

// The key at the searched index for pose sampling: no interpolation, the last key after the end.
int32_t SampleKey(const NodeController& c, const AnimNode& node, float time)
{
    int32_t index = 0;
    float fraction = 0.0f;
    c.FindKey(time, node, &index, &fraction);
    // FindKey gives the upper end of the interval, so a time between two keys takes the later one.
    // The caller must have checked the controller, since one without keys would yield -1 here.
    return index >= c.m_nKeyCount ? c.m_nKeyCount - 1 : index;
}
} // namespace

bool IsControllerUsable(const NodeController& c, const AnimNode& node)
{
    const int perKey = WordsPerKey(c);
    if (perKey == 0 || c.m_nKeyCount < 1)
        return false;
    // The sums are made in 64 bits so that large counts from a model file cannot wrap round and
    // pass the test.
    return int64_t(c.m_nFirstKey) + c.m_nKeyCount <= int64_t(node.m_anKeyTimes.size()) &&
           int64_t(c.m_nFirstValue) + int64_t(c.m_nKeyCount) * perKey <= int64_t(node.m_afKeyValues.size());
}

// The index has three cases the evaluators rely on: 0 at or before the first key, the key count
// after the last, and otherwise the upper key of the interval, with the fraction measured from key
// index - 1. An unusable controller gives index 0 and fraction 1.
void Controller::FindKey(float time, const AnimNode& node, int32_t* outIndex, float* outFraction) const
{
    const Controller& c = *this;
    *outIndex = 0;
    *outFraction = 1.0f;
    const int32_t n = c.m_nKeyCount;
    if (n < 1 || !IsControllerUsable(c, node))
        return;
    // The negated test also turns a NaN time into 0.
    if (!(time >= 0.0f))
        time = 0.0f;
    // With this limit the tick below reaches 65535 at most, the largest value a 16-bit key time
    // can hold.
    if (time > 256.0f)
        time = 256.0f;
    // A time exactly on a key falls one tick short of it, inside the interval that ends there.
    const auto q = uint16_t(int32_t((time - 0.00001f) * 256.0f) & 0xFFFF);
    if (KeyTick(c, node, 0) >= q)
        return;
    if (KeyTick(c, node, n - 1) < q)
    {
        *outIndex = n;
        return;
    }
    // At least two keys remain here, since a single key is settled by the two tests above. The
    // search looks for the first key not below q, starting at 1 so that key i - 1 exists.
    int32_t lo = 1;
    int32_t hi = n - 1;
    int32_t found = -1;
    while (lo < hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (KeyTick(c, node, mid) < q)
            lo = mid + 1;
        else if (KeyTick(c, node, mid - 1) < q)
        {
            found = mid;
            break;
        }
        else
            hi = mid;
    }
    const int32_t i = found >= 0 ? found : lo;
    *outIndex = i;
    // With keys at ticks 0, 128 and 256, a time of 0.75 s gives q = 191, so i is 2 and the
    // fraction is (191 - 128) / 128, about 0.49. An empty span gives 0 instead of a division by
    // zero.
    const int32_t before = KeyTick(c, node, i - 1);
    const int32_t span = KeyTick(c, node, i) - before;
    *outFraction = float(span) / 256.0f < 1e-10f ? 0.0f : float(int32_t(q) - before) / float(span);
}

float GetControllerKeyTime(const NodeController& c, const AnimNode& node, int32_t key)
{
    if (!IsControllerUsable(c, node))
        return 0.0f;
    // The clamp is valid because a usable controller has at least one key.
    key = std::clamp<int32_t>(key, 0, c.m_nKeyCount - 1);
    return float(KeyTick(c, node, key)) / 256.0f;
}

bool Controller::GetQuaternionKey(int32_t key, const AnimNode& node, Quaternion* out) const
{
    const Controller& c = *this;
    const int kind = ValueKind(c);
    if ((kind != kControllerQuaternion && kind != kControllerPacked32 && kind != kControllerPacked64) ||
        !IsControllerUsable(c, node))
        return false;
    key = std::clamp<int32_t>(key, 0, c.m_nKeyCount - 1);
    *out = QuaternionKey(c, node, key);
    return true;
}

int Controller::EvaluateFloat(float time, const AnimNode& node, float* out) const
{
    const Controller& c = *this;
    if (ValueKind(c) != kControllerFloat || !IsControllerUsable(c, node))
        return 0;
    int32_t i = 0;
    float t = 0.0f;
    c.FindKey(time, node, &i, &t);
    if (i == 0)
        *out = FloatKey(c, node, 0);
    else if (i >= c.m_nKeyCount)
        *out = FloatKey(c, node, c.m_nKeyCount - 1);
    else if (Interpolation(c) == 1)
    {
        // The tangents are stored as offsets from their key's value: the lower key gives its entry
        // 2 and the upper key its entry 1, and adding the key value makes them control points.
        const float lower = FloatKey(c, node, i - 1);
        const float upper = FloatKey(c, node, i);
        *out = BezierScalar(lower, upper, lower + FloatKey(c, node, i - 1, 2), upper + FloatKey(c, node, i, 1), t);
    }
    else
        *out = (1.0f - t) * FloatKey(c, node, i - 1) + t * FloatKey(c, node, i);
    return 1;
}

// Positions come out multiplied by g_fAnimationPositionScale, while the Sample functions return
// them unscaled.
int Controller::EvaluateVector(float time, const AnimNode& node, Vector* out) const
{
    const Controller& c = *this;
    if (ValueKind(c) != kControllerVector || !IsControllerUsable(c, node))
        return 0;
    int32_t i = 0;
    float t = 0.0f;
    c.FindKey(time, node, &i, &t);
    Vector v;
    if (i == 0)
        v = VectorKey(c, node, 0);
    else if (i >= c.m_nKeyCount)
        v = VectorKey(c, node, c.m_nKeyCount - 1);
    else if (Interpolation(c) == 1)
    {
        const Vector lower = VectorKey(c, node, i - 1);
        const Vector upper = VectorKey(c, node, i);
        Vector::Bezier(v, lower, upper, lower + VectorKey(c, node, i - 1, 2), upper + VectorKey(c, node, i, 1), t);
    }
    else
    {
        const Vector lower = VectorKey(c, node, i - 1);
        const Vector upper = VectorKey(c, node, i);
        v = lower * (1.0f - t) + upper * t;
    }
    *out = c.m_nTargetOffset == kControllerTargetPosition ? v * g_fAnimationPositionScale : v;
    return 1;
}

int Controller::EvaluateQuaternion(float time, const AnimNode& node, Quaternion* out) const
{
    const Controller& c = *this;
    // Interpolation codes above 1 are refused here, whereas the float and vector evaluators treat
    // them as linear.
    const int kind = ValueKind(c);
    if ((kind != kControllerQuaternion && kind != kControllerPacked32 && kind != kControllerPacked64) ||
        Interpolation(c) > 1 || !IsControllerUsable(c, node))
        return 0;
    int32_t i = 0;
    float t = 0.0f;
    c.FindKey(time, node, &i, &t);
    if (i == 0)
        *out = QuaternionKey(c, node, 0);
    else if (i >= c.m_nKeyCount)
        *out = QuaternionKey(c, node, c.m_nKeyCount - 1);
    else if (Interpolation(c) == 1)
        Quaternion::Bezier(*out, QuaternionKey(c, node, i - 1), QuaternionKey(c, node, i),
                           QuaternionKey(c, node, i - 1, 1), QuaternionKey(c, node, i - 1, 2), t);
    else
        Quaternion::Slerp(*out, QuaternionKey(c, node, i - 1), QuaternionKey(c, node, i), t);
    return 1;
}

// Mixes weighted poses into a base value. Each pair is a time byte (byte / 255 s) and a weight
// byte (byte / 255), and the base takes whatever weight the pairs leave: one pair of weight 51
// gives 0.2 of its pose and 0.8 of the base. The sum is not limited, so weights adding up to more
// than 1 make the base count negatively.
int Controller::SampleFloatWeighted(const uint8_t* pairs, const AnimNode& node, int32_t pairByteCount, int32_t frameA,
                                    int32_t frameB, float* out, float blend) const
{
    const Controller& c = *this;
    if (ValueKind(c) != kControllerFloat || !IsControllerUsable(c, node))
        return 0;
    auto value = [&](float time) { return *(node.m_afKeyValues.data() + c.m_nFirstValue + SampleKey(c, node, time)); };
    float sum = 0.0f;
    float total = 0.0f;
    for (int32_t k = 0; pairs && k < pairByteCount / 2; ++k)
    {
        const float weight = float(pairs[2 * k + 1]) * (1.0f / 255.0f);
        sum += weight;
        total += weight * value(float(pairs[2 * k]) * (1.0f / 255.0f));
    }
    // Frames are counted at 24 a second, so frame 12 is sampled at 0.5 s. Frame B is looked up
    // just when the blend is below 1.
    const float a = value(float(frameA) * 0.041666668f);
    const float base = blend < 1.0f ? (1.0f - blend) * value(float(frameB) * 0.041666668f) + blend * a : a;
    *out = base * (1.0f - sum) + total;
    return 1;
}

int Controller::SampleVectorWeighted(const uint8_t* pairs, const AnimNode& node, int32_t pairByteCount, int32_t frameA,
                                     int32_t frameB, Vector* out, float blend) const
{
    const Controller& c = *this;
    if (ValueKind(c) != kControllerVector || !IsControllerUsable(c, node))
        return 0;
    auto value = [&](float time)
    {
        const float* w = node.m_afKeyValues.data() + c.m_nFirstValue + 3 * size_t(SampleKey(c, node, time));
        return Vector{w[0], w[1], w[2]};
    };
    // The result is an offset from the key at time 0, not a place. Each pose adds its difference
    // from that key times its weight, so the frame part keeps its full weight whatever the pairs
    // add.
    const Vector rest = value(0.0f);
    Vector offset;
    for (int32_t k = 0; pairs && k < pairByteCount / 2; ++k)
        offset += (value(float(pairs[2 * k]) * (1.0f / 255.0f)) - rest) * (float(pairs[2 * k + 1]) * (1.0f / 255.0f));
    const Vector a = value(float(frameA) * 0.041666668f);
    const Vector frame = blend < 1.0f ? a * blend + value(float(frameB) * 0.041666668f) * (1.0f - blend) : a;
    *out = (frame - rest) + offset;
    return 1;
}

namespace
{
bool IsQuaternionKind(const NodeController& c)
{
    const int kind = ValueKind(c);
    return kind == kControllerQuaternion || kind == kControllerPacked32 || kind == kControllerPacked64;
}
} // namespace

int SampleFloatKey(const NodeController& c, const AnimNode& node, float time, float* out)
{
    if (ValueKind(c) != kControllerFloat || !IsControllerUsable(c, node))
        return 0;
    *out = node.m_afKeyValues[size_t(c.m_nFirstValue) + size_t(SampleKey(c, node, time))];
    return 1;
}

int SampleVectorKey(const NodeController& c, const AnimNode& node, float time, Vector* out)
{
    if (ValueKind(c) != kControllerVector || !IsControllerUsable(c, node))
        return 0;
    const float* w = node.m_afKeyValues.data() + c.m_nFirstValue + 3 * size_t(SampleKey(c, node, time));
    *out = {w[0], w[1], w[2]};
    return 1;
}

int SampleQuaternionKey(const NodeController& c, const AnimNode& node, float time, Quaternion* out)
{
    if (!IsQuaternionKind(c) || !IsControllerUsable(c, node))
        return 0;
    // One key is one value-sized group of words, whatever the interpolation.
    const int words = ValueKind(c) == kControllerQuaternion ? 4 : ValueKind(c) == kControllerPacked64 ? 2 : 1;
    const float* w = node.m_afKeyValues.data() + c.m_nFirstValue + size_t(words) * size_t(SampleKey(c, node, time));
    switch (ValueKind(c))
    {
    case kControllerQuaternion:
        *out = {w[3], w[0], w[1], w[2]};
        break;
    case kControllerPacked32:
        DecodeQuaternion32(*out, std::bit_cast<uint32_t>(w[0]));
        break;
    default:
        DecodeQuaternion64(*out, std::bit_cast<uint32_t>(w[0]), std::bit_cast<uint32_t>(w[1]));
        break;
    }
    return 1;
}

int SampleQuaternionWeighted(const NodeController& c, const AnimNode& node, const uint8_t* pairs,
                             int32_t pairByteCount, const Quaternion& expression, Quaternion* out)
{
    Quaternion rest;
    if (!SampleQuaternionKey(c, node, 0.0f, &rest))
        return 0;
    // Without pairs q stays at the rest value, and the inverse of rest cancels it in the final
    // product.
    Quaternion q = rest;
    float total = 0.0f;
    for (int32_t k = 0; pairs && k < pairByteCount / 2; ++k)
    {
        Quaternion pose;
        SampleQuaternionKey(c, node, float(pairs[2 * k]) * (1.0f / 255.0f), &pose);
        const float weight = float(pairs[2 * k + 1]) * (1.0f / 255.0f);
        Quaternion r;
        Quaternion::Slerp(r, rest, pose, weight);
        if (k == 0)
        {
            q = r;
            total = weight;
            continue;
        }
        // Slerping by weight over the running total keeps q a weighted average: weights 0.5 and
        // then 0.25 move q a third of the way to the second pose. Zero weights are skipped, which
        // also avoids dividing 0 by 0.
        total += weight;
        if (weight != 0.0f && total != 0.0f)
        {
            Quaternion blended;
            Quaternion::Slerp(blended, q, r, weight / total);
            q = blended;
        }
    }
    Quaternion inverse;
    Quaternion::Inverse(inverse, rest);
    *out = expression * inverse * q;
    return 1;
}

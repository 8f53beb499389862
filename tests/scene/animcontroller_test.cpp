// Animation controllers: the key search, each value kind's evaluation and its ends, the position scale,
// the pose samplers, and controllers whose keys do not fit their node's arrays.
#include "models/binarymodelreader.h"
#include "models/modelfixture.h"
#include "models/modellist.h"
#include "models/modelrecords.h"
#include "scene/animcontroller.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <cmath>
#include <initializer_list>

namespace
{

// Appends a controller over the given ticks and values to the node.
NodeController AddController(AnimNode& node, int32_t target, uint8_t columns, std::initializer_list<int> ticks,
                              std::initializer_list<float> values)
{
    NodeController c;
    c.m_nTargetOffset = target;
    c.m_nType = columns;
    c.m_nKeyCount = uint16_t(ticks.size());
    c.m_nFirstKey = uint16_t(node.m_anKeyTimes.size());
    c.m_nFirstValue = uint16_t(node.m_afKeyValues.size());
    for (int t : ticks)
        node.m_anKeyTimes.push_back(int16_t(t));
    node.m_afKeyValues.insert(node.m_afKeyValues.end(), values);
    node.m_aControllers.push_back(c);
    return node.m_aControllers.back();
}

TEST(AnimControllerTest, LinearFloatStepsInTicksAndClampsAtBothEnds)
{
    AnimNode node;
    const NodeController c = AddController(node, 36, kColumnsFloat, {0, 64}, {0.0f, 1.0f});
    const struct
    {
        float time;
        float value;
    } cases[] = {{0.0f, 0.0f}, {0.125f, 31.0f / 64.0f}, {0.25f, 63.0f / 64.0f}, {0.2501f, 1.0f}, {10.0f, 1.0f},
                 {-5.0f, 0.0f}, {300.0f, 1.0f}};
    for (const auto& test : cases)
    {
        float value = -1.0f;
        EXPECT_EQ(c.EvaluateFloat(test.time, node, &value), 1) << test.time;
        EXPECT_FLOAT_EQ(value, test.value) << test.time;
    }
    // Other kinds write nothing.
    Vector v{7.0f, 7.0f, 7.0f};
    EXPECT_EQ(c.EvaluateVector(0.1f, node, &v), 0);
    EXPECT_EQ(v.x, 7.0f);
}

TEST(AnimControllerTest, KeySearchFindsTheFirstKeyAtOrAfterTheTick)
{
    AnimNode node;
    const NodeController c = AddController(node, 36, kColumnsFloat, {0, 10, 10, 20}, {0, 1, 2, 3});
    int32_t index = -1;
    float fraction = -1.0f;
    // Tick 10 is reached by a time just above 10/256 (the bias takes one tick off).
    c.FindKey(10.5f / 256.0f, node, &index, &fraction);
    EXPECT_EQ(index, 1);
    EXPECT_FLOAT_EQ(fraction, 1.0f);
    c.FindKey(15.5f / 256.0f, node, &index, &fraction);
    EXPECT_EQ(index, 3);
    EXPECT_FLOAT_EQ(fraction, 0.5f);

    AnimNode single;
    const NodeController one = AddController(single, 36, kColumnsFloat, {40}, {5.0f});
    for (float time : {0.0f, 0.1f, 100.0f})
    {
        float value = 0.0f;
        one.EvaluateFloat(time, single, &value);
        EXPECT_EQ(value, 5.0f);
    }
}

TEST(AnimControllerTest, BezierFloatFollowsTheCubicThroughItsKeys)
{
    AnimNode node;
    // Value, in-tangent, out-tangent per key; zero tangents.
    const NodeController c =
        AddController(node, 36, kColumnsFloat | kColumnsBezierMark, {0, 256}, {0, 0, 0, 1, 0, 0});
    float half = 0.0f;
    c.EvaluateFloat(0.5f + 0.5f / 256.0f, node, &half);
    EXPECT_NEAR(half, 0.5f, 1e-5f);
    float quarter = 0.0f;
    c.EvaluateFloat(0.25f + 0.5f / 256.0f, node, &quarter);
    // 3t^2 - 2t^3 at t = 0.25.
    EXPECT_NEAR(quarter, 0.15625f, 1e-5f);
    float end = 0.0f;
    c.EvaluateFloat(1.0f + 0.5f / 256.0f, node, &end);
    EXPECT_FLOAT_EQ(end, 1.0f);
}

TEST(AnimControllerTest, PositionScaleDoublesOnlyPositionVectors)
{
    AnimNode node;
    const NodeController position = AddController(node, kControllerTargetPosition, kColumnsVector, {0, 64},
                                                   {1, 2, 3, 3, 4, 5});
    const NodeController colour = AddController(node, 92, kColumnsVector, {0, 64}, {1, 2, 3, 3, 4, 5});
    g_fAnimationPositionScale = 2.0f;
    for (float time : {0.0f, 0.125f, 5.0f})
    {
        Vector scaled;
        Vector plain;
        ASSERT_EQ(position.EvaluateVector(time, node, &scaled), 1);
        ASSERT_EQ(colour.EvaluateVector(time, node, &plain), 1);
        EXPECT_FLOAT_EQ(scaled.x, 2.0f * plain.x) << time;
        EXPECT_FLOAT_EQ(scaled.z, 2.0f * plain.z) << time;
    }
    g_fAnimationPositionScale = 1.0f;
}

TEST(AnimControllerTest, QuaternionKeysAreReorderedClampedAndSlerped)
{
    AnimNode node;
    const float s = std::sqrt(0.5f);
    // x, y, z, w in the pool: identity, then a quarter turn about z, then three more identities.
    const NodeController c = AddController(node, kControllerTargetOrientation, kColumnsQuaternion,
                                            {0, 64, 128, 192, 256},
                                            {0, 0, 0, 1, 0, 0, s, s, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
    Quaternion q;
    ASSERT_TRUE(c.GetQuaternionKey(-3, node, &q));
    EXPECT_EQ(q, Quaternion::Identity);
    ASSERT_TRUE(c.GetQuaternionKey(1, node, &q));
    EXPECT_FLOAT_EQ(q.w, s);
    EXPECT_FLOAT_EQ(q.z, s);
    ASSERT_TRUE(c.GetQuaternionKey(100, node, &q));
    EXPECT_EQ(q, Quaternion::Identity);
    // Half way to the quarter turn: an eighth turn.
    ASSERT_EQ(c.EvaluateQuaternion(32.5f / 256.0f, node, &q), 1);
    EXPECT_NEAR(q.w, std::cos(float(M_PI) / 8.0f), 1e-4f);
    // Interpolation codes 2 and 3 are not evaluated.
    NodeController odd = c;
    odd.m_nType = kColumnsQuaternion | 0x20;
    EXPECT_EQ(odd.EvaluateQuaternion(0.1f, node, &q), 0);
    // Packed keys are decoded from the pool's bits.
    AnimNode packed;
    const NodeController p = AddController(packed, kControllerTargetOrientation, kColumnsPacked32, {0},
                                            {std::bit_cast<float>(uint32_t(0))});
    Quaternion expected;
    DecodeQuaternion32(expected, 0u);
    ASSERT_EQ(p.EvaluateQuaternion(0.0f, packed, &q), 1);
    EXPECT_EQ(q, expected);
}

TEST(AnimControllerTest, ControllersThatDoNotFitTheirArraysEvaluateToNothing)
{
    AnimNode node;
    NodeController good = AddController(node, 36, kColumnsFloat, {0, 64}, {0.0f, 1.0f});
    const struct
    {
        const char* what;
        uint16_t keyCount;
        uint16_t firstTime;
        uint16_t firstValue;
        uint8_t columns;
    } cases[] = {
        {"no key", 0, 0, 0, kColumnsFloat},
        {"keys past the tick array", 3, 0, 0, kColumnsFloat},
        {"values past the value pool", 2, 0, 1, kColumnsFloat},
        {"first key at the top of the unsigned range", 1, 0xFFFF, 0, kColumnsFloat},
        {"first value at the top of the unsigned range", 1, 0, 0xFFFF, kColumnsFloat},
        {"vectors need three words a key", 2, 0, 0, kColumnsVector},
        {"unknown column code", 1, 0, 0, 9},
    };
    for (const auto& test : cases)
    {
        NodeController bad = good;
        bad.m_nKeyCount = test.keyCount;
        bad.m_nFirstKey = test.firstTime;
        bad.m_nFirstValue = test.firstValue;
        bad.m_nType = test.columns;
        EXPECT_FALSE(IsControllerUsable(bad, node)) << test.what;
        float f = 9.0f;
        Vector v{9.0f, 9.0f, 9.0f};
        Quaternion q{9.0f, 9.0f, 9.0f, 9.0f};
        EXPECT_EQ(bad.EvaluateFloat(0.1f, node, &f), 0) << test.what;
        EXPECT_EQ(bad.EvaluateVector(0.1f, node, &v), 0) << test.what;
        EXPECT_FALSE(bad.GetQuaternionKey(0, node, &q)) << test.what;
        EXPECT_EQ(f, 9.0f);
        EXPECT_EQ(v.x, 9.0f);
        EXPECT_EQ(q.w, 9.0f);
        int32_t index = -1;
        float fraction = 0.0f;
        bad.FindKey(0.1f, node, &index, &fraction);
        EXPECT_EQ(index, 0) << test.what;
    }
    EXPECT_TRUE(IsControllerUsable(good, node));
}

TEST(AnimControllerTest, FloatSamplerBlendsFramesAndWeightedPoses)
{
    AnimNode node;
    // Keys at 0, 1/24 and 2/24 s.
    const NodeController c = AddController(node, 36, kColumnsFloat, {0, 10, 21}, {1.0f, 3.0f, 7.0f});
    float value = 0.0f;
    // No pairs: frame A (1 -> 3) blended half with frame B (2 -> 7).
    ASSERT_EQ(c.SampleFloatWeighted(nullptr, node, 0, 1, 2, &value, 0.5f), 1);
    EXPECT_FLOAT_EQ(value, 5.0f);
    // One pair of full weight at a key's time gives that key exactly: time byte 0 is key 0.
    const uint8_t pairs[] = {0, 255};
    ASSERT_EQ(c.SampleFloatWeighted(pairs, node, 2, 1, 2, &value, 1.0f), 1);
    EXPECT_FLOAT_EQ(value, 1.0f);
    Vector offset;
    EXPECT_EQ(c.SampleVectorWeighted(pairs, node, 2, 1, 2, &offset, 1.0f), 0);
}

TEST(AnimationHeaderTest, HeaderLinesSetTheFieldsAndBadValuesKeepThem)
{
    Animation animation;
    struct Case
    {
        const char* line;
        int taken;
    };
    const Case cases[] = {
        {"animlength 1.5", 1},          {"transtime 0.4", 1},    {"animroot  head_bob", 1},
        {"isGobAnimation 1", 1},        {"sensitive 7", 1},      {"event 0.5 hit 3", 1},
        {"event 0.25 step", 1},         {"event 0.5 swing -2", 1}, {"length x", 0},
        {"transtime", 0},               {"event late", 0},       {"node dummy head", 0},
        {"newanim walk hero01", 0},     {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(animation.ParseLine(c.line), c.taken) << c.line;
    EXPECT_EQ(animation.m_fLength, 1.5f);
    EXPECT_EQ(animation.m_fTransitionTime, 0.4f);
    EXPECT_STREQ(animation.m_szAnimRoot, "head_bob");
    EXPECT_EQ(animation.m_bGobAnimation, 1);
    EXPECT_EQ(animation.m_bSensitive, 1);
    // Sorted by time; an event at an equal time goes after the earlier ones; the value is optional.
    ASSERT_EQ(animation.m_aEvents.size(), 3u);
    EXPECT_STREQ(animation.m_aEvents[0].m_szName, "step");
    EXPECT_EQ(animation.m_aEvents[0].m_nValue, 0);
    EXPECT_STREQ(animation.m_aEvents[1].m_szName, "hit");
    EXPECT_EQ(animation.m_aEvents[1].m_nValue, 3);
    EXPECT_STREQ(animation.m_aEvents[2].m_szName, "swing");
    EXPECT_EQ(animation.m_aEvents[2].m_nValue, -2);
    // Names longer than the record holds are cut, never written past it.
    EXPECT_EQ(animation.ParseLine("animroot a_root_name_far_longer_than_thirty_one_characters"), 1);
    EXPECT_EQ(std::strlen(animation.m_szAnimRoot), 31u);
}

// Key counts and first indices are unsigned 16-bit: a controller past index 32767 of its node's arrays, or with
// more than 32767 keys, loads from a binary model and evaluates.
class LongControllerTest : public vesktest::ModelFixture
{
};

TEST_F(LongControllerTest, KeyCountsAndIndicesAboveTheSignedRangeLoadAndEvaluate)
{
    using namespace vesktest;
    constexpr int kKeys = 33000;
    MdlController ramp;
    ramp.type = 108;
    ramp.columns = 1;
    for (int key = 0; key < kKeys; ++key)
    {
        ramp.times.push_back(float(key) / 256.0f);
        ramp.values.push_back(float(key));
    }
    MdlController alpha;
    alpha.type = 108;
    alpha.columns = 1;
    alpha.times = {0.5f};
    alpha.values = {0.75f};
    MdlAnimation animation;
    animation.name = "long";
    animation.length = 130.0f;
    animation.root = Node(kMdlAnim, "longmodel", {Node(kMdlAnim, "body")});
    animation.root.children[0].animatedKind = kMdlMesh;
    animation.root.children[0].controllers = {ramp, alpha};
    MdlModel model = SimpleModel("longmodel", {QuadNode("body")});
    model.animations = {animation};
    Add(model);

    Model* loaded = LoadBinaryModel("longmodel");
    ASSERT_NE(loaded, nullptr) << m_debugOutput;
    ASSERT_EQ(loaded->m_aAnimations.size(), 1u);
    auto* body = AsAnimNode(loaded->m_aAnimations[0]->m_pRoot->m_apChildren.at(0));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->m_aControllers.size(), 2u);
    const NodeController& first = body->m_aControllers[0];
    const NodeController& second = body->m_aControllers[1];
    EXPECT_EQ(int(first.m_nKeyCount), kKeys);
    EXPECT_EQ(int(second.m_nFirstKey), kKeys);
    EXPECT_EQ(int(second.m_nFirstValue), kKeys);
    float value = -1.0f;
    // A time on a key falls a tick short of it: 100 s is tick 25599 of the ramp, whose value it is.
    ASSERT_EQ(first.EvaluateFloat(100.0f, *body, &value), 1);
    EXPECT_NEAR(value, 25599.0f, 1e-2f);
    ASSERT_EQ(first.EvaluateFloat(200.0f, *body, &value), 1);
    EXPECT_FLOAT_EQ(value, float(kKeys - 1)) << "past the last key";
    ASSERT_EQ(second.EvaluateFloat(3.0f, *body, &value), 1);
    EXPECT_FLOAT_EQ(value, 0.75f);
}

} // namespace

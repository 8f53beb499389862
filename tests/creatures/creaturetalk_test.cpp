// A talking creature: a line's lip-sync table plays as the talk track on its face, timed at thirty keys a
// second, after the running talk is ended; stunt models use the cutscene face.
#include "base/lipfile.h"
#include "base/lipsyncdata.h"
#include "creatures/creature.h"
#include "objects/animbase.h"

#include "../base/qorres_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// What one PlayTalk call received. A call without keys is the one that ends a talk, so keyed tells
// the two uses apart.
struct TalkCall
{
    bool keyed = false;
    std::vector<float> positions;
    int32_t count = 0;
    float duration = 0.0f;
    int32_t cutscene = 0;
    uint8_t firstByte = 0;
};

class RecordingAnimBase : public CCreatureAnimBase
{
public:
    // The list belongs to the test and is declared before the creature, which owns this base, so
    // it outlives both.
    explicit RecordingAnimBase(std::vector<TalkCall>* calls) : m_pCalls(calls) {}
    int PlayTalk(const void* positions, const void* keyBytes, const void* /*angles*/, int32_t keyCount,
                 float duration, int32_t cutscene) override
    {
        TalkCall call;
        call.keyed = positions != nullptr && keyBytes != nullptr;
        if (call.keyed)
        {
            // The times and the first key byte are copied during the call, so the checks do not
            // depend on the caller's buffers afterwards.
            const auto* times = static_cast<const float*>(positions);
            call.positions.assign(times, times + keyCount);
            call.firstByte = *static_cast<const uint8_t*>(keyBytes);
        }
        call.count = keyCount;
        call.duration = duration;
        call.cutscene = cutscene;
        m_pCalls->push_back(call);
        return 1;
    }
    std::vector<TalkCall>* m_pCalls;
};

class CreatureTalkTest : public restest::ResManTest
{
};

TEST_F(CreatureTalkTest, ALineTableEndsTheRunningTalkAndPlaysAtThirtyKeysASecond)
{
    std::string text = "lip\n1000.0\n\n\tcount\n3\nrate\n  4\nframes\n7 0 3\n";
    // Each frame line is its index and 26 weights, 0.9 for the first and 0.1 for the others.
    for (int k = 0; k < 3; ++k)
    {
        text += "  " + std::to_string(k);
        for (int v = 0; v < 26; ++v)
            text += v == 0 ? " 0.9" : " 0.1";
        text += "\n";
    }
    Put("override/hello.lip", text);
    ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    CLipFile lip;
    ASSERT_TRUE(lip.Load("hello"));
    ASSERT_EQ(lip.GetFrameCount(), 3);

    std::vector<TalkCall> calls;
    CCreature creature(0x100u);
    creature.SetAnimBase(std::make_unique<RecordingAnimBase>(&calls));
    EXPECT_EQ(creature.PlayFaceWeightTrack(&lip, nullptr), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_FALSE(calls[0].keyed);
    ASSERT_TRUE(calls[1].keyed);
    // Times are fractions of the whole track: key 1 of 3 sits at 1/3, but the last key is at 1 and
    // not at 2/3.
    EXPECT_EQ(calls[1].positions, (std::vector<float>{0.0f, 1.0f / 3.0f, 1.0f}));
    EXPECT_EQ(calls[1].count, 3);
    // Three keys at thirty a second last 3 / 30 = 0.1 seconds.
    EXPECT_FLOAT_EQ(calls[1].duration, 0.1f);
    EXPECT_EQ(calls[1].firstByte, lip.GetKeys()[0]);
    EXPECT_EQ(calls[1].cutscene, 0);

    // A stunt model talks with the cutscene face; stopping plays the plain talk that ends it.
    calls.clear();
    creature.SetFlags(creature.GetFlags() | OBJECT_FLAG_STUNT_MODEL);
    // With neither file nothing is played, not even the call that ends a running talk.
    EXPECT_EQ(creature.PlayFaceWeightTrack(nullptr, nullptr), 0);
    EXPECT_TRUE(calls.empty());
    CBipFile empty;
    // An empty second file does not stop the lip table from playing.
    EXPECT_EQ(creature.PlayFaceWeightTrack(&lip, &empty), 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].cutscene, 1);
    EXPECT_EQ(creature.PlayFaceWeightTrack(nullptr, &empty), 0);
    creature.StopFaceWeightTrack();
    // The two calls before this add two records without keys to the two already there. Only the
    // total is checked, not which call made which.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_FALSE(calls[2].keyed);
    EXPECT_FALSE(calls[3].keyed);
    EXPECT_EQ(calls[3].cutscene, 1);
}

} // namespace

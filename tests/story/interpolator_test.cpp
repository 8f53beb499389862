// Running interpolators, the timed message queue and the seen-tutorial list.
#include "story/interpolator.h"

#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<int> g_deleted;

class TaggedInterpolator : public CInterpolator
{
public:
    TaggedInterpolator(int tag, int32_t setter, uint32_t target, float duration)
        : CInterpolator(setter, target, duration), m_tag(tag)
    {
    }
    ~TaggedInterpolator() override { g_deleted.push_back(m_tag); }
    float last = -1.0f;

protected:
    void Apply(float t) override { last = t; }

private:
    int m_tag;
};

TEST(InterpolatorTest, AddingReplacesTheSameSetterAndTargetAndFinishedOnesAreDeleted)
{
    g_deleted.clear();
    CInterpolatorList list;
    AddRunningInterpolator(list, new TaggedInterpolator(1, 25, 7, 1.0f));
    AddRunningInterpolator(list, new TaggedInterpolator(2, 25, 8, 2.0f));
    AddRunningInterpolator(list, new TaggedInterpolator(3, 25, 7, 1.0f));
    EXPECT_EQ(g_deleted, std::vector<int>{1});
    EXPECT_EQ(list.GetCount(), 2);

    UpdateRunningInterpolators(list, 1.0f);
    EXPECT_EQ(g_deleted, (std::vector<int>{1, 3}));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_FLOAT_EQ(static_cast<TaggedInterpolator*>(list[0])->last, 0.5f);

    DeleteAllInterpolators(list);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(g_deleted, (std::vector<int>{1, 3, 2}));
}

TEST(InterpolatorTest, ZeroDurationFinishesAtOnceAndBlendsAreLinear)
{
    TaggedInterpolator instant(0, 1, 1, 0.0f);
    EXPECT_GE(instant.Update(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(instant.last, 1.0f);
    EXPECT_FLOAT_EQ(CInterpolator::Blend(2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_EQ(CInterpolator::Blend(10, 20, 0.5f), 15);
    EXPECT_EQ(CInterpolator::Blend(Vector{0, 0, 0}, Vector{2, 4, 6}, 0.5f), (Vector{1, 2, 3}));
}

TEST(TimedMessageQueueTest, MessagesLeaveWhenTheirTimeIsUp)
{
    CTimedMessageQueue().Clear();
    CTimedMessageQueue().Add("a", 1.0f);
    CTimedMessageQueue().Add("b", 2.0f);
    CTimedMessageQueue queue;
    queue.Update(1.0f);
    EXPECT_EQ(queue.GetCount(), 1);
    queue.Clear();
    EXPECT_EQ(CTimedMessageQueue().GetCount(), 0);
}

TEST(TutorialListTest, CountsShowingsAndClears)
{
    ClearTutorialList();
    MarkTutorialSeen(107590 | (13 << 24));
    MarkTutorialSeen(107590 | (13 << 24));
    EXPECT_EQ(GetTutorialSeenCount(107590 | (13 << 24)), 2);
    EXPECT_EQ(GetTutorialSeenCount(107590), 0);
    ClearTutorialList();
    EXPECT_EQ(GetTutorialListSize(), 0);
}

} // namespace

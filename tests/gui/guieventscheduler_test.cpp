// The event scheduler: alpha fades and extent moves expanded into keyframes and applied once each on the
// panel's, control's or drawable's own clock.
#include "gui/guieventscheduler.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"

#include "guitest_fixture.h"

namespace
{
using namespace guitest;

class GuiEventSchedulerTest : public GuiTest
{
};

TEST_F(GuiEventSchedulerTest, AnAlphaFadeStepsAtItsSampleTimesAndTheClockResetsWhenIdle)
{
    CGuiPanel panel(nullptr);
    CGuiEventScheduler& s = panel.GetScheduler();
    s.AddAlphaFade(1.0f, 0.0f, 0.25f, 1.0f, 0.5f, 0);
    panel.SetAlpha(0.9f);
    const float expected[] = {0.9f, 1.0f, 0.75f, 0.5f, 0.25f, 0.0f};
    for (float alpha : expected)
    {
        s.UpdatePanel(&panel, 0.25f);
        EXPECT_FLOAT_EQ(panel.GetAlpha(), alpha) << s.GetClock();
    }
    EXPECT_EQ(s.GetPendingCount(), 0);
    EXPECT_FLOAT_EQ(s.GetClock(), 1.5f);
    s.UpdatePanel(&panel, 0.25f);
    EXPECT_FLOAT_EQ(s.GetClock(), 0.0f);
}

TEST_F(GuiEventSchedulerTest, DegenerateFadesJumpAndKeepQueuesBehind)
{
    struct Case
    {
        float from, to, step, duration, delay;
    };
    const Case cases[] = {{0.0f, 1.0f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 0.1f, 1.0f, 0.0f},
                          {0.0f, 1.0f, 0.1f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.1f, 0.5f, -1.0f}};
    for (const Case& c : cases)
    {
        CGuiEventScheduler s;
        s.AddAlphaFade(c.from, c.to, c.step, c.duration, c.delay, 0);
        ASSERT_EQ(s.GetAlphaKeys().size(), 1u);
        EXPECT_FLOAT_EQ(s.GetAlphaKeys()[0].time, c.delay + c.duration);
    }
    CGuiEventScheduler s;
    s.AddAlphaFade(0.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0);
    const size_t first = s.GetAlphaKeys().size();
    s.AddAlphaFade(1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1);
    EXPECT_EQ(s.GetAlphaKeys().size(), 2 * first);
    s.AddAlphaFade(1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 0);
    EXPECT_EQ(s.GetAlphaKeys().size(), first) << "keep 0 cancels the pending samples";
}

TEST_F(GuiEventSchedulerTest, APanelClampsAKeyframeAndABorderKeepsIt)
{
    CGuiPanel panel(nullptr);
    panel.GetScheduler().AddAlphaFade(0.0f, 1.3f, 0.0f, 0.0f, 0.0f, 0);
    panel.GetScheduler().UpdatePanel(&panel, 0.1f);
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 1.0f);

    CGuiBorder border;
    border.SetExtent({0, 0, 10, 10});
    border.GetScheduler().AddAlphaFade(0.0f, 1.3f, 0.0f, 0.0f, 0.0f, 0);
    border.Draw(0.1f);
    EXPECT_FLOAT_EQ(border.GetProps().m_fAlpha, 1.3f);
}

TEST_F(GuiEventSchedulerTest, ExtentMovesStepAppendAndAllDueKeysPassThroughSetExtent)
{
    CGuiBorder border;
    CGuiEventScheduler& s = border.GetScheduler();
    s.AddExtentMove({0, 0, 10, 10}, {4, 0, 10, 10}, 1.0f, 0.0f, 0);
    ASSERT_EQ(s.GetExtentKeys().size(), 5u);
    EXPECT_EQ(s.GetExtentKeys()[1].extent, (CGuiRect{2, 0, 10, 10}));
    // Appended behind: starts from the pending end, not from `from`.
    s.AddExtentMove({100, 100, 1, 1}, {4, 2, 10, 10}, 1.0f, 0.0f, 1);
    EXPECT_EQ(s.GetExtentKeys()[5].extent, (CGuiRect{4, 1, 10, 10}));
    // A move of nothing makes only the final keyframe.
    CGuiEventScheduler idle;
    idle.AddExtentMove({4, 2, 10, 10}, {4, 2, 10, 10}, 1.0f, 0.0f, 0);
    EXPECT_EQ(idle.GetExtentKeys().size(), 1u);
    // One long frame applies every due keyframe, ending at the last.
    border.Draw(5.0f);
    EXPECT_EQ(border.GetExtent(), (CGuiRect{4, 2, 10, 10}));
    EXPECT_EQ(s.GetPendingCount(), 0);
}

TEST_F(GuiEventSchedulerTest, AnExtentMoveKeepsABoundedNumberOfKeysHoweverFarOrLateItGoes)
{
    // From one end of the coordinate range to the other: the distance does not fit 32 bits.
    CGuiBorder border;
    CGuiEventScheduler& s = border.GetScheduler();
    s.AddExtentMove({-2000000000, 0, 10, 10}, {2000000000, 0, 10, 10}, 1.0f, 0.0f, 0);
    const std::vector<CGuiExtentKey>& keys = s.GetExtentKeys();
    ASSERT_LE(keys.size(), size_t(CGuiEventScheduler::kMaxExtentSteps) + 1);
    ASSERT_GE(keys.size(), 2u);
    // Every step moves on (the last one and the final key both stand at the end).
    for (size_t i = 1; i + 1 < keys.size(); ++i)
    {
        ASSERT_GE(keys[i].time, keys[i - 1].time);
        ASSERT_GT(keys[i].extent.left, keys[i - 1].extent.left) << "key " << i;
    }
    EXPECT_GT(keys.front().extent.left, -2000000000);
    EXPECT_EQ(keys.back().extent.left, 2000000000);
    border.Draw(2.0f);
    EXPECT_EQ(border.GetExtent(), (CGuiRect{2000000000, 0, 10, 10}));

    // Late on a clock that has run for a day, a move of 100 units in a twentieth of a second has steps too
    // short to add to the clock's value: it still ends, with one key a step.
    CGuiPanel panel(nullptr);
    CGuiEventScheduler& late = panel.GetScheduler();
    late.AddAlphaFade(1.0f, 1.0f, 0.0f, 1.0e6f, 0.0f, 0);
    late.UpdatePanel(&panel, 86400.0f);
    late.AddExtentMove({0, 0, 10, 10}, {100, 0, 10, 10}, 0.05f, 0.0f, 0);
    EXPECT_LE(late.GetExtentKeys().size(), 101u);
    EXPECT_EQ(late.GetExtentKeys().back().extent, (CGuiRect{100, 0, 10, 10}));
}

TEST_F(GuiEventSchedulerTest, AControlFadedOutIsHiddenAndAFadeInShowsItAgain)
{
    CGuiButton button;
    button.GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0);
    button.Update(0.1f);
    EXPECT_FALSE(button.IsVisible());
    EXPECT_FLOAT_EQ(button.GetText().GetAlpha(), 0.0f);
    EXPECT_FLOAT_EQ(button.GetHilightBorder().GetProps().m_fAlpha, 1.0f) << "the hilight border is left alone";
    button.GetScheduler().AddAlphaFade(0.0f, 0.5f, 0.0f, 0.2f, 0.0f, 0);
    button.Update(0.1f);
    EXPECT_FALSE(button.IsVisible());
    button.Update(0.1f);
    EXPECT_TRUE(button.IsVisible());
}

} // namespace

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

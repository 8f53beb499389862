// Controls driven the way a player drives them: clicks that press and release on a button, sliders and
// progress bars laid out from layouts whose sizes reach the ends of the coordinate range.
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/guislider.h"

#include "guitest_fixture.h"

#include <string>
#include <vector>

namespace
{
using namespace guitest;

// Sizes of a layout that reach far beyond the screen (two thousand million units wide).
constexpr int32_t kHuge = 2000000000;

// A panel over the whole screen with a button, a slider and a progress bar bound by tag.
class ControlsPanel : public CGuiPanel
{
public:
    explicit ControlsPanel(CGuiManager* manager) : CGuiPanel(manager)
    {
        StartLoadFromLayout("controls");
        LoadControl(&m_Button, "Button", true);
        LoadControl(&m_Slider, "Slider", true);
        LoadControl(&m_Progress, "Progress", true);
        EndLoadFromLayout();
    }
    void OnEvent(CGuiControl*, intptr_t) { m_events.push_back(m_Button.GetLastEvent()); }
    // A click that deletes the button clicked, as a list rebuilding its items does.
    void OnDeleteClicked(CGuiControl* control, intptr_t)
    {
        m_events.push_back(41);
        delete control;
    }

    CGuiButton m_Button;
    CGuiSlider m_Slider;
    CGuiProgressBar m_Progress;
    std::vector<int32_t> m_events;
};

class GuiControlsTest : public GuiTest
{
protected:
    // The button at (100, 100) 80 x 20; the slider and the progress bar as given, with their maxima and values.
    void PutControls(const CGuiRect& slider, int32_t sliderMax, int32_t sliderValue, const CGuiRect& progress,
                     int32_t progressMax)
    {
        PutLayout("controls",
                  [&](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      AddControl(gff, list, "Button", 0, {100, 100, 80, 20});
                      CResStruct s = AddControl(gff, list, "Slider", 1, slider);
                      gff.WriteFieldInt(&s, sliderMax, "MAXVALUE");
                      gff.WriteFieldInt(&s, sliderValue, "CURVALUE");
                      CResStruct p = AddControl(gff, list, "Progress", 2, progress);
                      gff.WriteFieldInt(&p, progressMax, "MAXVALUE");
                  });
    }
    // A frame of GUI input with the primary button's slot at `primary` (1 down, 2 up, 0 nothing).
    void Pointer(int32_t x, int32_t y, int32_t primary)
    {
        g_nPointerX = x;
        g_nPointerY = y;
        CGuiInput input;
        input.slots[0] = primary;
        m_gui.HandleInput(input);
    }
    CGuiPanelManager m_gui;
};

TEST_F(GuiControlsTest, APrimaryReleaseOnTheButtonRunsItsReleaseHandlerAfterTheClick)
{
    PutControls({0, 300, 200, 20}, 10, 0, {0, 400, 200, 20}, 10);
    auto* panel = new ControlsPanel(&m_gui);
    m_gui.AddPanel(panel, 0, false);
    for (int32_t event : {36, 41})
        panel->m_Button.SetEventHandler(event, panel, &ControlsPanel::OnEvent);
    Pointer(140, 110, 0);

    // Pressed and released on the button: the click, then the release's own handler.
    Pointer(140, 110, 1);
    Pointer(140, 110, 2);
    EXPECT_EQ(panel->m_events, (std::vector<int32_t>{41, 36}));

    // Released beside it: no click, and the release is still the button's (it holds the pointer).
    panel->m_events.clear();
    Pointer(140, 110, 1);
    Pointer(300, 200, 2);
    EXPECT_EQ(panel->m_events, (std::vector<int32_t>{36}));

    // A click handler that deletes its button ends the release there: nothing touches the button again.
    panel->m_events.clear();
    auto* doomed = new CGuiButton;
    panel->AddControl(doomed);
    doomed->SetExtent({300, 100, 80, 20});
    doomed->SetEventHandler(41, panel, &ControlsPanel::OnDeleteClicked);
    doomed->SetEventHandler(36, panel, &ControlsPanel::OnEvent);
    Pointer(340, 110, 1);
    Pointer(340, 110, 2);
    EXPECT_EQ(panel->m_events, (std::vector<int32_t>{41}));
}

TEST_F(GuiControlsTest, ASliderAsLongAsTheCoordinateRangePlacesItsThumbAndFollowsADrag)
{
    // Horizontal, two thousand million long, maximum two thousand million: length x value is far beyond 32 bits.
    PutControls({0, 300, kHuge, 20}, kHuge, kHuge / 4 * 3, {0, 400, 200, 20}, 10);
    auto* panel = new ControlsPanel(&m_gui);
    m_gui.AddPanel(panel, 0, false);
    CGuiSlider& slider = panel->m_Slider;
    // The thumb is as wide as the slider is tall (no thumb picture) and lies three quarters along.
    EXPECT_EQ(slider.GetThumb().GetExtent(), (CGuiRect{int32_t(int64_t(kHuge - 20) * 3 / 4), 300, 20, 20}));

    // Back to 0, then a drag from the thumb's middle 590 units to the right.
    slider.SetValue(0);
    ASSERT_EQ(slider.GetThumb().GetExtent().left, 0);
    Pointer(10, 310, 0);
    Pointer(10, 310, 1);
    ASSERT_TRUE(slider.IsDragging());
    Pointer(600, 310, 3);
    EXPECT_EQ(slider.GetValue(), int32_t(int64_t(590) * kHuge / (kHuge - 20)));
    Pointer(600, 310, 2);
    EXPECT_FALSE(slider.IsDragging());
}

TEST_F(GuiControlsTest, AnAnimatedProgressBarAsWideAsTheCoordinateRangeKeepsFewKeysAndEndsFull)
{
    PutControls({0, 300, 200, 20}, 10, 0, {0, 400, kHuge, 20}, 10);
    ControlsPanel panel(&m_gui);
    CGuiProgressBar& bar = panel.m_Progress;
    bar.SetValue(10, 0.25f);
    CGuiEventScheduler& scheduler = bar.GetProgressBorder().GetScheduler();
    EXPECT_LE(scheduler.GetExtentKeys().size(), size_t(CGuiEventScheduler::kMaxExtentSteps) + 1);
    bar.Draw(0.3f);
    EXPECT_EQ(bar.GetProgressBorder().GetExtent(), bar.GetBorder().GetInnerRect());
    EXPECT_EQ(bar.GetProgressBorder().GetExtent().width, kHuge);
}

} // namespace

// The list box and its scroll bar: stacking fixed-height items, scrolling, paging, hold-to-repeat, the
// oversized single label, and the scroll bar's layout and drag.
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "gui/guislider.h"

#include "guitest_fixture.h"

#include <memory>

namespace
{
using namespace guitest;

// The tests feed the list raw event numbers and read back its layout: 13 moves the selection down,
// 47 pages down and 34 is the wheel. Time passes for the list only through Draw.
class GuiListBoxTest : public GuiTest
{
protected:
    // A list whose item area is 100 tall (no frame, no scroll bar width), with `count` buttons 20 tall.
    void Fill(int count, int padding)
    {
        m_list.SetExtent({0, 0, 200, 100});
        std::vector<CGuiControl*> items;
        for (int i = 0; i < count; ++i)
        {
            auto* item = new CGuiButton();
            item->SetExtent({0, 0, 180, 20});
            items.push_back(item);
        }
        m_list.AddControls(items, true, false, false, false);
        // The padding comes after the items, so the list has to apply it to items it already
        // holds.
        m_list.SetPadding(padding);
    }
    CGuiListBox m_list;
};

TEST_F(GuiListBoxTest, TenItemsStretchToFillTheArea)
{
    Fill(10, 2);
    EXPECT_EQ(m_list.GetVisibleCount(), 4);
    // Five gaps of 2 leave 90 of the 100 for four items: 22 each with 2 over, which go to the
    // first two. The tops follow as 2, 2 + 23 + 2 = 27, 27 + 23 + 2 = 52 and 52 + 22 + 2 = 76; the
    // last item ends at 98, one gap above the bottom.
    const int32_t heights[] = {23, 23, 22, 22};
    const int32_t tops[] = {2, 27, 52, 76};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(m_list.GetItem(i)->GetExtent().height, heights[i]) << i;
        EXPECT_EQ(m_list.GetItem(i)->GetExtent().top, tops[i]) << i;
        EXPECT_EQ(m_list.GetItem(i)->GetExtent().left, 2);
        EXPECT_EQ(m_list.GetItem(i)->GetExtent().width, 196);
    }
    // The scroll maximum is the highest top item, 10 - 4 = 6, not the last index.
    EXPECT_EQ(m_list.GetScrollBar().GetMaxValue(), 6);
    EXPECT_EQ(m_list.GetScrollBar().GetVisibleValue(), 4);
}

TEST_F(GuiListBoxTest, SelectionScrollsIntoViewAndPagingMovesTopAndSelection)
{
    Fill(10, 2);
    m_list.SelectItem(7, false);
    // Top 4 shows items 4 to 7, the shortest scroll that brings 7 into view.
    EXPECT_EQ(m_list.GetTopItem(), 4);
    m_list.SetTopItem(5, true);
    m_list.SelectItem(5, false);
    // Top 5 is one short of the limit of 6, so the page is cut to a single row, and the selection
    // ends on 6 too.
    m_list.HandleInputEvent(47, 1);
    EXPECT_EQ(m_list.GetTopItem(), 6);
    EXPECT_EQ(m_list.GetSelection(), 6);
    m_list.SelectItem(-1, false);
    EXPECT_EQ(m_list.GetSelection(), -1);
    EXPECT_FALSE(m_list.GetItem(6)->IsHilit()) << "focus lost on deselection";
}

TEST_F(GuiListBoxTest, HoldingDownRepeatsEveryIntervalAndReleasingStops)
{
    Fill(10, 2);
    m_list.SelectItem(0, false);
    m_list.HandleInputEvent(13, 1);
    EXPECT_EQ(m_list.GetSelection(), 1);
    int selection = 1;
    // Value 3 means still held. At 0.1 s a frame the repeat falls due on frames 2 and 4, taking
    // the selection from 1 to 2 and then 3.
    for (int frame = 1; frame <= 4; ++frame)
    {
        m_list.Draw(0.1f);
        m_list.HandleInputEvent(13, 3);
        if (frame % 2 == 0)
            ++selection;
        EXPECT_EQ(m_list.GetSelection(), selection) << frame;
    }
    m_list.HandleInputEvent(13, 2);
    // 0.3 s would be long enough for another repeat, so the unchanged selection shows that the
    // release ended the hold.
    m_list.Draw(0.3f);
    m_list.HandleInputEvent(13, 3);
    EXPECT_EQ(m_list.GetSelection(), selection);
}

TEST_F(GuiListBoxTest, LoopingNeedsTwoItemsAndTheWheelNeedsAShownScrollBar)
{
    Fill(1, 0);
    m_list.SetListFlag(CGuiListBox::kLooping, true);
    m_list.SelectItem(0, false);
    m_list.HandleInputEvent(13, 1);
    EXPECT_EQ(m_list.GetSelection(), 0);
    EXPECT_EQ(m_list.GetScrollBar().GetMaxValue(), 0);
    g_GuiMouse.wheel = -1;
    g_GuiMouse.pressed = CGuiMouse::kWheel;
    m_list.HandleInputEvent(34, GuiMouseValue());
    EXPECT_EQ(m_list.GetTopItem(), 0);
    EXPECT_EQ(g_GuiMouse.pressed & CGuiMouse::kWheel, 0u) << "the list consumed the wheel";
}

TEST_F(GuiListBoxTest, AnOversizedLabelScrollsByLines)
{
    m_list.SetExtent({0, 0, 200, 100});
    auto* label = new CGuiLabel();
    label->SetExtent({0, 0, 180, 300});
    m_list.AddControls({label}, true, false, false, false);
    // The built-in text metrics give a line height of 16: 6 whole lines in 100.
    EXPECT_EQ(m_list.GetPageHeight(), 96);
    EXPECT_FLOAT_EQ(m_list.GetLinesPerPage(), 6.0f);
    // The 300 of the label are rounded up to whole lines: 19 x 16 = 304. The scroll range is then
    // 304 - 96 = 208, in pixels and not in items.
    EXPECT_EQ(m_list.GetItemHeight(), 304);
    EXPECT_EQ(m_list.GetScrollBar().GetMaxValue(), 208);
    EXPECT_EQ(m_list.GetScrollBar().GetVisibleValue(), 96);
    EXPECT_EQ(m_list.GetLastFirstLine(), 19 - 6 + 1);
    m_list.HandleInputEvent(47, 1);
    EXPECT_EQ(m_list.GetFirstLine(), 7);
}

TEST_F(GuiListBoxTest, AListWhereNoSlotFitsDoesNotDivideByZero)
{
    m_list.SetExtent({0, 0, 200, 24});
    std::vector<CGuiControl*> items;
    for (int i = 0; i < 3; ++i)
    {
        auto* item = new CGuiButton();
        item->SetExtent({0, 0, 180, 20});
        items.push_back(item);
    }
    m_list.AddControls(items, true, false, false, false);
    m_list.SetPadding(3);
    // An item with its padding needs 3 + 20 + 3 = 26, more than the 24 there are. The key and the
    // draw below then run with a visible count of 0.
    EXPECT_EQ(m_list.GetVisibleCount(), 0);
    m_list.HandleInputEvent(13, 1);
    m_list.Draw(0.1f);
}

TEST_F(GuiListBoxTest, AScrollBarLaysOutItsArrowsTrackAndThumb)
{
    m_backend.m_sizes["arrow"] = {16, 16};
    CGuiScrollBar bar;
    bar.Initialize({10, 20, 16, 200}, CGuiBorderProps{}, "arrow", "thumb");
    // The track is what the two 16-high arrows leave: it starts at 20 + 16 = 36 and is 200 - 32 =
    // 168 tall. It is 8 wide, centred in the bar's 16.
    EXPECT_EQ(bar.GetBorder().GetExtent(), (CGuiRect{14, 36, 8, 168}));
    EXPECT_EQ(bar.GetStartArrowRect(), (CGuiRect{10, 20, 16, 16}));
    EXPECT_EQ(bar.GetEndArrowRect(), (CGuiRect{10, 204, 16, 16}));

    bar.SetMaxValue(10);
    bar.SetVisibleValue(5);
    bar.SetPosition(10);
    const CGuiRect& thumb = bar.GetThumb().GetExtent();
    // The thumb takes the visible share of the whole range: 168 x 5 / (10 + 5) = 56. At the
    // maximum position its lower edge meets the end of the track.
    EXPECT_EQ(thumb.height, 56);
    EXPECT_EQ(thumb.top + thumb.height, 36 + 168);
    bar.SetVisibleValue(0);
    EXPECT_EQ(bar.GetVisibleValue(), 1);
    bar.SetMaxValue(-1);
    EXPECT_EQ(bar.GetMaxValue(), 10);
}

TEST_F(GuiListBoxTest, AClickOnTheTrackAboveTheThumbPagesTheList)
{
    m_backend.m_sizes["arrow"] = {16, 16};
    CGuiPanel panel(nullptr);
    panel.SetExtent({0, 0, 640, 480});
    panel.AddControl(&m_list);
    Fill(10, 2);
    m_list.InitializeScrollbar({0, 0, 16, 100}, CGuiBorderProps{}, "arrow", "thumb", true);
    m_list.SetTopItem(6, true);
    m_list.SelectItem(6, false);
    g_GuiMouse.x = 8;
    // y = 20 lies just below the 16-high start arrow, while the thumb stands at the far end
    // because the list is at its last top item. One page of 4 back from 6 gives 2.
    g_GuiMouse.y = 20;
    m_list.GetScrollBar().HandleInputEvent(41, GuiMouseValue());
    EXPECT_EQ(m_list.GetTopItem(), 2) << "event 46 reached the list";
    // The list belongs to the fixture and outlives this local panel, so it is taken out before the
    // panel goes.
    panel.RemoveControl(&m_list);
}

} // namespace

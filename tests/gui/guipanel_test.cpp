// Panels built from GUI layouts: loading, the control array, hit tests, handlers and focus navigation,
// and the refusal of layout values that do not fit.
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"

#include "guitest_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace guitest;

// A panel with a label, two buttons and a check button bound by tag.
class TestPanel : public CGuiPanel
{
public:
    // Loading is a bracket: the layout is opened, each member is bound to the entry with its tag,
    // and the layout is closed. ButtonA names ButtonB as a neighbour before ButtonB is loaded, so
    // neighbour IDs can become pointers only once the controls are in.
    TestPanel(CGuiManager* manager, const char* layout) : CGuiPanel(manager)
    {
        StartLoadFromLayout(layout);
        LoadControl(&m_Label, "Label", true);
        LoadControl(&m_ButtonA, "ButtonA", true);
        LoadControl(&m_ButtonB, "ButtonB", true);
        LoadControl(&m_Check, "Check", true);
        EndLoadFromLayout();
    }
    // Keeps the value of each call, so a test can count them. StopEvent is called from inside the
    // handler, while the event is still on its way to the focused control.
    void OnA(CGuiControl* control, intptr_t value)
    {
        m_calls.push_back(value);
        if (m_bStop)
            StopEvent();
    }

    // The controls are members, so they are destroyed before the CGuiPanel base that holds
    // pointers to them.
    CGuiLabel m_Label;
    CGuiButton m_ButtonA;
    CGuiButton m_ButtonB;
    CGuiCheckButton m_Check;
    std::vector<intptr_t> m_calls;
    bool m_bStop = false;
};

// Each test writes the layout it needs and then builds a panel from it, so the expected positions
// and IDs can be read off the code here.
class GuiPanelTest : public GuiTest
{
protected:
    // Panel at (100, 50) 200 x 100; the label at ID 5, the buttons 0 and 1 side by side (A's right
    // neighbour is B), the check button without an ID.
    void PutTestLayout(bool withColour)
    {
        PutLayout("testpanel",
                  [withColour](CResGFF& gff, const CResStruct& top)
                  {
                      WriteRect(gff, top, {100, 50, 200, 100});
                      // Black is chosen because all its components are zero: the panel must tell a
                      // black fill from no fill at all.
                      if (withColour)
                          gff.WriteFieldVector(&top, Vector(0.0f, 0.0f, 0.0f), "COLOR");
                      gff.WriteFieldFloat(&top, 0.5f, "ALPHA");
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      AddControl(gff, list, "Label", 5, {0, 0, 200, 20});
                      CResStruct a = AddControl(gff, list, "ButtonA", 0, {10, 30, 50, 20});
                      // RIGHT names ButtonB by its ID, LEFT an ID that no control has, and the
                      // other two directions are left out, so ButtonA covers a valid, an unknown
                      // and an absent neighbour.
                      CResStruct move;
                      gff.AddStructField(&move, &a, "MOVETO", 0);
                      gff.WriteFieldInt(&move, 1, "RIGHT");
                      gff.WriteFieldInt(&move, 42, "LEFT");
                      AddControl(gff, list, "ButtonB", 1, {70, 30, 50, 20});
                      AddControl(gff, list, "Check", -1, {130, 30, 20, 20});
                  });
    }
    CGuiPanelManager m_gui;
};

TEST_F(GuiPanelTest, ALayoutLoadsItsPanelAndStoresControlsByTheirIds)
{
    PutTestLayout(false);
    TestPanel panel(&m_gui, "testpanel");
    // The prefix is the base class's name, although the object is a TestPanel.
    EXPECT_STREQ(panel.GetName().CStr(), "CGuiPanel.testpanel");
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{100, 50, 200, 100}));
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 0.5f);
    EXPECT_TRUE(panel.GetColour().IsNone()) << "no fill without COLOR";
    EXPECT_FALSE(panel.IsLoading());

    // ID 5 into an empty array leaves slots 2..4 null; a control without an ID is not stored.
    const auto& controls = panel.GetControls();
    ASSERT_EQ(controls.size(), 6u);
    EXPECT_EQ(controls[0], &panel.m_ButtonA);
    EXPECT_EQ(controls[1], &panel.m_ButtonB);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(controls[size_t(i)], nullptr) << i;
    EXPECT_EQ(controls[5], &panel.m_Label);
    // Although the array does not hold it, the check button was loaded: it has its name and its
    // parent, and is reached through the member.
    EXPECT_STREQ(panel.m_Check.GetName().CStr(), "Check");
    EXPECT_EQ(panel.m_Check.GetParent(), &panel);

    // Neighbours become controls; an ID beyond the array becomes null.
    EXPECT_EQ(panel.m_ButtonA.GetMoveTo(CGuiSelectable::kRight), &panel.m_ButtonB);
    EXPECT_EQ(panel.m_ButtonA.GetMoveTo(CGuiSelectable::kLeft), nullptr);
    // No MOVETO reads as ID 0.
    EXPECT_EQ(panel.m_ButtonB.GetMoveTo(CGuiSelectable::kUp), &panel.m_ButtonA);
}

TEST_F(GuiPanelTest, AColourFillsThePanelAndAMissingLayoutLeavesTheConstructorState)
{
    PutTestLayout(true);
    TestPanel filled(&m_gui, "testpanel");
    EXPECT_EQ(filled.GetColour(), (CGuiColour{0.0f, 0.0f, 0.0f}));
    filled.Draw(0.0f);
    ASSERT_FALSE(m_backend.m_pushes.empty());
    // The fill has to be first in the log, or it would cover what the panel draws before it.
    EXPECT_EQ(m_backend.m_log.front(), "push fill");

    TestPanel missing(&m_gui, "nosuchlayout");
    EXPECT_TRUE(missing.GetName().IsEmpty());
    EXPECT_EQ(missing.GetExtent(), (CGuiRect{}));
    // LoadControl sets the parent even when there is no layout to read from, so the controls are
    // still tied to their panel.
    EXPECT_EQ(missing.m_ButtonA.GetParent(), &missing);
    EXPECT_TRUE(missing.GetControls().empty()) << "an ID of -1 stores nothing";
}

TEST_F(GuiPanelTest, LayoutIdsThatDoNotFitAreRefused)
{
    PutLayout("hugeids",
              [](CResGFF& gff, const CResStruct& top)
              {
                  CResList list;
                  gff.AddListField(&list, &top, "CONTROLS");
                  // An ID is an index into the control array, so storing one means growing the
                  // array to ID + 1 entries. Of these three only 2 is accepted, which gives 3
                  // entries with the first two empty.
                  AddControl(gff, list, "ButtonA", 2000000000, {0, 0, 10, 10});
                  AddControl(gff, list, "ButtonB", -7, {0, 0, 10, 10});
                  AddControl(gff, list, "Label", 2, {0, 0, 10, 10});
              });
    TestPanel panel(&m_gui, "hugeids");
    // The huge ID would have padded the array to two billion entries.
    ASSERT_EQ(panel.GetControls().size(), 3u);
    EXPECT_EQ(panel.GetControls()[2], &panel.m_Label);
}

TEST_F(GuiPanelTest, HitTestsIncludeTheEdgesAndSkipLabelsAndHiddenControls)
{
    PutTestLayout(false);
    TestPanel panel(&m_gui, "testpanel");
    // The button A spans x 110..160 and y 80..100 on the screen: its right and bottom edges hit.
    EXPECT_EQ(panel.HitTest(160, 100), &panel);
    // HitTest answers only whether the panel was hit and leaves the control in GetHitChild, which
    // is therefore read straight after each call.
    EXPECT_EQ(panel.GetHitChild(), &panel.m_ButtonA);
    EXPECT_EQ(panel.HitTest(161, 100), &panel);
    EXPECT_EQ(panel.GetHitChild(), nullptr);
    EXPECT_EQ(panel.HitTest(300, 150), &panel) << "x = left + width hits the panel";
    EXPECT_EQ(panel.HitTest(301, 150), nullptr);
    // The label covers the top row but is never hit.
    panel.HitTest(150, 55);
    // The label spans x 100..300 and y 50..70, so (150, 55) is well inside it; the panel reports
    // no child all the same.
    EXPECT_EQ(panel.GetHitChild(), nullptr);
    panel.m_ButtonA.SetVisible(false);
    // This point is inside ButtonA, so only its being hidden explains the miss.
    panel.HitTest(120, 90);
    EXPECT_EQ(panel.GetHitChild(), nullptr);
}

TEST_F(GuiPanelTest, HandlersRunFirstOnePerEventAndCanKeepTheEventFromTheControl)
{
    PutTestLayout(false);
    TestPanel panel(&m_gui, "testpanel");
    // The check button can take the focus although it has no ID and no place in the control array.
    panel.SetFocusControl(&panel.m_Check, 0);
    ASSERT_TRUE(panel.m_Check.IsHilit()) << "focus gained hilights";

    panel.AddEventHandler(5, &panel, &TestPanel::OnA);
    panel.AddEventHandler(5, &panel, &TestPanel::OnA);
    // The handler runs first and the event then goes on to the focus, so this one call both adds
    // to m_calls and selects the check button.
    panel.HandleInputEvent(5, 1);
    EXPECT_EQ(panel.m_calls.size(), 1u) << "a second handler replaces the first";
    EXPECT_TRUE(panel.m_Check.IsSelected()) << "the event went on to the focused check button";

    panel.m_bStop = true;
    panel.HandleInputEvent(5, 3);
    EXPECT_EQ(panel.m_calls.size(), 2u);
    EXPECT_TRUE(panel.m_Check.IsSelected()) << "the handler kept the event from the control";
    panel.m_bStop = false;
    // The same value 3 now switches the button off, which shows that StopEvent, and not the held
    // value, protected it a moment ago.
    panel.HandleInputEvent(5, 3);
    EXPECT_FALSE(panel.m_Check.IsSelected()) << "any non-null value toggles";
}

TEST_F(GuiPanelTest, NavigationMovesTheFocusOnFreshPressesAndSkipsHiddenNeighbours)
{
    PutTestLayout(false);
    TestPanel panel(&m_gui, "testpanel");
    panel.SetFocusControl(&panel.m_ButtonA, 0);
    panel.HandleInputEvent(22, 3);
    EXPECT_EQ(panel.GetFocusControl(), &panel.m_ButtonA) << "a held value does not move";
    // Event 22 moves to the right. Only value 1, a fresh press, moves the focus, so holding the
    // button does not run through the controls.
    panel.HandleInputEvent(22, 1);
    EXPECT_EQ(panel.GetFocusControl(), &panel.m_ButtonB);
    EXPECT_FALSE(panel.m_ButtonA.IsHilit());
    EXPECT_TRUE(panel.m_ButtonB.IsHilit());

    // A -> B (hidden) -> C lands on C; A -> B (hidden) -> A stays on A.
    CGuiButton c;
    panel.AddControl(&c);
    panel.m_ButtonB.SetVisible(false);
    panel.m_ButtonB.SetMoveTo(CGuiSelectable::kRight, &c);
    // The search goes on in the same direction through hidden controls: ButtonA leads to the
    // hidden ButtonB, whose own right neighbour c is visible.
    EXPECT_EQ(panel.m_ButtonA.GetMoveTarget(CGuiSelectable::kRight), &c);
    panel.m_ButtonB.SetMoveTo(CGuiSelectable::kRight, &panel.m_ButtonA);
    EXPECT_EQ(panel.m_ButtonA.GetMoveTarget(CGuiSelectable::kRight), &panel.m_ButtonA);
    // A ring of hidden controls ends instead of running for ever.
    c.SetVisible(false);
    c.SetMoveTo(CGuiSelectable::kRight, &panel.m_ButtonB);
    panel.m_ButtonB.SetMoveTo(CGuiSelectable::kRight, &c);
    // ButtonB and c now point at each other and the walk never returns to ButtonA, so a search
    // that stopped only at its starting point would not end. Null means there is nowhere to go.
    EXPECT_EQ(panel.m_ButtonA.GetMoveTarget(CGuiSelectable::kRight), nullptr);
    panel.RemoveControl(&c);
}

TEST_F(GuiPanelTest, AlphaIsClampedAndAPanelOffScreenDrawsNothing)
{
    CGuiPanel panel(&m_gui);
    panel.SetAlpha(1.5f);
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 1.0f);
    panel.SetAlpha(-0.2f);
    EXPECT_FLOAT_EQ(panel.GetAlpha(), 0.0f);
    panel.SetAlpha(1.0f);
    // Each rectangle misses the 640 x 480 screen by the smallest step: -50 + 49 = -1 ends just
    // left of or above it, and 640 or 480 starts just past the last column or row.
    const CGuiRect cases[] = {{-50, 0, 49, 10}, {0, -50, 10, 49}, {640, 0, 10, 10}, {0, 480, 10, 10}};
    for (const CGuiRect& r : cases)
    {
        panel.SetExtent(r);
        panel.Draw(0.0f);
    }
    EXPECT_TRUE(m_backend.m_pushes.empty());
    // -50 + 50 = 0 puts the right edge on column 0, which already counts as on the screen.
    panel.SetExtent({-50, 0, 50, 10});
    panel.Draw(0.0f);
    EXPECT_EQ(m_backend.m_pushes.size(), 1u) << "touching the screen's edge is drawn";
}

TEST_F(GuiPanelTest, ATabButtonShowsItsNormalBorderUnderTheHilight)
{
    for (const bool tab : {false, true})
    {
        // Both kinds are held through the base type, so the same Draw call below shows where they
        // differ.
        std::unique_ptr<CGuiButton> button = tab ? std::make_unique<CGuiTabButton>() : std::make_unique<CGuiButton>();
        button->SetExtent({10, 10, 40, 20});
        button->GetBorder().GetProps().SetFillImage("tabnormal");
        button->GetHilightBorder().GetProps().SetFillImage("tabhilight");
        for (const bool hilit : {false, true})
        {
            button->SetHilight(hilit ? 1 : 0);
            // Cleared just before the draw, so that only this draw's quads are compared.
            m_backend.m_log.clear();
            button->Draw(0.0f);
            std::vector<std::string> expected;
            // The normal border is missing in one case of four, the plain button with the hilight.
            // A hilit tab button draws both, the normal one first so that the hilight lies on top.
            if (!hilit || tab)
                expected.push_back("quad tabnormal");
            if (hilit)
                expected.push_back("quad tabhilight");
            EXPECT_EQ(m_backend.m_log, expected) << (tab ? "tab button" : "button") << (hilit ? ", hilit" : "");
        }
    }
}

} // namespace

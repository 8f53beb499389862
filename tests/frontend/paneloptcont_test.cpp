// The controls option page: the five input options step and wrap within their ranges, the working copy
// reaches the bindings only on Accept, and the wrap-around reaches the binding buttons.
#include "frontend/paneloptcont.h"
#include "frontend/paneloptions.h"

#include "optiontest_fixture.h"

namespace
{
using namespace optiontest;

// Drives the controls page with the input events a player would cause and compares two sets of
// values: the page's working copy, read with GetValue, and the bindings' m_aInputOptions. Tests
// that care about values seed m_options before calling Open, so the page starts from them. Presses
// then change only the working copy, until Accept writes it back and closes the page. The last
// test leaves values alone and follows the focus between the rows and the buttons.
class ControlsPageTest : public OptionPageTest
{
protected:
    CPanelOptCont* Open() { return Gui().NewPanelAs<CPanelOptCont>(CPanelOptions::kPanelControls); }
    // The row is selected first because the event acts on the list's current row. The sign of
    // direction picks event 18 (left) or 22 (right) and is also passed on as the input value.
    static void Press(CPanelOptCont* page, int32_t row, int32_t direction)
    {
        page->m_ListBoxLabels.SelectItem(row, false);
        page->HandleInputEvent(direction < 0 ? 18 : 22, direction);
    }
};

TEST_F(ControlsPageTest, ValuesWrapWithinTheirRows)
{
    struct Case
    {
        int32_t row;
        int32_t start;
        int32_t direction;
        int32_t expected;
        const char* shown;
    };
    // Row 1 runs from 1 to 10, row 4 from 0 to 10, row 3 from 0 to 2, and row 0 toggles between 0
    // and 1. The last two cases start out of range and land on the row's lowest value in either
    // direction: 40 stepped left gives 1, not 39 or 10.
    const Case cases[] = {
        {1, 1, -1, 10, "10"},
        {4, 10, 1, 0, "0"},
        {0, 0, 1, 1, nullptr},
        {0, 1, 1, 0, nullptr},
        {3, 2, 1, 0, nullptr},
        // Values from a settings file edited by hand step back into their rows' ranges.
        {3, 7, 1, 0, nullptr},
        {1, 40, -1, 1, "1"},
    };
    for (const Case& c : cases)
    {
        const int32_t defaults[7] = {0, 5, 5, 0, 2, 0, 0};
        m_options.ApplyInputOptions(defaults);
        // Written after ApplyInputOptions, which sets the whole array and would otherwise replace
        // the case's start value.
        m_options.m_aInputOptions[c.row] = c.start;
        CPanelOptCont* page = Open();
        ASSERT_NE(page, nullptr);
        Press(page, c.row, c.direction);
        EXPECT_EQ(page->GetValue(c.row), c.expected) << c.row << " " << c.start;
        const CGuiTextProps& text = page->GetValueLabel(c.row)->GetText().GetProps();
        // Rows 1 and 4 show plain digits, the others a string reference. The final branch can
        // expect one fixed reference because the row 3 cases both end on 0; a case ending
        // elsewhere would need its own.
        if (c.shown)
            EXPECT_STREQ(text.m_sText.CStr(), c.shown);
        else if (c.row == 0)
            EXPECT_EQ(text.m_nStrRef, c.expected == 1 ? 147 : 148);
        else
            EXPECT_EQ(text.m_nStrRef, 130144);
        EXPECT_EQ(m_options.m_aInputOptions[c.row], c.start) << "the bindings keep their value until Accept";
        Gui().DeletePanel(CPanelOptions::kPanelControls);
        Gui().Draw(0.0f);
    }
}

TEST_F(ControlsPageTest, DefaultThenCancelStillAsksWhenTheValuesWereNotTheDefaults)
{
    // Differs from the defaults in all seven places, so a value that Accept failed to copy would
    // show up.
    const int32_t stored[7] = {1, 3, 7, 2, 9, 1, 1};
    m_options.ApplyInputOptions(stored);
    CPanelOptCont* page = Open();
    ASSERT_NE(page, nullptr);
    page->m_ButtonDefault.HandleInputEvent(5, 1);
    EXPECT_EQ(page->GetValue(4), 2);
    // Default has changed only the working copy: row 4 shows 2 while the bindings still hold 9, so
    // Cancel finds a difference to ask about.
    page->m_ButtonCancel.HandleInputEvent(5, 1);
    EXPECT_EQ(BoxMessage(), CPanelOptions::kDiscardStrRef);
    DismissBox();

    // Accept copies all seven values, the two the page does not show included, and tells the camera.
    page->m_ButtonAccept.HandleInputEvent(5, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(std::vector<int32_t>(m_options.m_aInputOptions, m_options.m_aInputOptions + 7),
              (std::vector<int32_t>{0, 5, 5, 0, 2, 0, 0}));
    EXPECT_EQ(m_options.m_nCameraOption, 2);
    EXPECT_EQ(g_pQorBase->GetTlkTable()->GetTextVariant(), 0);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelControls), nullptr);
}

TEST_F(ControlsPageTest, TheWrapAroundLeadsDownToTheKeyboardButtonAndUpFromItToTheLastRow)
{
    CPanelOptCont* page = Open();
    ASSERT_NE(page, nullptr);
    page->m_ListBoxLabels.SelectItem(4, false);
    page->HandleInputEvent(13, -1);
    EXPECT_EQ(page->GetFocusControl(), &page->m_ButtonKBMS);
    page->HandleInputEvent(25, 1);
    EXPECT_EQ(page->GetFocusControl(), &page->m_ListBoxLabels);
    EXPECT_EQ(page->m_ListBoxLabels.GetSelection(), 4);

    page->m_ListBoxLabels.SelectItem(0, false);
    page->HandleInputEvent(25, 1);
    EXPECT_EQ(page->GetFocusControl(), &page->m_ButtonAccept);
    page->HandleInputEvent(13, -1);
    EXPECT_EQ(page->GetFocusControl(), &page->m_ListBoxLabels);
    EXPECT_EQ(page->m_ListBoxLabels.GetSelection(), 0);

    page->m_ButtonKBMS.HandleInputEvent(5, 1);
    EXPECT_NE(Gui().GetPanel(CPanelOptCont::kKeyBindingsPanel), nullptr);
    EXPECT_EQ(Gui().GetPanel(CPanelOptions::kPanelControls), page) << "the page stays open beneath";
}

} // namespace

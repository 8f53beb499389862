// The style info card: the pad's second axis scrolls its description and Back closes it with the GUI
// manager's popup.
#include "screens/panelstyleinfo.h"

#include "stylescreens_fixture.h"

namespace
{
using namespace stylestest;

using StyleInfoTest = StyleScreensTest;

// The card's list is filled by hand and driven through the card's own input, so the test covers
// how events are passed on to the list.
TEST_F(StyleInfoTest, TheSecondAxisScrollsTheDescriptionAndBackClosesTheCardAndThePopup)
{
    PutScreen("styleinfo", {170, 100, 300, 280}, {"lStyleName", "LBDesc", "LabelButtonB"});
    auto* card = m_gui->NewPanelAs<CPanelStyleInfo>(CPanelStyleInfo::kPanelType);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->GetFocusControl(), &card->m_LabelButtonB);
    std::vector<CGuiControl*> lines;
    for (int i = 0; i < 20; ++i)
    {
        auto* line = new CGuiButton;
        line->SetExtent({0, 0, 200, 25});
        lines.push_back(line);
    }
    card->m_LBDesc.AddControls(lines, true, false, false, false);
    // Starting in the middle leaves room to move both ways, so an ignored value cannot be confused
    // with a stop at either end.
    card->m_LBDesc.SelectItem(5, false);
    // 1 or 3 scroll up, -1 or -3 down, anything else nothing.
    const struct
    {
        // Events 26 and 14 act alike and the value sets the direction. From 5 the selection goes
        // to 4, 5, 6 and 5, then stays there for the values 2 and 0.
        int32_t event, value, selection;
    } steps[] = {{26, 3, 4}, {14, -1, 5}, {14, -3, 6}, {26, 1, 5}, {26, 2, 5}, {14, 0, 5}};
    for (const auto& step : steps)
    {
        card->HandleInputEvent(step.event, step.value);
        EXPECT_EQ(card->m_LBDesc.GetSelection(), step.selection) << step.event << " " << step.value;
    }

    auto* popup = new CGuiPanel(m_gui.get());
    m_gui->AddPanel(popup, 0, false);
    m_gui->SetHolder(CGuiPanelManager::kHolderStyleScreen, popup);
    // Back removes the card at once and clears the holder, while the popup is merely marked as
    // closing. It still exists, so its close state can be read below.
    card->HandleInputEvent(6, 1);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleInfo::kPanelType));
    EXPECT_EQ(m_gui->GetHolder(CGuiPanelManager::kHolderStyleScreen), nullptr);
    EXPECT_NE(popup->GetCloseState(), 0) << "the popup closes";
}

} // namespace

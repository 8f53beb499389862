// The quick style select over a layout built in code and a player the test sets: which styles it lists and
// in what order, choosing in and out of a fight, the selector's fade held while it is open, and the side
// labels of the first visible rows.
#include "screens/panelstylequick.h"

#include "screens/panelfloatstyle.h"

#include "stylescreens_fixture.h"

namespace
{
using namespace stylestest;

class StyleQuickTest : public StyleScreensTest
{
protected:
    void SetUp() override
    {
        StyleScreensTest::SetUp();
        m_talk.m_texts[801] = "Reed";
        m_talk.m_texts[802] = "Ash";
        m_talk.m_texts[803] = "Palm";
        m_talk.m_texts[804] = "Coal";
        m_talk.m_texts[805] = "Bark";
        m_player.Learn(1, 801, 4);
        m_player.Learn(2, 802, 2);
        m_player.Learn(3, 803, 1, 1, 3);   // timed
        m_player.Learn(4, 804, 1, 9);      // an unmappable school
        m_player.Learn(70, 805);           // beyond the style table
        m_player.tableCount = 64;
        m_player.hiddenSchools.insert(9);
        PutScreen("kyv_stylequick", {0, 0, 220, 160},
                  {"LabelTitle", "ListBoxStyles", "LabelIcon1", "LabelIcon2", "LabelIcon3", "LabelIcon4",
                   "LabelLevel1", "LabelLevel2", "LabelLevel3", "LabelLevel4", "ButtonCancel"});
        PutScreen("kyv_floatstyle", {20, 360, 320, 100}, {"LabelStyleName", "LabelIcon", "LabelHotKey"});
        PutScreen("styleflash", {0, 0, 100, 100}, {});
    }
    CPanelFloatStyle& HoldSelector()
    {
        auto* selector = new CPanelFloatStyle(m_gui.get());
        m_gui->SetHolder(CGuiPanelManager::kHolderFloatStyle, selector);
        m_gui->AddPanel(selector, 0, true);
        selector->SetActive(true);
        return *selector;
    }
    static std::vector<int32_t> Ids(const CPanelStyleQuick& panel)
    {
        std::vector<int32_t> ids;
        for (const auto& entry : panel.GetEntries())
            ids.push_back(entry.m_nStyleId);
        return ids;
    }
};

TEST_F(StyleQuickTest, OnlyLastingStylesOfMappableSchoolsAppearOrderedByName)
{
    CPanelStyleQuick panel(m_gui.get());
    EXPECT_EQ(Ids(panel), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(panel.m_ListBoxStyles.GetItemCount(), 2);
    panel.SelectStyle(1);
    EXPECT_EQ(panel.m_ListBoxStyles.GetSelection(), 1);
    panel.SelectStyle(99);
    EXPECT_EQ(panel.m_ListBoxStyles.GetSelection(), -1);

    // The side labels: each visible row's icon and its level less one.
    panel.Draw(0.0f);
    CQorString icon;
    panel.m_aLabelIcons[0].GetBorder().GetProps().m_Fill.CopyToString(icon);
    EXPECT_STRCASEEQ(icon.CStr(), "ic2");
    EXPECT_STREQ(panel.m_aLabelLevels[0].GetText().GetProps().m_sText.CStr(), "1");
    EXPECT_STREQ(panel.m_aLabelLevels[1].GetText().GetProps().m_sText.CStr(), "3");

    // The panel sits with its left edge 2 left of the slot and its bottom 2 below it.
    panel.PlaceAtSlot(100, 400, 28, 28);
    EXPECT_EQ(panel.GetExtent(), (CGuiRect{98, 400 + 28 - 160 + 2, 220, 160}));
}

TEST_F(StyleQuickTest, ChoosingStoresTheStyleOnTheSlotAndSwitchesOnlyInAFight)
{
    CPanelFloatStyle& selector = HoldSelector();
    auto choose = [&](int32_t row) {
        auto* panel = m_gui->NewPanelAs<CPanelStyleQuick>(CPanelStyleQuick::kPanelType);
        panel->m_nQuickSlot = 4;
        panel->m_ListBoxStyles.SelectItem(row, false);
        panel->m_ListBoxStyles.GetItem(row)->HandleInputEvent(5, 1);
        EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleQuick::kPanelType));
    };
    // Out of a fight the first row stores the chosen style, not the current one.
    m_player.currentStyle = 1;
    choose(0);
    EXPECT_EQ(m_player.slots[4], 2);
    EXPECT_EQ(m_player.mapCurrent, 2);
    EXPECT_TRUE(m_player.switches.empty());

    m_player.inCombat = true;
    choose(1);
    EXPECT_EQ(m_player.slots[4], 1);
    EXPECT_EQ(m_player.switches, (std::vector<Switch>{{1, 0, 1}})) << "the selector switches at once";
    (void)selector;
}

TEST_F(StyleQuickTest, OpeningStopsTheSelectorsFadeAndClosingStartsItAgainAfterFiveSeconds)
{
    CPanelFloatStyle& selector = HoldSelector();
    selector.GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 2.0f, 0);
    auto* panel = m_gui->NewPanelAs<CPanelStyleQuick>(CPanelStyleQuick::kPanelType);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_bSelectorWasFading, 1);
    EXPECT_FALSE(selector.m_LabelStyleName.IsVisible());
    selector.Update(3.0f);
    EXPECT_FLOAT_EQ(selector.GetAlpha(), 1.0f) << "the pending fade was dropped";

    m_gui->DeletePanel(CPanelStyleQuick::kPanelType);
    m_gui->Draw(0.0f);
    EXPECT_TRUE(selector.m_LabelStyleName.IsVisible());
    selector.Update(4.9f);
    EXPECT_FLOAT_EQ(selector.GetAlpha(), 1.0f);
    selector.Update(0.7f);
    EXPECT_FLOAT_EQ(selector.GetAlpha(), 0.0f);
}

} // namespace

// The floating style selector over a layout built in code and a player the test sets: holding a direction
// opens the quick style select, switches in a fight are spaced by the cooldown, locked styles show their
// "d" picture and refuse, the numbered slots, and the flash a switch plays.
#include "screens/panelfloatstyle.h"

#include "screens/panelstyleflash.h"
#include "screens/panelstylequick.h"

#include "stylescreens_fixture.h"

namespace
{
using namespace stylestest;

class FloatStyleTest : public StyleScreensTest
{
protected:
    void SetUp() override
    {
        StyleScreensTest::SetUp();
        m_talk.m_texts[501] = "Palm";
        m_talk.m_texts[502] = "Reed";
        m_talk.m_texts[503] = "Heron";
        m_player.Learn(1, 501);
        m_player.Learn(2, 502);
        m_player.Learn(3, 503);
        m_player.slots[0] = 1;
        m_player.slots[1] = 2;
        m_player.slots[9] = 3;
        m_player.currentStyle = 1;
        PutLayout("kyv_floatstyle", [](CResGFF& gff, const CResStruct& top) {
            guitest::WriteRect(gff, top, {20, 360, 320, 100});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            int32_t id = 0;
            guitest::AddControl(gff, list, "LabelStyleName", id++, {0, 0, 300, 22});
            guitest::AddControl(gff, list, "LabelIcon", id++, {5, 30, 28, 28});
            guitest::AddControl(gff, list, "LabelHotKey", id++, {5, 60, 28, 16});
            for (const char* tag : {"LabelCross", "LabelCrossLeft", "LabelCrossRight", "LabelCrossUp", "LabelCrossDown"})
                guitest::AddControl(gff, list, tag, id++, {40, 30, 64, 64});
            guitest::AddControl(gff, list, "LabelLeft", id++, {8, 48, 28, 28});
            guitest::AddControl(gff, list, "LabelRight", id++, {108, 48, 28, 28});
            guitest::AddControl(gff, list, "LabelUp", id++, {58, 26, 28, 28});
            guitest::AddControl(gff, list, "LabelDown", id++, {58, 70, 28, 28});
            guitest::AddControl(gff, list, "LabelFlash", id++, {0, 30, 28, 28});
            guitest::AddControl(gff, list, "lExploreDir", id++, {62, 52, 20, 20});
        });
        PutScreen("kyv_stylequick", {0, 0, 220, 160},
                  {"LabelTitle", "ListBoxStyles", "LabelIcon1", "LabelIcon2", "LabelIcon3", "LabelIcon4",
                   "LabelLevel1", "LabelLevel2", "LabelLevel3", "LabelLevel4", "ButtonCancel"});
        PutScreen("styleflash", {0, 0, 100, 100}, {});
    }
    void TearDown() override
    {
        m_pSelector = nullptr;
        StyleScreensTest::TearDown();
    }

    // The selector held by the manager and active, as in a fight.
    CPanelFloatStyle& Selector()
    {
        if (m_pSelector == nullptr)
        {
            m_pSelector = new CPanelFloatStyle(m_gui.get());
            m_gui->SetHolder(CGuiPanelManager::kHolderFloatStyle, m_pSelector);
            m_gui->AddPanel(m_pSelector, 0, true);
            m_pSelector->SetActive(true);
            m_pSelector->RefreshSlots(1);
        }
        return *m_pSelector;
    }
    void Frame(float seconds)
    {
        Selector().Update(seconds);
        Selector().Draw(seconds);
    }
    CQorString Fill(CGuiLabel& label)
    {
        CQorString name;
        label.GetBorder().GetProps().m_Fill.CopyToString(name);
        return name;
    }

    CPanelFloatStyle* m_pSelector = nullptr;
};

TEST_F(FloatStyleTest, HoldingADirectionHalfASecondOpensTheQuickSelectForThatSlotAndAnEarlierReleaseDoesNot)
{
    CPanelFloatStyle& selector = Selector();
    selector.OnRight(nullptr, 1);
    for (int i = 0; i < 4; ++i)
    {
        selector.OnRight(nullptr, 3);
        Frame(0.1f);
    }
    selector.OnRight(nullptr, 2);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleQuick::kPanelType)) << "released after 0.4 s";

    selector.OnRight(nullptr, 1);
    for (int i = 0; i < 6; ++i)
    {
        selector.OnRight(nullptr, 3);
        Frame(0.1f);
    }
    selector.OnRight(nullptr, 3);
    auto* quick = m_gui->GetPanelAs<CPanelStyleQuick>(CPanelStyleQuick::kPanelType);
    ASSERT_NE(quick, nullptr);
    EXPECT_EQ(quick->m_nQuickSlot, 1);
    CGuiControl* row = quick->m_ListBoxStyles.GetSelectedItem();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(quick->GetEntries()[size_t(row->m_nUserValue)].m_nStyleId, 2) << "the slot's style is selected";
    EXPECT_EQ(selector.m_bHolding, 0);

    // A release in the wrong sense does nothing: left takes only negative values.
    m_gui->DeletePanel(CPanelStyleQuick::kPanelType);
    selector.OnLeft(nullptr, 1);
    EXPECT_EQ(selector.m_nChosenSlot, 1);
}

TEST_F(FloatStyleTest, InAFightSwitchesAreSpacedByHalfASecondAndALockedStyleShowsItsPictureAndRefuses)
{
    CPanelFloatStyle& selector = Selector();
    m_player.inCombat = true;
    selector.OnRight(nullptr, 2);
    selector.OnLeft(nullptr, -2);
    EXPECT_EQ(m_player.switches, (std::vector<Switch>{{2, 0, 1}})) << "the second release came within 0.5 s";
    EXPECT_EQ(m_player.mapCurrent, 2);
    Frame(0.5f);
    selector.OnLeft(nullptr, -2);
    EXPECT_EQ(m_player.switches, (std::vector<Switch>{{2, 0, 1}, {1, 0, 1}}));
    EXPECT_EQ(m_player.switchSounds, (std::vector<int32_t>{2, 1}));

    // Style 3 needs 40 chi; the player has 30. A frame takes the selector back to its ten slots (the
    // talk table names keys, not pad buttons).
    Frame(0.5f);
    m_player.chiCost[3] = 40;
    m_player.chi = 30.0f;
    selector.RefreshSlots(1);
    selector.OnStatsChanged();
    EXPECT_STRCASEEQ(Fill(selector.m_aIcons[9]).CStr(), "ic3d");
    EXPECT_STRCASEEQ(Fill(selector.m_aIcons[0]).CStr(), "ic1");
    Frame(0.5f);
    selector.OnSlotInput(9, 1);
    selector.OnSlotInput(9, 2);
    EXPECT_EQ(m_player.switches.size(), 2u) << "no chi, no switch";

    // Chi rising past the cost unlocks the picture.
    m_player.chi = 45.0f;
    selector.OnStatsChanged();
    EXPECT_STRCASEEQ(Fill(selector.m_aIcons[9]).CStr(), "ic3");
    Frame(0.5f);
    selector.OnSlotInput(9, 2);
    EXPECT_EQ(m_player.switches.back(), (Switch{3, 0, 1}));
}

TEST_F(FloatStyleTest, OutOfAFightAReleaseOnlyChoosesAndTheTenNumbersEndWithZero)
{
    CPanelFloatStyle& selector = Selector();
    selector.OnSlotInput(1, 1);
    selector.OnSlotInput(1, 2);
    EXPECT_TRUE(m_player.switches.empty());
    EXPECT_STREQ(selector.m_LabelStyleName.GetText().GetProps().m_sText.CStr(), "Reed");
    EXPECT_EQ(selector.m_aHotKeys[1].GetText().GetProps().m_Colour, (CGuiColour{0.6f, 0.48f, 0.1f}));
    EXPECT_EQ(selector.m_aHotKeys[0].GetText().GetProps().m_Colour, (CGuiColour{0.1f, 0.1f, 0.1f}));

    EXPECT_STREQ(selector.m_aHotKeys[0].GetText().GetProps().m_sText.CStr(), "1");
    EXPECT_STREQ(selector.m_aHotKeys[9].GetText().GetProps().m_sText.CStr(), "0");
    EXPECT_EQ(selector.m_aIcons[9].GetExtent().left, 5 + 9 * 30);
    EXPECT_FALSE(selector.m_aIcons[2].IsVisible()) << "an empty slot hides its picture";
    EXPECT_FALSE(selector.m_aHotKeys[2].IsVisible());
}

TEST_F(FloatStyleTest, TheSameStyleAgainKeepsItsNameUntilTheSlotsAreReadAgain)
{
    CPanelFloatStyle& selector = Selector();
    selector.SetCurrentStyle(2, 0);
    EXPECT_STREQ(selector.m_LabelStyleName.GetText().GetProps().m_sText.CStr(), "Reed");
    selector.m_LabelStyleName.GetText().SetText(CQorString("x"));
    selector.SetCurrentStyle(2, 0);
    EXPECT_STREQ(selector.m_LabelStyleName.GetText().GetProps().m_sText.CStr(), "x");
    selector.RefreshSlots(1);
    selector.SetCurrentStyle(2, 0);
    EXPECT_STREQ(selector.m_LabelStyleName.GetText().GetProps().m_sText.CStr(), "Reed");
}

TEST_F(FloatStyleTest, AFightSwitchFlashesTheSlotAndTheFlashFliesToTheHeadForHalfASecond)
{
    m_player.headX = 0.5f;
    m_player.headY = 0.25f;
    CPanelFloatStyle& selector = Selector();
    m_player.inCombat = true;
    selector.SetCurrentStyle(1, 0);
    selector.OnRight(nullptr, 2);
    auto* flash = m_gui->GetPanelAs<CPanelStyleFlash>(CPanelStyleFlash::kPanelType);
    ASSERT_NE(flash, nullptr);
    EXPECT_STRCASEEQ(flash->GetBackgroundImage().CStr(), "ic2");
    // A direction puts the selector in its d-pad form: the right label (108, 48, 28, 28) grown by 16 each
    // side, moved by the selector's corner (20, 360).
    EXPECT_EQ(flash->GetExtent(), (CGuiRect{108 - 16 + 20, 48 - 16 + 360, 60, 60}));
    for (int i = 0; i < 9; ++i)
        flash->Update(0.05f);
    EXPECT_TRUE(m_gui->IsPanelOpen(CPanelStyleFlash::kPanelType)) << "0.45 s in";
    flash->Update(0.05f);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleFlash::kPanelType)) << "over at 0.5 s";
    // The head at (0.5, 0.25) of the screen: a 100-unit square around (320, 120).
    EXPECT_EQ(flash->GetExtent(), (CGuiRect{270, 70, 100, 100}));

    // A head behind the camera or behind scenery: the flash closes at once.
    m_player.headVisible = false;
    Frame(0.5f);
    selector.OnLeft(nullptr, -2);
    EXPECT_EQ(m_player.switches.size(), 2u);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleFlash::kPanelType));

    // After chapter 1, or with the option off, no flash opens.
    m_player.headVisible = true;
    m_player.chapter = 2;
    Frame(0.5f);
    selector.OnRight(nullptr, 2);
    EXPECT_FALSE(m_gui->IsPanelOpen(CPanelStyleFlash::kPanelType));
}

} // namespace

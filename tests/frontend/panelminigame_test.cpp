// The minigame list panel: the groups in list order with their titles, scores and locks, starting the
// chosen mission (row 14's group starts mission 14), a locked group that cannot start, and Back to the menu;
// with every carried slot taken, the weapon choice before the start.
#include "frontend/panelmenu.h"
#include "screens/panelmgspecialselect.h"
#include "frontend/panelminigame.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

namespace
{
using namespace frontendtest;

class MinigameListTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        CPanelMenu::ResetOpenedOnce();
        // Slots fall with the row, so the list starts with row 14; group n unlocks with bit n.
        vesktest::TwoDATable table;
        table.columns = {"TitleStrRef", "DescStrRef", "Group", "GUISlot"};
        for (int row = 0; row < 15; ++row)
            table.Row({std::to_string(1000 + row), std::to_string(2000 + row), std::to_string(row),
                       std::to_string(100 - row)});
        PutTable("mggroups", table);
    }
    CPanelMinigame* Open() { return Gui().NewPanelAs<CPanelMinigame>(kPanelMiniGameList); }
    static CGuiButton* Title(CPanelMinigame* panel, int index)
    {
        return panel->m_ListBoxMiniGames.GetItem(index)->AsButton();
    }
    static std::string Score(CPanelMinigame* panel, int index)
    {
        return panel->m_ListScore.GetItem(index)->AsButton()->GetText().GetProps().m_sText.CStr();
    }
};

TEST_F(MinigameListTest, TheGroupsAreListedWithTheirTitlesScoresAndLocks)
{
    m_host.m_nUnlocked = ~(1u << 3);
    CPanelMinigame* panel = Open();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->m_ListBoxMiniGames.GetItemCount(), 14);
    ASSERT_EQ(panel->m_ListScore.GetItemCount(), 14);
    EXPECT_EQ(Title(panel, 0)->GetText().GetProps().m_nStrRef, 1014) << "row 14 comes first";
    // After it, index i lists row 13 - i (row 13 is skipped): row 2 at index 11, row 3 at 10.
    EXPECT_EQ(Score(panel, 11), "4500");
    EXPECT_EQ(Score(panel, 0), "---") << "no score recorded";
    EXPECT_EQ(Title(panel, 10)->GetText().GetProps().m_nStrRef, CPanelMinigame::kLockedTitleStrRef);
    EXPECT_FLOAT_EQ(Title(panel, 10)->GetText().GetAlpha(), 0.3f);
    EXPECT_EQ(panel->m_OptionsDescLabel.GetText().GetProps().m_nStrRef, 2014) << "the first group's description";
    EXPECT_EQ(panel->GetFocusControl(), &panel->m_ButtonSelect);

    panel->m_ListBoxMiniGames.SelectItem(10, false);
    panel->OnSelectionChanged(nullptr, 1);
    EXPECT_EQ(panel->m_OptionsDescLabel.GetText().GetProps().m_nStrRef, CPanelMinigame::kLockedDescStrRef);
    EXPECT_EQ(panel->m_ListScore.GetSelection(), 10);
}

TEST_F(MinigameListTest, SelectStartsTheChosenMissionUnlessItsGroupIsLocked)
{
    m_host.m_nUnlocked = ~(1u << 3);
    CPanelMinigame* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->m_ListBoxMiniGames.SelectItem(10, false);
    panel->OnSelect(&panel->m_ButtonSelect, 1);
    EXPECT_TRUE(m_host.m_requests.empty()) << "a locked group does not start";
    EXPECT_EQ(Gui().GetPanel(kPanelMiniGameList), panel);

    panel->m_ListBoxMiniGames.SelectItem(0, false);
    panel->OnSelect(&panel->m_ButtonSelect, 1);
    Gui().Draw(0.0f);
    ASSERT_EQ(m_host.m_requests.size(), 1u);
    EXPECT_EQ(m_host.m_nLaunchedMission, 14);
    EXPECT_EQ(Gui().GetPanel(kPanelMiniGameList), nullptr);
}

TEST_F(MinigameListTest, BackReturnsToTheMainMenu)
{
    CPanelMinigame* panel = Open();
    ASSERT_NE(panel, nullptr);
    panel->OnBack(&panel->m_ButtonBack, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelMiniGameList), nullptr);
    auto* menu = Gui().GetPanelAs<CPanelMenu>(kPanelMainMenu);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->IsActive());
}

// With the first three unlocked slots all taken the player chooses first: Select opens the special-weapon
// select for the mission, from the list (so it has a way back), and nothing starts; Back returns to the list.
TEST_F(MinigameListTest, WithEveryCarriedSlotTakenSelectOpensTheSpecialWeaponSelect)
{
    m_host.m_nUnlocked = ~0u;
    m_host.m_unlockedSlots = {7, 8, 9, 11};
    CPanelMinigame* list = Gui().NewPanelAs<CPanelMinigame>(kPanelMiniGameList);
    ASSERT_NE(list, nullptr);
    list->OnSelect(&list->m_ButtonSelect, 1);
    Gui().Draw(0.0f);
    EXPECT_TRUE(m_host.m_requests.empty()) << "nothing starts before the choice";
    auto* select = Gui().GetPanelAs<CPanelMGSpecialSelect>(kPanelMiniGameSpecialSelect);
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->GetMission(), 14);
    EXPECT_EQ(select->IsFromList(), 1);
    EXPECT_TRUE(select->m_ButtonBack.IsVisible());
    select->OnBack(&select->m_ButtonBack, 1);
    Gui().Draw(0.0f);
    EXPECT_EQ(Gui().GetPanel(kPanelMiniGameSpecialSelect), nullptr);
    EXPECT_NE(Gui().GetPanel(kPanelMiniGameList), nullptr);
    EXPECT_TRUE(m_host.m_requests.empty());
}

} // namespace

// The player-status notices (panel 68): icons stacked in order, journal kinds sharing one icon, expiry
// closing the gap on the next draw, the money amount beside its icon, and the kinds that show nothing.
#include "screens/panelplayerstatus.h"

#include "gui/guipanelmanager.h"

#include "gui/guitest_fixture.h"

namespace
{

using namespace guitest;

// The hooks below capture nothing and read these globals, so a test moves the clock or changes the
// game state by assigning to them. The clock counts microseconds, so the start value is one
// second.
uint64_t g_nNow = 1000000;
int32_t g_nGameMode = 0;
bool g_bOwnBody = true;

// Hooks and layout are set up before the panel is made. On the way down the panel goes first and
// empty hooks replace the test's afterwards, so the panel does not run without them.
class PlayerStatusTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        g_nNow = 1000000;
        g_nGameMode = 0;
        g_bOwnBody = true;
        PlayerStatusHooks hooks;
        hooks.nowMicroseconds = [] { return g_nNow; };
        hooks.gameMode = [] { return g_nGameMode; };
        hooks.playerInOwnBody = [] { return g_bOwnBody; };
        InstallPlayerStatusHooks(hooks);
        PutLayout("playerstatus", [](CResGFF& gff, const CResStruct& top) {
            WriteRect(gff, top, {0, 0, 100, 500});
            CResList list;
            gff.AddListField(&list, &top, "CONTROLS");
            AddControl(gff, list, "lMoneyText", 0, {0, 4, 20, 16});
            AddControl(gff, list, "lMoneyTextB", 1, {0, 4, 20, 16});
        });
        m_pPanel = std::make_unique<CPanelPlayerStatus>(&m_gui);
    }
    void TearDown() override
    {
        m_pPanel.reset();
        InstallPlayerStatusHooks(PlayerStatusHooks());
        GuiTest::TearDown();
    }

    // Members are destroyed in reverse order, so the manager has to stay declared before the panel
    // that was given its address.
    CGuiPanelManager m_gui;
    std::unique_ptr<CPanelPlayerStatus> m_pPanel;
};

TEST_F(PlayerStatusTest, IconsStackInOrderAndAnExpiredOneLeavesItsRowOnTheNextDraw)
{
    m_pPanel->ShowNotice(CPanelPlayerStatus::kGoodDeed, 10.0f);
    // A duration of 0 sets no time limit: this notice is still there after the ten seconds that
    // remove the first one.
    m_pPanel->ShowNotice(CPanelPlayerStatus::kLevelUp, 0.0f);
    ASSERT_EQ(m_pPanel->GetNoticeCount(), 2);
    // The second row starts at 37, which is the icon's height of 32 plus a gap of 5.
    EXPECT_EQ(m_pPanel->GetNotice(1)->m_Icon.GetExtent(), (CGuiRect{0, 37, 32, 32}));
    EXPECT_STRCASEEQ(m_pPanel->GetNotice(1)->m_Icon.GetBorder().GetProps().m_Fill.CStr(), "ui_i_levelup");

    // The first notice was shown at 1000000 and runs out at 11000000. This step reaches 10999999,
    // one microsecond short; the next lands exactly on the expiry, which already counts as over.
    g_nNow += 9999999;
    m_pPanel->Draw(0.05f);
    EXPECT_EQ(m_pPanel->GetNoticeCount(), 2) << "10 s not yet over";
    g_nNow += 1;
    m_pPanel->Draw(0.05f);
    ASSERT_EQ(m_pPanel->GetNoticeCount(), 1);
    EXPECT_EQ(m_pPanel->GetNotice(0)->m_nKind, CPanelPlayerStatus::kLevelUp);
    EXPECT_EQ(m_pPanel->GetNotice(0)->m_Icon.GetExtent().top, 0);
    // The draw that removes the expired icon also moves the remaining one up to 0 and clears the
    // mark for rows still to be placed.
    EXPECT_EQ(m_pPanel->m_nFirstDirtyRow, CPanelPlayerStatus::kNoDirtyRow);
    EXPECT_EQ(m_pPanel->RemoveNotice(CPanelPlayerStatus::kLevelUp), 1);
    // With the notice already gone there is nothing to remove, which is reported as -1.
    EXPECT_EQ(m_pPanel->RemoveNotice(CPanelPlayerStatus::kLevelUp), -1);
}

TEST_F(PlayerStatusTest, JournalKindsShareOneIconAndARepeatRefreshesIt)
{
    m_pPanel->ShowNotice(CPanelPlayerStatus::kJournalQuest, 10.0f);
    // The clock now stands at 6000000, so the repeat moves the expiry from 11000000 to 16000000.
    // The notice keeps the kind it was first shown with.
    g_nNow += 5000000;
    m_pPanel->ShowNotice(CPanelPlayerStatus::kJournal, 10.0f);
    ASSERT_EQ(m_pPanel->GetNoticeCount(), 1);
    EXPECT_EQ(m_pPanel->GetNotice(0)->m_nKind, CPanelPlayerStatus::kJournalQuest);
    EXPECT_EQ(m_pPanel->GetNotice(0)->m_nExpiry, g_nNow + 10000000u) << "the expiry starts again";
    EXPECT_FALSE(m_pPanel->HasNotice(CPanelPlayerStatus::kJournal)) << "asked by kind, not by icon";

    g_nGameMode = 1;
    // The old journal notice has to go first. Otherwise the count could not tell a refused notice
    // from one that shares the existing icon.
    m_pPanel->RemoveNotice(CPanelPlayerStatus::kJournalQuest);
    m_pPanel->ShowNotice(CPanelPlayerStatus::kJournal);
    EXPECT_EQ(m_pPanel->GetNoticeCount(), 0) << "no journal notice in another game mode";
}

TEST_F(PlayerStatusTest, MoneyShowsItsAmountBesideItsIconAndSomeKindsShowNothing)
{
    m_pPanel->ShowNotice(CPanelPlayerStatus::kPause);
    // An amount of 0 gives neither an icon nor a text, just as the pause kind gives none.
    m_pPanel->ShowNotice(CPanelPlayerStatus::kMoney, 10.0f, 0, nullptr, 0);
    g_bOwnBody = false;
    m_pPanel->ShowNotice(CPanelPlayerStatus::kLevelUp);
    EXPECT_EQ(m_pPanel->GetNoticeCount(), 0);

    // g_bOwnBody is still false here, so the rule that held back the level-up does not apply to
    // deeds or money.
    m_pPanel->ShowNotice(CPanelPlayerStatus::kEvilDeed, 10.0f);
    m_pPanel->ShowNotice(CPanelPlayerStatus::kMoney, 10.0f, 0, nullptr, 250);
    ASSERT_EQ(m_pPanel->GetNoticeCount(), 2);
    EXPECT_STREQ(m_pPanel->m_lMoneyText.GetText().GetProps().m_sText.CStr(), "250");
    // Beside the second icon (y 37, 32 high), centred on it at the label's own height of 32; the shadow
    // 2 px off.
    EXPECT_EQ(m_pPanel->m_lMoneyText.GetExtent().top, 37);
    EXPECT_EQ(m_pPanel->m_lMoneyText.GetExtent().height, 32);
    // The label's left edge moves from the layout's 0 to 32, directly after the icon's width.
    EXPECT_EQ(m_pPanel->m_lMoneyText.GetExtent().left, 32);
    EXPECT_EQ(m_pPanel->m_lMoneyTextB.GetExtent().top, m_pPanel->m_lMoneyText.GetExtent().top + 2);
    EXPECT_TRUE(m_pPanel->m_lMoneyText.IsVisible());

    // Both labels are hidden by the removal itself; no draw comes between.
    m_pPanel->RemoveNotice(CPanelPlayerStatus::kMoney);
    EXPECT_FALSE(m_pPanel->m_lMoneyText.IsVisible());
    EXPECT_FALSE(m_pPanel->m_lMoneyTextB.IsVisible());
}

} // namespace

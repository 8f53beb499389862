// The player-death panel: the death message, the dimmed load buttons without a save, a reload that checks
// the slot first (an unreadable slot shows the error and posts nothing), quitting, and the load panel that
// returns to it.
#include "frontend/panelloadgame.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelplayerdeath.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include "frontendtest_fixture.h"

#include <string>

namespace playerdeathtest
{
using namespace frontendtest;

// Tests the death panel against a host that hands out prepared answers and records what is asked
// of it. The panel asks for the newest save, and pressing Reload has that slot checked before a
// load is posted; Load opens the load panel and Quit posts a return request. A test sets the
// host's fields before Open, presses a button and then reads the recorded requests, the checked
// slots and the panels left on screen. Since the host outlives a single panel, the looping test
// clears its records between cases.
class DeathHost : public RecordingHost
{
public:
    CQorString UpdateMRUSaveGame() override
    {
        ++m_nMruChecks;
        return m_sMru;
    }
    int32_t GetDeathMessageStrRef() override { return m_nDeathMessage; }
    // Return requests go into the same list as loads, here as 1, where a load appears as 4.
    // Comparing the whole list thus shows both which request was made and that there was no other.
    void PostReturnRequest(int32_t row, int32_t hint, bool /*toList*/) override
    {
        m_requests.push_back(1);
        m_nReturnRow = row;
    }
    int32_t CheckSaveSlot(const CQorString& slot) override
    {
        m_checked.push_back(slot.CStr());
        // 0 lets the slot load; the tests use 1 and 3 as two different refusals.
        return m_nSlotCheck;
    }

    // An empty name stands for having no save at all.
    CQorString m_sMru;
    int m_nMruChecks = 0;
    int32_t m_nDeathMessage = -1;
    // Starts at -2, so a request that passed on -1 could still be told from no request.
    int32_t m_nReturnRow = -2;
    std::vector<std::string> m_checked;
};

class PlayerDeathTest : public FrontEndTest
{
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        // Done after the base set-up, so that m_death is the host in place when a test opens its
        // panel.
        SetFrontEndHost(&m_death);
        PutLayout("kyv_playerdeath",
                  [](CResGFF& gff, const CResStruct& top)
                  {
                      guitest::WriteRect(gff, top, {0, 0, 640, 480});
                      CResList list;
                      gff.AddListField(&list, &top, "CONTROLS");
                      int32_t id = 0;
                      for (const char* tag : {"LabelDeath", "Ldead"})
                          guitest::AddControl(gff, list, tag, id++, {100, 40 * id, 400, 30});
                      for (const char* tag : {"ButtonLoad", "ButtonReload", "ButtonQuit"})
                      {
                          CResStruct button = guitest::AddControl(gff, list, tag, id++, {220, 40 * id, 200, 28});
                          // Only the three buttons get type 6; the two labels keep what AddControl
                          // gave them.
                          gff.WriteFieldInt(&button, 6, "CONTROLTYPE");
                      }
                  });
    }
    void TearDown() override
    {
        // The GUI and its panels go first, while the base fixture's objects and m_death still
        // exist.
        m_gui.reset();
        FrontEndTest::TearDown();
    }
    CPanelPlayerDeath* Open() { return Gui().NewPanelAs<CPanelPlayerDeath>(CPanelPlayerDeath::kPanelType); }

    DeathHost m_death;
};

TEST_F(PlayerDeathTest, ReloadChecksTheLastSaveAndOnlyAReadableOnePostsALoad)
{
    struct Case
    {
        const char* what;
        const char* mru;
        int32_t check;
        bool loads;
    } const cases[] = {
        {"a readable save", "Save 3", 0, true},
        {"an archive the reader refuses", "Save 3", 3, false},
        {"a missing picture", "Save 3", 1, false},
        {"no save at all", "", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_death.m_sMru = CQorString(c.mru);
        m_death.m_nSlotCheck = c.check;
        // Both lists are cleared per case. Otherwise the load of the first case would still be
        // there when the second expects no request.
        m_death.m_requests.clear();
        m_death.m_checked.clear();
        CPanelPlayerDeath* death = Open();
        ASSERT_NE(death, nullptr);
        // Reload has the focus when the panel opens.
        EXPECT_EQ(death->GetFocusControl(), &death->m_ButtonReload);
        death->m_ButtonReload.HandleInputEvent(5, 1);
        if (c.loads)
        {
            ASSERT_EQ(m_death.m_requests, std::vector<int32_t>{4});
            EXPECT_EQ(std::string(m_death.m_load.m_sSlot.CStr()), c.mru);
            auto* loading = Gui().GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
            ASSERT_NE(loading, nullptr);
            EXPECT_EQ(loading->GetProgressRange(), 1);
            // The request carries the same background row that the loading screen shows, so the
            // two must agree.
            EXPECT_EQ(m_death.m_load.m_nLoadScreenRow, loading->m_nBackgroundRow);
            EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
        }
        else
        {
            EXPECT_TRUE(m_death.m_requests.empty()) << "nothing is loaded";
            auto* box = Gui().GetPanelAs<CPanelConfirmation>(kPanelConfirmation);
            ASSERT_NE(box, nullptr) << "the saved-game error shows";
            EXPECT_EQ(box->GetSingleButton(), 1);
            // The comparison is by pointer: the same panel must still be there, not a new one of
            // the same type.
            EXPECT_EQ(Gui().GetPanel(CPanelPlayerDeath::kPanelType), death) << "the panel stays";
            box->GetOkButton().HandleInputEvent(5, 1);
            EXPECT_EQ(Gui().GetPanel(kPanelConfirmation), nullptr);
        }
        // An empty name is refused before the host is asked, so the slot check runs once for a
        // named save and not at all without one.
        EXPECT_EQ(m_death.m_checked.size(), std::string(c.mru).empty() ? 0u : 1u);
        Gui().DeletePanel(kPanelLoadingScreen);
        Gui().DeletePanel(CPanelPlayerDeath::kPanelType);
        // Lets some frame time pass after the deletions before the next case opens its panel.
        RunFrames(0.2f);
    }
}

TEST_F(PlayerDeathTest, WithoutASaveBothLoadButtonsDimButStillAct)
{
    m_death.m_sMru = CQorString();
    CPanelPlayerDeath* death = Open();
    ASSERT_NE(death, nullptr);
    // Opening the panel asks for the newest save exactly once.
    EXPECT_EQ(m_death.m_nMruChecks, 1);
    // The dimming is a fade, so it shows as work waiting in the button's scheduler and not yet as
    // a changed alpha. Quit has nothing waiting, because it does not depend on a save.
    EXPECT_GT(death->m_ButtonLoad.GetScheduler().GetPendingCount(), 0) << "Load fades";
    EXPECT_GT(death->m_ButtonReload.GetScheduler().GetPendingCount(), 0) << "Reload fades";
    EXPECT_EQ(death->m_ButtonQuit.GetScheduler().GetPendingCount(), 0);

    // Load still opens the load panel, which returns here when backed out of.
    death->m_ButtonLoad.HandleInputEvent(41, 1);
    auto* load = Gui().GetPanelAs<CPanelLoadGame>(kPanelLoad);
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(load->m_nReturnPanel, CPanelPlayerDeath::kPanelType);
    EXPECT_EQ(load->m_bOpenedInGame, 0);
    // The death panel is gone while the load panel is open, which is why the latter has to know
    // the panel type to return to.
    EXPECT_EQ(Gui().GetPanel(CPanelPlayerDeath::kPanelType), nullptr);
}

TEST_F(PlayerDeathTest, TheDeathMessageShowsAndQuitReturnsToTheFrontEnd)
{
    m_talk.m_texts[4321] = "Drowned in the marsh";
    m_death.m_nDeathMessage = 4321;
    // With a save present neither load button should fade, so this is the counterpart to the test
    // without one.
    m_death.m_sMru = CQorString("Save 1");
    CPanelPlayerDeath* death = Open();
    ASSERT_NE(death, nullptr);
    EXPECT_EQ(death->m_LabelDeath.GetText().GetProps().m_nStrRef, 4321);
    EXPECT_EQ(death->m_ButtonLoad.GetScheduler().GetPendingCount(), 0) << "a save exists: no dimming";

    // The same event with value 0 is a release, and the request list must stay empty until the
    // press with value 1.
    death->m_ButtonQuit.HandleInputEvent(5, 0);
    EXPECT_TRUE(m_death.m_requests.empty()) << "a release does not quit";
    death->m_ButtonQuit.HandleInputEvent(5, 1);
    EXPECT_EQ(m_death.m_requests, std::vector<int32_t>{1});
    auto* loading = Gui().GetPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen);
    ASSERT_NE(loading, nullptr);
    // As with a load, the return request must name the row that the loading screen is showing.
    EXPECT_EQ(m_death.m_nReturnRow, loading->m_nBackgroundRow);
}

} // namespace playerdeathtest

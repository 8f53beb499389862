// The free-play switches that the trade-show build leaves alone: the room camera toggle and the scratch word.
#include "../../objects/gameobject_fixture.h"

#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/input/explorationcommands.h"
#include "app/input/xbinput.h"
#include "story/camerabehavior.h"
#include "story/camerabehaviormanager.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Checks that kiosk mode blocks two free-play switches which work in ordinary play. The fixture
// gives the application object a campaign and a player, and the test sends single command presses
// through HandleExplorationCommands and reads the words they change on the player.
class KioskInputTest : public objtest::ObjectWorldTest
{
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        m_pApp = std::make_unique<CAppBase>();
        m_pApp->m_pCampaign = Campaign();
        // The scratch command toggles only in the exploration input state.
        m_pApp->m_nInputState = kInputStateExploration;
        g_pAppBase = m_pApp.get();
        Campaign()->SetPlayerCreature(&m_Player);
    }

    void TearDown() override
    {
        // The player is a member and outlives the base TearDown, so its camera manager is released
        // here while the world still exists.
        m_Player.m_pCameraManager.reset();
        Campaign()->SetPlayerCreature(nullptr);
        g_pAppBase = nullptr;
        m_pApp.reset();
        ObjectWorldTest::TearDown();
    }

    // One frame with one command pressed; the result tells whether camera input stays on.
    bool Press(int32_t command)
    {
        CInputControlTable table;
        table.GetRecord(command).nValue = 1;
        return HandleExplorationCommands(m_Player, table);
    }

    CPlayerCreature m_Player{CObjectId::Make(0, kObjectTypePlayerCreature, 0, false, true, 0)};
    std::unique_ptr<CAppBase> m_pApp;
};

TEST_F(KioskInputTest, TheRoomCameraAndScratchTogglesWorkOnlyOutsideTheTradeShowMode)
{
    CCameraBehaviorManager* holder = GetPlayerCameraManager(m_Player, true);
    ASSERT_NE(holder, nullptr);
    // The room camera command needs a running camera behaviour, and this first update starts the
    // player's.
    holder->Update(0.0f);
    ASSERT_EQ(holder->GetRunningType(), kCameraBehaviorPlayer);

    struct Case
    {
        int32_t kiosk;
        int32_t toggled;
        bool cameraInput;
    };
    for (const Case& c : {Case{1, 0, true}, Case{0, 1, false}})
    {
        SCOPED_TRACE(c.kiosk ? "trade-show mode" : "ordinary play");
        m_pApp->m_bKioskMode = c.kiosk;
        // Both commands toggle, so the words return to 0 for each case; otherwise 1 could come
        // from an earlier press.
        m_Player.m_bRoomCameraRequest = m_Player.m_bRoomCameraToggle = 0;
        m_Player.m_nInputScratch = 0;
        // In ordinary play the press sets both words to 1 and turns camera input off; in kiosk
        // mode they stay 0 and it stays on.
        EXPECT_EQ(Press(kCommandRoomCamera), c.cameraInput);
        EXPECT_EQ(m_Player.m_bRoomCameraRequest, c.toggled);
        EXPECT_EQ(m_Player.m_bRoomCameraToggle, c.toggled);
        Press(kCommandInputScratch);
        EXPECT_EQ(m_Player.m_nInputScratch, c.toggled);
    }
}

} // namespace

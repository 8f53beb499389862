// What scripts ask of the running application, carried out by the main loop and the sound manager: a named
// save is dropped while the player fights, an automatic save needs room on the disk, and paused sounds need
// as many resumes as pauses.
#include "app/appfixture.h"
#include "creatures/playercreature.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ScriptStateRequests : public vesktest::AppFrameFixture
{
protected:
    void SetUp() override
    {
        AppFrameFixture::SetUp();
        CGameServices& services = m_app->m_Services;
        services.m_Commands.Create();
        services.m_VirtualMachine.Create()->AttachCommands(m_app->m_pCommands);
        m_app->m_pCampaign->SetPlayerCreature(&m_Player);
    }
    void TearDown() override
    {
        m_app->m_pCampaign->SetPlayerCreature(nullptr);
        AppFrameFixture::TearDown();
    }
    int32_t Run(const std::string& source) { return vesktest::RunAssembledCode(*m_app->m_Services.m_VirtualMachine.Get(), source); }

    CPlayerCreature m_Player;
};

TEST_F(ScriptStateRequests, SavesAskedForByScriptsAreDroppedInCombatAndWithoutRoom)
{
    SetDiskFreeSpaceOverride(true, 1ull << 40);
    CMainLoop loop(0);
    struct Case
    {
        const char* what;
        std::string code;
        bool inCombat;
        uint64_t freeBytes;
        bool saves;
    } const cases[] = {
        {"named save", "PushConstant string \"pp_reeds\"\nCallCommand 512 1\n", false, 1ull << 40, true},
        {"named save in combat", "PushConstant string \"pp_reeds\"\nCallCommand 512 1\n", true, 1ull << 40, false},
        {"automatic save in combat", "CallCommand 514 0\n", true, 1ull << 40, false},
        {"automatic save below 50 MB", "CallCommand 514 0\n", false, 52428799ull, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetDiskFreeSpaceOverride(true, c.freeBytes);
        m_Player.m_bInCombat = c.inCombat ? 1 : 0;
        ASSERT_EQ(Run(c.code), 0);
        m_output.clear();
        ASSERT_TRUE(loop.RunFrame());
        // The test's campaign has no area to write, so a save that is made fails and says so.
        EXPECT_EQ(OutputCount("CCampaign::SaveInProgress FAILED"), c.saves ? 1 : 0);
        EXPECT_EQ(m_app->m_pCampaign->m_bPlotSaveRequested, 0u);
        EXPECT_EQ(m_app->m_pCampaign->m_bSaveRequested, 0u);
    }
    m_Player.m_bInCombat = 0;
}

TEST_F(ScriptStateRequests, TwoPausesOfAllSoundsNeedTwoResumes)
{
    ASSERT_NE(g_pSound, nullptr);
    ASSERT_EQ(Run("PushConstant int 1\nCallCommand 425 1\nPushConstant int 1\nCallCommand 425 1\n"), 0);
    EXPECT_EQ(g_pSound->GetPauseCount(), 2);
    ASSERT_EQ(Run("PushConstant int 0\nCallCommand 425 1\n"), 0);
    EXPECT_EQ(g_pSound->GetPauseCount(), 1) << "still paused";
    ASSERT_EQ(Run("PushConstant int 0\nCallCommand 425 1\n"), 0);
    EXPECT_EQ(g_pSound->GetPauseCount(), 0);
}

} // namespace

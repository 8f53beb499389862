// The heads-up display in the running sample game: entering the area brings up the combat HUD and the
// player status, the bars take the player's values, and a wound flashes the strip it took off the bar;
// scripts drive the HUD's timer and counter through their commands.
#include "creatures/playercreature.h"
#include "objects/variabletable.h"
#include "script/virtualmachine.h"
#include "writers/scriptassembler.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelplayerstatus.h"

#include "sampleapp_fixture.h"

namespace
{

class SampleHudTest : public vesktest::SampleAppTest
{
protected:
    // Runs assembled byte code on the game's machine outside any script; the int it leaves on the stack, and
    // in `error` the machine's answer (0 when the code ran to its end, which outside a script is reported as
    // a jump past the code).
    int32_t Run(const std::string& source, int32_t* error = nullptr)
    {
        CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
        vm->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        const int32_t result = vm->RunByteCode(address, code.data(), int32_t(code.size()));
        if (error)
            *error = result == VM_ERROR_BAD_ADDRESS && address == int32_t(code.size()) ? 0 : result;
        const int32_t value = vm->m_Stack.m_nStackPointer > 0 ? vm->m_Stack.m_pValues[0].m_nInt : -1000;
        vm->m_Stack.ClearStack();
        return value;
    }
};

TEST_F(SampleHudTest, TheHudComesUpWithTheAreaAndFollowsThePlayersHealth)
{
    StartNewGame();
    ASSERT_NE(Campaign(), nullptr);
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    auto* hud = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr) << "the area's activation opens the HUD";
    EXPECT_TRUE(hud->IsActive());
    EXPECT_NE(g_pAppBase->m_pGuiManager->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus), nullptr);
    EXPECT_STREQ(hud->GetName().CStr(), "CGuiPanel.kyv_fltingcombat") << "the sample layout loaded";

    for (int frame = 0; frame < 3; frame++)
        m_loop->RunFrame();
    const int32_t base = player->GetHealthBase();
    ASSERT_GT(base, 0);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetMaxValue(), base);
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetValue(), player->GetHealth());
    EXPECT_EQ(hud->m_ProgBarPlayerHealth.GetExtent().width, int32_t(float(base) * 0.2f + 20.0f));

    const CGuiRect fullFill = hud->m_ProgBarPlayerHealth.GetProgressBorder().GetExtent();
    player->SetHealth(player->GetHealth() / 2);
    m_loop->RunFrame();
    const CGuiRect fill = hud->m_ProgBarPlayerHealth.GetProgressBorder().GetExtent();
    EXPECT_LT(fill.width, fullFill.width);
    const CGuiRect& flash = hud->m_LabelHealthFlash.GetExtent();
    EXPECT_EQ(flash.left + flash.width, fullFill.left + fullFill.width) << "the strip ends where the fill ended";
    EXPECT_EQ(flash.width, fullFill.width - fill.width);
}

// The marsh's start script counts visits in global 0; the timer runs it when it reaches its target.
TEST_F(SampleHudTest, ScriptCommandsDriveTheTimerAndCounterWhileTheHudIsOpen)
{
    // Without the HUD (on the menu) the setters do nothing and the readers say so.
    EXPECT_EQ(Run("CallCommand 760 0"), -1);
    EXPECT_EQ(Run("CallCommand 764 0"), -1);
    EXPECT_EQ(Run("CallCommand 765 0"), 0);
    int32_t error = 0;
    Run("PushConstant int 5\nCallCommand 759 1", &error);
    EXPECT_EQ(error, 0);

    StartNewGame();
    auto* hud = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(Run("CallCommand 760 0"), -2) << "the counter of a new HUD";
    EXPECT_FALSE(hud->m_LabelCount.IsVisible());
    Run("PushConstant int 7\nCallCommand 759 1");
    EXPECT_EQ(Run("CallCommand 760 0"), 7);
    EXPECT_TRUE(hud->m_LabelCount.IsVisible());
    Run("PushConstant int 0\nCallCommand 869 1");
    EXPECT_FALSE(hud->m_LabelCount.IsVisible());
    Run("PushConstant int 1\nCallCommand 869 1");
    EXPECT_TRUE(hud->m_LabelCount.IsVisible());

    Run("PushConstant int 125\nCallCommand 761 1");
    EXPECT_EQ(hud->m_nTimerMinutes, 2);
    EXPECT_EQ(hud->m_fTimerSeconds, 5.0);
    EXPECT_EQ(Run("CallCommand 764 0"), 125);
    // Started with run 1 and no script, then stopped with run 0.
    Run("PushConstant int 1\nCallCommand 763 1");
    EXPECT_EQ(hud->m_nTimerState, CPanelFloatingCombat::kTimerStartRequested);
    EXPECT_FALSE(hud->m_sTimerScript.IsValid());
    EXPECT_EQ(Run("CallCommand 765 0"), 1);
    Run("PushConstant int 0\nCallCommand 763 1");
    EXPECT_EQ(Run("CallCommand 765 0"), 0);
    Run("CallCommand 763 0", &error);
    EXPECT_EQ(error, VM_ERROR_POP_FAILED) << "a start without its run flag";

    // 00:00 counting up to 00:30 on the game clock runs the script once.
    const int32_t visits = Campaign()->m_GlobalVariables.GetInt(0, 0);
    Run("PushConstant int 0\nCallCommand 761 1\nPushConstant int 30\nCallCommand 762 1\n"
        "PushConstant string \"ar_dusk_start\"\nPushConstant int 1\nCallCommand 763 2");
    EXPECT_EQ(hud->m_sTimerScript, CResRef("ar_dusk_start"));
    CManualClock clock;
    SetPlatformClock(&clock);
    int seconds = 0;
    for (int frame = 0; frame < 200 && Run("CallCommand 765 0") == 1; ++frame)
    {
        clock.AdvanceMilliseconds(200);
        m_loop->RunFrame();
        seconds = Run("CallCommand 764 0");
        EXPECT_LE(seconds, 30);
    }
    EXPECT_EQ(seconds, 30);
    EXPECT_EQ(hud->m_nTimerState, CPanelFloatingCombat::kTimerStopped);
    EXPECT_EQ(Campaign()->m_GlobalVariables.GetInt(0, 0), visits + 1) << "the timer's script ran once";
    for (int frame = 0; frame < 10; ++frame)
    {
        clock.AdvanceMilliseconds(200);
        m_loop->RunFrame();
    }
    EXPECT_EQ(Campaign()->m_GlobalVariables.GetInt(0, 0), visits + 1);
    SetPlatformClock(&m_clock);
}

} // namespace

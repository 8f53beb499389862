// Scripts change the player's fighting style in the running program: one switches to a style the player
// knows and reads back the current style and the style count, another takes a style away again.
#include "app/appbase.h"
#include "combat/styledescriptor.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/icampaign.h"
#include "script/virtualmachine.h"
#include "writers/scriptassembler.h"

#include "app/sampleapp_fixture.h"

#include <string>
#include <vector>

namespace
{

class StyleCommandsEndToEnd : public vesktest::SampleAppTest
{
protected:
    // Writes a compiled script of the test's own into the install's override folder (read at start-up).
    void PutScript(const char* name, const std::string& source)
    {
        const veskwriters::Bytes code = veskwriters::AssembleScript(source);
        vesktest::WriteFile(m_install->Dir().Join(std::string("override/") + name + ".ncs"),
                            std::vector<unsigned char>(code.begin(), code.end()));
    }
};

TEST_F(StyleCommandsEndToEnd, AScriptSwitchesThePlayersStyleAndAnotherTakesAStyleAway)
{
    constexpr int32_t kHeron = 2;
    constexpr int32_t kEmber = 4;
    // SwitchStyle(self, 2, 1) and RemoveCreatureStyle(self, 4).
    PutScript("t_switch_style", "PushConstant int 1\nPushConstant int 2\nPushConstant object 0\n"
                                "CallCommand 709 3\nReturn\n");
    PutScript("t_drop_style", "PushConstant int 4\nPushConstant object 0\nCallCommand 78 2\nReturn\n");
    Restart();
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    m_loop->RunFrame();
    ASSERT_EQ(player->m_bInCombat, 0);
    player->AddStyle(kHeron, 2);
    player->AddStyle(kEmber, 1);
    const int32_t before = player->GetCurrentStyleId();
    const int32_t count = player->GetStyleCount();
    ASSERT_NE(before, kHeron);
    ASSERT_GE(count, 2);

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_switch_style", player->GetObjectId(), 1), 1);
    m_loop->RunFrame();
    EXPECT_EQ(player->GetCurrentStyleId(), kHeron);
    EXPECT_EQ(int32_t(player->m_nCurrentStyleId), kHeron);
    EXPECT_EQ(player->GetCurrentStyleLevel(), 2);
    EXPECT_EQ(int32_t(player->m_nPreviousStyleId), before);
    EXPECT_EQ(player->m_nSwitchTag, 1) << "the script's force travels as the tag";

    ASSERT_EQ(g_pAppBase->m_pVirtualMachine->RunScript("t_drop_style", player->GetObjectId(), 1), 1);
    m_loop->RunFrame();
    EXPECT_EQ(player->KnowsStyle(kEmber), 0);
    EXPECT_EQ(player->GetStyleCount(), count - 1);
    EXPECT_EQ(player->GetCurrentStyleId(), kHeron) << "another style stays current";
}

} // namespace

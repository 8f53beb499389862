// The sample game's polymorph and minigame launch in the running program: a script turns the player into
// Reed and another back, and a launch from the marsh draws its mission from the sample's group of three.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "base/2da.h"
#include "creatures/playercreature.h"
#include "minigame/minigame.h"
#include "script/virtualmachine.h"
#include "world/area.h"

#include "sampleapp_fixture.h"

#include <string>

namespace
{

class PolymorphEndToEnd : public vesktest::SampleAppTest
{
protected:
    bool RunOnPlayer(const char* script)
    {
        const uint32_t player = Campaign()->GetPlayerCreature()->GetObjectId();
        return g_pAppBase->m_pVirtualMachine->RunScript(script, player, 1) != 0;
    }
};

// "pm_reed" gives the player Reed's body from the sample's polymorph row (Body 0: health base 110, his name
// and style); "pm_self" gives the player back, where it stood, with what it had earned.
TEST_F(PolymorphEndToEnd, AScriptTurnsThePlayerIntoReedAndAnotherBack)
{
    StartNewGame();
    CPlayerCreature* player = Campaign()->GetPlayerCreature();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    m_loop->RunFrame();
    player->SetExperience(640);
    const std::string name = player->GetFullName().CStr();
    const int32_t healthBase = player->GetHealthBase();
    const Vector position = player->GetPosition();
    const uint32_t id = player->GetObjectId();

    ASSERT_TRUE(RunOnPlayer("pm_reed"));
    m_loop->RunFrame();
    ASSERT_EQ(Campaign()->GetPlayerCreature(), player);
    EXPECT_EQ(player->m_bPolymorphed, 1);
    EXPECT_STREQ(player->GetFullName().CStr(), "Reed");
    EXPECT_EQ(player->GetHealthBase(), 110);
    EXPECT_EQ(player->GetCurrentStyleId(), 1);
    EXPECT_EQ(player->GetObjectId(), id);
    EXPECT_EQ(player->GetExperience(), 640u);
    EXPECT_FLOAT_EQ(player->GetPosition().x, position.x);
    EXPECT_FLOAT_EQ(player->GetPosition().y, position.y);
    EXPECT_TRUE(player->GetActiveBit()) << "Reed stands in the marsh";

    ASSERT_TRUE(RunOnPlayer("pm_self"));
    m_loop->RunFrame();
    EXPECT_EQ(player->m_bPolymorphed, 0);
    EXPECT_EQ(player->GetFullName().CStr(), name);
    EXPECT_EQ(player->GetHealthBase(), healthBase);
    EXPECT_EQ(player->GetExperience(), 640u);
    EXPECT_FLOAT_EQ(player->GetPosition().x, position.x);
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text;
}

// A launch from the marsh saves the game, and the request carried out at the frame's end runs one of the
// missions of group 1 in place of the area.
TEST_F(PolymorphEndToEnd, ALaunchFromTheMarshRunsAMissionOfTheGroup)
{
    StartNewGame();
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    RequestMiniGameLaunch(1, "duskmarsh", "wp_start", 0, -1, 0, -1, -1, -1);
    ASSERT_NE(g_pAppBase->m_pPendingRequest, nullptr);
    EXPECT_FALSE(InProgressFile("save.sav").empty()) << "the game in progress is saved first";
    m_loop->RunFrame();

    CMiniGame* mission = Campaign()->GetMiniGame();
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetGroup(), 1);
    const int32_t drawn = mission->GetMission();
    EXPECT_TRUE(drawn == 1 || drawn == 3 || drawn == 4) << drawn;
    EXPECT_EQ(Campaign()->GetActiveArea(), nullptr);
    m_loop->RunFrame();
}

} // namespace

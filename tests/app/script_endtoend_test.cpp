// Scripts of the sample data in the running program: the marsh's start script counts the player's visits in a
// global that a save and a load keep, the heron's heartbeat script runs on the game clock, and a conversation
// condition script decides which reply the player is offered.
#include "app/appbase.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/variabletable.h"
#include "objects/worldtimer.h"
#include "story/conversation.h"
#include "world/area.h"

#include "sampleapp_fixture.h"

#include "support/gameclock.h"

#include <string>
#include <vector>

namespace
{
using vesktest::AdvanceGameClock;

class ScriptEndToEnd : public vesktest::SampleAppTest
{
protected:
    // The global MARSH_VISITS: id 0 of the globals table.
    int32_t MarshVisits() const { return Campaign()->m_GlobalVariables.GetInt(0, 0); }

    CGameObject* Heron() const
    {
        return GameObjectServices::FindObject(Campaign()->GetObjectIdByTag("cr_heron", 0, 0));
    }

    // Starts the heron's conversation with the player and lets the game clock run past its first line; the
    // texts of the replies then offered.
    std::vector<std::string> OfferedReplies()
    {
        CGameObject* heron = Heron();
        CGameObject_AI* ai = heron ? heron->GetAI() : nullptr;
        if (ai == nullptr || ai->StartConversation(Campaign()->GetPlayerCreature()->GetObjectId(),
                                                   CResRef("heron_talk"), 0, 0) == 0)
            return {"the conversation did not start"};
        AdvanceGameClock(30000);
        m_loop->RunFrame();
        std::vector<std::string> texts;
        if (ai->GetConversation() == nullptr)
            return {"the conversation ended"};
        for (const COfferedReply& reply : ai->GetConversation()->m_OfferedReplies)
            texts.push_back(reply.m_Text.m_sText.CStr());
        return texts;
    }

};

TEST_F(ScriptEndToEnd, TheStartScriptCountsVisitsThatASaveAndALoadKeep)
{
    StartNewGame();
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    EXPECT_EQ(MarshVisits(), 1) << "the area's start script ran on entering";
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("marsh", 0), 1);

    Restart();
    LoadSlot("marsh");
    ASSERT_NE(Campaign()->GetActiveArea(), nullptr);
    EXPECT_EQ(MarshVisits(), 2) << "the saved visit, and one more on entering again";
    EXPECT_TRUE(m_boxes.Boxes().empty()) << m_boxes.Boxes().front().text;
}

TEST_F(ScriptEndToEnd, TheHeronsHeartbeatScriptRunsEverySixSecondsOfGameTime)
{
    StartNewGame();
    CGameObject* heron = Heron();
    ASSERT_NE(heron, nullptr);
    const auto beats = [&] { return Campaign()->m_GlobalVariables.GetInt(heron->GetObjectId(), 1); };
    m_loop->RunFrame();
    EXPECT_EQ(beats(), 0);
    AdvanceGameClock(6000);
    m_loop->RunFrame();
    EXPECT_EQ(beats(), 1);
    AdvanceGameClock(6000);
    m_loop->RunFrame();
    EXPECT_EQ(beats(), 2);
}

TEST_F(ScriptEndToEnd, AConditionScriptDecidesWhichReplyIsOffered)
{
    StartNewGame();
    g_pAppBase->m_pAIMaster->Clear();
    ASSERT_EQ(Campaign()->SaveGame("marsh", 0), 1);
    EXPECT_EQ(OfferedReplies(), (std::vector<std::string>{"I have never been here before.", "Farewell."}));

    // On the second visit the condition holds and the reversed one no longer does.
    Restart();
    LoadSlot("marsh");
    ASSERT_EQ(MarshVisits(), 2);
    EXPECT_EQ(OfferedReplies(), (std::vector<std::string>{"I know this marsh by now.", "Farewell."}));
}

} // namespace

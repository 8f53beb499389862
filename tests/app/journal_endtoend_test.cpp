// The reed watch in the sample marsh: walking north through the two posts' triggers begins the quest and
// completes its first task group, which hands over to the second; a save and load keep the quest half done,
// the random seed and the hints seen; telling the heron at the ferry (the trade reply) completes the quest
// and its rewards show.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "screens/panelhint.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_ai.h"
#include "screens/panelrewards.h"
#include "screens/panelstore.h"
#include "script/virtualmachine.h"
#include "story/conversation.h"
#include "story/journal.h"
#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"
#include "writers/scriptassembler.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class JournalEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CQuest* Watch() { return Player()->m_Journal.GetQuestByResRef(CResRef("q_marsh")); }

    // Runs the code outside any script; the int it leaves on top, -1000 for none.
    static int32_t Run(const std::string& source)
    {
        CVirtualMachine* vm = g_pAppBase->m_pVirtualMachine;
        vm->m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        int32_t address = 0;
        vm->RunByteCode(address, code.data(), int32_t(code.size()));
        const int32_t result = vm->m_Stack.m_nStackPointer > 0 ? vm->m_Stack.m_pValues[0].m_nInt : -1000;
        vm->m_Stack.ClearStack();
        return result;
    }
    // GetTaskComplete("q_marsh", group, task) as a script asks it.
    static int32_t TaskComplete(int32_t group, int32_t task)
    {
        return Run("PushConstant int " + std::to_string(task) + "\nPushConstant int " + std::to_string(group) +
                   "\nPushConstant string \"q_marsh\"\nCallCommand 744 3\n");
    }

    // W held with the player kept facing north until `done` holds (at most `frames` frames).
    void WalkNorthUntil(int frames, const std::function<bool()>& done)
    {
        PushKey(SDL_SCANCODE_W, true);
        for (int frame = 0; frame < frames && !done(); ++frame)
        {
            if (frame % 5 == 0)
                Player()->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
            Frames(*m_loop, 1);
        }
        PushKey(SDL_SCANCODE_W, false);
    }
};

TEST_F(JournalEndToEnd, TheWatchHandsOverToTheFerryAndASaveKeepsItHalfDone)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    ASSERT_NE(ObjectByTag("tr_q_south"), nullptr);
    ASSERT_NE(ObjectByTag("tr_q_north"), nullptr);
    EXPECT_EQ(Watch(), nullptr) << "the quest is not in a new journal";
    EXPECT_EQ(TaskComplete(0, 1), 1) << "a quest the journal lacks answers complete";

    // South of both posts, facing north.
    Player()->SetPosition(Vector(-3.0f, -5.0f, 0.0f), 1);
    Player()->SetFacingImmediate(Vector(0.0f, 1.0f, 0.0f));
    Frames(*m_loop, 2);

    WalkNorthUntil(160, [&] { return Watch() != nullptr; });
    CQuest* watch = Watch();
    ASSERT_NE(watch, nullptr) << "the south post's trigger began the quest; player at " << Player()->GetPosition().x
                              << ", " << Player()->GetPosition().y;
    EXPECT_TRUE(watch->IsActive());
    const uint32_t stampHi = watch->m_nTimeHi;
    const uint32_t stampLo = watch->m_nTimeLo;
    EXPECT_NE(stampHi, 0u) << "the definition has no time stamp: it is stamped as it joins the journal";
    ASSERT_EQ(watch->GetTaskCount(), 3);
    ASSERT_EQ(watch->GetTaskGroupCount(), 2);
    EXPECT_TRUE(watch->GetTask(0)->IsComplete());
    EXPECT_FALSE(watch->GetTask(1)->IsComplete());
    EXPECT_TRUE(watch->GetTaskGroup(0)->IsActive());
    EXPECT_FALSE(watch->GetTaskGroup(1)->IsActive());
    EXPECT_EQ(watch->m_Description.m_nStrRef, 140505) << "the task still to do tells what comes next";
    Frames(*m_loop, 2);
    auto* hint = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelHint>(kPanelHint);
    ASSERT_NE(hint, nullptr) << "a timed message shows";
    EXPECT_EQ(hint->GetTextStrRef(), 140507);
    EXPECT_STREQ(hint->GetText().CStr(), "The south post is watched.");

    // The north post completes the watch group, whose last task hands over to the ferry group.
    WalkNorthUntil(160, [&] { return watch->GetTaskGroup(0)->IsComplete(); });
    ASSERT_TRUE(watch->GetTaskGroup(0)->IsComplete())
        << "the north post completed the watch group; player at " << Player()->GetPosition().x << ", "
        << Player()->GetPosition().y;
    EXPECT_FALSE(watch->GetTaskGroup(0)->IsActive());
    EXPECT_TRUE(watch->GetTaskGroup(1)->IsActive());
    EXPECT_TRUE(watch->IsActive());
    EXPECT_FALSE(watch->IsComplete());
    EXPECT_EQ(watch->m_Description.m_nStrRef, 140511) << "the ferry's task tells what comes next";
    EXPECT_GE(CTimedMessageQueue().GetCount(), 2) << "the group's message and the north post's";
    EXPECT_EQ(TaskComplete(0, 2), 1);
    EXPECT_EQ(TaskComplete(1, 3), 0);

    // A hint shown once is saved with the game as seen; the random seed a script set is saved too.
    ASSERT_EQ(ShowTutorialPopup(nullptr, 0x11, 140509, CQorString(), kInvalidObjectId), 1);
    Run("PushConstant int 4242\nCallCommand 997 1\n");
    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("Watched", 0), 1);
    Run("PushConstant int 7\nCallCommand 997 1\n");
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("Watched"), 0, 0));
    Frames(*m_loop, 3);
    watch = Watch();
    ASSERT_NE(watch, nullptr) << "the load keeps the journal";
    EXPECT_EQ(watch->m_Name.m_nStrRef, 140500);
    EXPECT_EQ(watch->m_nTimeHi, stampHi) << "the saved quest keeps its stamp";
    EXPECT_EQ(watch->m_nTimeLo, stampLo);
    EXPECT_TRUE(watch->IsActive());
    ASSERT_EQ(watch->GetTaskGroupCount(), 2);
    EXPECT_TRUE(watch->GetTaskGroup(0)->IsComplete());
    EXPECT_TRUE(watch->GetTaskGroup(1)->IsActive());
    EXPECT_EQ(TaskComplete(0, 1), 1);
    EXPECT_EQ(TaskComplete(0, 2), 1);
    EXPECT_EQ(TaskComplete(1, 3), 0) << "the ferry's task is still to do";
    EXPECT_EQ(Run("PushConstant int 1\nPushConstant string \"q_marsh\"\nCallCommand 901 2\n"), 1);
    EXPECT_EQ(Run("CallCommand 996 0\n"), 4242) << "the seed of the save";
    EXPECT_EQ(GetTutorialListSize(), 1);
    EXPECT_EQ(ShowTutorialPopup(nullptr, 0x11, 140509, CQorString(), kInvalidObjectId), 0) << "seen before the save";

    // Asking the heron to trade tells it the reeds are watched: the quest is done, the rewards show and the
    // ferryman's store opens.
    const uint32_t pointsBefore = Player()->m_nMapAvailablePoints;
    CGameObject* heron = ObjectByTag("cr_heron");
    ASSERT_NE(heron, nullptr);
    CGameObject_AI* ai = heron->GetAI();
    ASSERT_EQ(ai->StartConversation(Player()->GetObjectId(), CResRef("ferry_trade"), 0, 0), 1);
    for (int frame = 0; frame < 600 && (ai->GetConversation() == nullptr ||
                                        ai->GetConversation()->m_OfferedReplies.empty());
         ++frame)
        Frames(*m_loop, 1);
    CConversation* conversation = ai->GetConversation();
    ASSERT_NE(conversation, nullptr);
    ASSERT_FALSE(conversation->m_OfferedReplies.empty());
    heron->ContinueConversation(1, conversation->m_OfferedReplies[0].m_nLinkPosition, 0,
                                conversation->m_nCurrentEntry);
    for (int frame = 0; frame < 10 && !watch->IsComplete(); ++frame)
        Frames(*m_loop, 1);
    EXPECT_TRUE(watch->IsComplete());
    EXPECT_FALSE(watch->IsActive());
    EXPECT_TRUE(watch->GetTaskGroup(1)->IsComplete());
    EXPECT_EQ(TaskComplete(1, 3), 1);
    EXPECT_EQ(Player()->m_nMapAvailablePoints, pointsBefore + 1) << "the ferry group's script gave a point";
    auto* rewards = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelRewards>(kPanelRewards);
    ASSERT_NE(rewards, nullptr) << "the ferry group's script shows its rewards";
    ASSERT_FALSE(rewards->GetRewardLines().empty());
    EXPECT_STREQ(rewards->GetRewardLines().back().m_sText.CStr(),
                 "The watch is done. The heron opens the ferryman's chest to you.");
    EXPECT_NE(g_pAppBase->m_pGuiManager->GetPanel(CPanelStore::kPanelType), nullptr) << "the store opened";
}

} // namespace

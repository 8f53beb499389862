// The reed watch in the sample marsh: walking north through the two posts' triggers begins the quest,
// completes its tasks with a message each, completes the quest, and a save and load keep the journal and
// the hints seen.
#include "app/appbase.h"
#include "app/apprequest.h"
#include "app/campaign.h"
#include "creatures/playercreature.h"
#include "gui/panelhint.h"
#include "gui/paneltypes.h"
#include "story/journal.h"
#include "story/timedmessagequeue.h"
#include "story/tutoriallist.h"

#include "support/newgamefixture.h"

#include <gtest/gtest.h>

namespace
{

class JournalEndToEnd : public vesktest::NewGameEndToEndTest
{
protected:
    CQuest* Watch() { return Player()->m_Journal.GetQuestByResRef(CResRef("q_marsh")); }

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

TEST_F(JournalEndToEnd, WalkingThroughBothPostsCompletesTheWatchAndASaveKeepsIt)
{
    BeginNewGame();
    PlayUntilControlled();
    Frames(*m_loop, 2);
    ASSERT_NE(ObjectByTag("tr_q_south"), nullptr);
    ASSERT_NE(ObjectByTag("tr_q_north"), nullptr);
    EXPECT_EQ(Watch(), nullptr) << "the quest is not in a new journal";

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
    ASSERT_EQ(watch->GetTaskCount(), 2);
    EXPECT_TRUE(watch->GetTask(0)->IsComplete());
    EXPECT_FALSE(watch->GetTask(1)->IsComplete());
    EXPECT_TRUE(watch->GetTaskGroup(0)->IsActive());
    EXPECT_EQ(watch->m_Description.m_nStrRef, 140505) << "the task still to do tells what comes next";
    Frames(*m_loop, 2);
    auto* hint = g_pAppBase->m_pGuiManager->GetPanelAs<CPanelHint>(kPanelHint);
    ASSERT_NE(hint, nullptr) << "a timed message shows";
    EXPECT_EQ(hint->GetTextStrRef(), 140507);
    EXPECT_STREQ(hint->GetText().CStr(), "The south post is watched.");

    WalkNorthUntil(160, [&] { return watch->IsComplete(); });
    ASSERT_TRUE(watch->IsComplete()) << "the north post completed the watch; player at "
                                     << Player()->GetPosition().x << ", " << Player()->GetPosition().y;
    EXPECT_FALSE(watch->IsActive());
    EXPECT_TRUE(watch->GetTaskGroup(0)->IsComplete());
    EXPECT_GE(CTimedMessageQueue().GetCount(), 2) << "the group's message and the north post's";

    // A hint shown once is saved with the game as seen.
    ASSERT_EQ(ShowTutorialPopup(nullptr, 0x11, 140509, CQorString(), kInvalidObjectId), 1);

    ASSERT_EQ(g_pAppBase->m_pCampaign->SaveGame("Watched", 0), 1);
    g_pAppBase->SetPendingRequest(new CAppRequestLoad(CQorString("Watched"), 0, 0));
    Frames(*m_loop, 3);
    watch = Watch();
    ASSERT_NE(watch, nullptr) << "the load keeps the journal";
    EXPECT_TRUE(watch->IsComplete());
    EXPECT_EQ(watch->m_Name.m_nStrRef, 140500);
    EXPECT_EQ(watch->m_nTimeHi, stampHi) << "the saved quest keeps its stamp";
    EXPECT_EQ(watch->m_nTimeLo, stampLo);
    EXPECT_EQ(watch->GetTaskCount(), 0) << "a complete quest keeps no tasks";
    EXPECT_EQ(GetTutorialListSize(), 1);
    EXPECT_EQ(ShowTutorialPopup(nullptr, 0x11, 140509, CQorString(), kInvalidObjectId), 0) << "seen before the save";
}

} // namespace

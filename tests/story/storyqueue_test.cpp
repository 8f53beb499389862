// The timed message queue in the hint panel, and the tutorial list: categories, counts and its saved form.
#include "story/timedmessagequeue.h"

#include "app/gamepanels.h"
#include "gui/guipanelmanager.h"
#include "screens/panelhint.h"
#include "screens/paneltexttwoimage.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "story/tutoriallist.h"

#include "../gui/guitest_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// Puts a panel manager of its own into the hub, so the code under test opens its panels where the
// tests can inspect them. The tutorial list is reached through free functions with no object
// passed, so its entries would carry over between tests if the fixture did not empty it.
class StoryQueueTest : public guitest::GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        RegisterGamePanels();
        m_gui = std::make_unique<CGuiPanelManager>();
        // Installs the new manager and keeps the old pointer in one step. The hub gets a raw
        // pointer; m_gui stays the owner.
        m_pPrevious = std::exchange(GameObjectServices::Hub().m_pGuiManager, m_gui.get());
        m_talk.m_texts[500] = "first";
        m_talk.m_texts[501] = "second";
        CTimedMessageQueue().Clear();
        ClearTutorialList();
    }
    // The clearing runs while the hub still points at this test's manager, because Clear also
    // closes the hint panel. The old pointer goes back before m_gui is reset, so the hub is not
    // left with a destroyed manager.
    void TearDown() override
    {
        CTimedMessageQueue().Clear();
        ClearTutorialList();
        GameObjectServices::Hub().m_pGuiManager = m_pPrevious;
        m_gui.reset();
        GuiTest::TearDown();
    }
    // Looks the panel up afresh on each call, so a test holds no pointer across an update that may
    // close it. Null means closed.
    CPanelHint* Hint() const { return m_gui->GetPanelAs<CPanelHint>(kPanelHint); }

    std::unique_ptr<CGuiPanelManager> m_gui;
    CGuiPanelManager* m_pPrevious = nullptr;
};

TEST_F(StoryQueueTest, OneMessageFadesInShowsFadesOutUnderThreeQuartersOfASecondAndClosesAfter)
{
    CTimedMessageQueue queue;
    queue.Add(500, 3.0f);
    // A step of 0 opens the panel without using up time: the full 3 s remain.
    queue.Update(0.0f);
    ASSERT_NE(Hint(), nullptr);
    EXPECT_EQ(Hint()->GetFadeDirection(), 1);
    EXPECT_FLOAT_EQ(Hint()->GetFadeSeconds(), 0.75f);
    EXPECT_STREQ(Hint()->GetText().CStr(), "first");

    queue.Update(2.0f); // 1 s left
    EXPECT_NE(Hint()->GetFadeDirection(), 0);
    queue.Update(0.5f); // 0.5 s left: the fade out starts
    EXPECT_EQ(Hint()->GetFadeDirection(), 0);
    // 3 - 2 - 0.5 - 0.5 is exactly 0, as these steps have exact float values. Steps of 0.1 could
    // round to either side of the limit.
    queue.Update(0.5f); // its time is 0: still shown
    EXPECT_NE(Hint(), nullptr);
    queue.Update(0.1f); // below 0: the message goes, the panel stays until the next update
    EXPECT_EQ(queue.GetCount(), 0);
    EXPECT_NE(Hint(), nullptr);
    queue.Update(0.1f);
    EXPECT_EQ(Hint(), nullptr);
}

TEST_F(StoryQueueTest, TheFirstOfTwoMessagesDoesNotFadeOutAndAShortOneNeverDoes)
{
    CTimedMessageQueue queue;
    queue.Add(500, 1.0f);
    queue.Add(501, 0.5f);
    queue.Update(0.0f);
    // Leaves 1.0 - 0.5 = 0.5 s, which is under 0.75 s, so what holds back the fade here is the
    // waiting second message.
    queue.Update(0.5f);
    EXPECT_NE(Hint()->GetFadeDirection(), 0) << "another message follows";
    queue.Update(0.6f); // the first is over
    queue.Update(0.1f);
    ASSERT_NE(Hint(), nullptr);
    EXPECT_STREQ(Hint()->GetText().CStr(), "second");
    queue.Update(0.2f);
    EXPECT_NE(Hint()->GetFadeDirection(), 0) << "0.5 s was never above 0.75 s";

    // Clear closes the panel at once; a removed message is the caller's again.
    auto* kept = new CTimedMessage();
    queue.Add(kept, 2.0f);
    // Remove has to come before the delete, or the queue would still hold a freed message when
    // Clear runs.
    queue.Remove(kept);
    delete kept;
    queue.Clear();
    EXPECT_EQ(Hint(), nullptr);
    EXPECT_EQ(queue.GetCount(), 0);
}

TEST_F(StoryQueueTest, HintsShowAsOftenAsTheirCategoryAllows)
{
    struct Case
    {
        uint32_t category;
        int shows; // out of 4 tries
    };
    // The categories are out of order so that the check of the list's id order means something.
    // 0x00 and 0x17 show nothing and add no entry, which is why six cases leave four entries.
    for (const Case& c : {Case{0x02, 3}, Case{0x11, 1}, Case{0x09, 4}, Case{0x08, 1}, Case{0x00, 0}, Case{0x17, 0}})
    {
        SCOPED_TRACE(testing::Message() << "category " << c.category);
        int shown = 0;
        for (int i = 0; i < 4; ++i)
            shown += ShowTutorialPopup(nullptr, c.category, 700, CQorString(), 0);
        EXPECT_EQ(shown, c.shows);
        // The id holds the category in its top byte and the hint number below: 0x02 and 700 give
        // 0x020002BC. Refused tries must not raise the count.
        EXPECT_EQ(GetTutorialCount((c.category << 24) | 700, nullptr), c.shows);
    }
    // Each shown id is in the list once, in id order.
    ASSERT_EQ(GetTutorialListSize(), 4);
    EXPECT_EQ(GetTutorialEntry(0)->m_nId, (0x02u << 24) | 700);
    EXPECT_EQ(GetTutorialEntry(3)->m_nId, (0x11u << 24) | 700);
    EXPECT_NE(m_gui->GetPanel(kPanelConfirmation), nullptr) << "category 0x08 is a message box";
}

// A text hint opens the text panel with the hint's text, centred across the screen, and it closes by itself
// five seconds later.
TEST_F(StoryQueueTest, ATextHintShowsInTheCentredTextPanelForFiveSeconds)
{
    ASSERT_EQ(ShowTutorialPopup(nullptr, 0x0A, 700, CQorString(), 0), 1);
    auto* panel = m_gui->GetPanelAs<CPanelTextTwoImage>(kPanelTextTwoImage);
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->m_fAutoCloseTime, 5.0f);
    EXPECT_EQ(panel->GetExtent().left, (m_gui->GetScreenWidth() - panel->GetExtent().width) / 2);
    panel->SetText(CQorString("Hold the block."));
    EXPECT_STREQ(panel->GetText().CStr(), "Hold the block.");
    // 4.9 s is just inside the five seconds; the next 0.2 s makes 5.1 s and passes them.
    panel->Update(4.9f);
    EXPECT_TRUE(m_gui->IsPanelOpen(kPanelTextTwoImage));
    panel->Update(0.2f);
    m_gui->Draw(0.0f);
    EXPECT_FALSE(m_gui->IsPanelOpen(kPanelTextTwoImage)) << "closed after its five seconds";
}

TEST_F(StoryQueueTest, TheSavedListLeavesOutZeroCountsAndAHintWithCountZeroShowsAgain)
{
    AddTutorialEntry((0x02u << 24) | 5, 1);
    AddTutorialEntry((0x11u << 24) | 6, 1);
    AddTutorialEntry((0x03u << 24) | 7, 1);
    // The getter hands out a const entry, hence the cast.
    const_cast<CTutorialEntry*>(GetTutorialEntry(2))->m_nCount = 0; // the 0x11 hint, last in id order

    CResGFF gff;
    CResStruct top;
    ASSERT_NE(gff.CreateNew(&top, CQorString("SAV ")), 0);
    SaveTutorialList(&gff, &top);
    CResList list;
    ASSERT_NE(gff.GetListField(&list, &top, "TutorialList"), 0);
    // The entry with count 0 is still saved as a list element; what is left out is its Count
    // field.
    ASSERT_EQ(gff.GetListCount(&list), 3);
    CResStruct zero;
    ASSERT_NE(gff.GetListElement(&zero, &list, 2), 0);
    EXPECT_LT(gff.GetFieldType(&zero, "Count", -1), 0);

    // Emptied first, so that whatever is found afterwards came from the saved form.
    ClearTutorialList();
    EXPECT_EQ(LoadTutorialList(&gff, &top), 1);
    ASSERT_EQ(GetTutorialListSize(), 3);
    EXPECT_EQ(GetTutorialCount((0x03u << 24) | 7, nullptr), 1);
    // The loaded count of 1 has used up the single show of this hint, so it is refused.
    EXPECT_EQ(ShowTutorialPopup(nullptr, 0x03, 7, CQorString(), 0), 0);
    EXPECT_EQ(ShowTutorialPopup(nullptr, 0x11, 6, CQorString(), 0), 1) << "a count of 0 shows again";

    CResGFF none;
    CResStruct noneTop;
    ASSERT_NE(none.CreateNew(&noneTop, CQorString("SAV ")), 0);
    EXPECT_EQ(LoadTutorialList(&none, &noneTop), 0);
    // Category 0x02 allows three shows and this hint was counted once at most, so the 0 comes from
    // the dialog and not from the limit.
    EXPECT_EQ(ShowTutorialPopup(nullptr, 0x02, 5, CQorString("missingdialog"), 0), 0)
        << "a dialog that does not load shows nothing";
}

} // namespace

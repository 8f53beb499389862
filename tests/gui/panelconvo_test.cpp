// The conversation bars: their heights by mode and text, the subtitle and the replies, choices (ignored while
// a bar slides, skipping only skippable lines, ending the cutscene when the owner is gone, replaced by the
// conversation from inside their own handler), the right stick and the skip prompt.
#include "gui/panelconvo.h"

#include "app/gamepanels.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "screens/panelcutskip.h"
#include "story/conversation.h"

#include "objects/gameobject_fixture.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A placeable-typed object with a place and an AI part: a conversation owner.
class BarTalker : public CGameObject
{
public:
    // The constructor body runs once both part members below are built, so BindParts finds them
    // complete.
    BarTalker() { BindParts(); }
    // Remove is called in the destructor body because m_Positional and m_AI still exist there; the
    // language destroys them only after the body ends.
    ~BarTalker() override { Remove(); }
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    int CreateBlueprint() override { return 1; }
    CQorString GetFullName() const override { return CQorString("Talker"); }

    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
};

// Factory the fixture installs with SetGameObjectMaker. It knows just the three types these tests
// need; another type gets nullptr, so a test that allocates a new kind of object must add a case
// here first.
CGameObject* MakeBarObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeArea:
        return new CArea();
    case kObjectTypePlaceable:
        return new BarTalker();
    case kObjectTypePlayerCreature:
        return new CPlayerCreature();
    default:
        return nullptr;
    }
}

// Writes a rectangle as a nested EXTENT struct. The last two numbers are a width and a height, not
// a right and a bottom edge.
void WriteBarRect(CResGFF& gff, const CResStruct& parent, int32_t l, int32_t t, int32_t w, int32_t h)
{
    CResStruct extent;
    gff.AddStructField(&extent, &parent, "EXTENT", 0);
    gff.WriteFieldInt(&extent, l, "LEFT");
    gff.WriteFieldInt(&extent, t, "TOP");
    gff.WriteFieldInt(&extent, w, "WIDTH");
    gff.WriteFieldInt(&extent, h, "HEIGHT");
}

// A bar of 640 x 121 at `top` whose list lies 8 units in from the top and the bottom; the reply bar's list
// holds hilight labels and the bar has its two arrows.
vesktest::Bytes BuildBarLayout(int32_t top, const char* listTag, bool reply)
{
    // Both bars share this layout. The entry bar is built at top 0 and the reply bar at 359, so
    // that the reply bar ends at 359 + 121 = 480, the bottom of the screen.
    return vesktest::BuildGff("GUI ",
                              [&](CResGFF& gff, const CResStruct& root)
                              {
                                  WriteBarRect(gff, root, 0, top, 640, 121);
                                  CResList controls;
                                  gff.AddListField(&controls, &root, "CONTROLS");
                                  CResStruct list;
                                  gff.AddListElement(&list, &controls, 0);
                                  gff.WriteFieldInt(&list, 11, "CONTROLTYPE");
                                  gff.WriteFieldString(&list, CQorString(listTag), "TAG");
                                  gff.WriteFieldInt(&list, 0, "ID");
                                  // The list spans 8 to 8 + 105 = 113 within a bar 121 high, which
                                  // leaves 8 units below it as well. The margins the bars report
                                  // come from these numbers, and the expected list heights depend
                                  // on them.
                                  WriteBarRect(gff, list, 40, 8, 560, 105);
                                  CResStruct proto;
                                  gff.AddStructField(&proto, &list, "PROTOITEM", 0);
                                  // The prototype decides what kind of control the list makes for
                                  // its rows. The fixture's ReplyItem casts the reply bar's rows
                                  // to CConvoReplyItem.
                                  gff.WriteFieldInt(&proto, reply ? 5 : 4, "CONTROLTYPE");
                                  WriteBarRect(gff, proto, 0, 0, 560, 20);
                                  if (!reply)
                                      return;
                                  // IDs go on from 1 because the list already has 0.
                                  int32_t id = 1;
                                  for (const char* tag : {"LabelArrowLeft", "LabelArrowRight"})
                                  {
                                      CResStruct arrow;
                                      gff.AddListElement(&arrow, &controls, 0);
                                      gff.WriteFieldInt(&arrow, 4, "CONTROLTYPE");
                                      gff.WriteFieldString(&arrow, CQorString(tag), "TAG");
                                      gff.WriteFieldInt(&arrow, id++, "ID");
                                      WriteBarRect(gff, arrow, 8, 40, 16, 24);
                                  }
                              });
}

// `lines` lines of text (16 units each in the built-in text metrics).
CQorLocString Lines(int32_t lines)
{
    CQorLocString text;
    std::string s;
    for (int32_t i = 0; i < lines; ++i)
        s += (i > 0 ? "\nline " : "line ") + std::to_string(i);
    text.m_sText = s.c_str();
    return text;
}

// World fixture with both conversation bars open, two talkers and a player creature. Tests drive
// the bars directly through SetEntry, SetReplyTexts and HandleInputEvent and read the outcome from
// panel extents, the campaign and the AI part of talker 0. No frame loop runs, so a bar moves only
// when a test calls Update on it.
class ConvoBarsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        objtest::AIWorldTest::SetUp();
        // Both layouts are written before SECOND: is added. A file written after that needs the
        // directory removed and added again, as the last test does.
        Put("second/kyv_convoent.gui", BuildBarLayout(0, "lbMain", false));
        Put("second/kyv_convorep.gui", BuildBarLayout(359, "ListBoxReply", true));
        ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
        // Panel types are registered before the NewPanel calls further down, which look the two
        // bars up by type.
        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        // The last test counts its clock steps on from this 10000.
        SetTime(0, 10000);
        // The maker must be in place before the area and the object lists are made: BarTalker
        // objects come from it alone, and the casts below fail without them.
        SetGameObjectMaker(&MakeBarObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 2, 0));
        for (uint32_t i = 0; i < 2; i++)
        {
            // The cast gives null if the slot holds another kind of object, so a wrong maker stops
            // the set-up here rather than in a test.
            m_talkers[i] = dynamic_cast<BarTalker*>(Campaign()->GetSlotObject(kObjectTypePlaceable, i));
            ASSERT_NE(m_talkers[i], nullptr);
            m_talkers[i]->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        }
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = Campaign()->GetPlayerCreature();
        m_pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        m_pEntry = dynamic_cast<CPanelConvoEntry*>(Gui().NewPanel(kConvoEntryPanelType));
        m_pReply = dynamic_cast<CPanelConvoReply*>(Gui().NewPanel(kConvoReplyPanelType));
        ASSERT_NE(m_pEntry, nullptr);
        ASSERT_NE(m_pReply, nullptr);
    }

    void TearDown() override
    {
        // Tests that build their own conversation hold it in a local unique_ptr, which is gone by
        // now. The AI part's raw pointer is cleared before the base class takes the world down, so
        // that nothing there follows it.
        AI(0).m_pConversation = nullptr;
        objtest::AIWorldTest::TearDown();
    }

    CGuiPanelManager& Gui() { return *m_pServices->m_GuiManager.Get(); }
    // Reaches the part directly by talker index, 0 or 1, without a range check.
    CGameObject_AI& AI(int i) { return m_talkers[i]->m_AI; }
    uint32_t Id(int i) { return m_talkers[i]->GetObjectId(); }

    // Lets every pending move of a bar and its list run to its end.
    static void Settle(CGuiPanel& bar, CGuiListBox& list)
    {
        // A single step of 1.0 is longer than the 0.25 slides used here, so pending moves finish
        // in one call. The bar and its list keep separate schedules, hence two updates.
        bar.Update(1.0f);
        list.Update(1.0f);
    }
    void SettleBoth()
    {
        // Choices are ignored while a bar slides, so tests call this between filling the bars and
        // sending input.
        Settle(*m_pEntry, m_pEntry->GetList());
        Settle(*m_pReply, m_pReply->GetList());
    }
    CConvoReplyItem* ReplyItem(int32_t index)
    {
        return dynamic_cast<CConvoReplyItem*>(m_pReply->GetList().GetItem(index));
    }

    // A conversation of talker 0 whose current entry is `skippable`, held by its AI part (the test owns it).
    std::unique_ptr<CConversation> OwnConversation(uint8_t skippable)
    {
        // The AI part gets only a raw pointer. The caller must keep the returned object alive
        // while the AI part uses it, and must clear m_pConversation before the object is
        // destroyed, or call release() if the owner has ended the conversation itself.
        auto conversation = std::make_unique<CConversation>();
        conversation->m_Entries.resize(1);
        conversation->m_Entries[0].m_bSkippable = skippable;
        // Index 0 points at the single entry made above, the one whose skippable flag the subtitle
        // test checks.
        conversation->m_nCurrentEntry = 0;
        conversation->m_nOwnerId = Id(0);
        AI(0).m_pConversation = conversation.get();
        // Talker 0 is made the owner in its own AI part too. The bars are given the same ID, and
        // that is how an input finds its way back to this conversation.
        AI(0).SetConversationOwner(Id(0));
        return conversation;
    }

    // Talker 0 owns the conversations; talker 1 serves as the conversation partner in the subtitle
    // test. These are borrowed pointers to objects in the campaign's lists.
    BarTalker* m_talkers[2] = {};
    CPlayerCreature* m_pPlayer = nullptr;
    // Borrowed from the panel manager that made them; tests do not delete them.
    CPanelConvoEntry* m_pEntry = nullptr;
    CPanelConvoReply* m_pReply = nullptr;
    // The player creature has no blueprint: its gender and name assert.
    vesktest::BoxCapture m_boxes;
};

// Mode 1 has a base height of 81, mode 2 of 121, and the other modes tried give 0. A taller text
// stretches the bar only while the excess stays below a quarter of the base, rounded down to 20 or
// 30.
TEST(ConvoBarHeightTest, ATextSlightlyTallerThanTheBarGrowsItByLessThanAQuarter)
{
    // The pairs sit on both sides of each limit. In mode 1, 100 is 19 over 81 and is taken as it
    // is, while 101 is 20 over and falls back to 81. In mode 2, 150 is 29 over 121 and kept, 151
    // is 30 over and gives 121. A text too tall for the limit therefore gets the base height, not
    // the largest allowed one.
    const struct
    {
        int32_t mode;
        int32_t needed;
        int32_t height;
    } cases[] = {{1, 95, 95},   {1, 100, 100}, {1, 101, 81},  {1, 81, 81}, {1, 0, 81}, {2, 122, 122},
                 {2, 150, 150}, {2, 151, 121}, {2, 121, 121}, {0, 50, 0},  {0, 0, 0},  {7, 10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvoBarHeight(c.mode, c.needed), c.height) << "mode " << c.mode << ", needed " << c.needed;
}

TEST_F(ConvoBarsTest, BarsOpenClosedAtTheirEdgesAndSlideOnlyWhenTheModeChanges)
{
    EXPECT_EQ(m_pEntry->GetExtent(), (CGuiRect{0, 0, 640, 0})) << "collapsed at its loaded top";
    EXPECT_EQ(m_pReply->GetExtent(), (CGuiRect{0, 480, 640, 0})) << "collapsed at its loaded bottom";
    EXPECT_EQ(m_pEntry->GetTopMargin(), 8);
    EXPECT_EQ(m_pEntry->GetBottomMargin(), 8);
    EXPECT_FALSE(m_pReply->GetLeftArrow().IsVisible());
    EXPECT_FALSE(m_pReply->GetRightArrow().IsVisible());
    EXPECT_NE(m_pReply->GetList().GetListFlags() & CGuiListBox::kWholeItemsOnly, 0u);
    EXPECT_EQ(m_pEntry->GetFocusControl(), &m_pEntry->GetList());
    EXPECT_EQ(m_pReply->GetFocusControl(), &m_pReply->GetList());

    // A mode change with a duration only schedules the slide; the extents move in Update. Hence
    // the pending count is checked before the first step.
    m_pEntry->SetLayoutMode(1, 0.25f);
    m_pReply->SetLayoutMode(1, 0.25f);
    EXPECT_GT(m_pEntry->GetScheduler().GetPendingCount(), 0);
    // 0.1 of the 0.25 slide leaves the bar part of the way; the 0.2 that follows brings the total
    // to 0.3, past the end.
    m_pEntry->Update(0.1f);
    m_pReply->Update(0.1f);
    EXPECT_GT(m_pEntry->GetExtent().height, 0);
    EXPECT_LT(m_pEntry->GetExtent().height, 81) << "still sliding";
    m_pEntry->Update(0.2f);
    m_pReply->Update(0.2f);
    EXPECT_EQ(m_pEntry->GetExtent(), (CGuiRect{0, 0, 640, 81})) << "the top edge stays";
    // 400 + 81 = 481, one unit below the 480 where the bar lay when it was loaded. The expected
    // tops in the next test are counted from 481 for the same reason.
    EXPECT_EQ(m_pReply->GetExtent(), (CGuiRect{0, 400, 640, 81})) << "the bottom edge stays below the screen";
    EXPECT_EQ(m_pEntry->GetScheduler().GetPendingCount(), 0);

    m_pEntry->SetLayoutMode(1, 0.25f);
    EXPECT_EQ(m_pEntry->GetScheduler().GetPendingCount(), 0) << "the same mode again moves nothing";
}

TEST_F(ConvoBarsTest, BarHeightsFollowTheModeAndTheText)
{
    // Texts of n lines need 16 n + 16 units (the two margins).
    const struct
    {
        int32_t mode;
        int32_t lines;
        int32_t height;
    } cases[] = {{1, 5, 96}, {1, 6, 81}, {2, 7, 128}, {2, 9, 121}, {0, 5, 0}, {1, 0, 81}};
    // In mode 1, five lines need 5 * 16 + 16 = 96, under the limit of 101, so the bar grows to 96;
    // six need 112 and it stays at 81. In mode 2, seven lines need 128 and fit, nine need 160 and
    // give 121.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", " << c.lines << " lines");
        m_pEntry->SetLayoutMode(c.mode, 0.0f);
        m_pReply->SetLayoutMode(c.mode, 0.0f);
        // The entry text counts towards the height only while its list is visible, as the end of
        // this test shows.
        m_pEntry->GetList().SetVisible(true);
        m_pEntry->SetEntry(Lines(c.lines), m_pPlayer->GetObjectId(), 0);
        m_pReply->SetSingleLine(Lines(c.lines).m_sText, Id(0));
        SettleBoth();
        EXPECT_EQ(m_pEntry->GetExtent().height, c.height);
        EXPECT_EQ(m_pEntry->GetExtent().top, 0);
        // In mode 0 the bar is 0 high and the subtraction would go negative, so the expected list
        // height stops at 0.
        EXPECT_EQ(m_pEntry->GetList().GetExtent().height, std::max(0, c.height - 16));
        EXPECT_EQ(m_pReply->GetExtent().height, c.height);
        EXPECT_EQ(m_pReply->GetExtent().top, 481 - c.height);
        // The reply bar's list is 8 units shorter than its bar, where the entry bar's list is 16
        // shorter.
        EXPECT_EQ(m_pReply->GetList().GetExtent().height, std::max(0, c.height - 8));
    }

    // While the replies are not shown the entry bar's list is hidden and its text does not count.
    m_pEntry->SetLayoutMode(1, 0.0f);
    // Five lines would make the bar 96 high if they counted, so the 81 below shows that they are
    // left out. The text itself is kept, and GetFirstLine still returns all of it.
    m_pEntry->SetEntry(Lines(5), m_pPlayer->GetObjectId(), 0);
    m_pEntry->SetRepliesShown(false);
    m_pEntry->Layout();
    SettleBoth();
    EXPECT_EQ(m_pEntry->GetExtent().height, 81);
    EXPECT_STREQ(m_pEntry->GetFirstLine().CStr(), Lines(5).m_sText.CStr());
}

TEST_F(ConvoBarsTest, RepliesShowTheirTextsOrTheEndAndContinueStringsAndPreviewOnFocus)
{
    CQorLocString empty;
    CQorLocString text;
    text.m_sText = "Go on";
    for (int32_t end : {1, 0})
    {
        SCOPED_TRACE(testing::Message() << "end flag " << end);
        // The second list holds one value for each text, matched by position. Setting replies also
        // moves the bar to mode 2 and out of line mode, with no separate SetLayoutMode call.
        m_pReply->SetReplyTexts({empty, text}, {3, 4}, m_pPlayer->GetObjectId(), Id(0), 7, end);
        EXPECT_EQ(m_pReply->GetLayoutMode(), 2);
        EXPECT_FALSE(m_pReply->IsLineMode());
        EXPECT_FALSE(m_pReply->IsLineShown());
        ASSERT_EQ(m_pReply->GetList().GetItemCount(), 2);
        // An empty text is shown through a string reference chosen by the end flag: 1194 when it
        // is set, 1195 when it is not. A reply with its own text ignores the flag.
        EXPECT_EQ(ReplyItem(0)->GetText().GetProps().m_nStrRef, end ? 1194 : 1195);
        EXPECT_STREQ(ReplyItem(1)->GetText().GetProps().m_sText.CStr(), "Go on");
        // The item carries the value given with its text, here 4, and not its position 1 in the
        // list.
        EXPECT_EQ(ReplyItem(1)->m_nReplyValue, 4);
        EXPECT_EQ(ReplyItem(1)->GetExtent().height, 16 + 5) << "its text plus the spacing";
    }
    // Item 0 is selected and previewed; moving the focus hands the preview to item 1.
    EXPECT_EQ(ReplyItem(0)->GetText().GetProps().m_Colour, (CGuiColour{0.75f, 0.61f, 0.13f}));
    m_pReply->GetList().SelectItem(1, false);
    EXPECT_EQ(ReplyItem(0)->GetText().GetProps().m_Colour, (CGuiColour{0.91f, 0.91f, 0.91f}));
    EXPECT_EQ(ReplyItem(1)->GetText().GetProps().m_Colour, (CGuiColour{0.75f, 0.61f, 0.13f}));

    // Texts without their values are not offered; an empty list empties the bar.
    m_pReply->SetReplyTexts({text, text}, {5}, m_pPlayer->GetObjectId(), Id(0), 7, 0);
    // Two texts with one value make one item: the extra text is dropped rather than shown with an
    // invented value.
    EXPECT_EQ(m_pReply->GetList().GetItemCount(), 1);
    m_pReply->SetReplies({}, kInvalidObjectId, kInvalidObjectId, 0, 0);
    EXPECT_EQ(m_pReply->GetList().GetItemCount(), 0);
}

TEST_F(ConvoBarsTest, AChoiceWhileTheBarMovesOfAnotherControlOrByAHeldConfirmIsIgnored)
{
    CQorLocString text;
    text.m_sText = "Yes";
    // No conversation is attached here, so the player's animation serves as the sign: a choice
    // that goes through sets kChooseAnimation. SetReplyTexts has also just started a slide, which
    // is what blocks the first confirm.
    m_pReply->SetReplyTexts({text}, {2}, m_pPlayer->GetObjectId(), Id(0), 7, 0);
    m_pReply->HandleInputEvent(5, 1);
    EXPECT_NE(m_pPlayer->GetLastAnimation(), CPanelConvoReply::kChooseAnimation) << "the bar still moves";
    SettleBoth();
    // Two refusals after the bar has settled: a control that is not a reply item, and a proper
    // item with an event value of 0.
    m_pReply->ChooseReply(&m_pReply->GetLeftArrow(), 1);
    m_pReply->ChooseReply(ReplyItem(0), 0);
    EXPECT_NE(m_pPlayer->GetLastAnimation(), CPanelConvoReply::kChooseAnimation) << "no reply item, no value";
    // A confirm held or let go chooses nothing: only its press does.
    m_pReply->HandleInputEvent(5, 3);
    m_pReply->HandleInputEvent(9, 2);
    EXPECT_NE(m_pPlayer->GetLastAnimation(), CPanelConvoReply::kChooseAnimation) << "held, released";
    // The same event and value that were refused at the start now succeed. This shows that the
    // earlier refusals came from the bar's state and the values passed, not from a wrong event
    // code.
    m_pReply->HandleInputEvent(5, 1);
    EXPECT_EQ(m_pPlayer->GetLastAnimation(), CPanelConvoReply::kChooseAnimation) << "the confirm chose it";
}

TEST_F(ConvoBarsTest, AMissingOwnerEndsTheCutsceneInsteadOfGoingOn)
{
    CQorLocString text;
    text.m_sText = "Yes";
    const struct
    {
        const char* what;
        bool line;
        int32_t event;
    } cases[] = {{"a subtitle", true, 35}, {"a reply", false, 5}};
    // Both ways of going on are tried with an invalid owner ID: event 35 on a subtitle and event 5
    // on a reply. Each round raises the cutscene depth to 1 and must bring it back to 0, so the
    // second round starts level.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Campaign()->StartCutscene(Id(0), 1, 0, -1.0f, -1.0f, 0);
        ASSERT_EQ(Campaign()->GetCutsceneDepth(), 1);
        if (c.line)
            m_pReply->SetSingleLine(CQorString("Hi"), kInvalidObjectId);
        else
            m_pReply->SetReplyTexts({text}, {1}, m_pPlayer->GetObjectId(), kInvalidObjectId, 0, 0);
        SettleBoth();
        m_pReply->HandleInputEvent(c.event, 1);
        EXPECT_EQ(Campaign()->GetCutsceneDepth(), 0);
    }
}

TEST_F(ConvoBarsTest, TheSubtitleSkipsOnlyASkippableLineWhoseNextStepIsNotWaiting)
{
    // Any value would do, as long as it differs from what a skip writes. It is put into the line
    // deadline so that a change can be seen.
    const CAIWorldTime marker{5, 5};
    const struct
    {
        const char* what;
        uint8_t skippable;
        int32_t waiting;
        bool skips;
    } cases[] = {{"not skippable", 0, 0, false}, {"a step waits", 1, 1, false}, {"skippable", 1, 0, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto conversation = OwnConversation(c.skippable);
        // The waiting flag, deadline and partner are set afresh in each round, because a
        // successful skip changes the last two.
        AI(0).m_bConversationWaiting = c.waiting;
        AI(0).m_LineDeadline = marker;
        Campaign()->SetConversationPartnerId(Id(1));
        m_pReply->SetSingleLine(CQorString("Hi"), Id(0));
        SettleBoth();
        // A press anywhere lands on the bar: it answers every hit test.
        EXPECT_EQ(m_pReply->HitTest(3, 3), m_pReply);
        m_pReply->HandleInputEvent(35, 1);
        // A skip is seen twice: the partner ID becomes invalid and the deadline moves off the
        // marker. When nothing is skipped both must stay as they were.
        EXPECT_EQ(Campaign()->GetConversationPartnerId() == kInvalidObjectId, c.skips);
        EXPECT_EQ(AI(0).m_LineDeadline == marker, !c.skips);
        // Cleared before `conversation` is destroyed at the end of the round, since the AI part
        // would otherwise keep a pointer to a dead object.
        AI(0).m_pConversation = nullptr;
    }
}

TEST_F(ConvoBarsTest, EndingTheConversationEndsOnlyItsOwnCutsceneLevel)
{
    // An enclosing cutscene, then the conversation's own level.
    auto conversation = OwnConversation(1);
    conversation->m_nPlayerId = m_pPlayer->GetObjectId();
    // Two calls bring the depth to 2. Ending the conversation must take off just one level, so 1
    // is left at the end of the test.
    Campaign()->StartCutscene(Id(0), 0, 0, -1.0f, -1.0f, 0);
    Campaign()->StartCutscene(Id(0), 1, 0, -1.0f, -1.0f, 0);
    CQorLocString text;
    text.m_sText = "Farewell";
    m_pReply->SetReplyTexts({text}, {0}, m_pPlayer->GetObjectId(), Id(0), 0, 1);
    SettleBoth();
    m_pReply->HandleInputEvent(5, 1);
    // A null here means the owner has dropped the conversation, so the test must not delete it any
    // more: release() then gives up the pointer without destroying the object.
    EXPECT_EQ(AI(0).GetConversation(), nullptr) << "the owner ended its conversation";
    (void)conversation.release();
    EXPECT_EQ(Campaign()->GetCutsceneDepth(), 1) << "the enclosing cutscene goes on";
}

TEST_F(ConvoBarsTest, TheRightStickScrollsTheEntryTextFromEitherBar)
{
    m_pEntry->SetLayoutMode(1, 0.0f);
    // Twenty lines need 20 * 16 + 16 = 336 units, far over the limit, so the bar stays at 81 and
    // its list at 65. Most of the text is out of view, and there is something to scroll.
    m_pEntry->SetEntry(Lines(20), m_pPlayer->GetObjectId(), 0);
    SettleBoth();
    ASSERT_TRUE(m_pEntry->GetList().IsOversized());
    // The list's GetFirstLine is a scroll position that starts at 1; the entry panel's own
    // function of the same name returns text.
    EXPECT_EQ(m_pEntry->GetList().GetFirstLine(), 1);
    // The sign gives the direction and the number the phase: -1 is a press and -3 a hold, each
    // moving one line, while -2 is a release and moves none. Input sent to the reply bar scrolls
    // the entry bar's list.
    m_pReply->HandleInputEvent(14, -1);
    EXPECT_EQ(m_pEntry->GetList().GetFirstLine(), 2) << "down, through the reply bar";
    m_pEntry->HandleInputEvent(14, -3);
    EXPECT_EQ(m_pEntry->GetList().GetFirstLine(), 3) << "held down";
    m_pEntry->HandleInputEvent(14, -2);
    EXPECT_EQ(m_pEntry->GetList().GetFirstLine(), 3) << "a release scrolls nothing";
    m_pReply->HandleInputEvent(26, 1);
    EXPECT_EQ(m_pEntry->GetList().GetFirstLine(), 2) << "up";
}

TEST_F(ConvoBarsTest, TheSkipPromptFollowsTheCutsceneAndSitsAboveTheReplyBar)
{
    m_pReply->SetLayoutMode(1, 0.0f);
    SettleBoth();
    // The prompt is opened and closed from Draw, so each change of the skip script below needs a
    // Draw before it shows.
    m_pReply->Draw(0.01f);
    EXPECT_FALSE(Gui().IsPanelOpen(kPanelCutSkip)) << "nothing to skip";

    Campaign()->m_CutsceneSkipScript = CResRef("skipper");
    m_pReply->Draw(0.01f);
    auto* prompt = dynamic_cast<CPanelCutSkip*>(Gui().GetPanel(kPanelCutSkip));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->GetTextLabel().GetText().GetProps().m_nStrRef, CPanelConvoReply::kSkipCutsceneStrRef);
    // A known extent makes the placing easy to check. With the reply bar's top at 400, the next
    // Draw must put the prompt at 400 - 32 = 368 and leave its left edge and size alone.
    prompt->SetExtent({380, 0, 240, 32});
    m_pReply->Draw(0.01f);
    EXPECT_EQ(prompt->GetExtent(), (CGuiRect{380, 400 - 32, 240, 32}));
    EXPECT_EQ(prompt->GetExtent().top + prompt->GetExtent().height, m_pReply->GetExtent().top);

    // It follows the bar as it moves.
    m_pReply->SetLayoutMode(2, 0.0f);
    // No Draw comes between this and the next check, so the bar's own movement must carry the
    // prompt along.
    SettleBoth();
    EXPECT_EQ(prompt->GetExtent().top + prompt->GetExtent().height, m_pReply->GetExtent().top);

    Campaign()->m_CutsceneSkipScript = CResRef();
    m_pReply->Draw(0.01f);
    EXPECT_FALSE(Gui().IsPanelOpen(kPanelCutSkip));
}

TEST_F(ConvoBarsTest, AChoiceTheConversationAnswersByReplacingTheRepliesIsSafe)
{
    // Entry 0 "Hi" offers two silent replies; both lead to entry 1 "Ok", which ends it.
    Put("second/t_bars.dlg", vesktest::BuildGff("DLG ",
                                                [](CResGFF& gff, const CResStruct& top)
                                                {
                                                    // Adds one line to the entry or reply list. Entries
                                                    // link through "RepliesList" and replies through
                                                    // "EntriesList"; each target is an index into the
                                                    // opposite list.
                                                    const auto line = [&](const CResList& list,
                                                                          const char* text, const char* links,
                                                                          std::vector<uint32_t> targets)
                                                    {
                                                        CResStruct element;
                                                        gff.AddListElement(&element, &list, 0);
                                                        gff.WriteFieldInt(&element, -1, "SpeakerIndex");
                                                        gff.WriteFieldInt(&element, -2, "ListenerIndex");
                                                        CQorLocString loc;
                                                        loc.m_sText = text;
                                                        gff.WriteFieldLocString(&element, loc, "Text");
                                                        CResList linkList;
                                                        gff.AddListField(&linkList, &element, links);
                                                        for (uint32_t target : targets)
                                                        {
                                                            CResStruct link;
                                                            gff.AddListElement(&link, &linkList, 0);
                                                            gff.WriteFieldDword(&link, target, "Index");
                                                        }
                                                    };
                                                    CResList entries;
                                                    gff.AddListField(&entries, &top, "EntryList");
                                                    line(entries, "Hi", "RepliesList", {0, 1});
                                                    // An entry without links has nothing to go on to, so
                                                    // the conversation ends after it.
                                                    line(entries, "Ok", "RepliesList", {});
                                                    CResList replies;
                                                    gff.AddListField(&replies, &top, "ReplyList");
                                                    line(replies, "", "EntriesList", {1});
                                                    line(replies, "", "EntriesList", {1});
                                                    CResList starting;
                                                    gff.AddListField(&starting, &top, "StartingList");
                                                    CResStruct start;
                                                    gff.AddListElement(&start, &starting, 0);
                                                    gff.WriteFieldDword(&start, 0, "Index");
                                                }));
    // The dialogue was written after SECOND: had been added, so the directory is taken out and
    // added again to make the new file known.
    m_pResMan->RemoveDirectory("SECOND:");
    ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
    m_talkers[0]->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1);
    ASSERT_EQ(AI(0).StartConversation(m_pPlayer->GetObjectId(), CResRef("t_bars"), 0, 1), 1);
    CConversation* conversation = AI(0).GetConversation();
    ASSERT_NE(conversation, nullptr);
    // Updates until the replies are on offer, ten times at most, so a conversation that never
    // offers them fails the assertion below instead of hanging the test.
    for (int i = 0; i < 10 && conversation->m_OfferedReplies.empty(); ++i)
        AI(0).UpdateConversation();
    ASSERT_EQ(conversation->m_OfferedReplies.size(), 2u);
    ASSERT_EQ(m_pReply->GetList().GetItemCount(), 2) << "the runtime offered them on the bar";
    // The bar is sliding after the replies were set, and a confirm sent now would be ignored.
    SettleBoth();

    // The choice runs inside the item's handler; the silent reply leads straight on to "Ok", which ends the
    // conversation, so the conversation replaces the items (twice) from inside that handler.
    m_pReply->HandleInputEvent(5, 1);
    // Each step moves the clock on by 1000, from 11000 upwards, so that timed lines can run out.
    // The AI part is asked for its conversation each time; the local pointer is not used again, as
    // the conversation may have ended.
    for (int i = 1; i < 20 && AI(0).GetConversation() != nullptr; ++i)
    {
        SetTime(0, 10000 + 1000 * i);
        AI(0).UpdateConversation();
    }
    EXPECT_EQ(AI(0).GetConversation(), nullptr);
    // The last entry's text stays on the entry bar after the conversation has ended, while the
    // reply list is empty.
    EXPECT_STREQ(m_pEntry->GetEntryText().CStr(), "Ok");
    EXPECT_EQ(m_pReply->GetList().GetItemCount(), 0);
    // Drawing once more makes the bar work with its list after the chosen item has been replaced,
    // which would bring out a leftover use of that item.
    m_pReply->Draw(0.01f);
    // Called with no conversation left, so a second ending must do no harm.
    AI(0).EndConversation();
}

} // namespace

// CConversation on its own: condition links, malformed dialog files (missing lists, indices out of range,
// links to self, a cycle of lines that never pause), the replies offered or taken, entry animations, busy
// and placeless participants, and the panel assertions.
#include "story/conversation.h"

#include "app/gamepanels.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "platform/win32/system.h"
#include "story/conversationpanels.h"
#include "writers/scriptassembler.h"

#include "objects/gameobject_fixture.h"
#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A placeable-typed talker with a position and an AI part; `placeless` ones have no position.
class DlgTalker : public CGameObject
{
public:
    // The parts are members, so they are already built when BindParts() runs in the constructor
    // body.
    explicit DlgTalker(bool placeless = false) : m_bPlaceless(placeless) { BindParts(); }
    // Remove() has to run in this destructor's body: m_Positional and m_AI are destroyed right
    // after it, before any base destructor could still use them.
    ~DlgTalker() override { Remove(); }

    // The positional part exists in every talker, but a placeless one hides it behind null, so
    // callers must check the result before asking for a position.
    CGameObject_Positional* GetPositional() override { return m_bPlaceless ? nullptr : &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    int CreateBlueprint() override { return 1; }
    CQorString GetFullName() const override { return CQorString("Talker"); }

    bool m_bPlaceless;
    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
};

// Object factory that SetUp installs for the campaign's lists. Placeables and triggers are both
// DlgTalker and differ only in having a place, so a test picks a placeless participant by asking
// for a trigger. A type not listed yields null.
CGameObject* MakeDlgObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeArea:
        return new CArea();
    case kObjectTypePlaceable:
        return new DlgTalker();
    case kObjectTypeTrigger:
        return new DlgTalker(true);
    case kObjectTypeCreature:
        return new CCreature();
    case kObjectTypePlayerCreature:
        return new CPlayerCreature();
    default:
        return nullptr;
    }
}

// A link to a line of the opposite list, or to an entry when it stands in the starting list. The
// index is written unchecked, so a test can store one past the end, such as 7 or 0xFFFFFFFF.
struct DlgLink
{
    uint32_t index;
    std::string active = "";
    uint8_t reverse = 0;
};

// One animation of a line: `index` is a position in DlgFile::tags and picks who plays it. 0xFFFF
// in `animation` plays nothing.
struct DlgAnim
{
    int32_t index;
    uint16_t animation;
    uint16_t emotion;
};

// An entry or a reply, depending on the list it is put in. Speaker and listener count positions in
// DlgFile::tags from 0; the negative defaults name no tag. An empty text makes the line silent.
struct DlgLine
{
    std::string text;
    std::vector<DlgLink> links;
    int32_t speaker = -1;
    int32_t listener = -2;
    std::vector<DlgAnim> animations = {};
};

// The tests fill this by position in nested braces, so the order entries, replies, starting, tags
// must stay as it is; a new member belongs at the end, with a default.
struct DlgFile
{
    std::vector<DlgLine> entries;
    std::vector<DlgLine> replies;
    std::vector<DlgLink> starting;
    std::vector<std::string> tags = {};
    // Leave the lists out altogether.
    bool noLists = false;
};

// Serves both the links of a line and the file's starting list, which differ only in owner and
// label. The list is added even when `links` is empty, so a line without links still has its list
// field.
void WriteDlgLinks(CResGFF& gff, const CResStruct& owner, const char* label,
                   const std::vector<DlgLink>& links)
{
    CResList list;
    gff.AddListField(&list, &owner, label);
    for (const DlgLink& link : links)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, link.index, "Index");
        // Without a script the field is left out rather than written empty, so the loader sees an
        // absent "Active".
        if (!link.active.empty())
            gff.WriteFieldResRef(&element, CResRef(link.active.c_str()), "Active");
        gff.WriteFieldByte(&element, link.reverse, "ReverseCond");
    }
}

// Builds the dialog file in memory. Indices are copied as given and nothing is checked against the
// list sizes, which is what lets the tests produce malformed dialogs.
vesktest::Bytes BuildDlg(const DlgFile& file)
{
    return vesktest::BuildGff("DLG ",
                              [&](CResGFF& gff, const CResStruct& top)
                              {
                                  // Returning here leaves a top struct without any field, which is
                                  // a different case from lists that are present but empty.
                                  if (file.noLists)
                                      return;
                                  CResList tags;
                                  gff.AddListField(&tags, &top, "TagList");
                                  for (const std::string& tag : file.tags)
                                  {
                                      CResStruct element;
                                      gff.AddListElement(&element, &tags, 0);
                                      gff.WriteFieldString(&element, CQorString(tag.c_str()), "Tag");
                                  }
                                  // Entries and replies share one layout; only the label of the
                                  // list and the label of its links differ.
                                  auto writeLines = [&](const char* label, const char* linkLabel,
                                                        const std::vector<DlgLine>& lines)
                                  {
                                      CResList list;
                                      gff.AddListField(&list, &top, label);
                                      for (const DlgLine& line : lines)
                                      {
                                          CResStruct element;
                                          gff.AddListElement(&element, &list, 0);
                                          gff.WriteFieldInt(&element, line.speaker, "SpeakerIndex");
                                          gff.WriteFieldInt(&element, line.listener, "ListenerIndex");
                                          CQorLocString text;
                                          text.m_sText = line.text.c_str();
                                          gff.WriteFieldLocString(&element, text, "Text");
                                          WriteDlgLinks(gff, element, linkLabel, line.links);
                                          CResList animations;
                                          gff.AddListField(&animations, &element, "AnimationList");
                                          for (const DlgAnim& animation : line.animations)
                                          {
                                              CResStruct a;
                                              gff.AddListElement(&a, &animations, 0);
                                              gff.WriteFieldInt(&a, animation.index, "Index");
                                              gff.WriteFieldWord(&a, animation.animation, "Animation");
                                              gff.WriteFieldWord(&a, animation.emotion, "Emotion");
                                          }
                                      }
                                  };
                                  // Entries hold links to replies and replies hold links to
                                  // entries. Both are plain indices, so the order of writing does
                                  // not matter.
                                  writeLines("EntryList", "RepliesList", file.entries);
                                  writeLines("ReplyList", "EntriesList", file.replies);
                                  WriteDlgLinks(gff, top, "StartingList", file.starting);
                              });
}

// World with three active talkers, three placeless triggers, three creatures and one player. Tests
// either load a dialog straight into a conversation through Loaded(), or start one by resource
// name from the files written in SetUp.
class DialogRuntimeTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        objtest::AIWorldTest::SetUp();
        // The three scripts cover what a condition can leave behind: a non-zero integer, a zero,
        // and no integer at all.
        Put("second/yes.ncs", veskwriters::AssembleScript("PushConstant int 1\nReturn\n"));
        Put("second/no.ncs", veskwriters::AssembleScript("PushConstant int 0\nReturn\n"));
        Put("second/noint.ncs", veskwriters::AssembleScript("Return\n"));
        // Entry 0 leads back to itself through a silent reply, twice over.
        PutDlg("cycle", {{{"", {{0}, {0}}}}, {{"", {{0}, {0}}}}, {{0}, {0}}});
        ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);
        // The hook captures this fixture, so TearDown has to take it out again before the fixture
        // is destroyed.
        SetDebugOutputHook([this](const char* text) { m_debugOutput.push_back(text); });

        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        SetTime(0, 10000);
        // The maker must be in place before the lists are allocated: the cast to DlgTalker below
        // only succeeds for objects that MakeDlgObject created.
        SetGameObjectMaker(&MakeDlgObject);
        MakeActiveArea();
        for (uint32_t type : {kObjectTypePlaceable, kObjectTypeTrigger, kObjectTypeCreature})
            ASSERT_TRUE(Campaign()->GetList(type)->Allocate(0, type, 3, 0));
        for (uint32_t i = 0; i < 3; i++)
        {
            m_talkers[i] = dynamic_cast<DlgTalker*>(Campaign()->GetSlotObject(kObjectTypePlaceable, i));
            ASSERT_NE(m_talkers[i], nullptr);
            m_talkers[i]->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        }
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = Campaign()->GetPlayerCreature();
        m_pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }

    void TearDown() override
    {
        // The test body's unique_ptr has already deleted its conversation by now, so the owner's
        // pointer would dangle while the world is taken down.
        AI(0).m_pConversation = nullptr;
        SetDebugOutputHook(nullptr);
        objtest::AIWorldTest::TearDown();
    }

    // `name` comes without its extension and is the name the dialog is later started by, as with
    // "cycle".
    void PutDlg(const char* name, const DlgFile& file)
    {
        Put(std::string("second/") + name + ".dlg", BuildDlg(file));
    }

    // A conversation of talker 0 with `partnerId`, loaded from `file` but not started.
    std::unique_ptr<CConversation> Loaded(const DlgFile& file, uint32_t partnerId)
    {
        CResGFF gff;
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(vesktest::LoadGffFile(gff, BuildDlg(file), "loaded.dlg"), 0);
        auto conversation = std::make_unique<CConversation>();
        EXPECT_EQ(conversation->Load(&gff, 1), 1);
        // Starting a conversation is skipped here, so its participants are set by hand. The player
        // id and the current entry stay unset, and tests that show replies fill them in
        // themselves.
        conversation->m_nOwnerId = Id(0);
        conversation->m_nOtherId = partnerId;
        // Held by the owner's AI part as a started one is (the test keeps ownership).
        AI(0).m_pConversation = conversation.get();
        // Each call points talker 0 at the newest conversation. Earlier ones in the same test stay
        // alive and usable, but his AI part no longer holds them.
        return conversation;
    }

    CGameObject_AI& AI(int i) { return m_talkers[i]->m_AI; }
    uint32_t Id(int i) { return m_talkers[i]->GetObjectId(); }
    // Valid slots are 0 to 2, as allocated in SetUp. The creature is made active on the way.
    CCreature* Creature(uint32_t slot)
    {
        CCreature* creature = Campaign()->GetSlotObject(kObjectTypeCreature, slot)->AsCreature();
        creature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return creature;
    }

    DlgTalker* m_talkers[3] = {};
    CPlayerCreature* m_pPlayer = nullptr;
    // Grows over the whole test, so a test that compares it must clear it first.
    std::vector<std::string> m_debugOutput;
    // The player creature and the creatures have no blueprint: their gender and name assert.
    vesktest::BoxCapture m_boxes;
};

// The dialog has one entry and one starting link, so the result reads directly as the condition's
// outcome: 0 means the link passed, -1 that it failed. For example "no" leaves 0, which fails as
// it is and passes with the reverse flag.
TEST_F(DialogRuntimeTest, LinkConditionsAndTheReverseFlag)
{
    struct Case
    {
        const char* script;
        uint8_t reverse;
        int32_t expected;
    };
    const Case cases[] = {
        {"", 0, 0},        {"", 1, 0}, // an empty script passes before the flag is looked at
        {"yes", 0, 0},     {"yes", 1, -1},    {"no", 0, -1},
        {"no", 1, 0},      {"noint", 0, -1},  {"noint", 1, -1}, // no integer left: fails either way
        {"absent", 0, -1}, {"absent", 1, -1}, // cannot run: fails either way, and says so once
    };
    for (const Case& c : cases)
    {
        m_debugOutput.clear();
        auto conversation = Loaded({{{"Hi", {}}}, {}, {{0, c.script, c.reverse}}}, Id(1));
        EXPECT_EQ(conversation->GetStartingEntry(m_talkers[0]), c.expected)
            << c.script << " " << int(c.reverse);
        // The message gives the script's name in upper case although the link spells it in lower
        // case.
        const std::vector<std::string> expectedOutput =
            std::string(c.script) == "absent" ? std::vector<std::string>{"Problem running script ABSENT\n"}
                                              : std::vector<std::string>{};
        EXPECT_EQ(m_debugOutput, expectedOutput) << c.script;
    }
}

TEST_F(DialogRuntimeTest, MalformedDialogsEndTheirStepWithoutReadingOutside)
{
    // No lists at all: nothing starts, and ShowEntry(-1) ends quietly.
    DlgFile empty;
    empty.noLists = true;
    auto none = Loaded(empty, Id(1));
    EXPECT_EQ(none->GetEntryCount(), 0);
    EXPECT_EQ(none->GetStartingEntry(m_talkers[0]), -1);
    EXPECT_EQ(none->ShowEntry(m_talkers[0], -1, 0), 0);
    EXPECT_EQ(none->ShowEntry(m_talkers[0], 0, 0), 0) << "an entry the file does not hold";

    // Starting links past the entries fail their test; the next one is taken.
    auto starting = Loaded({{{"Hi", {}}}, {}, {{7}, {0xFFFFFFFFu}, {0}}}, Id(1));
    // With one entry, only index 0 exists. 7 and 0xFFFFFFFF are both out of range, the second also
    // being what -1 looks like when read as unsigned.
    EXPECT_EQ(starting->GetStartingEntry(m_talkers[0]), 0);

    // A speaker tag past the tag list, and a listener tag that names nothing.
    auto badTag = Loaded({{{"Hi", {}, 3}, {"Ho", {}, -1, 0}}, {}, {{0}, {1}}, {"nobody"}}, Id(1));
    // Speaker 3 lies past a list of one tag, so the first link fails. The second entry has speaker
    // -1 and is accepted, although its listener tag "nobody" matches no object.
    EXPECT_EQ(badTag->GetStartingEntry(m_talkers[0]), 1) << "the first entry's speaker is not found";
    EXPECT_EQ(badTag->ShowEntry(m_talkers[0], 0, 0), 0);
    // The unknown listener stops the entry only here, when it is shown.
    EXPECT_EQ(badTag->ShowEntry(m_talkers[0], 1, 0), 0);

    // Reply links past the replies: not offered, and choosing one ends the conversation.
    auto badReply = Loaded({{{"Hi", {{5}, {0}}}}, {{"Yes", {}}}, {{0}}}, Id(1));
    // The conversation was never started, so the entry whose replies are shown has to be set by
    // hand.
    badReply->m_nCurrentEntry = 0;
    badReply->m_nPlayerId = m_pPlayer->GetObjectId();
    EXPECT_EQ(badReply->ShowReplies(m_talkers[0]), 1);
    ASSERT_EQ(badReply->m_OfferedReplies.size(), 1u);
    // An offered reply remembers its position among the entry's links, not the reply's index: the
    // link {0} stands second, so its position is 1.
    EXPECT_EQ(badReply->m_OfferedReplies[0].m_nLinkPosition, 1);
    EXPECT_EQ(badReply->SelectReply(0, m_talkers[0], 0, 0, 0), 0);
    // A reply whose entry links lie past the entries: the link fails and the conversation ends.
    auto badNext = Loaded({{{"Hi", {{0}}}}, {{"Yes", {{9}}}}, {{0}}}, Id(1));
    // The reply itself exists, but its only link leads to entry 9 of a file with one entry.
    EXPECT_EQ(badNext->SelectReply(0, m_talkers[0], 0, 0, 0), 0);
    EXPECT_EQ(badNext->m_bEnded, 1);
}

TEST_F(DialogRuntimeTest, ACycleOfLinesWithoutPausesAdvancesAFewLinesAFrame)
{
    // Entry 0 links to itself through a silent reply; a second link leads to the same entry again. The owner
    // is under stunt control, so no line holds the conversation back.
    m_talkers[0]->SetFlagBits(OBJECT_FLAG_STUNT_MODEL, 1);
    CGameObject_AI& owner = AI(0);
    // Goes through the resource manager and the real start, unlike Loaded(), because the deferral
    // being tested belongs to the owner's AI part.
    ASSERT_EQ(owner.StartConversation(Id(1), CResRef("cycle"), 0, 0), 1);
    ASSERT_NE(owner.GetConversation(), nullptr);
    EXPECT_EQ(owner.m_bConversationWaiting, 1) << "the next line waits for the next update";
    // Entry 0, silent reply and entry 0 again would recurse without end if each line showed the
    // next directly. A count of 0 shows that the calls have unwound and the rest is left to the
    // next update.
    EXPECT_EQ(owner.m_nConversationNesting, 0);
    EXPECT_EQ(owner.UpdateConversation(), 1);
    EXPECT_NE(owner.GetConversation(), nullptr);
    // The cycle has no end of its own, so the test ends it explicitly.
    EXPECT_EQ(owner.EndConversation(), 1);
    EXPECT_EQ(owner.GetConversation(), nullptr);
}

TEST_F(DialogRuntimeTest, OneEmptyReplyIsTakenTwoAreOffered)
{
    // Entry 0 has one silent reply, entry 1 two; both lead on to entry 2.
    const DlgFile file = {
        {{"One", {{0}}}, {"Two", {{1}, {2}}}, {"End", {}}}, {{"", {{2}}}, {"", {{2}}}, {"", {{2}}}}, {{0}}};
    for (int32_t start : {0, 1})
    {
        // The partner is the player here, so the choice between replies is his.
        auto conversation = Loaded(file, m_pPlayer->GetObjectId());
        conversation->m_nPlayerId = m_pPlayer->GetObjectId();
        conversation->m_nCurrentEntry = start;
        EXPECT_EQ(conversation->ShowReplies(m_talkers[0]), 1);
        if (start == 0)
        {
            // Entry 0 links to reply 0, which links to entry 2; nothing is left for the player to
            // choose.
            EXPECT_EQ(AI(0).m_nHeldEntry, 2) << "the one silent reply was taken: entry 2 waits for its pause";
        }
        else
        {
            // Replies 1 and 2 are both empty and lead to the same entry, yet having two of them is
            // enough to stop the automatic choice.
            EXPECT_EQ(conversation->m_nCurrentEntry, 1) << "two silent replies wait for the player";
            EXPECT_EQ(conversation->m_OfferedReplies.size(), 2u);
            EXPECT_TRUE(m_pServices->m_GuiManager->IsPanelOpen(kConvoReplyPanelType))
                << "the reply panel opened";
        }
    }
}

TEST_F(DialogRuntimeTest, EntryAnimationsMapTheirValues)
{
    CCreature* beast = Creature(0);
    // Animation index 0 refers to the dialog's first tag, "beast", so the creature must carry that
    // tag before the entry is shown.
    Campaign()->AddObjectTag("beast", beast->GetObjectId(), 4);
    auto conversation =
        Loaded({{{"Hi", {}, -1, -2, {{0, 1330, 0xFFFF}}}, {"Ho", {}, -1, -2, {{0, 0xFFFF, 2}}}},
                {},
                {{0}},
                {"beast"}},
               Id(1));
    EXPECT_EQ(conversation->ShowEntry(m_talkers[0], 0, 0), 1);
    // The file's 1330 arrives at the creature as 330.
    EXPECT_EQ(beast->GetLastAnimation(), 330);
    // A value neither entry would play, so that anything played by the second entry would show.
    beast->PlayAnimation(5, 1.0f, 0, 0, 0);
    EXPECT_EQ(conversation->ShowEntry(m_talkers[0], 1, 0), 1);
    EXPECT_EQ(beast->GetLastAnimation(), 5) << "0xFFFF plays nothing";
}

TEST_F(DialogRuntimeTest, BusyAndPlacelessParticipants)
{
    // Talker 2 takes part in talker 1's live conversation.
    AI(1).SetConversationOwner(Id(1));
    // Talker 1 owns his own conversation, which makes it live; talker 2 points to him and so
    // counts as busy.
    AI(2).SetConversationOwner(Id(1));
    Campaign()->AddObjectTag("busy", Id(2), 4);
    auto conversation = Loaded({{{"Hi", {}, 0}}, {}, {{0}}, {"busy"}}, Id(1));
    EXPECT_EQ(conversation->FindParticipant(m_talkers[0], 0), nullptr)
        << "Speaker/listener object is involved in another conversation";
    EXPECT_EQ(conversation->ShowEntry(m_talkers[0], 0, 0), 0);
    EXPECT_EQ(AI(2).GetConversationOwner(), Id(1)) << "the other conversation keeps it";

    // Its conversation gone, the link is stale and is cleared.
    AI(1).SetConversationOwner(kInvalidObjectId);
    // Talker 1 no longer owns a conversation, so talker 2's link to him leads nowhere and does not
    // keep him from being found.
    EXPECT_EQ(conversation->FindParticipant(m_talkers[0], 0), m_talkers[2]);
    // Finding a participant also claims him: the lookup itself has moved talker 2 over to talker
    // 0's conversation.
    EXPECT_EQ(AI(2).GetConversationOwner(), Id(0));

    // A tag shared with an object that has no place: only the placed one can be the nearest.
    CGameObject* placeless = Campaign()->GetSlotObject(kObjectTypeTrigger, 0);
    Campaign()->AddObjectTag("pair", placeless->GetObjectId(), 4);
    Campaign()->AddObjectTag("pair", Id(1), 4);
    auto pair = Loaded({{{"Hi", {}, 0}}, {}, {{0}}, {"pair"}}, Id(2));
    EXPECT_EQ(pair->FindParticipant(m_talkers[0], 0), m_talkers[1]);
    // The boxes are never cleared in this test, so this holds for everything above as well; a step
    // added earlier must not assert.
    EXPECT_TRUE(m_boxes.Boxes().empty()) << "no position was asked of the placeless object";
}

TEST_F(DialogRuntimeTest, MissingPanelsAssertAndAreSkipped)
{
    auto conversation = Loaded({{{"Hi", {{0}}}}, {{"Yes", {}}}, {{0}}}, m_pPlayer->GetObjectId());
    conversation->m_nPlayerId = m_pPlayer->GetObjectId();
    // Drops whatever was raised during setup and loading, so that only boxes from ShowEntry are
    // searched.
    m_boxes.Clear();
    // No cutscene was started, so the panels the entry needs do not exist. The test asks only for
    // the assertion and that the call returns, not for a particular result.
    conversation->ShowEntry(m_talkers[0], 0, 0);
    bool asserted = false;
    // Every box is searched because the player has no blueprint and may raise assertions of its
    // own before or after the expected one.
    for (const auto& box : m_boxes.Boxes())
        asserted |= box.text.find("You probably forgot to call StartCutscene()") != std::string::npos;
    EXPECT_TRUE(asserted);
}
} // namespace

// Conversations and spoken lines of the AI part: starting, holding steps while a line runs, ending at a
// participant's or the player's request, deadlines, the floating text, barks and the two actions.
#include "objects/gameobject_ai.h"

#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "gui/panelfloatingtext.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "script/scriptevent.h"
#include "script/virtualmachine.h"
#include "sound/qorsound.h"
#include "sound/soundbank.h"
#include "sound/soundcue.h"
#include "story/conversation.h"
#include "support/soundinstall.h"

#include "objects/gameobject_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace
{
// A placeable-typed object of no particular class with a position, an AI part, a name and a gender.
class TalkObject : public CGameObject
{
public:
    // Runs in this class's own constructor because by then both parts are constructed and virtual
    // calls reach the overrides below; from a base constructor, GetPositional and GetAI would not
    // yet answer with these members.
    TalkObject() { BindParts(); }
    // Called here and not left to the base destructor: m_Positional and m_AI are destroyed as soon
    // as this body ends, so this is the last moment at which the overrides still return live
    // parts.
    ~TalkObject() override { Remove(); }

    // Both parts are plain members handed out by address. They live exactly as long as the object,
    // so a caller must not delete them or keep the pointer beyond it.
    CGameObject_Positional* GetPositional() override { return &m_Positional; }
    CGameObject_AI* GetAI() override { return &m_AI; }
    int CreateBlueprint() override { return 1; }
    CQorString GetFullName() const override { return CQorString("Talker"); }
    int32_t GetGender() override { return m_nGender; }

    int32_t m_nGender = 0;
    CGameObject_Positional m_Positional;
    CGameObject_AI m_AI;
};

// Installed through SetGameObjectMaker in SetUp, so that pools filled afterwards get these
// classes. The placeable type is mapped to TalkObject, which is what lets the fixture cast slot
// objects back to it. Each object is a plain new that the receiver has to own.
CGameObject* MakeObject(uint32_t type)
{
    switch (type)
    {
    case kObjectTypeArea:
        return new CArea();
    case kObjectTypePlaceable:
        return new TalkObject();
    case kObjectTypePlayerCreature:
        return new CPlayerCreature();
    default:
        return nullptr;
    }
}

// A link to an entry or reply, with the condition script that must pass for it (none when empty).
struct Link
{
    // Deliberately usable as an implicit conversion: a bare number in a braced list becomes an
    // unconditional link, so {0} is one link to index 0 and {{0, "endtalk"}, 1} is a conditional
    // link followed by a plain one.
    Link(uint32_t index, const char* condition = "") : index(index), condition(condition) {}
    uint32_t index;
    std::string condition;
};

// A dialog entry or reply as the tests write them: text and the links it has.
struct Line
{
    std::string text;
    std::vector<Link> links;
    // Written as SpeakerIndex for entries; BuildDialog ignores it for replies. The dialogs of
    // these tests all keep the default of -1.
    int32_t speaker = -1;
};

// Serves the three link lists of a dialog, which differ just in their label and in the struct that
// owns them. The order of the vector is the order in the file, and it matters: a conditional link
// is tried before the ones after it. An empty vector still writes the list, with no elements.
void WriteLinks(CResGFF& gff, const CResStruct& owner, const char* label, const std::vector<Link>& links)
{
    CResList list;
    gff.AddListField(&list, &owner, label);
    for (const Link& link : links)
    {
        CResStruct element;
        gff.AddListElement(&element, &list, 0);
        gff.WriteFieldDword(&element, link.index, "Index");
        // An unconditional link gets no Active field at all, rather than one holding an empty
        // name.
        if (!link.condition.empty())
            gff.WriteFieldResRef(&element, CResRef(link.condition.c_str()), "Active");
    }
}

void WriteText(CResGFF& gff, const CResStruct& owner, const std::string& text)
{
    CQorLocString line;
    line.m_sText = text.c_str();
    gff.WriteFieldLocString(&owner, line, "Text");
}

// Links are positions in the opposite list: an entry's links index the replies, a reply's links
// index the entries, and the starting links index the entries. For "talk" the path is starting
// link 0, entry 0 "Hello there", reply 0 (empty text), entry 1 "Goodbye", which has no links and
// so ends the conversation. Reordering either vector therefore means renumbering the links that
// point into it.
vesktest::Bytes BuildDialog(const std::vector<Line>& entries, const std::vector<Line>& replies,
                            const std::vector<Link>& starting)
{
    return vesktest::BuildGff("DLG ",
                              [&](CResGFF& gff, const CResStruct& top)
                              {
                                  CResList entryList;
                                  gff.AddListField(&entryList, &top, "EntryList");
                                  for (const Line& entry : entries)
                                  {
                                      CResStruct element;
                                      gff.AddListElement(&element, &entryList, 0);
                                      gff.WriteFieldInt(&element, entry.speaker, "SpeakerIndex");
                                      WriteText(gff, element, entry.text);
                                      WriteLinks(gff, element, "RepliesList", entry.links);
                                  }
                                  CResList replyList;
                                  gff.AddListField(&replyList, &top, "ReplyList");
                                  for (const Line& reply : replies)
                                  {
                                      CResStruct element;
                                      gff.AddListElement(&element, &replyList, 0);
                                      WriteText(gff, element, reply.text);
                                      WriteLinks(gff, element, "EntriesList", reply.links);
                                  }
                                  WriteLinks(gff, top, "StartingList", starting);
                              });
}

// Gives a cue a played-cue record with a voice, as the sound layer does while it plays (the sound
// manager of these tests is off, so nothing stops or frees it), or takes it away again.
void SetVoicePlaying(CSoundCue& cue, bool playing)
{
    // One static record shared by whichever cue is marked as playing. It has to outlive the call
    // because the cue keeps its address; a local would leave the cue pointing at a dead object.
    static CCueInstance s_instance;
    s_instance.nVoice = 0;
    cue.m_pInstance = playing ? &s_instance : nullptr;
}

class ConversationTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        objtest::AIWorldTest::SetUp();
        // "talk": a greeting with one silent reply leading to a farewell. "bark": one line, no replies.
        Put("second/talk.dlg", BuildDialog({{"Hello there", {0}}, {"Goodbye", {}}}, {{"", {1}}}, {0}));
        Put("second/bark.dlg", BuildDialog({{"Watch out", {}}}, {}, {0}));
        // A condition that ends the conversation: on the first starting link, or on the first entry that the
        // greeting's reply leads to.
        Put("second/endstart.dlg",
            BuildDialog({{"Hello there", {}}, {"Goodbye", {}}}, {}, {{0, "endtalk"}, 1}));
        // The reply offers entry 1 under the condition and entry 2 without one. If the step went
        // on after the script ended the conversation, one of "Goodbye" or "Farewell" would show up
        // as the floating line.
        Put("second/endnext.dlg", BuildDialog({{"Hello there", {0}}, {"Goodbye", {}}, {"Farewell", {}}},
                                              {{"", {{1, "endtalk"}, 2}}}, {0}));
        ASSERT_EQ(m_pResMan->AddDirectory("SECOND:"), 1);

        RegisterGamePanels();
        m_pServices->m_GuiManager.Create();
        // The global is pointed at a member of the fixture, so the earlier value is kept and has
        // to be put back before the fixture is destroyed.
        m_pSoundBefore = g_pSound;
        g_pSound = &m_Sound;
        // The base time of the whole suite. The tests' later times are counted from it: a 3-second
        // line begun here has its end around 13000, which is why steps at 12999, 13000 and 13001
        // appear below.
        SetTime(10000);
        // Has to come before the pools are allocated, since the objects in them are expected to be
        // the ones MakeObject builds.
        SetGameObjectMaker(&MakeObject);
        MakeActiveArea();

        CObjectStorageList* pool = Campaign()->GetList(kObjectTypePlaceable);
        ASSERT_TRUE(pool->Allocate(0, kObjectTypePlaceable, 3, 0));
        for (uint32_t i = 0; i < 3; i++)
        {
            // The cast doubles as a check that the slot was filled by MakeObject: an object of
            // another class gives null and stops the set-up at the next line.
            m_pTalkers[i] = dynamic_cast<TalkObject*>(Campaign()->GetSlotObject(kObjectTypePlaceable, i));
            ASSERT_NE(m_pTalkers[i], nullptr);
            // Talkers start out active because the start-conversation action refuses an inactive
            // partner; one test clears this bit to show it.
            m_pTalkers[i]->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        }
        CObjectStorageList* players = Campaign()->GetList(kObjectTypePlayerCreature);
        ASSERT_TRUE(players->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        m_pPlayer = Campaign()->GetPlayerCreature();
        ASSERT_NE(m_pPlayer, nullptr);
        m_pPlayer->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }

    void TearDown() override
    {
        // The base tears its world down first, while g_pSound still points to m_Sound; restoring
        // the pointer earlier would make objects that go away here see a different sound object.
        objtest::AIWorldTest::TearDown();
        g_pSound = m_pSoundBefore;
    }

    // Hides the base's two-argument version for the tests of this class; the first value stays 0
    // and just the milliseconds move.
    void SetTime(uint32_t ms) { AIWorldTest::SetTime(0, ms); }
    CGameObject_AI& AI(int i) { return m_pTalkers[i]->m_AI; }
    uint32_t Id(int i) { return m_pTalkers[i]->GetObjectId(); }
    CPanelFloatingText* FloatingText()
    {
        return m_pServices->m_GuiManager->GetPanelAs<CPanelFloatingText>(kPanelFloatingText);
    }
    // Gives a closed panel a text of its own, so a test can compare one string for both cases and
    // a failure prints what was found instead of dereferencing null.
    std::string FloatingLine()
    {
        CPanelFloatingText* panel = FloatingText();
        return panel != nullptr ? panel->GetLine().m_sText.CStr() : "<closed>";
    }

    CQorSound m_Sound;
    CQorSound* m_pSoundBefore = nullptr;
    // Borrowed pointers into the campaign's pools, fetched again for each test by SetUp; the
    // fixture does not delete them.
    TalkObject* m_pTalkers[3] = {};
    CPlayerCreature* m_pPlayer = nullptr;
    // The player creature has no blueprint: its gender and name assert.
    vesktest::BoxCapture m_Boxes;
};

// ---- Starting and stepping ----------------------------------------------------------------------------

TEST_F(ConversationTest, ANonPlayerConversationSpeaksEachLineForItsTimeThenEnds)
{
    CGameObject_AI& owner = AI(0);
    ASSERT_EQ(owner.StartConversation(Id(1), CResRef("talk"), 0, 0), 1);
    ASSERT_NE(owner.GetConversation(), nullptr);
    // The owner records its own id as conversation owner, the same id as its partner does. Both
    // have to be back at kInvalidObjectId once the conversation ends.
    EXPECT_EQ(owner.GetConversationOwner(), Id(0));
    EXPECT_EQ(AI(1).GetConversationOwner(), Id(0));
    EXPECT_FALSE(owner.IsInPlayerConversation());
    EXPECT_EQ(FloatingLine(), "Hello there");
    // The history counts spoken lines, not steps: the greeting makes it 1 and the farewell 2,
    // while the reply with empty text adds nothing.
    EXPECT_EQ(Campaign()->GetConversationHistoryCount(), 1);
    // The 11-character greeting lasts the 3-second minimum: the silent reply waits for it.
    EXPECT_EQ(owner.m_bConversationWaiting, 1);
    // -1 means no entry is held back; 0 could not serve for that because it is a valid entry
    // index.
    EXPECT_EQ(owner.m_nHeldEntry, -1);

    SetTime(12999);
    owner.UpdateConversation();
    EXPECT_EQ(owner.m_bConversationWaiting, 1) << "the greeting still runs";

    // The reply is taken; the farewell waits for the reply's 1 ms, is spoken, and the conversation ends.
    for (uint32_t t = 13002; t < 13020 && owner.GetConversation() != nullptr; t++)
    {
        // Time moves one millisecond per update, so the short waits after the greeting are passed
        // one by one. The upper limit of the loop keeps a conversation that does not end from
        // hanging the test; the check after it then fails.
        SetTime(t);
        owner.UpdateConversation();
    }
    EXPECT_EQ(owner.GetConversation(), nullptr);
    // The panel outlives the conversation: the last line is still on show although GetConversation
    // already returns null.
    EXPECT_EQ(FloatingLine(), "Goodbye");
    EXPECT_EQ(Campaign()->GetConversationHistoryCount(), 2);
    EXPECT_EQ(AI(1).GetConversationOwner(), kInvalidObjectId) << "the partner was released";
    EXPECT_EQ(owner.GetConversationOwner(), kInvalidObjectId);
}

TEST_F(ConversationTest, StartRefusesARunningConversationAMissingPartnerAndAMissingDialog)
{
    CGameObject_AI& owner = AI(0);
    EXPECT_EQ(owner.StartConversation(0x7FFFFFF0u, CResRef("talk"), 0, 0), 0);
    EXPECT_EQ(owner.StartConversation(Id(1), CResRef("nosuch"), 0, 0), 0);
    // The object names no conversation of its own either.
    EXPECT_EQ(owner.StartConversation(Id(1), CResRef(), 0, 0), 0);
    EXPECT_EQ(owner.GetConversation(), nullptr);

    ASSERT_EQ(owner.StartConversation(Id(1), CResRef("talk"), 0, 0), 1);
    CConversation* running = owner.GetConversation();
    // A marker value. A start that reset the conversation state before noticing the running one
    // would wipe it, which the check after the refused call would reveal.
    owner.m_nConversationBusy = 1;
    EXPECT_EQ(owner.StartConversation(Id(2), CResRef("talk"), 0, 0), 0);
    EXPECT_EQ(owner.GetConversation(), running);
    EXPECT_EQ(owner.m_nConversationBusy, 1) << "a refused start changes nothing";
    // The refusal has to come before the new partner is bound, or object 2 would be left tied to a
    // conversation it never joined.
    EXPECT_EQ(AI(2).GetConversationOwner(), kInvalidObjectId);
}

TEST_F(ConversationTest, AnEntryArrivingWhileBusyIsHeldUntilTheCounterDrops)
{
    CGameObject_AI& owner = AI(0);
    ASSERT_EQ(owner.StartConversation(Id(1), CResRef("talk"), 0, 0), 1);
    // Well past the greeting's end at about 13000, so the elapsed line no longer holds the step
    // and the busy counter is the one thing left that does.
    SetTime(20000);
    owner.m_nConversationBusy = 2;
    // The call reports 1 although nothing is spoken yet: entry 1 is stored in m_nHeldEntry and the
    // current entry stays 0 until an update finds the counter at 0.
    EXPECT_EQ(owner.HandleConversationNode(1, 0), 1);
    EXPECT_EQ(owner.m_nHeldEntry, 1) << "the later step replaces the held one";
    EXPECT_EQ(owner.UpdateConversation(), 1);
    EXPECT_EQ(owner.GetConversation()->m_nCurrentEntry, 0);

    owner.m_nConversationBusy = 0;
    owner.UpdateConversation();
    EXPECT_EQ(owner.GetConversation()->m_nCurrentEntry, 1);
    EXPECT_EQ(FloatingLine(), "Goodbye");
}

// ---- Ending --------------------------------------------------------------------------------------------

TEST_F(ConversationTest, ANonPlayerEndRequestLetsTheConversationGoOnWhileThePlayersEndsIt)
{
    CGameObject_AI& owner = AI(0);
    const uint32_t playerId = m_pPlayer->GetObjectId();
    ASSERT_EQ(owner.StartConversation(playerId, CResRef("talk"), 0, 0), 1);
    ASSERT_TRUE(owner.IsInPlayerConversation());
    // A conversation with the player counts as one cutscene level. Whichever way it ends the level
    // has to be given back, as the 0 at the end of this test checks.
    EXPECT_EQ(Campaign()->m_nCutsceneDepth, 1);
    // Sets the bystander's side alone; it is neither the owner nor the partner that
    // StartConversation was given.
    AI(2).SetConversationOwner(Id(0)); // a bystander taking part

    EXPECT_EQ(AI(2).EndConversation(), 1);
    EXPECT_NE(owner.GetConversation(), nullptr) << "a bystander leaving does not end it";
    EXPECT_EQ(AI(2).GetConversationOwner(), kInvalidObjectId);
    // Accepted with 1, yet the conversation runs on, because the requester is not the player.
    EXPECT_EQ(owner.OnConversationEndRequest(Id(1)), 1);
    EXPECT_EQ(owner.OnConversationEndRequest(Id(0)), 0) << "the owner is no requester";
    EXPECT_NE(owner.GetConversation(), nullptr);

    EXPECT_EQ(m_pPlayer->GetConversationOwner(), Id(0));
    // Called on the player's part, which owns no conversation itself; the request reaches the
    // owner through the stored owner id, and there it ends the conversation for both sides.
    EXPECT_EQ(m_pPlayer->EndConversation(), 1);
    EXPECT_EQ(owner.GetConversation(), nullptr);
    EXPECT_EQ(m_pPlayer->GetConversationOwner(), kInvalidObjectId);
    EXPECT_EQ(Campaign()->m_nCutsceneDepth, 0);
}

TEST_F(ConversationTest, AParticipantWhoseOwnerIsGoneOrElsewhereEndsItsPartOnItsNextStep)
{
    CGameObject_AI& participant = AI(1);
    // No conversation is started here. The recorded owner id is enough for the participant's step,
    // which looks at whether that owner can be found and not at a conversation object.
    participant.SetConversationOwner(Id(0));
    EXPECT_EQ(participant.UpdateConversation(), 1) << "owner present in the same area";

    // The owner left with its area: its id names no object any more.
    participant.SetConversationOwner(Id(0) + 100);
    // The same call does the clean-up: it reports 0 and clears the owner id, so the next update
    // finds no owner and also returns 0.
    EXPECT_EQ(participant.UpdateConversation(), 0);
    EXPECT_EQ(participant.GetConversationOwner(), kInvalidObjectId);
    EXPECT_EQ(participant.UpdateConversation(), 0) << "nothing left to end";
}

// A script machine whose script "endtalk" ends the conversation its caller owns; it notes every script run
// (names in lower case).
class EndingMachine : public CVirtualMachine
{
public:
    // Stands in for the real script run and works synchronously: EndConversation is called while
    // the AI part is still choosing a link, so the conversation may be gone when control returns
    // to it.
    int32_t RunScript(const char* scriptName, uint32_t callerId, int32_t /*validCaller*/) override
    {
        m_Ran.emplace_back(CQorString(scriptName).LowerCase().CStr());
        if (m_Ran.back() == "endtalk")
            if (CGameObject* pCaller = GameObjectServices::FindObject(callerId))
                pCaller->GetAI()->EndConversation();
        // Reports success for "endtalk" too. The condition therefore passes, and a caller that
        // looked at the result alone would go on to speak the link's line; it has to notice that
        // the conversation has ended.
        return 1;
    }

    std::vector<std::string> m_Ran;
};

TEST_F(ConversationTest, AConditionScriptThatEndsTheConversationEndsTheStepThatRanIt)
{
    // Kept as a raw pointer to read m_Ran later; the next line hands ownership to the services, so
    // the test must not delete it.
    auto* machine = new EndingMachine;
    m_pServices->m_VirtualMachine.Reset(std::unique_ptr<CVirtualMachine>(machine));
    CGameObject_AI& owner = AI(0);

    // Choosing the first entry: nothing is spoken.
    EXPECT_EQ(owner.StartConversation(Id(1), CResRef("endstart"), 0, 0), 0);
    EXPECT_EQ(owner.GetConversation(), nullptr);
    EXPECT_EQ(FloatingLine(), "<closed>");
    EXPECT_EQ(machine->m_Ran, std::vector<std::string>{"endtalk"}) << "no later link is tried";

    // Choosing the entry after a reply: the greeting stays the last line.
    machine->m_Ran.clear();
    // This start succeeds because the starting link has no condition; the script is first met at
    // the reply's link, once the greeting has run out.
    ASSERT_EQ(owner.StartConversation(Id(1), CResRef("endnext"), 0, 0), 1);
    for (uint32_t t = 13001; t < 13020 && owner.GetConversation() != nullptr; t++)
    {
        SetTime(t);
        owner.UpdateConversation();
    }
    EXPECT_EQ(owner.GetConversation(), nullptr);
    EXPECT_EQ(FloatingLine(), "Hello there");
    EXPECT_EQ(machine->m_Ran, std::vector<std::string>{"endtalk"});
    EXPECT_EQ(AI(1).GetConversationOwner(), kInvalidObjectId);
    EXPECT_EQ(owner.GetConversationOwner(), kInvalidObjectId);

    // Choosing a bark's line during a conversation: the bark ends, the conversation goes on.
    machine->m_Ran.clear();
    ASSERT_EQ(owner.StartConversation(Id(1), CResRef("talk"), 0, 0), 1);
    CConversation* running = owner.GetConversation();
    owner.OnConversationEvent(CResRef("endstart"), Id(1), 1);
    // The same pointer as before the event: the script's end request was spent on the bark and did
    // not reach the conversation that was already running.
    EXPECT_EQ(owner.GetConversation(), running);
    EXPECT_EQ(FloatingLine(), "Hello there");
    EXPECT_EQ(machine->m_Ran, std::vector<std::string>{"endtalk"});
}

// ---- Deadlines -----------------------------------------------------------------------------------------

TEST_F(ConversationTest, LineDeadlinesFollowTheTimeThePartnersVoiceOrEndAtOnce)
{
    CGameObject_AI& owner = AI(0);
    CGameObject_AI& partner = AI(1);

    // Counted from 10000: 2.5 seconds are 2500 ms, plus one, so the line still runs at 12500 and
    // is over at 12501.
    owner.SetConversationDeadline(2.5f, Id(1));
    SetTime(12500);
    EXPECT_TRUE(owner.IsLineRunning()) << "one millisecond more than the line";
    SetTime(12501);
    EXPECT_FALSE(owner.IsLineRunning());

    SetTime(10000);
    // FLT_MAX is no duration but a request to follow the partner's voice. It is stored as a
    // deadline with both halves at 0xFFFFFFFF, and from then on the partner's cue decides, not the
    // clock.
    owner.SetConversationDeadline(FLT_MAX, Id(1));
    EXPECT_EQ(owner.m_LineDeadline, (CAIWorldTime{0xFFFFFFFFu, 0xFFFFFFFFu}));
    SetVoicePlaying(partner.m_VoiceCue, true);
    SetTime(80000000);
    EXPECT_TRUE(owner.IsLineRunning()) << "as long as the voice plays, however long";
    SetVoicePlaying(partner.m_VoiceCue, false);
    EXPECT_FALSE(owner.IsLineRunning());

    // The opposite request: the line counts as over at once. The stored pair differs by one from
    // the voice-bound one, so the two special cases stay distinguishable. The partner's voice is
    // still looked at, but by IsImmediateConversationFree and not by IsLineRunning.
    owner.SetConversationDeadline(-FLT_MAX, Id(1));
    EXPECT_EQ(owner.m_LineDeadline, (CAIWorldTime{0xFFFFFFFEu, 0xFFFFFFFEu}));
    EXPECT_FALSE(owner.IsLineRunning());
    EXPECT_TRUE(owner.IsImmediateConversationFree());
    SetVoicePlaying(partner.m_VoiceCue, true);
    EXPECT_FALSE(owner.IsImmediateConversationFree());
    SetVoicePlaying(partner.m_VoiceCue, false);

    // A stunt-model partner never holds the conversation.
    owner.SetConversationDeadline(5.0f, Id(1));
    m_pTalkers[1]->SetFlagBits(1u << 3, 1);
    // The clock has not moved since the five-second deadline was set, so the flag on the partner
    // alone makes the line count as finished.
    EXPECT_FALSE(owner.IsLineRunning());
}

// ---- Spoken lines --------------------------------------------------------------------------------------

TEST_F(ConversationTest, AOneLinerStaysForItsDisplayTimeAndOnlyItsSpeakerClosesIt)
{
    CQorLocString line;
    line.m_sText = "Hello there";
    // Starts at a value that is neither result expected below, so the checks prove that the call
    // wrote it.
    float seconds = -1.0f;
    AI(0).SpeakOneLiner(line, Id(1), 0, CQorString(), 0, &seconds, 1, 1, 1, 0, 0);
    EXPECT_FLOAT_EQ(seconds, 3.0f);
    ASSERT_NE(FloatingText(), nullptr);
    EXPECT_EQ(FloatingText()->GetSpeakerId(), Id(0));

    AI(1).CloseFloatingText();
    EXPECT_NE(FloatingText(), nullptr) << "another object's line";
    SetTime(12999);
    AI(0).CheckSpeechPanel();
    EXPECT_NE(FloatingText(), nullptr);
    // The panel goes at exactly 10000 + 3000. The extra millisecond belongs to conversation
    // deadlines, not to the display time.
    SetTime(13000);
    AI(0).CheckSpeechPanel();
    EXPECT_EQ(FloatingText(), nullptr);

    // Not shown but waited for: no panel, and the line does not hold anything.
    AI(0).SpeakOneLiner(line, Id(1), 0, CQorString(), 0, &seconds, 0, 1, 1, 0, 0);
    // The same value that SetConversationDeadline takes as "over at once", so passing it on makes
    // the conversation wait for nothing.
    EXPECT_EQ(seconds, -FLT_MAX);
    EXPECT_EQ(FloatingText(), nullptr);
}

TEST_F(ConversationTest, LineDisplayTimeIsPerCharacterWithAMinimum)
{
    struct Case
    {
        int characters;
        float seconds;
    };
    // Forty characters come out above the minimum, ten are raised to it, and an empty line gets 0
    // instead of the minimum. The last case is why a silent reply does not hold a conversation for
    // three seconds.
    for (const Case& c : {Case{40, 4.5f}, Case{10, 3.0f}, Case{0, 0.0f}})
    {
        CQorLocString line;
        line.m_sText = std::string(static_cast<size_t>(c.characters), 'a').c_str();
        EXPECT_FLOAT_EQ(CConversation::ResolveLineText(line, kInvalidObjectId, 0, 3), c.seconds)
            << c.characters;
    }
}

TEST_F(ConversationTest, AConversationEventSpeaksTheDialogsFirstLineUnlessAPlayerConversationRuns)
{
    CGameObject_AI& owner = AI(0);
    owner.OnConversationEvent(CResRef("bark"), Id(1), 1);
    EXPECT_EQ(FloatingLine(), "Watch out");
    EXPECT_EQ(FloatingText()->GetMode(), 1);
    EXPECT_EQ(Campaign()->GetConversationHistoryCount(), 1);
    EXPECT_EQ(owner.GetConversation(), nullptr) << "the stand-in conversation is gone";
    EXPECT_EQ(owner.GetConversationOwner(), kInvalidObjectId);

    // A dialog that cannot be found is passed over without a spoken line, so the history stays at
    // 1.
    owner.OnConversationEvent(CResRef("nosuch"), Id(1), 1);
    EXPECT_EQ(Campaign()->GetConversationHistoryCount(), 1);

    ASSERT_EQ(owner.StartConversation(m_pPlayer->GetObjectId(), CResRef("talk"), 0, 0), 1);
    CConversation* running = owner.GetConversation();
    // Read after the start, because the greeting of "talk" has itself been added to the history; a
    // count taken earlier would differ even with the bark suppressed.
    const int32_t history = Campaign()->GetConversationHistoryCount();
    owner.OnConversationEvent(CResRef("bark"), Id(1), 1);
    EXPECT_EQ(Campaign()->GetConversationHistoryCount(), history);
    EXPECT_EQ(owner.GetConversation(), running);
}

// ---- Actions -------------------------------------------------------------------------------------------

TEST_F(ConversationTest, StartConversationActionPostsTheConversationEventOnce)
{
    // The conversation's voice-over pair "talk", on a sound manager of its own.
    vesktest::SoundInstallBank gui, talk;
    gui.bank = {
        "GUI", {"Effects"}, {vesktest::OneWaveSound("GUI", "click", 0)}, {{"click", 0, {{"click", 0}}, {}}}};
    gui.waves = {{"click.wav", vesktest::ShortTone()}};
    talk.bank = {"talk",
                 {"Dialog"},
                 {vesktest::OneWaveSound("talk", "hello", 0)},
                 {{"talkhello", 0, {{"hello", 0}}, {}}}};
    talk.waves = {{"hello.wav", vesktest::ShortTone()}};
    // The files are put in place before the sound manager is created below, as it is to work on
    // this install.
    vesktest::WriteSoundInstall({gui});
    vesktest::WriteSoundBankFiles(talk, "vo/tal/");
    vesktest::ScopedSoundManager sound;
    const uint32_t other = Id(1);
    CQorString dialog("talk");
    int32_t distance = 2, delay = 250, reach = 0, value = 7, camera = 0;
    // The arguments are positional and carry addresses of the locals above, so order and type tags
    // have to match what the action reads. Two values can be followed to the posted event: the
    // delay of 250 gives the time 10000 + 250 = 10250, and 7 comes back as the event's integer 1.
    const std::initializer_list<CAIActionArg> args = {{AI_PARAM_OBJECT, &other}, {AI_PARAM_STRING, &dialog},
                                                      {AI_PARAM_INT, &distance}, {AI_PARAM_INT, &delay},
                                                      {AI_PARAM_INT, &reach},    {AI_PARAM_INT, &value},
                                                      {AI_PARAM_INT, &camera}};
    ASSERT_EQ(AI(0).AddAction(AI_ACTION_START_CONVERSATION, AI_GROUP_NEW, args), 1);
    CAIAction* action = static_cast<CAIAction*>(AI(0).GetActionQueue().GetHeadPosition()->data);

    // The handler is called directly and not through the queue, so the action stays queued and the
    // same pointer can be used again for the later calls.
    EXPECT_EQ(AI(0).ActionStartConversation(action), AI_ACTION_DONE);
    EXPECT_EQ(AI(0).GetDelayedConversation(), 1);
    EXPECT_EQ(AI(1).GetDelayedConversation(), 1);
    ASSERT_EQ(m_pServices->m_AIMaster->GetEventCount(), 1);
    const CAIEventNode* node = m_pServices->m_AIMaster->GetEventAt(0);
    // The event is addressed to the partner, with the acting object as its caller.
    EXPECT_EQ(node->m_nObjectId, other);
    EXPECT_EQ(node->m_nCallerId, Id(0));
    EXPECT_EQ(node->m_nTime, 10250u);
    const CScriptEvent* event = node->m_Payload.PeekScriptEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_nType, SCRIPT_EVENT_CONVERSATION);
    EXPECT_EQ(event->GetInteger(0), 1) << "the owner is not the player";
    EXPECT_EQ(std::string(event->GetString(0).CStr()), "talk");
    EXPECT_EQ(event->GetInteger(1), 7);
    ASSERT_NE(AI(0).m_pVoiceBank, nullptr) << "the non-player side loads the voices";

    // The first call marked both sides as having a delayed conversation; that mark stops a second
    // event from being posted, and the count stays at 1.
    EXPECT_EQ(AI(0).ActionStartConversation(action), AI_ACTION_FAILED) << "one is already on its way";
    EXPECT_EQ(m_pServices->m_AIMaster->GetEventCount(), 1);

    m_pTalkers[1]->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    AI(0).SetDelayedConversation(0);
    EXPECT_EQ(AI(0).ActionStartConversation(action), AI_ACTION_FAILED) << "an inactive partner";
    // Done by hand while the local sound manager still exists: that object goes at the end of this
    // test body, the talkers not until later.
    AI(0).ReleaseVoiceBank();
}

TEST_F(ConversationTest, StartConversationActionFailsWhileThePartnerTalksToThePlayer)
{
    ASSERT_EQ(AI(2).StartConversation(m_pPlayer->GetObjectId(), CResRef("talk"), 0, 0), 1);
    // Makes object 1 a participant of the conversation that object 2 holds with the player,
    // without being its partner. That link is enough for the action to give up.
    AI(1).SetConversationOwner(Id(2));
    const uint32_t other = Id(1);
    ASSERT_EQ(AI(0).AddAction(AI_ACTION_START_CONVERSATION, AI_GROUP_NEW, {{AI_PARAM_OBJECT, &other}}), 1);
    CAIAction* action = static_cast<CAIAction*>(AI(0).GetActionQueue().GetHeadPosition()->data);
    EXPECT_EQ(AI(0).ActionStartConversation(action), AI_ACTION_FAILED);
    EXPECT_EQ(AI(1).GetConversationOwner(), Id(2)) << "its conversation is left alone";
    EXPECT_EQ(m_pServices->m_AIMaster->GetEventCount(), 0);
}

TEST_F(ConversationTest, SpeakOneLinerActionSpeaksToThePlayerAsASubtitle)
{
    // Any number would do: the action gets a string reference and no text, and the test looks for
    // the same reference in the panel's line.
    int32_t strRef = 4242;
    ASSERT_EQ(AI(0).AddAction(AI_ACTION_SPEAK_ONE_LINER, AI_GROUP_NEW, {{AI_PARAM_INT, &strRef}}), 1);
    CAIAction* action = static_cast<CAIAction*>(AI(0).GetActionQueue().GetHeadPosition()->data);
    EXPECT_EQ(AI(0).ActionSpeakOneLiner(action), AI_ACTION_DONE);
    ASSERT_NE(FloatingText(), nullptr);
    EXPECT_EQ(FloatingText()->GetLine().m_nStrRef, 4242);
    // The action names no listener, so the player is filled in as the one spoken to.
    EXPECT_EQ(FloatingText()->GetListenerId(), m_pPlayer->GetObjectId());
    EXPECT_EQ(FloatingText()->GetMode(), 1);
}

} // namespace

namespace
{
TEST_F(ConversationTest, APlayerOutsideACutsceneOutOfReachDoesNotRequeueTheActionItCannotWalkFor)
{
    // The talker is in no area, so it is out of reach; a conversation distance above the reach radius asks
    // for a walk, which the player outside a cutscene does not take.
    const uint32_t other = Id(1);
    CQorString dialog("talk");
    int32_t distance = 5, delay = 0, reach = 0, value = 0, camera = 0;
    const std::initializer_list<CAIActionArg> args = {{AI_PARAM_OBJECT, &other}, {AI_PARAM_STRING, &dialog},
                                                      {AI_PARAM_INT, &distance}, {AI_PARAM_INT, &delay},
                                                      {AI_PARAM_INT, &reach},    {AI_PARAM_INT, &value},
                                                      {AI_PARAM_INT, &camera}};
    CGameObject_AI& player = *m_pPlayer->GetAI();
    ASSERT_EQ(player.AddAction(AI_ACTION_START_CONVERSATION, AI_GROUP_NEW, args), 1);
    CAIAction* action = static_cast<CAIAction*>(player.GetActionQueue().GetHeadPosition()->data);
    // Reported as done and not as failed, even though no conversation came of it.
    EXPECT_EQ(player.ActionStartConversation(action), AI_ACTION_DONE);
    EXPECT_EQ(QueuedIds(player), std::vector<int32_t>{AI_ACTION_START_CONVERSATION})
        << "only the action itself: no copy waits for a walk that never comes";
}
} // namespace

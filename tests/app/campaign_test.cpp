// The campaign's state and lookups: start values, the tag table, the area list, the conversation
// history, time played, the camera shot index and effects built from the effect-definition table.
#include "app/campaign.h"

#include "base/qorbase.h"
#include "base/twoda_fixture.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "objects/gameobject.h"
#include "objects/objectfactory.h"
#include "scene/camera.h"
#include "scene/scenepasses.h"
#include "scene/verdaninterface.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The least object a registry pool can hold.
class PlainObject : public CGameObject
{
public:
    // Returns 1 without building anything, so a pooled object holds no more than CGameObject gives
    // it.
    int CreateBlueprint() override { return 1; }
};

// The argument is ignored: a pool of whatever type gets this one class. Tests that tell a trigger
// from a creature therefore rely on the ids and the registry, not on the object's C++ class.
CGameObject* MakePlainObject(uint32_t)
{
    return new PlainObject();
}

// Pools of a campaign's registry build PlainObjects while it lives.
class PlainObjectMaker
{
public:
    // SetGameObjectMaker installs the new maker and hands back the one it replaces, so the
    // destructor can put that one back. Declare this object before the campaign: locals are
    // destroyed in reverse order, so the maker is then restored after the campaign is gone.
    PlainObjectMaker() : m_pPrevious(SetGameObjectMaker(&MakePlainObject)) {}
    ~PlainObjectMaker() { SetGameObjectMaker(m_pPrevious); }

private:
    GameObjectMaker m_pPrevious;
};

// Builds a string that is a table reference, a text of its own, or both. In the history tests
// Loc(7) is reference 7, Loc(-1, "said") is own text with no reference, and Loc(-1) carries
// nothing at all.
CQorLocString Loc(int32_t strRef, const char* text = "")
{
    CQorLocString result;
    result.m_nStrRef = strRef;
    result.m_sText = text;
    return result;
}

TEST(CampaignTest, StartsWithItsCameraAndEveryFieldAtItsStartValue)
{
    CCampaign campaign;
    ICamera* camera = campaign.GetCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetName(), "camera");
    EXPECT_FLOAT_EQ(camera->GetFarDistance(), 1000000.0f);
    // The expected near distance is read from a fresh Camera, so a change to that class's default
    // does not break the check. The far distance is pinned as a number instead.
    EXPECT_FLOAT_EQ(camera->GetNearDistance(), Camera("reference").GetNearDistance()) << "near distance kept";
    EXPECT_NE(campaign.GetPathFinder(), nullptr);
    EXPECT_EQ(campaign.GetActiveArea(), nullptr);
    EXPECT_EQ(campaign.GetPlayerCreature(), nullptr);
    EXPECT_EQ(campaign.GetCreatureAt(0), nullptr);
    EXPECT_EQ(campaign.GetAreaAt(0), nullptr);
    EXPECT_FALSE(campaign.IsMiniGameRunning());

    EXPECT_EQ(campaign.m_nActiveAreaId, kInvalidObjectId);
    EXPECT_EQ(campaign.m_nConversationPartnerId, kInvalidObjectId);
    EXPECT_EQ(campaign.m_nChapter, 1u);
    // A braced list in a range-for needs elements of one type, so a field that is not int32_t
    // cannot simply be added here. The values are copied, so a failure prints the value but not
    // which field held it.
    for (int32_t value :
         {campaign.m_nHintOverride, campaign.m_nDeathMessageStrRef, campaign.m_nLoadErrorStrRef,
          campaign.m_nLoadMovieRow, campaign.m_aSharedInts[0], campaign.m_aSharedInts[1]})
        EXPECT_EQ(value, -1);
    EXPECT_FLOAT_EQ(campaign.m_fSharedFloat, 1.0f);
    EXPECT_EQ(campaign.m_sPlotSaveName.m_nStrRef, -1);
    EXPECT_EQ(campaign.m_bCountYPound, 0u);

    // Fields that no caller sets before reading them in every path still start at a known value.
    EXPECT_EQ(campaign.m_nPendingAreaIndex, -1);
    for (float value : campaign.m_aAnimatedFloatCache)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(campaign.m_nMinCombatDifficulty, CCampaign::kNoCombatDifficulty);
    // The first value replaces the marker for "no combat yet"; after that the field works as a
    // running minimum: 2 gives 2, 3 leaves 2, 0 gives 0.
    campaign.SetMinCombatDifficulty(2);
    EXPECT_EQ(campaign.m_nMinCombatDifficulty, 2u) << "the first difficulty used is the lowest so far";
    campaign.SetMinCombatDifficulty(3);
    EXPECT_EQ(campaign.m_nMinCombatDifficulty, 2u) << "a higher difficulty never raises it";
    // 0 is a real difficulty and must win over 2, so it cannot double as the marker for an unused
    // field.
    campaign.SetMinCombatDifficulty(0);
    EXPECT_EQ(campaign.m_nMinCombatDifficulty, 0u);
}

// Cutscenes nest: two starts need two ends, and the global flags change at the outermost pair.
TEST(CampaignTest, TheOutermostCutsceneTurnsLightSmoothingAndAnchorSyncOffUntilItsEnd)
{
    CCampaign campaign;
    // The anchor sync is global and outlives the campaign, so the value found here is put back in
    // the last line. The checks between are EXPECTs, which carry on after a failure, so that line
    // is still reached.
    const bool savedSync = GetGobAnchorSync();
    // Both flags are forced on first; otherwise the false read after the start could be left over
    // from an earlier test.
    SetSceneRenderFlag(true);
    SetGobAnchorSync(true);
    campaign.StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    EXPECT_FALSE(GetSceneRenderFlag());
    EXPECT_FALSE(GetGobAnchorSync());
    // This second start is nested. The end that follows closes it and leaves the first cutscene
    // running.
    campaign.StartCutscene(kInvalidObjectId, 0, 0, -1.0f, -1.0f, 0);
    campaign.EndCutscene(0, 0, 0);
    EXPECT_FALSE(GetSceneRenderFlag()) << "an inner end keeps the cutscene's lighting";
    campaign.EndCutscene(0, 0, 0);
    EXPECT_TRUE(GetSceneRenderFlag());
    EXPECT_TRUE(GetGobAnchorSync());
    SetGobAnchorSync(savedSync);
}

// ---- Tags ------------------------------------------------------------------------------------------------

TEST(CampaignTagTest, TagsAreLowerCasedAndFoundInTheOrderAdded)
{
    CCampaign campaign;
    campaign.AddObjectTag("Guard", 0x10000001u, 1);
    campaign.AddObjectTag("guard", 0x10000002u, 1);
    campaign.AddObjectTag("Other", 0x10000003u, 1);
    // Refused: an empty tag, the invalid id, a growth step of 0.
    campaign.AddObjectTag("", 0x10000004u, 1);
    campaign.AddObjectTag("guard", kInvalidObjectId, 1);
    campaign.AddObjectTag("guard", 0x10000005u, 0);
    // Three of the six calls were stored; the refused ones must not use up an entry.
    EXPECT_EQ(campaign.GetTagCount(), 3u);

    // The second argument counts from 0 among the entries of the tag, the third is the type
    // filter, where 0 means none. Asking one past the last entry gives the invalid id, which is
    // how a caller walking a tag knows to stop.
    EXPECT_EQ(campaign.GetObjectIdByTag("guard", 0, 0), 0x10000001u);
    EXPECT_EQ(campaign.GetObjectIdByTag("guard", 1, 0), 0x10000002u);
    EXPECT_EQ(campaign.GetObjectIdByTag("guard", 2, 0), kInvalidObjectId);
    EXPECT_EQ(campaign.GetObjectIdByTag("other", 0, 0), 0x10000003u);
    EXPECT_EQ(campaign.GetObjectIdByTag("Guard", 0, 0), kInvalidObjectId) << "callers lower-case the tag";
    EXPECT_EQ(campaign.GetObjectIdByTag("", 0, 0), kInvalidObjectId);
    EXPECT_EQ(campaign.GetObjectIdByTag("nobody", 0, 0), kInvalidObjectId);

    campaign.ClearTagTable();
    EXPECT_EQ(campaign.GetTagCount(), 0u);
    // Clearing drops the storage as well as the count, so the next tag added starts the growth
    // again from 0.
    EXPECT_EQ(campaign.GetTagCapacity(), 0u);
    EXPECT_EQ(campaign.GetObjectIdByTag("guard", 0, 0), kInvalidObjectId);
}

// The third argument of AddObjectTag is how many entries to add when the table is full. The first
// tag makes room for 5, the next four fill that room without growth, and the sixth finds it full
// and grows it by its own step of 1, to 6.
TEST(CampaignTagTest, ATableGrowsByTheCallersStep)
{
    CCampaign campaign;
    campaign.AddObjectTag("a", 0x10000001u, 5);
    EXPECT_EQ(campaign.GetTagCapacity(), 5u);
    for (uint32_t i = 2; i <= 5; ++i)
        campaign.AddObjectTag("b", 0x10000000u + i, 5);
    EXPECT_EQ(campaign.GetTagCapacity(), 5u);
    campaign.AddObjectTag("c", 0x10000006u, 1);
    EXPECT_EQ(campaign.GetTagCapacity(), 6u);
    // The "b" entries carry the ids ending in 2, 3, 4 and 5, so position 3 is the one ending in 5.
    // It must survive the growth that "c" caused.
    EXPECT_EQ(campaign.GetObjectIdByTag("b", 3, 0), 0x10000005u);
    EXPECT_EQ(campaign.GetObjectIdByTag("c", 0, 0), 0x10000006u);
}

TEST(CampaignTagTest, CrcCollisionsAndRaisedKeysAreAllFound)
{
    // "vyjksyc" and "zelgrwe" share a CRC; "pgflzra" has that CRC + 1, the key a collision raises to.
    const char* const first = "vyjksyc";
    const char* const second = "zelgrwe";
    const char* const next = "pgflzra";
    const uint32_t crc = CrcText(first, 7);
    // These words were picked for their CRCs. If CrcText gave other values, the lookups below
    // could pass without a single collision, so the test stops here instead.
    ASSERT_EQ(CrcText(second, 7), crc);
    ASSERT_EQ(CrcText(next, 7), crc + 1);

    // The orders differ in who gets to crc + 1 first. In {first, second, next} the raised second
    // takes it and next finds its own key occupied; in {first, next, second} next holds it and
    // second has to move past.
    const std::vector<std::vector<const char*>> orders = {
        {first, second, next}, {first, next, second}, {next, first, second}, {second, next, first}};
    for (const auto& order : orders)
    {
        // Each order gets a campaign of its own, so no entry of an earlier order takes a key.
        CCampaign campaign;
        // An entry outside the colliding run, checked at the end to show that inserting around it
        // does not lose it.
        campaign.AddObjectTag("zzz-unrelated", 0x20000000u, 1);
        for (size_t i = 0; i < order.size(); ++i)
            campaign.AddObjectTag(order[i], 0x10000000u + uint32_t(i), 1);
        // The same tags a second time: each still has its own run position.
        for (size_t i = 0; i < order.size(); ++i)
            campaign.AddObjectTag(order[i], 0x11000000u + uint32_t(i), 1);

        const std::string what = std::string(order[0]) + "," + order[1] + "," + order[2];
        for (size_t i = 0; i < order.size(); ++i)
        {
            // The id tells the pass and the word: 0x10000000 + i from the first pass, 0x11000000 +
            // i from the second. For order[1] the answers are 0x10000001, then 0x11000001, then
            // the invalid id, so an answer borrowed from a colliding word would show.
            EXPECT_EQ(campaign.GetObjectIdByTag(order[i], 0, 0), 0x10000000u + i) << what << " " << order[i];
            EXPECT_EQ(campaign.GetObjectIdByTag(order[i], 1, 0), 0x11000000u + i) << what << " " << order[i];
            EXPECT_EQ(campaign.GetObjectIdByTag(order[i], 2, 0), kInvalidObjectId) << what << " " << order[i];
        }
        EXPECT_EQ(campaign.GetObjectIdByTag("zzz-unrelated", 0, 0), 0x20000000u) << what;
    }
}

TEST(CampaignTagTest, TheTypeFilterResolvesIdsThroughTheRegistry)
{
    // Must stand before the campaign, whose pools call the maker when lists are allocated.
    PlainObjectMaker maker;
    CCampaign campaign;
    // ASSERT, because the lines below dereference the objects these lists hold.
    ASSERT_TRUE(campaign.AllocateList(0, kObjectTypeTrigger, 1, 0));
    ASSERT_TRUE(campaign.AllocateList(0, kObjectTypeCreature, 1, 0));
    const uint32_t trigger = campaign.GetObjectByIndex(kObjectTypeTrigger, 0, true)->GetObjectId();
    const uint32_t creature = campaign.GetObjectByIndex(kObjectTypeCreature, 0, true)->GetObjectId();
    // An id whose object the registry no longer knows never passes a filter.
    const uint32_t unknown = CObjectId::Make(0, kObjectTypeCreature, 9, false, true, 0);

    campaign.AddObjectTag("door", trigger, 1);
    // Added between the two real objects, so the creature lookup has to step over it to reach the
    // third entry.
    campaign.AddObjectTag("door", unknown, 1);
    campaign.AddObjectTag("door", creature, 1);

    EXPECT_EQ(campaign.GetObjectIdByTag("door", 0, 0), trigger) << "no filter: every entry counts";
    EXPECT_EQ(campaign.GetObjectIdByTag("door", 1, 0), unknown);
    // With a filter the position counts matching entries alone: the creature is the third "door"
    // but number 0 among creatures. Number 1 does not exist, since the unknown id is not counted.
    EXPECT_EQ(campaign.GetObjectIdByTag("door", 0, int32_t(kObjectTypeCreature)), creature);
    EXPECT_EQ(campaign.GetObjectIdByTag("door", 1, int32_t(kObjectTypeCreature)), kInvalidObjectId);
    EXPECT_EQ(campaign.GetObjectIdByTag("door", 0, int32_t(kObjectTypeTrigger)), trigger);
    EXPECT_EQ(campaign.GetObjectIdByTag("door", 0, int32_t(kObjectTypeStore)), kInvalidObjectId);
}

// A tag of the form "<prefix>-nnnn" plus four bytes chosen so that its CRC is `target`; the bytes are
// neither NUL nor upper case, so the tag is stored as it is.
std::string TagWithCrc(uint32_t target, const std::string& prefix)
{
    // The method runs the table-driven CRC step, crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8),
    // backwards to find which four table entries must be used, then forwards to find the bytes
    // that select them.
    const uint32_t* table = GetCrcTable();
    // Finds the table entry with a given top byte. The shifted part of a CRC step has a zero top
    // byte, so the top byte of the result comes from the table entry alone and identifies it.
    auto indexWithTop = [table](uint32_t top)
    {
        for (uint32_t j = 0; j < 256; ++j)
            if ((table[j] >> 24) == top)
                return j;
        return 0u;
    };
    // The four indices depend on the target alone, but the bytes that select them depend on the
    // CRC of the text before. A new number changes that CRC, and so gives a new set of bytes to
    // try until one is acceptable.
    for (uint32_t attempt = 0;; ++attempt)
    {
        std::string text = prefix + "-" + std::to_string(attempt);
        // The CRC of the text so far serves directly as the running state for the tail. This
        // relies on CrcText applying no closing step to its result; the test below checks a
        // finished tag against CrcText itself.
        const uint32_t start = CrcText(text.c_str(), uint32_t(text.size()));
        // Each byte's table index, from the last one back: the top byte of the state before a step is
        // known once the later indices are.
        uint32_t indices[4];
        uint32_t state = target;
        for (int k = 3; k >= 0; --k)
        {
            indices[k] = indexWithTop(state >> 24);
            // Removing the table entry leaves the previous state shifted right by 8; shifting back
            // restores its upper 24 bits and leaves the low byte unknown. The known bits go 32,
            // 24, 16, 8 over the four rounds, so the top byte needed each time is still there.
            state = (state ^ table[indices[k]]) << 8;
        }
        uint32_t crc = start;
        std::string tail;
        for (uint32_t index : indices)
        {
            // Since the step looks up (crc ^ byte) & 0xFF, the byte crc ^ index makes it look up
            // exactly the index wanted.
            tail.push_back(char((crc ^ index) & 0xFFu));
            crc = table[index] ^ (crc >> 8);
        }
        // A NUL would end the C string early, and a capital would be lower-cased on adding; either
        // would change the CRC the tag is stored under.
        const bool plain =
            std::none_of(tail.begin(), tail.end(), [](char c) { return c == 0 || (c >= 'A' && c <= 'Z'); });
        if (plain && crc == target)
            return text + tail;
    }
}

// A taken key is raised by 1 until a free one is found, and 0xFFFFFFFF has nothing above it. Such
// a tag is refused, not carried round to key 0.
TEST(CampaignTagTest, TheLastKeyEndsARunAndRefusesATagThatWouldWrap)
{
    const std::string last = TagWithCrc(0xFFFFFFFFu, "last");
    const std::string before = TagWithCrc(0xFFFFFFFEu, "before");
    const std::string zero = TagWithCrc(0u, "zero");
    ASSERT_EQ(CrcText(last.c_str(), uint32_t(last.size())), 0xFFFFFFFFu);

    CCampaign campaign;
    // Holds key 0, the place a wrapped key would land. Its lookup at the end shows that the
    // refused tags did not disturb it.
    campaign.AddObjectTag(zero.c_str(), 0x10000009u, 1);
    campaign.AddObjectTag(before.c_str(), 0x10000001u, 1);
    campaign.AddObjectTag(last.c_str(), 0x10000002u, 1);
    // Both runs reach the last key: neither tag gets a second entry.
    campaign.AddObjectTag(last.c_str(), 0x10000003u, 1);
    // Trace: 0xFFFFFFFE is held by the first "before" tag, 0xFFFFFFFF by the "last" tag, and the
    // next step would wrap, so nothing is stored and the count stays 3.
    campaign.AddObjectTag(before.c_str(), 0x10000004u, 1);
    EXPECT_EQ(campaign.GetTagCount(), 3u);
    EXPECT_EQ(campaign.GetObjectIdByTag(before.c_str(), 0, 0), 0x10000001u);
    EXPECT_EQ(campaign.GetObjectIdByTag(before.c_str(), 1, 0), kInvalidObjectId);
    EXPECT_EQ(campaign.GetObjectIdByTag(last.c_str(), 0, 0), 0x10000002u);
    EXPECT_EQ(campaign.GetObjectIdByTag(last.c_str(), 1, 0), kInvalidObjectId);
    EXPECT_EQ(campaign.GetObjectIdByTag(zero.c_str(), 0, 0), 0x10000009u);
}

TEST(CampaignTagTest, ManyTagsAddedInStepsAnswerAsTheirOrderOfAdding)
{
    // Tags in mixed case, some shared by many objects, entered in growth steps of every size, twice over
    // with a clear between: each lookup must answer the objects of its lower-cased tag in the order added.
    CCampaign campaign;
    for (int round = 0; round < 2; ++round)
    {
        std::vector<std::pair<std::string, std::vector<uint32_t>>> expected;
        // A fixed seed makes every run use the same sequence, so a failure can be repeated; adding
        // the round gives the second pass different tags and steps.
        uint32_t seed = 12345u + uint32_t(round);
        auto next = [&seed]
        {
            // Unsigned arithmetic wraps by definition, which this generator depends on. The low 8
            // bits are dropped because in a generator of this kind they repeat after a short
            // period.
            seed = seed * 1103515245u + 12345u;
            return seed >> 8;
        };
        for (uint32_t i = 0; i < 1500; ++i)
        {
            // 1500 additions over 300 numbers give about five objects per tag. The number alone
            // fixes the text: 3 gives "Tag_3_DOOR", stored as "tag_3_door", and 4 gives "Tag_4_x".
            const uint32_t which = next() % 300;
            std::string tag = "Tag_" + std::to_string(which) + (which % 3 == 0 ? "_DOOR" : "_x");
            std::string lower = tag;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            const uint32_t id = 0x10000000u + i;
            // The step runs from 1 to 40. It must not be 0, as the table refuses a tag with a
            // growth step of 0 and the count below would fall short.
            campaign.AddObjectTag(tag.c_str(), id, 1 + next() % 40);
            // The expected answers are kept in a plain list searched by the text, without CRCs, so
            // it cannot share a mistake with the table.
            auto it = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& e) { return e.first == lower; });
            if (it == expected.end())
                expected.push_back({lower, {id}});
            else
                it->second.push_back(id);
        }
        ASSERT_EQ(campaign.GetTagCount(), 1500u);
        for (const auto& [tag, ids] : expected)
        {
            // The loop runs one past the last id on purpose: that final lookup must give the
            // invalid id and not an entry of a neighbouring tag.
            for (size_t n = 0; n <= ids.size(); ++n)
                ASSERT_EQ(campaign.GetObjectIdByTag(tag.c_str(), int32_t(n), 0),
                          n < ids.size() ? ids[n] : kInvalidObjectId)
                    << tag << " #" << n << " round " << round;
        }
        campaign.ClearTagTable();
        EXPECT_EQ(campaign.GetObjectIdByTag(expected.front().first.c_str(), 0, 0), kInvalidObjectId);
    }
}

// ---- The area list ---------------------------------------------------------------------------------------

TEST(CampaignTest, AreaListLookupsTakeTheFirstMatchAndSettersEveryMatch)
{
    CCampaign campaign;
    // Two entries share one tag and the third differs in case alone, so first match, every match
    // and case-sensitivity can be told apart.
    const char* const tags[] = {"Keep", "keep", "Keep"};
    for (int32_t i = 0; i < 3; ++i)
    {
        CAreaListEntry entry;
        entry.m_sTag = tags[i];
        // Each field has its own range (10, 20, 30) and each entry its own offset, so a getter
        // that reads the wrong field or entry gives a number no case expects.
        entry.m_nState = uint16_t(10 + i);
        entry.m_nVisits = uint32_t(20 + i);
        entry.m_nHintsUsed = uint32_t(30 + i);
        campaign.m_aAreaList.Add(entry);
    }

    struct Case
    {
        const char* tag;
        int32_t index;
        uint32_t state, visits, hints;
    };
    // The two kinds of miss differ: a tag that is not in the list reads 0, an empty tag reads
    // 0xFFFF. The index is -1 for both.
    const Case cases[] = {
        {"Keep", 0, 10, 20, 30},
        {"keep", 1, 11, 21, 31},
        {"KEEP", -1, 0, 0, 0},
        {"", -1, 0xFFFF, 0xFFFF, 0xFFFF},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(campaign.GetAreaListIndex(c.tag), c.index) << c.tag;
        EXPECT_EQ(campaign.GetAreaState(c.tag), c.state) << c.tag;
        EXPECT_EQ(campaign.GetAreaVisits(c.tag), c.visits) << c.tag;
        EXPECT_EQ(campaign.GetAreaHintsUsed(c.tag), c.hints) << c.tag;
    }

    campaign.SetAreaState("Keep", 3);
    campaign.SetAreaVisits("Keep", 4);
    campaign.SetAreaHintsUsed("Keep", 5);
    // A set with an empty tag changes nothing: the states checked below stay 3 and 11.
    campaign.SetAreaState("", 9);
    for (int32_t i : {0, 2})
    {
        EXPECT_EQ(campaign.m_aAreaList[i].m_nState, 3u);
        EXPECT_EQ(campaign.m_aAreaList[i].m_nVisits, 4u);
        EXPECT_EQ(campaign.m_aAreaList[i].m_nHintsUsed, 5u);
    }
    EXPECT_EQ(campaign.m_aAreaList[1].m_nState, 11u) << "lookups are case-sensitive";
}

// ---- Conversation history ----------------------------------------------------------------------------

TEST(CampaignTest, HistoryKeepsTheLast100LinesOldestFirst)
{
    CCampaign campaign;
    for (int32_t i = 0; i < 101; ++i)
        campaign.AddConversationHistory(Loc(500), Loc(1000 + i), CResRef("bank"));
    ASSERT_EQ(campaign.GetConversationHistoryCount(), 100);
    EXPECT_EQ(campaign.GetConversationHistoryStart(), 1u);
    // Positions count from the oldest line, not from the slot: 0 is slot 1 here, and 99 comes
    // round to slot 0, the newest.
    EXPECT_EQ(campaign.GetConversationHistoryLine(0)->m_Text.m_nStrRef, 1001)
        << "the first line was overwritten";
    EXPECT_EQ(campaign.GetConversationHistoryLine(99)->m_Text.m_nStrRef, 1100);
    EXPECT_EQ(campaign.GetConversationHistoryLine(100), nullptr);
    EXPECT_EQ(campaign.GetConversationHistoryLine(-1), nullptr);

    // The ring wraps around its end.
    for (int32_t i = 101; i < 200; ++i)
        campaign.AddConversationHistory(Loc(500), Loc(1000 + i), CResRef("bank"));
    EXPECT_EQ(campaign.GetConversationHistoryStart(), 0u);
    EXPECT_EQ(campaign.GetConversationHistoryLine(0)->m_Text.m_nStrRef, 1100);
    for (int32_t i = 200; i < 250; ++i)
        campaign.AddConversationHistory(Loc(500), Loc(1000 + i), CResRef("bank"));
    EXPECT_EQ(campaign.GetConversationHistoryStart(), 50u);
    EXPECT_EQ(campaign.GetConversationHistoryLine(0)->m_Text.m_nStrRef, 1150);
    EXPECT_EQ(campaign.GetConversationHistoryLine(99)->m_Text.m_nStrRef, 1249);
}

TEST(CampaignTest, HistoryDropsEmptyLinesAndRepeatedNarration)
{
    CCampaign campaign;
    const int32_t narrator = CCampaign::kNarratorSpeakerStrRef;
    campaign.AddConversationHistory(Loc(500), Loc(-1), CResRef());         // no text: dropped
    campaign.AddConversationHistory(Loc(500), Loc(-1, "said"), CResRef()); // own text: kept
    campaign.AddConversationHistory(Loc(narrator), Loc(7), CResRef());
    campaign.AddConversationHistory(Loc(narrator), Loc(7), CResRef()); // repeated narration: dropped
    campaign.AddConversationHistory(Loc(narrator), Loc(8), CResRef());
    campaign.AddConversationHistory(Loc(500), Loc(7), CResRef()); // a speaker may repeat a line
    campaign.AddConversationHistory(Loc(500), Loc(7), CResRef());
    // Seven calls, two dropped. An ASSERT, since the lines below dereference what the lookup
    // returns.
    ASSERT_EQ(campaign.GetConversationHistoryCount(), 5);
    EXPECT_STREQ(campaign.GetConversationHistoryLine(0)->m_Text.m_sText.CStr(), "said");
    // The kept lines run "said", 7, 8, 7, 7. Position 2 would hold 7 if the repeated narration had
    // been stored.
    EXPECT_EQ(campaign.GetConversationHistoryLine(2)->m_Text.m_nStrRef, 8);
}

// ---- Time played and the camera shot -------------------------------------------------------------------

TEST(CampaignTest, TimePlayedCountsFromThePlayStartOnTopOfTheTimeBefore)
{
    vesktest::ScopedQorBase base;
    CCampaign campaign;
    campaign.StartPlayClock();
    // 3725.5 seconds are 1 hour, 2 minutes and 5.5 seconds. The odd half second leaves room for
    // the running clock: up to half a second may pass before the seconds read 6.
    campaign.m_nTimePlayedBeforeUs = 3725500000ull;
    // Started at -1 so that an output left unwritten cannot pass for a result.
    int32_t hours = -1, minutes = -1, seconds = -1;
    campaign.GetTimePlayed(&hours, &minutes, &seconds);
    EXPECT_EQ(hours, 1);
    EXPECT_EQ(minutes, 2);
    EXPECT_EQ(seconds, 5);
    // At least, not equal: the time since StartPlayClock is added on top.
    EXPECT_GE(campaign.GetTimePlayedUs(), 3725500000ull);
    // A caller may pass null for the parts it does not want.
    campaign.GetTimePlayed(nullptr, &minutes, nullptr);
    EXPECT_EQ(minutes, 2);
}

TEST(CampaignTest, CameraShotIsTheFirstSetBitFrom6To13)
{
    struct Case
    {
        uint32_t flags;
        int32_t index;
    };
    // The index is the bit number less 6: bits 7 and 9 give 7 - 6 = 1, bit 13 gives 7. Bits 5 and
    // 14 lie outside the range and are ignored, which reads 0, the same answer as for bit 6.
    const Case cases[] = {
        {0, 0},
        {1u << 6, 0},
        {(1u << 7) | (1u << 9), 1},
        {1u << 13, 7},
        {(1u << 5) | (1u << 14), 0},
        {0xFFFFFFC0u, 0},
        {(1u << 12) | (1u << 13), 6},
    };
    CCampaign campaign;
    for (const Case& c : cases)
    {
        campaign.m_nCameraFlags = c.flags;
        EXPECT_EQ(campaign.GetCameraFlagIndex(), c.index) << std::hex << c.flags;
    }
}

// ---- Effects from the effect-definition table ------------------------------------------------------------

class CampaignEffectTest : public twodatest::TwoDATest
{
protected:
    // Table 6 holds the effect definitions; rows 1 to 3 and 108 are filled, the others empty.
    void SetUp() override
    {
        TwoDATest::SetUp();
        vesktest::TwoDATable master;
        master.columns = {"File", "UseExcel", "Workbook", "Worksheet"};
        // The position of a row is the number of its table, so "effdefs" has to be the seventh row
        // to become table 6. The six before it are filled with one-cell tables.
        for (int i = 0; i < 7; ++i)
            master.Row({i == 6 ? "effdefs" : "t" + std::to_string(i), "0", "****", "****"});
        vesktest::TwoDATable blank;
        blank.columns = {"A"};
        blank.Row({"0"});
        for (int i = 0; i < 6; ++i)
            Put2DA("t" + std::to_string(i), vesktest::Build2DAText(blank));

        vesktest::TwoDATable defs;
        defs.columns = {"2DA", "Row", "EffectID", "DurationType"};
        // Rows are found by position, so the empty ones must be written too, or the last would not
        // be row 108.
        for (int row = 0; row <= 108; ++row)
        {
            switch (row)
            {
            case 1:
                defs.Row({"12", "4", "30", "1"});
                break;
            case 2:
                defs.Row({"7", "0", "16", "2"});
                break;
            case 3:
                // Duration type 15 is binary 1111; with three bits kept it becomes 7, which the
                // test expects.
                defs.Row({"****", "****", "40", "15"});
                break;
            case 108:
                defs.Row({"3", "0", "41", "0"});
                break;
            default:
                defs.Row({"****", "****", "****", "****"});
                break;
            }
        }
        Put2DA("effdefs", vesktest::Build2DAText(defs));
        Put2DA("2DAs", vesktest::Build2DAText(master));
        Mount();
        // Saved before the ASSERT: TearDown runs even when SetUp fails there, and would otherwise
        // set the global to null.
        m_pPreviousRules = g_pRules;
        ASSERT_EQ(m_Rules.Initialize(), 1);
        g_pRules = &m_Rules;
    }
    void TearDown() override
    {
        // The global pointer goes back first, so it never points at rules that have been shut
        // down.
        g_pRules = m_pPreviousRules;
        m_Rules.Shutdown();
        TwoDATest::TearDown();
    }

    CRules m_Rules;
    CRules* m_pPreviousRules = nullptr;
};

TEST_F(CampaignEffectTest, EffectsTakeTheirFieldsFromTheDefinitionRow)
{
    CCampaign campaign;
    // Row 0 and negative rows yield no effect, unlike a row past the end of the table, which
    // yields one with default values.
    EXPECT_EQ(campaign.CreateGameEffect(0, 5), nullptr);
    EXPECT_EQ(campaign.CreateGameEffect(-3, 5), nullptr);

    struct Case
    {
        int32_t row;
        int32_t value;
        int32_t table, sourceRow, param0;
        uint16_t type, durationType;
        int32_t scripted;
    };
    const Case cases[] = {
        {1, 9, 12, 4, 9, 30, 1, 0},  // a source row of its own: the value is parameter 0
        {2, 9, 7, 9, 0, 16, 2, 1},   // no source row: the value is the row; type 16 runs on the game clock
        {3, 9, 0, 9, 0, 40, 7, 0},   // empty cells read 0; only three bits of the duration type are kept
        {108, 9, 3, 9, 0, 41, 0, 1}, // this definition row runs on the game clock whatever its type
        {200, 9, 0, 9, 0, 0, 0, 0},  // a row beyond the table reads the defaults
    };
    for (const Case& c : cases)
    {
        // The caller owns the new effect; the unique_ptr frees it even when the ASSERT leaves the
        // test early.
        std::unique_ptr<CGameEffect> effect(campaign.CreateGameEffect(c.row, c.value));
        ASSERT_NE(effect, nullptr) << c.row;
        EXPECT_NE(effect->m_nId, 0u) << c.row;
        EXPECT_EQ(effect->m_n2DA, c.table) << c.row;
        EXPECT_EQ(effect->m_nRowIndex, c.sourceRow) << c.row;
        EXPECT_EQ(effect->GetInteger(0), c.param0) << c.row;
        EXPECT_EQ(effect->m_nType, c.type) << c.row;
        EXPECT_EQ(effect->GetDurationType(), c.durationType) << c.row;
        // The duration type shares m_nSubtype with other bits. Those must stay clear, so a cell of
        // 15 may not spill its fourth bit into them.
        EXPECT_EQ(effect->m_nSubtype & ~CGameEffect::kDurationTypeMask, 0) << c.row;
        EXPECT_EQ(effect->m_bScripted, c.scripted) << c.row;
    }
    // Fighting-style moves have no effect rows until the combat manager has styles.
    EXPECT_EQ(campaign.CreateStyleMoveEffect(0, 0), nullptr);
}

// ---- Owned records ---------------------------------------------------------------------------------------

TEST(CampaignTest, MiniGameListAndInMemorySaveAreOwnedRecords)
{
    CCampaign campaign;
    campaign.SetMiniGameListCount(2);
    campaign.GetMiniGameListEntry(1) = CResRef("mission2");
    // Setting the count again is not a reset: with the number unchanged, the entries are left
    // alone.
    campaign.SetMiniGameListCount(2);
    EXPECT_EQ(campaign.GetMiniGameListEntry(1), CResRef("mission2")) << "the same count keeps the names";
    {
        // Captures the assertion raised by asking for entry 2 of a list of 2, so it can be
        // counted. The lookup still answers, with an empty name.
        vesktest::BoxCapture boxes;
        EXPECT_EQ(campaign.GetMiniGameListEntry(2), CResRef());
        EXPECT_EQ(boxes.AssertCount(), 1);
    }
    campaign.SetMiniGameListCount(0);
    EXPECT_EQ(campaign.GetMiniGameListCount(), 0u);

    CInMemorySave* record = campaign.ResetInMemorySave();
    ASSERT_NE(record, nullptr);
    // The record takes over this array; the test never frees it. The reset below must therefore
    // release it and leave the pointer null and the size 0.
    record->m_pCampaignImage = new uint8_t[4]();
    record->m_nCampaignImageSize = 4;
    // Use the pointer returned here from now on; do not rely on the earlier one after a reset.
    CInMemorySave* fresh = campaign.ResetInMemorySave();
    EXPECT_EQ(fresh->m_pCampaignImage, nullptr);
    EXPECT_EQ(fresh->m_nCampaignImageSize, 0u);
    // Playing hands back the pending row and sets the field to -1 again, its start value, so the
    // second call finds nothing to play.
    campaign.m_nLoadMovieRow = 4;
    EXPECT_EQ(campaign.PlayPendingLoadMovie(), 4);
    EXPECT_EQ(campaign.PlayPendingLoadMovie(), -1) << "a load movie plays once";
}

} // namespace

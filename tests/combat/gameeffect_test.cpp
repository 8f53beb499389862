// The game effect record: copies and their linked effects, propagation down a chain of links, extending a
// running effect's expiry, and whether feedback texts may show.
#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "objects/gameobject_fixture.h"
#include "objects/worldtimer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class GameEffectTest : public objtest::AIWorldTest
{
protected:
    // A scripted effect (timed on the game clock) that expires at (day, ms).
    static void Expiring(CGameEffect& effect, uint32_t day, uint32_t ms)
    {
        // The scripted flag is set before the duration type and the expiry, so the effect already
        // counts as timed on the game clock when its expiry is given.
        effect.m_bScripted = 1;
        effect.SetDurationType(1);
        effect.SetExpiry(day, ms);
    }
};

TEST_F(GameEffectTest, ExtendingAddsToTheTimeLeftCountingDaysAndNeverFromAStaleExpiry)
{
    // A day of 10 seconds lets the cases cross midnight with small numbers.
    m_pServices->m_GameTimer->m_nMsPerDay = 10000;
    // ExtendExpiry adds its seconds to the time left and writes the total to the duration. From
    // day 1 at 9000 to day 2 at 1000 is 2 s; one more makes 3 s, and 9000 + 3000 = 12000 is day 2
    // at 2000. The cap is 5 s when shortCap is 1 and 20 s otherwise: 30 s left plus 1 is cut to 20
    // s, two full days on.
    const struct
    {
        const char* what;
        uint32_t nowDay, nowMs, expireDay, expireMs;
        int32_t shortCap;
        float duration;
        uint32_t newDay, newMs;
    } cases[] = {
        {"2 s left + 1", 1, 1000, 1, 3000, 0, 3.0f, 1, 4000},
        {"the time left runs into the next day", 1, 9000, 2, 1000, 0, 3.0f, 2, 2000},
        // An expiry already behind the clock has nothing left: the effect gets what is added, not the cap.
        {"an expired effect", 1, 5000, 1, 4000, 0, 1.0f, 1, 6000},
        {"an expiry on an earlier day", 2, 500, 1, 9000, 0, 1.0f, 2, 1500},
        {"the player's cap", 1, 0, 2, 0, 1, 5.0f, 1, 5000},
        {"the cap of others", 1, 0, 4, 0, 0, 20.0f, 3, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The clock is set before the call because the new expiry counts from the current time,
        // not from the old expiry.
        SetTime(c.nowDay, c.nowMs);
        CGameEffect effect(0);
        Expiring(effect, c.expireDay, c.expireMs);
        effect.ExtendExpiry(1.0f, c.shortCap);
        EXPECT_FLOAT_EQ(effect.m_fDuration, c.duration);
        EXPECT_EQ(effect.m_nExpireDay, c.newDay);
        EXPECT_EQ(effect.m_nExpireTime, c.newMs);
    }
}

TEST_F(GameEffectTest, CopiesGetTheirOwnLinkedRecordsAndKeepTheirParametersOnRequest)
{
    // An effect constructed with 1 has an id of its own, while one constructed with 0 has none and
    // can take over the id of its source.
    CGameEffect source(1);
    source.m_nType = 12;
    source.SetDurationType(5);
    source.m_fDuration = 4.0f;
    source.m_bShowFloaties = 0;
    source.SetInteger(3, 42);
    source.SetString(5, "ember");
    CGameEffect* linked = new CGameEffect(1);
    linked->SetInteger(0, 9);
    source.m_pLinkedA = linked;

    CGameEffect copy(0);
    // With 0 as the second argument the integers and strings are copied too. With 1, as further
    // down, the target keeps its own: integer 3 stays 7 and string 5 stays empty.
    copy.CopyValues(&source, 0);
    EXPECT_EQ(copy.m_nId, source.m_nId) << "a copy without an id takes the source's";
    EXPECT_EQ(copy.m_nType, 12);
    EXPECT_EQ(copy.GetDurationType(), 5);
    EXPECT_EQ(copy.GetInteger(3), 42);
    EXPECT_STREQ(copy.GetString(5).CStr(), "ember");
    EXPECT_EQ(copy.m_bShowFloaties, 1) << "not copied";
    ASSERT_NE(copy.m_pLinkedA, nullptr);
    EXPECT_NE(copy.m_pLinkedA, linked) << "a record of its own";
    EXPECT_EQ(copy.m_pLinkedA->m_nId, linked->m_nId);
    EXPECT_EQ(copy.m_pLinkedA->GetInteger(0), 9) << "links are copied whole";
    EXPECT_EQ(copy.m_pLinkedB, nullptr);

    CGameEffect kept(1);
    const uint64_t ownId = kept.m_nId;
    kept.SetInteger(3, 7);
    kept.CopyValues(&source, 1);
    EXPECT_EQ(kept.m_nId, ownId) << "an id is never replaced";
    EXPECT_EQ(kept.GetInteger(3), 7);
    EXPECT_TRUE(kept.GetString(5).IsEmpty());

    // A template gives identity and timing, but neither the type nor the parameters.
    CGameEffect fromTemplate(0);
    fromTemplate.CopyFrom(&source);
    EXPECT_EQ(fromTemplate.m_nId, source.m_nId);
    EXPECT_EQ(fromTemplate.m_fDuration, 4.0f);
    EXPECT_EQ(fromTemplate.m_nType, 0);
    EXPECT_EQ(fromTemplate.GetInteger(3), 0);
}

TEST_F(GameEffectTest, LinksReceiveTheParentsValuesAndTheirOwnLinksTheValuesTheyHadBefore)
{
    // The origin sits in bits 3 and 4 of the subtype, so this is 24, and with the 6 in the low
    // bits the parent's subtype becomes 30. The same constant serves as the mask for the
    // grandchild.
    constexpr uint16_t kOriginScript = 3 << 3;
    CGameEffect parent(1);
    parent.m_nSubtype = uint16_t(kOriginScript | 6);
    parent.m_nCreator = 7;
    parent.m_fDuration = 4.0f;
    parent.m_nSpellId = 11;
    CGameEffect* child = new CGameEffect(0);
    child->m_nCreator = 5;
    child->m_fDuration = 2.0f;
    CGameEffect* grandchild = new CGameEffect(0);
    // Set directly and not through SetLinkedEffects, so nothing is passed down until the parent is
    // linked.
    child->m_pLinkedB = grandchild;

    // The call first goes down to the grandchild, which takes creator 5 and duration 2.0 from the
    // child, and only then does the child take 7 and 4.0 from the parent. Copying before the
    // descent would give the grandchild the parent's values as well.
    parent.SetLinkedEffects(child, nullptr);
    EXPECT_EQ(child->m_nCreator, 7u);
    EXPECT_EQ(child->m_fDuration, 4.0f);
    EXPECT_EQ(child->m_nSpellId, 11);
    EXPECT_EQ(child->m_nId, parent.m_nId);
    EXPECT_EQ(child->m_nSubtype, parent.m_nSubtype);
    // Propagation recurses before it copies: the link below the link got its values as they were.
    EXPECT_EQ(grandchild->m_nCreator, 5u);
    EXPECT_EQ(grandchild->m_fDuration, 2.0f);
    EXPECT_EQ(grandchild->m_nSubtype & kOriginScript, kOriginScript) << "the origin alone comes down at once";
}

TEST_F(GameEffectTest, FeedbackTextsShowUnlessSwitchedOffOrTheCreatureIsDead)
{
    SetGameObjectMaker(objtest::MakeWorldObject);
    MakeActiveArea();
    ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 1, 0));
    CCreature* creature = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
    ASSERT_NE(creature, nullptr);

    CGameEffect effect(0);
    EXPECT_TRUE(effect.ShouldShowFloaties(nullptr));
    // The area is an object but not a creature, so there is no death to check and the text may
    // show.
    EXPECT_TRUE(effect.ShouldShowFloaties(Campaign()->GetActiveArea())) << "not a creature";
    EXPECT_TRUE(effect.ShouldShowFloaties(creature));
    creature->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_FALSE(effect.ShouldShowFloaties(creature));
    effect.m_bShowFloaties = 0;
    // The switch is enough by itself, even when there is no creature to ask.
    EXPECT_FALSE(effect.ShouldShowFloaties(nullptr));
}

// Type 35 changes the count of portions the focus meter drains in by float 0, cut to whole numbers, never
// below 0; it completes at once. Float 1 (where activation puts a power-up's amount) is not read.
TEST_F(GameEffectTest, TheFocusPacketEffectAddsWholePacketsAndCompletesAtOnce)
{
    SetGameObjectMaker(objtest::MakeWorldObject);
    MakeActiveArea();
    ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 1, 0));
    CCreature* creature = Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
    ASSERT_NE(creature, nullptr);
    struct Case
    {
        int32_t before;
        float float0;
        float float1;
        int32_t after;
    };
    // The fraction is cut towards zero: 2.9 adds 2, and -1.9 takes away 1, giving 2 where rounding
    // down would give 1. A sum below zero stops at 0, and one past the 32-bit range stops at
    // 2147483647. A NaN adds nothing, so 4 stays 4.
    const Case cases[] = {
        {3, 2.9f, 0.0f, 5}, {3, -1.9f, 0.0f, 2}, {3, -10.0f, 0.0f, 0},
        {3, 0.0f, 5.0f, 3}, {2147483000, 1e9f, 0.0f, 2147483647}, {4, std::nanf(""), 0.0f, 4},
    };
    CEffectListHandler handler;
    handler.Initialize();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.before << " + " << c.float0);
        // The cases share one creature, so its count is set afresh each time and no result carries
        // over.
        creature->SetFocusPackets(c.before);
        CGameEffect effect(1);
        effect.m_nType = CEffectListHandler::kTypeFocusPackets;
        effect.SetFloat(0, c.float0);
        effect.SetFloat(1, c.float1);
        EXPECT_EQ(handler.OnApplyEffect(creature, &effect, 0), 1);
        EXPECT_EQ(creature->GetFocusPackets(), c.after);
    }
    CGameEffect packets(1);
    packets.m_nType = CEffectListHandler::kTypeFocusPackets;
    // The answer is still 1 for an object that is no creature, so the effect counts as completed
    // here too.
    EXPECT_EQ(handler.OnApplyEffect(Campaign()->GetActiveArea(), &packets, 0), 1) << "not a creature: nothing";
}

} // namespace

// Events delivered to a creature: which script events the player creature ignores, events outside the active
// area, forced actions, and the corpse fade or body bag that a creature's dying type schedules.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "app/appbase.h"
#include "combat/dyingtypetable.h"
#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/aivariantdata.h"
#include "objects/gameobjectservices.h"
#include "script/scriptevent.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::CreatureFixture;

// Sent as the caller of each script event. The first test recognises it in the damager and blocker
// fields, so it must differ from kInvalidObjectId, the value those fields are reset to.
constexpr uint32_t kCaller = 0x1234u;

// Calls the creature's EventHandler directly instead of queueing, so a test can check the result
// on the next line. The integer goes into slot 0, where a user-defined event carries its number.
// The event allocated here is handed to the payload and not deleted here.
void SendScriptEvent(CCreature* pCreature, uint16_t type, uint32_t caller, int32_t integer = 0)
{
    auto* pEvent = new CScriptEvent;
    pEvent->m_nType = type;
    pEvent->SetInteger(0, integer);
    CAIVariantData payload;
    payload.SetScriptEvent(pEvent);
    pCreature->EventHandler(AI_EVENT_SCRIPT_EVENT, caller, payload, 0, 0);
}

TEST_F(CreatureFixture, ThePlayerIgnoresBlockingButNotDamageOrUserEventsAndNoEventActsOutsideTheActiveArea)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CPlayerCreature* pPlayer = Player();
    ASSERT_NE(pPlayer, nullptr);
    struct Case
    {
        const char* what;
        CCreature* pTarget;
        bool activeArea;
        bool damager;
        bool blocker;
        bool userEvent;
        bool spawned;
    };
    // The first and third rows use the same creature, so only the active area separates
    // "everything acts" from "nothing acts". The player's row differs from the first in the
    // blocker alone.
    const Case cases[] = {
        {"creature", pCreature, true, true, true, true, true},
        {"player", pPlayer, true, true, false, true, true},
        {"creature in another area", pCreature, false, false, false, false, false},
    };
    const uint32_t activeArea = Campaign().m_nActiveAreaId;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Without these resets the third case would still see the caller id, the 42 and the spawn
        // flag that the first case left on the same creature.
        c.pTarget->SetLastDamagerId(kInvalidObjectId);
        c.pTarget->m_nBlockingObjectId = kInvalidObjectId;
        c.pTarget->GetAI()->m_nUserDefinedEventNumber = 0;
        c.pTarget->GetAI()->m_bSpawned = 0;
        // The creature stays where it is. Changing the campaign's active area is enough to put it
        // outside.
        if (!c.activeArea)
            Campaign().m_nActiveAreaId = kInvalidObjectId;
        SendScriptEvent(c.pTarget, SCRIPT_EVENT_TYPE_DAMAGED, kCaller);
        SendScriptEvent(c.pTarget, SCRIPT_EVENT_TYPE_BLOCKED, kCaller);
        SendScriptEvent(c.pTarget, SCRIPT_EVENT_TYPE_USER_DEFINED, kCaller, 42);
        SendScriptEvent(c.pTarget, SCRIPT_EVENT_TYPE_SPAWN, kCaller);
        Campaign().m_nActiveAreaId = activeArea;
        EXPECT_EQ(c.pTarget->GetLastDamagerId() == kCaller, c.damager);
        EXPECT_EQ(c.pTarget->m_nBlockingObjectId == kCaller, c.blocker);
        EXPECT_EQ(c.pTarget->GetAI()->m_nUserDefinedEventNumber == 42, c.userEvent);
        EXPECT_EQ(c.pTarget->GetAI()->m_bSpawned == 1, c.spawned);
    }
}

TEST_F(CreatureFixture, AForcedMoveReplacesItsGroupWithAJumpAndAForcedActionOfAnEmptyGroupDoesNothing)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    CCreature* pGone = Object<CCreature>(kObjectTypeCreature, 1, true);
    const float seconds = 5.0f;
    // Sends a forced move with the given group and target. The group decides whether anything is
    // replaced, and the target id decides which kind of jump results.
    const auto force = [&](uint16_t group, uint32_t target) {
        auto* pRecord = new CAIActionTarget;
        pRecord->m_nActionId = AI_ACTION_MOVE_TO_POINT;
        pRecord->m_nGroupId = group;
        pRecord->m_fTargetX = 3.0f;
        pRecord->m_nTargetObject = target;
        CAIVariantData payload;
        payload.SetActionRecord(pRecord);
        pCreature->EventHandler(AI_EVENT_FORCED_ACTION, kInvalidObjectId, payload, 0, 0);
    };
    // A wait of 5 seconds in group 7 gives the forced action something to replace. Group 8 below
    // stays empty.
    ASSERT_NE(pCreature->GetAI()->AddAction(AI_ACTION_WAIT, 7, {{AI_PARAM_FLOAT, &seconds}}), 0);
    force(8, kInvalidObjectId);
    EXPECT_EQ(pCreature->GetAI()->GetQueuedActionCount(), 1) << "nothing of group 8 queued: nothing forced";
    EXPECT_EQ(pCreature->GetAI()->GetCurrentAction(), AI_ACTION_WAIT);
    force(7, kInvalidObjectId);
    // Still one action: the jump took the place of the wait and was not added behind it.
    EXPECT_EQ(pCreature->GetAI()->GetQueuedActionCount(), 1);
    EXPECT_EQ(pCreature->GetAI()->GetCurrentAction(), AI_ACTION_JUMP_TO_POINT);

    // A jump toward a creature deleted meanwhile finds no object and fails; nothing follows the stale id.
    pCreature->GetAI()->ClearAllActions();
    ASSERT_NE(pCreature->GetAI()->AddAction(AI_ACTION_WAIT, 9, {{AI_PARAM_FLOAT, &seconds}}), 0);
    // The id is read before the deletion because pGone must not be used afterwards.
    const uint32_t goneId = pGone->GetObjectId();
    ASSERT_EQ(Campaign().GetObjectStorage()->DeleteObject(goneId), OBJECT_LOOKUP_FOUND);
    force(9, goneId);
    // The jump's kind follows from the target id being set, not from the object existing: the
    // invalid id above gave a jump to a point.
    EXPECT_EQ(pCreature->GetAI()->GetCurrentAction(), AI_ACTION_JUMP_TO_OBJECT);
    EXPECT_EQ(GameObjectServices::FindObject(goneId), nullptr);
}

// Adds an appearance table and four dying-type rows to the fixture. An appearance's DeathType
// picks the dying-type row, and its BodyBagModel says whether there is a bag to show.
class CreatureDeathTest : public CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_rules = std::make_unique<creaturetest::ScopedRulesTables>(m_dir.Join("override"));
        vesktest::TwoDATable appearance;
        appearance.columns = {"Label", "DeathType", "BodyBagModel"};
        appearance.Row({"fades_at_death", "1", "bag"});
        appearance.Row({"fades_when_dead", "2", "bag"});
        appearance.Row({"no_fade", "3", "bag"});
        appearance.Row({"unknown_type", "99", "bag"});
        appearance.Row({"no_bag", "3", ""});
        // The table has to be put in place before Load reads it.
        m_rules->Put(3, appearance);
        m_rules->Load();
        // Rows of six: value 1 (0: fades), delay, length, two unused, value 6 (fade at the death event).
        m_dyingValues = {0, 0, 0, 0, 0, 0, 0, 1000, 2000, 0, 0, 1, 0, 500, 700, 0, 0, 0, 1, 0, 0, 0, 0, 0};
        // The table only borrows the vector's storage, so m_dyingValues must not be resized while
        // it is in use. The row count must match its length: 4 rows of 6 make 24 values.
        m_app->m_DyingTypes.m_pValues = m_dyingValues.data();
        m_app->m_DyingTypes.m_nRows = 4;
    }
    void TearDown() override
    {
        // The borrowed pointer is cleared while the vector still exists, so the base teardown does
        // not meet it.
        m_app->m_DyingTypes.m_pValues = nullptr;
        m_app->m_DyingTypes.m_nRows = 0;
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    std::unique_ptr<creaturetest::ScopedRulesTables> m_rules;
    std::vector<int32_t> m_dyingValues;
};

TEST_F(CreatureDeathTest, ADyingTypeFadesTheCorpseAtDeathOrWhenDeadAndACorpseThatDoesNotFadeGetsItsBodyBag)
{
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    ASSERT_NE(pMaster, nullptr);
    struct Case
    {
        const char* what;
        int32_t appearance;
        int32_t useDefaultDeath;
        int32_t headType;
        bool fadesAtDeath;
        bool fadesWhenDead;
        uint32_t fadeLength;
        bool bodyBag;
        bool status57 = false;
    };
    // Traced for the first row: appearance 0 has DeathType 1, whose values are 0, 1000, 2000, 0,
    // 0, 1. Value 1 is 0, so the corpse fades, value 6 starts the fade at the death event, and the
    // length is 2000.
    const Case cases[] = {
        {"value 6 set", 0, 1, -1, true, true, 2000, false},
        {"value 6 clear", 1, 1, -1, false, true, 700, false},
        {"value 1 set: no fade", 2, 1, -1, false, false, 0, true},
        {"an unknown dying type reads as row 0", 3, 1, -1, false, false, 0, true},
        {"no body bag model", 4, 1, -1, false, false, 0, false},
        // A scripted death leaves the corpse to its scripts: no fade and no body bag.
        {"no default death", 2, 0, -1, false, false, 0, false},
        {"no default death, headless", 1, 0, 7, false, true, 700, false},
        {"no default death, headless, no fade: the body bag", 2, 0, 7, false, false, 0, true},
        // Status 57 holds the corpse once: it is switched off and neither fade nor bag follows.
        {"status 57", 2, 1, -1, false, false, 0, false, true},
    };
    uint32_t index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Nine cases share four indices, so the fifth asks for the first one's index again. The
        // state set below must therefore be written in every case, or the first case's pending
        // fade would fail the fifth.
        CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, index++ % 4, true);
        pCreature->m_bFadePending = 0;
        pCreature->SetAppearanceOverride(c.appearance);
        pCreature->m_bUseDefaultDeath = c.useDefaultDeath;
        pCreature->m_nHeadTypeOverride = c.headType;
        pCreature->SetStatus(57, c.status57 ? 1 : 0, -1, 2.0f);
        // Emptied after the setup and before the events, so that the count below holds only what
        // this case's death posted.
        pMaster->Clear();
        // Type 10 is the death event and type 39 below the dead event. Their order matters, as the
        // first check must run between them.
        SendScriptEvent(pCreature, 10, kCaller);
        EXPECT_EQ(pCreature->m_bFadePending != 0, c.fadesAtDeath);
        SendScriptEvent(pCreature, 39, kCaller);
        // The flag is not cleared between the events, so a case that fades at death must also
        // expect a fade here.
        EXPECT_EQ(pCreature->m_bFadePending != 0, c.fadesWhenDead);
        if (c.fadesWhenDead)
        {
            // The delay is not part of the length: row 1 gives 2000, not 3000.
            EXPECT_EQ(pCreature->m_nFadeEndMs - pCreature->m_nFadeStartMs, c.fadeLength);
        }
        EXPECT_EQ(pMaster->GetEventCount(), c.bodyBag ? 1 : 0) << "the model change 6 s after the dead event";
        // Checked in every case, but it matters for the last one, where the status was set and has
        // to be used up by the death.
        EXPECT_FALSE(pCreature->HasStatus(57));
    }
}

} // namespace

// Casting: the cast action and the cast itself over the spell table (projectiles, impact scripts, crusts,
// style-move effects and hits), queuing a cast, and the body model's animation events that carry the
// "Cast" of a style move's animation.
#include "creatures/creature_cast.h"

#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "../scene/animrig.h"

#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "world/projectile.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using creaturetest::ScopedRulesTables;

constexpr int kStatusBlocking = 17;
// On the caster this counts like a move whose GetMoveFlag is true: a swapped cast breaks the
// target's block, and a style move's effect is made flagged.
constexpr int kStatusMoveFlag = 61;

// Spell rows: 1 acts at once with only a crust; 2 flies from the target to the caster; 3 resolves a hit,
// picking a target when none is given; 4 lands a style-move effect; 5 flies the usual way.
vesktest::TwoDATable SpellTable()
{
    vesktest::TwoDATable spells;
    spells.columns = {"Label",        "Projectile", "SwapSourceAndTarget", "Speed",       "Range",
                      "ImpactScript", "TargetType", "SelectTarget",        "CastVFXCrust"};
    // A spell's number is its row's position, so this blank row takes 0 and "glow" becomes 1. A
    // row inserted further up would shift the numbers the tests cast by.
    spells.Row({"none", "", "", "", "", "", "", "", ""});
    spells.Row({"glow", "0", "0", "", "", "", "0", "0", "5"});
    spells.Row({"pull", "3", "1", "12.5", "8", "", "0", "0", "0"});
    spells.Row({"strike", "0", "0", "", "", "", "0", "1", "0"});
    // Cast as a style move this row ends in CreateStyleMoveEffect, whereas "strike", with
    // TargetType 0, ends in ResolveHit.
    spells.Row({"mark", "0", "0", "", "", "", "1", "0", "6"});
    // The range 10 is multiplied by the last argument of CastSpell: 1.5 gives a flight of 15.
    spells.Row({"bolt", "2", "0", "20", "10", "", "0", "0", "0"});
    return spells;
}

// The fighting code as the test sets it up; it records what the cast asked of it.
class RecordingCastServices : public ICastServices
{
public:
    // The animation of the move being played; at -1 the cast event stops before it asks for a
    // spell.
    int32_t GetQueueAnimation(const CCreature&) override { return m_nQueueAnimation; }
    int32_t GetMoveSpell(int32_t move, int32_t style) override
    {
        // Recorded so that a test can tell a move without a spell from a question that was not
        // asked.
        m_asked.push_back({move, style});
        return m_nMoveSpell;
    }
    bool GetMoveFlag(int32_t, int32_t) override { return m_bMoveFlag; }
    // Not 1, and not the 1.5 a test passes to CastSpell: "bolt" would reach 20 with this factor,
    // so the expected 15 shows that CastSpell goes by its argument.
    float GetStyleRangeScale(const CCreature&) override { return 2.0f; }
    void ResolveHit(CCreature&, uint32_t targetId, int32_t style, int32_t move) override
    {
        m_hits.push_back({targetId, style, move});
    }
    uint32_t FindNearestHostile(CCreature&) override { return m_idNearest; }
    CGameEffect* CreateStyleMoveEffect(int32_t, int32_t, bool flagged) override
    {
        m_bEffectFlagged = flagged;
        // The effect is handed to the caller. m_pEffect only watches it, and nothing in this class
        // deletes it.
        m_pEffect = new CGameEffect(1);
        m_pEffect->m_fDuration = -1.0f;
        // Type 17 waits for its expiry, so the effect stays on the list it arrives on.
        m_pEffect->m_nType = 17;
        return m_pEffect;
    }
    void OnStyleMoveLanded(CCreature&, uint32_t targetId, int32_t, int32_t) override { m_idLanded = targetId; }
    bool SetupProjectile(CProjectile& projectile, const CCastFlight& flight) override
    {
        m_flights.push_back(flight);
        // Only the id is kept, because a projectile refused with false goes back to the pool after
        // this call. ProjectileLives looks the id up afresh instead of following a stale pointer.
        m_idProjectile = projectile.GetObjectId();
        return m_bFlies;
    }

    struct Hit
    {
        uint32_t target;
        int32_t style;
        int32_t move;
    };
    int32_t m_nQueueAnimation = -1;
    int32_t m_nMoveSpell = 0;
    bool m_bMoveFlag = false;
    bool m_bFlies = false;
    uint32_t m_idNearest = kInvalidObjectId;
    bool m_bEffectFlagged = false;
    CGameEffect* m_pEffect = nullptr;
    uint32_t m_idLanded = kInvalidObjectId;
    uint32_t m_idProjectile = kInvalidObjectId;
    std::vector<std::pair<int32_t, int32_t>> m_asked;
    std::vector<Hit> m_hits;
    std::vector<CCastFlight> m_flights;
};

// Two modelled creatures 4 units apart on the x axis, with the spell and crust tables loaded and
// the recording services in place of the fighting code. A test sets the services' answers, casts,
// and then reads what was recorded.
class CreatureCastTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        m_rules = std::make_unique<ScopedRulesTables>(m_dir.Join("override"));
        m_rules->Put(13, SpellTable());
        m_rules->Put(37, PlainCrustTable());
        // Comes after both Put calls, so that the loaded rules contain the spell and crust rows.
        m_rules->Load();
        // Room for projectiles in the area: casting spell 2 or 5 takes one, even when the services
        // then refuse the flight.
        ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeProjectile, 0, 0));
        SetCastServices(&m_services);
        m_pCaster = ModelledCreature(0);
        m_pTarget = ModelledCreature(1);
        m_pCaster->SetPosition(Vector{0.0f, 0.0f, 0.0f}, 0);
        m_pTarget->SetPosition(Vector{4.0f, 0.0f, 0.0f}, 0);
        // Crusts are reached through static calls and not held by the fixture, so one left by an
        // earlier test could answer a Find here.
        CCrustEffect::ClearAll();
    }
    void TearDown() override
    {
        CCrustEffect::ClearAll();
        // The services are a member of this fixture; the pointer set in SetUp would dangle once
        // the test object is gone.
        SetCastServices(nullptr);
        // The rules go back to the application's while it still has them.
        m_rules.reset();
        CreatureFixture::TearDown();
    }

    // An ActionCastSpellObject of the spell at the object, as the queue hands it over.
    static std::unique_ptr<CAIAction> CastAction(int32_t spell, uint32_t targetId)
    {
        auto pAction = std::make_unique<CAIAction>();
        pAction->m_nActionId = AI_ACTION_CAST_SPELL_OBJECT;
        // Only slots 0 and 1 are filled, the spell and its target. A cast queued by
        // AddCastSpellAction also carries a float in slot 2 and a number in slot 5.
        CGameObject_AI::SetActionParameter(pAction.get(), 0, AI_PARAM_INT, &spell);
        CGameObject_AI::SetActionParameter(pAction.get(), 1, AI_PARAM_OBJECT, &targetId);
        return pAction;
    }
    // Whether the projectile the last cast took from the pool is still in play.
    bool ProjectileLives() const { return GameObjectServices::FindObject(m_services.m_idProjectile) != nullptr; }

    std::unique_ptr<ScopedRulesTables> m_rules;
    RecordingCastServices m_services;
    CCreature* m_pCaster = nullptr;
    CCreature* m_pTarget = nullptr;
};

TEST_F(CreatureCastTest, TheCastActionCastsAtAnExistingTargetAndASpellWithoutProjectileOnlyGlows)
{
    const uint32_t target = m_pTarget->GetObjectId();
    m_pCaster->SetFlagBits(OBJECT_FLAG_ACTIVE, 1); // crusts are worn only by active creatures
    auto pAction = CastAction(1, target);
    EXPECT_EQ(m_pCaster->AIActionCastSpellObject(pAction.get()), AI_ACTION_DONE);
    EXPECT_NE(CCrustEffect::Find(m_pCaster->GetObjectId(), 5), nullptr);
    EXPECT_EQ(m_pCaster->m_nCastCrustRow, 5);
    EXPECT_EQ(m_pCaster->m_nLastSpellRow, 1);
    EXPECT_EQ(m_pCaster->m_idLastSpellTarget, target);
    EXPECT_TRUE(m_services.m_hits.empty()) << "a cast of no style move resolves nothing";

    auto pNobody = CastAction(1, kInvalidObjectId);
    EXPECT_EQ(m_pCaster->AIActionCastSpellObject(pNobody.get()), AI_ACTION_FAILED);
    // Unlike the invalid id above, this one looks like an ordinary id but belongs to no object, so
    // the lookup itself has to fail.
    auto pGone = CastAction(1, 0x7FFF0000u);
    EXPECT_EQ(m_pCaster->AIActionCastSpellObject(pGone.get()), AI_ACTION_FAILED);
    // Kept for last because the caster stays dying; the cast that succeeded at the start now fails
    // with the same arguments.
    m_pCaster->SetStatus(CCreature::kStatusDying, 1, -1, 2.0f);
    auto pDying = CastAction(1, target);
    EXPECT_EQ(m_pCaster->AIActionCastSpellObject(pDying.get()), AI_ACTION_FAILED);
}

TEST_F(CreatureCastTest, AProjectileFliesAsTheTableSaysAndOneThatCannotFlyIsGivenBack)
{
    const uint32_t caster = m_pCaster->GetObjectId();
    const uint32_t target = m_pTarget->GetObjectId();
    // Slot 1, move 7, spell 5 and projectile row 2 all differ, so a field filled from the wrong
    // argument would show.
    m_pCaster->CastSpell(5, target, 1, 7, 1.5f);
    ASSERT_EQ(m_services.m_flights.size(), 1u);
    // A reference into the vector: later casts append to it and may move its elements, so bolt
    // must be read before the next CastSpell.
    const CCastFlight& bolt = m_services.m_flights[0];
    EXPECT_EQ(bolt.m_nProjectileRow, 2);
    EXPECT_EQ(bolt.m_idSource, caster);
    EXPECT_EQ(bolt.m_idTarget, target);
    EXPECT_EQ(bolt.m_nStyleSlot, 1);
    EXPECT_EQ(bolt.m_nMoveIndex, 7);
    EXPECT_EQ(bolt.m_nSpell, 5);
    EXPECT_FLOAT_EQ(bolt.m_fSpeed, 20.0f);
    EXPECT_FLOAT_EQ(bolt.m_fRange, 15.0f) << "the range times the caller's scale";
    EXPECT_FALSE(ProjectileLives()) << "a projectile that cannot fly goes back to the pool";
    EXPECT_EQ(m_pCaster->m_nLastSpellRow, -1) << "only casts without a projectile are recorded";

    // Swapped: it flies from the target, whose block a flagged move (or status 61) breaks.
    struct Case
    {
        const char* what;
        bool moveFlag;
        bool status61;
        bool breaks;
    };
    for (const Case& c : {Case{"plain move", false, false, false}, Case{"flagged move", true, false, true},
                          Case{"caster with status 61", false, true, true}})
    {
        SCOPED_TRACE(c.what);
        m_services.m_bMoveFlag = c.moveFlag;
        m_pCaster->SetStatus(kStatusMoveFlag, c.status61 ? 1 : 0, -1, 2.0f);
        // Set anew in each round, since a round that breaks the block leaves the target without
        // it. The move flag and status 61 are likewise written both ways, so no round inherits
        // them.
        m_pTarget->SetStatus(kStatusBlocking, 1, -1, 2.0f);
        m_pCaster->CastSpell(2, target, 0, 3, 1.0f);
        EXPECT_EQ(m_services.m_flights.back().m_idSource, target);
        EXPECT_EQ(m_services.m_flights.back().m_idTarget, caster);
        EXPECT_EQ(m_pTarget->HasStatus(kStatusBlocking), !c.breaks);
    }

    // From here the services accept the flight. Each cast overwrites the recorded id, so the check
    // below is about this projectile alone.
    m_services.m_bFlies = true;
    m_pCaster->CastSpell(5, target, -1, -1, 1.0f);
    EXPECT_TRUE(ProjectileLives());
}

TEST_F(CreatureCastTest, AStyleMoveCastResolvesAHitOrLandsItsEffect)
{
    const uint32_t caster = m_pCaster->GetObjectId();
    const uint32_t target = m_pTarget->GetObjectId();
    // A hit without a target goes to the nearest hostile when the spell picks one.
    m_services.m_idNearest = target;
    // Spell 3 has SelectTarget 1, so the invalid id is replaced by FindNearestHostile's answer,
    // while slot 2 and move 9 reach ResolveHit unchanged.
    m_pCaster->ApplySpellToTarget(3, kInvalidObjectId, 2, 9);
    ASSERT_EQ(m_services.m_hits.size(), 1u);
    EXPECT_EQ(m_services.m_hits[0].target, target);
    EXPECT_EQ(m_services.m_hits[0].style, 2);
    EXPECT_EQ(m_services.m_hits[0].move, 9);
    // The target is valid this time, so only the slot of -1 can keep the count at 1.
    m_pCaster->ApplySpellToTarget(3, target, -1, 9);
    EXPECT_EQ(m_services.m_hits.size(), 1u) << "no style slot, no style move";

    // The effect of a style move: made by the caster, about the target, applied to the caster.
    m_pCaster->SetStatus(kStatusMoveFlag, 1, -1, 2.0f);
    // The caster is not in play here: the effect is made to stay rather than be dropped on arrival.
    g_bForcedEffectApplication = 1;
    m_pCaster->ApplySpellToTarget(4, target, 2, 9);
    // The switch is global; it goes back at once so that later effects, in this test or another,
    // are not forced as well.
    g_bForcedEffectApplication = 0;
    ASSERT_NE(m_services.m_pEffect, nullptr);
    bool applied = false;
    for (int32_t i = 0; i < m_pCaster->GetEffects()->GetEffectCount(); ++i)
        applied = applied || m_pCaster->GetEffects()->GetEffectAt(i) == m_services.m_pEffect;
    // An assert, because the checks below read through m_pEffect, and an effect that was not taken
    // onto the list may already be gone.
    ASSERT_TRUE(applied) << "the effect goes on the caster";
    EXPECT_TRUE(m_services.m_bEffectFlagged) << "status 61 flags the move";
    EXPECT_EQ(m_services.m_pEffect->m_nCreator, caster);
    EXPECT_EQ(m_services.m_pEffect->m_aObjects[0], target);
    EXPECT_EQ(m_services.m_pEffect->m_aObjects[1], caster);
    EXPECT_EQ(m_services.m_idLanded, target);
}

TEST_F(CreatureCastTest, TheCastEventCastsTheSpellOfThePlayingMoveAndSpendsABorrowedStyle)
{
    m_pCaster->m_Targeting.SetTargetId(m_pTarget->GetObjectId());
    m_pCaster->m_nCurrentStyleIndex = 2;
    // The services still answer -1 for the queue's animation, and the same -1 comes back.
    EXPECT_EQ(m_pCaster->OnCastAnimationEvent("Cast"), -1) << "nothing plays: nothing to cast";
    EXPECT_TRUE(m_services.m_asked.empty());

    m_services.m_nQueueAnimation = 14;
    m_services.m_nMoveSpell = 4;
    m_pCaster->m_bTempStyleActive = 1;
    m_pCaster->m_nTempStyleUses = 2;
    EXPECT_EQ(m_pCaster->OnCastAnimationEvent("Cast"), 4);
    ASSERT_EQ(m_services.m_asked.size(), 1u);
    // The pair holds the animation from the queue and the caster's current style index, set to 2
    // above.
    EXPECT_EQ(m_services.m_asked[0], (std::pair<int32_t, int32_t>{14, 2}));
    EXPECT_EQ(m_services.m_idLanded, m_pTarget->GetObjectId()) << "cast at the current target";
    EXPECT_EQ(m_pCaster->m_nCastCrustRow, 6);
    EXPECT_EQ(m_pCaster->m_nTempStyleUses, 1);
    // Of the two uses the first cast left 1. This one takes the last, and the counter becomes -10
    // rather than 0.
    EXPECT_EQ(m_pCaster->OnCastAnimationEvent("Cast"), 4);
    EXPECT_EQ(m_pCaster->m_nTempStyleUses, -10) << "the last use spends the borrowed style";

    // A move still plays, so the answer is now 0 and not the -1 of an idle queue.
    m_services.m_nMoveSpell = 0;
    EXPECT_EQ(m_pCaster->OnCastAnimationEvent("Cast"), 0) << "a move without a spell casts nothing";
}

TEST_F(CreatureCastTest, ACastIsQueuedOnlyAtACreatureOfTheCastersAreaWhileItsAIActs)
{
    const uint32_t target = m_pTarget->GetObjectId();
    EXPECT_EQ(m_pCaster->AddCastSpellAction(1, kInvalidObjectId, 0), 0);
    // The area is a real object, so this refusal depends on its kind and not on a missing id.
    EXPECT_EQ(m_pCaster->AddCastSpellAction(1, Area()->GetObjectId(), 0), 0) << "not a creature";
    m_pCaster->GetAI()->SetAIActive(0);
    // The same arguments succeed once the AI is active again, which leaves the switch as the sole
    // cause of this 0.
    EXPECT_EQ(m_pCaster->AddCastSpellAction(1, target, 3), 0);
    m_pCaster->GetAI()->SetAIActive(1);
    ASSERT_EQ(m_pCaster->AddCastSpellAction(1, target, 3), 1);

    // The action is only looked at and stays in the queue. Its being at the head also shows that
    // the refused casts put nothing before it.
    CAIAction* pQueued =
        static_cast<CAIAction*>(m_pCaster->GetAI()->GetActionQueue().GetHeadPosition()->data);
    EXPECT_EQ(pQueued->m_nActionId, AI_ACTION_CAST_SPELL_OBJECT);
    EXPECT_EQ(pQueued->GetIntParameter(0), 1);
    EXPECT_EQ(pQueued->GetObjectIdParameter(1), target);
    EXPECT_FLOAT_EQ(pQueued->GetFloatParameter(2), 4.0f);
    // Slot 5 carries the last argument of AddCastSpellAction, the 3 passed above.
    EXPECT_EQ(pQueued->GetIntParameter(5), 3);
}

// A creature animation base whose body is a small rig that fires events.
class CastRigAnimBase : public CCreatureAnimBase
{
public:
    // Only the body slot has a model; for the others the creature gets null.
    Gob* GetModel(uint8_t slot) override { return slot == CANIMBASE_CREATURE_BODY ? m_rig.Get() : nullptr; }
    vesktest::AnimRig m_rig;
};

TEST_F(CreatureCastTest, TheBodyModelCarriesTheCastEventToTheCreatureOnceHoweverOftenItIsRegistered)
{
    auto pOwnBase = std::make_unique<CastRigAnimBase>();
    // Fetched before the base is handed over. Moving the unique_ptr does not move the base or the
    // rig inside it, so pBody stays valid while the creature keeps this base.
    Gob* pBody = pOwnBase->GetModel(CANIMBASE_CREATURE_BODY);
    m_pCaster->SetAnimBase(std::move(pOwnBase));
    m_pCaster->m_Targeting.SetTargetId(m_pTarget->GetObjectId());
    m_services.m_nQueueAnimation = 14;
    m_services.m_nMoveSpell = 1;

    m_pCaster->RegisterAnimationEvents();
    m_pCaster->RegisterAnimationEvents();
    // Six after two registrations, not twelve: the second replaces or skips the first's listeners.
    // With doubled listeners the one "Cast" below would ask for the spell twice.
    EXPECT_EQ(pBody->m_aAnimationListeners.count, 6);
    EXPECT_EQ(m_pCaster->m_bStarEventSet, 1);
    pBody->FireEvent("Cast", 0);
    EXPECT_EQ(m_services.m_asked.size(), 1u);
    EXPECT_EQ(m_pCaster->m_nLastSpellRow, 1);

    m_pCaster->RemoveCombatAnimationEvents();
    EXPECT_EQ(pBody->m_aAnimationListeners.count, 0);
    // With the listeners gone the same event reaches nobody, so the count of questions stays at 1.
    pBody->FireEvent("Cast", 0);
    EXPECT_EQ(m_services.m_asked.size(), 1u);
}

} // namespace

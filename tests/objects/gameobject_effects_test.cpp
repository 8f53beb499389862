// Tests of the effects part: whether an effect takes hold, delays, expiry and pulses on the world clocks,
// replacement of exclusive temporary effects, removal, the creators' target lists, and saving.

#include "objects/gameobject_effects.h"

#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/worldtimer.h"
#include "world/artplaceable.h"

#include "objects/gameobject_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{

// Answers the effects part's calls as a test sets them (per effect type) and records them.
class ScriptedHandler : public CEffectListHandlerBase
{
public:
    // A record holds copies of the id and type, not pointers, so it can still be read after the
    // effect or its owner is gone. Only applies fill in loading; removals and pulses record 0.
    struct Call
    {
        std::string what;
        uint32_t objectId;
        uint16_t type;
        int32_t loading;
    };

    void Initialize() override {}
    // The call is recorded before the hook runs, so an apply nested inside the hook shows up after
    // its outer one. The fallback answer 0 leaves the effect listed, while 1 means it completed at
    // once and is not kept.
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading) override
    {
        m_aCalls.push_back({"apply", pObject->GetObjectId(), pEffect->m_nType, loading});
        if (m_onApply)
            m_onApply(pObject, pEffect);
        // The type is read again after the hook, so the record must still be alive here even if
        // the hook stripped the effect from its owner.
        return Answer(m_applyAnswers, pEffect->m_nType, 0);
    }
    // The fallback 1 lets the effect go. The tests use 0 and 2 as refusals, after which the effect
    // stays listed.
    int32_t OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect) override
    {
        m_aCalls.push_back({"remove", pObject->GetObjectId(), pEffect->m_nType, 0});
        return Answer(m_removeAnswers, pEffect->m_nType, 1);
    }
    // The fallback 0 lets the effect go on pulsing; an answer of 1 ends it.
    int32_t OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect) override
    {
        m_aCalls.push_back({"pulse", pObject->GetObjectId(), pEffect->m_nType, 0});
        if (m_onPulse)
            m_onPulse(pObject, pEffect);
        return Answer(m_pulseAnswers, pEffect->m_nType, 0);
    }

    // Counts calls of one kind over all objects and effect types since the record was last
    // cleared, so a test with several owners must clear it in between.
    int Count(const std::string& what) const
    {
        int count = 0;
        for (const Call& call : m_aCalls)
            count += call.what == what ? 1 : 0;
        return count;
    }

    // A type without an entry gets the fallback its method passes to Answer: 0 for applies, 1 for
    // removals, 0 for pulses.
    std::map<uint16_t, int32_t> m_applyAnswers, m_removeAnswers, m_pulseAnswers;
    // Run inside the apply and pulse calls, before the answer: nested applies, deaths.
    std::function<void(CGameObject*, CGameEffect*)> m_onApply, m_onPulse;
    std::vector<Call> m_aCalls;

private:
    // Looks the type up with find rather than operator[], which would insert a 0 and so turn a
    // removal's fallback of 1 into a refusal.
    static int32_t Answer(const std::map<uint16_t, int32_t>& answers, uint16_t type, int32_t fallback)
    {
        auto found = answers.find(type);
        return found != answers.end() ? found->second : fallback;
    }
};

// A plain object with an effects part that resists at a set strength.
class ResistingObject : public CGameObject
{
public:
    explicit ResistingObject(uint32_t resistance = 0, int32_t immune = 0) : m_nResistance(resistance), m_bImmune(immune)
    {
        // Called from the body, when m_Effects is constructed and GetEffects already resolves to
        // the override below; neither is true while the base constructor runs.
        BindParts();
        m_nObjectId = 0x48000001u; // a placeable's id outside the registry
        // An inactive owner turns away effects that are not forced, so the object has to be active
        // before a test applies anything.
        SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }
    // Remove runs here because m_Effects and this class's overrides still exist in this
    // destructor, but no longer in the base one.
    ~ResistingObject() override { Remove(); }
    CGameObject_Effects* GetEffects() override { return &m_Effects; }
    int CreateBlueprint() override { return 1; }
    // Gives the same strength for whatever effect is asked about, and reports immunity separately
    // through the pointer, so a test can set the two independently.
    uint32_t GetEffectResistance(int32_t, int32_t, uint32_t, int32_t* pImmune) override
    {
        *pImmune = m_bImmune;
        return m_nResistance;
    }

    uint32_t m_nResistance;
    int32_t m_bImmune;
    CGameObject_Effects m_Effects;
};

// A creature that resists everything below 100 (immune when asked).
class ResistingCreature : public CCreature
{
public:
    explicit ResistingCreature(int32_t immune) : CCreature(0x10000100u), m_bImmune(immune)
    {
        SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    }
    uint32_t GetEffectResistance(int32_t, int32_t, uint32_t, int32_t* pImmune) override
    {
        *pImmune = m_bImmune;
        return 100;
    }
    int32_t m_bImmune;
};

// At(ms) counts from this start, so At(2001) puts the clocks at 3001 ms of day 1, and expected
// expiry times must include kStartMs.
constexpr uint32_t kStartDay = 1;
constexpr uint32_t kStartMs = 1000;

// Whether the resisting creatures the pool makes next are immune.
int32_t g_bNextResistingImmune = 0;

// Crust rows with no models: crusts are made only from rows of the crust table.
std::string PlainCrustTableText()
{
    // The rows run from r0 to r199, so crust 185, which the resistance test looks for, has a row
    // to be made from.
    vesktest::TwoDATable table;
    table.columns = {"Label"};
    for (int row = 0; row < 200; ++row)
        table.Row({"r" + std::to_string(row)});
    return vesktest::Build2DAText(table);
}

class EffectsTest : public objtest::AIWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        // Key 37 supplies the crust rows. Without them no crust could be made, and the case that
        // expects one would fail.
        return {{ITEM_TABLE_INDEX, objtest::ItemTableText()}, {37, PlainCrustTableText()}};
    }

    void SetUp() override
    {
        // The base set-up has to come first, since m_pServices is used from the next line on.
        AIWorldTest::SetUp();
        // The focus timer must exist before At sets its calendar.
        m_pServices->m_FocusTimer.Create();
        At(0);
        m_pHandler = new ScriptedHandler;
        // The master hands back the handler it held, which is deleted here. The new one stays with
        // the master, so m_pHandler is only borrowed and the fixture does not delete it.
        delete m_pServices->m_AIMaster->ReplaceEffectListHandler(m_pHandler);
        // The pools below get their objects from this maker, so it must be set before they are
        // allocated.
        SetGameObjectMaker(&objtest::MakeWorldObject);
        MakeActiveArea();
        // Four creatures fill indices 0 to 3, which is as far as the tests reach; a test that
        // needs a fifth must raise this number.
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 4, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        // This flag and the crusts are global state that outlives a test, so they are reset both
        // before and after each one.
        g_bForcedEffectApplication = 0;
        CCrustEffect::ClearAll();
    }

    void TearDown() override
    {
        AIWorldTest::TearDown();
        g_bForcedEffectApplication = 0;
        CCrustEffect::ClearAll();
    }

    // Both world clocks read `ms` milliseconds after the start.
    void At(uint32_t ms)
    {
        // Only the clocks move here. Nothing expires, pulses or comes out of its delay until the
        // test calls Update on the effects part.
        m_pServices->m_FocusTimer->SetCalendar(kStartDay, kStartMs + ms, false);
        m_pServices->m_GameTimer->SetCalendar(kStartDay, kStartMs + ms, false);
    }

    CCreature* Creature(uint32_t index)
    {
        CGameObject* object = Campaign()->GetSlotObject(kObjectTypeCreature, index);
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    // Does not check for an empty slot, so the index must lie within the allocated pool. The flag
    // is needed because an inactive creature would turn the effects away.
    CCreature* ActiveCreature(uint32_t index)
    {
        CCreature* creature = Creature(index);
        creature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        return creature;
    }
    CPlayerCreature* Player()
    {
        CGameObject* object = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0);
        return object != nullptr ? object->AsPlayerCreature() : nullptr;
    }

    // The tests hand each record made here to ApplyEffect and do not delete it themselves. A test
    // that needs the id after a step that may drop the effect copies it first.
    static CGameEffect* NewEffect(uint16_t type, int32_t durationType, float duration = 5.0f,
                                  uint32_t creator = OBJECT_INVALID)
    {
        CGameEffect* pEffect = new CGameEffect(1);
        pEffect->m_nType = type;
        pEffect->SetDurationType(durationType);
        pEffect->m_fDuration = duration;
        pEffect->SetCreator(creator);
        return pEffect;
    }

    // Gives the types in list order, which lets one comparison check both content and order.
    // Delayed and pending effects are not in this list and have their own counts.
    static std::vector<int> Types(const CGameObject_Effects* pEffects)
    {
        std::vector<int> types;
        for (int32_t i = 0; i < pEffects->GetEffectCount(); ++i)
            types.push_back(pEffects->GetEffectAt(i)->m_nType);
        return types;
    }

    ScriptedHandler* m_pHandler = nullptr;
};

// ---- Whether an effect takes hold ---------------------------------------------------------------------

TEST_F(EffectsTest, InactiveResistedOrForcedOwnersDecideWhetherTheEffectTakesHold)
{
    struct Case
    {
        const char* name;
        bool active;
        int32_t forced;
        uint32_t resistance;
        uint32_t damage;
        // Makes the owner itself the creator, which lifts resistance: the last case has damage 0
        // against resistance 10 and still takes hold.
        bool ownCreator;
        int expected;
    };
    // An effect is resisted when its damage is below the resistance: 9 against 10 is refused, 10
    // against 10 holds. The forced flag overrides both resistance and an inactive owner.
    const Case cases[] = {
        {"inactive", false, 0, 0, 0, false, 0},
        {"inactive, forced", false, 1, 0, 0, false, 1},
        {"resisted", true, 0, 10, 9, false, 0},
        {"resisted, forced", true, 1, 10, 9, false, 1},
        {"damage reaches resistance", true, 0, 10, 10, false, 1},
        {"own effects are never resisted", true, 0, 10, 0, true, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The handler is shared by all cases, so without this the apply count would add up from
        // one case to the next.
        m_pHandler->m_aCalls.clear();
        ResistingObject object(c.resistance);
        object.SetFlagBits(OBJECT_FLAG_ACTIVE, c.active ? 1 : 0);
        g_bForcedEffectApplication = c.forced;
        CGameEffect* pEffect = NewEffect(5, 2, 0.0f, c.ownCreator ? object.GetObjectId() : 0x10000003u);
        pEffect->m_nEffectiveDamage = c.damage;
        // One expected value serves all three checks: a refused effect returns 0, is not listed
        // and does not reach the handler. An accepted one stays listed because the handler's
        // fallback answer is 0.
        EXPECT_EQ(object.m_Effects.ApplyEffect(pEffect, 0, 0), c.expected);
        EXPECT_EQ(object.m_Effects.GetEffectCount(), c.expected);
        EXPECT_EQ(m_pHandler->Count("apply"), c.expected);
    }
}

TEST_F(EffectsTest, CreatureBlockAndDyingStatusesDecideWhatHolds)
{
    CCreature* creature = ActiveCreature(0);
    CGameObject_Effects* effects = creature->GetEffects();

    // Status 17 is the block. The first hostile effect carries m_bKeepBlockEffect and leaves it
    // standing; the second differs only in lacking that flag, and ends it.
    creature->SetStatus(17, 1, -1, 2.0f);
    CGameEffect* keepsBlock = NewEffect(5, 2, 0.0f, Creature(1)->GetObjectId());
    keepsBlock->SetHostile(1);
    keepsBlock->m_bKeepBlockEffect = 1;
    effects->ApplyEffect(keepsBlock, 0, 0);
    EXPECT_TRUE(creature->HasStatus(17));
    CGameEffect* hostile = NewEffect(5, 2, 0.0f, Creature(1)->GetObjectId());
    hostile->SetHostile(1);
    EXPECT_EQ(effects->ApplyEffect(hostile, 0, 0), 1);
    EXPECT_FALSE(creature->HasStatus(17)); // a hostile hit breaks the block

    // Status 8 is the dying state. While it is set, type 5 is turned away, but types 4 and 11
    // still get through.
    creature->SetStatus(8, 1, -1, 2.0f);
    EXPECT_EQ(effects->ApplyEffect(NewEffect(5, 2), 0, 0), 0);
    EXPECT_EQ(effects->ApplyEffect(NewEffect(4, 2), 0, 0), 1);
    EXPECT_EQ(effects->ApplyEffect(NewEffect(11, 2), 0, 0), 1);
    // The two entries of type 5 come from the block steps above; had the dying creature accepted
    // its own, there would be three.
    EXPECT_EQ(Types(effects), (std::vector<int>{4, 5, 5, 11}));
}

TEST_F(EffectsTest, ResistedEffectOnACreatureShowsTheCrustUnlessImmuneBlockingOrType8)
{
    struct Case
    {
        const char* name;
        int32_t immune;
        bool blocking;
        uint16_t type;
        bool crust;
    };
    // The effect is refused in all four cases, so the crust is the only thing that tells them
    // apart. Immunity, a block and type 8 each suppress it on their own.
    const Case cases[] = {
        {"feedback", 0, false, 5, true},
        {"immune", 1, false, 5, false},
        {"blocking", 0, true, 5, false},
        {"type 8", 0, false, 8, false},
    };
    // The creatures stand in the registry: crusts are worn only by creatures in play.
    SetGameObjectMaker([](uint32_t type) -> CGameObject* {
        // The immunity is read when the creature is made, so the global must be set before the
        // pool is allocated.
        return type == kObjectTypeCreature ? new ResistingCreature(g_bNextResistingImmune)
                                           : objtest::MakeWorldObject(type);
    });
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The creature made below stands in the same slot as the last one, and a crust left under
        // the same id would be found as if it were its own.
        CCrustEffect::ClearAll();
        g_bNextResistingImmune = c.immune;
        CObjectStorageList* pool = Campaign()->GetList(kObjectTypeCreature);
        // Freeing the pool destroys its creatures, including those from SetUp, so pointers to them
        // must not be kept across this line.
        pool->Free();
        ASSERT_TRUE(pool->Allocate(0, kObjectTypeCreature, 1, 0));
        CCreature& creature = *Campaign()->GetSlotObject(kObjectTypeCreature, 0)->AsCreature();
        creature.SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        if (c.blocking)
            creature.SetStatus(17, 1, -1, 2.0f);
        EXPECT_EQ(creature.GetEffects()->ApplyEffect(NewEffect(c.type, 2, 0.0f, 0x10000003u), 0, 0), 0);
        EXPECT_EQ(CCrustEffect::Find(creature.GetObjectId(), 185) != nullptr, c.crust);
    }
    CCrustEffect::ClearAll();
}

// ---- Time: expiry, pulses, delays ---------------------------------------------------------------------

TEST_F(EffectsTest, TemporaryDurationTypesExpireAfterTheirDurationAndMinusOneNever)
{
    struct Case
    {
        int32_t durationType;
        float duration;
        // Zero means no override, in which case m_fDuration counts.
        float overrideDuration;
        bool listedAfter2001;
    };
    // Duration types 1, 5, 6 and 7 run out, while 0, 2 and 3 stay, as does a duration of -1. In
    // the last case the override moves the end from 2000 to 5000 ms, so the effect outlives the
    // check at 2001 but not the final one.
    const Case cases[] = {
        {1, 2.0f, 0.0f, false}, {6, 2.0f, 0.0f, false}, {5, 2.0f, 0.0f, false}, {7, 2.0f, 0.0f, false},
        {0, 2.0f, 0.0f, true},  {2, 2.0f, 0.0f, true},  {3, 2.0f, 0.0f, true},  {1, -1.0f, 0.0f, true},
        {1, 2.0f, 5.0f, true}, // the override duration wins
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "duration type " << c.durationType << ", " << c.duration);
        At(0);
        ResistingObject object;
        CGameEffect* pEffect = NewEffect(5, c.durationType, c.duration);
        pEffect->m_fOverrideDuration = c.overrideDuration;
        // With a period of 100 s no pulse falls due in the first two updates, so those checks see
        // expiry alone.
        pEffect->m_fPulsePeriod = 100.0f;
        object.m_Effects.ApplyEffect(pEffect, 0, 0);
        At(2000); // due exactly now: still there
        object.m_Effects.Update(0, 0);
        EXPECT_EQ(object.m_Effects.GetEffectCount(), 1);
        At(2001);
        object.m_Effects.Update(0, 0);
        EXPECT_EQ(object.m_Effects.GetEffectCount(), c.listedAfter2001 ? 1 : 0);
        At(100000000); // a day's worth of seconds later
        object.m_Effects.Update(0, 0);
        // The override case does not count as forever: its 5 s are long past at 100,000 s, so its
        // list must be empty by then.
        const bool forever = c.durationType == 0 || c.durationType == 2 || c.durationType == 3 || c.duration == -1.0f;
        EXPECT_EQ(object.m_Effects.GetEffectCount(), forever ? 1 : 0);
    }
}

// A pulse comes only when the clock is later than its due time, and the next one is counted from
// the moment it ran, not from when it was due. Type 6 is due at 0, pulses at 1, and is next due at
// 1001 rather than 1000.
TEST_F(EffectsTest, PulsingEffectsPulseOnTheirPeriodAndAPulseAnsweringOneEndsThem)
{
    ResistingObject object;
    CGameEffect* immediate = NewEffect(6, 7, 100.0f);
    immediate->m_fPulsePeriod = 1.0f;
    immediate->m_bImmediatePulse = 1;
    CGameEffect* periodic = NewEffect(7, 7, 100.0f);
    periodic->m_fPulsePeriod = 1.0f;
    object.m_Effects.ApplyEffect(immediate, 0, 0);
    object.m_Effects.ApplyEffect(periodic, 0, 0);

    // Counts one type's pulses, since both effects share the handler's record and Count would add
    // them together.
    auto pulses = [&](uint16_t type) {
        int count = 0;
        for (const auto& call : m_pHandler->m_aCalls)
            count += call.what == "pulse" && call.type == type ? 1 : 0;
        return count;
    };
    At(1);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(pulses(6), 1);
    EXPECT_EQ(pulses(7), 0);
    At(1001);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(pulses(6), 1); // next one due at 1001: not yet later
    EXPECT_EQ(pulses(7), 1);
    At(1002);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(pulses(6), 2);

    // Type 7 last pulsed at 1001, so it is due again at 2001 and pulses at 2002. That pulse is
    // still counted, and its answer of 1 then takes the effect off the list.
    m_pHandler->m_pulseAnswers[7] = 1;
    At(2002);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(pulses(7), 2);
    // Type 6 pulsed at 1002 and is due again at 2002 exactly, so this update leaves it alone and
    // it remains listed.
    EXPECT_EQ(Types(&object.m_Effects), (std::vector<int>{6}));
}

// A damage-over-time pulse whose damage kills: the death strips every effect, the pulsing one among
// them, while its handler still runs and still writes to it, then answers 1.
TEST_F(EffectsTest, LethalDamageOverTimePulseIsClean)
{
    CCreature* creature = ActiveCreature(0);
    CGameObject_Effects* effects = creature->GetEffects();
    CGameEffect* dot = NewEffect(3, 5, 10.0f);
    dot->m_fPulsePeriod = 1.0f;
    effects->ApplyEffect(dot, 0, 0);
    // Listed before it, so visited after it in the same frame, and stripped by then.
    CGameEffect* other = NewEffect(2, 7, 10.0f);
    other->m_fPulsePeriod = 1.0f;
    // Duration type 7 keeps this effect out of the replacement that duration types 1 and 5 set
    // off, so both are listed when the pulse comes.
    effects->ApplyEffect(other, 0, 0);

    // Starts as true so that the check below fails if the pulse hook does not run at all.
    bool listedAfterDeath = true;
    // Type 13 stands for the damage. Answering 1 completes it at once, so it does not stay in the
    // list and cannot blur the final count of 0.
    m_pHandler->m_applyAnswers[13] = 1;
    m_pHandler->m_pulseAnswers[3] = 1;
    m_pHandler->m_onApply = [](CGameObject* pObject, CGameEffect* pEffect) {
        if (pEffect->m_nType == 13)
            pObject->RemoveAllEffects(); // the damage kills
    };
    m_pHandler->m_onPulse = [&](CGameObject* pObject, CGameEffect* pEffect) {
        if (pEffect->m_nType != 3)
            return;
        // This nested apply runs the apply hook, which strips the creature, so both effects are
        // off the list by the time it returns.
        creature->ApplyEffect(NewEffect(13, 0), 0, 0);
        listedAfterDeath = CEffectListHandler::IsEffectListed(pObject, pEffect);
        // The second meter step of the pulse, after the nested apply.
        pEffect->SetFloat(0, pEffect->GetFloat(0) + 1.0f);
    };

    At(1001);
    effects->Update(0, 0);
    EXPECT_FALSE(listedAfterDeath);
    EXPECT_EQ(effects->GetEffectCount(), 0);
    // Both effects were due at 1000, yet only type 3 pulsed: type 2 was stripped before its turn
    // and must not be reached through a stale place in the list.
    EXPECT_EQ(m_pHandler->Count("pulse"), 1);
    EXPECT_EQ(m_pHandler->Count("remove"), 2); // each stripped once; the pulse's answer finds nothing left
    // Two more seconds cover another period of both effects, so a pulse still scheduled for a
    // stripped effect would show up here.
    At(3001);
    effects->Update(0, 0);
    EXPECT_EQ(m_pHandler->Count("pulse"), 1);
}

TEST_F(EffectsTest, ExpiredPulsingEffectGoesWithoutAFinalPulse)
{
    ResistingObject object;
    CGameEffect* pEffect = NewEffect(6, 5, 1.0f);
    pEffect->m_fPulsePeriod = 0.5f;
    object.m_Effects.ApplyEffect(pEffect, 0, 0);
    // By now both the first pulse, due at 500, and the expiry, due at 1000, have passed. Expiry
    // wins, so the handler gets no pulse for the missed time.
    At(5000);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(object.m_Effects.GetEffectCount(), 0);
    EXPECT_EQ(m_pHandler->Count("pulse"), 0);
}

TEST_F(EffectsTest, DelayedEffectAppliesOnceItsDueTimeHasPassedAndExpiresFromThere)
{
    ResistingObject object;
    CGameEffect* pEffect = NewEffect(5, 1, 3.0f);
    pEffect->m_fDelay = 2.5f;
    // The answer is 1 although the effect is only queued: it means the effect was accepted, not
    // that it has taken hold. The handler hears nothing until the delay is over.
    EXPECT_EQ(object.m_Effects.ApplyEffect(pEffect, 0, 0), 1);
    EXPECT_EQ(object.m_Effects.GetDelayedCount(), 1);
    EXPECT_EQ(object.m_Effects.GetEffectCount(), 0);
    EXPECT_EQ(m_pHandler->Count("apply"), 0);

    // 2500 is exactly the due time, and as with expiry the clock must be past it, so the effect
    // still waits.
    At(2500);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(object.m_Effects.GetDelayedCount(), 1);
    At(2501);
    object.m_Effects.Update(0, 0);
    EXPECT_EQ(object.m_Effects.GetDelayedCount(), 0);
    ASSERT_EQ(object.m_Effects.GetEffectCount(), 1);
    ASSERT_EQ(m_pHandler->Count("apply"), 1);
    uint32_t day = 0;
    uint32_t ms = 0;
    object.m_Effects.GetEffectAt(0)->GetExpiry(day, ms);
    EXPECT_EQ(day, kStartDay);
    // The duration counts from the update that applied the effect, not from the call or the due
    // time: 1000 + 2501 + 3000 gives 6501, where the due time would give 6500.
    EXPECT_EQ(ms, kStartMs + 2501 + 3000);
    EXPECT_EQ(object.m_Effects.GetEffectAt(0)->m_fDelay, 0.0f);
}

TEST_F(EffectsTest, RemovingByIdDropsADelayedEffectOnlyWhenNoListedOneWentAndItIsNotKept)
{
    ResistingObject object;
    CGameEffect* pDelayed = NewEffect(5, 2);
    pDelayed->m_fDelay = 1.0f;
    // The id is copied before the record is handed over, because the removal below takes it off
    // the delayed list.
    const uint64_t id = pDelayed->m_nId;
    object.m_Effects.ApplyEffect(pDelayed, 0, 0);

    // The second argument of 1 keeps a delayed effect of this id in the queue.
    EXPECT_FALSE(object.m_Effects.RemoveEffectById(id, 1));
    EXPECT_EQ(object.m_Effects.GetDelayedCount(), 1);
    // The answer is false even though the delayed effect is dropped: it reports only whether a
    // listed effect went, so callers cannot use it to learn about the queue.
    EXPECT_FALSE(object.m_Effects.RemoveEffectById(id, 0));
    EXPECT_EQ(object.m_Effects.GetDelayedCount(), 0);
}

// ---- The list: order, replacement, completion ---------------------------------------------------------

TEST_F(EffectsTest, ListIsOrderedByTypeAndEqualTypesKeepTheirArrivalOrder)
{
    ResistingObject object;
    std::vector<uint64_t> fives;
    // The arrivals 5, 2, 5, 3, 5 must end as 2, 3, 5, 5, 5, with each new effect placed behind
    // those of its own type. The ids of the three fives show that their order held.
    for (uint16_t type : {5, 2, 5, 3, 5})
    {
        CGameEffect* pEffect = NewEffect(type, 2);
        if (type == 5)
            fives.push_back(pEffect->m_nId);
        object.m_Effects.ApplyEffect(pEffect, 0, 0);
    }
    EXPECT_EQ(Types(&object.m_Effects), (std::vector<int>{2, 3, 5, 5, 5}));
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(object.m_Effects.GetEffectAt(2 + i)->m_nId, fives[size_t(i)]);
}

TEST_F(EffectsTest, ExclusiveTemporaryEffectReplacesTheListedOnesOfDurationTypesOneAndFive)
{
    CCreature* creature = ActiveCreature(0);
    CGameObject_Effects* effects = creature->GetEffects();
    effects->ApplyEffect(NewEffect(2, 1), 0, 0);
    effects->ApplyEffect(NewEffect(9, 2), 0, 0);
    effects->ApplyEffect(NewEffect(4, 6), 0, 0);
    // Duration type 5 drives out the listed effect of duration type 1. Types 4 and 9 stay, because
    // their duration types, 6 and 2, are not exclusive.
    effects->ApplyEffect(NewEffect(3, 5), 0, 0); // replaces type 2
    EXPECT_EQ(Types(effects), (std::vector<int>{3, 4, 9}));
    // The replacement works the other way as well: a new effect of duration type 1 removes type 3,
    // which has duration type 5.
    effects->ApplyEffect(NewEffect(6, 1), 0, 0);
    EXPECT_EQ(Types(effects), (std::vector<int>{4, 6, 9}));

    // Type 1 never replaces, nor does anything while the no-replacement flag is set.
    effects->ApplyEffect(NewEffect(1, 1), 0, 0);
    effects->m_bNoReplacement = 1;
    effects->ApplyEffect(NewEffect(7, 5), 0, 0);
    // Type 6 has duration type 1 and would have gone twice over, but it survives the arrival of
    // type 1 and, under the flag, that of type 7.
    EXPECT_EQ(Types(effects), (std::vector<int>{1, 4, 6, 7, 9}));

    // On the player, effects of types 30, 33 and 34 survive.
    CGameObject_Effects* playerEffects = Player()->GetEffects();
    Player()->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
    // Without the flag, type 33 would drive out type 31 while the list is still being filled, and
    // the step under test would have nothing left to remove.
    playerEffects->m_bNoReplacement = 1;
    for (uint16_t type : {30, 31, 33, 34})
        playerEffects->ApplyEffect(NewEffect(type, 1), 0, 0);
    playerEffects->m_bNoReplacement = 0;
    // Of the four held effects, all of duration type 1, only type 31 is not spared, so it alone
    // makes way for type 35.
    playerEffects->ApplyEffect(NewEffect(35, 5), 0, 0);
    EXPECT_EQ(Types(playerEffects), (std::vector<int>{30, 33, 34, 35}));
}

TEST_F(EffectsTest, DurationOneApplyRemovesBothHeldExclusiveEffectsThroughTheirHandlers)
{
    CCreature* creature = ActiveCreature(0);
    CGameObject_Effects* effects = creature->GetEffects();
    // The flag lets types 2 and 12 stand side by side, which replacement would otherwise prevent,
    // so that a single apply finds two effects to remove.
    effects->m_bNoReplacement = 1;
    effects->ApplyEffect(NewEffect(2, 1), 0, 0);
    effects->ApplyEffect(NewEffect(12, 5), 0, 0);
    effects->ApplyEffect(NewEffect(4, 7), 0, 0);
    effects->m_bNoReplacement = 0;
    m_pHandler->m_aCalls.clear();

    // Both old effects must leave through the handler, in list order, before the new one is
    // applied. Type 4 has duration type 7 and is not touched.
    effects->ApplyEffect(NewEffect(5, 1), 0, 0);
    EXPECT_EQ(Types(effects), (std::vector<int>{4, 5}));
    ASSERT_EQ(m_pHandler->m_aCalls.size(), 3u);
    EXPECT_EQ(m_pHandler->m_aCalls[0].what + std::to_string(m_pHandler->m_aCalls[0].type), "remove2");
    EXPECT_EQ(m_pHandler->m_aCalls[1].what + std::to_string(m_pHandler->m_aCalls[1].type), "remove12");
    EXPECT_EQ(m_pHandler->m_aCalls[2].what + std::to_string(m_pHandler->m_aCalls[2].type), "apply5");
}

TEST_F(EffectsTest, EffectCompletedByItsHandlerIsNotKeptAndReplacesTheListedTypeOneEffectOfItsId)
{
    ResistingObject object;
    // An answer of 1 from the apply means the effect is finished. ApplyEffect still returns 1, but
    // nothing is added to the list.
    m_pHandler->m_applyAnswers[9] = 1;
    EXPECT_EQ(object.m_Effects.ApplyEffect(NewEffect(9, 2), 0, 0), 1);
    EXPECT_EQ(object.m_Effects.GetEffectCount(), 0);

    CGameEffect* listed = NewEffect(1, 2);
    const uint64_t id = listed->m_nId;
    object.m_Effects.m_bType1Replacement = 1;
    object.m_Effects.ApplyEffect(listed, 0, 1);
    EXPECT_EQ(object.m_Effects.m_bType1Replacement, 0); // cleared when an effect stays
    ASSERT_EQ(object.m_Effects.GetEffectCount(), 1);

    // The flag has to be set again, because the apply above cleared it when its effect stayed.
    object.m_Effects.m_bType1Replacement = 1;
    m_pHandler->m_applyAnswers[1] = 1;
    CGameEffect* replacement = NewEffect(1, 2);
    // Sharing the id is what ties the two together: the new effect completes at once, and the
    // listed one of the same type and id goes with it, leaving the list empty.
    replacement->m_nId = id;
    EXPECT_EQ(object.m_Effects.ApplyEffect(replacement, 0, 1), 1);
    EXPECT_EQ(object.m_Effects.GetEffectCount(), 0);
}

// ---- Removal and targets ------------------------------------------------------------------------------

TEST_F(EffectsTest, RemoveAllEffectsKeepsKeptTypesAndPassesOverARefusingHandler)
{
    CCreature* creature = ActiveCreature(0);
    CGameObject_Effects* effects = creature->GetEffects();
    m_pHandler->m_removeAnswers[20] = 0;
    // Adding 10 to the duration type gives types 10, 12, 13 and 14, so the types left at the end
    // show which duration types were kept.
    for (int32_t durationType : {0, 2, 3, 4})
        effects->ApplyEffect(NewEffect(uint16_t(10 + durationType), durationType), 0, 0);
    effects->ApplyEffect(NewEffect(20, 2), 0, 0);
    // Turned off beforehand so that the check below can see that removing all effects turns the AI
    // on again.
    creature->GetAI()->SetAIActive(0);

    creature->RemoveAllEffects();
    // Types 13 and 14 stay because of their duration types, 3 and 4. Type 20 has duration type 2
    // and stays only because its handler refused, without stopping the removal of the rest.
    EXPECT_EQ(Types(effects), (std::vector<int>{13, 14, 20}));
    // Index 2 is the refused type 20. Its mark must be cleared again, as must the creature's own
    // removing state, once the pass is over.
    EXPECT_FALSE(effects->GetEffectAt(2)->m_bRemoveInProgress);
    EXPECT_FALSE(creature->IsRemovingEffects());
    EXPECT_EQ(creature->GetAI()->GetAIActive(), 1);

    // Leaving play drops what stayed, so a reused slot starts clean.
    creature->Remove();
    // The handler still answers 0 for type 20 here, so leaving play empties the list whatever the
    // handler says.
    EXPECT_EQ(effects->GetEffectCount(), 0);
}

TEST_F(EffectsTest, CreatorKeepsATargetWhileAnyOfItsEffectsIsOnIt)
{
    CCreature* creator = ActiveCreature(0);
    CCreature* target = ActiveCreature(1);
    const uint32_t creatorId = creator->GetObjectId();
    CGameEffect* first = NewEffect(5, 2, 0.0f, creatorId);
    target->GetEffects()->ApplyEffect(first, 0, 0);
    target->GetEffects()->ApplyEffect(NewEffect(6, 2, 0.0f, creatorId), 0, 0);
    target->GetEffects()->ApplyEffect(NewEffect(7, 2, 0.0f, Creature(2)->GetObjectId()), 0, 0);
    // Two effects from the same creator give one entry, not two: the target list names objects,
    // not effects.
    ASSERT_EQ(creator->GetEffects()->GetTargetCount(), 1);
    EXPECT_EQ(creator->GetEffects()->GetTargetAt(0), target->GetObjectId());

    // Type 6 from the same creator is still on the target, so the entry must stay until that one
    // goes too.
    EXPECT_EQ(target->GetEffects()->RemoveEffect(first), 1);
    EXPECT_EQ(creator->GetEffects()->GetTargetCount(), 1);
    target->GetEffects()->RemoveEffectsByCreator(creatorId);
    EXPECT_EQ(Types(target->GetEffects()), (std::vector<int>{7}));
    EXPECT_EQ(creator->GetEffects()->GetTargetCount(), 0);
}

TEST_F(EffectsTest, RefusedRemovalLeavesTheEffectListedAndUnmarked)
{
    ResistingObject object;
    // The answer 2 is neither 0 nor 1. RemoveEffect passes it on unchanged, and RemoveEffectById
    // turns it into false.
    m_pHandler->m_removeAnswers[5] = 2;
    CGameEffect* pEffect = NewEffect(5, 2);
    pEffect->m_nSpellId = 44;
    object.m_Effects.ApplyEffect(pEffect, 0, 0);
    EXPECT_EQ(object.m_Effects.RemoveEffect(pEffect), 2);
    EXPECT_FALSE(object.m_Effects.RemoveEffectById(pEffect->m_nId, 0));
    ASSERT_EQ(object.m_Effects.GetEffectCount(), 1);
    // The pointer can still be read because the refused effect remains listed. A mark left behind
    // would make it look as if its removal were still under way.
    EXPECT_EQ(pEffect->m_bRemoveInProgress, 0);
    EXPECT_TRUE(object.m_Effects.HasEffectWithSpellId(44));
    // A spell id of -1 stands for none, so asking for it finds nothing.
    EXPECT_FALSE(object.m_Effects.HasEffectWithSpellId(-1));
    // In FindEffect a second argument of -1 leaves that criterion open, while 3 must match and
    // here does not.
    EXPECT_EQ(object.m_Effects.FindEffect(5, -1), pEffect);
    EXPECT_EQ(object.m_Effects.FindEffect(5, 3), nullptr);
}

// ---- Saving -------------------------------------------------------------------------------------------

TEST_F(EffectsTest, ListedEffectsSurviveASaveAndTakeHoldWhenTheLoadedCreatureIsActivated)
{
    CCreature* saved = ActiveCreature(0);
    CGameObject_Effects* effects = saved->GetEffects();
    CGameEffect* temporary = NewEffect(5, 1, 10.0f, Creature(3)->GetObjectId());
    temporary->m_nSpellId = 7;
    temporary->m_nRowIndex = 3;
    temporary->SetInteger(4, 99);
    const uint64_t temporaryId = temporary->m_nId;
    effects->ApplyEffect(temporary, 0, 0);
    effects->ApplyEffect(NewEffect(2, 3), 0, 0);
    CGameEffect* delayed = NewEffect(8, 2);
    // The delay keeps this effect out of the list, so the image should hold two effects, not
    // three.
    delayed->m_fDelay = 4.0f;
    effects->ApplyEffect(delayed, 0, 0);
    effects->m_nEffectListPosition = 3;

    int result = 0;
    const vesktest::Bytes image =
        objtest::SaveImage([&](CResGFF* gff, CResStruct* top) { return saved->Save(gff, top); }, &result);
    ASSERT_EQ(result, 1);

    CCreature* loaded = Creature(2);
    const uint32_t loadedId = loaded->GetObjectId();
    ASSERT_EQ(objtest::LoadImage(image, [&](CResGFF* gff, CResStruct* top) { return loaded->Load(gff, top); }), 1);
    // Must follow Load and precede activation: the creator records its target by id, and the check
    // at the end expects this creature's own.
    loaded->SetObjectId(loadedId); // the struct carries the saved creature's id
    CGameObject_Effects* loadedEffects = loaded->GetEffects();
    EXPECT_EQ(loadedEffects->m_nEffectListPosition, 3);
    // Loaded effects wait as pending and do not reach the handler until the creature is activated.
    EXPECT_EQ(loadedEffects->GetPendingCount(), 2); // the delayed effect is not saved
    EXPECT_EQ(loadedEffects->GetEffectCount(), 0);

    m_pHandler->m_aCalls.clear();
    loaded->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    loaded->Activate();
    EXPECT_EQ(loadedEffects->GetPendingCount(), 0);
    ASSERT_EQ(Types(loadedEffects), (std::vector<int>{2, 5}));
    // The handler must be told that these applies come from a load, so that it can tell them from
    // new effects.
    for (const auto& call : m_pHandler->m_aCalls)
        EXPECT_EQ(call.loading, 1);
    const CGameEffect* back = loadedEffects->GetEffectAt(1);
    EXPECT_EQ(back->m_nId, temporaryId);
    EXPECT_EQ(back->GetDurationType(), 1);
    // The clocks have not moved since the effect was applied, so the whole 10 s are left and the
    // saved duration is unchanged.
    EXPECT_EQ(back->m_fDuration, 10.0f);
    EXPECT_EQ(back->m_nSpellId, 7);
    EXPECT_EQ(back->m_nRowIndex, 3);
    EXPECT_EQ(back->GetInteger(4), 99);
    EXPECT_EQ(loadedEffects->GetEffectAt(0)->GetDurationType(), 3);
    // The creator learns of its new target.
    CGameObject_Effects* creatorEffects = Creature(3)->GetEffects();
    // The creator now has two targets: the saved creature, still in play at index 0, and the
    // loaded one behind it.
    ASSERT_EQ(creatorEffects->GetTargetCount(), 2);
    EXPECT_EQ(creatorEffects->GetTargetAt(1), loadedId);
}

// A load gives back what was saved: the time each effect had left, and every effect, also two that only
// coexisted because the second came without replacement, and also on an owner that would now resist them.
TEST_F(EffectsTest, LoadedEffectsComeBackWithTheTimeTheyHadLeftAndAllOfThem)
{
    ResistingObject saved;
    saved.m_Effects.ApplyEffect(NewEffect(5, 1, 100.0f), 0, 0);
    // Set after the first apply and before the second, since both have duration type 1 and type 6
    // would otherwise drive out type 5.
    saved.m_Effects.m_bNoReplacement = 1;
    saved.m_Effects.ApplyEffect(NewEffect(6, 1, 100.0f), 0, 0);
    ASSERT_EQ(Types(&saved.m_Effects), (std::vector<int>{5, 6}));
    At(60000); // 40 s left
    int result = 0;
    const vesktest::Bytes image = objtest::SaveImage(
        [&](CResGFF* gff, CResStruct* top) { return saved.m_Effects.Save(gff, top); }, &result);
    ASSERT_EQ(result, 1);

    for (uint32_t resistance : {0u, 100u})
    {
        SCOPED_TRACE(resistance);
        // The previous round left the clocks at 100001, so they must go back to the moment of
        // saving before the next load.
        At(60000);
        ResistingObject loaded(resistance);
        auto load = [&](CResGFF* gff, CResStruct* top) { return loaded.m_Effects.Load(gff, top); };
        ASSERT_EQ(objtest::LoadImage(image, load), 1);
        m_pHandler->m_aCalls.clear();
        loaded.m_Effects.ApplyPendingEffects();
        EXPECT_EQ(m_pHandler->Count("apply"), 2);
        EXPECT_EQ(Types(&loaded.m_Effects), (std::vector<int>{5, 6}));
        // 40 s after the load at 60000 is exactly the end, so both effects are still there, and
        // one millisecond later they are gone. Had the full 100 s started afresh, they would last
        // until 160000.
        At(100000);
        loaded.m_Effects.Update(0, 0);
        EXPECT_EQ(loaded.m_Effects.GetEffectCount(), 2);
        At(100001);
        loaded.m_Effects.Update(0, 0);
        EXPECT_EQ(loaded.m_Effects.GetEffectCount(), 0);
    }
}

TEST_F(EffectsTest, FreshRecordWritesItsNoneValuesAndAnOverlongIntegerListKeepsEight)
{
    CGameEffect fresh(1);
    const vesktest::Bytes image = objtest::SaveImage([&](CResGFF* gff, CResStruct* top) { return fresh.Save(gff, top); });
    auto gff = objtest::Parse(image);
    CResStruct top;
    gff->GetTopLevelStruct(&top);
    // The none values must be written out as all ones or -1, because a field that is absent reads
    // back as zero, and zero is not the same as none.
    EXPECT_EQ(gff->ReadFieldDword(&top, "Creator", nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(gff->ReadFieldDword(&top, "SpellId", nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(gff->ReadFieldInt(&top, "2DA", nullptr, 0), -1);
    EXPECT_EQ(gff->ReadFieldInt(&top, "RowIndex", nullptr, 0), -1);
    EXPECT_EQ(gff->ReadFieldInt(&top, "ShowFloaties", nullptr, 0), 1);
    EXPECT_EQ(gff->GetFieldType(&top, "Type", -1), -1);
    CResList objects;
    ASSERT_NE(gff->GetListField(&objects, &top, "ObjectList"), 0);
    // All four object slots are written even when none is set, and the last holds the none value
    // too.
    ASSERT_EQ(gff->GetListCount(&objects), 4);
    CResStruct element;
    gff->GetListElement(&element, &objects, 3);
    EXPECT_EQ(gff->ReadFieldDword(&element, "Value", nullptr, 0), 0xFFFFFFFFu);

    const vesktest::Bytes overlong = vesktest::BuildGff("TST ", [](CResGFF& out, const CResStruct& root) {
        CResList list;
        out.AddListField(&list, &root, "IntegerList");
        // Ten values, 100 to 109, go into a list of which a record keeps only eight.
        for (int32_t i = 0; i < 10; ++i)
        {
            CResStruct value;
            out.AddListElement(&value, &list, 0);
            out.WriteFieldInt(&value, 100 + i, "Value");
        }
        CResList floats;
        out.AddListField(&floats, &root, "FloatList");
        CResStruct value;
        out.AddListElement(&value, &floats, 0);
        out.WriteFieldFloat(&value, 1.5f, "Value");
    });
    // Must exist before the load, so that it can take the assertions raised by the two surplus
    // integers.
    vesktest::BoxCapture boxes;
    CGameEffect loaded(0);
    ASSERT_EQ(objtest::LoadImage(overlong, [&](CResGFF* in, CResStruct* root) { return loaded.Load(in, root); }), 1);
    EXPECT_EQ(boxes.AssertCount(), 2);
    // Index 7 is the last slot and holds 107, the eighth value, so the surplus is dropped and does
    // not overwrite earlier entries.
    EXPECT_EQ(loaded.GetInteger(7), 107);
    EXPECT_EQ(loaded.GetFloat(0), 1.5f);
    // The float list has one value, so the slots it does not reach are zero.
    EXPECT_EQ(loaded.GetFloat(1), 0.0f);
    // Zero, not OBJECT_INVALID: a loaded record takes its creator from the file even when the
    // field is missing, unlike a fresh one.
    EXPECT_EQ(loaded.m_nCreator, 0u); // absent fields read as zero
}

} // namespace

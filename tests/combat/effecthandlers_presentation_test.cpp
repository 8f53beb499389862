// Tests of the presentation effects: floating texts from the floaty table, crusts, shrinking and the
// proximity marker.

#include "combat/effectlisthandler.h"

#include "combat/gameeffect.h"
#include "gui/floaty.h"
#include "models/gob.h"
#include "objects/gameobject_effects.h"
#include "objects/statuslist.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include "effects_fixture.h"

namespace
{

// Floaty rows: 1 transient (3 s, 6 s widescreen) showing the effect's text, 2 managed, 3 with a unique id.
std::string FloatyTableText()
{
    vesktest::TwoDATable t;
    // Columns 4, 5 and 14 are read by position: start height, end height, randomize.
    t.columns = {"Label",  "FloatyType", "UniqueID", "Unused3",  "StartHeight", "EndHeight", "ColorR", "ColorG",
                 "ColorB", "Fan",        "Image",    "Managed",  "Duration",    "DurationWidescreen", "Randomize"};
    // Rows are found by position, so this blank row 0 makes the three that follow rows 1 to 3.
    t.Row({"none", "", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    t.Row({"text", "1", "", "", "0.5", "1.5", "1.0", "0.5", "0.25", "", "", "0", "3.0", "6.0", ""});
    t.Row({"managed", "1", "", "", "0.5", "1.5", "1", "1", "1", "", "", "1", "3.0", "6.0", ""});
    // FloatyType 0 keeps the effect's own text from being shown, and 77 becomes the id of the
    // floaty.
    t.Row({"unique", "0", "77", "", "0.5", "1.5", "1", "1", "1", "", "", "0", "3.0", "6.0", ""});
    return vesktest::Build2DAText(t);
}

// Plain crusts up to row 241, the proximity marker's.
std::string MarkerCrustTableText()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "NodeA", "NodeAMat", "NodeB", "NodeBMat", "Sound", "NodeC", "NodeCMat", "Postponeable"};
    t.Row({"nodes", "HeadBone", "", "", "", "", "", "", ""});
    // The loop ends at row 241, because the proximity marker starts its crust by that fixed row
    // number. A shorter table would leave the marker without a crust to find.
    for (int row = 1; row < 242; ++row)
        t.Row({"r" + std::to_string(row), std::to_string(effectstest::kCrustPlain), "", "", "", "", "", "", ""});
    return vesktest::Build2DAText(t);
}

// Calls the effect handler directly instead of going through a creature's effect list, so the
// effects can live on the stack. The handler's result tells what becomes of an effect: 1 means it
// is finished, 0 means it is to be kept and pulsed.
class PresentationEffectsTest : public effectstest::EffectsTest
{
protected:
    // Adds the crust and floaty tables to those of the base fixture. Assigning by index also
    // replaces a table 37 or 59 that the base may already have.
    std::map<int, std::string> Tables() override
    {
        std::map<int, std::string> tables = EffectsTest::Tables();
        tables[37] = MarkerCrustTableText();
        tables[59] = FloatyTableText();
        return tables;
    }

    void SetUp() override
    {
        EffectsTest::SetUp();
        m_Handler.Initialize();
        CreateFloatyLists();
    }

    void TearDown() override
    {
        // The floaty lists live outside the fixture, so they are emptied here too, or records from
        // one test would be counted in the next.
        CreateFloatyLists();
        EffectsTest::TearDown();
    }

    static void Fill(CGameEffect& effect, uint16_t type, int32_t row)
    {
        effect.m_nType = type;
        effect.m_nRowIndex = row;
    }

    CEffectListHandler m_Handler;
};

TEST_F(PresentationEffectsTest, FloatyLivesForItsOverrideOrTableTimeOrStaysManaged)
{
    struct Case
    {
        const char* name;
        int32_t row;
        float overrideDuration;
        // The expected sizes of the two lists. When both are 0 the lifetime is not checked, as
        // there is no record to read it from.
        size_t transient;
        size_t managed;
        float lifetime;
    };
    const Case cases[] = {
        {"override beats the table", 1, 2.5f, 1, 0, 2.5f},
        {"table duration", 1, 0.0f, 1, 0, 3.0f},
        {"managed stays until removed", 2, 2.5f, 0, 1, -1.0f},
        {"row past the table", 9, 2.5f, 0, 0, 0.0f},
        {"negative row", -1, 2.5f, 0, 0, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Fresh lists for each case keep the sizes exact, since the managed floaty would otherwise
        // remain for the cases after it.
        CreateFloatyLists();
        CGameEffect effect(1);
        Fill(effect, 18, c.row);
        effect.SetString(0, CQorString("Ouch"));
        effect.m_fOverrideDuration = c.overrideDuration;
        // The handler reports the effect as finished in all five cases, including the rows that do
        // not exist and show nothing.
        EXPECT_EQ(m_Handler.OnApplyEffect(m_Creatures[0], &effect, 0), 1);
        ASSERT_EQ(GetTransientFloaties().size(), c.transient);
        ASSERT_EQ(GetManagedFloaties().size(), c.managed);
        // A case fills at most one list, so the record is read from whichever one is expected to
        // hold it.
        const std::vector<CFloatyLabelRecord>& list = c.transient != 0 ? GetTransientFloaties() : GetManagedFloaties();
        if (list.empty())
            continue;
        EXPECT_FLOAT_EQ(list[0].lifetime, c.lifetime);
        EXPECT_EQ(list[0].objectId, m_Creatures[0]->GetObjectId());
        EXPECT_STREQ(list[0].text.CStr(), "Ouch");
        EXPECT_FLOAT_EQ(list[0].startHeight, 0.5f);
        EXPECT_FLOAT_EQ(list[0].endHeight, 1.5f);
    }

    // The 2.5 s floaty is there at 2.4 s and gone at 2.6 s.
    CreateFloatyLists();
    CGameEffect effect(1);
        Fill(effect, 18, 1);
    effect.m_fOverrideDuration = 2.5f;
    m_Handler.OnApplyEffect(m_Creatures[0], &effect, 0);
    UpdateFloaties(2.4f);
    EXPECT_EQ(GetTransientFloaties().size(), 1u);
    // The argument is a time step, not a clock reading: 2.4 + 0.2 makes 2.6 seconds, past the 2.5
    // second override.
    UpdateFloaties(0.2f);
    EXPECT_EQ(GetTransientFloaties().size(), 0u);
}

TEST_F(PresentationEffectsTest, FloatyShowsNothingInsideARunningFightOrForANonCreature)
{
    // The maker has to be in place before the trigger list is allocated, so that the slot is
    // filled with a real CTrigger. Other types still go to the usual test maker.
    SetGameObjectMaker([](uint32_t type) -> CGameObject* {
        return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type);
    });
    ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 1, 0));
    CTrigger* trigger = Campaign()->GetSlotObject(kObjectTypeTrigger, 0)->AsTrigger();
    ASSERT_NE(trigger, nullptr);
    CTriggerCombatArea* combat = trigger->CreateCombatArea();
    // A fight counts here when its area is in state 1, the creature takes part in it and the
    // creature's own trigger list leads to that trigger. All three are set up, on both sides of
    // the link.
    combat->SetCombatState(1);
    combat->AddParticipant(m_Creatures[0]->GetObjectId());
    m_Creatures[0]->m_TriggerIds.Add(trigger->GetObjectId());

    CGameEffect effect(1);
        Fill(effect, 18, 1);
    EXPECT_EQ(m_Handler.OnApplyEffect(m_Creatures[0], &effect, 0), 1);
    // The trigger itself is the owner that is not a creature. Row 1 shows a floaty on a creature
    // outside a fight, so an empty list comes from the owner and the fight, not from the row.
    EXPECT_EQ(m_Handler.OnApplyEffect(trigger, &effect, 0), 1);
    EXPECT_EQ(GetTransientFloaties().size(), 0u);
    // The creature's link to the trigger is dropped before the fixture is torn down.
    m_Creatures[0]->m_TriggerIds.SetSize(0);
}

TEST_F(PresentationEffectsTest, FloatyWithAUniqueIdShowsOncePerOwner)
{
    CGameEffect effect(1);
        Fill(effect, 18, 3);
    effect.SetString(0, CQorString("hidden"));
    m_Handler.OnApplyEffect(m_Creatures[0], &effect, 0);
    // The repeat on the same creature adds nothing, but the other creature gets its own floaty, so
    // three calls leave two records.
    m_Handler.OnApplyEffect(m_Creatures[0], &effect, 0);
    m_Handler.OnApplyEffect(m_Creatures[1], &effect, 0);
    ASSERT_EQ(GetTransientFloaties().size(), 2u);
    EXPECT_EQ(GetTransientFloaties()[0].id, 77u);
    EXPECT_STREQ(GetTransientFloaties()[0].text.CStr(), "") << "FloatyType 0 shows no effect text";
}

TEST_F(PresentationEffectsTest, ShrinkRunsTenSecondsAndItsScaleStopsAtNothing)
{
    CCreature* creature = m_Creatures[0];
    Gob* body = creature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(body, nullptr);
    CGameEffect effect(1);
    CGameEffect* shrink = &effect;
    shrink->m_nType = 46;
    shrink->SetDurationType(5);
    EXPECT_EQ(m_Handler.OnApplyEffect(creature, shrink, 0), 0) << "kept";
    EXPECT_FLOAT_EQ(shrink->m_fDuration, 10.0f);
    EXPECT_FLOAT_EQ(shrink->m_fPulsePeriod, 0.033f);
    // Float 0 holds the running scale between pulses and starts at full size.
    EXPECT_FLOAT_EQ(shrink->GetFloat(0), 1.0f);

    // The scale is down to 0.5 after 20 pulses and 0 after 40, which is 0.025 a pulse. The last
    // five would take it to -0.125 if it did not stop at 0. At 0.033 seconds a pulse it gets there
    // in about 1.3 seconds, long before the 10 second duration is over, so later pulses must do no
    // harm.
    for (int pulse = 1; pulse <= 45; ++pulse)
    {
        EXPECT_EQ(m_Handler.OnPulseEffect(creature, shrink), 0);
        if (pulse == 20)
        {
            EXPECT_NEAR(body->GetScale(), 0.5f, 1e-5f);
        }
        if (pulse == 40)
        {
            EXPECT_NEAR(body->GetScale(), 0.0f, 1e-5f);
        }
    }
    // These are exact comparisons, unlike the near ones above: rounding left over from the
    // repeated steps must not remain once the scale has stopped.
    EXPECT_EQ(shrink->GetFloat(0), 0.0f);
    EXPECT_EQ(body->GetScale(), 0.0f);
}

TEST_F(PresentationEffectsTest, ProximityMarkerNeedsThePlayerWithinReach)
{
    // Creature 3 stands 5 units from the player; moved to 6 (squared 36) it is out of reach.
    CCreature* near = m_Creatures[3];
    CCreature* far = m_Creatures[2];
    far->GetPositional()->SetPosition(Vector{6.0f, 0.0f, 0.0f});
    // An unrelated status is placed on the near creature so that the count of 1 below proves the
    // marker clears the list before adding its own.
    near->GetTimedStatusList().AddTimed(12, 60.0f, -1, -1, 0);

    for (CCreature* creature : {near, far})
    {
        CGameEffect effect(1);
        // For type 52 the row index is the status id to add. The crust row is 241 whatever that id
        // is.
        Fill(effect, 52, 301);
        EXPECT_EQ(m_Handler.OnApplyEffect(creature, &effect, 0), 1);
    }
    EXPECT_EQ(near->GetTimedStatusList().GetCount(), 1) << "emptied first";
    EXPECT_TRUE(near->GetTimedStatusList().Has(301));
    EXPECT_NE(CCrustEffect::Find(near->GetObjectId(), 241), nullptr);
    EXPECT_EQ(far->GetTimedStatusList().GetCount(), 0);
    EXPECT_EQ(CCrustEffect::Find(far->GetObjectId(), 241), nullptr);

    // A status id beyond 16 bits from data is refused.
    CGameEffect wide(1);
        // Cut down to 16 bits, 70000 would turn into 4464 and add a wrong status. Status 301 still
        // being there shows that the refusal comes before the list is emptied.
        Fill(wide, 52, 70000);
    EXPECT_EQ(m_Handler.OnApplyEffect(near, &wide, 0), 1);
    EXPECT_TRUE(near->GetTimedStatusList().Has(301));
}

TEST_F(PresentationEffectsTest, CrustEffectStartsItsRowAndIsNotKept)
{
    CGameEffect crust(1);
    Fill(crust, 38, 7);
    // The crust runs on by itself, so the effect that started it is finished at once and the crust
    // is looked up by owner and row.
    EXPECT_EQ(m_Handler.OnApplyEffect(m_Creatures[1], &crust, 0), 1);
    EXPECT_NE(CCrustEffect::Find(m_Creatures[1]->GetObjectId(), 7), nullptr);
}

} // namespace

// Shared fixture of the meter and compound effect handler tests: a campaign with an active area, the player
// and four creatures in it, the effect-definition table and the handlers' own tables with small sample
// rows, both world clocks under the test's hand, and the real effect list handler behind a recorder that
// notes every apply (and, when asked, strips a creature's effects as a death would).
#pragma once

#include "../objects/gameobject_fixture.h"

#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_effects.h"
#include "platform/crt/crt.h"

#include "support/twodabuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace handlertest
{

constexpr uint32_t kStartDay = 10;
constexpr uint32_t kStartMs = 1000;

// Rows of the effect-definition table (table 6) the tests apply directly.
enum : int32_t
{
    kRowStatChange = 30,     // type 13, the caller's parameter is the table-58 row
    kRowDamageOverTime = 31, // type 3, pulsing and stacking
    kRowDying = 32,          // type 21: what a creature whose health runs out is given
    kRowDead = 33,           // type 4: the dead state its death leaves
    kRowPeriodic = 40,       // type 6, pulsing
    kRowPercentRestore = 41, // type 47
    kRowAreaBurst = 42,      // type 1
    kRowCompound = 43,       // type 14
    kRowBundle = 44,         // type 32
    kRowDelayed = 45,        // type 37
    kRowOnExpire = 46,       // type 17, temporary
    kRowHeartbeat = 47,      // type 23, pulsing
    kRowMarker = 48,         // type 31, temporary: kept, and does nothing without a matching style
    kRowCharm = 49,          // type 27
    kRowTransform = 50,      // type 16, temporary
    kRowStatBase = 51,       // type 19, temporary
    kRowAssist = 52,         // type 33, temporary
    kRowBoost = 53,          // type 30, pulsing
    kEffectRows = 60,
};

// Rows of the stat-change table (58).
enum : int32_t
{
    kStatRestoreHealth = 1, // 1..4 restore meters 0..3 by the parameter
    kStatDamageHealth = 5,  // 5..8 take the parameter from meters 0..3
    kStatTenHealth = 9,     // scaled 10 points of health
    kStatNothing = 10,      // four empty amounts
    kStatHealthFlag = 11,   // percent restore of health only
    kStatDamageReact = 12,  // 5 points of health damage with a reaction and a script event
};

inline std::string EffectDefinitions()
{
    // row -> {EffectID, DurationType, Row}
    std::map<int, std::vector<std::string>> rows = {
        {9, {"13", "0", "1"}},  {10, {"13", "0", "2"}}, {11, {"13", "0", "3"}}, {12, {"13", "0", "4"}},
        {21, {"13", "0", "5"}}, {23, {"13", "0", "6"}}, {24, {"13", "0", "7"}}, {25, {"13", "0", "8"}},
        {27, {"13", "0", ""}},  {30, {"13", "0", ""}},  {31, {"3", "7", ""}},   {32, {"21", "1", "0"}},
        {33, {"4", "2", ""}},   {40, {"6", "5", ""}},   {41, {"47", "0", ""}},  {42, {"1", "0", ""}},
        {43, {"14", "0", ""}},  {44, {"32", "0", ""}},  {45, {"37", "0", ""}},  {46, {"17", "1", ""}},
        {47, {"23", "5", ""}},  {48, {"31", "1", ""}},  {49, {"27", "0", ""}},  {50, {"16", "1", ""}},
        {51, {"19", "1", ""}},  {52, {"33", "1", ""}},  {53, {"30", "5", ""}},  {54, {"15", "0", ""}},
    };
    vesktest::TwoDATable t;
    t.columns = {"Label", "2DA", "Row", "EffectID", "DurationType"};
    for (int row = 0; row < kEffectRows; ++row)
    {
        const auto found = rows.find(row);
        if (found == rows.end())
            t.Row({"r" + std::to_string(row), "", "", "", ""});
        else
            t.Row({"r" + std::to_string(row), "", found->second[2], found->second[0], found->second[1]});
    }
    return vesktest::Build2DAText(t);
}

inline std::string StatChangeTable()
{
    vesktest::TwoDATable t;
    // Columns by number: 1 scale, 2 apply, 3-6 amounts, 7 spare, 8 reaction, 9 script event.
    t.columns = {"Label", "Scale", "Apply", "Health", "Chi", "Focus", "Drunk", "Spare", "React", "Event"};
    t.Row({"none", "", "", "", "", "", "", "", "", ""});
    t.Row({"resth", "1", "", "1", "", "", "", "", "", ""});
    t.Row({"restc", "1", "", "", "1", "", "", "", "", ""});
    t.Row({"restf", "1", "", "", "", "1", "", "", "", ""});
    t.Row({"restd", "1", "", "", "", "", "1", "", "", ""});
    t.Row({"dmgh", "1", "1", "1", "", "", "", "", "", ""});
    t.Row({"dmgc", "1", "1", "", "1", "", "", "", "", ""});
    t.Row({"dmgf", "1", "1", "", "", "1", "", "", "", ""});
    t.Row({"dmgd", "1", "1", "", "", "", "1", "", "", ""});
    t.Row({"ten", "1", "", "10", "", "", "", "", "", ""});
    t.Row({"nothing", "1", "", "", "", "", "", "", "", ""});
    t.Row({"hflag", "", "", "1", "", "", "", "", "", ""});
    t.Row({"react", "", "1", "5", "", "", "", "", "1", "1"});
    return vesktest::Build2DAText(t);
}

inline std::string DamageOverTimeTable()
{
    vesktest::TwoDATable t;
    // Columns by number: 2 period, 3-6 amounts, 7/8 crust, 13 sound, 14 status, 15 text.
    t.columns = {"Label",      "C1", "Period", "Health", "Chi", "Focus", "Drunk",  "Crust",
                 "LargeCrust", "C9", "C10",    "C11",    "C12", "Sound", "Status", "Text"};
    t.Row({"none", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    // 30 health and 5 chi a second.
    t.Row({"burn", "", "1.0", "30", "5", "", "", "", "", "", "", "", "", "", "", ""});
    return vesktest::Build2DAText(t);
}

inline std::string PeriodicTable()
{
    vesktest::TwoDATable t;
    // Columns by number: 1 duration, 2 period, 3 effect row, 4 float, 5 text parameter, 7 immediate pulse.
    t.columns = {"Label", "Duration", "Period", "Effect", "Float", "Param", "C6", "Immediate"};
    t.Row({"none", "", "", "", "", "", "", ""});
    t.Row({"regen", "10.0", "1.0", "9", "", "12", "", "1"});
    return vesktest::Build2DAText(t);
}

inline std::string AreaBurstTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label",          "Radius",    "Offset",         "Effect",         "Parameter",
                 "IncludeApplier", "DisableAI", "CombatAreaOnly", "ApplyToCorpses", "MaxDelay",
                 "MinDelay",       "Speed",     "IncludeCaster"};
    t.Row({"none", "", "", "", "", "", "", "", "", "", "", "", ""});
    // 1: heals 7 health around the carrier, at 10 units a second, not the carrier.
    t.Row({"wave", "30.0", "", "9", "7", "0", "", "", "", "", "", "10.0", "1"});
    // 2: the same with the carrier and a random delay between 1 and 2 seconds.
    t.Row({"scatter", "30.0", "", "9", "7", "1", "", "", "", "2.0", "1.0", "", "1"});
    // 3: no effect row.
    t.Row({"empty", "30.0", "", "", "", "1", "", "", "", "", "", "", "1"});
    return vesktest::Build2DAText(t);
}

inline std::string CompoundTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Compound", "StatToCheck", "TargetEffect", "AttackerEffect"};
    t.Row({"none", "", "", "", ""});
    // 1: the target loses 5 health... when its chi (meter 1) is at least 1; the attacker gains 10.
    t.Row({"drain", "1", "1", "5", "1"});
    // 2: no meter checked.
    t.Row({"always", "1", "", "5", "1"});
    return vesktest::Build2DAText(t);
}

inline std::string BundleTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "E1", "P1", "D1", "E2", "P2", "D2", "E3",          "P3",
                 "D3",    "E4", "P4", "D4", "E5", "P5", "D5", "FloatyStrRef"};
    t.Row({"none", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    // 1: two temporary markers of different rows (the second for 2.5 s) and a health restore of 4.
    t.Row({"three", "48", "0", "", "48", "1", "2.5", "", "", "", "9", "4", "", "", "", "", ""});
    // 2: the same marker twice: the second extends the first.
    t.Row({"twice", "48", "0", "", "48", "0", "2.5", "", "", "", "", "", "", "", "", "", ""});
    return vesktest::Build2DAText(t);
}

inline std::string DelayedTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Effect", "EffectParam", "Delay"};
    t.Row({"none", "", "", ""});
    t.Row({"later", "9", "6", "1.5"});
    return vesktest::Build2DAText(t);
}

inline std::string HeartbeatTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Duration", "Period", "HeartbeatEffect", "HeartbeatParameter", "OnlyCheckForRemove",
                 "Stat"};
    t.Row({"none", "", "", "", "", "", ""});
    // 1: a health restore of 3 every second; no meter ends it.
    t.Row({"beat", "-1.0", "1.0", "9", "3", "", ""});
    // 2: 50 health damage every second, while health lasts.
    t.Row({"burn", "-1.0", "1.0", "21", "50", "", "0"});
    return vesktest::Build2DAText(t);
}

inline std::string TransformTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label",        "Duration",         "Delay",         "Appearance",
                 "VisualEffect", "StartFlareEffect", "EndFlareEffect"};
    t.Row({"none", "", "", "", "", "", ""});
    t.Row({"beast", "30.0", "2.0", "1", "", "", ""});
    return vesktest::Build2DAText(t);
}

inline std::string StatBaseTable()
{
    vesktest::TwoDATable t;
    // Columns by number: 1 duration, 2 multiply, 3-9 stats, 10 protect, 11 second text, 12 argument,
    // 13 floaty, 14 crust, 15 status.
    t.columns = {"Label", "Duration", "Multiply", "S0",     "S1",       "S2",     "S3",    "S4",
                 "S5",    "S6",       "Protect",  "Second", "Argument", "Floaty", "Crust", "Status"};
    t.Row({"none", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    // 1: 5 x the multiplier onto stat 3 (drunkenness), protected, status 70.
    t.Row({"fortify", "8.0", "1", "", "", "", "5", "", "", "", "1", "", "0", "", "", "70"});
    return vesktest::Build2DAText(t);
}

inline std::string BoostTable()
{
    vesktest::TwoDATable t;
    // Columns by number: 1 duration, 2 period, 3-6 amounts, 7/8 crust, 9 giver crust, 11 animation,
    // 13 sound, 14 status.
    t.columns = {"Label",      "Duration",   "Period", "Health",    "Chi", "Focus", "Drunk", "Crust",
                 "LargeCrust", "GiverCrust", "C10",    "Animation", "C12", "Sound", "Status"};
    t.Row({"none", "", "", "", "", "", "", "", "", "", "", "", "", "", ""});
    t.Row({"rally", "12.0", "1.0", "10", "", "", "", "", "", "", "", "", "", "", "71"});
    return vesktest::Build2DAText(t);
}

inline std::string AssistTable()
{
    vesktest::TwoDATable t;
    t.columns = {"Label", "Value", "Factor", "Animation"};
    t.Row({"none", "", "", ""});
    t.Row({"flank", "2", "1.5", ""});
    return vesktest::Build2DAText(t);
}

// The real handler, with a record of the effects it was asked to apply.
class RecordingHandler : public CEffectListHandlerBase
{
public:
    struct Applied
    {
        uint32_t objectId = 0;
        uint16_t type = 0;
        int32_t rowIndex = -1;
        int32_t int0 = 0;
        float float0 = 0.0f;
        uint32_t creator = 0;
        uint16_t subtype = 0;
        float duration = 0.0f;
        float overrideDuration = 0.0f;
    };

    void Initialize() override { m_Real.Initialize(); }
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t loading) override
    {
        m_aApplied.push_back({pObject->GetObjectId(), pEffect->m_nType, pEffect->m_nRowIndex,
                              pEffect->GetInteger(0), pEffect->GetFloat(0), pEffect->m_nCreator,
                              pEffect->m_nSubtype, pEffect->m_fDuration, pEffect->m_fOverrideDuration});
        return m_Real.OnApplyEffect(pObject, pEffect, loading);
    }
    int32_t OnRemoveEffect(CGameObject* pObject, CGameEffect* pEffect) override
    {
        return m_Real.OnRemoveEffect(pObject, pEffect);
    }
    int32_t OnPulseEffect(CGameObject* pObject, CGameEffect* pEffect) override
    {
        return m_Real.OnPulseEffect(pObject, pEffect);
    }

    // The applies of one type.
    std::vector<Applied> OfType(uint16_t type) const
    {
        std::vector<Applied> found;
        for (const Applied& applied : m_aApplied)
        {
            if (applied.type == type)
                found.push_back(applied);
        }
        return found;
    }

    CEffectListHandler m_Real;
    std::vector<Applied> m_aApplied;
};

class HandlerTest : public objtest::AIWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{6, EffectDefinitions()}, {14, DamageOverTimeTable()}, {44, PeriodicTable()},
                {58, StatChangeTable()},  {65, HeartbeatTable()},      {66, CompoundTable()},
                {70, AreaBurstTable()},   {97, BundleTable()},         {98, DelayedTable()},
                {47, TransformTable()},   {72, StatBaseTable()},       {86, BoostTable()},
                {89, AssistTable()}};
    }

    void SetUp() override
    {
        AIWorldTest::SetUp();
        m_pServices->m_FocusTimer.Create();
        At(0);
        m_pHandler = new RecordingHandler;
        m_pHandler->Initialize();
        delete m_pServices->m_AIMaster->ReplaceEffectListHandler(m_pHandler);
        SetGameObjectMaker(&objtest::MakeWorldObject);
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 4, 0));
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        for (uint32_t i = 0; i < 4; ++i)
            Ready(Creature(i), Vector{float(i) * 100.0f + 100.0f, 0.0f, 0.0f});
        Ready(Player(), Vector{-100.0f, 0.0f, 0.0f});
        CCrustEffect::ClearAll();
        crt::srand(7);
    }

    void TearDown() override
    {
        AIWorldTest::TearDown();
        CCrustEffect::ClearAll();
    }

    // Active, with 200 health of a 200 base, at the place.
    static void Ready(CCreature* pCreature, const Vector& position)
    {
        ASSERT_NE(pCreature, nullptr);
        pCreature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
        pCreature->SetHealthBase(200);
        pCreature->SetHealth(200);
        pCreature->GetPositional()->SetPosition(position);
    }

    // Both world clocks read `ms` milliseconds after the start.
    void At(uint32_t ms)
    {
        m_pServices->m_FocusTimer->SetCalendar(kStartDay, kStartMs + ms, false);
        m_pServices->m_GameTimer->SetCalendar(kStartDay, kStartMs + ms, false);
    }

    CCreature* Creature(uint32_t index)
    {
        CGameObject* object = Campaign()->GetSlotObject(kObjectTypeCreature, index);
        return object != nullptr ? object->AsCreature() : nullptr;
    }
    CPlayerCreature* Player()
    {
        CGameObject* object = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0);
        return object != nullptr ? object->AsPlayerCreature() : nullptr;
    }

    // An effect of the definition row, as the campaign makes it, with that parameter.
    CGameEffect* Make(int32_t row, int32_t parameter, uint32_t creator = OBJECT_INVALID)
    {
        CGameEffect* pEffect = Campaign()->CreateGameEffect(row, parameter);
        pEffect->SetCreator(creator);
        return pEffect;
    }

    // Applies it to the creature as the creature's own apply does.
    static void Give(CCreature* pCreature, CGameEffect* pEffect) { pCreature->ApplyEffect(pEffect, 0, 0); }

    static CGameEffect* Listed(CCreature* pCreature, uint16_t type)
    {
        return pCreature->GetEffects()->FindEffect(type, -1);
    }

    RecordingHandler* m_pHandler = nullptr;
};

} // namespace handlertest

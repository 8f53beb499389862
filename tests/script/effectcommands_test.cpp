// The effect, event and visual-effect commands, run by assembled code in an object world of one area with
// three creatures, the player and a placeable; the effect list's handlers are replaced by one that records
// what arrives and keeps it.
#include "combat/ampeffect.h"
#include "combat/crusteffect.h"
#include "combat/effectlisthandler.h"
#include "combat/gameeffect.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "objectfromint.h"
#include "objects/aimaster.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_fixture.h"
#include "objects/gameobject_visualeffects.h"
#include "render/d3drender_gamma.h"
#include "scene/scene.h"
#include "script/scriptevent.h"
#include "script/virtualmachinecommands.h"
#include "writers/rampwriter.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace effectcommandstest
{
using vesktest::scriptasm::Int;
using vesktest::scriptasm::Float;
using vesktest::scriptasm::Str;
using vesktest::scriptasm::Call;

std::string Obj(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}
// The location of an object (GetLocation).
std::string Loc(uint32_t id)
{
    return Obj(id) + Call(213, 1);
}

// Keeps every effect it is given (apply answers 0) and lets it go when asked (remove answers 1).
class KeepingHandler : public CEffectListHandlerBase
{
public:
    void Initialize() override {}
    int32_t OnApplyEffect(CGameObject* pObject, CGameEffect* pEffect, int32_t /*loading*/) override
    {
        m_Applied.push_back(pObject->GetObjectId());
        if (m_onApply)
            m_onApply(pObject, pEffect);
        return 0;
    }
    int32_t OnRemoveEffect(CGameObject*, CGameEffect*) override { return 1; }
    int32_t OnPulseEffect(CGameObject*, CGameEffect*) override { return 0; }

    std::vector<uint32_t> m_Applied;
    std::function<void(CGameObject*, CGameEffect*)> m_onApply;
};

// The effect-definition table: (row, "EffectID", "Row", "DurationType"); the other rows are empty.
std::string EffectDefinitionText()
{
    struct Row
    {
        int row;
        const char* type;
        const char* source;
        const char* duration;
    } const rows[] = {
        {9, "13", "4", "1"},     {10, "13", "****", "1"}, {11, "13", "****", "1"}, {22, "3", "****", "1"},
        {23, "3", "****", "1"},  {24, "3", "****", "1"},  {25, "3", "****", "1"},  {32, "5", "****", "1"},
        {35, "35", "****", "2"}, {37, "37", "****", "1"}, {38, "38", "****", "1"}, {39, "39", "****", "1"},
        {40, "21", "****", "2"}, {41, "5", "6", "1"},     {42, "5", "****", "1"},  {57, "57", "****", "1"},
    };
    vesktest::TwoDATable table;
    table.columns = {"Label", "EffectID", "2DA", "Row", "DurationType"};
    int next = 0;
    for (const Row& r : rows)
    {
        for (; next < r.row; ++next)
            table.Row({"none", "****", "****", "****", "****"});
        table.Row({"row", r.type, "****", r.source, r.duration});
        ++next;
    }
    return vesktest::Build2DAText(table);
}

// The visual-effect table (ids are the row labels): 5 has no model, which an object may show; 6 only shakes
// the camera, which is what may stand in an area without a model.
constexpr uint16_t kBareEffect = 5;
constexpr uint16_t kShakeEffect = 6;

std::string VisualEffectText()
{
    vesktest::TwoDATable table;
    table.columns = {"Model", "CameraShake"};
    table.rowLabels = {std::to_string(kBareEffect), std::to_string(kShakeEffect)};
    table.cells = {{"****", "0"}, {"****", "1"}};
    return vesktest::Build2DAText(table);
}

// Crust rows without models: a crust is made from any row of the crust table past row 1.
std::string CrustTableText()
{
    vesktest::TwoDATable table;
    table.columns = {"Label"};
    for (int row = 0; row < 8; ++row)
        table.Row({"r" + std::to_string(row)});
    return vesktest::Build2DAText(table);
}

class EffectCommandsTest : public objtest::AIWorldTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        return {{6, EffectDefinitionText()},
                {7, VisualEffectText()},
                {ITEM_TABLE_INDEX, objtest::ItemTableText()},
                {37, CrustTableText()}};
    }

    void SetUp() override
    {
        // A colour ramp in the override folder, which the fixture lists as it mounts it.
        vesktest::MakeDirs(m_dir.Join("override"));
        const veskwriters::Bytes ramp = veskwriters::BuildColourRamp(veskwriters::IdentityColourRamp());
        vesktest::WriteFile(m_dir.Join("override/amp_test.amp"), std::string(ramp.begin(), ramp.end()));
        AIWorldTest::SetUp();
        CAmpEffect::Reset();
        m_pServices->m_FocusTimer.Create();
        m_pServices->m_FocusTimer->SetCalendar(1, 1000, false);
        SetTime(1, 1000);
        m_pHandler = new KeepingHandler;
        delete m_pServices->m_AIMaster->ReplaceEffectListHandler(m_pHandler);
        SetGameObjectMaker(objtest::MakeWorldObject);
        m_pArea = MakeActiveArea();
        for (const auto& [type, count] : {std::pair{kObjectTypeCreature, 3u},
                                          {kObjectTypePlayerCreature, 1u},
                                          {kObjectTypePlaceable, 1u}})
            ASSERT_TRUE(Campaign()->GetList(type)->Allocate(0, type, count, 0));
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        Machine()->AttachCommands(m_pServices->m_Commands.Get());
        for (uint32_t i = 0; i < 3; i++)
        {
            m_pCreatures[i] = Campaign()->GetSlotObject(kObjectTypeCreature, i)->AsCreature();
            m_nCreatures[i] = m_pCreatures[i]->GetObjectId();
            m_pCreatures[i]->Activate();
        }
        m_pPlayer = Campaign()->GetSlotObject(kObjectTypePlayerCreature, 0)->AsCreature();
        m_pPlaceable = Campaign()->GetSlotObject(kObjectTypePlaceable, 0);
        m_pPlayer->Activate();
        m_pPlaceable->Activate();
        // Creatures 0 and 1 and the player stand close together, creature 2 far off.
        m_pCreatures[0]->SetPosition(Vector{1.0f, 1.0f, 0.0f}, 0);
        m_pCreatures[1]->SetPosition(Vector{1.0f, 3.0f, 0.0f}, 0);
        m_pCreatures[2]->SetPosition(Vector{30.0f, 1.0f, 0.0f}, 0);
        m_pPlayer->SetPosition(Vector{2.0f, 2.0f, 0.0f}, 0);
        m_pPlaceable->SetPosition(Vector{2.0f, 1.0f, 0.0f}, 0);
    }

    void TearDown() override
    {
        m_pHandler->m_onApply = nullptr;
        CAmpEffect::Reset();
        D3DRender::ResetColourRamps(true);
        AIWorldTest::TearDown();
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CVirtualMachineCommands* Commands() { return m_pServices->m_Commands.Get(); }

    // Runs the code as a script of `caller` (creature 0 by default) and gives its result.
    int32_t Run(const std::string& source, uint32_t caller = kInvalidObjectId, int32_t valid = 1)
    {
        return vesktest::RunAssembledCodeAs(*Commands(), *Machine(), source,
                                            caller == kInvalidObjectId ? m_nCreatures[0] : caller, valid);
    }
    // Runs the code, which must leave one effect, and hands that effect out.
    std::unique_ptr<CGameEffect> TopEffect(const std::string& source, uint32_t caller = kInvalidObjectId)
    {
        EXPECT_EQ(Run(source, caller), 0) << source;
        void* pStructure = nullptr;
        EXPECT_EQ(Machine()->PopEngineStructure(VM_STRUCTURE_EFFECT, &pStructure), 1) << source;
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0) << source;
        Machine()->m_Stack.ClearStack();
        return std::unique_ptr<CGameEffect>(static_cast<CGameEffect*>(pStructure));
    }
    std::unique_ptr<CScriptEvent> TopEvent(const std::string& source)
    {
        EXPECT_EQ(Run(source), 0) << source;
        void* pStructure = nullptr;
        EXPECT_EQ(Machine()->PopEngineStructure(VM_STRUCTURE_EVENT, &pStructure), 1) << source;
        Machine()->m_Stack.ClearStack();
        return std::unique_ptr<CScriptEvent>(static_cast<CScriptEvent*>(pStructure));
    }
    int32_t TopInt(const std::string& source, uint32_t caller = kInvalidObjectId)
    {
        EXPECT_EQ(Run(source, caller), 0) << source;
        int32_t value = -12345;
        EXPECT_EQ(Machine()->PopInteger(value), 1) << source;
        Machine()->m_Stack.ClearStack();
        return value;
    }
    KeepingHandler* m_pHandler = nullptr;
    CArea* m_pArea = nullptr;
    CCreature* m_pCreatures[3] = {};
    uint32_t m_nCreatures[3] = {};
    CCreature* m_pPlayer = nullptr;
    CGameObject* m_pPlaceable = nullptr;
};

constexpr uint32_t kGone = 0x1000ABCDu;

// Every constructor: its type, origin code, creator, parameters and the row's own fields.
TEST_F(EffectCommandsTest, ConstructorsBuildTheirEffects)
{
    const uint32_t self = m_nCreatures[0];
    const uint32_t none = kInvalidObjectId;
    const struct Case
    {
        const char* name;
        std::string code;
        uint16_t type;
        uint16_t origin;
        uint32_t creator;
        int32_t int0;
        int32_t int1;
        int32_t rowIndex;
        int32_t scripted;
    } cases[] = {
        {"knockback", Int(4) + Int(9) + Call(446, 2), 8, 0x18, self, 9, 4, -1, 0},
        {"type 7", Int(4) + Int(9) + Call(80, 2), 7, 0x18, self, 9, 4, -1, 0},
        {"type 10", Int(6) + Call(165, 1), 10, 0x18, self, 6, 0, -1, 0},
        {"resurrect", Int(6) + Call(451, 1), 11, 0x18, self, 6, 0, -1, 0},
        {"row 9, no creator", Int(5) + Call(746, 1), 13, 0x18, none, 5, 0, 4, 0},
        {"row 10", Int(5) + Call(748, 1), 13, 0x18, self, 5, 0, 0, 0},
        {"row 11", Int(5) + Call(747, 1), 13, 0x18, self, 5, 0, 0, 0},
        {"row 22", Int(5) + Call(771, 1), 3, 0x18, self, 5, 0, 0, 0},
        {"row 25", Int(5) + Call(774, 1), 3, 0x18, self, 5, 0, 0, 0},
        {"row 35 keeps its origin", Int(5) + Call(82, 1), 35, 0, self, 5, 0, 0, 0},
        {"row 37, value as row index", Int(5) + Call(886, 1), 37, 0, self, 0, 0, 5, 0},
        {"row 39", Int(5) + Call(888, 1), 39, 0, self, 0, 0, 5, 0},
        {"row 32, scripted", Int(5) + Call(927, 1), 5, 0x18, none, 0, 0, 5, 1},
        {"2DA effect, text parameter", Str("7") + Int(42) + Call(857, 2), 5, 0, none, 0, 0, 7, 0},
        {"2DA effect, scripted", Int(1) + Str("7") + Int(42) + Call(857, 3), 5, 0, none, 0, 0, 7, 1},
        {"2DA effect, source row", Str("7") + Int(41) + Call(857, 2), 5, 0, none, 7, 0, 6, 0},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<CGameEffect> effect = TopEffect(c.code);
        ASSERT_NE(effect, nullptr) << c.name;
        EXPECT_EQ(effect->m_nType, c.type) << c.name;
        EXPECT_EQ(effect->m_nSubtype & 0x18, c.origin) << c.name;
        EXPECT_EQ(effect->m_nCreator, c.creator) << c.name;
        EXPECT_EQ(effect->GetInteger(0), c.int0) << c.name;
        EXPECT_EQ(effect->GetInteger(1), c.int1) << c.name;
        EXPECT_EQ(effect->m_nRowIndex, c.rowIndex) << c.name;
        EXPECT_EQ(effect->m_bScripted, c.scripted) << c.name;
        EXPECT_EQ(effect->m_bExposed, 1) << c.name;
    }
    // Row 57 names its object; the creator is only set for a caller that exists.
    const std::unique_ptr<CGameEffect> row57 = TopEffect(Int(3) + Obj(m_nCreatures[1]) + Call(946, 2));
    EXPECT_EQ(row57->m_nType, 57);
    EXPECT_EQ(row57->GetObjectRef(0), m_nCreatures[1]);
    EXPECT_EQ(TopEffect(Int(1) + Int(2) + Call(446, 2), kGone)->m_nCreator, kInvalidObjectId);
}

// Commands that make no effect push the default one; failing pops end the script, some after a push.
TEST_F(EffectCommandsTest, DefaultEffectsAndFailedPops)
{
    for (const std::string& code : {Str("7") + Int(0) + Call(857, 2), Str("a") + Str("b") + Call(858, 2)})
    {
        const std::unique_ptr<CGameEffect> effect = TopEffect(code);
        EXPECT_EQ(effect->m_nType, 0) << code;
        EXPECT_EQ(effect->m_nId, 0u) << code;
    }
    // Type 10 takes exactly one argument and pops nothing otherwise.
    EXPECT_EQ(Run(Int(1) + Int(2) + Call(165, 2)), VM_ERROR_POP_FAILED);
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 2);
    // Rows 32 and 57 still push the default effect when their pop fails.
    for (const std::string& code : {Call(927, 0), Int(3) + Call(946, 2)})
    {
        EXPECT_EQ(Run(code), VM_ERROR_POP_FAILED) << code;
        void* pStructure = nullptr;
        ASSERT_EQ(Machine()->PopEngineStructure(VM_STRUCTURE_EFFECT, &pStructure), 1) << code;
        EXPECT_EQ(static_cast<CGameEffect*>(pStructure)->m_nType, 0) << code;
        Commands()->DestroyGameDefinedStructure(VM_STRUCTURE_EFFECT, pStructure);
    }
    // An effect popped before a failing pop is freed (no leak report): no duration after it.
    EXPECT_EQ(Run(Int(1) + Int(2) + Call(446, 2) + Int(1) + Obj(m_nCreatures[1]) + Call(220, 3)),
              VM_ERROR_POP_FAILED);
    EXPECT_EQ(Run(Int(1) + Int(2) + Call(446, 2) + Call(199, 1)), VM_ERROR_POP_FAILED);
}

// The inspection commands and the validity test.
TEST_F(EffectCommandsTest, InspectionReadsTheEffect)
{
    const std::string knockback = Int(4) + Int(9) + Call(446, 2);
    EXPECT_EQ(TopInt(knockback + Call(90, 1)), 24);
    EXPECT_EQ(TopInt(knockback + Call(170, 1)), 8);
    EXPECT_EQ(TopInt(Int(5) + Call(82, 1) + Call(90, 1)), 0);
    EXPECT_EQ(TopInt(Int(5) + Call(746, 1) + Call(89, 1)), 1);
    EXPECT_EQ(TopInt(knockback + Call(305, 1)), -1);
    ASSERT_EQ(Run(knockback + Call(91, 1), m_nCreatures[2]), 0);
    uint32_t creator = 0;
    ASSERT_EQ(Machine()->PopObject(creator), 1);
    EXPECT_EQ(creator, m_nCreatures[2]);
    EXPECT_EQ(TopInt(Int(5) + Call(927, 1) + Call(88, 1)), 1);
    EXPECT_EQ(TopInt(Str("a") + Str("b") + Call(858, 2) + Call(88, 1)), 0);

    // A record that was not made with a new id (here one saved and read back through the script
    // structures) is not valid, whatever its type.
    CGameEffect loaded(0);
    loaded.m_nType = 5;
    const vesktest::Bytes image = objtest::SaveImage(
        [&](CResGFF* pGFF, CResStruct* pStruct)
        { return Commands()->SaveGameDefinedStructure(VM_STRUCTURE_EFFECT, &loaded, pGFF, pStruct); });
    void* pStructure = nullptr;
    ASSERT_EQ(objtest::LoadImage(image,
                                 [&](CResGFF* pGFF, CResStruct* pStruct) {
                                     return Commands()->LoadGameDefinedStructure(VM_STRUCTURE_EFFECT,
                                                                                 &pStructure, pGFF, pStruct);
                                 }),
              1);
    Machine()->m_Stack.ClearStack();
    ASSERT_EQ(Machine()->PushEngineStructure(VM_STRUCTURE_EFFECT, pStructure), 1);
    Commands()->DestroyGameDefinedStructure(VM_STRUCTURE_EFFECT, pStructure);
    Commands()->oidObjectRunScript = m_nCreatures[0];
    EXPECT_EQ(vesktest::RunAssembledCode(*Machine(), Call(88, 1)), 0);
    int32_t valid = -1;
    ASSERT_EQ(Machine()->PopInteger(valid), 1);
    EXPECT_EQ(valid, 0);
}

// The linked record owns both inputs (no leak, no double free when it goes) and hands them its identity.
TEST_F(EffectCommandsTest, LinkEffectsOwnsBothInputs)
{
    const std::unique_ptr<CGameEffect> link =
        TopEffect(Int(6) + Call(165, 1) + Int(1) + Int(2) + Call(446, 2) + Call(199, 2), m_nCreatures[1]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->m_nType, 1);
    EXPECT_EQ(link->m_nRowIndex, -1);
    EXPECT_EQ(link->m_nSubtype & 0x18, 0x18);
    ASSERT_NE(link->m_pLinkedA, nullptr);
    ASSERT_NE(link->m_pLinkedB, nullptr);
    // The first popped (the knockback, pushed last) becomes A.
    EXPECT_EQ(link->m_pLinkedA->m_nType, 8);
    EXPECT_EQ(link->m_pLinkedB->m_nType, 10);
    for (const CGameEffect* linked : {link->m_pLinkedA, link->m_pLinkedB})
    {
        EXPECT_EQ(linked->m_nId, link->m_nId);
        EXPECT_EQ(linked->m_nCreator, m_nCreatures[1]);
    }
}

// Applying to one object: a creature owns the effect, anything else drops it; dying and dead effects keep
// their own duration type.
TEST_F(EffectCommandsTest, ApplyEffectToObject)
{
    const auto apply = [&](const std::string& effect, uint32_t target, int32_t durationType)
    { return Run(Float(3.0f) + effect + Int(durationType) + Obj(target) + Call(220, 4)); };
    ASSERT_EQ(apply(Str("0") + Int(40) + Call(857, 2), m_nCreatures[1], 1), 0);
    ASSERT_EQ(apply(Str("0") + Int(42) + Call(857, 2), m_nCreatures[1], 1), 0);
    CGameObject_Effects& effects = *m_pCreatures[1]->GetEffects();
    ASSERT_EQ(effects.GetEffectCount(), 2);
    const CGameEffect* status = effects.FindEffect(5, -1);
    const CGameEffect* dying = effects.FindEffect(21, -1);
    ASSERT_NE(status, nullptr);
    ASSERT_NE(dying, nullptr);
    EXPECT_EQ(status->GetDurationType(), 1);
    EXPECT_FLOAT_EQ(status->m_fDuration, 3.0f);
    EXPECT_EQ(dying->GetDurationType(), 2) << "the row's duration type stays";
    EXPECT_FLOAT_EQ(dying->m_fDuration, 3.0f);

    // A placeable and an id that names nothing: the effect is freed (no leak report) and nothing changes.
    EXPECT_EQ(apply(Str("0") + Int(42) + Call(857, 2), m_pPlaceable->GetObjectId(), 1), 0);
    EXPECT_EQ(apply(Str("0") + Int(42) + Call(857, 2), kGone, 1), 0);
    EXPECT_EQ(m_pPlaceable->GetEffects() != nullptr ? m_pPlaceable->GetEffects()->GetEffectCount() : 0, 0);
    EXPECT_EQ(m_pHandler->m_Applied.size(), 2u);
}

// Every creature in the radius owns a copy of its own (same id); the player's creature is never among them,
// the caller only without the exclude flag; an effect of type 1 replaces the listed one of its id.
TEST_F(EffectCommandsTest, ApplyEffectInRadiusGivesEachCreatureItsOwnCopy)
{
    const auto applyAround = [&](const std::string& effect, int32_t exclude)
    {
        return Run(Int(exclude) + Float(5.0f) + Float(2.0f) + effect + Int(1) + Loc(m_nCreatures[0]) +
                   Call(868, 6));
    };
    ASSERT_EQ(applyAround(Str("0") + Int(42) + Call(857, 2), 0), 0);
    EXPECT_EQ(m_pHandler->m_Applied, (std::vector<uint32_t>{m_nCreatures[0], m_nCreatures[1]}));
    const CGameEffect* first = m_pCreatures[0]->GetEffects()->GetEffectAt(0);
    const CGameEffect* second = m_pCreatures[1]->GetEffects()->GetEffectAt(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->m_nId, second->m_nId);
    EXPECT_EQ(first->GetDurationType(), 1);
    EXPECT_FLOAT_EQ(first->m_fDuration, 2.0f);
    EXPECT_EQ(m_pPlayer->GetEffects()->GetEffectCount(), 0);
    EXPECT_EQ(m_pCreatures[2]->GetEffects()->GetEffectCount(), 0);

    // With the exclude flag the caller is passed over; a type-1 effect is applied with the replacement flag,
    // which is down again afterwards.
    m_pHandler->m_Applied.clear();
    std::vector<int32_t> flags;
    m_pHandler->m_onApply = [&](CGameObject* pObject, CGameEffect*)
    { flags.push_back(pObject->GetEffects()->m_bType1Replacement); };
    ASSERT_EQ(applyAround(Int(6) + Call(165, 1) + Int(1) + Int(2) + Call(446, 2) + Call(199, 2), 1), 0);
    EXPECT_EQ(m_pHandler->m_Applied, (std::vector<uint32_t>{m_nCreatures[1]}));
    EXPECT_EQ(flags, (std::vector<int32_t>{1}));
    EXPECT_EQ(m_pCreatures[1]->GetEffects()->m_bType1Replacement, 0);
}

// Spell-id queries, removal by id and by definition row, and clearing the caller's effects.
TEST_F(EffectCommandsTest, QueriesAndRemoval)
{
    CGameObject_Effects& effects = *m_pCreatures[1]->GetEffects();
    const auto add = [&](uint16_t type, int32_t rowIndex, int32_t spellId)
    {
        auto* pEffect = new CGameEffect(1);
        pEffect->m_nType = type;
        pEffect->m_nRowIndex = rowIndex;
        pEffect->m_nSpellId = spellId;
        pEffect->SetDurationType(2);
        effects.m_aEffects.Add(pEffect);
        return pEffect;
    };
    add(5, 6, 7);
    add(5, 9, -1);
    CGameEffect* other = add(13, 2, -1);
    const uint32_t target = m_nCreatures[1];
    EXPECT_EQ(TopInt(Obj(target) + Int(7) + Call(304, 2)), 1);
    EXPECT_EQ(TopInt(Obj(target) + Int(8) + Call(304, 2)), 0);
    EXPECT_EQ(TopInt(Obj(kGone) + Int(7) + Call(304, 2)), 0);

    // By id: the script's copy of an applied effect names it; a fresh effect names nothing.
    Machine()->m_Stack.ClearStack();
    ASSERT_EQ(Machine()->PushEngineStructure(VM_STRUCTURE_EFFECT, other), 1);
    Commands()->oidObjectRunScript = m_nCreatures[0];
    ASSERT_EQ(vesktest::RunAssembledCode(*Machine(), Obj(target) + Call(87, 2)), 0);
    EXPECT_EQ(effects.GetEffectCount(), 2);
    EXPECT_EQ(effects.FindEffect(13, -1), nullptr);
    ASSERT_EQ(Run(Int(1) + Int(2) + Call(446, 2) + Obj(target) + Call(87, 2)), 0);
    EXPECT_EQ(effects.GetEffectCount(), 2);

    // By definition row: row 41 names type 5 and source row 6; row 42 names no source row, so the text does.
    ASSERT_EQ(Run(Str("9") + Int(41) + Int(1) + Int(2) + Call(446, 2) + Obj(target) + Call(87, 4)), 0);
    EXPECT_EQ(effects.GetEffectCount(), 1);
    EXPECT_EQ(effects.FindEffect(5, 6), nullptr) << "row 41's source row 6 went";
    ASSERT_EQ(Run(Str("8") + Int(42) + Int(1) + Int(2) + Call(446, 2) + Obj(target) + Call(87, 4)), 0);
    EXPECT_EQ(effects.GetEffectCount(), 1) << "no effect of source row 8";
    ASSERT_EQ(Run(Str("9") + Int(42) + Int(1) + Int(2) + Call(446, 2) + Obj(target) + Call(87, 4)), 0);
    EXPECT_EQ(effects.GetEffectCount(), 0);

    // Clearing needs the valid-caller flag.
    add(5, 1, -1);
    ASSERT_EQ(Run(Call(710, 0), target, 0), 0);
    EXPECT_EQ(effects.GetEffectCount(), 1);
    ASSERT_EQ(Run(Call(710, 0), target, 1), 0);
    EXPECT_EQ(effects.GetEffectCount(), 0);

    // The override duration goes into the command's own copy: both arguments popped, nothing pushed.
    ASSERT_EQ(Run(Float(4.0f) + Int(1) + Int(2) + Call(446, 2) + Call(1013, 2)), 0);
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);
}

// Script events as values, and the delayed event that takes an object out of the world.
TEST_F(EffectCommandsTest, ScriptEventsAndTheDelayedEvent)
{
    const uint32_t target = m_nCreatures[2];
    const struct Case
    {
        const char* name;
        std::string code;
        uint16_t type;
        int32_t int0;
        int32_t int1;
        uint32_t object0;
    } cases[] = {
        {"type 3, b given", Int(5) + Int(4) + Obj(target) + Call(244, 3), 3, 4, 5, target},
        {"type 3, b defaults to 1", Int(4) + Obj(target) + Call(244, 2), 3, 4, 1, target},
        {"type 11", Int(8) + Call(132, 1), 11, 8, 0, kInvalidObjectId},
        {"conversation", Call(295, 0), 7, 0, 0, kInvalidObjectId},
    };
    for (const Case& c : cases)
    {
        const std::unique_ptr<CScriptEvent> event = TopEvent(c.code);
        ASSERT_NE(event, nullptr) << c.name;
        EXPECT_EQ(event->m_nType, c.type) << c.name;
        EXPECT_EQ(event->GetInteger(0), c.int0) << c.name;
        EXPECT_EQ(event->GetInteger(1), c.int1) << c.name;
        EXPECT_EQ(event->GetObject(0), c.object0) << c.name;
    }

    // Shorter than a day: due the same day, 2.5 s on.
    ASSERT_EQ(Run(Float(2.5f) + Obj(target) + Call(241, 2)), 0);
    uint32_t day = 0, time = 0, caller = 0, object = 0, eventId = 0;
    CAIVariantData payload;
    // Other events the fixture's objects posted as they came into play go first.
    while (m_pServices->m_AIMaster->PopEvent(day, time, caller, object, eventId, payload) == 1 &&
           eventId != AI_EVENT_DESTROY)
        payload.Free();
    EXPECT_EQ(day, 1u);
    EXPECT_EQ(time, 3500u);
    EXPECT_EQ(caller, m_nCreatures[0]);
    EXPECT_EQ(object, target);
    EXPECT_EQ(eventId, AI_EVENT_DESTROY);
}

// Visual effects on an object that shows them and at a place of an area; the option is popped only as a third
// argument.
TEST_F(EffectCommandsTest, VisualEffectsOnObjectsAndAtLocations)
{
    CGameObject_VisualEffects& onCreature = *m_pCreatures[1]->GetVisualEffects();
    ASSERT_EQ(Run(Int(kBareEffect) + Obj(m_nCreatures[1]) + Call(209, 2)), 0);
    EXPECT_TRUE(onCreature.HasVisualEffect(kBareEffect));
    ASSERT_EQ(Run(Int(30) + Int(kBareEffect) + Obj(m_nCreatures[1]) + Call(209, 3)), 0);
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);
    EXPECT_EQ(onCreature.GetEffectCount(), 2) << "an instant effect is never an extension of another";
    EXPECT_EQ(Run(Int(kBareEffect) + Obj(kGone) + Call(209, 2)), 0);

    CGameObject_VisualEffects& inArea = *m_pArea->GetVisualEffects();
    ASSERT_EQ(Run(Int(90) + Int(kShakeEffect) + Loc(m_nCreatures[0]) + Call(216, 3)), 0);
    EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 0);
    ASSERT_EQ(inArea.GetEffectCount(), 1);
    EXPECT_EQ(inArea.GetEffectAt(0)->GetId(), kShakeEffect);
    // A location in no area (that of an object that is gone) shows nothing.
    ASSERT_EQ(Run(Int(kShakeEffect) + Loc(kGone) + Call(216, 2)), 0);
    EXPECT_EQ(inArea.GetEffectCount(), 1);
}

// A crust started by a script is held until ended; the owner's crust of a row ends through its cessation, or
// at once.
TEST_F(EffectCommandsTest, CrustEffectsStartAndEnd)
{
    const int previous = std::exchange(g_bEnableCrustEffects, 1);
    const uint32_t owner = m_nCreatures[1];
    for (const int32_t row : {5, 6})
        ASSERT_EQ(Run(Int(-2) + Int(row) + Obj(owner) + Call(949, 3)), 0);
    CCrustEffect* crust = CCrustEffect::Find(owner, 5);
    ASSERT_NE(crust, nullptr);
    EXPECT_TRUE(crust->IsHeldUntilEnded());
    ASSERT_NE(CCrustEffect::Find(owner, 6), nullptr);
    ASSERT_EQ(Run(Int(5) + Obj(owner) + Call(950, 2)), 0);
    EXPECT_EQ(CCrustEffect::Find(owner, 5, true), nullptr);
    EXPECT_EQ(crust->GetPhase(), CCrustEffect::kPhaseCessation);
    ASSERT_EQ(Run(Int(6) + Obj(owner) + Call(951, 2)), 0);
    EXPECT_EQ(CCrustEffect::Find(owner, 6), nullptr);
    CCrustEffect::ClearAll();
    g_bEnableCrustEffects = previous;
}

// The colour-ramp stack holds seven ramps; the eighth is refused, and the top one can be taken back.
TEST_F(EffectCommandsTest, ColourRampsStackUpToSeven)
{
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(TopInt(Str("amp_test") + Call(905, 1)), 1) << i;
    EXPECT_EQ(TopInt(Str("amp_test") + Call(905, 1)), 0);
    EXPECT_EQ(CAmpEffect::GetCount(), 7);
    ASSERT_EQ(Run(Call(906, 0)), 0);
    EXPECT_EQ(CAmpEffect::GetCount(), 6);
    EXPECT_EQ(TopInt(Float(0.5f) + Str("amp_test") + Call(958, 2)), 1);
    EXPECT_FLOAT_EQ(CAmpEffect::GetAt(6)->GetBlendTime(), 0.5f);
    EXPECT_EQ(TopInt(Str("amp_none") + Call(905, 1)), 0);
}

} // namespace effectcommandstest

// The object lookup and spatial query commands, run by assembled code in an object world of one area with
// three creatures, the player, a placeable and a trigger.
#include "objects/gameobject_fixture.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "combat/gameeffect.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobject_ai.h"
#include "script/virtualmachinecommands.h"
#include "story/conversation.h"
#include "world/trigger.h"
#include "objectfromint.h"
#include "writers/scriptassembler.h"

#include "support/scriptrun.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace objectquerytest
{
using vesktest::scriptasm::Int;
using vesktest::scriptasm::Float;

std::string Obj(uint32_t id)
{
    return scripttest::ObjectFromInt(id);
}
std::string Loc(uint32_t id)
{
    return Obj(id) + "CallCommand 213 1\n";
}
std::string Vec(float x, float y, float z)
{
    return Float(x) + Float(y) + Float(z);
}

CGameObject* MakeQueryWorldObject(uint32_t type)
{
    if (type == kObjectTypeTrigger)
        return new CTrigger();
    return objtest::MakeWorldObject(type);
}

class ObjectQueryCommandsTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetTime(1, 1000);
        SetGameObjectMaker(MakeQueryWorldObject);
        m_pArea = MakeActiveArea();
        for (const auto& [type, count] : {std::pair{kObjectTypeCreature, 3u}, {kObjectTypePlayerCreature, 1u},
                                          {kObjectTypePlaceable, 1u}, {kObjectTypeTrigger, 1u}})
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
        m_pTrigger = Campaign()->GetSlotObject(kObjectTypeTrigger, 0)->AsTrigger();
        m_pPlayer->Activate();
        m_pPlaceable->Activate();
        m_pTrigger->GetGeometry().SetVertices({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}});
        m_pTrigger->Activate();
        // Creature 0 at the origin, 1 two ahead on y, 2 far off on x; the player inside the trigger too.
        m_pCreatures[0]->SetPosition(Vector{1.0f, 1.0f, 0.0f}, 0);
        m_pCreatures[1]->SetPosition(Vector{1.0f, 3.0f, 0.0f}, 0);
        m_pCreatures[2]->SetPosition(Vector{30.0f, 1.0f, 0.0f}, 0);
        m_pPlayer->SetPosition(Vector{5.0f, 5.0f, 0.0f}, 0);
        m_pPlaceable->SetPosition(Vector{2.0f, 1.0f, 0.0f}, 0);
        m_nArea = m_pArea->GetObjectId();
    }

    CVirtualMachine* Machine() { return m_pServices->m_VirtualMachine.Get(); }
    CVirtualMachineCommands* Commands() { return m_pServices->m_Commands.Get(); }

    // Runs the code as a script of creature 0 and gives the one cell it leaves (int, float or object as a
    // 32-bit word); fails the test when it leaves no cell or the run fails.
    uint32_t Word(const std::string& source, uint32_t caller = kInvalidObjectId, int32_t valid = 1)
    {
        const int32_t result = vesktest::RunAssembledCodeAs(
            *Commands(), *Machine(), source, caller == kInvalidObjectId ? m_nCreatures[0] : caller, valid);
        EXPECT_EQ(result, 0);
        EXPECT_GE(Machine()->m_Stack.m_nStackPointer, 1);
        const int32_t top = Machine()->m_Stack.m_nStackPointer - 1;
        const uint32_t word = top >= 0 ? uint32_t(Machine()->m_Stack.m_pValues[top].m_nInt) : 0xDEADu;
        Machine()->m_Stack.ClearStack();
        return word;
    }
    float Real(const std::string& source, uint32_t caller = kInvalidObjectId, int32_t valid = 1)
    {
        const uint32_t word = Word(source, caller, valid);
        float value = 0.0f;
        static_assert(sizeof(value) == sizeof(word));
        std::memcpy(&value, &word, sizeof(value));
        return value;
    }

    CArea* m_pArea = nullptr;
    uint32_t m_nArea = kInvalidObjectId;
    CCreature* m_pCreatures[3] = {};
    uint32_t m_nCreatures[3] = {};
    CCreature* m_pPlayer = nullptr;
    CGameObject* m_pPlaceable = nullptr;
    CTrigger* m_pTrigger = nullptr;
};

constexpr uint32_t kGone = 0x1000ABCDu;

// The per-object queries and their defaults for an id that names nothing.
TEST_F(ObjectQueryCommandsTest, ObjectQueriesAnswerOrGiveTheirDefaults)
{
    m_pPlaceable->SetFlagBits(0x20, 1);
    m_pCreatures[1]->SetFlagBits(0x20, 1);
    m_pCreatures[2]->SetRoomIndex(-5);
    const uint32_t player = m_pPlayer->GetObjectId();
    const struct Case
    {
        const char* name;
        std::string code;
        int32_t expected;
    } cases[] = {
        {"valid", Obj(m_nCreatures[0]) + "CallCommand 42 1", 1},
        {"valid, gone", Obj(kGone) + "CallCommand 42 1", 0},
        {"type mask, creature", Obj(m_nCreatures[0]) + "CallCommand 106 1", 2},
        {"type mask, player", Obj(player) + "CallCommand 106 1", 16},
        {"type mask, area", Obj(m_nArea) + "CallCommand 106 1", 64},
        {"type mask, gone", Obj(kGone) + "CallCommand 106 1", -1},
        {"active", Obj(m_nCreatures[0]) + "CallCommand 755 1", 1},
        {"active, gone", Obj(kGone) + "CallCommand 755 1", 0},
        {"protected creature", Obj(m_nCreatures[1]) + "CallCommand 455 1", 1},
        {"unprotected creature", Obj(m_nCreatures[0]) + "CallCommand 455 1", 0},
        // The flag counts only on an object with an AI part.
        {"protected placeable", Obj(m_pPlaceable->GetObjectId()) + "CallCommand 455 1",
         m_pPlaceable->GetAI() != nullptr ? 1 : 0},
        {"room index", Obj(m_nCreatures[2]) + "CallCommand 502 1", -5},
        {"room index, gone", Obj(kGone) + "CallCommand 502 1", -1},
        {"area", Obj(m_nCreatures[0]) + "CallCommand 24 1", int32_t(m_nArea)},
        {"area, gone", Obj(kGone) + "CallCommand 24 1", -1},
        {"player target, none", "CallCommand 758 0", -1},
        {"dead, gone", Obj(kGone) + "CallCommand 140 1", 1},
        {"dead, alive creature", Obj(m_nCreatures[0]) + "CallCommand 140 1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(Word(c.code)), c.expected) << c.name;
}

// Distances and positions: the same-area test of GetDistanceToObject, and 0.0 or -1.0 for what has no place.
TEST_F(ObjectQueryCommandsTest, DistancesAndPositions)
{
    const struct Case
    {
        const char* name;
        std::string code;
        int32_t valid;
        float expected;
    } cases[] = {
        {"to object", Obj(m_nCreatures[1]) + "CallCommand 41 1", 1, 2.0f},
        {"to object, caller flag not valid", Obj(m_nCreatures[1]) + "CallCommand 41 1", 0, -1.0f},
        {"to object, gone", Obj(kGone) + "CallCommand 41 1", 1, -1.0f},
        {"between", Obj(m_nCreatures[2]) + Obj(m_nCreatures[0]) + "CallCommand 151 2", 1, 29.0f},
        {"between, gone", Obj(kGone) + Obj(m_nCreatures[0]) + "CallCommand 151 2", 1, 0.0f},
        {"between locations", Loc(m_nCreatures[1]) + Loc(m_nCreatures[0]) + "CallCommand 298 2", 1, 2.0f},
        {"facing (0, -1, 0)", Obj(m_nCreatures[1]) + "CallCommand 28 1", 1, 270.0f},
    };
    m_pCreatures[1]->SetOrientation(Vector{0.0f, -1.0f, 0.0f});
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Real(c.code, kInvalidObjectId, c.valid), c.expected) << c.name;

    // The position comes back as three floats.
    Commands()->oidObjectRunScript = m_nCreatures[0];
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode(Obj(m_nCreatures[1]) + "CallCommand 27 1");
    int32_t address = 0;
    Machine()->m_Stack.ClearStack();
    Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
    Vector position;
    ASSERT_EQ(Machine()->PopVector(position), 1);
    EXPECT_EQ(position.x, 1.0f);
    EXPECT_EQ(position.y, 3.0f);
}

// The nearest object: an origin of the asked type is skipped, nth counts on from the nearest other.
TEST_F(ObjectQueryCommandsTest, NearestObjectNeverAnswersTheOriginItself)
{
    const auto nearest = [&](uint32_t origin, int32_t type, int32_t nth) {
        return Word(Int(nth) + Int(type) + Obj(origin) + "CallCommand 227 3");
    };
    EXPECT_EQ(nearest(m_nCreatures[0], kObjectTypeCreature, 0), m_nCreatures[1]);
    EXPECT_EQ(nearest(m_nCreatures[0], kObjectTypeCreature, 1), m_nCreatures[2]);
    EXPECT_EQ(nearest(m_nCreatures[0], kObjectTypeCreature, 2), kInvalidObjectId);
    EXPECT_EQ(nearest(m_pPlaceable->GetObjectId(), kObjectTypeCreature, 0), m_nCreatures[0]);
    EXPECT_EQ(nearest(kGone, kObjectTypeCreature, 0), kInvalidObjectId);
    // Types and counts from a script that name no list find nothing.
    EXPECT_EQ(nearest(m_nCreatures[0], 99, 0), kInvalidObjectId);
    EXPECT_EQ(nearest(m_nCreatures[0], -1, 0), kInvalidObjectId);
    // A count at the end of the search's range never wraps round to the origin.
    EXPECT_EQ(nearest(m_nCreatures[0], kObjectTypeCreature, -1), kInvalidObjectId);
    EXPECT_EQ(nearest(m_nCreatures[0], kObjectTypeCreature, 255), kInvalidObjectId);
    EXPECT_EQ(nearest(m_nCreatures[0], kObjectTypeCreature, 256), m_nCreatures[1]) << "the count is 8 bits";
    // From a place the creature standing there is the nearest.
    EXPECT_EQ(Word(Int(0) + Int(kObjectTypeCreature) + Loc(m_nCreatures[0]) + "CallCommand 228 3"), m_nCreatures[0]);
    EXPECT_EQ(Word(Int(0) + Int(kObjectTypeCreature) + Loc(kGone) + "CallCommand 228 3"), kInvalidObjectId);
}

// The shapes around creature 0 at (1, 1, 0) with creature 1 two ahead on y and creature 2 far off on x.
TEST_F(ObjectQueryCommandsTest, ObjectInShapeFindsWhatEachShapeHolds)
{
    // target location (of an object), shape, size, line of sight, type, origin
    const auto first = [&](uint32_t target, int32_t shape, float size, Vector origin) {
        return Vec(origin.x, origin.y, origin.z) + Int(kObjectTypeCreature) + Int(0) + Float(size) + Int(shape) +
               Loc(target) + "CallCommand 128 6\n";
    };
    const uint32_t none = kInvalidObjectId;
    const struct Case
    {
        const char* name;
        std::string code;
        std::vector<uint32_t> found;
    } cases[] = {
        // Target = origin: the cylinder runs along +y from the origin.
        {"cylinder along y", first(m_nCreatures[0], 0, 5.0f, {1.0f, 1.0f, 0.0f}), {m_nCreatures[0], m_nCreatures[1]}},
        {"cylinder along x, short", first(m_nCreatures[2], 0, 5.0f, {0.0f, 1.0f, 0.0f}), {m_nCreatures[0]}},
        {"cylinder along x, long", first(m_nCreatures[2], 0, 40.0f, {0.0f, 1.0f, 0.0f}),
         {m_nCreatures[0], m_nCreatures[2]}},
        {"cone toward creature 1", first(m_nCreatures[1], 1, 0.5f, {1.0f, -1.0f, 0.0f}),
         {m_nCreatures[0], m_nCreatures[1]}},
        {"box around creature 0", first(m_nCreatures[0], 2, 0.5f, {}), {m_nCreatures[0]}},
        {"box around creature 0, size 2", first(m_nCreatures[0], 2, 2.0f, {}), {m_nCreatures[0], m_nCreatures[1]}},
        // Shape 3 starts from the caller (creature 0) whatever the origin given.
        {"30-degree cone from the caller", first(m_nCreatures[1], 3, 5.0f, {50.0f, 50.0f, 0.0f}), {m_nCreatures[1]}},
        {"sphere of size 0", first(m_nCreatures[1], 4, 0.0f, {}), {m_nCreatures[1]}},
        {"sphere, negative shape", first(m_nCreatures[2], -1, 1.0f, {}), {m_nCreatures[2]}},
        {"no area", first(none, 4, 100.0f, {}), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> found;
        for (uint32_t id = Word(c.code); id != kInvalidObjectId && found.size() < 5;)
        {
            found.push_back(id);
            // The next-of call keeps the shape only through its own arguments: ask again with the same ones.
            id = Word(c.code.substr(0, c.code.size() - std::string("CallCommand 128 6\n").size()) +
                      "CallCommand 129 6\n");
        }
        EXPECT_EQ(found, c.found);
    }
}

// The trigger walk finds what stands inside the outline, dead ones only when asked; a first-of call of either
// family starts the shared cursor again.
TEST_F(ObjectQueryCommandsTest, ObjectsInTriggerShareTheCursorWithTheShapes)
{
    const uint32_t trigger = m_pTrigger->GetObjectId();
    const std::string firstIn = Int(kObjectTypeCreature) + Obj(trigger) + "CallCommand 262 2";
    const std::string nextIn = Int(kObjectTypeCreature) + Obj(trigger) + "CallCommand 263 2";
    EXPECT_EQ(Word(firstIn), m_nCreatures[0]);
    EXPECT_EQ(Word(nextIn), m_nCreatures[1]);
    EXPECT_EQ(Word(nextIn), kInvalidObjectId) << "creature 2 stands outside";

    // A shape's first-of call between two trigger calls moves the cursor it shares.
    EXPECT_EQ(Word(firstIn), m_nCreatures[0]);
    const std::string sphere = Vec(0, 0, 0) + Int(kObjectTypeCreature) + Int(0) + Float(1.0f) + Int(4) +
                               Loc(m_nCreatures[2]) + "CallCommand 128 6";
    EXPECT_EQ(Word(sphere), m_nCreatures[2]);
    EXPECT_EQ(Word(nextIn), kInvalidObjectId) << "the cursor went past the trigger's creatures";
    EXPECT_EQ(Word(firstIn), m_nCreatures[0]) << "the first-of call restarts it";

    // The dead count only when asked for.
    m_pCreatures[0]->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_EQ(Word(firstIn), m_nCreatures[1]);
    EXPECT_EQ(Word(Int(1) + Int(kObjectTypeCreature) + Obj(trigger) + "CallCommand 262 3"), m_nCreatures[0]);
    // The player is another type; a trigger that is not one finds nothing.
    EXPECT_EQ(Word(Int(kObjectTypePlayerCreature) + Obj(trigger) + "CallCommand 262 2"), m_pPlayer->GetObjectId());
    EXPECT_EQ(Word(Int(kObjectTypeCreature) + Obj(m_pPlaceable->GetObjectId()) + "CallCommand 262 2"),
              kInvalidObjectId);
}

// The string a script leaves (the top cell), run as a script of `caller`.
std::string TopString(CVirtualMachine& vm)
{
    const int32_t top = vm.m_Stack.m_nStackPointer - 1;
    const CQorString* pText = top >= 0 ? vm.m_Stack.m_pValues[top].m_pString : nullptr;
    std::string text = pText != nullptr ? pText->CStr() : "<none>";
    vm.m_Stack.ClearStack();
    return text;
}

// What the caller's events and conversation recorded, read back by the caller; each command's default when the
// caller is of the wrong kind or lacks the part.
TEST_F(ObjectQueryCommandsTest, CallerContextReadsWhatTheCallersEventsRecorded)
{
    const uint32_t trigger = m_pTrigger->GetObjectId();
    const uint32_t self = m_nCreatures[0];
    m_pTrigger->m_nLastEnteringId = m_nCreatures[1];
    m_pTrigger->m_nLastExitingId = m_nCreatures[2];
    m_pCreatures[0]->m_nBlockingObjectId = m_nCreatures[2];
    m_pCreatures[0]->m_nScriptParam = 41;
    m_pCreatures[0]->SetLastDamagerId(m_nCreatures[1]);
    m_pCreatures[0]->SetModeValue(2, 9);
    m_pCreatures[1]->GetAI()->SetAILevel(3);
    const struct Case
    {
        const char* name;
        std::string code;
        uint32_t caller;
        int32_t valid;
        int32_t expected;
    } cases[] = {
        {"entering, trigger", "CallCommand 25 0", trigger, 1, int32_t(m_nCreatures[1])},
        {"entering, trigger, caller flag not valid", "CallCommand 25 0", trigger, 0, -1},
        {"entering, creature", "CallCommand 25 0", self, 1, -1},
        {"exiting, trigger", "CallCommand 26 0", trigger, 1, int32_t(m_nCreatures[2])},
        {"exiting, creature", "CallCommand 26 0", self, 1, -1},
        {"placeable object A", "CallCommand 349 0", m_pPlaceable->GetObjectId(), 1, -1},
        {"last damager", "CallCommand 346 0", self, 1, int32_t(m_nCreatures[1])},
        {"last creature event object", "CallCommand 336 0", self, 1, int32_t(m_nCreatures[2])},
        {"last creature event object, trigger", "CallCommand 336 0", trigger, 1, -1},
        {"last creature event value", "CallCommand 419 0", self, 1, 41},
        {"last creature event value, trigger", "CallCommand 419 0", trigger, 1, 0},
        {"mode value 2", Int(2) + "CallCommand 344 1", self, 1, 9},
        {"mode value 4", Int(4) + "CallCommand 344 1", self, 1, 0},
        {"mode value -1", Int(-1) + "CallCommand 344 1", self, 1, 0},
        {"mode value of a trigger", Int(2) + "CallCommand 344 1", trigger, 1, 0},
        {"AI level", Obj(m_nCreatures[1]) + "CallCommand 285 1", self, 1, 3},
        {"AI level, gone", Obj(kGone) + "CallCommand 285 1", self, 1, -1},
        {"AI active, caller", "CallCommand 163 0", self, 1, 1},
        {"AI active, gone", Obj(kGone) + "CallCommand 163 1", self, 1, 0},
        {"voice cue, gone", Obj(kGone) + "CallCommand 672 1", self, 1, 1},
        {"voice cue, silent", Obj(self) + "CallCommand 672 1", self, 1, 0},
        // No conversation and no pending owner: the caller stands for its own.
        {"conversation owner, none", "CallCommand 114 0", self, 1, int32_t(self)},
        {"conversation owner, gone", "CallCommand 114 0", kGone, 1, -1},
        {"in conversation, none", Obj(self) + "CallCommand 445 1", self, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(int32_t(Word(c.code, c.caller, c.valid)), c.expected) << c.name;
}

// The conversation a caller owns: its speaker, designer number (whatever object is passed), owner object,
// dialog name and the camera texts of its current entry, with nothing read past the entries' end.
TEST_F(ObjectQueryCommandsTest, CallerContextReadsTheRunningConversation)
{
    const uint32_t self = m_nCreatures[0];
    CGameObject_AI& ai = *m_pCreatures[0]->GetAI();
    auto* pConversation = new CConversation();
    ai.m_pConversation = pConversation;
    ai.SetConversationOwner(self);
    pConversation->m_nSpeakerId = m_nCreatures[1];
    pConversation->m_nDesignerNumber = 12;
    pConversation->m_nOwnerObjectId = m_nCreatures[2];
    pConversation->m_DialogName = CResRef("marsh_talk");
    pConversation->m_Entries.resize(2);
    pConversation->m_Entries[1].m_sCameraEntry = "closeup";
    pConversation->m_Entries[1].m_sCameraReplies = "wide";
    pConversation->m_nCurrentEntry = 1;

    EXPECT_EQ(Word("CallCommand 252 0", self), m_nCreatures[1]);
    EXPECT_EQ(Word(Obj(self) + "CallCommand 113 1", self), 12u);
    EXPECT_EQ(Word(Obj(m_nCreatures[2]) + "CallCommand 113 1", self), 12u) << "the object argument is not used";
    EXPECT_EQ(Word("CallCommand 114 0", self), m_nCreatures[2]);
    EXPECT_EQ(Word(Obj(self) + "CallCommand 445 1", self), 1u);

    const auto run = [&](const std::string& code, uint32_t caller) {
        Commands()->oidObjectRunScript = caller;
        Commands()->m_bCallerValid = 1;
        Machine()->m_Stack.ClearStack();
        const veskwriters::Bytes bytes = veskwriters::AssembleScriptCode(code);
        int32_t address = 0;
        Machine()->RunByteCode(address, bytes.data(), int32_t(bytes.size()));
        return TopString(*Machine());
    };
    EXPECT_EQ(run("CallCommand 34 0", self), "closeup");
    EXPECT_EQ(run("CallCommand 35 0", self), "wide");
    EXPECT_STRCASEEQ(run(Obj(self) + "CallCommand 503 1", self).c_str(), "marsh_talk");
    // The player takes part in it: the invalid id names the player's conversation.
    m_pPlayer->GetAI()->SetConversationOwner(self);
    EXPECT_STRCASEEQ(run(Obj(kInvalidObjectId) + "CallCommand 503 1", self).c_str(), "marsh_talk");
    EXPECT_EQ(Word("CallCommand 116 0", self), self);
    pConversation->m_nCurrentEntry = 2;
    EXPECT_EQ(run("CallCommand 34 0", self), "");
    EXPECT_EQ(run("CallCommand 34 0", m_nCreatures[1]), "") << "no conversation";
}

// The effect walk shows exposed effects that are permanent or temporary, skips type 9 and the other duration
// types, and past the last one pushes a blank effect and starts again.
TEST_F(ObjectQueryCommandsTest, EffectWalkShowsExposedEffectsAndRestartsAfterTheLast)
{
    CGameObject_Effects& effects = *m_pCreatures[1]->GetEffects();
    const struct
    {
        uint16_t type;
        int32_t exposed;
        uint16_t duration;
    } listed[] = {{3, 1, 2}, {4, 0, 2}, {9, 1, 2}, {5, 1, 3}, {6, 1, 1}, {7, 1, 0}, {8, 1, 7}};
    std::vector<uint64_t> ids;
    for (const auto& e : listed)
    {
        auto* pEffect = new CGameEffect(1);
        pEffect->m_nType = e.type;
        pEffect->m_bExposed = e.exposed;
        pEffect->SetDurationType(e.duration);
        effects.m_aEffects.Add(pEffect);
        ids.push_back(pEffect->m_nId);
    }
    const auto walk = [&](int32_t command, uint32_t target) {
        Commands()->oidObjectRunScript = m_nCreatures[0];
        Machine()->m_Stack.ClearStack();
        const veskwriters::Bytes code =
            veskwriters::AssembleScriptCode(Obj(target) + "CallCommand " + std::to_string(command) + " 1");
        int32_t address = 0;
        Machine()->RunByteCode(address, code.data(), int32_t(code.size()));
        EXPECT_EQ(Machine()->m_Stack.m_nStackPointer, 1);
        const auto* pEffect = static_cast<const CGameEffect*>(Machine()->m_Stack.m_pValues[0].m_pStructure);
        const std::pair<uint64_t, uint16_t> seen{pEffect != nullptr ? pEffect->m_nId : 0,
                                                 pEffect != nullptr ? pEffect->m_nType : 0xFFFF};
        Machine()->m_Stack.ClearStack();
        return seen;
    };
    const uint32_t holder = m_nCreatures[1];
    EXPECT_EQ(walk(85, holder).first, ids[0]);
    EXPECT_EQ(walk(86, holder).first, ids[4]);
    EXPECT_EQ(walk(86, holder).first, ids[6]);
    const auto blank = walk(86, holder);
    EXPECT_EQ(blank.second, 0) << "past the last: a blank effect";
    EXPECT_NE(blank.first, ids[0]);
    EXPECT_EQ(walk(86, holder).first, ids[0]) << "and the walk starts again";
    EXPECT_EQ(walk(85, kGone).second, 0);
    EXPECT_EQ(walk(85, m_nCreatures[2]).second, 0) << "no effects at all";
}

// Inventory counts and the shared inventory walk; the flag switches.
TEST_F(ObjectQueryCommandsTest, ItemCountItemWalkAndFlagSwitches)
{
    CGameObject_Inventory* pInventory = m_pCreatures[1]->GetInventory();
    ASSERT_NE(pInventory, nullptr);
    pInventory->AddItem(4, 3, 1);
    pInventory->AddItem(6, 1, 1);
    const uint32_t holder = m_nCreatures[1];
    EXPECT_EQ(int32_t(Word(Int(4) + Obj(holder) + "CallCommand 475 2")), 3);
    EXPECT_EQ(int32_t(Word(Int(5) + Obj(holder) + "CallCommand 475 2")), -1);
    EXPECT_EQ(int32_t(Word(Int(4) + Obj(kGone) + "CallCommand 475 2")), 0);

    EXPECT_EQ(int32_t(Word(Obj(holder) + "CallCommand 339 1")), int32_t(pInventory->GetItemAt(0)->m_nItemId));
    EXPECT_EQ(int32_t(Word("CallCommand 340 0")), int32_t(pInventory->GetItemAt(1)->m_nItemId));
    EXPECT_EQ(int32_t(Word("CallCommand 340 0")), -1);
    EXPECT_EQ(int32_t(Word(Obj(kGone) + "CallCommand 339 1")), 0);
    EXPECT_EQ(int32_t(Word("CallCommand 340 0")), 0) << "the walk stays on the holder that is gone";

    const struct
    {
        int32_t command;
        uint32_t bit;
    } switches[] = {{896, 0x02}, {111, 0x04}, {456, 0x20}, {287, 0x40}};
    for (const auto& c : switches)
    {
        SCOPED_TRACE(c.command);
        const std::string set = "CallCommand " + std::to_string(c.command) + " 2";
        Word(Int(1) + Obj(holder) + set + "\n" + Int(0));
        EXPECT_NE(m_pCreatures[1]->GetFlags() & c.bit, 0u);
        Word(Int(0) + Obj(holder) + set + "\n" + Int(0));
        EXPECT_EQ(m_pCreatures[1]->GetFlags() & c.bit, 0u);
    }
    // Protection needs an AI part.
    const uint32_t before = m_pPlaceable->GetFlags();
    Word(Int(1) + Obj(m_pPlaceable->GetObjectId()) + "CallCommand 456 2\n" + Int(0));
    EXPECT_EQ(m_pPlaceable->GetFlags(), m_pPlaceable->GetAI() != nullptr ? before | 0x20 : before);

    EXPECT_EQ(int32_t(Word(Float(7.0f) + Float(8.0f) + Float(0.0f) + Obj(holder) + "CallCommand 766 2")), 1);
    EXPECT_EQ(m_pCreatures[1]->GetPosition().x, 7.0f);
    EXPECT_EQ(int32_t(Word(Float(7.0f) + Float(8.0f) + Float(0.0f) + Obj(kGone) + "CallCommand 766 2")), 0);
}

} // namespace objectquerytest

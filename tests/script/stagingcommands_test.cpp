// The staging commands of cutscene scripts run by assembled code: placing and turning objects, hiding their
// models, their animation rate and the queries a scene times itself by, all only while a cutscene runs; and
// the suspension of the area's triggers, which works at any time and gives the triggers back once.
#include "../scene/animrig.h"
#include "objectfromint.h"

#include "app/campaign.h"
#include "models/modellist.h"
#include "objects/animbase.h"
#include "story/cameraworld_fixture.h"
#include "story/cutscenestuntmodel.h"
#include "support/scriptrun.h"
#include "world/trigger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace
{

// A creature binding with a rigged body (its body node named "camerahook") and a rigged head.
class StagedRigAnimBase : public CCreatureAnimBase
{
public:
    // Gives the three parts the name indices 0, 1 and 2 in the order of the model's name list, so
    // the body part's node resolves to index 1, "camerahook". Loop and list must stay in step, or
    // the hook lands on another part.
    StagedRigAnimBase()
    {
        body.model->m_aNames = {"root", "camerahook", "arm"};
        int16_t index = 0;
        for (Part* part : {body.rootPart, body.bodyPart, body.armPart})
        {
            part->m_pNode->m_pOwner = body.model.get();
            part->m_pNode->m_nNameIndex = index++;
        }
    }
    // Answers from the two rigs held by value, so the pointers are good only while this binding
    // lives. A slot other than body or head gets null.
    Gob* GetModel(uint8_t slot) override
    {
        if (slot == CANIMBASE_CREATURE_BODY)
            return body.Get();
        return slot == CANIMBASE_CREATURE_HEAD ? head.Get() : nullptr;
    }
    vesktest::AnimRig body;
    vesktest::AnimRig head;
};

class StagingCommandsTest : public camtest::CameraWorldTest
{
public:
    // Leaves a world with one placeable, three triggers and creature 0 wearing the rig, inside a
    // cutscene of depth 1. The object maker is set before the area and the two allocations, so
    // that it is in force when objects are asked for.
    void SetUp() override
    {
        CameraWorldTest::SetUp();
        SetGameObjectMaker(
            [](uint32_t type) -> CGameObject*
            {
                if (type == kObjectTypeCameraWaypoint)
                    return new CCameraWaypoint();
                return type == kObjectTypeTrigger ? new CTrigger() : objtest::MakeWorldObject(type);
            });
        MakeActiveArea();
        ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeTrigger)->Allocate(0, kObjectTypeTrigger, 3, 0));
        // The machine is attached after the swap: Reset gives up the former command set, and the
        // machine has to call into the new one.
        m_pServices->m_Commands.Reset(std::make_unique<scripttest::ObjectFromIntCommands>());
        m_pServices->m_VirtualMachine.Get()->AttachCommands(m_pServices->m_Commands.Get());
        auto base = std::make_unique<StagedRigAnimBase>();
        // Taken before the move, which empties base. From then on this is a borrowed pointer to a
        // rig the creature keeps.
        m_pRig = base.get();
        Actor()->SetAnimBase(std::move(base));
        Campaign()->m_nCutsceneDepth = 1;
    }
    void TearDown() override
    {
        Campaign()->m_nCutsceneDepth = 0;
        CameraWorldTest::TearDown();
    }

    CCreature* Actor() { return Creature(0)->AsCreature(); }
    CGameObject* Placeable() { return Campaign()->GetSlotObject(kObjectTypePlaceable, 0); }
    CGameObject* Waypoint() { return Campaign()->GetSlotObject(kObjectTypeCameraWaypoint, 0); }
    CGameObject* Trigger(uint32_t slot) { return Campaign()->GetSlotObject(kObjectTypeTrigger, slot); }
    CVirtualMachine& Machine() { return *m_pServices->m_VirtualMachine.Get(); }

    // Runs the code outside any script, so that what it leaves on the stack can be read; 0 when it ran to
    // its end.
    int32_t Run(const std::string& source) { return vesktest::RunAssembledCode(Machine(), source); }
    static std::string Int(int32_t value) { return "PushConstant int " + std::to_string(value) + "\n"; }
    static std::string Float(float value) { return "PushConstant float " + std::to_string(value) + "\n"; }
    static std::string Vec(const Vector& v) { return Float(v.x) + Float(v.y) + Float(v.z); }
    static std::string Obj(uint32_t id) { return scripttest::ObjectFromInt(id); }
    // The count is of arguments, not of stack entries: a vector and an object make 2, though the
    // vector alone is three pushes. Arguments are pushed last one first, so the object a command
    // acts on stands just before the call.
    static std::string Call(int32_t command, int32_t count)
    {
        return "CallCommand " + std::to_string(command) + " " + std::to_string(count) + "\n";
    }

    StagedRigAnimBase* m_pRig = nullptr;
};

// Runs the same code outside and then inside a cutscene: the effect may appear in the second pass
// alone, while the run must succeed in both.
TEST_F(StagingCommandsTest, StagingActsOnObjectsOnlyInACutsceneAndPopsItsArgumentsAlways)
{
    Gob* body = m_pRig->body.Get();
    Gob* head = m_pRig->head.Get();
    Actor()->GetPositional()->SetPosition({1, 1, 0});
    Actor()->GetPositional()->SetOrientationVector({0, 1, 0});
    struct Case
    {
        const char* what;
        std::string code;
        std::function<void(StagingCommandsTest&, bool)> check;
    } const cases[] = {
        {"258 places the creature", Vec({3, 4, 0}) + Obj(CreatureId(0)) + Call(258, 2),
         [](StagingCommandsTest& t, bool on) {
             EXPECT_EQ(t.Actor()->GetPosition(), on ? (Vector{3, 4, 0}) : (Vector{1, 1, 0}));
         }},
        {"259 turns a placeable to the vector as given",
         Vec({1, 0, 0}) + Obj(Placeable()->GetObjectId()) + Call(259, 2),
         [](StagingCommandsTest& t, bool on) {
             EXPECT_EQ(t.Placeable()->GetPositional()->GetOrientation(),
                       on ? (Vector{1, 0, 0}) : (Vector{0, 1, 0}));
         }},
        {"293 hides body and head", Int(1) + Obj(CreatureId(0)) + Call(293, 2),
         [body, head](StagingCommandsTest&, bool on)
         {
             EXPECT_EQ((body->m_nFlags & kGobHidden) != 0, on);
             EXPECT_EQ((head->m_nFlags & kGobHidden) != 0, on);
         }},
        {"362 sets the body's animation rate", Float(0.25f) + Obj(CreatureId(0)) + Call(362, 2),
         [body, head](StagingCommandsTest&, bool on)
         {
             EXPECT_FLOAT_EQ(body->GetTimeScale(), on ? 0.25f : 1.0f);
             EXPECT_FLOAT_EQ(head->GetTimeScale(), 1.0f) << "the head keeps its own";
         }},
    };
    // False has to come first. The creature's place, the hidden flags and the animation rate are
    // not set back between passes, so after a pass inside a cutscene the other would find (3, 4,
    // 0) instead of (1, 1, 0).
    for (const bool on : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (on ? " in a cutscene" : " outside one"));
            Campaign()->m_nCutsceneDepth = on ? 1 : 0;
            Placeable()->GetPositional()->SetOrientationVector({0, 1, 0});
            ASSERT_EQ(Run(c.code), 0);
            c.check(*this, on);
            // A command that does nothing must still take its arguments, or they would be left
            // lying for the code after it.
            EXPECT_EQ(Machine().m_Stack.m_nStackPointer, 0) << "every argument popped";
        }
    }
    // Shown again with 0; a missing object or a missing argument.
    ASSERT_EQ(Run(Int(0) + Obj(CreatureId(0)) + Call(293, 2)), 0);
    // The loop ended with depth 1, so the command still acts here and clears what the third case
    // set.
    EXPECT_EQ(body->m_nFlags & kGobHidden, 0u);
    EXPECT_EQ(Run(Vec({0, 0, 0}) + Obj(0x7FFF0001u) + Call(258, 2)), 0);
    EXPECT_EQ(Run(Obj(CreatureId(0)) + Call(258, 2)), VM_ERROR_POP_FAILED);
}

// A placeable's heading is read right after the command, a creature's after one UpdateTurning
// step. From (0, 1, 0) to (-1, 0, 0) is a quarter turn, and that single step must complete it.
TEST_F(StagingCommandsTest, ACreatureIsTurnedThroughItsOwnTurningAtOnce)
{
    Actor()->GetPositional()->SetOrientationVector({0, 1, 0});
    ASSERT_EQ(Run(Vec({-1, 0, 0}) + Obj(CreatureId(0)) + Call(259, 2)), 0);
    // Immediate: the next turning step takes the whole way.
    Actor()->UpdateTurning();
    const Vector facing = Actor()->GetOrientation();
    EXPECT_NEAR(facing.x, -1.0f, 1e-3f);
    EXPECT_NEAR(facing.y, 0.0f, 1e-3f);
}

TEST_F(StagingCommandsTest, QueriesPushTheirValuesInACutsceneAndTheirDefaultsOutside)
{
    // The creature and its body model both stand at height 2, yet the hook is expected at 1.0: the
    // answer is measured from the feet and is not a height in the world.
    Actor()->GetPositional()->SetPosition({0, 0, 2});
    m_pRig->body.Get()->SetPosition(0.0f, 0.0f, 2.0f);
    Waypoint()->GetPositional()->SetOrientationVector({0, -1, 0});
    struct Case
    {
        int32_t depth;
        float hook;
        Vector direction;
    } const cases[] = {{1, 1.0f, {0, -1, 0}}, {0, 0.0f, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        Campaign()->m_nCutsceneDepth = c.depth;
        // The answers pile up in call order: 359 the vector, 351 the float, 353 the integer, 260
        // the object. The pops below therefore run the other way, object first and vector last.
        ASSERT_EQ(Run(Obj(Waypoint()->GetObjectId()) + Call(359, 1) + Obj(CreatureId(0)) + Call(351, 1) +
                      Obj(CreatureId(0)) + Call(353, 1) + Obj(Placeable()->GetObjectId()) + Call(260, 1)),
                  0);
        uint32_t tracked = 0;
        int32_t animation = -1;
        float hook = -1.0f;
        Vector direction;
        ASSERT_NE(Machine().PopObject(tracked), 0);
        ASSERT_NE(Machine().PopInteger(animation), 0);
        ASSERT_NE(Machine().PopFloat(hook), 0);
        ASSERT_NE(Machine().PopVector(direction), 0);
        EXPECT_EQ(tracked, kInvalidObjectId);
        EXPECT_EQ(animation, 0) << "nothing played";
        EXPECT_NEAR(hook, c.hook, 1e-4f) << "the hook a metre above the feet";
        EXPECT_EQ(direction, c.direction);
    }

    // Objects without what is asked: a creature is no camera waypoint, a creature without a model has no
    // hook.
    ASSERT_EQ(Run(Obj(CreatureId(0)) + Call(359, 1) + Obj(CreatureId(1)) + Call(351, 1)), 0);
    float hook = -1.0f;
    Vector direction{9, 9, 9};
    ASSERT_NE(Machine().PopFloat(hook), 0);
    ASSERT_NE(Machine().PopVector(direction), 0);
    EXPECT_EQ(hook, 0.0f);
    EXPECT_EQ(direction, (Vector{0, 0, 0}));
}

// Each case starts the body at scale 3, which is none of the expected results, so a command that
// left it alone would fail. With 1.5 given the body ends at 2 x 1.5 - 1 = 2; with no scale it ends
// at 1.
TEST_F(StagingCommandsTest, AStuntModelWithoutItsScaleTakesTheCharactersOwn)
{
    // The stunt model the commands name, with its animation.
    vesktest::AnimRig stunt;
    std::snprintf(stunt.model->m_szName, sizeof(stunt.model->m_szName), "s_stunt");
    stunt.AddAnimation("fall", 2.0f);
    // The list gets a plain pointer to a model owned by the local rig, so the model has to come
    // off the list before the test returns.
    AddModelToList(stunt.model.get());
    Campaign()->m_pStuntModels = new CCutsceneStuntModelManager;
    // Pushed from the last argument to the first: three integers, the animation, the model, and
    // the creature on top. Optional arguments are put in front of this text and so lie beneath it,
    // 9.0 at the very bottom.
    const std::string six = Int(0) + Int(0) + Int(0) + "PushConstant string \"fall\"\n" +
                            "PushConstant string \"s_stunt\"\n" + Obj(CreatureId(0));
    struct Case
    {
        const char* what;
        std::string code;
        float scale;
    } const cases[] = {
        // The scale given becomes the models' 2 x scale - the appearance's own (1 without the table).
        {"six arguments: 1.0", six + Call(256, 6), 1.0f},
        {"seven: the scale given", Float(1.5f) + six + Call(256, 7), 2.0f},
        {"eight: the last one is popped and ignored", Float(9.0f) + Float(1.5f) + six + Call(256, 8), 2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_pRig->body.Get()->SetScale(3.0f, false);
        ASSERT_EQ(Run(c.code), 0);
        EXPECT_FLOAT_EQ(m_pRig->body.Get()->GetScale(), c.scale);
        EXPECT_EQ(Machine().m_Stack.m_nStackPointer, 0);
        ASSERT_EQ(Campaign()->m_pStuntModels->GetCount(), 1);
        Campaign()->m_pStuntModels->ClearCutsceneStuntModels(nullptr);
    }
    // The manager goes while the stunt rig still exists, and the pointer is nulled so that the
    // campaign keeps no address of freed memory.
    delete Campaign()->m_pStuntModels;
    Campaign()->m_pStuntModels = nullptr;
    RemoveModelFromList(stunt.model.get());
}

// Command 332 suspends with 0 and restores with 1. The campaign's list of suspended triggers
// carries the state between the calls: a suspension fills it and a restore uses it up.
TEST_F(StagingCommandsTest, SuspendedTriggersComeBackOnceAndSuspendingWorksOutsideACutscene)
{
    Campaign()->m_nCutsceneDepth = 0;
    for (uint32_t slot = 0; slot < 3; ++slot)
        Trigger(slot)->SetFlagBits(OBJECT_FLAG_ACTIVE, slot != 2 ? 1 : 0);
    // Suspends twice in one run. The second call must leave the first one's record of slots 0 and
    // 1 alone, or the restore would have nothing to give back.
    ASSERT_EQ(Run(Int(0) + Call(332, 1) + Int(0) + Call(332, 1)), 0);
    for (uint32_t slot = 0; slot < 3; ++slot)
        EXPECT_FALSE(Trigger(slot)->GetActiveBit()) << slot;
    EXPECT_EQ(Campaign()->m_aSuspendedTriggers.GetCount(), 2) << "the second call found none active";

    ASSERT_EQ(Run(Int(1) + Call(332, 1)), 0);
    EXPECT_TRUE(Trigger(0)->GetActiveBit());
    EXPECT_TRUE(Trigger(1)->GetActiveBit());
    EXPECT_FALSE(Trigger(2)->GetActiveBit()) << "never suspended, never switched on";
    // A trigger switched off after the restore stays off: the record is spent.
    Trigger(0)->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    ASSERT_EQ(Run(Int(1) + Call(332, 1)), 0);
    EXPECT_FALSE(Trigger(0)->GetActiveBit());
    EXPECT_EQ(Run(Call(332, 1)), VM_ERROR_POP_FAILED);
}

} // namespace

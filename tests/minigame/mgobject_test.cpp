// The minigame object base: what Create takes from the model (radius, weapon hooks in number order), the
// hook positions, damage stages, the hit flash, destruction with and without a death animation, the
// indestructible object, and the spawn and death animation events (which may delete the model that sends
// them).
#include "minigame/mgobject.h"

#include "mgobj_fixture.h"

#include "combat/cdtree.h"
#include "models/gob.h"
#include "models/part.h"
#include "scene/weakref.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace mgobjtest;

namespace
{

// The base with the pool walk its classes add.
class MGTestObject : public CMGObject
{
public:
    CMGObject* Next() override { return this + 1; }
};

// A shot that cannot be shot down: hits never flash it.
class MGTestShot : public MGTestObject
{
public:
    bool IsProjectile() override { return true; }
};

std::vector<std::string> HookNames(const EnginePtrArray<Part>& hooks)
{
    std::vector<std::string> names;
    for (Part* part : hooks)
        names.emplace_back(part->GetName());
    return names;
}

// The name of the animation the model plays on top, "" when none.
std::string TopAnimation(Gob* model)
{
    const char* name = nullptr;
    float time = 0.0f;
    float length = 0.0f;
    int32_t flags = 0;
    float speed = 0.0f;
    if (model == nullptr || model->GetTopInstance(&name, &time, &length, &flags, &speed) == nullptr ||
        name == nullptr)
        return "";
    return name;
}

class MGObjectTest : public MGObjTest
{
protected:
    // Two updates of the model: its current animation runs out, then finishes. The model may be gone after.
    static void Settle(Gob* model)
    {
        WeakRef<ISceneGob> alive(model);
        model->Update(0.5f);
        if (alive)
            model->Update(0.5f);
    }
};

} // namespace

TEST_F(MGObjectTest, CreateMeasuresTheModelAndOrdersItsWeaponHooksByNumber)
{
    // Hooks written out of order; a primary hook in lower case counts, a secondary one does not.
    m_Models.Add(MGServedModels::Ball("mgt_hooks", 0.5f,
                                      {"WeapHook_prim02", "WeapHook_prim10", "weaphook_prim01", "WeapHook_sec03",
                                       "weaphook_sec01", "WeapHook_sec02", "WeapHookX"}));
    MGTestObject object;
    ASSERT_EQ(object.Create(CResRef("mgt_hooks"), Vector{10.0f, 20.0f, 5.0f}, 3.0f, 40, 7, 1, 9), 1);
    EXPECT_EQ(HookNames(object.m_PrimaryHooks),
              (std::vector<std::string>{"weaphook_prim01", "WeapHook_prim02", "WeapHook_prim10"}));
    EXPECT_EQ(HookNames(object.m_SecondaryHooks), (std::vector<std::string>{"WeapHook_sec02", "WeapHook_sec03"}));
    EXPECT_EQ(object.GetState(), CMGObject::kStateSpawned);
    EXPECT_EQ(object.GetHitPoints(), 40);
    EXPECT_EQ(object.GetContactDamage(), 7);
    EXPECT_EQ(object.GetTeam(), 1);
    EXPECT_EQ(object.GetTag(), 9);
    EXPECT_EQ(object.m_nDamageStage, 0);
    ASSERT_NE(object.GetCollisionTree(), nullptr);
    EXPECT_EQ(object.GetCollisionTree()->GetPartCount(), 1);

    // Hook 0 of the primaries is "weaphook_prim01", written third: x 2, y 1 from the model.
    const Vector hook = *object.GetWeaponHook(CMGObject::kWeaponPrimary, 0);
    EXPECT_NEAR(hook.x, 12.0f, 1e-4f);
    EXPECT_NEAR(hook.y, 21.0f, 1e-4f);
    EXPECT_NEAR(hook.z, 5.0f, 1e-4f);
    MGWarnings warnings;
    for (const auto& [weapon, index] : {std::pair{0, 3}, std::pair{1, 2}, std::pair{0, -1}, std::pair{2, 0}})
    {
        const Vector none = *object.GetWeaponHook(weapon, index);
        EXPECT_EQ(none.x + none.y + none.z, 0.0f) << weapon << " " << index;
    }
    EXPECT_TRUE(warnings.Holds("CMGObject::GetWeaponHook(): Unknown weapon id"));

    // A model that cannot be made leaves no model, no tree and no name, and the object free.
    MGTestObject missing;
    EXPECT_EQ(missing.Create(CResRef("mgt_nothere"), Vector{}, 0.0f, 1, 0, 0, 0), 0);
    EXPECT_EQ(missing.GetModel(), nullptr);
    EXPECT_EQ(missing.GetCollisionTree(), nullptr);
    EXPECT_FALSE(missing.m_Name.IsValid());
    EXPECT_EQ(missing.GetState(), CMGObject::kStateFree);
    const Vector origin = missing.GetPosition();
    EXPECT_EQ(origin.x + origin.y + origin.z, 0.0f);
    EXPECT_TRUE(warnings.Holds("CMGObject::GetPosition(): The model for this CMGObject is NULL."));
}

TEST_F(MGObjectTest, DamageStepsThroughQuartersFlashesAndDestroys)
{
    m_Models.Add(MGServedModels::Ball("mgt_dying", 0.5f, {},
                                      {{"damage00", 0.2f}, {"damage01", 0.2f}, {"damage02", 0.2f}, {"die", 0.5f}}));
    MGTestObject object;
    ASSERT_EQ(object.Create(CResRef("mgt_dying"), Vector{}, 0.0f, 100, 0, 0, 0), 1);

    // 30 of 100 is the first quarter: its animation plays, and the hit flashes for two updates.
    EXPECT_FALSE(object.TakeDamage(30));
    EXPECT_EQ(object.m_nDamageStage, 1);
    EXPECT_EQ(TopAnimation(object.GetModel()), "damage01");
    EXPECT_EQ(object.m_nFlashCountdown, 2);
    EXPECT_STREQ(object.GetMaterialOverride(), "om_MGFlash");
    // A further 10 stays in that quarter: nothing new plays.
    object.GetModel()->PlayAnimation("damage00", 1.0f, 1, 0.0f, -1.0f, nullptr);
    EXPECT_FALSE(object.TakeDamage(10));
    EXPECT_EQ(object.m_nDamageStage, 1);
    EXPECT_EQ(TopAnimation(object.GetModel()), "damage00");
    object.Update(0.1f);
    EXPECT_STREQ(object.GetMaterialOverride(), "om_MGFlash");
    object.Update(0.1f);
    EXPECT_EQ(object.GetMaterialOverride(), nullptr);

    // The blow that reaches the hit points destroys it: the death animation runs (state 3).
    EXPECT_TRUE(object.TakeDamage(60));
    EXPECT_EQ(object.GetState(), CMGObject::kStateDestroyed);
    EXPECT_EQ(TopAnimation(object.GetModel()), "die");
    // Global kills on the wreck add up without wrapping the count round.
    object.TakeDamage(MG_KILL_DAMAGE);
    object.TakeDamage(MG_KILL_DAMAGE);
    EXPECT_EQ(object.GetDamage(), INT32_MAX);
}

TEST_F(MGObjectTest, WhatFlashesAndWhatCanBeDestroyed)
{
    m_Models.Add(MGServedModels::Ball("MG_095_SpiritS", 0.5f));
    struct Case
    {
        const char* what;
        bool shot;
        const char* model;
        int32_t hitPoints;
        int32_t blow;
        bool destroyed;
        bool flashes;
    };
    const Case cases[] = {
        {"plain object", false, "mgt_ball", 10, 5, false, true},
        {"shot that cannot be shot down", true, "mgt_ball", 10, 5, false, false},
        {"spirit shield", false, "MG_095_SpiritS", 10, 5, false, false},
        // Hit points -1: indestructible, even by the global kill.
        {"indestructible", false, "mgt_ball", -1, MG_KILL_DAMAGE, false, false},
        {"killed", false, "mgt_ball", 10, MG_KILL_DAMAGE, true, false},
    };
    for (const Case& c : cases)
    {
        MGTestObject plain;
        MGTestShot shot;
        CMGObject& object = c.shot ? static_cast<CMGObject&>(shot) : plain;
        ASSERT_EQ(object.Create(CResRef(c.model), Vector{}, 0.0f, c.hitPoints, 0, 0, 0), 1) << c.what;
        EXPECT_EQ(object.TakeDamage(c.blow), c.destroyed) << c.what;
        EXPECT_EQ(object.m_nFlashCountdown > 0, c.flashes) << c.what;
        if (c.hitPoints == -1)
        {
            EXPECT_EQ(object.GetDamage(), 0) << c.what;
        }
        // Without a death animation a destroyed object is freed at once.
        EXPECT_EQ(object.GetState(), c.destroyed ? CMGObject::kStateFree : CMGObject::kStateSpawned) << c.what;
    }
}

TEST_F(MGObjectTest, AnimationEventsEndTheSpawnAndFreeTheDeadEvenFromInsideTheModel)
{
    m_Models.Add(MGServedModels::Ball("mgt_spawner", 0.5f, {}, {{"spawn", 0.2f}, {"pause", 1.0f}, {"die", 0.2f}}));
    m_Models.Add(MGServedModels::Ball("mgt_nopause", 0.5f, {}, {{"spawn", 0.2f}}));
    // A mission with a ship: a deactivated object then deletes its model.
    CMiniGame& mission = Mission();
    GiveShips(1);

    MGTestObject object;
    ASSERT_EQ(object.Create(CResRef("mgt_spawner"), Vector{}, 0.0f, 10, 0, 0, 0), 1);
    EXPECT_EQ(TopAnimation(object.GetModel()), "spawn");
    // An animation that reached its end finishes (and sends its "done" event) at the next update.
    Settle(object.GetModel());
    EXPECT_EQ(TopAnimation(object.GetModel()), "pause");

    // Its death animation ends inside the model's own update, and the handler deletes that model.
    EXPECT_TRUE(object.TakeDamage(MG_KILL_DAMAGE));
    EXPECT_EQ(object.GetState(), CMGObject::kStateDestroyed);
    Settle(object.GetModel());
    EXPECT_EQ(object.GetState(), CMGObject::kStateFree);
    EXPECT_EQ(object.GetModel(), nullptr);

    // A spawn animation followed by no "pause" destroys the object.
    MGTestObject lost;
    ASSERT_EQ(lost.Create(CResRef("mgt_nopause"), Vector{}, 0.0f, 10, 0, 0, 0), 1);
    Settle(lost.GetModel());
    EXPECT_EQ(lost.GetState(), CMGObject::kStateFree);
    EXPECT_EQ(mission.GetShipCount(), 1);
}

TEST_F(MGObjectTest, AnObjectWaitsOutsideTheViewAndIsFreedWhenItLeavesIt)
{
    // The camera looks straight down from 60 up: the origin is in view, y 200 is not.
    Mission();
    GiveShips(1);
    MGTestObject waiting;
    ASSERT_EQ(waiting.Create(CResRef("mgt_ball"), Vector{0.0f, 200.0f, 0.0f}, 0.0f, 10, 0, 0, 0), 1);
    waiting.Update(0.1f);
    waiting.Update(0.1f);
    EXPECT_EQ(waiting.GetState(), CMGObject::kStateSpawned);

    MGTestObject passing;
    ASSERT_EQ(passing.Create(CResRef("mgt_ball"), Vector{}, 0.0f, 10, 0, 0, 0), 1);
    passing.Update(0.1f);
    EXPECT_EQ(passing.GetState(), CMGObject::kStateActive);
    EXPECT_TRUE(passing.IsOnScreen());
    passing.GetModel()->SetPosition(0.0f, 200.0f, 0.0f);
    EXPECT_FALSE(passing.IsOnScreen());
    passing.Update(0.1f);
    EXPECT_EQ(passing.GetState(), CMGObject::kStateFree);
    EXPECT_EQ(passing.GetModel(), nullptr);
    // A freed object with no model frees itself again on an update, and a deactivation does nothing more.
    passing.Update(0.1f);
    passing.Deactivate();
    EXPECT_EQ(passing.GetState(), CMGObject::kStateFree);
}

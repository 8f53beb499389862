// Add-animation models: priority order, re-adding, lookup order, failures, and removal ending the
// instances that play the removed model's animations.
#include "animrig.h"

#include "models/gob.h"
#include "models/modellist.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
using vesktest::AnimRig;
using vesktest::EventLog;

// Models listed under a name, each with an animation "wave" (and its own "only<name>").
struct ListedModels
{
    // Gives each model a whole rig of its own, since AnimRig is what builds a model with nodes.
    // The returned pointer is borrowed: it stays valid while this object lives, because growing
    // the vector moves the unique_ptrs and not the rigs they hold.
    Model* Add(const char* name)
    {
        auto rig = std::make_unique<AnimRig>();
        // The rig's constructor names every model "rig", so the name is replaced before the model
        // goes on the list.
        std::snprintf(rig->model->m_szName, sizeof(rig->model->m_szName), "%s", name);
        rig->AddAnimation("wave", 1.0f);
        char only[32];
        std::snprintf(only, sizeof(only), "only%s", name);
        rig->AddAnimation(only, 1.0f);
        AddModelToList(rig->model.get());
        rigs.push_back(std::move(rig));
        return rigs.back()->model.get();
    }
    // The body runs before the members are destroyed, so every model leaves the list while its rig
    // still owns it.
    ~ListedModels()
    {
        for (auto& rig : rigs)
            RemoveModelFromList(rig->model.get());
    }
    std::vector<std::unique_ptr<AnimRig>> rigs;
};

// Returns the gob's added models by name, in the order the gob reports them, and checks on the way
// that the returned count matches the filled vector.
std::vector<std::string> Names(Gob* gob)
{
    std::vector<Model*> models;
    std::vector<std::string> names;
    const int32_t count = gob->GetAnimationModels(models);
    for (Model* model : models)
        names.emplace_back(model->m_szName);
    EXPECT_EQ(count, int32_t(names.size()));
    return names;
}

TEST(AnimationModelsTest, ModelsKeepPriorityOrderAndReaddingOnlyMovesThem)
{
    // Declared before the gob's rig in these tests: locals are destroyed in reverse, so the gob
    // goes before the added models it refers to.
    ListedModels listed;
    Model* a = listed.Add("addA");
    listed.Add("addB");
    listed.Add("addC");
    AnimRig rig;
    // The reference checks are relative to this count, because the rig and the list may already
    // hold references.
    const int32_t before = a->m_nRefCount;
    EXPECT_EQ(rig.Get()->AddAnimationModel("addA", 1), 1);
    EXPECT_EQ(a->m_nRefCount, before + 1);
    EXPECT_EQ(rig.Get()->AddAnimationModel("addB", 5), 1);
    // The upper-case name still finds "addC", and its priority of 1 places it behind "addA", which
    // had 1 first.
    EXPECT_EQ(rig.Get()->AddAnimationModel("ADDC", 1), 1);
    EXPECT_EQ(Names(rig.Get()), (std::vector<std::string>{"addB", "addA", "addC"}));
    // Equal priorities are searched in the order they were added.
    Model* from = nullptr;
    // All three models have a "wave", so the model reported here is the one searched first.
    rig.Get()->FindAnimation("wave", &from);
    EXPECT_EQ(from->m_szName, std::string("addB"));
    // Dropping from 5 to 0 takes "addB" from the front to behind the two models at 1, and "addA"
    // answers next.
    EXPECT_EQ(rig.Get()->AddAnimationModel("addB", 0), 1);
    rig.Get()->FindAnimation("wave", &from);
    EXPECT_EQ(from, a);
    EXPECT_EQ(Names(rig.Get()), (std::vector<std::string>{"addA", "addC", "addB"}));
    // Re-adding changes neither the count of entries nor the reference.
    EXPECT_EQ(rig.Get()->AddAnimationModel("addA", 9), 1);
    EXPECT_EQ(a->m_nRefCount, before + 1);
    EXPECT_EQ(Names(rig.Get()).size(), 3u);
    // A model that cannot be had leaves the list alone.
    EXPECT_EQ(rig.Get()->AddAnimationModel("nosuchmodel", 3), 0);
    EXPECT_EQ(rig.Get()->AddAnimationModel(nullptr, 3), 0);
    EXPECT_EQ(Names(rig.Get()).size(), 3u);
}

TEST(AnimationModelsTest, AModelIsFoundAtItsListIndexIgnoringCaseAndMissingOnesAreMinusOne)
{
    ListedModels listed;
    listed.Add("addA");
    listed.Add("addB");
    AnimRig rig;
    Gob* gob = rig.Get();
    EXPECT_EQ(gob->FindAddAnimationModel("addA"), -1);
    EXPECT_FALSE(gob->HasAddAnimationModel("addA"));
    gob->AddAnimationModel("addA", 0);
    gob->AddAnimationModel("addB", 5);
    // The index follows the priority order, not the order of adding.
    EXPECT_EQ(gob->FindAddAnimationModel("ADDA"), 1);
    EXPECT_EQ(gob->FindAddAnimationModel("addb"), 0);
    EXPECT_TRUE(gob->HasAddAnimationModel("addA"));
    // Covers a name never added, a mere prefix of the added names, an empty name and null. The
    // cast gives null the same type as the literals, without which the list's element type could
    // not be deduced.
    for (const char* missing : {"addC", "add", "", static_cast<const char*>(nullptr)})
    {
        EXPECT_EQ(gob->FindAddAnimationModel(missing), -1) << (missing ? missing : "null");
        EXPECT_FALSE(gob->HasAddAnimationModel(missing)) << (missing ? missing : "null");
    }
    gob->RemoveAnimationModel("addB");
    EXPECT_EQ(gob->FindAddAnimationModel("addB"), -1);
    // With "addB" gone from index 0, "addA" moves up from 1.
    EXPECT_EQ(gob->FindAddAnimationModel("addA"), 0);
}

TEST(AnimationModelsTest, RemovingAModelEndsItsInstancesAndLetsItGo)
{
    ListedModels listed;
    Model* a = listed.Add("addA");
    Model* b = listed.Add("addB");
    AnimRig rig;
    rig.AddAnimation("own", 1.0f);
    const int32_t countA = a->m_nRefCount;
    const int32_t countB = b->m_nRefCount;
    rig.Get()->AddAnimationModel("addA", 0);
    rig.Get()->AddAnimationModel("addB", 0);
    int32_t status = 0;
    // Layered plays leave the instances below them running, so one instance from each of the three
    // models is alive at once.
    rig.Get()->PlayAnimation("own", 1.0f, kAnimLayered, 0.0f, 0.0f, &status);
    rig.Get()->PlayAnimation("onlyaddA", 1.0f, kAnimLayered, 0.0f, 0.0f, &status);
    rig.Get()->PlayAnimation("onlyaddB", 1.0f, kAnimLayered, 0.0f, 0.0f, &status);
    ASSERT_EQ(rig.Instances().size(), 3u);
    // Listening starts after the plays, so the log holds only what the removal fires.
    EventLog log;
    log.Listen(rig.Get());
    rig.Get()->RemoveAnimationModel("addA");
    EXPECT_EQ(log.events, (std::vector<std::string>{"doneonlyaddA"}));
    EXPECT_EQ(rig.Instances(), (std::vector<std::string>{"onlyaddB", "own"}));
    EXPECT_EQ(a->m_nRefCount, countA);
    // No name removes every model.
    rig.Get()->RemoveAnimationModel(nullptr);
    EXPECT_EQ(rig.Instances(), (std::vector<std::string>{"own"}));
    EXPECT_EQ(b->m_nRefCount, countB);
    EXPECT_TRUE(Names(rig.Get()).empty());
}

TEST(AnimationModelsTest, AGobLetsItsModelsGoWhenItIsDestroyed)
{
    ListedModels listed;
    Model* a = listed.Add("addA");
    const int32_t count = a->m_nRefCount;
    {
        // The inner scope ends the gob while the listed model lives on, so its count can still be
        // read afterwards.
        AnimRig rig;
        rig.Get()->AddAnimationModel("addA", 0);
        EXPECT_EQ(a->m_nRefCount, count + 1);
    }
    EXPECT_EQ(a->m_nRefCount, count);
}

TEST(AnimationModelsTest, LookupRunsOwnAddedSuperThenDefaultAndScalesBySupermodelFactors)
{
    ListedModels listed;
    Model* added = listed.Add("addA");
    AnimRig rig, super, superSuper;
    rig.AddAnimation("walk", 1.0f);
    rig.AddAnimation("default", 1.0f);
    Animation* superDefault = super.AddAnimation("default", 1.0f);
    Animation* run = super.AddAnimation("run", 1.0f);
    Animation* jump = superSuper.AddAnimation("jump", 1.0f);
    rig.model->m_pSuperModel = super.model.get();
    super.model->m_pSuperModel = superSuper.model.get();
    // A model's factor applies when the walk passes from it to its supermodel: "run" in super
    // scales by 2, "jump" in superSuper by 2 x 3 = 6. "walk" is the gob model's own and stays at
    // 1.
    rig.model->m_fModelFactor = 2.0f;
    super.model->m_fModelFactor = 3.0f;
    Gob* gob = rig.Get();

    struct Case
    {
        const char* name;
        const char* owner;
        float scale;
    };
    // Unknown names take the supermodel's "default" before the gob's own.
    const Case plain[] = {{"walk", "rig", 1.0f}, {"run", "super", 2.0f}, {"JUMP", "superSuper", 6.0f},
                          {"swim", "super", 2.0f}};
    // Both are still called "rig" until here, and the owner check below compares names.
    std::snprintf(super.model->m_szName, sizeof(super.model->m_szName), "super");
    std::snprintf(superSuper.model->m_szName, sizeof(superSuper.model->m_szName), "superSuper");
    for (const Case& c : plain)
    {
        // Starts non-null so that the null afterwards proves the lookup wrote it. Null means that
        // no added model supplied the animation.
        Model* from = added;
        Animation* found = gob->FindAnimation(c.name, &from);
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(from, nullptr) << c.name;
        EXPECT_EQ(std::string(found->m_pModel->m_szName), c.owner) << c.name;
        EXPECT_FLOAT_EQ(gob->GetAnimationScale(gob->m_pModel, found, nullptr), c.scale) << c.name;
    }
    EXPECT_EQ(gob->FindAnimation("run", nullptr), run);
    EXPECT_EQ(gob->FindAnimation("jump", nullptr), jump);
    EXPECT_EQ(gob->FindAnimation("swim", nullptr), superDefault);
    // A null name finds nothing; unlike an unknown name, it does not fall back to "default".
    EXPECT_EQ(gob->FindAnimation(nullptr, nullptr), nullptr);

    // An added model answers before the supermodels, and starts its scale at the gob model's factor.
    ASSERT_EQ(gob->AddAnimationModel("addA", 0), 1);
    Model* from = nullptr;
    Animation* wave = gob->FindAnimation("wave", &from);
    EXPECT_EQ(from, added);
    EXPECT_FLOAT_EQ(gob->GetAnimationScale(gob->m_pModel, wave, from), 2.0f);
    // The pointer still holds addA from the lookup before, so this also shows that it is reset
    // when a supermodel answers.
    EXPECT_EQ(gob->FindAnimation("run", &from), run);
    EXPECT_EQ(from, nullptr);
    // The override wins; an animation that no model in the walk holds scales by 1.
    gob->m_fAnimationScaleOverride = 0.5f;
    EXPECT_FLOAT_EQ(gob->GetAnimationScale(gob->m_pModel, run, nullptr), 0.5f);
    // Zero switches the override off again; otherwise the next scale would be 0.5.
    gob->m_fAnimationScaleOverride = 0.0f;
    // "jump" belongs to superSuper, but addA is passed as its source and does not hold it, so the
    // result is 1 and not super's factor of 3.
    EXPECT_FLOAT_EQ(gob->GetAnimationScale(super.model.get(), jump, added), 1.0f);

    // Without a supermodel the gob's own "default" answers.
    rig.model->m_pSuperModel = nullptr;
    EXPECT_EQ(std::string(gob->FindAnimation("swim", nullptr)->m_pModel->m_szName), "rig");
    // superSuper is destroyed before super, so the link is cut while both exist and no model is
    // left pointing at a freed one.
    super.model->m_pSuperModel = nullptr;
}

} // namespace

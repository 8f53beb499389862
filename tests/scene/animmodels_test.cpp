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
    Model* Add(const char* name)
    {
        auto rig = std::make_unique<AnimRig>();
        std::snprintf(rig->model->m_szName, sizeof(rig->model->m_szName), "%s", name);
        rig->AddAnimation("wave", 1.0f);
        char only[32];
        std::snprintf(only, sizeof(only), "only%s", name);
        rig->AddAnimation(only, 1.0f);
        AddModelToList(rig->model.get());
        rigs.push_back(std::move(rig));
        return rigs.back()->model.get();
    }
    ~ListedModels()
    {
        for (auto& rig : rigs)
            RemoveModelFromList(rig->model.get());
    }
    std::vector<std::unique_ptr<AnimRig>> rigs;
};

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
    ListedModels listed;
    Model* a = listed.Add("addA");
    listed.Add("addB");
    listed.Add("addC");
    AnimRig rig;
    const int32_t before = a->m_nRefCount;
    EXPECT_EQ(rig.Get()->AddAnimationModel("addA", 1), 1);
    EXPECT_EQ(a->m_nRefCount, before + 1);
    EXPECT_EQ(rig.Get()->AddAnimationModel("addB", 5), 1);
    EXPECT_EQ(rig.Get()->AddAnimationModel("ADDC", 1), 1);
    EXPECT_EQ(Names(rig.Get()), (std::vector<std::string>{"addB", "addA", "addC"}));
    // Equal priorities are searched in the order they were added.
    Model* from = nullptr;
    rig.Get()->FindAnimation("wave", &from);
    EXPECT_EQ(from->m_szName, std::string("addB"));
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
    rig.Get()->PlayAnimation("own", 1.0f, kAnimLayered, 0.0f, 0.0f, &status);
    rig.Get()->PlayAnimation("onlyaddA", 1.0f, kAnimLayered, 0.0f, 0.0f, &status);
    rig.Get()->PlayAnimation("onlyaddB", 1.0f, kAnimLayered, 0.0f, 0.0f, &status);
    ASSERT_EQ(rig.Instances().size(), 3u);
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
        AnimRig rig;
        rig.Get()->AddAnimationModel("addA", 0);
        EXPECT_EQ(a->m_nRefCount, count + 1);
    }
    EXPECT_EQ(a->m_nRefCount, count);
}

} // namespace

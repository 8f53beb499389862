// The gob's animation blend, its weapon-trail switch and the scene list it is in.
#include "models/gob.h"
#include "models/modelrecords.h"
#include "models/partclasses.h"
#include "scene/animinstance.h"
#include "scene/animrig.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

using vesktest::AnimRig;

TEST(GobMotionTest, TheAnimationBlendScalesEveryAnimationUntilItIsClearedAgain)
{
    // "walk" is the gob's own; "run" comes from a supermodel, under the gob model's factor 2.
    AnimRig rig, super;
    Animation* walk = rig.AddAnimation("walk", 1.0f);
    Animation* run = super.AddAnimation("run", 1.0f);
    rig.model->m_pSuperModel = super.model.get();
    rig.model->m_fModelFactor = 2.0f;
    Gob* gob = rig.Get();
    gob->m_aInstances.Append(new AnimationInstance(walk));
    gob->m_aInstances.Append(new AnimationInstance(run));

    gob->SetAnimationBlend(0.5f);
    EXPECT_FLOAT_EQ(gob->GetAnimationBlend(), 0.5f);
    EXPECT_FLOAT_EQ(gob->m_aInstances[0]->positionScale, 0.5f);
    EXPECT_FLOAT_EQ(gob->m_aInstances[1]->positionScale, 0.5f);
    // A new instance takes it as well.
    EXPECT_FLOAT_EQ(gob->GetAnimationScale(gob->m_pModel, walk, nullptr), 0.5f);

    // Below 1e-6 each animation takes its models' factors again.
    gob->SetAnimationBlend(1e-7f);
    EXPECT_FLOAT_EQ(gob->m_aInstances[0]->positionScale, 1.0f);
    EXPECT_FLOAT_EQ(gob->m_aInstances[1]->positionScale, 2.0f);
    rig.model->m_pSuperModel = nullptr;
}

TEST(GobMotionTest, WeaponTrailsAreShownAtFullScaleAndHiddenCollapsed)
{
    WeaponTrailNode node;
    Gob gob("trails");
    WeaponTrailPart first(&node);
    WeaponTrailPart second(&node);
    gob.m_apTrailParts = {&first, &second};
    Gob::ShowWeaponTrails(&gob, false);
    EXPECT_EQ(first.m_fScale, 0.0f);
    EXPECT_EQ(second.m_fScale, 0.0f);
    Gob::ShowWeaponTrails(&gob, true);
    EXPECT_EQ(first.m_fScale, 1.0f);
    EXPECT_EQ(second.m_fScale, 1.0f);
    Gob::ShowWeaponTrails(nullptr, false);
    gob.m_apTrailParts.clear();
}

TEST(GobMotionTest, TheSceneListIndexIsThatOfTheListHoldingTheGob)
{
    std::unique_ptr<Scene> scene(CreateScene("lists"));
    auto gob = std::make_unique<Gob>("listed");
    EXPECT_EQ(gob->GetSceneListIndex(), 0) << "no scene";
    for (int list : {1, 0})
    {
        SetSceneEx(gob.get(), scene.get(), list, 0);
        EXPECT_EQ(gob->GetSceneListIndex(), list);
        SetSceneEx(gob.get(), nullptr, 0, 0);
    }
}

} // namespace

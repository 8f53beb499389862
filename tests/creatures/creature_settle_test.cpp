// A creature settling into its idle when it comes into play, and the pauses and slides of its moves.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "creatures/animationcontroller.h"
#include "combat/combatanimqueue.h"
#include "creatures/movedata.h"
#include "models/gob.h"
#include "scene/animinstance.h"
#include "objects/animbase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using creaturetest::CreatureFixture;
using creaturetest::ScopedServedModels;

// A body model that has the plain table's first ten animations.
veskwriters::MdlModel TenAnimationBody()
{
    using M = ScopedServedModels;
    veskwriters::MdlModel model = M::Plain("tsettle", {M::Node("arm")});
    for (int row = 0; row < 10; ++row)
    {
        veskwriters::MdlAnimation animation;
        animation.name = "a" + std::to_string(row);
        animation.length = 2.0f;
        animation.root = M::Node("tsettle", {M::Node("arm")});
        animation.root.kind = veskwriters::kMdlAnim;
        animation.root.children[0].kind = veskwriters::kMdlAnim;
        model.animations.push_back(animation);
    }
    return model;
}

std::vector<std::string> InstanceNames(Gob* pModel)
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < pModel->GetInstanceCount(); ++i)
    {
        const char* name = nullptr;
        float time = 0.0f, length = 0.0f, speed = 0.0f;
        int32_t flags = 0;
        pModel->GetInstance(i, &name, &time, &length, &flags, &speed);
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}

// What the body model had queued before the creature came into play never plays behind its idle.
TEST_F(CreatureFixture, ComingIntoPlayStartsTheIdleAndDropsWhatTheBodyHadQueued)
{
    ScopedServedModels models;
    models.Add(TenAnimationBody());
    InstallTables(PlainAnimations());
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    auto pBase = std::make_unique<CCreatureAnimBase>();
    ASSERT_EQ(pBase->LoadModel(CResRef("tsettle"), CANIMBASE_CREATURE_BODY), 1);
    pCreature->SetAnimBase(std::move(pBase));
    Gob* pBody = pCreature->GetAnimBase()->GetModel(CANIMBASE_CREATURE_BODY);
    ASSERT_NE(pBody, nullptr);
    ASSERT_EQ(pBody->PlayAnimation("a3", 1.0f, kAnimOnce, 0.0f, -1.0f, nullptr), 1);
    ASSERT_EQ(pBody->PlayAnimation("a5", 1.0f, kAnimQueued, 0.0f, -1.0f, nullptr), 1);

    pCreature->Activate();

    EXPECT_GE(pCreature->GetAnimController().GetCurrent(), 0) << "the idle started";
    const std::vector<std::string> names = InstanceNames(pBody);
    EXPECT_EQ(std::count(names.begin(), names.end(), "a5"), 0) << "nothing queued is left";
    pCreature->Deactivate(1);
}

// A fighter moves only while its combat queue lets it: an idle queue lets go of the holds first, a waiting
// entry keeps it put unless an interrupt was granted, and out of a fight the queue never holds it.
TEST_F(CreatureFixture, AFightersMoveDataIsValidOnlyWhileItsCombatQueueAllowsAMove)
{
    CCreature* pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
    pCreature->m_pAnimQueue = std::make_unique<CCombatAnimQueue>(pCreature);
    CCombatAnimQueue& queue = *pCreature->m_pAnimQueue;
    pCreature->m_bInCombat = 1;

    pCreature->SetStatus(7, 1, -1, 2.0f);
    pCreature->SetStatus(27, 1, -1, 2.0f);
    EXPECT_EQ(CMoveDataCreature(pCreature).m_bValid, 1) << "idle queue";
    EXPECT_FALSE(pCreature->HasStatus(7));
    EXPECT_FALSE(pCreature->HasStatus(27)) << "the holds went with the idle queue";

    CAnimQueueEntry waiting;
    waiting.m_nAnimation = 183;
    waiting.m_nKind = CCombatAnimQueue::kKindEvade;
    queue.GetRing().Insert(waiting);
    pCreature->SetStatus(7, 1, -1, 2.0f);
    EXPECT_EQ(CMoveDataCreature(pCreature).m_bValid, 0) << "an entry waits";
    EXPECT_TRUE(pCreature->HasStatus(7)) << "a busy queue keeps its holds";
    queue.m_bInterruptGranted = 1;
    EXPECT_EQ(CMoveDataCreature(pCreature).m_bValid, 1) << "an interrupt was granted";
    queue.m_bInterruptGranted = 0;

    pCreature->m_bInCombat = 0;
    EXPECT_EQ(CMoveDataCreature(pCreature).m_bValid, 1) << "out of a fight";
    EXPECT_TRUE(pCreature->HasStatus(7));
}

} // namespace

// The engine-model binding's placement and flag operations: turning and moving the model,
// the forward axis, the model flag on head and body, and the creature binding's stored values.
#include "creaturefixture.h"
#include "rulesandmodels.h"

#include "models/gob.h"
#include "objects/animbase.h"

#include <gtest/gtest.h>

namespace
{
using creaturetest::ScopedServedModels;

class AnimBaseTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        using M = ScopedServedModels;
        m_models.Add(M::Plain("bbody", {M::Node("SPINBONE3")}));
        m_models.Add(M::Plain("bhead", {M::Node("jaw")}));
    }

    ScopedServedModels m_models;
};

TEST_F(AnimBaseTest, TurningAndMovingPlaceTheModelTheForwardAxisFollowsAndTheFlagReachesHeadAndBody)
{
    CCreatureAnimBase binding;
    Vector forward;
    binding.GetForward(forward);
    EXPECT_FLOAT_EQ(forward.x, 1.0f) << "without a model";
    EXPECT_EQ(binding.TurnToDirection(Vector{0, 1, 0}), 0);
    EXPECT_FALSE(binding.SetOrientation(Quaternion()));

    ASSERT_EQ(binding.LoadModel(CResRef("bbody"), CANIMBASE_CREATURE_BODY), 1);
    ASSERT_EQ(binding.LoadModel(CResRef("bhead"), CANIMBASE_CREATURE_HEAD), 1);
    Gob* pBody = binding.GetModel(CANIMBASE_CREATURE_BODY);
    Gob* pHead = binding.GetModel(CANIMBASE_CREATURE_HEAD);
    ASSERT_NE(pBody, nullptr);
    ASSERT_NE(pHead, nullptr);

    EXPECT_EQ(binding.TurnToDirection(Vector{0, 0, 0}), 0) << "no direction";
    struct Case
    {
        Vector direction;
        Vector forward;
    };
    for (const Case& c : {Case{{0, 1, 0}, {0, 1, 0}}, Case{{-3, 0, 0}, {-1, 0, 0}}, Case{{1, 1, 0}, {0.7071f, 0.7071f, 0}}})
    {
        ASSERT_EQ(binding.TurnToDirection(c.direction), 1);
        binding.GetForward(forward);
        EXPECT_NEAR(forward.x, c.forward.x, 1e-4f);
        EXPECT_NEAR(forward.y, c.forward.y, 1e-4f);
        EXPECT_NEAR(binding.GetLastSetDirection().x, c.forward.x, 1e-4f);
    }

    binding.MoveTo(Vector{4, 5, 0});
    EXPECT_FLOAT_EQ(pBody->GetPosition().x, 4.0f);
    EXPECT_FLOAT_EQ(binding.GetLastSetPosition().y, 5.0f);

    binding.RaiseModelFlag();
    EXPECT_TRUE(pBody->TestFlags(kGobFlag4));
    EXPECT_TRUE(pHead->TestFlags(kGobFlag4));
    EXPECT_FALSE(pBody->TestFlags(kGobHidden)) << "the raised flag does not hide the model";
    binding.LowerModelFlag();
    EXPECT_FALSE(pBody->TestFlags(kGobFlag4));
    EXPECT_FALSE(pHead->TestFlags(kGobFlag4));
}

TEST_F(AnimBaseTest, TheCreatureBindingKeepsFourValuesAndIgnoresText)
{
    CCreatureAnimBase binding;
    for (int32_t index = -1; index <= 4; ++index)
        EXPECT_EQ(binding.SetIndexedValue(index, 10 + index), index >= 0 && index < 4 ? 1 : 0) << index;
    EXPECT_EQ(binding.GetIndexedValue(3), 13);
    EXPECT_EQ(binding.GetIndexedValue(4), 0);
    EXPECT_EQ(binding.AcceptText("hello"), 0);
}

} // namespace

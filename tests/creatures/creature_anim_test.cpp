// Playing a creature's animations: the lock that holds every animation, the held pose a new animation lets
// go of, and the way back to idle.
#include "creaturefixture.h"

#include "objects/animbase.h"

#include <gtest/gtest.h>

namespace
{

class CreatureAnimTest : public creaturetest::CreatureFixture
{
protected:
    // Rows up to the idle one, each named "a" and its row, on a creature whose model has them all.
    static constexpr int32_t kRows = CCreature::kIdleAnimation + 1;
    void SetUp() override
    {
        CreatureFixture::SetUp();
        creaturetest::MemTable table(kRows, creaturetest::kAnimationColumns);
        std::map<std::string, float> lengths;
        for (int32_t row = 0; row < kRows; ++row)
        {
            table.Set(row, CAnimationContainer::kColName, "a" + std::to_string(row));
            table.Set(row, CAnimationContainer::kColLooping, "1");
            table.Set(row, CAnimationContainer::kColKind, "0");
            // The same name goes into the table and into the body's lengths, so each row number
            // leads to an animation the body has: row 5 plays "a5".
            lengths["a" + std::to_string(row)] = 2.0f;
        }
        InstallTables(table);
        m_pCreature = Object<CCreature>(kObjectTypeCreature, 0, true);
        auto pBase = std::make_unique<CCreatureAnimBase>();
        pBase->UseCatalogueBody(lengths);
        // The creature owns the base from here on; the tests reach its channels through Body.
        m_pCreature->SetAnimBase(std::move(pBase));
    }
    CCreature* m_pCreature = nullptr;
};

TEST_F(CreatureAnimTest, TheLockHoldsEveryAnimationAndANewOneLetsGoOfAHeldPose)
{
    CAnimChannels& body = Body(m_pCreature);
    m_pCreature->m_bEnableOrientationChanges = 0;
    // Both calls return 1 even under the lock, so the result does not tell whether anything plays;
    // only the channel count does.
    EXPECT_EQ(m_pCreature->PlayAnimation(5, 1.0f, 0, 0, 0), 1);
    EXPECT_EQ(m_pCreature->ReturnToIdle(0), 1);
    EXPECT_EQ(body.GetCount(), 0) << "nothing plays under the lock";

    m_pCreature->m_bEnableOrientationChanges = 1;
    // Set after the lock is lifted, so that the play which drops the flag is one that really
    // starts "a5".
    m_pCreature->SetFlagBits(OBJECT_FLAG_HOLD_POSE, 1);
    m_pCreature->PlayAnimation(5, 1.0f, 0, 0, 0);
    ASSERT_EQ(body.GetCount(), 1);
    EXPECT_STREQ(body.Get(0)->m_sName.CStr(), "a5");
    EXPECT_EQ(m_pCreature->GetFlags() & OBJECT_FLAG_HOLD_POSE, 0u);
}

TEST_F(CreatureAnimTest, IdleWaitsForAOneShotWhenAskedAndNeverComesToTheDead)
{
    CAnimChannels& body = Body(m_pCreature);
    ASSERT_EQ(body.Play("a5", 1.0f, kAnimPlayOnce, 0.0f, 0.0f), 1);
    ASSERT_EQ(body.Play("a6", 1.0f, kAnimPlayOnce | kAnimPlayQueued, 0.0f, 0.0f), 1);
    // The running "a5" stays and the queued "a6" gives way to "a8". The count is 2 before and
    // after, so the names have to be checked too.
    m_pCreature->ReturnToIdle(1);
    ASSERT_EQ(body.GetCount(), 2) << "the one-shot, then the idle in place of what was queued";
    EXPECT_STREQ(body.Get(0)->m_sName.CStr(), "a5");
    EXPECT_TRUE(body.Get(1)->m_bQueued);
    EXPECT_EQ(m_pCreature->GetLastAnimation(), 8) << "the plain idle";
    EXPECT_STREQ(body.Get(1)->m_sName.CStr(), "a8");

    m_pCreature->ReturnToIdle(0);
    ASSERT_EQ(body.GetCount(), 1) << "without a variation the idle plays at once";

    // Makes 5 the last animation, so that an idle let through by mistake would show as 8.
    m_pCreature->PlayAnimation(5, 1.0f, 0, 0, 0);
    for (const int status : {CCreature::kStatusDying, CCreature::kStatusDead})
    {
        m_pCreature->SetStatus(status, 1, -1, 2.0f);
        EXPECT_EQ(m_pCreature->ReturnToIdle(0), 0);
        EXPECT_EQ(m_pCreature->GetLastAnimation(), 5) << "status " << status;
        // Cleared again so that the second round tests the dead status alone.
        m_pCreature->SetStatus(status, 0, -1, 2.0f);
    }
}

} // namespace

// Jumps: only within the active area, onto a standing point, facing the given way, along the jump, or as
// before, and a wait afterwards.
#include "creaturefixture.h"

#include "../world/walkmeshfixture.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"
#include "objects/gameobject_ai.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

namespace
{

class CreatureJumpTest : public creaturetest::CreatureFixture
{
protected:
    void SetUp() override
    {
        CreatureFixture::SetUp();
        InstallTables(PlainAnimations());
        worldtest::AddFlatRoom(Area(), "floor", 0.0f, 0.0f, 20.0f, 20.0f, 0.0f);
        // Standing tests read the hex grid too: an open one over the floor.
        std::vector<uint8_t> costs(400, 0);
        ASSERT_EQ(Area()->GetGrid().Create(20, 20, 1.0f, 0.0f, 0.0f, costs.data()), 1);
        Campaign().GetPathFinder()->SetGrid(&Area()->GetGrid());
        m_pCreature = ModelledCreature(0);
        m_pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        m_pCreature->SetPosition(Vector{2, 2, 0}, 0);
    }

    // ActionJumpToPoint with the floats given (x, y, z, then the rest of the nine parameters as floats).
    static std::unique_ptr<CAIAction> Jump(std::initializer_list<float> values)
    {
        auto pAction = std::make_unique<CAIAction>();
        pAction->m_nActionId = AI_ACTION_JUMP_TO_POINT;
        int32_t i = 0;
        for (const float value : values)
        {
            if (i == 3)
            {
                const uint32_t area = kInvalidObjectId;
                CGameObject_AI::SetActionParameter(pAction.get(), i++, AI_PARAM_OBJECT, &area);
                continue;
            }
            if (i == 4)
            {
                const int32_t flag = 1;
                CGameObject_AI::SetActionParameter(pAction.get(), i++, AI_PARAM_INT, &flag);
                continue;
            }
            CGameObject_AI::SetActionParameter(pAction.get(), i++, AI_PARAM_FLOAT, &value);
        }
        pAction->m_nParameterCount = uint16_t(i);
        return pAction;
    }

    CCreature* m_pCreature = nullptr;
};

TEST_F(CreatureJumpTest, AJumpLandsOnThePointFacingAsAskedAndWaits)
{
    struct Case
    {
        std::initializer_list<float> values;
        Vector facing;
    };
    const Case cases[] = {
        {{5, 2, 0, 0, 0, 3.0f}, Vector{0, 1, 0}},                   // no facing given: as before
        {{5, 2, 0, 0, 0, 3.0f, -1.0f, 0.0f}, Vector{-1, 0, 0}},     // the facing given
        {{5, 2, 0, 0, 0, 3.0f, FLT_MAX, 0.0f}, Vector{1, 0, 0}},    // along the jump
    };
    for (const Case& c : cases)
    {
        m_pCreature->GetAI()->ClearAllActions();
        m_pCreature->SetPosition(Vector{2, 2, 0}, 0);
        m_pCreature->GetPositional()->SetOrientationVector(Vector{0, 1, 0});
        auto pJump = Jump(c.values);
        ASSERT_EQ(m_pCreature->AIActionJumpToPoint(pJump.get()), AI_ACTION_DONE);
        EXPECT_NEAR(m_pCreature->GetPosition().x, 5.0f, 1e-4f);
        EXPECT_NEAR(m_pCreature->GetPosition().y, 2.0f, 1e-4f);
        // The jump's facing is taken at the creature's next turning step.
        m_pCreature->UpdateTurning();
        const Vector facing = m_pCreature->GetOrientation();
        EXPECT_NEAR(facing.x, c.facing.x, 1e-4f) << pJump->m_nParameterCount << " parameters";
        EXPECT_NEAR(facing.y, c.facing.y, 1e-4f) << pJump->m_nParameterCount << " parameters";
        CQorLinkedList& queue = m_pCreature->GetAI()->GetActionQueue();
        ASSERT_NE(queue.GetHeadPosition(), nullptr);
        const auto* pWait = static_cast<CAIAction*>(queue.GetAtPos(queue.GetHeadPosition()));
        EXPECT_EQ(pWait->m_nActionId, AI_ACTION_WAIT);
        EXPECT_FLOAT_EQ(pWait->GetFloatParameter(0), 0.75f);
    }
}

TEST_F(CreatureJumpTest, AJumpWithoutAnActiveAreaFailsWhereTheCreatureStands)
{
    Campaign().m_nActiveAreaId = kInvalidObjectId;
    auto pJump = Jump({5, 2, 0});
    EXPECT_EQ(m_pCreature->AIActionJumpToPoint(pJump.get()), AI_ACTION_FAILED);
    EXPECT_EQ(m_pCreature->GetPosition(), (Vector{2, 2, 0}));
    Campaign().m_nActiveAreaId = CObjectId::MakeAreaId(kAreaIndex);
}

} // namespace

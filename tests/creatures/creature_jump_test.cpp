// Jumps: only within the active area, onto a standing point, facing the given way, along the jump, or as
// before, and a wait afterwards.
#include "creaturefixture.h"

#include "../world/walkmeshfixture.h"
#include "world/hexgrid.h"
#include "world/pathfinder.h"
#include "objects/gameobject_ai.h"
#include "world/trigger.h"
#include "creatures/playercreature.h"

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
            if (i == 4 || i == 8 || i == 9)
            {
                // The search flag, the player's hex test and the fence refusal are integers.
                const int32_t flag = i == 4 ? 1 : int32_t(value);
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

// A fighter jumping where a shut combat area holds it back stays put when the jump asks to respect the
// area, and otherwise lands and fades in from invisible over three seconds.
TEST_F(CreatureJumpTest, AFighterRespectsAShutCombatAreaWhenAskedAndFadesInWhereItLands)
{
    ASSERT_TRUE(Campaign().AllocateList(kAreaIndex, kObjectTypeTrigger, 1, 0));
    CTrigger* pTrigger = Object<CTrigger>(kObjectTypeTrigger, 0, true);
    pTrigger->GetGeometry().SetVertices({Vector{4, 4, 0}, Vector{8, 4, 0}, Vector{8, 8, 0}, Vector{4, 8, 0}});
    pTrigger->SetFlags(pTrigger->GetFlags() | OBJECT_FLAG_ACTIVE);
    CTriggerCombatArea* pArena = pTrigger->CreateCombatArea();
    pArena->AddParticipant(m_pCreature->GetObjectId());
    pArena->SetEnterAllowed(0);
    m_pCreature->m_bInCombat = 1;
    m_pCreature->m_bCombatAI = 1;

    auto pRespectful = Jump({5, 6, 0, 0, 0, 3.0f, 0.0f, 1.0f, 0, 1});
    EXPECT_EQ(m_pCreature->AIActionJumpToPoint(pRespectful.get()), AI_ACTION_FAILED);
    EXPECT_EQ(m_pCreature->GetPosition(), (Vector{2, 2, 0}));
    EXPECT_EQ(m_pCreature->m_fFadeAlpha, 1.0f);

    auto pPlain = Jump({5, 6, 0, 0, 0, 3.0f, 0.0f, 1.0f, 0, 0});
    ASSERT_EQ(m_pCreature->AIActionJumpToPoint(pPlain.get()), AI_ACTION_DONE);
    EXPECT_NEAR(m_pCreature->GetPosition().y, 6.0f, 1e-4f);
    EXPECT_EQ(m_pCreature->m_TriggerIds.GetCount(), 1) << "landing enters the trigger";
    EXPECT_EQ(m_pCreature->m_fFadeAlpha, 0.0f);
    EXPECT_FLOAT_EQ(m_pCreature->m_fArrivalFadeLeft, 3.0f);
    EXPECT_FLOAT_EQ(m_pCreature->m_fArrivalFadeSeconds, 3.0f);

    // Out of the fight a jump neither asks the area nor fades.
    m_pCreature->m_bInCombat = 0;
    m_pCreature->SetModelAlpha(1.0f);
    m_pCreature->m_fArrivalFadeLeft = 0.0f;
    m_pCreature->SetPosition(Vector{2, 2, 0}, 0);
    auto pCalm = Jump({5, 6, 0, 0, 0, 3.0f, 0.0f, 1.0f, 0, 1});
    ASSERT_EQ(m_pCreature->AIActionJumpToPoint(pCalm.get()), AI_ACTION_DONE);
    EXPECT_EQ(m_pCreature->m_fFadeAlpha, 1.0f);
}

// The player stands off the hex grid, except for the search of a jump that asks for the grid test: that
// jump avoids a blocked cell, and the flag is down again afterwards.
TEST_F(CreatureJumpTest, ThePlayersJumpKeepsToTheGridOnlyWhenAsked)
{
    CPlayerCreature player(CObjectId::Make(kAreaIndex, kObjectTypePlayerCreature, 0, false, true, 0));
    CGrid& grid = Area()->GetGrid();
    grid.SetCellByte(grid.GetCellAtPosition(5.5f, 2.5f, false), 255);
    struct Case
    {
        float gridTest;
        bool exact;
    };
    for (const Case& c : {Case{0.0f, true}, Case{1.0f, false}})
    {
        player.SetPosition(Vector{2, 2, 0}, 0);
        auto pJump = Jump({5.5f, 2.5f, 0, 0, 0, 3.0f, 0.0f, 1.0f, c.gridTest});
        ASSERT_EQ(player.AIActionJumpToPoint(pJump.get()), AI_ACTION_DONE) << c.gridTest;
        const Vector at = player.GetPosition();
        EXPECT_EQ(at.x == 5.5f && at.y == 2.5f, c.exact) << "grid test " << c.gridTest;
        EXPECT_EQ(player.m_bJumpHexTest, 0);
    }
}

} // namespace


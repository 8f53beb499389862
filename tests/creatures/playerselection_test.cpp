// The player's interaction selection: the object in front within reach is selected and highlighted, the
// selection cycle steps through the others, nothing in reach clears it, and a use sends the selection a
// "clicked" event from the player. And the drive state that puts the stick into the player's action queue.
#include "../objects/gameobject_fixture.h"

#include "creatures/playercreature.h"
#include "objects/aimaster.h"
#include "objects/gameobject_ai.h"
#include "objects/proximityqueries.h"
#include "script/scriptevent.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Every line of sight is free.
class OpenWorld : public CProximityWorld
{
public:
    int HitTest(CArea*, const Vector&, const Vector&, uint32_t, bool) override { return 1; }
};

class PlayerSelectionTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        SetGameObjectMaker(objtest::MakeWorldObject);
        MakeActiveArea();
        SetProximityWorld(&m_World);
        m_Player.GetPositional()->SetOrientationVector({1.0f, 0.0f, 0.0f});
        Campaign()->SetPlayerCreature(&m_Player);
    }

    void TearDown() override
    {
        Campaign()->SetPlayerCreature(nullptr);
        SetProximityWorld(nullptr);
        AIWorldTest::TearDown();
    }

    std::vector<CCreature*> MakeCreatures(const std::vector<Vector>& positions)
    {
        EXPECT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature,
                                                                       int32_t(positions.size()), 0));
        std::vector<CCreature*> out;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            auto* creature = static_cast<CCreature*>(Campaign()->GetSlotObject(kObjectTypeCreature, uint32_t(i)));
            creature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
            creature->GetPositional()->SetPosition(positions[i]);
            out.push_back(creature);
        }
        return out;
    }

    OpenWorld m_World;
    CPlayerCreature m_Player{CObjectId::Make(0, kObjectTypePlayerCreature, 0, false, true, 0)};
};

TEST_F(PlayerSelectionTest, TheObjectInFrontIsSelectedAndTheCycleStepsToTheNext)
{
    // Straight ahead at 2 and off to the side at 3 (bearing about 30 degrees).
    auto creatures = MakeCreatures({{2.0f, 0.0f, 0.0f}, {2.6f, 1.5f, 0.0f}});
    m_Player.UpdateInteractionSelection();
    EXPECT_EQ(m_Player.GetSelectedObjectId(), creatures[0]->GetObjectId());
    EXPECT_EQ(creatures[0]->m_bHighlighted, 1);
    EXPECT_EQ(m_Player.m_bPickingSelection, 0);

    // A step (command 14) moves on once a frame; the old selection's highlight goes.
    m_Player.StepSelection(0);
    m_Player.StepSelection(0);
    EXPECT_EQ(m_Player.m_nSelectionCycle, 1) << "one step a frame";
    m_Player.UpdateInteractionSelection();
    EXPECT_EQ(m_Player.GetSelectedObjectId(), creatures[1]->GetObjectId());
    EXPECT_EQ(creatures[0]->m_bHighlighted, 0);
    EXPECT_EQ(creatures[1]->m_bHighlighted, 1);
    EXPECT_EQ(m_Player.m_bSelectionStep, 0) << "the step is spent";

    // Out of reach (6 units): the selection is cleared and the cycle starts again.
    creatures[0]->GetPositional()->SetPosition({9.0f, 0.0f, 0.0f});
    creatures[1]->GetPositional()->SetPosition({9.0f, 2.0f, 0.0f});
    m_Player.UpdateInteractionSelection();
    EXPECT_EQ(m_Player.GetSelectedObjectId(), OBJECT_INVALID);
    EXPECT_EQ(m_Player.m_nSelectionCycle, 0);
    EXPECT_EQ(m_Player.m_bSelectionCleared, 1);
    EXPECT_EQ(creatures[1]->m_bHighlighted, 0);
}

TEST_F(PlayerSelectionTest, UsingTheSelectionSendsItAClickFromThePlayerUnlessRefused)
{
    auto creatures = MakeCreatures({{2.0f, 0.0f, 0.0f}});
    CAIMaster* master = m_pServices->m_AIMaster.Get();
    const int32_t before = master->GetEventCount();
    m_Player.UseSelection();
    EXPECT_EQ(master->GetEventCount(), before) << "nothing selected";

    m_Player.UpdateInteractionSelection();
    m_Player.SetStatus(68, 1, -1, 0.0f);
    m_Player.UseSelection();
    EXPECT_EQ(master->GetEventCount(), before) << "status 68 refuses the use";
    m_Player.SetStatus(68, 0, -1, 0.0f);
    m_Player.UseSelection();
    ASSERT_EQ(master->GetEventCount(), before + 1);
    const CAIEventNode* node = master->GetEventAt(before);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->m_nObjectId, creatures[0]->GetObjectId());
    EXPECT_EQ(node->m_nCallerId, m_Player.GetObjectId());
    const CScriptEvent* event = node->m_Payload.PeekScriptEvent();
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->m_nType, SCRIPT_EVENT_TYPE_CLICKED);
    EXPECT_EQ(event->GetObject(0), m_Player.GetObjectId());

    // In combat there is no interaction selection.
    m_Player.ClearSelectedObject(1);
    m_Player.m_bInCombat = 1;
    m_Player.UpdateInteractionSelection();
    EXPECT_EQ(m_Player.GetSelectedObjectId(), OBJECT_INVALID);
}

// A moved stick puts one drive action into a cleared queue and moves at once; a still stick ends a running
// drive; once the drive was taken off the queue the stick moves nothing.
TEST_F(PlayerSelectionTest, TheStickDrivesThroughOneDriveActionAndStopsWhenItIsTakenAway)
{
    CGameObject_AI& ai = *m_Player.GetAI();
    const int32_t wait = 1000;
    ai.AddAction(AI_ACTION_WAIT, AI_GROUP_NEW, {{AI_PARAM_INT, &wait}});
    m_Player.m_nSelectionCycle = 2;
    EXPECT_TRUE(m_Player.StepDriveState(true));
    EXPECT_TRUE(m_Player.StepDriveState(true));
    EXPECT_EQ(QueuedIds(ai), std::vector<int32_t>{AI_ACTION_DRIVE}) << "the wait went, one drive came";
    EXPECT_EQ(m_Player.m_nSelectionCycle, 0);

    m_Player.m_nDriveState = 1; // the queue ran the drive
    EXPECT_TRUE(m_Player.StepDriveState(true));
    EXPECT_FALSE(m_Player.StepDriveState(false));
    EXPECT_EQ(m_Player.m_nDriveState, 0);
    EXPECT_TRUE(QueuedIds(ai).empty());

    m_Player.m_nDriveState = 2;
    EXPECT_FALSE(m_Player.StepDriveState(true));
    EXPECT_TRUE(QueuedIds(ai).empty()) << "nothing is queued until the queue has run";
}

} // namespace

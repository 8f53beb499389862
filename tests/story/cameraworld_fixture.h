// The object world the camera tests play in: a player creature, three creatures and two camera waypoints in
// their pools, over the services objects reach while they act.
#pragma once

#include "creatures/playercreature.h"
#include "objects/gameobject_fixture.h"
#include "story/camerabehaviormanager.h"
#include "world/camerawaypoint.h"

#include <gtest/gtest.h>

#include <memory>

namespace camtest
{

class CameraWorldTest : public objtest::AIWorldTest
{
protected:
    void SetUp() override
    {
        AIWorldTest::SetUp();
        m_PreviousMaker = SetGameObjectMaker(
            [](uint32_t type) -> CGameObject* {
                return type == kObjectTypeCameraWaypoint ? new CCameraWaypoint()
                                                         : objtest::MakeWorldObject(type);
            });
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypePlayerCreature)->Allocate(0, kObjectTypePlayerCreature, 1, 0));
        ASSERT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature, 3, 0));
        ASSERT_TRUE(
            Campaign()->GetList(kObjectTypeCameraWaypoint)->Allocate(0, kObjectTypeCameraWaypoint, 2, 0));
        ASSERT_NE(Player(), nullptr);
    }
    void TearDown() override
    {
        SetGameObjectMaker(m_PreviousMaker);
        AIWorldTest::TearDown();
    }

    CPlayerCreature* Player() { return Campaign()->GetPlayerCreature(); }
    CGameObject* Creature(uint32_t slot) { return Campaign()->GetSlotObject(kObjectTypeCreature, slot); }
    uint32_t CreatureId(uint32_t slot) { return Creature(slot)->GetObjectId(); }
    void Place(uint32_t slot, const Vector& p) { Creature(slot)->GetPositional()->SetPosition(p); }
    // The player's camera manager, with every kind made on the campaign camera.
    CCameraBehaviorManager& MakeCameraManager()
    {
        CPlayerCreature& player = *Player();
        player.m_pCameraManager = std::make_unique<CCameraBehaviorManager>(player);
        return *player.m_pCameraManager;
    }

    GameObjectMaker m_PreviousMaker = nullptr;
};

} // namespace camtest

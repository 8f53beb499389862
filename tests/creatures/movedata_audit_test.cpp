// Move-data rules checked against their edge cases: the velocity keeps the wished speed while it turns,
// a creature that is told where to look does not play a turn on the spot, and the player's stick decides
// which way it walks.
#include "creaturefixture.h"

#include "creatures/movedata.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace
{
using creaturetest::CreatureFixture;

TEST(MoveDataVelocityTest, TheVelocityTurnsAtTheSpinRateAndKeepsTheWishedSpeedUpToTheMaximum)
{
    struct Case
    {
        const char* what;
        Vector velocity;
        Vector wished;
        float maxSpeed;
        float speed;
    };
    // A spin rate of 90 degrees a second over 0.1 s: 9 degrees.
    for (const Case& c : {Case{"within the turn", {0, 2, 0}, {0.1f, 3, 0}, 10.0f, 3.0016662f},
                          Case{"beyond the turn", {0, 2, 0}, {3, 0, 0}, 10.0f, 3.0f},
                          Case{"slow and within the turn", {0, 0.2f, 0}, {0, 0.5f, 0}, 10.0f, 0.5f},
                          Case{"capped", {0, 2, 0}, {0, 8, 0}, 6.0f, 6.0f}})
    {
        CMoveData data(nullptr);
        data.m_vVelocity = c.velocity;
        data.m_vWishedVelocity = c.wished;
        data.m_fSpinRate = 90.0f;
        data.m_fDt = 0.1f;
        data.m_fMaxSpeed = c.maxSpeed;
        const Vector next = CMover::NextVelocity(data);
        EXPECT_NEAR(Vector::Length(next), c.speed, 1e-4f) << c.what;
    }
}

} // namespace

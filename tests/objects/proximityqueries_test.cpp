// The registry's proximity queries over real pools of the active area's campaign.
#include "objects/proximityqueries.h"

#include "gameobject_fixture.h"

#include "creatures/creature.h"
#include "world/artplaceable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

// A creature whose personal radius the test chooses.
class RadiusCreature : public CCreature
{
public:
    float GetPersonalRadius() override { return m_fRadius; }
    float m_fRadius = 0.5f;
};

// World services a test steers: a selected object, a line of sight that may be blocked per object.
class TestWorld : public CProximityWorld
{
public:
    uint32_t GetPlayerSelectedObjectId() override { return m_nSelected; }
    int HitTest(CArea*, const Vector&, const Vector&, uint32_t skipId, bool) override
    {
        m_aTested.push_back(skipId);
        return m_bAllInSight ? 1 : 0;
    }

    uint32_t m_nSelected = OBJECT_INVALID;
    bool m_bAllInSight = true;
    std::vector<uint32_t> m_aTested;
};

class ProximityTest : public objtest::ObjectWorldTest
{
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        SetGameObjectMaker([](uint32_t type) -> CGameObject* {
            switch (type)
            {
            case kObjectTypeArea:
                return new CArea();
            case kObjectTypeCreature:
                return new RadiusCreature();
            case kObjectTypePlaceable:
                return new CArtPlaceable();
            default:
                return nullptr;
            }
        });
        MakeActiveArea();
        SetProximityWorld(&m_World);
        m_Player.GetPositional()->SetOrientationVector({1.0f, 0.0f, 0.0f});
        Campaign()->SetPlayerCreature(&m_Player);
    }

    void TearDown() override
    {
        Campaign()->SetPlayerCreature(nullptr);
        SetProximityWorld(nullptr);
        ObjectWorldTest::TearDown();
    }

    // Builds the creature pool with one active creature per position.
    std::vector<RadiusCreature*> MakeCreatures(const std::vector<Vector>& positions, float radius = 0.5f)
    {
        EXPECT_TRUE(Campaign()->GetList(kObjectTypeCreature)->Allocate(0, kObjectTypeCreature,
                                                                       int32_t(positions.size()), 0));
        std::vector<RadiusCreature*> out;
        for (size_t i = 0; i < positions.size(); ++i)
        {
            auto* creature = static_cast<RadiusCreature*>(Campaign()->GetSlotObject(kObjectTypeCreature, uint32_t(i)));
            creature->SetFlagBits(OBJECT_FLAG_ACTIVE, 1);
            creature->GetPositional()->SetPosition(positions[i]);
            creature->m_fRadius = radius;
            out.push_back(creature);
        }
        return out;
    }

    uint32_t Nth(uint8_t n, float radius, int32_t filter = 0)
    {
        return Campaign()->GetNthNearestObjectOfType(nullptr, {0.0f, 0.0f, 0.0f}, kObjectTypeCreature, radius, n,
                                                     filter);
    }

    TestWorld m_World;
    CPlayerCreature m_Player{CObjectId::Make(0, kObjectTypePlayerCreature, 0, false, true, 0)};
};

TEST_F(ProximityTest, RadiusQueryCountsWithinRadiusAndRefusesAreaAndNullOutput)
{
    auto creatures = MakeCreatures({{1.0f, 0.0f, 100.0f}, {0.5f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}});
    creatures[1]->SetFlagBits(OBJECT_FLAG_ACTIVE, 0);
    uint32_t* ids = nullptr;
    const Vector origin{0.0f, 0.0f, 0.0f};

    EXPECT_EQ(Campaign()->GetObjectsInRadius(0, origin, kObjectTypeArea, 1000.0f, &ids, 0, 0), 0u);
    EXPECT_EQ(Campaign()->GetObjectsInRadius(0, origin, kObjectTypeCreature, 2.0f, nullptr, 0, 1), 0u);
    EXPECT_EQ(Campaign()->GetObjectsInRadius(0, origin, 3, 2.0f, &ids, 0, 1), 0u);

    // Ignoring height, the creature 100 units up at horizontal distance 1 is within 2.
    ASSERT_EQ(Campaign()->GetObjectsInRadius(0, origin, kObjectTypeCreature, 2.0f, &ids, 0, 1), 2u);
    EXPECT_EQ(ids[0], creatures[0]->GetObjectId());
    EXPECT_EQ(ids[1], creatures[1]->GetObjectId());
    // Active only drops the inactive one; with height the high one is out.
    ASSERT_EQ(Campaign()->GetObjectsInRadius(0, origin, kObjectTypeCreature, 2.0f, &ids, 1, 1), 1u);
    EXPECT_EQ(ids[0], creatures[0]->GetObjectId());
    EXPECT_EQ(Campaign()->GetObjectsInRadius(0, origin, kObjectTypeCreature, 2.0f, &ids, 1, 0), 0u);
}

TEST_F(ProximityTest, NearestMeasuresCreaturesByPersonalRadiusAndSelection)
{
    // A: 3 units, personal radius 1.0 -> (3 - 0.5)^2 = 6.25, or (3 - 2)^2 = 1 when selected.
    // B: 2.45 units, personal radius 0.5 (no allowance) -> 6.0025.
    auto creatures = MakeCreatures({{3.0f, 0.0f, 0.0f}, {0.0f, 2.45f, 0.0f}});
    creatures[0]->m_fRadius = 1.0f;
    const uint32_t a = creatures[0]->GetObjectId();
    const uint32_t b = creatures[1]->GetObjectId();

    EXPECT_EQ(Nth(0, 10.0f), b);
    EXPECT_EQ(Nth(1, 10.0f), a);
    m_World.m_nSelected = a;
    EXPECT_EQ(Nth(0, 10.0f), a);
    EXPECT_EQ(Nth(1, 10.0f), b);
    // n of 31 or more, and unsupported types, give the invalid id.
    EXPECT_EQ(Nth(31, 10.0f), OBJECT_INVALID);
    uint32_t out = 0;
    EXPECT_EQ(Campaign()->GetNthNearestObjectOfType(&out, {}, kObjectTypePlayerCreature, 10.0f, 0, 0), OBJECT_INVALID);
    EXPECT_EQ(out, OBJECT_INVALID);
}

TEST_F(ProximityTest, NearestListStopsAtRadiusSquaredPlusOneAndKeepsThe31Nearest)
{
    // Squared distance exactly radius^2 + 1 = 5 never enters; 4.84 (beyond radius 2) still does.
    auto edge = MakeCreatures({{1.0f, 2.0f, 0.0f}, {2.2f, 0.0f, 0.0f}});
    EXPECT_EQ(Nth(0, 2.0f), edge[1]->GetObjectId());
    EXPECT_EQ(Nth(1, 2.0f), OBJECT_INVALID);

    // 33 creatures in range, farthest first in slot order: the list holds the 31 nearest, in order.
    std::vector<Vector> positions;
    for (int i = 33; i >= 1; --i)
        positions.push_back({float(i), 0.0f, 0.0f});
    auto many = MakeCreatures(positions);
    EXPECT_EQ(Nth(0, 100.0f), many[32]->GetObjectId());
    EXPECT_EQ(Nth(30, 100.0f), many[2]->GetObjectId());
}

TEST_F(ProximityTest, NthNearestMatchesAStableSortOfTheWholePool)
{
    // 40 creatures in scrambled order with many equal distances and some out of range: the n-th answer is the
    // n-th of the pool sorted by distance with ties in slot order, for every n the list holds.
    std::vector<Vector> positions;
    for (int i = 0; i < 40; ++i)
        positions.push_back({float((i * 7) % 13), 0.0f, 0.0f});
    auto creatures = MakeCreatures(positions);
    const float radius = 10.0f;
    std::vector<std::pair<float, uint32_t>> sorted;
    for (size_t i = 0; i < creatures.size(); ++i)
    {
        // A personal radius of 0.5 adds no allowance.
        const float d2 = positions[i].x * positions[i].x;
        if (d2 < radius * radius + 1.0f)
            sorted.push_back({d2, creatures[i]->GetObjectId()});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (uint8_t n = 0; n < kNearestListSize; ++n)
    {
        const uint32_t expected = n < sorted.size() ? sorted[n].second : OBJECT_INVALID;
        EXPECT_EQ(Nth(n, radius), expected) << "n=" << int(n);
    }
}

TEST_F(ProximityTest, NearestFilterSkipsDeadAndDyingCreatures)
{
    auto creatures = MakeCreatures({{1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}});
    creatures[0]->SetStatus(CCreature::kStatusDead, 1, -1, 2.0f);
    EXPECT_EQ(Nth(0, 10.0f, 0), creatures[0]->GetObjectId());
    EXPECT_EQ(Nth(0, 10.0f, 1), creatures[1]->GetObjectId());
    EXPECT_EQ(Nth(1, 10.0f, 1), OBJECT_INVALID);
}

TEST_F(ProximityTest, FindByTagMatchesPrefixWithCaseAndPlaceableByKey)
{
    auto creatures = MakeCreatures({{}, {}});
    creatures[0]->SetTag("GuardCaptain");
    creatures[1]->SetTag("Guardian");
    EXPECT_EQ(Campaign()->FindObjectByTag("Guar", -1, kObjectTypeCreature), creatures[0]);
    EXPECT_EQ(Campaign()->FindObjectByTag("Guardi", -1, kObjectTypeCreature), creatures[1]);
    EXPECT_EQ(Campaign()->FindObjectByTag("guar", -1, kObjectTypeCreature), nullptr);
    EXPECT_EQ(Campaign()->FindObjectByTag("Guar", -1, -1), nullptr);

    ASSERT_TRUE(Campaign()->GetList(kObjectTypePlaceable)->Allocate(0, kObjectTypePlaceable, 2, 0));
    auto* second = Campaign()->GetSlotObject(kObjectTypePlaceable, 1)->AsPlaceable();
    second->m_nUniqueNumber = 42;
    EXPECT_EQ(Campaign()->FindPlaceableByKey(42), second);
    EXPECT_EQ(Campaign()->FindPlaceableByKey(7), nullptr);
}

// Candidate layout for the target cycle: distance and bearing (degrees left of the facing).
struct Candidate
{
    float distance;
    float degrees;
};

Vector At(const Candidate& c)
{
    const float radians = c.degrees * 0.017453292f;
    return {c.distance * std::cos(radians), c.distance * std::sin(radians), 0.0f};
}

TEST_F(ProximityTest, TargetCycleChoosesTheBestLinedUpCandidate)
{
    // Score: |angle| * 0.5 below 0.5 units, else (|angle| + 1 degree) * distance. 10 degrees off at 2
    // scores about 0.384: it beats 5 degrees off at 4.5 (0.471), loses to 5 degrees off at 3.5 (0.366).
    struct Case
    {
        Candidate first;
        Candidate second;
        int expected;
    };
    const Case cases[] = {
        {{2.0f, 10.0f}, {4.5f, -5.0f}, 0},
        {{2.0f, 10.0f}, {3.5f, -5.0f}, 1},
        {{0.4f, 0.0f}, {0.6f, 0.5f}, 0},
    };
    for (const Case& c : cases)
    {
        auto creatures = MakeCreatures({At(c.first), At(c.second)});
        int32_t offset = 0;
        const uint32_t id = Campaign()->GetNextInteractionTarget(nullptr, -1, {}, 6.0f, &offset, 1.5f,
                                                                 m_Player.GetObjectId(), 0);
        EXPECT_EQ(id, creatures[c.expected]->GetObjectId()) << c.first.distance << " vs " << c.second.distance;
        EXPECT_EQ(offset, 0);
    }
}

TEST_F(ProximityTest, TargetCycleStepsByOffsetAndSkipsUnfitCandidates)
{
    // Bearings -20, +10 and +30 degrees; ascending angle (facing - bearing) orders them [2], [1], [0], and
    // [1] scores best.
    auto creatures = MakeCreatures({{std::cos(0.349f) * 2, -std::sin(0.349f) * 2, 0.0f},
                                    {std::cos(0.1745f) * 2, std::sin(0.1745f) * 2, 0.0f},
                                    {std::cos(0.5236f) * 2, std::sin(0.5236f) * 2, 0.0f}});
    int32_t offset = 1;
    // Offset 1 steps from the best to the next in angle order; -1 to the one before.
    EXPECT_EQ(Campaign()->GetNextInteractionTarget(nullptr, -1, {}, 6.0f, &offset, 1.0f, OBJECT_INVALID, 0),
              creatures[0]->GetObjectId());
    EXPECT_EQ(offset, 1);
    offset = -1;
    EXPECT_EQ(Campaign()->GetNextInteractionTarget(nullptr, -1, {}, 6.0f, &offset, 1.0f, OBJECT_INVALID, 0),
              creatures[2]->GetObjectId());
    EXPECT_EQ(offset, 2);

    // Fighting and unselectable creatures are no candidates.
    creatures[1]->m_bInCombat = 1;
    creatures[2]->SetFlagBits(OBJECT_FLAG_UNSELECTABLE, 1);
    offset = 0;
    EXPECT_EQ(Campaign()->GetNextInteractionTarget(nullptr, -1, {}, 6.0f, &offset, 1.0f, OBJECT_INVALID, 0),
              creatures[0]->GetObjectId());
}

TEST_F(ProximityTest, TargetCycleWithNothingInSightResetsTheOffset)
{
    MakeCreatures({{1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.0f}, {2.0f, -1.0f, 0.0f}});
    m_World.m_bAllInSight = false;
    int32_t offset = 2;
    uint32_t out = 0;
    EXPECT_EQ(Campaign()->GetNextInteractionTarget(&out, -1, {}, 6.0f, &offset, 1.0f, OBJECT_INVALID, 1),
              OBJECT_INVALID);
    EXPECT_EQ(out, OBJECT_INVALID);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(m_World.m_aTested.size(), 3u);
}

TEST_F(ProximityTest, TheGamesLineOfSightIsTheActiveAreasHitTest)
{
    // The ground ends at x = 3: the best lined-up creature stands beyond it, where no walk mesh carries the
    // line, so the one standing on the ground is chosen. The looker is a creature of the registry (as the
    // player is in the game), so that creatures do not block their own sight lines.
    AddFlatRoom(Campaign()->GetActiveArea(), -1.0f, -3.0f, 3.0f, 3.0f, 0.0f, CRoom::kModelLoaded);
    auto creatures = MakeCreatures({{4.0f, 0.0f, 0.0f}, {2.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 0.0f}});
    creatures[2]->SetFlagBits(OBJECT_FLAG_UNSELECTABLE, 1);
    SetProximityWorld(nullptr);
    int32_t offset = 0;
    EXPECT_EQ(Campaign()->GetNextInteractionTarget(nullptr, -1, {}, 6.0f, &offset, 1.5f,
                                                   creatures[2]->GetObjectId(), 0),
              creatures[1]->GetObjectId());
    EXPECT_EQ(offset, 1);
}

} // namespace

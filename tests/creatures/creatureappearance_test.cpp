// The creature appearance: drive values and their defaults, skeleton kinds, body and head loading with the
// stale head, head choice by socket, and the head height.
#include "creatures/creatureappearance.h"

#include "creaturefixture.h"

#include "objects/animbase.h"
#include "platform/crt/crt.h"

#include "combat/crusteffect.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{

using creaturetest::MemTable;
using creaturetest::ToTable;

// An animation base whose models load by name from a set, counting the loads per slot.
class FakeAnimBase : public CCreatureAnimBase
{
public:
    // Only names in m_known load. An unknown name returns 0 before anything is recorded, so
    // m_loads holds successful loads alone. The set is in upper case while the tables spell the
    // models in lower case, so a match needs the name to arrive here in upper case.
    int LoadModel(const CResRef& name, uint8_t slot) override
    {
        if (m_known.count(name.CStr()) == 0)
            return 0;
        m_loads.push_back({slot, name.CStr()});
        // The catalogue body stands in for a model file: it knows one animation length and no
        // bones, which is what the head height test relies on.
        if (slot == CANIMBASE_CREATURE_BODY)
            UseCatalogueBody({{"idle", 1.0f}});
        return 1;
    }
    int Loads(uint8_t slot) const
    {
        int count = 0;
        for (const auto& load : m_loads)
            count += load.first == slot ? 1 : 0;
        return count;
    }
    // Packs both flags and the name into one string: use 0, remember 1 and an empty name become
    // "01", while use 1 with a texture "x" would become "11x".
    int SetOverrideTexture(int32_t use, int32_t remember, const char* name, uint8_t slot) override
    {
        m_overrides.push_back({slot, std::to_string(use) + std::to_string(remember) + name});
        return 1;
    }
    // Clears of the head's override texture since the last call.
    int TakeHeadClears()
    {
        int count = 0;
        // The comparison is exact, so a call that names a texture is not counted as a clear.
        for (const auto& call : m_overrides)
            count += call.first == CANIMBASE_CREATURE_HEAD && call.second == "01" ? 1 : 0;
        // Forgets the calls for the body slot too, so the next count starts from nothing.
        m_overrides.clear();
        return count;
    }
    // "MISSING" and "INVALID" are left out on purpose: the head rows that use them have to fail.
    std::set<std::string> m_known{"BODYA", "BODYB", "HEADA", "HEADB", "HEADC"};
    std::vector<std::pair<uint8_t, std::string>> m_overrides;
    std::vector<std::pair<uint8_t, std::string>> m_loads;
};

// SetUp fills cells by position, so the order here must match the order of the values in each
// appearance row. A new column needs a value at the same place in all three rows.
const std::vector<std::string> kAppearanceColumns = {
    "MODELA",        "DRIVEACCL",   "DriveMaxSpeed", "DriveAnimSneak", "DriveAnimWalk", "DriveAnimJog",
    "DriveAnimRun",  "SpinRate",    "SKELETON",      "NeckSocketType", "EvadeAI",       "AnimGroupsBlocked",
    "SpawnCrust"};

class CreatureAppearanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // MemTable::Set does not check bounds, so the row and column counts given here must cover
        // the rows below.
        MemTable appearance(3, int32_t(kAppearanceColumns.size()));
        appearance.m_labels = kAppearanceColumns;
        // Row 0: every drive value 0. Row 1: values of its own. Row 2: another body.
        const std::vector<std::vector<std::string>> rows = {
            {"bodya", "0", "0", "0", "0", "0", "0", "0", "Horse", "2", "1", "0", ""},
            {"bodya", "10", "8", "0.5", "1.5", "2.5", "5", "270", "dragon", "0", "2", "4", "7"},
            {"bodyb", "0", "0", "0", "0", "0", "0", "0", "human", "2", "0", "0", "3"},
        };
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                appearance.Set(int32_t(r), int32_t(c), rows[r][c]);
        m_appearance = ToTable(appearance);

        MemTable heads(5, 3);
        heads.m_labels = {"MODEL", "SocketType", "AnimGroupsBlocked"};
        // Rows 0, 2 and 4 share socket 2 and can load. Row 1 names no head, and row 3 names a
        // model the fake base does not know.
        const std::vector<std::vector<std::string>> headRows = {
            {"heada", "2", "8"}, {"INVALID", "3", "0"}, {"headb", "2", "0"}, {"missing", "1", "0"}, {"headc", "2", "0"}};
        for (size_t r = 0; r < headRows.size(); ++r)
            for (size_t c = 0; c < headRows[r].size(); ++c)
                heads.Set(int32_t(r), int32_t(c), headRows[r][c]);
        m_heads = ToTable(heads);
        m_appear.SetTables(m_appearance.get(), m_heads.get());
    }

    // SetTables is given raw pointers, so the fixture keeps the tables alive. Members are
    // destroyed in reverse order: m_appear goes first, then the base and the tables it points to.
    std::unique_ptr<C2DA> m_appearance;
    std::unique_ptr<C2DA> m_heads;
    FakeAnimBase m_base;
    CCreatureAppearance m_appear{&m_base};
};

// One appearance object goes through all the rows, so row 2 also shows that the defaults replace
// what row 1 left: acceleration goes 25, 10, 25.
TEST_F(CreatureAppearanceTest, DriveValuesOfZeroTakeTheirDefaultsAndOthersAreRead)
{
    struct Case
    {
        int32_t row;
        float accel, maxSpeed, sneak, walk, jog, run;
        int32_t spin, skeleton, evade;
    };
    const Case cases[] = {
        {0, 25.0f, 6.0f, 0.7f, 2.0f, 3.0f, 4.0f, 0, CCreatureAppearance::kSkeletonHorse, 1},
        {1, 10.0f, 8.0f, 0.5f, 1.5f, 2.5f, 5.0f, 270, CCreatureAppearance::kSkeletonOther, 0},
        {2, 25.0f, 6.0f, 0.7f, 2.0f, 3.0f, 4.0f, 0, CCreatureAppearance::kSkeletonHuman, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(m_appear.CreateBodyAppearance(c.row), 1);
        EXPECT_FLOAT_EQ(m_appear.m_fAcceleration, c.accel);
        EXPECT_FLOAT_EQ(m_appear.m_fMaxSpeed, c.maxSpeed);
        EXPECT_FLOAT_EQ(m_appear.m_fMaxSpeedA, c.maxSpeed);
        EXPECT_FLOAT_EQ(m_appear.m_fMaxSpeedB, c.maxSpeed);
        EXPECT_FLOAT_EQ(m_appear.m_fSneakSpeed, c.sneak);
        EXPECT_FLOAT_EQ(m_appear.m_fWalkSpeed, c.walk);
        EXPECT_FLOAT_EQ(m_appear.m_fJogSpeed, c.jog);
        EXPECT_FLOAT_EQ(m_appear.m_fRunSpeed, c.run);
        // The spin rate has no default: the 0 in rows 0 and 2 stays 0, unlike the speeds.
        EXPECT_EQ(m_appear.m_nSpinRate, c.spin);
        EXPECT_EQ(m_appear.m_nSkeleton, c.skeleton);
        // "EvadeAI" counts only when it is exactly 1 (row 1 holds 2).
        EXPECT_EQ(m_appear.m_bEvadeAI, c.evade);
    }
}

TEST_F(CreatureAppearanceTest, ABodyLoadsOnceAndANewBodyMakesTheSameHeadLoadAgain)
{
    m_appear.CreateBodyAppearance(0);
    m_appear.CreateBodyAppearance(0);
    // The second call for row 0 succeeds without another load, because the body is already there.
    EXPECT_EQ(m_base.Loads(CANIMBASE_CREATURE_BODY), 1);

    EXPECT_EQ(m_appear.CreateHeadAppearance(0, 0), 1);
    EXPECT_EQ(m_appear.CreateHeadAppearance(0, 0), 1);
    EXPECT_EQ(m_base.Loads(CANIMBASE_CREATURE_HEAD), 1);
    // The head row's blocked groups join the body's.
    EXPECT_EQ(m_appear.m_nBlockedGroups, 8);

    // Row 2 names bodyb, so a second body load follows. Head row 0 has not changed, yet it must
    // load again, since the earlier head belonged to the old body.
    m_appear.CreateBodyAppearance(2);
    EXPECT_EQ(m_base.Loads(CANIMBASE_CREATURE_BODY), 2);
    EXPECT_EQ(m_appear.CreateHeadAppearance(0, 0), 1);
    EXPECT_EQ(m_base.Loads(CANIMBASE_CREATURE_HEAD), 2);
}

TEST_F(CreatureAppearanceTest, ANewBodyOrASetHeadTakesTheHeadsOverrideTextureOff)
{
    struct Step
    {
        const char* what;
        std::function<void()> run;
        int clears;
    };
    // The steps build on each other and must run in this order: "the same body again" gives 0
    // clears only because the step before it made that body.
    const Step steps[] = {
        {"a new body", [&] { m_appear.CreateBodyAppearance(0); }, 1},
        {"the same body again", [&] { m_appear.CreateBodyAppearance(0); }, 0},
        {"a head loaded", [&] { m_appear.CreateHeadAppearance(0, 0); }, 1},
        {"the head already there", [&] { m_appear.CreateHeadAppearance(0, 0); }, 1},
        {"a head that cannot load", [&] { m_appear.CreateHeadAppearance(1, 0); }, 0},
        {"no head for the socket", [&] {
             m_appear.CreateBodyAppearance(1);
             // Drops whatever the body change recorded, so the one clear expected comes from the
             // head call alone.
             m_base.TakeHeadClears();
             m_appear.CreateHeadAppearance(-1, 0);
         }, 1},
    };
    for (const Step& step : steps)
    {
        step.run();
        // Taking the count also empties the record, so each step is judged on its own calls.
        EXPECT_EQ(m_base.TakeHeadClears(), step.clears) << step.what;
    }
}

TEST_F(CreatureAppearanceTest, HeadsThatCannotLoadFailWithTheWarningThatSaysWhy)
{
    m_appear.CreateBodyAppearance(0);
    EXPECT_EQ(m_appear.CreateHeadAppearance(1, 0), 0);
    EXPECT_NE(m_appear.m_sLastWarning.Find("Heads 2da claims there is no head for appearance type 1."), -1)
        << m_appear.m_sLastWarning.CStr();
    EXPECT_EQ(m_appear.CreateHeadAppearance(3, 0), 0);
    EXPECT_NE(m_appear.m_sLastWarning.Find("Missing resource: missing.mdl"), -1) << m_appear.m_sLastWarning.CStr();
    // Neither failure reached m_loads: the fake base records a load only after it has found the
    // name.
    EXPECT_EQ(m_base.Loads(CANIMBASE_CREATURE_HEAD), 0);
}

TEST_F(CreatureAppearanceTest, ANegativeHeadTypePicksAmongTheHeadsOfTheBodysSocket)
{
    // The body's socket 2 fits heads 0, 2 and 4: the first without a random pick, rand() % 3 with one.
    m_appear.CreateBodyAppearance(0);
    EXPECT_EQ(m_appear.CreateHeadAppearance(-1, 0), 1);
    EXPECT_EQ(m_appear.m_nHeadRow, 0);

    // The first draw after seeding is read ahead, then the same seed rewinds the generator so that
    // the pick draws that number again. If draw % 3 is 1, the head is row 2. A further draw inside
    // CreateHeadAppearance before the pick would break this.
    crt::srand(7);
    const int draw = crt::rand();
    crt::srand(7);
    const int32_t expected[] = {0, 2, 4};
    EXPECT_EQ(m_appear.CreateHeadAppearance(-1, 1), 1);
    EXPECT_EQ(m_appear.m_nHeadRow, expected[draw % 3]);

    // A body without a socket keeps the head as it is and succeeds.
    m_appear.CreateBodyAppearance(1);
    // Taken after the body call, so a load made for the body cannot be mistaken for a head load.
    const size_t loads = m_base.m_loads.size();
    EXPECT_EQ(m_appear.CreateHeadAppearance(-1, 1), 1);
    EXPECT_EQ(m_base.m_loads.size(), loads);
}

TEST_F(CreatureAppearanceTest, HeadHeightIsZeroWithoutABodyAndDefaultsWithoutAHeadBone)
{
    EXPECT_FLOAT_EQ(m_appear.GetHeadBoneHeight(), 0.0f);
    EXPECT_EQ(m_appear.SelectPartSet2(), 0);
    m_appear.CreateBodyAppearance(0);
    // The body now exists but has no head bone, so the height is the default and no longer 0.
    EXPECT_FLOAT_EQ(m_appear.GetHeadBoneHeight(), CCreatureAppearance::kDefaultHeadHeight);
    EXPECT_EQ(m_appear.SelectPartSet2(), 1);
    EXPECT_EQ(m_appear.m_bPartSet1, 0);
    // The shadow selects part set 1 again.
    EXPECT_EQ(m_appear.CreateShadow(0), 1);
    EXPECT_EQ(m_appear.m_bPartSet1, 1);
}

// The binding here has no owner in play, and crusts are worn only by creatures in play: the spawn crust
// is asked for and none is made.
TEST_F(CreatureAppearanceTest, ASpawnCrustNeedsAnOwnerInPlay)
{
    // The crust registry is shared by the whole process, so it is emptied first, or crusts left by
    // other tests would show in the live count.
    CCrustEffect::ClearAll();
    EXPECT_EQ(m_appear.SpawnCrust(0), 0) << "no crust in the row";
    EXPECT_EQ(m_appear.SpawnCrust(1), 0);
    EXPECT_EQ(CCrustEffect::GetLiveCount(), 0);
    EXPECT_EQ(m_appear.m_nCrustRow, 7) << "the row is taken all the same";
    CCrustEffect::ClearAll();
}

// There is no animation base and SetTables is not called, so each call has to return its refusal
// value without either.
TEST(CreatureAppearanceNoBase, WarnsAndRefusesWhatNeedsAModel)
{
    CCreatureAppearance appearance(nullptr);
    EXPECT_EQ(appearance.CreateShadow(0), 0);
    EXPECT_EQ(appearance.SpawnCrust(0), 0);
    EXPECT_EQ(appearance.SelectPartSet2(), 0);
    EXPECT_EQ(appearance.GetCameraHook(), nullptr);
}

} // namespace

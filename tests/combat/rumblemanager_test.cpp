// The rumble player: patterns from the "rumble" and "movierumble" tables, their sampled curves, movie mode
// and what reaches the controller's motors.
#include "combat/rumblemanager.h"

#include "base/twoda_fixture.h"
#include "creatures/playercreature.h"
#include "objects/gameobject_fixture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace twodatest;
using vesktest::Build2DAText;
using vesktest::TwoDATable;

namespace
{

// Checks CRumbleManager from table text to motor calls. The tests write "rumble" and "movierumble"
// tables, let the manager read them on construction, start patterns, advance time with Update and
// look at what RecordMotor stored in g_Motor. That list is shared by the tests, so it has to be
// emptied before a run whose calls are counted. A second fixture adds a campaign and a player
// creature, because the combat state decides whether a game pattern may start.
struct MotorCall
{
    int motor;
    float strength;
    uint32_t durationMs;
    int port;
};
std::vector<MotorCall> g_Motor;

int RecordMotor(int motor, float strength, uint32_t durationMs, int port)
{
    g_Motor.push_back({motor, strength, durationMs, port});
    return 1;
}

// Samples are numbered from 1 and need a magnitude and a time column each. Two pairs per side mean
// that a curve from these tables can hold at most two samples.
const std::vector<std::string> kColumns = {"Movie",     "Looping",     "LSamples",    "LMagnitude1", "LTime1",
                                           "LMagnitude2", "LTime2",    "RSamples",    "RMagnitude1", "RTime1",
                                           "RMagnitude2", "RTime2"};

// A ramp on the left from 0 at 0 s to `peak` at `end` s; the right curve has one sample (so none).
std::vector<std::string> Ramp(const char* movie, const char* looping, const char* peak, const char* end)
{
    // Ramp("****", "0", "1.0", "0.5") gives the left samples (0 s, 0) and (0.5 s, 1.0), so 0.25 s
    // lies at strength 0.5. The lone right sample has full strength, so it would be noticed if it
    // were not dropped.
    return {movie, looping, "2", "0", "0", peak, end, "1", "1.0", "0", "****", "****"};
}

class RumbleManagerTest : public TwoDATest
{
protected:
    void SetUp() override
    {
        TwoDATest::SetUp();
        g_Motor.clear();
    }
    // Game rows become patterns 0 (plain) and 1 (looping); movie rows follow as 2, 3 and 4. The
    // two logo rows differ in case and have another movie between them, so finding both needs a
    // search of all the movie rows that ignores case.
    void PutTables()
    {
        TwoDATable game;
        game.columns = kColumns;
        game.Row(Ramp("****", "0", "1.0", "0.5"));
        game.Row(Ramp("****", "1", "1.0", "0.5"));
        Put2DA("rumble", Build2DAText(game));
        TwoDATable movie;
        movie.columns = kColumns;
        movie.Row(Ramp("tnlogo", "0", "0.8", "1.0"));
        movie.Row(Ramp("other", "0", "1.0", "1.0"));
        movie.Row(Ramp("TNLOGO", "0", "0.4", "2.0"));
        Put2DA("movierumble", Build2DAText(movie));
        Mount();
    }
    // -1 stands for no call at all, which keeps it apart from a recorded strength of 0 that stops
    // a motor.
    float LastStrength() const { return g_Motor.empty() ? -1.0f : g_Motor.back().strength; }
};

TEST_F(RumbleManagerTest, PatternsComeFromBothTablesGamePatternsFirst)
{
    PutTables();
    CRumbleManager manager;
    ASSERT_EQ(manager.GetPatternCount(), 5);
    EXPECT_EQ(manager.GetFirstMoviePattern(), 2);
    // The cell says "tnlogo", so the name is held in upper case.
    EXPECT_STREQ(manager.GetPattern(2).movie.CStr(), "TNLOGO");
    EXPECT_EQ(manager.GetPattern(1).looping, 1);
    EXPECT_EQ(manager.GetPattern(0).left.count, 2);
    EXPECT_EQ(manager.GetPattern(0).right.count, 0) << "one right sample makes no curve";
    // Every row reads its own cells through the columns of its table.
    EXPECT_EQ(manager.GetPattern(0).left.magnitudes, (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(manager.GetPattern(0).left.times, (std::vector<float>{0.0f, 0.5f}));
    EXPECT_EQ(manager.GetPattern(4).left.magnitudes, (std::vector<float>{0.0f, 0.4f}));
    EXPECT_EQ(manager.GetPattern(4).left.times, (std::vector<float>{0.0f, 2.0f}));
    EXPECT_TRUE(manager.IsEnabled());

}

TEST_F(RumbleManagerTest, CurvesInterpolateAndEndOrRepeatAtTheirLastSample)
{
    struct Case
    {
        // The samples are 0 at 0 s and 1 at 0.5 s. A plain curve is already silent at exactly 0.5
        // s, its end. A looping one takes the time modulo 0.5 s: 0.75 and 1.25 both land on 0.25
        // and give 0.5.
        bool looping;
        float time;
        float expected;
    } cases[] = {
        {false, 0.25f, 0.5f}, {false, 0.0f, 0.0f}, {false, 0.5f, 0.0f},  {false, 0.75f, 0.0f},
        {true, 0.75f, 0.5f},  {true, 1.25f, 0.5f}, {true, 0.125f, 0.25f},
    };
    for (const Case& c : cases)
    {
        CRumbleCurve curve;
        curve.count = 2;
        curve.magnitudes = {0.0f, 1.0f};
        curve.times = {0.0f, 0.5f};
        EXPECT_FLOAT_EQ(curve.Sample(c.time, c.looping), c.expected) << c.time << " looping " << c.looping;
    }
    // A looping curve whose samples all stand at 0 s has no length to repeat: silence, not an endless loop.
    CRumbleCurve flat;
    flat.count = 2;
    flat.magnitudes = {1.0f, 1.0f};
    flat.times = {0.0f, 0.0f};
    EXPECT_EQ(flat.Sample(0.3f, true), 0.0f);
    EXPECT_EQ(CRumbleCurve().Sample(0.1f, true), 0.0f);

    // This test never puts or mounts a table, so the constructor finds neither of the two.
    CRumbleManager without;
    EXPECT_EQ(without.GetPatternCount(), 0) << "missing tables give no patterns";
}

TEST_F(RumbleManagerTest, AMovieRunsOnlyItsOwnPatternsAndTheMotorFollowsTheStrongest)
{
    PutTables();
    CRumbleManager manager;
    manager.SetMotorHook(RecordMotor);
    ASSERT_EQ(manager.PlayPattern(0, 0, 1), 1) << "a game pattern already playing";
    manager.PlayMovieRumble("TnLogo");
    EXPECT_TRUE(manager.IsMovieMode());
    // Starting the movie only adds its patterns. The game pattern stays in the list until the next
    // Update removes it.
    ASSERT_EQ(manager.GetActiveCount(), 3) << "both TNLOGO patterns join the game one";

    manager.Update(0.1f, 0.1f);
    EXPECT_EQ(manager.GetActiveCount(), 2) << "movie mode drops the game pattern";
    EXPECT_EQ(LastStrength(), 0.0f) << "the first frame stays at 0 s";
    // One Update makes one motor call here, for the left motor, as the right curves are empty. The
    // call lasts 600000 ms, far longer than a frame, so a pause has to send strength 0 to silence
    // the motor.
    ASSERT_EQ(g_Motor.size(), 1u);
    EXPECT_EQ(g_Motor[0].motor, 1);
    EXPECT_EQ(g_Motor[0].durationMs, 600000u);
    EXPECT_EQ(g_Motor[0].port, -1);

    manager.Update(0.5f, 0.0f);
    EXPECT_FLOAT_EQ(LastStrength(), 0.4f) << "0.8 x 0.5 s / 1 s beats 0.4 x 0.5 s / 2 s";
    // A frame of no length stops the motor but keeps the patterns and their clocks: the next frame
    // continues from 0.5 s and reaches 1.1 s.
    manager.Update(0.0f, 0.0f);
    EXPECT_EQ(LastStrength(), 0.0f) << "a paused frame stops the motor";
    manager.Update(0.6f, 0.0f);
    EXPECT_EQ(manager.GetActiveCount(), 1) << "the 1 s pattern ended";
    // At 1.1 s the pattern of 0.8 over 1 s is gone, and the one of 0.4 over 2 s gives 0.4 x 1.1 /
    // 2 = 0.22.
    EXPECT_FLOAT_EQ(LastStrength(), 0.4f * 1.1f / 2.0f);

    manager.EndMovieRumble();
    EXPECT_FALSE(manager.IsMovieMode());
    EXPECT_EQ(manager.GetActiveCount(), 0);
    EXPECT_TRUE(manager.IsEnabled()) << "game patterns may rumble again";
    EXPECT_EQ(manager.PlayPattern(1, 0, 1), 1);
    EXPECT_EQ(manager.PlayPattern(1, 0, 1), 0) << "a looping pattern plays once";
    // Outside a movie a movie pattern can still be started by its number. The valid numbers are 0
    // to 4, so 5 and -1 are refused with 0.
    EXPECT_EQ(manager.PlayPattern(2, 0, 1), 1);
    EXPECT_EQ(manager.PlayPattern(5, 0, 1), 0);
    EXPECT_EQ(manager.PlayPattern(-1, 0, 1), 0);
    // The result tells whether something was stopped, so a second call for the same pattern gives
    // 0.
    EXPECT_EQ(manager.StopPattern(2), 1);
    EXPECT_EQ(manager.StopPattern(2), 0);
}

TEST_F(RumbleManagerTest, APlayedPatternRisesAndStopsAtItsEndOrRepeatsWhenLooping)
{
    PutTables();
    CRumbleManager manager;
    manager.SetMotorHook(RecordMotor);
    ASSERT_EQ(manager.PlayPattern(0, 0, 1), 1);
    ASSERT_EQ(manager.PlayPattern(1, 0, 1), 1);
    EXPECT_EQ(manager.PlayPattern(1, 0, 1), 0) << "the looping pattern started twice";
    ASSERT_EQ(manager.GetActiveCount(), 2);

    manager.Update(0.25f, 0.0f); // the first frame stays at 0 s
    manager.Update(0.25f, 0.0f);
    // Both patterns stand at 0.25 s with strength 0.5. The motor gets the strongest value and not
    // the sum, which would be 1.0.
    EXPECT_FLOAT_EQ(LastStrength(), 0.5f);
    manager.Update(0.25f, 0.0f); // 0.5 s: the plain pattern is over; the looping one is at its last time
    EXPECT_EQ(manager.GetActiveCount(), 1);
    EXPECT_EQ(manager.GetPlaying()[0].pattern, 1);
    manager.Update(0.25f, 0.0f);
    EXPECT_FLOAT_EQ(LastStrength(), 0.5f) << "0.75 s of a 0.5 s loop";

    // A loop far into its run still samples in one step.
    CRumbleCurve curve;
    // The time covers about 1e12 repeats. Taking off one length at a time would never finish,
    // since 1e-6 is too small to change a float of 1e6. Only the sign is checked, because the
    // exact place within the loop is lost to rounding.
    curve.count = 2;
    curve.magnitudes = {0.0f, 1.0f};
    curve.times = {0.0f, 1e-6f};
    EXPECT_GE(curve.Sample(1e6f, true), 0.0f);
}

TEST_F(RumbleManagerTest, SampleCountsAreCutToTheColumnsTheTableHas)
{
    TwoDATable game;
    game.columns = kColumns;
    // Asks for 5 and 2000000000 samples where columns for 2 exist, and 3 for one side that has columns
    // for 2 but a gap-free pair only for sample 1 on the right.
    game.Row({"****", "0", "5", "0", "0", "1.0", "0.5", "1", "1.0", "0", "****", "****"});
    game.Row({"****", "0", "2000000000", "0", "0", "1.0", "0.5", "-7", "1.0", "0", "****", "****"});
    Put2DA("rumble", Build2DAText(game));
    TwoDATable odd;
    // LTime2 is there without LMagnitude2, so only sample 1 is complete. The count of 2 is cut to
    // 1, and one sample makes no curve.
    odd.columns = {"Movie", "Looping", "LSamples", "LMagnitude1", "LTime1", "LTime2", "RSamples"};
    odd.Row({"m", "0", "2", "1.0", "0", "0.5", "0"});
    Put2DA("movierumble", Build2DAText(odd));
    Mount();

    CRumbleManager manager;
    // The odd table's row still counts as a pattern, number 2 after the two game rows, even though
    // its curves are empty.
    ASSERT_EQ(manager.GetPatternCount(), 3);
    for (int32_t row : {0, 1})
    {
        EXPECT_EQ(manager.GetPattern(row).left.count, 2) << row;
        EXPECT_EQ(manager.GetPattern(row).left.times, (std::vector<float>{0.0f, 0.5f})) << row;
    }
    EXPECT_EQ(manager.GetPattern(1).right.count, 0) << "a negative count is an empty curve";
    EXPECT_EQ(manager.GetPattern(2).left.count, 0) << "sample 2 has no magnitude column: one sample is no curve";
}

TEST_F(RumbleManagerTest, StopAllEmptiesTheListStopsBothMotorsUnlessAskedAndDisables)
{
    PutTables();
    // With 0 the motors are told to stop; with 1 the list is emptied and the motors are left
    // alone.
    for (const int keep : {0, 1})
    {
        g_Motor.clear();
        CRumbleManager manager;
        manager.SetMotorHook(RecordMotor);
        manager.PlayPattern(1, 0, 1);
        manager.StopAll(keep);
        EXPECT_EQ(manager.GetActiveCount(), 0);
        EXPECT_FALSE(manager.IsEnabled());
        if (keep)
            EXPECT_TRUE(g_Motor.empty());
        else
        {
            // Both motors are stopped, including the right one, for which this pattern has no
            // curve.
            ASSERT_EQ(g_Motor.size(), 2u);
            EXPECT_EQ(g_Motor[0].motor, 1);
            EXPECT_EQ(g_Motor[1].motor, 2);
            EXPECT_EQ(g_Motor[1].strength, 0.0f);
        }
        // Pattern 0 exists, so the refusal comes from the disabled state. Movie rumbles are held
        // back too, whereas EndMovieRumble leaves the manager enabled.
        EXPECT_EQ(manager.PlayPattern(0, 0, 1), 0);
        manager.PlayMovieRumble("tnlogo");
        EXPECT_EQ(manager.GetActiveCount(), 0);
    }
}

// The gate on game patterns: a campaign with a player creature at peace.
class RumbleGateTest : public objtest::ObjectWorldTest
{
protected:
    void SetUp() override
    {
        // The table is written before the base SetUp so that it is in place when the world is
        // built. The campaign can only be given its player afterwards.
        vesktest::MakeDirs(m_dir.Join("override"));
        TwoDATable game;
        game.columns = kColumns;
        game.Row(Ramp("****", "0", "1.0", "0.5"));
        vesktest::WriteFile(m_dir.Join("override/rumble.2da"), Build2DAText(game));
        objtest::ObjectWorldTest::SetUp();
        Campaign()->SetPlayerCreature(&m_Player);
    }
    void TearDown() override
    {
        // The campaign holds a plain pointer to a member of this fixture, so it is cleared while
        // both still exist.
        Campaign()->SetPlayerCreature(nullptr);
        objtest::ObjectWorldTest::TearDown();
    }
    CPlayerCreature m_Player;
};

TEST_F(RumbleGateTest, APlayerAtPeaceFeelsOnlySpecialPatternsOutsideAMovie)
{
    CRumbleManager manager;
    ASSERT_EQ(manager.GetPatternCount(), 1);
    m_Player.m_bInCombat = 0;
    EXPECT_EQ(manager.PlayPattern(0, 1, 0), 0) << "an effect's rumble out of combat";
    EXPECT_EQ(manager.PlayPattern(0, 1, 1), 1) << "the special flag passes";
    m_Player.m_bInCombat = 1;
    // Pattern 0 is already playing from the call above and starts again: only looping patterns are
    // limited to one run.
    EXPECT_EQ(manager.PlayPattern(0, 1, 0), 1) << "in combat";
    m_Player.m_bInCombat = 0;
    // No pattern belongs to "intro", yet movie mode is switched on, and that alone lets the next
    // call through.
    manager.PlayMovieRumble("intro");
    EXPECT_EQ(manager.PlayPattern(0, 0, 0), 1) << "movie mode asks no gate";
    // With the player gone and movie mode ended, neither combat nor the special flag can explain
    // the success below: the gate needs a player creature to refuse anything.
    Campaign()->SetPlayerCreature(nullptr);
    manager.EndMovieRumble();
    EXPECT_EQ(manager.PlayPattern(0, 0, 0), 1) << "no player creature";
}

} // namespace

// Floaties made from rows of the floaty table: heights, colour, fan and life from the row, the random rise,
// a unique id that refuses a second floaty while the first lives, managed rows that never end, and rows
// the table lacks.
#include "gui/floaty.h"

#include "combat/effects_fixture.h"
#include "platform/crt/crt.h"
#include "support/twodabuilder.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// The tests name these rows by position, 0 to 3, so their order matters. An empty UniqueID gives
// id 0, and the managed row's empty Duration means that it has no end.
std::string FloatyRowsText()
{
    vesktest::TwoDATable t;
    t.columns = {"Label",  "FloatyType", "Managed", "Image",    "StartHeight", "EndHeight", "Duration",
                 "DurationWidescreen", "ColorR", "ColorG", "ColorB", "UniqueID", "Fan", "Priority", "Randomize"};
    t.Row({"plain", "1", "0", "", "1.0", "2.0", "1.5", "3.0", "1.0", "0.5", "0.25", "", "", "", ""});
    t.Row({"random", "1", "0", "", "1.0", "2.0", "1.5", "3.0", "1", "1", "1", "", "", "", "1"});
    t.Row({"unique", "1", "0", "ui_i_money", "1.0", "2.0", "1.5", "3.0", "1", "1", "1", "77", "", "", ""});
    t.Row({"managed", "1", "1", "", "2.0", "2.0", "", "", "1", "1", "1", "", "1", "", ""});
    return vesktest::Build2DAText(t);
}

// Runs on the base fixture's creatures and rules tables, with the floaty table added as number 59.
// The floaty lists are process-wide, so they are made anew on both sides of each test.
class FloatyRowsTest : public effectstest::EffectsTest
{
protected:
    std::map<int, std::string> Tables() override
    {
        // The base's tables are kept, since its own set-up uses them.
        std::map<int, std::string> tables = EffectsTest::Tables();
        tables[59] = FloatyRowsText();
        return tables;
    }
    void SetUp() override
    {
        EffectsTest::SetUp();
        CreateFloatyLists();
    }
    void TearDown() override
    {
        // Floaties can point at a creature as their owner, so they go before the base tears down.
        CreateFloatyLists();
        EffectsTest::TearDown();
    }
};

TEST_F(FloatyRowsTest, ARowGivesItsHeightsColourIconAndLife)
{
    CFloatyTextParams params;
    FloatyParamsFromRow(params, m_Creatures[0], 0, "12");
    EXPECT_EQ(params.m_pOwner, m_Creatures[0]);
    EXPECT_STREQ(params.m_sText.CStr(), "12");
    EXPECT_FLOAT_EQ(params.m_fStartHeight, 1.0f);
    EXPECT_FLOAT_EQ(params.m_fEndHeight, 2.0f);
    // The row also holds 3.0 for widescreen, so a mix-up of the two columns would show.
    EXPECT_FLOAT_EQ(params.m_fDuration, 1.5f) << "not widescreen";
    EXPECT_FLOAT_EQ(params.m_fColour[1], 0.5f);
    EXPECT_EQ(params.m_nId, 0u);

    CFloatyTextParams icon;
    FloatyParamsFromRow(icon, m_Creatures[0], 2, "5");
    EXPECT_STREQ(icon.m_sIcon.CStr(), "ui_i_money");
    EXPECT_EQ(icon.m_nId, 77u);

    // A row past the table (or a negative one) shows white for two seconds.
    for (int32_t row : {99, -1})
    {
        CFloatyTextParams missing;
        FloatyParamsFromRow(missing, m_Creatures[0], row, "x");
        EXPECT_FLOAT_EQ(missing.m_fDuration, kFloatyLifetime);
        EXPECT_FLOAT_EQ(missing.m_fColour[0], 1.0f);
    }
}

TEST_F(FloatyRowsTest, RandomizeRaisesTheEndHeightByUpToNinetyNineHundredths)
{
    // A fixed seed makes the 40 rolls the same on each run.
    crt::srand(7);
    std::set<float> ends;
    for (int i = 0; i < 40; ++i)
    {
        CFloatyTextParams params;
        FloatyParamsFromRow(params, m_Creatures[0], 1, "12");
        // The rise is a whole number of hundredths from 0 to 99, so the end lies between 2.0 and
        // 2.99; the small margin is for float rounding.
        EXPECT_GE(params.m_fEndHeight, 2.0f);
        EXPECT_LE(params.m_fEndHeight, 2.99f + 1e-5f);
        ends.insert(params.m_fEndHeight);
    }
    // A loose bound for 40 rolls out of 100 values, but enough to catch a rise that is rolled once
    // and reused.
    EXPECT_GT(ends.size(), 5u) << "the rise varies between floaties of one row";
}

TEST_F(FloatyRowsTest, AUniqueRowShowsOnceWhileItLivesAndAManagedRowStaysUntilRemoved)
{
    const uint32_t owner = m_Creatures[0]->GetObjectId();
    AddFloatyFromRow(2, owner, "5");
    // Refused, because this owner's floaty with id 77 is still alive. The first one keeps its
    // text.
    AddFloatyFromRow(2, owner, "6");
    // The same id under another owner is no clash.
    AddFloatyFromRow(2, m_Creatures[1]->GetObjectId(), "7");
    ASSERT_EQ(GetTransientFloaties().size(), 2u) << "once per owner";
    EXPECT_STREQ(GetTransientFloaties()[0].text.CStr(), "5");
    EXPECT_EQ(GetTransientFloaties()[0].fade, 1);
    // Just past the row's 1.5 s; with the widescreen life of 3 s both would still be there.
    UpdateFloaties(1.6f);
    EXPECT_EQ(GetTransientFloaties().size(), 0u) << "its 1.5 s are over";
    AddFloatyFromRow(2, owner, "6");
    EXPECT_EQ(GetTransientFloaties().size(), 1u) << "the id is free again";

    const int32_t id = AddManagedFloatyFromRow(owner, 3, "Stunned");
    ASSERT_GT(id, 0);
    UpdateFloaties(600.0f);
    ASSERT_EQ(GetManagedFloaties().size(), 1u);
    // The marker for a life without end, which is why the 600 s above changed nothing.
    EXPECT_FLOAT_EQ(GetManagedFloaties()[0].lifetime, -1.0f);
    EXPECT_EQ(GetManagedFloaties()[0].fade, 0);
    // Removal needs both the id and its owner to match.
    RemoveManagedFloaty(uint32_t(id), m_Creatures[1]->GetObjectId());
    EXPECT_EQ(GetManagedFloatyCount(), 1) << "another owner's id";
    RemoveManagedFloaty(uint32_t(id), owner);
    EXPECT_EQ(GetManagedFloatyCount(), 0);
    EXPECT_EQ(FindManagedFloatyGroup(owner), nullptr);
}
} // namespace

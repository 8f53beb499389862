// The random name generator: picking in a cumulative row, the table names by category and gender, names
// made from small letter tables with a fixed random source, the filter, and tables that cannot be read.
#include "frontend/namegenerator.h"

#include "writers/letterwriter.h"

#include "frontendtest_fixture.h"

namespace
{
using namespace frontendtest;
using veskwriters::LetterTables;

// Three letters (a, b, c). With every draw 0 the tables make "abc" from the start, then "a" from the
// middle of (b, c), whose end row gives nothing, then "a" from the end of (c, a): "Abcaa".
LetterTables SmallTables()
{
    LetterTables t = LetterTables::Empty(3);
    auto triple = [](int i, int j) { return size_t((i * 3 + j) * 3); };
    t.single[0] = {1.0f, 1.0f, 1.0f};
    t.pair[0][0 * 3 + 0] = 0.0f;
    t.pair[0][0 * 3 + 1] = 1.0f;
    t.pair[0][0 * 3 + 2] = 1.0f;
    t.triple[0][triple(0, 1) + 2] = 1.0f;
    for (int k = 0; k < 3; ++k)
    {
        t.triple[1][triple(1, 2) + size_t(k)] = 1.0f;
        t.triple[2][triple(2, 0) + size_t(k)] = 1.0f;
    }
    return t;
}

class NameGeneratorTest : public FrontEndTest
{
protected:
    void PutLetters(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        vesktest::WriteFile(m_dir.Join("override/" + name + ".ltr"), bytes);
        m_pResMan->RemoveDirectory("OVERRIDE:");
        m_pResMan->AddDirectory("OVERRIDE:");
    }
};

TEST(NameGeneratorPick, TheFirstEntryAboveTheDrawIsPickedAndOneIsAboveNothing)
{
    const float row[3] = {0.25f, 0.5f, 1.0f};
    struct Case
    {
        float r;
        int32_t index;
    };
    for (const Case& c : {Case{0.0f, 0}, Case{0.25f, 1}, Case{0.3f, 1}, Case{0.99f, 2}, Case{1.0f, -1}})
        EXPECT_EQ(CNameGenerator::Pick(row, 3, c.r), c.index) << c.r;
    EXPECT_EQ(CNameGenerator::Pick(nullptr, 3, 0.0f), -1);
}

TEST(NameGeneratorTables, EachCategoryAndGenderNamesItsTable)
{
    struct Case
    {
        int32_t category;
        int32_t gender;
        const char* table;
    };
    const Case cases[] = {
        {0, 0, "chinam"}, {0, 1, "chinaf"}, {1, 2, "japanl"}, {1, 3, ""},      {0, -1, ""},
        {-1, 0, "animal"}, {-1, 9, "animal"}, {-2, 1, "familiar"}, {2, 0, ""}, {-3, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CNameGenerator::TableName(c.category, c.gender).CStr(), c.table)
            << c.category << "/" << c.gender;
}

TEST_F(NameGeneratorTest, TheTablesMakeANameWithItsFirstLetterUpperCase)
{
    PutLetters("animal", veskwriters::WriteLetterTables(SmallTables()));
    CNameGenerator generator;
    generator.m_fnRandom = [] { return 0; };
    EXPECT_STREQ(generator.MakeName(-1, 0).CStr(), "Abcaa");
    EXPECT_STREQ(generator.MakeName(-1, 0).CStr(), "Abcaa") << "the tables stay loaded";
    EXPECT_STREQ(generator.MakeName(1, 3).CStr(), "") << "no such gender";
    EXPECT_STREQ(generator.MakeName(0, 0).CStr(), "") << "no such table";

    // A draw of exactly 1.0 is above no cumulative entry: no name can begin.
    generator.m_fnRandom = [] { return 32767; };
    EXPECT_STREQ(generator.MakeName(-1, 0).CStr(), "");
}

TEST_F(NameGeneratorTest, ANameTheFilterListsIsNeverGiven)
{
    PutLetters("animal", veskwriters::WriteLetterTables(SmallTables()));
    vesktest::TwoDATable filter;
    filter.columns = {"Name"};
    filter.Row({"ABCAA"});
    PutTable("NameFilter", filter);
    CNameGenerator generator;
    generator.m_fnRandom = [] { return 0; };
    EXPECT_STREQ(generator.MakeName(-1, 0).CStr(), "") << "the tables make only the filtered name";
}

// Tables whose only way on from (c, a) is back: "abc" grows "a" from the middle of (b, c), which (c, a)
// can neither continue nor end, so the letter is taken back and grown again for ever. The generator gives
// up that cycle after a bounded number of steps back and ends the name as it stands.
TEST_F(NameGeneratorTest, ANameThatOnlyStepsBackEndsAfterABoundedNumberOfSteps)
{
    LetterTables tables = SmallTables();
    for (int k = 0; k < 3; ++k)
        tables.triple[2][size_t((2 * 3 + 0) * 3 + k)] = 0.0f;
    PutLetters("animal", veskwriters::WriteLetterTables(tables));
    CNameGenerator generator;
    int32_t draws = 0;
    generator.m_fnRandom = [&draws]
    {
        ++draws;
        return 0;
    };
    const std::string name = generator.MakeName(-1, 0).CStr();
    EXPECT_TRUE(name == "Abc" || name == "Abca") << name;
    EXPECT_LT(draws, 1000000) << "the cycle was cut short";
}

TEST_F(NameGeneratorTest, LetterTablesThatCannotBeReadMakeNoName)
{
    std::vector<uint8_t> good = veskwriters::WriteLetterTables(SmallTables());
    std::vector<uint8_t> wrongVersion = good;
    wrongVersion[7] = '1';
    std::vector<uint8_t> shortFile(good.begin(), good.end() - 1);
    std::vector<uint8_t> noLetters(good.begin(), good.begin() + 9);
    noLetters[8] = 0;
    for (const auto& bytes : {wrongVersion, shortFile, noLetters})
    {
        PutLetters("familiar", bytes);
        CNameGenerator generator;
        generator.m_fnRandom = [] { return 0; };
        EXPECT_STREQ(generator.MakeName(-2, 0).CStr(), "");
    }
}

} // namespace

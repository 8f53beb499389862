// CQorTlkTable: loading the two gender files, fetching with fallback and the last-fetch cache, refusing
// corrupt and truncated files, the "StringTokens" records, custom tokens and token expansion.
#include "base/qortlktable.h"
#include "support/testenv.h"
#include "support/tlkbuilder.h"
#include "tlk_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using vesktest::Bytes;
using vesktest::TlkEntry;
using vesktest::TlkLayout;
using vesktest::TlkOptions;

namespace
{

// A game-style talk table: it answers every named token with the fields of its record, and the action
// codes 19 / 22 set and clear the suppress flag as the game's markup tokens do.
class RecordingTlkTable : public CQorTlkTable
{
public:
    void HandleToken(const CQorStringToken& token, CQorString& value) override
    {
        m_aSeen.push_back(std::string(token.m_sName.CStr()) + "=" + value.CStr());
        if (token.m_nActionCode == 19)
        {
            m_bSuppressText = 1;
            value = "";
            return;
        }
        if (token.m_nActionCode == 22)
        {
            m_bSuppressText = 0;
            value = "";
            return;
        }
        value.Format("[%s %d %d %d,%d,%d,%d]", token.m_sName.CStr(), token.m_nActionCode, token.m_nValueB,
                     token.m_nValueA[0], token.m_nValueA[1], token.m_nValueA[2], token.m_nValueA[3]);
    }
    std::vector<std::string> m_aSeen;
};

const char* const kTokens2da = "2DA V2.0\n"
                               "\n"
                               "   Name     Action ValueB A0 A1 A2 A3\n"
                               "0  Name     2      100    1  2  3  4\n"
                               "1  HeShe    1      0      10 11 12 13\n"
                               "2  CUSTOM   0      0      20 0  0  0\n"
                               "3  Hide     19     0      0  0  0  0\n"
                               "4  Show     22     0      0  0  0  0\n"
                               "5  Zed      7      ****   -1 5  6  7\n";

// A scratch install folder: "LOCALIZEDROOT:" is its "English" folder, "OVERRIDE:" its "override" folder
// (registered with a resource manager once a test has written the tokens table there).
class TlkTableTest : public tlktest::TalkTableWorldTest<RecordingTlkTable>
{
protected:
    void UseTokens(const char* text = kTokens2da)
    {
        vesktest::WriteFile(m_dir.Join("override/stringtokens.2da"), std::string(text));
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    }
    Bytes WriteMale(const std::vector<TlkEntry>& entries, const TlkOptions& options = {})
    {
        return vesktest::WriteTlk(m_dir.Join("English/dialog.tlk"), entries, options);
    }
    Bytes WriteFemale(const std::vector<TlkEntry>& entries, const TlkOptions& options = {})
    {
        return vesktest::WriteTlk(m_dir.Join("English/dialogF.tlk"), entries, options);
    }
    bool Load() { return m_table.Load("LOCALIZEDROOT:dialog"); }

    // Fetch for a gender; returns "<fail>" on failure so a test sees both outcomes in one value.
    std::string Get(int32_t ref, uint8_t gender, int parse = 0, int32_t* value = nullptr)
    {
        m_table.SetGender(gender);
        CQorTlkResult result;
        const bool ok = m_table.Fetch(ref, result, parse, 1);
        if (value)
            *value = result.m_nEntryValue;
        if (!ok)
        {
            EXPECT_STREQ(result.m_sText.CStr(), "");
            EXPECT_EQ(result.m_nEntryValue, -1);
            return "<fail>";
        }
        return result.m_sText.CStr();
    }
    std::string Parse(const char* text)
    {
        CQorString s(text);
        m_table.ParseTokens(s);
        return s.CStr();
    }

    vesktest::BoxCapture m_boxes;
};

const std::vector<TlkEntry> kMale = {{10, "zero"}, {42, "he went"}, {12, ""}, {13, "three"}};
const std::vector<TlkEntry> kFemale = {{20, "null"}, {43, "she went"}};

} // namespace

TEST_F(TlkTableTest, FetchReadsTheEntryForTheGenderAndFallsBackToTheMaleFile)
{
    UseTokens();
    WriteMale(kMale);
    WriteFemale(kFemale);
    ASSERT_TRUE(Load());
    EXPECT_NE(m_table.GetFile(0), m_table.GetFile(1));

    int32_t value = 0;
    EXPECT_EQ(Get(-1, 0, 0, &value), "");
    EXPECT_EQ(value, -1);
    EXPECT_EQ(Get(1, 0, 0, &value), "he went");
    EXPECT_EQ(value, 42);
    EXPECT_EQ(Get(1, 1, 0, &value), "she went"); // same reference, other gender: not the cached text
    EXPECT_EQ(value, 43);
    EXPECT_EQ(Get(1, 0), "he went");
    EXPECT_EQ(Get(2, 0, 0, &value), ""); // an empty text is a valid entry
    EXPECT_EQ(value, 12);

    // The female file lacks reference 3: the male text is read and the gender is left at 0.
    EXPECT_EQ(Get(3, 1, 0, &value), "three");
    EXPECT_EQ(value, 13);
    EXPECT_EQ(m_table.GetGender(), 0);

    EXPECT_EQ(Get(4, 0), "<fail>");
    EXPECT_EQ(Get(4, 1), "<fail>");
    EXPECT_EQ(Get(-2, 0), "<fail>");
    EXPECT_EQ(Get(INT32_MIN, 0), "<fail>");
    EXPECT_EQ(Get(INT32_MAX, 0), "<fail>");
    // A gender other than 0 or 1 gives nothing, but does not fail.
    EXPECT_EQ(Get(1, 2), "");
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(TlkTableTest, WithoutAFemaleFileBothGendersReadTheMaleFile)
{
    UseTokens();
    WriteMale(kMale);
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_table.GetFile(0), m_table.GetFile(1));
    EXPECT_EQ(Get(1, 1), "he went");
    EXPECT_EQ(m_table.GetGender(), 1);

    CQorString out;
    EXPECT_STREQ(m_table.FetchString(out, 3, 1, 1).CStr(), "three");
    EXPECT_EQ(m_table.GetGender(), 1);
}

TEST_F(TlkTableTest, LastFetchIsRememberedUnparsedAndTokensAreExpandedOnEachHit)
{
    UseTokens();
    WriteMale({{1, "a <HeShe> b"}});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Get(0, 0, 1), "a [HeShe 1 0 10,11,12,13] b");
    EXPECT_EQ(m_table.m_nLastRef, 0);
    EXPECT_STREQ(m_table.m_sLastText.CStr(), "a <HeShe> b");
    EXPECT_EQ(Get(0, 0, 0), "a <HeShe> b");
    EXPECT_EQ(Get(0, 1, 1), "a [HeShe 1 0 10,11,12,13] b");
    EXPECT_EQ(m_table.m_aSeen.size(), 2u);

    // Loading again forgets the last fetch: the new file's text is read.
    WriteMale({{1, "new"}});
    ASSERT_TRUE(Load());
    EXPECT_EQ(Get(0, 0), "new");
}

TEST_F(TlkTableTest, LocalizedStringsResolveThroughTheTable)
{
    UseTokens();
    WriteMale(kMale);
    WriteFemale(kFemale);
    ASSERT_TRUE(Load());

    CQorLocString loc;
    loc.m_nStrRef = 1;
    EXPECT_STREQ(loc.GetText(1).CStr(), "she went");
    EXPECT_STREQ(loc.GetText(0).CStr(), "he went");
    EXPECT_STREQ(loc.GetEntryNumberText(0).CStr(), "000042");
    EXPECT_STREQ(loc.GetEntryNumberText(1).CStr(), "000043");
    loc.m_nStrRef = 9;
    EXPECT_STREQ(loc.GetText(0).CStr(), "");
    EXPECT_STREQ(loc.GetEntryNumberText(0).CStr(), "");
}

TEST_F(TlkTableTest, LoadFailsWithoutTheMaleFileOrWithABadHeader)
{
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_table.GetLanguageNumber(), -1);
    EXPECT_EQ(Get(0, 0), "<fail>");

    // Only a female file: still no table.
    WriteFemale(kFemale);
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_boxes.AssertCount(), 0);

    // A female file with a bad header fails the whole load and leaves no file open.
    UseTokens();
    WriteMale(kMale);
    vesktest::WriteFile(m_dir.Join("English/dialogF.tlk"), std::string("TLK V4.0 but far too short"));
    EXPECT_FALSE(Load());
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_EQ(m_table.GetFile(0), nullptr);
    EXPECT_EQ(m_table.GetFile(1), nullptr);
}

TEST_F(TlkTableTest, LanguageNumberIsTheWordAfterTheVersion)
{
    UseTokens();
    TlkOptions options;
    options.language = 2;
    options.unusedFill = 0xEE; // bytes 12..15 and 20..31 are not read
    options.gapAfterHeader = 6;
    WriteMale(kMale, options);
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_table.GetLanguageNumber(), 2);
    EXPECT_EQ(Get(3, 0), "three");
}

// Each case corrupts the male file (entries "zero", "he went", "", "three") and says whether the table
// still loads and what references 0, 1 and 3 then give.
struct CorruptCase
{
    const char* what;
    std::function<void(Bytes&, const TlkLayout&)> corrupt;
    bool loads;
    const char* ref0;
    const char* ref1;
    const char* ref3;
};

TEST_F(TlkTableTest, CorruptAndTruncatedFilesAreRefusedWithoutReadingPastTheEnd)
{
    const std::vector<CorruptCase> cases = {
        {"intact", [](Bytes&, const TlkLayout&) {}, true, "zero", "he went", "three"},
        {"header cut short", [](Bytes& b, const TlkLayout&) { b.resize(31); }, false, "", "", ""},
        {"wrong signature", [](Bytes& b, const TlkLayout&) { b[3] = 'X'; }, false, "", "", ""},
        {"entry table past the end",
         [](Bytes& b, const TlkLayout&)
         { CByteWriter(b).PatchU32(TlkLayout::kHeaderEntryTable, uint32_t(b.size() + 1)); },
         false, "", "", ""},
        {"entry table offset at 4 GB",
         [](Bytes& b, const TlkLayout&)
         { CByteWriter(b).PatchU32(TlkLayout::kHeaderEntryTable, 0xFFFFFFF6u); },
         false, "", "", ""},
        {"other version",
         [](Bytes& b, const TlkLayout&) { b[TlkLayout::kHeaderVersion + 1] = '3'; }, true, "<fail>", "<fail>",
         "<fail>"},
        {"text offset past the end",
         [](Bytes& b, const TlkLayout& l)
         { CByteWriter(b).PatchU32(l.EntryTextOffsetField(1), uint32_t(b.size())); },
         true, "zero", "<fail>", "three"},
        {"text length past the end",
         [](Bytes& b, const TlkLayout& l) { CByteWriter(b).PatchU16(l.EntryTextLengthField(1), 0xFFFF); },
         true, "zero", "<fail>", "three"},
        {"text offset wraps past 4 GB",
         [](Bytes& b, const TlkLayout& l)
         { CByteWriter(b).PatchU32(l.EntryTextOffsetField(1), 0xFFFFFFFCu); },
         true, "zero", "<fail>", "three"},
        {"cut inside the entry table",
         [](Bytes& b, const TlkLayout& l) { b.resize(l.EntryField(1) + 5); }, true, "<fail>", "<fail>",
         "<fail>"},
        {"cut inside the last text",
         [](Bytes& b, const TlkLayout& l) { b.resize(l.textOffsets[3] + 2); }, true, "zero", "he went",
         "<fail>"},
    };

    UseTokens();
    for (const CorruptCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_boxes.Clear();
        TlkLayout layout;
        Bytes bytes = vesktest::BuildTlk(kMale, {}, &layout);
        c.corrupt(bytes, layout);
        vesktest::WriteFile(m_dir.Join("English/dialog.tlk"), bytes);

        ASSERT_EQ(Load(), c.loads);
        EXPECT_EQ(m_boxes.AssertCount(), c.loads ? 0 : 1);
        if (!c.loads)
            continue;
        EXPECT_EQ(Get(0, 0), c.ref0);
        EXPECT_EQ(Get(1, 1), c.ref1);
        EXPECT_EQ(Get(3, 0), c.ref3);
    }
}

TEST_F(TlkTableTest, TokenRecordsAreSortedByHashAndCarryTheirColumns)
{
    UseTokens();
    WriteMale(kMale);
    ASSERT_TRUE(Load());

    const std::vector<CQorStringToken>& tokens = m_table.GetTokens();
    ASSERT_EQ(tokens.size(), 6u);
    for (size_t i = 1; i < tokens.size(); i++)
        EXPECT_LT(tokens[i - 1].m_nHash, tokens[i].m_nHash);
    for (const CQorStringToken& token : tokens)
        EXPECT_EQ(token.m_nHash, CrcText(token.m_sName.CStr(), 0xFFFFFFFFu));

    const CQorStringToken* name = m_table.FindToken("Name", 4);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->m_nActionCode, 2);
    EXPECT_EQ(name->m_nValueB, 100);
    EXPECT_EQ(name->m_nValueA[0], 1);
    EXPECT_EQ(name->m_nValueA[3], 4);
    const CQorStringToken* zed = m_table.FindToken("Zed", 3);
    ASSERT_NE(zed, nullptr);
    EXPECT_EQ(zed->m_nValueB, 0); // "****" reads as 0
    EXPECT_EQ(zed->m_nValueA[0], -1);
    EXPECT_EQ(m_table.FindToken("name", 4), nullptr); // names are case-sensitive
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST_F(TlkTableTest, TokenTableProblemsAreReportedButTheTableLoads)
{
    // No "StringTokens": an assertion, no tokens, and the table still loads.
    WriteMale(kMale);
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_TRUE(m_table.GetTokens().empty());
    EXPECT_EQ(Parse("<Name>"), "<UNRECOGNIZED TOKEN>");

    // Two rows with one name share a hash: reported, and both rows are kept.
    m_boxes.Clear();
    UseTokens("2DA V2.0\n\n Name Action ValueB A0 A1 A2 A3\n0 Same 1 0 0 0 0 0\n1 Other 2 0 0 0 0 0\n"
              "2 Same 3 0 0 0 0 0\n");
    EXPECT_TRUE(Load());
    EXPECT_EQ(m_boxes.AssertCount(), 1);
    EXPECT_EQ(m_table.GetTokens().size(), 3u);
}

TEST_F(TlkTableTest, ParseTokensExpandsNamedCustomAndEscapedTokens)
{
    UseTokens();
    WriteMale(kMale);
    ASSERT_TRUE(Load());
    m_table.SetCustomToken(3, "three");
    m_table.SetCustomToken(12, "twelve");

    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"no tokens here", "no tokens here"},
        {"", ""},
        {"a << b", "a < b"},
        {"<<<<", "<<"},
        {"x <CUSTOM3> y <CUSTOM12>", "x three y twelve"},
        {"<CUSTOM003>", "three"},
        {"before <CUSTOM7> after", "before <UNRECOGNIZED TOKEN> after"},
        {"<CUSTOM99999999999999999999>", "<UNRECOGNIZED TOKEN>"},
        {"<CUSTOM-3>", "<UNRECOGNIZED TOKEN>"},
        {"<CUSTOM3x>", "<UNRECOGNIZED TOKEN>"},
        {"<custom3>", "<UNRECOGNIZED TOKEN>"},
        {"<CUSTOM>", "[CUSTOM 0 0 20,0,0,0]"}, // the bare name is a named token
        {"<Name>!", "[Name 2 100 1,2,3,4]!"},
        {"<NAME>", "<UNRECOGNIZED TOKEN>"},
        {"<>", "<UNRECOGNIZED TOKEN>"},
        {"<Nobody>", "<UNRECOGNIZED TOKEN>"},
        {"cut <Name", "cut <UNRECOGNIZED TOKEN>"},
        {"cut <", "cut <UNRECOGNIZED TOKEN>"},
        {"a > b <Zed>>", "a > b [Zed 7 0 -1,5,6,7]>"},
        // The handler's suppress flag drops the literal text, never a token's own text.
        {"keep <Hide>drop <Name> drop << <Show>keep", "keep [Name 2 100 1,2,3,4]keep"},
        {"<Hide>dropped to the end", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.in), c.out) << c.in;

    // Each expansion starts unsuppressed.
    EXPECT_EQ(Parse("<Hide>"), "");
    EXPECT_EQ(m_table.m_bSuppressText, 1);
    EXPECT_EQ(Parse("shown"), "shown");
    EXPECT_EQ(m_table.m_bSuppressText, 0);

    // The handler gets the record and a value that starts as the unrecognized text.
    m_table.m_aSeen.clear();
    Parse("<HeShe>");
    ASSERT_EQ(m_table.m_aSeen.size(), 1u);
    EXPECT_EQ(m_table.m_aSeen[0], "HeShe=<UNRECOGNIZED TOKEN>");
}

TEST_F(TlkTableTest, CustomTokensStaySortedAndNegativeNumbersAreIgnored)
{
    m_table.SetCustomToken(5, "five");
    m_table.SetCustomToken(1, "one");
    m_table.SetCustomToken(9, "nine");
    m_table.SetCustomToken(5, "FIVE");
    m_table.SetCustomToken(-1, "minus");
    ASSERT_EQ(m_table.m_aCustomTokens.size(), 3u);
    EXPECT_EQ(m_table.m_aCustomTokens[0].m_nKey, 1u);
    EXPECT_EQ(m_table.m_aCustomTokens[1].m_nKey, 5u);
    EXPECT_EQ(m_table.m_aCustomTokens[2].m_nKey, 9u);
    EXPECT_STREQ(m_table.GetCustomToken(5)->CStr(), "FIVE");
    EXPECT_EQ(m_table.GetCustomToken(-1), nullptr);
    EXPECT_EQ(m_table.GetCustomToken(2), nullptr);
    // Custom tokens work without any loaded file.
    EXPECT_EQ(Parse("<CUSTOM5>"), "FIVE");
}

TEST_F(TlkTableTest, TextVariantPicksTheWordingOfOneReference)
{
    UseTokens();
    std::vector<TlkEntry> entries(130680);
    entries[95746] = {7, "generic <CUSTOM1>"};
    entries[130677] = {0, "pad <CUSTOM1>"};
    entries[130678] = {0, "keyboard"};
    entries[130679] = {0, "controller"};
    WriteMale(entries);
    WriteFemale({{0, "female"}});
    ASSERT_TRUE(Load());
    m_table.SetCustomToken(1, "one");

    int32_t value = 0;
    EXPECT_EQ(Get(95746, 1, 1, &value), "controller");
    EXPECT_EQ(value, 7);
    EXPECT_EQ(m_table.GetGender(), 0); // the female file lacks the reference
    m_table.SetTextVariant(1);
    EXPECT_EQ(Get(95746, 0, 1), "pad one");
    m_table.SetTextVariant(2);
    EXPECT_EQ(Get(95746, 0, 1), "keyboard");
    EXPECT_EQ(Get(130677, 0, 0), "pad <CUSTOM1>");
}

// The game's talk table: named tokens by action code, colour markup under the strip and hide flags, the
// gender forms, the fallback without a player character, and control names by input-prompt mode.
#include "story/vostlktable.h"

#include "base/qorbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace
{
// The game's table over texts held in memory: reference n gives kTexts[n] ("#n" when absent), with its
// tokens expanded when asked.
class MemoryTlkTable : public CVosTlkTable
{
public:
    MemoryTlkTable() : CVosTlkTable(nullptr) {}

    // ParseTokens comes back here for tokens that stand for another text, so expanding <HeShe>
    // reads its form from the same map. An absent reference still counts as fetched and gives, for
    // example, "#77".
    bool Fetch(int32_t strRef, CQorTlkResult& result, int parseTokens, int /*cache*/) override
    {
        fetchedGenders.push_back(m_nGender);
        const auto it = texts.find(strRef);
        result.m_sText = it != texts.end() ? it->second.c_str() : ("#" + std::to_string(strRef)).c_str();
        if (parseTokens)
            ParseTokens(result.m_sText);
        return true;
    }

    // The hash covers the name's characters without the terminating zero. The array is sorted
    // again by hash after each insert, so tokens may be added in any order.
    void AddToken(const char* name, int32_t code, int32_t valueB, int32_t a0 = -1, int32_t a1 = -1)
    {
        CQorStringToken token;
        token.m_sName = name;
        token.m_nActionCode = code;
        token.m_nValueB = valueB;
        token.m_nValueA[0] = a0;
        token.m_nValueA[1] = a1;
        token.m_nHash = CrcText(name, uint32_t(std::char_traits<char>::length(name)));
        m_aTokens.push_back(token);
        std::sort(m_aTokens.begin(), m_aTokens.end(),
                  [](const CQorStringToken& a, const CQorStringToken& b) { return a.m_nHash < b.m_nHash; });
    }

    // ParseTokens rewrites its argument in place, so the text is first put into a string of its
    // own.
    std::string Expand(const char* text)
    {
        CQorString line(text);
        ParseTokens(line);
        return line.CStr();
    }

    std::map<int32_t, std::string> texts;
    std::vector<uint8_t> fetchedGenders;
};

// Answers the controller names and bindings the control tokens ask for.
class PromptApplication : public IApplication
{
public:
    int32_t GetBuildNumber() const override { return 7; }
    int32_t GetInputState() const override { return 0; }
    void BeginRoomHenchmanArrival(int32_t, int32_t) override {}
    // Writes the action and slot into the answer, so the expanded text reveals which binding was
    // asked for: "key4/1" is action 4, slot 1.
    bool GetBindingText(int32_t action, int32_t slot, CQorString& out) const override
    {
        out = ("key" + std::to_string(action) + "/" + std::to_string(slot)).c_str();
        return true;
    }
    // Function 10 alone has a real name. A token asking for another function gets "-", which
    // KeyNameToStrRef turns into 501, and the text then shows "(?)" instead of "(A)".
    const char* GetDeviceControlName(int32_t function) const override
    {
        return function == 10 ? "Button A" : "-";
    }
    int32_t KeyNameToStrRef(const char* name) const override
    {
        return std::string(name) == "Button A" ? 500 : 501;
    }
};

// Clears the hub before and after each test, so a test that installs no application runs without
// one.
class VosTlkTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameObjectServices::ClearHub();
        m_table.texts = {{2, "traveller"}, {3, "he"}, {4, "she"}, {500, "(A)"}, {501, "(?)"}};
        m_table.AddToken("PlayerName", 2, 2);
        // The last number is the text used when there is no player character: reference 2,
        // "traveller".
        m_table.AddToken("HeShe", 1, -1, 3, 4);
        // The two last numbers are the male and female forms, chosen by gender: 0 gives reference
        // 3, 1 gives reference 4.
        m_table.AddToken("Green", 19, -1);
        m_table.AddToken("Red", 20, -1);
        m_table.AddToken("Blue", 21, -1);
        m_table.AddToken("/Color", 22, -1);
        m_table.AddToken("Jump", 23, -1);
        m_table.AddToken("Menu", 34, -1);
        m_table.AddToken("Odd", 44, -1);
        m_table.AddToken("Quiet", 16, -1);
    }
    void TearDown() override { GameObjectServices::ClearHub(); }

    MemoryTlkTable m_table;
};

TEST_F(VosTlkTableTest, ColourTokensFollowTheStripAndHideFlags)
{
    struct Case
    {
        int32_t strip;
        int32_t hide;
        std::string expected;
    };
    // The three bytes after "<c" are red, green and blue. The low channels are 1 and not 0, since
    // a zero byte would end the string early.
    const std::string green = std::string("<c\x01\xFE\x01>");
    const std::string blue = std::string("<c\x01\x01\xFE>");
    const std::string red = std::string("<c\xFE\x01\x01>");
    // With hiding on, the words between the tags vanish but the text around them stays: "Take " +
    // ", " + " and " gives "Take ,  and " with two spaces in a row.
    const Case cases[] = {
        {0, 0, "Take " + green + "the reed</c>, " + red + "the rush</c> and " + blue + "the stone</c>."},
        // Conversation lines: no tag at all, every word kept.
        {1, 0, "Take the reed, the rush and the stone."},
        // Marked words go with their tags; the blue tag is no hiding mark.
        {0, 1, "Take ,  and " + blue + "the stone</c>."},
        {1, 1, "Take ,  and the stone."},
    };
    for (const Case& c : cases)
    {
        // All cases run on the same table, so a suppression left on by one would swallow text in
        // the next.
        m_table.m_bStripMarkup = c.strip;
        m_table.m_bHideMarkedText = c.hide;
        EXPECT_EQ(m_table.Expand(
                      "Take <Green>the reed</Color>, <Red>the rush</Color> and <Blue>the stone</Color>."),
                  c.expected)
            << "strip " << c.strip << " hide " << c.hide;
        EXPECT_EQ(m_table.m_bSuppressText, 0) << "the end token clears the suppression";
    }
}

TEST_F(VosTlkTableTest, GenderFormsAndThePlayerNameFallback)
{
    m_table.SetGender(1);
    EXPECT_EQ(m_table.Expand("<HeShe> waits"), "she waits") << "female: column 4";
    m_table.SetGender(0);
    EXPECT_EQ(m_table.Expand("<HeShe> waits"), "he waits") << "male: column 3";
    EXPECT_EQ(m_table.Expand("Hail, <PlayerName>!"), "Hail, traveller!") << "no player character: column 2";
    EXPECT_EQ(m_table.GetSpeaker(), nullptr) << "each token makes the (absent) player the speaker";
}

TEST_F(VosTlkTableTest, TokensThatWriteNothingKeepTheUnrecognizedText)
{
    m_table.m_bStripMarkup = 1;
    // The bar between the tokens shows that each is replaced on its own and that plain text around
    // them survives.
    EXPECT_EQ(m_table.Expand("<Quiet>|<Odd>"), "<UNRECOGNIZED TOKEN>|<UNRECOGNIZED TOKEN>");
    EXPECT_EQ(m_table.Expand("<Jump>"), "<UNRECOGNIZED TOKEN>") << "no application to name the control";
}

TEST_F(VosTlkTableTest, ControlNamesByPromptModeAndTheGenderLeftAtZero)
{
    PromptApplication app;
    GameObjectServices::Hub().m_pApplication = &app;
    m_table.m_nInputPromptMode = 0;
    // In mode 0 both names come from the key bindings, in slot 1: action 4 for Jump and action 0
    // for Menu.
    EXPECT_EQ(m_table.Expand("<Jump> <Menu>"), "key4/1 key0/1");

    m_table.m_nInputPromptMode = 1;
    // Set to female so that the reset can be seen. Jump goes through function 10, "Button A" and
    // reference 500 to "(A)", while Menu still gives its key binding in this mode.
    m_table.SetGender(1);
    // Kept on purpose: naming the controller's button resets the gender, so the later token reads male.
    EXPECT_EQ(m_table.Expand("<Jump> then <HeShe>; <Menu>"), "(A) then he; key0/1");
    // The reset outlasts the expansion, so a caller that needs the female forms afterwards must
    // set the gender again.
    EXPECT_EQ(m_table.GetGender(), 0);
}

TEST_F(VosTlkTableTest, AreaQueriesWithoutACampaign)
{
    // With the hub empty these queries must still answer. The index is -1 because 0 could be a
    // real area.
    EXPECT_EQ(m_table.GetAreaTag(), nullptr);
    EXPECT_EQ(m_table.GetAreaIndex(), -1);
    EXPECT_EQ(m_table.GetSpeakerGender(), 0);
    EXPECT_EQ(m_table.GetBuildNumber(), 0);
}
} // namespace

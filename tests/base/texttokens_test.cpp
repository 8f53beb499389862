// Line tokens and the bounded number scanners shared by the small text readers.
#include "base/texttokens.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace
{

TEST(ParseNextToken, SkipsSeparatorsAndTerminatesLines)
{
    const std::string bytes = std::string(" \t\r\n", 4) + '\0' + "first line \t\r\nlast";
    std::unique_ptr<char[]> buffer(new char[bytes.size()]);
    std::memcpy(buffer.get(), bytes.data(), bytes.size());
    char* end = buffer.get() + bytes.size();

    int32_t length = 0;
    char* token = ParseNextToken(buffer.get(), end, &length);
    ASSERT_EQ(token, buffer.get() + 5);
    // Blanks and tabs inside the line belong to it; the line break becomes a NUL.
    EXPECT_EQ(length, 12);
    EXPECT_EQ(token[length], '\0');
    EXPECT_STREQ(token, "first line \t");

    // The last token runs to the end of the text, which is not written to.
    token = ParseNextToken(token + length, end, &length);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(std::string(token, length), "last");
    EXPECT_EQ(token + length, end);
    EXPECT_EQ(ParseNextToken(token + length, end, &length), nullptr);
    EXPECT_EQ(ParseNextToken(nullptr, nullptr, &length), nullptr);
}

TEST(TextScan, ConversionsStayInsideTheirText)
{
    const struct
    {
        const char* text;
        bool ok;
        float value;
    } floats[] = {
        {"  1.5", true, 1.5f}, {"+2", true, 2.0f},       {"-.25e1", true, -2.5f},
        {"7abc", true, 7.0f},  {"1e60", true, INFINITY}, {"1e-60", true, 0.0f},
        {"abc", false, 0.0f},  {"+-1", false, 0.0f},     {"   ", false, 0.0f},
    };
    for (const auto& c : floats)
    {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        std::unique_ptr<char[]> copy(new char[text.size()]);
        std::memcpy(copy.get(), text.data(), text.size());
        const char* p = copy.get();
        float value = -99.0f;
        EXPECT_EQ(ScanFloat(p, copy.get() + text.size(), value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
        else
        {
            EXPECT_EQ(p, copy.get());
        }
    }

    const struct
    {
        const char* text;
        bool ok;
        int32_t value;
    } ints[] = {
        {" 42 rest", true, 42},
        {"-7", true, -7},
        {"+3", true, 3},
        {"99999999999", true, INT32_MAX},
        {"-99999999999", true, INT32_MIN},
        {"x1", false, 0},
        {"-", false, 0},
    };
    for (const auto& c : ints)
    {
        SCOPED_TRACE(c.text);
        const char* p = c.text;
        int32_t value = -99;
        EXPECT_EQ(ScanInt(p, c.text + std::strlen(c.text), value), c.ok);
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }

    const char words[] = "  room01\t1 2";
    const char* p = words;
    const char* word = nullptr;
    size_t length = 0;
    ASSERT_TRUE(ScanWord(p, words + sizeof(words) - 1, &word, &length));
    EXPECT_EQ(std::string(word, length), "room01");
    EXPECT_EQ(p, words + 8);
}

} // namespace

// The 2DA source reader of the data builder: what it accepts, and the mistakes that stop the build.
#include "databuilder/twodatext.h"

#include <gtest/gtest.h>

using veskdata::ContentError;
using veskdata::Parse2DAText;

TEST(TwoDATextTest, ReadsTheTextFormTheGameReads)
{
    // The text mixes CRLF and LF ends, blank lines, tabs and runs of blanks, so the table checked
    // below comes out only if the reader takes them all as plain separators.
    const veskwriters::TwoDATable table = Parse2DAText("2DA V2.0\r\n"
                                                       "\n"
                                                       "DEFAULT: 7\n"
                                                       "   Label\t\"Two Words\"  Value\n"
                                                       "0\tAlpha   \"a b\"\t****\n"
                                                       "\n"
                                                       "x1 Beta \"\" 12\n",
                                                       "t.2da");
    ASSERT_TRUE(table.defaultValue.has_value());
    EXPECT_EQ(*table.defaultValue, "7");
    EXPECT_EQ(table.columns, (std::vector<std::string>{"Label", "Two Words", "Value"}));
    EXPECT_EQ(table.rowLabels, (std::vector<std::string>{"0", "x1"}));
    // An unquoted **** in row 0 and a quoted "" in row x1 both become the empty string, so the
    // cells no longer tell which form the source used.
    EXPECT_EQ(table.cells[0], (std::vector<std::string>{"Alpha", "a b", ""}));
    EXPECT_EQ(table.cells[1], (std::vector<std::string>{"Beta", "", "12"}));
}

TEST(TwoDATextTest, MistakesNameTheFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* message; // a part of the message
    };
    const std::string longToken(256, 'x');
    // The cases keep only the c_str() pointer of this string, so it has to stay alive and
    // unchanged until the loop ends. Its 256 characters are one more than the limit of 255.
    const std::string tooLong = "2DA V2.0\n\tA\n0\t" + longToken + "\n";
    const Case cases[] = {
        {"", "t.2da: the first line must be \"2DA V2.0\""},
        {"2DA V2.b\n\tA\n0\t1\n", "t.2da:1: the first line"},
        {"2DA V2.0\n", "no column labels"},
        {"2DA V2.0\n\tA\tB\n", "no rows"},
        {"2DA V2.0\n\tA\tB\n0\t1\n", "t.2da:3: row \"0\" holds 1 cells for 2 columns"},
        {"2DA V2.0\n\tA\n0\t1\t2\n", "t.2da:3: row \"0\" holds 2 cells for 1 columns"},
        {"2DA V2.0\nDEFAULT 5\n\tA\n0\t1\n", "t.2da:2: the default line"},
        {"2DA V2.0\n\tA\t****\n0\t1\t2\n", "t.2da:2: a column label may not be empty"},
        {"2DA V2.0\n\tA\n0\t\"open\n", "t.2da:3: a quoted token is not closed"},
        {tooLong.c_str(), "t.2da:3: a token is longer than 255"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Parse2DAText must leave by a ContentError. A normal return reaches ADD_FAILURE, and an
        // exception of another type is not caught here, so GoogleTest reports that as a failure
        // too.
        try
        {
            Parse2DAText(c.text, "t.2da");
            ADD_FAILURE() << "accepted";
        }
        catch (const ContentError& error)
        {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

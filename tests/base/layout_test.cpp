// Layout text: the four lists, count and item lines, line handling, and the errors that fail a load.
#include "base/layout.h"

#include "qorres_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{

// An assertion that fails inside PutLayouts ends only that helper, as fatal gtest assertions
// return from the function they stand in; the test body then goes on without its layouts.
class LayoutTest : public restest::ResManTest
{
protected:
    // Writes the layouts as "override/<name>.lyt" and registers the folder.
    void PutLayouts(const std::vector<std::pair<std::string, std::string>>& layouts)
    {
        for (const auto& [name, text] : layouts)
            Put("override/" + name + ".lyt", text);
        ASSERT_EQ(m_pResMan->AddDirectory("OVERRIDE:"), 1);
    }
};

TEST_F(LayoutTest, ReadsAllFourLists)
{
    // The text opens with a comment line and a blank line, indents its entries and ends lines with
    // CR LF, so loading has to get past all of these before the values can match.
    const std::string text = "# made by hand\r\n\r\nbeginlayout\r\n"
                             "   roomcount 2\r\n"
                             "      hall 1.5 -2 3\r\n"
                             "      a_room_name_longer_than_16 4 5 6\r\n"
                             "   trackcount 1\r\n"
                             "      track01 7 8 9\r\n"
                             "   obstaclecount 0\r\n"
                             "   artplaceablecount 1\r\n"
                             "      an_art_placeable_with_a_long_name 10 11 12\r\n"
                             "donelayout\r\n";
    PutLayouts({{"area01", text}});
    CLayout layout;
    ASSERT_TRUE(layout.LoadLayout("area01"));
    ASSERT_EQ(layout.GetRoomCount(), 2);
    // The name checks do not depend on case: this one expects lower case and the cut name below
    // expects upper case, though both are lower case in the text.
    EXPECT_EQ(layout.GetRoomName(0), "hall");
    EXPECT_FLOAT_EQ(layout.GetRoomPosition(0).x, 1.5f);
    EXPECT_FLOAT_EQ(layout.GetRoomPosition(0).y, -2.0f);
    EXPECT_FLOAT_EQ(layout.GetRoomPosition(0).z, 3.0f);
    // Room names are cut to 16 characters; art-placeable names are kept whole.
    EXPECT_EQ(layout.GetRoomName(1), "A_ROOM_NAME_LONG");
    ASSERT_EQ(layout.m_nTrackCount, 1);
    EXPECT_EQ(layout.m_pTrackNames[0], "track01");
    EXPECT_FLOAT_EQ(layout.m_pTrackPositions[0].z, 9.0f);
    EXPECT_EQ(layout.m_nObstacleCount, 0);
    // The count is asserted before the arrays are indexed, since a shorter list would make index 0
    // invalid.
    ASSERT_EQ(layout.m_nArtPlaceableCount, 1);
    EXPECT_STREQ(layout.m_pArtPlaceableNames[0].CStr(), "an_art_placeable_with_a_long_name");
    EXPECT_FLOAT_EQ(layout.m_pArtPlaceablePositions[0].y, 11.0f);
    // The text gives a name and a position but no rotation, so the loader has to supply the
    // identity: w is 1 and x is 0.
    EXPECT_FLOAT_EQ(layout.m_pArtPlaceableOrientations[0].w, 1.0f);
    EXPECT_FLOAT_EQ(layout.m_pArtPlaceableOrientations[0].x, 0.0f);

    // The demand is kept until Release.
    EXPECT_EQ(layout.GetRes()->GetDemands(), 1);
    layout.Release();
    EXPECT_EQ(layout.GetRes()->GetDemands(), 0);
}

TEST_F(LayoutTest, EmptyAndNegativeCounts)
{
    // The last line of "empty" has no line break and must still be read. In "negative" a count of
    // -3 stands for no items, so the line after it is taken as the track count.
    PutLayouts({{"empty", "beginlayout\nroomcount 0\ntrackcount 0\nobstaclecount 0\nartplaceablecount 0"},
                {"negative", "beginlayout\nroomcount -3\ntrackcount 1\nt 1 2 3\nobstaclecount 0\n"
                             "artplaceablecount 0\n"}});
    CLayout empty;
    ASSERT_TRUE(empty.LoadLayout("empty"));
    EXPECT_EQ(empty.GetRoomCount(), 0);
    EXPECT_EQ(empty.m_nTrackCount, 0);
    EXPECT_EQ(empty.m_nObstacleCount, 0);
    EXPECT_EQ(empty.m_nArtPlaceableCount, 0);

    CLayout negative;
    ASSERT_TRUE(negative.LoadLayout("negative"));
    EXPECT_EQ(negative.GetRoomCount(), 0);
    EXPECT_EQ(negative.m_nTrackCount, 1);
}

TEST_F(LayoutTest, LongLinesAreSplitAfter511Characters)
{
    // The split leaves "beginlayout" as a line of its own.
    const std::string text = std::string(511, 'x') +
                             "beginlayout\nroomcount 0\ntrackcount 0\nobstaclecount 0\n"
                             "artplaceablecount 0\n";
    // Unsplit, the first line would be 522 characters, 511 of filler and the 11 of "beginlayout",
    // and no line would equal the keyword.
    PutLayouts({{"split", text}});
    CLayout layout;
    EXPECT_TRUE(layout.LoadLayout("split"));
}

TEST_F(LayoutTest, MalformedFilesFailTheWholeLoad)
{
    // The lists that follow the rooms are valid here, so a case built with this tail can fail only
    // through what stands before it.
    const std::string tail = "trackcount 0\nobstaclecount 0\nartplaceablecount 0\n";
    // A keyword must match its whole line in exact case, so a trailing space or "RoomCount" fails.
    // In "noname" the first number can only serve as the name, which leaves two of three
    // coordinates. In "fewitems" the second room would have to come from "trackcount 0".
    // "hugecount" promises a billion rooms and supplies one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"nobegin", "roomcount 0\n" + tail},
        {"begintrail", "beginlayout \nroomcount 0\n" + tail},
        {"noname", "beginlayout\nroomcount 1\n1.0 2.0 3.0\n" + tail},
        {"twonumbers", "beginlayout\nroomcount 1\nroom 2.0 3.0\n" + tail},
        {"fewitems", "beginlayout\nroomcount 2\nroom 1 2 3\n" + tail},
        {"nocount", "beginlayout\nroomcount 0\ntrackcount 0\nobstaclecount 0\n"},
        {"wrongorder", "beginlayout\ntrackcount 0\nroomcount 0\nobstaclecount 0\nartplaceablecount 0\n"},
        {"casediffers", "beginlayout\nRoomCount 0\n" + tail},
        {"hugecount", "beginlayout\nroomcount 1000000000\nroom 1 2 3\n" + tail},
    };
    PutLayouts(cases);
    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE(name);
        CLayout layout;
        EXPECT_FALSE(layout.LoadLayout(name.c_str()));
        // Nothing read before the error may remain: "fewitems" holds one valid room, yet the count
        // is back at 0 and the demand on the resource is given up.
        EXPECT_EQ(layout.GetRoomCount(), 0);
        EXPECT_TRUE(layout.m_pRoomNames.empty());
        EXPECT_EQ(layout.m_bDemanded, 0);
        EXPECT_EQ(layout.GetRes()->GetDemands(), 0);
    }
    CLayout missing;
    EXPECT_FALSE(missing.LoadLayout("nosuchlayout"));
}

TEST_F(LayoutTest, ReloadingKeepsOneDemand)
{
    // Both layouts share one body, so the switch below changes nothing but the name.
    const std::string body = "beginlayout\nroomcount 1\nroom 1 2 3\ntrackcount 0\nobstaclecount 0\n"
                             "artplaceablecount 0\n";
    PutLayouts({{"first", body}, {"second", body}});
    CLayout layout;
    ASSERT_TRUE(layout.LoadLayout("first"));
    ASSERT_TRUE(layout.LoadLayout("first"));
    EXPECT_EQ(layout.GetRes()->GetDemands(), 1);
    EXPECT_EQ(layout.GetRoomCount(), 1);
    // Switching names releases the first layout before it is let go.
    ASSERT_TRUE(layout.LoadLayout("second"));
    EXPECT_EQ(layout.GetRes()->GetDemands(), 1);
    // Going from one layout to the other must not have raised an assertion along the way.
    EXPECT_EQ(m_boxes.AssertCount(), 0);
}

TEST(ReadLayoutLine, CopiesOneLineAndSkipsTheBreaksAfterIt)
{
    // The bytes are copied to a heap block of their exact size without a terminator, so a memory
    // checker can catch a read beyond the end.
    const std::string source = "ab\r\n\n\ncdefg";
    std::unique_ptr<char[]> text(new char[source.size()]);
    std::memcpy(text.get(), source.data(), source.size());
    const char* cursor = text.get();
    const char* end = text.get() + source.size();
    // Four bytes hold three characters and the terminator, which is why "cdefg" comes out as "cde"
    // and then "fg".
    char buffer[4];

    ASSERT_TRUE(ReadLayoutLine(sizeof(buffer), &cursor, end, buffer));
    EXPECT_STREQ(buffer, "ab");
    // Two characters and the four break characters after them are passed, so the cursor stands on
    // the "c".
    EXPECT_EQ(cursor, text.get() + 6);
    // At most limit - 1 characters; the rest is the next line.
    ASSERT_TRUE(ReadLayoutLine(sizeof(buffer), &cursor, end, buffer));
    EXPECT_STREQ(buffer, "cde");
    ASSERT_TRUE(ReadLayoutLine(sizeof(buffer), &cursor, end, buffer));
    EXPECT_STREQ(buffer, "fg");
    EXPECT_EQ(cursor, end);
    EXPECT_FALSE(ReadLayoutLine(sizeof(buffer), &cursor, end, buffer));

    // A line break at the cursor copies nothing and leaves the cursor where it is.
    const char breakFirst[] = "\nx";
    cursor = breakFirst;
    EXPECT_FALSE(ReadLayoutLine(sizeof(buffer), &cursor, breakFirst + 2, buffer));
    EXPECT_EQ(cursor, breakFirst);
}

} // namespace

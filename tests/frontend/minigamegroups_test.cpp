// The minigame list's groups: one fewer than the table's rows, row 13 skipped for row 14, list order by
// slot, and an empty table.
#include "base/2da.h"
#include "frontend/minigamegroups.h"

#include "frontendtest_fixture.h"

namespace
{
using namespace frontendtest;

using MinigameGroupsTest = FrontEndTest;

TEST_F(MinigameGroupsTest, FifteenRowsListFourteenGroupsAndRowFourteenLaunchesMissionFourteen)
{
    vesktest::TwoDATable table;
    table.columns = {"TitleStrRef", "DescStrRef", "Group", "GUISlot"};
    for (int row = 0; row < 15; ++row)
        table.Row({std::to_string(1000 + row), std::to_string(2000 + row), std::to_string(row % 3),
                   std::to_string(100 - row)});
    PutTable("mggroups", table);
    C2DA sheet(CResRef("mggroups"), 0);
    ASSERT_TRUE(sheet.Load2DArray());
    const std::vector<MinigameGroup> groups = ReadMinigameGroups(sheet);
    ASSERT_EQ(groups.size(), 14u);
    // Slots fall with the row, so the list starts with row 14.
    EXPECT_EQ(groups.front().nMission, 14);
    EXPECT_EQ(groups.front().nTitleStrRef, 1014);
    EXPECT_EQ(MissionToLaunch(groups.front()), 14);
    EXPECT_EQ(groups.back().nMission, 0);
    for (const MinigameGroup& group : groups)
        EXPECT_NE(group.nMission, 13) << "row 13 is never listed";
    for (size_t i = 1; i < groups.size(); ++i)
        EXPECT_LE(groups[i - 1].nGUISlot, groups[i].nGUISlot);
}

TEST_F(MinigameGroupsTest, ATableWithoutRowsListsNothing)
{
    vesktest::TwoDATable table;
    table.columns = {"TitleStrRef", "DescStrRef", "Group", "GUISlot"};
    PutTable("mggroups", table);
    C2DA sheet(CResRef("mggroups"), 0);
    sheet.Load2DArray();
    EXPECT_TRUE(ReadMinigameGroups(sheet).empty());
}

} // namespace

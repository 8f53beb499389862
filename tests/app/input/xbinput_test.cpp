// The input layer's tables: control maps, record clearing, and the active port.
#include "app/input/xbinput.h"

#include <gtest/gtest.h>

namespace
{

TEST(InputControlTableTest, MapsControlsAndSkipsCodesOutsideThePad)
{
    CInputControlTable table;
    EXPECT_EQ(table.GetRecordIndex(5), -1);
    table.SetControl(5, 10, kInputEvent);
    table.SetControl(5, 11, kInputBitPair); // a later write replaces the earlier one
    // Code 44 and record index kInputRecordCount are each one kind of out-of-range input. Neither
    // write may leave a mapping, so the lookups of 44 and 6 below still give -1, the same answer
    // as for a code never set.
    table.SetControl(44, 3, kInputEvent);
    table.SetControl(-1, 3, kInputEvent);
    table.SetControl(6, kInputRecordCount, kInputEvent);
    EXPECT_EQ(table.GetRecordIndex(5), 11);
    EXPECT_EQ(table.GetKind(5), kInputBitPair);
    EXPECT_EQ(table.GetRecordIndex(6), -1);
    EXPECT_EQ(table.GetRecordIndex(44), -1);
}

TEST(XbInputTest, FirstReadClearsWholeRecordsLaterReadsOnlyValues)
{
    CXbInput input;
    CInputControlTable& combat = input.GetTable(CXbInput::kTableCombat);
    combat.GetRecord(3).nValue = 7;
    combat.GetRecord(3).tapCount = 2;

    CInputControlTable* read = input.GetCombatInput();
    // The read hands back the input's own table, not a copy, so values written through read below
    // can be checked through combat.
    EXPECT_EQ(read, &combat);
    EXPECT_EQ(read->GetRecord(3).tapCount, 0);

    read->GetRecord(3).nValue = 7;
    read->GetRecord(3).tapCount = 2;
    // On this second read nValue goes from 7 to 0 while tapCount stays 2; the first read took
    // tapCount from 2 to 0.
    input.GetCombatInput();
    EXPECT_EQ(combat.GetRecord(3).nValue, 0);
    EXPECT_EQ(combat.GetRecord(3).tapCount, 2);
}

TEST(XbInputTest, PollReportsWhetherTheActivePortIsConnected)
{
    CXbInput input;
    EXPECT_EQ(input.GetActivePort(), -1);
    EXPECT_EQ(input.PollDevices(), 0);
    input.SetActivePort(0);
    EXPECT_EQ(input.PollDevices(), 1);
    input.SetActivePort(2);
    EXPECT_EQ(input.PollDevices(), 0);
    // Port 2 was active until here; after the reset port 0 is.
    input.ResetActivePort(5, 5);
    EXPECT_EQ(input.GetActivePort(), 0);
    EXPECT_EQ(input.GetConnectedCount(), 1);

    CInputControlTable* first = nullptr;
    // Starts non-null so that the null check below proves the call overwrites it.
    CInputControlTable* second = &input.GetTable(CXbInput::kTableGui);
    input.GetMinigameInput(&first, &second);
    EXPECT_EQ(first, &input.GetTable(CXbInput::kTableMinigame));
    EXPECT_EQ(second, nullptr);
}

} // namespace

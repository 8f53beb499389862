// The command table and its dispatch, run with fake commands: the machine's core needs no game command.
#include "script/scriptcommandtable.h"

#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Checks the command table on its own and behind a machine: handlers are installed under numbers,
// run by number, and their result must come back to the caller. The two handlers log what they
// were given in one shared list, so a test that reads the list empties it before the run. That
// shows whether a handler ran, and with which implementer, number and argument count. Clashing,
// out-of-range or empty installs must raise an assertion box, which a capture object collects.
struct Call
{
    CVirtualMachineCommands* commands;
    int32_t command;
    int32_t argumentCount;
};
std::vector<Call> g_calls;

int32_t RecordCall(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    g_calls.push_back({&commands, command, argumentCount});
    return 0;
}

// Logs the call before failing, so a handler that ran and failed can be told from a number that
// reached no handler; -100 must come back unchanged.
int32_t FailPop(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    g_calls.push_back({&commands, command, argumentCount});
    return -100;
}

// An implementer whose table holds fake commands instead of the game's themes.
class FakeCommands : public CVirtualMachineCommands
{
protected:
    void InstallCommands(CScriptCommandTable& table) override
    {
        table.Install(0, "First", RecordCall);
        // One handler serving two numbers tells them apart by the number it is given.
        table.Install(10, "Shared", RecordCall);
        table.Install(11, "Shared", RecordCall);
        // The highest number the table accepts, since numbers start at 0; kScriptCommandCount
        // itself is already refused.
        table.Install(kScriptCommandCount - 1, "Last", FailPop);
    }
};

TEST(ScriptCommandTableTest, TheMachineRunsTheInstalledSlotWithItsArgumentCount)
{
    g_calls.clear();
    CVirtualMachine vm;
    FakeCommands commands;
    EXPECT_EQ(commands.RunCommand(0, 1), kScriptCommandMissing) << "no table before it is attached";
    vm.AttachCommands(&commands);
    CVirtualMachineCommandsBase* implementer = vm.GetCommandImplementer();
    // Slots are counted, not handlers: 0, 10, 11 and the last make four, though two functions
    // serve them.
    EXPECT_EQ(commands.GetImplementedCommandCount(), 4);

    struct Case
    {
        int32_t command;
        int32_t argumentCount;
        int32_t result;
        bool called;
    };
    // The last three rows must reach no handler: slot 1 is empty, and -1 and kScriptCommandCount
    // lie just outside the two ends.
    const Case cases[] = {
        {0, 3, 0, true},
        {10, 0, 0, true},
        {11, 2, 0, true},
        {kScriptCommandCount - 1, 1, -100, true},
        {1, 1, kScriptCommandMissing, false},
        {-1, 0, kScriptCommandMissing, false},
        {kScriptCommandCount, 0, kScriptCommandMissing, false},
    };
    for (const Case& c : cases)
    {
        g_calls.clear();
        EXPECT_EQ(implementer->RunCommand(c.command, c.argumentCount), c.result) << c.command;
        ASSERT_EQ(g_calls.size(), c.called ? 1u : 0u) << c.command;
        if (c.called)
        {
            EXPECT_EQ(g_calls[0].commands, &commands);
            EXPECT_EQ(g_calls[0].command, c.command);
            EXPECT_EQ(g_calls[0].argumentCount, c.argumentCount);
        }
    }
    const CScriptCommandTable* table = commands.GetCommandTable();
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->GetName(11), "Shared");
    EXPECT_EQ(table->GetName(1), nullptr);
    EXPECT_EQ(table->GetName(kScriptCommandCount), nullptr);
}

void InstallThemeA(CScriptCommandTable& table)
{
    table.Install(7, "ThemeA", RecordCall);
}

void InstallThemeB(CScriptCommandTable& table)
{
    table.Install(7, "ThemeB", FailPop);
}

TEST(ScriptCommandTableTest, TwoThemesClaimingOneSlotAreCaughtAndTheFirstStays)
{
    g_calls.clear();
    vesktest::BoxCapture boxes;
    CScriptCommandTable table;
    InstallThemeA(table);
    InstallThemeB(table);
    ASSERT_EQ(boxes.AssertCount(), 1);
    EXPECT_NE(boxes.Boxes()[0].text.find("Command 7 installed twice (ThemeA, ThemeB)"), std::string::npos)
        << boxes.Boxes()[0].text;
    EXPECT_STREQ(table.GetName(7), "ThemeA");
    CVirtualMachineCommands commands;
    // 0 is RecordCall's result; had ThemeB replaced the first entry, FailPop would give -100.
    EXPECT_EQ(table.Run(commands, 7, 0), 0);
    EXPECT_EQ(g_calls.size(), 1u);

    // Numbers outside the table and empty handlers are refused the same way.
    boxes.Clear();
    EXPECT_FALSE(table.Install(-1, "Low", RecordCall));
    EXPECT_FALSE(table.Install(kScriptCommandCount, "High", RecordCall));
    EXPECT_FALSE(table.Install(8, "Empty", nullptr));
    EXPECT_EQ(boxes.AssertCount(), 3);
    // The refused installs left no entry behind, so slot 7 is still the one counted.
    EXPECT_EQ(table.GetInstalledCount(), 1);
}

TEST(ScriptCommandTableTest, TheGamesThemesClaimDistinctSlots)
{
    // Must exist before InitializeCommands to catch its boxes; a number claimed twice would raise
    // one, as in the test above.
    vesktest::BoxCapture boxes;
    CVirtualMachineCommands commands;
    commands.InitializeCommands();
    EXPECT_EQ(boxes.AssertCount(), 0);
}

} // namespace

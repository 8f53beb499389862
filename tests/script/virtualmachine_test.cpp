// The virtual machine and its command table before any command exists.
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

#include <gtest/gtest.h>

namespace
{

TEST(VirtualMachineTest, AttachingTheImplementerBuildsAnEmptyCommandTable)
{
    CVirtualMachine vm;
    CVirtualMachineCommands commands;
    EXPECT_FALSE(commands.IsInitialized());
    vm.SetCommandImplementer(&commands);
    EXPECT_EQ(vm.GetCommandImplementer(), &commands);
    EXPECT_TRUE(commands.IsInitialized());
    EXPECT_EQ(commands.GetImplementedCommandCount(), 0);
    for (int32_t index : {-1, 0, kScriptCommandCount - 1, kScriptCommandCount})
        EXPECT_LT(commands.RunCommand(index, 0), 0) << index;
}

TEST(VirtualMachineTest, NoScriptRunsYet)
{
    CVirtualMachine vm;
    EXPECT_EQ(vm.RunScript("", 0xFFFFFFFF, 0), 0);
    EXPECT_EQ(vm.RunScript(nullptr, 0xFFFFFFFF, 0), 0);
    EXPECT_EQ(vm.RunScript("mg_return", 0xFFFFFFFF, 0), 0);
}

} // namespace

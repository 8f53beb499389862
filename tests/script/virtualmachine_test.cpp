// The interpreter: instructions and their results, the run's result value, loading, nesting, the instruction
// budget, and byte code that reaches outside its code or its stack.
#include "script_fixture.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
using scripttest::FAKE_RECORD;
using scripttest::ScriptTest;

// Compiled code of `count` NoOperations and a Return.
veskwriters::Bytes NoOperations(int32_t count)
{
    // Each instruction here is two bytes, an opcode and a type, without operands. The Return
    // counts as an instruction too, so a run of NoOperations(n) executes n + 1 of them.
    veskwriters::Bytes code;
    for (int32_t i = 0; i < count; ++i)
        code.insert(code.end(), {45, 0});
    // The Return must stay the last two bytes: the budget test cuts exactly two bytes off to
    // append other code.
    code.insert(code.end(), {32, 0});
    return code;
}

// Each source leaves one int on the stack, which becomes the run's result. Float results are
// therefore compared with the expected float first, so that the 1 or 0 of Equal is what the table
// checks.
TEST_F(ScriptTest, InstructionsGiveTheirResults)
{
    // The rows fix choices that differ between machines or languages. Shifting -5 right by
    // magnitude halves 5 to 2 and restores the sign, giving -2, while the arithmetic shift rounds
    // down to -3. A shift count uses its low five bits, so 33 acts as 1. In the frame row, the
    // product 12 overwrites the 3 at base - 8, and the moves then drop everything above it.
    const struct
    {
        const char* what;
        const char* source;
        int32_t result;
    } cases[] = {
        {"7 / -2 truncates", "PushConstant int 7\nPushConstant int -2\nDivide int int", -3},
        {"7 % -2 takes the left sign", "PushConstant int 7\nPushConstant int -2\nModulo int int", 1},
        {"-7 % 2", "PushConstant int -7\nPushConstant int 2\nModulo int int", -1},
        {"INT_MIN / -1 does not trap", "PushConstant int -2147483648\nPushConstant int -1\nDivide int int", INT_MIN},
        {"INT_MIN % -1 does not trap", "PushConstant int -2147483648\nPushConstant int -1\nModulo int int", 0},
        {"ints wrap", "PushConstant int 2147483647\nPushConstant int 1\nAdd int int", INT_MIN},
        {"-5 >> 1 by magnitude", "PushConstant int -5\nPushConstant int 1\nShiftRightMagnitude int int", -2},
        {"-5 >> 1 by sign", "PushConstant int -5\nPushConstant int 1\nShiftRightArithmetic int int", -3},
        {"a count of 33 shifts by 1", "PushConstant int 1\nPushConstant int 33\nShiftLeft int int", 2},
        {"strings ignore case", "PushConstant string \"Ferry\"\nPushConstant string \"fERRY\"\nEqual string string", 1},
        {"empty equals only empty", "PushConstant string \"\"\nPushConstant string \"a\"\nEqual string string", 0},
        {"two empty strings", "PushConstant string \"\"\nPushDefault string\nEqual string string", 1},
        {"0.0 and -0.0 differ in bits", "PushConstant float 0.0\nPushConstant float -0.0\nEqual float float", 0},
        {"0.0 >= -0.0", "PushConstant float 0.0\nPushConstant float -0.0\nGreaterOrEqual float float", 1},
        {"0.0 <= -0.0", "PushConstant float 0.0\nPushConstant float -0.0\nLessOrEqual float float", 1},
        {"NaN orders false", "PushConstant float nan\nPushConstant float 1.0\nGreaterOrEqual float float", 0},
        {"a NaN equals its bits", "PushConstant float nan\nPushConstant float nan\nEqual float float", 1},
        {"a string never equals an int", "PushConstant string \"\"\nPushConstant int 0\nEqual int int", 0},
        {"int + float is a float",
         "PushConstant int 2\nPushConstant float 0.5\nAdd int float\nPushConstant float 2.5\nEqual float float", 1},
        {"float / int", "PushConstant float 5.0\nPushConstant int 2\nDivide float int\nPushConstant float 2.5\n"
                        "Equal float float",
         1},
        {"logical not", "PushConstant int 0\nLogicalNot int", 1},
        {"a step of another type does nothing", "PushConstant int 5\nDecrementStackInt #4 -4", 5},
        {"a step on a float cell does nothing",
         "PushConstant float 1.0\nIncrementStackInt int -4\nPushConstant float 1.0\nEqual float float", 1},
        {"MoveStackPointer 0 keeps the stack", "PushConstant int 9\nMoveStackPointer 0", 9},
        {"subroutines return", "PushConstant int 1\nCallSubroutine sub\nPushConstant int 10\nAdd int int\nReturn\n"
                               "sub:\nPushConstant int 5\nAdd int int",
         16},
        {"a frame on the base pointer",
         "PushConstant int 3\nPushConstant int 4\nPushBasePointer\nLoadFromBase -8 4\nLoadFromBase -4 4\n"
         "Multiply int int\nStoreToBase -8 4\nMoveStackPointer -4\nPopBasePointer\nMoveStackPointer -4",
         12},
        {"KeepStackRange keeps a middle cell",
         "PushConstant int 1\nPushConstant int 2\nPushConstant int 3\nKeepStackRange 12 4 4", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The appended Return ends the main code, or the subroutine where the source ends in one:
        // that row has its own Return before the label, so 1 + 5 + 10 gives 16. A failed run must
        // stop the test here, because there would be no result of this case to compare.
        ASSERT_EQ(RunCode(std::string(c.source) + "\nReturn"), 0);
        EXPECT_EQ(Result(), c.result);
    }
}

// A script may leave no cell or one cell. Only an int cell is reported as a result, another type
// still counts as a successful run, and two cells make the run fail.
TEST_F(ScriptTest, TheRunReportsOneIntAsItsResultAndFailsWithMoreThanOneCell)
{
    PutScript("t_int", "PushConstant int 3\nReturn");
    PutScript("t_none", "Return");
    PutScript("t_string", "PushConstant string \"x\"\nReturn");
    PutScript("t_two", "PushConstant int 3\nPushConstant int 4\nReturn");

    EXPECT_EQ(m_vm.RunScript("t_int", kNoObject, 0), 1);
    int32_t type = 0;
    int32_t value = 0;
    // GetLastScriptResult answers whether there is a result and fills both references. Type 3 is
    // the same number that marks an int constant in the byte code.
    ASSERT_EQ(m_vm.GetLastScriptResult(type, value), 1);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(value, 3);

    EXPECT_EQ(m_vm.RunScript("t_none", kNoObject, 0), 1);
    EXPECT_EQ(Result(), kNoResult) << "a later script that leaves nothing clears the result";
    // The string is a legal leftover, so the run answers 1, but it must not be reported as if it
    // were an int.
    EXPECT_EQ(m_vm.RunScript("t_string", kNoObject, 0), 1);
    EXPECT_EQ(Result(), kNoResult);
    EXPECT_EQ(m_vm.RunScript("t_two", kNoObject, 0), 0);
    // The failed run must not leave its two cells or its level behind, or the next script would
    // start on a stack that is not empty.
    EXPECT_EQ(m_vm.m_Stack.m_nStackPointer, 0);
    EXPECT_EQ(m_vm.GetLevel(), -1);
}

// One byte of a loadable script is changed at a time, so a refusal can only come from that byte.
// The digits of the version are at 5 and 7 and the 'B' is at 8.
TEST_F(ScriptTest, OnlyAVersion10HeaderLoads)
{
    const veskwriters::Bytes good = veskwriters::AssembleScript("Return");
    // The lambda changes a copy, so the good bytes stay as they are for the next row.
    const auto with = [&](size_t at, char c) {
        veskwriters::Bytes bytes = good;
        bytes[at] = uint8_t(c);
        return bytes;
    };
    const struct
    {
        const char* what;
        veskwriters::Bytes bytes;
        int32_t result;
    } cases[] = {
        {"V1.1", with(7, '1'), VM_ERROR_NOT_A_SCRIPT},
        {"V2.0", with(5, '2'), VM_ERROR_NOT_A_SCRIPT},
        {"no 'B'", with(8, 'C'), VM_ERROR_NOT_A_SCRIPT},
        {"another signature", with(0, 'N'), VM_ERROR_NOT_A_SCRIPT},
        {"shorter than the header", veskwriters::Bytes(good.begin(), good.begin() + 12), VM_ERROR_NOT_A_SCRIPT},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PutCompiled("t_header", c.bytes);
        // LoadScript answers with the specific error code, while RunScript reduces the same
        // refusal to 0.
        EXPECT_EQ(m_vm.LoadScript("t_header"), c.result);
        EXPECT_EQ(m_vm.GetLevel(), -1) << "a refused script leaves the level";
        EXPECT_EQ(m_vm.RunScript("t_header", kNoObject, 0), 0);
    }
    // A script that cannot be found has its own code, apart from one that is found but refused.
    EXPECT_EQ(m_vm.LoadScript("t_missing"), VM_ERROR_SCRIPT_NOT_FOUND);
    EXPECT_EQ(m_vm.RunScript("t_missing", kNoObject, 0), 0);
    EXPECT_EQ(m_vm.GetLevel(), -1);
}

// Levels count from 0, and -1 means that nothing runs. Eight scripts can be active, at levels 0 to
// 7, and the load of a ninth fails without ending the script that asked for it.
TEST_F(ScriptTest, ANinthNestedScriptFailsAndItsCallerContinues)
{
    // Each level runs the script again, then records what that run answered and its own level.
    PutScript("t_nest", R"(
        PushConstant string "t_nest"
        CallCommand 0 1
        CallCommand 1 1
        CallCommand 3 0
        CallCommand 1 1
        Return)");
    // The failure at the bottom reaches only the script at level 7, as the answer 0. Each caller
    // above it sees a successful run, and so does this call.
    EXPECT_EQ(m_vm.RunScript("t_nest", kNoObject, 0), 1);
    const std::vector<int32_t> recorded = m_commands.m_Recorded;
    // Eight levels record two values each. The loop below indexes up to 15, so a wrong size has to
    // stop the test.
    ASSERT_EQ(recorded.size(), 16u);
    EXPECT_EQ(recorded[0], 0) << "the ninth level could not load";
    EXPECT_EQ(recorded[1], 7);
    // The innermost level finishes first, so the pairs run from level 7 down to level 0. Level 6
    // wrote entries 2 and 3, and level 0 wrote entries 14 and 15. The first entry of a pair is the
    // answer of the level below, hence level + 1 in the message.
    for (int32_t level = 6; level >= 0; --level)
    {
        EXPECT_EQ(recorded[size_t(2 * (7 - level))], 1) << "level " << level + 1 << " ran";
        EXPECT_EQ(recorded[size_t(2 * (7 - level) + 1)], level);
    }
}

// The budget allows 131,071 instructions, and the 131,072nd fails. The count starts again with
// each outermost run, or the later runs here would have nothing left, but a nested script
// continues its caller's count.
TEST_F(ScriptTest, TheInstructionBudgetSpansNestedScripts)
{
    PutCompiled("t_budget", veskwriters::BuildCompiledScript(NoOperations(131070)));
    EXPECT_EQ(m_vm.RunScript("t_budget", kNoObject, 0), 1) << "131,071 instructions run";
    EXPECT_EQ(m_vm.GetInstructionCount(), 131071);
    // One more NoOperation makes the Return the 131,072nd instruction, so the run fails on its
    // very last step.
    PutCompiled("t_budget", veskwriters::BuildCompiledScript(NoOperations(131071)));
    EXPECT_EQ(m_vm.RunScript("t_budget", kNoObject, 0), 0);
    EXPECT_EQ(LastError(), VM_ERROR_INSTRUCTION_BUDGET);

    // The outer script's instructions and the inner script's count against one budget.
    veskwriters::Bytes outer = NoOperations(100000);
    // Without its two-byte Return the outer code runs on into the call appended below.
    outer.pop_back();
    outer.pop_back();
    const veskwriters::Bytes call = veskwriters::AssembleScriptCode("PushConstant string \"t_inner\"\n"
                                                                    "CallCommand 0 1\nCallCommand 1 1\nReturn");
    outer.insert(outer.end(), call.begin(), call.end());
    PutCompiled("t_outer", veskwriters::BuildCompiledScript(outer));
    // The outer script starts 100,002 instructions up to and including the call. An inner script
    // of 30,001 brings the total to 130,003, and the two left in the caller still fit. One of
    // 40,001 runs out of budget inside the inner script.
    for (const int32_t inner : {30000, 40000})
    {
        SCOPED_TRACE(inner);
        PutCompiled("t_inner", veskwriters::BuildCompiledScript(NoOperations(inner)));
        // The lists collect over runs, so they are emptied to let the counts below belong to this
        // pass alone.
        m_commands.m_Errors.clear();
        m_commands.m_Recorded.clear();
        const bool fits = inner == 30000;
        EXPECT_EQ(m_vm.RunScript("t_outer", kNoObject, 0), fits ? 1 : 0);
        if (!fits)
        {
            // A failed inner script does not by itself end its caller. The second error arises
            // because the budget is still spent when the caller starts its next instruction, so
            // the outer script fails on its own account. The recorded codes are the negated
            // constants.
            ASSERT_EQ(m_commands.m_Errors.size(), 2u);
            EXPECT_EQ(m_commands.m_Errors[0].script, "t_inner");
            EXPECT_EQ(m_commands.m_Errors[0].code, -VM_ERROR_INSTRUCTION_BUDGET);
            EXPECT_EQ(m_commands.m_Errors[1].code, -VM_ERROR_INSTRUCTION_BUDGET) << "the caller's next instruction";
        }
        else
            EXPECT_EQ(m_commands.m_Recorded, std::vector<int32_t>{1});
    }
}

// The rows cover operands that are cut short, jumps to outside the code and code without a Return.
// In the string row the length 0x0010 promises 16 bytes where one follows. The backward jump
// starts at 2 and aims at -3, since a jump to exactly -1 would end the run normally.
TEST_F(ScriptTest, CodeThatReachesPastItsEndStopsWithBadAddress)
{
    const struct
    {
        const char* what;
        const char* source;
    } cases[] = {
        {"no code", ""},
        {"one byte", ".bytes 2D"},
        {"an int constant cut short", ".bytes 04 03 00 00"},
        {"a string longer than the code", ".bytes 04 05 00 10 41"},
        {"a negative string length", ".bytes 04 05 FF FF 41 41"},
        {"a cell copy cut short", ".bytes 01 00 00 00 00 00 00"},
        {"a jump past the end", "Jump 1000"},
        {"a jump before the start", "NoOperation\nJump -5"},
        {"running off the end", "NoOperation"},
        {"a resume mark cut short", ".bytes 2C 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // No Return is appended here, unlike in the other tables: its two bytes could be taken as
        // missing operand bytes, and they would give the code that runs off its end a proper one.
        EXPECT_EQ(RunCode(c.source), VM_ERROR_BAD_ADDRESS);
    }
}

// Offsets and sizes are in bytes, four to a cell, and count from the top: -4 is the top cell and 0
// the first place above it. With one cell on the stack, a load at -4 of size 8 therefore reaches
// one cell too high.
TEST_F(ScriptTest, CellsOutsideTheStackAreRefused)
{
    // The base pointer rows matter because PopBasePointer takes its value from an ordinary int
    // cell, so a script can set up any number. The last row shows that a cell of the wrong type
    // fails with the same code as a missing one.
    const struct
    {
        const char* what;
        const char* source;
    } cases[] = {
        {"an int pop on an empty stack", "Add int int"},
        {"a store above the top", "PushConstant int 1\nStoreToStack 4 4"},
        {"a store of more cells than exist", "PushConstant int 1\nStoreToStack -4 8"},
        {"a load below the bottom", "PushConstant int 1\nLoadFromStack -8 4"},
        {"a load reaching above the top", "PushConstant int 1\nLoadFromStack -4 8"},
        {"a step on the cell at the top", "PushConstant int 1\nIncrementStackInt int 0"},
        {"a step below the bottom", "PushConstant int 1\nDecrementStackInt int -8"},
        {"a move below the bottom", "PushConstant int 1\nMoveStackPointer -8"},
        {"a range longer than the stack", "PushConstant int 1\nKeepStackRange 8 0 4"},
        {"a base pointer from the code", "PushConstant int 1000000\nPopBasePointer\nLoadFromBase -4 4"},
        {"a negative base pointer", "PushConstant int -7\nPopBasePointer\nStoreToBase 0 0"},
        {"a comparison without its cells", "PushConstant int 1\nEqual sized 8"},
        {"a jump on a float", "PushConstant float 1.0\nJumpIfZero 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunCode(std::string(c.source) + "\nReturn"), VM_ERROR_POP_FAILED);
    }
}

// Each kind of bad instruction has its own code. Opcode 46 is the first past NoOperation, which is
// 45. Command 264 is unmapped, while 1059 and -1 lie outside the table, yet all three answer
// alike. A divisor of -0.0 counts as zero although its bits differ from those of 0.0.
TEST_F(ScriptTest, BadInstructionsEndTheRunWithTheirCodes)
{
    const struct
    {
        const char* what;
        const char* source;
        int32_t error;
    } cases[] = {
        {"a type the instruction does not take", "PushConstant int 1\nPushConstant int 1\nAdd #99", VM_ERROR_BAD_TYPE},
        {"a constant of no type", "PushConstant #7", VM_ERROR_BAD_TYPE},
        {"a string negated", "PushConstant string \"a\"\nNegate string", VM_ERROR_BAD_TYPE},
        {"a product of two vectors", "Multiply vector vector", VM_ERROR_BAD_TYPE},
        {"opcode 0", ".bytes 00 00", VM_ERROR_BAD_OPCODE},
        {"opcode 46", ".bytes 2E 00", VM_ERROR_BAD_OPCODE},
        {"an unmapped command", "CallCommand 264 0", VM_ERROR_NO_SUCH_COMMAND},
        {"a command past the table", "CallCommand 1059 0", VM_ERROR_NO_SUCH_COMMAND},
        {"a negative command", "CallCommand -1 0", VM_ERROR_NO_SUCH_COMMAND},
        {"an int divided by 0", "PushConstant int 1\nPushConstant int 0\nDivide int int", VM_ERROR_DIVIDE_BY_ZERO},
        {"a float divided by -0.0", "PushConstant float 1.0\nPushConstant float -0.0\nDivide float float",
         VM_ERROR_DIVIDE_BY_ZERO},
        {"modulo 0", "PushConstant int 1\nPushConstant int 0\nModulo int int", VM_ERROR_DIVIDE_BY_ZERO},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunCode(std::string(c.source) + "\nReturn"), c.error);
        // An error in the middle of a script must also unwind the level, or later scripts would
        // have fewer levels to nest in.
        EXPECT_EQ(m_vm.GetLevel(), -1);
    }
}

TEST_F(ScriptTest, ObjectZeroIsTheCallerOnlyWhenTheScriptHasOne)
{
    // Object 1 is never an object: comparing with it tells whether object 0 was the caller.
    PutScript("t_self", "PushConstant object 0\nPushConstant object 1\nEqual object object\nReturn");
    // The last argument says whether the caller's id is valid. With 1, the constant 0 becomes
    // 0x1234 and differs from object 1. With 0, the id passed is ignored and the constant becomes
    // object 1, so the two are equal.
    EXPECT_EQ(m_vm.RunScript("t_self", 0x1234u, 1), 1);
    EXPECT_EQ(Result(), 0);
    EXPECT_EQ(m_vm.RunScript("t_self", 0x1234u, 0), 1);
    EXPECT_EQ(Result(), 1);
}

// Byte code run directly, without a script around it: the stack it leaves can be read.
class ByteCodeTest : public ScriptTest
{
protected:
    // Runs the source through RunByteCode and returns its error code, 0 for success. The stack is
    // not cleared before or after, so a test can read what was left and must clear it before the
    // next run.
    int32_t RunDirect(const std::string& source)
    {
        // The jump is added behind the code and counts from its own address, which is the code's
        // size. After 6 bytes of code it is Jump -7, and 6 - 7 gives -1.
        veskwriters::Bytes code = veskwriters::AssembleScriptCode(source);
        // A jump to address -1 ends the run as a Return to the outermost level would.
        const veskwriters::Bytes end =
            veskwriters::AssembleScriptCode("Jump " + std::to_string(-1 - int32_t(code.size())));
        code.insert(code.end(), end.begin(), end.end());
        int32_t address = 0;
        return m_vm.RunByteCode(address, code.data(), int32_t(code.size()));
    }
    // Cell 0 is the bottom of the stack. The union member is read without looking at the cell's
    // type, so the caller has to know that it holds a float.
    float FloatAt(int32_t cell) const { return m_vm.m_Stack.m_pValues[cell].m_fFloat; }
};

TEST_F(ByteCodeTest, VectorsSubtractComponentWiseWithZOnTop)
{
    ASSERT_EQ(RunDirect("PushConstant float 1.0\nPushConstant float 2.0\nPushConstant float 3.0\n"
                        "PushConstant float 1.0\nPushConstant float 1.0\nPushConstant float 1.0\n"
                        "Subtract vector vector"),
              0);
    // Component-wise: (1, 2, 3) - (1, 1, 1) is (0, 1, 2), x deepest.
    ASSERT_EQ(m_vm.m_Stack.m_nStackPointer, 3);
    EXPECT_EQ(FloatAt(0), 0.0f);
    EXPECT_EQ(FloatAt(1), 1.0f);
    EXPECT_EQ(FloatAt(2), 2.0f);
    // The second part counts its cells from the bottom again, so the first result has to go.
    m_vm.m_Stack.ClearStack();

    // A vector divided by a float, the float on either side.
    ASSERT_EQ(RunDirect("PushConstant float 2.0\nPushConstant float 4.0\nPushConstant float 6.0\n"
                        "PushConstant float 2.0\nDivide vector float\n"
                        "PushConstant float 2.0\nLoadFromStack -16 12\nDivide float vector"),
              0);
    // The first quotient (1, 2, 3) stays in cells 0 to 2. The load at -16 copies it from below the
    // pushed 2.0 to above it, and the division replaces the scalar and the copy with cells 3 to 5.
    ASSERT_EQ(m_vm.m_Stack.m_nStackPointer, 6);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(FloatAt(i), float(i + 1));
        // The float is the divisor on either side: with 2.0 on the left the result is (0.5, 1,
        // 1.5), not 2 divided by each component.
        EXPECT_EQ(FloatAt(3 + i), float(i + 1) / 2.0f);
    }
}

TEST_F(ByteCodeTest, ACommandWithoutAnImplementerEndsTheRun)
{
    // This machine is made outside the fixture and has no command implementer set.
    CVirtualMachine bare;
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode("CallCommand 1 0");
    int32_t address = 0;
    EXPECT_EQ(bare.RunByteCode(address, code.data(), int32_t(code.size())), VM_ERROR_NO_IMPLEMENTER);
    EXPECT_EQ(address, 0) << "the address stays at the failing instruction";
    // Engine structures are made by the implementer as well. Without one the push itself fails, so
    // the code differs from that of a command.
    const veskwriters::Bytes structure = veskwriters::AssembleScriptCode("PushDefault effect");
    address = 0;
    EXPECT_EQ(bare.RunByteCode(address, structure.data(), int32_t(structure.size())), VM_ERROR_PUSH_FAILED);
}

// These rows pin down the exact state at the end of a run: where it stopped, how many instructions
// it counted and what it left. The failing instruction is included in the count. Several rows use
// pairs such as two loads, or a store and its pop, which must behave the same one by one, even
// when a jump lands between them.
TEST_F(ByteCodeTest, ARunCountsTheInstructionsThatStartedAndMayJumpIntoAnOperand)
{
    // Marks a row whose stack is not checked; no row expects this value on top.
    constexpr int32_t kNoTop = INT_MIN;
    const struct
    {
        const char* what;
        const char* source;
        int32_t result;
        // The failing instruction's address, or -1 after a normal end. A jump to outside the code
        // leaves its target instead: from 2, Jump 100 leaves 102.
        int32_t address;
        // The loop row gives 1 push, 3 rounds of 3 and the failing Add, which is 11.
        int32_t instructions;
        // A value here also demands that it is the only cell left.
        int32_t top;
    } cases[] = {
        {"a failure in the middle of a straight run", "NoOperation\nNoOperation\nAdd int int\nNoOperation\nReturn",
         VM_ERROR_POP_FAILED, 4, 3, kNoTop},
        {"a failure after a loop ran three times",
         "PushConstant int 3\nloop:\nDecrementStackInt int -4\nLoadFromStack -4 4\nJumpIfNotZero loop\nAdd int int",
         VM_ERROR_POP_FAILED, 26, 11, 0},
        // The call at 0 lands on the constant's operand bytes 2D 00 (NoOperation) and 20 00 (Return); the call
        // at 6 runs the same bytes as the constant they belong to.
        {"a call into an operand and one to its instruction",
         "CallSubroutine 14\nCallSubroutine 6\n.bytes 04 03 2D 00 20 00\nJump -19", 0, -1, 6, 0x2D002000},
        {"running off the end", "NoOperation\nNoOperation", VM_ERROR_BAD_ADDRESS, 4, 2, kNoTop},
        {"a jump past the end stops at its target", "NoOperation\nJump 100", VM_ERROR_BAD_ADDRESS, 102, 2, kNoTop},
        {"the first of two loads below the stack", "PushConstant int 1\nLoadFromStack -8 4\nLoadFromStack -4 4",
         VM_ERROR_POP_FAILED, 6, 2, 1},
        {"the second of two loads below the stack", "PushConstant int 1\nLoadFromStack -4 4\nLoadFromStack -12 4",
         VM_ERROR_POP_FAILED, 14, 3, kNoTop},
        {"an int comparison of floats before its branch",
         "PushConstant float 1.0\nPushConstant float 2.0\nLess int int\nJumpIfZero 6", VM_ERROR_POP_FAILED, 12, 3,
         kNoTop},
        // Strings through two loads and a store with its pop: "a" "a" "a", equal, 1 over the first "a".
        {"strings through the common pairs",
         "PushConstant string \"a\"\nLoadFromStack -4 4\nLoadFromStack -8 4\nEqual string string\n"
         "StoreToStack -8 4\nMoveStackPointer -4\nJump -38",
         0, -1, 7, 1},
        {"a sum stored over a string",
         "PushConstant string \"a\"\nPushConstant int 1\nPushConstant int 2\nAdd int int\nStoreToStack -8 4\n"
         "MoveStackPointer -4\nJump -34",
         0, -1, 7, 3},
        {"a jump onto the second of two loads",
         "PushConstant int 5\nPushConstant int 1\nJump second\nLoadFromStack -4 4\nsecond:\nLoadFromStack -8 4\n"
         "Add int int\nAdd int int\nJump -39",
         0, -1, 7, 11},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Many rows fail with cells still on the stack, and offsets in the next row would reach
        // them.
        m_vm.m_Stack.ClearStack();
        const veskwriters::Bytes code = veskwriters::AssembleScriptCode(c.source);
        // The fixture's machine keeps counting over direct runs, so each row is measured as a
        // difference.
        const int32_t before = m_vm.GetInstructionCount();
        int32_t address = 0;
        EXPECT_EQ(m_vm.RunByteCode(address, code.data(), int32_t(code.size())), c.result);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(m_vm.GetInstructionCount() - before, c.instructions);
        if (c.top != kNoTop)
        {
            ASSERT_EQ(m_vm.m_Stack.m_nStackPointer, 1);
            EXPECT_EQ(m_vm.m_Stack.m_pValues[0].m_nInt, c.top);
        }
    }
    m_vm.m_Stack.ClearStack();

    // A loop that never ends stops at the instruction that exceeds the budget, the 131,072nd: the push and
    // 21,845 rounds of six ran, and the first of the next fails.
    CVirtualMachine bare;
    // Each round copies the counter, adds 1, stores the sum over the old value and drops the copy,
    // so the stack never holds more than three cells and only the budget can end the loop.
    const veskwriters::Bytes loop = veskwriters::AssembleScriptCode(
        "PushConstant int 0\nloop:\nLoadFromStack -4 4\nPushConstant int 1\nAdd int int\nStoreToStack -8 4\n"
        "MoveStackPointer -4\nJump loop");
    int32_t address = 0;
    EXPECT_EQ(bare.RunByteCode(address, loop.data(), int32_t(loop.size())), VM_ERROR_INSTRUCTION_BUDGET);
    // Address 6 is the first instruction of the loop, just after the six-byte push.
    EXPECT_EQ(address, 6);
    // The count includes the instruction that was refused, one more than the number that ran.
    EXPECT_EQ(bare.GetInstructionCount(), 131072);
    ASSERT_EQ(bare.m_Stack.m_nStackPointer, 1);
    // The counter equals the number of finished rounds, which shows that the refused instruction
    // changed nothing.
    EXPECT_EQ(bare.m_Stack.m_pValues[0].m_nInt, 21845);
}

TEST_F(ByteCodeTest, OperandsPastTheEndOfTheCodeAreNeverRead)
{
    // The code is the front of a longer buffer: an instruction whose operands run past the code must stop
    // the run where it stands, before anything behind the code is read as an operand.
    const struct
    {
        const char* what;
        veskwriters::Bytes code;
        // The size told to the machine, smaller than the buffer. Each row would be a complete
        // instruction if the bytes behind it were used: the constant would push 7, and the jump
        // would go to 6.
        int32_t codeSize;
    } cases[] = {
        {"an int constant", {4, 3, 0, 0, 0, 7}, 4},
        {"a string constant", {4, 5, 0, 2, 65, 66}, 5},
        {"a cell copy", {3, 0, 0xFF, 0xFF, 0xFF, 0xFC, 0, 4}, 7},
        {"a jump", {29, 0, 0, 0, 0, 6}, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_vm.m_Stack.ClearStack();
        // The one cell gives the cell copy, at -4 with size 4, something valid to copy. If it read
        // its last operand byte it would succeed, and the stack would show two cells.
        m_vm.PushInteger(1);
        int32_t address = 0;
        EXPECT_EQ(m_vm.RunByteCode(address, c.code.data(), c.codeSize), VM_ERROR_BAD_ADDRESS);
        // For the jump this check decides: with its operand read it would also end in a bad
        // address, but at 6.
        EXPECT_EQ(address, 0) << "the run stops at the instruction";
        EXPECT_EQ(m_vm.m_Stack.m_nStackPointer, 1) << "nothing was pushed";
    }
    m_vm.m_Stack.ClearStack();
}

} // namespace

// Deferred scripts: captured at a resume point with a slice of the stack, run later from that point, saved
// with their code and loaded back, and refused when a saved one does not fit its code or its stack.
#include "script_fixture.h"

#include "base/resgff.h"

#include "support/gffbuilder.h"

#include <gtest/gtest.h>

namespace
{
using scripttest::ScriptTest;

// Records 99 when it runs; the action deferred at its resume point records the cell kept below the frame
// (11) and the top cell kept (33).
constexpr const char* kDeferringScript = R"(
        PushConstant int 11
        PushBasePointer             ; BP 1 over the old base pointer
        PushConstant int 22
        PushConstant int 33
        MarkResumePointSized resume 4 4
        CallCommand 2 0             ; defer the action
        PushConstant int 99
        CallCommand 1 1
        MoveStackPointer -16
        Return
    resume:
        LoadFromBase -4 4           ; the cell below the frame
        CallCommand 1 1
        CallCommand 1 1             ; the top cell
        MoveStackPointer -4
        Return)";

class DeferredScriptTest : public ScriptTest
{
protected:
    // Runs the deferring script and hands out the deferred script it captured.
    CDeferredScript* Capture()
    {
        PutScript("t_defer", kDeferringScript);
        EXPECT_EQ(m_vm.RunScript("t_defer", 0x42u, 1), 1);
        EXPECT_EQ(m_commands.m_Recorded, std::vector<int32_t>{99});
        m_commands.m_Recorded.clear();
        EXPECT_EQ(m_commands.m_Deferred.size(), 1u);
        if (m_commands.m_Deferred.empty())
            return nullptr;
        CDeferredScript* pScript = m_commands.m_Deferred.back().release();
        m_commands.m_Deferred.pop_back();
        return pScript;
    }

    // The deferred script written into a GFF image through `write` and read back by the machine.
    std::unique_ptr<CDeferredScript> Reload(const std::function<void(CResGFF&, const CResStruct&)>& write)
    {
        const vesktest::Bytes image = vesktest::BuildGff("TST ", write);
        vesktest::ServicedGff gff(image, "TST ");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        CDeferredScript* pLoaded = nullptr;
        EXPECT_EQ(m_vm.LoadDeferredScript(&pLoaded, &gff, &top), 1);
        return std::unique_ptr<CDeferredScript>(pLoaded);
    }
};

TEST_F(DeferredScriptTest, ADeferredScriptResumesAtItsAddressWithItsStackSliceAndBase)
{
    CDeferredScript* pScript = Capture();
    ASSERT_NE(pScript, nullptr);
    EXPECT_TRUE(pScript->m_aCode.empty()) << "a script loaded by name is loaded again to run";
    EXPECT_EQ(pScript->m_nStackSize, 4);
    ASSERT_NE(pScript->m_pStack, nullptr);
    EXPECT_EQ(pScript->m_pStack->m_nStackPointer, 2);
    EXPECT_EQ(pScript->m_pStack->m_nBasePointer, 1);
    EXPECT_EQ(m_vm.RunDeferredScript(pScript, 0x42u, 1), 1);
    EXPECT_EQ(m_commands.m_Recorded, (std::vector<int32_t>{11, 33}));
    EXPECT_EQ(m_vm.GetLevel(), -1);
}

TEST_F(DeferredScriptTest, ASavedDeferredScriptCarriesTheCodeItsResourceHeldWhenSaved)
{
    std::unique_ptr<CDeferredScript> pScript(Capture());
    ASSERT_NE(pScript, nullptr);
    std::unique_ptr<CDeferredScript> pLoaded = Reload([&](CResGFF& gff, const CResStruct& top) {
        CResStruct copy = top;
        m_vm.SaveDeferredScript(pScript.get(), &gff, &copy);
    });
    // The resource changes after the save: the saved game still runs what was saved.
    PutScript("t_defer", "PushConstant int 7\nCallCommand 1 1\nReturn");
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_bCodeCarried, 1);
    EXPECT_FALSE(pLoaded->m_aCode.empty());
    EXPECT_EQ(pLoaded->m_nInstructionPointer, pScript->m_nInstructionPointer);
    EXPECT_STREQ(pLoaded->m_sName.CStr(), "t_defer");
    EXPECT_EQ(m_vm.RunDeferredScript(pLoaded.release(), 0x42u, 1), 1);
    EXPECT_EQ(m_commands.m_Recorded, (std::vector<int32_t>{11, 33}));
}

TEST_F(DeferredScriptTest, ADeferredScriptSavedWithoutItsCodeIsLoadedAgainByName)
{
    // What a save writes when the script's resource could not be read: no "CodeSize" and no "Code".
    std::unique_ptr<CDeferredScript> pScript(Capture());
    ASSERT_NE(pScript, nullptr);
    std::unique_ptr<CDeferredScript> pLoaded = Reload([&](CResGFF& gff, const CResStruct& top) {
        gff.WriteFieldInt(&top, pScript->m_nInstructionPointer, "InstructionPtr");
        gff.WriteFieldString(&top, "t_defer", "Name");
        gff.WriteFieldInt(&top, pScript->m_nStackSize, "StackSize");
        CResStruct stack;
        gff.AddStructField(&stack, &top, "Stack", 0);
        pScript->m_pStack->SaveStack(&gff, &stack);
    });
    ASSERT_NE(pLoaded, nullptr);
    EXPECT_EQ(pLoaded->m_bCodeCarried, 0);
    EXPECT_TRUE(pLoaded->m_aCode.empty());
    EXPECT_STREQ(pLoaded->m_sName.CStr(), "t_defer");
    EXPECT_EQ(m_vm.RunDeferredScript(pLoaded.release(), 0x42u, 1), 1);
    EXPECT_EQ(m_commands.m_Recorded, (std::vector<int32_t>{11, 33}));
}

TEST_F(DeferredScriptTest, AForgedSavedDeferredScriptDoesNotRun)
{
    const veskwriters::Bytes code = veskwriters::AssembleScriptCode("PushConstant int 5\nCallCommand 1 1\nReturn");
    const auto saved = [&](int32_t codeSize, int32_t address, int32_t stackPointer) {
        return Reload([&](CResGFF& gff, const CResStruct& top) {
            gff.WriteFieldInt(&top, codeSize, "CodeSize");
            gff.WriteFieldBinary(&top, code.data(), uint32_t(code.size()), "Code");
            gff.WriteFieldInt(&top, address, "InstructionPtr");
            gff.WriteFieldString(&top, "t_forged", "Name");
            CResStruct stack;
            gff.AddStructField(&stack, &top, "Stack", 0);
            gff.WriteFieldInt(&stack, stackPointer, "StackPointer");
            gff.WriteFieldInt(&stack, 16, "TotalSize");
        });
    };
    // As saved, it runs.
    EXPECT_EQ(m_vm.RunDeferredScript(saved(int32_t(code.size()), 0, 0).release(), 0x42u, 1), 1);
    EXPECT_EQ(m_commands.m_Recorded, std::vector<int32_t>{5});
    m_commands.m_Recorded.clear();

    const struct
    {
        const char* what;
        int32_t codeSize, address, stackPointer;
    } cases[] = {
        {"a resume address past the code", int32_t(code.size()), int32_t(code.size()), 0},
        {"a negative resume address", int32_t(code.size()), -3, 0},
        {"a code size beyond the file", 0x7FFFFFFF, 0, 0},
        {"a negative code size", -5, 0, 0},
        {"a stack pointer beyond its cells", int32_t(code.size()), 0, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<CDeferredScript> pLoaded = saved(c.codeSize, c.address, c.stackPointer);
        ASSERT_NE(pLoaded, nullptr);
        EXPECT_TRUE(pLoaded->m_aCode.empty());
        EXPECT_EQ(m_vm.RunDeferredScript(pLoaded.release(), 0x42u, 1), 0);
        EXPECT_TRUE(m_commands.m_Recorded.empty());
    }
}

TEST_F(DeferredScriptTest, AResumePointBelongsToTheScriptLevelThatMarkedIt)
{
    // Marks a resume point at its end and returns without deferring.
    PutScript("t_mark", R"(
        MarkResumePoint far
        Return
        NoOperation
        NoOperation
        NoOperation
    far:
        Return)");
    // Defers without marking a resume point of its own.
    PutScript("t_unmarked", "CallCommand 2 0\nReturn");
    // Marks, runs a script that marks its own point, then defers the action at its own point.
    PutScript("t_outer", R"(
        MarkResumePoint resume
        PushConstant string "t_mark"
        CallCommand 0 1
        MoveStackPointer -4
        CallCommand 2 0
        Return
    resume:
        PushConstant int 5
        CallCommand 1 1
        Return)");
    // Marks, then runs t_unmarked, whose defer must not take this script's point.
    PutScript("t_marked_caller", R"(
        MarkResumePoint resume
        PushConstant string "t_unmarked"
        CallCommand 0 1
        CallCommand 1 1
        Return
    resume:
        Return)");

    // A point marked by an earlier script is not this script's: the capture is refused.
    EXPECT_EQ(m_vm.RunScript("t_mark", kNoObject, 0), 1);
    EXPECT_EQ(m_vm.RunScript("t_unmarked", kNoObject, 0), 0);
    EXPECT_TRUE(m_commands.m_Deferred.empty());

    // Nor is a point marked by the script that called it.
    EXPECT_EQ(m_vm.RunScript("t_marked_caller", kNoObject, 0), 1);
    EXPECT_EQ(m_commands.m_Recorded, std::vector<int32_t>{0});
    EXPECT_TRUE(m_commands.m_Deferred.empty());
    m_commands.m_Recorded.clear();

    // A nested script's point is gone when it returns: the caller's own point is captured.
    EXPECT_EQ(m_vm.RunScript("t_outer", kNoObject, 0), 1);
    ASSERT_EQ(m_commands.m_Deferred.size(), 1u);
    EXPECT_EQ(m_vm.RunDeferredScript(m_commands.m_Deferred.front().release(), kNoObject, 0), 1);
    EXPECT_EQ(m_commands.m_Recorded, std::vector<int32_t>{5});
}

TEST_F(DeferredScriptTest, ADeferredScriptIsNotRunInsideARunningScript)
{
    m_commands.m_Deferred.emplace_back(Capture());
    // Its stack would replace the running script's: refused, and the running script goes on with its own.
    EXPECT_EQ(RunCode("PushConstant int 3\nCallCommand 4 0\nCallCommand 1 1\nCallCommand 1 1\nReturn"), 0);
    EXPECT_EQ(m_commands.m_Recorded, (std::vector<int32_t>{0, 3}));
    EXPECT_TRUE(m_commands.m_Deferred.empty()) << "the refused script was destroyed";
}

} // namespace

// The typed stack: pushes and pops, growth, slices kept for deferred scripts, and its saved form, including
// saved stacks that do not fit their cells.
#include "base/resgff.h"
#include "base/vectormath.h"
#include "script/scriptlocation.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

#include "support/gffbuilder.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace
{

// Drives one CVirtualMachineStack through the pushes and pops of a CVirtualMachine, then reads its
// pointers, capacity and cells directly. Tests that need a second stack build it on the same
// machine and fill it from the first, either with CopyRange or by way of a saved GFF image. The
// image is built in memory, opened again and handed to LoadStack, so saving and loading meet only
// in the bytes. The last test skips SaveStack and writes the saved fields by hand, so that it can
// make the numbers disagree.
class StackTest : public ::testing::Test
{
protected:
    void SetUp() override { m_vm.AttachCommands(&m_commands); }

    CVirtualMachineStack& Stack() { return m_vm.m_Stack; }

    // Saves the machine's stack into a GFF image and loads it back into `into`; LoadStack's result.
    int RoundTrip(CVirtualMachineStack& into, const std::function<void(CResGFF&, CResStruct&)>& tamper = nullptr)
    {
        const vesktest::Bytes image = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
            // The builder hands over a const top-level struct while SaveStack takes a pointer it
            // may write through, hence the copy. The tamper callback gets the same copy after the
            // save, so it sees the finished fields.
            CResStruct copy = top;
            Stack().SaveStack(&gff, &copy);
            if (tamper)
                tamper(gff, copy);
        });
        vesktest::ServicedGff gff(image, "TST ");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        return into.LoadStack(&gff, &top);
    }

    // Declared before the machine that is given its address, so it is destroyed after the machine.
    CVirtualMachineCommands m_commands;
    CVirtualMachine m_vm;
};

TEST_F(StackTest, PopsFailOnAnEmptyStackOrAnotherTypeAndChangeNothing)
{
    int32_t i = 0;
    float f = 0.0f;
    EXPECT_EQ(m_vm.PopInteger(i), 0);
    ASSERT_EQ(m_vm.PushInteger(5), 1);
    // The type is checked before the cell is taken: the float pop refuses the int, and the integer
    // pop that follows still finds the 5.
    EXPECT_EQ(m_vm.PopFloat(f), 0);
    EXPECT_EQ(Stack().m_nStackPointer, 1) << "the int stays";
    EXPECT_EQ(m_vm.PopInteger(i), 1);
    EXPECT_EQ(i, 5);

    ASSERT_EQ(m_vm.PushVector(Vector(1.0f, 2.0f, 3.0f)), 1);
    Vector v;
    ASSERT_EQ(m_vm.PopVector(v), 1);
    EXPECT_EQ(v, Vector(1.0f, 2.0f, 3.0f));

    // Only the top two cells are floats: both are popped before the int refuses.
    m_vm.PushInteger(7);
    m_vm.PushFloat(2.0f);
    m_vm.PushFloat(3.0f);
    // A failed vector pop does not put back the floats it already took: the pointer goes from 3 to
    // 1, not back to 3.
    EXPECT_EQ(m_vm.PopVector(v), 0);
    EXPECT_EQ(Stack().m_nStackPointer, 1);

    void* pStructure = nullptr;
    // The int 7 is still on top, so the pop refuses it and leaves the caller's pointer null.
    EXPECT_EQ(m_vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure), 0);
    EXPECT_EQ(pStructure, nullptr);
}

TEST_F(StackTest, TheStackGrowsBy256CellsAndKeepsThem)
{
    // Exactly 256 pushes fill the first block without growing it; the next push needs cell 256 and
    // takes the capacity to 512.
    for (int32_t i = 0; i < 256; ++i)
        m_vm.PushInteger(i);
    EXPECT_EQ(Stack().m_nTotalSize, 256);
    // A string as the 257th cell also puts a cell with a separate string object among those that
    // SetStackPointer(10) releases below.
    m_vm.PushString("257th");
    EXPECT_EQ(Stack().m_nTotalSize, 512);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(Stack().m_pValues[i].m_nInt, i);

    // Moving the pointer to where it is changes nothing; below it releases the cells above.
    Stack().SetStackPointer(257);
    EXPECT_EQ(Stack().m_nStackPointer, 257);
    Stack().SetStackPointer(10);
    EXPECT_EQ(Stack().m_nStackPointer, 10);
}

TEST_F(StackTest, ASliceKeepsCellsBelowTheBaseAndOnTop)
{
    // Cells 0-5 with BP 4.
    for (int32_t i = 0; i < 6; ++i)
        m_vm.PushInteger(i * 10);
    Stack().m_nBasePointer = 4;

    CVirtualMachineStack slice(&m_vm);
    // The sizes fit four bytes to a cell: 4 keeps the one top cell (50), and 8 keeps the two cells
    // just below the base pointer (20 and 30). Cell 4 lies in neither part and is left out. The
    // new base pointer is 2, the number of cells kept from below the old one.
    slice.CopyRange(Stack(), 4, 8);
    ASSERT_EQ(slice.m_nStackPointer, 3);
    EXPECT_EQ(slice.m_nBasePointer, 2);
    // The slice gets 16 spare cells beyond the three it copied.
    EXPECT_EQ(slice.m_nTotalSize, 3 + 16);
    EXPECT_EQ(slice.m_pValues[0].m_nInt, 20);
    EXPECT_EQ(slice.m_pValues[1].m_nInt, 30);
    EXPECT_EQ(slice.m_pValues[2].m_nInt, 50);

    // The slice is used again, so its three earlier cells must be replaced; appending would give
    // 9.
    slice.CopyRange(Stack(), 0, 0);
    EXPECT_EQ(slice.m_nStackPointer, 6) << "both 0: the whole stack";
    EXPECT_EQ(slice.m_nBasePointer, 4);

    // A base pointer the byte code set beyond the stack copies only cells in use.
    Stack().m_nBasePointer = 1000;
    // The sizes ask for 100 cells on top and 1000 below the base, but only six are in use. Each
    // part is cut to those six, which gives 12 cells with the base pointer at 6.
    slice.CopyRange(Stack(), 400, 4000);
    EXPECT_EQ(slice.m_nStackPointer, 12);
    EXPECT_EQ(slice.m_nBasePointer, 6);
}

TEST_F(StackTest, EveryCellTypeSurvivesASaveAndLoad)
{
    m_vm.PushInteger(0);
    m_vm.PushInteger(-9);
    m_vm.PushFloat(2.5f);
    m_vm.PushString("ferry");
    m_vm.PushObject(0x12345678u);
    CScriptLocation location;
    location.m_fPositionY = 4.0f;
    location.m_nArea = 0x38000000u;
    m_vm.PushEngineStructure(VM_STRUCTURE_LOCATION, &location);
    Stack().m_nBasePointer = 2;

    CVirtualMachineStack loaded(&m_vm);
    ASSERT_EQ(RoundTrip(loaded), 1);
    // Fatal on a mismatch, because the checks below index cells up to 5.
    ASSERT_EQ(loaded.m_nStackPointer, 6);
    EXPECT_EQ(loaded.m_nBasePointer, 2);
    EXPECT_EQ(loaded.m_nTotalSize, Stack().m_nTotalSize);
    EXPECT_EQ(loaded.m_pValues[1].m_nInt, -9);
    EXPECT_EQ(loaded.m_pValues[2].m_fFloat, 2.5f);
    EXPECT_STREQ(loaded.m_pValues[3].m_pString->CStr(), "ferry");
    EXPECT_EQ(loaded.m_pValues[4].m_nObject, 0x12345678u);
    // A structure cell's type is VM_CELL_STRUCTURE plus the number of the structure, so the
    // location kind must survive as well as the fact that it is a structure.
    ASSERT_EQ(loaded.GetCellType(5), int32_t(VM_CELL_STRUCTURE) + VM_STRUCTURE_LOCATION);
    EXPECT_EQ(*static_cast<const CScriptLocation*>(loaded.m_pValues[5].m_pStructure), location);
}

TEST_F(StackTest, ASavedStackThatDoesNotFitItsCellsIsRefused)
{
    // A saved stack written field by field: the pointers, the capacity and `listed` cells of `type`.
    const auto load = [&](int32_t basePointer, int32_t stackPointer, int32_t totalSize, int32_t listed, int8_t type) {
        const vesktest::Bytes image = vesktest::BuildGff("TST ", [&](CResGFF& gff, const CResStruct& top) {
            gff.WriteFieldInt(&top, basePointer, "BasePointer");
            gff.WriteFieldInt(&top, stackPointer, "StackPointer");
            gff.WriteFieldInt(&top, totalSize, "TotalSize");
            CResList list;
            gff.AddListField(&list, &top, "Stack");
            for (int32_t i = 0; i < listed; ++i)
            {
                CResStruct cell;
                gff.AddListElement(&cell, &list, i);
                gff.WriteFieldChar(&cell, type, "Type");
                gff.WriteFieldInt(&cell, i + 1, "Value");
            }
        });
        vesktest::ServicedGff gff(image, "TST ");
        CResStruct top;
        gff.GetTopLevelStruct(&top);
        CVirtualMachineStack loaded(&m_vm);
        loaded.AddDefaultCell(VM_CELL_STRING); // loading into a used stack releases what it held
        const int result = loaded.LoadStack(&gff, &top);
        // The pointer is returned with the result so that a refusal can also be checked for what
        // it leaves in the stack.
        return std::make_pair(result, loaded.m_nStackPointer);
    };
    // The control case: consistent numbers load, so the refusals below come from the value each
    // case changes and not from the way the fields are written.
    EXPECT_EQ(load(1, 2, 4, 2, VM_CELL_INT), std::make_pair(1, 2));
    // The pointer cases each break a part of 0 <= base pointer <= stack pointer <= both the
    // capacity and the listed cells. The billion-cell case keeps that order and must fail on its
    // size alone, the last one on its cell type.
    const struct
    {
        const char* what;
        int32_t basePointer, stackPointer, totalSize, listed;
        int8_t type;
    } cases[] = {
        {"a stack pointer above the capacity", 0, 3, 2, 3, VM_CELL_INT},
        {"a stack pointer above the listed cells", 0, 3, 4, 2, VM_CELL_INT},
        {"a base pointer above the stack pointer", 3, 2, 4, 2, VM_CELL_INT},
        {"a negative base pointer", -1, 2, 4, 2, VM_CELL_INT},
        {"a negative stack pointer", 0, -2, 4, 2, VM_CELL_INT},
        {"a capacity of a billion cells", 0, 2, 1000000000, 2, VM_CELL_INT},
        {"cells without a capacity", 0, 2, 0, 2, VM_CELL_INT},
        {"a cell of no type", 0, 2, 4, 2, 9},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A refused load returns 0 and leaves the stack empty, without the string cell that was
        // there before.
        EXPECT_EQ(load(c.basePointer, c.stackPointer, c.totalSize, c.listed, c.type), std::make_pair(0, 0));
    }
}

} // namespace

/*
 * Holds the script machine's stack as two parallel arrays, one of type bytes and one of values,
 * where the type at an index says how to read the value there. The stack pointer counts the cells
 * in use, and only cells below it hold meaningful data. String and structure cells own what they
 * point to: CopyValue duplicates it, ReleaseCell frees it, and structures go through the machine's
 * command implementer for both. Grow and Allocate enlarge the arrays, CopyRange takes a slice of
 * another stack, and SaveStack and LoadStack carry the whole stack through a GFF struct.
 */
#include "script/virtualmachinestack.h"

#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/resgff.h"
#include "script/virtualmachine.h"

#include <algorithm>
#include <cstring>

namespace
{
// Null when the stack has no machine or the machine has no implementer, so callers test the result
// before they use it.
CVirtualMachineCommandsBase* ImplementerOf(const CVirtualMachine* pMachine)
{
    return pMachine ? pMachine->GetCommandImplementer() : nullptr;
}

// Structure cells take up one contiguous range of types, and the kind the implementer expects is
// the distance from its start: VM_CELL_STRUCTURE + 1 is kind 1, the script event.
bool IsStructureType(uint8_t type)
{
    return type >= VM_CELL_STRUCTURE && type <= VM_CELL_STRUCTURE_LAST;
}
} // namespace

// Releasing structure cells calls the implementer, so the machine and its implementer must still
// exist when a stack that holds such cells is destroyed.
CVirtualMachineStack::~CVirtualMachineStack()
{
    ClearStack();
}

// Makes sure there is room for one more cell at the stack pointer. When fewer than kGrowthCells
// remain below kMaxCells, the arrays grow by just that remainder; at the limit the result is false
// and nothing changes. Growth moves the arrays, so a reference to a cell does not survive it.
bool CVirtualMachineStack::Grow()
{
    if (m_nStackPointer < m_nTotalSize)
        return true;
    return m_nTotalSize < kMaxCells && Allocate(std::min(kMaxCells, m_nTotalSize + kGrowthCells));
}

// Moves the cells in use into new arrays of the given capacity. A capacity that would cut off used
// cells or exceed kMaxCells is refused, with the stack left as it was.
bool CVirtualMachineStack::Allocate(int32_t capacity)
{
    if (capacity < m_nStackPointer || capacity > kMaxCells)
        return false;
    uint8_t* pTypes = new uint8_t[size_t(capacity)];
    CVirtualMachineCell* pValues = new CVirtualMachineCell[size_t(capacity)];
    // An empty stack may have null arrays, which must not be passed to memcpy.
    if (m_nStackPointer > 0)
    {
        std::memcpy(pTypes, m_pTypes, size_t(m_nStackPointer));
        // The bitwise copy hands over the string and structure pointers, so the old arrays are
        // deleted below without releasing their cells; releasing them would free what the new
        // arrays now own.
        std::memcpy(pValues, m_pValues, size_t(m_nStackPointer) * sizeof(CVirtualMachineCell));
    }
    delete[] m_pTypes;
    delete[] m_pValues;
    m_pTypes = pTypes;
    m_pValues = pValues;
    m_nTotalSize = capacity;
    return true;
}

// Frees what the cell owns and leaves an int of 0 in its place, so releasing the cell again frees
// nothing twice. The index is not checked, and the stack pointer stays where it is.
void CVirtualMachineStack::ReleaseCell(int32_t index)
{
    const uint8_t type = m_pTypes[index];
    if (type == VM_CELL_STRING)
        delete m_pValues[index].m_pString;
    else if (IsStructureType(type) && m_pValues[index].m_pStructure != nullptr)
    {
        if (CVirtualMachineCommandsBase* pCommands = ImplementerOf(m_pVirtualMachine))
            pCommands->DestroyGameDefinedStructure(type - VM_CELL_STRUCTURE, m_pValues[index].m_pStructure);
    }
    m_pTypes[index] = VM_CELL_INT;
    m_pValues[index].m_nInt = 0;
}

// Ints, floats and object ids are complete after the plain copy; strings and structures get a
// duplicate of their own. The result belongs to no cell yet, so the caller must store it in one or
// it leaks. A null string becomes an empty one, and a structure becomes null when the source is
// null or no implementer is there to copy it.
CVirtualMachineCell CVirtualMachineStack::CopyValue(uint8_t type, CVirtualMachineCell value) const
{
    CVirtualMachineCell copy = value;
    if (type == VM_CELL_STRING)
        copy.m_pString = new CQorString(value.m_pString ? *value.m_pString : CQorString());
    else if (IsStructureType(type))
    {
        CVirtualMachineCommandsBase* pCommands = ImplementerOf(m_pVirtualMachine);
        copy.m_pStructure =
            pCommands && value.m_pStructure
                ? pCommands->CopyGameDefinedStructure(type - VM_CELL_STRUCTURE, value.m_pStructure)
                : nullptr;
    }
    return copy;
}

int CVirtualMachineStack::AddDefaultCell(uint8_t type)
{
    if (m_nStackPointer < 0)
    {
        QorLog("VM_ERROR: Stack Pointer Is Already Less Than Zero On Assignment!\n");
        return 0;
    }
    if (!IsVirtualMachineCellType(type))
    {
        QorLog("VM_ERROR:  Bad Offset On Stack Add Operation\n");
        return 0;
    }
    if (IsStructureType(type) && m_pVirtualMachine == nullptr)
    {
        QorLog("VM_ERROR: Undefined Virtual Machine Stack Callback Pointer\n");
        return 0;
    }
    if (!Grow())
        return 0;
    // Taken only after Grow, which may have replaced the array.
    CVirtualMachineCell& cell = m_pValues[m_nStackPointer];
    switch (type)
    {
    case VM_CELL_FLOAT:
        cell.m_fFloat = 0.0f;
        break;
    case VM_CELL_STRING:
        // A string cell always owns a string, empty to begin with.
        cell.m_pString = new CQorString;
        break;
    case VM_CELL_OBJECT:
        cell.m_nObject = 0xFFFFFFFFu;
        break;
    case VM_CELL_INT:
        cell.m_nInt = 0;
        break;
    default:
        // A structure cell starts out null, a state that ReleaseCell and CopyValue both accept.
        cell.m_pStructure = nullptr;
        break;
    }
    m_pTypes[m_nStackPointer] = type;
    m_nStackPointer++;
    return 1;
}

// Only lowers the stack, releasing the cells it drops: going from 8 to 5 releases cells 7, 6 and
// 5. A target at or above the current height, or below zero, is logged and changes nothing.
void CVirtualMachineStack::SetStackPointer(int32_t newSP)
{
    if (newSP >= m_nStackPointer || newSP < 0)
    {
        QorLog("Bad Offset On Stack Pointer Move");
        return;
    }
    for (int32_t i = m_nStackPointer - 1; i >= newSP; --i)
        ReleaseCell(i);
    m_nStackPointer = newSP;
}

// Copies one cell over another, or pushes a copy when destination equals the stack pointer: with 6
// cells in use, destination 6 adds a seventh. Returns 0 for an index outside these bounds, without
// a machine, or when the stack cannot grow.
int CVirtualMachineStack::CopyCell(int32_t source, int32_t destination)
{
    if (source < 0 || source >= m_nStackPointer || destination < 0 || destination > m_nStackPointer ||
        m_pVirtualMachine == nullptr)
        return 0;
    if (source == destination)
        return 1;
    if (destination == m_nStackPointer)
    {
        if (!Grow())
            return 0;
        // The new slot's bytes are uninitialized. Marking it as an int keeps the type tests and
        // ReleaseCell below from taking them for an owned pointer.
        m_pTypes[destination] = VM_CELL_INT;
        m_pValues[destination].m_nInt = 0;
        m_nStackPointer++;
    }
    // Most copies move an int, float or object over another: nothing to copy deeply or release.
    const uint8_t sourceType = m_pTypes[source];
    if (sourceType != VM_CELL_STRING && !IsStructureType(sourceType) &&
        m_pTypes[destination] != VM_CELL_STRING && !IsStructureType(m_pTypes[destination]))
    {
        m_pTypes[destination] = sourceType;
        m_pValues[destination] = m_pValues[source];
        return 1;
    }
    const CVirtualMachineCell copy = CopyValue(m_pTypes[source], m_pValues[source]);
    // The old content has to be freed before its pointer is overwritten, or the destination's
    // string or structure would leak.
    ReleaseCell(destination);
    m_pTypes[destination] = m_pTypes[source];
    m_pValues[destination] = copy;
    return 1;
}

// An index out of range, a cell that is not an int, or a stack without a machine is ignored
// without a message.
void CVirtualMachineStack::AddToIntCell(int32_t index, int32_t delta)
{
    // The sum is made in unsigned arithmetic because signed overflow is undefined: 2147483647 plus
    // 1 gives -2147483648.
    if (index < 0 || index >= m_nStackPointer || m_pVirtualMachine == nullptr ||
        m_pTypes[index] != VM_CELL_INT)
        return;
    // Ints wrap at 32 bits.
    m_pValues[index].m_nInt = int32_t(uint32_t(m_pValues[index].m_nInt) + uint32_t(delta));
}

// Returns the stack to its unallocated state. The cells must be released before the arrays go,
// since the arrays hold the only pointers to what the cells own. It may be called again at once,
// and a later push allocates anew through Grow.
void CVirtualMachineStack::ClearStack()
{
    for (int32_t i = m_nStackPointer - 1; i >= 0; --i)
        ReleaseCell(i);
    delete[] m_pTypes;
    delete[] m_pValues;
    m_pTypes = nullptr;
    m_pValues = nullptr;
    m_nStackPointer = 0;
    m_nBasePointer = 0;
    m_nTotalSize = 0;
}

void CVirtualMachineStack::ClearStackWrapper()
{
    ClearStack();
}

// Rebuilds this stack from two slices of another: the baseBytes just below the source's BP,
// followed by the stackBytes at its top. With SP 10, BP 4, 12 stack bytes and 8 base bytes, it
// takes cells 2 and 3, then 7, 8 and 9, and ends with SP 5 and BP 2, slice limits permitting. The
// source must be a different stack, as this one is cleared first. This stack's own machine copies
// the structures, so it must be set beforehand.
void CVirtualMachineStack::CopyRange(const CVirtualMachineStack& source, int32_t stackBytes,
                                     int32_t baseBytes)
{
    ClearStack();
    // A BP set by the byte code may lie anywhere: only the cells in use are copied.
    const int32_t sourceBase = std::clamp(source.m_nBasePointer, 0, source.m_nStackPointer);
    // The sizes come in bytes, four to a cell, so 12 bytes make 3 cells.
    int32_t count = stackBytes >> 2;
    int32_t base = baseBytes >> 2;
    // Two zero sizes ask for the whole stack, split at the BP; the limits below still apply.
    if (count == 0 && base == 0)
    {
        base = sourceBase;
        count = source.m_nStackPointer - sourceBase;
    }
    // Capping by the source's BP and SP keeps both loops from reading below cell 0.
    base = std::min(std::clamp(base, 0, kMaxSliceCells), sourceBase);
    count = std::min(std::clamp(count, 0, kMaxSliceCells), source.m_nStackPointer);
    if (count + base == 0)
        return;
    Allocate(count + base + kSliceSpareCells);
    for (int32_t i = 0; i < base; ++i)
    {
        const int32_t from = sourceBase - base + i;
        m_pTypes[i] = source.m_pTypes[from];
        m_pValues[i] = CopyValue(source.m_pTypes[from], source.m_pValues[from]);
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t from = source.m_nStackPointer - count + i;
        m_pTypes[base + i] = source.m_pTypes[from];
        m_pValues[base + i] = CopyValue(source.m_pTypes[from], source.m_pValues[from]);
    }
    // Set only now, because the loops write the cells directly without pushing them; the new BP
    // lies where the two slices meet.
    m_nStackPointer = count + base;
    m_nBasePointer = base;
}

// ---- Saved form
// --------------------------------------------------------------------------------------------------

int CVirtualMachineStack::SaveStack(CResGFF* pGFF, CResStruct* pStruct) const
{
    // The defaults given to the writers match those LoadStack reads with, so a value equal to its
    // default comes back unchanged. Changing one side alone would alter loaded stacks.
    pGFF->WriteIntUnlessDefault(pStruct, m_nBasePointer, "BasePointer", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_nStackPointer, "StackPointer", 0);
    pGFF->WriteIntUnlessDefault(pStruct, m_nTotalSize, "TotalSize", 0);
    if (m_nTotalSize < 1)
        return 1;
    CResList list;
    if (pGFF->AddListField(&list, pStruct, "Stack") == 0)
        return 1;
    for (int32_t i = 0; i < m_nStackPointer; ++i)
    {
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, i) == 0)
            return 1;
        const uint8_t type = m_pTypes[i];
        const CVirtualMachineCell& value = m_pValues[i];
        if (type != 0)
            pGFF->WriteFieldChar(&element, int8_t(type), "Type");
        switch (type)
        {
        case VM_CELL_INT:
            pGFF->WriteIntUnlessDefault(&element, value.m_nInt, "Value", 0);
            break;
        case VM_CELL_FLOAT:
            pGFF->WriteFloatUnlessDefault(&element, value.m_fFloat, "Value", 0.0f);
            break;
        case VM_CELL_STRING:
            if (value.m_pString)
                pGFF->WriteStringUnlessDefault(&element, *value.m_pString, "Value", CQorString());
            break;
        case VM_CELL_OBJECT:
            // The default is 0, not the 0xFFFFFFFF of a fresh object cell, so that id is written
            // out; LoadStack reads a missing value as 0.
            pGFF->WriteDwordUnlessDefault(&element, value.m_nObject, "Value", 0);
            break;
        default:
            if (CVirtualMachineCommandsBase* pCommands = ImplementerOf(m_pVirtualMachine))
                pCommands->SaveGameDefinedStructure(type - VM_CELL_STRUCTURE, value.m_pStructure, pGFF,
                                                    &element);
            break;
        }
    }
    return 1;
}

// Replaces the current content with a saved stack. Returns 1 on success; a refused or broken
// record returns 0 and leaves the stack empty.
int CVirtualMachineStack::LoadStack(CResGFF* pGFF, CResStruct* pStruct)
{
    ClearStack();
    const int32_t basePointer = pGFF->ReadFieldInt(pStruct, "BasePointer", nullptr, 0);
    const int32_t stackPointer = pGFF->ReadFieldInt(pStruct, "StackPointer", nullptr, 0);
    const int32_t totalSize = pGFF->ReadFieldInt(pStruct, "TotalSize", nullptr, 0);
    if (totalSize < 1)
    {
        // Saved without arrays: only an empty stack is consistent with that.
        if (stackPointer == 0 && basePointer == 0)
            return 1;
        QOR_WARNING_F("CVirtualMachineStack::LoadStack(): %d cells saved in no capacity", stackPointer);
        return 0;
    }
    CResList list;
    const int32_t listed = pGFF->GetListField(&list, pStruct, "Stack") != 0 ? pGFF->GetListCount(&list) : 0;
    // Checks the saved numbers against each other before anything is allocated. SP 5 with only 4
    // cells listed is refused, since the loop would ask for an element that is not there.
    if (totalSize > kMaxCells || stackPointer < 0 || stackPointer > totalSize || stackPointer > listed ||
        basePointer < 0 || basePointer > stackPointer)
    {
        QOR_WARNING_F(
            "CVirtualMachineStack::LoadStack(): refused BP %d SP %d capacity %d with %d cells listed",
            basePointer, stackPointer, totalSize, listed);
        return 0;
    }
    Allocate(totalSize);
    CVirtualMachineCommandsBase* pCommands = ImplementerOf(m_pVirtualMachine);
    for (int32_t i = 0; i < stackPointer; ++i)
    {
        CResStruct element;
        pGFF->GetListElement(&element, &list, i);
        // SaveStack stores the type as a signed char, and the cast back to unsigned restores the
        // original byte.
        const uint8_t type = uint8_t(pGFF->ReadFieldChar(&element, "Type", nullptr, 0));
        if (!IsVirtualMachineCellType(type))
        {
            QOR_WARNING_F("CVirtualMachineStack::LoadStack(): cell %d of unknown type %u", i, type);
            ClearStack();
            return 0;
        }
        CVirtualMachineCell& value = m_pValues[i];
        switch (type)
        {
        case VM_CELL_INT:
            value.m_nInt = pGFF->ReadFieldInt(&element, "Value", nullptr, 0);
            break;
        case VM_CELL_FLOAT:
            value.m_fFloat = pGFF->ReadFieldFloat(&element, "Value", nullptr, 0.0f);
            break;
        case VM_CELL_STRING:
            value.m_pString = new CQorString(pGFF->ReadFieldString(&element, "Value", nullptr, CQorString()));
            break;
        case VM_CELL_OBJECT:
            value.m_nObject = pGFF->ReadFieldDword(&element, "Value", nullptr, 0);
            break;
        default:
            // Null beforehand, so the cell is valid even when there is no implementer or the
            // structure cannot be loaded.
            value.m_pStructure = nullptr;
            if (pCommands)
                pCommands->LoadGameDefinedStructure(type - VM_CELL_STRUCTURE, &value.m_pStructure, pGFF,
                                                    &element);
            break;
        }
        m_pTypes[i] = type;
        // Advances cell by cell, so that if a later cell has an unknown type, ClearStack releases
        // exactly the cells loaded so far and never reads an unfilled one.
        m_nStackPointer = i + 1;
    }
    m_nBasePointer = basePointer;
    return 1;
}

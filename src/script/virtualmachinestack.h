// CVirtualMachineStack: the typed stack on which every script value lives.
//
// CVirtualMachineStack is responsible for the cells of one stack: their types and values in two parallel
// arrays, its stack pointer SP (cells in use, the top cell is SP - 1) and base pointer BP (where frame-relative
// addresses count from), its growth, the slices that deferred scripts keep of it, and its saved form. Ints,
// floats and object ids live in the cells; a string cell owns its own CQorString and an engine structure
// cell owns its structure, which the owning machine's command implementer copies, compares, saves and
// destroys. The machine's own stack and the stack slice of each deferred script are stacks of this class.
//
// Every index a caller passes is checked against the cells in use: byte code and saved games come from
// data, so an index outside the stack changes nothing instead of touching memory.
#pragma once

#include <cstdint>

class CQorString;
class CResGFF;
class CVirtualMachine;
struct CResStruct;

// Cell types; also the type codes of the byte code.
enum : uint8_t
{
    VM_CELL_INT = 3,
    VM_CELL_FLOAT = 4,
    VM_CELL_STRING = 5,
    VM_CELL_OBJECT = 6,
    // Engine structure of kind 0-9: type VM_CELL_STRUCTURE + kind.
    VM_CELL_STRUCTURE = 16,
    VM_CELL_STRUCTURE_LAST = 25,
};

// Engine structure kinds; each is made, copied, compared, saved and destroyed by the command implementer.
enum : int32_t
{
    VM_STRUCTURE_EFFECT = 0,
    VM_STRUCTURE_EVENT = 1,
    VM_STRUCTURE_LOCATION = 2,
    VM_STRUCTURE_KIND_COUNT = 10,
};

constexpr bool IsVirtualMachineCellType(uint32_t type)
{
    return (type >= VM_CELL_INT && type <= VM_CELL_OBJECT) || (type >= VM_CELL_STRUCTURE && type <= VM_CELL_STRUCTURE_LAST);
}

// One cell's value; which member holds it is told by the cell's type.
union CVirtualMachineCell
{
    int32_t m_nInt;
    float m_fFloat;
    uint32_t m_nObject;
    CQorString* m_pString;
    void* m_pStructure;
};

class CVirtualMachineStack
{
public:
    // Cells added at each growth; the first append on an empty stack allocates this many.
    static constexpr int32_t kGrowthCells = 256;
    // No stack holds more cells than this: a script that keeps pushing fails its push instead of taking
    // all memory.
    static constexpr int32_t kMaxCells = 1 << 20;
    // A slice kept for a deferred script holds at most this many cells of each part, plus spare cells.
    static constexpr int32_t kMaxSliceCells = 65536;
    static constexpr int32_t kSliceSpareCells = 16;

    explicit CVirtualMachineStack(CVirtualMachine* pOwner = nullptr) : m_pVirtualMachine(pOwner) {}
    // Releases every cell.
    ~CVirtualMachineStack();
    CVirtualMachineStack(const CVirtualMachineStack&) = delete;
    CVirtualMachineStack& operator=(const CVirtualMachineStack&) = delete;

    // Appends a cell of the type with its default value (int 0, float 0.0, an empty string, the invalid
    // object id, no structure). 0, changing nothing, for another type, a structure on a stack without an
    // owning machine, or a full stack.
    int AddDefaultCell(uint8_t type);
    // Releases the cells from SP - 1 down to newSP and sets SP = newSP. A newSP at or above SP, or below 0,
    // changes nothing.
    void SetStackPointer(int32_t newSP);
    // Copies cell `source` over cell `destination` (its old string or structure released first); a
    // destination equal to SP appends the copy. Strings are copied into new strings, structures through the
    // implementer. 1; 0, changing nothing, for a source outside the cells in use, a destination outside
    // 0..SP, a stack without an owning machine, or a full stack.
    int CopyCell(int32_t source, int32_t destination);
    // Adds delta to an int cell in use; any other cell, or an index outside the stack, is left alone.
    void AddToIntCell(int32_t index, int32_t delta);
    // Releases every cell from the top down, frees both arrays and sets SP, BP and the capacity to 0; the
    // owning machine stays.
    void ClearStack();
    // The out-of-line ClearStack, for the deferred script's destructor.
    void ClearStackWrapper();
    // Makes this stack a copy of a slice of `source`: the stackBytes / 4 top cells and the baseBytes / 4
    // cells just below its BP (the whole stack above BP, and the BP, when both are 0). The kept cells keep
    // their frame-relative and top-relative addresses: the copy's BP is the count of cells kept below BP.
    void CopyRange(const CVirtualMachineStack& source, int32_t stackBytes, int32_t baseBytes);

    // Writes "BasePointer", "StackPointer" and "TotalSize" (each when not 0) and, for a stack with
    // capacity, the list "Stack" with "Type" and "Value" of each cell in use. 1.
    int SaveStack(CResGFF* pGFF, CResStruct* pStruct) const;
    // Reads a saved stack into this one, which is cleared first. A saved stack whose pointers do not fit
    // its cells (SP above the capacity or the list, BP outside 0..SP, a capacity above kMaxCells) or
    // that holds a cell of no known type comes from a damaged or forged save: it is refused, the stack is
    // left empty and the result is 0. Otherwise 1.
    int LoadStack(CResGFF* pGFF, CResStruct* pStruct);

    // The type of a cell in use; 0 outside the stack.
    uint8_t GetCellType(int32_t index) const
    {
        return index >= 0 && index < m_nStackPointer ? m_pTypes[index] : uint8_t(0);
    }

    int32_t m_nStackPointer = 0;
    int32_t m_nBasePointer = 0;
    int32_t m_nTotalSize = 0;
    uint8_t* m_pTypes = nullptr;
    CVirtualMachineCell* m_pValues = nullptr;
    CVirtualMachine* m_pVirtualMachine = nullptr;

private:
    friend class CVirtualMachine;

    // Makes room for one more cell, growing by kGrowthCells when the arrays are full; false when the stack
    // holds kMaxCells.
    bool Grow();
    // Reallocates both arrays to exactly `capacity` cells, keeping the cells in use.
    bool Allocate(int32_t capacity);
    // Frees the cell's string or structure and marks it as a plain int 0.
    void ReleaseCell(int32_t index);
    // A deep copy of a cell's value: a new string, or the implementer's copy of a structure.
    CVirtualMachineCell CopyValue(uint8_t type, CVirtualMachineCell value) const;
};

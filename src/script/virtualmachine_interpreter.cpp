// The interpreter loop: one instruction at a time, decoded from its bytes on every execution.
//
// Instruction layout: byte 0 the opcode (1-45), byte 1 the type byte, then big-endian operands. Before an
// instruction is executed its whole length is checked against the code, and every cell it addresses
// against the cells in use; a failure ends the run with its code and leaves the address at the instruction.
#include "script/virtualmachine.h"

#include "script/scriptdebugger.h"

#include "base/qorstring.h"

#include <climits>
#include <cstring>

namespace
{
// Opcodes.
enum : uint8_t
{
    OP_STORE_TO_STACK = 1,
    OP_PUSH_DEFAULT = 2,
    OP_LOAD_FROM_STACK = 3,
    OP_PUSH_CONSTANT = 4,
    OP_CALL_COMMAND = 5,
    OP_LOGICAL_AND = 6,
    OP_LOGICAL_OR = 7,
    OP_BITWISE_OR = 8,
    OP_BITWISE_XOR = 9,
    OP_BITWISE_AND = 10,
    OP_EQUAL = 11,
    OP_NOT_EQUAL = 12,
    OP_GREATER_OR_EQUAL = 13,
    OP_GREATER = 14,
    OP_LESS = 15,
    OP_LESS_OR_EQUAL = 16,
    OP_SHIFT_LEFT = 17,
    OP_SHIFT_RIGHT_MAGNITUDE = 18,
    OP_SHIFT_RIGHT_ARITHMETIC = 19,
    OP_ADD = 20,
    OP_SUBTRACT = 21,
    OP_MULTIPLY = 22,
    OP_DIVIDE = 23,
    OP_MODULO = 24,
    OP_NEGATE = 25,
    OP_COMPLEMENT = 26,
    OP_MOVE_STACK_POINTER = 27,
    OP_MARK_RESUME_POINT = 28,
    OP_JUMP = 29,
    OP_CALL_SUBROUTINE = 30,
    OP_JUMP_IF_ZERO = 31,
    OP_RETURN = 32,
    OP_KEEP_STACK_RANGE = 33,
    OP_LOGICAL_NOT = 34,
    OP_DECREMENT_STACK_INT = 35,
    OP_INCREMENT_STACK_INT = 36,
    OP_JUMP_IF_NOT_ZERO = 37,
    OP_STORE_TO_BASE = 38,
    OP_LOAD_FROM_BASE = 39,
    OP_DECREMENT_BASE_INT = 40,
    OP_INCREMENT_BASE_INT = 41,
    OP_PUSH_BASE_POINTER = 42,
    OP_POP_BASE_POINTER = 43,
    OP_MARK_RESUME_POINT_SIZED = 44,
    OP_NO_OPERATION = 45,
};

// Operand types of the two-operand instructions.
enum : uint8_t
{
    TYPE_INT_INT = 32,
    TYPE_FLOAT_FLOAT = 33,
    TYPE_OBJECT_OBJECT = 34,
    TYPE_STRING_STRING = 35,
    TYPE_STRUCTURE_SIZED = 36,
    TYPE_INT_FLOAT = 37,
    TYPE_FLOAT_INT = 38,
    TYPE_STRUCTURE_PAIR = 48,
    TYPE_STRUCTURE_PAIR_LAST = 57,
    TYPE_VECTOR_VECTOR = 58,
    TYPE_VECTOR_FLOAT = 59,
    TYPE_FLOAT_VECTOR = 60,
};

int32_t ReadS32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

int32_t ReadS16(const uint8_t* p)
{
    return int16_t(uint16_t(uint32_t(p[0]) << 8 | uint32_t(p[1])));
}

float ReadF32(const uint8_t* p)
{
    const uint32_t bits = uint32_t(ReadS32(p));
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A float, or a vector of three, as the float instructions take their operands.
struct CNumber
{
    int32_t count = 1;
    float v[3] = {0.0f, 0.0f, 0.0f};
};

// What each operand of a float or vector instruction is: 'i' int, 'f' float, 'v' vector; 0 for a type the
// instruction does not take.
struct COperandKinds
{
    char left = 0;
    char right = 0;
};

COperandKinds KindsOf(uint8_t opcode, uint8_t type)
{
    switch (type)
    {
    case TYPE_FLOAT_FLOAT:
        return {'f', 'f'};
    case TYPE_INT_FLOAT:
        return {'i', 'f'};
    case TYPE_FLOAT_INT:
        return {'f', 'i'};
    case TYPE_VECTOR_VECTOR:
        // Vectors are added and subtracted component-wise; a product or quotient of two is not defined.
        return opcode == OP_ADD || opcode == OP_SUBTRACT ? COperandKinds{'v', 'v'} : COperandKinds{};
    case TYPE_VECTOR_FLOAT:
        return opcode == OP_MULTIPLY || opcode == OP_DIVIDE ? COperandKinds{'v', 'f'} : COperandKinds{};
    case TYPE_FLOAT_VECTOR:
        return opcode == OP_MULTIPLY || opcode == OP_DIVIDE ? COperandKinds{'f', 'v'} : COperandKinds{};
    default:
        return {};
    }
}

int32_t WrapAdd(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}

int32_t WrapSubtract(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) - uint32_t(b));
}

int32_t WrapMultiply(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) * uint32_t(b));
}

bool StringsEqual(const CQorString* a, const CQorString* b)
{
    const bool emptyA = a == nullptr || a->IsEmpty();
    const bool emptyB = b == nullptr || b->IsEmpty();
    if (emptyA || emptyB)
        return emptyA && emptyB;
    return a->CompareNoCase(*b);
}
} // namespace

int64_t CVirtualMachine::CellAt(int32_t base, int32_t offset)
{
    // A byte offset designates cell base - ((-offset) >> 2): base + offset / 4 for the multiples of 4
    // that compiled code uses.
    return int64_t(base) - ((-int64_t(offset)) >> 2);
}

int32_t CVirtualMachine::RunByteCode(int32_t& address, const uint8_t* pCode, int32_t codeSize,
                                     const CScriptStepping* pStepping)
{
    // A stepping run stops at the first instruction that starts a line other than the one it started on
    // (stepping over: not inside a call deeper than where it started).
    const bool stepping = pStepping != nullptr && pStepping->m_pInfo != nullptr &&
                          (pStepping->m_bStepInto == 1 || pStepping->m_bStepOver == 1);
    const int32_t startLine = stepping ? pStepping->m_pInfo->FindLine(address, false) : -1;
    const int32_t startDepth = m_nReturnDepth;

    CVirtualMachineStack& stack = m_Stack;

    // Pops two ints (right first) for the int instructions; false when the top two cells are not ints.
    const auto popInts = [&stack](int32_t& left, int32_t& right) {
        const int32_t sp = stack.m_nStackPointer;
        if (sp < 2 || stack.m_pTypes[sp - 1] != VM_CELL_INT || stack.m_pTypes[sp - 2] != VM_CELL_INT)
            return false;
        right = stack.m_pValues[sp - 1].m_nInt;
        left = stack.m_pValues[sp - 2].m_nInt;
        stack.m_nStackPointer = sp - 2;
        return true;
    };
    const auto popNumber = [this](char kind, CNumber& number) {
        number.count = kind == 'v' ? 3 : 1;
        if (kind == 'i')
        {
            int32_t value = 0;
            if (PopInteger(value) == 0)
                return false;
            number.v[0] = float(value);
            return true;
        }
        for (int32_t i = number.count - 1; i >= 0; --i)
        {
            if (PopFloat(number.v[i]) == 0)
                return false;
        }
        return true;
    };

    for (;;)
    {
        const int32_t ip = address;
        if (ip == -1)
            return 0;
        if (stepping)
        {
            const int32_t line = pStepping->m_pInfo->FindLine(ip, true);
            if (line != -1 && line != startLine && (pStepping->m_bStepInto == 1 || m_nReturnDepth <= startDepth))
                return 0;
        }
        if (ip < 0 || pCode == nullptr || int64_t(ip) + 1 >= int64_t(codeSize))
            return VM_ERROR_BAD_ADDRESS;
        if (++m_nInstructionCount >= kInstructionBudget)
            return VM_ERROR_INSTRUCTION_BUDGET;

        const uint8_t* p = pCode + ip;
        const uint8_t opcode = p[0];
        const uint8_t type = p[1];
        // Bytes of code from this instruction on: every operand must lie inside them.
        const int64_t room = int64_t(codeSize) - ip;

        switch (opcode)
        {
        case OP_STORE_TO_STACK:
        case OP_STORE_TO_BASE:
        {
            if (room < 8)
                return VM_ERROR_BAD_ADDRESS;
            const int32_t sp = stack.m_nStackPointer;
            const int64_t target = CellAt(opcode == OP_STORE_TO_STACK ? sp : stack.m_nBasePointer, ReadS32(p + 2));
            const int32_t count = ReadS16(p + 6) >> 2;
            if (target < 0 || target > sp || count < 0 || count > sp)
                return VM_ERROR_POP_FAILED;
            for (int32_t i = 0; i < count; ++i)
            {
                if (stack.CopyCell(sp - count + i, int32_t(target) + i) == 0)
                    return VM_ERROR_PUSH_FAILED;
            }
            address = ip + 8;
            break;
        }
        case OP_LOAD_FROM_STACK:
        case OP_LOAD_FROM_BASE:
        {
            if (room < 8)
                return VM_ERROR_BAD_ADDRESS;
            const int32_t sp = stack.m_nStackPointer;
            const int64_t source = CellAt(opcode == OP_LOAD_FROM_STACK ? sp : stack.m_nBasePointer, ReadS32(p + 2));
            const int32_t count = ReadS16(p + 6) >> 2;
            if (source < 0 || count < 0 || source + count > sp)
                return VM_ERROR_POP_FAILED;
            for (int32_t i = 0; i < count; ++i)
            {
                if (stack.CopyCell(int32_t(source) + i, stack.m_nStackPointer) == 0)
                    return VM_ERROR_PUSH_FAILED;
            }
            address = ip + 8;
            break;
        }
        case OP_PUSH_DEFAULT:
            if (type >= VM_CELL_INT && type <= VM_CELL_OBJECT)
            {
                if (stack.AddDefaultCell(type) == 0)
                    return VM_ERROR_PUSH_FAILED;
            }
            else if (type >= VM_CELL_STRUCTURE && type <= VM_CELL_STRUCTURE_LAST)
            {
                if (m_pCommands == nullptr || stack.AddDefaultCell(type) == 0)
                    return VM_ERROR_PUSH_FAILED;
                stack.m_pValues[stack.m_nStackPointer - 1].m_pStructure =
                    m_pCommands->CreateGameDefinedStructure(type - VM_CELL_STRUCTURE);
            }
            else
                return VM_ERROR_BAD_TYPE;
            address = ip + 2;
            break;
        case OP_PUSH_CONSTANT:
        {
            int32_t length = 6;
            int ok = 1;
            switch (type)
            {
            case VM_CELL_INT:
                if (room < 6)
                    return VM_ERROR_BAD_ADDRESS;
                ok = PushInteger(ReadS32(p + 2));
                break;
            case VM_CELL_FLOAT:
                if (room < 6)
                    return VM_ERROR_BAD_ADDRESS;
                ok = PushFloat(ReadF32(p + 2));
                break;
            case VM_CELL_STRING:
            {
                if (room < 4)
                    return VM_ERROR_BAD_ADDRESS;
                const int32_t textLength = ReadS16(p + 2);
                if (textLength < 0 || room < 4 + int64_t(textLength))
                    return VM_ERROR_BAD_ADDRESS;
                // The text ends at its length or at a zero byte, whichever comes first.
                const char* text = reinterpret_cast<const char*>(p + 4);
                const void* zero = std::memchr(text, 0, size_t(textLength));
                const int32_t used = zero ? int32_t(static_cast<const char*>(zero) - text) : textLength;
                ok = PushString(CQorString(text, used));
                length = 4 + textLength;
                break;
            }
            case VM_CELL_OBJECT:
            {
                if (room < 6)
                    return VM_ERROR_BAD_ADDRESS;
                // Object 0 is the script's caller when it has one; every other constant is no object.
                const bool self = ReadS32(p + 2) == 0 && m_nLevel >= 0 && m_aCallerValid[m_nLevel] == 1;
                ok = PushObject(self ? m_aCallerId[m_nLevel] : 0xFFFFFFFFu);
                break;
            }
            default:
                return VM_ERROR_BAD_TYPE;
            }
            if (ok == 0)
                return VM_ERROR_PUSH_FAILED;
            address = ip + length;
            break;
        }
        case OP_CALL_COMMAND:
        {
            if (room < 5)
                return VM_ERROR_BAD_ADDRESS;
            if (m_pCommands == nullptr)
                return VM_ERROR_NO_IMPLEMENTER;
            const int32_t result = m_pCommands->RunCommand(ReadS16(p + 2), p[4]);
            if (result < 0)
                return result;
            address = ip + 5;
            if (m_bDebuggerRequest == 1)
            {
                m_bDebuggerRequest = 0;
                // A run being stepped stops here and the break that steps it goes on.
                if (pStepping != nullptr)
                    return 0;
                CScriptDebugger::Break(*this, address, pCode, codeSize);
            }
            break;
        }
        case OP_LOGICAL_AND:
        case OP_LOGICAL_OR:
        case OP_BITWISE_OR:
        case OP_BITWISE_XOR:
        case OP_BITWISE_AND:
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT_MAGNITUDE:
        case OP_SHIFT_RIGHT_ARITHMETIC:
        case OP_MODULO:
        {
            if (type != TYPE_INT_INT)
                return VM_ERROR_BAD_TYPE;
            int32_t left = 0;
            int32_t right = 0;
            if (!popInts(left, right))
                return VM_ERROR_POP_FAILED;
            // Shift counts are taken modulo 32, as the processor does.
            const uint32_t shift = uint32_t(right) & 31u;
            int32_t result = 0;
            switch (opcode)
            {
            case OP_LOGICAL_AND:
                result = left != 0 && right != 0 ? 1 : 0;
                break;
            case OP_LOGICAL_OR:
                result = left != 0 || right != 0 ? 1 : 0;
                break;
            case OP_BITWISE_OR:
                result = left | right;
                break;
            case OP_BITWISE_XOR:
                result = left ^ right;
                break;
            case OP_BITWISE_AND:
                result = left & right;
                break;
            case OP_SHIFT_LEFT:
                result = int32_t(uint32_t(left) << shift);
                break;
            case OP_SHIFT_RIGHT_MAGNITUDE:
                // The magnitude is shifted and the sign put back: -5 >> 1 gives -2.
                result = left >= 0 ? left >> shift : int32_t(0u - ((0u - uint32_t(left)) >> shift));
                break;
            case OP_SHIFT_RIGHT_ARITHMETIC:
                result = left >> shift;
                break;
            default:
                if (right == 0)
                    return VM_ERROR_DIVIDE_BY_ZERO;
                // The smallest int modulo -1 would trap: its remainder is 0.
                result = right == -1 ? 0 : left % right;
                break;
            }
            PushInteger(result);
            address = ip + 2;
            break;
        }
        case OP_EQUAL:
        case OP_NOT_EQUAL:
        {
            const bool sized = type == TYPE_STRUCTURE_SIZED;
            if (!((type >= TYPE_INT_INT && type <= TYPE_STRUCTURE_SIZED) ||
                  (type >= TYPE_STRUCTURE_PAIR && type <= TYPE_STRUCTURE_PAIR_LAST)))
                return VM_ERROR_BAD_TYPE;
            if (sized && room < 4)
                return VM_ERROR_BAD_ADDRESS;
            const int32_t size = sized ? ReadS16(p + 2) : 4;
            const int32_t count = size >> 2;
            const int32_t sp = stack.m_nStackPointer;
            if (size < 0 || sp < (size >> 1) || sp < 2 * count)
                return VM_ERROR_POP_FAILED;
            bool equal = true;
            for (int32_t k = 0; k < count && equal; ++k)
            {
                const int32_t a = sp - 1 - k;
                const int32_t b = sp - 1 - count - k;
                const uint8_t cellType = stack.m_pTypes[a];
                const CVirtualMachineCell& first = stack.m_pValues[a];
                const CVirtualMachineCell& second = stack.m_pValues[b];
                if (cellType >= VM_CELL_STRUCTURE && cellType <= VM_CELL_STRUCTURE_LAST && m_pCommands == nullptr)
                    return VM_ERROR_NO_IMPLEMENTER;
                if (!IsVirtualMachineCellType(cellType))
                    return VM_ERROR_NO_COMPARISON;
                // A string or structure equals only a cell of its own type; other cells compare their bits.
                const bool owning = cellType == VM_CELL_STRING || cellType >= VM_CELL_STRUCTURE;
                const uint8_t otherType = stack.m_pTypes[b];
                if (otherType != cellType && (owning || otherType == VM_CELL_STRING || otherType >= VM_CELL_STRUCTURE))
                    equal = false;
                else if (cellType == VM_CELL_STRING)
                    equal = StringsEqual(first.m_pString, second.m_pString);
                else if (cellType >= VM_CELL_STRUCTURE)
                    equal = m_pCommands->GetEqualGameDefinedStructure(cellType - VM_CELL_STRUCTURE,
                                                                       first.m_pStructure, second.m_pStructure) != 0;
                else
                    // Ints, floats and objects compare their 32 bits: 0.0 and -0.0 differ.
                    equal = first.m_nObject == second.m_nObject;
            }
            if (count > 0)
                stack.SetStackPointer(sp - 2 * count);
            if (PushInteger((opcode == OP_EQUAL) == equal ? 1 : 0) == 0)
                return VM_ERROR_PUSH_FAILED;
            address = ip + (sized ? 4 : 2);
            break;
        }
        case OP_GREATER_OR_EQUAL:
        case OP_GREATER:
        case OP_LESS:
        case OP_LESS_OR_EQUAL:
        {
            bool result = false;
            if (type == TYPE_INT_INT)
            {
                int32_t left = 0;
                int32_t right = 0;
                if (!popInts(left, right))
                    return VM_ERROR_POP_FAILED;
                result = opcode == OP_GREATER_OR_EQUAL ? left >= right
                         : opcode == OP_GREATER        ? left > right
                         : opcode == OP_LESS           ? left < right
                                                       : left <= right;
            }
            else if (type == TYPE_FLOAT_FLOAT)
            {
                float left = 0.0f;
                float right = 0.0f;
                if (PopFloat(right) == 0 || PopFloat(left) == 0)
                    return VM_ERROR_POP_FAILED;
                // IEEE comparison: anything with a NaN is false.
                result = opcode == OP_GREATER_OR_EQUAL ? left >= right
                         : opcode == OP_GREATER        ? left > right
                         : opcode == OP_LESS           ? left < right
                                                       : left <= right;
            }
            else
                return VM_ERROR_BAD_TYPE;
            PushInteger(result ? 1 : 0);
            address = ip + 2;
            break;
        }
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_MULTIPLY:
        case OP_DIVIDE:
        {
            if (type == TYPE_INT_INT)
            {
                int32_t left = 0;
                int32_t right = 0;
                if (!popInts(left, right))
                    return VM_ERROR_POP_FAILED;
                int32_t result = 0;
                if (opcode == OP_ADD)
                    result = WrapAdd(left, right);
                else if (opcode == OP_SUBTRACT)
                    result = WrapSubtract(left, right);
                else if (opcode == OP_MULTIPLY)
                    result = WrapMultiply(left, right);
                else if (right == 0)
                    return VM_ERROR_DIVIDE_BY_ZERO;
                else
                    // Truncating division; the smallest int divided by -1 would trap and stays itself.
                    result = right == -1 ? WrapSubtract(0, left) : left / right;
                PushInteger(result);
                address = ip + 2;
                break;
            }
            if (type == TYPE_STRING_STRING && opcode == OP_ADD)
            {
                CQorString right;
                CQorString left;
                if (PopString(right) == 0 || PopString(left) == 0)
                    return VM_ERROR_POP_FAILED;
                if (PushString(left + right) == 0)
                    return VM_ERROR_PUSH_FAILED;
                address = ip + 2;
                break;
            }
            const COperandKinds kinds = KindsOf(opcode, type);
            if (kinds.left == 0)
                return VM_ERROR_BAD_TYPE;
            CNumber left;
            CNumber right;
            if (!popNumber(kinds.right, right) || !popNumber(kinds.left, left))
                return VM_ERROR_POP_FAILED;
            CNumber result;
            result.count = left.count > right.count ? left.count : right.count;
            if (opcode == OP_DIVIDE)
            {
                // A vector is divided by the float whichever side each stands.
                const CNumber& divisor = right.count == 1 ? right : left;
                const CNumber& dividend = right.count == 1 ? left : right;
                if (divisor.v[0] == 0.0f)
                    return VM_ERROR_DIVIDE_BY_ZERO;
                for (int32_t i = 0; i < result.count; ++i)
                    result.v[i] = dividend.v[i] / divisor.v[0];
            }
            else
            {
                for (int32_t i = 0; i < result.count; ++i)
                {
                    const float a = left.v[left.count == 1 ? 0 : i];
                    const float b = right.v[right.count == 1 ? 0 : i];
                    result.v[i] = opcode == OP_ADD ? a + b : opcode == OP_SUBTRACT ? a - b : a * b;
                }
            }
            for (int32_t i = 0; i < result.count; ++i)
                PushFloat(result.v[i]);
            address = ip + 2;
            break;
        }
        case OP_NEGATE:
        case OP_COMPLEMENT:
        case OP_LOGICAL_NOT:
        {
            if (opcode == OP_NEGATE && type == VM_CELL_FLOAT)
            {
                float value = 0.0f;
                if (PopFloat(value) == 0)
                    return VM_ERROR_POP_FAILED;
                PushFloat(-value);
                address = ip + 2;
                break;
            }
            if (type != VM_CELL_INT)
                return VM_ERROR_BAD_TYPE;
            int32_t value = 0;
            if (PopInteger(value) == 0)
                return VM_ERROR_POP_FAILED;
            PushInteger(opcode == OP_NEGATE       ? WrapSubtract(0, value)
                        : opcode == OP_COMPLEMENT ? ~value
                                                  : (value == 0 ? 1 : 0));
            address = ip + 2;
            break;
        }
        case OP_MOVE_STACK_POINTER:
        {
            if (room < 6)
                return VM_ERROR_BAD_ADDRESS;
            const int64_t target = CellAt(stack.m_nStackPointer, ReadS32(p + 2));
            if (target < 0)
                return VM_ERROR_POP_FAILED;
            if (target < stack.m_nStackPointer)
                stack.SetStackPointer(int32_t(target));
            address = ip + 6;
            break;
        }
        case OP_MARK_RESUME_POINT:
            if (m_nLevel >= 0)
                m_aResume[m_nLevel] = {ip + type, 0, 0};
            address = ip + 2;
            break;
        case OP_MARK_RESUME_POINT_SIZED:
            if (room < 10)
                return VM_ERROR_BAD_ADDRESS;
            if (m_nLevel >= 0)
                m_aResume[m_nLevel] = {ip + type, ReadS32(p + 2), ReadS32(p + 6)};
            address = ip + 10;
            break;
        case OP_JUMP:
        case OP_CALL_SUBROUTINE:
        case OP_JUMP_IF_ZERO:
        case OP_JUMP_IF_NOT_ZERO:
        {
            if (room < 6)
                return VM_ERROR_BAD_ADDRESS;
            // Relative jumps count from the jump instruction itself.
            const int64_t target = int64_t(ip) + ReadS32(p + 2);
            if (target < -1 || target > INT32_MAX)
                return VM_ERROR_BAD_ADDRESS;
            bool jump = true;
            if (opcode == OP_CALL_SUBROUTINE)
            {
                if (m_nReturnDepth >= kReturnStackSize)
                    return VM_ERROR_PUSH_FAILED;
                m_aReturnAddress[m_nReturnDepth++] = ip + 6;
            }
            else if (opcode != OP_JUMP)
            {
                int32_t value = 0;
                if (PopInteger(value) == 0)
                    return VM_ERROR_POP_FAILED;
                jump = (value == 0) == (opcode == OP_JUMP_IF_ZERO);
            }
            address = jump ? int32_t(target) : ip + 6;
            break;
        }
        case OP_RETURN:
            if (m_nReturnDepth <= 0)
                return VM_ERROR_POP_FAILED;
            address = m_aReturnAddress[--m_nReturnDepth];
            break;
        case OP_KEEP_STACK_RANGE:
        {
            if (room < 8)
                return VM_ERROR_BAD_ADDRESS;
            const int32_t total = ReadS16(p + 2) >> 2;
            const int32_t offset = ReadS16(p + 4) >> 2;
            const int32_t keep = ReadS16(p + 6) >> 2;
            if (total < 0 || offset < 0 || keep < 0 || total > stack.m_nStackPointer ||
                offset + keep > stack.m_nStackPointer)
                return VM_ERROR_POP_FAILED;
            // Of the top `total` cells keep the `keep` cells that start `offset` cells above their bottom.
            if (offset + keep < total)
                stack.SetStackPointer(stack.m_nStackPointer - total + offset + keep);
            if (offset > 0)
            {
                const int32_t sp = stack.m_nStackPointer;
                for (int32_t j = sp - offset - keep; j < sp - offset; ++j)
                    stack.CopyCell(j + offset, j);
                stack.SetStackPointer(sp - offset);
            }
            address = ip + 8;
            break;
        }
        case OP_DECREMENT_STACK_INT:
        case OP_INCREMENT_STACK_INT:
        case OP_DECREMENT_BASE_INT:
        case OP_INCREMENT_BASE_INT:
        {
            if (room < 6)
                return VM_ERROR_BAD_ADDRESS;
            // Kept on purpose: with another type byte these do nothing, and compiled scripts rely on it.
            if (type == VM_CELL_INT)
            {
                const bool onStack = opcode == OP_DECREMENT_STACK_INT || opcode == OP_INCREMENT_STACK_INT;
                const int64_t cell = CellAt(onStack ? stack.m_nStackPointer : stack.m_nBasePointer, ReadS32(p + 2));
                if (cell < 0 || cell >= stack.m_nStackPointer)
                    return VM_ERROR_POP_FAILED;
                const bool increment = opcode == OP_INCREMENT_STACK_INT || opcode == OP_INCREMENT_BASE_INT;
                stack.AddToIntCell(int32_t(cell), increment ? 1 : -1);
            }
            address = ip + 6;
            break;
        }
        case OP_PUSH_BASE_POINTER:
        {
            const int32_t sp = stack.m_nStackPointer;
            if (PushInteger(stack.m_nBasePointer) == 0)
                return VM_ERROR_PUSH_FAILED;
            stack.m_nBasePointer = sp;
            address = ip + 2;
            break;
        }
        case OP_POP_BASE_POINTER:
        {
            int32_t value = 0;
            if (PopInteger(value) == 0)
                return VM_ERROR_POP_FAILED;
            stack.m_nBasePointer = value;
            address = ip + 2;
            break;
        }
        case OP_NO_OPERATION:
            address = ip + 2;
            break;
        default:
            return VM_ERROR_BAD_OPCODE;
        }
    }
}

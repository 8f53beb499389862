// The interpreter: byte code is decoded into a table once per load, a straight run of instructions at a time
// when first reached, and run from that table with a handler per instruction kind.
//
// Instruction layout: byte 0 the opcode (1-45), byte 1 the type byte, then big-endian operands. Decoding
// checks each instruction's whole length against the code, its type byte and its constant operands; a bad
// one becomes an entry that fails with its code when it runs. Every cell an instruction addresses is checked
// against the cells in use when it runs. A failure ends the run with its code and leaves the address at the
// instruction.
//
// The budget: entering a straight run charges the counter for the whole run at once, so the instructions
// inside it go from one to the next without a test. A run that would reach the budget, and a run being
// stepped by the debugger, goes instruction by instruction instead. The counter is exact whenever anything
// outside the loop can see it: at a command, at the end of the run, and at a failure (the run's instructions
// that did not start are taken back).
#include "script/virtualmachine.h"

#include "script/scriptdebugger.h"

#include "base/qorstring.h"

#include <algorithm>
#include <array>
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

// A cell that owns a string or a structure: copying it is deep and releasing it frees something.
bool VmOwningCell(uint8_t type)
{
    return type == VM_CELL_STRING || (type >= VM_CELL_STRUCTURE && type <= VM_CELL_STRUCTURE_LAST);
}

// The cell delta of a frame-relative byte offset: cell base - ((-offset) >> 2), that is base + offset / 4 for
// the multiples of 4 that compiled code uses.
int32_t VmCellDelta(int32_t offset)
{
    return int32_t(-((-int64_t(offset)) >> 2));
}

// The handlers of the decoded table. The first three are not instructions and never count against the
// budget: an entry not decoded yet, address -1 (the end of the run) and an address at or past the code's
// last byte.
#define VMX_COUNTED_HANDLERS(X)                                                                              \
    X(FAIL)                                                                                                  \
    X(GENERIC)                                                                                               \
    X(STORE_SP)                                                                                              \
    X(STORE_SP1)                                                                                             \
    X(STORE_BP)                                                                                              \
    X(LOAD_SP)                                                                                               \
    X(LOAD_SP1)                                                                                              \
    X(LOAD_BP1)                                                                                              \
    X(LOAD_BP)                                                                                               \
    X(PUSH_INT)                                                                                              \
    X(PUSH_FLOAT)                                                                                            \
    X(PUSH_OBJECT)                                                                                           \
    X(CALL_COMMAND)                                                                                          \
    X(LOGICAL_AND)                                                                                           \
    X(LOGICAL_OR)                                                                                            \
    X(BITWISE_OR)                                                                                            \
    X(BITWISE_XOR)                                                                                           \
    X(BITWISE_AND)                                                                                           \
    X(SHIFT_LEFT)                                                                                            \
    X(SHIFT_RIGHT_MAGNITUDE)                                                                                 \
    X(SHIFT_RIGHT_ARITHMETIC)                                                                                \
    X(MODULO)                                                                                                \
    X(ADD_INT)                                                                                               \
    X(SUBTRACT_INT)                                                                                          \
    X(MULTIPLY_INT)                                                                                          \
    X(DIVIDE_INT)                                                                                            \
    X(GREATER_OR_EQUAL_INT)                                                                                  \
    X(GREATER_INT)                                                                                           \
    X(LESS_INT)                                                                                              \
    X(LESS_OR_EQUAL_INT)                                                                                     \
    X(EQUAL_INT)                                                                                             \
    X(NOT_EQUAL_INT)                                                                                         \
    X(NEGATE_INT)                                                                                            \
    X(COMPLEMENT)                                                                                            \
    X(LOGICAL_NOT)                                                                                           \
    X(MOVE_STACK_POINTER)                                                                                    \
    X(MARK_RESUME_POINT)                                                                                     \
    X(JUMP)                                                                                                  \
    X(CALL_SUBROUTINE)                                                                                       \
    X(JUMP_IF_ZERO)                                                                                          \
    X(JUMP_IF_NOT_ZERO)                                                                                      \
    X(RETURN)                                                                                                \
    X(KEEP_STACK_RANGE)                                                                                      \
    X(STEP_SP)                                                                                               \
    X(STEP_BP)                                                                                               \
    X(PUSH_BASE_POINTER)                                                                                     \
    X(POP_BASE_POINTER)                                                                                      \
    X(NO_OPERATION)                                                                                          \
    X(LOAD_LOAD)                                                                                             \
    X(LOAD_PUSH_INT)                                                                                         \
    X(STORE_POP)                                                                                             \
    X(LESS_JUMP_IF_ZERO)                                                                                     \
    X(LESS_OR_EQUAL_JUMP_IF_ZERO)                                                                            \
    X(GREATER_JUMP_IF_ZERO)                                                                                  \
    X(GREATER_OR_EQUAL_JUMP_IF_ZERO)                                                                         \
    X(STEP_SP_JUMP)                                                                                            \
    X(ADD_STORE_POP)                                                                                           \
    X(SUBTRACT_STORE_POP)

enum : uint8_t
{
    VMH_DECODE = 0,
    VMH_END,
    VMH_OFF_END,
#define VMX_HANDLER_ENUM(name) VMH_##name,
    VMX_COUNTED_HANDLERS(VMX_HANDLER_ENUM)
#undef VMX_HANDLER_ENUM
        VMH_COUNT
};

// Instructions after which the straight run ends: the next one is reached by a jump, or after a command
// that may have run other scripts.
// The handlers from LOAD_LOAD on run a pair of instructions that compiled code uses most as one step: the
// first, then the second's own handler without a dispatch. Each names the handler of its first instruction.
constexpr std::array<uint8_t, VMH_COUNT> kVmFirstOfPair = []
{
    std::array<uint8_t, VMH_COUNT> first{};
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = uint8_t(i);
    first[VMH_LOAD_LOAD] = VMH_LOAD_SP1;
    first[VMH_LOAD_PUSH_INT] = VMH_LOAD_SP1;
    first[VMH_STORE_POP] = VMH_STORE_SP1;
    first[VMH_LESS_JUMP_IF_ZERO] = VMH_LESS_INT;
    first[VMH_LESS_OR_EQUAL_JUMP_IF_ZERO] = VMH_LESS_OR_EQUAL_INT;
    first[VMH_GREATER_JUMP_IF_ZERO] = VMH_GREATER_INT;
    first[VMH_GREATER_OR_EQUAL_JUMP_IF_ZERO] = VMH_GREATER_OR_EQUAL_INT;
    first[VMH_STEP_SP_JUMP] = VMH_STEP_SP;
    first[VMH_ADD_STORE_POP] = VMH_ADD_INT;
    first[VMH_SUBTRACT_STORE_POP] = VMH_SUBTRACT_INT;
    return first;
}();

// The handler of a pair that starts with the single handler `first` and goes on with an entry whose handler
// is `next`; `first` when the two do not pair. An int sum or difference pairs with a store that is itself
// paired with its pop, so that the end of an assignment runs as one step.
uint8_t VmPairHandler(uint8_t first, uint8_t next)
{
    const uint8_t second = kVmFirstOfPair[next];
    const auto pairs = [&](uint8_t withSecond, uint8_t pair) { return second == withSecond ? pair : first; };
    switch (first)
    {
    case VMH_LOAD_SP1:
        return second == VMH_LOAD_SP1 ? uint8_t(VMH_LOAD_LOAD) : pairs(VMH_PUSH_INT, VMH_LOAD_PUSH_INT);
    case VMH_STORE_SP1:
        return pairs(VMH_MOVE_STACK_POINTER, VMH_STORE_POP);
    case VMH_LESS_INT:
        return pairs(VMH_JUMP_IF_ZERO, VMH_LESS_JUMP_IF_ZERO);
    case VMH_LESS_OR_EQUAL_INT:
        return pairs(VMH_JUMP_IF_ZERO, VMH_LESS_OR_EQUAL_JUMP_IF_ZERO);
    case VMH_GREATER_INT:
        return pairs(VMH_JUMP_IF_ZERO, VMH_GREATER_JUMP_IF_ZERO);
    case VMH_GREATER_OR_EQUAL_INT:
        return pairs(VMH_JUMP_IF_ZERO, VMH_GREATER_OR_EQUAL_JUMP_IF_ZERO);
    case VMH_STEP_SP:
        return pairs(VMH_JUMP, VMH_STEP_SP_JUMP);
    case VMH_ADD_INT:
        return next == VMH_STORE_POP ? uint8_t(VMH_ADD_STORE_POP) : first;
    case VMH_SUBTRACT_INT:
        return next == VMH_STORE_POP ? uint8_t(VMH_SUBTRACT_STORE_POP) : first;
    default:
        return first;
    }
}

bool VmEndsRun(uint8_t handler)
{
    switch (handler)
    {
    case VMH_FAIL:
    case VMH_CALL_COMMAND:
    case VMH_JUMP:
    case VMH_CALL_SUBROUTINE:
    case VMH_JUMP_IF_ZERO:
    case VMH_JUMP_IF_NOT_ZERO:
    case VMH_RETURN:
        return true;
    default:
        return false;
    }
}
} // namespace

void CVirtualMachine::PrepareProgram(std::vector<DecodedInstruction>& table, int32_t codeSize)
{
    // Entry i stands for address i - 1: entry 0 is address -1, and the entries of the code's last byte
    // and of the address just past the code are the end of the code.
    table.assign(size_t(codeSize) + 2, DecodedInstruction{});
    table[0].handler = VMH_END;
    for (int32_t i = std::max(1, codeSize); i <= codeSize + 1; ++i)
        table[size_t(i)].handler = VMH_OFF_END;
}

void CVirtualMachine::DecodeRun(DecodedInstruction* pTable, int32_t address, const uint8_t* pCode,
                                int32_t codeSize)
{
    std::vector<int32_t>& run = m_aDecodeScratch;
    run.clear();
    int32_t ip = address;
    // An entry that is not decoded lies before the code's last byte, and a decoded instruction fits in the
    // code, so the walk stays inside the table.
    while (pTable[ip + 1].handler == VMH_DECODE)
    {
        DecodedInstruction& d = pTable[ip + 1];
        const uint8_t* p = pCode + ip;
        const uint8_t opcode = p[0];
        const uint8_t type = p[1];
        // Bytes of code from this instruction on: every operand must lie inside them.
        const int64_t room = int64_t(codeSize) - ip;
        d.type = type;
        d.length = 2;
        d.a = 0;
        d.b = 0;
        uint8_t handler = VMH_FAIL;
        int32_t failure = 0;
        switch (opcode)
        {
        case OP_STORE_TO_STACK:
        case OP_STORE_TO_BASE:
        case OP_LOAD_FROM_STACK:
        case OP_LOAD_FROM_BASE:
        {
            if (room < 8)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            const int32_t count = ReadS16(p + 6) >> 2;
            if (count < 0)
            {
                failure = VM_ERROR_POP_FAILED;
                break;
            }
            // One cell is what compiled code mostly moves.
            handler = opcode == OP_STORE_TO_STACK    ? (count == 1 ? VMH_STORE_SP1 : VMH_STORE_SP)
                      : opcode == OP_STORE_TO_BASE   ? VMH_STORE_BP
                      : opcode == OP_LOAD_FROM_STACK ? (count == 1 ? VMH_LOAD_SP1 : VMH_LOAD_SP)
                                                     : (count == 1 ? VMH_LOAD_BP1 : VMH_LOAD_BP);
            d.a = VmCellDelta(ReadS32(p + 2));
            d.b = count;
            d.length = 8;
            break;
        }
        case OP_PUSH_DEFAULT:
            // Ints, floats and objects push their defaults here; strings and structures allocate.
            if (type == VM_CELL_INT)
                handler = VMH_PUSH_INT;
            else if (type == VM_CELL_FLOAT)
                handler = VMH_PUSH_FLOAT;
            else if (type == VM_CELL_OBJECT)
                handler = VMH_PUSH_OBJECT;
            else if (type == VM_CELL_STRING || (type >= VM_CELL_STRUCTURE && type <= VM_CELL_STRUCTURE_LAST))
                handler = VMH_GENERIC;
            else
                failure = VM_ERROR_BAD_TYPE;
            break;
        case OP_PUSH_CONSTANT:
            switch (type)
            {
            case VM_CELL_INT:
            case VM_CELL_FLOAT:
            case VM_CELL_OBJECT:
                if (room < 6)
                {
                    failure = VM_ERROR_BAD_ADDRESS;
                    break;
                }
                handler = type == VM_CELL_INT     ? VMH_PUSH_INT
                          : type == VM_CELL_FLOAT ? VMH_PUSH_FLOAT
                                                  : VMH_PUSH_OBJECT;
                // A float keeps its bits; object 0 is the caller, any other constant no object.
                d.a = type == VM_CELL_OBJECT ? (ReadS32(p + 2) == 0 ? 1 : 0) : ReadS32(p + 2);
                d.length = 6;
                break;
            case VM_CELL_STRING:
            {
                const int32_t textLength = room < 4 ? -1 : ReadS16(p + 2);
                if (textLength < 0 || room < 4 + int64_t(textLength))
                {
                    failure = VM_ERROR_BAD_ADDRESS;
                    break;
                }
                handler = VMH_GENERIC;
                d.length = uint16_t(4 + textLength);
                break;
            }
            default:
                failure = VM_ERROR_BAD_TYPE;
                break;
            }
            break;
        case OP_CALL_COMMAND:
            if (room < 5)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            handler = VMH_CALL_COMMAND;
            d.a = ReadS16(p + 2);
            d.b = p[4];
            d.length = 5;
            break;
        case OP_LOGICAL_AND:
        case OP_LOGICAL_OR:
        case OP_BITWISE_OR:
        case OP_BITWISE_XOR:
        case OP_BITWISE_AND:
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT_MAGNITUDE:
        case OP_SHIFT_RIGHT_ARITHMETIC:
        case OP_MODULO:
            if (type != TYPE_INT_INT)
            {
                failure = VM_ERROR_BAD_TYPE;
                break;
            }
            handler = opcode == OP_LOGICAL_AND              ? VMH_LOGICAL_AND
                      : opcode == OP_LOGICAL_OR             ? VMH_LOGICAL_OR
                      : opcode == OP_BITWISE_OR             ? VMH_BITWISE_OR
                      : opcode == OP_BITWISE_XOR            ? VMH_BITWISE_XOR
                      : opcode == OP_BITWISE_AND            ? VMH_BITWISE_AND
                      : opcode == OP_SHIFT_LEFT             ? VMH_SHIFT_LEFT
                      : opcode == OP_SHIFT_RIGHT_MAGNITUDE  ? VMH_SHIFT_RIGHT_MAGNITUDE
                      : opcode == OP_SHIFT_RIGHT_ARITHMETIC ? VMH_SHIFT_RIGHT_ARITHMETIC
                                                            : VMH_MODULO;
            break;
        case OP_EQUAL:
        case OP_NOT_EQUAL:
            if (!((type >= TYPE_INT_INT && type <= TYPE_STRUCTURE_SIZED) ||
                  (type >= TYPE_STRUCTURE_PAIR && type <= TYPE_STRUCTURE_PAIR_LAST)))
            {
                failure = VM_ERROR_BAD_TYPE;
                break;
            }
            if (type == TYPE_STRUCTURE_SIZED)
            {
                if (room < 4)
                {
                    failure = VM_ERROR_BAD_ADDRESS;
                    break;
                }
                handler = VMH_GENERIC;
                d.length = 4;
                break;
            }
            // One cell against one: plain cells compare here, strings and structures in the generic step.
            handler = opcode == OP_EQUAL ? VMH_EQUAL_INT : VMH_NOT_EQUAL_INT;
            break;
        case OP_GREATER_OR_EQUAL:
        case OP_GREATER:
        case OP_LESS:
        case OP_LESS_OR_EQUAL:
            if (type == TYPE_INT_INT)
                handler = opcode == OP_GREATER_OR_EQUAL ? VMH_GREATER_OR_EQUAL_INT
                          : opcode == OP_GREATER        ? VMH_GREATER_INT
                          : opcode == OP_LESS           ? VMH_LESS_INT
                                                        : VMH_LESS_OR_EQUAL_INT;
            else if (type == TYPE_FLOAT_FLOAT)
                handler = VMH_GENERIC;
            else
                failure = VM_ERROR_BAD_TYPE;
            break;
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_MULTIPLY:
        case OP_DIVIDE:
            if (type == TYPE_INT_INT)
                handler = opcode == OP_ADD        ? VMH_ADD_INT
                          : opcode == OP_SUBTRACT ? VMH_SUBTRACT_INT
                          : opcode == OP_MULTIPLY ? VMH_MULTIPLY_INT
                                                  : VMH_DIVIDE_INT;
            else if ((type == TYPE_STRING_STRING && opcode == OP_ADD) || KindsOf(opcode, type).left != 0)
                handler = VMH_GENERIC;
            else
                failure = VM_ERROR_BAD_TYPE;
            break;
        case OP_NEGATE:
        case OP_COMPLEMENT:
        case OP_LOGICAL_NOT:
            if (opcode == OP_NEGATE && type == VM_CELL_FLOAT)
                handler = VMH_GENERIC;
            else if (type != VM_CELL_INT)
                failure = VM_ERROR_BAD_TYPE;
            else
                handler = opcode == OP_NEGATE       ? VMH_NEGATE_INT
                          : opcode == OP_COMPLEMENT ? VMH_COMPLEMENT
                                                    : VMH_LOGICAL_NOT;
            break;
        case OP_MOVE_STACK_POINTER:
            if (room < 6)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            handler = VMH_MOVE_STACK_POINTER;
            d.a = VmCellDelta(ReadS32(p + 2));
            d.length = 6;
            break;
        case OP_MARK_RESUME_POINT:
            handler = VMH_MARK_RESUME_POINT;
            break;
        case OP_MARK_RESUME_POINT_SIZED:
            if (room < 10)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            handler = VMH_MARK_RESUME_POINT;
            d.a = ReadS32(p + 2);
            d.b = ReadS32(p + 6);
            d.length = 10;
            break;
        case OP_JUMP:
        case OP_CALL_SUBROUTINE:
        case OP_JUMP_IF_ZERO:
        case OP_JUMP_IF_NOT_ZERO:
        {
            if (room < 6)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            // Relative jumps count from the jump instruction itself.
            const int64_t target = int64_t(ip) + ReadS32(p + 2);
            if (target < -1 || target > INT32_MAX)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            handler = opcode == OP_JUMP              ? VMH_JUMP
                      : opcode == OP_CALL_SUBROUTINE ? VMH_CALL_SUBROUTINE
                      : opcode == OP_JUMP_IF_ZERO    ? VMH_JUMP_IF_ZERO
                                                     : VMH_JUMP_IF_NOT_ZERO;
            d.a = int32_t(target);
            d.length = 6;
            break;
        }
        case OP_RETURN:
            handler = VMH_RETURN;
            break;
        case OP_KEEP_STACK_RANGE:
        {
            if (room < 8)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            const int32_t total = ReadS16(p + 2) >> 2;
            const int32_t offset = ReadS16(p + 4) >> 2;
            const int32_t keep = ReadS16(p + 6) >> 2;
            if (total < 0 || offset < 0 || keep < 0)
            {
                failure = VM_ERROR_POP_FAILED;
                break;
            }
            // Each count is below 8192.
            handler = VMH_KEEP_STACK_RANGE;
            d.a = total;
            d.b = offset | keep << 16;
            d.length = 8;
            break;
        }
        case OP_DECREMENT_STACK_INT:
        case OP_INCREMENT_STACK_INT:
        case OP_DECREMENT_BASE_INT:
        case OP_INCREMENT_BASE_INT:
            if (room < 6)
            {
                failure = VM_ERROR_BAD_ADDRESS;
                break;
            }
            d.length = 6;
            // Kept on purpose: with another type byte these do nothing, and compiled scripts rely on it.
            if (type != VM_CELL_INT)
            {
                handler = VMH_NO_OPERATION;
                break;
            }
            handler = opcode == OP_DECREMENT_STACK_INT || opcode == OP_INCREMENT_STACK_INT ? VMH_STEP_SP
                                                                                           : VMH_STEP_BP;
            d.a = VmCellDelta(ReadS32(p + 2));
            d.b = opcode == OP_INCREMENT_STACK_INT || opcode == OP_INCREMENT_BASE_INT ? 1 : -1;
            break;
        case OP_PUSH_BASE_POINTER:
            handler = VMH_PUSH_BASE_POINTER;
            break;
        case OP_POP_BASE_POINTER:
            handler = VMH_POP_BASE_POINTER;
            break;
        case OP_NO_OPERATION:
            handler = VMH_NO_OPERATION;
            break;
        default:
            failure = VM_ERROR_BAD_OPCODE;
            break;
        }
        if (handler == VMH_FAIL)
        {
            d.a = failure;
            d.b = 0;
        }
        d.handler = handler;
        run.push_back(ip);
        if (VmEndsRun(handler))
            break;
        ip += d.length;
    }
    // Each entry's run counts itself and what follows it up to the run's end; a run that flows into
    // entries decoded before takes their counts.
    int32_t following = 0;
    for (size_t k = run.size(); k-- > 0;)
    {
        DecodedInstruction& d = pTable[run[k] + 1];
        if (k + 1 == run.size())
            following = VmEndsRun(d.handler) ? 0 : pTable[run[k] + d.length + 1].run;
        d.run = 1 + following;
        following = d.run;
    }
    // Pairs, from the run's end back so that each instruction sees whether the next one starts a pair: the
    // second keeps its own handler for a jump that lands on it, and a run that goes instruction by
    // instruction runs the first alone.
    for (size_t k = run.size(); k-- > 0;)
    {
        DecodedInstruction& d = pTable[run[k] + 1];
        if (!VmEndsRun(d.handler))
            d.handler = VmPairHandler(d.handler, pTable[run[k] + d.length + 1].handler);
    }
}

int32_t CVirtualMachine::RunByteCode(int32_t& address, const uint8_t* pCode, int32_t codeSize,
                                     const CScriptStepping* pStepping)
{
    if (pCode == nullptr || codeSize < 0)
    {
        pCode = nullptr;
        codeSize = 0;
    }
    // The running level's own code (a debugger stepping it) shares the level's table.
    if (m_nLevel >= 0 && m_abProgramReady[m_nLevel] && pCode != nullptr &&
        pCode == m_aLevel[m_nLevel].m_aCode.data() && codeSize == m_aLevel[m_nLevel].GetCodeSize())
        return Execute(address, pCode, codeSize, m_aProgram[m_nLevel].data(), pStepping);
    std::vector<DecodedInstruction> program;
    PrepareProgram(program, codeSize);
    return Execute(address, pCode, codeSize, program.data(), pStepping);
}

// A plain cell (int, float, object) is copied by its 32 bits: a whole-cell copy would read 8 bytes just
// written as 4, which the processor cannot forward from the store.
//
// The loop keeps the stack pointer, base pointer, return depth and instruction count in locals: the cells'
// values are ints too, so the compiler could not keep the members in registers across a cell write. Any call
// that may touch the machine writes them back first (VMX_SPILL) and reads them again after (VMX_RELOAD).
#define VMX_SPILL()                                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        stack.m_nStackPointer = sp;                                                                          \
        stack.m_nBasePointer = bp;                                                                           \
        m_nReturnDepth = depth;                                                                              \
    } while (0)
#define VMX_RELOAD()                                                                                         \
    do                                                                                                       \
    {                                                                                                        \
        sp = stack.m_nStackPointer;                                                                          \
        bp = stack.m_nBasePointer;                                                                           \
        capacity = stack.m_nTotalSize;                                                                       \
        types = stack.m_pTypes;                                                                              \
        values = stack.m_pValues;                                                                            \
        depth = m_nReturnDepth;                                                                              \
    } while (0)
// The address of the current entry.
#define VMX_IP() int32_t(e - pTable - 1)
// On to the next instruction of the same straight run.
#define VMX_NEXT(len)                                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        e += (len);                                                                                          \
        goto* dispatch[e->handler];                                                                          \
    } while (0)
// The current instruction fails with `code`.
#define VMX_FAIL(code)                                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        result = (code);                                                                                     \
        goto L_EXIT_COUNTED;                                                                                 \
    } while (0)
// Room for one more cell.
#define VMX_RESERVE()                                                                                        \
    do                                                                                                       \
    {                                                                                                        \
        if (sp >= capacity)                                                                                  \
        {                                                                                                    \
            VMX_SPILL();                                                                                     \
            const bool grown = stack.Grow();                                                                 \
            VMX_RELOAD();                                                                                    \
            if (!grown)                                                                                      \
                VMX_FAIL(VM_ERROR_PUSH_FAILED);                                                              \
        }                                                                                                    \
    } while (0)
// Releases the cells from the top down to newSP (strings freed, structures destroyed).
#define VMX_DROP_TO(newSP)                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        const int32_t dropTo = (newSP);                                                                      \
        for (int32_t i = sp - 1; i >= dropTo; --i)                                                           \
        {                                                                                                    \
            if (VmOwningCell(types[i]))                                                                      \
            {                                                                                                \
                VMX_SPILL();                                                                                 \
                stack.ReleaseCell(i);                                                                        \
                VMX_RELOAD();                                                                                \
            }                                                                                                \
        }                                                                                                    \
        sp = dropTo;                                                                                         \
    } while (0)
// Copies cell `from` over cell `to` (below the top), deeply when either owns something.
#define VMX_COPY_CELL(from, to)                                                                              \
    do                                                                                                       \
    {                                                                                                        \
        const int32_t source = (from);                                                                       \
        const int32_t destination = (to);                                                                    \
        if (!VmOwningCell(types[source]) && !VmOwningCell(types[destination]))                               \
        {                                                                                                    \
            types[destination] = types[source];                                                              \
            values[destination].m_nObject = values[source].m_nObject;                                        \
        }                                                                                                    \
        else                                                                                                 \
        {                                                                                                    \
            VMX_SPILL();                                                                                     \
            const int copied = stack.CopyCell(source, destination);                                          \
            VMX_RELOAD();                                                                                    \
            if (copied == 0)                                                                                 \
                VMX_FAIL(VM_ERROR_PUSH_FAILED);                                                              \
        }                                                                                                    \
    } while (0)
// Pops the two int operands (right on top) of an int instruction.
#define VMX_POP_INTS()                                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (sp < 2 || types[sp - 1] != VM_CELL_INT || types[sp - 2] != VM_CELL_INT)                          \
            VMX_FAIL(VM_ERROR_POP_FAILED);                                                                   \
        right = values[sp - 1].m_nInt;                                                                       \
        left = values[sp - 2].m_nInt;                                                                        \
    } while (0)
// Replaces the two operands by the int result (the deeper cell is an int already).
#define VMX_PUT_INT(value)                                                                                   \
    do                                                                                                       \
    {                                                                                                        \
        values[sp - 2].m_nInt = (value);                                                                     \
        sp--;                                                                                                \
    } while (0)
#define VMX_INT_BINARY(name, expression)                                                                     \
    L_##name : VMX_POP_INTS();                                                                               \
    VMX_PUT_INT(expression);                                                                                 \
    VMX_NEXT(2);
#define VMX_LABEL(name) &&L_##name,
#define VMX_CHECKED(name) &&L_CHECKED,

#if defined(__GNUC__) && !defined(__clang__)
// Each handler keeps its own indirect jump: jumps merged into one predict far worse.
#pragma GCC push_options
#pragma GCC optimize("no-gcse", "no-crossjumping")
#endif
int32_t CVirtualMachine::Execute(int32_t& address, const uint8_t* pCode, int32_t codeSize,
                                 DecodedInstruction* pTable, const CScriptStepping* pStepping)
{
    // The handlers, and the same table for a run that goes instruction by instruction: every counted
    // instruction passes the budget and stepping checks first.
    static const void* const kDirect[VMH_COUNT] = {&&L_DECODE, &&L_END, &&L_OFF_END,
                                                   VMX_COUNTED_HANDLERS(VMX_LABEL)};
    static const void* const kChecked[VMH_COUNT] = {&&L_DECODE, &&L_END, &&L_OFF_END,
                                                    VMX_COUNTED_HANDLERS(VMX_CHECKED)};

    // A stepping run stops at the first instruction that starts a line other than the one it started on
    // (stepping over: not inside a call deeper than where it started).
    const bool stepping = pStepping != nullptr && pStepping->m_pInfo != nullptr &&
                          (pStepping->m_bStepInto == 1 || pStepping->m_bStepOver == 1);
    const int32_t startLine = stepping ? pStepping->m_pInfo->FindLine(address, false) : -1;
    const int32_t startDepth = m_nReturnDepth;

    CVirtualMachineStack& stack = m_Stack;
    int32_t sp = 0;
    int32_t bp = 0;
    int32_t capacity = 0;
    uint8_t* types = nullptr;
    CVirtualMachineCell* values = nullptr;
    int32_t depth = 0;
    VMX_RELOAD();
    // Going run by run, `headroom` is what is left of the budget after the runs charged so far; going
    // instruction by instruction, headroom is 0 and `count` is the counter.
    int32_t count = m_nInstructionCount;
    int32_t headroom = stepping ? 0 : kInstructionBudget - count;
    const void* const* dispatch = stepping ? kChecked : kDirect;
    DecodedInstruction* e = pTable;
    int32_t result = 0;
    int32_t target = address;
    int32_t left = 0;
    int32_t right = 0;
    int64_t cell = 0;

    const auto stepStops = [&](int32_t ip)
    {
        if (!stepping)
            return false;
        const int32_t line = pStepping->m_pInfo->FindLine(ip, true);
        return line != -1 && line != startLine && (pStepping->m_bStepInto == 1 || depth <= startDepth);
    };

L_TRANSFER:
    // A new straight run starts at `target`; -1 is entry 0, the end.
    if (uint32_t(target) + 1u > uint32_t(codeSize) + 1u)
    {
        address = target;
        result = stepStops(target) ? 0 : VM_ERROR_BAD_ADDRESS;
        goto L_EXIT;
    }
    e = pTable + (target + 1);
L_BLOCK:
    if (e->run < headroom)
    {
        headroom -= e->run;
        goto* kDirect[e->handler];
    }
    if (dispatch == kDirect)
    {
        // Near the end of the budget the rest of the run goes instruction by instruction.
        count = kInstructionBudget - headroom;
        headroom = 0;
        dispatch = kChecked;
    }
    goto* kChecked[e->handler];

L_CHECKED:
    // One instruction at a time: a pair runs its first alone.
    if (stepStops(VMX_IP()))
    {
        address = VMX_IP();
        result = 0;
        goto L_EXIT;
    }
    if (++count >= kInstructionBudget)
    {
        address = VMX_IP();
        result = VM_ERROR_INSTRUCTION_BUDGET;
        goto L_EXIT;
    }
    goto* kDirect[kVmFirstOfPair[e->handler]];

L_DECODE:
    DecodeRun(pTable, VMX_IP(), pCode, codeSize);
    goto L_BLOCK;

L_END:
    address = -1;
    result = 0;
    goto L_EXIT;

L_OFF_END:
    address = VMX_IP();
    result = stepStops(address) ? 0 : VM_ERROR_BAD_ADDRESS;
    goto L_EXIT;

L_EXIT_COUNTED:
    // The instructions of this run after the failed one never started.
    if (dispatch == kDirect)
        headroom += e->run - 1;
    address = VMX_IP();
L_EXIT:
    if (dispatch == kDirect)
        count = kInstructionBudget - headroom;
    VMX_SPILL();
    m_nInstructionCount = count;
    return result;

L_FAIL:
    VMX_FAIL(e->a);

L_GENERIC:
    VMX_SPILL();
    result = ExecuteGeneric(VMX_IP(), pCode, codeSize);
    VMX_RELOAD();
    if (result != 0)
        goto L_EXIT_COUNTED;
    VMX_NEXT(e->length);

L_STORE_SP1:
{
    // Over a cell below the top; a failure or a copy that appends takes the general path.
    const int32_t to = sp + e->a;
    if (sp < 1 || uint32_t(to) >= uint32_t(sp))
    {
        cell = to;
        goto L_STORE;
    }
    VMX_COPY_CELL(sp - 1, to);
    VMX_NEXT(8);
}

L_STORE_SP:
    cell = int64_t(sp) + e->a;
    goto L_STORE;
L_STORE_BP:
    cell = int64_t(bp) + e->a;
L_STORE:
{
    const int32_t n = e->b;
    if (cell < 0 || cell > sp || n > sp)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    const int32_t from = sp - n;
    const int32_t to = int32_t(cell);
    for (int32_t i = 0; i < n; ++i)
    {
        if (from + i == to + i)
            continue;
        if (to + i == sp)
        {
            // A copy into the cell at the top appends it.
            VMX_RESERVE();
            types[sp] = VM_CELL_INT;
            values[sp].m_nInt = 0;
            sp++;
        }
        VMX_COPY_CELL(from + i, to + i);
    }
    VMX_NEXT(8);
}

L_LOAD_SP1:
    cell = sp + e->a;
    goto L_LOAD1;
L_LOAD_BP1:
    cell = int64_t(bp) + e->a;
L_LOAD1:
    if (cell < 0 || cell >= sp)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    VMX_RESERVE();
    if (VmOwningCell(types[cell]))
    {
        VMX_SPILL();
        const int copied = stack.CopyCell(int32_t(cell), sp);
        VMX_RELOAD();
        if (copied == 0)
            VMX_FAIL(VM_ERROR_PUSH_FAILED);
        VMX_NEXT(8);
    }
    types[sp] = types[cell];
    values[sp].m_nObject = values[cell].m_nObject;
    sp++;
    VMX_NEXT(8);

L_LOAD_SP:
    cell = int64_t(sp) + e->a;
    goto L_LOAD;
L_LOAD_BP:
    cell = int64_t(bp) + e->a;
L_LOAD:
{
    const int32_t n = e->b;
    if (cell < 0 || cell + n > sp)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    const int32_t from = int32_t(cell);
    for (int32_t i = 0; i < n; ++i)
    {
        VMX_RESERVE();
        if (!VmOwningCell(types[from + i]))
        {
            types[sp] = types[from + i];
            values[sp].m_nObject = values[from + i].m_nObject;
            sp++;
        }
        else
        {
            VMX_SPILL();
            const int copied = stack.CopyCell(from + i, sp);
            VMX_RELOAD();
            if (copied == 0)
                VMX_FAIL(VM_ERROR_PUSH_FAILED);
        }
    }
    VMX_NEXT(8);
}

L_PUSH_INT:
    VMX_RESERVE();
    types[sp] = VM_CELL_INT;
    values[sp].m_nInt = e->a;
    sp++;
    VMX_NEXT(e->length);

L_PUSH_FLOAT:
    VMX_RESERVE();
    types[sp] = VM_CELL_FLOAT;
    // The constant's bits, as the code holds them.
    values[sp].m_nObject = uint32_t(e->a);
    sp++;
    VMX_NEXT(e->length);

L_PUSH_OBJECT:
    VMX_RESERVE();
    types[sp] = VM_CELL_OBJECT;
    // Object 0 is the script's caller when it has one; every other constant is no object.
    values[sp].m_nObject =
        e->a == 1 && m_nLevel >= 0 && m_aCallerValid[m_nLevel] == 1 ? m_aCallerId[m_nLevel] : 0xFFFFFFFFu;
    sp++;
    VMX_NEXT(e->length);

L_CALL_COMMAND:
    if (m_pCommands == nullptr)
        VMX_FAIL(VM_ERROR_NO_IMPLEMENTER);
    // A command ends its run, so the count is exact here; a script it runs counts on from it.
    VMX_SPILL();
    m_nInstructionCount = dispatch == kDirect ? kInstructionBudget - headroom : count;
    result = m_pCommands->RunCommand(e->a, e->b);
    VMX_RELOAD();
    count = m_nInstructionCount;
    if (dispatch == kDirect)
        headroom = kInstructionBudget - count;
    if (result < 0)
        goto L_EXIT_COUNTED;
    e += 5;
    if (m_bDebuggerRequest == 1)
    {
        m_bDebuggerRequest = 0;
        // A run being stepped stops here and the break that steps it goes on.
        if (pStepping != nullptr)
        {
            address = VMX_IP();
            result = 0;
            goto L_EXIT;
        }
        target = VMX_IP();
        VMX_SPILL();
        m_nInstructionCount = count;
        CScriptDebugger::Break(*this, target, pCode, codeSize);
        VMX_RELOAD();
        count = m_nInstructionCount;
        if (dispatch == kDirect)
            headroom = kInstructionBudget - count;
        goto L_TRANSFER;
    }
    goto L_BLOCK;

    VMX_INT_BINARY(LOGICAL_AND, left != 0 && right != 0 ? 1 : 0)
    VMX_INT_BINARY(LOGICAL_OR, left != 0 || right != 0 ? 1 : 0)
    VMX_INT_BINARY(BITWISE_OR, left | right)
    VMX_INT_BINARY(BITWISE_XOR, left ^ right)
    VMX_INT_BINARY(BITWISE_AND, left & right)
    // Shift counts are taken modulo 32, as the processor does.
    VMX_INT_BINARY(SHIFT_LEFT, int32_t(uint32_t(left) << (uint32_t(right) & 31u)))
    // The magnitude is shifted and the sign put back: -5 >> 1 gives -2.
    VMX_INT_BINARY(SHIFT_RIGHT_MAGNITUDE,
                   left >= 0 ? left >> (uint32_t(right) & 31u)
                             : int32_t(0u - ((0u - uint32_t(left)) >> (uint32_t(right) & 31u))))
    VMX_INT_BINARY(SHIFT_RIGHT_ARITHMETIC, left >> (uint32_t(right) & 31u))
    VMX_INT_BINARY(ADD_INT, WrapAdd(left, right))
    VMX_INT_BINARY(SUBTRACT_INT, WrapSubtract(left, right))
    VMX_INT_BINARY(MULTIPLY_INT, WrapMultiply(left, right))
    VMX_INT_BINARY(GREATER_OR_EQUAL_INT, left >= right ? 1 : 0)
    VMX_INT_BINARY(GREATER_INT, left > right ? 1 : 0)
    VMX_INT_BINARY(LESS_INT, left < right ? 1 : 0)
    VMX_INT_BINARY(LESS_OR_EQUAL_INT, left <= right ? 1 : 0)

L_MODULO:
    VMX_POP_INTS();
    if (right == 0)
    {
        // The operands are gone, as a failed division leaves them.
        sp -= 2;
        VMX_FAIL(VM_ERROR_DIVIDE_BY_ZERO);
    }
    // The smallest int modulo -1 would trap: its remainder is 0.
    VMX_PUT_INT(right == -1 ? 0 : left % right);
    VMX_NEXT(2);

L_DIVIDE_INT:
    VMX_POP_INTS();
    if (right == 0)
    {
        sp -= 2;
        VMX_FAIL(VM_ERROR_DIVIDE_BY_ZERO);
    }
    // Truncating division; the smallest int divided by -1 would trap and stays itself.
    VMX_PUT_INT(right == -1 ? WrapSubtract(0, left) : left / right);
    VMX_NEXT(2);

// Ints, floats and objects compare their 32 bits (0.0 and -0.0 differ); anything else, or too few cells,
// takes the generic comparison.
#define VMX_PLAIN_EQUALITY(name, match)                                                                      \
    L_##name : if (sp < 2 || VmOwningCell(types[sp - 1]) || VmOwningCell(types[sp - 2])) goto L_GENERIC;     \
    left = values[sp - 1].m_nObject == values[sp - 2].m_nObject ? 1 : 0;                                     \
    types[sp - 2] = VM_CELL_INT;                                                                             \
    values[sp - 2].m_nInt = left == (match) ? 1 : 0;                                                         \
    sp--;                                                                                                    \
    VMX_NEXT(2);
    VMX_PLAIN_EQUALITY(EQUAL_INT, 1)
    VMX_PLAIN_EQUALITY(NOT_EQUAL_INT, 0)
#undef VMX_PLAIN_EQUALITY

#define VMX_INT_UNARY(name, expression)                                                                      \
    L_##name : if (sp < 1 || types[sp - 1] != VM_CELL_INT) VMX_FAIL(VM_ERROR_POP_FAILED);                    \
    left = values[sp - 1].m_nInt;                                                                            \
    values[sp - 1].m_nInt = (expression);                                                                    \
    VMX_NEXT(2);
    VMX_INT_UNARY(NEGATE_INT, WrapSubtract(0, left))
    VMX_INT_UNARY(COMPLEMENT, ~left)
    VMX_INT_UNARY(LOGICAL_NOT, left == 0 ? 1 : 0)
#undef VMX_INT_UNARY

L_MOVE_STACK_POINTER:
    cell = int64_t(sp) + e->a;
    if (cell < 0)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    // A target at or above the top changes nothing.
    if (cell < sp)
        VMX_DROP_TO(int32_t(cell));
    VMX_NEXT(6);

L_MARK_RESUME_POINT:
    if (m_nLevel >= 0)
        m_aResume[m_nLevel] = {VMX_IP() + e->type, e->a, e->b};
    VMX_NEXT(e->length);

L_JUMP:
    target = e->a;
    goto L_TRANSFER;

L_CALL_SUBROUTINE:
    if (depth >= kReturnStackSize)
        VMX_FAIL(VM_ERROR_PUSH_FAILED);
    m_aReturnAddress[depth++] = VMX_IP() + 6;
    target = e->a;
    goto L_TRANSFER;

L_JUMP_IF_ZERO:
    if (sp < 1 || types[sp - 1] != VM_CELL_INT)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    sp--;
    if (values[sp].m_nInt == 0)
    {
        target = e->a;
        goto L_TRANSFER;
    }
    e += 6;
    goto L_BLOCK;

L_JUMP_IF_NOT_ZERO:
    if (sp < 1 || types[sp - 1] != VM_CELL_INT)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    sp--;
    if (values[sp].m_nInt != 0)
    {
        target = e->a;
        goto L_TRANSFER;
    }
    e += 6;
    goto L_BLOCK;

L_RETURN:
    if (depth <= 0)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    target = m_aReturnAddress[--depth];
    goto L_TRANSFER;

L_KEEP_STACK_RANGE:
{
    // Of the top `total` cells keep the `keep` cells that start `offset` cells above their bottom.
    const int32_t total = e->a;
    const int32_t offset = e->b & 0xFFFF;
    const int32_t keep = e->b >> 16;
    if (total > sp || offset + keep > sp)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    if (offset + keep < total)
        VMX_DROP_TO(sp - total + offset + keep);
    if (offset > 0)
    {
        const int32_t top = sp;
        for (int32_t j = top - offset - keep; j < top - offset; ++j)
            VMX_COPY_CELL(j + offset, j);
        VMX_DROP_TO(top - offset);
    }
    VMX_NEXT(8);
}

L_STEP_SP:
    cell = int64_t(sp) + e->a;
    goto L_STEP;
L_STEP_BP:
    cell = int64_t(bp) + e->a;
L_STEP:
    if (cell < 0 || cell >= sp)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    // Only an int cell steps; ints wrap at 32 bits.
    if (types[cell] == VM_CELL_INT)
        values[cell].m_nInt = WrapAdd(values[cell].m_nInt, e->b);
    VMX_NEXT(6);

L_PUSH_BASE_POINTER:
    VMX_RESERVE();
    types[sp] = VM_CELL_INT;
    values[sp].m_nInt = bp;
    bp = sp;
    sp++;
    VMX_NEXT(2);

L_POP_BASE_POINTER:
    if (sp < 1 || types[sp - 1] != VM_CELL_INT)
        VMX_FAIL(VM_ERROR_POP_FAILED);
    bp = values[--sp].m_nInt;
    VMX_NEXT(2);

L_NO_OPERATION:
    VMX_NEXT(e->length);

    // Pairs: the first's common case here, anything else through its own handler; then the second's
    // handler, reached by a plain jump.
// A load of a plain cell with room for two more cells; anything else through the load's own handler.
#define VMX_LOAD_PLAIN_WITH_ROOM_FOR_TWO()                                                                   \
    cell = sp + e->a;                                                                                        \
    if (cell < 0 || cell >= sp || sp + 1 >= capacity || VmOwningCell(types[cell]))                           \
        goto L_LOAD_SP1;                                                                                     \
    types[sp] = types[cell];                                                                                 \
    values[sp].m_nObject = values[cell].m_nObject;                                                           \
    sp++;                                                                                                    \
    e += 8;

L_LOAD_LOAD:
    VMX_LOAD_PLAIN_WITH_ROOM_FOR_TWO()
    cell = sp + e->a;
    if (cell < 0 || cell >= sp || VmOwningCell(types[cell]))
        goto L_LOAD_SP1;
    types[sp] = types[cell];
    values[sp].m_nObject = values[cell].m_nObject;
    sp++;
    VMX_NEXT(8);

L_LOAD_PUSH_INT:
    VMX_LOAD_PLAIN_WITH_ROOM_FOR_TWO()
    types[sp] = VM_CELL_INT;
    values[sp].m_nInt = e->a;
    sp++;
    VMX_NEXT(e->length);
#undef VMX_LOAD_PLAIN_WITH_ROOM_FOR_TWO

// An int sum or difference, then the store of it and the pop.
#define VMX_INT_THEN_STORE_POP(name, expression)                                                             \
    L_##name:                                                                                                \
    VMX_POP_INTS();                                                                                          \
    VMX_PUT_INT(expression);                                                                                 \
    e += 2;                                                                                                  \
    goto L_STORE_POP;
    VMX_INT_THEN_STORE_POP(ADD_STORE_POP, WrapAdd(left, right))
    VMX_INT_THEN_STORE_POP(SUBTRACT_STORE_POP, WrapSubtract(left, right))
#undef VMX_INT_THEN_STORE_POP

// A loop's step of its counter and the jump back.
L_STEP_SP_JUMP:
    cell = sp + e->a;
    if (cell < 0 || cell >= sp)
        goto L_STEP_SP;
    if (types[cell] == VM_CELL_INT)
        values[cell].m_nInt = WrapAdd(values[cell].m_nInt, e->b);
    target = e[6].a;
    goto L_TRANSFER;

L_STORE_POP:
{
    const int32_t to = sp + e->a;
    if (sp < 1 || uint32_t(to) >= uint32_t(sp) || VmOwningCell(types[sp - 1]) || VmOwningCell(types[to]))
        goto L_STORE_SP1;
    types[to] = types[sp - 1];
    values[to].m_nObject = values[sp - 1].m_nObject;
    e += 8;
    // The pop of the one cell just stored, a plain one, releases nothing.
    if (e->a == -1)
    {
        sp--;
        VMX_NEXT(6);
    }
    goto L_MOVE_STACK_POINTER;
}

// A comparison of two ints and the JumpIfZero that pops its answer.
#define VMX_COMPARE_JUMP_IF_ZERO(name, single, test)                                                         \
    L_##name : if (sp < 2 || types[sp - 1] != VM_CELL_INT || types[sp - 2] != VM_CELL_INT) goto L_##single;  \
    right = values[sp - 1].m_nInt;                                                                           \
    left = values[sp - 2].m_nInt;                                                                            \
    sp -= 2;                                                                                                 \
    if (!(test))                                                                                             \
    {                                                                                                        \
        target = e[2].a;                                                                                     \
        goto L_TRANSFER;                                                                                     \
    }                                                                                                        \
    e += 8;                                                                                                  \
    goto L_BLOCK;
    VMX_COMPARE_JUMP_IF_ZERO(LESS_JUMP_IF_ZERO, LESS_INT, left < right)
    VMX_COMPARE_JUMP_IF_ZERO(LESS_OR_EQUAL_JUMP_IF_ZERO, LESS_OR_EQUAL_INT, left <= right)
    VMX_COMPARE_JUMP_IF_ZERO(GREATER_JUMP_IF_ZERO, GREATER_INT, left > right)
    VMX_COMPARE_JUMP_IF_ZERO(GREATER_OR_EQUAL_JUMP_IF_ZERO, GREATER_OR_EQUAL_INT, left >= right)
#undef VMX_COMPARE_JUMP_IF_ZERO
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

#undef VMX_SPILL
#undef VMX_RELOAD
#undef VMX_IP
#undef VMX_NEXT
#undef VMX_FAIL
#undef VMX_RESERVE
#undef VMX_DROP_TO
#undef VMX_COPY_CELL
#undef VMX_POP_INTS
#undef VMX_PUT_INT
#undef VMX_INT_BINARY
#undef VMX_LABEL
#undef VMX_CHECKED
#undef VMX_COUNTED_HANDLERS

int32_t CVirtualMachine::ExecuteGeneric(int32_t ip, const uint8_t* pCode, int32_t codeSize)
{
    // The decoder has checked the type byte and that the instruction fits in the code.
    const uint8_t* p = pCode + ip;
    const uint8_t opcode = p[0];
    const uint8_t type = p[1];
    const int64_t room = int64_t(codeSize) - ip;
    CVirtualMachineStack& stack = m_Stack;

    const auto popNumber = [this](char kind, CNumber& number)
    {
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

    switch (opcode)
    {
    case OP_PUSH_DEFAULT:
        if (type >= VM_CELL_INT && type <= VM_CELL_OBJECT)
            return stack.AddDefaultCell(type) == 0 ? VM_ERROR_PUSH_FAILED : 0;
        if (m_pCommands == nullptr || stack.AddDefaultCell(type) == 0)
            return VM_ERROR_PUSH_FAILED;
        stack.m_pValues[stack.m_nStackPointer - 1].m_pStructure =
            m_pCommands->CreateGameDefinedStructure(type - VM_CELL_STRUCTURE);
        return 0;
    case OP_PUSH_CONSTANT:
    {
        const int32_t textLength = ReadS16(p + 2);
        if (textLength < 0 || room < 4 + int64_t(textLength))
            return VM_ERROR_BAD_ADDRESS;
        // The text ends at its length or at a zero byte, whichever comes first.
        const char* text = reinterpret_cast<const char*>(p + 4);
        const void* zero = std::memchr(text, 0, size_t(textLength));
        const int32_t used = zero ? int32_t(static_cast<const char*>(zero) - text) : textLength;
        return PushString(CQorString(text, used)) == 0 ? VM_ERROR_PUSH_FAILED : 0;
    }
    case OP_EQUAL:
    case OP_NOT_EQUAL:
    {
        const bool sized = type == TYPE_STRUCTURE_SIZED;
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
            if (otherType != cellType &&
                (owning || otherType == VM_CELL_STRING || otherType >= VM_CELL_STRUCTURE))
                equal = false;
            else if (cellType == VM_CELL_STRING)
                equal = StringsEqual(first.m_pString, second.m_pString);
            else if (cellType >= VM_CELL_STRUCTURE)
                equal = m_pCommands->GetEqualGameDefinedStructure(
                            cellType - VM_CELL_STRUCTURE, first.m_pStructure, second.m_pStructure) != 0;
            else
                // Ints, floats and objects compare their 32 bits: 0.0 and -0.0 differ.
                equal = first.m_nObject == second.m_nObject;
        }
        if (count > 0)
            stack.SetStackPointer(sp - 2 * count);
        return PushInteger((opcode == OP_EQUAL) == equal ? 1 : 0) == 0 ? VM_ERROR_PUSH_FAILED : 0;
    }
    case OP_GREATER_OR_EQUAL:
    case OP_GREATER:
    case OP_LESS:
    case OP_LESS_OR_EQUAL:
    {
        float left = 0.0f;
        float right = 0.0f;
        if (PopFloat(right) == 0 || PopFloat(left) == 0)
            return VM_ERROR_POP_FAILED;
        // IEEE comparison: anything with a NaN is false.
        const bool result = opcode == OP_GREATER_OR_EQUAL ? left >= right
                            : opcode == OP_GREATER        ? left > right
                            : opcode == OP_LESS           ? left < right
                                                          : left <= right;
        PushInteger(result ? 1 : 0);
        return 0;
    }
    case OP_NEGATE:
    {
        float value = 0.0f;
        if (PopFloat(value) == 0)
            return VM_ERROR_POP_FAILED;
        PushFloat(-value);
        return 0;
    }
    default:
        break;
    }

    // Add, Subtract, Multiply and Divide of strings, floats and vectors.
    if (type == TYPE_STRING_STRING)
    {
        CQorString right;
        CQorString left;
        if (PopString(right) == 0 || PopString(left) == 0)
            return VM_ERROR_POP_FAILED;
        return PushString(left + right) == 0 ? VM_ERROR_PUSH_FAILED : 0;
    }
    const COperandKinds kinds = KindsOf(opcode, type);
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
    return 0;
}

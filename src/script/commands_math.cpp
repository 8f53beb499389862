// Strings, math, vectors, conversions and random numbers: commands that touch no game object. Each pops its
// arguments, computes and pushes one result.
#include "script/commands.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorstring.h"
#include "base/qortlktable.h"
#include "base/vectormath.h"
#include "combat/rules.h"
#include "frontend/namegenerator.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "platform/win32/system.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachinecommands.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

// Kept in a named namespace: the unity build joins this file with the other theme files.
namespace mathcommands
{

enum : int32_t
{
    CMD_RANDOM = 0,
    CMD_GET_STRING_LENGTH = 59,
    CMD_GET_STRING_UPPER_CASE = 60,
    CMD_GET_STRING_LOWER_CASE = 61,
    CMD_GET_STRING_RIGHT = 62,
    CMD_GET_STRING_LEFT = 63,
    CMD_INSERT_STRING = 64,
    CMD_GET_SUB_STRING = 65,
    CMD_FLOAT_ABS = 67,
    CMD_COS = 68,
    CMD_SIN = 69,
    CMD_TAN = 70,
    CMD_ARC_COS = 71,
    CMD_ARC_SIN = 72,
    CMD_ARC_TAN = 73,
    CMD_LOG = 74,
    CMD_POW = 75,
    CMD_SQRT = 76,
    CMD_INT_ABS = 77,
    CMD_INT_TO_STRING = 92,
    CMD_ROLL_D2 = 95,
    CMD_ROLL_D100 = 103,
    CMD_GET_VECTOR_LENGTH = 104,
    CMD_SIX_SECOND_STEPS_TO_SECONDS = 121,
    CMD_GAME_HOURS_TO_SECONDS = 122,
    CMD_MINUTES_TO_SECONDS = 123,
    CMD_NORMALIZE_VECTOR = 137,
    CMD_MAKE_VECTOR = 142,
    CMD_ANGLE_TO_VECTOR = 144,
    CMD_VECTOR_TO_ANGLE = 145,
    CMD_INT_TO_FLOAT = 230,
    CMD_STRING_TO_INT = 232,
    CMD_STRING_TO_FLOAT = 233,
    CMD_GET_STRING_BY_STR_REF = 239,
    CMD_RANDOM_NAME = 249,
    CMD_OBJECT_TO_STRING = 272,
    CMD_INT_TO_HEX_STRING = 396,
    CMD_GET_SYSTEM_TIME_STAMP = 1047,
};

// Degrees in, degrees out: the two factors scripts have always been converted with.
constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29578;
// AngleToVector converts with the shorter factor.
constexpr double kAngleToVectorFactor = 0.017453292;

int32_t PushReal(CVirtualMachine& vm, float value)
{
    return vm.PushFloat(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushText(CVirtualMachine& vm, const CQorString& value)
{
    return vm.PushString(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushVec(CVirtualMachine& vm, const Vector& value)
{
    return vm.PushVector(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// One draw of the program's shared generator; 0 before the base services exist.
int32_t Draw()
{
    return g_pQorBase != nullptr ? g_pQorBase->Random() : 0;
}

// ---- Strings

// Commands 59 to 65: the string operations.
int32_t ExecuteCommandStringOperation(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString text;
    if (vm.PopString(text) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_GET_STRING_LENGTH:
        return PushInt(vm, text.GetLength());
    case CMD_GET_STRING_UPPER_CASE:
        return PushText(vm, text.UpperCase());
    case CMD_GET_STRING_LOWER_CASE:
        return PushText(vm, text.LowerCase());
    case CMD_GET_STRING_RIGHT:
    case CMD_GET_STRING_LEFT:
    {
        int32_t count = 0;
        if (vm.PopInteger(count) == 0)
            return VM_ERROR_POP_FAILED;
        return PushText(vm, command == CMD_GET_STRING_LEFT ? text.Left(count) : text.Right(count));
    }
    case CMD_INSERT_STRING:
    {
        CQorString inserted;
        int32_t position = 0;
        if (vm.PopString(inserted) == 0 || vm.PopInteger(position) == 0)
            return VM_ERROR_POP_FAILED;
        text.Insert(inserted, position);
        return PushText(vm, text);
    }
    default:
    {
        int32_t start = 0;
        int32_t count = 0;
        if (vm.PopInteger(start) == 0 || vm.PopInteger(count) == 0)
            return VM_ERROR_POP_FAILED;
        return PushText(vm, text.SubString(start, count));
    }
    }
}

// Commands 92, 396 (int) and 272 (object): the value as text.
int32_t ExecuteCommandNumberToString(CVirtualMachineCommands& commands, int32_t command,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString text;
    if (command == CMD_OBJECT_TO_STRING)
    {
        uint32_t objectId = 0;
        if (vm.PopObject(objectId) == 0)
            return VM_ERROR_POP_FAILED;
        text.Format("%x", objectId);
    }
    else
    {
        int32_t value = 0;
        if (vm.PopInteger(value) == 0)
            return VM_ERROR_POP_FAILED;
        if (command == CMD_INT_TO_HEX_STRING)
            text.Format("0x%08x", uint32_t(value));
        else
            text.Format("%i", value);
    }
    return PushText(vm, text);
}

// Command 230: (int) -> the value as a float.
int32_t ExecuteCommandIntToFloat(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    return PushReal(vm, float(value));
}

// Commands 232 and 233: the number at the start of the text, 0 when it begins with none.
int32_t ExecuteCommandStringToNumber(CVirtualMachineCommands& commands, int32_t command,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString text;
    if (vm.PopString(text) == 0)
        return VM_ERROR_POP_FAILED;
    if (command == CMD_STRING_TO_INT)
    {
        // Parsed wide and clamped to 32 bits, as the run-time's conversion saturates.
        const long long value = std::strtoll(text.CStr(), nullptr, 10);
        const int32_t clamped = value > INT32_MAX   ? INT32_MAX
                                : value < INT32_MIN ? INT32_MIN
                                                    : int32_t(value);
        return PushInt(vm, clamped);
    }
    return PushReal(vm, float(std::strtod(text.CStr(), nullptr)));
}

// Command 239: (int strref) -> the talk-table text. Fetched for gender 0 while the table's own gender is
// kept: every later fetch still reads the forms of the gender its caller chose.
int32_t ExecuteCommandGetStringByStrRef(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t strRef = 0;
    if (vm.PopInteger(strRef) == 0)
        return VM_ERROR_POP_FAILED;
    CQorString text;
    CQorTlkTable* pTable = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (pTable != nullptr)
    {
        const uint8_t gender = pTable->GetGender();
        pTable->FetchString(text, strRef, 1, 0);
        pTable->SetGender(gender);
    }
    return PushText(vm, text);
}

// Command 249: () -> a new random name from a generator made for the call.
int32_t ExecuteCommandRandomName(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CNameGenerator generator;
    return PushText(vm, generator.MakeName(0, 2));
}

// ---- Math

// Commands 67 to 77. Angles in degrees; a value outside a function's domain gives 0.0.
int32_t ExecuteCommandMath(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    if (command == CMD_INT_ABS)
    {
        int32_t value = 0;
        if (vm.PopInteger(value) == 0)
            return VM_ERROR_POP_FAILED;
        // The absolute value of the smallest int is itself, as the processor gives it.
        return PushInt(vm, value < 0 ? int32_t(0u - uint32_t(value)) : value);
    }
    float x = 0.0f;
    float y = 0.0f;
    if (vm.PopFloat(x) == 0 || (command == CMD_POW && vm.PopFloat(y) == 0))
        return VM_ERROR_POP_FAILED;
    const long double lx = x;
    const long double ly = y;
    long double result = 0.0L;
    switch (command)
    {
    case CMD_FLOAT_ABS:
        result = std::fabs(lx);
        break;
    case CMD_COS:
        result = std::cos(lx * kRadiansPerDegree);
        break;
    case CMD_SIN:
        result = std::sin(lx * kRadiansPerDegree);
        break;
    case CMD_TAN:
        result = std::tan(lx * kRadiansPerDegree);
        break;
    case CMD_ARC_COS:
        result = std::fabs(lx) > 1.0L ? 0.0L : std::acos(lx) * kDegreesPerRadian;
        break;
    case CMD_ARC_SIN:
        result = std::fabs(lx) > 1.0L ? 0.0L : std::asin(lx) * kDegreesPerRadian;
        break;
    case CMD_ARC_TAN:
        result = std::atan(lx) * kDegreesPerRadian;
        break;
    case CMD_LOG:
        result = lx <= 0.0L ? 0.0L : std::log(lx);
        break;
    case CMD_POW:
        result = lx == 0.0L && ly < 0.0L ? 0.0L : std::pow(lx, ly);
        break;
    default: // CMD_SQRT
        result = lx <= 0.0L ? 0.0L : std::sqrt(lx);
        break;
    }
    return PushReal(vm, float(result));
}

// Command 0: (int n) -> a draw modulo n; n = 0 counts as 1, and a negative n gives 0 to |n| - 1.
int32_t ExecuteCommandRandom(CVirtualMachineCommands& commands, int32_t /*command*/,
                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t n = 0;
    if (vm.PopInteger(n) == 0)
        return VM_ERROR_POP_FAILED;
    if (n == 0)
        n = 1;
    // The draw is never negative, so the remainder keeps its sign whatever the sign of n.
    return PushInt(vm, Draw() % n);
}

// Commands 95 to 103: (int count) -> the sum of count dice; the command number chooses the sides.
int32_t ExecuteCommandRollDice(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    static constexpr int32_t kSides[] = {2, 3, 4, 6, 8, 10, 12, 20, 100};
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t count = 0;
    if (vm.PopInteger(count) == 0)
        return VM_ERROR_POP_FAILED;
    if (count <= 1)
        count = 1;
    const int32_t sides = kSides[command - CMD_ROLL_D2];
    return PushInt(vm, g_pRules != nullptr ? g_pRules->RollDice(count, sides) : 0);
}

// Command 1047: () -> the low 32 bits of the present system time as a file time.
int32_t ExecuteCommandGetSystemTimeStamp(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    FILETIME now{0, 0};
    GetSystemTimeAsFileTime(&now);
    return PushInt(vm, int32_t(now.dwLowDateTime));
}

// ---- Vectors

// Command 142: (float x, y, z) -> the vector.
int32_t ExecuteCommandMakeVector(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    Vector v;
    if (vm.PopFloat(v.x) == 0 || vm.PopFloat(v.y) == 0 || vm.PopFloat(v.z) == 0)
        return VM_ERROR_POP_FAILED;
    return PushVec(vm, v);
}

// Commands 104, 137 and 145: (vector) -> its length, its unit vector, its heading in degrees.
int32_t ExecuteCommandVectorOperation(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    Vector v;
    if (vm.PopVector(v) == 0)
        return VM_ERROR_POP_FAILED;
    if (command == CMD_GET_VECTOR_LENGTH)
        return PushReal(vm, Vector::Length(v));
    Vector unit;
    if (command == CMD_NORMALIZE_VECTOR)
    {
        if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f)
            return PushVec(vm, Vector{});
        return PushVec(vm, Vector::Normalized(unit, v));
    }
    Vector::Normalized(unit, v);
    // acos of a unit component that rounding pushed past 1 would be NaN.
    const double cosine = unit.x > 1.0f ? 1.0 : unit.x < -1.0f ? -1.0 : double(unit.x);
    double angle = std::acos(cosine) * kDegreesPerRadian;
    if (unit.y < 0.0f)
        angle = 360.0 - angle;
    return PushReal(vm, float(angle));
}

// Command 144: (float degrees) -> (cos, sin, 0).
int32_t ExecuteCommandAngleToVector(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float degrees = 0.0f;
    if (vm.PopFloat(degrees) == 0)
        return VM_ERROR_POP_FAILED;
    const double radians = double(degrees) * kAngleToVectorFactor;
    return PushVec(vm, Vector{float(std::cos(radians)), float(std::sin(radians)), 0.0f});
}

// Commands 121 to 123: (int n) -> seconds in n six-second steps, game hours or minutes.
int32_t ExecuteCommandToSeconds(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t n = 0;
    if (vm.PopInteger(n) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_SIX_SECOND_STEPS_TO_SECONDS:
        return PushReal(vm, float(n) * 6.0f);
    case CMD_GAME_HOURS_TO_SECONDS:
    {
        const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
        // The timer keeps its minutes per hour as a byte.
        const uint8_t minutesPerHour = pTimer != nullptr ? uint8_t(pTimer->m_nMinutesPerHour) : uint8_t(60);
        return PushReal(vm, float(minutesPerHour) * float(n) * 60.0f);
    }
    default:
        return PushReal(vm, float(n) * 60.0f);
    }
}

void Install(CScriptCommandTable& table)
{
    table.Install(CMD_RANDOM, "Random", ExecuteCommandRandom);
    table.Install(CMD_GET_STRING_LENGTH, "GetStringLength", ExecuteCommandStringOperation);
    table.Install(CMD_GET_STRING_UPPER_CASE, "GetStringUpperCase", ExecuteCommandStringOperation);
    table.Install(CMD_GET_STRING_LOWER_CASE, "GetStringLowerCase", ExecuteCommandStringOperation);
    table.Install(CMD_GET_STRING_RIGHT, "GetStringRight", ExecuteCommandStringOperation);
    table.Install(CMD_GET_STRING_LEFT, "GetStringLeft", ExecuteCommandStringOperation);
    table.Install(CMD_INSERT_STRING, "InsertString", ExecuteCommandStringOperation);
    table.Install(CMD_GET_SUB_STRING, "GetSubString", ExecuteCommandStringOperation);
    static constexpr const char* kMathNames[] = {"FloatAbs", "Cos", "Sin", "Tan",  "ArcCos", "ArcSin",
                                                 "ArcTan",   "Log", "Pow", "Sqrt", "IntAbs"};
    for (int32_t i = 0; i <= CMD_INT_ABS - CMD_FLOAT_ABS; ++i)
        table.Install(CMD_FLOAT_ABS + i, kMathNames[i], ExecuteCommandMath);
    static constexpr const char* kDiceNames[] = {"RollD2",  "RollD3",  "RollD4",  "RollD6",  "RollD8",
                                                 "RollD10", "RollD12", "RollD20", "RollD100"};
    for (int32_t i = 0; i <= CMD_ROLL_D100 - CMD_ROLL_D2; ++i)
        table.Install(CMD_ROLL_D2 + i, kDiceNames[i], ExecuteCommandRollDice);
    table.Install(CMD_INT_TO_STRING, "IntToString", ExecuteCommandNumberToString);
    table.Install(CMD_INT_TO_HEX_STRING, "IntToHexString", ExecuteCommandNumberToString);
    table.Install(CMD_OBJECT_TO_STRING, "ObjectToString", ExecuteCommandNumberToString);
    table.Install(CMD_INT_TO_FLOAT, "IntToFloat", ExecuteCommandIntToFloat);
    table.Install(CMD_STRING_TO_INT, "StringToInt", ExecuteCommandStringToNumber);
    table.Install(CMD_STRING_TO_FLOAT, "StringToFloat", ExecuteCommandStringToNumber);
    table.Install(CMD_GET_STRING_BY_STR_REF, "GetStringByStrRef", ExecuteCommandGetStringByStrRef);
    table.Install(CMD_RANDOM_NAME, "RandomName", ExecuteCommandRandomName);
    table.Install(CMD_GET_SYSTEM_TIME_STAMP, "GetSystemTimeStamp", ExecuteCommandGetSystemTimeStamp);
    table.Install(CMD_MAKE_VECTOR, "MakeVector", ExecuteCommandMakeVector);
    table.Install(CMD_GET_VECTOR_LENGTH, "GetVectorLength", ExecuteCommandVectorOperation);
    table.Install(CMD_NORMALIZE_VECTOR, "NormalizeVector", ExecuteCommandVectorOperation);
    table.Install(CMD_VECTOR_TO_ANGLE, "VectorToAngle", ExecuteCommandVectorOperation);
    table.Install(CMD_ANGLE_TO_VECTOR, "AngleToVector", ExecuteCommandAngleToVector);
    table.Install(CMD_SIX_SECOND_STEPS_TO_SECONDS, "SixSecondStepsToSeconds", ExecuteCommandToSeconds);
    table.Install(CMD_GAME_HOURS_TO_SECONDS, "GameHoursToSeconds", ExecuteCommandToSeconds);
    table.Install(CMD_MINUTES_TO_SECONDS, "MinutesToSeconds", ExecuteCommandToSeconds);
}

} // namespace mathcommands

void InstallMathCommands(CScriptCommandTable& table)
{
    mathcommands::Install(table);
}

// Printing, running other scripts, 2DA reads and other utilities: the print commands that trace values into
// the debug log, running a script on an object, deleting local variables, cells of the rules tables through
// the script list, float formatting and unit conversions, the build and mode values, and the commands that
// are accepted and do nothing.
#include "script/commands.h"

#include "base/2da.h"
#include "base/qoraliaslist.h"
#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "base/vectormath.h"
#include "combat/rules.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/variabletable.h"
#include "platform/crt/crt.h"
#include "render/screentext.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachinecommands.h"

#include <cstdint>

// Kept in a named namespace: the unity build joins this file with the other theme files.
namespace utilitycommands
{

enum : int32_t
{
    CMD_PRINT_STRING = 1,
    CMD_PRINT_FLOAT = 2,
    CMD_FLOAT_TO_STRING = 3,
    CMD_PRINT_INTEGER = 4,
    CMD_PRINT_OBJECT = 5,
    CMD_EXECUTE_SCRIPT = 8,
    CMD_FIND_SUB_STRING = 66,
    CMD_PRINT_VECTOR = 141,
    CMD_GET_GAME_MODE_LEVEL = 161,
    CMD_FEET_TO_METRES = 218,
    CMD_YARDS_TO_METRES = 219,
    CMD_FLOAT_TO_INT = 231,
    CMD_GET_BUILD_NUMBER = 251,
    CMD_DELETE_LOCAL_INT = 265,
    CMD_DELETE_LOCAL_FLOAT = 266,
    CMD_DELETE_LOCAL_STRING = 267,
    CMD_DELETE_LOCAL_OBJECT = 268,
    CMD_DELETE_LOCAL_LOCATION = 269,
    CMD_GET_2DA_INT = 301,
    CMD_GET_2DA_FLOAT = 302,
    CMD_GET_2DA_STRING = 303,
    CMD_PRINT_TIME_STAMPED = 560,
    CMD_GET_UNSET_GLOBAL = 565,
    CMD_GET_IS_LIVE_ALIAS_SET = 751,
    CMD_GET_2DA_STRING_BY_INDEX = 859,
    CMD_GET_2DA_FLOAT_BY_INDEX = 860,
    CMD_GET_2DA_INT_BY_INDEX = 861,
    CMD_GET_GAME_MODE_VALUE = 953,
    CMD_GET_PC_ALIGNMENT = 992,
    CMD_GET_2DA_ROW_COUNT = 1015,
    CMD_GET_2DA_COLUMN_COUNT = 1016,
    CMD_GET_RESOURCE_EXISTS = 1034,
};

// The rules table that lists, by row, the tables scripts may read.
constexpr int32_t kScriptListTable = 23;
// The build number when no application answers.
constexpr int32_t kDefaultBuildNumber = 173741;

// Three further game-mode flags that nothing in this game sets, and a value nothing writes; the commands
// that read them are kept for the scripts that call them.
int32_t g_nModeFlag1 = 0;
int32_t g_nModeFlag2 = 0;
int32_t g_nModeFlag3 = 0;
int32_t g_nUnsetGlobal = 0;

int32_t PushReal(CVirtualMachine& vm, float value)
{
    return vm.PushFloat(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}
int32_t PushText(CVirtualMachine& vm, const CQorString& value)
{
    return vm.PushString(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// The "%<width>.<decimals>f" format of the float print and conversion, after `prefix`: width 5 with 2
// decimals gives "%5.02f". Width and decimals are already clamped to 0-18 and 0-9.
CQorString FloatFormat(const char* prefix, int32_t width, int32_t decimals, const char* suffix)
{
    CQorString format;
    if (width < 10)
        format.Format("%s%%%1d.%02df%s", prefix, width, decimals, suffix);
    else
        format.Format("%s%%%2d.%02df%s", prefix, width, decimals, suffix);
    return format;
}

// Formats one double with a format built at run time (the widths above keep it within the text limit).
CQorString FormatValue(const CQorString& format, double value)
{
    CQorString text;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    text.Format(format.CStr(), value);
#pragma GCC diagnostic pop
    return text;
}

// ---- Print commands

// Commands 1, 2, 4, 5, 141 and 560: trace one value into the debug log; 1 also shows its text on screen.
int32_t ExecuteCommandPrint(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t prefix = 0;
    switch (command)
    {
    case CMD_PRINT_STRING:
    {
        CQorString text;
        if (vm.PopString(text) == 0 || vm.PopInteger(prefix) == 0)
            return VM_ERROR_POP_FAILED;
        // Shown whatever the prefix; a new line on the same row replaces the one before.
        AddScreenText(text.CStr(), 5, 24, 1.0f);
        QorLog(prefix == 1 ? "PRINTSTRING: %s\n" : "%s\n", text.CStr());
        return 0;
    }
    case CMD_PRINT_FLOAT:
    {
        float value = 0.0f;
        int32_t width = 0;
        int32_t decimals = 0;
        if (vm.PopFloat(value) == 0 || vm.PopInteger(width) == 0 || vm.PopInteger(decimals) == 0 ||
            vm.PopInteger(prefix) == 0)
            return VM_ERROR_POP_FAILED;
        width = width < 0 ? 0 : width > 18 ? 18 : width;
        decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
        // Unlike the other prints, any non-zero prefix selects the prefixed form.
        const CQorString line =
            FormatValue(FloatFormat(prefix != 0 ? "PRINTFLOAT: " : "", width, decimals, "\n"), double(value));
        QorLog("%s", line.CStr());
        return 0;
    }
    case CMD_PRINT_INTEGER:
    {
        int32_t value = 0;
        if (vm.PopInteger(value) == 0 || vm.PopInteger(prefix) == 0)
            return VM_ERROR_POP_FAILED;
        QorLog(prefix == 1 ? "PRINTINTEGER: %d\n" : "%d\n", value);
        return 0;
    }
    case CMD_PRINT_OBJECT:
    {
        uint32_t objectId = 0;
        if (vm.PopObject(objectId) == 0 || vm.PopInteger(prefix) == 0)
            return VM_ERROR_POP_FAILED;
        QorLog(prefix == 1 ? "PRINTOBJECT: %x\n" : "%x\n", objectId);
        return 0;
    }
    case CMD_PRINT_VECTOR:
    {
        Vector v;
        if (vm.PopVector(v) == 0 || vm.PopInteger(prefix) == 0)
            return VM_ERROR_POP_FAILED;
        QorLog(prefix == 1 ? "PRINTVECTOR: %.3f, %.3f, %.3f\n" : "%.3f, %.3f, %.3f\n", double(v.x),
               double(v.y), double(v.z));
        return 0;
    }
    default: // CMD_PRINT_TIME_STAMPED
    {
        CQorString text;
        if (vm.PopString(text) == 0)
            return VM_ERROR_POP_FAILED;
        CQorDebug debug;
        const CQorString stamp = debug.TimeStampedText(CQorString()) + CQorString(": ");
        QorLog("%s %s\n", stamp.CStr(), text.CStr());
        return 0;
    }
    }
}

// ---- Scripts and variables

// Command 8: (object, string script). Runs the script with the object as its caller when this script has a
// valid caller; otherwise with no caller, whatever object was given.
int32_t ExecuteCommandExecuteScript(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = 0xFFFFFFFFu;
    CQorString script;
    if (vm.PopObject(objectId) == 0 || vm.PopString(script) == 0)
        return VM_ERROR_POP_FAILED;
    if (commands.m_bCallerValid == 1)
        vm.RunScript(script.CStr(), objectId, 1);
    else
        vm.RunScript(script.CStr(), 0xFFFFFFFFu, 0);
    return 0;
}

// Commands 265 to 269: (object owner, int number). Deletes the local variable of the command's type. The
// owner is taken as given: the player and area ids are not normalised as the reads and writes do.
int32_t ExecuteCommandDeleteLocal(CVirtualMachineCommands& commands, int32_t command,
                                  int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t owner = 0xFFFFFFFFu;
    int32_t number = 0;
    if (vm.PopObject(owner) == 0 || vm.PopInteger(number) == 0)
        return VM_ERROR_POP_FAILED;
    CVarTable* pVariables = GameObjectServices::GetVariables();
    if (pVariables == nullptr)
        return 0;
    const uint16_t key = uint16_t(number);
    switch (command)
    {
    case CMD_DELETE_LOCAL_INT:
        pVariables->DeleteInt(owner, key);
        break;
    case CMD_DELETE_LOCAL_FLOAT:
        pVariables->DeleteFloat(owner, key);
        break;
    case CMD_DELETE_LOCAL_STRING:
        pVariables->DeleteString(owner, key);
        break;
    case CMD_DELETE_LOCAL_OBJECT:
        pVariables->DeleteObject(owner, key);
        break;
    default:
        pVariables->DeleteLocation(owner, key);
        break;
    }
    return 0;
}

// ---- Tables through the script list

// The rules table that row `listRow` of the script list names in its column "2DA" (an empty cell names
// table 0); null when it is missing. `hasList` tells whether the script list itself exists.
C2DA* ListedTable(int32_t listRow, bool& hasList)
{
    C2DA* pList = g_pRules != nullptr ? g_pRules->GetTable(kScriptListTable) : nullptr;
    hasList = pList != nullptr;
    if (pList == nullptr)
        return nullptr;
    int32_t number = 0;
    pList->GetInt(listRow, "2DA", number);
    return g_pRules->GetTable(number);
}

// Commands 859 to 861: (int list row, int row, int column) -> the cell by index.
int32_t ExecuteCommandGet2DAByIndex(CVirtualMachineCommands& commands, int32_t command,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t listRow = 0;
    int32_t row = 0;
    int32_t column = 0;
    if (vm.PopInteger(listRow) == 0 || vm.PopInteger(row) == 0 || vm.PopInteger(column) == 0)
        return VM_ERROR_POP_FAILED;
    bool hasList = false;
    const C2DA* pTable = ListedTable(listRow, hasList);
    if (!hasList)
    {
        QOR_WARNING("Missing scriptlist.2da");
        return VM_ERROR_PUSH_FAILED;
    }
    switch (command)
    {
    case CMD_GET_2DA_STRING_BY_INDEX:
    {
        CQorString text;
        if (pTable != nullptr)
            pTable->GetCell(row, column, text);
        return PushText(vm, text);
    }
    case CMD_GET_2DA_FLOAT_BY_INDEX:
    {
        float value = 0.0f;
        if (pTable != nullptr)
            pTable->GetFloatByIndex(row, column, value);
        return PushReal(vm, value);
    }
    default:
    {
        int32_t value = 0;
        if (pTable != nullptr)
            pTable->GetIntByIndex(row, column, value);
        return PushInt(vm, value);
    }
    }
}

// Commands 301 to 303: (int list row, int row, string column label) -> the cell by label. Without the script
// list they push their type's default, as for a missing listed table.
int32_t ExecuteCommandGet2DAByLabel(CVirtualMachineCommands& commands, int32_t command,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t listRow = 0;
    int32_t row = 0;
    CQorString label;
    if (vm.PopInteger(listRow) == 0 || vm.PopInteger(row) == 0 || vm.PopString(label) == 0)
        return VM_ERROR_POP_FAILED;
    bool hasList = false;
    const C2DA* pTable = ListedTable(listRow, hasList);
    switch (command)
    {
    case CMD_GET_2DA_INT:
    {
        int32_t value = 0;
        if (pTable != nullptr)
            pTable->GetInt(row, label, value);
        return PushInt(vm, value);
    }
    case CMD_GET_2DA_FLOAT:
    {
        float value = 0.0f;
        if (pTable != nullptr)
            pTable->GetFloat(row, label, value);
        return PushReal(vm, value);
    }
    default:
    {
        CQorString text;
        if (pTable != nullptr)
            pTable->GetString(row, label, text);
        return PushText(vm, text);
    }
    }
}

// Commands 1015 and 1016: (int list row) -> the listed table's row or column count; 0 without it.
int32_t ExecuteCommandGet2DASize(CVirtualMachineCommands& commands, int32_t command,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t listRow = 0;
    if (vm.PopInteger(listRow) == 0)
        return VM_ERROR_POP_FAILED;
    bool hasList = false;
    const C2DA* pTable = ListedTable(listRow, hasList);
    if (pTable == nullptr)
        return PushInt(vm, 0);
    return PushInt(vm, command == CMD_GET_2DA_ROW_COUNT ? pTable->GetRowCount() : pTable->GetColumnCount());
}

// ---- Values

// Command 3: (float value, int width, int decimals) -> the value as text in "%<width>.<decimals>f".
int32_t ExecuteCommandFloatToString(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float value = 0.0f;
    int32_t width = 0;
    int32_t decimals = 0;
    if (vm.PopFloat(value) == 0 || vm.PopInteger(width) == 0 || vm.PopInteger(decimals) == 0)
        return VM_ERROR_POP_FAILED;
    width = width > 17 ? 18 : width < 0 ? 0 : width;
    decimals = decimals > 9 ? 9 : decimals < 0 ? 0 : decimals;
    return PushText(vm, FormatValue(FloatFormat("", width, decimals, ""), double(value)));
}

// Commands 231, 218 and 219: float conversions.
int32_t ExecuteCommandFloatConversion(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    float value = 0.0f;
    if (vm.PopFloat(value) == 0)
        return VM_ERROR_POP_FAILED;
    switch (command)
    {
    case CMD_FLOAT_TO_INT:
        // Truncated toward zero; a value no int holds gives the processor's answer, not undefined behaviour.
        return PushInt(vm, crt::FloatToInt(value));
    case CMD_FEET_TO_METRES:
        return PushReal(vm, float(double(value) * 0.3048));
    default:
        return PushReal(vm, float(double(value) * 0.9144));
    }
}

// Command 66: (string text, string part) -> the first position of part in text; -1 when absent or empty.
int32_t ExecuteCommandFindSubString(CVirtualMachineCommands& commands, int32_t /*command*/,
                                    int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString text;
    CQorString part;
    if (vm.PopString(text) == 0 || vm.PopString(part) == 0)
        return VM_ERROR_POP_FAILED;
    return PushInt(vm, text.Find(part));
}

// Command 1034: (string resref, int type) -> 1 when a key table holds the resource.
int32_t ExecuteCommandGetResourceExists(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    int32_t type = 0;
    if (vm.PopString(name) == 0 || vm.PopInteger(type) == 0)
        return VM_ERROR_POP_FAILED;
    const int exists = g_pResMan != nullptr ? g_pResMan->Exists(CResRef(name), uint16_t(type)) : 0;
    return PushInt(vm, exists != 0 ? 1 : 0);
}

// Commands 251, 953, 161, 565 and 992: process-wide values.
int32_t ExecuteCommandGameValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const IApplication* pApplication = GameObjectServices::GetApplication();
    const int32_t gameMode = pApplication != nullptr ? pApplication->GetGameMode() : 0;
    switch (command)
    {
    case CMD_GET_BUILD_NUMBER:
        return PushInt(vm, pApplication != nullptr ? pApplication->GetBuildNumber() : kDefaultBuildNumber);
    case CMD_GET_GAME_MODE_VALUE:
        return PushInt(vm, gameMode);
    case CMD_GET_GAME_MODE_LEVEL:
        return PushInt(vm, g_nModeFlag3 != 0   ? 4
                           : g_nModeFlag2 != 0 ? 3
                           : g_nModeFlag1 != 0 ? 2
                           : gameMode != 0     ? 1
                                               : 0);
    case CMD_GET_PC_ALIGNMENT:
        QOR_WARNING("GetPCAlignment command should not be used! Use GetGoodEvilValue instead.");
        return PushInt(vm, 127);
    default:
        return PushInt(vm, g_nUnsetGlobal);
    }
}

// Command 751: (int n) -> 1 when the alias "LIVE<n>" (n from 1 to 6) names a folder.
int32_t ExecuteCommandGetIsLiveAliasSet(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t n = 0;
    if (vm.PopInteger(n) == 0)
        return VM_ERROR_POP_FAILED;
    const CQorAliasList* pAliases = g_pQorBase != nullptr ? g_pQorBase->GetAliasList() : nullptr;
    if (n < 1 || n > 6 || pAliases == nullptr)
        return PushInt(vm, 0);
    CQorString alias;
    alias.Format("LIVE%d", n);
    return PushInt(vm, pAliases->GetAliasPath(alias).IsEmpty() ? 0 : 1);
}

// ---- Accepted and ignored

// The commands kept for old scripts: each pops its arguments and does nothing.
struct CIgnoredCommand
{
    int32_t number;
    const char* name;
    const char* arguments; // pop order: 'i' int, 's' string, 'o' object
};
constexpr CIgnoredCommand kIgnoredCommands[] = {
    {13, "IgnoredCommand13", "sii"},  {105, "IgnoredCommand105", "s"},    {189, "IgnoredCommand189", "ss"},
    {224, "IgnoredCommand224", "i"},  {333, "IgnoredCommand333", "s"},    {334, "IgnoredCommand334", "s"},
    {544, "IgnoredCommand544", "oi"}, {944, "IgnoredCommand944", "iiss"}, {1035, "IgnoredCommand1035", "i"},
};

int32_t ExecuteCommandIgnored(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    for (const CIgnoredCommand& entry : kIgnoredCommands)
    {
        if (entry.number != command)
            continue;
        for (const char* kind = entry.arguments; *kind != '\0'; ++kind)
        {
            int32_t number = 0;
            uint32_t objectId = 0;
            CQorString text;
            const int popped = *kind == 'i'   ? vm.PopInteger(number)
                               : *kind == 's' ? vm.PopString(text)
                                              : vm.PopObject(objectId);
            if (popped == 0)
                return VM_ERROR_POP_FAILED;
        }
    }
    return 0;
}

void Install(CScriptCommandTable& table)
{
    table.Install(CMD_PRINT_STRING, "PRINTSTRING", ExecuteCommandPrint);
    table.Install(CMD_PRINT_FLOAT, "PRINTFLOAT", ExecuteCommandPrint);
    table.Install(CMD_PRINT_INTEGER, "PRINTINTEGER", ExecuteCommandPrint);
    table.Install(CMD_PRINT_OBJECT, "PRINTOBJECT", ExecuteCommandPrint);
    table.Install(CMD_PRINT_VECTOR, "PRINTVECTOR", ExecuteCommandPrint);
    table.Install(CMD_PRINT_TIME_STAMPED, "PrintTimeStamped", ExecuteCommandPrint);
    table.Install(CMD_EXECUTE_SCRIPT, "ExecuteScript", ExecuteCommandExecuteScript);
    table.Install(CMD_DELETE_LOCAL_INT, "DeleteLocalInt", ExecuteCommandDeleteLocal);
    table.Install(CMD_DELETE_LOCAL_FLOAT, "DeleteLocalFloat", ExecuteCommandDeleteLocal);
    table.Install(CMD_DELETE_LOCAL_STRING, "DeleteLocalString", ExecuteCommandDeleteLocal);
    table.Install(CMD_DELETE_LOCAL_OBJECT, "DeleteLocalObject", ExecuteCommandDeleteLocal);
    table.Install(CMD_DELETE_LOCAL_LOCATION, "DeleteLocalLocation", ExecuteCommandDeleteLocal);
    table.Install(CMD_GET_2DA_STRING_BY_INDEX, "Get2DAStringByIndex", ExecuteCommandGet2DAByIndex);
    table.Install(CMD_GET_2DA_FLOAT_BY_INDEX, "Get2DAFloatByIndex", ExecuteCommandGet2DAByIndex);
    table.Install(CMD_GET_2DA_INT_BY_INDEX, "Get2DAIntByIndex", ExecuteCommandGet2DAByIndex);
    table.Install(CMD_GET_2DA_INT, "Get2DAInt", ExecuteCommandGet2DAByLabel);
    table.Install(CMD_GET_2DA_FLOAT, "Get2DAFloat", ExecuteCommandGet2DAByLabel);
    table.Install(CMD_GET_2DA_STRING, "Get2DAString", ExecuteCommandGet2DAByLabel);
    table.Install(CMD_GET_2DA_ROW_COUNT, "Get2DARowCount", ExecuteCommandGet2DASize);
    table.Install(CMD_GET_2DA_COLUMN_COUNT, "Get2DAColumnCount", ExecuteCommandGet2DASize);
    table.Install(CMD_FLOAT_TO_STRING, "FloatToString", ExecuteCommandFloatToString);
    table.Install(CMD_FLOAT_TO_INT, "FloatToInt", ExecuteCommandFloatConversion);
    table.Install(CMD_FEET_TO_METRES, "FeetToMetres", ExecuteCommandFloatConversion);
    table.Install(CMD_YARDS_TO_METRES, "YardsToMetres", ExecuteCommandFloatConversion);
    table.Install(CMD_FIND_SUB_STRING, "FindSubString", ExecuteCommandFindSubString);
    table.Install(CMD_GET_RESOURCE_EXISTS, "GetResourceExists", ExecuteCommandGetResourceExists);
    table.Install(CMD_GET_BUILD_NUMBER, "GetBuildNumber", ExecuteCommandGameValue);
    table.Install(CMD_GET_GAME_MODE_VALUE, "GetGameModeValue", ExecuteCommandGameValue);
    table.Install(CMD_GET_GAME_MODE_LEVEL, "GetGameModeLevel", ExecuteCommandGameValue);
    table.Install(CMD_GET_UNSET_GLOBAL, "GetUnsetGlobal", ExecuteCommandGameValue);
    table.Install(CMD_GET_PC_ALIGNMENT, "GetPCAlignment", ExecuteCommandGameValue);
    table.Install(CMD_GET_IS_LIVE_ALIAS_SET, "GetIsLiveAliasSet", ExecuteCommandGetIsLiveAliasSet);
    for (const CIgnoredCommand& entry : kIgnoredCommands)
        table.Install(entry.number, entry.name, ExecuteCommandIgnored);
}

} // namespace utilitycommands

void InstallUtilityCommands(CScriptCommandTable& table)
{
    utilitycommands::Install(table);
}

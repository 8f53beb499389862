// Local variables of objects and the global variables, all kept in the campaign's one variable table.
//
// Local variables are keyed by (owner id, 16-bit number, type). The owner id is normalised first so that
// reads and writes meet: the player's variables do not depend on the area it stands in, and any area id
// means the area the player is in. Local booleans are packed sixteen to an int variable (boolean n in bit
// n mod 16 of int variable n / 16 | 0x8000). Global variables are named: table 21 maps each name (row label)
// to its id (column 0), the key is (id, 0, type), and global booleans are packed thirty-two to an int
// (boolean v in bit v mod 32 of the int with id v / 32 | 0x80000000).
#include "script/commands.h"

#include "base/2da.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/variabletable.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "world/area.h"

namespace
{

enum : int32_t
{
    CMD_GET_LOCAL_INT = 51,
    CMD_GET_LOCAL_FLOAT = 52,
    CMD_GET_LOCAL_STRING = 53,
    CMD_GET_LOCAL_OBJECT = 54,
    CMD_SET_LOCAL_INT = 55,
    CMD_SET_LOCAL_FLOAT = 56,
    CMD_SET_LOCAL_STRING = 57,
    CMD_SET_LOCAL_OBJECT = 58,
    CMD_SET_LOCAL_LOCATION = 152,
    CMD_GET_LOCAL_LOCATION = 153,
    CMD_GET_GLOBAL_OBJECT = 574,
    CMD_SET_GLOBAL_OBJECT = 575,
    CMD_GET_GLOBAL_STRING = 576,
    CMD_SET_GLOBAL_STRING = 577,
    CMD_GET_GLOBAL_FLOAT = 578,
    CMD_SET_GLOBAL_FLOAT = 579,
    CMD_GET_GLOBAL_INT = 580,
    CMD_SET_GLOBAL_INT = 581,
    CMD_GET_GLOBAL_LOCATION = 692,
    CMD_SET_GLOBAL_LOCATION = 693,
    CMD_GET_GLOBAL_BOOLEAN = 776,
    CMD_SET_GLOBAL_BOOLEAN = 777,
    CMD_GET_LOCAL_BOOLEAN = 778,
    CMD_SET_LOCAL_BOOLEAN = 779,
};

// The result of a global name that table 21 lacks: the one hard error of the family, which ends the script.
constexpr int32_t kUnknownGlobal = -17389;
// The table of global variable names.
constexpr int32_t kGlobalsTable = 21;
constexpr uint16_t kLocalBooleanWordBit = 0x8000;

// The value type a command reads or writes.
enum class Kind
{
    Int,
    Float,
    String,
    Object,
    Location,
    Boolean,
};

Kind KindOf(int32_t command)
{
    switch (command)
    {
    case CMD_GET_LOCAL_FLOAT:
    case CMD_SET_LOCAL_FLOAT:
    case CMD_GET_GLOBAL_FLOAT:
    case CMD_SET_GLOBAL_FLOAT:
        return Kind::Float;
    case CMD_GET_LOCAL_STRING:
    case CMD_SET_LOCAL_STRING:
    case CMD_GET_GLOBAL_STRING:
    case CMD_SET_GLOBAL_STRING:
        return Kind::String;
    case CMD_GET_LOCAL_OBJECT:
    case CMD_SET_LOCAL_OBJECT:
    case CMD_GET_GLOBAL_OBJECT:
    case CMD_SET_GLOBAL_OBJECT:
        return Kind::Object;
    case CMD_GET_LOCAL_LOCATION:
    case CMD_SET_LOCAL_LOCATION:
    case CMD_GET_GLOBAL_LOCATION:
    case CMD_SET_GLOBAL_LOCATION:
        return Kind::Location;
    case CMD_GET_LOCAL_BOOLEAN:
    case CMD_SET_LOCAL_BOOLEAN:
    case CMD_GET_GLOBAL_BOOLEAN:
    case CMD_SET_GLOBAL_BOOLEAN:
        return Kind::Boolean;
    default:
        return Kind::Int;
    }
}

// The owner whose variables an id names: a player creature's id without its area index, and for an area id
// the area the player is in (else the active area).
uint32_t NormaliseOwner(uint32_t owner)
{
    if (owner == kInvalidObjectId)
        return owner;
    const uint32_t type = CObjectId::GetType(owner);
    if (type == kObjectTypePlayerCreature)
        CObjectId::SetAreaIndex(owner, 0);
    else if (type == kObjectTypeArea)
    {
        if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
            CObjectId::SetAreaIndex(owner, CObjectId::GetAreaIndex(pPlayer->GetObjectId()));
        else if (CArea* pArea = GameObjectServices::GetActiveArea())
        {
            const ICampaign* pCampaign = GameObjectServices::GetCampaign();
            const int32_t index = pCampaign ? pCampaign->GetAreaListIndex(pArea->GetTag().CStr()) : -1;
            if (index >= 0)
                CObjectId::SetAreaIndex(owner, uint32_t(index));
        }
    }
    return owner;
}

// A variable's key and the packed-boolean bit it stands for.
struct CVariableKey
{
    uint32_t m_nId = 0;
    uint16_t m_nNumber = 0;
    // The bit of a packed boolean; -1 for a boolean number no word holds (a negative one).
    int32_t m_nBit = -1;
};

CVariableKey LocalKey(uint32_t owner, int32_t number, Kind kind)
{
    CVariableKey key{owner, uint16_t(number), 0};
    if (kind == Kind::Boolean)
    {
        // A negative number would name a negative bit: such a boolean reads 0 and is never written.
        key.m_nBit = number >= 0 ? number % 16 : -1;
        key.m_nNumber = uint16_t(uint32_t(number / 16) | kLocalBooleanWordBit);
    }
    return key;
}

CVariableKey GlobalKey(int32_t id, Kind kind)
{
    CVariableKey key{uint32_t(id), 0, 0};
    if (kind == Kind::Boolean)
    {
        key.m_nBit = id >= 0 ? id % 32 : -1;
        key.m_nId = uint32_t(id / 32) | GLOBAL_FLAG_ID_BASE;
    }
    return key;
}

// Pushes the variable of that key (the type's default when absent or without a campaign); 0 on a failed
// push.
int PushVariable(CVirtualMachine& vm, CVarTable* pVars, const CVariableKey& key, Kind kind)
{
    switch (kind)
    {
    case Kind::Int:
        return vm.PushInteger(pVars ? pVars->GetInt(key.m_nId, key.m_nNumber) : 0);
    case Kind::Float:
        return vm.PushFloat(pVars ? pVars->GetFloat(key.m_nId, key.m_nNumber) : 0.0f);
    case Kind::String:
        return vm.PushString(pVars ? pVars->GetString(key.m_nId, key.m_nNumber) : CQorString());
    case Kind::Object:
        return vm.PushObject(pVars ? pVars->GetObject(key.m_nId, key.m_nNumber) : kInvalidObjectId);
    case Kind::Location:
    {
        const CScriptLocation location = pVars ? pVars->GetLocation(key.m_nId, key.m_nNumber) : CScriptLocation();
        return vm.PushEngineStructure(VM_STRUCTURE_LOCATION, &location);
    }
    case Kind::Boolean:
    {
        const int32_t word = pVars && key.m_nBit >= 0 ? pVars->GetInt(key.m_nId, key.m_nNumber) : 0;
        return vm.PushInteger(key.m_nBit >= 0 ? (word >> key.m_nBit) & 1 : 0);
    }
    }
    return 0;
}

// Pops the value of the command's type and stores it under the key (nothing is stored without a campaign).
// VM_ERROR_POP_FAILED when the value is not on the stack, else 0.
int32_t PopAndStoreVariable(CVirtualMachine& vm, CVarTable* pVars, const CVariableKey& key, Kind kind)
{
    switch (kind)
    {
    case Kind::Int:
    case Kind::Boolean:
    {
        int32_t value = 0;
        if (vm.PopInteger(value) == 0)
            return VM_ERROR_POP_FAILED;
        if (pVars && kind == Kind::Int)
            pVars->SetInt(key.m_nId, key.m_nNumber, value);
        else if (pVars && key.m_nBit >= 0)
        {
            const uint32_t mask = 1u << key.m_nBit;
            const uint32_t word = uint32_t(pVars->GetInt(key.m_nId, key.m_nNumber));
            pVars->SetInt(key.m_nId, key.m_nNumber, int32_t(value != 0 ? word | mask : word & ~mask));
        }
        return 0;
    }
    case Kind::Float:
    {
        float value = 0.0f;
        if (vm.PopFloat(value) == 0)
            return VM_ERROR_POP_FAILED;
        if (pVars)
            pVars->SetFloat(key.m_nId, key.m_nNumber, value);
        return 0;
    }
    case Kind::String:
    {
        CQorString value;
        if (vm.PopString(value) == 0)
            return VM_ERROR_POP_FAILED;
        if (pVars)
            pVars->SetString(key.m_nId, key.m_nNumber, value);
        return 0;
    }
    case Kind::Object:
    {
        uint32_t value = kInvalidObjectId;
        if (vm.PopObject(value) == 0)
            return VM_ERROR_POP_FAILED;
        if (pVars)
            pVars->SetObject(key.m_nId, key.m_nNumber, value);
        return 0;
    }
    case Kind::Location:
    {
        void* pStructure = nullptr;
        if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
            return VM_ERROR_POP_FAILED;
        const CScriptLocation* pLocation = static_cast<const CScriptLocation*>(pStructure);
        if (pVars && pLocation)
            pVars->SetLocation(key.m_nId, key.m_nNumber, pLocation->m_fPositionX, pLocation->m_fPositionY,
                               pLocation->m_fPositionZ, pLocation->m_fOrientationX, pLocation->m_fOrientationY,
                               pLocation->m_fOrientationZ, pLocation->m_nArea);
        delete pLocation;
        return 0;
    }
    }
    return 0;
}

// Commands 51-54, 153 and 778: (object owner, int number) -> the variable.
int32_t ExecuteCommandGetLocal(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t owner = kInvalidObjectId;
    int32_t number = 0;
    if (vm.PopObject(owner) == 0 || vm.PopInteger(number) == 0)
        return VM_ERROR_POP_FAILED;
    const Kind kind = KindOf(command);
    return PushVariable(vm, GameObjectServices::GetVariables(), LocalKey(NormaliseOwner(owner), number, kind), kind)
               ? 0
               : VM_ERROR_PUSH_FAILED;
}

// Commands 55-58, 152 and 779: (object owner, int number, value).
int32_t ExecuteCommandSetLocal(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t owner = kInvalidObjectId;
    if (vm.PopObject(owner) == 0)
        return VM_ERROR_POP_FAILED;
    // Variables of a creature that is not placed in the area (a henchman made at run time) are kept under an
    // id that will not be the same next time; the value is still written.
    if (owner != kInvalidObjectId && CObjectId::GetType(owner) == kObjectTypeCreature && !CObjectId::IsStatic(owner))
        QOR_ASSERT("Error: Calling SetLocalXXX on dynamic object (ie. henchman)");
    int32_t number = 0;
    if (vm.PopInteger(number) == 0)
        return VM_ERROR_POP_FAILED;
    const Kind kind = KindOf(command);
    return PopAndStoreVariable(vm, GameObjectServices::GetVariables(), LocalKey(NormaliseOwner(owner), number, kind),
                               kind);
}

// The id of a global variable's name from table 21; false, with the warning, when the table lacks it.
bool FindGlobal(const CVirtualMachine& vm, const CQorString& name, int32_t& id)
{
    const C2DA* pTable = g_pRules ? g_pRules->GetTable(kGlobalsTable) : nullptr;
    if (pTable && pTable->GetIntByRowLabel(name, 0, id))
        return true;
    QOR_WARNING_F("Global variable %s not found, used in %s", name.CStr(), vm.GetRunningScriptName().CStr());
    return false;
}

// Commands 574, 576, 578, 580, 692 and 776: (string name) -> the variable.
int32_t ExecuteCommandGetGlobal(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    if (vm.PopString(name) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t id = 0;
    if (!FindGlobal(vm, name, id))
        return kUnknownGlobal;
    const Kind kind = KindOf(command);
    return PushVariable(vm, GameObjectServices::GetVariables(), GlobalKey(id, kind), kind) ? 0 : VM_ERROR_PUSH_FAILED;
}

// Commands 575, 577, 579, 581, 693 and 777: (string name, value). An unknown name ends the script before the
// value is popped.
int32_t ExecuteCommandSetGlobal(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString name;
    if (vm.PopString(name) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t id = 0;
    if (!FindGlobal(vm, name, id))
        return kUnknownGlobal;
    const Kind kind = KindOf(command);
    return PopAndStoreVariable(vm, GameObjectServices::GetVariables(), GlobalKey(id, kind), kind);
}

} // namespace

void InstallVariableCommands(CScriptCommandTable& table)
{
    for (int32_t command : {CMD_GET_LOCAL_INT, CMD_GET_LOCAL_FLOAT, CMD_GET_LOCAL_STRING, CMD_GET_LOCAL_OBJECT,
                            CMD_GET_LOCAL_LOCATION, CMD_GET_LOCAL_BOOLEAN})
        table.Install(command, "GetLocal", ExecuteCommandGetLocal);
    for (int32_t command : {CMD_SET_LOCAL_INT, CMD_SET_LOCAL_FLOAT, CMD_SET_LOCAL_STRING, CMD_SET_LOCAL_OBJECT,
                            CMD_SET_LOCAL_LOCATION, CMD_SET_LOCAL_BOOLEAN})
        table.Install(command, "SetLocal", ExecuteCommandSetLocal);
    for (int32_t command : {CMD_GET_GLOBAL_INT, CMD_GET_GLOBAL_FLOAT, CMD_GET_GLOBAL_STRING, CMD_GET_GLOBAL_OBJECT,
                            CMD_GET_GLOBAL_LOCATION, CMD_GET_GLOBAL_BOOLEAN})
        table.Install(command, "GetGlobal", ExecuteCommandGetGlobal);
    for (int32_t command : {CMD_SET_GLOBAL_INT, CMD_SET_GLOBAL_FLOAT, CMD_SET_GLOBAL_STRING, CMD_SET_GLOBAL_OBJECT,
                            CMD_SET_GLOBAL_LOCATION, CMD_SET_GLOBAL_BOOLEAN})
        table.Install(command, "SetGlobal", ExecuteCommandSetGlobal);
}

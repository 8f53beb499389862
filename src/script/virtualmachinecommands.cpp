/*
 * Gives the script machine its game side in two parts: commands reached by number, and engine
 * structures handled through untyped pointers. InitializeCommands builds the command table by
 * letting the installer of each theme fill its slots, and RunCommand then dispatches into that
 * table. A structure travels as a void pointer beside a kind number, and that number is the only
 * record of its real type, so the structure methods must agree on what each kind stands for. The
 * free functions in front turn stack pushes and pops into results that are easy to test, and the
 * debugger methods turn structures and objects into pairs of text.
 */
#include "script/virtualmachinecommands.h"

#include "base/resgff.h"
#include "combat/gameeffect.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "script/commands.h"
#include "script/scriptevent.h"
#include "script/scriptlocation.h"

#include <iterator>

namespace
{
// Every theme of script commands; each fills its own slots.
constexpr ScriptCommandInstaller kCommandThemes[] = {
    InstallVariableCommands, InstallActionCommands,   InstallObjectCommands,       InstallEffectCommands,
    InstallCombatCommands,   InstallCreatureCommands, InstallConversationCommands, InstallCutsceneCommands,
    InstallPlayerCommands,
    InstallQuestCommands,    InstallAreaCommands,     InstallEnvironmentCommands,  InstallSoundCommands,
    InstallCampaignCommands, InstallGuiCommands,      InstallMinigameCommands,     InstallMathCommands,
    InstallTimeCommands,     InstallUtilityCommands,  InstallCameraCommands,      InstallStoreCommands,
    InstallPlaceableCommands,
    InstallScoreBoardCommands,
};

// The label of the struct that holds a saved engine structure.
constexpr const char* kStructureLabel = "GameDefinedStrct";

// Events are equal when their four lists are; the event type is not compared.
bool EventsEqual(const CScriptEvent& a, const CScriptEvent& b)
{
    // The counts are compared first, so the loop can index both lists with the same i. Order
    // matters: the lists 1, 2 and 2, 1 are unequal.
    const auto sameList = [](const auto& x, const auto& y) {
        if (x.GetCount() != y.GetCount())
            return false;
        for (int32_t i = 0; i < x.GetCount(); ++i)
        {
            if (!(x[i] == y[i]))
                return false;
        }
        return true;
    };
    return sameList(a.m_aIntegers, b.m_aIntegers) && sameList(a.m_aFloats, b.m_aFloats) &&
           sameList(a.m_aStrings, b.m_aStrings) && sameList(a.m_aObjects, b.m_aObjects);
}

// The values go straight on to Format, so each must have the type its conversion expects;
// DebugGameDefinedStructure casts its floats to double for %f for this reason.
CQorString Formatted(const char* format, auto... values)
{
    CQorString text;
    text.Format(format, values...);
    return text;
}
} // namespace

// Turns the machine's convention round: PushInteger answers nonzero for success, while this
// returns 0 for success and VM_ERROR_PUSH_FAILED otherwise.
int32_t PushInt(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// The result tells only whether an id could be popped. An id that names no object, or an object
// that is not a creature, still gives true with pCreature null, so callers must test both. When
// the pop itself fails, pCreature keeps the value the caller gave it.
bool PopCreature(CVirtualMachine& vm, CCreature*& pCreature)
{
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return false;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    pCreature = pObject != nullptr ? pObject->AsCreature() : nullptr;
    return true;
}

// The creature must lie on top of the stack with the integer below it. If the creature cannot be
// popped, the integer is not touched; if only the integer fails, the creature is already off the
// stack and pCreature is set. A true result can still come with a null creature, as in
// PopCreature.
bool PopCreatureAndInt(CVirtualMachine& vm, CCreature*& pCreature, int32_t& value)
{
    return PopCreature(vm, pCreature) && vm.PopInteger(value) != 0;
}

CVirtualMachineCommands::CVirtualMachineCommands() = default;
CVirtualMachineCommands::~CVirtualMachineCommands() = default;

void CVirtualMachineCommands::InitializeCommands()
{
    // A repeated call replaces the table and destroys the old one, so a pointer taken earlier from
    // GetCommandTable must not be kept across it.
    m_pCommandTable = std::make_unique<CScriptCommandTable>();
    InstallCommands(*m_pCommandTable);
}

void CVirtualMachineCommands::InstallCommands(CScriptCommandTable& table)
{
    // A theme takes part only through its entry in kCommandThemes. Without it its installer is not
    // run here, its slots stay empty, and running one of its commands yields
    // kScriptCommandMissing.
    for (ScriptCommandInstaller install : kCommandThemes)
        install(table);
}

int32_t CVirtualMachineCommands::RunCommand(int32_t command, int32_t argumentCount)
{
    // The table is null until InitializeCommands has run, so a command that comes too early gets
    // the same answer as an unknown one.
    if (!m_pCommandTable)
        return kScriptCommandMissing;
    return m_pCommandTable->Run(*this, command, argumentCount);
}

void CVirtualMachineCommands::ReportScriptStart(const CQorString& /*name*/) {}

void CVirtualMachineCommands::ReportScriptError(const CQorString& /*name*/, int32_t /*error*/) {}

int32_t CVirtualMachineCommands::GetImplementedCommandCount() const
{
    return m_pCommandTable ? m_pCommandTable->GetInstalledCount() : 0;
}

// ---- Engine structures -------------------------------------------------------------------------------------------

void* CVirtualMachineCommands::CreateGameDefinedStructure(int32_t kind)
{
    // The caller owns the new object and must give it back to DestroyGameDefinedStructure with the
    // same kind. An unknown kind yields null.
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
        return new CGameEffect(0);
    case VM_STRUCTURE_EVENT:
        return new CScriptEvent;
    case VM_STRUCTURE_LOCATION:
        return new CScriptLocation;
    default:
        return nullptr;
    }
}

// The cast back to the real type is what makes the right destructor run, since deleting through a
// void pointer is undefined. The kind must therefore be the one the object was made with. A null
// pointer is harmless, because delete ignores it.
void CVirtualMachineCommands::DestroyGameDefinedStructure(int32_t kind, void* pStructure)
{
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
        delete static_cast<CGameEffect*>(pStructure);
        break;
    case VM_STRUCTURE_EVENT:
        delete static_cast<CScriptEvent*>(pStructure);
        break;
    case VM_STRUCTURE_LOCATION:
        delete static_cast<CScriptLocation*>(pStructure);
        break;
    default:
        break;
    }
}

// Returns 1 for equal and 0 for different. Each kind has its own idea of equality, and two
// structures of an unknown kind are unequal unless both pointers are null.
int32_t CVirtualMachineCommands::GetEqualGameDefinedStructure(int32_t kind, const void* pFirst, const void* pSecond)
{
    // Settles null before the casts below dereference anything: two nulls are equal, and a null
    // never equals a structure.
    if (pFirst == nullptr || pSecond == nullptr)
        return pFirst == pSecond ? 1 : 0;
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
        // Effects are compared by id alone; two effects with the same m_nId are equal whatever
        // their other fields hold.
        return static_cast<const CGameEffect*>(pFirst)->m_nId == static_cast<const CGameEffect*>(pSecond)->m_nId;
    case VM_STRUCTURE_EVENT:
        return EventsEqual(*static_cast<const CScriptEvent*>(pFirst), *static_cast<const CScriptEvent*>(pSecond));
    case VM_STRUCTURE_LOCATION:
        return *static_cast<const CScriptLocation*>(pFirst) == *static_cast<const CScriptLocation*>(pSecond);
    default:
        return 0;
    }
}

// Makes a fresh object of the kind and fills it from the source, so the caller owns a second
// object and must destroy it separately. There is no null test here; the stack's CopyValue makes
// that test before it calls.
void* CVirtualMachineCommands::CopyGameDefinedStructure(int32_t kind, const void* pSource)
{
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
    {
        CGameEffect* pCopy = new CGameEffect(0);
        pCopy->CopyValues(static_cast<const CGameEffect*>(pSource), 0);
        return pCopy;
    }
    case VM_STRUCTURE_EVENT:
    {
        CScriptEvent* pCopy = new CScriptEvent;
        pCopy->Copy(static_cast<const CScriptEvent*>(pSource));
        return pCopy;
    }
    case VM_STRUCTURE_LOCATION:
    {
        CScriptLocation* pCopy = new CScriptLocation;
        pCopy->Copy(static_cast<const CScriptLocation*>(pSource));
        return pCopy;
    }
    default:
        return nullptr;
    }
}

int32_t CVirtualMachineCommands::SaveGameDefinedStructure(int32_t kind, const void* pStructure, CResGFF* pGFF,
                                                          CResStruct* pStruct)
{
    // The structure's fields go into a child struct of their own, apart from those the caller
    // writes into pStruct, such as the Type of a stack cell.
    CResStruct saved;
    if (pGFF->AddStructField(&saved, pStruct, kStructureLabel, kind) == 0 || pStructure == nullptr)
        return 0;
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
        static_cast<const CGameEffect*>(pStructure)->Save(pGFF, &saved);
        return 1;
    case VM_STRUCTURE_EVENT:
        static_cast<const CScriptEvent*>(pStructure)->SaveEvent(pGFF, &saved);
        return 1;
    case VM_STRUCTURE_LOCATION:
        static_cast<const CScriptLocation*>(pStructure)->SaveLocation(pGFF, &saved);
        return 1;
    default:
        return 0;
    }
}

// The reverse of SaveGameDefinedStructure: the kind comes from the caller and is not read from the
// file. On success the caller owns the object. The output is set to null first, so a missing child
// struct or an unknown kind returns 0 and leaves null behind.
int32_t CVirtualMachineCommands::LoadGameDefinedStructure(int32_t kind, void** ppStructure, CResGFF* pGFF,
                                                          CResStruct* pStruct)
{
    *ppStructure = nullptr;
    CResStruct saved;
    if (pGFF->GetStructField(&saved, pStruct, kStructureLabel) == 0)
        return 0;
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
    {
        CGameEffect* pEffect = new CGameEffect(1);
        pEffect->Load(pGFF, &saved);
        *ppStructure = pEffect;
        return 1;
    }
    case VM_STRUCTURE_EVENT:
    {
        CScriptEvent* pEvent = new CScriptEvent;
        pEvent->LoadEvent(pGFF, &saved);
        *ppStructure = pEvent;
        return 1;
    }
    case VM_STRUCTURE_LOCATION:
    {
        CScriptLocation* pLocation = new CScriptLocation;
        pLocation->LoadLocation(pGFF, &saved);
        *ppStructure = pLocation;
        return 1;
    }
    default:
        return 0;
    }
}

CQorString CVirtualMachineCommands::GetGameDefinedStructureName(int32_t kind)
{
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
        return "effect";
    case VM_STRUCTURE_EVENT:
        return "event";
    case VM_STRUCTURE_LOCATION:
        return "location";
    default:
        return CQorString();
    }
}

// ---- The debugger's texts ----------------------------------------------------------------------------------------

CQorString CVirtualMachineCommands::GetDebuggerLabel(int32_t index)
{
    // The position in this array is the index callers pass, so the order must stay as it is: 0
    // gives Call Stack and 5 gives Step Over.
    static const char* const kLabels[] = {"Call Stack", "Watch Window", "Name",      "Value",
                                          "Quit",       "Step Over",    "Step Into"};
    // Any other index names no text (the talk table has none for reference -1).
    return index >= 0 && index < int32_t(std::size(kLabels)) ? CQorString(kLabels[index]) : CQorString();
}

void CVirtualMachineCommands::DebugGameDefinedStructure(int32_t kind, const void* pStructure,
                                                        std::vector<CScriptDebugPair>& pairs)
{
    // Clearing first keeps a reused vector from showing the previous structure; a null pointer or
    // an unknown kind then leaves it empty.
    pairs.clear();
    if (pStructure == nullptr)
        return;
    switch (kind)
    {
    case VM_STRUCTURE_EFFECT:
        pairs.push_back({"Game Effect!", "To Be Defined"});
        break;
    case VM_STRUCTURE_EVENT:
        pairs.push_back({"Script Event!", "To Be Defined"});
        break;
    case VM_STRUCTURE_LOCATION:
    {
        const CScriptLocation* pLocation = static_cast<const CScriptLocation*>(pStructure);
        // The area is shown as its id in hexadecimal without a prefix, so 26 reads 1a.
        pairs.push_back({"Area", Formatted("%x", pLocation->m_nArea)});
        pairs.push_back({"Position", Formatted("{%f,%f,%f}", double(pLocation->m_fPositionX),
                                               double(pLocation->m_fPositionY), double(pLocation->m_fPositionZ))});
        break;
    }
    default:
        break;
    }
}

void CVirtualMachineCommands::DebugObject(uint32_t objectId, std::vector<CScriptDebugPair>& pairs)
{
    pairs.clear();
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject == nullptr)
        return;
    // The first conversion that gives a non-null pointer decides the name. An object that matches
    // none is listed as Invalid, whereas an id without an object yields no pairs.
    const char* type = pObject->AsArea()          ? "Area"
                       : pObject->AsCreature()    ? "Creature"
                       : pObject->AsWaypoint()    ? "Waypoint"
                       : pObject->AsTrigger()     ? "Trigger"
                       : pObject->AsPlaceable()   ? "Placeable"
                       : pObject->AsType8()       ? "Door"
                       : pObject->AsSoundObject() ? "SoundObject"
                                                  : "Invalid";
    pairs.push_back({"Type", type});
    pairs.push_back({"Tag", pObject->GetTag()});
}

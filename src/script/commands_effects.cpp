// Game effects, script events and visual effects: building, applying, posting and removing them.
//
// Effects and events travel on the script stack as engine structures: a pop hands the handler its own copy,
// which the handler frees or hands to an owner, and a push stores a copy, so every builder frees its own
// record after pushing it.
#include "script/commands.h"

#include "base/2da.h"
#include "base/objectid.h"
#include "base/qordebug.h"
#include "base/resref.h"
#include "combat/ampeffect.h"
#include "combat/crusteffect.h"
#include "combat/gameeffect.h"
#include "combat/rules.h"
#include "creatures/creature.h"
#include "objects/aimaster.h"
#include "objects/gameobject.h"
#include "objects/gameobject_effects.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "objects/worldtimer.h"
#include "script/scriptevent.h"
#include "script/scriptlocation.h"
#include "script/virtualmachinecommands.h"
#include "world/area.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace effectcommands
{

enum : int32_t
{
    CMD_POST_EVENT_TO_OBJECT = 131,

    CMD_EFFECT_KNOCKBACK = 446,
    CMD_CREATE_EFFECT_TYPE7 = 80,
    CMD_CREATE_EFFECT_TYPE10 = 165,
    CMD_EFFECT_RESURRECT = 451,
    CMD_LINK_EFFECTS = 199,
    CMD_CREATE_EFFECT_ROW9 = 746,
    CMD_CREATE_EFFECT_ROW10 = 748,
    CMD_CREATE_EFFECT_ROW11 = 747,
    CMD_CREATE_EFFECT_ROW22 = 771,
    CMD_CREATE_EFFECT_ROW23 = 772,
    CMD_CREATE_EFFECT_ROW24 = 773,
    CMD_CREATE_EFFECT_ROW25 = 774,
    CMD_CREATE_EFFECT_ROW35 = 82,
    CMD_CREATE_EFFECT_ROW37 = 886,
    CMD_CREATE_EFFECT_ROW38 = 887,
    CMD_CREATE_EFFECT_ROW39 = 888,

    CMD_GET_EFFECT_TYPE = 170,
    CMD_GET_EFFECT_DURATION_TYPE = 89,
    CMD_GET_EFFECT_ORIGIN_CODE = 90,
    CMD_GET_EFFECT_CREATOR = 91,
    CMD_GET_EFFECT_SPELL_ID = 305,

    CMD_APPLY_EFFECT_TO_OBJECT = 220,
    CMD_APPLY_EFFECT_IN_RADIUS = 868,
    CMD_GET_HAS_SPELL_EFFECT = 304,
    CMD_APPLY_VISUAL_EFFECT_TO_OBJECT = 209,
    CMD_APPLY_VISUAL_EFFECT_AT_LOCATION = 216,
    CMD_REMOVE_CRUST_EFFECT = 950,
    CMD_REMOVE_CRUST_EFFECT_NOW = 951,
    CMD_REMOVE_TOP_COLOUR_RAMP = 906,
    CMD_CREATE_SCRIPT_EVENT3 = 244,
    CMD_CREATE_SCRIPT_EVENT11 = 132,
    CMD_EVENT_CONVERSATION = 295,
    CMD_POST_DELAYED_EVENT = 241,

    CMD_GET_IS_EFFECT_VALID = 88,
    CMD_REMOVE_EFFECT = 87,
    CMD_CLEAR_ALL_EFFECTS = 710,
    CMD_CREATE_2DA_EFFECT = 857,
    CMD_CREATE_2DA_EFFECT_BY_LABEL = 858,
    CMD_CREATE_EFFECT_ROW32 = 927,
    CMD_CREATE_EFFECT_ROW57 = 946,
    CMD_SET_EFFECT_OVERRIDE_DURATION = 1013,
    CMD_START_COLOUR_RAMP = 905,
    CMD_START_COLOUR_RAMP_BLEND = 958,
    CMD_START_CRUST_EFFECT = 949,
};

// Bits 3-4 of the subtype word both set: the effect was built by a script command.
constexpr uint16_t kScriptOrigin = CGameEffect::kOriginBit3 | CGameEffect::kOriginBit4;
constexpr uint16_t kOriginMask = kScriptOrigin;
// Effect types the applying commands look at.
constexpr uint16_t kEffectTypeAreaBurst = 1;
constexpr uint16_t kEffectTypeDead = 4;
constexpr uint16_t kEffectTypeKnockback = 8;
constexpr uint16_t kEffectTypeDying = 21;
// Script event types built here.
constexpr uint16_t kEventTypeObjectPair = 3;
constexpr uint16_t kEventTypeConversation = 7;
constexpr uint16_t kEventTypeUserDefined = 11;
constexpr int32_t kEffectDefinitionTable = 6;

using EffectPtr = std::unique_ptr<CGameEffect>;
using LocationPtr = std::unique_ptr<CScriptLocation>;

// Pops an effect into an owning pointer; false when the top of the stack holds none.
bool PopEffect(CVirtualMachine& vm, EffectPtr& effect)
{
    void* pStructure = nullptr;
    if (vm.PopEngineStructure(VM_STRUCTURE_EFFECT, &pStructure) == 0)
        return false;
    effect.reset(static_cast<CGameEffect*>(pStructure));
    return true;
}

bool PopLocation(CVirtualMachine& vm, LocationPtr& location)
{
    void* pStructure = nullptr;
    if (vm.PopEngineStructure(VM_STRUCTURE_LOCATION, &pStructure) == 0)
        return false;
    location.reset(static_cast<CScriptLocation*>(pStructure));
    return true;
}

// Pushes a copy of the effect (the default effect for null); the handler keeps and frees its own.
int32_t PushEffect(CVirtualMachine& vm, const CGameEffect* pEffect)
{
    return vm.PushEngineStructure(VM_STRUCTURE_EFFECT, pEffect) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

void MarkScriptOrigin(CGameEffect& effect)
{
    effect.m_nSubtype = uint16_t(effect.m_nSubtype | kScriptOrigin);
}

// The caller as creator, only when the registry holds it.
void SetCreatorWhenCallerResolves(const CVirtualMachineCommands& commands, CGameEffect& effect)
{
    if (ScriptObjectExists(commands.oidObjectRunScript))
        effect.SetCreator(commands.oidObjectRunScript);
}

// A new record from a row of the effect-definition table; null without a campaign or for a row of 0 or less.
EffectPtr CreateFromRow(int32_t row, int32_t value)
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return EffectPtr(pCampaign != nullptr ? pCampaign->CreateGameEffect(row, value) : nullptr);
}

// ---- Effect constructors

// Commands 446 and 80: (int a, int b) -> a new effect of type 8 (knockback) or 7 with integers 0 = a, 1 = b.
int32_t ExecuteCommandEffectTwoIntegers(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t a = 0;
    int32_t b = 0;
    if (vm.PopInteger(a) == 0 || vm.PopInteger(b) == 0)
        return VM_ERROR_POP_FAILED;
    CGameEffect effect(1);
    effect.m_nType = command == CMD_EFFECT_KNOCKBACK ? kEffectTypeKnockback : 7;
    effect.SetInteger(0, a);
    effect.SetInteger(1, b);
    MarkScriptOrigin(effect);
    SetCreatorWhenCallerResolves(commands, effect);
    return PushEffect(vm, &effect);
}

// Commands 165 and 451: (int a) -> a new effect of type 10 or 11 (resurrect) with integer 0 = a. Any other
// argument count fails before anything is popped.
int32_t ExecuteCommandEffectOneInteger(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t argumentCount)
{
    if (argumentCount != 1)
        return VM_ERROR_POP_FAILED;
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t a = 0;
    if (vm.PopInteger(a) == 0)
        return VM_ERROR_POP_FAILED;
    CGameEffect effect(1);
    effect.m_nType = command == CMD_EFFECT_RESURRECT ? 11 : 10;
    effect.SetInteger(0, a);
    MarkScriptOrigin(effect);
    SetCreatorWhenCallerResolves(commands, effect);
    return PushEffect(vm, &effect);
}

// Command 199: (effect first, effect second) -> a new record of type 1 that owns both as its linked effects
// and hands them its origin, creator, timing and id.
int32_t ExecuteCommandLinkEffects(CVirtualMachineCommands& commands, int32_t /*command*/,
                                  int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    EffectPtr first;
    EffectPtr second;
    if (!PopEffect(vm, first) || !PopEffect(vm, second))
        return VM_ERROR_POP_FAILED;
    CGameEffect link(1);
    link.m_nType = kEffectTypeAreaBurst;
    MarkScriptOrigin(link);
    link.SetCreator(commands.oidObjectRunScript);
    link.SetLinkedEffects(first.release(), second.release());
    link.PropagateToLinked();
    return PushEffect(vm, &link);
}

// Commands 746, 748, 747, 771-774 and 82: (int value) -> the effect of a fixed definition row with integer 0
// = value. Every one but 746 names the caller as creator; every one but 82 marks the script origin.
int32_t ExecuteCommandCreateEffectFromFixedRow(CVirtualMachineCommands& commands, int32_t command,
                                               int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t row = 0;
    switch (command)
    {
    case CMD_CREATE_EFFECT_ROW9:
        row = 9;
        break;
    case CMD_CREATE_EFFECT_ROW10:
        row = 10;
        break;
    case CMD_CREATE_EFFECT_ROW11:
        row = 11;
        break;
    case CMD_CREATE_EFFECT_ROW35:
        row = 35;
        break;
    default:
        row = 22 + (command - CMD_CREATE_EFFECT_ROW22);
        break;
    }
    EffectPtr effect = CreateFromRow(row, 0);
    if (effect != nullptr)
    {
        if (command != CMD_CREATE_EFFECT_ROW35)
            MarkScriptOrigin(*effect);
        if (command != CMD_CREATE_EFFECT_ROW9)
            effect->SetCreator(commands.oidObjectRunScript);
        effect->SetInteger(0, value);
    }
    return PushEffect(vm, effect.get());
}

// Commands 886, 887 and 888: (int value) -> the effect of row 37, 38 or 39 made with the value, the caller
// its creator; the row's own origin code stays.
int32_t ExecuteCommandCreateEffectWithValue(CVirtualMachineCommands& commands, int32_t command,
                                            int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    EffectPtr effect = CreateFromRow(37 + (command - CMD_CREATE_EFFECT_ROW37), value);
    if (effect != nullptr)
        effect->SetCreator(commands.oidObjectRunScript);
    return PushEffect(vm, effect.get());
}

// ---- Effect inspection

// Commands 170, 89, 90, 91 and 305: (effect) -> its type, duration type, origin code (bits in place),
// creator or spell id.
int32_t ExecuteCommandGetEffectValue(CVirtualMachineCommands& commands, int32_t command,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    EffectPtr effect;
    if (!PopEffect(vm, effect))
        return VM_ERROR_POP_FAILED;
    if (command == CMD_GET_EFFECT_CREATOR)
    {
        const uint32_t creator = effect != nullptr ? effect->m_nCreator : kInvalidObjectId;
        return vm.PushObject(creator) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
    }
    int32_t value = 0;
    if (effect != nullptr)
    {
        switch (command)
        {
        case CMD_GET_EFFECT_TYPE:
            value = effect->m_nType;
            break;
        case CMD_GET_EFFECT_DURATION_TYPE:
            value = effect->GetDurationType();
            break;
        case CMD_GET_EFFECT_ORIGIN_CODE:
            value = effect->m_nSubtype & kOriginMask;
            break;
        default:
            value = effect->m_nSpellId;
            break;
        }
    }
    return PushInt(vm, value);
}

// Command 88: (effect) -> 1 for an effect of a type that was made with a new id, else 0.
int32_t ExecuteCommandGetIsEffectValid(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    EffectPtr effect;
    if (!PopEffect(vm, effect))
        return VM_ERROR_POP_FAILED;
    return PushInt(vm, effect != nullptr && effect->m_nType != 0 && effect->m_bExposed != 0 ? 1 : 0);
}

// ---- Applying effects

// Command 220: (object target, int duration type, effect, float duration). A creature owns the effect from
// then on; for anything else it is dropped. Dying and dead effects keep their own duration type.
int32_t ExecuteCommandApplyEffectToObject(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    int32_t durationType = 0;
    EffectPtr effect;
    float duration = 0.0f;
    if (vm.PopObject(target) == 0 || vm.PopInteger(durationType) == 0 || !PopEffect(vm, effect) ||
        vm.PopFloat(duration) == 0)
        return VM_ERROR_POP_FAILED;
    if (effect == nullptr)
        return 0;
    if (effect->m_nType != kEffectTypeDying && effect->m_nType != kEffectTypeDead)
        effect->SetDurationType(durationType);
    effect->m_fDuration = duration;
    CObjectStorage* pStorage = GameObjectServices::GetObjectStorage();
    if (CCreature* pCreature = pStorage != nullptr ? pStorage->GetCreatureById(target) : nullptr)
        pCreature->ApplyEffect(effect.release(), 0, 0);
    return 0;
}

// Command 868: (location centre, int duration type, effect, float duration, float radius, int exclude
// caller). Every creature of the active area within the radius gets its own copy of the effect (the player's
// creature is not among them); the caller is passed over when the flag is set.
int32_t ExecuteCommandApplyEffectInRadius(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    LocationPtr centre;
    int32_t durationType = 0;
    EffectPtr effect;
    float duration = 0.0f;
    float radius = 0.0f;
    int32_t excludeCaller = 0;
    if (!PopLocation(vm, centre) || vm.PopInteger(durationType) == 0 || !PopEffect(vm, effect) ||
        vm.PopFloat(duration) == 0 || vm.PopFloat(radius) == 0 || vm.PopInteger(excludeCaller) == 0)
        return VM_ERROR_POP_FAILED;
    const CArea* pArea = GameObjectServices::GetActiveArea();
    if (effect == nullptr || centre == nullptr || pArea == nullptr)
        return 0;
    effect->SetDurationType(durationType);
    effect->m_fDuration = duration;
    const Vector point{centre->m_fPositionX, centre->m_fPositionY, centre->m_fPositionZ};
    uint32_t* pFound = nullptr;
    const uint32_t count = pArea->GetObjectsInRadius(point, radius, kObjectTypeCreature, &pFound);
    // The registry's scratch list is refilled by the next radius query, which an applied effect may make.
    const std::vector<uint32_t> targets(pFound, pFound != nullptr ? pFound + count : pFound);
    for (const uint32_t id : targets)
    {
        if (excludeCaller != 0 && id == commands.oidObjectRunScript)
            continue;
        CGameObject* pObject = GameObjectServices::FindObject(id);
        CGameObject_Effects* pEffects = pObject != nullptr ? pObject->GetEffects() : nullptr;
        if (pEffects == nullptr)
            continue;
        // The effects part owns what it is given, so each target takes a copy of its own (same id).
        auto* pCopy = new CGameEffect(0);
        pCopy->CopyValues(effect.get(), 0);
        if (pCopy->m_nType == kEffectTypeAreaBurst)
            pEffects->m_bType1Replacement = 1;
        pEffects->ApplyEffect(pCopy, 0, 1);
        pEffects->m_bType1Replacement = 0;
    }
    return 0;
}

// Command 304: (int spell id, object) -> 1 when an effect of the object carries the spell id.
int32_t ExecuteCommandGetHasSpellEffect(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t spellId = 0;
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopInteger(spellId) == 0 || vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    const CGameObject_Effects* pEffects = pObject != nullptr ? pObject->GetEffects() : nullptr;
    return PushInt(vm, pEffects != nullptr && pEffects->HasEffectWithSpellId(spellId) ? 1 : 0);
}

// Command 87: (object, effect [, int definition row [, string row text]]). With a definition row of 1 or more
// the first applied effect of that row's type and source row goes (the text gives the row when the table
// names none); else the applied effect with the given effect's id.
int32_t ExecuteCommandRemoveEffect(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    EffectPtr effect;
    int32_t definitionRow = -1;
    CQorString rowText;
    if (vm.PopObject(objectId) == 0 || !PopEffect(vm, effect))
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 2 && vm.PopInteger(definitionRow) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 3 && vm.PopString(rowText) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    CGameObject_Effects* pEffects = pObject != nullptr ? pObject->GetEffects() : nullptr;
    if (pEffects == nullptr)
        return 0;
    CGameEffect* pApplied = nullptr;
    if (definitionRow >= 1)
    {
        const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kEffectDefinitionTable) : nullptr;
        int32_t type = 0;
        int32_t sourceRow = 0;
        if (pTable != nullptr && pTable->GetInt(definitionRow, "EffectID", type))
        {
            pTable->GetInt(definitionRow, "Row", sourceRow);
            pApplied = pEffects->FindEffect(uint16_t(type), sourceRow >= 1 ? sourceRow : rowText.AsInt());
        }
    }
    else if (effect != nullptr)
    {
        for (int32_t i = 0; i < pEffects->GetEffectCount() && pApplied == nullptr; ++i)
        {
            if (pEffects->GetEffectAt(i)->m_nId == effect->m_nId)
                pApplied = pEffects->GetEffectAt(i);
        }
    }
    if (pApplied != nullptr)
        pEffects->RemoveEffect(pApplied);
    return 0;
}

// Command 710: () -> nothing. A valid caller loses its removable effects.
int32_t ExecuteCommandClearAllEffects(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    if (commands.m_bCallerValid == 0)
        return 0;
    if (CGameObject* pCaller = GameObjectServices::FindObject(commands.oidObjectRunScript))
        pCaller->RemoveAllEffects();
    return 0;
}

// ---- Effects from definition rows the script gives

// Command 857: (int definition row, string parameter [, int scripted]) -> the effect of the row made with the
// parameter (read as an integer), timed on the game clock when scripted; the default effect when the row
// makes none.
int32_t ExecuteCommandCreate2DAEffect(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t row = 0;
    CQorString parameter;
    int32_t scripted = 0;
    if (vm.PopInteger(row) == 0 || vm.PopString(parameter) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 2 && vm.PopInteger(scripted) == 0)
        return VM_ERROR_POP_FAILED;
    EffectPtr effect = CreateFromRow(row, parameter.AsInt());
    if (effect == nullptr)
    {
        QOR_WARNING("ExecuteCommandCreate2DAEffect():: Could not create effect!");
        QOR_ASSERT("");
    }
    else if (scripted != 0)
    {
        effect->m_bScripted = 1;
    }
    return PushEffect(vm, effect.get());
}

// Command 858: (string, string) -> the default effect, always: effects are no longer made by label.
int32_t ExecuteCommandCreate2DAEffectByLabel(CVirtualMachineCommands& commands, int32_t /*command*/,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString first;
    CQorString second;
    if (vm.PopString(first) == 0 || vm.PopString(second) == 0)
        return VM_ERROR_POP_FAILED;
    QOR_WARNING("ExecuteCommandCreate2DAEffectByLabel():: Could not create effect!");
    QOR_ASSERT("");
    return PushEffect(vm, nullptr);
}

// Command 927: (int parameter) -> the effect of row 32, marked as built by a script and timed on the game
// clock. A failed pop still pushes the default effect.
int32_t ExecuteCommandCreateEffectRow32(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t parameter = 0;
    if (vm.PopInteger(parameter) == 0)
        return PushEffect(vm, nullptr) == 0 ? VM_ERROR_POP_FAILED : VM_ERROR_PUSH_FAILED;
    EffectPtr effect = CreateFromRow(32, parameter);
    if (effect != nullptr)
    {
        MarkScriptOrigin(*effect);
        effect->m_bScripted = 1;
    }
    return PushEffect(vm, effect.get());
}

// Command 946: (object, int parameter) -> the effect of row 57 with object 0 = the object. A failed pop still
// pushes the default effect.
int32_t ExecuteCommandCreateEffectRow57(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t parameter = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(parameter) == 0)
        return PushEffect(vm, nullptr) == 0 ? VM_ERROR_POP_FAILED : VM_ERROR_PUSH_FAILED;
    EffectPtr effect = CreateFromRow(57, parameter);
    if (effect != nullptr)
        effect->SetObject(0, objectId);
    return PushEffect(vm, effect.get());
}

// Command 1013: (effect, float seconds) -> nothing. The seconds go into the command's own copy, which is then
// dropped: no effect a script or an object holds changes.
int32_t ExecuteCommandSetEffectOverrideDuration(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    EffectPtr effect;
    float seconds = 0.0f;
    if (!PopEffect(vm, effect) || vm.PopFloat(seconds) == 0)
        return VM_ERROR_POP_FAILED;
    if (effect != nullptr)
        effect->m_fOverrideDuration = seconds;
    return 0;
}

// ---- Visual, crust and colour-ramp effects

// Command 209: (object, int visual effect [, int option]) -> nothing. The row's effect on an object that can
// show one, hung at its root; the option turns it.
int32_t ExecuteCommandApplyVisualEffectToObject(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t row = 0;
    int32_t option = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(row) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount == 3 && vm.PopInteger(option) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    if (pObject != nullptr && pObject->GetVisualEffects() != nullptr)
        pObject->VisualEffect_Create(uint16_t(row), 1, 0, nullptr, float(option), -1, CQorString("Root"),
                                     CQorString("Root"), Vector());
    return 0;
}

// Command 216: (location, int visual effect [, int option]) -> nothing. The row's effect stands at the place
// in the location's area; the option turns it.
int32_t ExecuteCommandApplyVisualEffectAtLocation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                                  int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    LocationPtr location;
    int32_t row = 0;
    int32_t option = 0;
    if (!PopLocation(vm, location) || vm.PopInteger(row) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount == 3 && vm.PopInteger(option) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = location != nullptr ? GameObjectServices::FindObject(location->m_nArea) : nullptr;
    if (CArea* pArea = pObject != nullptr ? pObject->AsArea() : nullptr)
    {
        const Vector position{location->m_fPositionX, location->m_fPositionY, location->m_fPositionZ};
        pArea->VisualEffect_CreateInArea(uint16_t(row), 1, 0, 0, float(option), position);
    }
    return 0;
}

// Commands 950 and 951: (object owner, int crust row) -> nothing. The owner's crusts of the row end through
// their cessation, or at once.
int32_t ExecuteCommandRemoveCrustEffect(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t owner = kInvalidObjectId;
    int32_t row = 0;
    if (vm.PopObject(owner) == 0 || vm.PopInteger(row) == 0)
        return VM_ERROR_POP_FAILED;
    CCrustEffect::Remove(owner, row, command == CMD_REMOVE_CRUST_EFFECT_NOW ? 1 : 0);
    return 0;
}

// Command 949: (object, int crust row, int value) -> nothing. The row's crust on the object, its duration
// phase lasting the value in milliseconds (-1 by animation, -2 until ended).
int32_t ExecuteCommandStartCrustEffect(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t row = 0;
    int32_t value = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(row) == 0 || vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CCrustEffect::Create(row, objectId, 0, value, 1, 0, 1);
    return 0;
}

// Command 906: () -> nothing. The newest colour ramp goes; an empty stack goes back to the neutral ramp.
int32_t ExecuteCommandRemoveTopColourRamp(CVirtualMachineCommands& /*commands*/, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CAmpEffect::Pop();
    return 0;
}

// Commands 905 and 958: (string ramp [, float blend]) -> 1 when the ramp was started, else 0.
int32_t ExecuteCommandStartColourRamp(CVirtualMachineCommands& commands, int32_t command,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CQorString ramp;
    float blend = 0.0f;
    if (vm.PopString(ramp) == 0)
        return VM_ERROR_POP_FAILED;
    if (command == CMD_START_COLOUR_RAMP_BLEND && vm.PopFloat(blend) == 0)
        return VM_ERROR_POP_FAILED;
    return PushInt(vm, CAmpEffect::Create(CResRef(ramp.CStr()), blend));
}

// ---- Script events and posted events

int32_t PushEvent(CVirtualMachine& vm, const CScriptEvent& event)
{
    return vm.PushEngineStructure(VM_STRUCTURE_EVENT, &event) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 244: (object, int a [, int b = 1]) -> a script event of type 3 with integers a and b and the
// object.
int32_t ExecuteCommandCreateScriptEvent3(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t a = 0;
    int32_t b = 1;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(a) == 0)
        return VM_ERROR_POP_FAILED;
    if (argumentCount > 2 && vm.PopInteger(b) == 0)
        return VM_ERROR_POP_FAILED;
    CScriptEvent event;
    event.m_nType = kEventTypeObjectPair;
    event.SetInteger(0, a);
    event.SetInteger(1, b);
    event.SetObject(0, objectId);
    return PushEvent(vm, event);
}

// Command 132: (int a) -> a user-defined script event (type 11) with integer 0 = a.
int32_t ExecuteCommandCreateScriptEvent11(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t a = 0;
    if (vm.PopInteger(a) == 0)
        return VM_ERROR_POP_FAILED;
    CScriptEvent event;
    event.m_nType = kEventTypeUserDefined;
    event.SetInteger(0, a);
    return PushEvent(vm, event);
}

// Command 295: () -> an empty conversation event (type 7). Nothing should still call it: each call is
// reported so that the script can be found.
int32_t ExecuteCommandEventConversation(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    QOR_ASSERT("EventConversation() is obsolete: which script still uses it?");
    CScriptEvent event;
    event.m_nType = kEventTypeConversation;
    return PushEvent(*commands.GetVirtualMachine(), event);
}

// Command 241: (object target, float delay) -> nothing. After the delay on the game clock the target is taken
// out of the world (AI event 3, sent by the caller).
int32_t ExecuteCommandPostDelayedEvent(CVirtualMachineCommands& commands, int32_t /*command*/,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    float delay = 0.0f;
    if (vm.PopObject(target) == 0 || vm.PopFloat(delay) == 0)
        return VM_ERROR_POP_FAILED;
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    const CWorldTimer* pTimer = GameObjectServices::GetGameTimer();
    if (pMaster == nullptr || pTimer == nullptr)
        return 0;
    pMaster->AddEvent(uint32_t(pTimer->GetDaysFromSeconds(delay)),
                      uint32_t(pTimer->GetTimeOfDayFromSeconds(delay)), commands.oidObjectRunScript, target,
                      AI_EVENT_DESTROY, CAIVariantData());
    return 0;
}

// Command 131: (object target, event). The script event is queued for the target, due at once; the sender is
// the caller while it exists, else no object.
int32_t ExecuteCommandPostEventToObject(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t target = kInvalidObjectId;
    void* pStructure = nullptr;
    if (vm.PopObject(target) == 0 || vm.PopEngineStructure(VM_STRUCTURE_EVENT, &pStructure) == 0)
        return VM_ERROR_POP_FAILED;
    CAIVariantData payload;
    payload.SetScriptEvent(static_cast<CScriptEvent*>(pStructure));
    CAIMaster* pMaster = GameObjectServices::GetAIMaster();
    if (pStructure == nullptr || pMaster == nullptr || !ScriptObjectExists(target))
    {
        if (pStructure != nullptr)
            payload.Free();
        return 0;
    }
    const uint32_t sender =
        ScriptObjectExists(commands.oidObjectRunScript) ? commands.oidObjectRunScript : kInvalidObjectId;
    pMaster->AddEvent(0, 0, sender, target, AI_EVENT_SCRIPT_EVENT, payload);
    return 0;
}

} // namespace effectcommands

void InstallEffectCommands(CScriptCommandTable& table)
{
    using namespace effectcommands;
    table.Install(CMD_POST_EVENT_TO_OBJECT, "PostEventToObject", ExecuteCommandPostEventToObject);

    table.Install(CMD_EFFECT_KNOCKBACK, "EffectKnockback", ExecuteCommandEffectTwoIntegers);
    table.Install(CMD_CREATE_EFFECT_TYPE7, "CreateEffectType7", ExecuteCommandEffectTwoIntegers);
    table.Install(CMD_CREATE_EFFECT_TYPE10, "CreateEffectType10", ExecuteCommandEffectOneInteger);
    table.Install(CMD_EFFECT_RESURRECT, "EffectResurrect", ExecuteCommandEffectOneInteger);
    table.Install(CMD_LINK_EFFECTS, "LinkEffects", ExecuteCommandLinkEffects);
    table.Install(CMD_CREATE_EFFECT_ROW9, "CreateEffectRow9", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW10, "CreateEffectRow10", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW11, "CreateEffectRow11", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW22, "CreateEffectRow22", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW23, "CreateEffectRow23", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW24, "CreateEffectRow24", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW25, "CreateEffectRow25", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW35, "CreateEffectRow35", ExecuteCommandCreateEffectFromFixedRow);
    table.Install(CMD_CREATE_EFFECT_ROW37, "CreateEffectRow37", ExecuteCommandCreateEffectWithValue);
    table.Install(CMD_CREATE_EFFECT_ROW38, "CreateEffectRow38", ExecuteCommandCreateEffectWithValue);
    table.Install(CMD_CREATE_EFFECT_ROW39, "CreateEffectRow39", ExecuteCommandCreateEffectWithValue);

    table.Install(CMD_GET_EFFECT_TYPE, "GetEffectType", ExecuteCommandGetEffectValue);
    table.Install(CMD_GET_EFFECT_DURATION_TYPE, "GetEffectDurationType", ExecuteCommandGetEffectValue);
    table.Install(CMD_GET_EFFECT_ORIGIN_CODE, "GetEffectOriginCode", ExecuteCommandGetEffectValue);
    table.Install(CMD_GET_EFFECT_CREATOR, "GetEffectCreator", ExecuteCommandGetEffectValue);
    table.Install(CMD_GET_EFFECT_SPELL_ID, "GetEffectSpellId", ExecuteCommandGetEffectValue);

    table.Install(CMD_APPLY_EFFECT_TO_OBJECT, "ApplyEffectToObject", ExecuteCommandApplyEffectToObject);
    table.Install(CMD_APPLY_EFFECT_IN_RADIUS, "ApplyEffectInRadius", ExecuteCommandApplyEffectInRadius);
    table.Install(CMD_GET_HAS_SPELL_EFFECT, "GetHasSpellEffect", ExecuteCommandGetHasSpellEffect);
    table.Install(CMD_APPLY_VISUAL_EFFECT_TO_OBJECT, "ApplyVisualEffectToObject",
                  ExecuteCommandApplyVisualEffectToObject);
    table.Install(CMD_APPLY_VISUAL_EFFECT_AT_LOCATION, "ApplyVisualEffectAtLocation",
                  ExecuteCommandApplyVisualEffectAtLocation);
    table.Install(CMD_REMOVE_CRUST_EFFECT, "RemoveCrustEffect", ExecuteCommandRemoveCrustEffect);
    table.Install(CMD_REMOVE_CRUST_EFFECT_NOW, "RemoveCrustEffectNow", ExecuteCommandRemoveCrustEffect);
    table.Install(CMD_REMOVE_TOP_COLOUR_RAMP, "RemoveTopColourRamp", ExecuteCommandRemoveTopColourRamp);
    table.Install(CMD_CREATE_SCRIPT_EVENT3, "CreateScriptEvent3", ExecuteCommandCreateScriptEvent3);
    table.Install(CMD_CREATE_SCRIPT_EVENT11, "CreateScriptEvent11", ExecuteCommandCreateScriptEvent11);
    table.Install(CMD_EVENT_CONVERSATION, "EventConversation", ExecuteCommandEventConversation);
    table.Install(CMD_POST_DELAYED_EVENT, "PostDelayedEvent", ExecuteCommandPostDelayedEvent);

    table.Install(CMD_GET_IS_EFFECT_VALID, "GetIsEffectValid", ExecuteCommandGetIsEffectValid);
    table.Install(CMD_REMOVE_EFFECT, "RemoveEffect", ExecuteCommandRemoveEffect);
    table.Install(CMD_CLEAR_ALL_EFFECTS, "ClearAllEffects", ExecuteCommandClearAllEffects);
    table.Install(CMD_CREATE_2DA_EFFECT, "ExecuteCommandCreate2DAEffect", ExecuteCommandCreate2DAEffect);
    table.Install(CMD_CREATE_2DA_EFFECT_BY_LABEL, "ExecuteCommandCreate2DAEffectByLabel",
                  ExecuteCommandCreate2DAEffectByLabel);
    table.Install(CMD_CREATE_EFFECT_ROW32, "CreateEffectRow32", ExecuteCommandCreateEffectRow32);
    table.Install(CMD_CREATE_EFFECT_ROW57, "CreateEffectRow57", ExecuteCommandCreateEffectRow57);
    table.Install(CMD_SET_EFFECT_OVERRIDE_DURATION, "SetEffectOverrideDuration",
                  ExecuteCommandSetEffectOverrideDuration);
    table.Install(CMD_START_COLOUR_RAMP, "StartColourRamp", ExecuteCommandStartColourRamp);
    table.Install(CMD_START_COLOUR_RAMP_BLEND, "StartColourRampBlend", ExecuteCommandStartColourRamp);
    table.Install(CMD_START_CRUST_EFFECT, "StartCrustEffect", ExecuteCommandStartCrustEffect);
}

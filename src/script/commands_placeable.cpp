// Placeables, trigger rewards and items: scripts ask a placeable's state machine about its state and inputs
// and feed it inputs, read its lock, key, gold and transparency, hang one object's model from a part of
// another's, read and write the rewards and camera angle of a trigger's combat area, and move items between
// inventories and into the henchmen's store. A target that is missing or of another kind gives the default.
#include "script/commands.h"

#include "base/qordebug.h"
#include "creatures/creature.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject.h"
#include "objects/gameobject_inventory.h"
#include "objects/gameobjectservices.h"
#include "objects/gemholder.h"
#include "objects/lootdrops.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachinecommands.h"
#include "world/artplaceable.h"
#include "world/trigger.h"
#include "world/triggercombatarea.h"

#include <cstring>
#include <iterator>

namespace placeablecmd
{

enum : int32_t
{
    CMD_GET_CAN_TAKE_INPUT_NAMED = 15,
    CMD_USE_PLACEABLE = 29,
    CMD_GET_FIRST_PLACEABLE_INPUT = 31,
    CMD_GET_NEXT_PLACEABLE_INPUT = 32,
    CMD_GET_PLACEABLE_STATE = 33,
    CMD_GET_PLACEABLE_PREVIOUS_STATE = 126,
    CMD_END_PLACEABLE_DIRECTIONAL_CONTROL = 127,
    CMD_GIVE_ITEM_TO_OBJECT = 174,
    CMD_TAKE_ITEM_FROM_OBJECT = 175,
    CMD_MOVE_ITEM = 176,
    CMD_GET_GEM_COUNT = 157,
    CMD_COPY_HENCHMAN_STORE = 261,
    CMD_GET_IS_LOCKED = 325,
    CMD_GET_CAN_OPERATE_PLACEABLE = 337,
    CMD_GET_GOLD = 418,
    CMD_GET_IS_PLACEABLE_OPEN = 443,
    CMD_GET_KEY_ITEM = 537,
    CMD_GET_KEY_ITEM_B = 538,
    CMD_GET_CAN_OPERATE_PLACEABLE_B = 546,
    CMD_GET_TRIGGER_CAM_ANGLE = 915,
    CMD_SET_TRIGGER_CAM_ANGLE = 916,
    CMD_GET_IS_TRANSPARENT = 928,
    CMD_GET_TRIGGER_REWARD_FIRST = 959,
    CMD_GET_TRIGGER_REWARD_LAST = 968,
    CMD_SET_TRIGGER_REWARD_FIRST = 969,
    CMD_SET_TRIGGER_REWARD_LAST = 978,
    CMD_ATTACH_OBJECT_MODEL_TO_PART = 1030,
    CMD_DETACH_OBJECT_MODEL = 1031,
};

// Inputs of the operate test: 0 opens (a locked placeable needs its key), 2 breaks (not a protected one).
constexpr int32_t kOperateOpen = 0;
constexpr int32_t kOperateBreak = 2;
constexpr uint32_t kProtectedFlag = 0x20;
// The reward field a getter or setter serves: its offset from the first getter (or setter).
constexpr int32_t kRewardPUpClass = 4;

CGameObject* ObjectOf(uint32_t id)
{
    return GameObjectServices::FindObject(id);
}

CArtPlaceable* PlaceableOf(uint32_t id)
{
    CGameObject* pObject = ObjectOf(id);
    return pObject != nullptr ? pObject->AsPlaceable() : nullptr;
}

CTriggerCombatArea* CombatAreaOf(uint32_t id)
{
    CGameObject* pObject = ObjectOf(id);
    CTrigger* pTrigger = pObject != nullptr ? pObject->AsTrigger() : nullptr;
    return pTrigger != nullptr ? pTrigger->GetCombatArea() : nullptr;
}

Gob* BodyOf(CGameObject* pObject)
{
    CAnimBase* pAnimBase = pObject != nullptr ? pObject->GetAnimBase() : nullptr;
    return pAnimBase != nullptr ? pAnimBase->GetModel(CANIMBASE_CREATURE_BODY) : nullptr;
}

int32_t PushPlaceableInt(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

int32_t PushPlaceableString(CVirtualMachine& vm, const char* text)
{
    return vm.PushString(CQorString(text != nullptr ? text : "")) != 0 ? 0 : int32_t(VM_ERROR_PUSH_FAILED);
}

// 15: (object, string input) -> whether the placeable's machine takes the input from its state (0).
// 29: (object, string input, [object user]) -> 1 when the input moved the placeable to another state (0).
int32_t ExecuteCommandPlaceableInput(CVirtualMachineCommands& commands, int32_t command, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    CQorString input;
    uint32_t userId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0 || vm.PopString(input) == 0)
        return VM_ERROR_POP_FAILED;
    if (command == CMD_USE_PLACEABLE && argumentCount >= 3 && vm.PopObject(userId) == 0)
        return VM_ERROR_POP_FAILED;
    CArtPlaceable* pPlaceable = PlaceableOf(objectId);
    int32_t result = 0;
    if (pPlaceable != nullptr && command == CMD_GET_CAN_TAKE_INPUT_NAMED)
        result = pPlaceable->CanTakeInputNamed(input.CStr());
    else if (pPlaceable != nullptr)
        result = pPlaceable->Use(input.CStr(), userId, 0) == 1 ? 1 : 0;
    return PushPlaceableInt(vm, result);
}

// 33, 126, 31, 32: (object) -> the state's name, the previous state's name, the first and the next input
// the state takes ("" for anything but a placeable).
int32_t ExecuteCommandPlaceableName(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CArtPlaceable* pPlaceable = PlaceableOf(objectId);
    if (pPlaceable == nullptr)
        return PushPlaceableString(vm, "");
    switch (command)
    {
    case CMD_GET_PLACEABLE_STATE:
        return PushPlaceableString(vm, pPlaceable->GetStateName());
    case CMD_GET_PLACEABLE_PREVIOUS_STATE:
        return PushPlaceableString(vm, pPlaceable->GetPreviousStateName());
    case CMD_GET_FIRST_PLACEABLE_INPUT:
        return PushPlaceableString(vm, pPlaceable->GetNextInputName(1));
    default:
        return PushPlaceableString(vm, pPlaceable->GetNextInputName(0));
    }
}

// 443, 325, 537/538, 418, 928: (object) -> open (its state's name holds "OPEN"), locked, key item, gold
// (the player's money for the player) and transparent; 0 for anything else.
int32_t ExecuteCommandPlaceableValue(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = ObjectOf(objectId);
    CArtPlaceable* pPlaceable = pObject != nullptr ? pObject->AsPlaceable() : nullptr;
    int32_t result = 0;
    if (command == CMD_GET_GOLD && pObject != nullptr && pObject->AsCreature() != nullptr &&
        pObject->AsCreature()->IsPlayer())
    {
        result = static_cast<CPlayerCreature*>(pObject->AsCreature())->GetMoney();
    }
    else if (pPlaceable != nullptr)
    {
        switch (command)
        {
        case CMD_GET_IS_PLACEABLE_OPEN:
        {
            const char* state = pPlaceable->GetStateName();
            result = state != nullptr && strstr(state, "OPEN") != nullptr ? 1 : 0;
            break;
        }
        case CMD_GET_IS_LOCKED:
            result = pPlaceable->m_bLocked;
            break;
        case CMD_GET_KEY_ITEM:
        case CMD_GET_KEY_ITEM_B:
            result = pPlaceable->m_nKeyItem;
            break;
        case CMD_GET_GOLD:
            result = int32_t(pPlaceable->m_nGold);
            break;
        default:
            result = pPlaceable->m_bTransparent;
            break;
        }
    }
    return PushPlaceableInt(vm, result);
}

// 337 and 546: (object placeable, int input) -> whether the caller may operate the placeable with the input.
// Opening a locked one needs its key in the caller's inventory; breaking a protected one is refused.
int32_t ExecuteCommandGetCanOperatePlaceable(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t input = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(input) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pCaller = ObjectOf(commands.oidObjectRunScript);
    CArtPlaceable* pPlaceable = PlaceableOf(objectId);
    int32_t result = 0;
    if (pCaller != nullptr && pPlaceable != nullptr)
    {
        if (input == kOperateOpen)
        {
            CGameObject_Inventory* pInventory = pCaller->GetInventory();
            const bool hasKey = pInventory != nullptr && pPlaceable->m_nKeyItem >= 0 &&
                                pPlaceable->m_nKeyItem <= 0xFFFF &&
                                pInventory->FindItem(uint16_t(pPlaceable->m_nKeyItem), nullptr);
            result = pPlaceable->m_bLocked == 0 || hasKey ? pPlaceable->CanTakeInput(kOperateOpen) : 0;
        }
        else if (input == kOperateBreak)
            result = (pPlaceable->GetFlags() & kProtectedFlag) != 0 ? 0 : pPlaceable->CanTakeInput(kOperateBreak);
        else
            result = pPlaceable->CanTakeInput(input);
    }
    return PushPlaceableInt(vm, result);
}

// 127: (). The placeable under the player's directional control lets the controls go.
int32_t ExecuteCommandEndPlaceableDirectionalControl(CVirtualMachineCommands&, int32_t, int32_t)
{
    CArtPlaceable::EndDirectionalControl();
    return 0;
}

// 1030: (object child, object parent, string part) -> 1 when the child's model now hangs from the named part
// of the parent's model. 1031: (object). The object's model hangs from nothing any more.
int32_t ExecuteCommandAttachObjectModel(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t childId = kInvalidObjectId;
    if (vm.PopObject(childId) == 0)
        return VM_ERROR_POP_FAILED;
    if (command == CMD_DETACH_OBJECT_MODEL)
    {
        if (Gob* pChild = BodyOf(ObjectOf(childId)))
            pChild->AttachToGobPart(nullptr, nullptr, 3, 0);
        return 0;
    }
    uint32_t parentId = kInvalidObjectId;
    CQorString part;
    if (vm.PopObject(parentId) == 0 || vm.PopString(part) == 0)
        return VM_ERROR_POP_FAILED;
    Gob* pChild = BodyOf(ObjectOf(childId));
    Gob* pParent = BodyOf(ObjectOf(parentId));
    int32_t result = 0;
    // A model hung from its own part would follow itself.
    if (pChild != nullptr && pParent != nullptr && pChild != pParent)
    {
        if (pParent->FindPart(part.CStr()) == nullptr)
            QOR_WARNING("Not a valid partname!");
        else if (pChild->AttachToGobPart(pParent, part.CStr(), 3, 0) != nullptr)
            result = 1;
    }
    return PushPlaceableInt(vm, result);
}

// The int field of a combat area's rewards that the command's offset names; null for the text field.
int32_t* RewardInt(CLootDrops& rewards, int32_t offset)
{
    switch (offset)
    {
    case 0:
        return &rewards.m_nRewardXP;
    case 1:
        return &rewards.m_nRewardSilver;
    case 2:
        return &rewards.m_nRewardTreasure;
    case 3:
        return &rewards.m_nRewardTreasureLimit;
    case 5:
        return &rewards.m_nRewardPUpChance;
    case 6:
        return &rewards.m_nRewardWeight;
    case 7:
        return &rewards.m_bRewardRefresh;
    case 8:
        return &rewards.m_nRewardWOver;
    case 9:
        return &rewards.m_bRewardActive;
    default:
        return nullptr;
    }
}

// 959 to 968: (object trigger) -> a reward field of its combat area (0, or "" for the power-up class).
int32_t ExecuteCommandGetTriggerReward(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    if (vm.PopObject(triggerId) == 0)
        return VM_ERROR_POP_FAILED;
    const int32_t offset = command - CMD_GET_TRIGGER_REWARD_FIRST;
    CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    if (offset == kRewardPUpClass)
        return PushPlaceableString(vm, pArea != nullptr ? pArea->m_Rewards.m_sRewardPUpClass.CStr() : "");
    const int32_t* pField = pArea != nullptr ? RewardInt(pArea->m_Rewards, offset) : nullptr;
    return PushPlaceableInt(vm, pField != nullptr ? *pField : 0);
}

// 969 to 978: (object trigger, value). The field takes the value; nothing without a combat area.
int32_t ExecuteCommandSetTriggerReward(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    if (vm.PopObject(triggerId) == 0)
        return VM_ERROR_POP_FAILED;
    const int32_t offset = command - CMD_SET_TRIGGER_REWARD_FIRST;
    CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    if (offset == kRewardPUpClass)
    {
        CQorString text;
        if (vm.PopString(text) == 0)
            return VM_ERROR_POP_FAILED;
        if (pArea != nullptr)
            pArea->m_Rewards.m_sRewardPUpClass = text;
        return 0;
    }
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    if (int32_t* pField = pArea != nullptr ? RewardInt(pArea->m_Rewards, offset) : nullptr)
        *pField = value;
    return 0;
}

// 915: (object trigger) -> its combat area's initial camera angle (45 without one). 916: (object trigger,
// float angle) -> 1 when the angle was set, 0 without a combat area.
int32_t ExecuteCommandTriggerCamAngle(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t triggerId = kInvalidObjectId;
    if (vm.PopObject(triggerId) == 0)
        return VM_ERROR_POP_FAILED;
    CTriggerCombatArea* pArea = CombatAreaOf(triggerId);
    if (command == CMD_GET_TRIGGER_CAM_ANGLE)
        return vm.PushFloat(pArea != nullptr ? pArea->m_fInitialCameraAngle : 45.0f) != 0 ? 0
                                                                                      : int32_t(VM_ERROR_PUSH_FAILED);
    float angle = 0.0f;
    if (vm.PopFloat(angle) == 0)
        return VM_ERROR_POP_FAILED;
    if (pArea != nullptr)
        pArea->m_fInitialCameraAngle = angle;
    return PushPlaceableInt(vm, pArea != nullptr ? 1 : 0);
}

// 174: (object, int item, int count). A creature acquires the items (the item taken as 16 bits and the
// count as 8, as stored saves and scripts expect); another object with an inventory has them added.
// 175: (object, int item, int count). The inventory loses them.
int32_t ExecuteCommandGiveOrTakeItem(CVirtualMachineCommands& commands, int32_t command, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t item = 0;
    int32_t count = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(item) == 0 || vm.PopInteger(count) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pObject = ObjectOf(objectId);
    CGameObject_Inventory* pInventory = pObject != nullptr ? pObject->GetInventory() : nullptr;
    if (pInventory == nullptr)
        return 0;
    if (command == CMD_TAKE_ITEM_FROM_OBJECT)
        pInventory->RemoveItem(uint16_t(item), count);
    else if (CCreature* pCreature = pObject->AsCreature())
        pCreature->AcquireItem(int32_t(uint16_t(item)), int32_t(uint8_t(count)), 0);
    else
        pInventory->AddItem(uint16_t(item), count, 0);
    return 0;
}

// 176: (object source, object destination, int item, int count). The items go over from the source's
// inventory to the destination's.
int32_t ExecuteCommandMoveItem(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t sourceId = kInvalidObjectId;
    uint32_t destinationId = kInvalidObjectId;
    int32_t item = 0;
    int32_t count = 0;
    if (vm.PopObject(sourceId) == 0 || vm.PopObject(destinationId) == 0 || vm.PopInteger(item) == 0 ||
        vm.PopInteger(count) == 0)
        return VM_ERROR_POP_FAILED;
    CGameObject* pSource = ObjectOf(sourceId);
    CGameObject* pDestination = ObjectOf(destinationId);
    CGameObject_Inventory* pFrom = pSource != nullptr ? pSource->GetInventory() : nullptr;
    CGameObject_Inventory* pTo = pDestination != nullptr ? pDestination->GetInventory() : nullptr;
    if (pFrom != nullptr && pTo != nullptr)
        pFrom->MoveItemInto(pTo, uint16_t(item), count);
    return 0;
}

// 157: (int gem id) -> how many of the gem the player's amulet holds; 0 without a player.
int32_t ExecuteCommandGetGemCount(CVirtualMachineCommands& commands, int32_t, int32_t)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t gem = 0;
    if (vm.PopInteger(gem) == 0)
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature();
    return PushPlaceableInt(vm, pPlayer != nullptr ? pPlayer->GetGemHolder().CountGem(gem) : 0);
}

// 261: (). The henchmen's store is copied into a new store tagged for the henchmen's use.
int32_t ExecuteCommandCopyHenchmanStore(CVirtualMachineCommands&, int32_t, int32_t)
{
    if (CPlayerCreature* pPlayer = GameObjectServices::GetPlayerCreature())
        pPlayer->MakeHenchmanStore();
    return 0;
}

// Inside the namespace, so that its names win over any other theme file's in the same build batch.
void Install(CScriptCommandTable& table)
{
    table.Install(CMD_GET_CAN_TAKE_INPUT_NAMED, "GetCanTakeInputNamed", ExecuteCommandPlaceableInput);
    table.Install(CMD_USE_PLACEABLE, "UsePlaceable", ExecuteCommandPlaceableInput);
    table.Install(CMD_GET_PLACEABLE_STATE, "GetPlaceableState", ExecuteCommandPlaceableName);
    table.Install(CMD_GET_PLACEABLE_PREVIOUS_STATE, "GetPlaceablePreviousState", ExecuteCommandPlaceableName);
    table.Install(CMD_GET_FIRST_PLACEABLE_INPUT, "GetFirstPlaceableInput", ExecuteCommandPlaceableName);
    table.Install(CMD_GET_NEXT_PLACEABLE_INPUT, "GetNextPlaceableInput", ExecuteCommandPlaceableName);
    table.Install(CMD_GET_IS_PLACEABLE_OPEN, "GetIsPlaceableOpen", ExecuteCommandPlaceableValue);
    table.Install(CMD_GET_IS_LOCKED, "GetIsLocked", ExecuteCommandPlaceableValue);
    table.Install(CMD_GET_KEY_ITEM, "GetKeyItem", ExecuteCommandPlaceableValue);
    table.Install(CMD_GET_KEY_ITEM_B, "GetKeyItemB", ExecuteCommandPlaceableValue);
    table.Install(CMD_GET_GOLD, "GetGold", ExecuteCommandPlaceableValue);
    table.Install(CMD_GET_IS_TRANSPARENT, "GetIsTransparent", ExecuteCommandPlaceableValue);
    table.Install(CMD_GET_CAN_OPERATE_PLACEABLE, "GetCanOperatePlaceable", ExecuteCommandGetCanOperatePlaceable);
    table.Install(CMD_GET_CAN_OPERATE_PLACEABLE_B, "GetCanOperatePlaceableB", ExecuteCommandGetCanOperatePlaceable);
    table.Install(CMD_END_PLACEABLE_DIRECTIONAL_CONTROL, "EndPlaceableDirectionalControl",
                  ExecuteCommandEndPlaceableDirectionalControl);
    table.Install(CMD_ATTACH_OBJECT_MODEL_TO_PART, "AttachObjectModelToPart", ExecuteCommandAttachObjectModel);
    table.Install(CMD_DETACH_OBJECT_MODEL, "DetachObjectModel", ExecuteCommandAttachObjectModel);
    static const char* const kGetterNames[] = {
        "GetTriggerRewardXP",        "GetTriggerRewardSilver", "GetTriggerRewardTreasure", "GetTriggerRewardExtra",
        "GetTriggerRewardPUpClass",  "GetTriggerRewardPUpChance", "GetTriggerRewardWeight", "GetTriggerRewardRefresh",
        "GetTriggerRewardWOver",     "GetTriggerRewardActive"};
    static const char* const kSetterNames[] = {
        "SetTriggerRewardXP",        "SetTriggerRewardSilver", "SetTriggerRewardTreasure", "SetTriggerRewardExtra",
        "SetTriggerRewardPUpClass",  "SetTriggerRewardPUpChance", "SetTriggerRewardWeight", "SetTriggerRewardRefresh",
        "SetTriggerRewardWOver",     "SetTriggerRewardActive"};
    static_assert(std::size(kGetterNames) == CMD_GET_TRIGGER_REWARD_LAST - CMD_GET_TRIGGER_REWARD_FIRST + 1);
    for (int32_t i = 0; i < int32_t(std::size(kGetterNames)); ++i)
    {
        table.Install(CMD_GET_TRIGGER_REWARD_FIRST + i, kGetterNames[i], ExecuteCommandGetTriggerReward);
        table.Install(CMD_SET_TRIGGER_REWARD_FIRST + i, kSetterNames[i], ExecuteCommandSetTriggerReward);
    }
    table.Install(CMD_GET_TRIGGER_CAM_ANGLE, "GetTriggerCamAngle", ExecuteCommandTriggerCamAngle);
    table.Install(CMD_SET_TRIGGER_CAM_ANGLE, "SetTriggerCamAngle", ExecuteCommandTriggerCamAngle);
    table.Install(CMD_GIVE_ITEM_TO_OBJECT, "GiveItemToObject", ExecuteCommandGiveOrTakeItem);
    table.Install(CMD_TAKE_ITEM_FROM_OBJECT, "TakeItemFromObject", ExecuteCommandGiveOrTakeItem);
    table.Install(CMD_MOVE_ITEM, "MoveItem", ExecuteCommandMoveItem);
    table.Install(CMD_GET_GEM_COUNT, "GetGemCount", ExecuteCommandGetGemCount);
    table.Install(CMD_COPY_HENCHMAN_STORE, "CopyHenchmanStore", ExecuteCommandCopyHenchmanStore);
}

} // namespace placeablecmd

void InstallPlaceableCommands(CScriptCommandTable& table)
{
    placeablecmd::Install(table);
}

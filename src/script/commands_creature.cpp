// Creatures: statistics and profile, state and appearance, the player character and the henchmen.
#include "script/commands.h"

#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_SET_EMOTION = 282,
    CMD_GET_EMOTION = 283,
    CMD_SELECT_BODY_PART_SET_2 = 902,
    CMD_SELECT_BODY_PART_SET_1 = 903,
    CMD_SET_ALIGNMENT = 124,
    CMD_GET_ALIGNMENT = 125,
    CMD_SET_ORIENT_CHANGE_ENABLED = 164,
    CMD_GET_HEAD_BONE_HEIGHT = 479,
    CMD_SET_BODY_OVERRIDE = 956,
    CMD_SET_HEAD_OVERRIDE = 957,
    CMD_SET_ANIMATION_SPEED = 1011,
    CMD_GET_IS_PLOT_GIVER = 1022,
    CMD_SET_PLOT_GIVER = 1023,
};

CCreature* FindCreature(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// Pops an object argument; false when the stack has none. The creature is null for anything else.
bool PopCreature(CVirtualMachine& vm, CCreature*& pCreature)
{
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return false;
    pCreature = FindCreature(objectId);
    return true;
}

// Pops an object and an integer argument; false when either is missing.
bool PopCreatureAndInt(CVirtualMachine& vm, CCreature*& pCreature, int32_t& value)
{
    return PopCreature(vm, pCreature) && vm.PopInteger(value) != 0;
}

int32_t PushIntegerResult(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 282: (object creature, int emotion). The creature's face shows the emotion at once; anything that
// is not a creature is left alone.
int32_t ExecuteCommandSetEmotion(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t emotion = 0;
    if (!PopCreatureAndInt(vm, pCreature, emotion))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->SetEmotion(emotion, 1.0f, 0.0f);
    return 0;
}

// Command 283: (object creature) -> the emotion the creature's face was last given; -1 for no creature.
int32_t ExecuteCommandGetEmotion(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    return PushIntegerResult(vm, pCreature != nullptr ? pCreature->m_nEmotion : -1);
}

// Commands 902 and 903: (object creature). The creature's body model draws its mesh-part set 2 or 1.
int32_t ExecuteCommandSelectBodyPartSet(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    if (CCreatureAppearance* pAppearance = pCreature != nullptr ? pCreature->FindAppearance() : nullptr)
    {
        if (command == CMD_SELECT_BODY_PART_SET_1)
            pAppearance->SelectPartSet1();
        else
            pAppearance->SelectPartSet2();
    }
    return 0;
}

// Command 1023: (object creature, int value). The plot-giver flag; a plot giver's models follow the
// distance rule of animating like any scenery.
int32_t ExecuteCommandSetPlotGiver(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->SetPlotGiver(value);
    return 0;
}

// Command 1022: (object) -> 1 for a creature that gives plot, else 0.
int32_t ExecuteCommandGetIsPlotGiver(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    const int32_t value = pCreature != nullptr && pCreature->m_bPlotGiver != 0 ? 1 : 0;
    return PushIntegerResult(vm, value);
}

// Command 164: (object creature, int value). Whether scripts and conversations may turn the creature.
int32_t ExecuteCommandSetOrientChangeEnabled(CVirtualMachineCommands& commands, int32_t /*command*/,
                                             int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr)
        pCreature->m_bEnableOrientationChanges = value != 0 ? 1 : 0;
    return 0;
}

// Command 479: (object) -> the height of the creature's head bone (1.5 when its model has none); 0.0 for
// anything that is not a creature.
int32_t ExecuteCommandGetHeadBoneHeight(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    const CCreatureAppearance* pAppearance = pCreature != nullptr ? pCreature->FindAppearance() : nullptr;
    const float height = pAppearance != nullptr ? pAppearance->GetHeadBoneHeight() : 0.0f;
    return vm.PushFloat(height) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Commands 956 and 957: (object, int variant) -> the body or head variant's result; 0 without a game or a
// creature.
int32_t ExecuteCommandSetModelOverride(CVirtualMachineCommands& commands, int32_t command,
                                       int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t variant = 0;
    if (!PopCreatureAndInt(vm, pCreature, variant))
        return VM_ERROR_POP_FAILED;
    int32_t result = 0;
    if (GameObjectServices::GetCampaign() != nullptr && pCreature != nullptr)
        result = command == CMD_SET_BODY_OVERRIDE ? pCreature->SetBodyOverride(variant)
                                                  : pCreature->SetHeadOverride(variant);
    return PushIntegerResult(vm, result);
}

// Command 1011: (object, float factor [, int]). The creature's animations run `factor` times as fast; a
// negative factor changes nothing. The optional integer is taken off the stack and not used.
int32_t ExecuteCommandSetAnimationSpeed(CVirtualMachineCommands& commands, int32_t /*command*/,
                                        int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    float factor = 0.0f;
    if (!PopCreature(vm, pCreature) || vm.PopFloat(factor) == 0)
        return VM_ERROR_POP_FAILED;
    int32_t unused = 0;
    if (argumentCount > 2 && vm.PopInteger(unused) == 0)
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr && factor >= 0.0f)
        pCreature->MultiplyAnimationSpeed(factor);
    return 0;
}

// Command 124: (object, int value). The player's alignment meter, kept within 0..255; other objects are
// left alone.
int32_t ExecuteCommandSetAlignment(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    int32_t value = 0;
    if (!PopCreatureAndInt(vm, pCreature, value))
        return VM_ERROR_POP_FAILED;
    if (pCreature != nullptr && pCreature->IsPlayer())
        pCreature->SetAlignment(value);
    return 0;
}

// Command 125: (object) -> the player's alignment; -1 for anything else.
int32_t ExecuteCommandGetAlignment(CVirtualMachineCommands& commands, int32_t /*command*/,
                                   int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    CCreature* pCreature = nullptr;
    if (!PopCreature(vm, pCreature))
        return VM_ERROR_POP_FAILED;
    const int32_t value = pCreature != nullptr && pCreature->IsPlayer() ? pCreature->GetAlignment() : -1;
    return PushIntegerResult(vm, value);
}

} // namespace

void InstallCreatureCommands(CScriptCommandTable& table)
{
    table.Install(CMD_SET_EMOTION, "SetEmotion", ExecuteCommandSetEmotion);
    table.Install(CMD_GET_EMOTION, "GetEmotion", ExecuteCommandGetEmotion);
    table.Install(CMD_SELECT_BODY_PART_SET_2, "SelectBodyPartSet2", ExecuteCommandSelectBodyPartSet);
    table.Install(CMD_SELECT_BODY_PART_SET_1, "SelectBodyPartSet1", ExecuteCommandSelectBodyPartSet);
    table.Install(CMD_SET_ALIGNMENT, "SetAlignment", ExecuteCommandSetAlignment);
    table.Install(CMD_GET_ALIGNMENT, "GetAlignment", ExecuteCommandGetAlignment);
    table.Install(CMD_SET_ORIENT_CHANGE_ENABLED, "SetOrientChangeEnabled", ExecuteCommandSetOrientChangeEnabled);
    table.Install(CMD_GET_HEAD_BONE_HEIGHT, "GetHeadBoneHeight", ExecuteCommandGetHeadBoneHeight);
    table.Install(CMD_SET_BODY_OVERRIDE, "SetBodyOverride", ExecuteCommandSetModelOverride);
    table.Install(CMD_SET_HEAD_OVERRIDE, "SetHeadOverride", ExecuteCommandSetModelOverride);
    table.Install(CMD_SET_ANIMATION_SPEED, "SetAnimationSpeed", ExecuteCommandSetAnimationSpeed);
    table.Install(CMD_GET_IS_PLOT_GIVER, "GetIsPlotGiver", ExecuteCommandGetIsPlotGiver);
    table.Install(CMD_SET_PLOT_GIVER, "SetPlotGiver", ExecuteCommandSetPlotGiver);
}

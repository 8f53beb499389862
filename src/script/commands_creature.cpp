// Creatures: statistics and profile, state and appearance, the player character and the henchmen.
#include "script/commands.h"

#include "creatures/creature.h"
#include "creatures/creatureappearance.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_SET_EMOTION = 282,
    CMD_GET_EMOTION = 283,
    CMD_SELECT_BODY_PART_SET_2 = 902,
    CMD_SELECT_BODY_PART_SET_1 = 903,
};

CCreature* FindCreature(uint32_t objectId)
{
    CGameObject* pObject = GameObjectServices::FindObject(objectId);
    return pObject != nullptr ? pObject->AsCreature() : nullptr;
}

// Command 282: (object creature, int emotion). The creature's face shows the emotion at once; anything that
// is not a creature is left alone.
int32_t ExecuteCommandSetEmotion(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    int32_t emotion = 0;
    if (vm.PopObject(objectId) == 0 || vm.PopInteger(emotion) == 0)
        return VM_ERROR_POP_FAILED;
    if (CCreature* pCreature = FindCreature(objectId))
        pCreature->SetEmotion(emotion, 1.0f, 0.0f);
    return 0;
}

// Command 283: (object creature) -> the emotion the creature's face was last given; -1 for no creature.
int32_t ExecuteCommandGetEmotion(CVirtualMachineCommands& commands, int32_t /*command*/,
                                 int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    const CCreature* pCreature = FindCreature(objectId);
    return vm.PushInteger(pCreature != nullptr ? pCreature->m_nEmotion : -1) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Commands 902 and 903: (object creature). The creature's body model draws its mesh-part set 2 or 1.
int32_t ExecuteCommandSelectBodyPartSet(CVirtualMachineCommands& commands, int32_t command,
                                        int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    uint32_t objectId = kInvalidObjectId;
    if (vm.PopObject(objectId) == 0)
        return VM_ERROR_POP_FAILED;
    CCreature* pCreature = FindCreature(objectId);
    if (CCreatureAppearance* pAppearance = pCreature != nullptr ? pCreature->FindAppearance() : nullptr)
    {
        if (command == CMD_SELECT_BODY_PART_SET_1)
            pAppearance->SelectPartSet1();
        else
            pAppearance->SelectPartSet2();
    }
    return 0;
}

} // namespace

void InstallCreatureCommands(CScriptCommandTable& table)
{
    table.Install(CMD_SET_EMOTION, "SetEmotion", ExecuteCommandSetEmotion);
    table.Install(CMD_GET_EMOTION, "GetEmotion", ExecuteCommandGetEmotion);
    table.Install(CMD_SELECT_BODY_PART_SET_2, "SelectBodyPartSet2", ExecuteCommandSelectBodyPartSet);
    table.Install(CMD_SELECT_BODY_PART_SET_1, "SelectBodyPartSet1", ExecuteCommandSelectBodyPartSet);
}

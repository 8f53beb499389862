// Saving and loading the AI part: the struct "AI" inside the object's own struct, with the queued actions
// as the list "QueuedActions". Every field may be absent and then reads as its default; a field is written
// only when it differs from that default (AI level, last heartbeat time and the list are always written).
#include "objects/gameobject_ai.h"

#include "base/resgff.h"
#include "objects/gameobject.h"
#include "objects/gameobjectservices.h"
#include "objects/worldtimer.h"
#include "script/deferredscript.h"
#include "script/virtualmachine.h"

using GameObjectServices::GetGameTimer;
using GameObjectServices::GetVirtualMachine;

namespace
{
// Milliseconds added to the last heartbeat time of a loaded object, so that objects loaded together do not
// all run their heartbeats in the same frame: a share of the 6000 ms period per low bit of the id's slot
// index, and a little more per index.
uint32_t HeartbeatStagger(uint32_t objectId)
{
    // Ids with the static bit keep 17 bits as their index, the others 14, so the remaining high
    // bits have no effect on the offset.
    const uint32_t n = objectId & ((objectId & CObjectId::kStaticBit) != 0 ? 0x1FFFFu : 0x3FFFu);
    uint32_t offset = 0;
    for (uint32_t k = 0; k < 8; k++)
    {
        // The lowest bit carries the largest share: bit 0 adds 3000 ms, bit 1 adds 1500, bit 2
        // adds 750, down to 23 for bit 7. Neighbouring indices therefore land far apart: index 4
        // gets 750 here and index 5 gets 3000 + 750 = 3750.
        if ((n & (1u << k)) != 0)
            offset += CGameObject_AI::kHeartbeatMs >> (k + 1);
    }
    // The linear term separates indices whose low eight bits agree: index 256 gets nothing from
    // the loop but 23 * 256 / 16 = 368 ms here. Index 5 ends at 3750 + 7 = 3757. For large indices
    // the sum can exceed one period.
    return offset + ((23u * n) >> 4);
}

// One parameter as read from a saved action, before it is handed to AddAction.
struct LoadedParameter
{
    // A slot that is never filled keeps this type, and the argument loop in LoadQueuedActions
    // stops at it.
    int32_t m_nType = AI_PARAM_NONE;
    int32_t m_nInt = 0;
    float m_fFloat = 0.0f;
    uint32_t m_nObjectId = 0;
    CQorString m_sString;
    // Owned by the loading code until AddAction accepts the action. If the action is refused, or
    // this slot lies beyond the arguments passed on, LoadQueuedActions deletes the script.
    CDeferredScript* m_pDeferredScript = nullptr;
};

// Appends one element holding the type and, under the same label whatever the type, the value.
// Returns 0 as soon as adding or writing fails, which makes the whole save fail. The index must
// lie within the action's parameter slots; the caller caps it.
int SaveParameter(CResGFF* pGFF, const CResList* pList, const CAIAction* pAction, int32_t index)
{
    CResStruct element;
    if (pGFF->AddListElement(&element, pList, 0) == 0)
        return 0;
    const int32_t type = pAction->m_aParameterTypes[index];
    const CAIAction::Value& value = pAction->m_aParameterValues[index];
    // The type has to be stored because the value's label does not tell its format; LoadParameter
    // picks its reader from it. An integer parameter of 0 leaves just the type in the element and
    // still reads back as 0.
    if (pGFF->WriteDwordUnlessDefault(&element, static_cast<uint32_t>(type), "ParameterType", 0) == 0)
        return 0;
    switch (type)
    {
    case AI_PARAM_INT:
        return pGFF->WriteIntUnlessDefault(&element, value.m_nInt, "ParameterValue", 0);
    case AI_PARAM_FLOAT:
        return pGFF->WriteFloatUnlessDefault(&element, value.m_fFloat, "ParameterValue", 0.0f);
    case AI_PARAM_OBJECT:
        return pGFF->WriteDwordUnlessDefault(&element, value.m_nObjectId, "ParameterValue", 0);
    case AI_PARAM_STRING:
        // A null string is saved like an empty one. Both equal the default, so no value field is
        // written and loading yields an empty string.
        return pGFF->WriteStringUnlessDefault(&element, value.m_pString != nullptr ? *value.m_pString : CQorString(),
                                              "ParameterValue", CQorString());
    case AI_PARAM_DEFERRED_SCRIPT:
    {
        CResStruct deferred;
        if (pGFF->AddStructField(&deferred, &element, "ParameterValue", 0) == 0)
            return 0;
        // Without a virtual machine the struct stays empty and the parameter still counts as
        // saved, so the rest of the queue is not lost.
        if (CVirtualMachine* pMachine = GetVirtualMachine())
            pMachine->SaveDeferredScript(value.m_pDeferredScript, pGFF, &deferred);
        return 1;
    }
    // For other types just the type is kept. The element still stands in the list, so the
    // parameters after it keep their positions.
    default:
        return 1;
    }
}

// Fills the one value member that matches the saved type and leaves the others at their defaults,
// so the caller must pass a fresh LoadedParameter.
void LoadParameter(CResGFF* pGFF, CResStruct* pElement, LoadedParameter& parameter)
{
    int32_t found = 0;
    parameter.m_nType = static_cast<int32_t>(pGFF->ReadFieldDword(pElement, "ParameterType", &found, 0));
    switch (parameter.m_nType)
    {
    case AI_PARAM_INT:
        parameter.m_nInt = pGFF->ReadFieldInt(pElement, "ParameterValue", &found, 0);
        break;
    case AI_PARAM_FLOAT:
        parameter.m_fFloat = pGFF->ReadFieldFloat(pElement, "ParameterValue", &found, 0.0f);
        break;
    case AI_PARAM_OBJECT:
        parameter.m_nObjectId = pGFF->ReadFieldDword(pElement, "ParameterValue", &found, 0);
        break;
    case AI_PARAM_STRING:
        parameter.m_sString = pGFF->ReadFieldString(pElement, "ParameterValue", &found, CQorString());
        break;
    case AI_PARAM_DEFERRED_SCRIPT:
        // Without a virtual machine the script pointer stays null.
        if (CVirtualMachine* pMachine = GetVirtualMachine())
        {
            CResStruct deferred;
            const bool hasData = pGFF->GetStructField(&deferred, pElement, "ParameterValue") != 0;
            // When the value struct is absent, the machine is given a null file in place of an
            // empty struct to read from.
            pMachine->LoadDeferredScript(&parameter.m_pDeferredScript, hasData ? pGFF : nullptr, &deferred);
        }
        break;
    default:
        break;
    }
}
} // namespace

int CGameObject_AI::Save(CResGFF* pGFF, CResStruct* pStruct)
{
    CResStruct ai;
    if (pGFF->AddStructField(&ai, pStruct, "AI", 0) == 0)
        return 0;
    // The chain stops at the first write that fails, and Save then returns 0 without trying the
    // queue. The defaults given here must match those in Load, because a field left out is
    // restored from the default there.
    const bool written =
        pGFF->WriteDwordUnlessDefault(&ai, m_nPriorActivation, "PriorActivation", 0) != 0 &&
        pGFF->WriteDwordUnlessDefault(&ai, static_cast<uint32_t>(m_bDelayedConversation), "DelayedConver", 0) != 0 &&
        pGFF->WriteFieldInt(&ai, m_nAILevel, "AILevel") != 0 &&
        pGFF->WriteIntUnlessDefault(&ai, m_nFaction, "Faction", kNeutralFaction) != 0 &&
        pGFF->WriteDwordUnlessDefault(&ai, m_ActionStartTime.m_nDay, "StartActionCD", 0) != 0 &&
        pGFF->WriteDwordUnlessDefault(&ai, m_ActionStartTime.m_nTime, "StartActionTOD", 0) != 0 &&
        pGFF->WriteFieldDword(&ai, m_LastHeartbeatTime.m_nDay, "LastUpdateCD") != 0 &&
        pGFF->WriteFieldDword(&ai, m_LastHeartbeatTime.m_nTime, "LastUpdateTOD") != 0 &&
        pGFF->WriteDwordUnlessDefault(&ai, m_nLockOnTarget, "LockOnTarget", kInvalidObjectId) != 0 &&
        (m_bPlayerVisible == 0 ||
         pGFF->WriteFieldByte(&ai, static_cast<uint8_t>(m_bPlayerVisible), "PlayerVisible") != 0);
    if (!written)
        return 0;
    return SaveQueuedActions(pGFF, &ai);
}

int CGameObject_AI::SaveQueuedActions(CResGFF* pGFF, CResStruct* pStruct)
{
    CResList list;
    // The list is added even when the queue is empty.
    if (pGFF->AddListField(&list, pStruct, "QueuedActions") == 0)
        return 0;
    // Walking from head to tail stores the actions in running order, and loading queues them again
    // in that same order.
    for (QorListPosition position = m_Actions.GetHeadPosition(); position != nullptr; position = position->next)
    {
        const CAIAction* pAction = static_cast<const CAIAction*>(m_Actions.GetAtPos(position));
        CResStruct element;
        if (pGFF->AddListElement(&element, &list, 0) == 0)
            return 0;
        if (pGFF->WriteDwordUnlessDefault(&element, static_cast<uint32_t>(pAction->m_nActionId), "Id", 0) == 0 ||
            pGFF->WriteDwordUnlessDefault(&element, pAction->m_nGroupId, "GroupId", 0) == 0)
            return 0;
        if (pAction->m_nParameterCount != 0 &&
            pGFF->WriteFieldWord(&element, pAction->m_nParameterCount, "Num Parameters") == 0)
            return 0;
        if (pAction->m_bInterruptible != 0 &&
            pGFF->WriteFieldByte(&element, static_cast<uint8_t>(pAction->m_bInterruptible), "Inturruptable") == 0)
            return 0;
        // A count of 0 was not written either, so loading reads 0 and does not look for a
        // parameter list.
        if (pAction->m_nParameterCount == 0)
            continue;
        CResList parameters;
        if (pGFF->AddListField(&parameters, &element, "ParameterList") == 0)
            return 0;
        // The cap keeps the loop inside the action's fixed parameter arrays, whatever count the
        // action holds.
        const int32_t count = pAction->m_nParameterCount < CAIAction::kMaxParameters ? pAction->m_nParameterCount
                                                                                      : CAIAction::kMaxParameters;
        for (int32_t i = 0; i < count; i++)
        {
            if (SaveParameter(pGFF, &parameters, pAction, i) == 0)
                return 0;
        }
    }
    return 1;
}

int CGameObject_AI::Load(CResGFF* pGFF, CResStruct* pStruct)
{
    // An object without an owner still gets an offset, worked out from the invalid id.
    const uint32_t objectId = m_pOwner != nullptr ? m_pOwner->GetObjectId() : kInvalidObjectId;
    const uint32_t stagger = HeartbeatStagger(objectId);
    CWorldTimer* pTimer = GetGameTimer();
    CAIWorldTime staggered = m_LastHeartbeatTime;
    // AddWorldTimes carries into the next day when the offset passes midnight. If there is no
    // timer or it reports failure with a nonzero result, the offset is added to the time of day
    // without a carry.
    if (pTimer == nullptr || pTimer->AddWorldTimes(m_LastHeartbeatTime.m_nDay, m_LastHeartbeatTime.m_nTime, 0, stagger,
                                                   staggered.m_nDay, staggered.m_nTime) != 0)
        staggered.m_nTime = m_LastHeartbeatTime.m_nTime + stagger;
    // This must come before the reads below, where the staggered time is the default for the two
    // LastUpdate fields. A time present in the save replaces it.
    m_LastHeartbeatTime = staggered;

    // Older saves keep the fields in the object's own struct.
    CResStruct ai;
    CResStruct* pAI = pGFF->GetStructField(&ai, pStruct, "AI") != 0 ? &ai : pStruct;

    // The readers report here whether a field existed. Load does not look at it, since the
    // defaults already cover absent fields.
    int32_t found = 0;
    m_nPriorActivation = pGFF->ReadFieldDword(pAI, "PriorActivation", &found, 0);
    m_bDelayedConversation = static_cast<int32_t>(pGFF->ReadFieldDword(pAI, "DelayedConver", &found, 0));
    // The default is the level the object already has, so a save without this field leaves it
    // unchanged.
    m_nAILevel = pGFF->ReadFieldInt(pAI, "AILevel", &found, m_nAILevel);
    m_nFaction = pGFF->ReadFieldInt(pAI, "Faction", &found, kNeutralFaction);
    m_ActionStartTime.m_nDay = pGFF->ReadFieldDword(pAI, "StartActionCD", &found, 0);
    m_ActionStartTime.m_nTime = pGFF->ReadFieldDword(pAI, "StartActionTOD", &found, 0);
    m_LastHeartbeatTime.m_nDay = pGFF->ReadFieldDword(pAI, "LastUpdateCD", &found, m_LastHeartbeatTime.m_nDay);
    m_LastHeartbeatTime.m_nTime = pGFF->ReadFieldDword(pAI, "LastUpdateTOD", &found, staggered.m_nTime);
    m_nLockOnTarget = pGFF->ReadFieldDword(pAI, "LockOnTarget", &found, kInvalidObjectId);
    // Saves hold 0 for "no lock".
    if (m_nLockOnTarget == 0)
        m_nLockOnTarget = kInvalidObjectId;
    m_bPlayerVisible = pGFF->ReadFieldByte(pAI, "PlayerVisible", &found, 0);

    // The queue is looked up in whichever struct supplied the fields above, so both layouts load
    // it from the right place.
    LoadQueuedActions(pGFF, pAI);
    return 1;
}

// Rebuilds each action in three steps: its parameters are read into local slots, arguments are
// pointed at those slots, and AddAction queues the result. An action that is refused is dropped
// and loading goes on with the next.
int CGameObject_AI::LoadQueuedActions(CResGFF* pGFF, CResStruct* pStruct)
{
    const CResListElements list(*pGFF, pStruct, "QueuedActions");
    // A missing list means an empty queue, not an error.
    if (!list.Found())
        return 1;
    for (CResListElement element : list)
    {
        if (!element.IsValid())
            continue;
        int32_t found = 0;
        const int32_t actionId = static_cast<int32_t>(pGFF->ReadFieldDword(&element, "Id", &found, 0));
        const uint32_t groupId = pGFF->ReadFieldDword(&element, "GroupId", &found, 0);
        const uint16_t savedCount = pGFF->ReadFieldWord(&element, "Num Parameters", &found, 0);
        const uint8_t interruptible = pGFF->ReadFieldByte(&element, "Inturruptable", &found, 0);

        // The saved count is only believed up to the twelve slots and the elements actually present.
        LoadedParameter parameters[CAIAction::kMaxParameters];
        int32_t parameterCount = 0;
        if (savedCount != 0)
        {
            // A saved count of 20 with five elements gives a limit of twelve and five parameters
            // read; a count of 3 with five elements reads three.
            const int32_t limit =
                savedCount < CAIAction::kMaxParameters ? savedCount : CAIAction::kMaxParameters;
            for (CResListElement parameterElement : CResListElements(*pGFF, &element, "ParameterList"))
            {
                // An unusable element ends the reading instead of being skipped, because skipping
                // it would move later parameters into the wrong slots.
                if (parameterCount >= limit || !parameterElement.IsValid())
                    break;
                LoadParameter(pGFF, &parameterElement, parameters[parameterCount]);
                parameterCount++;
            }
        }

        CAIActionArg args[CAIAction::kMaxParameters];
        int32_t taken = 0;
        // Arguments stop at the first slot without a type: integer, none, float passes on just the
        // integer, and taken is 1.
        for (; taken < parameterCount && parameters[taken].m_nType != AI_PARAM_NONE; taken++)
        {
            LoadedParameter& parameter = parameters[taken];
            args[taken].m_nType = parameter.m_nType;
            switch (parameter.m_nType)
            {
            case AI_PARAM_INT:
                args[taken].m_pValue = &parameter.m_nInt;
                break;
            case AI_PARAM_FLOAT:
                args[taken].m_pValue = &parameter.m_fFloat;
                break;
            case AI_PARAM_OBJECT:
                args[taken].m_pValue = &parameter.m_nObjectId;
                break;
            case AI_PARAM_STRING:
                args[taken].m_pValue = &parameter.m_sString;
                break;
            case AI_PARAM_DEFERRED_SCRIPT:
                // The script pointer itself is passed, not the address of the slot as for the
                // other types, since the queued action takes over the script.
                args[taken].m_pValue = parameter.m_pDeferredScript;
                break;
            default:
                args[taken].m_pValue = nullptr;
                break;
            }
        }

        // The group goes through the usual rule, so a saved 0xFFFF or 0xFFFE takes a new or the current
        // group; kept as it is, saves made by the game rely on the same reading.
        const int queued = AddAction(actionId, static_cast<int16_t>(static_cast<uint16_t>(groupId)), args, taken);
        if (queued != 0)
        {
            // The new action is found as the tail of the queue, so nothing may be queued between
            // AddAction and this line. The flag is set here because it is not among the arguments
            // of AddAction.
            CAIAction* pQueued = static_cast<CAIAction*>(m_Actions.GetAtPos(m_Actions.GetTailPosition()));
            pQueued->m_bInterruptible = interruptible;
        }
        // Deferred scripts the queued action did not take are freed here.
        for (int32_t i = queued != 0 ? taken : 0; i < parameterCount; i++)
            DeleteDeferredScript(parameters[i].m_pDeferredScript);
    }
    return 1;
}

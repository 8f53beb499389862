// CTriggerIdList: the triggers a moving object (a creature or a placeable) stands in, by object id, and the
// id of that object (the owner).
//
// The owner's moves compare it with the triggers under its new position; ProcessEnterExit then posts the
// enter and exit events and keeps the list. The combat queries walk the entries whose trigger carries a
// combat area ("accepted" with activeOnly also asks that area to be on); ids of objects that are gone are
// skipped.
#pragma once

#include "base/objectid.h"
#include "base/qorarraylist.h"

#include <cstdint>

class CGameObject;
class CTrigger;
class CTriggerCombatArea;

class CTriggerIdList : public CQorArrayList<uint32_t>
{
public:
    // Script events a trigger gets when an object walks into or out of its outline (object 0 is the walker).
    static constexpr uint16_t kEventEntered = 12;
    static constexpr uint16_t kEventExited = 13;

    CTriggerIdList() = default;
    explicit CTriggerIdList(uint32_t ownerId) : m_nOwnerId(ownerId) {}

    // Id i, or the invalid id when i is out of range.
    uint32_t GetAt(int32_t index) const;

    // Posts the events of a move: an id in both lists hears nothing and stays as it was; each id left gets the exit
    // event and leaves this list; each id entered gets the enter event and joins the list, except that a
    // creature just placed skips area transitions altogether and a creature with status 88 joins a combat
    // area without the event. 1 when some id was left or entered, else 0.
    int32_t ProcessEnterExit(const CQorArrayList<uint32_t>& entered, CQorArrayList<uint32_t>& left);

    // ---- Combat triggers
    CTrigger* GetCombatTrigger(int32_t index, int32_t activeOnly) const;
    // The combat area of entry `index` when it is accepted; null otherwise.
    CTriggerCombatArea* GetCombatArea(int32_t index, int32_t activeOnly) const;
    CTrigger* GetFirstCombatTrigger(int32_t activeOnly) const;
    // Only entry 0 is tested.
    bool FirstIsCombatTrigger(int32_t activeOnly) const;
    int32_t CountCombatTriggers(int32_t activeOnly) const;
    // The owner takes part in some accepted combat area.
    bool IsParticipantOfCombatTrigger(int32_t activeOnly) const;
    // Some accepted combat area has its player-absent flag set.
    bool FindFlaggedCombatArea(int32_t activeOnly) const;
    // Combat areas that are on, engaged and not the excluded trigger's.
    int32_t CountOtherEngagedCombatTriggers(uint32_t excludedId) const;
    // Posts the enter event to every accepted combat trigger, so that the owner joins again.
    void SignalCombatTriggers(int32_t activeOnly) const;
    // Each accepted combat area's rewards release their share for the object.
    void ApplyDamageToCombatLoot(CGameObject* pObject, int32_t activeOnly) const;
    // The owner leaves every accepted combat area.
    void LeaveCombatTriggers(int32_t activeOnly) const;

    uint32_t m_nOwnerId = kInvalidObjectId;
};

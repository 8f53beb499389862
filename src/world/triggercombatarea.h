// CTriggerCombatArea: the arena a trigger may carry. The creatures that walk into it become its participants;
// while it holds them its gates refuse their steps in or out of the trigger's outline, and the path finder
// keeps paths inside (or outside) it.
//
// So far it keeps its state, its gates and its participants; starting and ending fights, its scripts and its
// rewards join it with the combat subsystem.
#pragma once

#include "base/qorarraylist.h"

#include <cstdint>

class CTriggerCombatArea
{
public:
    // 1 switches the area on; 2 switches it off and arms it (the leave gate stays shut); anything else
    // switches it off and disarms it, which opens the leave gate again when it was armed.
    void SetCombatState(int32_t state);
    bool IsOn() const { return m_bOn != 0; }
    bool IsArmed() const { return m_bArmed != 0; }
    // The leave gate takes the flag, but stays shut while the area is armed.
    void SetLeaveAllowed(int32_t allowed);
    void SetEnterAllowed(int32_t allowed) { m_bEnterAllowed = allowed != 0 ? 1 : 0; }
    bool IsLeaveAllowed() const { return m_bLeaveAllowed != 0; }
    bool IsEnterAllowed() const { return m_bEnterAllowed != 0; }

    // Each id once, in order of joining.
    void AddParticipant(uint32_t objectId);
    void RemoveParticipant(uint32_t objectId);
    bool IsParticipant(uint32_t objectId) const;
    int32_t GetParticipantCount() const { return m_aParticipants.GetCount(); }

private:
    int32_t m_bOn = 0;
    int32_t m_bEnterAllowed = 1;
    int32_t m_bLeaveAllowed = 1;
    int32_t m_bArmed = 0;
    CQorArrayList<uint32_t> m_aParticipants;
};

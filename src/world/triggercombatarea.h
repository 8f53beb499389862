// CTriggerCombatArea: the arena a trigger may carry. The creatures that walk into it become its participants;
// when hostile ones meet, the fight starts; while it holds them its gates refuse their steps in or out of the
// trigger's outline, and the path finder keeps paths inside (or outside) it. It runs the trigger's
// introduction ("OnSubCombatStart") and ending ("OnSubCombatEnd") scripts, ends the fight when no hostile pair
// is left and hands out its rewards through its loot drops.
//
// States: off; armed (off, the leave gate held shut); on and waiting for hostiles; introduction; fighting;
// ending (with a pending event 45, 42 or 43 of its trigger).
//
// Fields in the trigger's struct (read only when "CombatArea" is 1; written with every combat area):
//   "CombatArea" byte 1; "CombatActive" byte: the start request, else whether the area is on (written when
//   nonzero); "CombatMusicState" int (always); "RRewardXP", "RRewardSilver", "RRewardTreasure",
//   "RRewardPUpChance", "RRewardWeight", "RRewardWOver" int (0, written when not 0); "RRewardPUpClass" string
//   (written when not empty); "RRewardRefresh", "RRewardActive" int (1, written when not 1);
//   "InitialCamAngle" float (90, written when it differs).
#pragma once

#include "base/qorarraylist.h"
#include "base/qorstring.h"
#include "base/resref.h"
#include "objects/lootdrops.h"

#include <cstdint>

class CCreature;
class CResGFF;
class CTrigger;
struct CResStruct;

class CTriggerCombatArea
{
public:
    static constexpr float kDefaultCameraAngle = 90.0f;
    // Script events of the owner trigger that drive the area.
    static constexpr uint16_t kEventCombatEnd = 6;
    static constexpr uint16_t kEventStartFight = 41;
    static constexpr uint16_t kEventEndIntroduction = 42;
    static constexpr uint16_t kEventRetryFinish = 43;
    static constexpr uint16_t kEventSubCombatEnd = 45;
    // Which script RunCombatScript runs.
    enum ScriptKind
    {
        kScriptStart = 0,
        kScriptStop = 1,
        kScriptSubCombatStart = 2,
        kScriptSubCombatEnd = 3
    };

    explicit CTriggerCombatArea(uint32_t ownerId = 0xFFFFFFFFu) : m_nOwnerId(ownerId) {}

    // The fields above from the trigger's struct; `tableValue` is the trigger's row of rules table 180.
    void Load(CResGFF& gff, CResStruct& trigger, int32_t tableValue);
    void Save(CResGFF& gff, CResStruct& trigger) const;
    // The trigger's first update after loading switches an area saved as active (or asked to start) on.
    void ApplyStartRequest();

    // 1 switches the area on (starting the fight when it is engaged); 2 switches it off and arms it (the
    // leave gate stays shut); anything else switches it off and disarms it, which opens the leave gate again
    // when it was armed. Switching a running area off runs the stop script and finishes the fight.
    void SetCombatState(int32_t state);
    bool IsOn() const { return m_bOn != 0; }
    bool IsArmed() const { return m_bArmed != 0; }
    // The state as SetCombatState takes it: 1 on, 2 armed, 0 off.
    int32_t GetCombatState() const { return m_bOn != 0 ? 1 : (m_bArmed != 0 ? 2 : 0); }
    // While the hold is set the area stays engaged without hostiles; dropping it switches a disengaged
    // area off.
    void SetHold(int32_t hold);
    int32_t GetHold() const { return m_nHold; }
    // The leave gate takes the flag, but stays shut while the area is armed.
    void SetLeaveAllowed(int32_t allowed);
    void SetEnterAllowed(int32_t allowed) { m_bEnterAllowed = allowed != 0 ? 1 : 0; }
    bool IsLeaveAllowed() const { return m_bLeaveAllowed != 0; }
    bool IsEnterAllowed() const { return m_bEnterAllowed != 0; }
    // Set until the player creature takes part (and again when it leaves).
    bool IsPlayerAbsent() const { return m_bPlayerAbsent != 0; }
    // Scripts may set the word themselves; the player joining or leaving sets it again.
    void SetPlayerAbsent(int32_t value) { m_bPlayerAbsent = value; }

    // Each id once, in order of joining. A joining creature may start the fight (the player outside combat
    // mode half a second later); one leaving a disengaged area switches it off.
    void AddParticipant(uint32_t objectId);
    void RemoveParticipant(uint32_t objectId);
    bool IsParticipant(uint32_t objectId) const;
    bool HasPlayerParticipant() const;
    int32_t GetParticipantCount() const { return m_aParticipants.GetCount(); }
    // Participant i, or the invalid id when out of range.
    uint32_t GetParticipant(int32_t index) const;

    // Whether a hostile pair stands among the participants: for each pair the first creature rates the
    // second hostile; the extended rule also counts a neutral pair when either is dying and both are active.
    bool HasHostileParticipants(bool extended) const;
    // A hostile pair (the extended rule unless the player asks for the plain one) or a hold.
    bool IsEngaged() const;

    // Every participant creature enters combat; the first start marks the fight running, shuts the leave
    // gate and runs the introduction, or begins the fight at once without one.
    void StartCombat();
    // Ends the introduction (a fight running) or releases the area (none running).
    void EndCombat();
    // The ending of a running fight when the area switches off (and on its retry event).
    void FinishCombat();
    void RunCombatScript(int32_t kind);
    bool IsFighting() const { return m_bFighting != 0; }

    uint32_t GetOwnerId() const { return m_nOwnerId; }
    void SetOwnerId(uint32_t ownerId) { m_nOwnerId = ownerId; }

    int32_t m_nStartRequest = 0;
    CResRef m_StartScript;
    CResRef m_StopScript;
    float m_fInitialCameraAngle = kDefaultCameraAngle;
    int32_t m_nCombatMusicState = 0;
    int32_t m_nTableValue = 0;
    // A value scripts store in the area; nothing reads it and it is not saved.
    int32_t m_nScriptValue = 0;
    // The rewards a fight in the area hands out.
    CLootDrops m_Rewards;

private:
    CTrigger* Owner() const;
    // Posts a script event to the owner trigger, `delayMs` from now.
    void PostToOwner(uint16_t type, uint32_t delayMs) const;
    // The participants' combat AI held or let go, and the combat-area input with it when the player takes part.
    void SuspendParticipants(int32_t suspend) const;
    // The player takes up again the temporary style it was given last.
    void RestoreTemporaryStyle() const;

    int32_t m_bOn = 0;
    int32_t m_bFighting = 0;
    int32_t m_bEnterAllowed = 1;
    int32_t m_bLeaveAllowed = 1;
    int32_t m_bPlayerAbsent = 1;
    uint32_t m_nOwnerId;
    int32_t m_nHold = 0;
    int32_t m_bArmed = 0;
    CQorArrayList<uint32_t> m_aParticipants;
};

// CTriggerCombatArea: the arena a trigger may carry. The creatures that walk into it become its participants;
// while it holds them its gates refuse their steps in or out of the trigger's outline, and the path finder
// keeps paths inside (or outside) it.
//
// So far it keeps its state, its gates, its participants and the values its trigger's file gives it (the start
// request, the camera angle, the fight's music and the rewards); starting and ending fights, its scripts and
// handing out the rewards join it with the combat subsystem.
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
#include "objects/lootdrops.h"

#include <cstdint>

class CResGFF;
struct CResStruct;

class CTriggerCombatArea
{
public:
    static constexpr float kDefaultCameraAngle = 90.0f;

    // The fields above from the trigger's struct; `tableValue` is the trigger's row of rules table 180.
    void Load(CResGFF& gff, CResStruct& trigger, int32_t tableValue);
    void Save(CResGFF& gff, CResStruct& trigger) const;
    // The trigger's first update after loading switches an area saved as active (or asked to start) on.
    void ApplyStartRequest();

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
    uint32_t GetParticipant(int32_t index) const { return m_aParticipants[index]; }

    // Whether a hostile pair stands among the participants: for each pair the first creature rates the
    // second hostile.
    bool HasHostileParticipants() const;
    // Starts the fight: every participant creature enters combat (its models kept animating unless the
    // player takes part); the first start marks the fight running and shuts the leave gate.
    void StartCombat();
    bool IsFighting() const { return m_bFighting != 0; }

    int32_t m_nStartRequest = 0;
    float m_fInitialCameraAngle = kDefaultCameraAngle;
    int32_t m_nCombatMusicState = 0;
    int32_t m_nTableValue = 0;
    // The rewards a fight in the area hands out.
    CLootDrops m_Rewards;

private:
    int32_t m_bOn = 0;
    int32_t m_bEnterAllowed = 1;
    int32_t m_bLeaveAllowed = 1;
    int32_t m_bArmed = 0;
    int32_t m_bFighting = 0;
    CQorArrayList<uint32_t> m_aParticipants;
};

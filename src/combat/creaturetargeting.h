// CCreatureTargeting: whom a creature fights.
//
// CCreatureTargeting is responsible for one creature's target: a current target (it attacks) or a locked
// target (it keeps its distance and waits for its turn), whether it is the player's chosen opponent or the
// creature engaged with the player, and a target a script assigned. For the player it also shows the target
// marker (visual effect 8009) and the target's health bar. Each frame it moves the targets of computer-
// controlled creatures so that the hostiles around the player take turns: one engages, the others lock on.
// It also rates how two creatures stand to each other (hostile, friendly, neutral, ...), which the combat
// manager, the combat AI and the combat areas ask.
//
// Every creature embeds one (CCreature::m_Targeting); the owner is set by Reset.
#pragma once

#include <cstdint>

class CCreature;
class CGameObject;
class CPlayerCreature;

class CCreatureTargeting
{
public:
    // What the target id holds.
    enum ETargetKind : int16_t
    {
        kKindNone = 0,
        kKindCurrent = 1,
        kKindLocked = 2,
    };
    // How the creature picks among the player's foes: free; only what the player attacks; anything but.
    enum EMode : int32_t
    {
        kModeFree = 0,
        kModePlayersTarget = 1,
        kModeNotPlayersTarget = 2,
    };
    // Relations of ClassifyTarget.
    static constexpr int32_t kRelationNone = 0;
    static constexpr int32_t kRelationOutsideArea = 1;
    static constexpr int32_t kRelationHostile = 2;
    static constexpr int32_t kRelationFriendly = 3;
    static constexpr int32_t kRelationNeutral = 4;
    static constexpr int32_t kRelationHandedOff = 5;

    // The target marker shown on the player's target, and the engaged creature's effect.
    static constexpr uint16_t kMarkerEffect = 8009;
    static constexpr uint16_t kEngagedEffect = 8016;

    CCreatureTargeting();

    // Forgets everything (the engaged creature's effect goes) and serves `owner` from now on.
    void Reset(CCreature* owner);

    // The current target (kind 1), else the invalid id.
    uint32_t GetTargetId() const;
    // The locked target (kind 2), else the invalid id.
    uint32_t GetSecondaryTargetId() const;
    // Sets the current target with everything that goes with it (markers, health bar, engagement of the
    // player's foes, the combat AI told, the new target provoked). `force` goes on during a cutscene.
    void SetTarget(uint32_t id, int32_t force);
    // Only the id, as current target (none for the invalid id): for saved state and for holders that keep the
    // id for their own ends (focus mode points the player at itself).
    void SetTargetId(uint32_t id);
    // Locks on to the object (kind 2) and turns the owner toward it.
    void LockOn(uint32_t id);
    // A valid id engages the owner against it (not for the player); the invalid id releases an engaged owner.
    void SetEngaged(uint32_t id);
    void SetMode(int32_t mode);
    int32_t GetMode() const { return m_nMode; }
    // A script's target: taken (1) only for a creature of a faction of reputation 0 with the owner's, and
    // never for the player creature.
    int32_t AssignTarget(uint32_t id);
    uint32_t GetAssignedTargetId() const { return m_nAssignedTargetId; }
    // Drops the assigned target; true when there was one.
    bool ClearSecondary();
    bool IsAssignedToPlayer() const;

    // 0 either side dead, dying or inactive; 1 no shared active combat area (only with checkAreas); 2
    // hostile; 3 friendly; 4 neutral, the owner itself or none; 5 the candidate handed its fight with the
    // player on.
    int32_t ClassifyTarget(const CCreature* candidate, int32_t checkAreas) const;
    // Whether the mode lets the owner go for the object (by id): mode 1 only the player's current target,
    // mode 2 anything else.
    bool AcceptsByMode(uint32_t candidateId) const;

    // The per-frame step (the creature's combat update calls it).
    void Update();
    // Makes the current target turn on the owner, once the switch countdown has run out.
    void ProvokeTarget();
    // Looks for a target among the owner's fight (same areas first); 1 when one was taken.
    int32_t AcquireTarget(int32_t sameAreas);
    // Keeps one creature engaged with the player: an opponent that cannot fight hands the player on, an
    // engaged creature that is not the one to fight lets go.
    void UpdateEngagement();
    // Mode 1 follows the player's target as assigned target; mode 2 (when asked) lets go of it.
    void UpdateMode(bool clearPlayersTarget);
    // A dying creature hands the player to the nearest free hostile, which locks on to the player.
    void PassPlayerToNearest();

    // Releases an engaged creature: flag, target and kind cleared (nothing else).
    void Release();
    // Target and kind cleared.
    void ClearTarget();
    // A fight begins: the words that belong to the one before it are cleared (the reserved word, the
    // handed-off flag, the switch countdown and the persistence counter); target, engagement and mode stay.
    void ClearFightWords()
    {
        m_nReserved = 0;
        m_bHandedOff = 0;
        m_nSwitchCountdown = 0;
        m_nPersistence = 0;
    }

    CCreature* GetOwner() const { return m_pOwner; }
    int16_t GetKind() const { return m_nKind; }

    // Members in the order the creature's records keep them.
    uint32_t m_nTargetId;
    int16_t m_nKind = kKindNone;
    int32_t m_nReserved = 0;
    // This creature is the player's chosen target.
    int32_t m_bOpponent = 0;
    // This creature was assigned to fight the player.
    int32_t m_bEngaged = 0;
    // This creature passed its fight with the player on to another.
    int32_t m_bHandedOff = 0;
    uint32_t m_nAssignedTargetId;
    int32_t m_nMode = kModeFree;
    // Frames until the current target is provoked (30 after the player cycles targets).
    int32_t m_nSwitchCountdown = 0;
    // Counts frames up while positive.
    int32_t m_nPersistence = 0;

private:
    CCreature* m_pOwner = nullptr;
};

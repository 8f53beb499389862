// CCreature and CPlayerCreature: the creatures of the world and the player character.
//
// So far a creature holds what the application's frame and focus mode read and write: its object id, its
// focus points and focus time factor, its animation speed factor (with the double copy the animation code
// keeps), the speeds of its main animation channels (255 the body, 254 the head) when its model has them,
// its statuses, and its combat flags; the player also its focus scale and the destination of an area
// transition. Models, parts, actions, combat and saving join it with the creature subsystem.
#pragma once

#include "base/qorstring.h"

#include <bitset>
#include <cstdint>

class CCreature
{
public:
    // Main animation channels of a creature's model.
    static constexpr int kBodyChannel = 255;
    static constexpr int kHeadChannel = 254;
    // Statuses the application tests: 18 tints the screen, 66 refuses focus mode.
    static constexpr int kStatusScreenTint = 18;
    static constexpr int kStatusNoFocusMode = 66;
    static constexpr int kStatusCount = 128;

    explicit CCreature(uint32_t objectId) : m_nObjectId(objectId) {}
    virtual ~CCreature() = default;
    CCreature(const CCreature&) = delete;
    CCreature& operator=(const CCreature&) = delete;

    uint32_t GetObjectId() const { return m_nObjectId; }
    virtual bool IsPlayer() const { return false; }

    bool HasStatus(int status) const { return status >= 0 && status < kStatusCount && m_Statuses[status]; }
    // Switches a status on (`on` non-zero) or off; the callers pass parameter -1 and value 2.0.
    void SetStatus(int status, int on, int parameter, float value);

    // The animation speed factor and its double copy, always set together.
    float GetAnimationSpeed() const { return m_fAnimationSpeed; }
    void SetAnimationSpeed(float speed)
    {
        m_fAnimationSpeed = speed;
        m_dAnimationSpeed = speed;
    }
    double GetAnimationSpeedCopy() const { return m_dAnimationSpeed; }

    // Whether the creature's model has the channel (255 or 254), and its speed (1.0 without it).
    bool HasAnimationChannel(int channel) const;
    float GetAnimationChannelSpeed(int channel) const;
    // Ignored for a channel the model does not have.
    void SetAnimationChannelSpeed(int channel, float speed);
    // The model gains (or loses) a main channel; the model binding calls it.
    void SetHasAnimationChannel(int channel, bool has);

    // Plays an entry of the creature's sound set (9: entering focus mode). Silent until the sound source
    // joins the creature.
    void PlaySoundSetEntry(int entry) {}

    float m_fFocusPoints = 0.0f;
    // How much faster than the world the creature acts in focus mode (the world runs at this factor).
    float m_fFocusTimeFactor = 1.0f;
    // Set while the creature fights (combat mode), and while its combat AI is to run.
    int32_t m_bInCombat = 0;
    int32_t m_bCombatAI = 0;

private:
    uint32_t m_nObjectId;
    std::bitset<kStatusCount> m_Statuses;
    float m_fAnimationSpeed = 1.0f;
    double m_dAnimationSpeed = 1.0;
    bool m_bHasChannel[2] = {true, true};
    float m_fChannelSpeed[2] = {1.0f, 1.0f};
};

class CPlayerCreature : public CCreature
{
public:
    explicit CPlayerCreature(uint32_t objectId) : CCreature(objectId) {}

    bool IsPlayer() const override { return true; }

    // Sends a focus-mode event to the combat camera (1 on, 0 off) when it is the active camera behaviour;
    // nothing until the player's camera controller exists.
    void SendCombatCameraEvent(int event) {}

    // The player's focus time factor while the player is the focus creature; -1.0 when not focusing.
    float m_fFocusScale = -1.0f;
    // The destination of an area transition under way: area tag and entry waypoint tag.
    CQorString m_sPendingArea;
    CQorString m_sPendingWaypoint;
};

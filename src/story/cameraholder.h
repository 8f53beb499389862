// CCameraHolder: the player's camera behaviours, one instance of each, and the choice of the one that moves
// the campaign camera. Owned by the player creature (made when the camera first follows the player in an
// area, see GetPlayerCameraHolder).
//
// Requests (SetCameraBehavior) switch at once: the current type changes, the new behaviour is attached to the
// room's settings (those given, else those of the room under the player or the camera) and, for the player
// and track cameras, a transition blends from where the camera stands. The behaviour itself is handed to the
// camera (activated) by the next Update in which no transition runs. A cutscene camera request remembers the
// player camera's place; coming back to the player camera after the cutscene puts the camera there again,
// moved by as much as the player moved, without a transition.
//
// The combat, room and fixed behaviours are not made: requests for them are refused.
#pragma once

#include "base/vectormath.h"
#include "story/camerabehavior.h"

#include <cstdint>
#include <memory>
#include <optional>

class CPlayerCreature;
class ICamera;

class CCameraHolder
{
public:
    explicit CCameraHolder(CPlayerCreature& player);
    ~CCameraHolder();
    CCameraHolder(const CCameraHolder&) = delete;
    CCameraHolder& operator=(const CCameraHolder&) = delete;

    // Makes a behaviour into its slot (once); types the holder does not make are ignored.
    void MakeBehavior(int32_t type);
    void MakeMissing();
    // The behaviour serving a type (the cutscene camera serves both cutscene types); null when not made.
    CBehaviorCamera* GetBehavior(int32_t type) const;
    CBehaviorPlayerCamera* GetPlayerCamera() const { return m_pPlayer.get(); }
    CBehaviorTrackCamera* GetTrackCamera() const { return m_pTrack.get(); }
    CBehaviorCutsceneCamera* GetCutsceneCamera() const { return m_pCutscene.get(); }
    CBehaviorTransitionCamera* GetTransitionCamera() const { return m_pTransition.get(); }

    // A request of the player: refused while a cutscene runs unless it asks for a cutscene camera; marks
    // the switch pending and switches. `settings` null: those of the room under the player or camera.
    void SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings);
    // Back to the room's own camera: its track camera when it has a track, else the player camera; the
    // warning "RestoreDefRoomCameraBehavior: No room found when trying to restore default camera behavior"
    // (logged only) when no room lies under the player.
    void RestoreDefRoomCameraBehavior();
    // One frame: hands the current type's behaviour to the camera when a switch is pending and no
    // transition runs, then steps the running behaviour on the camera with the frame time and fades the
    // player model (FadePlayerModel).
    void Update(float frameTime);
    // The running behaviour's input-hold word.
    void SetBehaviorFlag(int32_t value);
    // Once a frame while the player camera runs: a camera closer to the player than kFadeNearDistance
    // beyond its personal radius fades the player's body and head out by kFadeStep a frame, down to
    // kFadeMinAlpha, so that the camera does not look through the model; farther away (or while the player
    // has status 6, 7 or 27) they fade back in to the maximum alpha.
    void FadePlayerModel();
    static constexpr float kFadeNearDistance = 0.5f;
    static constexpr float kFadeMinAlpha = 0.4f;
    static constexpr float kFadeStep = 0.05f;

    int32_t GetCurrentType() const { return m_nCurrentType; }
    int32_t GetPreviousType() const { return m_nPreviousType; }
    // The behaviour moving the camera, and its type (0 none).
    CBehaviorCamera* GetRunning() const { return m_pRunning; }
    int32_t GetRunningType() const { return m_pRunning ? m_pRunning->GetType() : 0; }
    bool IsTransitionRunning() const { return m_pTransition && m_pTransition->IsRunning(); }
    // The settings of the last switch; empty when it had none.
    const std::optional<CCameraSettings>& GetTrack() const { return m_Track; }

    // Set when a switch should keep the camera where it is / put it on the start point before a transition.
    int32_t m_bSwitchMarker = 0;
    int32_t m_bNoJump = 0;
    // Switches are refused while set.
    int32_t m_bLocked = 0;
    // 1: the place saved when a cutscene interrupted the player camera may be restored.
    int32_t m_bRestore = 1;
    // A switch was requested and waits for its activation.
    int32_t m_bSwitchPending = 0;
    // The player model's opacity when not faded (the body's when the holder was made).
    float m_fMaxAlpha = 1.0f;
    // Camera and player positions when a cutscene interrupted the player camera.
    int32_t m_bHaveSaved = 0;
    Vector m_vSavedCamera;
    Vector m_vSavedPlayer;

private:
    void Switch(int32_t type, const CAreaCameraTrack* settings);
    void Activate();
    ICamera* Camera() const;
    CCameraSubject Subject() const;

    CPlayerCreature& m_Player;
    int32_t m_nCurrentType = 0;
    int32_t m_nPreviousType = 0;
    std::optional<CCameraSettings> m_Track;
    CBehaviorCamera* m_pRunning = nullptr;
    std::unique_ptr<CBehaviorPlayerCamera> m_pPlayer;
    std::unique_ptr<CBehaviorTrackCamera> m_pTrack;
    std::unique_ptr<CBehaviorCutsceneCamera> m_pCutscene;
    std::unique_ptr<CBehaviorTransitionCamera> m_pTransition;
};

// The player's holder, made when `make` is set and there is none yet: a new holder asks for the player
// camera at once (the camera put on its place without a blend), unless a cutscene runs.
CCameraHolder* GetPlayerCameraHolder(CPlayerCreature& player, bool make);

// CCameraBehaviorManager: the player's camera behaviours, one instance of every kind, and the choice of the
// one that moves the campaign camera. Owned by the player creature (made when the camera first follows the
// player in an area, see GetPlayerCameraManager).
//
// Each frame the player update creates the kinds whose slot is empty, on the campaign camera. A request
// (ActivateBehavior) records the active and previous kind, attaches the new kind to the room's settings
// (those given, else those of the room under the player or the camera) and, for the player, combat, track
// and first-person cameras, makes the transition camera the camera's controller, eased from where the
// camera stands. Once no transition runs, the active kind's instance becomes the camera's controller
// (AttachActiveBehavior); the camera's own update then runs it. The cutscene and free cameras take over at
// once. A cutscene camera request remembers the player camera's place; coming back to the player camera
// after the cutscene puts the camera there again, moved by as much as the player moved, without a
// transition.
//
// A kind's instance is never made or destroyed by a switch, so it keeps its state between its turns.
#pragma once

#include "base/qorarraylist.h"
#include "base/vectormath.h"
#include "story/camerabehavior.h"
#include "story/combatcamera.h"
#include "story/playercamera.h"
#include "story/trackcamera.h"

#include <cstdint>
#include <memory>

class CApplicationToken;
class CBehaviorCutsceneCamera;
class CPlayerCreature;
class CTriggerCombatArea;
class Gob;
struct CAreaCameraTrack;
class ICamera;

class CCameraBehaviorManager
{
public:
    explicit CCameraBehaviorManager(CPlayerCreature& player);
    ~CCameraBehaviorManager();
    CCameraBehaviorManager(const CCameraBehaviorManager&) = delete;
    CCameraBehaviorManager& operator=(const CCameraBehaviorManager&) = delete;

    // Makes a kind's instance into its slot (once) on the campaign camera; kinds it does not make are
    // ignored. CreateMissingBehaviors runs each frame from the player update.
    void CreateBehavior(int32_t type);
    void CreateMissingBehaviors();
    // Empties the slot of an instance that is being destroyed (its destructor calls this); the next frame
    // makes a fresh one. The instance is not deleted here.
    void ForgetBehavior(int32_t type);
    void ForgetBehavior(const CBehaviorCamera* behavior);
    // The behaviour serving a type (the cutscene camera serves both cutscene types); null when not made.
    CBehaviorCamera* GetBehavior(int32_t type) const;
    CBehaviorPlayerCamera* GetPlayerCamera() const { return m_pPlayer.get(); }
    CBehaviorTrackCamera* GetTrackCamera() const { return m_pTrack.get(); }
    CBehaviorCutsceneCamera* GetCutsceneCamera() const { return m_pCutscene.get(); }
    CBehaviorTransitionCamera* GetTransitionCamera() const { return m_pTransition.get(); }
    CBehaviorCombatCamera* GetCombatCamera() const { return m_pCombat.get(); }
    CBehaviorFirstPersonCamera* GetRoomCamera() const { return m_pRoom.get(); }
    CBehaviorFreeCamera* GetFixedCamera() const { return m_pFixed.get(); }

    // The type a request for `requested` switches to, 0 when it is dropped: in combat mode with engaging
    // allowed a request for the player camera becomes the combat camera while none runs yet and is dropped
    // while one does, unless the fight has nobody to frame (no target: from the combat, first-person or free
    // camera; no target and no hostile combat-area participant: from the cutscene camera).
    int32_t ResolveRequest(int32_t requested) const;

    // A request of the player: refused while a cutscene runs unless it asks for a cutscene camera; marks
    // the switch pending and switches. `settings` null: those of the room under the player or camera.
    void SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings);
    // The switch itself; ignored while the switching lock (m_bLocked) is set.
    void ActivateBehavior(int32_t type, const CAreaCameraTrack* settings);
    // Makes the active kind's instance the camera's controller (the track camera re-applies its track, the
    // first-person view starts from the player's heading).
    void AttachActiveBehavior();
    // What the pose-computing kinds frame: the player's feet, facing and camera hook, the opponent.
    CCameraSubject Subject() const;
    // The campaign camera, or null.
    ICamera* Camera() const;
    // Back to the room's own camera: its track camera when it has a track, else the first-person view when
    // the player toggled it on (asked for on the next input frame), else the player camera; the
    // warning "RestoreDefRoomCameraBehavior: No room found when trying to restore default camera behavior"
    // (logged only) when no room lies under the player.
    void RestoreDefRoomCameraBehavior();
    // One frame: makes the missing kinds, hands the active kind's instance to the camera once no
    // transition runs, and fades the player model (FadePlayerModel). The camera's update moves the camera.
    void Update(float frameTime);
    // The running behaviour's input-hold word.
    void SetBehaviorFlag(int32_t value);
    // A combat camera event: selects the combat camera's settings row and answers 1 while it runs, else 0.
    int32_t SendCombatCameraEvent(int32_t row);
    // The player and track cameras follow the present body model (after a change of form or a new area);
    // runs every frame.
    void Rebind();
    // The camera's part of the player's change of form, once the new model is in place: rebind; the player
    // camera running outside a cutscene is asked for again, the combat camera selects settings row 5; the
    // combat camera frames the player and its current target with a quick re-frame.
    void OnPlayerTransformed();
    static constexpr int32_t kTransformCameraRow = 5;
    // The look and stick input of a frame, taken by the running camera: the player camera swings by the look
    // axis, the first-person view turns (the player turns with it), the free camera flies by the raw axes.
    // A pending first-person request of the player starts the view or, refused, is cleared; the view left
    // running without a request ends. Answers the player control's camera-driven flag (0 for the free
    // camera, else 1).
    // The mouse movement of the frame goes to the player camera with the look axes; `rise` (the C key held:
    // -1, else the B key: 1) lowers or raises the free camera.
    int32_t HandleCameraInput(float forward, float side, float lookX, float lookY, float dt,
                              float mouseX = 0.0f, float mouseY = 0.0f, int rise = 0);
    // The combat-end transition: begins when the combat camera is left after the fight; each frame of the
    // player's combat-end wait counts one, and after kCombatEndWaitFrames the transition ends and the input
    // token is released.
    void BeginCombatEndTransition();
    void UpdateCombatEndWait();
    static constexpr int32_t kCombatEndWaitFrames = 300;
    bool HoldsInputToken() const { return m_pInputToken != nullptr; }
    void ReleaseInputToken();
    // Once a frame while the player camera (or the combat camera, with its own thresholds) runs: a camera
    // closer to the player than kFadeNearDistance beyond its personal radius fades the player's body and head
    // out by kFadeStep a frame, down to kFadeMinAlpha, so that the camera does not look through the model;
    // farther away (or while the player has status 6, 7 or 27) they fade back in to the maximum alpha.
    void FadePlayerModel();
    static constexpr float kFadeNearDistance = 0.5f;
    static constexpr float kFadeMinAlpha = 0.4f;
    static constexpr float kFadeStep = 0.05f;
    // The combat camera's thresholds.
    static constexpr float kCombatFadeNearDistance = 0.65f;
    static constexpr float kCombatFadeMinAlpha = 0.6f;

    int32_t GetCurrentType() const { return m_nCurrentType; }
    int32_t GetActiveType() const { return m_nCurrentType; }
    int32_t GetPreviousType() const { return m_nPreviousType; }
    // The behaviour moving the camera, and its type (0 none).
    CBehaviorCamera* GetRunning() const { return m_pRunning; }
    int32_t GetRunningType() const { return m_pRunning ? m_pRunning->GetType() : 0; }
    bool IsTransitionRunning() const { return m_pTransition && m_pTransition->IsRunning(); }
    // The settings of the last switch; empty when it had none.
    // The manager's own copy of the settings of the last switch (the behaviours read it; a room's record
    // goes with its area); null when the switch had none.
    const CAreaCameraTrack* GetSettings() const { return m_pSettings.get(); }
    // The player model's gob the cameras follow (its "camerahook" node), or null.
    Gob* GetCameraTarget() const;
    // Non-zero keeps the room's distance and height when the player camera is attached under the player's
    // anchor cap.
    int32_t m_nAttachMode = 0;

    // Set when a switch should keep the camera where it is / put it on the start point before a transition.
    int32_t m_bSwitchMarker = 0;
    // The camera switch scripts set (script command 310); the player's input and combat mode test it for not 0.
    int32_t m_nCameraSwitch = 0;
    int32_t m_bNoJump = 0;
    // Switches are refused while set.
    int32_t m_bLocked = 0;
    // 1: the place saved when a cutscene interrupted the player camera may be restored.
    int32_t m_bRestore = 1;
    // A switch was requested and waits for its activation.
    int32_t m_bSwitchPending = 0;
    // The player model's opacity when not faded (the body's when the holder was made).
    float m_fMaxAlpha = 1.0f;
    // 1 while the combat-end transition waits, and the frames it has waited.
    int32_t m_bTransitionFlag = 0;
    int32_t m_nWaitCounter = 0;
    // Set when a switch should not take an input token (the combat camera taken over by a script).
    int32_t m_bScriptedHandOver = 0;
    // Set by the player's frame when it ran the holder's step; the campaign's camera step takes it for a
    // player that its area does not update.
    int32_t m_bUpdatedByPlayer = 0;
    // Camera and player positions when a cutscene interrupted the player camera.
    int32_t m_bHaveSaved = 0;
    Vector m_vSavedCamera;
    Vector m_vSavedPlayer;

private:
    // Takes a copy of the settings (null: none); the behaviours that read the old copy let go of it.
    void ReplaceSettings(const CAreaCameraTrack* settings);
    // Hands a behaviour to the camera as its controller (not owned).
    void Run(CBehaviorCamera* behavior);
    void TakeInputToken();
    // Ends a running first-person view: the player turns as the view leaves it.
    void EndRoomCamera();
    // Whether the player's fight is over or still has a hostile participant (the player's combat areas).
    bool CombatIsOver() const;
    bool HasHostileParticipant() const;
    void SetParticipantStatus(int on);

    CPlayerCreature& m_Player;
    int32_t m_nCurrentType = 0;
    int32_t m_nPreviousType = 0;
    std::unique_ptr<CAreaCameraTrack> m_pSettings;
    CBehaviorCamera* m_pRunning = nullptr;
    std::unique_ptr<CBehaviorPlayerCamera> m_pPlayer;
    std::unique_ptr<CBehaviorTrackCamera> m_pTrack;
    std::unique_ptr<CBehaviorCutsceneCamera> m_pCutscene;
    std::unique_ptr<CBehaviorTransitionCamera> m_pTransition;
    std::unique_ptr<CBehaviorCombatCamera> m_pCombat;
    std::unique_ptr<CBehaviorFirstPersonCamera> m_pRoom;
    std::unique_ptr<CBehaviorFreeCamera> m_pFixed;
    std::unique_ptr<CApplicationToken> m_pInputToken;
};

// The player's holder, made when `make` is set and there is none yet: a new holder asks for the player
// camera at once (the camera put on its place without a blend), unless a cutscene runs.
CCameraBehaviorManager* GetPlayerCameraManager(CPlayerCreature& player, bool make);

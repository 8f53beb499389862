// Camera behaviours: what moves the campaign camera each frame. The campaign camera holds one behaviour as
// its gob controller (not owned) and runs it from its own update; the player's behaviour manager
// (story/camerabehaviormanager.h) owns one instance of every kind and switches by handing the chosen one
// to the camera, so an instance keeps its state between its turns.
//
// Every kind answers its own type id. The base carries the shake that the player, combat and cutscene
// cameras add to their heading and pitch, and the damped spring several kinds move the camera with. A
// plain base behaviour (type 4200) is what the shooter minigame's own camera holds.
#pragma once

#include "base/vectormath.h"
#include "scene/gobcontroller.h"
#include "scene/weakref.h"

#include <cstdint>

class CCameraBehaviorManager;
class Gob;
class ICamera;
struct CAreaCameraTrack;

// Behaviour type ids.
constexpr int32_t kCameraBehaviorBase = 0x1068;
constexpr int32_t kCameraBehaviorCutsceneAlt = 0x106D;
constexpr int32_t kCameraBehaviorPlayer = 0x106E;
constexpr int32_t kCameraBehaviorCombat = 0x106F;
constexpr int32_t kCameraBehaviorCutscene = 0x1070;
constexpr int32_t kCameraBehaviorTrack = 0x1071;
constexpr int32_t kCameraBehaviorTransition = 0x1072;
constexpr int32_t kCameraBehaviorFirstPerson = 0x1073;
constexpr int32_t kCameraBehaviorFree = 0x1074;
// Earlier names of the last two kinds.
constexpr int32_t kCameraBehaviorRoom = kCameraBehaviorFirstPerson;
constexpr int32_t kCameraBehaviorFixed = kCameraBehaviorFree;

// What the camera shows: the player's feet and facing, the body model's camera hook when it has one, and
// (for the combat camera) the opponent's feet.
struct CCameraSubject
{
    Vector m_vFeet;
    Vector m_vFacing{0.0f, 1.0f, 0.0f};
    bool m_bHasHook = false;
    Vector m_vHook;
    bool m_bHasOpponent = false;
    Vector m_vOpponent;
};

struct CCameraPose
{
    Vector m_vPosition;
    Quaternion m_qOrientation;
};

class CBehaviorCamera : public GobController
{
public:
    // `camera` is the camera gob the behaviour moves (the campaign camera); every shake and spring value
    // starts at zero and no manager is set.
    explicit CBehaviorCamera(Gob* camera = nullptr);
    ~CBehaviorCamera() override;

    // The base moves nothing: the gob controller's update only; true while the camera still holds this
    // behaviour. Each kind overrides it.
    bool Update(float dt) override;
    // Key lines mean nothing to a camera behaviour.
    int ParseKey(const char* /*line*/) override { return 0; }
    int32_t GetType() const override { return kCameraBehaviorBase; }

    // Advances the shake by a frame: whole milliseconds only (a frame under 1 ms advances nothing), the
    // delay first, then the duration; the two offsets are drawn afresh each frame of a running shake and
    // go back to 0 when it ends. The kinds that shake call it at the start of their update.
    void UpdateShake(float dt);
    // Re-frames at once; nothing in the base (the player and combat cameras override it).
    virtual void ResetView() {}

    // Stores strength, delay and duration; a duration of 0 stops a running shake from the next update on.
    void StartShake(int32_t strength, int32_t delayMs, int32_t durationMs);
    // The delay has passed and time is left.
    bool IsShaking() const { return m_nShakeDelay == 0 && m_nShakeRemaining > 0; }
    int32_t GetShakeStrength() const { return m_nShakeStrength; }
    int32_t GetShakeDelay() const { return m_nShakeDelay; }
    int32_t GetShakeRemaining() const { return m_nShakeRemaining; }
    // Degrees, never more than 0.69813168 in size.
    float GetShakePitchOffset() const { return m_fShakePitchOffset; }
    float GetShakeHeadingOffset() const { return m_fShakeHeadingOffset; }

    // One step of a damped spring pulling the camera's present position toward `target` (frames longer
    // than 0.05 s count as 0.05 s so a long frame cannot throw the camera); the new position, which the
    // caller puts on the camera. The velocity stays with the behaviour.
    Vector StepSpring(float dt, const Vector& target, float stiffness, float damping);
    const Vector& GetSpringVelocity() const { return m_vSpringVelocity; }
    void SetSpringVelocity(const Vector& velocity) { m_vSpringVelocity = velocity; }

    // The camera this behaviour moves (its owner), or null.
    ICamera* GetCamera() const;

    // The manager that made this instance, or null; set by the manager, cleared when it goes first.
    CCameraBehaviorManager* m_pManager = nullptr;
    // Set while the behaviour holds the player's input.
    int32_t m_nInputHold = 0;

    // Helpers for the kinds that still work out a whole pose from the player (ComputePose).
    // The point the camera looks at: the body model's camera hook, else the chest (kAimHeight above the
    // feet), raised by the settings' target offset.
    static constexpr float kAimHeight = 1.1f;
    static Vector AimPoint(const CCameraSubject& subject, float targetOffset);
    // The player's heading on the ground as a unit vector (+y when the facing is vertical or zero).
    static Vector FlatFacing(const CCameraSubject& subject);
    // The pose the behaviour wants now; false leaves the camera alone. Nothing in the base.
    virtual bool ComputePose(const CCameraSubject& /*subject*/, const ICamera& /*camera*/, float /*dt*/,
                             CCameraPose& /*pose*/)
    {
        return false;
    }

protected:
    static Quaternion LookAt(const Vector& eye, const Vector& aim);
    // One frame of a pose-computing kind: the gob controller's update, the shake when `shakes`, then the
    // pose from the manager's view of the player put on the camera with the shake's offsets turned in.
    bool StepPose(float dt, bool shakes);

private:
    int32_t m_nShakeStrength = 0;
    int32_t m_nShakeDelay = 0;
    int32_t m_nShakeRemaining = 0;
    float m_fShakePitchOffset = 0.0f;
    float m_fShakeHeadingOffset = 0.0f;
    Vector m_vSpringVelocity;
};

// The view from the player's eyes: the camera stands a quarter unit ahead of the anchor's (the player body
// model's) "camerahook" node along the model's facing, and the look input turns it; the player turns with
// the view. While the view is up the anchor is out of the scene, so that the player's own model does not
// block it. Pitch 90 looks level and stays within 60..120; the heading wraps at +-180.
class CBehaviorFirstPersonCamera : public CBehaviorCamera
{
public:
    static constexpr float kMinPitch = 60.0f;
    static constexpr float kMaxPitch = 120.0f;
    static constexpr float kEyeAhead = 0.25f;

    explicit CBehaviorFirstPersonCamera(Gob* camera = nullptr, Gob* anchor = nullptr);
    int32_t GetType() const override { return kCameraBehaviorFirstPerson; }
    // While the view runs: the camera to the eye, the scene's focus to the anchor. The shake waits.
    bool Update(float dt) override;
    // Runs the view and gives its start pose (the eye, looking along the player's heading).
    CCameraPose Start(const CCameraSubject& subject);
    // Heading (degrees, 0 along +y) and a level pitch (the second argument is not used); the anchor leaves
    // its scene and the view runs.
    void Begin(float heading, float pitch = 90.0f);
    bool IsRunning() const { return m_bRunning != 0; }
    // The anchor's "camerahook" node (its chest without one) a quarter unit along the anchor's facing;
    // without an anchor, the subject's camera hook (else chest) a quarter unit along the player's heading.
    Vector ComputeEyePosition(const CCameraSubject& subject) const;
    // One frame of look input: hides the cursor and puts it back in the middle of the window, turns the
    // view and sets the camera's orientation; answers the direction the view looks, which the player turns
    // to.
    Vector HandleInput(float lookX, float lookY, ICamera& camera);
    // Ends the view: the anchor the view took out goes back into the main scene. The answer is the
    // direction the player should face: the view's for `activeType` 0x1073 (the view ends by itself), the
    // view's up axis turned by the view for 0x106E (the player camera takes over); false for any other
    // type, leaving the player as it is.
    bool AlignPlayerWithCameraView(int32_t activeType, Vector& direction);
    float GetHeading() const { return m_fHeading; }
    float GetPitch() const { return m_fPitch; }
    bool ComputePose(const CCameraSubject& subject, const ICamera& camera, float dt,
                     CCameraPose& pose) override;
    // The player's body model whose camera hook the eye sits at (a change of form brings a new one).
    void SetAnchor(Gob* anchor);
    Gob* GetAnchor() const { return m_Anchor.Get(); }

private:
    Quaternion View() const;
    WeakRef<Gob> m_Anchor;
    float m_fPitch = 90.0f;
    float m_fHeading = 0.0f;
    float m_fPreviousLookX = 0.0f;
    float m_fPreviousLookY = 0.0f;
    int32_t m_bRunning = 0;
    // Set while the anchor is out of the scene because this view took it out.
    int32_t m_bAnchorTakenOut = 0;
};

// A camera that follows nothing: only its input moves it, along its own axes; a frame leaves it where it is.
class CBehaviorFreeCamera : public CBehaviorCamera
{
public:
    static constexpr float kSpeed = 15.0f;
    static constexpr float kTurnDegreesPerSecond = 360.0f;
    static constexpr float kMaxPitch = 120.0f;
    // The in-game tabs, whose cursor the camera leaves alone.
    static constexpr int32_t kTabsPanel = 44;

    explicit CBehaviorFreeCamera(Gob* camera = nullptr, Gob* anchor = nullptr);
    int32_t GetType() const override { return kCameraBehaviorFree; }
    // Nothing moves the camera but the input.
    bool Update(float /*dt*/) override { return true; }
    // a: along the camera's back axis (positive moves it backward); b: sideways along its flat right; the
    // look axes turn it from the heading and pitch it has now, pitch kept within 0..kMaxPitch. `rise` moves
    // it up (positive) or down by 0.5 a frame. Hides the cursor and puts it back in the middle of the window
    // unless the in-game tabs are open. Nothing without an anchor.
    void HandleInput(float a, float b, float lookX, float lookY, float dt, int rise, ICamera& camera);
    bool ComputePose(const CCameraSubject&, const ICamera&, float, CCameraPose&) override { return false; }
    float GetPitch() const { return m_fPitch; }
    float GetHeading() const { return m_fHeading; }
    void SetAnchor(Gob* anchor);
    Gob* GetAnchor() const { return m_Anchor.Get(); }

private:
    WeakRef<Gob> m_Anchor;
    float m_fPitch = 90.0f;
    float m_fHeading = 0.0f;
};

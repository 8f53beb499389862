// CBehaviorCutsceneCamera: the camera behaviour that scripts drive during cutscenes and conversations.
//
// It never decides by itself where to look. Script commands (script/commands_camera.cpp) start motions on it
// (move to a point or object, move along its own axes, turn, pitch, roll, look at a point or at objects,
// orbit, change the field of view), and the dialog shot (story/dialogshot.cpp) places it for a speaker and
// a listener. Each motion runs over a given time, frame by frame, in Update; several run side by side and
// are applied in a fixed order. A motion started with wait holds the conversation of the wait owner at its
// step until the motion ends (the owner's conversation wait count, kept by its AI part).
//
// One instance lives per player, in the player's camera behaviour manager; it keeps its state between
// cutscenes (the dialog-shot memory in particular) until Reinitialize.
//
// CCutsceneShotQueue: camera waypoint shots queued by scripts, played one after another on the
// microsecond clock, each following one when the whole seconds of the previous shot's time have passed.
#pragma once

#include "base/objectid.h"
#include "base/vectormath.h"
#include "scene/weakref.h"
#include "story/camerabehavior.h"

#include <cstdint>
#include <deque>
#include <memory>

class CBehaviorCutsceneCamera;
class CGameObject;
class ICamera;
class ISceneGob;

class CCutsceneShotQueue
{
public:
    // The clock's present time is both the creation time and the next time: a shot queued into an idle
    // queue plays in the next frame.
    explicit CCutsceneShotQueue(CBehaviorCutsceneCamera* owner);

    // Appends a shot at the tail.
    void Add(uint32_t waypointId, float time);
    // Once a frame: when the next time has come and a shot waits, the head shot is applied at once and the
    // next time becomes now plus its time cut to whole seconds.
    void Update();
    int32_t GetCount() const { return int32_t(m_Nodes.size()); }
    uint64_t GetNextTime() const { return m_nNextTime; }

private:
    struct Node
    {
        uint8_t m_nFlag = 0;
        uint32_t m_nWaypointId = kInvalidObjectId;
        float m_fTime = 0.0f;
    };

    CBehaviorCutsceneCamera* m_pOwner;
    uint64_t m_nCreationTime;
    uint64_t m_nNextTime;
    std::deque<Node> m_Nodes;
};

// The motion bits: the running motions in the flags word, and the motions being waited for.
enum ECutsceneMotion : uint32_t
{
    kCutsceneMoveRight = 0x1,
    kCutsceneMoveForward = 0x2,
    kCutsceneMoveUp = 0x4,
    kCutsceneTurn = 0x8,
    kCutscenePitch = 0x10,
    kCutsceneRoll = 0x20,
    kCutsceneChangeFov = 0x40,
    kCutsceneLookAtPoint = 0x80,
    kCutsceneLookAtObject = 0x100,
    kCutsceneMoveToPoint = 0x200,
    kCutsceneMoveToObject = 0x400,
    kCutsceneSetFov = 0x800,
    kCutsceneSetOrientation = 0x1000,
    kCutsceneOrbit = 0x2000,
};

// A straight motion: from the start point toward the target at a speed, optionally accelerating during the
// first half of its time and braking during the second.
struct CCutsceneMoveRecord
{
    int32_t m_bAccelerate = 0;
    float m_fRemaining = 0.0f;
    float m_fTotal = 0.0f;
    float m_fAcceleration = 0.0f;
    float m_fSpeed = 0.0f;
    Vector m_vTarget;
    Vector m_vStart;
};

// A turning motion (degrees per second), or the field-of-view motion; the relative flag is the turn's only.
struct CCutsceneTurnRecord
{
    float m_fRemaining = 0.0f;
    float m_fRate = 0.0f;
    int32_t m_bRelative = 0;
    int32_t m_bAccelerate = 0;
    float m_fTotal = 0.0f;
    float m_fAcceleration = 0.0f;
    float m_fCurrentRate = 0.0f;
};

// The three dialog-shot codes; 'c' asks for the automatic choice.
constexpr char kDialogShotAuto = 'c';

class CBehaviorCutsceneCamera : public CBehaviorCamera
{
public:
    // `camera` is the campaign camera (not owned); the wait owner is the object of `waitOwnerId`, none when
    // it does not exist.
    CBehaviorCutsceneCamera(ICamera* camera, uint32_t waitOwnerId);
    // Gives the camera its default field of view back.
    ~CBehaviorCutsceneCamera() override;

    int32_t GetType() const override { return kCameraBehaviorCutscene; }
    // A value scripts set on the running cutscene camera for the cutscene's own use.
    int32_t m_nScriptOption = 0;

    // Re-binds the instance when the manager activates it for a cutscene: motions, waits (the owner's
    // count is not touched), the shot queue and the dialog-shot memory start afresh.
    void Reinitialize(ICamera* camera, uint32_t waitOwnerId);

    // One frame, while the behaviour is the camera's controller; always false (see the source).
    bool Update(float dt) override;

    // ---- The wait protocol
    void BeginWait(uint32_t bit);
    void EndWait(uint32_t bit);
    int32_t GetPendingWaitCount() const { return m_nPendingWaitCount; }
    uint32_t GetPendingWaitBits() const { return m_nPendingWaitBits; }
    // The wait owner, looked up by its id; null when it has gone.
    CGameObject* GetWaitOwner() const;
    // The dialog shot makes the owner of the player's conversation the wait owner.
    void SetWaitOwner(uint32_t objectId);

    // ---- Stops (none ends a wait)
    void StopLookAt(int32_t keepFocus);
    void StopOrbit();
    void StopAllMotions();

    // ---- Motions. A time of 0 or less applies the result at once, sets no flag (the look-ats excepted)
    // and begins no wait; a positive time fills the motion's record and sets its flag.
    void MoveToPoint(const Vector& point, float stopDistance, float time, bool wait, bool accelerate);
    // False, starting nothing, for an object that does not exist or has no positional part.
    bool MoveToObject(uint32_t objectId, float stopDistance, float time, bool wait, bool accelerate);
    void MoveRight(float distance, float time, bool wait, bool accelerate);
    void MoveForward(float distance, float time, bool wait, bool accelerate);
    void MoveUp(float distance, float time, bool wait, bool accelerate);
    // At once the heading rises by the angle (about the camera's up axis when relative, else the world's
    // vertical); a timed turn steps the opposite way.
    void Turn(float degrees, float time, bool wait, bool relative, bool accelerate);
    void Pitch(float degrees, float time, bool wait, bool accelerate);
    void Roll(float degrees, float time, bool wait, bool accelerate);
    void SetOrientation(const Quaternion& orientation, float time, bool wait);
    // A positive amount narrows the view.
    void ChangeFieldOfView(float amount, float time, bool wait, bool accelerate);
    // A value of -1 or less stands for the default field of view.
    void SetFieldOfView(float degrees, float time, bool wait, bool accelerate);
    void LookAtPoint(const Vector& point, float time, bool wait);
    bool LookAtObject(uint32_t objectId, float time, float heightOffset, int32_t mode, bool wait);
    bool LookAtObjects(uint32_t firstId, uint32_t secondId, float time, bool wait);
    // A positive speed circles clockwise seen from above.
    void OrbitPoint(const Vector& centre, float speed);
    void OrbitObject(uint32_t objectId, float speed);
    // With `queue` the shot is queued; otherwise the camera goes to the camera waypoint over the time.
    void ApplyCameraWaypoint(uint32_t waypointId, float time, bool queue, bool accelerate);

    // ---- The dialog shot (story/dialogshot.cpp). 1 when the framed characters can be seen (or the
    // previous pose was reused), else 0.
    int32_t DialogShot(char type, char size, char sideOffset, float height, bool reverse,
                       uint32_t speakerId = kInvalidObjectId, uint32_t listenerId = kInvalidObjectId,
                       bool useCameraHook = false, int32_t sideOverride = 0);
    // Fills the codes left to the automatic choice ('c').
    void ChooseShotCodes(char& type, char& size, char& sideOffset, float distance, float positionHeightDiff,
                         float hookHeightDiff, bool firstShot);
    bool IsLineOfSightClear(const Vector& camera, const Vector& look, CGameObject* a, CGameObject* b,
                            bool useCameraHook, char type);
    // 0 when the segment meets nothing (or there is no active area), else the kind of the nearest hit:
    // 1 walk mesh, 2 placeable, 3 creature; the hit point in `outHit`. Hits on A and B do not count.
    static int32_t TestCameraSegment(const Vector& from, const Vector& to, Vector& outHit, CGameObject* a,
                                     CGameObject* b, uint32_t id);
    static float GetFramingFraction(char size);
    static float GetShotDistanceFactor(char size);
    float GetSideOffsetAngle(char sideOffset) const;
    float GetSideDistanceFactor(char sideOffset) const;

    // ---- Aim points
    // The middle of both objects' positions (each 1.5 higher for a creature), else the first's; (0, 0, 0)
    // without positions. The height offset is added in every case.
    static Vector GetAimPoint(CGameObject* object, CGameObject* second, float heightOffset);
    static float GetHeadRadius(CGameObject* object);
    static float GetFramingRadius(CGameObject* object) { return 3.0f * GetHeadRadius(object); }
    static Vector GetHookPoint(CGameObject* object, bool useCameraHook);
    static Vector GetHeadPoint(CGameObject* object, bool useCameraHook);
    // Sets the look point and the look target for the mode (0 full look, 1 heading only, 2 pitch only).
    void ComputeLookOrientation(const Vector& point, int32_t mode);

    // ---- Queries of the scripts
    Vector GetPosition() const;
    Vector GetForward() const;
    int32_t GetRelativeSide() const { return m_nRelativeSide; }
    // The speaker and listener of the wait owner's conversation: the invalid id without a wait owner, -1
    // when the owner holds no conversation.
    uint32_t GetConversationSpeaker() const;
    uint32_t GetConversationListener() const;

    // ---- State read by tests and the dialog shot
    ICamera* GetCamera() const { return m_pCamera; }
    uint32_t GetFlags() const { return m_nFlags; }
    float GetDefaultFieldOfView() const { return m_fDefaultFov; }
    // The field of view the camera goes back to (the campaign's from before the cutscene).
    void SetDefaultFieldOfView(float degrees) { m_fDefaultFov = degrees; }
    CCutsceneShotQueue* GetShotQueue() const { return m_pShotQueue.get(); }
    int32_t GetShotCounter() const { return m_nShotCounter; }
    const Vector& GetLookPoint() const { return m_vLookPoint; }
    const Vector& GetFocusPoint() const { return m_vFocusPoint; }
    int32_t GetFocusFlag() const { return m_bFocus; }
    int32_t GetRepeatCount() const { return m_nRepeatCount; }
    int32_t GetSide() const { return m_nSide; }
    int32_t GetFallbackGuard() const { return m_bFallbackGuard; }
    const char* GetShotCodes() const { return m_acShotCodes; }

private:
    void ResetState(ICamera* camera, uint32_t waitOwnerId);
    // Adds a move record's step to the frame displacement; ends it when its time is up.
    void AdvanceMove(CCutsceneMoveRecord& record, uint32_t bit, Vector& displacement, bool axisRecord);
    // Steps a turn record; false when it ended this frame.
    bool AdvanceTurn(CCutsceneTurnRecord& record, uint32_t bit, float dt);
    void StartMove(CCutsceneMoveRecord& record, uint32_t bit, const Vector& target, float length, float time,
                   bool wait, bool accelerate);
    void StartRate(CCutsceneTurnRecord& record, uint32_t bit, float amount, float time, bool wait,
                   bool accelerate);
    void StartLook(uint32_t bit, float time, bool wait);
    void ComputeOrbitStep();
    void UpdateFocus();
    // The shake is removed before the motions and applied again after them, so that it never accumulates.
    void RemoveShake();
    void ApplyShake();
    float ShakeHeading() const;
    float ShakePitch() const;
    void AdvanceShake(float dt);
    void RecentreCursor();
    CGameObject* FindPlayerConversationOwner() const;

public:
    // The members in the order the behaviour keeps them.
    ICamera* m_pCamera = nullptr;
    uint32_t m_nMoveObject = kInvalidObjectId;
    uint32_t m_nLookObject = kInvalidObjectId;
    uint32_t m_nSecondLookObject = kInvalidObjectId;
    Quaternion m_qLookTarget;
    Quaternion m_qLookStart;
    float m_fOrbitSpeed = 0.0f;
    Vector m_vOrbitCentre;
    Vector m_vOrbitStep;
    float m_fLookDuration = 0.0f;
    float m_fLookElapsed = 0.0f;
    Vector m_vLookPoint;
    float m_fLookHeightOffset = 0.0f;
    int32_t m_nLookMode = 0;
    CCutsceneMoveRecord m_MoveTo;
    uint32_t m_nFlags = 0;
    CCutsceneMoveRecord m_Right;
    CCutsceneMoveRecord m_Forward;
    CCutsceneMoveRecord m_Up;
    CCutsceneTurnRecord m_Turn;
    CCutsceneTurnRecord m_Pitch;
    CCutsceneTurnRecord m_Roll;
    float m_fDefaultFov = 0.0f;
    CCutsceneTurnRecord m_Fov;
    uint32_t m_anPreviousPair[2] = {kInvalidObjectId, kInvalidObjectId};
    uint32_t m_anLinePair[2] = {kInvalidObjectId, kInvalidObjectId};
    int32_t m_nShotCounter = kFirstShotCounter;
    int32_t m_nPendingWaitCount = 0;
    uint32_t m_nPendingWaitBits = 0;
    uint32_t m_nWaitOwner = kInvalidObjectId;
    std::unique_ptr<CCutsceneShotQueue> m_pShotQueue;
    char m_acShotCodes[3] = {kDialogShotAuto, kDialogShotAuto, kDialogShotAuto};
    int32_t m_bLastReverse = 0;
    int32_t m_nRepeatCount = 0;
    int32_t m_nSide = 0;
    int32_t m_nRelativeSide = 0;
    uint32_t m_nSideObject = kInvalidObjectId;
    Vector m_vLineVector;
    Vector m_vFocusPoint;
    int32_t m_bFocus = 0;
    int32_t m_bFallbackGuard = 0;
    Vector m_vSavedPosition;
    Quaternion m_qSavedOrientation;
    // Watches the camera's scene object: the camera may go before the behaviour does.
    WeakRef<ISceneGob> m_CameraGob;

    // The shot counter's value before the first shot of a conversation.
    static constexpr int32_t kFirstShotCounter = 15221;
};

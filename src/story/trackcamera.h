// The two camera behaviours that move the campaign camera without the player steering it.
//
// CBehaviorTrackCamera (kind 4209) keeps the camera on a room's Bézier camera track and aims it at the
// player; CBehaviorTransitionCamera (kind 4210) carries the camera over a short eased time from where it
// stands to the first pose of a newly chosen kind, so that a switch never jumps. The manager starts the
// transition on every switch but to the cutscene and free cameras and hands the camera to the new kind
// once the transition has stopped.
//
// Both read the room's settings record (CAreaCameraTrack) and its track without owning them: the manager
// hands them its own copy, which outlives the area's rooms.
#pragma once

#include "story/camerabehavior.h"

class CBezierTrack;
class ISceneGob;
struct CAreaCameraTrack;

class CBehaviorTrackCamera : public CBehaviorCamera
{
public:
    // `target` is the gob looked at (the player's camera hook); `source`, when given, supplies the point
    // looked at in its place.
    explicit CBehaviorTrackCamera(Gob* camera = nullptr, Gob* target = nullptr,
                                  const ISceneGob* source = nullptr);
    ~CBehaviorTrackCamera() override;

    int32_t GetType() const override { return kCameraBehaviorTrack; }
    // Places the camera on the track (unless it is stationary) and aims it; nothing without a track.
    // Without a target the camera lets go of this behaviour. Always true.
    bool Update(float dt) override;
    // Takes the room's settings and its track (moving to the given camera and target when both are
    // given); the track's start point: its first point when stationary, else the point nearest the camera.
    // (0, 0, 0) without a track.
    Vector SetTrack(const CAreaCameraTrack* settings, Gob* camera, Gob* target);
    // Faces the target point and sets the scene's focus on the target.
    void Aim();
    // Puts the camera on the track at the track's target distance from the target point.
    void FollowTrack();

    const CAreaCameraTrack* GetSettings() const { return m_pSettings; }
    CBezierTrack* GetTrack() const { return m_pTrack; }
    Gob* GetTarget() const { return m_Target.Get(); }
    const Vector& GetTargetPoint() const { return m_vTargetPoint; }
    float GetDistanceToTarget() const { return m_fDistanceToTarget; }
    float GetHeading() const { return m_fHeading; }
    float GetPitch() const { return m_fPitch; }

private:
    WeakRef<Gob> m_Target;
    const ISceneGob* m_pSource = nullptr;
    Vector m_vTargetPoint;
    float m_fDistanceToTarget = 0.0f;
    float m_fHeading = 0.0f;
    float m_fPitch = 0.0f;
    float m_fFrameTime = 0.0f;
    const CAreaCameraTrack* m_pSettings = nullptr;
    CBezierTrack* m_pTrack = nullptr;
};

class CBehaviorTransitionCamera : public CBehaviorCamera
{
public:
    static constexpr float kDefaultDuration = 0.3f;
    // The transition out of the combat camera when the room gives no time of its own.
    static constexpr float kCombatDuration = 1.0f;
    // A transition gives up once the camera is this far from the player.
    static constexpr float kMaxPlayerDistance = 4.0f;

    explicit CBehaviorTransitionCamera(Gob* camera = nullptr, Gob* target = nullptr);
    ~CBehaviorTransitionCamera() override;

    int32_t GetType() const override { return kCameraBehaviorTransition; }
    // One eased step toward the destination while running; true while it has room settings.
    bool Update(float dt) override;
    // Starts toward `destination` (the new kind's first camera position) with the room's settings;
    // `targetPoint` is looked at when there is no target. Completes at once without settings, when the
    // camera already stands on the destination, or with no duration.
    void Start(const Vector& destination, const CAreaCameraTrack* settings, const Vector& targetPoint,
               Gob* camera, Gob* target);
    void Stop();
    // Level: the camera stays level facing the player's direction, and the player model fades out when
    // the camera comes near.
    void Begin(int32_t flag);
    // The growth of the eased fraction over this frame (elapsed advances by dt).
    float EaseStep(float dt);
    // Turns toward the look point (or level along the player's direction) and sets the scene's focus.
    void Aim(float dt);

    bool IsRunning() const { return m_bRunning != 0; }
    float GetDuration() const { return m_fDuration; }
    float GetElapsed() const { return m_fElapsed; }
    int32_t GetEasing() const { return m_nEasing; }
    const Vector& GetDestination() const { return m_vDestination; }
    const Vector& GetLookPoint() const { return m_vLookPoint; }
    const CAreaCameraTrack* GetSettings() const { return m_pSettings; }
    // The manager forgets settings that go away with it.
    void ForgetSettings()
    {
        m_pSettings = nullptr;
        m_pTrack = nullptr;
    }

private:
    Vector HookPoint() const;

    WeakRef<Gob> m_Target;
    const CAreaCameraTrack* m_pSettings = nullptr;
    Vector m_vDestination;
    int32_t m_bRunning = 0;
    int32_t m_nEasing = 1;
    float m_fElapsed = 0.0f;
    float m_fDuration = kDefaultDuration;
    Vector m_vTravel;
    Vector m_vLookTravel;
    Vector m_vLookPoint;
    float m_fTargetOffset = 0.0f;
    float m_fHeading = 0.0f;
    float m_fPitch = 0.0f;
    int32_t m_bLevel = 0;
    int32_t m_bFade = 0;
    CBezierTrack* m_pTrack = nullptr;
};

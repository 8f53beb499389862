// CBehaviorPlayerCamera: the orbit camera that follows the player out of combat (kind 4206).
//
// It hangs behind the player's model at the room's camera distance and height, springs toward the place
// behind the player as he moves, keeps its pitch between 82 (looking 8 degrees down) and 102.5 (12.5 up),
// lets the player orbit it with the mouse or stick, stays out of walls and placeables, and always faces the
// anchor: the player model's camera hook, raised by the room's target offset. The manager attaches it to the
// room's settings (CAreaCameraTrack) and to the player model whenever the player enters a room without a
// track or returns from another kind of camera.
#pragma once

#include "story/camerabehavior.h"

struct CAreaCameraTrack;
class CPlayerCreature;

class CBehaviorPlayerCamera : public CBehaviorCamera
{
public:
    static constexpr float kMinPitch = 82.0f;
    static constexpr float kMaxPitch = 102.5f;
    // Degrees per second at which an idle pitch returns to kMinPitch.
    static constexpr float kPitchReturnSpeed = 35.0f;
    static constexpr float kMaxOrbitWeight = 15.0f;
    static constexpr float kMaxCameraHeight = 2.0f;
    static constexpr float kSpringStiffness = 400.0f;
    static constexpr float kSpringDamping = 20.0f;

    // `camera` is the campaign camera, `target` the player model's camera-hook gob; the height is kept to
    // kMaxCameraHeight at most. Ends with Reset.
    explicit CBehaviorPlayerCamera(Gob* camera = nullptr, Gob* target = nullptr, float distance = 4.0f,
                                   float height = 2.0f);
    ~CBehaviorPlayerCamera() override;

    int32_t GetType() const override { return kCameraBehaviorPlayer; }
    // The frame: the anchor and facing from the target, the shake, then the spring toward the desired
    // place (or the orbit position while orbiting) and the orientation toward the anchor. Without a target
    // the camera loses its controller. Frames longer than 0.05 s count as 0.05 s.
    bool Update(float dt) override;
    // Puts the camera behind the player at once.
    void ResetView() override;

    // Mouse values, pitch, heading, orbit and ground heights back to their start; the follow option is
    // read again.
    void Reset();
    // Takes the room's settings (null keeps the defaults) and moves to the given camera and target
    // (nulls keep the present ones); with `reset`, Reset first.
    void Attach(const CAreaCameraTrack* settings, Gob* camera, Gob* target, bool reset);
    // The player's look input of a frame: the two look axes and the mouse movement. Feeds the assist and
    // the orbit, and remembers whether the player steered.
    void HandleInput(float lookX, float lookY, float mouseX, float mouseY, float frameTime);
    // Orbits the camera about the anchor by `degrees` at once.
    void TurnBy(float degrees);
    // The ground under a point, blended with the ground under the anchor (see the algorithm); the
    // default ground height where the area has no walk mesh.
    float GetGroundHeight(const Vector& point);
    // Faces the anchor horizontally, returns or applies the pitch, and sets the scene's focus.
    void UpdateOrientation();
    // Where the camera wants to be seen from camera position `from`: with `behind` straight behind the
    // player, else swung toward behind the player from where it stands; kept out of walls.
    Vector ComputeDesiredPosition(const Vector& from, bool behind);
    // `desired` brought forward along the anchor's line to 0.1 short of the first wall or placeable.
    Vector CollidePosition(const Vector& desired);
    // 0 when the segment is clear, 2 when a placeable is hit strictly nearer than any walk mesh, else 1;
    // the nearest hit point goes to `hit`.
    int32_t TestSegment(const Vector& from, const Vector& to, Vector* hit);
    float GetCameraHeight(const Vector& point, bool useRule);
    // One frame of orbit input: the turn applied while the orbit is allowed, otherwise the orbit weight
    // running down toward 1.
    void UpdateOrbit(float horizontal, float vertical);

    Gob* GetTarget() const { return m_Target.Get(); }
    const Vector& GetAnchor() const { return m_vAnchor; }
    float GetPitch() const { return m_fPitch; }
    void SetPitch(float pitch) { m_fPitch = pitch; }
    // The follow option (the controls page's camera value); Reset reads it again from the options.
    void SetFollowOption(float value) { m_fFollowOption = value; }
    float GetFollowOption() const { return m_fFollowOption; }
    float GetHeading() const { return m_fHeading; }
    float GetOrbitWeight() const { return m_fOrbitWeight; }
    float GetOrbitHeading() const { return m_fOrbitHeading; }
    void SetOrbitHeading(float heading) { m_fOrbitHeading = heading; }
    const Vector& GetOrbitPosition() const { return m_vOrbitPosition; }
    bool IsOrbiting() const { return m_bOrbiting != 0; }
    bool HasCollided() const { return m_bCollided != 0; }
    float GetCameraDistance() const { return m_fCameraDistance; }
    float GetCameraHeight() const { return m_fCameraHeight; }
    float GetCurrentDistance() const { return m_fCurrentDistance; }
    float GetTargetOffset() const { return m_fTargetOffset; }
    int32_t GetGroundFollow() const { return m_bGroundFollow; }
    const CAreaCameraTrack* GetRoomSettings() const { return m_pRoomSettings; }

    // 0 none, 1 turn toward the selected object, 2 turn toward the player's facing. The player input sets
    // it; input that steers the camera clears it.
    int32_t m_nAssistMode = 0;
    // Set by the player while it has given no input for a while in free play.
    int32_t m_bIdle = 0;
    // Used instead of the anchor while the player has status 60, unless it is (0, 0, 0).
    Vector m_vPivotOverride;
    // Set by HandleInput, cleared by UpdateOrientation: one flag for the process.
    static int32_t s_bMouseMoved;

private:
    // The target's "camerahook" node, else its position.
    Vector HookPosition() const;
    void ApplyAnchor();
    // The orbit heading that puts the orbit position where the camera stands now.
    float StandingOrbitHeading(CPlayerCreature* player) const;

    WeakRef<Gob> m_Target;
    float m_fTargetOffset = 0.0f;
    float m_fSecondOffset = 0.0f;
    Vector m_vAnchor;
    Vector m_vFacing;
    Vector m_vPreviousFacing;
    int32_t m_bGroundFollow = 1;
    float m_fCameraHeight = 0.0f;
    float m_fCameraDistance = 0.0f;
    float m_fCurrentDistance = 0.0f;
    float m_fHeading = 0.0f;
    float m_fPitch = 0.0f;
    float m_fFollowOption = 0.0f;
    float m_fMouseX = 0.0f;
    float m_fMouseY = 0.0f;
    float m_fPreviousMouseX = 0.0f;
    float m_fPreviousMouseY = 0.0f;
    float m_fOrbitWeight = 1.0f;
    float m_fOrbitHeading = 0.0f;
    float m_fDefaultGroundHeight = 0.0f;
    float m_fLastGroundHeight = 0.0f;
    float m_fMaxHeight = 3.0f;
    Vector m_vCollisionOffset;
    float m_fCollisionMargin = 0.1f;
    int32_t m_bOrbiting = 0;
    int32_t m_bTurningInput = 0;
    int32_t m_bCollided = 0;
    int32_t m_bVerticalInput = 0;
    const CAreaCameraTrack* m_pRoomSettings = nullptr;
    Vector m_vOrbitPosition;
    // The last frame time as given (the pitch returns on real time).
    float m_fFrameTime = 0.0f;
};

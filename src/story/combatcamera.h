// The combat camera: while the player fights it frames the player and the current opponent (the two
// combatants), stands behind the player far enough to hold both, keeps in front of walls and opaque
// placeables, fades what blocks the view, lifts and turns the view smoothly and lets the look stick swing
// it around the player.
//
// CCombatCameraShot turns the combatants into a shot each frame: two framing points X (beside the player)
// and Y (beside the opponent) and four shot points P1..P4 from which the camera takes its distance, height
// and look point. How the camera frames is steered by numbered settings rows (rules table 48), one row per
// camera mode; rows 0, 9 and 10 are automatic and remember their values.
//
// Angles are in degrees. "Flat" means with the height set to 0. The focus point of an object is its body
// model's "camerahook" node, else its position.
#pragma once

#include "base/objectid.h"
#include "base/vectormath.h"
#include "story/camerabehavior.h"
#include "story/combatcameraworld.h"

#include <cstdint>
#include <memory>

class CBehaviorCombatCamera;
class CQorTable;
class ICamera;

// One settings row as the camera uses it.
struct CCombatCameraSettings
{
    int32_t m_nPlayerShot = 0;
    float m_fDistanceScale = 1.0f;
    float m_fCameraLiftScale = 1.0f;
    float m_fLookLiftScale = 1.0f;
    float m_fAngle = 0.0f;
    int32_t m_nOtherSide = 0;
    int32_t m_nFollow = 0;
    int32_t m_nSnap = 0;
};

// Reads columns 1..8 of a settings row. An empty cell reads 0, as the rows are written to expect; a missing
// table, row or column gives the row above's default for that column with a warning, and a scale outside
// 0..kMaxSettingsScale or an angle beyond +-90 is clamped with a warning.
constexpr float kMaxSettingsScale = 10.0f;
CCombatCameraSettings ReadCombatCameraSettings(const CQorTable* table, int32_t row);

// Plane geometry of the shot. `LineIntersect2D` answers false for parallel lines.
bool LineIntersect2D(const Vector& p1, const Vector& d1, const Vector& p2, const Vector& d2, Vector& out);
// v turned about the vertical by `degrees`, normalized.
Vector RotateXY(const Vector& v, float degrees);
// Which side of the line through `from` along `direction` the point `to` lies: 0 ahead and 1 behind
// (within about 45 degrees, unless `always`), else 2 left (or on the line) and 3 right.
int32_t SideOfLine(const Vector& direction, const Vector& from, const Vector& to, bool always);

class CCombatCameraShot
{
public:
    static constexpr int32_t kMissingCombatantRow = 6;
    static constexpr int32_t kQuickReframeFrames = 60;

    explicit CCombatCameraShot(ICamera* owner);
    virtual ~CCombatCameraShot() = default;

    // Once a frame: updates the framing and shot points for these combatants.
    void ChooseShot(uint32_t first, uint32_t second);
    void TwoCombatantShot();
    void PlayerShot(uint32_t id);
    void SingleObjectShot(uint32_t id);
    void InitFramingPoints(uint32_t player, uint32_t opponent);
    void BuildShot();
    // `oldP1` and `oldP4`: the end points before this frame's shot was built.
    void GetBlendRates(const Vector& oldP1, const Vector& oldP4, float& rateX, float& rateOther);
    bool HasHeightMismatch() const;
    Vector GetFocusPoint(uint32_t id, bool groundHeight) const;

    ICamera* m_pOwner = nullptr;
    CBehaviorCombatCamera* m_pCamera = nullptr;
    int32_t m_nRow = 0;
    uint32_t m_nFirst = kInvalidObjectId;
    uint32_t m_nSecond = kInvalidObjectId;
    Vector m_vX;
    Vector m_vY;
    Vector m_vP1, m_vP2, m_vP3, m_vP4;
    float m_fLiftOffset = 0.0f;
    // 1 when P1 and P2 come from X, 0 when P3 and P4 do.
    int32_t m_nOrder = 0;
    int32_t m_nPlayerShot = 0;
    Vector m_vLastOpponentFocus;
    int32_t m_bQuickReframe = 0;
    int32_t m_nReframeCounter = 0;
    // The lift added to P2 and P3 by the last shot: the next shot blends from the points without it, so
    // that the lift is added once and does not pile up through the blending.
    float m_fAppliedLift = 0.0f;

    // The player among the combatants (the first one first); the invalid id when neither is.
    uint32_t PlayerId() const;
    uint32_t OpponentId() const;

private:
    ICombatCameraWorld& World() const;
    bool CombatantExists(uint32_t id) const;
    // The "halohook" node's height above the object's position; false without the node.
    bool HaloHeight(uint32_t id, float& height) const;
    void EndShot();
};

class CBehaviorCombatCamera : public CBehaviorCamera
{
public:
    static constexpr float kMinDistance = 5.0f;
    static constexpr float kMaxDistance = 20.0f;
    static constexpr float kNoPosition = 3.4028235e38f;
    static constexpr int32_t kFirstPersonKind = 0x1073;
    static constexpr int32_t kInGameTabsPanel = 44;
    static constexpr int32_t kTransformRow = 5;
    // Creature statuses the framing tests.
    static constexpr int kStatusHurled = 6;
    static constexpr int kStatusForcedMove = 7;
    static constexpr int kStatusLunge = 27;
    static constexpr int kStatusDropsOpponent = 45;
    static constexpr int kStatusMoveEnding = 75;
    static constexpr float kPlaceableFadeFloor = 0.25f;
    static constexpr float kCreatureFadeFloor = 0.6f;
    static constexpr float kFadeStep = 0.05f;

    // `camera`: the campaign camera the behaviour moves. The world null: the game's own.
    CBehaviorCombatCamera(Gob* camera, uint32_t first, uint32_t second, ICombatCameraWorld* world = nullptr);
    ~CBehaviorCombatCamera() override;

    int32_t GetType() const override { return kCameraBehaviorCombat; }
    // One frame: the shake, then the framing; false when there is nobody to frame (both ids invalid).
    bool Update(float dt) override;
    // A script re-frames the shot, keeping the aim.
    void ResetView() override { Reset(true); }
    // The pose a transition into the combat camera heads for: the start pose since the last reset.
    bool ComputePose(const CCameraSubject& subject, const ICamera& camera, float dt, CCameraPose& pose) override;

    // ---- Combatants and settings
    void SetCombatants(uint32_t first, uint32_t second, bool quick);
    uint32_t GetFirstCombatant() const { return m_nFirst; }
    uint32_t GetSecondCombatant() const { return m_nSecond; }
    // Row 0 asks for the automatic row (1 in focus mode); an unchanged row loads nothing.
    void SetCameraMode(int32_t row, bool reload);
    int32_t GetCameraMode() const { return m_pShot->m_nRow; }
    void LoadCameraSettings(bool reload);
    // On activation: automatic row, a clean first frame, the placeables' base opacities recorded.
    void Reset(bool keepAim);
    void SetMaxHeight(float height) { m_fMaxHeight = height; }
    float GetMaxHeight() const { return m_fMaxHeight; }
    // The pose the camera starts from when it is activated; false without a player or shot.
    bool ComputeStartPose(Vector& position, Vector& lookPoint);
    // The look input's left/right axis for the coming frame.
    void SetLookInput(float x) { m_fLookX = x; }

    // ---- Frame steps
    bool UpdateFraming(float dt);
    void PrepareFrame(uint32_t player);
    bool UpdateManualOrbit(float lookX);
    void BlendSettings();
    void ApplyView(const Vector& position, const Vector& lookPoint, float dt, uint32_t player);
    float AngleFromDot(const Vector& a, const Vector& b, int32_t mode, bool clamp) const;
    float GetDistanceAngleLimit(bool usePlayerTarget) const;
    void ComputeAngle(int32_t mode, bool clamp, bool force);
    void TurnAngle(float minimumDistance);
    bool IsInCombatMove(uint32_t id) const;
    // The distance the shot is framed from, within kMinDistance..kMaxDistance; false (nothing to frame
    // with) when the field of view is 0 or less.
    bool FramingDistance(float halfSpan, float lookLift, float& distance) const;

    // ---- Placement and fading
    Vector ResolvePosition(const Vector& candidate, const Vector& lookPoint);
    // 0 clear, 1 walk mesh in the way (hit written), 2 a placeable in the way.
    int32_t TestPlacement(const Vector& lookPoint, const Vector& candidate, Vector& hit);
    // 0 or 2; on 2 the hit of the last look point's sight line goes to `hit`.
    int32_t TestSightLines(const Vector& candidate, Vector& hit);
    void ClearOccluderMarks() { World().ClearOccluderMarks(); }
    bool FadePlaceables();
    bool FadeCreatures(const Vector& cameraPosition);
    float ClampHeight(const Vector& point) const;
    // When the combat camera is left: every faded object back to its own opacity.
    void RestoreFadedObjects();

    ICombatCameraWorld& World() const { return *m_pWorld; }
    CCombatCameraShot& GetShot() const { return *m_pShot; }
    uint32_t PlayerId() const;

    // ---- Fields (the shot object reads several)
    uint32_t m_nFirst = kInvalidObjectId;
    uint32_t m_nSecond = kInvalidObjectId;
    float m_fOrbitTimer = 0.0f;
    float m_fMaxHeight = 3.0f;
    float m_fSettingsBlend = 0.25f;
    float m_fTargetAngle = 90.0f;
    Vector m_vLastLookPoint;
    int32_t m_bFirstFrame = 1;
    int32_t m_bShotMoved = 0;
    float m_fSightRadius = 0.35f;
    int32_t m_bPulledIn = 0;
    Vector m_vClosePosition{kNoPosition, kNoPosition, kNoPosition};
    int32_t m_bTooClose = 0;
    float m_fTargetDistanceScale = 1.0f;
    float m_fTargetCameraLiftScale = 1.0f;
    float m_fTargetLookLiftScale = 1.0f;
    float m_fCurrentAngle = 0.0f;
    float m_fDistanceScale = 1.0f;
    float m_fCameraLiftScale = 1.0f;
    float m_fLookLiftScale = 1.0f;
    float m_fStoredAngle = 45.0f;
    float m_fStoredDistanceScale = 1.0f;
    float m_fStoredCameraLiftScale = 1.0f;
    float m_fTurnRate = 0.0f;
    int32_t m_bManualOrbit = 0;
    int32_t m_bFixedAngle = 0;
    int32_t m_nFollow = 0;
    float m_fPersonalCircle = 2.0f;
    float m_fCameraDistance = 0.0f;
    float m_fOrbitRamp = 0.0f;
    float m_fOrbitRadius = 0.0f;
    Vector m_vSmoothedLook;
    int32_t m_bAfterOrbit = 0;
    int32_t m_bInCombatMove = 0;
    int32_t m_bSlowLook = 0;
    int32_t m_nSlowLookCounter = 0;
    float m_fPreviousLookX = 0.0f;
    float m_fLookX = 0.0f;

private:
    static bool IsAutomaticRow(int32_t row) { return row == 0 || row == 1 || row == 9 || row == 10; }
    static bool IsRememberingRow(int32_t row) { return row == 0 || row == 9 || row == 10; }
    bool CombatantExists(uint32_t id) const;

    std::unique_ptr<ICombatCameraWorld> m_pOwnWorld;
    ICombatCameraWorld* m_pWorld = nullptr;
    std::unique_ptr<CCombatCameraShot> m_pShot;
    // The start pose a transition heads for, worked out once after each reset.
    bool m_bHaveStartPose = false;
    CCameraPose m_StartPose;
};

// The game's world: the live objects, the active area, the application and rules table 48.
std::unique_ptr<ICombatCameraWorld> MakeCombatCameraGameWorld();

/*
 * Frames a fight between two object ids from a row of camera settings, and lets look input orbit
 * the view by hand. Each update advances the shake and refreshes the frame's measures. It then
 * either lets a manual orbit place the camera, or blends the settings, has the shot chosen,
 * derives a distance and lifts from the shot's points, resolves the position, springs towards it
 * and turns the view. The signed current angle is the main shared state: its size is the angle
 * between the line of fight and the view, its sign the side the camera stands on. Settings rows,
 * target changes and the end of an orbit all rewrite it, together with its target and stored
 * copies. A separate start pose is computed once and kept until a reset.
 */
#include "story/combatcamera.h"

#include "base/qordebug.h"
#include "base/qortable.h"
#include "scene/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// The columns of a settings row.
enum CombatCameraColumn : int32_t
{
    // These values are positions in the table row, so they have to move together with the table's
    // columns.
    kColPlayerShot = 1,
    kColDistance = 2,
    kColCameraLift = 3,
    kColLookLift = 4,
    kColAngle = 5,
    kColOtherSide = 6,
    kColFollow = 7,
    kColSnap = 8,
};

// The frame's look point sits this far above the shot when the framing is measured.
constexpr float kLiftBase = 0.75f;
// tan(18 degrees) inverted: the distance at which the look lift fills 30% of a 60-degree view.
constexpr float kLookLiftDistance = 3.0776806f;
// Factor from look input times ramp to the angle of one orbit turn. The orbit applies it once per
// call without the frame time, so its speed depends on the frame rate.
constexpr float kOrbitStep = -0.033f;

// Length on the ground plane; height differences do not count.
float CombatCamFlatLength(const Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Drops the height before normalising, so a steep vector still gives a full-length ground
// direction.
Vector CombatCamFlatNormalized(const Vector& v)
{
    Vector flat{v.x, v.y, 0.0f};
    return Vector::Normalize(flat);
}

Vector CombatCamNormalized(const Vector& v)
{
    Vector copy = v;
    return Vector::Normalize(copy);
}

// Columns as the table holds them: an empty cell reads 0; a missing table, row or column reads `fallback`
// with a warning.
bool CombatCamReadCell(const CQorTable* table, int32_t row, int32_t column, CQorString& text)
{
    // Callers pass the column constants, 1 to 8, so only the upper end of the column is tested
    // here.
    if (table == nullptr || row < 0 || row >= table->GetRowCount() || column >= table->GetColumnCount())
        return false;
    table->GetCell(row, column, text);
    return true;
}

float CombatCamReadFloat(const CQorTable* table, int32_t row, int32_t column, float fallback)
{
    CQorString text;
    if (!CombatCamReadCell(table, row, column, text))
    {
        QOR_WARNING_F("CBehaviorCombatCamera::LoadCameraSettings: no cell at row %d column %d", int(row),
                      int(column));
        return fallback;
    }
    // Reading the cell again tells an empty cell from a filled one. An empty distance cell
    // therefore gives 0 and not the default, which is kept for cells that do not exist.
    if (!table->GetCell(row, column, text))
        return 0.0f;
    // Text that does not begin with a number also parses to 0. Text such as "nan", or a value too
    // large for a float such as 1e50, is not finite and takes the fallback; a NaN would otherwise
    // slip through the later clamp unchanged.
    const float value = std::strtof(text.CStr(), nullptr);
    if (!std::isfinite(value))
    {
        QOR_WARNING_F("CBehaviorCombatCamera::LoadCameraSettings: row %d column %d is not a number", int(row),
                      int(column));
        return fallback;
    }
    return value;
}

int32_t CombatCamReadInt(const CQorTable* table, int32_t row, int32_t column)
{
    CQorString text;
    if (!CombatCamReadCell(table, row, column, text))
    {
        QOR_WARNING_F("CBehaviorCombatCamera::LoadCameraSettings: no cell at row %d column %d", int(row),
                      int(column));
        return 0;
    }
    if (!table->GetCell(row, column, text))
        return 0;
    // Base 0 lets the text choose its notation: "16" and "0x10" both read 16, while "010" is octal
    // and reads 8.
    return int32_t(std::strtol(text.CStr(), nullptr, 0));
}

// Pulls an out-of-range value to the nearer bound with a warning instead of rejecting it: an angle
// of 120 with bounds -90 and 90 becomes 90.
float CombatCamClampSetting(float value, float low, float high, int32_t row, int32_t column)
{
    if (value >= low && value <= high)
        return value;
    QOR_WARNING_F("CBehaviorCombatCamera::LoadCameraSettings: row %d column %d out of range", int(row),
                  int(column));
    return std::clamp(value, low, high);
}

} // namespace

// ---- Settings rows
// -----------------------------------------------------------------------------------------

CCombatCameraSettings ReadCombatCameraSettings(const CQorTable* table, int32_t row)
{
    // Starts from the struct's own defaults, which are returned untouched when the table or the
    // row does not exist.
    CCombatCameraSettings s;
    if (table == nullptr)
    {
        QOR_WARNING("CBehaviorCombatCamera::LoadCameraSettings: no settings table");
        return s;
    }
    if (row < 0 || row >= table->GetRowCount())
    {
        QOR_WARNING_F("CBehaviorCombatCamera::LoadCameraSettings: no settings row %d", int(row));
        return s;
    }
    // A second, untouched copy supplies the fallback for each float cell, so one bad cell does not
    // cost the rest of the row.
    const CCombatCameraSettings defaults;
    s.m_nPlayerShot = CombatCamReadInt(table, row, kColPlayerShot);
    s.m_fDistanceScale =
        CombatCamClampSetting(CombatCamReadFloat(table, row, kColDistance, defaults.m_fDistanceScale), 0.0f,
                              kMaxSettingsScale, row, kColDistance);
    s.m_fCameraLiftScale =
        CombatCamClampSetting(CombatCamReadFloat(table, row, kColCameraLift, defaults.m_fCameraLiftScale),
                              0.0f, kMaxSettingsScale, row, kColCameraLift);
    s.m_fLookLiftScale =
        CombatCamClampSetting(CombatCamReadFloat(table, row, kColLookLift, defaults.m_fLookLiftScale), 0.0f,
                              kMaxSettingsScale, row, kColLookLift);
    s.m_fAngle = CombatCamClampSetting(CombatCamReadFloat(table, row, kColAngle, defaults.m_fAngle), -90.0f,
                                       90.0f, row, kColAngle);
    s.m_nOtherSide = CombatCamReadInt(table, row, kColOtherSide);
    s.m_nFollow = CombatCamReadInt(table, row, kColFollow);
    s.m_nSnap = CombatCamReadInt(table, row, kColSnap);
    return s;
}

// ---- Plane geometry
// ----------------------------------------------------------------------------------------

bool LineIntersect2D(const Vector& p1, const Vector& d1, const Vector& p2, const Vector& d2, Vector& out)
{
    // A vertical line takes the largest finite slope, as the shot data were made with.
    constexpr float kSteep = 3.4028235e38f;
    // Each line is turned into y = m * x + b. For (0,0) along (1,1) and (0,2) along (1,-1), the
    // slopes are 1 and -1 and the offsets 0 and 2, so x = (2 - 0) / (1 + 1) = 1 and y = 1.
    const float m1 = d1.x != 0.0f ? d1.y / d1.x : kSteep;
    const float b1 = d1.x != 0.0f ? p1.y - p1.x * m1 : -kSteep;
    const float m2 = d2.x != 0.0f ? d2.y / d2.x : kSteep;
    const float b2 = d2.x != 0.0f ? p2.y - p2.x * m2 : -kSteep;
    // Equal slopes mean parallel or identical lines, two vertical ones included; there is no
    // single crossing and the division below would be by zero.
    if (m1 == m2)
        return false;
    const float x = (b2 - b1) / (m1 - m2);
    out.x = x;
    out.y = x * m1 + b1;
    // The result has been written by now even when this returns false, so use it only after true.
    // Its z is left as the caller had it.
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Turns counter-clockwise about the z axis and normalises the whole vector, so the input's length
// is lost: (2,0,0) by 90 degrees gives (0,1,0).
Vector RotateXY(const Vector& v, float degrees)
{
    const float c = std::cos(degrees * kDegreesToRadians);
    const float s = std::sin(degrees * kDegreesToRadians);
    return CombatCamNormalized(Vector{c * v.x - s * v.y, s * v.x + c * v.y, v.z});
}

// Returns 0 for ahead, 1 for behind, 2 for the counter-clockwise side and 3 for the clockwise
// side. Ahead and behind are cones of roughly 45 degrees around the direction, and `always` skips
// them to force a 2 or 3. Along (1,0) from the origin, the point (0,5) gives 2 and (0,-5) gives 3;
// a point exactly on the line gives 2.
int32_t SideOfLine(const Vector& direction, const Vector& from, const Vector& to, bool always)
{
    const Vector d = CombatCamFlatNormalized(direction);
    const Vector v = CombatCamFlatNormalized(to - from);
    if (!always)
    {
        const float dot = d.x * v.x + d.y * v.y;
        if (dot > 0.7f)
            return 0;
        if (dot < -0.7f)
            return 1;
    }
    return d.x * v.y - d.y * v.x >= 0.0f ? 2 : 3;
}

// ---- The camera
// --------------------------------------------------------------------------------------------

CBehaviorCombatCamera::CBehaviorCombatCamera(Gob* camera, uint32_t first, uint32_t second, ICombatCameraWorld* world)
    : CBehaviorCamera(camera), m_pWorld(world)
{
    // A world passed in is only pointed at and is still called from the destructor, so it has to
    // outlive this camera. Without one, the camera makes and owns its own.
    if (m_pWorld == nullptr)
    {
        m_pOwnWorld = MakeCombatCameraGameWorld();
        m_pWorld = m_pOwnWorld.get();
    }
    // The shot has to exist before the next calls: SetCombatants writes the quick reframe into it
    // and LoadCameraSettings takes the row from it.
    m_pShot = std::make_unique<CCombatCameraShot>(GetCamera());
    m_pShot->m_pCamera = this;
    SetCombatants(first, second, true);
    LoadCameraSettings(true);
    // Current values start on their targets, so the first frames do not blend in from the member
    // defaults.
    m_fDistanceScale = m_fTargetDistanceScale;
    m_fCameraLiftScale = m_fTargetCameraLiftScale;
    m_fLookLiftScale = m_fTargetLookLiftScale;
    m_fCurrentAngle = m_fTargetAngle;
}

CBehaviorCombatCamera::~CBehaviorCombatCamera()
{
    World().EnableCameraInput();
}

uint32_t CBehaviorCombatCamera::PlayerId() const
{
    return World().GetPlayerId();
}

bool CBehaviorCombatCamera::CombatantExists(uint32_t id) const
{
    return id != kInvalidObjectId && World().Exists(id);
}

// Computes the pose on the first call and returns the same one until Reset clears the flag, even
// if the fighters move. A failed attempt is not remembered, so the next call tries again.
bool CBehaviorCombatCamera::ComputePose(const CCameraSubject&, const ICamera&, float, CCameraPose& pose)
{
    if (!m_bHaveStartPose)
    {
        Vector look;
        if (!ComputeStartPose(m_StartPose.m_vPosition, look))
            return false;
        Vector direction = look - m_StartPose.m_vPosition;
        ComputeLookAtOrientation(m_StartPose.m_qOrientation, Vector::Normalize(direction),
                                 Vector{0.0f, 0.0f, 1.0f});
        m_bHaveStartPose = true;
    }
    pose = m_StartPose;
    return true;
}

// Returns false just when both combatant ids are invalid. A missing camera, or a frame that has to
// wait, still counts as running. The shake advances in every case.
bool CBehaviorCombatCamera::Update(float dt)
{
    UpdateShake(dt);
    if (m_nFirst == kInvalidObjectId && m_nSecond == kInvalidObjectId)
        return false;
    if (GetCamera() == nullptr)
        return true;
    return UpdateFraming(dt);
}

void CBehaviorCombatCamera::SetCombatants(uint32_t first, uint32_t second, bool quick)
{
    // An incomplete pair is stored as it is, without a quick reframe or a new angle, as there is
    // no line between two fighters to aim along.
    if (first == kInvalidObjectId || second == kInvalidObjectId)
    {
        m_nFirst = first;
        m_nSecond = second;
        return;
    }
    // Done before the test for an unchanged pair, so asking again for the same two fighters still
    // triggers the quick reframe.
    if (quick)
    {
        m_pShot->m_bQuickReframe = 1;
        m_pShot->m_nReframeCounter = CCombatCameraShot::kQuickReframeFrames;
    }
    if (first == m_nFirst && second == m_nSecond)
        return;
    const uint32_t player = PlayerId();
    // A new aim is worked out only when the player stays in the pair and both the old and the new
    // opponent still exist; other changes keep the current angle.
    const bool playerInOld = player != kInvalidObjectId && (m_nFirst == player || m_nSecond == player);
    const bool playerInNew = player != kInvalidObjectId && (first == player || second == player);
    if (playerInOld && playerInNew)
    {
        const uint32_t oldOpponent = m_nFirst == player ? m_nSecond : m_nFirst;
        const uint32_t newOpponent = first == player ? second : first;
        if (CombatantExists(oldOpponent) && CombatantExists(newOpponent))
        {
            // Aim from the new pair.
            m_nFirst = first;
            m_nSecond = second;
            ComputeAngle(2, true, true);
        }
    }
    m_nFirst = first;
    m_nSecond = second;
}

// Row 0 is replaced by row 1 while there is a focus creature. A request for the row already in use
// does nothing, even with `reload` set.
void CBehaviorCombatCamera::SetCameraMode(int32_t row, bool reload)
{
    if (row == 0)
        row = World().HasFocusCreature() ? 1 : 0;
    if (row == m_pShot->m_nRow)
        return;
    m_pShot->m_nRow = row;
    LoadCameraSettings(reload);
}

// Turns the shot's row into blend targets; BlendSettings and TurnAngle then move the current
// values there. For remembering rows, `reload` takes the table's values and stores them, while a
// plain load brings back the stored distance, camera lift and angle. The look lift comes from the
// table either way.
void CBehaviorCombatCamera::LoadCameraSettings(bool reload)
{
    const int32_t row = m_pShot->m_nRow;
    const CCombatCameraSettings s = ReadCombatCameraSettings(World().GetSettingsTable(), row);
    const bool remembering = IsRememberingRow(row);
    float distance = s.m_fDistanceScale;
    float cameraLift = s.m_fCameraLiftScale;
    float angle = s.m_fAngle;
    if (remembering && !reload)
    {
        distance = m_fStoredDistanceScale;
        cameraLift = m_fStoredCameraLiftScale;
        // The stored angle carries a side; only its size is wanted here, because the sign is
        // chosen afresh below.
        angle = std::fabs(m_fStoredAngle);
    }
    else if (remembering)
    {
        m_fStoredDistanceScale = distance;
        m_fStoredCameraLiftScale = cameraLift;
        m_fStoredAngle = angle;
    }
    m_fTargetDistanceScale = distance;
    m_fTargetCameraLiftScale = cameraLift;
    m_fTargetLookLiftScale = s.m_fLookLiftScale;
    m_bFixedAngle = 0;
    m_nFollow = 0;
    // A following row sets no target angle, since TurnAngle measures the angle anew for it. An
    // angle of 0 likewise leaves the target where it was.
    if (s.m_nFollow != 0)
        m_nFollow = s.m_nFollow;
    else if (angle != 0.0f)
    {
        // Other rows loaded without `reload` use the table's angle merely as a sign that an angle
        // is wanted; its size comes from how far apart the fighters are.
        if (!remembering && !reload)
            angle = GetDistanceAngleLimit(false);
        // Keeps the camera on its present side unless the row asks for the other one. With a
        // current angle of -20 and a row angle of 45 the target is -45, or 45 when the other side
        // is asked for.
        float sign = m_fCurrentAngle >= 0.0f ? 1.0f : -1.0f;
        if (s.m_nOtherSide != 0)
            sign = -sign;
        m_fTargetAngle = std::fabs(angle) * sign;
        m_fStoredAngle = m_fTargetAngle;
        if (s.m_nSnap != 0)
            m_fCurrentAngle = m_fTargetAngle;
        // A tenth of the gap, so a fixed turn takes about ten steps: from -20 to 45 is 6.5 degrees
        // a step. After a snap the gap and the rate are 0. It has to be computed after the snap
        // for that reason.
        m_fTurnRate = std::fabs(m_fCurrentAngle - m_fTargetAngle) * 0.1f;
        if (!remembering)
            m_bFixedAngle = 1;
    }
    m_pShot->m_nPlayerShot = s.m_nPlayerShot;
}

// Puts the camera back on row 0 and clears the orbit, slow-look and closeness state. The row is
// set directly because SetCameraMode would return early on an unchanged row and could replace 0 by
// 1.
void CBehaviorCombatCamera::Reset(bool keepAim)
{
    m_pShot->m_nRow = 0;
    m_bFirstFrame = 1;
    m_fSightRadius = 0.35f;
    LoadCameraSettings(true);
    m_fDistanceScale = m_fTargetDistanceScale;
    m_fCameraLiftScale = m_fTargetCameraLiftScale;
    m_fLookLiftScale = m_fTargetLookLiftScale;
    if (!keepAim)
    {
        // Measures the angle from the present view. The first-frame flag set above makes it prefer
        // the player's current target as the line of fight.
        ComputeAngle(2, true, false);
        if (m_fCurrentAngle < 0.0f)
        {
            m_fTargetAngle = -std::fabs(m_fTargetAngle);
            m_fStoredAngle = m_fTargetAngle;
        }
    }
    m_vSmoothedLook = Vector();
    m_vClosePosition = Vector{kNoPosition, kNoPosition, kNoPosition};
    m_bPulledIn = 0;
    m_bTooClose = 0;
    m_fOrbitRamp = 0.0f;
    m_fOrbitRadius = 0.0f;
    m_bAfterOrbit = 0;
    m_bInCombatMove = 0;
    m_bSlowLook = 0;
    m_nSlowLookCounter = 0;
    // Makes the next ComputePose work out a new start pose.
    m_bHaveStartPose = false;
    World().RecordBaseOpacities();
}

// Refreshes the values the rest of the frame reads, so it has to run before BlendSettings and
// UpdateManualOrbit. Two fighters with radii of 0.5 give a personal circle of 3.
void CBehaviorCombatCamera::PrepareFrame(uint32_t player)
{
    m_fPersonalCircle = 2.0f;
    if (CombatantExists(m_nFirst) && CombatantExists(m_nSecond))
        m_fPersonalCircle += World().GetPersonalRadius(m_nFirst) + World().GetPersonalRadius(m_nSecond);
    m_fCameraDistance = CombatCamFlatLength(GetCamera()->GetPosition() - m_pShot->GetFocusPoint(player, true));
    m_fSettingsBlend = 0.25f;
    // With this status the player's opponent is removed from the pair itself, not just for this
    // frame; the id stays invalid until SetCombatants is called again.
    if (World().HasStatus(player, kStatusDropsOpponent))
    {
        if (m_nFirst != player)
            m_nFirst = kInvalidObjectId;
        if (m_nSecond != player)
            m_nSecond = kInvalidObjectId;
    }
}

// Covers the same share of the remaining gap on each call, whatever the frame time. With a blend
// of 0.25, a scale going from 1 to 2 reads 1.25 and then 1.4375.
void CBehaviorCombatCamera::BlendSettings()
{
    const float blend = m_fSettingsBlend;
    m_fDistanceScale += (m_fTargetDistanceScale - m_fDistanceScale) * blend;
    // Too close to the fighters, and without a fixed angle, the lifts head for 1.0 and 0.9 instead
    // of the row's values; during a combat pause they hold still.
    if (m_bTooClose != 0 && m_bFixedAngle == 0)
    {
        if (!World().IsCombatPause())
        {
            m_fCameraLiftScale += (1.0f - m_fCameraLiftScale) * blend;
            m_fLookLiftScale += (0.9f - m_fLookLiftScale) * blend;
        }
        return;
    }
    m_fCameraLiftScale += (m_fTargetCameraLiftScale - m_fCameraLiftScale) * blend;
    m_fLookLiftScale += (m_fTargetLookLiftScale - m_fLookLiftScale) * blend;
}

// Finds how far back the camera must stand for half the span to fill 0.3 of the field of view. At
// 60 degrees with a half span of 2, a look lift of 1 and a scale of 1, the span needs 2 / tan(18)
// = 6.16 and the lift 3.08, so 6.16 wins. On false, `distance` is untouched.
bool CBehaviorCombatCamera::FramingDistance(float halfSpan, float lookLift, float& distance) const
{
    const float fov = GetCamera()->GetFov() * kDegreesToRadians;
    // A camera without a field of view has nothing to frame with: the frame keeps the camera's pose
    // rather than dividing by a zero tangent.
    if (!(0.3f * fov > 0.0f))
    {
        QOR_WARNING("CBehaviorCombatCamera: field of view is 0 or less; the framing waits");
        return false;
    }
    const CCombatCameraShot& shot = *m_pShot;
    float d = std::max(halfSpan / std::tan(0.3f * fov), lookLift * kLookLiftDistance) * m_fDistanceScale;
    // At an angle of exactly 1 or -1 the view runs almost along the line of fight, so the camera
    // keeps twice the margin beyond the full distance between the end points.
    const float margin = std::fabs(m_fCurrentAngle) == 1.0f ? 1.2f : 0.6f;
    d = std::max(d, Vector::Length(shot.m_vP1 - shot.m_vP4) + margin);
    // A NaN would pass through the clamp below, so it is replaced first.
    if (std::isnan(d))
        d = kMaxDistance;
    distance = std::clamp(d, kMinDistance, kMaxDistance);
    return true;
}

// Runs one frame in a fixed order: measures, manual orbit, settings, shot, position, view and last
// the angle, which is thus used from the next frame on. Each early exit returns true and leaves
// the framing undone for this frame.
bool CBehaviorCombatCamera::UpdateFraming(float dt)
{
    ICombatCameraWorld& world = World();
    if (!world.IsPausedOutsideCombat() && !world.IsPanelOpen(kInGameTabsPanel))
        world.CentreCursor();
    const uint32_t player = PlayerId();
    if (player == kInvalidObjectId || !world.Exists(player))
        return true;
    PrepareFrame(player);
    // While the orbit holds the camera it has already set position and view, so framing would
    // overwrite them.
    if (UpdateManualOrbit(m_fLookX))
        return true;
    BlendSettings();
    CCombatCameraShot& shot = *m_pShot;
    shot.ChooseShot(m_nFirst, m_nSecond);
    // After an orbit the camera stays where the player left it until the shot moves; only then
    // does automatic framing take over again.
    if (m_bAfterOrbit != 0)
    {
        if (m_bShotMoved == 0)
            return true;
        m_bAfterOrbit = 0;
    }

    const Vector span = shot.m_vP4 - shot.m_vP1;
    const Vector middle = shot.m_vP1 + span * 0.5f;
    const float halfSpan = 0.5f * CombatCamFlatLength(span);
    // Averages the height of P2 over P1 and of P3 over P4, then adds the base. With both at 1.5
    // the result is 2.25, which each lift scale multiplies.
    const float liftBase = ((shot.m_vP2.z - shot.m_vP1.z) + (shot.m_vP3.z - shot.m_vP4.z)) * 0.5f + kLiftBase;
    const float cameraLift = liftBase * m_fCameraLiftScale;
    const float lookLift = liftBase * m_fLookLiftScale;
    float distance = 0.0f;
    if (!FramingDistance(halfSpan, lookLift, distance))
        return true;

    // Stands behind the player, against the orientation vector. The height is then replaced
    // altogether by the clamped height plus the lift.
    Vector candidate = world.GetPosition(player) - world.GetOrientationVector(player) * distance;
    candidate.z = ClampHeight(candidate) + cameraLift;
    Vector look{middle.x, middle.y, middle.z + lookLift};
    // This look point serves the position search alone; ApplyView is later given the middle of the
    // shot.
    if (player == m_nFirst || player == m_nSecond)
    {
        const Vector focus = shot.GetFocusPoint(player, false);
        look.x = focus.x;
        look.y = focus.y;
    }
    Vector r = ResolvePosition(candidate, look);
    FadeCreatures(r);

    // The first frame steps the spring once here and usually again below, to bring the camera in
    // faster.
    if (m_bFirstFrame != 0)
        r = StepSpring(dt, r, 400.0f, 20.0f);
    bool spring = true;
    float k = 400.0f;
    float c = 20.0f;
    // The order of these cases matters. The two empty ones keep the stiff default spring and also
    // stop the later cases from softening it or touching the combat move flag. The softer pairs
    // keep c close to 2 * sqrt(k), as in 2 * sqrt(20) = 8.94, the critical damping of a unit mass.
    if (m_bPulledIn != 0 && m_bManualOrbit != 0)
    {
    }
    else if (world.HasStatusWithParam(player, kStatusLunge, 0) && m_bSlowLook == 0)
    {
        k = 50.0f;
        c = 14.0f;
    }
    else if (shot.HasHeightMismatch() && world.HasStatusWithParam(player, kStatusLunge, 1))
    {
    }
    else if (world.HasStatus(player, kStatusLunge) || m_bSlowLook != 0)
    {
        k = 20.0f;
        c = 8.94f;
    }
    else if (world.HasStatus(player, kStatusForcedMove) || world.IsMoving(player))
    {
        k = 50.0f;
        c = 14.0f;
    }
    else if (IsInCombatMove(player))
    {
        if (world.HasStatus(player, kStatusMoveEnding))
        {
            // The angle is measured once when a move ends, not on each frame of its ending;
            // clearing the flag sees to that.
            if (m_bInCombatMove != 0)
                ComputeAngle(0, true, false);
            m_bInCombatMove = 0;
        }
        else
            m_bInCombatMove = 1;
    }
    else if (world.HasStatus(player, kStatusDropsOpponent))
        spring = false;
    else if (m_bInCombatMove != 0)
    {
        // The move stopped without an ending phase having been seen, so the angle is caught up
        // here, unless the camera is too close.
        m_bInCombatMove = 0;
        if (m_bTooClose == 0)
            ComputeAngle(0, true, false);
    }
    if (spring)
        r = StepSpring(dt, r, k, c);

    // Set before TurnAngle, which measures from the camera's current position.
    GetCamera()->SetPosition(r);
    ApplyView(r, Vector{middle.x, middle.y, middle.z + lookLift}, dt, player);
    m_bFirstFrame = 0;
    TurnAngle(distance);
    return true;
}

// Eases the look point towards its goal and turns the camera to it with the shake added. The share
// per call is 0.05 after an orbit, 0.15 when the player stands still and 0.25 when the player
// moves, lunges or is under a forced move, which also ends the slow look.
void CBehaviorCombatCamera::ApplyView(const Vector& position, const Vector& lookPoint, float dt,
                                      uint32_t player)
{
    ICombatCameraWorld& world = World();
    const bool lunging = world.HasStatus(player, kStatusLunge) || world.HasStatus(player, kStatusForcedMove);
    Vector& f = m_vSmoothedLook;
    if ((m_fOrbitRamp > 1.0f || m_bSlowLook != 0) && !lunging)
    {
        f += (lookPoint - f) * 0.05f;
        if (m_bSlowLook == 0)
        {
            m_bSlowLook = 1;
            m_nSlowLookCounter = 60;
        }
    }
    else if (!lunging && !world.IsMoving(player))
        f += (lookPoint - f) * 0.15f;
    else
    {
        f += (lookPoint - f) * 0.25f;
        m_bSlowLook = 0;
        m_nSlowLookCounter = 0;
    }
    // The countdown waits until the orbit ramp has come down. The exact comparison works because
    // the ramp moves in whole steps from 0 and coasting stops it at 1. The slow look ends within
    // 0.1 of the goal or after 60 calls.
    if (m_bSlowLook != 0 && m_fOrbitRamp == 1.0f)
    {
        --m_nSlowLookCounter;
        if (Vector::Length(lookPoint - f) < 0.1f || m_nSlowLookCounter < 1)
        {
            m_bSlowLook = 0;
            m_nSlowLookCounter = 0;
        }
    }
    m_vLastLookPoint = f;
    world.SetFocusPosition(m_pShot->GetFocusPoint(player, false));

    Quaternion aim;
    ComputeLookAtOrientation(aim, CombatCamNormalized(f - position), Vector{0.0f, 0.0f, 1.0f});
    Quaternion shake;
    Quaternion::FromEulerDegrees(shake, GetShakeHeadingOffset(), GetShakePitchOffset(), 0.0f);
    Quaternion shaken;
    Quaternion::Multiply(shaken, aim, shake);
    Quaternion turned;
    // Halves the remaining turn every hundredth of a second, independent of the frame rate: a
    // frame of 0.01 s covers 0.5 of it, one of 0.033 s about 0.9, and one of 0 s nothing.
    Quaternion::Slerp(turned, GetCamera()->GetOrientation(), shaken, 1.0f - std::pow(0.5f, 100.0f * dt));
    Quaternion normalized;
    Quaternion::Normalized(normalized, turned.w, turned.x, turned.y, turned.z);
    GetCamera()->SetOrientation(normalized);
}

// ---- Angles
// ------------------------------------------------------------------------------------------------

float CBehaviorCombatCamera::AngleFromDot(const Vector& a, const Vector& b, int32_t mode, bool clamp) const
{
    // Expects unit vectors and, in modes 0 to 2, returns a size without a side. For a dot of 0.8,
    // mode 0 gives 36 whole degrees and mode 2 the step 25. Mode 1 keeps the current size when the
    // new one is within 10 degrees, so small movements do not shift the camera.
    const float c = Vector::Dot(a, b);
    if (mode == 0 || mode == 1)
    {
        // Rounding can push the dot of two unit vectors just past 1, where acos gives NaN; hence
        // the inner clamp.
        float angle = std::floor(std::fabs(std::acos(std::clamp(c, -1.0f, 1.0f))) * 57.295776f);
        if (clamp)
            angle = std::min(angle, 90.0f);
        if (mode == 1 && std::fabs(angle - std::fabs(m_fCurrentAngle)) <= 10.0f)
            return std::fabs(m_fCurrentAngle);
        return angle;
    }
    if (mode == 2)
    {
        if (c > 0.9962f)
            return 1.0f;
        if (c > 0.9659f)
            return 5.0f;
        if (c > 0.7071f)
            return 25.0f;
        if (c > 0.4226f)
            return 45.0f;
        if (c > 0.0f)
            return 65.0f;
        return 90.0f;
    }
    return m_fCurrentAngle;
}

// The farther apart the fighters, the narrower the widest allowed angle: 90 degrees at distance 0,
// 45.5 at 6 and 1 from 12 on. Without a valid target the distance stays 12, which gives 1.
float CBehaviorCombatCamera::GetDistanceAngleLimit(bool usePlayerTarget) const
{
    const ICombatCameraWorld& world = World();
    const CCombatCameraShot& shot = *m_pShot;
    float e = 12.0f;
    if (usePlayerTarget)
    {
        const uint32_t player = PlayerId();
        const uint32_t target =
            player != kInvalidObjectId ? world.GetCurrentTarget(player) : kInvalidObjectId;
        if (target != kInvalidObjectId && world.Exists(target))
            e = Vector::Length(shot.GetFocusPoint(player, true) - shot.GetFocusPoint(target, true));
    }
    else
    {
        // While either fighter is under a forced move, the distance is taken between their focus
        // points instead of the shot's m_vX and m_vY.
        auto hurled = [&](uint32_t id)
        { return CombatantExists(id) && world.IsCreature(id) && world.HasStatus(id, kStatusForcedMove); };
        if (hurled(m_nFirst) || hurled(m_nSecond))
            e = Vector::Length(shot.GetFocusPoint(m_nFirst, true) - shot.GetFocusPoint(m_nSecond, true));
        else
            e = Vector::Length(shot.m_vX - shot.m_vY);
    }
    return std::clamp(90.0f - 7.4166665f * e, 1.0f, 90.0f);
}

// Measures the angle between the line of fight and the camera's flat view, then gives it a sign
// for the side. A measured 30 with a limit of 20 becomes 20, and -20 when the camera is on the
// counter-clockwise side. During a manual orbit it does nothing, so callers ending an orbit must
// clear that flag first.
void CBehaviorCombatCamera::ComputeAngle(int32_t mode, bool clamp, bool force)
{
    if (m_bManualOrbit != 0)
        return;
    const ICombatCameraWorld& world = World();
    const uint32_t player = PlayerId();
    if (player == kInvalidObjectId || !world.Exists(player) || !world.HasBodyModel(player))
    {
        m_fCurrentAngle = 5.0f;
        return;
    }
    const CCombatCameraShot& shot = *m_pShot;
    const Vector playerFocus = shot.GetFocusPoint(player, false);
    // The line of fight falls back from the player's target, in the cases named below, to the
    // shot's line for a full pair, and then to the player's own orientation.
    Vector fight = world.GetOrientationVector(player);
    const uint32_t target = world.GetCurrentTarget(player);
    const bool hasTarget = target != kInvalidObjectId && world.Exists(target) && world.IsCreature(target);
    if ((m_bFirstFrame != 0 || m_bFixedAngle != 0 || m_nFollow != 0 || force) && hasTarget)
        fight = CombatCamFlatNormalized(shot.GetFocusPoint(target, false) - playerFocus);
    else if (m_nFirst != kInvalidObjectId && m_nSecond != kInvalidObjectId)
        fight = CombatCamFlatNormalized(shot.m_vY - shot.m_vX);
    Vector z;
    // The camera looks along its negative z axis, so the view is the negated axis.
    Quaternion::GetZAxis(GetCamera()->GetOrientation(), z);
    const Vector view = CombatCamFlatNormalized(-z);
    // At least 1, because an angle of 0 could not carry the side in its sign.
    m_fCurrentAngle = std::max(AngleFromDot(fight, view, mode, clamp), 1.0f);
    if (m_bFirstFrame != 0 || shot.m_bQuickReframe != 0 || force || clamp)
        m_fCurrentAngle = std::min(m_fCurrentAngle, GetDistanceAngleLimit(true));
    Vector reference = GetCamera()->GetPosition();
    // Almost on top of the player's focus point the side would be unreliable, so the test uses a
    // point one unit back along the view.
    if (CombatCamFlatLength(reference - playerFocus) < 0.26f)
        reference -= view;
    if (SideOfLine(fight, playerFocus, reference, true) == 2)
        m_fCurrentAngle = -m_fCurrentAngle;
}

// Moves the current angle one step towards its target, within the limit set by the fighters'
// distance. Orbits, combat moves and the slow look suspend it.
void CBehaviorCombatCamera::TurnAngle(float minimumDistance)
{
    const ICombatCameraWorld& world = World();
    const uint32_t player = PlayerId();
    if (m_bManualOrbit != 0 || IsInCombatMove(player) || m_bSlowLook != 0)
        return;
    // The limit gets the sign of the current angle, so it can serve as a goal on the same side.
    float g = GetDistanceAngleLimit(false);
    if (m_fCurrentAngle < 0.0f)
        g = -g;
    const int32_t row = m_pShot->m_nRow;
    const bool automatic = IsAutomaticRow(row);
    // Automatic rows narrow the target to 1 degree when the camera is too close and nearer than
    // the framing distance, and return to the stored angle once it is no longer too close.
    if (automatic)
    {
        if (m_bTooClose != 0)
        {
            if (CombatCamFlatLength(GetCamera()->GetPosition() - world.GetPosition(player)) < minimumDistance)
                m_fTargetAngle = m_fTargetAngle >= 0.0f ? 1.0f : -1.0f;
        }
        else
            m_fTargetAngle = m_fStoredAngle;
    }
    const bool busy = m_bPulledIn != 0 || m_bTooClose != 0;
    if (m_bShotMoved == 0 && m_bFixedAngle == 0 && m_nFollow == 0 && !busy &&
        std::fabs(g) >= std::fabs(m_fCurrentAngle))
        return;
    float step = 0.0f;
    if (!automatic && m_bFixedAngle != 0)
        step = row == 7 ? 5.0f : m_fTurnRate;
    else if (!automatic && m_nFollow != 0)
    {
        // A following row takes the measured angle at once, so there is nothing left to step.
        ComputeAngle(0, true, false);
        step = 0.0f;
    }
    else if (m_bTooClose != 0)
        step = !IsInCombatMove(player) && std::fabs(m_fTargetAngle) == 1.0f ? 10.0f : 0.0f;
    else
        step = std::fabs(g) < std::fabs(m_fCurrentAngle) ? 5.0f : 0.0f;
    // Row 7 swings the camera from side to side: its target flips each time the turn runs.
    if (row == 7)
    {
        m_fTargetAngle = -m_fTargetAngle;
        return;
    }
    if (!(step > 0.0f))
        return;
    float goal = m_fTargetAngle;
    // The goal becomes the limit when the target lies beyond it or the current angle already
    // exceeds it. From 40 with a target of 30, a limit of 25 and a step of 5, the angle goes 35,
    // 30, 25.
    if (std::fabs(m_fTargetAngle) > std::fabs(g) || std::fabs(g) < std::fabs(m_fCurrentAngle))
        goal = g;
    // The min and max stop the step at the goal instead of overshooting. Going from 5 to -20 in
    // steps of 5 lands on 0, which becomes -1 so that the angle already counts for the new side.
    const float before = m_fCurrentAngle;
    if (goal > before)
        m_fCurrentAngle = std::min(before + step, goal);
    else if (goal < before)
        m_fCurrentAngle = std::max(before - step, goal);
    // The sign says on which side the camera stands: an angle never rests on 0.
    if (m_fCurrentAngle == 0.0f && goal != before)
        m_fCurrentAngle = goal < before ? -1.0f : 1.0f;
}

// Lunges and forced moves do not count, as the framing gives them springs of their own.
bool CBehaviorCombatCamera::IsInCombatMove(uint32_t id) const
{
    const ICombatCameraWorld& world = World();
    if (id == kInvalidObjectId || world.IsBodyModelUndrawn(id))
        return false;
    return world.IsCombatAnimationBusy(id) && !world.HasStatus(id, kStatusLunge) &&
           !world.HasStatus(id, kStatusForcedMove);
}

// ---- Manual orbit
// ------------------------------------------------------------------------------------------

bool CBehaviorCombatCamera::UpdateManualOrbit(float lookX)
{
    ICombatCameraWorld& world = World();
    const uint32_t player = PlayerId();
    // Averages the last two inputs to smooth jerks and scales them down: 10 followed by 30 gives
    // 2, which at a ramp of 5 turns by 2 * 5 * -0.033 = -0.33.
    const float s = std::clamp((m_fPreviousLookX + lookX) * 0.5f * 0.1f, -89.5f, 89.5f);
    bool turns = false;
    Quaternion turn = Quaternion::Identity;
    if (world.IsCameraControlAllowed() && !world.HasStatus(player, kStatusLunge) && s != 0.0f)
    {
        m_bManualOrbit = 1;
        // The radius is fixed when the orbit begins, so the camera circles at a constant distance,
        // at least 1 plus the fighters' radii. It is cleared at the end so that the next orbit
        // measures again.
        if (m_fOrbitRadius <= 0.0f)
        {
            float radii = 1.0f;
            if (CombatantExists(m_nFirst))
                radii += world.GetPersonalRadius(m_nFirst);
            if (CombatantExists(m_nSecond))
                radii += world.GetPersonalRadius(m_nSecond);
            m_fOrbitRadius = std::max(m_fCameraDistance, radii);
        }
        if (m_bTooClose != 0 && m_fOrbitRamp == 10.0f)
            m_fOrbitRamp = std::max(m_fOrbitRamp - 1.0f, 1.0f);
        m_fPreviousLookX = lookX;
        turn = Quaternion::FromAxisAngle(Vector{0.0f, 0.0f, 1.0f}, s * m_fOrbitRamp * kOrbitStep);
        turns = true;
        // Raised after the turn is computed. From a ramp of 0 the first input frame only reaches
        // 1, which the test below still treats as no orbit; the second one starts it.
        m_fOrbitRamp = std::min(m_fOrbitRamp + 1.0f, 10.0f);
        // A value below -10 marks live input. The first frame without input changes it to 0.5,
        // which then drops by 0.033 a frame, so the camera holds still for about 16 frames before
        // it coasts. Once run out, the timer stays above -10 and is not started again.
        m_fOrbitTimer = -11.0f;
    }
    else
    {
        if (m_fOrbitTimer <= -10.0f)
            m_fOrbitTimer = 0.5f;
        else if (m_fOrbitTimer > 0.0f)
            m_fOrbitTimer -= 0.033f;
        if (m_fOrbitTimer <= 0.0f)
        {
            m_bManualOrbit = 0;
            if (m_fOrbitRamp > 1.0f)
            {
                // Coasting: the last input, once more for each step the ramp comes down.
                turn = Quaternion::FromAxisAngle(Vector{0.0f, 0.0f, 1.0f},
                                                 m_fPreviousLookX * m_fOrbitRamp * kOrbitStep);
                turns = true;
                m_fOrbitRamp = std::max(m_fOrbitRamp - 1.0f, 1.0f);
                // Works only because the manual flag was cleared above. Storing the measured angle
                // as target too keeps TurnAngle from pulling the camera back to its place before
                // the orbit.
                ComputeAngle(0, false, false);
                m_fStoredAngle = m_fCurrentAngle;
                m_fTargetAngle = m_fCurrentAngle;
                m_bAfterOrbit = 1;
            }
        }
    }
    if (m_fOrbitRamp <= 1.0f)
    {
        m_bManualOrbit = 0;
        m_fOrbitRadius = 0.0f;
        return false;
    }

    Vector focus = m_pShot->GetFocusPoint(player, false);
    // The focus height follows by a quarter of the gap per frame, so a bobbing player does not
    // shake the orbit.
    m_vLastLookPoint.z += (focus.z - m_vLastLookPoint.z) * 0.25f;
    focus.z = m_vLastLookPoint.z;
    const Vector cameraPosition = GetCamera()->GetPosition();
    // Starts from the camera's present bearing at the fixed radius and its present height; the
    // turn about the z axis keeps both.
    Vector start = focus - CombatCamFlatNormalized(focus - cameraPosition) * m_fOrbitRadius;
    start.z = cameraPosition.z;
    Vector offset = start - focus;
    if (turns && !(turn == Quaternion::Identity))
    {
        Vector turned;
        Quaternion::Rotate(turned, turn, offset);
        offset = turned;
    }
    Vector next = ResolvePosition(focus + offset, focus);
    FadeCreatures(next);
    // The orbit uses a fixed step of 0.033 s, and 30 = 2 * sqrt(225) is critical damping for a
    // unit mass, so it settles without swinging.
    const Vector r = StepSpring(0.033f, next, 225.0f, 30.0f);
    GetCamera()->SetPosition(r);
    ApplyView(r, focus, 0.033f, player);
    // False while coasting: the caller then goes on to choose the shot, and the after-orbit flag
    // decides whether framing may move the camera.
    return m_bManualOrbit != 0;
}

// ---- Start pose
// --------------------------------------------------------------------------------------------

bool CBehaviorCombatCamera::ComputeStartPose(Vector& position, Vector& lookPoint)
{
    ICombatCameraWorld& world = World();
    const uint32_t player = PlayerId();
    if (player == kInvalidObjectId || !world.Exists(player) || !m_pShot || GetCamera() == nullptr)
        return false;
    CCombatCameraShot& shot = *m_pShot;
    Vector resolved;
    Vector look;
    // A second pass runs only when the first leaves the camera pulled in or too close, and its
    // result is taken as it is. Each pass also blends the settings one step further.
    for (int pass = 0; pass < 2; ++pass)
    {
        PrepareFrame(player);
        BlendSettings();
        shot.ChooseShot(m_nFirst, m_nSecond);
        const Vector span = shot.m_vP4 - shot.m_vP1;
        const Vector middle = shot.m_vP1 + span * 0.5f;
        const float halfSpan = 0.5f * CombatCamFlatLength(span);
        // The start pose measures its lift without the frame's base.
        const float liftBase = ((shot.m_vP2.z - shot.m_vP1.z) + (shot.m_vP3.z - shot.m_vP4.z)) * 0.5f;
        const float cameraLift = liftBase * m_fCameraLiftScale;
        const float lookLift = liftBase * m_fLookLiftScale;
        float distance = 0.0f;
        if (!FramingDistance(halfSpan, lookLift, distance))
            return false;
        Vector side;
        // Stands at right angles to the span, beside the fight, unlike the running frames, which
        // start from behind the player.
        Vector::Cross(side, span, Vector{0.0f, 0.0f, 1.0f});
        Vector candidate = middle + CombatCamNormalized(side) * distance;
        candidate.z = ClampHeight(candidate) + cameraLift;
        look = Vector{middle.x, middle.y, middle.z + lookLift};
        if (player == m_nFirst || player == m_nSecond)
        {
            const Vector focus = shot.GetFocusPoint(player, false);
            look.x = focus.x;
            look.y = focus.y;
        }
        resolved = ResolvePosition(candidate, look);
        if (pass == 1 || (m_bPulledIn == 0 && m_bTooClose == 0))
            break;
        // In the way or too close: start again from a narrow angle on the side the camera came out on.
        const float magnitude = std::fabs(m_fCurrentAngle);
        // Keeps an angle of 5 or less and cuts wider ones to 5; the sign is set below from where
        // the camera came out.
        m_fCurrentAngle = magnitude <= 5.0f ? magnitude : 5.0f;
        const uint32_t other = m_nFirst == player ? m_nSecond : m_nFirst;
        const Vector direction =
            CombatantExists(other)
                ? CombatCamFlatNormalized(world.GetPosition(other) - world.GetPosition(player))
                : world.GetOrientationVector(player);
        if (SideOfLine(direction, world.GetPosition(player), resolved, true) == 2)
            m_fCurrentAngle = -m_fCurrentAngle;
        m_fStoredAngle = m_fCurrentAngle;
        m_fTargetAngle = m_fCurrentAngle;
    }
    // The outputs are written only on success, so a failed call leaves the caller's values alone.
    position = resolved;
    lookPoint = world.GetPreviousCameraKind() == kFirstPersonKind ? GetCamera()->GetPosition() : look;
    // Seeds the smoothing, so the first ApplyView eases from this point and not from the origin
    // that Reset left.
    m_vSmoothedLook = lookPoint;
    return true;
}

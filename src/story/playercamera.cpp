/*
 * Steers the camera that follows the player, in two modes: a spring that trails the target and an
 * orbit that the input turns. HandleInput records mouse and look values and lets UpdateOrbit
 * choose the mode; Update then refreshes the anchor above the target, moves the camera and has
 * UpdateOrientation aim it at that anchor. In spring mode the goal comes from
 * ComputeDesiredPosition, which relies on the ground and collision helpers to keep it out of walls
 * and placeables. The anchor is shared state that most of the geometry reads, so it has to be
 * current before a position is computed; Attach and Update both refresh it.
 */
#include "story/playercamera.h"

#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/igameoptions.h"
#include "render/guicursor.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"
#include "world/collisionmesh.h"
#include "world/room.h"

#include <algorithm>
#include <cmath>

// One flag for all instances. HandleInput raises it and UpdateOrientation clears it, so a mouse
// movement changes the pitch once, even if several frames pass before the next input call.
int32_t CBehaviorPlayerCamera::s_bMouseMoved = 0;

namespace
{

// Panels the player camera looks at: while 61 is open it takes no input; 44 leaves the cursor alone; 7,
// 81 and 87 keep the cursor shown; and while the game is paused the orbit turns only without 81, 103, 76
// and 7.
constexpr int32_t kPanelNoCameraInput = 61;
constexpr int32_t kPanelKeepsCursor = 44;
constexpr int32_t kPanelsShowingCursor[] = {7, 81, 87};
constexpr int32_t kPanelsBlockingPausedOrbit[] = {81, 103, 76, 7};
// Player statuses: the pivot override applies under 60; 27 with parameter 1 lowers the camera's height.
constexpr int kStatusPivotOverride = 60;
constexpr int kStatusLowCamera = 27;

// Without a panel manager a panel counts as closed.
bool PlayerCameraPanelOpen(int32_t type)
{
    const CGuiPanelManager* panels = GameObjectServices::GetGuiManager();
    return panels != nullptr && panels->IsPanelOpen(type);
}

// A missing application counts as not paused.
bool PlayerCameraPaused()
{
    const IApplication* app = GameObjectServices::GetApplication();
    return app != nullptr && app->IsPaused();
}

// The z part is dropped before normalizing, so the dot product of two results is the cosine of the
// horizontal angle alone.
Vector FlatUnit(const Vector& v)
{
    Vector flat{v.x, v.y, 0.0f};
    Vector::Normalize(flat);
    return flat;
}

// The fallback serves when there is no player or the player has no positional; it is normalized
// too, so callers may scale the result by a distance.
Vector PlayerDirection(CPlayerCreature* player, const Vector& fallback)
{
    Vector direction = player != nullptr && player->HasPositional() ? player->GetOrientation() : fallback;
    Vector::Normalize(direction);
    return direction;
}

} // namespace

CBehaviorPlayerCamera::CBehaviorPlayerCamera(Gob* camera, Gob* target, float distance, float height)
    : CBehaviorCamera(camera), m_fCameraHeight(std::min(height, kMaxCameraHeight)),
      m_fCameraDistance(distance)
{
    if (target != nullptr)
    {
        m_Target.Assign(target);
        AddGob(target);
    }
    // Comes last because Reset takes the ground height from the target assigned above and the
    // current distance from m_fCameraDistance.
    Reset();
}

CBehaviorPlayerCamera::~CBehaviorPlayerCamera()
{
    m_Target.Release();
}

// A model without a "camerahook" part is followed at its own position; with no target the result
// is the zero vector.
Vector CBehaviorPlayerCamera::HookPosition() const
{
    Gob* target = m_Target.Get();
    if (target == nullptr)
        return Vector();
    Vector hook;
    if (!target->GetPartWorldTransform("camerahook", &hook, nullptr))
        hook = target->GetPosition();
    return hook;
}

// Sets the anchor for use outside the frame update. Update repeats the calculation itself because
// it may also cap the height.
void CBehaviorPlayerCamera::ApplyAnchor()
{
    m_vAnchor = HookPosition();
    m_vAnchor.z += m_fTargetOffset + m_fSecondOffset;
}

// Returns the motion state to rest but keeps the configured distance and height, and the pitch
// within its limits. A zero m_vPivotOverride means that no override is set, and an orbit weight of
// 1 is the value at which UpdateOrbit regards an orbit as finished.
void CBehaviorPlayerCamera::Reset()
{
    m_fMouseX = m_fMouseY = m_fPreviousMouseX = m_fPreviousMouseY = 0.0f;
    const IGameOptions* options = GameObjectServices::GetOptions();
    m_fFollowOption = options != nullptr ? float(options->GetCameraFollow()) : 0.0f;
    m_fPitch = std::clamp(m_fPitch, kMinPitch, kMaxPitch);
    m_fCurrentDistance = m_fCameraDistance;
    m_fHeading = 0.0f;
    m_bGroundFollow = 1;
    m_pRoomSettings = nullptr;
    const Gob* target = m_Target.Get();
    // The target's own height stands in for the ground wherever the area gives no usable height.
    m_fDefaultGroundHeight = m_fLastGroundHeight = target != nullptr ? target->GetPosition().z : 0.0f;
    m_fTargetOffset = 0.0f;
    m_vPivotOverride = Vector();
    m_bOrbiting = m_bTurningInput = m_bCollided = m_bVerticalInput = 0;
    m_fCollisionMargin = 0.1f;
    m_fOrbitWeight = 1.0f;
    m_vOrbitPosition = Vector();
}

void CBehaviorPlayerCamera::Attach(const CAreaCameraTrack* settings, Gob* camera, Gob* target, bool reset)
{
    // Has to run before the settings are applied: Reset clears the settings pointer and the target
    // offset and turns ground following on, which would undo the values written below.
    if (reset)
        Reset();
    if (target != nullptr && target != m_Target.Get())
    {
        // The old target is read from the handle, so it must be removed before Assign replaces it.
        if (Gob* old = m_Target.Get())
            RemoveGob(old);
        m_Target.Assign(target);
        AddGob(target);
    }
    if (camera != nullptr)
        SetOwner(camera);
    m_pRoomSettings = settings;
    if (settings != nullptr)
    {
        m_fMaxHeight = settings->m_fHeightMax;
        m_bGroundFollow = settings->m_bGroundFollow;
        m_fCameraDistance = settings->m_fDistance;
        m_fCameraHeight = std::min(settings->m_fHeight, kMaxCameraHeight);
        m_fTargetOffset = settings->m_fTargetOffset;
    }
    // Cleared before ApplyAnchor, which would otherwise add the offset left from the earlier
    // attachment.
    m_fSecondOffset = 0.0f;
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    if (player != nullptr && player->m_bCameraAnchorCap != 0 &&
        (m_pManager == nullptr || m_pManager->m_nAttachMode == 0))
    {
        // For such a player these values replace the room's distance and height. The height is
        // taken from where the camera now stands over the ground and held between 1.5 and 2: a
        // camera 3.4 units up gives 2, one 1.2 units up gives 1.5, and no camera also gives 1.5.
        m_fCameraDistance = 5.0f;
        const Gob* owner = GetOwner();
        float height =
            owner != nullptr ? owner->GetPosition().z - GetGroundHeight(owner->GetPosition()) : 0.0f;
        if (player->HasStatusWithParam(kStatusLowCamera, 1))
            height = std::min(height, 2.5f);
        m_fCameraHeight = std::clamp(height, 1.5f, 2.0f);
    }
    ApplyAnchor();
}

// Moves the camera by one frame. When the base class answers false nothing moves, and the recorded
// input waits for a later frame.
bool CBehaviorPlayerCamera::Update(float dt)
{
    if (!CBehaviorCamera::Update(dt))
        return true;
    // The pitch returns on the real frame time; the shake and the spring take at most a 50 ms step.
    m_fFrameTime = dt;
    dt = std::min(dt, 0.05f);
    Gob* target = m_Target.Get();
    Gob* camera = GetOwner();
    if (target == nullptr)
    {
        // The model went away: the camera lets go of this behaviour (it does not own it).
        camera->SetController(nullptr, true);
        return true;
    }
    m_vAnchor = HookPosition();
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // With the cap flag set, a hook more than 2 units above the target's position is pinned to 2
    // and the offsets are skipped. With the target at 1.0, a hook at 3.6 gives an anchor at 3.0,
    // while a hook at 2.4 with offsets totalling 0.3 gives 2.7.
    if (m_vAnchor.z > target->GetPosition().z + 2.0f && player != nullptr && player->m_bCameraAnchorCap != 0)
        m_vAnchor.z = target->GetPosition().z + 2.0f;
    else
        m_vAnchor.z += m_fTargetOffset + m_fSecondOffset;
    // Saved before the new facing overwrites it; ComputeDesiredPosition compares the two to see
    // whether the target turned during this frame.
    m_vPreviousFacing = m_vFacing;
    Quaternion::GetYAxis(target->GetOrientation(), m_vFacing);
    UpdateShake(dt);
    const Vector present = camera->GetPosition();
    // An orbit position was already worked out by the input side and is used as it stands; only
    // the following mode goes through the spring.
    const Vector next = m_bOrbiting != 0 ? m_vOrbitPosition
                                         : StepSpring(dt, ComputeDesiredPosition(present, false),
                                                      kSpringStiffness, kSpringDamping);
    camera->SetPosition(next.x, next.y, next.z);
    // Must follow SetPosition, since the heading is derived from the camera's new place.
    UpdateOrientation();
    return true;
}

void CBehaviorPlayerCamera::UpdateOrientation()
{
    Gob* target = m_Target.Get();
    Gob* camera = GetOwner();
    if (target == nullptr || camera == nullptr)
        return;
    Vector away = camera->GetPosition() - m_vAnchor;
    Vector::Normalize(away);
    // The vector runs from the anchor to the camera, so half a turn is added to look back at the
    // anchor. The pitch is not derived from the geometry; it comes from the mouse.
    m_fHeading = Vector::GetHeading(away) + 180.0f;
    if (m_fMouseY == 0.0f && m_fPreviousMouseY == 0.0f)
    {
        const IApplication* app = GameObjectServices::GetApplication();
        const bool idle = app == nullptr || app->IsFirstInputPortIdle();
        if (idle)
        {
            // With no vertical mouse movement in the last two inputs and the first port idle, the
            // pitch slides back to kMinPitch, which is both the lower limit and the resting value.
            // The min and max below stop it there instead of overshooting.
            const float step = kPitchReturnSpeed * m_fFrameTime;
            if (m_fPitch < kMinPitch)
                m_fPitch = std::min(m_fPitch + step, kMinPitch);
            else if (m_fPitch > kMinPitch)
                m_fPitch = std::max(m_fPitch - step, kMinPitch);
        }
    }
    else if (s_bMouseMoved != 0)
    {
        // Averages the last two movements to smooth them, at a tenth of a degree per unit:
        // movements of 6 and 4 lower the pitch by 0.5.
        m_fPitch -= (m_fMouseY + m_fPreviousMouseY) * 0.5f * 0.1f;
    }
    m_fPitch = std::clamp(m_fPitch, kMinPitch, kMaxPitch);
    s_bMouseMoved = 0;
    // The shake turns the view, not the stored heading and pitch.
    Quaternion orientation;
    Quaternion::FromEulerDegrees(orientation, m_fHeading + GetShakeHeadingOffset(),
                                 m_fPitch + GetShakePitchOffset(), 0.0f);
    camera->SetOrientation(orientation.w, orientation.x, orientation.y, orientation.z);
    // A camera that is in no scene uses the target's scene, so the focus position is still passed
    // on.
    IScene* scene = camera->GetScene() != nullptr ? camera->GetScene() : target->GetScene();
    if (scene != nullptr)
    {
        const Vector& focus = target->GetPosition();
        scene->SetFocusPosition(focus.x, focus.y, focus.z);
    }
}

// Puts the camera straight behind the player at once, without the spring. It uses the anchor as
// last set by Attach or Update.
void CBehaviorPlayerCamera::ResetView()
{
    Gob* camera = GetOwner();
    if (camera == nullptr || m_Target.Get() == nullptr)
        return;
    const Vector desired = ComputeDesiredPosition(camera->GetPosition(), true);
    camera->SetPosition(desired.x, desired.y, desired.z);
    UpdateOrientation();
}

// Finds where the camera should stand, either directly behind the player or eased toward that
// place from `from`. It also updates m_fCurrentDistance and m_bCollided, which the height and
// collision steps use.
Vector CBehaviorPlayerCamera::ComputeDesiredPosition(const Vector& from, bool behind)
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const Vector forward = PlayerDirection(player, m_vFacing);
    Vector pivot = m_vAnchor;
    // A zero vector counts as "no override", so the status alone does not move the pivot.
    if (player != nullptr && player->HasStatus(kStatusPivotOverride) && !(m_vPivotOverride == Vector()))
        pivot = m_vPivotOverride;
    Vector v = pivot - from;
    v.z = 0.0f;
    // The flat distance is capped at twice the configured one: with a distance of 5, a camera 14
    // units away counts as 10.
    m_fCurrentDistance = std::min(Vector::Length(v), 2.0f * m_fCameraDistance);
    Vector desired;
    if (behind)
    {
        desired = pivot - forward * m_fCameraDistance;
    }
    else
    {
        // On the line from the pivot through the camera, pulled toward behind the player: the smaller the
        // follow option, the harder the pull.
        Vector::Normalize(v);
        // Example with distance 5, follow option 6, the pivot at the origin and the player facing
        // +y: a camera at (5, 0) stays at (5, 0) on the line, is pulled by 11 - 6 = 5 to (5, -5),
        // and, being 7.07 away, is scaled back to about (3.54, -3.54).
        const Vector onLine = pivot - v * m_fCameraDistance;
        desired = onLine - forward * (11.0f - m_fFollowOption);
        Vector out = desired - pivot;
        if (Vector::Length(out) > m_fCameraDistance)
        {
            Vector::Normalize(out);
            desired = pivot + out * m_fCameraDistance;
        }
    }
    m_bCollided = 0;
    desired.z = GetCameraHeight(desired, true);
    Vector result = CollidePosition(desired);
    const Gob* target = m_Target.Get();
    // The retry needs vertical look input, a camera at nearly full distance and a target that has
    // just turned; a difference of 0.05 between unit facings is a turn of about 2.9 degrees.
    if (m_bCollided != 0 && m_bVerticalInput != 0 && m_fCameraDistance - 0.05f < m_fCurrentDistance &&
        target != nullptr && Vector::Length(m_vFacing - m_vPreviousFacing) > 0.05f)
    {
        // A second try from one unit behind.
        Vector ahead;
        Quaternion::GetYAxis(target->GetOrientation(), ahead);
        Vector::Normalize(ahead);
        result = CollidePosition(desired - ahead);
    }
    // The height used so far only shaped the first collision tests. The final height is 2 units
    // above the ground at the target, and the position is tested again because the changed height
    // gives a different line from the anchor.
    result.z = (target != nullptr ? GetGroundHeight(target->GetPosition()) : m_fDefaultGroundHeight) + 2.0f;
    return CollidePosition(result);
}

Vector CBehaviorPlayerCamera::CollidePosition(const Vector& desired)
{
    const Gob* camera = GetOwner();
    if (m_Target.Get() == nullptr || camera == nullptr)
        return Vector();
    // A camera already at the goal with no orbit or look input skips the test; m_bCollided then
    // keeps its earlier value.
    if (m_bOrbiting == 0 && m_bTurningInput == 0 && Vector::Length(camera->GetPosition() - desired) < 5e-06f)
        return desired;
    m_vCollisionOffset = desired - m_vAnchor;
    m_bCollided = 0;
    m_fCollisionMargin = 0.1f;
    Vector hit;
    if (TestSegment(m_vAnchor, desired, &hit) == 0)
        return desired;
    Vector unit = m_vCollisionOffset;
    Vector::Normalize(unit);
    m_bCollided = 1;
    return desired - unit * (Vector::Length(hit - desired) + 0.1f);
}

// Answers 0 for a clear segment, 1 for a wall and 2 for a placeable, and reports the hit nearest
// to `from`. `hit` may be null and is left untouched when the segment is clear.
int32_t CBehaviorPlayerCamera::TestSegment(const Vector& from, const Vector& to, Vector* hit)
{
    const CArea* area = GameObjectServices::GetActiveArea();
    if (area == nullptr)
        return 0;
    bool placeableHit = false;
    float placeableDistance = 0.0f;
    Vector placeablePoint;
    CWalkMeshHitTest record;
    // This test and the room test below answer 0 when something is hit, the reverse of this
    // method's own result.
    if (area->HitTestPlaceables(from, to, m_fCollisionMargin, &record, 0, 0xFFFFFFFFu) == 0)
    {
        placeableHit = true;
        placeablePoint = record.m_vHitPoint;
        placeableDistance = Vector::FastLength(placeablePoint - from);
    }
    bool wallHit = false;
    float wallDistance = 0.0f;
    Vector wallPoint;
    std::vector<CRoom*> rooms;
    // The room containing the start is added first, and the search below keeps a room from being
    // tested twice when the segment query reports it as well.
    if (CRoom* start = area->GetRoomAtPoint(from, nullptr, nullptr))
        rooms.push_back(start);
    for (CRoom* crossed : CRoom::FindRoomsOnSegment(from, to))
        if (std::find(rooms.begin(), rooms.end(), crossed) == rooms.end())
            rooms.push_back(crossed);
    // The rooms are tested in a height band reaching one unit past both ends: a segment from z 1.5
    // to z 3 uses 0.5 to 4.
    const float bottom = std::min(from.z, to.z) - 1.0f;
    const float top = std::max(from.z, to.z) + 1.0f;
    for (CRoom* room : rooms)
    {
        CWalkMeshHitTest wall;
        if (room->HitTest(from, to, bottom, top, m_fCollisionMargin, &wall) != 0)
            continue;
        const float distance = Vector::FastLength(wall.m_vHitPoint - from);
        if (!wallHit || distance < wallDistance)
        {
            wallHit = true;
            wallDistance = distance;
            wallPoint = wall.m_vHitPoint;
        }
    }
    // The comparison is strict, so at equal distance the wall wins.
    if (placeableHit && (!wallHit || placeableDistance < wallDistance))
    {
        if (hit != nullptr)
            *hit = placeablePoint;
        return 2;
    }
    if (!wallHit)
        return 0;
    if (hit != nullptr)
        *hit = wallPoint;
    return 1;
}

// With ground following on, or the rule off, the height is simply 2 above the ground. Otherwise it
// starts from the default ground plus the configured height, stays within 3 units of the anchor
// and is lifted if it falls below the last ground height.
float CBehaviorPlayerCamera::GetCameraHeight(const Vector& /*point*/, bool useRule)
{
    const Gob* target = m_Target.Get();
    const Vector feet = target != nullptr ? target->GetPosition() : Vector();
    if (!useRule || m_bGroundFollow == 1)
        return GetGroundHeight(feet) + 2.0f;
    const float reach = std::max(m_fCameraDistance - 0.05f, 1.0f);
    const float base = m_vAnchor.z - m_fTargetOffset - m_fSecondOffset;
    const float above = m_fDefaultGroundHeight + m_fCameraHeight;
    float height = m_fCurrentDistance < reach && m_bCollided != 0
                       ? base + (above - base) * m_fCurrentDistance / reach
                       : above;
    if (height > m_vAnchor.z + 3.0f)
        height = m_vAnchor.z + 3.0f;
    else if (height < m_vAnchor.z - 3.0f)
        height = m_vAnchor.z - 3.0f;
    // m_fLastGroundHeight is whatever the latest GetGroundHeight call stored. A height of 1.8 over
    // ground at 1.0 returns 2.3; over ground at 2.0 it is first raised to 2.5 and returns 3.0.
    if (height < m_fLastGroundHeight)
        height = m_fLastGroundHeight + 0.5f;
    return height + 0.5f;
}

// Blends the ground at the point (h1) with the ground at the anchor (h2) to soften steps. It also
// stores h1 in m_fLastGroundHeight, which GetCameraHeight reads later, so calling it has a side
// effect.
float CBehaviorPlayerCamera::GetGroundHeight(const Vector& point)
{
    if (GetOwner() == nullptr)
        return 0.0f;
    const CArea* area = GameObjectServices::GetActiveArea();
    if (GameObjectServices::GetCampaign() == nullptr || area == nullptr)
        return m_fDefaultGroundHeight;
    const float h1 = area->GetHeightAtPoint(point, 1, 0);
    m_fLastGroundHeight = h1;
    const float h2 = area->GetHeightAtPoint(m_vAnchor, 1, 0);
    const bool none = h1 == CArea::kNoGroundHeight;
    if (m_bGroundFollow == 1)
    {
        // Ground lower than the anchor's is met halfway: 0 against 1 gives 0.5. Higher ground is
        // taken in full.
        if (!none)
            return h1 < h2 ? h1 + (h2 - h1) * 0.5f : h1;
        // With no ground at the point, the anchor's ground is used only if the anchor, less its
        // offsets and the camera distance, is still above the default height.
        const float base = m_vAnchor.z - m_fTargetOffset - m_fSecondOffset - m_fCameraDistance;
        return base > m_fDefaultGroundHeight ? h2 : m_fDefaultGroundHeight;
    }
    if (!none)
        return h1 - h2 > 1.0f ? h1 : h2;
    return h2 < m_fDefaultGroundHeight ? m_fDefaultGroundHeight : h2;
}

// Takes in one round of input and prepares the orbit state that Update uses. While panel 61 is
// open, or without a camera or target, it returns early and the earlier values stay.
void CBehaviorPlayerCamera::HandleInput(float lookX, float lookY, float mouseX, float mouseY,
                                        float /*frameTime*/)
{
    if (PlayerCameraPanelOpen(kPanelNoCameraInput) || m_Target.Get() == nullptr || GetOwner() == nullptr)
        return;
    // A paused game slows only the horizontal movement: 10 becomes 3.25.
    float m = mouseX * (PlayerCameraPaused() ? 0.325f : 1.0f);
    // The old values must be saved before they are overwritten, because UpdateOrientation averages
    // the last two vertical movements.
    m_fPreviousMouseX = m_fMouseX;
    m_fPreviousMouseY = m_fMouseY;
    m_fMouseX = m;
    m_fMouseY = mouseY;
    s_bMouseMoved = 1;
    if (!PlayerCameraPanelOpen(kPanelKeepsCursor))
    {
        bool shown = false;
        for (const int32_t panel : kPanelsShowingCursor)
            shown = shown || PlayerCameraPanelOpen(panel);
        if (!shown)
            HideGuiCursor();
        CentreGuiCursor();
    }

    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const uint32_t selectedId = player != nullptr ? player->GetSelectedObjectId() : 0xFFFFFFFFu;
    const bool hasSelection = selectedId != 0xFFFFFFFFu;
    // Mode 1 lines the view up with the selected object and waits while nothing is selected; mode
    // 2 lines it up with the player's own facing.
    if (player != nullptr && ((m_nAssistMode == 1 && hasSelection) || m_nAssistMode == 2))
    {
        if (m != 0.0f || mouseY != 0.0f || lookX != 0.0f || lookY != 0.0f)
        {
            // Any mouse or look input cancels the assist, so the player's hand takes precedence.
            m_nAssistMode = 0;
        }
        else
        {
            CGameObject* selected = m_nAssistMode == 1 ? GameObjectServices::FindObject(selectedId) : nullptr;
            if (m_nAssistMode == 2 || (selected != nullptr && selected->HasPositional()))
            {
                const Vector playerPosition = player->GetPosition();
                const Vector v = FlatUnit(playerPosition - GetOwner()->GetPosition());
                const Vector w = m_nAssistMode == 1 ? FlatUnit(selected->GetPosition() - playerPosition)
                                                    : FlatUnit(player->GetOrientation());
                // Rounding can push the dot product of two unit vectors slightly past 1, for which
                // acos gives no number.
                const float cosine = std::clamp(v.x * w.x + v.y * w.y, -1.0f, 1.0f);
                const float angle = std::acos(cosine) * 57.29578f - m_fOrbitWeight;
                const float limit = m_nAssistMode == 1 ? 45.0f : 30.0f;
                // The sign tells on which side the wanted direction lies. Looking along +y with
                // the object toward +x gives -1, so the horizontal movement becomes 1; UpdateOrbit
                // subtracts that from the heading, which turns the view toward the object one
                // degree per call.
                const float side = v.x * w.y - v.y * w.x;
                if (angle > limit)
                    m = side >= 0.0f ? -1.0f : 1.0f;
                else if (m_fOrbitHeading * m_fOrbitWeight > angle)
                    TurnBy(side >= 0.0f ? -angle : angle);
            }
        }
    }
    // Called even without movement, because an orbit that has lost its permission runs down here,
    // one step per call.
    UpdateOrbit(m, mouseY);
    m_bTurningInput = lookX != 0.0f || lookY != 0.0f ? 1 : 0;
    m_bVerticalInput = lookY != 0.0f ? 1 : 0;
}

// Turns the camera's offset about the vertical axis through the anchor, which keeps its flat
// distance; the height is taken afresh from the ground. The orbit weight and heading start over.
void CBehaviorPlayerCamera::TurnBy(float degrees)
{
    const Gob* camera = GetOwner();
    const Gob* target = m_Target.Get();
    if (camera == nullptr || target == nullptr)
        return;
    m_bOrbiting = 1;
    const Quaternion turn = Quaternion::FromAxisAngle(0.0f, 0.0f, 1.0f, degrees * 0.017453292f);
    Vector turned;
    Quaternion::Rotate(turned, turn, camera->GetPosition() - m_vAnchor);
    const Vector p = m_vAnchor + turned;
    m_vOrbitPosition = Vector{p.x, p.y, GetGroundHeight(target->GetPosition()) + 2.0f};
    m_fOrbitWeight = 1.0f;
    m_fOrbitHeading = 0.0f;
}

// The reverse of the placement in UpdateOrbit: it gives the heading that would put the camera
// where it already stands. With the player at the origin and the camera at (0, -5), the way is +y
// and the heading 0. Without a camera, or with one almost directly above the player, there is no
// direction to measure and the stored heading is kept.
float CBehaviorPlayerCamera::StandingOrbitHeading(CPlayerCreature* player) const
{
    // The orbit position lies at the player minus (+y turned by the heading): the heading of the flat way
    // from the camera to the player.
    const Gob* camera = GetOwner();
    if (camera == nullptr)
        return m_fOrbitHeading;
    const Vector p = player != nullptr && player->HasPositional() ? player->GetPosition() : m_vAnchor;
    Vector way = p - camera->GetPosition();
    way.z = 0.0f;
    if (Vector::Length(way) < 1e-4f)
        return m_fOrbitHeading;
    return Vector::GetHeading(way);
}

// While turning is allowed, the weight grows by 1 per call up to kMaxOrbitWeight. Afterwards it
// counts down, and the camera holds its heading around the moving player until the spring takes
// over. From a weight of 4, three calls still orbit and the fourth ends it.
void CBehaviorPlayerCamera::UpdateOrbit(float horizontal, float /*vertical*/)
{
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const Gob* target = m_Target.Get();
    const auto place = [this, player, target]()
    {
        Quaternion turn;
        Quaternion::FromEulerDegrees(turn, m_fOrbitHeading, 0.0f, 0.0f);
        Vector d;
        Quaternion::Rotate(d, turn, Vector{0.0f, 1.0f, 0.0f});
        // The orbit circles the player's position; the anchor is only the substitute when that is
        // not available.
        const Vector p = player != nullptr && player->HasPositional() ? player->GetPosition() : m_vAnchor;
        const float ground =
            target != nullptr ? GetGroundHeight(target->GetPosition()) : m_fDefaultGroundHeight;
        m_vOrbitPosition =
            Vector{p.x - d.x * m_fCameraDistance, p.y - d.y * m_fCameraDistance, ground + 2.0f};
    };
    // The player's flag is enough by itself; the panels matter only for the paused case.
    bool allowed = player != nullptr && player->m_bCameraOrbitInput != 0;
    if (!allowed && PlayerCameraPaused())
    {
        allowed = true;
        for (const int32_t panel : kPanelsBlockingPausedOrbit)
            allowed = allowed && !PlayerCameraPanelOpen(panel);
    }
    if (allowed)
    {
        // An orbit that starts from following begins where the camera stands, so the first turn does not
        // throw the camera to a fixed side of the player.
        if (m_bOrbiting == 0)
            m_fOrbitHeading = StandingOrbitHeading(player);
        m_bOrbiting = 1;
        m_fOrbitHeading -= horizontal;
        // Keeps the heading within half a turn either way: 179 with a movement of -3 becomes 182,
        // then -178.
        if (m_fOrbitHeading > 180.0f)
            m_fOrbitHeading -= 360.0f;
        else if (m_fOrbitHeading < -180.0f)
            m_fOrbitHeading += 360.0f;
        // Runs after the heading is changed and wrapped, since it reads m_fOrbitHeading.
        place();
        m_fOrbitWeight = std::min(m_fOrbitWeight + 1.0f, kMaxOrbitWeight);
        return;
    }
    if (m_fOrbitWeight <= 1.0f)
    {
        m_bOrbiting = 0;
        return;
    }
    m_bOrbiting = 1;
    // The position is recomputed during the run-down as well, so the camera keeps pace with a
    // walking player.
    place();
    m_fOrbitWeight = std::max(m_fOrbitWeight - 1.0f, 1.0f);
}

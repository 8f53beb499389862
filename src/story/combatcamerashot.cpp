// CCombatCameraShot: the combat camera's framing points and shot points, chosen afresh each frame.
#include "story/combatcamera.h"

#include "scene/camera.h"

#include <algorithm>
#include <cmath>

namespace
{

// Vector::Normalize changes its argument, so the copy allows const vectors and temporaries such as
// a difference.
Vector CombatShotNormalized(const Vector& v)
{
    Vector copy = v;
    return Vector::Normalize(copy);
}

constexpr float kNoWalkmesh = -9.0f;

} // namespace

// The camera pointer is not set here. It must be filled in before any other method is called,
// because World() goes through it unchecked.
CCombatCameraShot::CCombatCameraShot(ICamera* owner) : m_pOwner(owner)
{
}

ICombatCameraWorld& CCombatCameraShot::World() const
{
    return m_pCamera->World();
}

bool CCombatCameraShot::CombatantExists(uint32_t id) const
{
    return id != kInvalidObjectId && World().Exists(id);
}

uint32_t CCombatCameraShot::PlayerId() const
{
    const ICombatCameraWorld& world = World();
    if (CombatantExists(m_nFirst) && world.IsPlayer(m_nFirst))
        return m_nFirst;
    if (CombatantExists(m_nSecond) && world.IsPlayer(m_nSecond))
        return m_nSecond;
    return kInvalidObjectId;
}

// The answer may be an id that is invalid or no longer exists, for instance when the player fights
// alone, so callers check it with CombatantExists where that matters.
uint32_t CCombatCameraShot::OpponentId() const
{
    const uint32_t player = PlayerId();
    if (player == kInvalidObjectId)
        return kInvalidObjectId;
    return player == m_nFirst ? m_nSecond : m_nFirst;
}

Vector CCombatCameraShot::GetFocusPoint(uint32_t id, bool groundHeight) const
{
    const ICombatCameraWorld& world = World();
    const Vector position = world.GetPosition(id);
    Vector hook;
    if (world.IsCreature(id) && world.GetNodePosition(id, "camerahook", hook))
    {
        // Keeps the hook's place in the plane but takes the object's own height, which gives
        // directions and distances that do not change with the height of the hook.
        if (groundHeight)
            hook.z = position.z;
        return hook;
    }
    return position;
}

// On failure `height` is left as it was, so callers fill it beforehand with the value they want to
// fall back on: the present lift in TwoCombatantShot, 0 in PlayerShot.
bool CCombatCameraShot::HaloHeight(uint32_t id, float& height) const
{
    Vector halo;
    if (!World().GetNodePosition(id, "halohook", halo))
        return false;
    height = halo.z - World().GetPosition(id).z;
    return true;
}

bool CCombatCameraShot::HasHeightMismatch() const
{
    const uint32_t player = PlayerId();
    const uint32_t opponent = OpponentId();
    if (!CombatantExists(player) || !CombatantExists(opponent) || !(m_pCamera->m_fCurrentAngle < 45.0f))
        return false;
    const float rise = World().GetPosition(player).z - World().GetPosition(opponent).z;
    // The limits are uneven: a player 0.2 above the opponent counts as a mismatch, one 0.2 below
    // does not.
    return rise > 0.1f || rise < -0.4f;
}

// Has to follow each BuildShot, which takes the recorded lift off the old points again. P1 and P4
// are never lifted.
void CCombatCameraShot::EndShot()
{
    m_vP2.z += m_fLiftOffset;
    m_vP3.z += m_fLiftOffset;
    m_fAppliedLift = m_fLiftOffset;
}

void CCombatCameraShot::ChooseShot(uint32_t first, uint32_t second)
{
    const ICombatCameraWorld& world = World();
    m_nFirst = first;
    m_nSecond = second;
    const uint32_t player = PlayerId();
    // A row that asks for the player shot overrides the choice below, except for the missing
    // combatant row.
    if (m_nPlayerShot != 0 && m_nRow != kMissingCombatantRow)
    {
        if (player != kInvalidObjectId)
            PlayerShot(player);
        return;
    }
    const bool firstExists = CombatantExists(first);
    const bool secondExists = CombatantExists(second);
    if (!firstExists || !secondExists)
    {
        // The row is loaded only on the change, not in each frame that a combatant is missing.
        if (m_nRow != kMissingCombatantRow)
        {
            m_nRow = kMissingCombatantRow;
            m_pCamera->LoadCameraSettings(false);
        }
        // If neither exists, the second id is passed on and SingleObjectShot returns without
        // touching the points.
        SingleObjectShot(firstExists ? first : second);
        return;
    }
    auto deadOrDying = [&](uint32_t id) { return world.IsCreature(id) && world.IsDeadOrDying(id); };
    // The player shot keeps looking to where the opponent last stood. Without a player the points
    // simply stay as they are.
    if (deadOrDying(first) || deadOrDying(second))
    {
        if (player != kInvalidObjectId)
            PlayerShot(player);
        return;
    }
    // Both combatants are back, so the row set for a missing one is given up for the automatic
    // choice.
    if (m_nRow == kMissingCombatantRow)
        m_pCamera->SetCameraMode(0, false);
    TwoCombatantShot();
}

void CCombatCameraShot::InitFramingPoints(uint32_t player, uint32_t opponent)
{
    const ICombatCameraWorld& world = World();
    // Points from the opponent to the player. X therefore lies 1 beyond the player and Y 1 beyond
    // the opponent: on level ground, focus points 4 apart give framing points 6 apart.
    const Vector u = CombatShotNormalized(GetFocusPoint(player, true) - GetFocusPoint(opponent, true));
    m_vX = GetFocusPoint(player, false) + u;
    m_vY = GetFocusPoint(opponent, false) - u;
    // The lower of the two heads sets the lift; an opponent that is no creature leaves only the
    // player's.
    m_fLiftOffset = world.IsCreature(opponent)
                        ? std::min(world.GetHeadBoneHeight(player), world.GetHeadBoneHeight(opponent))
                        : world.GetHeadBoneHeight(player);
    m_pCamera->m_bShotMoved = 1;
}

void CCombatCameraShot::TwoCombatantShot()
{
    const ICombatCameraWorld& world = World();
    CBehaviorCombatCamera& camera = *m_pCamera;
    const uint32_t p = PlayerId();
    if (p == kInvalidObjectId)
        return;
    const uint32_t o = OpponentId();
    // Cleared each frame and set again only if a framing point moves below.
    camera.m_bShotMoved = 0;
    // Kept for PlayerShot, which needs a direction once the opponent is dying.
    m_vLastOpponentFocus = GetFocusPoint(o, true);
    if (camera.m_bFirstFrame != 0 && world.IsCreature(p))
        InitFramingPoints(p, o);

    const bool tooClose = camera.m_bTooClose != 0;
    const Vector playerFocus = GetFocusPoint(p, false);
    const Vector facing = world.GetOrientationVector(p);
    // X is on a leash: it stays put until its target is further away than this limit, so small
    // movements of the player do not move the shot. Too close, the target lies in front of the
    // player, and outside a combat move the leash shortens to 0.0625.
    float nearLimit = 0.5625f;
    Vector near;
    if (tooClose)
    {
        near = playerFocus + facing * 0.4f;
        if (!camera.IsInCombatMove(p))
            nearLimit = 0.0625f;
    }
    else
        near = playerFocus + CombatShotNormalized(playerFocus - m_vY) * 0.5f;
    const float t = Vector::Length(near - m_vX);
    // The small margin matters because a pull leaves X right at the limit, where rounding alone
    // could otherwise count as another move.
    if (t > nearLimit + 0.0001f)
    {
        Vector across;
        Vector::Cross(across, Vector{0.0f, 0.0f, 1.0f}, Vector{facing.x, facing.y, 0.0f});
        // Target angles of exactly -1 and 1 select a side: X jumps to 0.2 beside its target,
        // without the leash. Otherwise it moves only by the excess, so a distance of 1.0 with the
        // limit 0.5625 moves it by 0.4375.
        if (tooClose && camera.m_fTargetAngle == -1.0f)
            m_vX = near - across * 0.2f;
        else if (tooClose && camera.m_fTargetAngle == 1.0f)
            m_vX = near + across * 0.2f;
        else
            m_vX = m_vX + CombatShotNormalized(near - m_vX) * (t - nearLimit);
        camera.m_bShotMoved = 1;
    }
    const Vector q = GetFocusPoint(o, true);
    const float gap = Vector::Length(q - m_vY);
    // The same leash for Y, which follows the opponent's focus point at ground height.
    if (gap > 0.5626f)
    {
        m_vY = m_vY + CombatShotNormalized(q - m_vY) * (gap - 0.5625f);
        camera.m_bShotMoved = 1;
    }
    // Built before the lift changes, so that P2 is still without lift when its ground clearance is
    // tested further down.
    BuildShot();

    // The lift follows the fighters' head height, a little at a time.
    float deadZone = 0.3f;
    // Starting from the present lift means a missing halo node gives no difference and so no
    // movement.
    float h = m_fLiftOffset;
    if (world.IsCreature(p) && world.IsCreature(o))
    {
        if (world.HasBodyModel(p) && world.HasBodyModel(o))
        {
            // Too close, only the player's own height matters; otherwise the one with the higher
            // head decides.
            if (tooClose)
            {
                deadZone = 0.1f;
                HaloHeight(p, h);
            }
            else
                HaloHeight(world.GetHeadBoneHeight(p) > world.GetHeadBoneHeight(o) ? p : o, h);
        }
    }
    else
    {
        HaloHeight(p, h);
        if (tooClose)
            deadZone = 0.1f;
    }
    const bool mismatch = HasHeightMismatch();
    if (camera.m_fCameraDistance <= 2.0f || (m_fLiftOffset - h > 0.5f && mismatch))
    {
        if ((camera.m_bPulledIn != 0 || tooClose) && camera.m_bFixedAngle == 0)
        {
            // Near a wall or in a violent move the lift is held down to about the player's size: a
            // radius of 0.5 gives 1.3. The min with the present lift means this can lower the lift
            // but not raise it.
            float limit = world.GetPersonalRadius(p) + 0.8f;
            if (mismatch && (world.HasStatus(p, CBehaviorCombatCamera::kStatusLunge) || world.IsMoving(p)))
                limit += 0.5f;
            if (h < limit || world.HasStatus(p, CBehaviorCombatCamera::kStatusLunge) ||
                world.HasStatus(p, CBehaviorCombatCamera::kStatusHurled) ||
                world.HasStatus(p, CBehaviorCombatCamera::kStatusForcedMove))
                h = std::min(m_fLiftOffset, limit);
        }
    }
    h = std::min(h, 2.5f);
    // Differences inside the dead zone are ignored, larger ones limited to 0.15. A lift of 1.6
    // with a wanted 2.2 gives h = 1.75, and the quarter step at the end makes it 1.6375.
    const float delta = h - m_fLiftOffset;
    if (delta > deadZone)
        h = m_fLiftOffset + std::min(delta, 0.15f);
    else if (delta < -deadZone)
    {
        const bool closeIn =
            tooClose && (camera.m_fCameraDistance < 1.0f ||
                         world.HasStatusWithParam(p, CBehaviorCombatCamera::kStatusLunge, 1));
        // The ground is looked up only when close in; the constant sends the other cases to the
        // limited drop.
        const float ground = closeIn ? world.GetHeightAtPoint(m_vP2) : kNoWalkmesh;
        if (closeIn && ground != kNoWalkmesh)
        {
            // Close in, the lift may drop at once, but never so far that P2 sinks within 0.3 of the ground.
            if (m_vP2.z + h < ground + 0.3f)
                h = std::min(m_fLiftOffset, ground + 0.3f - m_vP2.z);
        }
        else
            h = m_fLiftOffset + std::max(delta, -0.15f);
    }
    else
        h = m_fLiftOffset;
    // Even a drop let through in full above is spread over frames here, as only a quarter of it is
    // taken each time.
    m_fLiftOffset += (h - m_fLiftOffset) * 0.25f;
    EndShot();
}

void CCombatCameraShot::PlayerShot(uint32_t id)
{
    const ICombatCameraWorld& world = World();
    if (id == kInvalidObjectId || !world.Exists(id) || !world.HasBodyModel(id))
        return;
    // Uses the remembered opponent position, so the shot holds its direction without a living
    // opponent.
    const Vector u = CombatShotNormalized(m_vLastOpponentFocus - GetFocusPoint(id, true));
    m_vX = GetFocusPoint(id, false);
    m_vY = m_vX + u * 2.0f;
    m_pCamera->m_bShotMoved = 1;
    float h = 0.0f;
    // The lift rises to the halo at once but sinks by only 0.05 a frame, and only while it is more
    // than 0.5 too high: with the halo at 1.8, a lift of 2.4 becomes 2.35. Without the node h is 0
    // and would not be a height, hence the test.
    if (HaloHeight(id, h))
    {
        if (h > m_fLiftOffset)
            m_fLiftOffset = h;
        if (h < m_fLiftOffset - 0.5f)
            m_fLiftOffset -= 0.05f;
    }
    BuildShot();
    EndShot();
}

void CCombatCameraShot::SingleObjectShot(uint32_t id)
{
    const ICombatCameraWorld& world = World();
    if (id == kInvalidObjectId || !world.Exists(id) || !world.HasBodyModel(id))
        return;
    Vector w;
    Quaternion::GetYAxis(world.GetModelOrientation(id), w);
    w = CombatShotNormalized(w);
    const Vector focus = GetFocusPoint(id, false);
    const Vector target = GetFocusPoint(id, true) + w * 5.0f;
    // Has to be taken before X is overwritten, as it measures how far the object moved since X was
    // last set. Standing still gives 0 and Y rests; a move of 0.04 brings Y 4 percent closer to
    // its target, and larger moves at most 10 percent.
    const float k = std::min(Vector::Length(m_vX - focus), 0.1f);
    m_vX = focus;
    m_vY = m_vY + (target - m_vY) * k;
    m_pCamera->m_bShotMoved = 1;
    if (world.IsCreature(id))
    {
        // Same rise and slow fall as in PlayerShot, but measured by the head bone.
        const float h = world.GetHeadBoneHeight(id);
        if (h > m_fLiftOffset)
            m_fLiftOffset = h;
        if (h < m_fLiftOffset - 0.5f)
            m_fLiftOffset -= 0.05f;
    }
    BuildShot();
    EndShot();
}

void CCombatCameraShot::BuildShot()
{
    const ICombatCameraWorld& world = World();
    CBehaviorCombatCamera& camera = *m_pCamera;
    Vector old[4] = {m_vP1, m_vP2, m_vP3, m_vP4};
    // Only P2 and P3 carry the lift from the last EndShot. Left in, it would be blended and then
    // added again.
    old[1].z -= m_fAppliedLift;
    old[2].z -= m_fAppliedLift;
    m_fAppliedLift = 0.0f;

    float a = camera.m_fCurrentAngle;
    // The sign of the angle chooses the side. Zero or less swaps the ends and adds 180, so -60 is
    // built as 120 with Y's pair first.
    if (a > 0.0f)
    {
        m_vP1 = m_vP2 = m_vX;
        m_vP3 = m_vP4 = m_vY;
        m_nOrder = 1;
    }
    else
    {
        a += 180.0f;
        m_vP1 = m_vP2 = m_vY;
        m_vP3 = m_vP4 = m_vX;
        m_nOrder = 0;
    }
    const Vector v = m_vY - m_vX;
    const Vector l1 = RotateXY(v, a);
    const Vector l2 = RotateXY(-v, -90.0f);
    Vector corner = m_vY;
    // The corner is where the line from Y at the angle meets the line through X square to X-Y.
    // With X and Y 4 apart, an angle of 45 puts it 4 beside X, and -45 puts it 4 to the other
    // side. At 90 the lines are parallel and Y's pair stays on Y.
    if (LineIntersect2D(m_vY, l1, m_vX, l2, corner))
    {
        const uint32_t player = PlayerId();
        const uint32_t opponent = OpponentId();
        if (std::fabs(camera.m_fCurrentAngle) != 1.0f && CombatantExists(player) && CombatantExists(opponent))
        {
            const float playerZ = world.GetPosition(player).z;
            const float opponentZ = world.GetPosition(opponent).z;
            // The corner takes the height of whoever stands higher, but the player's during a
            // lunge with parameter 1, even when the opponent is above.
            corner.z = playerZ > opponentZ ||
                               world.HasStatusWithParam(player, CBehaviorCombatCamera::kStatusLunge, 1)
                           ? playerZ
                           : opponentZ;
        }
        else
        {
            const float ground = world.GetHeightAtPoint(corner);
            // Ground more than 1.5 above or below the first combatant is ignored, so a ledge or
            // pit beside the fight does not tilt the shot.
            if (ground != kNoWalkmesh && CombatantExists(m_nFirst) &&
                std::fabs(ground - world.GetPosition(m_nFirst).z) <= 1.5f)
                corner.z = ground;
        }
        // The corner replaces the pair built from Y; the pair built from X is kept.
        if (m_nOrder == 0)
            m_vP1 = m_vP2 = corner;
        else
            m_vP3 = m_vP4 = corner;
    }

    // The first frame has no meaningful old points, so the new ones stand unblended and a pending
    // quick reframe is dropped.
    if (camera.m_bFirstFrame != 0)
    {
        m_bQuickReframe = 0;
        m_nReframeCounter = 0;
        return;
    }
    float rateX = 0.5f;
    float rateOther = 0.5f;
    // Called before the blending, so that it can compare the old end points with the full,
    // unblended new ones.
    GetBlendRates(old[0], old[3], rateX, rateOther);
    Vector* points[4] = {&m_vP1, &m_vP2, &m_vP3, &m_vP4};
    for (int i = 0; i < 4; ++i)
    {
        // Order 1 built P1 and P2 from X; order 0 built P3 and P4 from it.
        const bool fromX = m_nOrder == 1 ? i < 2 : i >= 2;
        const float rate = fromX ? rateX : rateOther;
        *points[i] = old[i] + (*points[i] - old[i]) * rate;
    }
}

void CCombatCameraShot::GetBlendRates(const Vector& oldP1, const Vector& oldP4, float& rateX,
                                      float& rateOther)
{
    const ICombatCameraWorld& world = World();
    const CBehaviorCombatCamera& camera = *m_pCamera;
    rateX = 0.5f;
    rateOther = 0.5f;
    if (!CombatantExists(m_nFirst) || !CombatantExists(m_nSecond))
        return;
    const uint32_t player = PlayerId();
    // Under manual control or in a combat pause the points follow at once, since smoothing would
    // make the view lag behind.
    if (camera.m_bManualOrbit != 0 || world.IsCombatPause())
    {
        rateX = 1.0f;
        rateOther = 1.0f;
    }
    else if (m_nPlayerShot != 0)
        rateOther = 0.05f;
    else if (m_bQuickReframe != 0)
    {
        // Tells whether an end still has more than 0.05 to go. The reframe ends when both have
        // arrived or the counter runs out, whichever is first.
        const bool moving = Vector::Length(oldP1 - m_vP1) > 0.05f || Vector::Length(oldP4 - m_vP4) > 0.05f;
        if (moving && m_nReframeCounter > 0)
        {
            rateOther = 0.1f;
            --m_nReframeCounter;
        }
        else
        {
            m_bQuickReframe = 0;
            m_nReframeCounter = 0;
        }
        // During a lunge X keeps the rate 0.5, so that the player's end keeps up while the other
        // end eases over.
        if (!world.HasStatus(player, CBehaviorCombatCamera::kStatusLunge))
            rateX = rateOther;
    }
    else
    {
        float rate = 0.25f;
        // The fast rate comes first because these moves may also count as combat moves, which are
        // otherwise followed slowly at 0.05. A move that is ending goes back to 0.25, unless the
        // camera is too close.
        if (world.HasStatusWithParam(player, CBehaviorCombatCamera::kStatusLunge, 1) ||
            world.HasStatus(player, CBehaviorCombatCamera::kStatusForcedMove))
            rate = 0.5f;
        else if (camera.IsInCombatMove(player))
            rate =
                !world.HasStatus(player, CBehaviorCombatCamera::kStatusMoveEnding) || camera.m_bTooClose != 0
                    ? 0.05f
                    : 0.25f;
        rateX = rate;
        rateOther = rate;
    }
    // With the ends less than 1 apart, different rates could noticeably turn the short line
    // between them, so both use X's rate.
    if (Vector::Length(m_vP1 - m_vP4) < 1.0f)
        rateOther = rateX;
}

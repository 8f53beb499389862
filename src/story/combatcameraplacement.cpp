// The combat camera's placement: in front of walls and placeables, between the ground and the room's
// maximum height, and the fading of what blocks the view.
#include "story/combatcamera.h"

#include "scene/camera.h"

#include <algorithm>
#include <cmath>

namespace
{

// Compared exactly with what GetHeightAtPoint answers. A match means there is no usable ground at
// that point, so test for it before treating the answer as a height. combatcamerashot.cpp has its
// own constant for this, and the two must agree.
constexpr float kPlacementNoWalkmesh = -9.0f;

// Height is left out, so a camera hanging high above a creature still counts as near it.
float CombatPlaceFlatDistance(const Vector& a, const Vector& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

} // namespace

// Pulls the wanted position towards the look point when something blocks it, settles whether the
// camera is too close to the player, and corrects the height last. The too-close flag outlives the
// call: TwoCombatantShot, GetBlendRates and FadeCreatures read it.
Vector CBehaviorCombatCamera::ResolvePosition(const Vector& candidate, const Vector& lookPoint)
{
    ICombatCameraWorld& world = World();
    if (!CombatantExists(m_nFirst) && !CombatantExists(m_nSecond))
        return candidate;
    // Pulled in and too close describe this placement only.
    m_bPulledIn = 0;
    m_bTooClose = 0;
    // Has to be set before TestPlacement, whose placeable and walk mesh tests both use this
    // radius.
    m_fSightRadius = 0.35f;
    const Vector none{kNoPosition, kNoPosition, kNoPosition};
    // The player combatant: the first one that answers as the player.
    uint32_t player = kInvalidObjectId;
    if (CombatantExists(m_nFirst) && world.IsPlayer(m_nFirst))
        player = m_nFirst;
    else if (CombatantExists(m_nSecond) && world.IsPlayer(m_nSecond))
        player = m_nSecond;
    Vector hit = candidate;
    const int32_t result = TestPlacement(lookPoint, candidate, hit);
    Vector p = candidate;
    if (result != 0)
    {
        Vector away = candidate - lookPoint;
        Vector::Normalize(away);
        // The camera moves back by its distance to the hit, plus 0.2 in front of a placeable. With
        // the candidate 8 from the look point and a hit on that line at 5, a wall leaves it at 5
        // and a placeable at 4.8.
        const float e = Vector::Length(hit - candidate) + (result == 2 ? 0.2f : 0.0f);
        p = candidate - away * e;
        m_bPulledIn = 1;
        if (player != kInvalidObjectId &&
            CombatPlaceFlatDistance(world.GetPosition(player), p) < m_fPersonalCircle)
        {
            m_vClosePosition = p;
            m_bTooClose = 1;
        }
        else
            m_vClosePosition = none;
    }
    else if (m_fOrbitRamp == 1.0f)
    {
        // A clear view alone does not end the close state while the orbit ramp is full. As long as
        // the player's focus point stays within the personal circle of the remembered position,
        // both flags are set again, though p remains the unpulled candidate. Once the player has
        // moved off, the position is forgotten.
        if (player != kInvalidObjectId && m_vClosePosition.x != kNoPosition &&
            CombatPlaceFlatDistance(m_vClosePosition, m_pShot->GetFocusPoint(player, false)) <
                m_fPersonalCircle)
        {
            m_bPulledIn = 1;
            m_bTooClose = 1;
        }
        else
            m_vClosePosition = none;
    }
    else
        m_vClosePosition = none;

    // Measured under the pulled-in point, which may lie over other ground than the candidate does.
    const float ground = world.GetHeightAtPoint(p);
    if (ground == kPlacementNoWalkmesh)
        p.z = candidate.z;
    else if (ground > p.z)
        p.z = ground;
    else if (p.z > ground + 6.0f)
        p.z = candidate.z;
    // Comes last so that the limits around the combatants apply to whichever height was chosen
    // above.
    p.z = ClampHeight(p);
    return p;
}

int32_t CBehaviorCombatCamera::TestPlacement(const Vector& lookPoint, const Vector& candidate, Vector& hit)
{
    // Runs first because it also refreshes the occluder marks and moves the placeables' fade on by
    // one step; a second call in a frame would fade them twice as fast. A placeable in the way
    // wins, and the walk mesh is then not tested.
    if (TestSightLines(candidate, hit) == 2)
        return 2;
    if (!World().HasArea())
        return 0;
    return World().HitTestWalkmesh(lookPoint, candidate, m_fSightRadius, hit) ? 1 : 0;
}

int32_t CBehaviorCombatCamera::TestSightLines(const Vector& candidate, Vector& hit)
{
    ICombatCameraWorld& world = World();
    world.ClearOccluderMarks();
    if (!world.HasArea())
        return 0;
    bool blocked = false;
    const bool firstIsPlayer = CombatantExists(m_nFirst) && world.IsPlayer(m_nFirst);
    // Both lines are tested even if the first is blocked, so that occluders of either combatant
    // get marked. A combatant that is itself a placeable is skipped, as its line would start
    // inside the kind of object being tested for.
    for (const uint32_t id : {m_nFirst, m_nSecond})
    {
        if (!CombatantExists(id) || world.IsPlaceable(id))
            continue;
        // The hit test stands before firstIsPlayer so that it runs whatever the order of the
        // combatants. A hit counts as blocking only when the player is the first one.
        if (world.HitTestPlaceables(m_pShot->GetFocusPoint(id, false), candidate, m_fSightRadius, true,
                                    nullptr) &&
            firstIsPlayer)
            blocked = true;
    }
    // Called after both lines have left their marks, and even when nothing blocks, since it also
    // brings cleared placeables back.
    const bool fading = FadePlaceables();
    // While a marked placeable can be faded the camera stays where it is. Only a block that leaves
    // nothing marked leads to this last test, which supplies the hit to pull back to.
    if (blocked && !fading &&
        world.HitTestPlaceables(m_vLastLookPoint, candidate, m_fSightRadius, false, &hit))
        return 2;
    return 0;
}

// Answers whether any placeable is marked, not whether an opacity changed. One already at the
// floor still counts, which keeps the camera from being pulled in once the fade is finished.
bool CBehaviorCombatCamera::FadePlaceables()
{
    ICombatCameraWorld& world = World();
    std::vector<CCombatCameraPlaceable> placeables;
    world.GetPlaceables(placeables);
    bool anyMarked = false;
    for (const CCombatCameraPlaceable& placeable : placeables)
    {
        float opacity = placeable.m_fOpacity;
        if (placeable.m_bMarked)
        {
            anyMarked = true;
            // Without this test a placeable whose own opacity is below the floor would be raised
            // to 0.25 by the max. From 1.0 the floor is reached in 15 steps.
            if (opacity > kPlaceableFadeFloor)
                opacity = std::max(opacity - kFadeStep, kPlaceableFadeFloor);
        }
        else if (opacity < placeable.m_fBaseOpacity)
            opacity = std::min(opacity + kFadeStep, placeable.m_fBaseOpacity);
        if (opacity != placeable.m_fOpacity)
            world.SetModelOpacity(placeable.m_nId, opacity);
    }
    return anyMarked;
}

bool CBehaviorCombatCamera::FadeCreatures(const Vector& cameraPosition)
{
    ICombatCameraWorld& world = World();
    std::vector<uint32_t> participants;
    world.GetCombatParticipants(true, participants);
    const uint32_t player = PlayerId();
    const uint32_t target = player != kInvalidObjectId ? world.GetCurrentTarget(player) : kInvalidObjectId;
    bool fading = false;
    for (const uint32_t id : participants)
    {
        // Creatures whose own opacity is not 1 are left alone, because the code below would drive
        // them towards full opacity.
        if (!world.Exists(id) || !world.HasBodyModel(id) || world.GetOwnOpacity(id) != 1.0f)
            continue;
        const float radius = world.GetPersonalRadius(id);
        const bool large = radius >= 1.0f || world.IsNeutralFaction(id);
        const bool candidate = large && !world.IsDeadOrDying(id) && world.IsActive(id);
        const float opacity = world.GetModelOpacity(id);
        // The player's current target stays opaque while the camera is too close. A large creature
        // that stops qualifying returns to 1 at once, without steps; small ones are not touched.
        if (!candidate || (id == target && m_bTooClose != 0))
        {
            if (large && opacity != 1.0f)
                world.SetModelOpacity(id, 1.0f);
            continue;
        }
        float next = opacity;
        // With a radius of 1.2 the fade starts once the camera is within 3.2, and eight steps
        // bring the creature from 1.0 to the floor of 0.6.
        if (CombatPlaceFlatDistance(cameraPosition, world.GetPosition(id)) < radius + 2.0f)
        {
            next -= kFadeStep;
            fading = true;
        }
        else
            next += kFadeStep;
        next = std::clamp(next, kCreatureFadeFloor, 1.0f);
        if (next != opacity)
            world.SetModelOpacity(id, next);
    }
    return fading;
}

// The limits hang on the ground under the first existing combatant, not under the camera. With
// that ground at 2 and a maximum of 3, a height of 6 becomes 5, 0.5 becomes 2, and 1.5 stays
// because up to 1 below the ground is tolerated.
float CBehaviorCombatCamera::ClampHeight(const Vector& point) const
{
    const ICombatCameraWorld& world = World();
    uint32_t anchor = kInvalidObjectId;
    if (CombatantExists(m_nFirst))
        anchor = m_nFirst;
    else if (CombatantExists(m_nSecond))
        anchor = m_nSecond;
    if (anchor == kInvalidObjectId)
        return point.z;
    const float ground = world.GetHeightAtPoint(world.GetPosition(anchor));
    if (ground == kPlacementNoWalkmesh)
        return point.z;
    if (point.z < ground - 1.0f)
        return ground;
    if (point.z > ground + m_fMaxHeight)
        return ground + m_fMaxHeight;
    return point.z;
}

// Sets opacities directly instead of stepping them, so nothing depends on further frames of the
// combat camera.
void CBehaviorCombatCamera::RestoreFadedObjects()
{
    ICombatCameraWorld& world = World();
    world.ClearOccluderMarks();
    std::vector<CCombatCameraPlaceable> placeables;
    world.GetPlaceables(placeables);
    for (const CCombatCameraPlaceable& placeable : placeables)
        world.SetModelOpacity(placeable.m_nId, placeable.m_fBaseOpacity);
    std::vector<uint32_t> participants;
    world.GetCombatParticipants(false, participants);
    for (const uint32_t id : participants)
    {
        if (!world.Exists(id) || !world.IsActive(id) || world.IsDeadOrDying(id) || !world.HasBodyModel(id) ||
            world.GetOwnOpacity(id) != 1.0f)
            continue;
        // The same size and faction test as in FadeCreatures, so that only creatures it may have
        // faded are reset.
        if ((world.GetPersonalRadius(id) >= 1.0f || world.IsNeutralFaction(id)) &&
            world.GetModelOpacity(id) < 1.0f)
            world.SetModelOpacity(id, 1.0f);
    }
}

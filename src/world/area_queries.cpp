// The area's spatial queries: rooms at a point, ground heights, segment tests against walk meshes,
// placeables, creatures and trigger fences, standing tests, free points, clearing a path, and the
// triggers at a point or along a segment.
#include "world/area.h"

#include "base/geometry.h"
#include "creatures/creature.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/objectstorage.h"
#include "world/artplaceable.h"
#include "world/trigger.h"

#include <cmath>

namespace
{
// A creature with this flag is skipped as an obstacle by HitTestCreatures, and as a mover it is
// not tested against creatures by HitTest.
constexpr uint32_t kFlagNoCollision = 0x40;
// A creature with this status is never blocked by the combined test.
constexpr int kStatusPassThrough = 47;
// The least step of the free-point searches: a mover without a radius would otherwise never advance.
constexpr float kLeastSearchStep = 0.1f;
// The material slot of faces without the walk bit (walls, water): what a creature's movement tests.
constexpr int32_t kMaterialSlotNotWalkable = 1;

// Together with ProbeBottom this gives a vertical line centred on the point, so a floor is found
// whether it lies above or below the given z, up to kRoomRayReach away.
Vector ProbeTop(const Vector& p)
{
    return {p.x, p.y, p.z + CArea::kRoomRayReach};
}

Vector ProbeBottom(const Vector& p)
{
    return {p.x, p.y, p.z - CArea::kRoomRayReach};
}

bool IsDeadOrDying(const CCreature* creature)
{
    return creature->HasStatus(CCreature::kStatusDead) || creature->HasStatus(CCreature::kStatusDying);
}

// Status 27 with any parameter but 2 lets a creature pass through others (and be passed through).
constexpr int kStatusSlipThrough = 27;
constexpr int kSlipThroughBlockingParameter = 2;
bool SlipsThrough(const CCreature* creature)
{
    return creature != nullptr && creature->HasStatus(kStatusSlipThrough) &&
           !creature->HasStatusWithParam(kStatusSlipThrough, kSlipThroughBlockingParameter);
}

// In combat mode a slipping creature is blocked by no creature.
bool SlipsThroughInCombat(const CCreature* creature)
{
    return creature != nullptr && creature->m_bInCombat != 0 && SlipsThrough(creature);
}

// Sweeps a moving circle of radius r0 (x-y only) against one creature; false when it is not met.
bool SweepAgainst(const Vector& from, const Vector& d, float r0, CCreature* creature, float* pFraction)
{
    // Solves for the fraction t of the move at which the centres are exactly the two radii apart.
    // Starting 5 units away, moving 10 units straight at the creature with a combined radius of 1,
    // a is 100, b is -100 and e is 24; the roots are 0.4 and 0.6, and the lower one is the first
    // contact.
    Vector c = from - creature->GetPosition();
    c.z = 0.0f;
    const float radius = r0 + creature->GetPersonalRadius();
    const float a = d.x * d.x + d.y * d.y;
    const float b = 2.0f * (d.x * c.x + d.y * c.y);
    const float e = c.x * c.x + c.y * c.y - radius * radius;
    // The circles already overlap at the start, so the contact is at fraction 0 whatever the
    // direction of the move.
    if (e <= 0.0f)
    {
        *pFraction = 0.0f;
        return true;
    }
    // Without movement in x-y the equation is no longer quadratic, and only the overlap handled
    // above can count as a hit.
    return a != 0.0f && SolveLowestRoot(a, b, e, 1.01f, pFraction);
}
// The standing height tested for a creature stepping out of a path.
constexpr float kCreatureStandingHeight = 1.8f;
// The action group that hands out a new group for the step.
constexpr int16_t kNewActionGroup = -1;
// Actions during which a creature is not asked to step out of a path: the moves that already carry it
// somewhere.
constexpr int32_t kBusyActions[] = {5, 14, 26};

bool IsBusyMoving(CCreature& creature)
{
    CGameObject_AI* ai = creature.GetAI();
    // A creature without an AI gets action 0, which is not in the list, so it counts as not busy.
    const int32_t action = ai != nullptr ? ai->GetCurrentAction() : 0;
    for (int32_t busy : kBusyActions)
    {
        if (action == busy)
            return true;
    }
    return false;
}

// Calls visit(trigger) for every live trigger whose outline box, widened by `margin`, overlaps the x-y
// box of the segment (no box test with a negative margin).
template <class Visit> void ForEachTriggerNear(const Vector& from, const Vector& to, float margin, Visit visit)
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    if (storage == nullptr)
        return;
    const float minX = std::fmin(from.x, to.x) - margin, maxX = std::fmax(from.x, to.x) + margin;
    const float minY = std::fmin(from.y, to.y) - margin, maxY = std::fmax(from.y, to.y) + margin;
    uint32_t cursor = 0;
    for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypeTrigger, cursor); object != nullptr;
         object = storage->GetNextObjectOfType(kObjectTypeTrigger, cursor))
    {
        CTrigger* trigger = object->AsTrigger();
        if (trigger == nullptr || CObjectId::IsDeleted(trigger->GetObjectId()))
            continue;
        const CPolygon& outline = trigger->GetGeometry();
        // The comparisons are strict, so boxes that merely touch still overlap. This matters for
        // GetTriggersAtPoint, whose segment is a single point with a margin of 0.
        if (margin >= 0.0f && (outline.GetMaxX() < minX || outline.GetMinX() > maxX || outline.GetMaxY() < minY ||
                               outline.GetMinY() > maxY))
            continue;
        visit(*trigger);
    }
}

// Appends to `out` each element of `from` that `out` lacks.
void AppendMissing(const CTriggerIdList& from, CTriggerIdList& out)
{
    for (int32_t i = 0; i < from.GetCount(); ++i)
        out.AddUnique(from[i]);
}
} // namespace

// Returns the first room in list order, other than `skip`, whose mesh the vertical line through
// the point meets. The cheap x-y bounds check comes before the mesh test. What the caller put into
// *pHit, such as the face mask from GetHeightAtPoint, goes into the line test. The area keeps
// ownership of the returned room.
CRoom* CArea::GetRoomAtPoint(const Vector& point, CCollisionMeshHit* pHit, const CRoom* skip) const
{
    CCollisionMeshHit local;
    CCollisionMeshHit& hit = pHit != nullptr ? *pHit : local;
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
    {
        if (room.get() == skip || !room->BoundsContainXY(point.x, point.y))
            continue;
        if (room->LineTest(ProbeTop(point), ProbeBottom(point), hit))
            return room.get();
    }
    return nullptr;
}

// Unlike GetRoomAtPoint this tries the mesh of each room without a bounds check and gives the
// room's index, or -1 when no mesh is met.
int32_t CArea::GetRoomIndexAtPoint(const Vector& point) const
{
    for (size_t i = 0; i < m_aRooms.size(); ++i)
    {
        CCollisionMeshHit hit;
        if (m_aRooms[i]->LineTest(ProbeTop(point), ProbeBottom(point), hit))
            return int32_t(i);
    }
    return -1;
}

// Takes the ground height of the room at the point, then lets a higher placeable surface replace
// it. Returns kNoGroundHeight when there is no testable room, when no room is found, or when
// neither the ground nor a placeable qualifies. For the ground, `drive` takes precedence over
// `walk`; with both 0 the hit face is accepted whatever its kind.
float CArea::GetHeightAtPoint(float x, float y, float z, int32_t walk, int32_t drive) const
{
    float result = kNoGroundHeight;
    bool anyWalkMesh = false;
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
        anyWalkMesh = anyWalkMesh || room->IsLineTestable();
    if (!anyWalkMesh)
        return result;
    const CRoomWalkMesh probeMasks;
    const uint32_t mask = drive != 0 ? probeMasks.GetDrivableMask() : (walk != 0 ? probeMasks.GetWalkMask() : 0u);
    CCollisionMeshHit hit(mask);
    const Vector point{x, y, z};
    CRoom* room = GetRoomAtPoint(point, &hit, nullptr);
    if (room == nullptr)
        return result;
    // A face of the wrong kind leaves the result at kNoGroundHeight, but a placeable standing
    // there can still supply a height below.
    const CRoomWalkMesh* mesh = room->GetWalkMesh();
    if (drive != 0 ? mesh->IsFaceDrivable(hit.m_nFace) != 0
                   : (walk != 0 ? mesh->IsFaceWalkable(hit.m_nFace) != 0 : true))
        result = hit.m_fHitValue;
    // A placeable's top above the ground raises it.
    CWalkMeshHitTest placeableHit;
    placeableHit.m_nMaterialIndex = walk != 0 ? 0 : (drive != 0 ? 3 : 5);
    // The line runs from top to bottom and HitTestPlaceables keeps the hit nearest its start, so
    // the record holds the highest surface met.
    if (HitTestPlaceables(ProbeTop(point), ProbeBottom(point), 0.01f, &placeableHit, 0, kInvalidObjectId) == 0 &&
        placeableHit.m_vHitPoint.z > result)
        result = placeableHit.m_vHitPoint.z;
    return result;
}

// Returns 0 when a point was found and 1 when not, the same sense as the other hit tests here.
// *pOut is written only on success.
int CArea::GetNearestWalkmeshIntersection(const Vector& from, const Vector& to, Vector* pOut) const
{
    if (pOut == nullptr || m_aRooms.empty())
        return 1;
    // Distances are compared squared, so this start value limits hits to about 3162 units from
    // `from`.
    float best = 10000000.0f;
    int result = 1;
    for (const std::unique_ptr<CRoom>& room : m_aRooms)
    {
        Vector point;
        if (room->IntersectSegment(from, to, point) != 0)
            continue;
        const float d2 = Vector::LengthSquared(point - from);
        if (d2 < best)
        {
            best = d2;
            *pOut = point;
            result = 0;
        }
    }
    return result;
}

// Returns 0 when the moving circle meets a creature and 1 when the way is clear. With an output to
// fill it looks for the earliest contact; without one it stops at the first creature met, as any
// hit answers the question. A mover that is dead, dying or slipping through in combat meets
// nobody.
int CArea::HitTestCreatures(const Vector& from, const Vector& to, uint32_t moverId, uint32_t* pHitId,
                            CWalkMeshHitTest* pHit) const
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    CCreature* mover = storage != nullptr ? storage->GetCreatureById(moverId) : nullptr;
    if (mover != nullptr && (IsDeadOrDying(mover) || SlipsThroughInCombat(mover)))
        return 1;
    // The mover's own target does not block it while the target slips through.
    CGameObject* target = mover != nullptr ? mover->GetCurrentTarget() : nullptr;
    CCreature* targetCreature = target != nullptr ? target->AsCreature() : nullptr;
    const CCreature* slippingTarget = SlipsThrough(targetCreature) ? targetCreature : nullptr;
    const bool outputs = pHitId != nullptr || pHit != nullptr;
    const float r0 = mover != nullptr ? mover->GetPersonalRadius() : 0.0f;
    const Vector d = to - from;
    // Slightly more than the full move, so a contact right at the end point is not lost to
    // rounding.
    float best = 1.001f;
    CCreature* hitCreature = nullptr;
    // Keeps the creature with the lowest fraction. It returns true only for an overlap at the
    // start, which no other contact can beat, so the loop below can end there.
    auto consider = [&](CCreature* creature) {
        float fraction = 0.0f;
        if (!SweepAgainst(from, d, r0, creature, &fraction))
            return false;
        if (fraction < best)
        {
            best = fraction;
            hitCreature = creature;
        }
        return fraction == 0.0f;
    };
    if (storage != nullptr)
    {
        uint32_t cursor = 0;
        for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypeCreature, cursor); object != nullptr;
             object = storage->GetNextObjectOfType(kObjectTypeCreature, cursor))
        {
            CCreature* creature = object->AsCreature();
            if (creature == nullptr || creature == mover || IsDeadOrDying(creature) || !creature->IsActive() ||
                (creature->GetFlags() & kFlagNoCollision) != 0 || !creature->HasPositional() ||
                creature == slippingTarget)
                continue;
            const bool inside = consider(creature);
            if (hitCreature != nullptr && !outputs)
                return 0;
            if (inside)
                break;
        }
    }
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    // The player is tested apart from the storage loop and skipped when that loop has already
    // found an overlap at the start, since nothing could come earlier.
    if (best > 0.0f && player != nullptr && static_cast<CCreature*>(player) != mover && player->HasPositional() &&
        static_cast<const CCreature*>(player) != slippingTarget)
    {
        consider(player);
        if (hitCreature != nullptr && !outputs)
            return 0;
    }
    if (hitCreature == nullptr)
        return 1;
    if (pHitId != nullptr)
        *pHitId = hitCreature->GetObjectId();
    if (pHit != nullptr)
    {
        const Vector centre = hitCreature->GetPosition();
        // The normal lies flat and points from the creature towards the start of the move. The hit
        // point is therefore on the creature's own rim on that side, at the creature's height, and
        // not at the mover's centre on contact.
        Vector normal = from - centre;
        normal.z = 0.0f;
        Vector::Normalize(normal);
        const Vector startOffset = from - centre;
        pHit->m_vNormal = normal;
        pHit->m_vHitPoint = centre + normal * hitCreature->GetPersonalRadius();
        pHit->m_vReferencePoint = centre;
        pHit->m_vStartPoint = from;
        pHit->m_bContact = 1;
        pHit->m_vSecondNormal = normal;
        const float distance = Vector::Length(startOffset) * best;
        pHit->m_fSquaredDistance = distance * distance;
        pHit->m_nHitObject = hitCreature->GetObjectId();
    }
    return 0;
}

// Returns 0 for a hit and 1 for none. Each placeable must pass a bounding sphere check and a box
// check before the costly sphere sweep. With pHit the hit nearest `from` is kept. A non-zero
// `flag` also marks the fading placeables on the way. *pHit stays unchanged when nothing is hit.
int CArea::HitTestPlaceables(const Vector& from, const Vector& to, float radius, CWalkMeshHitTest* pHit,
                             int32_t flag, uint32_t moverId) const
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    if (storage == nullptr)
        return 1;
    float best = 9999999.0f;
    bool anyHit = false;
    uint32_t cursor = 0;
    for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypePlaceable, cursor); object != nullptr;
         object = storage->GetNextObjectOfType(kObjectTypePlaceable, cursor))
    {
        CArtPlaceable* placeable = object->AsPlaceable();
        CCollisionMesh* mesh = placeable != nullptr ? placeable->m_pWalkMesh : nullptr;
        float radiusSquared = 0.0f;
        // A null placeable also gives a null mesh, so testing the mesh first guards the later use
        // of the placeable. The mover's own id is left out so that a placeable does not block
        // itself.
        if (mesh == nullptr || placeable->GetObjectId() == moverId || mesh->GetRadiusSquared(radiusSquared) == 0 ||
            std::sqrt(radiusSquared) <= 1e-6f)
            continue;
        // The mesh must take over the placeable's current position first; the centre and box
        // computed next would otherwise belong to wherever the mesh was last put.
        mesh->m_vPosition = placeable->GetPosition();
        Vector centre;
        mesh->GetCentre(centre);
        centre = mesh->LocalToWorld(centre);
        // The segment's line must pass near the mesh's bounding sphere.
        if (!SegmentNearPoint(from, to, centre, std::sqrt(radiusSquared) + radius + 0.1f) &&
            Vector::LengthSquared(to - from) >= 1e-9f)
            continue;
        Vector boxMin;
        Vector boxMax;
        mesh->GetWorldBoundingBox(boxMin, boxMax);
        // The corners are put in order on each axis, because the box test needs a true minimum and
        // maximum.
        Vector lo, hi;
        Vector::Min(lo, boxMin, boxMax);
        Vector::Max(hi, boxMin, boxMax);
        if (!SegmentMayTouchBox(from, to, radius, lo, hi))
            continue;
        // A new record for each placeable keeps one sweep's result from leaking into the next. The
        // caller's mask is converted into the material slot that the sweep uses.
        CWalkMeshHitTest record;
        if (pHit != nullptr)
            record.m_nMaterialIndex = WalkMeshMaterialFromMask(pHit->m_nMaterialIndex);
        // The height band covers both ends plus the radius and 0.2 of slack. From z 0 to z 1 with
        // radius 0.5 it runs from -0.7 to 1.7.
        const float low = std::fmin(from.z, to.z) - radius - 0.2f;
        const float high = std::fmax(from.z, to.z) + radius + 0.2f;
        if (mesh->SweepSphereInBox(from, to, low, high, radius, &record) != 0)
            continue;
        // Marking: every placeable in the way that may fade is marked, so the test goes on past the first.
        if (flag != 0 && placeable->m_bFadeAllowed != 0)
            placeable->m_bOccluderMark = 1;
        // With no record to fill, the first hit is the answer, unless marking is on; then the loop
        // must go on to reach the remaining placeables.
        if (pHit == nullptr)
        {
            if (flag == 0)
                return 0;
            anyHit = true;
            continue;
        }
        const float d2 = Vector::LengthSquared(record.m_vHitPoint - from);
        if (d2 < best)
        {
            best = d2;
            // Copying the record would replace the caller's mask with the converted slot. The mask
            // is put back because the next placeable converts it again.
            const int32_t materialIndex = pHit->m_nMaterialIndex;
            *pHit = record;
            pHit->m_nMaterialIndex = materialIndex;
            pHit->m_fSquaredDistance = d2;
            pHit->m_nHitObject = placeable->GetObjectId();
            anyHit = true;
        }
    }
    return anyHit ? 0 : 1;
}

// Collects rooms of the active area whose walk mesh box the segment hits. They come in room order,
// not in order along the segment, and the list stops at kMaxRoomsOnSegment. The box is only a
// coarse filter, so a listed room need not be touched by the segment.
std::vector<CRoom*> CRoom::FindRoomsOnSegment(const Vector& from, const Vector& to)
{
    std::vector<CRoom*> rooms;
    const CArea* area = GameObjectServices::GetActiveArea();
    for (int32_t i = 0; area != nullptr && i < area->GetRoomCount() && rooms.size() < kMaxRoomsOnSegment; ++i)
    {
        CRoom* room = area->GetRoom(i);
        Vector boxMin;
        Vector boxMax;
        if (room->IsWalkMeshRoom() && room->GetWalkMesh()->GetWorldBoundingBox(boxMin, boxMax) != 0 &&
            SegmentHitsBox(from, to, boxMin, boxMax) != 0)
            rooms.push_back(room);
    }
    return rooms;
}

// Combines the tests into one code: 1 for a clear way, -1 for the walk mesh or a missing end room,
// -3 for a creature, -4 for a placeable and -5 for a trigger. When several are hit, the hit point
// nearest `from` decides. A mover with the pass-through status returns 1 at once, and *pOut is
// then not written.
int CArea::HitTest(const Vector& from, const Vector& to, float radius, float height, const CWalkMeshHitTest* pTemplate,
                   uint32_t moverId, int32_t flag, CWalkMeshHitTest* pOut) const
{
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    CGameObject* moverObject = storage != nullptr ? storage->GetObjectById(moverId) : nullptr;
    CCreature* mover = moverObject != nullptr ? moverObject->AsCreature() : nullptr;
    if (mover != nullptr && mover->HasStatus(kStatusPassThrough))
        return 1;
    CWalkMeshHitTest fresh;
    const CWalkMeshHitTest& base = pTemplate != nullptr ? *pTemplate : fresh;
    // Each kind of obstacle gets its own copy of the template, so one test cannot disturb
    // another's input. The hit object and distance are reset to keep old results in the template
    // from being reported.
    CWalkMeshHitTest placeables = base, walk = base, creatures = base;
    for (CWalkMeshHitTest* record : {&placeables, &walk, &creatures})
    {
        record->m_nHitObject = kInvalidObjectId;
        record->m_fSquaredDistance = FLT_MAX;
    }
    // A radius of exactly 0 still tests placeables but not creatures; a negative radius turns off
    // both.
    const bool hitPlaceable = radius >= 0.0f && HitTestPlaceables(from, to, radius, &placeables, 0, moverId) == 0;
    // With no mover object creatures are tested. A mover that is not a creature skips them, and so
    // does one with the no-collision flag, a non-zero `flag` argument or the combat slip-through.
    const bool testCreatures = radius > 0.0f && (moverObject == nullptr ||
                                                 (mover != nullptr && (mover->GetFlags() & kFlagNoCollision) == 0 &&
                                                  flag == 0 && !SlipsThroughInCombat(mover)));
    const bool hitCreature = testCreatures && HitTestCreatures(from, to, moverId, nullptr, &creatures) == 0;
    CWalkMeshHitTest triggers = base;
    triggers.m_nHitObject = kInvalidObjectId;
    triggers.m_fSquaredDistance = FLT_MAX;
    // Trigger fences depend on who is moving, so they count only when the template asks for them
    // and the mover exists.
    const bool hitTrigger = pTemplate != nullptr && pTemplate->m_bTestTriggers != 0 && moverObject != nullptr &&
                            HitTestTriggers(from, to, moverId, &triggers) == 0;

    // The walk mesh: the end room first, then every walk-mesh room the segment enters.
    CCollisionMeshHit startHit;
    CCollisionMeshHit endHit;
    CRoom* startRoom = GetRoomAtPoint(from, &startHit, nullptr);
    CRoom* endRoom = GetRoomAtPoint(to, &endHit, nullptr);
    // A move that ends outside every room is blocked even if no wall was met on the way.
    bool blocked = endRoom == nullptr;
    if (!blocked)
    {
        // The height band follows the ground at both ends, not the z of the given points. Ground
        // at 0 and 1 with height 2 gives a band from -0.01 to 3.01. A start outside all rooms
        // borrows the height of the end.
        const float startZ = startRoom != nullptr ? startHit.m_fHitValue : endHit.m_fHitValue;
        const float low = std::fmin(startZ, endHit.m_fHitValue) - 0.01f;
        const float high = std::fmax(startZ, endHit.m_fHitValue) + height + 0.01f;
        walk.m_nMaterialIndex = pTemplate != nullptr ? pTemplate->m_nMaterialIndex : -1;
        if (endRoom->HitTest(from, to, low, high, radius, &walk) == 0)
        {
            blocked = true;
            walk.m_pRoom = endRoom;
        }
        for (CRoom* room : CRoom::FindRoomsOnSegment(from, to))
        {
            if (room == startRoom || room == endRoom)
                continue;
            if (room->HitTest(from, to, low, high, radius, &walk) == 0)
            {
                blocked = true;
                walk.m_pRoom = room;
                break;
            }
        }
    }
    // This is the answer when no record takes part below: a missing end room gives -1 with no
    // contact to describe.
    int code = blocked ? -1 : 1;
    float best = FLT_MAX;
    CWalkMeshHitTest result;
    // Ranks by the distance to the hit point rather than by the records' own distance fields. The
    // comparison is strict, so on a tie the kind taken first wins: placeable, walk mesh, creature,
    // trigger.
    auto take = [&](bool hit, const CWalkMeshHitTest& record, int kindCode) {
        if (!hit)
            return;
        const float d2 = Vector::LengthSquared(record.m_vHitPoint - from);
        if (d2 < best)
        {
            best = d2;
            result = record;
            code = kindCode;
        }
    };
    take(hitPlaceable, placeables, -4);
    // A block without a recorded contact has no meaningful hit point, so it must not enter the
    // ranking.
    take(blocked && walk.m_bHit != 0, walk, -1);
    take(hitCreature, creatures, -3);
    take(hitTrigger, triggers, -5);
    // On a clear way the caller gets an empty record that carries only the room at the end of the
    // move.
    if (pOut != nullptr)
    {
        *pOut = result;
        if (code == 1)
            pOut->m_pRoom = endRoom;
    }
    return code;
}

// Runs the tests in turn and returns 0 at the first that fails: the ground height, the room, the
// walk mesh, then creatures, placeables and the grid where asked for. A caller that already knows
// the room passes it to save the lookup. `point.z` should be the ground height, since the body is
// tested upwards from there.
int CArea::CanStandAt(const Vector& point, CGameObject* mover, float height, CRoom* room,
                      const CWalkMeshHitTest* pTemplate, int32_t testCreatures, int32_t testPlaceables,
                      int32_t testGrid) const
{
    if (point.z <= kNoGroundHeight)
        return 0;
    if (room == nullptr)
        room = GetRoomAtPoint(point, nullptr, nullptr);
    if (room == nullptr)
        return 0;
    const float radius = mover != nullptr ? mover->GetPersonalRadius() : 0.0f;
    CWalkMeshHitTest cylinder;
    cylinder.m_nMaterialIndex = pTemplate != nullptr ? WalkMeshMaterialFromMask(pTemplate->m_nMaterialIndex) : 6;
    // A move of no length tests the standing body itself, from 0.1 below the feet up to its
    // height.
    if (room->HitTest(point, point, point.z - 0.1f, point.z + height, radius, &cylinder) == 0)
        return 0;
    const uint32_t moverId = mover != nullptr ? mover->GetObjectId() : kInvalidObjectId;
    // For a move of no length only an overlap counts as a hit, and without outputs the first one
    // found ends the search.
    if (testCreatures != 0 && HitTestCreatures(point, point, moverId, nullptr, nullptr) == 0)
        return 0;
    if (testPlaceables != 0 && HitTestPlaceables(point, point, radius, nullptr, 0, moverId) == 0)
        return 0;
    // The player stands off the grid unless a jump asked for the grid too; a creature a cutscene places
    // without walking stands anywhere.
    const CCreature* creature = mover != nullptr ? mover->AsCreature() : nullptr;
    const bool isPlayer = mover != nullptr && mover->AsPlayerCreature() != nullptr;
    // With no mover there is no exemption, so the grid is tested.
    const bool gridExempt = isPlayer ? creature->m_bJumpHexTest == 0
                                     : creature != nullptr && creature->GetCutsceneWalkFlag() == 0;
    if (testGrid != 0 && !gridExempt)
    {
        const uint32_t cell = m_Grid.GetCellAtPosition(point.x, point.y, false);
        const uint8_t cost = m_Grid.GetCellByte(cell);
        if (cell == CGrid::kNoCell || cost == CGrid::kCostSearchBlocked || cost == CGrid::kCostBlocked)
            return 0;
    }
    return 1;
}

// Tries the point itself at ground height, then square rings around it that start 1 unit out and
// grow by the mover's radius. The first place that passes CanStandAt is taken, so the result is
// close but not necessarily the closest. `out` is written only on success. Returns 1 when a place
// was found, else 0.
int CArea::FindSafePointNear(float x, float y, float z, float searchRadius, CGameObject* mover, float height,
                             Vector& out, const CWalkMeshHitTest* pTemplate, int32_t testCreatures,
                             int32_t testPlaceables, int32_t testGrid) const
{
    CCollisionMeshHit hit;
    Vector point{x, y, z};
    if (CRoom* room = GetRoomAtPoint(point, &hit, nullptr))
    {
        point.z = hit.m_fHitValue;
        if (CanStandAt(point, mover, height, room, pTemplate, testCreatures, testPlaceables, testGrid) != 0)
        {
            out = point;
            return 1;
        }
    }
    // Written as a negated comparison so that NaN also ends the search here. A search radius of 1
    // or less tries just the point itself.
    if (!(searchRadius > 1.0f))
        return 0;
    float step = mover != nullptr ? mover->GetPersonalRadius() : 0.0f;
    if (!(step >= kLeastSearchStep))
        step = kLeastSearchStep;
    auto tryPoint = [&](float px, float py) {
        CRoom* room = GetRoomAtPoint({px, py, 0.0f}, nullptr, nullptr);
        if (room == nullptr)
            return false;
        const Vector candidate{px, py, room->GetHeightAtPoint(px, py, 0.0f, 0, 0)};
        if (CanStandAt(candidate, mover, height, room, pTemplate, testCreatures, testPlaceables, testGrid) == 0)
            return false;
        out = candidate;
        return true;
    };
    // With a step of 0.5 and a search radius of 3, the rings lie at 1, 1.5, 2 and 2.5; the search
    // radius itself is excluded.
    for (float t = 1.0f; t < searchRadius; t += step)
    {
        for (float px = x - t; px <= x + t; px += step)
        {
            if (tryPoint(px, y - t) || tryPoint(px, y + t))
                return 1;
        }
        for (float px : {x - t, x + t})
        {
            // The two rows above already cover the corners, so the sides start and end one step
            // inside them.
            for (float py = y - t + step; py <= y + t - step; py += step)
            {
                if (tryPoint(px, py))
                    return 1;
            }
        }
    }
    return 0;
}

// Tries `point + offset` first, then rows of places further along the offset's direction, and last
// a ring search around `point` without the offset. Each candidate is put on the ground of its room
// before CanStandAt judges it. The offset's z counts only for the first try.
int CArea::FindSafePointAtOffset(const Vector& point, const Vector& offset, float searchRadius, CGameObject* mover,
                                 float height, Vector& out, const CWalkMeshHitTest* pTemplate,
                                 int32_t testCreatures, int32_t testPlaceables, int32_t testGrid) const
{
    auto tryPoint = [&](const Vector& candidate) {
        CRoom* room = GetRoomAtPoint(candidate, nullptr, nullptr);
        if (room == nullptr)
            return false;
        const Vector standing{candidate.x, candidate.y,
                              room->GetHeightAtPoint(candidate.x, candidate.y, candidate.z, 0, 0)};
        if (CanStandAt(standing, mover, height, room, pTemplate, testCreatures, testPlaceables, testGrid) == 0)
            return false;
        out = standing;
        return true;
    };
    if (tryPoint(point + offset))
        return 1;
    Vector u{offset.x, offset.y, 0.0f};
    Vector::Normalize(u);
    // The offset's direction turned a quarter to the right: (0, 1) becomes (1, 0). The rows below
    // run along it.
    const Vector p{u.y, -u.x, 0.0f};
    float r = mover != nullptr ? mover->GetPersonalRadius() : 0.0f;
    if (!(r >= kLeastSearchStep))
        r = kLeastSearchStep;
    for (int32_t k = 1; float(k) * r < searchRadius; ++k)
    {
        // The ring number in whole units of the step, as the data's search counts it.
        const int32_t ring = int32_t((float(k) * r + 0.01f) / r);
        // A row has 2 * ring + 1 places and is walked from one side to the other, so ring 2 tries
        // five.
        for (int32_t i = -ring; i <= ring; ++i)
        {
            if (tryPoint(point + u * float(ring) + p * float(i)))
                return 1;
        }
    }
    return FindSafePointNear(point.x, point.y, point.z, searchRadius, mover, height, out, pTemplate, testCreatures,
                             testPlaceables, testGrid);
}

// Tries 16 directions around the mover, 22.5 degrees apart, and returns the allowed place with the
// highest weight. If no direction works, it returns `from`, so a caller can tell from an unchanged
// position that no step was found.
Vector CArea::FindMoveAwayPoint(const Vector& from, const Vector& other, float distance, float radius,
                                uint32_t moverId) const
{
    Vector v = other - from;
    v.z = 0.0f;
    Vector::Normalize(v);
    const float startDistance = Vector::Length(other - from);
    // Only faces that cannot be walked block the step (a creature's own walk material). Without a record
    // every walk-checked face counts, the floor under the mover too, and no step would ever pass.
    CWalkMeshHitTest walls;
    walls.m_nMaterialIndex = kMaterialSlotNotWalkable;
    // The end cell must exist and be unblocked on the grid, and the whole way there must be clear.
    // The grid check comes first because it is much cheaper than HitTest.
    auto allowed = [&](const Vector& candidate) {
        const uint32_t cell = m_Grid.GetCellAtPosition(candidate.x, candidate.y, false);
        const uint8_t cost = m_Grid.GetCellByte(cell);
        return cell != CGrid::kNoCell && cost != CGrid::kCostSearchBlocked && cost != CGrid::kCostBlocked &&
               HitTest(from, candidate, radius, 0.5f, &walls, moverId, 0) == 1;
    };
    // Direction 0 points at `other` and the following ones turn to the right, so the peak of 256
    // at index 4 is a step 90 degrees to the right. For v of (1, 0) that is (0, -1). The remaining
    // directions win mainly when the ones near the peak are closed.
    static constexpr float kWeights[16] = {1, 4, 16, 64, 256, 64, 16, 4, 1, 1, 1, 1, 1, 1, 1, 1};
    Vector best = from;
    float bestWeight = -1.0f;
    for (int32_t n = 0; n < 16; ++n)
    {
        const float a = float(n) * 0.3926991f;
        const Vector offset = Vector{v.x * std::cos(a) + v.y * std::sin(a), v.y * std::cos(a) - v.x * std::sin(a),
                                     0.0f} *
                              distance;
        Vector candidate = from + offset;
        // A step that would still end within `distance` of the other is doubled to get past it.
        if (Vector::Length(candidate - other) < distance)
            candidate = from + offset * 2.0f;
        bool accepted = allowed(candidate);
        if (!accepted)
        {
            // Halves the step from 1 down to 0.0078125, eight tries at most. The first factor
            // repeats the plain step, which matters when the doubled one was refused.
            for (float f = 1.0f; f >= 0.005f; f *= 0.5f)
            {
                const Vector shorter = from + offset * f;
                if (allowed(shorter))
                {
                    candidate = shorter;
                    // A shortened step counts only if it does not end closer to the other than the
                    // mover already is. The loop ends either way, as shorter steps are not tried
                    // after an allowed one.
                    accepted = Vector::Length(shorter - other) >= startDistance;
                    break;
                }
            }
        }
        if (!accepted)
            continue;
        const float weight = Vector::Length(candidate - other) * kWeights[n];
        // On equal weights the later direction wins. The start value of -1 lets the first accepted
        // place in, even at weight 0.
        if (weight >= bestWeight)
        {
            bestWeight = weight;
            best = candidate;
        }
    }
    return best;
}

// Returns 0 when the fence of a trigger bars the mover and 1 when none does. The permissions are
// asked first, so triggers that bar neither way cost no geometry test.
int CArea::HitTestTriggers(const Vector& from, const Vector& to, uint32_t moverId, CWalkMeshHitTest* pHit) const
{
    bool blocked = false;
    ForEachTriggerNear(from, to, 1.0f, [&](CTrigger& trigger) {
        const bool mayEnter = trigger.CanObjectEnter(moverId);
        const bool mayLeave = trigger.CanObjectLeave(moverId);
        if (mayEnter && mayLeave)
            return;
        Vector crossing;
        Vector normal;
        if (!trigger.GetGeometry().IntersectsSegment(from, to, &crossing, &normal))
            return;
        const bool startInside = trigger.GetGeometry().ContainsPoint(from);
        // The side the mover starts on picks the rule: from outside only the right to enter
        // counts, from inside only the right to leave. A mover that may leave but not enter is
        // therefore not held when it starts inside.
        if (!((!mayEnter && !startInside) || (!mayLeave && startInside)))
            return;
        blocked = true;
        if (pHit == nullptr)
            return;
        // The fence's normal faces the mover.
        if (Vector::Dot(normal, from - crossing) < 0.0f)
            normal = normal * -1.0f;
        pHit->m_bHit = 1;
        pHit->m_vHitPoint = crossing;
        pHit->m_vNormal = normal;
        pHit->m_vSecondNormal = normal;
        pHit->m_vStartPoint = from;
        pHit->m_fSquaredDistance = Vector::LengthSquared(crossing - from);
        pHit->m_nHitObject = trigger.GetObjectId();
    });
    return blocked ? 0 : 1;
}

// Asks idle creatures near the path to step aside by queueing a move for each. Returns 0 when
// nothing was attempted, during a cutscene for example, and 1 when the creatures were gone
// through, even if none of them moved.
int CArea::ClearPathOfCreatures(CGameObject* mover, const Vector& from, const Vector& to, float margin) const
{
    ICampaign* campaign = GameObjectServices::GetCampaign();
    CObjectStorage* storage = GameObjectServices::GetObjectStorage();
    if (campaign == nullptr || storage == nullptr || campaign->GetCutsceneDepth() > 0)
        return 0;
    // The path is kept level at the height of its start, so a difference in height between the
    // ends does not affect which point is nearest.
    const Vector end{to.x, to.y, from.z};
    uint32_t cursor = 0;
    for (CGameObject* object = storage->GetFirstObjectOfType(kObjectTypeCreature, cursor); object != nullptr;
         object = storage->GetNextObjectOfType(kObjectTypeCreature, cursor))
    {
        CCreature* creature = object->AsCreature();
        if (creature == nullptr || object == mover || !creature->IsActive() || creature->m_bInCombat != 0 ||
            !creature->HasPositional() || IsBusyMoving(*creature))
            continue;
        const Vector position = creature->GetPosition();
        Vector nearest;
        ClosestPointOnSegment(nearest, from, end, position);
        const float s2 = Vector::LengthSquared(position - nearest);
        const float radius = creature->GetPersonalRadius();
        // With radius 0.5 and margin 0.4, `wide` is 1.1 and `narrow` is 0.9. A creature 1.0 from
        // the path is asked to go out to 1.1. If that fails it stays, since it already stands
        // beyond 0.9.
        const float wide = radius + margin * 1.5f;
        if (wide * wide < s2)
            continue;
        // Pushed out to that distance from the path, on the side it stands.
        Vector away = position - nearest;
        away.z = 0.0f;
        Vector::Normalize(away);
        Vector target;
        // The search radius equals the creature's own radius, so no row of further places is
        // tried; only the offset point and the closing search around `nearest` remain.
        int found = FindSafePointAtOffset(nearest, away * wide, radius, creature, kCreatureStandingHeight, target,
                                          nullptr, 1, 1, 1);
        const float narrow = radius + margin;
        if (found == 0 && narrow * narrow >= s2)
            found = FindSafePointAtOffset(nearest, away * narrow, radius, creature, kCreatureStandingHeight, target,
                                          nullptr, 1, 1, 1);
        // Put at the front of the creature's actions, the step comes before what it already has
        // queued.
        if (found != 0)
            creature->AddPositionActionToFront(kNewActionGroup, target, kInvalidObjectId, 0, 0.0f, 0.0f, -1, -1);
    }
    return 1;
}

// ---- Triggers at a point and along a segment ------------------------------------------------------------------

bool GetTriggersAtPoint(const Vector& point, CTriggerIdList* pOut, bool add)
{
    bool any = false;
    ForEachTriggerNear(point, point, 0.0f, [&](CTrigger& trigger) {
        if (!trigger.IsActive() || !trigger.GetGeometry().ContainsPoint(point))
            return;
        any = true;
        if (add && pOut != nullptr)
            pOut->Add(trigger.GetObjectId());
    });
    return any;
}

// The counterpart of GetTriggersAtPoint for a move: it reports active triggers whose outline the
// segment meets, with the same rules for `add` and pOut.
bool GetTriggersOnSegment(const Vector& from, const Vector& to, CTriggerIdList* pOut, bool add)
{
    bool any = false;
    ForEachTriggerNear(from, to, 1.0f, [&](CTrigger& trigger) {
        if (!trigger.IsActive() || !trigger.GetGeometry().IntersectsSegment(from, to, nullptr, nullptr))
            return;
        any = true;
        if (add && pOut != nullptr)
            pOut->Add(trigger.GetObjectId());
    });
    return any;
}

// Compares the triggers at the point with those in `current`. On return `entered` holds the new
// ones and `current` the ones left behind, not the triggers at the point, so a caller that tracks
// its position must keep that list itself.
bool GetTriggerChangesAtPoint(const Vector& point, CTriggerIdList& current, CTriggerIdList& entered)
{
    CTriggerIdList here;
    GetTriggersAtPoint(point, &here, true);
    // This must run before `current` is overwritten below, as it needs the previous set.
    here.DifferenceInto(current, entered);
    CTriggerIdList left;
    current.DifferenceInto(here, left);
    current = left;
    return entered.GetCount() != 0 || current.GetCount() != 0;
}

// Sorts the triggers met by the move by whether they contain its start or its end. Those not
// containing the start go to listB, and the list built against the end goes to listA.
bool GetTriggerChangesAlongSegment(const Vector& from, const Vector& to, CTriggerIdList& listA, CTriggerIdList& listB)
{
    CTriggerIdList crossed;
    CTriggerIdList atStart;
    CTriggerIdList atEnd;
    GetTriggersOnSegment(from, to, &crossed, true);
    GetTriggersAtPoint(from, &atStart, true);
    GetTriggersAtPoint(to, &atEnd, true);
    CTriggerIdList notAtStart;
    crossed.DifferenceInto(atStart, notAtStart);
    CTriggerIdList both = notAtStart;
    crossed.DifferenceInto(atEnd, both);
    // The results are added to what the lists already hold, without duplicates. The return value
    // looks at the whole lists, so it is also true when one came in with entries.
    AppendMissing(notAtStart, listB);
    AppendMissing(both, listA);
    return listA.GetCount() != 0 || listB.GetCount() != 0;
}

/*
 * Turns a dialogue shot request into a camera pose that frames one character of a pair against the
 * other. PlayerDialogShot lets a request through only while a cutscene is running; DialogShot then
 * resolves the pair, has ChooseShotCodes fill in the codes left automatic, and builds the pose
 * from the line between the two characters, the side of that line the camera keeps, and the size
 * tables. IsLineOfSightClear then tests the view, and a blocked one may start a single nested
 * fallback shot. The pair, line, side, codes and pose stay in the camera object between calls, so
 * the result of a shot depends on the shots before it.
 */
#include "story/dialogshot.h"

#include "base/qordebug.h"
#include "base/resref.h"
#include "creatures/playercreature.h"
#include "objects/gameobject.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobject_positional.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "story/cutscenecamera.h"
#include "world/area.h"
#include "world/collisionmesh.h"
#include "world/room.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{

// Half the vertical angle a shot's framing radius fills (22.5 degrees).
constexpr float kDialogShotHalfAngle = 0.39269909262657166f;
constexpr float kDialogShotDegreesToRadians = 0.017453292f;
// How far along the line (or the facing, for a character talking to himself) the camera stands off.
constexpr float kDialogShotLineFactor = 1.4f;
// The segment tests aim 0.8 above a character's feet.
constexpr float kDialogShotTargetHeight = 0.8f;
// Passed to the placeable and walk-mesh tests; the creature test takes no radius.
constexpr float kDialogShotTestRadius = 0.25f;
// The object flag that keeps the active henchman out of creature tests; the camera's test counts it.
constexpr uint32_t kDialogShotHenchmanFlag = 0x40;

CGameObject* DialogShotFind(uint32_t id)
{
    return id == kInvalidObjectId ? nullptr : GameObjectServices::FindObject(id);
}

Vector DialogShotPosition(CGameObject* object)
{
    CGameObject_Positional* positional = object != nullptr ? object->GetPositional() : nullptr;
    return positional != nullptr ? positional->GetPosition() : Vector();
}

// The inverse of DialogShotFind: null becomes the invalid id, which DialogShotFind turns back into
// null.
uint32_t DialogShotId(CGameObject* object)
{
    return object != nullptr ? object->GetObjectId() : kInvalidObjectId;
}

// The angle by which the side offset is turned about the vertical, by type code.
float DialogShotTypeAngle(char type)
{
    // Degrees. DialogShot negates the value when its flip is set, so type 2 turns by -72 or by 72.
    switch (type)
    {
    case 0:
    case 4:
        return 0.0f;
    case 1:
        return 55.0f;
    case 2:
        return -72.0f;
    case 3:
        return -90.0f;
    default:
        return -45.0f;
    }
}

// The nearest walk-mesh hit along the segment among the rooms it crosses, each tested from both ends; false
// when none.
bool DialogShotWalkMeshHit(const Vector& from, const Vector& to, Vector& outHit)
{
    // The height band handed to each room reaches one unit beyond both ends of the segment, so a
    // level segment still has a band two units high.
    const float low = std::min(from.z, to.z) - 1.0f;
    const float high = std::max(from.z, to.z) + 1.0f;
    bool found = false;
    float best = 0.0f;
    for (const auto& ends : {std::pair<Vector, Vector>{from, to}, std::pair<Vector, Vector>{to, from}})
    {
        for (CRoom* room : CRoom::FindRoomsOnSegment(ends.first, ends.second))
        {
            CWalkMeshHitTest hit;
            // A nonzero answer from HitTest means no hit, as with the area's tests in
            // TestCameraSegment, where 0 is the hit.
            if (room == nullptr ||
                room->HitTest(ends.first, ends.second, low, high, kDialogShotTestRadius, &hit) != 0)
                continue;
            // Measured from the original start in both passes, not from ends.first; otherwise the
            // reversed pass would favour hits near the far end.
            const float distance = Vector::FastLength(hit.m_vHitPoint - from);
            if (!found || distance < best)
            {
                found = true;
                best = distance;
                outHit = hit.m_vHitPoint;
            }
        }
    }
    return found;
}

} // namespace

// ---- Hash and counter ------------------------------------------------------------------------------------

uint32_t DialogShotNameHash(const char* name)
{
    // Null and empty share one substitute text, which also keeps the loop below from reading
    // through a null pointer.
    if (name == nullptr || name[0] == '\0')
        name = "WTFOMGLOL!!!11ONE!";
    // Unsigned throughout: the sums and powers wrap in 32 bits as the stored counters expect.
    uint32_t hash = 0;
    // The weights run 2, 11, 101 and so on, one more than each power of ten. "ab" gives 97 * 2 +
    // 98 * 11 = 1272.
    uint32_t power = 1;
    for (size_t i = 0; name[i] != '\0'; ++i)
    {
        // The character is sign-extended, so bytes above 127 count as negative whatever the
        // platform's plain char is; a change here would alter the hash of such names.
        const uint32_t character = uint32_t(int32_t(static_cast<signed char>(name[i])));
        hash += character * (power + 1u);
        power *= 10u;
    }
    return hash;
}

// Gives the magnitude of the wrapped sum, worked out in unsigned arithmetic to avoid signed
// overflow. Counter 5 with hash 0xFFFFFFF0 sums to 0xFFFFFFF5, which is negative as a signed
// number, and the result is 11. The sum 0x80000000 is its own negation and stays as it is.
int32_t DialogShotSeedCounter(int32_t counter, uint32_t hash)
{
    const uint32_t sum = uint32_t(counter) + hash;
    const uint32_t magnitude = (sum & 0x80000000u) != 0 ? 0u - sum : sum;
    return int32_t(magnitude);
}

// A 0 does not tell the caller that the camera stayed put: it stands for no cutscene, no camera or
// no usable pair, but also for a shot that was placed with a blocked view.
int32_t PlayerDialogShot(char type, char size, char sideOffset, float height, bool reverse,
                         uint32_t speakerId, uint32_t listenerId, bool useCameraHook, int32_t sideOverride)
{
    ICampaign* campaign = GameObjectServices::GetCampaign();
    if (campaign == nullptr || campaign->GetCutsceneDepth() <= 0)
        return 0;
    CBehaviorCutsceneCamera* camera = campaign->GetPlayerCutsceneCamera();
    if (camera == nullptr)
        return 0;
    return camera->DialogShot(type, size, sideOffset, height, reverse, speakerId, listenerId, useCameraHook,
                              sideOverride);
}

// ---- Size and side tables --------------------------------------------------------------------------------

float CBehaviorCutsceneCamera::GetFramingFraction(char size)
{
    // The weight DialogShot uses to blend its look point and its radius: 0 takes the hook point
    // and the head radius, 1 takes the head point and the framing radius. An unknown size is
    // treated like size 2.
    switch (size)
    {
    case 0:
    case 1:
        return 0.0f;
    case 2:
        return 0.25f;
    case 3:
        return 0.333f;
    case 4:
        return 0.5f;
    case 5:
        return 0.75f;
    case 6:
    case 7:
        return 1.0f;
    default:
        return 0.25f;
    }
}

// A divisor of the stand-off: 1.5 brings the camera a third closer, 0.5 doubles the distance. This
// is what tells size 0 from 1 and size 7 from 6, as those pairs share a framing fraction.
float CBehaviorCutsceneCamera::GetShotDistanceFactor(char size)
{
    switch (size)
    {
    case 0:
        return 1.5f;
    case 7:
        return 0.5f;
    default:
        return 1.0f;
    }
}

// In the unit of the camera's field of view, which GetSideDistanceFactor treats as degrees. A
// field of view of 60 gives 10 for code 1 and 15 for code 2; without a camera the angle is 0.
float CBehaviorCutsceneCamera::GetSideOffsetAngle(char sideOffset) const
{
    const float fov = m_pCamera != nullptr ? m_pCamera->GetFov() : 0.0f;
    switch (sideOffset)
    {
    case 1:
        return fov / 6.0f;
    case 2:
        return fov / 4.0f;
    default:
        return 0.0f;
    }
}

// Lengthens the stand-off to go with the sideways turn DialogShot makes by the same angle: 15
// degrees gives about 1.035.
float CBehaviorCutsceneCamera::GetSideDistanceFactor(char sideOffset) const
{
    const float angle = GetSideOffsetAngle(sideOffset);
    return angle == 0.0f ? 1.0f : 1.0f / std::cos(angle * kDialogShotDegreesToRadians);
}

// ---- Automatic codes -------------------------------------------------------------------------------------

void CBehaviorCutsceneCamera::ChooseShotCodes(char& type, char& size, char& sideOffset, float distance,
                                              float positionHeightDiff, float hookHeightDiff, bool firstShot)
{
    // Noted before anything is written, because the codes are overwritten in place. A code the
    // caller gave keeps its value here, except that the camera flags can still raise the size at
    // the end.
    const bool autoType = type == kDialogShotAuto;
    const bool autoSize = size == kDialogShotAuto;
    const bool autoSide = sideOffset == kDialogShotAuto;

    uint32_t hash = 0;
    // Choice 2 stands for a first shot and for a type given by the caller; in the latter case it
    // still decides an automatic side offset.
    int32_t choice = 2;
    if (autoType && firstShot)
    {
        CGameObject* owner = GetWaitOwner();
        CGameObject_AI* ai = owner != nullptr ? owner->GetAI() : nullptr;
        const CResRef name = ai != nullptr ? ai->GetConversationResRef() : CResRef();
        // The conversation's name seeds the counter, so the sequence of automatic shots varies
        // with the conversation. DialogShot has to set the wait owner before this call, since the
        // name is read from it.
        hash = DialogShotNameHash(name.GetTerminated().m_sName);
        m_nShotCounter = DialogShotSeedCounter(m_nShotCounter, hash);
    }
    else if (autoType)
    {
        // Taken before the counter advances, while the size below uses the advanced value. Without
        // camera flags, a counter of 7 gives choice 3, hence type 0 and side offset 0, and then k
        // = 8 gives size 2.
        choice = m_nShotCounter % 4;
    }
    // Advances on every call, even when no code is automatic or the pose is reused afterwards. The
    // unsigned addition wraps instead of overflowing.
    m_nShotCounter = int32_t(uint32_t(m_nShotCounter) + 1u);
    const int32_t k = m_nShotCounter;

    const ICampaign* campaign = GameObjectServices::GetCampaign();
    const uint32_t flags = campaign != nullptr ? campaign->GetCameraFlags() : 0u;
    // Any of the low three flag bits overrules the choice. Unless k is a multiple of 3 the result
    // is 0. On a multiple of 3, bit 1 alone gives 3 and bit 2 alone gives 2; with both set a
    // choice of 2 stays 2 and any other becomes 3. Bit 4 alone gives 0 throughout.
    if ((flags & 0x7u) != 0)
    {
        const bool everyThird = k % 3 == 0;
        if (choice == 2 && (flags & 0x2u))
            choice = everyThird && (flags & 0x2u) ? 2 : 0;
        else if (everyThird && (flags & 0x1u))
            choice = 3;
        else
            choice = everyThird && (flags & 0x2u) ? 2 : 0;
    }
    // Applied after the flags, so it also limits their result. A pair 4 units apart gets choice 1,
    // which means type 2 instead of type 1 and, if automatic, side offset 1 instead of 2.
    if (autoType && choice == 2 && (distance > 3.05f || positionHeightDiff > 0.5f || hookHeightDiff > 0.5f))
        choice = 1;

    if (autoType)
        type = choice == 0 || choice == 1 ? 2 : choice == 2 ? 1 : choice == 3 ? 0 : 3;
    if (autoSide)
        sideOffset = choice == 0 || choice == 1 ? 1 : choice == 2 ? 2 : choice == 3 ? 0 : 2;
    // Size 3 can come only from a first shot with an automatic type, because hash is 0 in every
    // other case.
    if (autoSize)
        size = k % 4 == 0 || k % 4 == 1 ? 2 : (hash & 3u) == 2 ? 3 : 4;
    // Any flag bit, not just the low three, makes the campaign's index a lower bound, for a size
    // given by the caller too: size 2 with index 4 becomes 4.
    if (flags != 0 && campaign != nullptr)
        size = char(std::max<int32_t>(size, campaign->GetCameraFlagIndex()));
}

// ---- Line of sight ---------------------------------------------------------------------------------------

int32_t CBehaviorCutsceneCamera::TestCameraSegment(const Vector& from, const Vector& to, Vector& outHit,
                                                   CGameObject* a, CGameObject* b, uint32_t /*id*/)
{
    // Answers 0 for a free segment, 2 when a placeable is strictly nearest, 3 when a creature is,
    // and 1 for the walk mesh and for ties. outHit is written only when the answer is not 0.
    CArea* area = GameObjectServices::GetActiveArea();
    if (area == nullptr)
        return 0;

    CWalkMeshHitTest placeable;
    const bool placeableHit =
        area->HitTestPlaceables(from, to, kDialogShotTestRadius, &placeable, 0, kInvalidObjectId) == 0;

    // The active henchman is kept out of creature tests by a flag; the camera must not look through it.
    CGameObject* henchman = nullptr;
    if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
    {
        uint32_t henchmanId = kInvalidObjectId;
        player->GetActiveHenchmanId(&henchmanId);
        henchman = DialogShotFind(henchmanId);
        // From here on henchman also records that the flag was taken off: it is reset to null when
        // the flag was not set, so the code after the creature test restores only what was
        // removed. A return added between the two would leave the flag cleared.
        if (henchman != nullptr && (henchman->GetFlags() & kDialogShotHenchmanFlag) != 0)
            henchman->SetFlags(henchman->GetFlags() & ~kDialogShotHenchmanFlag);
        else
            henchman = nullptr;
    }
    CWalkMeshHitTest creature;
    uint32_t creatureId = kInvalidObjectId;
    bool creatureHit = area->HitTestCreatures(from, to, kInvalidObjectId, &creatureId, &creature) == 0;
    if (henchman != nullptr)
        henchman->SetFlags(henchman->GetFlags() | kDialogShotHenchmanFlag);
    // The framed pair never hides itself.
    if (creatureHit && (creatureId == DialogShotId(a) || creatureId == DialogShotId(b)))
        creatureHit = false;

    Vector walkPoint;
    const bool walkHit = DialogShotWalkMeshHit(from, to, walkPoint);
    if (!placeableHit && !creatureHit && !walkHit)
        return 0;

    // A test without a hit gets the largest float as its distance, so it cannot win a strict
    // comparison against a real hit.
    const float huge = 3.4028235e38f;
    const float dPlaceable = placeableHit ? Vector::FastLength(placeable.m_vHitPoint - from) : huge;
    const float dCreature = creatureHit ? Vector::FastLength(creature.m_vHitPoint - from) : huge;
    const float dWalk = walkHit ? Vector::FastLength(walkPoint - from) : huge;
    if (placeableHit && dPlaceable < dCreature && dPlaceable < dWalk)
    {
        outHit = placeable.m_vHitPoint;
        return 2;
    }
    if (creatureHit && dCreature < dPlaceable && dCreature < dWalk)
    {
        outHit = creature.m_vHitPoint;
        return 3;
    }
    // Reached when the walk mesh is nearest or the shortest distances are equal. A placeable and a
    // creature both at 2.0 with no walk-mesh hit give the placeable's point and the answer 1.
    outHit = walkHit ? walkPoint : (placeableHit ? placeable.m_vHitPoint : creature.m_vHitPoint);
    return 1;
}

bool CBehaviorCutsceneCamera::IsLineOfSightClear(const Vector& camera, const Vector& /*look*/, CGameObject* a,
                                                 CGameObject* b, bool /*useCameraHook*/, char type)
{
    // Any kind of obstacle counts as blocked, and the hit point is not used. A must be visible for
    // every type; B is tested only for types 0 and 1.
    Vector hit;
    const Vector targetA = DialogShotPosition(a) + Vector{0.0f, 0.0f, kDialogShotTargetHeight};
    if (TestCameraSegment(camera, targetA, hit, a, b, DialogShotId(a)) != 0)
        return false;
    if (type != 0 && type != 1)
        return true;
    const Vector targetB = DialogShotPosition(b) + Vector{0.0f, 0.0f, kDialogShotTargetHeight};
    return TestCameraSegment(camera, targetB, hit, a, b, DialogShotId(b)) == 0;
}

// ---- The shot --------------------------------------------------------------------------------------------

int32_t CBehaviorCutsceneCamera::DialogShot(char type, char size, char sideOffset, float height, bool reverse,
                                            uint32_t speakerId, uint32_t listenerId, bool useCameraHook,
                                            int32_t sideOverride)
{
    if (m_pCamera == nullptr)
        return 0;

    // 1. The owner of the player's conversation waits for this camera.
    uint32_t ownerId = kInvalidObjectId;
    if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
    {
        if (CGameObject_AI* ai = player->GetAI())
            ownerId = ai->GetConversationOwner();
    }
    SetWaitOwner(ownerId);
    // One given id is enough to go on without a wait owner; the missing one is looked up in the
    // conversation below.
    if (GetWaitOwner() == nullptr && speakerId == kInvalidObjectId && listenerId == kInvalidObjectId)
        return 0;

    // 2. and 3.
    StopAllMotions();
    if (speakerId == kInvalidObjectId)
        speakerId = GetConversationSpeaker();
    if (listenerId == kInvalidObjectId)
        listenerId = GetConversationListener();
    CGameObject* speaker = DialogShotFind(speakerId);
    CGameObject* listener = DialogShotFind(listenerId);
    // A character without a place cannot be framed: treated as missing.
    if (speaker == nullptr || listener == nullptr || speaker->GetPositional() == nullptr ||
        listener->GetPositional() == nullptr)
        return 0;
    // Both values must be read before step 16 overwrites the remembered pair. firstShot decides
    // whether ChooseShotCodes seeds the counter.
    const bool selfPair = speakerId == listenerId;
    const bool firstShot = m_anPreviousPair[0] == kInvalidObjectId && m_anPreviousPair[1] == kInvalidObjectId;

    // 4. and 5. The automatic codes.
    const Vector hookS = GetHookPoint(speaker, useCameraHook);
    const Vector hookL = GetHookPoint(listener, useCameraHook);
    const Vector posS = DialogShotPosition(speaker);
    const Vector posL = DialogShotPosition(listener);
    // Must be taken before ChooseShotCodes replaces the automatic value, since the choice of way
    // below depends on who picked the type.
    const bool typeGiven = type != kDialogShotAuto;
    ChooseShotCodes(type, size, sideOffset, Vector::Length(posS - posL), std::fabs(posS.z - posL.z),
                    std::fabs(hookS.z - hookL.z), firstShot);

    // 6. The framed character A and the other one B.
    if (type == 1)
        reverse = !reverse;
    // With type 1 and reverse false the listener becomes A, because the flag has just been
    // flipped. The flipped value is also the one tested below and remembered for the next shot.
    CGameObject* a = reverse ? listener : speaker;
    CGameObject* b = reverse ? speaker : listener;

    // 7. Reuse the last pose, keep the line, or set a new one.
    CGameObject* p1 = DialogShotFind(m_anPreviousPair[0]);
    CGameObject* p2 = DialogShotFind(m_anPreviousPair[1]);
    CGameObject* q1 = DialogShotFind(m_anLinePair[0]);
    CGameObject* q2 = DialogShotFind(m_anLinePair[1]);
    const char lastType = m_acShotCodes[0];
    enum class Way
    {
        Reuse,
        Self,
        Diff,
        New,
        Keep,
    } way;
    // Order does not matter here, but both remembered characters must still exist.
    const bool bothAmongPrevious =
        p1 != nullptr && p2 != nullptr && (a == p1 || a == p2) && (b == p1 || b == p2);
    if (bothAmongPrevious)
    {
        // The order of these tests matters. An automatic type with the same pair in the same order
        // reuses the pose twice; then the repeat count of 2 forces New, which resets it. That
        // limit does not apply when the last type and this one are both 0, which can go on reusing
        // the pose, even with the pair swapped. A type given by the caller is not reused.
        const bool swapped = a == p2 && b == p1;
        if (selfPair)
            way = Way::Self;
        else if ((swapped || reverse || m_bLastReverse != 0 || m_nRepeatCount >= 2) &&
                 (lastType != 0 || type != 0))
            way = Way::New;
        else if (typeGiven)
            way = Way::New;
        else if (a == p1 && b == p2)
            way = Way::Reuse;
        else if (swapped && lastType == 0 && type == 0)
            way = Way::Reuse;
        else
            way = Way::Keep;
    }
    else
    {
        way = selfPair ? Way::Self : Way::Diff;
    }

    if (way == Way::Reuse)
    {
        // Returns without a line-of-sight test and without storing codes or pair, so the next shot
        // is still compared with the one that made this pose. The height and the freshly chosen
        // codes have no effect here.
        m_pCamera->SetPosition(m_vSavedPosition);
        m_pCamera->SetOrientation(m_qSavedOrientation);
        m_nRepeatCount++;
        return 1;
    }
    Vector line = m_vLineVector;
    bool flip = false;
    if (way == Way::Self || way == Way::Diff)
    {
        if (way == Way::Self)
        {
            Vector facing;
            CGameObject_Positional* positional = a->GetPositional();
            Vector::Normalized(facing, positional != nullptr ? positional->GetOrientation() : Vector());
            // A character talking to himself has no partner to draw a line to, so his facing
            // serves as the line, with a fixed length of 1.4.
            line = facing * kDialogShotLineFactor;
        }
        else
        {
            line = DialogShotPosition(b) - DialogShotPosition(a);
        }
        m_vLineVector = line;
        m_anLinePair[0] = DialogShotId(a);
        m_anLinePair[1] = DialogShotId(b);
        m_nRepeatCount = 0;
        // A side of 0 makes step 9 decide afresh for the new line. After a type 3 shot the old
        // side is carried over.
        if (lastType != 3)
            m_nSide = m_nRelativeSide = 0;
    }
    else
    {
        if (way == Way::New)
        {
            // Measured again from where the line's own pair stands now, in its stored order rather
            // than from A to B, so that exchanging the roles does not reverse the line and send
            // the camera to the other side. If either of them is gone, the stored vector serves.
            if (q1 != nullptr && q2 != nullptr)
                line = DialogShotPosition(q2) - DialogShotPosition(q1);
            m_nRepeatCount = 0;
        }
        // True when A is not the character the line starts from; the angles and the two-shot's
        // look point are then mirrored.
        flip = q1 != a;
    }

    // 8. Geometry.
    const Vector up = Vector::ZAxis;
    Vector side;
    Vector::Cross(side, line, up);
    // A vertical or zero line gives a zero cross product, which is left as it is to avoid dividing
    // by zero.
    if (const float length = Vector::Length(side); length != 0.0f)
        side = side * (1.0f / length);
    const float fraction = GetFramingFraction(size);
    Vector look =
        GetHookPoint(a, useCameraHook) * (1.0f - fraction) + GetHeadPoint(a, useCameraHook) * fraction;
    const float radius = (1.0f - fraction) * GetHeadRadius(a) + fraction * GetFramingRadius(a);
    const float sideAngle = GetSideOffsetAngle(sideOffset);
    const float distance = radius * GetSideDistanceFactor(sideOffset) /
                           (std::tan(kDialogShotHalfAngle) * GetShotDistanceFactor(size));
    Vector n;
    Vector::Normalized(n, line);
    Vector c1, c2;
    // Two opposite horizontal offsets across the line: c2 points the same way as side, c1 the
    // other way. Side 1 therefore goes with c2 and side 2 with c1.
    Vector::Cross(c1, n * kDialogShotLineFactor, Vector{0.0f, 0.0f, -distance});
    Vector::Cross(c2, n * -kDialogShotLineFactor, Vector{0.0f, 0.0f, -distance});

    // 9. The side of the line, decided once.
    const Vector cameraNow = m_pCamera->GetPosition();
    // Once a side is set only an override changes it, which keeps the camera from crossing the
    // line between shots. Otherwise the side nearer to the camera's present position wins, with 2
    // on a tie, so this has to run before the camera is moved.
    if (m_nSide != 0)
    {
        if (sideOverride != 0)
            m_nSide = sideOverride;
    }
    else
    {
        if (sideOverride != 0)
            m_nSide = sideOverride;
        else
            m_nSide =
                Vector::FastLength(cameraNow - (look + side)) < Vector::FastLength(cameraNow - (look - side))
                    ? 1
                    : 2;
        m_nSideObject = DialogShotId(a);
    }
    // The same side as seen from A: equal to m_nSide when A is the character it was decided for,
    // mirrored otherwise, so side 2 becomes 1 for the partner.
    if (m_nSideObject == DialogShotId(a) && m_nSide != 0)
        m_nRelativeSide = m_nSide == 2 ? 2 : 1;
    else
        m_nRelativeSide = m_nSide == 2 ? 1 : 2;

    // 10. and 11. The offset, turned about the vertical by the type's angle.
    Vector offset = c1;
    if (m_nSide == 1)
    {
        // Negating the line and toggling flip belong together: the angles change sign, while the
        // look point of the two-shot, which uses both, stays the same.
        line = -line;
        flip = !flip;
        offset = c2;
    }
    float angle = DialogShotTypeAngle(type);
    if (flip)
        angle = -angle;
    const float headingTurn = flip ? -sideAngle : sideAngle;
    const float theta = angle * kDialogShotDegreesToRadians;
    // A rotation about the vertical built from half the angle, real part first: type 3 without
    // flip has cos(-45) = 0.707 and sin(-45) = -0.707.
    const Quaternion turn{std::cos(theta * 0.5f), 0.0f, 0.0f, std::sin(theta * 0.5f)};
    Vector turned;
    Quaternion::Rotate(turned, turn, offset);

    // 12. The two-shot stands off the line's middle.
    if (type == 0)
    {
        // Replaces the rotated offset altogether: the stand-off depends on the length of the line,
        // not on the radius. Two characters 2 units apart are seen from 3 units away for sizes
        // below 3 and from 4 for the others.
        turned = side * (Vector::Length(line) * (size < 3 ? 1.5f : 2.0f));
        if (m_nSide == 2)
            turned = -turned;
        // Either sign moves the look point half a line from A towards B, because flip tells
        // whether line currently points away from B.
        look = flip ? look - line * 0.5f : look + line * 0.5f;
    }

    // 13. Place and aim the camera at once.
    const Vector cameraPosition = look + turned;
    m_pCamera->SetPosition(cameraPosition);
    MoveUp(height, 0.0f, false, false);
    LookAtPoint(look, 0.0f, false);
    StopLookAt(1);
    // Comes after the aim because it is an offset from it: the view swings off the look point by
    // the side angle, so A does not sit in the middle of the picture.
    Turn(headingTurn, 0.0f, false, false, false);

    // 14. and 15. One fallback shot while the view stays blocked.
    const bool clear = IsLineOfSightClear(cameraPosition, look, a, b, useCameraHook, type);
    if (!clear)
    {
        QorLog("DialogShot LOS not clear! Choosing fallback shot.");
        if (m_bFallbackGuard == 0)
        {
            // Set before the nested call, so that a fallback that is blocked too cannot start
            // another. It stays set until some shot has a clear view; until then blocked shots are
            // left as placed.
            m_bFallbackGuard = 1;
            // Invalid ids make the nested shot take its pair from the conversation, and the fixed
            // type keeps it from reusing the old pose. Afterwards this call still runs step 16
            // with its own pair and codes.
            DialogShot(2, 2, 1, 0.0f, false, kInvalidObjectId, kInvalidObjectId, false, 0);
            QorLog("CBehaviorCutsceneCamera::DialogShot Fallback shot used.\n");
        }
    }
    else
    {
        m_bFallbackGuard = 0;
    }

    // 16. Remember the shot.
    m_anPreviousPair[0] = DialogShotId(a);
    m_anPreviousPair[1] = DialogShotId(b);
    m_acShotCodes[0] = type;
    m_acShotCodes[1] = size;
    m_acShotCodes[2] = sideOffset;
    m_bLastReverse = reverse ? 1 : 0;
    // Read back from the camera instead of taken from cameraPosition, so that a later reuse also
    // restores the height, the aim and the turn.
    m_vSavedPosition = m_pCamera->GetPosition();
    m_qSavedOrientation = m_pCamera->GetOrientation();
    // Reports the view of the shot that was asked for: the answer is 0 even when the fallback
    // found a clear one.
    return clear ? 1 : 0;
}

// Head tracking: a creature near the camera turns its head (through the scene's look-at on its head model
// and on its body model's head bone) towards a creature or placeable in front of it.
#include "creatures/creature.h"

#include "creatures/animationsystem.h"
#include "base/2da.h"
#include "combat/rules.h"
#include "creatures/creatureappearance.h"
#include "creatures/creaturefaces.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/worldtimer.h"
#include "scene/camera.h"
#include "world/area.h"

#include <cmath>

namespace
{
// Beyond this squared distance from the camera nobody sees a head turn.
constexpr float kCameraNearSq = 100.0f;
// The arc is widened by this many degrees, and the look-at fades in over this many seconds.
constexpr float kArcMargin = 5.0f;
constexpr float kLookAtFade = 0.25f;
// Heads turn toward what stands within this many units.
constexpr float kHeadTrackReach = 4.0f;
// The selection marker over a highlighted creature.
constexpr uint16_t kSelectionMarkerEffect = 8016;

// Accepts a null base, so callers can pass GetAnimBase() straight in and test only the returned
// model.
Gob* ModelOf(CAnimBase* base, uint8_t slot)
{
    return base != nullptr ? base->GetModel(slot) : nullptr;
}
} // namespace

// Releases the look-at on both models but leaves m_idLookAt alone. LookAtObject relies on that
// when it stores the creature's own id as a lock.
void CCreature::StopHeadTracking()
{
    CAnimBase* base = GetAnimBase();
    for (uint8_t slot : {CANIMBASE_CREATURE_HEAD, CANIMBASE_CREATURE_BODY})
        if (Gob* model = ModelOf(base, slot))
            model->ReleaseLookAt();
}

// Measures the angle between the facing and the direction to the object on the ground plane,
// ignoring height. The angle has no sign, so the arc applies to each side: an m_fHeadArcH of 60
// accepts up to 65 degrees left or right, or 32.5 with half set.
int32_t CCreature::IsWithinHeadArc(CGameObject* pObject, int32_t half)
{
    if (pObject == nullptr || pObject->GetPositional() == nullptr)
        return 0;
    Vector to = pObject->GetPosition() - GetPosition();
    Vector facing = GetOrientation();
    to.z = 0.0f;
    facing.z = 0.0f;
    const float lengths = std::sqrt((to.x * to.x + to.y * to.y) * (facing.x * facing.x + facing.y * facing.y));
    // With both at the same spot, or no horizontal facing, there is no angle to measure. The
    // object counts as inside, and the division below never sees a zero.
    if (!(lengths > 0.0f))
        return 1;
    // Rounding can push the quotient just past 1, where acos gives NaN and the arc test would fail
    // for an object straight ahead.
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, (to.x * facing.x + to.y * facing.y) / lengths));
    const float angle = std::acos(cosine) * 57.29578f;
    float arc = GetAppearance().m_fHeadArcH + kArcMargin;
    if (half)
        arc *= 0.5f;
    return angle <= arc ? 1 : 0;
}

// Returns 1 when the look-at was started, and also when the current animation blocks it. Every
// other outcome returns 0.
int32_t CCreature::LookAtObject(uint32_t objectId, float distance, int32_t half)
{
    CAnimBase* base = GetAnimBase();
    Gob* head = ModelOf(base, CANIMBASE_CREATURE_HEAD);
    Gob* body = ModelOf(base, CANIMBASE_CREATURE_BODY);
    if (base == nullptr || IsStuntModel() || (head == nullptr && body == nullptr))
        return 0;
    // Both ids stop the turn, but the stored value matters later. The creature's own id locks head
    // tracking through the next check, and passing kInvalidObjectId lifts that lock because this
    // test comes first.
    if (objectId == GetObjectId() || objectId == kInvalidObjectId)
    {
        StopHeadTracking();
        m_idLookAt = objectId;
        return 0;
    }
    if (m_idLookAt == GetObjectId())
        return 0;

    // Ends a running look-at when the new target fails a check; m_idLookAt keeps its earlier
    // value.
    auto refuse = [this]
    {
        StopHeadTracking();
        return 0;
    };
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    ICamera* camera = campaign != nullptr ? campaign->GetCamera() : nullptr;
    // Squared lengths are compared, so the limit of 100 means 10 units from the camera.
    if (camera == nullptr || Vector::LengthSquared(camera->GetPosition() - GetPosition()) > kCameraNearSq)
        return refuse();

    CGameObject* target = GameObjectServices::FindObject(objectId);
    const CCreatureAppearance& appearance = GetAppearance();
    if (target == nullptr || !IsWithinHeadArc(target, half) || appearance.m_nHeadTrack == 0 ||
        !target->HasPositional() ||
        Vector::LengthSquared(target->GetPosition() - GetPosition()) > distance * distance)
        return refuse();

    const char* partName = nullptr;
    Gob* targetModel = nullptr;
    // A creature target needs an anim base and gets a part name to aim at. A placeable needs a
    // model, and its partName stays null.
    switch (target->GetObjectType())
    {
    case OBJECT_TYPE_CREATURE:
    case OBJECT_TYPE_PLAYER_CREATURE:
        if (target->GetAnimBase() == nullptr)
            return refuse();
        targetModel = ModelOf(target->GetAnimBase(), CANIMBASE_CREATURE_BODY);
        partName = m_sHeadBoneName.CStr();
        break;
    case OBJECT_TYPE_PLACEABLE:
        targetModel = ModelOf(target->GetAnimBase(), CANIMBASE_CREATURE_BODY);
        if (targetModel == nullptr)
            return 0;
        break;
    default:
        return refuse();
    }

    const int32_t current = m_AnimController.GetCurrent();
    const CAnimationSystem* system = GameObjectServices::GetAnimationSystem();
    // A negative index means no animation to ask about, so nothing blocks the turn.
    if (current >= 0 && system != nullptr &&
        const_cast<CAnimationSystem*>(system)->GetAnimations().BlocksHeadTracking(current, this))
    {
        StopHeadTracking();
        return 1;
    }

    m_idLookAt = objectId;
    // The horizontal limit carries the same margin as the arc test, so a target accepted at the
    // edge of the full arc is still within the turn.
    for (Gob* model : {head, body})
        if (model != nullptr)
            model->StartLookAt(targetModel, partName, m_sHeadBoneName.CStr(), appearance.m_fHeadArcH + kArcMargin,
                               appearance.m_fHeadArcV, kLookAtFade, distance);
    return 1;
}

void CCreature::UpdateHeadAndFace()
{
    UpdateEmotion();
    SelectHeadTrackingTarget();
}

// Weighs up to three candidates in turn (the player, the nearest other creature, the nearest
// placeable) and hands the closest to LookAtObject. That call adds the camera and appearance
// checks, so the winner can still be refused.
void CCreature::SelectHeadTrackingTarget()
{
    if (HasStatus(kStatusDead))
    {
        LookAtObject(kInvalidObjectId, 0.0f, 0);
        return;
    }
    // A fighter with a target keeps whatever look-at it already has; nothing is released here.
    if (m_bInCombat != 0 && (GetCurrentTarget() != nullptr || m_AI.GetLockOnTarget() != kInvalidObjectId))
        return;
    const Vector position = GetPosition();
    float best = kHeadTrackReach * kHeadTrackReach;
    CGameObject* winner = nullptr;
    // A later candidate wins only when strictly nearer and inside the head arc.
    auto consider = [&](CGameObject* candidate)
    {
        if (candidate == nullptr || candidate == this || !candidate->HasPositional())
            return;
        const float d2 = Vector::LengthSquared(candidate->GetPosition() - position);
        // Ties go to the earlier candidate. With the player at 3 units (9), a creature at 2 (4)
        // takes over, but a placeable also at 2 does not. Starting from 16, something exactly 4
        // units away is left out.
        if (d2 < best && IsWithinHeadArc(candidate, 0))
        {
            best = d2;
            winner = candidate;
        }
    };
    if (!IsPlayer())
        consider(GameObjectServices::GetPlayerCreature());
    if (CArea* area = GameObjectServices::GetActiveArea())
    {
        // The nearest creature but this one (the dead ones are skipped for everyone but the player).
        const int32_t filter = IsPlayer() ? 0 : 1;
        // The search is centred on this creature, so it may find itself first; only then is the
        // second result tried.
        for (uint8_t n = 0; n < 2; ++n)
        {
            const uint32_t id =
                area->GetNearestObject(nullptr, position, OBJECT_TYPE_CREATURE, kHeadTrackReach, n, filter);
            if (id != GetObjectId())
            {
                consider(GameObjectServices::FindObject(id));
                break;
            }
        }
        consider(GameObjectServices::FindObject(
            area->GetNearestObject(nullptr, position, OBJECT_TYPE_PLACEABLE, kHeadTrackReach, 0)));
    }
    if (winner != nullptr)
    {
        LookAtObject(winner->GetObjectId(), kHeadTrackReach, 0);
        return;
    }
    // With no winner, the look-at is dropped only if the animation forbids it.
    if (CurrentAnimationBlocksHeadTracking())
        LookAtObject(kInvalidObjectId, 0.0f, 0);
}

bool CCreature::CurrentAnimationBlocksHeadTracking()
{
    const int32_t current = m_AnimController.GetCurrent();
    CAnimationSystem* system = GameObjectServices::GetAnimationSystem();
    return current >= 0 && system != nullptr && system->GetAnimations().BlocksHeadTracking(current, this);
}

void CCreature::HighlightOn()
{
    // Set before the early return, so the flag is right even when the marker already exists.
    m_bHighlighted = 1;
    if (m_VisualEffects.HasVisualEffect(kSelectionMarkerEffect))
        return;
    // The marker hangs over the head bone; a body without one carries it from its root.
    CAnimBase* base = GetAnimBase();
    Gob* body = ModelOf(base, CANIMBASE_CREATURE_BODY);
    // "Root" is chosen only when a body model exists and lacks the bone; with no body model the
    // name stays "HeadBone".
    const char* node = body != nullptr && body->FindPart("HeadBone") == nullptr ? "Root" : "HeadBone";
    m_VisualEffects.CreateVisualEffect(kSelectionMarkerEffect, 0, 0, this, 0.0f, 0, CQorString(node),
                                       CQorString(), Vector{0.0f, 0.0f, 1.0f});
}

void CCreature::HighlightOff()
{
    m_bHighlighted = 0;
    m_VisualEffects.DestroyVisualEffect(kSelectionMarkerEffect);
}

// A positive time stores the emotion and leaves UpdateEmotion to play it once that time has
// passed. Zero or less plays it now and cancels a pending one.
void CCreature::SetEmotion(int32_t emotion, float value, float seconds)
{
    // For this tag, repeating the current emotion changes neither its value nor its pending
    // expiry.
    if (GetTag() == "q00h_wbloom" && emotion == m_nEmotion)
        return;
    m_nEmotion = emotion;
    m_fEmotionValue = value;
    if (seconds > 0.0f)
    {
        const CWorldTimer* timer = GameObjectServices::GetGameTimer();
        // Seconds are scaled by a million before being added to the timer's time: 1.5 adds
        // 1500000.
        m_nEmotionExpiry = (timer != nullptr ? timer->GetTime() : 0) + uint64_t(double(seconds) * 1000000.0);
        return;
    }
    m_nEmotionExpiry = 0;
    PlayCreatureEmotion(*this, emotion);
}

void CCreature::UpdateEmotion()
{
    if (m_nEmotionExpiry == 0)
        return;
    const CWorldTimer* timer = GameObjectServices::GetGameTimer();
    if (timer == nullptr || timer->GetTime() < m_nEmotionExpiry)
        return;
    // Zero means nothing is pending, so clearing it makes the emotion play once rather than on
    // every update.
    m_nEmotionExpiry = 0;
    PlayCreatureEmotion(*this, m_nEmotion);
}

void CCreature::ApplyCharacterScale(float scale)
{
    float rowScale = 1.0f;
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kAppearanceTable) : nullptr;
    // A missing table or cell counts as a scale of 1.
    if (table == nullptr || !table->GetFloat(GetAppearanceType(), "CharacterScale", rowScale))
        rowScale = 1.0f;
    CAnimBase* base = GetAnimBase();
    for (uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
        if (Gob* model = ModelOf(base, slot))
            model->SetScale(2.0f * scale - rowScale, true);
}

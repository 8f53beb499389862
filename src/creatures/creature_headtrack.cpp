// Head tracking: a creature near the camera turns its head (through the scene's look-at on its head model
// and on its body model's head bone) towards a creature or placeable in front of it.
#include "creatures/creature.h"

#include "creatures/animationsystem.h"
#include "creatures/creatureappearance.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/camera.h"

#include <cmath>

namespace
{
// Beyond this squared distance from the camera nobody sees a head turn.
constexpr float kCameraNearSq = 100.0f;
// The arc is widened by this many degrees, and the look-at fades in over this many seconds.
constexpr float kArcMargin = 5.0f;
constexpr float kLookAtFade = 0.25f;

Gob* ModelOf(CAnimBase* base, uint8_t slot)
{
    return base != nullptr ? base->GetModel(slot) : nullptr;
}
} // namespace

void CCreature::StopHeadTracking()
{
    CAnimBase* base = GetAnimBase();
    for (uint8_t slot : {CANIMBASE_CREATURE_HEAD, CANIMBASE_CREATURE_BODY})
        if (Gob* model = ModelOf(base, slot))
            model->ReleaseLookAt();
}

int32_t CCreature::IsWithinHeadArc(CGameObject* pObject, int32_t half)
{
    if (pObject == nullptr || pObject->GetPositional() == nullptr)
        return 0;
    Vector to = pObject->GetPosition() - GetPosition();
    Vector facing = GetOrientation();
    to.z = 0.0f;
    facing.z = 0.0f;
    const float lengths = std::sqrt((to.x * to.x + to.y * to.y) * (facing.x * facing.x + facing.y * facing.y));
    if (!(lengths > 0.0f))
        return 1;
    const float cosine = std::fmax(-1.0f, std::fmin(1.0f, (to.x * facing.x + to.y * facing.y) / lengths));
    const float angle = std::acos(cosine) * 57.29578f;
    float arc = GetAppearance().m_fHeadArcH + kArcMargin;
    if (half)
        arc *= 0.5f;
    return angle <= arc ? 1 : 0;
}

int32_t CCreature::LookAtObject(uint32_t objectId, float distance, int32_t half)
{
    CAnimBase* base = GetAnimBase();
    Gob* head = ModelOf(base, CANIMBASE_CREATURE_HEAD);
    Gob* body = ModelOf(base, CANIMBASE_CREATURE_BODY);
    if (base == nullptr || IsStuntModel() || (head == nullptr && body == nullptr))
        return 0;
    if (objectId == GetObjectId() || objectId == kInvalidObjectId)
    {
        StopHeadTracking();
        m_idLookAt = objectId;
        return 0;
    }
    if (m_idLookAt == GetObjectId())
        return 0;

    auto refuse = [this]
    {
        StopHeadTracking();
        return 0;
    };
    const ICampaign* campaign = GameObjectServices::GetCampaign();
    ICamera* camera = campaign != nullptr ? campaign->GetCamera() : nullptr;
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
    if (current >= 0 && system != nullptr &&
        const_cast<CAnimationSystem*>(system)->GetAnimations().BlocksHeadTracking(current, this))
    {
        StopHeadTracking();
        return 1;
    }

    m_idLookAt = objectId;
    for (Gob* model : {head, body})
        if (model != nullptr)
            model->StartLookAt(targetModel, partName, m_sHeadBoneName.CStr(), appearance.m_fHeadArcH + kArcMargin,
                               appearance.m_fHeadArcV, kLookAtFade, distance);
    return 1;
}

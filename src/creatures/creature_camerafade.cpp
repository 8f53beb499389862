// A henchman that stands in the camera's line of sight to the player fades so that the player stays seen.
#include "creatures/creature.h"

#include "base/geometry.h"
#include "creatures/creatureappearance.h"
#include "creatures/playercreature.h"
#include "models/gob.h"
#include "objects/animbase.h"
#include "objects/gameobject_ai.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "scene/camera.h"

namespace
{
// Each call measures how near the segment from camera to player passes to the creature's own
// upright segment, feet to head bone, and thins out body and head the closer it is. Once the view
// is clear, a timed fade returns the alpha to m_fDestAlpha, with m_bFadeRestoring marking that it
// is under way. A creature that also stands too close to the player is told to step aside.
constexpr float kLowestCameraFade = 0.4f;
// How long a faded henchman takes to come back.
constexpr float kCameraFadeRestoreSeconds = 0.5f;
// The side-step a henchman plays when the player comes too close.
constexpr int32_t kAnimStepAside = 353;
constexpr float kStepAsideSpeed = 1.0f;
constexpr float kStepAsideValue = 1.0f;
constexpr int32_t kStepAsideFlag = 1;
} // namespace

void CCreature::UpdateCameraFade()
{
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pCampaign == nullptr || m_pAnimBase == nullptr)
        return;
    ICamera* pCamera = pCampaign->GetCamera();
    CPlayerCreature* pPlayer = pCampaign->GetPlayerCreature();
    Gob* pBody = m_pAnimBase->GetModel(CANIMBASE_CREATURE_BODY);
    if (pCamera == nullptr || pPlayer == nullptr || pBody == nullptr)
        return;
    const float target = m_fDestAlpha;
    const float fade = pBody->GetModAlpha();
    auto restore = [&] {
        m_bFadeRestoring = 1;
        m_pAnimBase->FadeAlpha(target, kCameraFadeRestoreSeconds);
    };
    // While a restore runs, nothing below is reached, even if the creature blocks the view again.
    // The call that finds the alpha back at its target only clears the flag, so fading can start
    // on the next one.
    if (m_bFadeRestoring != 0)
    {
        if (fade == target)
            m_bFadeRestoring = 0;
        return;
    }
    if (pCampaign->GetCutsceneDepth() > 0)
    {
        if (fade < target)
            restore();
        return;
    }
    const Vector feet = GetPosition();
    const Vector head = feet + Vector{0.0f, 0.0f, GetAppearance().GetHeadBoneHeight()};
    const float distanceSquared =
        SegmentSegmentDistanceSquared(pCamera->GetPosition(), pPlayer->GetPosition(), feet, head, nullptr, nullptr);
    const float radiusSquared = m_fPersonalRadius * m_fPersonalRadius;
    // A creature whose own alpha is 0.4 or lower is left alone, since the blend would otherwise
    // make it more opaque.
    if (distanceSquared < radiusSquared && target > kLowestCameraFade)
    {
        // The blend follows the squared distance: with radius 1 and target 1, a distance of 0.5
        // gives 0.4 + 0.25 * 0.6 = 0.55.
        const float value = kLowestCameraFade + distanceSquared * (target - kLowestCameraFade) / radiusSquared;
        for (const uint8_t slot : {CANIMBASE_CREATURE_BODY, CANIMBASE_CREATURE_HEAD})
        {
            if (Gob* pModel = m_pAnimBase->GetModel(slot))
                pModel->SetModAlpha(value);
        }
        const Vector apart = pPlayer->GetPosition() - feet;
        // The check on the current action keeps repeated calls from stacking side-steps while an
        // animation action is running.
        if (Vector::LengthSquared(apart) < radiusSquared && m_AI.GetCurrentAction() != AI_ACTION_PLAY_ANIMATION)
            AddActionToFront(AI_ACTION_PLAY_ANIMATION, int16_t(-1),
                             {{AI_PARAM_INT, &kAnimStepAside},
                              {AI_PARAM_FLOAT, &kStepAsideSpeed},
                              {AI_PARAM_FLOAT, &kStepAsideValue},
                              {AI_PARAM_INT, &kStepAsideFlag}});
        return;
    }
    if (fade < target)
        restore();
}

// The player's side of its camera behaviours: the requests it makes of its holder and its frame's camera
// step (the switch waiting for its activation, the idle flag of the player camera and the model fade).
#include "creatures/playercreature.h"

#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "story/camerabehaviormanager.h"

namespace playercamera_detail
{
// The input state of free play, and how long the player may give no input before the camera idles.
constexpr int32_t kInputStatePlay = 5;
constexpr float kCameraIdleSeconds = 7.0f;
} // namespace playercamera_detail

void CPlayerCreature::SetCameraBehavior(int32_t type, const CAreaCameraTrack* settings)
{
    if (m_pCameraManager)
        m_pCameraManager->SetCameraBehavior(type, settings);
}

void CPlayerCreature::RestoreDefRoomCameraBehavior()
{
    if (m_pCameraManager)
        m_pCameraManager->RestoreDefRoomCameraBehavior();
}

int32_t CPlayerCreature::SendCombatCameraEvent(int32_t row)
{
    return m_pCameraManager ? m_pCameraManager->SendCombatCameraEvent(row) : 0;
}

int32_t CPlayerCreature::GetCameraBehaviorType() const
{
    return m_pCameraManager ? m_pCameraManager->GetCurrentType() : 0;
}

void CPlayerCreature::UpdateCamera()
{
    using namespace playercamera_detail;
    // A cutscene or a minigame moves the camera its own way.
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (!m_pCameraManager || pCampaign == nullptr || pCampaign->GetCutsceneDepth() > 0 ||
        pCampaign->IsMiniGameRunning())
        return;
    // The behaviours missing are made, a switch asked for takes the camera once no transition runs, and the
    // model fades where the camera comes close.
    m_pCameraManager->Update(GetFrameSeconds());
    m_pCameraManager->m_bUpdatedByPlayer = 1;
    const IApplication* pApp = GameObjectServices::GetApplication();
    if (CBehaviorPlayerCamera* pCamera = m_pCameraManager->GetPlayerCamera();
        pCamera != nullptr && pApp != nullptr && pApp->GetInputState() == kInputStatePlay)
        pCamera->m_bIdle = pApp->GetSecondsSinceInput() > kCameraIdleSeconds ? 1 : 0;
}

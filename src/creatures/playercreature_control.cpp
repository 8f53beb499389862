// The player creature's control glue: the player control it owns, the stick input that feeds it, and the
// search that frees a player stuck in geometry.
#include "creatures/playercontrol.h"
#include "creatures/playercreature.h"
#include "objects/animbase.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "objects/icampaign.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "story/camerabehaviormanager.h"
#include "world/area.h"

namespace
{
// Stuck frames before the first search, and the bands of growing radius after it.
constexpr int32_t kUnstickFirstSearch = 30;
constexpr int32_t kUnstickDouble = 60;
constexpr int32_t kUnstickFivefold = 120;
constexpr int32_t kUnstickFar = 240;
constexpr int32_t kUnstickFarPause = 60;
constexpr float kUnstickFarRadius = 1000.0f;
// Status 27 (a lunge) takes the stick away from the player.
// The drive action was taken from the queue: the stick moves nothing until the queue runs again.
constexpr int32_t kDriveRemovedState = 2;

// The length of the frame the application runs, in seconds; 0 without an application.
float FrameSeconds()
{
    const IApplication* app = GameObjectServices::GetApplication();
    return app != nullptr ? app->GetFrameTime() : 0.0f;
}
} // namespace

void CPlayerCreature::HandleStickInput(float forward, float side, float lookX, float lookY, float mouseX,
                                       float mouseY, int rise)
{
    m_afLook[0] = lookX;
    m_afLook[1] = lookY;
    CPlayerControl* pControl = m_pPlayerControl.get();
    if (pControl == nullptr)
        return;
    // The player camera follows behind the player: the look axis turns the player, and the stick is read
    // relative to the way the camera looks.
    pControl->m_bCameraRelative = 1;
    m_afCameraAngle[0] = m_afCameraAngle[1];
    m_afCameraAngle[1] = lookX * kLookTurnDegrees;
    // The running camera takes the look input (and the first-person request); a sideways mouse movement
    // turns the player camera's orbit this frame.
    m_bCameraOrbitInput = mouseX != 0.0f ? 1 : 0;
    if (m_pCameraManager)
        pControl->m_bCameraRelative =
            m_pCameraManager->HandleCameraInput(forward, side, lookX, lookY, FrameSeconds(), mouseX, mouseY, rise);
    if (!pControl->IsEnabled())
    {
        pControl->SetStickX(0.0f);
        pControl->SetStickY(0.0f);
        return;
    }
    // The stick drives the player through the drive action of its queue, so that anything clearing the
    // queue (a cutscene, a script) takes the stick away until the queue runs again.
    const bool stickMoved = forward != 0.0f || side != 0.0f;
    StepDriveState(stickMoved);
    if (stickMoved && m_nDriveState == kDriveRemovedState)
    {
        pControl->SetStickX(0.0f);
        pControl->SetStickY(0.0f);
        return;
    }
    if (HasStatus(kStatusLunge))
        return;
    // The control's forward word is negative forwards.
    pControl->SetStickY(-forward);
    pControl->SetStickX(side);
}

void CPlayerCreature::Transform(int32_t appearance, int32_t headType)
{
    // The creature's transformation leaves everything as it was in these cases; so does the player's side.
    CAnimBase* pBase = GetAnimBase();
    const bool changes = appearance >= 0 && pBase != nullptr &&
                         pBase->GetModel(CANIMBASE_CREATURE_BODY) != nullptr && GetArea() != nullptr;
    CCreature::Transform(appearance, headType);
    if (!changes)
        return;
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    ICamera* pCamera = pCampaign != nullptr ? pCampaign->GetCamera() : nullptr;
    // The new models went into the world scene; the camera draws it on the layers of the world's gobs.
    if (pCamera != nullptr && g_pScene != nullptr && pCamera->GetScene() != g_pScene)
        pCamera->SetScene(g_pScene, 3);
    StartPlayerControl(pCamera);
    RefreshCombatHudBars();
    // The behaviours aim at the new body; the camera that ran is asked for again and frames the new form.
    if (m_pCameraManager)
        m_pCameraManager->OnPlayerTransformed();
}

CPlayerControl* CPlayerCreature::StartPlayerControl(ICamera* pCamera)
{
    if (m_pPlayerControl == nullptr)
        m_pPlayerControl = std::make_unique<CPlayerControl>(GetObjectId(), pCamera);
    m_pPlayerControl->m_pCamera = pCamera;
    m_pPlayerControl->SetPlayerId(GetObjectId());
    m_pPlayerControl->Enable();
    return m_pPlayerControl.get();
}

float CPlayerCreature::UnstickRadius() const
{
    const int32_t frames = m_nStuckFrames;
    float radius = 0.0f;
    if (m_bStuckFar)
        radius = frames % kUnstickFarPause != 0 ? kUnstickFarRadius : 0.0f;
    else if (frames < kUnstickFirstSearch)
        radius = 0.0f;
    else if (frames < kUnstickDouble)
        radius = m_fPersonalRadius;
    else if (frames < kUnstickFivefold)
        radius = 2.0f * m_fPersonalRadius;
    else if (frames < kUnstickFar)
        radius = 5.0f * m_fPersonalRadius;
    else
        radius = kUnstickFarRadius;
    if (radius <= 0.0f)
        return 0.0f;
    return radius <= 1.0f ? 1.0f : radius;
}

void CPlayerCreature::UnstickFromGeometry(int32_t stuck)
{
    if (!stuck)
    {
        m_nStuckFrames = 0;
        m_bStuckFar = 0;
        return;
    }
    ++m_nStuckFrames;
    const float radius = UnstickRadius();
    if (m_nStuckFrames >= kUnstickFar)
        m_bStuckFar = 1;
    CArea* pArea = GetArea();
    if (radius <= 0.0f || pArea == nullptr)
        return;
    const Vector position = GetPosition();
    Vector found;
    if (pArea->FindSafePointNear(position.x, position.y, position.z, radius, this, 0.5f, found, nullptr, 1, 1,
                                 1) != 0)
    {
        SetPosition(found, 1);
        m_nStuckFrames = 0;
        m_bStuckFar = 0;
    }
}

void CPlayerCreature::NoteCombatMove(int32_t index, float angle)
{
    m_nCombatMoveIndex = index;
    m_fCombatMoveAngle = angle;
    // Forward and the two forward diagonals keep counting the run-up down; any other way restarts it.
    if (index == 0 || index == 4 || index == 5)
        m_fRunUpTimer -= GetFrameSeconds();
    else
        m_fRunUpTimer = kRunUpDelay;
}

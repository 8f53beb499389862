#include "minigame/mgship.h"

#include "base/qorbase.h"
#include "base/qordebug.h"
#include "base/qortlktable.h"
#include "base/resgff.h"
#include "combat/cdtree.h"
#include "gui/guipanelmanager.h"
#include "gui/panelareatransition.h"
#include "gui/paneltypes.h"
#include "minigame/mginput.h"
#include "minigame/mgprojectile.h"
#include "minigame/mgtimeline.h"
#include "minigame/minigame.h"
#include "minigame/minigamehost.h"
#include "models/gob.h"
#include "models/gobbuilder.h"
#include "models/part.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace mgshipdetail
{
// Bank and pitch stand still within this many degrees of their targets.
constexpr float kDeadBand = 2.0f;
// Seconds of invulnerability after a ship has flown into view.
constexpr float kInvulnerableSeconds = 2.0f;
// A ship flies in at least this fast (units per second), or four times the scroll speed.
constexpr float kEntrySpeed = 40.0f;
constexpr float kEntryScrollFactor = 4.0f;
// The first fly-out step of an ending mission and its growth per frame.
constexpr float kFlyOutFirstStep = 1.0f;
constexpr float kFlyOutGrowth = 1.05f;
// Each blink of the ghost comes after this fraction of the previous wait.
constexpr float kGhostBlinkFactor = 0.45454544f;
// The death fall: forward drift factor, climb per second squared, and 1/90.
constexpr float kFallDrift = 0.8f;
constexpr float kFallClimb = 9.0f;
constexpr float kOneNinetieth = 0.011111111f;
// The pitch past which a dying ship rolls over, and the pitch and roll it falls toward.
constexpr float kRollOverPitch = 80.0f;
constexpr float kDeathPitch = 180.0f;
constexpr float kDeathRoll = 180.0f;
// The pitch within which the fall's cues are let go.
constexpr float kFallSettled = 0.1f;
// Hits of this size or more rumble both motors.
constexpr int32_t kHeavyHit = 200;
constexpr uint32_t kRumbleMs = 200;
// The damage-animation stages are quarters of the hit points.
constexpr int32_t kDamageStagePercent = 25;
constexpr int32_t kLastDamageStage = 4;
// A bark shows 0.075 s per character, with this margin around its text beyond the label's border.
constexpr float kBarkSecondsPerChar = 0.075f;
constexpr float kBarkAlpha = 0.3f;
constexpr int32_t kBarkMargin = 5;
// The reticle sits this far below the point it marks.
constexpr float kReticleDrop = 1.0f;
// The two side shots of a spread weapon.
constexpr float kSpreadX = 0.26f;
constexpr float kSpreadY = 0.966f;
constexpr float kSpreadHeading = 15.0f;
// The named looks of a hit and of the ghost.
constexpr const char* kFlashLook = "om_MGFlash";
constexpr const char* kGhostLook = "om_MGGhost";
// Cues.
constexpr const char* kNoChiCue = "mg_nochi";
constexpr const char* kPickUpCue = "mg_pickup1";

// The ship's weapon hooks, as every minigame object names them: primary hooks by their first 13 characters
// without regard to case, secondary ones by their first 12 exactly.
bool IsShipPrimaryHook(Part* part)
{
    return part != nullptr && crt::strnicmp(part->GetName(), "WeapHook_prim", 13) == 0;
}

bool IsShipSecondaryHook(Part* part)
{
    return part != nullptr && std::strncmp(part->GetName(), "WeapHook_sec", 12) == 0;
}

int32_t ClampToInt(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Moves `value` toward `target` at `rate` per second, standing still inside the dead band.
float StepToward(float value, float target, float rate, float dt)
{
    if (target - value > kDeadBand)
        return value + rate * dt;
    if (value - target > kDeadBand)
        return value - rate * dt;
    return value;
}

// The voice-over cue of a string: the number the talk table stores with its entry, read from the first
// (male) table; the table's gender is put back afterwards so the player's texts keep theirs.
void PlayStringVoice(CMiniGame& mission, int32_t strRef)
{
    CQorTlkTable* tlk = g_pQorBase != nullptr ? g_pQorBase->GetTlkTable() : nullptr;
    if (tlk == nullptr)
        return;
    const uint8_t gender = tlk->GetGender();
    tlk->SetGender(0);
    CQorTlkResult result;
    const bool found = tlk->Fetch(strRef, result, 0, 0);
    tlk->SetGender(gender);
    if (!found)
        return;
    char name[16];
    std::snprintf(name, sizeof(name), "%d", result.m_nEntryValue);
    mission.PlayVoiceOver(name);
}
} // namespace mgshipdetail

namespace msd = mgshipdetail;

// ---------------------------------------------------------------- CMGShip

CMGShip::CMGShip()
{
    m_nContactDamage = 2;
    m_nHitPoints = 10;
}

CMGShip::~CMGShip()
{
    m_EngineCue.Release();
    m_SecondCue.Release();
    delete m_pReticleModel;
    m_pReticleModel = nullptr;
    // The tree and the hooks point into the model's parts: they go first. The ship owns the model for its
    // whole life.
    m_PrimaryHooks.Clear();
    m_SecondaryHooks.Clear();
    delete m_pCollisionTree;
    m_pCollisionTree = nullptr;
    delete m_pModel;
    m_pModel = nullptr;
}

bool CMGShip::IsInvulnerable()
{
    return m_nState == kStateInvulnerable || m_bGhostActive;
}

bool CMGShip::IsProjectile()
{
    return false;
}

bool CMGShip::IsPlayer()
{
    return true;
}

bool CMGShip::IsShootable()
{
    return false;
}

void CMGShip::Reset()
{
    m_fFlyOutStep = msd::kFlyOutFirstStep;
    m_bGhostActive = 0;
    m_fGhostDuration = m_fGhostElapsed = m_fGhostBlinkInterval = m_fGhostBlinkTimer = 0.0f;
    m_bGhostBlinkPhase = 0;
    m_fBank = m_fPitch = m_fTargetBank = m_fTargetPitch = 0.0f;
    m_fInvulnerabilityTimer = 0.0f;
    m_fPrimaryCooldown = m_fSecondaryCooldown = 0.0f;
    m_fDeathTimer = 0.0f;
    m_nFlashCountdown = 0;
}

bool CMGShip::LoadFromStruct(CResGFF* gff, CResStruct* shipStruct)
{
    if (gff == nullptr || shipStruct == nullptr)
        return false;
    // Each mission starts its ship afresh, the fly-out of an earlier ending included.
    Reset();
    const int32_t speed = gff->ReadFieldInt(shipStruct, "Speed", nullptr, 0);
    m_fShipSpeed = float(speed) * CMiniGame::s_fSpeedIncrement + CMiniGame::s_fSpeedBase;
    const int32_t baseArmor = gff->ReadFieldInt(shipStruct, "BaseArmor", nullptr, 0);
    const int32_t maxArmor = gff->ReadFieldInt(shipStruct, "MaxArmor", nullptr, 0);
    m_fBaseArmor = float(baseArmor);
    m_fMaxArmor = float(maxArmor);
    m_nHitPoints = maxArmor;
    m_nDamage = msd::ClampToInt(int64_t(maxArmor) - baseArmor);
    m_nContactDamage = gff->ReadFieldInt(shipStruct, "InflictDamage", nullptr, 0);
    // The engine loop started at each arrival; a ship without one flies silently.
    m_sEngineSoundName = gff->ReadFieldString(shipStruct, "EngineSound", nullptr, CQorString());
    m_WeaponStyleTable.Load(gff->ReadFieldResRef(shipStruct, "WeaponStyle", nullptr, CResRef()));

    const CResRef model = gff->ReadFieldResRef(shipStruct, "Model", nullptr, CResRef());
    m_PrimaryHooks.Clear();
    m_SecondaryHooks.Clear();
    delete m_pCollisionTree;
    m_pCollisionTree = nullptr;
    delete m_pModel;
    m_pModel = CreateModelGob(model.CStr(), "", nullptr, nullptr, nullptr);
    m_Name = model;
    // The ship keeps its model across deaths and respawns; its destructor lets it go.
    m_bOwnsModel = 0;
    if (m_pModel != nullptr)
    {
        Vector lo, hi;
        m_pModel->GetBounds(&lo, &hi);
        m_fRadius = m_fBaseRadius = Vector::Length(hi - lo) * 0.5f;
        m_pCollisionTree = new CCdTree();
        m_pCollisionTree->BuildUnknownFromModel(m_pModel, 0);
        // The hooks a drone hangs from.
        m_PrimaryHooks.Clear();
        m_SecondaryHooks.Clear();
        m_pModel->ForEachPart(msd::IsShipPrimaryHook, m_PrimaryHooks);
        m_pModel->ForEachPart(msd::IsShipSecondaryHook, m_SecondaryHooks);
        SortWeaponHooks(m_PrimaryHooks);
        SortWeaponHooks(m_SecondaryHooks);
    }
    m_nState = kStateFree;
    return m_pModel != nullptr;
}

bool CMGShip::LoadReticle(const CResRef& reticle)
{
    delete m_pReticleModel;
    m_pReticleModel = CreateModelGob(reticle.CStr(), "", nullptr, nullptr, nullptr);
    if (m_pReticleModel == nullptr)
    {
        m_ReticleName = CResRef();
        return false;
    }
    m_ReticleName = reticle;
    m_pReticleModel->SetScale(m_fReticleScale, true);
    if (CMiniGame* mission = CMiniGame::GetCurrent())
        m_pReticleModel->SetScene(mission->GetScene(), 3);
    return true;
}

void CMGShip::SetReticleScale(float scale)
{
    m_fReticleScale = scale;
    if (m_pReticleModel != nullptr)
        m_pReticleModel->SetScale(scale, true);
}

void CMGShip::SetScale(float scale)
{
    m_fShipScale = scale;
    m_fRadius *= scale;
    m_fBaseRadius = m_fRadius;
}

// ---------------------------------------------------------------- per frame

void CMGShip::ScrollBy(float dy)
{
    if (m_nState == kStateSpawned || m_pModel == nullptr)
        return;
    const Vector& p = m_pModel->GetPosition();
    m_pModel->SetPosition(p.x, p.y + dy, p.z);
}

void CMGShip::Move(const CMGInputRecord& input)
{
    if (m_pModel == nullptr)
        return;
    // Steering keeps the real pace: the application's frame time, not the mission's scaled one.
    const IApplication* app = GameObjectServices::GetApplication();
    const float dt = app != nullptr ? app->GetFrameTime() : 0.0f;
    const Vector p = m_pModel->GetPosition();
    m_vPreviousPosition = p;
    m_pModel->SetPosition(p.x + input.m_fLeftRight * m_fShipSpeed * dt,
                          p.y + input.m_fForwardBack * m_fShipSpeed * dt, p.z);
    m_fTargetBank = input.m_fLeftRight * m_fMaxBank;
}

void CMGShip::Update(float dt)
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (m_pModel == nullptr || mission == nullptr)
        return;
    Vector position = m_pModel->GetPosition();
    m_bInView = mission->IsInsideView(position, m_fRadius) ? 1 : 0;
    m_EngineCue.SetPosition(position.x, position.y, position.z);
    m_SecondCue.SetPosition(position.x, position.y, position.z);

    switch (m_nState)
    {
    case kStateFree:
        m_EngineCue.Release();
        m_SecondCue.Release();
        // The entry point comes from the camera's side planes: one view is drawn and finished first, so
        // they are those of where the camera stands now and not of the frame before (the mission runs
        // before the frame's own view opens, so this draw comes whole before it).
        if (ICamera* camera = mission->GetCamera())
        {
            camera->Render();
            camera->FinishStage();
        }
        Spawn();
        break;
    case kStateSpawned:
        if (!m_bInView)
        {
            position.y +=
                std::max(msd::kEntrySpeed * dt, msd::kEntryScrollFactor * mission->GetScrollSpeed() * dt);
            m_pModel->SetPosition(position.x, position.y, position.z);
        }
        else
        {
            m_nState = kStateInvulnerable;
            m_fInvulnerabilityTimer = 0.0f;
            m_fRadius = m_fBaseRadius;
            m_nPrimaryLevel = 0;
            m_nSecondaryLevel = 0;
        }
        break;
    case kStateActive:
    case kStateInvulnerable:
        UpdateFlight(*mission, dt);
        break;
    case kStateDestroyed:
    {
        m_fBank = msd::StepToward(m_fBank, m_fTargetBank, m_fBankRate, dt);
        m_fPitch = msd::StepToward(m_fPitch, m_fTargetPitch, m_fBankRate, dt);
        Quaternion q;
        Quaternion::FromEulerDegrees(q, 0.0f, m_fPitch, m_fBank);
        m_pModel->SetOrientation(q.w, q.x, q.y, q.z);
        UpdateDeathFall(dt);
        break;
    }
    default:
        break;
    }

    RefreshArmor();
    UpdateHud();
    m_fPrimaryCooldown += dt;
    m_fSecondaryCooldown += dt;
}

void CMGShip::UpdateFlight(CMiniGame& mission, float dt)
{
    if (mission.IsEnding())
    {
        m_fTargetBank = 0.0f;
        const Vector& p = m_pModel->GetPosition();
        m_pModel->SetPosition(p.x, p.y + m_fFlyOutStep, p.z);
        m_fFlyOutStep *= msd::kFlyOutGrowth;
    }
    m_fBank = msd::StepToward(m_fBank, m_fTargetBank, m_fBankRate, dt);
    Quaternion q;
    Quaternion::FromEulerDegrees(q, 0.0f, 0.0f, m_fBank);
    m_pModel->SetOrientation(q.w, q.x, q.y, q.z);
    if (m_pReticleModel != nullptr)
    {
        Vector reticle;
        GetReticlePoint(&reticle);
        m_pReticleModel->SetPosition(reticle.x, reticle.y, reticle.z);
    }
    if (m_nState == kStateInvulnerable)
    {
        m_fInvulnerabilityTimer += dt;
        if (m_fInvulnerabilityTimer >= msd::kInvulnerableSeconds)
        {
            ClearMaterialOverride();
            m_nState = kStateActive;
            m_fInvulnerabilityTimer = 0.0f;
            m_nDamage = msd::ClampToInt(std::lround(double(m_nHitPoints) - double(m_fBaseArmor)));
        }
    }
    if (m_nFlashCountdown > 0 && --m_nFlashCountdown == 0)
        ClearMaterialOverride();
    if (m_bGhostActive)
        UpdateGhost(dt);
}

void CMGShip::UpdateGhost(float dt)
{
    m_fGhostElapsed += dt;
    m_fGhostBlinkTimer += dt;
    if (m_bGhostBlinkPhase)
    {
        SetMaterialOverride(msd::kGhostLook);
        m_bGhostBlinkPhase = 0;
    }
    else if (m_fGhostBlinkTimer >= m_fGhostBlinkInterval)
    {
        m_fGhostBlinkTimer = 0.0f;
        m_fGhostBlinkInterval *= msd::kGhostBlinkFactor;
        ClearMaterialOverride();
        m_bGhostBlinkPhase = 1;
    }
    if (m_fGhostElapsed >= m_fGhostDuration)
    {
        ClearMaterialOverride();
        m_bGhostActive = 0;
    }
}

void CMGShip::StartGhost(float duration)
{
    m_bGhostActive = 1;
    m_fGhostDuration = duration;
    m_fGhostElapsed = 0.0f;
    m_fGhostBlinkInterval = duration * msd::kGhostBlinkFactor;
    m_fGhostBlinkTimer = 0.0f;
    m_bGhostBlinkPhase = 0;
    SetMaterialOverride(msd::kGhostLook);
}

void CMGShip::UpdateDeathFall(float dt)
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    m_fDeathTimer += dt;
    Vector p = m_pModel->GetPosition();
    if (m_fPitch < 90.0f)
    {
        p.y += (1.0f - m_fPitch * msd::kOneNinetieth) * m_fShipSpeed * dt * msd::kFallDrift;
        if (m_fPitch >= msd::kRollOverPitch)
            m_fTargetBank = msd::kDeathRoll;
    }
    else
    {
        p.y -= (m_fPitch - 90.0f) * msd::kOneNinetieth * m_fShipSpeed * dt * msd::kFallDrift;
        if (std::fabs(m_fPitch - m_fTargetPitch) < msd::kFallSettled)
        {
            m_EngineCue.Release();
            m_SecondCue.Release();
        }
    }
    p.z = m_fDeathTimer * m_fDeathTimer * msd::kFallClimb +
          (mission != nullptr ? mission->GetFlightHeight() : 0.0f);
    m_pModel->SetPosition(p.x, p.y, p.z);
    // A ship with a life in reserve comes back once its fall has turned it over: it returns to state 0, so
    // its next update respawns it, instead of falling for the rest of the mission.
    if (m_nLives > 0 && std::fabs(m_fPitch - m_fTargetPitch) <= msd::kDeadBand &&
        std::fabs(m_fBank - m_fTargetBank) <= msd::kDeadBand)
    {
        m_EngineCue.Release();
        m_SecondCue.Release();
        m_pModel->SetScene(nullptr, 3);
        m_nState = kStateFree;
    }
}

// ---------------------------------------------------------------- life and damage

void CMGShip::Spawn()
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (m_pModel == nullptr || mission == nullptr)
        return;
    Vector entry;
    mission->GetTimeLine().GetAnchorPoint(&entry, CMGTimeLine::kAnchorBC, m_fRadius);
    m_EngineCue.Release();
    m_SecondCue.Release();
    if (g_pSound != nullptr && !m_sEngineSoundName.IsEmpty())
        g_pSound->PlayCueAtPosition(&m_EngineCue, m_sEngineSoundName.CStr(), entry.x, entry.y, entry.z, -1);
    m_nState = kStateSpawned;
    m_fBank = m_fPitch = m_fTargetBank = 0.0f;
    // Level again after an earlier death fall, and seen and aimed again.
    m_pModel->SetOrientation(1.0f, 0.0f, 0.0f, 0.0f);
    m_pModel->SetPosition(entry.x, entry.y, entry.z);
    m_pModel->SetScene(mission->GetScene(), 3);
    m_pModel->SetScale(m_fShipScale, true);
    ClearMaterialOverride();
    m_nFlashCountdown = 0;
    ShowReticle(true);
    m_pModel->PlayAnimation("pause", 1.0f, 0, 0.0f, -1.0f, nullptr);
    UpdateDamageAnimation();
    --m_nLives;
    if (IMGFlightHud* hud = GetFlightHud())
        hud->SetShipMode(m_nLives);
}

bool CMGShip::TakeDamage(int32_t amount)
{
    if (IsInvulnerable() || m_nState != kStateActive)
        return false;
    // A ship without hit points (its data gave none) cannot be hurt: every share of them would divide by 0.
    if (m_nHitPoints <= 0)
        return false;
    CMiniGame* mission = CMiniGame::GetCurrent();
    const double scaled = double(amount) * double(MiniGameHost::Get().GetDamageFactor());
    const int32_t hit = crt::DoubleToInt(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
    const bool wasDying = m_nState == kStateDestroyed;
    m_nDamage = msd::ClampToInt(std::min<int64_t>(int64_t(m_nDamage) + hit, m_nHitPoints));

    if (hit >= 1 && mission != nullptr)
        ShowDamageBark(*mission, hit, m_nDamage >= m_nHitPoints && !wasDying);

    bool destroyed = false;
    if (m_nDamage < m_nHitPoints || wasDying)
    {
        m_nDamage = std::max(m_nDamage, 0);
        if (hit >= 1)
        {
            m_nFlashCountdown = 2;
            SetMaterialOverride(msd::kFlashLook);
        }
        UpdateDamageAnimation();
        if (hit >= 1)
        {
            IMiniGameHost& host = MiniGameHost::Get();
            if (hit < msd::kHeavyHit)
                host.Rumble(2, 0.7f, msd::kRumbleMs, m_nControllerPort);
            else
            {
                host.Rumble(2, 0.5f, msd::kRumbleMs, m_nControllerPort);
                host.Rumble(1, 0.5f, msd::kRumbleMs, m_nControllerPort);
            }
        }
    }
    else
    {
        m_nState = kStateDestroyed;
        m_fTargetBank = 0.0f;
        m_fTargetPitch = msd::kDeathPitch;
        ClearMaterialOverride();
        m_fDeathTimer = 0.0f;
        ShowReticle(false);
        ++m_nDeaths;
        m_nDamage = m_nHitPoints;
        if (mission != nullptr)
            mission->StartSlowMotion(0.0f);
        destroyed = true;
    }
    RefreshArmor();
    UpdateHud();
    return destroyed;
}

const CMGDamageBark* CMGShip::PickDamageBark(const EngineArray<CMGDamageBark>& barks, int64_t oldPercent,
                                             int64_t newPercent)
{
    const CMGDamageBark* highest = nullptr;
    int32_t matches = 0;
    for (int32_t i = 0; i < barks.count; ++i)
    {
        const int32_t percent = barks[i].m_nDamagePercent;
        if (percent <= oldPercent || percent > newPercent)
            continue;
        if (highest == nullptr || percent > highest->m_nDamagePercent)
        {
            highest = &barks[i];
            matches = 1;
        }
        else if (percent == highest->m_nDamagePercent)
            ++matches;
    }
    if (highest == nullptr)
        return nullptr;
    int32_t pick = crt::rand() % matches;
    for (int32_t i = 0; i < barks.count; ++i)
        if (barks[i].m_nDamagePercent == highest->m_nDamagePercent && pick-- == 0)
            return &barks[i];
    return highest;
}

void CMGShip::ShowDamageBark(CMiniGame& mission, int32_t hit, bool leftNoHealth)
{
    const CMGDamageBark* chosen =
        PickDamageBark(mission.GetDamageBarks(), (int64_t(m_nDamage) - hit) * 100 / m_nHitPoints,
                       int64_t(m_nDamage) * 100 / m_nHitPoints);
    if (chosen == nullptr || chosen->m_nText == 0)
        return;
    const int32_t strRef = int32_t(chosen->m_nText);
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    auto* banner = gui != nullptr ? gui->NewPanelAs<CPanelAreaTransition>(kPanelAreaTransition) : nullptr;
    if (banner != nullptr)
    {
        CQorLocString text;
        text.m_nStrRef = strRef;
        banner->SetText(text);
        CGuiLabel& label = banner->GetLabel();
        const float seconds =
            msd::kBarkSecondsPerChar * float(label.GetText().GetProps().m_sText.GetLength());
        banner->m_fAutoCloseTime = seconds;
        banner->SetAlpha(msd::kBarkAlpha);
        if (leftNoHealth)
            mission.SetEndDelay(seconds);
        CGuiRect rect = banner->GetExtent();
        const int32_t margin = label.GetBorder().GetProps().GetDimension() + msd::kBarkMargin;
        rect.height = label.GetText().GetTextHeight(rect.width - 2 * margin) + 2 * margin;
        banner->SetExtent(rect);
    }
    msd::PlayStringVoice(mission, strRef);
}

void CMGShip::UpdateDamageAnimation()
{
    if (m_pModel == nullptr)
        return;
    const int32_t percent =
        m_nHitPoints > 0 ? msd::ClampToInt(int64_t(double(m_nDamage) / double(m_nHitPoints) * 100.0)) : 0;
    // Damage is kept within 0..hit points, so the stages are 0 to 4.
    const int32_t stage = std::clamp(percent / msd::kDamageStagePercent, 0, msd::kLastDamageStage);
    if (stage == m_nDamageStage)
        return;
    m_pModel->PlayAnimation(nullptr, 1.0f, 0, 0.0f, -1.0f, nullptr);
    if (stage == 0)
        m_pModel->PlayAnimation("pause", 1.0f, 0, 0.0f, -1.0f, nullptr);
    else
    {
        char name[16];
        std::snprintf(name, sizeof(name), "damage0%d", stage);
        m_pModel->PlayAnimation(name, 1.0f, 0, 0.0f, -1.0f, nullptr);
    }
    m_nDamageStage = stage;
}

void CMGShip::ClearDrone()
{
    m_pDrone = nullptr;
}

void CMGShip::RefreshArmor()
{
    m_fArmor = float(m_nHitPoints) - float(m_nDamage);
    m_fMaxArmor = float(m_nHitPoints);
}

IMGFlightHud* CMGShip::GetFlightHud()
{
    CGuiPanelManager* gui = GameObjectServices::GetGuiManager();
    return gui != nullptr ? dynamic_cast<IMGFlightHud*>(gui->GetHolder(CGuiPanelManager::kHolderMinigame))
                          : nullptr;
}

void CMGShip::UpdateHud()
{
    if (IMGFlightHud* hud = GetFlightHud())
        hud->SetBars(crt::FloatToInt(float(m_nChi) * 0.1f), crt::FloatToInt(m_fArmor / 100.0f));
}

void CMGShip::ShowReticle(bool show)
{
    if (m_pReticleModel == nullptr)
        return;
    CMiniGame* mission = CMiniGame::GetCurrent();
    m_pReticleModel->SetScene(show && mission != nullptr ? mission->GetScene() : nullptr, 3);
}

// ---------------------------------------------------------------- scoring, pick-ups, specials

void CMGShip::AddKill(int32_t points)
{
    ++m_nKills;
    m_nScore = msd::ClampToInt(int64_t(m_nScore) + points);
    // Chi fills only from below the top, so one kill may carry it past 1000.
    if (m_nChi < kStartChi)
        m_nChi = msd::ClampToInt(int64_t(m_nChi) + points);
}

void CMGShip::PickUp(int32_t kind)
{
    switch (kind)
    {
    case kMGPowerUpHealth:
        UpdateDamageAnimation();
        m_nDamage = std::max(m_nDamage - (m_nHitPoints > 0 ? m_nHitPoints / 4 : 0), 0);
        break;
    case kMGPowerUpWeapon:
        if (m_nPrimaryLevel + 1 < m_WeaponStyleTable.GetRowCount())
            ++m_nPrimaryLevel;
        break;
    case kMGPowerUpBomb:
        if (m_nSecondaryLevel + 1 < m_WeaponStyleTable.GetRowCount())
            ++m_nSecondaryLevel;
        break;
    case kMGPowerUpLife:
        ++m_nLives;
        break;
    default:
        break;
    }
    if (g_pSound != nullptr && m_pModel != nullptr)
        g_pSound->PlayOneShotCueAt(msd::kPickUpCue, m_pModel->GetPosition(), -1);
    RefreshArmor();
    UpdateHud();
}

void CMGShip::SetSpecials(const int32_t rows[kSpecialSlotCount])
{
    m_nSpecialCount = 0;
    for (int32_t i = 0; i < kSpecialSlotCount; ++i)
    {
        m_aSpecials[i] = rows != nullptr ? rows[i] : -1;
        if (m_aSpecials[i] != -1)
            ++m_nSpecialCount;
    }
    m_nCurrentSpecial = m_nSpecialCount > 0 ? 0 : -1;
}

void CMGShip::CycleSpecial(int32_t step)
{
    if (m_nSpecialCount <= 0)
        return;
    m_nCurrentSpecial -= step;
    if (m_nCurrentSpecial >= m_nSpecialCount)
        m_nCurrentSpecial = 0;
    else if (m_nCurrentSpecial <= -1)
        m_nCurrentSpecial = m_nSpecialCount - 1;
}

// ---------------------------------------------------------------- CMGPlayerShip

CMGPlayerShip::CMGPlayerShip()
{
    m_fMaxBank = 45.0f;
    m_fBankRate = 180.0f;
}

CMGPlayerShip::~CMGPlayerShip() = default;

CMGObject* CMGPlayerShip::Next()
{
    return nullptr;
}

CMGProjectile* CMGPlayerShip::FireShot(int32_t weapon, const Vector& direction, bool scrollRelative)
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (mission == nullptr)
        return nullptr;
    CMGObject* shot = mission->FireWeapon(weapon, GetPosition(), kTeamPlayer, m_nTag);
    if (shot == nullptr || !shot->IsProjectile())
        return nullptr;
    auto* projectile = static_cast<CMGProjectile*>(shot);
    projectile->m_vDirection = direction;
    projectile->SetScrollRelative(scrollRelative ? 1 : 0);
    projectile->SetOwner(this, 0);
    return projectile;
}

CMGTrackingDrone* CMGPlayerShip::LiveDrone()
{
    // The pool slot outlives the drone: once it left the view or was shot down it may hold another one.
    if (m_pDrone != nullptr && (!m_pDrone->IsLive() || m_pDrone->GetOwner() != this))
        ClearDrone();
    return m_pDrone;
}

void CMGPlayerShip::FirePrimary()
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (mission == nullptr)
        return;
    const int32_t weapon = m_WeaponStyleTable.GetValue(m_nPrimaryLevel, 0);
    const CMGWeaponParams* row = mission->GetObjManager().GetWeaponParams(weapon);
    if (row == nullptr || row->m_fFireInterval > m_fPrimaryCooldown)
        return;
    FireShot(weapon, Vector{0.0f, 1.0f, 0.0f}, true);
    m_fPrimaryCooldown = 0.0f;
    ++m_nShots;
    if (row->m_bSpread)
    {
        const float sides[2][2] = {{-msd::kSpreadX, msd::kSpreadHeading},
                                   {msd::kSpreadX, -msd::kSpreadHeading}};
        for (const auto& side : sides)
        {
            CMGProjectile* shot = FireShot(weapon, Vector{side[0], msd::kSpreadY, 0.0f}, true);
            if (shot != nullptr && shot->GetModel() != nullptr)
            {
                Quaternion q;
                Quaternion::FromEulerDegrees(q, side[1], 0.0f, 0.0f);
                shot->GetModel()->SetOrientation(q.w, q.x, q.y, q.z);
            }
        }
    }
    if (CMGTrackingDrone* drone = LiveDrone(); drone != nullptr && m_nDroneWeapon != -1)
        drone->FireFromHooks(m_nDroneWeapon);
}

void CMGPlayerShip::FireSecondary()
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (mission == nullptr)
        return;
    const CMGWeaponParams* pacing =
        mission->GetObjManager().GetWeaponParams(m_WeaponStyleTable.GetValue(m_nPrimaryLevel, 1));
    if (pacing == nullptr || pacing->m_fFireInterval > m_fSecondaryCooldown)
        return;
    FireShot(m_WeaponStyleTable.GetValue(m_nSecondaryLevel, 1), Vector{0.0f, 1.0f, 0.0f}, false);
    m_fSecondaryCooldown = 0.0f;
    ++m_nShots;
}

void CMGPlayerShip::FireSpecial()
{
    CMiniGame* mission = CMiniGame::GetCurrent();
    if (mission == nullptr || m_nCurrentSpecial < 0 || m_nCurrentSpecial >= kSpecialSlotCount)
        return;
    const int32_t weapon = m_aSpecials[m_nCurrentSpecial];
    if (weapon == -1)
        return;
    CMGObjManager& objects = mission->GetObjManager();
    CMGWeaponParams* row = objects.GetWeaponParams(weapon);
    if (row == nullptr)
        return;
    if (m_nChi < row->m_nChiCost)
    {
        if (IMGFlightHud* hud = GetFlightHud())
            hud->Blink(1);
        if (g_pSound != nullptr)
            g_pSound->PlayOneShotCueByName(msd::kNoChiCue, -1);
        return;
    }
    const Vector position = GetPosition();
    switch (row->m_nKind)
    {
    case kMGWeaponInvisibility:
        StartGhost(row->m_fValueA);
        if (g_pSound != nullptr && !row->m_sFireSound.IsEmpty())
            g_pSound->PlayOneShotCueAt(row->m_sFireSound.CStr(), position, -1);
        break;
    case kMGWeaponLifeDrain:
        mission->m_pLifeDrainShip = this;
        FireShot(weapon, Vector{0.0f, 1.0f, 0.0f}, false);
        break;
    case kMGWeaponTracking:
    {
        // One escort at a time: while it lives, the special neither acts nor costs chi; nor when no drone
        // could be made.
        if (LiveDrone() != nullptr)
            return;
        m_pDrone =
            dynamic_cast<CMGTrackingDrone*>(mission->FireWeapon(weapon, position, kTeamPlayer, m_nTag));
        if (m_pDrone == nullptr)
            return;
        m_pDrone->m_vDirection = Vector{0.0f, 1.0f, 0.0f};
        m_pDrone->SetOwner(this, 0);
        m_nDroneWeapon = crt::FloatToInt(std::nearbyint(row->m_fValueB));
        break;
    }
    case kMGWeaponDot:
        if (row->m_nRepeat != 0)
            FireShot(crt::FloatToInt(row->m_fFireInterval), Vector{0.0f, 1.0f, 0.0f}, false);
        FireShot(weapon, Vector{0.0f, 1.0f, 0.0f}, false);
        break;
    default:
        FireShot(weapon, Vector{0.0f, 1.0f, 0.0f}, false);
        break;
    }
    m_nChi -= row->m_nChiCost;
}

void CMGPlayerShip::GetReticlePoint(Vector* out)
{
    if (out == nullptr)
        return;
    *out = GetPosition();
    CMiniGame* mission = CMiniGame::GetCurrent();
    const CMGWeaponParams* bomb =
        mission != nullptr
            ? mission->GetObjManager().GetWeaponParams(m_WeaponStyleTable.GetValue(m_nPrimaryLevel, 1))
            : nullptr;
    if (bomb != nullptr)
        out->y += bomb->m_fValueB;
    out->z -= msd::kReticleDrop;
}

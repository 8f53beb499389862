/*
 * Runs one scrolling flight mission from launch to the request that replaces it. Go loads the
 * mission and opens its HUD; after that Update moves the world each frame while ProcessInput
 * applies the controls to the ships. Update works in a fixed order: the time scale first, then
 * timeline, ships, objects, camera and scroll speed, and the end tests after them. Once an end
 * condition holds, UpdateEnding fades the screen for m_fEndDelay seconds and calls Finish, which
 * posts the request for what comes next. The remaining methods serve the minigame objects, which
 * share the mission's view planes, shake, slow motion and counters.
 */
#include "minigame/minigame.h"

#include "base/geometry.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "combat/cdtree.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "minigame/minigamehost.h"
#include "models/gob.h"
#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"
#include "platform/crt/crt.h"
#include "scene/camera.h"
#include "scene/scene.h"
#include "scene/verdaninterface.h"
#include "sound/qorsound.h"
#include "story/camerabehavior.h"
#include "world/collisionmesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The name of the folder that holds the game in progress; a load path that contains it reads that folder.
constexpr const char* kMGInProgressFolder = "INPROGRESS";
// Panels the mission opens, closes or looks for that the panel-type list does not name.
constexpr int32_t kMGPanelUnused62 = 62;
constexpr int32_t kMGPanelSpecialsHud = 90;
constexpr int32_t kMGPanelDeath = 104;
// The loading screen's background group on the way back to the front end's list.
constexpr int32_t kMGListLoadBackground = 667;
// The scene's time-scale flags and the all-gobs switch.
constexpr uint32_t kMGTimeScaleFlags = 3;
constexpr int kMGTimeScaleAllGobs = 1;
// Bands inside which the camera and flight heights and the scroll speed snap to their targets.
constexpr float kMGHeightBand = 0.2f;
// Wider than one frame's change of speed, so the speed settles instead of swinging around its
// target: at 10 units per second squared, a frame of 0.033 s changes it by 0.33.
constexpr float kMGSpeedBand = 1.0f;
// Scroll acceleration, units per second squared.
constexpr float kMGScrollAcceleration = 10.0f;
// The camera tracker hangs this far below the camera.
constexpr float kMGTrackerDrop = 30.0f;
// The banner at the end of a mission stays this long before the end fade.
constexpr float kMGBannerEndWait = 2.0f;
// The scripted double shake after a siege launcher falls.
constexpr float kMGSiegeFirstShakeAt = 1.6666666666666667f;
// Both shake times count from the start of the sequence, so the second shake comes about 3.03 s
// after the first.
constexpr float kMGSiegeSecondShakeAt = 4.696969696969697f;
// Slow motion dips the time scale along a sine and never below this.
constexpr float kMGMinTimeScale = 0.01f;
constexpr float kMGPi = 3.1415927f;
// The first view-side plane of a camera's frustum (left, right, top, bottom follow).
constexpr int kMGFirstSidePlane = 2;

CGuiPanelManager* MGGui()
{
    return GameObjectServices::GetGuiManager();
}

bool MGIsPanelOpen(int32_t type)
{
    // Without a panel manager a panel counts as closed, so callers need no null test of their own.
    CGuiPanelManager* gui = MGGui();
    return gui && gui->IsPanelOpen(type);
}

void MGClosePanel(int32_t type)
{
    if (CGuiPanelManager* gui = MGGui())
        gui->DeletePanel(type);
}

// One shake offset: uniform in [-magnitude/2, magnitude/2) in steps of 0.001. A magnitude under 0.001 has
// no steps to draw from and gives no offset.
float MGShakeOffset(float magnitude)
{
    const int32_t steps = crt::FloatToInt(magnitude * 1000.0f);
    if (steps <= 0)
        return 0.0f;
    // With magnitude 5 there are 5000 steps: a draw of 0 gives -2.5 and a draw of 4999 gives
    // 2.499.
    return (float(crt::rand() % steps) + (-magnitude / 2.0f) * 1000.0f) * 0.001f;
}

// Moves a value toward a target: by (target - value) x dt outside a band around the target, else onto it.
float MGApproach(float value, float target, float dt, float band, bool& moved)
{
    moved = true;
    // The step shrinks with the distance left, so the approach slows down near the target. From 10
    // toward 20 with dt 0.1, the value becomes 10 + 10 x 0.1 = 11.
    if (target - band > value)
        return value + (target - value) * dt;
    if (target + band < value)
        return value - (value - target) * dt;
    // False tells the caller that the value has arrived; Update uses this to decide when
    // m_fFlightHeight takes its target.
    moved = false;
    return target;
}
} // namespace

CMiniGame* CMiniGame::s_pCurrent = nullptr;
float CMiniGame::s_fSpeedBase = 0.0f;
float CMiniGame::s_fSpeedIncrement = 0.0f;
CResRef CMiniGame::s_BombReticleModel;
float CMiniGame::s_fBombReticleScale = 1.0f;
bool CMiniGame::s_bRunning = false;

CMiniGame::CMiniGame()
{
    // The newest mission becomes current at once, before Load runs, so that objects created during
    // loading can already find it through GetCurrent.
    s_pCurrent = this;
    MiniGameHost::Get().ShowCursor(false);
}

CMiniGame::~CMiniGame()
{
    // The ships first: their objects reach the mission while they go.
    delete[] m_pShips;
    // With pointer and count cleared, GetShip answers null for the rest of the teardown instead of
    // handing out a freed ship.
    m_pShips = nullptr;
    m_nShipCount = 0;
    if (g_pResMan)
    {
        // This must come before the rooms are deleted, because each image name is built from the
        // room's own name.
        for (int32_t i = 0; i < m_nRoomCount && m_pRooms; ++i)
        {
            CQorString image;
            image.Format("HD0:\\Data\\%s-a", m_pRooms[i].GetName().CStr());
            if (g_pResMan->IsResourceImageLoaded(image))
                g_pResMan->ReleaseResourceImage(image);
        }
    }
    delete[] m_pRooms;
    m_pRooms = nullptr;
    m_nRoomCount = 0;
    // Gives back exactly as many uses as were counted, one release per use.
    for (; m_nDataImageUses > 0 && g_pResMan; --m_nDataImageUses)
        g_pResMan->ReleaseResourceImage(kDataImage);
    if (m_pCameraTracker)
    {
        // The tracker is taken out of its scene before it is deleted, so the scene is not left
        // holding a freed object.
        m_pCameraTracker->SetScene(nullptr, 3);
        delete m_pCameraTracker;
        m_pCameraTracker = nullptr;
    }
    s_bRunning = false;
    // The voice-over bank is the sound manager's; the mission gives back its hold on it.
    m_VOCue.Release();
    // The cue is released before the bank it was played from.
    if (g_pSound)
        g_pSound->ReleaseSoundBank(&m_pVOBank);
    // Balances the BeginTwoPlayers call in Go; m_bTwoPlayers is set only there in this code, right
    // before that call.
    if (m_bTwoPlayers)
        MiniGameHost::Get().EndTwoPlayers();
    MiniGameHost::Get().ShowCursor(true);
    // A newer mission may have been constructed before this one is destroyed; its claim on
    // s_pCurrent must survive.
    if (s_pCurrent == this)
        s_pCurrent = nullptr;
}

IScene* CMiniGame::GetProviderScene()
{
    return GetScene();
}

ICamera* CMiniGame::GetProviderCamera()
{
    return nullptr;
}

CPlayerCreature* CMiniGame::GetProviderPlayer()
{
    return nullptr;
}

bool CMiniGame::HasCurrentRoom()
{
    return true;
}

IScene* CMiniGame::GetScene() const
{
    return g_pScene;
}

void CMiniGame::Go(int32_t mission, int32_t group, int32_t /*ignoredA*/, int32_t /*ignoredB*/,
                   uint8_t twoPlayers, int32_t port, uint8_t fromList, const int32_t* carried)
{
    IMiniGameHost& host = MiniGameHost::Get();
    // Known from the start, so that a mission whose data cannot be read still tells what was launched.
    m_nMission = mission;
    m_nGroup = group;
    SetGobAnchorSync(false);
    m_bTwoPlayers = twoPlayers ? 1 : 0;
    if (m_bTwoPlayers)
    {
        // Two-player mode starts before Load, so it is already in force when the ships are built.
        host.BeginTwoPlayers();
        host.ResetActivePort(port);
    }
    MGClosePanel(kMGPanelUnused62);
    if (m_pCamera)
        m_pCamera->SetController(new CBehaviorCamera(m_pCamera->GetGob()), true);
    host.StepLoadingScreen();

    // On failure s_bRunning stays false and no HUD is opened, but m_nMission and m_nGroup are
    // already set, so Retry can still relaunch the same mission.
    if (!Load(mission, group))
    {
        QOR_WARNING("CMiniGame::Go(): Could not load minigame data.");
        return;
    }
    // Slots start at -1, meaning none, and keep that value when the launch carries no specials.
    int32_t specials[CMGShip::kSpecialSlotCount] = {-1, -1, -1};
    if (carried)
        std::copy(carried, carried + CMGShip::kSpecialSlotCount, specials);
    // Every ship receives the same set, and the HUD below is opened with it too, so ships and HUD
    // begin in agreement.
    for (int32_t i = 0; i < m_nShipCount; ++i)
        m_pShips[i].SetSpecials(specials);

    host.StepLoadingScreen();
    MGClosePanel(kPanelLoadingScreen);
    host.CreateFlightHud();

    m_bFromList = fromList ? 1 : 0;
    // A mission from the list passes its high score, raised to 0 if negative. Any other mission
    // passes -1, which cannot be mistaken for a score.
    m_pSpecialsHud = host.OpenSpecialsHud(specials, m_bFromList ? std::max(0, host.GetHighScore(m_nMission)) : -1);

    if (CGuiPanelManager* gui = MGGui())
    {
        gui->StartScreenFade(0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        gui->StartScreenFade(1, 2.0f, 2.0f, 0.0f, 0.0f, 0.0f);
    }
    s_bRunning = true;
}

void CMiniGame::Update(float dt)
{
    // Nothing advances without a camera, not even the timers, so SetCamera has to come before the
    // first Update.
    if (!m_pCamera)
        return;
    IMiniGameHost& host = MiniGameHost::Get();

    // 1. Slow motion.
    if (m_bSlowMotionOn && m_fSlowMotionElapsed >= m_fSlowMotionDuration)
    {
        // The expiry test stands before the sine, so a duration of 0 ends here (0 >= 0) and never
        // becomes a divisor.
        m_bSlowMotionOn = 0;
        m_fTimeScale = 1.0f;
        if (IScene* scene = GetScene())
            scene->SetTimeScale(1.0f, kMGTimeScaleFlags, kMGTimeScaleAllGobs);
    }
    else if (m_bSlowMotionOn)
    {
        // Elapsed time grows by the unslowed dt, so the effect lasts its duration in real seconds
        // however slow the world gets.
        m_fSlowMotionElapsed += dt;
        // The factor 1.1 pushes the curve below zero around the middle, and the floor flattens it
        // there. At half the duration the sine is 1, so 1 - 1.1 = -0.1 becomes 0.01; at one sixth
        // the sine is 0.5 and the scale 0.45.
        m_fTimeScale = std::max(kMGMinTimeScale,
                                1.0f - std::sin(m_fSlowMotionElapsed / m_fSlowMotionDuration * kMGPi) * 1.1f);
        if (IScene* scene = GetScene())
            scene->SetTimeScale(m_fTimeScale, kMGTimeScaleFlags, kMGTimeScaleAllGobs);
        // From here on dt is world time. Everything below slows down with it, except where it is
        // divided by the scale again.
        dt *= m_fTimeScale;
    }
    else
    {
        m_fTimeScale = 1.0f;
    }

    // 2. The screen tint follows the slow motion.
    host.UpdateScreenTint();

    // 3. The timeline stands still while the first ship is down.
    CMGPlayerShip* first = GetShip(0);
    if (!first || first->GetState() != CMGObject::kStateDestroyed)
        m_TimeLine.Run(dt);

    // 4. Ships scroll with the world and keep their pace in slow motion.
    for (int32_t i = 0; i < m_nShipCount; ++i)
    {
        // Uses the same slowed dt and scroll speed as the camera base in step 7, so the ships keep
        // their place on screen. This is why the speed itself changes only in step 11, after both.
        m_pShips[i].ScrollBy(dt * m_fScrollSpeed);
        // Undoes the slowing for the ship's own update: 0.03 scaled by 0.5 is 0.015, and 0.015 /
        // 0.5 is 0.03 again. The floor of 0.01 keeps the divisor above zero.
        m_pShips[i].Update(dt / m_fTimeScale);
    }

    // 5. Every other object.
    m_ObjManager.Update(dt);

    // 6. The specials HUD shows the score of a mission from the list.
    if (m_bFromList && first)
        host.SetSpecialsScore(m_pSpecialsHud, first->GetScore());

    // 7. Camera travel and height.
    m_vCameraBase.y += dt * m_fScrollSpeed;
    // The camera height ignores this flag; step 9 sets it again for the flight height and reads it
    // there.
    bool moved = false;
    m_vCameraBase.z = MGApproach(m_vCameraBase.z, m_fCameraHeightTarget, dt, kMGHeightBand, moved);

    // 8. Shake.
    if (m_fShakeTimeLeft > 0.0f)
    {
        // The offset fades in a straight line with the time left: 0.25 s before the end of a 1 s
        // shake, it is a quarter of the drawn size.
        m_fShakeTimeLeft -= dt;
        const float first = MGShakeOffset(m_fShakeMagnitude);
        const float second = MGShakeOffset(m_fShakeMagnitude);
        const float third = MGShakeOffset(m_fShakeMagnitude);
        const float fade = m_fShakeDuration > 0.0f ? m_fShakeTimeLeft / m_fShakeDuration : 0.0f;
        m_vShakeOffset = Vector{third, second, first} * fade;
    }
    else
    {
        m_vShakeOffset = Vector();
    }
    // The offset is added to the base on every frame and never stored in it, so shaking cannot
    // make the camera drift.
    m_pCamera->SetPosition(m_vCameraBase + m_vShakeOffset);

    // 9. Flight height: the ships are carried toward the target; the height is taken once they are near it.
    if (first && first->GetModel())
    {
        // The first ship's height decides for all: each ship with a model is set to the same new
        // z, so a second ship cannot lag behind.
        const float z = first->GetPosition().z;
        const float newZ = MGApproach(z, m_fFlightHeightTarget, dt, kMGHeightBand, moved);
        if (moved)
        {
            for (int32_t i = 0; i < m_nShipCount; ++i)
            {
                if (Gob* model = m_pShips[i].GetModel())
                {
                    const Vector position = model->GetPosition();
                    model->SetPosition(position.x, position.y, newZ);
                }
            }
        }
        else
        {
            m_fFlightHeight = m_fFlightHeightTarget;
        }
    }

    // 10. The camera tracker.
    if (m_pCameraTracker)
        m_pCameraTracker->SetPosition(m_vCameraBase.x, m_vCameraBase.y, m_vCameraBase.z - kMGTrackerDrop);

    // 11. Scroll speed.
    if (m_fScrollSpeedTarget - kMGSpeedBand > m_fScrollSpeed)
        m_fScrollSpeed += dt * kMGScrollAcceleration;
    else if (m_fScrollSpeedTarget + kMGSpeedBand < m_fScrollSpeed)
        m_fScrollSpeed -= dt * kMGScrollAcceleration;
    else
        m_fScrollSpeed = m_fScrollSpeedTarget;

    // 12. End tests.
    if (m_bEnding)
    {
        // Runs every frame once m_bEnding is set, adding up the fade time until Finish is due.
        UpdateEnding(dt);
        if (MGIsPanelOpen(kPanelMiniGameList))
            return;
    }
    else
    {
        if (m_TimeLine.IsExhausted() && m_ObjManager.GetLivingEnemies() == 0)
        {
            // A zero duration resets the time scale to 1 now and lets the next Update switch the
            // effect off, which ends any slow motion still running.
            StartSlowMotion(0.0f);
            // While the banner is open its wait builds up to 2 s. Without a banner the timer jumps
            // to 3, past the limit, so the ending starts in this same frame.
            if (MGIsPanelOpen(kPanelAreaTransition))
                m_fBannerEndTimer += dt;
            else
                m_fBannerEndTimer = kMGBannerEndWait + 1.0f;
            if (m_fBannerEndTimer > kMGBannerEndWait)
            {
                UpdateEnding(dt);
                m_fBannerEndTimer = 0.0f;
                m_bEnding = 1;
            }
        }
        // -1 switches this test off. With a limit of 10, the mission ends on the frame where the
        // count reaches 10 or passes it.
        if (m_nEnemiesToEnd != -1 && m_nEnemiesKilled >= m_nEnemiesToEnd)
        {
            // Clears the field before the fade, as this ending can come while enemies are still
            // alive.
            m_ObjManager.DamageAll(MG_KILL_DAMAGE, 0);
            UpdateEnding(dt);
            m_bEnding = 1;
        }
        if (m_nFriendliesToEnd != -1 && m_nFriendliesLost >= m_nFriendliesToEnd)
        {
            UpdateEnding(dt);
            m_bEnding = 1;
        }
    }

    // 13. The scripted double shake after a siege launcher falls.
    if (m_bSiege)
    {
        // The clock is not reset at the first shake, since the second threshold is measured from
        // the same start. Stage, clock and flag all return to zero after the second, ready for
        // another siege launcher.
        m_fShakeSequenceTime += dt;
        if (m_nShakeSequenceStage == 0 && m_fShakeSequenceTime >= kMGSiegeFirstShakeAt)
        {
            StartCameraShake(1.0f, 5.0f);
            m_nShakeSequenceStage = 1;
        }
        else if (m_nShakeSequenceStage == 1 && m_fShakeSequenceTime >= kMGSiegeSecondShakeAt)
        {
            StartCameraShake(1.5f, 8.0f);
            m_fShakeSequenceTime = 0.0f;
            m_nShakeSequenceStage = 0;
            m_bSiege = 0;
        }
    }
}

void CMiniGame::UpdateEnding(float dt)
{
    // The fade must start only once, though this method runs on every frame of the ending.
    if (!m_bEndFadeStarted)
    {
        if (CGuiPanelManager* gui = MGGui())
            gui->StartScreenFade(0, 0.0f, m_fEndDelay, 0.0f, 0.0f, 0.0f);
        m_bEndFadeStarted = 1;
    }
    m_fEndingTimer += dt;
    if (m_fEndingTimer >= m_fEndDelay)
    {
        // Cleared so that, if the mission goes on being updated, Finish runs again only after
        // another full delay.
        m_fEndingTimer = 0.0f;
        Finish();
    }
}

void CMiniGame::ProcessInput(CMGInputRecord* const* records)
{
    if (!records)
        return;
    IApplication* app = GameObjectServices::GetApplication();
    const CMGInputRecord* firstRecord = records[0];
    // While paused only the first record counts, and only for options and unpausing; the return
    // below keeps ships from moving.
    if (app && app->IsPaused())
    {
        if (!firstRecord)
            return;
        if (firstRecord->GetControl(CMGInputRecord::kOptions) == CMGInputRecord::kPressed)
        {
            if (CGuiPanelManager* gui = MGGui())
            {
                if (CGuiPanel* banner = gui->GetPanel(kPanelPauseBanner))
                    banner->SetActive(0);
                gui->NewPanel(kPanelOptions);
            }
        }
        else if (firstRecord->GetControl(CMGInputRecord::kPause) == CMGInputRecord::kPressed)
        {
            app->RequestPause(0, 1);
        }
        return;
    }

    // The caller supplies at most two records, so the loop must not read further even if there
    // were more ships.
    const int32_t shipCount = std::min<int32_t>(m_nShipCount, 2);
    for (int32_t i = 0; i < shipCount; ++i)
    {
        CMGPlayerShip& ship = m_pShips[i];
        const CMGInputRecord* record = records[i];
        // A missing record skips just that ship. An invulnerable ship still obeys its controls
        // even when its state is not active.
        if (!record || (ship.GetState() != CMGObject::kStateActive && !ship.IsInvulnerable()))
            continue;
        ship.Move(*record);
        // Ships are held inside the view only until the end fade begins; after that they may fly
        // off the screen.
        if (!m_bEndFadeStarted)
        {
            Vector position = ship.GetPosition();
            ClampToView(position, ship.GetRadius());
            if (Gob* model = ship.GetModel())
                model->SetPosition(position.x, position.y, position.z);
        }
        // During the fade a ship can still move, but firing, cycling, pausing and options are all
        // cut off.
        if (m_bEndFadeStarted)
            continue;

        const int32_t fire = record->GetControl(CMGInputRecord::kPrimaryFire);
        if (fire == CMGInputRecord::kPressed)
        {
            ship.FirePrimary();
        }
        else if (fire == CMGInputRecord::kHeld)
        {
            // Holding the button fires only with a repeating weapon. The weapon row depends on the
            // ship's current primary level, so an upgrade can change this in mid-hold.
            const int32_t row = ship.GetWeaponStyleTable().GetValue(ship.GetPrimaryLevel(), 0);
            const CMGWeaponParams* weapon = m_ObjManager.GetWeaponParams(row);
            if (weapon && weapon->m_nRepeat != 0)
                ship.FirePrimary();
        }
        if (record->GetControl(CMGInputRecord::kBomb) == CMGInputRecord::kPressed && s_BombReticleModel.IsValid() &&
            m_pShips[0].GetReticleName().IsValid())
            ship.FireSecondary();
        if (record->GetControl(CMGInputRecord::kSpecialFire) == CMGInputRecord::kPressed)
            ship.FireSpecial();
        if (record->GetControl(CMGInputRecord::kPreviousSpecial) == CMGInputRecord::kPressed)
        {
            ship.CycleSpecial(-1);
            // The HUD turns by the same step as the ship's selection; changing one without the
            // other would show the wrong special.
            MiniGameHost::Get().CycleSpecialsHud(m_pSpecialsHud, -1);
        }
        if (record->GetControl(CMGInputRecord::kNextSpecial) == CMGInputRecord::kPressed)
        {
            ship.CycleSpecial(1);
            MiniGameHost::Get().CycleSpecialsHud(m_pSpecialsHud, 1);
        }
        if (record->GetControl(CMGInputRecord::kPause) == CMGInputRecord::kPressed && app)
            app->RequestPause(app->IsPaused() ? 0 : 1, 1);
        if (record->GetControl(CMGInputRecord::kOptions) == CMGInputRecord::kPressed)
        {
            if (CGuiPanelManager* gui = MGGui())
                gui->NewPanel(kPanelOptions);
        }
    }
}

void CMiniGame::Finish()
{
    IMiniGameHost& host = MiniGameHost::Get();
    host.ShowCursor(true);
    s_bRunning = false;
    // Comes before the end track is requested, because this call may itself request the area
    // track, which would otherwise replace it.
    StopOverrideMusic();
    if (g_pSound)
        g_pSound->RequestMusic(kEndMusicTrack, 0, 0);

    CMGPlayerShip* first = GetShip(0);
    const int32_t score = first ? first->GetScore() : 0;
    const int32_t deaths = first ? first->GetDeaths() : 0;
    host.RecordHighScore(m_nMission, score);

    // With no lives left the first call only opens the death panel and returns. A later call finds
    // that panel open, fails this test and goes on to the normal end.
    if (first && first->GetLives() <= 0 && deaths >= 1 && !MGIsPanelOpen(kMGPanelDeath))
    {
        if (CGuiPanelManager* gui = MGGui())
            gui->NewPanel(kMGPanelDeath);
        return;
    }

    CGuiPanelManager* gui = MGGui();
    if (m_bFromList)
    {
        MGClosePanel(kMGPanelDeath);
        // A request already waiting is left alone, so the mission does not post a second one over
        // it.
        if (host.HasPendingRequest())
            return;
        // -1 for both is what gets posted when no loading panel could be created.
        int32_t background = -1;
        int32_t hint = -1;
        if (auto* loading = gui ? gui->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr)
        {
            loading->SetProgressRange(0);
            loading->SetProgress(0);
            loading->SetLoadBackground(kMGListLoadBackground);
            loading->SetLoadHint(-1, 1);
            // Read back after the setters, so the request carries the row and hint the panel
            // really ended up with.
            background = loading->m_nBackgroundRow;
            hint = loading->m_nHint;
        }
        host.PostFrontEndRequest(background, hint);
        MGClosePanel(kPanelInGameTabs);
        if (gui)
            gui->StartScreenFade(1, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        return;
    }

    // Score and deaths go into the result only on this path, which hands m_Result to the host; the
    // list path above posts none.
    m_Result.m_nStats[CMiniGameResult::kStatScore] = score;
    m_Result.m_nStats[CMiniGameResult::kStatTimesDestroyed] = deaths;
    int32_t background = -1;
    int32_t hint = -1;
    if (auto* loading = gui ? gui->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr)
    {
        loading->SetLoadBackground(0);
        loading->SetLoadHint(-1, 1);
        loading->SetProgressRange(1);
        loading->SetProgress(0);
        background = loading->m_nBackgroundRow;
        hint = loading->m_nHint;
    }
    if (m_bQuitRequested)
        host.PostQuitRequest(m_Result, background, hint);
    else
    {
        // The game that launched the mission is reloaded from the in-progress folder the launch saved it
        // in: the load reads that folder as it stands for a path that names it, and an empty path would
        // name a save slot that does not exist. The folder comes in a 63-character field, so a long
        // install path can arrive cut short of its name; the folder's own name then stands in for it.
        CQorString path = m_sReturnFolder;
        if (std::strstr(path.CStr(), kMGInProgressFolder) == nullptr)
            path = kMGInProgressFolder;
        host.PostReturnRequest(m_Result, path.CStr(), background, hint);
    }
}

void CMiniGame::Retry()
{
    // Takes the specials as they stand now rather than those carried in at launch; without a first
    // ship all three stay -1.
    int32_t specials[CMGShip::kSpecialSlotCount] = {-1, -1, -1};
    if (CMGPlayerShip* first = GetShip(0))
    {
        for (int32_t i = 0; i < CMGShip::kSpecialSlotCount; ++i)
            specials[i] = first->GetSpecial(i);
    }
    MiniGameHost::Get().RequestRelaunch(m_nMission, m_bFromList, specials);
}

void CMiniGame::CountKill(int32_t n)
{
    // The sign picks the side: 3 adds three enemy kills, while -2 adds two friendly losses, since
    // subtracting a negative adds. Either way the event count rises by one, and 0 counts as a kill
    // event.
    if (n >= 0)
    {
        m_nEnemiesKilled += n;
        ++m_Result.m_nStats[CMiniGameResult::kStatKillEvents];
    }
    else
    {
        m_nFriendliesLost -= n;
        ++m_Result.m_nStats[CMiniGameResult::kStatLossEvents];
    }
}

void CMiniGame::SetEndDelay(float seconds)
{
    // Shorter delays are raised to 3 s: 1 gives 3, while 8 stays 8.
    m_fEndDelay = std::max(seconds, 3.0f);
}

void CMiniGame::StartSlowMotion(float duration)
{
    // Only records the start; the scene's own time scale changes at the next Update. A call during
    // a running effect restarts it from full speed.
    m_bSlowMotionOn = 1;
    m_fSlowMotionDuration = duration;
    m_fSlowMotionElapsed = 0.0f;
    m_fTimeScale = 1.0f;
}

void CMiniGame::StartCameraShake(float duration, float magnitude)
{
    // A new shake replaces the current one instead of adding to it. Both times start equal, so the
    // fade begins at 1.
    m_fShakeTimeLeft = duration;
    m_fShakeDuration = duration;
    m_fShakeMagnitude = magnitude;
    IMiniGameHost& host = MiniGameHost::Get();
    const float strength = magnitude * 0.0333333f;
    // Raised to 0 before the cast, because a negative duration would wrap to an enormous unsigned
    // length. 1.5 s gives 1500 ms.
    const uint32_t lengthMs = uint32_t(std::max(0, crt::FloatToInt(duration * 1000.0f)));
    for (int32_t i = 0; i < m_nShipCount; ++i)
    {
        const int port = m_pShips[i].GetControllerPort();
        host.Rumble(2, strength, lengthMs, port);
        host.Rumble(1, strength, lengthMs, port);
    }
}

void CMiniGame::PlayVoiceOver(const char* cueName)
{
    if (g_pSound && cueName)
        g_pSound->PlayCueFromBank(m_pVOBank, &m_VOCue, cueName);
}

void CMiniGame::StartOverrideMusic()
{
    // Only the outermost start changes the track: depth 0 to 1 requests it, 1 to 2 does not.
    if (m_nMusicOverrideDepth++ == 0 && g_pSound)
        g_pSound->RequestMusic(g_pSound->GetOverrideTrack(), 0, 0);
}

void CMiniGame::StopOverrideMusic()
{
    // The area track returns only when the last nested start is undone: 2 to 1 keeps the override,
    // 1 to 0 ends it.
    if (m_nMusicOverrideDepth-- == 1 && g_pSound)
        g_pSound->RequestMusic(g_pSound->GetAreaTrack(), 0, 0);
}

void CMiniGame::OnPlayerDestroyed()
{
    if (IApplication* app = GameObjectServices::GetApplication())
        app->RequestPause(0, 0);
    // Makes the next Update go straight to UpdateEnding. The pause is lifted above because Update
    // runs only on unpaused frames.
    m_bEnding = 1;
    MGClosePanel(kPanelConfirmation);
}

void CMiniGame::RefreshViewPlanes() const
{
    if (Camera* camera = m_pCamera ? m_pCamera->AsCamera() : nullptr)
    {
        // Starting a view sets the planes of the camera's pose as drawing would, without drawing.
        if (camera->BeginView())
            camera->EndView();
    }
}

bool CMiniGame::GetViewPlanes(Plane planes[4]) const
{
    if (!m_pCamera)
        return false;
    if (!m_pCamera->HasFrustum())
        RefreshViewPlanes();
    // Asked again because the refresh can fail, for instance when AsCamera gives null or the view
    // does not begin.
    if (!m_pCamera->HasFrustum())
        return false;
    for (int i = 0; i < 4; ++i)
        m_pCamera->GetFrustumPlane(&planes[i], kMGFirstSidePlane + i);
    return true;
}

bool CMiniGame::IsInView(const Vector& point, float margin) const
{
    Plane planes[4];
    if (!GetViewPlanes(planes))
        return false;
    for (const Plane& plane : planes)
    {
        // Positive distances lie outside, so the margin widens the view: a point 3 units outside
        // passes with margin 5, as 3 - 5 = -2. Use this to ask whether any part of an object may
        // show.
        if (Vector::Dot(plane.normal, point) + plane.d - margin > 0.0f)
            return false;
    }
    return true;
}

bool CMiniGame::IsInsideView(const Vector& point, float margin) const
{
    Plane planes[4];
    if (!GetViewPlanes(planes))
        return false;
    for (const Plane& plane : planes)
    {
        // The margin narrows the view here: a point 3 units inside fails with margin 5, as -3 + 5
        // = 2. Use this to ask whether an object is wholly visible.
        if (Vector::Dot(plane.normal, point) + plane.d + margin > 0.0f)
            return false;
    }
    return true;
}

void CMiniGame::ClampToView(Vector& point, float margin) const
{
    Plane planes[4];
    if (!GetViewPlanes(planes))
        return;
    // Left and right move x; top and bottom move y. A plane parallel to the moved axis cannot move it.
    for (int i = 0; i < 2; ++i)
    {
        const Plane& plane = planes[i];
        // Solves the plane equation for x, leaving y and z alone. For normal (1,0,0), d = -50 and
        // margin 5, a point at x = 48 gives 3 > 0 and moves to x = 45.
        if (Vector::Dot(plane.normal, point) + plane.d + margin > 0.0f && plane.normal.x != 0.0f)
            point.x = -(plane.normal.y * point.y + plane.normal.z * point.z + plane.d + margin) / plane.normal.x;
    }
    for (int i = 2; i < 4; ++i)
    {
        const Plane& plane = planes[i];
        // Uses the x already corrected above, so the order of the two loops matters when a plane
        // leans in both axes.
        if (Vector::Dot(plane.normal, point) + plane.d + margin > 0.0f && plane.normal.y != 0.0f)
            point.y = -(plane.normal.x * point.x + plane.normal.z * point.z + plane.d + margin) / plane.normal.y;
    }
}

bool CMiniGame::CollidesWithShip(CMGObject* object, int32_t shipIndex)
{
    CMGPlayerShip* ship = GetShip(shipIndex);
    if (!object || !ship || !ship->GetModel())
        return false;
    // The cheaper overlap test rules out most pairs before the collision trees are compared; an
    // object without a tree never collides.
    if (!object->Overlaps(*ship))
        return false;
    CCdTree* objectTree = object->GetCollisionTree();
    CCdTree* shipTree = ship->GetCollisionTree();
    return objectTree && shipTree && objectTree->CollideAll(shipTree, 0.0f) != 0;
}

float CMiniGame::GetGroundHeight(float x, float y, float z, int32_t flag) const
{
    // A vertical line through the point, reaching 1000 units each way: z = 50 is tested from 1050
    // down to -950.
    const Vector from{x, y, z + 1000.0f};
    const Vector to{x, y, z - 1000.0f};
    for (int32_t i = 0; i < m_nRoomCount && m_pRooms; ++i)
    {
        CCollisionMeshHit hit;
        // The first room hit in array order gives the answer, even if a later room also lies under
        // the point. With no hit the result is 0, which a caller cannot tell from ground at height
        // 0.
        if (m_pRooms[i].LineTestWithMaterials(from, to, hit, 1, 1))
            return m_pRooms[i].GetHeightAtPoint(x, y, z, 1, flag);
    }
    return 0.0f;
}

CMGObject* CMiniGame::FireWeapon(int32_t weaponRow, const Vector& position, int32_t team, int32_t tag)
{
    return m_ObjManager.FireWeapon(weaponRow, position, team, tag);
}

bool CMiniGame::HasScreenTint() const
{
    return m_bSlowMotionOn != 0;
}

void CMiniGame::GetScreenTint(float& r, float& g, float& b, float& alpha) const
{
    r = g = b = 1.0f;
    // Alpha follows the time scale, so the tint is strongest in the change when time is slowest
    // and returns to 1 with normal speed.
    alpha = m_bSlowMotionOn ? m_fTimeScale : 1.0f;
}

void CMiniGame::GetCameraPosition(Vector* out) const
{
    // With a camera the position includes the current shake; without one the steady base is given.
    if (!out)
        return;
    *out = m_pCamera ? m_pCamera->GetPosition() : m_vCameraBase;
}

void CMiniGame::SetCameraPosition(float x, float y, float z)
{
    // Leaves m_vCameraBase as it is, and Update places the camera from that base on its next run.
    m_vLoadedCameraPosition = Vector{x, y, z};
    if (m_pCamera)
        m_pCamera->SetPosition(m_vLoadedCameraPosition);
}

void CMiniGame::SetCameraAngle(float angle)
{
    m_fCameraAngle = angle;
    m_vCameraRotation = Vector{0.0f, angle, 0.0f};
    if (m_pCamera)
    {
        Quaternion orientation;
        Quaternion::FromEulerDegrees(orientation, 0.0f, angle, 0.0f);
        m_pCamera->SetOrientation(orientation);
    }
}

void CMiniGame::SetClipPlanes(float nearClip, float farClip)
{
    // Reversed values are swapped and used; equal ones only bring a warning and are still passed
    // on.
    if (nearClip > farClip)
    {
        QOR_WARNING("The near clipping plane should be < far clipping plane.  Reversing values for now.");
        std::swap(nearClip, farClip);
    }
    else if (!(nearClip < farClip))
    {
        QOR_WARNING("The near and far clipping plane cannot should not have the same value.  It's kinda useless.");
    }
    m_fNearClip = nearClip;
    m_fFarClip = farClip;
    if (m_pCamera)
        m_pCamera->SetNearFar(m_fNearClip, m_fFarClip);
}

CMGPlayerShip* CMiniGame::GetShip(int32_t index) const
{
    return index >= 0 && index < m_nShipCount && m_pShips ? &m_pShips[index] : nullptr;
}

CRoom* CMiniGame::GetRoom(int32_t index) const
{
    return index >= 0 && index < m_nRoomCount && m_pRooms ? &m_pRooms[index] : nullptr;
}

bool CMiniGame::GetPlayerShipPosition(Vector* position) const
{
    CMGPlayerShip* first = GetShip(0);
    // A first ship without a model has no position to report, so the output is left untouched and
    // false returned.
    if (!first || !first->GetModel() || !position)
        return false;
    *position = first->GetPosition();
    return true;
}

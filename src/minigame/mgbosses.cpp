/*
 * Runs the mini-game's end boss, which flies to a station point and then holds its place on the
 * screen, and a spirit boss built on it with balls in orbit around it. Each frame the spirit boss
 * moves first, then places its balls, and then either brings back a lost ball or steps through a
 * timed attack. State is shared both ways: the boss reads each ball's extension and sets its spin
 * flag, while a ball that dies lowers the boss's count and restarts its respawn timer. A living
 * ball makes the boss immune.
 */
#include "minigame/mgenemy.h"

#include "base/qordebug.h"
#include "minigame/mgobjmanager.h"
#include "minigame/mgprojectile.h"
#include "minigame/mgtimeline.h"
#include "minigame/minigame.h"
#include "models/gob.h"
#include "models/part.h"
#include "platform/crt/crt.h"
#include "sound/qorsound.h"

#include <cfloat>
#include <cmath>

namespace
{

constexpr float kMGBossPi = 3.1415927f;
constexpr float kMGBossRadians = kMGBossPi / 180.0f;

// The spirit boss's own model and values.
constexpr const char* kMGSpiritBossModel = "MG_095_SpiritS";
constexpr const char* kMGSpiritBallModel = "MG_096_SpirBall";
constexpr int32_t kMGSpiritBossHitPoints = 5000;
constexpr int32_t kMGSpiritBallHitPoints = 4000;
constexpr int32_t kMGSpiritContactDamage = 1000;
constexpr float kMGSpiritBallRespawnSeconds = 2.0f;
// The attack: the lash weapon fired at each extended ball, the balls' own volley, and the end.
constexpr int32_t kMGSpiritLashWeapon = 33;
constexpr float kMGSpiritLashAt = 5.0f;
constexpr float kMGSpiritVolleyAt = 5.8f;
constexpr float kMGSpiritAttackEnd = 8.0f;
// Radius of the balls' primary shots.
constexpr float kMGSpiritShotRadius = 113.0f;
// The pop-up a boss stage ends with.
constexpr float kMGBossBannerSeconds = 5.0f;
constexpr float kMGBossBannerAlpha = 0.5f;

// Without a running game the speed is 0, so callers can add it without a test of their own.
float MGBossScrollSpeed()
{
    CMiniGame* game = CMiniGame::GetCurrent();
    return game != nullptr ? game->GetScrollSpeed() : 0.0f;
}

void MGBossFace(Gob* model, float heading)
{
    if (model == nullptr)
        return;
    Quaternion q;
    Quaternion::FromEulerDegrees(q, heading, 0.0f, 0.0f);
    model->SetOrientation(q.w, q.x, q.y, q.z);
}

} // namespace

// ---- CMGEndBoss -------------------------------------------------------------------------------------

CMGObject* CMGEndBoss::Next()
{
    // Adding 1 moves by the size of this exact class, which arithmetic on a CMGObject pointer
    // would not do. Each class therefore has its own override, and the object must sit in an array
    // of its own type.
    return this + 1;
}

bool CMGEndBoss::Spawn(int32_t rowIndex, const Vector& position, const Vector& stationPoint, float speed,
                       int32_t powerUp)
{
    if (!CMGEnemy::Spawn(rowIndex, position, speed, 1.0f, powerUp))
        return false;
    // Comes after the base spawn, because the approach reads the radius and moves the model.
    StartApproach(position, stationPoint);
    return true;
}

void CMGEndBoss::StartApproach(const Vector& position, const Vector& stationPoint)
{
    Vector direction = stationPoint - position;
    m_vDirection = Vector::Normalize(direction);
    m_vStationPoint = stationPoint;
    m_nPhase = 0;
    // The largest float makes the first measured distance count as an improvement.
    m_fBestDistance = FLT_MAX;
    // It starts one radius further back, so that it flies in from beyond the anchor.
    if (m_pModel != nullptr)
    {
        // With the anchor at y 100, the station at y 0 and a radius of 20, the direction is (0,
        // -1, 0) and the model starts at y 120.
        const Vector back = position - m_vDirection * m_fRadius;
        m_pModel->SetPosition(back.x, back.y, back.z);
    }
}

// Moves the boss in two phases, approach and hold; only StartApproach returns it to the first. The
// base update runs last, and also when the boss is not live or has no model.
void CMGEndBoss::Update(float dt)
{
    if (IsLive() && m_pModel != nullptr)
    {
        const float scroll = MGBossScrollSpeed();
        Vector position = GetPosition();
        if (m_nPhase == 0)
        {
            MGAdvanceWithScroll(position, m_vDirection, m_fSpeed, dt, 0.0f);
            m_pModel->SetPosition(position.x, position.y, position.z);
            const int32_t behaviour = m_pRow != nullptr ? m_pRow->m_nBehaviour : 0;
            // Behaviour 1 holds the model at 180 degrees, behaviour 2 turns it half a turn from
            // its flight direction, and other values, or a missing row, leave it at 0.
            float heading = behaviour == 1 ? 180.0f : 0.0f;
            if (behaviour == 2)
                heading += MGHeadingOf(m_vDirection) + 180.0f;
            MGBossFace(m_pModel, heading);
            // The station point scrolls along with the game, so the boss aims at a fixed place on
            // the screen rather than in the world.
            m_vStationPoint.y += dt * scroll;
            const float distance = Vector::Length(m_vStationPoint - position);
            // Arrival is noticed when the distance grows again, not by a tolerance, so a fast boss
            // cannot miss it. With distances 12, 5 and 6, the phase changes at 6, one step past
            // the nearest point.
            if (distance > m_fBestDistance)
                m_nPhase = 1;
            else
                m_fBestDistance = distance;
        }
        else
        {
            // On station: it keeps its place on the screen.
            position.y += dt * scroll;
            m_pModel->SetPosition(position.x, position.y, position.z);
        }
    }
    CMGEnemy::Update(dt);
}

// A true result from the base is treated as the boss's death, and only then do the music and the
// stage change.
bool CMGEndBoss::TakeDamage(int32_t amount)
{
    if (!CMGEnemy::TakeDamage(amount))
        return false;
    CMiniGame* game = CMiniGame::GetCurrent();
    if (game == nullptr)
        return true;
    game->StopOverrideMusic();
    // A scroll speed of exactly 0 is what marks a boss stage; on a scrolling stage only the
    // override music stops.
    if (game->GetScrollSpeed() == 0.0f)
    {
        // A boss stage ends with its boss: the success banner, and everything else goes.
        CMGTimeLine::ShowBanner(CMiniGame::kSuccessStrRef, kMGBossBannerSeconds, kMGBossBannerAlpha);
        CMGTimeLine::PlayStrRefVoiceOver(CMiniGame::kSuccessStrRef);
        if (g_pSound != nullptr)
            g_pSound->PlayOneShotCueByName("mg_success", -1);
        game->GetObjManager().DamageAll(MG_KILL_DAMAGE, 1);
        game->GetTimeLine().Init();
        game->StartSlowMotion(0.0f);
    }
    return true;
}

// ---- CMGSpiritBoss ----------------------------------------------------------------------------------

CMGObject* CMGSpiritBoss::Next()
{
    return this + 1;
}

// Calls Create directly instead of the end boss's Spawn, so it has to set the row, spawn value and
// power-up itself. An unknown row is refused before any member changes.
bool CMGSpiritBoss::Spawn(int32_t rowIndex, const Vector& position, const Vector& stationPoint, float speed,
                          int32_t powerUp)
{
    CMiniGame* game = CMiniGame::GetCurrent();
    CMGEnemyParams* row = game != nullptr ? game->GetObjManager().GetEnemyParams(rowIndex) : nullptr;
    if (row == nullptr)
    {
        QOR_WARNING_F("CMGSpiritBoss::Spawn(): enemy row %d is not in the enemy table", rowIndex);
        return false;
    }
    // The row gives only the weapons and sounds: the boss's model and strength are its own.
    m_pRow = row;
    m_nReserved = 0;
    m_bReserved = 0;
    m_pLastHitBy = nullptr;
    if (!Create(CResRef(kMGSpiritBossModel), position, speed, kMGSpiritBossHitPoints, kMGSpiritContactDamage,
                kTeamHostile, 0))
        return false;
    m_fSpawnValue = 1.0f;
    m_nPowerUp = powerUp;
    m_pModel->SetScale(1.0f, false);
    // Create has to succeed first, as the approach uses the radius and model of the new object.
    StartApproach(position, stationPoint);
    m_fRespawnTimer = 0.0f;
    m_nBallsAlive = kBallCount;
    m_bAttacking = 0;
    m_bAttackStage1 = 0;
    m_bAttackStage2 = 0;
    m_fAttackTimer = 0.0f;
    m_fSpinRate = 50.0f;
    return true;
}

void CMGSpiritBoss::Update(float dt)
{
    // The boss moves before the balls are placed, so that they circle its position of this frame
    // and do not trail behind it.
    CMGEndBoss::Update(dt);
    if (!IsLive() || m_pModel == nullptr)
        return;
    // Speeding up is linear, 100 degrees per second each second; slowing down takes a share of the
    // remaining gap. From 300 towards 0, a frame of 0.1 s takes off 30. An overshoot on the way up
    // is drawn back by the second branch.
    if (m_fSpinRate < m_fTargetSpinRate)
        m_fSpinRate += 100.0f * dt;
    else if (m_fSpinRate > m_fTargetSpinRate)
        m_fSpinRate -= (m_fSpinRate - m_fTargetSpinRate) * dt;
    m_fOrbitAngle += dt * m_fSpinRate;

    const Vector centre = GetPosition();
    for (int32_t i = 0; i < kBallCount; i++)
    {
        CMGSpiritBall* ball = m_apBalls[i];
        if (ball == nullptr || ball->GetModel() == nullptr)
            continue;
        // Each ball is offset from the one before by the spacing. At angle 0 a ball sits straight
        // below the centre in y, and at 90 degrees with a reach of 40 it sits 40 to the side in x.
        const float angle = (float(i) * m_fBallSpacing + m_fOrbitAngle) * kMGBossRadians;
        const float reach = ball->m_fExtension;
        // (0, -reach, 0) turned about z.
        ball->GetModel()->SetPosition(centre.x + reach * std::sin(angle), centre.y - reach * std::cos(angle),
                                      centre.z);
    }

    if (!m_bAttacking)
    {
        // The fewer balls are left, the faster the ring turns: 2 alive give a target of 386 and
        // none give 610.
        m_fTargetSpinRate = 610.0f - float(m_nBallsAlive) * 112.0f;
        m_fRespawnTimer += dt;
        if (m_fRespawnTimer > kMGSpiritBallRespawnSeconds)
        {
            // The timer restarts even if no ball could be brought back, so there is at most one
            // attempt in each period.
            m_fRespawnTimer = 0.0f;
            if (RespawnFirstBall())
            {
                m_nBallsAlive++;
                // This reduction lasts until the next frame outside an attack, when the target is
                // computed again from the new count.
                m_fTargetSpinRate -= 80.0f;
                if (g_pSound != nullptr)
                    g_pSound->PlayOneShotCueByName("mg_spiritspawn", -1);
            }
        }
        // During an attack this branch is skipped, so the respawn timer stands still and no ball
        // returns.
        return;
    }

    // The steps below are separate tests in time order, so one very long frame can run several of
    // them without losing any. The stage flags keep each from repeating while the timer stays past
    // its mark.
    m_fAttackTimer += dt;
    if (m_fAttackTimer > kMGSpiritLashAt && !m_bAttackStage1)
    {
        m_bAttackStage1 = 1;
        for (int32_t i = 0; i < kBallCount; i++)
        {
            CMGSpiritBall* ball = m_apBalls[i];
            if (ball == nullptr)
                continue;
            // Done before the readiness test, so that balls still moving outward stop turning as
            // well.
            ball->m_bSpinning = 0;
            if (!IsReadyBall(ball))
                continue;
            if (CMGObject* shot = FireAt(kMGSpiritLashWeapon, ball))
            {
                if (Gob* model = shot->GetModel())
                {
                    Quaternion q;
                    // The same angle that placed the ball, plus half a turn, lines the shot's
                    // model up with the line between boss and ball.
                    Quaternion::FromEulerDegrees(q, float(i) * m_fBallSpacing + m_fOrbitAngle + 180.0f, 0.0f,
                                                 0.0f);
                    model->SetOrientation(q.w, q.x, q.y, q.z);
                }
            }
        }
    }
    if (m_fAttackTimer > kMGSpiritVolleyAt && !m_bAttackStage2)
    {
        m_bAttackStage2 = 1;
        for (CMGSpiritBall* ball : m_apBalls)
        {
            // Readiness is tested anew: since the lash a ball may have been destroyed or may have
            // reached its full extension.
            if (!IsReadyBall(ball))
                continue;
            ball->GetModel()->PlayAnimation("preend", 1.0f, 1, 0.0f, -1.0f, nullptr);
            ball->FirePrimary();
        }
    }
    if (m_fAttackTimer > kMGSpiritAttackEnd)
    {
        for (CMGSpiritBall* ball : m_apBalls)
            if (ball != nullptr)
                ball->m_bSpinning = 1;
        m_fTargetSpinRate = m_fSavedSpinRate;
        m_bAttacking = 0;
        m_bAttackStage1 = 0;
        m_bAttackStage2 = 0;
    }
}

// Ready means alive, with a model and fully extended. The null test lets callers pass any slot of
// m_apBalls.
bool CMGSpiritBoss::IsReadyBall(const CMGSpiritBall* ball)
{
    return ball != nullptr && ball->IsLive() && ball->GetModel() != nullptr &&
           ball->m_fExtension >= CMGSpiritBall::kMaxExtension;
}

// Brings back at most one ball, the first dead one in slot order. It returns false if none is dead
// or creation fails, and the caller then leaves its count alone.
bool CMGSpiritBoss::RespawnFirstBall()
{
    for (CMGSpiritBall* ball : m_apBalls)
    {
        if (ball == nullptr || ball->IsLive())
            continue;
        if (ball->GetModel() != nullptr)
            ball->Spawn();
        // A ball that went out of play has lost its model: it is made again at the boss.
        else if (!ball->Spawn(CResRef(kMGSpiritBallModel), GetPosition(), 0.0f, kMGSpiritBallHitPoints,
                              kMGSpiritContactDamage, kTeamHostile))
            return false;
        return true;
    }
    return false;
}

void CMGSpiritBoss::FirePrimary()
{
    StartAttack();
}

// Begins the timed attack that Update carries out. The spin target is saved before it is set to 0;
// the ring then slows by a share of its speed, to under 1 percent of it by the lash at 5 s.
void CMGSpiritBoss::StartAttack()
{
    m_fSavedSpinRate = m_fTargetSpinRate;
    m_bAttacking = 1;
    m_bAttackStage1 = 0;
    m_bAttackStage2 = 0;
    m_fAttackTimer = 0.0f;
    m_fTargetSpinRate = 0.0f;
    for (CMGSpiritBall* ball : m_apBalls)
        if (ball != nullptr && ball->GetModel() != nullptr)
            ball->GetModel()->PlayAnimation("pre", 1.0f, 1, 0.0f, -1.0f, nullptr);
}

// Damage is refused outright while a ball lives; it is not stored up for later.
bool CMGSpiritBoss::TakeDamage(int32_t amount)
{
    // The balls shield the boss.
    for (CMGSpiritBall* ball : m_apBalls)
        if (ball != nullptr && ball->IsLive())
            return false;
    if (!CMGEndBoss::TakeDamage(amount))
        return false;
    for (CMGSpiritBall* ball : m_apBalls)
        if (ball != nullptr && ball->IsLive())
            ball->TakeDamage(MG_KILL_DAMAGE);
    return true;
}

// ---- CMGSpiritBall ----------------------------------------------------------------------------------

CMGObject* CMGSpiritBall::Next()
{
    return this + 1;
}

bool CMGSpiritBall::Spawn(const CResRef& modelName, const Vector& position, float speed, int32_t hitPoints,
                          int32_t damage, int32_t team)
{
    CMiniGame* game = CMiniGame::GetCurrent();
    // The balls share one row for their weapons and sounds; a table without it leaves them unarmed.
    m_pRow = game != nullptr ? game->GetObjManager().GetEnemyParams(kEnemyRow) : nullptr;
    m_pLastHitBy = nullptr;
    if (!Create(modelName, position, speed, hitPoints, damage, team, 0))
        return false;
    m_fSpawnValue = 1.0f;
    m_fExtension = 0.0f;
    // Gives 90 to 359 degrees per second, so the balls do not all turn alike.
    m_fSpinSpeed = float(90 + crt::rand() % 270);
    m_bSpinning = 1;
    m_pModel->SetScale(1.0f, false);
    return true;
}

// Reuses the existing model and sets the extension to 0, so the ball slides out from the boss's
// centre again. The row and spin speed are not set here.
void CMGSpiritBall::Spawn()
{
    if (m_pModel != nullptr)
        m_pModel->PlayAnimation("", 1.0f, 0, 0.0f, -1.0f, nullptr);
    m_fExtension = 0.0f;
    CMGObject::Spawn();
    m_nDamage = 0;
}

// Grows the extension by 10 units per second up to its limit and turns the ball about itself. Its
// place in the orbit is set by the boss's Update, which reads this extension.
void CMGSpiritBall::Update(float dt)
{
    if (IsLive() && m_pModel != nullptr)
    {
        m_fExtension += dt * 10.0f;
        if (m_fExtension > kMaxExtension)
            m_fExtension = kMaxExtension;
        if (m_bSpinning)
        {
            m_fSpinAngle += dt * m_fSpinSpeed;
            // A loop rather than one subtraction, so a long frame also ends below 360: 250 plus
            // 0.5 s at 300 gives 400, then 40.
            while (m_fSpinAngle >= 360.0f)
                m_fSpinAngle -= 360.0f;
            MGBossFace(m_pModel, m_fSpinAngle);
        }
    }
    CMGEnemy::Update(dt);
}

// A ball's death makes the boss wait the full respawn time again, counted from the latest loss. A
// ball without a boss simply dies.
bool CMGSpiritBall::TakeDamage(int32_t amount)
{
    if (!CMGEnemy::TakeDamage(amount))
        return false;
    if (m_pBoss != nullptr)
    {
        m_pBoss->m_nBallsAlive--;
        m_pBoss->m_fRespawnTimer = 0.0f;
    }
    return true;
}

// Fires one shot from each primary hook and then overrides its direction, owner and radius.
// Without a row, game, model or weapon entry it does nothing.
void CMGSpiritBall::FirePrimary()
{
    CMiniGame* game = CMiniGame::GetCurrent();
    if (m_pRow == nullptr || game == nullptr || m_pModel == nullptr)
        return;
    const CMGWeaponParams* params = game->GetObjManager().GetWeaponParams(m_pRow->m_nPrimaryWeapon);
    if (params == nullptr)
        return;
    for (int32_t i = 0; i < m_PrimaryHooks.count; i++)
    {
        Part* hook = m_PrimaryHooks.data[i];
        CMGObject* shot = Fire(m_pRow->m_nPrimaryWeapon, kWeaponPrimary, i);
        // The shot is already fired by now; if its hook is null, it keeps the direction and radius
        // that Fire gave it.
        if (shot == nullptr || hook == nullptr)
            continue;
        Vector direction;
        // Takes the hook's own orientation without the model's, so the volley's directions do not
        // turn with the ball's spin. FireSecondary includes the model's.
        Quaternion::GetYAxis(hook->m_qOrientation, direction);
        direction.z = 0.0f;
        // Scroll is added as a share of the shot's speed: scroll 50 and speed 200 add 0.25, which
        // times 200 is 50 again. The test avoids a division by zero.
        if (params->m_fSpeed != 0.0f)
            direction.y += MGBossScrollSpeed() / params->m_fSpeed;
        shot->m_vDirection = direction;
        if (Gob* model = shot->GetModel())
        {
            Quaternion q;
            Quaternion::FromEulerDegrees(q, MGHeadingOf(direction), Vector::GetPitch(direction), 0.0f);
            model->SetOrientation(q.w, q.x, q.y, q.z);
        }
        if (shot->IsProjectile())
            static_cast<CMGProjectile*>(shot)->SetOwner(this, i);
        shot->m_fRadius = kMGSpiritShotRadius;
    }
}

void CMGSpiritBall::FireSecondary()
{
    CMiniGame* game = CMiniGame::GetCurrent();
    if (m_pRow == nullptr || game == nullptr || m_pModel == nullptr)
        return;
    const CMGWeaponParams* params = game->GetObjManager().GetWeaponParams(m_pRow->m_nSecondaryWeapon);
    if (params == nullptr)
        return;
    for (int32_t i = 0; i < m_SecondaryHooks.count; i++)
    {
        Part* hook = m_SecondaryHooks.data[i];
        CMGObject* shot = Fire(m_pRow->m_nSecondaryWeapon, kWeaponSecondary, i);
        if (shot == nullptr || hook == nullptr)
            continue;
        Vector direction;
        // Combines both rotations, so these shots leave in the direction the ball faces at this
        // moment.
        Quaternion::GetYAxis(m_pModel->GetOrientation() * hook->m_qOrientation, direction);
        if (params->m_fSpeed != 0.0f)
            direction.y += MGBossScrollSpeed() / params->m_fSpeed;
        shot->m_vDirection = direction;
        if (shot->IsProjectile())
            static_cast<CMGProjectile*>(shot)->SetOwner(this, -1);
        // A shot that starts off the screen is destroyed at once.
        if (!shot->IsOnScreen())
            shot->TakeDamage(MG_KILL_DAMAGE);
    }
}

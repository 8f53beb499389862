#include "minigame/minigame.h"

#include <cstring>

CMiniGame* CMiniGame::s_pCurrent = nullptr;
float CMiniGame::s_fSpeedBase = 0.0f;
float CMiniGame::s_fSpeedIncrement = 0.0f;
CResRef CMiniGame::s_BombReticleModel;
float CMiniGame::s_fBombReticleScale = 1.0f;
bool CMiniGame::s_bRunning = false;

CMiniGame::CMiniGame()
{
    s_pCurrent = this;
}

CMiniGame::~CMiniGame()
{
    delete[] m_pShips;
    m_pShips = nullptr;
    delete[] m_pRooms;
    m_pRooms = nullptr;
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
    return nullptr;
}

void CMiniGame::Go(int32_t mission, int32_t group, int32_t /*ignoredA*/, int32_t /*ignoredB*/,
                   uint8_t twoPlayers, int32_t /*port*/, uint8_t fromList, const int32_t* /*carried*/)
{
    m_nMission = mission;
    m_nGroup = group;
    m_bTwoPlayers = twoPlayers;
    m_bFromList = fromList;
}

void CMiniGame::Update(float /*dt*/) {}

void CMiniGame::ProcessInput(CMGInputRecord* const* /*records*/) {}

void CMiniGame::Finish() {}

void CMiniGame::UpdateEnding(float /*dt*/) {}

void CMiniGame::Retry() {}

void CMiniGame::CountKill(int32_t /*n*/) {}

void CMiniGame::SetEndDelay(float /*seconds*/) {}

void CMiniGame::StartSlowMotion(float /*duration*/) {}

void CMiniGame::StartCameraShake(float /*duration*/, float /*magnitude*/) {}

void CMiniGame::PlayVoiceOver(const char* /*cueName*/) {}

void CMiniGame::StartOverrideMusic() {}

void CMiniGame::StopOverrideMusic() {}

void CMiniGame::OnPlayerDestroyed() {}

bool CMiniGame::IsInView(const Vector& /*point*/, float /*margin*/) const
{
    return false;
}

bool CMiniGame::IsInsideView(const Vector& /*point*/, float /*margin*/) const
{
    return false;
}

void CMiniGame::ClampToView(Vector& /*point*/, float /*margin*/) const {}

bool CMiniGame::CollidesWithShip(CMGObject* /*object*/, int32_t /*shipIndex*/)
{
    return false;
}

float CMiniGame::GetGroundHeight(float /*x*/, float /*y*/, float /*z*/, int32_t /*flag*/) const
{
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
    alpha = m_bSlowMotionOn ? m_fTimeScale : 1.0f;
}

void CMiniGame::GetCameraPosition(Vector* out) const
{
    if (out)
        *out = m_vCameraBase;
}

void CMiniGame::SetCameraPosition(float /*x*/, float /*y*/, float /*z*/) {}

void CMiniGame::SetCameraAngle(float /*angle*/) {}

void CMiniGame::SetClipPlanes(float /*nearClip*/, float /*farClip*/) {}

CMGPlayerShip* CMiniGame::GetShip(int32_t index) const
{
    return index >= 0 && index < m_nShipCount && m_pShips ? &m_pShips[index] : nullptr;
}

CRoom* CMiniGame::GetRoom(int32_t index) const
{
    return index >= 0 && index < m_nRoomCount && m_pRooms ? &m_pRooms[index] : nullptr;
}

bool CMiniGame::GetPlayerShipPosition(Vector* /*position*/) const
{
    return false;
}

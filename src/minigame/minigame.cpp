#include "minigame/minigame.h"

void CMiniGame::Go(int32_t mission, int32_t group, int32_t loadScreenRow, int32_t hint, uint8_t flagA,
                   int32_t missionValue, uint8_t flagB, const int32_t* carried)
{
    m_nMission = mission;
    m_nGroup = group;
    m_nLoadScreenRow = loadScreenRow;
    m_nHint = hint;
    m_bFlagA = flagA;
    m_nMissionValue = missionValue;
    m_bFlagB = flagB;
    for (int i = 0; i < 3; ++i)
        m_aCarried[i] = carried ? carried[i] : -1;
    m_bStarted = true;
}

void CMiniGame::Update(float frameTime)
{
}

void CMiniGame::Finish()
{
    m_bFinished = true;
}

void CMiniGame::ProcessInput(CInputControlTable* first, CInputControlTable* second)
{
}

void CMiniGame::GetScreenTint(float& r, float& g, float& b, float& alpha) const
{
    r = g = b = 1.0f;
    alpha = 0.0f;
}

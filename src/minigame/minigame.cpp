#include "minigame/minigame.h"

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

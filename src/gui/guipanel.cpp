#include "gui/guipanel.h"

CGuiPanel::CGuiPanel(int type, int openArgument) : m_nType(type), m_nOpenArgument(openArgument)
{
}

CGuiPanel::~CGuiPanel() = default;

void CGuiPanel::Update(float frameTime)
{
    m_fUpdateTime += frameTime;
}

void CGuiPanel::Draw(float frameTime)
{
    ++m_nDrawCount;
}

void CGuiPanel::SetActive(bool active)
{
    m_bActive = active;
}

void CGuiPanel::SetBackgroundImage(const char* imageName)
{
    m_sBackgroundImage = imageName ? imageName : "";
}

// The mission's data file, layout and timeline text.
#include "minigame/minigame.h"

int32_t CMiniGame::Load(int32_t mission, int32_t group)
{
    m_nMission = mission;
    m_nGroup = group;
    return 0;
}

bool CMiniGame::LoadLayoutInfo(const CResRef& /*layoutName*/, CLayout& /*layout*/)
{
    return false;
}

void CMiniGame::ReadTimeLine(const CResRef& name)
{
    m_TimeLine.ReadResource(name);
}

void CMiniGame::ReadTimeLineEvents(const char* text, int32_t size)
{
    if (text != nullptr && size > 0)
        m_TimeLine.ReadEvents(text, size_t(size));
}

#include "minigame/mgtimeline.h"

void CMGTimeLineEvent::Clear()
{
    *this = CMGTimeLineEvent();
}

CMGTimeLine::CMGTimeLine()
{
    Init();
}

void CMGTimeLine::Init()
{
    m_fTime = 0.0f;
    m_nCursor = 0;
    m_nCount = 0;
    for (CMGTimeLineEvent& event : m_aEvents)
        event.Clear();
}

void CMGTimeLine::Run(float /*dt*/) {}

int32_t CMGTimeLine::ParseAnchor(const char* /*keyword*/)
{
    return -1;
}

int32_t CMGTimeLine::ParsePowerUp(const char* /*keyword*/)
{
    return 0;
}

void CMGTimeLine::GetAnchorPoint(Vector* out, int32_t /*anchor*/, float /*margin*/) const
{
    if (out)
        *out = Vector();
}

void CMGTimeLine::GetTopEdgePoint(Vector* out, float /*fraction*/, float /*margin*/) const
{
    if (out)
        *out = Vector();
}

void CMGTimeLine::FireEvent(CMGTimeLineEvent& /*event*/) {}

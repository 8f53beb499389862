#include "screens/panelplayerstatus.h"

void CPanelPlayerStatus::ShowNotice(int notice)
{
    if (notice >= 0 && notice < 32)
        m_nNotices |= 1u << notice;
}

void CPanelPlayerStatus::RemoveNotice(int notice)
{
    if (notice >= 0 && notice < 32)
        m_nNotices &= ~(1u << notice);
}

bool CPanelPlayerStatus::HasNotice(int notice) const
{
    return notice >= 0 && notice < 32 && (m_nNotices & (1u << notice)) != 0;
}

/*
 * Loads the two bars from their layout and hands values on to them. The health bar gets its
 * maximum and its value in separate calls, the chi bar in one.
 */
#include "screens/panelfloatyhealth.h"

CPanelFloatyHealth::CPanelFloatyHealth(CGuiManager* manager) : CPanelFloatyBase(manager)
{
    StartLoadFromLayout("combathealth");
    LoadControl(&m_Health, "ProgressBarHealth", true);
    LoadControl(&m_Chi, "ProgressBarChi", true);
    EndLoadFromLayout();
}

void CPanelFloatyHealth::SetMaxValue(int32_t max)
{
    if (max >= 0)
        m_Health.SetMaxValue(max);
}

void CPanelFloatyHealth::SetValue(int32_t value, float rate)
{
    m_Health.SetValue(value, rate);
}

void CPanelFloatyHealth::SetIcon(const char* name)
{
    m_Health.GetProgressBorder().GetProps().SetFillImage(name != nullptr ? name : "");
}

void CPanelFloatyHealth::SetChiBar(int32_t shown, int32_t value, int32_t max)
{
    m_Chi.SetVisible(shown != 0);
    if (shown == 0)
        return;
    // The maximum goes in before the value, so that the value meets the new range.
    if (max >= 0)
        m_Chi.SetMaxValue(max);
    m_Chi.SetValue(value, 0.1f);
}

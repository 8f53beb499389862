// CPanelFloatyHealth: the floating health bar over a creature or a placeable (layout "combathealth"): a
// health bar "ProgressBarHealth" and a chi bar "ProgressBarChi" below it.
#pragma once

#include "gui/guislider.h"
#include "gui/panelfloatybase.h"

class CPanelFloatyHealth : public CPanelFloatyBase
{
public:
    explicit CPanelFloatyHealth(CGuiManager* manager);

    // The health bar's maximum (a negative one is ignored) and value (kept within 0..maximum).
    void SetMaxValue(int32_t max) override;
    void SetValue(int32_t value, float rate) override;
    using CPanelFloatyBase::SetIcon;
    // The health bar's fill image.
    void SetIcon(const char* name) override;
    // The chi bar hidden, or shown with its value and maximum.
    void SetChiBar(int32_t shown, int32_t value, int32_t max) override;

    CGuiProgressBar& GetHealthBar() { return m_Health; }
    CGuiProgressBar& GetChiBar() { return m_Chi; }

private:
    CGuiProgressBar m_Health;
    CGuiProgressBar m_Chi;
};

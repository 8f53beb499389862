// CPanelFloatyBase: the base of the small panels that float over the world (the floaty labels' text,
// icon and bar panels, the floating style selector).
//
// It is an early panel (updated and drawn before the ordinary ones) that hides itself while the in-game
// tabs are open, unless it is asked to draw over them. The operations below are the ones the floaty
// labels call on the panel they own; each floating panel class implements those it has and leaves the
// rest doing nothing. A floaty that owns a panel registers its slot here, so a panel deleted by someone
// else (the manager going away) leaves no dangling pointer behind in its floaty.
#pragma once

#include "base/qorstring.h"
#include "gui/guipanel.h"

#include <cstdint>

class CPanelFloatyBase : public CGuiPanel
{
public:
    explicit CPanelFloatyBase(CGuiManager* manager);
    ~CPanelFloatyBase() override;

    // Nothing while the in-game tabs (panel 44) are open and draw-over-tabs is 0; else the panel's draw.
    void Draw(float frameTime) override;

    // ---- What a floaty asks of its panel
    // Text in a colour; with `fit` the panel sizes itself to the text wrapped on `lines` lines.
    virtual void SetText(const CQorString& text, float r, float g, float b, int32_t fit, int32_t lines) {}
    // The icon (a picture resource name) of a text floaty, or the bar's fill image.
    virtual void SetIcon(const char* resref) {}
    // An image floaty's picture at a size.
    virtual void SetIcon(const char* resref, int32_t width, int32_t height) {}
    // Moves the panel; a negative width or height keeps the present one.
    virtual void SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
    // Bars: the health bar's maximum and value, and the chi bar (hidden, or shown with its value).
    virtual void SetMaxValue(int32_t max) {}
    virtual void SetValue(int32_t value, float rate) {}
    virtual void SetChiBar(int32_t shown, int32_t value, int32_t max) {}

    // Set by the floaty that owns the panel (its panel pointer), cleared when the floaty lets it go.
    void SetOwnerSlot(CPanelFloatyBase** slot) { m_ppOwnerSlot = slot; }

    int32_t m_bDrawOverTabs = 0;

private:
    CPanelFloatyBase** m_ppOwnerSlot = nullptr;
};

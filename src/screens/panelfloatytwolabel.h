// CPanelFloatyTwoLabel: the floating text without an icon, and the floating picture (layout "onelabel"):
// "Label1" carries the text or the picture, "Label2" the same text in black 2 pixels right and below as its
// shadow, drawn first. The panel is 2 pixels larger than its labels each way.
#pragma once

#include "gui/guilabel.h"
#include "gui/panelfloatybase.h"

class CPanelFloatyTwoLabel : public CPanelFloatyBase
{
public:
    explicit CPanelFloatyTwoLabel(CGuiManager* manager);

    // The labels take the size, the panel 2 more each way; the panel keeps its place.
    void Resize(int32_t width, int32_t height);
    // The panel's rectangle (the labels' size + 2); a negative size keeps the present panel size.
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // With `fit` the labels are made as wide as the text on `lines` lines and as high as it wraps there.
    void SetText(const CQorString& text, float r, float g, float b, int32_t fit, int32_t lines) override;
    using CPanelFloatyBase::SetIcon;
    // The picture fills "Label1"; the labels take the size.
    void SetIcon(const char* resref, int32_t width, int32_t height) override;

    CGuiLabel& GetLabel() { return m_Label1; }
    CGuiLabel& GetShadow() { return m_Label2; }

private:
    CGuiLabel m_Label1;
    CGuiLabel m_Label2;
};

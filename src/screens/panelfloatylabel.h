// CPanelFloatyLabel: the floating text with an icon (layout "onelabel"): one icon-text control, a square
// icon as high as the panel followed by the text. A text floaty whose parameters name an icon draws with it.
#pragma once

#include "gui/guilabel.h"
#include "gui/panelfloatybase.h"

class CPanelFloatyLabel : public CPanelFloatyBase
{
public:
    explicit CPanelFloatyLabel(CGuiManager* manager);

    // The panel keeps its place and takes the size; the control fills it.
    void Resize(int32_t width, int32_t height);
    void SetRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
    // With `fit` the panel is made as wide as the text on `lines` lines plus a square for the icon, then as
    // high as the wrapped text, keeping the icon square.
    void SetText(const CQorString& text, float r, float g, float b, int32_t fit, int32_t lines) override;
    using CPanelFloatyBase::SetIcon;
    // Both icon images (normal and hilight) take the name.
    void SetIcon(const char* resref) override;

    CGuiIconTextLabel& GetControl() { return m_Label; }

private:
    CGuiIconTextLabel m_Label;
};

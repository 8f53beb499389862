/*
 * Implements the framed text controls: labels, buttons, check buttons, icon-text labels and a
 * label that scrolls its text through a view. Each combines a text with one or more borders.
 * SetExtent fits the text inside the borders, Draw runs Update and then picks the borders for the
 * current state, and Initialize copies properties from another control before laying out again.
 * Derived classes handle their extra borders and leave the rest to their base class, so the order
 * of those calls matters.
 */
#include "gui/guilabel.h"

#include "base/qordebug.h"
#include "gui/guilistbox.h"
#include "gui/guimanager.h"

#include <algorithm>

namespace
{
// Takes the larger left and top and the smaller right and bottom. {0, 0, 100, 20} and {10, 5, 100,
// 20} give {10, 5, 90, 15}; rectangles that do not meet give a size of 0, not a negative one.
CGuiRect Intersect(const CGuiRect& a, const CGuiRect& b)
{
    const int32_t left = std::max(a.left, b.left);
    const int32_t top = std::max(a.top, b.top);
    const int32_t right = std::min(a.left + a.width, b.left + b.width);
    const int32_t bottom = std::min(a.top + a.height, b.top + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

// Both borders take the rectangle; the text the intersection of their inner rectangles.
void LayOutFramedText(const CGuiRect& rect, CGuiBorder& border, CGuiBorder& hilight, CGuiText& text)
{
    // The borders need their new extent before their inner rectangles are read. As the text fits
    // inside both, it stays in place when the control switches between normal and hilit.
    border.SetExtent(rect);
    hilight.SetExtent(rect);
    text.SetExtent(Intersect(border.GetInnerRect(), hilight.GetInnerRect()));
}

void MakeLabelFlags(CGuiControl& control)
{
    control.SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick, false);
    control.SetFlag(CGuiControl::kPointerTransparent, true);
}
} // namespace

// ---- Labels
// --------------------------------------------------------------------------------------------------

CGuiLabel::CGuiLabel()
{
    MakeLabelFlags(*this);
}

void CGuiLabel::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    m_Border.SetExtent(rect);
    m_Text.SetExtent(m_Border.GetInnerRect());
}

void CGuiLabel::Draw(float frameTime)
{
    // Update goes first, so that a change it makes to extent or alpha shows in this same frame.
    Update(frameTime);
    m_Border.Draw(frameTime);
    m_Text.Draw(frameTime);
}

void CGuiLabel::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Text.LoadFromLayout(gff, s, "TEXT");
    m_Border.LoadFromLayout(gff, s, "BORDER");
    CGuiControl::LoadFromLayout(gff, s);
}

void CGuiLabel::Initialize(const CGuiRect& rect, CGuiLabel& other)
{
    // The properties are copied out first, so the source stays intact while this label's own are
    // overwritten, even when both are the same label.
    const CGuiTextProps text = other.m_Text.GetProps();
    const CGuiBorderProps border = other.m_Border.GetProps();
    Initialize(rect, text, border);
}

void CGuiLabel::Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border)
{
    m_Border.CopyProps(border);
    m_Text.CopyProps(text);
    MakeLabelFlags(*this);
    // Last, so that the text is laid out with the new border and text properties in place.
    SetExtent(rect);
}

void CGuiHilightLabel::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    LayOutFramedText(rect, m_Border, m_Hilight, m_Text);
}

void CGuiHilightLabel::Draw(float frameTime)
{
    Update(frameTime);
    DrawHilitFrame(IsHilit(), m_Border, m_Hilight, m_Text, frameTime);
}

void CGuiHilightLabel::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Hilight.LoadFromLayout(gff, s, "HILIGHT");
    CGuiLabel::LoadFromLayout(gff, s);
}

void CGuiHilightLabel::Initialize(const CGuiRect& rect, CGuiLabel& other)
{
    // A plain label has no hilight to copy. In that case this label's own hilight properties stay
    // as they are, and the flags set by the longer form below are not touched up.
    if (CGuiHilightLabel* hilight = other.AsHilightLabel())
    {
        const CGuiBorderProps h = hilight->m_Hilight.GetProps();
        Initialize(rect, other.GetText().GetProps(), other.GetBorder().GetProps(), h);
        return;
    }
    CGuiLabel::Initialize(rect, other);
}

void CGuiHilightLabel::Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border,
                                  const CGuiBorderProps& hilight)
{
    // Set before the base call, because that call ends by laying out the extent.
    m_Hilight.CopyProps(hilight);
    CGuiLabel::Initialize(rect, text, border);
    // The base call has just given this control the flags of a passive label. Changing them any
    // earlier would be undone, and the label would take neither hover focus nor clicks.
    SetFlag(kFocusOnHover | kClickable, true);
    SetFlag(kPointerTransparent | kFocusOnClick, false);
}

// ---- Buttons
// -------------------------------------------------------------------------------------------------

void CGuiButton::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    LayOutFramedText(rect, m_Border, m_Hilight, m_Text);
}

void CGuiButton::Draw(float frameTime)
{
    Update(frameTime);
    DrawHilitFrame(IsHilit(), m_Border, m_Hilight, m_Text, frameTime);
}

void CGuiTabButton::Draw(float frameTime)
{
    // When hilit, the normal border is drawn first as a backing for the usual button drawing,
    // which also runs Update.
    if (IsHilit())
        m_Border.Draw(frameTime);
    CGuiButton::Draw(frameTime);
}

void CGuiButton::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Border.LoadFromLayout(gff, s, "BORDER");
    m_Hilight.LoadFromLayout(gff, s, "HILIGHT");
    m_Text.LoadFromLayout(gff, s, "TEXT");
    CGuiSelectable::LoadFromLayout(gff, s);
}

void CGuiButton::Initialize(const CGuiRect& rect, CGuiButton& other)
{
    const CGuiTextProps text = other.m_Text.GetProps();
    const CGuiBorderProps border = other.m_Border.GetProps();
    const CGuiBorderProps hilight = other.m_Hilight.GetProps();
    Initialize(rect, text, border, hilight);
}

void CGuiButton::Initialize(const CGuiRect& rect, const CGuiTextProps& text, const CGuiBorderProps& border,
                            const CGuiBorderProps& hilight)
{
    m_Border.CopyProps(border);
    m_Hilight.CopyProps(hilight);
    m_Text.CopyProps(text);
    SetExtent(rect);
}

void CGuiButton::HandleInputEvent(int32_t event, intptr_t value)
{
    // A disabled button swallows these three events whatever their value; others still reach the
    // base class.
    if (IsDisabled() && (event == 5 || event == 9 || event == 41))
        return;
    // A value of 0 skips the sound only; the event is still passed on below.
    if (value != 0)
    {
        bool activates = event == 5 || event == 41;
        if (event == 9)
        {
            CGuiHandlerTarget *t5, *t9;
            GuiCallback c5, c9;
            // Event 9 counts as an activation only when it has the same target and callback as
            // event 5. The outputs are compared only after both lookups have succeeded.
            activates = GetEventHandler(5, &t5, &c5) && GetEventHandler(9, &t9, &c9) && t5 == t9 && c5 == c9;
        }
        // The sound needs a value of 1 or one that AsGuiMouse accepts, and a parent. It is started
        // before the base class handles the event.
        if (activates && (value == 1 || AsGuiMouse(value)) && m_pParent)
            PlayPanelSound(m_nActivateSound);
    }
    CGuiSelectable::HandleInputEvent(event, value);
}

void CGuiCheckButton::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    m_Border.SetExtent(rect);
    m_Hilight.SetExtent(rect);
    m_Selected.SetExtent(rect);
    m_HilightSelected.SetExtent(rect);
    // The text has to fit inside all four frames, so it does not shift when the button is selected
    // or hilit.
    m_Text.SetExtent(Intersect(Intersect(m_Border.GetInnerRect(), m_Hilight.GetInnerRect()),
                               Intersect(m_Selected.GetInnerRect(), m_HilightSelected.GetInnerRect())));
}

void CGuiCheckButton::Draw(float frameTime)
{
    Update(frameTime);
    // Exactly one of the four frames is drawn. The combined state is tested first, as either
    // single test would also match it.
    if (IsSelected() && IsHilit())
        m_HilightSelected.Draw(frameTime);
    else if (IsSelected())
        m_Selected.Draw(frameTime);
    else if (IsHilit())
        m_Hilight.Draw(frameTime);
    else
        m_Border.Draw(frameTime);
    m_Text.Draw(frameTime);
}

void CGuiCheckButton::HandleInputEvent(int32_t event, intptr_t value)
{
    // The lowest state bit flips before the event is passed on, so code reached through the base
    // class already sees the new selection.
    if (value != 0 && (event == m_nToggleEvent || event == 41))
        m_nState ^= 1;
    CGuiButton::HandleInputEvent(event, value);
}

void CGuiCheckButton::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Selected.LoadFromLayout(gff, s, "SELECTED");
    m_HilightSelected.LoadFromLayout(gff, s, "HILIGHTSELECTED");
    SetSelected(gff.ReadFieldByte(s, "ISSELECTED", nullptr, 0) != 0);
    CGuiButton::LoadFromLayout(gff, s);
}

void CGuiCheckButton::Initialize(const CGuiRect& rect, CGuiButton& other)
{
    // Another kind of button has no selected frames, so this button's own are kept and just the
    // common parts are copied.
    if (CGuiCheckButton* check = other.AsCheckButton())
    {
        m_Selected.CopyProps(check->m_Selected.GetProps());
        m_HilightSelected.CopyProps(check->m_HilightSelected.GetProps());
    }
    CGuiButton::Initialize(rect, other);
}

// ---- Icon-text labels
// ----------------------------------------------------------------------------------------

void CGuiIconTextLabel::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    // By default the icon area is a square as high as the label: {0, 0, 200, 32} gives a 32 by 32
    // icon and leaves {32, 0, 168, 32} for the text. With m_bIconSize the size of the first icon's
    // texture is used instead, if it has one.
    int32_t w = rect.height;
    int32_t h = rect.height;
    if (m_bIconSize)
        if (IGuiTexture* texture = m_aIcons[0].GetFillTexture())
        {
            w = texture->GetWidth();
            h = texture->GetHeight();
        }
    for (CGuiBorder& icon : m_aIcons)
        icon.SetExtent({rect.left, rect.top, w, h});
    // An icon wider than the label leaves a text area of width 0 rather than a negative one.
    LayOutFramedText({rect.left + w, rect.top, std::max(0, rect.width - w), rect.height}, m_Border, m_Hilight,
                     m_Text);
}

void CGuiIconTextLabel::Draw(float frameTime)
{
    Update(frameTime);
    // The three icons share one rectangle, so their drawing order decides what covers what. Icon 1
    // appears only when hilit and then lies on top of the other two.
    if (IsHilit())
    {
        m_Hilight.Draw(frameTime);
        m_aIcons[0].Draw(frameTime);
        m_aIcons[2].Draw(frameTime);
        m_aIcons[1].Draw(frameTime);
    }
    else
    {
        m_Border.Draw(frameTime);
        m_aIcons[0].Draw(frameTime);
        m_aIcons[2].Draw(frameTime);
    }
    m_Text.Draw(frameTime);
}

// Both Initialize forms only assert. SetProperties fills in the frames and the text, and SetIcons
// the images.
void CGuiIconTextLabel::Initialize(const CGuiRect&, CGuiButton&)
{
    QOR_ASSERT("CGuiInGameItemEntry::Initialize - don't call this");
}

void CGuiIconTextLabel::Initialize(const CGuiRect&, const CGuiTextProps&, const CGuiBorderProps&,
                                   const CGuiBorderProps&)
{
    QOR_ASSERT("CGuiIconTextLabel::Initialize - don't call this");
}

void CGuiIconTextLabel::SetProperties(const CGuiTextProps& text, const CGuiBorderProps& border,
                                      const CGuiBorderProps& hilight, int32_t width, int32_t height,
                                      int32_t pulseFlags)
{
    m_Border.CopyProps(border);
    m_Hilight.CopyProps(hilight);
    m_Text.CopyProps(text);
    // The three low bits become three separate switches, so 5 gives true, false, true. They go to
    // icon 1, the one drawn only when hilit.
    m_aIcons[1].GetProps().SetPulseFlags((pulseFlags & 1) != 0, (pulseFlags & 2) != 0, (pulseFlags & 4) != 0);
    SetExtent({m_Extent.left, m_Extent.top, width, height});
}

void CGuiIconTextLabel::SetIconPair(const char* first, const char* second, int32_t pulseFlags)
{
    SetIcons(first, "", second, 0, pulseFlags);
}

void CGuiIconTextLabel::SetIcons(const char* first, const char* hilight, const char* second, int32_t,
                                 int32_t pulseFlags)
{
    m_aIcons[0].GetProps().SetFillImage(first);
    m_aIcons[1].GetProps().SetFillImage(hilight);
    m_aIcons[2].GetProps().SetFillImage(second);
    m_aIcons[1].GetProps().SetPulseFlags((pulseFlags & 1) != 0, (pulseFlags & 2) != 0, (pulseFlags & 4) != 0);
    // Laid out again with an unchanged rectangle, because the icon size may follow the texture
    // that was just set.
    SetExtent(m_Extent);
}

// ---- Scrolling labels
// ----------------------------------------------------------------------------------------

CGuiScrollingLabel::CGuiScrollingLabel()
{
    SetFlag(kPointerTransparent | kClickable | kFocusOnHover | kFocusOnClick, false);
}

void CGuiScrollingLabel::Measure()
{
    // The height is measured at the current width, which stays fixed; only the height follows the
    // text.
    const int32_t height = m_Text.GetTextHeight(m_Extent.width);
    // The position returns to 0, 0, so setting a new text also undoes any scrolling done so far.
    SetExtent({0, 0, m_Extent.width, height});
    m_nLineHeight = uint32_t(std::max(0, m_Text.GetLineHeight()));
    // A font without metrics has no line height: no lines rather than a division by zero.
    m_nLineCount = m_nLineHeight ? height / int32_t(m_nLineHeight) : 0;
}

void CGuiScrollingLabel::SetStrRef(int32_t strRef)
{
    m_Text.SetStrRef(strRef);
    Measure();
}

void CGuiScrollingLabel::SetText(const CQorString& text)
{
    m_Text.SetText(text);
    Measure();
}

void CGuiScrollingLabel::Draw(float frameTime)
{
    Update(frameTime);
    // No scrolling happens in a frame that still counts down the delay, even in the one that uses
    // up the rest of it.
    if (m_fStartDelay > 0.0f)
    {
        m_fStartDelay -= frameTime;
    }
    else
    {
        const int32_t top = m_Extent.top;
        const int32_t height = m_Extent.height;
        const bool taller = height > m_View.height;
        // Text that fits the view scrolls until its top passes above 0. Taller text moving down
        // stops once its top reaches 0; moving up, it stops once its bottom edge rises above the
        // view's height. With a view of 200 and a text of 500 that means it goes on down to a top
        // of -300 and stops below that.
        const bool goesOn = (!taller && top >= 0) || (taller && m_nDirection > 0 && top < 0) ||
                            (taller && m_nDirection <= 0 && top + height >= m_View.height);
        if (goesOn)
        {
            // The speed is in lines per second, turned into units by the line height. Speed 2,
            // line height 16 and a frame of 0.05 seconds add 1.6: the label moves by 1 and 0.6 is
            // carried over, so slow scrolling is not lost to rounding.
            m_fAccumulator += frameTime * m_fSpeed * float(m_nLineHeight);
            if (m_fAccumulator > 1.0f)
            {
                const int32_t whole = int32_t(m_fAccumulator);
                SetExtent({m_Extent.left, top + whole * m_nDirection, m_Extent.width, height});
                m_fAccumulator -= float(whole);
            }
        }
        else if (m_nDirection != 0)
        {
            // Cleared before the call, so the callback runs once per scroll and can set a new
            // direction itself.
            m_nDirection = 0;
            if (m_pFinishedTarget && m_pFinished)
                (m_pFinishedTarget->*m_pFinished)(this, 1);
        }
    }
    // The label is larger than its view or partly outside it while scrolling, so drawing is
    // clipped. If the clip rectangle is refused, nothing is drawn and nothing is popped.
    if (GetGuiDrawBackend().PushClipRect(m_View, CGuiColour{-1.0f, -1.0f, -1.0f}, false, 1.0f))
    {
        m_Border.Draw(frameTime);
        m_Text.Draw(frameTime);
        GetGuiDrawBackend().PopClipRect();
    }
}

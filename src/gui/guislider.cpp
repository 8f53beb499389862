/*
 * Lays out, draws and moves three controls that show an integer as a length or a position. Setters
 * and layout loading hold the value within 0..maximum, and the setters lay the control out again
 * through SetExtent, which turns the number into the fill's or thumb's rectangle. Drags run the
 * other way: a pointer position goes through ValueAt to a value, which is stored and laid out
 * before the parent hears event 45. The drag offset is shared between events: the press sets it,
 * moves read it, the release puts it back to -1.
 */
#include "gui/guislider.h"

#include "gui/guilistbox.h"
#include "gui/guimanager.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace
{
// All four edges count as inside, so two rectangles that touch share a line of points. A rectangle
// of zero width still holds its one line, and one of negative width or height holds nothing.
bool Contains(const CGuiRect& r, int32_t x, int32_t y)
{
    return x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height;
}

// A position worked out in 64 bits, stored back in the 32 bits of an extent.
int32_t Narrow(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// start + span x value / maximum (maximum above 0, value within 0..maximum). Layout sizes and values each
// take the whole 32-bit range, so the product is formed in 64 bits, where it always fits.
int32_t Along(int64_t start, int64_t span, int64_t value, int64_t max)
{
    // From start 10 with span 100, value 3 of 4 gives 10 + 300 / 4 = 85. A negative span, from a
    // thumb longer than its slider, moves the result back before the start.
    return Narrow(start + span * value / max);
}

// The value at a distance `d` along a travel of `travel` units (travel above 0): 0..maximum.
int32_t ValueAt(int64_t d, int64_t travel, int32_t max)
{
    // The ends are settled first, so a pointer beyond either one gives exactly 0 or the maximum,
    // and the division is reached only with a travel above 0.
    if (d <= 0)
        return 0;
    if (d >= travel)
        return max;
    // The division rounds down: with a travel of 80 and a maximum of 10, a distance of 30 gives
    // 300 / 80 = 3, and 10 itself comes only at the full 80.
    return int32_t(d * max / travel);
}
} // namespace

// ---- Progress bars
// -------------------------------------------------------------------------------------------

CGuiProgressBar::CGuiProgressBar()
{
    SetFlag(kPointerTransparent, true);
    SetFlag(kClickable, false);
}

void CGuiProgressBar::Initialize(const CGuiRect& rect, const CGuiBorderProps& border,
                                 const CGuiBorderProps& progress)
{
    // The properties go in before SetExtent, because the fill is laid out from the border's inner
    // rectangle.
    m_Border.CopyProps(border);
    m_Progress.CopyProps(progress);
    SetFlag(kPointerTransparent, true);
    SetFlag(kClickable, false);
    SetExtent(rect);
}

// The longer side of the outer rectangle decides the direction of the fill, a square counting as
// horizontal. The border takes its extent first, since the inner rectangle is read back from it.
// With a maximum of 0 there is no fraction to form and the fill covers the whole inner rectangle.
void CGuiProgressBar::SetExtent(const CGuiRect& rect, float animationTime)
{
    m_Extent = rect;
    m_Border.SetExtent(rect);
    const CGuiRect inner = m_Border.GetInnerRect();
    CGuiRect progress = inner;
    if (m_nMax > 0)
    {
        const float fraction = float(m_nValue) / float(m_nMax);
        if (rect.height > rect.width)
        {
            // At value 3 of 4 an inner height of 200 gives a fill of 150. With m_bStartFromLeft
            // set it starts at the inner top; otherwise it is pushed down by the remaining 50 to
            // end at the bottom.
            progress.height = int32_t(fraction * float(inner.height));
            if (!m_bStartFromLeft)
                progress.top = inner.top + inner.height - progress.height;
        }
        else
        {
            progress.width = int32_t(fraction * float(inner.width));
            if (!m_bStartFromLeft)
                progress.left = inner.left + inner.width - progress.width;
        }
    }
    // An animated change starts from where the fill stands now, not from the old value's
    // rectangle, so a change made during a move carries on from the place reached.
    if (animationTime == 0.0f)
        m_Progress.SetExtent(progress);
    else
        m_Progress.GetScheduler().AddExtentMove(m_Progress.GetExtent(), progress, animationTime, 0.0f, 1);
}

void CGuiProgressBar::Draw(float frameTime)
{
    Update(frameTime);
    m_Border.Draw(frameTime);
    m_Progress.Draw(frameTime);
}

void CGuiProgressBar::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Border.LoadFromLayout(gff, s, "BORDER");
    m_Progress.LoadFromLayout(gff, s, "PROGRESS");
    // The maximum is read first because it bounds the value. A negative one becomes 0, which keeps
    // the limits of the clamp in order.
    m_nMax = std::max(0, gff.ReadFieldInt(s, "MAXVALUE", nullptr, 0));
    m_nValue = std::clamp(gff.ReadFieldInt(s, "CURVALUE", nullptr, 0), 0, m_nMax);
    m_bStartFromLeft = gff.ReadFieldByte(s, "STARTFROMLEFT", nullptr, 1);
    CGuiControl::LoadFromLayout(gff, s);
}

// A negative or unchanged maximum is ignored. The value is cut down, not rescaled: 8 of 10 with a
// new maximum of 5 becomes 5 of 5, a full bar. The fill jumps there without animation.
void CGuiProgressBar::SetMaxValue(int32_t max)
{
    if (max < 0 || max == m_nMax)
        return;
    m_nMax = max;
    m_nValue = std::min(m_nValue, m_nMax);
    SetExtent(m_Extent);
}

void CGuiProgressBar::SetValue(int32_t value, float animationTime)
{
    // Clamping comes before the comparison, so asking for more than the maximum on a full bar
    // changes nothing and starts no move.
    value = std::clamp(value, 0, m_nMax);
    if (value == m_nValue)
        return;
    m_nValue = value;
    SetExtent(m_Extent, animationTime);
}

// ---- Sliders
// -------------------------------------------------------------------------------------------------

void CGuiSlider::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    m_Border.SetExtent(rect);
    m_Hilight.SetExtent(rect);
    // The thumb keeps its own size and slides along the slider by the value.
    int32_t tw = m_Thumb.GetTextureWidth();
    int32_t th = m_Thumb.GetTextureHeight();
    // Without a usable texture size the thumb becomes a square on the slider's shorter side: a 200
    // by 20 slider gets a thumb of 20 by 20.
    if (tw <= 0 || th <= 0)
    {
        tw = IsVertical() ? rect.width : std::min(rect.width, rect.height);
        th = IsVertical() ? std::min(rect.width, rect.height) : rect.height;
    }
    CGuiRect thumb{rect.left, rect.top, tw, th};
    if (m_nMax > 0)
    {
        // Only the length the thumb leaves free is shared out. A height of 200 with a thumb of 20
        // leaves 180, so value 5 of 10 puts the thumb 90 below the top and value 10 ends it flush
        // with the bottom.
        if (IsVertical())
            thumb.top = Along(rect.top, int64_t(rect.height) - th, m_nValue, m_nMax);
        else
            thumb.left = Along(rect.left, int64_t(rect.width) - tw, m_nValue, m_nMax);
    }
    // Across the slider the thumb is centred, and a larger one hangs over both sides: a thumb of
    // 20 on a width of 16 starts 2 to the left.
    if (IsVertical())
        thumb.left = Narrow(rect.left + (int64_t(rect.width) - tw) / 2);
    else
        thumb.top = Narrow(rect.top + (int64_t(rect.height) - th) / 2);
    m_Thumb.SetExtent(thumb);
}

void CGuiSlider::Draw(float frameTime)
{
    Update(frameTime);
    DrawHilitFrame(IsHilit(), m_Border, m_Hilight, m_Thumb, frameTime);
}

void CGuiSlider::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Border.LoadFromLayout(gff, s, "BORDER");
    m_Hilight.LoadFromLayout(gff, s, "HILIGHT");
    m_Thumb.LoadFromLayout(gff, s, "THUMB");
    m_nMax = std::max(0, gff.ReadFieldInt(s, "MAXVALUE", nullptr, 0));
    m_nValue = std::clamp(gff.ReadFieldInt(s, "CURVALUE", nullptr, 0), 0, m_nMax);
    CGuiSelectable::LoadFromLayout(gff, s);
}

// The slider keeps its own value, cut to the new maximum, and its own step sound. The thumb's
// properties must be set before the closing SetExtent, which reads the size of its texture.
void CGuiSlider::Initialize(const CGuiRect& rect, CGuiSlider& other)
{
    m_Border.CopyProps(other.m_Border.GetProps());
    m_Hilight.CopyProps(other.m_Hilight.GetProps());
    m_Thumb.SetExtentAndProps(m_Thumb.GetExtent(), other.m_Thumb.GetProps());
    m_nMax = other.m_nMax;
    m_nValue = std::min(m_nValue, m_nMax);
    SetExtent(rect);
}

void CGuiSlider::SetMaxValue(int32_t max)
{
    if (max < 0 || max == m_nMax)
        return;
    m_nMax = max;
    m_nValue = std::min(m_nValue, m_nMax);
    SetExtent(m_Extent);
}

// Sets the value silently: no sound and no event 45, so an owner can call it freely to show a
// state.
void CGuiSlider::SetValue(int32_t value)
{
    m_nValue = std::clamp(value, 0, m_nMax);
    SetExtent(m_Extent);
}

// The 64-bit parameter lets callers add a step or a wheel count to the value without overflow. The
// comparison follows the clamp, so a push against either end returns false and stays silent.
bool CGuiSlider::ChangeValue(int64_t value)
{
    const int32_t old = m_nValue;
    SetValue(int32_t(std::clamp<int64_t>(value, 0, m_nMax)));
    if (m_nValue == old)
        return false;
    PlayPanelSound(m_nStepSound);
    return true;
}

void CGuiSlider::HandleInputEvent(int32_t event, intptr_t value)
{
    // Here the event code alone gives the direction, and the sign of the value plays no part: 13
    // raises and 25 lowers a vertical slider, 22 raises and 18 lowers a horizontal one.
    if (value == 1 || value == -1)
    {
        if (IsVertical() && (event == 13 || event == 25))
            ChangeValue(int64_t(m_nValue) + (event == 13 ? 1 : -1));
        else if (!IsVertical() && (event == 18 || event == 22))
            ChangeValue(int64_t(m_nValue) + (event == 22 ? 1 : -1));
    }
    if (CGuiMouse* mouse = AsGuiMouse(value); mouse && event >= 33 && event <= 40)
    {
        int32_t x, y;
        PointerLocalTo(value, m_pParent, x, y);
        CGuiObject* captured = m_pParent ? m_pParent->GetCaptureChild() : nullptr;
        // A drag needs a captured control in the parent and an offset left by a press on this
        // thumb. The captured control is not compared with this slider; the offset is what ties
        // the drag to it.
        if (captured && captured->AsControl() && m_nDragOffset >= 0)
        {
            if (event == 33)
            {
                const CGuiRect& thumb = m_Thumb.GetExtent();
                const bool vertical = IsVertical();
                const int64_t across = vertical ? x : y;
                const int64_t lo = vertical ? m_Extent.left : m_Extent.top;
                const int64_t size = vertical ? m_Extent.width : m_Extent.height;
                // A pointer more than 30 units off the slider's side brings back the value from
                // the start of the drag, and coming back resumes it. For a vertical slider at left
                // 100 with width 20, x from 70 to 150 is accepted.
                int32_t next = m_nDragStartValue;
                if (across >= lo - 30 && across <= lo + size + 30)
                {
                    const int64_t length = vertical ? m_Extent.height : m_Extent.width;
                    const int64_t thumbLength = vertical ? thumb.height : thumb.width;
                    const int64_t start = vertical ? m_Extent.top : m_Extent.left;
                    const int64_t travel = length - thumbLength;
                    // Taking off the grab offset keeps the held point of the thumb under the
                    // pointer. With top 100, height 200, a thumb of 20 and offset 5, y 195 gives
                    // 90 of a travel of 180, so 5 of 10.
                    const int64_t along = (vertical ? y : x) - start - m_nDragOffset;
                    // A thumb that fills the slider has no travel; without this test any positive
                    // distance would count as the far end and give the maximum.
                    next = travel > 0 ? ValueAt(along, travel, m_nMax) : 0;
                }
                // The parent hears of the change before the slider's own handler, and a move that
                // leaves the value as it was tells neither.
                if (ChangeValue(next))
                {
                    if (m_pParent)
                        m_pParent->HandleInputEvent(45, m_nValue);
                    for (const CGuiHandlerEntry& entry : m_aHandlers)
                        if (entry.event == 45 && entry.callback)
                        {
                            (entry.target->*entry.callback)(this, m_nValue);
                            // Only the first handler for event 45 that has a callback is called.
                            break;
                        }
                }
            }
            else if (event == 36)
            {
                m_nDragOffset = -1;
            }
        }
        else if (event == 35 && Contains(m_Thumb.GetExtent(), x, y))
        {
            // The press must be on the thumb, so the offset is 0 or more and cannot be mistaken
            // for the -1 that means no drag.
            m_nDragStartValue = m_nValue;
            m_nDragOffset = IsVertical() ? y - m_Thumb.GetExtent().top : x - m_Thumb.GetExtent().left;
        }
        else if (event == 34)
        {
            ChangeValue(int64_t(m_nValue) + mouse->wheel);
            // The wheel bit is cleared in the sender's mouse state even when the value was already
            // at its end.
            mouse->pressed &= ~CGuiMouse::kWheel;
        }
    }
    CGuiSelectable::HandleInputEvent(event, value);
}

// ---- Scroll bars
// ---------------------------------------------------------------------------------------------

CGuiScrollBar::CGuiScrollBar()
{
    SetFlag(kFocusOnHover, false);
}

void CGuiScrollBar::Initialize(const CGuiRect& rect, CGuiScrollBar& other)
{
    // The look is held in locals while the other overload rewrites the pieces. Maximum, value and
    // visible count are not taken over.
    const CGuiBorderProps border = other.m_Track.GetProps();
    const CQorString arrow = other.m_Arrow.GetProps().m_Name.CStr();
    const CQorString thumb = other.m_Thumb.GetProps().m_Name.CStr();
    Initialize(rect, border, arrow.CStr(), thumb.CStr());
}

void CGuiScrollBar::Initialize(const CGuiRect& rect, const CGuiBorderProps& border, const char* arrow,
                               const char* thumb)
{
    m_Extent = rect;
    m_Track.SetExtent(rect);
    m_Track.CopyProps(border);
    CGuiImageProps props;
    props.Init(arrow, 0, 0, 18, 0.0f, CGuiColour{});
    // The full rectangle is a passing extent for arrow and thumb; the SetExtent at the end gives
    // them their real places once the pictures are set.
    m_Arrow.SetExtentAndProps(rect, props);
    props.Init(thumb, 0, 0, 18, 0.0f, CGuiColour{});
    m_Thumb.SetExtentAndProps(rect, props);
    SetExtent(rect);
}

void CGuiScrollBar::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    // The arrow's size comes from its texture, so pending textures are processed before it is
    // read.
    GetGuiDrawBackend().ProcessPendingTextures();
    const int32_t pictureW = m_Arrow.GetTextureWidth();
    const int32_t pictureH = m_Arrow.GetTextureHeight();
    int32_t arrowH = std::min(pictureH, rect.width);
    CGuiRect track;
    if (IsVertical())
    {
        // Arrows that do not both fit take half the height each, which leaves the track next to
        // nothing.
        if (2 * arrowH > rect.height)
            arrowH = rect.height / 2;
        int32_t arrowW = rect.width;
        int32_t x = rect.left;
        if (pictureW < rect.width)
        {
            arrowW = pictureW;
            x = rect.left + (rect.width - pictureW) / 2;
        }
        // The 0 is a filler: one image serves both ends, and GetStartArrowRect and GetEndArrowRect
        // supply the coordinate along the bar.
        m_Arrow.SetExtent({x, 0, arrowW, arrowH});
        // The track is a little over half as wide as the bar and centred: a width of 16 gives 3 +
        // 5 = 8, starting 4 in from the left. A horizontal track keeps the full height.
        const int32_t trackW = rect.width / 5 + rect.width / 3;
        track = {rect.left + rect.width / 2 - trackW / 2, rect.top + arrowH, trackW, rect.height - 2 * arrowH};
    }
    else
    {
        int32_t arrowW = pictureW;
        if (2 * pictureW > rect.width)
            arrowW = rect.width / 2;
        arrowH = pictureH;
        int32_t y = rect.top;
        if (arrowH < rect.height)
            y = rect.top + (rect.height - arrowH) / 2;
        else
            arrowH = rect.height;
        m_Arrow.SetExtent({0, y, arrowW, arrowH});
        track = {rect.left + arrowW, rect.top, rect.width - 2 * arrowW, rect.height};
    }
    m_Track.SetExtent(track);
    const CGuiRect inner = m_Track.GetInnerRect();
    CGuiRect thumb = inner;
    if (m_nMax > 0)
    {
        // The maximum counts the steps beyond the first view, so the whole is visible plus
        // maximum. With 10 visible and a maximum of 30 the thumb takes a quarter: 50 of an inner
        // height of 200, and value 15 puts it 75 down. With a maximum of 0 it fills the track.
        const float share = float(m_nVisible) / float(m_nVisible + m_nMax);
        if (IsVertical())
        {
            thumb.height = int32_t(float(inner.height) * share);
            thumb.top = Along(inner.top, int64_t(inner.height) - thumb.height, m_nValue, m_nMax);
        }
        else
        {
            thumb.width = int32_t(float(inner.width) * share);
            thumb.left = Along(inner.left, int64_t(inner.width) - thumb.width, m_nValue, m_nMax);
        }
    }
    m_Thumb.SetExtent(thumb);
}

CGuiRect CGuiScrollBar::GetStartArrowRect() const
{
    CGuiRect r = m_Arrow.GetExtent();
    if (IsVertical())
        r.top = m_Extent.top;
    else
        r.left = m_Extent.left;
    return r;
}

CGuiRect CGuiScrollBar::GetEndArrowRect() const
{
    CGuiRect r = m_Arrow.GetExtent();
    if (IsVertical())
        r.top = m_Extent.top + m_Extent.height - r.height;
    else
        r.left = m_Extent.left + m_Extent.width - r.width;
    return r;
}

void CGuiScrollBar::Draw(float frameTime)
{
    Update(frameTime);
    if (m_nDrawMode == 0)
    {
        m_Track.Draw(frameTime);
        m_Thumb.Draw(frameTime);
    }
    // In draw mode 1 the arrows are all that is drawn, each only while there is something to
    // scroll to on its side. That is judged by m_nFirstVisible, not by the bar's value.
    if (StartArrowShown())
    {
        m_Arrow.SetExtent(GetStartArrowRect());
        // The flip must be reset here, since drawing the end arrow leaves its own flip on the
        // shared image.
        m_Arrow.GetProps().SetFlip(0);
        m_Arrow.Draw(frameTime);
    }
    if (EndArrowShown())
    {
        m_Arrow.SetExtent(GetEndArrowRect());
        m_Arrow.GetProps().SetFlip(IsVertical() ? 4 : 8);
        m_Arrow.Draw(frameTime);
    }
}

void CGuiScrollBar::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    m_Track.LoadFromLayout(gff, s, "BORDER");
    m_Arrow.LoadFromLayout(gff, s, "DIR");
    m_Thumb.LoadFromLayout(gff, s, "THUMB");
    // The maximum goes first: the value is clamped to it, and SetVisibleValue looks at it to
    // decide whether zero is allowed. Here a negative maximum leaves the present one standing.
    SetMaxValue(gff.ReadFieldInt(s, "MAXVALUE", nullptr, 0));
    m_nValue = std::clamp(gff.ReadFieldInt(s, "CURVALUE", nullptr, 0), 0, m_nMax);
    SetVisibleValue(gff.ReadFieldInt(s, "VISIBLEVALUE", nullptr, 0));
    m_nDrawMode = gff.ReadFieldByte(s, "DRAWMODE", nullptr, 0) & 1;
    CGuiControl::LoadFromLayout(gff, s);
}

void CGuiScrollBar::SetMaxValue(int32_t max)
{
    if (max < 0 || max == m_nMax)
        return;
    m_nMax = max;
    m_nValue = std::min(m_nValue, m_nMax);
    SetExtent(m_Extent);
}

void CGuiScrollBar::SetPosition(int32_t value)
{
    m_nValue = std::clamp(value, 0, m_nMax);
    SetExtent(m_Extent);
}

void CGuiScrollBar::SetVisibleValue(int32_t visible)
{
    // A new count that is negative, or zero while there is something to scroll, is stored as 1, so
    // the thumb keeps a share: 1 visible with a maximum of 9 gives a tenth.
    if (visible != m_nVisible)
        m_nVisible = (visible < 0 || (visible == 0 && m_nMax != 0)) ? 1 : visible;
    SetExtent(m_Extent);
}

// Takes the wanted place of the thumb's leading edge, not the pointer's. With top 0, height 200,
// arrows of 20 and a thumb of 40 the travel is 120, so 80 lies 60 along it and gives 5 of 10. A
// travel of 1 or less gives 0.
int32_t CGuiScrollBar::ValueFromPosition(int32_t p) const
{
    const CGuiRect& arrow = m_Arrow.GetExtent();
    const CGuiRect& thumb = m_Thumb.GetExtent();
    const bool vertical = IsVertical();
    const int64_t arrowSize = vertical ? arrow.height : arrow.width;
    const int64_t start = std::max<int64_t>(0, (vertical ? m_Extent.top : m_Extent.left) + arrowSize);
    const int64_t travel = std::max<int64_t>(1, (vertical ? m_Extent.height : m_Extent.width) - 2 * arrowSize -
                                                    (vertical ? thumb.height : thumb.width));
    if (travel <= 1)
        return 0;
    return ValueAt(p - start, travel, m_nMax);
}

void CGuiScrollBar::Notify(int32_t event, intptr_t value)
{
    if (m_pParent)
        m_pParent->HandleInputEvent(event, value);
}

void CGuiScrollBar::HandleInputEvent(int32_t event, intptr_t value)
{
    // A hidden bar drops the event altogether; the base class does not see it either.
    if (!IsVisible())
        return;
    CGuiObject* parent = m_pParent;
    const bool listParent = parent && parent->AsListBox();
    // The bar lies in its list box's frame: points are made local to the panel that holds the list.
    CGuiObject* frame = parent && parent->AsControl() ? parent->GetParent() : parent;
    int32_t x, y;
    PointerLocalTo(value, frame, x, y);
    // These events turn a point on an arrow into 25 for the start or 13 for the end, and the bar
    // leaves its own value alone.
    if (event >= 0 && event <= 4)
    {
        if (StartArrowShown() && Contains(GetStartArrowRect(), x, y))
            Notify(25, value);
        else if (EndArrowShown() && Contains(GetEndArrowRect(), x, y))
            Notify(13, value);
    }
    else if (event >= 33 && event <= 40 && m_nDrawMode == 0)
    {
        CGuiObject* captured = parent ? parent->GetCaptureChild() : nullptr;
        if (captured && captured->AsControl() && m_nDragOffset >= 0)
        {
            if (event == 33)
            {
                const bool vertical = IsVertical();
                const int32_t across = vertical ? x : y;
                const int32_t lo = vertical ? m_Extent.left : m_Extent.top;
                const int32_t size = vertical ? m_Extent.width : m_Extent.height;
                const int32_t next = (across < lo - 30 || across > lo + size + 30)
                                         ? m_nDragStartValue
                                         : ValueFromPosition((vertical ? y : x) - m_nDragOffset);
                // The position is stored first, so a parent that reads the bar while handling 45
                // finds the new value.
                if (next != m_nValue)
                {
                    SetPosition(next);
                    Notify(45, m_nValue);
                }
            }
            else if (event == 36)
            {
                m_nDragOffset = -1;
            }
        }
        else if (event == 35 && Contains(m_Thumb.GetExtent(), x, y))
        {
            m_nDragStartValue = m_nValue;
            m_nDragOffset = IsVertical() ? y - m_Thumb.GetExtent().top : x - m_Thumb.GetExtent().left;
            // The primary bit is cleared in the sender's mouse state, so code that looks at it
            // later does not see this press.
            if (CGuiMouse* mouse = AsGuiMouse(value))
                mouse->pressed &= ~CGuiMouse::kPrimary;
        }
    }
    else if (event == 41)
    {
        const CGuiRect& thumb = m_Thumb.GetExtent();
        const CGuiRect start = GetStartArrowRect();
        const CGuiRect end = GetEndArrowRect();
        const bool vertical = IsVertical();
        if (StartArrowShown() && Contains(start, x, y))
        {
            // A list box hears of its arrows only through the 25 and 13 sent above; other parents
            // get 43 or 44 here.
            if (!listParent)
                Notify(43, 1);
        }
        else if (m_nDrawMode == 0 &&
                 Contains(vertical ? CGuiRect{start.left, start.top + start.height, start.width,
                                              thumb.top - (start.top + start.height)}
                                   : CGuiRect{start.left + start.width, start.top,
                                              thumb.left - (start.left + start.width), start.height},
                          x, y))
        {
            // The gap between the start arrow and the thumb: with the arrow ending at 20 and the
            // thumb at 80 it is 60 long. It is as wide as the arrow, not the narrower track.
            Notify(46, 1);
        }
        else if (EndArrowShown() && Contains(end, x, y))
        {
            if (!listParent)
                Notify(44, 1);
        }
        else if (m_nDrawMode == 0 &&
                 Contains(vertical ? CGuiRect{start.left, thumb.top + thumb.height, start.width,
                                              m_Extent.top + m_Extent.height - (thumb.top + thumb.height)}
                                   : CGuiRect{thumb.left + thumb.width, start.top,
                                              m_Extent.left + m_Extent.width - (thumb.left + thumb.width),
                                              start.height},
                          x, y))
        {
            // This area runs from the thumb to the very end of the bar and so covers the end arrow
            // too. The arrow must be tested before it, or a point on the arrow would send 47.
            Notify(47, 1);
        }
    }
    CGuiControl::HandleInputEvent(event, value);
}

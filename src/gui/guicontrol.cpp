/*
 * Turns input events into highlight changes, focus moves, pointer capture and handler calls, and
 * reads control settings from layout data. CGuiSelectable::HandleInputEvent first tries to move
 * the focus to a neighbour, then passes the event to the CGuiControl version, which applies the
 * built-in reaction and normally ends with the handler registered for that event. A press on a
 * clickable control captures the pointer through the parent; the release sends event 41 back into
 * HandleInputEvent if the pointer is still over the control. The destructor and that release share
 * s_aClickDispatch, so a control destroyed by its own click is noticed. LoadFromLayout must fill
 * the neighbour IDs before LinkNeighbours turns them into the pointers GetMoveTarget follows.
 */
#include "gui/guicontrol.h"

#include "gui/guidrawable.h"
#include "gui/guilistbox.h"
#include "gui/guimanager.h"
#include "gui/guislider.h"

namespace
{
// The controls whose click is being sent from their own release, innermost last. A handler of the click
// may delete the control (a list rebuilding its items); the release then stops before touching it again.
struct CClickDispatch
{
    CGuiControl* control;
    bool deleted;
};
std::vector<CClickDispatch*> s_aClickDispatch;

// Registers a click for the length of a scope. The list holds the address of m_Dispatch, so a
// guard must not be copied, and guards must end in reverse order of creation because the
// destructor pops the last entry.
class CClickGuard
{
public:
    explicit CClickGuard(CGuiControl* control) : m_Dispatch{control, false} { s_aClickDispatch.push_back(&m_Dispatch); }
    ~CClickGuard() { s_aClickDispatch.pop_back(); }
    CClickGuard(const CClickGuard&) = delete;
    CClickGuard& operator=(const CClickGuard&) = delete;
    bool Deleted() const { return m_Dispatch.deleted; }

private:
    CClickDispatch m_Dispatch;
};
} // namespace

CGuiControl::CGuiControl() = default;

CGuiControl::~CGuiControl()
{
    // The loop does not stop at the first match, because nested clicks can list the same control
    // more than once and each waiting release has to learn of the deletion.
    for (CClickDispatch* dispatch : s_aClickDispatch)
        if (dispatch->control == this)
            dispatch->deleted = true;
    // The parent must not keep a pointer to a dead control. A panel clears its own references in
    // ForgetControl; for another parent, such as a list box, the capture and hit child are dropped
    // here.
    if (CGuiObject* parent = m_pParent)
    {
        if (CGuiPanel* panel = parent->AsPanel())
        {
            panel->ForgetControl(this);
        }
        else
        {
            if (parent->GetCaptureChild() == this)
                parent->ReleaseCapture(this);
            if (parent->GetHitChild() == this)
                parent->SetHitChild(nullptr);
        }
    }
}

void CGuiControl::OnCaptured(CGuiObject* child)
{
    m_pCaptureChild = child;
    if (m_pParent)
        m_pParent->Capture(this);
}

void CGuiControl::OnReleased(CGuiObject* child)
{
    m_pCaptureChild = nullptr;
    if (m_pParent)
        m_pParent->ReleaseCapture(this);
}

CGuiObject* CGuiControl::HitTest(int32_t x, int32_t y)
{
    return (m_nFlags & kPointerTransparent) ? nullptr : CGuiObject::HitTest(x, y);
}

void CGuiControl::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    // Starts from the current extent, which stays in force when the layout yields no rectangle.
    CGuiRect rect = m_Extent;
    if (ReadGuiRect(gff, s, rect))
        SetExtent(rect);
    m_nId = gff.ReadFieldInt(s, "ID", nullptr, -1);
    m_b6Vertex = gff.ReadFieldByte(s, "Obj_6VertexPoly", nullptr, 0);
}

void CGuiControl::LoadFromPanelLayout(CGuiPanel* panel, const CResGFF& gff, const CResList& controls,
                                      const char* tag)
{
    // The parent is set before the early return, so a control without a layout element still
    // belongs to the panel.
    m_pParent = panel;
    if (controls.m_nStruct < 0)
        return;
    for (CResListElement element : CResListElements(gff, controls))
    {
        if (!element.IsValid())
            continue;
        if (gff.ReadFieldString(&element, "TAG", nullptr, CQorString()) == tag)
        {
            LoadFromLayout(gff, &element);
            return;
        }
    }
}

void CGuiControl::LoadFromStruct(CGuiObject* parent, const CResGFF& gff, const CResStruct* s, const char* label)
{
    m_pParent = parent;
    CResStruct field;
    if (gff.GetStructField(&field, s, label))
        LoadFromLayout(gff, &field);
}

// Keeps at most one entry per event: an existing entry is replaced in place or erased, and a new
// one is added only when no entry matched. The lookups can therefore stop at the first match.
void CGuiControl::SetEventHandler(int32_t event, CGuiHandlerTarget* target, GuiCallback callback)
{
    for (auto it = m_aHandlers.begin(); it != m_aHandlers.end(); ++it)
    {
        if (it->event != event)
            continue;
        if (!callback)
        {
            m_aHandlers.erase(it);
            return;
        }
        it->target = target;
        it->callback = callback;
        return;
    }
    if (callback)
        m_aHandlers.push_back({target, callback, event});
}

bool CGuiControl::GetEventHandler(int32_t event, CGuiHandlerTarget** target, GuiCallback* callback) const
{
    for (const CGuiHandlerEntry& entry : m_aHandlers)
    {
        if (entry.event == event)
        {
            *target = entry.target;
            *callback = entry.callback;
            return true;
        }
    }
    *target = nullptr;
    *callback = nullptr;
    return false;
}

CGuiPanel* CGuiControl::GetPanel() const
{
    for (CGuiObject* parent = m_pParent; parent; parent = parent->GetParent())
        if (CGuiPanel* panel = parent->AsPanel())
            return panel;
    return nullptr;
}

void CGuiControl::PlayPanelSound(int32_t index) const
{
    if (CGuiPanel* panel = GetPanel())
        if (CGuiManager* manager = panel->GetManager())
            manager->PlaySound(index);
}

void CGuiControl::PointerLocalTo(intptr_t value, CGuiObject* frame, int32_t& x, int32_t& y) const
{
    // When the value yields no pointer state, the global one supplies the position.
    const CGuiMouse* mouse = AsGuiMouse(value);
    x = mouse ? mouse->x : g_GuiMouse.x;
    y = mouse ? mouse->y : g_GuiMouse.y;
    GuiToLocalCoords(frame, x, y);
}

void CGuiControl::HandleInputEvent(int32_t event, intptr_t value)
{
    CGuiObject* parent = m_pParent;
    CGuiListBox* list = parent ? parent->AsListBox() : nullptr;
    // With a value of 0 these events change neither highlight nor focus, but still reach the
    // handler at the end.
    if (value != 0 && (event == 29 || event == 30 || event == 41))
    {
        if (event == 29)
            SetHilight(1);
        else if (event == 30)
            SetHilight(0);
        else if (m_nFlags & kFocusOnClick)
        {
            if (parent)
                parent->SetFocusControl(this, 1);
            else
                SetHilight(1);
        }
    }
    else if (event >= 33 && event <= 40 && parent)
    {
        CGuiObject* captured = parent->GetCaptureChild();
        // While a control holds the parent's capture, hover focus and new captures are skipped;
        // only event 36 gets a built-in reaction.
        if (captured && captured->AsControl())
        {
            if (event == 36 && (m_nFlags & kClickable))
            {
                // The capture is let go before the click is sent, so the click's handler runs with
                // the pointer already released.
                parent->ReleaseCapture(this);
                // A scroll bar lies in its list box's frame: its point is local to the list's parent.
                CGuiObject* frame = parent;
                if (AsScrollBar() && parent->GetParent())
                    frame = parent->GetParent();
                int32_t x, y;
                PointerLocalTo(value, frame, x, y);
                if (HitTest(x, y))
                {
                    // The click first; the release's own handler then runs below, as for a release
                    // anywhere else.
                    CClickGuard guard(this);
                    // The call is virtual, so a derived class sees the click first. After it
                    // returns, only the guard, which lives on the stack, may be read until the
                    // control is known to exist.
                    HandleInputEvent(41, value);
                    if (guard.Deleted())
                        return;
                }
                else if (CGuiControl* parentControl = parent->AsControl())
                {
                    int32_t px, py;
                    PointerLocalTo(value, parentControl->GetParent(), px, py);
                    // The result is not used; the parent is tested at its own local point before
                    // it receives event 33 for a pointer released outside this control.
                    parentControl->HitTest(px, py);
                    parentControl->HandleInputEvent(33, value);
                }
            }
        }
        else if (event == 33 && (m_nFlags & kFocusOnHover))
        {
            if (list)
            {
                if (!list->m_bWholeItemPointer || list->IsItemWhollyVisible(this))
                {
                    // The flag is raised only around the focus call, so the list can tell a hover
                    // selection from other focus changes.
                    list->m_bHoverSelection = 1;
                    list->SetFocusControl(this, 1);
                    list->m_bHoverSelection = 0;
                }
            }
            else
            {
                parent->SetFocusControl(this, 1);
            }
        }
        else if (event == 35 && (m_nFlags & kClickable))
        {
            if (list && list->m_bWholeItemPointer)
            {
                if (list->IsItemWhollyVisible(this))
                    parent->Capture(this);
                // Returns in both cases, so in such a list a press never reaches the item's own
                // handler, and a partly visible item does not capture the pointer.
                return;
            }
            if (CGuiListBox* self = AsListBox(); self && self->m_bWholeItemPointer)
            {
                parent->Capture(this);
                return;
            }
            parent->Capture(this);
        }
    }
    for (const CGuiHandlerEntry& entry : m_aHandlers)
    {
        if (entry.event != event || !entry.callback)
            continue;
        m_nLastEvent = event;
        m_nLastValue = value;
        (entry.target->*entry.callback)(this, value);
        // Nothing of the control is touched after the call, since the handler may have deleted it
        // or changed the handler table.
        return;
    }
}

void CGuiSelectable::HandleInputEvent(int32_t event, intptr_t value)
{
    // Only a value of 1 or -1 moves the focus. The event goes on to the base class whether or not
    // a target was found.
    if (value == 1 || value == -1)
    {
        int32_t direction = -1;
        switch (event)
        {
        case 25:
            direction = kUp;
            break;
        case 18:
            direction = kLeft;
            break;
        case 13:
            direction = kDown;
            break;
        case 22:
            direction = kRight;
            break;
        default:
            break;
        }
        if (direction >= 0)
            if (CGuiControl* target = GetMoveTarget(direction); target && m_pParent)
                m_pParent->SetFocusControl(target, 1);
    }
    CGuiControl::HandleInputEvent(event, value);
}

void CGuiSelectable::LoadFromLayout(const CResGFF& gff, const CResStruct* s)
{
    CResStruct move;
    if (gff.GetStructField(&move, s, "MOVETO"))
    {
        // The order must match EDirection, because the loop index becomes the direction.
        const char* labels[4] = {"UP", "LEFT", "DOWN", "RIGHT"};
        for (int i = 0; i < 4; ++i)
            m_anMoveToId[i] = gff.ReadFieldInt(&move, labels[i], nullptr, 0);
    }
    CGuiControl::LoadFromLayout(gff, s);
}

void CGuiSelectable::LinkNeighbours(const std::vector<CGuiControl*>& controls)
{
    for (int i = 0; i < 4; ++i)
    {
        // The ID is used as an index into the controls: with five controls, 0 to 4 give a
        // neighbour, while -1 or 7 gives null.
        const int32_t id = m_anMoveToId[i];
        m_apMoveTo[i] = id >= 0 && size_t(id) < controls.size() ? controls[size_t(id)] : nullptr;
    }
}

CGuiControl* CGuiSelectable::GetMoveTarget(int32_t direction)
{
    // Hidden controls are skipped along their own neighbour chains; the walk is bounded so that a ring of
    // hidden controls (data can make one) cannot hold it.
    static int s_nDepth = 0;
    // The counter is shared by the nested calls of all selectables. If hidden B and C point at
    // each other, the calls alternate until one finds 65 active and returns null, which then
    // passes back through every level.
    if (s_nDepth > 64)
        return nullptr;
    struct Depth
    {
        Depth() { ++s_nDepth; }
        ~Depth() { --s_nDepth; }
    } depth;
    CGuiControl* candidate = GetMoveTo(direction);
    for (int steps = 0; candidate && !candidate->IsVisible() && steps < 64; ++steps)
    {
        // Asks the hidden neighbour for its own target. If A leads to hidden B and B to visible C,
        // B returns C and A accepts it.
        CGuiControl* next = candidate->GetMoveTarget(direction);
        // A chain that leads back to the starting control returns that control, so the focus stays
        // put; a hidden candidate that offers itself counts as no target.
        if (!next || next == this || next == candidate)
            return next == candidate ? nullptr : next;
        candidate = next;
    }
    return candidate && candidate->IsVisible() ? candidate : nullptr;
}

void CGuiSelectable::SetMoveTo(int32_t direction, CGuiControl* control)
{
    if (direction >= 0 && direction < 4)
        m_apMoveTo[direction] = control;
}

CGuiControl* CGuiSelectable::GetMoveTo(int32_t direction) const
{
    return direction >= 0 && direction < 4 ? m_apMoveTo[direction] : nullptr;
}

int32_t CGuiSelectable::GetMoveToId(int32_t direction) const
{
    return direction >= 0 && direction < 4 ? m_anMoveToId[direction] : 0;
}

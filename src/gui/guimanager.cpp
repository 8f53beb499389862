/*
 * Runs the GUI's panels: keeps the open panels and a stack of modal ones, routes input to them and
 * draws them. HandleInput feeds a CGuiInput to the shared g_GuiMouse, which sends pointer events
 * to its target panel, then passes each nonzero slot to the topmost modal panel that takes input,
 * or else to the other panels. Draw refreshes the pointer, then draws and updates the panels in
 * passes that decide what lies on top. Panels ask to be closed through a close state, which
 * RunClosingPass acts on after each input event and at the end of Draw. Objects deferred for
 * deletion wait in a separate queue until DeleteDeferredGuiObjects runs.
 */
#include "gui/guimanager.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "gui/guicontrol.h"
#include "gui/guidrawable.h"
#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "gui/guipanelmanager.h"
#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/rendersystem.h"
#include "sound/qorsound.h"

#include <algorithm>
#include <deque>

CGuiMouse g_GuiMouse;
CGuiPanel* g_pGuiCaptureOwner = nullptr;
int32_t g_bGuiDrawing = 0;
int32_t g_nPanelScenesActive = 0;
// These two are references into g_GuiMouse, not copies, so they follow each Read and stay valid
// after Reset, which assigns over the object in place.
int32_t& g_nGuiMouseX = g_GuiMouse.x;
int32_t& g_nGuiMouseY = g_GuiMouse.y;

namespace
{
std::deque<CGuiObject*>& DeferredList()
{
    // A function-local static is built on first use, so the queue exists even when an object is
    // deferred during static initialisation.
    static std::deque<CGuiObject*> list;
    return list;
}

// Writes x and y only on success. Read relies on this: it passes in the last known position, so a
// failure looks like a pointer that has not moved.
bool SystemCursorPosition(int32_t& x, int32_t& y)
{
    POINT point{};
    const HWND window = RenderSystem::Get().GetWindow();
    if (!window || !GetCursorPos(&point) || !ScreenToClient(window, &point))
        return false;
    x = point.x;
    y = point.y;
    return true;
}

CGuiMouse::PositionSource s_pPositionSource = SystemCursorPosition;

// The direction event of an axis slot, or the slot itself outside -3..3.
int32_t EventForSlot(int32_t slot, int32_t value)
{
    // Larger values keep the slot number as the event. For example, slot 27 gives 13 for a value
    // of -1 and 25 for 2, but stays 27 for 50.
    if (value < -3 || value > 3)
        return slot;
    switch (slot)
    {
    case 27:
        return value < 0 ? 13 : 25;
    case 15:
        return value < 0 ? 18 : 22;
    case 28:
        return value < 0 ? 14 : 26;
    case 16:
        return value < 0 ? 19 : 23;
    default:
        return slot;
    }
}
} // namespace

// Pointer events carry GuiMouseValue() as their value, so a handler can tell them from key and
// controller values and reach the pointer state through the result, which is null for other
// values.
CGuiMouse* AsGuiMouse(intptr_t value)
{
    return value == GuiMouseValue() ? &g_GuiMouse : nullptr;
}

// Accepts the pointer as well as the value 1, which Read treats as a new press; a release (2) or a
// held button (3) does not count.
bool IsGuiPress(intptr_t value)
{
    return value == 1 || AsGuiMouse(value) != nullptr;
}

CGuiPanelManager* PanelsOf(CGuiPanel* panel)
{
    return panel && panel->GetManager() ? panel->GetManager()->GetPanelManager() : nullptr;
}

void ReleaseMouse(CGuiPanel* panel)
{
    // Only the current owner can end the capture; a call from another panel changes nothing.
    if (panel && g_pGuiCaptureOwner == panel)
        g_pGuiCaptureOwner = nullptr;
}

void GuiToLocalCoords(CGuiObject* object, int32_t& x, int32_t& y)
{
    // Walks up the parents, taking off each extent's origin, and stops after the first object that
    // is not a control, whose own origin is still taken off. For a control at (10, 20) in a panel
    // at (100, 50), the point (130, 90) becomes (20, 20).
    for (CGuiObject* o = object; o; o = o->GetParent())
    {
        x -= o->GetExtent().left;
        y -= o->GetExtent().top;
        if (!o->AsControl())
            break;
    }
}

// ---- The pointer state
// ---------------------------------------------------------------------------------------

void CGuiMouse::SetPositionSource(PositionSource source)
{
    // A null source restores the system cursor, so s_pPositionSource can be called without a
    // check.
    s_pPositionSource = source ? source : SystemCursorPosition;
}

void CGuiMouse::Reset()
{
    *this = CGuiMouse();
}

// Takes the pointer position on each call, but buttons, wheel and modifiers only from a non-null
// input. With null, as Draw calls it, the wheel becomes 0 while held and modifiers keep their last
// values.
void CGuiMouse::Read(CGuiManager& manager, const CGuiInput* input)
{
    int32_t wx = m_nWindowX, wy = m_nWindowY;
    if (s_pPositionSource(wx, wy))
    {
        // Panels use a 640x480 space, so window pixels are scaled to it: in a 1280x960 window,
        // (640, 480) becomes (320, 240). The fallback sizes also prevent a division by zero, and
        // the 64-bit product cannot overflow.
        const int32_t w = ScreenWidth > 0 ? ScreenWidth : 640;
        const int32_t h = ScreenHeight > 0 ? ScreenHeight : 480;
        x = int32_t(int64_t(wx) * 640 / w);
        y = int32_t(int64_t(wy) * 480 / h);
    }
    pressed = 0;
    released = 0;
    if (wx != m_nWindowX || wy != m_nWindowY)
    {
        // While both stored coordinates are -1 there is no earlier position to compare with, so
        // the first one is stored without reporting a move or resetting the idle timer.
        if (m_nWindowX != -1 || m_nWindowY != -1)
        {
            if (IGuiHost* host = GetGuiHost())
                host->ResetIdleTimer();
            pressed |= kMoved;
        }
        m_nWindowX = wx;
        m_nWindowY = wy;
    }
    if (input)
    {
        for (uint32_t i = 0; i < 3; ++i)
        {
            const int32_t v = input->slots[i];
            if (v == 1)
                pressed |= 1u << i;
            else if (v == 2)
                released |= 1u << i;
            else if (v == 3)
                held |= 1u << i;
        }
        wheel = input->slots[3] + input->slots[4];
        if (wheel != 0)
            pressed |= kWheel;
        modifiers = input->modifiers & (kShift | kCtrl | kAlt);
    }
    else
    {
        wheel = 0;
    }
    // The target changes only when something happened; otherwise the last one stays. A capture
    // owner wins over the hit test, so a drag keeps reaching its panel after the pointer leaves
    // it. Moves and wheel turns count here too, since they set bits in pressed.
    if (pressed || released)
        target = g_pGuiCaptureOwner ? g_pGuiCaptureOwner->AsPanel() : manager.FindPanelUnderMouse(x, y);
}

void CGuiMouse::SendButtonEvents()
{
    const intptr_t value = GuiMouseValue();
    // The target is tested again for each event because a handler may lead to ForgetPanel, which
    // clears it between two sends.
    auto send = [this, value](int32_t event)
    {
        if (target)
            target->HandleInputEvent(event, value);
    };
    if (!target)
        return;
    if (pressed & kMoved)
    {
        send(33);
        // Moving cancels a double click in progress. This comes before the button handling, so a
        // press in the same call starts a new count at 0.
        clickCount = -1;
    }
    if (pressed & kWheel)
        send(34);
    const uint32_t now = GetTickCount();
    // clickCount goes from -1 to 0 on the first press, 1 on its release, 2 on the second press and
    // 3 on the second release, which sends the double-click event 42 and returns it to -1. A
    // release at -1 is not counted.
    if (pressed & kPrimary)
    {
        send(35);
        ++clickCount;
        lastTime = now;
    }
    else if (released & kPrimary)
    {
        send(36);
        if (clickCount >= 0)
        {
            lastTime = now;
            if (++clickCount == 3)
            {
                send(42);
                clickCount = -1;
            }
        }
    }
    else if (clickCount >= 0 && now - lastTime > 250)
    {
        // More than 250 ms since the last counted step ends the sequence. The unsigned subtraction
        // stays right when the tick count wraps around.
        clickCount = -1;
    }
    if (pressed & kMiddle)
        send(37);
    else if (released & kMiddle)
        send(38);
    if (pressed & kSecondary)
        send(39);
    else if (released & kSecondary)
        send(40);
}

// ---- The manager
// ---------------------------------------------------------------------------------------------

CGuiManager::CGuiManager()
{
    C2DA table(CResRef("guisounds"), 0);
    if (!table.Load2DArray())
        return;
    // Every row counts: a table of more than 127 rows keeps all of them.
    for (int32_t row = 0; row < table.GetRowCount(); ++row)
    {
        CQorString name;
        table.GetString(row, "SoundResRef", name);
        // The name is added whatever GetString returns, so an index in m_aSounds always equals the
        // table row that panels refer to.
        m_aSounds.push_back(name);
    }
}

CGuiManager::~CGuiManager()
{
    DeleteAllInterpolators(m_Interpolators);
    while (!m_aPanels.empty())
    {
        CGuiPanel* panel = m_aPanels.back();
        if (!panel)
        {
            // RemovePanel refuses null, so an empty entry has to be popped here or the loop would
            // never end.
            m_aPanels.pop_back();
            continue;
        }
        // Removing before deleting lets OnRemoved run on a live panel and takes its pointer out of
        // both lists.
        RemovePanel(panel);
        delete panel;
    }
}

void CGuiManager::AddPanel(CGuiPanel* panel, int32_t flags, bool playSound)
{
    if (!panel)
        return;
    if (playSound && panel->m_nOpenSound >= 0 && panel->m_nOpenSound < GetSoundCount())
        PlaySound(panel->m_nOpenSound);
    if (FindPanel(panel) >= 0)
    {
        // A panel that is already open and not closing is left as it is. One with a pending close
        // is reopened: the close is cancelled, but the blocking flag and count stay unchanged, so
        // it is counted once.
        if (panel->GetCloseState() == 0)
            return;
        panel->ClearClose();
    }
    else
    {
        panel->SetManager(this);
        panel->SetFlag(CGuiPanel::kBlocking, (flags & kBlocking) != 0);
        if (flags & kBlocking)
            ++m_nBlockingCount;
        m_aPanels.push_back(panel);
    }
    if ((flags & kModal) && FindModal(panel) < 0)
        m_aModalStack.push_back(panel);
    panel->OnAdded();
    UpdateVisibility();
}

bool CGuiManager::PushModalPanel(CGuiPanel* panel)
{
    if (!panel)
    {
        QOR_WARNING("CGuiManager::PushModalPanel - No panel specified");
        return false;
    }
    // Flags of 0 add the panel as neither blocking nor modal; the push below makes it modal.
    if (FindPanel(panel) < 0)
        AddPanel(panel, 0, true);
    if (FindModal(panel) >= 0)
    {
        QOR_WARNING("CGuiManager::PushModalPanel - Specified panel is already on the modal stack");
        return false;
    }
    m_aModalStack.push_back(panel);
    return true;
}

CGuiPanel* CGuiManager::PopModalPanel()
{
    if (m_aModalStack.empty())
        return nullptr;
    CGuiPanel* panel = m_aModalStack.back();
    // The panel only loses its modal place; it stays in m_aPanels and is not deleted.
    m_aModalStack.pop_back();
    UpdateVisibility();
    return panel;
}

bool CGuiManager::RemovePanel(CGuiPanel* panel)
{
    if (!panel || FindPanel(panel) < 0)
        return false;
    // OnRemoved runs when the panel is off the modal stack but still in m_aPanels, so FindPanel
    // still finds it there. The panel is not deleted; that is left to the caller.
    std::erase(m_aModalStack, panel);
    panel->OnRemoved();
    std::erase(m_aPanels, panel);
    if ((panel->GetFlags() & CGuiPanel::kBlocking) && m_nBlockingCount > 0)
        --m_nBlockingCount;
    UpdateVisibility();
    return true;
}

void CGuiManager::ForgetPanel(CGuiPanel* panel)
{
    if (FindPanel(panel) >= 0)
        RemovePanel(panel);
    std::erase(m_aModalStack, panel);
    // RemovePanel leaves the pointer target and the capture owner alone, so they are cleared here
    // to keep them from pointing at a panel that is about to go away.
    if (g_GuiMouse.target == panel)
        g_GuiMouse.target = nullptr;
    if (g_pGuiCaptureOwner == panel)
        g_pGuiCaptureOwner = nullptr;
}

void CGuiManager::BringPanelToFront(CGuiPanel* panel)
{
    if (FindModal(panel) >= 0)
    {
        QOR_WARNING("CGuiManager::BringPanelToFront - Can't change order of modal panels using these functions");
        return;
    }
    if (FindPanel(panel) >= 0)
    {
        std::erase(m_aPanels, panel);
        // The end of m_aPanels is the front: it is drawn later and hit-tested first.
        m_aPanels.push_back(panel);
    }
    else
    {
        QOR_WARNING("CGuiManager::BringPanelToFront - Panel is not controlled by manager");
    }
    UpdateVisibility();
}

void CGuiManager::SendPanelToBack(CGuiPanel* panel)
{
    if (FindModal(panel) >= 0)
    {
        QOR_WARNING("CGuiManager::SendPanelToBack - Can't change order of modal panels");
        return;
    }
    if (FindPanel(panel) >= 0)
    {
        std::erase(m_aPanels, panel);
        m_aPanels.insert(m_aPanels.begin(), panel);
    }
    else
    {
        QOR_WARNING("CGuiManager::SendPanelToBack - Panel is not controlled by manager");
    }
    UpdateVisibility();
}

int32_t CGuiManager::FindPanel(const CGuiPanel* panel) const
{
    if (!panel)
        return -1;
    const auto it = std::find(m_aPanels.begin(), m_aPanels.end(), panel);
    return it == m_aPanels.end() ? -1 : int32_t(it - m_aPanels.begin());
}

int32_t CGuiManager::FindModal(const CGuiPanel* panel) const
{
    if (!panel)
        return -1;
    const auto it = std::find(m_aModalStack.begin(), m_aModalStack.end(), panel);
    return it == m_aModalStack.end() ? -1 : int32_t(it - m_aModalStack.begin());
}

void CGuiManager::UpdateVisibility()
{
    // Copies each panel's IsActive answer into its kVisible flag; it must run again after a change
    // to the lists that may alter that answer.
    for (auto it = m_aPanels.rbegin(); it != m_aPanels.rend(); ++it)
        if (*it)
            (*it)->SetFlag(CGuiPanel::kVisible, (*it)->IsActive());
}

void CGuiManager::PlaySound(int32_t index)
{
    if (index < 0 || index >= GetSoundCount() || !g_pSound)
        return;
    g_pSound->PlayOneShotCueByName(m_aSounds[size_t(index)].CStr(), -1);
}

namespace
{
// The pointer's target is the panel a hit test answers with: a panel that hands its hit test on to another
// (the in-game tabs to their open page) hands on the pointer events with it.
CGuiPanel* PanelHit(CGuiPanel* panel, int32_t x, int32_t y)
{
    CGuiObject* hit = panel->HitTest(x, y);
    if (!hit)
        return nullptr;
    CGuiPanel* answer = hit->AsPanel();
    return answer ? answer : panel;
}
} // namespace

CGuiPanel* CGuiManager::FindPanelUnderMouse(int32_t x, int32_t y)
{
    // An active panel on top of the modal stack answers alone. If the point misses it the result
    // is null, and the panels beneath are not tried.
    if (!m_aModalStack.empty() && m_aModalStack.back() && m_aModalStack.back()->IsActive())
        return PanelHit(m_aModalStack.back(), x, y);
    for (auto it = m_aPanels.rbegin(); it != m_aPanels.rend(); ++it)
    {
        CGuiPanel* panel = *it;
        if (!panel || !panel->IsActive())
            continue;
        if (CGuiPanel* answer = PanelHit(panel, x, y))
            return answer;
    }
    return nullptr;
}

void CGuiManager::HandleInput(const CGuiInput& input)
{
    g_GuiMouse.Read(*this, &input);
    g_GuiMouse.SendButtonEvents();
    for (int32_t i = 0; i <= 30; ++i)
    {
        int32_t event = i;
        int32_t value = 0;
        // The last two passes stand for the page inputs, which are separate fields rather than
        // slots, and map to events 46 and 47.
        if (i == 29 || i == 30)
        {
            value = i == 29 ? input.pageUp : input.pageDown;
            event = i == 29 ? 46 : 47;
        }
        else
        {
            value = input.slots[i];
            event = EventForSlot(i, value);
        }
        if (value == 0)
            continue;
        OnInputEvent(event, value);
        bool taken = false;
        for (auto it = m_aModalStack.rbegin(); it != m_aModalStack.rend(); ++it)
        {
            CGuiPanel* panel = *it;
            // The search goes down from the top of the stack, past panels that do not take input,
            // and the first that does ends it; the non-modal panels then get nothing.
            if (panel && (panel->m_bInputWhenInactive || panel->IsActive()))
            {
                panel->HandleInputEvent(event, value);
                taken = true;
                break;
            }
        }
        if (!taken)
        {
            // A handler may add, remove or delete panels, so the loop walks a copy and asks
            // FindPanel, which only compares pointers, before touching a panel.
            std::vector<CGuiPanel*> copy;
            for (CGuiPanel* panel : m_aPanels)
                if (panel && FindModal(panel) < 0)
                    copy.push_back(panel);
            for (CGuiPanel* panel : copy)
                if (FindPanel(panel) >= 0 && (panel->m_bInputWhenInactive || panel->IsActive()))
                    panel->HandleInputEvent(event, value);
        }
        // Closing after each event, not after the whole loop, keeps later slots from reaching a
        // panel that has just asked to close. Panels with kCloseAtDraw wait for Draw.
        RunClosingPass(true);
    }
}

void CGuiManager::RunClosingPass(bool skipAtDraw)
{
    for (int32_t i = int32_t(m_aPanels.size()) - 1; i >= 0; --i)
    {
        // Removing a panel calls its OnRemoved, which may shrink the list further. With i at 4 and
        // three panels left, i becomes 3 and the loop's decrement resumes at 2, the last entry.
        if (i >= int32_t(m_aPanels.size()))
        {
            i = int32_t(m_aPanels.size());
            continue;
        }
        CGuiPanel* panel = m_aPanels[size_t(i)];
        if (!panel || (skipAtDraw && (panel->GetFlags() & CGuiPanel::kCloseAtDraw)))
            continue;
        const int32_t state = panel->GetCloseState();
        if (state == 0)
            continue;
        // State 2 removes and deletes the panel; other nonzero states only remove it, clearing the
        // request first so that it does not carry over when the panel is added again.
        if (state == 2)
        {
            RemovePanel(panel);
            delete panel;
        }
        else
        {
            panel->ClearClose();
            RemovePanel(panel);
        }
    }
}

void CGuiManager::DropDeletedPanels(std::vector<CGuiPanel*>& list)
{
    if (std::find(list.begin(), list.end(), nullptr) == list.end())
        return;
    QOR_WARNING("CGuiManager::Draw - Panel has been deleted before being removed from GUI manager");
    std::erase(list, nullptr);
}

void CGuiManager::Draw(float frameTime)
{
    g_GuiMouse.Read(*this, nullptr);
    g_GuiMouse.SendButtonEvents();
    g_bGuiDrawing = 1;
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    backend.ProcessPendingTextures();
    backend.BeginDraw();
    AdvanceGuiPulseClocks(frameTime);
    UpdateRunningInterpolators(m_Interpolators, frameTime);
    if (m_nBlockingCount > 0)
        DrawBackdrop(frameTime);

    auto drawAndUpdate = [frameTime](CGuiPanel* panel, bool draw)
    {
        // g_bGuiDrawing is read for each panel, so clearing it during the pass stops further panel
        // drawing while updates go on.
        if (draw && g_bGuiDrawing && panel->IsActive())
            panel->Draw(frameTime);
        panel->Update(frameTime);
    };
    // Each pass walks a copy: a panel's update may add, close or remove panels, and a panel that left the
    // manager during the pass is not touched again.
    auto held = [this](CGuiPanel* panel) { return FindPanel(panel) >= 0; };
    DropDeletedPanels(m_aPanels);
    for (CGuiPanel* panel : std::vector<CGuiPanel*>(m_aPanels))
        if (held(panel) && (panel->GetFlags() & CGuiPanel::kEarly) && FindModal(panel) < 0)
            drawAndUpdate(panel, true);
    DropDeletedPanels(m_aModalStack);
    for (CGuiPanel* panel : std::vector<CGuiPanel*>(m_aModalStack))
        if (held(panel) && (panel->GetFlags() & CGuiPanel::kEarly))
            drawAndUpdate(panel, true);
    CGuiPanelManager* types = GetPanelManager();
    CGuiPanel* helpBar = types ? types->GetPanel(kPanelHelpBar) : nullptr;
    for (CGuiPanel* panel : std::vector<CGuiPanel*>(m_aPanels))
    {
        // The help bar is held back so that it can be drawn after the modal stack, on top of it.
        if (!held(panel) || (panel->GetFlags() & CGuiPanel::kEarly) || panel == helpBar)
            continue;
        // Modal panels are not drawn in this pass; the next one draws them in stack order above
        // the others.
        drawAndUpdate(panel, FindModal(panel) < 0);
    }
    for (CGuiPanel* panel : std::vector<CGuiPanel*>(m_aModalStack))
        if (held(panel) && !(panel->GetFlags() & CGuiPanel::kEarly))
            drawAndUpdate(panel, true);
    // The pointer was fetched before the passes, so it is checked again in case an update removed
    // the panel.
    if (helpBar && held(helpBar))
        drawAndUpdate(helpBar, true);
    RunClosingPass(false);
    backend.EndDraw();
}

void CGuiManager::DrawBackdrop(float frameTime)
{
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    // A refused clip rectangle means nothing was pushed, so this returns without the matching
    // PopClipRect.
    if (!backend.PushClipRect({0, 0, m_nScreenWidth, m_nScreenHeight}, CGuiColour{0.0f, 0.0f, 0.0f}, false, 1.0f))
        return;
    if (!m_pBackdropLabel)
    {
        m_pBackdropLabel = std::make_unique<CGuiLabel>();
        CGuiBorderProps border;
        border.Init("", "", "800x600back", 2, 0, 1.0f, CGuiColour{1.0f, 1.0f, 1.0f}, 0);
        m_pBackdropLabel->Initialize({0, 0, m_nScreenWidth, m_nScreenHeight}, CGuiTextProps{}, border);
    }
    // Set on each draw, so a change of m_sBackdropName shows without rebuilding the label.
    m_pBackdropLabel->GetBorder().GetProps().SetFillImage(m_sBackdropName.CStr());
    m_pBackdropLabel->Draw(frameTime);
    backend.PopClipRect();
}

// ---- Deferred deletion
// ---------------------------------------------------------------------------------------

void DeferGuiObjectDeletion(CGuiObject* object)
{
    // Duplicates are not filtered, so an object must be queued only once and not deleted elsewhere
    // in the meantime.
    if (object)
        DeferredList().push_back(object);
}

void DeleteDeferredGuiObjects()
{
    auto& list = DeferredList();
    // Oldest first; a destructor may defer further objects, which this pass deletes too.
    while (!list.empty())
    {
        CGuiObject* object = list.front();
        // Taken off the queue before the delete, so anything its destructor does with the queue no
        // longer meets this object.
        list.pop_front();
        delete object;
    }
}

int GetDeferredGuiObjectCount()
{
    return static_cast<int>(DeferredList().size());
}

/*
 * Implements the panel base: loading from a GUI layout, the control array, event dispatch,
 * drawing, timed closing and the token that counts screen-covering panels. Loading runs in a fixed
 * order: StartLoadFromLayout opens the resource, LoadControl fills one control at a time from it,
 * and EndLoadFromLayout frees it and links the controls. One array of raw control pointers serves
 * as ID table, drawing order and reversed hit-test order, and its slots may be null. HitTest
 * leaves the child it found in the panel, where HandleInputEvent later picks it up for pointer
 * events.
 */
#include "gui/guipanel.h"

#include "base/qordebug.h"
#include "gui/guicontrol.h"
#include "gui/guidrawable.h"
#include "gui/guihost.h"
#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "platform/win32/system.h"
#include "render/guicursor.h"

#include <algorithm>

// GetBackgroundName picks from this table by m_nBackdropIndex, so the order matters, and its bound
// of 5 must follow the size here.
const char* const g_aszGuiBackgroundNames[5] = {"800x600back", "800x600store", "800x600tavvik", "800x600map",
                                                "800x600comp"};

CGuiObject* CGuiObject::HitTest(int32_t x, int32_t y)
{
    // Both edges count: a rectangle with left 10 and width 20 accepts x from 10 to 30, so two
    // rectangles that touch both accept the shared edge.
    const CGuiRect& r = m_Extent;
    return x >= r.left && x <= r.left + r.width && y >= r.top && y <= r.top + r.height ? this : nullptr;
}

CGuiScreenCoverToken::CGuiScreenCoverToken()
{
    // A count, not a flag: with two covering panels it is 2, and when one goes the remaining 1
    // still keeps the world from being drawn.
    ++g_nPanelScenesActive;
}

CGuiScreenCoverToken::~CGuiScreenCoverToken()
{
    --g_nPanelScenesActive;
}

// The background border is created here and never released before the panel, which is why the
// other methods use it without a null test.
CGuiPanel::CGuiPanel(CGuiManager* manager) : m_pManager(manager), m_pBackground(std::make_unique<CGuiBorder>())
{
}

CGuiPanel::~CGuiPanel()
{
    if (IsLoading())
        EndLoadFromLayout();
    m_pLayout.reset();
    // No pointer to this panel may outlive it: the manager's list, its modal stack, the pointer target and
    // the capture all let it go first.
    if (m_pManager)
        m_pManager->ForgetPanel(this);
    // Repeated outside the manager's call because a panel without a manager can be the target or
    // capture owner too.
    if (g_GuiMouse.target == this)
        g_GuiMouse.target = nullptr;
    if (g_pGuiCaptureOwner == this)
        g_pGuiCaptureOwner = nullptr;
}

void CGuiPanel::SetExtent(const CGuiRect& rect)
{
    m_Extent = rect;
    // The border lives in the panel's own coordinates: a panel at 100,50 sized 200 by 80 gives it
    // 0,0,200,80.
    m_pBackground->SetExtent({0, 0, rect.width, rect.height});
}

void CGuiPanel::StartLoadFromLayout(const char* resref)
{
    if (IsLoading())
    {
        QOR_WARNING("CGuiPanel::StartLoadFromLayout - already started load");
        return;
    }
    auto reader = std::make_unique<CResGFF>(uint16_t(2047), CQorString("GUI "), CResRef(resref));
    if (!reader->IsLoaded())
    {
        QOR_WARNING("CGuiPanel::StartLoadFromLayout - can not demand resource");
        return;
    }
    // Kept only once it is known to be loaded. After a failed load m_pLayout stays null, and
    // LoadControl then only parents, names and stores the controls.
    m_pLayout = std::move(reader);
    m_sName = CQorString("CGuiPanel.") + CQorString(resref);
    QorLog("\n%s\n", m_sName.CStr());
    CResStruct top;
    m_pLayout->GetTopLevelStruct(&top);
    CGuiRect extent = m_Extent;
    // Without a readable rectangle the panel keeps the extent it had.
    if (ReadGuiRect(*m_pLayout, &top, extent))
        SetExtent(extent);
    m_Colour = ReadGuiColour(*m_pLayout, &top, CGuiColour{-1.0f, -1.0f, -1.0f});
    CResStruct border;
    if (m_pLayout->GetStructField(&border, &top, "BORDER"))
    {
        m_pBackground->LoadFromLayout(*m_pLayout, &top, "BORDER");
        // Whatever rectangle the border's own loading left, it ends up spanning the whole panel.
        m_pBackground->SetExtent({0, 0, m_Extent.width, m_Extent.height});
    }
    else
    {
        m_pBackground->GetProps().SetFillImage(m_pLayout->ReadFieldResRef(&top, "BACKGROUND", nullptr, CResRef()).CStr());
    }
    SetAlpha(m_pLayout->ReadFieldFloat(&top, "ALPHA", nullptr, 1.0f));
    if (!m_pLayout->GetListField(&m_ControlsList, &top, "CONTROLS"))
        m_ControlsList = CResList{};
    // Set last, so each early return above leaves the panel not loading and EndLoadFromLayout does
    // nothing.
    m_nFlags |= kLoading;
}

void CGuiPanel::LoadControl(CGuiControl* control, const char* tag, bool store)
{
    if (!control)
        return;
    if (m_pLayout)
        control->LoadFromPanelLayout(this, *m_pLayout, m_ControlsList, tag);
    else
        control->SetParent(this);
    control->SetName(tag);
    // The ID is read after the control was loaded, since the layout decides the slot.
    if (store)
        StoreControl(control, control->GetId());
}

void CGuiPanel::StoreControl(CGuiControl* control, int32_t id)
{
    if (id < 0)
        return;
    if (id > kMaxControlId)
    {
        // The ID comes from data: a huge one would pad the array to that size.
        QOR_WARNING_F("CGuiPanel::LoadControl - control ID %d is too large, control not stored", id);
        return;
    }
    // When two controls carry the same ID, the later one takes the slot and the earlier one drops
    // out of the array.
    if (size_t(id) < m_aControls.size())
    {
        m_aControls[size_t(id)] = control;
        return;
    }
    // Pads the gap with nulls: ID 5 on an empty array makes five null slots and puts the control
    // at index 5. Loops over the array must therefore test for null.
    m_aControls.resize(size_t(id), nullptr);
    m_aControls.push_back(control);
}

void CGuiPanel::EndLoadFromLayout()
{
    if (!IsLoading())
        return;
    m_pLayout.reset();
    m_ControlsList = CResList{};
    m_nFlags &= ~kLoading;
    // Linking waits until now because LinkNeighbours is given the whole array, which is complete
    // only after the last LoadControl.
    for (CGuiControl* control : m_aControls)
        if (control)
            if (CGuiSelectable* selectable = control->AsSelectable())
                selectable->LinkNeighbours(m_aControls);
}

void CGuiPanel::SetBackgroundImage(const char* resref)
{
    m_pBackground->GetProps().SetFillImage(resref);
}

CQorString CGuiPanel::GetBackgroundImage() const
{
    return CQorString(m_pBackground->GetProps().m_Fill.CStr());
}

int32_t CGuiPanel::AddControl(CGuiControl* control)
{
    // A control already in the array keeps its place and parent, and its present index is
    // returned.
    const auto it = std::find(m_aControls.begin(), m_aControls.end(), control);
    if (it != m_aControls.end())
        return int32_t(it - m_aControls.begin());
    control->SetParent(this);
    m_aControls.push_back(control);
    return int32_t(m_aControls.size() - 1);
}

void CGuiPanel::RemoveControl(CGuiControl* control)
{
    const auto it = std::find(m_aControls.begin(), m_aControls.end(), control);
    if (it == m_aControls.end())
        return;
    control->SetParent(nullptr);
    // Later controls move down one place, so indexes obtained earlier no longer fit. Focus,
    // capture and hit child are ForgetControl's business.
    m_aControls.erase(it);
}

void CGuiPanel::RemoveControlsIf(const std::function<bool(const CGuiControl*)>& remove)
{
    const auto end = std::remove_if(m_aControls.begin(), m_aControls.end(),
                                    [&remove](CGuiControl* control)
                                    {
                                        // Empty slots are kept and never passed to the predicate.
                                        if (!control || !remove(control))
                                            return false;
                                        control->SetParent(nullptr);
                                        return true;
                                    });
    m_aControls.erase(end, m_aControls.end());
}

void CGuiPanel::ForgetControl(CGuiControl* control)
{
    if (m_pFocusControl == control)
        m_pFocusControl = nullptr;
    if (m_pCaptureChild == control)
        ReleaseCapture(control);
    if (m_pHitChild == control)
        m_pHitChild = nullptr;
    // The slot is emptied, not erased, so the other controls keep their indexes and a loop running
    // over the array skips nothing.
    std::replace(m_aControls.begin(), m_aControls.end(), control, static_cast<CGuiControl*>(nullptr));
}

void CGuiPanel::BringControlToFront(CGuiControl* control)
{
    const auto it = std::find(m_aControls.begin(), m_aControls.end(), control);
    if (it == m_aControls.end())
    {
        QOR_WARNING("CGuiPanel::BringControlToFront - control is not a part of the panel");
        return;
    }
    // Moving to the end means drawn last and hit first: A, B, C becomes B, C, A. The slots behind
    // the old place shift, so index and layout ID may no longer agree.
    m_aControls.erase(it);
    m_aControls.push_back(control);
}

void CGuiPanel::SendControlToBack(CGuiControl* control)
{
    const auto it = std::find(m_aControls.begin(), m_aControls.end(), control);
    if (it == m_aControls.end())
    {
        QOR_WARNING("CGuiPanel::SendControlToBack - control is not a part of the panel");
        return;
    }
    m_aControls.erase(it);
    m_aControls.insert(m_aControls.begin(), control);
}

void CGuiPanel::AddEventHandler(int32_t event, CGuiHandlerTarget* target, GuiCallback callback)
{
    // One handler per event: registering the same event again replaces the earlier target and
    // callback.
    for (CGuiHandlerEntry& entry : m_aHandlers)
    {
        if (entry.event == event)
        {
            entry.target = target;
            entry.callback = callback;
            return;
        }
    }
    m_aHandlers.push_back({target, callback, event});
}

void CGuiPanel::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    if (value != 1)
        return;
    CGuiPanelManager* panels = m_pManager ? m_pManager->GetPanelManager() : nullptr;
    if (!panels)
        return;
    // The test for a control comes first so that a null control does not match an unset help
    // member.
    if (control && control == m_pHelpMember)
        panels->SetHelpStrRef(kSharedHelpStrRef);
    else
        panels->SetHelpText(CQorString());
}

void CGuiPanel::OnClearHelp(CGuiControl*, intptr_t value)
{
    if (value != 1)
        return;
    if (CGuiPanelManager* panels = m_pManager ? m_pManager->GetPanelManager() : nullptr)
        panels->SetHelpText(CQorString());
}

void CGuiPanel::OnShowCursor(CGuiControl*, intptr_t)
{
    ShowGuiCursor();
}

void CGuiPanel::OnScrollListUp(CGuiControl*, intptr_t value)
{
    // The list receives a plain 1 in either case, because a pointer event's value is an address
    // and not a press state.
    if (m_pHandlerList && (value == 1 || AsGuiMouse(value)))
        m_pHandlerList->HandleInputEvent(25, 1);
}

void CGuiPanel::OnScrollListDown(CGuiControl*, intptr_t value)
{
    if (m_pHandlerList && (value == 1 || AsGuiMouse(value)))
        m_pHandlerList->HandleInputEvent(13, 1);
}

void CGuiPanel::OnPageListUp(CGuiControl*, intptr_t value)
{
    // Stopped before the list is tested, so the page key does not reach the bound control even
    // when no list is set.
    StopEvent();
    if (m_pHandlerList)
        m_pHandlerList->HandleInputEvent(46, value);
}

void CGuiPanel::OnPageListDown(CGuiControl*, intptr_t value)
{
    StopEvent();
    if (m_pHandlerList)
        m_pHandlerList->HandleInputEvent(47, value);
}

void CGuiPanel::SetAlpha(float alpha)
{
    // 1.7 becomes 1 and -0.2 becomes 0. A NaN passes both comparisons unchanged, and Draw's
    // negated test then skips the panel.
    m_fAlpha = alpha >= 1.0f ? 1.0f : (alpha <= 0.0f ? 0.0f : alpha);
}

void CGuiPanel::RefreshControlLayouts()
{
    auto refresh = [](CGuiControl* control)
    {
        if (CGuiButton* button = control->AsButton())
            button->Initialize(control->GetExtent(), *button);
        else if (CGuiLabel* label = control->AsLabel())
            label->Initialize(control->GetExtent(), *label);
    };
    for (CGuiControl* control : m_aControls)
    {
        if (!control)
            continue;
        refresh(control);
        // List items are reached through their list box, so they get their own pass.
        if (CGuiListBox* list = control->AsListBox())
            for (int32_t i = 0; i < list->GetItemCount(); ++i)
                if (CGuiControl* item = list->GetItem(i))
                    refresh(item);
    }
}

void CGuiPanel::SetFocusControl(CGuiControl* control, int32_t playSound)
{
    if (control == m_pFocusControl)
        return;
    // The old control gets event 30 while it is still the focus control, and the new one gets 29
    // once it already is. A null control just clears the focus.
    if (CGuiControl* old = m_pFocusControl)
        old->HandleInputEvent(30, 1);
    m_pFocusControl = control;
    if (control)
        control->HandleInputEvent(29, 1);
    if (playSound && control && m_pManager)
        m_pManager->PlaySound(control->m_nFocusSound);
}

void CGuiPanel::Capture(CGuiObject* child)
{
    // Two records are kept: the child tells this panel where pointer events go, the global tells
    // which panel holds the capture.
    m_pCaptureChild = child;
    g_pGuiCaptureOwner = this;
}

void CGuiPanel::ReleaseCapture(CGuiObject* child)
{
    m_pCaptureChild = nullptr;
    // Another panel may have taken the capture since; its hold is left alone and only this panel's
    // child is cleared.
    if (g_pGuiCaptureOwner != this)
    {
        QorLog("ReleaseMouse() called for object that doesn't have it captured!\n");
        return;
    }
    g_pGuiCaptureOwner = nullptr;
}

void CGuiPanel::HandleInputEvent(int32_t event, intptr_t value)
{
    CGuiControl* bound = m_pFocusControl;
    if (IsPointerEvent(event))
    {
        // A captured child goes before the one under the pointer, so a drag keeps its control
        // after the pointer has left it. Other events go to the focus control.
        CGuiObject* child = m_pCaptureChild ? m_pCaptureChild : m_pHitChild;
        bound = child ? child->AsControl() : nullptr;
    }
    // Set anew for each event, since an earlier handler's StopEvent leaves it cleared.
    m_nFlags |= kEventGoesOn;
    for (const CGuiHandlerEntry& entry : m_aHandlers)
    {
        if (entry.event != event)
            continue;
        if (entry.target && entry.callback)
            (entry.target->*entry.callback)(bound, value);
        // Leaving right after the call also means a handler may register further handlers: the
        // loop does not touch the array again once it may have grown.
        break;
    }
    // A handler may have closed or re-focused the panel: the bound control is asked again only when it is
    // still one of the panel's.
    if (bound && (m_nFlags & kEventGoesOn))
        bound->HandleInputEvent(event, value);
}

CGuiObject* CGuiPanel::HitTest(int32_t x, int32_t y)
{
    CGuiObject* hit = CGuiObject::HitTest(x, y);
    // Cleared before the test, so a miss leaves no child from an earlier position.
    m_pHitChild = nullptr;
    if (!hit)
        return nullptr;
    // Controls are tested in panel coordinates: with the panel at 100,50 the point 130,60 becomes
    // 30,10.
    const int32_t lx = x - m_Extent.left;
    const int32_t ly = y - m_Extent.top;
    // Backwards through the drawing order, so the control drawn on top wins where several overlap.
    for (auto it = m_aControls.rbegin(); it != m_aControls.rend(); ++it)
    {
        CGuiControl* control = *it;
        if (!control || !control->IsVisible())
            continue;
        if (CGuiObject* child = control->HitTest(lx, ly))
        {
            m_pHitChild = child;
            break;
        }
    }
    // The caller gets the panel even when a child was hit; the child is only recorded.
    return this;
}

void CGuiPanel::Draw(float frameTime)
{
    // Counted before the tests below, so a hidden or off-screen panel counts as well.
    ++m_nDrawCount;
    const int32_t screenW = m_pManager ? m_pManager->GetScreenWidth() : 640;
    const int32_t screenH = m_pManager ? m_pManager->GetScreenHeight() : 480;
    const CGuiRect& r = m_Extent;
    if (!IsVisible() || r.left + r.width < 0 || r.top + r.height < 0 || r.left >= screenW || r.top >= screenH ||
        !(m_fAlpha > 0.0f))
        return;
    IGuiDrawBackend& backend = GetGuiDrawBackend();
    // Nothing was pushed when this fails, so returning without PopClipRect keeps the two calls
    // paired.
    if (!backend.PushClipRect(r, m_Colour, false, m_fAlpha))
        return;
    PreDraw(frameTime);
    m_pBackground->Draw(frameTime);
    // Controls added while drawing wait for the next frame, and the second bound in the loop
    // covers an array that shrinks meanwhile.
    const size_t count = m_aControls.size();
    for (size_t i = 0; i < count && i < m_aControls.size(); ++i)
    {
        CGuiControl* control = m_aControls[i];
        if (!control)
            continue;
        // Hidden controls are updated instead, so they still receive the frame's time.
        if (control->IsVisible())
            control->Draw(frameTime);
        else
            control->Update(frameTime);
    }
    PostDraw(frameTime);
    backend.PopClipRect();
}

void CGuiPanel::Update(float frameTime)
{
    m_fUpdateTime += frameTime;
    // Zero or less means no timer. At 2.0 with frames of 0.5 the fourth update closes the panel,
    // and the reset to zero keeps it from firing again.
    if (m_fAutoCloseTime > 0.0f)
    {
        m_fAutoCloseTime -= frameTime;
        if (m_fAutoCloseTime <= 0.0f)
        {
            m_fAutoCloseTime = 0.0f;
            if (m_pManager)
                m_pManager->ClosePanel(this);
        }
    }
    // Still uses the panel after ClosePanel, so closing must only mark it and not delete it on the
    // spot.
    m_Scheduler.UpdatePanel(this, frameTime);
}

void CGuiPanel::OnOpen()
{
    if (m_nTutorialId != 0)
        if (IGuiHost* host = GetGuiHost())
            host->ShowTutorialPopup(0x8000000, m_nTutorialId);
}

void CGuiPanel::SetActive(bool active)
{
    SetFlag(kActive, active);
    if (m_pManager)
        m_pManager->UpdateVisibility();
    // A cleared flag gives the token up at once; a set flag takes one on activation unless one is
    // held. Deactivating alone does not release it. The input request below follows the same
    // pattern.
    if (!m_bCoversScreen)
        m_pScreenCover.reset();
    else if (active && !m_pScreenCover)
        m_pScreenCover = std::make_unique<CGuiScreenCoverToken>();
    if (!m_bGuiInput)
        m_pInputRequest.reset();
    else if (active && !m_pInputRequest)
        m_pInputRequest = RequestGuiInputToken();
}

void CGuiPanel::SetGuiInput(int32_t flag)
{
    m_bGuiInput = flag;
    SetActive(IsActive());
}

void CGuiPanel::SetCoversScreen(int32_t flag)
{
    m_bCoversScreen = flag;
    SetActive(IsActive());
}

void CGuiPanel::Close(bool atDraw)
{
    SetFlag(kCloseAtDraw, atDraw);
    // The close state sits in bits 7 and 8: the old value is masked out, then 2 is stored as
    // 0x100, which GetCloseState reads back as 2.
    m_nFlags = (m_nFlags & ~kCloseMask) | (2u << kCloseShift);
    // The cover goes now and not with the deletion, so the panel stops hiding the world while it
    // waits for the closing pass. The input request stays.
    m_pScreenCover.reset();
}

CQorString CGuiPanel::GetBackgroundName() const
{
    // An index of 5 or more falls back to the first picture.
    return CQorString(g_aszGuiBackgroundNames[m_nBackdropIndex < 5 ? m_nBackdropIndex : 0]);
}

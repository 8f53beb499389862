/*
 * Hosts the in-game menu: a strip of nine tabs with one page panel open beneath it. The
 * constructor only starts a fade to black; Update waits for it, then loads the layout and opens
 * the first page. Two indices drive the rest: s_nCurrentTab is the tab whose page is open, and
 * m_nSelectedTab is the one the player has moved to. Step moves the selection, and
 * ApplySelectedTab closes the old page and opens the new one. Input and hit tests that the strip
 * does not claim are passed on to the page.
 */
#include "screens/panelingametabs.h"

#include "base/qordebug.h"
#include "gui/guihost.h"
#include "gui/guilistbox.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "screens/paneldisablering.h"
#include "screens/panelplayerstatus.h"

#include <cstdio>

// A row's position is its tab index, which is also what the host saves. LoadTabLayout refers to
// rows 0 and 4 by number, so reordering the table means changing it too.
const CInGameTabEntry g_aInGameTabs[kInGameTabCount] = {
    {"LabelTab1", "UI_TAB_CHA", "UI_TAB_CHA2", 35, 4922, false},
    {"LabelTab3", "UI_TAB_STY", "UI_TAB_STY2", 27, 5662, true},
    {"LabelTab4", "UI_TAB_ITE", "UI_TAB_ITE2", 83, 5661, true},
    {"LabelTab5", "UI_TAB_AMU", "UI_TAB_AMU2", 55, 7948, true},
    {"LabelTab6", "UI_TAB_JOU", "UI_TAB_JOU2", 19, 192, false},
    {"LabelTab7", "UI_TAB_MAP", "UI_TAB_MAP2", 49, 6604, false},
    {"LabelTab8", "UI_TAB_LOA", "UI_TAB_LOA2", 3, 112, false},
    {"LabelTab9", "UI_TAB_SAV", "UI_TAB_SAV2", 4, 128, false},
    {"LabelTab10", "UI_TAB_OPT", "UI_TAB_OPT2", 8, 116, false},
};

namespace
{
// Kept outside the panel so the last tab outlives it and CloseCurrentInGameTabPanel works without
// a panel pointer.
int32_t s_nCurrentTab = 0;
// Repeats while a shoulder input is held: the first 0.125 s after the press, then every 0.25 s.
constexpr float kCycleStart = 0.125f;
constexpr float kCycleRepeat = 0.25f;
// A repeat restarts the timer here rather than at 0, because 0 means that no input is held.
constexpr float kCycleRestart = 0.0001f;

// Callers return on false, before the index reaches g_aInGameTabs.
bool ValidTab(int32_t tab)
{
    if (tab >= 0 && tab < kInGameTabCount)
        return true;
    QorAssert(__LINE__, "cguiingameloop", "tab index out of range");
    return false;
}

CGuiPanelManager* Panels(CGuiManager* manager)
{
    return manager ? manager->GetPanelManager() : nullptr;
}

// The status HUD's notice of a new journal entry.
constexpr int kJournalNotice = 1;

bool IsActivatingPress(intptr_t value)
{
    return value == 1 || AsGuiMouse(value);
}
} // namespace

int32_t GetCurrentInGameTab()
{
    return s_nCurrentTab;
}

void CloseInGameTabPanel(CGuiManager* manager, int32_t tab)
{
    if (!ValidTab(tab))
        return;
    if (CGuiPanelManager* panels = Panels(manager))
        panels->DeletePanel(g_aInGameTabs[tab].m_nPanelType);
}

CPanelInGameTabs::CPanelInGameTabs(CGuiManager* manager) : CGuiPanel(manager), m_pPause(HoldPauseToken()),
      m_pMenuResources(AcquireMenuResourcesToken(1))
{
    IGuiHost* host = GetGuiHost();
    const int32_t saved = host ? host->GetSavedInGameTab() : s_nCurrentTab;
    // A saved index outside 0..8 falls back to the first tab.
    s_nCurrentTab = saved >= 0 && saved < kInGameTabCount ? saved : 0;
    m_nSelectedTab = s_nCurrentTab;
    if (manager)
        manager->PlaySound(11);
    if (CGuiPanelManager* panels = Panels(manager))
    {
        panels->m_bTabsOpen = 1;
        panels->StartScreenFade(0, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f);
    }
}

// Closes the notice and help bar, runs the close script if one was set, and saves the current tab
// for the next opening.
CPanelInGameTabs::~CPanelInGameTabs()
{
    CGuiPanelManager* panels = Panels(GetManager());
    if (panels)
    {
        panels->m_bTabsOpen = 0;
        panels->DeletePanel(kPanelDisableRing);
    }
    for (auto& label : m_apLabels)
    {
        // The panel is made to forget each label before the label is freed, so it is not left
        // holding a pointer to a destroyed control.
        if (label)
            ForgetControl(label.get());
        label.reset();
    }
    IGuiHost* host = GetGuiHost();
    if (host && !m_sCloseScript.IsEmpty())
        host->RunScript(m_sCloseScript.CStr());
    if (host)
        host->SetSavedInGameTab(s_nCurrentTab);
    if (panels)
        panels->DeletePanel(kPanelHelpBar);
}

CGuiHilightLabel* CPanelInGameTabs::GetTabLabel(int32_t tab) const
{
    return tab >= 0 && tab < kInGameTabCount ? m_apLabels[tab].get() : nullptr;
}

CGuiPanel* CPanelInGameTabs::CurrentTabPanel() const
{
    CGuiPanelManager* panels = Panels(GetManager());
    return panels ? panels->GetPanel(g_aInGameTabs[s_nCurrentTab].m_nPanelType) : nullptr;
}

// While the panel waits to open, the base update is skipped and nothing happens until the fade has
// finished. That one frame then does all the loading behind the black screen, and later frames
// take the plain path.
void CPanelInGameTabs::Update(float frameTime)
{
    if (!m_bAwaitingOpen)
    {
        CGuiPanel::Update(frameTime);
        return;
    }
    CGuiPanelManager* panels = Panels(GetManager());
    if (panels && !panels->IsScreenFadeDone())
        return;
    // The screen is black: the archive may now block the frame while it comes to the foreground.
    m_pMenuResources->UnloadArchive();
    if (panels)
        panels->StartScreenFade(1, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
    SetCoversScreen(1);
    LoadTabLayout();
    ShowCurrentTab();
    // A destination given before opening is handed to the map page once it exists, and the strip
    // is then limited to that single tab.
    if (g_aInGameTabs[s_nCurrentTab].m_nPanelType == kPanelWorldMap && !m_sWorldMapDestination.IsEmpty())
    {
        if (CGuiPanel* map = CurrentTabPanel())
        {
            map->ShowMapDestination(m_sWorldMapDestination);
            m_bSingleTab = 1;
        }
    }
    // Must be cleared before HilightCurrentTab, which returns without touching the labels while
    // the panel is still waiting.
    m_bAwaitingOpen = 0;
    if (m_bSingleTab)
        HilightCurrentTab(1);
}

void CPanelInGameTabs::LoadTabLayout()
{
    StartLoadFromLayout("kyv_ingametabs");
    LoadControl(&m_TabName, "LabelTabName", true);
    AddEventHandler(20, this, &CPanelInGameTabs::OnPreviousTab);
    AddEventHandler(24, this, &CPanelInGameTabs::OnNextTab);
    for (int32_t event : {6, 7, 9, 2})
        AddEventHandler(event, this, &CPanelInGameTabs::OnClose);
    for (int32_t i = 0; i < kInGameTabCount; ++i)
    {
        const CInGameTabEntry& tab = g_aInGameTabs[i];
        m_apLabels[i] = std::make_unique<CGuiHilightLabel>();
        CGuiHilightLabel* label = m_apLabels[i].get();
        LoadControl(label, tab.m_pszLabel, true);
        label->GetBorder().GetProps().SetFillImage(tab.m_pszImage);
        label->GetHilightBorder().GetProps().SetFillImage(tab.m_pszImage2);
        // The labels only display and hold focus; the separate click buttons below receive the
        // mouse, and they take no focus themselves.
        label->SetFlag(CGuiControl::kClickable, false);
        char tag[16];
        // Click button tags run from 1 to 9 without a gap, unlike the label tags: index 1 pairs
        // "LabelTab3" with "ButtonColl2".
        std::snprintf(tag, sizeof(tag), "ButtonColl%i", int(i + 1));
        LoadControl(&m_aClickButtons[i], tag, true);
        m_aClickButtons[i].SetFlag(CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick, false);
        m_aClickButtons[i].SetEventHandler(41, this, &CPanelInGameTabs::OnTabClicked);
    }
    EndLoadFromLayout();
    SetFocusControl(m_apLabels[0].get(), 0);
    IGuiHost* host = GetGuiHost();
    // Unspent points bring up the character tab first, unless a map destination was given, the
    // player is polymorphed or only one tab is shown.
    if (m_sWorldMapDestination.IsEmpty() && host && !host->IsPlayerPolymorphed() && host->PlayerHasUnspentPoints() &&
        !m_bSingleTab)
        s_nCurrentTab = 0;
    // Brings the selection back in line, as the current tab may have changed since the constructor
    // ran.
    m_nSelectedTab = s_nCurrentTab;
    m_fCycleTimer = 0.0f;
    m_TabName.GetText().SetStrRef(g_aInGameTabs[s_nCurrentTab].m_nStrRef);
    if (!m_bSingleTab)
    {
        // Index 4 is the journal's row, so the notice covers exactly that tab. It ignores the
        // pointer and takes no focus, which leaves the tab beneath usable.
        m_JournalNotice.SetExtent(m_apLabels[4]->GetExtent());
        m_JournalNotice.GetHilightBorder().GetProps().SetFillImage("ui_tab_jou3");
        m_JournalNotice.GetHilightBorder().GetProps().SetPulseFlags(true, true, true);
        m_JournalNotice.SetFlag(CGuiControl::kPointerTransparent, true);
        m_JournalNotice.SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick,
                                false);
        AddControl(&m_JournalNotice);
        // The notice pulses over the journal tab while the status HUD has a journal entry to announce.
        if (auto* status = Panels(GetManager()) ? Panels(GetManager())->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus)
                                                : nullptr)
            m_JournalNotice.SetVisible(status->HasNotice(kJournalNotice));
    }
    if (CGuiPanelManager* panels = Panels(GetManager()))
        panels->NewPanel(kPanelHelpBar);
}

void CPanelInGameTabs::ShowCurrentTab()
{
    if (!ValidTab(s_nCurrentTab))
        return;
    const CInGameTabEntry& tab = g_aInGameTabs[s_nCurrentTab];
    m_TabName.GetText().SetStrRef(tab.m_nStrRef);
    CGuiPanelManager* panels = Panels(GetManager());
    if (panels)
    {
        // An existing character record panel is kept; the other pages are always opened anew.
        if (tab.m_nPanelType != kPanelCharRecord || !panels->GetPanel(kPanelCharRecord))
            panels->NewPanel(tab.m_nPanelType);
        if (tab.m_nPanelType == kPanelJournal)
            RemoveControl(&m_JournalNotice);
        IGuiHost* host = GetGuiHost();
        // Some pages need the player's own body. While polymorphed the page still opens, but a
        // notice is placed over it, and HandleInputEvent sends the page no input while that notice
        // exists.
        if (tab.m_bNeedsOwnBody && host && host->IsPlayerPolymorphed())
        {
            CGuiPanel* notice = panels->GetPanel(kPanelDisableRing);
            // An existing notice has to be raised, because the page was opened after it.
            if (notice)
                panels->BringPanelToFront(notice);
            else
                notice = panels->NewPanel(kPanelDisableRing);
            // Polymorphed: the title alone, no reason.
            if (auto* ring = dynamic_cast<CPanelDisableRing*>(notice))
                ring->SetText(-1, 1);
        }
        else
        {
            panels->DeletePanel(kPanelDisableRing);
        }
    }
    SetFocusControl(m_apLabels[s_nCurrentTab].get(), 0);
}

void CPanelInGameTabs::SetCurrentTab(int32_t index)
{
    if (!ValidTab(index))
        return;
    s_nCurrentTab = index;
    if (IGuiHost* host = GetGuiHost())
        host->SetSavedInGameTab(index);
}

// Does nothing if this panel is no longer the manager's tab panel or the selection has not moved.
// The old page is closed first, while s_nCurrentTab still names it.
void CPanelInGameTabs::ApplySelectedTab()
{
    CGuiPanelManager* panels = Panels(GetManager());
    if (!panels || panels->GetPanel(kPanelInGameTabs) != this || m_nSelectedTab == s_nCurrentTab)
        return;
    CloseInGameTabPanel(GetManager(), s_nCurrentTab);
    SetCurrentTab(m_nSelectedTab);
    ShowCurrentTab();
}

void CPanelInGameTabs::PreviewTab(int32_t index)
{
    if (index < 0 || index >= kInGameTabCount)
        return;
    if (GetManager())
        GetManager()->PlaySound(4);
    m_TabName.GetText().SetStrRef(g_aInGameTabs[index].m_nStrRef);
}

void CPanelInGameTabs::Step(int32_t delta, float timer)
{
    // Adding the count before the remainder keeps the result from going negative: from tab 0, -1
    // gives (0 - 1 + 9) % 9 = 8, and from tab 8, +1 gives 0.
    m_nSelectedTab = (m_nSelectedTab + delta + kInGameTabCount) % kInGameTabCount;
    SetFocusControl(m_apLabels[m_nSelectedTab].get(), 0);
    PreviewTab(m_nSelectedTab);
    // The sign gives the direction of repeat, positive for next and negative for previous, and the
    // size is the time counted so far.
    m_fCycleTimer = timer;
}

void CPanelInGameTabs::OnPreviousTab(CGuiControl*, intptr_t value)
{
    // The timer equals kCycleStart only between a press of next and the following Draw, so the
    // opposite input is ignored in that gap. The exact comparison works because Step assigns this
    // very constant.
    if (m_bSingleTab || m_fCycleTimer == kCycleStart)
        return;
    // Wheel movement does not step the tabs. A value that is no press, such as a release, falls to
    // the else branch and ends the repeat.
    if (IsActivatingPress(value) && g_GuiMouse.wheel == 0)
    {
        Step(-1, -kCycleStart);
        ApplySelectedTab();
    }
    else
    {
        m_fCycleTimer = 0.0f;
    }
    // If a confirmation box is open after the step, the repeat is stopped so the tabs do not go on
    // cycling behind it.
    if (CGuiPanelManager* panels = Panels(GetManager()); panels && panels->GetPanel(kPanelConfirmation))
        m_fCycleTimer = 0.0f;
}

void CPanelInGameTabs::OnNextTab(CGuiControl*, intptr_t value)
{
    if (m_bSingleTab || m_fCycleTimer == -kCycleStart)
        return;
    if (IsActivatingPress(value) && g_GuiMouse.wheel == 0)
    {
        Step(1, kCycleStart);
        ApplySelectedTab();
    }
    else
    {
        m_fCycleTimer = 0.0f;
    }
    if (CGuiPanelManager* panels = Panels(GetManager()); panels && panels->GetPanel(kPanelConfirmation))
        m_fCycleTimer = 0.0f;
}

void CPanelInGameTabs::OnTabClicked(CGuiControl* control, intptr_t)
{
    // Clicking the tab already selected is ignored, so its page is not closed and reopened.
    if (m_bSingleTab || !control || control == &m_aClickButtons[m_nSelectedTab])
        return;
    m_nSelectedTab = s_nCurrentTab;
    for (int32_t i = 0; i < kInGameTabCount; ++i)
        if (control == &m_aClickButtons[i])
            m_nSelectedTab = i;
    SetFocusControl(m_apLabels[m_nSelectedTab].get(), 0);
    PreviewTab(m_nSelectedTab);
    m_fCycleTimer = 0.0f;
    ApplySelectedTab();
}

void CPanelInGameTabs::OnClose(CGuiControl*, intptr_t value)
{
    if (!IsActivatingPress(value))
        return;
    if (CGuiPanelManager* panels = Panels(GetManager()))
    {
        panels->DeletePanel(kPanelInGameTabs);
        panels->PlaySound(1);
    }
}

void CPanelInGameTabs::ScrollPageList(int32_t event, intptr_t value)
{
    CGuiPanel* page = CurrentTabPanel();
    CGuiListBox* list = page != nullptr ? page->GetSharedHandlerList() : nullptr;
    // The list is driven directly only when it lacks focus; a focused list is left to the page's
    // own input handling.
    if (list != nullptr && page->GetFocusControl() != list)
        list->HandleInputEvent(event, value);
}

void CPanelInGameTabs::OnScrollUp(CGuiControl*, intptr_t value)
{
    ScrollPageList(25, value);
}

void CPanelInGameTabs::OnScrollDown(CGuiControl*, intptr_t value)
{
    ScrollPageList(13, value);
}

// Opens the tab whose page has the given panel type. Before the layout is loaded only the index is
// stored, since the labels do not exist yet, and Update opens that page later. An unknown type
// leaves the current tab as it is.
void CPanelInGameTabs::SelectTabByKey(int32_t panelType, const CQorString& destination)
{
    if (!destination.IsEmpty())
        m_sWorldMapDestination = destination;
    int32_t row = -1;
    for (int32_t i = 0; i < kInGameTabCount; ++i)
        if (g_aInGameTabs[i].m_nPanelType == panelType)
            row = i;
    if (m_bAwaitingOpen)
    {
        if (row >= 0)
            s_nCurrentTab = row;
        return;
    }
    if (row >= 0 && row != s_nCurrentTab)
    {
        CloseInGameTabPanel(GetManager(), s_nCurrentTab);
        SetCurrentTab(row);
        ShowCurrentTab();
        SetFocusControl(m_apLabels[row].get(), 0);
        if (m_bSingleTab)
            HilightCurrentTab(1);
    }
    m_nSelectedTab = s_nCurrentTab;
}

// Flag 1 hides all labels but the current one, and 0 shows them all. The flag is stored even while
// the panel waits to open, and Update applies it once the labels exist.
void CPanelInGameTabs::HilightCurrentTab(int32_t flag)
{
    m_bSingleTab = flag;
    if (m_bAwaitingOpen)
        return;
    for (int32_t i = 0; i < kInGameTabCount; ++i)
        if (m_apLabels[i])
            m_apLabels[i]->SetVisible(flag != 1 || i == s_nCurrentTab);
}

void CPanelInGameTabs::Draw(float frameTime)
{
    if (m_bAwaitingOpen)
        return;
    CGuiPanel::Draw(frameTime);
    if (GetCloseState() != 0)
        return;
    // After a press the timer starts at 0.125 and reaches 0.25 in 0.125 s, which gives the first
    // repeat. Step then restarts it at 0.0001, so later repeats come about 0.25 s apart. These
    // repeats move only the selection; the page stays.
    if (m_fCycleTimer >= kCycleRestart)
    {
        m_fCycleTimer += frameTime;
        if (m_fCycleTimer >= kCycleRepeat)
            Step(1, kCycleRestart);
    }
    else if (m_fCycleTimer <= -kCycleRestart)
    {
        m_fCycleTimer -= frameTime;
        if (-m_fCycleTimer >= kCycleRepeat)
            Step(-1, -kCycleRestart);
    }
}

void CPanelInGameTabs::HandleInputEvent(int32_t event, intptr_t value)
{
    CGuiPanel::HandleInputEvent(event, value);
    CGuiPanelManager* panels = Panels(GetManager());
    // Fetched after the base call, because a handler run there may have switched to another page.
    CGuiPanel* page = CurrentTabPanel();
    // The page gets the event only when the tabs are at rest: no notice, no held repeat, and
    // selection and page agreeing. Events 33 to 42 are not forwarded.
    if (page && page != this && panels && !panels->GetPanel(kPanelDisableRing) && m_fCycleTimer == 0.0f &&
        m_nSelectedTab == s_nCurrentTab && !(event >= 33 && event <= 42))
        page->HandleInputEvent(event, value);
}

CGuiObject* CPanelInGameTabs::HitTest(int32_t x, int32_t y)
{
    CGuiObject* hit = CGuiPanel::HitTest(x, y);
    // A control of the strip itself wins over the page. A hit on the bare panel does not count, so
    // the page beneath can still be reached.
    if (hit && GetHitChild())
        return hit;
    if (CGuiPanel* page = CurrentTabPanel(); page && page != this)
        return page->HitTest(x, y);
    return hit;
}

void CloseCurrentInGameTabPanel(CGuiManager* manager)
{
    CloseInGameTabPanel(manager, s_nCurrentTab);
}

// The open page is a separate panel, so it has to be closed along with the tabs.
void CPanelInGameTabs::BeforeDelete()
{
    CloseCurrentInGameTabPanel(GetManager());
}

// Shared by the pages for their back input. With the tabs open the whole set closes, and OnClose
// checks the press itself; a page opened alone deletes just its own panel type.
void CloseTabPage(CGuiPanel& page, int32_t pageType, CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(&page);
    if (panels == nullptr)
        return;
    if (auto* tabs = panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs))
        tabs->OnClose(control, value);
    else if (IsGuiPress(value))
        panels->DeletePanel(pageType);
}

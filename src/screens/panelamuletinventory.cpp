/*
 * Wires one tab page: the constructor loads the layout controls, attaches their handlers, then
 * fills the list and sockets through the base class. Using a gem, selecting an entry and opening
 * the amulet view stay in CPanelAmuletBase; this class adds the focus ring over four buttons,
 * their help texts and the sorting of the carried gems behind a confirmation box. Player, amulet
 * and panel manager are looked up when needed and tested for null, so a handler without them does
 * nothing or only part of its work. The button presses are wired inside the layout load, while the
 * dimming waits until the list is filled.
 */
#include "screens/panelamuletinventory.h"

#include "creatures/playercreature.h"
#include "gui/guihost.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "objects/gemholder.h"
#include "objects/iapplication.h"
#include "screens/panelingametabs.h"

namespace
{
constexpr int32_t kAmuletTabBackStrRef = 115254;
constexpr int32_t kAmuletSortedStrRef = 111127;
constexpr int32_t kAmuletSortAskStrRef = 129406;
// The sockets' images show faintly behind their gems.
constexpr float kSocketAlphas[CGemHolder::kSocketCount] = {0.23f, 0.25f, 0.25f, 0.28f, 0.28f, 0.28f, 0.28f};
constexpr float kAmuletImageAlpha = 0.23f;
constexpr float kDimmedAlpha = 0.3f;

bool IsKiosk()
{
    IApplication* application = GameObjectServices::GetApplication();
    return application != nullptr && application->IsKioskMode();
}
} // namespace

CPanelAmuletInventory::CPanelAmuletInventory(CGuiManager* manager) : CPanelAmuletBase(manager)
{
    // Both may be null. A missing amulet counts as type 0, which also gives tutorial id 0, and
    // every later test reads only `type`.
    CPlayerCreature* player = Player();
    CGemHolder* amulet = Amulet();
    const int32_t type = amulet != nullptr ? amulet->GetType() : 0;
    m_nTutorialId = type == 1 || type == 4 ? 71426u : type == 2 ? 117370u : type == 3 ? 19536u : 0u;
    CGuiPanelManager* panels = PanelsOf(this);

    StartLoadFromLayout("kyv_amuletinv");
    LoadControl(&m_GemList, "ListBoxGems", true);
    LoadControl(&m_Amulet, "LabelAmulet", true);
    LoadControl(&m_DescBox, "LBDescription", true);
    LoadControl(&m_Legend, "LLegend", true);
    LoadControl(&m_Lamu, "Lamu", true);
    LoadControl(&m_SelectButton, "ButtonSelect", true);
    LoadControl(&m_StatsButton, "ButtonStats", true);
    LoadControl(&m_OrganizeButton, "ButtonOrganize", true);
    LoadControl(&m_BackButton, "ButtonBack", true);
    if (panels != nullptr && panels->m_bTabsOpen)
        m_BackButton.GetText().SetStrRef(kAmuletTabBackStrRef);
    // All four buttons share one pair of focus handlers, and OnFocusHelp tells them apart by the
    // control's address. The pointer is cast to CPanelAmuletBase wherever the handler is a member
    // of that class.
    for (CGuiButton* button : {&m_SelectButton, &m_StatsButton, &m_OrganizeButton, &m_BackButton})
    {
        button->SetEventHandler(29, this, &CPanelAmuletInventory::OnFocusHelp);
        button->SetEventHandler(30, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::OnBlurHelp);
    }
    m_GemList.SetEventHandler(29, this, &CPanelAmuletInventory::OnFocusHelp);
    for (int32_t event : {5, 41})
        m_BackButton.SetEventHandler(event, this, &CPanelAmuletInventory::OnBack);
    m_GemList.SetVisible(true);
    m_GemList.SetEventHandler(5, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::OnUseGem);
    m_GemList.SetEventHandler(42, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::OnSelectEntry);
    AddEventHandler(46, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::ForwardEvent46);
    AddEventHandler(47, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::ForwardEvent47);
    // Events 6 and 37 on the panel itself lead to the same OnBack as a press of the Back button,
    // so the page closes whichever control has the focus.
    AddEventHandler(6, this, &CPanelAmuletInventory::OnBack);
    AddEventHandler(37, this, &CPanelAmuletInventory::OnBack);
    AddEventHandler(18, this, &CPanelAmuletInventory::OnPrevButton);
    // Up and down walk the gem list wherever the focus is; the tabs pass them on.
    SetSharedHandlerTargets(nullptr, &m_GemList);
    AddEventHandler(25, this, &CPanelAmuletInventory::OnTabsScrollUp);
    AddEventHandler(13, this, &CPanelAmuletInventory::OnTabsScrollDown);
    AddEventHandler(22, this, &CPanelAmuletInventory::OnNextButton);
    if (panels != nullptr)
    {
        if (CGuiPanel* help = panels->NewPanel(kPanelHelpBar))
            help->SetActive(true);
    }
    LoadControl(&m_GemListTitle, "LabelGemList", true);
    LoadControl(&m_GemDescTitle, "LabelGemDsc", true);
    LoadControl(&m_TotalText, "lTotalText", true);
    LoadControl(&m_UsedText, "lUsedText", true);
    // Carried gems are enough to make the page useful: the notice that there is no amulet is
    // loaded only when there is neither an amulet type nor a carried gem.
    const bool hasAny = type != 0 || (player != nullptr && !player->m_aGems.empty());
    if (!hasAny)
        LoadControl(&m_NoAmulet, "LabelNoAmulet", true);
    BindSockets(kSocketAlphas);
    m_Amulet.GetBorder().GetProps().m_fAlpha = kAmuletImageAlpha;
    // In kiosk mode, or with nothing to show, the three action buttons get no press handler. They
    // can still be focused and show their help; Back was wired earlier and works in both cases.
    if (hasAny && !IsKiosk())
    {
        for (int32_t event : {5, 41})
        {
            m_SelectButton.SetEventHandler(event, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::OnUseGem);
            m_StatsButton.SetEventHandler(event, static_cast<CPanelAmuletBase*>(this), &CPanelAmuletBase::OnOpenAmulet);
            m_OrganizeButton.SetEventHandler(event, this, &CPanelAmuletInventory::OnOrganize);
        }
    }
    ShowAmuletImage();
    EndLoadFromLayout();
    m_DescBox.m_fRepeatInterval = 0.01f;
    m_DescBox.m_fRepeatReset = 0.01f;
    // Must run before the test below, which counts the items it puts into the list.
    RefreshGemList(false);
    if (GetSocketControlCount() == 0 && m_GemList.GetItemCount() == 0)
    {
        for (CGuiButton* button : {&m_SelectButton, &m_StatsButton, &m_OrganizeButton})
        {
            // The fade starts and ends at the same 0.3 and the border gets 0.3 directly, so the
            // buttons are dim from the start instead of fading down.
            button->GetScheduler().AddAlphaFade(kDimmedAlpha, kDimmedAlpha, 0.1f, 0.0f, 0.0f, 0);
            button->GetBorder().GetProps().m_fAlpha = kDimmedAlpha;
            button->SetDisabled(true);
        }
        SetFocusControl(&m_BackButton, 0);
        // Keeps the focus ring in step with the focus set on Back. Without it the first
        // OnNextButton would go to button 1; from 3 it wraps to button 0.
        m_nButton = 3;
    }
    else
    {
        SetFocusControl(&m_SelectButton, 0);
    }
    UpdateTotalText();
    UpdateUsedText();
}

void CPanelAmuletInventory::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    // The text for any control not tested below, so a newly wired control shows this one until it
    // gets its own branch.
    int32_t strRef = 130138;
    if (control == &m_SelectButton)
        strRef = 130135;
    else if (control == &m_StatsButton)
        strRef = 130136;
    else if (control == &m_OrganizeButton)
        strRef = 105923;
    else if (control == &m_BackButton)
        strRef = 88618;
    else if (control == &m_GemList)
        strRef = 130137;
    SetHelp(strRef);
}

void CPanelAmuletInventory::FocusButton(int32_t index)
{
    // The remainder of a negative number is negative in C++, hence the added 4: stepping back from
    // 0 gives -1 % 4 = -1, then 3, which is Back. Stepping on from 3 gives 4 % 4 = 0, Select. Code
    // that moves the focus without this method has to set m_nButton itself, as the constructor
    // does.
    m_nButton = ((index % 4) + 4) % 4;
    CGuiButton* buttons[] = {&m_SelectButton, &m_StatsButton, &m_OrganizeButton, &m_BackButton};
    SetFocusControl(buttons[m_nButton], 1);
}

void CPanelAmuletInventory::OnPrevButton(CGuiControl* control, intptr_t value)
{
    // A zero value is ignored, so an event that reports both states of a button moves the focus
    // once.
    if (value != 0)
        FocusButton(m_nButton - 1);
}

void CPanelAmuletInventory::OnNextButton(CGuiControl* control, intptr_t value)
{
    if (value != 0)
        FocusButton(m_nButton + 1);
}

void CPanelAmuletInventory::OnOrganize(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    CPlayerCreature* player = Player();
    if (!IsGuiPress(value) || panels == nullptr || player == nullptr)
        return;
    // Created before the order is tested because both outcomes need a box: a plain notice when the
    // gems are already sorted, a question otherwise.
    auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    if (box == nullptr)
        return;
    if (player->IsGemInventorySorted())
    {
        box->SetSingleButton(1);
        box->SetMessageStrRef(kAmuletSortedStrRef);
        return;
    }
    // Nothing is sorted yet. Only events 5 and 41 of the box's confirming control reach
    // OnOrganizeConfirmed, which does the work and closes the box.
    box->Ask(kAmuletSortAskStrRef, this, &CPanelAmuletInventory::OnOrganizeConfirmed, {5, 41});
}

void CPanelAmuletInventory::OnOrganizeConfirmed(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!IsGuiPress(value) || panels == nullptr)
        return;
    // A player lost while the box was open skips the sort, but the list is still rebuilt and the
    // box still closed.
    if (CPlayerCreature* player = Player())
        player->SortGemInventory();
    // Sorting moves the carried gems, and each list entry finds its gem by position (index -n is
    // carried gem n). Without this rebuild the entries would point at other gems than they show.
    RefreshGemList(false);
    panels->DeletePanel(kPanelConfirmation);
}

// The tabs are looked up at each event: the page may outlive them by a closing pass.
void CPanelAmuletInventory::OnTabsScrollUp(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    // With the tabs already gone the scroll event is simply dropped.
    if (auto* tabs = panels != nullptr ? panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr)
        tabs->OnScrollUp(control, value);
}

void CPanelAmuletInventory::OnTabsScrollDown(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (auto* tabs = panels != nullptr ? panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr)
        tabs->OnScrollDown(control, value);
}

void CPanelAmuletInventory::OnBack(CGuiControl* control, intptr_t value)
{
    CloseTabPage(*this, kPanelAmuletInventory, control, value);
}

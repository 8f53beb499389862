/*
 * Lets the player spread unassigned points over three columns and writes the result back in one
 * go. The constructor takes the pending levels and copies the player's scores and meters into base
 * arrays; edits then change only m_aAdded and m_nRemaining, whose total stays the same.
 * ChangeColumn and OnBalance make those edits, and ShowColumns redraws from the arrays. The alpha
 * of the Done button's border doubles as the flag for points left, which focus movement and help
 * texts read. OnDone applies base plus added to the player, while cancelling just closes the
 * panel.
 */
#include "frontend/panellevelup.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "creatures/playercreature.h"
#include "frontend/panelmodelview.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "objects/gameobjectservices.h"
#include "platform/crt/crt.h"
#include "screens/panelfloatingcombat.h"
#include "screens/panelplayerstatus.h"

#include <algorithm>
#include <string>
#include <utility>

namespace
{
constexpr int32_t kLevelUpEventConfirm = 5;
constexpr int32_t kLevelUpEventConfirmAlt = 9;
constexpr int32_t kLevelUpEventClick = 41;
constexpr int32_t kLevelUpEventFocus = 29;
constexpr int32_t kLevelUpEventBack = 6;
constexpr int32_t kLevelUpEventBackAlt = 37;
constexpr int32_t kLevelUpEventDown = 13;
constexpr int32_t kLevelUpEventUp = 25;
constexpr int32_t kLevelUpEventRight = 22;
constexpr int32_t kLevelUpEventLeft = 18;
// The stances tab, and the status notice of a pending level-up.
constexpr int32_t kLevelUpStancesTabKey = 27;
constexpr int32_t kLevelUpNotice = 6;
const CGuiColour kLevelUpPlainColour{0.91f, 0.91f, 0.91f};

// Help texts: in the panel's own help label, and in the help bar.
constexpr int32_t kLevelUpColumnHelp[3] = {6140, 6141, 6142};
constexpr int32_t kLevelUpDoneHelp = 6143;
constexpr int32_t kLevelUpBalanceHelp = 6357;
constexpr int32_t kLevelUpCancelHelp = 130084;
constexpr int32_t kLevelUpColumnBarHelp = 130080;
constexpr int32_t kLevelUpDoneDimmedBarHelp = 130081;
constexpr int32_t kLevelUpDoneBarHelp = 130082;
constexpr int32_t kLevelUpBalanceBarHelp = 130083;
constexpr int32_t kLevelUpCancelBarHelp = 130085;
constexpr int32_t kLevelUpPointsTextStrRef = 2343;

// Gives null when the panel has no manager, so callers test the result before using it.
CGuiPanelManager* LevelUpPanels(const CGuiPanel* panel)
{
    return panel->GetManager() ? panel->GetManager()->GetPanelManager() : nullptr;
}

// Takes 64 bits so that callers can pass a base plus its added part without overflowing.
void ShowLevelUpNumber(CGuiLabel& label, int64_t value)
{
    label.GetText().SetText(CQorString(std::to_string(value).c_str()));
}

// Accepts exactly 1 and -1; the direction handlers ignore an event with another value.
bool IsFreshStep(intptr_t value)
{
    return value == 1 || value == -1;
}
} // namespace

CPanelLevelUp::CPanelLevelUp(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_levelup");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_LabelTitle, "LabelTitle"},
        {&m_LabelBody, "LabelBody"},
        {&m_LabelMind, "LabelMind"},
        {&m_LabelSpirit, "LabelSpirit"},
        {&m_LabelBodyDisplay, "LabelBodyDisplay"},
        {&m_LabelMindDisplay, "LabelMindDisplay"},
        {&m_LabelSpiritDisplay, "LabelSpiritDisplay"},
        {&m_LabelHealth, "LabelHealth"},
        {&m_LabelFocus, "LabelFocus"},
        {&m_LabelChi, "LabelChi"},
        {&m_LabelHealthDisplay, "LabelHealthDisplay"},
        {&m_LabelFocusDisplay, "LabelFocusDisplay"},
        {&m_LabelChiDisplay, "LabelChiDisplay"},
        {&m_LabelLevel, "LabelLevel"},
        {&m_LabelLevelDisplay, "LabelLevelDisplay"},
        {&m_LabelPoints, "LabelPoints"},
        {&m_lPointsNum, "lPointsNum"},
        {&m_LabelHelp, "LabelHelp"},
        {&m_LabelBaseScores, "LabelBaseScores"},
        {&m_ButtonDone, "ButtonDone"},
        {&m_ButtonBalanced, "ButtonBalanced"},
        {&m_ButtonCancel, "ButtonCancel"},
        {&m_LabelBodyL, "LabelBodyL"},
        {&m_LabelBodyR, "LabelBodyR"},
        {&m_LabelMindL, "LabelMindL"},
        {&m_LabelMindR, "LabelMindR"},
        {&m_LabelSpiritL, "LabelSpiritL"},
        {&m_LabelSpiritR, "LabelSpiritR"},
        {&m_LBorder, "LBorder"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);

    // The displays take focus on hover and the arrows take clicks, so both must stop being
    // transparent to the pointer.
    for (int32_t column = kBody; column < kColumnCount; ++column)
    {
        CGuiLabel& display = Display(column);
        display.SetFlag(CGuiControl::kPointerTransparent, false);
        display.SetFlag(CGuiControl::kFocusOnHover, true);
        display.SetEventHandler(kLevelUpEventFocus, this, &CPanelLevelUp::OnFocus);
        for (CGuiLabel* arrow : {&LeftArrow(column), &RightArrow(column)})
        {
            arrow->SetFlag(CGuiControl::kPointerTransparent, false);
            arrow->SetFlag(CGuiControl::kClickable, true);
            arrow->SetEventHandler(kLevelUpEventClick, this, &CPanelLevelUp::OnArrow);
        }
    }
    // These handlers sit on the panel, not on one control, so they use ColumnOf on the control
    // they are given to tell a column from a button.
    AddEventHandler(kLevelUpEventDown, this, &CPanelLevelUp::OnMoveDown);
    AddEventHandler(kLevelUpEventUp, this, &CPanelLevelUp::OnMoveUp);
    AddEventHandler(kLevelUpEventRight, this, &CPanelLevelUp::OnRaise);
    AddEventHandler(kLevelUpEventLeft, this, &CPanelLevelUp::OnLower);
    AddEventHandler(kLevelUpEventBack, this, &CPanelLevelUp::OnCancel);
    AddEventHandler(kLevelUpEventBackAlt, this, &CPanelLevelUp::OnCancel);
    for (int32_t event : {kLevelUpEventConfirm, kLevelUpEventClick})
    {
        m_ButtonDone.SetEventHandler(event, this, &CPanelLevelUp::OnDone);
        m_ButtonBalanced.SetEventHandler(event, this, &CPanelLevelUp::OnBalance);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelLevelUp::OnCancel);
    }
    for (CGuiButton* button : {&m_ButtonDone, &m_ButtonBalanced, &m_ButtonCancel})
        button->SetEventHandler(kLevelUpEventFocus, this, &CPanelLevelUp::OnFocus);

    // The highlight is the colour the layout gave the Body display. It has to be read before
    // ShowColumns, which overwrites that colour with the plain one while no points are added.
    m_Highlight = m_LabelBodyDisplay.GetText().GetProps().m_Colour;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(m_sPointsText, kLevelUpPointsTextStrRef, 0, 0);

    int32_t level = 0;
    // Without a player the bases, the points and the level stay 0. The loop below also ends when
    // LevelUp returns 0, so a refused level cannot keep it running.
    if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
    {
        // Every level the experience reaches is taken first, so all their points are offered at once.
        while (player->CanLevelUp() && player->LevelUp() != 0)
        {
        }
        // A score below 1 counts as 1, and OnDone writes that raised value back even if the column
        // receives no point.
        m_aBase[kBody] = std::max(player->GetBody(), 1);
        m_aBase[kMind] = std::max(player->GetMind(), 1);
        m_aBase[kSpirit] = std::max(player->GetSpirit(), 1);
        m_aMeterBase[kBody] = player->GetHealthBase();
        m_aMeterBase[kMind] = crt::FloatToInt(player->m_FocusMeter.GetMaximum());
        m_aMeterBase[kSpirit] = player->GetChiBase();
        m_nRemaining = std::max(player->m_nUnassignedPts, 0);
        level = player->m_nLevel;
    }
    ShowLevelUpNumber(m_LabelLevelDisplay, level);
    ShowColumns();
    ShowPoints();
    // With no points to spend, Done keeps the alpha from the layout.
    if (m_nRemaining >= 1)
        SetDoneAlpha(kDimmedDoneAlpha);
    EndLoadFromLayout();

    SetFocusControl(&m_LabelBodyDisplay, 0);
    // The model view stays inactive between frames; Draw activates it just for its own drawing.
    if (CPanelModelView* view = JoinModelView(this))
        view->SetActive(false);
}

CPanelLevelUp::~CPanelLevelUp()
{
    if (CGuiPanelManager* panels = LevelUpPanels(this))
        if (auto* combat = panels->GetPanelAs<CPanelFloatingCombat>(kPanelFloatingCombat))
            combat->UpdateBars();
    LeaveModelView(this);
}

// The column is used as an array index without a check, here and in the three accessors below, so
// it must be kBody, kMind or kSpirit.
CGuiLabel& CPanelLevelUp::Display(int32_t column)
{
    CGuiLabel* labels[] = {&m_LabelBodyDisplay, &m_LabelMindDisplay, &m_LabelSpiritDisplay};
    return *labels[column];
}

// The meter label linked to a column: health for Body, focus for Mind, chi for Spirit.
CGuiLabel& CPanelLevelUp::Derived(int32_t column)
{
    CGuiLabel* labels[] = {&m_LabelHealthDisplay, &m_LabelFocusDisplay, &m_LabelChiDisplay};
    return *labels[column];
}

CGuiLabel& CPanelLevelUp::LeftArrow(int32_t column)
{
    CGuiLabel* labels[] = {&m_LabelBodyL, &m_LabelMindL, &m_LabelSpiritL};
    return *labels[column];
}

CGuiLabel& CPanelLevelUp::RightArrow(int32_t column)
{
    CGuiLabel* labels[] = {&m_LabelBodyR, &m_LabelMindR, &m_LabelSpiritR};
    return *labels[column];
}

// Matches a column's display or either of its arrows; the buttons and other controls give -1.
// Callers rely on that to tell columns from buttons.
int32_t CPanelLevelUp::ColumnOf(const CGuiControl* control) const
{
    const CGuiControl* displays[] = {&m_LabelBodyDisplay, &m_LabelMindDisplay, &m_LabelSpiritDisplay};
    const CGuiControl* lefts[] = {&m_LabelBodyL, &m_LabelMindL, &m_LabelSpiritL};
    const CGuiControl* rights[] = {&m_LabelBodyR, &m_LabelMindR, &m_LabelSpiritR};
    for (int32_t column = kBody; column < kColumnCount; ++column)
        if (control == displays[column] || control == lefts[column] || control == rights[column])
            return column;
    return -1;
}

// There is no separate flag: the border alpha is the state. Changing how Done is drawn would
// therefore also change where up and down lead and which help text is shown.
bool CPanelLevelUp::IsDoneDimmed()
{
    return m_ButtonDone.GetBorder().GetProps().m_fAlpha < 1.0f;
}

void CPanelLevelUp::SetDoneAlpha(float alpha)
{
    m_ButtonDone.GetBorder().GetProps().m_fAlpha = alpha;
}

// Redraws the three columns from the arrays. With a base of 14, a meter base of 100 and 2 points
// added, the column shows 16 and 120, both in the highlight colour.
void CPanelLevelUp::ShowColumns()
{
    for (int32_t column = kBody; column < kColumnCount; ++column)
    {
        const int32_t added = m_aAdded[column];
        ShowLevelUpNumber(Display(column), int64_t(m_aBase[column]) + added);
        ShowLevelUpNumber(Derived(column), int64_t(m_aMeterBase[column]) + int64_t(kMeterPerPoint) * added);
        const CGuiColour& colour = added > 0 ? m_Highlight : kLevelUpPlainColour;
        Display(column).GetText().SetColour(colour);
        Derived(column).GetText().SetColour(colour);
        const bool focused = column == m_nFocused;
        Display(column).GetBorder().GetProps().m_fAlpha = focused ? 1.0f : 0.0f;
        // The arrows follow the limits in ChangeColumn: left needs an added point to take back,
        // right needs a point in the pool.
        LeftArrow(column).SetVisible(focused && added > 0);
        RightArrow(column).SetVisible(focused && m_nRemaining > 0);
    }
}

void CPanelLevelUp::ShowPoints()
{
    ShowLevelUpNumber(m_lPointsNum, m_nRemaining);
}

// Sets the column that ChangeColumn works on without moving the GUI focus. An index out of range
// is ignored, which keeps m_nFocused a valid array index.
void CPanelLevelUp::FocusColumn(int32_t column)
{
    if (column < kBody || column >= kColumnCount)
        return;
    m_nFocused = column;
    ShowColumns();
}

// Moves one point between the pool and the focused column. With 3 left, a raise gives 1 added and
// 2 left. The delta must be +1 or -1, because the pool is tested only for being empty, not for
// holding the whole delta.
void CPanelLevelUp::ChangeColumn(int32_t delta)
{
    int32_t& added = m_aAdded[m_nFocused];
    if (delta > 0 && m_nRemaining <= 0)
        return;
    // Only points added on this panel can be taken back, so a score never drops below its base.
    if (added + delta < 0)
        return;
    added += delta;
    m_nRemaining -= delta;
    ShowPoints();
    // Done lights up when the last point is spent. Lowering always returns a point to the pool, so
    // it always dims Done.
    if (delta > 0)
        SetDoneAlpha(m_nRemaining > 0 ? kDimmedDoneAlpha : 1.0f);
    else
        SetDoneAlpha(kDimmedDoneAlpha);
    ShowColumns();
}

// Values 10, 14, 12 with a pool of 7: Body gets 2 to reach 12, then wins the tie with Spirit and
// gets 2 to reach 14; Spirit gets 2 to reach 14; the last point goes to Body. The result is 5, 0,
// 2. Each pass gives at least one point, so the loop ends, and a pool of zero or less gives
// nothing.
void CPanelLevelUp::BalancePoints(const int32_t values[kColumnCount], int32_t pool, int32_t added[kColumnCount])
{
    for (int32_t column = kBody; column < kColumnCount; ++column)
        added[column] = 0;
    while (pool > 0)
    {
        int32_t lowest = kBody;
        // The strict comparison keeps the earlier column on a tie.
        for (int32_t column = kMind; column < kColumnCount; ++column)
            if (values[column] + added[column] < values[lowest] + added[lowest])
                lowest = column;
        const int64_t value = int64_t(values[lowest]) + added[lowest];
        // The next higher of the other two; none when both are level with it.
        int64_t next = -1;
        for (int32_t column = kBody; column < kColumnCount; ++column)
        {
            const int64_t other = int64_t(values[column]) + added[column];
            if (column != lowest && other > value && (next < 0 || other < next))
                next = other;
        }
        // Once the three are level there is no higher value to reach, so one point is given per
        // pass and the columns rise in turn.
        const int64_t wanted = next < 0 ? 1 : std::max<int64_t>(next - value, 1);
        // The last gift is cut to what is left, so the pool ends at exactly 0.
        const int32_t given = int32_t(std::min<int64_t>(wanted, pool));
        added[lowest] += given;
        pool -= given;
    }
}

void CPanelLevelUp::OnBalance(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // Points already placed by hand go back into the pool, so the balance starts from the bases
    // and replaces earlier choices. The sum must be taken first, because BalancePoints clears
    // m_aAdded.
    const int32_t pool = m_nRemaining + m_aAdded[kBody] + m_aAdded[kMind] + m_aAdded[kSpirit];
    BalancePoints(m_aBase, pool, m_aAdded);
    m_nRemaining = 0;
    ShowColumns();
    ShowPoints();
    SetDoneAlpha(1.0f);
}

void CPanelLevelUp::OnDone(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = LevelUpPanels(this);
    // With points left nothing is written to the player; a box with a single button opens and the
    // panel stays.
    if (m_nRemaining > 0)
    {
        auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
        if (box)
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kPointsLeftStrRef);
            for (int32_t event : {kLevelUpEventConfirm, kLevelUpEventConfirmAlt, kLevelUpEventClick})
                box->GetOkButton().SetEventHandler(event, this, &CPanelLevelUp::OnCloseNotice);
        }
        return;
    }
    if (panels)
        panels->DeletePanel(kPanelConfirmation);
    bool stylePoints = false;
    if (CPlayerCreature* player = GameObjectServices::GetPlayerCreature())
    {
        // The totals come from the bases read in the constructor, not from the player's present
        // scores.
        player->SetAttributes(m_aBase[kBody] + m_aAdded[kBody], m_aBase[kMind] + m_aAdded[kMind],
                              m_aBase[kSpirit] + m_aAdded[kSpirit]);
        const int32_t health = m_aMeterBase[kBody] + kMeterPerPoint * m_aAdded[kBody];
        const int32_t chi = m_aMeterBase[kSpirit] + kMeterPerPoint * m_aAdded[kSpirit];
        player->SetHealthBase(health);
        player->SetChiBase(chi);
        // Current health and chi are set to the new bases. A health base of 120 with 3 points in
        // Body makes both base and current health 150.
        player->SetHealth(float(health));
        player->SetChi(float(chi), 1);
        // The focus base was truncated to a whole number, so only the increase is handed to the
        // meter; writing base plus increase would lose the fraction. The current value then
        // follows whatever maximum the meter reports.
        player->m_FocusMeter.Add(float(kMeterPerPoint * m_aAdded[kMind]));
        player->m_FocusMeter.SetCurrent(player->m_FocusMeter.GetMaximum());
        // Zero at this point, since OnDone returned earlier if points were left.
        player->m_nUnassignedPts = m_nRemaining;
        stylePoints = player->m_nMapAvailablePoints > 0;
    }
    if (!panels)
        return;
    // This removes the panel itself, so the code below works from the locals panels and
    // stylePoints and touches no member.
    panels->DeletePanel(kPanelType);
    if (stylePoints)
    {
        // With style points to spend, the player is led on to the stances tab; tabs that already
        // exist are activated again instead of being created twice.
        CGuiPanel* tabs = panels->GetPanel(kPanelInGameTabs);
        if (!tabs)
            tabs = panels->NewPanel(kPanelInGameTabs);
        else
            tabs->SetActive(true);
        if (tabs)
            tabs->SelectTabByKey(kLevelUpStancesTabKey, CQorString());
    }
    if (auto* status = panels->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus))
        status->RemoveNotice(kLevelUpNotice);
}

void CPanelLevelUp::OnCloseNotice(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = LevelUpPanels(this))
        panels->DeletePanel(kPanelConfirmation);
}

// Asks before closing; the panel goes only through OnCancelConfirmed.
void CPanelLevelUp::OnCancel(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = LevelUpPanels(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (box)
        box->Ask(kCancelQuestionStrRef, this, &CPanelLevelUp::OnCancelConfirmed,
                 {kLevelUpEventConfirm, kLevelUpEventConfirmAlt, kLevelUpEventClick});
    StopEvent();
}

// The added points are dropped with the panel. The levels taken in the constructor are not undone,
// and m_nUnassignedPts was not changed by the edits, so a later opening can offer the points
// again.
void CPanelLevelUp::OnCancelConfirmed(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CloseWithBox();
}

// The manager pointer is held in a local because the first deletion is of this panel, and the box
// still has to be removed after it.
void CPanelLevelUp::CloseWithBox()
{
    CGuiPanelManager* panels = LevelUpPanels(this);
    if (!panels)
        return;
    panels->DeletePanel(kPanelType);
    panels->DeletePanel(kPanelConfirmation);
}

void CPanelLevelUp::OnArrow(CGuiControl* control, intptr_t value)
{
    const int32_t column = ColumnOf(control);
    if (!IsGuiPress(value) || column < 0)
        return;
    // Set here because ChangeColumn works on m_nFocused and not on the clicked control.
    m_nFocused = column;
    const bool raise = control == &RightArrow(column);
    ChangeColumn(raise ? 1 : -1);
}

// Focus on a button changes the help but leaves m_nFocused alone, so the last column stays marked.
// -1 means no help text, and the labels then keep what they showed.
void CPanelLevelUp::OnFocus(CGuiControl* control, intptr_t /*value*/)
{
    CGuiPanelManager* panels = LevelUpPanels(this);
    const int32_t column = ColumnOf(control);
    int32_t help = -1;
    int32_t barHelp = -1;
    if (column >= 0)
    {
        help = kLevelUpColumnHelp[column];
        barHelp = kLevelUpColumnBarHelp;
        m_nFocused = column;
    }
    else if (control == &m_ButtonDone)
    {
        help = kLevelUpDoneHelp;
        // Chosen at the moment of focus, from whether points are left.
        barHelp = IsDoneDimmed() ? kLevelUpDoneDimmedBarHelp : kLevelUpDoneBarHelp;
    }
    else if (control == &m_ButtonBalanced)
    {
        help = kLevelUpBalanceHelp;
        barHelp = kLevelUpBalanceBarHelp;
    }
    else if (control == &m_ButtonCancel)
    {
        help = kLevelUpCancelHelp;
        barHelp = kLevelUpCancelBarHelp;
    }
    if (help >= 0)
        m_LabelHelp.GetText().SetStrRef(help);
    if (panels && barHelp >= 0)
        panels->SetHelpStrRef(barHelp);
    ShowColumns();
}

// Goes Body, Spirit, Mind, then a button, and from a button back to Body. This differs from the
// EColumn order, so the column index cannot simply be counted up.
void CPanelLevelUp::OnMoveDown(CGuiControl* control, intptr_t value)
{
    if (!IsFreshStep(value))
        return;
    // A dimmed Done is passed over in favour of Balanced.
    CGuiControl* buttonTarget = IsDoneDimmed() ? static_cast<CGuiControl*>(&m_ButtonBalanced) : &m_ButtonDone;
    CGuiControl* target = &m_LabelBodyDisplay;
    switch (ColumnOf(control))
    {
    case kBody:
        target = &m_LabelSpiritDisplay;
        break;
    case kSpirit:
        target = &m_LabelMindDisplay;
        break;
    case kMind:
        target = buttonTarget;
        break;
    default:
        break;
    }
    SetFocusControl(target, 1);
    StopEvent();
}

// The reverse of OnMoveDown: Mind, Spirit, Body, then a button, and from a button to Mind. A
// change to one order needs the same change in the other.
void CPanelLevelUp::OnMoveUp(CGuiControl* control, intptr_t value)
{
    if (!IsFreshStep(value))
        return;
    CGuiControl* buttonTarget = IsDoneDimmed() ? static_cast<CGuiControl*>(&m_ButtonBalanced) : &m_ButtonDone;
    CGuiControl* target = &m_LabelMindDisplay;
    switch (ColumnOf(control))
    {
    case kBody:
        target = buttonTarget;
        break;
    case kMind:
        target = &m_LabelSpiritDisplay;
        break;
    case kSpirit:
        target = &m_LabelBodyDisplay;
        break;
    default:
        break;
    }
    SetFocusControl(target, 1);
    StopEvent();
}

// The control only decides whether the event belongs to a column; the point goes to m_nFocused,
// which OnFocus sets. The event is stopped even when the pool is empty and nothing changes.
void CPanelLevelUp::OnRaise(CGuiControl* control, intptr_t value)
{
    // Left and right on a button move between the buttons.
    if (!IsFreshStep(value) || ColumnOf(control) < 0)
        return;
    ChangeColumn(1);
    StopEvent();
}

// Like OnRaise, it leaves button events alone and stops a column's event even when there is no
// added point to take back.
void CPanelLevelUp::OnLower(CGuiControl* control, intptr_t value)
{
    if (!IsFreshStep(value) || ColumnOf(control) < 0)
        return;
    ChangeColumn(-1);
    StopEvent();
}

// Besides resizing the panel, fits the shared model view into the frame given by m_LBorder.
void CPanelLevelUp::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    CGuiPanelManager* panels = LevelUpPanels(this);
    auto* view = panels ? panels->GetPanelAs<CPanelModelView>(kPanelModelView) : nullptr;
    // The view is left alone unless this panel is its top client, so that another client's
    // placement is not overwritten.
    if (!view || view->GetTopClient() != this)
        return;
    const CGuiRect own = GetExtent();
    const CGuiRect border = m_LBorder.GetExtent();
    // The border's position is relative to the panel: a panel at 100, 50 with the border at 20, 30
    // puts the view at 120, 80, in the border's own size.
    view->SetExtent(CGuiRect{own.left + border.left, own.top + border.top, border.width, border.height});
    view->SetBackdropImage(m_LBorder.GetBorder().GetProps().m_Fill.CStr());
    view->m_lAlignment.SetVisible(false);
    view->m_slAlignment.SetVisible(false);
    view->m_lLevelUp.SetVisible(false);
}

// Draws the view after the panel, so the model appears over the panel's background. The view is
// deactivated again straight away, which restores the state the constructor set.
void CPanelLevelUp::Draw(float frameTime)
{
    CGuiPanel::Draw(frameTime);
    CGuiPanelManager* panels = LevelUpPanels(this);
    auto* view = panels ? panels->GetPanelAs<CPanelModelView>(kPanelModelView) : nullptr;
    if (!view)
        return;
    view->SetActive(true);
    view->Draw(frameTime);
    view->SetActive(false);
}

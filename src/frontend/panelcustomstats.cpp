/*
 * Lets the player move points between a pool and three stats, whose current values live in the
 * progress bars and not in the record. SetRecord fills the bars and works out the pool; arrows,
 * directions and wheel then all go through RaiseFocused or LowerFocused, which act on the stat
 * whose button has the focus and refresh the texts. Only OnAccept writes the bars back to the
 * record, once the pool is empty, while OnBack resets it. OnFocus keeps the description, the
 * arrows and the help line in step with the focused control.
 */
#include "frontend/panelcustomstats.h"

#include "base/qordebug.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelcustomstyle.h"
#include "frontend/panelmodelview.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include <string>

namespace
{
constexpr int32_t kHelpDescStrRef = 130659;
// Indexed by the same stat number that Bar and FocusedStat use: 0 body, 1 mind, 2 spirit.
constexpr int32_t kStatDescStrRefs[3] = {61466, 61468, 61471};
constexpr float kBarTransition = 0.15f;

void ShowStatNumber(CGuiLabel& label, int32_t n)
{
    label.GetText().SetText(CQorString(std::to_string(n).c_str()));
}
} // namespace

CPanelCustomStats::CPanelCustomStats(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_customstats");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_LabelTitle, "TitleLabel"},       {&m_lInstructions, "lInstructions"}, {&m_lBody, "lBody"},
        {&m_lHealth, "lHealth"},             {&m_lMind, "lMind"},                 {&m_lFocus, "lFocus"},
        {&m_lSpirit, "lSpirit"},             {&m_lChi, "lChi"},                   {&m_lBodyScore, "lBodyScore"},
        {&m_lHealthScore, "lHealthScore"},   {&m_lMindScore, "lMindScore"},       {&m_lFocusScore, "lFocusScore"},
        {&m_lSpiritScore, "lSpiritScore"},   {&m_lChiScore, "lChiScore"},         {&m_lAvailable, "lAvailable"},
        {&m_lAvailPoints, "lAvailPoints"},   {&m_lbStatDesc, "lbStatDesc"},       {&m_ButtonAccept, "ButtonAccept"},
        {&m_ButtonBack, "ButtonBack"},       {&m_ButtonHelp, "ButtonHelp"},       {&m_bBody, "bBody"},
        {&m_bMind, "bMind"},                 {&m_bSpirit, "bSpirit"},             {&m_ArrowLeft, "ArrowLeft"},
        {&m_ArrowRight, "ArrowRight"},       {&m_pbBody, "pbBody"},               {&m_pbMind, "pbMind"},
        {&m_pbSpirit, "pbSpirit"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);

    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelCustomStats::OnAccept);
        m_ButtonBack.SetEventHandler(event, this, &CPanelCustomStats::OnBack);
        m_ButtonHelp.SetEventHandler(event, this, &CPanelCustomStats::OnHelp);
    }
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonBack, &m_ButtonHelp, &m_bBody, &m_bMind, &m_bSpirit})
        button->SetEventHandler(29, this, &CPanelCustomStats::OnFocus);
    m_ArrowLeft.SetEventHandler(41, this, &CPanelCustomStats::OnArrowLeft);
    m_ArrowRight.SetEventHandler(41, this, &CPanelCustomStats::OnArrowRight);
    AddEventHandler(18, this, &CPanelCustomStats::OnLeft);
    AddEventHandler(22, this, &CPanelCustomStats::OnRight);
    AddEventHandler(34, this, &CPanelCustomStats::OnWheel);
    AddEventHandler(26, this, &CPanelCustomStats::OnScrollUp);
    AddEventHandler(14, this, &CPanelCustomStats::OnScrollDown);
    AddEventHandler(46, this, &CPanelCustomStats::OnPageUp);
    AddEventHandler(47, this, &CPanelCustomStats::OnPageDown);
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelCustomStats::OnBack);

    for (CGuiProgressBar* bar : {&m_pbBody, &m_pbMind, &m_pbSpirit})
        bar->SetFlag(CGuiControl::kPointerTransparent, true);
    // Hovering does not move the focus between stats, but a click does. The pointer can therefore
    // cross another stat on its way to an arrow without changing which stat the arrow acts on.
    for (CGuiButton* button : {&m_bBody, &m_bMind, &m_bSpirit})
    {
        button->SetFlag(CGuiControl::kFocusOnHover, false);
        button->SetFlag(CGuiControl::kFocusOnClick | CGuiControl::kClickable, true);
    }
    // The arrows change the focused stat, so hovering over one must not take the focus away: with
    // no stat focused, RaiseFocused and LowerFocused do nothing.
    for (CGuiButton* arrow : {&m_ArrowLeft, &m_ArrowRight})
        arrow->SetFlag(CGuiControl::kFocusOnHover, false);
    EndLoadFromLayout();

    // Every bar starts at the minimum, which agrees with the pool's initial 4: three stats at 2
    // use 6 of the 10 points.
    for (CGuiProgressBar* bar : {&m_pbBody, &m_pbMind, &m_pbSpirit})
    {
        bar->SetMaxValue(kMaxStat);
        bar->SetValue(kMinStat);
    }
    UpdateTexts();

    // The stat buttons lie over their bars, grown by their hilight's border on every side.
    for (int32_t i = 0; i < 3; ++i)
    {
        CGuiButton& button = i == 0 ? m_bBody : i == 1 ? m_bMind : m_bSpirit;
        const CGuiRect bar = Bar(i).GetExtent();
        const int32_t d = button.GetHilightBorder().GetProps().GetDimension();
        // With a border of 4, a bar at 100, 50 sized 200 by 20 gives a button at 96, 46 sized 208
        // by 28. The doubled border in the size makes up for the shifted corner as well as the far
        // side.
        button.SetExtent(CGuiRect{bar.left - d, bar.top - d, bar.width + 2 * d, bar.height + 2 * d});
    }
    // The focus is set after the buttons have their final extents, because OnFocus places the
    // arrows from the extent of the focused button.
    SetFocusControl(&m_bBody, 0);
    // The model view stands to the left; pushing re-applies this panel's extent, which places it.
    JoinModelView(this);
}

CPanelCustomStats::~CPanelCustomStats()
{
    LeaveModelView(this);
    // The description label is a member declared after the list: the list lets go of it first.
    m_lbStatDesc.ClearItems();
}

void CPanelCustomStats::SetExtent(const CGuiRect& rect)
{
    // The base class takes the new extent first, so that the model view is placed against the
    // panel's current position.
    CGuiPanel::SetExtent(rect);
    PlaceModelView(this);
}

CGuiProgressBar& CPanelCustomStats::Bar(int32_t which)
{
    return which == 0 ? m_pbBody : which == 1 ? m_pbMind : m_pbSpirit;
}

const CGuiProgressBar& CPanelCustomStats::Bar(int32_t which) const
{
    return which == 0 ? m_pbBody : which == 1 ? m_pbMind : m_pbSpirit;
}

// The panel keeps the pointer without owning it and writes through it in OnAccept and OnBack, so
// the record must stay valid while the panel is open. A null record is allowed and gives three
// stats at the minimum.
void CPanelCustomStats::SetRecord(CCustomCharacter* record)
{
    m_pCustom = record;
    const int32_t values[3] = {record ? record->nBody : 0, record ? record->nMind : 0, record ? record->nSpirit : 0};
    int32_t spent = 0;
    for (int32_t i = 0; i < 3; ++i)
    {
        // A record can hold anything (a new one holds zeros): each stat is kept within its range.
        const int32_t value = std::min(std::max(values[i], kMinStat), kMaxStat);
        Bar(i).SetValue(value);
        spent += value;
    }
    // The pool is counted from the limited values, not the stored ones. Zeros become 2, 2, 2 and
    // leave 4 points; 0, 3, 9 become 2, 3, 6, which add up to 11, and the pool stops at 0 instead
    // of going to -1.
    m_nAvailablePoints = std::max(kBudget - spent, 0);
    UpdateAcceptOpacity();
    UpdateTexts();
}

void CPanelCustomStats::SetDescription(int32_t strRef)
{
    // The text is set on m_DescLabel, which belongs to this panel and which the list goes on using
    // until the destructor clears it. Zero is a request for the help text, as OnHelp uses it.
    m_lbStatDesc.ShowSingleLabel(
        m_DescLabel, [&](CGuiText& text) { text.SetStrRef(strRef != 0 ? strRef : kHelpDescStrRef); },
        "Custom Stats description has a bad prototype");
}

int32_t CPanelCustomStats::FocusedStat()
{
    CGuiControl* focus = GetFocusControl();
    if (focus == &m_bBody)
        return 0;
    if (focus == &m_bMind)
        return 1;
    if (focus == &m_bSpirit)
        return 2;
    return -1;
}

void CPanelCustomStats::RaiseFocused()
{
    const int32_t which = FocusedStat();
    // An empty pool or a focus outside the stat buttons ends the call before anything changes.
    if (m_nAvailablePoints <= 0 || which < 0)
        return;
    const int32_t value = Bar(which).GetValue() + 1;
    // A stat already at its maximum returns before the pool is touched, so no point is lost.
    if (value > Bar(which).GetMaxValue())
        return;
    // Bar and pool change together, which keeps their sum constant: body at 2 with 4 points left
    // becomes body at 3 with 3 left.
    Bar(which).SetValue(value, kBarTransition);
    --m_nAvailablePoints;
    UpdateAcceptOpacity();
    UpdateTexts();
    // The model view reacts only to a raise that took effect, and it may be absent. LowerFocused
    // has no such reaction.
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (auto* view = panels->GetPanelAs<CPanelModelView>(kPanelModelView))
            view->PlayStatReaction(which);
}

void CPanelCustomStats::LowerFocused()
{
    const int32_t which = FocusedStat();
    if (which < 0)
        return;
    const int32_t value = Bar(which).GetValue() - 1;
    // The minimum is checked here because the bar's own range is set only by its maximum. A stat
    // at 2 gives back no point.
    if (value < kMinStat)
        return;
    Bar(which).SetValue(value, kBarTransition);
    ++m_nAvailablePoints;
    UpdateAcceptOpacity();
    UpdateTexts();
}

void CPanelCustomStats::UpdateTexts()
{
    ShowStatNumber(m_lBodyScore, m_pbBody.GetValue());
    ShowStatNumber(m_lMindScore, m_pbMind.GetValue());
    ShowStatNumber(m_lSpiritScore, m_pbSpirit.GetValue());
    // Each derived number is the stat plus 10, times 10, so the range 2 to 6 shows as 120 to 160
    // and each point is worth 10. These are for display and are not stored in the record.
    ShowStatNumber(m_lHealthScore, (m_pbBody.GetValue() + 10) * 10);
    ShowStatNumber(m_lFocusScore, (m_pbMind.GetValue() + 10) * 10);
    ShowStatNumber(m_lChiScore, (m_pbSpirit.GetValue() + 10) * 10);
    ShowStatNumber(m_lAvailPoints, m_nAvailablePoints);
}

void CPanelCustomStats::UpdateAcceptOpacity()
{
    // Half opacity marks that points are left. It is only a look: the button still takes presses,
    // and OnAccept makes its own check of the pool.
    const float alpha = m_nAvailablePoints > 0 ? 0.5f : 1.0f;
    m_ButtonAccept.GetBorder().GetProps().m_fAlpha = alpha;
    m_ButtonAccept.GetText().SetAlpha(alpha);
}

void CPanelCustomStats::OnLeft(CGuiControl* control, intptr_t value)
{
    // Only -1 counts here, and only 1 in OnRight; other values of these events change nothing.
    if (value == -1)
        LowerFocused();
}

void CPanelCustomStats::OnRight(CGuiControl* control, intptr_t value)
{
    if (value == 1)
        RaiseFocused();
}

void CPanelCustomStats::OnWheel(CGuiControl* control, intptr_t value)
{
    // The wheel over the description list must not change a stat.
    if (control == &m_lbStatDesc)
        return;
    // The event carries the pointer record; its wheel says which way.
    const CGuiMouse* mouse = AsGuiMouse(value);
    if (mouse && mouse->wheel > 0)
        RaiseFocused();
    else
        LowerFocused();
}

void CPanelCustomStats::OnScrollUp(CGuiControl* control, intptr_t value)
{
    // Both 1 and 3 scroll one step, since the list is always given the value 1. OnScrollDown does
    // the same with the negative values and the list's other event.
    if (value == 1 || value == 3)
        m_lbStatDesc.HandleInputEvent(25, 1);
}

void CPanelCustomStats::OnScrollDown(CGuiControl* control, intptr_t value)
{
    if (value == -1 || value == -3)
        m_lbStatDesc.HandleInputEvent(13, 1);
}

void CPanelCustomStats::OnPageUp(CGuiControl* control, intptr_t value)
{
    // The list gets the event with its value unchanged, and the event is stopped only after that.
    m_lbStatDesc.HandleInputEvent(46, value);
    StopEvent();
}

void CPanelCustomStats::OnPageDown(CGuiControl* control, intptr_t value)
{
    m_lbStatDesc.HandleInputEvent(47, value);
    StopEvent();
}

void CPanelCustomStats::OnFocus(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    // The stat is found from the control that sent the event, not from FocusedStat, so this does
    // not depend on when the manager updates its focus.
    const int32_t which = control == &m_bBody ? 0 : control == &m_bMind ? 1 : control == &m_bSpirit ? 2 : -1;
    if (which >= 0)
    {
        SetDescription(kStatDescStrRefs[which]);
        // The arrows sit against the two sides of the button, centred on its height. A button at
        // 100, 50 sized 200 by 30 puts arrows of 20 by 16 at left 80 and 300, both at top 57.
        const CGuiRect b = control->GetExtent();
        CGuiRect left = m_ArrowLeft.GetExtent();
        CGuiRect right = m_ArrowRight.GetExtent();
        left.left = b.left - left.width;
        left.top = b.top + b.height / 2 - left.height / 2;
        right.left = b.left + b.width;
        right.top = b.top + b.height / 2 - right.height / 2;
        m_ArrowLeft.SetExtent(left);
        m_ArrowRight.SetExtent(right);
        if (panels)
            panels->SetHelpStrRef(130107);
        return;
    }
    // With no stat focused the arrows have nothing to act on, so they are moved up out of the way.
    // Only the top changes; the next focused stat sets both coordinates again.
    for (CGuiButton* arrow : {&m_ArrowLeft, &m_ArrowRight})
    {
        CGuiRect r = arrow->GetExtent();
        r.top = -100;
        arrow->SetExtent(r);
    }
    if (!panels)
        return;
    // The help for Accept depends on whether points are left. Reading the pool at focus time is
    // enough, because RaiseFocused and LowerFocused change it only while a stat has the focus.
    if (control == &m_ButtonAccept)
        panels->SetHelpStrRef(m_nAvailablePoints > 0 ? 130108 : 130109);
    else if (control == &m_ButtonBack)
        panels->SetHelpStrRef(130110);
    else if (control == &m_ButtonHelp)
        panels->SetHelpStrRef(130104);
}

void CPanelCustomStats::OnHelp(CGuiControl* control, intptr_t value)
{
    if (IsGuiPress(value))
        SetDescription(0);
}

void CPanelCustomStats::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // With points left the panel stays open, the record is untouched, and a box with a single
    // button gives the message.
    if (m_nAvailablePoints > 0)
    {
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kPointsLeftStrRef);
        }
        return;
    }
    // The pointer is copied to a local because the style panel needs it after this panel has been
    // deleted, when the member may no longer be read.
    CCustomCharacter* record = m_pCustom;
    if (record)
    {
        record->nBody = m_pbBody.GetValue();
        record->nMind = m_pbMind.GetValue();
        record->nSpirit = m_pbSpirit.GetValue();
    }
    panels->DeletePanel(kPanelCustomStats);
    // This panel is closing from here on.
    if (auto* style = panels->NewPanelAs<CPanelCustomStyle>(kPanelCustomStyle))
        style->SetRecord(record);
}

void CPanelCustomStats::OnBack(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The record is cleared before the panel manager is looked up, so the reset happens even when
    // there is no manager to close the panel.
    if (m_pCustom)
        *m_pCustom = CCustomCharacter{};
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // The message box that OnAccept may have opened goes first, so it does not outlast this panel.
    // The manager pointer is a local and stays usable after both deletions.
    panels->DeletePanel(kPanelConfirmation);
    panels->DeletePanel(kPanelCustomStats);
    // This panel is gone from here on.
    if (auto* select = panels->GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect))
        select->ReselectCurrent();
}

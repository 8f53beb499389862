/*
 * Shows the player's record from one snapshot: the constructor reads m_Values once, and the texts,
 * the sliders, the level-up test and the model name are later taken from it. The constructor loads
 * the layout's controls, wires their events, fills the texts and then pushes the panel onto a
 * model view, which calls back into SetExtent to be placed. SetExtent lays the view and its
 * alignment controls over hidden markers from this layout, and Draw paints the view between the
 * panel and the level-up button. The destructor takes the panel off the view and closes it.
 */
#include "frontend/panelcharrecord.h"

#include "base/tlkformat.h"
#include "frontend/masteralignment.h"
#include "frontend/panelmodelview.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"
#include "screens/panelingametabs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace
{
constexpr int32_t kPanelConvStats = 98;
constexpr int32_t kPanelCollectedItems = 25;
// Must stay equal to CPanelCharProgress::kPanelType, since OnOpenPanel passes it to NewPanel to
// open that panel.
constexpr int32_t kPanelCharProgress = 37;
constexpr int32_t kPanelLevelUp = 36;

CGuiPanelManager* PanelsOf(const CGuiPanel* panel)
{
    return panel->GetManager() ? panel->GetManager()->GetPanelManager() : nullptr;
}

void ShowNumber(CGuiLabel& label, int64_t n)
{
    label.GetText().SetText(CQorString(std::to_string(n).c_str()));
}

// A rectangle of this panel's control, made relative to another panel.
CGuiRect RelativeTo(const CGuiRect& own, const CGuiRect& control, const CGuiRect& other)
{
    // Adding own's corner turns the control's position into the space both panels share, and
    // subtracting other's corner makes it relative to that panel. With own at left 100, the
    // control at 20 and other at 110, the result is 10; the size is unchanged.
    return CGuiRect{own.left + control.left - other.left, own.top + control.top - other.top, control.width,
                    control.height};
}
} // namespace

CPanelCharRecord::CPanelCharRecord(CGuiManager* manager) : CGuiPanel(manager)
{
    CFrontEndHost& host = GetFrontEndHost();
    // Read before anything else, because MayLevelUp, FillTexts and the SetExtent call caused by
    // PushClient below all work from m_Values.
    m_bHasPlayer = host.ReadPlayerRecord(m_Values);

    StartLoadFromLayout("kyv_char_record");
    const std::pair<CGuiControl*, const char*> controls[] = {
        {&m_LabelName, "LabelName"},
        {&m_LabelBaseScores, "LabelBaseScores"},
        {&m_LabelBody, "LabelBody"},
        {&m_LabelMind, "LabelMind"},
        {&m_LabelSpirit, "LabelSpirit"},
        {&m_LabelHealth, "LabelHealth"},
        {&m_LabelFocus, "LabelFocus"},
        {&m_LabelChi, "LabelChi"},
        {&m_LabelLevel, "LabelLevel"},
        {&m_Llegend, "Llegend"},
        {&m_Lcha, "Lcha"},
        {&m_LabelCashSign, "LabelCashSign"},
        {&m_LabelBodyDisplay, "LabelBodyDisplay"},
        {&m_LabelMindDisplay, "LabelMindDisplay"},
        {&m_LabelSpiritDisplay, "LabelSpiritDisplay"},
        {&m_LabelHealthDisplay, "LabelHealthDisplay"},
        {&m_LabelFocusDisplay, "LabelFocusDisplay"},
        {&m_LabelChiDisplay, "LabelChiDisplay"},
        {&m_LabelLevelDisplay, "LabelLevelDisplay"},
        {&m_LevelProgress, "LevelProgress"},
        {&m_LabelLevelCurrent, "LabelLevelCurrent"},
        {&m_LabelCashDisplay, "LabelCashDisplay"},
        {&m_ButtonConv, "ButtonConv"},
        {&m_ButtonTechniques, "ButtonTechniques"},
        {&m_ButtonStats, "ButtonStats"},
        {&m_ButtonBack, "ButtonBack"},
        {&m_ButtonLevelUp, "ButtonLevelUp"},
        {&m_GoodEvilBack, "GoodEvilBack"},
        {&m_GoodEvil, "GoodEvil"},
        {&m_LabelLevelUp, "LabelLevelUp"},
        {&m_LabelModelBorder, "LabelModelBorder"},
    };
    for (const auto& [control, tag] : controls)
        LoadControl(control, tag, true);
    if (host.HasCampaign())
        m_ButtonBack.GetText().SetStrRef(kBackInGameStrRef);

    for (int32_t event : {41, 5})
        for (CGuiButton* button : {&m_ButtonConv, &m_ButtonTechniques, &m_ButtonStats})
            button->SetEventHandler(event, this, &CPanelCharRecord::OnOpenPanel);
    CGuiPanelManager* panels = PanelsOf(this);
    // Going back means closing the tabs, so OnBack is wired only when that panel is open;
    // otherwise the button would do nothing and is hidden.
    if (panels && panels->GetPanel(kPanelInGameTabs))
    {
        for (int32_t event : {41, 5})
            m_ButtonBack.SetEventHandler(event, this, &CPanelCharRecord::OnBack);
        for (int32_t event : {6, 37})
            AddEventHandler(event, this, &CPanelCharRecord::OnBack);
    }
    else
    {
        m_ButtonBack.SetVisible(false);
    }
    // Hidden until SetExtent shows it for a player who may level up. The snapshot does not change,
    // so MayLevelUp answers the same there as it does here.
    m_ButtonLevelUp.SetVisible(false);
    if (MayLevelUp())
        for (int32_t event : {5, 41})
            m_ButtonLevelUp.SetEventHandler(event, this, &CPanelCharRecord::OnOpenPanel);
    for (CGuiButton* button : {&m_ButtonConv, &m_ButtonTechniques, &m_ButtonStats, &m_ButtonBack, &m_ButtonLevelUp})
    {
        button->SetEventHandler(29, this, &CPanelCharRecord::OnFocusHelp);
        button->SetEventHandler(30, this, &CPanelCharRecord::OnFocusLost);
    }
    if (panels)
        panels->SetHelpStrRef(kIdleHelpStrRef);

    // These four only mark places: SetExtent reads their extents to lay out the view and its own
    // controls, and the border's fill becomes the view's backdrop.
    for (CGuiControl* marker : {static_cast<CGuiControl*>(&m_GoodEvilBack), static_cast<CGuiControl*>(&m_GoodEvil),
                                static_cast<CGuiControl*>(&m_LabelLevelUp),
                                static_cast<CGuiControl*>(&m_LabelModelBorder)})
        marker->SetVisible(false);
    EndLoadFromLayout();

    FillTexts();
    m_GoodEvil.SetMaxValue(kAlignmentMax);
    // The scale is reversed: alignment 230 puts the slider at 0, and alignment 200 puts it at 30.
    m_GoodEvil.SetValue(kAlignmentMax - m_Values.nAlignment);

    // The view stands in the player's alignment room; pushing re-applies this panel's extent, which
    // places it. This panel draws it, between itself and the level-up button.
    if (panels)
    {
        CPanelModelView* view = panels->GetPanelAs<CPanelModelView>(kPanelModelView);
        if (!view)
            view = panels->NewPanelAs<CPanelModelView>(kPanelModelView);
        if (view)
        {
            // Set before the push, which already runs SetExtent on the view. The view is kept
            // inactive outside this panel's Draw, which switches it on for its own call.
            view->m_bInGame = 1;
            view->SetActive(false);
            view->PushClient(this);
        }
    }
    ShowModel();
    // Chosen last, since the level-up button becomes visible only in the SetExtent call that the
    // push brings about.
    SetFocusControl(m_ButtonLevelUp.IsVisible() ? static_cast<CGuiControl*>(&m_ButtonLevelUp) : &m_ButtonConv, 0);
}

CPanelCharRecord::~CPanelCharRecord()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (panels && panels->GetPanel(kPanelModelView))
    {
        LeaveModelView(this);
        panels->DeletePanel(kPanelModelView);
    }
}

CPanelModelView* CPanelCharRecord::View() const
{
    CGuiPanelManager* panels = PanelsOf(this);
    return panels ? panels->GetPanelAs<CPanelModelView>(kPanelModelView) : nullptr;
}

// Combat and polymorph block levelling whatever the points. Otherwise a pending level or leftover
// points suffice: a player with no new level but 2 unassigned points still gets the button.
bool CPanelCharRecord::MayLevelUp() const
{
    return m_bHasPlayer && !m_Values.bInCombat && !m_Values.bPolymorphed &&
           (m_Values.bCanLevelUp || m_Values.nUnassignedPoints > 0);
}

CQorString CPanelCharRecord::MeterText(float current, float maximum)
{
    const int64_t shownCurrent = current < 0.0f ? 0 : int64_t(current);
    const int64_t shownMaximum = maximum < 0.0f ? 0 : int64_t(maximum);
    return CQorString((std::to_string(shownCurrent) + "/" + std::to_string(shownMaximum)).c_str());
}

// Climbs from the given level while the next requirement is strictly below the experience. With
// requirements 0, 1000, 3000 and 6000 for levels 1 to 4, level 1 with 3500 experience climbs to 3
// and spans 3000 to 6000. With exactly 3000 it stops at level 2 and spans 1000 to 3000, so the bar
// is full.
CPanelCharRecord::LevelSpan CPanelCharRecord::ComputeLevelSpan(int32_t level, uint32_t experience,
                                                               CFrontEndHost& host)
{
    LevelSpan span;
    span.nLevel = level;
    uint32_t next = 0;
    // A rules table always ends; the bound keeps a table that never stops rising from looping for ever.
    for (int32_t steps = 0; steps < 1000 && host.GetExperienceForLevel(span.nLevel + 1, next) && next < experience;
         ++steps)
        ++span.nLevel;
    uint32_t from = 0;
    uint32_t to = 0;
    host.GetExperienceForLevel(span.nLevel, from);
    host.GetExperienceForLevel(span.nLevel + 1, to);
    span.nFrom = from;
    span.nTo = to;
    return span;
}

void CPanelCharRecord::FillTexts()
{
    const CPlayerRecordValues& v = m_Values;
    m_LabelName.GetText().SetText(v.sName);
    ShowNumber(m_LabelBodyDisplay, std::max(v.nBody, 1));
    ShowNumber(m_LabelMindDisplay, std::max(v.nMind, 1));
    ShowNumber(m_LabelSpiritDisplay, std::max(v.nSpirit, 1));
    m_LabelHealthDisplay.GetText().SetText(MeterText(v.fHealth, float(v.nHealthBase)));
    m_LabelFocusDisplay.GetText().SetText(MeterText(v.fFocus, v.fFocusMax));
    m_LabelChiDisplay.GetText().SetText(MeterText(v.fChi, float(v.nChiBase)));
    ShowNumber(m_LabelLevelDisplay, v.nLevel);
    ShowNumber(m_LabelCashDisplay, v.nMoney);

    const LevelSpan span = ComputeLevelSpan(v.nLevel, v.nExperience, GetFrontEndHost());
    // Subtracted as signed 64-bit numbers, because unsigned ones would wrap when the experience is
    // below the level's requirement: 500 against 1000 gives -500, which the bar clamps to 0. With
    // 3500 in a span from 3000 to 6000 the bar stands at 500 of 3000.
    const int64_t into = int64_t(v.nExperience) - int64_t(span.nFrom);
    const int64_t width = int64_t(span.nTo) - int64_t(span.nFrom);
    m_LevelProgress.SetMaxValue(int32_t(std::clamp<int64_t>(width, 0, INT32_MAX)));
    m_LevelProgress.SetValue(int32_t(std::clamp<int64_t>(into, 0, INT32_MAX)));
    // The talk table's text is data: it is checked against the two numbers, and printed as it stands when
    // it asks for anything else.
    const CQorString format = FetchTalkText(kLevelFormatStrRef);
    CQorString shown;
    TlkFormat(shown, format.IsEmpty() ? "" : format.CStr(), into, width);
    m_LabelLevelCurrent.GetText().SetText(shown);
    const CGuiRect bar = m_LevelProgress.GetExtent();
    const CGuiRect own = m_LabelLevelCurrent.GetExtent();
    m_LabelLevelCurrent.SetExtent(CGuiRect{bar.left + 10, bar.top, own.width, own.height});
}

void CPanelCharRecord::ShowModel()
{
    CPanelModelView* view = View();
    if (view && !m_Values.sModel.IsEmpty())
        view->ShowNamedModel(m_Values.sModel.CStr());
}

// Also runs when this panel is pushed onto the view. It leaves the view alone while another client
// is on top, since the view then follows that client's layout.
void CPanelCharRecord::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    CPanelModelView* view = View();
    if (!view || view->GetTopClient() != this)
        return;
    const CGuiRect own = GetExtent();
    const CGuiRect border = m_LabelModelBorder.GetExtent();
    view->SetExtent(CGuiRect{own.left + border.left, own.top + border.top, border.width, border.height});
    const CResRef& backdrop = m_LabelModelBorder.GetBorder().GetProps().m_Fill;
    view->SetBackdropImage(backdrop.CStr());
    // Read back after the view has its new extent, because the alignment and level-up controls
    // inside it are placed relative to that corner.
    const CGuiRect at = view->GetExtent();
    view->m_lAlignment.SetExtent(RelativeTo(own, m_GoodEvilBack.GetExtent(), at));
    view->m_slAlignment.SetExtent(RelativeTo(own, m_GoodEvil.GetExtent(), at));
    view->m_lAlignment.SetVisible(true);
    view->m_slAlignment.SetVisible(true);
    view->m_slAlignment.SetMaxValue(kViewAlignmentMax);
    view->m_slAlignment.SetValue(kAlignmentMax - m_Values.nAlignment);
    if (MayLevelUp())
    {
        m_ButtonLevelUp.SetVisible(true);
        view->m_lLevelUp.SetExtent(RelativeTo(own, m_LabelLevelUp.GetExtent(), at));
        view->m_lLevelUp.SetVisible(true);
    }
}

// The view is painted over the panel, and the level-up button after the view, which would
// otherwise cover it.
void CPanelCharRecord::Draw(float frameTime)
{
    CGuiPanel::Draw(frameTime);
    CPanelModelView* view = View();
    if (!view)
        return;
    view->SetActive(true);
    view->Draw(frameTime);
    view->SetActive(false);
    if (m_ButtonLevelUp.IsVisible())
        m_ButtonLevelUp.Draw(frameTime);
}

void CPanelCharRecord::OnOpenPanel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    int32_t type = -1;
    if (control == &m_ButtonConv)
        type = kPanelConvStats;
    else if (control == &m_ButtonTechniques)
        type = kPanelCollectedItems;
    else if (control == &m_ButtonStats)
        type = kPanelCharProgress;
    else if (control == &m_ButtonLevelUp)
        type = kPanelLevelUp;
    if (type >= 0)
        panels->NewPanel(type);
}

// The press is not tested here: control and value go to the tabs' OnClose unchanged. The tabs are
// looked up again because they may have closed since the constructor ran.
void CPanelCharRecord::OnBack(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (auto* tabs = panels ? panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr)
        tabs->OnClose(control, value);
}

void CPanelCharRecord::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    int32_t help = kIdleHelpStrRef;
    if (control == &m_ButtonConv)
        help = 130075;
    else if (control == &m_ButtonTechniques)
        help = 130076;
    else if (control == &m_ButtonStats)
        help = 130077;
    else if (control == &m_ButtonBack)
        help = 88618;
    else if (control == &m_ButtonLevelUp)
        help = 130078;
    panels->SetHelpStrRef(help);
}

void CPanelCharRecord::OnFocusLost(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(kIdleHelpStrRef);
}

/*
 * Shows the journal as two linked lists and a description, driven by numbered input events.
 * FillQuestList builds the quest rows for the current filter, a focused quest row rebuilds the
 * task rows, and a focused task row replaces the description. Rows are tied back to quests and
 * tasks mostly by their displayed text, so texts must be fetched with the same gender wherever
 * they are compared. Keyboard or pad movement goes through a ring of six controls whose hilight
 * flags are themselves the record of where the player is. Handlers that move on the ring must
 * therefore read the current place before clearing the flags.
 */
#include "screens/guijournal.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "screens/journalworld.h"
#include "screens/panelcollplot.h"
#include "screens/panelingametabs.h"
#include "screens/panelmessages.h"
#include "screens/panelplayerstatus.h"
#include "story/journal.h"

namespace
{
// Indexed by m_nFilter, in the order of the cases in FillQuestList. A new filter needs an entry
// here, a case there and a larger kFilterCount.
constexpr int32_t kJournalFilterNames[CGuiJournal::kFilterCount] = {20461, 27364, 27370, 35742};
constexpr int32_t kJournalSeparatorStrRef = 2090;
constexpr int32_t kJournalExitInGame = 115254;
constexpr int32_t kJournalHelp = 130268;
constexpr int32_t kJournalHelpFilter = 130128;
constexpr int32_t kJournalHelpReview = 130129;
constexpr int32_t kJournalHelpPlot = 130130;
constexpr int32_t kJournalHelpExit = 130131;
constexpr int32_t kJournalPlotTitle = 128067;
constexpr int32_t kJournalPlotCategory = 2;
// Journal-entry notices of the status HUD.
constexpr int32_t kJournalNewQuestNotice = 1;
constexpr int32_t kJournalQuestDoneNotice = 2;
// Starting height of a row; it stays only when the row's text measures no height.
constexpr int32_t kJournalRowHeight = 25;
// The separator rows' text alignment (centred).
constexpr int32_t kJournalSeparatorAlignment = 18;
constexpr int32_t kJournalPulsingText = 0x40;

// Gives an empty string when the base or its string table does not exist, so callers need no test
// of their own.
CQorString JournalText(int32_t strRef, uint8_t gender)
{
    CQorString text;
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 1, gender);
    return text;
}

CQorString JournalRowText(CGuiControl* row)
{
    CGuiLabel* label = row ? row->AsLabel() : nullptr;
    return label ? label->GetText().GetProps().m_sText : CQorString();
}

// The scroll bar's width is taken off whether or not the list needs to scroll, so text wraps at
// the same width for short and long lists.
int32_t JournalRowWidth(CGuiListBox& list)
{
    return list.GetExtent().width - list.GetScrollBar().GetExtent().width;
}

// A row of a list made from the list's prototype item, as high as its text.
CGuiHilightLabel* MakeJournalRow(CGuiListBox& list, const CQorString& text, int32_t height)
{
    auto* row = new CGuiHilightLabel();
    const CGuiRect rect{0, 0, JournalRowWidth(list), height};
    if (CGuiLabel* proto = list.GetProtoItem() ? list.GetProtoItem()->AsLabel() : nullptr)
        row->Initialize(rect, *proto);
    else
        row->SetExtent(rect);
    row->GetText().SetText(text);
    // The height depends on where the text wraps, so it is measured after the text is set and at
    // the final width. A text measuring 50 makes a row 50 high; one measuring 0 keeps the height
    // passed in.
    const int32_t textHeight = row->GetText().GetTextHeight(rect.width);
    row->SetExtent({0, 0, rect.width, textHeight > 0 ? textHeight : height});
    return row;
}

void SetJournalPulsing(CGuiLabel& label, bool on)
{
    // Works on a copy of the properties and changes one bit, so the label's other text flags and
    // settings survive.
    CGuiTextProps props = label.GetText().GetProps();
    props.m_nFlags = on ? (props.m_nFlags | kJournalPulsingText) : (props.m_nFlags & ~kJournalPulsingText);
    label.GetText().CopyProps(props);
}

// Accepts every value but 0 and -1: 1, 3 and -2 count as a press. OnFilter does not use this test
// and has its own.
bool IsJournalPress(intptr_t value)
{
    return value >= 1 || value <= -2;
}
} // namespace

CGuiJournal::CGuiJournal(CGuiManager* manager)
    : CGuiPanel(manager), m_pMenuResources(AcquireMenuResourcesToken(0))
{
    IJournalWorld& world = GetJournalWorld();
    m_pJournal = world.GetJournal();
    if (!m_pJournal)
    {
        // Nothing to show: the panel takes itself away as soon as the manager holds it.
        m_bNoJournal = true;
        return;
    }
    // Must be set before FillQuestList runs, because the names shown in the rows are later
    // compared with names fetched for this gender.
    m_nGender = world.GetPlayerGender();
    AddEventHandler(26, this, &CGuiJournal::OnScrollDescriptionUp);
    AddEventHandler(14, this, &CGuiJournal::OnScrollDescriptionDown);
    AddEventHandler(33, this, &CGuiJournal::OnPointerMove);
    StartLoadFromLayout("kyv_journal");
    LoadControl(&m_ButtonFilter, "ButtonFilter", true);
    LoadControl(&m_ButtonReview, "ButtonReview", true);
    LoadControl(&m_ButtonPlot, "ButtonPlot", true);
    LoadControl(&m_ButtonExit, "ButtonExit", true);
    // The manager or its panel manager may be null, so each later use of panels or tabs is
    // guarded.
    CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
    if (panels && panels->m_bTabsOpen)
        m_ButtonExit.GetText().SetStrRef(kJournalExitInGame);

    // Kiosk mode leaves the filter, review and plot buttons without handlers; a swapped player
    // keeps only the filter among the three. The same two flags choose the buttons dimmed further
    // down, so both places must be changed together.
    const bool kiosk = world.IsKioskMode();
    const bool swapped = world.IsPlayerSwapped();
    // Events 5 and 41 run the same press handler, while 29 and 30 set and clear the help text. A
    // button that is not bound here therefore shows no help of its own either.
    auto bindButton = [this](CGuiButton& button, void (CGuiJournal::*press)(CGuiControl*, intptr_t))
    {
        button.SetEventHandler(5, this, press);
        button.SetEventHandler(41, this, press);
        button.SetEventHandler(29, this, &CGuiJournal::OnButtonFocused);
        button.SetEventHandler(30, this, &CGuiJournal::OnButtonUnfocused);
    };
    if (!kiosk)
    {
        bindButton(m_ButtonFilter, &CGuiJournal::OnFilter);
        if (!swapped)
        {
            bindButton(m_ButtonReview, &CGuiJournal::OnReview);
            bindButton(m_ButtonPlot, &CGuiJournal::OnPlot);
        }
    }
    // Closing belongs to the tabs panel, so the exit button's presses and the panel's event 37 go
    // straight to its OnClose. Without that panel the exit button only changes the help text.
    auto* tabs = panels ? panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr;
    if (tabs)
    {
        m_ButtonExit.SetEventHandler(5, tabs, &CPanelInGameTabs::OnClose);
        m_ButtonExit.SetEventHandler(41, tabs, &CPanelInGameTabs::OnClose);
    }
    m_ButtonExit.SetEventHandler(29, this, &CGuiJournal::OnButtonFocused);
    m_ButtonExit.SetEventHandler(30, this, &CGuiJournal::OnButtonUnfocused);

    m_TaskList.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    m_QuestList.SetVisible(true);
    m_TaskList.SetVisible(true);
    AddEventHandler(25, this, &CGuiJournal::OnUp);
    AddEventHandler(13, this, &CGuiJournal::OnDown);
    AddEventHandler(46, this, &CGuiJournal::OnPageEvent46);
    AddEventHandler(47, this, &CGuiJournal::OnPageEvent47);
    if (panels)
        panels->NewPanel(kPanelHelpBar);
    if (tabs)
        AddEventHandler(37, tabs, &CPanelInGameTabs::OnClose);
    if (panels)
        panels->SetHelpStrRef(kJournalHelp);

    LoadControl(&m_QuestList, "ListBoxQuests", true);
    LoadControl(&m_TaskList, "ListBoxTasks", true);
    LoadControl(&m_Description, "LabelDescription", true);
    LoadControl(&m_DescList, "ListboxDesc", true);
    LoadControl(&m_FilterLabel, "LabelFilter", true);
    LoadControl(&m_Legend, "Llegend", true);
    LoadControl(&m_Title, "Ljou", true);
    m_TaskList.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);

    // Dimming is only the visible sign. What makes these buttons inert is that bindButton was not
    // called for them above.
    if (kiosk)
    {
        DimButton(m_ButtonFilter);
        DimButton(m_ButtonReview);
        DimButton(m_ButtonPlot);
    }
    else if (swapped)
    {
        DimButton(m_ButtonReview);
        DimButton(m_ButtonPlot);
    }
    EndLoadFromLayout();
    // The description label is drawn only as the description list's item.
    m_Description.SetVisible(false);
    // Both events share one handler, which takes the direction from the sign of the value.
    AddEventHandler(18, this, &CGuiJournal::OnSide);
    AddEventHandler(22, this, &CGuiJournal::OnSide);
    m_nFilter = 0;
    // Has to follow the loading of the controls, because row widths and the prototype item are
    // read from the lists. The hilight set at the end gives CurrentRing its starting place.
    FillQuestList();
    SetFocusControl(&m_QuestList, 0);
    m_QuestList.SetHilight(1);
}

CGuiJournal::~CGuiJournal()
{
    // m_Description is declared after m_DescList and so is destroyed first. Clearing the list here
    // keeps it from holding a pointer to a dead label.
    m_DescList.ClearItems();
}

void CGuiJournal::OnAdded()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    if (m_bNoJournal)
    {
        // DeletePanel may destroy this object, so nothing may touch a member after it.
        panels->DeletePanel(kPanelType);
        return;
    }
    // Opening the journal counts as having seen both journal notices, so they are taken off the
    // status HUD.
    if (auto* status = panels->GetPanelAs<CPanelPlayerStatus>(kPanelPlayerStatus))
    {
        status->RemoveNotice(kJournalNewQuestNotice);
        status->RemoveNotice(kJournalQuestDoneNotice);
    }
}

void CGuiJournal::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
}

void CGuiJournal::DimButton(CGuiButton& button)
{
    button.GetScheduler().AddAlphaFade(1.0f, 0.3f, 0.05f, 0.5f, 0.0f, 1);
}

// Separator rows are made with this text and recognised by it again, so both sides must come
// through here. The gender is fixed at 0 to keep the two strings equal.
CQorString CGuiJournal::SeparatorText() const
{
    return JournalText(kJournalSeparatorStrRef, 0);
}

// Puts the one description label back into its list with a new size. The list is emptied first
// because the same label is added again each time, and the width is set before the text is
// measured. A text 48 high at that width gives a label 50 high, which the list can scroll as a
// single item.
void CGuiJournal::ShowDescription(const CQorString& text)
{
    m_DescList.ClearItems();
    const CGuiRect list = m_DescList.GetExtent();
    const int32_t width = JournalRowWidth(m_DescList);
    m_Description.SetExtent({list.left, list.top, width, m_Description.GetExtent().height});
    m_Description.GetText().SetText(text);
    m_Description.SetExtent({list.left, list.top, width, m_Description.GetText().GetTextHeight(width) + 2});
    m_DescList.AddControls({&m_Description}, false, false, true, false);
}

void CGuiJournal::FillQuestList()
{
    // Fetched anew on each fill, so the handlers that run afterwards work on the journal the rows
    // came from. If there is none, the old rows stay as they are.
    m_pJournal = GetJournalWorld().GetJournal();
    if (!m_pJournal)
        return;
    ShowDescription(CQorString());
    m_FilterLabel.GetText().SetStrRef(kJournalFilterNames[m_nFilter]);
    m_QuestList.ClearItems();
    // The tasks belong to the previous quest selection; only OnQuestFocused fills this list again.
    m_TaskList.ClearItems();
    std::vector<CGuiControl*> rows;
    // Runs from the highest index down: three quests are visited as 2, 1, 0.
    for (int32_t i = m_pJournal->GetQuestCount() - 1; i >= 0; --i)
    {
        CQuest* quest = m_pJournal->GetQuest(i, 1);
        if (!quest)
            continue;
        const bool active = (quest->m_nFlags & CQuest::kActive) != 0;
        const bool complete = (quest->m_nFlags & CQuest::kComplete) != 0;
        const int32_t type = quest->m_nFlags & CQuest::kQuestType;
        bool listed = false;
        // Filters 0 to 2 want an active quest that is not complete; 1 and 2 also test the type
        // bit. The last filter looks at completion alone, so a quest flagged both active and
        // complete appears only there.
        switch (m_nFilter)
        {
        case 0:
            listed = active && !complete;
            break;
        case 1:
            listed = active && !complete && type == 0;
            break;
        case 2:
            listed = active && !complete && type == 1;
            break;
        default:
            listed = complete;
            break;
        }
        const CQorString name = quest->m_Name.GetText(m_nGender);
        if (!listed || name.IsEmpty())
            continue;
        CGuiHilightLabel* row = MakeJournalRow(m_QuestList, name, kJournalRowHeight);
        // Keeps the journal index, not the row number, since filtered quests leave gaps. If only
        // quests 4 and 2 are listed, row 1 holds 2. MarkSelectedQuestRead hands this back to
        // GetQuest with the same second argument.
        row->m_nUserValue = i;
        // Completed quests do not pulse even with the updated bit set, so no row pulses under the
        // last filter.
        if ((quest->m_nFlags & CQuest::kUpdated) && !complete)
            SetJournalPulsing(*row, true);
        row->SetEventHandler(29, this, &CGuiJournal::OnQuestFocused);
        rows.push_back(row);
    }
    m_QuestList.AddControls(rows, true, false, true, false);
    m_QuestList.SelectItem(0, false);
}

CQuest* CGuiJournal::SelectedQuest()
{
    if (!m_pJournal)
        return nullptr;
    // The row's label is the key, not its stored index. When nothing matches, a warning is logged
    // and the callers give up on null.
    const CQorString name = JournalRowText(m_QuestList.GetSelectedItem());
    // Two quests of one name: the first is meant.
    for (int32_t i = 0; i < m_pJournal->GetQuestCount(); ++i)
        if (CQuest* quest = m_pJournal->GetQuest(i, 0); quest && quest->m_Name.GetText(m_nGender) == name)
            return quest;
    QorWarningF(__LINE__, "cguijournal", "Could not find quest %s.  Bad label on button!", name.CStr());
    return nullptr;
}

void CGuiJournal::OnQuestFocused(CGuiControl*, intptr_t value)
{
    if (value != 1)
        return;
    CQuest* quest = SelectedQuest();
    if (!quest)
        return;
    // The remembered row refers to the old task list and would send the separator skip the wrong
    // way in the new one.
    m_nLastTaskRow = 0;
    m_TaskList.ClearItems();
    std::vector<CGuiControl*> rows;
    std::vector<CGuiControl*> separators;
    const CQorString separator = SeparatorText();
    // The completed filter lists no tasks, which is why OnSide goes from the quests to the filter
    // button there.
    if (m_nFilter != 3)
    {
        for (int32_t g = 0; g < quest->GetTaskGroupCount(); ++g)
        {
            CTaskGroup* group = quest->GetTaskGroup(g);
            if (!group || !group->IsActive() || group->CheckComplete())
                continue;
            // Open tasks are gathered first so that separators can be placed strictly between
            // them. In a group where any one task is enough, three open tasks give five rows with
            // separators second and fourth; an "and" group gives three rows. A separator thus has
            // a task row on both sides, which OnTaskFocused relies on.
            std::vector<CTask*> open;
            for (int32_t t = 0; t < group->GetTaskCount(); ++t)
                if (CTask* task = group->GetTaskAt(t); task && !task->IsComplete())
                    open.push_back(task);
            for (size_t t = 0; t < open.size(); ++t)
            {
                CGuiHilightLabel* row =
                    MakeJournalRow(m_TaskList, open[t]->m_Name.GetText(m_nGender), kJournalRowHeight);
                row->SetEventHandler(29, this, &CGuiJournal::OnTaskFocused);
                rows.push_back(row);
                if (!group->IsAndGroup() && t + 1 < open.size())
                {
                    CGuiHilightLabel* orRow = MakeJournalRow(m_TaskList, separator, kJournalRowHeight);
                    orRow->GetText().SetAlignment(kJournalSeparatorAlignment);
                    orRow->SetEventHandler(29, this, &CGuiJournal::OnTaskFocused);
                    rows.push_back(orRow);
                    separators.push_back(orRow);
                }
            }
        }
    }
    ShowDescription(quest->m_Description.GetText(m_nGender));
    m_TaskList.AddControls(rows, true, false, true, false);
    // Done after AddControls, so that these flags have the last word. The pointer then passes
    // through the separators; a selection that still lands on one is moved on by OnTaskFocused.
    for (CGuiControl* orRow : separators)
    {
        orRow->SetFlag(CGuiControl::kPointerTransparent, true);
        orRow->SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick,
                       false);
    }
}

bool CGuiJournal::IsSeparatorRow(int32_t row) const
{
    CGuiControl* item = m_TaskList.GetItem(row);
    return item && JournalRowText(item) == SeparatorText();
}

void CGuiJournal::OnTaskFocused(CGuiControl*, intptr_t value)
{
    if (value <= 0)
        return;
    const int32_t s = m_TaskList.GetSelection();
    if (IsSeparatorRow(s))
    {
        // The last real row tells the direction of travel. With a separator at row 1, coming from
        // row 2 selects row 0 and coming from row 0 selects row 2. m_nLastTaskRow is left alone
        // here, because it must name a task row.
        m_TaskList.SelectItem(m_nLastTaskRow > s ? s - 1 : s + 1, false);
        return;
    }
    m_nLastTaskRow = s;
    CQuest* quest = SelectedQuest();
    if (!quest)
        return;
    // Task rows store no index, so the task is looked up by its label among the quest's active
    // groups.
    const CQorString text = JournalRowText(m_TaskList.GetSelectedItem());
    for (int32_t g = 0; g < quest->GetTaskGroupCount(); ++g)
    {
        CTaskGroup* group = quest->GetTaskGroup(g);
        if (!group || !group->IsActive())
            continue;
        for (int32_t t = 0; t < group->GetTaskCount(); ++t)
        {
            CTask* task = group->GetTaskAt(t);
            if (task && task->m_Name.GetText(m_nGender) == text)
            {
                ShowDescription(task->m_Summary.GetText(m_nGender));
                break;
            }
        }
    }
}

CGuiControl* CGuiJournal::RingControl(int32_t index)
{
    switch (index)
    {
    case kRingQuests:
        return &m_QuestList;
    case kRingTasks:
        return &m_TaskList;
    case kRingFilter:
        return &m_ButtonFilter;
    case kRingReview:
        return &m_ButtonReview;
    case kRingPlot:
        return &m_ButtonPlot;
    default:
        return &m_ButtonExit;
    }
}

// If several controls are hilit the lowest ring index wins, and if none is, the quest list counts
// as current.
int32_t CGuiJournal::CurrentRing()
{
    for (int32_t i = 0; i < kRingCount; ++i)
        if (RingControl(i)->IsHilit())
            return i;
    return kRingQuests;
}

void CGuiJournal::ClearRing()
{
    for (int32_t i = 0; i < kRingCount; ++i)
        RingControl(i)->SetHilight(0);
}

// Does not clear the other hilights. Callers run ClearRing first, otherwise CurrentRing could
// still report the old control.
void CGuiJournal::FocusRing(int32_t index, int32_t sound)
{
    CGuiControl* control = RingControl(index);
    SetFocusControl(control, sound);
    control->SetHilight(1);
}

void CGuiJournal::FocusFilterButton()
{
    m_ButtonFilter.SetHilight(1);
    SetFocusControl(&m_ButtonFilter, 1);
}

void CGuiJournal::OnUp(CGuiControl*, intptr_t value)
{
    // Read before ClearRing, which wipes the flags this answer comes from.
    const int32_t current = CurrentRing();
    ClearRing();
    if (current == kRingQuests || current == kRingTasks)
    {
        CGuiListBox& list = current == kRingQuests ? m_QuestList : m_TaskList;
        // While the list can still move up, or the value is 2 or 3, its hilight is restored and
        // the event is left unstopped. With row 0 selected and value 1, the focus goes to the
        // filter button instead.
        if (value == 2 || value == 3 || list.GetSelection() > 0)
        {
            list.SetHilight(1);
            return;
        }
        FocusFilterButton();
    }
    else if (current == kRingFilter || current == kRingReview)
        FocusRing(m_QuestList.GetItemCount() > 0 ? kRingQuests : kRingTasks, 1);
    else
        FocusRing(kRingTasks, 1);
    StopEvent();
}

void CGuiJournal::OnDown(CGuiControl*, intptr_t value)
{
    const int32_t current = CurrentRing();
    ClearRing();
    if (current == kRingQuests || current == kRingTasks)
    {
        CGuiListBox& list = current == kRingQuests ? m_QuestList : m_TaskList;
        // Mirrors OnUp with -2 and -3. Of five rows, selection 4 is the last and leaves for the
        // filter button; an empty list does so as well.
        if (value == -2 || value == -3 || list.GetSelection() < list.GetItemCount() - 1)
        {
            list.SetHilight(1);
            return;
        }
        FocusFilterButton();
    }
    else if (current == kRingFilter || current == kRingReview)
    {
        const int32_t target = m_QuestList.GetItemCount() > 0 ? kRingQuests : kRingTasks;
        // The cast holds because target can only be one of the two list boxes. Entering from the
        // buttons downwards starts at the first row.
        static_cast<CGuiListBox*>(RingControl(target))->SelectItem(0, false);
        FocusRing(target, 0);
    }
    else
    {
        m_TaskList.SelectItem(0, false);
        FocusRing(kRingTasks, 1);
    }
    StopEvent();
}

void CGuiJournal::OnSide(CGuiControl*, intptr_t value)
{
    // Stopped before the value is tested, so values that move nothing are used up here too.
    StopEvent();
    if (value != 1 && value != -1)
        return;
    const int32_t current = CurrentRing();
    ClearRing();
    // Value 1 steps from quests to tasks and stops there, while the four buttons form a closed
    // loop from exit back to filter. Value -1 runs the other way. Cases that stay in place must
    // set the hilight again, since ClearRing has just removed it.
    if (value == 1)
    {
        switch (current)
        {
        case kRingQuests:
            FocusRing(m_nFilter == 3 ? kRingFilter : kRingTasks, 1);
            break;
        case kRingTasks:
            m_TaskList.SetHilight(1);
            break;
        case kRingFilter:
            FocusRing(kRingReview, 1);
            break;
        case kRingReview:
            FocusRing(kRingPlot, 1);
            break;
        case kRingPlot:
            FocusRing(kRingExit, 1);
            break;
        default:
            FocusRing(kRingFilter, 1);
            break;
        }
        return;
    }
    switch (current)
    {
    case kRingQuests:
        m_QuestList.SetHilight(1);
        break;
    case kRingTasks:
        FocusRing(kRingQuests, 1);
        break;
    case kRingFilter:
        FocusRing(kRingExit, 1);
        break;
    case kRingReview:
        FocusRing(kRingFilter, 1);
        break;
    case kRingPlot:
        FocusRing(kRingReview, 1);
        break;
    default:
        FocusRing(kRingPlot, 1);
        break;
    }
}

void CGuiJournal::PageEvent(int32_t event, intptr_t value)
{
    StopEvent();
    // The quest list takes the event unless the task list alone is hilit, the same precedence as
    // in CurrentRing.
    if (m_TaskList.IsHilit() && !m_QuestList.IsHilit())
        m_TaskList.HandleInputEvent(event, value);
    else
        m_QuestList.HandleInputEvent(event, value);
}

void CGuiJournal::OnPageEvent46(CGuiControl*, intptr_t value)
{
    PageEvent(46, value);
}

void CGuiJournal::OnPageEvent47(CGuiControl*, intptr_t value)
{
    PageEvent(47, value);
}

void CGuiJournal::OnScrollDescriptionUp(CGuiControl*, intptr_t value)
{
    if (value == 1 || value == 3)
        m_DescList.HandleInputEvent(25, 1);
}

void CGuiJournal::OnScrollDescriptionDown(CGuiControl*, intptr_t value)
{
    if (value == -1 || value == -3)
        m_DescList.HandleInputEvent(13, 1);
}

void CGuiJournal::OnPointerMove(CGuiControl* control, intptr_t)
{
    // The quest counts as read once the pointer reaches its tasks while the quest list is still
    // hilit and the task list does not yet have the focus.
    if (control == &m_TaskList && GetFocusControl() != &m_TaskList && m_QuestList.IsHilit())
        MarkSelectedQuestRead();
}

void CGuiJournal::MarkSelectedQuestRead()
{
    CGuiControl* row = m_QuestList.GetSelectedItem();
    if (!row || !m_pJournal)
        return;
    // The pulse and the updated bit go together: with only the pulse removed, the next
    // FillQuestList would bring it back.
    if (CGuiLabel* label = row->AsLabel())
        SetJournalPulsing(*label, false);
    if (CQuest* quest = m_pJournal->GetQuest(int32_t(row->m_nUserValue), 1))
        quest->m_nFlags &= uint8_t(~CQuest::kUpdated);
}

void CGuiJournal::OnFilter(CGuiControl*, intptr_t value)
{
    // A press is followed by its release: only one of them turns the filter.
    if (value == 1 || value == 3 || GetJournalWorld().GetGameMode() == 1)
        return;
    // Steps 0, 1, 2, 3 and back to 0, which keeps the index inside kJournalFilterNames. The refill
    // selects the first row again.
    m_nFilter = (m_nFilter + 1) % kFilterCount;
    FillQuestList();
}

void CGuiJournal::OnReview(CGuiControl*, intptr_t value)
{
    if (!IsJournalPress(value) || GetJournalWorld().GetGameMode() == 1)
        return;
    OpenMessageLog(PanelsOf(this));
}

void CGuiJournal::OnPlot(CGuiControl*, intptr_t value)
{
    if (!IsJournalPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    // The category and title are set only if a panel manager exists and the plot panel was
    // obtained.
    if (auto* plot = panels ? panels->NewPanelAs<CPanelCollPlot>(kPanelCollPlot) : nullptr)
    {
        plot->AddCategory(kJournalPlotCategory);
        plot->SetTitleStrRef(kJournalPlotTitle);
    }
}

void CGuiJournal::OnButtonFocused(CGuiControl* control, intptr_t)
{
    // Stays -1 for a control that is none of the four buttons, which clears the help text instead
    // of leaving a stale one.
    int32_t help = -1;
    if (control == &m_ButtonFilter)
        help = kJournalHelpFilter;
    else if (control == &m_ButtonReview)
        help = kJournalHelpReview;
    else if (control == &m_ButtonPlot)
        help = kJournalHelpPlot;
    else if (control == &m_ButtonExit)
        help = kJournalHelpExit;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        if (help >= 0)
            panels->SetHelpStrRef(help);
        else
            panels->SetHelpText(CQorString());
    }
}

void CGuiJournal::OnButtonUnfocused(CGuiControl*, intptr_t)
{
    // Blanks the text whichever button sent the event, so it has to arrive before the next
    // button's focus event, or it would erase that button's help.
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpText(CQorString());
}

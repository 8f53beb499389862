/*
 * Fills four parallel list columns with one row per shown style and keeps them on the same row.
 * Refresh is the centre: it sorts the style array, rebuilds the rows from it and puts the
 * selection back, and the constructor and the slot assignment both end up there. The array index
 * doubles as the row number, so the selected row leads straight to a style for levelling up or for
 * a quick slot. A focus event on one column's item is copied to the other three, with a flag that
 * stops the copying from setting itself off again. The reminder counter lives outside the panel
 * and so outlasts it.
 */
#include "screens/panelpcstyles.h"

#include "base/qordebug.h"
#include "base/tlkformat.h"
#include "combat/styledescriptor.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "screens/panelingametabs.h"
#include "screens/stylescreenplayer.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
constexpr int32_t kPanelStyleMap2 = 43;
// While the player has this status, an assignment in combat skips StartStyleSwitch and sets the
// current style directly.
constexpr int32_t kStancesNoSwitchStatus = 84;
constexpr int32_t kStancesTextPulsing = 0x40;
constexpr int32_t kDigitAlignment = 18;
constexpr CGuiColour kDigitColour{0.1f, 0.1f, 0.1f};

constexpr int32_t kBackInGameStrRef = 115254;
constexpr int32_t kInfoPointsStrRef = 77512;
constexpr int32_t kInfoStrRef = 52422;
constexpr int32_t kHelpInfoPoints = 130132;
constexpr int32_t kHelpInfo = 130133;
constexpr int32_t kHelpRemap = 130134;
constexpr int32_t kHelpBack = 88618;
constexpr int32_t kReminderStrRef = 30195;

// Counts down in OnOpen from kReminderEvery and is reset once a reminder box has been set up. It
// sits at namespace scope, so closing and reopening the panel does not restart the count.
int32_t g_nStanceReminder = CPanelPcStyles::kReminderEvery;

CGuiPanelManager* PanelsOfManager(CGuiManager* manager)
{
    return manager != nullptr ? manager->GetPanelManager() : nullptr;
}

// The properties are copied, changed in one flag bit and written back whole, so the text's other
// flags and properties stay as they were.
void SetTextPulsing(CGuiText& text, bool pulsing)
{
    CGuiTextProps props = text.GetProps();
    props.m_nFlags = pulsing ? (props.m_nFlags | kStancesTextPulsing) : (props.m_nFlags & ~kStancesTextPulsing);
    text.CopyProps(props);
}

// Button and list events arrive with a value that is either 1 or a mouse event; any other value,
// such as 0, is ignored by the handlers that ask here.
bool IsPress(intptr_t value)
{
    return value == 1 || AsGuiMouse(value) != nullptr;
}

// Reads the fill image from the list's prototype item. The result stays empty when the list has no
// prototype or when it is not a button.
CQorString ProtoFill(CGuiListBox& list)
{
    CQorString fill;
    if (CGuiButton* proto = list.GetProtoItem() != nullptr ? list.GetProtoItem()->AsButton() : nullptr)
        proto->GetBorder().GetProps().m_Fill.CopyToString(fill);
    return fill;
}

// Normal and highlight borders get the same image, so the picture does not change when the item is
// highlighted. An empty string is passed for rows that show no picture.
void SetButtonImages(CGuiButton& button, const CQorString& image)
{
    button.GetBorder().GetProps().SetFillImage(image.CStr());
    button.GetHilightBorder().GetProps().SetFillImage(image.CStr());
}
} // namespace

// Returns a reference, so a caller can set the counter as well as read it.
int32_t& CPanelPcStyles::ReminderCounter()
{
    return g_nStanceReminder;
}

// The polymorphed state is read once here and decides which handlers exist for the life of the
// panel. Loading the controls must come before Refresh, which reads the icon list's prototype and
// adds rows to the loaded lists.
CPanelPcStyles::CPanelPcStyles(CGuiManager* manager) : CGuiPanel(manager)
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    const bool polymorphed = player.IsPolymorphed();
    StartLoadFromLayout("kyv_stance");
    LoadControl(&m_ButtonInfo, "ButtonInfo", true);
    LoadControl(&m_ButtonRemap, "ButtonRemap", true);
    if (!polymorphed)
    {
        // Both events lead to the same handlers, which check the value themselves through IsPress.
        for (int32_t event : {5, 41})
        {
            m_ButtonInfo.SetEventHandler(event, this, &CPanelPcStyles::OnOpenLevelUp);
            m_ButtonRemap.SetEventHandler(event, this, &CPanelPcStyles::OnOpenRemap);
        }
        m_ButtonInfo.SetEventHandler(29, this, &CPanelPcStyles::OnFocus);
        m_ButtonRemap.SetEventHandler(29, this, &CPanelPcStyles::OnFocus);
    }
    else
    {
        // Polymorphed, the buttons fade to 0.3 and do nothing.
        for (CGuiButton* button : {&m_ButtonInfo, &m_ButtonRemap})
        {
            button->GetScheduler().AddAlphaFade(1.0f, 0.3f, 0.05f, 0.5f, 0.0f, 1);
            button->SetFlag(CGuiControl::kClickable, false);
        }
    }
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    CGuiPanelManager* panels = PanelsOfManager(manager);
    if (panels != nullptr && panels->m_bInGame != 0)
        m_ButtonBack.GetText().SetStrRef(kBackInGameStrRef);
    for (int32_t event : {5, 41})
        m_ButtonBack.SetEventHandler(event, this, &CPanelPcStyles::OnBack);
    m_ButtonBack.SetEventHandler(29, this, &CPanelPcStyles::OnFocus);
    LoadControl(&m_lName, "lName", true);
    LoadControl(&m_lLevel, "lLevel", true);
    LoadControl(&m_lSchool, "lSchool", true);
    LoadControl(&m_lPoints, "lPoints", true);
    LoadControl(&m_lAdvancementPoints, "lAdvancementPoints", true);
    LoadControl(&m_ListBoxDesc, "ListBoxDesc", true);
    LoadControl(&m_Llegend, "Llegend", true);
    LoadControl(&m_Lsta, "Lsta", true);
    LoadControl(&m_lsStanceIcons, "lsStanceIcons", true);
    LoadControl(&m_lsStanceNames, "lsStanceNames", true);
    LoadControl(&m_lsStanceSchools, "lsStanceSchools", true);
    LoadControl(&m_lsStanceLevels, "lsStanceLevels", true);
    AddEventHandler(25, this, &CPanelPcStyles::OnPassUp);
    AddEventHandler(13, this, &CPanelPcStyles::OnPassDown);
    AddEventHandler(46, this, &CPanelPcStyles::OnPassPageUp);
    AddEventHandler(47, this, &CPanelPcStyles::OnPassPageDown);
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelPcStyles::OnBack);
    for (int32_t i = 0; i < 4; ++i)
    {
        CGuiListBox* column = Columns(i);
        column->m_fRepeatInterval = 0.3f;
        column->m_fRepeatReset = 0.3f;
        column->SetVisible(true);
        column->SetListFlag(CGuiListBox::kKeepSelectedHilit, true);
        // The icons column (index 0) gets no level-up handler; the name, school and level columns
        // do, and none of them does while the player is polymorphed.
        if (i > 0 && !polymorphed)
            column->SetEventHandler(42, this, &CPanelPcStyles::OnOpenLevelUp);
    }
    EndLoadFromLayout();
    // Info does nothing while polymorphed, so the focus starts on Back instead.
    SetFocusControl(polymorphed ? &m_ButtonBack : &m_ButtonInfo, 0);
    Refresh();
}

CPanelPcStyles::~CPanelPcStyles()
{
    for (int32_t i = 0; i < 4; ++i)
        Columns(i)->ClearItems();
}

// Index 0 is the icons column, then names, schools and levels. The index is not checked, so
// callers must stay within 0 to 3.
CGuiListBox* CPanelPcStyles::Columns(int32_t index)
{
    CGuiListBox* columns[4] = {&m_lsStanceIcons, &m_lsStanceNames, &m_lsStanceSchools, &m_lsStanceLevels};
    return columns[index];
}

// Searches from slot 0 upward, so a style held by slots 2 and 5 answers 2 and its row shows that
// slot's digit.
int32_t CPanelPcStyles::SlotOf(int32_t styleId) const
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    for (int32_t slot = 0; slot < IStyleScreenPlayer::kQuickSlots; ++slot)
        if (player.GetQuickSlot(slot) == styleId)
            return slot;
    return -1;
}

void CPanelPcStyles::BuildStyleArray()
{
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    m_aStyles.clear();
    const int32_t count = player.GetStyleCount();
    for (int32_t i = 0; i < count; ++i)
    {
        CStyleDescriptor* style = player.GetStyle(i);
        if (stylescreens::IsStyleShown(player, style))
            m_aStyles.push_back(style);
    }
}

// Changes only the order of m_aStyles. The rows on screen no longer match the array until they are
// rebuilt, so this belongs inside Refresh, after the selection has been read.
void CPanelPcStyles::SortStyles()
{
    // By name, the smallest remaining name moved forward, so equal names keep their order.
    std::vector<CQorString> names;
    for (const CStyleDescriptor* style : m_aStyles)
        names.push_back(stylescreens::FetchText(style->m_nNameRef));
    for (size_t i = 0; i < m_aStyles.size(); ++i)
    {
        size_t smallest = i;
        // strcmp compares bytes, so capital and small letters sort apart. The names are swapped
        // together with the styles to keep both arrays on the same index.
        for (size_t j = i + 1; j < m_aStyles.size(); ++j)
            if (std::strcmp(names[j].CStr(), names[smallest].CStr()) < 0)
                smallest = j;
        if (smallest != i)
        {
            std::swap(m_aStyles[i], m_aStyles[smallest]);
            std::swap(names[i], names[smallest]);
        }
    }
    // Then the styles of quick slots 1-4 lead, in slot order.
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // Quick slot k pulls its style to row k, searching from row k on so that rows already placed
    // stay put. With A B C D by name, slot 0 holding C and slot 1 holding A, the first pass gives
    // C A B D and the second finds A already in place. If no style matches, row k keeps what it
    // had.
    for (size_t k = 0; k < 4 && k < m_aStyles.size(); ++k)
    {
        const int32_t id = player.GetQuickSlot(int32_t(k));
        for (size_t at = k; at < m_aStyles.size(); ++at)
        {
            if (m_aStyles[at]->m_nStyleId != id)
                continue;
            // Rotating instead of swapping moves the styles in between down by one and so keeps
            // their order by name.
            std::rotate(m_aStyles.begin() + ptrdiff_t(k), m_aStyles.begin() + ptrdiff_t(at),
                        m_aStyles.begin() + ptrdiff_t(at) + 1);
            break;
        }
    }
}

// The pulsing flag set on the Info button here is also what OnFocus reads to choose that button's
// help text.
void CPanelPcStyles::ShowPoints()
{
    const int32_t points = GetStyleScreenPlayer().GetStylePoints();
    m_lAdvancementPoints.GetText().SetText(CQorString(std::to_string(points).c_str()));
    const bool pulsing = points > 0;
    SetTextPulsing(m_lPoints.GetText(), pulsing);
    SetTextPulsing(m_lAdvancementPoints.GetText(), pulsing);
    m_ButtonInfo.GetText().SetStrRef(pulsing ? kInfoPointsStrRef : kInfoStrRef);
    SetTextPulsing(m_ButtonInfo.GetText(), pulsing);
}

// Valid because Refresh adds one name item per array entry in the same order. A selection below 0
// or past the end gives null.
CStyleDescriptor* CPanelPcStyles::GetSelectedStyle() const
{
    const int32_t row = m_lsStanceNames.GetSelection();
    if (row < 0 || size_t(row) >= m_aStyles.size())
        return nullptr;
    return m_aStyles[size_t(row)];
}

int32_t CPanelPcStyles::Refresh()
{
    // The style is remembered by id and not by row, because sorting may move it. This must happen
    // before the columns are cleared and the array is sorted. For example, a style in row 5 just
    // put on slot 0 moves to row 0 and stays selected; if nothing was selected, row 0 is chosen.
    const CStyleDescriptor* remembered = GetSelectedStyle();
    const int32_t rememberedId = remembered != nullptr ? remembered->m_nStyleId : -1;
    for (int32_t i = 0; i < 4; ++i)
        Columns(i)->ClearItems();
    // The set of styles is gathered only while the array is empty; later refreshes sort the same
    // set again.
    if (m_aStyles.empty())
        BuildStyleArray();
    SortStyles();
    ShowPoints();
    if (m_aStyles.empty())
        return 0;

    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    // Rows with a quick slot show the prototype's image behind their digit, and the other rows get
    // blank images.
    const CQorString digitImage = ProtoFill(m_lsStanceIcons);
    std::vector<CGuiControl*> icons;
    std::vector<CGuiControl*> names;
    std::vector<CGuiControl*> schools;
    std::vector<CGuiControl*> levels;
    int32_t select = 0;
    for (size_t row = 0; row < m_aStyles.size(); ++row)
    {
        const CStyleDescriptor& style = *m_aStyles[row];
        if (style.m_nStyleId == rememberedId)
            select = int32_t(row);
        const int32_t slot = SlotOf(style.m_nStyleId);

        auto* icon = stylescreens::MakeListItem<CGuiButton>(m_lsStanceIcons, kItemHeight);
        if (slot >= 0)
        {
            icon->GetText().SetText(stylescreens::SlotDigit(slot));
            icon->GetText().SetAlignment(kDigitAlignment);
            icon->GetText().SetColour(kDigitColour);
            SetButtonImages(*icon, digitImage);
        }
        else
        {
            icon->GetText().SetText(CQorString());
            SetButtonImages(*icon, CQorString());
        }

        auto* name = stylescreens::MakeListItem<CGuiIconTextLabel>(m_lsStanceNames, kItemHeight);
        name->GetText().SetStrRef(style.m_nNameRef);
        name->GetText().SetColour(slot >= 0 ? m_MappedColour : m_UnmappedColour);
        name->SetIconPair(style.m_sIconRef.CStr(), style.m_sIconRef.CStr(), 0);

        auto* school = stylescreens::MakeListItem<CGuiButton>(m_lsStanceSchools, kItemHeight);
        SetButtonImages(*school, player.GetSchoolImage(player.GetStyleSchool(style.m_nStyleId)));

        auto* level = stylescreens::MakeListItem<CGuiButton>(m_lsStanceLevels, kItemHeight);
        SetButtonImages(*level, stylescreens::PointsImage(style.m_nStyleLevel));

        // Each item reports its focus to OnFocus, whichever column it sits in, so any of the four
        // can lead the others.
        for (CGuiControl* item : {static_cast<CGuiControl*>(icon), static_cast<CGuiControl*>(name),
                                  static_cast<CGuiControl*>(school), static_cast<CGuiControl*>(level)})
            item->SetEventHandler(29, this, &CPanelPcStyles::OnFocus);
        icons.push_back(icon);
        names.push_back(name);
        schools.push_back(school);
        levels.push_back(level);
    }
    m_lsStanceIcons.AddControls(icons, true, false, false, false);
    m_lsStanceNames.AddControls(names, true, false, false, false);
    m_lsStanceSchools.AddControls(schools, true, false, false, false);
    m_lsStanceLevels.AddControls(levels, true, false, false, false);
    for (int32_t i = 0; i < m_lsStanceIcons.GetItemCount(); ++i)
        m_lsStanceIcons.GetItem(i)->SetVisible(true);
    // While the flag is set, an OnFocus raised by these selections returns before it touches the
    // other columns.
    m_bSyncing = 1;
    for (int32_t i = 0; i < 4; ++i)
        Columns(i)->SelectItem(select, false);
    m_bSyncing = 0;
    return int32_t(m_aStyles.size());
}

void CPanelPcStyles::AssignSelectedStyleToQuickSlot(int32_t slot)
{
    // The low 8 bits are taken before the range check: 256 becomes slot 0, while -1 becomes 255
    // and is refused.
    slot &= 0xFF;
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    CStyleDescriptor* style = GetSelectedStyle();
    if (player.Exists() && style != nullptr && slot < IStyleScreenPlayer::kQuickSlots)
    {
        const int32_t id = style->m_nStyleId;
        // If the slot being overwritten holds the current style, the current style must change
        // with it. This compares the slot's old content, so it has to run before SetQuickSlot.
        if (player.GetQuickSlot(slot) == player.GetCurrentStyleId())
        {
            // A real switch is started only in combat, with enough chi and without the blocking
            // status. If one of these fails, the new style is made current directly.
            if (player.IsInCombat() && player.HasChiForStyle(id, 1) && !player.HasStatus(kStancesNoSwitchStatus))
                player.StartStyleSwitch(id, 0, 1);
            else
                player.SetMapCurrent(id);
        }
        player.SetQuickSlot(slot, id);
    }
    else if (style == nullptr)
        QOR_WARNING("CPanelPcStyles::AssignSelectedStyleToQuickSlot(): no style at the selected row; nothing changes.");
    // Runs even when nothing was assigned; the rows are rebuilt and the selection is kept by style
    // id.
    Refresh();
    stylescreens::RefreshFloatStyle(PanelsOfManager(GetManager()), 1);
}

void CPanelPcStyles::OnOpenLevelUp(CGuiControl*, intptr_t value)
{
    if (!IsPress(value) || !GetStyleScreenPlayer().Exists())
        return;
    CStyleDescriptor* style = GetSelectedStyle();
    CGuiPanelManager* panels = PanelsOfManager(GetManager());
    if (style != nullptr && panels != nullptr)
        stylescreens::OpenStyleLevelUp(*panels, *style);
}

void CPanelPcStyles::OnOpenRemap(CGuiControl*, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOfManager(GetManager());
    if (IsPress(value) && panels != nullptr && GetStyleScreenPlayer().Exists())
        panels->NewPanel(kPanelStyleMap2);
}

// Closing is left to the tabs panel, which receives the control and value unchanged. If that panel
// is not found, nothing happens.
void CPanelPcStyles::OnBack(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOfManager(GetManager());
    if (auto* tabs = panels != nullptr ? panels->GetPanelAs<CPanelInGameTabs>(kPanelInGameTabs) : nullptr)
        tabs->OnClose(control, value);
}

// Events with value 0 are dropped. The icons column handles the move for the whole table, and
// OnFocus carries a newly focused icon row over to the other columns.
void CPanelPcStyles::PassToIcons(int32_t event, intptr_t value)
{
    if (value != 0)
        m_lsStanceIcons.HandleInputEvent(event, value);
}

void CPanelPcStyles::OnFocus(CGuiControl* control, intptr_t)
{
    CGuiPanelManager* panels = PanelsOfManager(GetManager());
    if (control == &m_ButtonInfo || control == &m_ButtonRemap || control == &m_ButtonBack)
    {
        if (panels == nullptr)
            return;
        if (control == &m_ButtonInfo)
            panels->SetHelpStrRef((m_ButtonInfo.GetText().GetProps().m_nFlags & kStancesTextPulsing) != 0 ? kHelpInfoPoints
                                                                                                     : kHelpInfo);
        else
            panels->SetHelpStrRef(control == &m_ButtonRemap ? kHelpRemap : kHelpBack);
        return;
    }
    // Stops the columns from answering one another without end. The buttons are handled above this
    // test, so their help text is set even during syncing.
    if (m_bSyncing != 0 || control == nullptr)
        return;
    // The four columns scroll and select together.
    CGuiListBox* owner = dynamic_cast<CGuiListBox*>(control->GetParent());
    if (owner == nullptr)
        return;
    // The item's id serves as the row number in the other columns, so ids must match row
    // positions.
    const int32_t row = control->GetId();
    m_bSyncing = 1;
    for (int32_t i = 0; i < 4; ++i)
    {
        CGuiListBox* column = Columns(i);
        if (column == owner)
            continue;
        // The scroll position is copied before the selection, so the other columns show the same
        // stretch of rows as the one that was focused.
        column->SetTopItem(owner->GetTopItem(), true);
        column->SelectItem(row, false);
    }
    m_bSyncing = 0;
}

void CPanelPcStyles::OnOpen()
{
    CGuiPanel::OnOpen();
    IStyleScreenPlayer& player = GetStyleScreenPlayer();
    if (player.GetStylePoints() <= 0 || player.IsPolymorphed())
        return;
    // Openings without points or while polymorphed have already returned and do not count. From 4
    // the counter goes 3, 2, 1, 0, so the fourth counted opening goes on to the reminder.
    if (--g_nStanceReminder > 0)
        return;
    CGuiPanelManager* panels = PanelsOfManager(GetManager());
    // Leaving here keeps the counter at 0 or below, so the next counted opening tries again at
    // once instead of waiting for four more.
    if (panels == nullptr || panels->IsPanelOpen(kPanelConfirmation))
        return;
    auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    if (box == nullptr)
        return;
    // A talk-table text as the format: only one integer conversion is taken, else it shows as it is.
    CQorString message;
    TlkFormat(message, stylescreens::FetchText(kReminderStrRef).CStr(), player.GetStylePoints());
    box->SetMessageText(message);
    box->SetSingleButton(1);
    g_nStanceReminder = kReminderEvery;
}

/*
 * Builds a grid of style buttons and icons from a rules table and writes the player's pick
 * straight into a custom character record that the panel merely points to. One vector of entries
 * sets the order for both control vectors, so an index means the same style in all three.
 * SetRecord has to supply the record before a choice or Done has any effect; until then the icons
 * show as unchosen. RefreshIcons redraws the marks and the state of Done from the record. Both
 * ways out, OnConfirmDone and OnBack, leave the model view and delete this panel before they turn
 * to the next one.
 */
#include "frontend/panelcustomstyle.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qordebug.h"
#include "combat/rules.h"
#include "frontend/panelcharselect.h"
#include "frontend/panelcustomstats.h"
#include "frontend/panelmodelview.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"

#include <string>
#include <utility>

namespace
{
constexpr float kDimmedAlpha = 0.3f;

// Null while the rules or their table manager do not exist. Both callers cope with that:
// BuildStyleEntries returns an empty list, and OnFocus falls back to the general help text.
const C2DA* StyleTable()
{
    return g_pRules && g_pRules->Get2DAManager() ? g_pRules->Get2DAManager()->GetTable(CPanelCustomStyle::kStyleTable)
                                                 : nullptr;
}
} // namespace

// The place in the returned list decides which numbered button and icon a style gets, while nRow
// keeps the table row. The two differ as soon as a row is skipped or a fixed style moves forward.
std::vector<CStyleEntry> BuildStyleEntries(const C2DA* styles)
{
    std::vector<CStyleEntry> entries;
    if (!styles)
        return entries;
    for (int32_t row = 0; row < styles->GetRowCount(); ++row)
    {
        const int32_t available = styles->GetIntOrZero(row, 11);
        if (available == 0)
            continue;
        CStyleEntry entry;
        entry.nRow = row;
        entry.nNameStrRef = styles->GetIntOrZero(row, 1);
        CQorString base;
        // Column 3 holds the base name of the icon, and one more letter picks the variant: a base
        // of "icon1" gives "icon1c" for chosen and "icon1d" for unchosen.
        styles->GetCellString(row, 3, base);
        entry.sChosenIcon = CQorString((std::string(base.CStr()) + "c").c_str());
        entry.sUnchosenIcon = CQorString((std::string(base.CStr()) + "d").c_str());
        entry.bFixed = available == 2 ? 1 : 0;
        entries.push_back(std::move(entry));
    }
    // The fixed styles lead, each swapped into the first place that holds an unfixed one.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // With U for unfixed and F for fixed, U1 U2 F1 becomes F1 U2 U1: the displaced entry goes
        // to the place the fixed one left, so the unfixed styles need not keep their table order.
        if (entries[i].bFixed)
            continue;
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (entries[j].bFixed)
            {
                std::swap(entries[i], entries[j]);
                break;
            }
    }
    return entries;
}

CPanelCustomStyle::CPanelCustomStyle(CGuiManager* manager) : CGuiPanel(manager)
{
    // Has to come before the control loop below, which makes one button and one icon per entry.
    m_aEntries = BuildStyleEntries(StyleTable());

    StartLoadFromLayout("kyv_char_style");
    LoadControl(&m_ButtonDone, "ButtonDone", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    LoadControl(&m_ButtonHelp, "ButtonHelp", true);
    LoadControl(&m_LabelTitle, "TitleLabel", true);
    LoadControl(&m_lbDesc, "lbDesc", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonDone.SetEventHandler(event, this, &CPanelCustomStyle::OnDone);
        m_ButtonBack.SetEventHandler(event, this, &CPanelCustomStyle::OnBack);
        m_ButtonHelp.SetEventHandler(event, this, &CPanelCustomStyle::OnHelp);
    }
    for (CGuiButton* button : {&m_ButtonDone, &m_ButtonBack, &m_ButtonHelp})
        button->SetEventHandler(29, this, &CPanelCustomStyle::OnFocus);
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelCustomStyle::OnBack);
    AddEventHandler(26, this, &CPanelCustomStyle::OnScrollUp);
    AddEventHandler(14, this, &CPanelCustomStyle::OnScrollDown);
    AddEventHandler(46, this, &CPanelCustomStyle::OnPageUp);
    AddEventHandler(47, this, &CPanelCustomStyle::OnPageDown);

    for (size_t i = 0; i < m_aEntries.size(); ++i)
    {
        auto button = std::make_unique<CGuiButton>();
        auto icon = std::make_unique<CGuiLabel>();
        // The layout counts its controls from 1, the vectors from 0: entry 0 loads "bStyle1" and
        // "lStyleIcon1".
        const std::string number = std::to_string(i + 1);
        LoadControl(button.get(), ("bStyle" + number).c_str(), true);
        LoadControl(icon.get(), ("lStyleIcon" + number).c_str(), true);
        for (int32_t event : {5, 42})
            button->SetEventHandler(event, this, &CPanelCustomStyle::OnChoose);
        // Event 41 on the button goes to OnStyleClick, which moves the focus and chooses nothing;
        // the same event on the icon goes to OnChoose and does both.
        button->SetEventHandler(41, this, &CPanelCustomStyle::OnStyleClick);
        button->SetEventHandler(29, this, &CPanelCustomStyle::OnFocus);
        button->SetEventHandler(30, this, &CPanelCustomStyle::OnNothing);
        icon->SetEventHandler(41, this, &CPanelCustomStyle::OnChoose);
        // Hovering must not move the focus, because OnChoose takes the style from the focused
        // button.
        button->SetFlag(CGuiControl::kFocusOnHover, false);
        button->SetFlag(CGuiControl::kFocusOnClick | CGuiControl::kClickable, true);
        icon->SetFlag(CGuiControl::kClickable, true);
        icon->SetFlag(CGuiControl::kPointerTransparent, false);
        button->GetText().SetStrRef(m_aEntries[i].nNameStrRef);
        // The entry's place plus one: 0 stays "no entry".
        button->m_nUserValue = intptr_t(i + 1);
        // The controls live on the heap, so their addresses stay valid for the panel and for
        // EntryOf when the vectors grow or are moved.
        m_aButtons.push_back(std::move(button));
        m_aIcons.push_back(std::move(icon));
    }
    RefreshIcons();
    EndLoadFromLayout();
    if (!m_aButtons.empty())
        SetFocusControl(m_aButtons.front().get(), 0);
    JoinModelView(this);
}

CPanelCustomStyle::~CPanelCustomStyle()
{
    LeaveModelView(this);
    // The description label is a member declared after the list: the list lets go of it first.
    m_lbDesc.ClearItems();
    // The buttons and icons are members and die before the CGuiPanel base does, so the panel has
    // to drop its pointers to them here.
    for (auto& button : m_aButtons)
        ForgetControl(button.get());
    for (auto& icon : m_aIcons)
        ForgetControl(icon.get());
}

void CPanelCustomStyle::SetExtent(const CGuiRect& rect)
{
    CGuiPanel::SetExtent(rect);
    PlaceModelView(this);
}

// The first fixed entry goes into nStyleA and a second one into nStyleB; further ones are marked
// but not stored. With a single fixed style nStyleB keeps what the record held, so an earlier pick
// shows again. A null record detaches the panel and clears the choice marks.
void CPanelCustomStyle::SetRecord(CCustomCharacter* record)
{
    m_pCustom = record;
    if (record)
    {
        int32_t fixedSeen = 0;
        for (const CStyleEntry& entry : m_aEntries)
        {
            if (!entry.bFixed)
                continue;
            if (fixedSeen == 0)
                record->nStyleA = entry.nRow;
            else if (fixedSeen == 1)
                record->nStyleB = entry.nRow;
            ++fixedSeen;
        }
    }
    RefreshIcons();
}

// A negative nStyleB means that no second style is chosen. OnDone checks this itself, since the
// dimming in RefreshIcons changes just the look of the button.
bool CPanelCustomStyle::DoneAvailable() const
{
    return m_pCustom && m_pCustom->nStyleB >= 0;
}

// Has to run after each change of the record or its styles. The constructor calls it while
// m_pCustom is still null, which draws all icons unchosen and Done dimmed.
void CPanelCustomStyle::RefreshIcons()
{
    for (size_t i = 0; i < m_aEntries.size() && i < m_aIcons.size(); ++i)
    {
        const CStyleEntry& entry = m_aEntries[i];
        const bool chosen =
            m_pCustom && (entry.bFixed || entry.nRow == m_pCustom->nStyleA || entry.nRow == m_pCustom->nStyleB);
        m_aIcons[i]->GetBorder().GetProps().SetFillImage((chosen ? entry.sChosenIcon : entry.sUnchosenIcon).CStr());
    }
    const float alpha = DoneAvailable() ? 1.0f : kDimmedAlpha;
    m_ButtonDone.GetBorder().GetProps().m_fAlpha = alpha;
    m_ButtonDone.GetText().SetAlpha(alpha);
}

// A strRef of 0 stands for "no description" and shows the general help text; OnHelp relies on
// this.
void CPanelCustomStyle::SetDescription(int32_t strRef)
{
    m_lbDesc.ShowSingleLabel(
        m_DescLabel, [&](CGuiText& text) { text.SetStrRef(strRef != 0 ? strRef : kHelpStrRef); },
        "Desc listbox proto item is not a label");
}

void CPanelCustomStyle::ShowMessage(int32_t strRef)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(strRef);
        }
}

const CStyleEntry* CPanelCustomStyle::EntryOf(const CGuiControl* button) const
{
    if (!button)
        return nullptr;
    // The pointer is compared with the panel's own buttons first, so m_nUserValue is read just
    // where the constructor set it. A value of 3 then gives entry 2.
    for (const auto& own : m_aButtons)
        if (own.get() == button)
        {
            const intptr_t index = button->m_nUserValue - 1;
            return index >= 0 && size_t(index) < m_aEntries.size() ? &m_aEntries[size_t(index)] : nullptr;
        }
    return nullptr;
}

void CPanelCustomStyle::OnChoose(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value) || !m_pCustom)
        return;
    // An icon press is turned into a press on its button: the icon is found by its id, and the
    // button at the same index gets the focus. This must happen before EntryOf reads the focus
    // below.
    if (control && control->AsLabel())
    {
        size_t index = m_aIcons.size();
        for (size_t i = 0; i < m_aIcons.size(); ++i)
            if (m_aIcons[i]->GetId() == control->GetId())
            {
                index = i;
                break;
            }
        if (index == m_aIcons.size())
        {
            QOR_WARNING("Couldn't find index of selected label in style icon list!\n");
            return;
        }
        SetFocusControl(m_aButtons[index].get(), 0);
    }
    const CStyleEntry* entry = EntryOf(GetFocusControl());
    if (!entry)
        return;
    // A fixed style cannot be picked or dropped; the player gets a message and the record stays as
    // it is.
    if (entry->bFixed)
    {
        ShowMessage(kFixedStyleStrRef);
        return;
    }
    // A new pick replaces the previous one, and nStyleA is left alone.
    m_pCustom->nStyleB = entry->nRow;
    RefreshIcons();
}

void CPanelCustomStyle::OnStyleClick(CGuiControl* control, intptr_t value)
{
    SetFocusControl(control, 1);
}

void CPanelCustomStyle::OnFocus(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (control == &m_ButtonDone)
    {
        // The text is chosen when Done gains the focus and depends on whether a second style is
        // set at that moment.
        if (panels)
            panels->SetHelpStrRef(DoneAvailable() ? 130102 : 130103);
        return;
    }
    if (control == &m_ButtonBack || control == &m_ButtonHelp)
    {
        if (panels)
            panels->SetHelpStrRef(control == &m_ButtonBack ? 130059 : 130104);
        return;
    }
    if (const CStyleEntry* entry = EntryOf(control))
    {
        // The description comes from column 2 of the entry's table row, not from its place in the
        // grid. A missing table gives 0 and so the general help text.
        const C2DA* styles = StyleTable();
        SetDescription(styles ? styles->GetIntOrZero(entry->nRow, 2) : 0);
    }
}

void CPanelCustomStyle::OnHelp(CGuiControl* control, intptr_t value)
{
    if (IsGuiPress(value))
        SetDescription(0);
}

// Passes the scroll on to the description list as a single step, whether the value is 1 or 3.
// OnScrollDown does the same for the negative values.
void CPanelCustomStyle::OnScrollUp(CGuiControl* control, intptr_t value)
{
    if (value == 1 || value == 3)
        m_lbDesc.HandleInputEvent(25, 1);
}

void CPanelCustomStyle::OnScrollDown(CGuiControl* control, intptr_t value)
{
    if (value == -1 || value == -3)
        m_lbDesc.HandleInputEvent(13, 1);
}

// The page keys stay with the description, whatever has the focus.
void CPanelCustomStyle::OnPageUp(CGuiControl* control, intptr_t value)
{
    m_lbDesc.HandleInputEvent(46, value);
    StopEvent();
}

void CPanelCustomStyle::OnPageDown(CGuiControl* control, intptr_t value)
{
    m_lbDesc.HandleInputEvent(47, value);
    StopEvent();
}

void CPanelCustomStyle::OnDone(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value) || !DoneAvailable())
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
        return;
    // Nothing closes yet: the panel goes on in OnConfirmDone once the question is answered.
    box->Ask(kConfirmStrRef, this, &CPanelCustomStyle::OnConfirmDone);
}

void CPanelCustomStyle::OnConfirmDone(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The manager is kept in a local because the panel must not be used after its own DeletePanel
    // call below.
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    panels->DeletePanel(kPanelConfirmation);
    LeaveModelView(this);
    panels->DeletePanel(kPanelCustomStyle);
    // This panel is closing from here on; the character select panel asks for the name.
    if (auto* select = panels->GetPanelAs<CPanelCharSelect>(kPanelCharacterSelect))
    {
        select->ReselectCurrent();
        select->Accept();
    }
}

void CPanelCustomStyle::OnBack(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The pointer is copied out before the panel is deleted, since the stats panel needs the same
    // record afterwards. Both styles go back to -1, so coming here again starts without a pick.
    CCustomCharacter* record = m_pCustom;
    if (record)
        record->nStyleA = record->nStyleB = -1;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    LeaveModelView(this);
    panels->DeletePanel(kPanelCustomStyle);
    // This panel is closing from here on.
    if (auto* stats = panels->NewPanelAs<CPanelCustomStats>(kPanelCustomStats))
        stats->SetRecord(record);
}

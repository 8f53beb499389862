/*
 * Turns the saved ring of message records into list rows, each keeping only its slot number, so
 * that the focus and replay handlers read the record again when they need it. Focusing a row
 * recolours it and shows on the hear button whether the line has a voice; hearing plays the voice
 * of the selected row. One bank handle and one cue hold the current voice, released before another
 * starts and when the panel goes. Opening stores the log in the manager's holder, and going back
 * closes it from there.
 */
#include "screens/panelmessages.h"

#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"

#include <cctype>

namespace
{
constexpr int32_t kLogHelpHear = 130070;
constexpr int32_t kLogHelpBack = 130071;
constexpr int32_t kLogHelpOther = 130072;
// The hear button is at least as wide as its caption and this margin.
constexpr int32_t kLogHearMargin = 14;
constexpr CGuiColour kLogNarrationColour{0.5f, 0.5f, 0.91f};
constexpr CGuiColour kLogSpokenColour{0.91f, 0.91f, 0.91f};

// Values 0 and -1 are no press; everything else is, so 1 and -2 both pass.
bool IsLogPress(intptr_t value)
{
    return value >= 1 || value <= -2;
}

void SetLogCaptionAlpha(CGuiButton& button, float alpha)
{
    button.GetText().SetAlpha(alpha);
}
} // namespace

CPanelMessages* OpenMessageLog(CGuiPanelManager* panels)
{
    if (!panels)
        return nullptr;
    auto* log = new CPanelMessages(panels);
    // OnBack closes the log through this holder and does nothing when it is empty, so a log added
    // without it would ignore the back button.
    panels->SetHolder(CGuiPanelManager::kHolderMessageLog, log);
    panels->AddPanel(log, CGuiManager::kModal, true);
    return log;
}

bool CPanelMessages::IsSafeVoiceBankName(const CQorString& name)
{
    const char* text = name.CStr();
    size_t length = 0;
    for (; text[length] != '\0'; ++length)
    {
        // The cast matters: isalnum is undefined for a negative char, which a byte above 127 can
        // be.
        const unsigned char c = static_cast<unsigned char>(text[length]);
        if (!std::isalnum(c) && c != '_')
            return false;
    }
    // An empty name fails here, and so does one of 17 characters even if each of them is allowed.
    return length > 0 && length <= 16;
}

CPanelMessages::CPanelMessages(CGuiManager* manager) : CGuiPanel(manager)
{
    IJournalWorld& world = GetJournalWorld();
    // Read before any row is made, because MakeMessageRow picks the speaker's and the line's text
    // by it.
    m_nGender = world.GetPlayerGender();
    StartLoadFromLayout("kyv_message");
    LoadControl(&m_ButtonHear, "ButtonHear", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    // A caption 120 wide needs 134; a button of 100 grows to that, with its left edge kept, while
    // one of 150 stays as the layout made it.
    const int32_t caption = m_ButtonHear.GetText().GetTextWidth(1) + kLogHearMargin;
    if (caption > m_ButtonHear.GetExtent().width)
    {
        CGuiRect r = m_ButtonHear.GetExtent();
        r.width = caption;
        m_ButtonHear.SetExtent(r);
    }
    m_ButtonHear.SetEventHandler(5, this, &CPanelMessages::OnHear);
    m_ButtonHear.SetEventHandler(41, this, &CPanelMessages::OnHear);
    m_ButtonBack.SetEventHandler(5, this, &CPanelMessages::OnBack);
    m_ButtonBack.SetEventHandler(41, this, &CPanelMessages::OnBack);
    for (CGuiButton* button : {&m_ButtonHear, &m_ButtonBack})
    {
        button->SetEventHandler(29, this, &CPanelMessages::OnButtonFocused);
        button->SetEventHandler(30, this, &CPanelMessages::OnButtonUnfocused);
    }
    AddEventHandler(6, this, &CPanelMessages::OnBack);
    AddEventHandler(37, this, &CPanelMessages::OnBack);
    AddEventHandler(25, this, &CPanelMessages::OnListUp);
    AddEventHandler(13, this, &CPanelMessages::OnListDown);
    AddEventHandler(46, this, &CPanelMessages::OnListEvent46);
    AddEventHandler(47, this, &CPanelMessages::OnListEvent47);
    m_List.SetVisible(true);
    m_List.SetListFlag(CGuiListBox::kKeepSelectedHilit, true);
    if (CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr)
        panels->NewPanel(kPanelHelpBar);
    LoadControl(&m_Title, "LabelTitle", true);
    LoadControl(&m_List, "lsChoices", true);
    EndLoadFromLayout();
    SetFocusControl(&m_ButtonHear, 0);

    // A focused row takes the prototype's own text colour; without a prototype button
    // m_FocusColour keeps its initial value.
    if (CGuiButton* proto = m_List.GetProtoItem() ? m_List.GetProtoItem()->AsButton() : nullptr)
        m_FocusColour = proto->GetText().GetProps().m_Colour;

    // The log is saved data: its start and count are read within its slots.
    int32_t count = world.GetMessageCount();
    count = count < 0 ? 0 : (count > kMessageLogSlots ? kMessageLogSlots : count);
    // In C++ the remainder of a negative number is negative or zero, so the slot count is added
    // and the remainder taken again: a start of -1 becomes the last slot.
    const int32_t start =
        ((world.GetMessageStart() % kMessageLogSlots) + kMessageLogSlots) % kMessageLogSlots;
    std::vector<CGuiControl*> rows;
    // Walks the ring from the oldest record, wrapping past the last slot. A slot that can't be
    // read gives no row, so a row's index may differ from its offset in the ring.
    for (int32_t i = 0; i < count; ++i)
        if (CGuiButton* row = MakeMessageRow((start + i) % kMessageLogSlots))
            rows.push_back(row);
    m_List.AddControls(rows, true, false, true, false);
    m_List.SelectItem(m_List.GetItemCount() - 1, false);
    SetExtent(GetExtent());
}

CPanelMessages::~CPanelMessages()
{
    // A voice still held would otherwise outlive the panel that keeps its handle and cue.
    GetJournalWorld().ReleaseVoice(m_pVoiceBank, m_VoiceCue);
}

CGuiColour CPanelMessages::RowColour(const CMessageLogRecord& record) const
{
    // Both parts must be missing: a speaker with plain text but no string reference still counts
    // as a speaker.
    const bool noSpeaker = record.m_Speaker.m_nStrRef == -1 && record.m_Speaker.m_sText.IsEmpty();
    return noSpeaker ? kLogNarrationColour : kLogSpokenColour;
}

CGuiButton* CPanelMessages::MakeMessageRow(int32_t slot)
{
    IJournalWorld& world = GetJournalWorld();
    CMessageLogRecord record;
    if (!world.GetMessage(slot, record))
        return nullptr;
    const CQorString speaker = record.m_Speaker.GetText(m_nGender);
    const CQorString line = world.ExpandTokens(record.m_Line.GetText(m_nGender));
    auto* row = new CGuiButton();
    // The scroll bar's width is left out so that text wraps beside it rather than under it.
    const int32_t width = m_List.GetExtent().width - m_List.GetScrollBar().GetExtent().width;
    CGuiButton* proto = m_List.GetProtoItem() ? m_List.GetProtoItem()->AsButton() : nullptr;
    const CGuiRect rect{0, 0, width, proto ? proto->GetExtent().height : 22};
    if (proto)
        row->Initialize(rect, *proto);
    else
        row->SetExtent(rect);
    const bool noSpeaker = record.m_Speaker.m_nStrRef == -1 && record.m_Speaker.m_sText.IsEmpty();
    row->GetText().SetText(noSpeaker ? line : speaker + CQorString(": ") + line);
    row->GetText().SetColour(RowColour(record));
    // The prototype's height is only a start: the row is made as tall as its text wrapped at this
    // width, so the text has to be set first.
    row->SetExtent({0, 0, width, row->GetText().GetTextHeight(width)});
    // The link from row back to record: RecordOf and GetRowRecord both read the slot from here.
    row->m_nUserValue = slot;
    row->SetEventHandler(5, this, &CPanelMessages::OnHear);
    row->SetEventHandler(42, this, &CPanelMessages::OnHear);
    row->SetEventHandler(29, this, &CPanelMessages::OnRowFocused);
    row->SetEventHandler(30, this, &CPanelMessages::OnRowUnfocused);
    return row;
}

int32_t CPanelMessages::GetRowRecord(int32_t row) const
{
    CGuiControl* item = m_List.GetItem(row);
    return item ? int32_t(item->m_nUserValue) : -1;
}

bool CPanelMessages::RecordOf(CGuiControl* row, CMessageLogRecord& out) const
{
    return row && GetJournalWorld().GetMessage(int32_t(row->m_nUserValue), out);
}

void CPanelMessages::OnRowFocused(CGuiControl* control, intptr_t)
{
    CMessageLogRecord record;
    if (!RecordOf(control, record))
        return;
    if (CGuiButton* row = control->AsButton())
        row->GetText().SetColour(m_FocusColour);
    // Uses the same two conditions as OnHear, bank name and entry number, so the caption is bright
    // just when a press would ask for a voice. Only the caption dims; the button keeps its
    // handlers, and OnHear checks for itself.
    const bool voiced = IsSafeVoiceBankName(CQorString(record.m_VoiceBank.CStr())) &&
                        !record.m_Line.GetEntryNumberText(m_nGender).IsEmpty();
    SetLogCaptionAlpha(m_ButtonHear, voiced ? 1.0f : 0.3f);
}

void CPanelMessages::OnRowUnfocused(CGuiControl* control, intptr_t)
{
    CMessageLogRecord record;
    if (!RecordOf(control, record))
        return;
    if (CGuiButton* row = control->AsButton())
        row->GetText().SetColour(RowColour(record));
}

void CPanelMessages::OnHear(CGuiControl*, intptr_t value)
{
    if (!IsLogPress(value))
        return;
    CMessageLogRecord record;
    // Reads the list's selection, not the control that sent the event, since the hear button and
    // the rows share this handler.
    if (!RecordOf(m_List.GetSelectedItem(), record))
        return;
    // A name that could leave the voice folder is no voice at all.
    const CQorString bank(record.m_VoiceBank.CStr());
    if (!IsSafeVoiceBankName(bank))
        return;
    IJournalWorld& world = GetJournalWorld();
    // Comes after the bank check, so a line with an unusable bank leaves the current voice alone,
    // while one with a good bank but no entry number releases it and starts nothing.
    world.ReleaseVoice(m_pVoiceBank, m_VoiceCue);
    const CQorString entry = record.m_Line.GetEntryNumberText(m_nGender);
    if (!entry.IsEmpty())
        world.PlayVoice(bank, entry, m_pVoiceBank, m_VoiceCue);
}

void CPanelMessages::OnBack(CGuiControl*, intptr_t value)
{
    if (!IsLogPress(value))
        return;
    StopEvent();
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels || !panels->GetHolder(CGuiPanelManager::kHolderMessageLog))
        return;
    // The pointer is taken out of the holder before the log is closed, so the close works on the
    // released pointer.
    CGuiPanel* log = panels->ReleaseHolder(CGuiPanelManager::kHolderMessageLog);
    log->Close(false);
}

void CPanelMessages::OnButtonFocused(CGuiControl* control, intptr_t)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    if (control == &m_ButtonHear)
        panels->SetHelpStrRef(kLogHelpHear);
    else if (control == &m_ButtonBack)
        panels->SetHelpStrRef(kLogHelpBack);
    else
        panels->SetHelpStrRef(kLogHelpOther);
}

void CPanelMessages::OnButtonUnfocused(CGuiControl*, intptr_t)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(kLogHelpOther);
}

void CPanelMessages::OnListUp(CGuiControl*, intptr_t value)
{
    // With the focus on the list, the list gets the event itself; passing it on as well would
    // handle one press twice.
    if (GetFocusControl() != &m_List)
        m_List.HandleInputEvent(25, value);
}

void CPanelMessages::OnListDown(CGuiControl*, intptr_t value)
{
    if (GetFocusControl() != &m_List)
        m_List.HandleInputEvent(13, value);
}

// Unlike up and down, events 46 and 47 are stopped here and handed to the list whatever has the
// focus.
void CPanelMessages::OnListEvent46(CGuiControl*, intptr_t value)
{
    StopEvent();
    m_List.HandleInputEvent(46, value);
}

void CPanelMessages::OnListEvent47(CGuiControl*, intptr_t value)
{
    StopEvent();
    m_List.HandleInputEvent(47, value);
}

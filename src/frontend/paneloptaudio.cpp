/*
 * Runs the audio option page as two parallel list boxes, one with the row labels and one with four
 * sliders and an on/off label, tied together by the row index. Arrow, key and drag events on a
 * volume row end in ApplyVolume, which changes the sound at once, while the options held by the
 * host stay as they were until OnAccept. OnCancel can therefore compare the controls with those
 * options to decide whether to ask before closing, and OnDiscardConfirmed takes the old volumes
 * from them. The row labels draw their number from one shared text token, so the token must be set
 * before a label's string.
 */
#include "frontend/paneloptaudio.h"

#include "base/qorbase.h"
#include "base/qorstring.h"
#include "base/qortlktable.h"
#include "base/settingsserializer.h"
#include "frontend/frontendhost.h"
#include "frontend/paneloptions.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "gui/guislider.h"

#include <string>

// The order of the rows is shared with AudioLiveVolume, the channel list in ApplyVolume and the
// arguments of SetOptionVolumes in OnAccept: effects, music, movie, voice, then the switch. Moving
// a row here means moving it in those places too.
const CPanelOptAudio::RowInfo CPanelOptAudio::kRows[kRowCount] = {
    {135, 139}, {136, 140}, {137, 141}, {138, 142}, {130047, 130051},
};

namespace
{

constexpr int32_t kAudioAcceptDescStrRef = 130114;
constexpr int32_t kAudioCancelDescStrRef = 130095;
constexpr int32_t kAudioDefaultDescStrRef = 130115;
constexpr int32_t kAudioTickSound = 12;

// Reads the volume of a row from the options, not from its slider. Row 3 falls to the default
// case, as would a number outside 0 to 3, so callers pass slider rows only.
int32_t AudioLiveVolume(const COptionSettings& options, int32_t row)
{
    switch (row)
    {
    case 0:
        return options.nEffectsVolume;
    case 1:
        return options.nMusicVolume;
    case 2:
        return options.nMovieVolume;
    default:
        return options.nVoiceVolume;
    }
}

// Token 0 is global to the string table, so it holds the value of one row at a time and is
// overwritten by the next. Without a string table the call does nothing.
void AudioSetValueToken(int32_t value)
{
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->SetCustomToken(0, CQorString(std::to_string(value).c_str()));
}

} // namespace

CPanelOptAudio::CPanelOptAudio(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("kyv_opt_audio");
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_ListBoxLabels, "ListBoxLabels", true);
    LoadControl(&m_ListBoxSliders, "ListBoxSliders", true);
    LoadControl(&m_LabelDesc, "LabelDesc", true);
    LoadControl(&m_LabelLegend, "LabelLegend", true);
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_ArrowLeft, "ArrowLeft", true);
    LoadControl(&m_ArrowRight, "ArrowRight", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelOptAudio::OnAccept);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelOptAudio::OnCancel);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelOptAudio::OnDefault);
    }
    AddEventHandler(6, this, &CPanelOptAudio::OnCancel);
    AddEventHandler(37, this, &CPanelOptAudio::OnCancel);
    m_ArrowLeft.SetEventHandler(0, this, &CPanelOptAudio::OnStepLeft);
    m_ArrowRight.SetEventHandler(0, this, &CPanelOptAudio::OnStepRight);
    AddEventHandler(18, this, &CPanelOptAudio::OnStepLeft);
    AddEventHandler(22, this, &CPanelOptAudio::OnStepRight);
    AddEventHandler(25, this, &CPanelOptAudio::OnWrapUp);
    AddEventHandler(13, this, &CPanelOptAudio::OnWrapDown);
    for (CGuiControl* control :
         {static_cast<CGuiControl*>(&m_ButtonAccept), static_cast<CGuiControl*>(&m_ButtonCancel),
          static_cast<CGuiControl*>(&m_ButtonDefault), static_cast<CGuiControl*>(&m_ArrowLeft),
          static_cast<CGuiControl*>(&m_ArrowRight)})
        control->SetEventHandler(29, this, &CPanelOptAudio::OnFocus);
    EndLoadFromLayout();

    CPanelOptions::PrepareArrow(m_ArrowLeft);
    CPanelOptions::PrepareArrow(m_ArrowRight);
    m_ListBoxLabels.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);

    CFrontEndHost& host = GetFrontEndHost();
    // A copy of the options as the page opens; the sliders start from it.
    const COptionSettings options = host.GetOptionSettings();
    // The two vectors are filled in step, one entry each per row, so that an index means the same
    // row in both lists. GetSlider, RefreshRowLabel and OnFocus depend on this.
    std::vector<CGuiControl*> labels;
    std::vector<CGuiControl*> values;
    for (int32_t row = 0; row < kRowCount; ++row)
    {
        CGuiControl* value = nullptr;
        if (row < kSliderRows)
        {
            const int32_t volume = AudioLiveVolume(options, row);
            AudioSetValueToken(volume);
            CGuiSlider* slider = CPanelOptions::MakeValueSlider(m_ListBoxSliders);
            slider->SetMaxValue(100);
            slider->SetValue(volume);
            slider->SetEventHandler(45, this, &CPanelOptAudio::OnSliderMoved);
            value = slider;
        }
        else
        {
            CGuiLabel* label = CPanelOptions::MakeValueLabel(m_ListBoxSliders);
            label->GetText().SetStrRef(host.IsEnviroFX() ? kOnStrRef : kOffStrRef);
            label->GetText().SetAlignment(18);
            value = label;
        }
        // The label is fetched after the token holds the row's value.
        CGuiHilightLabel* label = CPanelOptions::MakeRowLabel(m_ListBoxLabels, kRows[row].labelStrRef);
        // Label and value both carry the row number, which is how OnFocus and OnSliderMoved find
        // the row from the control that sent the event.
        label->m_nUserValue = row;
        value->m_nUserValue = row;
        label->SetEventHandler(29, this, &CPanelOptAudio::OnFocus);
        value->SetEventHandler(29, this, &CPanelOptAudio::OnFocus);
        labels.push_back(label);
        values.push_back(value);
    }
    m_ListBoxLabels.AddControls(labels, true, false, false, false);
    m_ListBoxSliders.AddControls(values, true, false, false, false);
    m_ListBoxLabels.SelectItem(0, false);
    // Step acts only while a list box has the focus, so the page starts with the focus on the
    // labels.
    SetFocusControl(&m_ListBoxLabels, 0);
}

// Defined here because the header only forward-declares CGuiHostToken, and the unique_ptr needs
// the full type to delete it. The reset gives the pause token up before the member controls are
// destroyed.
CPanelOptAudio::~CPanelOptAudio()
{
    m_pPause.reset();
}

CGuiSlider* CPanelOptAudio::GetSlider(int32_t row) const
{
    CGuiControl* item = row >= 0 && row < kSliderRows ? m_ListBoxSliders.GetItem(row) : nullptr;
    return item ? item->AsSlider() : nullptr;
}

CGuiLabel* CPanelOptAudio::GetSwitchLabel() const
{
    CGuiControl* item = m_ListBoxSliders.GetItem(kSwitchRow);
    return item ? item->AsLabel() : nullptr;
}

// The switch has no flag of its own: its state is the string its label shows. Only kOnStrRef
// counts as on, and a missing label reads as off.
bool CPanelOptAudio::IsSwitchOn() const
{
    CGuiLabel* label = GetSwitchLabel();
    return label && label->GetText().GetProps().m_nStrRef == kOnStrRef;
}

bool CPanelOptAudio::FocusIsList() const
{
    return m_pFocusControl && m_pFocusControl->AsListBox();
}

void CPanelOptAudio::RefreshRowLabel(int32_t row, int32_t value)
{
    AudioSetValueToken(value);
    // The string number is the same as before; it is set again after the token so that the text is
    // made anew with the new value.
    if (CGuiControl* item = m_ListBoxLabels.GetItem(row))
        if (CGuiLabel* label = item->AsLabel())
            label->GetText().SetStrRef(kRows[row].labelStrRef);
}

// Turns the slider's 0 to 100 into a factor, so 80 becomes 0.8. The row indexes kChannels without
// a check and must be 0 to 3; SetRowValue and OnSliderMoved both make sure of that first.
void CPanelOptAudio::ApplyVolume(int32_t row, int32_t value)
{
    CFrontEndHost& host = GetFrontEndHost();
    const float volume = float(value) * 0.01f;
    // Row 2, the movie volume, maps to the slider channel, so while the page is open it is heard
    // through the tick alone.
    static constexpr int32_t kChannels[kSliderRows] = {
        CFrontEndHost::kSoundEffects, CFrontEndHost::kSoundMusic, CFrontEndHost::kSoundSlider,
        CFrontEndHost::kSoundDialog};
    host.SetSoundVolume(kChannels[row], volume);
    // The slider tick plays at the volume just chosen.
    host.SetSoundVolume(CFrontEndHost::kSoundSlider, volume);
}

void CPanelOptAudio::SetRowValue(int32_t row, int32_t target, bool tick)
{
    CGuiSlider* slider = GetSlider(row);
    if (!slider)
        return;
    slider->SetValue(target);
    // The value is read back from the slider, so that the label and the sound follow what the
    // slider really holds and not the requested target.
    const int32_t value = slider->GetValue();
    RefreshRowLabel(row, value);
    ApplyVolume(row, value);
    if (tick)
        if (CGuiManager* manager = GetManager())
            manager->PlaySound(kAudioTickSound);
}

// Common path of the arrows and the step keys. The values 1 and -1 or a mouse event count as a
// press, 3 and -3 as a repeat of a held input, and other values are dropped. The row comes from
// the label list's selection, not from the control that sent the event.
void CPanelOptAudio::Step(int32_t delta, intptr_t value)
{
    if (!FocusIsList())
        return;
    const bool press = value == 1 || value == -1 || AsGuiMouse(value) != nullptr;
    const bool repeat = value == 3 || value == -3;
    if (!press && !repeat)
        return;
    const int32_t row = m_ListBoxLabels.GetSelection();
    if (row == kSwitchRow)
    {
        // Either direction flips the switch, so delta plays no part. Repeats are ignored here,
        // otherwise a held key would keep flipping it.
        if (press)
            if (CGuiLabel* label = GetSwitchLabel())
                label->GetText().SetStrRef(IsSwitchOn() ? kOffStrRef : kOnStrRef);
        return;
    }
    CGuiSlider* slider = GetSlider(row);
    if (!slider)
        return;
    if (repeat)
    {
        // Held, the slider moves on every sixth repeat.
        int32_t& count = delta < 0 ? CPanelOptions::s_nAudioLeftRepeats : CPanelOptions::s_nAudioRightRepeats;
        // Five repeats are only counted; the sixth finds the count at 5, resets it to 0 and moves
        // the slider by one. Left and right count separately, and a single press skips the
        // counters and moves at once.
        if (count < 5)
        {
            ++count;
            return;
        }
        count = 0;
    }
    SetRowValue(row, slider->GetValue() + delta, true);
}

void CPanelOptAudio::OnStepLeft(CGuiControl* control, intptr_t value)
{
    Step(-1, value);
}

void CPanelOptAudio::OnStepRight(CGuiControl* control, intptr_t value)
{
    // Negative values are left to OnStepLeft, which passes them on; here they would move the
    // slider to the right.
    if (value == -1 || value == -3)
        return;
    Step(1, value);
}

// The slider has already moved when this runs, so only the label and the sound follow, without
// setting the slider again or playing the tick.
void CPanelOptAudio::OnSliderMoved(CGuiControl* control, intptr_t value)
{
    // The moved slider's own row: a drag may start on a row other than the selected one.
    const int32_t row =
        control && control->AsSlider() ? int32_t(control->m_nUserValue) : m_ListBoxLabels.GetSelection();
    if (row < 0 || row >= kSliderRows)
        return;
    const int32_t v = int32_t(value);
    RefreshRowLabel(row, v);
    ApplyVolume(row, v);
}

void CPanelOptAudio::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control)
        return;
    // The arrows carry no row number, so they must leave before m_nUserValue is read below. The
    // selected row stays as it is, and Step still knows which row to change.
    if (control == &m_ArrowLeft || control == &m_ArrowRight)
        return;
    if (control == &m_ButtonAccept || control == &m_ButtonCancel || control == &m_ButtonDefault)
    {
        // With a button focused there is no row to step, so the arrows disappear and the slider
        // list loses its selection. The label branch below places them again.
        m_ArrowLeft.SetVisible(false);
        m_ArrowRight.SetVisible(false);
        m_ListBoxSliders.SelectItem(-1, false);
        m_LabelDesc.GetText().SetStrRef(control == &m_ButtonAccept   ? kAudioAcceptDescStrRef
                                        : control == &m_ButtonCancel ? kAudioCancelDescStrRef
                                                                     : kAudioDefaultDescStrRef);
        return;
    }
    const int32_t row = int32_t(control->m_nUserValue);
    if (row < 0 || row >= kRowCount)
        return;
    // Focus on a value control is handed to the label list with the same row selected, which keeps
    // FocusIsList true and the selection that Step reads correct.
    if (control->GetParent() == &m_ListBoxSliders)
    {
        m_ListBoxLabels.SelectItem(row, false);
        SetFocusControl(&m_ListBoxLabels, 0);
        return;
    }
    m_ListBoxSliders.SelectItem(row, false);
    m_LabelDesc.GetText().SetStrRef(kRows[row].descStrRef);
    CPanelOptions::PlaceArrows(m_ListBoxSliders, row, m_ArrowLeft, m_ArrowRight);
}

// Both wrap handlers give WrapNavigate the label list and the Accept button as the two ends; they
// differ only in the sixth argument, true here and false in OnWrapDown.
void CPanelOptAudio::OnWrapUp(CGuiControl* control, intptr_t value)
{
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, FocusIsList(), true, true, value);
}

void CPanelOptAudio::OnWrapDown(CGuiControl* control, intptr_t value)
{
    CPanelOptions::WrapNavigate(*this, m_ListBoxLabels, &m_ButtonAccept, FocusIsList(), true, false, value);
}

// Works like a change by hand: the four volumes go to 80 and are heard at once, the switch only
// changes its text, and nothing reaches the options before OnAccept.
void CPanelOptAudio::OnDefault(CGuiControl* control, intptr_t value)
{
    for (int32_t row = 0; row < kSliderRows; ++row)
        SetRowValue(row, kDefaultVolume, true);
    if (CGuiLabel* label = GetSwitchLabel())
        label->GetText().SetStrRef(kOnStrRef);
}

void CPanelOptAudio::OnAccept(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(0);
    CFrontEndHost& host = GetFrontEndHost();
    int32_t volumes[kSliderRows] = {};
    // A row without a slider is stored as 0.
    for (int32_t row = 0; row < kSliderRows; ++row)
        volumes[row] = GetSlider(row) ? GetSlider(row)->GetValue() : 0;
    host.SetOptionVolumes(volumes[0], volumes[1], volumes[2], volumes[3]);
    const bool on = IsSwitchOn();
    host.SetEnviroFX(on);
    SettingsSerializer::WriteInt("Sound", "EnviroFX", on ? 1 : 0);
    CPanelOptions::ClosePage(this, kPanelOptions);
}

void CPanelOptAudio::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(1);
    CFrontEndHost& host = GetFrontEndHost();
    const COptionSettings options = host.GetOptionSettings();
    // Moving a slider does not change the options, so they still hold the values to compare with.
    // A slider moved from 60 to 70 and back to 60 counts as unchanged and the page closes without
    // a question. A missing slider counts as a change.
    bool same = IsSwitchOn() == host.IsEnviroFX();
    for (int32_t row = 0; row < kSliderRows; ++row)
        same = same && GetSlider(row) && GetSlider(row)->GetValue() == AudioLiveVolume(options, row);
    if (same)
        CPanelOptions::ClosePage(this, kPanelOptions);
    else
        CPanelOptions::AskDiscardChanges(this, &CPanelOptAudio::OnDiscardConfirmed);
}

void CPanelOptAudio::OnDiscardConfirmed(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CFrontEndHost& host = GetFrontEndHost();
    const COptionSettings options = host.GetOptionSettings();
    // The options hold 0 to 100 and the channels take 0 to 1, the same scaling as in ApplyVolume.
    host.SetSoundVolume(CFrontEndHost::kSoundDialog, float(options.nVoiceVolume) * 0.01f);
    host.SetSoundVolume(CFrontEndHost::kSoundEffects, float(options.nEffectsVolume) * 0.01f);
    host.SetSoundVolume(CFrontEndHost::kSoundMusic, float(options.nMusicVolume) * 0.01f);
    CPanelOptions::ClosePage(this, kPanelOptions);
}

/*
 * Runs the brightness page: one slider whose position is turned into a brightness, above a set of
 * preview pictures that fade in and out in turn. Steps and drags both end in SetBrightness, so the
 * change is seen at once, while the option keeps its old value until OnAccept. OnCancel compares
 * the two to decide whether to ask, and OnDiscardConfirmed sets the brightness back from the
 * option. Independently of the slider, StartPictures fills the images and Draw keeps replacing
 * each picture once its fades have run out.
 */
#include "frontend/paneloptbright.h"

#include "base/2da.h"
#include "base/2damanager.h"
#include "base/qordebug.h"
#include "base/settingsserializer.h"
#include "combat/rules.h"
#include "frontend/frontendhost.h"
#include "frontend/paneloptions.h"
#include "gui/guihost.h"
#include "gui/guipanelmanager.h"
#include "platform/crt/crt.h"
#include "scene/verdaninterface.h"

#include <string>

namespace
{

constexpr int32_t kBrightAcceptDescStrRef = 130114;
constexpr int32_t kBrightCancelDescStrRef = 130095;
constexpr int32_t kBrightDefaultDescStrRef = 130115;
constexpr float kBrightFadeStep = 0.05f;

// Null when the rules or their table manager do not exist yet; both callers check for it.
const C2DA* BrightPictureTable()
{
    C2DAManager* tables = g_pRules ? g_pRules->Get2DAManager() : nullptr;
    return tables ? tables->GetTable(CPanelOptBright::kPictureTable) : nullptr;
}

} // namespace

// The scale runs backwards and has two slopes, measured as the distance from kSliderMax. Distance
// 0 gives 0.1, half the range gives 1.0 and twice that half gives 3.0, so the darker half covers
// 0.9 and the brighter half 2.0.
float CPanelOptBright::BrightnessOfPosition(int32_t position)
{
    const float half = float(kSliderMax / 2);
    const float distance = float(kSliderMax - position);
    if (distance < half)
        return 0.1f + 0.9f * distance / half;
    return 1.0f + 2.0f * (distance - half) / half;
}

// Inverse of BrightnessOfPosition; the two must be changed together. Brightness 0.55 gives (0.55 -
// 0.1) * 1.1111112, about 0.5 of a half, and 2.0 gives one and a half halves, each then taken off
// kSliderMax. The result is not limited to the slider's range here.
int32_t CPanelOptBright::PositionOfBrightness(float brightness)
{
    const float half = float(kSliderMax / 2);
    const float distance = brightness < 1.0f ? (brightness - 0.1f) * 1.1111112f * half
                                             : half + half * (brightness - 1.0f) * 0.5f;
    return crt::FloatToInt(float(kSliderMax) - distance);
}

CPanelOptBright::CPanelOptBright(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("kyv_opt_bright");
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_ListBoxToggle, "ListBoxToggle", true);
    LoadControl(&m_ListBoxLabels, "ListBoxLabels", true);
    LoadControl(&m_SliderBright, "SliderBright", true);
    LoadControl(&m_LabelDesc, "LabelDesc", true);
    LoadControl(&m_ButtonAccept, "ButtonAccept", true);
    LoadControl(&m_ButtonCancel, "ButtonCancel", true);
    LoadControl(&m_ButtonDefault, "ButtonDefault", true);
    LoadControl(&m_LabelLegend, "LabelLegend", true);
    // The layout counts the images from 1, so m_aScreens[0] is "lScreen1".
    for (int32_t i = 0; i < kImageCount; ++i)
        LoadControl(&m_aScreens[i], ("lScreen" + std::to_string(i + 1)).c_str(), true);
    LoadControl(&m_ArrowLeft, "ArrowLeft", true);
    LoadControl(&m_ArrowRight, "ArrowRight", true);

    for (int32_t event : {5, 41})
    {
        m_ButtonAccept.SetEventHandler(event, this, &CPanelOptBright::OnAccept);
        m_ButtonCancel.SetEventHandler(event, this, &CPanelOptBright::OnCancel);
        m_ButtonDefault.SetEventHandler(event, this, &CPanelOptBright::OnDefault);
    }
    AddEventHandler(6, this, &CPanelOptBright::OnCancel);
    AddEventHandler(37, this, &CPanelOptBright::OnCancel);
    AddEventHandler(18, this, &CPanelOptBright::OnStepLeft);
    AddEventHandler(22, this, &CPanelOptBright::OnStepRight);
    // Registered on the page and not on the slider, which is why OnSliderMoved asks m_SliderBright
    // for the position instead of relying on its arguments.
    AddEventHandler(45, this, &CPanelOptBright::OnSliderMoved);
    m_ListBoxLabels.SetEventHandler(18, this, &CPanelOptBright::OnStepLeft);
    m_ListBoxLabels.SetEventHandler(22, this, &CPanelOptBright::OnStepRight);
    m_ListBoxLabels.SetEventHandler(25, this, &CPanelOptBright::OnLeaveList);
    m_ListBoxLabels.SetEventHandler(13, this, &CPanelOptBright::OnLeaveList);
    m_ArrowLeft.SetEventHandler(0, this, &CPanelOptBright::OnStepLeft);
    m_ArrowRight.SetEventHandler(0, this, &CPanelOptBright::OnStepRight);
    for (CGuiControl* control :
         {static_cast<CGuiControl*>(&m_ButtonAccept), static_cast<CGuiControl*>(&m_ButtonCancel),
          static_cast<CGuiControl*>(&m_ButtonDefault), static_cast<CGuiControl*>(&m_SliderBright),
          static_cast<CGuiControl*>(&m_ArrowLeft), static_cast<CGuiControl*>(&m_ArrowRight)})
        control->SetEventHandler(29, this, &CPanelOptBright::OnFocus);
    EndLoadFromLayout();

    // The arrows are labels, so they are made to react to the pointer: clickable and focused on
    // hover, but not focused by a click.
    for (CGuiLabel* arrow : {&m_ArrowLeft, &m_ArrowRight})
    {
        arrow->SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover, true);
        arrow->SetFlag(CGuiControl::kPointerTransparent | CGuiControl::kFocusOnClick, false);
    }
    CGuiHilightLabel* row = CPanelOptions::MakeRowLabel(m_ListBoxLabels, kRowStrRef);
    row->SetEventHandler(29, this, &CPanelOptBright::OnFocus);
    row->SetEventHandler(5, this, &CPanelOptBright::OnNothing);
    row->SetEventHandler(9, this, &CPanelOptBright::OnNothing);
    m_ListBoxLabels.AddControls({row}, true, false, false, false);
    // The buttons lead back up (and round down) to the row.
    for (CGuiButton* button : {&m_ButtonAccept, &m_ButtonCancel, &m_ButtonDefault})
    {
        button->SetMoveTo(CGuiSelectable::kUp, row);
        button->SetMoveTo(CGuiSelectable::kDown, row);
    }
    m_SliderBright.SetMaxValue(kSliderMax);
    // The page opens at the stored option, turned back into a position; a brightness of 1.0 puts
    // the slider in the middle.
    m_SliderBright.SetValue(PositionOfBrightness(GetFrontEndHost().GetOptionSettings().fBrightness));
    m_ListBoxLabels.SelectItem(0, false);
    SetFocusControl(&m_ListBoxLabels, 0);
    StartPictures();
}

CPanelOptBright::~CPanelOptBright()
{
    m_pPause.reset();
}

CGuiHilightLabel* CPanelOptBright::GetRow() const
{
    CGuiControl* item = m_ListBoxLabels.GetItem(0);
    return item ? item->AsHilightLabel() : nullptr;
}

// Gives each image its first picture and its first fade-out. With no table or an empty one it
// returns early and the images get neither.
void CPanelOptBright::StartPictures()
{
    const C2DA* table = BrightPictureTable();
    if (!table)
    {
        QOR_ASSERT("cpaneloptions: no table of brightness pictures");
        return;
    }
    m_nPictureCount = table->GetRowCount();
    if (m_nPictureCount <= 0)
        return;
    // The start is random but the order is not: with 10 rows and a start of 8, the first three
    // images show rows 8, 9 and 0, and row 1 comes next.
    m_nNextPicture = crt::rand() % m_nPictureCount;
    // The delays differ so that the images do not all change at the same moment.
    static constexpr float kFadeOutDelays[kImageCount] = {2.0f, 7.0f, 11.0f};
    for (int32_t k = 0; k < kImageCount; ++k)
    {
        ShowNextPicture(m_aScreens[k]);
        m_aScreens[k].GetScheduler().AddAlphaFade(1.0f, 0.0f, kBrightFadeStep, 1.0f, kFadeOutDelays[k], 0);
    }
}

// Takes the next picture from the one sequence that the images share and moves it on, going back
// to row 0 after the last. The count check also protects the modulo below from a division by zero.
void CPanelOptBright::ShowNextPicture(CGuiLabel& image)
{
    const C2DA* table = BrightPictureTable();
    if (!table || m_nPictureCount <= 0)
        return;
    CQorString name;
    // The row is checked against the table again because m_nPictureCount was read only once, in
    // StartPictures.
    if (m_nNextPicture >= 0 && m_nNextPicture < table->GetRowCount())
        table->GetCell(m_nNextPicture, 1, name);
    image.GetBorder().GetProps().SetFillImage(name.CStr());
    m_nNextPicture = (m_nNextPicture + 1) % m_nPictureCount;
}

void CPanelOptBright::Draw(float frameTime)
{
    CGuiPanel::Draw(frameTime);
    if (m_nPictureCount <= 0)
        return;
    for (CGuiLabel& image : m_aScreens)
    {
        CGuiEventScheduler& scheduler = image.GetScheduler();
        // Fades still waiting mean the image is in the middle of its cycle. An empty queue means
        // the last fade, which ends at 0, is over, so the picture can be exchanged unseen.
        if (scheduler.GetPendingCount() != 0)
            continue;
        scheduler.AddAlphaFade(0.0f, 1.0f, kBrightFadeStep, 1.0f, 1.0f, 0);
        scheduler.AddAlphaFade(1.0f, 0.0f, kBrightFadeStep, 1.0f, 14.0f, 1);
        ShowNextPicture(image);
    }
}

// Takes the press and repeat values 1, 3, -1 and -3 only. The sender must be the row, the slider,
// the list or the arrow of the same direction, so step keys do nothing while one of the buttons is
// the sender.
void CPanelOptBright::Step(CGuiControl* control, int32_t delta, intptr_t value)
{
    if (value != 1 && value != 3 && value != -1 && value != -3)
        return;
    const bool arrow = delta < 0 ? control == &m_ArrowLeft : control == &m_ArrowRight;
    if (!control ||
        !(control->AsHilightLabel() || control->AsSlider() || arrow || control == &m_ListBoxLabels))
        return;
    // A key press reaches the page and then the list: it counts once.
    StopEvent();
    int32_t& steps = CPanelOptions::s_nBrightnessSteps;
    ++steps;
    // The slider moves by one on every fifth counted event: from 0, four calls only count and the
    // fifth moves it and starts again. The counter is shared by both directions and also raised by
    // OnSliderMoved, which can push it past 5, hence the comparison with >=.
    if (steps >= 5 && delta != 0)
    {
        m_SliderBright.SetValue(m_SliderBright.GetValue() + delta);
        steps = 0;
    }
    SetBrightness(BrightnessOfPosition(m_SliderBright.GetValue()));
}

void CPanelOptBright::OnStepLeft(CGuiControl* control, intptr_t value)
{
    Step(control, -1, value);
}

void CPanelOptBright::OnStepRight(CGuiControl* control, intptr_t value)
{
    Step(control, 1, value);
}

void CPanelOptBright::OnSliderMoved(CGuiControl* control, intptr_t value)
{
    // The slider's own move: counted as a step without a direction.
    ++CPanelOptions::s_nBrightnessSteps;
    SetBrightness(BrightnessOfPosition(m_SliderBright.GetValue()));
}

// Serves both up and down, since the list has a single row and either way leads to the Accept
// button. Repeats (3 and -3) are ignored, so a held key does not leave the list, and the list's
// own repeat is reset before the focus goes.
void CPanelOptBright::OnLeaveList(CGuiControl* control, intptr_t value)
{
    if (value != 1 && value != -1)
        return;
    m_ListBoxLabels.ResetRepeat();
    SetFocusControl(&m_ButtonAccept, 1);
}

void CPanelOptBright::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control)
        return;
    if (control == &m_ButtonAccept || control == &m_ButtonCancel || control == &m_ButtonDefault)
    {
        m_LabelDesc.GetText().SetStrRef(control == &m_ButtonAccept   ? kBrightAcceptDescStrRef
                                        : control == &m_ButtonCancel ? kBrightCancelDescStrRef
                                                                     : kBrightDefaultDescStrRef);
        // No row stays marked while a button has the focus; the slider branch below selects it
        // again.
        m_ListBoxLabels.SelectItem(-1, false);
        return;
    }
    if (control == &m_SliderBright || control == &m_ArrowLeft || control == &m_ArrowRight)
    {
        m_LabelDesc.GetText().SetStrRef(kSliderDescStrRef);
        m_ListBoxLabels.SelectItem(0, false);
        // The slider and the arrows do not keep the focus: it goes back to the list, whose step
        // events Step accepts.
        SetFocusControl(&m_ListBoxLabels, 0);
        return;
    }
    if (control == GetRow())
    {
        m_LabelDesc.GetText().SetStrRef(kRowStrRef);
        SetFocusControl(&m_ListBoxLabels, 0);
    }
}

// The middle of the slider is the point where the two slopes of BrightnessOfPosition meet, at 1.0,
// so the two values set here belong together.
void CPanelOptBright::OnDefault(CGuiControl* control, intptr_t value)
{
    m_SliderBright.SetValue(kSliderMax / 2);
    SetBrightness(1.0f);
}

void CPanelOptBright::OnAccept(CGuiControl* control, intptr_t value)
{
    CFrontEndHost& host = GetFrontEndHost();
    const float brightness = GetBrightness();
    host.SetOptionBrightness(brightness);
    // The settings receive the slider position and not the brightness itself, so whoever reads the
    // entry has to convert it with BrightnessOfPosition, and a different kSliderMax would change
    // what saved entries mean.
    SettingsSerializer::WriteInt("Render", "Brightness", PositionOfBrightness(brightness));
    CPanelOptions::ClosePage(this, CPanelOptions::kPanelVideo);
}

void CPanelOptBright::OnCancel(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiManager* manager = GetManager())
        manager->PlaySound(1);
    // The option is written only in OnAccept, so a difference from the current brightness means a
    // change that was not accepted.
    if (GetFrontEndHost().GetOptionSettings().fBrightness == GetBrightness())
        CPanelOptions::ClosePage(this, CPanelOptions::kPanelVideo);
    else
        CPanelOptions::AskDiscardChanges(this, &CPanelOptBright::OnDiscardConfirmed);
}

void CPanelOptBright::OnDiscardConfirmed(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    // The slider is left where it is, since the page closes right after.
    SetBrightness(GetFrontEndHost().GetOptionSettings().fBrightness);
    CPanelOptions::ClosePage(this, CPanelOptions::kPanelVideo);
}

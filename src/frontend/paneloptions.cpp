#include "frontend/paneloptions.h"

#include "base/qordebug.h"
#include "base/resref.h"
#include "base/settingsserializer.h"
#include "frontend/frontendhost.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "gui/guihost.h"
#include "gui/guislider.h"
#include "render/guicursor.h"

int32_t CPanelOptions::s_nRememberedRow = 0;
int32_t CPanelOptions::s_nAudioLeftRepeats = 0;
int32_t CPanelOptions::s_nAudioRightRepeats = 0;
int32_t CPanelOptions::s_nBrightnessSteps = 0;

namespace
{

constexpr int32_t kOptionsInGameBackStrRef = 115254;
constexpr int32_t kOptionsInGameBackDescStrRef = 88618;
constexpr int32_t kOptionsFrontEndBackDescStrRef = 130088;
constexpr int32_t kOptionsNoMoviesStrRef = 130644;
constexpr int32_t kOptionsQuitMiniGameStrRef = 16493;
constexpr int32_t kOptionsQuitGameStrRef = 42620;
constexpr int32_t kOptionsQuitLoadBackground = 667;

constexpr CPanelOptions::RowInfo kOptionsPageRows[] = {
    {CPanelOptions::kAudioStrRef, 129, CPanelOptions::kPanelAudio},
    {CPanelOptions::kVideoStrRef, 130, CPanelOptions::kPanelVideo},
    {CPanelOptions::kDifficultyStrRef, 152, CPanelOptions::kPanelDifficulty},
    {CPanelOptions::kFeedbackStrRef, 153, CPanelOptions::kPanelFeedback},
    {CPanelOptions::kControlsStrRef, 154, CPanelOptions::kPanelControls},
};

CGuiPanel* OptionsHelpBarOf(CGuiPanel* panel)
{
    CGuiPanelManager* panels = PanelsOf(panel);
    return panels ? panels->GetPanel(kPanelHelpBar) : nullptr;
}

} // namespace

CPanelOptions::CPanelOptions(CGuiManager* manager) : CGuiPanel(manager)
{
    m_pPause = HoldPauseToken();
    StartLoadFromLayout("kyv_options");
    CGuiPanelManager* panels = PanelsOf(this);
    CFrontEndHost& host = GetFrontEndHost();
    m_bInGame = panels && panels->m_bInGame ? 1 : 0;
    m_bMiniGameMission = host.HasMiniGameMission() ? 1 : 0;

    LoadControl(&m_ButtonBack, "ButtonBack", true);
    if (m_bInGame)
        m_ButtonBack.GetText().SetStrRef(kOptionsInGameBackStrRef);
    for (int32_t event : {5, 41})
    {
        if (m_bInGame)
            m_ButtonBack.SetEventHandler(event, this, &CPanelOptions::OnCloseTabs);
        else
            m_ButtonBack.SetEventHandler(event, this, &CPanelOptions::OnBack);
    }
    m_ButtonBack.SetEventHandler(29, this, &CPanelOptions::OnFocus);
    m_ButtonBack.SetEventHandler(30, this, &CPanelOptions::OnNothing);

    AddEventHandler(25, this, &CPanelOptions::OnWrapUp);
    AddEventHandler(13, this, &CPanelOptions::OnWrapDown);
    if (m_bInGame)
        AddEventHandler(37, this, &CPanelOptions::OnCloseTabs);
    else
        AddEventHandler(37, this, &CPanelOptions::OnBack);

    if (m_bInGame)
    {
        FadeHelpBar(this, false);
    }
    else if (panels && !panels->GetPanel(kPanelHelpBar))
    {
        if (CGuiPanel* help = panels->NewPanel(kPanelHelpBar))
            help->SetAlpha(0.0f);
    }

    AddEventHandler(6, this, &CPanelOptions::OnBack);
    AddEventHandler(7, this, &CPanelOptions::OnBack);
    if (!m_bInGame)
    {
        AddEventHandler(9, this, &CPanelOptions::OnBack);
        LoadControl(&m_TitleLabel, "TitleLabel", true);
    }

    LoadControl(&m_OptionsDescLabel, "OptionsDescLabel", true);
    LoadControl(&m_OptionsListBox, "OptionsListBox", true);
    m_OptionsListBox.SetListFlag(CGuiListBox::kKeepSelectedHilit, false);
    LoadControl(&m_Llegend, "Llegend", true);
    LoadControl(&m_Lopt, "Lopt", true);
    EndLoadFromLayout();

    SetFocusControl(&m_OptionsListBox, 0);
    BuildRows();
    ShowGuiCursor();
}

CPanelOptions::~CPanelOptions()
{
    GetFrontEndHost().SaveOptions();
    if (m_bInGame)
        if (CGuiPanel* help = OptionsHelpBarOf(this); help && help->GetScheduler().GetPendingCount() == 0)
            FadeHelpBar(this, true);
    m_pPause.reset();
}

void CPanelOptions::ResetProcessValues()
{
    s_nRememberedRow = 0;
    s_nAudioLeftRepeats = 0;
    s_nAudioRightRepeats = 0;
    s_nBrightnessSteps = 0;
}

void CPanelOptions::BuildRows()
{
    for (int32_t i = 0; i < 5; ++i)
        m_aRows[i] = kOptionsPageRows[i];
    // Exactly one of the quit and credits rows: quitting needs something to quit.
    if (m_bInGame || m_bMiniGameMission)
        m_aRows[5] = {kQuitStrRef, m_bInGame ? 26593 : 111171, 0};
    else
        m_aRows[5] = {kCreditsStrRef, 33212, 0};

    std::vector<CGuiControl*> rows;
    CGuiControl* proto = m_OptionsListBox.GetProtoItem();
    CGuiButton* protoButton = proto ? proto->AsButton() : nullptr;
    for (int32_t i = 0; i < kRowCount; ++i)
    {
        auto* button = new CGuiButton;
        const CGuiRect rect = RowRect(m_OptionsListBox);
        if (protoButton)
            button->Initialize(rect, *protoButton);
        else
            button->SetExtent(rect);
        button->GetText().SetStrRef(m_aRows[i].strRef);
        button->GetText().SetAlignment(RowAlignment(m_OptionsListBox));
        button->m_nUserValue = i;
        button->SetEventHandler(29, this, &CPanelOptions::OnFocus);
        button->SetEventHandler(5, this, &CPanelOptions::OnRowActivate);
        button->SetEventHandler(41, this, &CPanelOptions::OnRowActivate);
        rows.push_back(button);
    }
    m_OptionsListBox.AddControls(rows, true, false, false, false);
    const int32_t remembered = s_nRememberedRow >= 0 && s_nRememberedRow < kRowCount ? s_nRememberedRow : 0;
    m_OptionsListBox.SelectItem(remembered, false);
}

void CPanelOptions::ShowDescription(int32_t row)
{
    if (row >= 0 && row < kRowCount)
        m_OptionsDescLabel.GetText().SetStrRef(m_aRows[row].descStrRef);
}

void CPanelOptions::OnFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control || !control->AsButton())
        return;
    if (control == &m_ButtonBack)
    {
        m_OptionsDescLabel.GetText().SetStrRef(m_bInGame ? kOptionsInGameBackDescStrRef
                                                         : kOptionsFrontEndBackDescStrRef);
        return;
    }
    const int32_t row = int32_t(control->m_nUserValue);
    if (row < 0 || row >= kRowCount)
        return;
    SetFocusControl(&m_OptionsListBox, 0);
    ShowDescription(row);
    s_nRememberedRow = row;
}

void CPanelOptions::OnRowActivate(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value) || !control || !control->AsButton())
        return;
    const int32_t row = int32_t(control->m_nUserValue);
    if (row < 0 || row >= kRowCount)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    const RowInfo& info = m_aRows[row];
    if (info.panelType != 0)
    {
        // In the front end the page takes the options' place; in a game the options stay beneath it.
        if (!m_bInGame)
            panels->DeletePanel(kPanelOptions);
        panels->NewPanel(info.panelType);
        return;
    }
    if (info.strRef == kCreditsStrRef)
    {
        PlayCredits();
        return;
    }
    auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    if (!box)
    {
        QOR_ASSERT("cpaneloptions: no confirmation box");
        return;
    }
    CFrontEndHost& host = GetFrontEndHost();
    const bool miniGameEnd = host.HasMiniGameMission() && host.IsMiniGameEndFlagSet();
    box->Ask(miniGameEnd ? kOptionsQuitMiniGameStrRef : kOptionsQuitGameStrRef, this,
             &CPanelOptions::OnQuitConfirmed, {5, 9, 41});
    box->SetButtonStrRefs(35200, 35201);
}

void CPanelOptions::OnQuitConfirmed(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    CFrontEndHost& host = GetFrontEndHost();
    if (SettingsSerializer::ReadInt("Debug", "AutoLoad", 0, true) != 0)
    {
        host.PostQuitRequest();
    }
    else
    {
        auto* screen = panels ? panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr;
        int32_t row = -1;
        int32_t hint = -1;
        if (screen)
        {
            screen->SetProgressRange(1);
            screen->SetProgress(0);
            screen->SetLoadBackground(kOptionsQuitLoadBackground);
            screen->SetLoadHint(-1, 1);
            row = screen->m_nBackgroundRow;
            hint = screen->m_nHint;
        }
        const bool mission = host.HasMiniGameMission();
        host.PostReturnRequest(row, hint, mission && host.IsMiniGameEndFlagSet());
        if (mission)
            host.MarkMiniGameQuitting();
    }
    if (panels)
        panels->DeletePanel(kPanelInGameTabs);
}

void CPanelOptions::PlayCredits()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    CFrontEndHost& host = GetFrontEndHost();
    if (SettingsSerializer::ReadInt("Render", "NoMovies", 0, true) != 0)
    {
        ShowMessage(this, kOptionsNoMoviesStrRef);
    }
    else if (auto* loading = panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen))
    {
        loading->AddMovie(CResRef("creditmovie"));
        loading->m_bSkipHandOver = 0;
        host.SetFrontEndMovie(1);
        host.RenderLoadingFrame(0, 1);
        panels->DeletePanel(kPanelLoadingScreen);
        host.SetFrontEndMovie(0);
    }
    ShowGuiCursor();
    host.FlushGuiInput();
    host.PauseEffects();
}

void CPanelOptions::OnBack(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    panels->PlaySound(1);
    panels->DeletePanel(kPanelOptions);
    if (GetFrontEndHost().HasMiniGameMission())
    {
        if (CGuiPanel* banner = panels->GetPanel(kPanelPauseBanner))
            banner->SetActive(true);
        HideGuiCursor();
    }
    else if (!m_bInGame)
    {
        if (auto* menu = panels->NewPanelAs<CPanelMenu>(kPanelMainMenu))
        {
            menu->SetActive(true);
            menu->SetListMode(1, 0.0f);
        }
    }
}

void CPanelOptions::OnCloseTabs(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
    {
        panels->DeletePanel(kPanelInGameTabs);
        panels->PlaySound(1);
    }
}

void CPanelOptions::OnWrapUp(CGuiControl* control, intptr_t value)
{
    WrapNavigate(*this, m_OptionsListBox, &m_ButtonBack, control != &m_ButtonBack, true, true, value);
}

void CPanelOptions::OnWrapDown(CGuiControl* control, intptr_t value)
{
    WrapNavigate(*this, m_OptionsListBox, &m_ButtonBack, control != &m_ButtonBack, true, false, value);
}

// ---- The option page frame
// -------------------------------------------------------------------------------------------------

bool CPanelOptions::IsStepPress(intptr_t value)
{
    return value == 1 || value == -1 || AsGuiMouse(value) != nullptr;
}

void CPanelOptions::ShowMessage(CGuiPanel* page, int32_t strRef)
{
    CPanelConfirmation* box = OpenQuestion(page);
    if (!box)
        return;
    box->SetSingleButton(1);
    box->SetMessageStrRef(strRef);
}

CPanelConfirmation* CPanelOptions::OpenQuestion(CGuiPanel* page)
{
    CGuiPanelManager* panels = PanelsOf(page);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
        QOR_ASSERT("cpaneloptions: no confirmation box");
    return box;
}

void CPanelOptions::FadeHelpBar(CGuiPanel* page, bool in)
{
    if (CGuiPanel* help = OptionsHelpBarOf(page))
        help->GetScheduler().AddAlphaFade(in ? 0.0f : 1.0f, in ? 1.0f : 0.0f, 0.05f, 0.5f, 0.0f, 1);
}

void CPanelOptions::ClosePage(CGuiPanel* page, int32_t frontEndPanel)
{
    CGuiPanelManager* panels = PanelsOf(page);
    // A second Accept of the same page (its press and its release) finds it closed already.
    if (!panels || panels->GetPanelType(page) == 0)
        return;
    panels->ClosePanel(page);
    panels->DeletePanel(kPanelConfirmation);
    if (!panels->m_bInGame)
        panels->NewPanel(frontEndPanel);
}

CGuiRect CPanelOptions::RowRect(CGuiListBox& list)
{
    CGuiControl* proto = list.GetProtoItem();
    CGuiRect rect = proto ? proto->GetExtent() : CGuiRect{0, 0, list.GetItemArea().width, kRowHeight};
    rect.height = kRowHeight;
    return rect;
}

int32_t CPanelOptions::RowAlignment(CGuiListBox& list)
{
    CGuiControl* proto = list.GetProtoItem();
    int32_t flags = 1;
    if (CGuiLabel* label = proto ? proto->AsLabel() : nullptr)
        flags = label->GetText().GetProps().m_nFlags;
    else if (CGuiButton* button = proto ? proto->AsButton() : nullptr)
        flags = button->GetText().GetProps().m_nFlags;
    return (flags & 7) | 16;
}

CGuiHilightLabel* CPanelOptions::MakeRowLabel(CGuiListBox& list, int32_t strRef)
{
    auto* label = new CGuiHilightLabel;
    const CGuiRect rect = RowRect(list);
    CGuiControl* proto = list.GetProtoItem();
    if (CGuiLabel* protoLabel = proto ? proto->AsLabel() : nullptr)
        label->Initialize(rect, protoLabel->GetText().GetProps(), protoLabel->GetBorder().GetProps(),
                          protoLabel->AsHilightLabel()
                              ? protoLabel->AsHilightLabel()->GetHilightBorder().GetProps()
                              : protoLabel->GetBorder().GetProps());
    else if (CGuiButton* protoButton = proto ? proto->AsButton() : nullptr)
        label->Initialize(rect, protoButton->GetText().GetProps(), protoButton->GetBorder().GetProps(),
                          protoButton->GetHilightBorder().GetProps());
    else
        label->Initialize(rect, CGuiTextProps(), CGuiBorderProps(), CGuiBorderProps());
    label->GetText().SetStrRef(strRef);
    label->GetText().SetAlignment(RowAlignment(list));
    return label;
}

CGuiLabel* CPanelOptions::MakeValueLabel(CGuiListBox& list)
{
    auto* label = new CGuiLabel;
    const CGuiRect rect = RowRect(list);
    CGuiControl* proto = list.GetProtoItem();
    if (CGuiLabel* protoLabel = proto ? proto->AsLabel() : nullptr)
        label->Initialize(rect, *protoLabel);
    else if (CGuiButton* protoButton = proto ? proto->AsButton() : nullptr)
        label->Initialize(rect, protoButton->GetText().GetProps(), protoButton->GetBorder().GetProps());
    else
        label->SetExtent(rect);
    label->GetText().SetAlignment(RowAlignment(list));
    return label;
}

CGuiSlider* CPanelOptions::MakeValueSlider(CGuiListBox& list)
{
    auto* slider = new CGuiSlider;
    const CGuiRect rect = RowRect(list);
    CGuiControl* proto = list.GetProtoItem();
    if (CGuiSlider* protoSlider = proto ? proto->AsSlider() : nullptr)
        slider->Initialize(rect, *protoSlider);
    else
        slider->SetExtent(rect);
    return slider;
}

CGuiCheckButton* CPanelOptions::MakeValueCheck(CGuiListBox& list)
{
    auto* check = new CGuiCheckButton;
    const CGuiRect rect = RowRect(list);
    CGuiControl* proto = list.GetProtoItem();
    if (CGuiButton* protoButton = proto ? proto->AsButton() : nullptr)
        check->Initialize(rect, *protoButton);
    else
        check->SetExtent(rect);
    check->GetText().SetAlignment(RowAlignment(list));
    return check;
}

void CPanelOptions::PrepareArrow(CGuiControl& arrow)
{
    arrow.SetFlag(CGuiControl::kClickable, true);
    arrow.SetFlag(CGuiControl::kPointerTransparent, false);
    arrow.SetVisible(false);
}

void CPanelOptions::PlaceArrows(CGuiListBox& values, int32_t index, CGuiControl& left, CGuiControl& right)
{
    CGuiControl* item = values.GetItem(index);
    if (!item)
        return;
    // Items lie in their list's item area; the arrows are the panel's.
    const CGuiRect& area = values.GetItemArea();
    const CGuiRect& at = item->GetExtent();
    const CGuiRect& size = left.GetExtent();
    const int32_t top = area.top + at.top;
    const int32_t x = area.left + at.left;
    left.SetExtent(CGuiRect{x - size.width, top, size.width, size.height});
    right.SetExtent(CGuiRect{x + at.width, top, size.width, size.height});
    left.SetVisible(true);
    right.SetVisible(true);
}

void CPanelOptions::WrapNavigate(CGuiPanel& page, CGuiListBox& rows, CGuiControl* exitButton, bool onRow,
                                 bool wrapFromButton, bool up, intptr_t value)
{
    page.StopEvent();
    const bool press = value == 1 || value == -1;
    if (onRow)
    {
        const int32_t edge = up ? 0 : rows.GetItemCount() - 1;
        if (rows.GetSelection() != edge)
        {
            // The list moves its own selection.
            page.SetFlag(CGuiPanel::kEventGoesOn, true);
            return;
        }
        if (press && exitButton)
            page.SetFocusControl(exitButton, 1);
        return;
    }
    if (!wrapFromButton)
    {
        page.SetFlag(CGuiPanel::kEventGoesOn, true);
        return;
    }
    if (!press || rows.GetItemCount() == 0)
        return;
    rows.SelectItem(up ? rows.GetItemCount() - 1 : 0, false);
    page.SetFocusControl(&rows, 1);
}

/*
 * Builds the main menu in front of a 3D room and turns an activated entry into the next panel, the
 * credits or the quit question. The constructor copies the entries into a static table and makes
 * one button per entry, so a button's index is also its table index, while its label text picks
 * the action. A new game takes two stages: BeginNewGame opens a small loading bar and sets a
 * pending flag, and Update opens the character panel once that bar is gone. OnOpen does its
 * first-run work once, guarded by a static flag.
 */
#include "frontend/panelmenu.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "base/qorresman.h"
#include "base/settingsserializer.h"
#include "frontend/frontendhost.h"
#include "frontend/panelloadgame.h"
#include "frontend/panelloadingscreen.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "render/guicursor.h"
#include "scene/camera.h"
#include "scene/scene.h"

// Filled by the constructor and emptied by the destructor, so GetEntries gives an empty list
// before the first menu exists.
CQorArrayList<CPanelMenu::MenuEntry> CPanelMenu::s_aEntries;
// Static so that it outlives the panel: a menu built again in the same run does not repeat the
// legal screen or the music request.
int32_t CPanelMenu::s_bOpenedOnce = 0;

namespace
{

constexpr const char* kMenuImage = "HD0:\\Data\\mmenu-a";
constexpr int32_t kEntryHeight = 25;
constexpr int32_t kMenuMusic = 9400;

// The order here is the order on screen and the meaning of the remembered selection. The first
// number is the label, which OnEntryActivated switches on; the second is the help text.
constexpr CPanelMenu::MenuEntry kEntries[] = {
    {CPanelMenu::kNewGameStrRef, 1564}, {CPanelMenu::kLoadGameStrRef, 1567}, {CPanelMenu::kMiniGamesStrRef, 1568},
    {CPanelMenu::kOptionsStrRef, 2102}, {CPanelMenu::kCreditsStrRef, 33212}, {CPanelMenu::kQuitStrRef, 26368},
};

// The fallback camera of a room without a look-at camera.
constexpr float kFallbackTarget[3] = {-15.505f, -28.676f, 13.18f};
constexpr float kFallbackCamera[3] = {-28.169f, -29.261f, -15.276f};

// Also false when there is no resource manager, so a caller that gets false must still test
// g_pResMan before using it.
bool MenuImageReady()
{
    return g_pResMan && g_pResMan->GetResourceImageState(CQorString(kMenuImage)) == RESMAN_IMAGE_READY;
}

} // namespace

CPanelMenu::CPanelMenu(CGuiManager* manager, bool playMusicOnOpen) : CGuiPanel(manager)
{
    StartLoadFromLayout("maingame");
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (CGuiPanel* help = panels->NewPanel(kPanelHelpBar))
        {
            // The help bar is open and active from the start but fully transparent.
            help->SetActive(true);
            help->SetAlpha(0.0f);
        }
    AddEventHandler(5, this, &CPanelMenu::OnEntryActivated);
    AddEventHandler(9, this, &CPanelMenu::OnEntryActivated);

    LoadControl(&m_ListBoxButtons, "ListBoxButtons", true);
    // Kept before LoadRoom runs, because GetStartRoom may blank the list's fill and needs this
    // name to set it again.
    m_ListBackground = m_ListBoxButtons.GetBorder().GetProps().m_Fill;
    LoadControl(&m_TitleLabel, "TitleLabel", true);
    LoadControl(&m_LabelLegend, "LabelLegend", true);
    LoadControl(&m_Labellegends, "Labellegends", true);
    LoadControl(&m_LabelHelp, "LabelHelp", true);
    LoadControl(&m_LabelScene, "LabelScene", true);
    LoadControl(&m_LabelLogos, "LabelLogos", true);
    // Controls without a layout ID still draw; the room goes first, behind everything.
    AddControl(&m_LabelScene);
    SendControlToBack(&m_LabelScene);
    for (CGuiControl* control : {static_cast<CGuiControl*>(&m_ListBoxButtons), static_cast<CGuiControl*>(&m_TitleLabel),
                                 static_cast<CGuiControl*>(&m_LabelLegend), static_cast<CGuiControl*>(&m_Labellegends),
                                 static_cast<CGuiControl*>(&m_LabelHelp), static_cast<CGuiControl*>(&m_LabelLogos)})
        AddControl(control);

    m_LabelScene.SetExtent(CGuiRect{0, 0, 640, 480});
    CGuiRect help = m_LabelHelp.GetExtent();
    help.top += 2;
    m_LabelHelp.SetExtent(help);
    EndLoadFromLayout();

    LoadRoom();
    BuildEntryTable();

    std::vector<CGuiControl*> buttons;
    // Without a prototype button in the layout, the entries take the list's width and a centred
    // default alignment is not looked up but set by the fixed value 2 below.
    auto* proto = m_ListBoxButtons.GetProtoItem() ? m_ListBoxButtons.GetProtoItem()->AsButton() : nullptr;
    for (int32_t i = 0; i < s_aEntries.GetCount(); ++i)
    {
        auto* button = new CGuiButton;
        CGuiRect rect = proto ? proto->GetExtent() : CGuiRect{0, 0, m_ListBoxButtons.GetExtent().width, kEntryHeight};
        rect.height = kEntryHeight;
        if (proto)
            button->Initialize(rect, *proto);
        else
            button->SetExtent(rect);
        button->GetText().SetStrRef(s_aEntries[i].labelStrRef);
        button->m_nActivateSound = 0;
        button->m_nFocusSound = 4;
        button->SetEventHandler(5, this, &CPanelMenu::OnEntryActivated);
        button->SetEventHandler(41, this, &CPanelMenu::OnEntryActivated);
        button->SetEventHandler(6, this, &CPanelMenu::AskQuit);
        button->SetEventHandler(29, this, &CPanelMenu::OnEntryFocus);
        // The low three bits of the prototype's flags carry the horizontal alignment; the rest is
        // dropped and 0x10 added. Flags of 0x0A give 2, then 0x12, the same as without a
        // prototype.
        const int32_t horizontal = proto ? (proto->GetText().GetProps().m_nFlags & 7) : 2;
        button->GetText().SetAlignment(horizontal | 0x10);
        button->m_nUserValue = i;
        buttons.push_back(button);
    }
    m_ListBoxButtons.AddControls(buttons, true, false, false, true);
    CGuiRect list = m_ListBoxButtons.GetExtent();
    // The list is made exactly as high as its entries: six of 25 give 150.
    list.height = kEntryHeight * s_aEntries.GetCount();
    m_ListBoxButtons.SetExtent(list);

    CFrontEndHost& host = GetFrontEndHost();
    const int32_t last = host.GetLastMenuSelection();
    m_ListBoxButtons.SelectItem(last < 0 ? 0 : last, false);
    host.SetFrontEndIdle(1);

    // SetListMode returns at once when the mode does not change, so the mode has to differ from 1
    // here for the help text and title place to be set.
    m_nListMode = 0;
    SetListMode(1, 0.0f);
    m_bPlayMusicOnOpen = playMusicOnOpen ? 1 : 0;
}

CPanelMenu::~CPanelMenu()
{
    s_aEntries = CQorArrayList<MenuEntry>();
    if (MenuImageReady())
        g_pResMan->ReleaseResourceImage(CQorString(kMenuImage));
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelHelpBar);
}

void CPanelMenu::BuildEntryTable()
{
    s_aEntries = CQorArrayList<MenuEntry>();
    for (const MenuEntry& entry : kEntries)
        s_aEntries.Add(entry);
}

// More than a lookup: it also shows or blanks the list's background to suit the room. A table that
// is missing or has no rows gives an empty name, on which LoadRoom does nothing, and leaves the
// background alone.
CQorString CPanelMenu::GetStartRoom()
{
    C2DA table(CResRef("startrooms"), 0);
    CQorString room;
    if (!table.Load2DArray() || table.GetRowCount() <= 0)
        return room;
    // The setting counts from 1 and the rows from 0. With four rows, chapter 3 reads row 2 and
    // chapter 9 is cut to 4 and reads row 3.
    const int32_t chapter = SettingsSerializer::ReadInt("Game", "ShellChapter", 1, true);
    // A chapter of 0 or below reads the first row rather than no row.
    const int32_t row = std::max(std::min(chapter, table.GetRowCount()) - 1, 0);
    table.GetCell(row, 1, room);
    // Column 2 tells whether the list keeps its background; an unreadable cell counts as 0 and
    // blanks it.
    int32_t background = 0;
    const bool read = table.GetIntByIndex(row, 2, background);
    m_ListBoxButtons.GetBorder().GetProps().SetFillImage(read && background != 0 ? m_ListBackground.CStr() : "");
    return room;
}

void CPanelMenu::LoadRoom()
{
    const CQorString room = GetStartRoom();
    CGuiScene* scene = m_LabelScene.GetScene();
    if (room.IsEmpty() || !scene || !scene->LoadLayout(room.CStr()))
        return;
    m_nRoomCamera = scene->StartFirstLookAtCamera();
    if (m_nRoomCamera >= 0)
        return;
    scene->SetCameraPose(kFallbackTarget[0], kFallbackTarget[1], kFallbackTarget[2], 0.0f, kFallbackCamera);
    // The scene chooses its lights and shadows around where the camera now stands.
    const Vector& at = scene->GetCamera()->GetPosition();
    scene->GetScene()->SetFocusPosition(at.x, at.y, at.z);
}

// Tries the camera found by LoadRoom first, then looks for the first look-at camera again. A
// negative result is stored, and the next call searches anew.
void CPanelMenu::RestartRoomCamera()
{
    CGuiScene* scene = m_LabelScene.GetScene();
    if (!scene)
        return;
    if (m_nRoomCamera >= 0 && scene->StartLookAtCamera(m_nRoomCamera))
        return;
    m_nRoomCamera = scene->StartFirstLookAtCamera();
}

void CPanelMenu::OnOpen()
{
    CGuiPanel::OnOpen();
    if (s_bOpenedOnce)
        return;
    s_bOpenedOnce = 1;
    if (m_bPlayMusicOnOpen == 0)
        OpenPanel(kPanelLegal);
    else
        GetFrontEndHost().RequestMusic(kMenuMusic);
}

void CPanelMenu::OpenPanel(int32_t type)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->NewPanel(type);
}

void CPanelMenu::Update(float frameTime)
{
    CGuiPanel::Update(frameTime);
    CGuiPanelManager* panels = PanelsOf(this);
    // The bar closes itself one second after it is full, so its absence is the signal to go on: a
    // fill time of 0.25 seconds gives about 1.25 in all.
    if (!m_bNewGamePending || !panels || panels->GetPanel(kPanelHideLoad))
        return;
    // The bar runs on time, not on the image, so the image may still not be ready and is asked for
    // again.
    if (g_pResMan && !MenuImageReady())
        g_pResMan->AddResourceImage(CQorString(kMenuImage), 0, 1);
    Deactivate();
    panels->NewPanel(kPanelCharacterSelect);
    m_bNewGamePending = 0;
}

void CPanelMenu::SetListMode(int32_t mode, float seconds)
{
    if (m_nListMode == mode)
        return;
    m_nListMode = mode;
    SetFocusControl(&m_ListBoxButtons, 0);

    const CGuiRect list = m_ListBoxButtons.GetExtent();
    // The title fades out, moves and fades in again, with half the time given to each fade: 1
    // second makes 0.5 and 0.5. The move is hidden because it falls between them.
    const float half = seconds * 0.5f;
    CGuiEventScheduler& title = m_TitleLabel.GetScheduler();
    const float titleAlpha = m_TitleLabel.GetText().GetAlpha();
    title.AddAlphaFade(titleAlpha, 0.0f, 0.05f, half, 0.0f, 0);
    // The title is 64 high and is put 64 above the list, so its bottom edge meets the list's top:
    // a list at 200 puts it at 136.
    title.AddExtentMove(m_TitleLabel.GetExtent(), CGuiRect{54, list.top - 64, 256, 64}, 0.0f, half, 0);
    title.AddAlphaFade(0.0f, 1.0f, 0.05f, half, half, 1);
    m_ListBoxButtons.GetScheduler().AddAlphaFade(m_ListBoxButtons.GetBorder().GetProps().m_fAlpha, 1.0f, 0.01f,
                                                 seconds, seconds, 0);
    if (seconds <= 0.0f)
    {
        // With no time every change lands now, not at the next update.
        m_TitleLabel.Update(0.0f);
        m_ListBoxButtons.Update(0.0f);
    }
    const int32_t selected = m_ListBoxButtons.GetSelection();
    if (selected >= 0 && selected < s_aEntries.GetCount())
        m_LabelHelp.GetText().SetStrRef(s_aEntries[selected].helpStrRef);
    m_LabelLegend.SetVisible(false);
    m_Labellegends.SetVisible(false);
}

// The selection is stored before the other tests, so even a press ignored during a fade is
// remembered. The alpha is compared with exactly 1.0, so the list's fade has to end on that value
// for the entries to respond.
void CPanelMenu::OnEntryActivated(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1)
        return;
    CFrontEndHost& host = GetFrontEndHost();
    host.SetLastMenuSelection(m_ListBoxButtons.GetSelection());
    CGuiButton* button = control ? control->AsButton() : nullptr;
    if (!button)
        return;
    // Presses during a fade are ignored.
    if (m_ListBoxButtons.GetBorder().GetProps().m_fAlpha != 1.0f || m_ListBoxButtons.GetScheduler().GetPendingCount())
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    // The action hangs on the label text, not on the index, so reordering kEntries does not change
    // what an entry does.
    switch (button->GetText().GetProps().m_nStrRef)
    {
    case kNewGameStrRef:
        OnNewGame();
        break;
    case kLoadGameStrRef:
        Deactivate();
        if (auto* load = panels ? panels->NewPanelAs<CPanelLoadGame>(kPanelLoad) : nullptr)
            load->m_bOpenedInGame = 0;
        break;
    case kMiniGamesStrRef:
        Deactivate();
        if (panels)
            panels->NewPanel(kPanelMiniGameList);
        break;
    case kOptionsStrRef:
        Deactivate();
        if (panels)
            panels->NewPanel(kPanelOptions);
        break;
    case kCreditsStrRef:
        PlayCredits();
        break;
    case kCornerMapStrRef:
        if (panels)
            panels->NewPanel(kPanelAreaMap);
        break;
    case kQuitStrRef:
        AskQuit(control, value);
        break;
    default:
        break;
    }
}

void CPanelMenu::PlayCredits()
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    CFrontEndHost& host = GetFrontEndHost();
    if (SettingsSerializer::ReadInt("Render", "NoMovies", 0, true) != 0)
    {
        auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
        if (!box)
            QOR_ASSERT("cpanelmenu: no confirmation box");
        else
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kNoMoviesStrRef);
        }
    }
    else if (auto* loading = panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen))
    {
        loading->AddMovie(CResRef("creditmovie"));
        loading->m_bSkipHandOver = 0;
        host.SetFrontEndMovie(1);
        host.RenderLoadingFrame(0, 1);
        // Deleting the loading screen is what plays the queued movie, and the call returns only
        // when it has ended or been skipped. The front-end movie flag therefore has to be set
        // before it and cleared after it.
        panels->DeletePanel(kPanelLoadingScreen);
        host.SetFrontEndMovie(0);
    }
    host.PauseEffects();
    ShowGuiCursor();
}

// The bar fills in 0.25 seconds when the menu image is ready and in 1.5 when it must first be
// requested. If no bar can be opened, the pending flag is still set and the next Update goes
// straight on.
void CPanelMenu::BeginNewGame(int32_t value)
{
    if (value <= 0)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    float seconds = 0.25f;
    if (!MenuImageReady())
    {
        if (g_pResMan)
            g_pResMan->AddResourceImage(CQorString(kMenuImage), 1, 1);
        seconds = 1.5f;
    }
    if (auto* bar = panels ? panels->NewPanelAs<CPanelHideLoad>(kPanelHideLoad) : nullptr)
        bar->SetProgress(seconds, 1);
    m_bNewGamePending = 1;
}

void CPanelMenu::AskQuit(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    auto* box = panels ? panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation) : nullptr;
    if (!box)
    {
        // The question cannot be asked: the menu stays as it is.
        QOR_ASSERT("cpanelmenu: no confirmation box");
        return;
    }
    box->SetSingleButton(0);
    box->SetMessageStrRef(kQuitQuestionStrRef);
    box->SetButtonStrRefs(35200, 35201);
    // Three events of OK lead to PostQuit, which only posts a request to the host; nothing is torn
    // down inside the button's handler.
    for (int32_t event : {5, 9, 41})
        box->GetOkButton().SetEventHandler(event, this, &CPanelMenu::PostQuit);
    box->GetCancelButton().SetEventHandler(6, this, &CPanelMenu::CloseQuestion);
}

void CPanelMenu::PostQuit(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1)
        return;
    GetFrontEndHost().PostQuitRequest();
}

void CPanelMenu::CloseQuestion(CGuiControl* control, intptr_t value)
{
    if (value <= 0)
        return;
    // The box is looked up by type rather than remembered, so a question that has already gone is
    // simply passed over.
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (CGuiPanel* box = panels->GetPanel(kPanelConfirmation))
            panels->ClosePanel(box);
}

void CPanelMenu::OnEntryFocus(CGuiControl* control, intptr_t value)
{
    if (value <= 0 || !control || !control->AsButton())
        return;
    // The index was stored on the button by the constructor. The range test matters because the
    // table is static and can be emptied apart from the buttons.
    const intptr_t index = control->m_nUserValue;
    if (index >= 0 && index < s_aEntries.GetCount())
        m_LabelHelp.GetText().SetStrRef(s_aEntries[int32_t(index)].helpStrRef);
}

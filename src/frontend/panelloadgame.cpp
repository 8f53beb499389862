/*
 * Fills a list box with the save slots the front-end host reports and turns button events into
 * loading, deleting or re-sorting them. The constructor binds the controls, then calls BuildList
 * and RefreshView. OnLoad copies the selected slot into m_sChosenFolder and m_sChosenText, because
 * LoadSelected may run later from a confirmation box whose event does not carry the slot. Deleting
 * and sorting both go through BuildList, which makes new items, so an item pointer must not be
 * kept across either. Other panels are reached through the panel manager, which may be null.
 */
#include "frontend/panelloadgame.h"

#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "frontend/frontendhost.h"
#include "frontend/panelloadingscreen.h"
#include "frontend/panelmenu.h"
#include "frontend/savelist.h"
#include "gui/guipanelmanager.h"
#include "gui/panelconfirmation.h"
#include "gui/paneltypes.h"
#include "sound/qorsound.h"

#include <algorithm>

namespace
{
constexpr int32_t kPanelPlayerDeath = 64;
constexpr int32_t kBackInGameStrRef = 115254;
constexpr float kDimmedSlotAlpha = 0.3f;

// Handlers act on an accept (1) or a pointer event; 0 and -1 are releases and moves.
bool ActsOnAcceptOrPointer(intptr_t value)
{
    return value != 0 && value != -1;
}

// Token 0 is shared by the load question, the delete question and the error box, so each writes it
// just before choosing its own message.
void SetToken0(const CQorString& text)
{
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->SetCustomToken(0, text);
}

void PlayCue(const char* name)
{
    if (g_pSound)
        g_pSound->PlayOneShotCueByName(name, -1);
}
} // namespace

CPanelLoadGame::CPanelLoadGame(CGuiManager* manager) : CGuiPanel(manager)
{
    CGuiPanelManager* panels = PanelsOf(this);
    // Without a panel manager the panel behaves as in the front end: inGame is false and the title
    // is loaded.
    const bool inGame = panels && panels->m_bInGame;
    StartLoadFromLayout("kyv_mainload");
    if (!inGame)
    {
        LoadControl(&m_TitleLabel, "TitleLabel", true);
        if (CGuiPanel* help = panels ? panels->NewPanel(kPanelHelpBar) : nullptr)
        {
            help->SetActive(true);
            help->GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, 0.5f, 0.0f, 1);
        }
    }
    LoadControl(&m_ListboxPlots, "ListboxPlots", true);
    LoadControl(&m_ListboxGames, "ListboxGames", true);
    LoadControl(&m_LabelPicture, "LabelPicture", true);
    LoadControl(&m_ButtonLoad, "ButtonLoad", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    // Must follow LoadControl, which fills the button from the layout; the in-game label then
    // replaces that text.
    if (inGame)
        m_ButtonBack.GetText().SetStrRef(kBackInGameStrRef);
    LoadControl(&m_RevButton, "RevButton", true);
    LoadControl(&m_ButtonDelete, "ButtonDelete", true);
    LoadControl(&m_ButtonMaster, "ButtonMaster", true);
    LoadControl(&m_LabelNoGames, "LabelNoGames", true);
    LoadControl(&m_Llegend, "Llegend", true);
    LoadControl(&m_Lmai, "Lmai", true);
    // Bound for the layout's sake only: never drawn, hit or focused.
    m_ButtonMaster.SetVisible(false);
    m_ListboxGames.SetSelectOnClick(true);
    EndLoadFromLayout();

    // Both events lead to the same handlers, which filter the value themselves through
    // ActsOnAcceptOrPointer.
    for (int32_t event : {5, 41})
    {
        m_ButtonLoad.SetEventHandler(event, this, &CPanelLoadGame::OnLoad);
        m_RevButton.SetEventHandler(event, this, &CPanelLoadGame::ToggleSortOrder);
        m_ButtonDelete.SetEventHandler(event, this, &CPanelLoadGame::AskDelete);
    }
    for (CGuiButton* button : {&m_ButtonLoad, &m_ButtonBack, &m_ButtonDelete, &m_RevButton})
    {
        button->SetEventHandler(29, this, &CPanelLoadGame::OnFocusHelp);
        button->SetEventHandler(30, this, &CPanelLoadGame::OnFocusLost);
    }
    // The constructor puts the focus on a button, so the panel itself catches these moves and
    // PassToList hands them to the slot list.
    AddEventHandler(25, this, &CPanelLoadGame::OnMoveUp);
    AddEventHandler(13, this, &CPanelLoadGame::OnMoveDown);
    AddEventHandler(46, this, &CPanelLoadGame::OnPageUp);
    AddEventHandler(47, this, &CPanelLoadGame::OnPageDown);

    // Back returns to the main menu only from the front end or over the player-death panel; in a running
    // game it closes the pause menu.
    m_bBackInGame = inGame && !(panels && panels->GetPanel(kPanelPlayerDeath));
    // In game with no death panel this picks CloseInGame; in game over the death panel, or out of
    // game, it picks OnBack. The button and the panel-wide events share the choice.
    const auto back = m_bBackInGame ? &CPanelLoadGame::CloseInGame : &CPanelLoadGame::OnBack;
    for (int32_t event : {5, 41})
        m_ButtonBack.SetEventHandler(event, this, back);
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, back);

    BuildList();
    if (m_ListboxGames.GetItemCount() == 0)
    {
        // With no slot to act on, both buttons are dimmed and stop taking clicks and focus, so the
        // focus goes to Back instead. This is decided once, here, and is not repeated when the
        // last slot is deleted later.
        for (CGuiButton* button : {&m_ButtonDelete, &m_ButtonLoad})
        {
            button->GetScheduler().AddAlphaFade(1.0f, kDimmedSlotAlpha, 0.05f, 1.0f, 0.0f, 1);
            button->SetFlag(CGuiControl::kClickable | CGuiControl::kFocusOnHover | CGuiControl::kFocusOnClick,
                            false);
            button->SetFlag(CGuiControl::kPointerTransparent, true);
        }
        SetFocusControl(&m_ButtonBack, 0);
    }
    else
    {
        SetFocusControl(&m_ButtonLoad, 0);
    }
    // The thumbnail request inside RefreshView has no effect yet, because m_fThumbnailDelay starts
    // at 0.5; Update shows the first picture.
    RefreshView();
}

CPanelLoadGame::~CPanelLoadGame() = default;

// Reads the folders afresh each time and replaces all rows. The selection ends on row 0, so a
// caller that wants another row must select it afterwards, as DeleteSelected does.
void CPanelLoadGame::BuildList()
{
    std::vector<CSaveFolder> folders;
    GetFrontEndHost().ListSaveFolders(folders);
    std::vector<CSaveListItem*> items;
    for (const CSaveFolder& folder : folders)
    {
        // Skips "." and ".." along with any other name that starts with a dot. The empty test
        // comes first so that the first character is read only from a real name.
        if (folder.m_sName.IsEmpty() || folder.m_sName.CStr()[0] == '.')
            continue;
        CSaveListItem* item = MakeSaveListItem(m_ListboxGames, folder.m_sName, PackLocalFileTime(folder.m_nCreationTime));
        if (IsMsavSlot(folder.m_sName.CStr()))
            item->GetText().SetColour(CGuiColour{1.0f, 0.0f, 0.0f});
        item->SetEventHandler(29, this, &CPanelLoadGame::ShowThumbnail);
        item->SetEventHandler(42, this, &CPanelLoadGame::OnLoad);
        items.push_back(item);
    }
    // Sorting happens before the rows are added. m_bSortAscending starts at 0, so the first list
    // is in descending order.
    SortSaveListItems(items, m_bSortAscending != 0);
    m_ListboxGames.ClearItems();
    m_ListboxGames.AddControls(std::vector<CGuiControl*>(items.begin(), items.end()), true, false, false, false);
    m_ListboxGames.SelectItem(0, false);
}

void CPanelLoadGame::RefreshView()
{
    m_ListboxGames.SetVisible(true);
    m_ListboxPlots.SetVisible(false);
    ShowThumbnail(m_ListboxGames.GetSelectedItem(), 1);
    const bool empty = m_ListboxGames.GetItemCount() == 0;
    m_LabelNoGames.SetVisible(empty);
    if (empty)
        DimDelete();
}

// Changes only the look: the button's flags stay as they are, and AskDelete returns by itself when
// no slot is selected.
void CPanelLoadGame::DimDelete()
{
    m_ButtonDelete.GetText().SetAlpha(kDimmedSlotAlpha);
    m_LabelPicture.GetBorder().GetProps().SetFillImage(kLogoPicture);
}

// Null when nothing is selected or the selected row is not a save slot; callers must test for it.
CSaveListItem* CPanelLoadGame::SelectedSlot() const
{
    return dynamic_cast<CSaveListItem*>(m_ListboxGames.GetSelectedItem());
}

// Ignores value. While the opening delay runs, focus events on rows change nothing, and Update
// catches up with whatever row is selected at its end.
void CPanelLoadGame::ShowThumbnail(CGuiControl* control, intptr_t value)
{
    if (m_fThumbnailDelay > 0.0f)
        return;
    ShowSlotThumbnail(m_LabelPicture, dynamic_cast<CSaveListItem*>(control), kLogoPicture);
}

void CPanelLoadGame::Update(float frameTime)
{
    if (m_fThumbnailDelay > 0.0f)
    {
        // The clamp makes the exact comparison with zero work. With frames of 0.2 s the delay goes
        // 0.5, 0.3, 0.1, 0, so the picture appears on the third frame, and only once. The delay
        // must reach zero before ShowThumbnail is called, or that would return early.
        m_fThumbnailDelay = std::max(m_fThumbnailDelay - frameTime, 0.0f);
        if (m_fThumbnailDelay == 0.0f)
        {
            ShowThumbnail(m_ListboxGames.GetSelectedItem(), 1);
            // Starts the picture fully transparent so that it does not flash before the fade
            // begins.
            m_LabelPicture.GetBorder().GetProps().m_fAlpha = 0.0f;
            m_LabelPicture.GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, 0.4f, 0.0f, 1);
        }
    }
    CGuiPanel::Update(frameTime);
}

void CPanelLoadGame::OnLoad(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    PlayCue("gui_button_a");
    CSaveListItem* item = SelectedSlot();
    if (!item)
        return;
    // Stored in members because the question box calls LoadSelected with its own button as the
    // control, not the list row.
    m_sChosenFolder = item->GetFolder();
    m_sChosenText = item->GetText().GetProps().m_sText;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // Such a slot gets a one-button notice and never reaches LoadSelected from here.
    if (IsMsavSlot(m_sChosenText.CStr()))
    {
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            box->SetSingleButton(1);
            box->SetMessageStrRef(kMsavRefusedStrRef);
            for (int32_t event : {5, 41})
                box->GetOkButton().SetEventHandler(event, this, &CPanelLoadGame::CloseBox);
        }
        return;
    }
    // A question is asked only when a living player's game would be replaced. Otherwise, or if the
    // box cannot be made, the load starts at once.
    if (panels->m_bInGame && GetFrontEndHost().IsPlayerAlive())
    {
        if (auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation))
        {
            SetToken0(m_sChosenText);
            box->Ask(kLoadQuestionStrRef, this, &CPanelLoadGame::LoadSelected);
            return;
        }
    }
    LoadSelected(control, 1);
}

// Runs either straight from OnLoad or from the question box, and works from the stored choice. The
// slot is checked before anything is changed; only then are options saved, the music stopped, the
// loading screen raised and the request posted.
void CPanelLoadGame::LoadSelected(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    CFrontEndHost& host = GetFrontEndHost();
    if (const int32_t result = host.CheckSaveSlot(m_sChosenFolder); result != 0)
    {
        // The slot cannot be read: nothing is posted, so the previous save and a running game stay as
        // they were.
        if (panels)
            panels->DeletePanel(kPanelLoadingScreen);
        ShowSaveGameError(result, m_sChosenText);
        host.UpdateMusic();
        return;
    }
    host.SaveOptions();
    // The music falls silent for the load.
    host.RequestMusicUnlocked(0, 1);
    auto* loading = panels ? panels->NewPanelAs<CPanelLoadingScreen>(kPanelLoadingScreen) : nullptr;
    if (loading)
    {
        loading->SetProgressRange(30);
        loading->SetProgress(0);
        loading->SetLoadHint(-1, 1);
        loading->SetLoadBackground(667);
    }
    host.RenderLoadingFrame(0, panels && panels->m_bInGame ? 1 : 0);

    // The background row and hint now on screen travel with the request. They are read after
    // SetLoadHint and SetLoadBackground have chosen them.
    CLoadChoice choice;
    choice.m_sSlot = m_sChosenFolder;
    choice.m_nInputPort = host.GetConfirmPort();
    choice.m_nLoadMovieRow = host.PlayLoadMovie();
    if (loading)
    {
        choice.m_nLoadScreenRow = loading->m_nBackgroundRow;
        choice.m_nLoadHintStrRef = loading->m_nHint;
    }
    host.PostLoadRequest(choice);

    if (loading)
        loading->SetProgress(1);
    // Comes after the request is posted and the choice is read; from here on only locals are used,
    // no members of this panel.
    if (panels)
        panels->DeletePanel(kPanelInGameTabs);
    host.RenderLoadingFrame(0, panels && panels->m_bInGame ? 1 : 0);
    host.UpdateMusic();
}

void CPanelLoadGame::ShowSaveGameError(int32_t result, const CQorString& slotText)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // The question box that led here may still be open under the same panel ID, so it is removed
    // before the error box is made.
    panels->DeletePanel(kPanelConfirmation);
    auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    if (!box)
        return;
    // For result 2 the token holds the slot's text; for result 5 it is emptied, which clears the
    // name an earlier question left there.
    SetToken0(result >= 1 && result <= 4 ? slotText : CQorString());
    box->SetSingleButton(1);
    box->SetMessageStrRef(kLoadErrorStrRef);
    for (int32_t event : {5, 41})
        box->GetOkButton().SetEventHandler(event, this, &CPanelLoadGame::CloseBox);
}

void CPanelLoadGame::AskDelete(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    CSaveListItem* item = SelectedSlot();
    CGuiPanelManager* panels = PanelsOf(this);
    if (!item || !panels)
        return;
    auto* box = panels->NewPanelAs<CPanelConfirmation>(kPanelConfirmation);
    if (!box)
        return;
    SetToken0(item->GetText().GetProps().m_sText);
    box->Ask(kDeleteQuestionStrRef, this, &CPanelLoadGame::DeleteSelected, {5, 41});
}

void CPanelLoadGame::DeleteSelected(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    // Closes the question first. The slot is then taken from the list's current selection, not
    // from m_sChosenFolder, which belongs to loading.
    CloseBox(control, 1);
    CSaveListItem* item = SelectedSlot();
    if (!item)
        return;
    const int32_t oldIndex = m_ListboxGames.GetSelection();
    const int32_t oldCount = m_ListboxGames.GetItemCount();
    GetFrontEndHost().DeleteSaveSlot(item->GetFolder());
    BuildList();
    // Keeps the cursor near the deleted row. Of 5 slots, deleting index 4 gives min(4, 3) = 3, the
    // new last row; deleting index 1 stays at 1, the slot that followed. Deleting the only slot
    // gives -1, raised to 0.
    m_ListboxGames.SelectItem(std::max(std::min(oldIndex, oldCount - 2), 0), false);
    if (m_ListboxGames.GetItemCount() == 0)
        DimDelete();
}

// The list is rebuilt, so the selection returns to the first row instead of following the slot
// that was selected.
void CPanelLoadGame::ToggleSortOrder(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    m_bSortAscending = m_bSortAscending ? 0 : 1;
    BuildList();
    if (m_ListboxGames.GetItemCount() == 0)
        DimDelete();
}

void CPanelLoadGame::OnBack(CGuiControl* control, intptr_t value)
{
    // m_bOpenedInGame starts at 1, so this handler does nothing until whoever opened the panel
    // clears that field.
    if (!ActsOnAcceptOrPointer(value) || m_bOpenedInGame)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    if (CGuiPanel* help = panels->GetPanel(kPanelHelpBar))
        help->GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 0.0f, 1);
    PlayCue("gui_button_b");
    // Copied to a local because the member cannot be read once DeletePanel has destroyed this
    // object.
    const int32_t returnTo = m_nReturnPanel;
    panels->DeletePanel(kPanelLoad);
    // This panel is gone from here on.
    panels->NewPanel(returnTo);
    if (auto* menu = panels->GetPanelAs<CPanelMenu>(kPanelMainMenu))
    {
        menu->SetActive(true);
        menu->SetListMode(1, 0.0f);
    }
}

void CPanelLoadGame::CloseInGame(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    // Removes the whole in-game tabs panel rather than just this one.
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->DeletePanel(kPanelInGameTabs);
}

void CPanelLoadGame::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    // The default is the same text OnFocusLost restores, so an unlisted control shows the neutral
    // help line.
    int32_t help = 130072;
    if (control == &m_ButtonLoad)
        help = 130086;
    else if (control == &m_ButtonDelete)
        help = 130087;
    else if (control == &m_ButtonBack)
        help = panels->m_bInGame ? 88618 : 130088;
    else if (control == &m_RevButton)
        help = 130666;
    panels->SetHelpStrRef(help);
}

void CPanelLoadGame::OnFocusLost(CGuiControl* control, intptr_t value)
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        panels->SetHelpStrRef(130072);
}

void CPanelLoadGame::PassToList(int32_t event, intptr_t value)
{
    PassMoveToSlotList(m_ListboxGames, GetFocusControl(), event, value);
}

// Also called directly by DeleteSelected, which passes 1 to get through the filter. Finding the
// box by ID makes it harmless when none is open.
void CPanelLoadGame::CloseBox(CGuiControl* control, intptr_t value)
{
    if (!ActsOnAcceptOrPointer(value))
        return;
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (CGuiPanel* box = panels->GetPanel(kPanelConfirmation))
            panels->ClosePanel(box);
}

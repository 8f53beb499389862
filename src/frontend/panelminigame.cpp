/*
 * Lists the minigame groups in two parallel list boxes, titles and scores, and launches the one
 * selected. The constructor does all the building: it reads the groups, asks the host which are
 * unlocked, and makes one row per group in both lists. One index therefore ties together
 * m_aGroups, m_aLocked, the title row and the score row, and that match has to be kept. A
 * selection change ends in ShowDescription, which swaps the text and moves the score highlight
 * along. OnSelect then either refuses a locked group, launches the mission, or hands over to the
 * weapon choice panel.
 */
#include "frontend/panelminigame.h"

#include "base/2da.h"
#include "base/qordebug.h"
#include "frontend/frontendhost.h"
#include "frontend/panelmenu.h"
#include "screens/panelmgspecialselect.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "gui/paneltypes.h"

#include <algorithm>
#include <string>

namespace
{
// Used for the rows of both lists, so that a title and its score stay level.
constexpr int32_t kItemHeight = 25;
constexpr int32_t kLockedSound = 6;

// A button made from a list's prototype, 25 high with its text centred vertically.
CGuiButton* MakeItem(CGuiListBox& list)
{
    auto* button = new CGuiButton;
    CGuiButton* proto = list.GetProtoItem() ? list.GetProtoItem()->AsButton() : nullptr;
    // Without a prototype button the row falls back to the full width of the list.
    CGuiRect rect = proto ? proto->GetExtent() : CGuiRect{0, 0, list.GetExtent().width, kItemHeight};
    rect.height = kItemHeight;
    if (proto)
        button->Initialize(rect, *proto);
    else
        button->SetExtent(rect);
    // Keeps the prototype's horizontal alignment, held in the low three bits, and replaces the
    // rest: flags 0x22 give 2, which becomes 0x12 with the vertical part added.
    const int32_t horizontal = proto ? (proto->GetText().GetProps().m_nFlags & 7) : 1;
    button->GetText().SetAlignment(horizontal | 0x10);
    return button;
}
} // namespace

CPanelMinigame::CPanelMinigame(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_minigames");
    for (int32_t event : {6, 7, 37})
        AddEventHandler(event, this, &CPanelMinigame::OnBack);
    // Events 26, 14, 46 and 47 scroll the description, while 25 and 13 move through the title
    // list.
    AddEventHandler(26, this, &CPanelMinigame::OnStickUp);
    AddEventHandler(14, this, &CPanelMinigame::OnStickDown);
    AddEventHandler(25, this, &CPanelMinigame::OnMoveUp);
    AddEventHandler(13, this, &CPanelMinigame::OnMoveDown);
    AddEventHandler(46, this, &CPanelMinigame::OnPageUp);
    AddEventHandler(47, this, &CPanelMinigame::OnPageDown);
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_ListBoxMiniGames, "ListBoxMiniGames", true);
    m_ListBoxMiniGames.SetSelectOnClick(true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    LoadControl(&m_ButtonSelect, "ButtonSelect", true);
    for (int32_t event : {5, 41})
    {
        m_ButtonBack.SetEventHandler(event, this, &CPanelMinigame::OnBack);
        m_ButtonSelect.SetEventHandler(event, this, &CPanelMinigame::OnSelect);
    }
    for (CGuiButton* button : {&m_ButtonBack, &m_ButtonSelect})
        button->SetEventHandler(29, this, &CPanelMinigame::OnFocusHelp);

    CGuiPanelManager* panels = PanelsOf(this);
    if (panels)
    {
        CGuiPanel* help = panels->GetPanel(kPanelHelpBar);
        // A new help bar starts fully transparent, so it does not show at full strength before the
        // fade begins.
        if (!help && (help = panels->NewPanel(kPanelHelpBar)) != nullptr)
            help->SetAlpha(0.0f);
        if (help)
            help->GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, 0.5f, 0.0f, 1);
    }

    LoadControl(&m_OptionsDescLabel, "OptionsDescLabel", true);
    // Hidden until ShowDescription has sized it and put it into m_ListDesc.
    m_OptionsDescLabel.SetVisible(false);
    LoadControl(&m_ListDesc, "ListDesc", true);
    LoadControl(&m_ListScore, "ListScore", true);
    LoadControl(&m_LabelHeading, "LabelHeading", true);
    LoadControl(&m_LabelHigh, "LabelHigh", true);
    EndLoadFromLayout();
    m_ListBoxMiniGames.SetEventHandler(25, this, &CPanelMinigame::OnSelectionChanged);
    m_ListBoxMiniGames.SetEventHandler(13, this, &CPanelMinigame::OnSelectionChanged);

    CFrontEndHost& host = GetFrontEndHost();
    host.DestroyMiniGame();
    LoadGroups();
    std::vector<CGuiControl*> titles;
    std::vector<CGuiControl*> scores;
    m_aLocked.clear();
    for (const MinigameGroup& group : m_aGroups)
    {
        const bool unlocked = host.IsMiniGameUnlocked(group.nGroup);
        m_aLocked.push_back(unlocked ? 0 : 1);
        CGuiButton* title = MakeItem(m_ListBoxMiniGames);
        CGuiButton* score = MakeItem(m_ListScore);
        // A locked group's score is not asked for; it gets -1, which is shown as "---" just like a
        // -1 from the host.
        const int32_t high = unlocked ? host.GetMiniGameHighScore(group.nMission) : -1;
        title->GetText().SetStrRef(unlocked ? group.nTitleStrRef : kLockedTitleStrRef);
        if (!unlocked)
        {
            title->GetText().SetAlpha(0.3f);
            title->GetBorder().GetProps().m_fAlpha = 0.3f;
        }
        score->GetText().SetText(high == -1 ? CQorString("---") : CQorString(std::to_string(high).c_str()));
        for (int32_t event : {5, 9, 42})
            title->SetEventHandler(event, this, &CPanelMinigame::OnSelect);
        title->SetEventHandler(29, this, &CPanelMinigame::OnSelectionChanged);
        titles.push_back(title);
        scores.push_back(score);
    }
    m_ListBoxMiniGames.AddControls(titles, true, false, false, false);
    m_ListBoxMiniGames.SelectItem(0, false);
    SetFocusControl(&m_ButtonSelect, 0);
    m_ListScore.AddControls(scores, true, false, false, false);
    // No score row is selected by a click: the list is closed to the pointer, and ShowDescription
    // sets its selection to match the titles.
    m_ListScore.SelectItem(-1, false);
    m_ListScore.SetFlag(CGuiControl::kPointerTransparent, true);
    m_ListScore.SetFlag(CGuiControl::kClickable, false);
    if (!m_aGroups.empty())
        ShowDescription(0);
}

// The help bar is faded out but not deleted, which is why the constructor looks for an existing
// one before making its own.
CPanelMinigame::~CPanelMinigame()
{
    if (CGuiPanelManager* panels = PanelsOf(this))
        if (CGuiPanel* help = panels->GetPanel(kPanelHelpBar))
            help->GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, 0.5f, 0.0f, 1);
}

// Fills m_aGroups only. The rows and m_aLocked are built by the constructor, so a later call that
// changes the groups would leave the indexes out of step. A failed load leaves the list empty.
void CPanelMinigame::LoadGroups()
{
    m_aGroups.clear();
    C2DA table(CResRef("mggroups"), 0);
    if (!table.Load2DArray())
    {
        QOR_WARNING("CPanelMinigame::CPanelMinigame(): Could not load mggroups.2da");
        return;
    }
    m_aGroups = ReadMinigameGroups(table);
}

// An index out of range counts as not locked, so callers check the range themselves first.
bool CPanelMinigame::IsLocked(int32_t index) const
{
    return index >= 0 && size_t(index) < m_aLocked.size() && m_aLocked[size_t(index)] != 0;
}

// Does nothing for the row already shown, so repeated selection events do not rebuild the text.
// m_nShown starts at -1, which lets the first call through.
void CPanelMinigame::ShowDescription(int32_t index)
{
    if (index < 0 || size_t(index) >= m_aGroups.size() || index == m_nShown)
        return;
    m_OptionsDescLabel.GetText().SetStrRef(IsLocked(index) ? kLockedDescStrRef : m_aGroups[size_t(index)].nDescStrRef);
    // The same label is added again for each description, so it has to be taken out of the list
    // first.
    m_ListDesc.ClearItems();
    const CGuiRect list = m_ListDesc.GetExtent();
    m_OptionsDescLabel.SetExtent(list);
    // The label takes the height of its wrapped text, not of the list: text 260 high in a list 120
    // high gives a 260 high item to scroll. The minimum of 1 keeps an empty text from making a
    // zero-height item.
    const int32_t height = std::max(1, m_OptionsDescLabel.GetText().GetTextHeight(list.width));
    m_OptionsDescLabel.SetExtent(CGuiRect{list.left, list.top, list.width, height});
    m_OptionsDescLabel.SetVisible(true);
    m_ListDesc.AddControls({&m_OptionsDescLabel}, false, false, false, true);
    m_nShown = int16_t(index);
    m_ListScore.SelectItem(index, false);
}

void CPanelMinigame::OnSelectionChanged(CGuiControl* control, intptr_t value)
{
    // Buttons pass with any value; any other control passes only with 1 or -1.
    if (!(control && control->AsButton()) && value != 1 && value != -1)
        return;
    ShowDescription(m_ListBoxMiniGames.GetSelection());
}

void CPanelMinigame::OnSelect(CGuiControl* control, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    const int32_t index = m_ListBoxMiniGames.GetSelection();
    if (index < 0 || size_t(index) >= m_aGroups.size())
        return;
    // Worked out before the panel is deleted, because m_aGroups goes with it.
    const int32_t mission = MissionToLaunch(m_aGroups[size_t(index)]);
    CGuiPanelManager* panels = PanelsOf(this);
    if (IsLocked(index))
    {
        if (GetManager())
            GetManager()->PlaySound(kLockedSound);
        return;
    }
    CFrontEndHost& host = GetFrontEndHost();
    if (panels)
        panels->DeletePanel(kPanelMiniGameList);
    // This panel is gone from here on.
    host.ResetActivePort();
    const int32_t carried[3] = {host.GetMiniGameUnlockedSlot(0), host.GetMiniGameUnlockedSlot(1),
                                host.GetMiniGameUnlockedSlot(2)};
    // Slots {3, -1, 5} launch at once with just those values, while {3, 5, 8} open the weapon
    // choice. Without a panel manager there is nowhere to choose, so the launch goes ahead too.
    if (carried[0] == -1 || carried[1] == -1 || carried[2] == -1 || !panels)
    {
        host.RequestMiniGameLaunch(mission, carried);
        return;
    }
    // Every carried slot is taken: the player chooses first.
    if (auto* select = panels->NewPanelAs<CPanelMGSpecialSelect>(kPanelMiniGameSpecialSelect))
        select->SetMinigame(mission, CQorString(""), CQorString(""), 0, -1, 1);
}

void CPanelMinigame::OnBack(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1)
        return;
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    panels->DeletePanel(kPanelMiniGameList);
    // This panel is gone from here on.
    panels->NewPanel(kPanelMainMenu, 1);
    if (auto* menu = panels->GetPanelAs<CPanelMenu>(kPanelMainMenu))
    {
        menu->SetActive(true);
        menu->SetListMode(1, 0.0f);
    }
}

// Tells the buttons apart by address; any other control clears the help text.
void CPanelMinigame::OnFocusHelp(CGuiControl* control, intptr_t value)
{
    CGuiPanelManager* panels = PanelsOf(this);
    if (!panels)
        return;
    if (control == &m_ButtonBack)
        panels->SetHelpStrRef(130068);
    else if (control == &m_ButtonSelect)
        panels->SetHelpStrRef(130069);
    else
        panels->SetHelpText(CQorString());
}

// Values 1 and 3 both become a single event 25 with value 1, so the description gets the same
// input for either.
void CPanelMinigame::OnStickUp(CGuiControl* control, intptr_t value)
{
    if (value == 1 || value == 3)
        m_ListDesc.HandleInputEvent(25, 1);
}

// The downward values are negative, but the list is still sent 1: a -3 arrives there as event 13
// with value 1.
void CPanelMinigame::OnStickDown(CGuiControl* control, intptr_t value)
{
    if (value == -1 || value == -3)
        m_ListDesc.HandleInputEvent(13, 1);
}

// Passed on only while the title list lacks the focus. The constructor focuses m_ButtonSelect, so
// this is how the list can be moved from the start.
void CPanelMinigame::OnMoveUp(CGuiControl* control, intptr_t value)
{
    if (GetFocusControl() != &m_ListBoxMiniGames)
        m_ListBoxMiniGames.HandleInputEvent(25, value);
}

void CPanelMinigame::OnMoveDown(CGuiControl* control, intptr_t value)
{
    if (GetFocusControl() != &m_ListBoxMiniGames)
        m_ListBoxMiniGames.HandleInputEvent(13, value);
}

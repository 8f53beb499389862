/*
 * Shows a scrolling summary of the player's progress: the kill count, the values kept for scripts,
 * and the most advanced style overall and per category. The constructor loads the controls from
 * the layout, binds the events and then calls FillList to build the rows. AddItem makes buttons
 * owned by m_aItems while the list box gets plain pointers, so the list is emptied before the
 * buttons are destroyed. The handlers close the panel, set the help text or pass scroll input on
 * to the list box.
 */
#include "frontend/panelcharprogress.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "combat/styledescriptor.h"
#include "creatures/playercreature.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "story/conversation.h"

#include <string>

namespace
{
constexpr int32_t kProgressBackHelpStrRef = 130071;
const CGuiColour kProgressStyleColour{0.75f, 0.55f, 0.01f};
constexpr int32_t kProgressStyleAlignment = 18;

// The number travels through custom token 0 of the shared talk table, so it has to be set before
// the text is expanded, and the next call overwrites it. A null player is allowed and gives the
// context 0xFFFFFFFF and gender 0.
CQorString ProgressNoteText(int32_t strRef, int32_t number, CPlayerCreature* player)
{
    if (g_pQorBase && g_pQorBase->GetTlkTable())
        g_pQorBase->GetTlkTable()->SetCustomToken(0, CQorString(std::to_string(number).c_str()));
    CQorLocString line;
    line.m_nStrRef = strRef;
    const uint32_t context = player ? player->GetObjectId() : 0xFFFFFFFFu;
    const uint8_t gender = player ? uint8_t(player->GetGender()) : 0;
    return CConversation::ExpandLineText(line, context, gender);
}

CQorString ProgressPlainText(int32_t strRef, CPlayerCreature* player)
{
    CQorLocString line;
    line.m_nStrRef = strRef;
    const uint32_t context = player ? player->GetObjectId() : 0xFFFFFFFFu;
    const uint8_t gender = player ? uint8_t(player->GetGender()) : 0;
    return CConversation::ExpandLineText(line, context, gender);
}
} // namespace

CPanelCharProgress::CPanelCharProgress(CGuiManager* manager) : CGuiPanel(manager)
{
    StartLoadFromLayout("kyv_char_prog");
    LoadControl(&m_LabelTitle, "LabelTitle", true);
    LoadControl(&m_LabelLegend, "LabelLegend", true);
    LoadControl(&m_ListBoxMain, "ListBoxMain", true);
    LoadControl(&m_ButtonBack, "ButtonBack", true);
    for (int32_t event : {5, 41})
        m_ButtonBack.SetEventHandler(event, this, &CPanelCharProgress::OnBack);
    m_ButtonBack.SetEventHandler(29, this, &CPanelCharProgress::OnFocusHelp);
    for (int32_t event : {6, 37})
        AddEventHandler(event, this, &CPanelCharProgress::OnBack);
    AddEventHandler(25, this, &CPanelCharProgress::OnListUp);
    AddEventHandler(26, this, &CPanelCharProgress::OnListUp);
    AddEventHandler(13, this, &CPanelCharProgress::OnListDown);
    AddEventHandler(14, this, &CPanelCharProgress::OnListDown);
    AddEventHandler(46, this, &CPanelCharProgress::OnPageUp);
    AddEventHandler(47, this, &CPanelCharProgress::OnPageDown);
    EndLoadFromLayout();
    m_ListBoxMain.HandleInputEvent(3, -4);
    m_ListBoxMain.HandleInputEvent(4, 4);
    // Comes after the layout load, because the rows take their width and look from the loaded list
    // box.
    FillList();
    SetFocusControl(&m_ButtonBack, 0);
}

CPanelCharProgress::~CPanelCharProgress()
{
    // The list lets its items go before they go.
    m_ListBoxMain.ClearItems();
}

CGuiButton& CPanelCharProgress::AddItem(const CQorString& text)
{
    auto item = std::make_unique<CGuiButton>();
    const CGuiRect& area = m_ListBoxMain.GetItemArea();
    const CGuiRect rect{0, 0, area.width, kItemHeight};
    CGuiControl* proto = m_ListBoxMain.GetProtoItem();
    // A list without a proto item and one whose proto item is not a button both end in the else
    // branch, since dynamic_cast of a null pointer gives null.
    if (auto* protoButton = dynamic_cast<CGuiButton*>(proto))
        item->Initialize(rect, *protoButton);
    else
        item->Initialize(rect, CGuiTextProps(), CGuiBorderProps(), CGuiBorderProps());
    item->SetExtent(rect);
    item->GetText().SetText(text);
    m_aItems.push_back(std::move(item));
    // The button itself sits on the heap, so the reference stays good when the vector grows;
    // FillList uses it to colour a row after adding it.
    return *m_aItems.back();
}

void CPanelCharProgress::FillList()
{
    m_ListBoxMain.ClearItems();
    m_aItems.clear();
    CPlayerCreature* player = GameObjectServices::GetPlayerCreature();
    const int32_t kills = player ? player->m_Stats.m_nKills : 0;
    // Without a player this row still appears, with a count of 0.
    AddItem(ProgressNoteText(kKillsStrRef, kills, player));
    if (player)
    {
        for (const CPlayerStats::CRecord& note : player->m_Stats.m_aScriptValues)
            AddItem(ProgressNoteText(note.m_nId, note.m_nValue, player));

        const C2DA* categories = g_pRules ? g_pRules->GetTable(kStyleCategoryTable) : nullptr;
        // Pass -1 takes styles of any school and runs even without the table; a table of five rows
        // adds passes 0 to 4. The overall best style can therefore show up a second time under its
        // own category.
        const int32_t lastCategory = categories ? int32_t(categories->GetRowCount()) - 1 : -1;
        for (int32_t category = -1; category <= lastCategory; ++category)
        {
            // The known style of the category that has come furthest.
            const CStyleDescriptor* best = nullptr;
            for (const auto& style : player->m_lstStyles)
            {
                if (!style || !style->IsEnabled())
                    continue;
                if (category >= 0 && int32_t(style->m_nSchool) != category)
                    continue;
                // Strictly greater, so the first of equals stays: of levels 2, 3, 3 the second
                // style wins.
                if (!best || style->m_nStyleLevel > best->m_nStyleLevel)
                    best = style.get();
            }
            if (!best)
                continue;
            int32_t title = kAnyStyleTitleStrRef;
            if (category >= 0)
            {
                // The table pointer is not null here, as passes from 0 up exist only when it was
                // found. A failed read puts title back to -1, whatever the call left in it.
                title = -1;
                if (!categories->GetIntByIndex(category, 4, title))
                    title = -1;
            }
            AddItem(ProgressPlainText(title, player));
            CGuiButton& name = AddItem(ProgressPlainText(best->m_nNameRef, player));
            name.GetText().SetColour(kProgressStyleColour);
            name.GetText().SetAlignment(kProgressStyleAlignment);
        }
    }
    std::vector<CGuiControl*> controls;
    controls.reserve(m_aItems.size());
    for (const auto& item : m_aItems)
        controls.push_back(item.get());
    m_ListBoxMain.AddControls(controls, false, false, false, false);
    m_ListBoxMain.m_fRepeatInterval = 0.25f;
    m_ListBoxMain.m_fRepeatReset = 0.25f;
}

void CPanelCharProgress::OnBack(CGuiControl* /*control*/, intptr_t value)
{
    if (!IsGuiPress(value))
        return;
    if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
        panels->DeletePanel(kPanelType);
}

void CPanelCharProgress::OnFocusHelp(CGuiControl* /*control*/, intptr_t /*value*/)
{
    if (CGuiPanelManager* panels = GetManager() ? GetManager()->GetPanelManager() : nullptr)
        panels->SetHelpStrRef(kProgressBackHelpStrRef);
}

void CPanelCharProgress::OnListUp(CGuiControl* /*control*/, intptr_t value)
{
    if (value == 1 || value == 3)
        m_ListBoxMain.HandleInputEvent(43, value);
}

void CPanelCharProgress::OnListDown(CGuiControl* /*control*/, intptr_t value)
{
    // Down input has to be negative: -1 or -3 is passed on unchanged as event 44, while OnListUp
    // sends 1 or 3 as event 43.
    if (value == -1 || value == -3)
        m_ListBoxMain.HandleInputEvent(44, value);
}

void CPanelCharProgress::OnPageUp(CGuiControl* /*control*/, intptr_t value)
{
    if (value == 1 || value == 3)
        m_ListBoxMain.HandleInputEvent(46, value);
}

void CPanelCharProgress::OnPageDown(CGuiControl* /*control*/, intptr_t value)
{
    // Page events keep their own number on the way to the list, and paging down takes 1 or 3 like
    // paging up, not the negative values of OnListDown.
    if (value == 1 || value == 3)
        m_ListBoxMain.HandleInputEvent(47, value);
}

/*
 * Turns one row of the board table and its scores into labels, either stacked as a table or
 * scheduled as a roll. The constructor does nearly all the work: it reads the description, loads
 * the scores, copies three prototype labels for each entry and queues their moves and fades. After
 * that the labels' own schedulers carry the motion. OnClose and the destructor both deal with the
 * panel manager's score-board slot, which need not hold this panel.
 */
#include "screens/panelscoreboard.h"

#include "base/2da.h"
#include "base/qorbase.h"
#include "base/qortlktable.h"
#include "combat/rules.h"
#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"

#include <string>

namespace
{
void SetScoreToken(int32_t number, int32_t value)
{
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->SetCustomToken(number, CQorString(std::to_string(value).c_str()));
}

CQorString FetchText(int32_t strRef)
{
    CQorString text;
    if (g_pQorBase != nullptr && g_pQorBase->GetTlkTable() != nullptr)
        g_pQorBase->GetTlkTable()->FetchString(text, strRef, 0, 0);
    return text;
}

// The display modes: which way the rows slide, whether they fade and whether a whole duration separates them.
bool SlidesUp(int32_t mode)
{
    return mode == 1 || mode == 3 || mode == 5 || mode == 7;
}
bool SlidesDown(int32_t mode)
{
    return mode == 2 || mode == 4 || mode == 6 || mode == 8;
}
bool Fades(int32_t mode)
{
    return mode >= 5 && mode <= 8;
}
bool RowsADurationApart(int32_t mode)
{
    return mode == 3 || mode == 4 || mode == 7 || mode == 8;
}
} // namespace

CPanelScoreBoard::Description CPanelScoreBoard::ReadDescription(int32_t board)
{
    Description d;
    const C2DA* table = g_pRules != nullptr ? g_pRules->GetTable(kScoreBoardTable) : nullptr;
    // A missing table or row returns the defaults: mode 0 (a table), plain numbers and -1 for no
    // title.
    if (table == nullptr || board < 0 || board >= table->GetRowCount())
        return d;
    table->GetCell(board, 1, d.m_sName);
    table->GetIntByIndex(board, 2, d.m_nFormat);
    table->GetIntByIndex(board, 3, d.m_nMode);
    table->GetIntByIndex(board, 4, d.m_nOrder);
    // Each pair is a use flag and a StrRef. With 1 and 100 in columns 5 and 6, and 1 and 200 in 9
    // and 10, the title becomes 200.
    for (int32_t column : {5, 7, 9})
    {
        int32_t use = 0;
        int32_t strRef = -1;
        if (table->GetIntByIndex(board, column, use) && use != 0 && table->GetIntByIndex(board, column + 1, strRef))
            d.m_nTitleStrRef = strRef;
    }
    int32_t useBackground = 0;
    if (table->GetIntByIndex(board, 11, useBackground) && useBackground != 0)
        table->GetCell(board, 12, d.m_sBackground);
    table->GetFloatByIndex(board, 13, d.m_fDuration);
    return d;
}

CQorString CPanelScoreBoard::FormatScore(int32_t format, int32_t score)
{
    switch (format)
    {
    case 1:
        // Kept as the board data expects it: the first token counts 60000s, the others minutes and seconds
        // of the rest.
        SetScoreToken(0, score / 60000);
        SetScoreToken(1, (score % 60000) / 60);
        SetScoreToken(2, (score % 60000) % 60);
        return FetchText(kMinutesFormatStrRef);
    case 2:
        // A score of 3725 gives the tokens 1, 2 and 5. They must be set before the text that uses
        // them is fetched, and the next score overwrites them.
        SetScoreToken(0, score / 3600);
        SetScoreToken(1, (score % 3600) / 60);
        SetScoreToken(2, score % 60);
        return FetchText(kHoursFormatStrRef);
    default:
        return CQorString(std::to_string(score).c_str());
    }
}

CPanelScoreBoard::CPanelScoreBoard(CGuiManager* manager, int32_t board)
    : CGuiPanel(manager), m_nBoard(board), m_Description(ReadDescription(board))
{
    const Description& d = m_Description;
    // Order 0 is passed to Load as 1, and any other order as 0.
    m_Scores.Load(d.m_sName, d.m_nOrder == 0 ? 1 : 0);

    StartLoadFromLayout("scoreboard");
    for (int32_t event : {6, 7, 5, 9})
        AddEventHandler(event, this, &CPanelScoreBoard::OnClose);
    LoadControl(&m_lTitle, "lTitle", true);
    LoadControl(&m_lName, "lName", true);
    LoadControl(&m_lScore, "lScore", true);
    LoadControl(&m_lLegend, "lLegend", true);
    LoadControl(&m_lProtoIcon, "lProtoIcon", true);
    LoadControl(&m_lProtoName, "lProtoName", true);
    LoadControl(&m_lProtoScore, "lProtoScore", true);
    CGuiRect iconRect = m_lProtoIcon.GetExtent();
    CGuiRect nameRect = m_lProtoName.GetExtent();
    CGuiRect scoreRect = m_lProtoScore.GetExtent();

    const int32_t mode = d.m_nMode;
    const int32_t panelHeight = m_Extent.height;
    if (mode != 0)
    {
        for (CGuiLabel* header : {&m_lTitle, &m_lName, &m_lScore, &m_lLegend})
            header->SetVisible(false);
        // Rolling rows are all created at the panel's bottom edge, whichever way they will slide.
        iconRect.top = nameRect.top = scoreRect.top = panelHeight;
    }
    const float duration = d.m_fDuration;
    const int32_t rowHeight = m_lProtoIcon.GetExtent().height;
    // A row crosses panelHeight in one duration, so it covers its own height in duration *
    // rowHeight / panelHeight, and the next row follows right behind: 4 s, 30 px and 300 px give
    // 0.4 s. The height test also prevents a division by zero.
    m_fRowInterval = RowsADurationApart(mode) || panelHeight <= 0
                         ? duration
                         : duration * float(rowHeight) / float(panelHeight);
    const float half = duration * 0.5f;

    const std::vector<CScoreBoard::Entry>& entries = m_Scores.GetEntries();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const float delay = float(i) * m_fRowInterval;
        CGuiLabel* row[3] = {};
        const struct
        {
            std::vector<std::unique_ptr<CGuiLabel>>& list;
            CGuiLabel& proto;
            const CGuiRect& rect;
        } parts[3] = {{m_aIcons, m_lProtoIcon, iconRect}, {m_aNames, m_lProtoName, nameRect},
                      {m_aScores, m_lProtoScore, scoreRect}};
        for (int32_t k = 0; k < 3; ++k)
        {
            auto label = std::make_unique<CGuiLabel>();
            label->Initialize(parts[k].rect, parts[k].proto);
            label->SetVisible(true);
            AddControl(label.get());
            // This raw pointer outlives the move below: the label stays where it is on the heap
            // and only its owner changes.
            row[k] = label.get();
            parts[k].list.push_back(std::move(label));
        }
        row[1]->GetText().SetText(entries[i].m_Name.GetText(0));
        row[2]->GetText().SetText(FormatScore(d.m_nFormat, entries[i].m_nScore));
        for (CGuiLabel* label : row)
        {
            const CGuiRect& r = label->GetExtent();
            const CGuiRect bottom{r.left, panelHeight, r.width, r.height};
            const CGuiRect top{r.left, 0, r.width, r.height};
            if (SlidesUp(mode))
                label->GetScheduler().AddExtentMove(bottom, top, duration, delay, 0);
            else if (SlidesDown(mode))
                label->GetScheduler().AddExtentMove(top, bottom, duration, delay, 0);
            if (Fades(mode))
            {
                // Fades in over the first half of the movement and out over the second: with
                // duration 4 and delay 0.8 the fades start at 0.8 and 2.8.
                label->GetScheduler().AddAlphaFade(0.0f, 1.0f, 0.05f, half, delay, 0);
                label->GetScheduler().AddAlphaFade(1.0f, 0.0f, 0.05f, half, delay + half, 1);
            }
        }
        // Only a table steps down the panel; rolling rows share one start position and are kept
        // apart by their delays.
        if (mode == 0)
        {
            iconRect.top += rowHeight;
            nameRect.top += rowHeight;
            scoreRect.top += rowHeight;
        }
    }

    EndLoadFromLayout();
    // The prototypes serve only as templates; left visible, they would show as an extra row.
    for (CGuiLabel* proto : {&m_lProtoIcon, &m_lProtoName, &m_lProtoScore})
        proto->SetVisible(false);
    if (d.m_nTitleStrRef != -1)
        m_lTitle.GetText().SetStrRef(d.m_nTitleStrRef);
    if (!d.m_sBackground.IsEmpty())
        SetBackgroundImage(d.m_sBackground.CStr());
}

CPanelScoreBoard::~CPanelScoreBoard()
{
    // The panel was given raw pointers to these labels, so it forgets them before the vectors free
    // them.
    for (auto* list : {&m_aIcons, &m_aNames, &m_aScores})
        for (const std::unique_ptr<CGuiLabel>& label : *list)
            ForgetControl(label.get());
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
    // Another board may hold the slot by now, so it is emptied only if it still holds this one.
    if (panels && panels->GetHolder(CGuiPanelManager::kHolderScoreBoard) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderScoreBoard);
}

void CPanelScoreBoard::OnClose(CGuiControl* /*control*/, intptr_t value)
{
    if (value <= 0)
        return;
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
    // With a panel manager, whatever panel is in the slot gets closed, and an empty slot closes
    // nothing; without one, this panel closes itself.
    CGuiPanel* held = panels ? panels->GetHolder(CGuiPanelManager::kHolderScoreBoard) : this;
    if (held != nullptr)
        held->Close(false);
    // Uses only the local pointer, so no member of this panel is read after Close.
    if (panels != nullptr)
        panels->ReleaseHolder(CGuiPanelManager::kHolderScoreBoard);
}

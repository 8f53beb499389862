#include "screens/panelscoreboard.h"

#include "gui/guimanager.h"
#include "gui/guipanelmanager.h"

#include <vector>

CPanelScoreBoard::CPanelScoreBoard(CGuiManager* manager, int32_t board, const CQorString& boardName)
    : CGuiPanel(manager), m_nBoard(board)
{
    StartLoadFromLayout("scoreboard");
    LoadControl(&m_Done, "ButtonDone", true);
    LoadControl(&m_List, "ListBoxScores", true);
    EndLoadFromLayout();
    for (int32_t event : {5, 41})
        m_Done.SetEventHandler(event, this, &CPanelScoreBoard::OnDone);
    m_Scores.Load(boardName, 1);
    std::vector<CGuiControl*> lines;
    for (const CScoreBoard::Entry& entry : m_Scores.GetEntries())
    {
        auto* line = new CGuiLabel;
        CQorString text;
        text.Format("%s  %d", entry.m_Name.GetText(0).CStr(), entry.m_nScore);
        line->GetText().SetText(text);
        lines.push_back(line);
    }
    m_List.AddControls(lines, true, false, false, false);
}

CPanelScoreBoard::~CPanelScoreBoard()
{
    CGuiManager* manager = GetManager();
    CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
    if (panels && panels->GetHolder(CGuiPanelManager::kHolderScoreBoard) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderScoreBoard);
}

void CPanelScoreBoard::OnDone(CGuiControl* control, intptr_t value)
{
    if (value == 0 || value == -1 || control != &m_Done)
        return;
    Close(false);
    CGuiManager* manager = GetManager();
    if (CGuiPanelManager* panels = manager ? manager->GetPanelManager() : nullptr;
        panels && panels->GetHolder(CGuiPanelManager::kHolderScoreBoard) == this)
        panels->ReleaseHolder(CGuiPanelManager::kHolderScoreBoard);
}

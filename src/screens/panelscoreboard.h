// CPanelScoreBoard: one score board shown (layout "scoreboard"): its title, and its names and scores highest
// first, one entry per line of the list "ListBoxScores"; the button "ButtonDone" closes it.
//
// The GUI manager keeps the open one as its score-board panel; a new one replaces it.
#pragma once

#include "gui/guilabel.h"
#include "gui/guilistbox.h"
#include "gui/guipanel.h"
#include "screens/scoreboard.h"

#include <cstdint>

class CPanelScoreBoard : public CGuiPanel
{
public:
    // Reads the board named `boardName`; `board` is its row of the score-board table.
    CPanelScoreBoard(CGuiManager* manager, int32_t board, const CQorString& boardName);
    // Empties the manager's score-board holder when it still holds this panel.
    ~CPanelScoreBoard() override;

    int32_t GetBoard() const { return m_nBoard; }
    const CScoreBoard& GetScores() const { return m_Scores; }

    void OnDone(CGuiControl* control, intptr_t value);

private:
    int32_t m_nBoard;
    CScoreBoard m_Scores;
    CGuiButton m_Done;
    CGuiListBox m_List;
};

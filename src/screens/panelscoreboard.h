// CPanelScoreBoard: one score board shown (layout "scoreboard"): a static table under its title and column
// headers, or a roll of rows that slide up or down, optionally fading, one row after the other.
//
// Each board is a row of the score-board table (rules table 30): its file name (1), score format (2:
// 1 minutes, 2 hours, else a plain number), display mode (3: 0 a table; 1-8 slide up on odd, down on even,
// fading from 5, rows a whole duration apart in 3, 4, 7, 8), order (4: 0 lowest first), three optional title
// StrRefs (5/6, 7/8, 9/10; later ones win), an optional background (11/12) and the duration of one row's
// movement (13). The GUI manager holds the open board in its score-board slot; a close event lets it go.
#pragma once

#include "gui/guilabel.h"
#include "gui/guipanel.h"
#include "screens/scoreboard.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPanelScoreBoard : public CGuiPanel
{
public:
    // The board's description as read from its table row.
    struct Description
    {
        CQorString m_sName;
        int32_t m_nFormat = 0;
        int32_t m_nMode = 0;
        int32_t m_nOrder = 0;
        int32_t m_nTitleStrRef = -1;
        CQorString m_sBackground;
        float m_fDuration = 0.0f;
    };
    static constexpr int32_t kScoreBoardTable = 30;
    static constexpr int32_t kMinutesFormatStrRef = 43433;
    static constexpr int32_t kHoursFormatStrRef = 43434;

    CPanelScoreBoard(CGuiManager* manager, int32_t board);
    ~CPanelScoreBoard() override;

    // Reads a board's row of table 30; an absent table or row gives an empty description.
    static Description ReadDescription(int32_t board);
    // The score as shown in a format: 1 and 2 through their talk-table texts and custom tokens 0-2.
    static CQorString FormatScore(int32_t format, int32_t score);

    // Events 5, 6, 7 and 9 with a value above 0: the panel closes and the manager's slot is emptied.
    void OnClose(CGuiControl* control, intptr_t value);

    int32_t GetBoard() const { return m_nBoard; }
    const Description& GetDescription() const { return m_Description; }
    const CScoreBoard& GetScores() const { return m_Scores; }
    // The time between one row's start and the next one's.
    float GetRowInterval() const { return m_fRowInterval; }

    CGuiLabel m_lTitle;
    CGuiLabel m_lName;
    CGuiLabel m_lScore;
    CGuiLabel m_lProtoIcon;
    CGuiLabel m_lProtoName;
    CGuiLabel m_lProtoScore;
    CGuiLabel m_lLegend;
    std::vector<std::unique_ptr<CGuiLabel>> m_aIcons;
    std::vector<std::unique_ptr<CGuiLabel>> m_aNames;
    std::vector<std::unique_ptr<CGuiLabel>> m_aScores;

private:
    int32_t m_nBoard;
    Description m_Description;
    CScoreBoard m_Scores;
    float m_fRowInterval = 0.0f;
};

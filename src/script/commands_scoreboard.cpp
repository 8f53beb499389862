// Score boards: scripts add scores, ask the rank of a score, clear a board and show it. A board is a row
// of the score-board table (rules table 30); its file is named by the row, and the commands always read it
// lowest score first.
#include "script/commands.h"

#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "screens/panelscoreboard.h"
#include "screens/scoreboard.h"
#include "script/scriptcommandtable.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"

namespace
{

enum : int32_t
{
    CMD_SHOW_SCORE_BOARD = 897,
    CMD_GET_SCORE_RANK = 898,
    CMD_ADD_SCORE = 899,
    CMD_RESET_SCORE_BOARD = 934,
};

// Command 897: (int board). The board is shown, modal, as the GUI manager's score board.
int32_t ExecuteCommandShowScoreBoard(CVirtualMachineCommands& commands, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    int32_t board = 0;
    if (commands.GetVirtualMachine()->PopInteger(board) == 0)
        return VM_ERROR_POP_FAILED;
    if (CGuiPanelManager* gui = GameObjectServices::GetGuiManager())
        gui->OpenScoreBoard(board);
    return 0;
}

// Commands 934 (int board), 899 (int board, string name, int score) and 898 (int board, int score) -> int.
// The board is emptied, given one more entry, or asked for the rank of a score. A board that fails to load
// starts empty: 899 then saves only the new entry and 934 an empty board.
int32_t ExecuteCommandScoreBoard(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t board = 0;
    CQorString name;
    int32_t score = 0;
    if (vm.PopInteger(board) == 0 || (command == CMD_ADD_SCORE && vm.PopString(name) == 0) ||
        (command != CMD_RESET_SCORE_BOARD && vm.PopInteger(score) == 0))
        return VM_ERROR_POP_FAILED;
    const CQorString boardName = CPanelScoreBoard::ReadDescription(board).m_sName;
    CScoreBoard scores;
    scores.Load(boardName, 1);
    switch (command)
    {
    case CMD_RESET_SCORE_BOARD:
        scores.Clear();
        scores.Save(boardName);
        return 0;
    case CMD_ADD_SCORE:
    {
        CQorLocString entryName;
        entryName.m_sText = name;
        entryName.m_nStrRef = -1;
        scores.Add(entryName, score);
        scores.Save(boardName);
        return 0;
    }
    default:
        return PushInt(vm, scores.FindRank(score));
    }
}

} // namespace

void InstallScoreBoardCommands(CScriptCommandTable& table)
{
    table.Install(CMD_SHOW_SCORE_BOARD, "ShowScoreBoard", ExecuteCommandShowScoreBoard);
    table.Install(CMD_GET_SCORE_RANK, "GetScoreRank", ExecuteCommandScoreBoard);
    table.Install(CMD_ADD_SCORE, "AddScore", ExecuteCommandScoreBoard);
    table.Install(CMD_RESET_SCORE_BOARD, "ResetScoreBoard", ExecuteCommandScoreBoard);
}

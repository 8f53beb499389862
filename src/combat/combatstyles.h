// CCombatStyles: the combat manager's fighting-style part. It owns the style table (one record per
// fighting style, built when the part is made) and the player's command words that choose style moves.
//
// So far it holds the table and the command words with their reset; executing the player's commands,
// blocking and the cutscene moves join it with the combat styles and player moves.
#pragma once

#include <cstdint>
#include <memory>

class CCombat;
class CStyleTable;

class CCombatStyles
{
public:
    // The previous move of the player's combo while none runs.
    static constexpr int32_t kNoPreviousMove = 200;

    // Builds the style table (which loads every fighting style).
    explicit CCombatStyles(CCombat* owner);
    // Frees the style table first.
    ~CCombatStyles();
    CCombatStyles(const CCombatStyles&) = delete;
    CCombatStyles& operator=(const CCombatStyles&) = delete;

    // The command words back to what construction gives them: no previous move, the others 0. The combat
    // manager's reset of the player's commands calls it.
    void ResetCommands();

    CCombat* GetOwner() const { return m_pOwner; }
    CStyleTable* GetStyleTable() const { return m_pStyleTable.get(); }
    int32_t GetPreviousMove() const { return m_nPreviousMove; }
    int32_t GetCommandBits() const { return m_nCommandBits; }
    int32_t GetPendingCommand() const { return m_nPendingCommand; }

    // Set by the player's moves; read back by the reset and its tests.
    int32_t m_nPreviousMove = kNoPreviousMove;
    int32_t m_nCommandBits = 0;
    int32_t m_nPendingCommand = 0;

private:
    CCombat* m_pOwner = nullptr;
    std::unique_ptr<CStyleTable> m_pStyleTable;
};

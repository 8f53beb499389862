#include "combat/combatstyles.h"

#include "combat/rules.h"
#include "combat/styletable.h"

CCombatStyles::CCombatStyles(CCombat* owner) : m_pOwner(owner)
{
    // Every fighting style with its moves and animations, read from the rules' tables; code without a
    // manager at hand reaches this table as the game's one.
    if (g_pRules != nullptr && g_pRules->Get2DAManager() != nullptr)
        m_pStyleTable = std::make_unique<CStyleTable>(*g_pRules->Get2DAManager());
    else
        m_pStyleTable = std::make_unique<CStyleTable>();
    CStyleTable::SetShared(m_pStyleTable.get());
}

CCombatStyles::~CCombatStyles()
{
    if (&CStyleTable::Shared() == m_pStyleTable.get())
        CStyleTable::SetShared(nullptr);
    m_pStyleTable.reset();
}

void CCombatStyles::ResetCommands()
{
    m_nPreviousMove = kNoPreviousMove;
    m_nCommandBits = 0;
    m_nPendingCommand = 0;
}

#include "combat/combatstyles.h"

#include "combat/styletable.h"

CCombatStyles::CCombatStyles(CCombat* owner) : m_pOwner(owner), m_pStyleTable(std::make_unique<CStyleTable>())
{
}

CCombatStyles::~CCombatStyles()
{
    m_pStyleTable.reset();
}

void CCombatStyles::ResetCommands()
{
    m_nPreviousMove = kNoPreviousMove;
    m_nCommandBits = 0;
    m_nPendingCommand = 0;
}

#include "story/vostlktable.h"

#include "app/appbase.h"
#include "app/appglobals.h"

CVosTlkTable::CVosTlkTable(const CQorIniFile* /*debugIni*/)
{
}

int32_t CVosTlkTable::GetBuildNumber()
{
    return g_pAppBase ? g_pAppBase->m_nBuildNumber : 0;
}

int32_t CVosTlkTable::IsCombatInput()
{
    return g_pAppBase && g_pAppBase->m_nInputState == 0 ? 1 : 0;
}

int32_t CVosTlkTable::GetInputState()
{
    return g_pAppBase ? g_pAppBase->m_nInputState : 0;
}

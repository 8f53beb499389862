#include "story/vostlktable.h"

#include "objects/gameobjectservices.h"
#include "objects/iapplication.h"

CVosTlkTable::CVosTlkTable(const CQorIniFile* /*debugIni*/)
{
}

int32_t CVosTlkTable::GetBuildNumber()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetBuildNumber() : 0;
}

int32_t CVosTlkTable::IsCombatInput()
{
    return GetInputState() == kInputStateCombat ? 1 : 0;
}

int32_t CVosTlkTable::GetInputState()
{
    const IApplication* pApp = GameObjectServices::GetApplication();
    return pApp != nullptr ? pApp->GetInputState() : 0;
}

#include "script/commands.h"

void InstallCombatCommands(CScriptCommandTable& table)
{
}

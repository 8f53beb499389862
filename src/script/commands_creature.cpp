#include "script/commands.h"

void InstallCreatureCommands(CScriptCommandTable& table)
{
}

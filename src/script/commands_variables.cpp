#include "script/commands.h"

void InstallVariableCommands(CScriptCommandTable& table)
{
}

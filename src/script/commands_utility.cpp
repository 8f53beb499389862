#include "script/commands.h"

void InstallUtilityCommands(CScriptCommandTable& table)
{
}

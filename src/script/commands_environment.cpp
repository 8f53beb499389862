#include "script/commands.h"

void InstallEnvironmentCommands(CScriptCommandTable& table)
{
}

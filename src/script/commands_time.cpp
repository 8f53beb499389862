#include "script/commands.h"

void InstallTimeCommands(CScriptCommandTable& table)
{
}

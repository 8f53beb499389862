#include "script/commands.h"

void InstallActionCommands(CScriptCommandTable& table)
{
}

#include "script/commands.h"

void InstallGuiCommands(CScriptCommandTable& table)
{
}

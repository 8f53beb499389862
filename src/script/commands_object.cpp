#include "script/commands.h"

void InstallObjectCommands(CScriptCommandTable& table)
{
}

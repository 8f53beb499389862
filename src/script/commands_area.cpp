#include "script/commands.h"

void InstallAreaCommands(CScriptCommandTable& table)
{
}

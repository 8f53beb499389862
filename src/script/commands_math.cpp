#include "script/commands.h"

void InstallMathCommands(CScriptCommandTable& table)
{
}

#include "script/commands.h"

void InstallEffectCommands(CScriptCommandTable& table)
{
}

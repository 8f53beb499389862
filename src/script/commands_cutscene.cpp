#include "script/commands.h"

void InstallCutsceneCommands(CScriptCommandTable& table)
{
}

#include "script/commands.h"

void InstallQuestCommands(CScriptCommandTable& table)
{
}

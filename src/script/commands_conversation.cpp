#include "script/commands.h"

void InstallConversationCommands(CScriptCommandTable& table)
{
}

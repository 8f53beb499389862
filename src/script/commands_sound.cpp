#include "script/commands.h"

void InstallSoundCommands(CScriptCommandTable& table)
{
}

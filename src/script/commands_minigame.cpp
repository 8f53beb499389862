/*
 * Adds no commands; the installer leaves the given table as it was.
 */
#include "script/commands.h"

void InstallMinigameCommands(CScriptCommandTable& table)
{
}

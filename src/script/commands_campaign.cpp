#include "script/commands.h"

void InstallCampaignCommands(CScriptCommandTable& table)
{
}

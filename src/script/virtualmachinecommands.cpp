#include "script/virtualmachinecommands.h"

#include "script/commands.h"

namespace
{
// Every theme of script commands; each fills its own slots.
constexpr ScriptCommandInstaller kCommandThemes[] = {
    InstallVariableCommands, InstallActionCommands,   InstallObjectCommands,       InstallEffectCommands,
    InstallCombatCommands,   InstallCreatureCommands, InstallConversationCommands, InstallCutsceneCommands,
    InstallQuestCommands,    InstallAreaCommands,     InstallEnvironmentCommands,  InstallSoundCommands,
    InstallCampaignCommands, InstallGuiCommands,      InstallMinigameCommands,     InstallMathCommands,
    InstallTimeCommands,     InstallUtilityCommands,
};
} // namespace

CVirtualMachineCommands::CVirtualMachineCommands() = default;
CVirtualMachineCommands::~CVirtualMachineCommands() = default;

void CVirtualMachineCommands::InitializeCommands()
{
    m_pCommandTable = std::make_unique<CScriptCommandTable>();
    InstallCommands(*m_pCommandTable);
}

void CVirtualMachineCommands::InstallCommands(CScriptCommandTable& table)
{
    for (ScriptCommandInstaller install : kCommandThemes)
        install(table);
}

int32_t CVirtualMachineCommands::RunCommand(int32_t index, int32_t argumentCount)
{
    if (!m_pCommandTable)
        return kScriptCommandMissing;
    return m_pCommandTable->Run(*this, index, argumentCount);
}

int32_t CVirtualMachineCommands::GetImplementedCommandCount() const
{
    return m_pCommandTable ? m_pCommandTable->GetInstalledCount() : 0;
}

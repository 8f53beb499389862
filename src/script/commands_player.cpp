// The player character: experience, money and points, the area it comes from, the style map, the amulet, the
// checkpoint save, the camera switch, and the values scripts keep on the player. Every command works on the
// campaign's player creature; without one the readers give their defaults and the rest do nothing.
#include "script/commands.h"

#include "base/2da.h"
#include "base/qorstring.h"
#include "combat/rules.h"
#include "creatures/playercreature.h"
#include "gui/guipanelmanager.h"
#include "objects/gameobjectservices.h"
#include "objects/icampaign.h"
#include "objects/ingamepanels.h"
#include "script/virtualmachine.h"
#include "script/virtualmachinecommands.h"
#include "story/camerabehaviormanager.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace playercommands
{

enum : int32_t
{
    CMD_GET_PLAYER_EXPERIENCE = 395,
    CMD_GIVE_PLAYER_EXPERIENCE = 393,
    CMD_GET_UNASSIGNED_POINTS = 1049,
    CMD_GET_STYLE_MAP_POINTS = 1050,
    CMD_GIVE_PLAYER_MONEY = 322,
    CMD_GET_PENDING_AREA_FROM = 134,
    CMD_SET_STYLE_MAP_SLOT = 924,
    CMD_SET_AMULET_TYPE = 891,
    CMD_SAVE_CHECKPOINT = 319,
    CMD_SET_PLAYER_ENCOUNTER_FLAG = 567,
    CMD_SET_PLAYER_MARKER = 938,
    CMD_SET_PLAYER_CAMERA_SWITCH = 310,
    CMD_CLEAR_PLAYER_STAT_VALUE = 937,
    CMD_SET_PLAYER_STAT_VALUE = 936,
};

// The table whose first column keys the player's statistics.
constexpr int32_t kPlayerStatKeyTable = 55;
// Amulet types run 0 (none) to 4 (the most sockets).
constexpr int32_t kMaxAmuletType = 4;
// The checkpoint save: its name and kind (the in-memory record).
constexpr const char* kCheckpointSaveName = "FOO";
constexpr int32_t kCheckpointSaveKind = 3;
// Experience from scripts is reported as such.
constexpr int32_t kScriptExperienceReason = 14;

CPlayerCreature* FindPlayer()
{
    const ICampaign* pCampaign = GameObjectServices::GetCampaign();
    return pCampaign != nullptr ? pCampaign->GetPlayerCreature() : nullptr;
}

int32_t PushPlayerInt(CVirtualMachine& vm, int32_t value)
{
    return vm.PushInteger(value) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 395: () -> the player's experience; 0 without a player.
int32_t ExecuteCommandGetPlayerExperience(CVirtualMachineCommands& commands, int32_t /*command*/,
                                          int32_t /*argumentCount*/)
{
    const CPlayerCreature* pPlayer = FindPlayer();
    return PushPlayerInt(*commands.GetVirtualMachine(), pPlayer != nullptr ? int32_t(pPlayer->GetExperience()) : 0);
}

// Command 393: (int amount). Experience for the player, reported as the script's; nothing for 0 or less.
int32_t ExecuteCommandGivePlayerExperience(CVirtualMachineCommands& commands, int32_t /*command*/,
                                           int32_t /*argumentCount*/)
{
    int32_t amount = 0;
    if (commands.GetVirtualMachine()->PopInteger(amount) == 0)
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = FindPlayer();
    if (pPlayer != nullptr && amount > 0)
        pPlayer->AddExperience(uint32_t(amount), kScriptExperienceReason);
    return 0;
}

// Command 322: (int amount [, int feedback = 0]). Money for the player, shown with `feedback`; nothing for 0 or
// less. The purse stops at the largest amount rather than wrapping round to a debt.
int32_t ExecuteCommandGivePlayerMoney(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t argumentCount)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t amount = 0;
    int32_t feedback = 0;
    if (vm.PopInteger(amount) == 0 || (argumentCount > 1 && vm.PopInteger(feedback) == 0))
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = FindPlayer();
    if (pPlayer == nullptr || amount <= 0)
        return 0;
    const int64_t total = int64_t(pPlayer->GetMoney()) + int64_t(amount);
    pPlayer->SetMoney(int32_t(std::min<int64_t>(total, std::numeric_limits<int32_t>::max())), feedback);
    return 0;
}

// Command 134: () -> the area the player comes from while an area transition is under way; "" without a
// player.
int32_t ExecuteCommandGetPendingAreaFrom(CVirtualMachineCommands& commands, int32_t /*command*/,
                                         int32_t /*argumentCount*/)
{
    const CPlayerCreature* pPlayer = FindPlayer();
    const CQorString from = pPlayer != nullptr ? pPlayer->m_sPendingAreaFrom : CQorString();
    return commands.GetVirtualMachine()->PushString(from) != 0 ? 0 : VM_ERROR_PUSH_FAILED;
}

// Command 319: (). The player's place and facing now become the ones the next save of the player writes, and
// the game is saved at once as the checkpoint.
int32_t ExecuteCommandSaveCheckpoint(CVirtualMachineCommands& /*commands*/, int32_t /*command*/,
                                     int32_t /*argumentCount*/)
{
    CPlayerCreature* pPlayer = FindPlayer();
    ICampaign* pCampaign = GameObjectServices::GetCampaign();
    if (pPlayer == nullptr || pCampaign == nullptr)
        return 0;
    pPlayer->m_bHoldPosition = 1;
    pPlayer->m_vHoldPoint = pPlayer->GetPosition();
    pPlayer->m_vHoldDirection = pPlayer->GetOrientation();
    pCampaign->SaveGame(CQorString(kCheckpointSaveName), kCheckpointSaveKind);
    return 0;
}

// Command 310: (int value). The camera switch of the player's camera holder; nothing before the holder is made.
int32_t ExecuteCommandSetPlayerCameraSwitch(CVirtualMachineCommands& commands, int32_t /*command*/,
                                            int32_t /*argumentCount*/)
{
    int32_t value = 0;
    if (commands.GetVirtualMachine()->PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = FindPlayer();
    if (pPlayer != nullptr && pPlayer->m_pCameraManager != nullptr)
        pPlayer->m_pCameraManager->m_nCameraSwitch = value;
    return 0;
}

// Commands 1049 and 1050: () -> the player's unassigned points or style-map points; 0 without a player.
int32_t ExecuteCommandGetPlayerPoints(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    const CPlayerCreature* pPlayer = FindPlayer();
    int32_t value = 0;
    if (pPlayer != nullptr)
        value = command == CMD_GET_UNASSIGNED_POINTS ? pPlayer->m_nUnassignedPts
                                                     : int32_t(pPlayer->m_nMapAvailablePoints);
    return PushPlayerInt(vm, value);
}

// Command 924: (int style, int slot). A slot of the style map, 0..9, takes a style the player knows.
int32_t ExecuteCommandSetStyleMapSlot(CVirtualMachineCommands& commands, int32_t /*command*/,
                                      int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t style = 0;
    int32_t slot = 0;
    if (vm.PopInteger(style) == 0 || vm.PopInteger(slot) == 0)
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = FindPlayer();
    if (pPlayer == nullptr || slot < 0 || slot >= CPlayerCreature::kStyleMapSlots ||
        pPlayer->FindKnownStyle(style) < 0)
        return 0;
    pPlayer->m_aStyleMap[slot] = uint32_t(style);
    // The floating style selector shows the map: it reads it again while the GUI holds it.
    if (CGuiPanelManager* pGui = GameObjectServices::GetGuiManager();
        pGui != nullptr && pGui->GetHolder(CGuiPanelManager::kHolderFloatStyle) != nullptr)
        GetInGamePanels().RefreshHudStyles();
    return 0;
}

// Command 891: (int type). The amulet's type, at most 4; type 0 switches it off.
int32_t ExecuteCommandSetAmuletType(CVirtualMachineCommands& commands, int32_t /*command*/, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t type = 0;
    if (vm.PopInteger(type) == 0)
        return VM_ERROR_POP_FAILED;
    if (CPlayerCreature* pPlayer = FindPlayer())
        pPlayer->GetGemHolder().SetType(uint8_t(std::min(type, kMaxAmuletType)));
    return 0;
}

// Commands 567 and 938: (int value). The player's encounter flag or marker value.
int32_t ExecuteCommandSetPlayerValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t value = 0;
    if (vm.PopInteger(value) == 0)
        return VM_ERROR_POP_FAILED;
    if (CPlayerCreature* pPlayer = FindPlayer())
    {
        if (command == CMD_SET_PLAYER_ENCOUNTER_FLAG)
            pPlayer->m_nEncounterFlag = value;
        else
            pPlayer->m_nMarker = value;
    }
    return 0;
}

// The statistics key of a row of the key table; 0 for a row (or table) that is not there.
int32_t PlayerStatKey(int32_t row)
{
    const C2DA* pTable = g_pRules != nullptr ? g_pRules->GetTable(kPlayerStatKeyTable) : nullptr;
    return pTable != nullptr ? pTable->GetIntOrZero(row, 0) : 0;
}

// Commands 937 (int row) and 936 (int row, int value). The script-set statistic of the row's key is
// dropped, or set (added when the player has none under that key yet).
int32_t ExecuteCommandPlayerStatValue(CVirtualMachineCommands& commands, int32_t command, int32_t /*argumentCount*/)
{
    CVirtualMachine& vm = *commands.GetVirtualMachine();
    int32_t row = 0;
    int32_t value = 0;
    if (vm.PopInteger(row) == 0 || (command == CMD_SET_PLAYER_STAT_VALUE && vm.PopInteger(value) == 0))
        return VM_ERROR_POP_FAILED;
    CPlayerCreature* pPlayer = FindPlayer();
    if (pPlayer == nullptr)
        return 0;
    const int32_t key = PlayerStatKey(row);
    if (command == CMD_CLEAR_PLAYER_STAT_VALUE)
        pPlayer->m_Stats.RemoveScriptValue(key);
    else
        pPlayer->m_Stats.SetScriptValue(key, value);
    return 0;
}

} // namespace playercommands

void InstallPlayerCommands(CScriptCommandTable& table)
{
    using namespace playercommands;
    table.Install(CMD_GET_PLAYER_EXPERIENCE, "GetPlayerExperience", ExecuteCommandGetPlayerExperience);
    table.Install(CMD_GIVE_PLAYER_EXPERIENCE, "GivePlayerExperience", ExecuteCommandGivePlayerExperience);
    table.Install(CMD_GIVE_PLAYER_MONEY, "GivePlayerMoney", ExecuteCommandGivePlayerMoney);
    table.Install(CMD_GET_PENDING_AREA_FROM, "GetPendingAreaFrom", ExecuteCommandGetPendingAreaFrom);
    table.Install(CMD_SAVE_CHECKPOINT, "SaveCheckpoint", ExecuteCommandSaveCheckpoint);
    table.Install(CMD_SET_PLAYER_CAMERA_SWITCH, "SetPlayerCameraSwitch", ExecuteCommandSetPlayerCameraSwitch);
    table.Install(CMD_GET_UNASSIGNED_POINTS, "GetUnassignedPoints", ExecuteCommandGetPlayerPoints);
    table.Install(CMD_GET_STYLE_MAP_POINTS, "GetStyleMapPoints", ExecuteCommandGetPlayerPoints);
    table.Install(CMD_SET_STYLE_MAP_SLOT, "SetStyleMapSlot", ExecuteCommandSetStyleMapSlot);
    table.Install(CMD_SET_AMULET_TYPE, "SetAmuletType", ExecuteCommandSetAmuletType);
    table.Install(CMD_SET_PLAYER_ENCOUNTER_FLAG, "SetPlayerEncounterFlag", ExecuteCommandSetPlayerValue);
    table.Install(CMD_SET_PLAYER_MARKER, "SetPlayerMarker", ExecuteCommandSetPlayerValue);
    table.Install(CMD_CLEAR_PLAYER_STAT_VALUE, "ClearPlayerStatValue", ExecuteCommandPlayerStatValue);
    table.Install(CMD_SET_PLAYER_STAT_VALUE, "SetPlayerStatValue", ExecuteCommandPlayerStatValue);
}

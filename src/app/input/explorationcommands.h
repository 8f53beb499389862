// The player's commands in free play: the exploration table's records 0..40, visited in order each frame
// before the sticks move the player. Each record's first word is the command's state (0 idle, 1 pressed,
// 3 held, 2 released; the event kinds also -1 released).
#pragma once

#include <cstdint>

class CInputControlTable;
class CPlayerCreature;

// Command numbers the handling acts on.
enum EExplorationCommand : int32_t
{
    kCommandChiHeal = 7,
    kCommandTaunt = 9,
    kCommandCount = 41,
};

// Runs the commands of this frame's exploration table for the player: chi heal (7) and the taunt
// animation (9). The other commands wait for the selection, the camera behaviours and the menus they drive.
void HandleExplorationCommands(CPlayerCreature& player, const CInputControlTable& table);

// Command 7 with the state `state`: heals from chi (status 5) while chi lasts and health is short; with no
// chi a short health shows the "no chi" crust and warning once while the crust lasts. A release ends the
// heal.
void HandleChiHealCommand(CPlayerCreature& player, int32_t state);

// The script commands, in files by theme.
//
// Each theme's file (script/commands_<theme>.cpp) holds the handlers of one family of commands and installs
// them into the command table under their command numbers; CVirtualMachineCommands::InitializeCommands runs
// every installer below. A theme with no command yet installs nothing.
#pragma once

#include <cstdint>

class CScriptCommandTable;
class CCreature;
class CVirtualMachine;

// Whether the campaign's registry holds a live object with that id (the lookup the commands make on every
// call: no object pointer is kept between calls).
bool ScriptObjectExists(uint32_t objectId);

// Pushes a command's int result: 0, or the push failure (VM_ERROR_PUSH_FAILED) when the stack cannot take it.
int32_t PushInt(CVirtualMachine& vm, int32_t value);

// Pops an object argument; false when the stack has none. The creature is null for anything else.
bool PopCreature(CVirtualMachine& vm, CCreature*& pCreature);
// Pops an object and an integer argument; false when either is missing.
bool PopCreatureAndInt(CVirtualMachine& vm, CCreature*& pCreature, int32_t& value);

// Local variables of objects and the global variables.
void InstallVariableCommands(CScriptCommandTable& table);

// Actions queued on an object: movement, facing, waiting, deferred commands and interaction with objects.
void InstallActionCommands(CScriptCommandTable& table);

// Objects: lookup by tag and by place, spatial queries, the caller's context, flags, inventory and effect
// queries, locations, facing and creation.
void InstallObjectCommands(CScriptCommandTable& table);

// Game effects, script events and visual effects: building, applying and removing them.
void InstallEffectCommands(CScriptCommandTable& table);

// Combat and the combat AI: targets, moves, factions, a creature's combat settings and styles, combat areas.
void InstallCombatCommands(CScriptCommandTable& table);

// Creatures: statistics and profile, state and appearance, and the henchmen.
void InstallCreatureCommands(CScriptCommandTable& table);

// The player character: experience, money, points, the style map, the amulet, the checkpoint save and the
// values scripts keep on the player.
void InstallPlayerCommands(CScriptCommandTable& table);

// Conversations, single spoken lines and on-screen text.
void InstallConversationCommands(CScriptCommandTable& table);

// Cutscenes: cutscene mode, the cutscene camera, stunt models, staging and fight choreography.
void InstallCutsceneCommands(CScriptCommandTable& table);

// The cutscene camera: its motions, look-ats, waypoint and dialog shots, and its queries.
void InstallCameraCommands(CScriptCommandTable& table);

// Quests and the journal, rewards, the party and the player's progress.
void InstallQuestCommands(CScriptCommandTable& table);

// The active area and its world objects: placeables, trigger rewards, items, loot and the area's settings.
void InstallAreaCommands(CScriptCommandTable& table);

// Placeables' state machines, locks and models, the rewards of a trigger's combat area, and items moved
// between inventories.
void InstallPlaceableCommands(CScriptCommandTable& table);

// The scene's environment: fog, ocean, bloom, focus trails, wind and the screen tint, set at once or gliding.
void InstallEnvironmentCommands(CScriptCommandTable& table);

// Sounds, sound objects, music and movies.
void InstallSoundCommands(CScriptCommandTable& table);

// The running campaign: its mode and flags, saves, pending transitions and scripts, the time scale and the
// player's input.
void InstallCampaignCommands(CScriptCommandTable& table);

// GUI panels and screens, stores, custom tokens and the campaign camera.
void InstallGuiCommands(CScriptCommandTable& table);

// Score boards: adding a score, asking its rank, clearing a board and showing it.
void InstallScoreBoardCommands(CScriptCommandTable& table);

// Stores: opening one and the prices of its goods.
void InstallStoreCommands(CScriptCommandTable& table);

// The shooter minigame: its selection, statistics and results.
void InstallMinigameCommands(CScriptCommandTable& table);

// Strings, math, vectors, conversions and random numbers.
void InstallMathCommands(CScriptCommandTable& table);

// The clock and the calendar.
void InstallTimeCommands(CScriptCommandTable& table);

// Printing, running other scripts, 2DA reads and other utilities.
void InstallUtilityCommands(CScriptCommandTable& table);

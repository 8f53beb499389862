// The player's commands in free play: the exploration table's records 0..40, visited in order each frame
// before the sticks move the player. Each record's first word is the command's state (0 idle, 1 pressed,
// 3 held, 2 released; the style selector's codes also -1, -2 and -3).
#pragma once

#include <cstdint>

class CInputControlTable;
class CPlayerCreature;
class CPlayerInputHost;

// Command numbers the handling acts on (1-4, 8, 10, 12 and 17 carry the sticks and act nowhere here).
enum EExplorationCommand : int32_t
{
    kCommandUseSelection = 0,
    kCommandPauseBanner = 5,
    kCommandRoomCamera = 6,
    kCommandChiHeal = 7,
    kCommandTaunt = 9,
    kCommandPause = 11,
    kCommandStatus40 = 13,
    kCommandSelectNext = 14,
    kCommandSelectPrevious = 15,
    kCommandRequest = 16,
    kCommandFocus = 18,
    kCommandMiniMap = 19,
    kCommandStyleFirst = 20,
    kCommandStyleDirectionLast = 23,
    kCommandStyleLast = 33,
    kCommandInputScratch = 34,
    kCommandTabFirst = 35,
    kCommandTabLast = 37,
    kCommandMiniMapAlt = 38,
    kCommandQuickLoad = 39,
    kCommandGlobalRequest = 40,
    kCommandCount = 41,
};

// The floating style selector as the commands drive it; the HUD's selector panel (the GUI manager's
// float-style holder) implements it. Slots 0-9 are the styles, 10-13 the four directions.
class IFloatStyleSelector
{
public:
    static constexpr int32_t kDirectionSlot = 10;

    virtual ~IFloatStyleSelector() = default;
    virtual float GetSelectorAlpha() const = 0;
    virtual bool IsSelectorActive() const = 0;
    // Fades to `alpha` over `seconds`, then fades out once `holdSeconds` have passed.
    virtual void FadeSelectorIn(float alpha, float seconds, float holdSeconds) = 0;
    // Only the fade-out after `holdSeconds`.
    virtual void ScheduleSelectorFadeOut(float holdSeconds) = 0;
    virtual void PressSelectorSlot(int32_t slot, int32_t code) = 0;
    virtual void RepeatSelectorSlot(int32_t slot, int32_t code) = 0;
    // The releases (states 2 and -2).
    virtual void HandleSelectorInput(int32_t slot, int32_t state) = 0;
};

// Set while the style selector has faded out completely.
extern int32_t g_bStyleSelectorHidden;

// Runs the commands of this frame's exploration table for the player. False when a command took the
// camera's input for this frame (the look axes then turn nothing).
// `host` answers the full-health cue and the quick load's slot check (null: the default host).
bool HandleExplorationCommands(CPlayerCreature& player, const CInputControlTable& table,
                               CPlayerInputHost* host = nullptr);

// Command 7 with the state `state`: heals from chi (status 5) while chi lasts and health is short; with no
// chi a short health shows the "no chi" crust and warning once while the crust lasts; at full health a
// press plays the full-health cue and blinks the combat HUD. A release ends the heal.
void HandleChiHealCommand(CPlayerCreature& player, int32_t state);
void HandleChiHealCommand(CPlayerCreature& player, int32_t state, CPlayerInputHost& host);

// The evade after the commands: with an evade counter at 1 or more (the second first), unpaused, the
// player's actions allowed and no focus mode, the player evades along the stick and the counter is spent;
// the player control's motion goes. True when the player evaded.
bool HandleExplorationEvade(CPlayerCreature& player, int32_t& counterA, int32_t& counterB, float forward,
                            float side);

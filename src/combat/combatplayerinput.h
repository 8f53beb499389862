// ICombatPlayerInput: the player's combat input as the combat manager owns and steps it. The input layer of
// the application shell implements it (CPlayerInput) and makes one for the manager through
// IApplication::CreatePlayerInput, so the combat code names no header of the shell.
#pragma once

#include <cstdint>

class CInputControlTable;

class ICombatPlayerInput
{
public:
    virtual ~ICombatPlayerInput() = default;

    // Clears the input state and the command buffer; when combat mode begins and when a combat pause ends.
    virtual void Reset() = 0;
    // The per-frame step of the player's combat input, from the combat manager's update.
    virtual void Update() = 0;
    // Once a frame in the combat input state, with the combat table the input layer read.
    virtual void ProcessCombatInput(CInputControlTable* table) = 0;

    // ---- What the fighting styles read of the input
    // Whether the player action (0..13) is enabled; false outside the range.
    virtual bool IsActionEnabled(int /*action*/) const { return true; }
    // Switches the player action (0..13); scripts call it. Ignored outside the range.
    virtual void SetActionEnabled(int /*action*/, bool /*on*/) {}
    // The combat buttons held (0x1 attack, 0x10 block, 0x100 second attack, 0x1000 chi).
    virtual int32_t GetButtonsDown() const { return 0; }
    // Clears the word of the input state that a flush of the command buffer also clears.
    virtual void ClearFlushWord() {}
    // The application's stance word: the stick evades only while it is 1 or 2.
    virtual int32_t GetStanceWord() const { return 0; }
    // An event of a hint category: the player hears it as itself while the hint tracker waits for that
    // category, otherwise as the catch-all event.
    virtual void NotifyInput(int32_t /*category*/, int32_t /*event*/) {}
};

// ICombatPlayerInput: the player's combat input as the combat manager owns and steps it. The input layer of
// the application shell implements it (CPlayerInput) and makes one for the manager through
// IApplication::CreatePlayerInput, so the combat code names no header of the shell.
#pragma once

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
};

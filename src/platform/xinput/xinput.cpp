#include "platform/xinput/xinput.h"

#include "platform/xinput/xboxpad.h"

#include <SDL.h>

namespace
{

// The pads this layer opened, by user; kept open so that a vibration outlives the call. Looked up again
// by instance id on every call, so a pad closed meanwhile (its subsystem stopped) is never touched.
SDL_JoystickID g_aOpened[XUSER_MAX_COUNT] = {-1, -1, -1, -1};

SDL_GameController* PadForUser(DWORD user)
{
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        return nullptr;
    DWORD found = 0;
    for (int i = 0; i < SDL_NumJoysticks(); i++)
    {
        if (!SDL_IsGameController(i) || !IsXboxPadType(SDL_GameControllerTypeForIndex(i)))
            continue;
        if (found++ != user)
            continue;
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        if (SDL_GameController* open = SDL_GameControllerFromInstanceID(id))
        {
            if (g_aOpened[user] == id)
                return open;
        }
        // Our own reference, so the pad stays open while it vibrates.
        SDL_GameController* pad = SDL_GameControllerOpen(i);
        if (pad)
            g_aOpened[user] = id;
        return pad;
    }
    return nullptr;
}

} // namespace

DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration)
{
    if (userIndex >= XUSER_MAX_COUNT || !vibration)
        return ERROR_BAD_ARGUMENTS;
    SDL_GameController* pad = PadForUser(userIndex);
    if (!pad)
        return ERROR_DEVICE_NOT_CONNECTED;
    // A duration of 0 keeps the motors at this speed until the next call.
    if (SDL_GameControllerRumble(pad, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed, 0) != 0)
        return ERROR_DEVICE_NOT_CONNECTED;
    return ERROR_SUCCESS;
}

// Which SDL game controllers count as Xbox-type pads: the XInput stand-in drives only these, and the
// DirectInput stand-in names them as the Xbox 360 pad. Both must agree, so the test lives here once.
#pragma once

#include <SDL.h>

inline bool IsXboxPadType(SDL_GameControllerType type)
{
    return type == SDL_CONTROLLER_TYPE_XBOX360 || type == SDL_CONTROLLER_TYPE_XBOXONE;
}

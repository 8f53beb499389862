// The XInput call of the input layer, over SDL2: setting the vibration of an Xbox-type pad.
//
// XInput user n is the n-th attached SDL game controller of an Xbox type (the pads XInput serves), in
// SDL's device order. The left motor is the pad's low-frequency motor, the right one the high-frequency
// motor; a vibration holds until the next call, as XInput's does.
#pragma once

#include "platform/win32/types.h"

struct XINPUT_VIBRATION
{
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};

enum : DWORD
{
    XUSER_MAX_COUNT = 4,
    ERROR_BAD_ARGUMENTS = 160,
    ERROR_DEVICE_NOT_CONNECTED = 1167,
};

// ERROR_SUCCESS, ERROR_DEVICE_NOT_CONNECTED when no such pad is attached (or SDL's controller support is
// not running), ERROR_BAD_ARGUMENTS for a user outside 0..3 or a null vibration.
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration);

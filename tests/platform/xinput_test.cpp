// The XInput stand-in: vibration of the first Xbox-type pad, read back from an SDL virtual joystick.
#include "platform/xinput/xinput.h"

#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace
{

using vesktest::RumbleLog;

SDL_JoystickID AttachPad(const SDL_VirtualJoystickDesc& desc)
{
    // SDL_JoystickAttachVirtualEx returns a device index, which can shift when devices come or go.
    // The instance ID stays with the pad, so the test keeps that for DetachPad.
    return SDL_JoystickGetDeviceInstanceID(SDL_JoystickAttachVirtualEx(&desc));
}

TEST(XInput, SetsTheMotorsOfTheFirstXboxPadOnly)
{
    XINPUT_VIBRATION vibration{40000, 1000};
    // XInput users run from 0 to 3, so 4 is the first bad index. Both argument checks come before
    // SDL is initialised and so need no pad.
    EXPECT_EQ(XInputSetState(4, &vibration), DWORD(ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(XInputSetState(0, nullptr), DWORD(ERROR_BAD_ARGUMENTS));

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0);
    // A pad of another kind is not an XInput user.
    RumbleLog other;
    SDL_JoystickID otherId = AttachPad(vesktest::GamePadDesc("Virtual Other Pad", 0x054C, 0x09CC, &other));
    EXPECT_EQ(XInputSetState(0, &vibration), DWORD(ERROR_DEVICE_NOT_CONNECTED));

    RumbleLog xbox;
    SDL_JoystickID xboxId = AttachPad(vesktest::XboxPadDesc(&xbox));
    ASSERT_EQ(XInputSetState(0, &vibration), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(xbox.low, 40000) << "left motor";
    EXPECT_EQ(xbox.high, 1000) << "right motor";
    EXPECT_EQ(other.calls, 0);
    // Two pads are attached, but one Xbox pad fills user 0 alone, so user 1 stays empty.
    EXPECT_EQ(XInputSetState(1, &vibration), DWORD(ERROR_DEVICE_NOT_CONNECTED));

    vibration = {0, 0};
    ASSERT_EQ(XInputSetState(0, &vibration), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(xbox.low, 0);

    vesktest::DetachPad(xboxId);
    vesktest::DetachPad(otherId);
    vibration = {40000, 0};
    // With both pads gone, user 0 must fail again rather than write to the detached pad.
    EXPECT_EQ(XInputSetState(0, &vibration), DWORD(ERROR_DEVICE_NOT_CONNECTED));
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace

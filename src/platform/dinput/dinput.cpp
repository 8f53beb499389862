/*
 * Implements a DirectInput 8 style interface on top of SDL: keyboard and mouse state is gathered
 * by an SDL event watch, controllers are read through SDL's joystick and game controller calls.
 * DirectInput8Create starts the SDL subsystems, and the first live object installs the watch,
 * which fills one mutex-guarded source shared by the devices. A device needs a data format before
 * Acquire and must be acquired before GetDeviceState; for controllers, Poll refreshes the values
 * that are then converted. A focus loss (foreground devices) or an unplugged controller ends the
 * acquisition at the next call that checks, and the caller has to acquire again.
 */
#include "platform/dinput/dinput.h"

#include "platform/crt/crt.h"
#include "platform/xinput/xboxpad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

// The fixed GUIDs share a Data2 of 0x4B45, which differs from kControllerMark, so CreateDevice
// cannot mistake a system device for a controller instance.
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0x4B45, 0x0001, {0x56, 0x45, 0x53, 0x4B, 0x00, 0x00, 0x00, 0x01}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0x4B45, 0x0002, {0x56, 0x45, 0x53, 0x4B, 0x00, 0x00, 0x00, 0x02}};
const GUID GUID_ConstantForce = {
    0x13541C20, 0x4B45, 0x0003, {0x56, 0x45, 0x53, 0x4B, 0x00, 0x00, 0x00, 0x03}};
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x4B45, 0x0004, {0x56, 0x45, 0x53, 0x4B, 0x00, 0x00, 0x00, 0x04}};

namespace
{
// Stored in DIDATAFORMAT::kind so that SetDataFormat can refuse a format that does not belong to
// the kind of device.
enum FormatKind
{
    kFormatKeyboard = 1,
    kFormatMouse = 2,
    kFormatJoystick = 3,
};
} // namespace

// The first member is the exact size GetDeviceState demands from its caller. For the keyboard it
// is one byte per key code, the same 256 bytes as InputSource::keys.
const DIDATAFORMAT c_dfDIKeyboard = {256, kFormatKeyboard};
const DIDATAFORMAT c_dfDIMouse = {sizeof(DIMOUSESTATE), kFormatMouse};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIJOYSTATE), kFormatJoystick};

// Reads a 32-bit member by its byte offset: 0 to 28 are the eight axes, 32 to 44 the four hats.
// Offset 20 gives axes[5], lRz; offset 36 gives rgdwPOV[1]. A misaligned or larger offset yields
// 0, which a caller cannot tell from a real reading of 0.
DWORD DIJoyStateDwordAt(const DIJOYSTATE& state, DWORD offset)
{
    if (offset > 44 || offset % 4 != 0)
        return 0;
    if (offset < 32)
    {
        // The order has to match the offsets of the members in DIJOYSTATE, and the slots of
        // rangeMin and rangeMax, which are also addressed as offset / 4.
        const LONG axes[8] = {state.lX,  state.lY,  state.lZ,           state.lRx,
                              state.lRy, state.lRz, state.rglSlider[0], state.rglSlider[1]};
        return DWORD(axes[offset / 4]);
    }
    return state.rgdwPOV[(offset - 32) / 4];
}

// The button bytes follow the hats; an offset outside the 32 buttons reads as released.
BYTE DIJoyStateButtonAt(const DIJOYSTATE& state, DWORD offset)
{
    if (offset < DIJOFS_BUTTON0 || offset >= DIJOFS_BUTTON0 + 32)
        return 0;
    return state.rgbButtons[offset - DIJOFS_BUTTON0];
}

// Translates a key position, not the character it types, into a DIK code. A result of 0 means the
// key has no code here, and WatchEvent relies on that to drop it.
BYTE DIKFromSDLScancode(int scancode)
{
    // Letters A..Z in SDL's order (4..29).
    static const BYTE kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return kLetters[scancode - SDL_SCANCODE_A];
    // SDL orders the digit row 1 to 9 and then 0, as the DIK codes do, so one subtraction serves
    // the whole row: the 0 key is nine places after 1 and gives 0x0B.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_0)
        return BYTE(0x02 + (scancode - SDL_SCANCODE_1));
    // F1 to F10 are consecutive in both numberings (F10 gives 0x44). F11 onwards leave the
    // sequence and are handled in the switch.
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F10)
        return BYTE(0x3B + (scancode - SDL_SCANCODE_F1));
    switch (scancode)
    {
    case SDL_SCANCODE_RETURN:
        return 0x1C;
    case SDL_SCANCODE_ESCAPE:
        return 0x01;
    case SDL_SCANCODE_BACKSPACE:
        return 0x0E;
    case SDL_SCANCODE_TAB:
        return 0x0F;
    case SDL_SCANCODE_SPACE:
        return 0x39;
    case SDL_SCANCODE_MINUS:
        return 0x0C;
    case SDL_SCANCODE_EQUALS:
        return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
        return 0x2B;
    // Shares its code with the backslash key, so both keys write the same byte of the key state
    // and the latest event of either one decides it.
    case SDL_SCANCODE_NONUSHASH:
        return 0x2B;
    case SDL_SCANCODE_SEMICOLON:
        return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
        return 0x28;
    case SDL_SCANCODE_GRAVE:
        return 0x29;
    case SDL_SCANCODE_COMMA:
        return 0x33;
    case SDL_SCANCODE_PERIOD:
        return 0x34;
    case SDL_SCANCODE_SLASH:
        return 0x35;
    case SDL_SCANCODE_CAPSLOCK:
        return 0x3A;
    case SDL_SCANCODE_F11:
        return 0x57;
    case SDL_SCANCODE_F12:
        return 0x58;
    case SDL_SCANCODE_F13:
        return 0x64;
    case SDL_SCANCODE_F14:
        return 0x65;
    case SDL_SCANCODE_F15:
        return 0x66;
    case SDL_SCANCODE_PRINTSCREEN:
        return 0xB7;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x46;
    case SDL_SCANCODE_PAUSE:
        return 0xC5;
    case SDL_SCANCODE_INSERT:
        return 0xD2;
    case SDL_SCANCODE_HOME:
        return 0xC7;
    case SDL_SCANCODE_PAGEUP:
        return 0xC9;
    case SDL_SCANCODE_DELETE:
        return 0xD3;
    case SDL_SCANCODE_END:
        return 0xCF;
    case SDL_SCANCODE_PAGEDOWN:
        return 0xD1;
    case SDL_SCANCODE_RIGHT:
        return 0xCD;
    case SDL_SCANCODE_LEFT:
        return 0xCB;
    case SDL_SCANCODE_DOWN:
        return 0xD0;
    case SDL_SCANCODE_UP:
        return 0xC8;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x45;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0xB5;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x37;
    case SDL_SCANCODE_KP_MINUS:
        return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x4E;
    // The keypad's Enter has a code of its own, 0x9C against 0x1C for the main key, so the two can
    // be told apart. The left and right modifier keys below are kept apart in the same way.
    case SDL_SCANCODE_KP_ENTER:
        return 0x9C;
    case SDL_SCANCODE_KP_1:
        return 0x4F;
    case SDL_SCANCODE_KP_2:
        return 0x50;
    case SDL_SCANCODE_KP_3:
        return 0x51;
    case SDL_SCANCODE_KP_4:
        return 0x4B;
    case SDL_SCANCODE_KP_5:
        return 0x4C;
    case SDL_SCANCODE_KP_6:
        return 0x4D;
    case SDL_SCANCODE_KP_7:
        return 0x47;
    case SDL_SCANCODE_KP_8:
        return 0x48;
    case SDL_SCANCODE_KP_9:
        return 0x49;
    case SDL_SCANCODE_KP_0:
        return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x53;
    case SDL_SCANCODE_KP_EQUALS:
        return 0x8D;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0x56;
    case SDL_SCANCODE_APPLICATION:
        return 0xDD;
    case SDL_SCANCODE_INTERNATIONAL1:
        return 0x73;
    case SDL_SCANCODE_INTERNATIONAL2:
        return 0x70;
    case SDL_SCANCODE_INTERNATIONAL3:
        return 0x7D;
    case SDL_SCANCODE_INTERNATIONAL4:
        return 0x79;
    case SDL_SCANCODE_INTERNATIONAL5:
        return 0x7B;
    case SDL_SCANCODE_LCTRL:
        return 0x1D;
    case SDL_SCANCODE_LSHIFT:
        return 0x2A;
    case SDL_SCANCODE_LALT:
        return 0x38;
    case SDL_SCANCODE_LGUI:
        return 0xDB;
    case SDL_SCANCODE_RCTRL:
        return 0x9D;
    case SDL_SCANCODE_RSHIFT:
        return 0x36;
    case SDL_SCANCODE_RALT:
        return 0xB8;
    case SDL_SCANCODE_RGUI:
        return 0xDC;
    default:
        return 0;
    }
}

namespace
{

// The wheel moves in these steps, as on Windows.
constexpr LONG kWheelStep = 120;
// Instance GUIDs of controllers carry this mark in Data2 and SDL's instance id in Data1.
constexpr WORD kControllerMark = 0x4A53;

// Keyboard and mouse as seen through SDL's events. The watch may run on any thread that pushes events.
struct InputSource
{
    // Guards the other members. It is not recursive, so code holding it must not call SDL
    // functions that may push events: the watch would try to lock it again on the same thread.
    std::mutex mutex;
    // Indexed by DIK code, 0x80 while the key is down and 0 otherwise. The index is a BYTE, so it
    // cannot run past the array.
    BYTE keys[256] = {};
    // Movement is summed here until a mouse device reads it and sets it back to zero. There is one
    // sum for the process, so two acquired mouse devices would share the movement between them.
    LONG dx = 0;
    LONG dy = 0;
    LONG dz = 0;
    // Indexed by MouseButtonIndex, with the same 0x80 or 0 values as the keys.
    BYTE buttons[4] = {};
    // Counts focus losses of our windows; foreground devices acquired before one are lost.
    uint32_t focusLosses = 0;
};

// A function-local static is built on first use and its construction is thread-safe, so the watch
// can call this from whichever thread it runs on.
InputSource& Source()
{
    static InputSource source;
    return source;
}

// Number of IDirectInput8A objects, which decides when the event watch is added and removed. It is
// a plain int outside the source's mutex, so creating and releasing objects must not overlap
// between threads.
int g_nLiveObjects = 0;

// SDL numbers the middle button before the right one, while the DirectInput state puts right at 1
// and middle at 2, so the numbers cannot simply be shifted. Further buttons give -1 and are
// ignored.
int MouseButtonIndex(Uint8 sdlButton)
{
    switch (sdlButton)
    {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_RIGHT:
        return 1;
    case SDL_BUTTON_MIDDLE:
        return 2;
    case SDL_BUTTON_X1:
        return 3;
    default:
        return -1;
    }
}

// Runs as SDL adds an event, before the program takes it from the queue. The mutex is held for the
// whole call, so a reader never sees a focus loss half applied.
int SDLCALL WatchEvent(void*, SDL_Event* event)
{
    InputSource& source = Source();
    std::lock_guard<std::mutex> lock(source.mutex);
    switch (event->type)
    {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // Testing the code in the condition keeps unmapped keys from writing to keys[0]. Key
        // repeats arrive as further key-down events and just store 0x80 again.
        if (BYTE dik = DIKFromSDLScancode(event->key.keysym.scancode))
            source.keys[dik] = event->type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    case SDL_MOUSEMOTION:
        // Several motions can arrive between two reads, so they are added up rather than replaced.
        source.dx += event->motion.xrel;
        source.dy += event->motion.yrel;
        break;
    case SDL_MOUSEWHEEL:
    {
        // SDL reports the opposite sign while the wheel is flipped, so the sign is turned back
        // first. A y of 2 adds 240 normally and -240 when flipped.
        int steps = event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event->wheel.y : event->wheel.y;
        source.dz += steps * kWheelStep;
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        int index = MouseButtonIndex(event->button.button);
        if (index >= 0)
            source.buttons[index] = event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        break;
    }
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        {
            // Keys and buttons released while another window has the focus would otherwise stay down.
            std::memset(source.keys, 0, sizeof(source.keys));
            std::memset(source.buttons, 0, sizeof(source.buttons));
            source.dx = source.dy = source.dz = 0;
            // A counter instead of a flag lets each device compare it with its own snapshot, so
            // several devices notice the same loss and none of them has to clear it for the
            // others.
            source.focusLosses++;
        }
        break;
    default:
        break;
    }
    // SDL ignores the result of an event watch; the event reaches the queue either way.
    return 1;
}

// Chosen once by CreateDevice; it decides which data format is accepted and where the state is
// read from.
enum class DeviceKind
{
    Keyboard,
    Mouse,
    Controller,
};

// How a controller's inputs are spread over DIJOYSTATE. Xbox and Generic go through SDL's game
// controller mapping but place the right stick, triggers and some buttons differently; Raw copies
// SDL's joystick indices unchanged. ReadController and ObjectName must agree for each layout.
enum class Layout
{
    Xbox,
    Generic,
    Raw,
};

constexpr const char* kXboxProductName = "Controller (XBOX 360 For Windows)";

// Takes an SDL device index, which shifts as controllers come and go, not an instance id. Use it
// right after the index has been obtained.
Layout LayoutForIndex(int index)
{
    if (!SDL_IsGameController(index))
        return Layout::Raw;
    return IsXboxPadType(SDL_GameControllerTypeForIndex(index)) ? Layout::Xbox : Layout::Generic;
}

// Xbox pads report one fixed name whatever SDL calls them. For the others a null or empty SDL name
// is replaced, so the result is never empty.
std::string ProductNameForIndex(int index, Layout layout)
{
    if (layout == Layout::Xbox)
        return kXboxProductName;
    const char* name = SDL_JoystickNameForIndex(index);
    return name && *name ? name : "Unknown Controller";
}

// The target must have room for MAX_PATH characters; a longer name is cut and still terminated.
void CopyName(char* out, const std::string& name)
{
    std::snprintf(out, MAX_PATH, "%s", name.c_str());
}

// Gives hundredths of a degree clockwise from up, so right is 9000. The centre, and combinations
// such as up with down, give -1, which becomes 0xFFFFFFFF once stored as a DWORD.
LONG HatAngle(Uint8 hat)
{
    switch (hat)
    {
    case SDL_HAT_UP:
        return 0;
    case SDL_HAT_RIGHTUP:
        return 4500;
    case SDL_HAT_RIGHT:
        return 9000;
    case SDL_HAT_RIGHTDOWN:
        return 13500;
    case SDL_HAT_DOWN:
        return 18000;
    case SDL_HAT_LEFTDOWN:
        return 22500;
    case SDL_HAT_LEFT:
        return 27000;
    case SDL_HAT_LEFTUP:
        return 31500;
    default:
        return -1;
    }
}

// Names of the joystick-state objects per layout, by offset; null where the layout has no object.
const char* ObjectName(Layout layout, DWORD offset, SDL_Joystick* joystick, char* scratch)
{
    // The returned pointer is either a string literal or `scratch`, so the buffer needs MAX_PATH
    // characters and must outlive the use of the name.
    if (layout == Layout::Raw)
    {
        static const char* const kAxes[8] = {"X Axis",     "Y Axis",     "Z Axis", "X Rotation",
                                             "Y Rotation", "Z Rotation", "Slider", "Slider"};
        // The name is given only for an axis the device really has: with two axes, offset 8 gives
        // null although the state has a member there.
        if (offset < 32 && offset % 4 == 0)
            return int(offset / 4) < SDL_JoystickNumAxes(joystick) ? kAxes[offset / 4] : nullptr;
        if (offset < 48 && offset % 4 == 0)
        {
            // Offset 32 is hat 0 and is named without a number; offset 36 is hat 1 and is named
            // \"Hat Switch 2\".
            int hat = int(offset - 32) / 4;
            if (hat >= SDL_JoystickNumHats(joystick))
                return nullptr;
            if (hat == 0)
                return "Hat Switch";
            std::snprintf(scratch, MAX_PATH, "Hat Switch %d", hat + 1);
            return scratch;
        }
        if (offset >= 48 && offset < 80)
        {
            // Button names count from 0, unlike the hats: offset 53 is \"Button 5\".
            int button = int(offset - 48);
            if (button >= SDL_JoystickNumButtons(joystick))
                return nullptr;
            std::snprintf(scratch, MAX_PATH, "Button %d", button);
            return scratch;
        }
        return nullptr;
    }
    if (layout == Layout::Xbox)
    {
        // Names just the members ReadController fills for this layout. The z rotation and the
        // sliders stay at rest there and therefore have no object here.
        switch (offset)
        {
        case 0:
            return "X Axis";
        case 4:
            return "Y Axis";
        case 8:
            return "Z Axis";
        case 12:
            return "X Rotation";
        case 16:
            return "Y Rotation";
        case 32:
            return "Hat Switch";
        default:
            break;
        }
        if (offset >= 48 && offset < 58)
        {
            std::snprintf(scratch, MAX_PATH, "Button %d", int(offset - 48));
            return scratch;
        }
        return nullptr;
    }
    // The order must follow the generic branch of ReadController: entry 6 is the left trigger
    // because rgbButtons[6] holds it. Start and Back come last here, whereas the Xbox layout has
    // them at 7 and 6.
    static const char* const kButtons[12] = {"A",
                                             "B",
                                             "X",
                                             "Y",
                                             "Left Shoulder",
                                             "Right Shoulder",
                                             "Left Trigger",
                                             "Right Trigger",
                                             "Left Stick",
                                             "Right Stick",
                                             "Start",
                                             "Back"};
    // The right stick sits on the z axis (offset 8) and the z rotation (offset 20), matching lZ
    // and lRz in ReadController.
    switch (offset)
    {
    case 0:
        return "Left Stick X";
    case 4:
        return "Left Stick Y";
    case 8:
        return "Right Stick X";
    case 20:
        return "Right Stick Y";
    case 32:
        return "D-Pad";
    default:
        break;
    }
    if (offset >= 48 && offset < 60)
        return kButtons[offset - 48];
    return nullptr;
}

} // namespace

// The device behind an IDirectInputDevice8A.
class DirectInputDevice
{
public:
    DeviceKind kind = DeviceKind::Keyboard;
    // Points at the caller's format without copying it, so that object has to stay alive as long
    // as the device uses it. Null until SetDataFormat succeeds.
    const DIDATAFORMAT* format = nullptr;
    // Cleared by Unacquire, and by CheckLost when it finds a loss. State can be read only while it
    // is set.
    bool acquired = false;
    // Zero until SetCooperativeLevel is called. With zero a focus loss does not end the
    // acquisition, and effects are refused because the exclusive bit is missing.
    DWORD cooperativeFlags = 0;
    HWND window = nullptr;
    // Value of InputSource::focusLosses when the device was last acquired; a different value later
    // means the focus was lost in between.
    uint32_t focusLossesAtAcquire = 0;

    // Controllers only.
    SDL_JoystickID instanceId = -1;
    // Kept after Close, because Reopen needs it to recognise the returning controller.
    SDL_JoystickGUID sdlGuid{};
    // Belongs to `pad` when that is set and must then not be closed by itself; otherwise the
    // device owns it.
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* pad = nullptr;
    Layout layout = Layout::Raw;
    std::string productName;
    // Reported limits per axis slot, in the order of the DIJOYSTATE axes. They live in this object
    // and not in SDL, so they survive a Reopen.
    LONG rangeMin[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    LONG rangeMax[8] = {65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535};
    // While false, Start still succeeds but leaves the motors alone.
    bool actuatorsOn = true;
    // Remembers that a non-zero strength was sent, so that StopRumble talks to SDL only when there
    // is something to stop.
    bool rumbling = false;

    // Also false for a keyboard or mouse, whose joystick stays null.
    bool Attached() const { return joystick && SDL_JoystickGetAttached(joystick); }

    void Close()
    {
        // The motors run until told otherwise, so they have to be stopped while the handle is
        // still open.
        StopRumble();
        if (pad)
            SDL_GameControllerClose(pad);
        else if (joystick)
            SDL_JoystickClose(joystick);
        pad = nullptr;
        joystick = nullptr;
    }

    // Opens by SDL device index, as a game controller if SDL has a mapping and as a plain joystick
    // otherwise. On failure both handles are null, so there is nothing to close.
    bool Open(int index)
    {
        layout = LayoutForIndex(index);
        if (layout != Layout::Raw)
        {
            pad = SDL_GameControllerOpen(index);
            joystick = pad ? SDL_GameControllerGetJoystick(pad) : nullptr;
        }
        else
        {
            joystick = SDL_JoystickOpen(index);
        }
        if (!joystick)
            return false;
        // The instance id changes each time a controller is plugged in, so it is read again on
        // every open, including one made by Reopen.
        instanceId = SDL_JoystickInstanceID(joystick);
        sdlGuid = SDL_JoystickGetGUID(joystick);
        productName = ProductNameForIndex(index, layout);
        return true;
    }

    // A controller that was unplugged comes back as a new SDL device with the same GUID.
    bool Reopen()
    {
        // The old handle refers to the unplugged device and has to go before a new one replaces
        // it.
        Close();
        for (int i = 0; i < SDL_NumJoysticks(); i++)
        {
            SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(i);
            // The GUID describes the model rather than the single unit, so with two identical
            // controllers the first that opens is taken. If a match fails to open, the search goes
            // on.
            if (std::memcmp(guid.data, sdlGuid.data, sizeof(guid.data)) == 0 && Open(i))
                return true;
        }
        return false;
    }

    void SetRumble(uint16_t low, uint16_t high)
    {
        if (!Attached())
            return;
        // A duration of 0 keeps the motors running until the next change, as Windows force effects and
        // vibration states do.
        if (pad)
            SDL_GameControllerRumble(pad, low, high, 0);
        else
            SDL_JoystickRumble(joystick, low, high, 0);
        rumbling = low != 0 || high != 0;
    }

    // Clears the flag even if the controller is gone and SetRumble did nothing, so a later Close
    // does not try again.
    void StopRumble()
    {
        if (rumbling)
            SetRumble(0, 0);
        rumbling = false;
    }

    LONG ScaleAxis(int axisSlot, int sdlValue) const
    {
        // Maps SDL's -32768..32767 linearly onto the slot's range. With 0..65535, an input of 0
        // gives 32768; with -1000..1000, it gives -1000 + 32768 * 2000 / 65535 = 0. The 64-bit
        // type is needed because the product of two such spans does not fit 32 bits.
        const int64_t lo = rangeMin[axisSlot];
        const int64_t hi = rangeMax[axisSlot];
        return LONG(lo + (int64_t(sdlValue) + 32768) * (hi - lo) / 65535);
    }

    void ReadController(DIJOYSTATE& state) const
    {
        // Needs an open joystick, and an open pad for the mapped layouts; GetDeviceState makes
        // sure of this by calling CheckLost and testing `acquired` first.
        state = RestingJoystickState();
        LONG* axes[8] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                         &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
        // Axes the device lacks read the middle of their range.
        for (int i = 0; i < 8; i++)
            *axes[i] = ScaleAxis(i, 0);

        if (layout == Layout::Raw)
        {
            // A device may report more axes, hats or buttons than DIJOYSTATE has room for, so each
            // count is capped to the size of its array; the surplus is not reported.
            const int axisCount = std::min(SDL_JoystickNumAxes(joystick), 8);
            for (int i = 0; i < axisCount; i++)
                *axes[i] = ScaleAxis(i, SDL_JoystickGetAxis(joystick, i));
            const int hatCount = std::min(SDL_JoystickNumHats(joystick), 4);
            for (int i = 0; i < hatCount; i++)
                state.rgdwPOV[i] = DWORD(HatAngle(SDL_JoystickGetHat(joystick, i)));
            const int buttonCount = std::min(SDL_JoystickNumButtons(joystick), 32);
            for (int i = 0; i < buttonCount; i++)
                state.rgbButtons[i] = SDL_JoystickGetButton(joystick, i) ? 0x80 : 0;
            return;
        }

        auto axis = [this](SDL_GameControllerAxis a) { return int(SDL_GameControllerGetAxis(pad, a)); };
        auto button = [this](SDL_GameControllerButton b) -> BYTE
        { return SDL_GameControllerGetButton(pad, b) ? 0x80 : 0; };
        // The four direction buttons are combined into one SDL hat value, so that up with right
        // becomes SDL_HAT_RIGHTUP and HatAngle gives 4500.
        Uint8 hat = 0;
        hat |= button(SDL_CONTROLLER_BUTTON_DPAD_UP) ? SDL_HAT_UP : 0;
        hat |= button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? SDL_HAT_DOWN : 0;
        hat |= button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? SDL_HAT_LEFT : 0;
        hat |= button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? SDL_HAT_RIGHT : 0;
        state.rgdwPOV[0] = DWORD(HatAngle(hat));
        const int leftTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
        const int rightTrigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
        state.lX = ScaleAxis(0, axis(SDL_CONTROLLER_AXIS_LEFTX));
        state.lY = ScaleAxis(1, axis(SDL_CONTROLLER_AXIS_LEFTY));
        state.rgbButtons[0] = button(SDL_CONTROLLER_BUTTON_A);
        state.rgbButtons[1] = button(SDL_CONTROLLER_BUTTON_B);
        state.rgbButtons[2] = button(SDL_CONTROLLER_BUTTON_X);
        state.rgbButtons[3] = button(SDL_CONTROLLER_BUTTON_Y);
        state.rgbButtons[4] = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
        state.rgbButtons[5] = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
        // In the default range a full left trigger alone gives 65535, a full right trigger alone
        // gives 1, and both released or equally pulled give 32768.
        if (layout == Layout::Xbox)
        {
            // Both triggers share the z axis on this pad: left pulls it positive, right negative, and
            // both together cancel out.
            state.lZ = ScaleAxis(2, std::clamp(leftTrigger - rightTrigger, -32767, 32767));
            state.lRx = ScaleAxis(3, axis(SDL_CONTROLLER_AXIS_RIGHTX));
            state.lRy = ScaleAxis(4, axis(SDL_CONTROLLER_AXIS_RIGHTY));
            state.rgbButtons[6] = button(SDL_CONTROLLER_BUTTON_BACK);
            state.rgbButtons[7] = button(SDL_CONTROLLER_BUTTON_START);
            state.rgbButtons[8] = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
            state.rgbButtons[9] = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
            return;
        }
        // A trigger counts as a button once it is pulled more than a quarter of the way.
        constexpr int kTriggerPressed = 8191;
        // The slot passed to ScaleAxis has to belong to the member written, or the range set for
        // another axis would apply. lRx and lRy keep the middle value set above.
        state.lZ = ScaleAxis(2, axis(SDL_CONTROLLER_AXIS_RIGHTX));
        state.lRz = ScaleAxis(5, axis(SDL_CONTROLLER_AXIS_RIGHTY));
        state.rgbButtons[6] = leftTrigger > kTriggerPressed ? 0x80 : 0;
        state.rgbButtons[7] = rightTrigger > kTriggerPressed ? 0x80 : 0;
        state.rgbButtons[8] = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
        state.rgbButtons[9] = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
        state.rgbButtons[10] = button(SDL_CONTROLLER_BUTTON_START);
        state.rgbButtons[11] = button(SDL_CONTROLLER_BUTTON_BACK);
    }

    // Marks an acquired foreground device lost after a focus loss; controllers also when unplugged.
    bool CheckLost()
    {
        // Returns true only for the call that discovers the loss. Afterwards `acquired` is false
        // and the result is false too, so callers test `acquired` separately.
        if (!acquired)
            return false;
        bool lost = false;
        if (cooperativeFlags & DISCL_FOREGROUND)
        {
            // The lock covers just the comparison and is released before StopRumble calls into
            // SDL.
            std::lock_guard<std::mutex> lock(Source().mutex);
            lost = Source().focusLosses != focusLossesAtAcquire;
        }
        if (kind == DeviceKind::Controller && !Attached())
            lost = true;
        if (lost)
        {
            acquired = false;
            StopRumble();
        }
        return lost;
    }
};

// ---- Effect -------------------------------------------------------------------------------------------

IDirectInputEffect::IDirectInputEffect(IDirectInputDevice8A* device, uint16_t strength)
    : m_pDevice(device), m_nStrength(strength)
{
}

// Both arguments are ignored: the effect runs until it is stopped. CheckLost has to run first,
// since it may clear the `acquired` flag tested next to it.
HRESULT IDirectInputEffect::Start(DWORD, DWORD)
{
    DirectInputDevice* device = m_pDevice->m_pImpl;
    if (device->CheckLost() || !device->acquired || !(device->cooperativeFlags & DISCL_EXCLUSIVE))
        return DIERR_NOTEXCLUSIVEACQUIRED;
    if (!device->Attached())
        return DIERR_INPUTLOST;
    if (device->actuatorsOn)
        device->SetRumble(m_nStrength, m_nStrength);
    return DI_OK;
}

// Stops whatever the device is playing, including a rumble begun by another effect of the same
// device, because the motors have one common state.
HRESULT IDirectInputEffect::Stop()
{
    m_pDevice->m_pImpl->StopRumble();
    return DI_OK;
}

// There is no reference count, so the first Release destroys the effect.
ULONG IDirectInputEffect::Release()
{
    delete this;
    return 0;
}

// ---- Device -------------------------------------------------------------------------------------------

IDirectInputDevice8A::IDirectInputDevice8A(DirectInputDevice* impl) : m_pImpl(impl)
{
}

// Owns the implementation object. It has no destructor that closes its SDL handle, so Close has to
// come before the delete.
IDirectInputDevice8A::~IDirectInputDevice8A()
{
    m_pImpl->Close();
    delete m_pImpl;
}

// The format cannot change while the device is acquired, which keeps the size expected by
// GetDeviceState stable between reads.
HRESULT IDirectInputDevice8A::SetDataFormat(const DIDATAFORMAT* format)
{
    if (!format)
        return DIERR_INVALIDPARAM;
    if (m_pImpl->acquired)
        return DIERR_ACQUIRED;
    const int expected = m_pImpl->kind == DeviceKind::Keyboard ? kFormatKeyboard
                         : m_pImpl->kind == DeviceKind::Mouse  ? kFormatMouse
                                                               : kFormatJoystick;
    if (format->kind != expected)
        return DIERR_INVALIDPARAM;
    m_pImpl->format = format;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::SetCooperativeLevel(HWND window, DWORD flags)
{
    // Each masked value must equal one of its two flags, so giving both flags of a pair, or
    // neither, is rejected.
    const DWORD exclusivity = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
    const DWORD ground = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
    if ((exclusivity != DISCL_EXCLUSIVE && exclusivity != DISCL_NONEXCLUSIVE) ||
        (ground != DISCL_FOREGROUND && ground != DISCL_BACKGROUND))
        return DIERR_INVALIDPARAM;
    m_pImpl->cooperativeFlags = flags;
    m_pImpl->window = window;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Acquire()
{
    DirectInputDevice* device = m_pImpl;
    if (!device->format)
        return DIERR_INVALIDPARAM;
    // The result is deliberately unused: a lost device simply becomes unacquired, so the code
    // below acquires it afresh instead of returning DI_NOEFFECT.
    device->CheckLost();
    if (device->acquired)
        return DI_NOEFFECT;
    // This is where a replugged controller is picked up again. Until it returns, the call fails
    // with DIERR_UNPLUGGED and can be repeated.
    if (device->kind == DeviceKind::Controller && !device->Attached() && !device->Reopen())
        return DIERR_UNPLUGGED;
    {
        // The snapshot and the clearing of the movement share one lock, so no event can fall
        // between them.
        std::lock_guard<std::mutex> lock(Source().mutex);
        device->focusLossesAtAcquire = Source().focusLosses;
        // Movement from before the acquisition is not reported.
        if (device->kind == DeviceKind::Mouse)
            Source().dx = Source().dy = Source().dz = 0;
    }
    device->acquired = true;
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Unacquire()
{
    if (!m_pImpl->acquired)
        return DI_NOEFFECT;
    // The flag is dropped before the motors stop; the open controller handle is kept, so a later
    // Acquire can go on using it.
    m_pImpl->acquired = false;
    m_pImpl->StopRumble();
    return DI_OK;
}

HRESULT IDirectInputDevice8A::Poll()
{
    // A loss is reported once as DIERR_INPUTLOST; further calls return DIERR_NOTACQUIRED until the
    // device is acquired again.
    if (m_pImpl->CheckLost())
        return DIERR_INPUTLOST;
    if (!m_pImpl->acquired)
        return DIERR_NOTACQUIRED;
    if (m_pImpl->kind != DeviceKind::Controller)
        return DI_NOEFFECT;
    // Refreshes SDL's view of the open joysticks. GetDeviceState does not do so itself, so a
    // controller read without Poll returns the values of SDL's latest update.
    SDL_JoystickUpdate();
    return DI_OK;
}

HRESULT IDirectInputDevice8A::GetDeviceState(DWORD size, LPVOID data)
{
    DirectInputDevice* device = m_pImpl;
    // The size must match exactly, since the copies below write the full state without looking at
    // `size` again.
    if (!data || !device->format || size != device->format->dwDataSize)
        return DIERR_INVALIDPARAM;
    if (device->CheckLost())
        return DIERR_INPUTLOST;
    if (!device->acquired)
        return DIERR_NOTACQUIRED;
    switch (device->kind)
    {
    case DeviceKind::Keyboard:
    {
        std::lock_guard<std::mutex> lock(Source().mutex);
        std::memcpy(data, Source().keys, 256);
        break;
    }
    case DeviceKind::Mouse:
    {
        DIMOUSESTATE state{};
        {
            // Reading and resetting under one lock ensures that movement arriving meanwhile is
            // counted in the next read. Buttons are a current state and are not reset.
            std::lock_guard<std::mutex> lock(Source().mutex);
            InputSource& source = Source();
            state.lX = source.dx;
            state.lY = source.dy;
            state.lZ = source.dz;
            std::memcpy(state.rgbButtons, source.buttons, 4);
            source.dx = source.dy = source.dz = 0;
        }
        std::memcpy(data, &state, sizeof(state));
        break;
    }
    case DeviceKind::Controller:
    {
        DIJOYSTATE state;
        device->ReadController(state);
        std::memcpy(data, &state, sizeof(state));
        break;
    }
    }
    return DI_OK;
}

HRESULT IDirectInputDevice8A::GetDeviceInfo(DIDEVICEINSTANCEA* info)
{
    if (!info)
        return DIERR_INVALIDPARAM;
    // The structure is filled from scratch, so a dwSize set by the caller is not consulted.
    std::memset(info, 0, sizeof(*info));
    info->dwSize = sizeof(*info);
    switch (m_pImpl->kind)
    {
    case DeviceKind::Keyboard:
        info->guidInstance = info->guidProduct = GUID_SysKeyboard;
        info->dwDevType = DI8DEVTYPE_KEYBOARD;
        CopyName(info->tszInstanceName, "Keyboard");
        CopyName(info->tszProductName, "Keyboard");
        break;
    case DeviceKind::Mouse:
        info->guidInstance = info->guidProduct = GUID_SysMouse;
        info->dwDevType = DI8DEVTYPE_MOUSE;
        CopyName(info->tszInstanceName, "Mouse");
        CopyName(info->tszProductName, "Mouse");
        break;
    case DeviceKind::Controller:
        // Has the same form as in EnumDevices, so it can be handed to CreateDevice. It changes
        // when the controller is reopened, as SDL then assigns a new instance id.
        info->guidInstance = {DWORD(m_pImpl->instanceId), kControllerMark, 0, {}};
        // Data3 is 1 for a product and 0 for an instance; CreateDevice accepts only 0, so a
        // product GUID cannot open a device.
        info->guidProduct = {0, kControllerMark, 1, {}};
        // Data4 has room for half of SDL's 16-byte GUID, so the product is identified by the first
        // eight bytes.
        std::memcpy(info->guidProduct.Data4, m_pImpl->sdlGuid.data, 8);
        info->dwDevType = DI8DEVTYPE_GAMEPAD;
        CopyName(info->tszInstanceName, m_pImpl->productName);
        CopyName(info->tszProductName, m_pImpl->productName);
        break;
    }
    return DI_OK;
}

HRESULT IDirectInputDevice8A::GetObjectInfo(DIDEVICEOBJECTINSTANCEA* info, DWORD object, DWORD how)
{
    if (!info || how != DIPH_BYOFFSET)
        return DIERR_INVALIDPARAM;
    const char* name = nullptr;
    // Declared outside the switch because `name` may point into it until the copy at the end.
    char scratch[MAX_PATH];
    switch (m_pImpl->kind)
    {
    case DeviceKind::Keyboard:
        if (object < 256)
        {
            std::snprintf(scratch, sizeof(scratch), "Key %u", unsigned(object));
            name = scratch;
        }
        break;
    case DeviceKind::Mouse:
    {
        static const char* const kMouseObjects[7] = {"X Axis",   "Y Axis",   "Wheel",   "Button 0",
                                                     "Button 1", "Button 2", "Button 3"};
        // Offsets 0, 4 and 8 are the axes and 12 to 15 the button bytes: offset 13 selects entry 3
        // + 13 - 12 = 4, \"Button 1\".
        if (object < 12 && object % 4 == 0)
            name = kMouseObjects[object / 4];
        else if (object >= 12 && object < 16)
            name = kMouseObjects[3 + object - 12];
        break;
    }
    case DeviceKind::Controller:
        if (m_pImpl->joystick)
            name = ObjectName(m_pImpl->layout, object, m_pImpl->joystick, scratch);
        break;
    }
    if (!name)
        return DIERR_OBJECTNOTFOUND;
    // Reached only when a name was found, so the caller's structure is left untouched on failure.
    std::memset(info, 0, sizeof(*info));
    info->dwSize = sizeof(*info);
    info->dwOfs = object;
    CopyName(info->tszName, name);
    return DI_OK;
}

HRESULT IDirectInputDevice8A::GetProperty(DIPROP property, DIPROPHEADER* header)
{
    if (!header)
        return DIERR_INVALIDPARAM;
    if (property == DIPROP_GRANULARITY)
    {
        // The header is the first part of a larger structure. Its size has to be checked before
        // the cast, because the value is written behind the header.
        if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_BYOFFSET)
            return DIERR_INVALIDPARAM;
        DWORD granularity = 1;
        // The wheel is summed in multiples of kWheelStep, so that is the smallest change a caller
        // can see on it.
        if (m_pImpl->kind == DeviceKind::Mouse && header->dwObj == DIMOFS_Z)
            granularity = kWheelStep;
        else if (m_pImpl->kind == DeviceKind::Keyboard)
            return DIERR_UNSUPPORTED;
        reinterpret_cast<DIPROPDWORD*>(header)->dwData = granularity;
        return DI_OK;
    }
    if (property == DIPROP_RANGE)
    {
        // An axis is addressed by its offset, a multiple of 4 below 32, which selects the slot: 20
        // / 4 = 5.
        if (header->dwSize != sizeof(DIPROPRANGE) || m_pImpl->kind != DeviceKind::Controller ||
            header->dwHow != DIPH_BYOFFSET || header->dwObj >= 32 || header->dwObj % 4 != 0)
            return DIERR_INVALIDPARAM;
        DIPROPRANGE* range = reinterpret_cast<DIPROPRANGE*>(header);
        range->lMin = m_pImpl->rangeMin[header->dwObj / 4];
        range->lMax = m_pImpl->rangeMax[header->dwObj / 4];
        return DI_OK;
    }
    return DIERR_UNSUPPORTED;
}

HRESULT IDirectInputDevice8A::SetProperty(DIPROP property, const DIPROPHEADER* header)
{
    if (!header)
        return DIERR_INVALIDPARAM;
    if (property != DIPROP_RANGE)
        return DIERR_UNSUPPORTED;
    if (header->dwSize != sizeof(DIPROPRANGE) || m_pImpl->kind != DeviceKind::Controller)
        return DIERR_INVALIDPARAM;
    const DIPROPRANGE* range = reinterpret_cast<const DIPROPRANGE*>(header);
    // An empty or inverted range is refused, so the span used by ScaleAxis is positive.
    if (range->lMin >= range->lMax)
        return DIERR_INVALIDPARAM;
    // The defaults cover the eight slots and stay in force for DIPH_DEVICE; DIPH_BYOFFSET narrows
    // them to one. The range takes effect with the next read, even while the device is acquired.
    int first = 0;
    int last = 7;
    if (header->dwHow == DIPH_BYOFFSET)
    {
        if (header->dwObj >= 32 || header->dwObj % 4 != 0)
            return DIERR_OBJECTNOTFOUND;
        first = last = int(header->dwObj / 4);
    }
    else if (header->dwHow != DIPH_DEVICE)
    {
        return DIERR_INVALIDPARAM;
    }
    for (int i = first; i <= last; i++)
    {
        m_pImpl->rangeMin[i] = range->lMin;
        m_pImpl->rangeMax[i] = range->lMax;
    }
    return DI_OK;
}

HRESULT IDirectInputDevice8A::CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out,
                                           void*)
{
    if (!out || !effect)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (!(type == GUID_ConstantForce) || m_pImpl->kind != DeviceKind::Controller)
        return DIERR_UNSUPPORTED;
    // The attachment is tested first because asking for rumble support needs an open joystick.
    if (!m_pImpl->Attached() || !SDL_JoystickHasRumble(m_pImpl->joystick))
        return DIERR_UNSUPPORTED;
    // Missing or too short parameters count as full strength.
    LONG magnitude = DI_FFNOMINALMAX;
    if (effect->lpvTypeSpecificParams && effect->cbTypeSpecificParams >= sizeof(DICONSTANTFORCE))
        magnitude = static_cast<const DICONSTANTFORCE*>(effect->lpvTypeSpecificParams)->lMagnitude;
    // The sign of the magnitude is dropped, as a motor has no direction. Magnitude and gain are
    // each capped at 1 and multiplied, so the result fits 16 bits: half the nominal magnitude at
    // full gain gives 0.5 * 65535, cut to 32767. The effect keeps a pointer to this device, so it
    // must not be started or stopped after the device is released.
    const double nominal = double(DWORD(DI_FFNOMINALMAX));
    const double level = std::min(1.0, std::abs(double(magnitude)) / nominal) *
                         std::min(1.0, double(effect->dwGain) / nominal);
    *out = new IDirectInputEffect(this, uint16_t(level * 65535.0));
    return DI_OK;
}

HRESULT IDirectInputDevice8A::SendForceFeedbackCommand(DWORD command)
{
    DirectInputDevice* device = m_pImpl;
    if (device->kind != DeviceKind::Controller)
        return DIERR_UNSUPPORTED;
    if (device->CheckLost() || !device->acquired || !(device->cooperativeFlags & DISCL_EXCLUSIVE))
        return DIERR_NOTEXCLUSIVEACQUIRED;
    // The command bits are handled in turn, so one call can combine them; with both actuator bits
    // set the rumble stops and the actuators end up on.
    if (command & (DISFFC_RESET | DISFFC_STOPALL))
        device->StopRumble();
    if (command & DISFFC_SETACTUATORSOFF)
    {
        device->actuatorsOn = false;
        device->StopRumble();
    }
    // Does not bring back a rumble that was stopped; the effect has to be started again.
    if (command & DISFFC_SETACTUATORSON)
        device->actuatorsOn = true;
    return DI_OK;
}

// As with effects, one Release destroys the object, whatever other pointers to it exist.
ULONG IDirectInputDevice8A::Release()
{
    delete this;
    return 0;
}

// ---- DirectInput object -------------------------------------------------------------------------------

IDirectInput8A::IDirectInput8A()
{
    // Without the watch no events are recorded, so what is left from an earlier object may be out
    // of date and is cleared before recording starts.
    if (g_nLiveObjects++ == 0)
    {
        {
            std::lock_guard<std::mutex> lock(Source().mutex);
            InputSource& source = Source();
            std::memset(source.keys, 0, sizeof(source.keys));
            std::memset(source.buttons, 0, sizeof(source.buttons));
            source.dx = source.dy = source.dz = 0;
        }
        // Called after the inner block has released the mutex, because the watch itself locks it.
        SDL_AddEventWatch(WatchEvent, nullptr);
    }
}

IDirectInput8A::~IDirectInput8A()
{
    // The watch goes with the last object, before the subsystems are given back.
    if (--g_nLiveObjects == 0)
        SDL_DelEventWatch(WatchEvent, nullptr);
    // Balances the SDL_InitSubSystem call in DirectInput8Create; SDL counts these, so each object
    // gives back one use. Controllers should be released before the last object, since their
    // handles belong to the subsystem being closed.
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFGUID iid, void** out, void*)
{
    if (!out)
        return DIERR_INVALIDPARAM;
    *out = nullptr;
    // Checked before SDL is started, so a refused call leaves nothing to undo.
    if (version != DIRECTINPUT_VERSION || !(iid == IID_IDirectInput8A))
        return DIERR_INVALIDPARAM;
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0)
        return DIERR_DEVICENOTREG;
    *out = new IDirectInput8A();
    return DI_OK;
}

ULONG IDirectInput8A::Release()
{
    delete this;
    return 0;
}

HRESULT IDirectInput8A::CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void*)
{
    if (!device)
        return DIERR_INVALIDPARAM;
    *device = nullptr;
    // The branches below must either hand this object to an IDirectInputDevice8A, which then owns
    // it, or delete it.
    auto* impl = new DirectInputDevice;
    if (guid == GUID_SysKeyboard)
    {
        impl->kind = DeviceKind::Keyboard;
    }
    else if (guid == GUID_SysMouse)
    {
        impl->kind = DeviceKind::Mouse;
    }
    else if (guid.Data2 == kControllerMark && guid.Data3 == 0)
    {
        impl->kind = DeviceKind::Controller;
        bool opened = false;
        // Open needs an SDL index, but the GUID carries the instance id because indices shift. A
        // controller unplugged since the enumeration is no longer found and gives
        // DIERR_DEVICENOTREG.
        for (int i = 0; i < SDL_NumJoysticks() && !opened; i++)
            if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickID(guid.Data1))
                opened = impl->Open(i);
        if (!opened)
        {
            delete impl;
            return DIERR_DEVICENOTREG;
        }
    }
    else
    {
        delete impl;
        return DIERR_DEVICENOTREG;
    }
    *device = new IDirectInputDevice8A(impl);
    return DI_OK;
}

HRESULT IDirectInput8A::EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context,
                                    DWORD flags)
{
    if (!callback)
        return DIERR_INVALIDPARAM;
    // Other device classes succeed without a callback. Keyboard and mouse are not listed even for
    // DI8DEVCLASS_ALL; they are created through their fixed GUIDs.
    if (deviceClass != DI8DEVCLASS_GAMECTRL && deviceClass != DI8DEVCLASS_ALL)
        return DI_OK;
    // Devices come and go between frames; the list is SDL's at this moment.
    SDL_JoystickUpdate();
    for (int i = 0; i < SDL_NumJoysticks(); i++)
    {
        if (flags & DIEDFL_FORCEFEEDBACK)
        {
            // Rumble support can be asked only of an open joystick. SDL counts opens, so closing
            // it here does not disturb a device that already has it open.
            SDL_Joystick* joystick = SDL_JoystickOpen(i);
            const bool rumble = joystick && SDL_JoystickHasRumble(joystick);
            if (joystick)
                SDL_JoystickClose(joystick);
            if (!rumble)
                continue;
        }
        // Lives for one turn of the loop, so the callback has to copy what it wants to keep.
        DIDEVICEINSTANCEA info{};
        info.dwSize = sizeof(info);
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        info.guidInstance = {DWORD(id), kControllerMark, 0, {}};
        info.guidProduct = {0, kControllerMark, 1, {}};
        SDL_JoystickGUID sdlGuid = SDL_JoystickGetDeviceGUID(i);
        std::memcpy(info.guidProduct.Data4, sdlGuid.data, 8);
        info.dwDevType = DI8DEVTYPE_GAMEPAD;
        const std::string name = ProductNameForIndex(i, LayoutForIndex(i));
        CopyName(info.tszInstanceName, name);
        CopyName(info.tszProductName, name);
        // The callback ends the listing by returning DIENUM_STOP, and the call still returns
        // DI_OK.
        if (callback(&info, context) == DIENUM_STOP)
            break;
    }
    return DI_OK;
}

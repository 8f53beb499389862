// The DirectInput 8 calls of the input layer, over SDL2.
//
// Offers the system keyboard (256 key-state bytes indexed by DirectInput scan codes), the system mouse
// (relative x, y and wheel deltas and four buttons) and game controllers (the 80-byte joystick state image
// whose byte offsets the controller profiles address), with device enumeration, object names, axis
// ranges, acquisition and one constant-force effect per controller.
//
// Keyboard and mouse states are built from SDL's events through an event watch, so they see events that
// were pushed into SDL as well as real ones, whoever consumes SDL's queue afterwards. Controllers are read
// from SDL's joystick state, which Poll brings up to date. How SDL devices look here:
// - An Xbox-type game controller is reported as "Controller (XBOX 360 For Windows)" with that pad's
//   layout: sticks on x/y and rotation x/y, both triggers merged on z (left trigger positive, right
//   negative), d-pad on the first hat, buttons A, B, X, Y, LB, RB, Back, Start, left and right stick.
// - Any other game controller keeps its SDL name and gets a generic layout: left stick x/y, right stick
//   on z and rotation z, d-pad on the first hat, buttons A, B, X, Y, LB, RB, LT, RT, left stick, right
//   stick, Start, Back.
// - A joystick without a controller mapping keeps its SDL name and its raw layout: axes in order on x, y,
//   z, rotation x, y, z and the two sliders, hats in order, buttons in order.
//
// Where Linux cannot do what Windows does, the nearest thing is done: foreground
// acquisition does not test the window (the caller reads devices only while its window is active); a
// focus loss of any of our windows marks every acquired device lost, as Windows does for foreground
// devices; a constant force drives both rumble motors at its magnitude through SDL.
#pragma once

#include "platform/win32/types.h"

#include <cstddef>
#include <cstdint>

inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; i++)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}
using REFGUID = const GUID&;

// The devices and the effect type the game asks for by name.
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID GUID_ConstantForce;

// ---- Results ------------------------------------------------------------------------------------------

enum : HRESULT
{
    DI_OK = 0,
    DI_NOEFFECT = 1,
    DIERR_INVALIDPARAM = HRESULT(0x80070057),
    DIERR_NOTINITIALIZED = HRESULT(0x80070015),
    DIERR_DEVICENOTREG = HRESULT(0x80040154),
    DIERR_OBJECTNOTFOUND = HRESULT(0x80070002),
    DIERR_INPUTLOST = HRESULT(0x8007001E),
    DIERR_NOTACQUIRED = HRESULT(0x8007000C),
    DIERR_ACQUIRED = HRESULT(0x800700AA),
    DIERR_UNPLUGGED = HRESULT(0x80040209),
    DIERR_UNSUPPORTED = HRESULT(0x80004001),
    DIERR_NOTEXCLUSIVEACQUIRED = HRESULT(0x80040205),
};
inline constexpr bool DI_FAILED(HRESULT result)
{
    return result < 0;
}

// The version the game asks DirectInput8Create for.
constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

// ---- Device states -----------------------------------------------------------------------------------

// The mouse: deltas since the last read (the wheel in steps of the wheel granularity) and four buttons
// (0x80 while down; 0 left, 1 right, 2 middle, 3 first extra).
struct DIMOUSESTATE
{
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[4];
};
static_assert(sizeof(DIMOUSESTATE) == 16, "the mouse state is a 16-byte image");

// The joystick state image. Axes are in the range set with DIPROP_RANGE (0..65535 by default); a hat is
// its angle in hundredths of degrees clockwise from up, 0xFFFFFFFF when centred; a button is 0x80 while
// down. Controller profiles address its fields by byte offset (see DIJOFS_*).
struct DIJOYSTATE
{
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80, "the joystick state is an 80-byte image");
static_assert(offsetof(DIJOYSTATE, rgdwPOV) == 32 && offsetof(DIJOYSTATE, rgbButtons) == 48,
              "profiles address the joystick state by byte offset");

// A joystick state with nothing pressed: every value 0 and the hats centred (a zero hat reads as pushed up).
inline DIJOYSTATE RestingJoystickState()
{
    DIJOYSTATE state{};
    for (DWORD& pov : state.rgdwPOV)
        pov = 0xFFFFFFFFu;
    return state;
}

enum : DWORD
{
    DIJOFS_X = 0,
    DIJOFS_Y = 4,
    DIJOFS_Z = 8,
    DIJOFS_RX = 12,
    DIJOFS_RY = 16,
    DIJOFS_RZ = 20,
    DIJOFS_SLIDER0 = 24,
    DIJOFS_SLIDER1 = 28,
    DIJOFS_POV0 = 32,
    DIJOFS_BUTTON0 = 48,
    DIMOFS_X = 0,
    DIMOFS_Y = 4,
    DIMOFS_Z = 8,
    DIMOFS_BUTTON0 = 12,
};
// Checked field reads of a joystick state by byte offset: the 32-bit field at a multiple of 4 in 0..44,
// and the button byte at 48..79. Any other offset reads 0.
DWORD DIJoyStateDwordAt(const DIJOYSTATE& state, DWORD offset);
BYTE DIJoyStateButtonAt(const DIJOYSTATE& state, DWORD offset);

// The data formats SetDataFormat takes; opaque beyond their state size.
struct DIDATAFORMAT
{
    DWORD dwDataSize;
    int kind;
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick;

// ---- Scan codes ---------------------------------------------------------------------------------------

// DirectInput key-state indices (the PC set-1 scan codes; extended keys have bit 7 set).
enum : BYTE
{
    DIK_ESCAPE = 0x01,
    DIK_1 = 0x02,
    DIK_0 = 0x0B,
    DIK_MINUS = 0x0C,
    DIK_EQUALS = 0x0D,
    DIK_BACK = 0x0E,
    DIK_TAB = 0x0F,
    DIK_Q = 0x10,
    DIK_W = 0x11,
    DIK_E = 0x12,
    DIK_R = 0x13,
    DIK_T = 0x14,
    DIK_Y = 0x15,
    DIK_I = 0x17,
    DIK_P = 0x19,
    DIK_LBRACKET = 0x1A,
    DIK_RBRACKET = 0x1B,
    DIK_RETURN = 0x1C,
    DIK_LCONTROL = 0x1D,
    DIK_A = 0x1E,
    DIK_S = 0x1F,
    DIK_D = 0x20,
    DIK_F = 0x21,
    DIK_H = 0x23,
    DIK_J = 0x24,
    DIK_SEMICOLON = 0x27,
    DIK_APOSTROPHE = 0x28,
    DIK_GRAVE = 0x29,
    DIK_LSHIFT = 0x2A,
    DIK_BACKSLASH = 0x2B,
    DIK_Z = 0x2C,
    DIK_M = 0x32,
    DIK_COMMA = 0x33,
    DIK_PERIOD = 0x34,
    DIK_SLASH = 0x35,
    DIK_RSHIFT = 0x36,
    DIK_MULTIPLY = 0x37,
    DIK_LMENU = 0x38,
    DIK_SPACE = 0x39,
    DIK_CAPITAL = 0x3A,
    DIK_F1 = 0x3B,
    DIK_F4 = 0x3E,
    DIK_F5 = 0x3F,
    DIK_F9 = 0x43,
    DIK_F10 = 0x44,
    DIK_NUMPAD7 = 0x47,
    DIK_NUMPAD8 = 0x48,
    DIK_NUMPAD9 = 0x49,
    DIK_NUMPAD4 = 0x4B,
    DIK_NUMPAD5 = 0x4C,
    DIK_NUMPAD6 = 0x4D,
    DIK_NUMPAD1 = 0x4F,
    DIK_NUMPAD2 = 0x50,
    DIK_NUMPAD3 = 0x51,
    DIK_NUMPAD0 = 0x52,
    DIK_F11 = 0x57,
    DIK_F12 = 0x58,
    DIK_NUMPADENTER = 0x9C,
    DIK_RCONTROL = 0x9D,
    DIK_DIVIDE = 0xB5,
    DIK_SYSRQ = 0xB7,
    DIK_RMENU = 0xB8,
    DIK_HOME = 0xC7,
    DIK_UP = 0xC8,
    DIK_PRIOR = 0xC9,
    DIK_LEFT = 0xCB,
    DIK_RIGHT = 0xCD,
    DIK_END = 0xCF,
    DIK_DOWN = 0xD0,
    DIK_NEXT = 0xD1,
    DIK_INSERT = 0xD2,
    DIK_DELETE = 0xD3,
};

// The DirectInput scan code of an SDL scancode (a value of SDL_Scancode), 0 for keys without one.
BYTE DIKFromSDLScancode(int scancode);

// ---- Device descriptions ------------------------------------------------------------------------------

enum : DWORD
{
    DI8DEVCLASS_ALL = 0,
    DI8DEVCLASS_GAMECTRL = 4,
    DIEDFL_ALLDEVICES = 0x0,
    DIEDFL_ATTACHEDONLY = 0x1,
    DIEDFL_FORCEFEEDBACK = 0x100,
    DIENUM_STOP = 0,
    DIENUM_CONTINUE = 1,
    DI8DEVTYPE_MOUSE = 0x12,
    DI8DEVTYPE_KEYBOARD = 0x13,
    DI8DEVTYPE_GAMEPAD = 0x15,
};

struct DIDEVICEINSTANCEA
{
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[MAX_PATH];
    char tszProductName[MAX_PATH];
};
using LPCDIDEVICEINSTANCEA = const DIDEVICEINSTANCEA*;
using LPDIENUMDEVICESCALLBACKA = BOOL (*)(LPCDIDEVICEINSTANCEA instance, LPVOID context);

struct DIDEVICEOBJECTINSTANCEA
{
    DWORD dwSize;
    DWORD dwOfs;
    DWORD dwType;
    char tszName[MAX_PATH];
};

// ---- Properties ---------------------------------------------------------------------------------------

enum : DWORD
{
    DIPH_DEVICE = 0,
    DIPH_BYOFFSET = 1,
};
struct DIPROPHEADER
{
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD
{
    DIPROPHEADER diph;
    DWORD dwData;
};
struct DIPROPRANGE
{
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};
// Properties by number: the range of an axis (DIPROPRANGE) and the granularity of an axis (DIPROPDWORD;
// the mouse wheel moves in steps of 120).
enum class DIPROP : int
{
    Granularity = 3,
    Range = 4,
};
constexpr DIPROP DIPROP_GRANULARITY = DIPROP::Granularity;
constexpr DIPROP DIPROP_RANGE = DIPROP::Range;

// ---- Cooperative levels and force feedback ------------------------------------------------------------

enum : DWORD
{
    DISCL_EXCLUSIVE = 0x1,
    DISCL_NONEXCLUSIVE = 0x2,
    DISCL_FOREGROUND = 0x4,
    DISCL_BACKGROUND = 0x8,

    DIEFF_OBJECTOFFSETS = 0x2,
    DIEFF_CARTESIAN = 0x10,
    DIEB_NOTRIGGER = 0xFFFFFFFF,
    DI_FFNOMINALMAX = 10000,
    INFINITE = 0xFFFFFFFF,

    DISFFC_RESET = 0x1,
    DISFFC_STOPALL = 0x2,
    DISFFC_SETACTUATORSON = 0x10,
    DISFFC_SETACTUATORSOFF = 0x20,
};

struct DICONSTANTFORCE
{
    LONG lMagnitude;
};
struct DIEFFECT
{
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDuration;
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    DWORD* rgdwAxes;
    LONG* rglDirection;
    void* lpEnvelope;
    DWORD cbTypeSpecificParams;
    void* lpvTypeSpecificParams;
    DWORD dwStartDelay;
};

// ---- Objects ------------------------------------------------------------------------------------------

class DirectInputDevice;
class IDirectInputDevice8A;

// A force-feedback effect on one controller. Starting it drives both motors at the effect's strength
// (magnitude × gain) until it is stopped, the device is unacquired or released, or it loses its input.
// Release it before its device.
class IDirectInputEffect
{
public:
    // Needs the device acquired exclusively (DIERR_NOTEXCLUSIVEACQUIRED otherwise), as force feedback
    // does on Windows. Iterations and flags are not used.
    HRESULT Start(DWORD iterations, DWORD flags);
    HRESULT Stop();
    ULONG Release();

private:
    friend class IDirectInputDevice8A;
    explicit IDirectInputEffect(IDirectInputDevice8A* device, uint16_t strength);
    IDirectInputDevice8A* m_pDevice;
    uint16_t m_nStrength;
};

// One device: the system keyboard, the system mouse or a game controller.
class IDirectInputDevice8A
{
public:
    HRESULT SetDataFormat(const DIDATAFORMAT* format);
    // Exclusive use matters only to force feedback; the window is kept and not otherwise used.
    HRESULT SetCooperativeLevel(HWND window, DWORD flags);
    // Fails with DIERR_UNPLUGGED for a controller that is gone and has not come back.
    HRESULT Acquire();
    HRESULT Unacquire();
    // Brings controllers up to date with SDL; DI_NOEFFECT for the keyboard and the mouse.
    HRESULT Poll();
    // Copies the state (keyboard 256 bytes, mouse DIMOUSESTATE, controller DIJOYSTATE); the size must be
    // the data format's. DIERR_NOTACQUIRED before Acquire, DIERR_INPUTLOST once the device lost its input
    // (focus loss, a controller unplugged); the mouse deltas restart from 0 at each read.
    HRESULT GetDeviceState(DWORD size, LPVOID data);
    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info);
    // The object at a byte offset of the device state (how = DIPH_BYOFFSET); DIERR_OBJECTNOTFOUND when
    // the device lacks it.
    HRESULT GetObjectInfo(DIDEVICEOBJECTINSTANCEA* info, DWORD object, DWORD how);
    HRESULT GetProperty(DIPROP property, DIPROPHEADER* header);
    HRESULT SetProperty(DIPROP property, const DIPROPHEADER* header);
    // Only constant forces, and only on controllers that can rumble.
    HRESULT CreateEffect(REFGUID type, const DIEFFECT* effect, IDirectInputEffect** out, void* outer);
    HRESULT SendForceFeedbackCommand(DWORD command);
    ULONG Release();

    ~IDirectInputDevice8A();
    IDirectInputDevice8A(const IDirectInputDevice8A&) = delete;
    IDirectInputDevice8A& operator=(const IDirectInputDevice8A&) = delete;

private:
    friend class IDirectInput8A;
    friend class IDirectInputEffect;
    explicit IDirectInputDevice8A(DirectInputDevice* impl);
    DirectInputDevice* m_pImpl;
};

// The DirectInput object: enumerates controllers and creates devices.
class IDirectInput8A
{
public:
    // Keyboard, mouse, or a controller by the instance GUID of its enumeration.
    HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8A** device, void* outer);
    // Game controllers (class DI8DEVCLASS_GAMECTRL or DI8DEVCLASS_ALL), in SDL's order; with
    // DIEDFL_FORCEFEEDBACK only those that can rumble.
    HRESULT EnumDevices(DWORD deviceClass, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags);
    ULONG Release();

    IDirectInput8A(const IDirectInput8A&) = delete;
    IDirectInput8A& operator=(const IDirectInput8A&) = delete;

private:
    friend HRESULT DirectInput8Create(HINSTANCE, DWORD, REFGUID, void**, void*);
    IDirectInput8A();
    ~IDirectInput8A();
};

// The interface id DirectInput8Create is asked for.
extern const GUID IID_IDirectInput8A;

// Starts SDL's event and controller subsystems for as long as a DirectInput object lives.
// DIERR_DEVICENOTREG when SDL cannot start them.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFGUID iid, void** out, void* outer);

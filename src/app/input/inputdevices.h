// The device side of the input layer: the virtual pad's state, the four controller ports, and the
// DirectInput devices behind them (system keyboard, system mouse, at most one game controller) with
// their per-frame polling and the controller's rumble.
//
// CXbInput (app/input/xbinput.h) embeds one CInputDevices. The devices answer raw states only: 256 key
// states, the mouse deltas and buttons, the joystick state image, the controller's product and object
// names. Turning them into pad states is the device mapping's work; turning pad states into logical
// controls is CXbInput's.
#pragma once

#include "platform/dinput/dinput.h"
#include "platform/win32/types.h"

#include <cstdint>

constexpr int kPadControlCount = 44;
constexpr int kPadPortCount = 4;
constexpr int kControllerObjectCount = 44;
constexpr int kControllerObjectNameSize = 260;

// Bits of CXbPadState::buttons. Bits 8..29 are the extra buttons (device controls 20..26 and 29..43).
enum : uint32_t
{
    kPadDpadUp = 1u << 0,
    kPadDpadDown = 1u << 1,
    kPadDpadLeft = 1u << 2,
    kPadDpadRight = 1u << 3,
    kPadStart = 1u << 4,
    kPadBack = 1u << 5,
    kPadLeftStickClick = 1u << 6,
    kPadRightStickClick = 1u << 7,
};

// Indices of CXbPadState::analog.
enum EPadAnalog
{
    kPadA = 0,
    kPadB = 1,
    kPadX = 2,
    kPadY = 3,
    kPadBlack = 4,
    kPadWhite = 5,
    kPadLeftTrigger = 6,
    kPadRightTrigger = 7,
};

// One frame of the virtual console pad. Sticks are signed 16-bit with up and right positive; analog
// buttons and triggers are pressures 0..255 (a press writes 255).
struct CXbPadState
{
    uint32_t buttons;
    uint8_t analog[8];
    int16_t leftStickX;
    int16_t leftStickY;
    int16_t rightStickX;
    int16_t rightStickY;
    int16_t wheel;
};

// The value of device control 0..43 in a pad state: 0/1 for the d-pad and the digital buttons, 0..255
// for the analog buttons and triggers, the signed axis for 16..19, the wheel's positive part for 27 and
// its negative part for 28. Any other code gives 0.
int GetPadControlValue(const CXbPadState& pad, int control);

// One controller port: its pad states, the devices it reads, the controller's object names, the stick
// dead zones and the rumble timing of its two motors.
struct CInputPort
{
    CXbPadState current;
    CXbPadState previous;
    // By object index: the joystick state's offsets 0, 4, .. 44, then its 32 buttons; "-" when the
    // controller lacks the object.
    char objectNames[kControllerObjectCount][kControllerObjectNameSize];
    IDirectInputDevice8A* keyboard;
    IDirectInputDevice8A* mouse;
    IDirectInputDevice8A* controller;
    const DIMOUSESTATE* mouseState;
    const DIJOYSTATE* controllerState;
    // Left x, left y, right x, right y; 0.6 after a reset.
    float deadZone[4];
    // Per motor (1 = index 0): the speed it was last started at, 0 while it is idle.
    uint16_t rumbleSpeed[2];
};

// The devices of the input layer and the four ports they are handed to. Port 0 holds the keyboard, the
// mouse and the first controller; a second controller is opened on a port of its own only while a
// two-player mission asks for it.
class CInputDevices
{
public:
    CInputDevices();
    // Closes whatever Open left open.
    ~CInputDevices();
    CInputDevices(const CInputDevices&) = delete;
    CInputDevices& operator=(const CInputDevices&) = delete;

    // Creates the DirectInput object, the keyboard, the mouse and the first controller (one that can
    // rumble, else any), resets every port and opens port 0. A device that cannot be made stays null;
    // a missing controller leaves keyboard-and-mouse play.
    void Open();
    // Stops rumble on every open port (`useXInput` as for the rumble calls), then releases the effect,
    // the devices and the DirectInput object.
    void Close(bool useXInput);

    // Once a frame: reads the keyboard and the mouse (their previous states kept) and the controller, only
    // while `windowActive`; lost devices are re-acquired for `window`. A controller that cannot be read is
    // taken off port 0 until it can be read again. Without a controller, or with one that could not be read,
    // a controller plugged in since the last poll is taken onto port 0 (as Open would have); true when
    // that happened.
    bool Poll(bool windowActive, HWND window);

    // Rumble of one motor (1 left, 2 right) at strength 0..1 until the next poll; requests at 10000 of
    // 65535 or weaker are ignored. Through the XInput user of the port's number when `useXInput`, else
    // through the first controller's force effect (the second player's pad has none).
    void StartRumble(int port, int motor, float strength, bool useXInput);
    // Once a poll for the active port: stops the motors. A caller keeps a motor running by asking again
    // every frame, and ends its rumble by no longer asking.
    void UpdateRumble(int port, bool useXInput);
    // Stops both motors of the port (the poll after a request, a caller ending its rumble, closing).
    void StopRumble(int port, bool useXInput);

    // The second player's pad: the first attached controller other than port 0's, opened alone (no keyboard,
    // no mouse) on `port` 1..3. False when no such controller is attached, the port is invalid or already
    // open; an earlier second controller is closed first.
    bool OpenSecondControllerPort(int port);
    // Stops its rumble, releases it and closes its port; nothing when none is open.
    void CloseSecondControllerPort(bool useXInput);
    // The port the second controller is open on, -1 none.
    int GetSecondControllerPort() const { return m_nSecondPort; }
    const char* GetSecondProductName() const { return m_SecondControllerInstance.tszProductName; }

    bool IsPortOpen(int port) const;
    int GetConnectedCount() const { return m_nConnectedCount; }
    uint32_t GetConnectedMask() const { return m_nConnectedMask; }
    // Null for a port outside 0..3.
    CInputPort* GetPort(int port);
    const CInputPort* GetPort(int port) const;

    // The key states (256 DirectInput scan-code bytes, 0x80 while down), now and at the previous poll.
    const BYTE* GetKeyboardState() const { return m_aKeyboardState; }
    const BYTE* GetPreviousKeyboardState() const { return m_aPreviousKeyboardState; }
    const DIMOUSESTATE& GetMouseState() const { return m_MouseState; }
    const DIMOUSESTATE& GetPreviousMouseState() const { return m_PreviousMouseState; }
    const DIJOYSTATE& GetControllerState() const { return m_ControllerState; }
    // The controller's product name as reported (empty without a controller).
    const char* GetProductName() const { return m_ControllerInstance.tszProductName; }
    bool HasController() const { return m_bControllerFound != 0; }
    // Mouse wheel steps per notch (1 when the mouse does not say).
    DWORD GetWheelGranularity() const { return m_nWheelGranularity; }

private:
    void ResetPort(int port);
    void OpenPort0();
    // A port's controller object names read from `controller` ("-" for each one it lacks, all without one).
    static void ReadObjectNames(CInputPort& port, IDirectInputDevice8A* controller);
    // A controller device in the joystick format with the axis range -32767..32767; null on failure.
    IDirectInputDevice8A* CreateControllerDevice(const DIDEVICEINSTANCEA& instance);
    // Reads a controller's state into `state` (resting when unread) and points the port at it while read.
    void PollController(IDirectInputDevice8A* controller, DIJOYSTATE& state, CInputPort& port, bool windowActive,
                        HWND window);
    // Port 0's controller, its state buffer and its object names from the current controller.
    void AttachControllerToPort0();
    // When the number of attached controllers changed since the last look: drops the held controller and
    // creates one (one that can rumble, else any); true when one was made.
    bool LookForNewController();
    // Stops, releases and forgets the controller and its force effect.
    void ReleaseController();
    bool CreateController(bool forceFeedback);
    // Reads one device's state, re-acquiring it once when it lost its input; false when it stays unread.
    static bool ReadDevice(IDirectInputDevice8A* device, HWND window, DWORD cooperativeFlags, DWORD size,
                           void* state);
    void SetXInputSpeeds(int port, uint16_t left, uint16_t right);

    BYTE m_aKeyboardState[256] = {};
    BYTE m_aPreviousKeyboardState[256] = {};
    DIMOUSESTATE m_PreviousMouseState = {};
    DIMOUSESTATE m_MouseState = {};
    DIDEVICEINSTANCEA m_ControllerInstance = {};
    IDirectInputEffect* m_pEffect = nullptr;
    DIJOYSTATE m_ControllerState = {};
    int32_t m_bControllerFound = 0;
    IDirectInput8A* m_pDirectInput = nullptr;
    IDirectInputDevice8A* m_pKeyboard = nullptr;
    IDirectInputDevice8A* m_pMouse = nullptr;
    IDirectInputDevice8A* m_pController = nullptr;
    CInputPort m_aPorts[kPadPortCount];
    int m_nConnectedCount = 0;
    uint32_t m_nConnectedMask = 0;
    DWORD m_nWheelGranularity = 1;
    // Attached controllers at the last look for a new one (-1 before any since a controller was made).
    int m_nAttachedControllers = -1;
    // The second player's controller and the port it is open on (-1 none).
    IDirectInputDevice8A* m_pSecondController = nullptr;
    DIJOYSTATE m_SecondControllerState = {};
    DIDEVICEINSTANCEA m_SecondControllerInstance = {};
    int m_nSecondPort = -1;
};

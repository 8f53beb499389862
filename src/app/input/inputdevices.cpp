/*
 * Owns the DirectInput keyboard, mouse and up to two game controllers and offers them through
 * numbered ports that point at state kept in this object. Open creates the devices and fills port
 * 0, Poll refreshes the states and reacquires lost devices, and Close releases everything. A
 * controller whose read fails is taken off its port, and for port 0 that makes the next Poll look
 * for a new one. Rumble is recorded per port and sent through XInput or through the first
 * controller's force effect. GetPadControlValue stands apart and reads one numbered control from a
 * pad snapshot.
 */
#include "app/input/inputdevices.h"

#include "base/d3dlog.h"
#include "platform/crt/crt.h"
#include "platform/win32/window.h"
#include "platform/xinput/xinput.h"

#include <cstdio>
#include <cstring>

namespace
{

// Requests this weak or weaker (strength × 65535) do not rumble.
constexpr int kWeakestRumble = 10000;
constexpr float kDefaultDeadZone = 0.6f;

// Gives 0 or 1, so button controls read as plain flags; the bit has to be 0 to 31.
int Bit(uint32_t buttons, int bit)
{
    return int((buttons >> bit) & 1u);
}

// The joystick-state offset of controller object 0..43.
DWORD ObjectOffset(int index)
{
    // The first twelve objects are four-byte values and the buttons after them one byte each.
    // Index 11 gives offset 44, index 12 the first button at 48 and index 43 the last at 79.
    return index < 12 ? DWORD(index * 4) : DWORD(DIJOFS_BUTTON0 + (index - 12));
}

BOOL PickFirstController(LPCDIDEVICEINSTANCEA instance, LPVOID context)
{
    *static_cast<DIDEVICEINSTANCEA*>(context) = *instance;
    // One match is enough. If the callback never runs, the caller's zeroed structure keeps dwSize
    // at 0, which is how CreateController sees that nothing was found.
    return DIENUM_STOP;
}

// The first attached controller that is not the one `exclude` names (any when it is null).
struct SecondControllerSearch
{
    const GUID* exclude = nullptr;
    DIDEVICEINSTANCEA found = {};
};

BOOL PickOtherController(LPCDIDEVICEINSTANCEA instance, LPVOID context)
{
    auto* search = static_cast<SecondControllerSearch*>(context);
    // Skipping the excluded device leaves found zeroed, so a search that meets no other controller
    // ends with dwSize 0.
    if (search->exclude && instance->guidInstance == *search->exclude)
        return DIENUM_CONTINUE;
    search->found = *instance;
    return DIENUM_STOP;
}

// Never stops the enumeration, so the caller's counter, started at 0, ends as the number of
// attached controllers.
BOOL CountController(LPCDIDEVICEINSTANCEA, LPVOID context)
{
    ++*static_cast<int*>(context);
    return DIENUM_CONTINUE;
}

} // namespace

// The control numbers do not follow the bit order, so ranges with a constant offset are handled
// first and the rest one by one. An unknown number reads as 0, the same as a control at rest.
int GetPadControlValue(const CXbPadState& pad, int control)
{
    if (control >= 0 && control <= 3)
        return Bit(pad.buttons, control);
    // Controls 4-9 are analog entries 0-5 and return their raw value, not a flag.
    if (control >= 4 && control <= 9)
        return pad.analog[control - 4];
    // Control 29 is bit 15 and control 43 is bit 29.
    if (control >= 29 && control <= 43)
        return Bit(pad.buttons, control - 14);
    // Control 20 is bit 8 and control 26 is bit 14, just below the range above.
    if (control >= 20 && control <= 26)
        return Bit(pad.buttons, control - 12);
    switch (control)
    {
    case 10:
        return Bit(pad.buttons, 4);
    case 11:
        return Bit(pad.buttons, 5);
    case 12:
        return pad.analog[kPadLeftTrigger];
    case 13:
        return pad.analog[kPadRightTrigger];
    // Controls 14 and 15 take bits 7 and 6, in the reverse order of their numbers.
    case 14:
        return Bit(pad.buttons, 7);
    case 15:
        return Bit(pad.buttons, 6);
    case 16:
        return pad.leftStickX;
    case 17:
        return pad.leftStickY;
    case 18:
        return pad.rightStickX;
    case 19:
        return pad.rightStickY;
    case 27:
        // The wheel is split by direction into two controls. At -3, control 27 reads 0 and control
        // 28 reads -3, so the second one keeps its negative sign.
        return pad.wheel > 0 ? pad.wheel : 0;
    case 28:
        return pad.wheel < 0 ? pad.wheel : 0;
    default:
        return 0;
    }
}

CInputDevices::CInputDevices()
{
    for (int port = 0; port < kPadPortCount; port++)
        ResetPort(port);
}

CInputDevices::~CInputDevices()
{
    // After an earlier Close the pointers are null and the mask is empty, so this finds nothing
    // left to release. Passing false keeps XInput out of destruction.
    Close(false);
}

// Drops the port's device pointers without releasing them; the devices belong to the members of
// CInputDevices. The index is not checked here, so callers pass one below kPadPortCount.
void CInputDevices::ResetPort(int port)
{
    CInputPort& p = m_aPorts[port];
    std::memset(&p, 0, sizeof(p));
    // The clear has just set the zones to 0, so the default has to be written after it.
    for (float& zone : p.deadZone)
        zone = kDefaultDeadZone;
}

bool CInputDevices::IsPortOpen(int port) const
{
    // The range test comes first so that the shift only sees a valid port number.
    return port >= 0 && port < kPadPortCount && (m_nConnectedMask & (1u << port)) != 0;
}

CInputPort* CInputDevices::GetPort(int port)
{
    return port >= 0 && port < kPadPortCount ? &m_aPorts[port] : nullptr;
}

const CInputPort* CInputDevices::GetPort(int port) const
{
    return port >= 0 && port < kPadPortCount ? &m_aPorts[port] : nullptr;
}

// Returns a device whose reference the caller owns, or null. It is not acquired yet; ReadDevice
// does that at the first read.
IDirectInputDevice8A* CInputDevices::CreateControllerDevice(const DIDEVICEINSTANCEA& instance)
{
    IDirectInputDevice8A* device = nullptr;
    if (DI_FAILED(m_pDirectInput->CreateDevice(instance.guidInstance, &device, nullptr)))
        return nullptr;
    // The device already exists at this point, so a refused format has to release it before giving
    // up.
    if (DI_FAILED(device->SetDataFormat(&c_dfDIJoystick)))
    {
        device->Release();
        return nullptr;
    }
    DIPROPRANGE range{};
    // Addressing the whole device applies the range to all its axes at once. The symmetrical
    // limits put the centre at 0.
    range.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
    range.lMin = -32767;
    range.lMax = 32767;
    device->SetProperty(DIPROP_RANGE, &range.diph);
    return device;
}

bool CInputDevices::CreateController(bool forceFeedback)
{
    DIDEVICEINSTANCEA instance{};
    const DWORD flags = DWORD(DIEDFL_ATTACHEDONLY) | (forceFeedback ? DWORD(DIEDFL_FORCEFEEDBACK) : 0u);
    // Enumerating without a match still succeeds, so the size left at 0 is the sign that no
    // controller is attached.
    if (DI_FAILED(m_pDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, PickFirstController, &instance, flags)) ||
        instance.dwSize == 0)
        return false;
    IDirectInputDevice8A* device = CreateControllerDevice(instance);
    if (!device)
        return false;

    if (forceFeedback)
    {
        DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
        LONG directions[2] = {0, 0};
        DICONSTANTFORCE force{DI_FFNOMINALMAX};
        DIEFFECT effect{};
        effect.dwSize = sizeof(effect);
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        // The effect has no end of its own: once started it runs until Stop is called, which is
        // why UpdateRumble has to end it.
        effect.dwDuration = INFINITE;
        effect.dwGain = DI_FFNOMINALMAX;
        effect.dwTriggerButton = DIEB_NOTRIGGER;
        effect.cAxes = 2;
        effect.rgdwAxes = axes;
        effect.rglDirection = directions;
        effect.cbTypeSpecificParams = sizeof(force);
        effect.lpvTypeSpecificParams = &force;
        // A controller whose effect cannot be created is still kept, only without rumble; the
        // rumble code tests m_pEffect for that.
        if (DI_FAILED(device->CreateEffect(GUID_ConstantForce, &effect, &m_pEffect, nullptr)))
            m_pEffect = nullptr;
        // Not yet acquired exclusively, so these do nothing until the first poll acquires the device.
        device->SendForceFeedbackCommand(DISFFC_RESET);
        device->SendForceFeedbackCommand(DISFFC_SETACTUATORSON);
        if (m_pEffect)
            m_pEffect->Start(1, 0);
    }
    // The members take over the reference without releasing an earlier one, so
    // LookForNewController calls ReleaseController first.
    m_pController = device;
    m_ControllerInstance = instance;
    m_bControllerFound = 1;
    // Counted afresh once this controller can no longer be read.
    m_nAttachedControllers = -1;
    return true;
}

// Keyboard, mouse and controller are each optional: a failure leaves that pointer null and the
// others are still tried. The pointers are overwritten without a release, so an open object needs
// Close before it is opened again.
void CInputDevices::Open()
{
    void* object = nullptr;
    if (DI_FAILED(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                     &object, nullptr)))
        object = nullptr;
    m_pDirectInput = static_cast<IDirectInput8A*>(object);

    if (m_pDirectInput)
    {
        if (DI_FAILED(m_pDirectInput->CreateDevice(GUID_SysKeyboard, &m_pKeyboard, nullptr)) ||
            DI_FAILED(m_pKeyboard->SetDataFormat(&c_dfDIKeyboard)))
        {
            // The failure may come from the data format after the device was created, so the
            // pointer can be set here.
            if (m_pKeyboard)
                m_pKeyboard->Release();
            m_pKeyboard = nullptr;
        }
        if (DI_FAILED(m_pDirectInput->CreateDevice(GUID_SysMouse, &m_pMouse, nullptr)) ||
            DI_FAILED(m_pMouse->SetDataFormat(&c_dfDIMouse)))
        {
            if (m_pMouse)
                m_pMouse->Release();
            m_pMouse = nullptr;
        }
        // Stays 1 if there is no mouse, the property cannot be read or it reports 0, so the value
        // is never 0.
        m_nWheelGranularity = 1;
        if (m_pMouse)
        {
            DIPROPDWORD granularity{};
            granularity.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), DIMOFS_Z, DIPH_BYOFFSET};
            if (!DI_FAILED(m_pMouse->GetProperty(DIPROP_GRANULARITY, &granularity.diph)) &&
                granularity.dwData != 0)
                m_nWheelGranularity = granularity.dwData;
        }
        // The first try accepts only controllers with force feedback, so one that can rumble is
        // preferred; the second takes any attached controller.
        if (!CreateController(true))
            CreateController(false);
    }

    for (int port = 0; port < kPadPortCount; port++)
        ResetPort(port);
    m_nConnectedCount = 0;
    m_nConnectedMask = 0;
    // Needs the reset above, which would otherwise wipe the pointers it fills in. Port 0 is opened
    // even when DirectInput failed, and then has null devices.
    OpenPort0();
}

void CInputDevices::OpenPort0()
{
    CInputPort& port = m_aPorts[0];
    port.keyboard = m_pKeyboard;
    port.mouse = m_pMouse;
    port.mouseState = &m_MouseState;
    AttachControllerToPort0();
    m_nConnectedMask |= 1u;
    m_nConnectedCount++;
}

// Fills every name, with "-" for objects the controller lacks or when there is no controller.
// Longer names are cut to the buffer size.
void CInputDevices::ReadObjectNames(CInputPort& port, IDirectInputDevice8A* controller)
{
    for (int index = 0; index < kControllerObjectCount; index++)
    {
        DIDEVICEOBJECTINSTANCEA object{};
        // DirectInput requires the size to be set before the call.
        object.dwSize = sizeof(object);
        if (controller && !DI_FAILED(controller->GetObjectInfo(&object, ObjectOffset(index), DIPH_BYOFFSET)))
            std::snprintf(port.objectNames[index], kControllerObjectNameSize, "%s", object.tszName);
        else
            std::snprintf(port.objectNames[index], kControllerObjectNameSize, "-");
    }
}

// Shared by Open and by Poll when a pad arrives. The state pointer is null exactly when the
// controller is, so either one can be tested.
void CInputDevices::AttachControllerToPort0()
{
    CInputPort& port = m_aPorts[0];
    port.controller = m_pController;
    port.controllerState = m_pController ? &m_ControllerState : nullptr;
    ReadObjectNames(port, m_pController);
}

bool CInputDevices::OpenSecondControllerPort(int port)
{
    // Port 0 is refused, as is a port that is already open, except the second controller's own,
    // which may be opened again.
    if (!m_pDirectInput || port < 1 || port >= kPadPortCount || (IsPortOpen(port) && port != m_nSecondPort))
        return false;
    // The old second controller goes before the search, so a failure further down leaves none
    // open.
    CloseSecondControllerPort(false);
    SecondControllerSearch search;
    search.exclude = m_pController ? &m_ControllerInstance.guidInstance : nullptr;
    if (DI_FAILED(m_pDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, PickOtherController, &search,
                                              DWORD(DIEDFL_ATTACHEDONLY))) ||
        search.found.dwSize == 0)
        return false;
    IDirectInputDevice8A* device = CreateControllerDevice(search.found);
    if (!device)
        return false;
    m_pSecondController = device;
    m_SecondControllerInstance = search.found;
    // Gives readers of the port a state at rest until the first Poll fills it.
    m_SecondControllerState = RestingJoystickState();
    m_nSecondPort = port;
    // Has to come before the pointers are filled in, since it clears the whole port.
    ResetPort(port);
    CInputPort& p = m_aPorts[port];
    p.controller = device;
    p.controllerState = &m_SecondControllerState;
    ReadObjectNames(p, device);
    m_nConnectedMask |= 1u << port;
    m_nConnectedCount++;
    return true;
}

void CInputDevices::CloseSecondControllerPort(bool useXInput)
{
    if (m_nSecondPort < 0)
        return;
    // Runs while the port still holds its controller; the reset below would leave nothing to
    // compare or stop.
    StopRumble(m_nSecondPort, useXInput);
    if (m_pSecondController)
    {
        m_pSecondController->Unacquire();
        m_pSecondController->Release();
    }
    m_pSecondController = nullptr;
    m_SecondControllerInstance = {};
    // The port number is still needed here and for the mask, so m_nSecondPort is cleared last.
    // Closing port 1 turns a mask of 3 into 1.
    ResetPort(m_nSecondPort);
    m_nConnectedMask &= ~(1u << m_nSecondPort);
    m_nConnectedCount--;
    m_nSecondPort = -1;
}

bool CInputDevices::LookForNewController()
{
    int attached = 0;
    if (DI_FAILED(m_pDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, CountController, &attached,
                                              DWORD(DIEDFL_ATTACHEDONLY))))
        return false;
    // A new controller is tried only when the count changes, so one that cannot be created is not
    // tried again on each poll. From -1 any count is a change: a first search finding 0 stores it
    // and returns false, and a pad plugged in later makes it 1 and is tried.
    const bool changed = attached != m_nAttachedControllers;
    m_nAttachedControllers = attached;
    if (!changed || attached == 0)
        return false;
    // Frees the unreadable controller before CreateController overwrites its pointers.
    ReleaseController();
    return CreateController(true) || CreateController(false);
}

// Takes the controller off port 0 but leaves the port open, so Poll can attach a successor. The
// attached count is kept, because LookForNewController has just stored it for its next comparison.
void CInputDevices::ReleaseController()
{
    if (m_pEffect)
    {
        m_pEffect->Stop();
        m_pEffect->Release();
    }
    m_pEffect = nullptr;
    if (m_pController)
    {
        m_pController->Unacquire();
        m_pController->Release();
    }
    m_pController = nullptr;
    m_bControllerFound = 0;
    m_aPorts[0].controller = nullptr;
    m_aPorts[0].controllerState = nullptr;
}

void CInputDevices::Close(bool useXInput)
{
    // The order matters: rumble is stopped while the ports still name their controllers, the
    // effect is released before its device, and DirectInput goes last. The mask is cleared at the
    // end because IsPortOpen reads it in the loop below.
    CloseSecondControllerPort(useXInput);
    for (int port = 0; port < kPadPortCount; port++)
        if (IsPortOpen(port))
            StopRumble(port, useXInput);
    if (m_pEffect)
        m_pEffect->Release();
    m_pEffect = nullptr;
    // Walks the addresses of the members so that each pointer can also be set to null.
    for (IDirectInputDevice8A** device : {&m_pKeyboard, &m_pMouse, &m_pController})
    {
        if (*device)
        {
            (*device)->Unacquire();
            (*device)->Release();
        }
        *device = nullptr;
    }
    if (m_pDirectInput)
        m_pDirectInput->Release();
    m_pDirectInput = nullptr;
    m_bControllerFound = 0;
    m_nAttachedControllers = -1;
    for (int port = 0; port < kPadPortCount; port++)
        ResetPort(port);
    m_nConnectedCount = 0;
    m_nConnectedMask = 0;
}

bool CInputDevices::ReadDevice(IDirectInputDevice8A* device, HWND window, DWORD cooperativeFlags, DWORD size,
                               void* state)
{
    HRESULT result = device->GetDeviceState(size, state);
    // Nothing acquires a device earlier, so the first read of each one comes through here, as does
    // a read after the window lost it. The cooperative level must be set while the device is not
    // acquired, hence before Acquire. There is one retry; after that the caller clears its state.
    if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED)
    {
        device->SetCooperativeLevel(window, cooperativeFlags);
        if (DI_FAILED(device->Acquire()))
            return false;
        device->Poll();
        result = device->GetDeviceState(size, state);
    }
    return !DI_FAILED(result);
}

bool CInputDevices::Poll(bool windowActive, HWND window)
{
    // A pad plugged in during play joins port 0 (a player expects to pick it up and play), also in place of
    // one that was unplugged.
    bool arrived = false;
    // The port's pointer is null after a failed read even while the device is still held, so both
    // are tested.
    const bool unread = m_pController == nullptr || m_aPorts[0].controller == nullptr;
    if (unread && m_pDirectInput && IsPortOpen(0) && LookForNewController())
    {
        // Done before the controllers are polled below, so a new pad is read in this same call.
        AttachControllerToPort0();
        arrived = true;
    }
    if (m_pKeyboard)
    {
        m_pKeyboard->Poll();
        // The old state is saved before the clear, so the two arrays can be compared to find
        // changes. With the window inactive nothing is read and the keys count as released.
        std::memcpy(m_aPreviousKeyboardState, m_aKeyboardState, sizeof(m_aKeyboardState));
        std::memset(m_aKeyboardState, 0, sizeof(m_aKeyboardState));
        if (windowActive && !ReadDevice(m_pKeyboard, window, DISCL_EXCLUSIVE | DISCL_FOREGROUND,
                                        sizeof(m_aKeyboardState), m_aKeyboardState))
            std::memset(m_aKeyboardState, 0, sizeof(m_aKeyboardState));
    }
    if (m_pMouse)
    {
        m_pMouse->Poll();
        // Saved and cleared like the keyboard, so an inactive window leaves no movement or buttons
        // behind.
        m_PreviousMouseState = m_MouseState;
        m_MouseState = {};
        if (windowActive && !ReadDevice(m_pMouse, window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND,
                                        sizeof(m_MouseState), &m_MouseState))
            m_MouseState = {};
    }
    if (m_pController)
        PollController(m_pController, m_ControllerState, m_aPorts[0], windowActive, window);
    if (m_pSecondController && m_nSecondPort >= 0)
        PollController(m_pSecondController, m_SecondControllerState, m_aPorts[m_nSecondPort], windowActive, window);
    return arrived;
}

void CInputDevices::PollController(IDirectInputDevice8A* controller, DIJOYSTATE& state, CInputPort& port,
                                   bool windowActive, HWND window)
{
    controller->Poll();
    state = RestingJoystickState();
    // Returns with the port's pointers untouched, so losing the focus does not look like an
    // unplugged pad and starts no search in Poll.
    if (!windowActive)
        return;
    // Reads into a local so that a failed read cannot spoil the resting state set above.
    DIJOYSTATE read{};
    const bool ok = ReadDevice(controller, window, DISCL_EXCLUSIVE | DISCL_FOREGROUND, sizeof(read), &read);
    if (ok)
        state = read;
    // On failure the port loses its controller while the device itself is kept. It is polled again
    // next time, and a read that works puts both pointers back.
    port.controller = ok ? controller : nullptr;
    port.controllerState = ok ? &state : nullptr;
}

void CInputDevices::SetXInputSpeeds(int port, uint16_t left, uint16_t right)
{
    // Port n's pad is XInput user n: the first player's pad is user 0, the second player's user 1.
    XINPUT_VIBRATION vibration{left, right};
    XInputSetState(DWORD(port), &vibration);
}

void CInputDevices::StartRumble(int port, int motor, float strength, bool useXInput)
{
    CInputPort* p = GetPort(port);
    if (!p || motor < 1 || motor > 2)
        return;
    // The strength has to lie within 0 to 1, where 1.0 gives 65535, the largest 16-bit speed. A
    // strength of 0.15 gives about 9830 and is dropped, while 0.16 gives about 10485 and passes.
    const uint16_t speed = uint16_t(crt::FloatToInt(strength * 65535.0f));
    if (speed <= kWeakestRumble)
        return;
    if (useXInput)
    {
        // One XInput call sets both motors, so a request for one motor sets the other to 0 and
        // replaces an earlier request for it.
        p->rumbleSpeed[0] = motor == 1 ? speed : 0;
        p->rumbleSpeed[1] = motor == 2 ? speed : 0;
        SetXInputSpeeds(port, p->rumbleSpeed[0], p->rumbleSpeed[1]);
        return;
    }
    p->rumbleSpeed[motor - 1] = speed;
    // Only the first controller has an effect. A request for a port with another controller
    // records its speed and starts nothing.
    if (m_pEffect && p->controller == m_pController && p->controller)
    {
        // The effect's own magnitude drives the pad; the strength only decides whether it runs.
        if (DI_FAILED(m_pEffect->Start(1, 0)))
            D3DLogPrintf("Rumble could not be started!\n");
    }
}

void CInputDevices::UpdateRumble(int port, bool useXInput)
{
    // A request lasts until the next poll, whatever duration it named: the rumble manager asks every
    // frame for ten minutes and ends its rumble by no longer asking (its last, zero-strength request is
    // too weak to count).
    const CInputPort* p = GetPort(port);
    // StopRumble clears both speeds, so the next call does nothing unless StartRumble was called
    // in between.
    if (p && (p->rumbleSpeed[0] != 0 || p->rumbleSpeed[1] != 0))
        StopRumble(port, useXInput);
}

void CInputDevices::StopRumble(int port, bool useXInput)
{
    CInputPort* p = GetPort(port);
    if (!p)
        return;
    // Cleared on both paths, even if no motor is reached, so UpdateRumble sees no request left.
    p->rumbleSpeed[0] = 0;
    p->rumbleSpeed[1] = 0;
    if (useXInput)
        SetXInputSpeeds(port, 0, 0);
    else if (m_pEffect && p->controller && p->controller == m_pController)
        m_pEffect->Stop();
}

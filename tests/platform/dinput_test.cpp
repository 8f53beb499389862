// The DirectInput stand-in: keyboard and mouse from SDL events, controllers from SDL virtual joysticks,
// acquisition and loss, object names, ranges and the constant-force effect.
#include "platform/dinput/dinput.h"

#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

namespace
{

using vesktest::RumbleLog;

// Gives each test its own DirectInput object on top of a running SDL. Tests feed input by pushing
// SDL events or by setting values on virtual joysticks, then read it back through the device
// interface, so no window or hardware is needed.
class DirectInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Lets joystick input through while no window of the program has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        // Our own reference keeps virtual joysticks alive across the DirectInput object's lifetime.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0);
        void* object = nullptr;
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr),
                  DI_OK);
        m_di = static_cast<IDirectInput8A*>(object);
    }

    // Runs even when SetUp stopped early, hence the null check. The DirectInput object goes first,
    // then the pads, and SDL last, because detaching pads and flushing events still need SDL.
    void TearDown() override
    {
        if (m_di)
            m_di->Release();
        for (SDL_JoystickID id : m_virtual)
            vesktest::DetachPad(id);
        // SDL's queue is shared by the whole process, so events left unread would leak into the
        // next test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
    }

    // Attaches a virtual joystick and answers its instance id (kept for detaching).
    SDL_JoystickID Attach(SDL_VirtualJoystickDesc desc)
    {
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // The returned index can shift as devices come and go, so it is turned at once into the
        // instance id, which stays with the device while it is attached.
        int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
        m_virtual.push_back(id);
        return id;
    }

    SDL_JoystickID AttachXboxPad(RumbleLog* log) { return Attach(vesktest::XboxPadDesc(log)); }

    // The controller found by enumeration with the given flags, by its SDL instance id.
    bool Enumerate(DWORD flags, SDL_JoystickID id, DIDEVICEINSTANCEA* out)
    {
        // The callback is a plain function pointer and cannot capture, so the wanted id and the
        // result travel through the context pointer.
        struct Search
        {
            SDL_JoystickID id;
            DIDEVICEINSTANCEA* out;
            bool found;
        } search{id, out, false};
        auto callback = [](LPCDIDEVICEINSTANCEA instance, LPVOID context) -> BOOL
        {
            auto* s = static_cast<Search*>(context);
            // Relies on the layer storing SDL's instance id in the first field of the instance
            // GUID.
            if (SDL_JoystickID(instance->guidInstance.Data1) != s->id)
                return DIENUM_CONTINUE;
            *s->out = *instance;
            s->found = true;
            // Ends the enumeration at the match. When nothing matches, `out` is left untouched and
            // the answer is false.
            return DIENUM_STOP;
        };
        EXPECT_EQ(m_di->EnumDevices(DI8DEVCLASS_GAMECTRL, callback, &search, flags), DI_OK);
        return search.found;
    }

    // Returns a configured device that is not yet acquired; the caller acquires and releases it.
    // The range is set here because DirectInput refuses to change it on an acquired device.
    IDirectInputDevice8A* OpenController(SDL_JoystickID id)
    {
        DIDEVICEINSTANCEA instance{};
        EXPECT_TRUE(Enumerate(DIEDFL_ATTACHEDONLY, id, &instance));
        IDirectInputDevice8A* device = nullptr;
        EXPECT_EQ(m_di->CreateDevice(instance.guidInstance, &device, nullptr), DI_OK);
        EXPECT_EQ(device->SetDataFormat(&c_dfDIJoystick), DI_OK);
        DIPROPRANGE range{};
        // Object 0 with DIPH_DEVICE applies the range to all axes of the device at once.
        range.diph = {sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), 0, DIPH_DEVICE};
        // The range is symmetric, so SDL's lowest value, -32768, reads back as -32767.
        range.lMin = -32767;
        range.lMax = 32767;
        EXPECT_EQ(device->SetProperty(DIPROP_RANGE, &range.diph), DI_OK);
        return device;
    }

    // Polls first so that values just set on a virtual joystick are in the state that is returned.
    static DIJOYSTATE Read(IDirectInputDevice8A* device)
    {
        DIJOYSTATE state{};
        EXPECT_EQ(device->Poll(), DI_OK);
        EXPECT_EQ(device->GetDeviceState(sizeof(state), &state), DI_OK);
        return state;
    }

    // Fills in only the scancode, not the key symbol, so these tests hold whatever the keyboard
    // layout.
    static void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }

    static void PushFocusLoss()
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&event);
    }

    IDirectInput8A* m_di = nullptr;
    // Pads that TearDown detaches. A test that detaches one itself has to take its id out first.
    std::vector<SDL_JoystickID> m_virtual;
    // Written by the pads until they are closed in TearDown, so it outlives the test body.
    RumbleLog m_rumble;
};

TEST(DirectInputScanCodes, MapSdlScancodesToDirectInputCodes)
{
    // DirectInput codes are PC scan codes, with 128 added for the extended keys: keypad Enter is
    // 28 + 128 = 156, and the up arrow is 72 + 128 = 200. An unknown key gives 0.
    const struct
    {
        SDL_Scancode sdl;
        BYTE dik;
    } cases[] = {
        {SDL_SCANCODE_W, 17},         {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_PRINTSCREEN, 183},
        {SDL_SCANCODE_RALT, 184},     {SDL_SCANCODE_KP_1, 79},      {SDL_SCANCODE_LSHIFT, 42},
        {SDL_SCANCODE_RSHIFT, 54},    {SDL_SCANCODE_SEMICOLON, 39}, {SDL_SCANCODE_Z, 44},
        {SDL_SCANCODE_0, 11},         {SDL_SCANCODE_F9, 67},        {SDL_SCANCODE_F12, 88},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_HOME, 199},     {SDL_SCANCODE_UNKNOWN, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DIKFromSDLScancode(c.sdl), c.dik) << SDL_GetScancodeName(c.sdl);
}

TEST_F(DirectInputTest, KeyboardFollowsPushedEventsAndIsLostWithTheFocus)
{
    IDirectInputDevice8A* keyboard = nullptr;
    ASSERT_EQ(m_di->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr), DI_OK);
    // A device refuses the data format of another kind of device.
    EXPECT_EQ(keyboard->SetDataFormat(&c_dfDIMouse), DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    BYTE keys[256];
    // Format set but not yet acquired: reading has to fail with its own error, not return an empty
    // state.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
    EXPECT_EQ(keyboard->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    // The size must match the 256 bytes of the keyboard format; a smaller buffer is refused, not
    // partly filled.
    EXPECT_EQ(keyboard->GetDeviceState(100, keys), DIERR_INVALIDPARAM);

    PushKey(SDL_SCANCODE_W, true);
    PushKey(SDL_SCANCODE_UP, true);
    // The state is a snapshot, not a history: a key pressed and released between two reads shows
    // as up.
    PushKey(SDL_SCANCODE_UP, false);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[DIK_W], 0x80);
    EXPECT_EQ(keys[DIK_UP], 0);

    // A focus loss drops the keys held and the foreground acquisition.
    PushFocusLoss();
    // The loss shows up on the next read, and the device has to be acquired again before it gives
    // data.
    EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
    // W never had a key-up event, so without the clearing on focus loss it would stay stuck down.
    EXPECT_EQ(keys[DIK_W], 0);
    keyboard->Release();
}

TEST_F(DirectInputTest, MouseReportsDeltasSinceTheLastReadWheelInSteps)
{
    IDirectInputDevice8A* mouse = nullptr;
    ASSERT_EQ(m_di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    ASSERT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    DIPROPDWORD granularity{};
    // Asks about one object, the wheel, by its offset in the mouse state, not about the whole
    // device.
    granularity.diph = {sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), DIMOFS_Z, DIPH_BYOFFSET};
    ASSERT_EQ(mouse->GetProperty(DIPROP_GRANULARITY, &granularity.diph), DI_OK);
    // One wheel notch counts 120 units, the usual Windows step, so the single notch down below
    // reads as -120.
    EXPECT_EQ(granularity.dwData, 120u);
    ASSERT_EQ(mouse->Acquire(), DI_OK);

    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.xrel = 5;
    event.motion.yrel = -3;
    SDL_PushEvent(&event);
    // Pushed twice to show that movement adds up: 2 × 5 = 10 across and 2 × -3 = -6 down.
    SDL_PushEvent(&event);
    // SDL_Event is a union, so it is cleared to keep the motion fields from showing through as
    // wheel data.
    event = {};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = -1;
    SDL_PushEvent(&event);
    event = {};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&event);

    DIMOUSESTATE state{};
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 10);
    EXPECT_EQ(state.lY, -6);
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(state.rgbButtons[0], 0);
    // SDL numbers the buttons left 1, middle 2, right 3, while DirectInput puts right at index 1,
    // so the number has to be mapped, not just lowered by one.
    EXPECT_EQ(state.rgbButtons[1], 0x80) << "SDL's right button is the second button";

    // With no events in between, the movement is back to 0 while the held button still shows.
    ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lZ, 0);
    EXPECT_EQ(state.rgbButtons[1], 0x80) << "buttons are states, not deltas";
    mouse->Release();
}

TEST_F(DirectInputTest, XboxPadShowsTheMergedTriggerAxisAndItsProductName)
{
    RumbleLog& log = m_rumble;
    SDL_JoystickID id = AttachXboxPad(&log);
    DIDEVICEINSTANCEA instance{};
    // Asking for force feedback as well finds the pad only if the layer sees that it can rumble.
    ASSERT_TRUE(Enumerate(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK, id, &instance));
    EXPECT_STREQ(instance.tszProductName, "Controller (XBOX 360 For Windows)");

    IDirectInputDevice8A* pad = OpenController(id);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    // SDL looks only among opened joysticks, so a result here also shows that the layer has opened
    // the pad.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);

    DIJOYSTATE state = Read(pad);
    EXPECT_EQ(state.lX, 0);
    EXPECT_EQ(state.lZ, 0) << "triggers at rest";
    // All bits set is DirectInput's value for a centred hat; 0 would mean up.
    EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);

    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1);
    state = Read(pad);
    EXPECT_EQ(state.lX, 32767);
    EXPECT_EQ(state.lY, -32767) << "clamped to the range set";
    EXPECT_EQ(state.lRy, 32767);
    EXPECT_EQ(state.lZ, 32767) << "left trigger pulls z positive";
    // Offsets follow DIJOYSTATE: 8 axis values take 32 bytes and 4 hats take 16, so the buttons
    // start at 48. Offset 55 is therefore button index 7.
    EXPECT_EQ(DIJoyStateButtonAt(state, 48), 0x80) << "A";
    EXPECT_EQ(DIJoyStateButtonAt(state, 55), 0x80) << "Start";
    // Offset 32 is the first hat, given in hundredths of a degree clockwise from up, so up and
    // right is 45 degrees, or 4500.
    EXPECT_EQ(DIJoyStateDwordAt(state, 32), 4500u) << "up and right";
    // Offset 8 is the third axis, z, which holds the pulled left trigger.
    EXPECT_EQ(DIJoyStateDwordAt(state, 8), DWORD(32767));
    EXPECT_EQ(DIJoyStateDwordAt(state, 2), 0u) << "misaligned offsets read nothing";

    // The lowest value is a fully released trigger. Both triggers share z, so the left one is let
    // go before the right one is tested.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    EXPECT_EQ(Read(pad).lZ, -32767) << "right trigger pulls z negative";

    DIDEVICEOBJECTINSTANCEA object{};
    EXPECT_EQ(pad->GetObjectInfo(&object, DIJOFS_RX, DIPH_BYOFFSET), DI_OK);
    EXPECT_STREQ(object.tszName, "X Rotation");
    // The right stick sits on the x and y rotations and the triggers on z, which leaves nothing
    // for rotation z.
    EXPECT_EQ(pad->GetObjectInfo(&object, DIJOFS_RZ, DIPH_BYOFFSET), DIERR_OBJECTNOTFOUND);
    // Ten buttons fill offsets 48 to 57, so 58 is the first one past the end.
    EXPECT_EQ(pad->GetObjectInfo(&object, 58, DIPH_BYOFFSET), DIERR_OBJECTNOTFOUND) << "ten buttons";
    pad->Release();
}

TEST_F(DirectInputTest, ConstantForceRumblesOnlyWhileAcquiredExclusively)
{
    RumbleLog& log = m_rumble;
    SDL_JoystickID id = AttachXboxPad(&log);
    IDirectInputDevice8A* pad = OpenController(id);
    // The nominal maximum is 10000, so 5000 at full gain is half strength: 65535 × 5000 / 10000 =
    // 32767 after rounding down, for both motors.
    DICONSTANTFORCE force{5000};
    DIEFFECT description{};
    description.dwSize = sizeof(description);
    description.dwGain = DI_FFNOMINALMAX;
    description.cbTypeSpecificParams = sizeof(force);
    description.lpvTypeSpecificParams = &force;
    IDirectInputEffect* effect = nullptr;
    ASSERT_EQ(pad->CreateEffect(GUID_ConstantForce, &description, &effect, nullptr), DI_OK);

    ASSERT_EQ(pad->Acquire(), DI_OK);
    EXPECT_EQ(effect->Start(1, 0), DIERR_NOTEXCLUSIVEACQUIRED) << "acquired without a cooperative level";
    // The refused start must not have reached the pad at all.
    EXPECT_EQ(log.calls, 0);

    // DirectInput does not let the cooperative level change while the device is acquired.
    pad->Unacquire();
    pad->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    ASSERT_EQ(effect->Start(1, 0), DI_OK);
    EXPECT_EQ(log.low, 32767);
    EXPECT_EQ(log.high, 32767) << "half magnitude drives both motors at half";

    pad->Unacquire();
    EXPECT_EQ(log.low, 0) << "unacquiring stops the effect";
    effect->Release();
    pad->Release();
}

TEST_F(DirectInputTest, UnpluggedControllerIsLostThenComesBack)
{
    RumbleLog& log = m_rumble;
    SDL_JoystickID id = AttachXboxPad(&log);
    IDirectInputDevice8A* pad = OpenController(id);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    Read(pad);

    vesktest::DetachPad(id);
    // The pad is already detached, so its id is dropped to keep TearDown from detaching it again.
    m_virtual.clear();
    // Lets SDL process the removal before the device is read.
    SDL_JoystickUpdate();
    DIJOYSTATE state{};
    EXPECT_EQ(pad->GetDeviceState(sizeof(state), &state), DIERR_INPUTLOST);
    EXPECT_EQ(pad->Acquire(), DIERR_UNPLUGGED);

    // The same model plugged in again is found by its SDL GUID.
    AttachXboxPad(&log);
    // The same device object picks up the new pad, although SDL gives it a new instance id.
    EXPECT_EQ(pad->Acquire(), DI_OK);
    EXPECT_EQ(pad->GetDeviceState(sizeof(state), &state), DI_OK);
    pad->Release();
}

TEST_F(DirectInputTest, OtherControllersKeepTheirNameWithGenericOrRawLayouts)
{
    SDL_VirtualJoystickDesc generic{};
    // The type decides the layout: SDL maps this one as a game controller, while the unknown type
    // below has no mapping and is read raw.
    generic.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    generic.naxes = SDL_CONTROLLER_AXIS_MAX;
    generic.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    generic.name = "Virtual Generic Pad";
    SDL_JoystickID genericId = Attach(generic);

    SDL_VirtualJoystickDesc raw{};
    raw.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    raw.naxes = 3;
    raw.nbuttons = 4;
    raw.nhats = 1;
    raw.name = "Virtual Raw Stick";
    SDL_JoystickID rawId = Attach(raw);

    DIDEVICEINSTANCEA instance{};
    // The description sets no rumble callback, so the force feedback filter leaves the stick out.
    EXPECT_FALSE(Enumerate(DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK, rawId, &instance)) << "cannot rumble";
    // The instance filled in here is used again below to create the raw stick.
    ASSERT_TRUE(Enumerate(DIEDFL_ATTACHEDONLY, rawId, &instance));
    EXPECT_STREQ(instance.tszProductName, "Virtual Raw Stick");

    // Generic controllers: right stick on z and rotation z, Start and Back as buttons 11 and 12.
    IDirectInputDevice8A* pad = OpenController(genericId);
    ASSERT_EQ(pad->Acquire(), DI_OK);
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(genericId);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTX, -32768);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_BACK, 1);
    DIJOYSTATE state = Read(pad);
    EXPECT_EQ(state.lZ, -32767);
    // Offset 59 is index 59 - 48 = 11, the twelfth button.
    EXPECT_EQ(DIJoyStateButtonAt(state, 59), 0x80);
    DIDEVICEOBJECTINSTANCEA object{};
    ASSERT_EQ(pad->GetObjectInfo(&object, DIJOFS_RZ, DIPH_BYOFFSET), DI_OK);
    EXPECT_STREQ(object.tszName, "Right Stick Y");
    pad->Release();

    // Raw joysticks: axes, hats and buttons in SDL's order; the default range is 0..65535.
    IDirectInputDevice8A* stick = nullptr;
    // Created directly instead of through OpenController, which would replace the default range
    // this part checks.
    ASSERT_EQ(m_di->CreateDevice(instance.guidInstance, &stick, nullptr), DI_OK);
    ASSERT_EQ(stick->SetDataFormat(&c_dfDIJoystick), DI_OK);
    ASSERT_EQ(stick->Acquire(), DI_OK);
    joystick = SDL_JoystickFromInstanceID(rawId);
    // The third raw axis lands on z. In the default range SDL's 32767 becomes 32767 + 32768 =
    // 65535, and the middle is 32768.
    SDL_JoystickSetVirtualAxis(joystick, 2, 32767);
    SDL_JoystickSetVirtualButton(joystick, 3, 1);
    SDL_JoystickSetVirtualHat(joystick, 0, SDL_HAT_LEFT);
    state = Read(stick);
    EXPECT_EQ(state.lZ, 65535);
    EXPECT_EQ(state.lRx, 32768) << "an axis the stick lacks rests in the middle";
    EXPECT_EQ(state.rgbButtons[3], 0x80);
    // Left is 270 degrees clockwise from up, in hundredths.
    EXPECT_EQ(state.rgdwPOV[0], 27000u);
    // The stick has a single hat, so the second one reads as centred, not as pointing up.
    EXPECT_EQ(state.rgdwPOV[1], 0xFFFFFFFFu);
    EXPECT_EQ(stick->GetObjectInfo(&object, DIJOFS_RX, DIPH_BYOFFSET), DIERR_OBJECTNOTFOUND);
    // Offset 51 is button index 51 - 48 = 3, and the name counts from 0 as well.
    ASSERT_EQ(stick->GetObjectInfo(&object, 51, DIPH_BYOFFSET), DI_OK);
    EXPECT_STREQ(object.tszName, "Button 3");
    stick->Release();
}

} // namespace

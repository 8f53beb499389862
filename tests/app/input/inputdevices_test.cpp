// The input layer's devices: pad controls, control evaluation (taps, dead zone, kinds), polling of the
// keyboard, mouse and controller through SDL, and rumble read back from SDL virtual joysticks.
#include "app/appbase.h"
#include "app/appglobals.h"
#include "app/gameoptions.h"
#include "app/input/inputdevices.h"
#include "app/input/xbinput.h"
#include "base/settingsserializer.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "render/enginewindow.h"

#include "support/testenv.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

using vesktest::RumbleLog;

// Runs the input layer against SDL virtual joysticks and hand-queued SDL events, on a clock that
// moves only when a test advances it. The control tests fill a port's previous and current pad
// states themselves and call UpdateControl, so no device is involved. The device tests queue
// events or move virtual axes and then call PollDevices, the point at which the input layer takes
// them in. Rumble is judged by the values the virtual pads write to a RumbleLog. SetUp replaces
// process-wide state, such as the platform clock and application pointer, which TearDown must
// detach again before the fixture's members die.
class InputDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SDL drops joystick events while no window of the process has keyboard focus, and the
        // tests have none, so background events must be allowed.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0);
        // Tap windows and rumble durations are measured on this clock, which makes delays such as
        // 250 ms exact instead of dependent on the speed of the machine.
        SetPlatformClock(&m_clock);
        // More than ten minutes of uptime.
        m_clock.m_nNow = 700000ull * 1000000ull;
        // The tests start without an application object; only those that call MakeApp get one. The
        // old pointer is kept so that TearDown can put it back.
        m_previousApp = g_pAppBase;
        g_pAppBase = nullptr;
        g_EngineWindow.windowActive = 1;
        // With a frame time of 0.05 s, each evaluation of a held control adds 50 ms to its held
        // time.
        g_fFrameTime = 0.05f;
    }

    void TearDown() override
    {
        // The application object contains the input layer, so it is destroyed while SDL, the
        // virtual pads and the clock still exist.
        m_app.reset();
        g_pAppBase = m_previousApp;
        // The XInput choice is static and set by whichever pad was opened last; left on, it would
        // carry into the next test.
        CInputBindings::SetUsesXInput(false);
        for (SDL_JoystickID id : m_virtual)
            vesktest::DetachPad(id);
        // Events that a test queued but never polled would otherwise wait in SDL's process-wide
        // queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        // The clock is a member of the fixture, so the global pointer to it has to go before the
        // fixture does.
        SetPlatformClock(nullptr);
        SetModuleFileNameOverride("");
    }

    // Attaching gives a device index, which shifts as devices come and go. The pad is therefore
    // remembered by its instance ID, which stays the same while it is attached and is what
    // TearDown detaches by. The pad writes to the given log, so the log has to live as long as the
    // pad is in use.
    SDL_JoystickID AttachPad(RumbleLog* log, bool xbox)
    {
        const SDL_VirtualJoystickDesc desc =
            xbox ? vesktest::XboxPadDesc(log) : vesktest::GamePadDesc("Virtual Rumble Pad", 0, 0, log);
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(SDL_JoystickAttachVirtualEx(&desc));
        m_virtual.push_back(id);
        return id;
    }

    // An application object with options (rumble on) around its input layer, the active port 0.
    CXbInput& MakeApp()
    {
        // The module name has to point into the temporary directory before the settings start, and
        // the settings have to start before AppHolder creates the options.
        SetModuleFileNameOverride(m_dir.Join("veskrealm").c_str());
        SettingsSerializer::Init("VeskRealm");
        m_app = std::make_unique<AppHolder>();
        g_pAppBase = &m_app->app;
        // Opening port 0 takes up a pad that is already attached and picks its rumble path, so a
        // test attaches its pads before calling MakeApp.
        m_app->app.m_Input.ResetActivePort(0, 0);
        return m_app->app.m_Input;
    }

    // Queues a key event with only the fields filled in here. SDL_PushEvent does not change SDL's
    // own keyboard state, so the key reaches the input layer only through the event queue, at the
    // next PollDevices.
    static void PushKey(SDL_Scancode code, bool down)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }

    struct AppHolder
    {
        AppHolder() { app.m_Services.m_Options.Create(); }
        CAppBase app;
    };

    vesktest::ScopedTempDir m_dir;
    CManualClock m_clock;
    CAppBase* m_previousApp = nullptr;
    std::unique_ptr<AppHolder> m_app;
    std::vector<SDL_JoystickID> m_virtual;
    // Written by the pads until they are closed in TearDown, so it outlives the test body.
    RumbleLog m_rumble;
};

// Each control number picks one field of the pad state: a button bit reads as 0 or 1, while
// pressures, axes and the wheel keep their own value and sign. Numbers outside the range, here -1
// and 44, read as 0.
TEST(PadControls, ReadTheirFieldOfThePadState)
{
    CXbPadState pad{};
    // The raw bits 8, 15 and 29 show that button numbering resumes around the wheel's two
    // controls: they read as controls 20, 29 and 43.
    pad.buttons = kPadDpadDown | kPadBack | kPadLeftStickClick | (1u << 8) | (1u << 15) | (1u << 29);
    pad.analog[kPadB] = 200;
    pad.analog[kPadRightTrigger] = 90;
    pad.leftStickY = -1234;
    pad.rightStickX = 32767;
    pad.wheel = -2;
    const struct
    {
        int control;
        int value;
    } cases[] = {{0, 0},      {1, 1},  {5, 200}, {11, 1},  {13, 90}, {14, 0}, {15, 1}, {17, -1234},
                 {18, 32767}, {20, 1}, {27, 0},  {28, -2}, {29, 1},  {43, 1}, {44, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(GetPadControlValue(pad, c.control), c.value) << "control " << c.control;
    // The wheel is split by direction over two controls. At -2 control 28 reads -2 and control 27
    // reads 0; at 3 control 27 reads 3 and control 28 reads 0.
    pad.wheel = 3;
    EXPECT_EQ(GetPadControlValue(pad, 27), 3);
    EXPECT_EQ(GetPadControlValue(pad, 28), 0);
}

// A tap needs a press, a return to centre and a second press the same way soon after. The release
// marks the tap as pending, and the second press settles it: it is counted or dropped, but in
// either case no longer pending.
TEST_F(InputDevicesTest, QuickSecondPressInTheSameDirectionCountsATap)
{
    const struct
    {
        int16_t secondPress;
        uint32_t delayMs;
        int tapCount;
    } cases[] = {
        {32767, 100, 1},  // tap, then the same way within 250 ms
        {-32767, 100, 0}, // the other way clears the tap
        {32767, 300, 0},  // too late
    };
    CXbInput input;
    CInputPort* port = input.GetPort(0);
    ASSERT_NE(port, nullptr);
    for (const auto& c : cases)
    {
        // A new record and a centred port keep the held time and pending tap of one case out of
        // the next.
        CInputControlRecord record{};
        port->current = {};
        // Plays one frame: time passes, the last state becomes the previous one, and control 16,
        // the left stick's x axis, is evaluated. The record is shared by the frames of a case
        // because it carries the held time and the tap between them; only its value is cleared.
        auto frame = [&](int16_t x, uint32_t advanceMs)
        {
            m_clock.AdvanceMilliseconds(advanceMs);
            port->previous = port->current;
            port->current = {};
            port->current.leftStickX = x;
            record.nValue = 0;
            input.UpdateControl(record, 0, 16, kInputAnalog);
        };
        // The clock moves 50 ms over these two frames, yet the held time is 100 ms, because it
        // adds up the frame time of 0.05 s per evaluation and not clock time.
        frame(32767, 0);
        frame(32767, 50);
        EXPECT_EQ(record.heldTimeMs, 100) << "two frames of 50 ms";
        frame(0, 50);
        EXPECT_EQ(record.tapPending, 1);
        EXPECT_EQ(record.heldTimeMs, 0);
        // The delay counts from the frame of the release, so 100 ms falls within the 250 ms and
        // 300 ms does not.
        frame(c.secondPress, c.delayMs);
        EXPECT_EQ(record.tapCount, c.tapCount) << c.secondPress << " after " << c.delayMs;
        EXPECT_EQ(record.tapPending, 0);
        if (c.tapCount)
        {
            EXPECT_EQ(record.tapDirection, -32767) << "inverted while both horizontal actions are bound";
        }
    }
}

// The part of the axis beyond the dead zone of 0.6 is stretched back to the full range, so values
// rise from 0 at its edge without a jump. For 32767: 32767 / 32768 = 0.99997, and (0.99997 - 0.6)
// / 0.4 = 0.99992.
TEST_F(InputDevicesTest, SticksPassTheDeadZone)
{
    CXbInput input;
    CInputPort* port = input.GetPort(0);
    const struct
    {
        int control;
        int16_t value;
        float expected;
    } cases[] = {
        {16, 19660, 0.0f}, // 0.59997 lies inside the dead zone
        {16, 32767, 0.99992f},
        {17, -32768, -1.0f},
        {18, 32767, 0.99992f * 15.0f}, // right stick: times 3 × stick sensitivity 5
    };
    for (const auto& c : cases)
    {
        port->previous = {};
        port->current = {};
        // The axes stand in the order of their control numbers, 16 to 19, so the control minus 16
        // finds the field to set.
        int16_t* axes[4] = {&port->current.leftStickX, &port->current.leftStickY, &port->current.rightStickX,
                            &port->current.rightStickY};
        *axes[c.control - 16] = c.value;
        CInputControlRecord record{};
        input.UpdateControl(record, 0, c.control, kInputAnalog);
        EXPECT_NEAR(record.value, c.expected, 1e-4) << "control " << c.control << " at " << c.value;
    }
    // The sign is kept and the size is rescaled: (0.8 - 0.6) / (1 - 0.6) = 0.5, given back as
    // -0.5.
    EXPECT_FLOAT_EQ(CXbInput::ApplyDeadZone(-0.8f, 0.6f), -0.5f);
}

// The same control gives different values depending on the kind it is bound as. A bit pair holds
// "down now" in bit 0 and "down before" in bit 1, so 1 is a press, 3 a hold and 2 a release. A
// direction change uses the same 2 and 3 but signs the press, an event gives 1 or -1 on the edges,
// and a digital control gives the current direction alone.
TEST_F(InputDevicesTest, ControlKindsReadCurrentAgainstPrevious)
{
    CXbInput input;
    CInputPort* port = input.GetPort(0);
    auto stickY = [](int16_t y)
    {
        CXbPadState pad{};
        pad.leftStickY = y;
        return pad;
    };
    // Sets the left trigger and button A alike, because their thresholds differ: a pressure of 100
    // still counts as a released trigger, while 41 already counts as a pressed A.
    auto trigger = [](uint8_t pressure)
    {
        CXbPadState pad{};
        pad.analog[kPadLeftTrigger] = pressure;
        pad.analog[kPadA] = pressure;
        return pad;
    };
    // D-pad directions are plain bits but read as signed axes, with left and down giving -1.
    auto buttons = [](uint32_t bits)
    {
        CXbPadState pad{};
        pad.buttons = bits;
        return pad;
    };
    const struct
    {
        const char* what;
        int control;
        int kind;
        CXbPadState previous;
        CXbPadState current;
        int expected;
    } cases[] = {
        {"stick leaves neutral upwards", 17, kInputDirectionChange, stickY(0), stickY(32767), 1},
        {"stick held up", 17, kInputDirectionChange, stickY(32767), stickY(32767), 3},
        {"stick released from up", 17, kInputDirectionChange, stickY(32767), stickY(0), 2},
        {"d-pad left pressed", 2, kInputDirectionChange, buttons(0), buttons(kPadDpadLeft), -1},
        {"stick crosses the digital threshold", 17, kInputDigital, stickY(0), stickY(-20481), -1},
        {"stick short of the threshold", 17, kInputDigital, stickY(0), stickY(20480), 0},
        {"d-pad down pressed", 1, kInputDigital, buttons(0), buttons(kPadDpadDown), -1},
        {"trigger 200 after 100", 12, kInputBitPair, trigger(100), trigger(200), 1},
        {"trigger 100 after 200", 12, kInputBitPair, trigger(200), trigger(100), 2},
        {"button A at 41 after 41", 4, kInputBitPair, trigger(41), trigger(41), 3},
        {"Start held", 10, kInputBitPair, buttons(kPadStart), buttons(kPadStart), 3},
        {"Back pressed", 11, kInputEvent, buttons(0), buttons(kPadBack), 1},
        {"Back released", 11, kInputEvent, buttons(kPadBack), buttons(0), -1},
        {"unknown kind", 11, 9, buttons(0), buttons(kPadBack), 0},
    };
    for (const auto& c : cases)
    {
        port->previous = c.previous;
        port->current = c.current;
        CInputControlRecord record{};
        input.UpdateControl(record, 0, c.control, c.kind);
        EXPECT_EQ(record.nValue, c.expected) << c.what;
    }

    // Pressure goes to the record's float value instead of nValue, scaled so that the full 255
    // becomes 1.0.
    port->previous = {};
    port->current = trigger(255);
    CInputControlRecord pressure{};
    input.UpdateControl(pressure, 0, 12, kInputPressure);
    EXPECT_FLOAT_EQ(pressure.value, 1.0f);
}

// An inactive window is no failure: PollDevices still returns 1 but leaves keyboard and mouse at
// rest. Once the window is active, each poll moves the current state to the previous one and reads
// a new one.
TEST_F(InputDevicesTest, PollingReadsKeysAndMouseOnlyWhileTheWindowIsActive)
{
    CXbInput input;
    input.SetActivePort(0);
    PushKey(SDL_SCANCODE_W, true);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 7;
    SDL_PushEvent(&motion);

    g_EngineWindow.windowActive = 0;
    EXPECT_EQ(input.PollDevices(), 1);
    const CInputDevices& devices = input.GetDevices();
    // The key array is indexed by DirectInput key codes, not SDL scancodes; 17 is W there, and
    // 0x80 is the bit for a key that is down.
    EXPECT_EQ(devices.GetKeyboardState()[17], 0);
    EXPECT_EQ(devices.GetMouseState().lX, 0);

    g_EngineWindow.windowActive = 1;
    // Both events are queued again so that the outcome does not depend on what the inactive poll
    // did with the first pair.
    PushKey(SDL_SCANCODE_W, true);
    SDL_PushEvent(&motion);
    EXPECT_EQ(input.PollDevices(), 1);
    EXPECT_EQ(devices.GetKeyboardState()[17], 0x80);
    EXPECT_EQ(devices.GetPreviousKeyboardState()[17], 0);
    EXPECT_EQ(devices.GetMouseState().lX, 0) << "movement from before the acquisition is dropped";

    PushKey(SDL_SCANCODE_W, false);
    SDL_PushEvent(&motion);
    input.PollDevices();
    EXPECT_EQ(devices.GetKeyboardState()[17], 0);
    EXPECT_EQ(devices.GetPreviousKeyboardState()[17], 0x80);
    EXPECT_EQ(devices.GetMouseState().lX, 7);

    // Mouse movement is relative to the last poll, so without a new event it falls to 0 and the 7
    // remains only in the previous state. A key, by contrast, stays down until its release event.
    input.PollDevices();
    EXPECT_EQ(devices.GetMouseState().lX, 0);
    EXPECT_EQ(devices.GetPreviousMouseState().lX, 7);
}

// The movie records take the pointer-click value for a left button pressed this frame, once per press.
TEST_F(InputDevicesTest, ALeftClickReadsAsThePointerClickInTheMovieRecords)
{
    CXbInput input;
    input.SetActivePort(0);
    // Lets the mouse be acquired before the first click, since input queued ahead of an
    // acquisition can be dropped.
    input.PollDevices();
    auto button = [](Uint8 which, bool down) {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.button = which;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    };
    // One step is one frame. Button 0 queues no event, which leaves the buttons as they were. The
    // last step presses left while right is still down and must count as a new click.
    struct Step
    {
        Uint8 button;
        bool down;
        int32_t first, second;
    } steps[] = {
        {SDL_BUTTON_LEFT, true, CXbInput::kMoviePointerClick, CXbInput::kMoviePointerClick},
        {0, false, 0, 0}, // held: no new click
        {SDL_BUTTON_LEFT, false, 0, 0},
        {SDL_BUTTON_RIGHT, true, 0, 0},
        {SDL_BUTTON_LEFT, true, CXbInput::kMoviePointerClick, CXbInput::kMoviePointerClick},
    };
    for (const Step& step : steps)
    {
        if (step.button != 0)
            button(step.button, step.down);
        input.PollDevices();
        CInputControlTable* table = input.GetMovieInput();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetRecord(0).nValue, step.first) << int(step.button) << step.down;
        EXPECT_EQ(table->GetRecord(1).nValue, step.second) << int(step.button) << step.down;
    }
}

TEST_F(InputDevicesTest, ControllerOpensPortZeroAndIsDetachedWhileUnreadable)
{
    RumbleLog& log = m_rumble;
    // The pad is attached before the active port is set, so it is opened then and its name and
    // profile can be checked without a poll.
    SDL_JoystickID id = AttachPad(&log, true);
    CXbInput input;
    input.SetActivePort(0);
    const CInputDevices& devices = input.GetDevices();
    ASSERT_TRUE(devices.HasController());
    EXPECT_STREQ(devices.GetProductName(), "Controller (XBOX 360 For Windows)");
    EXPECT_TRUE(CInputBindings::UsesXInput()) << "the profile of that name rumbles through XInput";
    CInputPort* port = input.GetPort(0);
    // Object names are filled from what the pad reports, and "-" marks an axis or slider that it
    // does not have.
    EXPECT_STREQ(port->objectNames[2], "Z Axis");
    EXPECT_STREQ(port->objectNames[5], "-") << "no z rotation";
    EXPECT_STREQ(port->objectNames[12], "Button 0");
    // The binding record names the pad's own controls, so the axis choice skips the ones it lacks.
    const CInputBindings& bindings = input.GetBindings(0);
    EXPECT_STREQ(bindings.GetObjectName(2), "Z Axis");
    for (int missing : {5, 6, 7})
        EXPECT_STREQ(bindings.GetObjectName(missing), "-") << "object " << missing;

    // Moving the virtual axis changes only SDL's side; the port's controller state follows at the
    // next poll.
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(id), SDL_CONTROLLER_AXIS_LEFTX, 32767);
    input.PollDevices();
    ASSERT_NE(port->controllerState, nullptr);
    EXPECT_EQ(port->controllerState->lX, 32767);

    g_EngineWindow.windowActive = 0;
    input.PollDevices();
    // Losing the window clears the state instead of keeping the last one, or the stick would stay
    // at 32767. The hat needs its own value, because in DirectInput 0 means up and 0xFFFFFFFF
    // means centred.
    EXPECT_EQ(devices.GetControllerState().lX, 0);
    EXPECT_EQ(devices.GetControllerState().rgdwPOV[0], 0xFFFFFFFFu) << "a cleared hat is centred";

    g_EngineWindow.windowActive = 1;
    vesktest::DetachPad(id);
    // Makes SDL process the removal before the poll, which then drops the controller from the port
    // while keyboard and mouse carry on.
    SDL_JoystickUpdate();
    EXPECT_EQ(input.PollDevices(), 1) << "keyboard play goes on";
    EXPECT_EQ(port->controller, nullptr);
}

// A pad plugged in after the input layer started joins port 0 with its own profile, and a pad plugged in
// after the held one was pulled out takes its place.
TEST_F(InputDevicesTest, APadPluggedInDuringPlayJoinsPortZeroAlsoInPlaceOfAnUnpluggedOne)
{
    CXbInput input;
    input.SetActivePort(0);
    const CInputDevices& devices = input.GetDevices();
    CInputPort* port = input.GetPort(0);
    input.PollDevices();
    ASSERT_FALSE(devices.HasController());

    const SDL_JoystickID first = AttachPad(&m_rumble, true);
    // This poll finds the new pad and opens it. The axis is moved only afterwards and needs a poll
    // of its own to be read.
    EXPECT_EQ(input.PollDevices(), 1);
    ASSERT_TRUE(devices.HasController());
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(first), SDL_CONTROLLER_AXIS_LEFTX, 32767);
    input.PollDevices();
    EXPECT_STREQ(devices.GetProductName(), "Controller (XBOX 360 For Windows)");
    EXPECT_TRUE(CInputBindings::UsesXInput()) << "the new pad's profile is chosen";
    ASSERT_NE(port->controllerState, nullptr);
    EXPECT_EQ(port->controllerState->lX, 32767);
    EXPECT_STREQ(port->objectNames[12], "Button 0");

    vesktest::DetachPad(first);
    SDL_JoystickUpdate();
    input.PollDevices();
    EXPECT_EQ(port->controller, nullptr);

    // A pad of the other kind shows that the profile is chosen anew: the XInput choice made for
    // the first pad must not outlast it.
    const SDL_JoystickID second = AttachPad(&m_rumble, false);
    input.PollDevices();
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(second), SDL_CONTROLLER_AXIS_LEFTX, -32768);
    input.PollDevices();
    EXPECT_STREQ(devices.GetProductName(), "Virtual Rumble Pad");
    EXPECT_FALSE(CInputBindings::UsesXInput());
    ASSERT_NE(port->controller, nullptr);
    ASSERT_NE(port->controllerState, nullptr);
    EXPECT_LT(port->controllerState->lX, -32000);
}

// The rumble manager asks every frame for ten minutes and ends its rumble by no longer asking (its last,
// zero-strength request is too weak to count): a motor runs while the requests come, and the poll after
// the last one stops it, however long the machine has been up.
TEST_F(InputDevicesTest, RumbleRunsWhileAskedEveryFrameAndStopsAtThePollAfterTheLastRequest)
{
    RumbleLog& log = m_rumble;
    AttachPad(&log, true);
    CXbInput& input = MakeApp();
    ASSERT_TRUE(CInputBindings::UsesXInput());

    // The return value says that a port took the request, not that a motor runs: 0.1 × 65535 =
    // 6553 stays below the starting strength, so the pad is not called at all.
    EXPECT_EQ(input.Rumble(1, 0.1f, 1000, -1), 1) << "handed to the port";
    input.PollDevices();
    EXPECT_EQ(log.calls, 0) << "6553 of 65535 is too weak to start";

    // The uptimes lie below and above the requested 600000 ms. The last one starts 20 ms before
    // the 32-bit millisecond count ends, so the second advance of 16 ms carries it past zero in
    // the middle of the rumble.
    const uint64_t uptimesMs[] = {1000, 700000, 0xFFFFFFFFull - 20}; // the last wraps the tick count
    for (uint64_t uptime : uptimesMs)
    {
        SCOPED_TRACE(uptime);
        m_clock.m_nNow = uptime * 1000000ull;
        for (int frame = 0; frame < 3; frame++)
        {
            // Poll first, then request: the motor is checked only once the frame's request is in,
            // because a poll with no request after it leaves the motor at 0, as shown below the
            // loop.
            input.PollDevices();
            ASSERT_EQ(input.Rumble(1, 0.5f, 600000, -1), 1);
            // Motor 1 is the pad's low-frequency motor and motor 2 the high one; 0.5 × 65535 is
            // cut to 32767.
            EXPECT_EQ(log.low, 32767);
            EXPECT_EQ(log.high, 0) << "the other motor is off";
            m_clock.AdvanceMilliseconds(16);
        }
        input.Rumble(1, 0.0f, 600000, -1);
        EXPECT_EQ(log.low, 32767) << "the final zero request is ignored";
        input.PollDevices();
        EXPECT_EQ(log.low, 0);
    }

    // Stopped at once by the caller, and by the next poll once rumble is switched off.
    ASSERT_EQ(input.Rumble(2, 1.0f, 600000, 0), 1);
    EXPECT_EQ(log.high, 65535);
    // StopRumble reaches the motor at once, without waiting for a poll.
    input.StopRumble(-1);
    EXPECT_EQ(log.high, 0);
    ASSERT_EQ(input.Rumble(1, 0.5f, 600000, -1), 1);
    // Switching the option off makes Rumble refuse requests for any port with 0, but a motor
    // already running keeps its strength until the next poll.
    g_pAppBase->m_pOptions->m_bRumble = 0;
    EXPECT_EQ(input.Rumble(1, 1.0f, 600000, -1), 0);
    EXPECT_EQ(input.Rumble(1, 1.0f, 600000, 3), 0);
    EXPECT_EQ(log.low, 32767);
    input.PollDevices();
    EXPECT_EQ(log.low, 0);
}

TEST_F(InputDevicesTest, RumbleWithoutXInputRunsTheForceEffect)
{
    RumbleLog& log = m_rumble;
    AttachPad(&log, false);
    CXbInput& input = MakeApp();
    ASSERT_FALSE(CInputBindings::UsesXInput());
    EXPECT_EQ(log.calls, 0) << "the start at opening needs an exclusive acquisition";
    // The poll acquires the pad, which the force effect needs before it can start.
    input.PollDevices();

    // This path ignores both the motor and the strength asked for: motor 2 at 0.5 still drives
    // both motors at 65535.
    ASSERT_EQ(input.Rumble(2, 0.5f, 100, 0), 1);
    EXPECT_EQ(log.low, 65535) << "the effect's own magnitude";
    EXPECT_EQ(log.high, 65535);
    // The clock passes the requested 100 ms, but the motor stops only when a poll looks at it.
    m_clock.AdvanceMilliseconds(101);
    input.PollDevices();
    EXPECT_EQ(log.low, 0);
}

// A two-player mission opens the second pad on a port of its own: each pad steers and fires only its own
// player's minigame table, each rumbles alone, and closing the port leaves the second table unread. With a
// single pad there is no second player's port.
TEST_F(InputDevicesTest, ASecondPadPlaysOnlyTheSecondPlayersMinigameTable)
{
    // A log of its own tells the second pad's rumble from the first's. It is local to the test, so
    // the second port is closed and its pad detached before the test ends.
    RumbleLog secondLog;
    const SDL_JoystickID firstPad = AttachPad(&m_rumble, true);
    const SDL_JoystickID secondPad = AttachPad(&secondLog, true);
    CXbInput& input = MakeApp();
    CInputControlTable& map = input.GetTable(CXbInput::kTableMinigame);
    // Control 16, the left stick's x axis, feeds record 2, and control 4, button A, feeds record
    // 0. Only the first player's table is bound here.
    map.SetControl(16, 2, kInputAnalog);
    map.SetControl(4, 0, kInputBitPair);
    CInputControlTable* first = nullptr;
    // Starts as a valid pointer, so the null checked below must have been written by
    // GetMinigameInput.
    CInputControlTable* second = &map;
    input.GetMinigameInput(&first, &second);
    EXPECT_EQ(second, nullptr) << "no second player yet";
    EXPECT_EQ(input.GetSecondPlayerPort(), -1);

    // Prepares the second table after the bindings are set; it then answers to the same controls
    // as the first, read from the other port.
    input.ResetSecondPlayerMinigameTable();
    ASSERT_EQ(input.OpenSecondPlayerPort(), 1);
    EXPECT_TRUE(input.IsPortOpen(1));
    EXPECT_EQ(input.GetConnectedCount(), 2);
    EXPECT_EQ(input.GetActivePort(), 0) << "the first player keeps the active port";
    EXPECT_EQ(input.GetPort(1)->keyboard, nullptr) << "the keyboard and mouse stay the first player's";
    EXPECT_EQ(input.GetPort(1)->mouse, nullptr);

    // The sticks are pushed opposite ways, so a table reading the wrong pad would show the wrong
    // sign.
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(firstPad), SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(SDL_JoystickFromInstanceID(secondPad), SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(secondPad), SDL_CONTROLLER_BUTTON_A, 1);
    input.PollDevices();
    input.GetMinigameInput(&first, &second);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    EXPECT_LT(first->GetRecord(2).value, -0.9f);
    EXPECT_GT(second->GetRecord(2).value, 0.9f);
    EXPECT_EQ(first->GetRecord(0).nValue, 0);
    EXPECT_EQ(second->GetRecord(0).nValue, 1) << "pressed on the second pad only";

    // Each port rumbles its own pad, and the poll after the last request stops the second one too.
    const int firstCalls = m_rumble.calls;
    // The call count of the first pad is compared, not its strength, so even a write of 0 to the
    // wrong pad would be noticed.
    ASSERT_EQ(input.Rumble(2, 1.0f, 600000, 1), 1);
    EXPECT_EQ(secondLog.high, 65535);
    EXPECT_EQ(m_rumble.calls, firstCalls);
    input.PollDevices();
    EXPECT_EQ(secondLog.high, 0);

    input.CloseSecondPlayerPort();
    EXPECT_FALSE(input.IsPortOpen(1));
    EXPECT_EQ(input.GetConnectedCount(), 1);
    input.GetMinigameInput(&first, &second);
    EXPECT_EQ(second, nullptr);

    // With this pad gone, the only one left is held by port 0, so opening a second port has to
    // fail with -1.
    vesktest::DetachPad(secondPad);
    SDL_JoystickUpdate();
    EXPECT_EQ(input.OpenSecondPlayerPort(), -1) << "the first player's pad is never taken twice";
    EXPECT_FALSE(input.IsPortOpen(1));
}

} // namespace

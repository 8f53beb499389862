// The device mapping onto the virtual pad, driven through the real device stand-ins: keys and mouse by
// pushed SDL events, controllers by SDL virtual joysticks. Game mode by the bindings, GUI mode with its menu
// keys and name entry by keyboard layout, the mouse and wheel, controller profiles (sticks, hats, axis
// d-pads, the shared trigger axis), and the quit, screenshot and last-device side effects.
#include "app/appglobals.h"
#include "app/input/devicemapping.h"
#include "app/input/xbinput.h"
#include "render/enginewindow.h"
#include "render/screenshot.h"

#include "bindings_fixture.h"
#include "support/virtualpad.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
using bindingstest::SettingsFixture;

// Records what the mapping asks of the GUI.
struct FakeGui : IGuiInputSink
{
    // The tests set these flags to put the GUI into a state; the mapping reads them back through
    // the overrides below.
    bool textEntry = false;
    bool symbols = false;
    bool wheelAsTriggers = false;
    // Grows over a whole test, so an expectation compares everything typed so far unless the test
    // clears it.
    std::string typed;
    // Backspace is counted and does not shorten typed, so a test sees the call itself and the text
    // stays as it was entered.
    int backspaces = 0;
    // Kept apart from the plain counter and from typed, so a test can tell which of the two entry
    // panels a key was sent to.
    int symbolBackspaces = 0;
    int symbolSpaces = 0;

    bool IsTextEntryOpen() override { return textEntry; }
    bool IsSymbolsPanelActive() override { return symbols; }
    void AppendText(const char* utf8) override { typed += utf8; }
    void Backspace() override { backspaces++; }
    void SymbolsBackspace() override { symbolBackspaces++; }
    void SymbolsTypeSpace() override { symbolSpaces++; }
    bool WantsWheelAsTriggers() override { return wheelAsTriggers; }
};

// Builds an expected pad. Everything not passed in is zero, so comparing with it also proves that
// no other button, stick or wheel value was set. Up is positive on the stick.
CXbPadState Pad(uint32_t buttons = 0, int16_t leftX = 0, int16_t leftY = 0)
{
    CXbPadState pad{};
    pad.buttons = buttons;
    pad.leftStickX = leftX;
    pad.leftStickY = leftY;
    return pad;
}

// The same with the listed analog buttons at 255, the value a key or mouse button gives when it
// stands for a pressure-sensitive button.
CXbPadState Pressing(std::initializer_list<int> analogs, uint32_t buttons = 0)
{
    CXbPadState pad = Pad(buttons);
    for (int a : analogs)
        pad.analog[a] = 255;
    return pad;
}

// Compares field by field with EXPECT, so one wrong field does not hide the others; the trace
// names the table row that failed.
void ExpectPad(const CXbPadState& actual, const CXbPadState& expected, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(actual.buttons, expected.buttons);
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(actual.analog[i], expected.analog[i]) << "analog " << i;
    EXPECT_EQ(actual.leftStickX, expected.leftStickX);
    EXPECT_EQ(actual.leftStickY, expected.leftStickY);
    EXPECT_EQ(actual.rightStickX, expected.rightStickX);
    EXPECT_EQ(actual.rightStickY, expected.rightStickY);
    EXPECT_EQ(actual.wheel, expected.wheel);
}

// Drives the input layer from the outside. Press, AttachPad and AttachStick change what SDL
// reports, Frame polls and maps it, and ReleaseAll puts keys and mouse buttons back up. Controller
// axes, hats and buttons are not touched by ReleaseAll, so a test that moves them sets or resets
// them itself.
class DeviceMappingTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Without the hint SDL drops joystick input while no window of the program has the focus,
        // as in a headless run. It is set before the joystick subsystem starts.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0);
        g_EngineWindow.windowActive = 1;
        // The quit and screenshot requests are globals that outlive a test, so they are cleared on
        // both sides of it.
        g_bQuitRequested = false;
        ScreenShotRequested = 0;
        SetGuiInputSink(&m_gui);
    }

    void TearDown() override
    {
        // The order matters: keys go up while the input layer still exists to poll them, then the
        // layer is destroyed, and after that the sink it reported to is unset and the virtual pads
        // are detached. The SDL subsystems and the settings go last.
        ReleaseAll();
        m_input.reset();
        SetGuiInputSink(nullptr);
        // A static setting that the Xbox pad test leaves on; the next test must start without it.
        CInputBindings::SetUsesXInput(false);
        for (SDL_JoystickID id : m_virtual)
            vesktest::DetachPad(id);
        // Events still queued here would otherwise reach the next test's first poll.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER);
        g_bQuitRequested = false;
        ScreenShotRequested = 0;
        SettingsFixture::TearDown();
    }

    // The input layer, its devices acquired by a first poll.
    CXbInput& Input()
    {
        // Created on first use, so a test can attach its controller beforehand and have it present
        // at the first poll.
        if (!m_input)
        {
            m_input = std::make_unique<CXbInput>();
            m_input->SetActivePort(0);
            m_input->PollDevices();
        }
        return *m_input;
    }

    // The triggers are moved to rest at once: at 0, the middle of the axis range, SDL would report
    // them as half pulled. The caller closes the returned handle; TearDown detaches the device.
    SDL_Joystick* AttachPad(bool xbox)
    {
        SDL_Joystick* pad = Attach(xbox ? vesktest::XboxPadDesc() : vesktest::GamePadDesc("Virtual Pad"));
        for (int axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
            SDL_JoystickSetVirtualAxis(pad, axis, RestingAxis(axis));
        return pad;
    }

    // A virtual pad's triggers rest at the bottom of the axis range, the other axes in the middle.
    static Sint16 RestingAxis(int axis)
    {
        return axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT ? -32768
                                                                                                   : 0;
    }

    // A joystick without a controller mapping: its axes, hats and buttons keep their raw order.
    SDL_Joystick* AttachStick(int axes, int hats)
    {
        // An unknown type keeps SDL from treating the device as a game controller, so a test
        // addresses its axes by plain index.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.naxes = Uint16(axes);
        desc.nhats = Uint16(hats);
        desc.nbuttons = 12;
        desc.name = "Virtual Stick";
        return Attach(desc);
    }

    SDL_Joystick* Attach(const SDL_VirtualJoystickDesc& desc)
    {
        // The device index is valid just until devices come or go, so the instance id is what is
        // remembered for TearDown.
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        m_virtual.push_back(SDL_JoystickGetDeviceInstanceID(index));
        // Opened here so the test can move it; the input layer opens its own handle.
        return SDL_JoystickOpen(index);
    }

    // Keys pushed before the input layer exists would not reach it.
    void Press(std::initializer_list<SDL_Scancode> codes)
    {
        // Creates the input layer if need be. Several codes pushed in one call, or in several
        // calls before a Frame, are seen by the same poll and count as pressed together.
        Input();
        for (SDL_Scancode code : codes)
        {
            PushKey(code, true);
            m_down.push_back(code);
        }
    }

    // Sends key-up for what Press recorded and button-up for the three mouse buttons, whether or
    // not they were down. It polls but does not map, so the name entry tests run a Frame
    // afterwards to let the mapping see the keys up before the next press.
    void ReleaseAll()
    {
        for (SDL_Scancode code : m_down)
            PushKey(code, false);
        m_down.clear();
        SDL_Event up{};
        for (Uint8 button : {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT})
        {
            up.type = SDL_MOUSEBUTTONUP;
            up.button.button = button;
            SDL_PushEvent(&up);
        }
        // A test may end without ever having created the input layer.
        if (m_input)
            m_input->PollDevices();
    }

    static void PushKey(SDL_Scancode code, bool down)
    {
        // Only the type and the scan code are filled in; the key code stays zero, so the tests
        // describe physical keys and not the host's layout.
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.keysym.scancode = code;
        SDL_PushEvent(&event);
    }

    // One frame: poll the devices and map port 0.
    const CXbPadState& Frame(bool guiMode)
    {
        // The result refers to the port's own state, which the next Frame overwrites; copy it to
        // compare two frames.
        CXbInput& input = Input();
        input.PollDevices();
        EXPECT_EQ(input.MapDevicesToPad(0, guiMode ? 1 : 0), 1);
        return input.GetPort(0)->current;
    }

    FakeGui m_gui;
    std::unique_ptr<CXbInput> m_input;
    std::vector<SDL_JoystickID> m_virtual;
    std::vector<SDL_Scancode> m_down;
};

TEST_F(DeviceMappingTest, GameModeFollowsTheBindings)
{
    const uint32_t extra15 = 1u << 15;
    const struct
    {
        const char* what;
        std::vector<SDL_Scancode> keys;
        CXbPadState expected;
    } cases[] = {
        {"W", {SDL_SCANCODE_W}, Pad(0, 0, 32767)},
        {"S and A", {SDL_SCANCODE_S, SDL_SCANCODE_A}, Pad(0, -32767, -32767)},
        {"A and D cancel", {SDL_SCANCODE_A, SDL_SCANCODE_D}, Pad()},
        {"Q holds back Tab", {SDL_SCANCODE_Q, SDL_SCANCODE_TAB}, Pressing({kPadLeftTrigger})},
        {"Tab", {SDL_SCANCODE_TAB}, Pressing({kPadRightTrigger})},
        {"T", {SDL_SCANCODE_T}, Pressing({kPadLeftTrigger, kPadRightTrigger})},
        {"number, I, Ctrl and H",
         {SDL_SCANCODE_1, SDL_SCANCODE_I, SDL_SCANCODE_LCTRL, SDL_SCANCODE_H},
         Pad(extra15 | (1u << 11) | (1u << 8) | (1u << 25))},
        {"keypad 0", {SDL_SCANCODE_KP_0}, Pad(1u << 24)},
        {"E, Escape and P",
         {SDL_SCANCODE_E, SDL_SCANCODE_ESCAPE, SDL_SCANCODE_P},
         Pressing({kPadBlack}, kPadStart | kPadBack)},
        {"Space and F", {SDL_SCANCODE_SPACE, SDL_SCANCODE_F}, Pressing({kPadB, kPadY})},
    };
    // Each row is mapped twice without a new event: a held key must go on giving the same pad, not
    // just on the frame it went down. The release at the end keeps one row's keys out of the next.
    for (const auto& c : cases)
    {
        for (SDL_Scancode code : c.keys)
            Press({code});
        ExpectPad(Frame(false), c.expected, c.what);
        ExpectPad(Frame(false), c.expected, std::string(c.what) + ", held");
        ReleaseAll();
    }

    // The right stick clicks from the keyboard only with free look on.
    Input().GetBindings(0).SetBinding(35, 1, 48); // B
    Press({SDL_SCANCODE_B});
    // B stays down across both frames, so the free look option is the one thing that differs
    // between no button and the stick click.
    EXPECT_EQ(Frame(false).buttons, 0u);
    Input().GetBindings(0).SetInputOption(CInputBindings::kOptionFreeLook, 1);
    EXPECT_EQ(Frame(false).buttons, uint32_t(kPadRightStickClick));
}

TEST_F(DeviceMappingTest, KeyboardAndStickAddOnTheVerticalAxis)
{
    SDL_Joystick* pad = AttachPad(false);
    ASSERT_NE(pad, nullptr);
    const struct
    {
        bool w;
        Sint16 stickY; // SDL: down is positive
        // The stick's sign is flipped and the key added before clamping. W with the stick fully
        // down gives 32767 - 32767 = 0; had the stick been clamped to -32766 first, 1 would be
        // left. Both up gives 32767 + 32768, cut to 32767. A stick at 6000 is ignored, otherwise W
        // would drop to 26767, while 7000 passes unscaled.
        int16_t expected;
    } cases[] = {
        {true, -32768, 32767},                    // both up: clamped
        {false, -32768, 32767}, {true, 32767, 0}, // they cancel
        {false, 32767, -32766},                   // the lower clamp stops one short
        {true, 6000, 32767},                      // inside the stick's noise band
        {false, -7000, 7000},
    };
    // The stick is set anew in each row, so it needs no reset; W does, and ReleaseAll lifts it.
    for (const auto& c : cases)
    {
        if (c.w)
            Press({SDL_SCANCODE_W});
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, c.stickY);
        EXPECT_EQ(Frame(false).leftStickY, c.expected) << "W " << c.w << ", stick " << c.stickY;
        ReleaseAll();
    }
    EXPECT_EQ(CInputBindings::GetChosenProfile(), 0) << "an unknown pad uses the generic profile";
    SDL_JoystickClose(pad);
}

// The same keys mean other things here than in the game: Q, which pulls the left trigger there,
// does nothing, and Shift with Tab takes its place.
TEST_F(DeviceMappingTest, MenusUseFixedKeys)
{
    const struct
    {
        const char* what;
        std::vector<SDL_Scancode> keys;
        CXbPadState expected;
    } cases[] = {
        {"S", {SDL_SCANCODE_S}, Pad(0, 0, -32767)},
        {"Up and D", {SDL_SCANCODE_UP, SDL_SCANCODE_D}, Pad(0, 32767, 32767)},
        {"Shift and Tab", {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_TAB}, Pressing({kPadLeftTrigger})},
        {"right Shift and Tab", {SDL_SCANCODE_RSHIFT, SDL_SCANCODE_TAB}, Pressing({kPadLeftTrigger})},
        {"Tab", {SDL_SCANCODE_TAB}, Pressing({kPadRightTrigger})},
        {"Escape and Enter", {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_RETURN}, Pressing({kPadA, kPadB})},
        {"Q is no menu key", {SDL_SCANCODE_Q}, Pad()},
    };
    for (const auto& c : cases)
    {
        for (SDL_Scancode code : c.keys)
            Press({code});
        ExpectPad(Frame(true), c.expected, c.what);
        ReleaseAll();
    }
}

TEST_F(DeviceMappingTest, NameEntryTypesOncePerPress)
{
    // With a text entry open, letters go to the sink and no longer move the stick, though the
    // frame is still mapped in GUI mode.
    m_gui.textEntry = true;
    Press({SDL_SCANCODE_S});
    ExpectPad(Frame(true), Pad(), "S types instead of moving");
    EXPECT_EQ(m_gui.typed, "s");
    Frame(true);
    EXPECT_EQ(m_gui.typed, "s") << "a held key types once";

    // S is still held from above and must not type again. X was pressed before the digits, yet the
    // expected text is 1, 0, X: the keys are gone through by DirectInput scan code, where 1 is 2,
    // 0 is 11 and X is 45.
    Press({SDL_SCANCODE_LSHIFT, SDL_SCANCODE_X, SDL_SCANCODE_1, SDL_SCANCODE_0, SDL_SCANCODE_DOWN});
    ExpectPad(Frame(true), Pad(0, 0, -32767), "arrows still move");
    EXPECT_EQ(m_gui.typed, "s10X") << "digits ignore Shift, letters do not; in scan-code order";
    ReleaseAll();
    Frame(true);

    Press({SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN});
    ExpectPad(Frame(true), Pressing({kPadA}), "Enter still confirms");
    EXPECT_EQ(m_gui.typed, "s10X ");
    EXPECT_EQ(m_gui.backspaces, 1);
    ReleaseAll();
    Frame(true);

    // The text entry stays open as well, so this shows that the symbols panel takes precedence for
    // Backspace and Space; typed must not gain a second space.
    m_gui.symbols = true;
    Press({SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_SPACE});
    Frame(true);
    EXPECT_EQ(m_gui.symbolBackspaces, 1);
    EXPECT_EQ(m_gui.symbolSpaces, 1);
    EXPECT_EQ(m_gui.typed, "s10X ");
}

TEST_F(DeviceMappingTest, NameEntryFollowsTheTalkTableLanguage)
{
    m_gui.textEntry = true;
    const struct
    {
        uint32_t language;
        bool shift;
        SDL_Scancode key;
        // An empty string means the key types nothing in that language. Language 1 moves letters
        // about: M is silent there and the semicolon key types m.
        const char* typed;
    } cases[] = {
        {0, false, SDL_SCANCODE_Z, "z"},
        {2, false, SDL_SCANCODE_Z, "y"},
        {2, false, SDL_SCANCODE_Y, "z"},
        {2, true, SDL_SCANCODE_SEMICOLON, "\xC3\x96"}, // Ö
        {2, false, SDL_SCANCODE_MINUS, "\xC3\x9F"},    // ß
        {1, false, SDL_SCANCODE_Q, "a"},
        {1, true, SDL_SCANCODE_Z, "W"},
        {1, false, SDL_SCANCODE_M, ""},
        {1, false, SDL_SCANCODE_SEMICOLON, "m"},
        {3, false, SDL_SCANCODE_EQUALS, "\xC3\xAC"},   // ì
        {4, true, SDL_SCANCODE_BACKSLASH, "\xC3\x87"}, // Ç
        {0, false, SDL_SCANCODE_SEMICOLON, ""},
    };
    for (const auto& c : cases)
    {
        // SetLanguage writes each row's file to the same path, so the table lets go of the
        // previous one before it is rewritten and loaded again.
        m_table.Close();
        SetLanguage(c.language);
        m_gui.typed.clear();
        if (c.shift)
            Press({SDL_SCANCODE_LSHIFT});
        // Shift and the key arrive in the same poll; the mapping must look at Shift's state in
        // that frame and not rely on an earlier one.
        Press({c.key});
        Frame(true);
        EXPECT_EQ(m_gui.typed, c.typed) << "language " << c.language << ", scan code "
                                        << int(DIKFromSDLScancode(c.key)) << (c.shift ? " with Shift" : "");
        ReleaseAll();
        Frame(true);
    }
}

TEST_F(DeviceMappingTest, MouseButtonsAndWheel)
{
    // Created before the first event because the lambdas below push straight to SDL and do not go
    // through Press, which would see to it.
    CXbInput& input = Input();
    auto mouse = [](Uint32 type, Uint8 button)
    {
        SDL_Event event{};
        event.type = type;
        event.button.button = button;
        SDL_PushEvent(&event);
    };
    auto wheel = [](int y)
    {
        SDL_Event event{};
        event.type = SDL_MOUSEWHEEL;
        event.wheel.y = y;
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        SDL_PushEvent(&event);
    };

    // Left, right and middle are mouse controls 256, 257 and 258: A, X (slot 1) and B (slot 2).
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    mouse(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE);
    // These bits report the mouse buttons themselves and are there in both modes. The analog A, X
    // and B come from the game bindings, so they are missing from the menu frame that follows with
    // the buttons still held.
    const uint32_t bits = (1u << 12) | (1u << 14) | (1u << 13);
    ExpectPad(Frame(false), Pressing({kPadA, kPadX, kPadB}, bits), "game mode");
    ASSERT_NE(GetPublishedMouseState(), nullptr);
    // DirectInput marks a pressed button by the high bit of its byte.
    EXPECT_EQ(GetPublishedMouseState()->rgbButtons[0], 0x80);
    ExpectPad(Frame(true), Pad(bits), "menus see the buttons only");
    ReleaseAll();

    // Two notches pull the trigger no further than one would: it is on or off, and the sign picks
    // the side. The notch count itself goes into the wheel field, even in a menu that gets no
    // trigger.
    const struct
    {
        bool gui;
        bool wheelAsTriggers;
        int notches;
        CXbPadState expected;
    } cases[] = {
        {false, false, 2, Pressing({kPadRightTrigger})},
        {false, false, -1, Pressing({kPadLeftTrigger})},
        {true, false, 1, Pad()},
        {true, true, 1, Pressing({kPadRightTrigger})},
    };
    // The count belongs to one frame: after 2 notches the next row expects -1, not the running sum
    // 1.
    for (const auto& c : cases)
    {
        m_gui.wheelAsTriggers = c.wheelAsTriggers;
        wheel(c.notches);
        CXbPadState expected = c.expected;
        expected.wheel = int16_t(c.notches);
        ExpectPad(Frame(c.gui), expected, "wheel " + std::to_string(c.notches) + (c.gui ? " in a menu" : ""));
    }

    // Without a mouse nothing is published.
    input.GetPort(0)->mouse = nullptr;
    Frame(false);
    // It was set earlier in this test, so the mapping has to clear the published pointer and not
    // just leave it alone.
    EXPECT_EQ(GetPublishedMouseState(), nullptr);
}

TEST_F(DeviceMappingTest, XboxPadTriggersHatAndButtons)
{
    SDL_Joystick* pad = AttachPad(true);
    ASSERT_NE(pad, nullptr);
    // The first poll finds the pad attached above and switches to the XInput profile, which the
    // next check reads.
    Input();
    ASSERT_TRUE(CInputBindings::UsesXInput());
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, Sint16>> axes;
        std::vector<int> buttons;
        CXbPadState expected;
    };
    // Pad takes just the left stick, so this one is filled in by hand. Fully down is 32767 in SDL;
    // flipped it becomes -32767 and the lower clamp stops it at -32766, as on the left stick.
    CXbPadState lookDown = Pad();
    lookDown.rightStickY = -32766;
    // The triggers share one axis and pull it in opposite directions, left up and right down, so
    // two full pulls sum to the resting value and neither is seen.
    const Case cases[] = {
        {"left trigger", {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767}}, {}, Pressing({kPadLeftTrigger})},
        {"right trigger", {{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767}}, {}, Pressing({kPadRightTrigger})},
        {"both triggers cancel on the shared axis",
         {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767}},
         {},
         Pad()},
        {"A, Start and right shoulder",
         {},
         {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
         Pressing({kPadA, kPadBlack}, kPadStart)},
        {"d-pad up and right",
         {},
         {SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
         Pad(kPadDpadUp | kPadDpadRight)},
        {"right stick pulled down", {{SDL_CONTROLLER_AXIS_RIGHTY, 32767}}, {}, lookDown},
        {"at rest", {}, {}, Pad()},
    };
    for (const Case& c : cases)
    {
        for (const auto& [axis, value] : c.axes)
            SDL_JoystickSetVirtualAxis(pad, axis, value);
        for (int button : c.buttons)
            SDL_JoystickSetVirtualButton(pad, button, 1);
        ExpectPad(Frame(false), c.expected, c.what);
        // Back to the resting value of each axis, which for a trigger is -32768; at 0 it would
        // still be half pulled in the next row.
        for (const auto& [axis, value] : c.axes)
            SDL_JoystickSetVirtualAxis(pad, axis, RestingAxis(axis));
        for (int button : c.buttons)
            SDL_JoystickSetVirtualButton(pad, button, 0);
    }
    SDL_JoystickClose(pad);
}

TEST_F(DeviceMappingTest, RawSticksDriveTheDpadByHatOrAxisPair)
{
    // Seven axes, because the slider used below is the axis with index 6.
    SDL_Joystick* stick = AttachStick(7, 1);
    ASSERT_NE(stick, nullptr);
    CInputBindings& bindings = Input().GetBindings(0);
    ASSERT_EQ(bindings.GetDeviceControl(6), 32) << "generic profile: the first hat";

    const struct
    {
        Uint8 hat;
        uint32_t expected;
    } hats[] = {
        {SDL_HAT_CENTERED, 0}, {SDL_HAT_LEFTDOWN, kPadDpadDown | kPadDpadLeft}, {SDL_HAT_UP, kPadDpadUp}};
    for (const auto& h : hats)
    {
        SDL_JoystickSetVirtualHat(stick, 0, h.hat);
        EXPECT_EQ(Frame(false).buttons, h.expected) << "hat " << int(h.hat);
    }
    // The hat is centred before the d-pad is bound to axes, so it cannot add directions to the
    // rows below.
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_CENTERED);

    // Pads whose d-pad is an axis pair: rotation x up/down, the first slider left/right.
    for (int function : {6, 7})
        bindings.SetDeviceControl(function, 12);
    for (int function : {8, 9})
        bindings.SetDeviceControl(function, 24);
    // A trigger bound to the z rotation follows the z axis.
    bindings.SetDeviceControl(16, 20);
    // Both triggers share one control and its sign tells them apart: 30000 pulls the left, -30000
    // the right. 23552 pulls neither, so the threshold is not below it.
    bindings.SetDeviceControl(17, 20);
    const struct
    {
        Sint16 rotationX;
        Sint16 slider;
        Sint16 z;
        CXbPadState expected;
    } axes[] = {
        {-7000, 7000, 0, Pad(kPadDpadUp | kPadDpadRight)},
        {7000, -7000, 0, Pad(kPadDpadDown | kPadDpadLeft)},
        {6000, 0, 30000, Pressing({kPadLeftTrigger})},
        {0, 0, -30000, Pressing({kPadRightTrigger})},
        {0, 0, 23552, Pad()},
    };
    for (const auto& a : axes)
    {
        // SDL's raw axis indices: 3 is rotation x, 6 the first slider and 2 the z axis. A rotation
        // of 6000 is too small for a d-pad press, 7000 is enough.
        SDL_JoystickSetVirtualAxis(stick, 3, a.rotationX);
        SDL_JoystickSetVirtualAxis(stick, 6, a.slider);
        SDL_JoystickSetVirtualAxis(stick, 2, a.z);
        CXbPadState expected = a.expected;
        // The generic profile puts the look stick on z and z rotation.
        expected.rightStickX = a.z;
        ExpectPad(Frame(false), expected,
                  "rx " + std::to_string(a.rotationX) + ", slider " + std::to_string(a.slider) + ", z " +
                      std::to_string(a.z));
    }
    SDL_JoystickClose(stick);
}

TEST_F(DeviceMappingTest, QuitScreenshotAndLastDevice)
{
    SDL_Joystick* pad = AttachPad(false);
    ASSERT_NE(pad, nullptr);

    Press({SDL_SCANCODE_PRINTSCREEN});
    Frame(false);
    EXPECT_EQ(ScreenShotRequested, 1);
    EXPECT_EQ(g_bControllerInUse, 0);
    // Cleared by hand while the key is still held, so that a request repeated by the next frame
    // would show.
    ScreenShotRequested = 0;
    Frame(true);
    EXPECT_EQ(ScreenShotRequested, 0) << "only the frame the key went down";
    ReleaseAll();
    Frame(false);

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 20000);
    EXPECT_EQ(Frame(false).leftStickX, 20000);
    EXPECT_EQ(g_bControllerInUse, 1);
    // Back to the middle, otherwise 20000 would turn up as sideways movement in the pad expected
    // below.
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0);
    ASSERT_NE(GetPublishedControllerState(), nullptr);

    // W is held too, to show that the frame which asks to quit is still mapped in full.
    Press({SDL_SCANCODE_LALT, SDL_SCANCODE_F4, SDL_SCANCODE_W});
    ExpectPad(Frame(false), Pad(0, 0, 32767), "Alt, F4 and W");
    EXPECT_TRUE(g_bQuitRequested);
    SDL_JoystickClose(pad);
}

TEST_F(DeviceMappingTest, EveryMappingStartsFromARestingPad)
{
    CXbInput& input = Input();
    CInputPort* port = input.GetPort(0);
    IDirectInputDevice8A* keyboard = port->keyboard;
    port->keyboard = nullptr;
    // Leftovers from an earlier frame. With no keyboard to read, the mapping must still clear them
    // and hand them on to previous, where the Start bit is looked for.
    port->current = Pressing({kPadA}, kPadStart);
    EXPECT_EQ(input.MapDevicesToPad(0, 0), 1);
    ExpectPad(port->current, Pad(), "a port without a keyboard");
    EXPECT_EQ(port->previous.buttons, uint32_t(kPadStart));
    // Put back before TearDown polls and destroys the input layer, which then finds the port as it
    // set it up.
    port->keyboard = keyboard;
    // Only port 0 was activated in Input, so port 2 has nothing to map and the call reports 0
    // where an open port reports 1.
    EXPECT_EQ(input.MapDevicesToPad(2, 0), 0) << "a closed port";
}

} // namespace

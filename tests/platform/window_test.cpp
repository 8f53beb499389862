/*
 * Checks the Win32-style window layer against the SDL window underneath it, from class
 * registration through messages, input and geometry to gamma ramps. The fixture registers a class
 * and makes one hidden window per test, then a test either pushes a made-up SDL event and reads
 * the queued messages it became, or calls the API and looks at what the window procedure was sent.
 * Messages sent straight to the procedure land in a global list, while posted ones wait in the
 * queue until a peek or get takes them. The two routes are checked separately, so a test must
 * empty the right one before the step it measures. The global list, the queue, the cursor clip and
 * the capture outlive a single test, which is why set-up and tear-down reset them.
 */
#include "platform/win32/window.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Messages the window procedure was called with, in call order. Queued messages appear here only
// once they are dispatched.
std::vector<MSG> g_received;
// What the procedure answers to WM_CREATE: 0 lets the window be made, -1 refuses it.
LRESULT g_createAnswer = 0;

// Records the message before acting on it, so a message sent from within the default handling is
// listed after the one that caused it.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    g_received.push_back({window, message, wParam, lParam, 0, {0, 0}});
    if (message == WM_CREATE)
        return g_createAnswer;
    // The default handling must run, since the close test relies on it to turn WM_CLOSE into
    // destruction.
    return DefWindowProcA(window, message, wParam, lParam);
}

// A registered class and one hidden window, with the queue drained of whatever creating it produced.
class WindowTest : public ::testing::Test
{
protected:
    // Runs once, before the first window is made. The final 0 keeps a driver already chosen in the
    // environment, so tests can't assume the offscreen one.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "offscreen", 0); }

    void SetUp() override
    {
        // Both globals carry over from the previous test. A leftover -1 in the create answer would
        // make the window below fail.
        g_received.clear();
        g_createAnswer = 0;
        WNDCLASSA wc{};
        // CS_DBLCLKS is what lets the second click of a pair arrive as a double-click message in
        // the mouse test.
        wc.style = CS_OWNDC | CS_DBLCLKS;
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "VeskTestWindow";
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with a null window.
        ASSERT_NE(RegisterClassA(&wc), 0);
        m_window = CreateWindowA("VeskTestWindow", "Test Window", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240,
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(m_window, nullptr);
        // Creation can both queue messages and call the procedure, so the queue and the list are
        // emptied in turn.
        Drain();
        g_received.clear();
    }

    void TearDown() override
    {
        // A test may have destroyed the window itself and left the old handle in place, so a
        // non-null handle isn't enough.
        if (m_window && IsWindow(m_window))
            DestroyWindow(m_window);
        // Has to follow the destruction, because a class with a living window can't be
        // unregistered. The result is ignored, as one test has already removed the class by now.
        UnregisterClassA("VeskTestWindow", GetModuleHandleA(nullptr));
        ClipCursor(nullptr);
        ReleaseCapture();
        // Takes out what a test left unread, such as the last thread message of the queue test,
        // which would otherwise turn up in the next one.
        Drain();
    }

    // Removes messages for every window and for the thread without dispatching them, so the
    // procedure isn't called for what is thrown away. Peeking also pumps SDL, which the cursor
    // test uses.
    static void Drain()
    {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        {
        }
    }

    // Pushes an SDL event and answers the messages it turned into, in order.
    std::vector<MSG> Translate(SDL_Event event)
    {
        // SDL answers 1 only when the event was really queued; 0 means a filter dropped it, which
        // would otherwise look like an event that produces no messages.
        EXPECT_EQ(SDL_PushEvent(&event), 1);
        std::vector<MSG> messages;
        MSG message;
        // Filtered to the test window, so thread messages stay queued. Nothing is dispatched: the
        // caller sees the messages as queued, and the procedure has not run for them.
        while (PeekMessageA(&message, m_window, 0, 0, PM_REMOVE))
            messages.push_back(message);
        return messages;
    }

    // The scancode is the physical key and the sym is what the layout puts on it. They are passed
    // separately so that a test can make them disagree.
    SDL_Event Key(SDL_Scancode scancode, SDL_Keycode sym, bool down, bool repeat = false)
    {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        // The window ID is what ties a made-up event to the window under test.
        event.key.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat ? 1 : 0;
        event.key.keysym.scancode = scancode;
        event.key.keysym.sym = sym;
        return event;
    }

    SDL_Event WindowEvent(SDL_WindowEventID id)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
        event.window.event = Uint8(id);
        return event;
    }

    // A click count of 2 marks the press as the second of a double click.
    SDL_Event Button(Uint8 button, bool down, int x, int y, Uint8 clicks = 1)
    {
        SDL_Event event{};
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
        event.button.button = button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = clicks;
        event.button.x = x;
        event.button.y = y;
        return event;
    }

    // The window under test, destroyed by TearDown if it still exists.
    HWND m_window = nullptr;
};

} // namespace

TEST_F(WindowTest, ClassesAndWindowLifetime)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "VESKTESTWINDOW"; // names match without regard to case
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    // The class was registered with the module handle, yet a null instance still finds it: the
    // failure is about the living window, not about a missing class.
    EXPECT_FALSE(UnregisterClassA("VeskTestWindow", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
    EXPECT_EQ(CreateWindowA("NoSuchClass", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    EXPECT_EQ(FindWindowA("vesktestwindow", "Test Window"), m_window);
    ASSERT_NE(GetSDLWindow(m_window), nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(GetSDLWindow(m_window)), "Test Window");
    EXPECT_TRUE(SDL_GetWindowFlags(GetSDLWindow(m_window)) & SDL_WINDOW_HIDDEN);

    // A procedure that refuses WM_CREATE gets no window.
    g_createAnswer = -1;
    EXPECT_EQ(CreateWindowA("VeskTestWindow", "Refused", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // The refused window must not linger half-made, where a search by title would still find it.
    EXPECT_EQ(FindWindowA(nullptr, "Refused"), nullptr);
    g_createAnswer = 0;

    // Destroying sends WM_DESTROY at once and drops the window's queued messages.
    ASSERT_TRUE(PostMessageA(m_window, WM_USER, 1, 2));
    // The refused creation also called the procedure, so its messages have to go before those of
    // the destruction are counted. Clearing this list doesn't touch the posted WM_USER.
    g_received.clear();
    EXPECT_TRUE(DestroyWindow(m_window));
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].message, UINT(WM_DESTROY));
    EXPECT_FALSE(IsWindow(m_window));
    EXPECT_EQ(FindWindowA("VeskTestWindow", nullptr), nullptr);
    MSG message;
    // The filter is null, so an empty answer proves that the WM_USER posted above went with its
    // window.
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_FALSE(DestroyWindow(m_window));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(PostMessageA(m_window, WM_USER, 0, 0));
    m_window = nullptr;
    // With the last window gone the same call that failed at the start succeeds, and a repeat
    // finds no class.
    EXPECT_TRUE(UnregisterClassA("VeskTestWindow", nullptr));
    EXPECT_FALSE(UnregisterClassA("VeskTestWindow", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
}

// Posts in the order thread message, 2, quit, 3, and expects a window-filtered reader to get 2, 3,
// quit, with the thread message left over.
TEST_F(WindowTest, QueueOrderFiltersAndQuit)
{
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 1, 0, 0)); // a thread message
    ASSERT_TRUE(PostMessageA(m_window, WM_USER + 2, 7, 8));
    PostQuitMessage(3);
    ASSERT_TRUE(PostMessageA(m_window, WM_USER + 3, 0, 0));

    MSG message;
    // The window filter passes over the thread message; posted messages come before the quit request.
    ASSERT_TRUE(PeekMessageA(&message, m_window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER + 2));
    // The peek above did not remove the message, so the same one comes again.
    ASSERT_EQ(GetMessageA(&message, m_window, 0, 0), 1);
    EXPECT_EQ(message.message, UINT(WM_USER + 2));
    EXPECT_EQ(message.hwnd, m_window);
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_EQ(message.lParam, 8);
    // Equal lower and upper bounds let only that one message number through.
    ASSERT_EQ(GetMessageA(&message, m_window, WM_USER + 3, WM_USER + 3), 1);
    EXPECT_EQ(message.message, UINT(WM_USER + 3));

    // The quit request passes any window filter; peeking leaves it queued.
    ASSERT_TRUE(PeekMessageA(&message, m_window, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    // Zero is how GetMessage reports WM_QUIT, which ends a message loop; the exit code 3 travels
    // in wParam.
    EXPECT_EQ(GetMessageA(&message, m_window, 0, 0), 0);
    EXPECT_EQ(message.message, UINT(WM_QUIT));
    EXPECT_EQ(message.wParam, 3u);

    // The thread message stayed for a thread-message filter.
    EXPECT_FALSE(PeekMessageA(&message, m_window, 0, 0, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&message, HWND_THREAD_MESSAGES, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_USER + 1));
    EXPECT_EQ(message.hwnd, nullptr);
    // With no window there is no procedure to call, so dispatching answers 0.
    EXPECT_EQ(DispatchMessageA(&message), 0);

    // A filter naming a window that is gone still lets the quit request through.
    HWND stale = reinterpret_cast<HWND>(&message);
    // Something is waiting in the queue, so the failures below come from the handle and not from
    // an empty queue.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 4, 0, 0));
    EXPECT_FALSE(PeekMessageA(&message, stale, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    // An error is -1, which is not zero: a loop testing only for non-zero would keep running.
    EXPECT_EQ(GetMessageA(&message, stale, 0, 0), -1);
    PostQuitMessage(0);
    EXPECT_EQ(GetMessageA(&message, stale, 0, 0), 0);
}

TEST_F(WindowTest, KeysBecomeVirtualKeyMessages)
{
    struct Case
    {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode sym;
        bool down;
        bool repeat;
        UINT message;
        WPARAM vk;
        // Bits 0-15 hold the repeat count, 16-23 the scan code, 24 the extended-key mark, 29 Alt
        // held, 30 key was down before, 31 key released. For Alt+Enter up, 0xE01C0001 is bits 31,
        // 30 and 29, scan code 0x1C and count 1.
        DWORD lParam;
    };
    // The rows share one window and run in order, since the held Alt and Ctrl keys carry over from
    // row to row. Alt goes down in "alt itself" and makes the following keys system keys; Ctrl
    // held with it turns them back into plain ones with bit 29 clear. By "ctrl up" only Alt is
    // still held, so that release is a system key again. In "layout letter" the key code follows
    // the sym, 'A', while the scan code 0x10 stays that of the physical Q key.
    const Case cases[] = {
        {"letter", SDL_SCANCODE_A, SDLK_a, true, false, WM_KEYDOWN, 'A', 0x001E0001},
        {"repeat", SDL_SCANCODE_A, SDLK_a, true, true, WM_KEYDOWN, 'A', 0x401E0001},
        {"release", SDL_SCANCODE_A, SDLK_a, false, false, WM_KEYUP, 'A', 0xC01E0001},
        {"layout letter", SDL_SCANCODE_Q, SDLK_a, true, false, WM_KEYDOWN, 'A', 0x00100001},
        {"extended", SDL_SCANCODE_RIGHT, SDLK_RIGHT, true, false, WM_KEYDOWN, VK_RIGHT, 0x014D0001},
        {"alt itself", SDL_SCANCODE_LALT, SDLK_LALT, true, false, WM_SYSKEYDOWN, VK_MENU, 0x20380001},
        {"alt+enter", SDL_SCANCODE_RETURN, SDLK_RETURN, true, false, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001},
        {"alt+enter up", SDL_SCANCODE_RETURN, SDLK_RETURN, false, false, WM_SYSKEYUP, VK_RETURN, 0xE01C0001},
        {"ctrl with alt", SDL_SCANCODE_LCTRL, SDLK_LCTRL, true, false, WM_KEYDOWN, VK_CONTROL, 0x001D0001},
        {"ctrl+alt+x", SDL_SCANCODE_X, SDLK_x, true, false, WM_KEYDOWN, 'X', 0x002D0001},
        {"ctrl up", SDL_SCANCODE_LCTRL, SDLK_LCTRL, false, false, WM_SYSKEYUP, VK_CONTROL, 0xE01D0001},
        {"alt up", SDL_SCANCODE_LALT, SDLK_LALT, false, false, WM_SYSKEYUP, VK_MENU, 0xC0380001},
        {"keypad enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, true, false, WM_KEYDOWN, VK_RETURN,
         0x011C0001},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<MSG> messages = Translate(Key(c.scancode, c.sym, c.down, c.repeat));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].message, c.message);
        EXPECT_EQ(messages[0].wParam, c.vk);
        // Compared as unsigned 32-bit values, because releases set the top bit and would be
        // negative as a signed number.
        EXPECT_EQ(DWORD(messages[0].lParam), c.lParam);
    }
}

TEST_F(WindowTest, CharactersFromKeysAndText)
{
    // Built by hand and never queued: TranslateMessage works from the message it is given, and
    // only the character it makes goes into the queue.
    MSG down{m_window, WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&down));
    MSG sysDown{m_window, WM_SYSKEYDOWN, VK_RETURN, 0x201C0001, 0, {0, 0}};
    EXPECT_TRUE(TranslateMessage(&sysDown));
    MSG letter{m_window, WM_KEYDOWN, 'A', 0x001E0001, 0, {0, 0}};
    EXPECT_FALSE(TranslateMessage(&letter)); // typed letters come from text input
    MSG message;
    ASSERT_TRUE(PeekMessageA(&message, m_window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_CHAR));
    // Enter gives a carriage return, 0x0D.
    EXPECT_EQ(message.wParam, 0x0Du);
    ASSERT_TRUE(PeekMessageA(&message, m_window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, UINT(WM_SYSCHAR));

    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    // Seven bytes that make four characters. C3 A9 decodes to 0xE9 and fits one byte; E2 82 AC is
    // U+20AC, which doesn't, and becomes '?'; FF can't begin a UTF-8 sequence and becomes '?' too.
    std::strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC\xFF");
    std::vector<MSG> chars = Translate(text);
    // Exactly four also shows that the untranslated letter above left no character in the queue.
    ASSERT_EQ(chars.size(), 4u);
    EXPECT_EQ(chars[0].wParam, WPARAM('a'));
    EXPECT_EQ(chars[1].wParam, 0xE9u); // Latin-1 survives
    EXPECT_EQ(chars[2].wParam, WPARAM('?'));
    EXPECT_EQ(chars[3].wParam, WPARAM('?')); // a broken sequence
    for (const MSG& c : chars)
        EXPECT_EQ(c.message, UINT(WM_CHAR));
}

TEST_F(WindowTest, SetCursorPosWarpsInTheWindowWithoutARelativeMove)
{
    // Away from the origin, screen and window coordinates differ, so mixing them up would show.
    ASSERT_TRUE(SetWindowPos(m_window, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    int x, y;
    SDL_GetWindowPosition(GetSDLWindow(m_window), &x, &y);
    // A real move first, so that the warp has a previous position to jump from.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    motion.motion.x = 5;
    motion.motion.y = 6;
    Translate(motion);

    int watchedRelative = 0;
    // An event watch runs when an event is added to SDL's queue, before the message layer
    // translates it, so it sees the relative motion as the rest of the program would. SDL ignores
    // what a watch returns.
    const SDL_EventFilter watch = [](void* sum, SDL_Event* event)
    {
        // Absolute values keep opposite movements from cancelling out. Counted as movement, a jump
        // from (5, 6) to (160, 120) would add 155 + 114 = 269.
        if (event->type == SDL_MOUSEMOTION)
            *static_cast<int*>(sum) += std::abs(event->motion.xrel) + std::abs(event->motion.yrel);
        return 1;
    };
    SDL_AddEventWatch(watch, &watchedRelative);
    // SetCursorPos takes screen coordinates; this is the centre of the 320 by 240 window.
    ASSERT_TRUE(SetCursorPos(x + 160, y + 120));
    Drain();
    SDL_DelEventWatch(watch, &watchedRelative);
    POINT point{};
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, x + 160);
    EXPECT_EQ(point.y, y + 120);
    EXPECT_EQ(watchedRelative, 0) << "the jump must not read as the player moving the mouse";

    // Without a window there is nothing to warp.
    DestroyWindow(m_window);
    m_window = nullptr;
    EXPECT_FALSE(SetCursorPos(10, 10));
}

TEST_F(WindowTest, MouseMessagesPackLikeWindows)
{
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    motion.motion.x = -5; // captured mouse left of the window
    motion.motion.y = 17;
    std::vector<MSG> messages = Translate(motion);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_MOUSEMOVE));
    // The coordinate is a signed 16-bit half: -5 is stored as 0xFFFB, and reading it unsigned
    // would give 65531.
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), -5);
    EXPECT_EQ(GET_Y_LPARAM(messages[0].lParam), 17);

    // From here wParam is checked as the set of buttons held after each event, so the sequence
    // matters: left, then left and right, then right alone once the left is released.
    messages = Translate(Button(SDL_BUTTON_LEFT, true, 10, 20));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_LBUTTONDOWN));
    EXPECT_EQ(messages[0].wParam, WPARAM(MK_LBUTTON));
    EXPECT_EQ(messages[0].lParam, MAKELPARAM(10, 20));
    messages = Translate(Button(SDL_BUTTON_RIGHT, true, 10, 20));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_RBUTTONDOWN));
    EXPECT_EQ(messages[0].wParam, WPARAM(MK_LBUTTON | MK_RBUTTON));
    messages = Translate(Button(SDL_BUTTON_LEFT, false, 11, 21));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_LBUTTONUP));
    EXPECT_EQ(messages[0].wParam, WPARAM(MK_RBUTTON));
    messages = Translate(Button(SDL_BUTTON_RIGHT, false, 11, 21));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_RBUTTONUP));
    messages = Translate(Button(SDL_BUTTON_MIDDLE, true, 1, 1, 2)); // the class asks for double clicks
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_MBUTTONDBLCLK));
    // Releases the button so that it doesn't count as held in what follows.
    Translate(Button(SDL_BUTTON_MIDDLE, false, 1, 1));

    // Moves the window off the origin so that the wheel's screen coordinates differ from its
    // window coordinates.
    ASSERT_TRUE(SetWindowPos(m_window, nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = SDL_GetWindowID(GetSDLWindow(m_window));
    wheel.wheel.y = -2;
    wheel.wheel.mouseX = 3;
    wheel.wheel.mouseY = 4;
    messages = Translate(wheel);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_MOUSEWHEEL));
    // Each SDL notch is one WHEEL_DELTA of 120, so -2 notches give -240.
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(messages[0].wParam), -2 * WHEEL_DELTA);
    int x, y;
    SDL_GetWindowPosition(GetSDLWindow(m_window), &x, &y);
    EXPECT_EQ(GET_X_LPARAM(messages[0].lParam), x + 3); // screen coordinates, as Windows gives them
    EXPECT_EQ(GET_Y_LPARAM(messages[0].lParam), y + 4);
}

TEST_F(WindowTest, WindowEventsBecomeActivationSizeCloseAndPaint)
{
    std::vector<MSG> messages = Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_ACTIVATE));
    EXPECT_EQ(messages[0].wParam, WPARAM(WA_ACTIVE));
    EXPECT_EQ(GetActiveWindow(), m_window);
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)).empty()); // no change, no message

    // Minimising: the size message, then deactivation with the minimised flag in the high word.
    messages = Translate(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].message, UINT(WM_SIZE));
    EXPECT_EQ(messages[0].wParam, WPARAM(SIZE_MINIMIZED));
    EXPECT_EQ(messages[1].message, UINT(WM_ACTIVATE));
    EXPECT_EQ(LOWORD(messages[1].wParam), WA_INACTIVE);
    EXPECT_NE(HIWORD(messages[1].wParam), 0);
    EXPECT_TRUE(IsIconic(m_window));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // Minimising has already deactivated the window, so the later loss of focus changes nothing
    // and sends nothing.
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)).empty());
    messages = Translate(WindowEvent(SDL_WINDOWEVENT_RESTORED));
    // Restoring reports only the size; activation would need a focus event of its own.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].wParam, WPARAM(SIZE_RESTORED));
    EXPECT_FALSE(IsIconic(m_window));

    // Exposure asks for one paint, however often it comes; taking it validates the window.
    SDL_Event exposed = WindowEvent(SDL_WINDOWEVENT_EXPOSED);
    // Pushed without reading the queue, so two exposures are waiting when Translate starts to
    // peek.
    EXPECT_EQ(SDL_PushEvent(&exposed), 1);
    messages = Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED));
    // The loop in Translate ends only because removing the paint message validates the window;
    // otherwise it would be offered again and again.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_PAINT));

    messages = Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, UINT(WM_CLOSE));
    // The default handling of WM_CLOSE destroys the window.
    g_received.clear();
    DispatchMessageA(&messages[0]);
    // Entry 0 is the WM_CLOSE just dispatched. Its default handling destroys the window from
    // inside that call, which adds entry 1.
    ASSERT_EQ(g_received.size(), 2u);
    EXPECT_EQ(g_received[1].message, UINT(WM_DESTROY));
    EXPECT_FALSE(IsWindow(m_window));
}

TEST_F(WindowTest, GeometryStylesAndFullScreen)
{
    RECT rect{1, 2, 3, 4};
    EXPECT_TRUE(AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE)); // the desktop draws the frame
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 4);

    ASSERT_TRUE(SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, 400, 300, SWP_NOCOPYBITS | SWP_FRAMECHANGED));
    ASSERT_FALSE(g_received.empty());
    // The size message is sent straight to the procedure during the call, so it is in the list
    // without any pumping.
    EXPECT_EQ(g_received.back().message, UINT(WM_SIZE));
    EXPECT_EQ(g_received.back().lParam, MAKELPARAM(400, 300));
    ASSERT_TRUE(GetClientRect(m_window, &rect));
    EXPECT_EQ(rect.right, 400);
    EXPECT_EQ(rect.bottom, 300);
    ASSERT_TRUE(MoveWindow(m_window, 10, 20, 200, 100, TRUE));
    ASSERT_TRUE(GetWindowRect(m_window, &rect));
    // The rectangle holds edges, not a size, so the width is the difference of two of them.
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 100);

    // ShowWindow answers whether the window was visible before, not whether it worked: false for
    // the hidden window here, true for the minimise below.
    EXPECT_FALSE(ShowWindow(m_window, SW_SHOWNORMAL));
    EXPECT_TRUE(GetWindowLongA(m_window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(ShowWindow(m_window, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(m_window));
    ShowWindow(m_window, SW_RESTORE);
    EXPECT_FALSE(IsIconic(m_window));

    // A pop-up covering the desktop runs full screen on the desktop's mode; a framed window does not.
    int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(screenWidth, 0);
    ASSERT_GT(screenHeight, 0);
    LONG previous = SetWindowLongA(m_window, GWL_STYLE, LONG(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    // The old style comes back with WS_VISIBLE added by the ShowWindow calls, so that bit is
    // masked out before comparing.
    EXPECT_EQ(DWORD(previous) & ~WS_VISIBLE, DWORD(WS_OVERLAPPEDWINDOW));
    SDL_Window* sdl = GetSDLWindow(m_window);
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP); // not covering yet
    ASSERT_TRUE(SetWindowPos(m_window, HWND_NOTOPMOST, 0, 0, screenWidth, screenHeight,
                             SWP_NOCOPYBITS | SWP_FRAMECHANGED));
    // The desktop full-screen flag is made of several bits, one shared with plain full screen, so
    // the masked value is compared with the whole flag.
    EXPECT_EQ(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP, Uint32(SDL_WINDOW_FULLSCREEN_DESKTOP));
    ASSERT_TRUE(GetWindowRect(m_window, &rect));
    EXPECT_EQ(rect.right, screenWidth);
    EXPECT_EQ(rect.bottom, screenHeight);
    // The style change alone has to leave full screen; no move or resize follows it.
    SetWindowLongA(m_window, GWL_STYLE, LONG(WS_OVERLAPPEDWINDOW));
    EXPECT_FALSE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    EXPECT_TRUE(SDL_GetWindowFlags(sdl) & SDL_WINDOW_RESIZABLE);

    // Zero could also be a genuine old value, so the error code is what shows the index was
    // refused.
    EXPECT_EQ(SetWindowLongA(m_window, 12345, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
}

TEST_F(WindowTest, CursorClipCaptureAndDeviceContexts)
{
    // At the origin, screen and window coordinates are the same, so the clip's numbers can be
    // compared directly with SDL's window-relative rectangle.
    ASSERT_TRUE(SetWindowPos(m_window, nullptr, 0, 0, 320, 240, SWP_NOZORDER));
    RECT clip{0, 0, 100, 80};
    ClipCursor(&clip);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE); // every pump applies the clip
    const SDL_Rect* applied = SDL_GetWindowMouseRect(GetSDLWindow(m_window));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->w, 100);
    EXPECT_EQ(applied->h, 80);
    RECT larger{-50, -50, 1000, 1000}; // cut to the window
    ClipCursor(&larger);
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    // Fetched again after each pump, since a new clip replaces the rectangle SDL holds.
    applied = SDL_GetWindowMouseRect(GetSDLWindow(m_window));
    ASSERT_NE(applied, nullptr);
    EXPECT_EQ(applied->x, 0);
    EXPECT_EQ(applied->w, 320);
    ClipCursor(nullptr);
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(SDL_GetWindowMouseRect(GetSDLWindow(m_window)), nullptr);

    // SetCapture answers the window that held the capture before, here none.
    EXPECT_EQ(SetCapture(m_window), nullptr);
    EXPECT_EQ(GetCapture(), m_window);
    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(GetCapture(), nullptr);
    // Captured again so that the destruction at the end has something to release.
    SetCapture(m_window);

    HDC dc = GetDC(m_window);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDC(m_window), dc); // one context per window
    PAINTSTRUCT paint;
    EXPECT_EQ(BeginPaint(m_window, &paint), dc);
    EXPECT_EQ(paint.rcPaint.right, 320);
    EXPECT_TRUE(EndPaint(m_window, &paint));
    EXPECT_EQ(ReleaseDC(m_window, dc), 1);
    // The desktop's context is accepted too, even when released against this window.
    EXPECT_EQ(ReleaseDC(m_window, GetDC(nullptr)), 1);

    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)), nullptr);

    DestroyWindow(m_window); // takes the capture with it
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WindowTest, GammaRampRefusalIsRemembered)
{
    WORD ramp[256];
    // A straight-line ramp that stretches 8 bits over 16: 0 stays 0, 128 becomes 32896 and 255
    // becomes 65535, the largest value a WORD holds.
    for (int i = 0; i < 256; i++)
        ramp[i] = WORD(i * 257);
    BOOL accepted = SetWindowGammaRamp(m_window, ramp, ramp, ramp);
    // Holds on any driver: whichever way the call went, the remembered refusal must agree with it.
    EXPECT_EQ(WindowGammaRampRefused(m_window), !accepted);
    // The headless driver has no gamma ramps.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0)
    {
        EXPECT_TRUE(WindowGammaRampRefused(m_window));
    }
    // All three channels are required; one missing ramp fails the call.
    EXPECT_FALSE(SetWindowGammaRamp(m_window, ramp, nullptr, ramp));
}

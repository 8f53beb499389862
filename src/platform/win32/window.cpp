// Windows, classes, the message queue, painting, capture and cursors over SDL2.
#include "platform/win32/window.h"

#include "platform/win32/platformhandle.h"

#include <SDL.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

// Windows are records in one shared layer, and a handle is the address of its record.
// CreateWindowA adds the record before it sends WM_CREATE, and DestroyWindow takes it out after
// WM_DESTROY. PeekMessageA and GetMessageA first drain SDL's events into the input queue as window
// messages, then pick one message in the order posted, quit, input, paint. DispatchMessageA passes
// it to the window's procedure. A single non-recursive mutex guards the tables and queues: helpers
// ending in Locked need it held, while LookupWindow takes it itself and must not be called under
// it.
struct PlatformDeviceContext
{
    HWND window;
};

struct PlatformCursor
{
    // Compared with the integer id that LoadCursorA receives in place of a name.
    WORD id;
    SDL_SystemCursor system;
    // Stays null until LoadCursorA first asks for this cursor, and also afterwards if SDL could
    // not make it.
    SDL_Cursor* cursor;
    // Records that creation was tried, not that it succeeded, so a failing driver is asked once
    // and not on each load.
    bool created;
};

namespace
{

struct WindowClassRecord
{
    std::string name;
    ATOM atom;
    UINT style;
    WNDPROC proc;
    HINSTANCE instance;
};

// One window: the SDL window and the Win32 state around it.
struct WindowObject : PlatformHandle
{
    // The device context points back at this object, so a record must stay at its address; the
    // layer therefore holds records through unique_ptr.
    WindowObject() : PlatformHandle(Kind::Window) { dc.window = this; }

    SDL_Window* sdl = nullptr;
    // SDL events name their window by this id, and FindWindowBySdlIdLocked maps it back to the
    // record.
    Uint32 sdlId = 0;
    // A copy of the class's registered name. UnregisterClassA compares against it to refuse
    // removing a class that still has windows.
    std::string className;
    std::string title;
    // Copied from the class at creation, so the window does not depend on the class record staying
    // where it is.
    WNDPROC proc = nullptr;
    UINT classStyle = 0;
    DWORD style = 0; // without WS_VISIBLE and WS_MINIMIZE, which are kept as state
    DWORD exStyle = 0;
    bool visible = false;
    bool minimized = false;
    // Set by UpdateFullScreen alone. While it is true the window reports position 0,0 and the
    // desktop's size instead of asking SDL.
    bool fullScreen = false;
    // A flag rather than a queued message: several exposures before the next read of the queue
    // merge into one WM_PAINT.
    bool needsPaint = false;
    // Guards against recursion when the procedure calls DestroyWindow again while handling
    // WM_DESTROY.
    bool destroying = false;
    bool gammaRefused = false;
    // The mouse rectangle last handed to SDL (window coordinates), to touch SDL only on changes.
    bool clipApplied = false;
    SDL_Rect clip{0, 0, 0, 0};
    PlatformDeviceContext dc;
};

// Everything of the layer. Made once and never destroyed, so that windows outliving main() do not meet
// a destroyed table.
struct WindowLayer
{
    std::mutex mutex; // the queue and the tables; never held while a window procedure runs
    // Stored by value, so a pointer from FindClassLocked holds only until the vector changes and
    // must not be kept after the lock is released.
    std::vector<WindowClassRecord> classes;
    ATOM nextAtom = 0xC000;
    // The owner of the window records. The vector may reallocate as it grows, but the records
    // themselves, whose addresses are the handles, do not move.
    std::vector<std::unique_ptr<WindowObject>> windows;
    // Kept apart from input so that messages posted by the program are taken before waiting user
    // input.
    std::deque<MSG> posted;
    std::deque<MSG> input;
    // The quit request is a flag with a code, not a queue entry, so it can wait until no matching
    // posted message is left.
    bool quitPending = false;
    int quitCode = 0;
    // Follows the translated focus events, so it changes when the queue is pumped, not at the
    // moment the desktop moves the focus.
    HWND active = nullptr;
    HWND capture = nullptr;
    HCURSOR cursor = nullptr;
    // Input state as the translated events tell it (pushed events do not reach SDL's own state).
    Uint32 buttons = 0;
    bool shiftDown = false;
    bool ctrlDown = false;
    bool altDown = false;
    // Last known cursor position in screen coordinates. It is stamped into each message and is
    // what GetCursorPos returns.
    POINT mouseScreen{0, 0};
};

WindowLayer& Layer()
{
    static auto* layer = new WindowLayer();
    return *layer;
}

// What GetDC(nullptr) hands out; it belongs to no window, hence the null.
PlatformDeviceContext g_screenDc{nullptr};
PlatformCursor g_cursors[] = {
    {IDC_ARROW_ID, SDL_SYSTEM_CURSOR_ARROW, nullptr, false},
    {IDC_IBEAM_ID, SDL_SYSTEM_CURSOR_IBEAM, nullptr, false},
    {IDC_WAIT_ID, SDL_SYSTEM_CURSOR_WAIT, nullptr, false},
    {IDC_CROSS_ID, SDL_SYSTEM_CURSOR_CROSSHAIR, nullptr, false},
    {IDC_HAND_ID, SDL_SYSTEM_CURSOR_HAND, nullptr, false},
};
// A fixed non-null value to compare and pass around. No record lies behind it, so it must not be
// dereferenced.
HMODULE const kModuleHandle = reinterpret_cast<HMODULE>(intptr_t(0x00400000));

// Starts SDL video on first need. Failure is not remembered, so a later call tries again; after a
// success the call costs one test.
bool EnsureVideo()
{
    // Another part of the platform layer may have started SDL's video first; what the windows need is
    // prepared once all the same.
    static bool s_prepared = false;
    if (s_prepared)
        return true;
    // Closing the last window must reach the game as WM_CLOSE, not as a quit of SDL's own.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL_WasInit is asked first because each successful SDL_InitSubSystem adds a reference that
    // something would have to give back.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // The GL library stays loaded for the process: SDL would otherwise unload and reload it with every
    // last/first GL window, which the driver does not clean up after.
    SDL_GL_LoadLibrary(nullptr);
    s_prepared = true;
    return true;
}

// Win32 lets a small integer stand where a name pointer is expected; values below 0x10000 are read
// as such. Null also passes this test, so RegisterClassA and FindClassLocked check for null
// beforehand.
bool IsAtom(LPCSTR name)
{
    return uintptr_t(name) < 0x10000;
}

// Caller holds the lock.
WindowClassRecord* FindClassLocked(LPCSTR name)
{
    if (!name)
        return nullptr;
    // An integer name is matched against the atom and a string against the class name without
    // regard to case, so "Main" and "MAIN" are the same class.
    for (WindowClassRecord& record : Layer().classes)
        if (IsAtom(name) ? record.atom == ATOM(uintptr_t(name)) : strcasecmp(record.name.c_str(), name) == 0)
            return &record;
    return nullptr;
}

// Compares addresses without reading through the handle, so a handle whose window was already
// destroyed can be passed in and simply is not found.
WindowObject* FindWindowLocked(HWND window)
{
    if (!window)
        return nullptr;
    for (auto& object : Layer().windows)
        if (object.get() == window)
            return object.get();
    return nullptr;
}

// The live window of a handle, or null with ERROR_INVALID_WINDOW_HANDLE. Windows are created and
// destroyed on the main thread only, so the record stays valid for the caller there.
WindowObject* LookupWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(Layer().mutex);
    WindowObject* object = FindWindowLocked(window);
    if (!object)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return object;
}

// Returns null for events that SDL still delivers about a window which has already left the table.
WindowObject* FindWindowBySdlIdLocked(Uint32 id)
{
    for (auto& object : Layer().windows)
        if (object->sdlId == id)
            return object.get();
    return nullptr;
}

// Calls the window's procedure directly, as a sent message.
LRESULT Send(WindowObject* object, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC proc = object->proc;
    return proc ? proc(object, message, wParam, lParam) : DefWindowProcA(object, message, wParam, lParam);
}

// Without a window, or when SDL cannot tell which display the window is on, display 0 is used. If
// the mode cannot be read the size is 0 by 0, which UpdateFullScreen tests for before comparing.
void DesktopSize(WindowObject* object, int& width, int& height)
{
    int display = object && object->sdl ? SDL_GetWindowDisplayIndex(object->sdl) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) != 0)
    {
        width = height = 0;
        return;
    }
    width = mode.w;
    height = mode.h;
}

void ClientSize(WindowObject* object, int& width, int& height)
{
    // In full screen the desktop size is the answer at once, without depending on when SDL learns
    // the new size from the window system.
    if (object->fullScreen)
    {
        DesktopSize(object, width, height);
        return;
    }
    SDL_GetWindowSize(object->sdl, &width, &height);
}

void WindowPosition(WindowObject* object, int& x, int& y)
{
    if (object->fullScreen)
    {
        x = y = 0;
        return;
    }
    SDL_GetWindowPosition(object->sdl, &x, &y);
}

// A pop-up window at the top-left corner that covers the desktop is the game running full screen: it
// becomes a full-screen-desktop window. Anything else is an ordinary window.
void UpdateFullScreen(WindowObject* object)
{
    bool wanted = false;
    if (object->style & WS_POPUP)
    {
        int desktopWidth, desktopHeight, x, y, width, height;
        DesktopSize(object, desktopWidth, desktopHeight);
        SDL_GetWindowPosition(object->sdl, &x, &y);
        SDL_GetWindowSize(object->sdl, &width, &height);
        // Once full screen, a pop-up stays so whatever its size, until WS_POPUP is taken from its
        // style. With a 1920x1080 desktop, a pop-up of 1920x1080 at 0,0 switches over, while one
        // of 800x600 at 0,0 stays an ordinary window. The test for a positive width keeps an
        // unreadable desktop mode of 0 by 0 from matching every window.
        wanted = object->fullScreen ||
                 (desktopWidth > 0 && x <= 0 && y <= 0 && width >= desktopWidth && height >= desktopHeight);
    }
    // Nothing is asked of SDL unless the state changes, so this can be called after each move or
    // style change.
    if (wanted == object->fullScreen)
        return;
    SDL_SetWindowFullscreen(object->sdl, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    object->fullScreen = wanted;
}

void ApplyStyle(WindowObject* object)
{
    // The border follows WS_CAPTION and resizing follows WS_THICKFRAME; other style bits have no
    // effect on the SDL window except WS_POPUP, which UpdateFullScreen reads.
    SDL_SetWindowBordered(object->sdl, (object->style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(object->sdl, (object->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    UpdateFullScreen(object);
}

// ---- Translation of SDL events ----------------------------------------------------------------------

struct KeyInfo
{
    SDL_Scancode scancode;
    BYTE vk;
    BYTE scan; // set-1 scan code, as the lParam of key messages carries it
    bool extended;
};

// One row per physical key. Keys that share a scan code differ in the extended flag: Home is 0x47
// extended and keypad 7 is 0x47 plain. Left and right Ctrl share one virtual key and also differ
// in that flag, while the two Shift keys differ in their scan codes.
constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_A, 'A', 0x1E, false},
    {SDL_SCANCODE_B, 'B', 0x30, false},
    {SDL_SCANCODE_C, 'C', 0x2E, false},
    {SDL_SCANCODE_D, 'D', 0x20, false},
    {SDL_SCANCODE_E, 'E', 0x12, false},
    {SDL_SCANCODE_F, 'F', 0x21, false},
    {SDL_SCANCODE_G, 'G', 0x22, false},
    {SDL_SCANCODE_H, 'H', 0x23, false},
    {SDL_SCANCODE_I, 'I', 0x17, false},
    {SDL_SCANCODE_J, 'J', 0x24, false},
    {SDL_SCANCODE_K, 'K', 0x25, false},
    {SDL_SCANCODE_L, 'L', 0x26, false},
    {SDL_SCANCODE_M, 'M', 0x32, false},
    {SDL_SCANCODE_N, 'N', 0x31, false},
    {SDL_SCANCODE_O, 'O', 0x18, false},
    {SDL_SCANCODE_P, 'P', 0x19, false},
    {SDL_SCANCODE_Q, 'Q', 0x10, false},
    {SDL_SCANCODE_R, 'R', 0x13, false},
    {SDL_SCANCODE_S, 'S', 0x1F, false},
    {SDL_SCANCODE_T, 'T', 0x14, false},
    {SDL_SCANCODE_U, 'U', 0x16, false},
    {SDL_SCANCODE_V, 'V', 0x2F, false},
    {SDL_SCANCODE_W, 'W', 0x11, false},
    {SDL_SCANCODE_X, 'X', 0x2D, false},
    {SDL_SCANCODE_Y, 'Y', 0x15, false},
    {SDL_SCANCODE_Z, 'Z', 0x2C, false},
    {SDL_SCANCODE_1, '1', 0x02, false},
    {SDL_SCANCODE_2, '2', 0x03, false},
    {SDL_SCANCODE_3, '3', 0x04, false},
    {SDL_SCANCODE_4, '4', 0x05, false},
    {SDL_SCANCODE_5, '5', 0x06, false},
    {SDL_SCANCODE_6, '6', 0x07, false},
    {SDL_SCANCODE_7, '7', 0x08, false},
    {SDL_SCANCODE_8, '8', 0x09, false},
    {SDL_SCANCODE_9, '9', 0x0A, false},
    {SDL_SCANCODE_0, '0', 0x0B, false},
    {SDL_SCANCODE_RETURN, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, 0x56, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, VK_F1 + 0, 0x3B, false},
    {SDL_SCANCODE_F2, VK_F1 + 1, 0x3C, false},
    {SDL_SCANCODE_F3, VK_F1 + 2, 0x3D, false},
    {SDL_SCANCODE_F4, VK_F1 + 3, 0x3E, false},
    {SDL_SCANCODE_F5, VK_F1 + 4, 0x3F, false},
    {SDL_SCANCODE_F6, VK_F1 + 5, 0x40, false},
    {SDL_SCANCODE_F7, VK_F1 + 6, 0x41, false},
    {SDL_SCANCODE_F8, VK_F1 + 7, 0x42, false},
    {SDL_SCANCODE_F9, VK_F1 + 8, 0x43, false},
    {SDL_SCANCODE_F10, VK_F1 + 9, 0x44, false},
    {SDL_SCANCODE_F11, VK_F1 + 10, 0x57, false},
    {SDL_SCANCODE_F12, VK_F1 + 11, 0x58, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_HOME, VK_HOME, 0x47, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_END, VK_END, 0x4F, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_UP, VK_UP, 0x48, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_KP_1, VK_NUMPAD0 + 1, 0x4F, false},
    {SDL_SCANCODE_KP_2, VK_NUMPAD0 + 2, 0x50, false},
    {SDL_SCANCODE_KP_3, VK_NUMPAD0 + 3, 0x51, false},
    {SDL_SCANCODE_KP_4, VK_NUMPAD0 + 4, 0x4B, false},
    {SDL_SCANCODE_KP_5, VK_NUMPAD0 + 5, 0x4C, false},
    {SDL_SCANCODE_KP_6, VK_NUMPAD0 + 6, 0x4D, false},
    {SDL_SCANCODE_KP_7, VK_NUMPAD0 + 7, 0x47, false},
    {SDL_SCANCODE_KP_8, VK_NUMPAD0 + 8, 0x48, false},
    {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, 0x49, false},
    {SDL_SCANCODE_KP_0, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, 0x5D, true},
    {SDL_SCANCODE_LCTRL, VK_CONTROL, 0x1D, false},
    {SDL_SCANCODE_LSHIFT, VK_SHIFT, 0x2A, false},
    {SDL_SCANCODE_LALT, VK_MENU, 0x38, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RCTRL, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_RSHIFT, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_RALT, VK_MENU, 0x38, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, 0x5C, true},
};

// Keys without a row give null, and TranslateKey then drops the event.
const KeyInfo* FindKey(SDL_Scancode scancode)
{
    for (const KeyInfo& key : kKeys)
        if (key.scancode == scancode)
            return &key;
    return nullptr;
}

DWORD NowTicks()
{
    return GetTickCount();
}

// Caller holds the lock.
void QueueInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowLayer& layer = Layer();
    layer.input.push_back({window, message, wParam, lParam, NowTicks(), layer.mouseScreen});
}

// Built from the state kept by TranslateButton and TranslateKey, so it describes the moment of the
// event being translated and not that of a later one already known to SDL.
WPARAM MouseKeyFlags()
{
    WindowLayer& layer = Layer();
    WPARAM flags = 0;
    if (layer.buttons & SDL_BUTTON_LMASK)
        flags |= MK_LBUTTON;
    if (layer.buttons & SDL_BUTTON_RMASK)
        flags |= MK_RBUTTON;
    if (layer.buttons & SDL_BUTTON_MMASK)
        flags |= MK_MBUTTON;
    if (layer.shiftDown)
        flags |= MK_SHIFT;
    if (layer.ctrlDown)
        flags |= MK_CONTROL;
    return flags;
}

// The window an input event belongs to: the one it names, else the one with focus, else the only one.
WindowObject* InputWindowLocked(Uint32 sdlId)
{
    WindowLayer& layer = Layer();
    if (WindowObject* object = sdlId ? FindWindowBySdlIdLocked(sdlId) : nullptr)
        return object;
    if (WindowObject* object = FindWindowLocked(layer.active))
        return object;
    // With several windows and none of them active the event has no clear owner, and null makes
    // the callers drop it.
    return layer.windows.size() == 1 ? layer.windows.front().get() : nullptr;
}

// SDL reports positions relative to the window; adding the window's origin gives screen
// coordinates. For a window at 100,50, an event at 30,40 is stored as 130,90.
void SetMouseScreen(WindowObject* object, int x, int y)
{
    int wx = 0, wy = 0;
    WindowPosition(object, wx, wy);
    Layer().mouseScreen = {LONG(wx + x), LONG(wy + y)};
}

void TranslateKey(const SDL_KeyboardEvent& key, bool down)
{
    WindowLayer& layer = Layer();
    WindowObject* object = InputWindowLocked(key.windowID);
    const KeyInfo* info = FindKey(key.keysym.scancode);
    if (!info)
        return;
    BYTE vk = info->vk;
    // Letters and digits follow the keyboard layout, as virtual keys do.
    SDL_Keycode sym = key.keysym.sym;
    // On a French layout the key in the position of A yields the symbol 'q', so the message
    // carries virtual key 'Q' while the scan code stays that of the physical key. SDL's letter
    // symbols are lower case, virtual keys upper case.
    if (sym >= 'a' && sym <= 'z')
        vk = BYTE(sym - 'a' + 'A');
    else if (sym >= '0' && sym <= '9' && vk >= '0' && vk <= '9')
        vk = BYTE(sym);

    // Modifier state is updated before the check for a window, so that a release with no window to
    // receive it does not leave a key stuck down.
    if (vk == VK_SHIFT)
        layer.shiftDown = down;
    else if (vk == VK_CONTROL)
        layer.ctrlDown = down;
    else if (vk == VK_MENU)
        layer.altDown = down;
    if (!object)
        return;

    bool alt = layer.altDown || (key.keysym.mod & KMOD_ALT) != 0;
    bool ctrl = layer.ctrlDown || (key.keysym.mod & KMOD_CTRL) != 0;
    // Alt turns a key into a system key, but Ctrl cancels this, so that AltGr, which can arrive as
    // Ctrl+Alt, gives ordinary key messages. VK_MENU is tested by itself because altDown is
    // already false when the release of Alt is translated.
    bool system = (vk == VK_MENU || vk == VK_F10 || alt) && !ctrl;
    UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The low word is the repeat count, here 1, and bits 16 to 23 hold the scan code. Pressing A,
    // with scan code 0x1E, gives 0x001E0001.
    DWORD lParam = 1u | (DWORD(info->scan) << 16);
    if (info->extended)
        lParam |= KF_EXTENDED_BIT;
    if (alt && !ctrl)
        lParam |= KF_ALTDOWN_BIT;
    // This bit says that the key was down before the message, which holds for automatic repeats
    // and for each release.
    if (!down || key.repeat)
        lParam |= KF_REPEAT_BIT;
    if (!down)
        lParam |= KF_UP_BIT;
    QueueInput(object, message, vk, LPARAM(lParam));
}

// Each character of the UTF-8 text as one WM_CHAR; the narrow message carries Latin-1 only.
void TranslateText(const SDL_TextInputEvent& text)
{
    WindowObject* object = InputWindowLocked(text.windowID);
    if (!object)
        return;
    const unsigned char* at = reinterpret_cast<const unsigned char*>(text.text);
    const unsigned char* end = at + SDL_strlen(text.text);
    while (at < end)
    {
        uint32_t code = *at;
        // The lead byte tells how many continuation bytes follow. A stray continuation byte or an
        // invalid lead gives -1 and turns into a question mark.
        int extra = code < 0x80           ? 0
                    : (code >> 5) == 0x6  ? 1
                    : (code >> 4) == 0xE  ? 2
                    : (code >> 3) == 0x1E ? 3
                                          : -1;
        at++;
        if (extra < 0)
        {
            code = '?';
        }
        else
        {
            // Keeps the payload bits of the lead byte. For "é", sent as C3 A9, 0xC3 leaves 3, and
            // the loop makes (3 << 6) | 0x29 = 0xE9, which fits in Latin-1.
            code &= extra == 1 ? 0x1F : extra == 2 ? 0x0F : extra == 3 ? 0x07 : 0x7F;
            for (int i = 0; i < extra; i++)
            {
                // A sequence cut short becomes one question mark. The byte that broke it is not
                // consumed, so decoding resumes with it as a new lead.
                if (at >= end || (*at & 0xC0) != 0x80)
                {
                    code = '?';
                    break;
                }
                code = (code << 6) | (*at++ & 0x3F);
            }
        }
        QueueInput(object, WM_CHAR, WPARAM(code < 0x100 ? code : '?'), 1);
    }
}

void TranslateButton(const SDL_MouseButtonEvent& button, bool down)
{
    WindowLayer& layer = Layer();
    WindowObject* object = InputWindowLocked(button.windowID);
    // Buttons other than left, right and middle are recorded in the mask too, although the switch
    // below returns without a message for them.
    Uint32 mask = SDL_BUTTON(button.button);
    if (down)
        layer.buttons |= mask;
    else
        layer.buttons &= ~mask;
    if (!object)
        return;
    UINT base;
    switch (button.button)
    {
    case SDL_BUTTON_LEFT:
        base = WM_LBUTTONDOWN;
        break;
    case SDL_BUTTON_RIGHT:
        base = WM_RBUTTONDOWN;
        break;
    case SDL_BUTTON_MIDDLE:
        base = WM_MBUTTONDOWN;
        break;
    default:
        return;
    }
    // DOWN, UP and DBLCLK follow each other for every button.
    UINT message = !down                                                       ? base + 1
                   : (button.clicks == 2 && (object->classStyle & CS_DBLCLKS)) ? base + 2
                                                                               : base;
    // The state was changed above, so a press message already contains its own button in the flags
    // and a release message no longer does.
    SetMouseScreen(object, button.x, button.y);
    QueueInput(object, message, MouseKeyFlags(), MAKELPARAM(button.x, button.y));
}

// Caller holds the lock.
void Activate(WindowObject* object, bool active)
{
    WindowLayer& layer = Layer();
    bool isActive = layer.active == object;
    // SDL may report the same change twice, or a loss of focus for a window that is not active;
    // neither repeats the message or disturbs the window which is active.
    if (active == isActive)
        return;
    if (active)
    {
        // The window losing activation is told before the one gaining it, even if SDL reports the
        // gain before the loss.
        if (WindowObject* previous = FindWindowLocked(layer.active))
            QueueInput(previous, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, previous->minimized), 0);
        layer.active = object;
    }
    else
    {
        layer.active = nullptr;
        // Keys released while another window had focus never reach us.
        layer.shiftDown = layer.ctrlDown = layer.altDown = false;
        layer.buttons = 0;
    }
    QueueInput(object, WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, object->minimized), 0);
}

void TranslateWindowEvent(const SDL_WindowEvent& event)
{
    WindowObject* object = FindWindowBySdlIdLocked(event.windowID);
    if (!object)
        return;
    switch (event.event)
    {
    case SDL_WINDOWEVENT_CLOSE:
        QueueInput(object, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Activate(object, true);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Activate(object, false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // ShowWindow sets the flag and sends WM_SIZE itself, so the event that follows it adds no
        // second message.
        if (!object->minimized)
        {
            object->minimized = true;
            QueueInput(object, WM_SIZE, SIZE_MINIMIZED, 0);
            // Comes after the flag is set, so that WM_ACTIVATE carries the minimized state in its
            // high word. A focus loss arriving later finds the window inactive and does nothing.
            Activate(object, false);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESIZED:
    {
        object->minimized = false;
        int width, height;
        ClientSize(object, width, height);
        WPARAM kind = event.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
        QueueInput(object, WM_SIZE, kind, MAKELPARAM(width, height));
        break;
    }
    case SDL_WINDOWEVENT_EXPOSED:
        // TakeMessage turns this into WM_PAINT once no posted or input message matches.
        object->needsPaint = true;
        break;
    default:
        break;
    }
}

// Caller holds the lock.
void TranslateEvent(const SDL_Event& event)
{
    WindowLayer& layer = Layer();
    switch (event.type)
    {
    case SDL_QUIT: // a signal or the desktop session asking us to end: every window is asked to close
        // With no window there is nobody to answer WM_CLOSE, so the message loop is ended directly
        // with code 0.
        if (layer.windows.empty())
        {
            layer.quitPending = true;
            layer.quitCode = 0;
        }
        for (auto& object : layer.windows)
            QueueInput(object.get(), WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(event.key, event.type == SDL_KEYDOWN);
        break;
    case SDL_TEXTINPUT:
        TranslateText(event.text);
        break;
    case SDL_MOUSEMOTION:
        if (WindowObject* object = InputWindowLocked(event.motion.windowID))
        {
            SetMouseScreen(object, event.motion.x, event.motion.y);
            QueueInput(object, WM_MOUSEMOVE, MouseKeyFlags(), MAKELPARAM(event.motion.x, event.motion.y));
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateButton(event.button, event.type == SDL_MOUSEBUTTONDOWN);
        break;
    case SDL_MOUSEWHEEL:
        if (WindowObject* object = InputWindowLocked(event.wheel.windowID))
        {
            // A flipped ("natural") wheel reports the opposite sign; undoing it makes a positive
            // value mean away from the user whatever the desktop setting.
            int steps = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
            if (steps == 0)
                break;
            // The wheel message carries screen coordinates.
            SetMouseScreen(object, event.wheel.mouseX, event.wheel.mouseY);
            // The low word holds the key flags and the high word the signed distance. Two notches
            // towards the user are steps = -2, and with the usual WHEEL_DELTA of 120 that gives
            // -240.
            QueueInput(object, WM_MOUSEWHEEL, MAKEWPARAM(int(MouseKeyFlags()), steps * WHEEL_DELTA),
                       MAKELPARAM(layer.mouseScreen.x, layer.mouseScreen.y));
        }
        break;
    default:
        // Other subsystems (joysticks, audio) watch SDL's events with SDL_AddEventWatch.
        break;
    }
}

// Moves SDL's waiting events into the queue as window messages. The layer is the one consumer of SDL's
// event queue.
void PumpSdlEvents()
{
    // Before the first window or another user of SDL has started video there is no event queue to
    // read.
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    // Runs without the mutex, as event watches are called from inside SDL and may use this layer.
    SDL_PumpEvents();
    SDL_Event events[32];
    for (;;)
    {
        // Events are fetched in batches of 32 until none is left; the lock is taken per batch, so
        // other threads can post messages in between.
        int count = SDL_PeepEvents(events, 32, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (count <= 0)
            break;
        std::lock_guard<std::mutex> lock(Layer().mutex);
        for (int i = 0; i < count; i++)
            TranslateEvent(events[i]);
    }
}

// Hands the cursor clip (screen coordinates) to each window as SDL's mouse rectangle, which SDL keeps
// the cursor in while the window has focus. Done on every pump so that a changed clip or a moved window
// takes effect.
void SyncCursorClip()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    RECT clip;
    bool clipped = GetCursorClip(&clip);
    // The handles are copied under the lock and the SDL calls made outside it. This relies on
    // windows being created and destroyed on the thread that pumps.
    std::vector<WindowObject*> windows;
    {
        std::lock_guard<std::mutex> lock(Layer().mutex);
        for (auto& object : Layer().windows)
            windows.push_back(object.get());
    }
    for (WindowObject* object : windows)
    {
        bool apply = false;
        SDL_Rect rect{0, 0, 0, 0};
        if (clipped)
        {
            int x, y, width, height;
            WindowPosition(object, x, y);
            ClientSize(object, width, height);
            // Moves the clip into window coordinates and cuts it to the client area. For a window
            // at 100,50 of 800x600 and a clip from 0,0 to 500,400 the result is 0,0 to 400,350.
            int left = std::max<int>(clip.left - x, 0);
            int top = std::max<int>(clip.top - y, 0);
            int right = std::min<int>(clip.right - x, width);
            int bottom = std::min<int>(clip.bottom - y, height);
            // A clip outside the window cannot be enforced by SDL: the window is left unconfined.
            if (right > left && bottom > top)
            {
                apply = true;
                rect = {left, top, right - left, bottom - top};
            }
        }
        // When neither the old nor the new state confines the mouse the rectangles do not matter;
        // otherwise an equal rectangle means SDL is already up to date.
        if (apply == object->clipApplied && (!apply || SDL_RectEquals(&rect, &object->clip)))
            continue;
        SDL_SetWindowMouseRect(object->sdl, apply ? &rect : nullptr);
        object->clipApplied = apply;
        object->clip = rect;
    }
}

bool Matches(const MSG& message, HWND filter, UINT filterMin, UINT filterMax)
{
    // This special filter selects messages posted without a window, whereas a null filter accepts
    // messages of every window and those without one.
    if (filter == HWND_THREAD_MESSAGES)
    {
        if (message.hwnd)
            return false;
    }
    else if (filter && message.hwnd != filter)
    {
        return false;
    }
    // A range of 0 to 0 means no filtering by message; any other range includes both of its ends.
    if (filterMin == 0 && filterMax == 0)
        return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// Takes the oldest match and leaves the messages before it in place, so a filtered read does not
// disturb the order of the rest. With remove false the same message will be found again.
bool TakeFrom(std::deque<MSG>& queue, MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (Matches(*it, filter, filterMin, filterMax))
        {
            *out = *it;
            if (remove)
                queue.erase(it);
            return true;
        }
    return false;
}

bool TakeMessage(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove)
{
    WindowLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // A filter naming a window that is gone takes nothing but the quit request, so that a loop pumping
    // the messages of a destroyed window still ends.
    bool staleFilter = filter && filter != HWND_THREAD_MESSAGES && !FindWindowLocked(filter);
    if (!staleFilter && TakeFrom(layer.posted, out, filter, filterMin, filterMax, remove))
        return true;
    // The quit request ignores both filters, and it is reached only when no posted message
    // matches, so work posted before PostQuitMessage is still delivered.
    if (layer.quitPending)
    {
        *out = {nullptr, WM_QUIT, WPARAM(layer.quitCode), 0, NowTicks(), layer.mouseScreen};
        // A peek without removal leaves the request pending, and the next read returns it again.
        if (remove)
            layer.quitPending = false;
        return true;
    }
    if (staleFilter)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (TakeFrom(layer.input, out, filter, filterMin, filterMax, remove))
        return true;
    // Paint messages are made up on the spot, after everything else, so a burst of input is
    // handled before the window is redrawn.
    for (auto& object : layer.windows)
    {
        MSG paint{object.get(), WM_PAINT, 0, 0, NowTicks(), layer.mouseScreen};
        if (object->needsPaint && Matches(paint, filter, filterMin, filterMax))
        {
            *out = paint;
            // Taking the message validates the window, so a procedure that never paints cannot keep the
            // queue busy for ever.
            if (remove)
                object->needsPaint = false;
            return true;
        }
    }
    return false;
}

} // namespace

// ---- Modules and classes ------------------------------------------------------------------------------

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    // Only the program itself, asked for with a null name, is known here; any named module is
    // reported as not found.
    if (moduleName)
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    return kModuleHandle;
}

ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    if (!windowClass || !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName) ||
        !*windowClass->lpszClassName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WindowLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    if (FindClassLocked(windowClass->lpszClassName))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms count up from 0xC000 and are not reused after a class is removed, so an old atom does
    // not come to name a different class.
    ATOM atom = layer.nextAtom++;
    layer.classes.push_back({windowClass->lpszClassName, atom, windowClass->style, windowClass->lpfnWndProc,
                             windowClass->hInstance});
    return atom;
}

// The instance is not looked at, as classes are told apart by name or atom alone.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    WindowLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    WindowClassRecord* record = FindClassLocked(className);
    if (!record)
    {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    for (auto& object : layer.windows)
        if (strcasecmp(object->className.c_str(), record->name.c_str()) == 0)
        {
            SetLastError(ERROR_CLASS_HAS_WINDOWS);
            return FALSE;
        }
    // The record pointer lies inside the vector, so its distance from data() is the index to
    // erase. The pointer is dead after this line.
    layer.classes.erase(layer.classes.begin() + (record - layer.classes.data()));
    return TRUE;
}

// No icons are provided; callers get null with an error code and must be able to go on without
// one.
HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (!instance && IsAtom(name))
        for (PlatformCursor& cursor : g_cursors)
            if (cursor.id == WORD(uintptr_t(name)))
            {
                // If video cannot start, the flag stays false and a later load tries again.
                if (!cursor.created && EnsureVideo())
                {
                    // Null where the video driver has no cursors (headless); the handle stays usable.
                    cursor.cursor = SDL_CreateSystemCursor(cursor.system);
                    cursor.created = true;
                }
                // The handle points into a static table, so it is shared by all callers and has
                // nothing to free.
                return &cursor;
            }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    WindowLayer& layer = Layer();
    HCURSOR previous = layer.cursor;
    layer.cursor = cursor;
    // A null handle, or one for which SDL made no cursor, is only recorded and the displayed
    // cursor is left alone.
    if (cursor && cursor->cursor)
        SDL_SetCursor(cursor->cursor);
    return previous;
}

// ---- Windows ------------------------------------------------------------------------------------------

HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    WindowLayer& layer = Layer();
    // Until the record is moved into the table this pointer owns it, so each early return frees
    // it.
    auto object = std::make_unique<WindowObject>();
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        WindowClassRecord* record = FindClassLocked(className);
        if (!record)
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // Copies what is needed while the lock is held, since the class record may move or go once
        // it is released.
        object->className = record->name;
        object->proc = record->proc;
        object->classStyle = record->style;
    }
    if (!EnsureVideo())
    {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    object->title = windowName ? windowName : "";
    // Visibility and minimizing are tracked in their own fields, and GetWindowLongA merges them
    // back into the style.
    object->style = style & ~(WS_VISIBLE | WS_MINIMIZE);
    object->visible = (style & WS_VISIBLE) != 0;

    // One default dimension replaces both: a width of 800 with a default height gives 640x480.
    if (width == CW_USEDEFAULT || height == CW_USEDEFAULT)
    {
        width = 640;
        height = 480;
    }
    int sdlX = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : x;
    // Tests x on purpose for y as well: under Win32 rules a default x makes the y argument
    // meaningless.
    int sdlY = x == CW_USEDEFAULT ? int(SDL_WINDOWPOS_UNDEFINED) : y;
    Uint32 flags = object->visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (style & WS_THICKFRAME)
        flags |= SDL_WINDOW_RESIZABLE;
    if (!(style & WS_CAPTION))
        flags |= SDL_WINDOW_BORDERLESS;
    // The device draws with a 24-bit depth and 8-bit stencil buffer; X11 picks the window's visual now.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    object->sdl = SDL_CreateWindow(object->title.c_str(), sdlX, sdlY, std::max(width, 1), std::max(height, 1),
                                   flags | SDL_WINDOW_OPENGL);
    if (!object->sdl) // no GL library for this video driver: a window all the same, the device decides
        object->sdl = SDL_CreateWindow(object->title.c_str(), sdlX, sdlY, std::max(width, 1),
                                       std::max(height, 1), flags);
    if (!object->sdl)
    {
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    object->sdlId = SDL_GetWindowID(object->sdl);
    HWND window = object.get();
    {
        // The window enters the table before WM_CREATE is sent, since the procedure may already
        // use its handle and LookupWindow has to find it. The lock ends with this block, before
        // any procedure runs.
        std::lock_guard<std::mutex> lock(layer.mutex);
        layer.windows.push_back(std::move(object));
    }
    WindowObject* created = static_cast<WindowObject*>(window);
    RegisterPlatformWindow(window, created->className.c_str(), created->title.c_str());
    UpdateFullScreen(created);

    // There is no creation record: lParam is 0.
    if (Send(created, WM_CREATE, 0, 0) == -1)
    {
        DestroyWindow(window);
        SetLastError(ERROR_GEN_FAILURE);
        return nullptr;
    }
    return window;
}

BOOL DestroyWindow(HWND window)
{
    WindowObject* object = LookupWindow(window);
    if (!object)
        return FALSE;
    // A nested call from the WM_DESTROY handler reports success and leaves the work to the outer
    // call.
    if (object->destroying)
        return TRUE;
    object->destroying = true;
    // Sent while the window is still in the table, so the procedure can use its handle for a last
    // cleanup.
    Send(object, WM_DESTROY, 0, 0);

    WindowLayer& layer = Layer();
    bool releaseCapture = false;
    std::unique_ptr<WindowObject> owned;
    {
        std::lock_guard<std::mutex> lock(layer.mutex);
        // Removes queued messages for this window, including those posted during WM_DESTROY. A
        // quit request made there survives because it is not kept in a queue.
        auto drop = [&](std::deque<MSG>& queue)
        {
            queue.erase(
                std::remove_if(queue.begin(), queue.end(), [&](const MSG& m) { return m.hwnd == window; }),
                queue.end());
        };
        drop(layer.posted);
        drop(layer.input);
        if (layer.active == window)
            layer.active = nullptr;
        releaseCapture = layer.capture == window;
        for (auto it = layer.windows.begin(); it != layer.windows.end(); ++it)
            if (it->get() == object)
            {
                // Ownership moves out under the lock, so the handle is invalid from here on, while
                // the record lives until the function returns and its SDL window can still be
                // destroyed below.
                owned = std::move(*it);
                layer.windows.erase(it);
                break;
            }
    }
    if (releaseCapture)
        ReleaseCapture();
    UnregisterPlatformWindow(window);
    if (owned && owned->sdl)
        SDL_DestroyWindow(owned->sdl);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(Layer().mutex);
    return FindWindowLocked(window) != nullptr;
}

// Returns whether the window was visible before, not whether the call succeeded; FALSE can also
// mean that the handle is unknown.
BOOL ShowWindow(HWND window, int command)
{
    WindowObject* object = LookupWindow(window);
    if (!object)
        return FALSE;
    BOOL wasVisible = object->visible;
    bool wasMinimized = object->minimized;
    switch (command)
    {
    case SW_HIDE:
        SDL_HideWindow(object->sdl);
        object->visible = false;
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
        SDL_ShowWindow(object->sdl);
        SDL_MinimizeWindow(object->sdl);
        object->visible = true;
        object->minimized = true;
        break;
    case SW_SHOWMAXIMIZED:
        SDL_ShowWindow(object->sdl);
        SDL_MaximizeWindow(object->sdl);
        object->visible = true;
        object->minimized = false;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        SDL_ShowWindow(object->sdl);
        // SDL is asked for the maximized state because the record keeps only the minimized one.
        if (object->minimized || (SDL_GetWindowFlags(object->sdl) & SDL_WINDOW_MAXIMIZED))
            SDL_RestoreWindow(object->sdl);
        object->visible = true;
        object->minimized = false;
        break;
    default: // SW_SHOW, SW_SHOWNA, SW_SHOWNOACTIVATE
        SDL_ShowWindow(object->sdl);
        object->visible = true;
        break;
    }
    // Sent directly, so the game knows of the change before this call returns. The object is not
    // used afterwards, as the procedure may have destroyed it.
    if (object->minimized != wasMinimized)
    {
        int width = 0, height = 0;
        if (!object->minimized)
            ClientSize(object, width, height);
        Send(object, WM_SIZE, object->minimized ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(width, height));
    }
    return wasVisible;
}

BOOL IsIconic(HWND window)
{
    WindowObject* object = LookupWindow(window);
    return object && object->minimized;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    WindowObject* object = LookupWindow(window);
    if (!object)
        return FALSE;
    // Measured before and after the changes, so a switch to full screen counts as a resize even
    // when SWP_NOSIZE is given.
    int oldWidth, oldHeight;
    ClientSize(object, oldWidth, oldHeight);
    // Only the two topmost markers are acted on; placing the window behind another particular
    // window has no effect here.
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST))
        SDL_SetWindowAlwaysOnTop(object->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    if (!(flags & SWP_NOMOVE))
        SDL_SetWindowPosition(object->sdl, x, y);
    if (!(flags & SWP_NOSIZE))
        SDL_SetWindowSize(object->sdl, std::max(width, 1), std::max(height, 1));
    // ApplyStyle ends with UpdateFullScreen too, so either branch checks again whether the window
    // now covers the desktop.
    if (flags & SWP_FRAMECHANGED)
        ApplyStyle(object);
    else
        UpdateFullScreen(object);
    if (flags & SWP_SHOWWINDOW)
    {
        SDL_ShowWindow(object->sdl);
        object->visible = true;
    }
    else if (flags & SWP_HIDEWINDOW)
    {
        SDL_HideWindow(object->sdl);
        object->visible = false;
    }
    int newWidth, newHeight;
    ClientSize(object, newWidth, newHeight);
    if (!object->minimized && (newWidth != oldWidth || newHeight != oldHeight))
        Send(object, WM_SIZE, SIZE_RESTORED, MAKELPARAM(newWidth, newHeight));
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    if (!SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE))
        return FALSE;
    // Marks the window for a WM_PAINT through the message queue instead of painting at once.
    if (repaint)
        static_cast<WindowObject*>(window)->needsPaint = true;
    return TRUE;
}

// Frame and title bar are not counted, so this rectangle has the same size as the one from
// GetClientRect, placed at the window's screen position.
BOOL GetWindowRect(HWND window, RECT* rect)
{
    WindowObject* object = LookupWindow(window);
    if (!object || !rect)
    {
        if (object)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int x, y, width, height;
    WindowPosition(object, x, y);
    ClientSize(object, width, height);
    *rect = {LONG(x), LONG(y), LONG(x + width), LONG(y + height)};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    WindowObject* object = LookupWindow(window);
    if (!object || !rect)
    {
        if (object)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int width, height;
    ClientSize(object, width, height);
    *rect = {0, 0, LONG(width), LONG(height)};
    return TRUE;
}

// Leaves the rectangle as it is, because sizes in this layer are client sizes: a game asking for
// 800x600 passes 800x600 on to CreateWindowA and gets that much drawing area.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    if (!rect)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

LONG SetWindowLongA(HWND window, int index, LONG value)
{
    WindowObject* object = LookupWindow(window);
    if (!object)
        return 0;
    // Read before the change because the old value is the result. A result of 0 is ambiguous: it
    // may be the old value or a failure.
    LONG previous = GetWindowLongA(window, index);
    switch (index)
    {
    case GWL_STYLE:
        // Setting WS_VISIBLE or WS_MINIMIZE through the style does not show or minimize the
        // window; that takes ShowWindow.
        object->style = DWORD(value) & ~(WS_VISIBLE | WS_MINIMIZE);
        ApplyStyle(object);
        break;
    case GWL_EXSTYLE:
        object->exStyle = DWORD(value);
        break;
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
    return previous;
}

LONG GetWindowLongA(HWND window, int index)
{
    WindowObject* object = LookupWindow(window);
    if (!object)
        return 0;
    switch (index)
    {
    case GWL_STYLE:
        // Puts the separately kept state back into the style bits, so callers see the value Win32
        // would give.
        return LONG(object->style | (object->visible ? DWORD(WS_VISIBLE) : 0u) |
                    (object->minimized ? DWORD(WS_MINIMIZE) : 0u));
    case GWL_EXSTYLE:
        return LONG(object->exStyle);
    default:
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
}

int GetSystemMetrics(int index)
{
    // Only the screen width and height are known; other indexes yield 0, as does a failure to
    // start video.
    if ((index != SM_CXSCREEN && index != SM_CYSCREEN) || !EnsureVideo())
        return 0;
    int width, height;
    DesktopSize(nullptr, width, height);
    return index == SM_CXSCREEN ? width : height;
}

HDC GetDC(HWND window)
{
    if (!window)
        return &g_screenDc;
    WindowObject* object = LookupWindow(window);
    // The context is part of the window record, so nothing is allocated, repeated calls return the
    // same pointer, and it is valid only as long as the window.
    return object ? &object->dc : nullptr;
}

// There is nothing to give back; the result merely tells whether the context belongs to the window
// named.
int ReleaseDC(HWND window, HDC dc)
{
    if (!dc)
        return 0;
    if (dc == &g_screenDc)
        return 1;
    WindowObject* object = LookupWindow(window);
    return object && dc == &object->dc ? 1 : 0;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    WindowObject* object = LookupWindow(window);
    if (!object || !paint)
        return nullptr;
    // Cleared before the drawing starts, so an exposure that arrives during it asks for another
    // WM_PAINT.
    object->needsPaint = false;
    *paint = PAINTSTRUCT{};
    paint->hdc = &object->dc;
    // The whole client area is reported as needing paint, since exposed regions are not tracked.
    GetClientRect(window, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    return TRUE;
}

HWND GetActiveWindow()
{
    std::lock_guard<std::mutex> lock(Layer().mutex);
    return Layer().active;
}

// Null while another program has the focus, as only this layer's own windows are known.
HWND GetForegroundWindow()
{
    return GetActiveWindow();
}

HWND SetCapture(HWND window)
{
    if (!LookupWindow(window))
        return nullptr;
    WindowLayer& layer = Layer();
    HWND previous = layer.capture;
    layer.capture = window;
    // Refused by drivers without global capture (headless); the capture is still recorded.
    SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

HWND GetCapture()
{
    return Layer().capture;
}

// Gives the position of the last translated mouse event or SetCursorPos call, so a loop that does
// not pump messages sees no movement.
BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    std::lock_guard<std::mutex> lock(Layer().mutex);
    *point = Layer().mouseScreen;
    return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point)
{
    WindowObject* object = LookupWindow(window);
    if (!object || !point)
        return FALSE;
    int x = 0, y = 0;
    WindowPosition(object, x, y);
    // The reverse of SetMouseScreen: with the window at 100,50 the screen point 130,90 becomes
    // 30,40.
    point->x -= x;
    point->y -= y;
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    WindowObject* object = nullptr;
    int wx = 0, wy = 0;
    {
        std::lock_guard<std::mutex> lock(Layer().mutex);
        // Id 0 names no window, so the active one is taken, or the only one. Without either the
        // call fails and the recorded position stays unchanged.
        object = InputWindowLocked(0);
        if (!object || !object->sdl)
            return FALSE;
        WindowPosition(object, wx, wy);
        // Recorded at once, so that GetCursorPos agrees even before the motion event has been
        // pumped.
        Layer().mouseScreen = {LONG(x), LONG(y)};
    }
    // Outside the lock: the warp may deliver its motion event through the event watches at once.
    SDL_WarpMouseInWindow(object->sdl, x - wx, y - wy);
    return TRUE;
}

BOOL ReleaseCapture()
{
    WindowLayer& layer = Layer();
    if (layer.capture)
    {
        layer.capture = nullptr;
        // DestroyWindow may call this late in the program's life, when SDL video is no longer
        // running.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_CaptureMouse(SDL_FALSE);
    }
    return TRUE;
}

// ---- Messages -----------------------------------------------------------------------------------------

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_CLOSE:
        // Only destroys the window. The message loop goes on until the procedure, usually on
        // WM_DESTROY, calls PostQuitMessage.
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        if (WindowObject* object = LookupWindow(window))
            object->needsPaint = false;
        return 0;
    case WM_SYSKEYDOWN:
        // F10 also arrives as a system key without Alt, hence the test of the Alt bit. WM_CLOSE
        // goes through the window's own procedure, which may refuse or ask first.
        if (wParam == VK_F4 && (DWORD(lParam) & KF_ALTDOWN_BIT))
            if (WindowObject* object = LookupWindow(window))
                Send(object, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

void PostQuitMessage(int exitCode)
{
    WindowLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // A second call before the request is taken replaces the exit code, and the loop still sees a
    // single WM_QUIT.
    layer.quitPending = true;
    layer.quitCode = exitCode;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WindowLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // A null window is accepted and makes a thread message, which the reader must handle itself
    // because DispatchMessageA ignores it.
    if (window && !FindWindowLocked(window))
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    layer.posted.push_back({window, message, wParam, lParam, NowTicks(), layer.mouseScreen});
    return TRUE;
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!message)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each peek pumps, even one that finds nothing, so a game loop that polls keeps its input and
    // cursor clip up to date.
    PumpSdlEvents();
    SyncCursorClip();
    return TakeMessage(message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0);
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax)
{
    if (!message)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;)
    {
        PumpSdlEvents();
        SyncCursorClip();
        // The result has three values: 0 for WM_QUIT, 1 for any other message and -1 for an error.
        // A loop testing only for non-zero would also run on -1.
        if (TakeMessage(message, window, filterMin, filterMax, true))
            return message->message == WM_QUIT ? 0 : 1;
        // Without this check, waiting for messages of a window that has been destroyed would never
        // end. It comes after TakeMessage so that a pending quit request is still delivered.
        if (window && window != HWND_THREAD_MESSAGES && !IsWindow(window))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
        // Wake on the next SDL event, or look again shortly for messages posted by other threads.
        if (SDL_WasInit(SDL_INIT_VIDEO))
            SDL_WaitEventTimeout(nullptr, 10);
        else
            Sleep(1);
    }
}

BOOL TranslateMessage(const MSG* message)
{
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN))
        return FALSE;
    bool system = message->message == WM_SYSKEYDOWN;
    WPARAM character = 0;
    switch (message->wParam)
    {
    case VK_BACK:
        character = 0x08;
        break;
    case VK_TAB:
        character = 0x09;
        break;
    case VK_RETURN:
        character = 0x0D;
        break;
    case VK_ESCAPE:
        character = 0x1B;
        break;
    default:
    {
        WindowLayer& layer = Layer();
        bool ctrl;
        {
            std::lock_guard<std::mutex> lock(layer.mutex);
            ctrl = layer.ctrlDown;
        }
        // Ctrl+letter gives the control character; typed text comes from SDL's text input instead.
        if (ctrl && !system && message->wParam >= 'A' && message->wParam <= 'Z')
            character = message->wParam - 'A' + 1;
        break;
    }
    }
    if (!character)
        return FALSE;
    WindowLayer& layer = Layer();
    std::lock_guard<std::mutex> lock(layer.mutex);
    // Goes to the posted queue, which is read before input, so the character arrives ahead of the
    // key's release even if that is already waiting.
    layer.posted.push_back({message->hwnd, UINT(system ? WM_SYSCHAR : WM_CHAR), character,
                            LPARAM(message->lParam), message->time, message->pt});
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message)
{
    if (!message || !message->hwnd)
        return 0;
    // The window may have been destroyed after the message was taken; the message is then dropped
    // and 0 returned.
    WindowObject* object = LookupWindow(message->hwnd);
    if (!object)
        return 0;
    return Send(object, message->message, message->wParam, message->lParam);
}

// ---- SDL access ---------------------------------------------------------------------------------------

SDL_Window* GetSDLWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(Layer().mutex);
    WindowObject* object = FindWindowLocked(window);
    return object ? object->sdl : nullptr;
}

BOOL SetWindowGammaRamp(HWND window, const WORD* red, const WORD* green, const WORD* blue)
{
    WindowObject* object = LookupWindow(window);
    if (!object)
        return FALSE;
    // SDL reads 256 entries from each of the three tables, so the caller must supply that many.
    if (!red || !green || !blue)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The outcome of the latest attempt is kept for WindowGammaRampRefused, and a later success
    // clears it.
    object->gammaRefused = SDL_SetWindowGammaRamp(object->sdl, red, green, blue) != 0;
    if (object->gammaRefused)
        SetLastError(ERROR_GEN_FAILURE);
    return object->gammaRefused ? FALSE : TRUE;
}

BOOL SetWindowDisplayModeFullScreen(HWND window, int width, int height, int refreshRate)
{
    WindowObject* object = LookupWindow(window);
    if (!object || !object->sdl)
        return FALSE;
    SDL_DisplayMode mode{};
    mode.w = width;
    mode.h = height;
    mode.refresh_rate = refreshRate;
    // The mode is set first because SDL applies it when the window enters real full screen; the
    // desktop variant of full screen ignores it.
    if (SDL_SetWindowDisplayMode(object->sdl, &mode) != 0)
        return FALSE;
    return SDL_SetWindowFullscreen(object->sdl, SDL_WINDOW_FULLSCREEN) == 0 ? TRUE : FALSE;
}

BOOL RestoreWindowDesktopMode(HWND window)
{
    WindowObject* object = LookupWindow(window);
    if (!object || !object->sdl)
        return FALSE;
    return SDL_SetWindowFullscreen(object->sdl, 0) == 0 ? TRUE : FALSE;
}

// False also for an unknown window and for one whose gamma was never set, so it says only that the
// last attempt failed.
bool WindowGammaRampRefused(HWND window)
{
    WindowObject* object = LookupWindow(window);
    return object && object->gammaRefused;
}

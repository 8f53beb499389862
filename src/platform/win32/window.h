// Windows, window classes, the message queue, painting, mouse capture and cursors of the Windows
// platform layer, over SDL2.
//
// A window is an SDL window (created for OpenGL drawing) with a Win32-shaped record around it: its class
// and window procedure, its style, its device context and its paint/activation state. The layer keeps
// one message queue for the process: messages posted by the program, a quit request, and the SDL events
// of our windows translated into window messages (keys with virtual-key codes, characters, mouse buttons,
// moves and wheel, activation, size, paint and close). PeekMessageA/GetMessageA take from it,
// TranslateMessage adds characters and DispatchMessageA calls the window's procedure. Everything here is
// meant for the main thread; only PostMessageA and PostQuitMessage may be called from other threads.
//
// Where Linux desktops cannot do what Windows does, the layer does the nearest sound thing: the desktop
// draws window frames itself, so a window's outer rectangle is its client rectangle; a pop-up window that
// covers the screen becomes an SDL full-screen-desktop window (no mode switch); the cursor clip is applied
// as SDL's mouse rectangle of each window, which SDL enforces while the window has focus.
#pragma once

#include "platform/win32/system.h"
#include "platform/win32/types.h"

#include <cstdint>

struct SDL_Window;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = WORD;

// Opaque handles of the GDI and user objects the layer gives out.
struct PlatformDeviceContext;
using HDC = PlatformDeviceContext*;
struct PlatformCursor;
using HCURSOR = PlatformCursor*;
using HICON = HCURSOR;
struct PlatformBrush;
using HBRUSH = PlatformBrush*;
struct PlatformMenu;
using HMENU = PlatformMenu*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

struct POINT
{
    LONG x;
    LONG y;
};

struct MSG
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSA
{
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct PAINTSTRUCT
{
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// ---- Packing helpers ----------------------------------------------------------------------------------

inline constexpr WORD LOWORD(uintptr_t value)
{
    return WORD(value & 0xFFFF);
}
inline constexpr WORD HIWORD(uintptr_t value)
{
    return WORD((value >> 16) & 0xFFFF);
}
inline constexpr LPARAM MAKELPARAM(int low, int high)
{
    return LPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16));
}
inline constexpr WPARAM MAKEWPARAM(int low, int high)
{
    return WPARAM(DWORD(WORD(low)) | (DWORD(WORD(high)) << 16));
}
// Mouse coordinates are signed 16-bit halves (negative while the mouse is captured left of the window).
inline constexpr int GET_X_LPARAM(LPARAM value)
{
    return int(int16_t(LOWORD(uintptr_t(value))));
}
inline constexpr int GET_Y_LPARAM(LPARAM value)
{
    return int(int16_t(HIWORD(uintptr_t(value))));
}
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM value)
{
    return int(int16_t(HIWORD(value)));
}
inline LPCSTR MAKEINTRESOURCEA(WORD id)
{
    return reinterpret_cast<LPCSTR>(uintptr_t(id));
}

// ---- Constants ----------------------------------------------------------------------------------------

enum : UINT
{
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    WM_MOUSEWHEEL = 0x020A,
    WM_USER = 0x0400,
};

// WM_ACTIVATE: low word of wParam; the high word is non-zero while the window is minimised.
enum : WORD
{
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    WA_CLICKACTIVE = 2,
};

// WM_SIZE wParam.
enum : WPARAM
{
    SIZE_RESTORED = 0,
    SIZE_MINIMIZED = 1,
    SIZE_MAXIMIZED = 2,
};

// Key and button state in the wParam of mouse messages.
enum : WPARAM
{
    MK_LBUTTON = 0x0001,
    MK_RBUTTON = 0x0002,
    MK_SHIFT = 0x0004,
    MK_CONTROL = 0x0008,
    MK_MBUTTON = 0x0010,
};

enum : int
{
    WHEEL_DELTA = 120,
};

// PeekMessageA removal.
enum : UINT
{
    PM_NOREMOVE = 0x0000,
    PM_REMOVE = 0x0001,
};

// Class styles.
enum : UINT
{
    CS_VREDRAW = 0x0001,
    CS_HREDRAW = 0x0002,
    CS_DBLCLKS = 0x0008,
    CS_OWNDC = 0x0020,
};

// Window styles.
enum : DWORD
{
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_MINIMIZE = 0x20000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CLIPSIBLINGS = 0x04000000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_MAXIMIZE = 0x01000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
};

enum : int
{
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
};

// ShowWindow commands.
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_NORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_MAXIMIZE = 3,
    SW_SHOWNOACTIVATE = 4,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_SHOWMINNOACTIVE = 7,
    SW_SHOWNA = 8,
    SW_RESTORE = 9,
};

// SetWindowPos flags.
enum : UINT
{
    SWP_NOSIZE = 0x0001,
    SWP_NOMOVE = 0x0002,
    SWP_NOZORDER = 0x0004,
    SWP_NOREDRAW = 0x0008,
    SWP_NOACTIVATE = 0x0010,
    SWP_FRAMECHANGED = 0x0020,
    SWP_SHOWWINDOW = 0x0040,
    SWP_HIDEWINDOW = 0x0080,
    SWP_NOCOPYBITS = 0x0100,
};

inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(intptr_t(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(intptr_t(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));
// A PeekMessageA/GetMessageA filter that takes only thread messages (those posted to no window).
inline HWND const HWND_THREAD_MESSAGES = reinterpret_cast<HWND>(intptr_t(-1));

enum : int
{
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    CW_USEDEFAULT = int(0x80000000),
};

enum : WORD
{
    IDC_ARROW_ID = 32512,
    IDC_IBEAM_ID = 32513,
    IDC_WAIT_ID = 32514,
    IDC_CROSS_ID = 32515,
    IDC_HAND_ID = 32649,
};
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCEA(IDC_ARROW_ID);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCEA(IDC_IBEAM_ID);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCEA(IDC_WAIT_ID);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCEA(IDC_CROSS_ID);
inline LPCSTR const IDC_HAND = MAKEINTRESOURCEA(IDC_HAND_ID);

// Virtual-key codes (wParam of key messages). Letters and digits are their upper-case ASCII codes.
enum : WORD
{
    VK_LBUTTON = 0x01,
    VK_RBUTTON = 0x02,
    VK_MBUTTON = 0x04,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_NUMPAD0 = 0x60,
    VK_NUMPAD9 = 0x69,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    VK_OEM_102 = 0xE2,
};

// Bits of the lParam of key messages: repeat count (0-15), scan code (16-23), extended key (24), Alt held
// (29), key was already down (30), key is being released (31).
enum : DWORD
{
    KF_EXTENDED_BIT = 1u << 24,
    KF_ALTDOWN_BIT = 1u << 29,
    KF_REPEAT_BIT = 1u << 30,
    KF_UP_BIT = 1u << 31,
};

// Last-error codes of the window calls.
enum : DWORD
{
    ERROR_INVALID_WINDOW_HANDLE = 1400,
    ERROR_CANNOT_FIND_WND_CLASS = 1407,
    ERROR_CLASS_ALREADY_EXISTS = 1410,
    ERROR_CLASS_DOES_NOT_EXIST = 1411,
    ERROR_CLASS_HAS_WINDOWS = 1412,
    ERROR_INVALID_INDEX = 1413,
};

// ---- Modules and classes ------------------------------------------------------------------------------

// The program's own module handle for null (a fixed non-null value); other modules do not exist here.
HMODULE GetModuleHandleA(LPCSTR moduleName);

// Class names are matched without regard to case. Answers the class atom, or 0 with
// ERROR_CLASS_ALREADY_EXISTS / ERROR_INVALID_PARAMETER.
ATOM RegisterClassA(const WNDCLASSA* windowClass);
// Refused with ERROR_CLASS_HAS_WINDOWS while a window of the class exists.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// There are no resources on this platform: every icon lookup answers null.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
// The system cursors (IDC_ARROW and the others above) as SDL's system cursors; null for anything else.
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
// Changes the cursor image and answers the previous one. Visibility is ShowCursor's alone, so null only
// forgets the image.
HCURSOR SetCursor(HCURSOR cursor);

// ---- Windows ------------------------------------------------------------------------------------------

// Creates an SDL window for OpenGL drawing (when the GL library cannot be loaded, a plain one) and sends
// WM_CREATE to the class's procedure; a -1 answer destroys the window again and the call answers null.
// The window is hidden unless the style has WS_VISIBLE. Parents, menus and extended styles are ignored.
HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                   HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY, then destroys the window and drops its queued messages.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
// Answers whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL IsIconic(HWND window);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL GetClientRect(HWND window, RECT* rect);
// Frames are drawn by the desktop, outside the size SDL gives the window: the rectangle stays as it is.
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
// GWL_STYLE takes effect at once (border, resizing, full screen); GWL_EXSTYLE is only kept.
LONG SetWindowLongA(HWND window, int index, LONG value);
LONG GetWindowLongA(HWND window, int index);
// The desktop size of the first display.
int GetSystemMetrics(int index);

// Every window owns one device context (as with CS_OWNDC); GetDC(null) answers the screen's. The handle
// is a token: nothing draws through it.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// The window with keyboard focus among ours, or null.
HWND GetActiveWindow();
HWND GetForegroundWindow();

// Mouse capture: SDL's global mouse capture while a window holds it. ReleaseCapture is declared with the
// cursor calls in system.h.
HWND SetCapture(HWND window);
HWND GetCapture();
// The cursor's screen position as the last mouse event left it, and a screen point made relative to a
// window's client area.
BOOL GetCursorPos(POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);
// Puts the pointer on a screen point, through the game window: the active one of ours, else the only one.
// FALSE when there is no such window (nothing moves). The warp reports no relative movement.
BOOL SetCursorPos(int x, int y);

// ---- Messages -----------------------------------------------------------------------------------------

// WM_CLOSE destroys the window, WM_PAINT validates it, Alt+F4 sends WM_CLOSE; everything else answers 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the quit request. It is taken after the messages posted before it and through any window filter,
// so a loop that pumps only its window's messages still sees it.
void PostQuitMessage(int exitCode);
// Posts to a window, or to the thread (the queue) for a null window. Callable from any thread.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Takes the next message for the filter without waiting. Order: posted messages, then the quit request,
// then input and window events, then paint. Filter window null: every message; HWND_THREAD_MESSAGES:
// thread messages only; a window: that window's messages. A message range of 0, 0 takes every message.
// A filter naming a window that no longer exists takes only the quit request (ERROR_INVALID_WINDOW_HANDLE
// otherwise), so a loop pumping a destroyed window's messages still ends.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits until a message for the filter arrives and removes it: 0 for WM_QUIT, -1 for a window filter
// naming no window (when no quit request waits), else 1.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// For a key down: queues WM_CHAR (WM_SYSCHAR with Alt) for Backspace, Tab, Enter, Escape and Ctrl+letter.
// Typed text arrives as WM_CHAR from SDL's text input already (Latin-1; other characters read '?').
BOOL TranslateMessage(const MSG* message);
// Calls the procedure of the message's window; thread messages are not dispatched (answers 0).
LRESULT DispatchMessageA(const MSG* message);

// ---- SDL access for the rest of the platform layer ----------------------------------------------------

// The SDL window behind a window handle (the GL device draws into it), or null.
SDL_Window* GetSDLWindow(HWND window);

// Sets the window's gamma ramp (three 256-entry ramps, red, green, blue) through SDL. SDL applies it while
// the window has focus and gives the desktop its ramp back otherwise. Answers FALSE, and remembers the
// refusal, where the video driver has no gamma ramps (Wayland, headless): the caller then applies gamma
// as a final drawing pass.
BOOL SetWindowGammaRamp(HWND window, const WORD* red, const WORD* green, const WORD* blue);
// Whether the last gamma ramp set on the window was refused by the driver.
bool WindowGammaRampRefused(HWND window);
// Full screen in a display mode of the window's display (SDL's own mode switch), or back to the desktop's
// mode; FALSE when there is no such window or SDL refuses.
BOOL SetWindowDisplayModeFullScreen(HWND window, int width, int height, int refreshRate);
BOOL RestoreWindowDesktopMode(HWND window);

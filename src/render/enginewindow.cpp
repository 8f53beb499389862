// The game window, its window procedure, the message pump with the frame-rate counter, and the per-frame
// font flushes.
#include "render/enginewindow.h"

#include "base/d3dlog.h"
#include "base/qortimer.h"
#include "platform/win32/system.h"
#include "render/cachefontmanager.h"
#include "render/d3drender.h"
#include "render/displaysettings.h"
#include "render/guicursor.h"
#include "render/rendersystem.h"
#include "render/screentext.h"
#include "render/textureregistry.h"
#include "scene/verdaninterface.h"

#include <cstring>

EngineWindowState g_EngineWindow;

namespace
{

constexpr const char* kWindowClassName = "VeskDirect3D";
constexpr WORD kIconResource = 101;
constexpr DWORD kWindowedStyle = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

// What the window reads of the render system: the screen size and the current settings.
int CurrentScreenWidth()
{
    return ScreenWidth;
}

int CurrentScreenHeight()
{
    return ScreenHeight;
}

const RenderSettings& CurrentSettings()
{
    return g_pRenderSystem->GetSettings();
}

// Alt+Enter: shut the display down and start it again with the other full-screen choice, then bring back
// what lives on the device.
void ToggleFullScreen(HWND window)
{
    EngineWindowState& state = g_EngineWindow;
    int fullScreen = state.display->IsFullScreen();
    state.ignoreNextDestroy = true;
    ReleaseDC(window, state.dc);
    state.dc = nullptr;
    state.display->Shutdown(1);
    state.display->Init(window, window, CurrentScreenWidth(), CurrentScreenHeight(), 32, 60,
                        fullScreen ? 0 : 1, 32, 32);
    if (IsConsoleFontLoaded())
    {
        ReleaseConsoleFont();
        LoadConsoleFont();
    }
    ReloadAllTextures();
    state.dc = GetDC(window);
    // The flag covers the toggle only: left set, it would swallow the WM_DESTROY of a real close later.
    state.ignoreNextDestroy = false;
}

void OnActivate(WPARAM wParam)
{
    EngineWindowState& state = g_EngineWindow;
    if (!state.display)
        return;
    // The high word only says whether the window is minimised; deactivation is the low word.
    if (LOWORD(wParam) == WA_INACTIVE)
    {
        state.windowActive = 0;
        D3DLogPrintf("Vrdlite NULL #1!!!\n");
        ClipCursor(nullptr);
        if (state.display->IsFullScreen())
        {
            state.display->OnDeactivate();
            ShowWindow(state.window, SW_MINIMIZE);
        }
        return;
    }
    state.windowActive = 1;
    if (D3DRender::g_State.sceneOpen)
    {
        D3DLogPrintf("Vrdlite SET #1!!!\n");
        const RenderSettings& settings = CurrentSettings();
        RECT clip = {0, 0, LONG(settings.m_nWidth), LONG(settings.m_nHeight)};
        if (!ClipCursor(&clip))
            D3DLogPrintf("Unable to clip rect: (%i)\n", int(GetLastError()));
    }
    if (state.display->IsFullScreen())
    {
        ShowWindow(state.window, SW_SHOWNORMAL);
        state.display->OnActivate();
    }
}

// The ends of the flushes: the font-list lock is held while the glyph reads complete.
void FlushFontManager()
{
    QorCriticalSectionCreate(&g_hFontListLock);
    QorCriticalSectionEnter(&g_hFontListLock);
    CCacheFontManager& fonts = CCacheFontManager::Get();
    int count = fonts.GetFontCount();
    for (int index = 0; index < count; index++)
    {
        fonts.EnsureGlyphCache(index);
        if (!fonts.GetGlyphCache(index))
            continue;
        while (fonts.PendingReads() > 0)
        {
            fonts.StartQueuedReads();
            SleepEx(1, TRUE); // the reads' completion routines run here
        }
    }
    QorCriticalSectionLeave(&g_hFontListLock);
}

} // namespace

HWND CreateEngineWindow(const char* title, int unused, WNDPROC windowProc)
{
    EngineWindowState& state = g_EngineWindow;
    std::strncpy(state.title, title ? title : "", sizeof(state.title) - 1);
    state.title[sizeof(state.title) - 1] = '\0';
    if (!state.classRegistered)
    {
        state.instance = GetModuleHandleA(nullptr);
        WNDCLASSA windowClass{};
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = state.instance;
        // There are no resources here: the icon stays empty and the desktop shows its own.
        windowClass.hIcon = LoadIconA(state.instance, MAKEINTRESOURCEA(kIconResource));
        windowClass.lpszClassName = kWindowClassName;
        if (!RegisterClassA(&windowClass))
        {
            MessageBoxA(nullptr, "RegisterClass() failed:  Cannot register window class.", "Error", MB_OK);
            return nullptr;
        }
        state.classRegistered = true;
    }

    DWORD style = CurrentSettings().m_bWindowed ? kWindowedStyle : kFullScreenStyle;
    HWND window = CreateWindowA(kWindowClassName, state.title, style, 0, 0, CurrentScreenWidth(),
                                CurrentScreenHeight(), nullptr, nullptr, state.instance, nullptr);
    if (!window)
    {
        MessageBoxA(nullptr, "CreateWindow() failed:  Cannot create a window.", "Error", MB_OK);
        return nullptr;
    }
    state.window = window;

    state.display = AcquireDisplaySettings();
    state.display->Init(window, window, CurrentScreenWidth(), CurrentScreenHeight(), 32, 60, 0, 32, 32);
    state.dc = GetDC(window);
    return window;
}

LRESULT EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    EngineWindowState& state = g_EngineWindow;
    switch (message)
    {
    case WM_DESTROY:
        if (state.ignoreNextDestroy)
            state.ignoreNextDestroy = false;
        else
            PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        return 0;
    case WM_ACTIVATE:
        OnActivate(wParam);
        return 0;
    case WM_PAINT:
    {
        // The device presents the picture; painting only validates the window.
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // Leave through the main loop, so that the normal shutdown runs (device, gamma, cursor clip and
        // the desktop's keyboard settings are given back).
        PostQuitMessage(0);
        return 0;
    case WM_CHAR:
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_RETURN && (DWORD(lParam) & KF_ALTDOWN_BIT) && state.display)
        {
            ToggleFullScreen(window);
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_MOUSEMOVE:
        RefreshGuiCursor();
        return 0;
    case WM_LBUTTONDOWN:
        SetCapture(window);
        state.leftButtonHeld = 1;
        return 0;
    case WM_RBUTTONDOWN:
        SetCapture(window);
        state.rightButtonHeld = 1;
        return 0;
    case WM_LBUTTONUP:
        state.leftButtonHeld = 0;
        if (!state.rightButtonHeld)
            ReleaseCapture();
        return 0;
    case WM_RBUTTONUP:
        state.rightButtonHeld = 0;
        if (!state.leftButtonHeld)
            ReleaseCapture();
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

int PumpMessages()
{
    UpdateFrameRate();
    HWND window = g_EngineWindow.window;
    MSG message;
    while (PeekMessageA(&message, window, 0, 0, PM_NOREMOVE))
    {
        BOOL result = GetMessageA(&message, window, 0, 0);
        if (result == 0)
            return 0;
        if (result < 0)
            break;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 1;
}

namespace
{
CMillisecondClock s_frameClock;
} // namespace

uint32_t GetFrameClockMs()
{
    return s_frameClock.Now();
}

void UpdateFrameRate()
{
    EngineWindowState& state = g_EngineWindow;
    if (!state.frameCounterStarted)
    {
        state.windowStartMs = state.lastSwitchMs = GetFrameClockMs();
        state.framesInWindow = 0;
        state.frameCounterStarted = true;
    }
    state.framesInWindow++;
    state.framesSinceSwitch++;
    // As doubles, so that a clock that wrapped reads as negative time and restarts the measurement.
    double elapsed = (double(GetFrameClockMs()) - double(state.windowStartMs)) * 0.001;
    double perSecond = elapsed == 0.0 ? -1.0 : state.framesInWindow / elapsed;
    if (elapsed < 0.0 || (elapsed > 2.0 && state.framesInWindow > 10))
    {
        state.windowStartMs = state.lastSwitchMs;
        state.framesInWindow = state.framesSinceSwitch;
        state.lastSwitchMs = GetFrameClockMs();
        state.framesSinceSwitch = 0;
    }
    state.framesPerSecond = float(perSecond);
}

float GetFramesPerSecond()
{
    return g_EngineWindow.framesPerSecond;
}

int IsGameWindowActive()
{
    return g_EngineWindow.windowActive;
}

void FlushFontLoads()
{
    FlushFontManager();
}

void FlushGlyphCacheLoads()
{
    FlushFontManager();
}

void ResetEngineWindowState()
{
    bool registered = g_EngineWindow.classRegistered;
    HINSTANCE instance = g_EngineWindow.instance;
    g_EngineWindow = EngineWindowState();
    s_frameClock.Reset();
    g_EngineWindow.classRegistered = registered;
    g_EngineWindow.instance = instance;
}

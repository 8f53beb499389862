// The GUI cursor. The cursor images of the resources are our own choice; this platform offers the system
// arrow, so every resource shows it, and the chosen resource number is kept for the choice's sake.
#include "render/guicursor.h"

#include "platform/win32/system.h"
#include "platform/win32/window.h"
#include "render/enginewindow.h"
#include "render/rendersystem.h"

namespace
{
int32_t s_nResource = 0;
bool s_bShown = false;

void SetCursorForScreen()
{
    s_nResource = ChooseGuiCursorResource(ScreenWidth, ScreenHeight);
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}
} // namespace

int32_t ChooseGuiCursorResource(int32_t width, int32_t height)
{
    if (height <= 480)
        return 131;
    if (height <= 600)
        return 130;
    if (height <= 800 && width != 1152)
        return 112;
    return 2;
}

void RefreshGuiCursor()
{
    if (s_nResource != 0)
        SetCursorForScreen();
}

void ShowGuiCursor()
{
    // The display count is raised until the cursor shows; a bounded loop, as a refused count cannot hold it.
    for (int i = 0; i < 64 && ShowCursor(TRUE) < 0; ++i)
    {
    }
    s_bShown = true;
    SetCursorForScreen();
}

void HideGuiCursor()
{
    for (int i = 0; i < 64 && ShowCursor(FALSE) >= 0; ++i)
    {
    }
    s_bShown = false;
}

void CentreGuiCursor()
{
    const HWND window = g_EngineWindow.window;
    if (window == nullptr || IsGameWindowActive() == 0 || g_pRenderSystem->GetCurrentDevice() == nullptr)
        return;
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return;
    SetCursorPos(int(rect.left + (rect.right - rect.left) / 2), int(rect.top + (rect.bottom - rect.top) / 2));
}

int32_t GetGuiCursorResource()
{
    return s_nResource;
}

bool IsGuiCursorShown()
{
    return s_bShown;
}

/*
 * Prepares the process for the game, runs it, and hands the player's Windows settings back at the
 * end. The entry routine opens the settings store first, because the screen size and the exception
 * switch are read from it. The accessibility records are filled before any shortcut is switched
 * off, and they must stay unchanged afterwards, since the exit handler writes them back. That
 * handler is registered only once a second start has been turned away.
 */
#include "app/entry.h"

#include "app/startup.h"
#include "base/crashhandler.h"
#include "base/d3dlog.h"
#include "base/settingsserializer.h"
#include "render/rendersettings.h"

#include <cstdlib>

HINSTANCE g_hInstance = nullptr;

STICKYKEYS g_SavedStickyKeys = {sizeof(STICKYKEYS), 0};
TOGGLEKEYS g_SavedToggleKeys = {sizeof(TOGGLEKEYS), 0};
FILTERKEYS g_SavedFilterKeys = {sizeof(FILTERKEYS), 0, 0, 0, 0, 0};

void SaveAccessibilitySettings()
{
    // The system call needs cbSize to hold the record's size before it fills the record.
    g_SavedStickyKeys.cbSize = sizeof(STICKYKEYS);
    g_SavedToggleKeys.cbSize = sizeof(TOGGLEKEYS);
    g_SavedFilterKeys.cbSize = sizeof(FILTERKEYS);
    SystemParametersInfoA(SPI_GETSTICKYKEYS, sizeof(STICKYKEYS), &g_SavedStickyKeys, 0);
    SystemParametersInfoA(SPI_GETTOGGLEKEYS, sizeof(TOGGLEKEYS), &g_SavedToggleKeys, 0);
    SystemParametersInfoA(SPI_GETFILTERKEYS, sizeof(FILTERKEYS), &g_SavedFilterKeys, 0);
}

void ToggleAccessibilityShortcuts(bool restore)
{
    if (restore)
    {
        SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(STICKYKEYS), &g_SavedStickyKeys, 0);
        SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof(TOGGLEKEYS), &g_SavedToggleKeys, 0);
        SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof(FILTERKEYS), &g_SavedFilterKeys, 0);
        return;
    }
    // A feature that is off loses its keyboard shortcut (and the shortcut's confirmation) while the game
    // runs, so a stray key press cannot switch it on mid-fight.
    // Bit 0 is "feature on", bits 2 and 3 the shortcut and its confirmation, in all three records.
    const DWORD featureOn = 0x1;
    const DWORD shortcutBits = SKF_HOTKEYACTIVE | SKF_CONFIRMHOTKEY;
    if (!(g_SavedStickyKeys.dwFlags & featureOn))
    {
        // The edit goes into a copy, so the saved record keeps the player's own flags for the
        // restore.
        STICKYKEYS copy = g_SavedStickyKeys;
        // Flags of 0x1FE become 0x1F2: bits 2 and 3 go, the rest stay. The final 0 in the call
        // keeps the change out of the user's stored profile.
        copy.dwFlags &= ~shortcutBits;
        SystemParametersInfoA(SPI_SETSTICKYKEYS, sizeof(STICKYKEYS), &copy, 0);
    }
    if (!(g_SavedToggleKeys.dwFlags & featureOn))
    {
        TOGGLEKEYS copy = g_SavedToggleKeys;
        copy.dwFlags &= ~shortcutBits;
        SystemParametersInfoA(SPI_SETTOGGLEKEYS, sizeof(TOGGLEKEYS), &copy, 0);
    }
    if (!(g_SavedFilterKeys.dwFlags & featureOn))
    {
        FILTERKEYS copy = g_SavedFilterKeys;
        copy.dwFlags &= ~shortcutBits;
        SystemParametersInfoA(SPI_SETFILTERKEYS, sizeof(FILTERKEYS), &copy, 0);
    }
}

void PinToFirstProcessor()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!GetVersionExA(&version) || version.dwPlatformId != VER_PLATFORM_WIN32_NT || version.dwMajorVersion < 4)
        return;
    DWORD_PTR processMask = 0;
    DWORD_PTR systemMask = 0;
    // A process whose mask lacks bit 0, such as 0xE, keeps its mask.
    if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask) && (processMask & 1))
        SetProcessAffinityMask(GetCurrentProcess(), 1);
}

int RunApplication()
{
    // Ending through exit is what runs the handler registered with atexit.
    std::exit(RunApplicationInProcess());
}

namespace
{
int RunApplicationThunk(void*)
{
    return RunApplication();
}

// Leaving normally (the run ends the process with exit): give the player back the shortcuts, the cursor
// and the registry key.
void RestoreUserSettingsAtExit()
{
    ToggleAccessibilityShortcuts(true);
    ClipCursor(nullptr);
    SettingsSerializer::CloseRegistryKey();
}
} // namespace

int EntryRoutine()
{
    SettingsSerializer::Init("VeskRealm");
    SaveAccessibilitySettings();
    PinToFirstProcessor();

    SetScreenGlobals(SettingsSerializer::ReadInt("Render", "ScrW", 640, true),
                     SettingsSerializer::ReadInt("Render", "ScrH", 480, true));
    // Must follow the call above, because it reads the screen size set there.
    g_fTextScale = TextScaleForScreen(g_nScreenWidth, g_nScreenHeight);

    if (FindWindowA("VeskRlmPC", "Vesk Realm"))
        return 0;

    ToggleAccessibilityShortcuts(false);
    std::atexit(RestoreUserSettingsAtExit);

    D3DLogPrintf("WinMain SET #3!!!\n");
    // At 640x480 the cursor is held to x 0..639 and y 0..479. A failure is only logged and the run
    // goes on.
    RECT clip = {0, 0, g_nScreenWidth, g_nScreenHeight};
    if (!ClipCursor(&clip))
        D3DLogPrintf("Unable to set the clip cursor rect! (%i)", int(GetLastError()));

    int exitCode;
    if (SettingsSerializer::ReadInt("Game", "LogExceptions", 1, true))
    {
        InitStackDump();
        exitCode = RunGuarded(RunApplicationThunk, nullptr, ExceptionFilter);
    }
    else
    {
        exitCode = RunApplication();
    }
    // RunApplication does not return, so this is reached only when RunGuarded itself comes back
    // with a code.
    return exitCode;
}

// The entry routine's process-wide values and helpers.
//
// main() prepares what everything else reads (the settings store, the screen size with its 640x480 scale
// factors and the text scale, the cursor clip), turns away a start when a window of the expected class and
// title already exists, and then runs the application under the crash guard.
#pragma once

#include "platform/win32/system.h"
#include "render/rendersystem.h"

extern HINSTANCE g_hInstance;

// The game's names for the renderer's screen globals: one set of values, which the renderer recomputes
// after a device reset.
inline int& g_nScreenWidth = ScreenWidth;
inline int& g_nScreenHeight = ScreenHeight;
// Scale from the 640x480 virtual screen to pixels.
inline float& g_fScreenScaleX = ScreenScaleX;
inline float& g_fScreenScaleY = ScreenScaleY;
// Scale of the 2D text code, chosen by the screen size.
inline float& g_fTextScale = TextScale;

extern STICKYKEYS g_SavedStickyKeys;
extern TOGGLEKEYS g_SavedToggleKeys;
extern FILTERKEYS g_SavedFilterKeys;

// With false, switches off the keyboard shortcuts of the accessibility features that are off; with
// true, puts the saved settings back.
void ToggleAccessibilityShortcuts(bool restore);

// Reads the user's accessibility settings into the saved records.
void SaveAccessibilitySettings();

// Pins the process to the first processor where the platform asks for it.
void PinToFirstProcessor();

// Initialises the game and runs it, then ends the process: exit code 1 when the start is refused or the
// window cannot be made, 0 once the main loop has ended (RunApplicationInProcess, app/startup.h, is the
// same run answering the code).
[[noreturn]] int RunApplication();

// The entry routine: everything main() does. Answers 0 when it turns a start away; otherwise the run ends
// the process.
int EntryRoutine();

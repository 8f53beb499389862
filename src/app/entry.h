// The entry routine's process-wide values and helpers.
//
// main() prepares what everything else reads (the settings store, the screen size with its 640x480 scale
// factors and the text scale, the cursor clip), turns away a start when a window of the expected class and
// title already exists, and then runs the application under the crash guard.
#pragma once

#include "platform/win32/system.h"

extern HINSTANCE g_hInstance;
extern int g_nScreenWidth;
extern int g_nScreenHeight;
// Scale from the 640x480 virtual screen to pixels.
extern float g_fScreenScaleX;
extern float g_fScreenScaleY;
// Scale of the 2D text code, chosen by the screen size.
extern float g_fTextScale;

extern STICKYKEYS g_SavedStickyKeys;
extern TOGGLEKEYS g_SavedToggleKeys;
extern FILTERKEYS g_SavedFilterKeys;

// 0.89 up to height 480, 0.85 up to 600, 0.75 up to 800 (0.7 at width 1152), else 0.7.
float ComputeTextScale(int width, int height);

// Sets the screen size globals and their scale factors.
void SetScreenSize(int width, int height);

// With false, switches off the keyboard shortcuts of the accessibility features that are off; with
// true, puts the saved settings back.
void ToggleAccessibilityShortcuts(bool restore);

// Reads the user's accessibility settings into the saved records.
void SaveAccessibilitySettings();

// Pins the process to the first processor where the platform asks for it.
void PinToFirstProcessor();

// Initialises the game and runs it until the process ends; answers the exit code.
int RunApplication();

// The entry routine: everything main() does. Answers the process's exit code.
int EntryRoutine();

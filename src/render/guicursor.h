// The GUI's mouse cursor as the renderer calls it: the window procedure refreshes the image on every
// mouse move, and a display-mode change hides and shows it so that the image fits the new screen height.
#pragma once

#include <cstdint>

// The cursor image for a display: 131 up to 480 lines, 130 up to 600, 112 up to 800 unless 1152 wide, 2
// otherwise.
int32_t ChooseGuiCursorResource(int32_t width, int32_t height);
// When the cursor is shown, sets its image again (chosen by the screen height).
void RefreshGuiCursor();
// Shows the cursor with the image for the screen height / hides it.
void ShowGuiCursor();
void HideGuiCursor();
// Puts the pointer back in the middle of the game window, so that mouse steering never runs out of
// screen; only while the window is active and a render device exists. The cameras that steer by the
// mouse call it after HideGuiCursor.
void CentreGuiCursor();
// The image last set (0 none), and whether the GUI shows the cursor.
int32_t GetGuiCursorResource();
bool IsGuiCursorShown();

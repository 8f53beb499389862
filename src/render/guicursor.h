// The GUI's mouse cursor as the renderer calls it: the window procedure refreshes the image on every
// mouse move, and a display-mode change hides and shows it so that the image fits the new screen height.
//
// The calls do nothing yet (guicursor.cpp); the GUI framework fills them in.
#pragma once

// When the cursor is shown, sets its image again (chosen by the screen height).
void RefreshGuiCursor();
// Shows the cursor with the image for the screen height / hides it.
void ShowGuiCursor();
void HideGuiCursor();

// The debug screen text: short lines that any subsystem puts on the screen for a few seconds
// (AddScreenText), laid on a character grid over the picture, fading from one colour to another as they
// age, and drawn once per frame in the console font "fnt_console" (DrawScreenText).
//
// Only the frame-rate overlay is shown: a line is drawn only while "Debug"/"ShowFPS" is set and it begins
// with "FPS" or "Mou". Every other line is queued, ages and expires unseen: subsystems all over the game
// add notices that are kept off the player's screen on purpose. Main thread only; the queue is process-wide.
#pragma once

#include <cstdint>

// One queued line.
struct ScreenTextEntry
{
    char text[1024]; // zero-terminated, cut to 1023 characters
    int32_t length;  // characters of the text
    float timeLeft;  // seconds
    float duration;  // seconds; 0 = stays until ClearScreenText
    float startColour[4];
    float endColour[4];
    // Grid position; negative values count from the right edge and the bottom (column -1 right-aligns).
    int32_t column;
    int32_t row;

    // Draws the line in its colour of the moment, then ages it by the frame time. False once a line with
    // a duration has run out (the caller deletes it).
    bool Draw();
};

// Queues a line at a grid position for `seconds` (0: until cleared). Lines already queued on the same
// row whose spans [column, column + length] overlap the new one are deleted: a new value replaces the
// old one in place. Null only when memory runs out.
ScreenTextEntry* AddScreenText(const char* text, int column, int row, float seconds);
// Draws every line (the newest first) and drops the expired ones. After the GUI, once per frame.
void DrawScreenText();
// Start and end colours of new lines from "%f %f %f %f %f %f %f %f" (red, green, blue, alpha twice). Each
// component not read stays 1.0; with four values or fewer the end colour is the start colour.
void SetScreenTextColours(const char* text);
// Deletes every line; at display shutdown.
void ClearScreenText();

// The queue, oldest first.
int GetScreenTextCount();
ScreenTextEntry* GetScreenTextEntry(int index);
// The colour (RGBA) the console font draws the current line in.
const float* GetScreenTextColour();

// The console font. The full-screen toggle releases and reloads it when it was loaded (it lives on the
// device); the first drawn line loads it.
bool IsConsoleFontLoaded();
// Loads the console font "fnt_console" and keeps its font handle.
void LoadConsoleFont();
void ReleaseConsoleFont();

// Draws one line in the console font at a screen position (pixels) in GetScreenTextColour.
using ConsoleTextDrawer = void (*)(const char* text, int length, int x, int y);
// Installs a drawer (null restores the built-in one). The built-in drawer draws through the console font's
// handle; until bitmap fonts can be drawn it has no font and draws nothing.
void SetConsoleTextDrawer(ConsoleTextDrawer drawer);

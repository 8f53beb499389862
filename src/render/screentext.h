// The debug screen text's console font, as the full-screen toggle sees it: the font lives on the device,
// so the toggle releases and reloads it when it was loaded.
//
// screentext_stub.cpp holds these until the debug screen text exists: the font is never loaded.
#pragma once

bool IsConsoleFontLoaded();
// Loads the console font "fnt_console" and keeps its font handle.
void LoadConsoleFont();
void ReleaseConsoleFont();

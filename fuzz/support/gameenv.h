// The running program for the targets whose readers live in the game: started once per process on a copy
// of the sample data in the scratch folder (headless, on the recording device, on a clock that stands
// still), as the end-to-end tests start it. The copy's "override" folder is where a target puts the file it
// feeds in; the game's own resource manager then serves it.
#pragma once

#include "support/fuzzenv.h"

class CMainLoop;

namespace veskfuzz
{

// The program at its main menu.
CMainLoop& EnsureSampleGame();
// The program in a new game of the sample campaign (the player in the sample area).
CMainLoop& EnsureNewGame();

} // namespace veskfuzz

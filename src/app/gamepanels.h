// The game's panel makers, gathered for the GUI framework, which names none of its screens.
#pragma once

// Registers every panel maker of the game (the GUI's own panels, the front-end and the in-game screens)
// with the process-wide panel factory. Only the first call registers; the application calls it where it
// creates the GUI manager, and so does every test that builds a GUI manager of its own.
void RegisterGamePanels();

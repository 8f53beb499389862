// Start-up: the single-instance check, bringing the game up to its first frame, and the loading frame.
//
// RunApplication (app/entry.h) is the whole run: it refuses a second copy, creates and initialises the
// application object, opens the game window, brings up the first loading picture, the scene, the global
// archives and the sound manager, opens the main menu (or, for debugging, an automatically loaded game)
// and runs the main loop. It ends the process; RunApplicationInProcess is the same run answering the
// exit code instead, so that a test can run the program inside its own process.
#pragma once

// Turns away a second copy: 1 when another instance holds the mutex "VeskRealm"; otherwise creates the
// mutex into g_hSingleInstanceMutex and answers 0.
int CheckSingleInstance();

// Everything between the single-instance check and the main loop (application object, window, panels,
// scene, archives, sound, auto-load or main menu, cursor clip). Answers 1 when the game window cannot be
// made, else 0; `clampFps` receives "Game"/"ClampFPS" for the main loop's pacing.
int StartApplication(int* clampFps);

// The whole run: 1 for a refused start or a failed window, 0 once the main loop has ended. It takes the
// single-instance mutex; a test that runs the program in its own process calls StartApplication and the
// main loop itself, so that it does not turn away copies of the program that other tests start.
int RunApplicationInProcess();

// Undoes StartApplication: frees the application object with its services, the sound manager, the scene,
// the resource manager and the base services, closes the game window and gives the mutex back. The program
// never calls it (the process ends with the application object); a process that starts the application
// more than once (tests, benchmarks) calls it between runs.
void ShutdownApplication();

// Draws and presents one frame of the loading screen between main-loop frames. With `panelsOnly` 0 the
// target is cleared and (with `drawCamera`) the campaign camera draws first; with `panelsOnly` 0 nothing is
// drawn while the loading screen waits for the player.
void RenderLoadingScreenFrame(int panelsOnly, int drawCamera);

// Hands the surface-material table (table 0 of the rules object's 2DA list) to the scene.
void LoadSurfaceMaterials();

// Sets the depth-test comparison to the comparison value index + 1 (0 never ... 7 always) and caches it.
void SetDepthTestFunction(int index);

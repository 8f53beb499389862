// The application shell's process-wide values.
//
// Each is a plain global, written by the few places named beside it and read by many subsystems. Their
// start values (before main runs) are the ones given in globals.cpp; the screen size and scale globals
// are the renderer's (app/entry.h aliases them under the game's names).
#pragma once

#include "base/qorstring.h"
#include "base/resref.h"
#include "platform/win32/types.h"
#include "render/engineservices.h"

#include <cstdint>

class CAppBase;

// The one application object; created by start-up and never destroyed.
extern CAppBase* g_pAppBase;
// The named mutex "VeskRealm" that turns a second copy of the program away.
extern HANDLE g_hSingleInstanceMutex;
// The game window the renderer made at start-up.
extern HWND g_hGameWindow;
// Start-up also makes the world scene g_pScene (declared by the engine, scene/scene.h) and the sound
// manager g_pSound (declared by the sound layer, sound/qorsound.h).

// The area named in the automatic-load profile entry; empty unless a debug auto-load started.
extern CResRef g_AutoLoadArea;
// 1 once an automatic area load was started; the area loader reads it.
extern int32_t g_bAutoLoadArea;
// Name of the profile file with the automatic-load entries: "HD0:art" for the whole run. It reaches the
// profile reader unchanged (no alias is resolved).
extern const CQorString g_sAutoLoadFile;

// The frame time in seconds, clamped to 0.0001..0.25 by each main-loop frame; 0.1 until the first frame,
// so every loading frame of the start-up advances the GUI by a tenth of a second. One value shared with the
// engine, whose debug text and colour-ramp fades age by it.
inline float& g_fFrameTime = FrameTime;
// Ends the main loop at the start of the next frame (the quit request, the input layer).
extern bool g_bQuitRequested;
// The game-mode value the screens read; a new-game, load or demo request sets it when carried out.
extern int32_t g_nGameMode;

// 1 while this frame draws; cleared when the device is lost or a menu stops the frame.
extern int32_t g_bRenderFrame;
// 1 from a frame's start to the end of its drawing.
extern int32_t g_bInFrame;
// Frames that ran the unpaused application update.
extern uint64_t g_nFrameCount;
// 131072 minus the available physical memory in KB, as of the texture system's last per-frame step.
extern int32_t g_nMemoryUsedKB;
extern int32_t g_nPeakMemoryUsedKB;
// Set by the player's quick-save command; served and cleared by the main loop.
extern int32_t g_bQuickSaveRequested;
// The count of panels showing a scene of their own, g_nPanelScenesActive, is the GUI's (gui/guimanager.h).
// Name of the most recently used save slot, kept by the save-slot code.
extern CQorString g_sMostRecentSaveName;

// Puts every value above back to its start value (the mutex and window handles aside: their owners close
// them), empties the services hub and forgets the installed exit function. For tests, between runs of the
// application in one process.
void ResetAppGlobals();

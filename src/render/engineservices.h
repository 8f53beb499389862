// What the render system needs of subsystems that are not part of the device layer: the loading screen's
// movie, the input layer, the application's frame time, the frame-buffer effects, the scene's shadow pass
// and the vertex packing of binary meshes.
//
// The GUI, the movie player and the input layer live above the engine, so the engine cannot call them:
// the application installs an EngineHostHooks record at start-up, and until it does each service does
// nothing. The renderer-side switches are plain state here; the frame-buffer effects and the vertex
// packing read them when they are built.
#pragma once

#include "platform/win32/types.h"

class ITexture;

// ---- Services of the application, installed at start-up ---------------------------------------------------

// The movie player of the loading screen, as the render system sees it around a device reset.
class IEngineMoviePlayer
{
public:
    virtual ~IEngineMoviePlayer() = default;
    // True while a movie is open and active.
    virtual bool IsPlaying() = 0;
    // Pauses the movie and releases its video surfaces; before a device reset.
    virtual void Pause() = 0;
    // Recreates the video surfaces and unpauses; after the reset.
    virtual void Resume() = 0;
};

struct EngineHostHooks
{
    // The movie player of the open loading-screen panel (GUI panel type 65), or null when that panel is
    // not open.
    IEngineMoviePlayer* (*loadingScreenMovie)() = nullptr;
    // Makes the input layer apply its current input state again (an input-state request of kind 6
    // created and destroyed at once); after a device reset.
    void (*reapplyInputState)() = nullptr;
};

// Installs the hooks (copied); a default-constructed record removes them.
void InstallEngineHostHooks(const EngineHostHooks& hooks);

// The loading screen's movie player, or null.
IEngineMoviePlayer* GetLoadingScreenMovie();
void ReapplyInputState();

// ---- The application's frame clock ------------------------------------------------------------------------

// The main loop's frame time in seconds, written once per frame before drawing (0.0001 to 0.25); the
// colour-ramp fade and the debug screen text age by it. 0.1 until the first frame.
extern float FrameTime;

// ---- Renderer switches set from the settings
// ---------------------------------------------------------------

// The scene's stencil shadow pass draws soft shadows while set ("SoftShadows").
extern int g_bSoftShadows;
// The frame-buffer effects run while set ("FrameBufferFx"); the GUI, the in-game menu and the scene
// snapshot clear it while they draw and put it back.
extern int g_bFrameBufferEffectsOn;
// The "FrameBufferFx" setting as last applied, kept apart from the switch above that drawers toggle.
extern int g_bFrameBufferEffectsSetting;

namespace D3DRender
{
// Creates the frame-buffer effect targets (on) or releases them (off). Until the frame-buffer effects are
// built it only remembers the request.
void SetFrameBufferFx(bool on);
// The last value given to SetFrameBufferFx (1 at start).
bool GetFrameBufferFxRequest();
// The frame-buffer effect step of the scene's frame. Nothing while g_bFrameBufferEffectsOn is clear;
// otherwise the effects its bits select run in the fixed order 0x10 (accumulation trails), 0x01, 0x02,
// 0x20 (back buffer copied into the frame texture), 0x100, 0x08, 0x80 (a one-time clear), each through the
// installed effect runner (bit 0x04 selects nothing), and the device is left with Z test, Z writes,
// lighting and alpha test on, fog off and blend codes (0, 1).
void ApplyFrameBufferFx(uint32_t bits);
// Runs one effect bit of the step; none is installed until the effects are built, so the step only
// leaves its state.
using FrameBufferEffectRunner = void (*)(uint32_t effectBit);
void SetFrameBufferEffectRunner(FrameBufferEffectRunner runner);
// The scene's film-noise, distortion and accumulation-mask textures for the effects of this frame.
void SetFrameBufferFxTextures(ITexture* filmNoise, ITexture* distortion, ITexture* accumMask);
ITexture* GetFrameBufferFxTexture(int which);
// Stencil bits of the engine device's depth-stencil surface: 8 for D24S8 (another format leaves *bits
// as it is), 0 when there is no surface.
void GetStencilBits(int* bits);
} // namespace D3DRender

// The renderer's rim-light switch: while off, no gob takes a rim light (the light manager picks none).
extern int g_bRimLights;
// The reach the scene's stencil shadow pass extrudes the shadow volumes by, set before it draws them; the
// skin volumes put it into register 13's w.
extern float g_fShadowPassValue;
// Raised by the light manager when lighting changed; the renderer reads and clears it.
extern int g_nLightingChangedMark;

// ---- Vertex packing of binary meshes ----------------------------------------------------------------------

// "Render"/"VertexOpt": packed vertex streams use the short and byte forms the device supports.
extern int g_bVertexOptimisation;
// "Render"/"SkinSW": skins are deformed on the processor, so their packed weights and indices stay full
// width.
extern int g_bSoftwareSkinning;
// The device's vertex declaration type bits (UBYTE4 1, UBYTE4N 2, SHORT2N 4, SHORT4N 8), handed over
// whenever a device is created; the packing sizes follow them.
void SetVertexPackingDeclTypes(DWORD declTypes);
DWORD GetVertexPackingDeclTypes();

// D3DRender gamma and colour ramps: the brightness curve sent to the device gamma ramp, and the colour ramps
// through which game effects tint the picture in a post pass, fading from the previous ramps to new ones.
//
// The two are separate on purpose: a game effect's ramps never reach the device gamma ramp (the desktop
// would see them when the window loses focus); they act only through the colour-ramp pass, which the
// frame's end runs over a copy of the back buffer, so that everything drawn in the frame (scene, GUI,
// movie) shows through them, as a device ramp would. The brightness option alone sets the device gamma
// ramp, which the device applies after that (window gamma, or its own last pass at Present).
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace D3DRender
{

// Entries in one channel's ramp.
constexpr int kRampSize = 256;

// Channels of the colour-ramp lookup tables.
enum RampChannel : int
{
    kRampRed = 0,
    kRampGreen = 1,
    kRampBlue = 2,
};

// New colour ramps (256 bytes per channel) that the colour-ramp pass fades to over `seconds` from the
// ramps shown now (mid-fade, the blend); a negative time starts no fade: the next pass shows them at
// once. The device gamma ramp is sent again from the brightness.
void SetGammaRamp(const uint8_t* red, const uint8_t* green, const uint8_t* blue, float seconds);
// The display gamma exponent ("Render"/"Brightness", the options screen): below 0 becomes 0.
void SetBrightness(float exponent);
float GetBrightness();
// Ends a running fade; with `identity` the ramps become the identity. Creates the lookup tables when
// missing and makes the next colour-ramp pass refill them.
void ResetColourRamps(bool identity);
// The colour-ramp post pass over the screen texture (a copy of the back buffer): advances a running fade
// by the frame time, refills the lookup tables and draws the full-screen quad through them. The effect
// driver calls it with its projection and states set up.
void RunColourRampPass(IDirect3DTexture9* screen);
// The frame's last pass, run by EndFrame inside the open scene: copies the back buffer and draws it back
// through the colour ramps (RunColourRampPass), leaving matrices, viewport and render states as they
// were. Nothing while the ramps are the identity and no fade runs, so a plain picture costs nothing.
void RunFrameColourRampPass();
// True while the ramps change the picture: a fade runs or the current ramps are not the identity.
bool ColourRampsShowAnything();

// The colour-ramp part of the frame-buffer targets. Create: the lookup tables, the ramps back to the
// identity unless a reset of the same device is running. Release: the lookup tables; a change of device
// (no reset running) also ends a running fade.
void CreateColourRampTargets();
void ReleaseColourRampTargets();

// The current ramp of a channel (256 entries); the lookup table of a channel (null until created).
const uint8_t* GetColourRamp(int channel);
IDirect3DTexture9* GetColourRampTable(int channel);
// True while a fade runs (the previous ramps exist).
bool IsColourRampFading();
// The length in seconds of the last fade asked for (0 for none or a negative time).
float GetColourRampFadeTime();
// The ramps the screen shows now: the current ones, blended with the previous ones while a fade runs.
void GetShownColourRamps(uint8_t red[kRampSize], uint8_t green[kRampSize], uint8_t blue[kRampSize]);
// The device gamma ramp of a brightness exponent.
void BuildDeviceGammaRamp(float exponent, D3DGAMMARAMP* ramp);

} // namespace D3DRender

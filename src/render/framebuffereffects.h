// Frame-buffer effects: full-screen passes over the back buffer after the scene has drawn a stage of the
// frame. Focus trails (an accumulation of earlier frames), the colour ramp, bloom, a blurred overlay (the
// settings' depth of field) and the screen tint (desaturation towards one or two colours).
//
// The scene runs the driver three times a frame with different masks; the engine-interface functions switch
// the effects and set their parameters. Nothing runs while the effects are off (g_bFrameBufferEffectsOn, which
// the GUI, the menus and the scene snapshot clear while they draw) or the screen texture does not exist.
#pragma once

#include <cstdint>

#include "base/vectormath.h"
#include "platform/d3d9/d3d9.h"

class ITexture;

namespace D3DRender
{
// Effect mask bits of the driver, in the order the passes run.
enum FrameBufferEffectBit : uint32_t
{
    kEffectColourRamp = 0x01,
    kEffectBloom = 0x02,
    kEffectTint = 0x08,
    kEffectFocusTrails = 0x10,
    kEffectCopyOnly = 0x20,
    kEffectDepthOfField = 0x100,
};

// Runs the passes whose bit is set and whose switch is on, each after copying the back buffer into the
// screen texture.
void RunFrameBufferEffects(uint32_t mask);
// Whether the screen texture exists.
bool HasFrameBufferTargets();
// After each driver run while the effects are on: the targets are no longer fresh.
void EndEffectFrame();
// Releases and recreates the screen texture, the accumulation texture and the effect depth surface; the
// targets are fresh.
void CreateScreenTargets();
// Everything the effects draw into or look up (the colour ramp's part belongs to the gamma code).
void CreateFrameBufferTargets();
void ReleaseFrameBufferTargets();

// Bloom thresholds of red, green, blue and the gain (raised to 1 when below); setting marks the bloom
// tables stale.
void SetBloomParams(float red, float green, float blue, float gain);
void GetBloomParams(float* red, float* green, float* blue, float* gain);
void MarkBloomTablesStale();
// The three 256-entry bloom tables the bright pass looks up (red << 16, green << 8, blue), rebuilt from
// the parameters.
void BuildBloomTables(uint32_t red[256], uint32_t green[256], uint32_t blue[256]);

void StartFocusTrails();
void StopFocusTrails();
void SetFocusTrailStrength(float strength);
// Whether trails may run at all (the snapshot stops them while it renders).
void SetTrailsAllowed(bool allowed);

void SetScreenTint(const Vector& colour, float amount);
void SetScreenTintPair(const Vector& colourA, float amountA, const Vector& colourB, float amountB);
void GetScreenTint(Vector* colour, float* amount);
void SetScreenTintOn(bool on);
void SetDepthOfFieldOn(bool on);

// The scene's effect textures of the frame (the scene's own, not counted); only the third is sampled.
void SetEffectTexture(int which, ITexture* texture);
ITexture* GetEffectTexture(int which);

// What the last driver run did (statistics and tests): the back-buffer copies and the passes drawn.
struct FrameBufferEffectStats
{
    int copies = 0;
    int trailBlends = 0;
    int trailStores = 0;
    int colourRamps = 0;
    int blooms = 0;
    int depthOfFields = 0;
    int tints = 0;
    // The tint pass used the one-colour shader and left stage 1 empty.
    bool singleTint = false;
};
const FrameBufferEffectStats& GetFrameBufferEffectStats();
} // namespace D3DRender

// The engine interface: the free functions through which the game switches the engine's post effects,
// hands over its surface-material table, tracks per-frame GUI textures, reads the memory meter, and
// installs the resource callbacks (CVerdanInterface::InstallHostCallbacks).
//
// So far the post-effect switches, the brightness and the surface-material table are stored values that
// the renderer's post-effect passes will read once they exist; the frame-texture lists hold no textures
// until the 2D code tracks some; the memory meter reads the machine's available physical memory.
#pragma once

#include "base/vectormath.h"
#include "scene/hostcallbacks.h"

#include <cstdint>

class DisplaySettings;
class ITexture;
class IDirect3DDevice9;

struct EngineColour
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};

// The game side installs its resource callbacks once at start-up, after the resource manager exists and
// before any engine file or texture is read.
class CVerdanInterface
{
public:
    static void InstallHostCallbacks(const HostCallbacks& callbacks);
};

// ---- Post effects
// ------------------------------------------------------------------------------------------

// The accumulation-trail effect (focus mode's motion trails).
void StartFocusTrails();
void StopFocusTrails();
bool AreFocusTrailsOn();

// The full-screen tint: the picture desaturated and blended toward two colours by their amounts.
void EnableScreenTint();
void DisableScreenTint();
bool IsScreenTintEnabled();
// A second tint switch that nothing draws from; kept because the teardown and scripts switch it.
void EnableScreenTintB();
void DisableScreenTintB();
bool IsScreenTintBEnabled();
// Sets both tint colours to the colour and both amounts to the amount.
void SetScreenTint(float r, float g, float b, float amount);
// Two colours and amounts; equal pairs draw in one pass.
void SetScreenTintPair(const EngineColour& colourA, float amountA, const EngineColour& colourB,
                       float amountB);
// The first tint colour and amount (either pointer may be null).
void GetScreenTint(EngineColour* colour, float* amount);
void GetScreenTintPair(EngineColour* colourA, float* amountA, EngineColour* colourB, float* amountB);

void SetFocusTrailStrength(float strength);
float GetFocusTrailStrength();

// Bloom parameters; the fourth is raised to 1 when below 1. Setting them restarts the bloom.
void SetBloomParams(float a, float b, float c, float d);
void GetBloomParams(float* a, float* b, float* c, float* d);
bool TakeBloomRestart();

// Stored values that no drawing reads: the pair is kept at least (0.1, 0), the level is 2 below 3, else 4.
void SetRenderFloatPair(float first, float second);
void GetRenderFloatPair(float* first, float* second);
void SetRenderLevel(int level);
int GetRenderLevel();

// When on, an attached gob takes its parent's camera distance and distance fade.
void SetGobAnchorSync(bool on);
bool GetGobAnchorSync();
// The lighting smoothing switch (SetSceneRenderFlag) lives with the passes that read it: scene/scenepasses.h.

// Attaches the render device (null detaches it): the renderer's device objects are released for the old
// device and made again for the new one. The display calls it when it starts and stops.
void SetRenderDevice(IDirect3DDevice9* device);
// The process-wide display object (made on the first call); every call counts one use.
DisplaySettings* GetDisplayContext();
int GetDisplayContextUseCount();

// The name of a binary model version, for messages: "VR0027".."VR0031" for 3..7, else "INVALID".
const char* GetModelVersionName(int version);

// Sets the device's fill mode from an engine code: 0 points, 1 and 3 wireframe, 2 solid. Other codes are
// ignored.
void SetFillModeCode(int code);

// One candidate vertex of model preparation, compared with others to merge equal vertices.
struct MeshVertexKey
{
    // The optional vectors, colour and further value may be null: absent vectors stay zero (their presence
    // bit clear), the colour stays white and the further value 0.
    MeshVertexKey(const Vector& position, const Vector& e, const Vector* a, const Vector* b, const Vector* c,
                  const Vector* d, const Vector* colour, const float* further);
    // Every vector and the colour within a squared distance below 1e-6, the further values closer than 1e-3;
    // the presence bits are not compared.
    bool Equals(const MeshVertexKey& other) const;

    Vector position;
    Vector a, b, c, d;
    Vector e;
    Vector colour{1.0f, 1.0f, 1.0f};
    float further = 0.0f;
    // 1 a, 2 b, 4 c, 8 d.
    uint8_t present = 0;
};

// Bounded text: copy at most size - 1 characters and terminate (null and nothing written for size < 1);
// format likewise (0 for size < 1, else the formatter's result).
char* SafeStrncpy(char* buffer, const char* source, int size);
int SafeSnprintf(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));

void SetDepthOfField(bool on);
bool GetDepthOfField();

// The display gamma exponent from the brightness option; below 0 becomes 0.
void SetBrightness(float value);
float GetBrightness();

// ---- Surface materials
// -------------------------------------------------------------------------------------

// The surface-material table that walk-mesh queries and trigger meshes read: five bytes per material
// (walk, drivable, trigger, flare-block, a fifth column). The arrays are copied; a null column gives 1 for
// walk, drivable and trigger and 0 for the others. `triggerMaterial` is the trigger material's number
// (0x40000000 when there is none).
void SetSurfaceMaterialTable(int count, int triggerMaterial, const uint8_t* walk, const uint8_t* drivable,
                             const uint8_t* trigger, const uint8_t* flareBlock, const uint8_t* fifth);
// That byte of a material (column 0..4); 0 with no table, or for a material or column out of range.
uint8_t GetSurfaceMaterialFlag(int material, int column);
int GetSurfaceMaterialCount();
int GetTriggerSurfaceMaterial();

// ---- Frame textures and memory
// -----------------------------------------------------------------------------

// Hands over a texture reference that a batched GUI quad may still use this frame; it is released at the
// end of the following frame.
void TrackGuiTexture(ITexture* texture);
// Textures that the 2D and text code made for one frame live until the end of the following frame.
// Called once a frame by the main loop and by every loading redraw.
void ReleaseFrameTextures();
// Releases the other list's textures and makes it the current one (ReleaseFrameTextures' step).
void FlipFrameTextures();
// Releases and forgets every tracked texture of that name (without regard to case) in both lists: the
// front-end screens call it before they replace a picture.
void UntrackGuiTextureByName(const char* name);
// Releases every tracked frame texture at once; at shutdown, and when the in-game menu gives back its
// resources.
void ReleaseCachedTextures();
// The texture system's per-frame step (pending textures processed, procedural textures animated); also
// marks the available physical memory of the memory meter for sampling again.
void TextureFrameUpdate();
// Available physical memory in KB: sampled at the first read after a TextureFrameUpdate, so at most once
// however many frame steps ran in between (0 before the first frame step).
float GetAvailablePhysicalMemoryKB();
// Tests replace the sampler (null restores the machine's own figure).
void SetAvailableMemorySampler(float (*sampler)());

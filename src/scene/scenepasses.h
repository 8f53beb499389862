// Pieces of the scene's frame that the passes share: the render-state helpers by engine code, the emitter
// sort, the cloth pass and the grass pass.
//
// Engine codes: compare functions 0 NEVER .. 7 ALWAYS (the device value is code + 1); stencil operations 0
// KEEP, 1 ZERO, 2 REPLACE, 3 INCRSAT, 4 DECRSAT, 5 INVERT; cull modes 0 counter-clockwise, 1 clockwise,
// 2 none.
#pragma once

#include <cstdint>

#include "base/enginearray.h"
#include "base/vectormath.h"

class ClothPart;
class EmitterPart;
class GrassObject;
class Scene;

void SetAlphaTest(int compareCode, float reference);
// No texture on stages 0 to 3, and the renderer forgets what was bound.
void UnbindAllTextures();
// Each operation is set only when it differs from the cached state.
void SetStencilOps(int fail, int zfail, int pass);
void SetStencilFunc(int compareCode, uint32_t reference, uint32_t mask);
void SetCullMode(int code);
void SetStencilWriteMask(uint32_t mask);
void SetShaderConstant4f(uint32_t reg, float x, float y, float z, float w);
void SetPixelShaderConstant(uint32_t reg, const float* values, uint32_t count);
void SetPixelShaderConstant4f(uint32_t reg, float x, float y, float z, float w);
// The lighting smoothing switch (1 at start) that the shadow pass reads.
void SetSceneRenderFlag(bool on);
bool GetSceneRenderFlag();

// The alpha-test reference the passes return to after their own (materials test alpha above 2 of 255).
extern float g_fGlobalAlphaReference;
// The renderer's stencil mask value: what the trigger highlights clear the stencil to (the shadow pass
// keeps it at (1 << (bits - 1)) - 1 while it draws, 0 otherwise).
extern uint32_t g_nStencilMaskValue;
// The renderer's verbose switch: the bucket pass logs each bucket's size while it is set.
extern int g_bRenderVerbose;
// Raised when something drawn this frame needs the frame copied (the last effect step copies it and
// clears the flag); the frame's first stage clears it too.
extern int g_bFrameCopyRequested;
// While set (a minigame mission runs), emitters sort in one pass by depth instead of in groups.
extern int g_bMinigameEmitterOrder;

// The renderer's per-frame draw counters: primitives drawn (grass adds its blade count per draw), items of
// the render buckets drawn and room meshes drawn. The frame's bucket preparation resets all three.
struct FrameDrawCounters
{
    int32_t primitives = 0;
    int32_t bucketItems = 0;
    int32_t roomMeshes = 0;
};
extern FrameDrawCounters g_FrameDrawCounters;
void ResetFrameDrawCounters();

// An emitter's blend class for sorting: 0 "Normal", 1 "PunchThrough" or "Punch-Through", 2 any other.
int EmitterBlendClass(const EmitterPart& emitter);
// Orders the emitters for drawing as seen from the camera: normally emitters of one gob, and emitters without
// a gob standing within 0.1 of each other, form groups drawn farthest group first; inside a group additive
// blends come last. The minigame order sorts each emitter alone.
void SortEmitters(EngineArray<EmitterPart*>& emitters, const Vector& cameraPosition, const Vector& cameraForward,
                  const Quaternion& cameraOrientation);

// The cloth pass: each cloth is stepped once a frame while its gob is nearer than the cloth distance
// ("clothlodfar"), else held at rest at its part's transform; then drawn.
void RenderCloth(const EngineArray<ClothPart*>& cloth, Scene* scene, float frameTime);
// The grass pass: the objects whose surface material has grass draw between the grass states.
void RenderGrass(const EngineArray<GrassObject*>& grass, Scene* scene);
